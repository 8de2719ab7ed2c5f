// The writer of a TrueType font program for PostScript output: the font's glyf outlines and
// tables as a Type 42 font (the tables in an "sfnts" array of hex strings that stay below
// 65535 bytes and break only between tables or glyphs), as a Type 1 font with charstrings
// converted from the outlines, or as both with PostScript that picks one at run time. Fonts used
// for text are subset to the glyphs that were used (the tables rebuilt for them); the Type 1
// dictionary around the glyph data is written by TType1Font.
#pragma once

#include "core/kernel/interfaces.h"
#include "extensions/TPX/psfonts/type1_font.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Sorvex {
class IPSFocus;
}

namespace TPX {

class IFontHandler;
class IGlyphNames;
class IPSFont;
class IPSFontManager;
class ITPXTTGlyphOutline;
class ITPXTTMetric;
class ITPXTrueTypeFont;
class ITTTableDataAccess;
class TGlyphNameRegistry;

// Font programs of the writer.
constexpr int32_t kTTModeType1 = 0;
constexpr int32_t kTTModeType42 = 1;
constexpr int32_t kTTModeBoth = 2;
// Flags: 4 is always set; 8 asks for a subset of the used glyphs.
constexpr uint16_t kTTFlagBase = 4;
constexpr uint16_t kTTFlagSubset = 8;

// Failures of the download.
constexpr int32_t kStatusSfntsTooLarge = static_cast<int32_t>(0x80238018);
constexpr int32_t kStatusRebuildTable = static_cast<int32_t>(0x8313A018);

// One sfnts string holds at most this many bytes of table data (and one pad byte).
constexpr int32_t kLargestSfntsPiece = 65533;
// A table other than 'glyf' longer than this makes the font a subset, whose tables are rebuilt.
constexpr int32_t kLargestWholeTable = 65531;
// The tables an sfnts array carries, in the order of a sorted directory.
constexpr int32_t kSfntsTableCount = 9;
extern const std::array<uint32_t, kSfntsTableCount> kSfntsTags;

// The tables rebuilt for a download: 'head' always, the others for a subset.
enum TRebuiltTable { kRebuiltHead, kRebuiltHhea, kRebuiltMaxp, kRebuiltGlyf, kRebuiltLoca,
                     kRebuiltHmtx, kRebuiltCount };

class XTTglyfToPS final : public TType42Definition {
public:
    XTTglyfToPS();
    XTTglyfToPS(const XTTglyfToPS&) = delete;
    XTTglyfToPS& operator=(const XTTglyfToPS&) = delete;
    ~XTTglyfToPS();

    int32_t AddRef() { return ++refCount; }
    int32_t Release();

    // Keeps what the emission needs. `font` must answer IFontHandler (missing interface) and
    // give its table access (0x80041018); in Type 42 output a table other than 'glyf' that
    // cannot fit one string turns on the subset flag.
    void Setup(IPSFontManager* manager, IVLUnknown* font, uint32_t name, int32_t mode,
               uint16_t flags);
    // The registry of the font's glyph names, when it is not the process-wide one.
    void SetNameRegistry(TGlyphNameRegistry* registry) { ownNames = registry; }
    // The encoding the font program carries as its own (null: StandardEncoding).
    void SetEncoding(IPSFont* encoding);
    // Writes the font program: the errors of the tables pass on.
    void Emit(Sorvex::IPSFocus* focus);
    // Records a glyph of the subset (glyphs 0 and 1 enter first).
    void UseGlyph(uint16_t glyph);
    // The glyph's index in the subset font; only for used glyphs.
    uint16_t SubsetIndex(uint16_t glyph) const;
    // FontType, FontMatrix, FontBBox, CharStrings and sfnts of a Type 42 font.
    void WriteType42Dictionary(Sorvex::IPSFocus* focus);
    void WriteType42Entries(Sorvex::IPSFocus* focus) override { WriteType42Dictionary(focus); }

    const std::vector<uint16_t>& UsedGlyphs() const { return used; }
    bool Subsetting() const { return (flags & kTTFlagSubset) != 0; }
    int32_t Mode() const { return mode; }
    // The 'glyf' offsets where a subset's sfnts string is cut.
    const std::vector<uint32_t>& GlyfCuts() const { return cuts; }

private:
    struct TRebuilt {
        std::vector<uint8_t> bytes; // zero-padded to a multiple of 4
        uint32_t length = 0;
    };
    void CopyTable(uint32_t tag, TRebuiltTable slot, uint32_t least);
    // Answers false when the used glyphs have no data at all (no subset is made).
    bool RebuildSubset();
    void ConvertToType1();
    void WriteCharStrings(Sorvex::IPSFocus* focus);
    void WriteSfnts(Sorvex::IPSFocus* focus);
    void WritePiece(Sorvex::IPSFocus* focus, const uint8_t* bytes, uint32_t count);
    void CloseString(Sorvex::IPSFocus* focus);
    std::string NameText(uint32_t atom) const;
    void ReleaseTables();

    int32_t refCount = 1;
    IPSFontManager* manager = nullptr;
    TGlyphNameRegistry* names = nullptr;
    TGlyphNameRegistry* ownNames = nullptr;
    IVLUnknown* font = nullptr;
    ITPXTrueTypeFont* trueType = nullptr;
    IFontHandler* handler = nullptr;
    std::vector<uint16_t> used;
    std::unordered_map<uint16_t, uint16_t> indexOf;
    ITPXTTGlyphOutline* outlines = nullptr;
    IGlyphNames* glyphNames = nullptr;
    ITPXTTMetric* metrics = nullptr;
    ITTTableDataAccess* tables = nullptr;
    uint16_t glyphCount = 0;
    uint16_t unitsPerEm = 0;
    int32_t mode = kTTModeBoth;
    uint16_t flags = kTTFlagBase;
    uint32_t psName = 0;
    uint32_t euroName = 0;
    uint32_t nullName = 0;
    IPSFont* encoding = nullptr;
    std::unique_ptr<TType1Font, void (*)(TType1Font*)> type1{nullptr, nullptr};
    std::array<TRebuilt, kRebuiltCount> rebuilt;
    int32_t stringBytes = 0;
    std::vector<uint32_t> cuts;
};

} // namespace TPX
