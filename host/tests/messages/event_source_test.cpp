/*
 * Follows keyboard and mouse input from an event source into a message queue and out again, and
 * also checks the key tables, the choice between display and headless, and the alert log. The
 * source posts input to the queue; removing a message updates the key state that goes with it, and
 * translating a key down adds the character message. Key state, pointer, tick counter, environment
 * variables and alert log are shared by the process, so the tests reset them or put them back.
 */
#include "host/alerts/alert_log.h"
#include "host/alerts/beep.h"
#include "host/input/cursor.h"
#include "host/messages/event_source.h"
#include "host/input/keyboard_layout.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uintptr_t kWindow = 0x4000;

// A headless source into a queue of its own; the key state and the pointer, which are the
// process's, are put back afterwards.
class EventSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHostKeyboardState();
        savedCursor = HostCursorPosition();
        // A standing counter gives each message the time 500, which the tests can compare exactly.
        PinHostTickCount(true, 500);
        // Key calls name no window; their messages go to the one with the focus.
        source.SetFocus(kWindow);
    }
    void TearDown() override {
        PinHostTickCount(false);
        ResetHostKeyboardState();
        SetHostCursorPosition(savedCursor);
    }
    // Takes every message, translating key downs as the dispatch does.
    std::vector<THostMessage> TakeTranslated() {
        std::vector<THostMessage> taken;
        THostMessage m;
        while (queue.Peek(&m, 0, 0, 0, kPMRemove)) {
            // Translating before the next Peek matters: the character is to come out right behind
            // its key down, ahead of input that was injected earlier and still waits, such as the
            // key up.
            queue.Translate(m);
            taken.push_back(m);
        }
        return taken;
    }
    std::u16string TypedText() {
        std::u16string text;
        // Collects both plain characters and those typed with Alt, and drops the key messages
        // around them.
        for (const auto& m : TakeTranslated())
            if (m.message == kWMChar || m.message == kWMSysChar)
                text += static_cast<char16_t>(m.wParam);
        return text;
    }

    // Declared before the source, which is built on it and so is also destroyed before it.
    THostMessageQueue queue;
    THostEventSource source{queue};
    THostPoint savedCursor;
};

TEST_F(EventSourceTest, InjectedInputComesOutInOrderAsWindowsMessages) {
    source.KeyDown(kVKLShift);
    source.KeyDown('A');
    source.KeyUp('A');
    source.KeyUp(kVKLShift);
    source.MouseMove(kWindow, {10, 20});
    source.MouseButton(kWindow, THostMouseButton::kLeft, true, {11, 21});
    source.MouseButton(kWindow, THostMouseButton::kLeft, false, {11, 21});
    source.MouseWheel(kWindow, -120, {11, 21});
    source.Characters(u"\u00E9");
    source.KeyDown(kVKRight);

    struct Expected {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    // A key's lParam has the repeat count in its low word, the scan code above it and flags on
    // top: 'A' has scan code 0x1E, so its down is 0x001E0001 and its up, with the two top bits
    // set, 0xC01E0001. The right arrow is 0x4D with the extended bit, 0x014D0001. For the mouse it
    // is y over x, so {10, 20} gives 0x0014000A. The wheel's -120 sits in the high word of wParam
    // as 0xFF88. The left Shift arrives under the general Shift code.
    const Expected expected[] = {
        {kWMKeyDown, kVKShift, 0x002A0001},
        {kWMKeyDown, 'A', 0x001E0001},
        {kWMChar, 'A', 0x001E0001},
        {kWMKeyUp, 'A', static_cast<intptr_t>(0xC01E0001u)},
        {kWMKeyUp, kVKShift, static_cast<intptr_t>(0xC02A0001u)},
        {kWMMouseMove, 0, 0x0014000A},
        {kWMLButtonDown, kMKLButton, 0x0015000B},
        {kWMLButtonUp, 0, 0x0015000B},
        {kWMMouseWheel, 0xFF880000u, 0x0015000B},
        {kWMChar, 0xE9, 1},
        {kWMKeyDown, kVKRight, 0x014D0001},
    };
    const auto taken = TakeTranslated();
    // Stops the test on a wrong count, so the loop below cannot read past the expected table.
    ASSERT_EQ(taken.size(), std::size(expected));
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].message, expected[i].message) << i;
        EXPECT_EQ(taken[i].wParam, expected[i].wParam) << i;
        EXPECT_EQ(taken[i].lParam, expected[i].lParam) << i;
        EXPECT_EQ(taken[i].time, 500u) << i;
    }
    EXPECT_EQ(taken[0].window, kWindow);
    // Entry 6 is the left button's press; the pointer also stays where the last mouse event put
    // it.
    EXPECT_EQ(taken[6].point, (THostPoint{11, 21}));
    EXPECT_EQ(HostCursorPosition(), (THostPoint{11, 21}));
}

