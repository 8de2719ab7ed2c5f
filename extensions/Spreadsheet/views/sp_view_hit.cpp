// What lies under the mouse in a sheet view: the cell, its border or the outside for the cursor,
// the cell, range or border that a drop would reach (described to the hit hiliters), the
// target of cells dragged from a sheet selection, and what a press on the sheet does.
#include "core/kernel/value.h"
#include "desktop/drag_drop/dragger.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "text/text_access/text_access.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <cstring>

namespace {

// Offered types and their ranks: the sheet's own descriptors end the search at once.
constexpr uint32_t kTypeSpCellData = 0x164E842;
constexpr uint32_t kTypeSpRankOne[] = {0x14AF040, 0x14AF840};
constexpr uint32_t kTypeSpRankTwo[] = {0x33000, 0x45840, 0xAF040, 0xAF840};
constexpr uint32_t kTypeSpRankThree[] = {0x1F6840, 0x1454842};
constexpr uint32_t kTypeSpRankFour = kCTextAccessClassTag;
// The flags of an accepted type that keep the data from moving.
constexpr uint16_t kSpTypeCantMove = 0x6;

template <size_t N>
bool HitOneOf(uint32_t type, const uint32_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), type) != std::end(list);
}

T3DRange HitOneCell(const T3DCoords& cell) {
    return T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                        static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
}

} // namespace

CSpView::TStyleKindFinder& CSpView::StyleKindFinder() {
    static TStyleKindFinder finder = nullptr;
    return finder;
}

CSpView::TRichTextHitTester& CSpView::RichTextHitTester() {
    static TRichTextHitTester tester = nullptr;
    return tester;
}

bool CSpView::SetHitDescriptor(TViewHitTest* test, uint32_t type, const void* data, int16_t size) {
    if (!test || !test->result) return false;
    test->result->Set(type, data, size, false);
    const TValue* before = test->previous;
    const bool same = before && test->previousView == this && before->Type() == type &&
                      before->size == size && before->payload &&
                      std::memcmp(reinterpret_cast<const void*>(before->payload), data,
                                  static_cast<size_t>(size)) == 0;
    test->unchanged = same ? 1 : 0;
    return same;
}

bool CSpView::PointToCell(const TPoint& point, bool exact, T3DCoords* out, bool* nearCol,
                          bool* nearRow, TRect* rect) {
    int16_t col = 0, row = 0;
    bool nc = false, nr = false;
    const bool found = CellAtPoint(point.x, point.y, &col, &row, &nc, &nr, rect);
    T3DCoords cell(col, row, plane);
    if (found && !exact && sheet) {
        T3DRange u;
        if (sheet->IsCellInUnion(cell, &u)) {
            if (u.colStart < cell.col) nc = false;
            if (u.rowStart < cell.row) nr = false;
            cell.col = u.colStart;
            cell.row = u.rowStart;
        }
    }
    if (out) *out = cell;
    if (nearCol) *nearCol = nc;
    if (nearRow) *nearRow = nr;
    return found;
}

bool CSpView::HitCell(TSpCellHit* record, bool detectBorder) {
    if (!record || !record->test || !sheet) return false;
    T3DCoords cell;
    TRect rect;
    if (!PointToCell(record->test->point, true, &cell, nullptr, nullptr, nullptr)) return false;
    CellRect(cell, &rect, 0);
    record->range = HitOneCell(cell);
    record->viewKey[0] = ContainerIndex();
    record->viewKey[1] = Piece();
    record->borders = 0;
    if (!detectBorder) return true;
    const TPoint& p = record->test->point;
    record->borders = kSpOnBorder;
    if (p.x - rect.left <= kSpBorderBand)
        record->borders |= kSpVerticalBorder;
    else if (rect.right - p.x <= kSpBorderBand)
        record->borders |= kSpVerticalBorder | kSpTrailingBorder;
    else if (p.y - rect.top <= kSpBorderBand) {
        // the top border
    } else if (rect.bottom - p.y <= kSpBorderBand)
        record->borders |= kSpTrailingBorder;
    else
        record->borders = 0;
    return true;
}

