/*
 * Keeps the selected tokens of one chart and answers for them to menus, palettes, property
 * requests and highlight drawing. Edits to the token list mark a change as pending, and EndChange
 * announces it when the nesting count reaches zero, so edits belong between BeginChange and
 * EndChange; Clear and RemoveObject can also announce by themselves. Property requests go first to
 * the chart's object index, then to the general selection handling. The chart pointer is borrowed
 * and turns null in ContentsGone, so methods that use the chart test it first.
 */
#include "extensions/Chartwork/model/chart_selection.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/class_list.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/sel_objects_ind.h"
#include "extensions/Chartwork/module_entry.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstring>

namespace {

// A token whose object is not a CGSelObject counts as not removed; callers test for that case
// themselves.
bool Removed(const TToken& token) {
    const CGSelObject* object = CGSelObject::OfToken(token);
    return object && (object->ObjectFlags() & kSelHidden);
}

CObject* MakeStoredChartSelection(const RItem& item, TClassInstanceSize size) {
    return new CGSelection(item, size);
}

} // namespace

TClass CGSelection::sClass(kCGSelectionClassTag, kCMivoSelClassTag, 1, &CGSelection::RegisterClass);

void CGSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGSelection), &MakeStoredChartSelection);
    RegisterMessages();
}

CGSelection::CGSelection(CGContents* chart) : CGSelection(nullptr, chart, 0, nullptr, nullptr) {}

CGSelection::CGSelection(const CObject* owner, CGContents* chart, int16_t containerIndex,
                         CView* view, CContextTarget* target)
    : CMivoSel(owner, target, chart, containerIndex, view), contents(chart) {}

CGSelection::CGSelection(const RItem& item, TClassInstanceSize size) : CMivoSel(item, size) {}

CGSelection::~CGSelection() {
    SwitchNotifications(false);
}

// Notifications are switched off while the chart pointer is still set. The tokens go without an
// announcement, and from then on the methods that need the chart return early.
void CGSelection::ContentsGone() {
    SwitchNotifications(false);
    contents = nullptr;
    tokens.clear();
    ComponentGone();
}

// Identical pointers match whatever they hold, and that covers two nulls. Two separate values
// match only if both read as TGSel and their records are equal byte for byte; separate values of
// another type count as different.
bool CGSelection::SamePart(const TValue* a, const TValue* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    TGSel x, y;
    if (TGSel::From(a, &x) && TGSel::From(b, &y)) return std::memcmp(&x, &y, sizeof x) == 0;
    return false;
}

// Takes no account of the nesting count: whoever calls it directly announces at once, even in the
// middle of a change.
void CGSelection::Announce() {
    ++announcements;
    flags |= kCgSelUpdated;
    if (HasObservers()) Changed(0, false);
    // The window's menus and palettes follow what is selected.
    SelectionChanged();
}

// Announces even when nothing was selected. Within a larger change use Empty, which only marks the
// change as pending.
void CGSelection::Clear() {
    tokens.clear();
    Announce();
}

void CGSelection::Empty() {
    if (tokens.empty()) return;
    tokens.clear();
    changeFlags |= 0x01;
}

void CGSelection::SelectAll() {
    if (!contents) return;
    BeginChange();
    WillChangeSel(0);
    try {
        TempRef<CGSelObjectsInd> index(new CGSelObjectsInd(contents, kSelIndAllKinds));
        index->SelectAll(this);
    } catch (...) {
        // The count must come down on failure too: left above zero, it would hold back the
        // announcement of every later change.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Announces nothing itself. A caller outside BeginChange and EndChange leaves the change pending
// until the next outermost EndChange. A duplicate returns before the pending bit is set, so adding
// it again causes no announcement.
void CGSelection::AddToken(CObject* object, TValue* partCode) {
    if (!object) return;
    for (const TToken& t : tokens)
        if (t.Object() == object && SamePart(t.PartCode(), partCode)) return;
    tokens.emplace_back(object, partCode);
    changeFlags |= 0x01;
    ForgetSelectionToken();
}

int32_t CGSelection::IndexOfToken(const TToken& token) const {
    CObject* object = token.Object();
    if (!object) return 0;
    // With nothing selected, the chart's own helper stands for the whole chart whatever its part
    // code; any other object gives 0.
    if (tokens.empty()) return CObject::IsA(object, kCGContentsHelperClassTag) ? 1 : 0;
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].Object() == object && SamePart(tokens[i].PartCode(), token.PartCode()))
            return static_cast<int32_t>(i + 1);
    return 0;
}

void CGSelection::RemoveToken(const TToken& token) {
    const auto gone = std::remove_if(tokens.begin(), tokens.end(), [&](const TToken& t) {
        return t.Object() == token.Object() && SamePart(t.PartCode(), token.PartCode());
    });
    if (gone == tokens.end()) return;
    tokens.erase(gone, tokens.end());
    changeFlags |= 0x01;
    ForgetSelectionToken();
}

