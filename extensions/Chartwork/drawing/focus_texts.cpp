// The chart focus's texts, icons and highlight symbols: where a text's rectangle lands after
// rotation and projection, its drawing, measuring and invalidating, the overlap test of labels
// in the try state, and the highlight symbols of selected points, lines, rectangles and circle
// parts.
#include "extensions/Chartwork/drawing/chart_focus.h"

#include "calc/format/format_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/text_style_data.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Fixed units in one chart unit. PlaceText divides a rectangle's sides by it, so a width of 98304
// becomes 1.5, and RecordTextExtent uses it to turn a device length back into a chart length.
constexpr double kTextFixedUnit = 65536.0;
// Highlight outline kinds that are drawn (a negative kind's low 7 bits; 2 invalidates).
constexpr uint8_t kTextOutlineDrawn[] = {4, 6, 8};

// a + b held in the 32-bit range.
Fixed TextAddHeld(Fixed a, int64_t b) {
    // The sum is formed in 64 bits and then clamped, so a corner far outside the drawing sticks at
    // the edge of the range instead of wrapping to the opposite side. INT32_MAX plus 1 stays
    // INT32_MAX.
    return static_cast<Fixed>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

TPoint TextEdgeMid(const TPoint& a, const TPoint& b) {
    // Adding in 64 bits keeps two large coordinates from overflowing before they are halved. The
    // division truncates towards zero, so 3 and 4 give 3, and -3 and -4 give -3.
    return TPoint(Fixed((int64_t(a.x) + b.x) / 2), Fixed((int64_t(a.y) + b.y) / 2));
}

// The closed polygon of a text's four corners.
RShape TextQuad(const TPoint c[4], int16_t fill) {
    RShape shape = CGFocus::MakePolygonShape(c, 4);
    shape.SetFill(fill);
    return shape;
}

TRect TextQuadBounds(const TPoint c[4]) {
    // Starts as an empty rectangle on the first corner rather than at the origin, so a text lying
    // wholly at positive or negative coordinates isn't stretched to include 0.
    TRect r(c[0].x, c[0].y, c[0].x, c[0].y);
    for (int k = 1; k < 4; ++k) {
        r.left = std::min(r.left, c[k].x), r.right = std::max(r.right, c[k].x);
        r.top = std::min(r.top, c[k].y), r.bottom = std::max(r.bottom, c[k].y);
    }
    return r;
}

using TextWide = __int128;

// The z component of the cross product. Differences of 32-bit coordinates need 33 bits and their
// products 66, which 64 bits can't hold; TextEdgesCross then scales the result by another 16 bits.
TextWide TextCross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return TextWide(ax) * by - TextWide(ay) * bx;
}

// Whether the edges p1-p2 and q1-q2 cross: bounding boxes first, then both crossing
// parameters (16.16) within 0 ... 1.
bool TextEdgesCross(const TPoint& p1, const TPoint& p2, const TPoint& q1, const TPoint& q2) {
    // The comparisons are strict, so boxes that merely touch go on to the exact test.
    if (std::max(p1.x, p2.x) < std::min(q1.x, q2.x) ||
        std::max(q1.x, q2.x) < std::min(p1.x, p2.x) ||
        std::max(p1.y, p2.y) < std::min(q1.y, q2.y) || std::max(q1.y, q2.y) < std::min(p1.y, p2.y))
        return false;
    const int64_t rx = int64_t(p2.x) - p1.x, ry = int64_t(p2.y) - p1.y;
    const int64_t sx = int64_t(q2.x) - q1.x, sy = int64_t(q2.y) - q1.y;
    const int64_t wx = int64_t(q1.x) - p1.x, wy = int64_t(q1.y) - p1.y;
    TextWide d = TextCross(rx, ry, sx, sy);
    if (d == 0) return false; // parallel edges
    // t is the crossing's place along p1-p2 and u along q1-q2, with 0x10000 for a whole edge. For
    // (0,0)-(4,0) and (2,-2)-(2,2), d is 16 and both cross products are 8, so t and u come to
    // 32768, the middle of both edges.
    TextWide t = TextCross(wx, wy, sx, sy) * 0x10000, u = TextCross(wx, wy, rx, ry) * 0x10000;
    if (d < 0) d = -d, t = -t, u = -u;
    // Integer division truncates towards zero, so a crossing less than 1/65536 of an edge beyond
    // an end still counts as a hit.
    t /= d, u /= d;
    return t >= 0 && t <= 0x10000 && u >= 0 && u <= 0x10000;
}

