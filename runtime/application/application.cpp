/*
 * Builds, runs and takes apart the program around one application object, published as
 * gApplication by its constructor. StartUp makes services, threads, dispatchers and preferences in
 * order; QuitMsg closes the documents and ends the loom, and QuitDown and the destructor release
 * what is left. DispatchMessage picks a receiver, a registered handler, a target named in the
 * message or the default target, and turns failing statuses into exceptions, while AskQuery
 * follows a similar route and answers with a status. Other areas plug in through pointers that may
 * be null. The two tag registries hold uncounted pointers, so whoever registers an object must
 * take it off in time.
 */
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "runtime/hooks/ask_user_service.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/numeric/platform_wrappers.h"
#include "core/resources/resource_dict.h"
#include "core/resources/resource_iterator.h"
#include "core/collections/key_value_service.h"
#include "core/services/atoms.h"
#include "core/services/domain_services.h"
#include "core/services/service_registry.h"
#include "core/services/startup_actions.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/view_update_scheduler.h"
#include "runtime/application/dde_server.h"
#include "runtime/hooks/desktop_startup.h"
#include "runtime/hooks/global_menu_bar.h"
#include "runtime/hooks/scrap_service.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/application/threads/loom.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/hooks/startup_window.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/mivo_module.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/application/threads/noti_thread.h"

#include <algorithm>
#include <optional>
#include <vector>

CApplication* gApplication = nullptr;
IDesktopStartup* gDesktopStartup = nullptr;
CSignal* gFrontSignal = nullptr;
uint8_t CApplication::sModifiers = 0;

TClass CApplication::sClass(ClassId(206), kCActorClassTag, 0, &CApplication::RegisterClass);

// The desktop's frame, when there is one, comes in front of the other programs' windows.
void CApplication::ActivateMainWindow() {
    if (gDesktopStartup) gDesktopStartup->BringFrameToFront();
}

namespace {

// The first message of the main loop.
uintptr_t HandlePreRun(CObject* self) {
    return static_cast<uintptr_t>(static_cast<CApplication*>(self)->PreRun());
}

constexpr uint16_t kWhyAlertFlags = 1;

// Message 0x67030: the last failure's alert again.
uintptr_t HandleWhy(CObject* self, TMessage* message) {
    auto* app = static_cast<CApplication*>(self);
    CException* exception = app->WhyException();
    if (!exception) return static_cast<uint32_t>(kStatusNoWhyInfo);
    // A query learns only that there is something to show; no alert appears.
    if (message->IsQuery()) return 0;
    // Held for the alert: showing it records the failure anew, which lets the kept one go.
    exception->AddRef();
    // May be null: SetWhyInfo keeps a failure without a message when none was handed in.
    TMessage* failed = app->WhyMessage();
    if (failed) failed->AddRef();
    try {
        exception->ErrorAlert(failed, kWhyAlertFlags);
    } catch (...) {
        if (failed) failed->Release();
        exception->Release();
        throw;
    }
    if (failed) failed->Release();
    exception->Release();
    return 0;
}

// Message 0x71020 to the application: the user cancels what the loom's cancel thread does.
uintptr_t HandleCancelCommand(CObject*, TMessage* message) {
    CThread* thread = gLoom ? gLoom->CancelThread() : nullptr;
    // With no loom, no cancel thread or a thread that may not be cancelled, the command counts as
    // unavailable, for the query as well as for the command itself.
    if (!thread || !thread->IsCancelable()) return static_cast<uint32_t>(kStatusNotCancelable);
    if (message->IsQuery()) return 0;
    // The exception is meant for the other thread, so it is passed to that thread and not thrown
    // in this handler.
    thread->ThrowException(&gCancelException);
    return 0;
}

// Message 0x6A814: goes on to its receiver as the key command (the query bit kept).
uintptr_t HandleKeyDown(CObject* self, TMessage* message) {
    // The tag is changed in the message itself, so the caller's message is a key command
    // afterwards. A query for key down thereby stays a query.
    message->SetMessageTag(kMsgKeyCommand | (message->MessageTag() & kMsgQueryBit));
    CObject* receiver = message->Receiver();
    // Without a receiver the application serves the key command itself, and its own handler
    // answers kStatusKeyNotHandled.
    return static_cast<uint32_t>((receiver ? receiver : self)->Message(message));
}

// The quit command, every variant of it.
uintptr_t HandleQuit(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CApplication*>(self)->QuitMsg(message));
}

uintptr_t HandleKeyCommand(CObject*) {
    return static_cast<uint32_t>(kStatusKeyNotHandled);
}

} // namespace

void CApplication::RegisterClass() {
    RegisterMethod(&sClass, kMsgPreRun, &HandlePreRun);
    RegisterApplicationAlertMessages(&sClass);
    RegisterCommandLineMessages(&sClass);
    struct {
        uint32_t tag;
        THandlerCall handler;
    } const withMessage[] = {
        {kMsgWhy, THandlerCall::Of(&HandleWhy)},
        {kMsgCancelCommand, THandlerCall::Of(&HandleCancelCommand)},
        {kMsgKeyDown, THandlerCall::Of(&HandleKeyDown)},
        {kMsgQuit, THandlerCall::Of(&HandleQuit)},
    };
    // Each handler is registered under the plain tag and under the tag with the query bit, so it
    // must test IsQuery before it acts.
    for (const auto& entry : withMessage)
        for (const uint32_t tag : {entry.tag, entry.tag | kMsgQueryBit})
            RegisterMessageMethod(&sClass, tag, entry.handler);
    for (const uint32_t tag : {kMsgKeyCommand, kMsgKeyCommand | kMsgQueryBit})
        RegisterMethod(&sClass, tag, &HandleKeyCommand);
}

