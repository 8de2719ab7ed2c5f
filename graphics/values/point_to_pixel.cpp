#include "graphics/values/point_to_pixel.h"

#include "runtime/hooks/application_files.h"

TCPoint gPointToPixel{kFixedOne, kFixedOne};

namespace {

// The screen resolutions of the preferences set the factors.
void NotePointToPixel(int32_t horizontal, int32_t vertical) {
    gPointToPixel = TCPoint{horizontal, vertical};
}

struct TInstallPointToPixel {
    TInstallPointToPixel() { gPointToPixelNoted = &NotePointToPixel; }
} sInstallPointToPixel;

} // namespace
