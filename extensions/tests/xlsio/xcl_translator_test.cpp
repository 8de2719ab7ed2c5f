// The Excel import through the program's own application: plain BIFF4 worksheets and
// workbooks, and BIFF5 workbooks inside compound files, written by the tests; what is matched
// and refused, the workbook structure, the workbook state and the cells put into the sheets.
#include "extensions/xlsio/xcl_translator.h"
#include "extensions/tests/Picture/user_thread_scope.h"
#include "extensions/tests/xlsio/biff_writer.h"
#include "extensions/tests/xlsio/xcl_import_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/xlsio/module_entry.h"
#include "host/files/program_folder.h"
#include "testing/test_paths.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/application.h"
#include "runtime/hooks/alert_windows.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kBOF4 = 0x0409;
constexpr uint16_t kBOF = 0x0809;

using XclTranslatorTest = XclImportTest;

struct TCellNumber {
    uint16_t row, col;
    double value;
};

// A plain BIFF4 worksheet of the numbers, written to the path.
void WriteNumberSheet(const std::string& path, std::initializer_list<TCellNumber> cells) {
    TBIFFWriter w;
    w.BOF(kBOF4, 0, kBOFWorksheet);
    for (const TCellNumber& c : cells)
        w.Number(c.row, c.col, c.value);
    w.EndOfFile();
    WriteBytes(path, w.bytes);
}

// The cautions the application shows, noted by their texts.
class TCautionsShown final : public IAlertWindows {
public:
    TCautionsShown() : before(SetAlertWindows(this)) {}
    ~TCautionsShown() { SetAlertWindows(before); }
    TCautionsShown(const TCautionsShown&) = delete;
    TCautionsShown& operator=(const TCautionsShown&) = delete;
    void ShowHideProgress(bool) override {}
    void ShowCaution(uint32_t, CObject*, const CStr& text, const CStr&, const CStr&,
                     bool) override {
        texts.push_back(text.ToUTF8());
    }
    void ShowAlert(uint32_t, const CStr*, CObject*) override {}
    CObject* PoseModalWindow(uint32_t, CObject*) override { return nullptr; }
    int32_t AskUser(uint32_t, CObject*, CObject*) override { return 0; }
    std::vector<std::string> texts;

private:
    IAlertWindows* before;
};

TEST_F(XclTranslatorTest, APlainWorksheetBecomesOneSheetOfNumbersTextsAndBooleans) {
    TBIFFWriter w;
    w.BOF(kBOF4, 0, kBOFWorksheet).Number(0, 0, 2.5).RK(1, 0, (42u << 2) | 2).RK(2, 0, 0x3FF00000u);
    w.RK(3, 0, (1234u << 2) | 3).Label(0, 1, "Apple").Bool(1, 1, true).EndOfFile();
    WriteBytes(Path("plain.xls"), w.bytes);
    ASSERT_TRUE(Matches(Path("plain.xls")));
    ASSERT_EQ(Translate(Path("plain.xls"), kXclOpenAsNew | kXclNameAfterFile), 0);
    CSpContents* sheet = Sheet(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(translator.FilledSheets().size(), 1u);
    EXPECT_EQ(Number(sheet, 1, 1), 2.5);
    EXPECT_EQ(Number(sheet, 1, 2), 42);
    EXPECT_EQ(Number(sheet, 1, 3), 1.0);
    EXPECT_EQ(Number(sheet, 1, 4), 12.34);
    EXPECT_EQ(Text(sheet, 2, 1), "Apple");
    // Named after the file (without a registry entry, the extension stays).
    EXPECT_EQ(NameOf(sheet), "plain.xls");
    // The translator is ready for the next request.
    EXPECT_EQ(translator.Version(), 0);
    EXPECT_EQ(translator.TextEncoding(), 0x0200);
}

TEST_F(XclTranslatorTest, OnlyBIFF4AndLaterBOFsAndBIFFStreamsInCompoundFilesAreTaken) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
        bool matches;
        int32_t status;
    };
    TBIFFWriter biff2, biff3, chart;
    biff2.BOF(0x0009, 2, kBOFWorksheet).Number(0, 0, 1).EndOfFile();
    biff3.BOF(0x0209, 0, kBOFWorksheet).Number(0, 0, 1).EndOfFile();
    chart.BOF(kBOF4, 0, kBOFChart).EndOfFile();
    const std::string csv = "a,b\n1,2\n";
    std::vector<TCase> cases = {
        {"biff2.xls", biff2.bytes, false, kStatusXclUnreadable},
        {"biff3.xls", biff3.bytes, false, kStatusXclUnreadable},
        {"data.csv", std::vector<uint8_t>(csv.begin(), csv.end()), false, kStatusXclUnreadable},
        {"chart.xls", chart.bytes, true, kStatusXclNotHandled},
    };
    for (TCase& c : cases) {
        WriteBytes(Path(c.name), c.bytes);
        EXPECT_EQ(Matches(Path(c.name)), c.matches) << c.name;
        EXPECT_EQ(Translate(Path(c.name)), c.status) << c.name;
        EXPECT_TRUE(translator.FilledSheets().empty()) << c.name;
    }
}

