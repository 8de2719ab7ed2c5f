// The sheet's property setter: a flag of the whole sheet, a property of rows, columns or cell
// ranges, the plane shown, cell contents, column widths and row heights, page-break marks, the
// recalculation of cell sizes. The target says what is meant: none for the whole sheet, a range
// value, a token (its part code), a text part inside a cell or a list of addresses. Cells that
// changed are reported once, over the area that changed.
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/name_dict.h"

#include "calc/formula/formula_service.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "runtime/application/threads/ui_thread.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Target kinds.
constexpr uint32_t kTargetToken = 0x00064040;
constexpr uint32_t kTargetCell = 0x01653840;
constexpr uint32_t kTargetRefRange = 0x0166E040;
constexpr uint32_t kTargetSelRange = 0x0166A840;
constexpr uint32_t kTargetOtherRange = 0x01671040;
constexpr uint32_t kTargetAddressData = 0x0147B000;
// Extras that the range properties receive with their targets.
// The first stage's tags.
constexpr uint32_t kPropTenantsInCells = 0x0145484A;
constexpr uint32_t kPropShowGrid = 0x0146086A;
constexpr uint32_t kPropTextAttributes = 0x015E09BA;
constexpr uint32_t kPropTitleRows = 0x0164536A;
constexpr uint32_t kPropTitleColumns = 0x0164537A;
constexpr uint32_t kPropShownPlane = 0x0164C03A;
constexpr uint32_t kPropRefused = 0x0164529A;
// The second stage's tags.
constexpr uint32_t kPropCellContents = 0x0007D0CA;
constexpr uint32_t kPropCellComponent = 0x0145186A;
// The component type of cells: each gets a new component of the type.
constexpr uint32_t kPropTenantType = 0x0145181A;
constexpr uint32_t kPropOneValue = 0x0007D19A;
constexpr uint32_t kPropSetColumnWidth = 0x014608CA;
constexpr uint32_t kPropSetRowHeight = 0x014608DA;
constexpr uint32_t kPropCellSizes = 0x015FA04A;
constexpr uint32_t kPropCellSizesToo = 0x015FA05A;
constexpr uint32_t kPropToBase = 0x0146F81A;
constexpr uint32_t kPropCellTextStyle = 0x015FA06A;
constexpr uint32_t kPropEditCell = 0x015FA07A;
constexpr uint32_t kPropPlainText = 0x015FA0AA;
// Address data naming a selection's edit cell: both bits set, the selection's number below.
constexpr uint32_t kAddrSelectionMask = 0x30000000;
constexpr uint32_t kAddrSelectionNumber = 0x00FFFFFF;
// A selection standing on a title line opens no edit session.
constexpr int32_t kStatusSpOnTitleLine = static_cast<int32_t>(0x80087818);
// The deferred recalculation of cell sizes.
constexpr uint32_t kMsgRecalcCellSizes = 0x016450B4;
constexpr uint32_t kTypeColumnDeltaProp = 0x014B4040;
constexpr uint32_t kTypeRowDeltaProp = 0x014B4840;
// The most cells one value is written into at once.
constexpr int64_t kSpMostCellsOfOneValue = int64_t{1} << 20;
// The size of lines fitted to their cells.
constexpr uint32_t kSizeFit = 0x65466974; // 'eFit'
constexpr uint16_t kFitKeptFlags = 0xFFCC;
constexpr uint16_t kSizedKeptFlags = 0xFFDC;
constexpr uint16_t kSizedHiddenKeptFlags = 0xFFFC;

constexpr uint32_t kCRProps[] = {kPropColumnWidth,       kPropRowHeight,        kPropColumnSizeMode,
                                 kPropRowSizeMode,       kPropColumnLeadMargin, kPropColumnAlignPos,
                                 kPropColumnTrailMargin, kPropRowLeadMargin,    kPropRowAlignPos,
                                 kPropRowTrailMargin,    kPropColumnHidden,     kPropRowHidden};

