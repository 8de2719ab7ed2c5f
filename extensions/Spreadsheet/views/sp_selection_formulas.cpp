// Formulas that the selection puts into cells: the sum over a range, the ready-made formulas of
// the formula menu, and the formula palette's hook.
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/border_dialog_handler.h"

#include "calc/calculator/calc_interface.h"
#include "calc/parser/scanner_operator_table.h"
#include "components/kernel/containers.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <string>

namespace {

// The sum function of the program's own function group.
constexpr uint32_t kSpStdFunctionGroup = 0x01559842;
constexpr uint32_t kSpFunctionSum = 0x01559BC7;
// The formula palette's text selection: the message, its record and the record's bounds.
constexpr uint32_t kMsgSpSelectText = 0x0007D134;
constexpr uint32_t kRecordSpTextSelection = 0x0007D317;
constexpr uint32_t kElemSpSelectionStart = 0x0007D2F7;
constexpr uint32_t kElemSpSelectionEnd = 0x0007D307;
// The edit cell as the owner of picked references: an address value.
constexpr uint32_t kPropSpReferenceOwner = 0x0145A02A;
constexpr uint32_t kTypeSpAddressValue = 0x01452040;
// A cell that may not be changed, and a cell without formula.
constexpr int32_t kStatusSpCellLocked = static_cast<int32_t>(0x81645068);
constexpr int32_t kStatusSpNoFormula = static_cast<int32_t>(0x81645048);
// The answer to a request for the reference owner when there is no sheet, no selected range or no
// complete edit cell.
constexpr int32_t kStatusSpNoRange = static_cast<int32_t>(0x80087818);

// A default-constructed range stands for "no range"; InsertSumFormula then writes a sum without an
// argument.
bool SpRangeIsNone(const T3DRange& r) {
    return r == T3DRange();
}

// Range ends are exclusive, so one cell spans exactly 1 in columns, rows and planes: column 3 is
// stored as 3 to 4. The starts must also be positive, so a range from 0 to 1 does not pass as a
// cell although its width is 1.
bool SpRangeIsOneCell(const T3DRange& r) {
    return r.colEnd - r.colStart == 1 && r.rowEnd - r.rowStart == 1 &&
           r.planeEnd - r.planeStart == 1 && r.colStart > 0 && r.rowStart > 0 && r.planeStart > 0;
}

} // namespace

