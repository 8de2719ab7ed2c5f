// The shape renderer of the drawing focus: how a shape record is drawn with its style and ink,
// how a style and an ink become a pen or a brush, and the hairline minimum of thin frames.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/metafile_player.h"
#include "graphics/focus/pict_player.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/gdiplus/gdiplus_focus_state.h"
#include "graphics/shapes/shape.h"
#include "graphics/typography/style_ink_wrapper.h"
#include "graphics/typography/text_interfaces.h"
#include "host/graphics/graphics_context.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace Sorvex::Win {

using HostGraphics::TBrush;
using HostGraphics::TGraphicsStatus;
using HostGraphics::TMatrix;
using HostGraphics::TPen;
using HostGraphics::TPointF;

namespace {

// Focus flag: colours are drawn as grey.
constexpr uint32_t kFocusGreyColours = 0x4;
// A frame narrower than this many device pixels is widened to it.
constexpr float kHairlineMinimum = 1.00001f;
// Alternatives whose device byte reaches this are meant for drawing devices.
constexpr uint32_t kDrawingDevice = 32;
constexpr int32_t kPatternSide = 8;

bool IsFrameFill(int16_t fill) {
    return fill == kFillOpenFrame || fill == kFillClosedFrame;
}

} // namespace

bool IsGeometricKind(int16_t kind) {
    switch (kind) {
    case kShapeLine:
    case kShapeRect:
    case kShapePolygons:
    case kShapeQuadratics:
    case kShapeOval:
    case kShapeRoundRect:
    case kShapeArc:
    case kShapeCubics:
        return true;
    default:
        return false;
    }
}

namespace {

float Length(TPointF v) {
    return std::hypot(v.x, v.y);
}

// The matrix classes up to this one hold no rotation.
constexpr int kMatrixClassScale = 2;

// The angle in degrees by which a matrix turns the x axis.
float RotationOf(const TMatrix& m) {
    const float* e = m.Elements();
    return std::atan2(e[1], e[0]) * 180.0f / std::numbers::pi_v<float>;
}

} // namespace

TSmoothingOverride::TSmoothingOverride(XGDIPlusFocus& f, bool off) : focus(f), active(off) {
    if (!active) return;
    wasDeviceSpace = focus.InDeviceSpace();
    previous = focus.Graphics().Use().SmoothingMode();
    focus.Graphics().Use().SetSmoothingMode(HostGraphics::kSmoothingNone);
}

TSmoothingOverride::~TSmoothingOverride() {
    if (!active) return;
    // Device-space mode entered for the shape saved the graphics with smoothing off: it is left
    // first, or leaving it later would bring that back.
    if (!wasDeviceSpace) {
        try {
            focus.LeaveDeviceSpace();
        } catch (CException* e) {
            e->Release();
        }
    }
    focus.Graphics().Use().SetSmoothingMode(previous);
}

int32_t XGDIPlusFocus::DrawShape(RShape shape) {
    if (!shape.Record()) return 0;
    try {
        if (current->shadowBlur > 0) DrawShadow(shape);
        TMatrix matrix;
        const bool hasMatrix = ShapeMatrix(shape, &matrix);
        RenderShape(shape, shape.GetInk(), shape.GetStyle(), hasMatrix ? &matrix : nullptr);
    } catch (...) {
        backInkSet = false;
        throw;
    }
    backInkSet = false;
    return 0;
}

