// Buttons and static texts: what each class answers (a table of messages and the parent's
// notices), clicks by mouse and Space, the three states of a check box, the default frame,
// owner drawing, the parent's brush, the text measures, and dialog templates that name the
// classes.
#include <algorithm>
#include <string_view>

#include "control_test_support.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/check_marks.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_fonts.h"

using namespace ControlTest;

namespace {

class Controls : public TControlTest {};

// The wParam of a click's kWMCommand: the id in the low word, kBNClicked in the high one. The step
// through uint32_t keeps a sign bit from spreading into the upper half of a 64-bit WPARAM.
WPARAM Clicked(int32_t id) {
    return static_cast<WPARAM>(static_cast<uint32_t>(PackWords(id, kBNClicked)));
}

// One check: a new control of the class and style gets message, whose result must be answer; then
// the state it left is read back by query, and the parent's notices are compared.
struct TRow {
    const char* what;
    const char16_t* className;
    uint32_t style;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    // The 1 matters for kPBMGetRange, where it asks for the low limit: the row that sets 10 to 20
    // therefore expects 10.
    uint32_t query; // a message sent afterwards (0: none), with wParam 1
    LRESULT queried;
    // Tells whether one notice is expected. ConformanceTable gathers kWMCommand alone, so that is
    // the value to use here.
    uint32_t notice; // what the parent hears (0: nothing)
    WPARAM noticeWParam;
};

// Only a value to store and give back: no font is made for it, and the rows check that kWMGetFont
// returns what kWMSetFont was given.
constexpr LPARAM kFont = 0x1230;

// Rows lean on the defaults of a new control. Progress bars and trackbars run from 0 to 100, so
// positions of 140 and 120 end at 100, and setting a progress range answers the old one, 0 and 100
// packed. One progress step from 0 gives 10. Ticks every 20 fall at 0, 20, 40, 60, 80 and 100,
// which makes 6; without kTBSAutoTicks only the 2 ends remain. A two-state box given the third
// state reads back as checked.
const TRow kRows[] = {
    {"push code", kButtonClass, kBSPushButton, kWMGetDlgCode, 0, 0,
     kDlgcButton | kDlgcUndefPushButton, 0, 0, 0, 0},
    {"default code", kButtonClass, kBSDefPushButton, kWMGetDlgCode, 0, 0,
     kDlgcButton | kDlgcDefPushButton, 0, 0, 0, 0},
    {"radio code", kButtonClass, kBSAutoRadioButton, kWMGetDlgCode, 0, 0,
     kDlgcButton | kDlgcRadioButton, 0, 0, 0, 0},
    {"check code", kButtonClass, kBS3State, kWMGetDlgCode, 0, 0, kDlgcButton, 0, 0, 0, 0},
    {"group code", kButtonClass, kBSGroupBox, kWMGetDlgCode, 0, 0, kDlgcStatic, 0, 0, 0, 0},
    {"default style", kButtonClass, kBSPushButton, kBMSetStyle, kBSDefPushButton, 1, 0,
     kWMGetDlgCode, kDlgcButton | kDlgcDefPushButton, 0, 0},
    {"click", kButtonClass, kBSPushButton, kBMClick, 0, 0, 0, 0, 0, kWMCommand, Clicked(7)},
    {"push keeps no check", kButtonClass, kBSPushButton, kBMSetCheck, kBSTChecked, 0, 0,
     kBMGetCheck, kBSTUnchecked, 0, 0},
    {"check box", kButtonClass, kBSCheckBox, kBMSetCheck, kBSTChecked, 0, 0, kBMGetCheck,
     kBSTChecked, 0, 0},
    {"two states take no third", kButtonClass, kBSCheckBox, kBMSetCheck, kBSTIndeterminate, 0, 0,
     kBMGetCheck, kBSTChecked, 0, 0},
    {"three states", kButtonClass, kBS3State, kBMSetCheck, kBSTIndeterminate, 0, 0, kBMGetCheck,
     kBSTIndeterminate, 0, 0},
    {"automatic box", kButtonClass, kBSAutoCheckBox, kBMClick, 0, 0, 0, kBMGetCheck, kBSTChecked,
     kWMCommand, Clicked(7)},
    {"automatic three states", kButtonClass, kBSAuto3State, kBMClick, 0, 0, 0, kBMGetCheck,
     kBSTChecked, kWMCommand, Clicked(7)},
    {"manual box keeps its check", kButtonClass, kBS3State, kBMClick, 0, 0, 0, kBMGetCheck,
     kBSTUnchecked, kWMCommand, Clicked(7)},
    {"pushed state", kButtonClass, kBSPushButton, kBMSetState, 1, 0, 0, kBMGetState, kBSTPushed, 0,
     0},
    {"group box takes no click", kButtonClass, kBSGroupBox, kBMClick, 0, 0, 0, 0, 0, 0, 0},
    {"button font", kButtonClass, kBSPushButton, kWMSetFont, static_cast<WPARAM>(kFont), 0, 0,
     kWMGetFont, kFont, 0, 0},
    {"button text", kButtonClass, kBSPushButton, kWMSetText, 0, reinterpret_cast<LPARAM>(u"Apply"),
     1, kWMGetTextLength, 5, 0, 0},
    {"static code", kStaticClass, kSSCenter, kWMGetDlgCode, 0, 0, kDlgcStatic, 0, 0, 0, 0},
    {"static font", kStaticClass, kSSLeft, kWMSetFont, static_cast<WPARAM>(kFont), 1, 0, kWMGetFont,
     kFont, 0, 0},
    {"static text", kStaticClass, kSSRight, kWMSetText, 0, reinterpret_cast<LPARAM>(u"Name:"), 1,
     kWMGetTextLength, 5, 0, 0},
    {"progress", kProgressClass, 0, kPBMSetPos, 43, 0, 0, kPBMGetPos, 43, 0, 0},
    {"progress within its range", kProgressClass, 0, kPBMSetPos, 140, 0, 0, kPBMGetPos, 100, 0, 0},
    {"progress range", kProgressClass, 0, kPBMSetRange, 0, PackWords(10, 20), PackWords(0, 100),
     kPBMGetRange, 10, 0, 0},
    {"progress step", kProgressClass, 0, kPBMStepIt, 0, 0, 0, kPBMGetPos, 10, 0, 0},
    {"trackbar range", kTrackbarClass, 0, kTBMSetRange, 1, PackWords(0, 50), 0, kTBMGetRangeMax, 50,
     0, 0},
    {"trackbar position", kTrackbarClass, 0, kTBMSetPos, 1, 120, 0, kTBMGetPos, 100, 0, 0},
    {"automatic ticks", kTrackbarClass, kTBSAutoTicks, kTBMSetTicFreq, 20, 0, 0, kTBMGetNumTics, 6,
     0, 0},
    {"no ticks", kTrackbarClass, kTBSAutoTicks | kTBSNoTicks, kTBMSetTicFreq, 20, 0, 0,
     kTBMGetNumTics, 0, 0, 0},
    {"ends only", kTrackbarClass, 0, kTBMSetTicFreq, 20, 0, 0, kTBMGetNumTics, 2, 0, 0},
    {"fixed thumb", kTrackbarClass, kTBSFixedLength, kTBMSetThumbLength, 30, 0, 0,
     kTBMGetThumbLength, 30, 0, 0},
    {"thumb of its own", kTrackbarClass, 0, kTBMSetThumbLength, 30, 0, 0, kTBMGetThumbLength, 21, 0,
     0},
    {"trackbar keys", kTrackbarClass, 0, kWMGetDlgCode, 0, 0, kDlgcWantArrows, 0, 0, 0, 0},
    {"scroll bar keys", kScrollBarClass, kSBSVert, kWMGetDlgCode, 0, 0, kDlgcWantArrows, 0, 0, 0,
     0},
    {"scroll bar arrows", kScrollBarClass, 0, kSBMEnableArrows, kESBDisableBoth, 0, 1, 0, 0, 0, 0},
};

TEST_F(Controls, ConformanceTable) {
    for (const TRow& row : kRows) {
        SCOPED_TRACE(row.what);
        // A new control for each row, destroyed at its end, so rows may be added or reordered
        // freely. The id is the default 7, which the rows with Clicked(7) rely on.
        HWND control = Control(row.className, row.style, 10, 10, 100, 30);
        ASSERT_TRUE(control);
        // Drops what creation and the first painting sent, so that the notices counted below come
        // from the row's messages.
        Forget();
        EXPECT_EQ(SendMessageW(control, row.message, row.wParam, row.lParam), row.answer);
        if (row.query) {
            EXPECT_EQ(SendMessageW(control, row.query, 1, 0), row.queried);
        }
        const auto notices = Notices(kWMCommand);
        if (row.notice) {
            // Stops the test here if the count is wrong, since the next lines index the first
            // notice.
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].wParam, row.noticeWParam);
            EXPECT_EQ(notices[0].lParam, reinterpret_cast<LPARAM>(control));
        } else {
            EXPECT_TRUE(notices.empty());
        }
        DestroyWindow(control);
    }
}

