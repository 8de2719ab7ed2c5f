// The shortcut table's defaults ('SCut' resources), matching records against a command, the
// menu text, where the user's changes are kept, and the table's messages.
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/token.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/parameter_record.h"
#include "core/lists/list_companions.h"
#include "core/persistence/cluster.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_iterator.h"
#include "core/services/service_registry.h"
#include "host/input/key_names.h"
#include "host/input/keyboard_layout.h"
#include "host/input/virtual_keys.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "runtime/hooks/global_menu_bar.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

CShortcuts* CShortcuts::sDefaultShortcuts = nullptr;
int32_t CShortcuts::sEditing = 0;

namespace {

// The name element of a caution's record.
constexpr uint32_t kScElementName = 0x7D01A;
// A part that is neither a record index nor a class value; a class value other than the
// defaults'; a property of a record that cannot be set.
constexpr int32_t kStatusScBadPart = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusScNotDefaults = static_cast<int32_t>(0x8007D048);

uint32_t ScGet32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint16_t ScGet16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void ScConflictCautionDefault(const CStr& name) {
    if (!gApplication) return;
    TRecord record;
    auto* text = new CStr(name);
    TSafeObjPtr held(text);
    TValue value(text, kTypeCStr);
    record.SetElement(kScElementName, &value, true);
    gApplication->CautionUser(kShortcutTextList, kCautionShortcutTaken, nullptr, &record, nullptr,
                              nullptr);
}

// The bytes of a tagged field of a record (after its fixed part); false when absent.
bool ScFieldBytes(const std::vector<uint8_t>& record, uint32_t tag, std::vector<uint8_t>* out) {
    if (record.size() <= static_cast<size_t>(kShortcutFixedSize)) return false;
    TTaggedMallocAccess fields(0);
    fields.ReadBytes(record.data() + kShortcutFixedSize,
                     static_cast<int32_t>(record.size()) - kShortcutFixedSize);
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(fields.Find(tag, &size, nullptr, false));
    if (!data) return false;
    out->assign(data, data + size);
    return true;
}

// Key codes the layout names as extended keys.
bool ScExtendedKey(uint8_t key) {
    switch (key) {
    case kVKPrior:
    case kVKNext:
    case kVKEnd:
    case kVKHome:
    case kVKLeft:
    case kVKUp:
    case kVKRight:
    case kVKDown:
    case kVKInsert:
    case kVKDelete:
    case kVKDivide:
    case kVKNumLock:
        return true;
    default:
        return false;
    }
}

// The layout's name of a key: up to 30 characters.
std::u16string ScKeyName(uint8_t key) {
    constexpr int32_t kMostNameCharacters = 30;
    bool extended = false;
    const uint8_t scan = HostScanCodeOfKey(key, &extended);
    char16_t name[kMostNameCharacters + 1] = {};
    const int32_t n = HostKeyNameText(KeyNameParam(scan, extended || ScExtendedKey(key)), name,
                                      kMostNameCharacters + 1);
    return std::u16string(name, static_cast<size_t>(n));
}

// The value a message element holds as a token, or null.
const TToken* ScTokenOf(const TValue* value) {
    return value && TToken::IsToken(value) ? static_cast<const TToken*>(value) : nullptr;
}

} // namespace

void (*gShortcutConflictCaution)(const CStr& commandName) = &ScConflictCautionDefault;

// ---- the defaults ----

