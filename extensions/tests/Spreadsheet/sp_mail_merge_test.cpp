// Mail merge in a sheet: which of its formulas make a document one that prints once per record,
// the field of the current record and the print flags it sets, a condition read for the record's
// row, and a sheet printed through a print job, one page per record with that record's name.
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_name_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "extensions/Spreadsheet/views/sp_print_handler.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "print/job/print_job.h"
#include "print/loops/mail_merge_loop.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SpMailMergeTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
        CSpFunctionGroup::Install();
        // The loop's recalculation is the test's: the recalculation thread is driven here.
        sRunning = this;
        TMailMergeCalculation calc = CMailMergeLoop::Calculation();
        calc.finishCalculation = [](CDocument*) { sRunning->Run(); };
        before = CMailMergeLoop::SetCalculation(calc);
    }
    void TearDown() override {
        CMailMergeLoop::SetCalculation(before);
        sRunning = nullptr;
        CMailMergeLoop::sPrintCycle = 0;
        CSpFunctionGroup::Uninstall();
        CCalcFunctionGroup::Uninstall();
        FormulaSheetTest::TearDown();
    }
    void SetText(const T3DCoords& cell, const std::u16string& text) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    std::u16string TextIn(const T3DCoords& cell) {
        TValue v;
        sheet->GetCell(cell, &v);
        if (v.IsEmpty()) return u"(empty)";
        TempRef<CStr> s(v.AcquireStr());
        return s ? s->ToUTF16() : u"(no text)";
    }
    // The names Alice, Bob and Carol in A1:A3.
    void Names() {
        SetText({1, 1, 1}, u"Alice");
        SetText({1, 2, 1}, u"Bob");
        SetText({1, 3, 1}, u"Carol");
    }
    // Recalculates the mail-merge formulas for the cycle, the print flags cleared first.
    void Cycle(int32_t cycle) {
        CMailMergeLoop::sPrintCycle = cycle;
        CMailMergeLoop::sPrintThis = CMailMergeLoop::sPrintNext = false;
        CMailMergeLoop::sDontPrintThis = CMailMergeLoop::sPrintStop = false;
        CFunctionGroup::DoMailMerge(world->document, false);
        Run();
    }

    static SpMailMergeTest* sRunning;
    TMailMergeCalculation before;
};

SpMailMergeTest* SpMailMergeTest::sRunning = nullptr;

TEST_F(SpMailMergeTest, TheFormulasDecideWhetherAndHowTheDocumentMerges) {
    const struct {
        const char16_t* added; // in the next row of column F; null: none yet
        bool merges, printEach, untilStopped;
    } cases[] = {
        {nullptr, false, false, false},
        {u"ROW(B7)", false, false, false},
        // The cycle alone prints every cycle: without the stop only the first.
        {u"VLPRINTCYCLE()", true, true, false},
        {u"VLSTOPPRINT(VLPRINTCYCLE()>2)", true, true, true},
        // A field decides by its records whether a cycle prints.
        {u"VLMAILMERGE(A1:A3)", true, false, true},
    };
    int16_t row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(
            c.added ? std::string(c.added, c.added + std::char_traits<char16_t>::length(c.added))
                    : std::string("nothing"));
        if (c.added) SetFormula({6, row++, 1}, c.added);
        Run();
        // Written only when the document merges.
        bool printEach = true, untilStopped = true;
        EXPECT_EQ(CFunctionGroup::CheckForMailMerge(world->document, &printEach, &untilStopped),
                  c.merges);
        EXPECT_EQ(printEach, c.merges ? c.printEach : true);
        EXPECT_EQ(untilStopped, c.merges ? c.untilStopped : true);
    }
}

