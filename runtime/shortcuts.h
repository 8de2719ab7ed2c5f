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

// A shortcut record: a 12-byte fixed part (tagged fields may follow). Bytes 2-7 (modifiers, key,
// milieu) are the search key a lookup compares in place; milieu and command tag are stored low
// byte first.
constexpr int32_t kShortcutFixedSize = 12;
constexpr int32_t kShortcutKeyOffset = 2;
constexpr int32_t kShortcutKeySize = 6;
constexpr int32_t kShortcutMilieuOffset = 4;
constexpr int32_t kShortcutCommandOffset = 8;
// Record flags: the one shown in menus; never shown in menus; removal of an inherited shortcut
// (user lists only); a character shortcut (the key byte is the upper-cased character).
constexpr uint8_t kShortcutPrimary = 0x01;
constexpr uint8_t kShortcutNeverShown = 0x02;
constexpr uint8_t kShortcutRemoval = 0x04;
constexpr uint8_t kShortcutCharacter = 0x10;
// Modifiers of a record: Alt, Shift, Control; a lookup ignores the bit 0x04.
constexpr uint8_t kShortcutModAlt = 0x01;
constexpr uint8_t kShortcutModShift = 0x02;
constexpr uint8_t kShortcutModIgnored = 0x04;
constexpr uint8_t kShortcutModControl = 0x10;
// Display options exchanged with scripts: primary, never shown, automatic (neither).
constexpr uint32_t kDisplayPrimary = 0x53435072;    // "SCPr"
constexpr uint32_t kDisplayNeverShown = 0x53434E65; // "SCNe"
constexpr uint32_t kDisplayAutomatic = 0x53434175;  // "SCAu"
constexpr uint8_t kShortcutDisplayBits = kShortcutPrimary | kShortcutNeverShown;
// The answer of a change that happened.
constexpr int32_t kStatusChanged = 0x3C028;
// The milieu searched when the caller has none (the terminating 0 is searched after it).
constexpr uint32_t kMilieuNoContext = 0x1AE067;

struct TShortcutRecord {
    uint8_t flags = 0;
    uint8_t modifiers = 0;
    uint8_t key = 0;
    uint32_t milieu = 0;
    uint32_t command = 0;
};
// The fixed part of a record in its stored form, and back (`bytes` holds at least 12).
void PackShortcut(const TShortcutRecord& record, uint8_t* bytes);
TShortcutRecord UnpackShortcut(const uint8_t* bytes);

// What the table asks of the program's commands: whether the command of a tag exists, may be
// looked up by a shortcut (not flagged as hidden from shortcuts) and is available now, and how
// to carry it out. Without one installed every tagged command is there and is posted as a
// message to the application.
class IShortcutCommands {
public:
    virtual ~IShortcutCommands() = default;
    virtual bool Usable(uint32_t commandTag) = 0;
    virtual bool Available(uint32_t commandTag) = 0;
    // Performs the command from a shortcut; false when it was not available.
    virtual bool Perform(uint32_t commandTag, int32_t recordIndex) = 0;
};
extern IShortcutCommands* gShortcutCommands;

// The shortcut a lookup found: its command and the index of its record (0: none).
class TShortcutDesc {
public:
    TShortcutDesc(uint16_t key, uint8_t modifiers, uint32_t command, int32_t index = 0)
        : key(key), modifiers(modifiers), command(command), index(index) {}
    uint16_t Key() const { return key; }
    uint8_t Modifiers() const { return modifiers; }
    uint32_t Command() const { return command; }
    int32_t Index() const { return index; }
    // Carries the command out (recorded); nothing without a command.
    void Perform() const;

private:
    uint16_t key;
    uint8_t modifiers;
    uint32_t command;
    int32_t index;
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

    // Enters a key shortcut for every milieu, replacing one of the same key and modifiers.
    void AddShortcut(uint16_t key, uint8_t modifiers, uint32_t command);
    // Inserts a record (a fixed part, tagged fields may follow) in order; answers its index.
    int32_t AddRecord(const TShortcutRecord& record);
    TShortcutRecord RecordAt(int32_t index);
    // The shortcut of a key down (the caller deletes it), or null. With a character, character
    // records are searched first, then key records. The milieus are searched in their order,
    // the shortcuts for every milieu last; an empty list searches kMilieuNoContext. The repeat
    // flag does not choose.
    virtual TShortcutDesc* LookupShortcut(uint16_t key, uint16_t character, uint8_t modifiers,
                                          bool repeat, const uint32_t* milieu);
    TShortcutDesc* LookupShortcut(uint16_t key, uint16_t character, uint8_t modifiers, bool repeat,
                                  uint32_t milieu);
    int32_t ShortcutCount() const { return Count(); }

    // A new table holding a copy of every record of this one, inheriting from it.
    CShortcuts* CloneShortcuts(const CObject* owner, CObject* storage);
    // Folds the user's changes in: a removal record deletes the same shortcut, another record
    // replaces it (its flags take effect) or is inserted.
    void Merge(CVarList* changes);
    // The table this one inherits from (counted), or null.
    CVarList* AcquireInheritList();
    // The user's changes (counted); made when missing and `create`.
    CVarList* AcquireUserShortcuts(bool create);
    // Drops an empty user list.
    void CheckUserShortcuts();
    // Keeps the change of one record among the user's changes; true when they changed.
    bool SaveShortcut(int32_t index);
    // Deletes the record's shortcut here and among the user's changes; an inherited one stays
    // removed through a removal record.
    void DeleteShortcut(int32_t index);
    // "SCNe", "SCPr" or anything else (automatic): answers 0x3C028 when the option changed.
    int32_t SetDisplayOption(int32_t index, uint32_t code);
    // The whole record (fixed part and tagged fields).
    static std::vector<uint8_t> RecordBytes(CVarList* list, int32_t index);

    // Order: primary first, then shown before never shown, fewer modifiers, lower key.
    void Compare(TListCompareFilterData* data) override;

private:
    bool SaveRecord(const std::vector<uint8_t>& record);
    // The first usable, available record of the search key in one milieu; 0 none.
    int32_t FindUsable(uint8_t modifiers, uint8_t keyByte, uint32_t milieu, bool character);

    CObject* storage = nullptr;   // not counted
    CVarList* userList = nullptr; // counted
    bool sorting = false;
};
