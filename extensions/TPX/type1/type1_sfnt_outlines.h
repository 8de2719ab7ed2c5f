// The outline handler of Type 1 fonts housed in an sfnt: the font program in a 'TYP1' table,
// line metrics in 'HFMX', style names in 'FNAM'. The program is read once, for its glyphs'
// names and metrics, and only those are kept; the glyphs' outlines are not offered.
#pragma once

#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"
#include "extensions/TPX/type1/t1_font_handler.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace TPX {

class XTTFontHandler;

// The 'TYP1' layout: a 24-byte header whose 32-bit word at offset 8 is the program's length,
// the program behind it.
constexpr uint32_t kTyp1HeaderLength = 24;
constexpr uint32_t kTyp1ProgramLengthAt = 8;
// The lengths of the program's clear-text part and of the private part that follows it.
constexpr uint32_t kTyp1ClearLengthAt = 12;
constexpr uint32_t kTyp1PrivateLengthAt = 16;
// 'HFMX': at least 16 bytes; ascent, descent and line gap (signed, font units) at 4, 6 and 8.
constexpr uint32_t kHfmxLeastLength = 16;
// 'FNAM' starts with this version.
constexpr uint32_t kFnamVersion = 0x00010000;

// Makes the outline handler over the font's 'TYP1' table: a missing table throws 0x8313A058,
// one too short for its program 0x8313A018, a fault in the program 0x8313A038.
ITTOutlinesHandler* CreateType1SfntOutlinesHandler(XTTFontHandler* handler,
                                                   ITTTableDataAccess* source);

class Xtyp1OutlinesHandler final : public ITTOutlinesHandler {
public:
    Xtyp1OutlinesHandler(XTTFontHandler* handler, ITTTableDataAccess* source);
    Xtyp1OutlinesHandler(const Xtyp1OutlinesHandler&) = delete;
    Xtyp1OutlinesHandler& operator=(const Xtyp1OutlinesHandler&) = delete;

    // IVLUnknown: the handler itself and its glyph names; nothing else (no glyph data).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    void DetachFontHandler() override { fontHandler = nullptr; }
    void PrepareMetrics() override {}
    uint16_t GetGlyphCount() override;
    uint16_t GetUnitsPerEm() override;
    TFontKind* GetOutlineKind(TFontKind* out) override;
    // The style bytes of every 'FNAM' record together (underline moved to 0x8000); 0 for a
    // missing or malformed table.
    uint16_t GetMacStyle() override;
    int32_t GetFontRevision() override { return 1; }
    uint16_t GetHeadFlags() override { return 0; }
    // The union of the glyphs' boxes (empty boxes left out), computed once.
    void GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax, int16_t* yMax) override;
    uint16_t GetLowestRecPPEM() override { return 9; }
    int32_t GetFontDirectionHint() override { return 2; }
    IVLUnknown* AcquireGlyphNames(const TGUID& iid) override { return AcquireInterface(iid); }
    bool HasGlyphNames() override { return true; }
    // Horizontal metrics only (vertical ones throw the not-supported error): the glyphs' and
    // the line metrics of 'HFMX' (missing: 0x8313A058, short: 0x8313A018), made once.
    IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) override;
    // The download of the font: its program as the 'TYP1' table holds it (the subset flag
    // changes nothing). A handler detached from its font handler throws 0x80041018.
    IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                             bool subset, const TGUID& iid) override;
    IVLUnknown* AcquireTable(uint32_t, const TGUID&) override { return nullptr; }

    // The kept record of a glyph (an empty one where the program had none); 0x800CE018 past
    // the glyphs.
    const XT1FontHandler::TGlyphRecord& Record(uint16_t glyph) const;
    bool FixedPitch() const { return fixedPitch; }
    // The program's /Encoding: -1 none, 0 its own, 1 StandardEncoding, 2 ISOLatin1Encoding;
    // and the glyph-name atom of each code (0 where the encoding names nothing; a standard
    // encoding needs the glyph-name service's resources, else 0x80041018).
    int32_t EncodingKind() const { return encodingKind; }
    void GetEncoding(uint32_t names[256]) const;
    // The atom of ".notdef" among the font's glyph names.
    uint32_t NotdefAtom() const { return notdefAtom; }

private:
    ~Xtyp1OutlinesHandler();

    class XGlyphNamesFace final : public IGlyphNames {
    public:
        explicit XGlyphNamesFace(Xtyp1OutlinesHandler* owner) : owner(owner) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return owner->AcquireInterface(iid);
        }
        int32_t AddRef() override { return owner->AddRef(); }
        int32_t Release() override { return owner->Release(); }
        // 0x800CE018 past the glyphs.
        uint32_t GetGlyphName(uint16_t glyph) override;
        uint16_t GetGlyphByName(uint32_t name) override;

    private:
        Xtyp1OutlinesHandler* owner;
    };
    class Ttyp1HFontMetric;

    int32_t refCount = 1;
    XTTFontHandler* fontHandler; // not counted: it owns this handler
    ITTTableDataAccess* source;  // counted
    // What the program's reading gave, kept without the program itself.
    std::vector<XT1FontHandler::TGlyphRecord> records; // by glyph number
    std::vector<uint32_t> nameAtoms;                   // name atom by glyph number
    std::unordered_map<uint32_t, uint16_t> glyphsByName;
    bool fixedPitch = false;
    int32_t encodingKind = -1;
    uint32_t ownEncoding[256] = {}; // for a font with its own encoding
    TGlyphNameRegistry* registry = nullptr;
    uint32_t notdefAtom = 0;
    XGlyphNamesFace glyphNames{this};
    Ttyp1HFontMetric* metric = nullptr; // owned, made on first request
    bool boundsKnown = false;
    int16_t bounds[4] = {};
};

} // namespace TPX
