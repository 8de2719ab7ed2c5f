// The text form of an object, for lists and messages that name it (a font gives its full name).
#pragma once

#include "core/kernel/interfaces.h"

class CStr;

namespace Sorvex {

// {8EAB8648-530F-11D8-A9AF-000A958A2DE0}
inline constexpr TGUID IID_IAsText = {
    0x8EAB8648, 0x530F, 0x11D8, {0xA9, 0xAF, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IAsText : public IVLUnknown {
public:
    // The object's text into `out` (emptied when it has none).
    virtual void AsText(CStr* out) = 0;

protected:
    ~IAsText() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IAsText>) {
    return Sorvex::IID_IAsText;
}
