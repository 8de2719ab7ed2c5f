/*
 * Keeps the file browser's settings in a property-list collection and serves what depends on them:
 * the recent files, the default for New, the switches and the stored panel list. Start makes the
 * one service, registers its interfaces and attaches it to the application; Stop undoes this,
 * saves the settings and drops the service. Incoming messages reach static handlers that forward
 * to the service, while new or opened documents are asked for by posting messages back to the
 * application. The setters change the collection in memory and report with Changed, and
 * SaveSettings is what writes the file. The recent list and the New default are checked lazily, at
 * the first read after loading, and the flags recentValidated and defaultResolved remember that.
 */
#include "ui/palettes/filebrowser/sp_service.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/services/startup_actions.h"
#include "core/streams/file_stream.h"
#include "core/strings/access_key_str.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "core/strings/string_list.h"
#include "product/mivo_app.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/hooks/event_hooks.h"
#include "transfer/files/file_ref.h"
#include "ui/palettes/filebrowser/sp_controller.h"

#include <string>

using namespace Sorvex;

TClass CSPService::sClass(kCSPServiceClassTag, 0x6F842, 0, &CSPService::RegisterClass);

namespace {

// The order is a contract: MakeKeys stores the atom of entry k in sKeys[k], and the code then
// reads it by its TSPKey value. A name put in the middle here without the same change to the
// enumeration would shift the keys after it, and settings would be read and written under wrong
// names.
constexpr const char* kSPKeyNames[kSPKeyCount] = {"Panels",
                                                  "Type",
                                                  "Default",
                                                  "FileRef",
                                                  "ComponentTag",
                                                  "Components",
                                                  "MRU",
                                                  "Favourite",
                                                  "Folder",
                                                  "Name",
                                                  "Documents",
                                                  "Stationery",
                                                  "MRUCount",
                                                  "ResolutionState",
                                                  "OpenVestrelForNew",
                                                  "ActOnReopenApp",
                                                  "ActOnLastDocClose",
                                                  "OnDocumentOpened",
                                                  "OnDocumentClosed",
                                                  "OnAboutToShow",
                                                  "OnWillClose"};

// Zero until MakeKeys has run. The constructor calls it first, so the service's methods may index
// this array directly; code outside goes through SPKey.
uint32_t sKeys[kSPKeyCount] = {};
bool sKeysMade = false;

CSPService* sService = nullptr; // one reference while started

// The keys under which the application answers for the service.
constexpr uint32_t kSPObjectKeys[] = {0x67127, kCSPServiceClassTag, 0x6715A};

// The settings file's name, and the program's default settings beside its resources.
constexpr int32_t kStrSettingsFile = 24;
constexpr char16_t kDefaultSettingsName[] = u"Vestrel";
constexpr char16_t kDefaultSettingsExtension[] = u"xml";
constexpr char16_t kTemplateExtension[] = u"vlt";
// The labels of the New-default command: a file, a template, a component kind.
constexpr int32_t kStrLabelFile = 1;
constexpr int32_t kStrLabelTemplate = 2;
constexpr int32_t kStrLabelComponent = 3;
// Messages posted for the default new document.
constexpr uint32_t kMsgCreateElement = 0x7D034;
constexpr uint32_t kElemCreationRecord = 0x7D027;
constexpr uint32_t kElemElementClass = 0x7D047;
constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr uint32_t kMsgOpenDocument = 0x7D084;
constexpr uint32_t kElemOpenOriginal = 0x7D1C7;
constexpr uint32_t kTypeClassTag = 0x3E800;
constexpr uint32_t kTypeRecordOfElements = 0x37040;
constexpr int32_t kStatusOutOfRange = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusFailure = static_cast<int32_t>(0x8003B018);

// The catch blocks of the list and save methods use this to tell a cancellation, which they pass
// on, from other errors, which they release and survive.
bool IsCancellation(CException* e) {
    return e->IsA(kCCancelExceptionClassTag);
}

void MakeKeys() {
    if (sKeysMade) return;
    TempRef<INameAtoms> atoms(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    if (!atoms) ThrowError(kStatusMissing);
    for (int k = 0; k < kSPKeyCount; ++k)
        sKeys[k] = atoms->Atomize(kSPKeyNames[k]);
    // Set only after the whole table is filled, so a throw on the way leaves the flag down and the
    // next call starts again from the first name.
    sKeysMade = true;
}

// A null dictionary or a missing value both count as kCollectionKindNone, so callers can compare
// the kind without checking the dictionary first.
int32_t KindOf(IDictionary* dict, uint32_t key) {
    bool transient = false;
    return dict ? dict->KindFor(key, &transient) : kCollectionKindNone;
}

// Gives a counted reference, or null for a null array, an index outside 0 to Count() - 1, or an
// element that is not a dictionary. Callers treat null as an unusable entry.
IMutableDictionary* AcquireEntry(IMutableArray* array, int32_t index) {
    if (!array || index < 0 || index >= array->Count()) return nullptr;
    if (array->KindAt(index) != kCollectionKindDictionary) return nullptr;
    return static_cast<IMutableDictionary*>(array->AcquireAt(index, IID_IMutableDictionary));
}

// The entry is released on return; the file reference made from it belongs to the caller. Null
// means that there is no such entry or that no reference could be made from it.
IFileReference* ReferenceOfEntry(IMutableArray* array, int32_t index) {
    TempRef<IMutableDictionary> entry(AcquireEntry(array, index));
    return entry ? FileReferenceFromDictionary(entry.Get()) : nullptr;
}

// Takes over the caller's reference to the message: it is released here on success, on a failed
// post and when there is no dispatcher. Callers must not touch or release the message afterwards,
// not even when this throws.
void PostToApplication(TMessage* message, uint16_t flags) {
    CApplication* app = gApplication;
    CMsgDispatcher* dispatcher = app ? app->MsgDispatcher() : nullptr;
    if (!dispatcher) {
        message->Release();
        ThrowError(kStatusNotAvailable);
    }
    try {
        dispatcher->PostMessage(message, app, nullptr, flags);
    } catch (...) {
        message->Release();
        throw;
    }
    message->Release();
}

uintptr_t NewDefaultHandler(CObject* self, TMessage* message) {
    // A query only asks whether the command is available, so it must not create a document.
    if (message && message->IsQuery()) return 0;
    static_cast<CSPService*>(self)->NewDefault(1);
    return 0;
}

// The program started without documents. The answer 0 keeps the application's own start-up
// document from being made as well.
uintptr_t OpenApplicationHandler(CObject* self, TMessage*) {
    if (gApplication && gApplication->OpenAppMsgHelper(true))
        static_cast<CSPService*>(self)->OpenStartPoint();
    return 0;
}

// The program was opened again (a second start without documents).
uintptr_t ReopenApplicationHandler(CObject* self, TMessage*) {
    auto* service = static_cast<CSPService*>(self);
    if (gApplication && gApplication->OpenAppMsgHelper(false) && service->ActOnReopen())
        service->OpenStartPoint();
    return 0;
}

// The last document closed while the switch asks for the start point: the closing has ended
// by the time this posted message comes, and the conditions are asked again.
uintptr_t LastDocumentClosedHandler(CObject* self, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    CApplication* app = gApplication;
    auto* service = static_cast<CSPService*>(self);
    if (!app || app->Quitting() || app->CountDocuments() != 0 || !service->ActOnLastClose())
        return 0;
    if (gDesktopHooks && gDesktopHooks->Modality() != 0) return 0;
    service->OpenStartPoint();
    return 0;
}

// The shortcuts were collected: with "OpenVestrelForNew" File > New's goes to the browser.
uintptr_t AdjustShortcutsHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPService*>(self)->AdjustShortcuts(message));
}

