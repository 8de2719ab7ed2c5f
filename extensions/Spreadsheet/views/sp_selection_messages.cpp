// The commands a sheet selection answers itself before handing the work to its sheet: sorting
// and filling its range, merging and unmerging cells, title lines, manual page breaks, fitting
// rows or columns into the pane, recalculation, preparing to print, and the sheet's change
// notices. Every handler answers a query (a message with the query bit) without changing
// anything: 0 when the command applies, else the refusal. The selection's message table enters
// only these handlers; its other commands come with their own work.
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/border_dialog_handler.h"
#include "extensions/Spreadsheet/views/sp_fill_down_command.h"

#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "components/commands/command.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undoer.h"
#include "runtime/hooks/scrap_service.h"
#include "runtime/hooks/selection_export.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_scrap_document.h"
#include "runtime/modification_tables/modification_table.h"
#include "transfer/translator_registry/translator_registry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Statuses of the selection's commands.
constexpr int32_t kStatusSpNoRowRoom = static_cast<int32_t>(0x81645118);
constexpr int32_t kStatusSpNoColumnRoom = static_cast<int32_t>(0x81645098);
constexpr int32_t kStatusSpNoPlaneToRemove = static_cast<int32_t>(0x816450C8);

// Message tags.
constexpr uint32_t kMsgSpMergeCells = 0x01645040;
constexpr uint32_t kMsgSpUnmergeCells = 0x01645050;
constexpr uint32_t kMsgSpRecalcContents = 0x01454880;
constexpr uint32_t kMsgSpMakeTitleLines = 0x016450F0;
constexpr uint32_t kMsgSpRemoveTitleLines = 0x01645100;
constexpr uint32_t kMsgSpSetPageBreak = 0x0164C020;
// Sheet > Cell Size… and Sheet > Print Options….
constexpr uint32_t kMsgSpCellSize = 0x0167D010;
constexpr uint32_t kMsgSpPrintOptions = 0x0166B810;
constexpr uint32_t kMsgSpFillSeriesWindow = 0x01680850;
constexpr uint32_t kMsgSpSortWindow = 0x01680950;
constexpr uint32_t kMsgSpClearPageBreak = 0x0164C030;
constexpr uint32_t kMsgSpFitRows = 0x0164C040;
constexpr uint32_t kMsgSpFitColumns = 0x0164C050;
constexpr uint32_t kMsgSpPreparePrint = 0x00087014;
constexpr uint32_t kMsgSpRemovePlane = 0x01645090;
constexpr uint32_t kMsgSpRemoveCells = 0x01645070;
// The answer of the question which way the cells behind a removed block move.
constexpr uint32_t kElemSpRemoveDirection = 0x0164519A;
constexpr uint32_t kMsgSpContentsChanged = 0x0003C334;
// Parameters.
constexpr uint32_t kElemFitCountHidden = 0x0164C097;
constexpr uint32_t kElemNoticeSender = 0x0003B027;
constexpr uint32_t kElemNoticeKind = 0x0003B017;
constexpr uint32_t kElemSelElementClass = 0x0007D047;
constexpr uint32_t kTypeSelSenderPtr = 0x0003C052;
// A merged cell, as the class of an element to create.
constexpr uint32_t kSpMergedCellClass = 0x0165A840;
// The results of fitting: a row height, a column width.
constexpr uint32_t kTypeFitRowHeight = 0x01494000;
constexpr uint32_t kTypeFitColumnWidth = 0x01493800;
// The question whether a field is dropped as field, its answers, and the class asked for.
constexpr uint32_t kSpAskFieldTransfer = 0x016600D7;
constexpr uint32_t kElemAskAsField = 0x0166004A;
constexpr uint32_t kElemAskFieldTexts = 0x0166005A;
constexpr uint32_t kElemRequestedClass = 0x00087857;
constexpr uint32_t kElemOfferedClasses = 0x00087867;
constexpr uint32_t kElemSpecialFormula = 0x0003B017;
// Messages of the export, the transfer format, the formula palette and special formulas.
constexpr uint32_t kMsgSpCopyToScrap = 0x0007D194;
// The kind of a copy to the clipboard when the message names none: a copy of pieces.
constexpr int16_t kSpScrapCloneKind = 15;
// The clone kind of a paste from the clipboard, and the property that places a component.
constexpr int16_t kSpCloneKindClipboard = 16;
constexpr uint32_t kPropSpCellContents = 0x0007D0CA;
constexpr uint32_t kMsgSpAskTransferFormat = 0x00087834;
constexpr uint32_t kMsgSpFormulaPalette = 0x0145A054;
constexpr uint32_t kMsgSpSpecialFormula = 0x015E09F0;
// Insertion by a click on a title: the table's key, the meaning that inserts, the contexts
// clicks that never do, the question and whether it is asked, and the message that names it.
constexpr uint32_t kSpModTitleClick = 0x01645024;
constexpr uint32_t kSpModInsertLines = 0x01645217;
constexpr uint16_t kSpClickContextFlags = 0x0006;
constexpr uint32_t kSpAskInsertLines = 0x016600E7;
constexpr uint32_t kPropSpAskInsertLines = 0x0164531A;
constexpr uint32_t kMsgSpInsertLines = 0x016450A4;
constexpr uint32_t kElemSpInsertDirection = 0x01645147;
constexpr uint32_t kTypeSpRangePart = 0x01659840;
// The part code of a target token that names whole rows.
constexpr uint32_t kTypeSpRowsPart = 0x01653040;
constexpr uint32_t kTypeSpDirectionCode = 0x0008D000;
// A plane of the sheet, as the part of a token.
constexpr uint32_t kTypeSpPlanePart = 0x01673000;
// Change notices of the sheet.
constexpr uint32_t kSelNoticeGoingAway = 0x0003C019;
// The commands of the selection itself: insert columns, rows or cells, add a plane, the automatic
// sum, hide or show lines (with the flag that the selection follows the change).
constexpr uint32_t kMsgSpInsertRowsColumns = 0x0164C010;
constexpr uint32_t kMsgSpAddPlane = 0x01645080;
constexpr uint32_t kMsgSpAutoSum = 0x0164C060;
constexpr uint32_t kMsgSpHideRowsColumns = 0x0164C070;
constexpr uint32_t kElemSpHideFollows = 0x0164C087;
// The part code of whole columns.
constexpr uint32_t kTypeSpColumnsPart = 0x01652840;
// The kind bits of a message tag (command, message, query).
constexpr uint32_t kMsgSpKindBits = 0xF;

// The change notices that move the pane or the rulers' lines.
bool SelConcernsPane(uint32_t notice) {
    switch (notice) {
    case 0x0146089A:
    case 0x0145A0CA:
    case 0x0164535A:
    case 0x01645039:
    case 0x01645029:
    case 0x014608AA:
    case 0x0164534A:
    case kSpChangedChainOffset:
    case 0x01645059:
        return true;
    default:
        return false;
    }
}

CSpSelection* SelOf(CObject* self) {
    return static_cast<CSpSelection*>(self);
}

// A handler's status, with a thrown error of the system answered as its code (the dispatcher
// shows it).
uintptr_t SelAnswer(int32_t status) {
    return StatusAnswer(status);
}

