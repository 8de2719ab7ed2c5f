/*
 * Draws the label band of a sheet ruler and answers the mouse there, for any view that describes
 * itself through `info`. Labels, HitAt and HiliteRects share one scheme: they walk the panes, take
 * each pane's visible line offsets and bring them into ruler coordinates with ToRuler, so what is
 * drawn and what is pressed line up. Draw paints from a cached list of tint rectangles, which
 * UpdateHilite compares and replaces when the selection changes. MouseDown turns a press into a
 * resize, a posted fit, or a line selection that TrackLines extends during the drag.
 */
#include "extensions/Spreadsheet/views/sp_ruler_handler.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/views/sp_ruler_resize.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_hit_test.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "ui/rulers/ruler.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions of the module's label metrics.
constexpr int kMetricBand = 0;
constexpr int kMetricColumnBaseline = 2;
constexpr int kMetricRowLeft = 3;
constexpr int kMetricRowRight = 4;
constexpr int kMetricRowMinimum = 5;
constexpr int kMetricOpeningGap = 10;
constexpr int kMetricClosingGap = 11;
// Without a module: a band of 13 points with the text's baseline 10 points down.
constexpr Fixed kDefaultBand = IntToFixed(13);
constexpr Fixed kDefaultBaseline = IntToFixed(10);
constexpr Fixed kDefaultAscent = IntToFixed(8);
// Per character, when the label style cannot measure.
constexpr Fixed kEstimatedDigitWidth = IntToFixed(6);
constexpr Fixed kOnePoint = IntToFixed(1);
// Grey steps of the band.
constexpr int kGreyBand = 1;
constexpr int kGreyTitle = 3;
constexpr int kGreyShadow = 3;
constexpr int kGreyTitleLight = 1;
constexpr int kGreyTitleShadow = 5;
constexpr int kGreyLine = 7;
// Negative, so it cannot index kGrayInks as kGreyBand or kGreyLine do; it is passed only to
// DrawRuler3DFrame.
constexpr int kWhite = -1;
constexpr int kEdgeAcross = 4;
constexpr int kEdgeBoundary = 0;
// The size properties of columns and rows, and the value that fits them to their cells.
constexpr uint32_t kPropRulerColumnWidth = 0x0146089A;
constexpr uint32_t kPropRulerRowHeight = 0x014608AA;
constexpr uint32_t kRulerSizeFit = 0x65466974; // 'eFit'

// Gives an empty style when there is no module or its title style has no record; callers test
// Record() before using it.
RStyle LabelStyle() {
    if (CSpModule::sSpModule && CSpModule::sSpModule->TitleStyle().Record())
        return CSpModule::sSpModule->TitleStyle();
    return RStyle();
}

// Falls back to an estimate when there is no style, when measuring throws, or when the result is
// not positive. At 6 points a character, a two-letter label then counts as 12 points.
Fixed LabelWidth(const std::u16string& text) {
    RStyle style = LabelStyle();
    Fixed width = 0;
    if (style.Record()) {
        try {
            width = style.TextWidth(CStr(text.c_str()));
        } catch (CException* e) {
            e->Release();
            width = 0;
        }
    }
    if (width <= 0)
        width = static_cast<Fixed>(static_cast<int64_t>(text.size()) * kEstimatedDigitWidth);
    return width;
}

RShape BandLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, int grey) {
    // The line is a local, so the shape is made with kShapeCopy: it is returned and outlives this
    // function.
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    shape.SetInk(kGrayInks[grey].Record());
    return shape;
}

void FillRect(IFocus* focus, TRect r, const RInk& ink) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

// Whole rows hold every column; whole columns every row.
bool HoldsAllLines(int16_t start, int16_t end) {
    // Two forms count as whole: the kSpWholeStart marker, whatever the end, and an explicit range
    // from the first line whose exclusive end reaches kSpEndLine.
    return start == kSpWholeStart || (start <= kSpFirstLine && end >= kSpEndLine);
}

} // namespace

