#include "extensions/Picture/component/pict_records.h"

#include "extensions/Picture/component/pict_types.h"

#include <algorithm>

TPoint PictCroppedSize(const TPoint& size, const TRect& crop, uint32_t pictType) {
    if (pictType == kPictTypeEPSF) return size;
    const Fixed left = std::max<Fixed>(0, crop.left);
    const Fixed top = std::max<Fixed>(0, crop.top);
    const Fixed right = std::min<Fixed>(size.x, crop.right);
    const Fixed bottom = std::min<Fixed>(size.y, crop.bottom);
    return TPoint(std::max<Fixed>(0, right - left), std::max<Fixed>(0, bottom - top));
}

int32_t PictColorSpaceString(int16_t colorSpace) {
    switch (colorSpace) {
    case 0:
        return -1;
    case 50:
        return 1;
    case 10:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    case 5:
    case 261:
        return 5;
    case 517:
    case 773:
        return 6;
    default:
        return 0;
    }
}

bool PictPrintPropsMatch(const TPSPrintProps& stored, const TPSPrintProps& document) {
    if (stored.shape != document.shape) return false;
    if (stored.lower != document.lower || stored.upper != document.upper) return false;
    if (stored.shape == 1) return true;
    return stored.screen == document.screen && stored.frequency == document.frequency;
}
