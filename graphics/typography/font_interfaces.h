// The interfaces of the typography extension's font service that the program calls, and the
// identifiers under which the service registry keeps the extension's services. The extension
// implements them; the program sees fonts only through them.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>

class CStr;
class TValue;
struct TCharStyleMetric;
namespace Sorvex {
class ITaggedAccess;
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
// {5B0C3E61-8E2F-4E0B-9C1D-2A7F4C6D8E90}
inline constexpr TGUID IID_IFontLookupInfo = {
    0x5B0C3E61, 0x8E2F, 0x4E0B, {0x9C, 0x1D, 0x2A, 0x7F, 0x4C, 0x6D, 0x8E, 0x90}};
// {360D215E-FA51-11D7-8977-000A958A2DE0}
inline constexpr TGUID IID_ICommonUIFontInstance = {
    0x360D215E, 0xFA51, 0x11D7, {0x89, 0x77, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// Name tags of a font's strings.
constexpr uint32_t kNameFull = 0xA7017;
constexpr uint32_t kNameLegacyFamily = 0xA7027;
constexpr uint32_t kNameFamily = 0xA7037;
constexpr uint32_t kNameStyle = 0xA7047;
constexpr uint32_t kNameUniqueIdentifier = 0xA7057;
constexpr uint32_t kNamePostScript = 0xA7067;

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
    // The name of a font as menus and lists show it, made from its own name in `name`
    // (changed in place; answers `name`).
    virtual CStr* DisplayName(CStr* name) { return name; }

protected:
    ~IFontService() = default;
};

// A font's names as atoms of the program's string table (0: no such name).
class IFontAccess : public IVLUnknown {
public:
    virtual uint32_t FamilyAtom() = 0;
    // The typeface's name within its family (its style name).
    virtual uint32_t TypeFaceAtom() = 0;
    virtual uint32_t FullNameAtom() = 0;
    virtual uint32_t PostScriptNameAtom() = 0;
    virtual uint32_t NameAtom(uint32_t nameTag, int32_t reserved) = 0;
    // Whether `other` is the same font. A font that cannot tell answers for itself only.
    virtual bool IsSameFont(IVLUnknown* other) {
        IVLUnknown* access = other ? other->AcquireInterface(IID_IFontAccess) : nullptr;
        if (access) access->Release();
        return access == this;
    }
    // The same font as a member of `collection`, as `iid` (one reference), or null. A font
    // outside collections answers itself.
    virtual IVLUnknown* AcquireInstanceInCollection(IVLUnknown* collection, const TGUID& iid) {
        (void)collection;
        return AcquireInterface(iid);
    }
    // Writes what finds the font again (its names, style, encoding) as tagged elements.
    virtual void WriteDescription(Sorvex::ITaggedAccess* into) { (void)into; }
    // The font's name into `into` (emptied when it has none); answers `into`.
    virtual CStr* GetName(CStr* into) { return into; }
    // The family the font belongs to, as `iid` (one reference); a font that cannot tell
    // answers null.
    virtual IVLUnknown* AcquireFamily(const TGUID& iid) {
        (void)iid;
        return nullptr;
    }
    // Whether the font draws symbols rather than the characters of an encoding.
    virtual bool IsSymbolFont() { return false; }
    // The character mapping of `kind` (`kMapperCurrent`, `kMapperVersion5`) as `iid` (one
    // reference), or null when the font shows the characters as they are.
    virtual IVLUnknown* AcquireMapping(int32_t kind, const TGUID& iid) {
        (void)kind, (void)iid;
        return nullptr;
    }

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
    virtual bool GetMetrics(Fixed size, TCharStyleMetric* out) {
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

// What the font service reads of a stored font description while it looks for the font.
class IFontLookupInfo : public IVLUnknown {
public:
    virtual bool HasElement(uint32_t tag) = 0;
    // The element as a value; false when it is missing.
    virtual bool ReadValue(uint32_t tag, TValue* out) = 0;
    virtual bool ReadShort(uint32_t tag, int16_t* out) = 0;
    virtual bool ReadLong(uint32_t tag, int32_t* out) = 0;
    virtual bool ReadCode(uint32_t tag, uint32_t* out) = 0;
    // The element as a string (one reference), or null.
    virtual CStr* ReadString(uint32_t tag) = 0;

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

protected:
    ~IFontInstanceCollection() = default;
};

// ---- measuring a font for the metric tables ----

// {07F5717C-8363-455F-8A6D-80DFD2AA8A4B}
inline constexpr TGUID IID_IFontMetricSource = {
    0x07F5717C, 0x8363, 0x455F, {0x8A, 0x6D, 0x80, 0xDF, 0xD2, 0xAA, 0x8A, 0x4B}};
// {EBBFAA19-A406-4E79-9D51-61E12A550CBA}
inline constexpr TGUID IID_ICharacterMapper = {
    0xEBBFAA19, 0xA406, 0x4E79, {0x9D, 0x51, 0x61, 0xE1, 0x2A, 0x55, 0x0C, 0xBA}};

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
class ICharacterMapper : public IVLUnknown {
public:
    // Maps `count` characters in place; answers whether any of them changed.
    virtual bool MapCharacters(char16_t* characters, int32_t count) = 0;

protected:
    ~ICharacterMapper() = default;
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

// A family of faces.
class IFontFamily : public IVLUnknown {
public:
    // The two masks of style bits that choosing another face of the family can change; a bit
    // in both is one the family has faces for.
    virtual void GetStyleMasks(uint32_t* first, uint32_t* second) = 0;
    // The face of the family that best shows `styleBits`, as `iid` (one reference), or null.
    virtual IVLUnknown* AcquireFaceForStyle(uint32_t styleBits, const TGUID& iid) = 0;

protected:
    ~IFontFamily() = default;
};

} // namespace TPX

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
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontMetricSource>) {
    return TPX::IID_IFontMetricSource;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ICharacterMapper>) {
    return TPX::IID_ICharacterMapper;
}
