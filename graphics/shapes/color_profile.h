// IColorProfile: a picture's embedded ICC colour profile, asked for by the picture extension and
// the graphics back end. PNG and JPEG bitmaps answer it.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

class TValue;

namespace Sorvex {

// {97DEA744-5E23-4461-AB6E-8EEAB0756905}
inline constexpr TGUID IID_IColorProfile = {
    0x97DEA744, 0x5E23, 0x4461, {0xAB, 0x6E, 0x8E, 0xEA, 0xB0, 0x75, 0x69, 0x05}};

class IColorProfile : public IVLUnknown {
public:
    // Whether the picture carries an ICC profile; when `out` is given and the profile is not
    // empty, `out` gets a stream object holding its bytes.
    virtual bool AcquireProfile(TValue* out) = 0;

protected:
    ~IColorProfile() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IColorProfile>) {
    return IID_IColorProfile;
}

} // namespace Sorvex
