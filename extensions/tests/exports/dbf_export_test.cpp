// The dBASE export: the header and field descriptors of the table written, the field types and
// widths that the columns' values decide, the records, the refusals of ranges that make no
// table (each leaving no file), and the round trip through the dBASE import.
#include "extensions/tests/exports/sheet_export_fixture.h"

#include "core/number_text/arithmetic.h"
#include "extensions/dbfio/dbf_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using DbfExportTest = SheetExportTest;

// 31 December 2026 and 29 February 2024 as day numbers.
constexpr int32_t kLastDay2026 = 44925;
// Day numbers count from 1 January 1904 as day 0, so 43889 is 29 February 2024. It is a double
// because the tests hand its address to a date value as eight bytes, while the day of writing is
// passed as a plain integer.
constexpr double kLeapDay2024 = 43889;

std::string FieldName(const TDBFFieldDesc& f) {
    // Reads up to the first zero byte, so the name has to be terminated within its field.
    // FIRST_NAME, with ten letters, is the longest name checked here.
    return std::string(reinterpret_cast<const char*>(f.name));
}

TEST_F(DbfExportTest, TheColumnsGiveFieldsAndTheRowsRecordsThatReadBack) {
    // Row 1 holds the titles, row 3 is left out entirely and column 6 has a title but no values.
    // These gaps show that an empty row still becomes a record and an empty column still becomes a
    // field.
    CSpContents* source =
        SheetFromSylk("C;Y1;X1;K\"Name\"\r\nC;X2;K\"first name\"\r\n"
                      "C;X3;K\"Amount\"\r\nC;X4;K\"When\"\r\nC;X5;K\"Mixed\"\r\n"
                      "C;X6;K\"Empty\"\r\n"
                      "C;Y2;X1;K\"M\xC3\xBCller\"\r\nC;X2;K\"Anna\"\r\nC;X3;K12.5\r\n"
                      "C;X5;K7\r\n"
                      "C;Y4;X1;K\"Li\"\r\nC;X3;K-3\r\nC;X5;K\"seven\"\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    // The date is set straight into column 4, row 2, the only value below the title "When", so
    // that the column holds nothing but dates.
    TValue date(kTypeDateTime, &kLeapDay2024, 8, false);
    ASSERT_GT(source->SetCellValue(T3DCoords(4, 2, 1), &date), 0);
    CDBFExport writer;
    // The range's end is exclusive: columns 1 to 6, rows 1 to 4, sheet 1. The day of writing is an
    // argument, so the header bytes checked below do not depend on the clock.
    const std::string bytes =
        writer.WriteTable(source, T3DRange::Of(1, 1, 1, 7, 5, 2), kLastDay2026);
    const auto& fields = writer.Fields();
    ASSERT_EQ(fields.size(), 6u);
    // Titles become upper case with spaces as underscores. A text field is as wide as its longest
    // value: "Müller" gives 6, "seven" beats "7" with 5, and a column without values still gets 1.
    // Numbers take 18 and dates 8 whatever they hold.
    const struct {
        const char* name;
        char type;
        int width;
    } expected[] = {{"NAME", 'C', 6}, {"FIRST_NAME", 'C', 4}, {"AMOUNT", 'N', 18},
                    {"WHEN", 'D', 8}, {"MIXED", 'C', 5},      {"EMPTY", 'C', 1}};
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(FieldName(fields[i]), expected[i].name);
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].length, expected[i].width);
        // Zero decimals are expected even for AMOUNT, which holds 12.5. The fraction survives
        // because the record stores the number as the text "12.5".
        EXPECT_EQ(fields[i].decimals, 0);
    }
    // The header: dBASE III, written 2026-12-31, three records (the empty row 3 too), code page
    // mark 1.
    const int recordLength = 1 + 6 + 4 + 18 + 8 + 5 + 1;
    // 32 bytes of file header, 32 for each of the 6 fields and one closing byte make 225. A record
    // is 43 bytes including its leading deletion mark, so the file has 225 + 3 * 43 = 354 bytes.
    ASSERT_EQ(bytes.size(), 32u * 6 + 33 + 3u * recordLength);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 3);
    // The year is stored as years since 1900: 2026 gives 126.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 126);
    EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 12);
    EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 31);
    EXPECT_EQ(U16At(bytes, 4), 3);
    EXPECT_EQ(U16At(bytes, 8), 32 * 6 + 33);
    EXPECT_EQ(U16At(bytes, 10), recordLength);
    EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 1);
    // The closing byte of the header is at 224, directly before the first record at 225.
    EXPECT_EQ(bytes[32 + 32 * 6], '\x0D');
    const size_t first = 32 * 6 + 33;
    // The letter ü is one byte of the table's code page (the import reads it back below);
    // numbers stand at the right; dates as YYYYMMDD.
    EXPECT_EQ(bytes.substr(first, 2), " M");
    // Starts after the deletion mark, the M and the one byte of ü. The remaining 40 bytes are 4 +
    // 4 + 18 + 8 + 5 + 1; the number is padded on the left, the texts on the right.
    EXPECT_EQ(bytes.substr(first + 3, recordLength - 3), std::string("ller") + "Anna" +
                                                             std::string(14, ' ') + "12.5" +
                                                             "20240229" + "7    " + " ");
    // The empty row 3 is a record of 43 spaces, its deletion mark included.
    EXPECT_EQ(bytes.substr(first + recordLength, recordLength), std::string(recordLength, ' '));
    // Nothing follows the last record.
    EXPECT_EQ(bytes.substr(first + 2 * recordLength, 3), " Li");

    // Through a request into a file, and read back by the import.
    const std::string path = Path("table.dbf");
    ASSERT_EQ(Export(writer, RangeToken(source, T3DRange::Of(1, 1, 1, 7, 5, 2)), path), 0);
    // The import puts the field names in row 1, so the record from source row n is read back at
    // row n. The value -3 at row 4 also proves that the blank record was not dropped.
    CSpContents* back = ReadDbf(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(back, 1, 1), "NAME");
    EXPECT_EQ(Text(back, 2, 2), "Anna");
    EXPECT_EQ(Text(back, 1, 2), "M\xC3\xBCller");
    EXPECT_EQ(Number(back, 3, 2), 12.5);
    EXPECT_EQ(Number(back, 3, 4), -3);
    EXPECT_EQ(Text(back, 5, 4), "seven");
}

