/*
 * Gathers posted messages, input, timers, watched descriptors and cross-thread requests behind one
 * mutex and hands them to the owner thread. Producers add an entry, set its bit in `arrived` and
 * write to an eventfd if the owner sleeps. MsgWait sleeps until a wanted bit or descriptor turns
 * up, and Peek then serves requests, clears `arrived` and looks for a message. Get repeats the two
 * until a message matches. Methods ending in Locked expect the caller to hold the mutex, while
 * sent calls and display callbacks run without it, because they may come back into the queue.
 */
#include "host/messages/message_queue.h"

#include "host/kernel/float_unit.h"
#include "host/messages/key_text.h"
#include "host/input/keyboard_layout.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/kernel/thread.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"
#include "host/kernel/waitable_event.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// A posted message raises both bits together, so a wait mask or status query that names either one
// sees it.
constexpr uint32_t kPostedKinds = kQSPostMessage | kQSAllPostMessage;

// The move is tested first because kWMMouseFirst has the same value. 0x0201 to 0x020E then count
// as buttons, the wheel included, and every other number counts as a key.
uint32_t InputKind(uint32_t message) {
    if (message == kWMMouseMove) return kQSMouseMove;
    if (message >= kWMMouseFirst && message <= kWMMouseLast) return kQSMouseButton;
    return kQSKey;
}

// A window filter of 0 accepts every window. The range is inclusive and is ignored only when both
// ends are 0: 0x0100 to 0x0109 lets kWMChar (0x0102) through and stops kWMTimer (0x0113).
bool Matches(const THostMessage& message, uintptr_t window, uint32_t first, uint32_t last) {
    if (window == kHostThreadMessagesOnly) {
        if (message.window != 0) return false;
    } else if (window != 0 && message.window != window) {
        return false;
    }
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

bool IsKeyMessage(uint32_t message) {
    return message == kWMKeyDown || message == kWMKeyUp || message == kWMSysKeyDown ||
           message == kWMSysKeyUp;
}

} // namespace

// A request of another thread, on that thread's stack while it waits.
struct THostMessageQueue::TSent {
    THostSentCall call = nullptr;
    void* context = nullptr;
    THostEvent* done = nullptr;
    intptr_t result = 0;
    std::exception_ptr error;
    // Stays false when Close releases the sender, which is how Send tells an abandoned request
    // from one that ran.
    bool served = false;
};

// What a message wait looks at besides its events.
class THostMessageQueue::TWaitSource final : public THostWaitSource {
public:
    // The pump is looked up once, on the thread that waits. Away from the owner thread it is null,
    // and the wait leaves the display alone.
    TWaitSource(THostMessageQueue& queue, uint32_t mask)
        : queue(queue), mask(mask), pump(queue.PumpOnThisThread()) {}

