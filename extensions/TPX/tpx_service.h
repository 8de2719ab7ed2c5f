// The typography service: the one entry through which the program reaches the extension's text
// layout. It makes text objects and TrueType font handlers, hands out the glyph-name table,
// 8-bit character-set tables and character sets (sets of glyph names) and the replacement
// characters, and classifies and sorts the style names of font families.
//
// Character-set resources ('PsNa') are outside data: a 16-bit count (low byte first) and that
// many 16-bit entries, read no further than the resource's bytes. An entry below 500 is a
// number of the glyph-name list 21501, one of 500 and above the glyph name (entry - 500) of
// string list 21502; 0 is no glyph.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/text_interfaces.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class CDomain;
class CStr;

namespace TPX {

// {B69F5B2A-B606-11D8-9878-000A95A27B30}
inline constexpr TGUID IID_ICharset = {
    0xB69F5B2A, 0xB606, 0x11D8, {0x98, 0x78, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// String lists of the service's resources. The style-name and weight words are not 21511 and
// 21512: the resource folder's shared localized file, searched first, has the Unicode
// service's encoding lists under those numbers.
constexpr int16_t kFurtherGlyphNamesListId = 21502;
constexpr int16_t kFamilyOrderWordsListId = 21510;
constexpr int16_t kStyleNameWordsListId = 21514;
constexpr int16_t kWeightWordsListId = 21515;
constexpr int16_t kFurtherStyleWordsListId = 21513;
// Entries from this one on name a glyph of list 21502.
constexpr uint32_t kFurtherGlyphNameBase = 500;

class ICharset : public IVLUnknown {
public:
    // The glyph names in the set, ".notdef" (atom 1, always there) included.
    virtual int32_t CountCharacters() = 0;
    virtual bool ContainsCharacter(uint32_t nameAtom) = 0;

protected:
    ~ICharset() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICharset>) {
    return IID_ICharset;
}

// The entries of a character-set resource: its count, capped at `cap` (when at least 0) and
// at the entries the bytes hold; a negative count gives none.
std::vector<uint16_t> ReadCharsetEntries(std::span<const uint8_t> data, int32_t cap = -1);

// The glyph-name atom of one entry of a character set (500 and above through list 21502).
using TCharsetEntryName = std::function<uint32_t(uint16_t entry)>;

// A charset's table of codes 32 to 255: the first entries (224 at most) by `nameOf` (0 stays
// 0), the rest 1 (".notdef"). Charset 24 has `euro` at entry 160 whatever the entries say.
void FillCharsetTable(const std::vector<uint16_t>& entries, int32_t charset, uint32_t euro,
                      const TCharsetEntryName& nameOf, int32_t* table);

// The resource and the cap (-1 for none) of a charset kind.
std::pair<int16_t, int32_t> CharsetResourceOf(int32_t kind);

class XSimpleCharset final : public Sorvex::XBase<Sorvex::TInterfaceList<ICharset>> {
public:
    // Over the resource's entries: 0 left out, the rest by `nameOf`; `extra` (not 0) is added.
    XSimpleCharset(const std::vector<uint16_t>& entries, const TCharsetEntryName& nameOf,
                   uint32_t extra = 0);

    int32_t CountCharacters() override { return int32_t(atoms.size()); }
    bool ContainsCharacter(uint32_t nameAtom) override { return atoms.count(nameAtom) != 0; }

private:
    ~XSimpleCharset() override = default;

    std::unordered_set<uint32_t> atoms;
};

// A word of the weight list and its weight; the list's entries read "word;weight".
struct TWeightWord {
    std::u16string word;
    int16_t weight = 0;
};

class XTPXServiceImpl final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXService>> {
public:
    // Reads the four style-word lists of the module's domain and takes the glyph-name table of
    // the process-wide registry (made now when it is not); the service pointer names this one.
    XTPXServiceImpl();

    IVLUnknown* CreateText(bool useStyleMetrics, const TGUID& iid) override;
    IVLUnknown* CreateTrueTypeFontHandler(IVLUnknown* tableSource, const TGUID& iid) override;
    IVLUnknown* AcquireGlyphNameService(const TGUID& iid) override;
    // 'PsNa' 21500 + charset (21523 for 24); a missing resource throws 0x8003B018.
    void GetCharsetTable(int32_t charset, int32_t* table) override;
    // A missing resource throws 0x8003B018.
    IVLUnknown* CreateCharset(int32_t kind, const TGUID& iid) override;
    IVLUnknown* AcquireReplacementCharacters(const TGUID& iid) override;

    // Of a style name (an atom of the program's string table): isWholeWord 2 when the first
    // listed style word found in it is the whole name, 1 when it is part of it, else 0;
    // hasListedWord whether a further style word occurs; weight that of the longest weight
    // word in it (0 for none). Each pointer may be null.
    void ClassifyStyleName(uint32_t atom, char* isWholeWord, char* hasListedWord, int16_t* weight);
    // Negative when A sorts first: +-10 for a difference of family order, kind or style-word
    // rank, +-1 for an alphabetical difference, 0 for equal names.
    int32_t CompareStyleNames(uint32_t atomA, int32_t kindA, uint32_t atomB, int32_t kindB);
    // The same over the names themselves.
    int32_t CompareStyleNameTexts(const CStr& a, int32_t kindA, const CStr& b, int32_t kindB);
    void ClassifyStyleNameText(const CStr& name, char* isWholeWord, char* hasListedWord,
                               int16_t* weight);

    // The words of the four lists as read.
    const std::vector<std::u16string>& FamilyOrderWords() const { return familyOrder; }
    const std::vector<TWeightWord>& WeightWords() const { return weights; }

    // The one service while it lives, else null.
    static XTPXServiceImpl* Instance() { return sInstance; }

private:
    ~XTPXServiceImpl() override;

    // The glyph-name atom of a charset entry: list 21501's numbers through the registry,
    // those from 500 on by their name in list 21502 (interned when new).
    uint32_t EntryName(uint16_t entry);
    uint32_t EuroAtom();
    std::vector<uint16_t> CharsetEntries(int16_t resource, int32_t cap);

    TempRef<IVLUnknown> replacements;
    std::vector<std::u16string> familyOrder;
    std::vector<std::u16string> styleWords;
    std::vector<TWeightWord> weights;
    std::vector<std::u16string> furtherStyleWords;
    // List 21502's names, read on the first entry that needs one.
    std::vector<std::string> furtherGlyphNames;
    bool furtherGlyphNamesRead = false;

    static XTPXServiceImpl* sInstance;
};

} // namespace TPX
