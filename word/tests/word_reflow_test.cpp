// A text and its reflows: what a replacement asks them to lay out again, footnotes renumbered
// after a removal, protected elements refusing a change, the calculated-text lists asked in
// their order, and the reflow thread letting go of a text before it goes.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_thread.h"
#include "storage/item_addresses/address.h"
#include "word/text_selection_value.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// A calculated-text list of anchors at text pointers: an anchor inside a replaced range must
// go, or, when the list is protected, refuses the change.
class TAnchorList final : public ITextElementList {
public:
    // The list keeps a plain pointer to the text and looks up its block list anew on each use, so
    // it must not be asked once the text is gone.
    explicit TAnchorList(CWordContents* owner) : text(owner) {}
    // A copy would hold the same text pointers and free them a second time, and its order would
    // still point into the vector of the list it was copied from.
    TAnchorList(const TAnchorList&) = delete;
    TAnchorList& operator=(const TAnchorList&) = delete;
    // Its pointers go with the text's pointer list.
    ~TAnchorList() = default;
    // The anchor covers one character, [position, position + 1). Anchors are appended unsorted,
    // and an element's number is its place in the vector plus one, so tests add them in ascending
    // order to have the numbers follow the text.
    void AddAt(int32_t position) {
        CTextBlockList* blocks = text->TextBlocks();
        anchors.push_back({blocks->NewTPAt(position, 0), blocks->NewTPAt(position + 1, 0), 0});
    }
    // Positions are read from the live pointers at each call, so they show where earlier
    // replacements have moved the anchors.
    std::vector<int32_t> Positions() const {
        std::vector<int32_t> out;
        for (const TTextRange& r : anchors)
            out.push_back(text->TextBlocks()->PosOfTP(r.start));
        return out;
    }
    // Answers 0x1 when no anchor lies in the range, 0 when one does and the list refuses, and 0x3
    // when one does and may go. The call is recorded before any of this is decided, so a list
    // without anchors shows up in the order too.
    int32_t PastePreflight(const TTextRange* range, void* info) override {
        ++asked;
        askedWithInfo = info != nullptr;
        order->push_back(this);
        if (!HoldsAnyIn(range)) return 0x1;
        return refuses ? 0 : 0x3;
    }
    // Drops the anchors in the range and returns the 1-based number of the first one dropped, or 0
    // if there was none. With anchors at 1, 3, 5 and 7 and the range [2, 4), only index 1 matches
    // and the answer is 2.
    int64_t PasteRemoveElements(const TTextRange* range) override {
        int32_t first = 0;
        // Walking from the back keeps the indexes still to be visited valid after an erase, and
        // leaves the lowest match as the last one written to first.
        for (size_t i = anchors.size(); i-- > 0;)
            if (Inside(anchors[i], range)) {
                // Both pointers go back to the text before the entry is erased, because the entry
                // holds the only record of them.
                text->TextBlocks()->FreeTP(anchors[i].start);
                text->TextBlocks()->FreeTP(anchors[i].end);
                anchors.erase(anchors.begin() + static_cast<std::ptrdiff_t>(i));
                first = static_cast<int32_t>(i) + 1;
            }
        // Counts calls, including those that found nothing to drop.
        ++removals;
        return first;
    }
    int32_t ElementCount() override { return static_cast<int32_t>(anchors.size()); }
    // Element numbers start at 1, so 0 and anything above the count answer false and leave out
    // untouched. The range handed out carries the list's own pointers, not new ones, so a caller
    // must not free them.
    bool ElementRange(int32_t index, TTextRange* out) override {
        if (index < 1 || index > ElementCount()) return false;
        *out = anchors[static_cast<size_t>(index - 1)];
        return true;
    }
    // The list keeps the pointers of the given range as they are and will free them itself when
    // the element is removed. The new element goes last, so the count is also its number.
    int32_t CreateTextElem(const TTextRange* range, uint8_t flags) override {
        anchors.push_back(*range);
        lastFlags = flags;
        return ElementCount();
    }