// Makes the service once the application exists, and lets it go at the end.
class TMyStartupAction final : public TStartupAction {
public:
    bool DoStartup() override {
        // The settings' keys are atoms of the program's name table.
        TempRef<INameAtoms> atoms(
            static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
        // Without both the application and its name table nothing is started and the answer is
        // false, since the service's constructor would throw without the atoms.
        if (!gApplication || !atoms) return false;
        // The result is not looked at: when the settings could not be loaded there is no service,
        // and the later Stop finds none and returns at once.
        CSPService::Start();
        MoveToShutdown();
        return true;
    }
    bool DoShutdown(bool final) override {
        // An earlier, not yet final round leaves the service running, so the settings are saved
        // only once the shutdown is certain.
        if (!final) return false;
        CSPService::Stop();
        RemoveFromList();
        return true;
    }
};

TMyStartupAction sStartupAction;

} // namespace

uint32_t SPKey(TSPKey key) {
    // Makes the atoms on demand, so keys can be asked for before a service exists. A key outside
    // the table gives 0.
    MakeKeys();
    return key >= 0 && key < kSPKeyCount ? sKeys[key] : 0;
}

void CSPService::RegisterClass() {
    // The handlers take a plain CObject and cast it to CSPService, which holds because they are
    // registered for this class.
    RegisterMessageMethod(&sClass, kMsgSPNewDefault, &NewDefaultHandler);
    RegisterMessageMethod(&sClass, kMsgNothingNamed, &OpenApplicationHandler);
    RegisterMessageMethod(&sClass, kMsgOpenApplication, &ReopenApplicationHandler);
    RegisterMessageMethod(&sClass, kMsgSPLastDocumentClosed, &LastDocumentClosedHandler);
    RegisterMessageMethod(&sClass, kMsgAddDefaultShortcuts, &AdjustShortcutsHandler);
}

// Takes the given settings file or looks one up among the preferences. If it does not exist or
// cannot be read, root is still null afterwards and the default settings are installed; a given
// path without a file therefore gets a fresh copy of the defaults. Throws when the defaults fail
// too, and Start turns that into no service.
CSPService::CSPService(const TFileSpec* settings) {
    MakeKeys();
    CApplication* app = gApplication;
    bool exists = false;
    if (settings) {
        settingsFile = *settings;
        exists = settingsFile.Exists();
    } else if (app) {
        TempRef<CStr> name(ResGetString(kStrSettingsFile, kStrListSPTexts, nullptr, nullptr));
        if (name && !name->IsEmpty())
            exists = app->StdLookupAPrefFile(*name.Get(), 0, &settingsFile);
    }
    if (exists) {
        try {
            LoadSettings();
        } catch (CException* e) {
            e->Release(); // an unreadable settings file gives way to the default settings
            ReleaseStore();
        }
    }
    if (!root) {
        try {
            InstallDefaultSettings();
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the counted
            // collections have to be released here.
            ReleaseStore();
            throw;
        }
    }
    // Comes last, so that the application does not learn of a service whose settings failed to
    // load.
    if (app)
        for (uint32_t key : kSPObjectKeys)
            app->RegisterObject(key, this);
}

CSPService::~CSPService() {
    StopThumbnails();
    ReleaseThumbnailSignals();
    // The application holds these entries by key, so they must go before the object does, or a
    // lookup would find a dead service.
    if (CApplication* app = gApplication)
        for (uint32_t key : kSPObjectKeys)
            app->UnRegisterObject(key);
    if (defaultFile) defaultFile->Release();
    ReleaseStore();
}

// Lets go of the collections from the inside out and nulls each pointer, so it may be called
// repeatedly and on a partly loaded store. The check of the recent files is reset because the next
// list has not been checked. The resolved default file stays; ResolveDefault replaces it.
void CSPService::ReleaseStore() {
    if (defaultEntry) defaultEntry->Release();
    defaultEntry = nullptr;
    if (recent) recent->Release();
    recent = nullptr;
    if (root) root->Release();
    root = nullptr;
    if (store) store->Release();
    store = nullptr;
    recentValidated = false;
}

CSPService* CSPService::Current() {
    return sService;
}

