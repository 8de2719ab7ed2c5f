// Edit fields: the messages callers send with their answers, state and notices; typing with
// Shift and word selection; the limit; the clipboard; one undo step; the cue text; wrapping.
#include <cstring>

#include "control_test_support.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/clipboard/clipboard.h"
#include "host/window/dialogs/dialog_box.h"

using namespace ControlTest;

namespace {

// The length message leaves out the terminator, so the buffer gets one unit more; the copy returns
// the units written without it, and the second resize cuts the buffer to that. An empty field
// gives a buffer of one unit and an empty string.
std::u16string TextOf(HWND window) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<size_t>(
        GetWindowTextW(window, text.data(), static_cast<int32_t>(text.size()))));
    return text;
}

class Edits : public TControlTest {
protected:
    // Runs after every test here, also those that never pin the clock, and unpins before the base
    // class takes its windows down.
    void TearDown() override {
        PinHostTickCount(false); // a test on the test clock leaves the real one behind
        TControlTest::TearDown();
    }
    // Every field sits at (20, 20) of the parent, which the screen coordinates in the tests count
    // on. Notices sent while the control is made are dropped, so a test sees only what it causes
    // itself.
    HWND Field(uint32_t style = 0, const char16_t* text = u"", int32_t width = 200,
               int32_t height = 24) {
        HWND field = Control(kEditClass, style, 20, 20, width, height, text);
        Forget();
        return field;
    }
    // The characters go in as input, not as messages to a field, so they reach whichever window
    // has the focus; draining handles them before the caller looks at the result.
    void Type(std::u16string_view text) {
        source.Characters(text);
        Drain();
    }
    // The modifiers are held around the key and let go in reverse order. The last drain handles
    // their release too, so that later typing does not still find Shift or Ctrl down.
    void ShiftKey(uint8_t key, bool control = false) {
        source.KeyDown(kVKShift);
        if (control) source.KeyDown(kVKControl);
        Key(key);
        if (control) source.KeyUp(kVKControl);
        source.KeyUp(kVKShift);
        Drain();
    }
    // The answer packs the start in the low word and the end in the high word, so this works only
    // for positions that fit 16 bits. The start is the smaller one wherever the caret stands: an
    // anchor of 5 with the caret at 0 reads as {0, 5}.
    static std::pair<int32_t, int32_t> Selection(HWND field) {
        const auto both = static_cast<uintptr_t>(SendMessageW(field, kEMGetSel, 0, 0));
        return {LowWord(both), HighWord(both)};
    }
    // The buffer starts as zeros and is one unit longer than the text, which leaves the terminator
    // in place: 13 units become 28 bytes. A failed ASSERT_TRUE leaves only this helper, and the
    // test goes on.
    static void ClipboardText(const std::u16string& text) {
        std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
        std::memcpy(bytes.data(), text.data(), text.size() * 2);
        ASSERT_TRUE(HostOpenClipboard(nullptr));
        HostEmptyClipboard();
        HostSetClipboardData(kClipboardUnicodeText, bytes);
        HostCloseClipboard();
    }
};

