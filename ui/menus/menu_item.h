// The menu items of the framework: CMenuItem ties a menu element to a command; on it stand
// CStaticMenuItem (a fixed text that can never be chosen), CCommandMenuItem (an entry that
// shows one command with its title, shortcut, enabled state and check mark and performs it)
// and CViewMenuItem (an entry that hosts a view built from a view template). An item changes
// its entries only through the site its menu gives it, and learns what to show from its
// command's information record.
#pragma once

#include "components/commands/command_interfaces.h"
#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/menus/menu_element.h"

#include <cstdint>

class CCommand;
class CMenu;
class CStr;
class CView;
class IFocus;
class TMessage;
class TStream;
class TValue;
struct TResSpec;

constexpr uint32_t kCMenuItemClassTag = 0x73042;
constexpr uint32_t kCStaticMenuItemClassTag = 0x73842;
constexpr uint32_t kCCommandMenuItemClassTag = 0x90842;
constexpr uint32_t kCViewMenuItemClassTag = 0x84842;
// The constructors of the items read from menu resources: a command item by name, a view
// item, and a command item made by a command for itself (with its command and parameter).
constexpr uint32_t kCommandItemByNameConstructor = 0x90816;
constexpr uint32_t kViewItemConstructor = 0x84816;
// The elements of an item's construction message: its menu, its flags and its stream.
constexpr uint32_t kElemItemMenu = 0x73017;
constexpr uint32_t kElemItemFlags = 0x73027;
constexpr uint32_t kElemItemStream = 0x44817;
constexpr uint32_t kTypeStreamPointer = 0xCC052;

// Item flags: the entries exist in the site; the creator's insert option; what the
// constructor and SetSite add.
constexpr uint16_t kItemEntriesMade = 0x0001;
constexpr uint16_t kItemInitialBits = 0x0006;
constexpr uint16_t kItemSited = 0x0002;
constexpr uint16_t kItemInsertOption = 0x0100;
// Resource flags of a command item: a value follows; a title follows.
constexpr uint16_t kItemResValue = 0x0001;
constexpr uint16_t kItemResTitle = 0x0004;

// Request bits of an item's command queries: asked by a menu, by a control's menu.
constexpr uint16_t kInfoAskedByMenu = 0x0010;
constexpr uint16_t kInfoAskedByControlMenu = 0x0040;
// The command flag of a name that changes with the command's state.
constexpr uint16_t kInfoNameChanges = 0x0020;
// Marks: the low byte 1 marked, 2 mixed; 0x4000 the entry is disabled; 0x8000 no mark.
constexpr uint16_t kMarkDisables = 0x4000;
constexpr uint16_t kMarkNone = 0x8000;
// The check states handed to the site.
constexpr int16_t kCheckNone = 0;
constexpr int16_t kCheckMark = 2;
constexpr int16_t kCheckMixed = 3;
// How far RemoveSysItems asks the site to remove (it clamps to the element's entries).
constexpr int32_t kRemoveAllEntries = 10000;

// The check state an entry shows for a command's mark.
int16_t CheckStateOfMark(uint16_t mark);

class CMenuItem : public CObject, public Sorvex::ISorvexMenuElement {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CMenuItem(CMenu* menu, CCommand* command, uint16_t flags);
    ~CMenuItem() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // The element.
    void SetSite(Sorvex::ISorvexMenuElementSite* site, Sorvex::TMenuCookie cookie,
                 CMenu* menu) override;
    void ClearSite(Sorvex::ISorvexMenuElementSite* site, Sorvex::TMenuCookie cookie) override;
    IVLUnknown* AcquireMenu(const TGUID& iid, int32_t* position) override;
    void MilieuChanged(const uint32_t*) override {}
    void HelpText(int32_t, CStr*, CStr*) override {}

