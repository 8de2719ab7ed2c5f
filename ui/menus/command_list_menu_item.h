// CCommandListMenuItem: the menu element that expands one list command (a font, size, style or
// colour choice) into one entry per value of its list, with an optional leading mixed entry,
// separators, icons, names that change with the state, a sub-menu per entry of a hierarchical
// list, a custom other-value entry and a grid of cells after the text entries. It keeps the
// entries' enabled states and marks current, renewed when the command's seed changed, when
// whether it applies changed, or at every set-up for a command that keeps no state up to date,
// and performs the command with the index of the entry chosen.
#pragma once

#include "components/commands/command.h"
#include "ui/menus/menu_item.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class ISorvexGridUI;
}

constexpr uint32_t kCCommandListMenuItemClassTag = 0x96042;
constexpr uint32_t kCommandListItemByNameConstructor = 0x96016;
// The custom entry handlers of the menu layer: the other-value entry and the grid.
constexpr uint32_t kOtherValueHandlerConstructor = 0x249826;
constexpr uint32_t kGridHandlerConstructor = 0x249816;
constexpr uint32_t kElemHandlerItem = 0x3C037;
// The command property that answers the sub-command of entry i of a hierarchical list.
constexpr uint32_t kPropSubCommand = 0x6A1CA;

// Item flags of a list item: ask for icons; offer the mixed entry; the list or its marked entry
// changed; names renewed with the state; separators after and before; no sub-menus.
constexpr uint16_t kListItemIcons = 0x0010;
constexpr uint16_t kListItemMixed = 0x0100;
constexpr uint16_t kListItemChanged = 0x0400;
constexpr uint16_t kListItemRenewNames = 0x0800;
constexpr uint16_t kListItemSeparatorAfter = 0x1000;
constexpr uint16_t kListItemSeparatorBefore = 0x2000;
constexpr uint16_t kListItemNoSubMenus = 0x4000;
// The resource flags they come from.
constexpr uint16_t kListResSeparatorAfter = 0x0020;
constexpr uint16_t kListResSeparatorBefore = 0x0040;
constexpr uint16_t kListResNoSubMenus = 0x0080;
constexpr uint16_t kListResIcons = 0x0100;
// Command flags a list item reads: choosing marks the entry, a hierarchical list, entries with
// a sub-menu are performed too.
constexpr uint16_t kInfoChoiceMarks = 0x0001;
constexpr uint16_t kInfoHierarchical = 0x0080;
constexpr uint16_t kInfoSubEntriesPerform = 0x0100;
// Request bits: only a renewed name is asked for; the command answers that it renewed it.
constexpr uint16_t kInfoAskRenewedName = 0x0080;
constexpr uint16_t kInfoNameRenewed = 0x0100;
// The list index of the mixed entry.
constexpr int16_t kMixedEntryIndex = -1;

class CCommandListMenuItem : public CMenuItem,
                             public ICommandPerform,
                             public ICommandGetValue,
                             public ISorvexCommandAccess {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The item of a sub-menu.
    CCommandListMenuItem(CCommand* command, uint16_t flags);
    // From a menu resource: the resource flags, then a 32-bit command tag.
    CCommandListMenuItem(CMenu* menu, uint16_t flags, TStream* stream);
    // From a menu resource: a command name.
    CCommandListMenuItem(CMenu* menu, TStream* stream);
    ~CCommandListMenuItem() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    void Setup(bool flag) override;
    void RemoveSysItems() override;
    void HelpText(int32_t index, CStr* text1, CStr* text2) override;
    void DrawPopUpContents(IFocus* focus, const TRect& rect, int32_t flag) override;

    int32_t Perform(CObject* context, const TValue* value, int16_t index, uint16_t flags) override;
    void GetHelpText(CObject* context, const TValue* value, int16_t index, uint16_t flags,
                     CStr* text1, CStr* text2) override;
    void GetValue(CObject* context, TValue* out) override;
    CCommand* Command() override { return command; }

    // The leading mixed entry and its separator.
    void CreateMixedItem();
    void RemoveMixedItem();
    // Pops the menu up at the rectangle (below it for a grid); false unless a grid's pop-up
    // chose an entry.
    bool PopUpMenuSelect(CView* view, uint8_t flags, const TRect& rect);

    int16_t LeadCount() const { return leadCount; }
    int16_t MarkedPosition() const { return markedPosition; }
    Sorvex::ISorvexGridUI* GridPart() const { return gridPart; }
    // The sub-menu of list entry i (1-based; not counted), or null.
    CMenu* SubMenu(int32_t entry) const;

private:
    // Draws the icon the command gives list entry `entry` centred in rect; false when it gives
    // none.
    bool DrawEntryIcon(IFocus* focus, const TRect& rect, int16_t entry);
    void Build(CObject* context, CCommand::TCommandInfo* info);
    void RenewNames(CObject* context, CCommand::TCommandInfo* info);
    // Shows the entries' states; available: whether the command applies.
    void UpdateStates(CObject* context, CCommand::TCommandInfo* info, bool available);
    void AddSubMenu(CCommand* subCommand, int16_t entry, int32_t position, const CStr& name,
                    int32_t option, int32_t count, bool performed);
    void SetIcon(int32_t position, const TResSpec& icon);
    // A custom entry handler made through the constructor list and attached to the item.
    IVLUnknown* MakeHandler(uint32_t constructorTag);
    void FreeSubMenus();
    void ReadResource(TStream* stream, bool byName);
    // The list provider's change stamp (0 without one).
    int16_t ListStamp() const;

    int16_t uiSeed = 0;
    // Whether the command applied when the entries' states were last shown.
    bool shownAvailable = false;
    int16_t listStamp = 0;
    Sorvex::ISorvexGridUI* gridPart = nullptr; // counted
    int16_t gridStart = 0;
    int16_t leadCount = 0;
    int16_t markedPosition = 0;
    std::vector<CMenu*> subMenus; // counted, one slot per list entry
};
