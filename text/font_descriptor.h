// CFontDescriptor: one font a document uses, kept as an entry of its text style sheet. The
// entry holds the font's description as the font service wrote it (names, style, encoding), so
// that the font is found again when the document is opened elsewhere; at run time the entry is
// bound to a live font of the sheet's font collection. Character styles name fonts by the
// entry's index and hold one use of it per reference.
#pragma once

#include "components/styles/style.h"

#include <cstdint>

class CStr;
class CTextStyles;
class TValue;
struct TGUID;
namespace TPX {
class IFontAccess;
class IFontInstanceCollection;
} // namespace TPX

constexpr uint32_t kCFontDescriptorClassTag = 0x147E842;
// Elements of a description: a match result (dropped before every match) and the font number.
constexpr uint32_t kFontElementMatch = 0xA7087;
constexpr uint32_t kFontElementNumber = 0xA7077;
// A font a value names that cannot be had, or a reference to an entry that is no font.
constexpr int32_t kStatusFontUnresolved = static_cast<int32_t>(0x81473018);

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
    // Appends the font to `list` as menus take it: its family (`family`; the font itself when
    // it cannot tell its family), or the font with its typeface; nothing without a font.
    void AddUIValue(bool family, TValue* list);
    // Whether the description's string `tag` equals `name`, case ignored.
    bool MatchName(uint32_t tag, const CStr& name);
    void SetUnused() { unused = true; }
    bool Unused() const { return unused; }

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
