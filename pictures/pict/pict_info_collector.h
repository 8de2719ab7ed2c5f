// TPICTInfoCollector: measures a PICT without drawing it: the frame's size after the header's
// scaling, the bounds of what the picture really draws (cut by its clip regions), the kinds of
// content it holds and, when asked, the names of the fonts its text uses. Shapes that hold a
// PICT take their bounds from it; the picture module describes imported PICTs with it.
#pragma once

#include "pictures/pict/pict_parser.h"

#include <cstdint>

class CStrList;

// Options of the caller.
constexpr uint8_t kPictureInfoFontNames = 0x01;
// Content flags.
constexpr uint8_t kPictureInfoBits = 0x01;
constexpr uint8_t kPictureInfoText = 0x02;
constexpr uint8_t kPictureInfoShapes = 0x04;
constexpr uint8_t kPictureInfoPostScript = 0x10;
constexpr int16_t kPictureInfoSize = 48;

// What the collector fills; the caller owns it (and the name list once it is made).
struct TPictureInfo {
    int16_t size = kPictureInfoSize;
    uint8_t options = 0;
    Fixed width = 0;  // 16.16, after the header's scaling
    Fixed height = 0; // 16.16, after the header's scaling
    uint8_t flags = 0;
    TRect bounds; // relative to the frame's top-left corner; empty when nothing was drawn
    CStrList* fontNames = nullptr;
};

// The empty rectangle: uniting with it gives the other rectangle.
constexpr TRect kEmptyPICTBounds(0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0x80000001),
                                 static_cast<Fixed>(0x80000001));

class TPICTInfoCollector : public TPICTParser {
public:
    TPICTInfoCollector();
    ~TPICTInfoCollector() override;

    // Fills `info` from the picture at the stream's position. Errors pass on, with `info`
    // holding what was filled so far.
    void Collect(TStream* picture, TPictureInfo* info);

protected:
    void DoClip(int32_t regionBytes) override;
    void DoLine() override;
    void DoRect(int verb) override;
    void DoRRect(int verb) override;
    void DoOval(int verb) override;
    void DoArc(int verb) override;
    void DoPoly(int verb, int32_t pointBytes) override;
    void DoRgn(int verb, int32_t regionBytes) override;
    void DoText(int32_t count) override;
    void DoBits(TPICTBitsInfo* info) override;
    void DoQuickTime(int32_t length, bool compressed) override;
    void DoComment(int16_t kind, int32_t size) override;

private:
    void Unite(const TRect& r);
    // The bounds collected since the last clip, cut by it, scaled and united into the info.
    void FinishCollected();
    void AddFontName();

    TPictureInfo* info = nullptr;
    TRect collected = kEmptyPICTBounds;
    TRect lastClip;
    bool clipSeen = false;
};

// Whether the rectangle is the empty one or has no area.
bool IsEmptyPICTBounds(const TRect& r);
