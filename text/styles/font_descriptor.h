// CFontDescriptor: one font a document uses, kept as an entry of its text style sheet. The
// entry holds the font's description as the font service wrote it (names, style, encoding), so
// that the font is found again when the document is opened elsewhere; at run time the entry is
// bound to a live font of the sheet's font collection. Character styles name fonts by the
// entry's index and hold one use of it per reference.
#pragma once

#include "components/styles/style.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"

#include <cstdint>
#include <string>

#include "graphics/typography/font_interfaces.h"

class CStr;
class CTextStyles;
class TRecord;
class TValue;
struct TGUID;
namespace Sorvex {
class ITaggedAccess;
}

constexpr uint32_t kCFontDescriptorClassTag = 0x147E842;
// Elements of a description: a match result (dropped before every match) and the font number.
constexpr uint32_t kFontElementMatch = 0xA7087;
constexpr uint32_t kFontElementNumber = 0xA7077;
// A font a value names that cannot be had, or a reference to an entry that is no font.
constexpr int32_t kStatusFontUnresolved = static_cast<int32_t>(0x81473018);
// A font description record, and the parameter (a tag value) under which a descriptor's
// properties name the elements of its description.
constexpr uint32_t kTypeFontDescription = 0xC1040;
constexpr uint32_t kFontDescriptionParam = 0x147E817;

// The description of a font entry as the font service reads it while it looks for the font.
// It reads the entry it is given (not owned) and keeps the last string it read.
class XTaggedAccessToFontInfo final : public TPX::IFontLookupInfo {
public:
    explicit XTaggedAccessToFontInfo(Sorvex::ITaggedAccess* entry) : entry(entry) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    bool Has(uint32_t tag) override;
    bool GetValue(uint32_t tag, TValue* out) override;
    // Each answers true only when the element reads as an integer of that width.
    bool GetShort(uint32_t tag, int16_t* out) override;
    bool GetInteger(uint32_t tag, int32_t* out) override;
    // A four-character code (value type 0xA4000).
    bool GetLong(uint32_t tag, int32_t* out) override;
    // The element as a string in the kept string (replaced first when another holder shares
    // it), with one reference; null when the entry has no string there.
    CStr* GetName(uint32_t tag) override;

private:
    ~XTaggedAccessToFontInfo() = default;
    template <class T>
    bool ReadSized(uint32_t tag, uint32_t type, T* out);

    int32_t refCount = 1;
    Sorvex::ITaggedAccess* entry; // not owned
    TempRef<CStr> cache;
};

class CFontDescriptor : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CFontDescriptor(const CObject* owner);
    ~CFontDescriptor() override;

    // Binds a newly entered descriptor to a font the caller holds: keeps the font's instance in
    // the sheet's collection, its match generation, and lets the font write its description
    // into the entry. A null font, or one the collection has no instance of, throws 0x80041018;
    // a font without the font-access interface the missing-interface error.
    void InitNewFont(IVLUnknown* font);
    // Matches the description against the collection's fonts, once until the description
    // changes: no font found throws 0x80041018.
    void Validate(uint16_t flags) override;
    // The matched font's interface `iid` (one reference), matching first when needed; null
    // without a font.
    IVLUnknown* AcquireInstance(const TGUID& iid);
    // Whether the font service has matched the description to another font since; the new
    // generation is kept. No font throws 0x80041018.
    bool CheckMatchGeneration();
    // The font's name as menus show it, into `into` (a new string when null).
    CStr* DisplayName(CStr* into);
    // The same of any font: its own name as the font service words it.
    static CStr* DisplayNameOf(IVLUnknown* font, CStr* into);
    // The family name of a character style's font: the name its font entry (or its nearest
    // base's) describes, else the live font's family or display name; empty when it has none.
    static std::u16string CharStyleFontName(CStyle* charStyle, CTextStyles* styles);
    // Appends the font to `list` as menus take it: its family (`family`; the font itself when
    // it cannot tell its family), or the font with its typeface; nothing without a font.
    void AddUIValue(bool family, TValue* list);
    // Whether the description's string `tag` equals `name`, case ignored.
    bool MatchName(uint32_t tag, const CStr& name);
    void SetUnused() { unused = true; }
    bool Unused() const { return unused; }
    // Matches the font when it is not matched; the value is not used.
    void AddStyleList(TValue* value);
    // Adds each element of a font description record (type 0xC1040) that the entry lacks,
    // except the match result: strings as Unicode, the font number as a 16-bit integer. Each
    // added element asks for a new match.
    void CompleteFont(const TRecord* record);
    // True when the entry lacks `tag`; else whether the element equals `value` (strings
    // compared without case).
    bool MatchValue(uint32_t tag, const TValue* value);
    // With a tag value 0x147E817 as the parameter, `tag` names an element of the description:
    // read (a string as a new string; 0 also when missing) or written (strings as Unicode).
    // Anything else is the style's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The sheet drops every run-time metric table of this font.
    void DeletingFromDocument() override;

    // The sheet's collection, or null.
    TPX::IFontInstanceCollection* Collection() const;

private:
    void DropInstance();
    // Reads the generation of the font's instance interface.
    void ReadGeneration();

    TPX::IFontAccess* instance = nullptr; // counted
    int32_t matchGeneration = 0;
    bool unused = false;
};
