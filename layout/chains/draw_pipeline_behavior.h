// CDrawPipelineBehavior: the behaviour a view that shows text-flow chains takes while the
// program shows the chains (the link and cut tools switch that on). It is attached to each
// such view of a window and taken away again by its class. Over the view it draws the links
// between the frames of every chain whose frames it shows: a line from the centre of each
// frame to the next, with a thick stub at each end in the direction of the link. Each drawn
// link is remembered, so that the cut tool's click on it cuts it, and a click near a link's end
// with another tool selects the frame at the other end.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/views/view_behavior.h"

#include <cstdint>
#include <vector>

class CPipeline;

// The cursors the links show: the cut tool's over a link, and a link's end.
constexpr uint32_t kCursorChainCut = 0x0146C0A7;
constexpr uint32_t kCursorChainLink = 0x0146C097;

class CDrawPipelineBehavior : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CDrawPipelineBehavior(CObject* view);

    void Draw(IFocus* focus, uint16_t pass) override;
    bool DoHitTest(TViewHitTest* hit, bool* isHit, bool* goOn, bool* handled) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // One drawn link part: from A's anchor to B's (view coordinates). Kinds: 1 a link seen from
    // its end (A the element, B its predecessor), 2 a link into A's successor, 3 into its
    // sideways successor.
    struct THitRecord {
        CPipeline* chain;
        int16_t a;
        int16_t b;
        TPoint start;
        TPoint end;
        int16_t kind;
    };
    const std::vector<THitRecord>& HitRecords() const { return records; }
    // The links drawn when the view was drawn last, found again without drawing.
    void Collect();

private:
    // The first record whose segment lies within 3 units of the point, or null.
    const THitRecord* SegmentHit(const TPoint& point) const;
    // The first record whose start lies within 3 units of the point, or null.
    const THitRecord* EndHit(const TPoint& point) const;

    std::vector<THitRecord> records;
};