bool IsCRProp(uint32_t tag) {
    return std::find(std::begin(kCRProps), std::end(kCRProps), tag) != std::end(kCRProps);
}

bool IsRowProp(uint32_t tag) {
    switch (tag) {
    case kPropRowHeight:
    case kPropRowSizeMode:
    case kPropRowLeadMargin:
    case kPropRowAlignPos:
    case kPropRowTrailMargin:
    case kPropRowHidden:
        return true;
    default:
        return false;
    }
}

bool ProperArea(const T3DRange& r) {
    return r.colStart < r.colEnd && r.rowStart < r.rowEnd && r.planeStart < r.planeEnd;
}

// The 12-byte range at the start of a target's data, or false when the data are shorter.
bool LeadingRange(const TValue* target, T3DRange* out) {
    if (!target || !target->payload || target->size < static_cast<int16_t>(sizeof(T3DRange)))
        return false;
    std::memcpy(static_cast<void*>(out), reinterpret_cast<const void*>(target->payload),
                sizeof(T3DRange));
    return true;
}

// Whether the value names a whole component of the document, one a cell may hold.
bool ValidComponentToken(const TValue* value, const CMivoDocument* document) {
    if (!document || !value || !TToken::IsToken(value)) return false;
    const auto* token = static_cast<const TToken*>(value);
    CObject* object = token->Object();
    if (token->PartCode() || !CObject::IsA(object, kCMivoComponentClassTag)) return false;
    return static_cast<CMivoComponent*>(object)->MivoDocument() == document &&
           object->ClusterItem() != nullptr;
}

bool BoolOf(const TValue* value) {
    return value && value->payload != 0;
}

// A range whose every bound lies inside the sheet, or a whole-dimension mark.
bool RangeInSheet(const T3DRange& r) {
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        const int16_t s = r.Start(d), e = r.End(d);
        if (s == kSpWholeStart && e == kSpWholeEnd) continue;
        if (s < kSpFirstLine || e > kSpEndLine || s >= e) return false;
    }
    return true;
}

} // namespace

bool CSpContents::ValueToRanges(const TValue* target, TRangeList* out) {
    if (!target) return false;
    if (TToken::IsToken(target)) {
        const auto* token = static_cast<const TToken*>(target);
        // A selection of this sheet names its ranges (a title line its whole line).
        if (CObject::IsA(token->Object(), kCSpSelectionClassTag)) {
            auto* selection = static_cast<CSpSelection*>(token->Object());
            if (selection->Sheet() != this) ThrowError(kStatusSpBadAddress);
            if (selection->TitleLine()) {
                T3DRange line;
                selection->BoundingRange(&line, false);
                out->Add(line);
                return true;
            }
            for (int32_t i = 0; i < selection->Ranges().Count(); ++i)
                out->Add(selection->Ranges().At(i));
            return selection->Ranges().Count() > 0;
        }
        if (token->Object() && token->Object() != this) ThrowError(kStatusSpBadAddress);
        return ValueToRanges(token->PartCode(), out);
    }
    if (target->Type() == kTypeValueList) {
        const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(target));
        bool any = false;
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TempRef<TValue> element(list->NthElement(i));
            any = ValueToRanges(element.Get(), out) || any;
        }
        return any;
    }
    T3DRange r;
    switch (target->Type()) {
    case kTypeT3DRange:
    case kTargetCell:
    case kTargetTextPart:
    case kTargetRefRange:
    case kTargetSelRange:
    case kTargetOtherRange:
    case kPartSpDropPlace:
        if (!LeadingRange(target, &r)) ThrowError(kStatusSpBadRange);
        break;
    default:
        return false;
    }
    if (!RangeInSheet(r)) ThrowError(kStatusSpBadRange);
    out->Add(r);
    return true;
}

