// What a text element list does beyond keeping its elements: codes by their low 24 bits, the
// answers of an empty list, typing at an empty element, the element found at a position,
// rewriting an element's text, transfers into another text, and the parts' list of a small
// text.
#include "core/kernel/exception.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "word/small_text.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// An edition-kind list that records what its transfers and repairs were asked.
class TRecordingList final : public CCalculatedText {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(TRecordingList), nullptr);
    }
    TClass* Class() const override { return &sClass; }
    explicit TRecordingList(CObject* text)
        : CCalculatedText(text, kElemKindEdition, kEditionElemBytes, kListReuseSlots,
                          kRecordTypeEditionElem) {}

    // Positions are taken at once, in the destination's text, because the range's pointers exist
    // only for the duration of the transfer and could not be resolved afterwards. Nothing is
    // copied, so the destination stays as it was.
    void TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                            uint16_t mode) override {
        auto* into = dynamic_cast<ITextContents*>(destination);
        CTextBlockList* b = into->TextBlocks();
        transfers.push_back({code, b->PosOfTP(range.start), b->PosOfTP(range.end), mode});
    }
    // Only counts the request and leaves the elements alone, so an element that needs repair still
    // needs it at the next look.
    void Repair() override { ++repairs; }

    struct TTransfer {
        uint32_t code;
        int32_t start, end;
        uint16_t mode;
        bool operator==(const TTransfer&) const = default;
    };
    std::vector<TTransfer> transfers;
    int32_t repairs = 0;

protected:
    // Answers the recorder's own class, so that a list made from this one records too.
    CCalculatedText* MakeEmpty(CObject* text) override { return new TRecordingList(text); }
    uint32_t KindNumber() const override { return kElemKindEdition; }
    int16_t KindRecordSize() const override { return kEditionElemBytes; }
    // Empty because these tests do not store the recording list, so it has no numbers to turn.
    void SwapKindData(uint8_t*) const override {}
};
TClass TRecordingList::sClass(0x7F13442, kCCalculatedTextClassTag, 0,
                              &TRecordingList::RegisterClass);