// Compares the sixteen pairs of edges, with % 4 closing each outline from its last corner to its
// first. The answer concerns outlines, not areas.
bool TextQuadsCross(const TPoint a[4], const TPoint b[4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (TextEdgesCross(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4])) return true;
    return false;
}

// The caller owns the acquired interface and must release it. A focus without a display interface
// is an error here, so callers needn't test the result for null.
Sorvex::IDisplayFocus* TextDisplay(IFocus* focus) {
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    if (!display) ThrowError(kStatusMissing);
    return display;
}

// Where a shape lies before its placement: a text from the start of its base line, as wide as
// it measures and as high as its style's ascent and descent; other shapes their own bounds.
TRect TextShapeBounds(RShape& shape) {
    if (shape.Type() != kShapeText) {
        TRect r;
        shape.LocalBounds(&r);
        return r;
    }
    TCharStyleMetric metric;
    shape.GetStyle().CharStyleMetric(&metric);
    const Fixed width = shape.MeasureText(0, nullptr);
    // The base line is y = 0 and device y grows downwards, hence the negated ascent as the top and
    // the positive descent as the bottom.
    return TRect(0, -metric.values[kMetricAscent], width, metric.values[kMetricDescent]);
}

} // namespace

// ---- texts ----

bool CGFocus::TextsHidden() const {
    // Without contents nothing is hidden. The DrawText and InvalidateText overloads ask this first
    // and then return true, so hidden texts look to callers like texts that were handled.
    return contents && (contents->DisplayFlags() & kDisplayTextsHidden);
}

// Gives null when there are no text styles or the style found isn't a character style. TextShape,
// NumberString and TextStyleDescent then fall back to the printable default style.
CCharStyle* CGFocus::CharStyleAt(int32_t index) const {
    CTextStyles* styles = textStyles;
    CStyle* found = styles ? styles->TextStyleAt(index, kCCharStyleClassTag) : nullptr;
    return CObject::IsA(found, kCCharStyleClassTag) ? static_cast<CCharStyle*>(found) : nullptr;
}

Fixed CGFocus::TextStyleDescent(int32_t textStyle) const {
    CCharStyle* style = CharStyleAt(textStyle);
    const RStyle drawing = style ? style->GetDrawingStyle() : RStyle::PrintableDefStyle(0);
    TCharStyleMetric metric;
    drawing.CharStyleMetric(&metric);
    return metric.values[kMetricDescent];
}

RShape CGFocus::TextShape(CStr* string, CCharStyle* style) const {
    // The text is built at the origin because its place comes later from the transform that
    // MakeTextTransform computes. A position given here would be added to that one.
    const TPoint origin{};
    RShape shape(string, &origin);
    RStyle drawing = style ? style->GetDrawingStyle() : RStyle::PrintableDefStyle(0);
    shape.SetStyle(drawing.Record());
    if (style) style->ApplyXtraStyles(shape);
    return shape;
}

