// Keys in a text that flows through a chain of three frames on two pages: Down and Up go on from
// frame to frame, and line steps, line ends and frame ends after a crossing are those of the
// frame that lays out the caret, not of the frame the selection was shown in.
#include "layout/tests/chains/chain_fixture.h"

#include "core/persistence/cluster_item.h"
#include "host/alerts/beep.h"
#include "runtime/application/application.h"
#include "runtime/generic_threads/generic_thread.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using chain_test::ElementLines;
using chain_test::TElementLines;

constexpr uint16_t kKeyEnd = 35;
constexpr uint16_t kKeyHome = 36;
constexpr uint16_t kKeyRight = 39;
constexpr uint16_t kKeyUp = 38;
constexpr uint16_t kKeyDown = 40;
// The modifier keys of the program's movement tables.
constexpr uint8_t kShift = 0x02;
constexpr uint8_t kAlt = 0x01;

class ChainTextKeysTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        chain = NewThreeFrameChain();
        text = NewChainedWordText(chain, ParagraphsOfWords(), &item);
        ASSERT_NE(text, nullptr);
        blocks = text->TextBlocks();
        shown = ElementReflows(text, chain);
        ASSERT_EQ(shown.size(), 3u);
        frames = ElementLines(shown);
        for (const TElementLines& frame : frames)
            ASSERT_GE(frame.spans.size(), 3u);
        // The program's own modifier tables: Shift extends, Alt goes to line and frame ends.
        program = new CApplication;
        program->LoadModifications();
    }
    void TearDown() override {
        if (selection) selection->Release();
        CTimedAction::FlushCache();
        if (program) program->Release();
        item = RClusterItem();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        ChainTest::TearDown();
    }
    // A caret at the position, the selection shown in the first frame's reflow.
    void CaretAt(int32_t position, int8_t affinity) {
        TTextSelection r;
        r.range.start = blocks->NewTPAt(position, 0);
        r.range.end = blocks->NewTPAt(position, 0);
        r.startAffinity = r.endAffinity = affinity;
        selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &r, 0);
        selection->SetReflow(shown[0], nullptr);
    }
    int32_t Key(uint16_t key, uint8_t modifiers = 0) {
        return selection->HandleKeyEvent(false, key, modifiers, nullptr, nullptr);
    }
    std::pair<int32_t, int32_t> Range() {
        const TTextSelection r = selection->RecordAt(1);
        return {blocks->PosOfTP(r.range.start), blocks->PosOfTP(r.range.end)};
    }
    int32_t Caret() { return Range().second; }
    int8_t Affinity() { return selection->RecordAt(1).endAffinity; }
    char16_t CharAt(int32_t position) { return blocks->Text()[static_cast<size_t>(position)]; }
    // The end of a line that ends a frame, as a caret moving up or to the frame's end meets
    // it: before its paragraph end when it has one.
    int32_t EndBeforeParagraphEnd(const std::pair<int32_t, int32_t>& line) {
        return CharAt(line.second - 1) == u'\r' ? line.second - 1 : line.second;
    }

    CApplication* program = nullptr;
    CPipeline* chain = nullptr;
    RClusterItem item;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    std::vector<CTextReflow*> shown;
    std::vector<TElementLines> frames; // the lines of each frame
    CTextSelList* selection = nullptr;
};

TEST_F(ChainTextKeysTest, DownGoesOnIntoTheNextFrameAndOnThroughItsLines) {
    const auto last = frames[0].spans.back();
    CaretAt(last.first + 2, 0);
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(Key(kKeyDown), kKeyHandled);
    EXPECT_EQ(Range(), std::make_pair(frames[1].spans[0].first, frames[1].spans[0].first))
        << "the start of the next frame's first line";
    EXPECT_EQ(Affinity(), 0) << "the position belongs to that line";
    Key(kKeyDown);
    EXPECT_EQ(Caret(), frames[1].spans[1].first) << "the next line of the frame, at its left";
    // Within the frame the caret keeps its place on the line.
    Key(kKeyRight);
    Key(kKeyRight);
    const int32_t into = Caret() - frames[1].spans[1].first;
    ASSERT_EQ(blocks->Text().substr(static_cast<size_t>(frames[1].spans[1].first), 2),
              blocks->Text().substr(static_cast<size_t>(frames[1].spans[2].first), 2))
        << "lines that start alike";
    Key(kKeyDown);
    EXPECT_EQ(Caret(), frames[1].spans[2].first + into);
    EXPECT_EQ(HostBeepCount(), beeps) << "every step found a line";
}

