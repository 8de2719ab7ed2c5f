// The Word 6/95 module as the program loads it: the extension manager opens the library after
// the spreadsheet module it needs and links, gives it its domain, and the module's resource
// file holds its list of font-name words and its error texts.
#include "extensions/tests/module_load_fixture.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/string_list.h"
#include "core/strings/str.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstring>
#include <vector>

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

    // The module's translator description `id` offers one translator of the class, for files
    // named ".doc".
    void ExpectOneDocTranslator(CDomain* domain, int16_t id, uint32_t classId) {
        const std::vector<uint8_t> description = Resource(domain, kResTypeTranslators, id);
        ASSERT_FALSE(description.empty());
        CBaseTranslators registry;
        registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()),
                                 "wordio95");
        EXPECT_TRUE(registry.LoadErrors().empty());
        ASSERT_EQ(registry.TranslatorCount(), 1);
        EXPECT_EQ(registry.Header(1).classId, classId);
        TFileMatch match;
        ASSERT_TRUE(registry.GetFileMatch(1, &match));
        ASSERT_EQ(match.extensionCount, 1);
        EXPECT_EQ(std::memcmp(match.extensions[0].text, "doc", 3), 0);
    }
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

// The import translator's class and maker are registered, the base that the Word 97 import's
// sources give it registers nothing, and the description offers the import for compound files
// named ".doc"; the resources of the shared import routines are there under their numbers.
TEST_F(Word6ModuleLoadTest, TheModuleRegistersItsImportTranslator) {
    constexpr uint32_t kImport = 0x1B3F042, kSharedBase = 0x1B45842, kWord97Import = 0x1B4B842;
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    ASSERT_NE(TStruct::FindClassInfo(kImport), nullptr);
    TGenericFunction make = nullptr;
    EXPECT_NE(gConstructorList->FindConstructor(kImport, &make), 0);
    EXPECT_EQ(TStruct::FindClassInfo(kImport)->base, TStruct::FindClassInfo(kCTranslatorClassTag));
    ASSERT_NE(TStruct::FindClassInfo(kSharedBase), nullptr);
    EXPECT_EQ(gConstructorList->FindConstructor(kSharedBase, &make), 0);
    EXPECT_EQ(gConstructorList->FindConstructor(kWord97Import, &make), 0);
    ExpectOneDocTranslator(domain, 21010, kImport);
    for (int16_t id : {21025, 21026, 21029, 21030})
        EXPECT_FALSE(
            Resource(domain, id == 21025 ? kResTypeLanguages : ResType("Str#"), id).empty())
            << id;
}

// The export translator's class and maker are registered, and its description offers it for
// exports of a text into a file named ".doc", as "Word 6/95 Document".
TEST_F(Word6ModuleLoadTest, TheModuleRegistersItsExportTranslator) {
    constexpr uint32_t kExport = 0x1B44042;
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    ASSERT_NE(TStruct::FindClassInfo(kExport), nullptr);
    TGenericFunction make = nullptr;
    EXPECT_NE(gConstructorList->FindConstructor(kExport, &make), 0);
    ExpectOneDocTranslator(domain, 21011, kExport);
}

} // namespace
