/*
 * Checks the vertical, width and kerning tables of font metrics, from building them to their
 * stored bytes and back. Several tests write a table with StoredForm in both byte orders, compare
 * the result with bytes spelled out by hand, and read it again with FromStored, which gives null
 * for malformed data. Others edit width ranges, derive the precision, compare tables, fill gaps
 * from another table and kern a text. The byte-order tests turn raw elements in place through the
 * managers registered for their types. The last group stores tables in a tagged block and resolves
 * them with RStyle::ResolveMetric. No test depends on state left by another.
 */
#include "graphics/values/font_metric_kinds.h"

#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives a table up through Release instead of delete. Taking the base pointer lets one deleter
// serve the derived table types too. unique_ptr skips its deleter for null, so the check matters
// only for a direct call.
struct TReleaser {
    void operator()(TFMTable* t) const {
        if (t) t->Release();
    }
};
// Adopts the pointer as it is, so a fresh result of new, Clone, FromStored or FromPairs goes into
// exactly one of these.
template <class T> using TTableRef = std::unique_ptr<T, TReleaser>;

using Bytes = std::vector<uint8_t>;

TEST(FontMetricKinds, VerticalStoredFormIsExactInBothByteOrders) {
    // The negative value and 0x12345678 have distinct bytes, so a swapped order or a lost sign
    // shows up in the comparison.
    const int32_t values[4] = {0x000B0000, -0x00030000, 0x00010000, 0x12345678};
    TTableRef<TFMVerticalMetric> t(new TFMVerticalMetric(0x000C0000, values, 0xD3));
    // Layout: four bytes of size, one of flags, then four int32 values, 4 + 1 + 16 = 21 bytes
    // without padding. The flags 0xD3 are stored as 0x13, so the two top bits do not survive
    // storing.
    const Bytes little = {0x00, 0x00, 0x0C, 0x00, 0x13, 0x00, 0x00, 0x0B, 0x00, 0x00,
                          0x00, 0xFD, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x78, 0x56, 0x34, 0x12};
    const Bytes big = {0x00, 0x0C, 0x00, 0x00, 0x13, 0x00, 0x0B, 0x00, 0x00, 0xFF, 0xFD,
                       0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(t->StoredForm(false), little);
    EXPECT_EQ(t->StoredForm(true), big);
    ASSERT_EQ(little.size(), kStoredVerticalBytes);
    for (bool order : {false, true}) {
        const Bytes& b = order ? big : little;
        TTableRef<TFMVerticalMetric> back(TFMVerticalMetric::FromStored(b.data(), b.size(), order));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Flags(), 0x13);
        EXPECT_EQ(back->Size(), 0x000C0000);
        EXPECT_EQ(back->Value(1), -0x00030000);
        EXPECT_EQ(back->Compare(*t, 0), kMetricEqual);
    }
    // One byte less than the full 21 is refused. The result needs no holder because null is
    // expected.
    EXPECT_EQ(TFMVerticalMetric::FromStored(little.data(), 20, false), nullptr);
}

TEST(FontMetricKinds, WidthTableWithoutRangesStores262Bytes) {
    TTableRef<TFMWidthTable> t(new TFMWidthTable(0x000C0000, 12, 0xD0));
    t->SetEntry('A', 0x1234);
    const Bytes little = t->StoredForm(false), big = t->StoredForm(true);
    ASSERT_EQ(little.size(), kStoredWidthsFixedBytes);
    // Size, then precision 12, then flags 0xD0 reduced to 0x10. The last two bytes are the entry
    // for character 0: it was not set, so it holds the absent marker 0x8000.
    EXPECT_EQ(Bytes(little.begin(), little.begin() + 8), (Bytes{0, 0, 0x0C, 0, 12, 0x10, 0, 0x80}));
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 8), (Bytes{0, 0x0C, 0, 0, 12, 0x10, 0x80, 0}));
    // The 128 entries begin after six header bytes and take two bytes each, so 'A' (65) is at
    // offset 136. 6 + 2 * 128 gives the fixed 262 bytes.
    EXPECT_EQ(little[6 + 2 * 'A'], 0x34);
    EXPECT_EQ(big[6 + 2 * 'A'], 0x12);
    for (bool order : {false, true}) {
        const Bytes& b = order ? big : little;
        TTableRef<TFMWidthTable> back(TFMWidthTable::FromStored(b.data(), b.size(), order));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->Ranges().empty());
        EXPECT_EQ(back->Width('A'), 0x1234);
        EXPECT_EQ(back->Width('B'), kMetricAbsent);
        EXPECT_EQ(back->Precision(), 12);
        EXPECT_EQ(back->Flags(), 0x10);
        EXPECT_EQ(back->Compare(*t, 1), kMetricEqual);
    }
    // Fewer bytes than the fixed part: no table at all.
    EXPECT_EQ(TFMWidthTable::FromStored(little.data(), 261, false), nullptr);
    // A few bytes beyond it that make no whole range: still no ranges.
    Bytes longer = little;
    // Five bytes are one short of a six-byte range record, so the tail is ignored and the table
    // still resolves.
    longer.resize(kStoredWidthsFixedBytes + 5, 0xEE);
    TTableRef<TFMWidthTable> back(TFMWidthTable::FromStored(longer.data(), longer.size(), false));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Ranges().empty());
}