// A token without an object is skipped. A part code that does not read as TGSel, or one with index
// 0, makes the answer false.
bool CGSelection::OnlySingleValues() const {
    for (const TToken& t : tokens) {
        if (!t.Object()) continue;
        TGSel sel;
        if (!TGSel::From(t.PartCode(), &sel) || sel.index == 0) return false;
    }
    return true;
}

// With nesting 2 the first call only lowers it to 1; the second reaches 0 and announces if a
// change is pending. A call at 0 leaves the count there and still announces, which RemoveObject
// relies on.
void CGSelection::EndChange() {
    if (nesting > 0) --nesting;
    if (nesting == 0 && (changeFlags & 0x01)) {
        // Reset before announcing, so that a change made by an observer during the announcement
        // stays pending instead of being wiped out afterwards.
        changeFlags = 0;
        Announce();
    }
}

void CGSelection::RemoveObject(const CObject* object) {
    const auto gone = std::remove_if(tokens.begin(), tokens.end(),
                                     [object](const TToken& t) { return t.Object() == object; });
    if (gone == tokens.end()) return;
    tokens.erase(gone, tokens.end());
    changeFlags |= 0x01;
    ForgetSelectionToken();
    // Outside any change nobody else would announce the removal, so it is done here; inside one,
    // the outermost EndChange does it.
    if (nesting == 0) EndChange();
}

bool CGSelection::ContainsObject(const CObject* object) const {
    return std::any_of(tokens.begin(), tokens.end(),
                       [object](const TToken& t) { return t.Object() == object; });
}

// ---- highlights ----

void CGSelection::DrawOrInvalidate(TGShowHilitePB* pb, bool draw) {
    if (!pb || HiliteHidden()) return;
    // Objects may leave the selection while they draw: walk a copy.
    const std::vector<TToken> walk = tokens;
    for (const TToken& t : walk) {
        CGSelObject* object = CGSelObject::OfToken(t);
        if (!object || Removed(t)) continue;
        pb->part = t.PartCode();
        if (draw)
            object->DrawSelHilite(pb);
        else
            object->InvalidateSelHilite(pb);
    }
    // The part code was borrowed from the local copy of the tokens, which dies on return, so the
    // caller's block must not keep it.
    pb->part = nullptr;
}

void CGSelection::DrawHilites(TGShowHilitePB* pb) {
    // What is printed or exported shows the chart, not what the user has selected in it.
    if (pb && pb->focus && pb->focus->IsPrinting()) return;
    DrawOrInvalidate(pb, true);
}

void CGSelection::InvalidateHilites(TGShowHilitePB* pb) {
    DrawOrInvalidate(pb, false);
}

// Fills the block without a chart view or chart focus; objects drawing in this case have only the
// device focus and the section view to work with.
void CGSelection::DrawSectionHilites(IFocus* focus, CView* section, uint8_t which) {
    if (!focus || !section || HiliteHidden() || tokens.empty()) return;
    TGShowHilitePB pb;
    pb.selection = this;
    pb.focus = focus;
    pb.which = which;
    pb.hiliteKind = kCgHiliteOpaque;
    pb.section = section;
    DrawHilites(&pb);
}

void CGSelection::CheckHilite() {
    if (contents) contents->InvalidateViews();
}

// The focus is only tested for null; the redraw itself comes from invalidating the chart's views.
void CGSelection::EraseHilites(IFocus* focus) {
    if (!focus || HiliteHidden() || !contents) return;
    contents->InvalidateViews();
}

// ---- properties ----

int32_t CGSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropCgCanRotate && out) {
        const bool turns =
            contents && (contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) != 0;
        out->Set(kTypeBoolean, turns ? 1 : 0);
        return 0;
    }
    if (tag == kPropContextMenu && !parameter && contents) {
        // A null out asks only whether the property is available, and 0 says yes without building
        // the list.
        if (!out) return 0;
        AddContextMenus(out);
        return 0;
    }
    CGSelObjectsInd* index = contents ? contents->SelObjectsInd() : nullptr;
    // Without an index the switch runs on 0 and falls to the default, so these tags go to the
    // general handling like any other.
    switch (index ? tag : 0) {
    case kPropCgObjectIndex:
    case kPropCgObjectIndexToo:
        if (out) out->Set(index, kCGSelObjectsIndClassTag);
        return 0;
    case kPropCgMainSelection:
    case kPropCgMainSelectionToo:
        return index->GetMainSelection(this, out);
    case kPropCgSubSelection:
        return index->GetSubSelection(this, out);
    case kPropCgSelectedParts:
    case kPropCgSelectedParts2:
    case kPropCgSelectedParts3:
    case kPropCgSelectedParts4:
        return index->Parts(this, tag, out);
    default:
        break;
    }
    return GetSelectionProperty(tag, out, parameter, flag);
}

// Sizing overrides all else and gives 6008, 6001. Series with symbols plus axes gives 6002, 6003,
// 6007, 6004, 6001. Nothing selected in a chart placed by hand gives 6006, 6001.
std::vector<int16_t> CGSelection::ContextMenusFor(bool series, bool axes, bool sizing, bool symbols,
                                                  bool placed) {
    std::vector<int16_t> menus;
    if (sizing) {
        menus.push_back(kCgMenuSizing);
    } else {
        if (series) {
            menus.push_back(kCgMenuSeries);
            if (symbols) menus.push_back(kCgMenuSeriesSymbols);
            if (axes) menus.push_back(kCgMenuSeriesAndAxes);
        }
        if (axes) menus.push_back(kCgMenuAxes);
        if (!series && !axes) menus.push_back(placed ? kCgMenuChartPlaced : kCgMenuChart);
    }
    menus.push_back(kCgMenuCommon);
    return menus;
}

