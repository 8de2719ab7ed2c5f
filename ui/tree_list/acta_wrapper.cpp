/*
 * Builds a tree-list control from a template record or from direct constructor arguments, and
 * keeps its rows, optional title strip and scroll bar arranged. MakeActaFromTemplate turns the
 * record's words into columns, makes the wrapper without a root, then makes the root against the
 * finished tree list and installs it. The wrapper holds a counted reference to each part, while
 * the title strip keeps an uncounted pointer back to the tree list, so teardown has an order.
 * Properties the control itself refuses, and drawing and clicks in own-face mode, are passed on to
 * the tree list.
 */
#include "ui/tree_list/acta_wrapper.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/tree_list/std_acta_node.h"

#include <algorithm>

TClass CActaWrapper::sClass(kCActaWrapperClassTag, kCControlClassTag, 0,
                            &CActaWrapper::RegisterClass);
TClass CActaTitle::sClass(kCActaTitleClassTag, kCViewClassTag, 0, &CActaTitle::RegisterClass);

namespace {

constexpr Fixed kOne = IntToFixed(1);
// The title strip's room around its text.
constexpr Fixed kTitleExtra = IntToFixed(9) / 2;
// Each column of a template record: width, property, kind.
constexpr int32_t kColumnWords = 3;
// The view flags of the parts: they follow the wrapper's size.
constexpr uint16_t kPartViewFlags = 0x18;
constexpr uint8_t kTitleDrawNeeds = 0x4;
// The root's maker when the template names none: a standard node without a list.
constexpr uint16_t kNoControlFlags = 0;

// A root class of 0, or one without a constructor, falls back to a standard node. If the node
// flags are 0 as well, the result is null and the caller installs no root. A registered class
// receives the control and the flags through its construction message.
CActaNode* MakeRoot(CActa* acta, uint32_t rootClass, uint16_t nodeFlags) {
    if (!rootClass || !gConstructorList || gConstructorList->FindConstructor(rootClass) <= 0)
        return nodeFlags ? new CStdActaNode(acta, nullptr, nodeFlags) : nullptr;
    TMessage creation(rootClass, acta);
    TValue control(acta, kTypeObjectPtr);
    TValue flags(kTypeInt16, nodeFlags);
    creation.SetElement(kElemRootControl, &control, true);
    creation.SetElement(kElemRootNodeFlags, &flags, true);
    CObject* made = gConstructorList->Construct(&creation);
    if (made && !made->IsA(kCActaNodeClassTag)) {
        // The tag is read before Release, which may destroy the object. The exception then reports
        // the class that came instead of a node, or 0 when the object has none.
        const uint32_t source = made->Class() ? made->Class()->tag : 0;
        made->Release();
        throw new CConversionException(source, kCActaNodeClassTag);
    }
    return static_cast<CActaNode*>(made);
}

// A tree list from a template record: the wrapper, its tree list and the root the record's
// class makes.
uint32_t TagElement(TMessage* message, uint32_t tag) {
    // A missing message, a missing element and an empty value all give 0, which MakeRoot takes as
    // no class named.
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value && !value->IsEmpty() ? value->GetTag() : 0;
}

CObject* MakeActaFromTemplate(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TMessage* record = ConstructionRecord(m);
    if (!record) record = m;
    std::vector<TActaColumn> columns;
    if (TempRef<TValue> words{record->LookupElement(kElemActaColumns)}) {
        // The size is in bytes, so 24 bytes are 6 words, or two columns. An inline type keeps its
        // words in the payload field itself; for other types the payload is a pointer to them.
        const int32_t bytes = words->size;
        const auto* data = reinterpret_cast<const int32_t*>(
            IsInlineType(words->Type()) ? reinterpret_cast<uintptr_t>(&words->payload)
                                        : words->payload);
        if (data && bytes > 0)
            columns = ActaColumnsFromWords(
                data, bytes / static_cast<int32_t>(sizeof(int32_t)),
                static_cast<int16_t>(TemplateElement(record, kElemActaTitles, 0)));
    }
    // The root comes later because its maker needs the tree list that this constructor makes. The
    // TempRef releases the half-built wrapper if a later step throws, and Forget hands the
    // reference to the caller.
    TempRef<CActaWrapper> wrapper(new CActaWrapper(
        nullptr, nullptr, nullptr, 0, 0, nullptr, std::move(columns),
        static_cast<uint32_t>(TemplateElement(record, kElemActaFlags, 0)), kNoControlFlags, 0));
    TempRef<CActaNode> root(
        MakeRoot(wrapper->Acta(), TagElement(record, kElemActaRootClass),
                 static_cast<uint16_t>(TemplateElement(record, kElemActaNodeFlags, 0))));
    if (root) wrapper->Acta()->SetRoot(root.Get());
    wrapper->TakeTemplateValues(record);
    // The constructor placed the parts before the record's values were taken, so they are placed
    // again.
    wrapper->LayOut();
    return wrapper.Forget();
}

} // namespace