TEST(FontMetricKinds, WidthRangesStoreAndReadBack) {
    TTableRef<TFMWidthTable> t(new TFMWidthTable(0x10000, 16, 0));
    t->InsertWidth(0x100, 500);
    t->InsertWidth(0x2000, -7);
    const Bytes big = t->StoredForm(true);
    ASSERT_EQ(big.size(), kStoredWidthsFixedBytes + 2 * kStoredRecordBytes);
    // A range is stored as first character, one past the last, and width, each of 16 bits. The
    // single character 0x100 becomes 0x100, 0x101, 0x1F4 (500), and -7 is stored as 0xFFF9.
    EXPECT_EQ(Bytes(big.begin() + 262, big.end()),
              (Bytes{0x01, 0x00, 0x01, 0x01, 0x01, 0xF4, 0x20, 0x00, 0x20, 0x01, 0xFF, 0xF9}));
    const Bytes little = t->StoredForm(false);
    EXPECT_EQ(Bytes(little.begin() + 262, little.end()),
              (Bytes{0x00, 0x01, 0x01, 0x01, 0xF4, 0x01, 0x00, 0x20, 0x01, 0x20, 0xF9, 0xFF}));
    TTableRef<TFMWidthTable> back(TFMWidthTable::FromStored(big.data(), big.size(), true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Ranges(), t->Ranges());
    EXPECT_EQ(back->Width(0x100), 500);
    EXPECT_EQ(back->Width(0x2000), -7);
    // 0x101 is the exclusive end of the first range and 0x1FFF lies just before the second, so
    // both ends are checked for being off by one.
    EXPECT_EQ(back->Width(0x101), kMetricAbsent);
    EXPECT_EQ(back->Width(0x1FFF), kMetricAbsent);
}

TEST(FontMetricKinds, InsertingWidthsMergesEqualNeighbours) {
    struct Case {
        int16_t middle;
        std::vector<TFMRange> expected;
    };
    // With 300 in the middle the three insertions collapse into one range; with 301 they must stay
    // three ranges, although their ends touch.
    const Case cases[] = {
        {300, {{0x100, 0x103, 300}}},
        {301, {{0x100, 0x101, 300}, {0x101, 0x102, 301}, {0x102, 0x103, 300}}},
    };
    for (const Case& c : cases) {
        // In order, and with the last one first so that a range grows downward.
        for (bool reversed : {false, true}) {
            TTableRef<TFMWidthTable> t(new TFMWidthTable(0x10000, 16, 0));
            const uint16_t before = t->Generation();
            // Inserting 0x102 first makes 0x100 land before an existing range, and 0x101 then
            // fills the gap between two. With the width 300 that last insertion must join both
            // sides.
            if (reversed) t->InsertWidth(0x102, 300);
            t->InsertWidth(0x100, 300);
            t->InsertWidth(0x101, c.middle);
            if (!reversed) t->InsertWidth(0x102, 300);
            EXPECT_EQ(t->Ranges(), c.expected) << c.middle << reversed;
            // Each insertion advances the generation by one, even when it only extends or joins
            // ranges and their number does not grow.
            EXPECT_EQ(t->Generation(), before + 3);
            EXPECT_EQ(t->Width(0x101), c.middle);
        }
    }
}

TEST(FontMetricKinds, ReplacingAWidthInsideARangeKeepsItsNeighbours) {
    TTableRef<TFMWidthTable> t(new TFMWidthTable(0x10000, 16, 0));
    // Five equal neighbours first merge into one range, 0x100 to 0x105. Replacing 0x102 must then
    // split it in three, with the old width kept on both sides.
    for (uint16_t c = 0x100; c < 0x105; ++c) t->InsertWidth(c, 9);
    t->InsertWidth(0x102, 4);
    EXPECT_EQ(t->Ranges(),
              (std::vector<TFMRange>{{0x100, 0x102, 9}, {0x102, 0x103, 4}, {0x103, 0x105, 9}}));
    EXPECT_EQ(t->Width(0x100), 9);
    EXPECT_EQ(t->Width(0x104), 9);
}

TEST(FontMetricKinds, PrecisionFallsUntilTheLargestWidthFits) {
    struct Case {
        float advance;
        int32_t size;
        uint8_t precision;
    };
    // 0.6 em at 12 pt is 7.2 pt, 0x73333 in 16.16: four bits too many for 15. The quarter-em
    // 'i' alone decides when 'W' is 0: 3 pt, 0x30000, three bits.
    const Case cases[] = {{0.25f, 0x10000, 16}, {0.4999f, 0x10000, 16}, {0.5f, 0x10000, 15},
                          {0.6f, 0xC0000, 12},  {0.0f, 0xC0000, 13},    {0.25f, 0, 16}};
    for (const Case& c : cases) {
        float advances[128] = {};
        advances[size_t{'W'}] = c.advance;
        advances[size_t{'i'}] = 0.25f;
        TTableRef<TFMWidthTable> t(TFMWidthTable::FromAdvances(advances, c.size));
        const int32_t size = c.size ? c.size : 0x10000;
        // Works out the advance in 16.16 and rounds it once here; the shift to the table's
        // precision below then simply drops the low bits. For 0.6 em at 12 pt this is 0x73333, and
        // four bits less give 0x7333.
        const int32_t scaled = int32_t(double(size) / 65536.0 * double(c.advance) * 65536.0 + 0.5);
        EXPECT_EQ(t->Precision(), c.precision) << c.advance;
        EXPECT_EQ(t->Size(), size);
        EXPECT_EQ(t->Width('W'), int16_t(scaled >> (16 - t->Precision())));
        EXPECT_EQ(t->Flags(), kMetricFlagsFromFont);
        EXPECT_FALSE(t->IsPermanent());
    }
}

TEST(FontMetricKinds, CompareIgnoresControlCharacterDifferences) {
    TTableRef<TFMWidthTable> a(new TFMWidthTable(0x10000, 16, 0));
    for (int c = 0; c < 128; ++c) a->SetEntry(c, 1000);
    struct Case {
        uint32_t c;
        int16_t w;
        int32_t answer;
    };
    // A difference in a control character lowers the answer to close at most, even for 5000
    // against 1000. For 'A' the amount counts: 1010 is still close to 1000, 1100 is not.
    const Case cases[] = {
        {0x1F, 5000, kMetricClose}, {0x00, 0, kMetricClose},   {'A', 1010, kMetricClose},
        {'A', 1100, kMetricDifferent}, {'A', 1000, kMetricEqual},
    };
    for (const Case& c : cases) {
        // Clone must be independent of its source: each case edits the copy and relies on every
        // entry of the original still being 1000.
        TTableRef<TFMTable> b(a->Clone());
        static_cast<TFMWidthTable*>(b.get())->SetEntry(c.c, c.w);
        EXPECT_EQ(a->Compare(*b, 0), c.answer) << c.c << ' ' << c.w;
    }
    // The other precision is brought down before comparing.
    TTableRef<TFMWidthTable> low(static_cast<TFMWidthTable*>(a->Clone()));
    low->LowerPrecision(2);
    EXPECT_EQ(a->Compare(*low, 0), kMetricEqual);
    TTableRef<TFMWidthTable> sized(new TFMWidthTable(0x20000, 16, 0));
    EXPECT_EQ(a->Compare(*sized, 0), kMetricDifferent);
}

TEST(FontMetricKinds, KerningStoredFormAndAmounts) {
    // The pairs are passed unsorted on purpose. FromPairs has to order them, since FromStored
    // refuses pairs that are out of order.
    TTableRef<TFMKernTable> t(TFMKernTable::FromPairs(
        {{'V', 'A', -300}, {'A', 'V', -280}, {'A', 'T', -150}, {'T', 'A', -150}}, 12, 0xD0));
    ASSERT_EQ(t->Pairs().size(), 4u);
    EXPECT_EQ(t->Pairs()[0].first, 'A'); // by first character, then second
    EXPECT_EQ(t->Pairs()[0].second, 'T');
    const Bytes little = t->StoredForm(false), big = t->StoredForm(true);
    // Two bytes of precision and flags, then six per pair: first character, second character,
    // amount. -150 is stored as 0xFF6A.
    ASSERT_EQ(little.size(), 2 + 6 * 4u);
    EXPECT_EQ(Bytes(little.begin(), little.begin() + 8), (Bytes{12, 0x10, 'A', 0, 'T', 0, 0x6A, 0xFF}));
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 8), (Bytes{12, 0x10, 0, 'A', 0, 'T', 0xFF, 0x6A}));
    for (bool order : {false, true}) {
        const Bytes& b = order ? big : little;
        TTableRef<TFMKernTable> back(TFMKernTable::FromStored(b.data(), b.size(), order));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Compare(*t, 0), kMetricEqual);
    }
    // "AVATAR" at 12 pt: AV, VA, AT, TA kern; AR does not.
    const char16_t text[] = u"AVATAR";
    int32_t positions[7] = {};
    const int32_t size = 0xC0000;
    // Repeats the expected arithmetic: an amount with 12 fraction bits is shifted by four to
    // 16.16, multiplied by the size and rounded. At 12 pt, -280 becomes -4480 and then -53760.
    auto amount = [&](int16_t v) { return int32_t((int64_t(size) * (int64_t(v) << 4) + 0x8000) >> 16); };
    const int32_t av = amount(-280), va = amount(-300), at = amount(-150);
    const int32_t total = t->Kerning(text, 6, size, positions);
    EXPECT_EQ(total, av + va + at + at);
    // Each position holds the kerning summed up before that character, so AV already counts at
    // index 1. The array needs one slot more than the text has characters, as index 6 receives the
    // total.
    const int32_t expected[7] = {0, av, av + va, av + va + at, total, total, total};
    for (int i = 1; i < 7; ++i) EXPECT_EQ(positions[i], expected[i]) << i;
    EXPECT_EQ(t->Kerning(text, 1, size, nullptr), 0);
    EXPECT_EQ(t->Amount('R', 'A'), 0);

    // With a classifier only pairs of one class that kerns count: 'T' is of class 2 (a pair
    // with it is of two classes), 'V' of class 3 (never kerns), the rest of class 0.
    struct TKernClasses final : IKernClassifier {
        uint8_t CharacterClass(char16_t c) override {
            asked.push_back(c);
            return c == 'T' ? 2 : c == 'V' ? 3 : 0;
        }
        std::u16string asked;
    } classes;
    // The positions still hold the offsets of the earlier call, so the zeros checked below prove
    // that they are rewritten even when nothing kerns.
    EXPECT_EQ(t->Kerning(text, 6, size, positions, &classes), 0);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(positions[i], 0) << i;
    EXPECT_EQ(classes.asked.substr(0, 2), u"VA") << "the second character first";
    struct TOneClass final : IKernClassifier {
        uint8_t CharacterClass(char16_t) override { return 4; }
    } one;
    // With all characters in one class the classifier excludes nothing, and the total equals that
    // of the call without one. The positions may be null.
    EXPECT_EQ(t->Kerning(text, 6, size, nullptr, &one), total);
    const char16_t pairs[] = u"ATVA";
    struct TTAndAKern final : IKernClassifier {
        uint8_t CharacterClass(char16_t c) override { return c == 'V' ? 1 : 0; }
    } noV;
    EXPECT_EQ(t->Kerning(pairs, 4, size, nullptr, &noV), at) << "AT kerns; TV none, VA class 1";
}