namespace {

// The foundation's way to the application object, whichever exists now.
class XApplicationHooks final : public IApplicationHooks {
public:
    CObject* Application() override { return gApplication; }
    int AlertLevel() override {
        return gApplication ? gApplication->AlertLevel() : kDefaultAlertLevel;
    }
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        return gApplication ? gApplication->GetPropertyPreference(property, into)
                            : kStatusNoPreferences;
    }
    void PoseAlert(uint32_t alertId, const CStr* text, CObject* context, bool flag) override {
        if (gApplication) gApplication->PoseAlert(alertId, text, context, flag);
    }
    void SetWhyInfo(CException* exception, TMessage* message) override {
        if (gApplication) gApplication->SetWhyInfo(exception, message);
    }
    void PostNotification(TMessage* message, CObject* receiver) override {
        // Without an application a posted notification is dropped without an error; there is no
        // thread to deliver it.
        if (gApplication) gApplication->PostNotification(message, receiver);
    }
    void RemoveNotis(CObject* sender, CObject* receiver) override {
        if (gApplication) gApplication->RemoveNotis(sender, receiver);
    }
};

void NoteModifiers(uint8_t modifiers) {
    CApplication::sModifiers = modifiers;
}

// Defined above the installer, so it is constructed before its address is published: statics of
// one source are initialised in the order they are written.
XApplicationHooks sApplicationHooks;

// Installed when the library is loaded, before any application is made.
struct TInstallApplicationHooks {
    TInstallApplicationHooks() {
        gApplicationHooks = &sApplicationHooks;
        gModifierStateNoted = &NoteModifiers;
    }
} sInstallApplicationHooks;

} // namespace

namespace {

using Sorvex::TStartupAction;

} // namespace

CApplication::CApplication(CActor* next) : modifications(new TModificationTable) {
    SetNextHandler(next);
    switchSignal = new CSignal;
    // The two signals are kept opposite: in front, switchSignal is alerted and gFrontSignal
    // pending; in the back it is the other way round. ProcessSwitch relies on this starting state.
    switchSignal->Alert();     // the program starts in front
    auto* front = new CSignal; // pending
    // The global holds one count on its signal. A signal left by an earlier application is
    // released before the new one takes its place.
    if (gFrontSignal) gFrontSignal->Release();
    gFrontSignal = front;
    gApplication = this;
}

CApplication::~CApplication() {
    ReleasePrintDriver();
    ReleaseOleManager();
    // The global targeteers outlive the application, so their targets and pending commands are
    // dropped here, before the documents and modules are released.
    ReleaseGlobalTargeteers();
    for (const TPropertyLookup& entry : propertyLookups)
        entry.provider->Release();
    propertyLookups.clear();
    if (msgDispatcher) {
        msgDispatcher->FlushQueue();
        msgDispatcher->Release();
    }
    msgDispatcher = nullptr;
    if (dispatcher) dispatcher->Release();
    dispatcher = nullptr;
    if (shortcuts) shortcuts->Release();
    shortcuts = nullptr;
    if (globalShortcuts) globalShortcuts->Release();
    globalShortcuts = nullptr;
    if (defaultCommand) defaultCommand->Release();
    defaultCommand = nullptr;
    responsibles.clear();
    if (notiThread) notiThread->Release();
    notiThread = nullptr;
    DropWhyInfo();
    DropConfigurationFiles();
    while (!documents.empty()) {
        // Taken off the list before its release, so code that runs as the document ends does not
        // find it there. The last one added goes first.
        CActor* d = documents.back();
        documents.pop_back();
        d->Release();
    }
    while (!modules.empty()) {
        CMivoModule* m = modules.back();
        modules.pop_back();
        m->Release();
    }
    // Another application may have been made since; then the globals belong to that one and stay
    // as they are.
    if (gApplication == this) {
        gApplication = nullptr;
        // The front signal is the other half of this application's switch signal: it goes
        // with it, so that no signal of an ended application is left to wait on.
        if (gFrontSignal) gFrontSignal->Release();
        gFrontSignal = nullptr;
    }
    // Releases a start-up window that is still there without calling Finished, which only
    // CloseStartupWindow does.
    SetStartupWindow(nullptr);
    if (serviceRegistry) serviceRegistry->Release();
    serviceRegistry = nullptr;
    if (switchSignal) switchSignal->Release();
    switchSignal = nullptr;
    delete modifications;
}

// ---- start-up and shut-down ----

void (*gApplicationCommandList)(CApplication* application, bool make) = nullptr;

void CApplication::FirstStart(void* unused) {
    CClassList::FirstStart();
    TResourceDict::FirstStart(unused);
}

int32_t CApplication::StartUp(int32_t showCommand) {
    // The new registry is acquired before the old one is released. If none is available, start-up
    // ends with an exception before any thread or dispatcher is made.
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (serviceRegistry) serviceRegistry->Release();
    serviceRegistry = registry;
    if (!serviceRegistry) ThrowError(kStatusServiceMissing);
    // The desktop, made before, ends its actor chain at the application already.
    NotiThread();
    ShowStartupTask(11);
    MakeDispatchers();
    if (gApplicationCommandList) gApplicationCommandList(this, true);
    ShowStartupTask(13);
    LoadModifications();
    ShowStartupTask(14);
    LoadPreferences();
    ShowStartupTask(15);
    if (gDesktopStartup) gDesktopStartup->InitDesktop(showCommand);
    ShowStartupTask(18);
    // The start-up classes ('AppB') start themselves here once any registers.
    ShowStartupTask(19);
    ShowStartupTask(20);
    return 0;
}

int32_t CApplication::PreRun() {
    // The configuration cache serves start-up only.
    CloseCacheFile();
    return 0;
}

// Takes the program down in nine steps with a round of shutdown actions in each, and a last round
// after the loom is gone: ten rounds in all. The desktop closes after three rounds, the drivers
// and commands go before the fifth, and the preferences are let go after the seventh, so actions
// in earlier rounds can still use them.
void CApplication::QuitDown(bool) {
    // The registries, the menu handler and the print driver are let go between these steps as
    // their areas arrive; the desktop closes after the third.
    TerminateScrapService();
    for (int step = 0; step < 9; ++step) {
        if (step == 3 && gDesktopStartup) gDesktopStartup->CloseDesktop();
        if (step == 4) {
            ReleasePrintDriver();
            ReleaseOleManager();
            SetDefaultCommand(nullptr);
            if (gApplicationCommandList) gApplicationCommandList(this, false);
        }
        TStartupAction::RunShutdowns(false);
        if (step == 6) {
            // A preferences file that cannot be written keeps its last save and the program
            // ends all the same. Untold here: the quit's own save has told it, and a failed
            // start reports its own failure.
            try {
                ReleasePreferences();
            } catch (CException* e) {
                // Ownership of the caught exception comes with the pointer, so swallowing it means
                // releasing it.
                e->Release();
            }
            CloseCacheFile();
        }
    }
    if (gLoom) {
        gLoom->KillThreads();
        // The local copy is needed because the release clears gLoom. The member is emptied first
        // when it names the same loom, so that it does not outlive it.
        CLoom* l = gLoom;
        if (loom == l) loom = nullptr;
        l->Release(); // clears gLoom
    }
    TStartupAction::RunShutdowns(false);
}