// Paints each class once and looks for the one colour question it should send, then checks that
// the brush the parent answers is really used. Check boxes and group boxes ask as static texts do;
// only the push button asks with kWMCtlColorBtn.
TEST_F(Controls, ClassesAskTheirParentForTheBrush) {
    const struct {
        const char16_t* className;
        uint32_t style;
        uint32_t asks;
    } cases[] = {
        {kStaticClass, kSSLeft, kWMCtlColorStatic},
        {kButtonClass, kBSAutoCheckBox, kWMCtlColorStatic},
        {kButtonClass, kBSGroupBox, kWMCtlColorStatic},
        {kButtonClass, kBSPushButton, kWMCtlColorBtn},
        {kScrollBarClass, kSBSVert, kWMCtlColorScrollBar},
        {kTrackbarClass, 0, kWMCtlColorStatic},
    };
    for (const auto& c : cases) {
        HWND control = Control(c.className, c.style, 10, 10, 100, 40, u"x");
        Forget();
        // Paints at once. Creation has already painted the control, which is why the notices are
        // forgotten first: the size of 1 below means one question for one painting.
        RedrawWindow(control, nullptr, nullptr, kRDWInvalidate | kRDWUpdateNow);
        Drain();
        const auto asked = Notices(c.asks);
        ASSERT_EQ(asked.size(), 1u) << c.asks;
        EXPECT_NE(asked[0].wParam, 0u); // the context to set up
        EXPECT_EQ(asked[0].lParam, reinterpret_cast<LPARAM>(control));
        DestroyWindow(control);
    }
    // The parent's brush is what the static text is drawn on.
    HWND text = Control(kStaticClass, kSSLeft, 10, 100, 100, 20);
    // The text is empty, so the point (50, 110), the middle of the 100 by 20 area at (10, 100),
    // shows background alone. The parent still answers a null brush here, and the button face
    // colour results.
    Shoot();
    EXPECT_EQ(Pixel(50, 110), HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)));
    ParentBrush() = reinterpret_cast<HBRUSH>(uintptr_t{kColorWindow + 1});
    // A new answer repaints nothing by itself; without this the second picture would show the old
    // colour. TearDown resets the brush.
    InvalidateRect(text, nullptr, 1);
    Shoot();
    EXPECT_EQ(Pixel(50, 110), HostSystemColorArgb(static_cast<int32_t>(kColorWindow)));
}

