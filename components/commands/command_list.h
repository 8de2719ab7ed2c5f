// The application's command list (its commands by tag) and the lists of user-defined commands
// (by name) of the application and the documents. So far what keyboard shortcuts ask of them:
// lookups, and telling a command that its shortcut changed; a user command list keeps the
// shortcut table that names its commands in step with renames and deletions.
#pragma once

#include "components/commands/command.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CIndList;
class TToken;
class CObjectList;
class CShortcuts;
class RItem;
class TMessage;

constexpr uint32_t kCCommandListClassTag = 0x8E042;
constexpr uint32_t kCUserCommandListClassTag = 0x75842;
constexpr uint32_t kCUserCommandClassTag = ClassId(298); // 0x95042

// Properties of the elements of a user command list's menu commands: the command, its name.
constexpr uint32_t kPropMenuCommand = 0x6A01A;
constexpr uint32_t kPropMenuCommandName = 0x6A03A;
// The positions a user command list's tokens name, and the value type that carries them.
constexpr uint32_t kPositionBeginning = 0x62676E67; // 'bgng'
constexpr uint32_t kPositionAtEnd = 0x656E6420;     // 'end '
constexpr uint32_t kTypeListPosition = 0x8D000;

// A command the user defined (a script run from a menu, a key): named, without a tag in the
// application's command list; its class tells it from the program's commands.
class CUserCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CUserCommand(const CStr& name, const CObject* owner = nullptr) : CCommand(owner) {
        SetCommandName(name);
    }
};

// The application's registry of commands: each command tag has an entry (its command index)
// holding the one shared command of the tag, made on demand from the tag's 'Tmpl' template
// through the object-constructor service. A lookup with a target or a creation message makes
// a private command each time, which owns its name entry. The names of the commands made are
// kept in order; lookups by name find the entries of the commands made, or (when asked to
// load) the template of that name.
class CCommandList : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Switches on the default tool (command kDefaultToolTag) when there is one.
    explicit CCommandList(const CObject* owner = nullptr);
    ~CCommandList() override;

    // The list answers no property (0x8003C038).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // Enters a command as the shared command of its tag (counted); one before it is let go.
    void AddCommand(CCommand* command);
    // The number of entries (command indices in use).
    int32_t CommandCount() const { return static_cast<int32_t>(entries.size()); }
    // The shared command of the tag, made from its template when it has none; with a target or
    // a creation message, a new private command. Null without a template (or with one that
    // makes no command); 0x80041018 without the object-constructor service. Counted.
    CCommand* LookupCommandObject(uint32_t tag, CObject* target = nullptr,
                                  TMessage* creation = nullptr);
    // The shared command of a name; with `load`, made from the command templates when no
    // entry has it. Counted, or null.
    CCommand* LookupCommandObject(const CStr& name, bool unused = false, bool load = false);
    // The command tag of an entry (1-based), 0 when there is none.
    uint32_t CommandTag(int32_t index) const;
    // Lets go of the shared command of an entry; the entry and its tag stay.
    void RemoveCommandObject(int16_t index);
    // The entry under the old name takes the new one.
    void CmdNameChanged(const CStr& oldName, const CStr& newName);
    // Tells the command of the tag that one of its shortcuts changed.
    void ShortcutChange(uint32_t tag);
    // The names of the commands made, in order.
    const std::vector<std::string>& Names() const { return names; }
    // The default tool: the command the list switched on when it was made, else the shared
    // command of kDefaultToolTag (not counted); null when there is none.
    CCommand* DefaultCommand() const;

private:
    struct TEntry {
        uint32_t tag = 0;
        CCommand* shared = nullptr; // counted
        std::string name;           // of the shared command, as entered by name
    };
    int32_t EntryOf(uint32_t tag, bool make);
    void EnterName(const std::string& name);
    void IndexName(int32_t index, const std::string& name);

    std::vector<TEntry> entries; // command index i + 1
    std::unordered_map<uint32_t, int32_t> byTag;
    std::unordered_map<std::string, int32_t> byName;
    std::vector<std::string> names; // sorted
    CCommand* defaultCommand = nullptr; // counted
};

// The tag of the default tool, switched on when the command list is made.
constexpr uint32_t kDefaultToolTag = 0x930F7;

// The application's command list (not counted by the caller), or null. Setting one also lets
// the keyboard shortcuts find, test and perform its commands (and the user commands of the
// tables); setting null lets go of it and gives the shortcuts back what they had before.
CCommandList* ApplicationCommandList();
void SetApplicationCommandList(CCommandList* list);
// A maker of commands that the program's own areas put into the application's command list as
// soon as it is made (before the menus read it), for commands that no template describes.
using TApplicationCommandsMaker = void (*)(CCommandList* list);
void AddApplicationCommandsMaker(TApplicationCommandsMaker maker);
void RemoveApplicationCommandsMaker(TApplicationCommandsMaker maker);

