// The text blocks: a new text, long insertions that split, the refused 256th block, replacing
// with a result slot and the mark bits, the block cursor across blocks and paragraphs, and
// comparing ranges.
#include "text/tests/engine/tp_test_text.h"

#include "core/tests/exception_expect.h"

#include <algorithm>
#include <string>

namespace {

using tp_test::BrokenInvariants;
using tp_test::Erase;
using tp_test::Insert;
using tp_test::TTextPlace;

class TextBlockListTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TTextPlace;
        text = place->Text();
    }
    void TearDown() override {
        delete place;
        CClassList::ShutDown();
    }
    TTextRange Range(int32_t from, int32_t to) {
        return {text->NewTPAt(from, kTPTemporary), text->NewTPAt(to, kTPTemporary), 0};
    }

    TTextPlace* place = nullptr;
    CTextBlockList* text = nullptr;
};

// A block kept by a caller after it left the list still has its old index; a position in
// front of it is looked for among the blocks the list holds now.
TEST_F(TextBlockListTest, LocatingFromABlockThatWasRemovedFindsTheBlocksLeft) {
    for (int i = 0; i < 3; ++i)
        text->InsertBlockBefore(nullptr);
    CUniBlock* stale = text->Block(4);
    stale->AddRef();
    text->DeleteBlockIfEmpty(text->Block(4));
    text->DeleteBlockIfEmpty(text->Block(3));
    text->DeleteBlockIfEmpty(text->Block(2));
    ASSERT_EQ(text->BlockCount(), 1);
    CUniBlock* found = stale;
    EXPECT_EQ(text->LocatePosition(&found, 0), 0);
    EXPECT_EQ(found, text->Block(1));
    stale->Release();
}

TEST_F(TextBlockListTest, ANewTextReadsTheParagraphEndAtZeroAndAtItsEnd) {
    EXPECT_EQ(text->TextLength(), 1);
    TBlockCursor cursor(text, 0);
    EXPECT_EQ(cursor.NextChar(), kParagraphEnd);
    EXPECT_EQ(cursor.Position(), 1);
    EXPECT_EQ(cursor.NextChar(), kParagraphEnd);
    EXPECT_EQ(cursor.Position(), 1);
    EXPECT_TRUE(cursor.AtEnd());
}

TEST_F(TextBlockListTest, FortyThousandCharactersSplitIntoBlocksThatKeepThePointers) {
    const int32_t before = text->NewTPAt(0, 0);
    const int32_t after = text->NewTPAt(0, kTPAfter);
    std::u16string chars(40000, u'x');
    for (size_t i = 0; i < chars.size(); ++i)
        chars[i] = static_cast<char16_t>(u'a' + i % 26);
    const int32_t at = text->NewTPAt(0, kTPTemporary);
    int32_t result = 0;
    text->ReplaceRange(chars.data(), 40000, at, at, &result);
    EXPECT_EQ(result, -1);
    ASSERT_GT(text->BlockCount(), 1);
    for (int32_t i = 1; i <= text->BlockCount(); ++i) {
        EXPECT_LE(text->Block(i)->Length(), 32767);
        // Every block but the last was split off, taking at most 12288 characters.
        if (i < text->BlockCount()) {
            EXPECT_LE(text->Block(i)->Length(), 12288);
        }
    }
    EXPECT_EQ(text->Text(), chars + u"\r");
    EXPECT_EQ(text->PosOfTP(before), 0);
    EXPECT_EQ(text->PosOfTP(after), 40000);
    EXPECT_EQ(BrokenInvariants(text->TPList()), "");
}

TEST_F(TextBlockListTest, APointerAtASplitPointStaysInTheLaterBlock) {
    Insert(text, 0, std::u16string(100, u'a'));
    const int32_t p = text->NewTPAt(40, 0);
    CUniBlock* front = text->SplitBlock(text->Block(1), 40);
    EXPECT_EQ(front->Length(), 40);
    EXPECT_EQ(text->TPList()->GetTP(p).Block(), 2);
    EXPECT_EQ(text->OffsetOfTP(p), 0);
    EXPECT_EQ(text->PosOfTP(p), 40);
}

