// Cells pasted into a chart of a document, with the program's chart module: how the block is
// cut into series (names, categories, the direction), the cap of copied values, the reuse of
// the last layout, linked blocks made into formula links of the cells' ranges, the set-data
// messages and their target check, and a pasted chart saved and read back.
#include "components/cell_data/cell_data_interface.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/model/chart_undoer.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "calc/calculator/calc_interface.h"
#include "extensions/Chartwork/model/cell_data_paste.h"
#include "extensions/Chartwork/model/calc_interface.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/tests/Chartwork/fake_formula_service.h"
#include "storage/item_addresses/address.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

// A cell of a test block: empty, a number or a text.
using TCell = std::variant<std::monostate, double, std::u16string>;
using TBlock = std::vector<std::vector<TCell>>;

// A block of cells as a sheet offers it; linked, it makes references (numbered from 1) on the
// object that stands for its sheet and records the cells each one names.
class CTableCells : public CCellDataInterface {
public:
    CTableCells(TBlock rows, bool linked)
        : CCellDataInterface(nullptr), rows(std::move(rows)), linked(linked) {}
    void GetSourceSize(int16_t* columns, int16_t* count, int16_t* planes) override {
        size_t widest = 0;
        for (const auto& r : rows)
            widest = std::max(widest, r.size());
        if (columns) *columns = static_cast<int16_t>(widest);
        if (count) *count = static_cast<int16_t>(rows.size());
        if (planes) *planes = 1;
    }
    bool GetCellValue(int16_t column, int16_t row, TValue* out) override {
        const TCell* cell = At(column, row);
        if (!cell || std::holds_alternative<std::monostate>(*cell)) return false;
        if (const double* d = std::get_if<double>(cell))
            out->Set(kTypeDouble, d, sizeof *d, false);
        else
            *out = CgTextValue(std::get<std::u16string>(*cell).c_str());
        return true;
    }
    uint32_t GetTypeOfCell(int16_t column, int16_t row) override {
        const TCell* cell = At(column, row);
        if (!cell || std::holds_alternative<std::monostate>(*cell)) return 0;
        return std::holds_alternative<double>(*cell) ? kCellDataTypeNumber : kCellDataTypeText;
    }
    uint32_t GetTypeOfRange(int16_t c1, int16_t r1, int16_t c2, int16_t r2) override {
        uint32_t common = 0;
        for (int16_t r = r1; r <= r2; ++r)
            for (int16_t c = c1; c <= c2; ++c) {
                const uint32_t t = GetTypeOfCell(c, r);
                if (t == 0) continue;
                if (common != 0 && t != common) return kCellDataTypeMixed;
                common = t;
            }
        return common == 0 ? kCellDataTypeMixed : common;
    }
    bool CanCreateReferences() override { return linked; }
    void CreateReference(TAddress* out, int16_t c1, int16_t r1, int16_t c2, int16_t r2) override {
        references.push_back({c1, r1, c2, r2});
        *out = TAddress(home ? home : static_cast<CObject*>(this),
                        static_cast<uint32_t>(references.size()));
    }
    void CreateReference(TAddress* out, int16_t column, int16_t row) override {
        CreateReference(out, column, row, column, row);
    }
    void FreeReference(TAddress* address) override {
        ++freed;
        *address = TAddress();
    }
    CCellDataInterface* AcquireNextCellDataInterface() override {
        if (!next) return nullptr;
        next->AddRef();
        CCellDataInterface* answer = next;
        return answer;
    }

    struct TRange {
        int16_t c1, r1, c2, r2;
        bool operator==(const TRange&) const = default;
    };
    TBlock rows;
    bool linked;
    std::vector<TRange> references;
    int32_t freed = 0;
    CCellDataInterface* next = nullptr; // not held
    CObject* home = nullptr;            // where the references lie (this block without one)

private:
    const TCell* At(int16_t column, int16_t row) const {
        if (row < 1 || row > static_cast<int16_t>(rows.size())) return nullptr;
        const auto& r = rows[static_cast<size_t>(row - 1)];
        if (column < 1 || column > static_cast<int16_t>(r.size())) return nullptr;
        return &r[static_cast<size_t>(column - 1)];
    }
};

