// The text of the edit cell: the part of the sheet's rich-text server that the entry line and
// the in-cell editing show, the edit session that typing opens, and the storing of the edited
// text into the cell (one undo step) or its discarding on Escape.
#include "calc/editing/formula_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "word/small_text.h"
#include "word/views/small_text_view.h"
#include "word/word_contents.h"

namespace {

// Options of SetSpCell when edited text is stored: the value is fitted to the cell's type and
// a part of the same cell may change.
constexpr uint16_t kStoreEditedText = kSetCellApplyType | kSetCellSamePartChanges;
// The change tag of typing in a session.
constexpr uint32_t kSpTextTyped = 0x15FA06A;

void SetPartText(CSmallText* server, uint32_t part, const std::u16string& text) {
    TempRef<CStr> string(new CStr(text.c_str()));
    TValue value(string.Get(), kCStrClassTag);
    server->SetDataForPart(part, &value);
}

// A cell kind whose value is a part of the sheet's small text.
bool RichKind(uint16_t kind) {
    return kind == kCellKindSmallText || kind == kCellKindSmallText2;
}

bool Formula(const TCellStyle& style) {
    return (style.flags & kStyleValueTypeWrapped) == kStyleValueTypeWrapped;
}

} // namespace

CObject* FormulaLineFor(const CSpSelection* selection, bool mayOpen) {
    if (!gApplication) return nullptr;
    CObject* line = mayOpen ? gApplication->LookupTargeteer(kSpFormulaCommandTag)
                            : gApplication->CApplication::LookupTargeteer(kSpFormulaCommandTag);
    if (CObject::IsA(line, kCFormulaCommandClassTag) &&
        !static_cast<CFormulaCommand*>(line)->Follows(selection))
        return nullptr;
    return line;
}

CSmallText* CSpSelection::Server() const {
    CSpContents* sheet = Sheet();
    return sheet ? sheet->RichTextServer() : nullptr;
}

CSpView* CSpSelection::FocusSpView() const {
    CView* view = FocusView();
    return CObject::IsA(view, kCSpViewClassTag) ? static_cast<CSpView*>(view) : nullptr;
}

std::u16string CSpSelection::EditText() const {
    CSmallText* server = Server();
    return server && editTextPart ? server->Text(static_cast<uint32_t>(editTextPart))
                                  : std::u16string();
}

void CSpSelection::SetEditText(const std::u16string& text) {
    CSmallText* server = Server();
    if (!server || !editTextPart) return;
    {
        const TUncountedChanges quiet(Sheet()->Document()); // the working copy: see TypeCharacter
        SetPartText(server, static_cast<uint32_t>(editTextPart), text);
    }
    emptyText = false;
    EditTextChanged(kSpTextTyped, nullptr);
}

bool CSpSelection::TypeCharacter(char16_t ch) {
    if (titleLine) return false;
    CSpContents* sheet = Sheet();
    if (!sheet) return false;
    if (EditSessionRuns()) {
        // The character joins the edit text in the style at its end, keeping the runs before.
        // The edit text is the selection's working copy: typing into it is no change of the
        // user's; storing it counts, where the cell then holds something else.
        CSmallText* server = Server();
        if (!server || !editTextPart) return false;
        {
            const TUncountedChanges quiet(sheet->Document());
            server->Concat(static_cast<uint32_t>(editTextPart), &ch, 1, 0);
        }
        emptyText = false;
        EditTextChanged(kSpTextTyped, nullptr);
        return true;
    }
    if (ch == u'=') {
        sheet->CellChangeAllowed(editCell, kSpRightFormula);
        // The formula line that shows for the sheet's window takes the formula; asked without
        // opening the formula palette, which edits the formulas of texts and buttons only.
        CObject* command = FormulaLineFor(this, false);
        if (command) {
            TempRef<TMessage> message(new TMessage(kMsgSpEnterFormula, this));
            TempRef<CStr> text(new CStr(u"="));
            TValue value(text.Get(), kCStrClassTag);
            message->SetElement(kElemSelValue, &value, true);
            if (command->Message(message.Get()) >= 0) return true;
        }
        // Without a formula line that takes it the formula is typed into the cell itself.
        HandleKeyInput(&ch);
        formulaTyped = EditSessionRuns();
        return true;
    }
    HandleKeyInput(&ch);
    return true;
}

// ---- the formula line's text ----

