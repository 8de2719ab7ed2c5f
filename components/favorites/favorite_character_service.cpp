/*
 * Keeps the favourite characters list of the preferences open for as long as the service lives and
 * searches it by keyboard shortcut. Construction does the setup in a fixed order: the runtime
 * service, then the key atoms, then the list, and last the defaults if the list is empty. The
 * lookups rely on those atoms and on the one array reference the service holds. The path hook is
 * shared by the whole program and is read while a service is constructed, so it has to be
 * installed before that.
 */
#include "components/favorites/favorite_character_service.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/services/runtime_service.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"

namespace {

using namespace Sorvex;

TFavoriteDefaultsPath sDefaultsPath = nullptr;

// The order must match the enum below, because keys[k] holds the atom of kFavoriteKeys[k] and is
// read by enum name. KeyByIndex exposes the same positions to callers, so moving a name changes
// what an index means to them.
constexpr const char* kFavoriteKeys[kFavoriteKeyCount] = {
    "FavoriteChars", "Favorites", "Unicode", "Description", "Shortcut", "Shift",
    "Control",       "Command",   "Option",  "Alt",         "KeyCode"};
enum : int {
    kKeyFavoriteChars,
    kKeyFavorites,
    kKeyUnicode,
    kKeyDescription,
    kKeyShortcut,
    kKeyShift,
    kKeyControl,
    kKeyCommand,
    kKeyOption,
    kKeyAlt,
    kKeyKeyCode
};

// Lets an acquire call be checked inside an expression: null becomes a thrown kStatusMissing, and
// any other pointer passes through with its reference untouched.
IVLUnknown* Required(IVLUnknown* found) {
    if (!found) ThrowError(kStatusMissing);
    return found;
}

// The kind is tested before a typed AcquireFor, so that an entry of another kind is skipped
// instead of being cast to the wrong interface.
bool IsKind(IDictionary* dict, uint32_t key, int32_t kind) {
    bool transient = false;
    return dict->KindFor(key, &transient) == kind;
}

class CFavoriteCharacterService final : public XBase<TInterfaceList<IFavoriteCharacterService>> {
public:
    CFavoriteCharacterService();
    ~CFavoriteCharacterService() override {
        if (favorites) favorites->Release();
        if (runtime) runtime->Release();
    }

    CStr* FavoriteByShortcut(const TFavoriteShortcut& shortcut) override;
    // Index 0 answers the atom of "FavoriteChars" and 10 that of "KeyCode"; -1 and 11 both answer
    // 0.
    uint32_t KeyByIndex(int32_t index) override {
        return index < 0 || index >= kFavoriteKeyCount ? 0 : keys[index];
    }

private:
    void LoadDefaults(IMutableDictionary* chars);

    IRuntimeService* runtime = nullptr;
    uint32_t keys[kFavoriteKeyCount] = {};
    // An owned reference. LoadDefaults may exchange it for another array, so code that runs across
    // that call must not keep an older copy of the pointer.
    IMutableArray* favorites = nullptr;
};

CFavoriteCharacterService::CFavoriteCharacterService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    runtime = static_cast<IRuntimeService*>(
        Required(registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService)));
    // The destructor does not run for an object whose constructor throws, so from here on the
    // catch block has to release what the members already hold.
    try {
        TempRef<INameAtoms> atoms(
            static_cast<INameAtoms*>(runtime->AcquirePreferenceKeys(IID_INameAtoms)));
        // The preferences' own atom table comes first and the program's table is the fallback. The
        // atoms must come from the table the preferences use, or the lookups below would miss
        // their entries.
        if (!atoms)
            atoms = TempRef<INameAtoms>(
                static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
        if (!atoms) ThrowError(kStatusMissing);
        for (int k = 0; k < kFavoriteKeyCount; ++k)
            keys[k] = atoms->Atomize(kFavoriteKeys[k]);
        TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
            Required(runtime->AcquirePreferences(IID_IMutableDictionary))));
        TempRef<IMutableDictionary> chars(static_cast<IMutableDictionary*>(Required(root->SetNew(
            keys[kKeyFavoriteChars], kCollectionKindDictionary, IID_IMutableDictionary, false))));
        favorites = static_cast<IMutableArray*>(Required(chars->SetNew(
            keys[kKeyFavorites], kCollectionKindArray, IID_IMutableArray, false)));
        // The test is on the count alone, so a list the user has emptied is filled from the
        // defaults again when the service is next constructed.
        if (favorites->Count() == 0) LoadDefaults(chars.Get());
    } catch (...) {
        if (favorites) favorites->Release();
        favorites = nullptr;
        runtime->Release();
        runtime = nullptr;
        throw;
    }
}

