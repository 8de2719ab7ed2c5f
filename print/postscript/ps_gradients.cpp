// How the PostScript focus writes an opaque gradient: inside the shape's outline, bands of colour
// stroked one after another, each in the colour between the two inks that its place along the
// gradient gives. Bands print on every language level, and a separation plate reduces each band
// as it reduces a plain colour, so that every plate takes its ink's share.
#include "core/strings/str.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "print/postscript/ps_focus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Sorvex {

namespace {

// Each band is stroked this wide (in points) at least, so that neighbours overlap without gaps.
constexpr double kBandWidth = 3.0;
// At most this many bands: a very large shape gets wider ones rather than endless output.
constexpr int32_t kMostBands = 4096;
constexpr double kBinaryTurn = 65536.0;
constexpr double kLargestCoordinate = 32767.0;

Fixed ToFixed(double v) {
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, -kLargestCoordinate, kLargestCoordinate);
    return static_cast<Fixed>(std::lround(v * 65536.0));
}

double Points(Fixed v) {
    return static_cast<double>(v) / 65536.0;
}

// The bounds of the shape's geometry, in its own coordinates before its transform.
void GeometryBounds(const RShape& shape, double* left, double* top, double* right, double* bottom) {
    TPoint quad[4];
    shape.CloseBounds(quad);
    TMatrix mapping;
    if (shape.GetMapping(&mapping) && mapping.complexity != kMatrixIdentity)
        mapping.Invert().TransformPoints(4, quad);
    *left = *right = Points(quad[0].x);
    *top = *bottom = Points(quad[0].y);
    for (const TPoint& p : quad) {
        *left = std::min(*left, Points(p.x));
        *right = std::max(*right, Points(p.x));
        *top = std::min(*top, Points(p.y));
        *bottom = std::max(*bottom, Points(p.y));
    }
}

uint16_t GreyOf(const TDirectColor& c) {
    if (c.kind == kColorDocument)
        return c.components[0] == kDocumentColorWhite ? kComponentFull : uint16_t(0);
    if (c.kind == kColorGrey) return c.components[0];
    return c.Lumi();
}

TRGBColor RGBOf(const TDirectColor& c) {
    if (c.kind == kColorRGB) return TRGBColor{c.components[0], c.components[1], c.components[2]};
    if (c.kind == kColorGrey || c.kind == kColorDocument) {
        const uint16_t g = GreyOf(c);
        return TRGBColor{g, g, g};
    }
    TRGBColor rgb;
    c.ConvertToRGB(&rgb);
    return rgb;
}

TDirectColor CMYKOf(const TDirectColor& c) {
    if (c.kind == kColorCMYK) return c;
    if (c.kind == kColorGrey || c.kind == kColorDocument)
        return TDirectColor(kColorCMYK, 0, 0, 0, uint16_t(kComponentFull - GreyOf(c)));
    const TRGBColor rgb = RGBOf(c);
    const uint16_t cyan = kComponentFull - rgb.red;
    const uint16_t magenta = kComponentFull - rgb.green;
    const uint16_t yellow = kComponentFull - rgb.blue;
    const uint16_t black = std::min({cyan, magenta, yellow});
    return TDirectColor(kColorCMYK, uint16_t(cyan - black), uint16_t(magenta - black),
                        uint16_t(yellow - black), black);
}

// The two ends of a gradient as components of one colour kind, and the colour of each band.
class TGradientColours {
public:
    TGradientColours(const TDirectColor& from, const TDirectColor& to, bool grey) {
        const auto plain = [](const TDirectColor& c) {
            return c.kind == kColorGrey || c.kind == kColorDocument;
        };
        if (grey || (plain(from) && plain(to))) {
            kind = kColorGrey;
            start[0] = GreyOf(from);
            end[0] = GreyOf(to);
        } else if (from.kind == kColorCMYK || to.kind == kColorCMYK) {
            kind = kColorCMYK;
            const TDirectColor a = CMYKOf(from), b = CMYKOf(to);
            for (int k = 0; k < 4; ++k) {
                start[k] = a.components[k];
                end[k] = b.components[k];
            }
        } else {
            kind = kColorRGB;
            const TRGBColor a = RGBOf(from), b = RGBOf(to);
            start[0] = a.red, start[1] = a.green, start[2] = a.blue;
            end[0] = b.red, end[1] = b.green, end[2] = b.blue;
        }
    }
    // Band i of n (0 the start's colour, n the end's).
    TDirectColor At(int32_t i, int32_t n) const {
        uint16_t c[4] = {};
        for (int k = 0; k < 4; ++k) {
            const int64_t v = start[k] + (int64_t(end[k]) - start[k]) * i / std::max(n, 1);
            c[k] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, kComponentFull));
        }
        return TDirectColor(kind, c[0], c[1], c[2], c[3]);
    }

private:
    int16_t kind = kColorGrey;
    int32_t start[4] = {};
    int32_t end[4] = {};
};

// An ink's colour under its tint; black without an ink.
TDirectColor TintedColour(const RInk& ink) {
    TDirectColor colour(kColorDocument, kDocumentColorBlack);
    if (ink.Record()) {
        ink.GetColor(&colour);
        colour *= ink.Tint();
    }
    return colour;
}

// One band a point along the gradient, within bounds (a degenerate shape gets one).
int32_t BandCount(double length) {
    if (!(length > 1)) return 1;
    if (length >= kMostBands) return kMostBands;
    return static_cast<int32_t>(std::ceil(length));
}

} // namespace

