#include "runtime/application/dispatch/event_dispatcher.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/tests/exception_expect.h"
#include "host/alerts/beep.h"
#include "host/text/code_page.h"
#include "host/tests/kernel/pinned_ticks.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/tests/dispatch_fixture.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kCmdQuit = 0x71E04;
constexpr uint32_t kCmdLetter = 0x71E14;
constexpr uint32_t kCmdEnter = 0x71E24;
constexpr uint32_t kCmdReturn = 0x71E34;
constexpr intptr_t kExtended = intptr_t{1} << 24;

std::vector<uint32_t>& Received() {
    static std::vector<uint32_t> messages;
    return messages;
}

LRESULT Recording(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Received().push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

int gDialogLooks = 0;
LRESULT DialogFilter(int32_t code, WPARAM wParam, LPARAM lParam) {
    if (code == kMSGFDialogBox) ++gDialogLooks;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A selection whose flags and key answer the test sets.
class CTestSelection : public CSelection {
public:
    uint16_t SelFlags() const override { return flags; }
    int32_t HandleKeyEvent(bool, uint16_t key, uint8_t, TEventData*,
                           TShortcutDesc* shortcut) override {
        keys.push_back(key);
        hadShortcut.push_back(shortcut != nullptr);
        return answer;
    }
    uint16_t flags = 0;
    int32_t answer = kKeyNotHandled;
    std::vector<uint16_t> keys;
    std::vector<bool> hadShortcut;
};

// A module that records what it is asked and may handle or throw.
class CRecordingModule : public CDispatchModule {
public:
    CRecordingModule(std::vector<int>* log, int id, bool handles)
        : log(log), id(id), handles(handles) {}
    bool HandleEvent(TEventData*) override {
        log->push_back(id);
        if (throws) ThrowError(throws);
        return handles;
    }
    std::vector<int>* log;
    int id;
    bool handles;
    int32_t throws = 0;
};

class EventDispatchTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        WNDCLASSEXW c;
        c.lpfnWndProc = &Recording;
        c.lpszClassName = u"VorlanoEventDispatchTest";
        RegisterClassExW(&c);
        window = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup, 0, 0, 100, 80, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        shortcuts = new CShortcuts;
        app->SetShortcuts(shortcuts);
        shortcuts->Release();
        selection = new CTestSelection;
        hooks.selection = selection;
        hooks.viewFound_ = true;
        previousMouseCommand = gMouseCommandKeyEvent;
        gMouseCommandKeyEvent = nullptr;
        Received().clear();
    }
    void TearDown() override {
        gMouseCommandKeyEvent = previousMouseCommand;
        for (HHOOK h : hookHandles)
            UnhookWindowsHookEx(h);
        DestroyWindow(window);
        UnregisterClassW(u"VorlanoEventDispatchTest", nullptr);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        ResetHostKeyboardState();
        selection->Release();
        DispatchTest::TearDown();
    }

    bool Key(uint32_t key, uint8_t modifiers, intptr_t lParam = 0) {
        SetHostModifierKeys(modifiers);
        TEventData e{};
        e.hwnd = window;
        e.message = kWMKeyDown;
        e.wParam = key;
        e.lParam = lParam;
        return app->Dispatcher()->Dispatch(&e);
    }
    bool ReachedWindow(uint32_t message) const {
        for (uint32_t m : Received())
            if (m == message) return true;
        return false;
    }
    // The commands the shortcuts posted (the dispatcher is not started: they wait).
    std::vector<uint32_t> Posted() const {
        std::vector<uint32_t> tags;
        for (auto* e = dispatcher->MainQueue()->First(); e;
             e = reinterpret_cast<TMsgQueueElement*>(e->link.next))
            tags.push_back(e->message->MessageTag());
        return tags;
    }

    HWND window = nullptr;
    CShortcuts* shortcuts = nullptr;
    CTestSelection* selection = nullptr;
    TMouseCommandKeyEvent previousMouseCommand = nullptr;
    std::vector<HHOOK> hookHandles;
};