// Follows one push button through the ways a press can end: released inside, released outside,
// capture lost, and disabled. The steps share the button, so each leaves it lifted and without the
// mouse for the next.
TEST_F(Controls, PressAndReleaseInsideClicksOnce) {
    HWND button = Control(kButtonClass, kBSPushButton, 10, 10, 80, 24, u"OK", 1);
    Press(40, 20);
    // The capture is what brings the moves and the release to the button when the pointer has left
    // it, as the second part needs.
    EXPECT_EQ(GetCapture(), button);
    EXPECT_EQ(GetFocus(), button);
    // Masked because the state also carries other bits, such as the focus the press has just
    // given.
    EXPECT_EQ(SendMessageW(button, kBMGetState, 0, 0) & kBSTPushed, kBSTPushed);
    EXPECT_TRUE(Notices(kWMCommand).empty()); // not on the press
    Release(41, 21);
    auto clicks = Notices(kWMCommand);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, Clicked(1));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SendMessageW(button, kBMGetState, 0, 0) & kBSTPushed, 0);

    // Released outside: nothing; moving out lifts the button, moving back presses it again.
    Forget();
    Press(40, 20);
    Move(200, 200);
    EXPECT_EQ(SendMessageW(button, kBMGetState, 0, 0) & kBSTPushed, 0);
    Move(40, 20);
    EXPECT_EQ(SendMessageW(button, kBMGetState, 0, 0) & kBSTPushed, kBSTPushed);
    Move(200, 200);
    Release(200, 200);
    EXPECT_TRUE(Notices(kWMCommand).empty());

    // The capture taken away while held: nothing, even when released over the button.
    Press(40, 20);
    // Taking the capture must cancel the press. The parent then lets it go, so the release is
    // delivered to the window under the pointer, the button itself, which must have forgotten the
    // press.
    SetCapture(parent);
    ReleaseCapture();
    Release(40, 20);
    EXPECT_TRUE(Notices(kWMCommand).empty());
    EXPECT_EQ(SendMessageW(button, kBMGetState, 0, 0) & kBSTPushed, 0);

    // A disabled button takes no press.
    EnableWindow(button, 0);
    Press(40, 20);
    Release(40, 20);
    EXPECT_TRUE(Notices(kWMCommand).empty());
}

// Space pushes the button when it goes down and clicks when it comes up. The events are given one
// by one rather than through Key, which would release the key before the pushed state can be read.
TEST_F(Controls, SpaceClicksTheFocusedButton) {
    HWND button = Control(kButtonClass, kBSAutoCheckBox, 10, 10, 80, 24, u"Bold", 4);
    SetFocus(button);
    Drain();
    source.KeyDown(kVKSpace);
    Drain();
    EXPECT_EQ(SendMessageW(button, kBMGetState, 0, 0) & kBSTPushed, kBSTPushed);
    EXPECT_TRUE(Notices(kWMCommand).empty());
    source.KeyUp(kVKSpace);
    Drain();
    ASSERT_EQ(Notices(kWMCommand).size(), 1u);
    EXPECT_EQ(Notices(kWMCommand)[0].wParam, Clicked(4));
    // The box is automatic, so the click has also turned its check on.
    EXPECT_EQ(SendMessageW(button, kBMGetCheck, 0, 0), static_cast<LRESULT>(kBSTChecked));
    // Focus lost between press and release: no click.
    Forget();
    source.KeyDown(kVKSpace);
    Drain();
    // The focus must leave before the key comes up: the button has to drop the press on losing it,
    // or the release would count as a click.
    SetFocus(nullptr);
    source.KeyUp(kVKSpace);
    Drain();
    EXPECT_TRUE(Notices(kWMCommand).empty());
}

// A group runs in window order from a control with kWSGroup up to the next one that has it.
// Clicking a button checks it and clears the others of its group, so first and second exclude each
// other while other keeps its check.
TEST_F(Controls, AutomaticRadioButtonsCheckOneOfTheirGroup) {
    HWND first = Control(kButtonClass, kBSAutoRadioButton | kWSGroup, 10, 10, 80, 20, u"A", 11);
    HWND second = Control(kButtonClass, kBSAutoRadioButton, 10, 40, 80, 20, u"B", 12);
    HWND other = Control(kButtonClass, kBSAutoRadioButton | kWSGroup, 10, 70, 80, 20, u"C", 13);
    // Creation puts each new child on top: the group order is the reverse here, so set it.
    SetWindowPos(second, kHwndBottom, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize);
    // From the top the order was other, second, first; the call before made it other, first,
    // second; this one makes it first, second, other. The kWSGroup of other now ends the group of
    // the first two.
    SetWindowPos(other, kHwndBottom, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize);
    SendMessageW(other, kBMSetCheck, kBSTChecked, 0);
    Press(20, 20);
    Release(20, 20);
    Press(20, 50);
    Release(20, 50);
    EXPECT_EQ(SendMessageW(first, kBMGetCheck, 0, 0), 0);
    EXPECT_EQ(SendMessageW(second, kBMGetCheck, 0, 0), 1);
    EXPECT_EQ(SendMessageW(other, kBMGetCheck, 0, 0), 1); // another group
    // One for each click: neither setting the check of other nor clearing that of first tells the
    // parent anything.
    EXPECT_EQ(Notices(kWMCommand).size(), 2u);
}