    // Matters only for a range that holds an anchor; elsewhere a protected list lets the change
    // through.
    bool refuses = false;
    int32_t asked = 0;
    bool askedWithInfo = false;
    int32_t removals = 0;
    uint8_t lastFlags = 0;
    // Points at the list's own vector until a test redirects several lists to a shared one, so
    // PastePreflight can append without a null check.
    std::vector<TAnchorList*>* order = &ownOrder;

private:
    // Only the anchor's start decides, against a half-open range: an anchor at 3 is inside [2, 4)
    // but not inside [0, 3). The ends are sorted first, as a range may run backwards. An empty
    // range holds nothing, so a plain insertion never meets an anchor.
    bool Inside(const TTextRange& anchor, const TTextRange* range) const {
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t p = blocks->PosOfTP(anchor.start);
        const int32_t s = std::min(blocks->PosOfTP(range->start), blocks->PosOfTP(range->end));
        const int32_t e = std::max(blocks->PosOfTP(range->start), blocks->PosOfTP(range->end));
        return p >= s && p < e;
    }
    bool HoldsAnyIn(const TTextRange* range) const {
        return std::any_of(anchors.begin(), anchors.end(),
                           [&](const TTextRange& a) { return Inside(a, range); });
    }
    CWordContents* text;
    std::vector<TTextRange> anchors;
    std::vector<TAnchorList*> ownOrder;
};

// A text whose calculated-text lists are anchor lists, made when asked with create.
class TListedText : public CWordContents {
public:
    TListedText(const CObject* owner, int32_t index) : CWordContents(owner, index) {}
    // The text owns its lists. They are deleted here, before the base class is torn down, and each
    // slot is cleared so that none keeps a deleted list.
    ~TListedText() override {
        for (TAnchorList*& list : lists) {
            delete list;
            list = nullptr;
        }
    }
    // Without create, a kind that was never made answers null, so a change made before the lists
    // exist asks none of them.
    ITextElementList* ElementList(int32_t kind, bool create) override {
        if (kind < 0 || kind >= kElementListKinds) return nullptr;
        if (!lists[kind] && create) lists[kind] = new TAnchorList(this);
        return lists[kind];
    }
    // Makes the list if needed. The cast holds because ElementList stores nothing but anchor
    // lists; the kind must be in range, or the result is null.
    TAnchorList* List(int32_t kind) { return static_cast<TAnchorList*>(ElementList(kind, true)); }

private:
    TAnchorList* lists[kElementListKinds] = {};
};

class WordReflowTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        // The cluster lies in the place's container, so it is let go before the place is deleted.
        listed = RClusterItem();
        delete place;
        // No reflow thread outlives the test.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // A listed text heading a further cluster of the place's container.
    TListedText* MakeListedText() {
        // The cluster is first created with a placeholder head, because the text needs an owner to
        // be constructed with; the text then takes the placeholder's position.
        CObject* placeholder = nullptr;
        listed = RClusterItem(place->container, &placeholder,
                              word_testing::kStyledTextClusterType, 1);
        auto* text = new TListedText(placeholder, 0);
        listed.SetClusterHead(text, &placeholder);
        // Gives up the reference from construction, which leaves the text to its cluster. The
        // pointer returned is borrowed and good only while listed keeps that cluster.
        text->Release();
        text->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        return text;
    }
    // Replaces [from, to) and hands back the answer of ReplaceText: 0 when the change was made, -1
    // when a list refused it. Equal positions insert, and empty chars delete.
    static int32_t Replace(CWordContents* text, int32_t from, int32_t to,
                           const std::u16string& chars, uint16_t flags = 0) {
        CTextBlockList* blocks = text->TextBlocks();
        TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const int32_t answer = text->ReplaceText(&range, nullptr, chars.data(),
                                                 static_cast<int32_t>(chars.size()), flags);
        // The two temporary pointers go back after a refusal as well, so comparing LivePointers
        // before and after a call shows only what the replacement itself left behind.
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        return answer;
    }
    // Pointer numbers start at 1, and the list can hold entries that are no longer live, so its
    // Count alone would not do.
    static int32_t LivePointers(CWordContents* text) {
        CTPList* list = text->TextBlocks()->TPList();
        int32_t n = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->GetTP(i).IsLive()) ++n;
        return n;
    }
    // A chain head of the text with a footnote reflow showing footnotes [first, first+count).
    static CTextReflow* AddReflowWithNotes(CWordContents* text, int32_t first, int32_t count) {
        // The footnote window is set and attached before the reflow joins the text, so the text
        // never sees the reflow without its notes.
        auto* reflow = new CTextReflow(text, 1, 1);
        auto* notes = new CFootnoteReflow(text, 1);
        notes->SetWindow(first, count);
        reflow->SetFootnoteReflow(notes);
        text->AddReflow(reflow);
        return reflow;
    }

    TStyledTextPlace* place = nullptr;
    RClusterItem listed;
};

