// A font in the Compact Font Format (name-keyed or CID-keyed) read in place from the 'CFF '
// table of an OpenType font: header, INDEX structures, Top DICT, Private DICT and, for
// CID-keyed fonts, FDArray and FDSelect. Its glyph programs and subroutines reach the
// charstring decoder as a TCharstringAccess.
//
// Font data is outside data: every INDEX offset, DICT offset and element is checked against
// the CFF data's length before it is used (malformed data: 0x8313A018), and nothing is copied.
#pragma once

#include "core/kernel/interfaces.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDomain;

namespace Sorvex {
class IPSFocus;
}

namespace TPX {

class ICFFCharset;
class ITTTableData;
class TGlyphNameRegistry;

constexpr int32_t kStatusCFFBadData = static_cast<int32_t>(0x8003B018);
constexpr int32_t kCFFDictStackSize = 48;
constexpr uint16_t kCFFDefaultCharstringType = 2;
constexpr int32_t kCFFDefaultCIDCount = 8720;
// SIDForName's answer for a name it does not find.
constexpr uint16_t kCFFNoSID = 0xFFFF;

// One INDEX: `count` elements whose offsets were checked when it was made.
class TCFFIndex {
public:
    virtual ~TCFFIndex() = default;
    // The element's first byte (null past the count), its length into `length` when given.
    virtual const uint8_t* Element(uint32_t i, uint32_t* length) const = 0;
    // The first byte after the INDEX.
    virtual const uint8_t* End() const = 0;
    uint16_t Count() const { return count; }

protected:
    uint16_t count = 0;
};

class TCFFEmptyIndex final : public TCFFIndex {
public:
    explicit TCFFEmptyIndex(const uint8_t* end) : end(end) {}
    const uint8_t* Element(uint32_t, uint32_t* length) const override {
        if (length) *length = 0;
        return nullptr;
    }
    const uint8_t* End() const override { return end; }

private:
    const uint8_t* end;
};

// Reads the INDEX at `at`; `limit` is the end of the CFF data. Count 0 is two bytes; offset
// size 0 three; a size above 4 throws 0x8003B018; offsets not ascending from 1 or past the
// data throw 0x8313A018.
std::unique_ptr<TCFFIndex> MakeCFFIndex(const uint8_t* at, const uint8_t* limit);

// A DICT operand: an integer, or the bits of a single-precision float.
struct TCFFOperand {
    int32_t integer = 0;
    float real = 0;
    bool isReal = false;

    // A real rounded half up (and held in 32 bits).
    int32_t AsInteger() const;
    float AsReal() const { return isReal ? real : float(integer); }
};

class TCFFDict {
public:
    virtual ~TCFFDict() = default;
    virtual void HandleOperator(int32_t op, bool escaped, const TCFFOperand* operands,
                                int32_t count) = 0;
};

// Decodes DICT data into the record: 0x8003B018 for bytes 31 and 255, an escape at the end, a
// cut-off operand and more than 48 operands; MiniPS::PSException 11 for a real number that is
// not closed by nibble 15 before the end of the data.
void ParseCFFDict(const uint8_t* bytes, uint32_t length, TCFFDict* dict);

// The Top DICT of the font, and each font DICT of a CID-keyed font's FDArray. A key with fewer
// operands than it reads is ignored.
class TCFFTopDict final : public TCFFDict {
public:
    void HandleOperator(int32_t op, bool escaped, const TCFFOperand* operands,
                        int32_t count) override;

    uint16_t versionSID = 0, noticeSID = 0, copyrightSID = 0, fullNameSID = 0, familyNameSID = 0,
             weightSID = 0;
    bool hasVersion = false, hasNotice = false, hasCopyright = false, hasFullName = false,
         hasFamilyName = false, hasWeight = false;
    bool isFixedPitch = false;
    uint16_t charstringType = kCFFDefaultCharstringType;
    uint32_t charsetOffset = 0;
    uint32_t encodingOffset = 0;
    uint32_t charStringsOffset = 0;
    uint32_t privateSize = 0;
    uint32_t privateOffset = 0;
    uint16_t registrySID = 0, orderingSID = 0;
    TCFFOperand supplement;
    bool isCID = false;
    int32_t cidFontType = 0;
    int32_t cidCount = kCFFDefaultCIDCount;
    uint32_t fdArrayOffset = 0;
    uint32_t fdSelectOffset = 0;
    uint16_t fontNameSID = 0;
    bool hasFontName = false;
};

class TCFFPrivateDict final : public TCFFDict {
public:
    void HandleOperator(int32_t op, bool escaped, const TCFFOperand* operands,
                        int32_t count) override;