// A group box or plain text that covers other controls must not take their clicks, although it
// lies above them in the window order.
TEST_F(Controls, GroupBoxesAndTextsLetThePointerThrough) {
    // Made after the controls they lie over, so above them.
    HWND box = Control(kButtonClass, kBSAutoCheckBox, 20, 30, 100, 20, u"Inside", 21);
    HWND button = Control(kButtonClass, kBSPushButton, 20, 60, 100, 24, u"Go", 22);
    Control(kButtonClass, kBSGroupBox, 10, 10, 200, 100, u"Group", 23);
    // Spans 15 to 165 across and 55 to 95 down, so it covers the push button whole; the point (30,
    // 70) lies under both this text and the group box.
    Control(kStaticClass, kSSLeft, 15, 55, 150, 40, u"", 24);
    Press(30, 40);
    Release(30, 40);
    Press(30, 70);
    Release(30, 70);
    const auto clicks = Notices(kWMCommand);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].lParam, reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(clicks[1].lParam, reinterpret_cast<LPARAM>(button));
    // A text that asks for clicks takes the pointer.
    HWND notifying = Control(kStaticClass, kSSLeft | kSSNotify, 15, 55, 150, 40, u"", 25);
    // kSSNotify alone makes the difference: this text has the same place and size as the one the
    // click passed through.
    EXPECT_EQ(WindowFromPoint({30, 70}), notifying);
}

// Compares single pixels of the mark, whose place is worked out from the control's rectangle and
// kMarkSize. A change to how the control places its mark must be followed here.
TEST_F(Controls, ThreeStateBoxShowsEachState) {
    HWND box = Control(kButtonClass, kBS3State, 10, 10, 120, 21, u"Mixed");
    // The mark sits at the left, centred in the height; its middle shows the state.
    const int32_t markLeft = 10;
    const int32_t markTop = 10 + (21 - HostControls::kMarkSize) / 2;
    const int32_t cx = markLeft + HostControls::kMarkSize / 2;
    const int32_t cy = markTop + HostControls::kMarkSize / 2;
    const struct {
        uintptr_t state;
        int32_t middle;
    } states[] = {
        {kBSTUnchecked, static_cast<int32_t>(kColorWindow)},
        {kBSTChecked, kColorWindowText},
        {kBSTIndeterminate, kColorBtnShadow},
    };
    for (const auto& s : states) {
        // The style is not automatic, but kBMSetCheck sets each of the three states directly, with
        // no click needed.
        SendMessageW(box, kBMSetCheck, s.state, 0);
        Shoot();
        EXPECT_EQ(Pixel(cx, cy), HostSystemColorArgb(s.middle)) << s.state;
        // The corner belongs to the sunken edge and keeps its colour whatever the state.
        EXPECT_EQ(Pixel(markLeft, markTop), HostSystemColorArgb(kColorBtnShadow)) << "sunken";
    }
    // A disabled box is drawn on the face, its mark grey.
    SendMessageW(box, kBMSetCheck, kBSTChecked, 0);
    EnableWindow(box, 0);
    Shoot();
    EXPECT_EQ(Pixel(cx, cy), HostSystemColorArgb(kColorBtnShadow));
    // Three pixels in from the corner is inside the edge but off the check itself, so it shows the
    // field's ground.
    EXPECT_EQ(Pixel(markLeft + 3, markTop + 3),
              HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)));
}

// The default frame takes the outermost pixel and moves the raised edge inwards by one: with it
// (20, 20) is frame and (21, 21) is light, without it (20, 20) is light.
TEST_F(Controls, SetStyleAddsAndRemovesTheDefaultFrame) {
    HWND button = Control(kButtonClass, kBSPushButton, 20, 20, 80, 24, u"OK", 1);
    Shoot();
    EXPECT_EQ(Pixel(20, 20), HostSystemColorArgb(kColor3DLight));
    SendMessageW(button, kBMSetStyle, kBSDefPushButton, 1);
    // The low 16 bits of a window style belong to the control's class, the upper ones to the
    // window. kBMSetStyle may replace only the low part; losing kWSChild would break the window.
    EXPECT_EQ(GetWindowLongPtrW(button, kGWLStyle) & 0xFFFF, kBSDefPushButton);
    EXPECT_TRUE(GetWindowLongPtrW(button, kGWLStyle) & kWSChild); // the window's bits stay
    Shoot();
    EXPECT_EQ(Pixel(20, 20), HostSystemColorArgb(kColorWindowFrame));
    EXPECT_EQ(Pixel(21, 21), HostSystemColorArgb(kColor3DLight));
    SendMessageW(button, kBMSetStyle, kBSPushButton, 1);
    Shoot();
    EXPECT_EQ(Pixel(20, 20), HostSystemColorArgb(kColor3DLight));
    // Without redraw the old look stays until the next paint.
    SendMessageW(button, kBMSetStyle, kBSDefPushButton, 0);
    // Shoot dispatches what waits, so the unchanged pixel shows that a last argument of 0 asked
    // for no painting.
    Shoot();
    EXPECT_EQ(Pixel(20, 20), HostSystemColorArgb(kColor3DLight));
}