TEST_F(WordReflowTest, AReplacementTellsTheReflowsHowFarToLayOutAgain) {
    CWordContents* text = place->Text();
    Replace(text, 0, 0, u"Some words here");
    auto* reflow = new CTextReflow(text, 1, 1);
    text->AddReflow(reflow);
    ASSERT_EQ(text->ReflowAt(1), reflow);
    struct TCase {
        const char* what;
        int32_t from, to;
        std::u16string chars;
        uint16_t flags;
        uint16_t last; // the flags of the last invalidation
        int32_t told; // how many invalidations
    };
    // The expected flags build on 0x8: eight characters, a line end or a paragraph end add 0x1,
    // taking characters out adds 0x3, and replacement flag 0x2 adds 0x4. The cases share one text,
    // so each starts from what the one before left.
    const TCase cases[] = {
        {"one character at a point", 4, 4, u"x", 0, 0x8, 2},
        {"eight characters at a point", 4, 4, u"abcdefgh", 0, 0x9, 2},
        {"a line end at a point", 4, 4, u"\v", 0, 0x9, 2},
        {"a paragraph end at a point", 4, 4, u"\r", 0, 0x9, 2},
        {"a deletion", 2, 6, u"", 0, 0xB, 2},
        {"a replacement", 2, 6, u"y", 0, 0xB, 2},
        {"flag 0x2 reaches the views", 4, 4, u"z", 0x2, 0xC, 2},
        {"characters only", 4, 4, u"q", 0x1, 0, 0},
    };
    for (const TCase& c : cases) {
        const int32_t before = reflow->Invalidations();
        // A replacement of characters only tells the reflow nothing, so its last flags must still
        // be those of the case before.
        const uint16_t lastBefore = reflow->LastInvalidation();
        Replace(text, c.from, c.to, c.chars, c.flags);
        EXPECT_EQ(reflow->Invalidations() - before, c.told) << c.what;
        EXPECT_EQ(reflow->LastInvalidation(), c.told ? c.last : lastBefore) << c.what;
    }
    // The work waits for the reflow thread, which lays out one line per short paragraph.
    CReflowThread::Get(true)->RunAll();
    // Paragraphs are counted from the text as it now stands. The paragraph end and line end put in
    // by earlier cases stood at 4 and 5 when the deletion took [2, 6), so neither is left.
    const std::u16string now = text->TextBlocks()->Text();
    const auto paragraphs = std::count_if(now.begin(), now.end(), IsParagraphSeparator);
    EXPECT_EQ(reflow->LineCount(), paragraphs);
    // A paragraph end at the very start opens an empty paragraph, which takes one more line.
    Replace(text, 0, 0, u"\r");
    CReflowThread::Get(false)->RunAll();
    EXPECT_EQ(reflow->LineCount(), paragraphs + 1);
    EXPECT_GT(reflow->PurgeLines(), kReflowLinesOverhead);
    EXPECT_EQ(reflow->LineCount(), 0);
    EXPECT_EQ(reflow->PurgeLines(), 0) << "nothing left to give back";
}