// The rows run in order on one field and each starts from what the row before left, so moving or
// adding one changes those after it. "undo", for instance, brings back the text and the selection
// that "replace" took away, and "nothing to undo" needs "set text" just before it.
TEST_F(Edits, ConformanceOfTheMessages) {
    HWND field = Field(0, u"hello world");
    const auto text = [field] { return TextOf(field); };
    const struct {
        const char* what;
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        // Text, selection and notice codes are the state after the message. A limit of 2 therefore
        // leaves the three units of "new" alone, and only the next insertion is refused, with
        // EN_MAXTEXT and no EN_CHANGE.
        std::u16string text;
        std::pair<int32_t, int32_t> selection;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"select a word", kEMSetSel, 6, 11, 0, u"hello world", {6, 11}, {}},
        {"anchor after caret", kEMSetSel, 5, 0, 0, u"hello world", {0, 5}, {}},
        {"-1 removes the selection",
         kEMSetSel,
         static_cast<WPARAM>(-1),
         0,
         0,
         u"hello world",
         {0, 0},
         {}},
        {"everything", kEMSetSel, 0, -1, 0, u"hello world", {0, 11}, {}},
        {"replace",
         kEMReplaceSel,
         0,
         reinterpret_cast<LPARAM>(u"bye"),
         0,
         u"bye",
         {3, 3},
         {kENChange}},
        {"line count", kEMGetLineCount, 0, 0, 1, u"bye", {3, 3}, {}},
        {"undo", kEMUndo, 0, 0, 1, u"hello world", {0, 11}, {kENChange}},
        {"set text",
         kWMSetText,
         0,
         reinterpret_cast<LPARAM>(u"new"),
         1,
         u"new",
         {0, 0},
         {kENChange}},
        {"nothing to undo after set text", kEMCanUndo, 0, 0, 0, u"new", {0, 0}, {}},
        {"margins",
         kEMSetMargins,
         kECLeftMargin | kECRightMargin,
         PackWords(4, 6),
         0,
         u"new",
         {0, 0},
         {}},
        {"get margins", kEMGetMargins, 0, 0, PackWords(4, 6), u"new", {0, 0}, {}},
        {"limit", kEMLimitText, 2, 0, 0, u"new", {0, 0}, {}},
        {"get limit", kEMGetLimitText, 0, 0, 2, u"new", {0, 0}, {}},
        {"replace past the limit",
         kEMReplaceSel,
         0,
         reinterpret_cast<LPARAM>(u"x"),
         0,
         u"new",
         {0, 0},
         {kENMaxText}},
        {"dialog code",
         kWMGetDlgCode,
         0,
         0,
         kDlgcWantChars | kDlgcHasSetSel | kDlgcWantArrows,
         u"new",
         {0, 0},
         {}},
        {"cue", kEMSetCueBanner, 0, reinterpret_cast<LPARAM>(u"Search"), 1, u"new", {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the notices of the row before, so the codes compared below belong to this message
        // alone.
        Forget();
        EXPECT_EQ(SendMessageW(field, c.message, c.wParam, c.lParam), c.answer);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(Selection(field), c.selection);
        EXPECT_EQ(Codes(), c.codes);
    }
    // EM_GETSEL also fills the places it is given.
    SendMessageW(field, kEMSetSel, 1, 2);
    // Both start at 0, which differs from the expected 1 and 2, so a message that wrote nothing
    // would fail the test.
    uint32_t start = 0, end = 0;
    SendMessageW(field, kEMGetSel, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
}

TEST_F(Edits, TypingAndSelectingByKeys) {
    HWND field = Field();
    SetFocus(field);
    Drain();
    EXPECT_EQ(Codes(), std::vector<uint32_t>{kENSetFocus});
    Forget();
    Type(u"one two three");
    EXPECT_EQ(TextOf(field), u"one two three");
    EXPECT_EQ(Codes().size(), 13u) << "EN_CHANGE for each character";
    // The caret stands at 13 after the typing; the word "three" starts at 8. The next key without
    // Ctrl extends the same selection by one unit, over the space, to 7.
    ShiftKey(kVKLeft, true);
    EXPECT_EQ(Selection(field), std::make_pair(8, 13)) << "Ctrl+Shift+Left selects a word";
    ShiftKey(kVKLeft);
    EXPECT_EQ(Selection(field), std::make_pair(7, 13));
    // Typing replaces the selection: units 7 to 13 go and "X" takes their place behind "one two".
    Type(u"X");
    EXPECT_EQ(TextOf(field), u"one twoX");
    Key(kVKHome);
    ShiftKey(kVKRight);
    EXPECT_EQ(Selection(field), std::make_pair(0, 1));
    Key(kVKEnd);
    // This character lies beyond 16 bits and takes two units, so the text grows from 8 to 10, and
    // one Backspace must bring it back to 8 without leaving half a pair.
    Type(u"\U0001D11E");
    EXPECT_EQ(TextOf(field), u"one twoX\U0001D11E") << "a pair goes in whole";
    source.KeyDown(kVKBack);
    source.Characters(u"\b");
    source.KeyUp(kVKBack);
    Drain();
    EXPECT_EQ(TextOf(field), u"one twoX") << "and goes out whole";
    // The limit refuses the surplus, and each refused character tells EN_MAXTEXT.
    SendMessageW(field, kEMLimitText, 10, 0);
    Forget();
    Type(u"abcd");
    // Eight units stood in the field and the limit is 10: "a" and "b" fit, "c" and "d" are
    // refused, which gives the two changes followed by the two refusals.
    EXPECT_EQ(TextOf(field), u"one twoXab");
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kENChange, kENChange, kENMaxText, kENMaxText}));
    SetFocus(parent);
    Drain();
    EXPECT_EQ(Codes().back(), kENKillFocus);
}

