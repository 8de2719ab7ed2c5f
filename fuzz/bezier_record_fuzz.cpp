// Feeds raw bytes to the reader of one stored Bezier path record, as a drawing's object list reads
// it (the common record, then the path's closed mark, bounds, counts and points, in the byte order
// that the first byte's bit 0 picks), then asks the Bezier tool everything a drawing asks:
// extent, bounds, shapes of every kind, drawing (with arrow heads) and the hit tests, anchors
// as elements (made, deleted), anchor and control-point properties, the point list and closing,
// the rectangle, conversion into a line and the redraw area of a point. None may read past the
// record, whatever its counts say.
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/poly_tool.h"
#include "fuzz/draw_tool_world.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct TWorld : TDrawToolWorld {
    TWorld() : TDrawToolWorld(kCBezierDToolClassTag, kCLineDToolClassTag) {}
};

void Ask(TWorld& w, int32_t index, uint8_t choice) {
    auto* tool = dynamic_cast<CBezierDTool*>(w.drawing->GetPrimitiveToolClass(index));
    if (!tool) return;
    tool->Extend(w.drawing, index);
    tool->Recalc(w.drawing, index, (choice & 0x4) != 0);
    tool->PositionRect(w.drawing, index);
    for (const int32_t kind : {2, 4, 5, 6})
        RShape shape = tool->GetShape(w.drawing, index, kind, 0);
    {
        THandle h;
        uint32_t size = 0;
        w.drawing->GetObjectData(index, &h, &size, true);
        try {
            tool->Draw(w.drawing, index, &h, size, w.focus, choice, (choice & 0x8) != 0);
            TViewHitTest test;
            test.point = TPoint(0x100000, 0x100000);
            TSingleObjHitData hit;
            tool->HitTest(choice & 0x3, &test, w.drawing, index, &h, size, &hit, w.focus,
                          (choice & 0x10) != 0);
            const TValue on(kTypeBoolean, (choice >> 5) & 1u);
            tool->SetObjProperty(w.drawing, index, &h, size, kPropClosed, &on, 0, 0);
            const TValue arrows(kTypeEnumeration, 0x6172626Fu);
            tool->SetObjProperty(w.drawing, index, &h, size, kPropArrows, &arrows, 0, 0);
            tool->Draw(w.drawing, index, &h, size, w.focus, choice, (choice & 0x8) != 0);
            const TValue x(kTypeFixed, 0x30000u * choice);
            tool->SetObjProperty(w.drawing, index, &h, size, kPropPointX, &x, choice & 7, 1);
            const TPoint q(0x70000, -0x20000);
            const TValue at(kTypePoint, &q, sizeof q, false);
            for (const uint32_t tag : {kPropBezierAnchor, kPropBezierIn, kPropBezierOut})
                tool->SetObjProperty(w.drawing, index, &h, size, tag, &at, choice & 7, 0);
            tool->SetObjProperty(w.drawing, index, &h, size, kPropRectWidth, &x, 0, choice & 1);
            TValue list;
            tool->GetObjProperty(w.drawing, index, &h, size, kPropPointList, &list, 0, false);
        } catch (...) {
            w.drawing->ReleaseObjectData(index, &h, true);
            throw;
        }
        w.drawing->ReleaseObjectData(index, &h, true);
    }
    tool->InvalidationRect(w.drawing, index, nullptr, static_cast<int16_t>(choice & 7));
    int16_t element = static_cast<int16_t>(choice & 7);
    const TPoint p(0x50000, 0x60000);
    const TValue data(kTypePoint, &p, sizeof p, false);
    tool->CreateElement(kBezierPointElementClass, w.drawing, index,
                        static_cast<uint16_t>(1 << (choice & 3)), &element, &data, nullptr);
    int32_t n = 0;
    if (TPoint* ring = tool->GetCurvePoints(w.drawing, index, static_cast<int16_t>(choice & 7), &n))
        Free(ring);
    bool cubic = false;
    if (TPoint* all = tool->GetPointList(w.drawing, index, &n, &cubic, (choice & 1) != 0))
        Free(all);
    bool deleted = false;
    tool->DeleteElement(w.drawing, index, static_cast<int16_t>(choice & 3), &deleted);
    if (deleted) return;
    CDrawTool* line = w.module->LookupTool(kCLineDToolClassTag, false);
    tool->Convert(w.drawing, index, w.drawing->ObjectDataSize(index), line, kCBezierDToolClassTag,
                  kCLineDToolClassTag, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWorld world;
    world.Feed(data, size, [](int32_t index, uint8_t choice) { Ask(world, index, choice); });
    return 0;
}
