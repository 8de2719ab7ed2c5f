// CTabList: the editable list of tabs behind a tab panel. It is filled from one or more paragraph
// styles (their tabs merged position by position), lets the user add, move, retype and delete
// tabs, and sends each change back to the panel's target as a tab-change SetData message, at
// once or, when the panel defers commands, as the panel's delayed command.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>

class CParaStyle;
class TMessage;
class TValue;

constexpr uint32_t kCTabListClassTag = 0x14A1042;
// Messages the list handles.
constexpr uint32_t kMsgSendTabChanges = 0x71014;
constexpr uint32_t kMsgAddTab = 0x14A1014;
constexpr uint32_t kMsgTabSetData = 0x7D014;
constexpr uint32_t kMsgTabDelete = 0x7D064;
// Element properties.
constexpr uint32_t kTabListPropPosition = 0x7D09A;
constexpr uint32_t kTabListPropToken = 0x7D11A;
constexpr uint32_t kTabListPropOwnDefault = 0x14750DA;
constexpr uint32_t kTabListPropKinds = 0x147520A;
constexpr uint32_t kTabListPropCharacter = 0x147521A;
constexpr uint32_t kTabListPropInherited = 0x149A11A;
// List properties.
constexpr uint32_t kTabListPropCount = 0x6A0AA;
constexpr uint32_t kTabListPropColumns = 0x10481A;
constexpr uint32_t kTabListPropAttach = 0x10488A;
constexpr uint32_t kTabListPropDefaultInherited = 0x149A10A;
// The old position of a new tab, or of one whose merged paragraphs disagree.
constexpr int32_t kTabPositionUndetermined = static_cast<int32_t>(0x80000000);
// Mode 1 also shows which tabs are the style's own and which are inherited.
constexpr uint8_t kTabListShowInheritance = 1;

// The operation code of a tab kind (an unknown kind: left), and the kind of a code (an unknown
// code throws kStatusBadCode).
uint32_t TabKindCode(int16_t kind);
int16_t TabKindOfCode(uint32_t code);
// A tab's fill character as the text value a tab change carries (0: a space).
void TabCharacterValue(TValue* value, int16_t character);

constexpr int32_t kStatusDeleteDefaultTab = static_cast<int32_t>(0x81475018);
constexpr int32_t kStatusNoSuchTab = static_cast<int32_t>(0x8003C048);
constexpr int32_t kStatusOwnDefaultOnly = static_cast<int32_t>(0x814A1018);
constexpr int32_t kStatusInheritedTab = static_cast<int32_t>(0x814A1028);

#pragma pack(push, 2)
// One element of the list (24 bytes).
struct TTabListElement {
    int32_t position = 0;
    int16_t kind = 0;
    int16_t character = 0; // -1 when the merged paragraphs disagree
    int32_t oldPosition = kTabPositionUndetermined;
    int16_t kindsSeen = 0; // bit 1 << kind for each merged tab
    uint8_t isDefault = 0;
    uint8_t ownDefault = 0;
    uint8_t defaultInherited = 0;
    uint8_t inherited = 0;
    uint8_t own = 0;
    uint8_t kindChanged = 0;
    uint8_t characterChanged = 0;
    uint8_t inheritedChanged = 0;
    uint8_t deleted = 0;
    uint8_t reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(TTabListElement) == 24);

// The panel a tab list serves: the object its changes go to and its delayed commands.
class ITabListPanel {
public:
    // The object the tab changes are sent to (not counted), or null.
    virtual CObject* PanelTarget() = 0;
    // True while the panel runs commands later (its flag 0x8).
    virtual bool DefersCommands() = 0;
    // The command gets message 0x71014 when the panel runs its delayed commands.
    virtual void AddDelayedCommand(CObject* command) = 0;
    virtual void RemoveDelayedCommand(CObject* command) = 0;

protected:
    ~ITabListPanel() = default;
};
// Finds the panel of the small text a list is attached to; the document windows install it.
using TTabListPanelFinder = ITabListPanel* (*)(CObject* smallText);
// Answers the finder installed before.
TTabListPanelFinder SetTabListPanelFinder(TTabListPanelFinder finder);

class CTabList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CTabList(const CObject* owner, uint8_t mode);
    ~CTabList() override;

    // Merges the style's default tab and resolved tabs into the list; answers the tab count.
    int32_t FillFromStyle(CParaStyle* style);
    // A new tab after the last one by the default distance (36 points when that is not positive,
    // at most 216); answers its index.
    int32_t AddTab();
    // Deletes the tab at the index (1 is the default tab): a new tab goes at once, any other is
    // marked deleted; an inherited tab in mode 1 answers kStatusInheritedTab and stays.
    int32_t DeleteTab(int32_t index);
    // Sends every change to the panel's target; the elements then hold what was sent.
    void SendChanges();
    // Attaches the list to a small text (null: detached).
    void AttachTo(CObject* smallText);

    int32_t TabCount() const { return tabCount; }
    uint8_t Mode() const { return mode; }
    TTabListElement ElementAt(int32_t index);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The default tab first, deleted tabs last, otherwise by position.
    void Compare(TListCompareFilterData* data) override;

private:
    // Message handlers take machine words, as the dispatch calls them.
    static uintptr_t SendMsg(CObject* self);
    static uintptr_t AddMsg(CObject* self);
    static uintptr_t DeleteMsg(CObject* self, uintptr_t token);
    static uintptr_t SetDataMsg(CObject* self, uintptr_t token, uintptr_t value);

    // Merges one tab into the element expected at `*at` (advanced past it).
    void MergeTab(int32_t* at, const TTabListElement& tab);
    void PutAt(int32_t index, const TTabListElement& element);
    void SortTabs();
    // Sends now, or lets the panel send later.
    void ScheduleSending();
    ITabListPanel* Panel() const;
    CObject* Target();
    int32_t SetElementProperty(int32_t index, uint32_t tag, const TValue* value);
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out);

    CObject* smallText = nullptr; // not counted
    CObject* target = nullptr;    // counted, looked up on first need
    int32_t tabCount = 0;
    uint8_t mode = 0;
    uint8_t sendPending = 1;
    uint8_t delayedRegistered = 0;
};
