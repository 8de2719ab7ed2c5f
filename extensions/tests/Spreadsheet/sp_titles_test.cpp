// Title rows and columns: their counts set and removed with their cautions and limit, their
// sizes, the chain elements too small for them with the note the user gets, what is stored of
// them; and the texts that name columns, rows, planes, cells, ranges and names.
#include "extensions/tests/Spreadsheet/sheet_chain_fixture.h"

#include "core/number_text/arithmetic.h"
#include "core/kernel/class_list.h"
#include "core/lists/fixed_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "testing/test_paths.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "host/alerts/alert_log.h"
#include "runtime/hooks/alert_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Notes the alerts and cautions the user would see; a caution is always accepted.
class TNotedAlerts final : public IAlertWindows {
public:
    void ShowHideProgress(bool) override {}
    void ShowCaution(uint32_t, CObject*, const CStr& text, const CStr&, const CStr&,
                     bool) override {
        cautions.push_back(text.ToUTF8());
    }
    void ShowAlert(uint32_t, const CStr* text, CObject*) override {
        alerts.push_back(text ? text->ToUTF8() : std::string());
    }
    CObject* PoseModalWindow(uint32_t, CObject*) override { return nullptr; }
    int32_t AskUser(uint32_t, CObject*, CObject*) override { return 0; }
    std::vector<std::string> cautions;
    std::vector<std::string> alerts;
};

class SpTitlesTest : public SheetChainTest {
protected:
    void SetUp() override {
        SheetChainTest::SetUp();
        PinUILanguage("EN");
        domains = new TTestDomainList(TestBuildPath("program/Resources"));
        domainBefore = SpModuleDomain();
        __QuibExtInit(domains->Add("Spreadsheet"));
        windowsBefore = SetAlertWindows(&noted);
        ClearHostAlertLog();
    }
    void TearDown() override {
        SetAlertWindows(windowsBefore);
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        __QuibExtInit(domainBefore);
        delete domains;
        PinUILanguage("");
        SheetChainTest::TearDown();
    }
    // Every text the user was shown: cautions as windows or as message boxes, and alerts.
    std::vector<std::string> Shown() {
        std::vector<std::string> all = noted.cautions;
        for (const THostAlertEntry& e : HostAlertLog())
            if (e.kind == THostAlertKind::kMessageBox) all.push_back(e.text);
        all.insert(all.end(), noted.alerts.begin(), noted.alerts.end());
        return all;
    }
    void Forget() {
        noted.cautions.clear();
        noted.alerts.clear();
        ClearHostAlertLog();
    }
    static bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    TNotedAlerts noted;
    IAlertWindows* windowsBefore = nullptr;
    TTestDomainList* domains = nullptr;
    CDomain* domainBefore = nullptr;
};

// More than 25 titles are cautioned (25 are not); more than 15000 are refused before anything
// changes; 0 removes them.
TEST_F(SpTitlesTest, ManyTitlesAreCautionedAndTooManyRefused) {
    struct Case {
        int count;
        int dimension;
        int32_t thrown;
        bool cautioned;
        int16_t rows, columns; // afterwards
    } const cases[] = {
        {25, 1, 0, false, 25, 0},       {26, 1, 0, true, 26, 0},
        {26, 0, 0, true, 26, 26},       {15001, 1, kStatusSpTooManyTitles, false, 26, 26},
        {15000, 0, 0, true, 26, 15000}, {0, 1, 0, false, 0, 15000},
        {0, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.dimension ? " rows" : " columns"));
        Forget();
        EXPECT_EQ(
            SpThrownStatus([&] { sheet->CreateTitleRowCol(c.count, c.dimension, false, false); }),
            c.thrown);
        EXPECT_EQ(Mentions(Shown(), "title rows or columns take much of every page"), c.cautioned);
        EXPECT_EQ(sheet->GetMaxTitleRows(), c.rows);
        EXPECT_EQ(sheet->GetMaxTitleColumns(), c.columns);
    }
}