TEST_F(SpMailMergeTest, TheFieldIsTheCurrentRecordsAndSetsThePrintFlags) {
    Names();
    SetFormula({3, 1, 1}, u"VLMAILMERGE(A1:A3)");
    SetFormula({4, 1, 1}, u"VLPRINTCYCLE()");
    Run();
    EXPECT_EQ(TextIn({3, 1, 1}), u"Alice") << "outside a print the first record";
    const struct {
        int32_t cycle;
        std::u16string field;
        bool printThis, printNext;
    } cases[] = {
        {2, u"Bob", true, true},
        {3, u"Carol", true, true},
        {4, u"(empty)", false, false}, // past the records: no flag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        Cycle(c.cycle);
        EXPECT_EQ(TextIn({3, 1, 1}), c.field);
        EXPECT_EQ(Number({4, 1, 1}), c.cycle);
        EXPECT_EQ(CMailMergeLoop::sPrintThis, c.printThis);
        EXPECT_EQ(CMailMergeLoop::sPrintNext, c.printNext);
    }
    // An empty record with records after it: not printed, but the next follows.
    SetText({1, 2, 1}, u"");
    Cycle(2);
    EXPECT_FALSE(CMailMergeLoop::sPrintThis);
    EXPECT_TRUE(CMailMergeLoop::sPrintNext);
    Cycle(0);
    EXPECT_EQ(TextIn({3, 1, 1}), u"Alice") << "back outside the print";
}

TEST_F(SpMailMergeTest, AColumnAndAConditionReadForTheRecordsRow) {
    // Names with a column that says whether to write to them.
    Names();
    SetText({2, 1, 1}, u"yes");
    SetText({2, 2, 1}, u"no");
    SetText({2, 3, 1}, u"yes");
    SetFormula({3, 1, 1}, u"VLMAILMERGE(A1:B3;1;B1='yes')");
    SetFormula({4, 1, 1}, u"VLMAILMERGE(A1:B3;2)");
    SetFormula({5, 1, 1}, u"VLSTOPPRINT(VLPRINTCYCLE()=3)");
    Run();
    const struct {
        int32_t cycle;
        std::u16string name, answer;
        bool passedOver, stop;
    } cases[] = {
        {1, u"Alice", u"yes", false, false},
        {2, u"Bob", u"no", true, false},
        {3, u"Carol", u"yes", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        Cycle(c.cycle);
        EXPECT_EQ(TextIn({3, 1, 1}), c.name);
        EXPECT_EQ(TextIn({4, 1, 1}), c.answer);
        EXPECT_EQ(CMailMergeLoop::sDontPrintThis, c.passedOver);
        // Whether the loop prints the cycle.
        EXPECT_EQ(CMailMergeLoop::sPrintThis && !CMailMergeLoop::sDontPrintThis, !c.passedOver);
        EXPECT_EQ(CMailMergeLoop::sPrintStop, c.stop);
    }
}

TEST_F(SpMailMergeTest, ARangeInTheConditionStandsForItsCellInTheRecordsRow) {
    Names();
    SetText({2, 1, 1}, u"no");
    SetText({2, 2, 1}, u"yes");
    SetText({2, 3, 1}, u"no");
    SetFormula({3, 1, 1}, u"VLMAILMERGE(A1:B3;1;B1:B3='yes')");
    Run();
    for (int32_t cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        Cycle(cycle);
        EXPECT_EQ(CMailMergeLoop::sDontPrintThis, cycle != 2);
    }
    Cycle(2);
    EXPECT_EQ(TextIn({3, 1, 1}), u"Bob");
}

TEST_F(SpMailMergeTest, AConditionReadsTheRecordThroughTheIterationValues) {
    // Names with an answer each; the answers that are written to in D1:D2.
    Names();
    SetText({2, 1, 1}, u"no");
    SetText({2, 2, 1}, u"maybe");
    SetText({2, 3, 1}, u"yes");
    SetText({4, 1, 1}, u"yes");
    SetText({4, 2, 1}, u"maybe");
    // The record's cells: its first column, its second column; and its answer looked up among
    // the accepted ones by an iteration inside the condition.
    const struct {
        const char16_t* formula;
        bool printed[3];
    } cases[] = {
        {u"VLMAILMERGE(A1:B3;1;ITERCELL()<>'Carol')", {true, true, false}},
        {u"VLMAILMERGE(A1:B3;1;ITERROWCELL(2)<>'no')", {false, true, true}},
        {u"VLMAILMERGE(A1:B3;1;ITERATE(D1:D2;ITERCELL()=ITERROWCELL(2))>0)", {false, true, true}},
    };
    for (const auto& c : cases) {
        SetFormula({3, 1, 1}, c.formula);
        Run();
        for (int32_t cycle = 1; cycle <= 3; ++cycle) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", cycle " << cycle);
            Cycle(cycle);
            EXPECT_EQ(!CMailMergeLoop::sDontPrintThis, c.printed[cycle - 1]);
        }
    }
}

