/*
 * Keeps a table of keyboard shortcuts as packed byte records and turns a key press into a command
 * description that can perform itself. A lookup tries the typed character before the key, and
 * within each the given milieus before the shortcuts for every milieu, then falls back to
 * favourite characters. User edits are held apart, in a list of differences from an inherited or
 * default table. InitShortcuts merges that list into the table, while saving, deleting and
 * changing the display option write back to it. List indices start at 1, so 0 means nothing was
 * found.
 */
#include "runtime/application/shortcuts/shortcuts.h"

#include "core/kernel/message.h"
#include "core/dictionaries/dictionary.h"
#include "core/numeric/platform_wrappers.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <vector>

TClass CShortcuts::sClass(kCShortcutsClassTag, kCVarListClassTag, 0, &CShortcuts::RegisterClass);

// Both globals may stay null. Without gShortcutCommands, Perform posts a message to the
// application's dispatcher and FindUsable accepts tagged commands unchecked; without
// gFavouriteCharacters, the last step of a lookup is skipped.
IShortcutCommands* gShortcutCommands = nullptr;
IFavouriteCharacters* gFavouriteCharacters = nullptr;

namespace {

// Lowest byte first, whatever the byte order of the machine, so packed records compare byte for
// byte. For example, 300 (0x12C) is written as 2C 01 00 00.
void PutLoHi32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLoHi32(const uint8_t* at) {
    uint32_t v = 0;
    // Starts at the highest byte and shifts it up as lower ones join: 2C 01 00 00 gives 0, 0, 1,
    // then 1 * 256 + 0x2C = 300.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

// The most milieus a lookup searches before the shortcuts for every milieu.
constexpr int kMostMilieus = kMilieuEntries - 1;

} // namespace

// Accepts two layouts: the bare two-byte value, or six bytes where a four-byte type code comes
// first. On false, variant keeps what the caller put there.
bool ShortcutVariantField(const uint8_t* field, int32_t size, int16_t* variant) {
    constexpr int32_t kTyped = 4 + static_cast<int32_t>(sizeof(int16_t));
    if (!field) return false;
    if (size == static_cast<int32_t>(sizeof(int16_t))) {
        std::memcpy(variant, field, sizeof *variant);
        return true;
    }
    uint32_t type = 0;
    if (size == kTyped) std::memcpy(&type, field, sizeof type); // in the program's order
    if (type != kTypeInt16) return false;
    std::memcpy(variant, field + 4, sizeof *variant);
    return true;
}

void PutShortcutVariant(XTaggedAccess* fields, int16_t variant) {
    fields->SetData(kFieldCommandVariant, &variant, sizeof variant);
}

void PackShortcut(const TShortcutRecord& record, uint8_t* bytes) {
    bytes[0] = record.flags;
    // Byte 1 carries no data but must be constant, because SameShortcut compares from byte 1 on. A
    // stray value here would make equal shortcuts look different.
    bytes[1] = 0;
    bytes[kShortcutKeyOffset] = record.modifiers;
    bytes[kShortcutKeyOffset + 1] = record.key;
    PutLoHi32(bytes + kShortcutMilieuOffset, record.milieu);
    PutLoHi32(bytes + kShortcutCommandOffset, record.command);
}

TShortcutRecord UnpackShortcut(const uint8_t* bytes) {
    TShortcutRecord r;
    r.flags = bytes[0];
    r.modifiers = bytes[kShortcutKeyOffset];
    r.key = bytes[kShortcutKeyOffset + 1];
    r.milieu = GetLoHi32(bytes + kShortcutMilieuOffset);
    r.command = GetLoHi32(bytes + kShortcutCommandOffset);
    return r;
}

// Does nothing without a command. Otherwise the command object has priority over the tag, and a
// tag with a parameter is first resolved to an object, since Perform by tag takes no parameter. A
// beep tells the user that the command was not performed.
void TShortcutDesc::Perform() const {
    if (!command && !commandObject) return;
    // What the last changes have to tell goes out before the command looks at the state.
    if (gApplication) gApplication->SendNotis(nullptr);
    if (gShortcutCommands) {
        bool done = false;
        if (commandObject) {
            done = gShortcutCommands->PerformCommand(commandObject, parameter, variant);
        } else if (!parameter.IsEmpty()) {
            // A command found by its tag that carries a parameter (a favourite's text)
            // performs with it.
            TSafeObjPtr object(gShortcutCommands->AcquireCommand(command));
            done = object.Get()
                       ? gShortcutCommands->PerformCommand(object.Get(), parameter, variant)
                       : gShortcutCommands->Perform(command, index);
        } else {
            done = gShortcutCommands->Perform(command, index);
        }
        if (!done) VHBeep();
        return;
    }
    CMsgDispatcher* d = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!d) return;
    // The reference from new belongs to this method, so it is released both after posting and when
    // PostMessage throws.
    auto* message = new TMessage(command, gApplication);
    try {
        d->PostMessage(message, nullptr, nullptr, kPostRecord);
    } catch (...) {
        message->Release();
        throw;
    }
    message->Release();
}

