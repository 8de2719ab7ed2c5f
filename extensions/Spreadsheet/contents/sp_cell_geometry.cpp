// Where a cell's text stands in its cell: the size and margins of a range turned for a rotated
// text, and the arrangement of a plain or styled text by the cell's alignment and rotation.
#include "extensions/Spreadsheet/contents/cell_arrangement.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list_iterator.h"
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "ui/views/layout/layouter.h"
#include "graphics/values/text_style_data.h"
#include "word/small_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The quadrant and the angle count in opposite directions, so quadrant 1 gives three quarters and
// quadrant 3 gives one quarter. A value outside 1 to 3, with 0 among them, leaves the text
// unturned.
uint16_t ArrangeAngle(int quadrant) {
    switch (quadrant) {
    case 1:
        return kCellAngleThreeQuarters;
    case 2:
        return kCellAngleHalf;
    case 3:
        return kCellAngleQuarter;
    default:
        return kCellAngleNone;
    }
}

// Raises the two margins to the least value and never lowers them. Callers use it where the line
// runs along the cell's height, since top and bottom then bound the ends of the line. It must run
// before ArrangeTurn, which moves these margins to other sides.
void ArrangeRaiseMargins(TRect* margins) {
    margins->top = std::max(margins->top, kCellVerticalMargin);
    margins->bottom = std::max(margins->bottom, kCellVerticalMargin);
}

// The margins and size as the text sees them when it is turned by the quadrant.
void ArrangeTurn(int quadrant, TRect* m, TPoint* size) {
    // The copy is needed because each new side is read from another old side while *m is being
    // overwritten. With left 1, top 2, right 3, bottom 4, quadrant 1 gives 4, 1, 2, 3, quadrant 3
    // gives 2, 3, 4, 1 and quadrant 2 gives 3, 4, 1, 2. A half turn keeps width and height, so
    // only the odd quadrants swap the size.
    const TRect old = *m;
    if (quadrant == 1) {
        *m = TRect(old.bottom, old.left, old.top, old.right);
        std::swap(size->x, size->y);
    } else if (quadrant == 3) {
        *m = TRect(old.top, old.right, old.bottom, old.left);
        std::swap(size->x, size->y);
    } else if (quadrant == 2) {
        *m = TRect(old.right, old.bottom, old.left, old.top);
    }
}

// Nothing is clamped here: margins wider than the cell give a right side left of the left side.
// The width computed from it is then negative, and the test of text width against it reports the
// text as clipped.
TRect ArrangeInner(const TRect& cell, const TRect& m) {
    return TRect(cell.left + m.left, cell.top + m.top, cell.right - m.right,
                 cell.bottom - m.bottom);
}

// The horizontal alignment a kind takes for the general one: numbers to the right.
uint32_t ArrangeAlign(uint32_t align, uint16_t kind) {
    // An alignment set in the style wins over the kind. The range test relies on the number kinds
    // lying together between kCellKindFixed and kCellKindTime, so a kind added between them
    // becomes right-aligned too.
    if (align != kStyleAlignGeneral) return align;
    return kind >= kCellKindFixed && kind <= kCellKindTime ? kStyleAlignRight : kStyleAlignLeft;
}

} // namespace