// Reads the module afresh at each call, then replaces unusable values, so callers can lay out a
// band without asking whether there is a module.
TSpRulerMetrics TSpRulerMetrics::Current() {
    TSpRulerMetrics m;
    if (CSpModule* module = CSpModule::sSpModule) {
        m.bandThickness = module->Metric(kMetricBand);
        m.columnBaseline = module->Metric(kMetricColumnBaseline);
        m.rowLeftMargin = module->Metric(kMetricRowLeft);
        m.rowRightMargin = module->Metric(kMetricRowRight);
        m.rowMinimumWidth = module->Metric(kMetricRowMinimum);
        m.openingGap = module->Metric(kMetricOpeningGap);
        m.closingGap = module->Metric(kMetricClosingGap);
        m.digitAscent = module->DigitAscent();
        m.digitDescent = module->DigitDescent();
    }
    // A module that has not measured its title style yet leaves the text above the band.
    if (m.bandThickness <= 0) m.bandThickness = kDefaultBand;
    // Has to follow the band's own fallback, since it is tested against half the final thickness.
    // With a band of 13 points the limit is 6.5: a baseline at 5 points becomes 10, one at 9
    // stays.
    if (m.columnBaseline <= m.bandThickness / 2) m.columnBaseline = kDefaultBaseline;
    if (m.digitAscent <= 0) m.digitAscent = kDefaultAscent;
    if (m.rowLeftMargin <= 0) m.rowLeftMargin = 2 * kOnePoint;
    if (m.rowRightMargin <= 0) m.rowRightMargin = kOnePoint;
    if (m.rowMinimumWidth <= 0) m.rowMinimumWidth = IntToFixed(21);
    return m;
}

std::u16string SpRulerLabelText(int16_t index, bool row, bool rcNotation) {
    if (index < kSpFirstLine) return {};
    // With rcNotation columns are numbered like rows, so the third column reads 3 instead of C.
    if (row || rcNotation) {
        const std::string digits = std::to_string(index);
        return std::u16string(digits.begin(), digits.end());
    }
    return SpColumnLetters(index);
}

// The band holds the largest row number plus both margins, but is never narrower than the minimum.
// With estimated digits and the fallback margins of 2 and 1 points, row 100 needs 18 + 3 = 21
// points, exactly the fallback minimum, and row 1000 needs 24 + 3 = 27.
Fixed SpRowLabelBandWidth(int32_t largestRow, int32_t titleRows) {
    const TSpRulerMetrics m = TSpRulerMetrics::Current();
    const auto text = [](int32_t n) {
        const std::string digits = std::to_string(std::max(n, 1));
        return std::u16string(digits.begin(), digits.end());
    };
    Fixed width = LabelWidth(text(largestRow));
    const double logN = std::log10(std::max(largestRow, 1));
    // Compares lengths of numbers through their logarithms. With 10 title rows the left side is 1
    // + 2 = 3, so the title's width counts while the largest row is at most 1000; with one title
    // row it is 0 + 4, so up to 10000. Testing titleRows > 0 first keeps zero out of log10.
    if (titleRows > 0 && std::log10(titleRows) + (titleRows == 1 ? 4 : 2) >= logN) {
        // The title rows' marks need room beside the last title row's number.
        Fixed title = LabelWidth(text(titleRows)) + m.closingGap;
        title += titleRows == 1 ? m.openingGap + IntToFixed(12) : IntToFixed(6);
        width = std::max(width, title);
    }
    width += m.rowLeftMargin + m.rowRightMargin;
    return std::max(width, m.rowMinimumWidth);
}

// ---- drawing ----

void TSpRulerBaseDrawer::DrawBackground(IFocus* focus, const TRect& r, bool title) {
    if (!focus || r.Empty()) return;
    FillRect(focus, r, kGrayInks[title ? kGreyTitle : kGreyBand]);
}

