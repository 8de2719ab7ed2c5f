// The Excel import module as the program loads it: the extension manager opens the library after
// the spreadsheet module it needs and links, gives it its domain, the two translators' classes and
// makers are registered, and the module's translator description offers it for ".xls" files.
#include "extensions/tests/module_load_fixture.h"
#include "extensions/tests/export_entry_checks.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "runtime/extensions/domain.h"
#include "runtime/extensions/extension_manager.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kXclTranslatorClass = 0x1ADB042;
constexpr uint32_t kXclOleTranslatorClass = 0x1ADE842;
constexpr int16_t kXclTranslatorResource = 28160;
constexpr int16_t kXclOleTranslatorResource = 28161;

class XclModuleLoadTest : public ModuleLoadTest {
protected:
    XclModuleLoadTest() : ModuleLoadTest("xlsio", "Spreadsheet") {}
};

TEST_F(XclModuleLoadTest, TheModuleRegistersItsTranslatorsForExcelFiles) {
    // The spreadsheet module is its provider.
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);

    const struct {
        uint32_t tag, base;
    } classes[] = {{kXclTranslatorClass, kCTranslatorClassTag},
                   {kXclOleTranslatorClass, kXclTranslatorClass}};
    for (const auto& c : classes) {
        TStruct* record = TStruct::FindClassInfo(c.tag);
        ASSERT_NE(record, nullptr) << std::hex << c.tag;
        EXPECT_EQ(record->base, TStruct::FindClassInfo(c.base));
        TGenericFunction make = nullptr;
        EXPECT_NE(gConstructorList->FindConstructor(c.tag, &make), 0);
    }

    const std::vector<uint8_t> description =
        Resource(domain, kResTypeTranslators, kXclTranslatorResource);
    ASSERT_FALSE(description.empty());
    CBaseTranslators registry;
    registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()), "xlsio");
    EXPECT_TRUE(registry.LoadErrors().empty());
    ASSERT_EQ(registry.TranslatorCount(), 1);
    EXPECT_EQ(registry.Header(1).classId, kXclTranslatorClass);
    TFileMatch match;
    ASSERT_TRUE(registry.GetFileMatch(1, &match));
    ASSERT_EQ(match.extensionCount, 1);
    EXPECT_EQ(std::memcmp(match.extensions[0].text, "xls", 3), 0);
    EXPECT_EQ(match.magicCount, 0);

    // The compound-file translator's entry: the same extension, behind the compound file's
    // signature.
    const std::vector<uint8_t> ole =
        Resource(domain, kResTypeTranslators, kXclOleTranslatorResource);
    ASSERT_FALSE(ole.empty());
    registry.AddResourceData(ole.data(), static_cast<int32_t>(ole.size()), "xlsio");
    EXPECT_TRUE(registry.LoadErrors().empty());
    ASSERT_EQ(registry.TranslatorCount(), 2);
    int32_t oleEntry = registry.Header(1).classId == kXclOleTranslatorClass ? 1 : 2;
    EXPECT_EQ(registry.Header(oleEntry).classId, kXclOleTranslatorClass);
    ASSERT_TRUE(registry.GetFileMatch(oleEntry, &match));
    ASSERT_EQ(match.magicCount, 1);
    EXPECT_EQ(match.magic[0].offset, 0);
    const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    ASSERT_EQ(match.magic[0].length, sizeof signature);
    EXPECT_EQ(std::memcmp(match.magic[0].bytes, signature, sizeof signature), 0);
    ASSERT_EQ(match.extensionCount, 1);

    // The signature is any compound file's: the translator is asked whether the file holds a
    // workbook.
    EXPECT_TRUE(registry.Header(oleEntry).kindFlags & kEntryAskOutsideDialogs);

    // Opening a file finds one best translator, so no choice is asked: the compound-file one
    // for a compound file, the plain one for a plain BIFF file; a compound file that holds no
    // workbook (a Word document) is none of theirs.
    TempRef<CTranslators> opening(new CTranslators(true));
    opening->AddResourceData(description.data(), static_cast<int32_t>(description.size()), "xlsio");
    opening->AddResourceData(ole.data(), static_cast<int32_t>(ole.size()), "xlsio");
    ASSERT_EQ(opening->TranslatorCount(), 2);
    const struct {
        const char* file;
        uint32_t chosen;
    } opens[] = {{"tests/data/xlsio/cells-biff8.xls", kXclOleTranslatorClass},
                 {"tests/data/xlsio/biff4.xls", kXclTranslatorClass},
                 {"tests/data/wordio97/fields.doc", 0}};
    for (const auto& open : opens) {
        TMatchParams p;
        TFileSpec spec;
        spec.Set(TestSourcePath(open.file).c_str());
        p.SetFile(spec);
        p.flags = registry.Header(1).kindFlags & ~kEntryAskOutsideDialogs;
        p.listMask = 0xFFFF;
        int32_t found = -1;
        EXPECT_EQ(ErrorStatusOf([&] { found = opening->Lookup(&p); }), 0) << open.file;
        ASSERT_EQ(found, open.chosen ? 1 : 0) << open.file;
        if (open.chosen) {
            EXPECT_EQ(opening->Header((*p.matchList)[0]).classId, open.chosen) << open.file;
        }
    }
}

TEST_F(XclModuleLoadTest, TheModuleRegistersItsSheetExport) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    ExpectExportEntry(Resource(domain, kResTypeTranslators, 28162), 0x1ADF042, "xls");
    ExpectExportEntry(Resource(domain, kResTypeTranslators, 28163), 0x1ADD042, "xls");
}

} // namespace
