// A text installed in containers: a reflow for each direct container, deletion while a reflow
// is set up, stored indexes that name nothing, the reflow that lays out a position, and the
// container messages' answers.
#include "components/kernel/containers.h"
#include "components/styles/style.h"
#include "components/tests/host_messages.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/reflow_test_host.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using word_testing::TStyledTextPlace;

using word_testing::CReflowTestHost;
using word_testing::kReflowHostClusterType;

// The fixture: a text placed in a document and one host object in a cluster of the same container,
// so that the text can be installed in the host. Nothing is installed by SetUp; a test calls
// Install once for each direct container it wants, and slots are then named from 1 in the order of
// the calls.
class WordReflowsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        CObject* placeholder = nullptr;
        hostCluster = RClusterItem(place->container, &placeholder, kReflowHostClusterType, 1);
        host = new CReflowTestHost(placeholder);
        hostCluster.SetClusterHead(host, &placeholder);
        // Gives back the reference that came with new. From here on host is a plain pointer that
        // owns nothing, so TearDown doesn't release it.
        host->Release();
    }
    void TearDown() override {
        delete place;
        // Assigning an empty item lets go of the host's cluster, after the text that was installed
        // in it and before the kernel's own teardown.
        hostCluster = RClusterItem();
        // Get(false) may answer null, so the thread is released only when there is one.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // Answers the status of the installation, 0 when it worked. Each call takes a new slot, even
    // though the container token names the same host each time.
    int32_t Install() {
        TToken container(host, nullptr);
        return place->Text()->InstallInContainer(&container);
    }
    // Reads the container list without a null check, so it may be called only after an Install
    // that worked.
    TAddress SlotAddress(int32_t slot) { return place->Text()->Containers()->SlotAddress(slot); }

    TStyledTextPlace* place = nullptr;
    RClusterItem hostCluster;
    CReflowTestHost* host = nullptr;
};

// Both installations name the same host, so the reflows are told apart by slot and not by the
// container object. The indexes are checked to be above 0 because 0 is what a slot without a
// usable index answers.
TEST_F(WordReflowsTest, OneTextInTwoDirectContainersHasTwoReflows) {
    CWordContents* text = place->Text();
    ASSERT_EQ(Install(), 0);
    ASSERT_EQ(Install(), 0);
    ASSERT_NE(text->Containers(), nullptr);
    const int32_t first = text->SlotReflowIndex(1);
    const int32_t second = text->SlotReflowIndex(2);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    ASSERT_NE(text->SlotReflow(1), nullptr);
    EXPECT_NE(text->SlotReflow(1), text->SlotReflow(2));
    EXPECT_EQ(text->SlotReflow(1)->ContainerSlot(), 1);
    EXPECT_EQ(text->SlotReflow(2)->ContainerSlot(), 2);
    // Its area is the container's extent.
    EXPECT_EQ(text->SlotReflow(1)->Area().right - text->SlotReflow(1)->Area().left, host->extent.x);
}

// The same installation asked for by message: the container token travels as the message's
// element, and slot 1 must have its reflow when the message has been answered.
TEST_F(WordReflowsTest, TheInstallMessageMakesTheReflow) {
    CWordContents* text = place->Text();
    TToken container(host, nullptr);
    TMessage install(kMsgWordInstall, nullptr, 0, 1, kElemInstallContainer, kEncodeCopy,
                     &container);
    EXPECT_EQ(text->Message(&install), 0);
    EXPECT_NE(text->SlotReflow(1), nullptr);
}

TEST_F(WordReflowsTest, ADeletionWhileAReflowIsSetUpOnlyMarksItUntilTheNextReading) {
    CWordContents* text = place->Text();
    ASSERT_EQ(Install(), 0);
    const int32_t index = text->SlotReflowIndex(1);
    CTextReflow* reflow = text->ReflowAt(index);
    ASSERT_NE(reflow, nullptr);
    // Enter counts the reflow as in use. DeleteReflowAt may then only set kReflowDiscarded,
    // because whoever has entered the reflow still works with the object.
    reflow->Enter();
    text->DeleteReflowAt(index);
    // ReflowAt hands out what is stored at the index, discarded or not; ReflowOfIndex below is the
    // reading that respects the mark.
    EXPECT_EQ(text->ReflowAt(index), reflow);
    EXPECT_TRUE(reflow->Flags() & kReflowDiscarded);
    // A discarded reflow reads as none, and reading drops it.
    EXPECT_EQ(text->ReflowOfIndex(index), nullptr);
    // Leave has to come before the drop, which takes only reflows no longer in use. The pointer
    // isn't touched afterwards, since the object may be gone.
    reflow->Leave();
    text->DropDiscardedReflows();
    EXPECT_EQ(text->ReflowAt(index), nullptr);
}