// The total sizes of the titles follow the sizes of their lines.
TEST_F(SpTitlesTest, TheTitleSizesFollowTheirLines) {
    EXPECT_EQ(sheet->GetMaxTitleHeight(), 0);
    sheet->CreateTitleRowCol(2, 1, true, true);
    sheet->CreateTitleRowCol(3, 0, true, true);
    EXPECT_EQ(sheet->GetMaxTitleHeight(), IntToFixed(40));
    EXPECT_EQ(sheet->GetMaxTitleWidth(), IntToFixed(150));
    TColRowForm form;
    sheet->GetColRowForm(2, true, &form, false);
    form.size = IntToFixed(35);
    sheet->SetColRowForm(2, 3, true, form);
    EXPECT_EQ(sheet->GetMaxTitleHeight(), IntToFixed(55));
    sheet->GetColRowForm(1, false, &form, false);
    form.flags |= kColRowHidden;
    sheet->SetColRowForm(1, 2, false, form);
    EXPECT_EQ(sheet->GetMaxTitleWidth(), IntToFixed(100));
    // A line after the titles leaves them as they are.
    sheet->GetColRowForm(3, true, &form, false);
    form.size = IntToFixed(90);
    sheet->SetColRowForm(3, 4, true, form);
    EXPECT_EQ(sheet->GetMaxTitleHeight(), IntToFixed(55));
}

// Merged cells that the border of the new title band cuts are cautioned and dissolved; those
// wholly inside or outside it stay. Undo brings the old count back.
TEST_F(SpTitlesTest, MergedCellsTheTitleBorderCutsAreDissolvedAndUndoBringsTheCountBack) {
    const T3DRange across = T3DRange::Of(1, 2, 1, 3, 5, 2); // rows 2..4
    const T3DRange inside = T3DRange::Of(4, 1, 1, 6, 3, 2); // rows 1..2
    const T3DRange below = T3DRange::Of(1, 6, 1, 3, 8, 2);  // rows 6..7
    for (const T3DRange& r : {across, inside, below})
        sheet->CreateUnion(r, true);
    const size_t steps = undo->Undoers().size();
    sheet->CreateTitleRowCol(3, 1, false, false);
    EXPECT_TRUE(Mentions(Shown(), "1 merged cells are cut apart"));
    T3DRange got;
    EXPECT_EQ(sheet->IsCellInUnion({1, 2, 1}, &got), 0);
    EXPECT_GT(sheet->IsCellInUnion({4, 1, 1}, &got), 0);
    EXPECT_GT(sheet->IsCellInUnion({1, 6, 1}, &got), 0);
    EXPECT_EQ(sheet->GetMaxTitleRows(), 3);
    ASSERT_EQ(undo->Undoers().size(), steps + 1);
    undo->Undo();
    EXPECT_EQ(sheet->GetMaxTitleRows(), 0);
    EXPECT_GT(sheet->IsCellInUnion({1, 2, 1}, &got), 0);
    undo->Redo();
    EXPECT_EQ(sheet->GetMaxTitleRows(), 3);
}