TEST_F(DbfExportTest, RangesThatMakeNoTableAreRefusedAndLeaveNoFile) {
    // 129 titles but just one value, in A2. With 18 bytes for the number and one for each empty
    // column the record is only 1 + 18 + 128 = 147 bytes, so the number of fields is the limit
    // that refuses it.
    std::string wide = "C;Y1;X1;K\"A\"\r\n";
    for (int c = 2; c <= 129; ++c)
        wide += "C;X" + std::to_string(c) + ";K\"F" + std::to_string(c) + "\"\r\n";
    wide += "C;Y2;X1;K1\r\n";
    // 50 columns of 80 letters make 4000 bytes, and the deletion mark makes 4001. The titles T1 to
    // T50 differ and stay far below the field limit, so nothing else can refuse this table.
    std::string long80 = "C;Y1;X1;K\"T1\"\r\n";
    for (int c = 2; c <= 50; ++c)
        long80 += "C;X" + std::to_string(c) + ";K\"T" + std::to_string(c) + "\"\r\n";
    long80 += "C;Y2;X1;K\"" + std::string(80, 'x') + "\"\r\n";
    // A C record without Y stays in the row of the record before it, so these texts all land in
    // row 2.
    for (int c = 2; c <= 50; ++c)
        long80 += "C;X" + std::to_string(c) + ";K\"" + std::string(80, 'y') + "\"\r\n";
    // Each table breaks one rule. Names are compared as they would be written, in upper case and
    // cut to ten letters, so "Amount" meets "amount" and "Population1" meets "Population2". The
    // error names the second of the two. In the last case the only value is in I9, outside the
    // range A1:B2, and the answer is that there are no values, not that a title is bad.
    const struct {
        const char* name;
        std::string table;
        T3DRange range;
        int32_t status;
        std::string cell; // the cell the error names
    } cases[] = {
        {"titles only", "C;Y1;X1;K\"A\"\r\n", T3DRange::Of(1, 1, 1, 2, 2, 2),
         kStatusDbfExportNoRecords, ""},
        {"a digit first", "C;Y1;X1;K\"Name\"\r\nC;X2;K\"2nd\"\r\nC;Y2;X1;K1\r\n",
         T3DRange::Of(1, 1, 1, 3, 3, 2), kStatusDbfExportBadTitle, "B1"},
        {"a number as title", "C;Y1;X1;K5\r\nC;Y2;X1;K1\r\n", T3DRange::Of(1, 1, 1, 2, 3, 2),
         kStatusDbfExportBadTitle, "A1"},
        {"a gap", "C;Y1;X1;K\"A\"\r\nC;X3;K\"C\"\r\nC;Y2;X1;K1\r\n", T3DRange::Of(1, 1, 1, 4, 3, 2),
         kStatusDbfExportBadTitle, "B1"},
        {"a missing last title", "C;Y1;X1;K\"A\"\r\nC;Y2;X2;K1\r\n", T3DRange::Of(1, 1, 1, 3, 3, 2),
         kStatusDbfExportBadTitle, "B1"},
        {"the same name", "C;Y1;X1;K\"Amount\"\r\nC;X2;K\"amount\"\r\nC;Y2;X1;K1\r\n",
         T3DRange::Of(1, 1, 1, 3, 3, 2), kStatusDbfExportSameTitle, "B1"},
        {"the same first ten letters",
         "C;Y1;X1;K\"Population1\"\r\nC;X2;K\"Population2\"\r\nC;Y2;X1;K1\r\n",
         T3DRange::Of(1, 1, 1, 3, 3, 2), kStatusDbfExportSameTitle, "B1"},
        {"129 columns", wide, T3DRange::Of(1, 1, 1, 130, 3, 2), kStatusDbfExportTooManyFields, ""},
        {"4001 bytes a record", long80, T3DRange::Of(1, 1, 1, 51, 3, 2),
         kStatusDbfExportRecordTooLong, ""},
        {"no value at all", "C;Y9;X9;K1\r\n", T3DRange::Of(1, 1, 1, 3, 3, 2),
         kStatusDbfExportNoValues, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSpContents* source = SheetFromSylk(c.table + "E\r\n");
        ASSERT_NE(source, nullptr);
        CDBFExport writer;
        // Every case gets its own file name, so a file left by one case cannot disturb the check
        // of another.
        const std::string path = Path("refused" + std::to_string(++n) + ".dbf");
        CException* thrown = nullptr;
        // The request is built here and not by Export, which returns only the status: the checks
        // also need the exception's text, which names the cell.
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        const TToken what = RangeToken(source, c.range);
        request->SetElement(kElemTranslateSourceToken, const_cast<TToken*>(&what), true);
        TValue fileValue(kFileSpecValueType,
                         reinterpret_cast<uintptr_t>(new TFileSpec(SpecOf(path))));
        request->SetElement(kElemTranslateTargetFile, &fileValue, true);
        try {
            writer.HandleTranslate(request.Get());
        } catch (CException* e) {
            // Kept beyond the handler so that the checks can read it. A null pointer afterwards
            // means that the export went through.
            thrown = e;
        }
        ASSERT_NE(thrown, nullptr);
        auto* error = dynamic_cast<CErrorException*>(thrown);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->ErrorCode(), c.status) << std::hex << error->ErrorCode();
        if (!c.cell.empty()) {
            EXPECT_EQ(error->ParamText() ? error->ParamText()->ToUTF8() : "", c.cell);
        }
        // Released only after the last use of error, which points to the same object.
        thrown->Release();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // 128 columns make a table.
    CSpContents* source = SheetFromSylk(wide + "E\r\n");
    // The same table with the range ending before column 129: 128 fields pass, so together with
    // the refused case this fixes the exact limit.
    ASSERT_NE(source, nullptr);
    CDBFExport writer;
    EXPECT_EQ(Export(writer, RangeToken(source, T3DRange::Of(1, 1, 1, 129, 3, 2)), Path("128.dbf")),
              0);
    EXPECT_EQ(writer.Fields().size(), 128u);
}

TEST_F(DbfExportTest, ATitleIsCutToTenLettersAndAColumnOfDatesAndANumberIsText) {
    CSpContents* source = SheetFromSylk("C;Y1;X1;K\"Population\"\r\nC;X2;K\"Mix of it\"\r\n"
                                        "C;Y2;X1;K1\r\nC;X2;K5\r\nE\r\n");
    ASSERT_NE(source, nullptr);
    TValue date(kTypeDateTime, &kLeapDay2024, 8, false);
    // Column 2 now holds the number 5 in row 2 and a date in row 3. Neither a number field nor a
    // date field fits both, so the column must become text.
    ASSERT_GT(source->SetCellValue(T3DCoords(2, 3, 1), &date), 0);
    CDBFExport writer;
    // The returned bytes are not needed. The call has to come first because it fills the fields
    // checked below.
    writer.WriteTable(source, T3DRange::Of(1, 1, 1, 3, 4, 2), kLastDay2026);
    ASSERT_EQ(writer.Fields().size(), 2u);
    EXPECT_EQ(FieldName(writer.Fields()[0]), "POPULATION");
    EXPECT_EQ(FieldName(writer.Fields()[1]), "MIX_OF_IT");
    EXPECT_EQ(writer.Fields()[1].type, 'C');
}

} // namespace