TEST_F(EventDispatchTest, AnUnassignedControlKeyBeepsAndIsSwallowedButControlAltIsDispatched) {
    const uint32_t beeps = HostBeepCount();
    EXPECT_FALSE(Key('Q', kKeyModControl));
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_FALSE(ReachedWindow(kWMKeyDown));
    // Control alone is no combination.
    EXPECT_TRUE(Key(kVKControl, kKeyModControl));
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    Received().clear();
    EXPECT_TRUE(Key('Q', kKeyModControl | kKeyModAlt));
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_TRUE(ReachedWindow(kWMKeyDown));
    // Assigned, the combination performs its command.
    shortcuts->AddShortcut('Q', kKeyModControl, kCmdQuit);
    Received().clear();
    EXPECT_TRUE(Key('Q', kKeyModControl));
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kCmdQuit}));
    EXPECT_FALSE(ReachedWindow(kWMKeyDown));
}

// A key typed in a window that keeps its owner waiting (a modal dialog over the frame) is that
// window's own: no shortcut acts on the document behind it, and the key reaches the window.
TEST_F(EventDispatchTest, AShortcutTypedInAWindowOverAWaitingOwnerIsTheWindowsKey) {
    shortcuts->AddShortcut('A', kKeyModControl, kCmdQuit);
    HWND dialog = CreateWindowExW(0, u"VorlanoEventDispatchTest", u"", kWSPopup, 10, 10, 50, 40,
                                  window, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    EnableWindow(window, false);
    SetHostModifierKeys(kKeyModControl);
    TEventData e{};
    e.hwnd = dialog;
    e.message = kWMKeyDown;
    e.wParam = 'A';
    const uint32_t beeps = HostBeepCount();
    app->Dispatcher()->Dispatch(&e);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(HostBeepCount(), beeps) << "not swallowed as an unassigned combination";
    EXPECT_TRUE(ReachedWindow(kWMKeyDown));
    // With the owner free again, the same key is the shortcut.
    EnableWindow(window, true);
    Received().clear();
    app->Dispatcher()->Dispatch(&e);
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kCmdQuit}));
    DestroyWindow(dialog);
}

// A host edit control that no selection of ours holds (a palette's field) keeps its editing
// keys: select all, cut, copy, paste and undo reach the control instead of the document's
// commands, and an unassigned Control key is not swallowed; other shortcuts stay shortcuts.
TEST_F(EventDispatchTest, AnEditControlThatNoSelectionHoldsKeepsItsEditingKeys) {
    ASSERT_TRUE(RegisterHostControlClasses());
    HWND field = CreateWindowExW(0, kEditClass, u"abc", kWSChild | kWSVisible, 0, 0, 60, 20, window,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    shortcuts->AddShortcut('A', kKeyModControl, kMsgSelSelectAll | 0x4);
    shortcuts->AddShortcut('X', kKeyModControl, kMsgSelCut);
    shortcuts->AddShortcut('Q', kKeyModControl, kCmdQuit);
    hooks.selection = nullptr;
    const uint32_t beeps = HostBeepCount();
    const auto key = [&](HWND into, uint32_t letter) {
        SetHostModifierKeys(kKeyModControl);
        TEventData e{};
        e.hwnd = into;
        e.message = kWMKeyDown;
        e.wParam = letter;
        app->Dispatcher()->Dispatch(&e);
    };
    for (uint32_t letter : {'A', 'X', 'C'}) {
        key(field, letter);
        EXPECT_TRUE(Posted().empty()) << char(letter);
    }
    EXPECT_EQ(HostBeepCount(), beeps) << "the field's own keys are not swallowed";
    key(field, 'Q');
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kCmdQuit})) << "not an editing key";
    // A window that is no edit control, and an edit control a selection holds, go on as ever.
    key(window, 'A');
    hooks.selection = selection;
    key(field, 'X');
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kCmdQuit, kMsgSelSelectAll | 0x4, kMsgSelCut}));
    DestroyWindow(field);
}

TEST_F(EventDispatchTest, ALetterInATextSelectionIsNeitherLookedUpNorGivenToTheDialog) {
    hookHandles.push_back(
        SetWindowsHookExW(kWHMsgFilter, &DialogFilter, nullptr, GetCurrentThreadId()));
    hooks.frontDialog = window;
    shortcuts->AddShortcut('A', 0, kCmdLetter);
    selection->flags = kSelTakesText;
    gDialogLooks = 0;
    EXPECT_TRUE(Key('A', 0));
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(selection->keys.empty()); // the selection's look is part of the shortcut step
    EXPECT_EQ(gDialogLooks, 0);
    EXPECT_TRUE(ReachedWindow(kWMKeyDown));
    // A selection without text: the letter is a shortcut.
    selection->flags = 0;
    EXPECT_TRUE(Key('A', 0));
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kCmdLetter}));
    // Without a shortcut the front dialog gets the key.
    EXPECT_TRUE(Key('B', 0));
    EXPECT_EQ(gDialogLooks, 1);
}

