/*
 * Checks the desktop's input helpers against host state that the tests set up themselves: click
 * counting, key and button state, window class records, the module file name and the capture of
 * shortcut keys, along with two pure helpers for text and angles. Input enters in two ways:
 * NoteHostKeyInput changes the host's key state directly, while THostEventSource feeds the main
 * queue that a capture reads. For a capture the held keys must be fed before the key itself. Key
 * state, click series and queue outlast a test, so the fixtures clear them. The last test captures
 * from a second thread while the main thread serves the queue.
 */
#include "desktop/services/input_state.h"

#include "core/kernel/exception.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/files/program_folder.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"
#include "desktop/windows/shortcut_key.h"
#include "components/commands/command_wrapper.h"
#include "runtime/tests/loom_fixture.h"

#include <string>
#include <vector>

namespace {

// Clears the click series and the key state both before and after each test, so that neither an
// earlier test nor this one can leave a held key or a half-counted series behind.
class InputStateTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ResetMultiClick();
        ResetHostKeyboardState();
    }
    void TearDown() override {
        ResetMultiClick();
        ResetHostKeyboardState();
        MSG m;
        // Takes out whatever is still queued, for any window of the thread, so that the next
        // capture does not read this test's keys.
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        KernelTest::TearDown();
    }
    // Consumes the reference it is given, so a returned string can be passed straight in. A null
    // string reads as "(none)" and does not crash the test.
    static std::string Text(CStr* s) {
        std::string t = s ? s->ToUTF8() : "(none)";
        if (s) s->Release();
        return t;
    }
};

// Made-up handles that are only compared with each other; no window call is made with them.
HWND const kWindowA = reinterpret_cast<HWND>(uintptr_t{0xA0});
HWND const kWindowB = reinterpret_cast<HWND>(uintptr_t{0xB0});

// The rows run in sequence and each depends on the series the rows before it left, so they cannot
// be reordered. Distance is measured from the first click of a series: x = 14 is one pixel from
// the press at 13 but four from the anchor at 10, so the count starts over.
TEST_F(InputStateTest, ClicksCountWithinTheDoubleClickTimeAndThreePixels) {
    struct Click {
        uint32_t message;
        POINT point;
        uint32_t time;
        HWND window;
        int32_t count;
    };
    // One tick under the limit. The press at 1300 + soon still counts; the next comes soon + 1
    // ticks later, exactly the double-click time, and is already too late.
    const uint32_t soon = VHDoubleClickTicks() - 1;
    const Click clicks[] = {
        {kWMLButtonDown, {10, 10}, 1000, kWindowA, 1},
        {kWMLButtonDblClk, {10, 10}, 1100, kWindowA, 2},
        {kWMLButtonDown, {13, 7}, 1200, kWindowA, 3},                 // 3 pixels still count
        {kWMMouseMove, {50, 50}, 1250, kWindowA, 3},                  // not a press: unchanged
        {kWMLButtonDown, {14, 10}, 1300, kWindowA, 1},                // 4 pixels from the anchor
        {kWMLButtonDown, {14, 10}, 1300 + soon, kWindowA, 2},         // just within the time
        {kWMLButtonDown, {14, 10}, 1300 + 2 * soon + 1, kWindowA, 1}, // too late
        {kWMRButtonDown, {14, 10}, 1300 + 2 * soon + 2, kWindowA, 1}, // another button
        {kWMRButtonDown, {14, 10}, 1300 + 2 * soon + 3, kWindowB, 1}, // another window
        {kWMRButtonDown, {14, 10}, 1300 + 2 * soon + 4, kWindowB, 2},
    };
    for (const Click& c : clicks)
        EXPECT_EQ(CountMouseClicks(c.message, c.point, c.time, c.window), c.count)
            << std::hex << c.message << std::dec << " at " << c.time;
    // Reads the count of the last press without counting a new one.
    EXPECT_EQ(CurrentClickCount(), 2);

    // After a reset a double click starts a new series.
    ResetMultiClick();
    // The count comes from the series and not from the message: a double-click message with no
    // series before it is still a first click.
    EXPECT_EQ(CountMouseClicks(kWMRButtonDblClk, {14, 10}, 9000, kWindowB), 1);
    EXPECT_EQ(CountMouseClicks(kWMRButtonDblClk, {14, 10}, 9001, kWindowB), 2);
}

TEST_F(InputStateTest, KeyAndButtonStateComeFromTheHost) {
    NoteHostKeyInput(kVKLMenu, true, false);
    NoteHostKeyInput(kVKControl, true, false);
    EXPECT_TRUE(IsCommandKeyDown());
    EXPECT_FALSE(IsOptionKeyDown());
    EXPECT_TRUE(IsControlKeyDown());
    EXPECT_FALSE(IsShiftKeyDown());
    EXPECT_FALSE(IsAlphaLockKeyDown());
    SetHostModifierKeys(kModifierCapsLock);
    EXPECT_TRUE(IsAlphaLockKeyDown());
    NoteHostKeyInput(kVKRButton, true, true);
    // A button is named by its press message. The release message of the same held button answers
    // false.
    EXPECT_TRUE(IsButtonDown(kWMRButtonDown));
    EXPECT_FALSE(IsButtonDown(kWMLButtonDown));
    EXPECT_FALSE(IsButtonDown(kWMRButtonUp));
}

