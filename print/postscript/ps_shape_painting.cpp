// How the PostScript focus paints shapes: each shape in its own save level, with the focus's
// matrix and the shape's own transformation concatenated, its colour, its line style for a
// frame, its path from the prolog's path procedures and the painting operator.
#include "print/postscript/ps_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"
#include "graphics/focus/metafile_player.h"
#include "graphics/focus/pict_player.h"
#include "graphics/shapes/curve_flattening.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "print/postscript/ps_std_insertions.h"
#include "print/postscript/transparency_tracker.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace Sorvex {

namespace {

// The thinnest frame written, in points: pixel widths and thinner frames get it.
constexpr Fixed kThinnestLine = 0x4000;
constexpr Fixed kMiterLimitWithoutStyle = 2 * kFixedOne;
// The offsets of a frame: on, inside and outside the outline.
constexpr Fixed kOffsetInside = static_cast<Fixed>(0xFFFF0000u);
constexpr Fixed kOffsetOutside = kFixedOne;
// The fill modes that frame, fill, or only write the path.
constexpr int16_t kFillFrameInside = 8;
constexpr int16_t kFillFrameOutside = 9;
constexpr int16_t kLastFillMode = 9;
// A corner this small would be written as zero.
constexpr Fixed kSmallestCorner = 3;

bool Frames(int16_t fill) {
    return fill == kFillOpenFrame || fill == kFillClosedFrame;
}

bool Fills(int16_t fill) {
    return fill == 3 || fill == 4 || fill == 7 || fill == kFillFrameInside ||
           fill == kFillFrameOutside;
}

Fixed StyleOffset(const RStyle& style) {
    const uint32_t attributes = style.Attributes();
    if (attributes & kStyleInside) return kOffsetInside;
    if (attributes & kStyleOutside) return kOffsetOutside;
    return 0;
}

// The offset of a rectangle, an oval or a rounded rectangle by its fill mode.
Fixed BoxOffset(int16_t fill, const RStyle& style) {
    if (Frames(fill)) return StyleOffset(style);
    if (fill == kFillFrameInside) return kOffsetInside;
    if (fill == kFillFrameOutside) return kOffsetOutside;
    return 0;
}

struct TFreeBlock {
    void operator()(void* block) const { Free(block); }
};

} // namespace

int32_t XPSFocus::DrawShape(RShape shape) {
    if (!output || !shape.Record()) return 0;
    // An ink given for the next shape serves this one only.
    struct TInkUse {
        bool* changed;
        ~TInkUse() { *changed = false; }
    } inkUse{&inkChanged};
    const TSMatrix state = graphicsState ? graphicsState->matrix : TSMatrix();
    TMatrix mapping;
    const bool shapeMoved = shape.GetMapping(&mapping) && mapping.complexity != kMatrixIdentity;
    if (shape.Type() == kShapeText && !shapeMoved && state.complexity <= kMatrixTranslation) {
        // Nothing of the focus's matrix is in the output yet: a text that is only moved places
        // itself. A text with its own mapping, or turned or scaled by the focus, is drawn in
        // the matrices below, as every other shape.
        if (TrackPaint(shape, shape.GetInk(), shape.GetStyle(), state, nullptr))
            DrawText(shape, shape.GetInk(), shape.GetStyle());
        return 0;
    }
    // PICTs and metafiles are played onto this focus: each of their shapes comes back here.
    if (shape.Type() == kShapePICTItem || shape.Type() == kShapePICTStream) {
        PlayPICTShape(static_cast<IFocus*>(this), shape);
        return 0;
    }
    if (shape.Type() == kShapeMetaFile) {
        PlayMetaFileShape(static_cast<IFocus*>(this), shape);
        return 0;
    }
    // A picture is tracked element by element, a transparent run ending between two of them.
    if (shape.Type() != kShapePicture &&
        !TrackPaint(shape, shape.GetInk(), shape.GetStyle(), state, nullptr))
        return 0;
    // The focus's own matrix, then the shape's, in one save level around the shape.
    const bool stateMoved = graphicsState && graphicsState->matrix.complexity != kMatrixIdentity;
    const bool wasConcatenated = stateConcatenated;
    std::optional<TPSStateLevel> level;
    if (stateMoved || shapeMoved) {
        level.emplace(this);
        FlushGSave();
    }
    if (stateMoved) WriteMatrix(graphicsState->matrix);
    if (shapeMoved) WriteMatrix(mapping);
    TSMatrix written = stateMoved ? state : TSMatrix();
    if (shapeMoved) written *= mapping;
    stateConcatenated = wasConcatenated || stateMoved;
    try {
        PaintShape(shape, shape.GetInk(), shape.GetStyle(), 0, written);
    } catch (...) {
        stateConcatenated = wasConcatenated;
        throw;
    }
    stateConcatenated = wasConcatenated;
    return 0;
}