int32_t CSpContents::SetCRProperty(const TRangeList& ranges, uint32_t tag, const TValue* value) {
    const bool rows = IsRowProp(tag);
    const bool sizeTag = tag == kPropColumnWidth || tag == kPropRowHeight;
    // A size asks to fit the lines to their cells, or is a length; other enumerations set
    // nothing.
    const bool fit = sizeTag && value && value->Type() == kSpParamEnum &&
                     static_cast<uint32_t>(value->payload) == kSizeFit;
    if (sizeTag && value && value->Type() == kSpParamEnum && !fit) return 0;
    bool changed = false;
    // One undo step for the whole change, or a part of the edit that is running.
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    // The change is counted before a line is written, so that a failure after it leaves the
    // written sizes counted (a quit then asks to save them).
    bool counted = false;
    const auto count = [&] {
        if (counted) return;
        counted = true;
        CountStoredChange();
    };
    int16_t fitFirst = kSpEndLine, fitEnd = 0;
    int16_t autoFirst = kSpEndLine, autoEnd = 0;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        r.MakeProperRange();
        const int16_t first = rows ? r.rowStart : r.colStart;
        const int16_t end = rows ? r.rowEnd : r.colEnd;
        for (int16_t line = first; line < end;) {
            TColRowForm form;
            int16_t next = GetColRowForm(line, rows, &form, false);
            if (next <= line) next = static_cast<int16_t>(line + 1);
            next = std::min(next, end);
            TColRowForm now = form;
            const int32_t v = value ? static_cast<int32_t>(value->payload) : 0;
            switch (tag) {
            case kPropColumnWidth:
            case kPropRowHeight:
                if (fit) {
                    // Automatic for one sizing; a line that is automatic already stays so,
                    // measured again.
                    if ((now.flags & kColRowAutomatic) && !(now.flags & kColRowFixedAuto)) {
                        autoFirst = std::min(autoFirst, line);
                        autoEnd = std::max(autoEnd, next);
                        break;
                    }
                    now.flags = static_cast<uint16_t>((now.flags & kFitKeptFlags) |
                                                      kColRowAutomatic | kColRowFixedAuto);
                    fitFirst = std::min(fitFirst, line);
                    fitEnd = std::max(fitEnd, next);
                    break;
                }
                now.size = std::max<int32_t>(0, v);
                // A size set by hand makes the line fixed; above 0 also visible.
                now.flags &= now.size > 0 ? kSizedKeptFlags : kSizedHiddenKeptFlags;
                break;
            case kPropColumnLeadMargin:
            case kPropRowLeadMargin:
                now.leadMargin = v;
                break;
            case kPropColumnTrailMargin:
            case kPropRowTrailMargin:
                now.trailMargin = v;
                break;
            case kPropColumnAlignPos:
            case kPropRowAlignPos:
                now.alignPos = v;
                break;
            case kPropColumnSizeMode:
            case kPropRowSizeMode:
                now.flags =
                    static_cast<uint16_t>(now.flags & ~(kColRowAutomatic | kColRowAutoIgnore));
                if (static_cast<uint32_t>(v) == kSizeModeAuto) now.flags |= kColRowAutomatic;
                if (static_cast<uint32_t>(v) == kSizeModeAutoIgnore)
                    now.flags |= kColRowAutomatic | kColRowAutoIgnore;
                // A line made automatic takes the size of its cells at once.
                if ((now.flags & kColRowAutomatic) && !(form.flags & kColRowAutomatic)) {
                    autoFirst = std::min(autoFirst, line);
                    autoEnd = std::max(autoEnd, next);
                }
                break;
            case kPropColumnHidden:
            case kPropRowHidden:
                now.flags = static_cast<uint16_t>(BoolOf(value) ? now.flags | kColRowHidden
                                                                : now.flags & ~kColRowHidden);
                break;
            default:
                return kStatusPropertyRefused;
            }
            if (std::memcmp(&now, &form, sizeof form) != 0) {
                count();
                SetColRowForm(line, next, rows, now);
                changed = true;
            }
            line = next;
        }
    }
    // A measure answers whether it sized a line only at its end: one that fails part-way may
    // have sized some already, so a failure counts (also one that sized none: asking to save a
    // sheet as stored is the safer error).
    try {
        if (fitEnd > fitFirst) changed = FitLinesOnce(fitFirst, fitEnd, rows) || changed;
        if (autoEnd > autoFirst)
            changed = (rows ? RecalcRowHeights(autoFirst, autoEnd)
                            : RecalcColumnWidths(autoFirst, autoEnd)) ||
                      changed;
    } catch (...) {
        count();
        throw;
    }
    if (changed) {
        count();
        group.Detach();
    }
    return changed ? kStatusSpRepaired : 0;
}