// The size comes from bounds when given, otherwise from the range, while the margins come from the
// range in both cases. Size and margins are returned as the turned text sees them: 100 by 20 in
// quadrant 1 becomes 20 by 100. Either output pointer may be null.
void CSpContents::GetRangeGeometry(const T2DRange& range, int quadrant, const TRect* bounds,
                                   TPoint* size, TRect* margins) {
    TPoint s = bounds ? TPoint(bounds->right - bounds->left, bounds->bottom - bounds->top)
                      : RangeSize(range);
    TColRowForm first, last;
    TRect m;
    GetColRowForm(range.colStart, false, &first, false);
    // Range ends are exclusive, so the last column is colEnd - 1. The same two forms are filled
    // again for the rows below, so the column margins must be read out before that.
    GetColRowForm(static_cast<int16_t>(range.colEnd - 1), false, &last, false);
    m.left = first.leadMargin;
    m.right = last.trailMargin;
    GetColRowForm(range.rowStart, true, &first, false);
    GetColRowForm(static_cast<int16_t>(range.rowEnd - 1), true, &last, false);
    m.top = first.leadMargin;
    m.bottom = last.trailMargin;
    // The margins are raised while top and bottom still mean the cell's own sides; after the turn
    // the same fields would hold its left and right margins.
    if (quadrant == 1 || quadrant == 3) ArrangeRaiseMargins(&m);
    ArrangeTurn(quadrant, &m, &s);
    if (size) *size = s;
    if (margins) *margins = m;
}

// Fills just the fields that depend on the range's lines; the kind, style and cell rectangle are
// left to the caller. The leading margins come from the first column and row, the trailing
// margins, the baseline and the decimal position from the last ones.
void CSpContents::FillCellArangement(const T2DRange& range, TCellArangementPB* pb) {
    TColRowForm firstColumn, lastColumn, firstRow, lastRow;
    GetColRowForm(range.colStart, false, &firstColumn, false);
    GetColRowForm(static_cast<int16_t>(range.colEnd - 1), false, &lastColumn, false);
    GetColRowForm(range.rowStart, true, &firstRow, false);
    GetColRowForm(static_cast<int16_t>(range.rowEnd - 1), true, &lastRow, false);
    pb->margins = TRect(firstColumn.leadMargin, firstRow.leadMargin, lastColumn.trailMargin,
                        lastRow.trailMargin);
    pb->baseline = lastRow.alignPos;
    pb->decimalPos = lastColumn.alignPos;
    pb->spansRows = range.rowEnd - range.rowStart > 1;
}