TEST_F(WordReflowTest, OnlyTheReflowsWhoseShareTheRangeTouchesAreTold) {
    CWordContents* text = place->Text();
    Replace(text, 0, 0, u"Some words\rmore words\rthe end");
    // A container of one line: its share is the first paragraph.
    auto* reflow = new CTextReflow(text, 1, 1);
    // The area is as high as one composed line, so the second paragraph finds no room in it.
    const TRect oneLine(0, 0, 768 << 16, kComposedLineHeight);
    reflow->SetArea(&oneLine);
    text->AddReflow(reflow);
    // The share is known only after a layout. "Some words" and its paragraph end fill positions 0
    // to 10, so the share ends at 11.
    reflow->ReflowAll();
    ASSERT_EQ(reflow->LineCount(), 1);
    ASSERT_EQ(text->TextBlocks()->PosOfTP(reflow->LastTP()), 11);
    // A section stacked below it in the same container is told of its own share.
    auto* below = new CTextReflow(text, 1, 0, reflow);
    // The constructor names the reflow above and SetNext links the other way. The text is given
    // only the head of the chain, so the lower section is reached through it.
    reflow->SetNext(below);
    const int32_t told = reflow->Invalidations();
    Replace(text, 14, 14, u"x");
    EXPECT_EQ(reflow->Invalidations(), told) << "behind the share";
    EXPECT_EQ(below->Invalidations(), 2) << "not laid out: it may show anything";
    // Position 2 is inside the share. The new character also moves the end of the share from 11 to
    // 12, which makes 12 the first position behind it for the next replacement.
    Replace(text, 2, 2, u"y");
    EXPECT_EQ(reflow->Invalidations(), told + 2);
    Replace(text, 12, 12, u"z");
    EXPECT_EQ(reflow->Invalidations(), told + 2);
    CReflowThread::Get(true)->RunAll();
    EXPECT_EQ(reflow->LineCount(), 1);
}

TEST_F(WordReflowTest, AReflowThatIsOutOfItsChainOrATextWithLayoutOffIsNotTold) {
    CWordContents* text = place->Text();
    auto* reflow = new CTextReflow(text, 1, 1);
    text->AddReflow(reflow);
    // The second argument is the mask of the bits to change: the flag given twice sets it, and 0
    // with the flag clears it.
    reflow->SetFlags(kReflowOutOfChain, kReflowOutOfChain);
    Replace(text, 0, 0, u"a");
    EXPECT_EQ(reflow->Invalidations(), 0);
    reflow->SetFlags(0, kReflowOutOfChain);
    text->SetTextFlags(kTextFlagLayoutOff, kTextFlagLayoutOff);
    Replace(text, 0, 0, u"b");
    EXPECT_EQ(reflow->Invalidations(), 0);
    EXPECT_FALSE(text->TextBlocks()->InvalidateRange(nullptr, 0x9));
    text->SetTextFlags(0, kTextFlagLayoutOff);
    Replace(text, 0, 0, u"c");
    // Only this replacement's two invalidations are counted; those held back earlier are not made
    // up for once the flags are cleared.
    EXPECT_EQ(reflow->Invalidations(), 2);
}

TEST_F(WordReflowTest, ANewTextMarksItsEndWithAnEditionAndOlderDocumentsGetTheOlderBlockForm) {
    TListedText* text = MakeListedText();
    TAnchorList* editions = text->List(kListEditions);
    ASSERT_EQ(editions->ElementCount(), 1);
    EXPECT_EQ(editions->lastFlags, kEndMarkEditionFlags);
    // The new text has no characters of its own yet, so its end mark stands at position 0.
    EXPECT_EQ(editions->Positions(), std::vector<int32_t>{0});
    EXPECT_TRUE(text->TextFlags() & kTextFlagCurrentBlockForm);
    listed = RClusterItem();

    place->document->SetCurrentDocuFormat(0x300);
    TListedText* older = MakeListedText();
    // The document's defaults switch bits 0x4, 0x8 and 0x10 of a new text off.
    constexpr uint32_t kOffByDefault = 0x1C;
    EXPECT_EQ(older->TextFlags(), kNewTextFlags & ~(kTextFlagCurrentBlockForm | kOffByDefault));
    // The current format is put back so that the next text shows the block form flag again, with
    // the same defaults switched off.
    place->document->SetCurrentDocuFormat(kDocuFormatCurrent);
    listed = RClusterItem();
    TListedText* current = MakeListedText();
    EXPECT_EQ(current->TextFlags(), kNewTextFlags & ~kOffByDefault);
}

