// The font table of a Word 6/95 document: the encoding of each name from its character set, the
// primary name and its trailing character-set word, the font the name finds, entries of sizes
// outside the names area, the table's own size, and missing services.
#include "extensions/tests/wordio95/word6_test_support.h"
#include "extensions/wordio95/word6_font_entry.h"

#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/encodings/script_manager.h"
#include "text/tests/no_unicode_service.h"
#include "text/tests/styles/fake_fonts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Word6;
using word6_test::Over;

class Word6FontEntryTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        fonts = std::make_unique<text_test::TRegisteredFakeFonts>();
    }
    void TearDown() override {
        fonts.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<text_test::TRegisteredFakeFonts> fonts;
};

// A stored entry: the six fixed bytes, then the names (with their zeros) as given.
std::vector<uint8_t> Ffn(uint8_t chs, const std::string& names, uint8_t ixchSzAlt = 0,
                         int cbFfnM1 = -1) {
    const int size = cbFfnM1 >= 0 ? cbFfnM1 : int(names.size()) + 5;
    std::vector<uint8_t> bytes = {uint8_t(size), 0x16, 0x90, 0x01, chs, ixchSzAlt};
    bytes.insert(bytes.end(), names.begin(), names.end());
    return bytes;
}

std::u16string NameOf(const Word6FontEntry& entry) {
    return entry.name ? entry.name->ToUTF16() : u"(none)";
}

Word6FontEntry ReadOne(const std::vector<uint8_t>& bytes, const TFontNameSuffixes* suffixes,
                       bool mac, int32_t* size = nullptr, int32_t* position = nullptr) {
    Word6FontEntry entry;
    TempRef<TStream> stream = Over(bytes);
    const int32_t read = entry.Read(*stream.Get(), suffixes, mac);
    if (size) *size = read;
    if (position) *position = stream->GetPos();
    return entry;
}

// Python's own codecs decode the byte 0x8E for us in both encodings.
TEST_F(Word6FontEntryTest, TheCharacterSetChoosesTheEncoding) {
    std::string decoded;
    ASSERT_TRUE(word6_test::RunPython("print(b'\\x8e'.decode('mac_roman').encode('utf-8').hex(), "
                                      "b'\\x8e'.decode('cp1252').encode('utf-8').hex())",
                                      {}, &decoded));
    const Word6FontEntry mac = ReadOne(Ffn(0, "A\x8E" + std::string(1, '\0')), nullptr, true);
    const Word6FontEntry win = ReadOne(Ffn(0, "A\x8E" + std::string(1, '\0')), nullptr, false);
    EXPECT_EQ(mac.chs, kWord6CharsetMacRoman);
    EXPECT_EQ(mac.encoding, CScriptManager::LookupWinCharSetId(77)->encoding);
    EXPECT_EQ(win.chs, 0);
    EXPECT_EQ(win.encoding, CScriptManager::LookupWinCharSetId(0)->encoding);
    auto hex = [](const Word6FontEntry& e) {
        std::string out;
        char pair[4];
        for (unsigned char c : e.name->ToUTF8().substr(1)) {
            std::snprintf(pair, sizeof pair, "%02x", c);
            out += pair;
        }
        return out;
    };
    EXPECT_EQ(hex(mac) + " " + hex(win) + "\n", decoded);

    // The symbol set is no Windows set the script manager knows.
    EXPECT_EQ(ReadOne(Ffn(2, std::string("Wingdings\0", 10)), nullptr, true).encoding,
              kWord6EncodingMacRoman);
    EXPECT_EQ(ReadOne(Ffn(2, std::string("Wingdings\0", 10)), nullptr, false).encoding,
              kWord6EncodingWindowsAnsi);
    EXPECT_EQ(ReadOne(Ffn(238, std::string("Arial\0", 6)), nullptr, false).encoding,
              CScriptManager::LookupWinCharSetId(238)->encoding);
}

