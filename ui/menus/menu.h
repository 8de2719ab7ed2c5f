// CMenu: a menu, an ordered list of elements (menu items, separators, sub-menu items) that it
// shows as the entries of one native menu, and the site through which each element changes its
// own entries. The menu keeps each entry in memory as well (text, shortcut, enabled state, mark,
// sub-menu, custom handler and what choosing it performs), so that it can be asked without the
// native menu; the native menu is made on first need and listed with the menu handler, which
// gives each entry that performs something its native command identifier.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "host/window/window_types.h"
#include "ui/menus/menu_element.h"
#include "ui/views/menu_interfaces.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CCommand;
class CMenuItem;
class CSubMenuItem;
class CView;
class TToken;
class TStream;
struct TResSpec;

constexpr uint32_t kCMenuClassTag = 0x338042;
// A menu travels as an (uncounted) object pointer of this type in construction messages.
constexpr uint32_t kTypeMenuPointer = 0x338052;
// Menu flags: active; the items observe their commands and a set-up goes through the parent
// item; no shortcut texts in the entries.
constexpr uint16_t kMenuActive = 0x0002;
constexpr uint16_t kMenuObservingItems = 0x0040;
constexpr uint16_t kMenuNoShortcutTexts = 0x0080;
// Menu kinds: the menu bar, its pull-downs, a nested sub-menu.
constexpr int16_t kMenuKindBar = 1;
constexpr int16_t kMenuKindPullDown = 2;
constexpr int16_t kMenuKindSubMenu = 3;
// Set-up flag: a menu that observes its items sets up through its parent item.
constexpr uint16_t kMenuSetupThroughParent = 0x0002;
// An element not in the menu's list.
constexpr int32_t kStatusNotAnElement = static_cast<int32_t>(0x80249828);
// An element index outside the list.
constexpr int32_t kStatusElementIndex = static_cast<int32_t>(0x800CE018);
// The change a menu announces after its native menu changed.
constexpr uint32_t kChangeMenuEntries = 0x338019;
// The property a menu accepts and ignores.
constexpr uint32_t kPropMenuIgnored = 0x7A01A;
// Pop-up flag: the left button picks (else the right one as well).
constexpr uint8_t kPopUpLeftButton = 0x10;
// Menu resources: a menu, an automatic pull-down of the menu bar, an extension of menus.
constexpr uint32_t kResTypeMenuResource = 0x4D656E75;
constexpr uint32_t kResTypeAutoMenu = 0x414D6E75;
constexpr uint32_t kResTypeMenuExtension = 0x454D6E75;
// The length of a menu identity's text: "{8-4-4-4-12}".
constexpr int32_t kMenuIdentityLength = 38;
// The most milieu tags a sub-menu item (and an automatic pull-down) names.
constexpr int16_t kMostMilieuTags = 64;
// Sub-menus read inside one another at most (a resource naming itself through others).
constexpr int32_t kDeepestMenuResource = 16;

// One entry of the menu as the menu keeps it.
struct TMenuEntry {
    enum class Kind : uint8_t { kText, kSeparator, kSubMenu, kCustom };
    Kind kind = Kind::kText;
    CStr text;
    CStr shortcut;
    bool hasShortcut = false;
    bool enabled = true;
    int16_t mark = 0;
    int32_t option = 0;
    // What choosing the entry performs: the element's ICommandPerform (counted) with the
    // value index; null for an entry that performs nothing.
    IVLUnknown* perform = nullptr;
    int16_t valueIndex = 0;
    uint32_t nativeId = 0;         // the command identifier of the native entry, 0 for none
    CMenu* subMenu = nullptr;      // counted
    IVLUnknown* handler = nullptr; // counted: a custom entry's ICustomMenuItem
    IVLUnknown* icon = nullptr;    // counted

    TMenuEntry() = default;
    TMenuEntry(const TMenuEntry&) = delete;
    TMenuEntry& operator=(const TMenuEntry&) = delete;
    ~TMenuEntry();
};