bool XPSFocus::TrackPaint(const RShape& shape, const RInk& ink, const RStyle& style,
                          const TSMatrix& toOutput, const TSMatrix* concatenated) {
    const RInk second = inkChanged && currentInk.Record() ? currentInk : RInk();
    bool vectors = true;
    if (tracker->TrackShape(shape, ink, second, style, &toOutput, &vectors))
        RecordRunInsertion(concatenated);
    return vectors;
}

void XPSFocus::WriteMatrix(const TSMatrix& m) {
    WriteFixed("[^0 ^1 ^2 ^3 ^4 ^5] concat\n", 6, m.a, m.b, m.c, m.d, m.tx, m.ty);
}

void XPSFocus::PaintShape(const RShape& shape, const RInk& ink, const RStyle& style, int depth,
                          const TSMatrix& written) {
    const int16_t kind = shape.Type();
    switch (kind) {
    case kShapePoint:
    case kShapeLine:
    case kShapeCurve:
    case kShapeRect:
    case kShapePolygons:
    case kShapeOval:
    case kShapeRoundRect:
    case kShapeQuadratics:
    case kShapeCubics:
        PaintGeometry(shape, ink, style);
        return;
    case kShapeText:
        DrawText(shape, ink, style);
        return;
    case kShapePicture: {
        // A picture nested in itself goes no deeper than this.
        constexpr int kDeepestPicture = 32;
        if (depth >= kDeepestPicture) return;
        const int32_t count = shape.PictureCount();
        for (int32_t i = 1; i <= count; ++i) {
            TShapeData* part = nullptr;
            if (shape.GetPictureParts(i, 1, &part) != 1 || !part) continue;
            const RShape element(part);
            const bool nested = element.Type() == kShapePicture;
            const RInk elementInk = nested || !element.HasInk() ? ink : element.GetInk();
            const RStyle elementStyle =
                nested || !element.GetStyle().Record() ? style : element.GetStyle();
            if (!nested && !TrackPaint(element, elementInk, elementStyle, written, &written))
                continue;
            TMatrix mapping;
            const bool moved =
                element.GetMapping(&mapping) && mapping.complexity != kMatrixIdentity;
            TSMatrix inner = written;
            std::optional<TPSStateLevel> level;
            if (moved) {
                level.emplace(this);
                FlushGSave();
                WriteMatrix(mapping);
                inner *= mapping;
            }
            PaintShape(element, elementInk, elementStyle, depth + 1, inner);
        }
        return;
    }
    case kShapeBitmap:
        WriteBitmapImage(shape, ink);
        return;
    case kShapeBitmapAtPoint:
        if (const auto* at = static_cast<const TBitmapAtPoint*>(shape.Geometry(kind))) {
            if (!at->bitmap) return;
            // One point per pixel, centred on the point.
            const Fixed w = static_cast<Fixed>(at->bitmap->Width()) << 16;
            const Fixed h = static_cast<Fixed>(at->bitmap->Height()) << 16;
            const ::TRect into = {at->centre.x - w / 2, at->centre.y - h / 2,
                                  at->centre.x - w / 2 + w, at->centre.y - h / 2 + h};
            WritePictureImage(at->bitmap, into, ink);
        }
        return;
    case kShapeBitmapInRect:
        if (const auto* in = static_cast<const TBitmapInRect*>(shape.Geometry(kind)))
            if (in->bitmap) WritePictureImage(in->bitmap, in->rect, ink);
        return;
    default:
        return; // regions, and PICTs and metafiles inside pictures, are not painted here
    }
}

