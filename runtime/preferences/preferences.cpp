// The preferences: a dictionary of preference objects by key, kept as the root of the
// preferences file's cluster (or in memory when the product gives no place for the file), read
// at start-up and written back when the application quits down.
#include "core/collections/property_dict.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str_list.h"
#include "core/streams/file_stream.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <cstdio>
#include <iterator>
#include <string>

TDefaultGroup gGlobalDefaults;
TDefaultGroup gUIDefaults;
TDefaultGroup gSessionDefaults;
TDefaultGroup gPrintDefaults;
TPropDictFilterGroup gPropPrefFilters;
TPropDictFilterGroup gDocumentPrefFilters;
TPointToPixelNoted gPointToPixelNoted = nullptr;

namespace {

// The property preferences keep only properties with a default: those the application reads.
const TDefaultValue sDefaultUIKind(kPrefUIKind, kTypeTag, kDefaultUIKind, 0, &gGlobalDefaults);
const TDefaultValue sDefaultResolutionH(kPrefScreenResolutionH, kTypeFixed, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultResolutionV(kPrefScreenResolutionV, kTypeFixed, 0, 0, &gGlobalDefaults);
const TDefaultValue sDefaultAlertLevel(kPrefAlertLevel, kTypeInt32, kDefaultAlertLevel, 0,
                                       &gGlobalDefaults);

// Said on the error output when another instance holds the preferences file.
constexpr char kPrefsInUseNote[] =
    "Vorlano: the preferences are in use by another Vorlano; this one keeps its changes of them "
    "only while it runs.";
// Said when the preferences file is there but cannot be opened for another reason (the file and
// the reason follow); it is read if it can be, and neither written nor made anew.
constexpr char kPrefsUnopenedNote[] =
    "Vorlano: the preferences file \"%s\" cannot be opened (%s); this run keeps its changes of "
    "the preferences only while it runs.\n";
// Said when the preferences file is damaged; it is made anew with the program's settings.
constexpr char kPrefsDamagedNote[] =
    "Vorlano: the preferences file \"%s\" is damaged; it is made anew with the program's "
    "settings.\n";

// The reason a failure gives: its error text, else its status code.
std::string FailureReason(CException* failure) {
    TempRef<CStr> text(failure->ErrorText(nullptr, 0));
    if (text && !text->IsEmpty()) return text->ToUTF8();
    int32_t code = 0;
    if (failure->IsA(kCErrorExceptionClassTag))
        code = static_cast<CErrorException*>(failure)->ErrorCode();
    else if (failure->IsA(kCOSErrExceptionClassTag))
        code = static_cast<COSErrException*>(failure)->ErrorCode();
    char number[32];
    std::snprintf(number, sizeof number, "error %#x", static_cast<uint32_t>(code));
    return number;
}

// The capacity the string list of the preferences is made with.
constexpr int32_t kPrefsStringsCapacity = 0x300;

// A file specification of the file area for one scope.
class TPrefFileSpec {
public:
    explicit TPrefFileSpec(IApplicationFiles* files)
        : files(files), spec(files ? files->NewFileSpec() : nullptr) {}
    ~TPrefFileSpec() {
        if (spec) files->DeleteFileSpec(spec);
    }
    TPrefFileSpec(const TPrefFileSpec&) = delete;
    TPrefFileSpec& operator=(const TPrefFileSpec&) = delete;
    TFileSpec* Get() const { return spec; }

private:
    IApplicationFiles* files;
    TFileSpec* spec;
};

CObject* NewPreferencesDict(CObject* owner) {
    return new CObjectDict(owner, kPrefsElementClass, true, 0);
}

} // namespace

void CApplication::GetStdName(int32_t kind, CStr& name) {
    // The entry of each kind from kStdNameProduct on.
    constexpr int32_t kEntries[] = {1, 88, 66, 16};
    const int32_t entry =
        kind >= 0 && kind < static_cast<int32_t>(std::size(kEntries)) ? kEntries[kind] : 0;
    TStringList names(kStrListProductNames, nullptr);
    names.GetString(entry, &name);
}

bool CApplication::StdLookupAPrefFile(const CStr& name, uint32_t, TFileSpec* file) {
    IApplicationFiles* files = ApplicationFiles();
    return files && file && files->PreferencesFile(name, 0, nullptr, file);
}

void CApplication::MakeAPrefFileSpec(const CStr& name, TFileSpec* file) {
    StdLookupAPrefFile(name, 0, file);
}

bool CApplication::LookupPreferencesFile(TFileSpec*) {
    return false;
}

bool CApplication::GetPreferencesFileSpec(TFileSpec*) {
    return false;
}

void CApplication::LoadPreferences() {
    IApplicationFiles* files = ApplicationFiles();
    CObjectDict* dict = nullptr;
    CItemContainer* container = nullptr;
    TPrefFileSpec file(files);
    prefsCopy = false;
    // A file that is there but cannot be had is neither written nor made anew.
    bool keepFile = false;
    if (file.Get() && LookupPreferencesFile(file.Get())) {
        // Others may read the file while this run holds it: a second instance reads a copy.
        CException* failure = nullptr;
        container = files->OpenContainer(file.Get(), kPreferencesContainerType, this,
                                         kPermReadWriteShareRead, &failure);
        TempRef<CException> heldFailure;
        heldFailure.Attach(failure);
        if (failure) {
            keepFile = true;
            if (failure->IsA(kCErrorExceptionClassTag) &&
                static_cast<CErrorException*>(failure)->ErrorCode() == kFileInUse) {
                // Another instance of the program holds the file: this run takes the
                // preferences as they are now and writes none of them back.
                prefsCopy = true;
                std::fprintf(stderr, "%s\n", kPrefsInUseNote);
            } else {
                // Unreadable, or not to be written: said with its reason; what can be read of
                // it is used for this run.
                std::fprintf(stderr, kPrefsUnopenedNote, files->NativePath(file.Get()).c_str(),
                             FailureReason(failure).c_str());
            }
            container = files->OpenContainerCopy(file.Get(), kPreferencesContainerType, this);
        }
        CObject* root = nullptr;
        if (container) {
            try {
                root = files->AcquireRootObject(container);
            } catch (CException* e) {
                e->Release(); // a damaged file is ignored for this run
            }
            if (root && root->IsA(kCObjectDictClassTag)) {
                dict = static_cast<CObjectDict*>(root);
            } else {
                if (root) root->Release();
                container->Close(true);
                container->Release();
                container = nullptr;
            }
        }
        if (!dict && !keepFile)
            std::fprintf(stderr, kPrefsDamagedNote, files->NativePath(file.Get()).c_str());
    }
    if (!dict && !keepFile && file.Get() && GetPreferencesFileSpec(file.Get())) {
        // A new file, made over a damaged one.
        container = files->CreateContainer(file.Get(), kPreferencesContainerType, this,
                                           kPermReadWriteShareRead);
        try {
            dict = static_cast<CObjectDict*>(
                files->MakeRootCluster(container, kCObjectDictClassTag, &NewPreferencesDict));
        } catch (...) {
            container->Close(true);
            container->Release();
            throw;
        }
    }
    if (!dict) dict = static_cast<CObjectDict*>(NewPreferencesDict(nullptr));
    if (preferences) ReleasePreferences();
    preferences = dict;
    prefsContainer = container;

    TValue kind;
    if (GetPropertyPreference(kPrefUIKind, &kind) == 0) uiKind = kind.GetTag();
    CObject* strings = preferences->LookupObj(kPrefsStrings);
    if (strings && strings->IsA(kCStrListClassTag)) {
        prefsStrings = static_cast<CStrList*>(strings);
    } else {
        auto* made = new CStrList(preferences, kPrefsStringsCapacity, 0);
        preferences->Set(kPrefsStrings, made, nullptr);
        made->Release();
        prefsStrings = made;
    }
    // The application's shortcuts with the user's changes stored under 0x1AE042; a table
    // given before stays.
    if (!Shortcuts()) {
        auto* keys = new CShortcuts(this, this, 0);
        TempRef<CShortcuts> held(keys);
        CObject* stored = preferences->LookupObj(kPrefsShortcuts);
        keys->InitShortcuts(
            stored && stored->IsA(kCVarListClassTag) ? static_cast<CVarList*>(stored) : nullptr);
        RegObjectResp(kClassKeyShortcut, keys);
        RegObjectResp(kClassCharacterShortcut, keys);
        keys->AddRef();
        if (globalShortcuts) globalShortcuts->Release();
        globalShortcuts = keys;
        SetShortcuts(keys);
    }
    ReadScreenResolution();
}

void CApplication::ReadScreenResolution() {
    const uint32_t keys[2] = {kPrefScreenResolutionH, kPrefScreenResolutionV};
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        TValue value;
        if (GetPropertyPreference(keys[i], &value) != 0) continue;
        const int64_t v = value.GetFixed();
        if (v <= 0) continue;
        // v / 72 rounded, as a 16.16 number; and as a single-precision factor.
        pointToPixel[i] = static_cast<int32_t>((v + 36) * 65536 / kPointsPerInchFixed);
        pointToPixelFloat[i] = static_cast<float>(static_cast<double>(v) *
                                                  (1.0 / static_cast<double>(kPointsPerInchFixed)));
        changed = true;
    }
    if (changed && gPointToPixelNoted)
        gPointToPixelNoted(pointToPixel[0] ? pointToPixel[0] : pointToPixel[1],
                           pointToPixel[1] ? pointToPixel[1] : pointToPixel[0]);
}

