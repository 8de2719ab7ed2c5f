// Where the lines of a component placed in a drawing object may go: for one band (a horizontal
// strip of the height of the next line) up to ten intervals that lie inside the object's shape,
// less the areas of the objects above it around which text flows. When the band holds no
// interval of the minimum width it moves down until one is found or the shape ends, so the
// answer also tells the text where its next line can start.
#pragma once

#include "components/kernel/band_sections.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CDrawContents;
class TSMatrix;

struct TIrregularSectRequest {
    CDrawContents* contents = nullptr;
    int32_t index = 0; // the object that holds the component
    TTwoSides* band = nullptr;
    Fixed minimumWidth = 4 * 0x10000;
    TBandResult* result = nullptr;
    const TSMatrix* matrix = nullptr; // the text's orientation, or null
    TRect frame;                      // filled: the object's extent inside its margins
};

// Fills the request's result (and moves its band).
void CalcShapeIrregularSect(TIrregularSectRequest* request);
