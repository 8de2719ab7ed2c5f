// The serial-number functions: padding a number to a length, drawing the next number from a
// numbering sheet (where the last used row lies, the full sheet, a last cell that holds no
// number), and drawing through formulas of a sheet from a numbering document made in the
// test: the cell numbered once, the document closed again, and the alerts and errors of a
// missing file, a document without sheet, a busy file and a missing library file.
#include "calc/functions/builtin_call.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_name_list.h"
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/string_list.h"
#include "core/numeric/platform_wrappers.h"
#include "core/tests/application_fixture.h"
#include "extensions/serialcalc/module_entry.h"
#include "extensions/serialcalc/numbering_document.h"
#include "extensions/serialcalc/numbering_sheet.h"
#include "extensions/serialcalc/serial_function_group.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "host/kernel/tick_count.h"
#include "storage/tests/document_file_fixture.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The numbering documents of the test: the one file made here opens (unless told to fail);
// every open, close and pause is counted, a pause moves the pinned clock on.
class TTestNumberingDocuments final : public INumberingDocuments {
public:
    // Answers that the document is not open yet, which leaves Open as the one way to reach it.
    CMivoDocument* FindOpen(CFileList*, int32_t, const TFileSpec&) override { return nullptr; }
    CMivoDocument* Open(const TFileSpec& file) override {
        // Counted ahead of both throws, so a try that fails counts too; the table of failures
        // below relies on this.
        ++opens;
        if (failure) ThrowError(failure);
        if (file.NativePath() != path) ThrowError(kStatusSerialNoNumber);
        // Hands out the same pointer at each call and gives up no ownership.
        return document;
    }
    // Only notes the request. The document stays as it is, so a test can still read the numbering
    // sheet's cells after the formula has closed it.
    void PostClose(CMivoDocument* closed, bool save) override { closes.push_back({closed, save}); }
    void Pause(uint32_t milliseconds) override {
        paused += milliseconds;
        // No real time passes in a pause. With the host clock pinned, this step is what lets a
        // wait measured in ticks come to its end.
        AdvanceHostTickCount(milliseconds);
    }

    std::string path;
    CMivoDocument* document = nullptr;
    // The status that each open throws; 0 lets the open go on to the path check.
    int32_t failure = 0;
    int opens = 0;
    uint32_t paused = 0;
    // In the order of the calls: the document, and whether it was to be saved.
    std::vector<std::pair<CMivoDocument*, bool>> closes;
};

class SerialFunctionsTest : public TDocumentFileTest<FormulaSheetTest> {
protected:
    SerialFunctionsTest() : TDocumentFileTest("numbers.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        TDocumentFileTest::SetUp();
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
        domains->Add("serialcalc", TestBuildPath("program/Resources"));
        InstallSerialNumberFunctions();
        PinHostTickCount(true, 1000);
        // The functions now work on a member of this fixture, so TearDown has to take the pointer
        // back before the fixture is destroyed.
        SetNumberingDocuments(&documents);
        documents.path = Path();
    }
    // Undoes SetUp in reverse order, the base fixture last. The clock has to be released here as
    // well, or it would stay pinned for later tests.
    void TearDown() override {
        SetNumberingDocuments(nullptr);
        PinHostTickCount(false);
        UninstallSerialNumberFunctions();
        CCalcFunctionGroup::Uninstall();
        TDocumentFileTest::TearDown();
    }
    // The numbering document in its file, with a sheet (named when a name is given) or none.
    CSpContents* MakeNumberingDocument(bool withSheet, const char16_t* name = nullptr) {
        CMivoDocument* document = NewDocument();
        document->Initialize(nullptr, nullptr);
        // Set before the check for a sheet, so that a document without one can still be opened;
        // the "no sheet" case depends on it.
        documents.document = document;
        if (!withSheet) return nullptr;
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item =
            list->CreateComponent(document, kCSpContentsClassTag, 0, nullptr, nullptr, nullptr);
        // The name and the object are both reached by the component's index, not by the item that
        // creation returns.
        const int32_t index = list->IndexOfItem(item);
        if (name) list->SetComponentName(index, CStr(name));
        return static_cast<CSpContents*>(list->ComponentObjectAt(index));
    }
    void SetText(CSpContents* s, const T3DCoords& cell, const std::u16string& text) {
        // The length is in bytes, two for each UTF-16 unit: "pear" gives 8. It is held in 16 bits,
        // so a text may have at most 16383 units.
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_GT(s->SetCellValue(cell, &v), 0);
    }
    void SetNumberIn(CSpContents* s, const T3DCoords& cell, double number) {
        TValue v(kTypeDouble, &number, 8, false);
        ASSERT_GT(s->SetCellValue(cell, &v), 0);
    }
    std::u16string TextIn(CSpContents* s, const T3DCoords& cell) {
        TValue v;
        s->GetCell(cell, &v);
        return TextOf(&v, nullptr);
    }
    // The error a cell shows, 0 for none.
    int32_t ErrorIn(const T3DCoords& cell) {
        TValue v;
        sheet->GetCell(cell, &v);
        // Keeps the low 32 bits of the payload and reads them as signed, the form in which the
        // status constants are compared.
        return v.Kind() == kKindError ? static_cast<int32_t>(static_cast<uint32_t>(v.payload)) : 0;
    }
    // Calculates the formula in B1 of the calling sheet.
    void Calculate(const std::u16string& formula) {
        // Coordinates are column, row, sheet layer, so B1 is {2, 1, 1} and the A1 that the
        // formulas name is {1, 1, 1}.
        SetFormula({2, 1, 1}, formula);
        Run();
    }
    std::u16string Quoted(const std::string& text) {
        // Quotes inside the text are not doubled, so it must not contain a single quote.
        return u"'" + CStr(text.c_str()).ToUTF16() + u"'";
    }