TEST(FontMetricKinds, UntrustworthyStoredDataResolvesToNothing) {
    // Builds a little-endian width element by hand, so that ranges can be stored which the table
    // itself would not produce. Byte 4 is the precision; size, flags and entries stay zero.
    auto widths = [](std::vector<TFMRange> ranges) {
        Bytes b(kStoredWidthsFixedBytes, 0);
        b[4] = 16;
        for (const TFMRange& r : ranges)
            for (uint16_t v : {r.first, r.last, uint16_t(r.width)}) {
                b.push_back(uint8_t(v));
                b.push_back(uint8_t(v >> 8));
            }
        return b;
    };
    const std::vector<TFMRange> bad[] = {
        {{0x100, 0x100, 1}},                     // empty
        {{0x100, 0x90, 1}},                      // reversed
        {{0x100, 0x110, 1}, {0x10F, 0x120, 2}},  // overlapping
        {{0x200, 0x210, 1}, {0x100, 0x110, 2}},  // out of order
    };
    for (const auto& ranges : bad) {
        const Bytes b = widths(ranges);
        EXPECT_EQ(TFMWidthTable::FromStored(b.data(), b.size(), false), nullptr);
    }
    // The second range starts exactly where the first ends. As ends are exclusive this is no
    // overlap and must be accepted.
    const Bytes good = widths({{0x100, 0x110, 1}, {0x110, 0x120, 2}});
    TTableRef<TFMWidthTable> ok(TFMWidthTable::FromStored(good.data(), good.size(), false));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Width(0x115), 2);

    const Bytes unordered = {12, 0, 'V', 0, 'A', 0, 1, 0, 'A', 0, 'V', 0, 1, 0};
    EXPECT_EQ(TFMKernTable::FromStored(unordered.data(), unordered.size(), false), nullptr);
    // The order has to be strictly ascending: the same pair twice is refused as well.
    const Bytes repeated = {12, 0, 'A', 0, 'V', 0, 1, 0, 'A', 0, 'V', 0, 1, 0};
    EXPECT_EQ(TFMKernTable::FromStored(repeated.data(), repeated.size(), false), nullptr);
    const Bytes tiny = {12};
    EXPECT_EQ(TFMKernTable::FromStored(tiny.data(), tiny.size(), false), nullptr);
    Bytes lying = good;
    lying[4] = 40; // more fraction bits than a 16.16 value has
    EXPECT_EQ(TFMWidthTable::FromStored(lying.data(), lying.size(), false), nullptr);
    // Truncated in the middle of a record: the whole records are read, the rest ignored.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        TTableRef<TFMWidthTable> t(TFMWidthTable::FromStored(good.data(), cut, false));
        EXPECT_EQ(bool(t), cut >= kStoredWidthsFixedBytes) << cut;
        if (t) {
            EXPECT_EQ(t->Ranges().size(), (cut - kStoredWidthsFixedBytes) / 6) << cut;
        }
    }
}

