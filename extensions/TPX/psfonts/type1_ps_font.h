// The base-font node of an installed Type 1 font that the printer does not have: the font
// program is sent whole, as the typeface's file gives it, and named with findfont; the font's
// own encoding shows the glyphs it covers, re-encodings the others.
#pragma once

#include "extensions/TPX/psfonts/ps_font_node.h"

#include <cstdint>

namespace TPX {

class XType1PSFont final : public XPSBaseFont {
public:
    // `handler` (the font's Type 1 handler: IFontHandler and IType1Font) must be given
    // (0x80041018); it is held with a reference.
    XType1PSFont(IPSFontManager* manager, uint32_t name, IPSFont* parent, IVLUnknown* handler);

    // "/<name> findfont".
    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    // The whole font is sent: every glyph is there.
    bool UseGlyph(uint16_t) override { return true; }
    // Neither outlines nor the whole font need asking for: the program is sent as it is.
    void SetOption(int32_t) override {}
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    // The program in resource comments; a face without its file throws 0x80041018.
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;
    // The codes of the font's own encoding that name its glyphs; null for a font without
    // /Encoding.
    IPSFont* CreateBuiltInEncoding(IVLUnknown* encoder) override;

protected:
    IPSFont* CreateEncoder() override;

private:
    ~XType1PSFont() override;

    IVLUnknown* handler;
};

} // namespace TPX