void XPSFocus::WriteShapeClip(const RShape& shape, bool frameStroke) {
    const int16_t fill = shape.GetFill();
    const RStyle style = shape.GetStyle();
    switch (shape.Type()) {
    case kShapeLine:
    case kShapeRect:
    case kShapeOval:
    case kShapeRoundRect:
    case kShapePolygons:
    case kShapeQuadratics:
    case kShapeCubics:
        if (frameStroke && (fill == kFillOpenFrame || fill == kFillClosedFrame)) {
            // A frame's gradient lies in its stroke.
            SetLineStyle(&style);
            WriteText("np\n");
            WritePath(shape, style);
            WriteText("strokepath clip np\n");
        } else {
            WriteText("np\n");
            WritePath(shape, style);
            WriteText("eoclip np\n");
        }
        return;
    default: {
        // Kinds without a path of their own take their bounds.
        double l, t, r, b;
        GeometryBounds(shape, &l, &t, &r, &b);
        WriteFixed("np ^0 ^1 :M ^2 ^1 :L ^2 ^3 :L ^0 ^3 :L :K clip np\n", 4, ToFixed(l), ToFixed(t),
                   ToFixed(r), ToFixed(b));
        return;
    }
    }
}

void XPSFocus::WriteGradient(const RShape& shape, const RInk& from, const RInk& to, bool radial,
                             uint16_t angle, Fixed fx, Fixed fy) {
    if (!output || !shape.Record()) return;
    // A named ink on its separation plate prints as its own ink: a gradient between two tints of
    // it is a gradient of tints on that plate.
    const CStr* spot = nullptr;
    if (Separating() && !spotColorsAsProcess && from.Record() && to.Record() &&
        !from.IsRegistration() && !to.IsRegistration() && from.ColorName() && to.ColorName() &&
        !from.ColorName()->IsEmpty() && from.ColorName()->Equal(*to.ColorName(), 0))
        spot = from.ColorName();
    const auto tintOf = [](const RInk& ink) {
        return ink.Tint() == kNoTint ? kTintFull : ink.Tint();
    };
    TDirectColor spotColour;
    std::string spotName;
    if (spot) {
        from.GetColor(&spotColour);
        spotName = Latin1Text(*spot);
    }
    const TGradientColours colours(TintedColour(from), TintedColour(to),
                                   (options & kPSOptionGrey) != 0);
    const auto writeBand = [&](int32_t i, int32_t n) {
        if (spot) {
            const int64_t a = tintOf(from), b = tintOf(to);
            WriteSpotColour(spotColour, static_cast<int32_t>(a + (b - a) * i / std::max(n, 1)),
                            spotName);
            WriteText("\n");
        } else {
            WriteProcessColour(colours.At(i, n));
        }
    };

    double left, top, right, bottom;
    GeometryBounds(shape, &left, &top, &right, &bottom);
    const double width = right - left, height = bottom - top;

    TPSStateLevel level(this);
    FlushGSave();
    if (graphicsState && graphicsState->matrix.complexity != kMatrixIdentity)
        WriteMatrix(graphicsState->matrix);
    TMatrix mapping;
    if (shape.GetMapping(&mapping) && mapping.complexity != kMatrixIdentity) WriteMatrix(mapping);
    SetTransparency(kAlphaOpaque);
    WriteShapeClip(shape);
    WriteText("0 setlinecap 0 setlinejoin [] 0 setdash\n");
    if (!radial) {
        // Across the bounds at the angle (clockwise on the page), from the corner where the
        // gradient starts to the one where it ends.
        const double turn = angle / kBinaryTurn * 2 * M_PI;
        const double dx = std::cos(turn), dy = std::sin(turn);
        const double reach = std::fabs(width / 2 * dx) + std::fabs(height / 2 * dy);
        const double across = std::fabs(width / 2 * dy) + std::fabs(height / 2 * dx);
        const int32_t n = BandCount(2 * reach);
        const double step = 2 * reach / n;
        const double band = std::max(kBandWidth, step + 2);
        WriteFixed("^0 ^1 :T ^2 rotate ^3 slw\n", 4, ToFixed((left + right) / 2),
                   ToFixed((top + bottom) / 2), static_cast<Fixed>(int64_t(angle) * 360),
                   ToFixed(band));
        const Fixed y0 = ToFixed(-(across + band)), y1 = ToFixed(across + band);
        for (int32_t i = 0; i <= n; ++i) {
            writeBand(i, n);
            const Fixed x = ToFixed(-reach + i * step);
            WriteFixed("np ^0 ^1 :M ^0 ^2 :L stroke\n", 3, x, y0, y1);
        }
    } else {
        // Circles about the centre, from the farthest corner inwards.
        const double fxd = Points(fx), fyd = Points(fy);
        const double cx = left * (1 - fxd) + right * fxd;
        const double cy = top * (1 - fyd) + bottom * fyd;
        double radius = 0;
        for (const double x : {left, right})
            for (const double y : {top, bottom})
                radius = std::max(radius, std::hypot(x - cx, y - cy));
        const int32_t n = BandCount(radius);
        const double step = radius / n;
        const double band = std::max(kBandWidth, step + 2);
        WriteFixed("^0 slw\n", 1, ToFixed(band));
        const Fixed x = ToFixed(cx), y = ToFixed(cy);
        for (int32_t i = n; i >= 1; --i) {
            writeBand(i, n);
            WriteFixed("np ^0 ^1 ^2 0 360 arc stroke\n", 3, x, y, ToFixed(i * step));
        }
        writeBand(0, n);
        WriteFixed("np ^0 ^1 ^2 0 360 arc fill\n", 3, x, y, ToFixed(band / 2));
    }
}

} // namespace Sorvex