// Turns the element through the type's registered manager, as a document of the other byte
// order is read.
uint32_t SwapThroughManager(uint32_t type, Bytes& data, int32_t operation = kOpSwapOne) {
    TSwapBlock block{data.data(), 0, type, int32_t(data.size()), 0};
    return TTypeRegistrator::LookupManager(type)(operation, &block);
}

TEST(FontMetricKinds, CurrentFormsTurnToTheOtherByteOrder) {
    const int32_t values[4] = {1, -2, 0x30000, 0x7FFFFFFF};
    TTableRef<TFMVerticalMetric> v(new TFMVerticalMetric(0xC0000, values, 5));
    TTableRef<TFMWidthTable> w(new TFMWidthTable(0xB0000, 14, 3));
    w->SetEntry(' ', 0x1234);
    // Adds a range behind the fixed part, so the turn has to cover the variable tail too.
    w->InsertWidth(0x3042, -2);
    TTableRef<TFMKernTable> k(TFMKernTable::FromPairs({{1, 2, -3}, {0x401, 0x402, 0x1234}}, 12, 0));
    const struct {
        uint32_t type;
        Bytes big, little;
    } cases[] = {{kMetricTypeVertical, v->StoredForm(true), v->StoredForm(false)},
                 {kMetricTypeWidths, w->StoredForm(true), w->StoredForm(false)},
                 {kMetricTypeKerning, k->StoredForm(true), k->StoredForm(false)}};
    for (const auto& c : cases) {
        Bytes turned = c.big;
        EXPECT_EQ(SwapThroughManager(c.type, turned), kManagerHandled);
        EXPECT_EQ(turned, c.little) << std::hex << c.type;
        // Turning twice must restore the original, which shows that the manager needs no knowledge
        // of the order the data is in.
        EXPECT_EQ(SwapThroughManager(c.type, turned), kManagerHandled);
        EXPECT_EQ(turned, c.big);
    }
}

