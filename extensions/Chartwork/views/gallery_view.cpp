/*
 * Lets the user pick a chart kind through two sibling views: a column with one picture per group
 * and a grid of the current group's entries. Setup reads group and entry from the panel's target;
 * a click in the column sets the grid's group through SetProperty, which drops the chosen entry,
 * and a click in the grid chooses one. Apply writes the choice to the target, at once or when a
 * delaying panel performs its commands. Groups and entries count from 1, and a chosen entry of 0
 * means none. The column keeps no choice itself but asks the grid in their common container.
 */
#include "extensions/Chartwork/views/gallery_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/views/dialog_panel.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "ui/views/panels/panel.h"

#include <algorithm>

TClass CGGalleryView::sClass(kCGGalleryViewClassTag, kCControlClassTag, 0,
                             &CGGalleryView::RegisterClass);
TClass CGGalleryGroupsView::sClass(kCGGalleryGroupsViewClassTag, kCControlClassTag, 0,
                                   &CGGalleryGroupsView::RegisterClass);

namespace {

// The view flags every gallery view has: it clips to its bounds and takes mouse hits.
constexpr uint16_t kGalleryViewFlags = 0xC100;
constexpr uint16_t kGalleryOwnViewFlag = 0x4000;
// The control flag a gallery view sets (it draws itself).
constexpr uint16_t kGalleryControlFlag = 0x0200;
// The group the choice falls back on when the target names none.
constexpr uint32_t kGalleryDefaultGroup = kCgDefaultGalleryGroup;
// The message a delaying panel performs its delayed items with.
constexpr uint32_t kMsgGalleryApply = kMsgCloseOK;
// A mouse-down answered: the view took it.
constexpr int32_t kMouseTaken = 1;
// AquireSel's answer.
constexpr int32_t kGalleryAquireSel = 80;

Fixed Points(int32_t p) {
    return static_cast<Fixed>(p) << 16;
}

int32_t WholePoints(Fixed f) {
    // Zero and negative sizes become 0, and a fraction of a point is dropped, so 10.75 gives 10.
    return f > 0 ? f >> 16 : 0;
}

CGModule* Module() {
    CGModule* module = CGModule::sCGModule;
    // BuildLists is called on each access, before a caller can ask for groups or entries. Without
    // a module the callers get null and must fall back.
    if (module) module->BuildLists();
    return module;
}

// The group number of a tag: its header's position among the headers.
int16_t GroupNumber(uint32_t tag) {
    CGModule* module = Module();
    return module ? module->GetGalleryGroupNum(tag) : 1;
}

int16_t EntryCount(uint32_t tag) {
    CGModule* module = Module();
    return module ? module->CountGalleryGroupEntries(tag) : 0;
}

uintptr_t GalleryApplyHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CGGalleryView*>(self)->DelayedApply(message));
}

// The validate notice: answered, nothing else happens.
uintptr_t GalleryValidateHandler(CObject*, TMessage*) {
    return 0;
}