TBlock Numbers(int16_t rows, int16_t columns) {
    TBlock block(static_cast<size_t>(rows));
    for (int16_t r = 0; r < rows; ++r)
        for (int16_t c = 0; c < columns; ++c)
            block[static_cast<size_t>(r)].push_back(double(r * 1000 + c));
    return block;
}

class CellDataPasteTest : public ChartDocumentFileTest {
protected:
    CellDataPasteTest() : ChartDocumentFileTest("cell_data_paste.vdoc") {}
    void SetUp() override {
        ChartDocumentFileTest::SetUp();
        modules.Add("Chartwork", TestBuildPath("program/Resources"));
        module = new CGModule;
        module->BuildLists();
        chart = NewChart();
        ASSERT_NE(chart, nullptr);
        chart->SetNoteHook([this](int16_t n) { notes.push_back(n); });
    }
    void TearDown() override {
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        if (chart) chart->SetNoteHook(nullptr);
        module->Release();
        ChartDocumentFileTest::TearDown();
    }
    // Pastes the block (unlinked unless asked) with the options of a new chart.
    int32_t Paste(TBlock block, bool linked = false, uint32_t options = kCgPasteNewChart,
                  CObject* home = nullptr) {
        TempRef<CTableCells> cells(new CTableCells(std::move(block), linked));
        cells->home = home;
        cells->AddRef();
        last.Attach(cells.Get());
        return chart->CGCellDataPaste(nullptr, cells.Get(), nullptr, nullptr, options);
    }
    int32_t Count() const { return chart->CountSeries(3); }
    CGSeries* Series(int32_t i) const { return chart->QuickGetCGSeries(i, 3); }
    int32_t Values(int32_t i) const {
        CGValueList* list = Series(i) ? Series(i)->ValueList(kListTagSeriesY) : nullptr;
        return list ? list->Count() : 0;
    }
    double Value(int32_t i, int32_t n) const {
        double d = std::nan("");
        Series(i)->GetNumAt(kListTagSeriesY, n, &d, nullptr);
        return d;
    }
    std::vector<std::u16string> Categories() {
        std::vector<std::u16string> out;
        auto* list = dynamic_cast<CGTextValueList*>(chart->GetValueList(kListTagCategories, 0));
        for (int32_t i = 1; list && i <= list->Count(); ++i) {
            TempRef<CStr> text(new CStr());
            list->GetTextAt(i, text.Get(), 0);
            out.push_back(text->ToUTF16());
        }
        return out;
    }
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> out;
        for (int32_t i = 1; i <= Count(); ++i)
            out.push_back(Series(i)->NameText());
        return out;
    }

    TTestDomainList modules{ProgramResourceFolder()};
    CGModule* module = nullptr;
    CGContents* chart = nullptr;
    TempRef<CTableCells> last;
    std::vector<int16_t> notes;
};

