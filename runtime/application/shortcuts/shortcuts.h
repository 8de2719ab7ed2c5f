// Keyboard shortcuts: keys (with their modifiers) that stand for commands. The table here is
// the least the event dispatch needs: look a key up and perform what it stands for, which posts
// the command's message to the message dispatcher.
#pragma once

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/identifier.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/value.h"
#include "core/kernel/object.h"
#include "core/lists/var_list.h"

#include <cstdint>
#include <string>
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
    // The command's group in the shortcut editor; a command without one (0) keeps its
    // shortcuts against new ones.
    virtual uint32_t CommandGroup(uint32_t) { return 1; }
    // The command's name, for the user's questions; false when it has none.
    virtual bool CommandName(uint32_t, CStr*) { return false; }
    // Told when a shortcut of the command changed (its menu text).
    virtual void ShortcutChange(uint32_t) {}

    // The command objects, where the program keeps them (counted, or null): the command of a
    // tag, and a user command by its name in a list of user commands (a table's).
    virtual CObject* AcquireCommand(uint32_t) { return nullptr; }
    virtual CObject* AcquireUserCommand(CObject* /*userCommands*/, const CStr&) { return nullptr; }
    // Whether a command object may be looked up by a shortcut (not hidden from shortcuts) and
    // is available now.
    virtual bool UsableNow(CObject*) { return false; }
    // Performs a command object from a shortcut with the record's parameter and variant;
    // false when it was not available.
    virtual bool PerformCommand(CObject*, const TValue& /*parameter*/, int16_t /*variant*/) {
        return false;
    }
    // A user command's group, name and change of shortcut (through its list).
    virtual uint32_t CommandGroupOf(CObject*) { return 1; }
    virtual bool CommandNameOf(CObject*, CStr*) { return false; }
    virtual void UserShortcutChange(CObject* /*userCommands*/, const CStr&) {}
};
extern IShortcutCommands* gShortcutCommands;

// The favourite-character service: characters the user gave keys of their own. It answers the
// character of a search key (modifiers, key, milieu); a lookup that finds no record performs
// kCmdFavouriteCharacter with it.
class IFavouriteCharacters {
public:
    virtual ~IFavouriteCharacters() = default;
    virtual bool CharacterOf(uint8_t modifiers, uint8_t key, uint32_t milieu, CStr* out) = 0;
};
extern IFavouriteCharacters* gFavouriteCharacters;
constexpr uint32_t kCmdFavouriteCharacter = 0xFC067;

// The user is asked before a new shortcut takes the keys of another command's (caution 9 of
// list 700, its parameter the command's name); a No throws the cancel exception. Tests put a
// function of their own in.
extern void (*gShortcutConflictCaution)(const CStr& commandName);
constexpr int16_t kShortcutTextList = 700;
constexpr int32_t kCautionShortcutTaken = 9;
constexpr int32_t kStringNoMenuText = 58;

// Tagged fields after a record's fixed part: the user command's name, the command's
// parameter (a flattened value), the command's variant (16 bit).
constexpr uint32_t kFieldUserCommandName = 0x1AE057;
constexpr uint32_t kFieldCommandParameter = 0x1AE037;
constexpr uint32_t kFieldCommandVariant = 0x1AE047;
// The variant is stored as a bare 16-bit field; a typed one (kTypeInt16 in front) is read
// alike. `field` is the field's bytes as found untyped; false when it holds no variant.
bool ShortcutVariantField(const uint8_t* field, int32_t size, int16_t* variant);
void PutShortcutVariant(XTaggedAccess* fields, int16_t variant);

// The classes a shortcut table answers for: key shortcuts and character shortcuts.
constexpr uint32_t kClassKeyShortcut = 0x1AD840;
constexpr uint32_t kClassCharacterShortcut = 0x1A1040;

