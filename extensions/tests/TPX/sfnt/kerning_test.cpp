// Pair kerning of both forms of the 'kern' table: how subtables combine, which way a value
// moves a glyph, the pairs listed as characters, and walks that stay inside the table.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/sfnt/inverse_mapping.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace TPX;
using namespace SfntTest;

namespace {

// One format 0 entry, six bytes once written. The glyphs form an ordered key, so 1,2 and 2,1 are
// two different pairs.
struct TPair {
    uint16_t left;
    uint16_t right;
    int16_t value;
};

// Body of a format 0 subtable in either form: an 8-byte header, then 6 bytes a pair. The three
// search fields after nPairs stay zero, so the lookups tested here have to succeed without help
// from them. Pairs are written in the order given, which the format wants ascending by left, then
// right glyph; nPairs may claim more than is stored.
std::vector<uint8_t> Pairs(const std::vector<TPair>& pairs, uint16_t nPairs) {
    TBe t;
    t.u16(nPairs).u16(0).u16(0).u16(0);
    for (const TPair& p : pairs)
        t.u16(p.left).u16(p.right).s16(p.value);
    return t.b;
}

// A classic subtable: format 0 with the coverage flags.
std::vector<uint8_t> Classic0(uint8_t flags, const std::vector<TPair>& pairs, int nPairs = -1) {
    // A negative nPairs stands for the true count; any other value is written as it is, so a test
    // can make the header disagree with the data.
    const std::vector<uint8_t> body = Pairs(pairs, uint16_t(nPairs < 0 ? pairs.size() : nPairs));
    // The length includes the 6-byte subtable header: one pair gives 6 + 8 + 6 = 20. The format is
    // the high byte of the coverage word and the flags the low byte.
    return TBe().u16(0).u16(uint32_t(6 + body.size())).u8(0).u8(flags).bytes(body).b;
}

// Puts the 4-byte classic header, two 16-bit words, before the subtables. As in Classic0, a
// negative nTables writes the true count and another value overrides it.
std::vector<uint8_t> ClassicKern(const std::vector<std::vector<uint8_t>>& subtables,
                                 int nTables = -1) {
    TBe t;
    t.u16(0).u16(uint32_t(nTables < 0 ? subtables.size() : nTables));
    for (const auto& s : subtables)
        t.bytes(s);
    return t.b;
}

// An Apple subtable: coverage flags (0x8000 vertical, 0x4000 cross-stream) and a format.
std::vector<uint8_t> Apple(uint16_t flags, uint8_t format, const std::vector<TPair>& pairs) {
    // For a format other than 0 the pairs are ignored and 12 zero bytes stand in as the body,
    // enough for a subtable that is only to be passed over.
    const std::vector<uint8_t> body =
        format == 0 ? Pairs(pairs, uint16_t(pairs.size())) : std::vector<uint8_t>(12, 0);
    // Here the length is 32 bits wide and the header 8 bytes, and the format sits in the low byte
    // of the word that holds the flags.
    return TBe().u32(uint32_t(8 + body.size())).u16(flags | format).u16(0).bytes(body).b;
}

// The Apple header has a 32-bit version of 1.0 and a 32-bit count, so its first subtable starts at
// byte 8 and not at byte 4.
std::vector<uint8_t> AppleKern(const std::vector<std::vector<uint8_t>>& subtables) {
    TBe t;
    t.u32(0x00010000).u32(uint32_t(subtables.size()));
    for (const auto& s : subtables)
        t.bytes(s);
    return t.b;
}

// A mapping whose inverse is given pair by pair.
class XTestMapping final : public Sorvex::XBase<Sorvex::TInterfaceList<IUnicodeMapping>> {
public:
    explicit XTestMapping(std::vector<std::pair<uint16_t, uint16_t>> glyphCharacters)
        : pairs(std::move(glyphCharacters)) {}
    uint16_t NarrowCodePoint(int32_t, int32_t c) override { return uint16_t(c); }
    uint16_t MapCharacters(const uint16_t*, uint16_t, uint16_t*, uint16_t*, int16_t*) override {
        return 0;
    }
    void GetUnicodeRanges(uint32_t*) override {}
    // Builds a new inverse on each call, adding the pairs in list order. A glyph may occur more
    // than once, as glyph 6 does for 'T' and 'o' below.
    IVLUnknown* AcquireInverseMapping(const TGUID& iid) override {
        TempRef<XInverseBMPMapping> inverse(new XInverseBMPMapping);
        for (auto [g, c] : pairs)
            inverse->Add(g, c);
        return inverse->AcquireInterface(iid);
    }

private:
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
};

class SfntKerningTest : public KernelTest {
protected:
    TempRef<XTTKerning> Kerning(const std::vector<uint8_t>& table, double scale = 1.0,
                                IFontHandler* handler = nullptr) {
        TempRef<ITTTableData> kern(MakeTable("kern", table));
        return TempRef<XTTKerning>(MakeKerning(kern.Get(), scale, handler));
    }
    // Advance and y offset of the first of two records {left, right} after kerning.
    std::tuple<float, float, bool> Kern(XTTKerning* kerning, uint16_t left, uint16_t right) {
        // Both records start with zero advance and offset, so what is read back is the kerning
        // alone.
        GlyphRecord records[2] = {{left, 1, 0, 0, 0}, {right, 2, 0, 0, 0}};
        const bool changed = kerning->ApplyKerning(records, 2, 0, 0, 0);
        // The adjustment belongs to the left glyph of a pair; the right one must keep its advance.
        EXPECT_EQ(records[1].advance, 0);
        return {records[0].advance, records[0].yOffset, changed};
    }
};

// Two subtables hold the same pair 1,2, and the flags of the second decide how its value meets the
// running total of the first.
TEST_F(SfntKerningTest, ClassicSubtablesAddOverrideOrKeepTheMinimum) {
    const struct {
        const char* what;
        // Bit 0x01 is horizontal, 0x02 minimum and 0x08 override. With none but the first set the
        // values add up: -100 + -30 = -130.
        uint8_t secondFlags;
        int16_t first;
        int16_t second;
        float advance;
    } cases[] = {
        {"added", 0x01, -100, -30, -130},
        {"override", 0x09, -100, -30, -30},
        {"minimum keeps the smaller", 0x03, -80, -50, -80},
        {"minimum takes the smaller", 0x03, -20, -50, -50},
    };
    for (const auto& c : cases) {
        auto kerning = Kerning(ClassicKern(
            {Classic0(0x01, {{1, 2, c.first}}), Classic0(c.secondFlags, {{1, 2, c.second}})}));
        auto [advance, y, changed] = Kern(kerning.Get(), 1, 2);
        EXPECT_EQ(advance, c.advance) << c.what;
        EXPECT_EQ(y, 0) << c.what;
        EXPECT_TRUE(changed) << c.what;
    }
}

TEST_F(SfntKerningTest, ValuesAreScaledAndAZeroIsNotApplied) {
    auto kerning =
        Kerning(ClassicKern({Classic0(0x01, {{1, 2, -205}, {3, 4, 0}, {5, 6, 1}})}), 1.0 / 2048);
    // HasKerning answers for the table as a whole, before any pair is looked up.
    EXPECT_TRUE(kerning->HasKerning(0, 0));
    auto [advance, y, changed] = Kern(kerning.Get(), 1, 2);
    // The scale is applied to the font-unit value: -205 / 2048 is about -0.1.
    EXPECT_FLOAT_EQ(advance, float(-205.0 / 2048));
    EXPECT_TRUE(changed);
    // The pair 3,4 is in the table, but its value is 0, so the call reports no change.
    std::tie(advance, y, changed) = Kern(kerning.Get(), 3, 4);
    EXPECT_EQ(advance, 0);
    EXPECT_FALSE(changed);
    // Pairs not in the table, and the pair read the other way round.
    std::tie(advance, y, changed) = Kern(kerning.Get(), 2, 1);
    EXPECT_FALSE(changed);
    // A single record has no right neighbour, and a null array is refused even with a count of 2.
    // Both return false and do not fail.
    GlyphRecord one = {1, 1, 0.5f, 0, 0};
    EXPECT_FALSE(kerning->ApplyKerning(&one, 1, 0, 0, 0));
    EXPECT_FALSE(kerning->ApplyKerning(nullptr, 2, 0, 0, 0));
}

// The two forms mark direction the opposite way: classic bit 0x01 set means horizontal, Apple bit
// 0x8000 set means vertical. Cross-stream then swaps the axis, so a vertical cross-stream value
// lands in the advance again. The 0x2000 flag does not keep a subtable from kerning.
TEST_F(SfntKerningTest, DirectionFlagsChooseAdvanceOrYOffset) {
    const struct {
        const char* what;
        std::vector<uint8_t> table;
        float advance;
        float y;
    } cases[] = {
        {"classic horizontal", ClassicKern({Classic0(0x01, {{1, 2, -40}})}), -40, 0},
        {"classic cross-stream horizontal", ClassicKern({Classic0(0x05, {{1, 2, -40}})}), 0, -40},
        {"classic vertical", ClassicKern({Classic0(0x00, {{1, 2, -40}})}), 0, -40},
        {"classic cross-stream vertical", ClassicKern({Classic0(0x04, {{1, 2, -40}})}), -40, 0},
        {"apple horizontal", AppleKern({Apple(0x0000, 0, {{1, 2, -40}})}), -40, 0},
        {"apple cross-stream horizontal", AppleKern({Apple(0x4000, 0, {{1, 2, -40}})}), 0, -40},
        {"apple vertical", AppleKern({Apple(0x8000, 0, {{1, 2, -40}})}), 0, -40},
        {"apple cross-stream vertical", AppleKern({Apple(0xC000, 0, {{1, 2, -40}})}), -40, 0},
        {"apple variation", AppleKern({Apple(0x2000, 0, {{1, 2, -40}})}), -40, 0},
    };
    for (const auto& c : cases) {
        auto kerning = Kerning(c.table);
        auto [advance, y, changed] = Kern(kerning.Get(), 1, 2);
        EXPECT_EQ(advance, c.advance) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
        EXPECT_TRUE(changed) << c.what;
    }
}

TEST_F(SfntKerningTest, AppleFormKernsWithItsFormat0SubtablesOnly) {
    auto kerning = Kerning(AppleKern({Apple(0, 0, {{1, 2, -40}, {2, 3, 10}}), Apple(0, 2, {})}));
    // The format 2 subtable is not counted, which leaves one subtable with two pairs.
    EXPECT_EQ(kerning->SubTableCount(), 1u);
    EXPECT_EQ(kerning->GetKernPairCount(), 2);
    auto [advance, y, changed] = Kern(kerning.Get(), 1, 2);
    EXPECT_EQ(advance, -40);
    // An Apple table with no subtables is accepted and simply has no kerning, while a classic
    // table with a count of 0 fails to load.
    auto none = Kerning(AppleKern({}));
    EXPECT_FALSE(none->HasKerning(0, 0));
    EXPECT_EQ(none->GetKernPairCount(), 0);
}

// Pairs are listed only when a single subtable holds them; with two, the count and the list are
// both empty, yet ApplyKerning still uses both.
TEST_F(SfntKerningTest, TwoSubtablesListNoPairsButBothKern) {
    auto kerning = Kerning(
        ClassicKern({Classic0(0x01, {{1, 2, -40}}), Classic0(0x01, {{1, 2, -10}, {2, 3, 5}})}));
    EXPECT_EQ(kerning->GetKernPairCount(), 0);
    KernPair pairs[4];
    EXPECT_EQ(kerning->GetKernPairs(4, pairs), 0);
    GlyphRecord records[3] = {{1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}, {3, 3, 0, 0, 0}};
    EXPECT_TRUE(kerning->ApplyKerning(records, 3, 0, 0, 0));
    // Pair 1,2 gets -40 + -10 = -50 and pair 2,3 gets 5. The last glyph starts no pair, so it
    // stays at 0.
    EXPECT_EQ(records[0].advance, -50);
    EXPECT_EQ(records[1].advance, 5);
    EXPECT_EQ(records[2].advance, 0);
}

TEST_F(SfntKerningTest, TheFormIsChosenByVersionAndSubtableCount) {
    // 20 classic subtables: taken as the Apple form, whose version check fails.
    std::vector<std::vector<uint8_t>> twenty(20, Classic0(0x01, {{1, 2, -40}}));
    // Read as 32 bits, the classic header 0, 20 is 0x00000014, which is not the Apple version
    // 0x00010000.
    EXPECT_EQ(ErrorStatusOf([&] { Kerning(ClassicKern(twenty)); }), kStatusFontTableMalformed);
    twenty.pop_back();
    EXPECT_EQ(Kerning(ClassicKern(twenty))->SubTableCount(), 19u);
    EXPECT_EQ(ErrorStatusOf([&] { Kerning(ClassicKern({}, 0)); }), kStatusFontTableMalformed);
    EXPECT_EQ(ErrorStatusOf([&] { Kerning({0, 1, 0}); }), kStatusFontTableMalformed);
    // Read as the classic form, these bytes would be version 2 with no subtables; read as the
    // Apple form, version 2.0. Neither is accepted.
    EXPECT_EQ(ErrorStatusOf([&] { Kerning(TBe().u32(0x00020000).u32(1).b); }),
              kStatusFontTableMalformed);
    // Constructs the classic reader directly, so that its own length check is reached without the
    // choice of form in MakeKerning.
    TempRef<ITTTableData> shortClassic(MakeTable("kern", {0, 0, 0}));
    EXPECT_EQ(ErrorStatusOf([&] { XTTKerningOriginal k(shortClassic.Get(), 1, nullptr); }),
              kStatusFontTableMalformed);
}

TEST_F(SfntKerningTest, WalksAndPairsStayInsideTheTable) {
    // nPairs 500 with two pairs stored; a subtable length of 0 ends the walk.
    std::vector<uint8_t> claimed = Classic0(0x01, {{1, 2, -40}, {3, 4, -20}}, 500);
    auto kerning = Kerning(ClassicKern({claimed}, 5));
    // The subtable is 26 bytes long: less 6 for its header and 8 for the pair header, 12 remain,
    // room for two pairs and not 500. The table's count of 5 likewise yields to its end.
    EXPECT_EQ(kerning->GetKernPairCount(), 2);
    auto [advance, y, changed] = Kern(kerning.Get(), 3, 4);
    EXPECT_EQ(advance, -20);
    std::vector<uint8_t> zeroLength = Classic0(0x01, {{1, 2, -40}});
    // Bytes 2 and 3 hold the subtable's length. The first subtable still counts, but with a step
    // of 0 the second is never reached.
    zeroLength[2] = zeroLength[3] = 0;
    auto stopped = Kerning(ClassicKern({zeroLength, Classic0(0x01, {{1, 2, -1}})}));
    EXPECT_EQ(stopped->SubTableCount(), 1u);
    // An Apple table claiming a million subtables holds one.
    std::vector<uint8_t> apple = AppleKern({Apple(0, 0, {{1, 2, -40}})});
    // Byte 5 is in the 32-bit count, which becomes 0x000F0001, or 983041.
    apple[5] = 0x0F;
    EXPECT_EQ(Kerning(apple)->SubTableCount(), 1u);
    // An Apple subtable of 64 KB or more is stepped over whole.
    std::vector<uint8_t> big = TBe().u32(0x00010008).u16(2).u16(0).b;
    big.resize(0x10008);
    apple = AppleKern({big, Apple(0, 0, {{1, 2, -40}})});
    auto stepped = Kerning(apple);
    EXPECT_EQ(stepped->SubTableCount(), 1u);
    EXPECT_EQ(std::get<0>(Kern(stepped.Get(), 1, 2)), -40);
    // A subtable header cut off by the table's end is not read.
    std::vector<uint8_t> cut = ClassicKern({Classic0(0x01, {{1, 2, -40}})}, 2);
    // One byte follows the first subtable, too few for the header of the second that the count
    // promises.
    cut.push_back(0);
    EXPECT_EQ(Kerning(cut)->SubTableCount(), 1u);
}

TEST_F(SfntKerningTest, PairsAreListedAsCharactersIn4096thsOfAnEm) {
    // Glyphs 1 and 3 both stand for 'A'; glyph 4 has no character.
    TempRef<XTestMapping> mapping(
        new XTestMapping({{1, 'A'}, {2, 'V'}, {3, 'A'}, {5, 0xFFFD}, {6, 'T'}, {6, 'o'}}));
    TempRef<XTestHandler> handler(new XTestHandler(10, 2048));
    handler->SetMapping(mapping.Get());
    auto kerning = Kerning(
        ClassicKern({Classic0(
            0x01, {{1, 2, -100}, {2, 1, 50}, {3, 2, -7}, {4, 2, -9}, {5, 2, 3}, {6, 1, 1}})}),
        1.0 / 2048, handler.Get());
    EXPECT_EQ(kerning->GetKernPairCount(), 6);
    KernPair pairs[8] = {};
    const int32_t n = kerning->GetKernPairs(8, pairs);
    ASSERT_EQ(n, 3);
    // Sorted by characters; of the two A-V pairs the first stays.
    EXPECT_EQ(pairs[0].left, 'A');
    EXPECT_EQ(pairs[0].right, 'V');
    // -100 units of a 2048-unit em are -100 * 4096 / 2048 = -200.
    EXPECT_EQ(pairs[0].value, -200);
    EXPECT_EQ(pairs[1].left, 'T');
    EXPECT_EQ(pairs[1].right, 'A');
    EXPECT_EQ(pairs[2].left, 'V');
    EXPECT_EQ(pairs[2].value, 100);
    // A font of 0 units per em lists nothing.
    TempRef<XTestHandler> noUnits(new XTestHandler(10, 0));
    noUnits->SetMapping(mapping.Get());
    EXPECT_EQ(Kerning(ClassicKern({Classic0(0x01, {{1, 2, -100}})}), 1.0, noUnits.Get())
                  ->GetKernPairs(8, pairs),
              0);
    // The capacity counts the table's pairs read.
    EXPECT_EQ(kerning->GetKernPairs(1, pairs), 1);
    EXPECT_EQ(ErrorStatusOf([&] { kerning->GetKernPairs(8, nullptr); }),
              static_cast<int32_t>(0x80041018));
    TempRef<IGetKernPairs> list(
        static_cast<IGetKernPairs*>(kerning->AcquireInterface(IID_IGetKernPairs)));
    TempRef<ITPXKerning> kern(
        static_cast<ITPXKerning*>(kerning->AcquireInterface(IID_ITPXKerning)));
    TempRef<IVLUnknown> unknown(kerning->AcquireInterface(IID_IVLUnknown));
    EXPECT_TRUE(list);
    // Both interfaces must lead to the same IVLUnknown pointer, since that pointer is the object's
    // identity.
    EXPECT_EQ(static_cast<IVLUnknown*>(kern.Get()), unknown.Get());
}

} // namespace