// Takes a point on the pane's measured axis, maps it into the ruler view and reads the same axis
// back. When there is no ruler view, or either view has no window, the offset is returned
// unchanged.
Fixed TSpRulerHandler::ToRuler(CSpView* pane, Fixed offset) {
    const bool rows = info->MeasuresRows();
    TPoint p = rows ? TPoint(0, offset) : TPoint(offset, 0);
    // Through the views' mappings: the pane's place, its zoom and its scrolling.
    if (CView* ruler = info->RulerView(); ruler && pane->Window() && ruler->Window())
        pane->TransformPoints(&p, ruler, 1);
    return rows ? p.y : p.x;
}

// Produces the labels in pane order, each with its extent and text anchor already in ruler
// coordinates, so DrawLabel needs no pane.
std::vector<TSpRulerLabel> TSpRulerHandler::Labels(const TSpRulerMetrics& m) {
    std::vector<TSpRulerLabel> out;
    const bool rows = info->MeasuresRows();
    const bool vertical = info->IsVertical();
    CSpContents* sheet = info->Contents();
    const int16_t titles =
        sheet ? (rows ? sheet->GetMaxTitleRows() : sheet->GetMaxTitleColumns()) : 0;
    const bool rc = CCalcSpInterface::RCNotation();
    const TPoint extent = info->RulerExtent();
    const Fixed bandStart = info->LabelBandStart();
    const Fixed bandEnd = vertical ? extent.x : extent.y;
    for (CSpView* pane : info->Panes()) {
        if (!pane) continue;
        int16_t first = 0, end = 0;
        const Fixed* offsets = pane->VisibleOffsets(rows, &first, &end);
        // A pane without offsets has nothing to show along this axis and is passed over; the other
        // panes still get their labels.
        if (!offsets) continue;
        const bool titlePane = pane->StateBit8();
        for (int16_t i = first; i < end && i <= kSpLastLine; ++i) {
            TSpRulerLabel label;
            label.index = i;
            label.start = ToRuler(pane, offsets[i - first]);
            label.end = ToRuler(pane, offsets[i - first + 1]);
            // A line with no extent on the ruler gets no label, while the lines around it keep
            // their numbers, so the labels can run 4, 6.
            if (label.end <= label.start) continue;
            label.title = titlePane || i <= titles;
            label.text = SpRulerLabelText(i, rows, rc);
            const Fixed width = LabelWidth(label.text);
            if (rows) {
                // Right-aligned in the band, centred on the row by the digits' height.
                const Fixed right = bandEnd - m.rowRightMargin;
                // For a row from 100 to 120 points, an ascent of 8 and a descent of 0, the middle
                // is 110 and the baseline falls at 114, which centres the digits.
                const Fixed middle = label.start + (label.end - label.start) / 2;
                label.anchor.x = right - width;
                label.anchor.y = middle + (m.digitAscent - m.digitDescent) / 2;
            } else {
                // A column from 50 to 110 points with a text 12 wide starts its text at 50 + (60 -
                // 12) / 2 = 74. A text wider than its column starts before it, and DrawLabel clips
                // it.
                label.anchor.x = label.start + (label.end - label.start - width) / 2;
                label.anchor.y = bandStart + m.columnBaseline;
            }
            // The anchor was worked out as if rows ran down and columns across; a band that runs
            // the other way needs its two coordinates exchanged.
            if (vertical != rows) std::swap(label.anchor.x, label.anchor.y);
            out.push_back(std::move(label));
        }
    }
    return out;
}

