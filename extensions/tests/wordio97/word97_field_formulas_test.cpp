// The formulas that Word fields become compile with the calculation engine's compiler, given
// functions of the names the module's templates call.
#include "extensions/tests/wordio97/built_resources.h"

#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/runtime_function.h"
#include "calc/tests/formula/formula_fixture.h"
#include "core/kernel/resource_spec.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/string_list.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word_char_props.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace word97_field_formulas_test {

using namespace Word97;

// The functions the templates and the format switches call, by their parameter counts.
struct TFieldFunction {
    const char16_t* name;
    // Becomes the description's typeCount, so it must match the number of arguments the templates
    // pass to the function.
    uint8_t parameters;
};
constexpr TFieldFunction kFieldFunctions[] = {
    {u"NOW", 0},       {u"VLPAGE", 0},   {u"VLPAGECOUNT", 0}, {u"VLCREATED", 0}, {u"VLSAVED", 0},
    {u"VLDOCNAME", 0}, {u"VLRECORD", 0}, {u"VLFIELD", 1},     {u"CHAR", 2},      {u"UPPER", 1},
    {u"LOWER", 1},     {u"PROPER", 1},   {u"FIXED", 2},
};

// Describes the functions to the compiler and implements none of them, which is enough here
// because the test compiles formulas without running them. A function's id is its index in
// kFieldFunctions.
class CFieldFunctions final : public CFunctionGroup {
public:
    CFieldFunctions() : CFunctionGroup(0x57443937, 1) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        // The description is cleared before this check, so an unknown id yields a blank one along
        // with false. With thirteen entries, id 8 is CHAR and gives typeCount 2, while id 13 is
        // refused.
        if (id >= std::size(kFieldFunctions)) return false;
        desc->typeCount = kFieldFunctions[id].parameters;
        return true;
    }
};

class Word97FieldFormulaTest : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        functions = new CFieldFunctions;
        // The loop index is registered as the function id, and GetFunctionDesc uses that id to
        // index the same table, so names and parameter counts stay paired even if entries are
        // reordered.
        for (uint32_t i = 0; i < std::size(kFieldFunctions); ++i)
            CFunctionNameList::Complete()->Add(kFieldFunctions[i].name, kFieldFunctions[i].name,
                                               functions, i);
        CFunctionGroupList::Complete()->Add(functions);
    }
    // The base teardown runs first, while the fixture still holds its reference to the group; that
    // reference is dropped only afterwards.
    void TearDown() override {
        FormulaTest::TearDown();
        functions->Release();
    }
    CFieldFunctions* functions = nullptr;
};

TEST_F(Word97FieldFormulaTest, TheFormulasOfConvertedFieldsCompile) {
    using namespace Word97Fixture;
    // Templates and words come from the built resources, so a template edit that calls a function
    // absent from kFieldFunctions can make this test fail.
    TStringList templates(BuiltResourceItem(kResTypeStringList, kFieldTemplateList));
    TStringList words(BuiltResourceItem(kResTypeStringList, kFieldWordsOtherList));
    const std::shared_ptr<TWord97FieldLists> lists = TWord97FieldLists::FromLists(templates, words);
    const struct {
        int type;
        std::u16string code;
    } fields[] = {
        {kFieldFormula, u" = 1.234,5 * 2 "},      {kFieldFormula, u" = (0x1F + 1) * 2 % "},
        {kFieldIf, u" IF 1 > 2 \"yes\" \"no\" "}, {kFieldCompare, u" COMPARE 1 <> 2 "},
        {kFieldPage, u" PAGE \\* Upper "},        {kFieldPage, u" PAGE \\# \"#,##0.0\" \\* Lower "},
        {kFieldNumPages, u" NUMPAGES "},          {kFieldDate, u" DATE \\@ \"dd.MM.yyyy\" "},
        {kFieldSymbol, u" SYMBOL 65 \\j "},       {kFieldCreateDate, u" CREATEDATE "},
    };
    const std::vector<TWordField> noTable;
    for (const auto& f : fields) {
        // Copying char16_t units into a narrow string keeps the text intact because every code
        // above is plain ASCII.
        SCOPED_TRACE(std::string(f.code.begin(), f.code.end()));
        TWordCharProps props;
        props.Reset();
        std::u16string formula, picture;
        // A failed conversion ends the whole test, since there would be no formula to compile,
        // whereas a failed compile below is recorded and the loop goes on. The picture is received
        // but not checked.
        ASSERT_TRUE(TWord97FieldConverter(*lists, noTable, nullptr)
                        .Convert(f.type, 0, f.code, props, &formula, &picture));
        const TCompiled compiled = Compile(formula);
        EXPECT_EQ(compiled.status, 0) << std::string(formula.begin(), formula.end());
    }
}

} // namespace word97_field_formulas_test