    TTestNumberingDocuments documents;
    TTestApplication application;
};

TEST_F(SerialFunctionsTest, PaddingPutsCopiesOfTheFillInFrontUpToTheLength) {
    struct TCase {
        const char16_t* formula;
        std::u16string text;
    };
    // The fill is repeated and cut where the length is reached: 42 filled with 'ab' to 7 needs
    // five characters, "ababa". A length of 80 yields just 50 characters, 48 zeros and the two
    // digits. A length below the text's own, even a negative one, cuts nothing off.
    const TCase cases[] = {
        {u"PADNUMBER(42;'0';6)", u"000042"},
        {u"PADNUMBER(42;'ab';7)", u"ababa42"},
        {u"PADNUMBER(42;'0';80)", std::u16string(48, u'0') + u"42"},
        {u"PADNUMBER(42;'';6)", u"42"},
        {u"PADNUMBER(123456;'0';3)", u"123456"},
        {u"PADNUMBER(7;'x';-2)", u"7"},
        {u"PADNUMBER('A7';'-';4)", u"--A7"},
    };
    // Each formula gets its own row of column 6, and one Run calculates them all; the checks below
    // find them by the same index.
    for (size_t i = 0; i < std::size(cases); ++i)
        SetFormula({6, static_cast<int16_t>(i + 1), 1}, cases[i].formula);
    SetFormula({7, 1, 1}, u"PADNUMBER(42)");
    Run();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(CStr(cases[i].formula).ToUTF8());
        EXPECT_EQ(TextIn(sheet, {6, static_cast<int16_t>(i + 1), 1}), cases[i].text);
    }
    EXPECT_EQ(ErrorIn({7, 1, 1}), kStatusSerialNoFillText) << "no fill text";
}

