// Drags begun in the program, headless: the pointer's moves reach the target under it with the
// key state, the release drops what the target took, Escape and a refused effect cancel.
#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_queue.h"
#include "host/input/virtual_keys.h"
#include "host/window/clipboard/drag_drop.h"
#include "host/window/window_calls.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

class TTarget final : public IHostDropTarget {
public:
    explicit TTarget(uint32_t answer) : answer(answer) {}
    uint32_t DragEnter(IHostClipboardSource& data, uint32_t keys, POINT, uint32_t) override {
        heard.push_back("enter");
        this->keys = keys;
        formats = data.Formats();
        return answer;
    }
    uint32_t DragOver(uint32_t keys, POINT, uint32_t) override {
        heard.push_back("over");
        this->keys = keys;
        return answer;
    }
    void DragLeave() override { heard.push_back("leave"); }
    uint32_t Drop(IHostClipboardSource&, uint32_t, POINT point, uint32_t) override {
        heard.push_back("drop");
        at = point;
        return answer;
    }
    uint32_t answer;
    std::vector<std::string> heard;
    uint32_t keys = 0;
    std::vector<uint32_t> formats;
    POINT at{};
};

class TNoData final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override { return {kClipboardUnicodeText}; }
    bool Render(uint32_t, std::vector<uint8_t>*) override { return false; }
};

class WindowDragDrop : public TWindowTest {
protected:
    void TearDown() override {
        TWindowTest::TearDown();
        ResetHostKeyboardState();
    }
    THostEventSource source{HostMainQueue()};
};

struct TDragCase {
    const char* what;
    uint32_t answer; // what the target takes
    bool control;    // Control held over the target
    bool escape;     // Escape before the release
    int32_t result;  // of DoDragDrop
    uint32_t effect; // given back
    std::vector<std::string> heard;
};

TEST_F(WindowDragDrop, DragsReachTheTargetUnderThePointer) {
    const TDragCase cases[] = {
        // (The two moves over the target are one: moves that wait together merge.)
        {"dropped",
         kDropEffectCopy,
         false,
         false,
         kDragDropDropped,
         kDropEffectCopy,
         {"enter", "drop"}},
        {"with Control",
         kDropEffectCopy,
         true,
         false,
         kDragDropDropped,
         kDropEffectCopy,
         {"enter", "over", "drop"}},
        {"cancelled by Escape",
         kDropEffectCopy,
         false,
         true,
         kDragDropCancelled,
         kDropEffectNone,
         {"enter", "leave"}},
        {"an effect not allowed",
         kDropEffectLink,
         false,
         false,
         kDragDropCancelled,
         kDropEffectNone,
         {"enter", "leave"}},
    };
    HWND from = Make('F', kWSVisible | kWSPopup, 0, 0, 50, 50);
    HWND to = Make('T', kWSVisible | kWSPopup, 100, 0, 50, 50);
    HWND inner = Make('I', kWSVisible | kWSChild, 10, 10, 20, 20, to);
    ASSERT_TRUE(from && to && inner);
    for (const TDragCase& each : cases) {
        SCOPED_TRACE(each.what);
        TTarget target(each.answer);
        ASSERT_EQ(RegisterDragDrop(to, &target), kDragDropOk);
        Drain();
        source.MouseButton(0, THostMouseButton::kLeft, true, {10, 10});
        source.MouseMove(0, {30, 10});
        // Over the child: its nearest registered ancestor is the target.
        source.MouseMove(0, {115, 15});
        source.MouseMove(0, {120, 20});
        if (each.control) source.KeyDown(kVKControl);
        if (each.escape) source.KeyDown(kVKEscape);
        source.MouseButton(0, THostMouseButton::kLeft, false, {120, 20});
        // The press is taken (the drag begins on it; a press after the last case's is a double
        // click); the rest waits for the drag's loop.
        MSG press;
        ASSERT_TRUE(PeekMessageW(&press, nullptr, kWMLButtonDown, kWMLButtonDblClk, kPMRemove));
        DispatchMessageW(&press);
        TNoData data;
        uint32_t effect = 0xFF;
        EXPECT_EQ(DoDragDrop(data, kDropEffectCopy | kDropEffectMove, &effect), each.result);
        EXPECT_EQ(effect, each.effect);
        EXPECT_EQ(target.heard, each.heard);
        EXPECT_EQ(target.formats, (std::vector<uint32_t>{kClipboardUnicodeText}));
        EXPECT_EQ(target.keys & kMKLButton, kMKLButton);
        EXPECT_EQ((target.keys & kMKControl) != 0, each.control);
        if (each.result == kDragDropDropped) {
            EXPECT_EQ(target.at.x, 120);
        }
        if (each.control) source.KeyUp(kVKControl);
        Drain();
        EXPECT_EQ(RevokeDragDrop(to), kDragDropOk);
    }
}

TEST_F(WindowDragDrop, RegistrationAndDragsWithoutAButton) {
    HWND w = Make('W', kWSVisible | kWSPopup, 0, 0, 50, 50);
    TTarget target(kDropEffectCopy);
    EXPECT_EQ(RegisterDragDrop(w, nullptr), kDragDropInvalidArgument);
    EXPECT_EQ(RegisterDragDrop(nullptr, &target), kDragDropInvalidWindow);
    EXPECT_EQ(RevokeDragDrop(w), kDragDropNotRegistered);
    ASSERT_EQ(RegisterDragDrop(w, &target), kDragDropOk);
    EXPECT_EQ(RegisterDragDrop(w, &target), kDragDropAlreadyRegistered);
    HWND found = nullptr;
    EXPECT_EQ(HostDropTargetAt({10, 10}, &found), &target);
    EXPECT_EQ(found, w);
    EXPECT_EQ(HostDropTargetAt({500, 500}, &found), nullptr);
    // No button holds a drag: it ends at once.
    TNoData data;
    uint32_t effect = 0xFF;
    EXPECT_EQ(DoDragDrop(data, kDropEffectCopy, &effect), kDragDropCancelled);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_TRUE(target.heard.empty());
    EXPECT_EQ(DoDragDrop(data, kDropEffectCopy, nullptr), kDragDropInvalidArgument);
    EXPECT_EQ(RevokeDragDrop(w), kDragDropOk);
}

} // namespace
