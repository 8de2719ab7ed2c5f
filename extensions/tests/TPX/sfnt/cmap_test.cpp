// The 'cmap' table: which encoding record gives a font's Unicode mapping, the four subtable
// formats with their glyphs, iterators and inverse mappings, and reads that stay inside the
// table.
#include "core/tests/exception_expect.h"
#include "core/strings/unicode_conversion.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/sfnt/cmap.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace TPX;
using namespace SfntTest;

namespace {

class SfntCMapTest : public KernelTest {
protected:
    // The subtable object of record `index` of the table, as `iid`.
    template <class I>
    TempRef<I> Map(const std::vector<uint8_t>& table, const TGUID& iid, uint16_t glyphCount = 1000,
                   uint16_t index = 0) {
        // The table is held by the fixture because the directory is read from its bytes. The
        // result is empty when MakeCMap gives no object for the format, so callers test it before
        // use.
        cmap.Attach(MakeTable("cmap", table));
        const TCMapDirectory directory(Sfnt::BytesOf(cmap.Get()));
        return TempRef<I>(static_cast<I*>(
            MakeCMap(directory.Record(index), glyphCount, cmap.Get(), nullptr, iid)));
    }
    uint16_t Glyph(ITPXCMap* map, uint32_t code) {
        // The odd start value shows up as a wrong glyph if the map writes nothing, where 0 would
        // look like an unmapped code.
        uint16_t glyph = 0xDEAD;
        int16_t missing = 0;
        // The code is handed over in the width the map reads, so higher bits are cut: 0x141 asks a
        // one-byte map for 0x41.
        const int32_t size = map->GetCodeSize();
        if (size == 1) {
            const uint8_t c = uint8_t(code);
            map->MapCodes(&c, 1, &glyph, 1, nullptr, 1, &missing);
        } else if (size == 2) {
            const uint16_t c = uint16_t(code);
            map->MapCodes(&c, 1, &glyph, 1, nullptr, 1, &missing);
        } else {
            map->MapCodes(&code, 1, &glyph, 1, nullptr, 1, &missing);
        }
        return glyph;
    }

    TempRef<ITTTableData> cmap;
};

TEST_F(SfntCMapTest, UnicodeRecordIsChosenByPlatformAndEncoding) {
    using TRecords = std::vector<std::pair<uint16_t, uint16_t>>;
    // Together the cases fix a ranking: (3,10), then (3,1), then (0,4), then (0,3), and (3,0) only
    // when none of these is there. Position in the table does not count, as the pairs listed in
    // both orders show.
    const struct {
        TRecords records;
        std::pair<uint16_t, uint16_t> chosen;
    } cases[] = {
        {{{0, 3}, {3, 1}, {3, 10}}, {3, 10}},
        {{{0, 3}, {0, 4}, {3, 1}}, {3, 1}},
        {{{0, 3}, {0, 4}}, {0, 4}},
        {{{3, 0}, {0, 3}}, {0, 3}},
        {{{3, 0}}, {3, 0}},
        {{{3, 1}, {0, 4}}, {3, 1}},
        {{{0, 4}, {0, 3}}, {0, 4}},
        {{{1, 0}, {3, 1}, {3, 0}}, {3, 1}},
    };
    for (const auto& c : cases) {
        std::vector<TCMapEntry> entries;
        for (auto [p, e] : c.records)
            entries.push_back({p, e, Format6(65, {1})});
        const std::vector<uint8_t> table = CMapTable(entries);
        const TCMapDirectory directory(Sfnt::TTableBytes{table.data(), uint32_t(table.size())});
        const uint8_t* chosen = directory.ChooseUnicodeRecord();
        ASSERT_NE(chosen, nullptr);
        // The result points at the record itself, with the platform in its first two bytes and the
        // encoding in the next two.
        EXPECT_EQ(Sfnt::U16(chosen), c.chosen.first);
        EXPECT_EQ(Sfnt::U16(chosen + 2), c.chosen.second);
    }
    // A Macintosh record alone is no Unicode mapping, so nothing is chosen.
    const std::vector<uint8_t> mac = CMapTable({{1, 0, Format0({})}});
    EXPECT_EQ(
        TCMapDirectory(Sfnt::TTableBytes{mac.data(), uint32_t(mac.size())}).ChooseUnicodeRecord(),
        nullptr);
}

TEST_F(SfntCMapTest, DirectoryChecksVersionAndCountsOnlyRecordsThatFit) {
    std::vector<uint8_t> table = CMapTable({{3, 1, Format6(65, {1})}});
    // The version is a big-endian 16-bit number, so changing its low byte makes it 2, and the
    // constructor throws.
    table[1] = 2;
    EXPECT_EQ(ErrorStatusOf([&] {
                  TCMapDirectory d(Sfnt::TTableBytes{table.data(), uint32_t(table.size())});
              }),
              kStatusFontTableMalformed);
    // A count of 40 records in a table of two and a half records.
    const std::vector<uint8_t> claimed = TBe().u16(0).u16(40).zeros(20).b;
    const TCMapDirectory directory(Sfnt::TTableBytes{claimed.data(), uint32_t(claimed.size())});
    // After the 4-byte header, 20 bytes hold 20 / 8 = 2 whole records. The claimed 40 must not be
    // believed.
    EXPECT_EQ(directory.Count(), 2);
    // A record whose subtable lies past the table.
    const std::vector<uint8_t> past = TBe().u16(0).u16(1).u16(3).u16(1).u32(1000).zeros(4).b;
    // The table is 16 bytes long while its only record, at byte 4, points to offset 1000.
    cmap.Attach(MakeTable("cmap", past));
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<IVLUnknown> m(
                      MakeCMap(past.data() + 4, 10, cmap.Get(), nullptr, IID_ITPXCMap));
              }),
              kStatusFontTableMalformed);
}

