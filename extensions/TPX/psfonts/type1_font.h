// One Type 1 font in memory: names, metrics, encoding, multiple-master weights and the plain
// (decrypted) charstrings and subroutines. It is the charstring source of the decoder for an
// installed Type 1 font (filled by loading the font program), and the writer of Type 1 font
// programs for PostScript output (filled glyph by glyph by the font download).
#pragma once

#include "core/kernel/interfaces.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TStream;
namespace Sorvex {
class IPSFocus;
class IStringAtoms;
} // namespace Sorvex

namespace TPX {

class IPSEncoding;
class TGlyphNameRegistry;

// Encoding kinds of a Type 1 font.
constexpr int32_t kType1EncodingUnset = -1;
constexpr int32_t kType1EncodingCustom = 0;
constexpr int32_t kType1EncodingStandard = 1;
constexpr int32_t kType1EncodingISOLatin1 = 2;

// The 'PsPr' resources with the OtherSubrs a written program needs.
constexpr uint32_t kResTypePSProcedures = 0x50735072; // 'PsPr'
constexpr int16_t kOtherSubrsFlexResource = 21500;
constexpr int16_t kOtherSubrsHintReplacementResource = 21501;

// The charstring encryption of the Type 1 format.
constexpr uint16_t kCharstringKey = 4330;
constexpr int32_t kCharstringLeadBytes = 4;
// The number of the standard subroutines (flex and hint replacement use 0 to 4).
constexpr int32_t kStandardSubrCount = 5;

// A program whose charstring count or subroutine count exceeds this is refused.
constexpr int32_t kLargestType1GlyphCount = 65535;
constexpr int32_t kLargestType1SubrCount = 65535;
// Masters of a multiple-master font.
constexpr int32_t kLargestMasterCount = 16;

// Decrypts `length` bytes of a charstring (key 4330), the first `lenIV` only starting the key;
// the plain bytes are appended to `out`.
void DecryptCharstring(const uint8_t* cipher, size_t length, int32_t lenIV,
                       std::vector<uint8_t>* out);
// Encrypts the four fixed lead bytes followed by the charstring.
std::vector<uint8_t> EncryptCharstring(const uint8_t* plain, size_t length);

// What a TrueType download writes between the header and the definefont of a Type 42 font.
class TType42Definition {
public:
    virtual void WriteType42Entries(Sorvex::IPSFocus* focus) = 0;

protected:
    ~TType42Definition() = default;
};

class TType1Font final : public TCharstringAccess {
public:
    // An empty font for writing, named by the glyph-name atom; encoding kind unset. Names go to
    // the registry (the process-wide one when null).
    // The FontInfo strings are identifiers of `strings` (the program's string table when null).
    explicit TType1Font(uint32_t fontName, TGlyphNameRegistry* registry = nullptr,
                        Sorvex::IStringAtoms* strings = nullptr);
    // Loads the Type 1 program of the stream. A failure of the program throws 0x8313A038 whose
    // text is the PostScript error code. The FontInfo strings go to `strings` (the program's
    // string table when null; no identifiers without one).
    explicit TType1Font(TStream* stream, TGlyphNameRegistry* registry = nullptr,
                        Sorvex::IStringAtoms* strings = nullptr);
    TType1Font(const TType1Font&) = delete;
    TType1Font& operator=(const TType1Font&) = delete;

    int32_t AddRef() { return ++refCount; }
    int32_t Release();

    void RunCharstring(uint16_t glyph, TCharStringDecoder* decoder) override;
    void RunSubr(uint16_t glyph, int32_t index, TCharStringDecoder* decoder) override;
    uint16_t GlyphIndexForName(uint32_t nameId) override;
    void RunGlobalSubr(int32_t index, TCharStringDecoder* decoder) override;
    float DefaultWidthX(uint16_t glyph) override;
    float NominalWidthX(uint16_t glyph) override;
    bool IsMultipleMaster() override { return !weights.empty(); }
    int32_t MasterCount() override { return static_cast<int32_t>(weights.size()); }
    float WeightAt(int32_t i) override;

