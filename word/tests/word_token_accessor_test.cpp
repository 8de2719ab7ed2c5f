// Token requests of a text: counting and picking characters, words, paragraphs and insertion
// points, the span between two tokens, descriptions of ranges and the failures of each.
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value_list_iterator.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/editing/text_recording_hook.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "word/word_style_properties.h"
#include "word/word_tokens.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// Sends numbered requests to a text through its single entry point, TokenAccessor, each with a
// parameter struct that the request fills in, and checks the answers as character positions. The
// fixture's Range builds the part a request works on, Elements and Count send the two commonest
// requests, and Span and Pos turn the text pointers of an answer back into numbers. Spans are
// half-open, and a null part stands for the whole text. Element requests report failure by
// throwing, while a piece that cannot be given comes back as a status. Tests of failures also
// compare LivePointers before and after the call.
constexpr uint32_t kChars = kSelectionKindChars;
constexpr uint32_t kWords = kSelectionKindWords;
constexpr uint32_t kParas = kSelectionKindParagraphs;

// Holds two separate texts: requests go to place, while other supplies ranges that place must
// refuse. Both are made after the kernel is set up and deleted before it is torn down.
class WordTokenAccessorTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        other = new TStyledTextPlace;
    }
    void TearDown() override {
        delete other;
        delete place;
        KernelTest::TearDown();
    }
    CWordContents* Text() { return place->Text(); }
    CTextBlockList* Blocks() { return place->Blocks(); }
    int32_t Pos(int32_t pointer) { return Blocks()->PosOfTP(pointer); }
    // Counts the entries still in use, not the length of the list, so equal numbers before and
    // after a call show that it left no pointer behind. Entries are numbered from 1. Pointers of
    // the other text are not counted.
    int32_t LivePointers() {
        CTPList* list = Blocks()->TPList();
        int32_t n = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->GetTP(i).IsLive()) ++n;
        return n;
    }
    // A selection value of [from, to) of the text (to before from: a reversed range).
    TValue* Range(TStyledTextPlace* of, int32_t from, int32_t to) {
        // The two pointers are not freed here: they go with the returned value, so callers keep
        // that value in a TempRef for as long as they need the range.
        TTextRange r{of->Blocks()->NewTPAt(from, 0), of->Blocks()->NewTPAt(to, 0), 0};
        return of->Text()->SelectionValue(&r, nullptr, 0);
    }
    // A part without a text selection record gives {-1, -1}, which no real range can equal.
    // Positions are looked up in place, so the result means something only for parts of that text.
    std::pair<int32_t, int32_t> Span(const TValue* part) {
        const TTextSelectionRecord* r = TextSelectionRecord(part);
        if (!r) return {-1, -1};
        return {Pos(r->start), Pos(r->end)};
    }
    // The spans an element request answers (one per token); throws its failure.
    std::vector<std::pair<int32_t, int32_t>> Elements(uint32_t cls, uint32_t form, TValue* key,
                                                      TValue* part) {
        TToken result;
        TTokGetElementParams p{};
        p.partCode = part;
        p.elementClass = cls;
        p.keyForm = form;
        p.keyData = key;
        p.result = &result;
        // A failing request throws out of this call, past the expectation, and reaches the
        // EXPECT_ERROR_STATUS around Elements.
        EXPECT_EQ(Text()->TokenAccessor(kTokRequestGetElement, &p), 0);
        std::vector<std::pair<int32_t, int32_t>> spans;
        // The same loop reads an answer of one token, such as the last character {12, 13}, and one
        // of several, such as the two words {4, 7} and {8, 13}.
        TValueListIterator walk(&result, true);
        TValue* element = nullptr;
        while (walk.PlusPlus(&element))
            spans.push_back(Span(static_cast<TToken*>(element)->PartCode()));
        return spans;
    }
    int32_t Count(uint32_t cls, TValue* part) {
        // The count starts at -1, so a request that returns 0 without writing a count cannot pass
        // for an empty result.
        TTokCountParams p{part, cls, -1};
        EXPECT_EQ(Text()->TokenAccessor(kTokRequestCount, &p), 0);
        return p.count;
    }
    TStyledTextPlace* place = nullptr;
    TStyledTextPlace* other = nullptr;
};