TEST_F(Edits, MouseAndDoubleClickSelect) {
    HWND field = Field(0, u"alpha beta gamma");
    // One pixel inside the field's left edge, so the caret lands before the first letter. The
    // press also has to bring the focus, since nothing else here sets it.
    Press(21, 30);
    Release(21, 30);
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(Selection(field).first, 0);
    // A double-click in the middle word selects it.
    SendMessageW(field, kWMLButtonDblClk, 0, PackWords(60, 10));
    // The double-click was sent straight to the field, in client coordinates. Comparing the
    // selected text shows that the space after the word is not taken along.
    const auto [start, end] = Selection(field);
    EXPECT_EQ(TextOf(field).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)),
              u"beta");
}

TEST_F(Edits, ClipboardAndOneUndoStep) {
    HWND field = Field(0, u"cut me here");
    SendMessageW(field, kEMSetSel, 4, 6);
    SendMessageW(field, kWMCut, 0, 0);
    EXPECT_EQ(TextOf(field), u"cut  here");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(HostGetClipboardData(kClipboardUnicodeText, &bytes));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data())), u"me");
    // The caret goes to the front so that the paste adds text without replacing any. The cut and
    // the paste are then two separate edits, and undo must return to the text between them, not to
    // the one before the cut.
    SendMessageW(field, kEMSetSel, 0, 0);
    SendMessageW(field, kWMPaste, 0, 0);
    EXPECT_EQ(TextOf(field), u"mecut  here");
    EXPECT_EQ(SendMessageW(field, kEMUndo, 0, 0), 1);
    EXPECT_EQ(TextOf(field), u"cut  here") << "only the paste is taken back";
    // A single line takes only the first line of the clipboard, within the limit.
    ClipboardText(u"first\r\nsecond");
    SendMessageW(field, kEMSetSel, 0, -1);
    SendMessageW(field, kWMPaste, 0, 0);
    EXPECT_EQ(TextOf(field), u"first");
    // The caret stands behind "first", so a limit of 7 leaves room for two units and the paste is
    // cut to "fi". EN_MAXTEXT comes before the EN_CHANGE for the part that went in.
    SendMessageW(field, kEMLimitText, 7, 0);
    Forget();
    SendMessageW(field, kWMPaste, 0, 0);
    EXPECT_EQ(TextOf(field), u"firstfi");
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kENMaxText, kENChange})) << "what fits goes in";
    SendMessageW(field, kEMSetSel, 0, 5);
    SendMessageW(field, kWMClear, 0, 0);
    EXPECT_EQ(TextOf(field), u"fi");
}

