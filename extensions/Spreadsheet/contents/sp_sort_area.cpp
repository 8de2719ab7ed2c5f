// The sort message of a sheet: the request is checked, the sort record made and driven, and the
// record handed to the document's undo history once the lines have moved.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "ui/progress/progress.h"
#include "calc/formula/formula_service.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"

namespace {

// A sort of more cells than this shows its progress.
constexpr int64_t kSortProgressCells = 100;

} // namespace

int32_t CSpContents::SortArea(TMessage* message, const TValue* target, bool moveStyles,
                              bool moveBackgrounds, bool moveBorders, bool referencesFollow,
                              const TValue* keyList, uint32_t direction, uint32_t grouping,
                              int16_t linesPerGroup, const TValue* groupStyleValue) {
    if (!tree) return 0;
    if (!target || target->IsEmpty() || (direction != kSortRows && direction != kSortColumns))
        ThrowError(kStatusSortBadRequest);
    TRangeList ranges;
    if (!ValueToRanges(target, &ranges) || ranges.Count() != 1) ThrowError(kStatusSpBadTarget);
    T3DRange range = ranges.At(0);
    const int whole = range.IsColOrRow();
    // Whole lines are sorted among themselves only when there are at least two of them.
    if ((whole == kSpEntireColumns && direction == kSortColumns && range.Width(kSpColumns) < 2) ||
        (whole == kSpEntireRows && direction == kSortRows && range.Width(kSpRows) < 2))
        ThrowError(kStatusSortBadRequest);
    int16_t groupStyle =
        groupStyleValue && !groupStyleValue->IsEmpty() ? groupStyleValue->GetInt16() : 0;
    if (grouping == kSortGroupEmpty) {
        linesPerGroup = 0;
        groupStyle = 0;
    } else if (grouping == kSortGroupStyle) {
        if (groupStyle <= 0) ThrowError(kStatusSortNoGroupStyle);
        linesPerGroup = 0;
    } else if (grouping == kSortGroupLines || groupStyle <= 0) {
        if (linesPerGroup < 1 || linesPerGroup > kSpLastLine) ThrowError(kStatusSortBadGroupSize);
        groupStyle = 0;
    }
    if (MasterLocked() && cellStyles) {
        T3DRange area = range;
        area.ValidateColRow();
        if (cellStyles->AnyWithFlags(area, kStyleProtectionMask))
            ThrowError(kStatusSpProtectedCell);
    }
    if (keyList && !keyList->IsEmpty())
        CSortSpUnDoer::CheckSortKeys(this, direction, range, keyList);
    if (message && message->IsQuery()) return 0;
    StopCellEditing();
    const bool wholeLines = (direction == kSortRows && whole == kSpEntireRows) ||
                            (direction == kSortColumns && whole == kSpEntireColumns);
    CMivoDocument* document = MivoDocument();
    TempRef<CSortSpUnDoer> sort(new CSortSpUnDoer(document ? document->RuntimeOnlyHome() : nullptr,
                                                  this, direction, range, keyList, linesPerGroup,
                                                  groupStyle, moveStyles, moveBackgrounds,
                                                  referencesFollow, moveBorders, wholeLines));
    bool moved = false;
    CException* failed = nullptr;
    TSpReflowLock reflow(this);
    {
        // A big sort shows its three steps, and its Cancel stops it before the lines move.
        T3DRange cells = range;
        cells.ValidateColRow();
        const int64_t count =
            int64_t(cells.Width(kSpColumns)) * cells.Width(kSpRows) * cells.Width(kSpPlanes);
        TProgress progress;
        if (count > kSortProgressCells) {
            TempRef<CStr> task(
                ResGetString(kSpStringList, kSpSortProgressText, nullptr, SpModuleDomain()));
            progress.StartProgress(nullptr, task.Get(), 3, nullptr, 0, 0);
            progress.CancelToStop();
        }
        const auto step = [&progress] {
            if (progress.Started()) progress.Step();
        };
        // The formulas that the moved lines carry are recalculated once, after the sort.
        CFormulaService* formulas = FormulaService();
        const bool wasBig = formulas && formulas->DoingBigChange(true);
        struct TBigChangeScope {
            CFormulaService* formulas;
            bool was;
            ~TBigChangeScope() {
                if (formulas && !was) formulas->DoingBigChange(false);
            }
        } bigChange{formulas, wasBig};
        const bool grouped = sort->SetupGroupList();
        step();
        const bool sorted = grouped && sort->SortSp();
        step();
        if (sorted) {
            sort->SetupCRMapping();
            step();
        }
        // Lines in order already stay where they are: nothing changes, nothing is counted and
        // there is nothing to undo.
        if (sorted && !sort->MovesNoLine()) {
            try {
                sort->ExchangeColsRows(true, false);
                moved = true;
            } catch (CException* e) {
                // The lines that moved go back; the sheet stays as it was, and the failure is
                // the answer.
                if (sort->ReverseCRMapping()) {
                    try {
                        sort->ExchangeColsRows(false, false);
                    } catch (CException* again) {
                        again->Release();
                    }
                }
                failed = e;
            }
            tree->RebuildIndexToCoords();
        }
    }
    if (moved) {
        // The sort's own record takes the count back when it is undone.
        IncDirty();
        if (CUndoBehavior* undo = UndoBehavior()) undo->AddUndo(sort.Get());
        sort->CleanUpReferences();
        sort->NotifyChanged();
    }
    if (failed) throw failed;
    return 0;
}