// The layouts of a block, as a user lays out a table: the series, their lengths and names, and
// the category names.
TEST_F(CellDataPasteTest, TheBlockIsCutIntoSeriesByTheTypesOfItsFirstRowAndColumn) {
    struct TCase {
        const char* what;
        TBlock block;
        int32_t series;
        int32_t values;
        std::vector<std::u16string> names;
        std::vector<std::u16string> categories;
        bool inRows;
    };
    // Texts in the first column of 3 rows by 10 columns.
    TBlock rowsNamed = Numbers(3, 10);
    rowsNamed[0][0] = u"a";
    rowsNamed[1][0] = u"b";
    rowsNamed[2][0] = u"c";
    // Texts in the first row of 10 rows by 3 columns.
    TBlock columnsNamed = Numbers(10, 3);
    columnsNamed[0] = {u"x", u"y", u"z"};
    // Two columns: category texts beside numbers.
    TBlock twoColumns = {{u"north", 4.0}, {u"south", 5.0}, {u"east", 6.0}};
    // A header row over three columns of numbers beside a column of category names.
    TBlock table = {{std::monostate{}, u"A", u"B", u"C"},
                    {u"Q1", 1.0, 2.0, 3.0},
                    {u"Q2", 4.0, 5.0, 6.0},
                    {u"Q3", 7.0, 8.0, 9.0},
                    {u"Q4", 1.0, 1.0, 1.0}};
    const std::vector<TCase> cases = {
        {"names in the first column", rowsNamed, 3, 9, {u"a", u"b", u"c"}, {}, true},
        {"names in the first row", columnsNamed, 3, 9, {u"x", u"y", u"z"}, {}, false},
        {"categories beside numbers",
         twoColumns,
         1,
         3,
         {u""},
         {u"north", u"south", u"east"},
         false},
        {"a table with a header row",
         table,
         3,
         4,
         {u"A", u"B", u"C"},
         {u"Q1", u"Q2", u"Q3", u"Q4"},
         false},
        {"numbers only", Numbers(4, 6), 4, 6, {u"", u"", u"", u""}, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        chart = NewChart();
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(Paste(c.block), 0);
        ASSERT_EQ(Count(), c.series);
        for (int32_t i = 1; i <= Count(); ++i)
            EXPECT_EQ(Values(i), c.values) << i;
        std::vector<std::u16string> names = Names();
        // A series without a name from the cells keeps its default name.
        for (size_t i = 0; i < names.size(); ++i)
            if (c.names[i].empty()) names[i].clear();
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(Categories(), c.categories);
        EXPECT_EQ((chart->LastPasteOptions() & kCgPasteSeriesInRows) != 0, c.inRows);
        EXPECT_NE(chart->GetType(), nullptr) << "the chart takes the kind of its gallery entry";
    }
}

TEST_F(CellDataPasteTest, TheValuesOfASeriesComeInTheirOrder) {
    TBlock table = {{u"", u"A", u"B"}, {u"Q1", 1.5, 2.5}, {u"Q2", 3.5, std::monostate{}}};
    table[0][0] = std::monostate{};
    ASSERT_EQ(Paste(table), 0);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Value(1, 1), 1.5);
    EXPECT_EQ(Value(1, 2), 2.5);
    EXPECT_EQ(Value(2, 1), 3.5);
    EXPECT_TRUE(std::isnan(Value(2, 2))) << "an empty cell is an empty value";
}

TEST_F(CellDataPasteTest, CopiedValuesAreCutAtAHundredAndTheUserIsTold) {
    ASSERT_EQ(Paste(Numbers(3, 150)), 0);
    ASSERT_EQ(Count(), 3);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(Values(i), 100) << i;
    EXPECT_EQ(Value(2, 100), 1099.0);
    EXPECT_EQ(notes, std::vector<int16_t>{kCgNoteValuesCut});
}

TEST_F(CellDataPasteTest, ALinkedBlockLinksEveryLineToItsCellsWithoutCap) {
    auto* service = new CFakeFormulaService;
    CMivoService::RegisterService(service, kServiceCalculator);
    service->Release();
    TBlock block = Numbers(4, 151);
    block[0][0] = std::monostate{};
    for (int16_t c = 1; c < 151; ++c)
        block[0][static_cast<size_t>(c)] = u"cat";
    for (int16_t r = 1; r < 4; ++r)
        block[static_cast<size_t>(r)][0] = u"name";
    // References into the chart's own document.
    ASSERT_EQ(Paste(block, true, kCgPasteNewChart, chart), 0);
    ASSERT_EQ(Count(), 3);
    EXPECT_TRUE(notes.empty()) << "nothing is cut of a linked block";
    // The categories line, then per series its name cell and its values along the row.
    using R = CTableCells::TRange;
    const std::vector<R> expected = {{2, 1, 151, 1}, {1, 2, 1, 2}, {2, 2, 151, 2}, {1, 3, 1, 3},
                                     {2, 3, 151, 3}, {1, 4, 1, 4}, {2, 4, 151, 4}};
    // (Each reader first tries a reference of the top-left cell to see where the cells lie.)
    std::vector<R> made;
    for (const R& r : last->references)
        if (!(r == R{1, 1, 1, 1})) made.push_back(r);
    EXPECT_EQ(made, expected);
    EXPECT_EQ(last->freed, static_cast<int32_t>(last->references.size()))
        << "every reference is freed";
    int32_t fromAddress = 0;
    for (const THeard& h : service->heard)
        if (h.message == CFakeFormulaService::kMsgCgFromAddress) ++fromAddress;
    EXPECT_EQ(fromAddress, 7) << "each reference became a formula of the cells";

    // References into no document of the chart's: the cells are copied, cut at a hundred.
    chart = NewChart();
    ASSERT_EQ(Paste(block, true), 0);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Values(1), 100);
    EXPECT_EQ(Value(1, 1), 1001.0);
    EXPECT_EQ(Categories().size(), 100u);
}

