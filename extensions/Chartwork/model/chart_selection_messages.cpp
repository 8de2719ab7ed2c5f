// The chart selection as the selection of a chart window: the Edit commands (paste, copy, clear
// of series, select all), the element creation, the edit sessions, the reset of the series'
// overrides, the chart's change notices, and the properties it answers for what is selected.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Chartwork/model/sel_objects_ind.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_selection.h"
#include "extensions/Chartwork/model/cell_data_paste.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/chart_undoer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/paste_command.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/hooks/scrap_service.h"
#include "storage/documents/document.h"

#include <vector>

namespace {

// What a changed selection answers to a property it set.
constexpr int32_t kStatusSelChanged = 0x3C028;

// Tags GetProperty and SetProperty refuse alike.
constexpr uint32_t kRefusedTags[] = {0x6A15A, 0x7D12A,   0x7D39A,   0x8704A,  0x8786A,
                                     0x9103A, 0x146C042, 0x148702A, 0x148F01A};
// Properties the selection answers itself: the chart as a token; the title and the legend
// shown; whether a series or an axis is selected; the chart kind's class.
constexpr uint32_t kPropCgTitleShown = 0x16A8B0A;
constexpr uint32_t kPropCgLegendShown = 0x16A8B1A;
constexpr uint32_t kPropCgSeriesSelected = 0x16C186A;
constexpr uint32_t kPropCgAxisSelected = 0x16C187A;
constexpr uint32_t kPropCgIs2D = 0x16C181A;
constexpr uint32_t kPropCgIsFlat = 0x16C182A;
constexpr uint32_t kPropCgOneNumber = 0x14548BA;
// The sub-selections as the palettes number them (their choice is no step of its own either).
constexpr uint32_t kPropCgSubSelectionMapped[] = {0x16B5C1A, 0x16B5C3A, 0x16B5C5A};
// The change notice's sender and token.
constexpr uint32_t kElemNoticeSender = 0x3B027;
constexpr uint32_t kElemNoticeToken = 0x16A8877;
// The key codes the selection takes.
constexpr uint16_t kKeyTab = 9;
// Only this bit is tested: modifiers 0x03 still move back, while 0x02 moves forward as plain Tab
// does.
constexpr uint8_t kModShift = 0x01;
// The single data the reset takes from a series.
constexpr uint32_t kCgSingleDataReset = 1024;

// The cast is unchecked. It holds because RegisterMessages ties these handlers to sClass alone, so
// self is a CGSelection whenever one of them runs.
CGSelection* SelSelf(CObject* self) {
    return static_cast<CGSelection*>(self);
}

uintptr_t SelPasteHandler(CObject* self, TMessage* message) {
    // What the chart cannot take is not pasted by another part of the window.
    const int32_t answer = SelSelf(self)->Paste(message);
    // Paste answers kStatusPassToBase, for example, without a chart or with nothing readable on
    // the clipboard. That code would send the message on, so it becomes kStatusBadParameter here;
    // other codes go out unchanged.
    return StatusAnswer(answer == kStatusPassToBase ? kStatusBadParameter : answer);
}

uintptr_t SelCopyHandler(CObject* self, TMessage* message) {
    TempRef<TValue> mode(message ? message->LookupElement(kElemCgPasteKind) : nullptr);
    // No message, no such element and an empty element all give mode 0.
    const int16_t m = mode && !mode->IsEmpty() ? mode->GetInt16() : int16_t(0);
    return StatusAnswer(SelSelf(self)->CopyToClipboard(message, m));
}

uintptr_t SelDeleteHandler(CObject* self, TMessage* message) {
    return StatusAnswer(SelSelf(self)->DeleteSeries(message));
}

uintptr_t SelSelectAllHandler(CObject* self, TMessage* message) {
    CGSelection* selection = SelSelf(self);
    // Tested before the query, so that a query without a chart is refused just as the command
    // itself would be.
    if (!selection->Contents()) return StatusAnswer(kStatusRefused);
    if (message && message->IsQuery()) return 0;
    selection->SelectAll();
    selection->CheckHilite();
    return 0;
}

uintptr_t SelCreateElementHandler(CObject* self, TMessage*) {
    // The chart's own element creation does the work.
    if (CGContents* chart = SelSelf(self)->Contents()) chart->WantChange();
    return StatusAnswer(kStatusPassToBase);
}

// StartEditSessions reports nothing back, so the answer is the same whether or not a session was
// started.
uintptr_t SelEditSessionsHandler(CObject* self, TMessage*) {
    SelSelf(self)->StartEditSessions();
    return StatusAnswer(kStatusCgSelGoesOn);
}

uintptr_t SelResetOverridesHandler(CObject* self, TMessage* message) {
    return StatusAnswer(SelSelf(self)->ResetOverrides(message));
}

uintptr_t SelInfoHandler(CObject*, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    OpenChartInfoWindow();
    return 0;
}

uintptr_t SelChangeNoticeHandler(CObject* self, TMessage* message) {
    return StatusAnswer(SelSelf(self)->ChangeNotice(message));
}

bool SelIsRefused(uint32_t tag) {
    for (uint32_t refused : kRefusedTags)
        if (tag == refused) return true;
    return false;
}

// Null and objects that are no CGSelObject count as not removed, since the cast then gives null.
// Callers therefore test the class or the pointer as well before they use the object.
bool SelRemoved(CObject* object) {
    auto* chartObject = dynamic_cast<CGSelObject*>(object);
    return chartObject && (chartObject->ObjectFlags() & kSelHidden);
}

} // namespace