// Computes the four device corners of a text's rectangle. The anchor is pos moved by dir, or pos
// itself without dir; device and anchor receive both points in device coordinates for
// RecordTextExtent. Returns false without touching the outputs when the rectangle has no width or
// there is no text.
bool CGFocus::PlaceText(const TGVector& pos, TGVector* dir, const TRect& bounds, TGText* text,
                        uint16_t how, TPoint corners[4], TPoint* device, TPoint* anchor) {
    const double w = (double(bounds.right) - bounds.left) / kTextFixedUnit;
    const double h = (double(bounds.bottom) - bounds.top) / kTextFixedUnit;
    if (w == 0 || !text) return false;
    TGVector at = pos;
    if (dir) at.Sum(pos, *dir);
    double cx = 0, cy = 0;
    text->GetRotCenter(w, h, how & kCGTextRotCenterOption, &cx, &cy);
    // Corners relative to the anchor in chart space, where y grows upwards: top left, top right,
    // bottom right, bottom left. With w = 2, h = 1, cx = 1 and cy = -0.5 they run from (-1, 0.5)
    // to (-1, -0.5), which centres the text on its anchor.
    const TGVector k[4] = {{-cx, h + cy, 0}, {w - cx, h + cy, 0}, {w - cx, cy, 0}, {-cx, cy, 0}};
    TGVector rotatedPos = pos, rotatedAt = at;
    RotateDot(&rotatedPos);
    RotateDot(&rotatedAt);
    // The rotated points are kept beside their projections: in 3D each corner is added to the
    // unprojected anchor and projected by itself, so perspective also acts across the text.
    TGVector projectedPos = rotatedPos, projectedAt = rotatedAt;
    ConvertDot(&projectedPos);
    ConvertDot(&projectedAt);
    TranslateDot(device, projectedPos);
    TranslateDot(anchor, projectedAt);
    const bool swapped = flags & kCGFocusAxesSwapped;
    const bool measuring = InTryState() && (flags & kCGFocusMeasureLimits);
    for (int i = 0; i < 4; ++i) {
        TGVector c = k[i];
        if (is3D) {
            if (flags & kCGFocusRotate) c.Rotate(&text->matrix);
            c.Sum(c, rotatedAt);
            // Depth is checked after rotation and before projection, while c.z is still the
            // corner's rotated depth.
            if (measuring) CheckZMax(c.z);
            c.Convert(viewParams->Viewpoint());
        } else {
            c.Rotate2D(&text->matrix);
            c.x += rotatedAt.x, c.y += rotatedAt.y;
        }
        // Distances are taken from the projected pos, not from the anchor, because they are added
        // to device, which is that same point. The corner thereby includes the shift by dir.
        const Fixed dx = CgToFixed(c.x - projectedPos.x), dy = CgToFixed(c.y - projectedPos.y);
        // Swapping the axes mirrors the rectangle, so the corners are stored in reverse order to
        // undo the mirroring. An unrotated text then reads upwards: its left end, corners 3 and 0,
        // lies at the bottom.
        TPoint& out = corners[swapped ? 3 - i : i];
        out = swapped ? TPoint(TextAddHeld(device->x, dy), TextAddHeld(device->y, -int64_t(dx)))
                      : TPoint(TextAddHeld(device->x, dx), TextAddHeld(device->y, -int64_t(dy)));
        // The text's own offsets are added last, in device units, so neither rotation, projection
        // nor swapped axes change their direction.
        out = TPoint(TextAddHeld(out.x, text->xOffset), TextAddHeld(out.y, text->yOffset));
    }
    return true;
}

// Compares a label with the last one accepted, not with all earlier ones. A refused label leaves
// lastTextQuad alone, so the next label is measured against the one that was kept. The marker
// kCGFocusNoTextBox in the first corner means there is none yet, and the label passes.
bool CGFocus::PassesOverlap(const TPoint corners[4], const TGText* text) {
    if (lastTextQuad[0].x != kCGFocusNoTextBox) {
        bool fails;
        // Bounding boxes describe upright and quarter-turned texts; for other angles, and in 3D,
        // they would cover much empty space and refuse labels that don't meet, so the edges are
        // compared instead.
        if (is3D || text->matrix.Complexity() > kMatrixQuarterTurn) {
            fails = TextQuadsCross(corners, lastTextQuad);
        } else {
            TRect a = TextQuadBounds(corners), b = TextQuadBounds(lastTextQuad);
            // Both boxes grow to the right and downwards by twice the gap, so the spacing holds
            // whichever label comes first. With a gap of 5, a label ending at 100 grows to 110 and
            // refuses one starting at 108.
            const int64_t grow = 2 * int64_t(text->gap);
            a.right = TextAddHeld(a.right, grow), a.bottom = TextAddHeld(a.bottom, grow);
            b.right = TextAddHeld(b.right, grow), b.bottom = TextAddHeld(b.bottom, grow);
            fails = a.Intersects(b);
        }
        if (fails) return false;
    }
    std::copy(corners, corners + 4, lastTextQuad);
    return true;
}

