// The chart's set-data messages: cells of a paste or a drop (a transfer), and cells of the
// object a token names (a sheet's range, the clipboard's copied cells), pasted as one undoable
// step.
#include "calc/cell_data/text_access_data_interface.h"
#include "components/cell_data/cell_data_interface.h"
#include "components/cell_data/tab_sep_text_data_interface.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/cell_data_paste.h"
#include "extensions/Chartwork/model/chart_undoer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/document.h"
#include "text/text_access/text_access.h"
#include "transfer/text_export/text_access.h"

namespace {

// Returns the payload pointer itself, without a reference of its own, so the value must outlive
// every use of the cells. A null or empty value and a payload of another class all give null,
// which the callers turn into kStatusCgNoData.
CCellDataInterface* CellsOf(const TValue* value) {
    if (!value || value->IsEmpty()) return nullptr;
    CObject* object = value->ObjectPayload();
    return CObject::IsA(object, kCCellDataInterfaceClassTag)
               ? static_cast<CCellDataInterface*>(object)
               : nullptr;
}

// The chart's undo record of a paste, when its document keeps undo (the history before it goes:
// a paste cannot be undone step by step with what came before).
CGUndoer* PasteUndoer(CGContents* chart, TMessage* message) {
    // A chart without undo behaviour leaves here with null before KillUndo, so its paste runs with
    // no record and nothing is cleared. With one, the old history is gone as soon as this returns,
    // whatever the paste then answers. That is why callers check that there are cells before they
    // come here.
    CUndoBehavior* undo = chart->UndoBehavior();
    if (!undo) return nullptr;
    if (CDocument* document = chart->Document()) document->KillUndo();
    return new CGUndoer(chart, message ? message->MessageTag() : 0, kCgUndoCreate, nullptr);
}

// Pastes the cells with an undo record, which the history takes once the paste succeeded.
int32_t PasteWithUndo(CGContents* chart, TMessage* message, CCellDataInterface* cells,
                      CGSelection* selection, uint32_t options) {
    // Holds the record through the paste. If CGCellDataPaste throws, the record is released here
    // and AddUndo is not reached, so the history gets no entry for a paste that was cut short.
    TempRef<CGUndoer> undo;
    undo.Attach(PasteUndoer(chart, message));
    const int32_t answer = chart->CGCellDataPaste(message, cells, selection, undo.Get(), options);
    // The change is announced after the cells are in and before the record joins the history.
    chart->IChanged(nullptr, nullptr, nullptr);
    if (undo)
        if (CUndoBehavior* history = chart->UndoBehavior()) history->AddUndo(undo.Get());
    return answer;
}

// Goes through uint32_t so that a negative status is not sign-extended where uintptr_t has 64
// bits: -1 becomes 0xFFFFFFFF, with the upper half zero.
uintptr_t Answer(int32_t status) {
    return static_cast<uint32_t>(status);
}

// Unpacks the message for SetDataFromTransfer. A missing or empty flavor becomes data class 0, and
// a payload that is not a CTransfer becomes a null transfer, so the checks on both stay in one
// place, the method.
uintptr_t FromTransferHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemTarget));
    TempRef<TValue> flavor(message->LookupElement(kElemFlavor));
    TempRef<TValue> transfer(message->LookupElement(kElemTransfer));
    CObject* object = transfer ? transfer->ObjectPayload() : nullptr;
    auto* channel =
        CObject::IsA(object, CTransfer::sClass.tag) ? static_cast<CTransfer*>(object) : nullptr;
    return Answer(static_cast<CGContents*>(self)->SetDataFromTransfer(
        message, flavor && !flavor->IsEmpty() ? flavor->GetTag() : 0u, target.Get(), channel));
}

// Passes source on unchecked, since SetDataFromToken itself refuses one that is null, empty or no
// token. A message carries no selection, hence the null for chosen.
uintptr_t FromTokenHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemTarget));
    TempRef<TValue> source(message->LookupElement(kElemSourceToken));
    TempRef<TValue> flavor(message->LookupElement(kElemFlavor));
    return Answer(static_cast<CGContents*>(self)->SetDataFromToken(
        message, target.Get(), source.Get(), flavor && !flavor->IsEmpty() ? flavor->GetTag() : 0u,
        nullptr));
}

} // namespace

// Both handlers cast self to CGContents without a check. This holds because they are registered on
// this class, so they must not be registered for an unrelated one.
void CGContents::RegisterDataMessages() {
    RegisterMessageMethod(&sClass, kMsgSetDataFromTransfer, &FromTransferHandler);
    RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &FromTokenHandler);
}

// Combines two independent choices: whether the chart was edited already, and whether the target
// names a part. An edited chart with a text part as target gives kCgPasteEditedChart |
// kCgPasteAddressTarget. A null target, one that is no token, or a token with an empty part code
// adds nothing to the first flag.
uint32_t CGContents::PasteOptionsFor(const TValue* target) const {
    uint32_t options = (displayFlags & kDisplayEdited) ? kCgPasteEditedChart : kCgPasteNewChart;
    const TValue* part = target && TToken::IsToken(target)
                             ? static_cast<const TToken*>(target)->PartCode()
                             : nullptr;
    if (part && !part->IsEmpty()) {
        // A part code of another type is refused with an exception, not a status. The callers in
        // this file ask for the options before PasteWithUndo, so a bad target leaves the undo
        // history as it was.
        if (part->Type() != kTypeSmallTextPart) ThrowError(kStatusCgBadPasteTarget);
        options |= kCgPasteAddressTarget;
    }
    return options;
}