void XGDIPlusFocus::RenderShape(const RShape& shape, const RInk& ink, const RStyle& style,
                                const TMatrix* matrix) {
    if (ink.TransferMode() == kTransferXOr) {
        RenderInverted(shape, style, matrix);
        return;
    }
    TSmoothingOverride smoothing(*this, (style.Attributes() & kStyleNoAntialias) != 0);
    const int16_t kind = shape.Type();
    if (IsGeometricKind(kind)) {
        RenderGeometry(shape, ink, style, matrix);
        return;
    }
    switch (kind) {
    case kShapePoint:
        RenderPoint(shape, ink, style, matrix);
        break;
    case kShapeWinRegion:
        RenderRegion(shape, ink, style);
        break;
    case kShapePicture:
        RenderPicture(shape, matrix);
        break;
    case kShapeAlternatives:
        RenderAlternatives(shape, ink, style, matrix);
        break;
    case kShapeSelectionHandle:
        RenderSelectionHandle(shape, ink, style, matrix);
        break;
    case kShapeBitmapAtPoint:
    case kShapeBitmapInRect:
        DrawBitmapObject(shape, style, matrix);
        break;
    case kShapeText:
        RenderText(shape, ink, style, matrix);
        break;
    case kShapeMetaFile:
        PlayMetaFileShape(this, shape);
        break;
    case kShapePICTItem:
    case kShapePICTStream:
        PlayPICTShape(this, shape);
        break;
    // Bitmaps and compressed pictures wait for the picture drawing.
    // Until then they draw nothing, as do the kinds without a drawing (empty, curve, icons).
    default:
        break;
    }
}