TEST_F(SerialFunctionsTest, TheNextNumberFollowsTheLastUsedRowOfColumnOne) {
    struct TCase {
        const char* name;
        int16_t lastRow; // 0: an empty column
        double number;   // in the last row; NaN: a text
        int32_t drawn;   // 0: none
        int32_t code;
    };
    // NaN marks the row whose last cell is a text. It equals nothing, itself included, so it has
    // to be tested with isnan.
    const double kText = std::nan("");
    const TCase cases[] = {
        {"empty column", 0, 0, 1, 0},
        {"7 in row 3", 3, 7, 8, 0},
        {"row 15999", 15999, 15999, 16000, 0},
        {"row 16000", 16000, 16000, 0, kStatusSerialBadCell},
        {"a text", 5, kText, 1, 0},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.name);
        RClusterItem cluster;
        CSpContents* numbers = NewSheetCluster(world->container, &cluster);
        // Rows above the last hold numbers of their own, which do not count.
        if (k.lastRow > 1) SetNumberIn(numbers, {1, 1, 1}, 99);
        // The row is tested first: for the empty column neither branch writes anything, as there
        // is no row 0.
        if (k.lastRow && std::isnan(k.number))
            SetText(numbers, {1, k.lastRow, 1}, u"pear");
        else if (k.lastRow)
            SetNumberIn(numbers, {1, k.lastRow, 1}, k.number);
        const TValue extra(kTypeUnicodeText, u"order", 10, false);
        // The time, 3000000000, is above the largest signed 32-bit value (2147483647), so it has
        // to travel as unsigned.
        const TSerialDraw draw = DrawFromSheet(numbers, 3000000000u, u"anna", &extra, nullptr);
        EXPECT_EQ(draw.code, k.code);
        EXPECT_EQ(draw.number, k.drawn);
        // The row a draw should fill. With 7 in row 3, the 8 goes to row 4; after the text in row
        // 5, counting starts again with 1 in row 6; row 16000 is the last that can be filled.
        const int16_t row = static_cast<int16_t>(k.lastRow + 1);
        if (k.drawn) {
            EXPECT_EQ(NumberIn(numbers, {1, row, 1}), k.drawn);
            TValue time;
            numbers->GetCell({2, row, 1}, &time);
            EXPECT_FALSE(time.IsEmpty()) << "the start time";
            EXPECT_EQ(TextIn(numbers, {3, row, 1}), u"anna");
            EXPECT_EQ(TextIn(numbers, {4, row, 1}), u"order");
            int32_t index = 0;
            EXPECT_EQ(LastNumberedRow(numbers, &index), row);
        } else {
            // The full sheet is reported twice, by an error code and by a status of its own, and
            // its last used row stays 16000.
            EXPECT_EQ(draw.status, kSerialStatusSheetFull);
            int32_t index = 0;
            EXPECT_EQ(LastNumberedRow(numbers, &index), k.lastRow);
        }
        // Each case has its own cluster. The checks above are EXPECTs, so a failed one does not
        // skip this release.
        cluster.DisposeClusterObjects();
    }
}

TEST_F(SerialFunctionsTest, AFormulaNumbersItsCellFromTheNumberingDocumentAndClosesIt) {
    CSpContents* numbers = MakeNumberingDocument(true, u"Numbers");
    SetNumberIn(numbers, {1, 3, 1}, 7);
    Calculate(u"SERIALNUMBER(A1;" + Quoted(Path()) + u";'Numbers';'form 12')");
    EXPECT_EQ(Number({1, 1, 1}), 8);
    // The formula's own cell shows the number too, besides the cell given as its first argument
    // and the new row 4 of the numbering sheet.
    EXPECT_EQ(Number({2, 1, 1}), 8);
    EXPECT_EQ(NumberIn(numbers, {1, 4, 1}), 8);
    EXPECT_EQ(TextIn(numbers, {3, 4, 1}), CStr(VHGetSystemUserName().c_str()).ToUTF16());
    EXPECT_EQ(TextIn(numbers, {4, 4, 1}), u"form 12");
    // An ASSERT, because the next lines index the list.
    ASSERT_EQ(documents.closes.size(), 1u);
    EXPECT_EQ(documents.closes[0].first, documents.document);
    EXPECT_TRUE(documents.closes[0].second) << "saved after a number was drawn";
    EXPECT_TRUE(application.alerts.empty());
}

TEST_F(SerialFunctionsTest, ACellThatHoldsANumberAlreadyOpensNothing) {
    MakeNumberingDocument(true);
    SetNumberIn(sheet, {1, 1, 1}, 5);
    Calculate(u"SERIALNUMBER(A1;" + Quoted(Path()) + u")");
    EXPECT_EQ(documents.opens, 0);
    EXPECT_EQ(Number({1, 1, 1}), 5);
    // The formula yields no number here; it does not repeat the 5 that A1 holds.
    EXPECT_TRUE(std::isnan(Number({2, 1, 1})));
    // A range of more than one cell is refused.
    Calculate(u"SERIALNUMBER(A1:A2;" + Quoted(Path()) + u")");
    EXPECT_EQ(ErrorIn({2, 1, 1}), kStatusSerialBadCell);
    EXPECT_EQ(documents.opens, 0);
}