// Which window takes the dialog keys is asked for the keys alone: the desktop looks for the
// focus's window to answer, and the pointer's, timers' and painting's messages are many.
TEST_F(EventDispatchTest, OnlyTheKeyMessagesAskForTheWindowThatTakesTheDialogKeys) {
    hooks.frontDialog = window;
    TEventData e{};
    e.hwnd = window;
    for (const uint32_t message :
         {kWMMouseMove, kWMLButtonDown, kWMLButtonUp, kWMTimer, kWMPaint}) {
        SCOPED_TRACE(message);
        e.message = message;
        EXPECT_TRUE(app->Dispatcher()->Dispatch(&e));
        EXPECT_TRUE(ReachedWindow(message));
    }
    EXPECT_EQ(hooks.dialogLooks, 0);
    for (const uint32_t message : {kWMKeyDown, kWMChar, kWMKeyUp}) {
        SCOPED_TRACE(message);
        const int looks = hooks.dialogLooks;
        e.message = message;
        e.wParam = 'B';
        EXPECT_TRUE(app->Dispatcher()->Dispatch(&e));
        EXPECT_EQ(hooks.dialogLooks, looks + 1);
        EXPECT_TRUE(ReachedWindow(message)) << "no dialog key: the dialog dispatches it";
    }
}

TEST_F(EventDispatchTest, KeypadEnterIsKey4096AndDistinctFromReturn) {
    shortcuts->AddShortcut(kKeyKeypadEnter, 0, kCmdEnter);
    shortcuts->AddShortcut(kVKReturn, 0, kCmdReturn);
    EXPECT_TRUE(Key(kVKReturn, 0, kExtended));
    EXPECT_TRUE(Key(kVKReturn, 0));
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kCmdEnter, kCmdReturn}));
    EXPECT_EQ(selection->keys, (std::vector<uint16_t>{kKeyKeypadEnter, kVKReturn}));
    EXPECT_EQ(selection->hadShortcut, (std::vector<bool>{true, true}));
}

TEST_F(EventDispatchTest, TheSelectionAndTheMouseCommandAnswerBeforeTheShortcut) {
    shortcuts->AddShortcut('S', kKeyModControl, kCmdLetter);
    selection->answer = kKeyHandled;
    EXPECT_TRUE(Key('S', kKeyModControl));
    EXPECT_TRUE(Posted().empty());
    selection->answer = kKeyDropShortcut; // goes on without it: an unassigned Control key
    const uint32_t beeps = HostBeepCount();
    EXPECT_FALSE(Key('S', kKeyModControl));
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_TRUE(Posted().empty());
    // The mouse command answers first; the selection is asked only when it answers 0.
    static int commandLooks;
    commandLooks = 0;
    gMouseCommandKeyEvent = [](bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
        ++commandLooks;
        return kKeyHandled;
    };
    const size_t selectionLooks = selection->keys.size();
    EXPECT_TRUE(Key('S', kKeyModControl));
    EXPECT_EQ(commandLooks, 1);
    EXPECT_EQ(selection->keys.size(), selectionLooks);
}

TEST_F(EventDispatchTest, NotInFrontAKeyIsOnlyTranslatedAndDispatched) {
    app->SwitchSignal()->SetPending(true); // in the background
    shortcuts->AddShortcut('Q', kKeyModControl, kCmdQuit);
    const uint32_t beeps = HostBeepCount();
    EXPECT_TRUE(Key('Q', kKeyModControl));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(HostBeepCount(), beeps);
    EXPECT_TRUE(selection->keys.empty());
    EXPECT_TRUE(ReachedWindow(kWMKeyDown));
    app->SwitchSignal()->Alert();
}