    // Answers true when wanted input is already there, else fills in what to poll. Looking and
    // setting `waiting` happen under one lock, so a post that comes just after the look finds the
    // flag set and writes to the eventfd; otherwise its wake-up would be lost.
    bool Check(pollfd* fds, int room, int* used, uint32_t* sleepMs) override {
        int n = 0;
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            const uint32_t now = HostTickCount();
            queue.LookAtWatchesLocked();
            queue.LookAtTimersLocked(now);
            // Requests are judged by the list and not by their arrived bit: Peek clears the bits,
            // yet a request still waiting must end the wait.
            if ((mask & kQSSendMessage) && !queue.sent.empty()) return true;
            if (queue.arrived & mask & ~kQSSendMessage) return true;
            queue.waiting = true;
            fds[n++] = {queue.wakeFd, POLLIN, 0};
            // A disarmed watch already has its message in the queue. Polling its descriptor, which
            // may still be readable, would end the sleep again and again.
            if (mask & kPostedKinds)
                for (const auto& watch : queue.watches)
                    if (watch.armed && n < room) fds[n++] = {watch.descriptor, POLLIN, 0};
            if (mask & kQSTimer) *sleepMs = std::min(*sleepMs, queue.timers.NextDueIn(now));
        }
        // The display's descriptors are polled in the same wait; its callbacks run after it.
        pumpFds = fds + n;
        pumpCount = 0;
        // Called after the queue's lock is released, with only the slots left over: 17 when the
        // queue has used 3 of 20.
        if (pump) pump->Prepare(pumpFds, room - n, &pumpCount, sleepMs);
        *used = n + pumpCount;
        return false;
    }

    void Woken() override {
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            queue.waiting = false;
            uint64_t count;
            // One read resets the eventfd's counter however many wake-ups it holds. The descriptor
            // is non-blocking, so an empty counter ends the loop with an error other than EINTR.
            while (::read(queue.wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        // Runs outside the lock because the callbacks may call PostInput, which takes the same
        // non-recursive mutex.
        if (pump) pump->Dispatch(pumpFds, pumpCount);
    }

private:
    THostMessageQueue& queue;
    uint32_t mask;
    IHostDisplayPump* pump;
    pollfd* pumpFds = nullptr;
    int pumpCount = 0;
};

THostMessageQueue::THostMessageQueue() {
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    owner = HostCurrentThreadId();
}

THostMessageQueue::~THostMessageQueue() {
    // Releases the waiting senders while the eventfd is still open, since Close may write to it.
    Close();
    if (wakeFd >= 0) ::close(wakeFd);
}

void THostMessageQueue::BindToCurrentThread() {
    std::lock_guard<std::mutex> hold(lock);
    owner = HostCurrentThreadId();
}

bool THostMessageQueue::OnOwnerThread() const {
    std::lock_guard<std::mutex> hold(lock);
    return owner == HostCurrentThreadId();
}

void THostMessageQueue::SetDisplayPump(IHostDisplayPump* displayPump) {
    pump.store(displayPump, std::memory_order_release);
}

// OnOwnerThread takes the queue's lock, so this must be called without holding it.
IHostDisplayPump* THostMessageQueue::PumpOnThisThread() const {
    IHostDisplayPump* installed = pump.load(std::memory_order_acquire);
    return installed && OnOwnerThread() ? installed : nullptr;
}

// Writes only for a sleeping owner. One that is awake finds the new state in its next Check,
// before it can sleep.
void THostMessageQueue::WakeLocked() {
    if (!waiting || wakeFd < 0) return;
    const uint64_t one = 1;
    while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool THostMessageQueue::Post(uintptr_t window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
    THostMessage entry{window, message, wParam, lParam, HostTickCount(), HostCursorPosition()};
    std::lock_guard<std::mutex> hold(lock);
    if (closed || posted.size() >= kHostMaxPostedMessages) return false;
    posted.push_back({entry, 0, false, -1});
    arrived |= kPostedKinds;
    WakeLocked();
    return true;
}

bool THostMessageQueue::PostInput(const THostMessage& message, uint8_t stateKey, bool stateDown) {
    std::lock_guard<std::mutex> hold(lock);
    if (closed) return false;
    // Only the last entry is compared, so move, button, move stays three entries and the button
    // keeps its place between the positions. Replacing needs no room and works even when the list
    // is full.
    if (message.message == kWMMouseMove && !input.empty() &&
        input.back().message.message == kWMMouseMove &&
        input.back().message.window == message.window) {
        input.back().message = message;
    } else {
        if (input.size() >= kHostMaxInputMessages) return false;
        input.push_back({message, stateKey, stateDown, -1});
    }
    arrived |= InputKind(message.message);
    WakeLocked();
    return true;
}

namespace {

std::atomic<THostGiveUpForSend> sGiveUpForSend{nullptr};
std::atomic<THostTakeBackAfterSend> sTakeBackAfterSend{nullptr};

// The run permission given up for the life of a sender's wait.
class TSendWait {
public:
    TSendWait() { GiveUp(); }
    ~TSendWait() { TakeBack(false); }
    TSendWait(const TSendWait&) = delete;
    TSendWait& operator=(const TSendWait&) = delete;
    // Runs `serve` with the permission held, or without it when its holder waits for this
    // very sender (the program's hook declines): taking it then would never end.
    template <class Serve>
    void Holding(Serve&& serve) {
        // TakeBack clears `given`, so the value is kept and put back when the hook declines. The
        // destructor still needs it to take the permission back at the end.
        const uintptr_t kept = given;
        if (!TakeBack(true)) {
            given = kept;
            serve();
            return;
        }
        serve();
        GiveUp();
    }

private:
    void GiveUp() {
        const THostGiveUpForSend give = sGiveUpForSend.load();
        given = give ? give() : 0;
    }
    bool TakeBack(bool toServe) {
        const uintptr_t back = given;
        given = 0;
        const THostTakeBackAfterSend take = sTakeBackAfterSend.load();
        // The permission counts as held when nothing was given up or no hook is installed.
        // Otherwise the hook's answer decides.
        return !back || !take || take(back, toServe);
    }
    uintptr_t given = 0;
};

} // namespace

void SetHostSendWaitHooks(THostGiveUpForSend give, THostTakeBackAfterSend take) {
    sGiveUpForSend.store(give);
    sTakeBackAfterSend.store(take);
}

// On the owner thread the call runs directly, as the owner would otherwise wait for itself, and
// its exceptions pass straight up. From another thread the request is listed, and the sender
// blocks until ServeSent or Close sets its event.
bool THostMessageQueue::Send(THostSentCall call, void* context, intptr_t* result,
                             THostMessageQueue* own) {
    if (!call) return false;
    if (OnOwnerThread()) {
        const intptr_t answer = call(context);
        if (result) *result = answer;
        return true;
    }
    // One completion event per nesting level of the sending thread: a sender that serves a
    // request while it waits may send again from inside it.
    static thread_local std::vector<std::unique_ptr<THostEvent>> doneEvents;
    static thread_local size_t depth = 0;
    // The first send uses event 0, and one made while serving a request inside that wait uses
    // event 1. Holding them by pointer keeps the outer `done` reference valid when the vector
    // grows.
    if (doneEvents.size() <= depth)
        doneEvents.push_back(std::make_unique<THostEvent>(false, false));
    THostEvent& done = *doneEvents[depth];
    if (!done.Valid()) return false;
    // The event is reused by later sends, so a signal left from an earlier one must not end this
    // wait.
    done.Reset();
    // Lives on this stack while the owner writes to it through a pointer. Once it is listed, the
    // function must not leave before `done` is set.
    TSent request;
    request.call = call;
    request.context = context;
    request.done = &done;
    {
        // Given up before the request is seen, so that whoever serves it finds the sender
        // waiting.
        TSendWait waiting;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Close sets the flag under this same lock, so a request is either refused here or is
            // in the list that Close empties.
            if (closed) return false;
            sent.push_back(&request);
            arrived |= kQSSendMessage;
            WakeLocked();
        }
        ++depth;
        // Waits for completion and for requests sent to `own` together. Index 0 is `done`, and
        // other answers lead to serving and another wait.
        if (own && own != this && own->OnOwnerThread()) {
            THostEvent* const events[] = {&done};
            for (;;) {
                const uint32_t woken = own->MsgWait(events, 1, kHostInfinite, kQSSendMessage);
                if (woken == 0) break;
                if (woken == kHostWaitFailed) {
                    // Even when the combined wait fails, the request is still listed or running,
                    // so leaving now would let the owner write into a dead stack frame.
                    HostWaitFor(done, kHostInfinite);
                    break;
                }
                waiting.Holding([own] { own->ServeSent(); });
            }
        } else {
            HostWaitFor(done, kHostInfinite);
        }
    }
    --depth;
    // Thrown only after `waiting` has ended and the depth is restored, so the exception leaves
    // with the sender's wait fully undone.
    if (request.error) std::rethrow_exception(request.error);
    if (request.served && result) *result = request.result;
    return request.served;
}

// Nothing is queued for a paint. The bit ends a wait and shows in the low word of Status, until a
// look or a status query clears it.
void THostMessageQueue::NotePaint() {
    std::lock_guard<std::mutex> hold(lock);
    arrived |= kQSPaint;
    WakeLocked();
}

// Takes out one request at a time and runs it unlocked, so the call may post, peek or serve
// further requests itself. The owner is checked again each round because a call may bind the queue
// to another thread.
void THostMessageQueue::ServeSent() {
    for (;;) {
        TSent* request;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (sent.empty() || owner != HostCurrentThreadId()) return;
            request = sent.front();
            sent.pop_front();
        }
        try {
            request->result = request->call(request->context);
        } catch (...) {
            // Caught here so that a failing call unwinds the sender and not the owner, which goes
            // on with the next request.
            request->error = std::current_exception();
        }
        // Also set after a throw, since the request did run. Result, error and this flag must all
        // be written before the event is set.
        request->served = true;
        // The sender may end the request as soon as it sees the event: nothing after this.
        request->done->Set();
    }
}