TEST_F(XclTranslatorTest, AFileOfAVersionThatIsNotReadIsRefusedBeforeTheOptionsAreAsked) {
    TBIFFWriter biff2, biff4;
    biff2.BOF(0x0009, 2, kBOFWorksheet).Number(0, 0, 1).EndOfFile();
    biff4.BOF(kBOF4, 0, kBOFWorksheet).Number(0, 0, 1).EndOfFile();
    WriteBytes(Path("biff2.xls"), biff2.bytes);
    WriteBytes(Path("short.xls"), {0x09, 0x04});
    WriteBytes(Path("biff4.xls"), biff4.bytes);
    mivo_app_testing::TAskedQuestions questions;
    questions.answer = [](uint32_t, TRecord*) { Cancel(); };
    for (const char* name : {"biff2.xls", "short.xls"}) {
        EXPECT_EQ(Translate(Path(name), kXclOpenAsNew, nullptr, 0, true, false),
                  kStatusXclUnreadable)
            << name;
        EXPECT_TRUE(questions.asked.empty()) << name;
        EXPECT_TRUE(translator.FilledSheets().empty()) << name;
    }
    // The refusal says why in the import's own words (the texts read again from the domains
    // loaded now, and so again after the test).
    CException::ResetErrorTexts();
    std::string text;
    try {
        ThrowError(kStatusXclUnreadable);
    } catch (CException* e) {
        TempRef<CStr> bare(e->ErrorText(nullptr, kAlertBare));
        if (bare) text = bare->ToUTF8();
        e->Release();
    }
    CException::ResetErrorTexts();
    EXPECT_NE(text.find("version that is not read"), std::string::npos) << text;
    // A file that the import reads still has its options asked for.
    EXPECT_EQ(Translate(Path("biff4.xls"), kXclOpenAsNew, nullptr, 0, true, false), -1);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].first, kXclOptionsDialog);
}

TEST_F(XclTranslatorTest, CompoundFilesAreMatchedByTheirWorkbookOrBookStream) {
    TBIFFWriter numbers;
    numbers.Number(0, 0, 7);
    const auto workbook = BIFF5Workbook({{"First", 0}}, {numbers});
    TBIFFWriter other;
    other.Number(0, 0, 9);
    const auto book = BIFF5Workbook({{"Book", 0}}, {other});
    ASSERT_TRUE(WriteCompoundFile(Path("both.xls"), {{u"Book", book}, {u"Workbook", workbook}}));
    ASSERT_TRUE(WriteCompoundFile(Path("book.xls"), {{u"Book", book}}));
    ASSERT_TRUE(WriteCompoundFile(Path("none.xls"), {{u"Other", workbook}}));
    TBIFFWriter plain;
    plain.Number(0, 0, 1);
    ASSERT_TRUE(WriteCompoundFile(Path("nobof.xls"), {{u"Workbook", plain.bytes}}));
    EXPECT_TRUE(Matches(Path("both.xls")));
    EXPECT_TRUE(Matches(Path("book.xls")));
    EXPECT_FALSE(Matches(Path("none.xls")));
    EXPECT_FALSE(Matches(Path("nobof.xls")));
    ASSERT_EQ(Translate(Path("both.xls")), 0);
    EXPECT_EQ(NameOf(Sheet(0)), "First");
    EXPECT_EQ(Number(Sheet(0), 1, 1), 7);
    ASSERT_EQ(Translate(Path("book.xls")), 0);
    EXPECT_EQ(Number(Sheet(0), 1, 1), 9);
    EXPECT_EQ(Translate(Path("none.xls")), kStatusXclUnreadable);
}