// The built-in shortcuts: 'SCut' resources, each a 16-bit count and that many entries of
// milieu (32), flags (high byte) and modifiers (low byte) (16), key (8), extra kind (8),
// command tag (32), then the extra: a flattened value (the parameter) or a 16-bit variant.
constexpr uint32_t kResTypeShortcuts = ResType("SCut");
constexpr int32_t kShortcutEntrySize = 12;
constexpr uint8_t kShortcutExtraParameter = 2;
constexpr uint8_t kShortcutExtraVariant = 3;
// Sent to the application after the resources were read, the table as its direct object, so
// that other parts add their own defaults.
constexpr uint32_t kMsgAddDefaultShortcuts = 0x1AE014;
// The storage object's property (and the preferences' key) of the user's changes.
constexpr uint32_t kPropUserShortcuts = 0x1AE042;
// The class value of Delete that resets a table to the defaults.
constexpr uint32_t kClassShortcutDefaults = 0x1AE027;
// The property of a record that SetData sets: its display option.
constexpr uint32_t kPropDisplayOption = 0x1AE01A;

// Errors of the table's messages.
constexpr int32_t kStatusShortcutClass = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusShortcutTaken = static_cast<int32_t>(0x801AE028);
constexpr int32_t kStatusShortcutNoVariant = static_cast<int32_t>(0x801AE038);
constexpr int32_t kStatusShortcutKeyTypes = static_cast<int32_t>(0x801AE018);

// What a record must hold to be a command's shortcut: the tag, and when given its name (a user
// command), its parameter and its variant. The flattened name and parameter are made once.
struct TShortcutMatch {
    uint32_t commandTag = 0;
    const CStr* name = nullptr;
    const TValue* parameter = nullptr;
    int16_t variant = 0; // 0: none
    bool nameFlattened = false;
    bool parameterFlattened = false;
    std::vector<uint8_t> flatName;
    std::vector<uint8_t> flatParameter;
};

// A group of the shortcut editor's command tree: its tag, order value and flattened name (a
// 16-bit encoding, then the text).
struct TShortcutGroup {
    uint32_t tag = 0;
    int16_t order = 0;
    std::vector<uint8_t> name;
    uint16_t Encoding() const {
        return name.size() >= 2 ? static_cast<uint16_t>(name[0] | (name[1] << 8)) : 0;
    }
};
constexpr uint32_t kResTypeCommandGroups = ResType("CGrp");

// A command row of the shortcut editor's tree: the command's tag and the bytes of its
// template that follow the packed length at offset 16 (after their first byte: a 16-bit
// encoding, then the command's name).
struct TShortcutCommandRow {
    uint32_t tag = 0;
    std::vector<uint8_t> bytes;
    uint16_t Encoding() const {
        return bytes.size() >= 3 ? static_cast<uint16_t>(bytes[1] | (bytes[2] << 8)) : 0;
    }
};
// The command templates ('Tmpl'): four 32-bit words (the template class in the first, under
// the mask, the command's tag in the third, its group's in the fourth), then at offset 16 a
// packed length and the row's bytes.
constexpr uint32_t kCommandTemplateClass = 0x8F840;
constexpr uint32_t kCommandTemplateClassMask = 0x7FFFF8FF;
constexpr int32_t kCommandTemplateHeader = 16;
// The user-interface preference of the editor's expanded rows (an array of tags).
constexpr uint32_t kPrefExpandedShortcutRows = 0x1AE02A;
constexpr uint32_t kTypeTagArray = 0x8003E800;

// The key-capture dialog's check of a key pressed for a new shortcut: a key that types a
// character (32 and above) needs Ctrl or Alt, a control character (Return, Tab) a modifier;
// else kStatusShortcutKeyTypes is thrown.
void CheckCapturedKey(uint8_t modifiers, char16_t character);

// The text of keys for menus and lists: the layout's names of Ctrl, Alt and Shift, in this
// order and only for the modifiers given, each followed by "+", then the name of the key.
std::u16string ShortcutKeyText(uint8_t modifiers, uint8_t virtualKey);

// A shortcut's text for menus ("Ctrl+Shift+F5") and its modifiers.
struct TShortcutSpecifier {
    uint8_t modifiers = 0;
    std::u16string text;
};

