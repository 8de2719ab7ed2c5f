// The committed workbooks of tests/data/xlsio read by the Excel import, compared with
// python3-xlrd's reading of the same files (readings.txt, written with the fixtures): sheet
// names, and per cell its row, column and value (formulas by the results the file keeps).
// BIFF2 and BIFF3 worksheets are refused.
#include "extensions/xlsio/xcl_translator.h"
#include "extensions/tests/xlsio/biff_writer.h"
#include "extensions/tests/xlsio/xcl_import_fixture.h"

#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TReading {
    int version = 0;
    struct TCell {
        std::string sheet;
        int row, col;
        std::string kind, value;
    };
    std::vector<TCell> cells;
    std::vector<std::string> sheetNames;
};

std::map<std::string, TReading> ReadReadings() {
    std::map<std::string, TReading> readings;
    std::ifstream in(std::string(VORLANO_XLSIO_DATA_DIR) + "/readings.txt");
    std::string line, file;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, '\t');)
            fields.push_back(f);
        if (!line.empty() && line[0] != '\t' && fields.size() == 2) {
            file = fields[0];
            readings[file].version = std::stoi(fields[1]);
        } else if (fields.size() == 6) {
            TReading& r = readings[file];
            r.cells.push_back(
                {fields[1], std::stoi(fields[2]), std::stoi(fields[3]), fields[4], fields[5]});
            if (r.sheetNames.empty() || r.sheetNames.back() != fields[1])
                r.sheetNames.push_back(fields[1]);
        }
    }
    return readings;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

using XclFixturesTest = XclImportTest;

TEST_F(XclFixturesTest, TheWorkbooksReadAsXlrdReadsThem) {
    const std::map<std::string, TReading> readings = ReadReadings();
    ASSERT_EQ(readings.size(), 6u);
    const std::string data = VORLANO_XLSIO_DATA_DIR;
    // The BIFF2 and BIFF3 worksheets are what xlrd says they are, and are refused.
    for (const char* name : {"biff2.xls", "biff3.xls"}) {
        EXPECT_EQ(readings.at(name).version, name[4] == '2' ? 20 : 30);
        EXPECT_FALSE(Matches(data + "/" + name)) << name;
        EXPECT_EQ(Translate(data + "/" + name), kStatusXclUnreadable) << name;
        EXPECT_TRUE(translator.FilledSheets().empty()) << name;
    }
    // The BIFF5 workbook stream goes into a compound file, as Excel keeps it.
    const std::string biff5 = Path("biff5.xls");
    ASSERT_TRUE(WriteCompoundFile(biff5, {{u"Book", FileBytes(data + "/biff5-workbook.bin")}}));
    const struct {
        const char* reading;
        std::string path;
        bool named;
    } cases[] = {
        {"biff4.xls", data + "/biff4.xls", false},
        {"biff5-workbook.bin", biff5, true},
        {"cells-biff8.xls", data + "/cells-biff8.xls", true},
        {"formulas-biff8.xls", data + "/formulas-biff8.xls", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        const TReading& reading = readings.at(c.reading);
        ASSERT_TRUE(Matches(c.path));
        ASSERT_EQ(Translate(c.path), 0);
        ASSERT_EQ(translator.FilledSheets().size(), reading.sheetNames.size());
        std::map<std::string, CSpContents*> sheets;
        for (size_t i = 0; i < reading.sheetNames.size(); ++i) {
            sheets[reading.sheetNames[i]] = Sheet(i);
            if (c.named) {
                EXPECT_EQ(NameOf(Sheet(i)), reading.sheetNames[i]);
            }
        }
        for (const TReading::TCell& cell : reading.cells) {
            CSpContents* sheet = sheets[cell.sheet];
            const auto col = static_cast<int16_t>(cell.col + 1);
            const auto row = static_cast<int16_t>(cell.row + 1);
            if (cell.kind == "text") {
                // BIFF8 texts end their lines with a carriage return, which the sheet keeps as
                // its stored return (U+E832).
                std::string text = cell.value;
                for (size_t at; (at = text.find("\\n")) != std::string::npos;)
                    text.replace(at, 2, reading.version >= 80 ? "\xEE\xA0\xB2" : "\n");
                EXPECT_EQ(Text(sheet, col, row), text) << cell.row << cell.col;
            } else if (cell.kind == "error") {
                TValue v;
                sheet->GetCell(T3DCoords(col, row, 1), &v);
                ASSERT_EQ(v.Type(), kKindError) << cell.row << cell.col;
                EXPECT_EQ(
                    static_cast<int32_t>(static_cast<uint32_t>(v.payload)),
                    CXCLTranslator::BIFFErrorStatus(static_cast<uint8_t>(std::stoi(cell.value))));
            } else {
                EXPECT_EQ(Value(sheet, col, row), std::stod(cell.value)) << cell.row << cell.col;
            }
        }
    }
    // The wide first column (6643/256 characters of 7 points) and the tall first row (720
    // twentieths of a point) of the formulas' workbook.
    ASSERT_EQ(Translate(data + "/formulas-biff8.xls"), 0);
    EXPECT_EQ(Sheet(0)->GetWidth(1, false), 6643 * 7 * 256);
    EXPECT_EQ(Sheet(0)->GetWidth(1, true), 36 << 16);
}

} // namespace