std::vector<TActaColumn> ActaColumnsFromWords(const int32_t* words, int32_t count,
                                              int16_t titleList) {
    std::vector<TActaColumn> columns;
    // An incomplete last group is left out: eight words give the columns at 0 and 3, and words 6
    // and 7 are not read.
    for (int32_t at = 0; at + kColumnWords <= count; at += kColumnWords) {
        const uint32_t property = static_cast<uint32_t>(words[at + 1]);
        if (property == 0) break;
        TActaColumn column;
        // Widths are held to 1..4000 before the conversion: a word of 0 becomes 1 and 5000 becomes
        // 4000.
        column.width = IntToFixed(std::clamp(words[at], 1, 4000));
        column.propertyTag = property;
        // The cast keeps the low 16 bits: 0x00070012 gives kind 0x12 here and icon 7 below.
        column.kind = static_cast<uint16_t>(words[at + 2]);
        // The kind word's high half names a check column's icon.
        column.iconId = static_cast<int16_t>(static_cast<uint32_t>(words[at + 2]) >> 16);
        // Titles are counted from 1 and this column is not in the vector yet, so the first column
        // takes string 1.
        if (titleList)
            column.title =
                NewResGetVarString(titleList, static_cast<int32_t>(columns.size() + 1), nullptr);
        columns.push_back(column);
    }
    return columns;
}

// ---- the title view ----

CActaTitle::CActaTitle(const CObject* owner, CView* superView, CActa* a, uint16_t viewFlags)
    : CView(owner), acta(a) {
    SetViewFlags(viewFlags, true);
    DeclareHINeeds(kTitleDrawNeeds, 0);
    SetInvalidateMode(true, true);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

// The mask cuts the fraction off, so the rows below start on a whole coordinate: a text height of
// 13 gives 17.5, cut to 17.
Fixed CActaTitle::HeightFor(CActa* acta) {
    return acta ? (acta->TextHeight() + kTitleExtra) & ~0xFFFF : IntToFixed(16);
}

void CActaTitle::Draw(IFocus* focus, uint16_t pass) {
    // ForgetActa leaves a null pointer here, so a strip that outlives the wrapper's hold on it
    // draws nothing.
    if (!focus || !(pass & kPassBefore) || !acta) return;
    TRect strip(0, 0, Size().x, Size().y);
    RShape face(kShapeRect, &strip, kShapeCopy);
    face.SetFill(kFillPaint);
    face.SetInk(kInkBtnFace.Record() ? kInkBtnFace.Record() : kGrayInks[2].Record());
    focus->DrawShape(face);
    TLine bottom{0, Size().y - kOne, Size().x, Size().y - kOne};
    RShape line(&bottom, kShapeCopy);
    line.SetFill(kFillOpenFrame);
    line.SetInk(kGrayInks[6].Record());
    focus->DrawShape(line);
    // The titles stand over their columns as the root's rows place them.
    const Fixed inset = acta->Root() ? acta->Root()->Inset() : 0;
    // Centres the text vertically: a strip of 17 with text height 13 and descent 3 gives 15 - 3 =
    // 12.
    const Fixed baseline = (Size().y + acta->TextHeight()) / 2 - acta->TextDescent();
    for (int c = 1; c <= acta->ColumnCount(); ++c) {
        Fixed left = 0, right = 0;
        const TActaColumn* column = acta->ColumnBorders(inset, c, &left, &right);
        if (c == 1) left = IntToFixed(4);
        if (c > 1) {
            TLine gap{left - kActaColumnGap / 2, IntToFixed(2), left - kActaColumnGap / 2,
                      Size().y - IntToFixed(2)};
            RShape divider(&gap, kShapeCopy);
            divider.SetFill(kFillOpenFrame);
            divider.SetInk(kGrayInks[6].Record());
            focus->DrawShape(divider);
        }
        // Tested after the divider is drawn, so a column without a title still gets its separating
        // line.
        if (!column || !column->title) continue;
        focus->SaveState();
        TRect clip(left, 0, right, Size().y);
        // Keeps a long title out of the next column. The clip lasts until RestoreState, so the
        // next divider is not cut by it.
        focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
        TPoint anchor{left, baseline};
        RShape text(column->title, &anchor);
        if (TStyleData* style = acta->TextStyle()) text.SetStyle(style);
        text.SetInk(kBlackInk.Record());
        focus->DrawShape(text);
        focus->RestoreState();
    }
}

// ---- the wrapper ----

void CActaWrapper::RegisterClass() {
    // The maker is entered under the tree list's own class tag, so a template that asks for a tree
    // list receives the wrapper around one.
    EnterControlMaker(kCActaClassTag, &MakeActaFromTemplate);
}

// The base gets a null superview. The wrapper joins its superview in the last statement, when its
// parts exist and have their places.
CActaWrapper::CActaWrapper(const CObject* owner, CView* superView, const TRect* frame, uint32_t id,
                           int16_t textStyle, CActaNode* root, std::vector<TActaColumn> columns,
                           uint32_t actaFlags, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, id, 0, nullptr, nullptr, textStyle ? textStyle : 1,
               controlFlags, viewFlags) {
    // Must be worked out before the columns are moved into the tree list, which leaves this vector
    // without dependable contents.
    const bool titled = std::any_of(columns.begin(), columns.end(),
                                    [](const TActaColumn& c) { return c.title != nullptr; });
    acta = new CActa(owner, this, nullptr, 0, TextStyleIndex(), root, std::move(columns), actaFlags,
                     controlFlags, kPartViewFlags);
    if (titled) title = new CActaTitle(owner, this, acta, kPartViewFlags);
    if (title) acta->SetTitleView(title);
    try {
        scrollbar = new CScrollbar(owner, this, nullptr, 0, acta, 1, 0, 0);
    } catch (CException* x) {
        // Without the platform's scroll bar the rows scroll by the keys and the wheel only.
        x->Release();
        scrollbar = nullptr;
    }
    LayOut();
    if (superView) superView->AddSubView(this, nullptr, 0);
}

// The title and the scroll bar may be held elsewhere and outlive the wrapper, so each loses its
// pointer to the tree list before the tree list is released.
CActaWrapper::~CActaWrapper() {
    if (title) {
        title->ForgetActa();
        title->Release();
    }
    if (scrollbar) {
        scrollbar->SetClient(nullptr);
        scrollbar->Release();
    }
    if (acta) acta->Release();
}

// Resize takes edges, not sizes. With a size of 200 by 100, a title of 17 and a bar of 16, the
// title gets (0, 0, 184, 17), the rows (0, 17, 184, 100) and the bar (184, 0, 200, 100), beside
// the title too. A wrapper lower than its title gives the rows zero height rather than a negative
// one.
void CActaWrapper::LayOut() {
    const Fixed width = Size().x;
    const Fixed height = Size().y;
    const Fixed titleHeight = title ? CActaTitle::HeightFor(acta) : 0;
    const Fixed barWidth = scrollbar ? kActaScrollbarWidth : 0;
    const Fixed rowsWidth = std::max<Fixed>(0, width - barWidth);
    if (title) title->Resize(0, 0, rowsWidth, titleHeight, 0);
    if (acta) acta->Resize(0, titleHeight, rowsWidth, std::max(titleHeight, height), 0);
    if (scrollbar) scrollbar->Resize(rowsWidth, 0, width, height, 0);
}

void CActaWrapper::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    // The base goes first because LayOut reads the new size through Size().
    CControl::ResizeSelf(left, top, right, bottom, flags);
    LayOut();
}