uintptr_t ForwardSortHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->ForwardSort(m));
}
uintptr_t ForwardStructureHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->ForwardStructure(m));
}
uintptr_t ForwardFillDownHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->ForwardFillDown(m));
}
uintptr_t MergeCellsHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->MergeCells(m));
}
uintptr_t UnmergeCellsHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->UnmergeCells(m));
}
uintptr_t RecalcContentsHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->RecalcContents(m));
}
uintptr_t MakeTitleLinesHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->MakeTitleLines(m));
}
uintptr_t RemoveTitleLinesHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->RemoveTitleLines(m));
}
uintptr_t SetPageBreakHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->SetPageBreak(m));
}
uintptr_t ClearPageBreakHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->ClearPageBreak(m));
}
uintptr_t FitRowsHandler(CObject* self, TMessage* m, TValue* result, bool countHidden) {
    return SelAnswer(SelOf(self)->FitRowsToPane(m, result, countHidden));
}
uintptr_t FitColumnsHandler(CObject* self, TMessage* m, TValue* result, bool countHidden) {
    return SelAnswer(SelOf(self)->FitColumnsToPane(m, result, countHidden));
}
uintptr_t RemoveCellsHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->RemoveCells(m));
}
uintptr_t DeleteHandler(CObject* self, TMessage* m, TValue* target) {
    return SelAnswer(SelOf(self)->Delete(m, target));
}
// Cut's second step, the delete message addressed to the selection itself: the selection
// deletes as its own Delete does, all its ranges in one step (sent range by range to the
// sheet, each range would be a step of its own, and a removal of lines would move the lines
// that the next range names).
uintptr_t CutDeleteHandler(CObject* self, TMessage* m, TValue* target) {
    const auto* token =
        target && TToken::IsToken(target) ? static_cast<const TToken*>(target) : nullptr;
    const TValue* part = token ? token->PartCode() : nullptr;
    if (!token || token->Object() != self || (part && !part->IsEmpty()))
        return SelAnswer(kStatusSpNotHandled);
    return SelAnswer(SelOf(self)->Delete(m, nullptr));
}
uintptr_t RemovePlaneHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->RemovePlane(m));
}
uintptr_t PreparePrintHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->PreparePrint(m));
}
uintptr_t ExportSelectionHandler(CObject* self, TMessage* m, TValue* target) {
    return SelAnswer(SelOf(self)->ExportSelection(m, target));
}
uintptr_t BorderPanelHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->OpenBorderPanel(m));
}
uintptr_t FillSeriesHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->OpenFillSeries(m));
}
uintptr_t SortWindowHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->OpenSort(m));
}

uintptr_t CellSizeHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->OpenCellSize(m));
}
uintptr_t PrintOptionsHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->OpenPrintOptions(m));
}
// Select All is always possible in a sheet: its query answers yes.
uintptr_t SelectAllHandler(CObject* self, TMessage* m) {
    if (m && m->IsQuery()) return 0;
    SelOf(self)->SelectAll();
    return 0;
}
uintptr_t CopyToScrapHandler(CObject* self, TMessage* m) {
    TempRef<TValue> target(m ? m->LookupElement(kElemContTarget) : nullptr);
    TempRef<TValue> code(m ? m->LookupElement(kElemMode) : nullptr);
    const auto kind = static_cast<int16_t>(code && !code->IsEmpty() ? code->payload : 0);
    return SelAnswer(SelOf(self)->CopyToScrap(m, target.Get(), kind));
}
uintptr_t AskTransferFormatHandler(CObject* self, TMessage* m, uint32_t requested,
                                   TValue* offered) {
    return SelAnswer(SelOf(self)->AskTransferFormat(m, requested, offered));
}
uintptr_t FormulaPaletteHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->FormulaPaletteHook(m));
}
uintptr_t SpecialFormulaHandler(CObject* self, TMessage* m, int32_t code) {
    return SelAnswer(SelOf(self)->InsertSpecialFormula(m, code));
}
uintptr_t ContentsChangedHandler(CObject* self, TMessage* m, CObject* sender, uint32_t notice) {
    return SelAnswer(SelOf(self)->ContentsChanged(m, sender, notice));
}

bool IsQueryMsg(const TMessage* message) {
    return message && message->IsQuery();
}

// The current range, resolved (1-based index); false without one.
bool SelCurrentOf(const CSpSelection* s, T3DRange* out) {
    const int32_t i = s->CurrentRangeIndex();
    if (i < 1 || i > s->RangeCount()) return false;
    s->GetRange(i, out);
    return true;
}

// Whole columns (or rows) that start at line 1, and how many.
int16_t SelTitleCount(const T3DRange& r, bool* rows) {
    const int kind = r.IsColOrRow();
    if (kind == kSpEntireColumns && r.colStart == kSpFirstLine) {
        *rows = false;
        return static_cast<int16_t>(r.colEnd - r.colStart);
    }
    if (kind == kSpEntireRows && r.rowStart == kSpFirstLine) {
        *rows = true;
        return static_cast<int16_t>(r.rowEnd - r.rowStart);
    }
    return 0;
}

// A parameter of the message: its own element of the tag, else the menu command's value; only
// a value of the type counts (0 none).
uintptr_t SelParameter(TMessage* m, uint32_t tag, uint32_t type) {
    if (!m) return 0;
    for (const uint32_t element : {tag, kElemPerformParameter}) {
        TempRef<TValue> value(m->LookupParameter(element));
        if (value && !value->IsEmpty() && value->Type() == type) return value->payload;
    }
    return 0;
}
uintptr_t InsertRowsColumnsHandler(CObject* self, TMessage* m) {
    const auto what = static_cast<uint32_t>(SelParameter(m, kElemContTarget, kSpParamTag));
    const auto way =
        static_cast<uint32_t>(SelParameter(m, kElemSpInsertDirection, kTypeSpDirectionCode));
    return SelAnswer(SelOf(self)->InsertRowsColumns(m, what, way));
}
uintptr_t AddPlaneHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->AddPlane(m));
}
uintptr_t CreateElementHandler(CObject* self, TMessage* m) {
    const auto kind = static_cast<uint32_t>(SelParameter(m, kElemSelElementClass, kSpParamTag));
    return SelAnswer(SelOf(self)->CreateElement(m, kind));
}
uintptr_t AutoSumHandler(CObject* self, TMessage* m) {
    return SelAnswer(SelOf(self)->AutoSum(m));
}
// Hide and show: what changes and the value come with the message; the menu's commands give
// the value alone, and the selection says what: a title row or whole rows are rows, anything
// else columns. The selection follows the lines the menu hides or shows unless the message
// says otherwise: no current cell stays behind in a hidden line, where typing would go unseen.
uintptr_t HideRowsColumnsHandler(CObject* self, TMessage* m) {
    CSpSelection* s = SelOf(self);
    auto what = static_cast<uint32_t>(SelParameter(m, kElemContTarget, kSpParamTag));
    TempRef<TValue> value(m ? m->LookupParameter(kElemData) : nullptr);
    bool fromMenu = false;
    if ((!value || value->IsEmpty()) && m) {
        TempRef<TValue> menu(m->LookupParameter(kElemPerformParameter));
        if (menu && !menu->IsEmpty() && menu->Type() == kSpParamBool) {
            value = std::move(menu);
            fromMenu = true;
        } else if (m->IsQuery()) {
            // A menu asks without its command's value: whether the lines can be hidden.
            value = TempRef<TValue>(new TValue(kTypeBoolean, static_cast<uintptr_t>(1)));
            fromMenu = true;
        }
    }
    if (fromMenu && !what) {
        T3DRange current;
        const bool rows = s->TitleLine() < 0 || (!s->TitleLine() && SelCurrentOf(s, &current) &&
                                                 current.IsColOrRow() == kSpEntireRows);
        what = rows ? kTypeSpRowsPart : kTypeSpColumnsPart;
    }
    TempRef<TValue> follow(m ? m->LookupParameter(kElemSpHideFollows) : nullptr);
    const bool follows = follow && !follow->IsEmpty() ? follow->GetBoolean() : fromMenu;
    return SelAnswer(s->HideRowsColumns(m, what, value.Get(), follows));
}

} // namespace