TEST_F(SerialFunctionsTest, WhatKeepsANumberFromBeingDrawnIsToldAndThrown) {
    struct TCase {
        const char* name;
        bool document, sheet;
        // The sheet name brings its own leading separator, so an empty one leaves the whole
        // argument out of the formula.
        std::u16string file, sheetName;
        int32_t failure; // of every open
        int32_t status;  // the alert's; 0: no alert
        int32_t error;   // the formula's
        int opens;       // tries
        uint32_t paused; // ms between them
        int closes;
    };
    const std::u16string missing = Quoted(folder.path + "/missing.vld");
    const std::u16string here = Quoted(Path());
    // The tries and pauses belong together: 33 opens have 32 gaps, and 16000 ms over them is 500
    // ms each; 17 opens have 16 gaps, 8000 ms. A busy file is thus tried for twice as long as one
    // that fails otherwise, and its own status reaches the cell. The missing file is noticed
    // before any open.
    const TCase cases[] = {
        {"missing file", false, false, missing, u"", 0, kSerialStatusBadFile, kStatusSerialNoNumber,
         0, 0, 0},
        {"no library file", false, false, u"' '", u"", 0, 0, kStatusSerialNoNumber, 0, 0, 0},
        {"no sheet", true, false, here, u"", 0, kSerialStatusNoSheet, kStatusSerialNoNumber, 1, 0,
         1},
        {"no such sheet", true, true, here, u";'Totals'", 0, kSerialStatusBadSheet,
         kStatusSerialNoNumber, 1, 0, 1},
        {"file in use", true, true, here, u"", kStatusSerialFileInUse, kSerialStatusNotOpened,
         kStatusSerialFileInUse, 33, 16000, 0},
        {"open fails", true, true, here, u"", kStatusSerialNoNumber, kSerialStatusNotOpened,
         kStatusSerialNoNumber, 17, 8000, 0},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one fixture, so the document, counters and alerts of the case before
        // must go first.
        Close();
        // A case without a document leaves the previous pointer in place, so such cases must not
        // get as far as an open; both expect 0 opens.
        if (k.document) MakeNumberingDocument(k.sheet, u"Numbers");
        documents.failure = k.failure;
        documents.opens = 0;
        documents.paused = 0;
        documents.closes.clear();
        application.alerts.clear();
        Calculate(u"SERIALNUMBER(A1;" + k.file + k.sheetName + u")");
        EXPECT_EQ(ErrorIn({2, 1, 1}), k.error);
        // Number gives NaN for a cell without a number.
        EXPECT_TRUE(std::isnan(Number({1, 1, 1}))) << "the cell stays empty";
        EXPECT_EQ(documents.opens, k.opens);
        EXPECT_EQ(documents.paused, k.paused);
        ASSERT_EQ(documents.closes.size(), static_cast<size_t>(k.closes));
        if (k.closes) {
            EXPECT_FALSE(documents.closes[0].second) << "closed without saving";
        }
        if (!k.status) {
            EXPECT_TRUE(application.alerts.empty());
            continue;
        }
        ASSERT_EQ(application.alerts.size(), 1u);
        CStr heading, text;
        ResGetString(kStrSerialAlertHeading, kStrListSerialStatus, nullptr, &heading);
        ResGetString(k.status, kStrListSerialStatus, nullptr, &text);
        // rfind from position 0 tests for a beginning: the alert must start with heading, carriage
        // return and status text, and whatever follows is left unchecked.
        EXPECT_EQ(application.alerts[0].second.rfind(heading.ToUTF8() + "\r" + text.ToUTF8(), 0),
                  0u)
            << application.alerts[0].second;
    }
}

TEST_F(SerialFunctionsTest, VersionThreeNamesFindTheirFunctions) {
    // Reference counted, so it ends with Release and not with delete.
    auto* serial = new CSnXFuGroup;
    const CStr draw(u"quilGetSerNum"), pad(u"quilFillSerNum"), other(u"quilOther");
    EXPECT_EQ(serial->VL4TagForVL3ExFu(&draw), kFnDrawSerialNumber);
    EXPECT_EQ(serial->VL4TagForVL3ExFu(&pad), kFnPadSerialNumber);
    // 0 means that no function has this name; a null name gets the same answer.
    EXPECT_EQ(serial->VL4TagForVL3ExFu(&other), 0u);
    EXPECT_EQ(serial->VL4TagForVL3ExFu(nullptr), 0u);
    serial->Release();
}

} // namespace
