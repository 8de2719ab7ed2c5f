// The interface through which a reader that renders its picture itself (the PostScript reader)
// makes the bitmap of a screen representation: the background picture thread asks a reader for
// it and, when it is offered, stores the bitmap it makes instead of letting the reader write
// the representation.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CPictContents;
class TValue;
struct TScreenRepDescription;

namespace Sorvex {
class IBitmap;
}

namespace VLPicture {

// {BCFA466C-8FBB-11D9-945E-000393A14038}
inline constexpr TGUID IID_IScreenRep = {
    0xBCFA466C, 0x8FBB, 0x11D9, {0x94, 0x5E, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

class IScreenRep : public IVLUnknown {
public:
    // The picture's size in pixels.
    virtual void GetPictureSize(float* width, float* height) = 0;
    // True when the bitmaps it makes are to be colour matched by their user.
    virtual bool TakesColorMatching() = 0;
    // The bitmap of the picture scaled by the factors, of the part `crop` (left, top, right,
    // bottom in points; 0, 0, 32767, 32767 for the whole picture), matched to `profile` when it
    // is given; with a reference, or null. `reserved1` to `reserved3` are passed as 0;
    // `quick` is the description's first-quick-representation byte, which the reader may set.
    virtual Sorvex::IBitmap* CreateBitmap(float scaleX, float scaleY,
                                          TScreenRepDescription* description, const TValue* profile,
                                          const float crop[4], int32_t reserved1,
                                          CPictContents* contents, int32_t reserved2,
                                          int32_t reserved3, uint8_t* quick) = 0;

protected:
    ~IScreenRep() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IScreenRep>) {
    return IID_IScreenRep;
}

} // namespace VLPicture