void CSpSelection::RegisterMessageHandlers() {
    TClass* cls = &sClass;
    struct TRow {
        uint32_t tag;
        THandlerCall call;
        // The handler answers the command's query itself.
        bool answersQuery = false;
    } const rows[] = {
        {kMsgSpSortArea, THandlerCall::Of(&ForwardSortHandler)},
        {kMsgSpFillDown, THandlerCall::Of(&ForwardFillDownHandler)},
        {kMsgSpInsertElements, THandlerCall::Of(&ForwardStructureHandler), true},
        {kMsgSpMergeCells, THandlerCall::Of(&MergeCellsHandler)},
        {kMsgSpUnmergeCells, THandlerCall::Of(&UnmergeCellsHandler)},
        {kMsgSpRecalcContents, THandlerCall::Of(&RecalcContentsHandler)},
        {kMsgSpMakeTitleLines, THandlerCall::Of(&MakeTitleLinesHandler)},
        {kMsgSpRemoveTitleLines, THandlerCall::Of(&RemoveTitleLinesHandler)},
        {kMsgSpSetPageBreak, THandlerCall::Of(&SetPageBreakHandler)},
        {kMsgSpClearPageBreak, THandlerCall::Of(&ClearPageBreakHandler)},
        {kMsgSpPreparePrint, THandlerCall::Of(&PreparePrintHandler)},
        {kMsgSpRemovePlane, THandlerCall::Of(&RemovePlaneHandler)},
        {kMsgSpRemoveCells, THandlerCall::Of(&RemoveCellsHandler)},
        {kMsgSpInsertRowsColumns, THandlerCall::Of(&InsertRowsColumnsHandler), true},
        {kMsgSpAddPlane, THandlerCall::Of(&AddPlaneHandler), true},
        {kMsgSelCreateElement, THandlerCall::Of(&CreateElementHandler), true},
        {kMsgSpAutoSum, THandlerCall::Of(&AutoSumHandler), true},
        {kMsgSpHideRowsColumns, THandlerCall::Of(&HideRowsColumnsHandler), true},
        {kMsgSelSelectAll, THandlerCall::Of(&SelectAllHandler), true},
        {kMsgSpCopyToScrap, THandlerCall::Of(&CopyToScrapHandler), true},
        {kMsgSpBorderPanel, THandlerCall::Of(&BorderPanelHandler), true},
        {kMsgSpCellSize, THandlerCall::Of(&CellSizeHandler), true},
        {kMsgSpFillSeriesWindow, THandlerCall::Of(&FillSeriesHandler), true},
        {kMsgSpSortWindow, THandlerCall::Of(&SortWindowHandler), true},
        {kMsgSpPrintOptions, THandlerCall::Of(&PrintOptionsHandler), true},
    };
    // Each command answers its own query: whether it applies, and else why not.
    for (const TRow& row : rows) {
        CObject::RegisterMessageMethod(cls, row.tag, row.call);
        if (row.answersQuery) CObject::RegisterMessageMethod(cls, row.tag | kMsgQueryBit, row.call);
    }
    for (const uint32_t tag : {kMsgSpFitRows, kMsgSpFitColumns}) {
        const int32_t at = CObject::RegisterMessageMethod(
            cls, tag,
            tag == kMsgSpFitRows ? THandlerCall::Of(&FitRowsHandler)
                                 : THandlerCall::Of(&FitColumnsHandler));
        CObject::AddParameter(cls, at, kElemResult, kSpParamElement,
                              kSpParamResult | kSpParamOptional, 0, 0);
        CObject::AddParameter(cls, at, kElemFitCountHidden, kSpParamBool, kSpParamOptional, 1, 0);
    }
    for (const uint32_t tag : {kMsgSelDelete, kMsgSelDelete | kMsgQueryBit}) {
        const int32_t at =
            CObject::RegisterMessageMethod(cls, tag, THandlerCall::Of(&DeleteHandler));
        CObject::AddParameter(cls, at, kElemContTarget, kSpParamElement, kSpParamOptional, 0, 0);
    }
    const int32_t cut =
        CObject::RegisterMessageMethod(cls, kMsgSelDeleteData, THandlerCall::Of(&CutDeleteHandler));
    CObject::AddParameter(cls, cut, kElemContTarget, kSpParamElement, kSpParamOptional, 0, 0);
    CObject::RegisterMessageMethod(cls, kMsgSpFormulaPalette,
                                   THandlerCall::Of(&FormulaPaletteHandler));
    int32_t row = 0;
    for (const uint32_t tag : {kMsgExportSelection, kMsgExportSelection | kMsgQueryBit}) {
        row = CObject::RegisterMessageMethod(cls, tag, THandlerCall::Of(&ExportSelectionHandler));
        CObject::AddParameter(cls, row, kElemContTarget, kSpParamElement, kSpParamOptional, 0, 0);
    }
    row = CObject::RegisterMessageMethod(cls, kMsgSpAskTransferFormat,
                                         THandlerCall::Of(&AskTransferFormatHandler));
    CObject::AddParameter(cls, row, kElemRequestedClass, kSpParamTag, kSpParamOptional, 4, 0);
    CObject::AddParameter(cls, row, kElemOfferedClasses, kSpParamElement, kSpParamOptional, 0, 0);
    row = CObject::RegisterMessageMethod(cls, kMsgSpSpecialFormula,
                                         THandlerCall::Of(&SpecialFormulaHandler));
    CObject::AddParameter(cls, row, kElemSpecialFormula, kTypeSpNumber32, kSpParamOptional, 4, 0);
    const int32_t at = CObject::RegisterMessageMethod(cls, kMsgSpContentsChanged,
                                                      THandlerCall::Of(&ContentsChangedHandler));
    CObject::AddParameter(cls, at, kElemNoticeSender, kTypeSelSenderPtr, kSpParamOptional, 4, 0);
    CObject::AddParameter(cls, at, kElemNoticeKind, kSpParamTag, kSpParamOptional, 4, 0);
}

