/*
 * Keeps the favourite characters as records in an array of the preferences and lets their
 * shortcuts type them. Each record is a dictionary with the character's text, a description and
 * perhaps a dictionary of shortcut keys, all stored under keys that the favourites service
 * supplies. Changes are made inside an EditPreferences bracket and announced afterwards, to
 * observers through Changed and to the row node through ListChanged. Separately, a start-up action
 * installs a lookup from keys to favourite text and a command that types such text, and takes both
 * away at the final shutdown.
 */
#include "ui/palettes/symbols/favorite_char_control.h"

#include "components/favorites/favorite_character_service.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "ui/palettes/symbols/symbol_glyphs.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/startup_actions.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/palettes/symbols/symbol_select_view.h"
#include "ui/palettes/symbols/favorite_shortcut_node.h"
#include "components/collection_list/collection_ui_list.h"

#include <cctype>

TClass CFavoriteCharControl::sClass(kCFavoriteCharControlClassTag, kCObjectClassTag, 0,
                                    &CFavoriteCharControl::RegisterClass);

namespace {

using namespace Sorvex;

// The favourites service's keys by number.
constexpr int32_t kKeyFavoriteChars = 0;
// These numbers are passed to KeyByIndex and are not the keys themselves; the constructor turns
// them into the real keys.
constexpr int32_t kKeyFavorites = 1;
constexpr int32_t kKeyUnicode = 2;
constexpr int32_t kKeyDescription = 3;
constexpr int32_t kKeyShortcut = 4;
constexpr int32_t kKeyShift = 5;
constexpr int32_t kKeyControl = 6;
constexpr int32_t kKeyAlt = 9;
constexpr int32_t kKeyKeyCode = 10;
constexpr char16_t kUnnamedPrefix[] = u"Unicode ";
// The value parameter is handed over as the message's element itself.
constexpr uint32_t kFavoriteWholeValue = 0x10;

// Turns a null result into an error, so that a chain of acquisitions needs no test at each step.
// The reference passes through unchanged and still belongs to the caller.
IVLUnknown* Required(IVLUnknown* found) {
    if (!found) ThrowError(kStatusMissing);
    return found;
}

// Narrowing to uint32_t keeps a negative status from being sign-extended in a 64-bit result.
uintptr_t CreateFavoriteHandler(CObject* self, TMessage*, uintptr_t type, TValue* value) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CFavoriteCharControl*>(self)->CreateElement(
            static_cast<uint32_t>(type), value)));
}

// A record of the wrong kind, a missing key and a value that is not text all give an empty string.
// Callers treat that as a record without a character and pass over it.
std::u16string TextOf(IMutableArray* list, int32_t index, uint32_t key) {
    if (list->KindAt(index) != kCollectionKindDictionary) return std::u16string();
    TempRef<IDictionary> record(static_cast<IDictionary*>(list->AcquireAt(index, IID_IDictionary)));
    bool transient = false;
    // The kind is checked before the value is acquired, so an entry of another type is not asked
    // for a text interface.
    if (!record || record->KindFor(key, &transient) != kCollectionKindTextString)
        return std::u16string();
    TempRef<ICollectionTextString> text(
        static_cast<ICollectionTextString*>(record->AcquireFor(key, IID_ICollectionTextString)));
    TempRef<CStr> held(text ? text->AcquireText() : nullptr);
    return held ? held->ToUTF16() : std::u16string();
}

void SetText(IMutableDictionary* record, uint32_t key, const std::u16string& value) {
    // Runs inside the caller's edit bracket. Failing to make the entry raises an error, which the
    // caller's catch uses to close that bracket.
    TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(Required(
        record->SetNew(key, kCollectionKindTextString, IID_ICollectionTextString, false))));
    CStr string(value.c_str());
    text->SetText(&string);
}

} // namespace

void CFavoriteCharControl::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFavoriteCharControl), nullptr);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgCreateFavorite, &CreateFavoriteHandler);
    AddParameter(&sClass, at, kElemCreateFavoriteType, kTypeTag, 0, 4, 0);
    // The value is optional for the message, but CreateElement itself raises an error when none is
    // given.
    AddParameter(&sClass, at, kElemCreateFavoriteValue, kFavoriteWholeValue, kParamOptional, 4, 0);
}

// The result is not empty even for a character without a name: if U+E000 has none, it becomes
// "Unicode E000".
std::u16string FavoriteDescription(uint16_t ch) {
    std::u16string name = SymbolName(ch);
    if (!name.empty()) return name;
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    name = kUnnamedPrefix;
    for (int shift = 12; shift >= 0; shift -= 4)
        name.push_back(kDigits[(ch >> shift) & 0xF]);
    return name;
}