// The command window, which shows the user command lists in its tree list (sub-view
// kCommandTreeViewTag).
constexpr uint32_t kCommandWindowTemplate = 0x19F847;
constexpr uint32_t kCommandTreeViewTag = 0x75827;

// What a user command list asks of the tree lists that show it (installed by the tree list;
// null: there is none).
class IUserCommandTree {
public:
    // The row of the token in the window's tree list (its sub-view kCommandTreeViewTag) is
    // expanded; nothing when the window has no tree list or the tree no such row.
    virtual void ExpandRowOf(CObject* window, const TToken& token) = 0;
    // The first tree-list node among the observers of `index` that is in a tree shows the
    // entry at `position`: its parent nodes are opened and, in one change of the tree's
    // selection, the entry's row is selected (added to the selection with `extend`). False
    // when no node in a tree shows the index.
    virtual bool SelectEntry(CObject* index, int32_t position, bool extend) = 0;

protected:
    ~IUserCommandTree() = default;
};
extern IUserCommandTree* gUserCommandTree;

class CUserCommandList : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // An empty list whose next handler is `next`: shown expanded or not, and the flag its
    // maker keeps for itself (true for every document's list but the home document's).
    explicit CUserCommandList(const CObject* owner = nullptr, CActor* next = nullptr,
                              bool expanded = false, bool creatorFlag = false);
    ~CUserCommandList() override;

    bool Expanded() const { return expanded; }
    bool CreatorFlag() const { return creatorFlag; }
    // The expanded state as property kPropRowExpanded: a new value answers 0x3C028.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The list after this one (the list of the document this one's inherits from): lookups by
    // name and the menu commands go on there. Held by a zombie reference; null unchains.
    void SetNextList(CUserCommandList* next);
    CUserCommandList* NextList() const;

    // Persistence kept by the lists of other areas; the base keeps nothing: a command read
    // from an item (none here), a command handed on to an item, saving, closing, and asking
    // whether to keep changes when the document closes.
    virtual CCommand* LoadCommand(RItem& item);
    virtual void TransferCommand(RItem* item);
    virtual void Save() {}
    virtual void Close() {}
    virtual void AskAndKeep(TMessage*, uint32_t) {}

    // Adds a user command (counted) in the order of the command list: where its compare puts
    // it when the list is kept sorted (a subclass gives it a sort), else at the end. A named
    // one enters the all-commands index too, when it exists. Answers its position.
    int32_t AddCommand(CCommand* command);
    // The commands of a name (null: all) that the subclass loads or finds; none here.
    virtual CCommand* LookupCommands(const CStr* name, bool flag);
    // The index of every named command, sorted by name (referenced); asks the subclass to load
    // its commands the first time.
    CIndList* AcquireAllCommands();
    bool Loaded() const { return loaded; }
    // A position token: 'Dflt' stands for 'end ', 'bgng' and 'end ' stay; other positions are
    // kStatusBadInsertionPosition. Other requests go to the actor.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The position of a position token: 'bgng' or 'end '.
    static int32_t CheckPosition(uint32_t position, uint32_t* out);
    int32_t CommandCount() const;
    // The command at a 1-based index (not counted), or null.
    CCommand* CommandAt(int32_t index) const;
    // The commands of this list and, chained behind them, of the next lists.
    CObjectList* Commands() const { return commands; }
    // A new index list of the named commands of this list and the next ones, one group per
    // list, each group by name; its elements answer the command (0x6A01A) and its name
    // (0x6A03A). The caller owns it.
    CIndList* MenuCommands();
    // The command of a name (counted) in this list, else in the next lists; null when none
    // has it.
    CCommand* LookupCommand(const CStr& name) const;
    // Tells the named command that one of its shortcuts changed.
    void ShortcutChange(const CStr& name);
    // The shortcut table whose records name these commands (both hold only each other's
    // memory); the table is given this list as its user commands.
    void SetShortcuts(CShortcuts* table);
    CShortcuts* Shortcuts() const;
    // Renames a command; the application's command list, the table's records and the
    // all-commands index follow.
    void ChangeName(int32_t index, const CStr& newName);
    // Removes a command; its first shortcut in the table goes too.
    void DeleteAt(int32_t index);
    // Shows the command at `index` in the command window: once the all-commands index exists
    // its row is selected (added to the selection with `extend`) in the tree that shows the
    // index; before, the command window (opened when it is not open) expands this list's row.
    // With `reopen` the command window is brought forward, unless this opened it.
    void Select(int32_t index, bool extend, bool reopen);

private:
    CObjectList* commands = nullptr; // owned; holds each command
    CShortcuts* shortcuts = nullptr; // zombie-held
    CUserCommandList* nextList = nullptr; // zombie-held
    CIndList* allCommands = nullptr;      // owned; made on first request
    bool loaded = false;
    bool expanded = false;
    bool creatorFlag = false;
};