uintptr_t THostMessageQueue::SetTimer(uintptr_t window, uintptr_t id, uint32_t periodMs,
                                      uintptr_t procedure) {
    std::lock_guard<std::mutex> hold(lock);
    const uintptr_t made = timers.Set(window, id, periodMs, procedure, HostTickCount());
    // A waiting owner computes its sleep again.
    WakeLocked();
    return made;
}

bool THostMessageQueue::KillTimer(uintptr_t window, uintptr_t id) {
    std::lock_guard<std::mutex> hold(lock);
    return timers.Kill(window, id);
}

void THostMessageQueue::ForgetWindow(uintptr_t window) {
    std::lock_guard<std::mutex> hold(lock);
    // Only messages are dropped. The window's timers and watches stay until KillTimer and Unwatch
    // remove them.
    for (auto* list : {&posted, &input}) {
        for (auto at = list->begin(); at != list->end();) {
            if (at->message.window != window) {
                ++at;
                continue;
            }
            // As when the message is taken: its watch may report again.
            if (at->watch >= 0)
                for (auto& watch : watches)
                    if (watch.descriptor == at->watch) watch.armed = true;
            at = list->erase(at);
        }
    }
}

bool THostMessageQueue::Watch(int descriptor, uintptr_t window, uint32_t message,
                              uintptr_t wParam) {
    std::lock_guard<std::mutex> hold(lock);
    if (descriptor < 0 || watches.size() >= kHostMaxWatches) return false;
    // The descriptor is the key by which a watch is re-armed and removed, so it may appear only
    // once.
    for (const auto& watch : watches)
        if (watch.descriptor == descriptor) return false;
    watches.push_back({descriptor, window, message, wParam, true});
    // A sleeping owner polls the set it gathered earlier, and must wake to include the new
    // descriptor.
    WakeLocked();
    return true;
}