void XGDIPlusFocus::RenderInverted(const RShape& shape, const RStyle& style,
                                   const TMatrix* matrix) {
    // The parts of a group invert one by one, each by its own exclusive-or ink.
    const RInk white(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
    RStyle crisp(style, true);
    crisp.SetAttributes(crisp.Attributes() | kStyleNoAntialias);
    HostGraphics::TGraphics& device = graphics.Use();
    const int32_t before = device.CompositingMode();
    device.SetCompositingMode(HostGraphics::kCompositingDifference);
    const bool wasInverting = std::exchange(inverting, true);
    try {
        RenderShape(shape, white, crisp, matrix);
    } catch (...) {
        inverting = wasInverting;
        device.SetCompositingMode(before);
        throw;
    }
    inverting = wasInverting;
    device.SetCompositingMode(before);
}

// Lines, rectangles, ovals, single polygons, single cubic frames and open arc frames need no
// path object, except while widths count in device pixels (the path route draws those in
// device space) or snapped frames need the shape's pen scaling.
bool XGDIPlusFocus::TakesDirectRoute(const RShape& shape, bool frame) {
    if (IsPixelLine() || (frame && PixelAlignment())) return false;
    switch (shape.Type()) {
    case kShapeLine:
        return frame;
    case kShapeRect:
    case kShapeOval:
        return true;
    case kShapePolygons: {
        const TPolygons* polygons = shape.GetPolygons(nullptr);
        return polygons && polygons->contourCount <= 1;
    }
    case kShapeCubics: {
        const TCubics* cubics = shape.GetCubics(nullptr);
        return frame && cubics && cubics->contourCount <= 1;
    }
    case kShapeArc: {
        TArc arc{};
        return frame && shape.GetArc(&arc) && arc.wedge == 0;
    }
    default:
        return false;
    }
}

void XGDIPlusFocus::RenderGeometry(const RShape& shape, const RInk& ink, const RStyle& style,
                                   const TMatrix* matrix) {
    const int16_t fill = shape.GetFill();
    const bool frame = IsFrameFill(fill);
    std::optional<TPen> pen;
    std::optional<TBrush> brush;
    if (frame)
        pen = MakePen(ink, style, false);
    else
        brush = MakeBrush(ink, style);
    if (!pen && !brush) return;
    if (TakesDirectRoute(shape, frame)) {
        // Simple figures are drawn at once, without building a path.
        if (frame) {
            TDirectStrokeSink direct(*pen, this, matrix);
            ApplyHairlineMinimum(*pen, direct.DeviceMatrix());
            BuildOutline(shape, fill, style, direct, 0, false);
        } else {
            TDirectFillSink direct(*brush, fill == kFillPaintWinding, this, matrix);
            direct.Prepare();
            BuildOutline(shape, fill, style, direct, 0, false);
        }
        return;
    }
    LeaveDeviceSpace();
    TGraphicsPathSink sink(this, matrix);
    BuildOutline(shape, fill, style, sink, 0, false);
    if (frame && IsPixelLine()) {
        // The width counts in device pixels: the path goes to device space and is drawn there.
        HostGraphics::TPath path = *sink.AcquirePath();
        path.Transform(WorldMatrix());
        EnterDeviceSpace();
        graphics.Check(graphics.Use().DrawPath(*pen, path), true);
        return;
    }
    if (frame) {
        ApplyHairlineMinimum(*pen, sink.DeviceMatrix());
        if (!PixelAlignment()) {
            sink.DrawPath(graphics.Use(), *pen);
            return;
        }
        // Snapped figures may lie in device pixels: the path is drawn in world coordinates, the
        // pen scaled by the shape's matrix as it would be in the shape's own coordinates.
        const HostGraphics::TPath path = *sink.AcquirePath();
        if (matrix) {
            const float* e = matrix->Elements();
            TMatrix scaled = pen->Transform();
            scaled.Multiply(TMatrix(e[0], e[1], e[2], e[3], 0, 0),
                            HostGraphics::TMatrixOrder::kAppend);
            pen->SetTransform(scaled);
        }
        graphics.Check(graphics.Use().DrawPath(*pen, path), true);
        return;
    }
    sink.Prepare();
    if (brush->Kind() == HostGraphics::TBrushKind::kTexture) {
        // The pattern keeps its page orientation whatever the shape's matrix.
        TMatrix texture;
        if (InDeviceSpace()) {
            texture = WorldMatrix();
        } else if (matrix) {
            texture = *matrix;
            if (texture.Invert() != TGraphicsStatus::kOk) texture = TMatrix();
        }
        brush->SetTransform(texture);
    }
    sink.FillPath(graphics.Use(), *brush, fill == kFillPaintWinding);
}

// A point has no extent of its own: it is painted as a dot as wide as the line the style
// gives (round with round caps, else square), at least a pixel, so that single points (a
// chart's dots, a line of one point) show.
void XGDIPlusFocus::RenderPoint(const RShape& shape, const RInk& ink, const RStyle& style,
                                const TMatrix* matrix) {
    ::TPoint p;
    if (!shape.GetPoint(&p)) return;
    std::optional<TBrush> brush = MakeBrush(ink, style);
    if (!brush) return;
    LeaveDeviceSpace();
    TPointF at{static_cast<float>(p.x) / 65536.0f, static_cast<float>(p.y) / 65536.0f};
    if (matrix) at = matrix->Apply(at);
    const TMatrix& world = WorldMatrix();
    at = world.Apply(at);
    float side = LineWidth();
    if (!IsPixelLine()) {
        TPointF across{side, 0};
        if (matrix) across = matrix->ApplyVector(across);
        side = Length(world.ApplyVector(across));
    }
    // Whole pixels, so that a thin dot paints the pixel under the point rather than a faint
    // quarter of four.
    const float whole = std::max(std::round(side), 1.0f);
    EnterDeviceSpace();
    const HostGraphics::TRectF dot{std::round(at.x - side / 2), std::round(at.y - side / 2), whole,
                                   whole};
    HostGraphics::TGraphics& device = graphics.Use();
    graphics.Check((style.Attributes() & kStyleRoundCaps) ? device.FillEllipse(*brush, dot)
                                                          : device.FillRectangle(*brush, dot),
                   true);
}

void XGDIPlusFocus::RenderRegion(const RShape& shape, const RInk& ink, const RStyle& style) {
    if (IsFrameFill(shape.GetFill())) return;
    std::optional<TBrush> brush = MakeBrush(ink, style);
    HostGraphics::TRegion* region = shape.GetRegion();
    if (!brush || !region) return;
    if (shape.Attributes() & kRegionInDevice) {
        EnterDeviceSpace();
        graphics.Check(graphics.Use().FillRegion(*brush, *region), true);
        return;
    }
    // A region in world coordinates follows the world transform like any other figure.
    LeaveDeviceSpace();
    HostGraphics::TPath path;
    for (const HostGraphics::TRect& r : region->Rects())
        path.AddRectangle({static_cast<float>(r.x), static_cast<float>(r.y),
                           static_cast<float>(r.width), static_cast<float>(r.height)});
    graphics.Check(graphics.Use().FillPath(*brush, path), true);
}

void XGDIPlusFocus::RenderText(const RShape& shape, const RInk& ink, const RStyle& style,
                               const TMatrix* matrix) {
    if (IsFrameFill(shape.GetFill())) return;
    RShape text(shape);
    text.ConvertToUnicode();
    const TTextRecord* r = text.GetText();
    const int32_t count = r ? r->length / 2 : 0;
    if (count <= 0) return;
    std::u16string units(static_cast<size_t>(count), u'\0');
    std::memcpy(units.data(), r->characters, units.size() * 2);
    // Laid out as the shape measures itself, so the glyphs stand where measuring put them.
    TempRef<TPX::IText> laidOut;
    laidOut.Attach(LayOutText(style.Record(), units.data(), count));
    TPX::TGlyphRun run;
    if (!laidOut || !laidOut->GetGlyphRun(0, static_cast<uint16_t>(count), &run) ||
        run.glyphs.empty())
        return;
    std::optional<TBrush> brush = MakeBrush(ink, style);
    if (!brush) return;
    const float x = static_cast<float>(r->anchor.x) / 65536.0f;
    const float y = static_cast<float>(r->anchor.y) / 65536.0f;
    std::vector<TPointF> origins;
    origins.reserve(run.offsets.size());
    for (const float offset : run.offsets)
        origins.push_back({x + offset, y});
    LeaveDeviceSpace();
    HostGraphics::TGraphics& device = graphics.Use();
    const uint32_t saved = device.Save();
    if (matrix) device.MultiplyWorldTransform(*matrix);
    device.SetTextRenderingHint(textRenderingHint);
    // Each stretch of glyphs of one face is drawn with that face.
    TGraphicsStatus status = TGraphicsStatus::kOk;
    const size_t glyphCount = run.glyphs.size();
    for (size_t from = 0; from < glyphCount && status == TGraphicsStatus::kOk;) {
        const auto& face = run.glyphFaces.size() == glyphCount ? run.glyphFaces[from] : run.face;
        size_t to = from + 1;
        while (to < glyphCount && run.glyphFaces.size() == glyphCount && run.glyphFaces[to] == face)
            ++to;
        status =
            device.DrawGlyphs(face, run.emSize, run.glyphs.data() + from, origins.data() + from,
                              static_cast<int32_t>(to - from), *brush, run.style);
        from = to;
    }
    device.Restore(saved);
    graphics.Check(status, true);
}

void XGDIPlusFocus::RenderPicture(const RShape& shape, const TMatrix* matrix) {
    ForEachPicturePart(shape, matrix, [&](const RShape& part, const TMatrix* own) {
        RenderShape(part, part.GetInk(), part.GetStyle(), own);
    });
}

const TAlternativeEntry* DrawingAlternative(const RShape& shape) {
    const TAlternatives* list = shape.GetAlternatives();
    if (!list) return nullptr;
    // The device byte is the second byte of the entry's device specification.
    for (int32_t i = 0; i < list->count; ++i)
        if (static_cast<uint32_t>(list->entries[i].selector >> 8) >= kDrawingDevice)
            return &list->entries[i];
    return nullptr;
}

// The alternative's own ink and style replace the caller's.
void XGDIPlusFocus::RenderAlternatives(const RShape& shape, const RInk&, const RStyle&,
                                       const TMatrix* matrix) {
    const TAlternativeEntry* chosen = DrawingAlternative(shape);
    if (!chosen || !chosen->shape) return;
    const RShape alternative(chosen->shape);
    const RStyle entryStyle = chosen->style ? RStyle(chosen->style) : alternative.GetStyle();
    const RInk entryInk = chosen->ink ? RInk(chosen->ink) : alternative.GetInk();
    RenderShape(alternative, entryInk, entryStyle, matrix);
}

// The handle keeps its size in device pixels: its square is built there, turned with the
// rotations of the world transform and of the shape's matrix, and mapped back through the
// inverse world transform for drawing.
void XGDIPlusFocus::RenderSelectionHandle(const RShape& shape, const RInk& ink, const RStyle& style,
                                          const TMatrix* matrix) {
    auto* handle = static_cast<TSelectionHandle*>(shape.Geometry(kShapeSelectionHandle));
    if (!handle) return;
    TPointF at{FixedToFloat(handle->anchor.x), FixedToFloat(handle->anchor.y)};
    if (matrix) at = matrix->Apply(at);
    const TMatrix& world = WorldMatrix();
    at = world.Apply(at);
    at = {std::floor(at.x + 0.5f), std::floor(at.y + 0.5f)};
    const RShape square =
        SelectionHandleSquare(handle, TPoint(FloatToFixedClamped(at.x), FloatToFixedClamped(at.y)));
    if (!square.Record()) return;
    float degrees = 0;
    if (MatrixClass(world) > kMatrixClassScale) degrees += RotationOf(world);
    if (matrix && MatrixClass(*matrix) > kMatrixClassScale) degrees += RotationOf(*matrix);
    // Points go: about the device position turned, then back to world coordinates.
    TMatrix place;
    if (!world.IsIdentity()) place = InverseWorldMatrix();
    if (degrees != 0) {
        place.Translate(at.x, at.y);
        place.Rotate(degrees);
        place.Translate(-at.x, -at.y);
    }
    RenderShape(square, square.HasInk() ? square.GetInk() : ink,
                square.GetStyle().Record() ? square.GetStyle() : style,
                place.IsIdentity() ? nullptr : &place);
}

std::optional<TBrush> XGDIPlusFocus::MakeBrush(const RInk& ink, const RStyle& style) {
    SetLineMetrics(style);
    if (const T8Pattern* pattern = style.Pattern()) {
        const TDirectColor colour = InkToDeviceColor(ink);
        const uint32_t set =
            colour.kind == kColorTransparent ? 0 : DeviceColorToARGB(colour, ink.Alpha());
        // Inverted, the clear bits are transparent: only the set bits change the pixels.
        uint32_t clear = inverting ? 0 : 0xFFFFFFFF;
        if (backInkSet && !inverting) {
            TDirectColor back(kColorDocument, kDocumentColorBlack);
            if (backInk.Record()) back = InkToDeviceColor(backInk);
            clear = DeviceColorToARGB(back, backInk.Record() ? backInk.Alpha() : kAlphaOpaque);
        }
        TGraphicsStatus status = TGraphicsStatus::kOk;
        std::shared_ptr<HostGraphics::TBitmap> tile = HostGraphics::TBitmap::Create(
            kPatternSide, kPatternSide, HostGraphics::kPixelFormat32bppPARGB, &status);
        graphics.Check(status, true);
        for (int32_t y = 0; y < kPatternSide; ++y)
            for (int32_t x = 0; x < kPatternSide; ++x)
                graphics.Check(tile->SetPixel(x, y, (pattern->rows[y] & (0x80 >> x)) ? set : clear),
                               true);
        return TBrush::Texture(std::move(tile));
    }
    if (buildingAlphaMask) {
        bool layerOpen = false;
        for (TState* s = current; s && !layerOpen; s = s->previous)
            layerOpen = s->layer != nullptr;
        TDirectColor colour;
        ink.GetColor(&colour);
        const bool covers = layerOpen || (ink.Alpha() != kAlphaOpaque && !colour.IsTransparent());
        return TBrush::Solid(covers ? 0xFF000000 : 0xFFFFFFFF);
    }
    const TDirectColor colour = InkToDeviceColor(ink);
    if (colour.kind == kColorTransparent) return std::nullopt;
    return TBrush::Solid(DeviceColorToARGB(colour, ink.Alpha()));
}

std::optional<TPen> XGDIPlusFocus::MakePen(const RInk& ink, const RStyle& style, bool noDash) {
    std::optional<TBrush> brush = MakeBrush(ink, style);
    if (!brush) return std::nullopt;
    const float width = LineWidth();
    TPen pen(std::move(*brush), width);
    const uint32_t attributes = style.Attributes();
    if (attributes & kStyleSquareCaps)
        pen.SetLineCap(HostGraphics::TLineCap::kSquare);
    else if (attributes & kStyleRoundCaps)
        pen.SetLineCap(HostGraphics::TLineCap::kRound);
    TJoinRecord join;
    style.GetJoin(&join);
    if (join.flags == kJoinRound)
        pen.SetLineJoin(HostGraphics::TLineJoin::kRound);
    else if (join.flags == kJoinBevel)
        pen.SetLineJoin(HostGraphics::TLineJoin::kBevel);
    // The style's miter value counts double (16.16 times 2^-15); 2 without a style.
    pen.SetMiterLimit(style.Record() ? static_cast<float>(join.miterLimit) / 32768.0f : 2.0f);
    const TDashDescriptor* dash = style.Record() ? style.Record()->dashDescriptor : nullptr;
    if (noDash || !dash || dash->count <= 0 || !(width > 0)) return pen;
    // Dash lengths count in pen widths; an odd list repeats so that dashes and gaps alternate.
    std::vector<float> lengths;
    for (const Fixed length : dash->lengths)
        lengths.push_back(static_cast<float>(length) / 65536.0f / width);
    if (lengths.size() % 2) lengths.insert(lengths.end(), lengths.begin(), lengths.end());
    // A list the graphics refuses (a length not above zero) leaves the line solid.
    if (pen.SetDashPattern(std::move(lengths)) == TGraphicsStatus::kOk)
        pen.SetDashOffset(static_cast<float>(dash->phase) / 65536.0f / width);
    return pen;
}

TDirectColor XGDIPlusFocus::InkToDeviceColor(const RInk& ink) {
    if (!ink.Record()) return TDirectColor(kColorDocument, kDocumentColorBlack);
    TDirectColor colour;
    ink.GetColor(&colour);
    if (colour.kind == kColorTransparent) return colour;
    // Colour matching comes with the focus's colour profile; without one the tint applies.
    colour *= ink.Tint();
    if (flags & kFocusGreyColours) colour = TDirectColor(kColorGrey, colour.Lumi());
    return colour;
}

uint32_t XGDIPlusFocus::DeviceColorToARGB(const TDirectColor& colour, uint16_t alpha) {
    uint32_t red = 0, green = 0, blue = 0;
    switch (colour.kind) {
    case kColorRGB:
        red = colour.components[0] >> 8;
        green = colour.components[1] >> 8;
        blue = colour.components[2] >> 8;
        break;
    case kColorGrey:
        red = green = blue = colour.components[0] >> 8;
        break;
    case kColorDocument:
        red = green = blue = colour.components[0] == kDocumentColorWhite ? 0xFF : 0;
        break;
    default: {
        TRGBColor rgb;
        colour.ConvertToRGB(&rgb);
        red = rgb.red >> 8;
        green = rgb.green >> 8;
        blue = rgb.blue >> 8;
        break;
    }
    }
    return static_cast<uint32_t>(alpha >> 8) << 24 | red << 16 | green << 8 | blue;
}

void XGDIPlusFocus::ApplyHairlineMinimum(TPen& pen, const TMatrix& device) {
    const float width = pen.Width();
    if (!(width > 0)) return;
    const float scale = IsPrinting() ? kPrintLayerScale : 1.0f;
    const float alongX = Length(device.ApplyVector({width, 0})) * scale;
    const float alongY = Length(device.ApplyVector({0, width})) * scale;
    const bool thinX = alongX > 0 && alongX < kHairlineMinimum;
    const bool thinY = alongY > 0 && alongY < kHairlineMinimum;
    if (!thinX && !thinY) return;
    // A pen of width 1 whose transform gives it the minimum along the thin axes and its own
    // width along the others.
    const float sx = thinX ? kHairlineMinimum * width / alongX : width;
    const float sy = thinY ? kHairlineMinimum * width / alongY : width;
    pen.SetWidth(1);
    pen.SetTransform(TMatrix(sx, 0, 0, sy, 0, 0));
    // Dash lengths count in pen widths: they keep their size at the new width.
    std::vector<float> dashes = pen.DashPattern();
    if (dashes.empty()) return;
    for (float& length : dashes)
        length *= width;
    pen.SetDashPattern(std::move(dashes));
    pen.SetDashOffset(pen.DashOffset() * width);
}

} // namespace Sorvex::Win