// Cuts either the single ellipsis character or three closing dots, and only if something is left:
// "..." alone stays whole, while "...." loses its last three and becomes ".".
TEST_F(InputStateTest, StripEllipsisCutsOnlyAClosingEllipsis) {
    struct Case {
        const char16_t* text;
        const char* expected;
        bool itself;
    };
    const Case cases[] = {
        {u"Save\u2026", "Save", false}, {u"Open...", "Open", false},
        {u"...", "...", true},          {u"\u2026", "\u2026", true},
        {u"Print", "Print", true},      {u"A..", "A..", true},
        {u"....", ".", false},          {u"", "", true},
    };
    for (const Case& c : cases) {
        auto* text = new CStr(c.text);
        CStr* result = StripEllipsis(text);
        // With nothing to cut, the same object comes back, not a copy.
        EXPECT_EQ(result == text, c.itself) << c.expected;
        EXPECT_EQ(Text(result), c.expected);
        // Text released the result, so a count of one shows that the function returns a reference
        // of its own even when it returns its argument.
        EXPECT_EQ(text->RefCount(), 1);
        text->Release();
    }
}

TEST_F(InputStateTest, ArcAnglesRunFromTheRightCounterclockwise) {
    struct Case {
        int32_t x;
        int32_t y;
        int16_t angle;
    };
    // The square's centre is (50, 50) and y grows downward, so the point (50, 0) lies above it and
    // gives 90. Straight left is -180, not 180.
    const Case cases[] = {
        {100, 50, 0}, {50, 0, 90}, {0, 50, -180}, {50, 100, -90}, {100, 0, 45}, {0, 100, -135},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArcAngleOfPoint(RECT{0, 0, 100, 100}, c.x, c.y), c.angle) << c.x << "," << c.y;
    // The centre's halves are truncated toward zero.
    EXPECT_EQ(ArcAngleOfPoint(RECT{-5, 0, 0, 10}, 5, 5), 0);
}

// Does what the default procedure does but has another address, so the test can tell a procedure
// copied from the registered class from the fallback.
LRESULT KeptProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(InputStateTest, PrepareWNDCLASSKeepsAnExistingClassButForTheInstance) {
    WNDCLASSEXW description;
    description.style = kCSDblClks;
    description.lpfnWndProc = KeptProcedure;
    description.hCursor =
        LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{kIDCIBeam}));
    description.lpszClassName = u"PrepareWNDCLASSTest";
    ASSERT_NE(RegisterClassExW(&description), 0);
    HINSTANCE const before = gActInstance;
    // A made-up instance, only compared, which shows that the record takes its instance from this
    // global and not from the registered class. It is put back before the test ends, as other code
    // reads it too.
    gActInstance = reinterpret_cast<HINSTANCE>(uintptr_t{0x1234});

    TWndClassPB record;
    PrepareWNDCLASS(&record, u"PrepareWNDCLASSTest", nullptr);
    EXPECT_EQ(record.lpfnWndProc, KeptProcedure);
    EXPECT_EQ(record.style, kCSDblClks);
    EXPECT_EQ(record.hCursor, description.hCursor);
    EXPECT_EQ(record.hInstance, gActInstance);

    // The record is used again on purpose: an unknown class must overwrite everything the first
    // call filled in, down to the procedure and the style.
    PrepareWNDCLASS(&record, u"NoSuchClass", nullptr);
    EXPECT_EQ(record.lpfnWndProc, DefWindowProcW);
    EXPECT_EQ(record.style, 0u);
    EXPECT_EQ(record.hInstance, gActInstance);
    EXPECT_NE(record.hCursor, nullptr);
    // The name asked for is not put into the record, so a caller has to set one before registering
    // it.
    EXPECT_EQ(record.lpszClassName, nullptr);
    EXPECT_EQ(record.cbSize, sizeof(TWndClassPB));

    gActInstance = before;
    EXPECT_TRUE(UnregisterClassW(u"PrepareWNDCLASSTest", nullptr));
}

TEST_F(InputStateTest, TheModuleFileIsTheRunningProgramsOwn) {
    // Starts with other text, so that the check below sees it replaced and not appended to.
    auto* name = new CStr("stale");
    const int32_t length = VHGetModuleFileName(nullptr, name);
    const std::string file = ProgramFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(name->ToUTF8(), file);
    // The length counts UTF-16 units, not the UTF-8 bytes of the path: an "é" is two bytes but one
    // unit.
    EXPECT_EQ(length, static_cast<int32_t>(name->ToUTF16().size()));
    // An unknown module gives length 0 and empties the string, so the path from the call before
    // cannot be taken for an answer.
    EXPECT_EQ(VHGetModuleFileName(reinterpret_cast<HINSTANCE>(uintptr_t{0x77}), name), 0);
    EXPECT_TRUE(name->IsEmpty());
    name->Release();
}