// Finds how far the text reaches from pos along its offset, and keeps the longest such offset in
// longestOffset. Texts that give no longestOffset are skipped.
void CGFocus::RecordTextExtent(const TGVector& dir, TGText* text, const TPoint corners[4],
                               const TPoint& device, const TPoint& anchor) const {
    if (!text->longestOffset) return;
    // The offset's device direction, its vertical part counted upwards as in chart space.
    const double f = double(anchor.x) - device.x, e = double(device.y) - anchor.y;
    double extent = 0;
    for (int k = 0; k < 4; ++k) {
        const double dx = double(corners[k].x) - device.x, dy = double(corners[k].y) - device.y;
        double along;
        // A level offset is handled first because the general case divides by e; this also covers
        // an offset of no length.
        if (e == 0) {
            along = std::fabs(dx);
        } else if (f == 0) {
            along = std::fabs(dy);
        } else {
            const double s = f / e;
            // The corner's distance projected on the offset's direction. With f = 3, e = 4 and a
            // corner at dx = 3, dy = -4, s is 0.75 and the result is 6.25 / 1.25 = 5.
            along = std::fabs(s * dx - dy) / std::sqrt(s * s + 1);
        }
        extent = std::max(extent, along);
    }
    const CGType* type = contents ? contents->GetType() : nullptr;
    const double gap = type ? double(type->LabelGap()) : 0;
    TGVector offset = dir;
    // The offset keeps its direction and only its length is replaced, by the reach plus the chart
    // type's label gap in chart units.
    offset.SetLength((extent + gap) / kTextFixedUnit);
    if (offset.Longer(*text->longestOffset)) *text->longestOffset = offset;
}

// Places a text and settles what happens to it. True means the caller goes on to draw it or, in
// the try state, that it fits. False covers a text that can't be placed or was refused, and also
// hit tests and highlights, which are completed here. The hit test comes before the highlights so
// that a highlighted text is still hit by its whole area.
bool CGFocus::MakeTextTransform(RTransform* out, const TGVector& pos, TGVector* dir,
                                const TRect& bounds, TGText* text, uint16_t how) {
    TPoint c[4], device, anchor;
    if (!PlaceText(pos, dir, bounds, text, how, c, &device, &anchor)) return false;
    const bool trying = InTryState();
    if (!trying && hitTesting) {
        // The labels' reach counts in a hit test too: a title beyond them is hit where it is
        // drawn.
        if ((text->flags & kTGTextRecordExtent) && dir)
            RecordTextExtent(*dir, text, c, device, anchor);
        RShape area = TextQuad(c, kFillPaint);
        if (underlying) underlying->DrawShape(area);
        return false;
    }
    if (!trying && text->hiliteKind > 0) {
        // The symbols sit at the middles of the right edge, corners 1 and 2, and of the left edge,
        // corners 3 and 0.
        gSymbol.DrawHiliteSymbolsOutside(underlying, TextEdgeMid(c[1], c[2]),
                                         TextEdgeMid(c[3], c[0]), uint8_t(text->hiliteKind));
        return false;
    }
    if (!trying && text->hiliteKind < 0) {
        // The kind's sign bit is masked away: -126 is 0x82 as a byte and gives 2, which
        // invalidates, while -124 gives 4, which draws the outline.
        const uint8_t kind = uint8_t(text->hiliteKind) & kTGTextOutlineKindMask;
        RShape outline = TextQuad(c, kFillClosedFrame);
        if (underlying && kind == kTGTextOutlineInvalidate) {
            Sorvex::IDisplayFocus* display = TextDisplay(underlying);
            display->InvalidateShape(outline);
            display->Release();
        } else if (underlying &&
                   std::find(std::begin(kTextOutlineDrawn), std::end(kTextOutlineDrawn), kind) !=
                       std::end(kTextOutlineDrawn)) {
            underlying->DrawShape(outline);
        }
        return false;
    }
    // A text of no height is not drawn.
    if (!trying && c[0].y == c[1].y && c[1].y == c[2].y && c[2].y == c[3].y) return false;
    if (out) {
        TSMatrix mapping;
        // The simple matrix will do below affine complexity. From there on the mapping is computed
        // in full from the four corners.
        if (text->matrix.Complexity() < kMatrixAffine)
            mapping.ComputeSimpleMatrix(bounds, c);
        else
            mapping.ComputeMatrix(bounds, c);
        out->SetMapping(mapping);
    }
    // Recorded before the overlap test, so a label refused below still counts towards the longest
    // offset. The limits are likewise updated before the refusal.
    if ((text->flags & kTGTextRecordExtent) && dir) RecordTextExtent(*dir, text, c, device, anchor);
    if (trying) {
        if (flags & kCGFocusMeasureLimits) CheckXYMinMax(c, 4);
        if (!(flags & kCGFocusTextsOverlap) && !PassesOverlap(c, text)) return false;
    } else if (hiliteMode == 0 && (how & kCGTextBackground) && text->background != 0 &&
               DrawStyles()) {
        // The background is painted here, before the caller draws the text, so that it lies
        // underneath. Highlighting leaves it out.
        RShape area = TextQuad(c, kFillPaint);
        DrawWithStyle(text->background, area, kFillPaint, nullptr);
    }
    if (text->outline) *text->outline = TextQuad(c, kFillClosedFrame);
    return true;
}