TEST_F(WordTokenAccessorTest, CountsAndPicksElementsOfRanges) {
    EXPECT_EQ(Count(kWords, nullptr), 0); // an empty text
    place->Insert(0, u"one two three\rfour five");
    TempRef<TValue> backwards(Range(place, 13, 4)); // "two three", given end first
    EXPECT_EQ(Count(kChars, backwards.Get()), 9);
    // Characters are served under two class codes, and both must give the same count.
    EXPECT_EQ(Count(kElemClassCharacters, backwards.Get()), 9);
    EXPECT_EQ(Count(kWords, backwards.Get()), 2);
    // The return character at 13 parts the text into [0, 14) and [14, 23), hence two paragraphs.
    EXPECT_EQ(Count(kParas, nullptr), 2);
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    // An index counts from 1 within the given part, and a negative one counts from its end: word 2
    // of "two three" is {8, 13}, though it is the third word of the text. Index 0 asks for
    // everything, which is one span for characters but a span per word for words.
    struct TCase {
        uint32_t cls;
        int32_t index;
        bool inRange; // of "two three", else of the whole text
        Spans spans;
    } cases[] = {
        {kChars, -1, true, {{12, 13}}}, // the last character
        {kChars, 0, true, {{4, 13}}},   // the whole range
        {kChars, 1, true, {{4, 5}}},          {kElemClassCharacters, 5, false, {{4, 5}}},
        {kWords, 2, true, {{8, 13}}},         {kWords, -1, false, {{19, 23}}},
        {kWords, 0, true, {{4, 7}, {8, 13}}}, {kParas, 2, false, {{14, 23}}},
    };
    for (const TCase& c : cases) {
        // The cast through uint32_t keeps -1 as 0xFFFFFFFF; cast straight to a 64-bit uintptr_t it
        // would fill the upper half with ones as well.
        TValue key(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(c.index)));
        EXPECT_EQ(Elements(c.cls, kKeyFormIndex, &key, c.inRange ? backwards.Get() : nullptr),
                  c.spans)
            << std::hex << c.cls << " " << std::dec << c.index;
    }
    // Taken while the backwards range still holds its own pointers, so these are in both counts.
    const int32_t live = LivePointers();
    TValue third(kTypeInt32, 3);
    EXPECT_ERROR_STATUS(Elements(kWords, kKeyFormIndex, &third, backwards.Get()),
                        kStatusNoTextRange);
    // The unknown class decides the failure here, whatever the index.
    EXPECT_ERROR_STATUS(Elements(0x12345678, kKeyFormIndex, &third, nullptr),
                        kStatusElementClassNotServed);
    // Relative keys are refused for words; the next test shows them working for characters and
    // insertion points.
    TValue next(kTypeEnumeration, kRelativeNext);
    EXPECT_ERROR_STATUS(Elements(kWords, kKeyFormRelative, &next, backwards.Get()),
                        kStatusUnknownPositionKeyword);
    // The pointers made for the ranges went again on every failure.
    EXPECT_EQ(LivePointers(), live);
}

