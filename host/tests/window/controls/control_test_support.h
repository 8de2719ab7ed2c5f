// Helpers of the control tests: a parent window at the screen's origin whose procedure keeps
// the notices its controls send (commands, scroll requests, brush questions, owner drawing),
// answers the brush questions as the test says, and a screenshot read pixel by pixel.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "host/messages/event_source.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/messages/message_queue.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/tests/window_test_support.h"

namespace ControlTest {

struct TNotice {
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    int32_t trackPos;    // a scroll bar's track position as the notice came (SIF_TRACKPOS)
    uint32_t itemState;  // WM_DRAWITEM's state
    uint32_t itemId = 0; // WM_DRAWITEM's and WM_MEASUREITEM's entry, WM_NOTIFY's code
    SYSTEMTIME time{};   // what DTN_DATETIMECHANGE tells
};

class TControlTest : public WindowTest::TWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A control of a class, a child of the parent, with id 7 unless said.
    HWND Control(const char16_t* className, uint32_t style, int32_t x, int32_t y, int32_t width,
                 int32_t height, const char16_t* text = u"", intptr_t id = 7);
    // The notices of one message (all for 0), and forgetting them.
    std::vector<TNotice> Notices(uint32_t message = 0) const;
    void Forget();
    // The notification codes of the WM_COMMAND notices, in order.
    std::vector<uint32_t> Codes() const;
    // Mouse and keys as the user gives them, each followed by dispatching what waits.
    void Press(int32_t x, int32_t y);
    void Move(int32_t x, int32_t y);
    void Release(int32_t x, int32_t y);
    void Key(uint8_t key);
    // The screen as a PNG shows it, read back.
    void Shoot();
    uint32_t Pixel(int32_t x, int32_t y) const;
    // Whether a pixel of the system colour lies within the rectangle.
    bool HasColour(const RECT& area, int32_t colour) const;

    HWND parent = nullptr;
    THostEventSource source{HostMainQueue()};
    std::unique_ptr<HostGraphics::TBitmap> shot;
};

// What the parent answers to WM_NOTIFY (0 unless a test says).
LRESULT& NotifyAnswer();
// What the parent answers to WM_CTLCOLOR* (0: the default).
HBRUSH& ParentBrush();
// The height the parent answers to WM_MEASUREITEM for an entry (unset: the list's own).
std::function<uint32_t(uint32_t item)>& MeasuredHeight();
LPARAM ScrollId(uint32_t code, int32_t pos);

} // namespace ControlTest