int32_t CSpSelection::ForwardSort(TMessage* message) {
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    CSpContents* sheet = Sheet();
    TempRef<TValue> given(message->LookupParameter(kElemContTarget));
    if (IsQueryMsg(message) || !given.Get() || given->IsEmpty()) {
        // A menu's sort names no range: it sorts the selection.
        if (RangeCount() > 1) ThrowError(kStatusSpBadTarget);
        TToken token(this, nullptr);
        message->SetElement(kElemContTarget, &token, true);
        // The menu's sort takes each line's formatting along with its values.
        TValue yes(kTypeBoolean, static_cast<uintptr_t>(1));
        for (const uint32_t moves :
             {kElemSortMovesStyles, kElemSortMovesBackgrounds, kElemSortMovesBorders}) {
            TempRef<TValue> asked(message->LookupParameter(moves));
            if (!asked.Get() || asked->IsEmpty()) message->SetElement(moves, &yes, true);
        }
        TempRef<TValue> order(message->LookupParameter(kElemPerformParameter));
        TempRef<TValue> keys(message->LookupParameter(kElemSortKeys));
        TRangeList ranges;
        if (sheet && order.Get() && !order->IsEmpty() && (!keys.Get() || keys->IsEmpty()) &&
            sheet->ValueToRanges(&token, &ranges) && ranges.Count() == 1) {
            // The menu's order (descending) goes with the first line across the selection
            // (of whole rows or columns, the first of the sheet).
            T3DRange r = ranges.At(0);
            r.ValidateColRow();
            TempRef<TValue> direction(message->LookupParameter(kElemSortDirection));
            const bool columns = direction.Get() && direction->payload == kSortColumns;
            T3DRange key = r;
            if (columns)
                key.rowEnd = static_cast<int16_t>(key.rowStart + 1);
            else
                key.colEnd = static_cast<int16_t>(key.colStart + 1);
            TRecord record(kTypeRecord);
            TValue k(kTypeT3DRange, &key, static_cast<int16_t>(sizeof key), false);
            record.AddElement(kElemSortKey, &k, true);
            record.AddElement(kElemSortOrder, order.Get(), true);
            TValueList list(false);
            list.AddElement(&record, true);
            message->SetElement(kElemSortKeys, &list, true);
        }
    }
    return sheet ? sheet->Message(message) : kStatusSpNotHandled;
}

int32_t CSpSelection::ForwardStructure(TMessage* message) {
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    if (IsQueryMsg(message)) return 0;
    TempRef<TValue> given(message->LookupParameter(kElemContTarget));
    if (!given.Get() || given->IsEmpty()) {
        if (RangeCount() > 1) ThrowError(kStatusSpBadTarget);
        const T3DRange selected = Ranges().At(0);
        // The token keeps its part: the message outlives this block.
        auto* part =
            new TValue(kTypeSpRangePart, &selected, static_cast<int16_t>(sizeof selected), false);
        TToken target(sheet, part);
        part->Release();
        message->SetElement(kElemContTarget, &target, true);
    }
    // One undo step for the edit.
    TSafeSpUndoGroup group(sheet, kSpActionMove);
    const auto status = static_cast<int32_t>(sheet->Message(message));
    if (status >= 0) group.Detach();
    return status;
}

int32_t CSpSelection::ForwardFillDown(TMessage* message) {
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    if (IsQueryMsg(message)) return 0;
    if (RangeCount() > 1) ThrowError(kStatusSpBadTarget);
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    TToken token(this, nullptr);
    message->SetElement(kElemContTarget, &token, true);
    // The menu's Fill Down and Fill Right name their direction as the command's value.
    TempRef<TValue> direction(message->LookupParameter(kPropSpFillDirection));
    if (!direction.Get() || direction->IsEmpty()) {
        const auto way =
            static_cast<uint32_t>(SelParameter(message, kPropSpFillDirection, kSpParamEnum));
        if (way) {
            TValue given(kSpParamEnum, static_cast<uintptr_t>(way));
            message->SetElement(kPropSpFillDirection, &given, true);
        }
    }
    return sheet->Message(message);
}

int32_t CSpSelection::MergeCells(TMessage* message) {
    if (RangeCount() <= 1) {
        if (RangeCount() == 0) return kStatusSpNothingSelected;
        T3DRange current;
        if (!SelCurrentOf(this, &current)) return kStatusSpNothingSelected;
        if (current == T3DRange::Of(editCell.col, editCell.row, editCell.plane,
                                    static_cast<int16_t>(editCell.col + 1),
                                    static_cast<int16_t>(editCell.row + 1),
                                    static_cast<int16_t>(editCell.plane + 1)))
            return kStatusSpNotAUnion;
        if (mergedCell > 0) return kStatusSpUnionOverlaps;
    }
    if (IsQueryMsg(message)) return 0;
    CSpContents* sheet = Sheet();
    if (!sheet || !gApplication || !gApplication->MsgDispatcher()) return kStatusSpNotHandled;
    TToken self(this, nullptr);
    // The sheet's own create-element message: the sheet answers no general one.
    TempRef<TMessage> create(new TMessage(kMsgSpCreateElement, this, 0, 2, kElemSelElementClass,
                                          kEncode32, kSpParamTag, kSpMergedCellClass, kElemData,
                                          kEncodeCopy, &self));
    gApplication->MsgDispatcher()->PostMessage(create.Get(), sheet, this,
                                               kPostRecord | kPostReturnsResult);
    if (editCell.col > 0 && editCell.row > 0 && editCell.plane > 0) SetEditCellCoords(editCell);
    return 0;
}

int32_t CSpSelection::UnmergeCells(TMessage* message) {
    if (titleLine) return kStatusSpNothingSelected;
    CSpContents* sheet = Sheet();
    CUnionList* unions = sheet ? sheet->Unions() : nullptr;
    if (!unions || unions->Count() == 0) return kStatusSpNotHandled;
    // Only merged cells that start inside a selected range are dissolved.
    std::vector<T3DRange> starting;
    for (TRefRange& u : unions->Entries()) {
        if (u.range.IsNull()) continue;
        const T3DCoords start(u.range.colStart, u.range.rowStart, u.range.planeStart);
        for (int32_t i = 0; i < ranges.Count(); ++i)
            if (ranges.At(i).Contains(start)) {
                starting.push_back(u.range);
                break;
            }
    }
    if (starting.empty()) return kStatusSpNotHandled;
    if (IsQueryMsg(message)) return 0;
    TSafeSpUndoGroup group(sheet, kSpActionDelete);
    {
        TSpReflowLock lock(sheet);
        sheet->DestroyUnions(ranges, false, false);
    }
    group.Detach();
    ValidateRanges(true);
    UpdateViews();
    return 0;
}

int32_t CSpSelection::RecalcContents(TMessage* message) {
    CSpContents* sheet = Sheet();
    if (!IsQueryMsg(message) && sheet) {
        TMessage recalc(kMsgSpRecalcContents, this);
        sheet->Message(&recalc);
    }
    return 0;
}