CObject* MakeGalleryView(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    // A window template's view: its tag and frame.
    if (TMessage* record = ConstructionRecord(m)) {
        // The TempRef owns the view while the template values are read, so an exception there
        // releases it; Forget then hands the reference to the caller.
        TempRef<CGGalleryView> view(new CGGalleryView(nullptr));
        view->TakeTemplateValues(record);
        return view.Forget();
    }
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    CObject* parent = TemplateObject(m, kElemCtlParent);
    // A parent that is not a view is passed as null, and so is a frame the record does not hold;
    // the constructor then skips AddSubView.
    return new CGGalleryView(TemplateObject(m, kElemCtlOwner),
                             CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent)
                                                                  : nullptr,
                             hasFrame ? &frame : nullptr,
                             static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
                             static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

CObject* MakeGalleryGroupsView(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TempRef<CGGalleryGroupsView> view(new CGGalleryGroupsView(nullptr));
    if (record) view->TakeTemplateValues(record);
    return view.Forget();
}

// The frame drawn around a chosen picture square.
void FrameSquare(IFocus* focus, TRect square) {
    // A negative inset grows the square, so the frame lies around the picture instead of over its
    // edge. The square is a copy, and the caller's stays unchanged.
    square.Inset(-kCgGalleryFrameGrow, -kCgGalleryFrameGrow);
    RShape outline(kShapeRect, &square, kShapeCopy);
    outline.SetFill(kFillClosedFrame);
    RStyle style;
    style.SetLineWidth(kCgGalleryFrameWidth);
    outline.SetStyle(style.Record());
    outline.SetInk(kBlackInk.Record());
    focus->DrawShape(outline);
}

void FillWhite(IFocus* focus, const TPoint& size) {
    TRect all(0, 0, size.x, size.y);
    RShape background(kShapeRect, &all, kShapeCopy);
    background.SetInk(kWhiteInk.Record());
    background.SetFill(kFillPaint);
    focus->DrawShape(background);
}

// The number of group headers of the gallery.
int16_t GroupCount(CGModule* module) {
    int16_t count = 0;
    TGGallerySave record;
    // The headers stand at the front of the gallery list, from index 1. The count ends at the
    // first element that is not a header or cannot be read, so a group's number is also its
    // header's index.
    while (module && module->GetGalleryGroupAt(count + 1, &record) &&
           record.flags == kCgGalleryHeader)
        ++count;
    return count;
}

// The picture square of row n (from 1) of a column of cells.
TRect RowSquare(int32_t n) {
    const Fixed top = Points((n - 1) * kCgGalleryCell);
    return TRect(Points(kCgGalleryPictureFrom), top + Points(kCgGalleryPictureFrom),
                 Points(kCgGalleryPictureTo), top + Points(kCgGalleryPictureTo));
}

} // namespace

void CGGalleryView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGGalleryView), nullptr);
    EnterControlMaker(kCGGalleryViewClassTag, &MakeGalleryView);
    // This message reaches DelayedApply, which is how a choice held back by a delaying panel gets
    // to the target.
    RegisterMessageMethod(&sClass, kMsgGalleryApply, &GalleryApplyHandler);
    RegisterMessageMethod(&sClass, kMsgCgChanged, &GalleryValidateHandler);
}

CGGalleryView::CGGalleryView(const CObject* owner) : CControl(owner) {
    SetViewFlags(kGalleryViewFlags | kGalleryOwnViewFlag, true);
    Module();
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kGalleryControlFlag));
}

CGGalleryView::CGGalleryView(const CObject* owner, CView* parent, const TRect* frame,
                             uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, 0, 0, nullptr, nullptr, 0, controlFlags,
               static_cast<uint16_t>(viewFlags | kGalleryViewFlags)) {
    SetViewFlags(kGalleryOwnViewFlag, true);
    Module();
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kGalleryControlFlag));
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CGGalleryView::~CGGalleryView() = default;

// ---- the grid ----

uint32_t CGGalleryView::GroupTag() const {
    CGModule* module = Module();
    TGGallerySave header;
    // 0 means that no group is in force: there is no module, or the number does not lead to a
    // header. Draw then shows no entries and Apply sends nothing.
    if (!module || !module->GetGalleryGroupAt(group, &header) || header.flags != kCgGalleryHeader)
        return 0;
    return header.group;
}

int32_t CGGalleryView::Columns() const {
    // Two points of the width are kept back before dividing: a view three cells and two points
    // wide has 3 columns, one a point narrower has 2. The minimum of 1 also keeps CellCorner from
    // dividing by zero.
    return std::max<int32_t>(1, (WholePoints(Size().x) - 2) / kCgGalleryCell);
}

int32_t CGGalleryView::Rows() const {
    return std::max<int32_t>(1, (WholePoints(Size().y) - 2) / kCgGalleryCell);
}

