// The SYLK import through the program's own application, over files the tests write: the record
// loop, the current cell carried from record to record, the values of K fields (numbers, texts,
// booleans, errors), the date system of the O record, formulas and their failures, and input
// that is passed over without a report.
#include "extensions/tests/sylkio/sylk_import_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/transfer.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/strings/string_list.h"
#include "extensions/sylkio/module_entry.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using SylkTranslatorTest = SylkImportTest;

TEST_F(SylkTranslatorTest, TheRowPersistsFromRecordToRecordAndRCAddressesAsYX) {
    CSpContents* sheet =
        Import("ID;PWXL;N;E\r\nC;Y3;X2;K42\r\nC;X3;K\"abc\"\r\nC;R5;C2;K7\r\nE\r\n");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Number(sheet, 2, 3), 42);
    EXPECT_EQ(Text(sheet, 3, 3), "abc");
    EXPECT_EQ(Number(sheet, 2, 5), 7);
    EXPECT_EQ(translator->LastPlacement(), 10);
}

TEST_F(SylkTranslatorTest, ValuesOfKFields) {
    const struct {
        const char* field;
        double number;    // NaN: no number
        const char* text; // the text expected (empty: none)
    } cases[] = {
        {"K42", 42, ""},
        {"K-1.5E3", -1500, ""},
        {"K\"a;;b\"", NAN, "a;b"},
        {"K\"a;;b;;c\"", NAN, "a;b;c"},
        {"KTRUE", 1, ""},
        {"KFALSE", 0, ""},
        {"Ktrue", NAN, "true"},
        {"Kabc", NAN, "abc"},
        {"K\"\x1BNHu\"", NAN, "\xC3\xBC"},
    };
    std::string file = "ID;PTEST\r\n";
    int16_t row = 1;
    for (const auto& c : cases)
        file += "C;Y" + std::to_string(row++) + ";X1;" + c.field + "\r\n";
    file += "E\r\n";
    CSpContents* sheet = Import(file);
    ASSERT_NE(sheet, nullptr);
    row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(Number(sheet, 1, row)));
        } else {
            EXPECT_EQ(Number(sheet, 1, row), c.number);
        }
        EXPECT_EQ(Text(sheet, 1, row), c.text);
        ++row;
    }
}

TEST_F(SylkTranslatorTest, TextsOfAUTF8FileAndOfAWindowsAnsiFileReadAsTheirCharacters) {
    const struct {
        const char* name;
        std::string text; // "Grüße, café" in the file's bytes
    } cases[] = {
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F"
                  "e, caf\xC3\xA9"},
        {"Windows ANSI", "Gr\xFC\xDF"
                         "e, caf\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "ID;PCALCOOO32\n"
                                 "C;X1;Y1;K1\n"
                                 "C;X2;Y1;K\"" +
                                 c.text +
                                 "\"\n"
                                 "C;X3;Y1;K" +
                                 c.text +
                                 "\n"
                                 "E\n";
        CSpContents* sheet = Import(file);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(Text(sheet, 2, 1), "Gr\xC3\xBC\xC3\x9F"
                                     "e, caf\xC3\xA9");
        EXPECT_EQ(Text(sheet, 3, 1), "Gr\xC3\xBC\xC3\x9F"
                                     "e, caf\xC3\xA9");
    }
}

TEST_F(SylkTranslatorTest, ErrorsByTheirNames) {
    const struct {
        const char* value;
        uint32_t status;
    } cases[] = {
        {"#DIV/0!", 0x800B8828}, {"#DIV/0", 0x800B8828}, {"#div/0!", 0x800B8828},
        {"#VALUE!", 0x800B8838}, {"#REF!", 0x800B8848},  {"#N/A", 0x800B8878},
        {"#NUM!", 0x800B8868},   {"#WHAT?", 0x800B8878}, {"#", 0x800B8878},
    };
    std::string file;
    int16_t row = 1;
    for (const auto& c : cases)
        file += "C;Y" + std::to_string(row++) + ";X1;K" + c.value + "\r\n";
    CSpContents* sheet = Import(file);
    ASSERT_NE(sheet, nullptr);
    row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(static_cast<uint32_t>(Error(sheet, 1, row++)), c.status);
    }
}