// The parent is asked to draw at creation and again when the state changes, with the state told in
// itemState; clicks are reported as for other buttons.
TEST_F(Controls, OwnerDrawnButtonsAskTheParent) {
    HWND button = Control(kButtonClass, kBSOwnerDraw, 10, 10, 80, 24, u"", 9);
    // No redraw is needed first, because Control has already dispatched the first painting.
    auto drawn = Notices(kWMDrawItem);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().wParam, 9u);
    EXPECT_EQ(drawn.back().itemState & kODSSelected, 0u);
    Forget();
    Press(20, 20);
    drawn = Notices(kWMDrawItem);
    ASSERT_FALSE(drawn.empty());
    // The last notice counts: gaining the focus and being pushed may each ask for a drawing, and
    // only the final one is sure to carry both bits.
    EXPECT_EQ(drawn.back().itemState & kODSSelected, kODSSelected);
    EXPECT_EQ(drawn.back().itemState & kODSFocus, kODSFocus);
    Release(20, 20);
    EXPECT_EQ(Notices(kWMCommand).size(), 1u);
    // An owner-drawn button tells neither the push nor the default bit, only that it is a button.
    EXPECT_EQ(SendMessageW(button, kWMGetDlgCode, 0, 0), kDlgcButton);
}

// Samples the edges at exact pixels and searches the text areas for ink, first enabled, then
// disabled. The edges are checked on each machine, the text only where a control font was found.
TEST_F(Controls, LooksEnabledAndDisabled) {
    // Text of full blocks: its pixels are the ink alone.
    HWND push = Control(kButtonClass, kBSPushButton, 10, 10, 100, 30, u"\u2588\u2588\u2588");
    HWND label = Control(kStaticClass, kSSCenter, 10, 60, 100, 20, u"\u2588\u2588\u2588");
    HWND group = Control(kButtonClass, kBSGroupBox, 150, 10, 100, 80, u"");
    Shoot();
    // Kept 10 pixels from the sides and 5 from the top and bottom of the button, so that no edge
    // pixel is taken for ink.
    const RECT pushText{20, 15, 100, 35};
    const RECT labelText{10, 60, 110, 80};
    EXPECT_EQ(Pixel(10, 10), HostSystemColorArgb(kColor3DLight));
    // The last pixel of the button: 10 + 100 - 1 across and 10 + 30 - 1 down.
    EXPECT_EQ(Pixel(109, 39), HostSystemColorArgb(kColor3DDkShadow));
    EXPECT_EQ(Pixel(13, 13), HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)));
    // The group's etched frame: shadow outside, highlight inside.
    EXPECT_EQ(Pixel(150, 50), HostSystemColorArgb(kColorBtnShadow));
    EXPECT_EQ(Pixel(151, 50), HostSystemColorArgb(kColorBtnHighlight));
    // The last column of the group, 150 + 100 - 1. The row at 50 is well below the place of the
    // title.
    EXPECT_EQ(Pixel(249, 50), HostSystemColorArgb(kColorBtnHighlight));
    const bool fonts = HostDefaultControlFont() != nullptr;
    if (fonts) {
        EXPECT_TRUE(HasColour(pushText, kColorBtnText));
        EXPECT_TRUE(HasColour(labelText, kColorWindowText));
    }
    EnableWindow(push, 0);
    EnableWindow(label, 0);
    EnableWindow(group, 0);
    Shoot();
    EXPECT_EQ(Pixel(10, 10), HostSystemColorArgb(kColor3DLight));
    if (fonts) {
        // Both halves are needed: the normal ink must be gone, not only the grey one present.
        EXPECT_FALSE(HasColour(pushText, kColorBtnText));
        EXPECT_TRUE(HasColour(pushText, kColorGrayText));
        EXPECT_FALSE(HasColour(labelText, kColorWindowText));
        EXPECT_TRUE(HasColour(labelText, kColorGrayText));
    }
}

// The same text goes into two buttons of one size, and only kBSMultiLine differs. Counting the
// rows that hold ink shows whether it was broken into a second line.
TEST_F(Controls, MultiLineButtonsBreakBetweenWords) {
    if (!HostDefaultControlFont()) GTEST_SKIP() << "no installed font";
    // Two words of full blocks that do not fit side by side in the button.
    const char16_t* text = u"\u2588\u2588\u2588 \u2588\u2588\u2588";
    HWND wrapped = Control(kButtonClass, kBSPushButton | kBSMultiLine, 10, 10, 40, 60, text);
    HWND single = Control(kButtonClass, kBSPushButton, 110, 10, 40, 60, text);
    ASSERT_TRUE(wrapped && single);
    Shoot();
    // Wrapped: two lines of ink, each half as wide as the one line.
    auto inkRows = [this](int32_t left) {
        int32_t rows = 0;
        // The window searched starts 4 pixels inside the button on each side: rows 14 to 65 of 10
        // to 69, and 32 columns of its 40. The edges therefore add nothing to the count.
        for (int32_t y = 14; y < 66; ++y)
            rows += HasColour({left, y, left + 32, y + 1}, kColorBtnText) ? 1 : 0;
        return rows;
    };
    const int32_t one = inkRows(114);
    // Guards the next check: with no ink at all it would compare 0 with -2 and pass.
    EXPECT_GT(one, 5);
    // Two lines give twice the rows, less 2 for rounding. If one line held 12 rows of ink, the
    // wrapped button would need at least 22.
    EXPECT_GE(inkRows(14), 2 * one - 2);
}