int32_t CSpSelection::MakeTitleLines(TMessage* message) {
    if (RangeCount() > 1) ThrowError(kStatusSpBadTarget);
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    T3DRange current;
    if (!SelCurrentOf(this, &current)) return kStatusSpNotMine;
    bool rows = false;
    const int16_t count = SelTitleCount(current, &rows);
    if (count <= 0) return kStatusSpNotMine;
    if (IsQueryMsg(message)) return 0;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    sheet->CreateTitleRowCol(count, rows ? 1 : 0, false, false);
    return 0;
}

int32_t CSpSelection::RemoveTitleLines(TMessage* message) {
    if (RangeCount() > 1) ThrowError(kStatusSpBadTarget);
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    T3DRange current;
    if (!SelCurrentOf(this, &current)) return kStatusSpNotMine;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    const int kind = current.IsColOrRow();
    const bool columns = kind == kSpEntireColumns && sheet->GetMaxTitleColumns() > 0;
    const bool rows = kind == kSpEntireRows && sheet->GetMaxTitleRows() > 0;
    if (!columns && !rows) return kStatusSpNotMine;
    if (IsQueryMsg(message)) return 0;
    sheet->CreateTitleRowCol(0, rows ? 1 : 0, false, false);
    return 0;
}

int32_t CSpSelection::SetPageBreak(TMessage* message) {
    return ChangePageBreaks(message, true);
}

int32_t CSpSelection::ClearPageBreak(TMessage* message) {
    return ChangePageBreaks(message, false);
}

void SpRecordCommand(TMessage* message, CObject* context) {
    const TMessageRecorder recorder = gApplication ? gApplication->Recorder() : nullptr;
    if (recorder && message) recorder(0, message, context);
}

TMessage* SpSetDataMessage(CObject* target, const TValue* part, uint32_t property,
                           const TValue& value) {
    TToken token(target, property, const_cast<TValue*>(part));
    auto* set = new TMessage(kSpActionSetData, nullptr);
    set->SetElement(kElemTarget, &token, true);
    set->SetElement(kElemData, const_cast<TValue*>(&value), true);
    return set;
}

int32_t CSpSelection::ChangePageBreaks(TMessage* message, bool set) {
    CSpContents* sheet = Sheet();
    if (!sheet || ContainerNumber() != 0) return kStatusSpBadAddress;
    if (!titleLine && (set ? ranges.Count() != 1 : ranges.Count() == 0)) return kStatusSpBadAddress;
    // The lines a break applies to: whole columns or rows; a title line in the edit cell's plane.
    std::vector<T3DRange> lines;
    if (titleLine) {
        T3DRange line;
        BoundingRange(&line, false);
        lines.push_back(line);
    } else {
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            const T3DRange& r = ranges.At(i);
            const int kind = r.IsColOrRow();
            if (kind == kSpEntireColumns || kind == kSpEntireRows)
                lines.push_back(r);
            else if (set)
                return kStatusSpBadAddress;
        }
    }
    auto hasBreak = [&](const T3DRange& r) {
        const bool rows = r.IsColOrRow() == kSpEntireRows;
        TColRowForm form;
        sheet->GetColRowForm(rows ? r.rowStart : r.colStart, rows, &form, false);
        return (form.flags & kColRowPageBreak) != 0;
    };
    int32_t status = kStatusSpBadAddress;
    bool any = false;
    const TValue value(kTypeBoolean, static_cast<uintptr_t>(set ? 1 : 0));
    for (const T3DRange& r : lines) {
        if (!set && !hasBreak(r)) continue;
        if (IsQueryMsg(message)) return 0;
        any = true;
        const TValue target(kTypeT3DRange, &r, static_cast<int16_t>(sizeof r), false);
        const int32_t changed = sheet->SetProperty(kPropPageBreak, &value, &target);
        // A change once answered stays the answer.
        if (status != kStatusSpRepaired) status = changed;
    }
    if (!any) return kStatusSpBadAddress;
    if (status > 0) {
        Changed(kPropPageBreak, false);
        SheetPropertyChanged(kPropPageBreak);
        TempRef<TMessage> record(SpSetDataMessage(this, nullptr, kPropPageBreak, value));
        SpRecordCommand(record.Get());
    }
    return status;
}

int32_t CSpSelection::FitRowsToPane(TMessage* message, TValue* result, bool countHidden) {
    return FitToPane(message, result, countHidden, true);
}

int32_t CSpSelection::FitColumnsToPane(TMessage* message, TValue* result, bool countHidden) {
    return FitToPane(message, result, countHidden, false);
}

int32_t CSpSelection::FitToPane(TMessage*, TValue* result, bool countHidden, bool rows) {
    const int32_t noRoom = rows ? kStatusSpNoRowRoom : kStatusSpNoColumnRoom;
    if (RangeCount() > 1) ThrowError(kStatusSpBadTarget);
    if (RangeCount() == 0) ThrowError(kStatusSpNothingSelected);
    T3DRange range;
    if (!SelCurrentOf(this, &range)) ThrowError(kStatusSpNoRowRoom);
    if (!range.ValidColRowOrRange() || range.IsNull()) ThrowError(kStatusSpScrapImproper);
    ExtendOverMergedCells(&range);
    CSpContents* sheet = Sheet();
    if (!sheet) ThrowError(noRoom);
    const bool whole = rows ? range.rowStart == kSpWholeStart : range.colStart == kSpWholeStart;
    const int16_t first = whole ? kSpFirstLine : (rows ? range.rowStart : range.colStart);
    const int16_t end = whole ? kSpEndLine : (rows ? range.rowEnd : range.colEnd);
    const int32_t lines = end - first;
    int32_t hidden = 0;
    if (!countHidden) {
        hidden = sheet->CountHiddenColRow(first, end, rows);
        if (hidden >= lines) ThrowError(noRoom);
    }
    // The pane's visible extent, and the room above (left of) the range in it.
    CSpView* view = FocusSpView();
    if (!view) ThrowError(noRoom);
    const TRect bounds = view->Bounds();
    const int64_t visible = rows ? bounds.bottom - bounds.top : bounds.right - bounds.left;
    const T2DRange shown = view->VisibleRange();
    const int16_t shownFirst = rows ? shown.rowStart : shown.colStart;
    // The title lines must leave the range in sight.
    const int16_t titles = rows ? sheet->GetMaxTitleRows() : sheet->GetMaxTitleColumns();
    if (first <= titles || (!rows && range.colStart <= sheet->GetMaxTitleColumns()))
        ThrowError(kStatusSpNoRowRoom);
    const int64_t before = sheet->CellDistance(shownFirst, first, rows);
    const int64_t room = visible - before;
    if (room < 0) ThrowError(noRoom);
    // A length of the pane's unit, a Fixed in the payload.
    const int64_t size = room / (lines - hidden);
    if (result)
        result->AddToList(
            rows ? kTypeFitRowHeight : kTypeFitColumnWidth,
            static_cast<uintptr_t>(static_cast<uint32_t>(std::min<int64_t>(size, INT32_MAX))),
            true);
    return 0;
}