TEST_F(TextBlockListTest, DeletingAWholeMiddleBlockRemovesItAndMovesItsPointers) {
    Insert(text, 0, u"aaaabbbbcccc");
    text->SplitBlock(text->Block(1), 8);
    text->SplitBlock(text->Block(1), 4); // aaaa | bbbb | cccc\r
    const int32_t inside = text->NewTPAt(6, 0);
    Erase(text, 3, 6);
    EXPECT_EQ(text->BlockCount(), 2);
    EXPECT_EQ(text->Block(2)->Index(), 2);
    EXPECT_EQ(text->Text(), u"aaaccc\r");
    EXPECT_EQ(text->TPList()->GetTP(inside).Block(), 2);
    EXPECT_EQ(text->PosOfTP(inside), 3);
    EXPECT_EQ(BrokenInvariants(text->TPList()), "");
}

TEST_F(TextBlockListTest, AnEditNeedingBlock256IsRefusedAndChangesNothing) {
    Insert(text, 0, std::u16string(254 * 10, u'a'));
    for (int i = 0; i < 254; ++i)
        text->SplitBlock(text->Block(text->BlockCount()), 10);
    ASSERT_EQ(text->BlockCount(), 255);
    const std::u16string before = text->Text();
    const int32_t p = text->NewTPAt(5, kTPAfter);
    const std::u16string big(40000, u'b');
    EXPECT_EQ(ErrorStatusOf([&] { Insert(text, 5, big); }), kStatusTextBlocksFull);
    EXPECT_EQ(text->BlockCount(), 255);
    EXPECT_EQ(text->Text(), before);
    EXPECT_EQ(text->PosOfTP(p), 5);
    EXPECT_EQ(BrokenInvariants(text->TPList()), "");
}

TEST_F(TextBlockListTest, ReplacingWithAResultSlotFindsTheFirstDifference) {
    struct Case {
        const char16_t* old;
        const char16_t* with;
        int32_t result;
    };
    const Case cases[] = {
        {u"abc", u"abc", 0},   {u"abc", u"abd", 3},   {u"abc", u"xbc", 1},
        {u"abc", u"abcde", 4}, {u"abc", u"axcde", 2}, // growing: b + 1 when the b agree
        {u"abc", u"ab", 3},    {u"abc", u"xb", 1},    // shrinking: n + 1 when the n agree
    };
    for (const Case& c : cases) {
        TTextPlace fresh;
        CTextBlockList* t = fresh.Text();
        Insert(t, 0, c.old);
        const std::u16string with = c.with;
        int32_t from = t->NewTPAt(0, 0), to = t->NewTPAt(3, 0);
        int32_t result = -7;
        t->ReplaceRange(with.data(), static_cast<int32_t>(with.size()), from, to, &result);
        EXPECT_EQ(result, c.result) << std::string(c.old, c.old + 3);
        EXPECT_EQ(t->Text(), with + u"\r");
    }
}

TEST_F(TextBlockListTest, HyphenationBeforeTheReplacementSurvivesAndNewCharactersHaveNoMarks) {
    Insert(text, 0, u"abcdef");
    TBlockCursor(text, 0).SetBitsRange(0, 6, 0xF, 0xF);
    int32_t from = text->NewTPAt(2, 0), to = text->NewTPAt(4, 0);
    text->ReplaceRange(u"XYZ", 3, from, to);
    EXPECT_EQ(text->Text(), u"abXYZef\r");
    TBlockCursor cursor(text, 0);
    EXPECT_EQ(cursor.CharBits(1), 0xF);
    EXPECT_EQ(cursor.CharBits(2), 0xC); // the hyphenation point before the replaced characters
    EXPECT_EQ(cursor.CharBits(3), 0);
    EXPECT_EQ(cursor.CharBits(4), 0);
    EXPECT_EQ(cursor.CharBits(5), 0x3); // its hyphenation point went with the replaced ones
}

TEST_F(TextBlockListTest, TheCursorSkipsEmptyBlocksAndFindsParagraphs) {
    Insert(text, 0,
           u"one\rtwo\xE834three\xE835"
           u"four\vfive");
    text->InsertBlockBefore(text->Block(1));
    text->SplitBlock(text->Block(2), 5);
    text->InsertBlockBefore(text->Block(3)); // empty, one, empty, rest
    ASSERT_EQ(text->BlockCount(), 4);
    TBlockCursor cursor(text, 0);
    std::u16string read;
    for (int32_t i = 0; i < text->TextLength(); ++i)
        read += cursor.NextChar();
    EXPECT_EQ(read, text->Text());
    EXPECT_EQ(cursor.NextChar(), kParagraphEnd);
    EXPECT_EQ(cursor.ParagraphStart(2), 0);
    EXPECT_EQ(cursor.ParagraphStart(5), 4);
    EXPECT_EQ(cursor.ParagraphEnd(5), 8);  // behind U+E834
    EXPECT_EQ(cursor.ParagraphEnd(9), 14); // behind U+E835
    EXPECT_EQ(cursor.ParagraphEnd(20), text->TextLength());
    EXPECT_TRUE(cursor.AtParagraphStart(0));
    EXPECT_TRUE(cursor.AtParagraphStart(4));
    EXPECT_FALSE(cursor.AtParagraphStart(5));
    EXPECT_FALSE(cursor.AtParagraphStart(19));
    EXPECT_TRUE(cursor.AtLineStart(19)); // behind 11
    EXPECT_EQ(cursor.FindParagraphEndIn(0, 3), 0);
    EXPECT_EQ(cursor.FindParagraphEndIn(0, 4), 4);
}

