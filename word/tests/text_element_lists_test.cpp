// The calculated-text lists of a text: made on request, found by element code, footnotes
// found in ranges, elements following edits, paste checks, the footnote separator's width,
// the text's views and its own window.
#include "components/kernel/component_windows.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/tp_list.h"
#include "ui/views/view.h"
#include "ui/views/view_list.h"
#include "word/testing/styled_text_place.h"
#include "word/word_ref_admin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// Each test gets a fresh styled text of its own. text and blocks are borrowed from place and go
// away with it, so nothing here releases them. Positions count characters from 0, and a text ends
// in a closing character that place->Insert and the edits below leave behind the inserted text.
class TextElementListsTest : public KernelTest {
protected:
    // The kernel has to be up before the text is built on it; TearDown undoes the two in reverse
    // order, the text first and the kernel last.
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    // An element over [from, to) of the text in its stored form; answers its code.
    uint32_t Add(CCalculatedText* list, int32_t from, int32_t to, uint16_t flags = 0) {
        // Both ends are pointers made with kind 0, not temporary ones, since the element keeps
        // them for as long as it lives. The code returned holds the element's index at this
        // moment. In a list kept in text order a later Add in front of it shifts that index, so
        // the code may then name a neighbour.
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, 0);
        record.head.flags = flags;
        const uint32_t code = list->CreateTextElem(&record);
        list->PrepareForPassiveStorage(&record);
        return code;
    }
    // Answers {-1, -1} when the code names no valid element. No real position is negative, so the
    // tests read -1 as "gone" without a separate check.
    std::pair<int32_t, int32_t> Span(CCalculatedText* list, uint32_t code) {
        TTextElemRecord record;
        if (!list->GetTextElem(code, &record) || !record.head.Valid()) return {-1, -1};
        return {blocks->PosOfTP(record.head.range.start), blocks->PosOfTP(record.head.range.end)};
    }
    // Types as an edit of the text: a range whose two ends are the same temporary pointer is
    // replaced by the characters. The change passes through the text's own ReplaceText, which is
    // what the elements are expected to follow. One pointer serves both ends, so it is disposed
    // once.
    void TypeAt(int32_t position, const std::u16string& chars) {
        int32_t at = blocks->NewTPAt(position, kTPTemporary);
        const TTextRange r{at, at, 0};
        text->ReplaceText(&r, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        blocks->DisposeTP(&at);
    }
    // Makes two separate temporary pointers even when from equals to, and keeps a backwards pair
    // as given. The caller owns both; the loops that build hundreds of ranges free them on each
    // pass.
    TTextRange Range(int32_t from, int32_t to) {
        return {blocks->NewTPAt(from, kTPTemporary), blocks->NewTPAt(to, kTPTemporary), 0};
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

TEST_F(TextElementListsTest, AListIsNullUntilAskedToBeMadeAndThenMadeOnce) {
    // (The editions are left out: a new text's end mark may be an edition of its own.)
    EXPECT_EQ(text->Footnotes(false), nullptr);
    EXPECT_EQ(text->FloatingObjects(false), nullptr);
    EXPECT_EQ(text->Chapters(false), nullptr);
    EXPECT_EQ(text->Formulas(false), nullptr);
    EXPECT_EQ(text->TextMarkers(false), nullptr);
    EXPECT_EQ(text->HyperLinks(false), nullptr);
    EXPECT_EQ(text->RefAdmin(false), nullptr);
    const std::vector<CObject*> made = {text->Footnotes(true),  text->FloatingObjects(true),
                                        text->Chapters(true),   text->Formulas(true),
                                        text->Editions(true),   text->TextMarkers(true),
                                        text->HyperLinks(true), text->RefAdmin(true)};
    // Every second accessor is asked with false here. The comparison of addresses thus shows two
    // things: a second request to make a list does not replace it, and a plain request finds the
    // list already made.
    const std::vector<CObject*> again = {text->Footnotes(true),  text->FloatingObjects(false),
                                         text->Chapters(true),   text->Formulas(false),
                                         text->Editions(true),   text->TextMarkers(false),
                                         text->HyperLinks(true), text->RefAdmin(false)};
    EXPECT_EQ(made, again);
    // Two null entries would compare equal above, so each pointer is also checked for null.
    for (CObject* list : made)
        ASSERT_NE(list, nullptr);
    EXPECT_EQ(text->RefAdmin(false)->Text(), text);
}

TEST_F(TextElementListsTest, AnElementCodeFindsItsListByItsHighByte) {
    // All the lists are made first, so that a null in the table below means the kind has no list,
    // and not that its list is still to be made.
    for (int32_t kind = 0; kind < kElementListKinds; ++kind)
        ASSERT_NE(text->ElementList(kind, true), nullptr);
    const struct {
        uint32_t kind;
        CCalculatedText* list;
    } cases[] = {
        {1, text->Formulas(false)},
        {2, text->FloatingObjects(false)},
        {3, text->Footnotes(false)},
        {4, nullptr},
        {5, text->Editions(false)},
        {6, nullptr},
        {7, text->Chapters(false)},
        {8, nullptr},
        {9, text->TextMarkers(false)},
        {10, nullptr},
        {11, text->HyperLinks(false)},
        {12, nullptr},
        {0, nullptr},
        {0xC0, nullptr},
    };
    for (const auto& c : cases) {
        // A code is the kind in the high byte over a 24-bit index: kind 3 with index 5 is
        // 0x03000005. The lists hold no element 5 here, so the lookup must go by the kind alone.
        EXPECT_EQ(text->AnyTenants(c.kind << 24 | 5), c.list) << "kind " << c.kind;
        if (c.list) {
            EXPECT_EQ(c.list->Kind(), c.kind);
        }
    }
}

TEST_F(TextElementListsTest, TheNthFootnoteInsideARangeIsFoundOrNone) {
    place->Insert(0, u"abcdefghij");
    CFootnotes* notes = text->Footnotes(true);
    // Anchors at 1, 4 and 7, created out of order: the list keeps them in text order.
    Add(notes, 7, 8);
    // The first Add gave the anchor at 7 index 1. Once 1 and 4 are in, it stands at index 3, which
    // is why the spans below are asked for by a newly built code and not by the one Add returned.
    Add(notes, 1, 2);
    Add(notes, 4, 5);
    ASSERT_EQ(text->FootnoteCount(), 3);
    EXPECT_EQ(Span(notes, ElementCode(3, 1)).first, 1);
    EXPECT_EQ(Span(notes, ElementCode(3, 3)).first, 7);
    TTextElemRecord record;
    // n counts within the range, index within the whole list, and 0 means none. In 3..9 lie the
    // anchors 4 and 7, so n 1 gives index 2, n 2 gives index 3 and n 3 gives 0. In 5..7 there is
    // none: the note 4..5 ends where the range starts, and the note 7..8 starts where it ends.
    const struct {
        int32_t from, to, n, index;
    } cases[] = {
        {3, 9, 1, 2},  {3, 9, 2, 3},  {3, 9, 3, 0}, {3, 6, 2, 0}, {3, 6, 1, 2},
        {0, 10, 3, 3}, {0, 10, 4, 0}, {5, 7, 1, 0}, {9, 3, 2, 3}, // backwards is ordered first
    };
    for (const auto& c : cases) {
        const TTextRange r = Range(c.from, c.to);
        EXPECT_EQ(text->FootnoteInRange(c.n, &r, &record), c.index)
            << c.from << ".." << c.to << " n " << c.n;
        if (c.index) {
            EXPECT_EQ(Span(notes, ElementCode(3, c.index)),
                      std::make_pair(blocks->PosOfTP(record.head.range.start),
                                     blocks->PosOfTP(record.head.range.end)));
        }
    }
    int32_t at = blocks->NewTPAt(5, 0);
    ASSERT_TRUE(text->LastFootnoteBefore(at, &record));
    EXPECT_EQ(blocks->PosOfTP(record.head.range.start), 4);
    blocks->DisposeTP(&at);
    // Before is meant strictly: a footnote that starts at the asked position does not count, and
    // none starts ahead of 1.
    at = blocks->NewTPAt(1, 0);
    EXPECT_FALSE(text->LastFootnoteBefore(at, &record));
    blocks->DisposeTP(&at);
    EXPECT_EQ(text->NextFootnoteIndex(1), 2);
    // After the last index there is no next one, and index 0 names no footnote to go on from; both
    // answer 0.
    EXPECT_EQ(text->NextFootnoteIndex(3), 0);
    EXPECT_EQ(text->NextFootnoteIndex(0), 0);
}

TEST_F(TextElementListsTest, DeletingMovesLaterIndexesOnlyInTheSortedLists) {
    place->Insert(0, u"abcdefghij");
    for (CCalculatedText* list : {static_cast<CCalculatedText*>(text->Footnotes(true)),
                                  static_cast<CCalculatedText*>(text->Chapters(true)),
                                  static_cast<CCalculatedText*>(text->TextMarkers(true)),
                                  static_cast<CCalculatedText*>(text->Formulas(true))}) {
        // The lists share the text but number their elements apart, so each round starts at index
        // 1 again although the earlier lists' elements still stand on the same characters.
        const uint32_t a = Add(list, 1, 2), b = Add(list, 4, 5), c = Add(list, 7, 8);
        EXPECT_EQ(ElementIndex(a), 1);
        EXPECT_EQ(ElementIndex(c), 3);
        list->DeleteTextElem(b, false, false);
        // With b gone, a sorted list closes the gap: the element at 7 moves from index 3 to 2 and
        // code c finds nothing. A list that is not sorted leaves slot 2 empty, so code c still
        // finds 7 and index 2 gives -1. Anything that keeps a code across deletions depends on
        // this difference.
        const bool sorted = list->ListFlags() & kListKeepSorted;
        EXPECT_EQ(Span(list, c).first, sorted ? -1 : 7) << list->Kind();
        EXPECT_EQ(Span(list, ElementCode(list->Kind(), 2)).first, sorted ? 7 : -1);
        EXPECT_EQ(list->ValidCount(), 2);
        // A new element takes the freed slot of a list that keeps its slots.
        const uint32_t d = Add(list, 9, 10);
        EXPECT_EQ(ElementIndex(d), sorted ? 3 : 2) << list->Kind();
        // Codes use their low 24 bits alone.
        EXPECT_EQ(Span(list, ElementIndex(a) | 0x7F000000u).first, 1);
    }
    // Deleting an element with both flags false takes away the element alone; its characters stay
    // in the text.
    EXPECT_EQ(blocks->Text(), u"abcdefghij\uE835");
}

TEST_F(TextElementListsTest, AnElementGrowsByTypingAtItsEdgesOnlyInItsPasteForm) {
    place->Insert(0, u"abcdefghij");
    CTextMarkersList* markers = text->TextMarkers(true);
    const uint32_t m = Add(markers, 2, 5);
    // In the stored form both edges keep typed text outside. The x at 2 pushes 2..5 to 3..6, and
    // the y at 6 goes behind the end, which stays at 6.
    TypeAt(2, u"x");
    TypeAt(6, u"y"); // at its end
    EXPECT_EQ(Span(markers, m), std::make_pair(3, 6));
    TTextElemRecord record;
    ASSERT_TRUE(markers->GetTextElem(m, &record));
    // The record is not written back to the list, yet the element behaves differently afterwards:
    // the form belongs to the text pointers that the record names. Now the < at 3 goes inside,
    // giving 3..7, and the > at 7 does too, giving 3..8.
    markers->PrepareForPaste(&record);
    TypeAt(3, u"<");
    TypeAt(7, u">");
    EXPECT_EQ(Span(markers, m), std::make_pair(3, 8));
    markers->PrepareForPassiveStorage(&record);
    TypeAt(3, u"[");
    TypeAt(9, u"]");
    EXPECT_EQ(Span(markers, m), std::make_pair(4, 9));
    // An empty element lets typed text go before it; with flag 2 into it.
    const uint32_t e = Add(markers, 1, 1);
    // Both ends have to move together here. If the start alone moved behind the typed character,
    // the empty element would turn into a reversed one.
    TypeAt(1, u"-");
    EXPECT_EQ(Span(markers, e), std::make_pair(2, 2));
    ASSERT_TRUE(markers->GetTextElem(e, &record));
    CCalculatedText::DoPrepareForPassiveStorage(text, &record.head.range, kPassiveEmptyTakesText);
    TypeAt(2, u"+");
    EXPECT_EQ(Span(markers, e), std::make_pair(2, 3));
}

// The preflight reads the elements' heads in place and the range's ends once: its answer is
// the walk of every element's record against the range, at every range of a text with elements
// of every flag (some reversed, some busy, some gone).
TEST_F(TextElementListsTest, PastePreflightAnswersAsTheWalkOfEveryRecordDoes) {
    place->Insert(0, u"abcdefghijklmnopqrst");
    CTextMarkersList* markers = text->TextMarkers(true);
    // The seed is fixed, so each run builds the same elements and a failing range can be met
    // again.
    std::mt19937 random(7);
    const uint16_t flagsOf[] = {0, kElemRefusePartial, kElemRefuseWhole,
                                kElemRefusePartial | kElemRefuseWhole};
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < 24; ++i) {
        const auto a = static_cast<int32_t>(random() % 21), b = static_cast<int32_t>(random() % 21);
        // Mostly free of refusals, so that the walks reach far.
        const uint16_t flags = random() % 3 ? 0 : flagsOf[random() % 4];
        codes.push_back(Add(markers, a, b, flags));
    }
    // The same code can be drawn twice, so at most four elements become busy. The markers keep
    // their slots, so codes[11] still names its own element after codes[3] is deleted.
    for (int32_t i = 0; i < 4; ++i)
        markers->ChangeBusyState(codes[static_cast<size_t>(random() % codes.size())], true);
    markers->DeleteTextElem(codes[3], false, false);
    markers->DeleteTextElem(codes[11], false, false);
    // The plain model of the answer. Bit 1 says the paste is allowed, bit 2 that some element lies
    // wholly in the range. The first element that refuses ends the walk and clears bit 1, but a
    // bit 2 gathered before it stays. A refusal can therefore be 0 or 2, and the order of the
    // elements matters.
    auto walk = [&](const TTextRange& range, uint32_t* code) {
        int32_t result = 1;
        *code = 0;
        for (int32_t i = 1; i <= markers->Count() && !*code; ++i) {
            TTextElemRecord record;
            const uint32_t c = ElementCode(markers->Kind(), i);
            if (!markers->GetTextElem(c, &record) || !record.head.Valid() ||
                (record.head.flags & kElemBusy))
                continue;
            // An element may be stored with its start behind its end; its range is put in order
            // before comparing. The asked range is passed on as it is, backwards ones included.
            TTextRange r = record.head.Range();
            text->OrderRange(&r);
            const int32_t cmp = blocks->CompareRanges(r, range);
            if ((cmp & 0x1) && (record.head.flags & kElemRefusePartial))
                *code = c;
            else if ((cmp & 0x2) && (record.head.flags & kElemRefuseWhole))
                *code = c;
            else if (cmp & 0x2)
                result |= 2;
        }
        if (*code) result &= ~1;
        return result;
    };
    int32_t answers[4] = {};
    // 21 starts by 21 ends make 441 ranges, among them the empty and the backwards ones.
    for (int32_t from = 0; from <= 20; ++from)
        for (int32_t to = 0; to <= 20; ++to) {
            SCOPED_TRACE(testing::Message() << from << ", " << to);
            const TTextRange range = Range(from, to);
            uint32_t expectedCode = 0;
            const int32_t expected = walk(range, &expectedCode);
            // Made anew for each range, so that the code checked cannot be left over from an
            // earlier refusal.
            TPastePreflightInfo info;
            EXPECT_EQ(markers->PastePreflight(&range, &info), expected);
            EXPECT_EQ(info.code, expectedCode);
            ++answers[expected & 3];
            blocks->FreeTP(range.start);
            blocks->FreeTP(range.end);
        }
    // Every answer is met: refused, allowed, and allowed over whole elements.
    EXPECT_GT(answers[0] + answers[2], 0);
    EXPECT_GT(answers[1], 0);
    EXPECT_GT(answers[3], 0);
}

// A list kept in text order finds the elements inside a range by halving when none refuses:
// its answer is the walk of every record, at every range, with elements of every shape (some
// reversed, some empty, some sharing a start), some busy, after edits and busy changes that
// leave the order as it was settled, and again once an element refuses.
TEST_F(TextElementListsTest, ASortedListsPreflightAnswersAsTheWalkOfEveryRecordDoes) {
    place->Insert(0, u"abcdefghijklmnopqrst");
    CChapters* chapters = text->Chapters(true);
    std::mt19937 random(11);
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < 12; ++i) {
        const auto a = static_cast<int32_t>(random() % 15), b = static_cast<int32_t>(random() % 15);
        // Three of four elements get a length of 0 to 2, so many are short, empty or share a
        // start. The fourth takes b as its end wherever it falls, which may be in front of a. None
        // of them reaches beyond 16, which leaves the room behind for the fixed ones.
        codes.push_back(Add(chapters, a, random() % 4 ? a + (b % 3) : b));
    }
    // Behind them, alone: a reversed one, an empty one, two sharing a start.
    for (const auto& [a, b] : {std::pair{18, 16}, {17, 17}, {19, 20}, {19, 19}})
        codes.push_back(Add(chapters, a, b));
    const auto walk = [&](const TTextRange& range, uint32_t* code) {
        int32_t result = 1;
        *code = 0;
        for (int32_t i = 1; i <= chapters->Count() && !*code; ++i) {
            TTextElemRecord record;
            const uint32_t c = ElementCode(chapters->Kind(), i);
            if (!chapters->GetTextElem(c, &record) || !record.head.Valid() ||
                (record.head.flags & kElemBusy))
                continue;
            TTextRange r = record.head.Range();
            text->OrderRange(&r);
            const int32_t cmp = blocks->CompareRanges(r, range);
            if ((cmp & 0x1) && (record.head.flags & kElemRefusePartial))
                *code = c;
            else if ((cmp & 0x2) && (record.head.flags & kElemRefuseWhole))
                *code = c;
            else if (cmp & 0x2)
                result |= 2;
        }
        if (*code) result &= ~1;
        return result;
    };
    // Checks that the stored starts never fall from one valid element to the next, equal starts
    // being allowed. Halving relies on exactly this, so the order is checked before the answers
    // are compared. Invalid slots have no position to compare and are passed over.
    const auto inOrder = [&] {
        int32_t last = -1;
        for (int32_t i = 1; i <= chapters->Count(); ++i) {
            TTextElemRecord record;
            if (!chapters->GetTextElem(ElementCode(chapters->Kind(), i), &record) ||
                !record.head.Valid())
                continue;
            const int32_t start = blocks->PosOfTP(record.head.range.start);
            if (start < last) return false;
            last = start;
        }
        return true;
    };
    const auto compare = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(inOrder());
        int32_t answers[4] = {};
        // Read again at each step because the edits change the length. It counts the closing
        // character too, so ranges that reach over it are asked as well.
        const int32_t length = blocks->TextLength();
        for (int32_t from = 0; from <= length; ++from)
            for (int32_t to = 0; to <= length; ++to) {
                SCOPED_TRACE(testing::Message() << from << ", " << to);
                const TTextRange range = Range(from, to);
                uint32_t expectedCode = 0;
                const int32_t expected = walk(range, &expectedCode);
                TPastePreflightInfo info;
                EXPECT_EQ(chapters->PastePreflight(&range, &info), expected);
                EXPECT_EQ(info.code, expectedCode);
                ++answers[expected & 3];
                blocks->FreeTP(range.start);
                blocks->FreeTP(range.end);
            }
        // Guards against a comparison that agrees only because nothing happens: each step must
        // meet both a range free of whole elements and one that holds some, the step with refusing
        // elements included.
        EXPECT_GT(answers[1], 0);
        EXPECT_GT(answers[3], 0);
    };
    compare("made");
    // Later insertions have shifted the indexes in this sorted list, so a code from codes picks
    // some slot and not surely the element it was returned for. That is enough here, where any few
    // elements will do.
    for (int32_t i = 0; i < 4; ++i)
        chapters->ChangeBusyState(codes[static_cast<size_t>(random() % codes.size())], true);
    chapters->DeleteTextElem(codes[3], false, false);
    // One left in its slot, invalid: the list puts it in front of the valid ones.
    chapters->DeleteTextElem(codes[9], false, true);
    compare("some busy, one deleted, one left invalid");
    // After the two insertions the text begins <abcdexyzfgh, so the range 9..12 removes fgh, just
    // behind the typed xyz. Elements there are pushed, cut or taken along, with the order having
    // to hold throughout.
    TypeAt(5, u"xyz");
    TypeAt(0, u"<");
    const TTextRange gone = Range(9, 12);
    text->ReplaceText(&gone, nullptr, nullptr, 0, 0);
    blocks->FreeTP(gone.start);
    blocks->FreeTP(gone.end);
    // Sets each state afresh by index: even slots become busy, odd ones free, whatever the random
    // picks above had left.
    for (int32_t i = 1; i <= chapters->Count(); ++i)
        chapters->ChangeBusyState(ElementCode(chapters->Kind(), i), i % 2 == 0);
    compare("after edits and busy changes");
    Add(chapters, 2, 6, kElemRefusePartial);
    Add(chapters, 14, 15, kElemRefuseWhole);
    compare("with refusing elements");
}

