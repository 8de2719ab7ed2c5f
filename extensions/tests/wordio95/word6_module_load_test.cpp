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
}

} // namespace