std::u16string CSpSelection::EntryLineText() {
    CSpContents* sheet = Sheet();
    if (!sheet || !editCell.AreCoordsSet()) return std::u16string();
    // While the cell is typed into, the line shows what is typed so far.
    if (EditSessionRuns()) return EditText();
    // A formula is shown as it is typed, with its equal sign; the formula of a cell that may
    // not be changed stays hidden behind its value.
    bool formulaShown = true;
    try {
        sheet->CellChangeAllowed(editCell, kSpRightFormula);
    } catch (CException* e) {
        e->Release();
        formulaShown = false;
    }
    if (formulaShown) {
        TValue formula;
        if (sheet->GetFormulaText(editCell, &formula, kTagOrdinaryFormula) == 0 &&
            !formula.IsEmpty()) {
            TempRef<CStr> text(formula.AcquireStr());
            if (text && !text->IsEmpty()) return u"=" + text->ToUTF16();
        }
    }
    TExtendedDataParams record;
    TRecordHold hold(&record);
    const int32_t index = sheet->GetValueIndex(editCell);
    if (index <= 0) return std::u16string();
    sheet->GetCellViaIndex(index, &record);
    const uint16_t kind = record.Kind();
    if (RichKind(kind)) {
        CSmallText* server = Server();
        return server && server->PartExists(record.value1) ? server->Text(record.value1)
                                                           : std::u16string();
    }
    if (kind < kCellKindError || kind > kCellKindSmallText2) return std::u16string();
    TempRef<CStr> text(sheet->Data2CStr(&record, &editCell, nullptr));
    return text ? text->ToUTF16() : std::u16string();
}

int32_t CSpSelection::SetEntryLineText(const std::u16string& text) {
    CSpContents* sheet = Sheet();
    if (!sheet || !editCell.AreCoordsSet() || titleLine) return kStatusSpNothingSelected;
    if (!text.empty() && text[0] == u'=') {
        // The formula parser passes over the leading equal sign.
        TempRef<CStr> formula(new CStr(text.c_str()));
        TValue value(formula.Get(), kCStrClassTag);
        return SetProperty(kTagOrdinaryFormula, &value, nullptr);
    }
    // Any other text goes into the cell as if it had been typed there: the same rights, the
    // same conversion to the cell's type and one undo step.
    CancelEditSession();
    HandleKeyInput(nullptr);
    if (!EditSessionRuns()) return kStatusSpNothingSelected;
    SetEditText(text);
    EndEditSession();
    return 0;
}

// ---- the text parts ----

uint32_t CSpSelection::PrepareEntryTextPart() {
    CSpContents* sheet = Sheet();
    if (!sheet) return 0;
    // Making the entry part is no change of the user's.
    TUncountedChanges quiet(sheet->Document());
    CSmallText* server = sheet->CreateRichTextServer();
    if (!server) return 0; // a sheet outside a document's store keeps no texts
    if (entryTextPart && server->PartExists(static_cast<uint32_t>(entryTextPart)))
        return static_cast<uint32_t>(entryTextPart);
    SelectionIdentifier();
    entryTextPart = static_cast<int32_t>(server->NewPart(0, 0, nullptr, false));
    styleShown = -1;
    emptyText = false;
    return static_cast<uint32_t>(entryTextPart);
}

void CSpSelection::PrepareEditCellText() {
    if (titleLine || EditSessionRuns() || referenceSink) return;
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    const std::u16string shownBefore = EditText();
    uint32_t part = 0;
    uint8_t mode = 0;
    if (editCell.AreCoordsSet()) {
        // Filling the entry text as the cursor moves is no change of the user's; what those
        // told of it below change still counts.
        const TUncountedChanges quiet(sheet->Document());
        part = PrepareEntryTextPart();
        CSmallText* server = sheet->RichTextServer();
        const TCellStyle style = sheet->CellStyleOf(editCell);
        TExtendedDataParams record;
        TRecordHold hold(&record);
        const int32_t index = sheet->GetValueIndex(editCell);
        if (index > 0) sheet->GetCellViaIndex(index, &record);
        const uint16_t kind = record.Kind();
        bool filled = false;
        if (RichKind(kind) && server->PartExists(record.value1)) {
            // A rich text is edited with its runs: the entry part takes them all.
            SetPartText(server, part, std::u16string());
            server->InsertPartAfter(part, record.value1);
            emptyText = server->NumberOfChars(part) == 0;
            filled = !emptyText;
            mode = static_cast<uint8_t>(kind);
        } else if (kind >= kCellKindError && kind <= kCellKindSmallText2) {
            TempRef<CStr> text(sheet->Data2CStr(&record, &editCell, nullptr));
            const std::u16string shown = text ? text->ToUTF16() : std::u16string();
            if (!shown.empty()) {
                SetPartText(server, part, shown);
                emptyText = false;
                filled = true;
            }
            mode = static_cast<uint8_t>(kind);
        } else {
            const bool formulaText = (record.flags & kCellValueTypeMask) == kCellValueTypeMask;
            mode = (kind == kCellKindNone ? Formula(style) : formulaText) ? kSpEditModeFormula : 0;
        }
        if (!filled && !emptyText) {
            SetPartText(server, part, std::u16string());
            emptyText = true;
        }
        styleShown = style.charStyle;
    }
    // Whoever follows the selection (the window's formula line) shows the edit cell's text: a
    // change of that text in place (a sort, its undo) changes no range, so they are told here.
    if (EditText() != shownBefore)
        if (CContextTarget* target = ContextTarget()) target->SelectionChanged(this);
    if (static_cast<int32_t>(part) == editTextPart && mode == editMode && overlayShown >= 0) return;
    editTextPart = static_cast<int32_t>(part);
    editMode = mode;
    ShowInEntryLine();
}

