// The stacking order of a drawing's objects: the listed objects brought to the front, sent to
// the back, or one level up or down past the next object they overlap, as one undo record.
#include "core/kernel/temp_ref.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_undoer.h"
#include "runtime/application/undo/undo_behavior.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool Overlap(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

bool CDrawContents::DoArrange(uint32_t mode, CList32* indexes) {
    if (!indexes || indexes->Count() == 0) return false;
    if (mode != kArrangeToFront && mode != kArrangeToBack && mode != kArrangeLevelUp &&
        mode != kArrangeLevelDown)
        return false;
    std::vector<int32_t> listed;
    for (int32_t k = 1; k <= indexes->Count(); ++k)
        listed.push_back(indexes->At(k));
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    const int32_t count = Count();

    CUndoBehavior* undo = UndoBehavior();
    TempRef<CDrawUndoer> record(undo ? new CDrawUndoer(this, kDrawUndoArrange, kDrawUndoArrange)
                                     : nullptr);
    bool moved = false;
    const auto move = [&](int32_t from, int32_t to) {
        if (from == to) return;
        if (mode == kArrangeLevelDown) InitiateReflow(from, false);
        MovePrimitive(from, to);
        if (mode != kArrangeLevelDown) InitiateReflow(to, false);
        CDrawTool::DrawObjChangedMapping(this, to, nullptr);
        // Undo moves the object from where it is now back to where it was.
        if (record) record->AddObjectToUndoer(to, sizeof from, &from, 0);
        moved = true;
    };
    // An object a search may stop at: visible and no group; its bounds when it is one.
    const auto stopAt = [&](int32_t index, TRect* bounds) {
        TDrawObjHeader head{};
        if (!ObjectHead(index, &head) || (head.flags & kDrawObjHidden)) return false;
        if (IsGroupObject(index)) return false;
        *bounds = head.bounds;
        return true;
    };
    // The lowest and highest index of a group's record and of all the objects in it.
    const auto groupSpan = [&](int32_t group) {
        std::pair<int32_t, int32_t> span(group, group);
        for (const int32_t member : GroupMembers(group, true)) {
            span.first = std::min(span.first, member);
            span.second = std::max(span.second, member);
        }
        return span;
    };
    const auto boundsOf = [&](int32_t index) {
        TDrawObjHeader head{};
        ObjectHead(index, &head);
        return head.bounds;
    };

    switch (mode) {
    case kArrangeToFront: {
        int32_t k = 0;
        for (const int32_t index : listed) {
            if (index < 1 || index > count) continue;
            const int32_t now = index - k;
            if (now != count) {
                move(now, count);
                ++k;
            }
        }
        break;
    }
    case kArrangeToBack: {
        int32_t k = 0;
        for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
            if (*it < 1 || *it > count) continue;
            const int32_t now = *it + k;
            if (now != 1) {
                move(now, 1);
                ++k;
            }
        }
        break;
    }
    case kArrangeLevelDown: {
        int32_t bound = 1;
        for (const int32_t i : listed) {
            if (i < 1 || i > count) continue;
            if (i <= bound) {
                ++bound;
                continue;
            }
            const TRect own = boundsOf(i);
            int32_t target = i - 1;
            for (int32_t j = i - 1; j >= bound; --j) {
                TRect other;
                if (stopAt(j, &other) && Overlap(own, other)) {
                    target = j;
                    break;
                }
            }
            // A target inside a group takes the object below the whole group.
            if (const int32_t group = GetTopLevelGroup(target)) target = groupSpan(group).first;
            move(i, target);
            bound = target + 1;
        }
        break;
    }
    case kArrangeLevelUp: {
        int32_t bound = count;
        for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
            const int32_t i = *it;
            if (i < 1 || i > count) continue;
            if (i >= bound) {
                --bound;
                continue;
            }
            const TRect own = boundsOf(i);
            int32_t target = i + 1;
            for (int32_t j = i + 1; j <= bound; ++j) {
                TRect other;
                if (stopAt(j, &other) && Overlap(own, other)) {
                    target = j;
                    break;
                }
            }
            // A target inside a group takes the object above the whole group.
            if (const int32_t group = GetTopLevelGroup(target))
                target = std::min(groupSpan(group).second, count);
            move(i, target);
            bound = target;
        }
        break;
    }
    default:
        break;
    }
    if (record && moved) undo->AddUndo(static_cast<CUndoer*>(record.Get()));
    return moved;
}