// Builds the text in stages: function name, opening bracket, address, closing bracket. With a
// range the finished formula is set into the target and recorded as a command. Without one the
// target is not used; the text goes to the palette, or is typed through the asker.
void InsertSumFormula(CSpContents* sheet, const T3DRange& range, const T3DCoords& target,
                      bool toPalette, CSpSelection* asker) {
    if (!sheet) return;
    TempRef<CStr> text(new CStr);
    // Without the function's name there is no formula to write.
    if (!CCalcSpInterface::AppendFunctionName(kSpStdFunctionGroup, kSpFunctionSum, text.Get()))
        return;
    CCalcSpInterface::AppendOperatorText(kOpIdOpenParen, text.Get());
    // The length up to and including the opening bracket. It serves later as the insertion point
    // and as the cut for the typed text; were the name SUM and the bracket one character, it would
    // be 4.
    const int32_t open = text->Len();
    if (SpRangeIsNone(range)) {
        CCalcSpInterface::AppendOperatorText(kOpIdCloseParen, text.Get());
        // Only the formula palette takes a sum of nothing, with the insertion point between
        // the brackets.
        CObject* palette = !toPalette || !gApplication ? nullptr
                           : asker                     ? FormulaLineFor(asker, true)
                                   : gApplication->LookupTargeteer(kSpFormulaCommandTag);
        if (!palette) {
            // No line edits the asker's cells (another window's line is registered): the sum's
            // start is typed into its own cell, for the user to name the range.
            if (!asker) return;
            // The closing bracket is cut off again, since the user is still to type the argument:
            // with the name SUM, "SUM()" cut at 4 and put after the equals sign gives "=SUM(". The
            // characters go through TypeCharacter one by one, as keyboard input does.
            std::u16string typed = u"=";
            typed += text->ToUTF16().substr(0, static_cast<size_t>(open));
            for (const char16_t ch : typed)
                asker->TypeCharacter(ch);
            return;
        }
        // The formula text is sent before the text selection, because the selection's offsets
        // count characters of that text.
        TempRef<TMessage> enter(new TMessage(kMsgSpEnterFormula, sheet));
        TValue value(text.Get(), kCStrClassTag);
        enter->SetElement(kElemSelValue, &value, true);
        palette->Message(enter.Get());
        // Start and end are the same offset, which makes an empty selection: an insertion point
        // right behind the opening bracket.
        TRecord bounds(kRecordSpTextSelection, 2, kElemSpSelectionStart, kEncode32, kTypeSpNumber32,
                       static_cast<uint32_t>(open), kElemSpSelectionEnd, kEncode32, kTypeSpNumber32,
                       static_cast<uint32_t>(open));
        TToken token(palette, &bounds);
        TempRef<TMessage> select(new TMessage(kMsgSpSelectText, sheet));
        select->SetElement(kElemContTarget, &token, true);
        palette->Message(select.Get());
        return;
    }
    std::u16string address;
    const bool rc = CCalcSpInterface::RCNotation();
    // A single cell is written as a plain cell address rather than as a range whose two corners
    // are equal. Both forms follow the same notation setting.
    if (SpRangeIsOneCell(range))
        SpAppendCellText(T3DCoords(range.colStart, range.rowStart, range.planeStart), 0, nullptr,
                         rc, &address);
    else
        SpAppendRangeText(range, 0, nullptr, rc, &address);
    text->Concat(address.c_str());
    CCalcSpInterface::AppendOperatorText(kOpIdCloseParen, text.Get());
    TValue formula(text.Get(), kCStrClassTag);
    sheet->SetFormulaText(target, &formula, kTagOrdinaryFormula, true);
    // The recorded command needs the target as a range with exclusive ends: column 3, row 5, plane
    // 1 becomes columns 3 to 4, rows 5 to 6, planes 1 to 2.
    const T3DRange cell =
        T3DRange::Of(target.col, target.row, target.plane, static_cast<int16_t>(target.col + 1),
                     static_cast<int16_t>(target.row + 1), static_cast<int16_t>(target.plane + 1));
    TValue part(kTypeSpCellPart, &cell, static_cast<int16_t>(sizeof cell), false);
    TempRef<TMessage> record(SpSetDataMessage(sheet, &part, kTagOrdinaryFormula, formula));
    SpRecordCommand(record.Get());
}

int32_t CSpSelection::FormulaPaletteHook(TMessage*) {
    // Cells pointed at for a formula are no formula's home.
    if (referenceSink) return kStatusSpNotHandled;
    // The palette finds the formula service; nothing else follows here.
    (void)CCalculator::Service();
    return 0;
}

// A query and a code of zero or less both return 0 before anything is changed. Otherwise a
// complete edit cell and a sheet are required; the calculator gets the edit cell as a range of one
// cell and creates the formula together with its format.
int32_t CSpSelection::InsertSpecialFormula(TMessage* message, int32_t code) {
    if (referenceSink) return kStatusSpNotHandled;
    if ((message && message->IsQuery()) || code <= 0) return 0;
    if (editCell.col < 1 || editCell.row < 1 || editCell.plane < 1) return kStatusSpNothingSelected;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNothingSelected;
    WantChange(0, 0, nullptr);
    const T3DRange cell = T3DRange::Of(
        editCell.col, editCell.row, editCell.plane, static_cast<int16_t>(editCell.col + 1),
        static_cast<int16_t>(editCell.row + 1), static_cast<int16_t>(editCell.plane + 1));
    TValue range(kTypeT3DRange, &cell, static_cast<int16_t>(sizeof cell), false);
    return CCalculator::CreateSpecialFormulaWithFormat(code, sheet, &range);
}

