// The frames of a version-3 document's containers: the rectangle a slot gives, turned by a
// quarter about its centre when the slot is turned, and the frame line's width; the names the
// converted containers take.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CStr;
struct TVL3SlotRecord;

// Slot fields and flags of the frames.
constexpr int kVL3SlotRectTop = 8;
constexpr int kVL3SlotRectLeft = 12;
constexpr int kVL3SlotRectBottom = 16;
constexpr int kVL3SlotRectRight = 20;
constexpr int kVL3SlotChainLink = 30;
constexpr int kVL3SlotGroup = 34;
constexpr int kVL3SlotNumber = 36;
constexpr int kVL3SlotPage = 38;
constexpr int kVL3SlotAnchor = 40;
constexpr int kVL3SlotInsetFlags = 42;
constexpr int kVL3SlotFillKind = 43;
constexpr int kVL3SlotColor = 44;
constexpr int kVL3SlotSecondColor = 46;
constexpr uint32_t kVL3SlotFramed = 0x10;
constexpr uint32_t kVL3SlotThinLine = 0x20;
constexpr uint32_t kVL3SlotHidden = 0x40;
constexpr uint32_t kVL3SlotSharedContents = 0x80;
constexpr uint32_t kVL3SlotChainFollower = 0x1000;
constexpr uint32_t kVL3SlotShadow = 0x20000;
constexpr uint32_t kVL3SlotRounded = 0x40000;
constexpr uint32_t kVL3SlotEdgeBits = 0x780000;
constexpr uint32_t kVL3SlotPolygonShadow = 0x1000000;
constexpr uint32_t kVL3SlotQuarterTurn = 0x4000000;
constexpr uint32_t kVL3SlotTurnBits = 0xC000000;
// Fill kinds of the slot's byte 43: a plain fill in the first colour, and no fill (lines).
constexpr uint8_t kVL3FillSolid = 7;
constexpr uint8_t kVL3FillNone = 255;
// The colour number of a line without a colour of its own.
constexpr int16_t kVL3SecondFileColor = 2;
// The module's names of converted containers by slot kind.
constexpr int16_t kVL3ContainerNamesList = 20561;
// How far a shadow lies behind its frame.
constexpr int32_t kVL3ShadowDistance = 6 << 16;

// The slot's rectangle (16.16 points).
TRect VL3SlotRect(const TVL3SlotRecord& slot);
// The frame line's width (16.16 points).
int32_t VL3LineWidth(const TVL3SlotRecord& slot);
// What a slot covers once drawn: its rectangle (turned when the slot is), grown by its line's
// width and, for a simply framed slot whose line is thinner than a point, by half a point.
TRect VL3OuterRect(const TVL3SlotRecord& slot);
// The rectangle turned by a quarter about its centre: half-width and half-height exchanged.
TRect FlipRect(const TRect& rect);
// The edges a framed slot hides (bit 0 top, 1 left, 2 bottom, 3 right), turned with the slot.
int VL3EdgeMask(uint32_t flags);
// The number of quarter turns of a slot (0 ... 3).
int VL3QuarterTurns(uint32_t flags);
// The name of a converted container: string `kind` of the module's list with the page number
// and the container's number; empty when the list has no such string.
void ContainerName(CStr* out, int kind, int32_t page, int32_t number);