namespace {

// The cell of entry m (from 1): its top left corner in points.
TPoint CellCorner(int32_t m, int32_t columns, int32_t rows) {
    // Entries fill a row from left to right, then the next row. With 3 columns and 2 rows, entry 5
    // gives column 4 % 3 = 1 and row (4 / 3) % 2 = 1. Entry 7 gives column 0 and row 2 % 2 = 0,
    // the cell of entry 1 again, because rows past the last wrap to the top.
    const int32_t column = (m - 1) % columns;
    const int32_t row = ((m - 1) / columns) % rows;
    return TPoint(Points(column * kCgGalleryCell), Points(row * kCgGalleryCell));
}

} // namespace

TRect CGGalleryView::PictureRect(int32_t m) const {
    const TPoint at = CellCorner(m, Columns(), Rows());
    return TRect(at.x + Points(kCgGalleryPictureFrom), at.y + Points(kCgGalleryPictureFrom),
                 at.x + Points(kCgGalleryPictureTo), at.y + Points(kCgGalleryPictureTo));
}

int16_t CGGalleryView::EntryAt(const TPoint& where) const {
    const int16_t count = EntryCount(GroupTag());
    int16_t found = 0;
    // The loop runs to the end instead of stopping at the first hit. Where wrapped entries share a
    // cell, the highest number wins, which is also the one Draw paints last.
    for (int16_t m = 1; m <= count; ++m) {
        const TPoint at = CellCorner(m, Columns(), Rows());
        TRect square(at.x + Points(kCgGalleryClickFrom), at.y + Points(kCgGalleryClickFrom),
                     at.x + Points(kCgGalleryClickTo), at.y + Points(kCgGalleryClickTo));
        // A positive inset shrinks the click square, so a strip between neighbouring cells belongs
        // to no entry and a click there finds 0.
        square.Inset(kCgGalleryFrameGrow, kCgGalleryFrameGrow);
        if (where.x >= square.left && where.x < square.right && where.y >= square.top &&
            where.y < square.bottom)
            found = m;
    }
    return found;
}

// ---- properties ----

int32_t CGGalleryView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropCgGalleryGroup:
    case kPropCgGalleryGroupNumber:
        if (out) out->AddToList(kTypeInt16, static_cast<uint16_t>(group), true);
        return 0;
    case kPropCgGalleryGroupNames: {
        CGModule* module = Module();
        CStrList* names = module ? module->GalleryGroupNames() : nullptr;
        if (out && names) out->AddToList(kTypeObjectPtr, reinterpret_cast<uintptr_t>(names), true);
        return 0;
    }
    // With nothing chosen the value is left untouched and the answer is still 0, so a caller has
    // to test whether the value is empty.
    case kPropCgGalleryBalloon:
        if (CGModule* module = Module(); module && out && chosen > 0)
            module->MakeGalleryBalloonText(out, GroupTag(), chosen);
        return 0;
    case kPropCgGalleryRecordMode:
        if (out) out->AddToList(kTypeBoolean, RecordMode() ? 1u : 0u, true);
        return 0;
    default:
        return CControl::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CGGalleryView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kPropCgGalleryGroup:
    case kPropCgGalleryGroupNumber: {
        if (!value || value->IsEmpty()) return kStatusPropertyRefused;
        // Clamped before it is narrowed to 16 bits: 70000 becomes 32767, where a plain cast would
        // wrap to 4464, a number that looks valid.
        const int32_t asked = std::clamp<int32_t>(value->GetInt32(), INT16_MIN, INT16_MAX);
        // Another group: nothing is chosen in it yet.
        chosen = 0;
        if (asked == group) return 0;
        // The number is not checked against the headers here. One without a header makes GroupTag
        // answer 0, and the grid is drawn empty.
        group = static_cast<int16_t>(asked);
        Announce();
        Invalidate(nullptr, nullptr, 0);
        return kCgChanged;
    }
    // The mode decides the form in which the target is read and written: one record, or a group
    // name and an entry number. Setup and Apply each ask for it anew, so it has to be set before
    // Setup for the target to be read in that form.
    case kPropCgGalleryRecordMode: {
        if (!value || value->IsEmpty()) return kStatusPropertyRefused;
        const bool on = value->GetBoolean();
        if (on == RecordMode()) return 0;
        SetControlFlags(static_cast<uint16_t>(on ? ControlFlags() | kControlCgGalleryRecord
                                                 : ControlFlags() & ~kControlCgGalleryRecord));
        return kCgChanged;
    }
    default:
        return CControl::SetProperty(tag, value, parameter);
    }
}

