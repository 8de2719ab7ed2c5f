// The two insertions that carry transparency into the PostScript output. The layer insertion
// stands where a transparency group begins and lets an interpreter that handles the pdfmark
// transparency run the group's vectors, any other skip them to the group's end marker. The
// alpha-bitmap insertion stands where a run or an outermost group of transparent drawing ends
// and writes the flattened page there: for each rectangle an image painted through a 1-bit mask
// of the transparent drawing, so that only the pixels that drawing touched are replaced.
#pragma once

#include "graphics/values/matrix.h"
#include "print/postscript/ps_insertion.h"

#include <cstdint>
#include <vector>

class TStream;

namespace Sorvex {

// The marker that ends a group's vector content, followed by its layer number.
inline constexpr char kTransparencyLayerMarker[] = "%transparencyLayer";

// The length of the marker with the layer number in decimal (19 for 1 to 9, 20 for 10 to 99).
int32_t TransparencyLayerMarkerLength(int32_t layer);

class XCondLoadTransparencyLayerInsertion final : public XBase<TInterfaceList<IPSInsertion>> {
public:
    XCondLoadTransparencyLayerInsertion(int32_t layerNumber, bool forced)
        : forced(forced), layerNumber(layerNumber) {}

    void SendInsertion(IPSFocus* focus, IPSInsertionNotifier* notifier) override;
    bool HasGraphicalOutput(bool*, ::TRect*) override { return false; }

    // Forced: the group's vectors are always skipped, its bitmap always drawn.
    void SetForced(bool on) { forced = on; }
    bool Forced() const { return forced; }
    int32_t LayerNumber() const { return layerNumber; }

private:
    ~XCondLoadTransparencyLayerInsertion() override = default;

    bool forced;
    int32_t layerNumber;
};

// One bitmap of a layer: where it lies (whole points in the focus's output space), its pixels
// and its mask, each row encoded as the bitmap renderer writes it.
struct TAlphaBitmap {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    int32_t width = 0;
    int32_t height = 0;
    TStream* imageData = nullptr; // a reference
    int32_t planes = 0;
    TStream* maskData = nullptr; // a reference, or null
    int32_t maskRowBytes = 0;
};

class XAlphaBitmapsInsertion final : public XBase<TInterfaceList<IPSInsertion>> {
public:
    XAlphaBitmapsInsertion(bool suppressible, const TSMatrix& ctm, int32_t separation,
                           bool withMask);

    void SendInsertion(IPSFocus* focus, IPSInsertionNotifier* notifier) override;
    bool HasGraphicalOutput(bool*, ::TRect*) override { return false; }

    // Appends a bitmap; the streams get a reference each (the mask may be null).
    void AddBitmap(const int16_t rect[4], int32_t width, int32_t height, TStream* imageData,
                   int32_t planes, TStream* maskData, int32_t maskRowBytes);

    bool Suppressible() const { return suppressible; }
    bool WithMask() const { return withMask; }
    int32_t Separation() const { return separation; }
    const TSMatrix& CTM() const { return ctm; }
    const std::vector<TAlphaBitmap>& Bitmaps() const { return bitmaps; }

private:
    ~XAlphaBitmapsInsertion() override;

    bool suppressible;
    TMatrix ctm;
    int32_t separation;
    bool withMask;
    std::vector<TAlphaBitmap> bitmaps;
};

} // namespace Sorvex