// A job whose pages are drawn on a PostScript focus; it keeps the text of each page.
class TMergePaperJob final : public CPrintJob {
public:
    TMergePaperJob(CPrintHandler* handler, TPSFocusFixture* ps)
        : CPrintJob(nullptr, handler, nullptr), ps(ps) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropPrintableSize && !parameter) {
            const TPoint printable(400 * 0x10000, 400 * 0x10000);
            if (out) out->AddToList(kTypePoint, &printable, sizeof printable, false, true);
            return 0;
        }
        return CPrintJob::GetProperty(tag, out, parameter, flag);
    }
    IFocus* OpenPage(uint16_t) override {
        start = ps->Text().size();
        return static_cast<IFocus*>(ps->focus.Get());
    }
    void ClosePage(uint16_t, IFocus*) override { pages.push_back(ps->Text().substr(start)); }
    TPSFocusFixture* ps;
    size_t start = 0;
    std::vector<std::string> pages;
};

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST_F(SpMailMergeTest, APrintOfTheSheetGivesOnePagePerRecord) {
    Names();
    SetFormula({3, 1, 1}, u"VLMAILMERGE(A1:A3)");
    Run();
    CSpPrintHandler* handler = CSpPrintHandler::Of(sheet);
    ASSERT_TRUE(handler);
    TPSFocusFixture ps(false);
    TempRef<TMergePaperJob> job(new TMergePaperJob(handler, &ps));
    handler->BeginUse(0, job.Get(), job.Get(), true, 0);
    handler->PreparePrint(kPrintPhaseBeforeDialog);
    job->Prepare(0);
    handler->PreparePrint(kPrintPhaseAfterDialog);
    ASSERT_TRUE(job->FindLoop(kCMailMergeLoopClassTag));
    job->DoPrint(0);
    handler->PrintDone(0, nullptr);
    handler->EndUse(0);
    ASSERT_EQ(job->pages.size(), 3u);
    // Every page shows the names of column A; the field in C1 adds the page's own.
    const char* names[] = {"Alice", "Bob", "Carol"};
    for (size_t page = 0; page < 3; ++page)
        for (size_t n = 0; n < 3; ++n)
            EXPECT_EQ(Count(job->pages[page], names[n]), n == page ? 2u : 1u)
                << "page " << page + 1 << ", " << names[n];
    EXPECT_EQ(CMailMergeLoop::sPrintCycle, 0);
    Run();
    EXPECT_EQ(TextIn({3, 1, 1}), u"Alice") << "the sheet shows the first record again";
}

TEST_F(SpMailMergeTest, TheSelectionGivesItsCellsAsMailMergeFields) {
    // The fields of the selected ranges, for a formula elsewhere: a range as a field over its
    // rows, a cell as itself, each qualified by the document's name.
    TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
    constexpr uint32_t kField = 0x14AF040, kMarkedField = 0x14AF840;
    TValue none;
    EXPECT_EQ(selection->GetProperty(kField, &none, nullptr, false), kStatusSpNothingSelected);
    selection->AddRange(T3DRange::Of(2, 2, 1, 4, 4, 2));
    selection->AddRange(T3DRange::Of(5, 5, 1, 6, 6, 2));
    const struct {
        uint32_t tag;
        std::u16string text;
    } cases[] = {
        {kField, u"VLMAILMERGE(\"Book1\"!R2C2:R3C3)&&\"Book1\"!R5C5"},
        {kMarkedField, u"VLMAILMERGE(\"Book1\"!#R2C2:R3C3)&&\"Book1\"!#R5C5"},
    };
    for (const auto& c : cases) {
        TValue out;
        ASSERT_EQ(selection->GetProperty(c.tag, &out, nullptr, false), 0);
        TempRef<CStr> text(out.AcquireStr());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ToUTF16(), c.text);
    }
}

} // namespace
