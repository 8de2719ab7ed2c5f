/*
 * Names glyphs for PostScript and answers the header values of a 'post' table. XTTPost holds the
 * table and picks one naming strategy by its version; GetGlyphName asks that strategy and keeps
 * the number it gets, and GetGlyphByName turns the names round into a map on its first call. The
 * strategies for versions 1.0, 2.0 and 2.5 refer to one shared list of standard names, loaded for
 * one registry at a time. Those for 2.0 and 2.5 also read the table's bytes in place, so the table
 * must stay held while they live.
 */
#include "extensions/TPX/sfnt/post_table.h"

#include "core/strings/str.h"
#include "core/strings/string_access.h"
#include "core/strings/string_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

#include <algorithm>
#include <cstdio>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kTagPost = TableTag("post");
constexpr uint32_t kPostHeaderSize = 32;
constexpr uint32_t kFormat2Names = 34;
constexpr uint16_t kFirstOwnNameIndex = 258;
constexpr uint16_t kFirstReservedNameIndex = 32768;
constexpr int32_t kLargestCharactersAsked = 10;
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kFirstSpecial = 0xFFFD;
// An entry of the standard list above this names a string of the list's strings.
constexpr uint16_t kLargestNameNumberEntry = 500;

// The list is kept with the registry that numbered it, because a name number has meaning only
// there. The registry is not owned and is recognised by its address.
struct TStandardNames {
    TGlyphNameRegistry* registry = nullptr;
    std::vector<uint32_t> names;
} sStandardNames;

TGlyphNameRegistry* RegistryOr(TGlyphNameRegistry* registry) {
    return registry ? registry : XPSStandardEncoding::Instance();
}

// Glyph 37 becomes "glyph37". The longest result, "glyph65535", fits the buffer with its closing
// zero.
uint32_t GenericName(TGlyphNameRegistry* registry, uint16_t glyph) {
    char text[16];
    std::snprintf(text, sizeof text, "glyph%i", int(glyph));
    return registry->Intern(text);
}

bool IsKeptNameByte(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_';
}

// The character a glyph is named after among those the inverse mapping gives: a space among
// several, else the first ordinary one, else the first.
uint32_t PreferredCharacter(const uint32_t* characters, int32_t n) {
    if (n == 1) return characters[0];
    if (std::find(characters, characters + n, kSpace) != characters + n) return kSpace;
    // Everything from 0xFFFD up is passed over, characters beyond 0xFFFF included: {0x1F600, 0x41}
    // gives 0x41.
    for (int32_t i = 0; i < n; ++i)
        if (characters[i] < kFirstSpecial) return characters[i];
    return characters[0];
}

} // namespace

// ---- the naming strategies ----

class TGlyphNames {
public:
    explicit TGlyphNames(TGlyphNameRegistry* r) : registry(r) {}
    virtual ~TGlyphNames() = default;
    // Returns a registry number. For a glyph past their own data the format 1 strategy throws,
    // while formats 2 and 2.5 make a generic name.
    virtual uint32_t NameOf(uint16_t glyph) = 0;

protected:
    TGlyphNameRegistry* registry;
};

