// Feeds raw bytes as the contour record of a curve or polygon shape, as a document would hold it,
// to the readers of contours: the shape's local bounds, and its outline walked into the path sink
// (clipping) and the direct stroke and fill sinks. The first byte picks the kind (bits 0-1:
// polygons, quadratics, cubics), the fill (bits 2-3) and the sink (bits 4-5); the rest is the
// record, with its real size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/shapes/shape.h"
#include "host/graphics/graphics_context.h"

namespace {

constexpr int32_t kCanvas = 32;
constexpr int16_t kKinds[] = {kShapePolygons, kShapeQuadratics, kShapeCubics, kShapeCubics};
constexpr int16_t kFills[] = {kFillOpenFrame, kFillClosedFrame, kFillPaint, 4};

Sorvex::Win::XGDIPlusFocus* MakeFocus() {
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    std::shared_ptr<HostGraphics::TBitmap> bitmap = HostGraphics::TBitmap::Create(
        kCanvas, kCanvas, HostGraphics::kPixelFormat32bppARGB, &status);
    if (!bitmap) return nullptr;
    auto graphics = HostGraphics::TGraphics::FromImage(bitmap, &status);
    if (!graphics) return nullptr;
    return new Sorvex::Win::XGDIPlusFocus(std::move(graphics), nullptr);
}

void Walk(Sorvex::Win::XGDIPlusFocus* focus, const RShape& shape, int sink) {
    const RStyle style = shape.GetStyle();
    focus->SetLineMetrics(style);
    const HostGraphics::TPen pen(0xFF000000, 1);
    const HostGraphics::TBrush brush = HostGraphics::TBrush::Solid(0xFF000000);
    switch (sink) {
    case 0:
        focus->SaveState();
        focus->ClipShape(0, shape, 4);
        focus->RestoreState();
        break;
    case 1: {
        Sorvex::Win::TDirectStrokeSink stroke(pen, focus, nullptr);
        focus->BuildOutline(shape, shape.GetFill(), style, stroke, 0, false);
        break;
    }
    default: {
        Sorvex::Win::TDirectFillSink fill(brush, sink == 3, focus, nullptr);
        focus->BuildOutline(shape, shape.GetFill(), style, fill, 4, true);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t selector = data[0];
    const int16_t kind = kKinds[selector & 3];
    // A record block of its own, aligned as the shape's blocks are.
    std::vector<uint32_t> words((size - 1 + 3) / 4 + 1);
    std::memcpy(words.data(), data + 1, size - 1);
    const auto bytes = static_cast<uint32_t>(size - 1);
    RShape shape;
    void* record = words.data();
    if (kind == kShapePolygons)
        shape.SetPolygons(static_cast<TPolygons*>(record), bytes, kShapeCopy);
    else if (kind == kShapeQuadratics)
        shape.SetQuadratics(static_cast<TQuadratics*>(record), bytes, kShapeCopy);
    else
        shape.SetCubics(static_cast<TCubics*>(record), bytes, kShapeCopy);
    shape.SetFill(kFills[(selector >> 2) & 3]);
    TRect bounds;
    shape.LocalBounds(&bounds);
    static Sorvex::Win::XGDIPlusFocus* focus = MakeFocus();
    if (!focus) return 0;
    try {
        Walk(focus, shape, (selector >> 4) & 3);
    } catch (CException* e) {
        e->Release(); // a damaged record is refused
    }
    focus->ResetState();
    return 0;
}