// The category names of a linked block arrive as the result of their formula, as the series'
// values do: the chart takes them as its categories, and a later result replaces them.
TEST_F(CellDataPasteTest, ALinkedCategoryLineTakesTheNamesItsFormulaGives) {
    auto* service = new CFakeFormulaService;
    CMivoService::RegisterService(service, kServiceCalculator);
    service->Release();
    ASSERT_EQ(Paste({{u"Q1", 10.0}, {u"Q2", 20.0}, {u"Q3", 30.0}}, true, kCgPasteNewChart, chart),
              0);
    ASSERT_EQ(Count(), 1);
    CGReferenceList* references = chart->ReferenceList();
    const int32_t entry = references->AddReference(chart->SelObject(), kListTagCategories);
    const auto arrive = [&](std::initializer_list<const char16_t*> names) {
        TValueList result;
        for (const char16_t* name : names) {
            TempRef<CStr> text(new CStr(name));
            TValue value;
            value.Set(text.Get(), kTypeCStr);
            result.AddElement(&value, true);
        }
        chart->CalcInterface()->SetFormulaValue(static_cast<uint32_t>(entry), &result, nullptr,
                                                nullptr, 0);
    };
    arrive({u"Q1", u"Q2", u"Q3"});
    EXPECT_EQ(Categories(), (std::vector<std::u16string>{u"Q1", u"Q2", u"Q3"}));
    arrive({u"Q1", u"Summer", u"Q3"});
    EXPECT_EQ(Categories(), (std::vector<std::u16string>{u"Q1", u"Summer", u"Q3"}));
    references->DeleteAt(entry);
}