// Places a single line of text and sets x and y to the point where its baseline starts, in the
// coordinates of cellRect. The code first reduces rotation and orientation to two flags, then
// handles lines along the width and along the height separately. A missing style or metric is
// replaced by a default one.
void CSpContents::CalculateCellArangement(TCellArangementPB* pb) {
    const TCellStyle none;
    const TCellStyle& style = pb->style ? *pb->style : none;
    const TCharStyleMetric zero;
    const TCharStyleMetric& metric = pb->textMetric ? *pb->textMetric : zero;
    const uint16_t kind = pb->kind;
    const bool styled = kind == kCellKindSmallText || kind == kCellKindSmallText2;
    pb->angle = ArrangeAngle(style.DisplayRotation(styled));
    const int stored = style.DisplayRotation(true);
    const bool upright = style.VerticalOrientation();
    // An upright orientation adds a quarter turn of its own, so the even quadrants run along the
    // height instead of the odd ones. Mirrored means the line runs right to left or bottom to top:
    // quadrant 1 is vertical and mirrored without upright, but horizontal and not mirrored with
    // it.
    const bool vertical = upright ? stored == 0 || stored == 2 : stored == 1 || stored == 3;
    const bool mirrored = upright ? stored == 2 || stored == 3 : stored == 1 || stored == 2;
    TRect m = pb->margins;
    if (vertical) ArrangeRaiseMargins(&m);
    uint32_t align = ArrangeAlign(style.HorizontalAlign(), kind);
    // The decimal position is measured across a column, so it applies only to a line along the
    // width that is not upright. Without this change a vertical decimal text would reach the
    // default case below and be centred.
    if (align == kStyleAlignDecimal && (vertical || upright)) align = kStyleAlignRight;
    const TRect cell = pb->cellRect ? *pb->cellRect : TRect();
    pb->inner = ArrangeInner(cell, m);
    pb->textRect = pb->inner;
    const Fixed L = pb->inner.left, T = pb->inner.top, R = pb->inner.right, B = pb->inner.bottom;
    const Fixed W = R - L, H = B - T, tw = pb->textWidth;
    const Fixed a = metric.values[kMetricAscent], d = metric.values[kMetricDescent];
    const Fixed lh = metric.values[kMetricHeight], bh = metric.values[kMetricDepth];
    const uint32_t valign = style.VerticalAlign();
    if (!vertical) {
        // A mirrored line starts at its right end and runs left, so x is that end. With L 0, R 100
        // and a text width of 30, centring gives 35, or 65 when mirrored, and both cover 35 to 65.
        switch (align) {
        case kStyleAlignLeft:
            pb->x = mirrored ? R : L;
            break;
        case kStyleAlignRight:
            pb->x = mirrored ? L + tw : R - tw;
            break;
        case kStyleAlignCentre:
            pb->x = mirrored ? R - (W - tw) / 2 : L + (W - tw) / 2;
            break;
        default: // decimal, and the filling kinds, which are right-aligned without a tail
            // The start of the tail is put decimalPos away from the edge. With R 100, width 30,
            // decimal position 20 and tail 10, x is 60: the text ends at 90 and its tail starts at
            // 80, which is R - 20.
            pb->x = mirrored ? L + tw + pb->decimalPos - pb->decimalTail
                             : R - tw - pb->decimalPos + pb->decimalTail;
            break;
        }
        pb->clipped = tw > W;
        uint32_t v = valign;
        // A standard alignment over several rows is centred; in a single row it falls to the
        // default case, which uses the row's baseline. An upright text has no such baseline to
        // share, so both kinds are centred for it.
        if (v == kStyleVAlignStandard && pb->spansRows) v = kStyleVAlignCentre;
        if (upright && (v == kStyleVAlignStandard || v == kStyleVAlignBaseline))
            v = kStyleVAlignCentre;
        // The line box has height lh, with the baseline bh above its bottom. With T 0, B 40, lh 12
        // and bh 3, y is 9 at the top, 37 at the bottom and 23 in the centre, where the box covers
        // 14 to 26. The mirrored forms place the same box upside down.
        switch (v) {
        case kStyleVAlignTop:
            pb->y = mirrored ? B - lh + bh : T + lh - bh;
            break;
        case kStyleVAlignBottom:
            pb->y = mirrored ? T + bh : B - bh;
            break;
        case kStyleVAlignCentre:
            pb->y = mirrored ? B - (H + lh) / 2 + bh : T + (H + lh) / 2 - bh;
            break;
        default:
            // The row's baseline is measured from the inner bottom, and bh - d is taken off as the
            // part of the depth beyond the descent. With B 40, baseline 5, bh 3 and d 2, y is 34.
            pb->y = mirrored ? T + bh + pb->baseline - d : B - pb->baseline - bh + d;
            break;
        }
        // The ascent lies above the baseline, or below it for a text upside down.
        const Fixed above = mirrored ? d : a, below = mirrored ? a : d;
        // This can add clipping but never clears what the width test found. It measures ascent and
        // descent, not the full line height, so line spacing alone doesn't count as clipped.
        if (pb->y - above < T || pb->y + below > B) pb->clipped = true;
        return;
    }
    // Vertical text: the alignment runs along the cell's height, the vertical alignment
    // across its width.
    switch (align) {
    // A mirrored line reads upwards and so starts from the bottom. With T 0, B 60 and width 20,
    // right alignment gives 40, or 20 when mirrored. Alignments other than left and right are
    // centred here.
    case kStyleAlignLeft:
        pb->y = mirrored ? B : T;
        break;
    case kStyleAlignRight:
        pb->y = mirrored ? T + tw : B - tw;
        break;
    default:
        pb->y = mirrored ? B - (H - tw) / 2 : T + (H - tw) / 2;
        break;
    }
    pb->clipped = tw > H;
    switch (valign) {
    // The top of the line faces right when read downwards and left when read upwards, so top
    // alignment goes to opposite sides of the cell. Standard and baseline alignment fall to the
    // centre, since a row's baseline has no meaning across the width.
    case kStyleVAlignTop:
        pb->x = mirrored ? L + lh - bh : R - lh + bh;
        break;
    case kStyleVAlignBottom:
        pb->x = mirrored ? R - bh : L + bh;
        break;
    default:
        pb->x = mirrored ? R - bh - (W - lh) / 2 : L + bh + (W - lh) / 2;
        break;
    }
    // Read upwards the ascent lies to the left of the baseline, read downwards to the right.
    const Fixed left = mirrored ? a : d, right = mirrored ? d : a;
    if (pb->x - left < L || pb->x + right > R) pb->clipped = true;
}