uint16_t CActaWrapper::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if (changed == this && (delta & kDeltaResized)) LayOut();
    return CControl::DeltaNotification(changed, delta, layouter);
}

bool CActaWrapper::HasFeature(uint32_t feature) {
    constexpr uint32_t kFeatureControl = 0x710B7;
    if (feature == kFeatureDrawsOwnFace) return drawsOwnFace;
    return feature == kFeatureControl || CControl::HasFeature(feature);
}

void CActaWrapper::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!drawsOwnFace || !focus || !acta || !(pass & kPassBefore)) return;
    // The tree list lies at the top left unless a title strip is above it.
    if (title) return;
    // The focus is passed on without an offset, which is right only because untitled rows start at
    // (0, 0).
    acta->Draw(focus, pass);
}

int32_t CActaWrapper::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                      uint8_t clicks, int16_t part, int32_t extra,
                                      CMouseCommand* command, TEventData* event) {
    // The same condition as in Draw: the point is handed on unchanged, so the tree list must lie
    // at the wrapper's origin.
    if (!drawsOwnFace || !acta || title)
        return CControl::HandleMouseDown(button, where, modifiers, clicks, part, extra, command,
                                         event);
    return acta->HandleMouseDown(button, where, modifiers, clicks, part, extra, command, event);
}

int32_t CActaWrapper::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const int32_t own = CControl::GetProperty(tag, out, parameter, flag);
    // Only a refusal moves on to the tree list; success and other errors from the control are
    // final.
    if (own != kStatusRefused || !acta) return own;
    return acta->GetProperty(tag, out, parameter, flag);
}

int32_t CActaWrapper::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t own = CControl::SetProperty(tag, value, parameter);
    if (own != kStatusRefused || !acta) return own;
    return acta->SetProperty(tag, value, parameter);
}