namespace {

class TFormat1GlyphNames final : public TGlyphNames {
public:
    TFormat1GlyphNames(TGlyphNameRegistry* r, const std::vector<uint32_t>& names)
        : TGlyphNames(r), standard(names) {}
    uint32_t NameOf(uint16_t glyph) override {
        if (glyph >= standard.size()) ThrowError(kStatusOutOfRange);
        return standard[glyph];
    }

private:
    const std::vector<uint32_t>& standard;
};

class TFormat25GlyphNames final : public TGlyphNames {
public:
    TFormat25GlyphNames(TGlyphNameRegistry* r, const std::vector<uint32_t>& names,
                        const TTableBytes& bytes)
        : TGlyphNames(r), standard(names) {
        if (!bytes.Has(0, kFormat2Names)) ThrowError(kStatusFontTableMalformed);
        numberOfGlyphs = bytes.U16At(kPostHeaderSize);
        // One signed byte per glyph follows the count. Checking the whole array here lets NameOf
        // index it after comparing the glyph with the count alone.
        if (!bytes.Has(kFormat2Names, numberOfGlyphs)) ThrowError(kStatusFontTableMalformed);
        offsets = bytes.data + kFormat2Names;
    }
    uint32_t NameOf(uint16_t glyph) override {
        if (glyph < numberOfGlyphs) {
            // The byte is a distance from the glyph's own number: 0xFD at glyph 10 is -3 and
            // selects standard name 7. The sum is a signed 32-bit value, so a result below zero is
            // seen and refused. Entries 0 and 1 are granted only to glyphs 0 and 1; a later glyph
            // that lands there gets a generic name.
            const int32_t i = glyph + static_cast<int8_t>(offsets[glyph]);
            if (i >= 0 && size_t(i) < standard.size() && (i > 1 || glyph < 2))
                return standard[size_t(i)];
        }
        return GenericName(registry, glyph);
    }

private:
    const std::vector<uint32_t>& standard;
    uint16_t numberOfGlyphs = 0;
    const uint8_t* offsets = nullptr;
};

class TFormat2GlyphNames final : public TGlyphNames {
public:
    TFormat2GlyphNames(TGlyphNameRegistry* r, const std::vector<uint32_t>& names,
                       const TTableBytes& table)
        : TGlyphNames(r), standard(names), bytes(table) {
        if (!bytes.Has(0, kFormat2Names)) ThrowError(kStatusFontTableMalformed);
        numberOfGlyphs = bytes.U16At(kPostHeaderSize);
        // Each glyph has a two-byte index and the strings come after them: with 3 glyphs the first
        // string is at 34 + 6 = 40. The test below lets NameOf read an index without a further
        // check, and still accepts a table that ends where its strings would begin.
        firstString = kFormat2Names + 2 * uint32_t(numberOfGlyphs);
        if (firstString > bytes.length) ThrowError(kStatusFontTableMalformed);
    }
    uint32_t NameOf(uint16_t glyph) override {
        if (glyph >= numberOfGlyphs) return GenericName(registry, glyph);
        const uint16_t i = U16(bytes.data + kFormat2Names + 2 * uint32_t(glyph));
        if (i < kFirstOwnNameIndex) {
            // .notdef and .null belong to glyphs 0 and 1 only.
            if ((i > 1 || glyph < 2) && i < standard.size()) return standard[i];
            return GenericName(registry, glyph);
        }
        // Indices from 32768 up never reach the string lookup.
        if (i >= kFirstReservedNameIndex) return GenericName(registry, glyph);
        IndexStrings();
        // Index 260 selects strings[2], the third string of the table. An index beyond the last
        // complete string gets a generic name. IndexStrings has already checked each kept string
        // with its length byte, so the bytes can be copied directly.
        const size_t n = size_t(i - kFirstOwnNameIndex);
        if (n >= strings.size()) return GenericName(registry, glyph);
        const uint8_t* at = bytes.data + strings[n];
        const std::string name(reinterpret_cast<const char*>(at + 1), at[0]);
        return registry->Intern(CleanGlyphName(name, glyph));
    }

private:
    // The offsets of the Pascal strings that lie wholly in the table, in order.
    void IndexStrings() {
        // A separate flag, not an empty vector, marks the walk as done, so a table without strings
        // is not walked again.
        if (indexed) return;
        indexed = true;
        for (uint32_t at = firstString; at < bytes.length;) {
            // The size counts the length byte, so it is at least 1 and the walk moves on even over
            // an empty string. A string that runs past the end stops the walk, since no later
            // start could be found from it.
            const uint32_t size = 1u + bytes.data[at];
            if (!bytes.Has(at, size)) break;
            strings.push_back(at);
            at += size;
        }
    }