CObjectDict* CApplication::PreferencesDict(bool) {
    return preferences;
}

CPropertyDict* CApplication::PreferencesEntry(uint32_t key, bool create) {
    if (!preferences) return nullptr;
    CObject* found = preferences->LookupObj(key);
    if (found && found->IsA(kCPropertyDictClassTag)) return static_cast<CPropertyDict*>(found);
    if (!create) return nullptr;
    // The property and document preferences keep only what has a default (or a filter).
    const bool userInterface = key == kPrefsUserInterface;
    auto* dict = new CPropertyDict(preferences, userInterface);
    if (key == kPrefsProperties) dict->SetDefaults(&gGlobalDefaults);
    if (userInterface)
        dict->SetDefaults(&gUIDefaults);
    else
        dict->SetFilters(&gPropPrefFilters);
    preferences->Set(key, dict, nullptr);
    dict->Release();
    return dict;
}

CPropertyDict* CApplication::PropertiesPreferences(bool create) {
    return PreferencesEntry(kPrefsProperties, create);
}

CPropertyDict* CApplication::DocuPreferences(bool create) {
    return PreferencesEntry(kPrefsDocument, create);
}

CPropertyDict* CApplication::UIPreferences() {
    return PreferencesEntry(kPrefsUserInterface, true);
}

