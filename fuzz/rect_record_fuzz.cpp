// Feeds raw bytes to the reader of one stored drawing-object record, as a drawing's object
// list reads it: the common record, then the record of the kind its tool-info index names
// (entry 1 the rectangle, 2 the oval), in the byte order that the first byte's bit 0 picks.
// What was read then goes into a drawing and every question of the rectangle tools is asked
// of it: extent, bounds, shapes with pushed sides, drawing and both hit passes, a property
// change, narrowness, conversion into the other kind and deletion; none may read past the
// record, whatever its length.
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/tools/rect_tool.h"
#include "fuzz/draw_tool_world.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/matrix.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct TWorld : TDrawToolWorld {
    TWorld() : TDrawToolWorld(kCRectDToolClassTag, kCOvalDToolClassTag) {}
};

void Ask(TWorld& w, int32_t index, uint8_t choice) {
    CDrawTool* tool = w.drawing->GetPrimitiveToolClass(index);
    if (!tool) return;
    tool->Extend(w.drawing, index);
    tool->Recalc(w.drawing, index, (choice & 0x4) != 0);
    tool->PositionRect(w.drawing, index);
    RShape shape = tool->GetShape(w.drawing, index, 2 + (choice >> 5), choice);
    THandle h;
    uint32_t size = 0;
    w.drawing->GetObjectData(index, &h, &size, true);
    try {
        tool->Draw(w.drawing, index, &h, size, w.focus, choice, (choice & 0x8) != 0);
        TViewHitTest test;
        test.point = TPoint(0x100000, 0x100000);
        TSingleObjHitData hit;
        tool->HitTest(choice & 0x3, &test, w.drawing, index, &h, size, &hit, w.focus, false);
        const TValue width(kTypeFixed, 0x50000u * choice);
        tool->SetObjProperty(w.drawing, index, &h, size, kPropRectWidth, &width, 0, choice & 1);
        if (auto* area = dynamic_cast<CAreaDTool*>(tool))
            area->IsNarrowObject(w.drawing, index, &h, TSMatrix());
    } catch (...) {
        w.drawing->ReleaseObjectData(index, &h, true);
        throw;
    }
    w.drawing->ReleaseObjectData(index, &h, true);
    CDrawTool* other = w.module->LookupTool(
        tool->IsA(kCOvalDToolClassTag) ? kCRectDToolClassTag : kCOvalDToolClassTag, false);
    tool->Convert(w.drawing, index, size, other, tool->Class()->tag, other->Class()->tag, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x10000) return 0;
    static TWorld world;
    TPtrStream in(const_cast<uint8_t*>(data + 2), static_cast<int32_t>(size - 2));
    in.SetSex((data[0] & 1) != 0);
    try {
        const std::vector<uint8_t> record = ReadDrawObjectRecord(
            in, static_cast<int32_t>(size - 2), nullptr, 0, world.tools);
        const int32_t index = world.drawing->InsertBefore(
            1, record.data(), static_cast<uint32_t>(record.size()));
        Ask(world, index, data[1]);
    } catch (CException* e) {
        e->Release();
    }
    while (world.drawing->Count() > 0) {
        CDrawTool* tool = world.drawing->GetPrimitiveToolClass(1);
        try {
            if (tool)
                tool->Delete(world.drawing, 1, 0);
            else
                world.drawing->DeleteAt(1);
        } catch (CException* e) {
            e->Release();
            world.drawing->DeleteAt(1);
        }
    }
    world.focus->drawn.clear();
    return 0;
}