TEST_F(SfntCMapTest, OverlappingFormat4SegmentsGiveEachCodeOnce) {
    // Codes 0x43 to 0x45 lie in both segments and must not come a second time when the iterator
    // enters the later one. The last segment gives 0xFFFF + 1 = 0 in 16 bits, so 0xFFFF is
    // unmapped and not listed.
    const auto map = Map<ITPXCMap>(
        CMapTable(
            {{3, 1, Format4({{0x41, 0x45, 0, 0}, {0x43, 0x47, 100, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}),
        IID_ITPXCMap, 1000);
    TempRef<I2ByteCMapIterator> it(
        static_cast<I2ByteCMapIterator*>(map->AcquireIterator(IID_I2ByteCMapIterator)));
    std::vector<uint16_t> codes;
    uint16_t code, glyph;
    while (it->Next(&code, &glyph))
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}));
}

TEST_F(SfntCMapTest, Format4MapsSegmentsDeltasAndRangeOffsets) {
    // 'A'..'C' by delta, 'a'..'c' through the glyph array, 0x100..0x101 to nothing.
    const std::vector<TSegment> segments = {{0x41, 0x43, -60, 0},
                                            {0x61, 0x63, 0, 6},
                                            {0x100, 0x101, 7, 0xFFFF},
                                            {0xFFFF, 0xFFFF, 1, 0}};
    // idRangeOffset of segment 1 counts from its own entry: 3 entries to the array's start.
    std::vector<uint8_t> sub = Format4(segments, {20, 0, 999});
    // With a count of 999 the highest valid glyph is 998, so the stored 999 is just out of range.
    const auto map = Map<ITPXCMap>(CMapTable({{3, 1, sub}}), IID_ITPXCMap, 999);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetFormat(), kCMapFormat4);
    EXPECT_EQ(map->GetCodeSize(), 2);
    EXPECT_EQ(map->GetPlatformID(), 3);
    EXPECT_EQ(map->GetEncodingID(), 1);
    const struct {
        uint32_t code;
        uint16_t glyph;
    } cases[] = {{0x41, 5},
                 {0x43, 7},
                 {0x44, 0},
                 {0x61, 20},
                 {0x62, 0},
                 // The glyph count: glyph 999 of a font of 999 glyphs maps to nothing.
                 {0x63, 0},
                 {0x100, 0},
                 {0x101, 0},
                 {0xFFFF, 0},
                 {0x20, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Glyph(map.Get(), c.code), c.glyph) << c.code;
    // The iterator gives the mapped codes, without the glyph-count test.
    TempRef<I2ByteCMapIterator> it(
        static_cast<I2ByteCMapIterator*>(map->AcquireIterator(IID_I2ByteCMapIterator)));
    ASSERT_TRUE(it);
    std::vector<std::pair<uint16_t, uint16_t>> got;
    uint16_t code, glyph;
    while (it->Next(&code, &glyph))
        got.emplace_back(code, glyph);
    // 0x62 is absent because its array entry is 0, while 0x63 appears with glyph 999 although
    // MapCodes refuses it.
    const std::vector<std::pair<uint16_t, uint16_t>> wanted = {
        {0x41, 5}, {0x42, 6}, {0x43, 7}, {0x61, 20}, {0x63, 999}};
    EXPECT_EQ(got, wanted);
    // An iterator at its end stays there until Reset takes it back to the first mapped code.
    EXPECT_FALSE(it->Next(&code, &glyph));
    it->Reset();
    ASSERT_TRUE(it->Next(&code, &glyph));
    EXPECT_EQ(code, 0x41);
    // The iterator kind has to fit the code size, and a two-byte map has no one-byte iterator.
    EXPECT_EQ(map->AcquireIterator(IID_I1ByteCMapIterator), nullptr);
}

TEST_F(SfntCMapTest, Format4RangeOffsetPastTheTableMapsToNothing) {
    // The offset of 0x4000 bytes points far behind this small table for all 26 letters.
    const std::vector<TSegment> segments = {{0x41, 0x5A, 0, 0x4000}, {0xFFFF, 0xFFFF, 1, 0}};
    const auto map = Map<ITPXCMap>(CMapTable({{3, 1, Format4(segments)}}), IID_ITPXCMap);
    ASSERT_TRUE(map);
    for (uint32_t c = 0x41; c <= 0x5A; ++c)
        EXPECT_EQ(Glyph(map.Get(), c), 0) << c;
    TempRef<IUnicodeMapping> mapping(
        static_cast<IUnicodeMapping*>(map->AcquireInterface(IID_IUnicodeMapping)));
    TempRef<IInverseUnicodeMapping> inverse(static_cast<IInverseUnicodeMapping*>(
        mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
    // Codes without a glyph are not counted as characters of glyph 0.
    EXPECT_EQ(inverse->CountCharacters(0), 0);
}

TEST_F(SfntCMapTest, SubtablesTooShortForTheirArraysFail) {
    // Each array loses just its end: format 4 the last range offset, format 6 half of its last
    // entry, and format 0 one byte of the 6 + 256 = 262 it needs.
    std::vector<uint8_t> format4 = Format4({{0x41, 0x42, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    format4.resize(format4.size() - 2);
    std::vector<uint8_t> format6 = Format6(10, {1, 2, 3});
    format6.resize(format6.size() - 1);
    std::vector<uint8_t> format0 = Format0({1});
    format0.resize(261);
    // The rest are a format 12 without groups, one that stores a group but claims none, and a
    // subtable that ends after four bytes, within its header.
    const std::vector<std::vector<uint8_t>> cases = {
        format4, format6, format0, Format12({}), Format12({{1, 2, 3}}, 0), {0, 12, 0, 0}};
    for (const auto& sub : cases)
        EXPECT_EQ(ErrorStatusOf([&] {
                      Map<ITPXCMap>(CMapTable({{3, 1, sub}}), IID_ITPXCMap);
                  }),
                  kStatusFontTableMalformed)
            << sub.size();
    // An unknown format is no error: no object.
    EXPECT_FALSE(Map<ITPXCMap>(CMapTable({{3, 1, TBe().u16(14).zeros(20).b}}), IID_ITPXCMap));
    // Format 2 is a known format of the standard, but it too gets no object here.
    EXPECT_FALSE(Map<ITPXCMap>(CMapTable({{3, 1, TBe().u16(2).zeros(600).b}}), IID_ITPXCMap));
}

TEST_F(SfntCMapTest, Format6ReturnsEntriesBeyondTheGlyphCount) {
    // The glyph count is 100, yet 5000 comes back: the test that format 4 makes against the count
    // is not made here.
    const auto map =
        Map<ITPXCMap>(CMapTable({{1, 0, Format6(0, {3, 5000, 0, 7})}}), IID_ITPXCMap, 100);
    ASSERT_TRUE(map);
    EXPECT_EQ(Glyph(map.Get(), 1), 5000);
    EXPECT_EQ(Glyph(map.Get(), 3), 7);
    // The four entries cover codes 0 to 3, so 4 is the first code outside.
    EXPECT_EQ(Glyph(map.Get(), 4), 0);
    // From code 1 when firstCode is 0, zero glyphs included; both iterator kinds.
    TempRef<I1ByteCMapIterator> it(
        static_cast<I1ByteCMapIterator*>(map->AcquireIterator(IID_I1ByteCMapIterator)));
    ASSERT_TRUE(it);
    std::vector<int> codes;
    uint8_t code;
    uint16_t glyph;
    while (it->Next(&code, &glyph))
        codes.push_back(code);
    // Code 2 is listed though its glyph is 0, and code 0 is left out though it has glyph 3.
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
    // Codes from 300 do not fit in a byte, so only the two-byte iterator is offered.
    const auto wide = Map<ITPXCMap>(CMapTable({{3, 1, Format6(300, {1, 2})}}), IID_ITPXCMap);
    EXPECT_EQ(wide->AcquireIterator(IID_I1ByteCMapIterator), nullptr);
    TempRef<IVLUnknown> two(wide->AcquireIterator(IID_I2ByteCMapIterator));
    EXPECT_TRUE(two);
}

TEST_F(SfntCMapTest, Format12RemembersItsGroupBetweenCalls) {
    const auto map = Map<ITPXCMap>(
        CMapTable(
            {{3, 10,
              Format12({{0x20, 0x7E, 3}, {0x1F600, 0x1F64F, 70000}, {0x20000, 0x20010, 9}})}}),
        IID_ITPXCMap);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetCodeSize(), 4);
    EXPECT_EQ(map->AcquireIterator(IID_I2ByteCMapIterator), nullptr);
    // Group 0 is remembered at first.
    EXPECT_EQ(Glyph(map.Get(), 0x41), 3 + 0x21);
    EXPECT_EQ(Format12SearchCount(map.Get()), 0u);
    // Glyphs have 16 bits, so 70000 wraps to 70000 - 65536 = 4464, and the next code gives 4465.
    EXPECT_EQ(Glyph(map.Get(), 0x1F600), uint16_t(70000));
    EXPECT_EQ(Format12SearchCount(map.Get()), 1u);
    // 0x1F601 lies in the remembered group: no search.
    EXPECT_EQ(Glyph(map.Get(), 0x1F601), uint16_t(70001));
    EXPECT_EQ(Glyph(map.Get(), 0x1F600), uint16_t(70000));
    EXPECT_EQ(Format12SearchCount(map.Get()), 1u);
    EXPECT_EQ(Glyph(map.Get(), 0x20010), 9 + 16);
    // One code past the last group finds nothing, and this miss must not upset the lookup after
    // it, which goes back to the first group.
    EXPECT_EQ(Glyph(map.Get(), 0x20011), 0);
    EXPECT_EQ(Glyph(map.Get(), 0x41), 3 + 0x21);
}

TEST_F(SfntCMapTest, Format12GroupsPastTheTableAreNotRead) {
    // nGroups 1000 with two groups stored.
    const auto map = Map<ITPXCMap>(
        CMapTable({{3, 10, Format12({{0x41, 0x42, 1}, {0x61, 0x62, 3}}, 1000)}}), IID_ITPXCMap);
    ASSERT_TRUE(map);
    // The last code of the second stored group gives 3 + 1 = 4, so both real groups are still
    // used.
    EXPECT_EQ(Glyph(map.Get(), 0x62), 4);
    EXPECT_EQ(Glyph(map.Get(), 0x10000), 0);
    // The highest possible code would draw a search toward the end of the claimed 1000 groups.
    EXPECT_EQ(Glyph(map.Get(), 0xFFFFFFFF), 0);
}

TEST_F(SfntCMapTest, Format0IteratorGivesTheCodesFromOne) {
    std::vector<uint8_t> glyphs(256, 0);
    // Code 0 gets a glyph so that leaving it out is seen to be the iterator's rule and not the
    // result of an empty entry.
    glyphs[0] = 9;
    glyphs[65] = 36;
    glyphs[255] = 77;
    const auto map = Map<ITPXCMap>(CMapTable({{1, 0, Format0(glyphs)}}), IID_ITPXCMap);
    ASSERT_TRUE(map);
    // Format 0 gives no Unicode mapping.
    EXPECT_EQ(map->AcquireInterface(IID_IUnicodeMapping), nullptr);
    TempRef<I1ByteCMapIterator> it(
        static_cast<I1ByteCMapIterator*>(map->AcquireIterator(IID_I1ByteCMapIterator)));
    ASSERT_TRUE(it);
    int count = 0, first = -1;
    uint8_t code;
    uint16_t glyph;
    while (it->Next(&code, &glyph)) {
        if (first < 0) first = code;
        if (code == 65) {
            EXPECT_EQ(glyph, 36);
        }
        ++count;
    }
    // Codes 1 to 255 all come, including the many with glyph 0.
    EXPECT_EQ(count, 255);
    EXPECT_EQ(first, 1);
    int32_t low = -1, high = -1;
    // The code range starts at 0, unlike the iterator.
    EXPECT_TRUE(map->GetCodeRange(&low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    uint16_t range[4] = {};
    // Entry i answers for code 254 + i, so range[1] is code 255, and code 256 is filled with 0. A
    // range that starts beyond the last code fails as a whole.
    EXPECT_TRUE(map->GetGlyphRange(254, 257, range));
    EXPECT_EQ(range[1], 77);
    EXPECT_EQ(range[2], 0);
    EXPECT_FALSE(map->GetGlyphRange(256, 300, range));
}

TEST_F(SfntCMapTest, MapCharactersStopsAtTheFirstPrintableUnmappedCharacter) {
    const auto mapping = Map<IUnicodeMapping>(
        CMapTable({{3, 1, Format4({{0x41, 0x44, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}),
        IID_IUnicodeMapping);
    ASSERT_TRUE(mapping);
    const uint16_t text[] = {0x41, 0x42, 0x5A, 0x43};
    uint16_t glyphs[4] = {}, positions[4] = {};
    // Without a place to report missing characters, mapping ends at 0x5A and returns the 2
    // characters before it. With one, the whole text is mapped and the flag is set.
    EXPECT_EQ(mapping->MapCharacters(text, 4, glyphs, positions, nullptr), 2);
    int16_t missing = 0;
    EXPECT_EQ(mapping->MapCharacters(text, 4, glyphs, positions, &missing), 4);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(glyphs[3], 0x43);
    // The fourth character has position 4, not its index 3.
    EXPECT_EQ(positions[3], 4);
    // A tab never stops it.
    const uint16_t tab[] = {0x41, 9, 0x42};
    // The positions may be left out as well.
    EXPECT_EQ(mapping->MapCharacters(tab, 3, glyphs, nullptr, nullptr), 3);
    // Only the low 16 bits remain: 0x1F600 becomes 0xF600.
    EXPECT_EQ(mapping->NarrowCodePoint(0, 0x1F600), 0xF600);
}

TEST_F(SfntCMapTest, InverseMappingGivesEveryCharacterOfAGlyphInOrder) {
    // 'A' and 0x391 share glyph 5 through two segments.
    const auto mapping =
        Map<IUnicodeMapping>(CMapTable({{3, 1,
                                         Format4({{0x41, 0x41, -60, 0},
                                                  {0x391, 0x391, int16_t(5 - 0x391), 0},
                                                  {0xFFFF, 0xFFFF, 1, 0}})}}),
                             IID_IUnicodeMapping);
    ASSERT_TRUE(mapping);
    TempRef<IInverseUnicodeMapping> inverse(static_cast<IInverseUnicodeMapping*>(
        mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
    ASSERT_TRUE(inverse);
    EXPECT_EQ(inverse->CountCharacters(5), 2);
    uint32_t chars[4] = {};
    EXPECT_EQ(inverse->GetCharacters(5, chars, 4), 2);
    EXPECT_EQ(chars[0], 0x41u);
    EXPECT_EQ(chars[1], 0x391u);
    // The result is the number of characters written, so a buffer of one gives 1 although the
    // glyph has two.
    EXPECT_EQ(inverse->GetCharacters(5, chars, 1), 1);
    EXPECT_EQ(inverse->CountCharacters(6), 0);
    // Format 12: only codes below 0x10000.
    const auto wide = Map<IUnicodeMapping>(CMapTable({{3, 10, Format12({{0xFFFE, 0x10001, 40}})}}),
                                           IID_IUnicodeMapping);
    TempRef<IInverseUnicodeMapping> wideInverse(static_cast<IInverseUnicodeMapping*>(
        wide->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
    // From glyph 40 at 0xFFFE, glyph 41 belongs to 0xFFFF, the last code that counts, and glyph 42
    // to 0x10000, which is left out.
    EXPECT_EQ(wideInverse->CountCharacters(41), 1);
    EXPECT_EQ(wideInverse->CountCharacters(42), 0);
}

} // namespace

namespace {

// The range bit of each character's block, as the Unicode service gives it.
std::set<int32_t> ServiceBits(const std::vector<uint32_t>& characters) {
    // Without the service the set is empty, so a test has to make sure of the service before
    // comparing with it.
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    std::set<int32_t> bits;
    if (!service) return bits;
    for (uint32_t c : characters) {
        const int32_t block = service->BlockOfCharacter(int32_t(c));
        // Characters in no block add nothing, while a block without a range bit of its own is
        // counted under bit 127.
        if (block <= 0) continue;
        const int32_t bit = service->BlockRangeBit(block);
        bits.insert(bit < 0 ? 127 : bit);
    }
    return bits;
}

// The four words form one field of 128 bits with the lowest first, so bit 37 is bit 5 of
// ranges[1].
std::set<int32_t> BitsOf(const uint32_t ranges[4]) {
    std::set<int32_t> bits;
    for (int32_t n = 0; n < 128; ++n)
        if (ranges[n / 32] & (1u << (n % 32))) bits.insert(n);
    return bits;
}

TEST_F(SfntCMapTest, UnicodeRangesAreTheBlocksOfTheMappedCharacters) {
    if (!TempRef<Sorvex::IUnicodeService>(AcquireUnicodeInterface<Sorvex::IUnicodeService>()))
        GTEST_SKIP() << "the ICU module is not loaded";
    // The last segment does map its codes, 0xFFFE + 3 to glyph 1 and 0xFFFF + 3 to glyph 2, so
    // they can only be left out for being non-characters. The large glyph count keeps the test
    // against it from mattering.
    const auto bmp = Map<IUnicodeMapping>(CMapTable({{3, 1,
                                                      Format4({{0x41, 0x42, 0, 0},
                                                               {0x391, 0x391, 7, 0},
                                                               {0x5D0, 0x5D0, 0, 0xFFFF},
                                                               {0xFFFE, 0xFFFF, 3, 0}})}}),
                                          IID_IUnicodeMapping, 0xFFFF);
    // Bits 0, 32, 64 and 96 are set beforehand, so a call that added to the array without clearing
    // it would be noticed.
    uint32_t ranges[4] = {1, 1, 1, 1};
    bmp->GetUnicodeRanges(ranges);
    // The Hebrew segment maps nothing, and the two non-characters are left out.
    EXPECT_EQ(BitsOf(ranges), ServiceBits({0x41, 0x391}));
    // Two empty sets would be equal too, so the comparison above needs this one.
    EXPECT_FALSE(BitsOf(ranges).empty());
    const auto wide = Map<IUnicodeMapping>(
        CMapTable({{3, 10, Format12({{0x20, 0x7E, 3}, {0x1F600, 0x1F64F, 900}})}}),
        IID_IUnicodeMapping);
    // The array still holds the bits of the first map, and the Greek one must be gone afterwards.
    wide->GetUnicodeRanges(ranges);
    // One character per group is enough, as each group lies within a single block.
    EXPECT_EQ(BitsOf(ranges), ServiceBits({0x20, 0x1F600}));
}

} // namespace
