// The drawing of a sheet view: the passes, the draw context, the cell values with their text
// extensions into empty neighbours, merged unions, the grid lines and the address outlines, and
// the invalidation of a changed cell.
#include "extensions/Spreadsheet/views/sp_view.h"

#include "calc/format/format_list.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/bit_array.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/cell_arrangement.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_page_refs.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace {

// Cell flags of a text that runs into its neighbours: backwards (left or up), forwards (right or
// down), and the bits of vertical text.
constexpr uint16_t kCellExtendsBack = 0x100;
constexpr uint16_t kCellExtendsForward = 0x200;
constexpr uint16_t kCellVerticalText = 0xC00;
// Style bits read here: the horizontal alignment, the visibility, zero suppression.
constexpr uint32_t kStyleHidden = 3;
constexpr uint16_t kMivoViewEmbeddedDisplay = 0x40;
// The component asks for its description instead of its contents.
constexpr uint16_t kComponentShowsDescription = 0x20;
constexpr uint32_t kDrawContinued = 0x20;
// The size of cell text, and the share of an em a character takes when no font measures it.
constexpr Fixed kCellTextSize = 10 * kFixedOne;
constexpr Fixed kEstimatedCharWidth = 6 * kFixedOne;
constexpr Fixed kDescentShare = 4; // a quarter of the text size lies below the base line

int16_t S16(int v) {
    return static_cast<int16_t>(v);
}

uint32_t Visibility(const TCellStyle& style) {
    return (style.flags >> kStyleVisibilityShift) & kStyleVisibilityMask;
}

RInk& TextInk() {
    static RInk ink(TDirectColor(kColorRGB, 0, 0, 0));
    return ink;
}

RStyle& TextStyle() {
    static RStyle style = [] {
        RStyle s;
        s.SetSize(kCellTextSize);
        return s;
    }();
    return style;
}

// The character style of a cell's plain text: its own, or the document's default character
// style for a cell without one, so that a cell shows (and prints) what its character
// properties say; null when the document has no text styles.
CCharStyle* CellCharStyle(CSpContents* sheet, const TCellStyle& style) {
    CMivoDocument* document = sheet->MivoDocument();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    if (!styles) return nullptr;
    try {
        auto* own = dynamic_cast<CCharStyle*>(
            style.charStyle > 0 ? styles->StyleAt(style.charStyle, kCCharStyleClassTag)
                                : styles->DefaultSheet(kCCharStyleClassTag));
        if (own && own->GetStyleInfo(0)) return own;
    } catch (CException* e) {
        e->Release(); // a style that cannot be resolved draws as the sheet's
    }
    return nullptr;
}

// The sheet's text style in the font of the document's default text, when that has one, so
// that a cell in the default style shows and prints in that font.
RStyle DefaultCellTextStyle(CSpContents* sheet) {
    RStyle style(TextStyle(), true);
    CMivoDocument* document = sheet ? sheet->MivoDocument() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    try {
        auto* base =
            styles ? dynamic_cast<CCharStyle*>(styles->DefaultSheet(kCCharStyleClassTag)) : nullptr;
        const TRCharProp* r = base ? base->GetStyleInfo(0) : nullptr;
        if (r) {
            RStyle drawing = r->style;
            TempRef<IVLUnknown> font;
            font.Attach(drawing.AcquireFontInstance(IID_IVLUnknown));
            if (font) style.SetFontInstance(font.Get());
        }
    } catch (CException* e) {
        e->Release(); // a default that cannot be resolved leaves the program's fallback
    }
    return style;
}

// Gives a cell's text shape its drawing style, and the case of the cell's own character style
// when it has one; answers the drawing style.
RStyle StyleCellText(RShape& shape, CCharStyle* own, CSpContents* sheet) {
    RStyle drawing = own ? own->GetStyleInfo(0)->style : DefaultCellTextStyle(sheet);
    shape.SetStyle(drawing.Record());
    if (own) own->ApplyXtraStyles(shape);
    return drawing;
}

// The width of a text shape: the font's when it measures one, else an estimate per character.
// A style that cannot measure (no font service) is not asked again in the same draw.
Fixed TextWidth(RShape& text, int32_t characters, int8_t* measurable) {
    Fixed width = 0;
    if (*measurable != 0) {
        try {
            width = text.MeasureText(0, nullptr);
            *measurable = 1;
        } catch (CException* e) {
            e->Release();
            *measurable = 0;
            width = 0;
        }
    }
    if (width <= 0)
        width = static_cast<Fixed>(
            std::min<int64_t>(static_cast<int64_t>(characters) * kEstimatedCharWidth, INT32_MAX));
    return width;
}

// The metric of a cell's text style; without a font that measures, one estimated from the
// text size.
TCharStyleMetric CellTextMetric(const RStyle& style) {
    TCharStyleMetric metric;
    style.CharStyleMetric(&metric);
    if (metric.values[kMetricAscent] > 0 && metric.values[kMetricHeight] > 0) return metric;
    // Without the font's metrics: the cell text's size in proportion to the style's.
    Fixed size = kCellTextSize;
    if (const Fixed points = RStyle(style).GetSize(); points > 0 && points != kDefaultCharSize)
        size = static_cast<Fixed>(
            std::clamp<int64_t>(int64_t{kCellTextSize} * points / kDefaultCharSize, 1, INT32_MAX));
    metric.values[kMetricAscent] = size - size / kDescentShare;
    metric.values[kMetricDescent] = size / kDescentShare;
    metric.values[kMetricHeight] = size + size / 5;
    metric.values[kMetricDepth] = size / kDescentShare;
    return metric;
}

// The ink of the colour that the section of the cell's number format showing the number names;
// false for a cell that is no number, has no format or whose section names no colour.
bool FormatColourInk(CSpContents* sheet, const TExtendedDataParams& data, const TCellStyle& style,
                     RInk* ink) {
    const uint16_t kind = data.Kind();
    if ((kind != kCellKindFixed && kind != kCellKindDouble) || style.numberFormat == 0)
        return false;
    CFormatList* formats = sheet->NumberFormats();
    CMivoDocument* document = sheet->MivoDocument();
    CDrawStyleList* draws = document ? document->DrawStyleList() : nullptr;
    if (!formats || !draws) return false;
    const bool fixed = kind == kCellKindFixed;
    const auto fixedValue = static_cast<int32_t>(data.value1);
    const double number = fixed ? fixedValue / 65536.0 : data.Double();
    int32_t colour = 0;
    formats->SectionStyles(style.numberFormat, fixed ? kTypeFixed : kTypeDouble, fixedValue, number,
                           nullptr, &colour);
    return colour > 0 && colour <= INT16_MAX && draws->GetInk(static_cast<int16_t>(colour), ink);
}

