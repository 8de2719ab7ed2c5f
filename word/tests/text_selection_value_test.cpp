// Text selection values: ordering, copies with their own pointers, comparing, resolving and
// the stored form inside the text's own cluster.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/type_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_addresses/address.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// Builds selection values over one small styled text and checks how they behave from creation to
// release. Each test starts with a new place whose text SetUp inserts, so the positions in the
// expectations are offsets into that string. A value's record holds handles into the text's
// pointer list, not positions, which is why expectations go through Pos. The handles come from
// Range, are passed to the text to make a value, and are then copied, compared, resolved to a
// range or flattened. Tests that count or reuse handles depend on when a value is released,
// because releasing it also frees its pointers.
class TextSelectionValueTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        // Offsets used below: "one" 0 to 3, "two" 4 to 7, the paragraph mark at 7, "three" 8 to
        // 13, "four" 14 to 18. The length is 18, so 18 is also the end of the text.
        place->Insert(0, u"one two\rthree four");
    }
    void TearDown() override {
        // The place goes before the kernel is torn down, in reverse of the order in SetUp.
        delete place;
        KernelTest::TearDown();
    }
    CWordContents* Text() { return place->Text(); }
    CTextBlockList* Blocks() { return place->Blocks(); }
    int32_t Pos(int32_t pointer) { return Blocks()->PosOfTP(pointer); }
    // Makes two new pointers on each call and keeps the given order, so from may be greater than
    // to. The fixture does not track them: a test either lets a value take them or frees them
    // itself.
    TTextRange Range(int32_t from, int32_t to) {
        return {Blocks()->NewTPAt(from, 0), Blocks()->NewTPAt(to, 0), 0};
    }
    // Counts by walking the whole list, whose indexes run from 1 to Count() inclusive. Entries
    // that are not live can remain in the list, so Count() alone would not show whether pointers
    // were freed.
    int32_t LivePointers() {
        CTPList* list = Blocks()->TPList();
        int32_t n = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->GetTP(i).IsLive()) ++n;
        return n;
    }
    TStyledTextPlace* place = nullptr;
};

TEST_F(TextSelectionValueTest, AValueOrdersItsRangeUnlessItDesignatesALine) {
    TTextRange backwards = Range(6, 2);
    TValue* value = Text()->SelectionValue(&backwards, nullptr, 0);
    const TTextSelectionRecord* record = TextSelectionRecord(value);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(value->size, kTextSelectionSize);
    EXPECT_EQ(Pos(record->start), 2);
    EXPECT_EQ(Pos(record->end), 6);
    // Text put in at an edge stays outside.
    place->Insert(2, u"++");
    // Two characters inserted exactly at the start push it from 2 to 4, so the new text falls
    // before the selection and does not extend it.
    EXPECT_EQ(Pos(record->start), 4);
    value->Release();
    TTextRange rule = Range(6, 2);
    value = Text()->SelectionValue(&rule, nullptr, kSelectionColumnRule);
    record = TextSelectionRecord(value);
    // With the column rule flag the order given is kept: 6 stays the start and 2 the end, where
    // the same range without the flag came out as 2 to 6.
    EXPECT_EQ(Pos(record->start), 6);
    EXPECT_EQ(Pos(record->end), 2);
    EXPECT_TRUE(CWordContents::IsSelectionValueWith(value, kSelectionColumnRule));
    EXPECT_FALSE(CWordContents::IsSelectionValueWith(value, kSelectionFootnoteRule));
    value->Release();
    Blocks()->FreeTP(rule.start);
    Blocks()->FreeTP(rule.end);
}

TEST_F(TextSelectionValueTest, ARangeRecordThatIsBackwardsGivesSecondToFirst) {
    TTextRangeInfo info;
    // The record's start is the later position, 8, and the flag says so; the value must come out
    // as 3 to 8.
    info.start = Blocks()->NewTPAt(8, 0);
    info.end = Blocks()->NewTPAt(3, 0);
    info.backwards = true;
    TValue* value = Text()->RangeValue(&info, nullptr, 0);
    const TTextSelectionRecord* record = TextSelectionRecord(value);
    EXPECT_EQ(Pos(record->start), 3);
    EXPECT_EQ(Pos(record->end), 8);
    value->Release();
}

TEST_F(TextSelectionValueTest, ACopyHasItsOwnPointersAndDisposingBothFreesBoth) {
    const int32_t before = LivePointers();
    TTextRange range = Range(1, 5);
    TValue* value = Text()->SelectionValue(&range, nullptr, 0);
    TValue* copy = new TValue(*value);
    const TTextSelectionRecord* a = TextSelectionRecord(value);
    const TTextSelectionRecord* b = TextSelectionRecord(copy);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->start, b->start);
    EXPECT_NE(a->end, b->end);
    // The move is relative: the copy's start goes from 1 to 3. The original staying at 1 shows
    // that the two records share no pointer.
    Blocks()->TPList()->MoveTP(b->start, 2);
    EXPECT_EQ(Pos(a->start), 1);
    EXPECT_EQ(Pos(b->start), 3);
    // Two pointers for the value and two for its copy. The pair made by Range adds nothing on top,
    // so no separate free is needed and releasing both values returns the count to its starting
    // level.
    EXPECT_EQ(LivePointers(), before + 4);
    value->Release();
    copy->Release();
    EXPECT_EQ(LivePointers(), before);
}