TEST_F(EventSourceTest, KeyStateFollowsTheInputTaken) {
    source.KeyDown(kVKRShift);
    // Arrived, not yet taken.
    EXPECT_TRUE(HostAsyncKeyState(kVKShift) & kKeyStateDown);
    EXPECT_TRUE(HostAsyncKeyState(kVKRShift) & kKeyStateDown);
    // There are two views of the keys: the asynchronous one changes when input arrives, the other
    // when its message is removed. A Peek that leaves the message in place does not change the
    // second one either.
    EXPECT_FALSE(HostKeyState(kVKShift) & kKeyStateDown);
    THostMessage m;
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMNoRemove));
    EXPECT_FALSE(HostKeyState(kVKShift) & kKeyStateDown);
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMRemove));
    EXPECT_TRUE(HostKeyState(kVKShift) & kKeyStateDown);
    // The message itself says just Shift, yet the state still knows that it was the right one.
    EXPECT_TRUE(HostKeyState(kVKRShift) & kKeyStateDown);
    EXPECT_FALSE(HostKeyState(kVKLShift) & kKeyStateDown);
    EXPECT_EQ(HostModifierKeys(), kModifierShift);

    // Caps Lock toggles on its downs; a held key repeats without toggling.
    source.KeyDown(kVKCapital);
    // No release came in between, so this is a repeat: it carries the flag for a key that was
    // already down and does not toggle a second time.
    source.KeyDown(kVKCapital);
    source.KeyUp(kVKCapital);
    const auto taken = TakeTranslated();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[1].lParam & kKeyWasDown, kKeyWasDown);
    // An exact match: the toggle is on and the key itself is up again.
    EXPECT_EQ(HostKeyState(kVKCapital), kKeyStateToggled);
    EXPECT_EQ(HostModifierKeys(), kModifierShift | kModifierCapsLock);

    source.MouseButton(kWindow, THostMouseButton::kRight, true, {0, 0});
    // The messages are of no interest here, but taking them is what moves the key state on.
    TakeTranslated();
    EXPECT_TRUE(HostKeyState(kVKRButton) & kKeyStateDown);
    source.KeyUp(kVKRShift);
    source.MouseButton(kWindow, THostMouseButton::kRight, false, {0, 0});
    TakeTranslated();
    EXPECT_FALSE(HostKeyState(kVKShift) & kKeyStateDown);
    EXPECT_FALSE(HostKeyState(kVKRButton) & kKeyStateDown);
}

// A modifier whose release went to a window that is not the program's (Ctrl+S opened the
// system's file chooser, which took the Ctrl release) goes up once the window system says it is
// no longer held: an 'a' typed into the document then is an 'a', not Ctrl+A. Modifiers still
// held stay down.
TEST_F(EventSourceTest, AModifierReleasedInAnotherWindowGoesUpWhenNoLongerHeld) {
    source.KeyDown(kVKLControl);
    source.KeyDown(kVKRShift);
    TakeTranslated();
    ASSERT_EQ(HostModifierKeys(), kModifierControl | kModifierShift);
    // The argument names the modifiers still held. Shift is among them and stays down; Control is
    // not and goes up in both views of the keys.
    ReleaseHostModifiersNotHeld(kModifierShift);
    EXPECT_EQ(HostModifierKeys(), kModifierShift);
    EXPECT_FALSE(HostKeyState(kVKLControl) & kKeyStateDown);
    EXPECT_FALSE(HostAsyncKeyState(kVKControl) & kKeyStateDown);
    EXPECT_TRUE(HostKeyState(kVKRShift) & kKeyStateDown);
    ReleaseHostModifiersNotHeld(0);
    EXPECT_EQ(HostModifierKeys(), 0);
    source.KeyDown('A');
    const auto taken = TakeTranslated();
    bool typed = false;
    // With Control still down the same key would give the character 0x01, not a plain 'a'.
    for (const THostMessage& m : taken)
        if (m.message == kWMChar) typed = m.wParam == u'a';
    EXPECT_TRUE(typed);
}

