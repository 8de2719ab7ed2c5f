// CCommand: the base of every command object, the thing a menu item, button, palette control
// or keyboard shortcut performs. A command knows its target (an object, a token naming a part
// of it, or a targeteer that follows the current selection), works out whether it is enabled,
// supplies the texts its user-interface elements show, and performs. Subclasses decide what
// performing means. Elements observe their command and ask it for its state when they redraw;
// the state is recomputed lazily (DoSetup) whenever it was marked dirty.
#pragma once

#include "components/commands/command_target.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>

class ICommandScript;
namespace Sorvex {
class ISorvexGridUI;
}
class TListProvider;
class TShortcutDesc;
class TStrSpec;
struct TResSpec;

constexpr uint32_t kCCommandClassTag = ClassId(212); // 0x6A042
// A reference to a command travels in values of this type.
constexpr uint32_t kTypeCommandRef = 0x6A052;
// A row's (or a list's) property in the command lists: whether it is expanded (boolean).
constexpr uint32_t kPropRowExpanded = 0x10483A;

// Command flags (given by the creator; subclasses add their own bits).
constexpr uint16_t kCmdKeptByClone = 0x0A01;
constexpr uint16_t kCmdModalSafe = 0x0002;
constexpr uint16_t kCmdDialog = 0x0004;
constexpr uint16_t kCmdComputedName = 0x0010;
constexpr uint16_t kCmdChangesPending = 0x0040;
constexpr uint16_t kCmdOwnsName = 0x4000;
constexpr uint16_t kCmdRegistered = 0x8000;
// The command flag that keeps a command out of shortcut lookups.
constexpr uint16_t kCommandNoShortcuts = 0x0200;

// State flags (run time).
constexpr uint16_t kStateSticky = 0x0001;
constexpr uint16_t kStateTargeteer = 0x0002;
// Made inactive by the menus while its menu is hidden: not available.
constexpr uint16_t kStateInactive = 0x0004;
constexpr uint16_t kStateResolved = 0x0008;
constexpr uint16_t kStateSetUp = 0x0010;
constexpr uint16_t kStateUpToDate = 0x0020;
constexpr uint16_t kStateEnabled = 0x0040;
constexpr uint16_t kStateObserving = 0x0080;
constexpr uint16_t kStateReading = 0x0400;
constexpr uint16_t kStateNotifying = 0x0800;
constexpr uint16_t kStateSecondAvailability = 0x1000;
constexpr uint16_t kStateInSetup = 0x2000;
constexpr uint16_t kStateChangeAsked = 0x4000;
constexpr uint16_t kStateMessagePending = 0x8000;

// The resource number a command gets when its creator gives 0, and the program's string list
// of command texts (its string 29 is the help text pattern "^0" for a command without one).
constexpr int16_t kCommandStringList = 700;
constexpr int32_t kStringCommandHelp = 29;

// A read that answers with this status puts the command in its second availability state.
constexpr int32_t kStatusSecondAvailability = 0x3C0A8;

// Info kind bits: the command has a list (variants); a variant that cannot have shortcuts.
constexpr uint32_t kCommandHasVariants = 0x08;
constexpr uint32_t kCommandVariantsNoShortcut = 0x2000;
constexpr uint16_t kInfoKindComputedName = 0x0020;
// Context flags of an information request.
constexpr uint16_t kInfoNoSetup = 0x0002;
constexpr uint16_t kInfoListAskedForTexts = 0x0004;
// The forms of an information record: the short one, and the two that carry the grid tail
// (asked by grids, and by the menus of list commands).
constexpr uint16_t kInfoShortForm = 0;
constexpr uint16_t kInfoGridForm = 0x64;
constexpr uint16_t kInfoListForm = 0x65;