void CFavoriteCharacterService::LoadDefaults(IMutableDictionary* chars) {
    try {
        const std::string path = sDefaultsPath ? sDefaultsPath() : std::string();
        TFilePath file(path);
        // No hook, an empty path and an absent file all leave the list as it is, without an error.
        if (path.empty() || !file.Exists()) return;
        TempRef<ICollectionService> collections(AcquireCollectionService());
        if (!collections) return;
        TempRef<ICollectionContainer> container(
            static_cast<ICollectionContainer*>(collections->ReadContainer(
                &file, kCollectionFormatXMLPropertyList, IID_ICollectionContainer, 0)));
        if (!container) return;
        TempRef<IDictionary> root(
            static_cast<IDictionary*>(container->AcquireRoot(IID_IDictionary)));
        if (!root || !IsKind(root.Get(), keys[kKeyFavoriteChars], kCollectionKindDictionary))
            return;
        TempRef<IDictionary> stored(static_cast<IDictionary*>(
            root->AcquireFor(keys[kKeyFavoriteChars], IID_IDictionary)));
        if (!stored || !IsKind(stored.Get(), keys[kKeyFavorites], kCollectionKindArray)) return;
        TempRef<IArray> defaults(
            static_cast<IArray*>(stored->AcquireFor(keys[kKeyFavorites], IID_IArray)));
        if (!defaults || defaults->Count() < 1) return;
        // Stored with the preferences, and saved when the bracket closes.
        runtime->EditPreferences(true);
        // The closing EditPreferences(false) has to run on both ways out, or a failed copy would
        // leave the editing bracket open.
        try {
            chars->SetCopy(keys[kKeyFavorites], defaults.Get(), false);
        } catch (...) {
            runtime->EditPreferences(false);
            throw;
        }
        runtime->EditPreferences(false);
        // The member still points to the array opened before the copy, so the one now stored under
        // the key is fetched. The old reference is released only once the new one is in hand,
        // which keeps the member valid if the fetch yields null.
        auto* copied = static_cast<IMutableArray*>(
            chars->AcquireFor(keys[kKeyFavorites], IID_IMutableArray));
        if (copied) {
            favorites->Release();
            favorites = copied;
        }
    } catch (CException* x) {
        x->Release(); // a defaults file that cannot be read leaves the list empty
    }
}

CStr* CFavoriteCharacterService::FavoriteByShortcut(const TFavoriteShortcut& shortcut) {
    if (!favorites) return nullptr;
    const int32_t count = favorites->Count();
    for (int32_t i = 0; i < count; ++i) {
        if (favorites->KindAt(i) != kCollectionKindDictionary) continue;
        TempRef<IDictionary> favorite(
            static_cast<IDictionary*>(favorites->AcquireAt(i, IID_IDictionary)));
        if (!favorite || !IsKind(favorite.Get(), keys[kKeyShortcut], kCollectionKindDictionary))
            continue;
        TempRef<IDictionary> keysOf(static_cast<IDictionary*>(
            favorite->AcquireFor(keys[kKeyShortcut], IID_IDictionary)));
        if (!keysOf || !IsKind(keysOf.Get(), keys[kKeyKeyCode], kCollectionKindInteger)) continue;
        // A stored code of -1 can never match, since shortcut.keyCode lies in 0..255.
        if (keysOf->GetInteger(keys[kKeyKeyCode], -1) != shortcut.keyCode) continue;
        // Each modifier must agree both ways, pressed or not. Modifiers 0x12 ask for Shift and
        // Control, so a favourite that also stores Alt as true is passed over, while one with no
        // Alt entry reads as false and fits.
        if (keysOf->GetBoolean(keys[kKeyShift], false) != ((shortcut.modifiers & kFavoriteShift) != 0))
            continue;
        if (keysOf->GetBoolean(keys[kKeyControl], false) !=
            ((shortcut.modifiers & kFavoriteControl) != 0))
            continue;
        if (keysOf->GetBoolean(keys[kKeyAlt], false) != ((shortcut.modifiers & kFavoriteAlt) != 0))
            continue;
        // The first favourite whose shortcut fits decides the answer: if its text is absent or of
        // another kind, the search ends with null and later favourites are not tried.
        if (!IsKind(favorite.Get(), keys[kKeyUnicode], kCollectionKindTextString)) return nullptr;
        TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(
            favorite->AcquireFor(keys[kKeyUnicode], IID_ICollectionTextString)));
        TempRef<CStr> held(text ? text->AcquireText() : nullptr);
        if (!held || held->IsEmpty()) return nullptr;
        // A separate copy that the caller owns; the stored text is released when `held` goes out
        // of scope.
        return new CStr(*held.Get());
    }
    return nullptr;
}

const TSorvexClassFactoryCreater<CFavoriteCharacterService> sFavoriteCharacterServiceCreater(
    kFavoriteCharacterServiceId);

} // namespace

TFavoriteDefaultsPath SetFavoriteDefaultsPath(TFavoriteDefaultsPath path) {
    // Returning the previous hook lets a caller put it back afterwards.
    TFavoriteDefaultsPath before = sDefaultsPath;
    sDefaultsPath = path;
    return before;
}