TEST_F(WordTokenAccessorTest, TheSpanBetweenTwoTokensAndRelativePositions) {
    place->Insert(0, u"one two three");
    TempRef<TValue> a(Range(place, 8, 9)), b(Range(place, 2, 4));
    // The order in the pair must not matter: the span runs from the lower start, 2, to the higher
    // end, 9, whichever token comes first.
    for (const bool reversed : {false, true}) {
        TValue pair;
        TToken first(Text(), reversed ? b.Get() : a.Get()),
            second(Text(), reversed ? a.Get() : b.Get());
        pair.AddToList(&first, true, true);
        pair.AddToList(&second, true, true);
        EXPECT_EQ(Elements(kChars, kKeyFormRange, &pair, nullptr),
                  (std::vector<std::pair<int32_t, int32_t>>{{2, 9}}));
        // Words are cut at the ends of the span: "one" gives only its last letter, {2, 3}, and
        // "three" only its first, {8, 9}.
        EXPECT_EQ(Elements(kWords, kKeyFormRange, &pair, nullptr),
                  (std::vector<std::pair<int32_t, int32_t>>{{2, 3}, {4, 7}, {8, 9}}));
    }
    // A token of another text names none of this one.
    other->Insert(0, u"elsewhere");
    TempRef<TValue> foreign(Range(other, 0, 3));
    TValue pair;
    TToken mine(Text(), a.Get()), theirs(other->Text(), foreign.Get());
    pair.AddToList(&mine, true, true);
    pair.AddToList(&theirs, true, true);
    const int32_t live = LivePointers();
    EXPECT_ERROR_STATUS(Elements(kChars, kKeyFormRange, &pair, nullptr),
                        kStatusUnknownPositionKeyword);
    TValue one(kTypeInt32, 1);
    // A foreign part is refused with an index key too, not only inside a pair.
    EXPECT_ERROR_STATUS(Elements(kChars, kKeyFormIndex, &one, foreign.Get()),
                        kStatusUnknownPositionKeyword);
    EXPECT_EQ(LivePointers(), live);

    TempRef<TValue> two(Range(place, 4, 7));
    TValue next(kTypeEnumeration, kRelativeNext), prev(kTypeEnumeration, kRelativePrevious);
    // Next and previous answer the empty place at the range's end or start, even when characters
    // are asked for.
    EXPECT_EQ(Elements(kChars, kKeyFormRelative, &next, two.Get()),
              (std::vector<std::pair<int32_t, int32_t>>{{7, 7}}));
    EXPECT_EQ(Elements(kElemClassInsertionPoints, kKeyFormRelative, &prev, two.Get()),
              (std::vector<std::pair<int32_t, int32_t>>{{4, 4}}));
    // Insertion points are numbered from 1 as well, so the first lies at position 0 and the last
    // at 13, behind the final character.
    TValue first(kTypeInt32, 1), last(kTypeInt32, static_cast<uintptr_t>(uint32_t(-1)));
    EXPECT_EQ(Elements(kElemClassInsertionPoints, kKeyFormIndex, &first, nullptr),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_EQ(Elements(kElemClassInsertionPoints, kKeyFormIndex, &last, nullptr),
              (std::vector<std::pair<int32_t, int32_t>>{{13, 13}}));
}

TEST_F(WordTokenAccessorTest, DescribesRangesAsElementRequests) {
    place->Insert(0, u"one two three");
    // An empty range at 5 marked as a character is the one before it, character 5 or [4, 5);
    // unmarked it is the one after, character 6 or [5, 6). An insertion point is described as
    // before what follows it only at position 0, and elsewhere as after what precedes it.
    struct TCase {
        int32_t from, to;
        uint16_t flags;
        uint32_t cls, form;
        uintptr_t key; // for index and relative forms
    } cases[] = {
        {5, 5, kSelectionCharacter, kChars, kKeyFormIndex, 5},
        {5, 5, 0, kChars, kKeyFormIndex, 6},
        {0, 0, kSelectionInsertionPoint, kElemClassInsertionPoints, kKeyFormRelative,
         kRelativePrevious},
        {4, 4, kSelectionInsertionPoint, kElemClassInsertionPoints, kKeyFormRelative,
         kRelativeNext},
    };
    for (const TCase& c : cases) {
        TempRef<TValue> part(Range(place, c.from, c.to));
        // Range makes plain selections, so the mark under test is added to the finished record.
        TextSelectionRecord(part.Get())->flags |= c.flags;
        TValue key;
        TTokDescribeParams d{part.Get(), 1, 0, 0, &key};
        ASSERT_EQ(Text()->TokenAccessor(kTokRequestDescribe, &d), 0);
        EXPECT_EQ(d.elementClass, c.cls) << c.from;
        EXPECT_EQ(d.keyForm, c.form) << c.from;
        EXPECT_EQ(key.payload, c.key) << c.from;
    }
    // A proper range is the span between its ends, which an element request takes back.
    TempRef<TValue> range(Range(place, 8, 4));
    TValue key;
    TTokDescribeParams d{range.Get(), 1, 0, 0, &key};
    ASSERT_EQ(Text()->TokenAccessor(kTokRequestDescribe, &d), 0);
    EXPECT_EQ(d.elementClass, kElemClassCharacters);
    EXPECT_EQ(d.keyForm, kKeyFormRange);
    // The range was given backwards as 8 to 4, yet comes back in order. The key's tokens name the
    // text themselves, so no part is needed.
    EXPECT_EQ(Elements(d.elementClass, d.keyForm, &key, nullptr),
              (std::vector<std::pair<int32_t, int32_t>>{{4, 8}}));
}

TEST_F(WordTokenAccessorTest, PositionRangesAreDescribedAndContainedLikeSelections) {
    place->Insert(0, u"one two three");
    // The expected descriptions match those of the selection test, but these parts hold plain
    // numbers: PositionRangeValue is static and is given no text to make pointers in.
    struct TCase {
        int32_t from, to;
        uint16_t flags;
        uint32_t cls, form;
        uintptr_t key; // for index and relative forms
    } cases[] = {
        {5, 5, kCharPosRangeEnd, kChars, kKeyFormIndex, 5},
        {5, 5, 0, kChars, kKeyFormIndex, 6},
        {0, 0, kCharPosRangeCaret, kElemClassInsertionPoints, kKeyFormRelative, kRelativePrevious},
        {4, 4, kCharPosRangeCaret | kCharPosRangeEnd, kElemClassInsertionPoints, kKeyFormRelative,
         kRelativeNext},
    };
    const auto positionsOf = [](const TValue* v) {
        // The starting values differ from every expected result, so an output left unwritten shows
        // up in the comparison.
        int32_t s = -1, e = -1;
        uint16_t f = 0xFFFF;
        EXPECT_TRUE(ReadCharPositionRange(v, &s, &e, &f));
        return std::tuple<int32_t, int32_t, uint16_t>{s, e, f};
    };
    for (const TCase& c : cases) {
        TempRef<TValue> part(CWordContents::PositionRangeValue(c.from, c.to, c.flags));
        EXPECT_EQ(positionsOf(part.Get()), std::make_tuple(c.from, c.to, c.flags));
        TValue key;
        TTokDescribeParams d{part.Get(), 1, 0, 0, &key};
        ASSERT_EQ(Text()->TokenAccessor(kTokRequestDescribe, &d), 0);
        EXPECT_EQ(d.elementClass, c.cls) << c.from;
        EXPECT_EQ(d.keyForm, c.form) << c.from;
        EXPECT_EQ(key.payload, c.key) << c.from;
    }
    // A proper range (backwards here): the empty ranges at its ends, the second marked as an
    // end, both position ranges of this text.
    TempRef<TValue> range(CWordContents::PositionRangeValue(8, 4, 0));
    TValue key;
    TTokDescribeParams d{range.Get(), 1, 0, 0, &key};
    ASSERT_EQ(Text()->TokenAccessor(kTokRequestDescribe, &d), 0);
    EXPECT_EQ(d.elementClass, kElemClassCharacters);
    EXPECT_EQ(d.keyForm, kKeyFormRange);
    std::vector<std::tuple<int32_t, int32_t, uint16_t>> ends;
    TValueListIterator walk(&key, true);
    TValue* element = nullptr;
    while (walk.PlusPlus(&element)) {
        auto* token = static_cast<TToken*>(element);
        // Position numbers alone do not say which text they count in, so each end must carry its
        // text in the token.
        EXPECT_EQ(token->Object(), Text());
        ends.push_back(positionsOf(token->PartCode()));
    }
    // Read by the rules of the cases above, the unmarked end at 4 is character 5 and the marked
    // end at 8 is character 8; characters 5 to 8 are just [4, 8).
    EXPECT_EQ(ends, (std::vector<std::tuple<int32_t, int32_t, uint16_t>>{
                        {4, 4, 0}, {8, 8, kCharPosRangeEnd}}));

    // The container of an insertion point is the position itself, no longer an insertion
    // point; of any other position range, the text's body.
    TempRef<TValue> caret(CWordContents::PositionRangeValue(3, 3, kCharPosRangeCaret | 1));
    TToken in;
    TTokContainerParams p{caret.Get(), &in};
    ASSERT_EQ(Text()->TokenAccessor(kTokRequestContainer, &p), 0);
    EXPECT_EQ(in.Object(), Text());
    EXPECT_EQ(positionsOf(in.PartCode()), std::make_tuple(3, 3, uint16_t{1}));
    TToken body;
    TTokContainerParams q{range.Get(), &body};
    ASSERT_EQ(Text()->TokenAccessor(kTokRequestContainer, &q), 0);
    EXPECT_EQ(body.Object(), Text());
    EXPECT_EQ(body.Property(), kPropComponentToken);
}

TEST_F(WordTokenAccessorTest, PiecesAndInsertionPositions) {
    place->Insert(0, u"one two\rthree");
    TempRef<TValue> inTwo(Range(place, 5, 5));
    // A paragraph piece includes its return character, so it ends at 8, while the word around
    // position 5 stops at 7, before that character.
    struct TCase {
        uint32_t tag;
        std::pair<int32_t, int32_t> span;
    } pieces[] = {{kPropWordAround, {4, 7}}, {kPropWholeParagraphs, {0, 8}}};
    for (const TCase& c : pieces) {
        TToken piece;
        TTokPieceParams p{inTwo.Get(), c.tag, &piece};
        ASSERT_EQ(Text()->TokenAccessor(kTokRequestPiece, &p), 0);
        EXPECT_EQ(piece.Property(), c.tag);
        EXPECT_EQ(Span(piece.PartCode()), c.span) << std::hex << c.tag;
    }
    TToken none;
    TTokPieceParams unknown{inTwo.Get(), 0x15E0B5A, &none};
    // An unknown tag is answered with a returned status, so no exception is expected here.
    EXPECT_EQ(Text()->TokenAccessor(kTokRequestPiece, &unknown), kStatusNoPiece);

    TempRef<TValue> two(Range(place, 4, 7));
    // Inserting after or at the beginning gives an empty place at that end of "two"; replacing
    // keeps the whole range, since its text is to be overwritten.
    struct TPosition {
        uint32_t kind;
        std::pair<int32_t, int32_t> span;
    } positions[] = {{kInsertAfter, {7, 7}}, {kInsertBeginning, {4, 4}}, {kInsertReplace, {4, 7}}};
    for (const TPosition& c : positions) {
        TToken at;
        TTokPositionParams p{two.Get(), 0, c.kind, &at};
        ASSERT_EQ(Text()->TokenAccessor(kTokRequestInsertionPos, &p), 0);
        EXPECT_EQ(Span(at.PartCode()), c.span) << std::hex << c.kind;
    }
}

} // namespace