TEST_F(WordReflowsTest, AReflowNotInUseGoesAtOnce) {
    CWordContents* text = place->Text();
    ASSERT_EQ(Install(), 0);
    const int32_t index = text->SlotReflowIndex(1);
    // Nobody has entered this reflow, so the deletion takes effect within the call and needs no
    // DropDiscardedReflows.
    text->DeleteReflowAt(index);
    EXPECT_EQ(text->ReflowAt(index), nullptr);
    // Indexes that name nothing do nothing.
    text->DeleteReflowAt(0);
    // Together with 0 before and index + 40 after, this covers the values below the first index
    // and beyond the last. There is nothing to compare; the calls only have to return.
    text->DeleteReflowAt(-3);
    text->DeleteReflowAt(index + 40);
}

TEST_F(WordReflowsTest, StoredIndexesThatNameNoReflowReadAsNone) {
    CWordContents* text = place->Text();
    ASSERT_EQ(Install(), 0);
    CContainers* slots = text->Containers();
    const int32_t beyond = text->ReflowCount() + 5;
    // A slot keeps its reflow's index as plain bytes, so the test can overwrite it with a number
    // five beyond the last reflow. The reader has to check the range before using it.
    slots->ReplaceAt(1, nullptr, nullptr, &beyond, sizeof beyond);
    EXPECT_EQ(text->SlotReflow(1), nullptr);
    // Slot data of another size than an index.
    const int16_t shortData = 1;
    // The value 1 could well be a real index. That the slot now answers 0 therefore comes from the
    // size, two bytes instead of four, and not from the number.
    slots->ReplaceAt(1, nullptr, nullptr, &shortData, sizeof shortData);
    EXPECT_EQ(text->SlotReflowIndex(1), 0);
    EXPECT_EQ(text->SlotReflow(1), nullptr);
    // Looking up by position goes through the slot as well, so it must also answer none here.
    EXPECT_EQ(text->ReflowAtPosition(0, false, 1, 0, 0), nullptr);
}

TEST_F(WordReflowsTest, ThePositionBehindAllTextIsLaidOutByTheLastReflow) {
    CWordContents* text = place->Text();
    // With the footnotes at the end the position behind the body is still the body's (else it
    // lies in a reflow's footnotes).
    const TValue atEnd(kTypeBoolean, 1u);
    // Set before the installation, so that the reflow is laid out with the notes at the end from
    // its first pass.
    text->SetProperty(kPropNotesAtEnd, &atEnd, nullptr);
    place->Insert(0, u"A few words of text.\rAnd a second paragraph.");
    ASSERT_EQ(Install(), 0);
    CTextReflow* reflow = text->SlotReflow(1);
    ASSERT_NE(reflow, nullptr);
    // The lookup needs finished lines, so the layout is run here and not left for later.
    reflow->ReflowNow(false);
    const int32_t end = place->Blocks()->TextLength();
    // No character stands at this position, yet the lookup must not come back empty: it answers
    // the same reflow as position 3 in the middle of the text.
    EXPECT_EQ(text->ReflowAtPosition(end, true, 1, end, 0), reflow);
    EXPECT_EQ(text->ReflowAtPosition(3, false, 1, end, 0), reflow);
    // Without a slot there is none.
    EXPECT_EQ(text->ReflowAtPosition(3, false, 0, end, 0), nullptr);
}

TEST_F(WordReflowsTest, AFootnotePositionIsLaidOutByTheFootnoteReflow) {
    CWordContents* text = place->Text();
    place->Insert(0, u"Body text");
    ASSERT_EQ(Install(), 0);
    CTextReflow* reflow = text->SlotReflow(1);
    ASSERT_NE(reflow, nullptr);
    auto* notes = new CFootnoteReflow(text, 1);
    // The footnote reflow is handed to the body's reflow; the test doesn't delete it itself.
    reflow->SetFootnoteReflow(notes);
    // Footnotes at the foot of their pages: a position behind the body is in the notes.
    text->SetTextFlags(0, kTextFlagNotesAtEnd);
    // One position past the body's end. The slot is still 1, but the answer has to be the footnote
    // reflow that hangs on the slot's reflow, not that reflow itself.
    const int32_t behind = place->Blocks()->PosOfTP(text->BodyRange().end) + 1;
    EXPECT_EQ(text->ReflowAtPosition(behind, false, 1, behind, 0), notes);
}

TEST_F(WordReflowsTest, ASubsetOfNoElementsAnswersBadParameterAndSetsNoToken) {
    CWordContents* text = place->Text();
    place->Insert(0, u"Text to subset");
    ASSERT_EQ(Install(), 0);
    const TAddress slot = SlotAddress(1);
    TToken out;
    // An empty element list is refused before the token is filled, so a caller who ignores the
    // status finds a null object in it.
    EXPECT_EQ(text->SubsetToToken(&slot, {}, &out), kStatusBadParameter);
    EXPECT_EQ(*out, nullptr);
    // With element 0 listed, the token names the text as its object and carries a text selection
    // as its part.
    EXPECT_EQ(text->SubsetToToken(&slot, {0}, &out), 0);
    EXPECT_EQ(*out, text);
    TValue* part = out.PartCode();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Type(), kTypeTextSelection);
}