bool CSPService::Start(const TFileSpec* settings) {
    // A second call changes nothing, even with another settings file. With a file given, the
    // service can also run without an application; the steps that need one are then skipped.
    if (sService) return true;
    CApplication* app = gApplication;
    if (!app && !settings) return false;
    CSPService* made = nullptr;
    try {
        made = new CSPService(settings);
    } catch (CException* e) {
        // Without its settings the file browser stays away; the program goes on.
        e->Release();
        return false;
    }
    // Set only when construction succeeded, so Current() does not hand out a half-made service.
    sService = made;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry) {
        registry->RegisterService(IID_IMRUFileList, static_cast<IMRUFileList*>(made));
        registry->RegisterService(IID_IFileAvailability, static_cast<IFileAvailability*>(made));
    }
    if (app) {
        made->AddTo(app);
        made->WatchDocumentEvents(true);
        // Shortcuts collected before the service was there give File > New's to the browser now.
        if (made->OpenForNew() && app->GlobalShortcuts()) made->RecollectShortcuts();
    }
    return true;
}

// ---- the shortcuts of New and of the browser ----

bool CSPService::ExchangeShortcuts(CShortcuts* list) {
    // Finds the first record of each command and swaps the two commands. With the browser at 3 and
    // New at 7, record 3 becomes New and record 7 the browser. A second run would swap them back,
    // so this belongs on a freshly collected list.
    if (!list) return false;
    int32_t browser = 0, newDocument = 0;
    // The list counts from 1, which leaves 0 free to mean not found; the search ends as soon as
    // both are known.
    for (int32_t i = 1; i <= list->Count() && (!browser || !newDocument); ++i) {
        const uint32_t command = list->CommandOf(i);
        if (command == kCmdSPOpenBrowser && !browser) browser = i;
        if (command == kCmdSPNewDocument && !newDocument) newDocument = i;
    }
    // With only one of the two present there is nothing to trade, and the list stays untouched.
    if (!browser || !newDocument) return false;
    // Each record takes the other's command; the keys, and so the list's order, stay.
    for (const auto& [index, command] :
         {std::pair{browser, kCmdSPNewDocument}, std::pair{newDocument, kCmdSPOpenBrowser}}) {
        // The whole record is fetched but only its fixed part is unpacked and packed again, so
        // bytes that follow the fixed part go back unchanged.
        std::vector<uint8_t> record = CShortcuts::RecordBytes(list, index);
        if (record.size() < static_cast<size_t>(kShortcutFixedSize)) return false;
        TShortcutRecord fixed = UnpackShortcut(record.data());
        fixed.command = command;
        PackShortcut(fixed, record.data());
        list->ReplaceAt(index, record.data(), static_cast<uint32_t>(record.size()));
    }
    return true;
}

int32_t CSPService::AdjustShortcuts(TMessage* message) {
    // Without the switch the collected defaults stand as they are, which is how switching it off
    // returns the keys to New.
    if (!message || message->IsQuery() || !openForNew) return 0;
    TempRef<TValue> given(message->LookupElement(kElemDirectObject));
    CObject* list = given && !given->IsEmpty() ? given->ObjectPayload() : nullptr;
    if (CObject::IsA(list, kCShortcutsClassTag)) ExchangeShortcuts(static_cast<CShortcuts*>(list));
    return 0;
}

void CSPService::RecollectShortcuts() {
    CApplication* app = gApplication;
    CShortcuts* global = app ? app->GlobalShortcuts() : nullptr;
    // No shortcuts have been collected yet, so there is nothing to redo; the later collection will
    // ask this service by message.
    if (!global) return;
    // The defaults again (this service's exchange among them when the switch asks for it),
    // then the user's own changes on top.
    global->Collect();
    TempRef<CVarList> user(global->AcquireUserShortcuts(false));
    if (user) global->Merge(user.Get());
    // Both commands are reported because either one's keys may have moved, and the menus are
    // rebuilt only after that.
    if (gShortcutCommands) {
        gShortcutCommands->ShortcutChange(kCmdSPOpenBrowser);
        gShortcutCommands->ShortcutChange(kCmdSPNewDocument);
    }
    CShortcuts::RebuildMenus();
}

// Undoes Start in the reverse sense: first no more events, messages or lookups through the
// registry, then the save, and the release last, because the destructor drops the collections that
// SaveSettings writes from. Does nothing when no service runs.
void CSPService::Stop() {
    CSPService* service = sService;
    if (!service) return;
    service->WatchDocumentEvents(false);
    if (service->Actor()) service->Remove();
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry) {
        registry->UnregisterService(IID_IMRUFileList, static_cast<IMRUFileList*>(service));
        registry->UnregisterService(IID_IFileAvailability,
                                    static_cast<IFileAvailability*>(service));
    }
    service->StopThumbnails();
    try {
        service->SaveSettings();
    } catch (CException* e) {
        e->Release(); // quitting goes on without the settings written
    }
    // Cleared before the release, so that Current() answers null while the object is being
    // destroyed.
    sService = nullptr;
    service->Release();
}

// The service has several interface bases, each with its own address within the object, so the
// cast must name the base that was asked for. The reference added here belongs to the caller.
IVLUnknown* CSPService::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IMRUFileList) {
        AddRef();
        return static_cast<IMRUFileList*>(this);
    }
    if (iid == IID_IFileAvailability) {
        AddRef();
        return static_cast<IFileAvailability*>(this);
    }
    if (iid == IID_IKeyEventSink) {
        AddRef();
        return static_cast<IKeyEventSink*>(this);
    }
    return CObject::AcquireInterface(iid);
}

// ---- the start point ----

void CSPService::WatchDocumentEvents(bool on) {
    CApplication* app = gApplication;
    // Keeps adding and removing in pairs: asking for the state already held does nothing, so the
    // sink is not added twice.
    if (!app || on == watchingDocuments) return;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<IKeyValueService> events(registry
                                         ? static_cast<IKeyValueService*>(registry->AcquireService(
                                               kKeyValueServiceId, IID_IKeyValueService))
                                         : nullptr);
    // Without the event service the flag stays as it was, so a later call tries again.
    if (!events) return;
    const uint32_t key = sKeys[kSPKeyOnDocumentClosed];
    auto* sink = static_cast<IKeyEventSink*>(this);
    if (on)
        events->AddEventSink(app->UnknownInterface(), sink, &key, 0, 0);
    else
        events->RemoveObserver(app->UnknownInterface(), sink, &key);
    watchingDocuments = on;
}