// Works out the frame in which a styled text is laid out and, if asked, its place. Unlike
// CalculateCellArangement, it gives area, x and y in the text's own turned frame; textRect and
// angle carry that frame back to the cell.
void CSpContents::CalculateCellArangementForST(TCellArangementPB* pb) {
    const TCellStyle none;
    const TCellStyle& style = pb->style ? *pb->style : none;
    const uint16_t kind = pb->kind;
    const int q = style.DisplayRotation(true);
    const bool upright = style.VerticalOrientation();
    // True when the line runs along the cell's height: a quarter turn or an upright orientation
    // does this, and both together cancel out. It is the same condition as vertical in
    // CalculateCellArangement.
    const bool grows = upright != ((q & 1) != 0);
    TRect m = pb->margins;
    if (grows) ArrangeRaiseMargins(&m);
    const TRect cell = pb->cellRect ? *pb->cellRect : TRect();
    pb->inner = ArrangeInner(cell, m);
    const Fixed cw = cell.right - cell.left, ch = cell.bottom - cell.top;
    TPoint frame(cw, ch);
    TRect turned = m;
    ArrangeTurn(q, &turned, &frame);
    pb->angle = ArrangeAngle(q);
    // The top left of textRect is put on the cell corner about which the text turns: bottom left,
    // bottom right or top right for quadrants 1, 2 and 3. A cell of 0, 0, 100, 20 gives 0, 20,
    // 100, 40 in quadrant 1.
    switch (q) {
    case 1:
        pb->textRect = TRect(cell.left, cell.bottom, cell.left + cw, cell.bottom + ch);
        break;
    case 2:
        pb->textRect = TRect(cell.left + cw, cell.top + ch, cell.right + cw, cell.bottom + ch);
        break;
    case 3:
        pb->textRect = TRect(cell.right, cell.top, cell.right + cw, cell.top + ch);
        break;
    default:
        pb->textRect = cell;
        break;
    }
    const Fixed Lm = turned.left, Tm = turned.top, Rm = turned.right, Bm = turned.bottom;
    const Fixed Wf = frame.x, Hf = frame.y, U = kCellUnboundedSide;
    // A kCellKindSmallText2 text is held within the margins on both axes, and its area is kept
    // from going negative in a narrow cell. For other kinds the side along the line is
    // kCellUnboundedSide, so the cell's width doesn't limit the line.
    if (kind == kCellKindSmallText2)
        pb->area = TPoint(std::max<Fixed>(Wf - Lm - Rm, 0), std::max<Fixed>(Hf - Tm - Bm, 0));
    else
        pb->area = upright ? TPoint(Wf, U) : TPoint(U, Hf);
    // Callers that need just the frame stop here, with inner, textRect, angle and area already
    // set; x and y keep their old values.
    if (!pb->wantPosition) return;
    const Fixed eh = pb->textExtent ? pb->textExtent->height : 0;
    const Fixed ea = pb->textExtent ? pb->textExtent->firstBaseline : 0;
    if (kind == kCellKindSmallText2) {
        pb->x = upright ? Tm : Lm;
        const uint32_t v = style.VerticalAlign();
        Fixed o = 0;
        if (v == kStyleVAlignCentre || v == kStyleVAlignBottom) {
            // The free space is taken from the unturned cell and margins, across the lines. In a
            // cell 40 high with text 20 high and margins of 2 and 2 it is 16, so bottom alignment
            // moves the text by 16 and centring by 8. Text larger than the cell gives a negative
            // shift.
            const Fixed f = grows ? cw - eh - m.left - m.right : ch - eh - m.top - m.bottom;
            o = v == kStyleVAlignCentre ? f / 2 : f;
        }
        pb->y = upright ? (pb->decimalAsRight ? o + Rm : o - Lm) : o + Tm;
        return;
    }
    uint32_t h = ArrangeAlign(style.HorizontalAlign(), kind);
    if (h == kStyleAlignDecimal && (grows || upright || pb->decimalAsRight)) h = kStyleAlignRight;
    uint32_t v = style.VerticalAlign();
    if (v == kStyleVAlignStandard && pb->spansRows) v = kStyleVAlignCentre;
    // The order matters: merged rows are centred first, then a remaining standard alignment
    // becomes baseline only for a line along the width that is not upright. The next test catches
    // a baseline set in the style itself.
    if (v == kStyleVAlignStandard)
        v = !grows && !upright ? kStyleVAlignBaseline : kStyleVAlignCentre;
    if (v == kStyleVAlignBaseline && (grows || upright)) v = kStyleVAlignCentre;
    if (upright) {
        // The frame is U long, so U is subtracted to bring its far end to the margin, and the text
        // aligns itself inside the frame. If U were 1000, with Hf 100 and Bm 2, x would be -902
        // and the frame would end at 98.
        pb->x = h == kStyleAlignRight    ? Hf - Bm - U
                : h == kStyleAlignCentre ? Tm + (Hf - Bm - Tm - U) / 2
                                         : Tm;
        pb->y = v == kStyleVAlignTop      ? Rm
                : v == kStyleVAlignBottom ? Wf - eh - Lm
                                          : (Rm + Wf - eh - Lm) / 2;
        return;
    }
    // A kept decimal alignment is laid out by the text as a right alignment, whose frame
    // ends at the column's decimal position (given in decimalTail).
    pb->x = h == kStyleAlignRight     ? Wf - Rm - U
            : h == kStyleAlignDecimal ? Wf - Rm - pb->decimalTail - U
            : h == kStyleAlignCentre  ? Lm + (Wf - Rm - Lm - U) / 2
                                      : Lm;
    // The last case puts the first line's baseline on the row's. With Hf 40, first baseline 10,
    // row baseline 5 and Bm 2, y is 23, so the text's baseline lies at 33, which is 5 above the
    // bottom margin.
    pb->y = v == kStyleVAlignTop      ? Tm
            : v == kStyleVAlignBottom ? Hf - eh - Bm
            : v == kStyleVAlignCentre ? (Tm + Hf - eh - Bm) / 2
                                      : Hf - ea - pb->baseline - Bm;
}