void CSpSelection::ShowInEntryLine() {
    if (!entryOverlay) return;
    if (editMode == kSpEditModeFormula || !editTextPart || !Server()) {
        entryOverlay->Detach();
        overlayShown = 0;
    } else {
        entryOverlay->ShowPart(Server(), static_cast<uint32_t>(editTextPart));
        overlayShown = 1;
    }
}

bool CSpSelection::EditTextChanged(uint32_t tag, const TRefRange* range) {
    if (!EditSessionRuns()) return false;
    if (range && !(range->range.colStart == editCell.col && range->range.rowStart == editCell.row))
        return false;
    if (tag == kSpTextTyped) {
        sessionDirty = true;
        RedrawEditCell();
        TellTypedText();
    }
    return FocusSpView() != nullptr;
}

void CSpSelection::TellTypedText() {
    // Whoever follows the selection (the window's formula line) shows the typed text as well:
    // told of a change of that text alone, the selection itself stays as it was.
    SelectedChanged(kPropSpEntryLineText, false);
}

void CSpSelection::RedrawEditCell() {
    CSpContents* sheet = Sheet();
    if (!sheet || !editCell.AreCoordsSet()) return;
    TUpdACellUpdParams update;
    update.coords = editCell;
    sheet->DrawSimpleCellInAllViews(&update, nullptr);
}

bool CSpSelection::IsEditCell(const T3DCoords* cell) const {
    if (!EditSessionRuns()) return false;
    if (!cell) return true;
    return cell->col == editCell.col && cell->row == editCell.row && cell->plane == editCell.plane;
}

void CSpSelection::CellTypeChanged(uint32_t type) {
    UpdateTargetSelection();
    constexpr uint32_t kFormulaTextType = 48;
    if (type == kFormulaTextType && entryOverlay) {
        entryOverlay->Detach();
        overlayShown = 0;
    }
}

// ---- the edit session ----

void CSpSelection::HandleKeyInput(const char16_t* first) {
    CSpContents* sheet = Sheet();
    if (EditSessionRuns() || titleLine || !sheet || !editCell.AreCoordsSet()) return;
    const TCellStyle style = sheet->CellStyleOf(editCell);
    sheet->CellChangeAllowed(editCell, sheet->TypingRight(editCell));
    if (CSpReferenceList* references = sheet->ReferenceList()) {
        TRefRange at;
        at.InitFrom(T3DRange::Of(
            editCell.col, editCell.row, editCell.plane, static_cast<int16_t>(editCell.col + 1),
            static_cast<int16_t>(editCell.row + 1), static_cast<int16_t>(editCell.plane + 1)));
        int32_t number = 0;
        if (references->Intersects(at, kRefKindSection, &number)) ThrowError(kStatusSpSectionCell);
    }
    busy = true;
    try {
        PrepareEditCellText();
        if (!(editMode >= kCellKindError && editMode <= kCellKindSmallText2))
            editMode = Formula(style) ? kSpEditModeFormula : kSpEditModeValue;
        PrepareEntryTextPart();
        editTextPart = entryTextPart;
        static int32_t sSessions = 0;
        editSession = ++sSessions > 0 ? sSessions : (sSessions = 1);
        sessionDirty = false;
        ShowInEntryLine();
        if (first) {
            // A character typed over the cell starts a plain text; a quotation mark opens it
            // as typing in a text would.
            if (RichKind(editMode))
                editMode = Formula(style) ? kSpEditModeFormula : kSpEditModeValue;
            const TUncountedChanges quiet(sheet->Document()); // the working copy
            SetPartText(sheet->RichTextServer(), static_cast<uint32_t>(editTextPart),
                        std::u16string(1, CWordContents::TransformOpenQoute(*first)));
            emptyText = false;
            sessionDirty = true;
            RedrawEditCell();
            TellTypedText();
        }
    } catch (...) {
        editSession = 0;
        sessionDirty = false;
        busy = false;
        throw;
    }
    busy = false;
}

void CSpSelection::FlushEntryText() {
    if (!EditSessionRuns()) return;
    if (!sessionDirty) return;
    sessionDirty = false;
    redrawCell = true;
}

void CSpSelection::CancelEditSession() {
    if (!EditSessionRuns()) return;
    FlushEntryText();
    UpdateTargetSelection();
    EndEditSession();
}