CFavoriteCharControl::CFavoriteCharControl() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    // The members are plain pointers and C++ runs no destructor for an object whose constructor
    // throws, so the catch below has to release the services itself.
    try {
        runtime = static_cast<IRuntimeService*>(
            Required(registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService)));
        // The favourites service fills the list from its defaults on first use and names the
        // list's keys.
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            Required(registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService))));
        favorites = static_cast<IFavoriteCharacterService*>(Required(factories->CreateInstance(
            kFavoriteCharacterServiceId, nullptr, IID_IFavoriteCharacterService)));
        // The keys are looked up once and kept, since each later read or write of a record needs
        // them.
        keyUnicode = favorites->KeyByIndex(kKeyUnicode);
        keyDescription = favorites->KeyByIndex(kKeyDescription);
        keyShortcut = favorites->KeyByIndex(kKeyShortcut);
        keyShift = favorites->KeyByIndex(kKeyShift);
        keyControl = favorites->KeyByIndex(kKeyControl);
        keyAlt = favorites->KeyByIndex(kKeyAlt);
        keyCode = favorites->KeyByIndex(kKeyKeyCode);
        TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
            Required(runtime->AcquirePreferences(IID_IMutableDictionary))));
        // The list lies two levels down: the preferences hold a dictionary for favourite
        // characters, and that holds the array.
        TempRef<IMutableDictionary> chars(static_cast<IMutableDictionary*>(
            Required(root->SetNew(favorites->KeyByIndex(kKeyFavoriteChars),
                                  kCollectionKindDictionary, IID_IMutableDictionary, false))));
        list = static_cast<IMutableArray*>(Required(chars->SetNew(
            favorites->KeyByIndex(kKeyFavorites), kCollectionKindArray, IID_IMutableArray, false)));
        // Requests to make a favourite character reach this controller through the
        // application.
        if (gApplication) {
            // Two entries are made: one finds this object by its class tag, the other names it as
            // the one that answers for favourite character elements. The destructor withdraws
            // both.
            gApplication->RegisterObject(kCFavoriteCharControlClassTag, this);
            gApplication->RegObjectResp(kFavoriteCharElement, this);
        }
    } catch (...) {
        if (favorites) favorites->Release();
        if (runtime) runtime->Release();
        favorites = nullptr;
        runtime = nullptr;
        throw;
    }
}

CFavoriteCharControl::~CFavoriteCharControl() {
    if (gApplication) {
        // Each entry is removed only if it still points here, so one that another object has taken
        // over is left alone.
        if (gApplication->ObjectResp(kFavoriteCharElement) == this)
            gApplication->UnRegObjectResp(kFavoriteCharElement);
        if (gApplication->RegisteredObject(kCFavoriteCharControlClassTag) == this)
            gApplication->UnRegisterObject(kCFavoriteCharControlClassTag);
    }
    if (node) {
        // The node was given a pointer to this object and may be held by others as well, so the
        // tie is cut before the reference is released.
        node->Disconnect();
        node->Release();
    }
    if (rows) rows->Release();
    if (list) list->Release();
    if (favorites) favorites->Release();
    if (runtime) runtime->Release();
}

// Returns false without any change for no symbol, for a character that cannot be printed and for
// one already in the list. A true result means the record was stored and announced.
bool CFavoriteCharControl::AddFavorite(uint16_t ch) {
    if (ch == kNoSymbol || !IsPrintableSymbol(ch) || !list) return false;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string text = TextOf(list, i, keyUnicode);
        // Only the first UTF-16 unit is compared, as this class stores one unit per favourite.
        // Records without text cannot match.
        if (!text.empty() && text[0] == ch) return false;
    }
    // Worked out before the bracket opens, so a failure here leaves nothing to close.
    const std::u16string description = FavoriteDescription(ch);
    // Kept with the preferences, which are saved when the bracket closes.
    runtime->EditPreferences(true);
    try {
        // The new record goes to the end, so the indexes of the existing favourites stay valid.
        TempRef<IMutableDictionary> record(static_cast<IMutableDictionary*>(
            Required(list->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary))));
        SetText(record.Get(), keyUnicode, std::u16string(1, static_cast<char16_t>(ch)));
        if (!description.empty()) SetText(record.Get(), keyDescription, description);
    } catch (...) {
        // The bracket is closed on the failing path too. The error then goes on to the caller, and
        // no change is announced.
        runtime->EditPreferences(false);
        throw;
    }
    runtime->EditPreferences(false);
    // Announced after the bracket has closed, so whoever reads the list in response finds the
    // finished record.
    Changed(0, true);
    ListChanged();
    return true;
}