TEST(FontMetricKinds, OlderFormsTurnToTheOtherByteOrder) {
    // A 12-byte header (kind, size, encoding, precision, flags), then int16 widths.
    Bytes widths = {0, 7, 0xA0, 0x57, 0, 0x0C, 0, 0, 0, 1, 8, 0x13, 0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(SwapThroughManager(kMetricTypeOldWidths, widths), kManagerHandled);
    EXPECT_EQ(widths, (Bytes{0x57, 0xA0, 7, 0, 0, 0, 0x0C, 0, 1, 0, 8, 0x13, 0x02, 0x01, 0x04,
                             0x03, 0x05}));
    // Pairs of two one-byte codes and an int16 amount: only the amounts turn, pair by pair.
    Bytes kerning = {0, 7, 0xA0, 0x67, 0, 1, 0, 0, 0, 1, 0, 0,
                     'A', 'V', 0xFF, 0xFE, 'V', 'A', 0x00, 0x07};
    EXPECT_EQ(SwapThroughManager(kMetricTypeOldKerning, kerning), kManagerHandled);
    EXPECT_EQ(Bytes(kerning.begin() + 12, kerning.end()),
              (Bytes{'A', 'V', 0xFE, 0xFF, 'V', 'A', 0x07, 0x00}));
    Bytes pairs = {'A', 'V', 0x12, 0x34, 'T', 'A', 0x56, 0x78};
    // This form has no header. The single operation turns just the first four-byte pair, although
    // the block holds two.
    EXPECT_EQ(SwapThroughManager(kMetricTypeOldPairs, pairs), kManagerHandled);
    EXPECT_EQ(pairs, (Bytes{'A', 'V', 0x34, 0x12, 'T', 'A', 0x56, 0x78}));
    // The array operation goes through all pairs: the first returns to its earlier order while the
    // second is turned for the first time.
    EXPECT_EQ(SwapThroughManager(kMetricTypeOldPairs, pairs, kOpSwapArray), kManagerHandled);
    EXPECT_EQ(pairs, (Bytes{'A', 'V', 0x12, 0x34, 'T', 'A', 0x78, 0x56}));
    // An int16 followed by three int32 values, each turned on its own.
    Bytes record = {1, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5};
    EXPECT_EQ(SwapThroughManager(kMetricTypeRecord14, record), kManagerHandled);
    EXPECT_EQ(record, (Bytes{2, 1, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}));
}

TEST(FontMetricKinds, ElementsShorterThanTheirHeaderAreLeftAlone) {
    const struct {
        uint32_t type;
        // One byte less than the least the manager accepts. For widths that is the six-byte
        // header, not the 262 bytes FromStored asks for.
        size_t tooShort;
    } cases[] = {{kMetricTypeVertical, 20}, {kMetricTypeWidths, 5},    {kMetricTypeKerning, 1},
                 {kMetricTypeOldWidths, 11}, {kMetricTypeOldKerning, 11}, {kMetricTypeOldPairs, 3},
                 {kMetricTypeRecord14, 13}};
    for (const auto& c : cases) {
        Bytes data(c.tooShort, 0x5A);
        // Makes the first byte differ from the rest; reversing a leading number made of equal
        // bytes would go unnoticed.
        data[0] = 0x01;
        const Bytes before = data;
        EXPECT_EQ(SwapThroughManager(c.type, data), kManagerNotHandled) << std::hex << c.type;
        EXPECT_EQ(data, before);
    }
}

} // namespace

