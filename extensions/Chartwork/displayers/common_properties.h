// TCommonProperties: the drawing properties a series shares with its displayer, as a series
// stores them: the fore, back, extra and text-back draw styles (16-bit indexes of the document's
// draw styles, 0 none; the holder keeps one use of each), the colour flags that say what of the
// fore style is automatic, the label layout, the first- and last-series flags, the flag word
// (drop lines, label placement and kind), the pie thickness factor and a fixed angle. Only the
// record is here yet; the operations that exchange its styles are the series' for now.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

constexpr uint32_t kTCommonPropertiesTag = 0x16CC040;

// The flag word: drop lines X, Y, Z and their style (bits 2 to 6), the label placement (bits 20
// to 24) and the label kind (bits 28 to 31).
constexpr uint32_t kCommonDropLineBits = 0x7C;
constexpr uint32_t kCommonLabelPlacementBits = 0x1F00000;
constexpr uint32_t kCommonLabelKindBits = 0xF0000000;
// The colour flags of a new series: it takes its colour and its pattern from the document's
// automatic cycles.
constexpr uint8_t kCommonDefaultColourFlags = 0x04 | 0x08;
// The thickness factor of a new series' pie.
constexpr double kCommonDefaultScale = 0.2;

struct TCommonProperties {
    static void RegisterClass();

    int16_t fore = 0;
    int16_t back = 0;
    int16_t extra = 0;
    int16_t textBack = 0;
    uint8_t colourFlags = kCommonDefaultColourFlags;
    uint8_t labelLayout = 0; // six bits
    uint8_t firstSeries = 0;
    uint8_t lastSeries = 0;
    uint32_t flags = 0;
    double scale = kCommonDefaultScale;
    Fixed angle = 0;

    // A record read from a document keeps six bits of label layout and a finite scale (else
    // the default), which the geometry of a pie divides and multiplies by.
    void Normalise();
};
