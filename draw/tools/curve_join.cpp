/*
 * Finds the line or curve end that a dragged end meets, and builds the message that asks for the
 * two to be joined. FindCurveJoin walks the objects by index, maps each candidate's first and last
 * points and records the first match in a TCurveJoin. MakeJoinMessage turns that record and the
 * caller's own end into part tokens and end codes. Neither changes the drawing. The record holds
 * an index, so the message has to be made before the objects are renumbered.
 */
#include "draw/tools/curve_join.h"

#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/line_tool.h"
#include "graphics/values/matrix.h"
#include "storage/documents/mivo_document.h"

#include <cstdlib>

namespace {

constexpr uint32_t kMsgJoinObjects = 0x014E6864;
constexpr uint32_t kParamOtherObject = 0x014E68A7;
constexpr uint32_t kParamOwnEnd = 0x014E68B7;
constexpr uint32_t kParamOtherEnd = 0x014E68C7;
constexpr uint32_t kTypeFourChars = 0x0008D000;
constexpr uint32_t kEndStart = 0x4A6E5374; // 'JnSt'
constexpr uint32_t kEndEnd = 0x4A6E4564;   // 'JnEd'

} // namespace

// Returns at the first match, so the lower index wins, not the nearest end. When nothing matches,
// out is left untouched.
bool FindCurveJoin(CDrawContents* contents, int32_t self, const TPoint& point, const TPoint& reach,
                   TCurveJoin* out) {
    CMivoDocument* document = contents->MivoDocument();
    const bool locked = document && document->MasterLock() != 0;
    for (int32_t k = 1; k <= contents->Count(); ++k) {
        if (k == self) continue;
        TDrawObjHeader head{};
        if (!contents->ObjectHead(k, &head) || (head.flags & kDrawObjHidden) || head.parentRef)
            continue;
        if (locked && (head.flags & kDrawObjMasterObject)) continue;
        CDrawTool* tool = contents->GetPrimitiveToolClass(k);
        if (!tool || !(tool->IsA(kCLineDToolClassTag) || tool->IsA(kCPolyDToolClassTag) ||
                       tool->IsA(kCBezierDToolClassTag)))
            continue;
        int32_t count = 0;
        TPoint* points = tool->GetPointList(contents, k, &count, nullptr, true);
        if (!points || count < 1) {
            if (points) Free(points);
            continue;
        }
        // A list of one point gives the same point for both ends, and a match is then reported as
        // the first.
        TPoint ends[2] = {points[0], points[count - 1]};
        Free(points);
        {
            // The mapping is taken about the centre of the object's extent and applied to both
            // ends, so that they can be compared with the point.
            THeldDrawRecord held(contents, k, false);
            const TSMatrix m =
                CDrawTool::GetMapping(contents, &held.handle, tool->Extend(contents, k).Center());
            m.TransformPoints(2, ends);
        }
        for (int e = 0; e < 2; ++e) {
            // Each axis is tested by itself, so the reach is a box with its edges included: with a
            // reach of 3.0 both ways, an end 3.0 off in x and 2.9 in y still matches.
            if (std::abs(ends[e].x - point.x) > reach.x || std::abs(ends[e].y - point.y) > reach.y)
                continue;
            out->index = k;
            out->atEnd = e == 1;
            out->where = ends[e];
            return true;
        }
    }
    return false;
}

TMessage* MakeJoinMessage(CObject* sender, CDrawContents* contents, int32_t index, bool ownEnd,
                          const TCurveJoin& join) {
    auto* made = new TMessage(kMsgJoinObjects, sender);
    // Each code is released once its token has been built from it.
    TValue* ownCode = contents->MakePartCode(index, false);
    TToken own(contents, ownCode);
    ownCode->Release();
    TValue* otherCode = contents->MakePartCode(join.index, false);
    TToken other(contents, otherCode);
    otherCode->Release();
    made->AddElement(kElemDirectObject, &own, true);
    made->AddElement(kParamOtherObject, &other, true);
    // Dragging the own last point onto another object's first point sends 'JnEd' as the own end
    // and 'JnSt' as the other.
    TValue ownValue(kTypeFourChars, uintptr_t{ownEnd ? kEndEnd : kEndStart});
    TValue otherValue(kTypeFourChars, uintptr_t{join.atEnd ? kEndEnd : kEndStart});
    made->AddElement(kParamOwnEnd, &ownValue, true);
    made->AddElement(kParamOtherEnd, &otherValue, true);
    return made;
}