// Finds the line under a position along the ruler; the first pane that shows one there wins. A
// position outside all labels returns the hit as it was constructed, so callers test the index
// before using it.
TSpRulerHit TSpRulerHandler::HitAt(Fixed along, bool boundaries) {
    TSpRulerHit hit;
    const bool rows = info->MeasuresRows();
    for (CSpView* pane : info->Panes()) {
        if (!pane) continue;
        int16_t first = 0, end = 0;
        const Fixed* offsets = pane->VisibleOffsets(rows, &first, &end);
        if (!offsets) continue;
        for (int16_t i = first; i < end && i <= kSpLastLine; ++i) {
            const Fixed a = ToRuler(pane, offsets[i - first]);
            const Fixed b = ToRuler(pane, offsets[i - first + 1]);
            // The extent is half open, so a position exactly on a boundary belongs to the line
            // that starts there, and a line with no extent is never hit.
            if (along < a || along >= b) continue;
            hit.pane = pane;
            hit.index = i;
            hit.start = a;
            hit.end = b;
            if (!boundaries) return hit;
            // Near the start of the label its own boundary; near its end the next one's. A
            // narrow label is split between the two.
            const Fixed band = std::min<Fixed>(kSpEdgeBand, (b - a) / 2);
            // Take a label from 100 to 104 points whose band is its half width, 2. At 101 the hit
            // is its own boundary with the zone 98 to 102; at 102 it is the next line's boundary
            // with the zone 102 to 106.
            if (along - a < band) {
                hit.boundary = true;
                hit.start = a - band;
                hit.end = a + band;
            } else if (b - along <= band) {
                hit.boundary = true;
                hit.index = static_cast<int16_t>(i + 1);
                hit.start = b - band;
                hit.end = b + band;
            }
            return hit;
        }
    }
    return hit;
}

