// The lists of a document's fonts that the font menus and the font panel show: the list of the
// fonts chosen in the character styles, each with a sub-list of the typefaces the program uses
// for it. Each entry carries metric-check bits that say whether the metrics the document stores
// still fit the installed font (0x1 widths or kerning, 0x2 the vertical metric). Here: the
// entries built from the sheet's character styles and the re-check of their bits after the
// sheet dropped or overrode stored metrics.
#pragma once

#include "core/kernel/object.h"
#include "core/services/list_provider.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCharStyle;
class CFontDescriptor;
class CImplicitFontsList;
class CTextStyles;
class TMessage;
class TReplaceFontState;

constexpr uint32_t kCFontsListsBaseClassTag = 0x17EF842;
constexpr uint32_t kCFontsListListClassTag = 0x17DC842;
constexpr uint32_t kCImplicitFontsListClassTag = 0x17F0042;
constexpr uint32_t kCDocumentTypeFacesClassTag = 0x17EF042;
// The metric-check bits of an entry.
constexpr uint16_t kFontMetricsMisfitOthers = 0x1;
constexpr uint16_t kFontMetricsMisfitVertical = 0x2;

// Properties of the lists and their entries (an entry addressed by its 1-based position as the
// parameter, an int16 or a 32-bit value).
constexpr uint32_t kFontsListPropFont = 0x6A01A;
constexpr uint32_t kFontsListPropCount = 0x6A0AA;
constexpr uint32_t kFontsListPropToken = 0x7D11A;
constexpr uint32_t kFontsListPropName = 0xA7037;
constexpr uint32_t kFontsListPropIcon = 0x17DC8AA;
// An element's title and icon as list providers answer them.
constexpr uint32_t kFontsListElementTitle = 0x6A03A;
constexpr uint32_t kFontsListElementIcon = 0x6A08A;
// The properties of a running replacement: its current choice, its candidates (read) and the
// family chosen (written), its typeface names (read) and the typeface chosen (written), its
// family items and its title.
constexpr uint32_t kFontsListPropChoice = 0x7A0AA;
constexpr uint32_t kFontsListPropCandidates = 0x7A0DA;
constexpr uint32_t kFontsListPropTypefaces = 0x7A0EA;
constexpr uint32_t kFontsListPropFamilyItems = 0x17DC87A;
constexpr uint32_t kFontsListPropReplaceTitle = 0x17DC8BA;
// The replacement messages, with the selected entries' tokens as kParamFontsListEntries; the
// query forms only answer whether they are available.
constexpr uint32_t kMsgReplaceFontFamily = 0x17DC854;
constexpr uint32_t kMsgReplaceTypeFace = 0x17DC824;
constexpr uint32_t kParamFontsListEntries = 0x3B017;
// The dialogs the replacements ask with, the list as their data.
constexpr uint32_t kAlertReplaceFontFamily = 0x145D797;
constexpr uint32_t kAlertReplaceTypeFace = 0x145D667;
// The icons of entries: installed without misfits, missing, and by the metric-check bits 1 to 3.
constexpr int16_t kFontIconInstalled = 754;
constexpr int16_t kFontIconMissing = 755;
constexpr int16_t kFontIconMisfitOthers = 3134;
constexpr int16_t kFontIconMisfitVertical = 3135;
constexpr int16_t kFontIconMisfitBoth = 3136;
// The list texts: the list's title.
constexpr int32_t kFontListTextTitle = 16;

// The display name of a font (its own name as menus show it).
std::u16string FontDisplayName(IVLUnknown* font);
// Whether the font is not installed (another stands in for it).
bool FontIsMissing(IVLUnknown* font);

// The character styles of the sheet with a positive index, in list order.
std::vector<CCharStyle*> SheetCharStyles(CTextStyles* sheet);

// One font of a list: its instance (the root interface, counted) and metric-check bits.
struct TFontsListEntry {
    IVLUnknown* instance = nullptr;
    uint16_t bits = 0;
};

// The common part: the sheet the list shows (null once detached) and the batching of change
// notices while a change runs.
class CFontsListsBase : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    explicit CFontsListsBase(CTextStyles* owner);
    ~CFontsListsBase() override;

    // The sheet lets go of the list.
    virtual void Detach() { owner = nullptr; }
    void BeginChange() { ++suspension; }
    // Ends a change: the last end sends the notice that changes while it ran put off.
    virtual void EndChange();
    // The list changed: noticed at once, or when the running change ends.
    void Changed();
    // The notices sent: each says the whole list changed.
    int32_t ChangeNotices() const { return notices; }
    CTextStyles* Owner() const { return owner; }
    // The entry of the display name, or null.
    const TFontsListEntry* Entry(const std::u16string& name) const;
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    // The entry at the 1-based position in name order (and its name), or null outside.
    const TFontsListEntry* EntryAt(int32_t position, std::u16string* name = nullptr) const;
    // The position a property or message parameter names: 0 for none, 1..count; another
    // number throws 0x800CE018.
    int32_t PositionOf(const TValue* parameter) const;
    // The entry's icon id: missing, else by its metric-check bits.
    static int16_t IconOf(const TFontsListEntry& entry);