bool CSpView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const TPoint extent = SheetExtent();
    if (test->point.x < 0 || test->point.y < 0 || test->point.x >= extent.x ||
        test->point.y >= extent.y)
        return false;
    if (test->rect) *test->rect = TRect(0, 0, extent.x, extent.y);
    const bool split = HasLinkedTitleView();
    switch (test->message) {
    case kHitTestMouseDown:
        if (!split && (test->buttons & kSpMouseButtons)) *hit = true;
        return true;
    case kHitTestEveryView:
    case kSpHitCursorCell: {
        if (split) return true;
        *hit = true;
        T3DCoords cell;
        TRect rect;
        const bool inside = CellAtPoint(test->point.x, test->point.y, &cell.col, &cell.row, nullptr,
                                        nullptr, &rect);
        cell.plane = plane;
        if (test->rect) *test->rect = rect & TRect(0, 0, extent.x, extent.y);
        // The window's selection gives its own cursor first (its fill handle may lie just
        // beyond the cells).
        CSpSelection* selection = test->message == kHitTestEveryView ? ShownSelection() : nullptr;
        if (!inside || !sheet) {
            const T3DCoords none(-1, -1, -1);
            if (!selection || !selection->MouseFeedback(this, none, test))
                SetCursor(test, kSpCursorOutside);
            return true;
        }
        if (test->message == kSpHitCursorCell) {
            SetCursor(test, kSpCursorCell);
            return true;
        }
        T3DRange u;
        if (sheet->IsCellInUnion(cell, &u)) cell = T3DCoords(u.colStart, u.rowStart, cell.plane);
        if (RichTextHitTester() && RichTextHitTester()(this, cell, test->point, false)) {
            SetCursor(test, kSpCursorRichText);
            return true;
        }
        if (selection && selection->MouseFeedback(this, cell, test)) return true;
        // Elsewhere on the cells the view's own cursor: the padlock over a cell protected in
        // every way.
        const uint32_t protection = sheet->CellStyleOf(cell).flags & kStyleProtectionMask;
        SetCursor(test, protection == kSpProtectAll ? kSpCursorProtected : kSpCursorViewDefault);
        return true;
    }
    case kHitTestDrag:
        Drop(test, hit, goOn);
        return true;
    case kSpHitComponent:
    case kSpHitComponentOther: {
        TSpCellHit record;
        record.test = test;
        if (!HitCell(&record, false)) return true;
        T3DCoords cell(record.range.colStart, record.range.rowStart, record.range.planeStart);
        T3DRange u;
        if (sheet->IsCellInUnion(cell, &u)) cell = T3DCoords(u.colStart, u.rowStart, cell.plane);
        TExtendedDataParams data;
        const int32_t index = sheet->GetValueIndex(cell);
        if (index > 0) sheet->GetCellViaIndex(index, &data);
        const bool tenant = data.Kind() == kCellKindTenant;
        FreeExtendedData(&data);
        if (tenant) {
            *hit = true;
            const T3DRange one = HitOneCell(cell);
            SetHitDescriptor(test, kSpHitCell, &one, sizeof one);
        }
        return true;
    }
    case kSpHitEmptyResult:
        *hit = true;
        if (test->result) test->result->Dispose();
        return true;
    default:
        return true;
    }
}

void CSpView::SetCursor(TViewHitTest* test, uint32_t cursor) {
    if (test->result) test->result->Set(kTypeSpCursorId, cursor);
}