// The shortcut a lookup found: its command, the record's parameter and variant, and the
// index of its record (0: none).
class TShortcutDesc {
public:
    TShortcutDesc(uint16_t key, uint8_t modifiers, uint32_t command, int32_t index = 0)
        : key(key), modifiers(modifiers), command(command), index(index) {}
    ~TShortcutDesc();
    TShortcutDesc(const TShortcutDesc&) = delete;
    TShortcutDesc& operator=(const TShortcutDesc&) = delete;
    // The command object found (counted by the descriptor), or null: a tagged command is then
    // performed through its tag.
    CObject* CommandObject() const { return commandObject; }
    void SetCommandObject(CObject* object);
    uint16_t Key() const { return key; }
    uint8_t Modifiers() const { return modifiers; }
    uint32_t Command() const { return command; }
    int32_t Index() const { return index; }
    const TValue& Parameter() const { return parameter; }
    TValue& Parameter() { return parameter; }
    int16_t Variant() const { return variant; }
    void SetVariant(int16_t v) { variant = v; }
    // Carries the command out (recorded); nothing without a command.
    void Perform() const;

private:
    uint16_t key;
    uint8_t modifiers;
    uint32_t command;
    int32_t index;
    TValue parameter;
    int16_t variant = 0;
    CObject* commandObject = nullptr;
};