CShortcuts::CShortcuts(const CObject* owner, CObject* storage, uint16_t listFlags)
    : CVarList(owner, 0, 0, listFlags, 0), storage(storage) {}

CShortcuts::~CShortcuts() {
    DropUserShortcuts();
    SetUserCommands(nullptr);
}

// Fills the table in order: inherited or collected shortcuts first, then the user's changes on
// top. Collect runs just for a table without a next list, so a clone keeps the records it copied.
// Setting up does not count as a change, hence the flag is cleared last.
void CShortcuts::InitShortcuts(CVarList* list) {
    if (!NextList()) Collect();
    // The reference is taken before the old list is dropped, so passing in the list already held
    // does not destroy it.
    if (list) list->AddRef();
    DropUserShortcuts();
    userList = list;
    Merge(userList);
    sorting = true;
    SetListFlags(kListKeepSorted);
    ClearChangedFlag();
}

void CShortcuts::DropUserShortcuts() {
    CVarList* list = userList;
    // The field is cleared before the release, so nothing that runs during the release can reach
    // the list through userList.
    userList = nullptr;
    if (list) list->Release();
}

// Sorts by display preference: primary first, then those not marked never shown, then fewer
// modifiers, then the key byte. Modifiers 0x04 with key 0x5A ranks {1, 0, 1, 90} and comes before
// modifiers 0x03 with key 0x41, {1, 0, 2, 65}. Equal here does not mean the same shortcut, as two
// modifier sets with the same number of bits tie.
void CShortcuts::Compare(TListCompareFilterData* d) {
    if (CompareFilter(d)) return;
    auto rank = [](const TListOperand& o) {
        // An empty or too short operand is ranked as a record of zeros instead of being read past
        // its end.
        uint8_t fixed[kShortcutFixedSize] = {};
        if (o.handle && !o.handle->IsEmpty() && o.size >= kShortcutFixedSize)
            std::memcpy(fixed, o.handle->Lock(), kShortcutFixedSize);
        const TShortcutRecord r = UnpackShortcut(fixed);
        return std::array<int, 4>{(r.flags & kShortcutPrimary) ? 0 : 1,
                                  (r.flags & kShortcutNeverShown) ? 1 : 0,
                                  std::popcount(static_cast<unsigned>(r.modifiers)), r.key};
    };
    const auto x = rank(d->first), y = rank(d->second);
    d->result = x < y ? kCompareLess : (x > y ? kCompareGreater : kCompareEqual);
}

int32_t CShortcuts::AddRecord(const TShortcutRecord& record) {
    uint8_t bytes[kShortcutFixedSize];
    PackShortcut(record, bytes);
    return InsertInOrder(bytes, kShortcutFixedSize);
}

TShortcutRecord CShortcuts::RecordAt(int32_t index) {
    uint8_t bytes[kShortcutFixedSize] = {};
    uint32_t size = 0;
    GetAt(index, bytes, kShortcutFixedSize, &size);
    return UnpackShortcut(bytes);
}