// A paste into a busy element carries the starts it shared behind the pasted text, with no
// write to the list: the element left outside the order must not be missed by the halving,
// and a deletion over it takes it along, whichever of the two sharing a start came first.
TEST_F(TextElementListsTest, APasteAtASharedStartLeavesNoElementOutsideTheOrderItIsFoundBy) {
    place->Insert(0, u"abcdefghijklmnopqrst");
    for (const bool longerFirst : {true, false}) {
        SCOPED_TRACE(longerFirst);
        CChapters* chapters = text->Chapters(true);
        // Goes from the last index to the first, since a deletion in a sorted list moves the later
        // elements down by one; going upwards would skip every second one.
        for (int32_t i = chapters->Count(); i >= 1; --i)
            chapters->DeleteTextElem(ElementCode(chapters->Kind(), i), false, false);
        ASSERT_EQ(chapters->Count(), 0);
        if (longerFirst) Add(chapters, 2, 6);
        const uint32_t shorter = Add(chapters, 2, 4);
        if (!longerFirst) Add(chapters, 2, 6);
        Add(chapters, 10, 12);
        // The wanted element is found by its end, as an insertion at the same start may have
        // shifted the index in the code that Add returned. A real code carries the kind in its
        // high byte and is never 0, so 0 can stand for not found.
        uint32_t busy = 0;
        for (int32_t i = 1; i <= chapters->Count(); ++i)
            if (Span(chapters, ElementCode(chapters->Kind(), i)).second == 4)
                busy = ElementCode(chapters->Kind(), i);
        ASSERT_NE(busy, 0u) << shorter;
        const std::u16string xyz = u"xyz";
        // xyz takes the place of the two characters in 2..4, so the element pasted into covers
        // 2..5, the longer one moves from 2..6 to 5..7 and the last from 10..12 to 11..13. If the
        // longer one stands first, the starts now read 5, 2, 11, and a search that trusts the old
        // order could miss it.
        chapters->PasteText(busy, nullptr, xyz.data(), 3, false, false);
        // The longer element now lies at [5, 7), wholly within [4, 9).
        const TTextRange range = Range(4, 9);
        EXPECT_EQ(chapters->PastePreflight(&range, nullptr), 3);
        text->ReplaceText(&range, nullptr, nullptr, 0, 0);
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        // The longer element went with its characters. The shorter one was only cut at its end and
        // the last one lies behind the range, so two remain.
        EXPECT_EQ(chapters->ValidCount(), 2);
        // Put the text back as it was for the next round.
        const TTextRange all = Range(0, blocks->TextLength() - 1);
        text->ReplaceText(&all, nullptr, u"abcdefghijklmnopqrst", 20, 0);
        blocks->FreeTP(all.start);
        blocks->FreeTP(all.end);
    }
}