// The text of a number whose format repeats a fill character, the fill repeated to the width
// in the cell's text style; empty for other cells.
std::u16string FilledNumberText(CSpContents* sheet, const TExtendedDataParams& data,
                                const TCellStyle& style, Fixed width, const RStyle& textStyle) {
    const uint16_t kind = data.Kind();
    if ((kind != kCellKindFixed && kind != kCellKindDouble) || style.numberFormat == 0 ||
        width <= 0)
        return {};
    CFormatList* formats = sheet->NumberFormats();
    if (!formats || !formats->FormatHasFill(style.numberFormat)) return {};
    const double d = data.Double();
    const TValue v = kind == kCellKindFixed ? TValue(kTypeFixed, data.value1)
                                            : TValue(kTypeDouble, &d, 8, false);
    CStr str;
    formats->NumberTextToWidth(&v, style.numberFormat, width, &textStyle, &str);
    return str.ToUTF16();
}

bool Printing(IFocus* focus, CSpContents* sheet) {
    if (focus && focus->IsPrinting()) return true;
    CMivoDocument* document = sheet ? sheet->MivoDocument() : nullptr;
    return document && document->ShowAsPrinted();
}

} // namespace

Fixed SpCellTextWidth(CSpContents* sheet, const T3DCoords& cell) {
    const int32_t index = sheet ? sheet->GetValueIndex(cell) : 0;
    if (index <= 0) return 0;
    TExtendedDataParams data;
    sheet->GetCellViaIndex(index, &data);
    struct TFree {
        TExtendedDataParams* d;
        ~TFree() { FreeExtendedData(d); }
    } freeData{&data};
    const uint16_t kind = data.Kind();
    if (kind == kCellKindNone || kind == kCellKindTenant) return 0;
    const TCellStyle style = sheet->CellStyleOf(cell);
    if (Visibility(style) == kStyleHidden) return 0;
    CStr str;
    sheet->Data2CStr(&data, &cell, &str, true);
    const std::u16string text = str.ToUTF16();
    if (text.empty()) return 0;
    RShape shape(kEncodingUnicode, static_cast<int32_t>(text.size() * 2), text.data(), nullptr,
                 kShapeCopy);
    StyleCellText(shape, CellCharStyle(sheet, style), sheet);
    int8_t measurable = -1;
    return TextWidth(shape, static_cast<int32_t>(text.size()), &measurable);
}

Fixed SpCellTextLineHeight(CSpContents* sheet, const T3DCoords& cell) {
    return sheet ? SpStyleTextLineHeight(sheet, sheet->CellStyleOf(cell)) : 0;
}

Fixed SpStyleTextLineHeight(CSpContents* sheet, const TCellStyle& style) {
    if (!sheet) return 0;
    RShape shape(kEncodingUnicode, 2, u" ", nullptr, kShapeCopy);
    const RStyle drawn = StyleCellText(shape, CellCharStyle(sheet, style), sheet);
    return CellTextMetric(drawn).values[kMetricHeight];
}

// ---- the draw context ----

TSpDrawContext::~TSpDrawContext() {
    if (horizontal) horizontal->Release();
    if (vertical) vertical->Release();
}

void TSpDrawContext::Suppress(int16_t col, int16_t row, bool verticalEdge) {
    if (!cells.Contains(T2DCoords{col, row})) return;
    CBitMatrix*& m = verticalEdge ? vertical : horizontal;
    if (!m)
        m = new CBitMatrix(nullptr, cells.colEnd - cells.colStart, cells.rowEnd - cells.rowStart, 1,
                           false);
    m->SetBit(col - cells.colStart, row - cells.rowStart, 0);
}

bool TSpDrawContext::Suppressed(int16_t col, int16_t row, bool verticalEdge) const {
    CBitMatrix* m = verticalEdge ? vertical : horizontal;
    if (!m || !cells.Contains(T2DCoords{col, row})) return false;
    return m->TstBit(col - cells.colStart, row - cells.rowStart, 0);
}

bool CSpView::HorizontalLineSuppressed(int16_t col, int16_t row) const {
    return context && context->Suppressed(col, row, false);
}

bool CSpView::VerticalLineSuppressed(int16_t col, int16_t row) const {
    return context && context->Suppressed(col, row, true);
}

void CSpView::DeleteDrawContext() {
    delete context;
    context = nullptr;
}

bool CSpView::MakeDrawContext(const T2DRange& range) {
    const T2DRange cells = range & VisibleRange();
    DeleteDrawContext();
    if (cells.colStart >= cells.colEnd || cells.rowStart >= cells.rowEnd) return false;
    context = new TSpDrawContext;
    context->cells = cells;
    RangeToRect(cells, &context->area);
    if (!unionsVisible || !sheet || !sheet->Unions()) return true;
    // Unions that reach into the area are drawn whole: their cells join the area, and their
    // inner edges get no grid line.
    CUnionList* unions = sheet->Unions();
    std::vector<T2DRange> clipped;
    const int32_t n = unions->Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!unions->GetRefAt(i, &u) || u.range.planeStart > plane || u.range.planeEnd <= plane)
            continue;
        if (!static_cast<const T2DRange&>(u.range).Intersects(cells)) continue;
        const T2DRange shown = ClipToView(u);
        if (shown.colStart >= shown.colEnd || shown.rowStart >= shown.rowEnd) continue;
        context->cells |= shown;
        clipped.push_back(shown);
    }
    RangeToRect(context->cells, &context->area);
    for (const T2DRange& u : clipped)
        for (int16_t row = u.rowStart; row < u.rowEnd; ++row)
            for (int16_t col = u.colStart; col < u.colEnd; ++col) {
                if (row != u.rowStart) context->Suppress(col, row, false);
                if (col != u.colStart) context->Suppress(col, row, true);
            }
    return true;
}

bool CSpView::MakeDrawContext(IFocus* focus) {
    if (!focus) {
        DeleteDrawContext();
        return false;
    }
    TRect clip(0, 0, Size().x, Size().y);
    focus->GetClipBounds(&clip);
    clip.left = std::max<Fixed>(clip.left, 0);
    clip.top = std::max<Fixed>(clip.top, 0);
    int16_t col = 0, row = 0;
    if (clip.right <= clip.left || clip.bottom <= clip.top ||
        !CellAtPoint(clip.left, clip.top, &col, &row, nullptr, nullptr, nullptr)) {
        DeleteDrawContext();
        return false;
    }
    const T2DRange shown = VisibleRange();
    int16_t endCol = 0, endRow = 0;
    CellAtPoint(clip.right, clip.bottom, &endCol, &endRow, nullptr, nullptr, nullptr);
    endCol = std::min<int16_t>(S16(std::max(endCol, col) + 1), shown.colEnd);
    endRow = std::min<int16_t>(S16(std::max(endRow, row) + 1), shown.rowEnd);
    T2DRange area;
    area.colStart = std::max(col, shown.colStart);
    area.rowStart = std::max(row, shown.rowStart);
    area.colEnd = endCol;
    area.rowEnd = endRow;
    return MakeDrawContext(area);
}

