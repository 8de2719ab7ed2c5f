// The base-font node of an OpenType font with CFF outlines that the printer does not have: the
// CFF data is sent whole as a FontSet resource and named with findfont; text is shown through
// re-encodings by the charset's glyph names.
#pragma once

#include "extensions/TPX/psfonts/ps_font_node.h"

#include <cstdint>

namespace TPX {

class IFontHandler;
class XCFFAccess;

class XCFFBasePSFont final : public XPSBaseFont {
public:
    // The font handler (for the encoder) and the CFF access must be given (0x80041018); each
    // is held with a reference.
    XCFFBasePSFont(IPSFontManager* manager, uint32_t name, IPSFont* parent, IFontHandler* handler,
                   XCFFAccess* access);

    // "/<name> findfont".
    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    // The whole font is sent: every glyph is there.
    bool UseGlyph(uint16_t) override { return true; }
    void SetOption(int32_t) override {}
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    // The FontSet resource in the font's resource comments.
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;

protected:
    IPSFont* CreateEncoder() override;

private:
    ~XCFFBasePSFont() override;

    IFontHandler* handler;
    XCFFAccess* access;
};

} // namespace TPX