// Each command in the first loop is registered twice with the same handler, once under its tag and
// once with kMsgQueryBit added. The handler, or the method it calls, tells the two apart by
// IsQuery and must answer a query without changing the chart. The creation, edit session and
// change notice messages have no query form here, so their handlers make no such test.
void CGSelection::RegisterMessages() {
    for (uint32_t query : {0u, kMsgQueryBit}) {
        RegisterMessageMethod(&sClass, kMsgSelPaste | query, &SelPasteHandler);
        RegisterMessageMethod(&sClass, kMsgSelClipboard | query, &SelCopyHandler);
        RegisterMessageMethod(&sClass, kMsgSelDelete | query, &SelDeleteHandler);
        // Scripts select all with the one, Edit > Select All with the other.
        RegisterMessageMethod(&sClass, kMsgSelSelectAll | query, &SelSelectAllHandler);
        RegisterMessageMethod(&sClass, kMsgSelectAll | query, &SelSelectAllHandler);
        RegisterMessageMethod(&sClass, kMsgCgResetOverrides | query, &SelResetOverridesHandler);
        RegisterMessageMethod(&sClass, kMsgSelOpenGetInfo | query, &SelInfoHandler);
    }
    for (uint32_t tag : {kMsgSelCreateElement, kMsgCgCreateElementToo})
        RegisterMessageMethod(&sClass, tag, &SelCreateElementHandler);
    RegisterMessageMethod(&sClass, kMsgCgStartEditSessions, &SelEditSessionsHandler);
    RegisterMessageMethod(&sClass, kMsgSelChanged, &SelChangeNoticeHandler);
}

// One series that is not hidden is enough; tokens of hidden series do not count. DeleteSeries and
// kPropSelCanDelete share this test, so what is offered and what is carried out agree.
bool CGSelection::SeriesSelected() const {
    for (const TToken& t : tokens)
        if (CObject::IsA(t.Object(), kCGSeriesClassTag) && !SelRemoved(t.Object())) return true;
    return false;
}

// ---- properties ----