// The keys as well: a tracker on a user thread sees them only this way, and keeps them from the
// program while its gesture lasts.
TEST_F(EventDispatchTest, MouseAndKeyMessagesReachTheTrackerFirst) {
    auto* tracker = new CObject;
    app->SetMouseTracker(tracker);
    hooks.trackerTakes = true;
    TEventData e{};
    e.hwnd = window;
    e.message = kWMLButtonDown;
    EXPECT_TRUE(app->Dispatcher()->Dispatch(&e));
    EXPECT_EQ(hooks.tracked, (std::vector<uint32_t>{kWMLButtonDown}));
    EXPECT_FALSE(ReachedWindow(kWMLButtonDown));
    hooks.trackerTakes = false;
    e.message = kWMLButtonUp;
    EXPECT_TRUE(app->Dispatcher()->Dispatch(&e));
    EXPECT_TRUE(ReachedWindow(kWMLButtonUp));
    shortcuts->AddShortcut('Q', kKeyModControl, kCmdQuit);
    hooks.trackerTakes = true;
    EXPECT_TRUE(Key('Q', kKeyModControl)); // Ctrl+Q, taken by the tracker: no quit
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(selection->keys.empty());
    EXPECT_FALSE(ReachedWindow(kWMKeyDown));
    EXPECT_EQ(hooks.tracked, (std::vector<uint32_t>{kWMLButtonDown, kWMLButtonUp, kWMKeyDown}));
    hooks.trackerTakes = false; // a tracker on the main thread, or none following the gesture
    EXPECT_TRUE(Key('Q', kKeyModControl));
    EXPECT_FALSE(Posted().empty());
    app->SetMouseTracker(nullptr);
    tracker->Release();
}

TEST_F(EventDispatchTest, CanBeShortcutKeepsKeysToTheSelectionByItsFlags) {
    struct Case {
        uint32_t key;
        intptr_t lParam;
        uint8_t modifiers;
        uint16_t flags;
        bool shortcut;
    };
    const Case cases[] = {
        {kVKTab, 0, 0, kSelKeepsTab, false},
        {kVKTab, 0, kKeyModShift, kSelKeepsTab, true},
        {kVKTab, 0, 0, 0, true},
        {kVKReturn, 0, 0, kSelKeepsReturn, false},
        {kVKReturn, kExtended, 0, kSelKeepsReturn, true},
        {kVKReturn, kExtended, 0, kSelKeepsEnter, false},
        {kVKReturn, 0, 0, kSelKeepsEnter, true},
        {'A', 0, 0, kSelTakesText, false},
        {'A', 0, kKeyModControl, kSelTakesText, true},
        {'A', 0, kKeyModAlt, kSelTakesText, true},
        {kVKF1, 0, 0, kSelTakesText, true},
    };
    CDispatcher* d = app->Dispatcher();
    for (const Case& c : cases) {
        TEventData e{};
        e.message = kWMKeyDown;
        e.wParam = c.key;
        e.lParam = c.lParam;
        EXPECT_EQ(d->CanBeShortcut(&e, c.modifiers, c.flags), c.shortcut)
            << c.key << " " << int(c.modifiers) << " " << c.flags;
    }
}

TEST_F(EventDispatchTest, ALaterModuleIsAskedFirstAndAFailureIsReported) {
    std::vector<int> log;
    auto* first = new CRecordingModule(&log, 1, false);
    auto* second = new CRecordingModule(&log, 2, true);
    CDispatcher* d = app->Dispatcher();
    d->AddDispatchModule(first);
    d->AddDispatchModule(second);
    TEventData e{};
    e.message = kWMNull;
    EXPECT_TRUE(d->Dispatch(&e));
    EXPECT_EQ(log, (std::vector<int>{2}));
    d->RemoveDispatchModule(second);
    log.clear();
    EXPECT_TRUE(d->Dispatch(&e)); // the first, then the standard module
    EXPECT_EQ(log, (std::vector<int>{1}));
    // A failure while dispatching is reported and answers false; the flags come back.
    first->throws = kStatusBadParameter;
    main->SetStateFlag(0x0100, true);
    EXPECT_FALSE(d->Dispatch(&e));
    EXPECT_EQ(main->StateFlags(), 0x0100);
    ASSERT_NE(app->WhyException(), nullptr);
    d->RemoveDispatchModule(first);
    first->Release();
    second->Release();
}