int32_t CFavoriteCharControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          bool flag) {
    if (tag != kPropFavoritesNode || parameter)
        return CObject::GetProperty(tag, out, parameter, flag);
    // The node and its rows are made on the first request and kept, so later requests get the same
    // node.
    if (!node) {
        if (!list) ThrowError(kStatusMissing);
        // The rows read the character and the description from the favourites' records.
        auto* made = new CCollectionUIList(list, {{kPropFavoriteCharacter, keyUnicode},
                                                  {kPropFavoriteDescription, keyDescription}});
        // Holds the reference that came with the new object, so the rows are released if making
        // the node throws.
        TempRef<CCollectionUIList> held(made);
        node = new CFavoriteShortcutActaNode(this, made);
        rows = held.Get();
        // The member gets its own reference, because held releases the first one at the end of
        // this block.
        rows->AddRef();
    }
    // Without an out value the call still makes the node.
    if (out) out->Set(node, kCFavoriteShortcutActaNodeClassTag);
    return 0;
}

void CFavoriteCharControl::ListChanged() {
    // Before the first request for the node there are no rows on show, and so nobody to tell.
    if (node) node->NotifyAllChanged();
}

bool CFavoriteCharControl::DeleteFavorite(uint16_t ch) {
    if (ch == kNoSymbol || !list) return false;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string text = TextOf(list, i, keyUnicode);
        // Passes over records without text and those of other characters; only the first match is
        // removed.
        if (text.empty() || text[0] != ch) continue;
        runtime->EditPreferences(true);
        try {
            list->RemoveAt(i);
        } catch (...) {
            runtime->EditPreferences(false);
            throw;
        }
        runtime->EditPreferences(false);
        Changed(0, true);
        ListChanged();
        // Leaves the loop right after the removal, since count and the indexes behind i no longer
        // fit the shortened list.
        return true;
    }
    return false;
}

// A wrong element type or a missing value raises an error, whereas a value that is not text is
// ignored with status 0.
int32_t CFavoriteCharControl::CreateElement(uint32_t elementType, const TValue* value) {
    if (elementType != kFavoriteCharElement) ThrowError(kStatusNotAFavoriteElement);
    if (!value) ThrowError(kStatusMissing);
    if (!CObject::IsA(value->ObjectPayload(), kCStrClassTag)) return 0;
    TempRef<CStr> text(value->AcquireStr());
    const std::u16string units = text ? text->ToUTF16() : std::u16string();
    // Of a longer text only the first unit is used: "abc" adds a. The result is dropped, so a
    // duplicate or an unprintable character also ends in status 0.
    if (!units.empty()) AddFavorite(units[0]);
    return 0;
}

// Records without text are left out, so a position in the result can differ from the index in the
// list. With records A, an empty one and B, the result has B at 1, while the other methods know it
// as 2.
std::vector<TFavoriteChar> CFavoriteCharControl::Favorites() const {
    std::vector<TFavoriteChar> out;
    if (!list) return out;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        TFavoriteChar entry;
        entry.text = TextOf(list, i, keyUnicode);
        entry.description = TextOf(list, i, keyDescription);
        entry.hasShortcut = ShortcutOf(i, &entry.shortcut);
        if (!entry.text.empty()) out.push_back(std::move(entry));
    }
    return out;
}

// Gives the position in the stored list, which is what ShortcutOf, AssignShortcut and
// RemoveShortcut expect. It holds only until a favourite is deleted.
int32_t CFavoriteCharControl::IndexOf(uint16_t ch) const {
    if (ch == kNoSymbol || !list) return -1;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string text = TextOf(list, i, keyUnicode);
        if (!text.empty() && text[0] == ch) return i;
    }
    return -1;
}