void CSPService::ReceiveKeyEvent(const TKeyRecord* key, IVLUnknown*, int32_t, int32_t) {
    // Only the document-closed key counts, and only while the switch is on. The switch is read at
    // each event, so changing it needs no new registration.
    if (!key || key->key != sKeys[kSPKeyOnDocumentClosed] || !actOnLastClose) return;
    CApplication* app = gApplication;
    if (!app || app->Quitting() || app->CountDocuments() != 0) return;
    CMsgDispatcher* dispatcher = app->MsgDispatcher();
    if (!dispatcher) return;
    // Posted to this service instead of opening the start point here, since the document is still
    // closing when the event arrives. LastDocumentClosedHandler picks the message up.
    auto* later = new TMessage(kMsgSPLastDocumentClosed, nullptr);
    try {
        dispatcher->PostMessage(later, this, nullptr, 0);
    } catch (CException* e) {
        e->Release(); // without the posting the program simply shows no start point
    }
    later->Release();
}

void CSPService::OpenStartPoint() {
    // Shows the browser window when it stands in for New; otherwise makes the default document.
    // That one is posted with flags 0, where the New-default command uses 1.
    if (openForNew && gApplication)
        gApplication->OpenModelessWindow(kSPWindowTemplate, nullptr);
    else
        NewDefault(0);
}

// ---- settings ----

void CSPService::LoadSettings() {
    // Reads settingsFile into a new store and takes the switches, the recent list and the default
    // entry from it. Throws when a needed part is missing and may then leave the store half
    // filled, so callers must call ReleaseStore.
    ReleaseStore();
    TempRef<ICollectionService> collections(AcquireCollectionService());
    if (!collections) ThrowError(kStatusMissing);
    TFilePath path = settingsFile.FilePath();
    store = static_cast<ICollectionContainer*>(collections->ReadContainer(
        &path, kCollectionFormatXMLPropertyList, IID_ICollectionContainer, 0));
    if (!store) ThrowError(kStatusMissing);
    root = static_cast<IMutableDictionary*>(store->AcquireRoot(IID_IMutableDictionary));
    if (!root) ThrowError(kStatusMissing);
    // A panel list that is not a list is no settings of ours.
    const int32_t panelsKind = KindOf(root, sKeys[kSPKeyPanels]);
    if (panelsKind != kCollectionKindArray) ThrowError(kStatusMissing);
    // Each field's present value is the fallback, so a switch missing from the file keeps its
    // setting.
    openForNew = root->GetBoolean(sKeys[kSPKeyOpenVestrelForNew], openForNew);
    actOnReopen = root->GetBoolean(sKeys[kSPKeyActOnReopenApp], actOnReopen);
    actOnLastClose = root->GetBoolean(sKeys[kSPKeyActOnLastDocClose], actOnLastClose);
    int32_t limit = recentLimit;
    if (KindOf(root, sKeys[kSPKeyMRUCount]) == kCollectionKindInteger)
        limit = root->GetInteger(sKeys[kSPKeyMRUCount], recentLimit);
    // Brings a stored count into the range 0 to kSPMostRecent: -3 becomes 0, and a count above the
    // maximum becomes the maximum.
    recentLimit = limit < 0 ? 0 : (limit > kSPMostRecent ? kSPMostRecent : limit);
    // A value of another kind under this key is taken out first, so that the list can be made in
    // its place.
    if (KindOf(root, sKeys[kSPKeyMRU]) != kCollectionKindArray) root->Remove(sKeys[kSPKeyMRU]);
    recent = static_cast<IMutableArray*>(
        root->SetNew(sKeys[kSPKeyMRU], kCollectionKindArray, IID_IMutableArray, false));
    if (!recent) ThrowError(kStatusMissing);
    // AddFile puts the newest file at the front, so trimming from the end drops the oldest ones.
    while (recent->Count() > recentLimit)
        RemoveRecentEntry(recent->Count() - 1);
    // The default is optional; without a dictionary here defaultEntry stays null, and
    // ResolveDefault falls back to the page layout class.
    if (KindOf(root, sKeys[kSPKeyDefault]) == kCollectionKindDictionary)
        defaultEntry = static_cast<IMutableDictionary*>(
            root->AcquireFor(sKeys[kSPKeyDefault], IID_IMutableDictionary));
    defaultResolved = false;
}

void CSPService::InstallDefaultSettings() {
    // Copies the default settings to the place of the user's file and loads the copy. Throws when
    // the defaults do not exist.
    ReleaseStore();
    TFileSpec defaults;
    defaults.SetLocalized(CStr(kDefaultSettingsName), CStr(kDefaultSettingsExtension));
    if (!defaults.Exists()) ThrowError(kStatusFailure);
    if (!settingsFile.Valid()) {
        // Without a preferences folder the defaults are read where they lie and never written.
        TFileSpec keep = settingsFile;
        // LoadSettings reads from settingsFile, so that field points at the defaults for the
        // length of the call. Putting the invalid file back, on failure too, is what makes
        // SaveSettings refuse to write over the defaults.
        settingsFile = defaults;
        try {
            LoadSettings();
        } catch (...) {
            settingsFile = keep;
            throw;
        }
        settingsFile = keep;
        return;
    }
    {
        // The block ends the life of both streams, and the copy is flushed and closed, before
        // LoadSettings opens the same file to read it.
        TempRef<TStream> from(defaults.Open(kPermReadShared));
        TempRef<TStream> to(settingsFile.Create(true, kPermReadWriteOnly));
        from->Copy(0x7FFFFFFF, to.Get());
        to->Flush();
        to->Close();
    }
    LoadSettings();
    defaultResolved = false;
}