// ---- the passes ----

void CSpView::Draw(IFocus* focus, uint16_t pass) {
    // A split view draws nothing itself: its panes draw the cells.
    if (!focus || split) return;
    if (!(pass & kDrawContinued)) {
        CView::Draw(focus, pass);
        if (!sheet) return;
        const bool description = hiliteMode == kSpHiliteNone && !focus->IsPrinting() &&
                                 (sheet->ComponentFlags() & kComponentShowsDescription);
        if (description) {
            if (pass & kPassAfter)
                sheet->DrawDefaultDescription(focus, Size(), kSpStringList, kSpStrDescription,
                                              SpModuleDomain(),
                                              ContainerIndex() != 0 && Piece() != 0);
            return;
        }
    } else if (!context) {
        return;
    }
    EnsureGeometry();
    if (pass & kPassBefore) {
        if (!MakeDrawContext(focus)) return;
        if (focus->IsPrinting()) {
            const T3DRange drawn =
                T3DRange::Of(context->cells.colStart, context->cells.rowStart, plane,
                             context->cells.colEnd, context->cells.rowEnd, S16(plane + 1));
            RecordNamePageRefs(sheet, drawn, focus);
        }
        if (!(state & kSpViewNoBackgrounds)) DrawBackgrounds(focus);
        if (hiliteMode == 0) hiliteMode = DesiredHilite();
        // The selection belongs to the screen: a printed or exported view shows the cells only.
        if ((hiliteMode != kSpHiliteNone || heldSelection) && !focus->IsPrinting())
            DrawSelection(focus);
        if (!(state & kSpViewNoValues)) DrawCellValues(focus);
    }
    if (pass & kPassAfter) {
        // A draw that begins with this pass makes its context here.
        if (!context && !MakeDrawContext(focus)) return;
        if (MivoViewFlags() & kMivoViewEmbeddedDisplay) return;
        if (!(state & kSpViewNoBorders)) DrawBorders(focus);
        // The outlines of the sheet's section addresses, on the screen while they are shown.
        if (!focus->IsPrinting() && (state & kSpViewAddressFrames) == kSpViewAddressFrames)
            DrawAddressOutlines(focus, 3, true, nullptr);
    }
    if (pass & kPassOverSubView) {
        if (!context) return;
        if (hiliteMode != kSpHiliteNone && !focus->IsPrinting()) DrawSideMarks(focus);
        DeleteDrawContext();
    }
}

void CSpView::DrawBackgrounds(IFocus* focus) {
    if (!context || !focus || !sheet) return;
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    CDrawStyleList* styles = DrawStyleListOf(sheet);
    if (!fills || !styles) return;
    const T2DRange& cells = context->cells;
    // A transparent fill leaves the view's own background.
    const auto paint = [&](const T2DRange& r, int16_t fill) {
        if (fill == 0 || r.colStart >= r.colEnd || r.rowStart >= r.rowEnd ||
            styles->IsTransparent(fill))
            return;
        TRect rect;
        RangeToRect(r, &rect);
        RShape shape(kShapeRect, &rect, kShapeCopy);
        styles->Draw(fill, shape, kFillPaint, focus, nullptr);
    };
    const auto onPlane = [&](const T3DRange& r) {
        return r.planeStart <= plane && r.planeEnd > plane;
    };
    // The cells of one patch are one shape, so that its gradient runs across all of them: the
    // patch is drawn once, over the visible part of all its pieces, where its first piece
    // stands among the filled ranges (later ones are drawn over it).
    std::map<int16_t, T2DRange> patchAreas;
    for (const auto& [range, record] : fills->Patches()) {
        if (record.patch == 0 || !onPlane(range)) continue;
        const T2DRange piece = static_cast<const T2DRange&>(range);
        auto found = patchAreas.find(record.patch);
        if (found == patchAreas.end())
            patchAreas.emplace(record.patch, piece);
        else
            found->second |= piece;
    }
    paint(cells, fills->Default());
    const T2DRange visible = VisibleRange();
    for (const auto& [range, record] : fills->Patches()) {
        if (!onPlane(range)) continue;
        const T2DRange piece = static_cast<const T2DRange&>(range);
        if (!piece.Intersects(cells)) continue;
        if (record.patch == 0) {
            paint(piece & cells, record.fill);
            continue;
        }
        const auto area = patchAreas.find(record.patch);
        if (area == patchAreas.end()) continue; // drawn already
        paint(area->second & visible, record.fill);
        patchAreas.erase(area);
    }
}

// ---- grid lines and borders ----

void CSpView::DrawGridLine(IFocus* focus, RShape& line, bool title) {
    if (focus->IsPrinting())
        line.SetInk(kGrayInks[6].Record() ? kGrayInks[6].Record() : GridInk(1).Record());
    else
        line.SetInk(title ? kGrayInks[8].Record() : GridInk(1).Record());
    if (!line.HasInk()) line.SetInk(GridInk(1).Record());
    line.SetFill(kFillPaint);
    focus->DrawShape(line);
}

void CSpView::DrawBorders(IFocus* focus) {
    if (!context) return;
    const T2DRange& cells = context->cells;
    const TPoint extent = Size();
    // A piece of one device point at the leading edge of each line, broken where the edge lies
    // inside a union or a text extension.
    const auto pieces = [&](bool columnEdges) {
        const int16_t lineFrom = columnEdges ? cells.colStart : cells.rowStart;
        const int16_t lineTo = columnEdges ? cells.colEnd : cells.rowEnd;
        const int16_t runFrom = columnEdges ? cells.rowStart : cells.colStart;
        const int16_t runTo = columnEdges ? cells.rowEnd : cells.colEnd;
        for (int16_t i = lineFrom; i <= lineTo; ++i) {
            const Fixed at = CachedOffset(i, !columnEdges);
            if (at < 0 || at >= (columnEdges ? extent.x : extent.y)) continue;
            int16_t start = runFrom;
            for (int16_t j = runFrom; j <= runTo; ++j) {
                const bool cut =
                    j == runTo || (i < lineTo && (columnEdges ? VerticalLineSuppressed(i, j)
                                                              : HorizontalLineSuppressed(j, i)));
                if (!cut) continue;
                if (j > start) {
                    const Fixed from = std::max<Fixed>(CachedOffset(start, columnEdges), 0);
                    const Fixed to =
                        std::min(CachedOffset(j, columnEdges), columnEdges ? extent.y : extent.x);
                    if (to > from) {
                        TRect r = columnEdges ? TRect(at, from, at + kFixedOne, to)
                                              : TRect(from, at, to, at + kFixedOne);
                        RShape line(kShapeRect, &r, kShapeCopy);
                        DrawGridLine(focus, line, false);
                    }
                }
                start = static_cast<int16_t>(j + 1);
            }
        }
    };
    // The grid lines of each orientation: on the screen unless the sheet leaves them out, in
    // print (and the printed look) only when the sheet asks for them.
    const uint32_t flags = sheet ? sheet->SpreadsheetFlags() : 0;
    const bool printing = Printing(focus, sheet);
    const bool vertical =
        printing ? (flags & kSpFlagPrintVerticalGrid) != 0 : (flags & kSpFlagNoVerticalGrid) == 0;
    const bool horizontal = printing ? (flags & kSpFlagPrintHorizontalGrid) != 0
                                     : (flags & kSpFlagNoHorizontalGrid) == 0;
    if (vertical) pieces(true);
    if (horizontal) pieces(false);
    DrawCellBorders(focus);
}

