// A font as the PostScript output sees it: it names the font, assigns character codes to
// glyphs, records the glyphs a download needs, places itself in the save level that must
// define it, and shows text.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex {
class IPSFocus;
}

namespace TPX {

// {5B1D2C60-C822-11D7-9D31-000A958A2DE0}
inline constexpr TGUID IID_IPSFont = {
    0x5B1D2C60, 0xC822, 0x11D7, {0x9D, 0x31, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IPSFont : public IVLUnknown {
public:
    // Writes the PostScript that puts the font dictionary on the operand stack.
    virtual void WriteFontReference(Sorvex::IPSFocus* focus) = 0;
    // The node that draws the glyphs in the style the context asks for (a dependent), with a
    // reference, or null.
    virtual IPSFont* AcquireStyledFont(IVLUnknown* context, const uint16_t* glyphs, int32_t count,
                                       int32_t extra) = 0;
    // Drops the dependents, each after its own DropDependents; answers 0.
    virtual int32_t DropDependents() = 0;
    // Widens the save level the node must be defined in, then tells the parent.
    virtual void NoteSaveLevel(IVLUnknown* level, Sorvex::IPSFocus* focus) = 0;
    // Hands the node, then each dependent, to its save level.
    virtual void PlaceInSaveLevel() = 0;
    // Replaces as many of the `*count` glyphs as it can by the codes of one node, sets
    // `*count` to that number and answers the node with a reference (null when none).
    virtual IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) = 0;
    // Adds the glyph to the download; false when this node cannot hold it.
    virtual bool UseGlyph(uint16_t glyph) = 0;
    // The first dependent the pattern finds the same, with a reference, else null.
    virtual IPSFont* FindDependent(IPSFont* pattern) = 0;
    virtual bool IsSameAs(IPSFont* other) = 0;
    virtual void SetOption(int32_t kind) = 0;
    // Shows `count` codes from (x, y); `positions` holds count + 1 running x offsets.
    virtual void ShowGlyphs(Sorvex::IPSFocus* focus, const uint8_t* codes, int32_t count, float x,
                            float y, const float* positions, int32_t reserved) = 0;
    // The font's PostScript name (a name atom), 0 when none.
    virtual uint32_t GetName() = 0;
    // An interface of the font handler behind the node, else null.
    virtual IVLUnknown* AcquireFontInterface(const TGUID& iid) = 0;

protected:
    ~IPSFont() = default;
};

// {5B1D2C61-C822-11D7-9D31-000A958A2DE0}
inline constexpr TGUID IID_IPSTextStyle = {
    0x5B1D2C61, 0xC822, 0x11D7, {0x9D, 0x31, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// What the nodes ask of the style a text is shown in (the context of AcquireStyledFont).
class IPSTextStyle : public IVLUnknown {
public:
    // The size in points times the horizontal and the vertical factor.
    virtual double HorizontalScale() = 0;
    virtual double VerticalScale() = 0;
    // The style bits the font is made up in because its family lacks the face (0x01 bold,
    // 0x02 italic, 0x08 outline, 0x10 shadow).
    virtual int32_t SyntheticStyles() = 0;

protected:
    ~IPSTextStyle() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IPSTextStyle>) {
    return TPX::IID_IPSTextStyle;
}

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IPSFont>) {
    return TPX::IID_IPSFont;
}
