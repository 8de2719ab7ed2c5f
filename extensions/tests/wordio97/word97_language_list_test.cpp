// The language list over tables the tests build and over the module's own table, and Word's
// colours with the names of their inks.
#include "extensions/wordio97/word97_language_list.h"

#include "extensions/tests/wordio97/built_resources.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "desktop/resources/resource_file.h"
#include "extensions/wordio97/sprm_table.h"
#include "extensions/wordio97/word_char_props.h"
#include "extensions/wordio97/word_colours.h"
#include "extensions/wordio97/word_para_props.h"
#include "extensions/wordio97/word_style_sheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Word97;

// Gives 0 for an exception of another class, so comparing the result with an expected code also
// checks the exception's type. It does not release the exception; the catching test does.
int32_t LanguageErrorCode(CException* e) {
    auto* error = dynamic_cast<CErrorException*>(e);
    return error ? error->ErrorCode() : 0;
}

// Builds a table as the list reads it: a four-byte header with the count in its first byte, then
// each pair as two little-endian words, in the order given. The pair 0x0407, 0x8007 alone gives 01
// 00 00 00 07 04 07 80. Since one byte holds the count, a table must stay below 256 pairs.
std::vector<uint8_t> Table(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    std::vector<uint8_t> out(4, 0);
    out[0] = uint8_t(pairs.size());
    for (auto [word, system] : pairs) {
        out.push_back(uint8_t(word));
        out.push_back(uint8_t(word >> 8));
        out.push_back(uint8_t(system));
        out.push_back(uint8_t(system >> 8));
    }
    return out;
}

TEST(Word97LanguageListTest, LooksUpTablesInAnyOrder) {
    // The ids stand out of order, so the lookups depend on the list sorting them. The system
    // values are made up for the test and differ from those of the module's own table.
    const auto bytes = Table({{0x040C, 0x800C}, {0x0407, 0x8007}, {0x0409, 0x8009}});
    CWord97LanguageList list(bytes);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Lookup(0x0407), 0x8007);
    EXPECT_EQ(list.Lookup(0x0409), 0x8009);
    EXPECT_EQ(list.Lookup(0x040C), 0x800C);
    // 0x0408 falls between two ids that are present, so the search has to miss inside the table
    // and not at one of its ends.
    EXPECT_EQ(list.Lookup(0x0408), 0);
    const auto empty = Table({});
    CWord97LanguageList none(empty);
    EXPECT_EQ(none.Lookup(0x0407), 0);
    EXPECT_EQ(none.Lookup(0), 0);
}

TEST(Word97LanguageListTest, RepeatedIdsSortAsGreaterAndTheFirstIsFound) {
    // Equal ids never compare equal, so sorting keeps both and a lookup answers one of them.
    const auto bytes = Table({{0x0409, 0x8009}, {0x0407, 0x8007}, {0x0409, 0x8809}});
    CWord97LanguageList list(bytes);
    ASSERT_EQ(list.Count(), 3);
    uint16_t first[2] = {};
    // Entries count from 1 and hold the Word id before the system value. 0x0407 was given second,
    // so finding it here shows that the list was sorted.
    list.GetAt(1, first);
    EXPECT_EQ(first[0], 0x0407);
    const uint16_t found = list.Lookup(0x0409);
    EXPECT_TRUE(found == 0x8009 || found == 0x8809) << found;
}

TEST(Word97ClassesTest, EachClassBearsItsIdAndBase) {
    CWord97LanguageList languages(Table({}));
    CWordCharacterStyle chars;
    CWordParagraphStyle paras;
    // A style sheet of no styles: cbStshi 4, cstd 0, an STD base of 10 bytes.
    const std::vector<uint8_t> noStyles = {4, 0, 0, 0, 10, 0};
    CWordStyleSheet sheet(noStyles.data(), noStyles.size(), 193, 720, 0, 0, 10);
    struct TCase {
        const CObject* object;
        uint32_t tag;
        uint32_t base;
    };
    for (const TCase& c : {TCase{&languages, kCWord97LanguageListClassTag, kCFixedListClassTag},
                           TCase{&chars, kCWordCharacterStyleClassTag, kCSprmTableClassTag},
                           TCase{&paras, kCWordParagraphStyleClassTag, kCSprmTableClassTag},
                           TCase{&sheet, kCWordStyleSheetClassTag, kCObjectClassTag}}) {
        // The descriptor reached through the object must be the very one registered under its tag,
        // hence the comparison of pointers as well as of tags.
        const TClass* cls = c.object->Class();
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->tag, c.tag);
        EXPECT_EQ(cls->baseTag, c.base);
        EXPECT_EQ(TStruct::FindClassInfo(c.tag), cls) << std::hex << c.tag;
    }
    EXPECT_EQ(CSprmTable::sClass.baseTag, kCObjectClassTag);
}