TEST_F(EventDispatchTest, GetNextEventGivesThePermissionUpAndReleasesAPendingException) {
    TEventData e{};
    EXPECT_FALSE(GetNextEvent(&e, false));
    PostMessageW(nullptr, kWMUser + 5, 0, 0);
    auto* pending = new CErrorException(kStatusBadParameter);
    main->SaveException(pending);
    pending->Release();
    ASSERT_TRUE(main->HasPendingException());
    EXPECT_TRUE(GetNextEvent(&e, false)); // taken before the exception came up
    EXPECT_EQ(e.message, kWMUser + 5);
    EXPECT_FALSE(main->HasPendingException());
    EXPECT_TRUE(loom->HoldsRunPermission());
    // Waiting, the main thread lets the other program threads run.
    HWND target = window; // a window of the main thread: its message goes to the main queue
    auto* poster = new CTestThread(
        loom, 0, [target](CTestThread*) { PostMessageW(target, kWMUser + 6, 0, 0); });
    EXPECT_TRUE(GetNextEvent(&e, true));
    EXPECT_EQ(e.message, kWMUser + 6);
    EXPECT_TRUE(loom->HoldsRunPermission());
    while (poster->Pending())
        main->Wait(poster, kWaitUninterruptible);
    poster->Release();
}

// Where the main thread's slice stands when it looks for messages or pauses, and whether the
// slice lasts there: through the tick of its end, not once a yield was asked for.
struct SliceCase {
    const char* name;
    uint32_t advance; // ticks since the slice began
    bool ended;       // a yield asked for at the next yield point
    bool lasts;
};
const SliceCase kSliceCases[] = {
    {"at its start", 0, false, true},
    {"at the tick of its end", kTimeSliceMs, false, true},
    {"a tick past its end", kTimeSliceMs + 1, false, false},
    {"ended", 0, true, false},
};
// Past half the tick count's range (a program running for weeks), where a difference read
// the wrong way round changes its sign.
constexpr uint32_t kLateTicks = 0x90000000u;

// A fresh slice of the main thread's own, another thread waiting for the permission, the clock
// where the case has it.
CTestThread* SliceBesideAWaitingThread(CLoom* loom, CThread* main, const SliceCase& c) {
    loom->ReleaseRunPermission();
    loom->RequestRunPermission(main);
    auto* other = new CTestThread(loom, 0, [](CTestThread*) {});
    // That thread itself, not just some thread, waits.
    while (!loom->WaitsForRunPermission(other))
        std::this_thread::yield();
    if (c.ended)
        loom->EndTimeSlice();
    else
        AdvanceHostTickCount(c.advance);
    return other;
}

// While its slice lasts the main thread keeps the permission for the messages waiting: a
// thread that gave it the permission (a long search at the end of its slice) runs again only
// after every waiting message was taken, not after each one.
TEST_F(EventDispatchTest, TheMainThreadKeepsThePermissionForWaitingMessagesWhileItsSliceLasts) {
    PinnedTicks clock(kLateTicks);
    for (const SliceCase& c : kSliceCases) {
        SCOPED_TRACE(c.name);
        CTestThread* other = SliceBesideAWaitingThread(loom, main, c);
        for (uint32_t i = 0; i < 3; ++i)
            PostMessageW(window, kWMUser + 10 + i, 0, 0);
        TEventData e{};
        std::vector<uint32_t> taken;
        std::vector<int> otherRuns;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(GetNextEvent(&e, false));
            taken.push_back(e.message);
            otherRuns.push_back(other->runs);
        }
        EXPECT_EQ(taken, (std::vector<uint32_t>{kWMUser + 10, kWMUser + 11, kWMUser + 12}));
        EXPECT_TRUE(loom->HoldsRunPermission());
        // A slice that is over gives way at the first message (the next slice keeps the rest).
        EXPECT_EQ(otherRuns, (c.lasts ? std::vector<int>{0, 0, 0} : std::vector<int>{1, 1, 1}));
        // With nothing left to take the permission goes to the other thread.
        EXPECT_FALSE(GetNextEvent(&e, false));
        while (other->Pending())
            main->Wait(other, kWaitUninterruptible);
        EXPECT_EQ(other->runs, 1);
        other->Release();
    }
}

// A pause in a long task of the main thread lets the others run only once its slice is over.
TEST_F(EventDispatchTest, APauseGivesTheOtherThreadsTheirTurnOnceTheSliceIsOver) {
    PinnedTicks clock(kLateTicks);
    for (const SliceCase& c : kSliceCases) {
        SCOPED_TRACE(c.name);
        CTestThread* other = SliceBesideAWaitingThread(loom, main, c);
        app->Pause();
        EXPECT_EQ(other->runs, c.lasts ? 0 : 1);
        EXPECT_TRUE(loom->HoldsRunPermission());
        while (other->Pending())
            main->Wait(other, kWaitUninterruptible);
        other->Release();
    }
}