TEST_F(Edits, CueTextOnlyWhileEmptyAndUnfocused) {
    HWND field = Field();
    // The field's rectangle less one pixel on each side, so that its outermost pixels do not
    // count.
    const RECT area{21, 21, 219, 43};
    SendMessageW(field, kEMSetCueBanner, 0, reinterpret_cast<LPARAM>(u"Search here"));
    Shoot();
    EXPECT_TRUE(HasColour(area, kColorGrayText)) << "empty and unfocused";
    SetFocus(field);
    Shoot();
    EXPECT_FALSE(HasColour(area, kColorGrayText)) << "focused, wParam 0";
    // wParam 1 keeps the cue visible with the focus; the focus has not moved since the last
    // picture, so this message alone brings the cue back.
    SendMessageW(field, kEMSetCueBanner, 1, reinterpret_cast<LPARAM>(u"Search here"));
    Shoot();
    EXPECT_TRUE(HasColour(area, kColorGrayText)) << "focused, wParam 1";
    Type(u"x");
    Shoot();
    EXPECT_FALSE(HasColour(area, kColorGrayText)) << "not empty";
    EXPECT_TRUE(HasColour(area, kColorWindowText));
}

TEST_F(Edits, ManyLinesWrapAndCount) {
    HWND field = Field(kESMultiLine | kESWantReturn, u"", 80, 120);
    SetFocus(field);
    Type(u"short\r");
    Type(u"a line much too long for the field");
    // The exact count depends on the font's widths, so only a lower bound is checked: "short" is
    // one line and the long text must fill at least three. The typed "\r" is stored as "\r\n".
    const auto lines = SendMessageW(field, kEMGetLineCount, 0, 0);
    EXPECT_GE(lines, 4) << "the second line is broken between words";
    EXPECT_EQ(TextOf(field).substr(0, 7), u"short\r\n");
    // Sideways scrolling keeps each line whole.
    HWND wide =
        Field(kESMultiLine | kESAutoHScroll, u"a line much too long\r\nfor the field", 80, 120);
    EXPECT_EQ(SendMessageW(wide, kEMGetLineCount, 0, 0), 2);
    // A single line never breaks.
    HWND single = Field(0, u"a line much too long for the field", 80);
    EXPECT_EQ(SendMessageW(single, kEMGetLineCount, 0, 0), 1);
}

} // namespace

namespace {

// The caret blinks on the test clock while the field has the focus, and shows at once again
// when the user types or moves it.
TEST_F(Edits, TheCaretBlinksWhileFocused) {
    // The clock is pinned before the field is made, so the blink is timed by test time from the
    // start.
    PinHostTickCount(true, 10000);
    HWND field = Field(0, u"");
    // The caret of an empty field: one pixel wide at the left margin.
    const auto caretShown = [this] {
        Shoot();
        return Pixel(21, 30) == HostSystemColorArgb(kColorWindowText);
    };
    EXPECT_FALSE(caretShown()) << "no caret without the focus";
    SetFocus(field);
    Drain();
    EXPECT_TRUE(caretShown());
    // One entry for each 500 ms step from the shown caret; the loop ends with it shown, and the
    // step after it hides it.
    const bool phases[] = {false, true, false, true};
    for (const bool shown : phases) {
        AdvanceHostTickCount(500);
        Drain();
        EXPECT_EQ(caretShown(), shown);
    }
    AdvanceHostTickCount(500);
    Drain();
    ASSERT_FALSE(caretShown());
    // A key shows it at once and the blink starts again from it.
    Key(kVKHome);
    EXPECT_TRUE(caretShown());
    // 400 ms and then 100 ms make up one full 500 ms phase counted from the key: still shown just
    // before its end, hidden at it.
    AdvanceHostTickCount(400);
    Drain();
    EXPECT_TRUE(caretShown());
    AdvanceHostTickCount(100);
    Drain();
    EXPECT_FALSE(caretShown());
    // The caret is in its hidden phase here, so a blink that went on would show it again after the
    // next 500 ms.
    SetFocus(parent);
    Drain();
    AdvanceHostTickCount(500);
    Drain();
    EXPECT_FALSE(caretShown()) << "the blink stops with the focus";
}

} // namespace