// A list whose order was kept through a rewrite in place is sorted again after a write that
// moves its elements some other way.
TEST_F(TextElementListsTest, AnInsertOrSwapAfterARewriteInPlaceSortsTheListAgain) {
    place->Insert(0, u"abcdefghij");
    for (const bool swap : {true, false}) {
        SCOPED_TRACE(swap);
        CChapters* chapters = text->Chapters(true);
        for (int32_t i = chapters->Count(); i >= 1; --i)
            chapters->DeleteTextElem(ElementCode(chapters->Kind(), i), false, false);
        ASSERT_EQ(chapters->Count(), 0);
        Add(chapters, 2, 3);
        const uint32_t second = Add(chapters, 5, 6);
        Add(chapters, 8, 9);
        ASSERT_EQ(Span(chapters, ElementCode(chapters->Kind(), 1)).first, 2);
        // The elements were added in rising order, so second still names index 2. The rewrite
        // changes a flag and moves nothing, so the list may keep its order as settled; the write
        // that follows must not profit from that.
        chapters->ChangeBusyState(second, true); // a rewrite in place
        if (swap) {
            // Left unsorted, the starts would read 8, 5, 2 after the swap.
            chapters->SwapElements(1, 3);
        } else {
            TTextElemRecord record;
            record.head.range.start = blocks->NewTPAt(1, 0);
            record.head.range.end = blocks->NewTPAt(1, 0);
            // The record goes in directly and not through CreateTextElem, so it is marked valid
            // here; Span would answer -1 for it otherwise. It is put behind the last element
            // though it starts at 1, so the starts would read 2, 5, 8, 1 without a new sort.
            record.head.flags = kElemValid;
            chapters->InsertBefore(chapters->Count() + 1, &record, true);
        }
        std::vector<int32_t> starts;
        for (int32_t i = 1; i <= chapters->Count(); ++i)
            starts.push_back(Span(chapters, ElementCode(chapters->Kind(), i)).first);
        EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end())) << testing::PrintToString(starts);
    }
}