TEST_F(TextSelectionValueTest, ComparingGivesSameOrBefore) {
    TTextRange r1 = Range(1, 5), r2 = Range(3, 5);
    TValue* one = Text()->SelectionValue(&r1, nullptr, 0);
    TValue* two = Text()->SelectionValue(&r2, nullptr, 0);
    // The results seen here are 1 for same, 2 for before, 4 for after and 0 for not comparable.
    // Both ranges end at 5, so the starts, 1 and 3, decide the order.
    EXPECT_EQ(one->Compare(*one), 1);
    EXPECT_EQ(one->Compare(*two), 2);
    EXPECT_EQ(two->Compare(*one), 4);
    EXPECT_TRUE(one->Equal(*one));
    EXPECT_FALSE(one->Equal(*two));
    // Values of another text never compare.
    TStyledTextPlace other;
    TTextRange r3{other.Blocks()->NewTPAt(0, 0), other.Blocks()->NewTPAt(0, 0), 0};
    TValue* three = other.Text()->SelectionValue(&r3, nullptr, 0);
    EXPECT_EQ(one->Compare(*three), 0);
    // Released while the other place still exists, since the value's pointers belong to that
    // text's list.
    three->Release();
    one->Release();
    two->Release();
}

TEST_F(TextSelectionValueTest, ResolvingValues) {
    TTextRangeInfo out;
    // Nothing: the body when asked.
    ASSERT_TRUE(Text()->ValueToTextRange(nullptr, &out, true, false));
    EXPECT_EQ(Pos(out.start), 0);
    EXPECT_EQ(Pos(out.end), 18);
    // A resolved range belongs to the caller, so both pointers are freed here before out is filled
    // again.
    Blocks()->FreeTP(out.start);
    Blocks()->FreeTP(out.end);
    EXPECT_FALSE(Text()->ValueToTextRange(nullptr, nullptr, false, false));
    // A selection value: its range with fresh pointers.
    TTextRange range = Range(2, 4);
    TValue* value = Text()->SelectionValue(&range, nullptr, 0);
    EXPECT_TRUE(Text()->HasTextRange(value));
    ASSERT_TRUE(Text()->ValueToTextRange(value, &out, false, false));
    EXPECT_NE(out.start, range.start);
    EXPECT_EQ(Pos(out.start), 2);
    EXPECT_EQ(Pos(out.end), 4);
    Blocks()->FreeTP(out.start);
    Blocks()->FreeTP(out.end);
    value->Release();
    // A container address whose container shows no reflow finds nothing.
    TValue address(kTypeAddressPart, uintptr_t{5});
    EXPECT_TRUE(CWordContents::IsPlainAddressPart(&address));
    EXPECT_FALSE(Text()->HasTextRange(&address));
    // The same address that HasTextRange answers with false makes ValueToTextRange raise an error,
    // so callers that expect a miss should ask first.
    EXPECT_EQ(ErrorStatusOf([&] { Text()->ValueToTextRange(&address, &out, false, false); }),
              kStatusNoTextRange);
    // A nonzero high byte makes this an element code and not a plain address; ElementCodeOf gives
    // back the whole number, high byte included.
    TValue element(kTypeAddressPart, uintptr_t{0x03000002});
    EXPECT_FALSE(CWordContents::IsPlainAddressPart(&element));
    EXPECT_EQ(CWordContents::ElementCodeOf(&element), 0x03000002);
}

