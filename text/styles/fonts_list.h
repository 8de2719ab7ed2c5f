// The lists of a document's fonts that the font menus and the font panel show: the list of the
// fonts chosen in the character styles, each with a sub-list of the typefaces the program uses
// for it. Each entry carries metric-check bits that say whether the metrics the document stores
// still fit the installed font (0x1 widths or kerning, 0x2 the vertical metric). Here: the
// entries built from the sheet's character styles and the re-check of their bits after the
// sheet dropped or overrode stored metrics.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CCharStyle;
class CFontDescriptor;
class CImplicitFontsList;
class CTextStyles;

constexpr uint32_t kCFontsListsBaseClassTag = 0x17EF842;
constexpr uint32_t kCFontsListListClassTag = 0x17DC842;
constexpr uint32_t kCImplicitFontsListClassTag = 0x17F0042;
// The metric-check bits of an entry.
constexpr uint16_t kFontMetricsMisfitOthers = 0x1;
constexpr uint16_t kFontMetricsMisfitVertical = 0x2;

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

protected:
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

private:
    void ClearSubLists();
    std::map<std::u16string, CImplicitFontsList*> subLists; // counted
};
