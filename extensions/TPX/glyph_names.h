// The glyph-name registry: every glyph name of the font code is an atom of one name table, so
// that names from Type 1 programs, CFF fonts, 'post' tables and encodings compare as numbers.
// The registry owns that table, the two standard 1-byte PostScript encodings and the glyph
// lists that map Unicode values to glyph names and back.
//
// Encoding tables and glyph lists are outside data: the readers below never read past the bytes
// they are given and skip what does not convert.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class CDomain;
namespace Sorvex {
class INameAtoms;
}

namespace TPX {

// The resource type of the encoding tables.
constexpr uint32_t kResTypeEncodingTable = 0x50734E61; // 'PsNa'
// The string list of the glyph names that the encoding tables number from 1.
constexpr int16_t kGlyphNameListId = 21501;
// The list starts with the standard strings of CFF fonts: name number n is string identifier
// n - 1 of every CFF font.
constexpr uint16_t kCFFStandardStringCount = 391;
// 'PsNa' 21501 is StandardEncoding, 21502 ISOLatin1Encoding.
constexpr int16_t kStandardEncodingBase = 21500;

// The glyph list files beside the module's resources (".txt"): the Adobe Glyph List, the
// ITC Zapf Dingbats list (both "name;XXXX XXXX" lines) and the Adobe Glyph List For New Fonts
// ("XXXX;name;text" lines).
constexpr const char16_t* kAdobeGlyphListFile = u"Adobe_Glyph_List_2";
constexpr const char16_t* kZapfDingbatsListFile = u"zapfdingbats_2";
constexpr const char16_t* kNewFontsListFile = u"AGL_for_New_Fonts_13";

// The bytes of glyph list file `name` of the domain's resource folder (the program's when
// null), for the user-interface language first; the file error of opening it (file not found)
// when it is missing.
std::vector<uint8_t> ReadGlyphListFile(const char16_t* name, CDomain* domain);

class TGlyphNameRegistry;

// {929227FF-2711-11D8-A003-000A958A2DE0}
inline constexpr TGUID IID_IPS1ByteEncoding = {
    0x929227FF, 0x2711, 0x11D8, {0xA0, 0x03, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// A 1-byte PostScript encoding: the glyph names of the codes 32 to 255.
class IPS1ByteEncoding : public IVLUnknown {
public:
    // The name atom of the code's low byte; 0 for the bytes below 32 and for codes without a
    // glyph.
    virtual uint32_t GetGlyphName(int32_t code) = 0;
    // The table position (code - 32) of the name; 0 when the name is not in the table.
    virtual uint32_t GetCode(uint32_t nameAtom) = 0;

protected:
    ~IPS1ByteEncoding() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPS1ByteEncoding>) {
    return IID_IPS1ByteEncoding;
}

constexpr int32_t kEncodingSize = 224;
using TEncodingTable = std::array<uint32_t, kEncodingSize>;

// The bytes of 'PsNa' resource `id` of the domain (the program's when null); 0x8003B018 when
// it is missing.
std::vector<uint8_t> EncodingResource(CDomain* domain, int16_t id);

// Makes a glyph name usable as a PostScript name, in place: ".notdef" and ".null" stay; another
// leading "." and a leading digit get "_" before them; a blank becomes "_" and any other byte
// but letters, digits, "." and "_" its code in hexadecimal; a name of 32 or more characters is
// cut to 26 followed by the glyph index as five digits.
void SanitizeGlyphName(std::string& name, uint16_t glyph);

// Reads an encoding table resource: a 16-bit count (stored low byte first) and that many
// 16-bit glyph-name numbers for the codes 32, 33, ... The count is clamped to 224 and to the
// numbers the data holds; a negative count reads none. Positions without a number are 0.
TEncodingTable ReadEncodingTable(std::span<const uint8_t> data);

// One of the two standard encodings over its table of name atoms.
class XPSStandardEncoding final : public Sorvex::XBase<Sorvex::TInterfaceList<IPS1ByteEncoding>> {
public:
    explicit XPSStandardEncoding(const TEncodingTable& names);

    // The process-wide registry, made on first call over the program-wide name table, with the
    // glyph names and lists of the module's domain; a later call points its lists at the
    // module's domain of then. Throws 0x80041018 without a name table, 0x8003B018 when it is
    // to be made after the module's end, and the file error when the Adobe Glyph List is
    // missing; no registry is kept then, and the next call tries again.
    static TGlyphNameRegistry* Instance();
    // The registry if it is made, else null; nothing is made.
    static TGlyphNameRegistry* Existing();
    // Destroys the process-wide registry (the module's end; tests).
    static void DestroyInstance();

    uint32_t GetGlyphName(int32_t code) override;
    uint32_t GetCode(uint32_t nameAtom) override;

private:
    ~XPSStandardEncoding() override = default;

    TEncodingTable names;
    // Name atom -> lowest table position; made on the first GetCode.
    std::unordered_map<uint32_t, uint8_t> positions;
    bool positionsMade = false;
};

// Unicode value <-> glyph-name atom maps; among equal keys the pairs stay in file order and a
// lookup gives the first one.
using TCodeToName = std::multimap<uint16_t, uint32_t>;
using TNameToCode = std::multimap<uint32_t, uint16_t>;

// The first value of the key in a multimap, or `none`.
template <class M>
typename M::mapped_type FirstOf(const M& map, const typename M::key_type& key,
                                typename M::mapped_type none) {
    auto found = map.find(key);
    return found == map.end() ? none : found->second;
}

class TGlyphNameRegistry {
public:
    // Over the name table, which the registry keeps a reference to.
    explicit TGlyphNameRegistry(Sorvex::INameAtoms* atoms);
    TGlyphNameRegistry(const TGlyphNameRegistry&) = delete;
    TGlyphNameRegistry& operator=(const TGlyphNameRegistry&) = delete;
    ~TGlyphNameRegistry();

    Sorvex::INameAtoms* Atoms() const { return atoms; }
    uint32_t Intern(const std::string& name);

    // Interns the glyph names of the encoding tables in order; name number n (from 1) is then
    // NameOfNumber(n). In a fresh table that is atom n; a table that other names reached
    // first gives other atoms, which the numbers are translated to.
    void SetNameList(const std::vector<std::string>& names);
    // The string list kGlyphNameListId of the domain (the program's when null).
    void LoadNameList(CDomain* domain);
    // 0 for 0 and for numbers past the list.
    uint32_t NameOfNumber(uint32_t number) const;

    // Lines of a glyph name, ";" and one or more codes of four hexadecimal digits separated by
    // spaces or tabs; "#" starts a comment line. A name with several codes is entered once per
    // code in both maps.
    void LoadGlyphList(std::span<const uint8_t> text, TCodeToName* codes, TNameToCode* names);
    // Lines of a four-digit code, ";", the glyph name, ";" and a description; lines that
    // start with "#", a space, a tab or a line end are skipped.
    void LoadNewFontsList(std::span<const uint8_t> text);

    // The atom of the glyph name of a Unicode value: the new-fonts list's name, else
    // "uniXXXX" (values up to 0xFFFF) or "uXXXXX" (above).
    uint32_t GlyphNameForUnicode(int32_t code);

    // The new-fonts and Zapf Dingbats lists are read from the domain's files on first need
    // (the process-wide registry), and the encodings come from its resources; without this the
    // lists hold only what was loaded by hand. Once the domain has left the domain list nothing
    // more is read from it: the lists stay as they are and a standard encoding not yet made
    // gives 0x8003B018.
    void ReadListsFrom(CDomain* domain);
    // Reads the Zapf Dingbats list into its maps when its code map is still empty.
    void LoadZapfDingbatsList();

    // The encoding number 1 (StandardEncoding) or 2 (ISOLatin1Encoding) over the table of
    // name numbers, kept in its slot; any other number throws 0x800CE018.
    void SetStandardEncoding(int32_t number, const TEncodingTable& nameNumbers);
    // Encoding 1 or 2 asked for `iid` (one reference), made on first use from 'PsNa'
    // 21500 + number of the domain (when null, that of ReadListsFrom, else the program's);
    // 0x800CE018 for another number, 0x8003B018 when the resource is missing.
    IVLUnknown* GetStandardEncoding(int32_t number, const TGUID& iid, CDomain* domain = nullptr);

    TCodeToName aglCodes;
    TNameToCode aglNames;
    TCodeToName zapfCodes;
    TNameToCode zapfNames;
    TCodeToName newFontsCodes;
    // Whether the new-fonts list was read; until then GlyphNameForUnicode has only the
    // formatted names.
    bool newFontsLoaded = false;

private:
    void LoadNewFontsListOnce();
    // Whether files are read and the domain they come from is still listed.
    bool FilesDomainLives() const;

    Sorvex::INameAtoms* atoms;
    bool readsFiles = false;
    CDomain* filesDomain = nullptr;
    std::vector<uint32_t> numberedNames;
    std::array<IPS1ByteEncoding*, 12> encodings{};
};

} // namespace TPX