// ---- the target's choice ----

namespace {

CPanel* TargetPanel(CGGalleryView* view) {
    return CgTargetPanel(view);
}

int16_t EntryOf(const TValue* value, int16_t otherwise) {
    // Covers a missing element as well as an empty value, so callers can pass a lookup's result
    // without testing it.
    if (!value || value->IsEmpty()) return otherwise;
    return static_cast<int16_t>(std::clamp<int32_t>(value->GetInt32(), INT16_MIN, INT16_MAX));
}

} // namespace

void CGGalleryView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    CPanel* panel = TargetPanel(this);
    if (!panel) return;
    // Setup and each change of the hierarchy both try to enter the view, since either may be the
    // moment at which its target panel can be found.
    EnterDelayed();
    CGModule* module = Module();
    // What the target leaves unanswered keeps these values: the default group and its first entry.
    uint32_t tag = kGalleryDefaultGroup;
    int16_t entry = 1;
    if (RecordMode()) {
        TValue answer;
        // The type is tested along with the status because the cast below is valid only for a
        // record.
        if (panel->panelTarget.GetProperty(kPropCgGalleryChoice, &answer) >= 0 &&
            answer.Type() == kTypeRecord) {
            const auto& record = static_cast<const TRecord&>(answer);
            TempRef<TValue> groupValue(record.LookupElement(kCgElemGalleryGroup));
            if (groupValue && !groupValue->IsEmpty()) tag = groupValue->GetTag();
            TempRef<TValue> entryValue(record.LookupElement(kCgElemGalleryEntry));
            entry = EntryOf(entryValue.Get(), 1);
        }
    } else {
        TValue name;
        // A name the module does not know yields tag 0 and leaves the default group in place; the
        // entry number is still read afterwards.
        if (module && panel->panelTarget.GetProperty(kPropCgGalleryGroupName, &name) >= 0 &&
            !name.IsEmpty())
            if (const uint32_t named = module->GetGalleryGroupTagForName(&name)) tag = named;
        TValue entryValue;
        if (panel->panelTarget.GetProperty(kPropCgGalleryEntry, &entryValue) >= 0)
            entry = EntryOf(&entryValue, 1);
    }
    // The group has to be set first, since GroupTag, and through it the entry count, works from
    // it.
    group = GroupNumber(tag);
    const int16_t count = EntryCount(GroupTag());
    // Entry 12 in a group of 8 becomes 8, and 0 becomes 1. The upper bound is kept at 1 or more
    // because std::clamp is undefined when it lies below the lower one. As chosen is never 0 after
    // this, confirming a delaying dialog without a click still sends the entry shown.
    chosen = std::clamp<int16_t>(entry, 1, std::max<int16_t>(count, 1));
    Announce();
}

void CGGalleryView::EnterDelayed() {
    CPanel* panel = TargetPanel(this);
    // A panel that delays its commands always gets the view as one of them.
    if (!panel || !(panel->PanelFlags() & kPanelDelaysCommands)) return;
    panel->AddDelayedCommand(this);
}

void CGGalleryView::HierachyChange(THierachyInfo* info, int32_t kind) {
    // The base class takes in the change before the panel is looked up.
    CControl::HierachyChange(info, kind);
    EnterDelayed();
}

