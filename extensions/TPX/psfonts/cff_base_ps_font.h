// The font nodes of OpenType fonts with CFF outlines that the printer does not have. A
// name-keyed font is sent either whole, as its CFF data in a FontSet resource, or as a subset:
// the glyphs its text uses, converted to a Type 1 font under a subset name. A CID-keyed font
// sends nothing itself: its glyphs go, by their font DICT, to one converted Type 1 font per
// font DICT in use.
#pragma once

#include "extensions/TPX/psfonts/ps_font_node.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace TPX {

class IFontHandler;
class IGlyphNames;
class TGlyphNameRegistry;
class XCFFAccess;
class XCIDBasePSFont;

// What the converted fonts share: the glyphs to send, in the order of first use (glyph 0
// first), written as a Type 1 program.
class XCFFConvertedPSFont : public XPSBaseFont {
public:
    // "/<name> findfont".
    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    void SetOption(int32_t) override {}
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    // The Type 1 font of the glyphs in the font's resource comments. A glyph whose charstring
    // cannot be converted is sent empty, so that the rest of the text prints.
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;

    const std::vector<uint16_t>& Glyphs() const { return glyphList; }
    // The status of the last glyph that could not be converted, 0 when none failed.
    int32_t ConversionFailure() const { return failure; }

protected:
    // The font handler and the CFF access must be given (0x80041018); each is held.
    XCFFConvertedPSFont(IPSFontManager* manager, uint32_t name, IPSFont* parent,
                        IFontHandler* handler, XCFFAccess* access);
    ~XCFFConvertedPSFont() override;

    IPSFont* CreateEncoder() override;
    // Appends the glyph when it is new; true.
    bool Record(uint16_t glyph);
    bool Holds(uint16_t glyph) const { return positions.count(glyph) != 0; }
    // The table the glyph names of the download are atoms of (0x80041018 without one).
    TGlyphNameRegistry* NameRegistry() const;
    // The names of the font's glyphs, each glyph's its own, made on first use.
    IGlyphNames* Names();
    // The names the converted glyphs are known under (before they are made unique).
    virtual IGlyphNames* CreateSourceNames() = 0;

    IFontHandler* handler;
    XCFFAccess* access;
    std::vector<uint16_t> glyphList;
    std::unordered_map<uint16_t, uint16_t> positions;
    IGlyphNames* names = nullptr;
    int32_t failure = 0;
};

class XCFFBasePSFont final : public XCFFConvertedPSFont {
public:
    // In subset mode the font is named with the manager's next subset prefix before `name`
    // and sends the glyphs its text uses; otherwise it sends the whole CFF data.
    XCFFBasePSFont(IPSFontManager* manager, uint32_t name, IPSFont* parent, IFontHandler* handler,
                   XCFFAccess* access, bool subset);

    // Records the glyph for a subset; true.
    bool UseGlyph(uint16_t glyph) override;
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier* notifier) override;

    bool Subset() const { return subset; }

protected:
    IPSFont* CreateEncoder() override;
    IGlyphNames* CreateSourceNames() override;

private:
    ~XCFFBasePSFont() override = default;

    bool subset;
};

// The glyphs of one font DICT of a CID-keyed font, converted to a Type 1 font of their own.
class XCIDSingleFDPSFont final : public XCFFConvertedPSFont {
public:
    XCIDSingleFDPSFont(IPSFontManager* manager, uint32_t name, XCIDBasePSFont* cidNode,
                       IFontHandler* handler, XCFFAccess* access, int32_t fd);

    // A glyph of another font DICT goes to the CID node.
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    // False for a glyph of another font DICT; a glyph past the font throws 0x800CE018.
    bool UseGlyph(uint16_t glyph) override;

    int32_t FD() const { return fd; }

protected:
    IGlyphNames* CreateSourceNames() override;

private:
    ~XCIDSingleFDPSFont() override = default;

    XCIDBasePSFont* cidNode; // the parent
    int32_t fd;
};

class XCIDBasePSFont final : public XPSFontNode {
public:
    // The font handler and the CFF access must be given (0x80041018); each is held.
    XCIDBasePSFont(IPSFontManager* manager, uint32_t name, IPSFont* parent, IFontHandler* handler,
                   XCFFAccess* access);

    void WriteFontReference(Sorvex::IPSFocus*) override {}
    // The sub-font of the first glyph (of glyph 1 without glyphs, of .notdef in a font of no
    // other glyph) draws them.
    IPSFont* AcquireStyledFont(IVLUnknown* context, const uint16_t* glyphs, int32_t count,
                               int32_t extra) override;
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    bool IsSameAs(IPSFont*) override { return false; }
    uint32_t GetName() override { return name; }
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
    // The sub-fonts go with the dependents that hold them; later glyphs make new ones.
    int32_t DropDependents() override;

    // The sub-font of the glyph's font DICT, made when there is none (a reference); a glyph
    // past the font throws 0x800CE018.
    XCIDSingleFDPSFont* SubFontFor(uint16_t glyph);
    // The font DICT of a glyph (0x8313A018 when the font has no FDSelect).
    int32_t FDOf(uint16_t glyph) const;
    // The sub-fonts by font DICT number; empty slots are null.
    const std::vector<XCIDSingleFDPSFont*>& SubFonts() const { return subFonts; }
    uint16_t GlyphCount() const;

private:
    ~XCIDBasePSFont() override;

    IFontHandler* handler;
    XCFFAccess* access;
    uint32_t name;
    std::vector<XCIDSingleFDPSFont*> subFonts; // the dependents list holds the references
};

} // namespace TPX