int32_t CShortcuts::ReadShortcutResource(const uint8_t* data, int32_t size) {
    if (!data || size < 2) ThrowError(kStatusStreamPastEnd);
    const int32_t count = static_cast<int16_t>(ScGet16(data));
    if (count < 0) ThrowError(kStatusStreamPastEnd);
    int32_t at = 2;
    for (int32_t i = 0; i < count; ++i) {
        if (size - at < kShortcutEntrySize) ThrowError(kStatusStreamPastEnd);
        const uint8_t* entry = data + at;
        TShortcutRecord r;
        r.milieu = ScGet32(entry);
        const uint16_t flagsAndModifiers = ScGet16(entry + 4);
        r.flags = static_cast<uint8_t>(flagsAndModifiers >> 8);
        r.modifiers = static_cast<uint8_t>(flagsAndModifiers & 0xFF);
        r.key = entry[6];
        if (r.flags & kShortcutCharacter) r.key = static_cast<uint8_t>(std::toupper(r.key));
        const uint8_t extra = entry[7];
        r.command = ScGet32(entry + 8);
        at += kShortcutEntrySize;
        TTaggedMallocAccess record(kShortcutFixedSize);
        if (extra == kShortcutExtraParameter) {
            TPtrStream stream(static_cast<const void*>(data + at), size - at);
            stream.SetSex(false); // low byte first
            TValue parameter;
            parameter.Unflatten(&stream, 0, size - at, 0);
            at += stream.GetPos();
            record.SetValue(&parameter, kFieldCommandParameter, 0);
        } else if (extra == kShortcutExtraVariant) {
            if (size - at < 2) ThrowError(kStatusStreamPastEnd);
            const auto variant = static_cast<int16_t>(ScGet16(data + at));
            at += 2;
            PutShortcutVariant(&record, variant);
        }
        std::vector<uint8_t> bytes(record.Buffer(), record.Buffer() + record.BufferSize());
        PackShortcut(r, bytes.data());
        InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return count;
}

void CShortcuts::Collect() {
    SetListFlags(kListKeepSorted);
    while (Count() > 0)
        DeleteAt(Count());
    // A damaged resource gives the entries before the damage.
    ForEachResourceBytes(kResTypeShortcuts, [&](const uint8_t* bytes, int32_t size) {
        ReadShortcutResource(bytes, size);
    });
    if (!gApplication) return;
    TMessage ask(kMsgAddDefaultShortcuts, nullptr);
    TValue self(this, kCShortcutsClassTag);
    ask.SetElement(kElemDirectObject, &self, true);
    try {
        gApplication->Message(&ask);
    } catch (CException* e) {
        e->Release(); // the program's own additions are optional
    }
}

CShortcuts* CShortcuts::AcquireDefaultShortcuts() {
    if (sDefaultShortcuts) {
        sDefaultShortcuts->AddRef();
        return sDefaultShortcuts;
    }
    auto* defaults = new CShortcuts(nullptr, nullptr, 0);
    try {
        defaults->Collect();
    } catch (...) {
        defaults->Release();
        throw;
    }
    if (sEditing > 0) {
        defaults->AddRef();
        sDefaultShortcuts = defaults;
    }
    return defaults;
}

// ---- matching and the menu text ----

uint32_t CShortcuts::CommandOf(int32_t index) {
    return RecordAt(index).command;
}

bool CShortcuts::MatchShortcut(int32_t index, TShortcutMatch* match) {
    if (!match || index < 1 || index > Count()) return false;
    const std::vector<uint8_t> record = RecordBytes(this, index);
    if (record.size() < static_cast<size_t>(kShortcutFixedSize)) return false;
    if (UnpackShortcut(record.data()).command != match->commandTag) return false;
    if (!match->name && !match->parameter && match->variant == 0)
        return record.size() == static_cast<size_t>(kShortcutFixedSize);
    std::vector<uint8_t> field;
    if (match->name) {
        if (!match->nameFlattened) {
            // Stored in 2-byte characters, as the field keeps it.
            TTaggedMallocAccess flat(0);
            flat.SetString(kFieldUserCommandName, match->name, 0);
            std::vector<uint8_t> bytes(kShortcutFixedSize, 0);
            bytes.insert(bytes.end(), flat.Buffer(), flat.Buffer() + flat.BufferSize());
            ScFieldBytes(bytes, kFieldUserCommandName, &match->flatName);
            match->nameFlattened = true;
        }
        if (!ScFieldBytes(record, kFieldUserCommandName, &field) || field != match->flatName)
            return false;
    }
    if (match->variant != 0) {
        // The variant alone decides when the match has one.
        int16_t variant = 0;
        if (!ScFieldBytes(record, kFieldCommandVariant, &field) ||
            !ShortcutVariantField(field.data(), static_cast<int32_t>(field.size()), &variant))
            return false;
        return variant == match->variant;
    }
    if (match->parameter) {
        if (!match->parameterFlattened) {
            TTaggedMallocAccess flat(0);
            flat.SetValue(match->parameter, kFieldCommandParameter, 0);
            std::vector<uint8_t> bytes(kShortcutFixedSize, 0);
            bytes.insert(bytes.end(), flat.Buffer(), flat.Buffer() + flat.BufferSize());
            ScFieldBytes(bytes, kFieldCommandParameter, &match->flatParameter);
            match->parameterFlattened = true;
        }
        if (!ScFieldBytes(record, kFieldCommandParameter, &field) || field != match->flatParameter)
            return false;
    }
    return true;
}

bool CShortcuts::LookupDisplay(uint32_t commandTag, const CStr* name, const TValue* parameter,
                               int16_t variant, TShortcutSpecifier* out) {
    TShortcutMatch match;
    match.commandTag = commandTag;
    match.name = name;
    match.parameter = parameter;
    match.variant = variant;
    uint8_t tag[4];
    for (int i = 0; i < 4; ++i)
        tag[i] = static_cast<uint8_t>(commandTag >> (8 * i));
    for (int32_t at = Find(tag, 4, kShortcutCommandOffset, 0); at;
         at = Find(tag, 4, kShortcutCommandOffset, at)) {
        const TShortcutRecord r = RecordAt(at);
        if (r.flags & kShortcutNeverShown) continue;
        if (!MatchShortcut(at, &match)) continue;
        if (out) ShortcutText(at, out);
        return true;
    }
    return false;
}

bool CShortcuts::ShortcutText(int32_t index, TShortcutSpecifier* out) {
    if (index < 1 || index > Count()) return false;
    const TShortcutRecord r = RecordAt(index);
    out->modifiers = r.modifiers;
    if (r.flags & kShortcutCharacter) {
        // The modifiers' names, then the character itself.
        std::u16string text = ShortcutKeyText(r.modifiers, 0);
        text += static_cast<char16_t>(r.key);
        out->text = text;
        return true;
    }
    out->text = ShortcutKeyText(r.modifiers, r.key);
    return true;
}

bool CShortcuts::UsesKeys(uint8_t modifiers, uint8_t key, bool character) {
    modifiers = static_cast<uint8_t>(modifiers & ~kShortcutModIgnored);
    for (int32_t i = 1; i <= Count(); ++i) {
        const TShortcutRecord r = RecordAt(i);
        if (r.flags & kShortcutRemoval) continue;
        if (((r.flags & kShortcutCharacter) != 0) != character) continue;
        if (static_cast<uint8_t>(r.modifiers & ~kShortcutModIgnored) == modifiers && r.key == key)
            return true;
    }
    return false;
}

std::u16string ShortcutKeyText(uint8_t modifiers, uint8_t virtualKey) {
    std::u16string text;
    const std::pair<uint8_t, uint8_t> modifierKeys[] = {{kShortcutModControl, kVKControl},
                                                        {kShortcutModAlt, kVKMenu},
                                                        {kShortcutModShift, kVKShift}};
    for (const auto& [bit, key] : modifierKeys)
        if (modifiers & bit) text += ScKeyName(key) + u"+";
    if (virtualKey) text += ScKeyName(virtualKey);
    return text;
}

// ---- where the user's changes are kept ----

CVarList* CShortcuts::ReadStoredUserList() {
    if (!storage) return nullptr;
    CObject* found = nullptr;
    if (auto* app = dynamic_cast<CApplication*>(storage)) {
        CObjectDict* prefs = app->PreferencesDict(false);
        found = prefs ? prefs->LookupObj(kPrefsShortcuts) : nullptr;
        if (found) found->AddRef();
    } else {
        TValue stored;
        if (storage->GetProperty(kPropUserShortcuts, &stored, nullptr, false) >= 0 &&
            !stored.IsEmpty())
            found = stored.AcquireObject(kCVarListClassTag);
    }
    if (found && !found->IsA(kCVarListClassTag)) {
        found->Release();
        return nullptr;
    }
    // A list is a byte list: the cluster reader leaves its fields in the writer's order.
    auto* list = static_cast<CVarList*>(found);
    if (list) {
        Sorvex::IItemRecord* item = list->ClusterItem();
        if (item && !item->IsNativeOrder()) TurnForeignUserList(list);
    }
    return list;
}

namespace {

bool ScFieldTag(uint32_t tag) {
    return tag == kFieldUserCommandName || tag == kFieldCommandParameter ||
           tag == kFieldCommandVariant;
}

uint32_t ScReversed32(uint32_t v) {
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

// Walks tagged fields in the program's order; false when one runs past the end. The bare
// variant (two bytes, no type) is turned here: the typed fields' turning passes it over.
bool ScTurnBareVariant(uint8_t* p, uint32_t size) {
    uint32_t at = 0;
    while (at < size) {
        if (size - at < 5) return false;
        uint32_t tag;
        std::memcpy(&tag, p + at, sizeof tag);
        at += 4;
        const uint8_t first = p[at];
        const uint32_t prefix = first < 0x80 || first == 0xFF ? 1 : (first < 0xC0 ? 2 : 4);
        if (size - at < prefix) return false;
        void* cursor = p + at;
        const uint32_t length = ReadPackedUInt32(&cursor);
        at += prefix;
        if (length == 0xFFFFFFFF || length > size - at) return false;
        if (tag == kFieldCommandVariant && length == sizeof(int16_t)) std::swap(p[at], p[at + 1]);
        at += length;
    }
    return true;
}

} // namespace

bool CShortcuts::TurnForeignFields(uint8_t* record, uint32_t size) {
    if (!record || size < static_cast<uint32_t>(kShortcutFixedSize) + 4) return false;
    uint8_t* fields = record + kShortcutFixedSize;
    const uint32_t length = size - static_cast<uint32_t>(kShortcutFixedSize);
    uint32_t first;
    std::memcpy(&first, fields, sizeof first);
    if (ScFieldTag(first) || !ScFieldTag(ScReversed32(first))) return false;
    // Turned in a copy: a damaged record is kept as it was written.
    std::vector<uint8_t> turned(fields, fields + length);
    try {
        SwapTaggedBlocks(turned.data(), length);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    if (!ScTurnBareVariant(turned.data(), length)) return false;
    std::memcpy(fields, turned.data(), length);
    return true;
}

void CShortcuts::TurnForeignUserList(CVarList* list) {
    if (!list) return;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        std::vector<uint8_t> record = RecordBytes(list, i);
        if (TurnForeignFields(record.data(), static_cast<uint32_t>(record.size())))
            list->ReplaceAt(i, record.data(), static_cast<uint32_t>(record.size()));
    }
}

void CShortcuts::WriteStoredUserList(CVarList* list) {
    if (!storage) return;
    if (auto* app = dynamic_cast<CApplication*>(storage)) {
        CObjectDict* prefs = app->PreferencesDict(false);
        if (!prefs) return;
        if (list) {
            prefs->Set(kPrefsShortcuts, list, nullptr);
        } else {
            CObject* old = nullptr;
            if (const int32_t at = prefs->Lookup(kPrefsShortcuts, &old)) prefs->DeleteAt(at);
        }
        prefs->SetClusterDirty();
        return;
    }
    TValue value;
    if (list) value.Set(list, kCVarListClassTag);
    storage->SetProperty(kPropUserShortcuts, &value, nullptr);
}

// ---- the messages ----

namespace {

uintptr_t ScCreateElementHandler(CObject* self, TValue* elementClass, TValue* position,
                                 TValue* value) {
    return static_cast<uint32_t>(
        static_cast<CShortcuts*>(self)->CreateElement(elementClass, position, value));
}

uintptr_t ScDeleteHandler(CObject* self, TValue* target) {
    return static_cast<uint32_t>(static_cast<CShortcuts*>(self)->DeleteElement(target));
}

uintptr_t ScSetDataHandler(CObject* self, TValue* target, TValue* value) {
    return static_cast<uint32_t>(static_cast<CShortcuts*>(self)->SetRecordData(target, value));
}

} // namespace

void CShortcuts::RegisterClass() {
    const auto param = [](int32_t at, uint32_t element, uint16_t flags) {
        AddParameter(&sClass, at, element, kElementItself, flags, sizeof(void*), 0);
    };
    int32_t at = RegisterMethod(&sClass, kMsgCreateElement, &ScCreateElementHandler);
    param(at, kElemElementClass, 0);
    param(at, kElemContainer, kParamOptional);
    param(at, kElemData, kParamOptional);
    at = RegisterMethod(&sClass, kMsgDelete, &ScDeleteHandler);
    param(at, kElemDirectObject, 0);
    at = RegisterMethod(&sClass, kMsgSetData, &ScSetDataHandler);
    param(at, kElemDirectObject, 0);
    param(at, kElemData, 0);
}

void CShortcuts::ClearConflicts(uint8_t modifiers, uint8_t key, uint32_t milieu, bool character) {
    const uint32_t milieus[2] = {milieu, 0};
    for (int m = 0; m < (milieu ? 2 : 1); ++m) {
        uint8_t search[kShortcutKeySize];
        search[0] = modifiers;
        search[1] = key;
        for (int i = 0; i < 4; ++i)
            search[2 + i] = static_cast<uint8_t>(milieus[m] >> (8 * i));
        for (int32_t at = Find(search, kShortcutKeySize, kShortcutKeyOffset, 0); at;) {
            const TShortcutRecord r = RecordAt(at);
            if (((r.flags & kShortcutCharacter) != 0) != character) {
                at = Find(search, kShortcutKeySize, kShortcutKeyOffset, at);
                continue;
            }
            CStr name;
            if (gShortcutCommands && r.command) {
                if (gShortcutCommands->CommandGroup(r.command) == 0) ThrowError(kStatusShortcutTaken);
                gShortcutCommands->CommandName(r.command, &name);
            } else if (gShortcutCommands) {
                TSafeObjPtr command(AcquireUserCommandOf(RecordBytes(this, at)));
                if (command.Get() && gShortcutCommands->CommandGroupOf(command) == 0)
                    ThrowError(kStatusShortcutTaken);
                if (command.Get() && !gShortcutCommands->CommandNameOf(command, &name))
                    UserCommandNameOf(RecordBytes(this, at), &name);
            }
            if (gShortcutConflictCaution) gShortcutConflictCaution(name);
            DeleteShortcut(at);
            at = Find(search, kShortcutKeySize, kShortcutKeyOffset, 0);
        }
    }
}

int32_t CShortcuts::CreateElement(const TValue* elementClass, const TValue*, const TValue* value) {
    const uint32_t cls = elementClass ? elementClass->GetTag() : 0;
    if (cls != kClassKeyShortcut && cls != kClassCharacterShortcut)
        ThrowError(kStatusShortcutClass);
    if (!value || value->IsEmpty()) ThrowError(kStatusMissing);
    const int32_t size = value->FlattenSize(kFlattenNoType | kFlattenNoLength);
    if (size < kShortcutFixedSize) ThrowError(kStatusMissing);
    std::vector<uint8_t> record(static_cast<size_t>(size));
    {
        TPtrStream stream(record.data(), size, true);
        value->Flatten(&stream, kFlattenNoType | kFlattenNoLength);
    }
    TShortcutRecord r = UnpackShortcut(record.data());
    r.modifiers = static_cast<uint8_t>(r.modifiers & ~kShortcutModIgnored);
    uint8_t character = 0;
    if (cls == kClassCharacterShortcut) {
        if (record.size() < static_cast<size_t>(kShortcutFixedSize + 2)) ThrowError(kStatusMissing);
        char16_t ch = 0;
        std::memcpy(&ch, record.data() + kShortcutFixedSize, sizeof ch);
        record.erase(record.begin() + kShortcutFixedSize, record.begin() + kShortcutFixedSize + 2);
        if (ch > 0 && ch < 0x100) character = static_cast<uint8_t>(std::toupper(ch));
    }
    CStr taken;
    if (gFavouriteCharacters && gFavouriteCharacters->CharacterOf(
                                    r.modifiers, character ? character : r.key, r.milieu, &taken))
        ThrowError(kStatusShortcutTaken);
    if (character) ClearConflicts(r.modifiers, character, r.milieu, true);
    ClearConflicts(r.modifiers, r.key, r.milieu, false);
    if (character) {
        r.flags = static_cast<uint8_t>(r.flags | kShortcutCharacter);
        r.key = character;
    }
    r.flags = static_cast<uint8_t>(r.flags & ~kShortcutRemoval);
    PackShortcut(r, record.data());
    const int32_t at = InsertInOrder(record.data(), static_cast<uint32_t>(record.size()));
    SaveShortcut(at);
    TellShortcutChange(record);
    Changed(0, false);
    RebuildMenus();
    return 0;
}

int32_t CShortcuts::DeleteElement(const TValue* target) {
    const TToken* token = ScTokenOf(target);
    TValue* part = token ? token->PartCode() : nullptr;
    if (!part || part->IsEmpty()) ThrowError(kStatusScBadPart);
    if (part->Type() == kTypeIndex) {
        const int32_t index = part->GetIndex();
        if (index < 1 || index > Count()) ThrowError(kStatusScBadPart);
        DeleteShortcut(index);
        Changed(0, false);
        RebuildMenus();
        return 0;
    }
    if (part->Type() == kTypeTag) {
        if (part->GetTag() != kClassShortcutDefaults) ThrowError(kStatusScNotDefaults);
        ResetToDefaults();
        return 0;
    }
    ThrowError(kStatusScBadPart);
}

int32_t CShortcuts::SetRecordData(const TValue* target, const TValue* value) {
    const TToken* token = ScTokenOf(target);
    if (!token || !token->IsPropertyToken()) return kStatusNotHandled;
    TValue* part = token->PartCode();
    if (!part || part->Type() != kTypeIndex || part->GetIndex() < 1 || part->GetIndex() > Count())
        ThrowError(kStatusScBadPart);
    if (token->Property() != kPropDisplayOption) ThrowError(kStatusPropertyRefused);
    const int32_t status =
        SetDisplayOption(part->GetIndex(), static_cast<uint32_t>(value->GetEnumeration()));
    if (status != 0) RebuildMenus();
    return status;
}

void CShortcuts::ResetToDefaults() {
    DropUserShortcuts();
    WriteStoredUserList(nullptr);
    {
        TListNotiSuspender quiet(this);
        if (NextList()) {
            // A document's table: the inherited records again.
            while (Count() > 0)
                DeleteAt(Count());
            auto* inherit = static_cast<CVarList*>(NextList());
            for (int32_t i = 1; i <= inherit->Count(); ++i) {
                const std::vector<uint8_t> r = RecordBytes(inherit, i);
                InsertInOrder(r.data(), static_cast<uint32_t>(r.size()));
            }
        } else {
            Collect();
        }
    }
    RebuildMenus();
}

void CShortcuts::RebuildMenus() {
    // The menus show the shortcuts: the menu service builds them again.
    TempRef<Sorvex::ISorvexGlobalMenuBar> menus(static_cast<Sorvex::ISorvexGlobalMenuBar*>(
        AcquireSorvexMenuService(Sorvex::IID_ISorvexGlobalMenuBar)));
    if (!menus) return;
    // The menu bar is the frame window's, which the main thread serves: a message served on
    // another thread hands the building over to it.
    Sorvex::ISorvexGlobalMenuBar* bar = menus.Get();
    RunOnMainThread([bar] { bar->BuildMenubar(); });
}