int32_t CGSelection::GetSelectionProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          bool flag) {
    if (SelIsRefused(tag)) return kStatusRefused;
    // Without a chart the switch gets 0 instead of the tag, which keeps the cases below from
    // dereferencing a null contents. The base class is then asked with the real tag.
    switch (contents ? tag : 0) {
    case kPropSelCanCopy:
        // Copy puts the whole chart on the clipboard, whatever is selected in it.
        return 0;
    case kPropSelCanDelete:
        // The status alone carries the answer; out is left as it was.
        return SeriesSelected() ? 0 : kStatusBadParameter;
    case kPropSelCanInsert:
    case kPropSelHasRange:
    case kPropSelCanPaste:
        if (out) out->Set(kTypeInt32, 0);
        return 0;
    case kPropSelInfoWindow:
        // Asking for this property has an effect of its own: the arrow command is switched on
        // first, even when out is null.
        SwitchOnArrowCommand();
        if (out) out->Set(kTypeTag, kChartModelessWindow);
        return 0;
    case kPropCgOneNumber:
        if (out) out->Set(kTypeInt32, 1);
        return 0;
    case kElemCgContentsToo:
        if (out) {
            TToken whole(contents, nullptr);
            out->Set(&whole, true);
        }
        return 0;
    case kPropCgTitleShown:
        if (out) out->Set(kTypeBoolean, contents->TitleHelper() ? 1 : 0);
        return 0;
    case kPropCgLegendShown:
        if (out) out->Set(kTypeBoolean, contents->LegendHelper() ? 1 : 0);
        return 0;
    case kPropCgSeriesSelected:
        if (out) out->Set(kTypeBoolean, SeriesSelected() ? 1 : 0);
        return 0;
    // Hidden axes do not count, by the same rule as in SeriesSelected.
    case kPropCgAxisSelected: {
        bool axis = false;
        for (const TToken& t : tokens)
            axis = axis || (CObject::IsA(t.Object(), kCGScalerClassTag) && !SelRemoved(t.Object()));
        if (out) out->Set(kTypeBoolean, axis ? 1 : 0);
        return 0;
    }
    // Differs from kPropCgIsFlat by one bit: a chart with kDisplay2DDepth alone answers 0 here and
    // 1 there, while kDisplay3D gives 0 in both.
    case kPropCgIs2D:
        if (out)
            out->Set(kTypeBoolean, (contents->DisplayFlags() &
                                    (kDisplay3DOneLayer | kDisplay3D | kDisplay2DDepth))
                                       ? 0
                                       : 1);
        return 0;
    case kPropCgIsFlat:
        if (out)
            out->Set(kTypeBoolean,
                     (contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) ? 0 : 1);
        return 0;
    default:
        break;
    }
    // The base class goes first, and the object of the whole chart is asked only if that answer is
    // negative. A parameter of type kTypeSelProperty rules this second try out, so the caller then
    // gets the base class's failure.
    const int32_t answer = CMivoSel::GetProperty(tag, out, parameter, flag);
    if (answer >= 0 || !contents || (parameter && parameter->Type() == kTypeSelProperty))
        return answer;
    CGSelObject* whole = contents->SelObject();
    return whole ? whole->GetProperty(tag, out, parameter, flag) : answer;
}

int32_t CGSelection::SetSelectionProperty(uint32_t tag, const TValue* value,
                                          const TValue* parameter) {
    // Unlike the getter, which still asks the base class without a chart, setting is refused at
    // once.
    if (SelIsRefused(tag) || !contents) return kStatusRefused;
    int32_t answer = CMivoSel::SetProperty(tag, value, parameter);
    // Same order as in GetSelectionProperty: the whole chart's object gets the value only after
    // the base class failed, and its status replaces the failure.
    if (answer < 0 && !(parameter && parameter->Type() == kTypeSelProperty))
        if (CGSelObject* whole = contents->SelObject())
            answer = whole->SetProperty(tag, value, parameter);
    // Either the base class or the chart's object may have returned this code. The selection
    // reports its change here, and the caller still receives the code itself.
    if (answer == kStatusSelChanged) Changed(0, false);
    return answer;
}

int32_t CGSelection::GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Only the question without a parameter is answered here; with a parameter, or without a
    // chart, it goes to the base class. A null out still gets status 0, so a caller can ask
    // whether menus are answered without building them.
    if (tag == kPropContextMenu && !parameter && contents) {
        if (out) AddContextMenus(out);
        return 0;
    }
    return CMivoSel::GetSelProperty(tag, out, parameter, flag);
}