// Gives the styled texts in a range new layout frames from their cells' present size, style and
// margins.
bool CSpContents::SetCellContainerExtend(const T3DRange& rangeIn) {
    CSmallText* server = RichTextServer();
    if (!tree || !tree->CellData() || !server) return false;
    T3DRange range = rangeIn;
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        // A start or end below the first line stands for an open bound and is widened to the
        // sheet's edge in that dimension.
        if (range.Start(d) < kSpFirstLine) range.SetLeft(kSpFirstLine, d);
        if (range.End(d) < kSpFirstLine) range.SetRight(kSpEndLine, d);
    }
    CCellDataList* cells = tree->CellData();
    // The cells are gathered first and the text server is called after the walk has ended, so a
    // frame change can't disturb the iterator. The second loop looks each cell up again and skips
    // one whose part or value has gone.
    std::vector<std::pair<uint32_t, T3DCoords>> styled;
    {
        TSPVRIterator walk(tree, &range);
        int32_t index = 0;
        TCellDataSp record;
        T3DCoords c;
        while (walk.PlusPlus(index, &record, &c)) {
            const uint16_t kind = record.flags & kCellKindMask;
            if (kind == kCellKindSmallText || kind == kCellKindSmallText2)
                styled.emplace_back(record.value1, c);
        }
    }
    for (const auto& [part, c] : styled) {
        if (!server->PartExists(part)) continue;
        const int32_t index = GetValueIndex(c);
        if (!index || !cells->InUse(index)) continue;
        const uint16_t kind = cells->FlagsAt(index) & kCellKindMask;
        TCellArangementPB pb;
        T2DRange lines;
        // The block keeps pointers to rect and style, so both must be locals that outlive the
        // calculation. The rectangle starts at 0, 0, which is enough because just the area is used
        // afterwards.
        const TRect rect = CellArea(c, &lines);
        const TCellStyle style = CellStyleOf(c);
        pb.kind = kind;
        pb.style = &style;
        pb.cellRect = &rect;
        FillCellArangement(lines, &pb);
        CalculateCellArangementForST(&pb);
        server->AreaChange(part, TRect(0, 0, pb.area.x, pb.area.y));
    }
    return false;
}