TEST_F(TextElementListsTest, PastePreflightRefusesByFlagsAndPassesBusyElementsBy) {
    place->Insert(0, u"abcdefghij");
    CTextMarkersList* markers = text->TextMarkers(true);
    TPastePreflightInfo info;
    TTextRange r = Range(2, 8);
    // With no elements there is nothing to refuse, so the answer is a plain 1, and the info still
    // learns the kind of the list.
    EXPECT_EQ(markers->PastePreflight(&r, &info), 1); // an empty list
    EXPECT_EQ(info.kind, kElemKindMarker);
    EXPECT_EQ(markers->FindFirstTextElem(r), 0u);
    const uint32_t partial = Add(markers, 6, 9, kElemRefusePartial);
    const uint32_t inside = Add(markers, 3, 5);
    // The range 2..8 cuts the element 6..9, which refuses that. It is first in its list, so the
    // walk ends before it reaches 3..5 and bit 2 is not set either. Once it is busy it is passed
    // over and 3..5 alone makes the answer 3.
    EXPECT_EQ(markers->PastePreflight(&r, &info), 0); // refused at the first element
    EXPECT_EQ(info.code, partial);
    markers->ChangeBusyState(partial, true);
    // The call answers the state the element had before, so a caller can put it back afterwards.
    EXPECT_TRUE(markers->ChangeBusyState(partial, true)); // already busy: unchanged
    EXPECT_EQ(markers->PastePreflight(&r, &info), 3);
    EXPECT_EQ(info.code, 0u);
    EXPECT_TRUE(markers->ChangeBusyState(partial, false)); // it was busy
    EXPECT_FALSE(markers->ChangeBusyState(partial, false));
    const uint32_t whole = Add(markers, 4, 5, kElemRefuseWhole);
    EXPECT_EQ(markers->PastePreflight(&r, nullptr) & 1, 0);
    markers->DeleteTextElem(whole, false, false);
    markers->DeleteTextElem(partial, false, false);
    EXPECT_EQ(markers->FindFirstTextElem(r), inside);
    EXPECT_EQ(markers->FindTextElem(Range(3, 5)), inside);
    EXPECT_EQ(markers->PasteRemoveElements(&r, true), inside);
    EXPECT_EQ(markers->ValidCount(), 0);
    // The removed element's characters went through the text's replacement.
    EXPECT_EQ(blocks->Text(), u"abcfghij\uE835");
}