    uint32_t subrsOffset = 0;
    float defaultWidthX = 0;
    float nominalWidthX = 0;
};

class TCFFFDSelect {
public:
    virtual ~TCFFFDSelect() = default;
    // The FD index of the glyph; a glyph the FDSelect does not cover throws 0x8313A018.
    virtual uint8_t FDForGlyph(uint16_t glyph) const = 0;
};

// Format 0: one FD index byte per glyph.
class TCFFFDSelect0Impl final : public TCFFFDSelect {
public:
    TCFFFDSelect0Impl(const uint8_t* bytes, uint32_t glyphCount)
        : bytes(bytes), glyphCount(glyphCount) {}
    uint8_t FDForGlyph(uint16_t glyph) const override;

private:
    const uint8_t* bytes;
    uint32_t glyphCount;
};

// Format 3: ranges of (first glyph, FD index) closed by the sentinel glyph.
class TCFFFDSelect3Impl final : public TCFFFDSelect {
public:
    // `bytes` after the format byte, `available` of them; cut-off ranges throw 0x8313A018.
    TCFFFDSelect3Impl(const uint8_t* bytes, uint32_t available);
    uint8_t FDForGlyph(uint16_t glyph) const override;

private:
    std::vector<std::pair<uint16_t, uint8_t>> ranges; // then the (sentinel, last FD) pair
};

// What one FD of a CID-keyed font gives, parsed on first use.
struct TCFFFDEntry {
    std::unique_ptr<TCFFTopDict> fontDict;
    std::unique_ptr<TCFFPrivateDict> privateDict;
    std::unique_ptr<TCFFIndex> subrs;
};

class XCFFAccess final : public IVLUnknown, public TCharstringAccess {
public:
    // Parses the font at once over the table (a reference is kept); failures are thrown and
    // leave nothing behind (a PostScript error as 0x8313A038 with its code as text). Names go to
    // the registry (the process-wide one when null); the predefined charsets come from the domain's
    // resources (the module's when null).
    explicit XCFFAccess(ITTTableData* table, TGlyphNameRegistry* registry = nullptr,
                        CDomain* domain = nullptr);
    XCFFAccess(const XCFFAccess&) = delete;
    XCFFAccess& operator=(const XCFFAccess&) = delete;

    // Only IVLUnknown itself.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    void RunCharstring(uint16_t glyph, TCharStringDecoder* decoder) override;
    void RunSubr(uint16_t glyph, int32_t index, TCharStringDecoder* decoder) override;
    // The glyph the charset gives the name's string (0 when none has it, and in a CID-keyed
    // font).
    uint16_t GlyphIndexForName(uint32_t nameId) override;
    void RunGlobalSubr(int32_t index, TCharStringDecoder* decoder) override;
    float DefaultWidthX(uint16_t glyph) override;
    float NominalWidthX(uint16_t glyph) override;
    bool IsMultipleMaster() override { return false; }
    int32_t MasterCount() override { return 0; }
    float WeightAt(int32_t) override { return 0.0f; }

    bool IsCIDFont() const { return topDict.isCID; }
    uint16_t GlyphCount() const { return charStrings->Count(); }
    // The FD of the glyph, its DICTs parsed on first use; an FD index beyond the FDArray
    // throws 0x8313A018.
    const TCFFFDEntry& FontDictFor(uint16_t glyph);
    // The glyph-name atom of a string: standard strings by their text, String INDEX elements
    // (made valid PostScript names first when `sanitize`); 0 for a SID past the strings.
    uint32_t NameIdForSID(uint16_t sid, bool sanitize, uint16_t glyph);
    // The string of the name: a standard string or a String INDEX element; kCFFNoSID when
    // neither holds it.
    uint16_t SIDForName(uint32_t nameId);
    // Advance, left side bearing and bounds of the glyph (each optional); decoding failures
    // become 0x8313A038 with the code as text.
    void CollectGlyphMetrics(uint16_t glyph, int16_t* width, int16_t* lsb, int16_t bounds[4]);

    ICFFCharset* Charset() const { return charset; }
    TGlyphNameRegistry* Registry() const { return registry; }
    // The CFF data, unchanged, as a FontSet resource of the PostScript output, known under the
    // glyph-name atom's text.
    void WriteFontSet(Sorvex::IPSFocus* writer, uint32_t fontNameId);
    const TCFFTopDict& TopDict() const { return topDict; }
    const TCFFFDSelect* FDSelect() const { return fdSelect.get(); }
    const uint8_t* Data() const { return data; }
    uint32_t Length() const { return length; }
    // How many font DICTs were parsed (each FD once).
    int32_t ParsedFontDictCount() const { return parsedFontDicts; }
    // The subroutine bias of an INDEX of `count` subroutines for this font.
    int32_t SubrBias(uint32_t count) const;

private:
    ~XCFFAccess();
    void Parse();
    void RunElement(const TCFFIndex* index, int32_t element, TCharStringDecoder* decoder);
    const TCFFPrivateDict* PrivateFor(uint16_t glyph);
    // The address `offset` bytes into the data, checked to be inside it (0x8313A018).
    const uint8_t* At(uint64_t offset) const;

    int32_t refCount = 1;
    ITTTableData* table;
    TGlyphNameRegistry* registry;
    CDomain* domain;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    std::unique_ptr<TCFFIndex> names, topDicts, strings, globalSubrs;
    TCFFTopDict topDict;
    std::unique_ptr<TCFFPrivateDict> privateDict;
    ICFFCharset* charset = nullptr;
    std::unique_ptr<TCFFIndex> charStrings;
    std::unique_ptr<TCFFIndex> localSubrs;
    std::unique_ptr<TCFFIndex> fdArray;
    std::unique_ptr<TCFFFDSelect> fdSelect;
    std::vector<TCFFFDEntry> fdCache;
    int32_t parsedFontDicts = 0;
};

} // namespace TPX