// Keeps the two signals opposite and ignores a switch to the side the program is already on. For
// example, coming to the front with switchSignal pending, the test compares true with false, so
// the work goes on: switchSignal is no longer pending and gFrontSignal becomes pending, which
// makes threads wait on it until the next switch to the back.
void CApplication::ProcessSwitch(bool toFront) {
    if (!switchSignal) return;
    if (switchSignal->Pending() == !toFront) return;
    switchSignal->SetPending(!toFront);
    if (gFrontSignal) gFrontSignal->SetPending(toFront);
}

void CApplication::ShowStartupTask(int32_t n) {
    // Tested before the string list is loaded, so a start without a window does not pay for the
    // texts.
    if (!startupWindow) return;
    CStr text;
    TStringList steps(kStrListStartupSteps, nullptr);
    steps.GetString(n, &text);
    ShowStartupTask(text);
}

void CApplication::ShowStartupTask(const CStr& text) {
    if (startupWindow) startupWindow->ShowTask(text);
}

// Takes over the caller's reference: nothing is counted here, and the window is released when it
// is replaced or closed. Each call therefore needs a reference of its own.
void CApplication::SetStartupWindow(IStartupWindow* window) {
    IStartupWindow* old = startupWindow;
    startupWindow = window;
    if (old) old->Release();
}

void CApplication::CloseStartupWindow() {
    IStartupWindow* window = startupWindow;
    if (!window) return;
    // Cleared before Finished runs, so a task text shown meanwhile is ignored and does not reach a
    // window that is closing.
    startupWindow = nullptr;
    window->Finished();
    window->Release();
}

// quickTimeState is 0 before the first try, negative after a failure and positive on success; only
// 0 leads to a try.
bool CApplication::InitQuickTime() {
    // There is no such media layer on this system: the first try fails for good.
    if (quickTimeState == 0) quickTimeState = -1;
    return quickTimeState > 0;
}

int32_t CApplication::LookupModifications(uint32_t key, uint8_t modifiers, int16_t count,
                                          uint32_t* out) const {
    return modifications->Lookup(key, modifiers, count, out);
}

std::vector<uint32_t> ModificationValues(uint32_t key, uint8_t modifiers, int16_t count) {
    std::vector<uint32_t> out;
    if (!gApplication || !gApplication->Modifications()) return out;
    // The lookup writes one value for every matching record: room for all the key's records.
    const int32_t records = gApplication->Modifications()->CountRecords(key);
    if (records <= 0) return out;
    out.resize(static_cast<size_t>(records));
    // The result is the number of values written or a negative status. With three records and two
    // matches the vector shrinks to two values; an answer of -1 is clamped to 0 and gives an empty
    // vector.
    const int32_t found = gApplication->LookupModifications(key, modifiers, count, out.data());
    out.resize(static_cast<size_t>(std::clamp(found, 0, records)));
    return out;
}

void CApplication::LoadModifications() {
    TResourceIterator resources(kModificationResourceType, false);
    RItem item;
    while (resources.PlusPlus(item)) {
        // An empty item from the iterator is treated as an error of the resources and ends loading
        // with an exception, unlike a table whose contents are damaged.
        if (item.IsEmpty()) Sorvex::IHThrowNIL();
        THandle h;
        const int32_t size = item.Size();
        item.Lock(&h, false);
        const uint8_t* bytes = h.Lock();
        // A damaged table is left out; the others still load.
        if (bytes && size > 0) modifications->AddResource(bytes, static_cast<size_t>(size));
        // Unlocked and let go before the iterator moves on; `bytes` must not be used after this.
        item.Unlock(&h, false);
        item = RItem();
    }
}

// Each call adds an entry and a count, even for a module already in the list, so each needs its
// own RemoveModule.
void CApplication::AddModule(CMivoModule* module) {
    if (!module) return;
    module->AddRef();
    modules.push_back(module);
}