void CSpSelection::UpdateTargetSelection() {
    if (!EditSessionRuns()) return;
    if (CContextTarget* target = ContextTarget())
        if (target->TopSelection() != this) target->SetSelection(this, 0);
}

bool CSpSelection::EndEditSession() {
    if (!EditSessionRuns()) return false;
    CSpContents* sheet = Sheet();
    const bool dirty = sessionDirty;
    const bool formula = formulaTyped;
    // What the typed text ran on over is drawn again while it is still known as typed.
    RedrawEditCell();
    // The session is over whatever storing does: none stays open after a failure.
    const int32_t session = editSession;
    editSession = 0;
    sessionDirty = false;
    formulaTyped = false;
    (void)session;
    try {
        if (sheet && dirty && formula) {
            StoreTypedFormula();
        } else if (sheet && dirty) {
            TSafeSpUndoGroup group(sheet, sheet->Undoer() ? 0 : kSpActionDelete);
            TExtendedDataParams params;
            TRecordHold hold(&params);
            // The value the cell holds already stored again is no change and no undo step.
            const uint32_t counted = sheet->StoredChangesCounted();
            StoreEditedText(&params);
            if (sheet->StoredChangesCounted() != counted) group.Detach();
        }
    } catch (...) {
        // A refused formula leaves the cell as it was, and shows so.
        FinishEditSession();
        throw;
    }
    FinishEditSession();
    return true;
}

void CSpSelection::FinishEditSession() {
    redrawCell = false;
    // The typed text gives way to what the cell now holds (its old value after Escape).
    RedrawEditCell();
    // The entry part shows the cell as it now is.
    emptyText = false;
    PrepareEditCellText();
    if (CSpView* view = FocusSpView()) view->CheckHilite();
}

void CSpSelection::StoreTypedFormula() {
    CSpContents* sheet = Sheet();
    CSmallText* server = Server();
    if (!sheet || !server || !editTextPart) return;
    const std::u16string text = server->Text(static_cast<uint32_t>(editTextPart));
    // The formula parser passes over the leading equal sign; one without a formula after it
    // leaves the cell alone.
    if (text.find_first_not_of(u" =") == std::u16string::npos) return;
    TSafeSpUndoGroup group(sheet, sheet->Undoer() ? 0 : kSpActionDelete);
    TempRef<CStr> formula(new CStr(text.c_str()));
    TValue value(formula.Get(), kCStrClassTag);
    const int32_t status = sheet->SetFormulaText(editCell, &value, kTagOrdinaryFormula, true);
    if (status < 0) ThrowError(status);
    group.Detach();
}

int32_t CSpSelection::StoreEditedText(TExtendedDataParams* params) {
    CSpContents* sheet = Sheet();
    CSmallText* server = Server();
    if (!sheet || !server || !editTextPart) return 0;
    const std::u16string text = server->Text(static_cast<uint32_t>(editTextPart));
    params->flags = text.empty() ? kCellKindNone : kCellKindText;
    if (!text.empty() && RichKind(editMode)) {
        // A rich text stays rich: the cell gets a part of its own with the edited runs.
        params->flags = editMode;
        // The cell's new part counts as the cell's change, once, when it is stored.
        const TUncountedChanges quiet(sheet->Document());
        params->value1 = server->ClonePart(static_cast<uint32_t>(editTextPart));
    } else if (!text.empty()) {
        params->SetPayload(text.data(), static_cast<uint32_t>(text.size() * sizeof(char16_t)));
    }
    TUpdACellUpdParams update;
    update.record = params;
    const T3DCoords cell = editCell;
    const int32_t index = sheet->SetSpCell(0, &cell, &update, 0, 0,
                                           kStoreEditedText | kSetCellCountChange, FocusSpView());
    if (editMode != kSpEditModeFormula) editMode = static_cast<uint8_t>(params->Kind());
    styleShown = -1;
    return index;
}

// ---- the entry line ----

void CSpSelection::SetEntryOverlay(MivoWord::ISmallTextView* view) {
    if (!view || view == entryOverlay) return;
    if (CDocument* document = Component() ? Component()->Document() : nullptr)
        if (document->AboutToBeClosed()) return;
    view->AddRef();
    if (entryOverlay) entryOverlay->Release();
    entryOverlay = view;
    overlayShown = -1;
    if (Server()) ShowInEntryLine();
}

void CSpSelection::ReleaseEntryOverlay() {
    if (!entryOverlay) return;
    MivoWord::ISmallTextView* view = entryOverlay;
    entryOverlay = nullptr;
    overlayShown = -1;
    view->Detach();
    view->Release();
}

void CSpSelection::RefreshEntryOverlayView() {
    if (!entryOverlay) return;
    ShowInEntryLine();
}
