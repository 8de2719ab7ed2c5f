/*
 * Plays a QuickDraw picture by overriding the parser's hooks: state hooks such as SetMode,
 * SetPattern and SetRGBColor record values, and the drawing hooks build a shape from the parser's
 * last-read geometry. Most shapes go through DrawVerb, which picks style, ink and tint, and then
 * through Draw to the focus; text, dots and thin lines call Draw directly. Clips live on the
 * focus's state stack: BeginDrawing saves a state, DoClip restores and saves it again, and Parse
 * unwinds whatever depth still counts. Between the polygon comments DoLine also gathers its
 * segments, which FinishPolygon draws as one outline.
 */
#include "pictures/pict/pict_drawer.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/numeric/fixed_point.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/pict_player.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "pictures/wmf/wmf_parser.h"

#include <algorithm>
#include <cstring>

namespace {

// QuickDraw transfer modes that have an ink mode of their own.
constexpr int16_t kQDSrcOr = 1;
constexpr int16_t kQDSrcXor = 2;
constexpr int16_t kQDPatOr = 9;
constexpr int16_t kQDPatXor = 10;
// The pen mode that hides the pen (used by pictures that carry PostScript for printers).
constexpr int16_t kQDHiddenPen = 23;
constexpr int16_t kInkModeOr = 1;
// The style attribute of a closed frame: the pen draws inside the shape.
constexpr uint32_t kFrameInside = kStyleInside;
// A region's end of scan line and end of region.
constexpr int16_t kRegionEnd = 0x7FFF;
// The most rectangles a region is turned into; a larger one is drawn as its bounds.
constexpr size_t kLargestRegionRects = 65536;

struct TTintRow {
    uint32_t word;
    int32_t tint;
};
// Patterns whose two halves are the same word, drawn solid with a tint.
constexpr TTintRow kTintPatterns[] = {
    {0x00080080, 0x1000}, {0x11000000, 0x1000}, {0x00220088, 0x2000}, {0x00AA0088, 0x4000},
    {0x11441144, 0x4000}, {0x22882288, 0x4000}, {0x55AA55AA, 0x8000}, {0x55FF55FF, 0xC000},
    {0x77DD77DD, 0xC000}, {0xDD77DD77, 0xC000}, {0xEEBBEEBB, 0xC000}, {0xFF55FF55, 0xC000},
    {0x77DD77FF, 0xD000}, {0xFF77FFDD, 0xE000}, {0xFFDDFF77, 0xE000}, {0x7FFFF7FF, 0xF000},
    {0xFFF7777F, 0xF000}};

struct TOldColorRow {
    int32_t constant;
    TRGBTriplet rgb;
};
constexpr TOldColorRow kOldColors[] = {
    {30, {0xFFFF, 0xFFFF, 0xFFFF}},  {33, {0, 0, 0}},
    {69, {0xFC00, 0xF37D, 0x052F}},  {137, {0xF2D7, 0x0856, 0x84EC}},
    {205, {0xDD6B, 0x0BC2, 0x06A2}}, {273, {0x0241, 0xAB54, 0xEAFF}},
    {341, {0, 0x64AF, 0x11B0}},      {409, {0, 0, 0xD400}}};

// Row 0 of a pattern ends up in the low byte, so the constants compared in SetPattern read
// backwards: rows 80 00 08 00 give 0x00080080.
uint32_t LittleWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TDirectColor ColorOf(const TRGBTriplet& rgb) {
    return TDirectColor(kColorRGB, rgb.red, rgb.green, rgb.blue);
}

// The convex hull of the points, counter-clockwise, first point not repeated.
std::vector<TPoint> Hull(std::vector<TPoint> p) {
    // The chains below need the points ordered by x, then by y.
    std::sort(p.begin(), p.end(), [](const TPoint& a, const TPoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    // Positive when o, a, b turn counter-clockwise, zero when they lie on one line. The products
    // are taken in 64 bits because two 16.16 differences multiplied overflow 32.
    auto cross = [](const TPoint& o, const TPoint& a, const TPoint& b) {
        return (int64_t{a.x} - o.x) * (int64_t{b.y} - o.y) -
               (int64_t{a.y} - o.y) * (int64_t{b.x} - o.x);
    };
    std::vector<TPoint> h(p.size() * 2);
    size_t k = 0;
    // The lower chain, left to right. Popping on zero as well as on a wrong turn drops duplicates
    // and points in the middle of an edge.
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The upper chain, right to left. The limit t keeps it from popping points of the finished
    // lower chain. There must be at least one point, since size() - 1 wraps on an empty list;
    // DoLine passes eight.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on the point the lower one began with, so that repeat is cut off; a
    // single point stays.
    h.resize(k > 1 ? k - 1 : k);
    return h;
}

// The contours as quadratic B-splines: every point off the curve, except the first and the last
// of an open contour.
RShape QuadraticShape(const std::vector<std::vector<TPoint>>& contours, bool closed) {
    // The block is a 4-byte contour count followed by the contours back to back. The sum is kept
    // in 64 bits so that the limit check sees the true size before it is narrowed.
    uint64_t bytes = 4;
    for (const std::vector<TPoint>& c : contours)
        bytes += TQuadratic::BytesOf(int32_t(c.size()));
    if (bytes > kStreamNoLimit) ThrowError(kStatusBadPICTData);
    auto* block = static_cast<uint8_t*>(Malloc(uint32_t(bytes), kAllocThrow));
    // The loop below sets flag bits with OR, so the words must start at zero.
    std::memset(block, 0, size_t(bytes));
    const auto n = int32_t(contours.size());
    std::memcpy(block, &n, 4);
    uint8_t* at = block + 4;
    for (const std::vector<TPoint>& c : contours) {
        auto* q = reinterpret_cast<TQuadratic*>(at);
        q->count = int32_t(c.size());
        // Point i has its flag in word i / 32, counted from the top bit: point 33 is 0x40000000 of
        // word 1. A set bit marks a point off the curve.
        for (int32_t i = 0; i < q->count; ++i)
            if (closed || (i != 0 && i != q->count - 1))
                q->flags[i / 32] |= 0x80000000u >> (i % 32);
        if (!c.empty()) std::memcpy(q->Points(), c.data(), c.size() * sizeof(TPoint));
        at += TQuadratic::BytesOf(q->count);
    }
    RShape shape;
    // The block goes over to the shape, which is why it is not freed here.
    shape.SetQuadratics(reinterpret_cast<TQuadratics*>(block), uint32_t(bytes), kShapeTakeOver);
    return shape;
}

} // namespace

void DrawPICTData(TStream* picture, IFocus* focus) {
    // As a local object the drawer releases its focus reference even when Parse throws.
    TPICTDrawer drawer(focus);
    drawer.Parse(picture);
}

void InstallPICTPlayer() {
    gPICTPlayer = &DrawPICTData;
}

TPICTDrawer::TPICTDrawer(IFocus* f) {
    // Thrown before AddRef: the destructor does not run for a constructor that throws, so a
    // reference taken earlier would leak.
    if (!f) ThrowError(kStatusPICTNoStream);
    focus = f;
    focus->AddRef();
}

TPICTDrawer::~TPICTDrawer() {
    focus->Release();
}

void TPICTDrawer::Reset() {
    TPICTParser::Reset();
    // The count is dropped without restoring the focus, so this relies on Parse having unwound the
    // states of the previous picture.
    depth = 0;
    for (RStyle& s : styles) {
        s = RStyle();
        s.Init();
    }
    styles[kPICTPenPattern].SetLineWidth(kFixedOne);
    thinPen = true;
    lineFactor = scaledPenWidth = scaledPenHeight = kFixedOne;
    for (int32_t& t : tints)
        t = kNoTint;
    // An empty pattern draws with the background ink. Erasing therefore starts in the background
    // colour, while pen and fill start in the foreground colour.
    patternEmpty[kPICTBackPattern] = true;
    patternEmpty[kPICTPenPattern] = patternEmpty[kPICTFillPattern] = false;
    foregroundInk = RInk(TDirectColor(kColorRGB, 0, 0, 0));
    backgroundInk = RInk(TDirectColor(kColorDocument, 0));
    penMode = textMode = 0;
    // -1 matches none of the pen modes, so the first DrawVerb or DoLine sets the mode on the
    // foreground ink.
    givenMode = -1;
    hidden = false;
    collecting = false;
    contours.clear();
    polyFlags = 0;
    ignore = false;
    rotationCentre = TPoint();
}

void TPICTDrawer::Parse(TStream* picture) {
    try {
        TPICTParser::Parse(picture);
    } catch (...) {
        // The saved states go back before the error passes on, leaving the caller's focus at the
        // depth it had.
        while (depth > 0) {
            focus->RestoreState();
            --depth;
        }
        throw;
    }
    while (depth > 0) {
        focus->RestoreState();
        --depth;
    }
}

void TPICTDrawer::BeginDrawing() {
    // The scale gets a state of its own beneath the clip state. DoClip pops one level, so the
    // scale survives clip changes; depth is 2 with a scale and 1 without.
    if (xScale != kFixedOne || yScale != kFixedOne) {
        focus->SaveState();
        ++depth;
        TSMatrix scale;
        scale.a = xScale;
        scale.d = yScale;
        scale.UpdateComplexity();
        focus->ConcatMatrix(scale);
    }
    // Nothing shows before the picture's first clip region.
    focus->SaveState();
    ++depth;
    TRect nothing;
    focus->ClipShape(kClipIntersect, RShape(kShapeRect, &nothing, kShapeCopy), 0);
}

bool TPICTDrawer::Quiet() const {
    return hidden;
}

// ---- state ----

void TPICTDrawer::PenSizeChanged() {
    // The shift is done unsigned because penWidth may be negative, and shifting a negative signed
    // value left is not portable.
    scaledPenWidth = Scaled(Fixed(uint32_t(int32_t(penWidth)) << 16), lineFactor);
    scaledPenHeight = Scaled(Fixed(uint32_t(int32_t(penHeight)) << 16), lineFactor);
    // The stroke has one width, so the two pen sides are averaged: a 3 by 1 pen at factor 1 gives
    // 2.0 and is not thin, a 1 by 1 pen gives 1.0 and is. DoLine strokes a thin pen's slanted
    // lines and sweeps a thick pen's.
    const Fixed width = Fixed((int64_t{scaledPenWidth} + scaledPenHeight) / 2);
    styles[kPICTPenPattern].SetLineWidth(width);
    thinPen = width <= kFixedOne;
}

// Modes other than the Or and Xor pairs become ink mode 0.
void TPICTDrawer::SetMode(int16_t mode, bool isText) {
    int16_t ink = 0;
    if (mode == kQDSrcOr || mode == kQDPatOr)
        ink = kInkModeOr;
    else if (mode == kQDSrcXor || mode == kQDPatXor)
        ink = kTransferXOr;
    if (isText) {
        // Or on text is drawn as mode 0; Xor is kept.
        textMode = ink == kInkModeOr ? 0 : ink;
    } else {
        penMode = ink;
        // A later pen mode other than this one shows the pen again; text modes leave the flag
        // alone.
        hidden = mode == kQDHiddenPen;
    }
}

void TPICTDrawer::SetRGBColor(const TRGBTriplet& rgb, int which) {
    if (which == kPICTForeground) {
        foregroundInk = RInk(ColorOf(rgb));
        // The new ink does not carry the pen mode yet. Without this, DrawVerb would find givenMode
        // equal to penMode and draw an Xor pen in the new ink's own mode.
        givenMode = -1;
    } else {
        backgroundInk = RInk(ColorOf(rgb));
    }
}

// A constant that is not in the table leaves *out as it was.
void TPICTDrawer::ConvertOldColor(int32_t color, TRGBTriplet* out) {
    for (const TOldColorRow& row : kOldColors)
        if (row.constant == color) *out = row.rgb;
}

// Recognised patterns become a solid cell with a tint; the others keep their bits and get kNoTint.
// An index outside the three slots is ignored.
void TPICTDrawer::SetPattern(T8Pattern* pattern, int which) {
    if (which < 0 || which > 2) return;
    T8Pattern p = *pattern;
    const uint32_t w0 = LittleWord(p.rows), w1 = LittleWord(p.rows + 4);
    int32_t tint = kNoTint;
    bool empty = false;
    bool solid = false;
    if (w0 == 0 && w1 == 0) {
        // No bits set: the cell is made solid below and DrawVerb swaps in the background ink
        // instead.
        empty = solid = true;
    } else if (w0 == 0x00000080 && w1 == 0x00000008) {
        // Two bits of 64 are set, 1/32 of the cell, which is 0x0800 in 16.16. The next case has 62
        // bits set and gets 0xF800.
        tint = 0x0800, solid = true;
    } else if (w0 == 0xFFFFFF7F && w1 == 0xFFFFFFF7) {
        tint = 0xF800, solid = true;
    } else if (w0 == w1) {
        for (const TTintRow& row : kTintPatterns)
            if (row.word == w0) tint = row.tint, solid = true;
    }
    // The tint now stands for the pattern's density, so its bits must go; keeping both would thin
    // the colour twice.
    if (solid) std::memset(p.rows, 0xFF, 8);
    styles[which].Set8Pattern(&p);
    tints[which] = tint;
    patternEmpty[which] = empty;
}

// ---- drawing ----

void TPICTDrawer::Draw(RShape& shape, const RStyle& style, const RInk& ink, int32_t tint) {
    // The tint goes on a separate ink because callers pass the member inks, and one pattern's tint
    // must not reach the next draw.
    RInk drawn(ink, true);
    drawn.SetTint(tint);
    shape.SetStyle(style.Record());
    shape.SetInk(drawn.Record());
    focus->DrawShape(shape);
}

void TPICTDrawer::DrawVerb(int verb, RShape shape, bool openOutline) {
    // The pen mode is put on the foreground ink lazily, when it differs from the one last given.
    // DoLine does the same for lines it draws itself.
    if (givenMode != penMode) {
        foregroundInk.SetTransferMode(penMode);
        givenMode = penMode;
    }
    switch (verb) {
    case kPICTFrame:
    case kPICTPaint: {
        // A pen with no width or no height leaves no mark when framing; painting does not depend
        // on the pen size.
        if (verb == kPICTFrame && (scaledPenWidth == 0 || scaledPenHeight == 0)) return;
        RStyle style(styles[kPICTPenPattern], true);
        if (verb == kPICTFrame) {
            shape.SetFill(openOutline ? kFillOpenFrame : kFillClosedFrame);
            // A closed frame keeps the pen inside the shape. An open one has the pen centred on
            // its path, so DoPoly moves its points by half a pen first.
            style.SetAttributes((style.Attributes() & ~kFrameInside) |
                                (openOutline ? 0 : kFrameInside));
        } else {
            shape.SetFill(kFillPaint);
        }
        const RInk& ink = patternEmpty[kPICTPenPattern] ? backgroundInk : foregroundInk;
        // The picture's background colour is lent to the focus for this one draw, then white is
        // put in its place.
        if (backgroundSet) focus->SetBackgroundInk(RInk(ColorOf(background)));
        Draw(shape, style, ink, tints[kPICTPenPattern]);
        if (backgroundSet)
            focus->SetBackgroundInk(RInk(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF)));
        break;
    }
    case kPICTErase:
        shape.SetFill(kFillPaint);
        Draw(shape, styles[kPICTBackPattern],
             patternEmpty[kPICTBackPattern] ? backgroundInk : foregroundInk,
             tints[kPICTBackPattern]);
        break;
    case kPICTFill: {
        shape.SetFill(kFillPaint);
        RInk ink(patternEmpty[kPICTFillPattern] ? backgroundInk : foregroundInk, true);
        // Fills ignore the pen mode: the foreground ink may still hold Xor from an earlier pen, so
        // the mode is reset on a separate ink.
        ink.SetTransferMode(kTransferNormal);
        Draw(shape, styles[kPICTFillPattern], ink, tints[kPICTFillPattern]);
        break;
    }
    default:
        // Inverting has no colour meaning on a drawing focus.
        break;
    }
}

void TPICTDrawer::DoRect(int verb) {
    if (Quiet()) return;
    // Validate works on a copy, so the parser's stored rectangle keeps the edges it was read with.
    TRect r = lastRect;
    r.Validate();
    DrawVerb(verb, RShape(kShapeRect, &r, kShapeCopy), false);
}

void TPICTDrawer::DoRRect(int verb) {
    if (Quiet()) return;
    TRoundRect r{lastRRect, ovalWidth, ovalHeight};
    r.rect.Validate();
    DrawVerb(verb, RShape(&r, kShapeCopy), false);
}

void TPICTDrawer::DoOval(int verb) {
    if (Quiet()) return;
    TRect r = lastOval;
    r.Validate();
    DrawVerb(verb, RShape(kShapeOval, &r, kShapeCopy), false);
}

void TPICTDrawer::DoArc(int verb) {
    if (Quiet()) return;
    TArc arc{lastArc, arcStart, arcAngle, 0, {}};
    arc.rect.Validate();
    // An arc counts as an open outline, so framing it strokes the curve alone with the pen centred
    // on it.
    DrawVerb(verb, RShape(&arc, kShapeCopy), true);
}

void TPICTDrawer::DoPoly(int verb, int32_t pointBytes) {
    Require(pointBytes);
    const int32_t count = pointBytes / 4;
    std::vector<std::vector<TPoint>> contour(1);
    contour[0].reserve(size_t(count));
    // The QuickDraw pen hangs below and to the right of its point. Moving a frame by half the pen
    // puts the centred stroke over the same area; filled polygons are not moved.
    const Fixed dx = verb == kPICTFrame ? scaledPenWidth / 2 : 0;
    const Fixed dy = verb == kPICTFrame ? scaledPenHeight / 2 : 0;
    for (int32_t i = 0; i < count; ++i) {
        const TPoint p = ReadPoint();
        contour[0].push_back(TPoint(p.x + dx, p.y + dy));
    }
    // Points take 4 bytes, so 14 bytes hold 3 points and 2 bytes are skipped. Reading and skipping
    // come before the early return because the next opcode must be found even when nothing is
    // drawn.
    Skip(pointBytes - count * 4);
    if (Quiet() || ignore || count == 0) return;
    DrawVerb(verb, TWMFParser::ContourShape(contour, false), true);
}

bool TPICTDrawer::ReadRegionShape(int32_t regionBytes, RShape* out) {
    Require(regionBytes);
    TRect bounds = lastRegionBounds;
    // No scan data means that the region is its bounding rectangle.
    if (regionBytes == 0) {
        bounds.Validate();
        *out = RShape(kShapeRect, &bounds, kShapeCopy);
        return !bounds.Empty();
    }
    // The scan lines: a y, then the x positions where the inside flips, each line ending with
    // the end mark. Between two scan lines the inside is the same.
    const int32_t end = stream->GetPos() + regionBytes;
    std::vector<int16_t> inside; // sorted flip positions of the current band
    std::vector<std::vector<TPoint>> rects;
    bool tooMany = false;
    int16_t bandTop = 0;
    // Example: lines y=0 {10, 50} and y=20 {10, 50}. The first finds no band and sets inside to
    // {10, 50}; the second emits the rectangle 10, 0, 50, 20, and its flips then empty the list.
    while (stream->GetPos() + 2 <= end) {
        int16_t y = 0;
        *stream >> y;
        if (y == kRegionEnd || tooMany) break;
        // The band from the last scan line to this one.
        for (size_t i = 0; i + 1 < inside.size() && !tooMany; i += 2) {
            if (rects.size() >= kLargestRegionRects) {
                tooMany = true;
                break;
            }
            // Region coordinates are whole numbers, so they are widened to 16.16 and moved by the
            // picture's offset here.
            const Fixed l = Fixed(uint32_t(int32_t(inside[i])) << 16) - offset.x;
            const Fixed r = Fixed(uint32_t(int32_t(inside[i + 1])) << 16) - offset.x;
            const Fixed t = Fixed(uint32_t(int32_t(bandTop)) << 16) - offset.y;
            const Fixed b = Fixed(uint32_t(int32_t(y)) << 16) - offset.y;
            rects.push_back({{l, t}, {r, t}, {r, b}, {l, b}});
        }
        bandTop = y;
        while (stream->GetPos() + 2 <= end) {
            int16_t x = 0;
            *stream >> x;
            if (x == kRegionEnd) break;
            // A position already in the list is removed and a new one is inserted in order: {10,
            // 50} flipped at 30 and 50 becomes {10, 30}.
            auto at = std::lower_bound(inside.begin(), inside.end(), x);
            if (at != inside.end() && *at == x)
                inside.erase(at);
            else
                inside.insert(at, x);
        }
    }
    // The loops can stop early at an end mark or at the limit, so the stream is moved to the
    // region's end explicitly.
    stream->SetPos(end);
    // Both cases hand back the bounds, but they differ in the result: too many rectangles counts
    // as a region, none at all counts as empty.
    if (tooMany || rects.empty()) {
        bounds.Validate();
        *out = RShape(kShapeRect, &bounds, kShapeCopy);
        return !bounds.Empty() && tooMany;
    }
    *out = TWMFParser::ContourShape(rects, false);
    return true;
}

void TPICTDrawer::DoRgn(int verb, int32_t regionBytes) {
    // Inside a polygon collection a painted or filled region just asks for the fill. FinishPolygon
    // draws it from the collected lines, so the region's bytes are skipped.
    if (collecting && (verb == kPICTPaint || verb == kPICTFill)) {
        polyFlags |= kPICTPolyFill;
        Skip(regionBytes);
        return;
    }
    RShape shape;
    // Read before the Quiet test so that the stream moves past the region even with a hidden pen.
    ReadRegionShape(regionBytes, &shape);
    if (Quiet()) return;
    DrawVerb(verb, shape, false);
}

void TPICTDrawer::DoClip(int32_t regionBytes) {
    RShape shape;
    const bool any = ReadRegionShape(regionBytes, &shape);
    // An empty clip during a polygon collection leaves the current clip in force.
    if (!any && collecting) return;
    // Clips can only be intersected, so a new one must start from the state before the old one.
    // Restoring removes the old clip, and saving again keeps that state for the next change.
    if (depth > 0) {
        focus->RestoreState();
        focus->SaveState();
    }
    focus->ClipShape(kClipIntersect, shape, 0);
}

void TPICTDrawer::DoLine() {
    if (ignore) return;
    if (collecting) {
        // A segment that starts where the last one ended extends its contour: (0,0)-(10,0) and
        // (10,0)-(10,10) give one contour of three points. Another start opens a new contour.
        if (!contours.empty() && !contours.back().empty() && contours.back().back() == lineStart)
            contours.back().push_back(lineEnd);
        else
            contours.push_back({lineStart, lineEnd});
    }
    // Tested after collecting, so lines of a hidden or zero-sized pen still build the polygon.
    if (scaledPenWidth == 0 || scaledPenHeight == 0 || hidden) return;
    if (givenMode != penMode) {
        foregroundInk.SetTransferMode(penMode);
        givenMode = penMode;
    }
    RStyle style(styles[kPICTPenPattern], true);
    style.SetAttributes(style.Attributes() & ~kFrameInside);
    const Fixed halfW = scaledPenWidth / 2, halfH = scaledPenHeight / 2;
    TPoint a = lineStart, b = lineEnd;
    // A line without length is a dot, drawn at the middle of the pen's rectangle.
    if (a == b) {
        TPoint p(a.x + halfW, a.y + halfH);
        RShape point(&p, kShapeCopy);
        Draw(point, style, foregroundInk, tints[kPICTPenPattern]);
        return;
    }
    if (a.y == b.y || a.x == b.x || thinPen) {
        if (a.y == b.y) {
            // The ends are ordered first so that the pen's width is added at the right-hand end.
            // With a 1 by 1 pen, (10,5)-(2,5) becomes (2,5.5)-(11,5.5). The vertical case does the
            // same downwards.
            if (b.x < a.x) std::swap(a, b);
            b.x += scaledPenWidth;
            a.y += halfH, b.y += halfH;
        } else if (a.x == b.x) {
            if (b.y < a.y) std::swap(a, b);
            b.y += scaledPenHeight;
            a.x += halfW, b.x += halfW;
        } else {
            a = TPoint(a.x + halfW, a.y + halfH);
            b = TPoint(b.x + halfW, b.y + halfH);
        }
        TLine line{a.x, a.y, b.x, b.y};
        RShape shape(&line, kShapeCopy);
        shape.SetFill(kFillOpenFrame);
        Draw(shape, style, foregroundInk, tints[kPICTPenPattern]);
        return;
    }
    // A thick pen sweeps its rectangle from one end to the other.
    std::vector<TPoint> corners;
    // The area swept is the convex hull of the pen's rectangle at both ends, eight corners in
    // total.
    for (const TPoint& p : {a, b}) {
        corners.push_back(p);
        corners.push_back(TPoint(p.x + scaledPenWidth, p.y));
        corners.push_back(TPoint(p.x, p.y + scaledPenHeight));
        corners.push_back(TPoint(p.x + scaledPenWidth, p.y + scaledPenHeight));
    }
    std::vector<std::vector<TPoint>> hull{Hull(corners)};
    // Hull does not repeat its first point, so the contour is closed here.
    hull[0].push_back(hull[0].front());
    DrawVerb(kPICTPaint, TWMFParser::ContourShape(hull, false), false);
}

void TPICTDrawer::DoText(int32_t count) {
    uint8_t text[256];
    ReadText(count, text);
    int32_t length = count;
    // One trailing carriage return is dropped; it is a line end, not a glyph to draw.
    if (length > 0 && text[length - 1] == '\r') --length;
    if (length == 0) return;
    // The whole part of x comes from the text location and the fraction from penFraction:
    // 0x000A8000 with 0x4000 gives 0x000A4000, or 10.25.
    TPoint at(Fixed((uint32_t(textLocation.x) & 0xFFFF0000u) | penFraction), textLocation.y);
    const bool transformed = textRatioH != kFixedOne || textRatioV != kFixedOne;
    TPoint origin0;
    RShape shape(int16_t(textEncoding), length, text, transformed ? &origin0 : &at, kShapeCopy);
    // Scaled text is laid out at the origin, scaled, and then moved. Laid out at its location
    // first, the scale would shift that location too.
    if (transformed) {
        RTransform transform;
        transform.Init();
        transform.Scale(textRatioH, textRatioV);
        transform.Move(at.x, at.y);
        shape.SetTransform(transform.Record());
    }
    RInk ink(foregroundInk, true);
    ink.SetTransferMode(textMode);
    // Makes the next DrawVerb or DoLine set the pen mode on the foreground ink again.
    givenMode = -1;
    Draw(shape, textStyle, ink, kNoTint);
}

void TPICTDrawer::FinishPolygon() {
    if (!collecting) return;
    collecting = false;
    std::vector<std::vector<TPoint>> shapes;
    // The swap empties the member, so nothing collected here leaks into a later polygon.
    shapes.swap(contours);
    if (shapes.empty()) return;
    // Straight contours are closed by repeating their first point. Smooth ones are not:
    // QuadraticShape closes them by marking the end points as off the curve.
    if ((polyFlags & kPICTPolyClosed) && !(polyFlags & kPICTPolySmooth))
        for (std::vector<TPoint>& c : shapes)
            if (!c.empty() && !(c.front() == c.back())) c.push_back(c.front());
    const bool frameIt = polyFlags & kPICTPolyFrame;
    const bool fillIt = polyFlags & kPICTPolyFill;
    const bool smooth = polyFlags & kPICTPolySmooth;
    const bool closed = polyFlags & kPICTPolyClosed;
    auto shape = [&] {
        return smooth ? QuadraticShape(shapes, closed) : TWMFParser::ContourShape(shapes, false);
    };
    // The fill comes first so that the frame lies on top of it.
    if (fillIt) DrawVerb(kPICTFill, shape(), true);
    if (frameIt) DrawVerb(kPICTFrame, shape(), true);
}

void TPICTDrawer::DoComment(int16_t kind, int32_t size) {
    Require(size);
    const int32_t end = stream->GetPos() + size;
    switch (kind) {
    case kPICTCommentPolyBegin:
        // Starting again discards an unfinished collection. The polygon is framed unless a smooth
        // comment replaces the flags.
        contours.clear();
        collecting = true;
        polyFlags = kPICTPolyFrame;
        break;
    case kPICTCommentPolyEnd:
        FinishPolygon();
        // Cleared after the polygon is drawn, so that later lines and polygons show again.
        ignore = false;
        break;
    case kPICTCommentPolyIgnore:
        if (collecting) ignore = true;
        break;
    case kPICTCommentPolySmooth:
        // The byte replaces the frame, fill and closed flags, and smooth is added: 0x03 gives
        // 0x0B, a framed and filled smooth polygon. Without a byte the flags stay.
        if (size >= 1) polyFlags = uint8_t((stream->ReadByte() & 0x07) | kPICTPolySmooth);
        break;
    case kPICTCommentPolyClose:
        polyFlags |= kPICTPolyClosed;
        break;
    case kPICTCommentDashedStop:
        styles[kPICTPenPattern].ClearDash();
        break;
    case kPICTCommentSetLineWidth: {
        int16_t a = 1, b = 1;
        if (size == 4) *stream >> a >> b;
        // The ratios multiply: 1/2 sent twice leaves a factor of 1/4. A ratio of 1/1, or a payload
        // that is not 4 bytes, resets it to one.
        if (size != 4 || (a == 1 && b == 1))
            lineFactor = kFixedOne;
        else
            lineFactor = Scaled(lineFactor, FxRatio(a, b));
        // The scaled pen sides and thinPen depend on lineFactor, so they are worked out again.
        PenSizeChanged();
        break;
    }
    case kPICTCommentRotateCenter:
        rotationCentre = TPoint();
        if (size >= 8) *stream >> rotationCentre.x >> rotationCentre.y;
        break;
    default:
        // Text rotation, dashes, rotation and PostScript act only on a PostScript focus.
        break;
    }
    // Moves past payload bytes that the case above did not read.
    stream->SetPos(end);
}