// A lone carriage return must begin a new line. The second text is a single block and gives the
// rows of one line to compare with.
TEST_F(Controls, TextsBreakTheirLinesAtCarriageReturns) {
    if (!HostDefaultControlFont()) GTEST_SKIP() << "no installed font";
    // A text of the program's own alerts breaks its lines at carriage returns, as at line feeds.
    HWND broken = Control(kStaticClass, kSSLeft, 10, 10, 60, 60, u"\u2588\r\u2588");
    HWND whole = Control(kStaticClass, kSSLeft, 110, 10, 60, 60, u"\u2588");
    ASSERT_TRUE(broken && whole);
    Shoot();
    auto inkRows = [this](int32_t left) {
        int32_t rows = 0;
        for (int32_t y = 10; y < 70; ++y)
            rows += HasColour({left, y, left + 40, y + 1}, kColorWindowText) ? 1 : 0;
        return rows;
    };
    // Measured rather than written down, since the height of a line depends on the installed font.
    const int32_t one = inkRows(110);
    EXPECT_GT(one, 5);
    EXPECT_GE(inkRows(10), 2 * one - 2);
}

// A word wider than the line is not cut: it gets a line to itself, and wrapping goes on normally
// after it.
TEST(ControlFonts, AWordTooLongForTheWidthStandsAloneAndTheWordsAfterItWrapBelow) {
    HFONT font = HostDefaultControlFont();
    if (!font) GTEST_SKIP() << "no installed font";
    // An alert's reason that names a long path: the path overruns its line, the rest follows.
    const std::u16string path = u"\"/a/long/path/to/a/file/of/pictures/sample.wmf\"";
    const std::u16string text = u"Opening failed. " + path + u" is not a document of ours.";
    // Measured from a sample text so that the case holds with any font: the opening words fit with
    // room to spare, and the check below makes sure that the path does not.
    const int32_t width = HostTextWidth(font, u"Opening failed. is not a");
    ASSERT_GT(HostTextWidth(font, path), width);
    const std::vector<std::u16string> lines =
        HostControls::ControlTextLines(font, text, true, static_cast<float>(width));
    // Must stop the test on failure, as the next lines read the first two entries.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"Opening failed.");
    EXPECT_EQ(lines[1], path);
    // Joins the remaining lines with one blank between them. Getting the sentence back exactly
    // shows that no word was lost and that the blanks at the breaks are not kept in the lines.
    std::u16string rest;
    for (size_t i = 2; i < lines.size(); ++i) {
        // Only from the third line on: the path's own line is wider than the limit by design.
        EXPECT_LE(HostTextWidth(font, lines[i]), width) << i;
        rest += (i > 2 ? u" " : u"") + lines[i];
    }
    EXPECT_EQ(rest, u"is not a document of ours.");
    // As many lines as the alerts measure for their height.
    EXPECT_EQ(static_cast<int32_t>(lines.size()), HostWrappedLines(font, text, width));
    // A text of one word too long is one line.
    EXPECT_EQ(HostControls::ControlTextLines(font, path, true, static_cast<float>(width)).size(),
              1u);
}

// Follows one device context through its font changes: the default font, a larger one selected,
// the default back, and at last a deleted handle.
TEST(ControlFonts, MeasuresFollowTheSelectedFont) {
    if (!HostDefaultControlFont()) GTEST_SKIP() << "no installed font";
    HWND desktop = GetDesktopWindow();
    HDC context = GetDC(desktop);
    ASSERT_TRUE(context);
    TEXTMETRICW metrics;
    ASSERT_TRUE(GetTextMetricsW(context, &metrics));
    EXPECT_GT(metrics.tmHeight, 10);
    EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
    EXPECT_GT(metrics.tmAveCharWidth, 3);
    SIZE a, b, ab;
    // The count decides what is measured, not the end of the string: 1 measures the W alone.
    ASSERT_TRUE(GetTextExtentPoint32W(context, u"Wi", 1, &a));
    ASSERT_TRUE(GetTextExtentPoint32W(context, u"i", 1, &b));
    ASSERT_TRUE(GetTextExtentPoint32W(context, u"Wi", 2, &ab));
    // One pixel of difference is allowed, since each width may be rounded by itself.
    EXPECT_NEAR(ab.cx, a.cx + b.cx, 1);
    EXPECT_GT(a.cx, b.cx);
    EXPECT_EQ(ab.cy, metrics.tmHeight);
    // A larger font measures larger; selecting answers the font before.
    LOGFONTW asked;
    // In Win32 a negative height asks for the size of the characters, a positive one for that of
    // the whole cell.
    asked.lfHeight = -30;
    HFONT large = CreateFontIndirectW(&asked);
    ASSERT_TRUE(large);
    // Null stands for the default font, which is what the context had so far.
    EXPECT_EQ(SelectFont(context, large), nullptr);
    SIZE larger;
    GetTextExtentPoint32W(context, u"Wi", 2, &larger);
    EXPECT_GT(larger.cx, ab.cx);
    EXPECT_GT(larger.cy, ab.cy);
    // Takes the font out of the context before it is deleted below; null selects the default
    // again.
    EXPECT_EQ(SelectFont(context, nullptr), large);
    EXPECT_TRUE(DeleteObject(large));
    // A deleted font measures as the default one.
    EXPECT_EQ(HostFontOf(large), HostFontOf(nullptr));
    EXPECT_EQ(HostFontOf(nullptr), HostDrawingFont(HostDefaultControlFont()));
    // A null text and a negative count are refused with a false result.
    EXPECT_FALSE(GetTextExtentPoint32W(context, nullptr, 3, &a));
    EXPECT_FALSE(GetTextExtentPoint32W(context, u"x", -1, &a));
    ReleaseDC(desktop, context);
}