    // ".notdef" replaces glyph 0 (made when there is none); another name is appended.
    uint16_t AddGlyph(uint32_t nameId, const uint8_t* bytes, int32_t length);
    // The first call installs the standard subroutines 0 to 4; equal bytes answer the number
    // they already have.
    int32_t AddSubr(const uint8_t* bytes, int32_t length);
    // 0x800CE018 past the glyphs.
    uint32_t GlyphNameId(uint16_t glyph) const;
    // 0x8003B018 unless the encoding is custom.
    void CopyCustomEncoding(uint32_t out[256]) const;
    // The encoding's own array is written by the source's IPSEncoding; the kind becomes custom.
    void SetEncodingWriter(IVLUnknown* source);
    // 0x800CE018 past the glyphs; a failing charstring throws 0x8313A038 with the code as text.
    void GetGlyphMetrics(uint16_t glyph, int16_t* width, int16_t* lsb, int16_t bounds[4]);

    void WriteHeader(Sorvex::IPSFocus* focus);
    void WriteBody(Sorvex::IPSFocus* focus);
    void WriteFont(Sorvex::IPSFocus* focus);
    // The header, then the Type 42 entries that `definition` writes, then the definefont.
    void WriteType42(TType42Definition* definition, Sorvex::IPSFocus* focus);
    // As WriteType42 for printers that take Type 42 fonts, the Type 1 body for the others.
    void WriteType42WithType1Fallback(TType42Definition* definition, Sorvex::IPSFocus* focus);

    void SetFullName(uint32_t id) { fullName = id; }
    void SetFamilyName(uint32_t id) { familyName = id; }
    void SetWeight(uint32_t id) { weight = id; }
    void SetNotice(uint32_t id) { notice = id; }
    void SetFixedPitch(bool fixed) { fixedPitch = fixed ? 1 : 0; }
    void SetUnitsPerEmAndBounds(uint16_t units, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
    void SetEncodingKind(int32_t kind) { encodingKind = kind; }
    void SetUsesFlex(bool uses) { usesFlex = uses ? 1 : 0; }
    void SetUsesHintReplacement(bool uses) { usesHintReplacement = uses ? 1 : 0; }

    uint32_t FontName() const { return fontName; }
    uint32_t FullName() const { return fullName; }
    uint32_t FamilyName() const { return familyName; }
    uint32_t Weight() const { return weight; }
    bool FixedPitch() const { return fixedPitch != 0; }
    int32_t EncodingKind() const { return encodingKind; }
    uint16_t GlyphCount() const { return static_cast<uint16_t>(glyphs.size()); }
    int32_t SubrCount() const { return static_cast<int32_t>(subrs.size()); }
    const std::vector<uint8_t>& GlyphBytes(uint16_t glyph) const { return glyphs.at(glyph).bytes; }
    const std::vector<uint8_t>& SubrBytes(int32_t i) const { return subrs.at(size_t(i)); }
    const std::vector<float>& Weights() const { return weights; }
    TGlyphNameRegistry* Registry() const { return registry; }
    // The table the FontInfo strings are identifiers of (null when none).
    Sorvex::IStringAtoms* Strings() const { return strings; }

private:
    friend class XType1PseudoInterpreter;
    struct TGlyph {
        std::vector<uint8_t> bytes;
        uint32_t name = 0;
    };

    ~TType1Font();
    void InstallStandardSubrs();
    void WriteEncodingArray(Sorvex::IPSFocus* focus);
    void WriteCharstring(Sorvex::IPSFocus* focus, const std::vector<uint8_t>& plain);
    std::string NameText(uint32_t atom) const;
    uint32_t NotdefAtom() const { return notdef; }

    int32_t refCount = 1;
    TGlyphNameRegistry* registry;
    Sorvex::IStringAtoms* strings = nullptr; // counted
    uint32_t notdef = 0;
    uint32_t fontName = 0;
    uint32_t fullName = 0;
    uint32_t familyName = 0;
    uint32_t weight = 0;
    uint32_t notice = 0;
    uint8_t fixedPitch = 0;
    uint16_t unitsPerEm = 1000;
    int16_t bbox[4] = {};
    std::vector<TGlyph> glyphs;
    std::unique_ptr<std::unordered_map<uint32_t, uint16_t>> glyphByName;
    std::vector<std::vector<uint8_t>> subrs;
    // Subroutine numbers by their bytes (held as a string of those bytes).
    std::map<std::string, int32_t> subrByContent;
    int32_t encodingKind = kType1EncodingUnset;
    std::array<uint32_t, 256> customEncoding{};
    IPSEncoding* encodingWriter = nullptr;
    std::vector<float> weights;
    std::vector<uint8_t> scratch;
    uint8_t usesFlex = 0;
    uint8_t usesHintReplacement = 0;
};

} // namespace TPX
