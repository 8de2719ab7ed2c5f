// Keyboard shortcuts: keys (with their modifiers) that stand for commands. The table here is
// the least the event dispatch needs: look a key up and perform what it stands for, which posts
// the command's message to the message dispatcher.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/lists/var_list.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCShortcutsClassTag = ClassId(860);
// The key code of Return on the numeric keypad.
constexpr uint16_t kKeyKeypadEnter = 4096;

// One shortcut: a key with its modifiers and the command message it posts.
class TShortcutDesc {
public:
    TShortcutDesc(uint16_t key, uint8_t modifiers, uint32_t command)
        : key(key), modifiers(modifiers), command(command) {}
    uint16_t Key() const { return key; }
    uint8_t Modifiers() const { return modifiers; }
    uint32_t Command() const { return command; }
    // Posts the command's message (recorded) to the application's message dispatcher.
    void Perform() const;

private:
    uint16_t key;
    uint8_t modifiers;
    uint32_t command;
};

// The classes a shortcut table answers for: key shortcuts and character shortcuts.
constexpr uint32_t kClassKeyShortcut = 0x1AD840;
constexpr uint32_t kClassCharacterShortcut = 0x1A1040;

// A variable-size list (the stored shortcut records fill it once the shortcut resources are
// read); the table below holds the shortcuts entered so far.
class CShortcuts : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CShortcuts() = default;
    // A table whose list belongs to `owner` and whose user list `storage` keeps.
    CShortcuts(const CObject* owner, CObject* storage, uint16_t listFlags);
    ~CShortcuts() override;

    // Takes the user's changes (counted; null: none) and switches sorting on.
    void InitShortcuts(CVarList* userList);
    // The user's changes (not counted), or null; the object that stores them.
    CVarList* UserShortcuts() const { return userList; }
    CObject* Storage() const { return storage; }
    bool Sorting() const { return sorting; }
    // Lets go of the user's changes (their file closes).
    void DropUserShortcuts();

    // Enters a shortcut, replacing one of the same key and modifiers.
    void AddShortcut(uint16_t key, uint8_t modifiers, uint32_t command);
    // A copy of the shortcut of the key and modifiers (the caller deletes it), or null. The
    // character, the repeat and the milieu do not choose among shortcuts yet.
    virtual TShortcutDesc* LookupShortcut(uint16_t key, uint16_t character, uint8_t modifiers,
                                          bool repeat, const uint32_t* milieu);
    int32_t ShortcutCount() const { return static_cast<int32_t>(table.size()); }

private:
    std::vector<TShortcutDesc> table;
    CObject* storage = nullptr;   // not counted
    CVarList* userList = nullptr; // counted
    bool sorting = false;
};