CObject* CApplication::AppFileList(bool create) {
    if (!preferences) return nullptr;
    if (CObject* found = preferences->LookupObj(kPrefsFileList)) return found;
    IApplicationFiles* files = ApplicationFiles();
    if (!create || !files) return nullptr;
    CObject* list = files->NewFileList(preferences);
    preferences->Set(kPrefsFileList, list, nullptr);
    list->Release();
    return list;
}

int32_t CApplication::GetPropertyPreference(uint32_t property, TValue* into) {
    CPropertyDict* dict = PropertiesPreferences(true);
    if (!dict) return kStatusNoPreferences;
    return dict->GetProperty(property, into, nullptr, false);
}

int32_t CApplication::SetPropertyPreference(uint32_t property, const TValue* value) {
    CPropertyDict* dict = PropertiesPreferences(true);
    if (!dict) return kStatusNoPreferences;
    return dict->SetProperty(property, value, nullptr);
}

int32_t CApplication::GetSessionPreference(uint32_t property, TValue* into) {
    if (!sessionPrefs) {
        sessionPrefs = new CPropertyDict(this, true);
        sessionPrefs->SetDefaults(&gSessionDefaults);
    }
    return sessionPrefs->GetProperty(property, into, nullptr, false);
}

int32_t CApplication::SetSessionPreference(uint32_t property, const TValue* value) {
    if (!sessionPrefs) {
        sessionPrefs = new CPropertyDict(this, true);
        sessionPrefs->SetDefaults(&gSessionDefaults);
    }
    return sessionPrefs->SetProperty(property, value, nullptr);
}

void CApplication::SavePreferences() {
    if (prefsContainer) prefsContainer->Save();
}

void CApplication::ReleasePreferences() {
    // The user's shortcuts live in the preferences' file.
    if (globalShortcuts) globalShortcuts->DropUserShortcuts();
    prefsStrings = nullptr;
    if (preferences) preferences->Release();
    preferences = nullptr;
    CItemContainer* container = prefsContainer;
    prefsContainer = nullptr;
    if (!container) return;
    TempRef<CItemContainer> held(container); // the file's reference, given back on every path
    container->Save();
    container->Close(true);
}

void CApplication::DropConfigurationFiles() {
    prefsStrings = nullptr;
    if (preferences) preferences->Release();
    preferences = nullptr;
    if (sessionPrefs) sessionPrefs->Release();
    sessionPrefs = nullptr;
    delete cacheItem;
    cacheItem = nullptr;
    for (CItemContainer** slot : {&prefsContainer, &cacheContainer}) {
        CItemContainer* container = *slot;
        *slot = nullptr;
        if (!container) continue;
        try {
            container->Close(true);
        } catch (CException* e) {
            e->Release();
        }
        container->Release();
    }
}
