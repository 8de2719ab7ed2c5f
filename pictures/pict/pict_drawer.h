// TPICTDrawer: plays a QuickDraw picture onto a drawing focus. Each shape opcode becomes a shape
// with a style and an ink; clip regions become focus clips; pens, patterns and transfer modes
// become line widths, tints and ink modes; the polygon and line-width comments are honoured;
// pixel images and pixel patterns are decoded into memory bitmaps (pict_bitmaps.cpp).
//
// DrawPICTData is how the drawing focus plays the PICT of a PICT shape.
#pragma once

#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "pictures/pict/pict_parser.h"

#include <cstdint>
#include <vector>

class IFocus;

// Plays the PICT at the stream's position onto the focus; errors pass on.
void DrawPICTData(TStream* picture, IFocus* focus);
// Lets the drawing focus play PICT shapes through DrawPICTData.
void InstallPICTPlayer();

// Polygon-collection flags of the polygon comments.
constexpr uint8_t kPICTPolyFrame = 0x01;
constexpr uint8_t kPICTPolyFill = 0x02;
constexpr uint8_t kPICTPolyClosed = 0x04;
constexpr uint8_t kPICTPolySmooth = 0x08;

class TPICTDrawer : public TPICTParser {
public:
    // A null focus throws kStatusPICTNoStream.
    explicit TPICTDrawer(IFocus* focus);
    ~TPICTDrawer() override;

    // Parses as the parser does, then gives back the focus states it saved; errors of the
    // parse pass on afterwards.
    void Parse(TStream* picture) override;

    // The state the tests look at.
    int32_t StateDepth() const { return depth; }
    Fixed PenTint(int which) const { return tints[which]; }

protected:
    void Reset() override;
    void BeginDrawing() override;
    void PenSizeChanged() override;
    void SetMode(int16_t mode, bool isText) override;
    void SetRGBColor(const TRGBTriplet& rgb, int which) override;
    void SetPattern(T8Pattern* pattern, int which) override;
    void SetPixPattern(T8Pattern* oldPattern, TPICTBitsInfo* info, int which) override;
    void ConvertOldColor(int32_t color, TRGBTriplet* out) override;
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
    void DrawVerb(int verb, RShape shape, bool openOutline);
    void Draw(RShape& shape, const RStyle& style, const RInk& ink, int32_t tint);
    // The region whose bytes follow (its bounds already read) as a shape; false for an empty
    // one.
    bool ReadRegionShape(int32_t regionBytes, RShape* out);
    void FinishPolygon();
    bool Quiet() const;
    // Pixel images (pict_bitmaps.cpp).
    void DrawPixels(const TPICTBitsInfo& info);
    // A JPEG-compressed QuickTime image at the stream's position, its data ending at `end`.
    void DrawQuickTimeImage(const TQuickTimeHeader& header, int32_t end);

    IFocus* focus = nullptr;
    int32_t depth = 0;
    // The background-pattern style, the pen style (pattern, width, dash), the fill style.
    RStyle styles[3];
    RInk foregroundInk, backgroundInk;
    int32_t tints[3] = {kNoTint, kNoTint, kNoTint};
    bool patternEmpty[3] = {true, false, false};
    Fixed lineFactor = kFixedOne;
    Fixed scaledPenWidth = kFixedOne, scaledPenHeight = kFixedOne;
    bool thinPen = true;
    int16_t penMode = 0, textMode = 0, givenMode = -1;
    bool hidden = false;
    // The polygon collection of the polygon comments.
    bool collecting = false;
    std::vector<std::vector<TPoint>> contours;
    uint8_t polyFlags = 0;
    bool ignore = false;
    TPoint rotationCentre;
};
