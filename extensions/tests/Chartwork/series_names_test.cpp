// The names of series and the formulas of series: the default name from the module's texts, a
// name computed by a formula on a small test calculation, the chart without a formula service,
// and the value lists looked up by kind.
#include "calc/calculator/calc_interface.h"
#include "core/persistence/cluster.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/tests/Chartwork/fake_formula_service.h"
#include "testing/test_paths.h"

#include <optional>
#include <string>

namespace {

// Gives the default name the tests expect for an order number. The digits are plain ASCII, so each
// char widens directly to char16_t: Named(3) gives u"Series 3".
std::u16string Named(int32_t n) {
    std::u16string name = u"Series ";
    for (const char c : std::to_string(n))
        name += static_cast<char16_t>(c);
    return name;
}

// Each test gets a fresh chart and one initialised series that is not yet in the chart's series
// list. The fixture owns a reference to that series, so a test that releases it must also set the
// pointer to null.
class SeriesNamesTest : public ChartDocumentFileTest {
protected:
    SeriesNamesTest() : ChartDocumentFileTest("names.vld") {}
    void SetUp() override {
        ChartDocumentFileTest::SetUp();
        // The domain list has to exist before the module starts, because the module is given a
        // domain that lives in it. TearDown goes the other way: it starts the module with null
        // first and only then destroys the list.
        domains.emplace(ProgramResourceFolder());
        CgStartModule(domains->Add("Chartwork", TestBuildPath("program/Resources")));
        chart = NewChart();
        // A failed assertion leaves SetUp here with series still null, which is why TearDown tests
        // the pointer before using it.
        ASSERT_NE(chart, nullptr);
        series = new CGSeries(chart);
        series->Init();
    }
    void TearDown() override {
        // The fake service's callback captures this fixture and uses series, so the service is
        // unregistered before the series is released.
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        if (series) {
            series->FlattenExtra(kFlattenTakenOut, nullptr);
            series->Release();
        }
        CgStartModule(nullptr);
        domains.reset();
        ChartDocumentFileTest::TearDown();
    }
    // The fake service, registered: the series learns the formula it makes for its name.
    CFakeFormulaService* Service() {
        auto* service = new CFakeFormulaService;
        // The formula's number reaches the series through this callback, not through the return
        // value of CGSetFormulaText, which only tells the outcome.
        service->made = [this](int32_t f) { series->SetFormula(kSeriesNameTag, f); };
        CMivoService::RegisterService(service, kServiceCalculator);
        // The registration now keeps the service alive. The pointer returned is borrowed and can
        // be used until TearDown registers null in its place; callers must not release it.
        service->Release();
        return service;
    }
    int32_t SetNameFormula(const char16_t* text) {
        const TValue formula = Text(text);
        // The formula the series holds now goes in as the old one; it is 0 when the name has none.
        return CGSetFormulaText(chart, &formula, nullptr, series->GetFormula(kSeriesNameTag),
                                series, kSeriesNameTag);
    }
    // Entries count from 1, so a result of 0 or less means no link was found. That reads as no
    // uses, the same as a link whose uses were all given back.
    int32_t NameLinkUses() {
        CGReferenceList* references = chart->ReferenceList();
        const int32_t entry = references->FindReference(series, kSeriesNameTag);
        return entry > 0 ? references->UseCountAt(entry) : 0;
    }

