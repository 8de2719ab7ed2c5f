// The base-font nodes of Type 1 fonts that the printer does not have: the font program is sent
// whole and named with findfont; the font's own encoding shows the glyphs it covers,
// re-encodings the others. XType1PSFont sends an installed font's program as the typeface's
// file gives it, Xtyp1PSFont the program of an sfnt's 'TYP1' table.
#pragma once

#include "extensions/TPX/psfonts/ps_font_node.h"

#include <cstdint>

namespace TPX {

class IFontHandler;
class Xtyp1OutlinesHandler;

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

class Xtyp1PSFont final : public XPSBaseFont {
public:
    // `fontHandler` (the sfnt's handler, which gives the tables) and `outlines` (its Type 1
    // outline handler, which gives the glyphs and the encoding) must be given (0x80041018);
    // both are held with a reference.
    Xtyp1PSFont(IPSFontManager* manager, uint32_t name, IPSFont* parent, IFontHandler* fontHandler,
                Xtyp1OutlinesHandler* outlines);

    // "/<name> findfont".
    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    bool UseGlyph(uint16_t) override { return true; }
    void SetOption(int32_t) override {}
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    // The program in resource comments: as stored, or (for a focus that keeps its output to
    // seven bits, flag 0x40) with its private part eexec-encrypted in hexadecimal. A program
    // whose parts do not end as a Type 1 program's do throws 0x8313A018 before any of it is
    // written; a missing table or table access 0x80041018.
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;
    // The codes of the font's own encoding that name its glyphs; null for a font without
    // /Encoding.
    IPSFont* CreateBuiltInEncoding(IVLUnknown* encoder) override;

protected:
    IPSFont* CreateEncoder() override;

private:
    ~Xtyp1PSFont() override;

    IFontHandler* fontHandler;      // counted
    Xtyp1OutlinesHandler* outlines; // counted
};

// The parts of a 'TYP1' program as the eexec form sends them: the clear-text part up to
// "systemdict begin", and the private part up to its closing "end".
struct TTyp1ProgramParts {
    const uint8_t* clear = nullptr;
    uint32_t clearLength = 0;
    const uint8_t* priv = nullptr;
    uint32_t privateLength = 0;
};
// Splits the table (header and program) into those parts; a header whose parts run past the
// table, or parts that do not end so, throw 0x8313A018.
TTyp1ProgramParts SplitTyp1Program(const uint8_t* table, uint32_t length);

} // namespace TPX