TEST_F(CellDataPasteTest, CellsThatMakeNoSeriesLeaveTheChartEmptyAndTellTheUser) {
    ASSERT_EQ(Paste({}), 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(notes, std::vector<int16_t>{kCgNoteNoSeries});
}

TEST_F(CellDataPasteTest, APasteThatReusesTheLayoutKeepsSeriesInColumns) {
    // The last paste ran its series down the columns.
    ASSERT_EQ(Paste(Numbers(10, 3)), 0);
    ASSERT_EQ(chart->LastPasteOptions() & kCgPasteSeriesInRows, 0u);
    chart = NewChart();
    chart->SetLastPasteOptions(kCgPasteFirstColumnNumeric | kCgPasteFirstRowNumeric);
    // A wide block, which alone would make a series per row.
    ASSERT_EQ(Paste(Numbers(3, 10), false, kCgPasteNewChart | kCgPasteReuseLayout), 0);
    EXPECT_EQ(Count(), 10);
    EXPECT_EQ(Values(1), 3);
    // Detected anyway: one series per row.
    chart = NewChart();
    chart->SetLastPasteOptions(0);
    ASSERT_EQ(
        Paste(Numbers(3, 10), false, kCgPasteNewChart | kCgPasteReuseLayout | kCgPasteDetectAnyway),
        0);
    EXPECT_EQ(Count(), 3);
}

TEST_F(CellDataPasteTest, TheChartsOwnCellsComeThroughTheSetDataMessages) {
    TempRef<CTableCells> cells(new CTableCells({{u"a", 1.0, 2.0}, {u"b", 3.0, 4.0}}, false));
    // From the object a token names: its cells for the token's part.
    class CHolder : public CObject {
    public:
        explicit CHolder(CCellDataInterface* cells) : cells(cells) {}
        int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
            if (tag != kCCellDataInterfaceClassTag) return kStatusNotAvailable;
            out->Set(cells, kCCellDataInterfaceClassTag);
            return 0;
        }
        CCellDataInterface* cells;
    };
    TempRef<CHolder> holder(new CHolder(cells.Get()));
    TToken source(holder.Get(), nullptr);
    TToken target(chart, nullptr);
    EXPECT_EQ(chart->SetDataFromToken(nullptr, &target, nullptr, kCgDataCells, nullptr),
              kStatusCgNoData);
    ASSERT_EQ(chart->SetDataFromToken(nullptr, &target, &source, kCgDataCells, nullptr), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"b"}));
    // A target naming a part that is no cell address of the chart is refused.
    TValue part(kTypeInt32, 5u);
    TToken wrong(chart, &part);
    EXPECT_ERROR_STATUS(chart->SetDataFromToken(nullptr, &wrong, &source, kCgDataCells, nullptr),
                        kStatusCgBadPasteTarget);
    EXPECT_EQ(Count(), 2);
    // A transfer without cells gives no data; other kinds of data are not the chart's.
    EXPECT_EQ(chart->SetDataFromTransfer(nullptr, kCgDataCells, &target, nullptr), kStatusCgNoData);
    EXPECT_EQ(chart->SetDataFromTransfer(nullptr, kCgDataText, &target, nullptr), 0);
}

// Undoing a paste (its undo record, which Edit > Undo runs) takes the pasted series out of the
// chart, so that the chart is drawn without them; redoing puts them back in their order.
TEST_F(CellDataPasteTest, UndoingAPasteTakesItsSeriesOutOfTheChartAndRedoPutsThemBack) {
    TempRef<CTableCells> cells(new CTableCells({{u"a", 1.0, 2.0}, {u"b", 3.0, 4.0}}, false));
    TempRef<CGUndoer> undo(new CGUndoer(chart, 0, kCgUndoCreate, nullptr));
    ASSERT_EQ(chart->CGCellDataPaste(nullptr, cells.Get(), nullptr, undo.Get(), kCgPasteNewChart),
              0);
    ASSERT_EQ(Names(), (std::vector<std::u16string>{u"a", u"b"}));
    undo->UndoRedo();
    EXPECT_EQ(Count(), 0) << "the chart shows no pasted series";
    undo->UndoRedo();
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST_F(CellDataPasteTest, APastedChartIsSavedAndReadBack) {
    TBlock table = {{std::monostate{}, u"A", u"B", u"C"},
                    {u"Q1", 1.0, 2.0, 3.0},
                    {u"Q2", 4.0, 5.0, 6.0},
                    {u"Q3", 7.0, 8.0, 9.0},
                    {u"Q4", 1.0, 1.0, 2.0}};
    ASSERT_EQ(Paste(table), 0);
    const uint32_t options = chart->LastPasteOptions();
    chart->SetNoteHook(nullptr);
    chart = ChartAfterReopening();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(Categories(), (std::vector<std::u16string>{u"Q1", u"Q2", u"Q3", u"Q4"}));
    EXPECT_EQ(Value(3, 4), 2.0);
    EXPECT_EQ(chart->LastPasteOptions(), options);
    EXPECT_EQ(chart->DisplayFlags() & kDisplayPasting, 0) << "the paste flag is not kept";
}

} // namespace