TEST_F(SylkTranslatorTest, TheOptionsRecordChoosesTheDateSystem) {
    const struct {
        const char* record;
        double offset;
    } cases[] = {{"O;L;V0", -1462}, {"O;V0;L", -1462}, {"O;L", 0}, {"O;V4", 0}, {"O", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        translator.emplace();
        TempRef<TStream> bytes(new TPtrStream(c.record, static_cast<int32_t>(strlen(c.record))));
        translator->BeginRead(bytes.Get(), nullptr, nullptr, false);
        translator->ReadRecords();
        EXPECT_EQ(translator->DateOffset(), c.offset);
        translator->EndImport();
    }
}

TEST_F(SylkTranslatorTest, FormulasComeFromEFieldsWithTheFormulasOption) {
    const std::string file = "C;Y1;X1;K5;EDATE(99,1,1)\r\nC;X2;K3;ER1C1+1\r\nE\r\n";
    CSpContents* sheet = Import(file, true);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(translator->formulas, (std::vector<std::string>{"DATE(1900 + 99,1,1)", "R1C1+1"}));
    // The amended DATE formula goes as a text, the other as the field read through a transfer.
    EXPECT_EQ(translator->types, (std::vector<uint32_t>{kTypeCStr, kCTransferClassTag}));
    EXPECT_EQ(Number(sheet, 1, 1), 5);
    // The program knows of the import while it runs, and no longer after it.
    EXPECT_EQ(translator->importing, (std::vector<bool>{true, true}));
    EXPECT_FALSE(gImportInProg);
    // Without the option only the values are read.
    translator->formulas.clear();
    sheet = Import(file, false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(translator->formulas.empty());
    EXPECT_EQ(Number(sheet, 1, 1), 5);
    EXPECT_EQ(Number(sheet, 2, 1), 3);
}

TEST_F(SylkTranslatorTest, ARefusedFormulaBecomesATextAndTheNoteCountsIt) {
    translator->refused = "BAD";
    CSpContents* sheet =
        Import("C;Y1;X1;K1;EBAD(1)\r\nC;Y2;X1;K2;EBAD(2)\r\nC;Y3;X1;K3;ER1C1\r\nE\r\n", true);
    ASSERT_NE(sheet, nullptr);
    TempRef<CStr> lead(ResGetString(kSylkFormulaNoteList, 2, nullptr, SylkModuleDomain()));
    ASSERT_TRUE(lead && !lead->IsEmpty());
    EXPECT_EQ(Text(sheet, 1, 1), lead->ToUTF8() + "BAD(1)");
    EXPECT_EQ(Text(sheet, 1, 2), lead->ToUTF8() + "BAD(2)");
    EXPECT_EQ(Number(sheet, 1, 3), 3);
    const std::u16string notes = translator->LastNotes();
    EXPECT_NE(notes.find(u"2 formula(s)"), std::u16string::npos);
    EXPECT_NE(notes.find(lead->ToUTF16()), std::u16string::npos);
    EXPECT_EQ(translator->FailedFormulas(), 0) << "the count ends with the import";
}

TEST_F(SylkTranslatorTest, RecordBoundaries) {
    const struct {
        const char* name;
        std::string file;
        int16_t col, row;
        double number; // NaN: none
    } cases[] = {
        // No E record and no line end after the last, complete, record.
        {"no end", "C;Y1;X1;K1\r\nC;Y2;X1;K2\r\n", 1, 2, 2},
        // The last record without its line end is not complete: its value is left out.
        {"no last line end", "C;Y1;X1;K1\r\nC;Y2;X1;K2", 1, 2, NAN},
        // Bare LF and CR line ends, and empty lines.
        {"LF", "C;Y1;X1;K1\nC;Y2;X1;K9\n", 1, 2, 9},
        {"CR", "C;Y1;X1;K1\rC;Y2;X1;K9\r", 1, 2, 9},
        {"empty lines", "\r\n\r\nC;Y2;X1;K9\r\n\r\nE\r\n", 1, 2, 9},
        // A one-letter record directly before ";".
        {"one letter", "C;X4;Y4;K4\r\n", 4, 4, 4},
        // An ID record ending with its P field leaves the next line alone.
        {"ID P last", "ID;PWXL\r\nC;Y1;X1;K8\r\n", 1, 1, 8},
        // Records after E are not read.
        {"after E", "E\r\nC;Y1;X1;K8\r\n", 1, 1, NAN},
        // Unknown records and fields are passed over.
        {"unknown", "NN;NA;ER1C1\r\nB;Y9;X9;D0 0 8 8\r\nC;Y1;X1;Q5;K8;G\r\n", 1, 1, 8},
        // A value followed by something other than ";" ends the record's fields there.
        {"trailing", "C;Y1;X1;K7 junk;K8\r\nC;Y2;X1;K9\r\n", 1, 2, 9},
        // An F record moves the current cell.
        {"F moves", "F;P0;FG0G;Y6;X2\r\nC;K6\r\n", 2, 6, 6},
        // P records are read to their line ends, semicolons and all.
        {"P", "P;P#,##0.00;;-#,##0.00\r\nP;FArial;M200\r\nC;Y1;X1;K3\r\n", 1, 1, 3},
        // ESC at the end of the file.
        {"ESC at end", "C;Y1;X1;K1\r\nC;Y2;X1;K\"a\x1B", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSpContents* sheet = Import(c.file);
        ASSERT_NE(sheet, nullptr);
        const double got = Number(sheet, c.col, c.row);
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            EXPECT_EQ(got, c.number);
        }
    }
}

TEST_F(SylkTranslatorTest, CellsOutsideTheSheetArePassedOver) {
    const std::string file = "C;Y0;X1;K1\r\nC;Y1;X0;K2\r\nC;Y16001;X1;K3\r\nC;Y1;X70000;K4\r\n"
                             "C;Y65537;X1;K5\r\nC;Y99999999999;X1;K6\r\nC;Y2;X2;K7\r\n";
    CSpContents* sheet = Import(file);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Number(sheet, 2, 2), 7);
    // Positions beyond 16 bits do not wrap round onto other cells.
    EXPECT_TRUE(std::isnan(Number(sheet, 1, 1)));
    EXPECT_TRUE(std::isnan(Number(sheet, 70000 - 65536, 1)));
}

TEST_F(SylkTranslatorTest, ALongLineWithoutALineEndIsReadToTheEnd) {
    std::string file = "C;Y1;X1;K1\r\nC;Y2;X1;K\"";
    file.append(3 << 20, 'x');
    CSpContents* sheet = Import(file);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Number(sheet, 1, 1), 1);
    EXPECT_TRUE(Text(sheet, 1, 2).empty());
}