bool XPSFocus::InkPaints(const RInk& ink) {
    TDirectColor colour;
    return !ink.Record() || !ink.GetColor(&colour)->IsTransparent();
}

void XPSFocus::WriteColour(const RInk& ink) {
    TDirectColor colour(kColorDocument, kDocumentColorBlack);
    if (Separating() && ink.Record()) {
        // The registration ink prints on every plate; a spot ink is named, so that its own plate
        // takes it (and the plates of the other inks leave it out).
        const int32_t tint = ink.Tint() == kNoTint ? kTintFull : ink.Tint();
        if (ink.IsRegistration()) {
            WriteFixed("^0 setseparationgray\n", 1, kTintFull - tint);
            ForgetColour();
            return;
        }
        if (ink.ColorName() && !ink.ColorName()->IsEmpty() && !spotColorsAsProcess) {
            ink.GetColor(&colour);
            WriteSpotColour(colour, tint, Latin1Text(*ink.ColorName()));
            WriteText("\n");
            return;
        }
    }
    if (ink.Record()) {
        ink.GetColor(&colour);
        colour *= ink.Tint();
    }
    WriteProcessColour(colour);
}

void XPSFocus::WriteProcessColour(TDirectColor colour) {
    // Process inks stand as they are where the output is in inks (each plate takes its own);
    // elsewhere every colour is grey, RGB or a document's black or white.
    const bool inInks = Separating() || (options & kPSOptionCMYK);
    if (!(inInks && colour.kind == kColorCMYK)) {
        if (options & kPSOptionGrey) {
            colour = TDirectColor(kColorGrey, colour.Lumi());
        } else if (colour.kind != kColorGrey && colour.kind != kColorDocument &&
                   colour.kind != kColorRGB) {
            TRGBColor rgb;
            colour.ConvertToRGB(&rgb);
            colour = TDirectColor(kColorRGB, rgb.red, rgb.green, rgb.blue);
        }
    }
    WriteColorOperator(&colour);
    WriteText("\n");
}

void XPSFocus::WriteColorOperator(const TColor* colour) {
    if (!colour) ThrowError(kStatusMissing);
    switch (colour->kind) {
    case kColorCMYK:
        WriteFixed("^0 ^1 ^2 ^3 c4", 4, FixedComponent(colour->components[0]),
                   FixedComponent(colour->components[1]), FixedComponent(colour->components[2]),
                   FixedComponent(colour->components[3]));
        break;
    case kColorGrey:
        WriteFixed("^0 g", 1, FixedComponent(colour->components[0]));
        break;
    case kColorDocument:
        WriteText(colour->components[0] == kDocumentColorWhite ? "1. g" : "0. g");
        break;
    default: {
        TRGBColor rgb;
        if (colour->kind == kColorRGB)
            rgb = TRGBColor{colour->components[0], colour->components[1], colour->components[2]};
        else
            colour->ConvertToRGB(&rgb);
        WriteFixed("^0 ^1 ^2 c3", 3, FixedComponent(rgb.red), FixedComponent(rgb.green),
                   FixedComponent(rgb.blue));
        break;
    }
    }
    // Written from outside, the colour is not the ink's the level knows.
    ForgetColour();
}

void XPSFocus::SetCustomColor(const TDirectColor* colour, Fixed tint, const char* name) {
    if (!colour) ThrowError(kStatusMissing);
    if (!name || !*name) {
        TDirectColor tinted(*colour);
        tinted *= tint;
        WriteColorOperator(&tinted);
        return;
    }
    WriteSpotColour(*colour, tint, name);
}