TRect CSpContents::CellArea(const T3DCoords& cell, T2DRange* lines) {
    T3DRange u;
    T2DRange r;
    r.colStart = cell.col;
    r.rowStart = cell.row;
    r.colEnd = static_cast<int16_t>(cell.col + 1);
    r.rowEnd = static_cast<int16_t>(cell.row + 1);
    // The first cell of a union takes the size of the whole union; any other cell in it keeps its
    // own single column and row.
    if (IsCellInUnion(cell, &u) && u.colStart == cell.col && u.rowStart == cell.row)
        r = static_cast<const T2DRange&>(u);
    if (lines) *lines = r;
    const TPoint size = RangeSize(r);
    return TRect(0, 0, size.x, size.y);
}

// Moves by delta from a point offset into a line and returns the line reached, with the offset in
// it through newOffset. The distance is 64 bits wide so that offset and delta add without
// overflow.
int16_t CSpContents::RelativePos(int16_t line, Fixed offset, int64_t delta, bool rows,
                                 int32_t* newOffset) {
    // These returns leave newOffset untouched, so a caller must set it beforehand if it reads it
    // afterwards.
    if (delta == 0 || (delta < 0 && line <= kSpFirstLine)) return line;
    if (newOffset) *newOffset = offset;
    const bool back = delta < 0;
    int64_t d = delta + offset;
    // Going back, d is the distance still to cover before the line's start. Offset 30 and delta
    // -10 give -20, so no line is walked and the new offset is 20 in the same line.
    if (back) d = -d;
    int at = line;
    if (d > 0) {
        if (back) {
            // The walk starts at the line before and subtracts each line it passes.
            for (at = line - 1; at >= kSpFirstLine; --at) {
                d -= GetWidth(static_cast<int16_t>(at), rows);
                if (d <= 0) break;
            }
            if (at < kSpFirstLine) {
                at = kSpFirstLine;
                d = 0;
            }
        } else {
            for (; at <= kSpLastLine; ++at) {
                d -= GetWidth(static_cast<int16_t>(at), rows);
                if (d <= 0) break;
            }
            if (at > kSpLastLine) {
                at = kSpLastLine;
                d = 0;
            }
        }
    }
    const auto pinned = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    if (back) {
        if (newOffset) *newOffset = pinned(-d);
        return static_cast<int16_t>(at);
    }
    if (d < 0) {
        if (newOffset) *newOffset = pinned(d + GetWidth(static_cast<int16_t>(at), rows));
        return static_cast<int16_t>(at);
    }
    // Exactly on the line's far edge: the next line, at its start.
    if (newOffset) *newOffset = 0;
    return static_cast<int16_t>(std::min(at + 1, int{kSpEndLine}));
}