TEST_F(WordReflowTest, TheListsAreAskedInTheirOrderAndTheFirstRefusalStopsTheChange) {
    TListedText* text = MakeListedText();
    // The text is filled before the remaining lists are made and before any list writes to the
    // shared order, so this insertion leaves no entry there and the hyperlink list's count starts
    // at 0.
    Replace(text, 0, 0, u"abcdefghij");
    std::vector<TAnchorList*> order;
    for (int32_t kind = 0; kind < kElementListKinds; ++kind)
        text->List(kind)->order = &order;
    // A protected element at 5: the change is refused by its list, the others behind it are
    // not asked, and nothing changes.
    TAnchorList* markers = text->List(kListTextMarkers);
    markers->AddAt(5);
    markers->refuses = true;
    const std::u16string before = text->TextBlocks()->Text();
    const int32_t runs = text->StyleRuns()->Runs();
    // Counted after AddAt, since the marker's own two pointers are live and must stay so through
    // the refusal.
    const int32_t pointers = LivePointers(text);
    EXPECT_EQ(Replace(text, 3, 7, u"XY"), -1);
    EXPECT_EQ(text->TextBlocks()->Text(), before);
    EXPECT_EQ(text->StyleRuns()->Runs(), runs);
    EXPECT_EQ(LivePointers(text), pointers) << "every pointer of the refused change went back";
    EXPECT_EQ(markers->Positions(), std::vector<int32_t>{5});
    // The lists are asked by ascending kind, and the refusing markers are the sixth and last
    // entry.
    ASSERT_EQ(order.size(), 6u);
    for (int32_t kind = 0; kind <= kListTextMarkers; ++kind)
        EXPECT_EQ(order[static_cast<size_t>(kind)], text->List(kind)) << "list " << kind;
    EXPECT_EQ(text->List(kListHyperLinks)->asked, 0);
    EXPECT_FALSE(markers->askedWithInfo) << "the markers are asked without details";
    EXPECT_TRUE(text->List(kListFormulas)->askedWithInfo);
    // Outside the protected element the change goes through.
    EXPECT_EQ(Replace(text, 0, 2, u"Z"), 0);
    // Two characters became one, so the marker moves from 5 to 4. The last character is the text's
    // end mark, which the replacement leaves in place.
    EXPECT_EQ(text->TextBlocks()->Text(), u"Zcdefghij\uE835");
    EXPECT_EQ(markers->Positions(), std::vector<int32_t>{4});
}

TEST_F(WordReflowTest, AnElementCodeDesignatesTheRangeOfAValidElementOfItsList) {
    TListedText* text = MakeListedText();
    Replace(text, 0, 0, u"abcdefghij");
    text->List(kListFootnotes)->AddAt(3);
    text->List(kListTextMarkers)->AddAt(7);
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t pointers = LivePointers(text);
    struct TCase {
        uint32_t code;
        int32_t start; // -1: nothing found
    };
    // The top byte of a code selects the list and the rest is the element's 1-based number:
    // 0x03000001 is the first footnote, at 3, and 0x09000001 the first text marker, at 7.
    // 0x03000002 asks for a second footnote, which does not exist.
    for (const TCase& c : {TCase{0x03000001, 3}, TCase{0x09000001, 7}, TCase{0x03000002, -1},
                           TCase{0x01000001, -1}, TCase{0x04000001, -1}, TCase{0x06000001, -1}}) {
        SCOPED_TRACE(c.code);
        const TValue value(kTypeAddressPart, c.code);
        EXPECT_EQ(text->HasTextRange(&value), c.start >= 0);
        TTextRangeInfo out;
        if (c.start < 0) {
            // A code that finds nothing makes ValueToTextRange raise an error rather than answer
            // false, so HasTextRange is the way to ask first.
            EXPECT_EQ(ErrorStatusOf([&] { text->ValueToTextRange(&value, &out, false, false); }),
                      kStatusNoTextRange);
            continue;
        }
        ASSERT_TRUE(text->ValueToTextRange(&value, &out, false, false));
        EXPECT_EQ(blocks->PosOfTP(out.start), c.start);
        EXPECT_EQ(blocks->PosOfTP(out.end), c.start + 1);
        // The range comes with new pointers that the caller must give back. Were they the anchor's
        // own, the count of live pointers at the end would fall short.
        blocks->DisposeTP(&out.start);
        blocks->DisposeTP(&out.end);
    }
    EXPECT_EQ(LivePointers(text), pointers);
}

