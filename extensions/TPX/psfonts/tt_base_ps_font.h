// The base-font node of a TrueType font that the printer does not have: it collects the glyphs
// its text uses and, where its definition is queued, downloads the font program (Type 42,
// Type 1 or both, by what the printer's PPD says of its TrueType rasterizer). A font whose
// program cannot be written (damaged tables or glyphs) is defined as a printer font instead, so
// that its text still prints.
#pragma once

#include "extensions/TPX/psfonts/ps_font_node.h"

#include <cstdint>
#include <string>

namespace TPX {

class XTTglyfToPS;

// The printer font that stands in for a font whose program cannot be written.
constexpr const char* kSubstituteFontName = "Helvetica";

class XTTBasePSFont final : public XPSBaseFont {
public:
    // `trueTypeFont` must be given (0x80041018) and answer IFontHandler (missing interface).
    XTTBasePSFont(IPSFontManager* manager, uint32_t name, IPSFont* parent,
                  IVLUnknown* trueTypeFont, bool subset);

    // "/<name> findfont".
    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    // Records the glyph for the download; always true.
    bool UseGlyph(uint16_t glyph) override;
    // 1: the program needs outlines (Type 1); 2: the whole font is sent (no subset).
    void SetOption(int32_t kind) override;
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    // Writes the font program once, in resource comments.
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;

    bool Subset() const { return subset; }
    // The status that kept the program from being written, 0 when none did.
    int32_t DownloadFailure() const { return failure; }

protected:
    IPSFont* CreateEncoder() override;

private:
    ~XTTBasePSFont() override;

    IVLUnknown* font;
    XTTglyfToPS* writer;
    bool outlinesNeeded = false;
    bool wholeFont = false;
    bool subset;
    int32_t failure = 0;
};

} // namespace TPX