void CSpView::DrawCellBorders(IFocus* focus) {
    CSpMatrixBorderMgr* manager = sheet ? sheet->BorderMatrixMgr() : nullptr;
    CDrawStyleList* styles = sheet ? DrawStyleListOf(sheet) : nullptr;
    if (!context || !focus || !manager || !styles || manager->HasNoBorders()) return;
    const T2DRange& cells = context->cells;
    const TPoint extent = Size();
    // One side along its segment; a partial side leaves its share out at the near end (or
    // with bit 7 at the far end).
    const auto drawSide = [&](const TSpBorderSide& side, bool columnEdges, Fixed at, Fixed from,
                              Fixed to) {
        if (side.style <= 0) return;
        const int32_t share = side.partial & 0x7F;
        if (share) {
            const Fixed cut = static_cast<Fixed>((int64_t{to - from} * share + 50) / 100);
            if (side.partial & 0x80)
                to -= cut;
            else
                from += cut;
        }
        TLine l = columnEdges ? TLine{at, from, at, to} : TLine{from, at, to, at};
        RShape line(kShapeLine);
        line.SetLine(&l, kShapeCopy);
        styles->Draw(side.style, line, kFillOpenFrame, focus);
    };
    const auto drawLines = [&](bool columnEdges) {
        const CSpMatrixBorderList* list =
            columnEdges ? manager->FirstBorderList() : manager->SecondBorderList();
        if (!list || list->IsAllDefault()) return;
        const int16_t lineFrom = columnEdges ? cells.colStart : cells.rowStart;
        const int16_t lineTo = columnEdges ? cells.colEnd : cells.rowEnd;
        const int16_t runFrom = columnEdges ? cells.rowStart : cells.colStart;
        const int16_t runTo = columnEdges ? cells.rowEnd : cells.colEnd;
        for (int16_t i = lineFrom; i <= lineTo && i <= kSpEndLine; ++i) {
            const Fixed at = CachedOffset(i, !columnEdges);
            // A line on the sheet's trailing edge shows although the edge may lie a little
            // beyond the view (its size is measured apart from the cells' offsets).
            if (at < 0 || at > (columnEdges ? extent.x : extent.y) + kSpEdgeLineReach) continue;
            TSpNewMatrixIterator walk(list, T3DRange::Of(runFrom, i, plane, runTo,
                                                         static_cast<int16_t>(i + 1),
                                                         static_cast<int16_t>(plane + 1)));
            TSpBorderEdge e;
            T3DRange box;
            while (walk.PlusPlus(&e, &box)) {
                if ((e.flags & kBorderMarks) || (!e.a.style && !e.b.style)) continue;
                // The losing side first, the winner over it; without a winner side A last.
                const bool bWins = (e.flags & kBorderWinnerMask) == kBorderWinnerB;
                const TSpBorderSide& first = bWins ? e.a : e.b;
                const TSpBorderSide& second = bWins ? e.b : e.a;
                // The segment is cut where the line runs inside a merged cell or a text.
                int16_t start = box.colStart;
                for (int16_t j = box.colStart; j <= box.colEnd; ++j) {
                    const bool cut =
                        j == box.colEnd || (columnEdges ? VerticalLineSuppressed(i, j)
                                                        : HorizontalLineSuppressed(j, i));
                    if (!cut) continue;
                    const Fixed from = std::max<Fixed>(CachedOffset(start, columnEdges), 0);
                    const Fixed to =
                        std::min(CachedOffset(j, columnEdges), columnEdges ? extent.y : extent.x);
                    if (j > start && to > from) {
                        drawSide(first, columnEdges, at, from, to);
                        if (!(second == first)) drawSide(second, columnEdges, at, from, to);
                    }
                    start = static_cast<int16_t>(j + 1);
                }
            }
        }
    };
    // Horizontal lines first and the vertical ones over them, unless the sheet asks the
    // other way round.
    const bool verticalFirst = (sheet->SpreadsheetFlags() & kSpFlagVerticalBordersFirst) != 0;
    drawLines(verticalFirst);
    drawLines(!verticalFirst);
}

int32_t CSpView::DrawAddressOutlines(IFocus* focus, int kind, bool draw, const TPoint* hit) {
    if (!draw) {
        Invalidate(focus, nullptr, 1);
        return 0;
    }
    CSpReferenceList* refs = sheet ? sheet->ReferenceList() : nullptr;
    if (!refs || !focus) return 0;
    const int32_t wanted = kind == 2 ? kRefKindSection2 : kRefKindSection;
    const int32_t n = refs->Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange ref;
        if (!refs->GetRefAt(i, &ref) || ref.RefKind() != wanted) continue;
        if (ref.range.planeStart > plane || ref.range.planeEnd <= plane) continue;
        TRect r;
        RangeToRect(ref.range, &r);
        r &= TRect(0, 0, Size().x, Size().y);
        if (r.Empty()) continue;
        if (hit && r.Contains(*hit)) return static_cast<int32_t>(ref.DependencyIndex());
        RShape outline(kShapeRect, &r, kShapeCopy);
        outline.SetFill(kFillClosedFrame);
        outline.SetInk(GridInk(1).Record());
        focus->DrawShape(outline);
    }
    return 0;
}

// ---- cell values ----