void CSpContents::RangeChanged(const T3DRange* area, uint32_t) {
    lastChanged = area ? *area : gMaxRangeSp;
    for (CSpView* view : views)
        view->InvalidateView(nullptr);
}

namespace {

// The addresses of address data: a list of them, or one.
std::vector<uint32_t> AddressesOf(const TValue* target) {
    std::vector<uint32_t> found;
    if (!target) return found;
    if (target->Type() == kTargetAddressData) {
        found.push_back(static_cast<uint32_t>(target->payload));
    } else if (target->Type() == kTypeValueList) {
        const auto* list = static_cast<const TValueList*>(target);
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TempRef<TValue> element(list->NthElement(i));
            if (element && element->Type() == kTargetAddressData)
                found.push_back(static_cast<uint32_t>(element->payload));
        }
    }
    return found;
}

bool IsSelectionAddress(uint32_t address) {
    return (address & kAddrSelectionMask) == kAddrSelectionMask;
}

} // namespace

int32_t CSpContents::SetAddressedCellsProperty(uint32_t tag, const TValue* target) {
    const auto selectionOf = [&](uint32_t address) -> CSpSelection* {
        const auto number = static_cast<int32_t>(address & kAddrSelectionNumber);
        for (CMivoSel* s = Selections(); s; s = s->NextSelection())
            if (CObject::IsA(s, kCSpSelectionClassTag) &&
                static_cast<CSpSelection*>(s)->SelectionIdentifier() == number)
                return static_cast<CSpSelection*>(s);
        return nullptr;
    };
    const auto cellRange = [](const T3DCoords& c) {
        return T3DRange::Of(c.col, c.row, c.plane, static_cast<int16_t>(c.col + 1),
                            static_cast<int16_t>(c.row + 1), static_cast<int16_t>(c.plane + 1));
    };
    // The cells of this sheet that an address names (false for none).
    const auto cellsOf = [&](uint32_t address, TRefRange* ref) {
        const int32_t kind = ResolveAddressData(address, ref);
        return (kind == kRefKindCell || kind == kRefKindRange) && RangeInSheet(ref->range);
    };
    const std::vector<uint32_t> addresses = AddressesOf(target);
    if (tag == kPropPlainText) {
        // Cells of styled text in one style become plain text cells of the same text.
        for (const uint32_t address : addresses) {
            TRefRange ref;
            if (address == 0 || IsSelectionAddress(address) || !cellsOf(address, &ref)) continue;
            const T3DCoords cell(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
            const int32_t index = GetValueIndex(cell);
            if (index > 0) PlainTextIfOneRun(index);
        }
        return 0;
    }
    if (tag == kPropEditCell) {
        if (addresses.size() != 1 || addresses[0] == 0) return kStatusSpBadRange;
        const uint32_t address = addresses[0];
        CSpSelection* selection = nullptr;
        if (IsSelectionAddress(address)) {
            selection = selectionOf(address);
            if (!selection) return kStatusSpBadRange;
        } else {
            TRefRange ref;
            if (!cellsOf(address, &ref)) return kStatusSpBadRange;
            const T3DCoords cell(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
            // The selection that shows the cell.
            for (CMivoSel* s = Selections(); s && !selection; s = s->NextSelection()) {
                if (!CObject::IsA(s, kCSpSelectionClassTag)) continue;
                auto* sp = static_cast<CSpSelection*>(s);
                for (int32_t i = 1; i <= sp->RangeCount() && !selection; ++i) {
                    T3DRange r;
                    sp->GetRange(i, &r);
                    if (r.Contains(cell)) selection = sp;
                }
            }
            if (!selection) return kStatusSpBadRange;
            if (selection->IsEditCell(&cell)) return 0;
            selection->SetEditCell(cell, -1, nullptr, true);
        }
        if (selection->TitleLine() != 0) return kStatusSpOnTitleLine;
        selection->HandleKeyInput(nullptr);
        return 0;
    }
    for (const uint32_t address : addresses) {
        if (address == 0) continue;
        T3DRange range;
        if (IsSelectionAddress(address)) {
            CSpSelection* selection = selectionOf(address);
            // A running edit session follows the change itself.
            if (!selection || selection->EditTextChanged(tag, nullptr)) continue;
            range = cellRange(selection->EditCell());
        } else {
            TRefRange ref;
            if (!cellsOf(address, &ref)) continue;
            bool followed = false;
            for (CMivoSel* s = Selections(); s; s = s->NextSelection())
                if (CObject::IsA(s, kCSpSelectionClassTag))
                    followed =
                        static_cast<CSpSelection*>(s)->EditTextChanged(tag, &ref) || followed;
            if (followed) continue;
            range = ref.range;
        }
        if (tag == kPropCellTextStyle) {
            RecalcCellSizes(range, 0);
            RangeChanged(&range, tag);
        } else if (dynamic_cast<CUserThread*>(CUIThread::Current()) || deferCellSizes) {
            posted.emplace_back(kMsgRecalcCellSizes, range);
        } else {
            RecalcCellSizes(range, 0);
        }
    }
    return 0;
}

int32_t CSpContents::SetProperty(uint32_t tag, const TValue* value, const TValue* targetIn) {
    const TValue* target = targetIn;
    int32_t result = 0;
    if (!target) {
        result = SetWholeSpProperty(tag, value);
        // The whole sheet was shown again already: the caller hears of a change.
        if (result == kStatusSpCellsChanged) return kStatusSpRepaired;
        if (result >= 0) return result;
    }
    if (target && TToken::IsToken(target)) {
        const auto* token = static_cast<const TToken*>(target);
        if (token->Object() && token->Object() != this) ThrowError(kStatusSpBadAddress);
        target = token->PartCode();
    }
    // The formula text of the target's first cell.
    if ((tag == kTagOrdinaryFormula || tag == kTagFormulaText) && target) {
        TRangeList cells;
        if (!ValueToRanges(target, &cells) || cells.Count() == 0) return kStatusSpBadRange;
        const T3DRange& r = cells.At(0);
        // The second tag's text is in R1C1 notation.
        return SetFormulaText(T3DCoords(r.colStart, r.rowStart, r.planeStart), value,
                              tag == kTagFormulaText ? kElemR1C1 : kTagOrdinaryFormula, true);
    }
    T3DRange area;
    // A text part inside a cell: the cell is selected; characters of the cell's text come
    // with the in-cell editing of the rich text.
    if (target && target->Type() == kTargetTextPart) {
        TRangeList ranges;
        ValueToRanges(target, &ranges);
        if (ranges.Count() != 1) ThrowError(kStatusSpBadTarget);
        TextPartOfTarget(target, nullptr, nullptr, nullptr);
        StopCellEditing();
        Select(&ranges);
    }

    bool atOnce = false;
    const auto firstStage = [&]() -> int32_t {
        if (tag == kPropTenantsInCells) {
            atOnce = true;
            if (tenants) return kStatusPropertyRefused;
            return CMivoComponent::SetProperty(tag, value, targetIn);
        }
        if (tag == kPropShowGrid || tag == kPropTextAttributes) {
            const uint32_t bit = tag == kPropShowGrid ? kSpFlagShowGrid : kSpFlagTextAttributes;
            const bool on = BoolOf(value);
            if (((sheetFlags & bit) != 0) == on) return tag == kPropShowGrid ? result : 0;
            WantChange(0, 0, nullptr);
            SetSpreadsheetFlag(bit, on);
            CountStoredChange();
            return kStatusSpRepaired;
        }
        if (IsCRProp(tag)) {
            atOnce = true;
            TRangeList ranges;
            try {
                if (!target || !ValueToRanges(target, &ranges)) {
                    if (target) return kStatusSpBadRange;
                    ranges.Add(gMaxRangeSp);
                }
            } catch (CException* e) {
                e->Release();
                return kStatusSpBadRange;
            }
            WantChange(0, 0, nullptr);
            return SetCRProperty(ranges, tag, value);
        }
        if (tag == kPropTitleRows || tag == kPropTitleColumns) {
            atOnce = true;
            const int16_t n = static_cast<int16_t>(value ? value->payload : 0);
            CreateTitleRowCol(n, tag == kPropTitleRows ? 1 : 0, true, false);
            return 0;
        }
        if (tag == kPropShownPlane) {
            const int16_t plane = static_cast<int16_t>(value ? value->payload : 0);
            if (plane < 1 || plane > PlaneCount()) return kStatusPropertyRefused;
            int32_t last = 0;
            for (CMivoSel* s = Selections(); s; s = s->NextSelection())
                if (CObject::IsA(s, kCSpSelectionClassTag))
                    last = static_cast<CSpSelection*>(s)->SelectPlane(plane);
            return ShowPlaneInViews(plane, 0) ? kStatusSpRepaired : last;
        }
        if (tag == kPropRefused) return kStatusPropertyRefused;
        // Any other tag: a property of the target's range.
        uint32_t extra = 0;
        T3DRange r = gMaxRangeSp;
        if (target) {
            switch (target->Type()) {
            case kTypeT3DRange:
            case kTargetCell:
            case kTargetRefRange:
            case kTargetTextPart:
                break;
            case kTargetSelRange:
                extra = kExtraSelRange;
                break;
            case kTargetOtherRange:
                extra = kExtraOtherRange;
                break;
            default:
                return kStatusPropertyRefused;
            }
            if (!LeadingRange(target, &r) || !RangeInSheet(r)) return kStatusSpBadRange;
        }
        TRangeList ranges(r);
        return SetRangesProperty(ranges, tag, value, extra);
    };

    result = firstStage();
    if (atOnce) return result;
    if (target && result < 0 && result != kStatusSpBadRange) {
        atOnce = false;
        result = 0;
        // The second stage: the properties that need a target. A name's index answers at once.
        if (target->Type() == kTypeSpNameElement) return SetNameIndexProperty(tag, value, target);
        if ((tag == kPropCellSizes || tag == kPropCellSizesToo || tag == kPropCellTextStyle ||
             tag == kPropEditCell || tag == kPropPlainText) &&
            (target->Type() == kTargetAddressData || target->Type() == kTypeValueList))
            return SetAddressedCellsProperty(tag, target);
        switch (tag) {
        case kPropCellContents:
        case kPropCellComponent: {
            TRangeList ranges;
            if (!ValueToRanges(target, &ranges)) {
                result = kStatusPropertyRefused;
                break;
            }
            const bool component = value && ValidComponentToken(value, MivoDocument());
            if (!component && (!value || value->Type() != kTypeEmpty)) {
                result = kStatusPropertyRefused;
                break;
            }
            CheckTenantsBeforeDeinstall(ranges);
            CUndoSp* current = Undoer();
            TSafeSpUndoGroup group(this, 0);
            if (!current) group.Begin(kSpActionDelete, nullptr);
            if (CUndoSp* undo = Undoer()) undo->AddChangedRanges(&ranges, 0, 0, true);
            area = ranges.At(0);
            WantChange(0, 0, nullptr);
            if (component) {
                // The component goes into the first cell of each range, kept alive meanwhile.
                TempRef<CObject> held(static_cast<const TToken*>(value)->Object());
                held->AddRef();
                TNoteAlert* note = gLoom ? gLoom->AcquireCurrentNoteAlert() : nullptr;
                result = 0;
                for (int32_t i = 0; i < ranges.Count(); ++i) {
                    T3DRange r = ranges.At(i);
                    if (!r.MakeProperRange()) continue;
                    int32_t placed = 0;
                    try {
                        placed =
                            InstallComponentInCell(T3DCoords(r.colStart, r.rowStart, r.planeStart),
                                                   value, true, tag == kPropCellComponent);
                    } catch (CException* e) {
                        // The cell's own failure (protected, out of memory) is the answer.
                        placed = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : kStatusSpNotMine;
                        if (placed >= 0) placed = kStatusSpNotMine;
                        e->Release();
                    }
                    if (note) note->CountNote(placed, 1);
                    if (placed == kStatusSpRepaired) {
                        area |= r;
                        if (result >= 0) result = kStatusSpCellsChanged;
                    } else {
                        result = placed;
                    }
                }
                CountStoredChange();
                group.Detach();
                break;
            }
            // Each range that held something counts before it is emptied: what a failure
            // part-way left cleared asks to be saved.
            for (int32_t i = 0; i < ranges.Count(); ++i) {
                ClearRangeContents(ranges.At(i), false, true);
                area |= ranges.At(i);
            }
            group.Detach();
            result = kStatusSpCellsChanged;
            break;
        }
        case kPropTenantType: {
            TRangeList ranges;
            try {
                if (!ValueToRanges(target, &ranges) || ranges.Count() == 0)
                    return kStatusPropertyRefused;
            } catch (CException* e) {
                e->Release();
                return kStatusSpBadRange;
            }
            WantChange(0, 0, nullptr);
            return SetTenantType(&ranges, value);
        }
        case kPropOneValue: {
            TRangeList ranges;
            if (!ValueToRanges(target, &ranges)) break;
            // Each cell gets a record of its own: a request beyond a bounded count of cells
            // is refused rather than filling memory.
            int64_t cells = 0;
            for (int32_t i = 0; i < ranges.Count(); ++i) {
                T3DRange r = ranges.At(i);
                if (r.MakeProperRange())
                    cells += static_cast<int64_t>(r.Width(kSpColumns)) * r.Width(kSpRows);
            }
            if (cells > kSpMostCellsOfOneValue) return kStatusSpBadRange;
            CUndoSp* current = Undoer();
            TSafeSpUndoGroup group(this, 0);
            if (!current) group.Begin(kSpActionSetData, nullptr);
            WantChange(0, 0, nullptr);
            // Each write that changes its cell counts before its calculation: the cells
            // written before a failure keep the value, and a quit asks to save them. Cells
            // that held the value already count nothing, and leave no undo step.
            const uint32_t countedBefore = storedChangesCounted;
            area = ranges.At(0);
            for (int32_t i = 0; i < ranges.Count(); ++i) {
                T3DRange r = ranges.At(i);
                if (!r.MakeProperRange()) continue;
                for (int16_t row = r.rowStart; row < r.rowEnd; ++row)
                    for (int16_t col = r.colStart; col < r.colEnd; ++col)
                        SetCellValue(T3DCoords(col, row, r.planeStart), value, kSetCellCountChange);
                area |= r;
            }
            if (storedChangesCounted != countedBefore) group.Detach();
            result = kStatusSpCellsChanged;
            break;
        }
        case kPropSetColumnWidth:
        case kPropSetRowHeight: {
            T3DRange r;
            if (!LeadingRange(target, &r) || !RangeInSheet(r)) return kStatusSpBadRange;
            r.ValidateColRow();
            const bool rows = tag == kPropSetRowHeight;
            if (rows)
                r.SetRows(r.rowStart, r.rowEnd, r.planeStart, r.planeEnd);
            else
                r.SetColumns(r.colStart, r.colEnd, r.planeStart, r.planeEnd);
            // The value is the lines' total size: they change in proportion to theirs.
            const int16_t first = rows ? r.rowStart : r.colStart;
            const int16_t end = rows ? r.rowEnd : r.colEnd;
            const int16_t n = rows ? r.Width(kSpRows) : r.Width(kSpColumns);
            const Fixed current = static_cast<Fixed>(
                std::clamp<int64_t>(CellDistance(first, end, rows), 0, 0x7FFFFFFF));
            const double wanted = value && value->Type() == kTypeDouble
                                      ? value->GetDouble()
                                      : static_cast<double>(value ? value->payload : 0) / kFixedOne;
            const Fixed delta = static_cast<Fixed>(wanted * kFixedOne) - current;
            const double points = static_cast<double>(delta) / kFixedOne;
            TValue change(rows ? kTypeRowDeltaProp : kTypeColumnDeltaProp, &points, sizeof points,
                          false);
            lastResizeDelta = delta;
            return ResizeCR(r, n, &change, false, true, true);
        }
        case kPropToBase:
            result = kStatusPropertyRefused;
            break;
        case kPropCellSizes:
        case kPropCellSizesToo: {
            T3DRange r;
            if (!LeadingRange(target, &r) || !RangeInSheet(r)) return kStatusSpBadRange;
            if (dynamic_cast<CUserThread*>(CUIThread::Current()) || deferCellSizes)
                posted.emplace_back(kMsgRecalcCellSizes, r);
            else
                RecalcCellSizes(r, 0);
            return 0;
        }
        case kPropPageBreak: {
            T3DRange r;
            if (target->Type() != kTypeT3DRange || !LeadingRange(target, &r) || !RangeInSheet(r))
                return kStatusSpBadAddress;
            const int kind = r.ValidateColRow();
            if (kind != kSpEntireColumns && kind != kSpEntireRows) return kStatusSpBadAddress;
            const bool rows = kind == kSpEntireRows;
            const int16_t n = rows ? r.rowStart : r.colStart;
            TColRowForm form;
            GetColRowForm(n, rows, &form, false);
            if (((form.flags & kColRowPageBreak) != 0) == BoolOf(value)) return 0;
            WantChange(0, 0, nullptr);
            form.flags ^= kColRowPageBreak;
            // Counted first: the break stays counted should telling the views of it fail.
            CountStoredChange();
            SetColRowForm(n, static_cast<int16_t>(n + 1), rows, form);
            for (CSpView* view : views)
                view->InvalidateView(nullptr);
            InvalidatePageBoundaries();
            return kStatusSpRepaired;
        }
        default:
            result = kStatusPropertyRefused;
            break;
        }
    }
    if (result == kStatusPropertyRefused) {
        const int32_t answer = CMivoComponent::SetProperty(tag, value, targetIn);
        if (targetIn || (answer != kStatusSpRepaired && answer != kStatusSpCellsChanged))
            return answer;
        // A whole-sheet change of the component's own properties.
        if (answer == kStatusSpCellsChanged) RangeChanged(nullptr, tag);
        TellSelectionsOfWholeChange(tag);
        return kStatusSpRepaired;
    }
    if (result == kStatusSpCellsChanged) {
        RangeChanged(ProperArea(area) ? &area : nullptr, tag);
        return kStatusSpRepaired;
    }
    return result;
}
