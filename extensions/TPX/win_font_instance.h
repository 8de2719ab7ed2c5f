// The fonts that styles hold: a typeface of the font service with the style bits that were
// asked for, some of them made up (bold, italic, outline, shadow) when the typeface lacks them.
// XWinDocFontInstance is a document's font: it belongs to a collection, remembers the names the
// document asked for, keeps working with a substitute while that font is missing, and finds it
// again when the installed fonts change.
#pragma once

#include "core/kernel/as_text.h"
#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"

#include <array>
#include <cstdint>
#include <map>

namespace TPX {

class THFontHolder;
class XFontFamilyInstance;
class XFontInstanceCollection;
class XWinFontService;
class XWinTypeFace;

// The Windows font handles of a font instance.
class IWinFontInstanceAccess : public IVLUnknown {
public:
    // A new handle holder (count 1) of the font at `size` pixels with `styleBits` added, or
    // null when no handle can be made.
    virtual THFontHolder* CreateHFont(float size, int32_t styleBits, int32_t reserved) = 0;

protected:
    ~IWinFontInstanceAccess() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IWinFontInstanceAccess>) {
    return TPX::IID_IWinFontInstanceAccess;
}

namespace TPX {

// The names of the made-up styles in an instance's typeface name: string 1 joins the
// typeface's style name (^0) with the styles (^1), string 2 separates the styles, string 3 + bit
// names the style of that bit.
constexpr int16_t kSyntheticStyleNameList = 21520;
constexpr int16_t kSyntheticStyleJoinIndex = 1;
constexpr int16_t kSyntheticStyleSeparatorIndex = 2;
constexpr int16_t kSyntheticStyleFirstNameIndex = 3;
// The list icon of a font that stands in for another.
constexpr int16_t kIconSubstitute = 755;
// The match level of a font found for a character the asked one lacks.
constexpr int32_t kCharacterFallbackLevel = 30;

class XWinFontInstance
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IWinFontInstanceAccess, Sorvex::Win::IWinFontRefAccess,
                                 Sorvex::IAsText, IFontInstance, IFontAccess>> {
public:
    // The typeface is counted; its font handler must exist (0x80041018 without) and is
    // prepared, and its pending cache entry completed.
    XWinFontInstance(XWinFontService* service, XWinTypeFace* typeFace, int32_t styleBits,
                     int32_t matchLevel);
    ~XWinFontInstance() override;

    // Finds the font again after the installed fonts changed; true when the typeface changed.
    virtual bool Relookup() = 0;
    // The service's typeface list changed: the per-character fallbacks are forgotten.
    void DropCharacterCache();
    // The service goes first: the instance asks nothing more of it.
    void ServiceGone() { service = nullptr; }

    XWinTypeFace* TypeFace() const { return typeFace; }
    int32_t SyntheticStyles() const { return synthesized; }

    // IFontAccess
    uint32_t FamilyAtom() override;
    // The typeface's style name; with made-up styles, that name joined with theirs.
    uint32_t TypeFaceAtom() override;
    uint32_t FullNameAtom() override;
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t nameTag, int32_t reserved) override;
    void GetIcon(TResSpec* out) override;
    int32_t GetStyleBits(int32_t out[2]) override;
    void GetMetrics(float size, int32_t reserved, TFontLineMetrics* out) override;
    IVLUnknown* AcquireFamily(const TGUID& iid) override;
    IVLUnknown* AcquireTypeFace(const TGUID& iid) override;
    void Describe(IVLUnknown* target) override;
    // The same object, or the same typeface with the same made-up styles, both exactly matched;
    // a typeface when it is this instance's, exactly matched and with nothing made up.
    bool IsEquivalent(IVLUnknown* other) override;
    IVLUnknown* AcquireFontHandler(const TGUID& iid) override;
    bool IsSymbolFont() override;
    IVLUnknown* AcquireSymbolMapping(int32_t kind, const TGUID& iid) override;
    bool NeedsSymbolMapping() override;
    CStr* GetName(CStr* into) override;

    // IFontInstance
    int32_t MatchLevel() override { return matchLevel; }
    int32_t GetSyntheticStyles() override { return synthesized; }
    IVLUnknown* AcquireCollection(const TGUID&) override { return nullptr; }
    void SetTypeFace(IVLUnknown* typeFace, int32_t matchLevel) override;
    IVLUnknown* AcquireCopyInCollection(IVLUnknown* collection, const TGUID& iid) override;
    // The installed typeface first covering the character, as a document instance of the
    // default collection (kept per character); null when none covers it.
    IVLUnknown* AcquireInstanceForCharacter(const char16_t* character, int32_t flags,
                                            const TGUID& iid, int16_t* matchLevel) override;
    int32_t GetGeneration() override { return 0; }
    int32_t SetUsed(bool) override { return 0; }
    bool IsUsed() override { return true; }
    int32_t MissingParts() override { return matchLevel > 0 ? 1 : 0; }
    uint32_t OwnStyleBits() override;
    // The family's member that best shows the bold and italic of `styleBits` (mode 4: what it
    // lacks made up; 8: this typeface with them made up); null when this instance shows them.
    IVLUnknown* AcquireFaceForStyle(uint32_t styleBits, int32_t mode, const TGUID& iid) override;