bool CFavoriteCharControl::ShortcutOf(int32_t index, TFavoriteShortcut* out) const {
    // An index out of range means no shortcut here and is not an error, so callers can pass the -1
    // of IndexOf.
    if (!list || index < 0 || index >= list->Count() ||
        list->KindAt(index) != kCollectionKindDictionary)
        return false;
    TempRef<IDictionary> record(static_cast<IDictionary*>(list->AcquireAt(index, IID_IDictionary)));
    bool transient = false;
    if (!record || record->KindFor(keyShortcut, &transient) != kCollectionKindDictionary)
        return false;
    TempRef<IDictionary> keys(
        static_cast<IDictionary*>(record->AcquireFor(keyShortcut, IID_IDictionary)));
    // The key code decides whether there is a shortcut at all. Missing modifier flags merely count
    // as not pressed.
    if (!keys || keys->KindFor(keyCode, &transient) != kCollectionKindInteger) return false;
    TFavoriteShortcut shortcut;
    shortcut.keyCode = static_cast<uint8_t>(keys->GetInteger(keyCode, 0));
    if (keys->GetBoolean(keyShift, false)) shortcut.modifiers |= kFavoriteShift;
    if (keys->GetBoolean(keyControl, false)) shortcut.modifiers |= kFavoriteControl;
    if (keys->GetBoolean(keyAlt, false)) shortcut.modifiers |= kFavoriteAlt;
    // A null out asks only whether there is a shortcut, as RemoveShortcut does.
    if (out) *out = shortcut;
    return true;
}

// The common frame for changing one record: it finds the record, runs edit inside the preferences
// bracket and announces the change. If edit throws, the bracket is closed, nothing is announced
// and the error goes on. Edit gets a borrowed pointer that is good only during the call.
template <typename F>
void CFavoriteCharControl::EditRecord(int32_t index, F&& edit) {
    // Unlike ShortcutOf, this treats a bad index as an error, because a change was asked for and
    // cannot be made.
    if (!list || index < 0 || index >= list->Count() ||
        list->KindAt(index) != kCollectionKindDictionary)
        ThrowError(kStatusMissing);
    TempRef<IMutableDictionary> record(
        static_cast<IMutableDictionary*>(list->AcquireAt(index, IID_IMutableDictionary)));
    if (!record) ThrowError(kStatusMissing);
    // Kept with the preferences, which are saved when the bracket closes.
    runtime->EditPreferences(true);
    try {
        edit(record.Get());
    } catch (...) {
        runtime->EditPreferences(false);
        throw;
    }
    runtime->EditPreferences(false);
    Changed(0, true);
    ListChanged();
}

// All conflicts are checked before the record is touched, so a refused shortcut leaves the old one
// in place. False means that no keys were given; a conflict is raised as
// kStatusFavoriteShortcutTaken.
bool CFavoriteCharControl::AssignShortcut(int32_t index, const TFavoriteShortcut& keys,
                                          uint8_t character) {
    if (keys.modifiers == 0 && keys.keyCode == 0) return false;
    if (!list || index < 0 || index >= list->Count()) ThrowError(kStatusMissing);
    // Another favourite with these keys.
    TempRef<CStr> taken(favorites ? favorites->FavoriteByShortcut(keys) : nullptr);
    if (taken) {
        TFavoriteShortcut own;
        // The lookup also finds the favourite being changed. If its own shortcut already has the
        // same modifiers and key code, giving it those keys again is no conflict.
        const bool same = ShortcutOf(index, &own) && own.modifiers == keys.modifiers &&
                          own.keyCode == keys.keyCode;
        if (!same) ThrowError(kStatusFavoriteShortcutTaken);
    }
    // One of the program's shortcuts: by the character the key types, then by the key.
    if (CShortcuts* shortcuts = gApplication ? gApplication->Shortcuts() : nullptr) {
        // The character is compared in upper case, so a typed a (97) is looked up as A (65).
        // Character 0 means that the key types none, and this test is skipped.
        if (character && shortcuts->UsesKeys(keys.modifiers,
                                             static_cast<uint8_t>(std::toupper(character)), true))
            ThrowError(kStatusFavoriteShortcutTaken);
        if (shortcuts->UsesKeys(keys.modifiers, keys.keyCode, false))
            ThrowError(kStatusFavoriteShortcutTaken);
    }
    EditRecord(index, [&](IMutableDictionary* record) {
        // The old shortcut goes first, so the new dictionary starts without anything left from it.
        record->Remove(keyShortcut);
        TempRef<IMutableDictionary> stored(static_cast<IMutableDictionary*>(Required(record->SetNew(
            keyShortcut, kCollectionKindDictionary, IID_IMutableDictionary, false))));
        // All three modifiers are written, the ones not pressed as false, so the record states the
        // whole combination that ShortcutOf reads back.
        stored->SetBoolean(keyShift, (keys.modifiers & kFavoriteShift) != 0, false);
        stored->SetBoolean(keyControl, (keys.modifiers & kFavoriteControl) != 0, false);
        stored->SetBoolean(keyAlt, (keys.modifiers & kFavoriteAlt) != 0, false);
        stored->SetInteger(keyCode, keys.keyCode, false);
    });
    return true;
}

