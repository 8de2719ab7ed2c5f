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
#include <vector>

class CIndList;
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

// A dictionary by its class; so far the commands are kept beside it, by tag.
class CCommandList : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCommandList(const CObject* owner = nullptr) : CUDict(owner, kDictNoValueList) {}
    ~CCommandList() override;

    // Enters a command under its tag (counted); one of the same tag is replaced.
    void AddCommand(CCommand* command);
    int32_t CommandCount() const { return static_cast<int32_t>(commands.size()); }
    // The command of a tag or of a name (counted), or null.
    CCommand* LookupCommandObject(uint32_t tag) const;
    CCommand* LookupCommandObject(const CStr& name) const;
    // Tells the command of the tag that one of its shortcuts changed.
    void ShortcutChange(uint32_t tag);

private:
    std::vector<CCommand*> commands; // counted
};

// The application's command list (not counted by the caller), or null. Setting one also lets
// the keyboard shortcuts find, test and perform its commands (and the user commands of the
// tables); setting null lets go of it and gives the shortcuts back what they had before.
CCommandList* ApplicationCommandList();
void SetApplicationCommandList(CCommandList* list);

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

    // Adds a user command (counted) at the end.
    void AddCommand(CCommand* command);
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
    // Renames a command; the table's records follow.
    void ChangeName(int32_t index, const CStr& newName);
    // Removes a command; its first shortcut in the table goes too.
    void DeleteAt(int32_t index);

private:
    CObjectList* commands = nullptr; // owned; holds each command
    CShortcuts* shortcuts = nullptr; // zombie-held
    CUserCommandList* nextList = nullptr; // zombie-held
    bool expanded = false;
    bool creatorFlag = false;
};