TEST_F(Word6FontEntryTest, ThePrimaryNameAndItsSuffix) {
    const TFontNameSuffixes suffixes = {u"CE", u"Cyr"};
    struct TCase {
        std::string names;
        uint8_t ixchSzAlt;
        std::u16string name;
    } const cases[] = {
        {std::string("Serif\0", 6), 0, u"Serif"},
        {std::string("Serif\0", 6), 1, u"Serif"},
        {std::string("Serif\0Alt\0", 10), 6, u"Serif"},
        {std::string("Times New\0Alternative\0", 22), 10, u"Times New"},
        {std::string("Arial CE\0", 9), 0, u"Arial"},
        {std::string("Courier New Cyr\0", 16), 0, u"Courier New"},
        {std::string("Arial Narrow\0", 13), 0, u"Arial Narrow"},
        {std::string("ArialCE\0", 8), 0, u"ArialCE"},
        {std::string("Arial \0", 7), 0, u"Arial "},
        {std::string(" CE\0", 4), 0, u" CE"},
        {std::string("Arial ce\0", 9), 0, u"Arial ce"},
        // An index past the names is no index.
        {std::string("Serif\0", 6), 200, u"Serif"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NameOf(ReadOne(Ffn(0, c.names, c.ixchSzAlt), &suffixes, false)), c.name)
            << c.names;
    // Without a list the word stays.
    EXPECT_EQ(NameOf(ReadOne(Ffn(0, std::string("Arial CE\0", 9)), nullptr, false)), u"Arial CE");
}

TEST_F(Word6FontEntryTest, TheNameFindsTheProgramsFont) {
    const Word6FontEntry serif = ReadOne(Ffn(0, std::string("Serif\0", 6)), nullptr, false);
    ASSERT_TRUE(serif.face);
    TempRef<IVLUnknown> expected(
        fonts->fonts->Named(u"Serif")->AcquireInterface(TPX::IID_IFontAccess));
    EXPECT_EQ(serif.face.Get(), expected.Get());
    EXPECT_EQ(serif.chs, 0);
    // A font the service calls a symbol font marks the entry so.
    const Word6FontEntry symbol = ReadOne(Ffn(0, std::string("Symbol\0", 7)), nullptr, false);
    EXPECT_TRUE(symbol.face);
    EXPECT_EQ(symbol.chs, kWord6CharsetSymbol);
    // An unknown name keeps its entry, without a font.
    const Word6FontEntry unknown =
        ReadOne(Ffn(0, std::string("No Such Font\0", 13)), nullptr, false);
    EXPECT_FALSE(unknown.face);
    EXPECT_EQ(NameOf(unknown), u"No Such Font");
    // Copies share the font and the name.
    const Word6FontEntry copy = serif;
    EXPECT_EQ(copy.face.Get(), serif.face.Get());
    EXPECT_EQ(copy.name.Get(), serif.name.Get());
}

TEST_F(Word6FontEntryTest, EntriesOfAnySizeStayInsideTheNamesArea) {
    struct TCase {
        int cbFfnM1;
        size_t namesStored; // bytes after the fixed six
        int32_t position;   // after the entry
        std::u16string name;
    } const cases[] = {
        {255, 250, 256, std::u16string(65, u'n')},
        {71, 66, 72, std::u16string(65, u'n')},
        {70, 65, 71, std::u16string(64, u'n')},
        {6, 1, 7, u""},
        {5, 0, 6, u""},
        {3, 0, 6, u""},
        {0, 0, 6, u""},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = Ffn(0, std::string(c.namesStored, 'n'), 0, c.cbFfnM1);
        bytes.push_back(0xAB); // the next entry's first byte
        int32_t size = 0, position = 0;
        const Word6FontEntry entry = ReadOne(bytes, nullptr, false, &size, &position);
        EXPECT_EQ(size, c.cbFfnM1 + 1);
        EXPECT_EQ(position, c.position) << c.cbFfnM1;
        EXPECT_EQ(NameOf(entry), c.name) << c.cbFfnM1;
        EXPECT_EQ(entry.names[kFfnNamesBytes - 1], 0) << c.cbFfnM1;
    }
}

TEST_F(Word6FontEntryTest, WritingGivesTheStoredEntryBack) {
    const std::vector<uint8_t> stored = Ffn(0, std::string("Serif\0Alt\0", 10), 6);
    const Word6FontEntry entry = ReadOne(stored, nullptr, false);
    TempRef<TVectorStream> out = word6_test::Growable();
    EXPECT_EQ(entry.Write(*out.Get()), int32_t(stored.size()));
    EXPECT_EQ(word6_test::Written(*out.Get()), stored);
}

TEST_F(Word6FontEntryTest, TheTableReadsEntriesUpToItsSize) {
    const std::vector<uint8_t> serif = Ffn(0, std::string("Serif\0", 6));
    const std::vector<uint8_t> mono = Ffn(0, std::string("Mono\0", 5));
    struct TCase {
        uint16_t cbSttbf;
        size_t entries;
    } const cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {2 + 12, 1}, {2 + 12 + 1, 2}, {2 + 23, 2}};
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = {0xFF, 0xFF, uint8_t(c.cbSttbf), uint8_t(c.cbSttbf >> 8)};
        bytes.insert(bytes.end(), serif.begin(), serif.end());
        bytes.insert(bytes.end(), mono.begin(), mono.end());
        std::vector<Word6FontEntry> read;
        ReadWord6FontTable(*Over(bytes).Get(), 2, nullptr, false, &read);
        ASSERT_EQ(read.size(), c.entries) << c.cbSttbf;
        if (c.entries == 2) {
            EXPECT_EQ(NameOf(read[1]), u"Mono");
        }
    }
    // A table that says it is longer than its stream ends with the stream's error.
    std::vector<uint8_t> cut = {40, 0};
    cut.insert(cut.end(), serif.begin(), serif.end());
    std::vector<Word6FontEntry> read;
    EXPECT_ERROR_STATUS(ReadWord6FontTable(*Over(cut).Get(), 0, nullptr, false, &read),
                        kStatusStreamPastEnd);
}

TEST_F(Word6FontEntryTest, MissingServicesAreReported) {
    const std::vector<uint8_t> bytes = Ffn(0, std::string("Serif\0", 6));
    {
        TNoUnicodeService none;
        EXPECT_ERROR_STATUS(ReadOne(bytes, nullptr, false), kStatusMissing);
    }
    fonts.reset(); // no font service
    EXPECT_ERROR_STATUS(ReadOne(bytes, nullptr, false), kStatusMissing);
}

} // namespace
