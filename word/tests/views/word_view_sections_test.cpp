// A point of a word view in the second section of its container (a paragraph laid out in two
// columns below one in a single column) gives a position of that section's text.
#include "core/dictionaries/tagged_access.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/para_style.h"
#include "word/testing/styled_text_place.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using word_testing::TStyledTextPlace;

// Builds a text of two paragraphs, gives the second a two-column style and lays both out in one
// container, which leaves the second paragraph in a reflow of its own, reached through Next(). The
// test then hit-tests a point in that following reflow through a view made on the first one, and
// compares the positions it gets with the length of the first paragraph. Sizes and coordinates are
// 16.16 fixed, hence the shifts by 16.
constexpr Fixed kWidth = 400 << 16;
constexpr Fixed kHeight = 300 << 16;

class WordViewSectionsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        place->Insert(0, first + second);
        // The second paragraph in a style of two columns.
        const int32_t style = place->AddColumnsStyle(u"Two columns", 2, 10 << 16);
        CTextBlockList* blocks = place->Blocks();
        const auto from = static_cast<int32_t>(first.size());
        // The two positions only mark the range for the style call and are freed right after it.
        const int32_t a = blocks->NewTPAt(from, 0);
        const int32_t b = blocks->NewTPAt(blocks->TextLength(), 0);
        place->Text()->ApplyParagraphStyle(a, b, style);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
        reflow = new CTextReflow(place->Text(), 4, 2);
        place->Text()->AddReflow(reflow);
        const TRect area{0, 0, kWidth, kHeight};
        reflow->SetArea(&area);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
    }
    void TearDown() override {
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }

    // The paragraph mark counts as a character: this is 14 long, so the second paragraph starts at
    // position 14.
    const std::u16string first = u"one two three\r";
    const std::u16string second = u"four five six\r";
    TStyledTextPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
};

TEST_F(WordViewSectionsTest, APointInTheSecondSectionGivesItsText) {
    CTextReflow* below = reflow->Next();
    ASSERT_NE(below, nullptr) << "the two-column paragraph is a section of its own";
    const TRect frame{0, 0, kWidth, kHeight};
    TempRef<CWordView> view(new CWordView(nullptr, nullptr, &frame, reflow, 1, 0, 0));
    // Taken from the laid-out area, a little inside its top left corner, so the point falls on the
    // first word.
    const TPoint inSecond{below->CurrentArea().left + (2 << 16),
                          below->CurrentArea().top + (4 << 16)};
    ASSERT_EQ(reflow->ReflowAtPoint(inSecond, true), below);
    TTextRange range{};
    ASSERT_EQ(place->Text()->HitTestRange(inSecond, &range, view.Get(), kSelectNewWords, false), 0);
    CTextBlockList* blocks = place->Blocks();
    EXPECT_EQ(blocks->PosOfTP(range.start), static_cast<int32_t>(first.size()))
        << "the first word of the second paragraph";
    // 14 + 4 = 18, just behind "four": the space after the word is not part of the range.
    EXPECT_EQ(blocks->PosOfTP(range.end), static_cast<int32_t>(first.size()) + 4);
    // The hit test hands over both positions of the range, and the caller frees them.
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
}

} // namespace