void CSpView::Drop(TViewHitTest* test, bool* hit, bool* goOn) {
    auto* drag = dynamic_cast<CDragger*>(test->dragger);
    if (!drag || !sheet) return;
    // A dropped draw style: a line on a border, a fill on a cell.
    int32_t style = 0;
    if (drag->DropProperty(&style)) {
        const uint16_t kind = StyleKindFinder() ? StyleKindFinder()(sheet, style) : 0;
        TSpCellHit record;
        record.test = test;
        if (!(kind & (kSpStyleKindLine | kSpStyleKindFill)) || !HitCell(&record, true)) return;
        const T3DCoords cell(record.range.colStart, record.range.rowStart, plane);
        if ((kind & kSpStyleKindLine) && (record.borders & kSpOnBorder)) {
            *hit = true;
            DropLineOnBorder(test, cell, record.borders);
            drag->AcceptProperty();
        } else if (kind & kSpStyleKindFill) {
            *hit = true;
            T3DRange u;
            if (sheet->IsCellInUnion(cell, &u))
                SetHitDescriptor(test, kSpHitRange, &u, sizeof u);
            else {
                const T3DRange one = HitOneCell(cell);
                SetHitDescriptor(test, kSpHitCell, &one, sizeof one);
            }
            drag->AcceptProperty();
        }
        return;
    }
    // Cells dragged from a sheet selection.
    if (auto* cells = dynamic_cast<CSpSelection*>(drag->SourceSelection())) {
        *hit = true;
        test->dropHit = true; // the sheet takes the cells where they would land
        drag->AcceptSourceSel();
        if (cells->Sheet() != sheet) drag->SetCantMove(true);
        DragTarget(drag, cells, test);
        if (goOn) *goOn = false;
        return;
    }
    // Any other drag: the cell under the point when the drag offers a type the sheet takes.
    // Several files from another program are refused: each would replace the one before in
    // the same cell, so that only the last would be kept.
    if (drag->DroppedFileCount() > 1) return;
    const TTypesArray* offered = drag->DropTypes();
    int32_t chosen = -1;
    int rank = 99;
    for (int32_t i = 0; offered && i < offered->Count(); ++i) {
        const uint32_t type = (*offered)[i].type;
        int r = 99;
        if (type == kTypeSpCellData || type == kSpHitCell || type == kSpHitRange) {
            chosen = i;
            rank = 0;
            break;
        }
        if (HitOneOf(type, kTypeSpRankOne))
            r = 1;
        else if (HitOneOf(type, kTypeSpRankTwo))
            r = 2;
        else if (HitOneOf(type, kTypeSpRankThree))
            r = 3;
        else if (type == kTypeSpRankFour)
            r = 4;
        // Of rank 1 the last offered wins, of the others the first.
        if (r < rank || (r == 1 && rank == 1)) {
            rank = r;
            chosen = i;
        }
    }
    if (chosen < 0) return;
    T3DCoords cell;
    if (!PointToCell(test->point, false, &cell, nullptr, nullptr, nullptr)) return;
    const uint16_t flags = (*offered)[chosen].flags;
    drag->AcceptType(chosen, flags);
    drag->SetCantMove((flags & kSpTypeCantMove) != 0);
    *hit = true;
    test->dropHit = true; // the sheet takes the drop at the cell
    T3DRange u;
    if (sheet->IsCellInUnion(cell, &u))
        SetHitDescriptor(test, kSpHitRange, &u, sizeof u);
    else {
        const T3DRange one = HitOneCell(cell);
        SetHitDescriptor(test, kSpHitCell, &one, sizeof one);
    }
}

void CSpView::DropLineOnBorder(TViewHitTest* test, const T3DCoords& cell, uint16_t borders) {
    const bool vertical = borders & kSpVerticalBorder;
    const bool trailing = borders & kSpTrailingBorder;
    TSpBorderDescriptor border;
    T3DRange range = HitOneCell(cell);
    if (trailing) {
        // The cell and its next neighbour.
        (vertical ? range.colEnd : range.rowEnd) += 1;
        border.side = vertical ? kSpBorderInnerColumn : kSpBorderInnerRow;
    } else if ((vertical ? cell.col : cell.row) == kSpFirstLine) {
        border.side = vertical ? kSpBorderLeft : kSpBorderTop;
    } else {
        (vertical ? range.colStart : range.rowStart) -= 1;
        border.side = vertical ? kSpBorderInnerColumn : kSpBorderInnerRow;
    }
    // Cells of the range in unions: none gives the border, all gives the union as a range,
    // some narrows the border to the union's rows (columns).
    int inUnions = 0;
    T3DRange found;
    const int16_t cells = vertical ? static_cast<int16_t>(range.colEnd - range.colStart)
                                   : static_cast<int16_t>(range.rowEnd - range.rowStart);
    for (int16_t k = 0; k < cells; ++k) {
        T3DCoords c(range.colStart, range.rowStart, cell.plane);
        (vertical ? c.col : c.row) = static_cast<int16_t>((vertical ? c.col : c.row) + k);
        T3DRange u;
        if (sheet->IsCellInUnion(c, &u)) {
            found = u;
            ++inUnions;
        }
    }
    if (cells > 0 && inUnions == cells && found.Contains(range)) {
        SetHitDescriptor(test, kSpHitRange, &found, sizeof found);
        return;
    }
    if (inUnions > 0) {
        if (vertical) {
            range.rowStart = found.rowStart;
            range.rowEnd = found.rowEnd;
        } else {
            range.colStart = found.colStart;
            range.colEnd = found.colEnd;
        }
    }
    border.kind = (range.colEnd - range.colStart == 1 && range.rowEnd - range.rowStart == 1)
                      ? kSpHitCell
                      : kSpHitRange;
    border.range = range;
    std::memcpy(border.rest, &range.planeStart, sizeof range.planeStart * 2);
    SetHitDescriptor(test, kSpHitBorder, &border, sizeof border);
}

