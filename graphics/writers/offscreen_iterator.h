// The pixels of an offscreen picture as the picture writers read them: an iterator hands out
// one 32-bit ARGB value (0xAARRGGBB, alpha 255 opaque) at a time, row after row from the top,
// and gives a palette of at most a number of colours for the indexed formats.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex {

// {DD254E7D-B2B9-11D7-B78D-000393A14038}
inline constexpr TGUID IID_IOffscreenIterator = {
    0xDD254E7D, 0xB2B9, 0x11D7, {0xB7, 0x8D, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {C9E024EB-1FFB-11D8-8C1E-000393A14038}
inline constexpr TGUID IID_IOffscreenCLUT = {
    0xC9E024EB, 0x1FFB, 0x11D8, {0x8C, 0x1E, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

// A palette of a picture's colours.
class IOffscreenCLUT : public IVLUnknown {
public:
    virtual int32_t Count() = 0;
    // The ARGB value of an entry; an index outside 0 to Count - 1 throws 0x8003B018.
    virtual uint32_t ColorAt(int32_t index) = 0;
    // The entry that stands for the colour (for a colour the palette was not made from, the
    // nearest entry).
    virtual int32_t IndexOf(uint32_t colour) = 0;

protected:
    ~IOffscreenCLUT() = default;
};

class IOffscreenIterator : public IVLUnknown {
public:
    virtual int32_t Height() = 0;
    virtual int32_t Width() = 0;
    // Writes the next pixel; answers true while further pixels follow, false with the last one
    // (and, past the last one, false without reading anything).
    virtual bool NextPixel(uint32_t* out) = 0;
    // Back to the first pixel.
    virtual void Reset() = 0;
    // A palette of at most `maximum` colours with a reference: with `exact` the picture's own
    // colours (reduced when there are more), else a fixed colour cube.
    virtual IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) = 0;

protected:
    ~IOffscreenIterator() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IOffscreenIterator>) {
    return IID_IOffscreenIterator;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IOffscreenCLUT>) {
    return IID_IOffscreenCLUT;
}

} // namespace Sorvex