TEST_F(SylkTranslatorTest, AMissingOptionIsAskedForAndAFileThatCannotBeOpenedFails) {
    mivo_app_testing::TAskedQuestions asked;
    asked.answer = [](uint32_t, TRecord* record) {
        TValue on(kTypeBoolean, uintptr_t(1));
        record->SetElement(kElemSylkFormulas, &on, true);
        record->SetElement(kElemSylkFormats, &on, true);
    };
    EXPECT_EQ(Translate(Write("C;Y1;X1;K1;ER1C1\r\n"), false, false), 0);
    ASSERT_EQ(asked.asked.size(), 1u);
    EXPECT_EQ(asked.asked[0].first, kSylkOptionsDialog);
    EXPECT_TRUE(translator->FormulasOption());
    EXPECT_TRUE(translator->FormatsOption());
    EXPECT_EQ(translator->formulas, std::vector<std::string>{"R1C1"});
    EXPECT_NE(Translate(Path("missing.slk")), 0);
}

TEST_F(SylkTranslatorTest, ANewDocumentIsClosedAfterAFailureAndTheStateEnds) {
    const size_t before = app->DocumentList().size();
    EXPECT_EQ(Translate(Write("C;Y1;X1;K1\r\n")), 0);
    EXPECT_EQ(app->DocumentList().size(), before + 1);
    // A failure of the sheet while the records are read ends the import: the new document is
    // closed again and the failure passed on.
    translator->failing = "STOP";
    EXPECT_NE(Translate(Write("C;Y1;X1;K1\r\nC;Y2;X1;K2;ESTOP\r\nC;Y3;X1;K3\r\n"), true), 0);
    EXPECT_EQ(app->DocumentList().size(), before + 1);
    EXPECT_EQ(translator->FilledSheet().Object(), nullptr);
    EXPECT_EQ(translator->DocumentToken().Object(), nullptr);
    EXPECT_EQ(translator->SheetToken().Object(), nullptr);
}

TEST_F(SylkTranslatorTest, AnImportIntoASheetRefillsThatSheet) {
    CSpContents* first = Import("C;Y1;X1;K1\r\nC;Y2;X2;K2\r\n");
    ASSERT_NE(first, nullptr);
    const TToken target(first, nullptr);
    EXPECT_EQ(Translate(Write("C;Y1;X1;K\"new\"\r\n", "again.slk"), false, true,
                        kSylkImportIntoTarget, &target),
              0);
    EXPECT_EQ(Sheet(), first);
    EXPECT_EQ(Text(first, 1, 1), "new");
    // The sheet is emptied before it is filled.
    EXPECT_TRUE(Cell(first, 2, 2).IsEmpty());
    TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
    ASSERT_TRUE(result && TToken::IsToken(result.Get()));
    EXPECT_EQ(static_cast<TToken*>(result.Get())->Object(), first);
}

TEST_F(SylkTranslatorTest, TheIDRecordKeepsTheFirstFourLettersOfTheProgram) {
    const struct {
        const char* record;
        uint32_t id;
    } cases[] = {{"ID;PVL", 0x564C},
                 {"ID;PWXL;N;E", 0x57584C},
                 {"ID;PABCDEFG", 0x41424344},
                 {"ID;N;PAB\r\n", 0x4142},
                 {"ID", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        TempRef<TStream> bytes(new TPtrStream(c.record, static_cast<int32_t>(strlen(c.record))));
        translator->BeginRead(bytes.Get(), nullptr, nullptr, false);
        translator->ReadRecords();
        EXPECT_EQ(translator->ProgramId(), c.id);
        translator->EndImport();
    }
}

} // namespace