int32_t CGGalleryView::AquireSel(uint16_t how) {
    // The base class is called only when the lowest bit is set, as HandleMouseDown does; the
    // answer is the same either way.
    if (how & 1) CControl::AquireSel(how);
    return kGalleryAquireSel;
}

// ---- applying ----

void CGGalleryView::Apply() {
    CPanel* panel = TargetPanel(this);
    CGModule* module = Module();
    // Returning here or at the missing tag below leaves chosen as it is, so the choice is not lost
    // and a later call can still send it.
    if (chosen <= 0 || !panel || !module) return;
    const uint32_t tag = GroupTag();
    if (!tag) return;
    // Kept in a local because chosen is cleared before anything is sent. A second call, even one
    // made while the target is being set, then ends at the first test.
    const int16_t entry = chosen;
    // One choice is applied once.
    chosen = 0;
    if (RecordMode()) {
        // Group and entry travel in one record, so the target receives both in a single call.
        TRecord record(0, 2);
        TValue groupValue(kTypeTag, tag);
        record.AddElement(kCgElemGalleryGroup, &groupValue, true);
        TValue entryValue(kTypeInt16, static_cast<uint16_t>(entry));
        record.AddElement(kCgElemGalleryEntry, &entryValue, true);
        panel->panelTarget.SetProperty(kPropCgGalleryChoice, &record);
        return;
    }
    // The group's name goes before the entry, whose number counts only within a group. If the tag
    // has no name, the entry is sent alone.
    TempRef<CStr> name(module->GetGalleryGroupNameForTag(tag));
    if (name) {
        TValue nameValue;
        nameValue.Set(name.Get(), kCStrClassTag);
        panel->panelTarget.SetProperty(kPropCgGalleryGroupName, &nameValue);
    }
    TValue entryValue(kTypeInt16, static_cast<uint16_t>(entry));
    panel->panelTarget.SetProperty(kPropCgGalleryEntry, &entryValue);
}

int32_t CGGalleryView::DelayedApply(TMessage* message) {
    // A query only asks whether the command can be performed; applying here would use up the
    // choice before the real message comes.
    if (message && message->IsQuery()) return 0;
    Apply();
    return 0;
}

void CGGalleryView::Announce() {
    // Reached from Setup, from a change of group and from a click on a new entry, but not from
    // Apply.
    ++announcements;
    Changed(0, false);
}

// ---- mouse and drawing ----

int32_t CGGalleryView::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t, int16_t,
                                       int32_t, CMouseCommand*, TEventData*) {
    AquireSel(1);
    const int16_t entry = EntryAt(where);
    // A click beside the entries or on the one already chosen is still answered as taken, but it
    // neither announces nor applies anything.
    if (entry == 0 || entry == chosen) return kMouseTaken;
    chosen = entry;
    Invalidate(nullptr, nullptr, 0);
    // Announced before the Apply below, which sets chosen back to 0 and with it takes away the
    // balloon text that GetProperty gives for the choice.
    Announce();
    // Applied when the dialog is confirmed, or at once in a panel that does not wait.
    if (SendImmediate() && TargetPanel(this) &&
        !(TargetPanel(this)->PanelFlags() & kPanelDelaysCommands))
        Apply();
    return kMouseTaken;
}

void CGGalleryView::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || pass != kPassBefore) return CControl::Draw(focus, pass);
    // Painted from back to front: the white ground, the pictures, then the frame, which would
    // otherwise be covered.
    FillWhite(focus, Size());
    CGModule* module = Module();
    const uint32_t tag = GroupTag();
    const int16_t count = module && tag ? module->CountGalleryGroupEntries(tag) : 0;
    for (int16_t m = 1; m <= count; ++m)
        module->ShowGalleryEntryAt(focus, tag, m, PictureRect(m));
    // chosen can exceed the count, as Setup sets it to 1 even in an empty group; this test keeps a
    // frame from appearing around nothing.
    if (chosen >= 1 && chosen <= count) FrameSquare(focus, PictureRect(chosen));
    CControl::Draw(focus, pass);
}