TEST_F(XclTranslatorTest, HiddenSheetsGetNoComponentAndAllHiddenIsRefused) {
    TBIFFWriter a, b;
    a.Number(0, 0, 1);
    b.Number(0, 0, 2);
    ASSERT_TRUE(WriteCompoundFile(Path("hidden.xls"),
                                  {{u"Workbook", BIFF5Workbook({{"A", 1}, {"B", 0}}, {a, b})}}));
    ASSERT_EQ(Translate(Path("hidden.xls")), 0);
    ASSERT_EQ(translator.FilledSheets().size(), 1u);
    EXPECT_EQ(NameOf(Sheet(0)), "B");
    EXPECT_EQ(Number(Sheet(0), 1, 1), 2);
    ASSERT_TRUE(WriteCompoundFile(Path("allhidden.xls"),
                                  {{u"Workbook", BIFF5Workbook({{"A", 1}, {"B", 2}}, {a, b})}}));
    EXPECT_EQ(Translate(Path("allhidden.xls")), kStatusXclUnreadable);
}

TEST_F(XclTranslatorTest, AnEmbeddedChartIsWalkedAcrossAndAShortStreamKeepsWhatWasRead) {
    TBIFFWriter w;
    w.BOF(kBOF4, 0, kBOFWorksheet).Number(0, 0, 1);
    w.BOF(kBOF4, 0, kBOFChart).Number(5, 5, 99).EndOfFile();
    w.Number(1, 0, 2).EndOfFile();
    WriteBytes(Path("chart.xls"), w.bytes);
    ASSERT_EQ(Translate(Path("chart.xls")), 0);
    EXPECT_EQ(Number(Sheet(0), 1, 1), 1);
    EXPECT_EQ(Number(Sheet(0), 1, 2), 2);
    EXPECT_EQ(Number(Sheet(0), 6, 6), -1);
    // Cut inside the last NUMBER record: what came before it stays.
    TBIFFWriter cut;
    cut.BOF(kBOF4, 0, kBOFWorksheet).Number(0, 0, 3).Number(1, 0, 4);
    cut.bytes.resize(cut.bytes.size() - 3);
    WriteBytes(Path("cut.xls"), cut.bytes);
    ASSERT_EQ(Translate(Path("cut.xls")), 0);
    EXPECT_EQ(Number(Sheet(0), 1, 1), 3);
    EXPECT_EQ(Number(Sheet(0), 1, 2), -1);
}

TEST_F(XclTranslatorTest, AnEncryptedWorkbookFailsAndNothingAfterFilepassIsRead) {
    TBIFFWriter globals;
    globals.Record(0x002F, {0, 0});
    TBIFFWriter a;
    a.Number(0, 0, 1);
    ASSERT_TRUE(WriteCompoundFile(Path("secret.xls"),
                                  {{u"Workbook", BIFF5Workbook({{"A", 0}}, {a}, globals)}}));
    EXPECT_EQ(Translate(Path("secret.xls")), kStatusXclEncrypted);
    EXPECT_TRUE(translator.FilledSheets().empty());
}

TEST_F(XclTranslatorTest, BundledWorksheetsOfABIFF4WorkbookBecomeSheets) {
    // BUNDLEHEADER, then per sheet a BUNDLESHEET (the sheet's length, its name) and the sheet.
    TBIFFWriter w;
    w.BOF(kBOF4, 0, kBOFWorkbook);
    std::vector<uint8_t> header;
    TBIFFWriter::Add32(header, 0);
    const size_t headerAt = w.Size() + 4;
    w.Record(0x008E, header);
    w.Patch32(headerAt, w.Size());
    for (const char* name : {"One", "Two"}) {
        TBIFFWriter sheet;
        sheet.BOF(kBOF4, 0, kBOFWorksheet).Number(0, 0, name[0] == 'O' ? 1 : 2).EndOfFile();
        std::vector<uint8_t> bundle;
        TBIFFWriter::Add32(bundle, sheet.Size());
        bundle.push_back(3);
        bundle.insert(bundle.end(), name, name + 3);
        w.Record(0x008F, bundle);
        w.bytes.insert(w.bytes.end(), sheet.bytes.begin(), sheet.bytes.end());
    }
    w.Record(0x00A3, {});
    w.EndOfFile();
    WriteBytes(Path("bundle.xlw"), w.bytes);
    ASSERT_EQ(Translate(Path("bundle.xlw")), 0);
    ASSERT_EQ(translator.FilledSheets().size(), 2u);
    EXPECT_EQ(NameOf(Sheet(0)), "One");
    EXPECT_EQ(Number(Sheet(1), 1, 1), 2);
    EXPECT_EQ(translator.Counter(kXclSkippedA3), 1);
    // A header that points behind itself is refused; a workbook without worksheets gets one
    // empty sheet.
    TBIFFWriter back;
    back.BOF(kBOF4, 0, kBOFWorkbook);
    std::vector<uint8_t> behind;
    TBIFFWriter::Add32(behind, 2);
    back.Record(0x008E, behind).EndOfFile();
    WriteBytes(Path("back.xlw"), back.bytes);
    EXPECT_EQ(Translate(Path("back.xlw")), kStatusXclUnreadable);
    TBIFFWriter empty;
    empty.BOF(kBOF4, 0, kBOFWorkbook);
    std::vector<uint8_t> here;
    TBIFFWriter::Add32(here, 16); // the header's own end
    empty.Record(0x008E, here).EndOfFile();
    WriteBytes(Path("empty.xlw"), empty.bytes);
    ASSERT_EQ(Translate(Path("empty.xlw")), 0);
    EXPECT_EQ(translator.FilledSheets().size(), 1u);
}