// The return value tells whether the tag belongs here, not whether reading it worked: a refused or
// failed request also returns true, with the reason in status. When it returns false, status is
// left untouched and the caller has to look elsewhere. The out pointer may be null, which leaves
// just the status.
bool CSpSelection::FormulaProperty(uint32_t tag, TValue* out, int32_t* status) {
    if (tag != kTagOrdinaryFormula && tag != kTagFormulaText && tag != kPropSpReferenceOwner &&
        tag != kPropSpEntryLineText)
        return false;
    CSpContents* sheet = Sheet();
    const bool complete = editCell.col > 0 && editCell.row > 0 && editCell.plane > 0;
    if (tag == kPropSpEntryLineText) {
        if (!sheet || !complete || titleLine) {
            *status = kStatusPropertyRefused;
            return true;
        }
        TempRef<CStr> text(new CStr(EntryLineText().c_str()));
        if (out) out->Set(text.Get(), kCStrClassTag);
        *status = 0;
        return true;
    }
    if (tag == kPropSpReferenceOwner) {
        // Besides a complete edit cell this needs at least one selected range, so an edit cell
        // that remains without a selection owns no references.
        if (!sheet || ranges.Count() == 0 || !complete) {
            *status = kStatusSpNoRange;
            return true;
        }
        // The edit cell's address: the sheet with the cell's address data.
        TAddress address(sheet, sheet->CreateAddressData(editCell));
        if (out) address.ToValue(out);
        *status = 0;
        return true;
    }
    if (!sheet || !complete) {
        *status = kStatusPropertyRefused;
        return true;
    }
    // CellChangeAllowed reports a refusal by throwing. Here the exception is caught, released and
    // turned into the locked status, so reading a formula from a protected cell does not throw.
    try {
        sheet->CellChangeAllowed(editCell, kSpRightFormula);
    } catch (CException* e) {
        e->Release();
        *status = kStatusSpCellLocked;
        return true;
    }
    // The text goes to a local value first, because GetFormulaText needs somewhere to write even
    // when the caller passed no out. A cell without a formula counts as success.
    TValue text;
    const int32_t answer = sheet->GetFormulaText(editCell, &text, tag);
    if (out) *out = text;
    *status = answer == kStatusSpNoFormula ? 0 : answer;
    return true;
}

// Passes a property through several handlers in order: borders, entry line, the selection's own
// properties, the properties of the cells, then the base class. kStatusPropertyRefused means "not
// mine" and sends the tag on; another status ends the search. The two formula tags without a
// parameter skip the last two and are set on the edit cell below.
int32_t CSpSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropSpBorderChanges && !parameter) return SetBorderChanges(value);
    if (tag == kPropSpEntryLineText && !parameter) {
        // A null or empty value is accepted and sets an empty entry line text.
        TempRef<CStr> text(value && !value->IsEmpty() ? value->AcquireStr() : nullptr);
        return SetEntryLineText(text ? text->ToUTF16() : std::u16string());
    }
    if (!parameter) {
        const int32_t own = SetOwnProperty(tag, value);
        if (own != kStatusPropertyRefused) return own;
    }
    if ((tag != kTagOrdinaryFormula && tag != kTagFormulaText) || parameter) {
        const int32_t cells = SetCellsProperty(tag, value, parameter);
        if (cells != kStatusPropertyRefused) return cells;
        return CMivoSel::SetProperty(tag, value, parameter);
    }
    CSpContents* sheet = Sheet();
    if (!sheet || editCell.col < 1 || editCell.row < 1 || editCell.plane < 1)
        return kStatusSpNothingSelected;
    // Unlike in FormulaProperty, the exception for a locked cell is not caught here. It leaves the
    // method before the edit session is cancelled, so a refused change keeps what the user has
    // typed.
    sheet->CellChangeAllowed(editCell, kSpRightFormula);
    CancelEditSession();
    const T3DCoords cell = editCell;
    {
        // The group covers just the formula change. A negative status throws before Detach is
        // reached, so on failure the group goes out of scope undetached.
        TSafeSpUndoGroup group(sheet, sheet->Undoer() ? 0 : kSpActionDelete);
        const int32_t status = sheet->SetFormulaText(cell, value, tag, true);
        if (status < 0) ThrowError(status);
        group.Detach();
    }
    emptyText = false;
    // The edit text is prepared again after the formula has been set and the undo group's scope
    // has ended, so it is built from the cell's new contents.
    PrepareEditCellText();
    if (CSpView* view = FocusSpView()) view->CheckHilite();
    return 0;
}