    // Optional, so that it can be built after the base SetUp and destroyed before the base
    // TearDown.
    std::optional<TTestDomainList> domains;
    CGContents* chart = nullptr;
    CGSeries* series = nullptr;
};

TEST_F(SeriesNamesTest, ANewSeriesIsNamedWithItsOrderNumber) {
    series->SetFirstOrderNr(true);
    const int32_t first = series->OrderNr();
    EXPECT_GT(first, 0);
    EXPECT_EQ(series->NameText(), Named(first));
    // Without the flag only the number is taken.
    series->SetFirstOrderNr(false);
    // If the first call gave 1, the number is now 2 while the name still reads "Series 1".
    EXPECT_EQ(series->OrderNr(), first + 1);
    EXPECT_EQ(series->NameText(), Named(first));
}

TEST_F(SeriesNamesTest, ANameFromAFormulaFollowsTheCell) {
    CFakeFormulaService* service = Service();
    service->cells[u"A1"] = u"North";
    EXPECT_EQ(SetNameFormula(u"=A1"), kCgChanged);
    ASSERT_EQ(series->GetFormula(kSeriesNameTag), kFormulaMade);
    EXPECT_EQ(NameLinkUses(), 1) << "the formula holds one use of its link";
    series->CalcFormula(kSeriesNameTag);
    EXPECT_EQ(series->NameText(), u"North");
    service->cells[u"A1"] = u"South";
    // Tag 0 names no single formula, yet the name's formula is computed again and picks up the
    // changed cell.
    series->CalcFormula(0);
    EXPECT_EQ(series->NameText(), u"South");
    // An empty cell shows as the text of an empty result, never as the old name.
    service->cells.erase(u"A1");
    series->CalcFormula(kSeriesNameTag);
    EXPECT_NE(series->NameText(), u"South");
    EXPECT_FALSE(series->NameText().empty());
    // Setting formula 0 gives its link's use back.
    series->SetFormula(kSeriesNameTag, 0);
    EXPECT_EQ(series->GetFormula(kSeriesNameTag), 0);
    EXPECT_EQ(NameLinkUses(), 0);
    // Formula 0 reads as an empty text.
    TValue out;
    EXPECT_EQ(CGGetFormulaText(chart, &out, nullptr, series->GetFormula(kSeriesNameTag)), 0);
    // The text may come back bare or as the first element of a list, and both are accepted.
    // NthElement hands out a reference, released below only after the string, which belongs to the
    // element, has been read.
    TValue* first = out.Kind() == kKindList ? static_cast<TValueList&>(out).NthElement(1) : nullptr;
    auto* s = dynamic_cast<CStr*>((first ? first : &out)->ObjectPayload());
    EXPECT_TRUE(s && s->ToUTF16().empty());
    if (first) first->Release();
}

// Leaving the document, the series deletes its name's formula and those of its value lists.
TEST_F(SeriesNamesTest, ASeriesLeavingTheDocumentDeletesItsFormulas) {
    CFakeFormulaService* service = Service();
    EXPECT_EQ(SetNameFormula(u"=A1"), kCgChanged);
    CGValueList* values = series->GetValueList(kListTagSeriesY, false);
    ASSERT_NE(values, nullptr);
    // The number is set directly, without the service making a formula. The list's tag routes it
    // to the value list, whose Formula() is checked below.
    series->SetFormula(kListTagSeriesY, 9);
    // Forgets what was heard while the name's formula was made, so the two messages counted below
    // are the deletions alone: one for the name, one for the Y list.
    service->heard.clear();
    series->FlattenExtra(kFlattenTakenOut, nullptr);
    ASSERT_EQ(service->heard.size(), 2u);
    for (const THeard& h : service->heard)
        EXPECT_EQ(h.message, CFakeFormulaService::kMsgCgDelete);
    EXPECT_EQ(series->GetFormula(kSeriesNameTag), 0);
    EXPECT_EQ(values->Formula(), 0);
    // values is borrowed from the series, so it is checked before this release. The null pointer
    // then keeps TearDown from flattening and releasing the series a second time.
    series->Release();
    series = nullptr;
}

TEST_F(SeriesNamesTest, WithoutAFormulaServiceTheNameStaysAndSettingAnswersChanged) {
    series->SetFirstOrderNr(true);
    const std::u16string name = series->NameText();
    EXPECT_EQ(SetNameFormula(u"=A1"), kCgChanged);
    EXPECT_EQ(series->GetFormula(kSeriesNameTag), 0);
    EXPECT_EQ(NameLinkUses(), 0);
    series->CalcFormula(0);
    EXPECT_EQ(series->NameText(), name);
}

TEST_F(SeriesNamesTest, AnOwnerThatTakesNoFormulaAndAnUnpromotableTextAreRefused) {
    Service();
    series->SetObjectFlags(kSelNoFormula);
    const TValue formula = Text(u"=A1");
    EXPECT_ERROR_STATUS(CGSetFormulaText(chart, &formula, nullptr, 0, series, kSeriesNameTag),
                        kStatusCgNoFormulaHere);
    // With the flag cleared, the next refusal can only come from the text itself.
    series->SetObjectFlags(0);
    EXPECT_EQ(NameLinkUses(), 0);
    // A small-integer text that no manager promotes is refused before any link is made.
    int32_t five = 5;
    TValue small;
    small.Set(kTypeCgSmallInteger, &five, sizeof five, false);
    EXPECT_ERROR_STATUS(CGSetFormulaText(chart, &small, nullptr, 0, series, kSeriesNameTag),
                        kStatusCgBadFormulaText);
    EXPECT_EQ(NameLinkUses(), 0);
    // Without a service, setting a formula answers kCgChanged, so this confirms that both refusals
    // were given with one registered.
    EXPECT_TRUE(CMivoService::LookupService(kServiceCalculator) != nullptr);
}

TEST_F(SeriesNamesTest, AFormulaResultThatIsNoTextTakesItsTextForm) {
    TValue number;
    number.Set(kTypeInt32, uint32_t{42});
    // The result is handed to the series directly, so no service is needed: the integer 42 becomes
    // the name "42".
    EXPECT_EQ(series->SetFormulaValue(kSeriesNameTag, &number, nullptr), kSeriesNameTaken);
    EXPECT_EQ(series->NameText(), u"42");
}

TEST_F(SeriesNamesTest, ValueListsAreMadeByKindOnDemand) {
    EXPECT_EQ(series->CountValueLists(), 0);
    CGValueList* values = series->GetValueList(kListTagSeriesY, false);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(series->GetValueList(kListTagSeriesY, false), values) << "made once";
    EXPECT_EQ(values->Series(), series);
    const TGValue five = TGValue::Number(5.0);
    const TGValue seven = TGValue::Number(7.0);
    // The answer is the position the value took, counted from 1: 5 goes to position 1 and 7 to
    // position 2, so the sum below is 12.
    EXPECT_EQ(series->InsertValueInOrder(kListTagSeriesY, &five), 1);
    EXPECT_EQ(series->InsertValueInOrder(kListTagSeriesY, &seven), 2);
    EXPECT_TRUE(series->ValueListExists(kListTagSeriesY));
    TGValue second;
    series->GetValueFrom(kListTagSeriesY, 2, &second);
    EXPECT_EQ(second.Raw(), 7.0);
    double x = 0;
    EXPECT_TRUE(series->GetNumAt(kListTagSeriesY, 1, &x, nullptr));
    EXPECT_EQ(x, 5.0);
    double sum = 0;
    EXPECT_TRUE(series->GetSum(kListTagSeriesY, nullptr, &sum));
    EXPECT_EQ(sum, 12.0);
    EXPECT_EQ(series->NumOfValues(0, nullptr), 2);
}

// The entry between the main and the overlay series is named from the module's texts.
TEST_F(SeriesNamesTest, TheSeparatorIsNamedFromTheModulesTexts) {
    auto* type = new CGType(chart, kCGCategoryTypeClassTag);
    chart->SetType(type);
    type->Release();
    // The second argument chooses the group: 1 adds a main series, 2 an overlay one.
    chart->AddSeries(series, 1);
    auto* overlay = new CGSeries(chart);
    overlay->Init();
    chart->AddSeries(overlay, 2);
    overlay->Release();
    chart->GetType()->SetOptions(kTypeOverlay);
    chart->SetDisplayFlags(kDisplayNewChart);
    CGSeriesList* list = chart->SeriesList();
    ASSERT_TRUE(list->OverlayOn());
    TValue name;
    // The list for the user interface has one entry more than the series list. With one main and
    // one overlay series, FirstOverlay() is 2, and there entry 2 is the separator and entry 3 the
    // overlay series. So index 3 is the first beyond the plain list and index 4 the first beyond
    // this one.
    list->GetNameForUI(list->FirstOverlay(), &name);
    TValue* first =
        name.Kind() == kKindList ? static_cast<TValueList&>(name).NthElement(1) : nullptr;
    auto* s = dynamic_cast<CStr*>((first ? first : &name)->ObjectPayload());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToUTF16(), u"Overlay series");
    if (first) first->Release();
    // Lookups beyond the count answer null.
    EXPECT_EQ(list->GetCGSeriesByIndex(3), nullptr);
    EXPECT_EQ(list->GetSeriesForUI(4), nullptr);
}

} // namespace