TEST_F(TextElementListsTest, TheSeparatorIsHalfTheFactoredLineWidthCachedUntilChanged) {
    EXPECT_EQ(text->HalfSeparatorWidth(), 0);
    CDrawStyleList::RegisterClass();
    auto* styles = new CDrawStyleList(nullptr, place->document);
    place->document->SetDrawStyleList(styles);
    TTaggedMallocAccess a(0);
    const int32_t width = 0x10000; // one point
    a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
    CStr name(u"Rule");
    const auto line = static_cast<int16_t>(
        styles->AddStyleElement(kCLineStyleClassTag, 0, &name, a.Buffer(), a.BufferSize()));
    text->SetFootnoteRuleStyle(line);
    // The width is kept from the first question, when there was no rule style and it was 0.
    // Setting a style does not drop it; SeparatorChanged does, with either argument, and so does
    // SetRuleFactors.
    EXPECT_EQ(text->HalfSeparatorWidth(), 0); // cached from before
    text->SeparatorChanged(false);
    // Widths and factors are fixed-point numbers with 16 fraction bits: 0x10000 x 1.5 / 2 is
    // 0xC000. With the factor 0x20000, which is 2, the same rule gives 0x10000 further down.
    EXPECT_EQ(text->HalfSeparatorWidth(), 0xC000); // 1.5 x 1 pt / 2
    text->SetFootnoteRuleStyle(0);
    EXPECT_EQ(text->HalfSeparatorWidth(), 0xC000);
    text->SeparatorChanged(true);
    EXPECT_EQ(text->HalfSeparatorWidth(), 0);
    text->SetFootnoteRuleStyle(line);
    text->SetRuleFactors(kDefaultRuleLengthFactor, 0x20000); // resets the cache
    EXPECT_EQ(text->HalfSeparatorWidth(), 0x10000);
    place->document->SetDrawStyleList(nullptr);
    styles->Release();
}