TEST_F(WordReflowTest, DeletingAFootnoteAnchorRemovesItAndRenumbersTheLaterFootnotes) {
    TListedText* text = MakeListedText();
    Replace(text, 0, 0, u"a1b2c3d4e5f6");
    // Footnotes at the foot of their pages (a new text collects them at its end).
    text->SetTextFlags(0, kTextFlagNotesAtEnd);
    TAnchorList* footnotes = text->List(kListFootnotes);
    // Added in ascending order, so footnotes 1 to 4 stand at 1, 3, 5 and 7.
    for (int32_t p : {1, 3, 5, 7})
        footnotes->AddAt(p);
    // Three containers: the first shows footnote 1, the second 2, the third 3 and 4.
    CTextReflow* first = AddReflowWithNotes(text, 1, 1);
    CTextReflow* second = AddReflowWithNotes(text, 2, 1);
    CTextReflow* third = AddReflowWithNotes(text, 3, 2);
    const int32_t firstResets = first->FootnoteReflow()->ChainResets();
    // Deleting [2, 4) takes the anchor at 3, footnote 2.
    EXPECT_EQ(Replace(text, 2, 4, u""), 0);
    // Footnote 2 is gone, and the two behind it moved down by the two deleted characters, from 5
    // and 7 to 3 and 5.
    EXPECT_EQ(footnotes->Positions(), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(footnotes->removals, 1);
    // The window before stays; the one that showed footnote 2 starts again; the one behind
    // moves down by one.
    EXPECT_EQ(first->FootnoteReflow()->FirstNumber(), 1);
    EXPECT_EQ(first->FootnoteReflow()->ChainResets(), firstResets);
    EXPECT_EQ(second->FootnoteReflow()->ChainResets(), 1);
    EXPECT_GE(second->DoReflows(), 1);
    // The window held footnotes 3 and 4, which are now 2 and 3: its first number drops by one and
    // its count stays.
    EXPECT_EQ(third->FootnoteReflow()->FirstNumber(), 2);
    EXPECT_EQ(third->FootnoteReflow()->NumberCount(), 2);
    EXPECT_GE(third->FootnoteReflow()->DoReflows(), 1);
    // A deletion that holds no anchor renumbers nothing.
    EXPECT_EQ(Replace(text, 0, 1, u""), 0);
    EXPECT_EQ(third->FootnoteReflow()->FirstNumber(), 2);
}

TEST_F(WordReflowTest, FootnotesAtTheEndLayOutTheirAreaAgainInsteadOfRenumberingWindows) {
    TListedText* text = MakeListedText();
    const TValue atEnd(kTypeBoolean, 1u);
    // Set through the property this time; the check of the text flag further down shows that the
    // property reaches it.
    text->SetProperty(kPropNotesAtEnd, &atEnd, nullptr);
    Replace(text, 0, 0, u"a1b2c3");
    TAnchorList* footnotes = text->List(kListFootnotes);
    footnotes->AddAt(1);
    footnotes->AddAt(3);
    CTextReflow* reflow = AddReflowWithNotes(text, 2, 1);
    ASSERT_TRUE(text->TextFlags() & kTextFlagNotesAtEnd);
    // Deleting [0, 2) takes the anchor at 1, footnote 1. With notes at the foot of the page this
    // would have moved the window from 2 to 1.
    EXPECT_EQ(Replace(text, 0, 2, u""), 0);
    EXPECT_EQ(footnotes->ElementCount(), 1);
    EXPECT_EQ(reflow->FootnoteReflow()->FirstNumber(), 2) << "no window moves";
    EXPECT_EQ(reflow->FootnoteReflow()->ChainResets(), 0);
}

TEST_F(WordReflowTest, DestroyingATextWhileTheReflowThreadWorksOnItStopsThatWorkFirst) {
    CWordContents* other = place->Text();
    auto* kept = new CTextReflow(other, 1, 1);
    other->AddReflow(kept);
    TListedText* text = MakeListedText();
    auto* reflow = new CTextReflow(text, 2, 1);
    text->AddReflow(reflow);
    CReflowThread* thread = CReflowThread::Get(true);
    thread->Enqueue(reflow, kReflowWorkPending);
    thread->Enqueue(reflow, kReflowWorkPending);
    thread->Enqueue(reflow, kReflowWorkRestart);
    thread->Enqueue(kept, kReflowWorkPending);
    // The second pending request for the same reflow is merged into the first, while its restart
    // counts as a kind of its own; the third entry belongs to kept.
    EXPECT_EQ(thread->QueuedEntries(), 3) << "one entry per reflow and kind";
    // Takes the first entry up without finishing it, so the text is destroyed in the middle of its
    // own work.
    ASSERT_TRUE(thread->BeginNext());
    ASSERT_EQ(thread->CurrentReflow(), reflow);
    // Serves only to ask the thread about the text afterwards; it must not be read through once
    // the cluster is disposed of.
    const CObject* gone = text;
    listed.DisposeClusterObjects(); // the text goes while its work is being done
    CReflowThread* now = CReflowThread::Get(false);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, thread) << "the thread that worked on the text was replaced";
    EXPECT_FALSE(now->HasWorkFor(gone));
    EXPECT_TRUE(now->HasWorkFor(other));
    // Of the three entries, the one for the other text is carried over to the new thread; both for
    // the destroyed text are dropped.
    EXPECT_EQ(now->QueuedEntries(), 1);
    EXPECT_EQ(kept->QueuedCount(), 1);
    now->RunAll();
    EXPECT_EQ(kept->QueuedCount(), 0);
    EXPECT_EQ(kept->BusyCount(), 0);
    EXPECT_GE(kept->LineCount(), 1) << "its work was done";
}