void CSpView::DragTarget(CDragger* drag, CSpSelection* cells, TViewHitTest* test) {
    T3DRange block;
    cells->BoundingRange(&block, true);
    const int16_t width = static_cast<int16_t>(block.colEnd - block.colStart);
    const int16_t height = static_cast<int16_t>(block.rowEnd - block.rowStart);
    // Where the block was grabbed: the drag's source reference names the pressed cell's
    // offsets from the block's first cell and its plane.
    int16_t grab[3] = {0, 0, 1};
    const TValue* named = drag->SourceRefCon();
    if (named && named->Type() == kTypeSpGrabbedCell && named->payload &&
        named->size >= static_cast<int16_t>(sizeof grab))
        std::memcpy(grab, reinterpret_cast<const void*>(named->payload), sizeof grab);
    else
        drag->GrabPoint(grab);
    const bool sameSheet = cells->Sheet() == sheet;
    bool insertion = cells->RangeCount() == 1;
    // Whole columns (rows) make room of whole columns (rows); a block of cells makes room only
    // beside the place it lands on, in its own rows (columns).
    const int wholeness = insertion ? cells->Ranges().At(0).IsColOrRow() : kSpNotWhole;
    T3DCoords cell;
    bool nearCol = false, nearRow = false;
    const bool inside = PointToCell(test->point, false, &cell, &nearCol, &nearRow, nullptr);
    if (cell.col == 0) cell.col = kSpEndLine;
    if (cell.row == 0) cell.row = kSpEndLine;
    drag->SetDropAsInsertion(false);
    const bool pointInBlock = sameSheet && inside && block.Contains(cell);
    if (insertion && inside) {
        const auto insertAt = [&](bool columns) {
            const int16_t at = columns ? cell.col : cell.row;
            const int16_t size = columns ? width : height;
            const int16_t start = columns ? block.colStart : block.rowStart;
            if (at + size > kSpEndLine) return false;
            if (pointInBlock && at > start) return false;
            T3DRange line =
                T3DRange::Of(columns ? at : kSpWholeStart, columns ? kSpWholeStart : at, plane,
                             columns ? static_cast<int16_t>(at + 1) : kSpWholeStart,
                             columns ? kSpWholeStart : static_cast<int16_t>(at + 1),
                             static_cast<int16_t>(plane + 1));
            if (wholeness != (columns ? kSpEntireColumns : kSpEntireRows)) {
                // The block's own extent across, with the grabbed cell under the point.
                const int16_t across = columns ? height : width;
                const int16_t under = columns ? cell.row : cell.col;
                const int16_t first =
                    std::clamp<int16_t>(static_cast<int16_t>(under - (columns ? grab[1] : grab[0])),
                                        kSpFirstLine, static_cast<int16_t>(kSpEndLine - across));
                (columns ? line.rowStart : line.colStart) = first;
                (columns ? line.rowEnd : line.colEnd) = static_cast<int16_t>(first + across);
            }
            // Room that would cut into the block itself (meeting it across without lying
            // along its lines, or opening between two of them) is not offered: the cells go
            // to the cell under the point instead of being refused when let go.
            if (sameSheet) {
                const int across = columns ? kSpRows : kSpColumns;
                T3DRange room = line;
                room.ValidateColRow();
                const int16_t end = columns ? block.colEnd : block.rowEnd;
                const bool meets = room.Start(across) < block.End(across) &&
                                   block.Start(across) < room.End(across);
                const bool along = room.Start(across) == block.Start(across) &&
                                   room.End(across) == block.End(across);
                if (meets && at < end && (!along || at > start)) return false;
            }
            TSpBorderDescriptor border;
            border.kind = kSpHitRange;
            border.side = columns ? kSpBorderLeft : kSpBorderTop;
            border.range = line;
            std::memcpy(border.rest, &line.planeStart, sizeof line.planeStart * 2);
            SetHitDescriptor(test, kSpHitBorder, &border, sizeof border);
            drag->SetDropAsInsertion(true);
            return true;
        };
        if (nearCol && insertAt(true)) return;
        if (nearRow && insertAt(false)) return;
    }
    // The block moved so that the grabbed cell lies under the point, kept inside the sheet.
    T3DRange target = block;
    target.colStart = std::clamp<int16_t>(static_cast<int16_t>(cell.col - grab[0]), kSpFirstLine,
                                          static_cast<int16_t>(kSpEndLine - width));
    target.rowStart = std::clamp<int16_t>(static_cast<int16_t>(cell.row - grab[1]), kSpFirstLine,
                                          static_cast<int16_t>(kSpEndLine - height));
    target.colEnd = static_cast<int16_t>(target.colStart + width);
    target.rowEnd = static_cast<int16_t>(target.rowStart + height);
    target.planeStart = plane;
    target.planeEnd = static_cast<int16_t>(plane + 1);
    if (cells->RangeCount() > 1) {
        // The second range moves by the same offset.
        T3DRange second;
        cells->GetRange(2, &second);
        second.ValidateColRow();
        const int16_t dc = static_cast<int16_t>(target.colStart - block.colStart);
        const int16_t dr = static_cast<int16_t>(target.rowStart - block.rowStart);
        second.colStart = static_cast<int16_t>(second.colStart + dc);
        second.colEnd = static_cast<int16_t>(second.colEnd + dc);
        second.rowStart = static_cast<int16_t>(second.rowStart + dr);
        second.rowEnd = static_cast<int16_t>(second.rowEnd + dr);
        T3DRange both[2] = {target, second};
        SetHitDescriptor(test, kSpHitRange, both, sizeof both);
        return;
    }
    SetHitDescriptor(test, kSpHitRange, &target, sizeof target);
}