TEST_F(ChainTextKeysTest, UpGoesBackToTheEndOfThePreviousFrameAndOnUpThroughIt) {
    const auto first = frames[1].spans[0];
    CaretAt(first.first + 1, 0);
    Key(kKeyUp);
    const auto last = frames[0].spans.back();
    EXPECT_EQ(Caret(), EndBeforeParagraphEnd(last)) << "the end of the frame's last line";
    EXPECT_EQ(Affinity(), 1) << "the line end belongs to the line before";
    // That position is laid out by the first frame: the line is its last line.
    Key(kKeyHome);
    EXPECT_EQ(Caret(), last.first);
    // A second Up goes on to the line before.
    selection->Release();
    CaretAt(first.first, 0);
    Key(kKeyUp);
    const uint32_t beeps = HostBeepCount();
    Key(kKeyUp);
    const auto before = frames[0].spans[frames[0].spans.size() - 2];
    EXPECT_GE(Caret(), before.first) << "on up to the line before the frame's last";
    EXPECT_LT(Caret(), before.second);
    EXPECT_EQ(HostBeepCount(), beeps);
}

TEST_F(ChainTextKeysTest, ShiftDownExtendsIntoTheNextFrame) {
    const auto last = frames[0].spans.back();
    CaretAt(last.first + 2, 0);
    Key(kKeyDown, kShift);
    EXPECT_EQ(Range(), std::make_pair(last.first + 2, frames[1].spans[0].first));
    Key(kKeyDown, kShift);
    EXPECT_EQ(Range(), std::make_pair(last.first + 2, frames[1].spans[1].first));
}

TEST_F(ChainTextKeysTest, LineAndFrameEndsAreThoseOfTheFrameThatHoldsTheCaret) {
    // The caret in the second frame's second line; the selection was shown in the first frame.
    const auto line = frames[1].spans[1];
    CaretAt(line.first + 1, 0);
    Key(kKeyEnd);
    int32_t end = line.second;
    while (CharAt(end - 1) == u' ')
        --end;
    if (CharAt(end - 1) == u'\r') --end;
    EXPECT_EQ(Caret(), end) << "the end of the line, before its trailing space";
    Key(kKeyHome);
    EXPECT_EQ(Caret(), line.first);
    Key(kKeyUp, kAlt);
    EXPECT_EQ(Caret(), frames[1].spans.front().first) << "the frame's start";
    Key(kKeyDown, kAlt);
    EXPECT_EQ(Caret(), EndBeforeParagraphEnd(frames[1].spans.back())) << "the frame's end";
    EXPECT_EQ(Affinity(), 1);
    // In the third frame the frame's start is the third's.
    selection->Release();
    CaretAt(frames[2].spans[1].first + 1, 0);
    Key(kKeyUp, kAlt);
    EXPECT_EQ(Caret(), frames[2].spans.front().first);
}

TEST_F(ChainTextKeysTest, HomeAtALineEndThatBelongsToTheLineBeforeGoesToThatLinesStart) {
    // A line of the second frame that wraps into the next one without a paragraph end.
    const auto& spans = frames[1].spans;
    size_t i = 0;
    while (i + 1 < spans.size() &&
           (spans[i].second != spans[i + 1].first || CharAt(spans[i].second - 1) == u'\r'))
        ++i;
    ASSERT_LT(i + 1, spans.size()) << "a line that wraps";
    const int32_t boundary = spans[i].second;
    const struct {
        int8_t affinity;
        int32_t start;
    } cases[] = {{1, spans[i].first}, {0, spans[i + 1].first}};
    for (const auto& c : cases) {
        if (selection) selection->Release();
        CaretAt(boundary, c.affinity);
        Key(kKeyHome);
        EXPECT_EQ(Caret(), c.start) << "affinity " << int(c.affinity);
    }
}

TEST_F(ChainTextKeysTest, NoLineBeforeTheFirstFrameOrAfterTheLastBeeps) {
    const struct {
        int32_t at;
        uint16_t key;
    } cases[] = {{frames[0].spans.front().first + 1, kKeyUp},
                 {frames[2].spans.back().first + 1, kKeyDown}};
    for (const auto& c : cases) {
        if (selection) selection->Release();
        CaretAt(c.at, 0);
        const uint32_t beeps = HostBeepCount();
        EXPECT_EQ(Key(c.key), kKeyHandled);
        EXPECT_EQ(HostBeepCount(), beeps + 1) << c.at;
        EXPECT_EQ(Range(), std::make_pair(c.at, c.at)) << "the selection stays";
    }
}

} // namespace
