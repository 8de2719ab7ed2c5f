// What the chart kinds drawn about a centre (polar, spider, ternary) share: their focus mode,
// the hit test's answer, lines along arcs, the turn of a direction, and the measuring passes
// that thin out colliding axis labels and grow the margins until the chart fits its view.
#pragma once

#include "core/kernel/object.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/contents.h"

#include <cstdint>
#include <functional>
#include <vector>

class CGFocus;
class CGScaler;
class CGType;

// The two parameters of every chart type's constructor: its owner and its contents.
constexpr uint32_t kCgParamTypeOwner = 0x3C037;
constexpr uint32_t kCgParamTypeContents = 0x16A8817;
constexpr uint32_t kCgTypeContentsRef = 0x16A8852;
// The highlight flags of a grid: its minor and major lines, drawn plainly; the symbol sizes.
constexpr uint16_t kCgHiliteMinorGrid = 0x8000;
constexpr uint16_t kCgHiliteMajorGrid = 0x4000;
constexpr uint16_t kCgHiliteDrawGrid = 0x100;
// A grid line's marks sit this many half percent of its length inside its ends.
constexpr int16_t kCgGridMarkInset = 15;
// The most lines a grid draws, whatever a stored step says.
constexpr int kCgMostGridLines = 2000;

// Registers the constructor of a chart type under its class tag with the two parameters of
// every chart type (its owner and its contents).
void CGRoundRegisterTypeMaker(uint32_t classTag, CObject* (*make)(uintptr_t, uintptr_t));
// The first pass of a copy makes the kind's copy for the clone's contents (or for `own` when the
// destination is no chart) unless the parameter block holds one; the block, for the base.
template <class T>
TClonePB* CGRoundMakeClone(TClonePB* pb, CGContents* own);

// The size of a highlight symbol the flags ask for (0: none).
uint8_t CGRoundHiliteSize(uint16_t flags);
// Gives back the use a type held of a draw style of the chart's document and clears it.
void CGRoundGiveStyle(CGContents* contents, int16_t* style);

// The focus flags the kinds draw with: those of keep stay, those of set are added.
void CGRoundFocusFlags(CGFocus* focus, uint16_t keep, uint16_t set);
// Whether the focus is a hit test that has found something.
bool CGRoundHitFound(CGFocus* focus);
// The vector (0, length, 0) turned clockwise by degrees about the centre.
TGVector CGRoundDirection(double degrees, double length);
// A line along the arc of the radius about the origin from one direction to another (degrees
// clockwise from straight up), in the style.
void CGRoundArc(CGFocus* focus, int16_t style, double radius, double from, double to);

// One axis the passes watch: its collision bit in the cache's layout word, the key its state
// is kept under, and by how many ticks it gives way when its labels collide.
struct TGRoundLayoutAxis {
    CGScaler* axis = nullptr;
    uint32_t collision = 0;
    uint32_t key = 0;
    int16_t giveWay = 2;
};

// Runs at most `passes` measuring passes. Each pass: `ticks(pass)` computes the axes' ticks
// (true when they changed), the chart is fitted into the view, then `measure()` draws it with
// nothing shown while the focus records the reach; axes whose labels collided lose ticks and
// sides that reached beyond the view grow their margin (unless the chart area is placed by
// hand). The passes end when a pass changes nothing.
void CGRoundLayoutPasses(CGType* type, CGFocus* focus, int passes, bool* keepExtras,
                         const std::function<bool(int)>& ticks,
                         const std::function<void()>& measure,
                         const std::function<std::vector<TGRoundLayoutAxis>()>& axes);

template <class T>
TClonePB* CGRoundMakeClone(TClonePB* pb, CGContents* own) {
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        auto* target = dynamic_cast<CGContents*>(pb->destination);
        pb->result = new T(target ? target : own);
    }
    return pb;
}