TEST_F(EventSourceTest, KeysTranslateByTheUSTable) {
    struct Case {
        std::vector<uint8_t> held;
        uint8_t key;
        std::u16string text;
    };
    // Shift and Caps Lock cancel out for a letter. Control turns 'A' into 0x01 and Return from \r
    // into \n, while Control and Alt together type nothing. The keypad's 5 needs Num Lock to give
    // a digit, whereas its multiply key types without it. Arrows and function keys have no text.
    const Case cases[] = {
        {{}, 'A', u"a"},
        {{kVKShift}, 'A', u"A"},
        {{kVKCapital}, 'A', u"A"},
        {{kVKCapital, kVKShift}, 'A', u"a"},
        {{kVKControl}, 'A', u"\x01"},
        {{kVKMenu}, 'A', u"a"},
        {{kVKControl, kVKMenu}, 'A', u""},
        {{kVKShift}, '1', u"!"},
        {{}, kVKOem1, u";"},
        {{kVKShift}, kVKOem7, u"\""},
        {{}, kVKReturn, u"\r"},
        {{kVKControl}, kVKReturn, u"\n"},
        {{kVKControl}, kVKOem4, u"\x1B"},
        {{kVKNumLock}, kVKNumpad0 + 5, u"5"},
        {{}, kVKNumpad0 + 5, u""},
        {{}, kVKMultiply, u"*"},
        {{}, kVKLeft, u""},
        {{}, kVKF1, u""},
        {{}, kVKSpace, u" "},
    };
    for (const auto& c : cases) {
        // The keys of the previous case are still down, since they are not released.
        ResetHostKeyboardState();
        for (uint8_t key : c.held) {
            source.KeyDown(key);
            // Caps Lock and Num Lock are toggles: pressed once, released, they stay on.
            if (key == kVKCapital || key == kVKNumLock) source.KeyUp(key);
        }
        // Throws away what the held keys produced, so that the text below comes from the tested
        // key alone, and at the same time makes them count as held, as the key state follows the
        // messages taken.
        TakeTranslated();
        source.KeyDown(c.key);
        EXPECT_EQ(TypedText(), c.text) << int(c.key) << " with " << c.held.size();
    }
}

// The keypad's Enter is Return told as the extended key, up and down; the main Return is not.
TEST_F(EventSourceTest, TheKeypadEnterIsTheExtendedReturn) {
    for (const bool keypad : {false, true}) {
        TakeTranslated();
        source.KeyDown(kVKReturn, keypad);
        source.KeyUp(kVKReturn, keypad);
        int keys = 0;
        for (const auto& m : TakeTranslated()) {
            // The down also yields a character message, which is not checked here.
            if (m.message != kWMKeyDown && m.message != kWMKeyUp) continue;
            ++keys;
            EXPECT_EQ(m.wParam, kVKReturn);
            EXPECT_EQ((static_cast<uint32_t>(m.lParam) & kKeyExtended) != 0, keypad) << keypad;
        }
        // Guards against a loop that found no key messages and so compared nothing.
        EXPECT_EQ(keys, 2) << keypad;
    }
}

TEST_F(EventSourceTest, AltMakesSystemKeysAndCharacters) {
    source.KeyDown(kVKMenu);
    source.KeyDown('F');
    source.KeyUp('F');
    source.KeyUp(kVKMenu);
    source.KeyDown(kVKF10);
    std::vector<uint32_t> messages;
    for (const auto& m : TakeTranslated())
        messages.push_back(m.message);
    // Keys pressed with Alt, and Alt itself, come as system messages, and so does the character.
    // F10 is a system key on its own: Alt is already up when it is pressed, and it gives no
    // character.
    EXPECT_EQ(messages, (std::vector<uint32_t>{kWMSysKeyDown, kWMSysKeyDown, kWMSysChar,
                                               kWMSysKeyUp, kWMSysKeyUp, kWMSysKeyDown}));
}