// Sets a key shortcut, keeping the low byte of key. The first record with the same modifiers, key
// byte and milieu is replaced whole, including any fields behind its fixed part. Character records
// are passed over, since they can hold the same byte with another meaning.
void CShortcuts::AddShortcut(uint16_t key, uint8_t modifiers, uint32_t command) {
    TShortcutRecord record;
    record.modifiers = modifiers;
    record.key = static_cast<uint8_t>(key);
    record.command = command;
    uint8_t search[kShortcutKeySize];
    uint8_t fixed[kShortcutFixedSize];
    PackShortcut(record, fixed);
    std::memcpy(search, fixed + kShortcutKeyOffset, kShortcutKeySize);
    for (int32_t at = Find(search, kShortcutKeySize, kShortcutKeyOffset, 0); at;
         at = Find(search, kShortcutKeySize, kShortcutKeyOffset, at))
        if (!(RecordAt(at).flags & kShortcutCharacter)) {
            ReplaceAt(at, fixed, kShortcutFixedSize);
            return;
        }
    AddRecord(record);
}

// Returns the first record for these keys whose command can be used now, or 0. Several records may
// share the same keys, so an unusable command does not end the search: each continue resumes Find
// after the current index.
int32_t CShortcuts::FindUsable(uint8_t modifiers, uint8_t keyByte, uint32_t milieu,
                               bool character) {
    uint8_t search[kShortcutKeySize];
    search[0] = modifiers;
    search[1] = keyByte;
    PutLoHi32(search + 2, milieu);
    for (int32_t at = Find(search, kShortcutKeySize, kShortcutKeyOffset, 0); at;
         at = Find(search, kShortcutKeySize, kShortcutKeyOffset, at)) {
        const TShortcutRecord r = RecordAt(at);
        if (((r.flags & kShortcutCharacter) != 0) != character) continue;
        // A record without a tag names a user command of this table or an inherited one.
        if (!r.command) {
            TSafeObjPtr command(AcquireUserCommandOf(RecordBytes(this, at)));
            if (!command.Get() || !gShortcutCommands->UsableNow(command)) continue;
            return at;
        }
        if (gShortcutCommands &&
            (!gShortcutCommands->Usable(r.command) || !gShortcutCommands->Available(r.command)))
            continue;
        return at;
    }
    return 0;
}