void CGSelection::MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                                   uint32_t messageTag) {
    switch (tag) {
    case kPropCgObjectIndex:
    case kPropCgMainSelection:
    case kPropCgObjectIndexToo:
    case kPropCgMainSelectionToo:
    case kPropCgSubSelection:
    case kPropCgSelectedParts:
    case kPropCgSelectedParts2:
    case kPropCgSelectedParts3:
    case kPropCgSelectedParts4:
        // Choosing what is selected is no step of its own.
        return;
    default:
        // These tags get the same treatment as the cases above: returning before the base class
        // call is what keeps them out of the undo.
        for (uint32_t mapped : kPropCgSubSelectionMapped)
            if (tag == mapped) return;
        CMivoSel::MakePropertyUndo(tag, parameter, undo, messageTag);
    }
}

// ---- the commands ----

int32_t CGSelection::Paste(TMessage* message) {
    if (!contents) return kStatusPassToBase;
    // Without an application there is no service to ask, and the null reference leads to
    // kStatusMissing just below.
    TempRef<IScrapService> service(
        gApplication
            ? static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService))
            : nullptr);
    if (!service) return kStatusMissing;
    if (!service->HasData()) return kStatusCgEmptyClipboard;
    const bool query = message && message->IsQuery();
    TToken source;
    // Stays 0 when only plain text is found, and that 0 later picks PasteTabSepText. The clipboard
    // is tried in a fixed order: cells first, then the program's own text, then plain text. With
    // both cells and text present, the cells win.
    uint32_t kind = 0;
    std::u16string text;
    if (ClipboardCellsToken(&source))
        kind = kCgDataCells;
    else if (ClipboardTextToken(&source))
        kind = kCgDataText; // a text the program copied: lines of tab-separated values
    else if (!ClipboardPlainText(query ? nullptr : &text))
        return kStatusPassToBase;
    // Answered only after the clipboard was examined, so a query fails with the same codes as the
    // command for a missing service, an empty clipboard or unusable data. From here on the chart
    // may change.
    if (query) return 0;
    TempRef<CGContents> hold(contents);
    // The TempRef above gives back one reference when it goes out of scope, and this AddRef
    // supplies it. The chart thus outlives the paste even if the work drops the selection's own
    // hold on it.
    contents->AddRef();
    // Another program's table comes as a plain text of tab-separated values.
    if (!kind) return PasteTabSepText(contents, message, text);
    TToken target(contents, nullptr);
    // Only pasted cells hand this selection along; for the program's text a null goes in its
    // place.
    return contents->SetDataFromToken(message, &target, &source, kind,
                                      kind == kCgDataCells ? this : nullptr);
}

int32_t CGSelection::CopyToClipboard(TMessage* message, int16_t mode) {
    if (!contents) return kStatusPassToBase;
    // Copying needs nothing but a chart, so a query succeeds whatever is selected, in line with
    // kPropSelCanCopy.
    if (message && message->IsQuery()) return 0;
    // A copy of the whole chart, which a page or a drawing then shows in a frame of its own.
    CMivoSel::CopyPieceToScrap(TToken(contents, nullptr), mode, message);
    return 0;
}