int32_t CSpSelection::RemovePlane(TMessage* message) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    if (IsQueryMsg(message)) return sheet->PlaneCount() < 2 ? kStatusSpNotHandled : 0;
    if (editCell.plane < 1) return kStatusSpNoPlaneToRemove;
    const int16_t plane = editCell.plane;
    T3DRange bounds;
    BoundingRange(&bounds, false);
    sheet->RemovePlane(plane, &bounds);
    TValue which(kTypeSpPlanePart, static_cast<uintptr_t>(static_cast<uint16_t>(plane)));
    TToken target(sheet, &which);
    TMessage record(kMsgSpDelete, nullptr);
    record.SetElement(kElemTarget, &target, true);
    SpRecordCommand(&record);
    return 0;
}

int32_t CSpSelection::Delete(TMessage* message, const TValue* target) {
    if (titleLine) return kStatusSpNothingSelected;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    if (ranges.Count() == 0) return kStatusSpNothingSelected;
    if (IsQueryMsg(message)) return 0;
    WantChange(0, 0, nullptr);
    // A token that names a kind of line removes the current range's whole lines of it.
    const auto* token =
        target && TToken::IsToken(target) ? static_cast<const TToken*>(target) : nullptr;
    if (TValue* part = token ? token->PartCode() : nullptr; part && !part->IsEmpty()) {
        const int axis =
            static_cast<uint32_t>(part->payload) == kTypeSpRowsPart ? kSpRows : kSpColumns;
        const int32_t status = DeleteTitleLines(nullptr, true, axis);
        if (status >= 0) UpdateViews();
        return status;
    }
    if (ranges.Count() == 1) {
        const T3DRange only = ranges.At(0);
        T3DRange proper = only;
        const bool everything = only == gSelAllRangeSp || only == gMaxRangeSp;
        const int kind = only.IsColOrRow();
        if (!everything && proper.MakeProperRange()) {
            if (kind == kSpEntireColumns || kind == kSpEntireRows) {
                const int32_t status = DeleteTitleLines(
                    nullptr, true, kind == kSpEntireColumns ? kSpColumns : kSpRows);
                if (status >= 0) UpdateViews();
                return status;
            }
            if (kind == kSpBothWhole) {
                T3DRange planes = only;
                planes.ValidateColRow();
                for (int plane = planes.planeEnd - 1; plane >= planes.planeStart; --plane) {
                    if (plane < kSpFirstLine || plane > kSpLastLine || plane > sheet->PlaneCount())
                        return kStatusSpBadPlane;
                    if (sheet->PlaneCount() <= 1) return kStatusSpLastPlane;
                    T3DRange one = planes;
                    one.planeStart = static_cast<int16_t>(plane);
                    one.planeEnd = static_cast<int16_t>(plane + 1);
                    sheet->RemovePlane(static_cast<int16_t>(plane), &one);
                }
                ValidateRanges(true);
                UpdateViews();
                return 0;
            }
        }
    }
    return ClearSelectedCells();
}

int32_t CSpSelection::ClearSelectedCells() {
    CSpContents* sheet = Sheet();
    if (!sheet || titleLine || ranges.Count() == 0) return kStatusSpNothingSelected;
    sheet->StopCellEditing();
    // Whole lines are emptied in the plane the user works in only.
    TRangeList cleared;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        const bool wholeLines = r.IsColOrRow() != kSpNotWhole;
        r.ValidateColRow();
        if (wholeLines && editCell.plane >= kSpFirstLine) {
            r.planeStart = editCell.plane;
            r.planeEnd = static_cast<int16_t>(editCell.plane + 1);
        }
        if (r.MakeProperRange()) cleared.Add(r);
    }
    {
        TSafeSpUndoGroup group(sheet, kSpActionDelete);
        if (CUndoSp* undo = sheet->Undoer()) undo->AddChangedRanges(&cleared, 0, 0, true);
        TSpReflowLock lock(sheet);
        // Cells that held something count, so that a quit asks to save the emptied cells.
        for (int32_t i = 0; i < cleared.Count(); ++i)
            sheet->ClearRangeContents(cleared.At(i), true, true);
        group.Detach();
    }
    for (CSpView* view : sheet->Views())
        view->InvalidateView(nullptr);
    ValidateRanges(true);
    PrepareEditCellText();
    UpdateViews();
    return 0;
}

int32_t CSpSelection::DeleteTitleLines(TMessage* message, bool noRecord, int axis) {
    if (RangeCount() > 1) return kStatusSpBadTarget;
    T3DRange current;
    if (!SelCurrentOf(this, &current)) return kStatusSpNotMine;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    T3DRange removal = current;
    removal.ValidateColRow();
    int16_t select = 0;
    if (axis == kSpColumns) {
        removal.SetColumns(removal.colStart, removal.colEnd, kSpFirstLine, kSpEndLine);
        select = removal.colStart;
    } else if (axis == kSpRows) {
        removal.SetRows(removal.rowStart, removal.rowEnd, kSpFirstLine, kSpEndLine);
        select = static_cast<int16_t>(-removal.rowStart);
    }
    UpdateTargetSelection();
    int32_t status = 0;
    {
        TSafeSpUndoGroup group(sheet, kSpActionMove);
        TSpReflowLock lock(sheet);
        status =
            sheet->Remove1Range(noRecord ? nullptr : message, &removal, kSpDirAsk, true, &current);
        if (status >= 0) group.Detach();
    }
    if (status >= 0 && select) SelectTitleLine(select);
    return status;
}

int32_t CSpSelection::RemoveCells(TMessage* message) {
    if (titleLine) return kStatusSpNothingSelected;
    if (ranges.Count() == 0) return kStatusSpNothingSelected;
    if (ranges.Count() > 1) return kStatusSpBadTarget;
    T3DRange current;
    if (!SelCurrentOf(this, &current)) return kStatusSpNotMine;
    if (IsQueryMsg(message)) return 0;
    const int kind = current.IsColOrRow();
    const int axis = kind == kSpEntireColumns ? kSpColumns : kind == kSpEntireRows ? kSpRows : -1;
    // The removal as the sheet's own message: the direction the command names (else the
    // question's answer) goes in it, and it comes back describing what was done.
    TempRef<TMessage> removal(new TMessage(kMsgSpDelete, nullptr));
    TempRef<TValue> asked(message ? message->LookupParameter(kElemPerformParameter) : nullptr);
    const uint32_t direction =
        asked.Get() && !asked->IsEmpty() ? static_cast<uint32_t>(asked->payload) : kSpDirAsk;
    TValue way(kTypeSpDirectionCode, static_cast<uintptr_t>(direction));
    if (direction != kSpDirAsk) removal->SetElement(kElemSpRemoveDirection, &way, true);
    const int32_t status = DeleteTitleLines(removal.Get(), false, axis);
    if (status < 0) return status;
    if (axis >= 0) {
        // The lines that moved into the place stay selected, as cells the user goes on with.
        ClearRanges(0);
        AddRange(current);
    }
    ValidateRanges(true);
    UpdateViews();
    SpRecordCommand(removal.Get());
    return status;
}