int32_t CGContents::SetDataFromTransfer(TMessage* message, uint32_t dataClass, const TValue* target,
                                        CTransfer* transfer) {
    WantChange();
    // Worked out before the data class is looked at, so a bad target throws even when the class is
    // one this method would pass over with 0.
    const uint32_t options = PasteOptionsFor(target);
    if (dataClass != kCgDataCells) return 0;
    if (!transfer) return kStatusCgNoData;
    // Keeps the transfer's value alive until the paste is over, because cells points at its
    // payload.
    TempRef<TValue> value;
    value.Attach(transfer->GetValue(kCgDataCells));
    CCellDataInterface* cells = CellsOf(value.Get());
    if (!cells) return kStatusCgNoData;
    return PasteWithUndo(this, message, cells, nullptr, options);
}

// Handles two data classes: text goes to SetDataFromText, which works out its own options, and
// cells are asked from the source's object. Any other class answers 0 with nothing pasted. The
// token check comes first because the static_casts to TToken here and in SetDataFromText rely on
// it.
int32_t CGContents::SetDataFromToken(TMessage* message, const TValue* target, const TValue* source,
                                     uint32_t dataClass, CGSelection* chosen) {
    if (!source || source->IsEmpty() || !TToken::IsToken(source)) return kStatusCgNoData;
    WantChange();
    if (dataClass == kCgDataText) return SetDataFromText(message, target, source, chosen);
    if (dataClass != kCgDataCells) return 0;
    const uint32_t options = PasteOptionsFor(target);
    const auto* from = static_cast<const TToken*>(source);
    CObject* object = from->Object();
    if (!object) return kStatusCgNoData;
    TValue value;
    // The class tag of the cell interface serves as the property tag, and the token's part code
    // tells the object which part is meant. A negative status means that the object has no cells
    // to give.
    if (object->HandleGetProp(kCCellDataInterfaceClassTag, &value, from->PartCode(), false) < 0)
        return kStatusCgNoData;
    CCellDataInterface* cells = CellsOf(&value);
    if (!cells) return kStatusCgNoData;
    return PasteWithUndo(this, message, cells, chosen, options);
}

// Pastes plain text with no target and no selection, so the options hold just the new or edited
// chart flag. The text is first rewritten by TabSepLinesOf and then read back as cells with tabs
// between them and double quotes around them.
int32_t PasteTabSepText(CGContents* chart, TMessage* message, std::u16string_view text) {
    if (!chart) return kStatusCgNoData;
    chart->WantChange();
    const uint32_t options = chart->PasteOptionsFor(nullptr);
    const std::u16string lines = TabSepLinesOf(text);
    // The stream's length is in bytes, so five UTF-16 units give 10. The string is declared before
    // the stream and the cells and is therefore destroyed after them.
    TPtrStream stream(lines.data(), static_cast<int32_t>(lines.size() * sizeof(char16_t)));
    stream.MarkText(kEncodingUnicode);
    TempRef<CTabSepTextDataInterface> cells(
        new CTabSepTextDataInterface(chart, &stream, kCellDataDoubleQuote, kCellDataTab));
    // Starts at 0 so that a source that reports no rows is refused below, before PasteWithUndo
    // clears the history.
    int16_t rows = 0;
    cells->GetSourceSize(nullptr, &rows, nullptr);
    if (rows < 1) return kStatusCgNoData;
    return PasteWithUndo(chart, message, cells.Get(), nullptr, options);
}

// Expects source to be a token that is neither null nor empty, as SetDataFromToken has checked; it
// is cast here without another test.
int32_t CGContents::SetDataFromText(TMessage* message, const TValue* target, const TValue* source,
                                    CGSelection* chosen) {
    const uint32_t options = PasteOptionsFor(target);
    const auto* from = static_cast<const TToken*>(source);
    CObject* object = from->Object();
    if (!object) return kStatusCgNoData;
    // The text as runs of a text access, else as the source's sequential reader.
    TempRef<CTextAccessDataInterface> cells;
    TValue face;
    if (object->HandleGetProp(kPropTextAccess, &face, from->PartCode(), false) >= 0)
        if (auto* access =
                static_cast<ISorvexTextAccess*>(face.AcquireInterface(IID_ISorvexTextAccess))) {
            cells.Attach(
                new CTextAccessDataInterface(this, access, kTextCellQuote, kTextCellSeparator));
            // Gives back the interface reference acquired above, once the adapter has been built
            // on it.
            access->Release();
        }
    // Reached both when the object refuses the text access property and when its value does not
    // offer the interface, so the second way is tried after either failure.
    if (!cells) {
        TValue reader;
        if (object->HandleGetProp(kCTextAccessClassTag, &reader, from->PartCode(), false) >= 0 &&
            !reader.IsEmpty() && CObject::IsA(reader.ObjectPayload(), kCTextAccessClassTag))
            cells.Attach(new CTextAccessDataInterface(
                this, static_cast<CTextAccess*>(reader.ObjectPayload()), kTextCellQuote,
                kTextCellSeparator));
    }
    if (!cells) return kStatusCgNoData;
    return PasteWithUndo(this, message, cells.Get(), chosen, options);
}