    virtual void Initialize(TStream*, const TResSpec&) {}
    // False without a command; else whether the command is available for the context.
    virtual bool Available();
    virtual void DrawPopUpContents(IFocus*, const TRect&, int32_t) {}
    virtual bool CreateSysItems() { return true; }
    // Removes the element's entries from the site when they exist.
    virtual void RemoveSysItems();
    virtual int32_t PopUpItem() { return 0; }

    // Takes the command (not null) in place of the old one and registers with it.
    void SetCommand(CCommand* command);
    CCommand* ItemCommand() const { return command; }
    CMenu* Menu() const { return menu; }
    uint16_t ItemFlags() const { return itemFlags; }
    Sorvex::ISorvexMenuElementSite* Site() const { return site; }
    Sorvex::TMenuCookie Cookie() const { return cookie; }

    // The command changed: a menu whose items observe their commands brings its entries up to
    // date at once.
    int32_t ChangedNotification(TMessage* message, uint32_t notice);

protected:
    // The object the command works for: the menu's owner, else the item (one reference).
    CObject* AcquireContext();
    // The request bit of the menu's kind: a control's menu or another.
    uint16_t ContextBit() const;
    // Registers with the command (0 observe it, 1 only record nothing).
    void RegisterWithCommand(uint16_t noObserve);
    // The stream constructors: the command found by tag or name (null when the stream ends
    // early or names none), registered without observing unless the menu observes its items.
    void TakeCommand(CCommand* found);
    uint16_t NoObserveChoice() const;

    CCommand* command = nullptr;                      // counted
    Sorvex::ISorvexMenuElementSite* site = nullptr;   // not counted
    Sorvex::TMenuCookie cookie = 0;
    CMenu* menu = nullptr; // not counted
    uint16_t itemFlags = 0;
};

class CStaticMenuItem : public CMenuItem {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStaticMenuItem(CMenu* menu, TStream* stream);
    CStaticMenuItem(CMenu* menu, const CStr* title);
    ~CStaticMenuItem() override;

    // Inserts the title once and disables it at every set-up.
    void Setup(bool flag) override;
    const CStr* Title() const { return title; }

private:
    CStr* title = nullptr; // counted
};

class CCommandMenuItem : public CMenuItem, public ICommandPerform, public ISorvexCommandAccess {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // From a menu resource: a 32-bit command tag, then a value when flag 0x0001 and a title
    // when flag 0x0004.
    CCommandMenuItem(CMenu* menu, uint16_t flags, TStream* stream);
    // From a menu resource: a command name, then a value.
    CCommandMenuItem(CMenu* menu, TStream* stream);
    CCommandMenuItem(CCommand* command, const TValue* value, uint16_t flags);
    CCommandMenuItem(CCommand* command, const TValue* value, CStr* title, uint16_t flags);
    ~CCommandMenuItem() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    void Setup(bool flag) override;
    void HelpText(int32_t index, CStr* text1, CStr* text2) override;

    // Performs the command with the context (null: the item) and the value (null: the item's).
    int32_t Perform(CObject* context, const TValue* value, int16_t index,
                    uint16_t flags) override;
    void GetHelpText(CObject* context, const TValue* value, int16_t index, uint16_t flags,
                     CStr* text1, CStr* text2) override;
    CCommand* Command() override { return command; }

    const TValue* Value() const { return value; }
    const CStr* Title() const { return title; }
    // Read from a menu resource whose value for it is refused (its data read whole, so that
    // the menu reads on past it): the menu leaves it out.
    bool ValueRefused() const { return valueRefused; }

private:
    void KeepValue(const TValue* given);
    TValue* value = nullptr; // owned
    CStr* title = nullptr;   // counted
    bool valueRefused = false;
};

class CViewMenuItem : public CMenuItem {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Reads a 32-bit view template id and builds the view; a template that cannot be built
    // leaves the item without a view, silently.
    CViewMenuItem(CMenu* menu, TStream* stream);
    ~CViewMenuItem() override;

    void Setup(bool flag) override;
    CView* View() const { return view; }

private:
    CView* view = nullptr; // owned
};