TEST_F(WordReflowsTest, APipelineChangeNamingNothingAnswersNoText) {
    CWordContents* text = place->Text();
    EXPECT_EQ(text->PipelineChanged(nullptr), kStatusBadParameter);
    ASSERT_EQ(Install(), 0);
    // The object is right, but the number belongs to no slot, as only one has been installed. The
    // same address is answered differently below: PipelineChanged says there is no text range,
    // ContainerAreaChanged calls it a bad parameter.
    const TAddress nothing(static_cast<const CObject*>(text), 0x80000077);
    EXPECT_EQ(text->PipelineChanged(&nothing), kStatusNoTextRange);
    const TRect area{0, 0, 0x10000, 0x10000};
    EXPECT_EQ(text->ContainerAreaChanged(0, &nothing, &area), kStatusBadParameter);
    const TAddress slot = SlotAddress(1);
    EXPECT_EQ(text->ContainerAreaChanged(0, &slot, &area), 0);
}

TEST_F(WordReflowsTest, UpdatingContainerViewsWithoutOpenViewsDoesNothing) {
    CWordContents* text = place->Text();
    ASSERT_EQ(Install(), 0);
    CTextReflow* reflow = text->SlotReflow(1);
    // Marks the installed reflow as one with its own window, the kind that UpdateContainerViews is
    // tested on here.
    reflow->SetFlags(kReflowOwnWindow, kReflowOwnWindow);
    // Installing may already have laid the reflow out, so the test compares with this count and
    // not with 0.
    const int32_t before = reflow->DoReflows();
    ASSERT_EQ(text->OpenViewCount(), 0);
    text->UpdateContainerViews(kPropReflowOptions);
    EXPECT_EQ(reflow->DoReflows(), before);
    // With one open view the reflow is laid out again under the new options.
    text->SetOpenViewCount(1);
    text->UpdateContainerViews(kPropReflowOptions);
    EXPECT_EQ(reflow->DoReflows(), before + 1);
    text->SetOpenViewCount(0);
}

TEST_F(WordReflowsTest, ResettingTheReflowsTurnsThemWithTheTextDirection) {
    CWordContents* text = place->Text();
    place->Insert(0, u"Some text");
    ASSERT_EQ(Install(), 0);
    CTextReflow* reflow = text->SlotReflow(1);
    ASSERT_FALSE(reflow->Vertical());
    // Bits and mask are the same, so the flag is switched on; further down, 0 with the same mask
    // switches it off.
    text->SetTextFlags(kTextFlagVertical, kTextFlagVertical);
    text->ResetAllReflows();
    // Read through the pointer fetched before the reset: the existing reflow is turned, not
    // replaced by another.
    EXPECT_TRUE(reflow->Vertical());
    text->SetTextFlags(0, kTextFlagVertical);
    text->ResetAllReflows();
    EXPECT_FALSE(reflow->Vertical());
}

} // namespace