// True when the file matches the settings, whether written now or unchanged; false when there is
// no store or no valid file, when a service needed for writing is missing, or when writing failed.
bool CSPService::SaveSettings() {
    if (!store || !settingsFile.Valid()) return false;
    try {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (!registry) return false;
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        if (!factories) return false;
        TempRef<ICollectionFormatter> writer(
            static_cast<ICollectionFormatter*>(factories->CreateInstance(
                CLSID_XXMLCollectionFormatter, nullptr, IID_ICollectionFormatter)));
        if (!writer) return false;
        writer->SetContainer(store);
        // An unmodified collection is not written, so no file beside the settings is made.
        if (!writer->IsModified()) return true;
        // The new text goes beside the file and takes its place only when whole.
        TFileSpec beside;
        TempRef<TStream> stream(settingsFile.CreateBeside(kPermReadWriteOnly, &beside));
        try {
            writer->WriteTo(stream.Get());
            stream->Flush();
            stream->Close();
            settingsFile.Replace(beside, nullptr);
        } catch (...) {
            // The clean-up has its own catch, so that a failure to close or delete does not take
            // the place of the error that is thrown on below.
            try {
                stream->Close();
                beside.Delete();
            } catch (CException* e) {
                e->Release();
            }
            throw;
        }
        return true;
    } catch (CException* e) {
        if (IsCancellation(e)) throw;
        e->Release(); // the old settings file stays as it was
        return false;
    }
}

// ---- properties ----

int32_t CSPService::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Only an index is understood as a parameter, and only for the two properties of a single
    // recent file. Other parameters go to the base class.
    if (parameter && parameter->Type() != kTypeIndex)
        return CBehavior::GetProperty(tag, out, parameter, flag);
    if (parameter) {
        if (tag != kPropSPRecentItem && tag != kPropSPRecentMenuText)
            return CBehavior::GetProperty(tag, out, parameter, flag);
        const int32_t n = parameter->GetIndex();
        // Indexes run from 1 to the count. RecentCount checks the files at its first call, so the
        // range is that of the list after files that no longer resolve have been dropped.
        if (n < 1 || n > RecentCount()) ThrowError(kStatusOutOfRange);
        TempRef<IFileReference> reference(AcquireRecentReference(n - 1));
        if (!reference) ThrowError(kStatusOutOfRange);
        if (tag == kPropSPRecentItem) {
            if (out) out->Set(static_cast<IVLUnknown*>(reference.Get()));
            return kStatusPropertyAdded;
        }
        // The third file, named Plan, gives "3 Plan"; a reference without a display name gives the
        // number and the space alone.
        TempRef<CStr> name(reference->AcquireDisplayName());
        const std::string number = std::to_string(n);
        std::u16string text(number.begin(), number.end());
        text += u' ';
        if (name) text += name->ToUTF16();
        TempRef<CAccessKeyStr> menuText(new CAccessKeyStr());
        static_cast<CStr&>(*menuText.Get()) = CStr(text.c_str());
        if (n <= 10)
            menuText->SetAccessKeyPos(1);
        else if (n == 11)
            menuText->SetAccessKeyPos(2);
        if (out) out->Set(menuText.Get(), kTypeCStr);
        return kStatusPropertyAdded;
    }
    switch (tag) {
    case kPropSPRecentCount:
        if (out) out->Set(kTypeIndex, static_cast<uintptr_t>(RecentCount()));
        return kStatusPropertyAdded;
    case kPropSPHasRecentPanel:
        if (out) out->Set(kTypeBoolean, HasRecentFilesPanel() ? 1u : 0u);
        return 0;
    case kPropSPDefaultLabel: {
        // The value gets a string of its own, apart from the label field that later changes of the
        // default rewrite.
        TempRef<CStr> copy(new CStr(DefaultLabel()));
        if (out) out->Set(copy.Get(), kTypeCStr);
        return kStatusPropertyAdded;
    }
    case kPropSPRecentLimit:
        if (out) out->Set(kTypeInt16, static_cast<uintptr_t>(recentLimit));
        return 0;
    case kPropSPOpenForNew:
        if (out) out->Set(kTypeBoolean, openForNew ? 1u : 0u);
        return 0;
    case kPropSPActOnReopen:
        if (out) out->Set(kTypeBoolean, actOnReopen ? 1u : 0u);
        return 0;
    case kPropSPActOnLastClose:
        if (out) out->Set(kTypeBoolean, actOnLastClose ? 1u : 0u);
        return 0;
    default:
        return CBehavior::GetProperty(tag, out, parameter, flag);
    }
}

// Sets one of the three switches in the field and in the settings, then reports the property. A
// null value counts as off. False means that nothing changed; SetProperty then answers 0 and skips
// its follow-up work.
bool CSPService::SetSwitch(uint32_t tag, TSPKey key, bool* field, const TValue* value) {
    const bool on = value && value->GetBoolean();
    if (on == *field) return false;
    *field = on;
    if (root) root->SetBoolean(sKeys[key], on, false);
    Changed(tag, true);
    return true;
}

int32_t CSPService::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CBehavior::SetProperty(tag, value, parameter);
    switch (tag) {
    case kPropSPHasRecentPanel: {
        // The answer tells whether the panel list changed, so asking for a state that already
        // holds sends no report.
        if (!ShowRecentFilesPanel(value && value->GetBoolean())) return 0;
        Changed(tag, true);
        return kStatusChangedAnswer;
    }
    case kPropSPRecentLimit: {
        const int32_t limit = value ? value->GetInt16() : 0;
        if (limit < 0 || limit > kSPMostRecent) ThrowError(kStatusOutOfRange);
        if (!SetRecentLimit(limit)) return 0;
        Changed(tag, true);
        return kStatusChangedAnswer;
    }
    case kPropSPOpenForNew:
        if (!SetSwitch(tag, kSPKeyOpenVestrelForNew, &openForNew, value)) return 0;
        // Must follow SetSwitch: collecting the shortcuts again calls AdjustShortcuts, which reads
        // the new value of openForNew.
        RecollectShortcuts();
        return kStatusChangedAnswer;
    case kPropSPActOnReopen:
        return SetSwitch(tag, kSPKeyActOnReopenApp, &actOnReopen, value) ? kStatusChangedAnswer : 0;
    case kPropSPActOnLastClose:
        return SetSwitch(tag, kSPKeyActOnLastDocClose, &actOnLastClose, value)
                   ? kStatusChangedAnswer
                   : 0;
    default:
        return CBehavior::SetProperty(tag, value, parameter);
    }
}