// Shift with S still types a letter and is refused, while Control or Alt with a letter is
// accepted. F5 types nothing and needs no modifier. Tab alone is refused, but Shift with Tab is a
// shortcut that carries the tab character.
TEST_F(InputStateTest, OnlyKeysThatTypeNoCharacterAloneBecomeShortcuts) {
    struct Case {
        std::vector<uint8_t> held;
        uint8_t key;
        int32_t status;
        uint8_t modifiers;
        uint8_t character;
    };
    const Case cases[] = {
        {{kVKControl}, 'S', 0, kShortcutControl, 'S'},
        {{}, kVKF1 + 4, 0, 0, 0}, // F5
        {{kVKShift}, kVKTab, 0, kShortcutShift, '\t'},
        {{kVKMenu, kVKShift}, 'K', 0, kShortcutAlt | kShortcutShift, 'K'},
        {{}, kVKTab, kStatusNotAShortcut, 0, 0},
        {{}, 'S', kStatusNotAShortcut, 0, 0},
        {{kVKShift}, 'S', kStatusNotAShortcut, 0, 0},
    };
    for (const Case& c : cases) {
        // The keys are queued before the capture begins, so AskForShortcutKey finds them waiting
        // and no user is needed.
        THostEventSource source{HostMainQueue()};
        for (uint8_t key : c.held)
            source.KeyDown(key);
        source.KeyDown(c.key);
        int32_t status = 0;
        TShortcutKey got;
        try {
            got = AskForShortcutKey();
        } catch (CException* e) {
            // The tag is checked before the cast, because only this class carries an error code;
            // any other exception is reported as -1.
            status = e->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(e)->ErrorCode()
                         : -1;
            e->Release();
        }
        EXPECT_EQ(status, c.status) << int{c.key};
        // After an exception nothing was assigned to got, so its fields are compared only on
        // success.
        if (status == 0) {
            EXPECT_EQ(got.virtualKey, c.key);
            EXPECT_EQ(got.modifiers, c.modifiers) << int{c.key};
            EXPECT_EQ(got.character, c.character) << int{c.key};
        }
        for (uint8_t key : c.held)
            source.KeyUp(key);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        // The key under test gets no KeyUp, so the reset is what keeps it from being held in the
        // next case.
        ResetHostKeyboardState();
    }
}

TEST_F(InputStateTest, TheShortcutEditorCapturesThroughTheKeyWindow) {
    // This is a function pointer that is called below, so a null one must stop the test here.
    ASSERT_NE(gCaptureShortcutKey, nullptr);
    THostEventSource source{HostMainQueue()};
    source.KeyDown(kVKMenu);
    source.KeyDown(kVKF1 + 1);
    TCapturedKey key;
    EXPECT_TRUE(gCaptureShortcutKey(&key));
    EXPECT_EQ(key.modifiers, kShortcutAlt);
    // kVKF1 + 1 is F2, which types nothing, hence the character 0 below.
    EXPECT_EQ(key.key, kVKF1 + 1);
    EXPECT_EQ(key.character, 0);
    source.KeyUp(kVKF1 + 1);
    source.KeyUp(kVKMenu);
}

// A program thread that cannot ask for the user itself captures a key all the same: it waits
// for the front as every dialog's thread does.
class ShortcutKeyThreadTest : public LoomTest {
protected:
    // The key state and the main queue are not part of the thread fixture, so they are cleared
    // here before it is taken down.
    void TearDown() override {
        ResetHostKeyboardState();
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        LoomTest::TearDown();
    }
};

TEST_F(ShortcutKeyThreadTest, APlainThreadCapturesAKey) {
    THostEventSource source{HostMainQueue()};
    source.KeyDown(kVKControl);
    source.KeyDown('S');
    // Starts at a non-zero value, so only a capture that returned normally can make it 0.
    int32_t status = 1;
    TShortcutKey got;
    // The exception is caught inside the thread's own body and leaves it only as a status. The
    // main thread reads status and got after Join, when the thread has finished writing them.
    auto* thread = new CTestThread(loom, kMainThreadPriority, [&](CTestThread*) {
        try {
            got = AskForShortcutKey();
            status = 0;
        } catch (CException* e) {
            status = e->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(e)->ErrorCode()
                         : -1;
            e->Release();
        }
    });
    // The main thread serves the capture while it waits for the thread.
    Join(thread);
    thread->Release();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got.virtualKey, 'S');
    EXPECT_EQ(got.modifiers, kShortcutControl);
    source.KeyUp('S');
    source.KeyUp(kVKControl);
}

} // namespace
