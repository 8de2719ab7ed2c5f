/*
 * Gives control tests a 400 by 300 parent window whose procedure records what its controls send,
 * and input helpers that dispatch each event before they return. The record and the parent's
 * settable answers are function statics, because a window procedure is a plain function that has
 * no fixture to reach. SetUp empties the record last, so a test starts without the parent's own
 * messages, and TearDown puts the answers back so that they don't reach the next test. Pixel and
 * HasColour read the picture of the last Shoot, not the live screen.
 */
#include "control_test_support.h"

#include "host/graphics/image_codec.h"
#include "host/input/keyboard_state.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/painting/screenshot.h"

namespace ControlTest {

namespace {

std::vector<TNotice>& Kept() {
    static std::vector<TNotice> kept;
    return kept;
}

// Records each listed message, then answers it by kind: the test's value for kWMNotify, 1 for
// measuring and owner drawing, 0 for commands and scrolling, the test's brush for the colour
// questions. The rest goes to the default procedure and leaves no notice.
LRESULT ParentProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMCommand:
    case kWMHScroll:
    case kWMVScroll:
    case kWMDrawItem:
    case kWMCtlColorBtn:
    case kWMCtlColorStatic:
    case kWMCtlColorScrollBar:
    case kWMCtlColorEdit:
    case kWMCtlColorListBox:
    case kWMMeasureItem:
    case kWMNotify: {
        // The lParam may point to a structure of the sender that is gone once the send returns, so
        // what tests read is copied into the notice now. Don't follow a kept lParam later.
        TNotice notice{message, wParam, lParam, 0, 0};
        if (message == kWMNotify) {
            // The code, and the time a date picker tells.
            auto* head = reinterpret_cast<const NMHDR*>(lParam);
            notice.itemId = head->code;
            if (head->code == kDTNDateTimeChange)
                notice.time = reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st;
            Kept().push_back(notice);
            return NotifyAnswer();
        }
        if (message == kWMHScroll || message == kWMVScroll) {
            // The message has 16 bits for a position, so the full track position is asked of the
            // control named in lParam while the notice is handled.
            SCROLLINFO info;
            info.fMask = kSIFTrackPos;
            if (GetScrollInfo(reinterpret_cast<HWND>(lParam), kSBCtl, &info))
                notice.trackPos = info.nTrackPos;
        }
        if (message == kWMDrawItem) {
            notice.itemState = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemState;
            notice.itemId = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemID;
        }
        if (message == kWMMeasureItem) {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            notice.itemId = measure->itemID;
            // With no function set, the height the sender filled in stays.
            if (MeasuredHeight()) measure->itemHeight = MeasuredHeight()(measure->itemID);
            Kept().push_back(notice);
            return 1;
        }
        Kept().push_back(notice);
        if (message == kWMDrawItem) return 1;
        // What is left here are the colour questions; a null brush gives 0.
        if (message != kWMCommand && message != kWMHScroll && message != kWMVScroll)
            return reinterpret_cast<LRESULT>(ParentBrush());
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

constexpr char16_t kParentClass[] = u"VorlanoControlParent";

} // namespace

std::function<uint32_t(uint32_t item)>& MeasuredHeight() {
    static std::function<uint32_t(uint32_t item)> height;
    return height;
}

LRESULT& NotifyAnswer() {
    static LRESULT answer = 0;
    return answer;
}

HBRUSH& ParentBrush() {
    static HBRUSH brush = nullptr;
    return brush;
}

LPARAM ScrollId(uint32_t code, int32_t pos) {
    return PackWords(static_cast<int32_t>(code), pos);
}

void TControlTest::SetUp() {
    TWindowTest::SetUp();
    // The screen is as large as the parent at its origin, so a control's coordinates are also
    // those of the mouse and of Pixel.
    ASSERT_TRUE(SetHostScreens({THostScreen{{0, 0, 400, 300}, {0, 0, 400, 300}, 96}}));
    WNDCLASSEXW description;
    description.lpfnWndProc = ParentProcedure;
    description.lpszClassName = kParentClass;
    // Win32 takes a system colour's index plus one in place of a brush.
    description.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorBtnFace + 1});
    ASSERT_NE(RegisterClassExW(&description), 0);
    parent = CreateWindowExW(0, kParentClass, u"", kWSPopup | kWSVisible | kWSClipChildren, 0, 0,
                             400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent);
    made.push_back(parent);
    Drain();
    Forget();
}

void TControlTest::TearDown() {
    // The base goes first: under the Win32 rules a class can't be unregistered while a window of
    // it lives.
    TWindowTest::TearDown();
    EXPECT_TRUE(UnregisterClassW(kParentClass, nullptr));
    ParentBrush() = nullptr;
    NotifyAnswer() = 0;
    MeasuredHeight() = nullptr;
    Forget();
    ResetHostKeyboardState();
}

HWND TControlTest::Control(const char16_t* className, uint32_t style, int32_t x, int32_t y,
                           int32_t width, int32_t height, const char16_t* text, intptr_t id) {
    // For a child window the menu argument carries its id.
    HWND control = CreateWindowExW(0, className, text, style | kWSChild | kWSVisible, x, y, width,
                                   height, parent, reinterpret_cast<HMENU>(id), nullptr, nullptr);
    EXPECT_TRUE(control);
    // The first painting happens here, so its notices are already kept on return; call Forget to
    // count from a clean start.
    Drain();
    return control;
}

std::vector<TNotice> TControlTest::Notices(uint32_t message) const {
    std::vector<TNotice> notices;
    for (const TNotice& notice : Kept())
        if (message == 0 || notice.message == message) notices.push_back(notice);
    return notices;
}

std::vector<uint32_t> TControlTest::Codes() const {
    std::vector<uint32_t> codes;
    for (const TNotice& notice : Notices(kWMCommand))
        codes.push_back(static_cast<uint32_t>(HighWord(notice.wParam)));
    return codes;
}

void TControlTest::Forget() {
    Kept().clear();
}

void TControlTest::Press(int32_t x, int32_t y) {
    source.MouseButton(0, THostMouseButton::kLeft, true, {x, y});
    Drain();
}

void TControlTest::Move(int32_t x, int32_t y) {
    source.MouseMove(0, {x, y});
    Drain();
}

void TControlTest::Release(int32_t x, int32_t y) {
    source.MouseButton(0, THostMouseButton::kLeft, false, {x, y});
    Drain();
}

void TControlTest::Key(uint8_t key) {
    // Both events wait before either is dispatched, so a test that looks at the held key must use
    // source itself.
    source.KeyDown(key);
    source.KeyUp(key);
    Drain();
}

void TControlTest::Shoot() {
    // Waiting paints must land before the picture is taken.
    Drain();
    std::vector<uint8_t> png;
    ASSERT_TRUE(HostScreenshotPng(&png));
    ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
              HostGraphics::TGraphicsStatus::kOk);
}

uint32_t TControlTest::Pixel(int32_t x, int32_t y) const {
    uint32_t argb = 0;
    if (shot) shot->GetPixel(x, y, &argb);
    // Made opaque to compare with HostSystemColorArgb; before a first Shoot each pixel reads as
    // opaque black.
    return argb | 0xFF000000u;
}

bool TControlTest::HasColour(const RECT& area, int32_t colour) const {
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            if (Pixel(x, y) == HostSystemColorArgb(colour)) return true;
    return false;
}

} // namespace ControlTest