bool XPSFocus::SetInk(const RInk* given, const RStyle* givenStyle) {
    if (!graphicsState) return false;
    if (merging) ForgetWrittenState();
    const RInk ink = given ? *given : RInk();
    NoteInk(ink);
    NoteStyle(givenStyle ? *givenStyle : RStyle());
    TGraphicsState* state = graphicsState;
    // An opaque colour in force already is not written again.
    if (ink.Alpha() == kAlphaOpaque && state->inkValid) return state->paints;
    state->paints = InkPaints(ink) && ink.Alpha() != 0;
    state->inkValid = true;
    if (!state->paints) return false;
    SetTransparency(ink.Alpha());
    if (options & kPSOptionCMYK)
        WriteText(ink.IsOverprint() && !ink.IsRegistration() && !(options & kPSOptionNoOverprint)
                      ? "true setoverprint\n"
                      : "false setoverprint\n");
    // A separation's registration and spot inks, whose colour the plate decides.
    const bool plain = !Separating() || !ink.Record() ||
                       (!ink.IsRegistration() &&
                        (!ink.ColorName() || ink.ColorName()->IsEmpty() || spotColorsAsProcess));
    if (!plain) {
        WriteColour(ink);
        state->inkValid = true;
        return true;
    }
    TDirectColor colour(kColorDocument, kDocumentColorBlack);
    if (ink.Record()) {
        ink.GetColor(&colour);
        colour *= ink.Tint();
    }
    const TDirectColor inForce = state->lastColor;
    if (inForce.IsTransparent() || !(inForce == colour)) WriteProcessColour(colour);
    state->lastColor = colour;
    state->inkValid = true;
    return true;
}

void XPSFocus::SetLineStyle(const RStyle* given) {
    if (!graphicsState) return;
    if (merging) ForgetWrittenState();
    const RStyle style = given ? *given : RStyle();
    NoteStyle(style);
    TGraphicsState* state = graphicsState;
    if (state->lineStyleValid) return;
    Fixed width = style.LineWidth();
    if (!style.Record() || style.IsPixelLineWidth() || width < kThinnestLine) width = kThinnestLine;
    if (width != state->lineWidth) {
        WriteFixed("^0 slw\n", 1, width);
        state->lineWidth = width;
    }
    const uint32_t attributes = style.Attributes();
    const int8_t cap = (attributes & kStyleSquareCaps) ? 2 : (attributes & kStyleRoundCaps) ? 1 : 0;
    if (cap != state->lineCap) {
        WriteFormatted("^0 setlinecap\n", kPSArgInt, int32_t{cap}, 0u);
        state->lineCap = cap;
    }
    TJoinRecord join;
    if (style.Record()) style.GetJoin(&join);
    const int8_t joinKind = (join.flags & kJoinBevel) ? 2 : (join.flags & kJoinRound) ? 1 : 0;
    if (joinKind != state->lineJoin) {
        WriteFormatted("^0 setlinejoin\n", kPSArgInt, int32_t{joinKind}, 0u);
        state->lineJoin = joinKind;
    }
    Fixed miter = kMiterLimitWithoutStyle;
    if (style.Record()) miter = std::max<Fixed>(join.miterLimit * 2, kFixedOne);
    if (miter != state->miterLimit) {
        WriteFixed("^0 setmiterlimit\n", 1, miter);
        state->miterLimit = miter;
    }
    const TDashDescriptor* dash = style.Record() ? style.Record()->dashDescriptor : nullptr;
    if (dash && dash->count > 0 && !dash->lengths.empty()) {
        WriteText("[");
        for (const Fixed length : dash->lengths)
            WriteFixed(" ^0", 1, length);
        WriteText("]0 setdash\n");
        state->dashActive = true;
    } else if (state->dashActive) {
        WriteText("[]0 setdash\n");
        state->dashActive = false;
    }
    state->lineStyleValid = true;
}

