#include "draw/tools/group_tool.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/stream.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"

#include <algorithm>
#include <climits>
#include <cstring>

TClass CGroupDTool::sClass(kCGroupDToolClassTag, kCAreaDToolClassTag, 0,
                           &CGroupDTool::RegisterClass);

namespace {

constexpr int32_t kGroupToolKind = 10;

CObject* MakeGroupTool() {
    return new CGroupDTool;
}

} // namespace

void CGroupDTool::RegisterClass() {
    RegisterMaker(kCGroupDToolClassTag, &MakeGroupTool);
}

CGroupDTool::CGroupDTool() : CAreaDTool(nullptr, kToolNameList, kGroupToolKind, false) {}

void CGroupDTool::EleConv(TVListEleConvPB* pb) {
    CAreaDTool::EleConv(pb);
    if (pb->left < 4) return;
    // The count is read first in the stream's order; the members follow it.
    pb->source->ReadSexed(1, 4, pb->target);
    int32_t count = 0;
    std::memcpy(&count, pb->target, sizeof count);
    pb->target += 4;
    pb->left -= 4;
    const int32_t members = std::clamp<int32_t>(count, 0, pb->left / int32_t{kGroupMemberBytes});
    if (members == 0) return;
    pb->source->ReadSexed(members, kGroupMemberBytes, pb->target);
    pb->target += members * kGroupMemberBytes;
    pb->left -= members * kGroupMemberBytes;
}

void CGroupDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (const int32_t member : contents->GroupMembers(index, false)) {
        TDrawObjHeader head{};
        if (!contents->ObjectHead(member, &head)) continue;
        bounds.left = std::min(bounds.left, head.bounds.left);
        bounds.top = std::min(bounds.top, head.bounds.top);
        bounds.right = std::max(bounds.right, head.bounds.right);
        bounds.bottom = std::max(bounds.bottom, head.bounds.bottom);
    }
    {
        THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
        drawrec::PutFieldAt<TRect>(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    if (!quiet) DrawObjChangedMapping(contents, index, &bounds);
}

TRect CGroupDTool::Extend(CDrawContents* contents, int32_t index) {
    TDrawObjHeader head{};
    contents->ObjectHead(index, &head);
    return head.bounds;
}