bool CSPService::SetRecentLimit(int32_t limit) {
    // The range is checked here as well because this method can be called without SetProperty.
    if (limit < 0 || limit > kSPMostRecent) ThrowError(kStatusOutOfRange);
    if (limit == recentLimit) return false;
    recentLimit = limit;
    if (root) root->SetInteger(sKeys[kSPKeyMRUCount], limit, false);
    bool removed = false;
    // With ten files and a new limit of four, the entries at 9 down to 4 go and the four newest
    // stay. The loop sends no change report itself; one follows after it.
    while (recent && recent->Count() > recentLimit) {
        RemoveRecentEntry(recent->Count() - 1);
        removed = true;
    }
    if (removed) Changed(kChangeSPRecent, true);
    return true;
}

// ---- the recent files ----

void CSPService::AnnounceRecent(int32_t, int32_t) {
    // Observers rebuild from the change report that follows every change of the list.
}

IMutableArray* CSPService::RecentFiles() {
    // The first read after loading drops files that cannot be found; later reads skip this, as
    // resolving each reference can touch the disk. The returned list is not counted for the caller
    // and may be null.
    if (!recentValidated) ValidateRecentFiles();
    return recent;
}

int32_t CSPService::RecentCount() {
    IMutableArray* list = RecentFiles();
    return list ? list->Count() : 0;
}

IFileReference* CSPService::AcquireRecentReference(int32_t index) {
    // The index counts from 0, unlike that of the properties. The reference belongs to the caller
    // and is null when the index is out of range.
    return ReferenceOfEntry(RecentFiles(), index);
}

void CSPService::ValidateRecentFiles() {
    // Set before the loop, so a call to RecentFiles during the check, or after a failed one, does
    // not start it again.
    recentValidated = true;
    if (!recent) return;
    // The index moves on only past an entry that is kept. If the second of three files is gone, it
    // is removed at 1, the third slides to 1 and is looked at next.
    for (int32_t i = 0; i < recent->Count();) {
        TempRef<IFileReference> reference(ReferenceOfEntry(recent, i));
        if (reference && reference->Resolve()) {
            ++i;
            continue;
        }
        recent->RemoveAt(i);
        AnnounceRecent(3, i + 1);
    }
}

void CSPService::AddFile(const TFileSpec* file) {
    // Works on the list directly instead of through RecentFiles, so adding a file does not resolve
    // all the others.
    if (!file || !file->Valid() || !recent) return;
    try {
        bool changed = false;
        bool found = false;
        for (int32_t i = 0; i < recent->Count();) {
            TempRef<IFileReference> reference(ReferenceOfEntry(recent, i));
            if (!reference) {
                recent->RemoveAt(i);
                AnnounceRecent(3, i + 1);
                changed = true;
                continue;
            }
            TempRef<IFileRefToFileSpec> named(static_cast<IFileRefToFileSpec*>(
                reference->AcquireInterface(IID_IFileRefToFileSpec)));
            if (!named) ThrowMissingInterface(IID_IFileRefToFileSpec, "CSPService");
            TempRef<IFileReference> given(NewFileReference(*file));
            if (reference->Equals(given.Get())) {
                // A file already listed moves to the front instead of being entered twice. If it
                // is there already nothing moves, yet the change is still reported.
                if (i != 0 && recent->Move(i, 0)) AnnounceRecent(0, 0);
                changed = true;
                found = true;
                break;
            }
            ++i;
        }
        if (!found) {
            TempRef<IFileReference> reference(NewFileReference(*file));
            TempRef<IMutableDictionary> entry(static_cast<IMutableDictionary*>(
                recent->InsertNewAt(0, kCollectionKindDictionary, IID_IMutableDictionary)));
            if (!entry) ThrowError(kStatusMissing);
            reference->StoreInto(entry.Get());
            AnnounceRecent(4, 1);
            changed = true;
            // The insertion adds one entry, so removing one restores the limit. With a limit of 0
            // the new entry itself goes again at once.
            if (recent->Count() > recentLimit) RemoveRecentEntry(recent->Count() - 1);
        }
        if (changed) Changed(kChangeSPRecent, true);
    } catch (CException* e) {
        if (IsCancellation(e)) throw;
        e->Release(); // the list stays as far as it got
    }
}

// Removes the entries equal to the given file, and with them those that no longer yield a
// reference. A null reference, or one that is no file reference, clears out only the latter.
void CSPService::RemoveFile(IVLUnknown* reference) {
    if (!recent) return;
    try {
        TempRef<IFileReference> given(
            reference
                ? static_cast<IFileReference*>(reference->AcquireInterface(IID_IFileReference))
                : nullptr);
        bool removed = false;
        for (int32_t i = 0; i < recent->Count();) {
            TempRef<IFileReference> entry(ReferenceOfEntry(recent, i));
            // An entry stays when it is readable and not the given file. The loop goes on after a
            // match, so duplicates go too.
            if (entry && !(given && entry->Equals(given.Get()))) {
                ++i;
                continue;
            }
            recent->RemoveAt(i);
            AnnounceRecent(3, i + 1);
            removed = true;
        }
        if (removed) Changed(kChangeSPRecent, true);
    } catch (CException* e) {
        if (IsCancellation(e)) throw;
        e->Release();
    }
}