void XPSFocus::PaintGeometry(const RShape& shape, const RInk& ink, const RStyle& style) {
    const int16_t fill = shape.GetFill();
    if (fill < kFillOpenFrame || fill > kLastFillMode || !InkPaints(ink)) return;
    // The shape's colour, alpha and line style end with it.
    TPSStateLevel level(this);
    FlushGSave();
    if (!SetInk(&ink, &style)) return;
    if (Frames(fill)) SetLineStyle(&style);
    WritePath(shape, style);
    if (Frames(fill))
        WriteText("stroke\n");
    else if (Fills(fill))
        WriteText("eofill\n");
    SetTransparency(kAlphaOpaque);
}

void XPSFocus::WritePath(const RShape& shape, const RStyle& style) {
    const int16_t fill = shape.GetFill();
    switch (shape.Type()) {
    case kShapePoint: {
        TPoint p;
        shape.GetPoint(&p);
        WriteFixed("np ^0 ^1 :M ^2 ^3 :L\n", 4, p.x, p.y, p.x, p.y);
        return;
    }
    case kShapeLine: {
        TLine line;
        shape.GetLine(&line);
        WriteFixed("^0 ^1 ^2 ^3 ^4 lp\n", 5, line.y0, line.x0, line.y1, line.x1,
                   StyleOffset(style));
        return;
    }
    case kShapeRect:
    case kShapeOval: {
        TRect r;
        shape.GetRectangle(&r);
        WriteFixed("^0 ^1 ^2 ^3 ^4 sfix\n", 5, r.top, r.left, BoxOffset(fill, style), r.bottom,
                   r.right);
        WriteText(shape.Type() == kShapeRect ? "rp\n" : "ovp\n");
        return;
    }
    case kShapeRoundRect: {
        TRoundRect rr;
        shape.GetRoundRectangle(&rr);
        const TRect& r = rr.rect;
        const Fixed cw = std::clamp<Fixed>(rr.ovalWidth, 0, std::max<Fixed>(r.right - r.left, 0));
        const Fixed ch = std::clamp<Fixed>(rr.ovalHeight, 0, std::max<Fixed>(r.bottom - r.top, 0));
        const Fixed d = BoxOffset(fill, style);
        if (cw <= kSmallestCorner || ch <= kSmallestCorner) {
            WriteFixed("^0 ^1 ^2 ^3 ^4 sfix\n", 5, r.top, r.left, d, r.bottom, r.right);
            WriteText("rp\n");
        } else {
            WriteFixed("^0 ^1 ^2 ^3 ^4 ^5 ^6 sfix rrp\n", 7, cw, ch, r.top, r.left, d, r.bottom,
                       r.right);
        }
        return;
    }
    case kShapePolygons: {
        TPolygons* copy = nullptr;
        if (!shape.GetPolygons(&copy)) return;
        const std::unique_ptr<void, TFreeBlock> hold(copy);
        WriteText("np\n");
        const TPolygon* contour = nullptr;
        for (int32_t i = 0; i < copy->contourCount; ++i) {
            contour = copy->NextContour(contour);
            if (!contour) break;
            if (contour->count < 2) continue;
            const TPoint* p = contour->points;
            const TPoint& last = p[contour->count - 1];
            const bool closed = fill == kFillClosedFrame || (last.x == p[0].x && last.y == p[0].y);
            WriteFixed("^0 ^1 :M\n", 2, p[0].x, p[0].y);
            for (int32_t k = 1; k < contour->count; ++k)
                WriteFixed("^0 ^1 :L\n", 2, p[k].x, p[k].y);
            if (closed) WriteText(":K\n");
        }
        return;
    }
    case kShapeCubics: {
        TCubics* copy = nullptr;
        if (!shape.GetCubics(&copy)) return;
        const std::unique_ptr<void, TFreeBlock> hold(copy);
        WriteText("np\n");
        const TPolygon* contour = nullptr;
        for (int32_t i = 0; i < copy->contourCount; ++i) {
            contour = copy->NextContour(contour);
            if (!contour) break;
            if (contour->count < 2) continue;
            const TPoint* p = contour->points;
            const TPoint& last = p[contour->count - 1];
            const bool closed = last.x == p[0].x && last.y == p[0].y;
            WriteFixed("^0 ^1 :M\n", 2, p[0].x, p[0].y);
            // Whole segments only: a start point and three points each.
            for (int32_t k = 1; k + 2 < contour->count; k += 3) {
                const TPoint& at = p[k - 1];
                const TPoint& c1 = p[k];
                const TPoint& c2 = p[k + 1];
                const TPoint& end = p[k + 2];
                if (c1.x == at.x && c1.y == at.y && c2.x == end.x && c2.y == end.y)
                    WriteFixed("^0 ^1 :L\n", 2, end.x, end.y);
                else
                    WriteFixed("^0 ^1 ^2 ^3 ^4 ^5 :C\n", 6, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            }
            if (fill == kFillClosedFrame || closed) WriteText(":K\n");
        }
        return;
    }
    case kShapeQuadratics: {
        // Each contour is walked as the screen draws it (two points off the curve in a row have
        // an implied point on it between them; an open frame's contour whose ends neither meet
        // nor both lie off the curve stays open), each quadratic piece written as the cubic it
        // is.
        TQuadratics* copy = nullptr;
        if (!shape.GetQuadratics(&copy)) return;
        const std::unique_ptr<void, TFreeBlock> hold(copy);
        const uint32_t bytes = shape.GeometryBytes();
        WriteText("np\n");
        // The walk's steps as path segments. A closed contour's last straight line back to its
        // start is left to the closing of the path.
        struct TWritten final : IQuadraticSteps {
            explicit TWritten(XPSFocus* to) : to(to) {}
            void Start(const TPoint& p) override {
                to->WriteFixed("^0 ^1 :M\n", 2, p.x, p.y);
                start = last = p;
            }
            void Line(const TPoint& p) override {
                Flush();
                lineTo = p;
                pending = true;
            }
            void Quadratic(const TPoint& a, const TPoint& c, const TPoint& b) override {
                Flush();
                const auto twoThirds = [](Fixed from, Fixed towards) {
                    return static_cast<Fixed>(from + (2 * (int64_t{towards} - from)) / 3);
                };
                to->WriteFixed("^0 ^1 ^2 ^3 ^4 ^5 :C\n", 6, twoThirds(a.x, c.x),
                               twoThirds(a.y, c.y), twoThirds(b.x, c.x), twoThirds(b.y, c.y), b.x,
                               b.y);
                last = b;
            }
            void Flush() {
                if (!pending) return;
                to->WriteFixed("^0 ^1 :L\n", 2, lineTo.x, lineTo.y);
                last = lineTo;
                pending = false;
            }
            // Ends a contour: closed, it is closed where it was drawn closed or came back to its
            // start.
            void End(bool closed, bool frame) {
                if (closed && pending && lineTo.x == start.x && lineTo.y == start.y)
                    pending = false;
                Flush();
                if (closed && (frame || (last.x == start.x && last.y == start.y)))
                    to->WriteText(":K\n");
            }
            XPSFocus* to;
            TPoint start, last, lineTo;
            bool pending = false;
        } steps(this);
        const TQuadratic* contour = nullptr;
        for (int32_t i = 0; i < copy->contourCount; ++i) {
            contour = copy->NextContour(contour, bytes);
            if (!contour) break;
            const int32_t n = contour->count;
            if (n < 2) continue;
            const TPoint* p = contour->Points();
            // A contour that begins and ends off the curve closes through their midpoint.
            const bool offEnds = contour->OffCurve(0) && contour->OffCurve(n - 1);
            const bool meet = p[0].x == p[n - 1].x && p[0].y == p[n - 1].y;
            const bool closed = ContourCloses(fill, offEnds || meet);
            WalkQuadraticContour(contour, p, n, &steps, closed);
            steps.End(closed, fill == kFillClosedFrame);
        }
        return;
    }
    default:
        return; // a curve and the other kinds write no path segments
    }
}

} // namespace Sorvex