int32_t CGSelection::DeleteSeries(TMessage* message) {
    if (message && message->IsQuery()) {
        // Only the status of kPropSelCanDelete matters to the query; the value is thrown away.
        TValue ignored;
        return GetProperty(kPropSelCanDelete, &ignored, nullptr, false);
    }
    // The command repeats the test, as it can arrive without a query before it.
    if (!contents || !SeriesSelected()) return kStatusBadParameter;
    TempRef<CGContents> hold(contents);
    // Balances the reference that hold releases at the end, so contents stays valid through the
    // notices and the undo steps below.
    contents->AddRef();
    contents->WantChange();
    // Deleting series cannot be undone step by step with what came before.
    if (CDocument* document = contents->Document()) document->KillUndo();
    TempRef<CGUndoer> undo(new CGUndoer(contents, message ? message->MessageTag() : kMsgSelDelete,
                                        kCgUndoDelete, nullptr));
    bool kept = false;
    // The loop walks a copy, so that its iterators stay valid should tokens change while the
    // series are being taken out.
    const std::vector<TToken> walk = tokens;
    for (const TToken& t : walk) {
        // The class test also makes the static_cast below valid. Hidden series are passed over, so
        // none is added to the undoer a second time.
        if (!CObject::IsA(t.Object(), kCGSeriesClassTag) || SelRemoved(t.Object())) continue;
        auto* series = static_cast<CGSeries*>(t.Object());
        if (series->ObjectFlags() & kSelUndeletable) {
            kept = true;
            continue;
        }
        undo->AddObjectToUndoer(series);
    }
    if (kept) ThrowError(kStatusCgUndeletable);
    contents->ChangeDirtyCount(1);
    // Instead of the series gone, the whole chart is selected.
    BeginChange();
    // The tokens are replaced inside the bracket of BeginChange and EndUpdate, because the list is
    // empty for a moment between clear and emplace_back. A chart without a selection object leaves
    // it empty, and GetSelectionToken then falls back to the chart itself.
    WillChangeSel(0);
    tokens.clear();
    if (CGSelObject* whole = contents->SelObject()) tokens.emplace_back(whole, nullptr);
    // The same bit ChangeNotice sets for a notice that comes during a nested change. It is set by
    // hand here because emplace_back writes to the list directly, without AddToken.
    changeFlags |= 0x01;
    ForgetSelectionToken();
    EndUpdate();
    contents->IChanged(nullptr, nullptr, nullptr);
    // The undoer is handed over last, when both the chart and the selection are in their new
    // state.
    if (CUndoBehavior* history = contents->UndoBehavior()) history->AddUndo(undo.Get());
    return 0;
}

// Works on the selected series, or on every visible series if none is selected. A query and the
// command share the whole search, so the query succeeds only if at least one of those series has
// the single data to reset.
int32_t CGSelection::ResetOverrides(TMessage* message) {
    if (!contents || !contents->SeriesList()) return kStatusBadParameter;
    std::vector<CGSeries*> chosen;
    for (const TToken& t : tokens)
        if (CObject::IsA(t.Object(), kCGSeriesClassTag) && !SelRemoved(t.Object()))
            chosen.push_back(static_cast<CGSeries*>(t.Object()));
    if (chosen.empty()) {
        CGSeriesList* list = contents->SeriesList();
        // The series list counts from 1, so the loop runs up to and including Count(). Empty
        // places and hidden series are left out.
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (auto* series = static_cast<CGSeries*>(list->At(i)); series && !SelRemoved(series))
                chosen.push_back(series);
    }
    bool found = false;
    for (CGSeries* series : chosen)
        found = found || series->UsesSingleData(kCgSingleDataReset);
    if (message && message->IsQuery()) return found ? 0 : kStatusBadParameter;
    // Nothing has been changed up to this point, so a chart with nothing to reset gets no
    // WantChange and no notice.
    if (!found) return kStatusBadParameter;
    for (CGSeries* series : chosen) {
        // Of three chosen series where only the second uses the single data, the first and third
        // are skipped: WantChange and IChanged each run once.
        if (!series->UsesSingleData(kCgSingleDataReset)) continue;
        contents->WantChange();
        series->UnsetUsesSingleData(kCgSingleDataReset);
        series->IChanged(nullptr, nullptr);
    }
    Changed(0, false);
    return 0;
}

void CGSelection::StartEditSessions() {
    // A copy again, since starting a session calls out to the objects and may come back to this
    // selection.
    const std::vector<TToken> walk = tokens;
    for (const TToken& t : walk) {
        // A token that yields no CGSelObject is skipped, as is a hidden object; the others each
        // start a session for their own part code.
        CGSelObject* object = CGSelObject::OfToken(t);
        if (object && !SelRemoved(object))
            object->StartEditSession(FocusView(), t.PartCode(), nullptr);
    }
}