void CSPService::RemoveRecentEntry(int32_t index) {
    // An index outside the list is ignored. This sends no change report; callers that need one
    // send it after their last removal.
    if (!recent || index < 0 || index >= recent->Count()) return;
    try {
        recent->RemoveAt(index);
        AnnounceRecent(3, index + 1);
    } catch (CException* e) {
        if (IsCancellation(e)) throw;
        e->Release();
    }
}

// ---- the default for New ----

void CSPService::ResolveDefault() {
    // Raised first, so that reading the default while it is being worked out does not start over;
    // the setters lower it again.
    defaultResolved = true;
    // Without an entry the type is 0, which leads to the last branch and so to the page layout
    // class.
    const uint32_t type = defaultEntry ? defaultEntry->GetName(sKeys[kSPKeyType], 0) : 0;
    if (defaultFile) defaultFile->Release();
    defaultFile = nullptr;
    if (type == sKeys[kSPKeyComponentTag]) {
        defaultComponentTag =
            static_cast<uint32_t>(defaultEntry->GetInteger(sKeys[kSPKeyComponentTag], 0));
    } else if (type == sKeys[kSPKeyFileRef]) {
        // The tag and the file exclude each other, and the tag is asked first by
        // UpdateDefaultLabel and NewDefault, so it must be 0 for the file to count. If no
        // reference can be made both are empty, and New does nothing.
        defaultComponentTag = 0;
        defaultFile = FileReferenceFromDictionary(defaultEntry);
    } else {
        defaultComponentTag = kSPPageLayoutClass;
    }
    UpdateDefaultLabel();
}

void CSPService::UpdateDefaultLabel() {
    // Puts the name of the component kind or of the file into the matching label text. When
    // neither is set, or the text is missing from the resources, the earlier label stays.
    if (defaultComponentTag) {
        TempRef<CStr> text(ResGetString(kStrLabelComponent, kStrListSPLabels, nullptr, nullptr));
        CStr name;
        if (gMivoApp) {
            const int32_t index = gMivoApp->LookupComponentType(defaultComponentTag, nullptr);
            // Only a positive index names a known kind; otherwise the label is filled with an
            // empty name.
            if (index > 0) name = CStr(gMivoApp->GetComponentClassName(index).c_str());
        }
        if (text) {
            text->ReplaceParam(&name, 0);
            defaultLabel = *text.Get();
        }
        return;
    }
    if (defaultFile) {
        TFileSpec spec;
        TempRef<IFileRefToFileSpec> named(static_cast<IFileRefToFileSpec*>(
            defaultFile->AcquireInterface(IID_IFileRefToFileSpec)));
        // A file whose location cannot be had is labelled as a plain file, since its extension
        // cannot be looked at.
        const bool isTemplate = named && named->FileSpec(&spec) && IsTemplateFile(spec);
        TempRef<CStr> text(ResGetString(isTemplate ? kStrLabelTemplate : kStrLabelFile,
                                        kStrListSPLabels, nullptr, nullptr));
        TempRef<CStr> name(defaultFile->AcquireDisplayName());
        if (text) {
            text->ReplaceParam(name.Get(), 0);
            defaultLabel = *text.Get();
        }
    }
}

uint32_t CSPService::DefaultComponentTag() {
    if (!defaultResolved) ResolveDefault();
    return defaultComponentTag;
}

IFileReference* CSPService::AcquireDefaultFile() {
    if (!defaultResolved) ResolveDefault();
    // The caller gets a reference of its own, or null while the default is a component kind.
    if (defaultFile) defaultFile->AddRef();
    return defaultFile;
}

const CStr& CSPService::DefaultLabel() {
    if (!defaultResolved) ResolveDefault();
    return defaultLabel;
}

bool CSPService::SetDefaultComponent(uint32_t classTag) {
    // The comparison needs the default in force. With nothing stored that is the page layout
    // class, so choosing it then returns false and writes no entry.
    if (!defaultResolved) ResolveDefault();
    if (classTag == defaultComponentTag || !root) return false;
    // An entry of the other type is replaced as a whole, so that no file data stays behind in a
    // component entry. One of the same type only has its tag rewritten.
    if (!defaultEntry || defaultEntry->GetName(sKeys[kSPKeyType], 0) != sKeys[kSPKeyComponentTag]) {
        if (defaultEntry) defaultEntry->Release();
        defaultEntry = nullptr;
        root->Remove(sKeys[kSPKeyDefault]);
        defaultEntry = static_cast<IMutableDictionary*>(root->SetNew(
            sKeys[kSPKeyDefault], kCollectionKindDictionary, IID_IMutableDictionary, false));
        if (!defaultEntry) ThrowError(kStatusMissing);
        defaultEntry->SetName(sKeys[kSPKeyType], sKeys[kSPKeyComponentTag], false);
    }
    defaultEntry->SetInteger(sKeys[kSPKeyComponentTag], static_cast<int32_t>(classTag), false);
    // Lowered before the reports, so an observer that asks for the label or the tag from within
    // Changed gets the new default.
    defaultResolved = false;
    Changed(kChangeSPDefault, true);
    // Reported by the application too, for observers that watch it and not this service.
    if (gApplication) gApplication->Changed(kChangeSPDefault, true);
    return true;
}

bool CSPService::SetDefaultFile(IVLUnknown* file) {
    // Null is an error here and not a way to clear the default.
    if (!file) ThrowError(kStatusMissing);
    TempRef<IFileReference> reference(
        static_cast<IFileReference*>(file->AcquireInterface(IID_IFileReference)));
    if (!reference) ThrowMissingInterface(IID_IFileReference, "CSPService");
    if (!defaultResolved) ResolveDefault();
    if ((defaultFile && defaultFile->Equals(reference.Get())) || !root) return false;
    // As in SetDefaultComponent, an entry of the other type gives way to a new one; a file entry
    // is reused and the reference stored into it.
    if (!defaultEntry || defaultEntry->GetName(sKeys[kSPKeyType], 0) != sKeys[kSPKeyFileRef]) {
        if (defaultEntry) defaultEntry->Release();
        defaultEntry = nullptr;
        root->Remove(sKeys[kSPKeyDefault]);
        defaultEntry = static_cast<IMutableDictionary*>(root->SetNew(
            sKeys[kSPKeyDefault], kCollectionKindDictionary, IID_IMutableDictionary, false));
        if (!defaultEntry) ThrowError(kStatusMissing);
        defaultEntry->SetName(sKeys[kSPKeyType], sKeys[kSPKeyFileRef], false);
    }
    reference->StoreInto(defaultEntry);
    defaultResolved = false;
    Changed(kChangeSPDefault, true);
    if (gApplication) gApplication->Changed(kChangeSPDefault, true);
    return true;
}

