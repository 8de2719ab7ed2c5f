// The interfaces through which other deliverables read a character style: the typography
// extension, the converters of other word processors and the web export hold on to these, never
// to the style object. Each operation validates the style first (except the generation); an
// out-parameter given as null throws 0x80041018.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_point.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/style.h"

#include <cstdint>

namespace Sorvex {

inline constexpr TGUID kIID_INonTPXCharacterStyle = {
    0x97DCD772, 0x7D82, 0x11D7, {0x99, 0xE7, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IHyphenationStyle = {
    0xA0191B5A, 0x7D82, 0x11D7, {0xA6, 0xB7, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_ICharacterStyleToRStyle = {
    0xA77675FE, 0x7D82, 0x11D7, {0xB6, 0xA6, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// The order of the operations is binding: the interfaces cross module boundaries.
class INonTPXCharacterStyle : public IVLUnknown {
public:
    virtual uint16_t GetLanguage() = 0;
    // The amount (a fraction when *relative, else points).
    virtual int32_t GetBaselineOffset(bool* relative) = 0;
    virtual Fixed GetDrawingShift() = 0;
    virtual Fixed GetOffsetSizeScale() = 0;
    virtual uint32_t GetCaseCode() = 0;
    virtual uint32_t GetUnderlineCode() = 0;
    virtual bool GetStrikeThrough() = 0;

protected:
    ~INonTPXCharacterStyle() = default;
};

class IHyphenationStyle : public IVLUnknown {
public:
    virtual uint8_t GetHyphenate() = 0;
    virtual int16_t GetFewestCharacters() = 0;
    virtual int16_t GetMinimumWordLength() = 0;

protected:
    ~IHyphenationStyle() = default;
};

class ICharacterStyleToRStyle : public IVLUnknown {
public:
    // A copy of the drawing style.
    virtual RStyle GetDrawingStyle() = 0;

protected:
    ~ICharacterStyleToRStyle() = default;
};

} // namespace Sorvex

namespace TPX {

inline constexpr TGUID kIID_IExtendedCharacterStyle = {
    0xB0CC674A, 0xCA87, 0x11D7, {0x85, 0xFF, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IExtendedCharacterStyle : public IVLUnknown {
public:
    virtual double GetHorizontalScale() = 0;
    virtual double GetVerticalScale() = 0;
    virtual double GetTracking(bool* relative) = 0;
    virtual bool GetExtendedFlag() = 0;

protected:
    ~IExtendedCharacterStyle() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IExtendedCharacterStyle>) {
    return TPX::kIID_IExtendedCharacterStyle;
}
