// The parser's resources in the program's own compiled resources: the generated parse and
// token tables of both grammars, and the operator tables of the language and of SYLK.
#include "calc/parser/parse_table_format.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/tests/grammar_harness.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "tests/resources/resource_fixture.h"

namespace {

// A resource that is not there gives an empty vector instead of an error, so the comparison in the
// calling test is what reports it.
std::vector<uint8_t> ResourceBytes(uint32_t type, int16_t id) {
    RItem item(type, id, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(item.Size()));
    item.Record()->Read(0, bytes.data(), item.Size());
    return bytes;
}

// Compares byte for byte, so tables generated anew without the resources being rebuilt, or the
// other way round, fail here. Both tables of a grammar share one id and differ in type: 4522 for
// the formula grammar, 5000 for the numbering one.
TEST_F(ProgramResourcesTest, TheGrammarTablesAreThoseTheBuildGenerated) {
    using namespace ParseTableFormat;
    EXPECT_EQ(ResourceBytes(kParseTablesType, 4522), ReadGrammarFile("formula.PaTa"));
    EXPECT_EQ(ResourceBytes(kTokenTableType, 4522), ReadGrammarFile("formula.YNTa"));
    EXPECT_EQ(ResourceBytes(kParseTablesType, 5000), ReadGrammarFile("numbering.PaTa"));
    EXPECT_EQ(ResourceBytes(kTokenTableType, 5000), ReadGrammarFile("numbering.YNTa"));
}

TEST_F(ProgramResourcesTest, OperatorTablesOfTheLanguageAndOfSylk) {
    TScannerOperatorTable language(kOperatorTableLanguage);
    TScannerOperatorTable sylk(kOperatorTableSylk);
    CStr text;
    // The language's separator follows the scan settings in force, so it is compared with those
    // and not with a fixed character; SYLK's is a comma whatever they are.
    language.TranslateBack(kOpIdParamSeparator, 0, &text);
    EXPECT_EQ(text.ToUTF16(),
              std::u16string(1, static_cast<char16_t>(TArithmetic::ApplScanInfo()->listSeparator)));
    sylk.TranslateBack(kOpIdParamSeparator, 0, &text);
    EXPECT_EQ(text.ToUTF16(), u",");
    // The lookup returns how many characters it took, 0 for no match; id and variant come back
    // through the pointers.
    int id = 0, variant = 0;
    const std::u16string word = u"And";
    EXPECT_EQ(language.LookupOperator(word.data(), 3, &id, &variant), 3);
    EXPECT_EQ(id, 46) << "the language's words match in either case";
    EXPECT_EQ(sylk.LookupOperator(word.data(), 3, &id, &variant), 0) << "SYLK's do not";
    // Three characters holding two spellings of one operator. From the start the lookup takes two,
    // "<=", and leaves the third; that one, looked up alone, is found as variant 1.
    const std::u16string lessEqual = u"<=\u2264";
    EXPECT_EQ(language.LookupOperator(lessEqual.data(), 3, &id, &variant), 2);
    EXPECT_EQ(id, kOpIdLessEqual);
    EXPECT_EQ(language.LookupOperator(lessEqual.data() + 2, 1, &id, &variant), 1);
    EXPECT_EQ(variant, 1);
    for (int op : {16, 17, 21, 22, 23, 32, 33, 34, 35,  36,  37,  38,  39, 40,
                   41, 42, 43, 44, 45, 46, 47, 48, 251, 252, 253, 254, 255}) {
        language.TranslateBack(op, 0, &text);
        EXPECT_FALSE(text.IsEmpty()) << op;
        sylk.TranslateBack(op, 0, &text);
        EXPECT_FALSE(text.IsEmpty()) << op;
    }
}

} // namespace
