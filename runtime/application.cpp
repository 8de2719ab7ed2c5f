/*
 * Carries the program from start-up through the main message loop to shut-down, and keeps what it
 * shares meanwhile: two delivery queues, the explanation of the last failure, the modules, the
 * start-up window and the front signals. The constructor publishes the object in `gApplication`,
 * where the foundation's hooks find it. Posted messages and notifications are queued as copies,
 * with zombie holds on the objects they name. Run delivers posted messages after each dispatched
 * window message, while notifications wait until DeliverNotifications is called.
 */
#include "runtime/application.h"
#include "runtime/ask_user_service.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/numeric/platform_wrappers.h"
#include "core/resources/resource_dict.h"
#include "core/resources/resource_iterator.h"
#include "core/services/service_registry.h"
#include "core/services/startup_actions.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "platform/host/message_numbers.h"
#include "platform/host/message_queue.h"
#include "platform/host/window/window_calls.h"
#include "platform/host/window/window_manager.h"
#include "runtime/dde_server.h"
#include "runtime/loom.h"
#include "runtime/modification_table.h"
#include "runtime/startup_window.h"
#include "runtime/thread.h"
#include "runtime/mivo_module.h"

#include <cstdio>
#include <deque>

CApplication* gApplication = nullptr;
// Pending while the program is in front, the opposite of the application's switchSignal. It
// outlives the application: the next one made releases it.
CSignal* gFrontSignal = nullptr;
uint8_t CApplication::sModifiers = 0;

TClass CApplication::sClass(ClassId(206), kCActorClassTag, 0, &CApplication::RegisterClass);

namespace {

// The foundation's way to the application object, whichever exists now.
class XApplicationHooks final : public IApplicationHooks {
public:
    // `gApplication` is read anew at each call, so the hooks follow an application made late or
    // deleted early. Without one, queries answer a default or the no-preferences status, and
    // alerts, failures and notifications are dropped.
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
        if (gApplication) gApplication->PostNotification(message, receiver);
    }
    void RemoveNotis(CObject* sender, CObject* receiver) override {
        if (gApplication) gApplication->RemoveNotis(sender, receiver);
    }
};

// Writes a static member, so the keys are recorded even while no application exists.
void NoteModifiers(uint8_t modifiers) {
    CApplication::sModifiers = modifiers;
}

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

// Posted to the main thread when a second start waits on the instance channel.
constexpr uint32_t kMsgInstanceChannelReady = kWMApp + 0x0100;

using Sorvex::TStartupAction;

} // namespace

// Sets both signals for a program in front: switchSignal not pending, the front signal pending.
// ProcessSwitch relies on the two being opposite. `gApplication` is set last, when the signals are
// in place.
CApplication::CApplication(CActor* next) : modifications(new TModificationTable) {
    SetNextHandler(next);
    switchSignal = new CSignal;
    switchSignal->Alert();     // the program starts in front
    auto* front = new CSignal; // pending
    if (gFrontSignal) gFrontSignal->Release();
    gFrontSignal = front;
    gApplication = this;
}

// An entry owns its copied message and one zombie hold on each object it names; the sender may be
// null. An entry taken out of the deque must go through Drop exactly once, or the message and the
// holds leak.
struct CApplication::TNotificationQueue {
    struct TEntry {
        TMessage* message;
        CObject* sender;   // zombie-held
        CObject* receiver; // zombie-held
    };
    std::deque<TEntry> entries;

    static void Drop(const TEntry& e) {
        delete e.message;
        CObject::ZombieFree(e.sender);
        CObject::ZombieFree(e.receiver);
    }
};

// A null receiver is not held; it is replaced by the application itself at delivery.
struct CApplication::TPostedQueue {
    struct TEntry {
        TMessage* message;
        CObject* receiver; // zombie-held; null for the application
        uint16_t flags;
    };
    std::deque<TEntry> entries;

    static void Drop(const TEntry& e) {
        delete e.message;
        CObject::ZombieFree(e.receiver);
    }
};

// Messages still queued are dropped, not delivered. `gApplication` keeps pointing here while the
// modules are released and is cleared before the start-up window and the service registry go. The
// comparison with `this` leaves the pointer alone when another application has taken it over.
CApplication::~CApplication() {
    if (posted) {
        for (const auto& e : posted->entries)
            TPostedQueue::Drop(e);
        delete posted;
        posted = nullptr;
    }
    if (notifications) {
        for (const auto& e : notifications->entries)
            TNotificationQueue::Drop(e);
        delete notifications;
        notifications = nullptr;
    }
    DropWhyInfo();
    // Goes from the last module added to the first. Each leaves the list before its release, so
    // the list holds no module whose reference is already given up.
    while (!modules.empty()) {
        CMivoModule* m = modules.back();
        modules.pop_back();
        m->Release();
    }
    if (gApplication == this) gApplication = nullptr;
    SetStartupWindow(nullptr);
    if (serviceRegistry) serviceRegistry->Release();
    serviceRegistry = nullptr;
    if (switchSignal) switchSignal->Release();
    switchSignal = nullptr;
    delete modifications;
}

