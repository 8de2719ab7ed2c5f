// The interfaces of the typography extension's font service that the program calls, and the
// identifiers under which the service registry keeps the extension's services. The extension
// implements them; the program sees fonts only through them.
#pragma once

#include "core/kernel/as_text.h"
#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>
#include <memory>
#include <string>

class CStr;
class TValue;
struct TCharStyleMetric;
struct TResSpec;
namespace Sorvex {
class IListProvider;
class ITaggedAccess;
} // namespace Sorvex
namespace HostGraphics {
class TFont;
}

namespace TPX {

// {FC04A005-198B-11D7-9E32-000A27E132D0}: the typography service.
inline constexpr TGUID kTPXServiceId = {
    0xFC04A005, 0x198B, 0x11D7, {0x9E, 0x32, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {DAEE82F9-DF85-11D7-8A25-000A958A2DE0}: the font service, which also answers the fonts of the
// user-interface text styles.
inline constexpr TGUID kFontServiceId = {
    0xDAEE82F9, 0xDF85, 0x11D7, {0x8A, 0x25, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// {60148757-6C28-4ED5-A7DF-4DB58CE150BD}
inline constexpr TGUID IID_IFontService = {
    0x60148757, 0x6C28, 0x4ED5, {0xA7, 0xDF, 0x4D, 0xB5, 0x8C, 0xE1, 0x50, 0xBD}};
// {86DB882B-0E00-11D8-A193-000A958A2DE0}
inline constexpr TGUID IID_IFontAccess = {
    0x86DB882B, 0x0E00, 0x11D8, {0xA1, 0x93, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {F33F2896-DF85-11D7-8798-000A958A2DE0}
inline constexpr TGUID IID_IFontInstance = {
    0xF33F2896, 0xDF85, 0x11D7, {0x87, 0x98, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {07F13AE6-47A6-11D9-B6BF-000A95A27B30}
inline constexpr TGUID IID_IFontInstanceCollection = {
    0x07F13AE6, 0x47A6, 0x11D9, {0xB6, 0xBF, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {36B62CF6-1F63-11D8-A8D9-000A958A2DE0}
inline constexpr TGUID IID_IFontLookupInfo = {
    0x36B62CF6, 0x1F63, 0x11D8, {0xA8, 0xD9, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {360D215E-FA51-11D7-8977-000A958A2DE0}
inline constexpr TGUID IID_ICommonUIFontInstance = {
    0x360D215E, 0xFA51, 0x11D7, {0x89, 0x77, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// {1B736B22-49F6-11D9-BF75-000A95A27B30}
inline constexpr TGUID IID_IFontServiceForInstanceCollection = {
    0x1B736B22, 0x49F6, 0x11D9, {0xBF, 0x75, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {ED05D83E-DF85-11D7-A42F-000A958A2DE0}
inline constexpr TGUID IID_ITypeFace = {
    0xED05D83E, 0xDF85, 0x11D7, {0xA4, 0x2F, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {7B42C7F8-49CD-11D9-985C-000A95A27B30}
inline constexpr TGUID IID_IFontFamilyListProviderAccess = {
    0x7B42C7F8, 0x49CD, 0x11D9, {0x98, 0x5C, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {2E4B1D8A-F81E-11D8-9C51-000A95A27B30}
inline constexpr TGUID IID_IGetKernPairsAccess = {
    0x2E4B1D8A, 0xF81E, 0x11D8, {0x9C, 0x51, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// The text form of a font (its full name).
using Sorvex::IID_IAsText;
// The program's font handles of a font: {45C70734-4400-4348-BFB5-0CB33968C15D} for typefaces
// and instances, {C4363950-EA59-493E-936C-116171CEF2E1} for document instances,
// {514A5DA6-CBB0-4ED3-B509-46CD09CBFA07} for user-interface instances.
inline constexpr TGUID IID_IWinFontRefAccess = {
    0x45C70734, 0x4400, 0x4348, {0xBF, 0xB5, 0x0C, 0xB3, 0x39, 0x68, 0xC1, 0x5D}};
inline constexpr TGUID IID_IWinFontInstanceAccess = {
    0xC4363950, 0xEA59, 0x493E, {0x93, 0x6C, 0x11, 0x61, 0x71, 0xCE, 0xF2, 0xE1}};
inline constexpr TGUID IID_IWinUIFontInstanceAccess = {
    0x514A5DA6, 0xCBB0, 0x4ED3, {0xB5, 0x09, 0x46, 0xCD, 0x09, 0xCB, 0xFA, 0x07}};
// {7EB7C833-845F-11D7-8825-000393B0893C}: the service's window procedure, which hears of
// font changes.
inline constexpr TGUID IID_IWindowProc = {
    0x7EB7C833, 0x845F, 0x11D7, {0x88, 0x25, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// Name tags of a font's strings (and of its style bits and legacy font number).
constexpr uint32_t kNameFull = 0xA7017;
constexpr uint32_t kNameLegacyFamily = 0xA7027;
constexpr uint32_t kNameFamily = 0xA7037;
constexpr uint32_t kNameStyle = 0xA7047;
constexpr uint32_t kNameUniqueIdentifier = 0xA7057;
constexpr uint32_t kNamePostScript = 0xA7067;
constexpr uint32_t kNameLegacyFontNumber = 0xA7077;
constexpr uint32_t kFontStyleBitsTag = 0x7A09A;

// Style bits of fonts (those of the program's character styles).
constexpr int32_t kFontStyleBold = 0x0001;
constexpr int32_t kFontStyleItalic = 0x0002;
constexpr int32_t kFontStyleOutline = 0x0008;
constexpr int32_t kFontStyleShadow = 0x0010;
constexpr int32_t kFontStyleStrikeOut = 0x0200;
constexpr int32_t kFontStyleUnderline = 0x8000;
// The bits a font instance can make up when its typeface lacks them.
constexpr int32_t kFontStylesSynthesizable = 0x1B;

// Bit 0 of a lookup's flags: no substitute, null when no typeface fits.
constexpr int32_t kLookupNoSubstitute = 0x1;
// Flags of IFontAccess::AcquireStyledFont: synthesize what the typeface lacks, stay with it.
constexpr int32_t kStyledFontSynthesize = 0x4;
constexpr int32_t kStyledFontSameTypeFace = 0x8;

// Kinds of Windows logical font record of AcquireFontInstanceForRecord.
constexpr int32_t kRecordLogFontA = 1;
constexpr int32_t kRecordLogFontW = 2;
constexpr int32_t kRecordEnumLogFontExA = 3;
constexpr int32_t kRecordEnumLogFontExW = 4;

// The font lists' element text (0x6A03A) of an element the document uses is a record of the
// text and its text style: the style bits (a word, value type 0xA4000) with bold set.
constexpr uint32_t kFontListElementText = 0x6A03A;
constexpr uint32_t kFontListElementTextStyle = kFontStyleBitsTag;
constexpr uint32_t kTypeFontListTextStyle = 0xA4000;
constexpr int32_t kFontListInUseTextStyle = kFontStyleBold;

// Appends the element text that `text` holds (the text, or a list whose first element it is)
// to `out`: the text itself, or for an element in use the record of it and its text style.
void AppendFontListText(TValue* out, const TValue& text, bool inUse);
// The text of a font list's answer for kFontListElementText; `inUse` (when given) tells
// whether the answer marks the element as one the document uses.
std::u16string FontListElementText(const TValue& answer, bool* inUse);
// The same read from element `index` of `list`; `answered` (when given) tells whether the
// element has a text at all (the separator of a font list has none).
std::u16string FontListElementTextAt(Sorvex::IListProvider* list, int32_t index, bool* inUse,
                                     bool* answered = nullptr);

// Failures of the font service.
constexpr int32_t kStatusFontNoObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusFontIndexRange = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusFontNotSupported = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusNoFontHandler = static_cast<int32_t>(0x8313A048);

// The line metrics of a font at a size, 16.16 points.
struct TFontLineMetrics {
    Fixed ascent = 0;
    Fixed descent = 0;
    Fixed lineHeight = 0;
    Fixed lineDescent = 0;
    Fixed emWidth = 0;     // the advance of "M"
    Fixed figureWidth = 0; // the advance of "0"
};

// Match levels of a font instance: how well it fits what was asked for.
constexpr int32_t kMatchExact = 0;
constexpr int32_t kMatchFamilyAndStyle = 5;
constexpr int32_t kMatchWeak = 20;
constexpr int32_t kMatchSubstitute = 30;

class IFontService : public IVLUnknown {
public:
    // Lists the installed fonts and makes the default collection; called once, when the
    // typography service and the loom exist.
    virtual void StartUp() = 0;
    // A new, empty font-instance collection as `iid`, or null.
    virtual IVLUnknown* CreateFontInstanceCollection(const TGUID& iid) = 0;
    // The service's own collection as `iid` (one reference), or null.
    virtual IVLUnknown* AcquireDefaultCollection(const TGUID& iid) = 0;
    virtual double DefaultTextSize() = 0;
    // The font of user-interface text style `kind` (1..24) as `iid` (one reference); never null
    // while any typeface is installed.
    virtual IVLUnknown* AcquireUIFontInstance(int32_t kind, const TGUID& iid) = 0;
    // Beyond the service's own slots, for the program: the name of a font as menus and lists
    // show it, made from its own name in `name` (changed in place; answers `name`).
    virtual CStr* DisplayName(CStr* name) { return name; }
    // The installed families in name order as a list provider (IListProvider, each element a
    // family), as `iid` (one reference); null when the service keeps no such list.
    virtual IVLUnknown* AcquireFamiliesList(const TGUID& iid) {
        (void)iid;
        return nullptr;
    }

protected:
    ~IFontService() = default;
};

// The program's font service (one reference), from the service registry; null while no module
// has registered one.
IFontService* AcquireFontService();

// The application properties the font service answers with its font lists: the installed
// families as a two-level list (the first and the third, for the font menus and palettes) and
// the installed typefaces as a flat list.
constexpr uint32_t kPropInstalledFamilies = 0x22F01B;
constexpr uint32_t kPropInstalledTypeFaces = 0x22F02B;
constexpr uint32_t kPropInstalledFamiliesAgain = 0x22F03B;

// The list the application answers for one of those properties, as `iid` (one reference);
// null without an application or a font service. The font service is made on the way when the
// application does not know the property yet; an error the property answers is thrown.
IVLUnknown* AcquireApplicationFontList(uint32_t property, const TGUID& iid);

// A typeface or a font instance: its names as atoms of the program's string table (0: no such
// name), style bits, metrics, family, handler and the instances made of it.
class IFontAccess : public IVLUnknown {
public:
    virtual uint32_t FamilyAtom() = 0;
    // The typeface's name within its family (its style name).
    virtual uint32_t TypeFaceAtom() = 0;
    virtual uint32_t FullNameAtom() = 0;
    virtual uint32_t PostScriptNameAtom() = 0;
    // 0 for an unknown tag or a missing name.
    virtual uint32_t NameAtom(uint32_t nameTag, int32_t reserved) = 0;
    // The list icon of the font's kind; null `out` throws 0x80041018.
    virtual void GetIcon(TResSpec* out);
    // out[0] the typeface's own style bits, out[1] the synthesized ones (`out` may be null);
    // answers their union.
    virtual int32_t GetStyleBits(int32_t out[2]) {
        if (out) out[0] = out[1] = 0;
        return 0;
    }
    // The line metrics at `size` points; nothing is written when the font cannot measure.
    virtual void GetMetrics(float size, int32_t reserved, TFontLineMetrics* out) {
        (void)size, (void)reserved, (void)out;
    }
    // The installed family of the typeface as `iid` (one reference), or null.
    virtual IVLUnknown* AcquireFamily(const TGUID& iid) {
        (void)iid;
        return nullptr;
    }
    // The typeface object itself as `iid`.
    virtual IVLUnknown* AcquireTypeFace(const TGUID& iid) {
        (void)iid;
        return nullptr;
    }
    // Writes the font's names and style bits into a tagged font record (ITaggedAccess) or a
    // dictionary; null throws 0x80041018.
    virtual void Describe(IVLUnknown* target);
    // Whether `other` is the same font. A font that cannot tell answers for itself only.
    virtual bool IsEquivalent(IVLUnknown* other) {
        IVLUnknown* access = other ? other->AcquireInterface(IID_IFontAccess) : nullptr;
        if (access) access->Release();
        return access == this;
    }
    // An instance of this font with its own style bits in `collection` (null: the default
    // collection), as `iid`. A font outside collections answers itself.
    virtual IVLUnknown* AcquireInstance(IVLUnknown* collection, const TGUID& iid) {
        (void)collection;
        return AcquireInterface(iid);
    }
    // The same with `addStyles` added.
    virtual IVLUnknown* AcquireInstanceWithStyles(IVLUnknown* collection, int32_t addStyles,
                                                  const TGUID& iid) {
        (void)addStyles;
        return AcquireInstance(collection, iid);
    }
    // The family member that best carries `styleBits` (kStyledFont... flags), or null.
    virtual IVLUnknown* AcquireStyledFont(int32_t styleBits, int32_t flags, const TGUID& iid) {
        (void)styleBits, (void)flags, (void)iid;
        return nullptr;
    }
    // The font handler of the typeface; a typeface without one throws 0x8313A048.
    virtual IVLUnknown* AcquireFontHandler(const TGUID& iid);
    // Whether the font draws symbols rather than the characters of an encoding.
    virtual bool IsSymbolFont() { return false; }
    // The character mapping of `kind` (`kMapperCurrent`, `kMapperVersion5`) of a symbol font as
    // `iid` (one reference), or null when the font shows the characters as they are.
    virtual IVLUnknown* AcquireSymbolMapping(int32_t kind, const TGUID& iid) {
        (void)kind, (void)iid;
        return nullptr;
    }
    // A symbol font whose mapping leaves some of the characters 32 to 126 without a glyph.
    virtual bool NeedsSymbolMapping() { return false; }

    // Beyond the service's own slots, for the program: the font's name (its text form) into
    // `into` (emptied when it has none); answers `into`.
    virtual CStr* GetName(CStr* into) { return into; }

protected:
    ~IFontAccess() = default;
};

// A font at a size and style, as the font service hands it out.
class IFontInstance : public IVLUnknown {
public:
    virtual int32_t MatchLevel() = 0;
    // The style bits synthesized because the typeface lacks them.
    virtual int32_t GetSyntheticStyles() = 0;
    // The owning collection as `iid`; null for an instance outside collections.
    virtual IVLUnknown* AcquireCollection(const TGUID& iid) = 0;
    virtual void SetTypeFace(IVLUnknown* typeFace, int32_t matchLevel) = 0;
    virtual IVLUnknown* AcquireCopyInCollection(IVLUnknown* collection, const TGUID& iid) = 0;
    // An instance with a glyph for the UTF-16 character, or null.
    virtual IVLUnknown* AcquireInstanceForCharacter(const char16_t* character, int32_t flags,
                                                    const TGUID& iid, int16_t* matchLevel) = 0;
    virtual int32_t GetGeneration() = 0;
    virtual int32_t SetUsed(bool used) = 0;
    virtual bool IsUsed() = 0;

    // Beyond the service's own slots, for the program's character styles.
    // Above 0 while the font is not installed and another stands in for it.
    virtual int32_t MissingParts() { return 0; }
    // The style bits the face has of itself (bold for a bold face).
    virtual uint32_t OwnStyleBits() { return 0; }
    // The face of the same family that best shows `styleBits` (mode 4 or 8), as `iid` with one
    // reference; null when the family offers none.
    virtual IVLUnknown* AcquireFaceForStyle(uint32_t styleBits, int32_t mode, const TGUID& iid) {
        (void)styleBits, (void)mode, (void)iid;
        return nullptr;
    }
    // The character metric of the face at `size` (16.16 points): ascent, descent, height,
    // depth below the base line, average and maximum character width. False when the font
    // cannot measure.
    virtual bool GetCharStyleMetric(Fixed size, TCharStyleMetric* out) {
        (void)size, (void)out;
        return false;
    }

protected:
    ~IFontInstance() = default;
};

// The font of a user-interface text style.
class ICommonUIFontInstance : public IVLUnknown {
public:
    // The size in pixels at 96 dots per inch.
    virtual double GetSize() = 0;
    virtual int32_t GetStyleBits() = 0;
    // A font of the same typeface and styles for document text, as `iid`.
    virtual IVLUnknown* AcquireDocumentInstance(const TGUID& iid) = 0;

protected:
    ~ICommonUIFontInstance() = default;
};

// What the font service reads of a font description while it looks for the font.
class IFontLookupInfo : public IVLUnknown {
public:
    virtual bool Has(uint32_t tag) = 0;
    // The element as a value; false when it is missing.
    virtual bool GetValue(uint32_t tag, TValue* out) = 0;
    // A 16-bit integer (the legacy font number of kNameLegacyFontNumber).
    virtual bool GetShort(uint32_t tag, int16_t* out) = 0;
    // A plain 32-bit integer.
    virtual bool GetInteger(uint32_t tag, int32_t* out) = 0;
    // A 32-bit word stored as a code (the style bits of kFontStyleBitsTag).
    virtual bool GetLong(uint32_t tag, int32_t* out) = 0;
    // The name of the tag as a string (one reference), or null.
    virtual CStr* GetName(uint32_t nameTag) = 0;

protected:
    ~IFontLookupInfo() = default;
};

// The fonts of a document: all its font lookups go through one collection.
class IFontInstanceCollection : public IVLUnknown {
public:
    // The font a stored description names (or what stands in for it), as `iid`; null when
    // nothing can stand in.
    virtual IVLUnknown* FindInstance(IFontLookupInfo* info, const TGUID& iid) = 0;
    // The font a value names (a font, a font name, a description record), found or made, as
    // `iid`; null when none.
    virtual IVLUnknown* AcquireFontInstance(const TValue* value, const uint32_t* options,
                                            const TGUID& iid) = 0;
    // The font lists of the collection's document, as `iid` (one reference), or null: the
    // families the document uses (each with its typefaces); all installed families with those
    // the document uses marked; the used families, a separator and all families in one list.
    // Each tells its observers when the document starts or stops using a font.
    virtual IVLUnknown* AcquireUsedFontsList(const TGUID& iid) {
        (void)iid;
        return nullptr;
    }
    virtual IVLUnknown* AcquireAllFontsList(const TGUID& iid) {
        (void)iid;
        return nullptr;
    }
    virtual IVLUnknown* AcquireBothFontsList(const TGUID& iid) {
        (void)iid;
        return nullptr;
    }

protected:
    ~IFontInstanceCollection() = default;
};

// ---- measuring a font for the metric tables ----

// {07F5717C-8363-455F-8A6D-80DFD2AA8A4B}
inline constexpr TGUID IID_IFontMetricSource = {
    0x07F5717C, 0x8363, 0x455F, {0x8A, 0x6D, 0x80, 0xDF, 0xD2, 0xAA, 0x8A, 0x4B}};
// {E82C374F-135D-11D8-A0C9-000A958A2DE0}
inline constexpr TGUID IID_IUCS2Mapper = {
    0xE82C374F, 0x135D, 0x11D8, {0xA0, 0xC9, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// The four vertical measures of a font, in the order the font service gives them.
constexpr int kVerticalAscent = 0;
constexpr int kVerticalLineHeight = 1; // ascent, descent and the leading outside them
constexpr int kVerticalDescent = 2;
constexpr int kVerticalLeading = 3;
constexpr int kVerticalMeasureCount = 4;

// Character mapper selectors: the font's current mapping, and the one documents of the
// previous format were written with.
constexpr int32_t kMapperCurrent = 0;
constexpr int32_t kMapperVersion5 = 1;

// A kerning pair of a font by characters; the amount per em (1.0 = the em).
struct TFontCharPair {
    char16_t first = 0;
    char16_t second = 0;
    float amount = 0;
};

// Maps the characters a text is stored with to those the font shows them with.
class IUCS2Mapper : public IVLUnknown {
public:
    // Maps `count` characters in place; answers whether any of them changed.
    virtual bool MapCharacters(char16_t* characters, int32_t count) = 0;

protected:
    ~IUCS2Mapper() = default;
};

// What the metric tables read of an installed font: advances, vertical measures and kerning
// pairs, unhinted, from the font's own tables.
class IFontMetricSource : public IVLUnknown {
public:
    // The four vertical measures at `size` (16.16 points); false when the font cannot measure.
    virtual bool VerticalMeasures(Fixed size, Fixed out[kVerticalMeasureCount]) = 0;
    // The glyph of each of `count` characters, 0 where the font has none.
    virtual void GlyphsOf(const char16_t* characters, int32_t count, uint32_t* glyphs) = 0;
    // The advance of a glyph per em; false for a glyph the font does not have.
    virtual bool AdvancePerEm(uint32_t glyph, float* advance) = 0;
    // Up to `room` characters that may stand for `character` where the font lacks it, best
    // first; answers how many there are.
    virtual int32_t Substitutes(char16_t character, char16_t* out, int32_t room) = 0;
    // Whether the font has a source of kerning pairs at all.
    virtual bool HasKernPairs() = 0;
    // Up to `room` kerning pairs, sorted by first then second character; answers how many the
    // font has.
    virtual int32_t KernPairs(TFontCharPair* out, int32_t room) = 0;
    // Whether the widths at `size` are the widths per em scaled.
    virtual bool ScalesLinearly(Fixed size) = 0;

protected:
    ~IFontMetricSource() = default;
};

// {E7371C6E-DF85-11D7-8E58-000A958A2DE0}
inline constexpr TGUID IID_IFontFamily = {
    0xE7371C6E, 0xDF85, 0x11D7, {0x8E, 0x58, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// A family of typefaces (an installed family, or a document's family instance).
class IFontFamily : public IVLUnknown {
public:
    virtual uint32_t FamilyAtom() = 0;
    // The same atom.
    virtual uint32_t NameAtom() { return FamilyAtom(); }
    // Null `out`: the number of typefaces; else copies at most `max` typeface atoms in list
    // order and answers how many.
    virtual int32_t GetTypeFaceAtoms(uint32_t* out, int32_t max);
    virtual void GetIcon(TResSpec* out);
    // The best member for a typeface name (0: any) and style bits (null: the family's
    // plainest), as `iid` (one reference); null when the family has none.
    virtual IVLUnknown* AcquireMatchingInstance(uint32_t typeFaceAtom, const int32_t* styleBits,
                                                int32_t reserved, const TGUID& iid) = 0;
    // out[0] the union of the members' style bits, out[1] the union of their complements: a
    // bit in both is one that choosing another member switches.
    virtual void GetStyleCoverage(int32_t out[2]) = 0;
    virtual int32_t TypeFaceCount() { return GetTypeFaceAtoms(nullptr, 0); }
    // An index outside throws 0x800CE018.
    virtual uint32_t TypeFaceAtomAt(int32_t index);
    virtual IVLUnknown* AcquireTypeFaceAt(int32_t index, const TGUID& iid);
    // Appends the typeface names as strings to the list value.
    virtual void AppendTypeFaceNames(TValue* list) { (void)list; }
    // `out` becomes this IFontFamily; null throws 0x80041018.
    virtual void AsValue(TValue* out);
    virtual IVLUnknown* AcquireTypeFaceByName(const TValue* name, const TGUID& iid) {
        (void)name, (void)iid;
        return nullptr;
    }
    virtual IVLUnknown* AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) {
        (void)atom, (void)iid;
        return nullptr;
    }

protected:
    ~IFontFamily() = default;
};

// The collection side of the font service: a collection's lookups go through here with the
// collection as last argument (null: the service's default collection). In the lookups, flag
// kLookupNoSubstitute answers null where only a substitute would fit; equal requests in one
// collection answer the same instance.
class IFontServiceForInstanceCollection : public IVLUnknown {
public:
    virtual void AddCollection(IVLUnknown* collection) = 0;
    virtual void RemoveCollection(IVLUnknown* collection) = 0;
    // `source` offers IFontLookupInfo.
    virtual IVLUnknown* AcquireFontInstanceForLookup(IVLUnknown* source, int32_t flags,
                                                     const TGUID& iid, IVLUnknown* collection) = 0;
    // `value` holds a font instance, a typeface, a family, a font record or a font name.
    virtual IVLUnknown* AcquireFontInstanceForValue(const TValue* value, int32_t reserved,
                                                    int32_t* styleBits, int32_t flags,
                                                    const TGUID& iid, IVLUnknown* collection) = 0;
    // The typeface whose name of `nameTag` (full, unique or PostScript name) is `name`.
    virtual IVLUnknown* AcquireFontInstanceByName(const CStr* name, uint32_t nameTag,
                                                  int32_t styleBits, int32_t flags,
                                                  const TGUID& iid, IVLUnknown* collection) = 0;
    // The best typeface for a Windows logical font record of `kind` (kRecord...); other kinds
    // throw 0x8003B018.
    virtual IVLUnknown* AcquireFontInstanceForRecord(const void* logFont, int32_t kind,
                                                     int32_t flags, const TGUID& iid,
                                                     IVLUnknown* collection) = 0;
    // The document default font.
    virtual IVLUnknown* AcquireDefaultFontInstance(const TGUID& iid, IVLUnknown* collection) = 0;

protected:
    ~IFontServiceForInstanceCollection() = default;
};

// A typeface.
class ITypeFace : public IVLUnknown {
public:
    // The sfnt table access of a TrueType typeface (ITTTableDataAccess); null for others.
    virtual IVLUnknown* AcquireTableDataAccess(const TGUID& iid) = 0;

protected:
    ~ITypeFace() = default;
};

// The installed-families list.
class IFontFamilyListProviderAccess : public IVLUnknown {
public:
    virtual uint32_t FamilyAtomAt(int32_t index) = 0;
    // -1 when absent.
    virtual int32_t IndexOfFamily(uint32_t familyAtom) = 0;

protected:
    ~IFontFamilyListProviderAccess() = default;
};

// The way from a typeface to its kerning pairs (the handler's IGetKernPairs).
class IGetKernPairsAccess : public IVLUnknown {
public:
    // The font's kerning as `iid` (one reference), or null when it has none.
    virtual IVLUnknown* AcquireKernPairs(const TGUID& iid) = 0;

protected:
    ~IGetKernPairsAccess() = default;
};

} // namespace TPX

namespace Sorvex::Win {

// The platform fonts of a typeface or font instance.
class IWinFontRefAccess : public IVLUnknown {
public:
    // Kept for the slot order; answers 0.
    virtual int32_t Reserved3() { return 0; }
    // A GDI+ font of the font's family at `size` pixels with its bold and italic, owned by the
    // caller; null when the font has no GDI+ family. A font instance leaves out the made-up
    // styles named in `exclude`; GDI+ failures are thrown.
    virtual std::unique_ptr<HostGraphics::TFont> CreateGdiplusFont(float size, int32_t exclude) = 0;

protected:
    ~IWinFontRefAccess() = default;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontService>) {
    return TPX::IID_IFontService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontAccess>) {
    return TPX::IID_IFontAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontInstance>) {
    return TPX::IID_IFontInstance;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontInstanceCollection>) {
    return TPX::IID_IFontInstanceCollection;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontLookupInfo>) {
    return TPX::IID_IFontLookupInfo;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontFamily>) {
    return TPX::IID_IFontFamily;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ICommonUIFontInstance>) {
    return TPX::IID_ICommonUIFontInstance;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontServiceForInstanceCollection>) {
    return TPX::IID_IFontServiceForInstanceCollection;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITypeFace>) {
    return TPX::IID_ITypeFace;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontFamilyListProviderAccess>) {
    return TPX::IID_IFontFamilyListProviderAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontMetricSource>) {
    return TPX::IID_IFontMetricSource;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IUCS2Mapper>) {
    return TPX::IID_IUCS2Mapper;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IGetKernPairsAccess>) {
    return TPX::IID_IGetKernPairsAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IWinFontRefAccess>) {
    return TPX::IID_IWinFontRefAccess;
}