TEST(KeyboardLayout, MapsKeysScanCodesAndCharacters) {
    struct Case {
        uint32_t code, mapType, answer;
    };
    // Scan code 0x2A maps to the general Shift with the plain map and to the left one with the
    // extended map. Keys without a character, codes out of range and the unknown map type 9 answer
    // 0.
    const Case cases[] = {
        {'A', kMapVKToScan, 0x1E},
        {kVKShift, kMapVKToScan, 0x2A},
        {kVKRShift, kMapVKToScan, 0x36},
        {kVKReturn, kMapVKToScan, 0x1C},
        {0x1E, kMapScanToVK, 'A'},
        {0x2A, kMapScanToVK, kVKShift},
        {0x2A, kMapScanToVKEx, kVKLShift},
        {0x36, kMapScanToVKEx, kVKRShift},
        {'A', kMapVKToChar, 'A'},
        {'7', kMapVKToChar, '7'},
        {kVKOem1, kMapVKToChar, ';'},
        {kVKReturn, kMapVKToChar, 0x0D},
        {kVKTab, kMapVKToChar, 0x09},
        {kVKShift, kMapVKToChar, 0},
        {kVKLeft, kMapVKToChar, 0},
        {0x1234, kMapVKToScan, 0},
        {'A', 9, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostMapVirtualKey(c.code, c.mapType), c.answer) << c.code << " " << c.mapType;
    bool extended = false;
    // The flag that tells the Delete key from the keypad key is answered apart from the scan code,
    // which stays 0x53.
    EXPECT_EQ(HostScanCodeOfKey(kVKDelete, &extended), 0x53);
    EXPECT_TRUE(extended);
    EXPECT_EQ(HostKeyboardCodePage(), 1252);
    EXPECT_EQ(HostKeyboardCodePageBits(), 1u);
}

TEST(DisplayChoice, HeadlessWithoutADisplayOrWhenAsked) {
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* value = std::getenv(names[i]);
        // An unset variable and an empty one are told apart, so that each can be restored as it
        // was. The value is copied because the pointer from getenv need not survive the setenv
        // calls below.
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    struct Case {
        const char* display;
        const char* wayland;
        bool headlessArgument;
        THostDisplayKind kind;
    };
    // An empty variable counts like an unset one, either variable alone is enough for a display,
    // and the argument wins over both.
    const Case cases[] = {
        {nullptr, nullptr, false, THostDisplayKind::kHeadless},
        {":0", nullptr, false, THostDisplayKind::kDisplay},
        {"", "wayland-0", false, THostDisplayKind::kDisplay},
        {"", "", false, THostDisplayKind::kHeadless},
        {":0", nullptr, true, THostDisplayKind::kHeadless},
    };
    for (const auto& c : cases) {
        const char* values[] = {c.display, c.wayland};
        // A null in the table removes the variable, while an empty string sets it to nothing.
        for (int i = 0; i < 2; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        const char* argv[] = {"vorlano", "--print", c.headlessArgument ? "--headless" : "x"};
        EXPECT_EQ(ChooseHostDisplay(3, argv), c.kind);
    }
    for (int i = 0; i < 2; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(AlertLog, BeepsFlashesAndScriptedMessageBoxes) {
    // The log is shared by the process, so entries of earlier tests must go before the count below
    // means anything.
    ClearHostAlertLog();
    HostBeep();
    HostFlashWindow(kWindow, true);
    ScriptHostMessageBoxAnswers({kIDNo, kIDRetry});
    EXPECT_EQ(HostMessageBox(0, "Save?", "Vorlano", kMBYesNoCancel), kIDNo);
    EXPECT_EQ(HostMessageBox(0, "Again?", "Vorlano", kMBRetryCancel), kIDRetry);
    // The two scripted answers are used up by now, so this box falls back to its default button.
    EXPECT_EQ(HostMessageBox(kWindow, "Done", "Vorlano", kMBOk), kIDOk);
    const auto log = HostAlertLog();
    // One beep, one flash and three message boxes, in the order of the calls.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].kind, THostAlertKind::kBeep);
    EXPECT_EQ(log[1].kind, THostAlertKind::kFlash);
    EXPECT_TRUE(log[1].flashOn);
    EXPECT_EQ(log[2].text, "Save?");
    EXPECT_EQ(log[2].answer, kIDNo);
    EXPECT_EQ(log[4].window, kWindow);
    EXPECT_EQ(log[4].caption, "Vorlano");
    ClearHostAlertLog();
    // Ten entries too many push out the ten oldest, windows 0 to 9, so the first one left is
    // window 10.
    for (size_t i = 0; i < kHostMaxAlertLogEntries + 10; ++i)
        HostFlashWindow(i, false);
    EXPECT_EQ(HostAlertLog().size(), kHostMaxAlertLogEntries);
    EXPECT_EQ(HostAlertLog().front().window, 10u);
    ClearHostAlertLog();
}

TEST(AlertLog, DefaultButtonsAnswer) {
    struct Case {
        uint32_t style;
        int32_t answer;
    };
    // The low digit picks the set of buttons, and 0x100, 0x200 and 0x300 pick the second, third or
    // fourth of them as the default. For Yes, No and Cancel, 0x200 therefore answers Cancel. The
    // high bit in the last case belongs to neither and changes nothing, so Retry, the first
    // button, answers.
    const Case cases[] = {
        {kMBOk, kIDOk},
        {kMBOkCancel, kIDOk},
        {kMBOkCancel | 0x100, kIDCancel},
        {kMBYesNoCancel | 0x200, kIDCancel},
        {kMBYesNo | 0x100, kIDNo},
        {kMBAbortRetryIgnore | 0x100, kIDRetry},
        {kMBYesNo | 0x300, kIDYes}, // no fourth button: the first
        {0xE, kIDOk},               // no such set of buttons
        {0x40000 | kMBRetryCancel, kIDRetry},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultMessageBoxAnswer(c.style), c.answer) << c.style;
}

} // namespace