// ---- start-up and shut-down ----

void CApplication::FirstStart(void* unused) {
    CClassList::FirstStart();
    TResourceDict::FirstStart(unused);
}

// Throws before any step is shown when there is no service registry. The reference acquired here
// belongs to the application: the destructor releases it, and a repeated call swaps it for the new
// one.
int32_t CApplication::StartUp(int32_t) {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (serviceRegistry) serviceRegistry->Release();
    serviceRegistry = registry;
    if (!serviceRegistry) ThrowError(kStatusServiceMissing);
    // The desktop, the event and message dispatchers, the notification thread and the command
    // list join here as their areas arrive.
    ShowStartupTask(11);
    ShowStartupTask(13);
    LoadModifications();
    ShowStartupTask(14);
    // The preferences and the configuration cache are read here once they exist.
    ShowStartupTask(15);
    ShowStartupTask(18);
    // The start-up classes ('AppB') start themselves here once any registers.
    ShowStartupTask(19);
    ShowStartupTask(20);
    return 0;
}

int32_t CApplication::PreRun() {
    return 0;
}

// Answers 0 even after a failed PreRun. Without a loom it returns at once, and SetLeftRun is not
// called.
int32_t CApplication::Run() {
    CLoom* l = loom ? loom : gLoom;
    if (!l) return 0;
    try {
        if (CThread* t = l->ThisThread()) t->AbleCancel(false);
        // A negative status becomes an exception so that it ends like a thrown one: an alert, then
        // Quit, which the loop's condition checks for.
        const int32_t status = PreRun();
        if (status < 0) ThrowError(status);
    } catch (CException* e) {
        e->ErrorAlert(nullptr, 0);
        e->Release();
        l->Quit();
    }
    // The end of the session (SIGTERM) and the hand-over of a second start arrive as messages.
    InstallHostEndSessionOnTerminate();
    // -1 stands for no channel. The number is kept so that Unwatch after the loop names the same
    // channel even if the server has gone by then.
    const int channel = TDDEServer::Running() ? TDDEServer::Running()->WaitHandle() : -1;
    if (channel >= 0) HostMainQueue().Watch(channel, 0, kMsgInstanceChannelReady, 0);
    CThread* main = l->MainThread();
    while (l->QuitState() < kLoomQuitRequested) {
        try {
            MSG m{};
            // With an empty queue the thread sleeps in WaitMessage. It gives up its run permission
            // first, so that other threads of the loom can run meanwhile, and takes it back before
            // it handles a message.
            if (!PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
                l->ReleaseRunPermission();
                WaitMessage();
                l->RequestRunPermission(main);
                continue;
            }
            if (m.message == kWMQuit) {
                l->Quit();
                break;
            }
            // This message has no window, so DispatchMessageW could not bring it to anyone; it is
            // served here. The server is tested again because it may have stopped since the watch
            // began.
            if (!m.hwnd && m.message == kMsgInstanceChannelReady) {
                if (TDDEServer::Running()) TDDEServer::Running()->Serve(0);
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
            DeliverPostedMessages();
        } catch (CException* e) {
            // A failure costs only this round: after the alert the loop goes on with the next
            // message.
            e->ErrorAlert(nullptr, 0);
            e->Release();
        }
    }
    if (channel >= 0) HostMainQueue().Unwatch(channel);
    SetLeftRun(true);
    return 0;
}

// Calls the shut-down actions nine times while the loom still exists, then once more after its
// threads are ended and it is released. An action that needs the other threads must therefore
// finish within the first nine calls.
void CApplication::QuitDown(bool) {
    // The registries, the scrap service, the desktop, the menu handler, the command list, the
    // print driver, the preferences and the configuration cache are let go between these steps
    // as their areas arrive.
    for (int step = 0; step < 9; ++step)
        TStartupAction::RunShutdowns(false);
    if (gLoom) {
        gLoom->KillThreads();
        CLoom* l = gLoom;
        // Cleared before the release, as the pointer would dangle if this reference is the last.
        if (loom == l) loom = nullptr;
        l->Release(); // clears gLoom
    }
    TStartupAction::RunShutdowns(false);
}

// A call that repeats the present state touches neither signal. Example: in front, switchSignal is
// not pending; ProcessSwitch(false) compares false with true, goes on, makes switchSignal pending
// and the front signal not pending.
void CApplication::ProcessSwitch(bool toFront) {
    if (!switchSignal) return;
    if (switchSignal->Pending() == !toFront) return;
    switchSignal->SetPending(!toFront);
    if (gFrontSignal) gFrontSignal->SetPending(toFront);
}

// The string list is opened only when a window can show the text.
void CApplication::ShowStartupTask(int32_t n) {
    if (!startupWindow) return;
    CStr text;
    TStringList steps(kStrListStartupSteps, nullptr);
    steps.GetString(n, &text);
    ShowStartupTask(text);
}

void CApplication::ShowStartupTask(const CStr& text) {
    if (startupWindow) startupWindow->ShowTask(text);
}

// Takes over the caller's reference: nothing is added here, and the previous window is released.
// Null only lets go of the old one. Unlike CloseStartupWindow, it does not call Finished.
void CApplication::SetStartupWindow(IStartupWindow* window) {
    IStartupWindow* old = startupWindow;
    startupWindow = window;
    if (old) old->Release();
}

// The field is cleared before Finished runs, so a task shown from inside that call finds no
// window, and closing twice does nothing.
void CApplication::CloseStartupWindow() {
    IStartupWindow* window = startupWindow;
    if (!window) return;
    startupWindow = nullptr;
    window->Finished();
    window->Release();
}

bool CApplication::InitQuickTime() {
    // There is no such media layer on this system: the first try fails for good.
    if (quickTimeState == 0) quickTimeState = -1;
    return quickTimeState > 0;
}

int32_t CApplication::LookupModifications(uint32_t key, uint8_t modifiers, int16_t count,
                                          uint32_t* out) const {
    return modifications->Lookup(key, modifiers, count, out);
}

// Goes through the resources of the modification type one by one. An empty item throws and so ends
// the loading.
void CApplication::LoadModifications() {
    TResourceIterator resources(kModificationResourceType, false);
    RItem item;
    while (resources.PlusPlus(item)) {
        if (item.IsEmpty()) Sorvex::IHThrowNIL();
        THandle h;
        const int32_t size = item.Size();
        // The bytes are read only between Lock and Unlock; AddResource must not keep the pointer.
        item.Lock(&h, false);
        const uint8_t* bytes = h.Lock();
        // A damaged table is left out; the others still load.
        if (bytes && size > 0) modifications->AddResource(bytes, static_cast<size_t>(size));
        item.Unlock(&h, false);
        item = RItem();
    }
}

void CApplication::AddModule(CMivoModule* module) {
    if (!module) return;
    module->AddRef();
    modules.push_back(module);
}

// Takes out one entry with its one reference, so a module added twice has to be removed twice. The
// loop must end after the erase, which invalidates the iterator. An unknown module changes
// nothing.
void CApplication::RemoveModule(CMivoModule* module) {
    for (auto it = modules.begin(); it != modules.end(); ++it) {
        if (*it != module) continue;
        modules.erase(it);
        module->Release();
        return;
    }
}

// A negative field means the level is not settled yet; the first call stores the default, and
// later calls answer the stored value.
int CApplication::AlertLevel() {
    if (alertLevel < 0) alertLevel = kDefaultAlertLevel;
    return alertLevel;
}

int32_t CApplication::GetPropertyPreference(uint32_t, TValue*) {
    return kStatusNoPreferences;
}

void CApplication::PoseAlert(uint32_t, const CStr* text, CObject*, bool) {
    if (text) std::fprintf(stderr, "%s\n", text->ToUTF8().c_str());
}

// Leaves all three fields null, so a second call has nothing left to release.
void CApplication::DropWhyInfo() {
    if (whyException) whyException->Release();
    if (whyMessage) whyMessage->Release();
    CObject::ZombieFree(whyReceiver);
    whyException = nullptr;
    whyMessage = nullptr;
    whyReceiver = nullptr;
}

// The old explanation goes first, so a cancellation or a null exception leaves none behind instead
// of an outdated one. The message is copied because the caller's need not outlive this call. The
// notice comes last, when the fields are complete for whoever reads them in answer.
void CApplication::SetWhyInfo(CException* exception, TMessage* message) {
    DropWhyInfo();
    if (!exception || exception->IsA(kCCancelExceptionClassTag)) return;
    exception->AddRef();
    whyException = exception;
    if (message) {
        whyMessage = new TMessage(*message);
        whyReceiver = message->Receiver();
        if (whyReceiver) whyReceiver->ZombieHold();
    }
    Changed(kNoticeWhyInfo, false);
}

// Both objects are held so that TestZombie can still be asked about the receiver at delivery, even
// if it has died by then. A receiver already dead now gets nothing queued.
void CApplication::PostNotification(TMessage* message, CObject* receiver) {
    if (!message || !CObject::TestZombie(receiver)) return;
    if (!notifications) notifications = new TNotificationQueue;
    auto* copy = new TMessage(*message);
    CObject* sender = copy->Sender();
    if (sender) sender->ZombieHold();
    receiver->ZombieHold();
    notifications->entries.push_back({copy, sender, receiver});
}

// With both arguments given, matching either is enough; with neither, nothing is removed. The
// index stays put after an erase because the next entry moves into its place: of entries 0, 1 and
// 2, removing 1 makes the old 2 the next one examined, at index 1.
void CApplication::RemoveNotis(CObject* sender, CObject* receiver) {
    if (!notifications || (!sender && !receiver)) return;
    auto& entries = notifications->entries;
    for (size_t i = 0; i < entries.size();) {
        // A copy, since erase destroys the entry. Drop follows the erase, so the queue holds no
        // freed message.
        const auto e = entries[i];
        if ((sender && e.sender == sender) || (receiver && e.receiver == receiver)) {
            entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
            TNotificationQueue::Drop(e);
        } else {
            ++i;
        }
    }
}

// An entry leaves the queue before its receiver runs, so a nested call cannot deliver it twice.
// Notifications posted by a receiver are delivered in the same call. A receiver that throws still
// counts as delivered; one that has died does not.
int32_t CApplication::DeliverNotifications() {
    int32_t delivered = 0;
    while (notifications && !notifications->entries.empty()) {
        const auto e = notifications->entries.front();
        notifications->entries.pop_front();
        if (CObject::TestZombie(e.receiver)) {
            e.message->SetReceiver(e.receiver);
            try {
                e.receiver->Message(e.message);
            } catch (CException* x) {
                x->Release(); // one receiver's failure does not stop the others
            }
            ++delivered;
        }
        TNotificationQueue::Drop(e);
    }
    return delivered;
}

// A dead receiver makes the message vanish without a sign, whereas a null one is accepted. The
// caller keeps its own message, as a copy is queued.
void CApplication::PostMessage(TMessage* message, CObject* receiver, uint16_t postFlags) {
    if (!message) return;
    if (receiver && !CObject::TestZombie(receiver)) return;
    if (!posted) posted = new TPostedQueue;
    if (receiver) receiver->ZombieHold();
    posted->entries.push_back({new TMessage(*message), receiver, postFlags});
}

int32_t CApplication::DeliverPostedMessages() {
    int32_t delivered = 0;
    while (posted && !posted->entries.empty()) {
        const auto e = posted->entries.front();
        posted->entries.pop_front();
        CObject* receiver = e.receiver ? CObject::TestZombie(e.receiver) : this;
        if (receiver) {
            e.message->SetReceiver(receiver);
            try {
                receiver->Message(e.message);
            } catch (CException* x) {
                // SetWhyInfo takes its own reference to the exception and its own copy of the
                // message, so both can be let go right after.
                SetWhyInfo(x, e.message);
                x->Release();
            }
            ++delivered;
        }
        TPostedQueue::Drop(e);
    }
    return delivered;
}

int32_t CApplication::CountPostedMessages() const {
    return posted ? static_cast<int32_t>(posted->entries.size()) : 0;
}

// The message still belongs to the queue, so the pointer is good only until that entry is
// delivered or dropped. An index out of range answers null and leaves `postFlags` unwritten.
const TMessage* CApplication::PostedMessage(int32_t index, uint16_t* postFlags) const {
    if (index < 0 || index >= CountPostedMessages()) return nullptr;
    const auto& e = posted->entries[static_cast<size_t>(index)];
    if (postFlags) *postFlags = e.flags;
    return e.message;
}

bool CApplication::PerformCommandLine(const std::u16string&) {
    return false;
}

IAskUserService* gAskUserService = nullptr;

int32_t CApplication::SetPropertyPreference(uint32_t, const TValue*) {
    return kStatusNoPreferences;
}

// At suppression 31 the question is still asked; at 32 it is cancelled, as it is without a
// service. Cancel has to leave by an exception, because the service is used unchecked on the next
// line.
void CApplication::AskUser(uint32_t question, CObject* asker, TRecord* record) {
    constexpr int16_t kDialogsSuppressedAbove = 31;
    if (dialogSuppression > kDialogsSuppressedAbove || gAskUserService == nullptr) Cancel();
    gAskUserService->AskUser(question, asker, record);
}