// Fixture with a text of 16 letters, where position and letter are easy to match: 0 is a and 15 is
// p. Lists asked from the text belong to it, while the recording list is made by the test and
// released by it.
class TextElementTransferTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
        place->Insert(0, u"abcdefghijklmnop");
    }
    void TearDown() override {
        // Released before the place is deleted, since the list was made for that place's text.
        // Tests that do not use the recorder leave it null.
        if (list) list->Release();
        delete place;
        KernelTest::TearDown();
    }
    // Creates the element first and then puts its pointers into stored form with the given passive
    // flags. Those flags decide how the element's edges behave when text is typed there; 0 gives
    // the ordinary behaviour.
    uint32_t Add(CCalculatedText* l, int32_t from, int32_t to, uint16_t flags = 0,
                 uint16_t passive = 0) {
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, 0);
        record.head.flags = flags;
        const uint32_t code = l->CreateTextElem(&record);
        CCalculatedText::DoPrepareForPassiveStorage(text, &record.head.range, passive);
        return code;
    }
    // Answers -1 for both ends when the code names no element or the element is no longer valid, a
    // pair that no real span can equal.
    std::pair<int32_t, int32_t> Span(CCalculatedText* l, uint32_t code) {
        TTextElemRecord record;
        if (!l->GetTextElem(code, &record) || !record.head.Valid()) return {-1, -1};
        return {blocks->PosOfTP(record.head.range.start), blocks->PosOfTP(record.head.range.end)};
    }
    // Types over an empty range, so text is inserted and none replaced. Both ends share one
    // temporary pointer, which is disposed again afterwards.
    void TypeAt(int32_t position, const std::u16string& chars) {
        int32_t at = blocks->NewTPAt(position, kTPTemporary);
        const TTextRange r{at, at, 0};
        text->ReplaceText(&r, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        blocks->DisposeTP(&at);
    }
    // Makes two temporary pointers on each call and leaves them in the text; only TypeAt disposes
    // its own.
    TTextRange Range(int32_t from, int32_t to) {
        return {blocks->NewTPAt(from, kTPTemporary), blocks->NewTPAt(to, kTPTemporary), 0};
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    // The only list the fixture holds a reference to. A test that makes a second one has to
    // release the first.
    TRecordingList* list = nullptr;
};

TEST_F(TextElementTransferTest, CodesUseTheirLowBitsAndAnEmptyListFindsNothing) {
    CTextMarkersList* markers = text->TextMarkers(true);
    const TTextRange r = Range(2, 6);
    TPastePreflightInfo info;
    // An empty list raises no objection to a paste and reports code 0, meaning no element. The
    // next call shows that the info argument may be left out.
    EXPECT_EQ(markers->PastePreflight(&r, &info), 1);
    EXPECT_EQ(info.code, 0u);
    EXPECT_EQ(markers->PastePreflight(&r, nullptr), 1);
    EXPECT_EQ(markers->FindTextElem(r), 0u);
    EXPECT_EQ(markers->FindFirstTextElem(r), 0u);
    EXPECT_EQ(markers->FindTextElemAt(r.start), 0u);
    EXPECT_EQ(markers->FindElementAtOffset(r.start), 0u);
    EXPECT_EQ(markers->FindElementStartingAt(r.start), 0u);
    const uint32_t code = Add(markers, 3, 5);
    EXPECT_EQ(code, ElementCode(kElemKindMarker, 1));
    // Any high byte names the same element.
    for (uint32_t high : {0u, 3u, 9u, 0xFFu})
        EXPECT_EQ(Span(markers, high << 24 | 1), std::make_pair(3, 5)) << high;
    // The pointer is made just for this question and is not the element's own, so the element is
    // found by position and not by pointer number.
    EXPECT_EQ(markers->FindElementStartingAt(blocks->NewTPAt(3, kTPTemporary)), code);
}

TEST_F(TextElementTransferTest, AnEmptyElementLetsTypedTextGoBeforeItOrWithFlagTwoIntoIt) {
    CTextMarkersList* markers = text->TextMarkers(true);
    const uint32_t plain = Add(markers, 4, 4);
    const uint32_t taking = Add(markers, 10, 10, 0, kPassiveEmptyTakesText);
    // Typed at the later place first, so that the element at 4 has not moved yet. The two letters
    // go into the element, which grows from 10..10 to 10..12.
    TypeAt(10, u"xy");
    EXPECT_EQ(Span(markers, taking), std::make_pair(10, 12));
    // Without the flag the letter lands in front: the element stays empty and is pushed from 4 to
    // 5.
    TypeAt(4, u"z");
    EXPECT_EQ(Span(markers, plain), std::make_pair(5, 5));
}

TEST_F(TextElementTransferTest, TheBusyStateChangesOnlyWhenAskedForTheOther) {
    CFormulas* formulas = text->Formulas(true);
    const uint32_t code = Add(formulas, 2, 4);
    // The answer is the state before the call, not whether the call succeeded: asking for busy
    // twice gives first false, then true, and taking it back gives true once more.
    EXPECT_FALSE(formulas->ChangeBusyState(code, false));
    TTextElemRecord before;
    formulas->GetTextElem(code, &before);
    EXPECT_FALSE(formulas->ChangeBusyState(code, true));
    EXPECT_TRUE(formulas->ChangeBusyState(code, true));
    TTextElemRecord after;
    formulas->GetTextElem(code, &after);
    // Compares all flags, so that setting busy may not touch any other bit.
    EXPECT_EQ(after.head.flags, before.head.flags | kElemBusy);
    EXPECT_TRUE(formulas->ChangeBusyState(code, false));
    // No element, no change.
    EXPECT_FALSE(formulas->ChangeBusyState(ElementCode(kElemKindFormula, 7), true));
}

// The source is 2 to 8 and the target 4, so a transferred element moves by 2. Of the elements
// added, only the one inside and the plain one equal to the source are to be handed on, each with
// the mode passed in.
TEST_F(TextElementTransferTest, ElementsInsideTheSourceRangeAreTransferredSaveBusyAndMarked) {
    // The marked edition and the plain one start and end at the same place: which is taken must
    // not depend on which was added first.
    for (const bool markedFirst : {false, true}) {
        SCOPED_TRACE(markedFirst);
        // The second round starts with a new list, so that the codes and the record of the first
        // do not carry over.
        if (list) list->Release();
        list = new TRecordingList(text);
        const uint32_t inside = Add(list, 3, 5);
        // This one and the next lie wholly inside the source, so only their flags can keep them
        // back.
        Add(list, 4, 6, kElemBusy);
        Add(list, 6, 7, kElemNotTransferred);
        Add(list, 0, 9); // reaches out of the source
        uint32_t equal = 0, marked = 0;
        if (markedFirst) marked = Add(list, 2, 8, kElemSubkind);
        equal = Add(list, 2, 8); // equal to the source range
        if (!markedFirst) marked = Add(list, 2, 8, kElemSubkind);
        TStyledTextPlace other;
        other.Insert(0, u"0123456789");
        CTextBlockList* b = other.Blocks();
        const TTextRange source = Range(2, 8);
        const TTextRange into{b->NewTPAt(4, kTPTemporary), b->NewTPAt(4, kTPTemporary), 0};
        // Counts the pointers in use in the destination text; pointer numbers start at 1. Taken
        // after the two target pointers were made, so these are part of both counts.
        auto live = [&] {
            int32_t n = 0;
            for (int32_t p = 1; p <= b->TPList()->Count(); ++p)
                n += b->TPList()->GetTP(p).IsLive() ? 1 : 0;
            return n;
        };
        const int32_t liveBefore = live();
        list->TransferParts(source, other.Text(), into, 7);
        using T = TRecordingList::TTransfer;
        // The edition marked 0x0100 that equals the source range stays behind.
        std::vector<T> expected{{inside, 5, 7, 7}, {equal, 4, 10, 7}};
        // The transfers are expected in the order of their codes, so the pair is put in that order
        // whichever code is lower.
        if (equal < inside) std::swap(expected[0], expected[1]);
        EXPECT_EQ(list->transfers, expected);
        EXPECT_NE(marked, equal);
        // The pointers made for the transfers are gone again.
        EXPECT_EQ(live(), liveBefore);
        list->transfers.clear();
        // With no destination, the same source hands nothing on, although two elements would
        // qualify.
        list->TransferParts(source, nullptr, into, 7);
        EXPECT_TRUE(list->transfers.empty());
    }
    // A missing or empty list does nothing.
    CCalculatedText* empty = text->TextMarkers(true);
    const TTextRange none{blocks->NewTPAt(4, kTPTemporary), blocks->NewTPAt(4, kTPTemporary), 0};
    empty->TransferParts(Range(2, 8), text, none, 7);
}

// Several elements share the start 3, so a walk that looks them up by start alone could skip one
// or take one twice. The cases vary the order in which they were added and the length that comes
// first.
TEST_F(TextElementTransferTest, ElementsStartingAtOnePlaceAreEachTransferredOnce) {
    // Two index entries on one word, and one reaching out of the source beside them.
    struct TCase {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> spans;
    } cases[] = {
        {"same range", {{3, 5}, {3, 5}}},           {"shorter first", {{3, 4}, {3, 5}}},
        {"longer first", {{3, 5}, {3, 4}}},         {"outside first", {{3, 9}, {3, 5}, {3, 4}}},
        {"outside last", {{3, 5}, {3, 4}, {3, 9}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (list) list->Release();
        list = new TRecordingList(text);
        std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> want;
        for (const auto& [from, to] : c.spans) {
            const uint32_t code = Add(list, from, to);
            // Only spans that end by 8, the end of the source, are wanted. Moving from 2 to 4
            // turns 3..5 into 5..7, while 3..9 reaches out and is left off.
            if (to <= 8) want.push_back({code, {from - 2 + 4, to - 2 + 4}});
        }
        TStyledTextPlace other;
        other.Insert(0, u"0123456789");
        CTextBlockList* b = other.Blocks();
        const TTextRange into{b->NewTPAt(4, kTPTemporary), b->NewTPAt(4, kTPTemporary), 0};
        list->TransferParts(Range(2, 8), other.Text(), into, 7);
        std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> got;
        for (const auto& t : list->transfers)
            got.push_back({t.code, {t.start, t.end}});
        // Sorted because the order of transfer does not matter here. Sorting keeps duplicates, so
        // an element handed on twice still makes the lists differ.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// Source 2 to 8 copied to 12 moves each span by 10: 3..5 gives 13..15 and 3..4 gives 13..14. With
// the two originals there must be four in the end; a copy taken for a source, or an original
// missed, would change that.
TEST_F(TextElementTransferTest, IndexEntriesOnOneWordAreBothCopiedWithinTheText) {
    // A copy into the same text goes into the same list, where the codes move as copies join.
    CTextMarkersList* markers = text->TextMarkers(true);
    Add(markers, 3, 5);
    Add(markers, 3, 4);
    const TTextRange into{blocks->NewTPAt(12, kTPTemporary), blocks->NewTPAt(12, kTPTemporary), 0};
    markers->TransferParts(Range(2, 8), text, into, 0);
    std::vector<std::pair<int32_t, int32_t>> spans;
    TTextElemIter it(markers);
    TTextElemRecord record;
    while (it.NextValid(&record))
        spans.push_back(
            {blocks->PosOfTP(record.head.range.start), blocks->PosOfTP(record.head.range.end)});
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans,
              (std::vector<std::pair<int32_t, int32_t>>{{3, 4}, {3, 5}, {13, 14}, {13, 15}}));
}

// The element at 2..5 covers three characters, which makes each search ask for a repair first. As
// the recorder's repair changes nothing, the second search asks again, and position 3 inside the
// long element finds no element.
TEST_F(TextElementTransferTest, AnElementLongerThanOneCharacterIsRepairedBeforeItIsFound) {
    list = new TRecordingList(text);
    Add(list, 2, 5);
    const uint32_t one = Add(list, 6, 7);
    const int32_t at = blocks->NewTPAt(6, kTPTemporary);
    EXPECT_EQ(list->FindTextElemAt(at), one);
    EXPECT_EQ(list->repairs, 1);
    EXPECT_EQ(list->FindTextElemAt(blocks->NewTPAt(3, kTPTemporary)), 0u);
    EXPECT_EQ(list->repairs, 2);
}

TEST_F(TextElementTransferTest, PastingAnElementsTextKeepsItsBusyStateAndStoredForm) {
    CHyperLinks* links = text->HyperLinks(true);
    const uint32_t code = Add(links, 4, 6);
    CStr word(u"WORD");
    links->PasteText(code, &word, nullptr, false, false);
    // WORD takes the place of e and f, the text of the element at 4..6, and the element's end
    // moves along to 8.
    EXPECT_EQ(blocks->Text().substr(0, 12), u"abcdWORDghij");
    EXPECT_EQ(Span(links, code), std::make_pair(4, 8));
    TTextElemRecord record;
    links->GetTextElem(code, &record);
    EXPECT_FALSE(record.head.flags & kElemBusy);
    // Stored form again: typing at its edges stays outside.
    TypeAt(8, u"!");
    TypeAt(4, u"?");
    EXPECT_EQ(Span(links, code), std::make_pair(5, 9));
    // An element that is not there is not written.
    links->PasteText(ElementCode(kElemKindHyperLink, 9), nullptr, u"no", 2, false, false);
    // 16 letters, 2 more from WORD for two letters, 2 typed characters and 1 for the text's end
    // mark. The refused paste of two letters adds nothing.
    EXPECT_EQ(blocks->TextLength(), 16 + 2 + 2 + 1);
}

TEST_F(TextElementTransferTest, ASmallTextAnswersItsPartsListForKindFour) {
    // A small text heads a cluster of its own, as the program makes them; the cluster's pass
    // lets go of it with its text store's cycles.
    RClusterItem item;
    CSmallText* small = CSmallText::NewInCluster(place->Text(), &item);
    ASSERT_NE(small, nullptr);
    CCalculatedText* parts = small->AnyTenants(ElementCode(kElemKindSmallPiece, 1));
    ASSERT_NE(parts, nullptr);
    EXPECT_TRUE(parts->IsA(kCSmallPiecesClassTag));
    EXPECT_EQ(parts->Kind(), kElemKindSmallPiece);
    EXPECT_EQ(parts->ElementSize(), kSmallPieceElemBytes);
    EXPECT_TRUE(parts->PassiveMode());
    // Only the kind in the code picks the list: number 3 gives the same list as number 1, though
    // no such element has been added.
    EXPECT_EQ(small->AnyTenants(ElementCode(kElemKindSmallPiece, 3)), parts);
    // Codes of other kinds, the zero code and one with a high byte outside these kinds have no
    // list in a small text.
    for (uint32_t code :
         {ElementCode(kElemKindMarker, 1), ElementCode(kElemKindFormula, 1), 0u, 0xC000001u})
        EXPECT_EQ(small->AnyTenants(code), nullptr) << std::hex << code;
}

TEST_F(TextElementTransferTest, OnlyTheChapterListKeepsARenumberingRequest) {
    CChapters* chapters = text->Chapters(true);
    EXPECT_EQ(chapters->PendingRecalc(), 0);
    // Requests come as 4, 2 and 3 and the lowest stays: 2 replaces 4, and 3 does not replace 2.
    // What is kept is the element's number without its kind, and 0 means that no request is
    // waiting.
    chapters->RequestRecalc(ElementCode(kElemKindChapter, 4));
    chapters->RequestRecalc(ElementCode(kElemKindChapter, 2));
    chapters->RequestRecalc(ElementCode(kElemKindChapter, 3));
    EXPECT_EQ(chapters->PendingRecalc(), 2);
    chapters->RecalcDone();
    EXPECT_EQ(chapters->PendingRecalc(), 0);
    EXPECT_EQ(CCalculatedText::OutlineStyleOfKind(kElemKindFormula), 6);
    EXPECT_EQ(CCalculatedText::OutlineStyleOfKind(kElemKindChapter), 9);
    EXPECT_EQ(CCalculatedText::OutlineStyleOfKind(kElemKindMarker), 7);
    // A hyperlink has no outline style of its own and answers 0.
    EXPECT_EQ(CCalculatedText::OutlineStyleOfKind(kElemKindHyperLink), 0);
}

} // namespace