TEST_F(XclTranslatorTest, CodePageAndDateModeSetTheWorkbookState) {
    struct TCase {
        int32_t codePage; // -1: no record
        int32_t dateMode;
        uint16_t encoding;
        double offset;
    } cases[] = {
        {1252, 0, 0x0200, 1462}, {32768, 1, 0x0100, 0},
        {10000, -1, 0x0100, 0},  {32769, 0, gDefaultEncoding, 1462},
        {-1, 1, 0x0200, 0},
    };
    for (const TCase& c : cases) {
        TBIFFWriter w;
        w.BOF(kBOF4, 0, kBOFWorksheet);
        if (c.codePage >= 0) w.Word(0x0042, static_cast<uint16_t>(c.codePage));
        if (c.dateMode >= 0) w.Word(0x0022, static_cast<uint16_t>(c.dateMode));
        w.Number(0, 0, 1);
        // Read up to the record the loop stops at, as the state stands then.
        ReadRecordsOf(w.bytes);
        EXPECT_EQ(translator.TextEncoding(), c.encoding) << c.codePage;
        EXPECT_EQ(translator.DateOffset(), c.offset) << c.dateMode;
        translator.ResetState();
    }
}

TEST_F(XclTranslatorTest, RecordsBeyondTheLastRowAreSkippedAndOnlyRowsAreNoted) {
    // ROW: row, first and end column, height in twentieths of a point, 4 bytes, options, XF.
    auto row = [](uint16_t index, uint16_t twips) {
        std::vector<uint8_t> b;
        for (uint16_t v : {index, uint16_t(0), uint16_t(2), twips, uint16_t(0), uint16_t(0),
                           uint16_t(0), uint16_t(0)})
            TBIFFWriter::Add16(b, v);
        return b;
    };
    TBIFFWriter w;
    w.BOF(kBOF4, 0, kBOFWorksheet).Record(0x0208, row(20000, 300)).Number(0, 0, 1);
    w.Number(20000, 0, 5).Record(0x0208, row(1, 0x8000 | 250)).Number(1, 0, 2).EndOfFile();
    WriteBytes(Path("rows.xls"), w.bytes);
    ASSERT_EQ(Translate(Path("rows.xls")), 0);
    // Each record beyond the sheet is passed over, and reading goes on after it.
    EXPECT_EQ(Number(Sheet(0), 1, 1), 1);
    EXPECT_EQ(Number(Sheet(0), 1, 2), 2);
    // Row 2 is 13 points high (250 twentieths, rounded up, without the default-height bit).
    EXPECT_EQ(Sheet(0)->GetWidth(2, true), 13 << 16);
    // The ROW record is counted; the NUMBER cell beyond is not.
    EXPECT_EQ(translator.LastNotes(), u"1 row(s) beyond the sheet's last row were left out.");
    // An import without problems shows no note.
    WriteNumberSheet(Path("clean.xls"), {{0, 0, 1}});
    ASSERT_EQ(Translate(Path("clean.xls")), 0);
    EXPECT_TRUE(translator.LastNotes().empty());
}

TEST_F(XclTranslatorTest, TheNoteListsFailedFormulasThenABlankLineThenTheRows) {
    translator.ShowNotes();
    EXPECT_TRUE(translator.LastNotes().empty());
    EXPECT_TRUE(app->alerts.empty());
    translator.CountProblem(kXclFailedFormulas);
    translator.CountProblem(kXclFailedFormulas);
    translator.CountProblem(kXclRowsBeyond);
    translator.ShowNotes();
    // The notes, one a line: the formula note, a blank one, the rows note.
    EXPECT_EQ(translator.LastNotes(),
              u"2 formula(s) could not be read; their cells hold them as texts after "
              u"\"Unread formula: \".\r\n\r"
              u"1 row(s) beyond the sheet's last row were left out.");
    translator.ResetState();
}