// A message the watch has already posted stays in the queue. Taking it later finds no watch to
// re-arm and does nothing more.
void THostMessageQueue::Unwatch(int descriptor) {
    std::lock_guard<std::mutex> hold(lock);
    watches.erase(
        std::remove_if(watches.begin(), watches.end(),
                       [descriptor](const TWatch& w) { return w.descriptor == descriptor; }),
        watches.end());
}

// Messages already queued can still be taken out. A request that ServeSent has removed from the
// list is not touched here and completes normally, and a second call finds the list empty.
void THostMessageQueue::Close() {
    std::deque<TSent*> unserved;
    {
        std::lock_guard<std::mutex> hold(lock);
        closed = true;
        unserved.swap(sent);
        WakeLocked();
    }
    for (TSent* request : unserved)
        request->done->Set();
}

void THostMessageQueue::LookAtWatchesLocked() {
    // The array cannot overflow, because Watch refuses more than kHostMaxWatches entries.
    pollfd fds[kHostMaxWatches];
    int n = 0;
    for (const auto& watch : watches)
        if (watch.armed) fds[n++] = {watch.descriptor, POLLIN, 0};
    // The zero time-out makes this a mere look, as it runs with the lock held.
    if (n == 0 || ::poll(fds, static_cast<nfds_t>(n), 0) <= 0) return;
    const uint32_t now = HostTickCount();
    for (int i = 0; i < n; ++i) {
        // A hang-up or error is reported like readable data, so the receiver of the message learns
        // of a closed peer when it reads.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (auto& watch : watches) {
            if (watch.descriptor != fds[i].fd) continue;
            // Disarming limits the watch to one message until that one is taken out or forgotten.
            // Otherwise each look would add another while the data stays unread.
            watch.armed = false;
            posted.push_back({{watch.window, watch.message, watch.wParam, watch.descriptor, now,
                               HostCursorPosition()},
                              0,
                              false,
                              watch.descriptor});
            arrived |= kPostedKinds;
        }
    }
}