// Messages and properties of commands.
constexpr uint32_t kMsgPerform = 0x6A044;
constexpr uint32_t kMsgListNotification = 0xCE054;
constexpr uint32_t kMsgCommandPending = 0x6A024;
constexpr uint32_t kMsgShowFeedback = 0x6A034;
// Perform flag: the user asked to see the perform (ShowFeedback).
constexpr uint16_t kPerformFeedback = 0x01;
constexpr uint32_t kMsgAnnounceCommand = 0x6A054;
constexpr uint32_t kNoticePerformed = 0x6A029;
constexpr uint32_t kNoticeChangesCancelled = 0x6A019;
constexpr uint32_t kElemPerformContext = 0x6A087;
constexpr uint32_t kElemPerformParameter = 0x6A097;
constexpr uint32_t kElemPerformItem = 0x6A0A7;
constexpr uint32_t kElemPerformFlags = 0x6A0B7;
constexpr uint32_t kPropCommandTag = 0x6A02A;
constexpr uint32_t kPropCommandName = 0x6A03A;
constexpr uint32_t kPropCommandScript = 0x6A06A;
// The text that filters the entries of the command's interface list (empty: every entry).
constexpr uint32_t kPropListFilter = 0x6A1EA;
constexpr uint32_t kPropCommandResource = 0x6A08A;
constexpr uint32_t kPropCommandHelp = 0x6A0FA;
constexpr uint32_t kPropName = 0x7D01A;
constexpr uint32_t kPropTargetObject = 0x9101A;
constexpr uint32_t kPropTargetViewTag = 0x9104A;
constexpr uint32_t kPropTarget = 0x9106A;
constexpr uint32_t kPropRegisteredCommand = 0x9105A;
// Reads that never go on to the target.
constexpr uint32_t kPropNotForTarget1 = 0x7D11A;
constexpr uint32_t kPropNotForTarget2 = 0x6A15A;
// The item of a perform that resends the pending value.
constexpr int16_t kItemResendPending = -32768;
// The constructor tags of the elements a command creates for itself.
constexpr uint32_t kIconControlConstructor = 0x199026;
constexpr uint32_t kCommandMenuItemConstructor = 0x90826;
// Elements of an element's creation message: its command and its parent view.
constexpr uint32_t kElemControlCommand = 0x7114A;
constexpr uint32_t kElemParentView = 0x65027;
// The UI kind bit of a command that offers choices.
constexpr uint16_t kUIKindChoice = 0x0004;
// The UI kind bit of a command whose value may be typed.
constexpr uint16_t kUIKindTyped = 0x0002;