// Reads the picture as a grid of cells of kMarkSize and compares the middle pixel of a cell, where
// the state shows.
TEST(ControlBitmaps, CheckBoxBitmapHoldsFourColumnsAndThreeRows) {
    const auto marks = HostSystemBitmap(kOBMCheckBoxes);
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->Width(), 4u * HostControls::kMarkSize);
    EXPECT_EQ(marks->Height(), 3u * HostControls::kMarkSize);
    // The same bitmap is handed out again, so whoever draws into it changes it for the other users
    // too. An unknown number gives null.
    EXPECT_EQ(HostSystemBitmap(kOBMCheckBoxes), marks); // made once
    EXPECT_EQ(HostSystemBitmap(1), nullptr);
    auto middle = [&marks](int32_t column, int32_t row) {
        uint32_t argb = 0;
        marks->GetPixel(column * HostControls::kMarkSize + HostControls::kMarkSize / 2,
                        row * HostControls::kMarkSize + HostControls::kMarkSize / 2, &argb);
        return argb | 0xFF000000u;
    };
    for (int32_t row = 0; row < 3; ++row) {
        // The first column has the window colour in the middle and the third the button face. The
        // second holds the mark, in text colour for the first two rows and grey for the last.
        EXPECT_EQ(middle(0, row), HostSystemColorArgb(static_cast<int32_t>(kColorWindow))) << row;
        EXPECT_EQ(middle(2, row), HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace))) << row;
        EXPECT_EQ(middle(1, row),
                  HostSystemColorArgb(row == 2 ? kColorBtnShadow : kColorWindowText))
            << row;
    }
}

// A template whose items name the classes by atom and by name.
std::vector<uint8_t> ControlsTemplate() {
    // Writes a dialog template in the Win32 binary layout by hand: the header, then one entry for
    // each item. The order and width of the writes are the format itself, so no line may be moved.
    std::vector<uint8_t> bytes;
    // The low byte goes first, and dword puts the low word first, so the bytes come out
    // little-endian on any machine.
    auto word = [&bytes](uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    auto dword = [&word](uint32_t value) {
        word(static_cast<uint16_t>(value));
        word(static_cast<uint16_t>(value >> 16));
    };
    // Strings are UTF-16 units closed by a zero; an empty one is that zero alone.
    auto text = [&word](std::u16string_view s) {
        for (char16_t c : s)
            word(c);
        word(0);
    };
    struct TItem {
        uint32_t style;
        uint16_t id;
        uint16_t atom; // 0: by name
        std::u16string_view name;
    };
    // Three items give the predefined numbers of their classes, two give names. The capitals in
    // the last name must still find the trackbar, as class names are matched without regard to
    // case.
    const TItem items[] = {
        {kBSDefPushButton | kWSTabStop, 1, 0x0080, u""},
        {0, 1119, 0x0082, u""}, // a placeholder: no style, no title
        {kSBSVert, 3, 0x0084, u""},
        {0, 4, 0, u"msctls_progress32"},
        {kTBSAutoTicks, 5, 0, u"MSCTLS_TRACKBAR32"},
    };
    dword(kWSPopup | kWSCaption);
    dword(0);
    word(static_cast<uint16_t>(std::size(items)));
    for (uint16_t v : {0, 0, 200, 120})
        word(v);
    // These two zeros mean no menu and the standard dialog class; the title follows.
    word(0);
    word(0);
    text(u"Controls");
    for (const TItem& item : items) {
        // Each item must start at a multiple of 4 bytes. The header takes 22 bytes and the title
        // 18, 40 in all, so the first item needs no filling. It takes 26, which leads to 66, and 2
        // zeros bring the second to 68.
        while (bytes.size() % 4)
            bytes.push_back(0);
        dword(item.style | kWSVisible);
        dword(0);
        for (uint16_t v : {4, 4, 60, 14})
            word(v);
        word(item.id);
        if (item.atom) {
            // 0xFFFF in place of a string says that a class number follows.
            word(0xFFFF);
            word(item.atom);
        } else {
            text(item.name);
        }
        // An empty title, then a count of 0 for the creation data.
        word(0);
        word(0);
    }
    return bytes;
}

// Builds the dialog from the bytes and finds each item by its id, which also proves that the item
// before it was read to its exact end.
TEST(ControlDialogs, TemplatesNameTheClassesByAtomAndName) {
    const auto bytes = ControlsTemplate();
    HWND dialog =
        CreateDialogIndirectParamW(nullptr, bytes.data(), bytes.size(), nullptr, nullptr, 0);
    ASSERT_TRUE(dialog);
    const struct {
        int32_t id;
        const char16_t* className;
    } expected[] = {{1, kButtonClass},
                    {1119, kStaticClass},
                    {3, kScrollBarClass},
                    {4, kProgressClass},
                    {5, kTrackbarClass}};
    for (const auto& e : expected) {
        HWND control = GetDlgItem(dialog, e.id);
        ASSERT_TRUE(control) << e.id;
        WNDCLASSEXW description;
        const ATOM atom = static_cast<ATOM>(GetClassInfoExW(nullptr, e.className, &description));
        // The class's atom is compared, since it is the same however the template named the class.
        EXPECT_EQ(GetClassLongPtrW(control, kGCWAtom), atom) << e.id;
    }
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 1), kWMGetDlgCode, 0, 0),
              kDlgcButton | kDlgcDefPushButton);
    // The answer is the position before, 0 for a new bar.
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 4), kPBMSetPos, 50, 0), 0);
    DestroyWindow(dialog);
    MSG message;
    // This test has no fixture to clean up, so it takes out what the dialog left in the queue
    // before the next test runs.
    while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
    }
}

} // namespace

