// Formulas in a second language: the operator table of the user-interface language comes from
// that language's resource file, the function names from the function-name list. A test table
// for German (words for the word operators and the remainder) is compiled into a Resources
// folder beside the program's own; formulas compiled in English print in German and compile
// back to the same tokens, and German text prints in English and in SYLK.
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_printer.h"
#include "calc/functions/function_name_list.h"
#include "calc/tests/formula/formula_fixture.h"
#include "core/kernel/module_resources.h"
#include "core/strings/str.h"
#include "host/files/program_folder.h"
#include "tools/rescomp/resource_compiler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The German test table: the words differ from English, the signs do not.
constexpr const char* kGermanOperators = R"fosc(resource 'FoSc' 4522
  u8 22 0
  u8 16 0 0  pstr "("
  u8 17 0 0  pstr ")"
  u8 18 0 5
  u8 21 0 0  pstr "%"
  u8 32 0 0  pstr "^"
  u8 33 0 0  pstr "*"
  u8 34 0 0  pstr "/"
  u8 35 0 1  pstr "REST"
  u8 36 0 0  pstr "+"
  u8 37 0 0  pstr "-"
  u8 38 0 0  pstr "&"
  u8 40 0 0  pstr "="
  u8 41 0 0  pstr "<>"
  u8 42 0 0  pstr ">"
  u8 43 0 0  pstr "<"
  u8 46 0 1  pstr "UND"
  u8 47 0 1  pstr "ODER"
  u8 48 0 1  pstr "NICHT"
  u8 252 0 0  pstr "@"
  u8 253 0 1  pstr "#NULL"
  u8 254 0 0  pstr "'"
  u8 255 0 0  pstr "!"
end
)fosc";
constexpr const char* kSecondLanguage = "DE";

class FormulaLanguageTest : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("vorlano-formula-language-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder / kSecondLanguage);
        // The program's resources, with the test table as the second language's.
        for (const fs::directory_entry& entry : fs::directory_iterator(ProgramResourceFolder()))
            if (entry.path().filename() != kSecondLanguage)
                fs::create_symlink(entry.path(), folder / entry.path().filename());
        std::vector<ResComp::TModuleResources> modules = {{"Vorlano", {}}};
        std::vector<std::string> errors;
        ASSERT_TRUE(
            ResComp::ParseSource(kGermanOperators, "de.vrs", &modules[0].resources, &errors))
            << (errors.empty() ? "" : errors.front());
        std::vector<uint8_t> image;
        ASSERT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors))
            << (errors.empty() ? "" : errors.front());
        std::ofstream out(folder / kSecondLanguage / "Localized.rrc", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    void TearDown() override {
        UseLanguage("EN", ProgramResourceFolder());
        std::filesystem::remove_all(folder);
        FormulaTest::TearDown();
    }

    // Changes the user-interface language: the cached tables go with the domains that held
    // them, and the parsers are asked for under another language number.
    void UseLanguage(const std::string& language, const std::string& resources) {
        CFormulaParser::FreeParsers();
        domains.reset();
        PinUILanguage(language);
        domains = std::make_unique<TTestDomainList>(resources);
        languageNumber = language == "EN" ? 0 : 1;
        CFormulaParser::InitForLanguage(languageNumber);
    }
    // The German names of the test functions, as the function-name list and the group give
    // them in that language.
    void NameFunctionsInGerman() {
        CFunctionNameList* names = CFunctionNameList::Complete();
        for (const auto& [name, id] :
             {std::pair{u"SUMME", kTestFnSum}, std::pair{u"WENN", kTestFnIf}}) {
            names->Add(name, group->names[id], group, id);
            group->sylkNames[id] = group->names[id];
            group->names[id] = name;
        }
    }
    TCompiled CompileIn(const std::u16string& text, uint16_t flags = 0) {
        CFormulaParser::GetTextParser(flags, languageNumber);
        return Compile(text, flags);
    }

    std::filesystem::path folder;
    int languageNumber = 0;
};

TEST_F(FormulaLanguageTest, FormulasPrintInTheSecondLanguageAndCompileBack) {
    struct TCase {
        const char16_t* english;
        const char16_t* german;
    };
    const std::vector<TCase> cases = {
        {u"1 AND 2 OR 3", u"1 UND 2 ODER 3"},
        {u"7 MOD 2+B2", u"7 REST 2+B2"},
        {u"SUM(1;IF(B2;2;3))*2", u"SUMME(1;WENN(B2;2;3))*2"},
        {u"'a''b'&Other!C3", u"'a''b'&Other!C3"},
    };
    std::vector<TCompiled> compiled;
    for (const TCase& k : cases) {
        compiled.push_back(CompileIn(k.english));
        ASSERT_EQ(compiled.back().status, 0);
        EXPECT_EQ(Print(compiled.back()), k.english);
    }
    UseLanguage(kSecondLanguage, folder.string());
    NameFunctionsInGerman();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(CStr(cases[i].german).ToUTF8());
        EXPECT_EQ(Print(compiled[i]), cases[i].german);
        const TCompiled again = CompileIn(cases[i].german);
        ASSERT_EQ(again.status, 0);
        EXPECT_EQ(again.tokens, compiled[i].tokens);
        EXPECT_EQ(again.code, compiled[i].code);
        // SYLK keeps its own operators and names whatever the language.
        const std::u16string sylk = Print(again, kPrintSylk);
        EXPECT_EQ(CompileIn(sylk, kParseSylk).tokens, compiled[i].tokens)
            << CStr(sylk.c_str()).ToUTF8();
    }
    EXPECT_NE(CompileIn(u"1 AND 2").status, 0) << "the English word is no operator in German";
}

} // namespace