bool CGGalleryView::HasFeature(uint32_t feature) {
    return feature == kFeatureDrawsOwnFace || CControl::HasFeature(feature);
}

// ---- the groups ----

void CGGalleryGroupsView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGGalleryGroupsView), nullptr);
    EnterControlMaker(kCGGalleryGroupsViewClassTag, &MakeGalleryGroupsView);
}

CGGalleryGroupsView::CGGalleryGroupsView(const CObject* owner) : CControl(owner) {
    SetViewFlags(kGalleryViewFlags | kGalleryOwnViewFlag, true);
}

CGGalleryView* CGGalleryGroupsView::Gallery() const {
    CView* super = SuperView();
    if (!super || !super->IsA(kCContainerClassTag)) return nullptr;
    auto* container = static_cast<CContainer*>(super);
    // The first gallery view among the container's subviews is taken, so the two views must be
    // direct children of the same container. Without one, clicks change nothing and no group is
    // framed.
    for (int32_t i = 1; i <= container->SubViewCount(); ++i)
        if (CView* view = container->Index2SubView(i); view && view->IsA(kCGGalleryViewClassTag))
            return static_cast<CGGalleryView*>(view);
    return nullptr;
}

int16_t CGGalleryGroupsView::GroupAt(const TPoint& where) const {
    const int16_t count = GroupCount(Module());
    for (int16_t n = 1; n <= count; ++n) {
        TRect square = RowSquare(n);
        // The row reaches across the whole width and is grown by the frame's margin above and
        // below, so a click on the frame or beside the picture also counts.
        if (where.y >= square.top - kCgGalleryFrameGrow &&
            where.y < square.bottom + kCgGalleryFrameGrow && where.x >= 0 && where.x < Size().x)
            return n;
    }
    return 0;
}

int32_t CGGalleryGroupsView::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t,
                                             int16_t, int32_t, CMouseCommand*, TEventData*) {
    const int16_t n = GroupAt(where);
    CGGalleryView* gallery = Gallery();
    // A click on the current group ends here; passing it on would make SetProperty clear the
    // chosen entry.
    if (n == 0 || !gallery || gallery->Group() == n) return kMouseTaken;
    TValue number(kTypeInt16, static_cast<uint16_t>(n));
    // Set through the property so that the grid drops its choice, announces the change and redraws
    // itself. This view then has to redraw only its own frame.
    gallery->SetProperty(kPropCgGalleryGroup, &number, nullptr);
    Invalidate(nullptr, nullptr, 0);
    return kMouseTaken;
}

void CGGalleryGroupsView::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || pass != kPassBefore) return CControl::Draw(focus, pass);
    FillWhite(focus, Size());
    CGModule* module = Module();
    // GroupCount answers 0 without a module, so the loop below never uses a null one.
    const int16_t count = GroupCount(module);
    TGGallerySave header;
    // Each group is represented by the picture of its first entry.
    for (int16_t n = 1; n <= count; ++n)
        if (module->GetGalleryGroupAt(n, &header))
            module->ShowGalleryEntryAt(focus, header.group, 1, RowSquare(n));
    // The framed row comes from the grid's group at the time of drawing. A group number outside
    // the headers frames nothing.
    if (CGGalleryView* gallery = Gallery();
        gallery && gallery->Group() >= 1 && gallery->Group() <= count)
        FrameSquare(focus, RowSquare(gallery->Group()));
    CControl::Draw(focus, pass);
}

bool CGGalleryGroupsView::HasFeature(uint32_t feature) {
    return feature == kFeatureDrawsOwnFace || CControl::HasFeature(feature);
}