// One ampersand is taken out and marks the character after it; two together show one and mark
// nothing. key is the index in the shown text, not in the given one. In "&&&Keep" the first two
// show "&" at 0 and the third marks the K, now at 1. A mark at the end or before a line break is
// dropped and marks nothing.
TEST(ControlText, AccessKeyMarksAreTakenOutOfTheShownText) {
    struct TCase {
        std::u16string given;
        std::u16string shown;
        size_t key;
    };
    const size_t none = std::u16string::npos;
    const TCase cases[] = {
        {u"", u"", none},
        {u"Keep", u"Keep", none},
        {u"&Keep", u"Keep", 0},
        {u"Ke&ep", u"Keep", 2},
        {u"Save && Close", u"Save & Close", none},
        {u"&&Keep", u"&Keep", none},
        {u"&&&Keep", u"&Keep", 1},
        {u"Keep&", u"Keep", none},
        {u"&A &B", u"A B", 2}, // the last mark counts
        {u"A&\nB", u"A\nB", none},
    };
    for (const TCase& c : cases) {
        // Starts at a value no case expects, so a key left unwritten is noticed, also where the
        // answer is none.
        size_t key = 7;
        EXPECT_EQ(HostControls::AccessKeyText(c.given, &key), c.shown);
        EXPECT_EQ(key, c.key);
    }
}

// Finds the underline as ink below the base line, with no number of the font written down: the
// unmarked box gives the base line and the text's right end, and the other boxes are compared with
// it.
TEST_F(Controls, CheckBoxesUnderlineTheirAccessKey) {
    if (!HostDefaultControlFont()) GTEST_SKIP() << "no installed font";
    // The same text without mark, with the first and with the second character marked.
    const char16_t* texts[] = {u"xxxx", u"&xxxx", u"xx&xx", u"xxxx&&"};
    HWND boxes[4];
    for (int i = 0; i < 4; ++i) {
        // The boxes stand 40 pixels apart and are 30 high, so box i starts at 10 + 40 * i and rows
        // 0 to 29 belong to it alone.
        boxes[i] = Control(kButtonClass, kBSAutoCheckBox, 10, 10 + 40 * i, 120, 30, texts[i]);
        ASSERT_TRUE(boxes[i]);
    }
    Shoot();
    // The text starts beside the mark; the columns of ink of a row of a box.
    const int32_t textLeft = 10 + HostControls::kMarkSize + 1;
    // The row is counted from the top of the box, so the same row number means the same height in
    // each of them.
    auto inkColumns = [this](int32_t top, int32_t row) {
        std::vector<int32_t> columns;
        for (int32_t x = textLeft; x < 130; ++x)
            if (HasColour({x, top + row, x + 1, top + row + 1}, kColorWindowText))
                columns.push_back(x);
        return columns;
    };
    // The base line: the plain text's last row of ink ('x' has no descender).
    int32_t baseLine = -1;
    // Runs on to the end, so the last row with ink stays. This works on the first box only because
    // it has no underline.
    for (int32_t row = 0; row < 30; ++row)
        if (!inkColumns(10, row).empty()) baseLine = row;
    ASSERT_GT(baseLine, 0);
    auto extraInk = [&](int i) {
        // Ink of a box under the base line: its underline.
        std::vector<int32_t> found;
        for (int32_t row = baseLine + 1; row < 30; ++row) {
            std::vector<int32_t> more = inkColumns(10 + 40 * i, row);
            // A line several pixels thick adds its columns again for each row. Repeats do no harm,
            // as only the leftmost and rightmost are used after the sort.
            found.insert(found.end(), more.begin(), more.end());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // An ampersand shown is no access key: nothing under the characters before it.
    int32_t plainRight = -1;
    for (int32_t row = 0; row <= baseLine; ++row)
        for (int32_t x : inkColumns(10, row))
            plainRight = std::max(plainRight, x);
    // The shown ampersand may itself reach below the base line, so ink there is allowed, but only
    // to the right of the four letters.
    for (int32_t x : extraInk(3))
        EXPECT_GT(x, plainRight);
    // The marks are not shown: the marked texts end where the plain one does.
    for (int i : {1, 2}) {
        // Looks at the rows down to the base line only, so the underline can't move the right end.
        // An ampersand still shown would push it further out.
        int32_t right = -1;
        for (int32_t row = 0; row <= baseLine; ++row)
            for (int32_t x : inkColumns(10 + 40 * i, row))
                right = std::max(right, x);
        EXPECT_EQ(right, plainRight) << i;
    }
    // The marks stand before the first and the third letter, so the two lines must lie under
    // different places.
    const std::vector<int32_t> first = extraInk(1), third = extraInk(2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(third.empty());
    // Under one character: the first's line ends before the third's begins.
    EXPECT_LT(first.back(), third.front());
    // Keeps the underline short. If letters were 6 pixels wide, the third would start about 12 in
    // and the limit would be about 14: a line under one letter passes, one under the whole text
    // does not.
    EXPECT_LT(first.back() - first.front(), third.front() - textLeft + 2);
}
