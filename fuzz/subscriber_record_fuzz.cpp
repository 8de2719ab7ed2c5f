// Feeds raw bytes to the reader of one stored subscriber record, as a drawing's object list reads
// it (the common record, then the group's member count and references and the subscriber's block
// with its natural rectangle and section, in the byte order that the first byte's bit 0 picks),
// then asks the subscriber tool what a drawing and a delivery ask: extent, bounds, drawing and the
// hit tests, the block, the section property, a member taken out, a new delivery and the
// dissolving. None may read past the record, whatever its count says.
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/tools/rect_tool.h"
#include "draw/tools/subscriber_tool.h"
#include "fuzz/draw_tool_world.h"
#include "ui/views/view_hit_test.h"

#include <cstddef>
#include <cstdint>

namespace {

struct TWorld : TDrawToolWorld {
    TWorld() : TDrawToolWorld(kCSubscriberDToolClassTag, kCRectDToolClassTag) {
        module->LookupTool(kCGroupDToolClassTag, true);
        tools->GetDrawToolInfoIndex(kCGroupDToolClassTag);
    }
};

void Ask(TWorld& w, int32_t index, uint8_t choice) {
    auto* tool = dynamic_cast<CSubscriberDTool*>(w.drawing->GetPrimitiveToolClass(index));
    if (!tool) return;
    tool->Extend(w.drawing, index);
    tool->Recalc(w.drawing, index, (choice & 0x4) != 0);
    CSubscriberDTool::SectionNumber(w.drawing, index);
    TRect natural;
    CSubscriberDTool::GetPublishedRect(w.drawing, index, &natural);
    {
        THandle h;
        uint32_t size = 0;
        w.drawing->GetObjectData(index, &h, &size, true);
        try {
            tool->Draw(w.drawing, index, &h, size, w.focus, 0xFFFF, (choice & 0x8) != 0);
            TViewHitTest test;
            test.point = TPoint(0x60000, 0x100000);
            TSingleObjHitData hit;
            tool->HitTest(choice & 0x1, &test, w.drawing, index, &h, size, &hit, w.focus, false);
            const TValue section(kTypeInt32, uintptr_t{choice & 0x3u});
            tool->SetObjProperty(w.drawing, index, &h, size, kPropSubscriberSection, &section, 0,
                                 0);
        } catch (...) {
            w.drawing->ReleaseObjectData(index, &h, true);
            throw;
        }
        w.drawing->ReleaseObjectData(index, &h, true);
    }
    if (choice & 0x10) tool->DeleteElements(w.drawing, choice & 0x7, index);
    if (choice & 0x20) {
        tool->DeleteMembers(w.drawing, index);
        tool->AdoptMembers(w.drawing, index, 1, w.drawing->Count());
    }
    if (choice & 0x40) tool->DissolveSubscriber(w.drawing, index, nullptr, (choice & 0x80) != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWorld world;
    world.Feed(data, size, [](int32_t index, uint8_t choice) { Ask(world, index, choice); });
    return 0;
}