#include "core/dictionaries/tagged_access.h"
#include "graphics/values/style.h"

namespace {

TEST(FontMetricKinds, StoredTablesResolveFromAStylesTaggedData) {
    const int32_t values[4] = {11, 12, 13, 14};
    TTableRef<TFMTable> tables[] = {
        TTableRef<TFMTable>(new TFMVerticalMetric(0xC0000, values, 0xD0)),
        TTableRef<TFMTable>([] {
            auto* w = new TFMWidthTable(0xC0000, 13, 0xD0);
            w->SetEntry('A', 77);
            w->InsertWidth(0x3000, 99);
            return w;
        }()),
        TTableRef<TFMTable>(TFMKernTable::FromPairs({{'A', 'V', -4}}, 12, 0xD0)),
    };
    // Each kind gets a block of its own, so ResolveMetric has just one table to find and must
    // recognise its kind from the stored data.
    for (auto& t : tables) {
        TTaggedMallocAccess block(0);
        EXPECT_EQ(t->Store(&block), t->Generation());
        TTableRef<TFMTable> back(RStyle::ResolveMetric(&block));
        ASSERT_TRUE(back) << std::hex << t->Kind();
        EXPECT_EQ(back->Kind(), t->Kind());
        EXPECT_EQ(back->Flags(), 0x10); // only the stored bits: no longer a runtime table
        EXPECT_TRUE(back->IsPermanent());
        EXPECT_EQ(back->Compare(*t, 1), kMetricEqual);
    }
    TTaggedMallocAccess empty(0);
    EXPECT_EQ(RStyle::ResolveMetric(&empty), nullptr);
    // A lying element: a width table cut short of its fixed part.
    const uint8_t shortData[10] = {};
    // Storing the short data succeeds; the check on its length comes only when the table is
    // resolved.
    EXPECT_EQ(empty.SetTypedData(kMetricWidths, kMetricTypeWidths, shortData, sizeof shortData),
              kStatusChanged);
    EXPECT_EQ(RStyle::ResolveMetric(&empty), nullptr);
}

TEST(FontMetricKinds, FillMissingScalesTheOtherTablesWidths) {
    TTableRef<TFMWidthTable> target(new TFMWidthTable(0xC0000, 12, 0));
    target->InsertWidth(0x100, 5);
    TTableRef<TFMWidthTable> same(new TFMWidthTable(0xC0000, 14, 0));
    same->InsertWidth(0x100, 999); // present already: kept
    same->InsertWidth(0x101, 400); // 400 at 14 bits is 100 at 12
    // Both tables have the same size, so only the precision differs: 400 loses two bits and
    // becomes 100.
    target->FillMissing(*same);
    EXPECT_EQ(target->Width(0x100), 5);
    EXPECT_EQ(target->Width(0x101), 100);

    // Per em at 16 bits into 12 pt: 0.5 em becomes 6 pt, too wide for 12 bits.
    TTableRef<TFMWidthTable> perEm(new TFMWidthTable(0x10000, 16, 0));
    perEm->InsertWidth(0x200, 0x4000); // a quarter em
    perEm->InsertWidth(0x201, -0x4000);
    // The sizes differ here, so widths are scaled by 12 / 1 as well: 0x4000 becomes 0x30000 in
    // 16.16, and four bits less give 0x3000.
    target->FillMissing(*perEm);
    // 3 pt is 0x30000: at 12 fraction bits 0x3000.
    EXPECT_EQ(target->Precision(), 12);
    EXPECT_EQ(target->Width(0x200), 0x3000);
    EXPECT_EQ(target->Width(0x201), -0x3000);
    TTableRef<TFMWidthTable> wide(new TFMWidthTable(0x10000, 16, 0));
    wide->InsertWidth(0x300, 0x7000); // 0.4375 em: 5.25 pt, 0x54000, fits 12 bits
    wide->InsertWidth(0x301, 0x7FFF);
    TTableRef<TFMWidthTable> big(new TFMWidthTable(0x480000, 12, 0)); // 72 pt
    // The target is empty and starts at 12 bits, so its precision has to fall while it is being
    // filled.
    big->FillMissing(*wide);
    // 0.5 em at 72 pt is 36 pt: 0x240000 needs the precision down to 9 bits.
    EXPECT_EQ(big->Precision(), 9);
    // 0x7FFF times 72 is 2359224. Shifted by six it is 36862, too large for int16; shifted by
    // seven it is 18431, which fits and leaves 16 - 7 = 9 bits. The other width, 0x7000, would
    // still fit at 10 bits, so this one decides.
    EXPECT_EQ(big->Width(0x301), int16_t((int64_t(0x7FFF) * 0x480000 / 0x10000 + 0) >> 7));
}

} // namespace