TEST(Word97LanguageListTest, TablesShorterThanTheirCountAreRefused) {
    auto bytes = Table({{0x0407, 0x8007}});
    // The count now promises two entries, which need 12 bytes, while the table has 8. The other
    // case, two bytes long, ends inside the header itself.
    bytes[0] = 2;
    for (const std::vector<uint8_t>& t : {bytes, std::vector<uint8_t>{1, 0}}) {
        try {
            CWord97LanguageList list(t);
            ADD_FAILURE() << "a short table was taken";
        } catch (CException* e) {
            EXPECT_EQ(LanguageErrorCode(e), kWordErrorMissingResource);
            // The exception is caught by pointer, so the handler gives up its reference once the
            // code has been read.
            e->Release();
        }
    }
}

TEST(Word97LanguageListTest, TheModuleTablesMapCommonLanguages) {
    // Both tables must give the same answers. The cast gives the two list elements one type, which
    // the braced list needs.
    for (int16_t id : {kLanguageTableId, int16_t(21000)}) {
        const auto bytes = Word97Fixture::BuiltResource(kResTypeLanguageTable, id);
        ASSERT_FALSE(bytes.empty()) << id;
        CWord97LanguageList list(bytes);
        // The program's own numbers: 0x8007 English (United States), 0x8006 German.
        EXPECT_EQ(list.Lookup(0x0407), 0x8006) << "German";
        // A regional variant shares the low byte of its main language on both sides: 0x0407 and
        // 0x0807 become 0x8006 and 0x4006.
        EXPECT_EQ(list.Lookup(0x0807), 0x4006) << "Swiss German";
        EXPECT_EQ(list.Lookup(0x0409), 0x8007) << "US English";
        EXPECT_EQ(list.Lookup(0x0809), 0x4007) << "British English";
        EXPECT_EQ(list.Lookup(0x0400), 0) << "no language";
    }
}

TEST(Word97LanguageListTest, AMissingTableIsReported) {
    try {
        // The int16_t argument selects the constructor that takes a resource id instead of table
        // bytes.
        CWord97LanguageList list(int16_t(21999));
        ADD_FAILURE() << "a missing table was found";
    } catch (CException* e) {
        EXPECT_EQ(LanguageErrorCode(e), kWordErrorMissingResource);
        e->Release();
    }
}

TEST(WordColoursTest, TableColoursAndNearestIndices) {
    const TDirectColor red = IcoColour(6);
    const TDirectColor expected(kColorRGB, 0xFFFF, 0, 0);
    EXPECT_EQ(std::memcmp(&red, &expected, sizeof(red)), 0);
    const TDirectColor grey = IcoColour(16);
    const TDirectColor light(kColorRGB, 0xBFFF, 0xBFFF, 0xBFFF);
    EXPECT_EQ(std::memcmp(&grey, &light, sizeof(grey)), 0);
    // Red lies in the lowest byte of the packed value, and an index past 16 gives 0.
    EXPECT_EQ(IcoRgb(6), 0x0000FFu);
    EXPECT_EQ(IcoRgb(17), 0u);
    // 0x3366CC as Word stores it: red 0xCC, green 0x66, blue 0x33, bands 2, 1, 0.
    EXPECT_EQ(NearestIco(0xCCCC, 0x6666, 0x3333), 15);
    // Channels are 16 bits wide, so full red is 0xFFFF. Black answers index 1, not 0.
    EXPECT_EQ(NearestIco(0xFFFF, 0, 0), 6);
    EXPECT_EQ(NearestIco(0, 0, 0), 1);
    EXPECT_EQ(NearestIco(0xFFFF, 0xFFFF, 0xFFFF), 8);
    EXPECT_EQ(NearestIco(0x8080, 0x8080, 0x8080), 15);
}

TEST(WordColoursTest, InkNamesComeFromTheModuleList) {
    // The flag selects another entry for the same colour: index 6 gives 22 without it and 7 with
    // it. Indices outside 1 to 16 give 0, meaning no entry.
    EXPECT_EQ(ColourNameEntry(6, false), 22);
    EXPECT_EQ(ColourNameEntry(6, true), 7);
    EXPECT_EQ(ColourNameEntry(1, true), kDottedDefaultInkName);
    EXPECT_EQ(ColourNameEntry(0, false), 0);
    EXPECT_EQ(ColourNameEntry(17, false), 0);
    // With the flag set, the colour's hexadecimal digits follow the name in red, green, blue
    // order, so the packed 0x3366CC reads CC6633. An empty name is replaced by RGB.
    EXPECT_EQ(ColourName(u"Dark Grey", 0x3366CC, true), u"Dark Grey-CC6633");
    EXPECT_EQ(ColourName(u"", 0x3366CC, true), u"RGB-CC6633");
    EXPECT_EQ(ColourName(u"Red", 0x0000FF, false), u"Red");
    EXPECT_FALSE(Word97Fixture::BuiltResource(kResTypeStringList, kInkNameList).empty());
}

} // namespace