// Invalidating counterpart of MakeTextTransform. It skips the try state, hit test and overlap
// handling, and its result is false in every case, so callers can't read success from it.
bool CGFocus::MakeTextTransform2(RTransform* out, const TGVector& pos, TGVector* dir,
                                 const TRect& bounds, TGText* text, uint16_t how) {
    TPoint c[4], device, anchor;
    if (!PlaceText(pos, dir, bounds, text, how, c, &device, &anchor) || !underlying) return false;
    if (out) {
        TSMatrix mapping;
        mapping.ComputeSimpleMatrix(bounds, c);
        out->SetMapping(mapping);
    }
    Sorvex::IDisplayFocus* display = TextDisplay(underlying);
    RShape area = TextQuad(c, kFillClosedFrame);
    try {
        display->InvalidateShape(area);
    } catch (...) {
        // The acquired interface has to be released on this path too before the exception goes on
        // to the caller.
        display->Release();
        throw;
    }
    display->Release();
    // The symbols lie outside the text's quad, so its invalidated area doesn't cover them and they
    // need their own call, at the same edge middles where MakeTextTransform draws them.
    gSymbol.InvalidateHiliteSymbolsOutside(underlying, TextEdgeMid(c[1], c[2]),
                                           TextEdgeMid(c[3], c[0]));
    return false;
}

// Common end of the string, shape and number overloads. The shape is measured before it gets its
// transform, since the bounds must be the unplaced ones that the mapping starts from. In the try
// state it stops after placing and returns whether the text fits.
bool CGFocus::DrawTextShape(const TGVector& pos, TGVector* dir, RShape& shape, TGText* text,
                            CCharStyle* style, int16_t colour) {
    const TRect bounds = TextShapeBounds(shape);
    RTransform transform;
    const bool placed = MakeTextTransform(&transform, pos, dir, bounds, text, kCGTextBackground);
    if (!placed || InTryState() || !underlying) return placed;
    if (hiliteMode != 0) {
        TRect box = bounds;
        // A highlight marks the text's whole placed rectangle, not its characters.
        RShape area(kShapeRect, &box, kShapeCopy);
        area.SetTransform(transform.Record());
        if (hiliteService) hiliteService->DrawHilite(area, underlying);
        return true;
    }
    shape.SetTransform(transform.Record());
    // An explicit colour goes before the text's own, but both give way to ink the shape already
    // carries. styleInk stays true when none of them supplied an ink.
    const int16_t ink = colour > 0 ? colour : text->colour;
    bool styleInk = !shape.HasInk();
    CDrawStyleList* styles = DrawStyles();
    if (ink > 0 && styleInk && styles) {
        CFillStyle* fill = styles->FillStyleAt(ink);
        CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
        const bool printed = underlying->IsPrinting() || (document && document->ShowAsPrinted());
        // A non-printing fill hides the text on paper and in a document shown as printed. That
        // counts as handled, hence true.
        if (fill && fill->NonPrinting() && printed) return true;
        RInk given;
        if (styles->GetInk(ink, &given)) shape.SetInk(given.Record()), styleInk = false;
    }
    // A collector takes the finished shape instead of the focus, so nothing is drawn in that case.
    if (text->collector) {
        TShapeData* record = shape.Record();
        text->collector->AddPicture(1, &record);
    } else if (style) {
        style->DrawXtraStyles(shape, underlying, TPoint{}, true, &transform, styleInk);
    } else {
        underlying->DrawShape(shape);
    }
    return true;
}