TShortcutDesc* CShortcuts::LookupShortcut(uint16_t key, uint16_t character, uint8_t modifiers, bool,
                                          const uint32_t* milieu) {
    // Modifier bits that do not matter are removed first, because Find compares the modifier byte
    // exactly.
    const auto mods = static_cast<uint8_t>(modifiers & ~kShortcutModIgnored);
    uint32_t milieus[kMilieuEntries] = {};
    int count = 0;
    // The caller's list ends at a 0, and the limit leaves room for the closing 0 added below. The
    // list {5, 9, 0} is searched as 5, 9, 0; a null or empty one as kMilieuNoContext, 0.
    while (milieu && count < kMostMilieus && milieu[count] != 0) {
        milieus[count] = milieu[count];
        ++count;
    }
    if (count == 0) milieus[count++] = kMilieuNoContext;
    milieus[count++] = 0; // the shortcuts for every milieu come last
    struct TPass {
        bool character;
        uint8_t keyByte;
    };
    std::vector<TPass> passes;
    // The character is searched in upper case, so 'a' (0x61) finds records stored under 'A'
    // (0x41).
    if (character)
        passes.push_back(
            {true, static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(character)))});
    // Keypad Enter (kKeyKeypadEnter) has no character and searches the key byte 0; the key
    // capture of the editor records it as Return, so it has shortcuts of its own only here.
    passes.push_back({false, static_cast<uint8_t>(key & 0xFF)});
    // Passes form the outer loop, so a character shortcut for every milieu wins over a key
    // shortcut for the current milieu.
    for (const TPass& pass : passes)
        for (int m = 0; m < count; ++m)
            if (const int32_t at = FindUsable(mods, pass.keyByte, milieus[m], pass.character)) {
                auto* desc = new TShortcutDesc(key, mods, RecordAt(at).command, at);
                {
                    TSafeObjPtr command(AcquireCommand(at));
                    desc->SetCommandObject(command);
                }
                const std::vector<uint8_t> r = RecordBytes(this, at);
                // Bytes behind the fixed part are tagged fields that may hold the command's
                // parameter and variant. The description is not yet with the caller here, so a
                // failure while reading them must delete it.
                if (r.size() > static_cast<size_t>(kShortcutFixedSize)) {
                    TTaggedMallocAccess fields(0);
                    fields.ReadBytes(r.data() + kShortcutFixedSize,
                                     static_cast<int32_t>(r.size()) - kShortcutFixedSize);
                    try {
                        fields.GetValue(kFieldCommandParameter, &desc->Parameter(), 0, 0);
                        int32_t size = 0;
                        const auto* field = static_cast<const uint8_t*>(
                            fields.Find(kFieldCommandVariant, &size, nullptr, false));
                        int16_t variant = 0;
                        if (ShortcutVariantField(field, size, &variant)) desc->SetVariant(variant);
                    } catch (...) {
                        delete desc;
                        throw;
                    }
                }
                return desc;
            }
    // A character the user gave these keys of their own.
    if (gFavouriteCharacters &&
        (!gShortcutCommands || gShortcutCommands->Usable(kCmdFavouriteCharacter))) {
        // The first pass holds the upper-case character if there was one, otherwise the key byte.
        // The description gets index 0 below because no record of the table stands behind it.
        const uint8_t keyByte = passes.front().keyByte;
        for (int m = 0; m < count; ++m) {
            auto* text = new CStr();
            TSafeObjPtr held(text);
            if (!gFavouriteCharacters->CharacterOf(mods, keyByte, milieus[m], text)) continue;
            auto* desc = new TShortcutDesc(key, mods, kCmdFavouriteCharacter, 0);
            desc->Parameter().Set(text, kTypeCStr);
            return desc;
        }
    }
    return nullptr;
}

TShortcutDesc* CShortcuts::LookupShortcut(uint16_t key, uint16_t character, uint8_t modifiers,
                                          bool repeat, uint32_t milieu) {
    // Wraps the single milieu in a list ended by 0. A milieu of 0 therefore makes an empty list,
    // which is searched as kMilieuNoContext.
    const uint32_t list[2] = {milieu, 0};
    return LookupShortcut(key, character, modifiers, repeat, list);
}

// Copies the whole record, fixed part and fields, cut to the size GetAt reports. The copy stays
// valid when the list is reordered or changed afterwards.
std::vector<uint8_t> CShortcuts::RecordBytes(CVarList* list, int32_t index) {
    std::vector<uint8_t> bytes(list->ElementSize(index));
    uint32_t size = 0;
    if (!bytes.empty())
        list->GetAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    bytes.resize(std::min<size_t>(bytes.size(), size));
    return bytes;
}

namespace {

// Equal from byte 1 to the end: the flags do not make another shortcut.
bool SameShortcut(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Command and trailing fields count too: the same keys with another command are a different
    // shortcut. Two empty records are not the same, which also keeps begin() + 1 valid.
    return a.size() == b.size() && !a.empty() && std::equal(a.begin() + 1, a.end(), b.begin() + 1);
}

int32_t FindSame(CVarList* list, const std::vector<uint8_t>& record, int32_t after = 0) {
    for (int32_t i = after + 1; i <= list->Count(); ++i)
        if (SameShortcut(CShortcuts::RecordBytes(list, i), record)) return i;
    return 0;
}

// Compares the flags as well, unlike FindSame, so it tells an untouched record from one whose
// display option differs.
int32_t FindExact(CVarList* list, const std::vector<uint8_t>& record) {
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (CShortcuts::RecordBytes(list, i) == record) return i;
    return 0;
}

// Deletes every record of the same shortcut; true when there was one.
bool DeleteSame(CVarList* list, const std::vector<uint8_t>& record) {
    bool any = false;
    // Each round searches from the start again, because a deletion moves the later records down by
    // one.
    while (const int32_t at = FindSame(list, record)) {
        list->DeleteAt(at);
        any = true;
    }
    return any;
}

} // namespace