namespace {
CApplication::TDocumentOpened sDocumentOpened = nullptr;

constexpr const char* kEventDocumentOpened = "OnDocumentOpened";
constexpr const char* kEventDocumentClosed = "OnDocumentClosed";

// Tells the key/value service's event sinks of the application that a document came or went;
// the value is the document's 1-based place in the list (0 for one that went).
void AnnounceDocumentEvent(CApplication* application, const char* name, int32_t place) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    // The event is a courtesy to listeners: when the registry, the announcer or the name table is
    // missing, nothing is sent and the document still comes or goes.
    if (!registry) return;
    TempRef<Sorvex::IKeyValueChange> announcer(static_cast<Sorvex::IKeyValueChange*>(
        registry->AcquireService(Sorvex::kKeyValueServiceId, Sorvex::IID_IKeyValueChange)));
    TempRef<Sorvex::INameAtoms> names(
        static_cast<Sorvex::INameAtoms*>(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
    if (!announcer || !names) return;
    announcer->SendEvent(application->UnknownInterface(), names->Atomize(std::string(name)), place,
                         0);
}

} // namespace

CApplication::TDocumentOpened CApplication::SetDocumentOpened(TDocumentOpened opened) {
    const TDocumentOpened before = sDocumentOpened;
    sDocumentOpened = opened;
    return before;
}

void CApplication::AddDocument(CActor* document) {
    // Unlike a module, a document is held once only; a null or repeated document changes nothing
    // and sends no event.
    if (!document || std::find(documents.begin(), documents.end(), document) != documents.end())
        return;
    // Opened first: a document that fails to open is not held.
    if (sDocumentOpened) sDocumentOpened(document);
    document->AddRef();
    documents.push_back(document);
    // The size after the push is the new document's 1-based place: the third document is announced
    // with 3.
    AnnounceDocumentEvent(this, kEventDocumentOpened, static_cast<int32_t>(documents.size()));
}

void CApplication::RemoveDocument(CActor* document) {
    auto it = std::find(documents.begin(), documents.end(), document);
    if (it == documents.end()) return;
    // Erased before the event, so listeners see the list without it, but released only afterwards,
    // so the document is still alive while they are told.
    documents.erase(it);
    AnnounceDocumentEvent(this, kEventDocumentClosed, 0);
    document->Release();
}

void CApplication::RemoveModule(CMivoModule* module) {
    for (auto it = modules.begin(); it != modules.end(); ++it) {
        if (*it != module) continue;
        modules.erase(it);
        module->Release();
        // Leaving at once is required, since the erase has made the loop's iterator invalid. One
        // call takes off one entry.
        return;
    }
}

int CApplication::AlertLevel() {
    // A negative value means that the preference has not been read yet.
    if (alertLevel >= 0) return alertLevel;
    // Read once the preferences are there; the level is a signed byte.
    if (!preferences) return kDefaultAlertLevel;
    TValue level;
    // Only the low byte of the stored number counts: 258 gives level 2. A missing preference gives
    // the default, which is then kept.
    alertLevel = GetPropertyPreference(kPrefAlertLevel, &level) == 0
                     ? static_cast<int8_t>(level.GetInt32())
                     : kDefaultAlertLevel;
    return alertLevel;
}

int32_t CApplication::RegisterPropertyLookup(uint32_t property, IVLProperty* provider) {
    if (!provider) ThrowError(kStatusMissing);
    provider->AddRef();
    // The key comes from a growing counter and not from the position in the list, so it stays
    // right when other entries are removed. One property may have several providers.
    propertyLookups.push_back({++lastLookupKey, property, provider});
    return lastLookupKey;
}

void CApplication::UnRegisterPropertyLookup(int32_t key) {
    for (auto it = propertyLookups.begin(); it != propertyLookups.end(); ++it) {
        if (it->key != key) continue;
        IVLProperty* provider = it->provider;
        // The entry goes before the provider is released, so a lookup made from within the release
        // does not return it.
        propertyLookups.erase(it);
        provider->Release();
        return;
    }
}

// With several providers for a property the one registered first wins. The pointer carries no
// count for the caller, who must add one to keep it past an unregistration.
IVLProperty* CApplication::PropertyProvider(uint32_t property) const {
    for (const TPropertyLookup& entry : propertyLookups)
        if (entry.property == property) return entry.provider;
    return nullptr;
}

void CApplication::DropWhyInfo() {
    if (whyException) whyException->Release();
    if (whyMessage) whyMessage->Release();
    // The receiver is held by ZombieHold and not by AddRef, so it must be given back by ZombieFree
    // and not by Release.
    CObject::ZombieFree(whyReceiver);
    whyException = nullptr;
    whyMessage = nullptr;
    whyReceiver = nullptr;
    whyThread = nullptr;
}

void CApplication::SetWhyInfo(CException* exception, TMessage* message) {
    // The new information is taken before the old goes: the caller may hand in what is kept
    // now (the why command shows the kept failure again, and showing it records it anew).
    CException* kept =
        exception && !exception->IsA(kCCancelExceptionClassTag) ? exception : nullptr;
    if (kept) kept->AddRef();
    // Copied because the caller's message may change or go once this returns.
    TMessage* copy = kept && message ? new TMessage(*message) : nullptr;
    CObject* receiver = copy ? message->Receiver() : nullptr;
    if (receiver) receiver->ZombieHold();
    const bool hadInfo = whyException != nullptr;
    DropWhyInfo();
    if (!kept) {
        // Emptying what was empty already changes nothing, so observers hear of it only when
        // information was really dropped.
        if (hadInfo) Changed(kNoticeWhyInfo, false);
        return;
    }
    whyException = kept;
    whyMessage = copy;
    whyReceiver = receiver;
    // Remembered so that ClearWhyInfo can tell whose failure this is.
    whyThread = gLoom ? gLoom->ThisThread() : nullptr;
    Changed(kNoticeWhyInfo, false);
}

void CApplication::ClearWhyInfo(CThread* thread) {
    // A given thread clears only a failure recorded on that same thread; null clears it whoever
    // recorded it.
    if (!whyException || (thread && thread != whyThread)) return;
    DropWhyInfo();
    Changed(kNoticeWhyInfo, false);
}

// ---- quitting ----

int32_t CApplication::QuitMsg(TMessage* message) {
    // Comes before the query test, so a quit command also reads as unavailable while a modal
    // window is open.
    if (gDesktopTargets && gDesktopTargets->ModalWindow()) return kStatusOpenWhileModal;
    if (message->IsQuery()) return 0;
    // A second request (a session end's, dispatched while the first quit waits in a close)
    // leaves the quit under way to go on: run again, it would close its documents within it.
    if (state & kAppQuitting) return 0;
    state |= kAppQuitting;
    try {
        // The order matters: the documents are closed and the preferences saved while
        // notifications and the loom still work, and only a quit that got this far ends them.
        ClearWhyInfo(nullptr);
        Quit(message);
        EndNotificationsAndLoom();
    } catch (...) {
        // A user who cancels at a document's question ends the quit with an exception. The flag is
        // taken back so that quitting can be asked for again; after success it stays set.
        state = static_cast<uint8_t>(state & ~kAppQuitting);
        throw;
    }
    return 0;
}

void CApplication::Quit(TMessage* message) {
    quitSaveFailureTold = false;
    // Outside the try on purpose: a failure or cancel while closing ends the quit before anything
    // is saved, whereas a failed save goes to QuitSaveFailed.
    CloseForQuit(message);
    try {
        SavePreferences();
    } catch (CException* e) {
        QuitSaveFailed(e, message);
    }
}

void CApplication::QuitSaveFailed(CException* failure, TMessage* message) {
    // The user's documents are closed by now, each after its own question: what is left are
    // the program's own files, whose last save stays whole on disk. Abandoned for them, the
    // quit would fail in the same way each time it is asked again.
    if (failure->IsA(kCCancelExceptionClassTag)) throw failure;
    // The flag, reset at the start of each Quit, keeps one quit from showing several alerts for
    // failing saves.
    if (!quitSaveFailureTold) failure->ErrorAlert(message, 0);
    quitSaveFailureTold = true;
    failure->Release();
}

// Skips the checks of QuitMsg: it neither refuses during a modal window nor sets the quitting
// flag, so it does not guard against being called within another quit.
void CApplication::ImmediateQuit(TMessage* message) {
    if (msgDispatcher) msgDispatcher->FlushQueue();
    ClearWhyInfo(nullptr);
    Quit(message);
    EndNotificationsAndLoom();
}

void CApplication::EndNotificationsAndLoom() {
    if (notiThread) {
        StopNotiThread();
        // The application no longer refers to the thread; the loom keeps a running one until
        // it ends.
        CNotiThread* stopped = notiThread;
        // Cleared before the release so that RemoveNotis and SendNotis no longer reach the stopped
        // thread.
        notiThread = nullptr;
        stopped->Release();
    }
    // The application's own loom comes first, and the global one serves when it has none.
    if (CLoom* l = loom ? loom : gLoom) l->Quit();
}

CNotiThread* CApplication::NotiThread() {
    // Made on demand, so a call after the thread was ended creates a new one. Callers that must
    // not bring it back test the member, as RemoveNotis and SendNotis do.
    if (!notiThread) notiThread = new CNotiThread(nullptr);
    return notiThread;
}

void CApplication::PostNotification(TMessage* message, CObject* receiver) {
    // A receiver that fails the zombie test gets nothing, and no thread is created for it.
    if (!message || !CObject::TestZombie(receiver)) return;
    NotiThread()->Post(message, receiver);
}

void CApplication::RemoveNotis(CObject* sender, CObject* receiver) {
    if (notiThread) notiThread->Remove(sender, receiver);
}

int32_t CApplication::SendNotis(CObject* receiver) {
    return notiThread ? notiThread->Send(receiver) : 0;
}

// Asks the thread to stop and, where possible, waits until it has ended, so that no delivery is
// under way when the caller goes on.
void CApplication::StopNotiThread() {
    if (!notiThread) return;
    notiThread->Stop();
    CLoom* l = notiThread->Loom();
    CThread* self = l ? l->ThisThread() : nullptr;
    // No waiting without a current loom thread, nor for a thread that has ended already. The
    // notification thread itself must not wait either: it would wait for its own end.
    if (!self || self == notiThread || notiThread->LifeState() == kThreadEnded) return;
    // Checked in a loop because a wait may return while the thread is still running. The
    // uninterruptible wait keeps a cancel from breaking it off.
    while (notiThread->Pending())
        self->Wait(notiThread, kWaitUninterruptible);
}

// ---- message delivery ----

void CApplication::MakeDispatchers() {
    // Both are made only when absent, so a repeated call keeps the dispatchers in use.
    if (!msgDispatcher) msgDispatcher = new CMsgDispatcher(this);
    if (!dispatcher) {
        dispatcher = new CDispatcher(this);
        dispatcher->InitDispatcher(this);
    }
}

namespace {

// A handler's failure becomes an exception; a message that nobody handled is no failure: the
// sender hears "not handled" as the answer and nothing is shown to the user.
void ThrowFailure(int32_t status) {
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

// The object a target value names (one for a whole list), or null.
CObject* NamedObject(const TValue* target) {
    if (!TToken::IsToken(target) && !TToken::IsTokenList(target)) return nullptr;
    // The first star follows the pointer; the second is the token's own operator, which gives its
    // live object or null.
    return **static_cast<const TToken*>(target);
}

// Serves each token of the list in turn as the message's direct object; each receiver's reply
// is appended to the reply element. The first failure is thrown at once (the direct object
// then names the failing receiver); afterwards the direct object is what it was.
void DeliverToTokenList(TMessage* message, const TValue* list, uint32_t key) {
    // The list gets a value of its own, because the loop overwrites the direct object and that may
    // be the very element the list came from.
    TValue tokens;
    tokens.Set(const_cast<TValue*>(list), true);
    if (TValue* reply = message->LookupParameter(kParamResult)) {
        static_cast<TValueList*>(reply)->SetAlwaysAdd(true);
        reply->Release();
    }
    TValue before;
    bool hadDirectObject = false;
    if (TValue* direct = message->LookupParameter(kElemDirectObject)) {
        before.Set(direct, true);
        direct->Release();
        hadDirectObject = true;
    }
    TTokenIterator each(&tokens, kTokenIterateAsStored);
    for (TToken* token = nullptr; each.PlusPlus(&token);) {
        message->SetElement(kElemDirectObject, token, true);
        // For a list of three tokens the message is delivered three times, each time with that
        // token as direct object. If the second fails, the third is not served.
        const int32_t status = token->Message(message, key);
        ThrowFailure(status);
    }
    // A message that came without a direct object leaves without one, so the loop's last token
    // does not stay behind in it.
    if (hadDirectObject)
        message->SetElement(kElemDirectObject, &before, false);
    else
        message->DeleteElement(kElemDirectObject);
}

} // namespace

CObject* CApplication::sRecordingObserver = nullptr;

// Delivers a message by the first rule that fits: the given receiver, a handler registered for the
// tag, the target token, the direct object, and last the default target. The recorder is called
// with 1 before delivery and, if the message asks for it, with 0 afterwards; a failure leaves by
// exception and skips that second call.
void CApplication::DispatchMessage(TMessage* message, CObject* receiver,
                                   TMessageRecorder recorder_) {
    if (!message) return;
    CObject* told = receiver;
    if (receiver) {
        if (recorder_) recorder_(1, message, receiver);
        const int32_t r = receiver->Message(message);
        ThrowFailure(r);
    } else if (TMsgHandler handler = TMsgReg::Lookup(message->MessageTag())) {
        if (recorder_) recorder_(1, message, nullptr);
        // The handler's result is not examined; it reports a failure by throwing.
        handler(message, message->MessageTag());
    } else {
        // The target token takes precedence; the direct object stands for the target only when
        // there is no such token. `key` remembers which element was used, because the token's
        // delivery needs it.
        uint32_t key = kElemTargetToken;
        TValue* target = message->LookupParameter(key);
        if (!target) {
            key = kElemDirectObject;
            target = message->LookupParameter(key);
        }
        if (!target) {
            told = DefaultTarget();
            if (!told) told = this;
            if (recorder_) recorder_(1, message, told);
            // Set only on this path, where the message did not choose its receiver itself.
            message->SetFlag(kMsgFlagPassOn, true);
            const int32_t r = told->Message(message);
            ThrowFailure(r);
        } else {
            TValue held;
            held.Set(target, true); // the element may change while the message is served
            target->Release();
            told = NamedObject(&held);
            if (recorder_) recorder_(1, message, told);
            if (TToken::IsTokenList(&held)) {
                DeliverToTokenList(message, &held, key);
            } else {
                const int32_t r = static_cast<const TToken*>(&held)->Message(message, key);
                ThrowFailure(r);
            }
        }
    }
    if (recorder_ && (message->MessageFlags() & kMsgFlagObserveAfter)) recorder_(0, message, told);
}

// Asks whether a message would be served and answers with a status in place of an exception. The
// search for the target matches DispatchMessage, without an explicit receiver or a recorder.
int32_t CApplication::AskQuery(TMessage* query) {
    if (!query) return kStatusNotHandled;
    try {
        if (TMsgHandler handler = TMsgReg::Lookup(query->MessageTag())) {
            handler(query, query->MessageTag());
            // A registered handler that returns normally counts as consent; it refuses by
            // throwing.
            return 0;
        }
        uint32_t key = kElemTargetToken;
        TValue* target = query->LookupParameter(key);
        if (!target) {
            key = kElemDirectObject;
            target = query->LookupParameter(key);
        }
        if (!target) {
            CObject* told = DefaultTarget();
            if (!told) told = this;
            query->SetFlag(kMsgFlagPassOn, true);
            return told->Message(query);
        }
        TValue held;
        held.Set(target, true);
        target->Release();
        // A list of tokens has no single answer, so a query aimed at one is reported as not
        // handled.
        if (!TToken::IsToken(&held)) return kStatusNotHandled;
        return static_cast<const TToken*>(&held)->Message(query, key);
    } catch (CException* x) {
        // A refusal thrown: its status, or "not available" for a failure that carries none.
        int32_t status = kStatusNotAvailable;
        if (x->IsA(kCErrorExceptionClassTag)) {
            const int32_t code = static_cast<CErrorException*>(x)->ErrorCode();
            // Only negative codes are failures to callers. A code of 0 or more would read as
            // consent, so kStatusNotAvailable stands in for it.
            if (code < 0) status = code;
        }
        x->Release();
        return status;
    }
}

// Maps a target kind to the object behind it at this moment. The result is uncounted and often
// null, for instance for each window kind while there is no desktop; kinds not listed fall through
// to the objects registered by tag.
CObject* CApplication::LookupTargeteer(uint32_t kind) {
    IDesktopTargets* desktop = gDesktopTargets;
    switch (kind) {
    case kTargetFrontWindow:
        return desktop ? desktop->FrontWindow() : nullptr;
    case kTargetModelessFrontWindow:
        return desktop ? desktop->ModelessFrontWindow() : nullptr;
    case kTargetModelessTargetWindow:
        return desktop ? desktop->ModelessTargetWindow() : nullptr;
    case kTargetModalWindow:
        return desktop ? desktop->ModalWindow() : nullptr;
    case kTargetApplication:
        return this;
    case kTargetShortcuts:
        return shortcuts;
    case kTargetPrintHandler: {
        CObject* window = desktop ? desktop->ModelessTargetWindow() : nullptr;
        // The desktop hands out a plain object, so its class is tested before the cast to an
        // actor.
        if (!CObject::IsA(window, kCActorClassTag)) return nullptr;
        return static_cast<CActor*>(window)->FindBehavior(kCPrintHandlerClassTag);
    }
    case kTargetDocuSelTargeteer:
        return &gDocuSelTargeteer;
    case kTargetTempSelTargeteer:
        return &gTempSelTargeteer;
    case kTargetSelection:
        // The selection itself, which changes as the targeteer follows it; the next case gives the
        // targeteer, which stays the same object.
        return gSelTargeteer.TargetObject();
    case kTargetSelTargeteer:
        return &gSelTargeteer;
    case kTargetDefault:
        return DefaultTarget();
    case kTargetModelessSelTargeteer:
        return &gModelessSelTargeteer;
    case kTargetMainTargetTargeteer:
        return &gMainTargetTargeteer;
    case kTargetScrollerTargeteer:
        return &gScrollerTargeteer;
    // Both directions share one path: the horizontal kind asks the desktop for index 0 and the
    // vertical one for index 1.
    case kTargetHScrollTargeteer:
    case kTargetVScrollTargeteer:
        // The desktop's targeteers; without a desktop that has them, a registered object.
        if (CObject* scroll =
                desktop ? desktop->ScrollTargeteer(kind == kTargetHScrollTargeteer ? 0 : 1)
                        : nullptr)
            return scroll;
        return RegisteredObject(kind);
    default:
        return RegisteredObject(kind);
    }
}

namespace {

// Tells the recording observer that recording stopped or started; its failures stay with it.
void TellRecordingObserver(CObject* observer, CObject* application, uint32_t notice) {
    TMessage change(kMsgChanged, application, 0, 1, kElemDirectObject, kEncode32, kTypeTag, notice);
    try {
        observer->Message(&change);
    } catch (CException* x) {
        // Swallowed so that a failing observer cannot keep recording from being switched.
        x->Release();
    }
}

} // namespace

// Replacing one recorder by another tells the observer "stopped" while the old one is still set
// and "started" once the new one is. Passing null gives only the first notice.
TMessageRecorder CApplication::SetRecorder(TMessageRecorder r) {
    TMessageRecorder previous = recorder;
    if (previous && sRecordingObserver)
        TellRecordingObserver(sRecordingObserver, this, kNoticeRecordingStopped);
    recorder = r;
    if (r && sRecordingObserver)
        TellRecordingObserver(sRecordingObserver, this, kNoticeRecordingStarted);
    return previous;
}

// A tag names one object at a time, so registering again replaces the old one. The pointer is not
// counted: take the object off before it goes, or RegisteredObject returns a dangling pointer.
void CApplication::RegisterObject(uint32_t tag, CObject* object) {
    const auto at = std::find_if(objectRegistry.begin(), objectRegistry.end(),
                                 [tag](const auto& entry) { return entry.first == tag; });
    if (at != objectRegistry.end())
        at->second = object;
    else
        objectRegistry.emplace_back(tag, object);
    Changed(tag, true);
}

void CApplication::UnRegisterObject(uint32_t tag) {
    std::erase_if(objectRegistry, [tag](const auto& entry) { return entry.first == tag; });
    // Announced even when nothing was registered under the tag.
    Changed(tag, true);
}

CObject* CApplication::RegisteredObject(uint32_t tag) const {
    for (const auto& [registered, object] : objectRegistry)
        if (registered == tag) return object;
    return nullptr;
}

// Removes any earlier entry first, so a null object simply empties the tag. Unlike RegisterObject
// this sends no notice, and the pointer is not counted here either.
void CApplication::RegObjectResp(uint32_t tag, CObject* object) {
    UnRegObjectResp(tag);
    if (object) responsibles.emplace_back(tag, object);
}

void CApplication::UnRegObjectResp(uint32_t tag) {
    std::erase_if(responsibles, [tag](const auto& entry) { return entry.first == tag; });
}

CObject* CApplication::ObjectResp(uint32_t tag) const {
    for (const auto& [registered, object] : responsibles)
        if (registered == tag) return object;
    return nullptr;
}

namespace {

CApplication::TCommandStateSetUp sCommandStateSetUp = nullptr;

} // namespace

CApplication::TCommandStateSetUp CApplication::SetCommandStateSetUp(TCommandStateSetUp setUp) {
    const TCommandStateSetUp was = sCommandStateSetUp;
    sCommandStateSetUp = setUp;
    return was;
}

void CApplication::SetDefaultCommand(CObject* command) {
    // The new command is counted before the old one is released, so setting the same command again
    // cannot destroy it in between.
    if (command) command->AddRef();
    if (defaultCommand) defaultCommand->Release();
    defaultCommand = command;
}

void CApplication::CancelableChange() {
    if (!defaultCommand) return;
    // The cancel controls are the main thread's, whichever thread's cancelability changed.
    RunOnMainThread([this] {
        // Tested again because the command may have been taken away between the request and its
        // turn on the main thread.
        if (!defaultCommand) return;
        // Held: an observer's delivery may replace the default command.
        defaultCommand->AddRef();
        // Takes over the count just added and gives it back at the end.
        TempRef<CObject> command(defaultCommand);
        if (sCommandStateSetUp) sCommandStateSetUp(command.Get(), this);
        // The cancel controls show the new state at once, not when the queue comes round.
        TObserverIterator observers(command.Get());
        CObject* observer = nullptr;
        while (observers.PlusPlus(&observer))
            SendNotis(observer);
    });
}

CObject gMilieu;
TMouseCommandMilieuCheck gMouseCommandMilieuCheck = nullptr;

namespace {

// Carries the application and a full-length milieu through the single integer argument that
// RunOnMainThread passes on.
struct TMilieuChange {
    CApplication* application;
    uint32_t milieu[kMilieuEntries];
};

uintptr_t ApplyMilieuChange(uintptr_t argument) {
    reinterpret_cast<TMilieuChange*>(argument)->application->MilieuChangedOnMain(
        reinterpret_cast<TMilieuChange*>(argument)->milieu);
    return 0;
}

} // namespace

void CApplication::CheckMilieu(const uint32_t* list) {
    if (!list) return;
    // While the desktop is changing state the milieu is in flux, so the request is dropped, not
    // queued.
    if (gDesktopTargets && gDesktopTargets->InStateChange()) return;
    TMilieuChange change{this, {}};
    int n = 0;
    // Copies up to the first 0 and never fills the last entry, so the result always ends in 0. The
    // rest was zeroed at the start: {7, 0} becomes 7 followed by zeros, which lets SameMilieu
    // compare it with the stored one.
    while (n < kMilieuEntries - 1 && list[n] != 0) {
        change.milieu[n] = list[n];
        ++n;
    }
    if (SameMilieu(change.milieu, milieu)) return;
    // Nobody may let the application go while the main thread works for it.
    AddRef();
    // Takes over the count added above. The change itself lies on this stack and is passed by
    // address, so this relies on RunOnMainThread returning only after the work is done.
    TSafeObjPtr hold(this);
    RunOnMainThread(&ApplyMilieuChange, reinterpret_cast<uintptr_t>(&change));
}

void CApplication::CheckMilieu(uint32_t tag) {
    const uint32_t list[] = {tag, 0};
    CheckMilieu(list);
}

void CApplication::MilieuChangedOnMain(const uint32_t* list) {
    // Optional because the group needs a desktop; when made, it spans all the updates below.
    std::optional<TVisibilityGroup> group;
    if (gDesktop) group.emplace(gDesktop);
    TempRef<Sorvex::ISorvexGlobalMenuBar> menus(static_cast<Sorvex::ISorvexGlobalMenuBar*>(
        AcquireSorvexMenuService(Sorvex::IID_ISorvexGlobalMenuBar)));
    if (menus) menus->MilieuChanged(list);
    if (gMouseCommandMilieuCheck) gMouseCommandMilieuCheck();
    // Stored before the notice goes out, so observers that ask for the milieu get the new one.
    std::copy(list, list + kMilieuEntries, milieu);
    gMilieu.Changed(kNoticeMilieuChanged, false);
}

void CApplication::SetShortcuts(CShortcuts* s) {
    // Counted before the old object is released, so passing the current shortcuts again is
    // harmless.
    if (s) s->AddRef();
    if (shortcuts) shortcuts->Release();
    shortcuts = s;
}

IAskUserService* gAskUserService = nullptr;

void CApplication::AskUser(uint32_t question, CObject* asker, TRecord* record) {
    // Relies on Cancel leaving by an exception: the next line uses the service without another
    // test.
    if (AnswersWithoutAsking() || gAskUserService == nullptr) Cancel();
    gAskUserService->AskUser(question, asker, record);
}

// ---- colour management ----

namespace {
TProfileFinderSource sProfileFinderSource = nullptr;
} // namespace

TProfileFinderSource SetProfileFinderSource(TProfileFinderSource source) {
    TProfileFinderSource before = sProfileFinderSource;
    sProfileFinderSource = source;
    // The earlier source is returned so that a caller can put it back later; the other installers
    // below work in the same way.
    return before;
}

CProfileFinder* CApplication::AcquireProfileFinder() {
    return sProfileFinderSource ? sProfileFinderSource() : nullptr;
}

// ---- the clipboard ----

IVLUnknown* FindScrapService(const TGUID& iid) {
    return AcquireSorvexServiceIfRegistry(kScrapServiceId, iid);
}

IVLUnknown* CApplication::AcquireScrapService(const TGUID& iid) {
    IVLUnknown* service = FindScrapService(iid);
    // Callers of this variant need the service, so its absence is an exception; FindScrapService
    // is for those that can do without it and test for null.
    if (!service) ThrowError(kStatusServiceMissing);
    return service;
}

void CApplication::UpdateClipboard() {
    gTempSelTargeteer.ForwardChange(kNoticeClipboardChanged, false);
}

void CApplication::TerminateScrapService() {
    // Uses the lookup that does not throw, since a missing clipboard service must not stop the
    // shutdown.
    TempRef<IScrapService> service(
        static_cast<IScrapService*>(FindScrapService(IID_IScrapService)));
    if (service) service->Terminate();
}

// ---- OLE ----

namespace {
CApplication::TOleManagerMaker sOleManagerMaker = nullptr;
}

CApplication::TOleManagerMaker CApplication::SetOleManagerMaker(TOleManagerMaker maker) {
    TOleManagerMaker before = sOleManagerMaker;
    sOleManagerMaker = maker;
    return before;
}

CObject* CApplication::AcquireOleManager() {
    if (!oleManager) {
        if (!sOleManagerMaker) ThrowError(kStatusServiceMissing);
        // The maker's own count stays with the application until ReleaseOleManager.
        oleManager = sOleManagerMaker();
    }
    // Each caller gets a count of its own and must release it.
    oleManager->AddRef();
    return oleManager;
}

void CApplication::ReleaseOleManager() {
    CObject* manager = oleManager;
    oleManager = nullptr;
    if (manager) manager->Release();
}

// ---- windows opened from templates ----

namespace {
ITemplateWindows* sTemplateWindows = nullptr;
} // namespace

ITemplateWindows* SetTemplateWindows(ITemplateWindows* windows) {
    ITemplateWindows* before = sTemplateWindows;
    sTemplateWindows = windows;
    return before;
}

ITemplateWindows* TemplateWindows() {
    return sTemplateWindows;
}

CObject* FindTemplateWindow(uint32_t templateId) {
    return sTemplateWindows ? sTemplateWindows->FindWindow(templateId) : nullptr;
}

namespace {
struct TWindowOpenerEntry {
    uint32_t templateId;
    TWindowOpener opener;
};
// A function-local static is constructed at first use, so openers can be registered from static
// initialisers that run before those here.
std::vector<TWindowOpenerEntry>& WindowOpeners() {
    static std::vector<TWindowOpenerEntry> openers;
    return openers;
}
} // namespace

// Sets, replaces or, with null, removes the opener of a template, and returns the one before.
// Registering A and then B returns null and then A; passing null afterwards returns B and leaves
// no entry.
TWindowOpener SetWindowOpener(uint32_t templateId, TWindowOpener opener) {
    auto& openers = WindowOpeners();
    for (auto at = openers.begin(); at != openers.end(); ++at)
        if (at->templateId == templateId) {
            const TWindowOpener before = at->opener;
            if (opener)
                at->opener = opener;
            else
                openers.erase(at);
            // Returns at once because the erase may have made the iterator invalid.
            return before;
        }
    if (opener) openers.push_back({templateId, opener});
    return nullptr;
}

bool HasWindowOpener(uint32_t templateId) {
    for (const TWindowOpenerEntry& entry : WindowOpeners())
        if (entry.templateId == templateId) return true;
    return false;
}

void CApplication::OpenWindow(uint32_t templateId, CObject* owner) {
    for (const TWindowOpenerEntry& entry : WindowOpeners())
        if (entry.templateId == templateId) {
            // A registered opener takes precedence over the template windows. The loop is left
            // right after the call, since the opener may change the list it came from.
            entry.opener(owner);
            return;
        }
    ITemplateWindows* windows = sTemplateWindows;
    if (!windows) return;
    if (CObject* open = windows->FindWindow(templateId)) {
        // A window already open for the template is brought forward, and no second one is made.
        windows->SelectWindow(open);
        return;
    }
    TempRef<CObject> made(windows->CreateWindow(templateId, owner));
    if (!made) return;
    try {
        windows->ShowWindow(made.Get());
    } catch (...) {
        // A window that cannot be shown is closed before the failure goes on; otherwise it would
        // remain open and unseen, and the next call would find it and only select it.
        windows->CloseWindow(made.Get());
        throw;
    }
}

// ---- printing ----

namespace {
CApplication::IPrintDriverMaker* sPrintDriverMaker = nullptr;
}

CApplication::IPrintDriverMaker* CApplication::SetPrintDriverMaker(IPrintDriverMaker* maker) {
    IPrintDriverMaker* before = sPrintDriverMaker;
    sPrintDriverMaker = maker;
    return before;
}

// Makes the driver at the first request and keeps it. Unlike AcquireOleManager this adds no count
// for the caller, and it returns null while no maker is installed.
CObject* CApplication::GetPrintDriver() {
    if (!printDriver && sPrintDriverMaker) printDriver = sPrintDriverMaker->MakePrintDriver();
    return printDriver;
}

void CApplication::SystemSettingChanged() {
    // Does nothing until a driver exists; a changed setting is no reason to make one.
    if (printDriver && sPrintDriverMaker) sPrintDriverMaker->DefaultPrinterChanged(printDriver);
}

void CApplication::ReleasePrintDriver() {
    CObject* driver = printDriver;
    // Cleared before the release, so a request made meanwhile does not get the driver that is
    // going.
    printDriver = nullptr;
    if (driver) driver->Release();
}