// Returns a new string that the caller owns; FormatNumber attaches it to a TempRef. The text's
// number format is used when there is a format list and a text, otherwise plain digits.
CStr* CGFocus::NumberString(const double& number, TGText* text) {
    CCharStyle* style = text ? CharStyleAt(text->textStyle) : nullptr;
    RStyle drawing = style ? style->GetDrawingStyle() : RStyle::PrintableDefStyle(0);
    TCharStyleMetric metric;
    drawing.CharStyleMetric(&metric);
    // The room offered to the format is ten of the style's widest characters, multiplied in 64
    // bits so that a huge font can't overflow it.
    const auto width = static_cast<int32_t>(
        std::clamp<int64_t>(10 * int64_t(metric.values[kMetricMaximumWidth]), 0, INT32_MAX));
    if (CFormatList* formats = formatList; formats && text) {
        auto* str = new CStr();
        TValue value;
        value.Set(kTypeDouble, &number, sizeof(double), false);
        formats->PictureFormatForNumber(&value, width, &drawing, nullptr, nullptr, str,
                                        text->numberFormat, false, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
        return str;
    }
    // Fifteen significant digits with sign, point and exponent take at most 22 characters, as in
    // -1.23456789012345e-308, so 32 are enough.
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.15g", number);
    const std::u16string units(plain, plain + std::strlen(plain));
    return new CStr(units.c_str());
}

// Builds the number's shape in out and returns whether to go on with it. Drawing and invalidating
// both pass through here, so both update the recorded widths; a number refused by onlyWider leaves
// them as they were.
bool CGFocus::FormatNumber(const double& number, TGText* text, bool onlyWider, RShape* out) {
    if (!text) return false;
    CCharStyle* style = CharStyleAt(text->textStyle);
    TempRef<CStr> str;
    str.Attach(NumberString(number, text));
    *out = TextShape(str.Get(), style);
    const Fixed measure = out->MeasureText(0, nullptr);
    if (onlyWider && previousNumberWidth >= measure) return false;
    previousNumberWidth = numberWidth;
    numberWidth = measure;
    // Without onlyWider, a number that measures nothing is refused, though its width has been
    // recorded by then.
    return onlyWider || measure >= 1;
}

// True also stands for nothing to draw: hidden texts, index 0, no text or no bounds. In the try
// state, the result is whether the text fits.
bool CGFocus::DrawText(const TGVector& pos, TGVector* dir, int32_t smallText, TGText* text) {
    if (TextsHidden() || smallText == 0 || !text) return true;
    TRect bounds, frame;
    uint16_t how = 0;
    if (!text->GetTextBounds(smallText, &bounds, &how, &frame)) return true;
    RTransform transform;
    const bool placed = MakeTextTransform(&transform, pos, dir, bounds, text, how);
    if (!placed || InTryState() || !underlying) return placed;
    // Highlights and collectors get the placed rectangle rather than the text's content. When both
    // apply, the collector wins.
    if (hiliteMode != 0 || text->collector) {
        RShape area(kShapeRect, &bounds, kShapeCopy);
        area.SetTransform(transform.Record());
        if (text->collector) {
            area.SetFill(kFillClosedFrame);
            TShapeData* record = area.Record();
            text->collector->AddPicture(1, &record);
        } else if (hiliteService) {
            hiliteService->DrawHilite(area, underlying);
        }
        return true;
    }
    if (CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr)
        // Laid out in its frame, the text lies within its bounds, which the transform places.
        module->DrawSmallText(uint32_t(smallText), &frame, view, underlying, transform.Record());
    return true;
}

bool CGFocus::DrawText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text,
                       int32_t styleIndex, int32_t colorIndex) {
    if (TextsHidden() || !string || !text) return true;
    // A style index below 1 means the text's own style.
    CCharStyle* style = CharStyleAt(styleIndex >= 1 ? styleIndex : text->textStyle);
    RShape shape = TextShape(string, style);
    // A negative colour becomes 0, which lets the text's own colour apply. Clamping also keeps
    // large values from wrapping: 70000 becomes 32767 instead of 4464.
    const auto colour = static_cast<int16_t>(std::clamp<int32_t>(colorIndex, 0, INT16_MAX));
    return DrawTextShape(pos, dir, shape, text, style, colour);
}