void CSpView::DrawCellValues(IFocus* focus) {
    if (!context || !focus || !sheet) return;
    const uint32_t visibility = sheet->ContentsVisibility();
    if (visibility == kSpVisibilityNowhere) return;
    if (Printing(focus, sheet) && !CSpContents::VisibilityPrintsValues(visibility)) return;
    // A sheet that holds no value yet has no tree, but may be typed into.
    CSpValueTree* tree = sheet->Tree();
    // The ranges to draw: those the context names, or its area, in the view's plane.
    std::vector<T3DRange> ranges;
    if (context->ranges) {
        for (int32_t i = 0; i < context->ranges->Count(); ++i) {
            T3DRange r = context->ranges->At(i);
            r.planeStart = plane;
            r.planeEnd = S16(plane + 1);
            ranges.push_back(r);
        }
    } else {
        ranges.push_back(T3DRange::Of(context->cells.colStart, context->cells.rowStart, plane,
                                      context->cells.colEnd, context->cells.rowEnd,
                                      S16(plane + 1)));
    }
    // The cell being typed into shows the text typed so far, not its stored value (on the
    // screen only: a printed sheet shows what is stored).
    const CSpSelection* selection = CSpSelection::TypingSelectionOf(sheet);
    const bool typing = selection && !focus->IsPrinting() && selection->EditCell().plane == plane;
    const T3DCoords typedCell = typing ? selection->EditCell() : T3DCoords();
    const auto isTyped = [&](const T3DCoords& c) {
        return typing && c.col == typedCell.col && c.row == typedCell.row;
    };
    for (const T3DRange& range : ranges) {
        if (!tree) break;
        TSPVRIterator walk(tree, &range);
        int32_t index = 0;
        TCellDataSp data;
        T3DCoords at;
        while (walk.PlusPlus(index, &data, &at)) {
            const uint16_t kind = data.flags & kCellKindMask;
            if (kind == kCellKindNone || isTyped(at)) continue;
            if (kind == kCellKindTenant) {
                const TCellStyle style = sheet->CellStyleOf(at);
                const uint32_t v = Visibility(style);
                if (v == kStyleHidden || (v == kStyleNotPrinted && focus->IsPrinting())) continue;
                if (CView* tenant = TenantView(&at, index, 0)) tenant->Release();
                continue;
            }
            if (kind == kCellKindCovered) {
                // A text from another cell covers this one: drawn from the covered cell at the
                // range's edge when its origin lies outside the range.
                const bool vertical = data.flags & kCellVerticalText;
                const int16_t origin = static_cast<int16_t>(data.value1);
                const int16_t first = vertical ? range.rowStart : range.colStart;
                const int16_t end = vertical ? range.rowEnd : range.colEnd;
                const int16_t here = vertical ? at.row : at.col;
                const bool before = origin < first && here == first;
                const bool after = origin >= end && here == end - 1;
                if (!before && !after) continue;
                T3DCoords from = at;
                (vertical ? from.row : from.col) = origin;
                // The cell being typed into shows its typed text, drawn below.
                if (isTyped(from)) continue;
                const int32_t fromIndex = sheet->GetValueIndex(from);
                if (fromIndex <= 0) continue;
                EnsureCellCached(from.col, from.row);
                DrawCell(focus, from, fromIndex);
                continue;
            }
            DrawCell(focus, at, index);
        }
    }
    // The typed text may run on into the area from a cell outside it: any range on its row
    // draws it (the focus clips it to the area).
    if (typing && std::any_of(ranges.begin(), ranges.end(), [&](const T3DRange& r) {
            return r.rowStart <= typedCell.row && typedCell.row < r.rowEnd;
        })) {
        const std::u16string typed = selection->EditText();
        EnsureCellCached(typedCell.col, typedCell.row);
        DrawCell(focus, typedCell, sheet->GetValueIndex(typedCell), &typed);
    }
    if (unionsVisible && !context->ranges) DrawUnionAnchors(focus);
}

void CSpView::DrawUnionAnchors(IFocus* focus) {
    CUnionList* unions = sheet->Unions();
    if (!unions) return;
    const int32_t n = unions->Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!unions->GetRefAt(i, &u) || u.range.planeStart > plane || u.range.planeEnd <= plane)
            continue;
        const T2DCoords anchor{u.range.colStart, u.range.rowStart};
        if (context->cells.Contains(anchor) ||
            !static_cast<const T2DRange&>(u.range).Intersects(context->cells))
            continue;
        const T3DCoords cell(anchor.col, anchor.row, plane);
        const int32_t index = sheet->GetValueIndex(cell);
        if (index <= 0) continue;
        T3DCoords tenantCell;
        if (sheet->TenantCellOfIndex(index, &tenantCell)) {
            if (CView* tenant = TenantView(&cell, index, 0)) tenant->Release();
            continue;
        }
        DrawCell(focus, cell, index);
    }
}

bool CSpView::ExtendTextRect(const T3DCoords& cell, uint16_t flags, TRect* clip, bool mark) {
    const bool vertical = flags & kCellVerticalText;
    const int16_t self = vertical ? cell.row : cell.col;
    // A cell typed into shows its typed text: a neighbour's text stops before it.
    const CSpSelection* typing = CSpSelection::TypingSelectionOf(sheet);
    const auto covered = [&](int16_t i) {
        T3DCoords c = cell;
        (vertical ? c.row : c.col) = i;
        if (editor && cursorCell == static_cast<const T2DCoords&>(c)) return false;
        if (typing && typing->EditCell() == c) return false;
        const int32_t index = sheet->GetValueIndex(c);
        if (index <= 0) return false;
        TExtendedDataParams data;
        sheet->GetCellViaIndex(index, &data);
        const bool joins = data.Kind() == kCellKindCovered &&
                           (data.flags & kCellVerticalText) == (flags & kCellVerticalText) &&
                           static_cast<int16_t>(data.value1) == self;
        FreeExtendedData(&data);
        return joins;
    };
    return RunOnRect(cell, vertical, flags & kCellExtendsBack, flags & kCellExtendsForward,
                     std::numeric_limits<Fixed>::min(), std::numeric_limits<Fixed>::max(), covered,
                     clip, mark);
}

bool CSpView::RunOnRect(const T3DCoords& cell, bool vertical, bool back, bool forward, Fixed from,
                        Fixed to, const std::function<bool(int16_t)>& joins, TRect* clip,
                        bool mark) {
    const int16_t self = vertical ? cell.row : cell.col;
    const T2DRange shown = VisibleRange();
    const auto edgeOf = [&](int16_t i) {
        EnsureCellCached(vertical ? 0 : i, vertical ? i : 0);
        return CachedOffset(i, vertical);
    };
    const auto suppress = [&](int16_t i) {
        if (!mark || !context) return;
        if (vertical)
            context->Suppress(cell.col, i, false);
        else
            context->Suppress(i, cell.row, true);
    };
    Fixed& lo = vertical ? clip->top : clip->left;
    Fixed& hi = vertical ? clip->bottom : clip->right;
    if (back)
        for (int16_t i = S16(self - 1);
             i >= (vertical ? shown.rowStart : shown.colStart) && lo > from && joins(i); --i) {
            lo = edgeOf(i);
            suppress(S16(i + 1));
        }
    const int16_t last = vertical ? shown.rowEnd : shown.colEnd;
    int16_t next = S16(self + 1);
    if (forward)
        for (; next < last && hi < to && joins(next); ++next) {
            hi = edgeOf(S16(next + 1));
            suppress(next);
        }
    // The run ends at the visible edge: a text that runs on beyond it is cut there.
    TRect visibleRect;
    RangeToRect(shown, &visibleRect);
    const Fixed lowest = vertical ? visibleRect.top : visibleRect.left;
    Fixed highest = vertical ? visibleRect.bottom : visibleRect.right;
    if (forward && next == last && next <= kSpLastIndex && hi < to && joins(next))
        highest = std::min(highest, vertical ? Size().y : Size().x);
    bool cut = false;
    if (lo < lowest) {
        lo = lowest;
        cut = true;
    }
    if (hi > highest) {
        hi = std::max(highest, lo);
        cut = true;
    }
    return cut;
}