// The metric is reset before the lookup, so a missing document or style leaves default values. A
// style whose ascent isn't positive also returns false, though its values have been filled in.
bool CSpContents::GetStyleMetric(int16_t charStyle, TCharStyleMetric* out) {
    if (!out) return false;
    *out = TCharStyleMetric{};
    CMivoDocument* document = MivoDocument();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    if (!styles) return false;
    try {
        // The cast gives null both for a missing style and for one of another class, so one test
        // covers both.
        auto* style = dynamic_cast<CCharStyle*>(styles->StyleAt(charStyle, kCCharStyleClassTag));
        if (!style) return false;
        style->GetDrawingStyle().CharStyleMetric(out);
    } catch (CException* e) {
        e->Release(); // a style that cannot be resolved has no metric
        return false;
    }
    return out->values[kMetricAscent] > 0;
}

// The answer goes into layout->desired, and the return value is 0 in all cases.
int32_t CSpContents::DesiredSize(TMessage* message, TLayoutPB* layout) {
    if (!message || !message->IsQuery() || !layout) return 0;
    const T3DCoords used = MaxUsedSpreadsheet(kMaxUseValueArea, false);
    const auto extent = [&](int16_t last, bool rows) {
        const int16_t upTo =
            static_cast<int16_t>(std::min<int>(std::max<int>(last, 2) + 1, kSpLastLine));
        return static_cast<Fixed>(std::clamp<int64_t>(CellPosition(upTo, rows), 0, INT32_MAX));
    };
    const Fixed size[2] = {extent(used.col, false), extent(used.row, true)};
    const uint8_t kinds[2] = {layout->kindX, layout->kindY};
    Fixed* desired[2] = {&layout->desired.x, &layout->desired.y};
    const Fixed least[2] = {layout->min.x, layout->min.y};
    const Fixed most[2] = {layout->max.x, layout->max.y};
    for (int axis = 0; axis < 2; ++axis) {
        const auto mode = static_cast<int8_t>(kinds[axis]);
        // The kind is read as signed, so 128 and above count as negative. An axis with a kind
        // outside 0 to 2 keeps its desired value as it was.
        if (mode < 0 || mode > 2) continue;
        Fixed value = size[axis];
        if (mode < 2) {
            // A maximum of 0 or less sets no limit. The minimum is applied last and wins a
            // conflict: size 500, maximum 300 and minimum 400 give 400. Kind 2 takes the size
            // unlimited.
            if (most[axis] > 0) value = std::min(value, most[axis]);
            value = std::max(value, least[axis]);
        }
        *desired[axis] = value;
    }
    return 0;
}

// Returns the smallest range that covers the ranges named by the tokens, or a default range if
// there are none.
T3DRange CSpContents::CopyBounds(const TValue* tokens) {
    T3DRange bounds;
    if (!tokens) return bounds;
    bool first = true;
    TVListIterator walk(tokens, 0);
    TValue* element = nullptr;
    while (walk.PlusPlus(&element)) {
        if (!element || element->Type() != kTypeToken) continue;
        // A data part of a sheet (address data), or a range or cell named by the part itself.
        CSpContents* owner = nullptr;
        TRefRange ref;
        GetRangeFromToken(element, &owner, &ref, false);
        T3DRange range = ref.range;
        // Without an owner the token's object must itself be a sheet and its part code must name a
        // range; otherwise the element is passed over.
        if (!owner) {
            const auto* token = static_cast<const TToken*>(element);
            CObject* object = **token;
            if (!object || !object->IsA(kCSpContentsClassTag) ||
                !RangeOfPartCode(token->PartCode(), &range))
                continue;
        }
        // The first range found is assigned, not united, so the default bounds can't widen the
        // result. Skipped elements leave the flag set.
        if (first)
            bounds = range;
        else
            bounds |= range;
        first = false;
    }
    return bounds;
}