bool CGFocus::DrawText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text) {
    return DrawText(pos, dir, string, text, 0, 0);
}

// Works on the caller's shape itself, which keeps the transform, and any ink set, after drawing.
bool CGFocus::DrawText(const TGVector& pos, TGVector* dir, RShape* shape, TGText* text) {
    if (TextsHidden() || !shape || !text) return true;
    return DrawTextShape(pos, dir, *shape, text, CharStyleAt(text->textStyle), 0);
}

bool CGFocus::DrawText(const TGVector& pos, TGVector* dir, const double& number, TGText* text,
                       bool onlyWider) {
    if (TextsHidden()) return true;
    RShape shape;
    // FormatNumber refuses a null text, so text can be used without a test below.
    if (!FormatNumber(number, text, onlyWider, &shape)) return true;
    return DrawTextShape(pos, dir, shape, text, CharStyleAt(text->textStyle), 0);
}

bool CGFocus::InvalidateText(const TGVector& pos, TGVector* dir, int32_t smallText, TGText* text) {
    if (TextsHidden() || smallText == 0 || !text) return true;
    TRect bounds;
    uint16_t how = 0;
    if (!text->GetTextBounds(smallText, &bounds, &how)) return true;
    // The bounds and options come from the same GetTextBounds call as in DrawText, so the
    // invalidated area matches the drawn one.
    return MakeTextTransform2(nullptr, pos, dir, bounds, text, how);
}

bool CGFocus::InvalidateText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text,
                             int32_t styleIndex, int32_t) {
    if (TextsHidden() || !string || !text) return true;
    // The shape is built only to be measured. Its style must be chosen as in DrawText, or the
    // invalidated area would differ from the text on screen.
    RShape shape = TextShape(string, CharStyleAt(styleIndex >= 1 ? styleIndex : text->textStyle));
    return MakeTextTransform2(nullptr, pos, dir, TextShapeBounds(shape), text, kCGTextBackground);
}

bool CGFocus::InvalidateText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text) {
    return InvalidateText(pos, dir, string, text, 0, 0);
}

bool CGFocus::InvalidateText(const TGVector& pos, TGVector* dir, RShape* shape, TGText* text) {
    if (TextsHidden() || !shape || !text) return true;
    return MakeTextTransform2(nullptr, pos, dir, TextShapeBounds(*shape), text, kCGTextBackground);
}

bool CGFocus::InvalidateText(const TGVector& pos, TGVector* dir, const double& number, TGText* text,
                             bool onlyWider) {
    if (TextsHidden()) return true;
    RShape shape;
    if (!FormatNumber(number, text, onlyWider, &shape)) return true;
    return MakeTextTransform2(nullptr, pos, dir, TextShapeBounds(shape), text, kCGTextBackground);
}

// ---- icons and highlight symbols ----

void CGFocus::DrawCenteredIcon(const TGVector& pos, Sorvex::ISorvexIconModel* icon, int32_t faint) {
    if (!underlying || !icon) return;
    TPoint at;
    // The position is only translated, not rotated or projected, so callers pass a point that has
    // been through those steps. DisplayHiliteSymbol takes an untransformed point instead.
    TranslateDot(&at, pos);
    // In the try state the point is recorded and nothing is drawn.
    if (InTryState()) return RecordPoint(at);
    icon->DrawAt(&at, underlying, faint ? Sorvex::kIconStateDimmed : Sorvex::kIconStateNormal);
}