class CCommand : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The information record that menus, controls and palettes clear, point at what they want
    // and have filled (GetInfo).
    struct TCommandInfo {
        uint16_t requestKind = 0;
        int16_t item = 0; // 0 the command itself, n > 0 entry n of its list
        const TValue* parameter = nullptr;
        uint16_t contextFlags = 0;
        uint16_t kind = 0; // out
        int16_t itemBase = 0;
        TStrSpec* name = nullptr;
        int32_t entryOption = 0; // out: handed to menus with each entry
        TResSpec* resource = nullptr;
        CStr* shortcut = nullptr; // out: the display text of the request's shortcut
        TValue* value = nullptr;
        uint16_t* state = nullptr; // low byte 0 none, 1 marked, 2 mixed; 0x8000 no mark
        CStr* header = nullptr;
        CStr* title = nullptr;
        // Read and filled only in the long forms (requestKind kInfoGridForm, kInfoListForm):
        // the grid of cells that follows the text entries (not counted), the number of text
        // entries before it and the entry that stands for another value.
        Sorvex::ISorvexGridUI* gridPart = nullptr;
        int16_t gridStart = 0;
        int16_t otherIndex = 0;
    };

    explicit CCommand(const CObject* owner = nullptr) : CObject(owner) {}
    CCommand(const CObject* owner, uint16_t uiKind, int16_t resourceNumber, CObject* target,
             ICommandScript* script, uint16_t commandFlags);
    ~CCommand() override;

    CObject* Clone(TClonePB* pb) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // A key down while the command runs: 0 not handled, 1 handled, bit 0x02 go on without the
    // shortcut. The plain command handles none.
    virtual int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                                   TShortcutDesc* shortcut);
    // Resolves the target and computes the state (the base's work; subclasses call it first).
    // Answers whether the command is enabled.
    virtual bool Setup(CObject* context, uint16_t flags);
    // Rechecks the seed of a targeteer target.
    virtual void CheckTargeteer(CObject* context, uint16_t flags);
    // Tells the observers that a deferred operation is due (when registered with the target)
    // and lets observing commands carry theirs out.
    virtual void PerformPending(uint16_t flags);
    // Registers user-interface elements: 0 an element registers, 1 it unregisters, 2 the
    // command registers with its target, 3 it unregisters from it. Answers 0.
    virtual int32_t RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags);
    virtual void GetInfo(CObject* context, TCommandInfo* info);
    // 0 when not available, 1 available, -1 available in the second state.
    virtual int32_t Available(CObject* context);
    // The same for an entry that performs the command with this value (null: none), for
    // commands whose entries differ only in their value: Available, unless the command asks
    // its target with the value.
    virtual int32_t AvailableWith(CObject* context, const TValue* value);
    // Carries the command out for the context with a parameter (null: none), an item and
    // perform flags (0x01 show feedback). The plain command posts its tag as a message to the
    // context through the application's dispatcher (recorded).
    virtual int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                            uint16_t flags);
    // The help text of the request (header) and the command's name (title).
    void GetHelpText(CObject* context, const TValue* parameter, int16_t item, uint16_t flags,
                     CStr* header, CStr* name);
    // The list entries (1-based) the current value selects and their number; null with 0 when
    // there are none.
    virtual const int32_t* CurrentSelectionList(int16_t* count);
    const int32_t* SelectionList(CObject* context, int16_t* count);
    // Told that one of its shortcuts changed: the observers hear that the command changed.
    virtual void ShortcutChanged();

    // The target.
    const TTarget& Target() const { return target; }
    CObject* TargetContext() const;
    void SetTarget(CObject* object, const TToken* token, uint32_t viewTag);
    void SetFullTarget(CObject* object, const TToken* token, const uint32_t* viewTag);
    int32_t GetTargetProp(uint32_t tag, TValue* out) const { return target.GetProperty(tag, out); }

    // The state.
    void DoSetup(CObject* context, uint16_t flags);
    void DoGetInfo(CObject* context, TCommandInfo* info, int16_t base);
    void NormalizeInfo(CObject* context, TCommandInfo* info, int16_t base);
    // Fills the request's shortcut output with the text of the first shown shortcut of the
    // command (and the request's parameter or entry) in the application's table; untouched
    // when there is none.
    void ShortcutText(TCommandInfo* info) const;
    void MarkStateDirty(bool notify);
    void MarkStateUpToDate(bool enabled);
    void StateChange(CObject* except);
    void NotifyPerform(CObject* except);
    // After a perform the user asked to see (a shortcut, perform flag 0x01): the menu bar
    // shows it when it can (gMenuBarFeedback), else the first element showing the command
    // that takes kMsgShowFeedback (an answer other than kStatusNotHandled).
    void ShowFeedback();
    void CancelChanges(uint16_t flags);
    // A message the command posted was disposed: the command sets itself up again.
    void MessageDied();
    int16_t UISeed(CObject* context);

    // Names, tags and texts.
    uint32_t CommandTag() const { return commandTag; }
    void SetCommandTag(uint32_t tag) { commandTag = tag; }
    void CommandName(CStr* out) const;
    void SetCommandName(const CStr& text) { name = text; }
    uint32_t CommandGroup() const { return group; }
    void SetCommandGroup(uint32_t tag) { group = tag; }
    // The descriptor texts of the command's template (0 help, 1 header); false when it has
    // none of that number.
    bool GetHeaderText(int n, CStr* out) const;
    void SetDescriptorText(int n, const CStr& text);

    // The list providers.
    void MakeListProvider(CObject* listOwner, uint32_t listTag, const TResSpec* strings);
    TListProvider* ListProvider() const { return listProviders; }
    // Replaces the first provider (the chain is the command's; the old one is deleted).
    void SetListProvider(TListProvider* provider);
    TListProvider** ListProviderSlot() { return &listProviders; }
    bool ListUsesTarget() const;
    void TouchListProvidersForTarget();

    // Runs the script's handler for the run event with the parameter or item's value.
    bool CallRunHandler(CObject* context, const TValue* parameter, int16_t item);
    ICommandScript* Script() const { return script; }
    void SetScript(ICommandScript* script);

    // Creates the command's standard element (an icon control) in the parent.
    CObject* CreateStdUI(CObject* parent);
    // Creates a menu item for the command and the parameter.
    CObject* CreateMenuElement(const TValue* parameter);

    CObject* Performer() const { return performer; }
    void SetPerformer(CObject* element) { performer = element; }
    bool StickyPerform() const { return (stateFlags & kStateSticky) != 0; }

    uint16_t UIKind() const { return uiKind; }
    void SetUIKind(uint16_t kind) { uiKind = kind; }
    int16_t ResourceNumber() const { return resourceNumber; }
    uint16_t CommandFlags() const { return commandFlags; }
    void SetCommandFlags(uint16_t flags) { commandFlags = flags; }
    uint16_t StateFlags() const { return stateFlags; }
    bool Inactive() const { return (stateFlags & kStateInactive) != 0; }
    void SetInactive(bool inactive) {
        stateFlags = inactive ? static_cast<uint16_t>(stateFlags | kStateInactive)
                              : static_cast<uint16_t>(stateFlags & ~kStateInactive);
    }
    void SetStateFlags(uint16_t flags) { stateFlags = flags; }
    // The command flags as the shortcut code knows them (kCommandNoShortcuts).
    uint16_t SecondFlags() const { return commandFlags; }
    void SetSecondFlags(uint16_t flags) { commandFlags = flags; }

    // The command's entry in the command list that made it (0: none).
    int32_t CommandIndex() const { return commandIndex; }
    void SetCommandIndex(int32_t index) { commandIndex = index; }

    // Message handlers.
    int32_t ChangedNotification(TMessage* message, CObject* object, uint32_t notice);
    int32_t ListNotification(TMessage* message, CObject* object);
    int32_t PerformMsg(CObject* context, const TValue* parameter, int16_t item, uint16_t flags);