void CSpView::DrawCell(IFocus* focus, const T3DCoords& cell, int32_t index,
                       const std::u16string* typed) {
    if (editor && cursorCell == static_cast<const T2DCoords&>(cell)) return;
    TExtendedDataParams data;
    if (index > 0) sheet->GetCellViaIndex(index, &data);
    struct TFree {
        TExtendedDataParams* d;
        ~TFree() { FreeExtendedData(d); }
    } freeData{&data};
    // Text being typed is arranged as a text of the cell, within the cell alone.
    const uint16_t kind = typed ? kCellKindText : data.Kind();
    if (typed && (typed->empty() || data.Kind() == kCellKindTenant)) return;
    if (kind == kCellKindNone || kind == kCellKindTenant) return;
    const TCellStyle style = sheet->CellStyleOf(cell);
    const uint32_t visibility = Visibility(style);
    const bool printing = Printing(focus, sheet);
    if (visibility == kStyleHidden || (visibility == kStyleNotPrinted && printing)) return;
    // Zeros hidden by the style: numbers, times and 32-bit values, never dates.
    if (style.flags & kStyleZeroAsEmpty) {
        if (kind == kCellKindFixed && data.value1 == 0) return;
        if ((kind == kCellKindDouble || kind == kCellKindTime) && data.Double() == 0.0) return;
    }
    bool clipped = false;
    TRect cellRect, clip;
    TRefRange u;
    const bool anchor = (data.flags & kCellHasUnion) && data.unionIndex > 0 && sheet->Unions() &&
                        sheet->Unions()->GetRefAt(static_cast<int32_t>(data.unionIndex), &u);
    if (anchor) {
        const T2DRange shown = ClipToView(u);
        RangeToRect(shown, &cellRect);
        clip = cellRect;
        clipped = !(shown == static_cast<const T2DRange&>(u.range));
        // The whole union is where the text is arranged; the visible part is the clip.
        cellRect = TRect(EdgeOf(u.range.colStart, false), EdgeOf(u.range.rowStart, true),
                         EdgeOf(u.range.colEnd, false), EdgeOf(u.range.rowEnd, true));
    } else {
        CellRect(cell, &cellRect, 0);
        clip = cellRect;
        if (typed)
            clipped = true;
        else if (data.flags & (kCellExtendsBack | kCellExtendsForward))
            clipped = ExtendTextRect(cell, data.flags, &clip, true);
    }
    // The text.
    std::u16string text;
    if (kind == kCellKindSmallText || kind == kCellKindSmallText2) {
        focus->SaveState();
        try {
            if (RichTextDrawer()) RichTextDrawer()(this, focus, cell, clip);
        } catch (CException* e) {
            // A part that fails to draw leaves the cell empty and the rest of the sheet drawn.
            e->Release();
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
        return;
    }
    if (typed) {
        text = *typed;
    } else {
        CStr str;
        sheet->Data2CStr(&data, &cell, &str, true);
        text = str.ToUTF16();
    }
    if (text.empty()) return;
    int8_t unknown = -1;
    int8_t& measurable = context ? context->measurable : unknown;
    RShape shape(kEncodingUnicode, static_cast<int32_t>(text.size() * 2), text.data(), nullptr,
                 kShapeCopy);
    // A style of the cell's own also gives the case, colour and lines of its text.
    CCharStyle* charStyle = CellCharStyle(sheet, style);
    RStyle textStyle = StyleCellText(shape, charStyle, sheet);
    Fixed width = TextWidth(shape, static_cast<int32_t>(text.size()), &measurable);
    // The arrangement of the text in its cell (a merged cell's whole union).
    TCellArangementPB pb;
    T2DRange lines;
    lines.colStart = anchor ? u.range.colStart : cell.col;
    lines.rowStart = anchor ? u.range.rowStart : cell.row;
    lines.colEnd = anchor ? u.range.colEnd : S16(cell.col + 1);
    lines.rowEnd = anchor ? u.range.rowEnd : S16(cell.row + 1);
    sheet->FillCellArangement(lines, &pb);
    pb.kind = kind;
    pb.style = &style;
    pb.cellRect = &cellRect;
    const TCharStyleMetric metric = CellTextMetric(textStyle);
    pb.textMetric = &metric;
    pb.textWidth = width;
    // The decimal point of the text: a formatted number always writes '.' (a ',' groups its
    // thousands); the general form never groups, its point is either.
    const bool formatted = style.numberFormat != 0 && sheet->NumberFormats();
    const char16_t* pointChars = formatted ? u"." : u".,";
    const auto tailOf = [&](const std::u16string& t) {
        const size_t point = t.find_last_of(pointChars);
        if (point == std::u16string::npos) return Fixed(0);
        RShape tail(kEncodingUnicode, static_cast<int32_t>((t.size() - point) * 2),
                    t.data() + point, nullptr, kShapeCopy);
        tail.SetStyle(textStyle.Record());
        return TextWidth(tail, static_cast<int32_t>(t.size() - point), &measurable);
    };
    const bool decimal = style.HorizontalAlign() == kStyleAlignDecimal;
    if (decimal) pb.decimalTail = tailOf(text);
    CSpContents::CalculateCellArangement(&pb);
    const bool across = pb.angle == kCellAngleQuarter || pb.angle == kCellAngleThreeQuarters;
    const Fixed available = std::max<Fixed>(
        across ? pb.inner.bottom - pb.inner.top : pb.inner.right - pb.inner.left, 0);
    const bool number = kind == kCellKindFixed || kind == kCellKindDouble;
    // A fill character repeats to the cell's width.
    if (number && width <= available) {
        const std::u16string filled = FilledNumberText(sheet, data, style, available, textStyle);
        if (!filled.empty() && filled != text) {
            text = filled;
            shape.SetText(kEncodingUnicode, static_cast<int32_t>(text.size() * 2), text.data(),
                          nullptr, kShapeCopy);
            width = TextWidth(shape, static_cast<int32_t>(text.size()), &measurable);
            pb.textWidth = width;
            pb.decimalTail = decimal ? tailOf(text) : 0;
            CSpContents::CalculateCellArangement(&pb);
        }
    }
    // A decimal-aligned number fits only when its digits on both sides of the column's decimal
    // place stay inside the cell: else it would lose digits at the cell's edge.
    const bool overruns =
        number && decimal && !across && !style.VerticalOrientation() &&
        (pb.decimalTail > pb.decimalPos || width + pb.decimalPos - pb.decimalTail > available);
    if (number && (width > available || overruns)) {
        // The overflow form: as many '#' as the width takes.
        const Fixed one =
            std::max<Fixed>(TextWidth(shape, 1, &measurable) /
                                std::max<int32_t>(1, static_cast<int32_t>(text.size())),
                            1);
        RShape hash(kEncodingUnicode, 2, u"#", nullptr, kShapeCopy);
        hash.SetStyle(textStyle.Record());
        const Fixed hashWidth = std::max<Fixed>(TextWidth(hash, 1, &measurable), one);
        const int32_t fit = std::max<int32_t>(1, available / hashWidth);
        text.assign(static_cast<size_t>(fit), u'#');
        shape.SetText(kEncodingUnicode, static_cast<int32_t>(text.size() * 2), text.data(), nullptr,
                      kShapeCopy);
        width = TextWidth(shape, fit, &measurable);
        pb.textWidth = width;
        pb.decimalTail = decimal ? tailOf(text) : 0;
        CSpContents::CalculateCellArangement(&pb);
        clipped = true;
    } else if (typed && pb.angle == kCellAngleNone) {
        // Text being typed runs on over the empty neighbours its line reaches, as it will
        // once it is stored.
        ExtendTypedRect(cell, pb.x, pb.x + width, &clip, true);
    } else if (pb.clipped) {
        // The text does not fit its cell: its extension, when it has one, is where it shows.
        // A line that only reaches into the cell's margins needs no cut.
        const Fixed a = metric.values[kMetricAscent], d = metric.values[kMetricDescent];
        const bool leaves = across ? pb.x - a < cellRect.left || pb.x + a > cellRect.right
                                   : pb.y - a < cellRect.top || pb.y + d > cellRect.bottom;
        if (width > available || leaves) clipped = true;
    }
    // The origin stands on whole points, where the glyphs draw crisply.
    const auto whole = [](Fixed v) { return (v + kFixedOne / 2) & ~(kFixedOne - 1); };
    TPoint anchorPoint(whole(pb.x), whole(pb.y));
    shape.SetText(kEncodingUnicode, static_cast<int32_t>(text.size() * 2), text.data(),
                  &anchorPoint, kShapeCopy);
    if (pb.angle != kCellAngleNone) {
        RTransform turn;
        turn.Init();
        turn.Rotate(pb.angle, &anchorPoint);
        shape.SetTransform(turn.Record());
    }
    // A number shows in the colour its format names for it, else in the style's.
    RInk formatInk;
    const bool formatColoured = !typed && FormatColourInk(sheet, data, style, &formatInk);
    shape.SetInk(formatColoured ? formatInk.Record() : TextInk().Record());
    if (clipped) {
        focus->SaveState();
        RShape clipShape(kShapeRect, &clip, kShapeCopy);
        focus->ClipShape(0, clipShape, 0);
    }
    try {
        // The text was set again after measuring: its case is applied once more.
        if (charStyle)
            charStyle->DrawXtraStyles(shape, focus, anchorPoint, false, nullptr, !formatColoured);
        else
            focus->DrawShape(shape);
    } catch (...) {
        if (clipped) focus->RestoreState();
        throw;
    }
    if (clipped) focus->RestoreState();
}

bool CSpView::TypedCellJoins(const T3DCoords& owner, int16_t col) {
    const T3DCoords c(col, owner.row, owner.plane);
    if (editor && cursorCell == static_cast<const T2DCoords&>(c)) return false;
    if (sheet->IsCellInUnion(c, nullptr)) return false;
    const int32_t index = sheet->GetValueIndex(c);
    if (index <= 0) return true;
    TExtendedDataParams data;
    sheet->GetCellViaIndex(index, &data);
    const uint16_t kind = data.Kind();
    // A cell that the owner's stored text covers is free for the typed text as well.
    const bool joins =
        kind == kCellKindNone || (kind == kCellKindCovered && !(data.flags & kCellVerticalText) &&
                                  static_cast<int16_t>(data.value1) == owner.col);
    FreeExtendedData(&data);
    return joins;
}

void CSpView::ExtendTypedRect(const T3DCoords& cell, Fixed from, Fixed to, TRect* clip, bool mark) {
    if (!sheet || !clip) return;
    RunOnRect(
        cell, false, true, true, from, to, [&](int16_t col) { return TypedCellJoins(cell, col); },
        clip, mark);
}

Fixed CSpView::EdgeOf(int16_t index, bool rows) {
    const TCache& c = Cache(rows);
    if (c.offsets.empty()) return 0;
    const auto clamp = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    if (index < c.start)
        return clamp(c.offsets.front() - sheet->CellDistance(index, c.start, rows));
    if (index > c.end) return clamp(c.offsets.back() + sheet->CellDistance(c.end, index, rows));
    return c.offsets[static_cast<size_t>(index - c.start)];
}

namespace {

// A rich-text cell draws its part of the sheet's small-text server inside the clip, placed in
// its cell (a merged cell's union) by the cell's alignment and rotation.
void DrawStoredTextPart(CSpView* view, IFocus* focus, const T3DCoords& cell, const TRect& clip) {
    CSpContents* sheet = view->Sheet();
    CSmallText* server = sheet ? sheet->RichTextServer() : nullptr;
    const int32_t index = server ? sheet->GetValueIndex(cell) : 0;
    if (index <= 0) return;
    TExtendedDataParams record;
    sheet->GetCellViaIndex(index, &record);
    const uint16_t kind = record.Kind();
    const auto part = static_cast<uint32_t>(record.value1);
    FreeExtendedData(&record);
    if ((kind != kCellKindSmallText && kind != kCellKindSmallText2) || !server->PartExists(part))
        return;
    T2DRange lines;
    const TRect area = sheet->CellArea(cell, &lines);
    TRect first;
    view->CellRect(static_cast<const T2DCoords&>(cell), &first, 0);
    const TRect placed(first.left, first.top, first.left + area.right, first.top + area.bottom);
    TCellArangementPB pb;
    const TCellStyle style = sheet->CellStyleOf(cell);
    sheet->FillCellArangement(lines, &pb);
    pb.kind = kind;
    pb.style = &style;
    pb.cellRect = &placed;
    pb.wantPosition = true;
    // A kept decimal alignment stands at the column's decimal position.
    pb.decimalTail = pb.decimalPos;
    TSmallTextMetrics extent;
    server->SmallTextMetrics(part, &extent, 0, 0, false);
    pb.textExtent = &extent;
    CSpContents::CalculateCellArangementForST(&pb);
    // A part not laid out in the unbounded frame of its cell's arrangement (one the cell's
    // layout has not reached yet) keeps its own area from the cell's left.
    TPoint size;
    server->CalcAreaSize(part, &size);
    Fixed x = pb.x;
    if (kind == kCellKindSmallText && pb.angle == kCellAngleNone && size.x < kCellUnboundedSide &&
        !style.VerticalOrientation())
        x = pb.margins.left;
    TRect within = clip;
    RShape clipShape(kShapeRect, &within, kShapeCopy);
    focus->ClipShape(0, clipShape, 0);
    const TPoint origin(pb.textRect.left + x, pb.textRect.top + pb.y);
    if (pb.angle == kCellAngleNone) {
        server->DrawSmallText(part, origin, view, focus, nullptr);
        return;
    }
    RTransform turn;
    turn.Init();
    const TPoint pivot(pb.textRect.left, pb.textRect.top);
    turn.Rotate(pb.angle, &pivot);
    server->DrawSmallText(part, origin, view, focus, turn.Record());
}

} // namespace

CSpView::TRichTextDrawer& CSpView::RichTextDrawer() {
    static TRichTextDrawer drawer = &DrawStoredTextPart;
    return drawer;
}

// ---- invalidation ----

IFocus* CSpView::InvalidationFocus(IFocus* given) {
    IFocus* focus = given ? given : Focus(kFocusEvenHidden);
    if (!focus) ThrowError(kStatusMissing);
    TempRef<Sorvex::IDisplayFocus> display;
    if (!display.AcquireFrom(focus, Sorvex::kIID_IDisplayFocus)) {
        if (!given) focus->Release();
        ThrowMissingInterface(Sorvex::kIID_IDisplayFocus);
    }
    if (given) focus->AddRef();
    return focus;
}

void CSpView::InvalidateRects(IFocus* focus, const std::vector<TRect>& rects) {
    if (!rects.empty()) Invalidate(focus, rects.data(), static_cast<int32_t>(rects.size()));
}

void CSpContents::DrawSimpleCellInAllViews(TUpdACellUpdParams* params, CObject* except) {
    if (!params) return;
    const T2DCoords at = params->coords;
    // The list may change while views redraw: a copy is walked.
    const std::vector<CSpView*> shown = views;
    for (CSpView* view : shown) {
        if (view == except || view->Plane() != params->coords.plane ||
            !view->VisibleRange().Contains(at))
            continue;
        try {
            view->UpdateCell(*params);
        } catch (CException* e) {
            // A view that has no focus to repaint on (not shown in a window) has nothing on
            // the screen to refresh; the written value stands.
            e->Release();
        }
    }
}

void CSpView::UpdateCell(const TUpdACellUpdParams& update) {
    if (IsA(kCOpenSpViewClassTag)) static_cast<COpenSpView*>(this)->CellChanged(update.coords);
    if (split) return;
    if (editor && cursorCell == static_cast<const T2DCoords&>(update.coords)) return;
    T3DRange range = update.changed;
    const bool cellOnly = range.colEnd <= range.colStart || range.rowEnd <= range.rowStart;
    if (cellOnly) range = update.coords;
    if (range.planeStart > plane || range.planeEnd <= plane) return;
    if (sheet && cellOnly && Visibility(sheet->CellStyleOf(update.coords)) == kStyleHidden) return;
    IFocus* focus = InvalidationFocus(nullptr);
    TRect r;
    RangeToRect(range, &r);
    if (cellOnly && sheet && update.record &&
        (update.record->flags & (kCellExtendsBack | kCellExtendsForward))) {
        TRect clip;
        CellRect(update.coords, &clip, 0);
        ExtendTextRect(update.coords, update.record->flags, &clip, false);
        r |= clip;
    }
    // The text being typed may run on over every free neighbour on its row, and may have
    // reached further before its last change.
    if (const CSpSelection* typing = cellOnly ? CSpSelection::TypingSelectionOf(sheet) : nullptr;
        typing && typing->EditCell() == update.coords) {
        TRect reach;
        CellRect(update.coords, &reach, 0);
        ExtendTypedRect(update.coords, std::numeric_limits<Fixed>::min(),
                        std::numeric_limits<Fixed>::max(), &reach, false);
        r |= reach;
        // A neighbour's stored text that runs over the cell stops before it while it is typed
        // into and runs on again after: its visible line is drawn again.
        if (const int32_t index = sheet->GetValueIndex(update.coords); index > 0) {
            TExtendedDataParams data;
            sheet->GetCellViaIndex(index, &data);
            const bool covered = data.Kind() == kCellKindCovered;
            const bool vertical = data.flags & kCellVerticalText;
            FreeExtendedData(&data);
            if (covered) {
                T2DRange line = VisibleRange();
                if (vertical) {
                    line.colStart = update.coords.col;
                    line.colEnd = S16(update.coords.col + 1);
                } else {
                    line.rowStart = update.coords.row;
                    line.rowEnd = S16(update.coords.row + 1);
                }
                TRect lineRect;
                RangeToRect(line, &lineRect);
                r |= lineRect;
            }
        }
    }
    try {
        Invalidate(focus, &r, 1);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
}

void CSpView::UpdateExtension(const TExtendedDataParams& cell) {
    if (!sheet || split) return;
    const T2DRange shown = VisibleRange();
    if (!shown.Contains(cursorCell)) return;
    const T3DCoords at(cursorCell.col, cursorCell.row, plane);
    uint16_t flags = cell.flags;
    T3DCoords origin = at;
    if (cell.Kind() == kCellKindCovered) {
        const bool vertical = cell.flags & kCellVerticalText;
        (vertical ? origin.row : origin.col) = static_cast<int16_t>(cell.value1);
        const int32_t index = sheet->GetValueIndex(origin);
        if (index <= 0) return;
        TExtendedDataParams data;
        sheet->GetCellViaIndex(index, &data);
        flags = data.flags;
        FreeExtendedData(&data);
        // Only the part of the origin's extension towards the cursor cell.
        if ((vertical ? origin.row : origin.col) < (vertical ? at.row : at.col))
            flags &= static_cast<uint16_t>(~kCellExtendsBack);
        else
            flags &= static_cast<uint16_t>(~kCellExtendsForward);
    } else if (!(cell.flags & (kCellExtendsBack | kCellExtendsForward))) {
        return;
    }
    IFocus* focus = InvalidationFocus(nullptr);
    TRect r;
    CellRect(at, &r, 0);
    TRect grown;
    CellRect(origin, &grown, 0);
    ExtendTextRect(origin, flags, &grown, false);
    r |= grown;
    try {
        Invalidate(focus, &r, 1);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
}