// A chain element one column wide shows the title columns that fit beside that column, gets an
// entry of the title list and the user is told once; widening it takes the entry away. The
// entries are stored with the sheet.
TEST_F(SpTitlesTest, AnElementTooNarrowForTheTitlesShowsThoseThatFitAndTheUserIsTold) {
    // Three title columns of 50 points; the element is 130 wide and continues to the right.
    CPipeline* chain = MakeChain({{130, 200}, {400, 200}}, {{0, 2}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    Forget();
    sheet->CreateTitleRowCol(3, 0, false, false);
    // Beside its one column (4) the element has room for one whole title column.
    EXPECT_EQ(Cells(chain, 1).colStart, 4);
    EXPECT_EQ(Cells(chain, 1).colEnd, 5);
    T3DRange range;
    EXPECT_EQ(sheet->CalcViewTitleSizeAndRange(slot, 1, 1, &range), IntToFixed(50));
    EXPECT_EQ(range.colEnd, 2);
    EXPECT_EQ(sheet->GetTitleWarningCount(0, -1), 1);
    EXPECT_EQ(sheet->GetTitleWarningCount(slot, 0), 1);
    EXPECT_EQ(sheet->GetTitleWarningCount(slot, 1), 0);
    int64_t size = 0;
    sheet->GetTitleSizeAndRange(&range, &size, slot, 1, 1);
    EXPECT_EQ(size, IntToFixed(50));
    EXPECT_EQ(range.colStart, 1);
    EXPECT_EQ(range.colEnd, 2);
    EXPECT_EQ(range.rowStart, 1);
    EXPECT_TRUE(Mentions(noted.alerts, "1 containers are too small to show all title rows"));
    const size_t told = noted.alerts.size();
    // The same count again tells nothing new.
    sheet->ShowTitleWarning(1, 0, -1);
    EXPECT_EQ(noted.alerts.size(), told);

    // Stored and read back, the entry is there.
    sheet->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    C3DimTree::InvalidateCache();
    sheet = static_cast<CSpContents*>(*cluster);
    ASSERT_TRUE(CObject::IsA(sheet, kCSpContentsClassTag));
    ASSERT_NE(sheet->TitleList(), nullptr);
    ASSERT_EQ(sheet->TitleList()->Count(), 1);
    uint8_t entry[12];
    sheet->TitleList()->GetAt(1, entry);
    int16_t at[3];
    Fixed stored = 0;
    std::memcpy(at, entry + 2, sizeof at);
    std::memcpy(&stored, entry + 8, sizeof stored);
    EXPECT_EQ(entry[0], 0);
    EXPECT_EQ(at[0], slot);
    EXPECT_EQ(at[1], 1);
    EXPECT_EQ(at[2], 1);
    EXPECT_EQ(stored, IntToFixed(50));
    EXPECT_EQ(sheet->GetMaxTitleColumns(), 3);

    // Wide enough for all three titles beside its column, the element has no entry.
    TPipeElement e;
    chain->GetAt(1, nullptr, &e, true);
    e.extent.x = IntToFixed(260);
    chain->PutAt(1, e);
    sheet->CalcViewTitleSizeAndRange(slot, 1, 3, &range);
    EXPECT_EQ(sheet->GetTitleWarningCount(0, -1), 0);
    EXPECT_EQ(range.colEnd, 4);
    // Removing the titles frees the list.
    sheet->CreateTitleRowCol(0, 0, false, false);
    EXPECT_EQ(sheet->TitleList(), nullptr);
}

// A container view of a chain element gets title views of the titles that element shows, and a
// body view of its own cells.
TEST_F(SpTitlesTest, AChainElementsViewGetsTitleViewsAndABody) {
    CPipeline* chain = MakeChain({{200, 200}, {200, 200}}, {{2, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    CSpView* view = ElementView(slot, 2, IntToFixed(200), IntToFixed(200));
    sheet->FixViewRanges(slot);
    sheet->CreateTitleRowCol(1, 1, true, false);
    sheet->CreateTitleRowCol(1, 0, true, false);
    ASSERT_TRUE(view->HasLinkedTitleView());
    CSpView* top = view->TitlePane(kSpPaneTop);
    CSpView* left = view->TitlePane(kSpPaneLeft);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(view->TitlePane(kSpPaneCorner), nullptr);
    EXPECT_EQ(view->TitleSize(), TPoint(IntToFixed(50), IntToFixed(20)));
    // The title rows' view shows row 1 over the element's columns after the title column.
    EXPECT_EQ(top->VisibleRange().rowStart, 1);
    EXPECT_EQ(top->VisibleRange().rowEnd, 2);
    EXPECT_EQ(top->VisibleRange().colStart, 2);
    EXPECT_EQ(left->VisibleRange().colEnd, 2);
    EXPECT_EQ(left->VisibleRange().rowStart, Cells(chain, 2).rowStart);
    CSpView* body = view->BodyPane();
    ASSERT_NE(body, view);
    EXPECT_EQ(body->VisibleRange().rowStart, Cells(chain, 2).rowStart);
    // A view the sheet makes for the other element is such a frame from the start.
    const TPoint size(IntToFixed(200), IntToFixed(200));
    CView* made = sheet->CreateView(kViewKindContainer, slot, 1, nullptr, &size, nullptr);
    ASSERT_TRUE(CObject::IsA(made, kCSpViewClassTag));
    shown.push_back(made);
    auto* other = static_cast<CSpView*>(made);
    EXPECT_TRUE(other->HasLinkedTitleView());
    EXPECT_EQ(other->BodyPane()->VisibleRange().rowStart, Cells(chain, 1).rowStart);
    EXPECT_EQ(Cells(chain, 1).rowStart, 2);
    // Without titles the element's view shows its cells itself again.
    sheet->CreateTitleRowCol(0, 1, true, false);
    EXPECT_EQ(view->TitlePane(kSpPaneTop), nullptr);
    EXPECT_NE(view->TitlePane(kSpPaneLeft), nullptr);
    sheet->CreateTitleRowCol(0, 0, true, false);
    EXPECT_FALSE(view->HasLinkedTitleView());
}

// ---- reference texts ----

std::string Text(const CStr& s) {
    return s.ToUTF8();
}

TEST_F(SpTitlesTest, ColumnsRowsAndPlanesAreNamedInBothNotations) {
    struct Column {
        int16_t number;
        const char* letters;
    } const columns[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {28, "AB"}, {52, "AZ"},
                         {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {0, ""},    {-3, ""}};
    for (const Column& c : columns) {
        CStr out;
        CSpContents::ColumnRowTitle(c.number, &out, false, false);
        EXPECT_EQ(Text(out), c.letters) << c.number;
    }
    CStr out;
    CSpContents::ColumnRowTitle(28, &out, false, true);
    EXPECT_EQ(Text(out), "28");
    CSpContents::ColumnRowTitle(28, &out, true, false);
    EXPECT_EQ(Text(out), "28");
    struct Plane {
        int plane;
        bool absolute;
        int base;
        bool rc;
        const char* text;
    } const planes[] = {
        {1, false, 0, false, ""},
        {2, false, 0, false, "[2]"},
        {2, true, 0, false, "[2]"},
        {2, true, 1, false, "[$2]"},
        {3, false, 3, false, ""},
        {3, true, 3, false, "[$3]"},
        {5, false, 3, true, "P[2]"},
        {5, true, 3, true, "P5"},
        {3, false, 3, true, ""},
        {kSpWholeStart, false, 1, false, "[]"},
        {kSpWholeStart, false, 1, true, "P[]"},
    };
    for (const Plane& p : planes) {
        CSpContents::PlaneTitle(p.plane, p.absolute, p.base, p.rc, &out, false);
        EXPECT_EQ(Text(out), p.text)
            << p.plane << " " << p.absolute << " " << p.base << " " << p.rc;
    }
}

TEST_F(SpTitlesTest, CellsAndRangesAreNamedRelativeToTheirBaseOrAbsolute) {
    T3DCoords base(3, 3, 1);
    struct Cell {
        T3DCoords cell;
        uint16_t flags;
        uint16_t notation;
        bool withBase;
        const char* text;
    } const cells[] = {
        {{3, 5, 1}, 0, 1, true, "R[2]C"},    {{3, 3, 1}, 0, 1, true, "RC"},
        {{3, 5, 1}, 0x3, 1, true, "R5C3"},   {{1, 5, 1}, 0x2, 1, true, "R5C[-2]"},
        {{3, 5, 1}, 0, 1, false, "R5C3"},    {{3, 5, 1}, 0x3, 0, true, "$C$5"},
        {{3, 5, 1}, 0x1, 0, true, "$C5"},    {{3, 5, 2}, 0, 0, true, "[2]C5"},
        {{3, 5, 2}, 0x4, 0, true, "[$2]C5"},
    };
    for (const Cell& c : cells) {
        CStr out;
        CSpContents::CellTitle(&c.cell, c.flags, &out, c.notation, c.withBase ? &base : nullptr);
        EXPECT_EQ(Text(out), c.text) << c.text;
    }
    struct Range {
        T3DRange range;
        uint16_t flags;
        uint16_t notation;
        const char* text;
    } const ranges[] = {
        {T3DRange::Of(2, kSpWholeStart, 1, 5, kSpWholeEnd, 2), 0, 0, "B:D"},
        {T3DRange::Of(kSpWholeStart, 4, 1, kSpWholeEnd, 7, 2), 0, 0, "4:6"},
        {T3DRange::Of(1, 1, 1, 3, 4, 2), 0x3F & ~0x24, 0, "$A$1:$B$3"},
        {T3DRange::Of(1, 1, 1, 3, 4, 2), 0, 1, "R[-2]C[-2]:RC[-1]"},
        {T3DRange::Of(2, kSpWholeStart, 1, 5, kSpWholeEnd, 2), 0x9, 1, "C2:C4"},
    };
    for (const Range& r : ranges) {
        CStr out;
        CSpContents::RangeTitle(&r.range, r.flags, &out, r.notation, &base);
        EXPECT_EQ(Text(out), r.text) << r.text;
    }
}

TEST_F(SpTitlesTest, ANamedRangeIsNamedByItsNameAndAnUnknownOneByTheError) {
    TRefRange ref;
    ref.InitFrom(T3DRange::Of(1, 1, 1, 3, 3, 2));
    ASSERT_GT(sheet->CreateMarker(ref, CStr("Prices")), 0);
    CSpNameDict* names = sheet->NameDict(false);
    ASSERT_NE(names, nullptr);
    const int32_t index = names->FindName(CStr("Prices"));
    ASSERT_GT(index, 0);
    CStr out;
    sheet->NamedRangeTitle(index, 0, &out, 0);
    EXPECT_EQ(Text(out), "Prices");
    sheet->NamedRangeTitle(index + 40, 0, &out, 0);
    CStr error;
    TArithmetic::ErrorToText(kSpNameErrorText, &error);
    EXPECT_EQ(Text(out), Text(error));
    EXPECT_EQ(Text(out).find("Prices"), std::string::npos);
}

} // namespace
