// The euro extension's conversions: through the euro without rounding in between, rounded to
// the target currency's accounting or cash unit with halves away from zero, called by formulas
// the way documents call them, and the currency codes they accept.
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "calc/tests/functions/function_call_fixture.h"
#include "core/strings/str.h"
#include "extensions/eurocalc/euro_group.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

namespace {

class EuroFunctionsTest : public FunctionCallTest {
protected:
    void SetUp() override {
        FunctionCallTest::SetUp();
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
        // The group's names and texts come with the module's resources.
        domains->Add("eurocalc", TestBuildPath("program/Resources"));
        InstallEuroFunctions();
    }
    void TearDown() override {
        UninstallEuroFunctions();
        CCalcFunctionGroup::Uninstall();
        CInterpreter::CloseStacks();
        FunctionCallTest::TearDown();
    }
};

TEST_F(EuroFunctionsTest, AmountsConvertThroughTheEuroAndRoundToTheTargetsUnit) {
    Numbers({
        {u"EUROCONVERTACCOUNT(100;'DEM';'EUR')", 51.13},
        {u"EUROCONVERT(1000;'FRF';'DEM')", 1000 / 6.55957 * 1.95583},
        {u"EUROCONVERTCASH(10;'EUR';'ITL')", 19350},
        {u"EUROCONVERTACCOUNT(-2.5;'EUR';'ESP')", -416},
        // Without a target the euro is meant.
        {u"EUROCONVERT(40.3399;'BEF')", 1},
        {u"EUROCONVERT(5;'dem';'DEM')", 5},
        {u"EUROCONVERTCASH(1;'EUR';'GRD')", 340},
        {u"EUROCONVERTCASH(1;'EUR';'PTE')", 200},
    });
}

TEST_F(EuroFunctionsTest, CodesOfOtherLengthsOrOutsideTheTableAreRefused) {
    Errors({
        {u"EUROCONVERT(1;'DM')", kStatusCalcBadArgument},
        {u"EUROCONVERT(1;'XYZ')", kStatusCalcBadArgument},
        {u"EUROCONVERT(1;'EUR';'DEMX')", kStatusCalcBadArgument},
        {u"EUROCONVERT(1;'')", kStatusCalcBadArgument},
    });
}

TEST(EuroRounding, HalvesGoAwayFromZero) {
    struct TCase {
        double amount, unit, rounded;
    };
    for (const TCase& k : {TCase{0.125, 0.05, 0.15}, TCase{-0.125, 0.05, -0.15}, TCase{24.9, 50, 0},
                           TCase{25, 50, 50}, TCase{-25, 50, -50}, TCase{0, 0.01, 0}}) {
        SCOPED_TRACE(k.amount);
        EXPECT_NEAR(CEuroGroup::RoundToUnit(k.amount, k.unit), k.rounded, 1e-9);
    }
}

} // namespace
