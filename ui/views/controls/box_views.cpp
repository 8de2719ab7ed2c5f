/*
 * Builds place holders, container views, boxes and separator lines, either directly or from a
 * construction message. RegisterClass enters a maker for each class; the maker has MadeIn sort the
 * message into parent, frame and tag, reads the remaining values and calls the constructor. The
 * constructors give their base no parent and join it as their last step, so the parent receives a
 * view that is already set up. Boxes and separator lines also make a platform part and initialise
 * it before they join.
 */
#include "ui/views/controls/box_views.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "components/commands/command_target.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/panels/panel.h"

TClass CPlaceHolder::sClass(kCPlaceHolderClassTag, kCViewClassTag, 0, &CPlaceHolder::RegisterClass);
TClass CContainerView::sClass(kCContainerViewClassTag, kCControlClassTag, 0,
                              &CContainerView::RegisterClass);
TClass CBoxView::sClass(kCBoxViewClassTag, kCContainerClassTag, 0, &CBoxView::RegisterClass);
TClass CSeparatorLine::sClass(kCSeparatorLineClassTag, kCControlClassTag, 0,
                              &CSeparatorLine::RegisterClass);

namespace {

uint16_t Word(TMessage* m, uint32_t tag) {
    // Keeps the low 16 bits only: 0x10004 becomes 4.
    return static_cast<uint16_t>(TemplateElement(m, tag, 0));
}

// A 32-bit tag element (a tag value, or a number), 0 when missing.
uint32_t TagElement(TMessage* m, uint32_t tag) {
    TempRef<TValue> value(m ? m->LookupElement(tag) : nullptr);
    if (!value) return 0;
    // A number keeps its bit pattern, so -1 becomes 0xFFFFFFFF.
    return value->Type() == kTypeTag ? value->GetTag() : static_cast<uint32_t>(value->GetInt32());
}

// Where a construction message puts the view. A construction message is outside data: the bits
// of its object elements (owner, parent, script) could have been made by a template format, so
// they are not followed; the parent is the view the template made the new view for. The values
// come from the template's record when the message carries one, else from the message itself.
struct TMadeIn {
    // Neither message pointer is released by this struct, so it must not outlive the construction
    // message.
    TMessage* values = nullptr;
    // The message's own parameters (null for a record, which names only tag, frame, title and
    // the view's own values).
    TMessage* parameters = nullptr;
    CView* parent = nullptr;
    TRect frame;
    bool hasFrame = false;
    uint32_t tag = 0;
    // Points into this struct, so the TMadeIn must live until the constructor returns; the makers
    // keep it in a local. Null tells the constructor that no frame was given.
    const TRect* Frame() const { return hasFrame ? &frame : nullptr; }
};

TMadeIn MadeIn(uintptr_t argument) {
    // The maker's integer argument carries the address of the message.
    auto* m = reinterpret_cast<TMessage*>(argument);
    TMadeIn in;
    TMessage* record = ConstructionRecord(m);
    in.values = record ? record : m;
    in.parameters = record ? nullptr : m;
    in.parent = TemplateSuperView(in.values);
    // A record and a plain message name the same facts by different elements, so each needs its
    // own lookups.
    if (record) {
        in.hasFrame = TemplateRect(record, kElemTemplateViewFrame, &in.frame);
        in.tag = static_cast<uint32_t>(TemplateElement(record, kElemTemplateViewTag, 0));
    } else {
        in.hasFrame = TemplateRect(m, kElemCtlFrame, &in.frame);
        in.tag = TagElement(m, kElemCtlViewTag);
    }
    return in;
}

bool LayoutSpecOf(TMessage* m, TResSpec* out) {
    TempRef<TValue> value(m ? m->LookupElement(kElemLayoutSpec) : nullptr);
    // A null message, a missing element and an empty value all give false and leave `out`
    // untouched; the makers then pass a null spec.
    if (!value || value->IsEmpty()) return false;
    value->GetResSpec(out);
    return true;
}

CObject* MakePlaceHolder(uintptr_t argument) {
    const TMadeIn in = MadeIn(argument);
    return new CPlaceHolder(nullptr, in.parent, in.Frame(), in.tag);
}

CObject* MakeContainerView(uintptr_t argument) {
    const TMadeIn in = MadeIn(argument);
    TResSpec spec;
    // For a template record `parameters` is null, so there is no layout class and no layout spec;
    // both helpers accept the null message.
    const bool hasSpec = LayoutSpecOf(in.parameters, &spec);
    return new CContainerView(
        nullptr, in.parent, in.Frame(), in.tag, TagElement(in.parameters, kElemLayoutClass),
        hasSpec ? &spec : nullptr, nullptr, Word(in.parameters, kElemCtlViewFlags));
}

CObject* MakeBoxView(uintptr_t argument) {
    const TMadeIn in = MadeIn(argument);
    TResSpec spec;
    const bool hasSpec = LayoutSpecOf(in.parameters, &spec);
    // The kind passes through an unsigned word and back to signed, so -1 becomes 0xFFFF and then
    // -1 again. Kind and box flags come from `values`, so a record can set them, while the layout
    // comes only from a message's own parameters.
    return new CBoxView(nullptr, in.parent, static_cast<int16_t>(Word(in.values, kElemBoxKind)),
                        in.Frame(), in.tag, TagElement(in.parameters, kElemLayoutClass),
                        hasSpec ? &spec : nullptr, Word(in.values, kElemBoxFlags),
                        Word(in.parameters, kElemCtlViewFlags));
}

CObject* MakeSeparatorLine(uintptr_t argument) {
    const TMadeIn in = MadeIn(argument);
    // `parameters` is set only for a plain message, so it also tells which element holds the
    // title. The reference lasts until the constructor has returned.
    TempRef<CStr> title(
        AcquireTemplateText(in.values, in.parameters ? kElemCtlTitle : kElemTemplateTitle));
    return new CSeparatorLine(
        nullptr, in.parent, in.Frame(), in.tag, Word(in.values, kElemLineFlags), title.Get(),
        static_cast<int16_t>(TemplateElement(in.parameters, kElemCtlTextStyle, 0)),
        Word(in.parameters, kElemCtlControlFlags), Word(in.parameters, kElemCtlViewFlags));
}

} // namespace