void THostMessageQueue::LookAtTimersLocked(uint32_t now) {
    if (timers.NewlyDue(now)) arrived |= kQSTimer;
}

// Built from what is queued now and not from `arrived`, so a message that an earlier look left
// behind still counts.
uint32_t THostMessageQueue::WaitingKindsLocked(uint32_t now) const {
    uint32_t kinds = 0;
    if (!posted.empty()) kinds |= kPostedKinds;
    for (const auto& entry : input)
        kinds |= InputKind(entry.message.message);
    if (timers.AnyDue(now)) kinds |= kQSTimer;
    if (!sent.empty()) kinds |= kQSSendMessage;
    return kinds;
}

bool THostMessageQueue::Peek(THostMessage* out, uintptr_t window, uint32_t first, uint32_t last,
                             uint32_t removeFlags) {
    const bool remove = removeFlags & kPMRemove;
    // What the display has for us becomes input before the look.
    if (IHostDisplayPump* display = PumpOnThisThread()) display->DispatchPending();
    uint8_t stateKey = 0;
    bool stateDown = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        // ServeSent takes the lock itself and runs foreign code, hence the release around it. The
        // lists are searched only afterwards, so messages posted by the served calls are found in
        // this look.
        if (!sent.empty() && owner == HostCurrentThreadId()) {
            hold.unlock();
            ServeSent();
            hold.lock();
        }
        LookAtWatchesLocked();
        // Cleared after the watches were read, so their fresh messages count as seen too. A
        // message left behind by the filter or by a look without removal will not end the next
        // MsgWait; only something newer will.
        arrived = 0;
        bool found = false;
        for (auto* list : {&posted, &input}) {
            const auto at = std::find_if(list->begin(), list->end(), [&](const TEntry& entry) {
                return Matches(entry.message, window, first, last);
            });
            if (at == list->end()) continue;
            if (out) *out = at->message;
            if (remove) {
                // Re-arming waits for removal. A look that leaves the message in place must not
                // let the descriptor post a second one.
                if (at->watch >= 0)
                    for (auto& watch : watches)
                        if (watch.descriptor == at->watch) watch.armed = true;
                // Copied out because the entry is about to be erased and the key state is changed
                // only after the lock is released.
                stateKey = at->stateKey;
                stateDown = at->stateDown;
                lastTime = at->message.time;
                lastPoint = at->message.point;
                list->erase(at);
            }
            found = true;
            break;
        }
        if (!found) {
            // Timer messages are not stored but made on demand. The dummy message tests only the
            // number range, so a look for keys alone never takes a due timer.
            if (!Matches(THostMessage{0, kWMTimer}, 0, first, last) || timers.Count() == 0)
                return false;
            const uint32_t now = HostTickCount();
            const bool threadOnly = window == kHostThreadMessagesOnly;
            // Filter 0 and kHostThreadMessagesOnly both pass window 0. The second argument, true
            // only for filter 0, tells them apart.
            const THostTimer* due =
                timers.TakeDue(threadOnly ? 0 : window, window == 0, now, remove);
            if (!due) return false;
            const THostMessage message{due->window, kWMTimer,
                                       due->id,     static_cast<intptr_t>(due->procedure),
                                       now,         HostCursorPosition()};
            if (out) *out = message;
            if (remove) {
                lastTime = message.time;
                lastPoint = message.point;
            }
        }
    }
    // The key state follows the input the owner has taken.
    if (stateKey) NoteHostKeyInput(stateKey, stateDown, true);
    return true;
}