// Copies the records in their present order and makes this table the clone's next list.
// AcquireInheritList then returns this table, so the clone's user changes are measured against it.
CShortcuts* CShortcuts::CloneShortcuts(const CObject* owner, CObject* storageObject) {
    auto* clone = new CShortcuts(owner, storageObject, ListFlags());
    try {
        for (int32_t i = 1; i <= Count(); ++i) {
            const std::vector<uint8_t> r = RecordBytes(this, i);
            clone->InsertBefore(clone->Count() + 1, r.data(), static_cast<uint32_t>(r.size()),
                                true);
        }
        clone->SetNextList(this);
    } catch (...) {
        clone->Release();
        throw;
    }
    return clone;
}

// Applies a list of changes to the table. A removal deletes its match and is ignored without one;
// another record replaces its match, where just the flags can differ, or is inserted.
void CShortcuts::Merge(CVarList* changes) {
    if (!changes) return;
    for (int32_t i = 1; i <= changes->Count(); ++i) {
        const std::vector<uint8_t> r = RecordBytes(changes, i);
        if (r.size() < static_cast<size_t>(kShortcutFixedSize)) continue;
        const bool removal = (r[0] & kShortcutRemoval) != 0;
        if (const int32_t at = FindSame(this, r)) {
            if (removal)
                DeleteAt(at);
            else
                ReplaceAt(at, r.data(), static_cast<uint32_t>(r.size()));
        } else if (!removal) {
            InsertInOrder(r.data(), static_cast<uint32_t>(r.size()));
        }
    }
}

CVarList* CShortcuts::AcquireInheritList() {
    if (auto* next = dynamic_cast<CVarList*>(NextList())) {
        next->AddRef();
        return next;
    }
    // A table of its own (the application's) stands on the defaults: a default shortcut the
    // user deletes stays deleted through a removal record, one given back leaves no change.
    return storage ? AcquireDefaultShortcuts() : nullptr;
}

// Reads the stored list on first use and, when create is set, makes and stores an empty one if
// there is none. The result carries a reference of its own for the caller to release, besides the
// one userList keeps.
CVarList* CShortcuts::AcquireUserShortcuts(bool create) {
    if (!userList) userList = ReadStoredUserList();
    if (!userList && create) {
        // The application keeps the list in its preferences, whose file it is written with.
        const CObject* owner = storage;
        if (auto* app = dynamic_cast<CApplication*>(storage))
            if (CObjectDict* prefs = app->PreferencesDict(false)) owner = prefs;
        userList = new CVarList(owner, 0, 0, 0, 0);
        WriteStoredUserList(userList);
    }
    if (userList) userList->AddRef();
    return userList;
}

// An empty list says the same as no list, so it is dropped here and in storage. SaveRecord and
// DeleteShortcut hold their own reference, so the list outlives this call there.
void CShortcuts::CheckUserShortcuts() {
    if (!userList || userList->Count() != 0) return;
    DropUserShortcuts();
    WriteStoredUserList(nullptr);
}

bool CShortcuts::SaveShortcut(int32_t index) {
    return SaveRecord(RecordBytes(this, index));
}

// Records one shortcut as a difference from the inherited table, and returns whether the user's
// list changed. An exact inherited match needs no entry, so old ones, removals included, are
// deleted. An entry differing in flags is replaced, which also turns a removal back into a
// shortcut. Anything else is appended.
bool CShortcuts::SaveRecord(const std::vector<uint8_t>& record) {
    TSafeObjPtr user(AcquireUserShortcuts(true));
    auto* changes = static_cast<CVarList*>(user.Get());
    TSafeObjPtr inheritHold(AcquireInheritList());
    auto* inherit = static_cast<CVarList*>(inheritHold.Get());
    bool changed = false;
    if (inherit && FindExact(inherit, record)) {
        // Nothing differs from the inherited one.
        changed = DeleteSame(changes, record);
    } else if (const int32_t at = FindSame(changes, record)) {
        if (RecordBytes(changes, at)[0] != record[0]) {
            changes->ReplaceAt(at, record.data(), static_cast<uint32_t>(record.size()));
            changed = true;
        }
    } else {
        changes->InsertBefore(changes->Count() + 1, record.data(),
                              static_cast<uint32_t>(record.size()), true);
        changed = true;
    }
    if (changed) changes->SetClusterDirty();
    CheckUserShortcuts();
    return changed;
}