TEST_F(XclTranslatorTest, APlainWorksheetOpenedAsNewIsOneSheetNamedAfterTheFileWhenAsked) {
    WriteNumberSheet(Path("sales.xls"), {{0, 0, 1}});
    for (const bool named : {true, false}) {
        ASSERT_EQ(Translate(Path("sales.xls"), kXclOpenAsNew | (named ? kXclNameAfterFile : 0)), 0);
        ASSERT_EQ(translator.FilledSheets().size(), 1u);
        CSpContents* sheet = Sheet(0);
        ASSERT_NE(sheet, nullptr);
        // The result is the new document, and the one sheet is in it.
        TValue result;
        TempRef<TValue> given(request->LookupElement(kElemTranslateResult));
        ASSERT_TRUE(given && TToken::IsToken(given.Get()));
        EXPECT_EQ(static_cast<TToken*>(given.Get())->Object(), sheet->MivoDocument());
        EXPECT_EQ(NameOf(sheet) == "sales.xls", named);
    }
    // The sheet's storage item, held while the file is read, is let go with the translation.
    CSpContents* sheet = Sheet(0);
    const TToken target(sheet, nullptr);
    Sorvex::IItemRecord* item = sheet->ClusterItem();
    ASSERT_NE(item, nullptr);
    auto references = [item] {
        const int32_t n = item->AddRef();
        item->Release();
        return n;
    };
    const int32_t before = references();
    ASSERT_EQ(Translate(Path("sales.xls"), kXclImportIntoTarget, &target), 0);
    EXPECT_EQ(references(), before);
}

TEST_F(XclTranslatorTest, AnImportIntoAFilledSheetCautionsOnceUnlessTheRequestSaysSo) {
    WriteNumberSheet(Path("first.xls"), {{0, 0, 1}, {3, 3, 4}});
    ASSERT_EQ(Translate(Path("first.xls")), 0);
    const TToken target(Sheet(0), nullptr);
    WriteNumberSheet(Path("second.xls"), {{1, 1, 8}});
    // Without the request's flag, a sheet that holds cells gets the caution, and the request is
    // marked so that a repeated one does not ask again.
    TCautionsShown cautions;
    TUserThreadScope userThread; // cautions go to a user thread's windows
    ASSERT_EQ(Translate(Path("second.xls"), kXclImportIntoTarget, &target, 0, false), 0);
    ASSERT_EQ(cautions.texts.size(), 1u);
    EXPECT_NE(cautions.texts[0].find("replace the contents"), std::string::npos);
    EXPECT_EQ(RequestBoolean(request.Get(), kElemXclWarned), 1);
    // The file's cells replace the sheet's: the old ones are gone.
    auto* sheet = static_cast<CSpContents*>(target.Object());
    EXPECT_EQ(Number(sheet, 2, 2), 8);
    EXPECT_EQ(Number(sheet, 1, 1), -1);
    EXPECT_EQ(Number(sheet, 4, 4), -1);
    // With the flag given, no caution.
    ASSERT_EQ(Translate(Path("second.xls"), kXclImportIntoTarget, &target, 0, true), 0);
    EXPECT_EQ(cautions.texts.size(), 1u);
    EXPECT_TRUE(app->alerts.empty());
}

TEST_F(XclTranslatorTest, ACancellationPassesOnAndLeavesTheTranslatorReady) {
    WriteNumberSheet(Path("cancel.xls"), {{0, 0, 1}});
    mivo_app_testing::TAskedQuestions questions;
    questions.answer = [](uint32_t, TRecord*) { Cancel(); };
    // The cancellation is no error: it carries no status.
    EXPECT_EQ(Translate(Path("cancel.xls"), kXclOpenAsNew, nullptr, 0, true, false), -1);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].first, kXclOptionsDialog);
    EXPECT_TRUE(translator.FilledSheets().empty());
    EXPECT_TRUE(app->alerts.empty());
    questions.answer = nullptr;
    EXPECT_EQ(Translate(Path("cancel.xls")), 0);
    EXPECT_EQ(Number(Sheet(0), 1, 1), 1);
}