TEST_F(TextElementListsTest, TheViewsIteratorSelectsByKindOfView) {
    // A text without views gives no iterator at all, while a selector that matches none of the
    // existing views gives one that ends at once. Callers have to be ready for both, and they
    // delete the iterator they get.
    EXPECT_EQ(text->GetViewsIterator(nullptr, 0), nullptr);
    const TRect frame{0, 0, 0x100000, 0x100000};
    CView* one = new CView(nullptr, nullptr, &frame, 0);
    CView* two = new CView(nullptr, nullptr, &frame, 0);
    text->AddView(one);
    text->AddView(two);
    const struct {
        uint32_t selector;
        int count;
    } cases[] = {{0, 2}, {kViewsNotOpenWordViews, 2}, {kViewsOpenWordViews, 0}, {0x1451A07, 0}};
    for (const auto& c : cases) {
        TIterator* it = text->GetViewsIterator(nullptr, c.selector);
        ASSERT_NE(it, nullptr);
        int n = 0;
        CObject* view = nullptr;
        while (it->UPlusPlus(&view))
            ++n;
        EXPECT_EQ(n, c.count) << std::hex << c.selector;
        delete it;
    }
    text->InvalidateVisibleViews();
    EXPECT_TRUE(text->RemoveView(one));
    EXPECT_FALSE(text->RemoveView(one));
    EXPECT_TRUE(text->RemoveView(two));
    EXPECT_EQ(text->GetViewsIterator(nullptr, 0), nullptr);
    // Taking a view off the text leaves the test's own reference standing, so each view is
    // released here, after the last use of its pointer.
    one->Release();
    two->Release();
}