int32_t CGSelection::ChangeNotice(TMessage* message) {
    // While a change of the selection is under way, the notice is only remembered in changeFlags
    // and counts as handled. Neither its sender nor its token is looked at.
    if (nesting > 0) {
        changeFlags |= 0x01;
        return 0;
    }
    flags |= kCgSelUpdated;
    TempRef<TValue> sender(message ? message->LookupElement(kElemNoticeSender) : nullptr);
    // Notices from other senders pass on to the base class. A null message ends here too, as it
    // leaves sender null, which is why the code below can use message without a test.
    if (!contents || !sender || sender->ObjectPayload() != static_cast<CObject*>(contents))
        return kStatusPassToBase;
    TempRef<TValue> named(message->LookupElement(kElemNoticeToken));
    const TToken* token = named && !named->IsEmpty() && TToken::IsToken(named.Get())
                              ? static_cast<const TToken*>(named.Get())
                              : nullptr;
    // A notice without a token counts as one for the whole chart and is passed along. With a token
    // it matters only if that token is selected; otherwise it is swallowed with status 0.
    if (!token || IndexOfToken(*token) > 0) {
        if (CContextTarget* target = ContextTarget()) target->ForwardNotification(message);
        Changed(0, false);
    }
    return 0;
}

// ---- as a component selection ----

void CGSelection::GetSelectionToken(TValue* out) {
    if (!out) return;
    // Emptied first because the loop appends; what out held before would otherwise end up in the
    // list.
    out->Dispose();
    for (const TToken& t : tokens) {
        if (!t.Object() || SelRemoved(t.Object())) continue;
        TToken token(t.Object(), t.PartCode());
        out->AddToList(&token, true, true);
    }
    // The answer is never empty while there is a chart. Of two selected series with one hidden,
    // the list holds the other; with both hidden, the chart's own token stands in.
    if (out->IsEmpty() && contents) {
        TToken whole(contents, nullptr);
        out->Set(&whole, true);
    }
}

uint32_t CGSelection::NeededEvents() {
    // HandleKeyEvent handles Tab, so key events are asked for on top of what the base class needs.
    return CMivoSel::NeededEvents() | kSelNeedsKeys;
}

void CGSelection::SwitchNotifications(bool on) {
    // The observing flag keeps AddObserver and RemoveObserver in pairs: Notify asks to switch on
    // at each code 0, and a repeated request does nothing. Without a chart there is nobody to sign
    // off from, so the flag is just cleared.
    if (on == observing || !contents) {
        if (!contents) observing = false;
        return;
    }
    if (on)
        contents->AddObserver(this);
    else
        contents->RemoveObserver(this);
    observing = on;
}

TPolygon* CGSelection::CalcRevealShape(uint16_t how) {
    return CMivoSel::CalcRevealShape(how);
}

void CGSelection::Notify(int32_t code, uint16_t flagsWord, int32_t kind, CSelection* other) {
    CMivoSel::Notify(code, flagsWord, kind, other);
    if (code == 0 && contents) SwitchNotifications(true);
    if (code == 2 && contents) {
        contents->InvalidateViews();
        // Code 2 always redraws the views, but observing ends only for kind 0 with bit 0x01 set.
        // With flagsWord 0x03, kind 0 ends it and kind 1 leaves it on.
        if (kind == 0 && (flagsWord & 0x01)) SwitchNotifications(false);
    }
    CheckHilite();
}

int32_t CGSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                                    TShortcutDesc* shortcut) {
    // Other keys, and a Tab that comes with a shortcut, belong to the base class.
    if (key != kKeyTab || shortcut || !contents)
        return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
    // Tab and Shift+Tab: the first selected part that names a next one hands it over.
    const int direction = (modifiers & kModShift) ? kSelMovePrevious : kSelMoveNext;
    // With nothing selected the search starts from the whole chart's object. The copy also keeps t
    // valid when tokens is cleared inside the loop.
    const std::vector<TToken> walk =
        tokens.empty() ? std::vector<TToken>{TToken(contents->SelObject(), nullptr)} : tokens;
    for (const TToken& t : walk) {
        CGSelObject* object = CGSelObject::OfToken(t);
        if (!object) continue;
        TToken next = t;
        // A part that names no next one leaves the turn to the following selected part.
        if (!object->SelTokenForNext(direction, next.PartCode(), &next)) continue;
        BeginChange();
        WillChangeSel(0);
        // The new part replaces the whole selection. With three parts selected, of which the
        // second is the first to name a next one, only that next part is selected afterwards.
        tokens.clear();
        AddToken(next);
        EndUpdate();
        CheckHilite();
        RevealSelection();
        return kKeyHandled;
    }
    // Tab is used up even when no part names a next one, so it does not reach the base class.
    return kKeyHandled;
}