TEST_F(XclTranslatorTest, AnImportIntoASheetFillsItAndPassesThePlacementOn) {
    WriteNumberSheet(Path("first.xls"), {{0, 0, 1}});
    ASSERT_EQ(Translate(Path("first.xls")), 0);
    const TToken target(Sheet(0), nullptr);
    WriteNumberSheet(Path("second.xls"), {{2, 1, 8}});
    const struct { int16_t asked, passed; } placements[] = {{25, 5}, {26, 6}, {7, 10}, {0, 10}};
    for (const auto& p : placements) {
        ASSERT_EQ(Translate(Path("second.xls"), kXclImportIntoTarget, &target, p.asked), 0);
        EXPECT_EQ(translator.LastPlacement(), p.passed) << p.asked;
        // The target itself is filled: no new sheet.
        ASSERT_EQ(translator.FilledSheets().size(), 1u);
        EXPECT_EQ(translator.FilledSheets()[0].Object(), target.Object());
        EXPECT_EQ(Number(static_cast<CSpContents*>(target.Object()), 2, 3), 8);
        EXPECT_TRUE(app->alerts.empty());
    }
}

TEST_F(XclTranslatorTest, TheCalculationRecordsSetTheDocumentsProperties) {
    TBIFFWriter w;
    w.BOF(kBOF4, 0, kBOFWorksheet).Word(0x000C, 50).Word(0x000D, 0xFFFF).Word(0x0011, 1);
    std::vector<uint8_t> delta;
    TBIFFWriter::AddDouble(delta, 0.5);
    w.Record(0x0010, delta).EndOfFile();
    WriteBytes(Path("calc.xls"), w.bytes);
    ASSERT_EQ(Translate(Path("calc.xls")), 0);
    TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
    ASSERT_TRUE(result && TToken::IsToken(result.Get()));
    auto* document = dynamic_cast<CMivoDocument*>(static_cast<TToken*>(result.Get())->Object());
    ASSERT_NE(document, nullptr);
    const struct {
        uint32_t property;
        uintptr_t payload;
    } cases[] = {
        {0x145A09A, 50},
        {0x145A07A, 1},
        {0x145A08A, 1},
        {0x145A0BA, 0x8000},
    };
    for (const auto& c : cases) {
        TValue v;
        EXPECT_GE(document->GetDocuPropertyOrDefault(c.property, &v), 0) << std::hex << c.property;
        EXPECT_EQ(v.payload, c.payload) << std::hex << c.property;
    }
    TValue number;
    EXPECT_GE(document->GetDocuPropertyOrDefault(0x145A0AA, &number), 0);
    EXPECT_EQ(number.Type(), kTypeDouble);
}

TEST_F(XclTranslatorTest, VersionsAboveBIFF8AndSheetsOutsideTheStreamAreRefused) {
    // A BIFF4 bundle whose sheet announces a later version.
    TBIFFWriter bundle;
    bundle.BOF(kBOF4, 0, kBOFWorkbook);
    std::vector<uint8_t> header;
    TBIFFWriter::Add32(header, 16);
    bundle.Record(0x008E, header);
    std::vector<uint8_t> sheet;
    TBIFFWriter::Add32(sheet, 24);
    sheet.insert(sheet.end(), {1, 'S'});
    bundle.Record(0x008F, sheet).BOF(kBOF, 0x0700, kBOFWorksheet).EndOfFile().EndOfFile();
    WriteBytes(Path("later.xlw"), bundle.bytes);
    EXPECT_EQ(Translate(Path("later.xlw")), kStatusXclUnreadable);
    // Globals of a later version end at once: no sheet is listed.
    TBIFFWriter later;
    later.BOF(kBOF, 0x0700, 0x0005);
    later.BoundSheet(0, 0, "A");
    later.EndOfFile();
    ASSERT_TRUE(WriteCompoundFile(Path("later.xls"), {{u"Workbook", later.bytes}}));
    EXPECT_EQ(Translate(Path("later.xls")), kStatusXclUnreadable);
    EXPECT_TRUE(translator.FilledSheets().empty());
    // A BOUNDSHEET naming the globals' own BOF, or a place past the stream.
    for (uint32_t bof : {0u, 100000u}) {
        TBIFFWriter w;
        w.BOF(kBOF, 0x0500, 0x0005);
        w.BoundSheet(bof, 0, "A");
        w.EndOfFile();
        ASSERT_TRUE(WriteCompoundFile(Path("outside.xls"), {{u"Workbook", w.bytes}}));
        EXPECT_EQ(Translate(Path("outside.xls")), kStatusXclUnreadable) << bof;
    }
}

} // namespace