// A window content that answers every interface with itself.
class TFakeProxy final : public IVLUnknown {
public:
    explicit TFakeProxy(CMivoComponent* c) : component(c) {}
    // The identifier is not looked at. Each interface handed out counts as one more use, which its
    // holder gives back with Release.
    IVLUnknown* AcquireInterface(const TGUID&) override {
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++uses; }
    int32_t Release() override {
        if (--uses > 0) return uses;
        // The component must forget the proxy before it is deleted, or it would go on naming a
        // dead object and count as open. After the deletion no member may be read, hence the
        // literal 0.
        component->ClearSingleProxy();
        delete this;
        return 0;
    }

private:
    CMivoComponent* component;
    int32_t uses = 1;
};

TEST_F(TextElementListsTest, OpeningAnOpenTextIsRefused) {
    TComponentWindowCalls calls;
    calls.newProxy = [](CMivoComponent* c) -> IVLUnknown* { return new TFakeProxy(c); };
    // The calls are replaced for the whole program, so the former ones are kept and put back at
    // the end for the tests that follow.
    const TComponentWindowCalls kept = SetComponentWindowCalls(calls);
    IVLUnknown* content = text->OpenContent(IID_ISorvexWindowContent);
    ASSERT_NE(content, nullptr);
    EXPECT_ERROR_STATUS(text->OpenContent(IID_ISorvexWindowContent), kStatusNotOpenable);
    content->Release();
    // Closed again, it opens.
    content = text->OpenContent(IID_ISorvexWindowContent);
    ASSERT_NE(content, nullptr);
    content->Release();
    SetComponentWindowCalls(kept);
}

TEST_F(TextElementListsTest, AListClonesForAnotherTextAndRefusesOtherPurposes) {
    place->Insert(0, u"abcdefghij");
    CFormulas* formulas = text->Formulas(true);
    Add(formulas, 2, 4);
    TClonePB pb;
    pb.value1 = 0x12345;
    pb.destination = text;
    EXPECT_ERROR_STATUS(formulas->Clone(&pb), kStatusCloneRequestRefused);
    for (uint32_t purpose : {0u, kClonePurposePiece}) {
        TClonePB ok;
        ok.value1 = purpose;
        ok.destination = text;
        auto* copy = static_cast<CCalculatedText*>(formulas->Clone(&ok));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsA(kCFormulasClassTag));
        EXPECT_EQ(copy->Kind(), kElemKindFormula);
        EXPECT_EQ(copy->ValidCount(), 1);
        EXPECT_EQ(copy->Owner(), text);
        // The copy names the same pointers: it gives its slot up without disposing them.
        copy->SetArrayCount(0, 0);
        copy->Release();
    }
    EXPECT_EQ(Span(formulas, ElementCode(kElemKindFormula, 1)), std::make_pair(2, 4));
}

} // namespace