// ---- CPlaceHolder ----

void CPlaceHolder::RegisterClass() {
    EnterControlMaker(kCPlaceHolderClassTag, &MakePlaceHolder);
}

CPlaceHolder::CPlaceHolder(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag)
    : CView(owner, nullptr, frame, 0) {
    if (tag) SetTag(tag);
    // Without a frame the view becomes a square, and it has that size before it joins the parent.
    if (!frame) SetSizeDirect(TPoint(IntToFixed(kPlaceHolderSide), IntToFixed(kPlaceHolderSide)));
    if (parent) parent->AddSubView(this, nullptr, 0);
}

// ---- CContainerView ----

void CContainerView::RegisterClass() {
    EnterControlMaker(kCContainerViewClassTag, &MakeContainerView);
}

CContainerView::CContainerView(const CObject* owner, CView* parent, const TRect* frame,
                               uint32_t tag, uint32_t layoutClass, const TResSpec* layoutSpec,
                               CScript* script, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, tag, layoutClass, layoutSpec, script, 0, 0, viewFlags) {
    // Declared before the view joins its parent, like the rest of its setup.
    DeclareHINeeds(kContainerViewHINeeds, 0);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

bool CContainerView::HasFeature(uint32_t feature) {
    if (feature == kFeatureControlParent || feature == kFeatureHoldsControls) return true;
    // The qualified call goes straight to CActor, so an override in CControl is not asked.
    return CActor::HasFeature(feature);
}

// ---- CBoxView ----

void CBoxView::RegisterClass() {
    EnterControlMaker(kCBoxViewClassTag, &MakeBoxView);
}

CBoxView::CBoxView(const CObject* owner, CView* parent, int16_t k, const TRect* frame, uint32_t tag,
                   uint32_t layoutClass, const TResSpec* layoutSpec, uint16_t flags,
                   uint16_t viewFlags)
    : CContainer(owner, nullptr, frame, viewFlags), kind(k), boxFlags(flags) {
    if (tag) SetTag(tag);
    // The layout first: a layout that cannot be made fails the box before its platform part
    // joins it, so nothing is left holding a view that is not made.
    MakeLayoutFromClass(this, layoutClass, layoutSpec);
    impl = static_cast<IBoxViewImpl*>(
        MakeViewImplementation(this, kBoxViewImplTag, IID_IBoxViewImpl, "CBoxView"));
    // The platform part is initialised before the box enters the parent, so AddSubView does not
    // meet a half-made box.
    impl->Init(this, kind, boxFlags);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CBoxView::~CBoxView() {
    // This body runs before the CContainer destructor, which still has sub-views to remove; the
    // pointer is already null by then.
    impl = nullptr;
}

bool CBoxView::HasFeature(uint32_t feature) {
    // Unlike CContainerView, a box does not claim kFeatureHoldsControls itself.
    if (feature == kFeatureControlParent) return true;
    return CActor::HasFeature(feature);
}

// ---- CSeparatorLine ----

void CSeparatorLine::RegisterClass() {
    // Entered under a constructor constant of its own, where the other three makers use their
    // class tag; a lookup has to use this constant.
    EnterControlMaker(kSeparatorLineConstructor, &MakeSeparatorLine);
}

// A text style of 0 means none was given and becomes 1; other values pass through unchanged.
CSeparatorLine::CSeparatorLine(const CObject* owner, CView* parent, const TRect* frame,
                               uint32_t tag, uint16_t flags, const CStr* title, int16_t textStyle,
                               uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, nullptr, textStyle ? textStyle : 1,
               controlFlags, viewFlags),
      lineFlags(flags) {
    // A title given together with kLineNoTitle is dropped. An accepted title is set before the
    // platform part is made.
    if (!(lineFlags & kLineNoTitle) && title && !title->IsEmpty()) SetTitle(title, 0);
    // The line itself draws in no pass: its platform part draws it.
    SetStateA(kStateDrawPasses, false);
    impl = static_cast<ISeparatorLineImpl*>(MakeViewImplementation(
        this, kSeparatorLineImplTag, IID_ISeparatorLineImpl, "CSeparatorLine"));
    impl->Init(this, lineFlags, controlFlags);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CSeparatorLine::~CSeparatorLine() {
    impl = nullptr;
}

void CSeparatorLine::Setup(uint16_t flags) {
    CControl::Setup(flags);
    // With an empty title or no panel the flag stays set, so a later Setup can still fill the
    // title.
    if (!(lineFlags & kLineTitleParams) || Title().IsEmpty()) return;
    CPanel* panel = Panel();
    if (!panel) return;
    // Cleared before the title is filled, so the parameters are replaced once; another Setup would
    // otherwise process text that is already filled in. The platform part received its own copy of
    // the flags in Init and is not told of this change.
    lineFlags = static_cast<uint16_t>(lineFlags & ~kLineTitleParams);
    TTarget target;
    panel->GetPanelTarget(&target);
    // ProcessParams works on a copy, and the control's title changes only through SetTitle.
    TempRef<CStr> filled(CStr::Create(Title()));
    filled->ProcessParams(nullptr, target.object, target.token, 0);
    SetTitle(filled.Get(), 0);
}
