// Sorvex::Win::IWinControlMetric: the measures of the native controls that framework views
// imitate: the margins of a native text field around its text, for a user-interface text style.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

namespace Sorvex::Win {

// {8C7FFFF6-0637-42D9-99E5-4E890AB53E0D}
inline constexpr TGUID IID_IWinControlMetric = {
    0x8C7FFFF6, 0x0637, 0x42D9, {0x99, 0xE5, 0x4E, 0x89, 0x0A, 0xB5, 0x3E, 0x0D}};

class IWinControlMetric : public IVLUnknown {
public:
    // The left, top, right and bottom margins (16.16 points) of a native text field whose text
    // is drawn in the user-interface text style.
    virtual void TextFieldMargins(int16_t uiTextStyle, Fixed margins[4]) = 0;

protected:
    ~IWinControlMetric() = default;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IWinControlMetric>) {
    return Sorvex::Win::IID_IWinControlMetric;
}