namespace {

// One element as a model: its two ends and whether each moves behind text put in at it.
struct TModelEnd {
    int32_t at;
    bool sticky;
    // An end at the place of insertion moves only if it is sticky. For an element 2..5, one
    // character put in at 2 gives 3..6, while one put in at 5 leaves 2..5.
    void Insert(int32_t p, int32_t n) {
        if (at > p || (at == p && sticky)) at += n;
    }
    // An end behind the deleted part moves back by its length, and one within it falls to its
    // start. Deleting 3..6 takes 8 to 5 and 4 to 3 and leaves 2 alone.
    void Delete(int32_t a, int32_t b) {
        if (at >= b)
            at -= b - a;
        else if (at > a)
            at = a;
    }
};

// Whether a deletion of a .. b takes an element of s .. e with it: the element lies inside the
// range, unless it is empty and stands at one of the range's edges.
bool DeletionTakes(int32_t s, int32_t e, int32_t a, int32_t b) {
    // For a deletion of 3..7, elements at 4..6 and 3..7 are taken, as is an empty one at 5; an
    // empty one at 3 or 7 stays, and 2..5 is merely cut.
    const bool emptyAtEdge = s == e && (s == a || s == b);
    return s >= a && e <= b && !emptyAtEdge;
}

TEST_F(TextElementListsTest, ElementsFollowTenThousandRandomEditsOfTheirText) {
    std::u16string model = u"The quick brown fox jumps over the lazy dog; then it rests.";
    place->Insert(0, model);
    CTextMarkersList* markers = text->TextMarkers(true);
    CFootnotes* notes = text->Footnotes(true);
    // The markers keep their codes; the footnotes stay in text order. A deletion that takes an
    // element removes it from its list.
    struct TModelElem {
        TModelEnd first, second;
        uint32_t code;
    };
    std::vector<TModelElem> markerEnds, noteEnds;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // The product wraps at 32 bits by the rules of unsigned numbers. The low bits of such a
        // generator repeat after short periods, so the eight lowest are dropped before the
        // remainder is taken. n must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 12; ++i) {
        const auto len = static_cast<uint32_t>(model.size());
        // a lies before the end of the text and b behind a, so each element starts with at least
        // one character. A deletion either takes an element whole or leaves some of it, so none
        // becomes empty later, and the model needs no rule for typing at an empty one.
        const auto a = static_cast<int32_t>(next(len));
        const auto b = static_cast<int32_t>(std::min<uint32_t>(len, a + 1 + next(6)));
        const bool note = i % 3 == 0;
        const uint32_t code = Add(note ? static_cast<CCalculatedText*>(notes) : markers, a, b);
        (note ? noteEnds : markerEnds)
            .push_back({{a, true}, {b, false}, code}); // edges stay outside
    }
    for (int step = 0; step < 10000; ++step) {
        const auto len = static_cast<int32_t>(model.size());
        const auto p = static_cast<int32_t>(next(static_cast<uint32_t>(len + 1)));
        // Two of three steps insert. Below 20 characters a step always does, and a deletion
        // removes at most 5, so the text never falls under 15 characters.
        if (next(3) != 0 || len < 20) {
            const int32_t n = 1 + static_cast<int32_t>(next(4));
            const std::u16string chars(static_cast<size_t>(n),
                                       static_cast<char16_t>(u'a' + step % 26));
            TypeAt(p, chars);
            model.insert(static_cast<size_t>(p), chars);
            for (auto* ends : {&markerEnds, &noteEnds})
                for (auto& m : *ends) {
                    m.first.Insert(p, n);
                    m.second.Insert(p, n);
                }
        } else {
            // p may be the very end of the text. q is then equal to p and the step replaces an
            // empty range by nothing, which must change neither side.
            const int32_t q = std::min(len, p + 1 + static_cast<int32_t>(next(5)));
            TTextRange r = Range(p, q);
            text->ReplaceText(&r, nullptr, nullptr, 0, 0);
            blocks->DisposeTP(&r.start);
            blocks->DisposeTP(&r.end);
            model.erase(static_cast<size_t>(p), static_cast<size_t>(q - p));
            for (auto* ends : {&markerEnds, &noteEnds}) {
                // Taken elements are picked by their positions before the deletion. Once the ends
                // have moved, an element that was inside could no longer be told from an empty one
                // at the edge.
                std::erase_if(*ends, [&](const TModelElem& m) {
                    return DeletionTakes(m.first.at, m.second.at, p, q);
                });
                for (auto& m : *ends) {
                    m.first.Delete(p, q);
                    m.second.Delete(p, q);
                }
            }
        }
        // Positions build on all earlier edits, so a wrong move mostly still shows at the next
        // check. Step 9999 is no multiple of 97 and is named so that the final state is compared
        // too.
        if (step % 97 != 0 && step != 9999) continue;
        ASSERT_EQ(blocks->Text(), model + u"\uE835") << "step " << step;
        ASSERT_EQ(markers->ValidCount(), static_cast<int32_t>(markerEnds.size())) << step;
        for (const TModelElem& m : markerEnds) {
            TTextElemRecord record;
            ASSERT_TRUE(markers->GetTextElem(m.code, &record));
            EXPECT_EQ(blocks->PosOfTP(record.head.range.start), m.first.at) << step;
            EXPECT_EQ(blocks->PosOfTP(record.head.range.end), m.second.at) << step;
        }
        // The footnotes stay in text order: their starts, in order, are the model's.
        std::vector<int32_t> want, have;
        for (const auto& m : noteEnds)
            want.push_back(m.first.at);
        std::sort(want.begin(), want.end());
        TTextElemIter it(notes);
        TTextElemRecord record;
        while (it.NextValid(&record))
            have.push_back(blocks->PosOfTP(record.head.range.start));
        EXPECT_EQ(have, want) << step;
    }
}

} // namespace