void CSpSelection::ModifierInsert(uint8_t modifiers, uint16_t flags) {
    if (flags & kSpClickContextFlags) return;
    TModificationTable* table = gApplication ? gApplication->Modifications() : nullptr;
    const int32_t records = table ? table->CountRecords(kSpModTitleClick) : 0;
    if (records <= 0) return;
    std::vector<uint32_t> meanings(static_cast<size_t>(records));
    const int32_t found =
        gApplication->LookupModifications(kSpModTitleClick, modifiers, 0, meanings.data());
    const auto end = meanings.begin() + std::clamp<int32_t>(found, 0, records);
    if (std::find(meanings.begin(), end, kSpModInsertLines) == end) return;
    CSpContents* sheet = Sheet();
    if (!sheet || RangeCount() != 1) return;
    const T3DRange selected = Ranges().At(0);
    T3DRange insertion = selected;
    uint32_t direction = kSpDirAsk;
    const int whole = selected.IsColOrRow();
    if (whole == kSpEntireColumns) {
        insertion.SetColumns(selected.colStart, selected.colEnd, kSpFirstLine, kSpEndLine);
        direction = kSpDirRight;
    } else if (whole == kSpEntireRows) {
        insertion.SetRows(selected.rowStart, selected.rowEnd, kSpFirstLine, kSpEndLine);
        direction = kSpDirBottom;
    }
    if (direction != kSpDirAsk) {
        TValue ask;
        const bool asks =
            gApplication->GetProperty(kPropSpAskInsertLines, &ask, nullptr, false) < 0 ||
            ask.IsEmpty() || ask.GetBoolean();
        // A cancel passes on: nothing is inserted.
        if (asks) {
            TRecord answer;
            gApplication->AskUser(kSpAskInsertLines, this, &answer);
        }
    }
    // The insertion as a message, so that a block's direction asked of the user is answered
    // in it.
    TValue part(kTypeSpRangePart, &selected, static_cast<int16_t>(sizeof selected), false);
    TToken target(sheet, &part);
    TValue way(kTypeSpDirectionCode, static_cast<uintptr_t>(direction));
    TMessage message(kMsgSpInsertLines, nullptr);
    message.SetElement(kElemTarget, &target, true);
    message.SetElement(kElemSpInsertDirection, &way, true);
    const int32_t status = sheet->InsertRange(insertion, direction, true, &message);
    if (status < 0) ThrowError(status);
    SpRecordCommand(&message);
}

int32_t CSpSelection::PreparePrint(TMessage*) {
    UpdateTargetSelection();
    return 0;
}

int32_t CSpSelection::ContentsChanged(TMessage* message, CObject* sender, uint32_t notice) {
    CSpContents* sheet = Sheet();
    if (!sheet || sender != sheet) return kStatusSpNotMine;
    if (CContextTarget* target = ContextTarget(); target && message)
        target->ForwardNotification(message);
    if (notice == kSelNoticeGoingAway) {
        ComponentGone();
        return 0;
    }
    if (!SelConcernsPane(notice)) return kStatusSpNotMine;
    if (notice == kSpChangedChainOffset) UpdateTargetSelection();
    RefreshPaneRange();
    // The sub rulers follow the pane again (they are redrawn as they are placed).
    UpdateRulers(true);
    return 0;
}

int32_t CSpSelection::ExportSelection(TMessage* message, const TValue* target) {
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    TToken own(this, nullptr);
    const TToken* source =
        target && TToken::IsToken(target) ? static_cast<const TToken*>(target) : &own;
    // Asked, it answers whether the export would find a format, as the export then looks.
    return AnswerOrExportSelection(source, this, message);
}

int32_t CSpSelection::CopyToScrap(TMessage* message, const TValue* target, int16_t cloneCode) {
    if (target && TToken::IsToken(target)) static_cast<const TToken*>(target)->VerifyIsObj(this);
    if (titleLine) return 0;
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    if (IsQueryMsg(message)) return 0;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    TempRef<IScrapService> service(
        static_cast<IScrapService*>(FindScrapService(IID_IScrapService)));
    if (!service) ThrowError(kStatusServiceMissing);

    // The ranges: the selected ones, and the merged cell of the edit cell that the current
    // range cuts (alone when the current range is its start cell alone).
    TRangeList copied;
    for (int32_t i = 1; i <= RangeCount(); ++i) {
        T3DRange r;
        GetRange(i, &r);
        copied.Add(r);
    }
    T3DRange merged;
    T3DRange current;
    if (mergedCell > 0 && MergedCellOf(editCell, &merged) > 0 && SelCurrentOf(this, &current) &&
        !current.Contains(merged)) {
        const T3DRange start = T3DRange::Of(merged.colStart, merged.rowStart, merged.planeStart,
                                            static_cast<int16_t>(merged.colStart + 1),
                                            static_cast<int16_t>(merged.rowStart + 1),
                                            static_cast<int16_t>(merged.planeStart + 1));
        if (RangeCount() == 1 && current == start) copied.RemoveAll();
        copied.Add(merged);
    }
    T3DRange bound;
    for (int32_t i = 0; i < copied.Count(); ++i) {
        T3DRange r = copied.At(i);
        // A range that reaches past the sheet (one read with a document, say) copies nothing.
        if (!r.ValidCoordinates() || !r.MakeProperRange()) ThrowError(kStatusSpRangeOutside);
        bound = i == 0 ? r : (bound | r);
    }

    TempRef<CDocuScrap> scrap(CMivoScrapDocu::PrepareScrap(sheet->Document()));
    auto* clipboard = static_cast<CMivoScrapDocu*>(scrap->RealScrap());
    const int16_t kind = cloneCode ? cloneCode : kSpScrapCloneKind;
    clipboard->CloneControl(kCloneStepOpen, kind, message);
    TempRef<CSpContents> copy;
    try {
        TClonePB pb;
        pb.kind = kind;
        pb.phase = kClonePassMake;
        pb.destination = clipboard;
        pb.message = message;
        copy.Attach(sheet->HandleMainComponentClone(&pb, true));
        copy->InitializeCRList();
        // The cells keep their places in the clipboard sheet, which remembers the ranges.
        copy->PasteCells(sheet, copied, TRangeList(bound), kSpPasteAll, 0, false, message, nullptr,
                         false);
        static_cast<CSpScrap*>(copy.Get())->SetRanges(copied);
    } catch (...) {
        clipboard->CloneControl(kCloneStepFailed, kind, message);
        throw;
    }
    clipboard->CloneControl(kCloneStepDone, kind, message);
    clipboard->SetScrapPiece({TToken(copy.Get(), nullptr)});
    service->SetScrap(scrap.Get());
    return 0;
}

int32_t CSpSelection::AskTransferFormat(TMessage* message, uint32_t requested,
                                        const TValue* offered) {
    if (!message || requested != kSourceTextAccess || !offered) return 0;
    bool mailMerge = false;
    const bool list = offered->Type() == kTypeValueList || offered->Kind() == kKindList;
    const int32_t count = list ? TValueList::CountOf(offered) : 1;
    for (int32_t i = 1; i <= count && !mailMerge; ++i) {
        if (!list) {
            mailMerge = offered->GetTag() == kSourceFieldText;
            break;
        }
        const auto* l = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(offered));
        TempRef<TValue> e(l->NthElement(i));
        mailMerge = e && e->GetTag() == kSourceFieldText;
    }
    if (!mailMerge || !gApplication) return 0;
    // The user chooses between the field and its text; a cancel passes on.
    TRecord answer;
    gApplication->AskUser(kSpAskFieldTransfer, this, &answer);
    TempRef<TValue> asField(answer.LookupElement(kElemAskAsField));
    if (!asField || !asField->GetBoolean()) return 0;
    TempRef<TValue> asTexts(answer.LookupElement(kElemAskFieldTexts));
    const uint32_t chosen = asTexts && asTexts->GetBoolean() ? kSourceFieldTexts : kSourceFieldText;
    TValue value(kSpParamTag, static_cast<uintptr_t>(chosen));
    message->SetElement(kElemRequestedClass, &value, true);
    return 0;
}