// A paragraph end looked for no further than a limit: the paragraph's own end before the limit,
// the limit where the paragraph runs on past it, and the plain end where the limit cuts nothing.
TEST_F(TextBlockListTest, AParagraphEndWithinALimitIsCutThere) {
    Insert(text, 0, u"abc\rdefgh\rijk");
    text->SplitBlock(text->Block(1), 6); // "abc\rde", rest
    const int32_t length = text->TextLength();
    const struct {
        int32_t position, limit, end;
    } cases[] = {
        {0, 9, 4},               // its own end comes first
        {0, 4, 4},               // the limit just behind its separator
        {4, 7, 7},               // runs on past the limit, across the blocks' seam
        {4, 9, 9},               // the limit at its separator, which is not read
        {5, 5, 10},              // a limit at the position cuts nothing
        {5, 2, 10},              // nor one before it
        {10, length, length},    // nor one at the text's end
        {10, length + 3, length} // nor one past it
    };
    for (const auto& c : cases) {
        TBlockCursor cursor(text, 0);
        EXPECT_EQ(cursor.ParagraphEndWithin(c.position, c.limit), c.end)
            << c.position << " " << c.limit;
    }
}

// The search for a paragraph end reads each block where it lies: ends in later blocks, at a
// block's first and last character, behind an empty block, are found from any start.
TEST_F(TextBlockListTest, FindingAParagraphEndReadsOnThroughTheLaterBlocks) {
    Insert(text, 0, u"abcdefgh\rijk\xE834lmnopq\vrst\ruvwxyz");
    text->SplitBlock(text->Block(1), 5);     // "abcde", rest
    text->SplitBlock(text->Block(2), 4);     // "fgh\r", rest
    text->SplitBlock(text->Block(3), 3);     // "ijk", rest
    text->InsertBlockBefore(text->Block(4)); // empty before "\xE834..."
    text->SplitBlock(text->Block(5), 7);     // "\xE834lmnopq", rest
    ASSERT_EQ(text->BlockCount(), 6);
    const std::u16string chars = text->Text();
    const int32_t length = text->TextLength();
    TBlockCursor cursor(text, 0);
    for (int32_t from = 0; from < length; ++from)
        for (int32_t count = 1; from + count <= length + 1; ++count) {
            int32_t expected = 0;
            for (int32_t i = from; i < std::min(from + count, length); ++i)
                if (IsParagraphSeparator(chars[static_cast<size_t>(i)])) {
                    expected = i + 1;
                    break;
                }
            ASSERT_EQ(cursor.FindParagraphEndIn(from, count), expected) << from << " " << count;
        }
}

TEST_F(TextBlockListTest, GetText8PadsAShortTextAndCountsOffsetsFromTheRangeStart) {
    Insert(text, 0, u"abcdef");
    text->SplitBlock(text->Block(1), 4);
    TBlockCursor cursor(text, 0);
    uint8_t bytes[16] = {};
    int16_t offsets[16] = {};
    const int32_t n = cursor.GetText8(0x200, 2, bytes, 8, offsets);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), std::string("cdef\r\r\r\r"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(offsets[i], i);
}

TEST_F(TextBlockListTest, ProcessRangeLeavesTheCaseForFourHyphens) {
    Insert(text, 0, u"aBc");
    TBlockCursor cursor(text, 0);
    char16_t buffer[8] = {};
    const TCaseChange none{kCaseNone, 0};
    EXPECT_EQ(cursor.ProcessRange(buffer, 8, &none), 4);
    EXPECT_EQ(std::u16string(buffer, 4), u"aBc\r");
    EXPECT_TRUE(cursor.AtEnd());
}