TEST_F(TextSelectionValueTest, SelectionKindsAndTheFixedKinds) {
    // The kind is worked out separately for each edge. In 0 to 3 the start is at a paragraph start
    // but the end is merely a word end; 5 to 6 lies inside "two", so both edges are characters; 8
    // to 18 covers the whole last paragraph.
    struct TCase {
        int32_t from, to;
        uint32_t start, end;
    } const cases[] = {
        {0, 3, kSelectionKindParagraphs, kSelectionKindWords},
        {4, 7, kSelectionKindWords, kSelectionKindWords},
        {5, 6, kSelectionKindChars, kSelectionKindChars},
        {8, 18, kSelectionKindParagraphs, kSelectionKindParagraphs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.from);
        TTextRange range = Range(c.from, c.to);
        uint32_t start = 0, end = 0;
        Text()->SelectionKinds(&range, &start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        // The fixed kinds differ from at least one computed kind in every row, so the second call
        // shows that the flag overrides the range.
        Text()->SetFixedKinds(kSelectionKindWords, kSelectionKindParagraphs);
        Text()->SetTextFlags(kTextFlagFixedKinds, kTextFlagFixedKinds);
        Text()->SelectionKinds(&range, &start, &end);
        EXPECT_EQ(start, kSelectionKindWords);
        EXPECT_EQ(end, kSelectionKindParagraphs);
        // The second argument is the mask, so this clears the flag; left set, it would make the
        // next row's first check see the fixed kinds.
        Text()->SetTextFlags(0, kTextFlagFixedKinds);
        Blocks()->FreeTP(range.start);
        Blocks()->FreeTP(range.end);
    }
}

TEST_F(TextSelectionValueTest, APartValueFlattensToEighteenBytesInItsOwnClusterOnly) {
    std::vector<uint8_t> images[2];
    int32_t starts[2] = {};
    // Runs the full round trip once per byte order, low byte first into images[0] and high byte
    // first into images[1].
    for (bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        TTextRange range = Range(2, 6);
        TValue* value = Text()->ElementSelectionValue(0x04000001, &range);
        EXPECT_EQ(value->size, kTextSelectionPartSize);
        EXPECT_EQ(CWordContents::ElementCodeOf(value), 0x04000001);
        // The extra byte is the length prefix, which kFlattenNoLength drops. The 18 bytes are
        // style 2, start 4, end 4, bytes 2, flags 2 and part 4.
        EXPECT_EQ(value->FlattenSize(kFlattenNoType, Text()), 18 + 1);
        EXPECT_EQ(value->FlattenSize(kFlattenNoType | kFlattenNoLength, Text()), 18);
        std::vector<uint8_t>& bytes = images[highFirst];
        bytes.assign(18, 0);
        TPtrStream out(bytes.data(), 18, true);
        out.SetSex(highFirst);
        EXPECT_EQ(value->Flatten(&out, kFlattenNoType | kFlattenNoLength, Text()), 18);
        // The handles are noted before the value goes away, because the stored form holds the
        // handles themselves and the value read back must name the same ones.
        const int32_t start = TextSelectionRecord(value)->start;
        starts[highFirst] = start;
        const int32_t end = TextSelectionRecord(value)->end;
        // Outside its text's cluster the value is not written.
        {
            TStyledTextPlace other;
            EXPECT_FALSE(value->CanBeFlattened(other.Text(), kFlattenNoType));
        }
        // The stored value is read back in place of the one in memory, which gives up its
        // pointers to it.
        TTextSelectionRecord* held = TextSelectionRecord(value);
        // Without this, Release would free the two pointers and the stored handles would no longer
        // name anything live when read back.
        held->start = held->end = 0;
        value->Release();
        TPtrStream in(bytes.data(), 18);
        in.SetSex(highFirst);
        TValue back;
        back.Unflatten(&in, kTypeTextSelection, 18, kFlattenNoType | kFlattenNoLength, Text());
        const TTextSelectionRecord* record = TextSelectionRecord(&back);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(back.size, kTextSelectionPartSize);
        EXPECT_EQ(record->part, 0x04000001);
        EXPECT_EQ(record->start, start);
        EXPECT_EQ(record->end, end);
        EXPECT_EQ(Pos(record->start), 2);
        EXPECT_EQ(record->text, Text());
    }
    // Swapping the image written low byte first gives the one written high byte first, and
    // back.
    TSwapBlock swap{images[0].data(), 0, kTypeTextSelection, 18, 0};
    TextSelectionManager(kOpSwapOne, &swap);
    // The pointer handles are those of each run's own range.
    const uint32_t first = static_cast<uint32_t>(starts[0]);
    // The start handle fills bytes 2 to 5. After the swap its highest byte comes first, at 2, and
    // its lowest last, at 5.
    EXPECT_EQ(images[0][2], static_cast<uint8_t>(first >> 24));
    EXPECT_EQ(images[0][5], static_cast<uint8_t>(first & 0xFF));
    // Bytes 2 to 9 are both handles, which belong to separate ranges in the two runs, so they are
    // blanked before the images are compared. Style, bytes, flags and part must then match
    // exactly.
    for (auto& image : images)
        std::fill(image.begin() + 2, image.begin() + 10, 0);
    EXPECT_EQ(images[0], images[1]);
}

TEST_F(TextSelectionValueTest, StoredPointersThatNameNoLivePointerResolveToNothing) {
    // The images are read low byte first, the stream's order when SetSex is not called: 0x77,
    // 0x77, 0, 0 is 0x7777. Without a part an image is 14 bytes long.
    struct TCase {
        std::vector<uint8_t> bytes;
        bool refused;
    } const cases[] = {
        // style 0, start 0x7777, end 1, bytes, flags 0
        {{0, 0, 0x77, 0x77, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
        // the part flag without a part
        {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0}, true},
        // too short
        {{0, 0, 1, 0}, true},
    };
    for (const TCase& c : cases) {
        TPtrStream in(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        TValue back;
        const int32_t status = ErrorStatusOf([&] {
            back.Unflatten(&in, kTypeTextSelection, static_cast<int32_t>(c.bytes.size()),
                           kFlattenNoType | kFlattenNoLength, Text());
        });
        if (c.refused) {
            EXPECT_EQ(status, kStatusNoTextRange);
            continue;
        }
        // A dead handle is not an error while reading; it shows up later, when the value is asked
        // for its range. A malformed image, by contrast, is refused during the read itself.
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(Text()->HasTextRange(&back));
    }
}

} // namespace
