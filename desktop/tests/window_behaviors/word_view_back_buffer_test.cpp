// The selection hilite of a word view in a double-buffered window: what the view inverts on the
// window it inverts in the buffer too, so that a copy of the buffer to the screen (as an overlay
// change or the caret's blinking makes) keeps it, whichever way the range was made.
#include "core/kernel/temp_ref.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "host/window/painting/memory_context.h"
#include "word/testing/hilite_window_place.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace WordViewBackBufferTests {

using namespace Sorvex;
using namespace Sorvex::Win;
using word_testing::kSide;
using word_testing::WordViewHiliteTest;

namespace {

class WordViewBackBufferTest : public WordViewHiliteTest {
protected:
    void SetUp() override {
        WordViewHiliteTest::SetUp();
        buffer = XWinBackBuffer::Create(nullptr);
        buffer->EnsureBitmap(nullptr, static_cast<int16_t>(kSide), static_cast<int16_t>(kSide));
        ASSERT_TRUE(buffer->HasBitmap());
        // The buffer holds what the window shows.
        HDC context = GetDC(window);
        BitBlt(buffer->MemoryDC(), 0, 0, kSide, kSide, context, 0, 0, kSrcCopy);
        ReleaseDC(window, context);
        buffer->ClearInvalid(); // as its rendering leaves it
        root->backBuffer = static_cast<IWinBackBuffer*>(buffer);
    }
    void TearDown() override {
        root->backBuffer = nullptr;
        buffer->Release();
        TRedrawScheduler::End();
        WordViewHiliteTest::TearDown();
    }
    // The buffer copied over the whole window, as its next copy to the screen does.
    void CopyBufferToScreen() {
        HDC context = GetDC(window);
        buffer->BlitToScreen(context, nullptr);
        ReleaseDC(window, context);
    }
    // The selection goes through the given (from, to) steps, each shown incrementally.
    void Steps(const std::vector<std::pair<int32_t, int32_t>>& steps) {
        for (const auto& [from, to] : steps) {
            Select(from, to);
            view->DrawSelectionHilite(selection, nullptr);
        }
    }
    // The buffer's own pixels.
    std::vector<uint32_t> BufferPixels() const {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                uint32_t argb = 0;
                buffer->MemoryDC()->surface->GetPixel(x, y, &argb);
                pixels.push_back(argb | 0xFF000000);
            }
        return pixels;
    }
    XWinBackBuffer* buffer = nullptr;
};

TEST_F(WordViewBackBufferTest, ACopyOfTheBufferKeepsTheHiliteWhicheverWayTheRangeWasMade) {
    // "world" made backwards from the caret at the end, as Shift+Left does, and forwards from
    // its start.
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> ways = {
        {{11, 11}, {10, 11}, {9, 11}, {8, 11}, {7, 11}, {6, 11}},
        {{6, 6}, {6, 7}, {6, 8}, {6, 9}, {6, 10}, {6, 11}},
    };
    std::vector<std::vector<uint32_t>> shown;
    for (const auto& way : ways) {
        Steps(way);
        const std::vector<uint32_t> onWindow = Pixels();
        EXPECT_NE(onWindow, background);
        CopyBufferToScreen();
        EXPECT_EQ(Pixels(), onWindow) << "the copy of the buffer wiped the hilite";
        shown.push_back(Pixels());
        // Withdrawn: both the window and the buffer are as before.
        view->HideHilite(nullptr);
        EXPECT_EQ(Pixels(), background);
        CopyBufferToScreen();
        EXPECT_EQ(Pixels(), background);
    }
    EXPECT_EQ(shown[0], shown[1]);
}

// What the buffer has still to render shows the hilite through its drawing, so the inversion
// leaves it alone there: a new bitmap is wholly to be rendered.
TEST_F(WordViewBackBufferTest, AnAreaStillToBeRenderedIsLeftToItsDrawing) {
    buffer->ReleaseBitmap(true);
    buffer->EnsureBitmap(nullptr, static_cast<int16_t>(kSide), static_cast<int16_t>(kSide));
    ASSERT_TRUE(buffer->HasInvalid());
    const std::vector<uint32_t> before = BufferPixels();
    Steps({{6, 11}});
    EXPECT_NE(Pixels(), background);
    EXPECT_EQ(BufferPixels(), before);
    buffer->ClearInvalid();
}

} // namespace

} // namespace WordViewBackBufferTests