// A text whose cluster leaves the document while something still holds it (queued work
// does) is laid out no more: its work would read storage that is gone.
TEST_F(WordReflowTest, ATextTakenOutOfItsDocumentHasNoWorkLeft) {
    TListedText* text = MakeListedText();
    auto* reflow = new CTextReflow(text, 2, 1);
    text->AddReflow(reflow);
    CReflowThread* thread = CReflowThread::Get(true);
    thread->Enqueue(reflow, kReflowWorkPending);
    ASSERT_TRUE(thread->HasWorkFor(text));
    // This extra reference keeps the text alive past the deletion of its cluster, so the thread
    // can still be asked about it; the Release at the end balances it.
    text->AddRef();
    listed.DeleteCluster();
    CReflowThread* now = CReflowThread::Get(false);
    // Either outcome will do: no thread left at all, or one that holds nothing for this text.
    EXPECT_FALSE(now && now->HasWorkFor(text));
    text->Release();
}

TEST_F(WordReflowTest, RestartTakesOneReflowOffTheQueueAndLeavesAnIdleThreadInPlace) {
    CWordContents* text = place->Text();
    auto* a = new CTextReflow(text, 1, 1);
    auto* b = new CTextReflow(text, 2, 1);
    text->AddReflow(a);
    text->AddReflow(b);
    CReflowThread* thread = CReflowThread::Get(true);
    thread->Enqueue(a, kReflowWorkPending);
    thread->Enqueue(b, kReflowWorkPending);
    // Naming a reflow drops only its own entries and brings its queued and busy counts back to 0;
    // b keeps its place in the queue.
    CReflowThread::Restart(text, a);
    // A thread is replaced only if it is in the middle of the work to be dropped. Here BeginNext
    // was never called, so taking the entry out is enough.
    EXPECT_EQ(CReflowThread::Get(false), thread) << "no work of it was running";
    EXPECT_EQ(thread->QueuedEntries(), 1);
    EXPECT_EQ(a->QueuedCount(), 0);
    EXPECT_EQ(a->BusyCount(), 0);
    EXPECT_EQ(b->QueuedCount(), 1);
    // Without a reflow, everything queued for the text goes, which here is the entry of b.
    CReflowThread::Restart(text, nullptr);
    EXPECT_EQ(thread->QueuedEntries(), 0);
    EXPECT_EQ(b->BusyCount(), 0);
}

} // namespace