TEST_F(TextBlockListTest, ProcessRangeChangesTheCaseThroughTheUnicodeService) {
    Insert(text, 0, u"hello wORLD");
    text->SplitBlock(text->Block(1), 4);
    struct Case {
        uint32_t kind;
        int32_t argument;
        const char16_t* result;
    };
    const Case cases[] = {{kCaseAllCaps, 0, u"LLO WORL"},
                          {kCaseLower, 0, u"llo worl"},
                          {kCaseInitials, 1, u"Llo World"},
                          {kCaseNone, 0, u"llo wORL"}};
    for (const Case& c : cases) {
        TBlockCursor cursor(text, 2);
        char16_t buffer[16] = {};
        const TCaseChange change{c.kind, c.argument};
        const std::u16string expected = c.result;
        const int32_t n = static_cast<int32_t>(expected.size());
        ASSERT_EQ(cursor.ProcessRange(buffer, n, &change), n);
        EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), expected);
        EXPECT_EQ(cursor.Position(), 2 + n);
    }
    EXPECT_EQ(text->Text(), u"hello wORLD\r"); // the text itself keeps its case
}

TEST_F(TextBlockListTest, CompareRangesGivesTheBitsOfTheirPlaces) {
    Insert(text, 0, u"0123456789abc");
    struct Case {
        int32_t a, b, c, d, bits;
    };
    const Case cases[] = {{5, 10, 5, 10, 0x1E}, {2, 4, 6, 8, 0},    {2, 8, 4, 4, 0x01},
                          {2, 6, 4, 8, 0x01},   {4, 6, 2, 8, 0x02}, {2, 4, 4, 8, 0x08},
                          {4, 4, 4, 8, 0x1C}};
    for (const Case& c : cases)
        EXPECT_EQ(text->CompareRanges(Range(c.a, c.b), Range(c.c, c.d)), c.bits)
            << c.a << "-" << c.b << " with " << c.c << "-" << c.d;
}

TEST_F(TextBlockListTest, TheEditHintChangesNothingWithoutLength) {
    const TEditHint hint{3, 0, 5};
    text->SetEditHint(&hint);
    TEditHint range{1, 2, 3};
    text->AdjustByEditHint(&range);
    EXPECT_EQ(range.p, 1);
    EXPECT_EQ(range.l, 2);
    EXPECT_EQ(range.d, 3);
    const TEditHint real{3, 4, 5};
    text->SetEditHint(&real);
    Insert(text, 0, u"x");
    EXPECT_EQ(text->EditHint().l, 0); // every character change clears it
}

bool UpperAscii(char16_t* chars, int32_t count, void* calls) {
    ++*static_cast<int*>(calls);
    bool changed = false;
    for (int32_t i = 0; i < count; ++i)
        if (chars[i] >= u'a' && chars[i] <= u'z') {
            chars[i] = static_cast<char16_t>(chars[i] - 32);
            changed = true;
        }
    return changed;
}

TEST_F(TextBlockListTest, TransformRangeRunsOverThePartOfEachBlock) {
    Insert(text, 0, u"abcdefghij");
    text->SplitBlock(text->Block(1), 4);
    const TTextRange r = Range(2, 7);
    int calls = 0;
    text->TransformRange(r.start, r.end, &UpperAscii, &calls);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(text->Text(), u"abCDEFGhij\r");
}

TEST_F(TextBlockListTest, ParagraphPointersAndClampingStayInTheirRanges) {
    Insert(text, 0, u"one\rtwo three\rfour");
    const int32_t inside = text->NewTPAt(6, 0);
    int32_t start = text->NewTPAtParagraphStart(inside);
    int32_t end = text->NewTPAtParagraphEnd(inside);
    EXPECT_EQ(text->PosOfTP(start), 4);
    EXPECT_EQ(text->PosOfTP(end), 14);
    EXPECT_TRUE(text->PrevIsParagraphSeparator(start));
    EXPECT_FALSE(text->PrevIsParagraphSeparator(inside));
    const TTextRange limit{start, end, 0};
    TTextRange wide = Range(1, 17);
    text->ClampRangeInto(limit, &wide);
    EXPECT_EQ(text->PosOfTP(wide.start), 4);
    EXPECT_EQ(text->PosOfTP(wide.end), 14);
    const int32_t moved = text->NewTPOffset(inside, 3);
    EXPECT_EQ(text->PosOfTP(moved), 9);
    // A copy moved past the end stops there (without contents the text's end ends its range).
    EXPECT_EQ(text->PosOfTP(text->NewTPOffset(inside, 100)), text->TextLength());
}

} // namespace