void CGFocus::DisplayHiliteSymbol(const TGVector& p, uint8_t kind) {
    if (!underlying) return;
    // A copy, because the transformation works in place and the caller's point is const.
    TGVector v = p;
    TPoint at;
    TransAllDot(&at, &v);
    if (InTryState()) return RecordPoint(at);
    gSymbol.DrawHiliteSymbol(underlying, at, kind);
}

void CGFocus::InvalidateHiliteSymbol(const TGVector& p) {
    // The try state draws no symbols, so there is nothing to invalidate and no point to record.
    if (!underlying || InTryState()) return;
    TGVector v = p;
    TPoint at;
    TransAllDot(&at, &v);
    gSymbol.InvalidateHiliteSymbol(underlying, at);
}

void CGFocus::DisplayHiliteSymbolsForLine(uint8_t kind, const TGVector& a, const TGVector& b,
                                          int16_t inset) {
    TGVector p = a, q = b;
    // Inset works on both copies at once, so both symbols are placed from the shortened line.
    // Invalidating must be given the same inset to reach the same places.
    if (inset != 0) p.Inset(&q, inset);
    DisplayHiliteSymbol(p, kind);
    DisplayHiliteSymbol(q, kind);
}

void CGFocus::InvalidateHiliteSymbolsForLine(const TGVector& a, const TGVector& b, int16_t inset) {
    TGVector p = a, q = b;
    if (inset != 0) p.Inset(&q, inset);
    InvalidateHiliteSymbol(p);
    InvalidateHiliteSymbol(q);
}

void CGFocus::DisplayHiliteSymbolsForRect(uint8_t kind, const TGVector& a, const TGVector& b,
                                          const TGVector& c, const TGVector& d) {
    for (const TGVector* p : {&a, &b, &c, &d})
        DisplayHiliteSymbol(*p, kind);
}

void CGFocus::InvalidateHiliteSymbolsForRect(const TGVector& a, const TGVector& b,
                                             const TGVector& c, const TGVector& d) {
    for (const TGVector* p : {&a, &b, &c, &d})
        InvalidateHiliteSymbol(*p);
}

namespace {

// The circle part's symbols: the radius turned to start, then four times by one more step (a
// fifth of a full circle, else half the part), each moved by the centre when there is one.
constexpr int kCirclePartSymbols = 5;
constexpr double kFullCircle = 360.0;

// Calls each for the five symbol points, shared by drawing and invalidating so that both visit the
// same places.
template <typename Each>
void ForCirclePartSymbols(const TGVector* centre, const double& radius, const double& start,
                          const double& end, Each each) {
    // Angle 0 lies on the positive y axis, at the radius's distance from the origin.
    TGVector v{0, radius, 0};
    TGMatrix turn;
    turn.SetRotZ(start);
    v.Rotate(&turn);
    const double sweep = end - start;
    // A full circle is divided by five because its end falls on its start: from 0 to 360 the
    // symbols stand at 0, 72, 144, 216 and 288 degrees, with none drawn twice.
    turn.SetRotZ(sweep == kFullCircle ? sweep * 0.2 : sweep * 0.5);
    for (int k = 0; k < kCirclePartSymbols; ++k) {
        if (k > 0) v.Rotate(&turn);
        // The centre is added to a copy, so v keeps turning about the origin; moving v itself
        // would make the next turn swing the centre as well.
        TGVector p = v;
        if (centre) p.x += centre->x, p.y += centre->y, p.z += centre->z;
        each(p);
    }
}

} // namespace

void CGFocus::DisplayHiliteSymbolsFor3DCirclePart(TGVector* centre, const double& radius,
                                                  const double& start, const double& end,
                                                  uint8_t kind) {
    ForCirclePartSymbols(centre, radius, start, end,
                         [&](const TGVector& p) { DisplayHiliteSymbol(p, kind); });
}

// Needs the same centre, radius and angles as the drawing call, since the places are worked out
// again and not remembered.
void CGFocus::InvalidateHiliteSymbolsFor3DCirclePart(TGVector* centre, const double& radius,
                                                     const double& start, const double& end) {
    ForCirclePartSymbols(centre, radius, start, end,
                         [&](const TGVector& p) { InvalidateHiliteSymbol(p); });
}