void CShortcuts::DeleteShortcut(int32_t index) {
    std::vector<uint8_t> record = RecordBytes(this, index);
    if (record.size() < static_cast<size_t>(kShortcutFixedSize)) return;
    // Keeps the original flags for the notification, since byte 0 of record may become the removal
    // mark below.
    const std::vector<uint8_t> told = record;
    DeleteSame(this, record);
    TSafeObjPtr user(AcquireUserShortcuts(true));
    auto* changes = static_cast<CVarList*>(user.Get());
    DeleteSame(changes, record);
    TSafeObjPtr inheritHold(AcquireInheritList());
    auto* inherit = static_cast<CVarList*>(inheritHold.Get());
    // Deleting it from the table is not enough for an inherited shortcut: the next merge starts
    // from the inherited records, so a removal record has to take it out again.
    if (inherit && FindSame(inherit, record)) {
        record[0] = kShortcutRemoval;
        changes->InsertBefore(changes->Count() + 1, record.data(),
                              static_cast<uint32_t>(record.size()), true);
    }
    CheckUserShortcuts();
    TellShortcutChange(told);
    Changed(0, false);
}

// Gives one shortcut a display option. Making it primary takes that flag from the others with the
// same command and fields: if A is primary and B is chosen, B gains the bit, A loses it, and both
// are saved. Returns 0 when the flags already match.
int32_t CShortcuts::SetDisplayOption(int32_t index, uint32_t code) {
    std::vector<uint8_t> record = RecordBytes(this, index);
    if (record.size() < static_cast<size_t>(kShortcutFixedSize)) return 0;
    const uint8_t bits = code == kDisplayNeverShown ? kShortcutNeverShown
                         : code == kDisplayPrimary  ? kShortcutPrimary
                                                    : 0;
    const auto flags = static_cast<uint8_t>((record[0] & ~kShortcutDisplayBits) | bits);
    if (flags == record[0]) return 0;
    // Gather the changes by their bytes first: a kept-sorted list may reorder as it changes.
    std::vector<std::vector<uint8_t>> saved;
    std::vector<std::vector<uint8_t>> others;
    if (code == kDisplayPrimary)
        for (int32_t i = 1; i <= Count(); ++i) {
            if (i == index) continue;
            const std::vector<uint8_t> r = RecordBytes(this, i);
            if ((r[0] & kShortcutPrimary) && r.size() == record.size() &&
                std::equal(r.begin() + kShortcutCommandOffset, r.end(),
                           record.begin() + kShortcutCommandOffset))
                others.push_back(r);
        }
    record[0] = flags;
    ReplaceAt(index, record.data(), static_cast<uint32_t>(record.size()));
    saved.push_back(record);
    for (std::vector<uint8_t> r : others) {
        // The index from the first loop may be stale after ReplaceAt, so the record is found again
        // by its old bytes, before its flag is cleared.
        const int32_t at = FindExact(this, r);
        if (!at) continue;
        r[0] = static_cast<uint8_t>(r[0] & ~kShortcutPrimary);
        ReplaceAt(at, r.data(), static_cast<uint32_t>(r.size()));
        saved.push_back(r);
    }
    for (const auto& r : saved)
        SaveRecord(r);
    if (sorting) ClearChangedFlag();
    TellShortcutChange(record);
    // Whoever shows the table (the editor's rows) reads it anew.
    Changed(0, false);
    return kStatusChanged;
}