namespace {

TEST_F(WordReflowsTest, LinesAreCountedOverARangeAndAnEmptyRangeIsOneLine) {
    CWordContents* text = place->Text();
    place->Insert(0, u"A few words of text.\rAnd a second paragraph.");
    ASSERT_EQ(Install(), 0);
    CTextReflow* reflow = text->SlotReflow(1);
    ASSERT_NE(reflow, nullptr);
    reflow->ReflowNow(false);
    const int32_t lines = reflow->LineCount();
    // The two paragraphs give at least two lines whatever the width, so the count for the whole
    // text can't be confused with the 1 of an empty range.
    ASSERT_GE(lines, 2);
    CTextBlockList* blocks = place->Blocks();
    // Counts between two positions. CountLines takes text pointers, so both are made for the call
    // and freed once the answer is in.
    const auto count = [&](int32_t from, int32_t to, int32_t slot) {
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const int32_t answer = text->CountLines(r, slot);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        return answer;
    };
    EXPECT_EQ(count(3, 3, 1), 1) << "an empty range";
    EXPECT_EQ(count(0, blocks->TextLength(), 1), lines) << "the whole text";
    EXPECT_EQ(count(blocks->TextLength(), 0, 1), lines) << "a reversed range";
    EXPECT_EQ(count(3, 3, 0), -1) << "no reflow without a slot";
    EXPECT_EQ(count(3, 3, 7), -1) << "nor for a slot that is not there";
    // CountLines must leave the reflow as little in use as it found it. A leftover count would
    // turn a later deletion into a mere mark.
    EXPECT_EQ(reflow->BusyCount(), 0);
}

// A view slot's reflow one line high shows the start of the text only: a range that runs past
// it is laid out on its own, and counts the lines a reflow as wide that shows it all counts.
TEST_F(WordReflowsTest, ARangePastAnOwnWindowsShareIsCountedLaidOutOnItsOwn) {
    CWordContents* text = place->Text();
    place->Insert(0, u"A few words of text that run over a line or two.\r"
                     u"And a second paragraph, also long enough for two lines.\rThird.");
    ASSERT_EQ(Install(), 0);
    CTextReflow* full = text->SlotReflow(1);
    full->ReflowNow(false);
    // 14 << 16 is high enough for one line only, while the width is the host's, so lines break as
    // they do in slot 1.
    CTextReflow* own = text->AddViewSlotReflow(TRect(0, 0, host->extent.x, 14 << 16));
    ASSERT_TRUE(own->Flags() & kReflowOwnWindow);
    const int32_t ownSlot = own->ContainerSlot();
    own->ReflowAll();
    own->ReflowNow(false);
    CTextBlockList* blocks = place->Blocks();
    const int32_t length = blocks->TextLength();
    // The first paragraph ends at position 48. A last position below 40 proves that even this
    // paragraph isn't shown whole.
    ASSERT_LT(blocks->PosOfTP(own->LastTP()), 40) << "it shows the first line only";
    const int32_t slots = text->Containers()->Count();
    // Counts the indexes that still hold a reflow. ReflowCount alone won't do, because a deleted
    // reflow's index can read as null within the count.
    const auto liveReflows = [&] {
        int32_t n = 0;
        for (int32_t i = 1; i <= text->ReflowCount(); ++i)
            if (text->ReflowAt(i)) ++n;
        return n;
    };
    const int32_t reflows = liveReflows();
    const int32_t busyBefore = own->BusyCount();
    const auto count = [&](int32_t from, int32_t to, int32_t slot) {
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const int32_t answer = text->CountLines(r, slot);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        return answer;
    };
    // The first range begins in the part the own window shows and runs past it. The others lie
    // wholly beyond: position 50 is the second letter of the second paragraph, and 55 to 70 stay
    // inside that paragraph.
    const std::pair<int32_t, int32_t> ranges[] = {{0, length}, {50, length}, {55, 70}};
    for (const auto& [from, to] : ranges) {
        // Slot 1 shows the whole text at the same width, so its count is the yardstick for the own
        // window's slot.
        const int32_t shown = count(from, to, 1);
        EXPECT_GE(shown, 1);
        EXPECT_EQ(count(from, to, ownSlot), shown) << from << ".." << to;
    }
    // The piece reflow and its slot went again; the own window's reflow is as it was.
    EXPECT_EQ(text->Containers()->Count(), slots);
    EXPECT_EQ(liveReflows(), reflows);
    EXPECT_EQ(own->BusyCount(), busyBefore);

    // A chain head started later lays out from there.
    own->SetHeadStart(50);
    own->ReflowAll();
    own->ReflowNow(false);
    EXPECT_EQ(blocks->PosOfTP(own->FirstTP()), 50);
}

TEST_F(WordReflowsTest, OnlyStylesChangedSinceTheTextLastLookedAreLaidOutAgain) {
    CWordContents* text = place->Text();
    // "one " plain, "two" in the emphasis, " three" plain.
    place->Insert(0, u"one two three");
    // The emphasis covers positions 4 to 6, the word "two"; the run added at 7 ends it, which
    // makes three runs.
    place->AddRun(4, place->emphasis);
    place->AddRun(7, place->bodyText);
    text->HandleStyleChange(kCCharStyleClassTag); // the text takes the document's seed
    EXPECT_EQ(text->HandleStyleChange(kCCharStyleClassTag), 0) << "no seed newer than the text's";
    auto* emphasis =
        dynamic_cast<CStyle*>(place->sheet->StyleAt(place->emphasis, kCCharStyleClassTag));
    ASSERT_NE(emphasis, nullptr);
    const uint16_t before = emphasis->DocuStyleStamp();
    // Gives this one style a new stamp. The text compares stamps with the seed it last took, so
    // only runs of this style count as changed.
    emphasis->TriggerDocuStyleChanged();
    ASSERT_NE(emphasis->DocuStyleStamp(), before);
    // The answer counts the runs laid out again, 1 of the 3 here. The call also takes over the new
    // seed, which is why the same call answers 0 right after.
    EXPECT_EQ(text->HandleStyleChange(kCCharStyleClassTag), 1) << "the emphasis run only";
    EXPECT_EQ(text->HandleStyleChange(kCCharStyleClassTag), 0);
    EXPECT_EQ(text->HandleStyleChange(0x12345678), 0) << "another kind";
}

} // namespace