void CGSelection::AddContextMenus(TValue* out) {
    if (!out || !contents) return;
    // The mode is also on while the sizing command is the current tool.
    CMouseCommand* tool = CMouseCommand::Current();
    const bool sizing =
        (flags & kCgSelSizingMode) != 0 || (tool && tool->CommandTag() == kPropCgSizingMode);
    // The index tells what kinds of objects are selected once it has looked at the selection.
    uint16_t found = 0;
    CGSelObjectsInd* index = contents->SelObjectsInd();
    // In sizing mode the kinds selected make no difference to the menus, so the index is not asked
    // and found stays 0.
    if (index && !sizing) {
        TValue entries;
        if (index->GetMainSelection(this, &entries) >= 0) found = index->State();
    }
    bool symbols = false;
    if (found & kSelIndSeries) {
        TValue answer;
        // Only the status counts here, the value is dropped: any status but a refusal, other
        // errors included, offers the symbols menu.
        symbols = GetProperty(kPropCgSymbolShape, &answer, nullptr, false) != kStatusRefused;
    }
    CDomain* domain = CgModuleEnded() ? nullptr : CgModuleDomain();
    for (const int16_t id :
         ContextMenusFor((found & kSelIndSeries) != 0, (found & kSelIndAxes) != 0, sizing, symbols,
                         contents->FreePlacement())) {
        TResSpec menu;
        menu.id = id;
        menu.domain = domain;
        out->AddToList(kTypeMenuResource, &menu, static_cast<int16_t>(sizeof menu), false, true);
    }
}

bool CGSelection::DoContextMenu(CView* view, const TPoint& where, uint16_t how) {
    if (!view || !gShowContextMenu) return false;
    TValue menu;
    if (GetProperty(kPropContextMenu, &menu, nullptr, false) < 0 || menu.IsEmpty()) return false;
    // The button's release is the menu's: it must not reach the view as the end of a click.
    THostMessage pending{};
    HostMainQueue().Peek(&pending, 0, kWMRButtonUp, kWMRButtonUp, kPMRemove);
    return gShowContextMenu(view, menu, how, where, nullptr);
}

// Replaces tokens without opening a change, so the caller must hold one. A selected legend, even
// if only a part of it was chosen, becomes one token for the whole legend and other tokens go.
void CGSelection::ReselectForMode() {
    if (!contents) return;
    CGSelObject* legend = contents->LegendHelper();
    if (legend && ContainsObject(legend)) {
        tokens.clear();
        AddToken(legend, nullptr);
        return;
    }
    for (const TToken& t : tokens) {
        CGSelObject* object = CGSelObject::OfToken(t);
        // The object writes its answer into this copy, so the selected token itself stays as it
        // was.
        TToken probe = t;
        if (!object || !object->SelTokenForNext(kSelMoveSingleValue, probe.PartCode(), &probe)) {
            tokens.clear();
            AddToken(contents->SelObject(), nullptr);
            // Must return at once: clearing the tokens ended the life of the element this loop
            // stands on.
            return;
        }
    }
}

int32_t CGSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    uint8_t bit = 0;
    if (tag == kPropCgSizingMode)
        bit = kCgSelSizingMode;
    else if (tag == kPropCgRotationMode)
        bit = kCgSelRotationMode;
    else if (tag == kPropCgWholeChartMode)
        bit = kCgSelWholeChartMode;
    CGSelObjectsInd* index = contents ? contents->SelObjectsInd() : nullptr;
    if (index && (tag == kPropCgMainSelection || tag == kPropCgMainSelectionToo))
        return index->SetMainSelection(this, value);
    if (index && tag == kPropCgSubSelection) return index->SetSubSelection(this, value);
    // No mode bit means the tag is not a mode property, so the general handling takes it.
    if (!bit) return SetSelectionProperty(tag, value, parameter);
    const bool on = value && value->GetBoolean();
    // A null value means off. Setting a mode to the state it already has changes nothing and
    // announces nothing.
    if (on == ((flags & bit) != 0)) return 0;
    if (on && bit == kCgSelRotationMode &&
        !(contents && (contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D))))
        return 0;
    BeginChange();
    // Rotation keeps the selection as it is; only sizing and whole-chart mode may replace it.
    if (on && bit != kCgSelRotationMode) ReselectForMode();
    // Only the one bit changes, so other modes and the hidden state stay: flags 0x06 become 0x26
    // with sizing on and 0x06 again with it off.
    flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
    // Switching a mode may leave the tokens untouched, so the change is marked here; otherwise
    // EndChange would stay silent.
    changeFlags |= 0x01;
    EndChange();
    CheckHilite();
    return 0;
}