protected:
    // A change notice went out.
    virtual void Announced() {}
    // The properties every list answers of its entries (the count, an entry's font, name,
    // icon and token); false for another tag.
    bool GetEntryProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t* status);
    // The entry of the name, made with the instance when there is none.
    TFontsListEntry& EntryFor(const std::u16string& name, IVLUnknown* instance);
    // Clears `flags` in the entry of `name` (every entry without a name); whether any changed.
    bool ClearBits(uint16_t flags, const std::u16string* name);

    CTextStyles* owner; // not counted
    std::map<std::u16string, TFontsListEntry> entries;
    uint8_t suspension = 0;
    bool pending = false;
    int32_t notices = 0;
};

// The typefaces used for one chosen font.
class CImplicitFontsList : public CFontsListsBase {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // For the chosen font; a null instance throws 0x80041018.
    CImplicitFontsList(CTextStyles* owner, IVLUnknown* chosen);
    ~CImplicitFontsList() override;
    // Adds the face the style uses (with the style's metric-check bits unless the face is
    // missing), or ORs the bits into its entry.
    void AddImplicitFont(IVLUnknown* instance, const std::u16string& name, CCharStyle* style);
    using CFontsListsBase::ClearBits;

private:
    IVLUnknown* chosen = nullptr; // counted
};

// The fonts the character styles chose, each with its sub-list.
class CFontsListList : public CFontsListsBase {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    // Enters the replacement messages.
    static void RegisterClass();

    explicit CFontsListList(CTextStyles* owner);
    ~CFontsListList() override;

    // Builds the entries anew from every character style of the sheet.
    void Rebuild();
    // The entry of the chosen font's display name, with the style's metric-check bits when the
    // style is on that very font and it is installed; the used face, when it shows under
    // another name, goes into the sub-list.
    void AddStyleFonts(CFontDescriptor* chosen, CFontDescriptor* used, CCharStyle* style);
    // The stored metrics of the kinds in `flags` were dropped: the entry of the instance's
    // display name (every entry without an instance) and the sub-lists forget those bits;
    // unless `keep`, the character styles on that font give theirs again.
    void RecheckMetrics(uint16_t flags, IVLUnknown* instance, bool keep);
    void Detach() override;
    // The sub-list of the entry, or null.
    CImplicitFontsList* SubList(const std::u16string& name) const;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Replaces the family (or the typeface) of the fonts of the entries at the positions: a
    // state is made for them and kept while the dialog asks for the new font; when the dialog
    // is confirmed the character styles on those fonts are rewritten with the document's style
    // notifications suspended, and one undo step records the change. The state goes in every
    // case; an exception of the dialog or the replacement is thrown again after that. Answers
    // 0x8003B038 without a sheet or positions, else 0.
    int32_t ReplaceFonts(bool family, const std::vector<int32_t>& positions);
    // The state of the running replacement, or null.
    TReplaceFontState* ReplaceState() const { return replaceState.get(); }

private:
    void ClearSubLists();
    std::map<std::u16string, CImplicitFontsList*> subLists; // counted
    std::unique_ptr<TReplaceFontState> replaceState;
};

// The typefaces the character styles use, one flat list in name order: the faces the program
// draws with (a bold face of a family chosen as plain among them), each with its style's
// metric-check bits. A list provider too, so that the font panel shows it as the document's
// fonts.
class CDocumentTypeFaces : public CFontsListsBase, public Sorvex::IListProvider {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    explicit CDocumentTypeFaces(CTextStyles* owner);
    ~CDocumentTypeFaces() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // Builds the entries anew from every character style of the sheet.
    void Rebuild();
    void Detach() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // IListProvider: the entries counted from 0; each element is its typeface's instance.
    IVLUnknown* AcquireInfo() override { return nullptr; }
    int32_t Count() override { return CFontsListsBase::Count(); }
    // Null `out` throws 0x80041018, an index outside 0x800CE018.
    TValue* GetAt(int32_t index, TValue* out) override;
    // The entry of the value's font (by its display name).
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override;
    // The typeface's name (0x6A03A) and icon (0x6A08A); other tags 0x8003C038.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }

protected:
    void Announced() override { observers.AllChanged(); }

private:
    const TFontsListEntry& At(int32_t index, std::u16string* name) const;
    Sorvex::TListObservers observers;
};