void CSPService::NewDefault(uint16_t postFlags) {
    if (!defaultResolved) ResolveDefault();
    // A component tag wins; the file is used only when the tag is 0.
    if (defaultComponentTag) {
        PostNewDocument(defaultComponentTag, postFlags);
        return;
    }
    if (!defaultFile || !defaultFile->Resolve()) return; // a default that is gone does nothing
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(defaultFile->AcquireInterface(IID_IFileRefToFileSpec)));
    TFileSpec spec;
    if (!named || !named->FileSpec(&spec)) return;
    PostOpenFile(spec, false, postFlags);
}

void CSPService::PostNewDocument(uint32_t classTag, uint16_t postFlags) {
    // The component's class goes into a record inside the message, while the message itself names
    // the class of element to create, a new document.
    TempRef<TRecord> record(new TRecord(kTypeRecordOfElements));
    TValue kind(kTypeClassTag, classTag);
    record->SetElement(kElemStartComponent, &kind, true);
    auto* create = new TMessage(kMsgCreateElement, nullptr);
    // Guards only the filling of the message. From PostToApplication on the reference is that
    // function's, and releasing it here as well would be once too often.
    try {
        create->SetElement(kElemCreationRecord, record.Get(), true);
        TValue elementClass(kTypeClassTag, kClassNewDocument);
        create->SetElement(kElemElementClass, &elementClass, true);
    } catch (...) {
        create->Release();
        throw;
    }
    PostToApplication(create, postFlags);
}

void CSPService::PostOpenFile(const TFileSpec& file, bool original, uint16_t postFlags) {
    auto* open = new TMessage(kMsgOpenDocument, nullptr);
    try {
        TValue value;
        MakeFileValue(file.NativePath(), &value);
        open->SetElement(kElemDirectObject, &value, true);
        // The element is present only when the original is wanted; otherwise the message does not
        // carry it at all.
        if (original) {
            TValue yes(kTypeBoolean, 1u);
            open->SetElement(kElemOpenOriginal, &yes, true);
        }
    } catch (...) {
        open->Release();
        throw;
    }
    PostToApplication(open, postFlags);
}

// ---- the panel list ----

bool CSPService::HasRecentFilesPanel() {
    if (!root || KindOf(root, sKeys[kSPKeyPanels]) != kCollectionKindArray) return false;
    TempRef<IMutableArray> panels(
        static_cast<IMutableArray*>(root->AcquireFor(sKeys[kSPKeyPanels], IID_IMutableArray)));
    if (!panels) return false;
    for (int32_t i = 0; i < panels->Count(); ++i) {
        TempRef<IMutableDictionary> entry(AcquireEntry(panels.Get(), i));
        // The atom of "MRU" serves twice: as the key of the recent list in the root and as the
        // type of the panel that shows it.
        if (entry && entry->GetName(sKeys[kSPKeyType], 0) == sKeys[kSPKeyMRU]) return true;
    }
    return false;
}

// Adds or removes the recent panel's entry and has an existing controller follow. True only when
// the list changed; without a panel list the answer is false.
bool CSPService::ShowRecentFilesPanel(bool on) {
    if (!root || KindOf(root, sKeys[kSPKeyPanels]) != kCollectionKindArray) return false;
    TempRef<IMutableArray> panels(
        static_cast<IMutableArray*>(root->AcquireFor(sKeys[kSPKeyPanels], IID_IMutableArray)));
    if (!panels) return false;
    int32_t insertAt = -1, recentAt = -1;
    for (int32_t i = 0; i < panels->Count(); ++i) {
        TempRef<IMutableDictionary> entry(AcquireEntry(panels.Get(), i));
        const uint32_t type = entry ? entry->GetName(sKeys[kSPKeyType], 0) : 0;
        // A new recent panel goes before the first folder panel. With the types Favourite, Folder,
        // Folder it is put at 1; without a folder panel it goes to the end.
        if (type == sKeys[kSPKeyFolder] && insertAt < 0) insertAt = i;
        if (type == sKeys[kSPKeyMRU] && recentAt < 0) recentAt = i;
    }
    if (insertAt < 0) insertAt = panels->Count();
    if (on && recentAt < 0) {
        TempRef<IMutableDictionary> entry(static_cast<IMutableDictionary*>(
            panels->InsertNewAt(insertAt, kCollectionKindDictionary, IID_IMutableDictionary)));
        if (!entry) ThrowError(kStatusMissing);
        // The type is written before the controller is told, because the controller gets only the
        // index and the entry should be complete by then.
        entry->SetName(sKeys[kSPKeyType], sKeys[kSPKeyMRU], false);
        if (controller) controller->InsertPanel(insertAt);
        return true;
    }
    if (!on && recentAt >= 0) {
        panels->RemoveAt(recentAt);
        // Uses the index the entry had before its removal. The controller is null when there is
        // none to keep in step.
        if (controller) controller->RemovePanel(recentAt);
        return true;
    }
    return false;
}

bool CSPService::IsTemplateFile(const TFileSpec& file) {
    CStr extension;
    file.FileExtension(&extension);
    std::u16string text = extension.ToUTF16();
    // Folds only the letters A to Z, which is enough for the extension compared: "VLT" and "Vlt"
    // both match. A file without an extension gives an empty text and is no template.
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text == kTemplateExtension;
}