void TSpRulerHandler::DrawLabel(IFocus* focus, const TSpRulerLabel& label, const TRect& band) {
    const bool vertical = info->IsVertical();
    // The label's cell across the whole band, from boundary to boundary.
    TRect cell = band;
    (vertical ? cell.top : cell.left) = label.start;
    (vertical ? cell.bottom : cell.right) = label.end;
    // The first line's cell reaches back to the start of the band, so no strip is left bare before
    // it; its bevel is not set in there either.
    if (label.index == kSpFirstLine)
        (vertical ? cell.top : cell.left) = std::min(vertical ? band.top : band.left, label.start);
    if (label.title) DrawBackground(focus, cell, true);
    // The bevel, one unit inside the boundaries, lit across the axis.
    TRect frame = cell;
    (vertical ? frame.top : frame.left) += label.index == kSpFirstLine ? 0 : kOnePoint;
    (vertical ? frame.bottom : frame.right) -= kOnePoint;
    const int across = kEdgeAcross, boundary = kEdgeBoundary;
    const int coordUnit = info->RulerView() ? info->RulerView()->CoordUnit() : 0;
    DrawRuler3DFrame(focus, coordUnit, frame, vertical ? across : boundary,
                     vertical ? boundary : across, vertical ? across : boundary,
                     vertical ? boundary : across, label.title ? kGreyTitleLight : kWhite,
                     label.title ? kGreyTitleShadow : kGreyShadow);
    if (label.text.empty()) return;
    // The length is passed in bytes, two for each UTF-16 unit.
    RShape text(kEncodingUnicode, static_cast<int32_t>(label.text.size() * 2), label.text.data(),
                &label.anchor, kShapeCopy);
    if (RStyle style = LabelStyle(); style.Record()) text.SetStyle(style.Record());
    text.SetInk(kBlackInk.Record());
    // Long labels (wide numbers on narrow rows) stay inside their cell.
    focus->SaveState();
    // The clip must not outlast this label, even when drawing throws, or whatever is drawn next
    // would be cut to this cell.
    try {
        RShape clip(kShapeRect, &cell, kShapeCopy);
        focus->ClipShape(0, clip, 0);
        focus->DrawShape(text);
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

// The first pane whose window selection is a sheet's decides. Null means no such selection, and
// HiliteRects then gives no rectangles.
CSpSelection* TSpRulerHandler::WindowSelection() {
    for (CSpView* pane : info->Panes()) {
        CMivoSel* s = pane ? pane->WindowSel() : nullptr;
        if (CObject::IsA(s, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(s);
    }
    return nullptr;
}

std::vector<TRect> TSpRulerHandler::HiliteRects(CSpSelection* selection, const TRect& band) {
    std::vector<TRect> out;
    // A selection in another sheet tints nothing here, although its line numbers might match.
    if (!selection || selection->Sheet() != info->Contents()) return out;
    const bool rows = info->MeasuresRows();
    const bool vertical = info->IsVertical();
    const int32_t n = selection->RangeCount();
    for (CSpView* pane : info->Panes()) {
        if (!pane) continue;
        int16_t first = 0, end = 0;
        const Fixed* offsets = pane->VisibleOffsets(rows, &first, &end);
        if (!offsets) continue;
        for (int32_t i = 1; i <= n; ++i) {
            T3DRange r;
            selection->GetRange(i, &r);
            // Equal flags cover both the whole sheet and a plain block of cells, and neither is
            // tinted. What remains is whole along one axis only, so the start and end used below
            // are real line numbers, not whole-line markers.
            const bool allCols = HoldsAllLines(r.colStart, r.colEnd);
            const bool allRows = HoldsAllLines(r.rowStart, r.rowEnd);
            // Whole rows on the row ruler, whole columns on the column ruler, the whole
            // sheet on neither.
            if (allCols == allRows || (rows ? !allCols : !allRows)) continue;
            // Limits the range to the lines this pane shows, which also keeps the offsets index in
            // bounds. Rows 3 up to 10 in a pane showing 5 up to 8 give from 5 and to 8, hence
            // offsets 0 and 3. A range that spans two panes yields a rectangle in each.
            const int16_t from = std::max(rows ? r.rowStart : r.colStart, first);
            const int16_t to = std::min(rows ? r.rowEnd : r.colEnd, end);
            if (from >= to) continue;
            const Fixed a = ToRuler(pane, offsets[from - first]);
            const Fixed b = ToRuler(pane, offsets[to - first]);
            TRect rect = band;
            (vertical ? rect.top : rect.left) = std::max(a, vertical ? band.top : band.left);
            (vertical ? rect.bottom : rect.right) =
                std::min(b, vertical ? band.bottom : band.right);
            if (!rect.Empty()) out.push_back(rect);
        }
    }
    return out;
}

void TSpRulerHandler::Draw(IFocus* focus, const TRect& band) {
    if (!focus || band.Empty()) return;
    const bool vertical = info->IsVertical();
    DrawBackground(focus, band, false);
    const TSpRulerMetrics m = TSpRulerMetrics::Current();
    const std::vector<TSpRulerLabel> labels = Labels(m);
    for (const TSpRulerLabel& label : labels) {
        // Each label draws the line at its own start, so neighbours share one line and the first
        // label, which has none before it, draws none.
        if (label.index != kSpFirstLine)
            focus->DrawShape(
                vertical ? BandLine(band.left, label.start, band.right, label.start, kGreyLine)
                         : BandLine(label.start, band.top, label.start, band.bottom, kGreyLine));
        DrawLabel(focus, label, band);
    }
    // The rectangles are worked out here only when no valid list is held; otherwise the list left
    // by UpdateHilite is used as it stands.
    if (!hiliteValid) {
        hilite = HiliteRects(WindowSelection(), band);
        hiliteValid = true;
    }
    // This colour serves when there is no module to supply one.
    TDirectColor colour(kColorRGB, 0x9999, 0xBBBB, 0xFFFF);
    if (CSpModule::sSpModule) CSpModule::sSpModule->GetLightHiliteColor(&colour);
    RInk tint(colour);
    // The tint is painted over the finished labels, so it needs this alpha for their text to show
    // through.
    tint.SetAlpha(0x8000);
    for (const TRect& r : hilite)
        FillRect(focus, r, tint);
    // The band's edge towards the sheet.
    focus->DrawShape(vertical
                         ? BandLine(band.right, band.top, band.right, band.bottom, kGreyLine)
                         : BandLine(band.left, band.bottom, band.right, band.bottom, kGreyLine));
}

// Takes the band the caller draws in, because the rectangles are clipped to it and compared as
// ruler coordinates: a moved line counts as a change even when the selected lines are the same.
void TSpRulerHandler::UpdateHilite(CSpSelection* selection, const TRect& band) {
    std::vector<TRect> next = HiliteRects(selection, band);
    const auto same = [](const TRect& a, const TRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // An invalid list is never taken as equal, so the first call after it was dropped always
    // repaints. Giving both ends to std::equal makes lists of different lengths unequal.
    if (hiliteValid && std::equal(next.begin(), next.end(), hilite.begin(), hilite.end(), same))
        return;
    // Both lists are invalidated: the old one to take its tint away, the new one to paint it. This
    // has to happen before the old list is overwritten below.
    if (CView* ruler = info->RulerView()) {
        if (!hilite.empty())
            ruler->Invalidate(nullptr, hilite.data(), static_cast<int32_t>(hilite.size()));
        if (!next.empty())
            ruler->Invalidate(nullptr, next.data(), static_cast<int32_t>(next.size()));
    }
    hilite = std::move(next);
    hiliteValid = true;
}

// ---- the mouse ----

bool TSpRulerHandler::Resizable() {
    CSpContents* sheet = info->Contents();
    return sheet && !(sheet->ComponentFlags() & kCompFixed);
}

void TSpRulerHandler::AnswerCursor(TViewHitTest* test) {
    if (!test) return;
    const bool vertical = info->IsVertical();
    const TSpRulerHit found = HitAt(vertical ? test->point.y : test->point.x, true);
    uint32_t cursor = kSpCursorOutside;
    // The outer edge of the first line is a boundary too, but no line lies before it, so the
    // cursor there stays the outside one.
    if (found.boundary && found.index > kSpFirstLine)
        cursor = Resizable() ? kSpCursorResize : kSpCursorFixedBoundary;
    if (test->result) test->result->Set(kTypeSpCursorId, cursor);
    // The pointer's mouse command asks through its hit: the cursor shown is the answer's.
    if (test->tool) test->tool->answer.Set(kTypeSpCursorId, cursor);
    // The rectangle handed back spans the full band across. Along it, a boundary gives the zone
    // around that boundary and any other place the whole label.
    if (test->rect && found.index > 0) {
        TRect zone = info->LabelBandRect();
        (vertical ? zone.top : zone.left) = found.start;
        (vertical ? zone.bottom : zone.right) = found.end;
        *test->rect = zone;
    }
}

// Tries the meanings of a press in order: a boundary drag, a fit on a double click, then selecting
// lines. Because the boundary test comes first, a double click on a boundary with a button other
// than the right goes to the resize and not to PostFit.
void TSpRulerHandler::MouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                uint8_t clicks, TEventData* event) {
    const std::vector<CSpView*> panes = info->Panes();
    CSpView* view = panes.empty() ? nullptr : panes.front();
    if (!view) return;
    const bool vertical = info->IsVertical();
    const Fixed along = vertical ? where.y : where.x;
    const bool resizable = Resizable();
    // In a sheet that cannot be resized boundaries are not looked for, so a press near an edge
    // selects the line under it.
    const TSpRulerHit hit = HitAt(along, resizable);
    if (hit.index <= 0) return;
    if (hit.boundary && hit.pane && button != Sorvex::kMouseButtonRight) {
        // Ends a cell being edited before its column or row changes size.
        info->RulerSelection(true);
        TSpRulerResize(info, hit.pane, hit.index)
            .Track(where, static_cast<uint8_t>(modifiers), event);
        return;
    }
    if (clicks == 2 && resizable) {
        PostFit(hit.index);
        return;
    }
    // A right press on a boundary gets this far. Its index may name the next line, so the position
    // is looked up again for the line actually under the pointer.
    const TSpRulerHit label = hit.boundary ? HitAt(along, false) : hit;
    if (label.index < kSpFirstLine || label.index > kSpLastLine) return;
    CSpSelection* selection = info->RulerSelection(true);
    if (!selection) return;
    selection->SelectLines(label.pane ? label.pane : view, info->MeasuresRows(), label.index,
                           modifiers);
    // A right press selects the line but does not start a drag.
    if (button != Sorvex::kMouseButtonRight) TrackLines(selection, view, where, modifiers, event);
}

// Runs its own loop until the button is released or the tracking is cancelled, extending the
// selection as the pointer passes over lines.
void TSpRulerHandler::TrackLines(CSpSelection* selection, CSpView* view, const TPoint& where,
                                 uint32_t modifiers, TEventData* event) {
    CView* ruler = info->RulerView();
    // A press made without a mouse event (by a script) is a click alone.
    if (!ruler || !event) return;
    const bool vertical = info->IsVertical();
    TempRef<CMouseTracker> tracker(new CMouseTracker(ruler, kTrackLeftButton, where,
                                                     static_cast<uint8_t>(modifiers), 0, event));
    // No line has the number 0, so the first move onto a label always selects, even on the pressed
    // line.
    int16_t reached = 0;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        // A cancel keeps what was reached, as a release does.
        if (change & (kTrackReleased | kTrackCancelled)) break;
        if (!(change & kTrackMoved)) continue;
        const TPoint at = tracker->CurrentPoint();
        const TSpRulerHit hit = HitAt(vertical ? at.y : at.x, false);
        // Outside the labels the last reached line stands, and moving within one line does not
        // select it again.
        if (hit.index < kSpFirstLine || hit.index == reached) continue;
        reached = hit.index;
        // From the pressed line (the edit cell's) to the one under the pointer.
        selection->SelectLines(hit.pane ? hit.pane : view, info->MeasuresRows(), hit.index,
                               kSpModifierShift);
    }
}

// Asks for the fit by posting a set-data message to the sheet instead of changing sizes here.
// Without a sheet or a dispatcher nothing happens.
void TSpRulerHandler::PostFit(int16_t index) {
    CSpContents* sheet = info->Contents();
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!sheet || !dispatcher) return;
    const bool rows = info->MeasuresRows();
    // The whole lines of the selection that hold the clicked one, else the clicked one.
    const auto next = static_cast<int16_t>(index + 1);
    // The end is exclusive: fitting row 5 alone names rows 5 up to 6 across all columns.
    T3DRange lines = rows ? T3DRange::Of(kSpWholeStart, index, 1, kSpWholeEnd, next, 2)
                          : T3DRange::Of(index, kSpWholeStart, 1, next, kSpWholeEnd, 2);
    // Passing false asks for the selection only if there is one; without it the clicked line is
    // fitted alone.
    if (CSpSelection* selection = info->RulerSelection(false)) {
        for (int32_t i = 1; i <= selection->RangeCount(); ++i) {
            T3DRange r;
            selection->GetRange(i, &r);
            const int16_t acrossStart = rows ? r.colStart : r.rowStart;
            const int16_t acrossEnd = rows ? r.colEnd : r.rowEnd;
            const int16_t from = rows ? r.rowStart : r.colStart;
            const int16_t to = rows ? r.rowEnd : r.colEnd;
            // Only ranges that are whole across the other axis count. With rows 3 up to 8 selected
            // and row 5 clicked, rows 3 to 7 are all fitted; with a block of cells around row 5,
            // just row 5. The first range that qualifies is taken and later ones are not looked
            // at.
            if (!HoldsAllLines(acrossStart, acrossEnd) || index < from || index >= to) continue;
            (rows ? lines.rowStart : lines.colStart) = from;
            (rows ? lines.rowEnd : lines.colEnd) = to;
            break;
        }
    }
    // The message outlives this call: its target's part is a value of its own.
    TValue* part = new TValue(kTypeT3DRange, &lines, static_cast<int16_t>(sizeof lines), false);
    // The property follows the axis: row height on a row ruler, column width on a column ruler.
    // The token is made from the part before this function releases its own reference to it.
    TToken target(sheet, rows ? kPropRulerRowHeight : kPropRulerColumnWidth, part);
    part->Release();
    TValue fit(kSpParamEnum, static_cast<uintptr_t>(kRulerSizeFit));
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->AddElement(kElemTarget, &target, true);
    message->AddElement(kElemData, &fit, true);
    dispatcher->PostMessage(message.Get(), sheet, nullptr, kPostRecord);
}
