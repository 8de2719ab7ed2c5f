// The picture's geometry in its containers: the record each container entry carries (where the
// whole, cropped picture lies in that container) and the rules that keep it consistent when the
// container or the picture changes size, when proportions are forced or a scale is set, and the
// size the picture asks of the layout. Coordinates are 16.16 points; a connected entry keeps its
// rectangle as 16.16 fractions of the container's width and height. The rounding of these rules
// shows in stored documents.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>

struct TLayoutPB;

// The stored structures and their fields.
constexpr uint32_t kRecordPictContainerInfo = 0x01710040;
constexpr uint32_t kFieldPictContRect = 0x01710015;
constexpr uint32_t kFieldPictContFlags = 0x01710025;
constexpr uint32_t kRecordCompletePictContainerInfo = 0x0171F840;
constexpr uint32_t kFieldPictContIndex = 0x0171F815;
constexpr uint32_t kFieldPictContEntryFlags = 0x0171F825;

// Bits of the info's flags: keep proportions; a per-container switch of the container property
// 0x017D486A.
constexpr uint16_t kPictContKeepProportions = 0x0001;
constexpr uint16_t kPictContSecondSwitch = 0x0002;
// The entry flag of a connected container.
constexpr uint16_t kPictEntryConnected = 0x0002;

// A relative coordinate of the full width or height.
constexpr Fixed kPictRelFull = 0x00010000;
// Extents below 1/16 point make the relative rectangle empty and stop every re-fit.
constexpr Fixed kPictMinExtent = 0x1000;
// What stays inside a container of a picture pushed back, and the smallest layout size.
constexpr Fixed kPictMinVisible = 0x40000;
// The scale type of the display-scale properties.
constexpr uint32_t kTypePictScale = 0x000B6000;

#pragma pack(push, 2)
// The picture's data in one container entry: 18 bytes as the entry's component data.
struct TPictContainerInfo {
    TRect rect;
    uint16_t flags = 0;
};
// The record undo, the view and the selection pass around: 22 bytes.
struct TCompletePictContainerInfo {
    TPictContainerInfo info;
    int16_t index = 0;       // 1-based entry of the container list
    uint16_t entryFlags = 0; // copy of the entry's own flags
};
#pragma pack(pop)
static_assert(sizeof(TPictContainerInfo) == 18);
static_assert(sizeof(TCompletePictContainerInfo) == 22);

// (a × b + 0x8000) >> 16 with a 64-bit product.
Fixed PictFxMulRound(Fixed a, Fixed b);

// Re-fits one relative span [lo, hi] to the absolute `length` in `extent`: a part hanging out
// low keeps its share, one hanging out high keeps its overhang, else the low margin keeps its
// share of the free space.
void RefitSpan(Fixed extent, Fixed length, Fixed* lo, Fixed* hi);

// The default rectangle: the absolute cropped size without extent; with one, the whole
// container, centred to the picture's aspect when the info keeps proportions.
void CalcDefaultPictRect(const TPoint& croppedSize, const TPoint* extent, TPictContainerInfo* info);
// A proportional picture in a resized connected container (relative info).
void ResizePictRect(const TPoint& croppedSize, const TPoint& extent, TPictContainerInfo* info);
// A picture of a new absolute size at the same relative place (absolute info).
void FindPictPosition(const TPoint& croppedSize, TPoint size, const TPoint& extent,
                      TPictContainerInfo* info);
// Gives the rectangle the picture's aspect: 0 keep the area, 1 the width, 2 the height, 3 fit
// inside; other modes leave it.
void ForceProportions(const TPoint& croppedSize, int mode, TRect* rect);

// Relative to absolute within an extent: a side below 1/16 point gives the empty rectangle; an
// empty stored rectangle becomes the default one first; a zero extent keeps its pair.
void RelToAbsPictRect(const TPoint& croppedSize, const TPoint& extent, TPictContainerInfo* info);
// Absolute to relative; a zero width or height keeps that pair.
void AbsToRelPictRect(const TPoint& extent, TRect* rect);

// A not-connected rectangle pushed back into a new extent so that 4 points of it stay inside;
// true when it moved.
bool PushPictRectInside(const TPoint& extent, TRect* rect);
// The connected proportional fit after a container's new size (relative info; extents of at
// least 1/16 point).
void FitPictRectToExtent(const TPoint& croppedSize, const TPoint& extent, TPictContainerInfo* info);

// The size the picture asks of the layout: `r0` the picture's own rectangle (or the minimum
// size when it has none), `r` the container's rectangle.
void PictDesiredSize(const TRect& r0, const TRect& r, TLayoutPB* layout);

// The scales a display-scale change sets: `current` the present ones, each given value made
// absolute (relative: times the current scale) and checked to lie in 0 (exclusive) to
// 0x7FFFFFFF (a violation throws the range exception); proportional pictures take the mean or
// the one given for both.
TPoint PictDisplayScales(const TPoint& current, bool relative, const int32_t* horizontal,
                         const int32_t* vertical, bool keepProportions);