void CSpSelection::GetTitleLineRanges(bool withNeighbours, int axis, TRangeList* out) {
    if (!out) return;
    out->RemoveAll();
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    const bool rows = axis == kSpRows;
    // The run of hidden lines around a line: its first and end; false when the line shows.
    auto hiddenRun = [&](int16_t line, int16_t* first, int16_t* end) {
        auto hidden = [&](int16_t l) {
            TColRowForm form;
            sheet->GetColRowForm(l, rows, &form, false);
            return (form.flags & kColRowHidden) != 0;
        };
        if (line < kSpFirstLine || line >= kSpEndLine || !hidden(line)) return false;
        int16_t f = line;
        while (f > kSpFirstLine && hidden(static_cast<int16_t>(f - 1)))
            --f;
        int16_t e = static_cast<int16_t>(line + 1);
        while (e < kSpEndLine && hidden(e))
            ++e;
        *first = f;
        *end = e;
        return true;
    };
    const int16_t plane = editCell.plane > 0 ? editCell.plane : kSpFirstLine;
    auto wholeLines = [&](int16_t first, int16_t end) {
        T3DRange r;
        if (rows)
            r.SetRows(first, end, plane, static_cast<int16_t>(plane + 1));
        else
            r.SetColumns(first, end, plane, static_cast<int16_t>(plane + 1));
        return r;
    };
    if (titleLine) {
        // A title line is column n or row -n; its axis is its own.
        const bool lineRows = titleLine < 0;
        if (lineRows != rows) return;
        const int16_t n = static_cast<int16_t>(lineRows ? -titleLine : titleLine);
        int16_t first = 0, end = 0;
        if (hiddenRun(n, &first, &end) ||
            (n != kSpFirstLine && hiddenRun(static_cast<int16_t>(n - 1), &first, &end)))
            out->Add(wholeLines(first, end));
        return;
    }
    for (int32_t i = 0; i < ranges.Count(); ++i)
        out->Add(ranges.At(i));
    if (!withNeighbours || ranges.Count() == 0) return;
    T3DRange bounds;
    BoundingRange(&bounds, false);
    bounds.ValidateColRow();
    const int16_t first = rows ? bounds.rowStart : bounds.colStart;
    const int16_t end = rows ? bounds.rowEnd : bounds.colEnd;
    int16_t runFirst = 0, runEnd = 0;
    if (first > kSpFirstLine && hiddenRun(static_cast<int16_t>(first - 1), &runFirst, &runEnd) &&
        runFirst == kSpFirstLine)
        out->Add(wholeLines(kSpFirstLine, first));
    if (end < kSpEndLine && hiddenRun(end, &runFirst, &runEnd) && runEnd == kSpEndLine)
        out->Add(wholeLines(end, kSpEndLine));
}

void CSpSelection::RangesChanged(uint32_t kind, const T3DRange* range, bool cellProperties,
                                 bool lineProperties) {
    int32_t at = 0;
    if (range && !IndexIntersecting(*range, &at)) return;
    if (cellProperties) {
        propertyCache.backgroundStyles = false;
        propertyCache.cellProperties = false;
    }
    if (lineProperties) {
        propertyCache.columnForms = false;
        propertyCache.rowForms = false;
    }
    if (!range || range->Contains(editCell)) PrepareEditCellText();
    SelectedChanged(kind, true);
}

bool CSpSelection::OfferMsgToPushed(TMessage* message, int32_t* answer) {
    if (message && (message->MessageTag() & ~kMsgSpKindBits) == kMsgSelPaste) {
        // Cells on the clipboard go into the sheet, not into the text of the cell edited.
        TempRef<IScrapService> service(
            static_cast<IScrapService*>(FindScrapService(IID_IScrapService)));
        TempRef<CObject> scrap(service ? service->AcquireScrap() : nullptr);
        auto* docu = CObject::IsA(scrap.Get(), kCDocuScrapClassTag)
                         ? static_cast<CDocuScrap*>(scrap.Get())
                         : nullptr;
        auto* clipboard = docu ? dynamic_cast<CMivoScrapDocu*>(docu->RealScrap()) : nullptr;
        if (clipboard)
            for (const TToken& piece : clipboard->ScrapPiece())
                if (CObject::IsA(piece.Object(), kCSpContentsClassTag)) return false;
        // Another component (a picture, a chart) goes into the cell at the cursor.
        if (clipboard && clipboard->ScrapPiece().size() == 1) {
            CObject* piece = clipboard->ScrapPiece().front().Object();
            if (CObject::IsA(piece, kCMivoComponentClassTag)) {
                *answer = PasteComponentInCell(static_cast<CMivoComponent*>(piece));
                return true;
            }
        }
    }
    return CMivoSel::OfferMsgToPushed(message, answer);
}

int32_t CSpSelection::PasteComponentInCell(CMivoComponent* piece) {
    CSpContents* sheet = Sheet();
    CMivoDocument* into = sheet ? sheet->MivoDocument() : nullptr;
    if (!into || !piece) return kStatusSpNothingSelected;
    const T3DCoords cell = editCell;
    if (cell.col < 1 || cell.row < 1 || cell.plane < 1) return kStatusSpNothingSelected;
    const int32_t want = sheet->WantChange(0, 0, nullptr);
    if (want < 0) return want;
    EndEditSession();
    // A copy of the clipboard's component in this document; the cell is what keeps it.
    TPastedCopy pasted(into, kSpCloneKindClipboard, piece);
    CMivoComponent* copy = pasted.Get();
    const T3DRange one =
        T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                     static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
    TValue target(kTypeSpCellPart, &one, static_cast<int16_t>(sizeof one), false);
    TToken component(copy, nullptr);
    // The component and the cell's size it asks for are one step of undo.
    TSafeSpUndoGroup group(sheet, 0);
    if (!sheet->Undoer()) group.Begin(kSpActionDelete, nullptr);
    const int32_t status = sheet->SetProperty(kPropSpCellContents, &component, &target);
    if (status < 0) ThrowError(status);
    // The component the cell held may have taken the copy's contents in its place: the copy,
    // placed nowhere, then goes, and the cell keeps its size.
    if (pasted.Placed()) {
        pasted.Keep();
        try {
            sheet->FitCellToComponent(cell, copy);
        } catch (CException* e) {
            e->Release(); // the component stays in its cell at the cell's size
        }
    }
    group.Detach();
    InvalidatePropertyCache();
    SelectedChanged(kPropSpCellContents, true);
    return 0;
}