    // IWinFontRefAccess
    std::unique_ptr<HostGraphics::TFont> CreateGdiplusFont(float size, int32_t exclude) override;
    // IWinFontInstanceAccess: lfHeight is −floor(size + 0.5).
    THFontHolder* CreateHFont(float size, int32_t styleBits, int32_t reserved) override;
    // IAsText: the typeface's text.
    void AsText(CStr* out) override;

protected:
    XWinFontInstance(const XWinFontInstance& other);
    void ComputeSynthesized(int32_t askedBits);
    // Replaces the typeface (the new one counted).
    void ReplaceTypeFace(XWinTypeFace* face, int32_t level);

    XWinFontService* service;
    XWinTypeFace* typeFace; // counted
    int32_t synthesized = 0;
    IVLUnknown* algorithmicHandler = nullptr; // counted
    uint32_t typeFaceAtom = 0;
    int32_t matchLevel;

    struct TFallback {
        XWinFontInstance* instance; // counted
        int16_t level;
    };
    std::map<char16_t, TFallback>* fallbacks = nullptr;
};

// One outcome of comparing two stored names.
enum class TNameOutcome { kBothMissing, kOneMissing, kEqual, kDifferent };

class XWinDocFontInstance final : public XWinFontInstance, public IFontLookupInfo {
public:
    // With a description, its names, style bits and font number are kept; without one, those
    // of the typeface (or none, for a substitute).
    XWinDocFontInstance(XWinFontService* service, XWinTypeFace* typeFace, int32_t styleBits,
                        int32_t matchLevel, IFontLookupInfo* description);
    // All but the collection, the family instance, the generation and the use count.
    XWinDocFontInstance(const XWinDocFontInstance& other);
    ~XWinDocFontInstance() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XWinFontInstance::AddRef(); }
    int32_t Release() override { return XWinFontInstance::Release(); }

    // Puts `instance` into the collection (one of the service's, null: the default): an
    // equivalent instance already there is answered in its place. One reference either way.
    static XWinDocFontInstance* AttachToCollection(XWinDocFontInstance* instance,
                                                   IVLUnknown* collection);

    bool Relookup() override;
    bool HasNoNames() const { return noNames; }
    XFontFamilyInstance* FamilyInstance() const { return familyInstance; }
    XFontInstanceCollection* Collection() const { return collection; }
    uint32_t StoredName(uint32_t tag) const;
    // The outcome of comparing two stored names.
    static TNameOutcome CompareNames(uint32_t a, uint32_t b);

    // IFontAccess
    uint32_t FamilyAtom() override;
    uint32_t TypeFaceAtom() override;
    uint32_t FullNameAtom() override;
    uint32_t PostScriptNameAtom() override;
    uint32_t NameAtom(uint32_t nameTag, int32_t reserved) override;
    IVLUnknown* AcquireInstance(IVLUnknown* collection, const TGUID& iid) override;
    IVLUnknown* AcquireInstanceWithStyles(IVLUnknown* collection, int32_t addStyles,
                                          const TGUID& iid) override;
    bool IsEquivalent(IVLUnknown* other) override;
    // The stored names (the legacy family only when it differs from the family), the stored
    // style bits when the description had them; an exact match adds the typeface's own.
    void Describe(IVLUnknown* target) override;
    // The family's member closest to the style bits (kStyledFontSameTypeFace: this one), in the
    // own collection; kStyledFontSynthesize makes up what it lacks.
    IVLUnknown* AcquireStyledFont(int32_t styleBits, int32_t flags, const TGUID& iid) override;

    // IFontInstance
    IVLUnknown* AcquireCollection(const TGUID& iid) override;
    void SetTypeFace(IVLUnknown* typeFace, int32_t matchLevel) override;
    IVLUnknown* AcquireCopyInCollection(IVLUnknown* collection, const TGUID& iid) override;
    int32_t GetGeneration() override { return generation; }
    // Tells the family instance when the count crosses between 0 and 1; answers the count.
    int32_t SetUsed(bool used) override;
    bool IsUsed() override { return useCount > 0; }

    // IAsText: the stored full name.
    void AsText(CStr* out) override;

    // IFontLookupInfo
    bool Has(uint32_t tag) override;
    bool GetValue(uint32_t, TValue*) override { return false; }
    bool GetShort(uint32_t tag, int16_t* out) override;
    bool GetInteger(uint32_t, int32_t*) override { return false; }
    bool GetLong(uint32_t tag, int32_t* out) override;
    CStr* GetName(uint32_t nameTag) override;
    using XWinFontInstance::GetName;

private:
    // The stored names, by the order of kStoredNameTags.
    static constexpr size_t kStoredNameCount = 6;
    static size_t SlotOf(uint32_t tag);
    // The legacy family of the font number (or its numbered name), as an atom.
    uint32_t FontNumberFamilyAtom() const;
    // The font shows another typeface: its family instance reads its list anew, or the font
    // moves to the family of its new family name.
    void FaceChanged();

    XFontInstanceCollection* collection = nullptr; // counted
    XFontFamilyInstance* familyInstance = nullptr; // counted
    int32_t askedStyleBits;
    std::array<uint32_t, kStoredNameCount> names{};
    int16_t fontNumber = 0;
    bool hasFontNumber = false;
    bool hasStyleBits = false;
    int32_t storedStyleBits = 0;
    int32_t generation = 0;
    int32_t useCount = 0;
    bool noNames = false;
};

} // namespace TPX
