// The Word 6/95 module as the program loads it: the extension manager opens the library after
// the spreadsheet module it needs and links, gives it its domain, and the module's resource
// file holds its list of font-name words and its error texts.
#include "extensions/tests/module_load_fixture.h"

#include "core/strings/string_list.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

namespace {

constexpr int16_t kFontNameWords = 21003;
constexpr int16_t kErrorTexts = 21009;
constexpr int16_t kColourStyleNames = 21002;
constexpr int16_t kLanguageTable = 21000;
constexpr uint32_t kResTypeLanguages = 0x7274664C; // 'rtfL'
constexpr size_t kLanguagePairs = 17;

class Word6ModuleLoadTest : public ModuleLoadTest {
protected:
    Word6ModuleLoadTest() : ModuleLoadTest("wordio95", "Spreadsheet") {}
};

TEST_F(Word6ModuleLoadTest, TheModuleLoadsBesideTheSpreadsheetModule) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    TStringList words(kFontNameWords, domain);
    words.Init();
    ASSERT_GT(words.Count(), 0);
    CStr first;
    words.GetString(1, &first);
    EXPECT_EQ(first.ToUTF8(), "CE");
    EXPECT_FALSE(Resource(domain, kResTypeErrorTexts, kErrorTexts).empty());
    // The language table: a count, then that many pairs, as the Word 97 module's.
    const auto table = Resource(domain, kResTypeLanguages, kLanguageTable);
    ASSERT_EQ(table.size(), 4 + 4 * kLanguagePairs);
    EXPECT_EQ(uint8_t(table[0]), kLanguagePairs);
    TStringList colours(kColourStyleNames, domain);
    colours.Init();
    ASSERT_EQ(colours.Count(), 32);
    CStr dotted;
    colours.GetString(2, &dotted);
    EXPECT_EQ(dotted.ToUTF8(), "Dotted Black");
}

} // namespace