int32_t CSpView::HandleMouseDown(int32_t, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                                 int16_t, int32_t, CMouseCommand*, TEventData* event) {
    if (!sheet) return 1;
    // The selection of the view's window (made on the first press), else the one the view
    // showed last, else the sheet's first.
    CSpSelection* selection = nullptr;
    if (CMivoSel* window = WindowSel(); CObject::IsA(window, kCSpSelectionClassTag))
        selection = static_cast<CSpSelection*>(window);
    else if (AquireSel(kAquireSelMake) > 0)
        selection = ShownSelection();
    if (!selection) selection = ShownSelection();
    if (!selection) selection = CSpSelection::SelectionOf(sheet);
    // A press on a side mark of the selection's frame drags the fill handle.
    bool onHandle = false;
    TPoint grabbed = where;
    const int32_t framed =
        selection ? selection->HitRangeBorder(this, where, &onHandle, &grabbed) : 0;
    if (framed && onHandle &&
        selection->TrackFillHandle(this, where, static_cast<uint8_t>(modifiers), event))
        return 1;
    T3DCoords cell;
    if (!PointToCell(where, false, &cell, nullptr, nullptr, nullptr)) return 1;
    // On the rest of the frame it drags the selected cells (not a Shift click, which extends
    // the selection); a press let go without moving is a click on the cell.
    if (framed && !onHandle && clicks < 2 && !(modifiers & kSpModifierShift)) {
        if (!selection->TrackCellDrag(this, where, grabbed, static_cast<uint8_t>(modifiers), event))
            selection->HandleSheetClick(this, cell, modifiers, clicks);
        return 1;
    }
    // A press that the rich text of the cell takes ends there.
    if (RichTextHitTester() && RichTextHitTester()(this, cell, where, true)) return 1;
    if (!selection) return 1;
    selection->HandleSheetClick(this, cell, modifiers, clicks);
    // A drag from the cell pressed selects the cells it passes; only a press of the pointer
    // (an event) is followed, and only while the view lies in a window.
    if (event && clicks < 2 && !(modifiers & kSpModifierShift) && Window() &&
        !selection->EditSessionRuns())
        selection->TrackMouseSelection(this, where, static_cast<uint8_t>(modifiers), event);
    return 1;
}