// Any wake-up leads to a new Peek, because the input that ended the wait may not match the filter,
// or may be a paint or a sent request with no message to give.
bool THostMessageQueue::Get(THostMessage* out, uintptr_t window, uint32_t first, uint32_t last) {
    THostMessage message;
    bool blocked = false;
    for (;;) {
        if (Peek(&message, window, first, last, kPMRemove)) break;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Tested only after a failed look, so a closed queue still hands out its matching
            // messages first.
            if (closed && sent.empty()) return false;
        }
        if (!blocked) {
            RestoreFloatUnitProgramMode();
            blocked = true;
        }
        // kQSAllInput (0x00FF) does not contain kQSAllPostMessage (0x0100), so that bit is added
        // separately.
        if (MsgWait(nullptr, 0, kHostInfinite, kQSAllInput | kQSAllPostMessage) == kHostWaitFailed)
            return false;
    }
    // The quit message is written out too, although the answer for it is false.
    if (out) *out = message;
    return message.message != kWMQuit;
}

uint32_t THostMessageQueue::MsgWait(THostEvent* const* events, uint32_t count, uint32_t timeoutMs,
                                    uint32_t wakeMask) {
    TWaitSource source(*this, wakeMask);
    return HostWaitWithSource(events, count, timeoutMs, &source);
}

// After one post, a query for kQSPostMessage answers 0x00080008. A second query without a look
// between answers 0x00080000: the message still waits but is no longer new. MsgWait reads the same
// arrived bits, so clearing them here affects it as well.
uint32_t THostMessageQueue::Status(uint32_t flags) {
    std::lock_guard<std::mutex> hold(lock);
    const uint32_t now = HostTickCount();
    LookAtWatchesLocked();
    LookAtTimersLocked(now);
    const uint32_t answer = (WaitingKindsLocked(now) & flags) << 16 | (arrived & flags);
    arrived &= ~flags;
    return answer;
}

bool THostMessageQueue::Translate(const THostMessage& message) {
    if (!IsKeyMessage(message.message)) return false;
    // A key up gives no character, but the answer is still true because it is a key message.
    if (message.message == kWMKeyUp || message.message == kWMSysKeyUp) return true;
    const uint32_t kind = message.message == kWMSysKeyDown ? kWMSysChar : kWMChar;
    std::u16string committed;
    // A note with empty text also ends here, so nothing is posted and the layout is not asked.
    if (TakeHostKeyText(message, &committed)) {
        // An input method's text for this key replaces the layout's character.
        std::lock_guard<std::mutex> hold(lock);
        if (closed) return true;
        for (char16_t unit : committed) {
            // Copying the key down keeps its window, key data, time and pointer position. Each
            // UTF-16 unit becomes its own message, so a character outside the basic plane arrives
            // as two.
            THostMessage made = message;
            made.message = kind;
            made.wParam = unit;
            posted.push_back({made, 0, false, -1});
        }
        if (!committed.empty()) {
            arrived |= kPostedKinds;
            WakeLocked();
        }
        return true;
    }
    THostKeyModifiers modifiers;
    modifiers.shift = HostKeyState(kVKShift) & kKeyStateDown;
    modifiers.control = HostKeyState(kVKControl) & kKeyStateDown;
    modifiers.alt = HostKeyState(kVKMenu) & kKeyStateDown;
    modifiers.capsLock = HostKeyState(kVKCapital) & kKeyStateToggled;
    modifiers.numLock = HostKeyState(kVKNumLock) & kKeyStateToggled;
    const char16_t character = HostKeyCharacter(static_cast<uint8_t>(message.wParam), modifiers);
    if (character == 0) return true;
    THostMessage made = message;
    made.message = kind;
    made.wParam = character;
    std::lock_guard<std::mutex> hold(lock);
    if (closed) return true;
    // A translation is never refused for room: it belongs to a key already taken.
    posted.push_back({made, 0, false, -1});
    arrived |= kPostedKinds;
    WakeLocked();
    return true;
}

// The 16-bit casts keep a negative coordinate inside its half: x = -1 and y = 2 give 0x0002FFFF,
// where a plain widening of x would fill the upper half as well.
uint32_t THostMessageQueue::MessagePos() const {
    return static_cast<uint32_t>(static_cast<uint16_t>(lastPoint.x)) |
           static_cast<uint32_t>(static_cast<uint16_t>(lastPoint.y)) << 16;
}

// Built on the first call, so the thread that makes it owns the queue until another calls
// BindToCurrentThread.
THostMessageQueue& HostMainQueue() {
    static THostMessageQueue queue;
    return queue;
}
