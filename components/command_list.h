// The application's command list (its commands by tag) and the lists of user-defined commands
// (by name) of the application and the documents. So far what keyboard shortcuts ask of them:
// lookups, and telling a command that its shortcut changed; a user command list keeps the
// shortcut table that names its commands in step with renames and deletions.
#pragma once

#include "components/command.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "runtime/actor.h"

#include <cstdint>
#include <vector>

class CShortcuts;

constexpr uint32_t kCCommandListClassTag = 0x8E042;
constexpr uint32_t kCUserCommandListClassTag = 0x75842;
constexpr uint32_t kCUserCommandClassTag = ClassId(298); // 0x95042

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

    explicit CUserCommandList(const CObject* owner = nullptr, CActor* next = nullptr)
        : CActor(owner, next) {}
    ~CUserCommandList() override;

    // Adds a user command (counted) at the end.
    void AddCommand(CCommand* command);
    int32_t CommandCount() const { return static_cast<int32_t>(commands.size()); }
    // The command at a 1-based index (not counted), or null.
    CCommand* CommandAt(int32_t index) const;
    // The command of a name (counted), or null.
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
    std::vector<CCommand*> commands; // counted
    CShortcuts* shortcuts = nullptr; // zombie-held
};