TEST(InputEncoding, TheKeyboardsCodePageChoosesTheEncoding) {
    struct Case {
        const char* locale;
        int16_t encoding;
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", 0x2CC},
        {"el_GR", 0x2A1},
        {"ja_JP.UTF-8", static_cast<int16_t>(0xA101)},
        {"th_TH", 0x2DE},
        {"en_US.UTF-8", 0x200},
        {"C", 0x200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDispatcher::EncodingOfCodePage(CodePageOfLocale(c.locale)), c.encoding)
            << c.locale;
    EXPECT_EQ(CDispatcher::EncodingOfCodePage(437), 0x200); // a code page without an entry
    // Read once from the environment's locale.
    const char* before = std::getenv("LC_ALL");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    auto* d = new CDispatcher;
    EXPECT_EQ(d->InputEncoding(), 0x2CC);
    setenv("LC_ALL", "el_GR.UTF-8", 1);
    EXPECT_EQ(d->InputEncoding(), 0x2CC); // kept
    d->Release();
    if (saved)
        setenv("LC_ALL", saved->c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(WinCharEvents, CharactersComeInOrderAndTheirNodesAreReused) {
    TWinCharEvents chars;
    TEventData m{};
    for (const char16_t ch : {u'a', u'b', u'c'}) {
        m.wParam = 0x10000 | ch; // only the low 16 bits are the character
        m.lParam = ch;
        chars.AppendChar(m);
    }
    EXPECT_EQ(chars.MoreChars(), 3);
    std::u16string got;
    while (chars.PlusPlus()) {
        got += static_cast<char16_t>(chars.Char());
        EXPECT_EQ(chars.CharFlags(), kCharEventFlags);
        EXPECT_EQ(chars.CurrentLParam(), static_cast<intptr_t>(chars.Char()));
    }
    EXPECT_EQ(got, u"abc");
    EXPECT_EQ(chars.NodesMade(), 3);
    for (int i = 0; i < 3; ++i)
        chars.AppendChar(m);
    chars.SetEncoding(0x2CC);
    chars.Reset();
    EXPECT_EQ(chars.MoreChars(), 0);
    EXPECT_EQ(chars.Encoding(), 0);
    chars.AppendChar(m);
    EXPECT_EQ(chars.NodesMade(), 3); // all from the free list
}

TEST_F(EventDispatchTest, TheDispatcherLendsOneCharEventsAtATime) {
    CDispatcher* d = app->Dispatcher();
    TWinCharEvents* a = d->AcquireCharEvents();
    EXPECT_EQ(a->Encoding(), d->InputEncoding());
    d->ReleaseCharEvents(a);
    TWinCharEvents* b = d->AcquireCharEvents();
    EXPECT_EQ(b, a); // the cached one
    TWinCharEvents* c = d->AcquireCharEvents();
    EXPECT_NE(c, b);
    d->ReleaseCharEvents(b);
    d->ReleaseCharEvents(c); // the cache is full: deleted
}

} // namespace

namespace {

// A module that notes the running thread's undo group while it handles an event.
class CGroupNotingModule : public CDispatchModule {
public:
    bool HandleEvent(TEventData*) override {
        CUIThread* thread = CUIThread::Current();
        groups.push_back(thread ? thread->UndoGroupId() : 0);
        return true;
    }
    std::vector<int16_t> groups;
};

// Each event is handled in an undo group of its own: the changes one key or click makes where it
// is handled undo as one step, apart from the previous event's (without the group every change
// made on the main thread joined one step for ever).
TEST_F(EventDispatchTest, EachEventIsHandledInAnUndoGroupOfItsOwn) {
    auto* module = new CGroupNotingModule;
    CDispatcher* d = app->Dispatcher();
    d->AddDispatchModule(module);
    TEventData e{};
    e.message = kWMNull;
    EXPECT_TRUE(d->Dispatch(&e));
    EXPECT_TRUE(d->Dispatch(&e));
    ASSERT_EQ(module->groups.size(), 2u);
    EXPECT_GT(module->groups[0], 0);
    EXPECT_GT(module->groups[1], 0);
    EXPECT_NE(module->groups[0], module->groups[1]);
    EXPECT_EQ(main->UndoGroupId(), 0) << "closed after the event";
    d->RemoveDispatchModule(module);
    module->Release();
}

} // namespace
