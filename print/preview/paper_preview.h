// What the paper-size control of the page-setup and print dialogs shows: the paper with its
// shadow, its printable area as a broken outline, the symbol in its middle and its black edge,
// scaled to fit the view and centred in it, turned when landscape.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class IFocus;

namespace Sorvex {
class ISorvexIconModel;
}

// Room kept free around the preview, the shadow's offset, the least size the paper's larger
// side is taken as (so that small papers stay small), the edge's width.
constexpr Fixed kPreviewRoom = 26 << 16;
constexpr Fixed kPreviewShadowOffset = 7 << 16;
constexpr Fixed kPreviewLeastSide = 1000 << 16;
constexpr Fixed kPreviewEdgeWidth = 0x18000;
// The paper shown before the first set-up: 70 x 100 points.
constexpr Fixed kPreviewFirstWidth = 70 << 16;
constexpr Fixed kPreviewFirstHeight = 100 << 16;
// The symbol's states for the two options.
constexpr int32_t kPreviewOption1 = 0x1;
constexpr int32_t kPreviewOption2 = 0x2;

struct TPaperPreviewState {
    TPoint paper{kPreviewFirstWidth, kPreviewFirstHeight}; // portrait
    TRect margins; // left and top in (positive), right and bottom out (negative), portrait
    bool landscape = false;
    bool cutMarks = false;
    bool option1 = false;
    bool option2 = false;
    bool blackPaper = false;
    int8_t landscapeDirection = -1;
};

struct TPaperPreviewLayout {
    double scale = 0;
    TRect paper;     // in the view
    TRect printable; // in the view
};

// Margins as the preview takes them: left and top at least 0, right and bottom at most 0.
TRect ClampPreviewMargins(const TRect& margins);
// Where the paper and its printable area lie in a view of `view` size.
TPaperPreviewLayout LayoutPaperPreview(const TPaperPreviewState& state, TPoint view);
// Draws the preview: shadow, paper, printable outline, the symbol (when given), the edge.
void DrawPaperPreview(const TPaperPreviewState& state, TPoint view, IFocus* focus,
                      Sorvex::ISorvexIconModel* symbol);
