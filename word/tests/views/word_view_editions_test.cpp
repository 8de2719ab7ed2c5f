// The borders of subscribed runs in a word view: drawn around a subscribed run that the view
// shows, hit on their outline only, and a click on one goes to the run's section; published
// runs have none.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/hilite_window_place.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the borders of sections in a word view by hit tests, clicks and compared pixels. The
// fixture swaps the section list's poster for one that stores each message, so a click's effect
// can be read at once without being delivered. Sections are made over parts of "Hello world", and
// the expected outline comes from the same reflow that the borders are drawn from. The earlier
// poster must be put back before the base fixture is taken down.
class WordViewEditionsTest : public word_testing::WordViewHiliteTest {
protected:
    void SetUp() override {
        WordViewHiliteTest::SetUp();
        // The poster is a plain function pointer, so the lambda can capture nothing and writes to
        // a static vector.
        before = CSectionList::SetPoster([](TMessage* message, CObject* receiver) {
            posted.push_back({message->MessageTag(), receiver});
        });
        // The vector outlives each test, so entries left by an earlier one are dropped here.
        posted.clear();
    }
    void TearDown() override {
        CSectionList::SetPoster(before);
        WordViewHiliteTest::TearDown();
    }
    CSectionList* Sections() { return place->document->SectionList(); }
    // A section of the kind over from..to of "Hello world", made as the list copies one.
    int32_t MakeSection(uint32_t kind, int32_t from, int32_t to) {
        TSectionRecord record;
        record.kind = kind;
        // The model has an empty address and serves only as the source of the copy. It is deleted
        // after the cloning, which leaves one section, the one placed on the text.
        const int32_t model = Sections()->AddSection(TAddress(), record);
        CTextBlockList* blocks = place->Blocks();
        TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        TempRef<TValue> where(Text()->SelectionValue(&r, nullptr, 0));
        TToken at(Text(), where.Get());
        const int32_t made = Sections()->CloneSection(Sections(), model, &at, 0);
        Sections()->DeleteAt(model);
        return made;
    }
    // The outline of the run from..to in the view's coordinates.
    TRect Outline(int32_t from, int32_t to) {
        RShape shape;
        // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(reflow->HiliteRange(nullptr, from, to, 10, 0, kModeLineAfter, &shape));
        TRect r;
        shape.LocalBounds(&r);
        return r;
    }
    struct TPosted {
        uint32_t tag;
        CObject* receiver;
    };
    // Shared by all tests of the fixture; a test that counts messages must clear it first.
    static inline std::vector<TPosted> posted;
    CSectionList::TPoster before = nullptr;
};

TEST_F(WordViewEditionsTest, ASubscribedRunsBorderIsHitOnItsOutlineAndAClickGoesToItsSection) {
    ASSERT_GT(place->document->SectBorderState(), 0) << "a new document shows section borders";
    const int32_t section = MakeSection(kSectionSubscriber, 6, 11);
    ASSERT_GT(section, 0);
    CWordEditions* editions = Text()->Editions(false);
    ASSERT_NE(editions, nullptr);
    const TRect r = Outline(6, 11);
    // Halfway down the run, so the left edge is tested away from its corners.
    const Fixed midY = (r.top + r.bottom) / 2;
    // A focus that hit-tests, as the view's own on the screen.
    TempRef<IFocus> focus(
        new Sorvex::Win::XGDIPlusInteractiveFocus(view, window, nullptr, nullptr));
    // Drawn with once, as the view's own focus has been, the focus maps the view's points.
    EXPECT_EQ(editions->DrawOrHitBorders(reflow, focus.Get(), nullptr, nullptr), 0u);
    // The misses bracket the line from both sides: the middle of the run, 8 points (0x80000) left
    // of its edge, and 32 points (0x200000) past its lower right corner.
    const struct {
        const char* what;
        TPoint at;
        bool hit;
    } cases[] = {
        {"its left edge", TPoint(r.left, midY), true},
        {"its top edge", TPoint((r.left + r.right) / 2, r.top), true},
        {"inside it", TPoint((r.left + r.right) / 2, midY), false},
        {"beside it", TPoint(r.left - 0x80000, midY), false},
        {"far off", TPoint(r.right + 0x200000, r.bottom + 0x200000), false},
    };
    for (const auto& c : cases) {
        // Cleared for each point, so the count below covers the hit test and the click together:
        // one message on the outline means the hit test itself posted none.
        posted.clear();
        EXPECT_EQ(editions->HitTestBorders(reflow, focus.Get(), c.at), c.hit) << c.what;
        EXPECT_EQ(editions->BorderClick(reflow, focus.Get(), c.at, 1), c.hit) << c.what;
        // Fatal on a mismatch, since the first entry is read next.
        ASSERT_EQ(posted.size(), c.hit ? 1u : 0u) << c.what;
        if (c.hit) {
            EXPECT_EQ(posted[0].tag, kMsgSelectSection) << c.what;
            EXPECT_EQ(posted[0].receiver, Text()) << c.what;
        }
    }
}

TEST_F(WordViewEditionsTest, PublishedRunsAndTheReservedElementAloneHaveNoBorders) {
    TempRef<IFocus> focus(
        new Sorvex::Win::XGDIPlusInteractiveFocus(view, window, nullptr, nullptr));
    const TRect r = Outline(0, 5);
    // The middle of the left edge, the kind of point that does hit on a subscribed run, so a miss
    // here comes from the section's kind and not from the place.
    const TPoint edge(r.left, (r.top + r.bottom) / 2);
    MakeSection(kSectionPublisher, 0, 5);
    CWordEditions* editions = Text()->Editions(false);
    ASSERT_NE(editions, nullptr);
    EXPECT_FALSE(editions->HitTestBorders(reflow, focus.Get(), edge));
    EXPECT_FALSE(editions->BorderClick(reflow, focus.Get(), edge, 1));
    EXPECT_TRUE(posted.empty());
    // Without a focus nothing is drawn or hit.
    EXPECT_EQ(editions->DrawOrHitBorders(reflow, nullptr, nullptr, &edge), 0u);
}

TEST_F(WordViewEditionsTest, TheViewDrawsTheBorderOfASubscribedRunOnly) {
    TempRef<IFocus> focus(view->Focus(0));
    ASSERT_NE(focus.Get(), nullptr);
    view->Display(focus.Get(), 0);
    // The picture before any section exists; both later displays are compared with it.
    const std::vector<uint32_t> plain = Pixels();
    MakeSection(kSectionPublisher, 0, 5);
    view->Display(focus.Get(), 0);
    int32_t outside = 0;
    // With no box given the whole picture counts, so one changed pixel fails the test.
    EXPECT_EQ(Differing(plain, Pixels(), nullptr, &outside), 0) << "a published run shows nothing";
    // The published section is still there, but it changed nothing, so any difference from now on
    // belongs to this one.
    ASSERT_GT(MakeSection(kSectionSubscriber, 6, 11), 0);
    view->Display(focus.Get(), 0);
    const HostGraphics::TRect box = PixelBox(6, 11);
    // This rectangle holds a corner and a size, unlike the text's with its four sides. Two pixels
    // more on each side take 4 more in width: a box from 50 to 80 grows to 48 to 82.
    const HostGraphics::TRect grown{box.x - 2, box.y - 2, box.width + 4, box.height + 4};
    EXPECT_GT(Differing(plain, Pixels(), &grown, &outside), 0);
    EXPECT_EQ(outside, 0) << "the border lies around the run";
}

} // namespace