protected:
    // The property read of the command's own (without script or target); subclasses extend
    // the lookup through GetProperty.
    int32_t OwnProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    void CopyInto(CCommand* clone, TClonePB* pb) const;

    uint16_t uiKind = 0;
    int16_t resourceNumber = 0;
    uint16_t commandFlags = 0;
    uint16_t stateFlags = 0;
    int16_t uiSeed = 0;
    int16_t targeteerSeed = 0;
    TTarget target;
    TListProvider* listProviders = nullptr; // owned
    ICommandScript* script = nullptr;       // counted (through its object)
    CObject* performer = nullptr;           // not counted
    CStr* computedName = nullptr;           // counted

private:
    void DropTarget();
    void ReleaseTargetToken();
    bool TokenBorrowed() const { return (stateFlags & kStateTargeteer) != 0; }

    uint32_t commandTag = 0;
    uint32_t group = 0;
    CStr name;
    CStr helpText;
    CStr headerText;
    bool hasHelpText = false;
    bool hasHeaderText = false;
    int32_t commandIndex = 0;
};

// The running mouse command (not counted), or null.
extern CCommand* gMouseCommand;

// Whether the menu bar showed the feedback of a performed command (the title of its menu
// flashes); installed by the menus, null: the menu bar shows none.
using TMenuBarFeedback = bool (*)(CCommand* command);
extern TMenuBarFeedback gMenuBarFeedback;