class CMenu : public CObject,
              public Sorvex::ISorvexMenuElementSite,
              public Sorvex::ISorvexMenu,
              public Sorvex::ISorvexStandaloneMenu {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // `owner` (not counted) is the object on whose behalf its commands are performed; a true
    // `contextFlag` marks the menus of controls.
    CMenu(const CObject* owner, int16_t kind, int16_t textStyle, bool contextFlag);
    ~CMenu() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // The owner with a reference, or null.
    CObject* AcquireOwner();
    void SetOwner(CObject* owner) { menuOwner = owner; }
    void SetKind(int16_t k) { kind = k; }
    uint32_t CommandTag() const { return commandTag; }
    void SetCommandTag(uint32_t tag) { commandTag = tag; }
    const TGUID& Guid() const { return guid; }
    HMENU NativeMenu() const { return hMenu; }
    uint16_t Flags() const { return flags; }
    void AddFlags(uint16_t bits) { flags = static_cast<uint16_t>(flags | bits); }
    bool ContextFlag() const { return contextFlag; }
    int16_t Kind() const { return kind; }
    int16_t TextStyle() const { return textStyle; }
    void SetTextStyle(int16_t style) { textStyle = style; }
    // The item that opens this menu (not counted), or null.
    CMenuItem* ParentItem() const { return parentItem; }
    void SetParentItem(CMenuItem* item) { parentItem = item; }

    // True when any element is available.
    bool Available();
    void Activate(bool on);
    bool Active() const { return (flags & kMenuActive) != 0; }
    // Makes the native menu when missing (listing the menu with the menu handler); answers
    // the menu's slot with the handler (1 without a handler).
    int32_t CreateSysMenu(const CStr* title);
    bool SysMenuExists() const { return hMenu != nullptr; }
    // The native menu's item count, 0 without one.
    int32_t SysCount() const;
    // True without elements; else the menu is set up and answers whether it shows nothing.
    bool IsEmpty();
    // The item whose entries hold the 1-based native position (and the position within them).
    CMenuItem* Topic(int16_t position, int16_t* indexInSlot);
    // The 1-based index of the first element whose command has the tag; 0 for none.
    int32_t FindElementByCommandTag(uint32_t tag) const;
    // Every item of a command's target (and the items of sub-menus) get this target.
    void SetTarget(CObject* target, const TToken* token, uint32_t flags);
    bool ShowFeedback(CCommand* command) const;
    // Every item's command (and those of the sub-menus) is made inactive (not available), or
    // active again: the commands of a hidden sub-menu.
    void MakeCommandsInActive(bool inactive);
    // The application's milieu changed (a 0-terminated list of tags): inside one menu-bar
    // change every element hears it.
    void MilieuChanged(const uint32_t* milieu);
    // The first sub-menu item whose order key is above `key`, or null.
    CMenuItem* InsertPos(int16_t key) const;
    // The entries of every item (or of the items of `command`) are built again at the next
    // set-up.
    void DisplayChange(CCommand* command);
    // A hook after every change of the native menu's size.
    virtual void MenuSizeChanged() {}
    virtual CStr* NewUndefItemText() { return nullptr; }

    // Takes the element into the list before the 1-based index (past the end: at the end); a
    // null item is a separator. Answers the new count.
    int32_t InsertBefore(int32_t index, CMenuItem* item);
    int32_t InsertInOrder(CMenuItem* item);
    // Index below 1 throws 0x800CE018; a null element is a separator. Answers the index (the
    // count when appended).
    int32_t InsertElementBefore(int32_t index, Sorvex::ISorvexMenuElement* element) override;
    // Appends; in the menu bar the elements are then kept in the order of the sub-menu items'
    // order keys. Answers the element's place.
    int32_t InsertElementInOrder(Sorvex::ISorvexMenuElement* element) override;
    // Removes the element at the 1-based index with its entries; answers the new count.
    int32_t DeleteAt(int32_t index) override;
    int32_t Count() const { return static_cast<int32_t>(slots.size()); }
    int32_t Count() override { return static_cast<int32_t>(slots.size()); }
    // The element's item (not counted), or null for a separator; an index outside the list
    // throws 0x800CE018.
    CMenuItem* ItemObj(int32_t index) const;

    // Creates the menu's own entries when missing and sets up every element in list order; an
    // exception of one element is dropped and the next one is still set up. With
    // kMenuSetupThroughParent on a menu that observes its items, the parent item is set up.
    virtual void Setup(uint16_t how);
    // Activates and sets up the menu and runs it as a pop-up at the point of the view; the
    // entry chosen is performed (none: nothing). False when the view has no native window.
    bool PopUpMenuSelect(CView* view, uint8_t popFlags, int32_t x, int32_t y);
    // Reads the elements of a menu resource (a 16-bit count, then per element a 32-bit
    // constructor tag, a 16-bit flags word for the command and command-list items, and the
    // element's own data) into the list before the 1-based position, building each through the
    // constructor list. A tag of 0 is a separator; an unknown tag ends the reading (what comes
    // after it cannot be found). Answers the number of elements taken.
    // An element of a class that no constructor makes throws 0x80041018 and one that is no
    // menu element the missing-interface error; the elements read before stay. A position
    // below 1 throws 0x800CE018.
    int32_t ReadElements(int32_t position, TStream* stream, const TResSpec& spec);
    // Reads the 'Menu' resource the specification names in front of the elements (none: the
    // menu stays as it is).
    void Initialize(const TResSpec& spec);
    // A control's menu: the 'Menu' resource of the specification as Initialize reads it, else
    // the elements of the automatic pull-down ('AMnu') of that number, appended (its order key,
    // milieu tags and title are passed over). False when neither exists.
    bool ReadMenuOrAutoMenu(const TResSpec& spec);
    // The elements of an automatic pull-down's data (from its first byte), appended; a head
    // that names more milieu tags than a pull-down may is refused (kStatusBadParameter).
    void ReadAutoMenuItems(TStream* stream, const TResSpec& spec);
    // A 'Menu' layout: flags, command tag, identity, elements (appended or in front).
    void ReadMenu(TStream* stream, const TResSpec& spec, bool append);
    // An 'AMnu' resource after its first 32-bit value: a pull-down of this menu bar.
    void AddAutoMenu(TStream* stream, const TResSpec& spec);
    // The 'Menu' resource of the specification read into a new sub-menu of the item; a
    // resource that names itself, directly or through others, or lies too deep is refused
    // (0x8003B018).
    static void ReadSubMenuResource(CSubMenuItem* item, const TResSpec& spec);
    // Properties: the menu's own, else the first item that answers.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* param, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* param) override;

    // ISorvexMenu.
    void GetGUID(TGUID* out) override { *out = guid; }
    void GetMenuStyle(RStyle*) override {}
    void SetMenuStyle(TStyleData*) override {}
    IVLUnknown* AcquireParentMenu(const TGUID& iid, int32_t* index) override;
    IVLUnknown* FindMenu(const TGUID& guid, bool thisLevelOnly, const TGUID& iid) override;
    IVLUnknown* FindMilieuMenu(uint32_t tag, bool thisLevelOnly, const TGUID& iid) override;
    IVLUnknown* AcquireElement(int32_t index, const TGUID& iid) override;
    int32_t IndexOfElement(IVLUnknown* element) override;
    void ReadMenuResource(const TResSpec* spec) override;
    void ReadMenu(TStream* stream, const TResSpec& spec) override { ReadMenu(stream, spec, true); }
    IVLUnknown* CreateSubMenuItem(CObject* title, const TGUID& iid) override;
    int32_t NativeCount() override;

    // ISorvexStandaloneMenu.
    bool PopUp(CView* view, uint8_t popFlags, const ::TPoint& where) override;
    bool PopUpTemporarily(CView* view, uint8_t popFlags, const ::TPoint& where,
                          int32_t extra) override;

    // The entries as the menu keeps them, over all elements (1-based).
    int32_t EntryCount() const;
    const TMenuEntry* Entry(int32_t position) const;
    // Performs the entry's registered command with the owner and the entry's value index, as
    // the menu handler does for a chosen entry; false when the entry performs nothing.
    bool PerformEntry(int32_t position);
    // A new sub-menu of this one for an entry (one reference): from the menu service when it
    // makes menus of this kind, else a menu of its own; it takes this menu's owner, context
    // flag and text style.
    CMenu* CreateSubMenu();

    // The element site.
    IVLUnknown* AcquireMenu(Sorvex::TMenuCookie cookie, const TGUID& iid,
                            int32_t* position) override;
    int32_t ItemCount(Sorvex::TMenuCookie cookie) override;
    void InsertItem(Sorvex::TMenuCookie cookie, int32_t position, const TValue* value,
                    int16_t valueIndex, const CStr* text, int32_t option,
                    const CStr* shortcut) override;
    void InsertSubMenu(Sorvex::TMenuCookie cookie, int32_t position, IVLUnknown* menu,
                       const CStr* text, int32_t option) override;
    void InsertSeparator(Sorvex::TMenuCookie cookie, int32_t position) override;
    void InsertCustomItem(Sorvex::TMenuCookie cookie, int32_t position, const TValue* value,
                          int16_t valueIndex, IVLUnknown* handler) override;
    void RemoveItems(Sorvex::TMenuCookie cookie, int32_t position, int32_t count) override;
    void EnableItem(Sorvex::TMenuCookie cookie, int32_t position, bool enabled) override;
    void SetItemText(Sorvex::TMenuCookie cookie, int32_t position, const CStr* text) override;
    CStr* GetItemText(Sorvex::TMenuCookie cookie, int32_t position, CStr* out) override;
    void SetItemOption(Sorvex::TMenuCookie, int32_t, int32_t) override {}
    void SetItemMark(Sorvex::TMenuCookie cookie, int32_t position, int16_t mark) override;
    void SetItemMarkChar(Sorvex::TMenuCookie cookie, int32_t position, char16_t mark) override;
    void ClearItemMarks(Sorvex::TMenuCookie cookie, int32_t first, int32_t count) override;
    void SetItemShortcut(Sorvex::TMenuCookie, int32_t, const CStr*) override {}
    void SetItemIcon(Sorvex::TMenuCookie cookie, int32_t position, IVLUnknown* icon) override;
    void RegisterItemCommand(Sorvex::TMenuCookie cookie, int32_t position, const TValue* value,
                             int16_t valueIndex) override;

private:
    struct TSlot {
        Sorvex::ISorvexMenuElement* element = nullptr; // counted; null for a separator
        CMenuItem* item = nullptr;                     // counted when the element is one
        std::vector<std::unique_ptr<TMenuEntry>> entries;
        size_t index = 0;     // the slot's place in `slots`
        int32_t firstPos = 0; // native position of its first entry, while known
    };
    // The slots from `from` on moved: their places are renumbered and their positions redone.
    void SlotsMoved(size_t from);
    // The slot's entry count changed: the positions after it are redone.
    void CountChanged(const TSlot* slot) {
        positionsKnown = std::min(positionsKnown, slot->index + 1);
    }
    TSlot* SlotOf(Sorvex::TMenuCookie cookie) const;
    // The native position (from 0) of the slot's first entry.
    int32_t FirstPos(const TSlot* slot);
    // One further in the menu bar while the active document window is maximised.
    int32_t BarShift() const;
    // After a change of the native menu: the size hook, the change notice, the bar redrawn.
    void NativeChanged();
    void DrawBar() const;
    // The native entries again in the order of the slots (the menu bar sorted by keys).
    void ReorderNative();
    // The native text of an entry: its text, then a TAB and its shortcut.
    static std::u16string NativeText(const TMenuEntry& entry);
    friend class CSubMenuItem;
    // The entry at the 1-based position of the slot, or null.
    TMenuEntry* EntryAt(Sorvex::TMenuCookie cookie, int32_t position) const;
    // A new entry at the clamped position; answers it.
    TMenuEntry* NewEntry(TSlot* slot, int32_t position);
    // The items an entry stands for: a custom entry its handler's count, else 1.
    static int32_t ItemsOf(const TMenuEntry& entry);
    // The entry that holds the slot's item `index` (from 1, a custom entry counting as its
    // items) and the item's place within it; null past the slot's items.
    TMenuEntry* ItemAt(Sorvex::TMenuCookie cookie, int32_t index, int32_t* within) const;
    // The entry's 1-based place among the slot's entries (0: not there).
    int32_t EntryPosition(Sorvex::TMenuCookie cookie, const TMenuEntry* entry) const;
    // Every custom entry hears its native position (from 0) after the native menu changed.
    void TellCustomPositions();
    // The slot's element's ICommandPerform (counted), or null.
    static IVLUnknown* AcquirePerform(const TSlot* slot);
    void FreeSlot(std::unique_ptr<TSlot>& slot);

    CObject* menuOwner = nullptr; // not counted
    CMenuItem* parentItem = nullptr;
    std::vector<std::unique_ptr<TSlot>> slots;
    std::unordered_set<Sorvex::TMenuCookie> liveSlots; // the cookies of `slots`
    int32_t customEntries = 0;                         // custom entries in the slots
    size_t positionsKnown = 0;                         // the leading slots whose firstPos is right
    int16_t kind = 0;
    int16_t textStyle = 0;
    uint16_t flags = 0;
    bool contextFlag = false;
    uint32_t commandTag = 0;
    TGUID guid{};
    HMENU hMenu = nullptr;
};