// A variable-size list (the stored shortcut records fill it once the shortcut resources are
// read); the table below holds the shortcuts entered so far.
class CShortcuts : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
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
    // The table this one inherits from (counted): the next list, else for a table that keeps
    // user changes the defaults; null for the defaults themselves.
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

    // The defaults: 'SCut' resources and what the program adds when asked.
    // Reads the entries of one 'SCut' resource into the table in order and answers how many;
    // an entry or extra that runs past the data throws kStatusStreamPastEnd (the entries
    // before it stay).
    int32_t ReadShortcutResource(const uint8_t* data, int32_t size);
    // Empties the table, reads every 'SCut' resource (a damaged one gives what comes before
    // the damage) and asks the application for the program's own (an exception is dropped).
    void Collect();
    // The default table (counted): the one kept while the editor is open, else collected anew.
    static CShortcuts* AcquireDefaultShortcuts();
    // The editor's nesting: the defaults collected meanwhile are kept until the last leaves.
    static void SetEditing(bool editing);
    static int32_t Editing() { return sEditing; }

    // Whether the record is the match's command's shortcut.
    bool MatchShortcut(int32_t index, TShortcutMatch* match);
    // The menu text of the command's first shown shortcut; false when it has none.
    bool LookupDisplay(uint32_t commandTag, const CStr* name, const TValue* parameter,
                       int16_t variant, TShortcutSpecifier* out);
    // The text of one record's keys, as menus show it; false when there is no such record.
    bool ShortcutText(int32_t index, TShortcutSpecifier* out);
    // Whether a shortcut of the table (in any milieu) takes the keys: a character shortcut of
    // the upper-case character, or a key shortcut of the virtual key, with these modifiers.
    bool UsesKeys(uint8_t modifiers, uint8_t key, bool character);
    // The record's command (0: a user command).
    uint32_t CommandOf(int32_t index);

    // The user's changes as the storage object keeps them (counted), or null: the
    // application's preferences under kPropUserShortcuts, else the object's property.
    CVarList* ReadStoredUserList();
    // The tagged fields of a record written high byte first, put into the program's order in
    // place. The first field's tag tells the order, so a record turned already stays as it is;
    // so does one whose fields do not run exactly to its end. True when the record was turned.
    static bool TurnForeignFields(uint8_t* record, uint32_t size);
    // Every record of a user list read from a cluster stored high byte first.
    static void TurnForeignUserList(CVarList* list);
    // Hands the list (null: none) to the storage object.
    void WriteStoredUserList(CVarList* list);

    // The messages: create a record (key or character shortcut), delete a record or reset to
    // the defaults, set a record's display option. Answers 0 or throws.
    int32_t CreateElement(const TValue* elementClass, const TValue* position, const TValue* value);
    int32_t DeleteElement(const TValue* target);
    int32_t SetRecordData(const TValue* target, const TValue* value);
    // Back to the defaults: the user's changes leave the storage, the table is collected anew.
    void ResetToDefaults();
    // Has the menu service build the menus again, so that they show the shortcuts as they are.
    static void RebuildMenus();

    // User commands: renames the records that name the command (here, in the user's changes
    // and in the inherited tables); deletes its first record here and in the inherited table.
    void CmdNameChanged(const CStr& newName, const CStr& oldName);
    void CmdDeleted(const CStr& name);
    // The user commands that records without a command tag name (null: none; the table holds
    // only their memory, a list that died counts as none). A lookup asks this table's, then
    // each inherited table's.
    void SetUserCommands(CObject* userCommands);
    CObject* UserCommands() const { return CObject::TestZombie(userCommands); }
    // The user command's name of a record; false when it names none.
    static bool UserCommandNameOf(const std::vector<uint8_t>& record, CStr* name);
    // The whole record into `buffer` (resized to fit); answers its size (0: no such record).
    int32_t GetShortcut(int32_t index, std::vector<uint8_t>* buffer);
    // The record's command object (counted), or null: a tagged command through the program's
    // commands, a user command through the user commands of this table and those it inherits.
    CObject* AcquireCommand(int32_t index);
    // Tells the record's command that its shortcut changed.
    void TellShortcutChange(const std::vector<uint8_t>& record);

    // The shortcut editor: the expanded rows (command tags) kept in the user-interface
    // preferences while the editor runs.
    static bool IsExpanded(uint32_t commandTag);
    static void SetExpanded(uint32_t commandTag, bool expanded);
    // The groups of the command tree from every 'CGrp' resource, by order value, then name.
    static std::vector<TShortcutGroup> CommandGroups();
    // Reads one 'CGrp' resource; throws kStatusStreamPastEnd when it runs past the data.
    static TShortcutGroup ReadCommandGroup(const uint8_t* data, int32_t size);
    static bool GroupBefore(const TShortcutGroup& a, const TShortcutGroup& b);
    // The commands of a group from every 'Tmpl' resource, by name (the script manager's
    // collation); a damaged template is left out.
    static std::vector<TShortcutCommandRow> CommandRows(uint32_t groupTag);
    // Reads one template: false when it is not a command template; throws
    // kStatusStreamPastEnd when it runs past the data. `group` receives its group's tag.
    static bool ReadCommandRow(const uint8_t* data, int32_t size, TShortcutCommandRow* row,
                               uint32_t* group);
    static bool CommandRowBefore(const TShortcutCommandRow& a, const TShortcutCommandRow& b);

    // Order: primary first, then shown before never shown, fewer modifiers, lower key.
    void Compare(TListCompareFilterData* data) override;

private:
    bool SaveRecord(const std::vector<uint8_t>& record);
    // The first usable, available record of the search key in one milieu; 0 none.
    int32_t FindUsable(uint8_t modifiers, uint8_t keyByte, uint32_t milieu, bool character);

    // Whether another table already holds a conflicting shortcut of the key, and deletes it
    // after asking the user (a command without a group keeps it: kStatusShortcutTaken).
    void ClearConflicts(uint8_t modifiers, uint8_t key, uint32_t milieu, bool character);

    // The user command a record names, looked up here and in the inherited tables (counted).
    CObject* AcquireUserCommandOf(const std::vector<uint8_t>& record);

    CObject* storage = nullptr;   // not counted
    CObject* userCommands = nullptr; // zombie-held
    CVarList* userList = nullptr; // counted
    bool sorting = false;

    static CShortcuts* sDefaultShortcuts; // kept while the editor is open
    static int32_t sEditing;
    static std::vector<uint32_t>* sExpandedState; // while the editor runs
};