bool CFavoriteCharControl::RemoveShortcut(int32_t index) {
    // Also covers a bad index, so EditRecord is not entered and its error is not raised for one.
    if (!ShortcutOf(index, nullptr)) return false;
    EditRecord(index, [&](IMutableDictionary* record) { record->Remove(keyShortcut); });
    return true;
}

std::u16string CFavoriteCharControl::ShortcutText(const TFavoriteShortcut& keys) {
    // The favourites' modifier bits are the shortcuts' own.
    return ShortcutKeyText(keys.modifiers, keys.keyCode);
}

// ---- typing a favourite by its shortcut ----

namespace {

// The shortcuts find a favourite's text through the favourite characters service.
class TFavoriteKeys final : public IFavouriteCharacters {
public:
    // Makes the service anew for each lookup and keeps no favourites here, so it works without a
    // CFavoriteCharControl.
    bool CharacterOf(uint8_t modifiers, uint8_t key, uint32_t, CStr* out) override {
        try {
            TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
                AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
            if (!registry) return false;
            TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
                registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
            if (!factories) return false;
            TempRef<IFavoriteCharacterService> service(
                static_cast<IFavoriteCharacterService*>(factories->CreateInstance(
                    kFavoriteCharacterServiceId, nullptr, IID_IFavoriteCharacterService)));
            if (!service) return false;
            TFavoriteShortcut keys;
            // Modifier bits that do not count for shortcuts are cleared before the lookup, so they
            // cannot keep a stored combination from matching.
            keys.modifiers = static_cast<uint8_t>(modifiers & ~kShortcutModIgnored);
            keys.keyCode = key;
            TempRef<CStr> text(service->FavoriteByShortcut(keys));
            if (!text) return false;
            // The text is copied only if the caller wants it; a null out just asks whether the
            // keys belong to a favourite.
            if (out) *out = *text.Get();
            return true;
        } catch (CException* e) {
            e->Release(); // without the preferences no key is a favourite's
            return false;
        }
    }
    // The lookup that was installed earlier, put back at shutdown.
    IFavouriteCharacters* before = nullptr;
};

// A static object, so the global pointer set at start-up stays valid until shutdown takes it back.
TFavoriteKeys sFavoriteKeys;

// Types its parameter, a favourite's text, into the modeless selection.
class CTypeFavoriteCommand final : public CCommand {
public:
    CTypeFavoriteCommand() { SetCommandTag(kCmdTypeFavoriteCharacter); }
    // Offered only while the modeless selection has a target to type into.
    int32_t Available(CObject*) override { return gModelessSelTargeteer.TargetObject() ? 1 : 0; }
    int32_t Perform(CObject*, const TValue* parameter, int16_t, uint16_t) override {
        TempRef<CStr> text(parameter && !parameter->IsEmpty() ? parameter->AcquireStr() : nullptr);
        // A missing or empty text and a failure to type it all end in a beep. The status is 0 in
        // each case, so the caller sees no error.
        if (!text || text->IsEmpty() || !TypeIntoModelessSelection(text->ToUTF16())) VHBeep();
        return 0;
    }
};

// Used in two ways: handed over as a maker for application command lists, and called directly at
// start-up for a list that exists already.
void MakeFavoriteCommands(CCommandList* list) {
    TempRef<CTypeFavoriteCommand> type(new CTypeFavoriteCommand);
    list->AddCommand(type.Get());
}

// From start-up to shut-down the shortcuts know the favourites and their command.
class TFavoriteKeysStartupAction final : public Sorvex::TStartupAction {
public:
    bool DoStartup() override {
        // Without an application nothing is installed and the action reports that it did not run.
        if (!gApplication) return false;
        MoveToShutdown();
        AddApplicationCommandsMaker(&MakeFavoriteCommands);
        // A command list made already takes the command now.
        if (CCommandList* list = ApplicationCommandList()) MakeFavoriteCommands(list);
        // The earlier lookup is saved before it is replaced; in the other order it would be lost
        // and could not be restored.
        sFavoriteKeys.before = gFavouriteCharacters;
        gFavouriteCharacters = &sFavoriteKeys;
        return true;
    }
    bool DoShutdown(bool final) override {
        // Calls before the final round change nothing, so the shortcuts keep working until then.
        if (!final) return false;
        RemoveApplicationCommandsMaker(&MakeFavoriteCommands);
        // Restored only if this lookup is still the installed one; a lookup put in its place later
        // is left alone.
        if (gFavouriteCharacters == &sFavoriteKeys) gFavouriteCharacters = sFavoriteKeys.before;
        RemoveFromList();
        return true;
    }
};

TFavoriteKeysStartupAction sFavoriteKeysStartupAction;

} // namespace