    const std::vector<uint32_t>& standard;
    TTableBytes bytes;
    uint16_t numberOfGlyphs = 0;
    uint32_t firstString = 0;
    bool indexed = false;
    std::vector<uint32_t> strings;
};

// Works backwards from the font's character map and reads nothing from the 'post' table. The
// inverse mapping is fetched once and held for the life of the strategy; the forward mapping is
// let go when the constructor ends.
class TFallbackGlyphNames final : public TGlyphNames {
public:
    TFallbackGlyphNames(TGlyphNameRegistry* r, IFontHandler* handler) : TGlyphNames(r) {
        if (!handler) ThrowError(kStatusMissingObject);
        TempRef<IUnicodeMapping> mapping(
            static_cast<IUnicodeMapping*>(handler->AcquireUnicodeMapping(IID_IUnicodeMapping)));
        if (!mapping) ThrowError(kStatusMissingObject);
        inverse.Attach(static_cast<IInverseUnicodeMapping*>(
            mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
        if (!inverse) ThrowError(kStatusMissingObject);
    }
    uint32_t NameOf(uint16_t glyph) override {
        if (glyph == 0) return registry->Intern(".notdef");
        uint32_t characters[kLargestCharactersAsked];
        // The count that comes back is capped at the buffer size below, so a larger one cannot
        // lead the search past the ten slots. With no character at all the glyph gets a generic
        // name.
        const int32_t n = inverse->GetCharacters(glyph, characters, kLargestCharactersAsked);
        if (n <= 0) return GenericName(registry, glyph);
        return registry->GlyphNameForUnicode(static_cast<int32_t>(
            PreferredCharacter(characters, std::min(n, kLargestCharactersAsked))));
    }

private:
    TempRef<IInverseUnicodeMapping> inverse;
};

} // namespace

// ---- the standard list ----

const std::vector<uint32_t>& StandardMacGlyphNames(TGlyphNameRegistry* registry, CDomain* domain) {
    registry = RegistryOr(registry);
    // A list numbered by another registry does not count as loaded; it is replaced by the load
    // below.
    if (sStandardNames.registry == registry && !sStandardNames.names.empty())
        return sStandardNames.names;
    if (!domain) domain = ModuleDomain();
    const std::vector<uint8_t> resource = EncodingResource(domain, kMacGlyphOrderResource);
    std::vector<uint32_t> names;
    if (resource.size() >= 2) {
        const int16_t count = static_cast<int16_t>(resource[0] | (resource[1] << 8));
        // The stored count is little-endian and trimmed to the entries really present: a resource
        // of 10 bytes holds at most (10 - 2) / 2 = 4, whatever the count says. A negative count
        // means none.
        const size_t n = std::min<size_t>(count < 0 ? 0 : size_t(count), (resource.size() - 2) / 2);
        TStringList strings(kMacGlyphOrderStrings, domain);
        strings.Init();
        for (size_t i = 0; i < n; ++i) {
            const uint16_t entry =
                static_cast<uint16_t>(resource[2 + 2 * i] | (resource[3 + 2 * i] << 8));
            if (entry <= kLargestNameNumberEntry) {
                names.push_back(registry->NameOfNumber(entry));
                continue;
            }
            // Strings are numbered from 1, so entry 503 is string 3. A number past the end of the
            // list still adds a 0 to the names, which keeps the entries after it in their places.
            const int32_t index = entry - kLargestNameNumberEntry;
            uint32_t name = 0;
            if (index <= strings.Count()) {
                TempRef<CStr> text(strings.GetString(index, nullptr));
                TCStringAccess bytes(text.Get(), kEncodingWinLatin1);
                name = registry->Intern(std::string(bytes.Text(), size_t(bytes.Count())));
            }
            names.push_back(name);
        }
    }
    // Thrown before the shared list is touched, so a failed load leaves an earlier list as it was.
    if (names.empty()) ThrowError(kStatusUnsupported);
    sStandardNames.registry = registry;
    sStandardNames.names = std::move(names);
    return sStandardNames.names;
}

void SetStandardMacGlyphNames(TGlyphNameRegistry* registry, std::vector<uint32_t> names) {
    sStandardNames.registry = registry;
    sStandardNames.names = std::move(names);
}

void ForgetStandardMacGlyphNames() {
    sStandardNames.registry = nullptr;
    sStandardNames.names.clear();
}

void ForgetStandardMacGlyphNames(const TGlyphNameRegistry* registry) {
    if (registry && sStandardNames.registry == registry) ForgetStandardMacGlyphNames();
}

// Letters, digits, dots and underscores stay, a space becomes an underscore and any other byte two
// hex digits: "a-b c" becomes "a2Db_c". A leading dot gets an underscore before it, except in the
// two reserved names returned at once.
std::string CleanGlyphName(const std::string& name, uint16_t glyph) {
    if (name == ".notdef" || name == ".null") return name;
    std::string source = name;
    if (!source.empty() && source[0] == '.') source.insert(source.begin(), '_');
    std::string out;
    for (char ch : source) {
        const auto c = static_cast<uint8_t>(ch);
        if (IsKeptNameByte(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '_';
        } else {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", unsigned(c));
            out += hex;
        }
    }
    // This must follow the escaping, which can itself put a digit first: "-x" turns into "2Dx" and
    // then "_2Dx".
    if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
    // 26 characters and five digits make exactly 31. The glyph number keeps long names with the
    // same beginning apart, and no 16-bit number needs more than five digits.
    if (out.size() > kLongestGlyphName) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%05i", int(glyph));
        out = out.substr(0, kKeptGlyphNameLength) + digits;
    }
    return out;
}

bool HasPostGlyphNames(ITTTableDataAccess* source) {
    if (!source) return false;
    TempRef<ITTTableData> post(source->GetTable(kTagPost));
    if (!post) return false;
    // A table too short to hold a version reads as 0 and so counts as having no names.
    const uint32_t version = BytesOf(post.Get()).U32At(0);
    return version == kPostVersion1 || version == kPostVersion2 || version == kPostVersion25;
}

// ---- XTTPost ----

XTTPost::XTTPost(IFontHandler* handler, ITTTableDataAccess* source, uint16_t glyphs,
                 TGlyphNameRegistry* registry)
    : glyphCount(glyphs) {
    registry = RegistryOr(registry);
    // This reference is kept until the destructor, because both the data pointer and the strategy
    // may read the table's bytes at any time.
    post = RequireTable(source, kTagPost, kStatusMissingObject);
    const TTableBytes bytes = BytesOf(post);
    data = bytes.data;
    length = bytes.length;
    try {
        switch (bytes.U32At(0)) {
        case kPostVersion25:
            strategy = std::make_unique<TFormat25GlyphNames>(
                registry, StandardMacGlyphNames(registry), bytes);
            break;
        case kPostVersion1:
            strategy =
                std::make_unique<TFormat1GlyphNames>(registry, StandardMacGlyphNames(registry));
            break;
        case kPostVersion2:
            strategy = std::make_unique<TFormat2GlyphNames>(registry,
                                                            StandardMacGlyphNames(registry), bytes);
            break;
        default:
            strategy = std::make_unique<TFallbackGlyphNames>(registry, handler);
            break;
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the table has to be
        // released by hand.
        post->Release();
        throw;
    }
}

XTTPost::~XTTPost() {
    // The strategy goes first because it may point into the table released next.
    strategy.reset();
    if (post) post->Release();
}

IVLUnknown* XTTPost::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IGlyphNames) {
        // IGlyphNames is only a base of the listed interface, so it is answered here; other ids go
        // to XBase.
        AddRef();
        return static_cast<IGlyphNames*>(static_cast<ITTPost*>(this));
    }
    return XBase::AcquireInterface(iid);
}

uint32_t XTTPost::GetGlyphName(uint16_t glyph) {
    if (!strategy) ThrowError(kStatusMissingObject);
    // Glyphs past the font's count have no slot in the cache and go to the strategy each time.
    if (glyph >= glyphCount) return strategy->NameOf(glyph);
    if (names.empty()) names.assign(glyphCount, 0);
    uint32_t& name = names[glyph];
    // 0 marks a slot not yet filled, so a name that really comes out as 0 is asked for again on
    // the next call.
    if (name == 0) name = strategy->NameOf(glyph);
    return name;
}

uint16_t XTTPost::GetGlyphByName(uint32_t name) {
    // The first call names every glyph of the font to build the map; later calls only look up.
    if (!glyphsByNameMade) {
        glyphsByNameMade = true;
        // A name given to several glyphs ends with the last of them.
        for (uint32_t g = 0; g < glyphCount; ++g)
            glyphsByName[GetGlyphName(static_cast<uint16_t>(g))] = static_cast<uint16_t>(g);
    }
    auto found = glyphsByName.find(name);
    // An unknown name gives 0, which is also a glyph number, so the result alone does not tell a
    // caller that the name was missing.
    return found == glyphsByName.end() ? 0 : found->second;
}

// This and the getters below read the held table on each call; a field beyond the end of a short
// table reads as 0.
int32_t XTTPost::GetVersion() {
    return static_cast<int32_t>(TTableBytes{data, length}.U32At(0));
}
// The sign survives the cast: 0xFFF40000 is -12.0 in 16.16.
int32_t XTTPost::GetItalicAngle() {
    return static_cast<int32_t>(TTableBytes{data, length}.U32At(4));
}
int16_t XTTPost::GetUnderlinePosition() {
    return TTableBytes{data, length}.S16At(8);
}
int16_t XTTPost::GetUnderlineThickness() {
    return TTableBytes{data, length}.S16At(10);
}
bool XTTPost::IsFixedPitch() {
    return TTableBytes{data, length}.U32At(12) != 0;
}
uint32_t XTTPost::GetMinMemType42() {
    return TTableBytes{data, length}.U32At(16);
}
uint32_t XTTPost::GetMaxMemType42() {
    return TTableBytes{data, length}.U32At(20);
}
uint32_t XTTPost::GetMinMemType1() {
    return TTableBytes{data, length}.U32At(24);
}
uint32_t XTTPost::GetMaxMemType1() {
    return TTableBytes{data, length}.U32At(28);
}

} // namespace TPX