// Another program's table on the clipboard is a tab-separated text: it makes the series a
// sheet's cells of the same layout make, and a paste of it is undone as one step.
TEST_F(CellDataPasteTest, ATabSeparatedTextMakesSeriesAsCellsDo) {
    ASSERT_EQ(PasteTabSepText(chart, nullptr, u"Q1\tQ2\tQ3\n10\t20\t15"), 0);
    // Two lines, texts over numbers: one series whose categories are the texts.
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Categories(), (std::vector<std::u16string>{u"Q1", u"Q2", u"Q3"}));
    ASSERT_EQ(Values(1), 3);
    EXPECT_EQ(Value(1, 1), 10);
    EXPECT_EQ(Value(1, 2), 20);
    EXPECT_EQ(Value(1, 3), 15);

    chart = NewChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(PasteTabSepText(chart, nullptr, u"\tA\tB\r\nQ1\t1.5\t2.5\r\nQ2\t3.5\t\r\n"), 0);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Q1", u"Q2"}));
    EXPECT_EQ(Categories(), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(Value(1, 2), 2.5);
    EXPECT_EQ(Value(2, 1), 3.5);
    EXPECT_TRUE(std::isnan(Value(2, 2))) << "an empty field is an empty value";

    chart = NewChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(PasteTabSepText(chart, nullptr, u""), kStatusCgNoData);
    EXPECT_EQ(Count(), 0);
}

// Undoing a paste into a chart that already holds series gives back the chart exactly: the
// series in their order, their names and values, and the category names; redo puts the pasted
// series back. The blocks differ in their layout (names, categories, series in rows).
TEST_F(CellDataPasteTest, UndoingAPasteIntoAChartWithSeriesGivesItBackExactly) {
    struct TState {
        std::vector<std::u16string> names;
        std::vector<std::vector<double>> values;
        std::vector<std::u16string> categories;
        // The state as text, so that values that are no numbers (empty cells) compare equal.
        std::string Text() const {
            std::ostringstream out;
            for (size_t i = 0; i < names.size(); ++i) {
                out << std::string(names[i].begin(), names[i].end()) << ":";
                for (const double d : values[i])
                    out << " " << d;
                out << "; ";
            }
            out << "categories:";
            for (const std::u16string& c : categories)
                out << " " << std::string(c.begin(), c.end());
            return out.str();
        }
    };
    const auto state = [this] {
        TState out{Names(), {}, Categories()};
        for (int32_t i = 1; i <= Count(); ++i) {
            std::vector<double> v;
            for (int32_t n = 1; n <= Values(i); ++n)
                v.push_back(Value(i, n));
            out.values.push_back(v);
        }
        return out;
    };
    struct TCase {
        const char* name;
        TBlock block;
    };
    const TCase cases[] = {
        {"named rows", {{u"a", 7.0, 8.0}, {u"b", 9.0, 10.0}}},
        {"numbers in columns", Numbers(4, 2)},
        {"names and categories", {{u"", u"p", u"q"}, {u"c1", 11.0, 12.0}, {u"c2", 13.0, 14.0}}},
    };
    for (const TCase& c : cases) {
        chart = NewChart();
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(Paste({{u"", u"k", u"l", u"m"},
                         {u"x", 1.0, 2.0, 3.0},
                         {u"y", 4.0, 5.0, 6.0},
                         {u"z", 0.5, 8.0, 9.0}}),
                  0);
        const TState before = state();
        ASSERT_EQ(before.names.size(), 3u) << c.name;
        TempRef<CTableCells> cells(new CTableCells(c.block, false));
        TempRef<CGUndoer> undo(new CGUndoer(chart, 0, kCgUndoCreate, nullptr));
        ASSERT_EQ(
            chart->CGCellDataPaste(nullptr, cells.Get(), nullptr, undo.Get(), kCgPasteEditedChart),
            0)
            << c.name;
        const TState pasted = state();
        ASSERT_NE(pasted.Text(), before.Text()) << c.name;
        undo->UndoRedo();
        EXPECT_EQ(state().Text(), before.Text()) << c.name;
        undo->UndoRedo();
        EXPECT_EQ(state().Text(), pasted.Text()) << c.name << ": redone";
    }
}
