// Reference texts held against two other spreadsheet programs: a sheet of ADDRESS(row, column,
// kind, A1) cells for the columns and rows at the ends of the letter groups and of the sheet,
// all four kinds of absolute marks, in A1 and R1C1, converted to CSV by LibreOffice (headless)
// and by Gnumeric's ssconvert. Our texts must equal theirs and read back to the same cell. Not
// run when neither program is installed (Debian packages libreoffice-calc, gnumeric).
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kColumns[] = {1, 26, 27, 702, 703, 16000};
constexpr int kRows[] = {1, 16000};
// ADDRESS's kinds and the marks they stand for: both, row only, column only, none.
constexpr int kKinds[] = {1, 2, 3, 4};
constexpr uint16_t kMarksOfKind[] = {0, 0x3, 0x2, 0x1, 0};

struct TAddressCase {
    int column, row, kind;
    bool a1;
};

std::vector<TAddressCase> Cases() {
    std::vector<TAddressCase> cases;
    for (const bool a1 : {true, false})
        for (const int column : kColumns)
            for (const int row : kRows)
                for (const int kind : kKinds)
                    cases.push_back({column, row, kind, a1});
    return cases;
}

// The sheet in Gnumeric's file format, one formula a row, which both programs read.
std::string GnumericSheet(const std::vector<TAddressCase>& cases) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">\n"
           "<gnm:SheetNameIndex><gnm:SheetName gnm:Cols=\"16384\" gnm:Rows=\"65536\">S"
           "</gnm:SheetName></gnm:SheetNameIndex>\n"
           "<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:MaxCol>16383</gnm:MaxCol>"
           "<gnm:MaxRow>65535</gnm:MaxRow><gnm:Cells>\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const TAddressCase& c = cases[i];
        out << "<gnm:Cell Row=\"" << i << "\" Col=\"0\">=ADDRESS(" << c.row << "," << c.column
            << "," << c.kind << "," << (c.a1 ? "TRUE" : "FALSE") << ")</gnm:Cell>\n";
    }
    out << "</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n";
    return out.str();
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            line = line.substr(1, line.size() - 2);
        lines.push_back(line);
    }
    return lines;
}

class SpReferencePeersTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        parsers = std::make_unique<TRefParserScope>();
    }
    void TearDown() override {
        parsers.reset();
        KernelTest::TearDown();
    }
    // The peer's texts, one a case; empty when the peer is not there or failed.
    std::vector<std::string> PeerTexts(const std::string& peer, const std::string& folder,
                                       const std::vector<TAddressCase>& cases) {
        const std::string sheet = folder + "/addresses.gnumeric";
        std::ofstream(sheet) << GnumericSheet(cases);
        const std::string program = HostProcess::FindProgram(peer);
        if (program.empty()) return {};
        HostProcess::TRunRequest run;
        std::string csv;
        if (peer == "ssconvert") {
            csv = folder + "/gnumeric.csv";
            run.arguments = {program, sheet, csv};
        } else {
            csv = folder + "/addresses.csv";
            run.arguments = {program,      "-env:UserInstallation=file://" + folder + "/profile",
                             "--headless", "--convert-to",
                             "csv",        "--outdir",
                             folder,       sheet};
        }
        run.timeoutMs = 120000;
        if (!HostProcess::Run(run).Succeeded()) return {};
        return Lines(csv);
    }
    std::unique_ptr<TRefParserScope> parsers;
};

TEST_F(SpReferencePeersTest, OurAddressTextsEqualThePeersAndReadBack) {
    const std::vector<TAddressCase> cases = Cases();
    int compared = 0;
    for (const char* peer : {"ssconvert", "soffice"}) {
        SCOPED_TRACE(peer);
        TestChild::TTempFolder folder;
        const std::vector<std::string> texts = PeerTexts(peer, folder.path, cases);
        if (texts.empty()) {
            std::printf("%s absent or failed: not compared\n", peer);
            continue;
        }
        ASSERT_EQ(texts.size(), cases.size());
        ++compared;
        // ADDRESS's relative parts count from the sheet's origin: a receiver before the first
        // row and column.
        const T3DCoords origin(0, 0, 1);
        for (size_t i = 0; i < cases.size(); ++i) {
            const TAddressCase& c = cases[i];
            SCOPED_TRACE(texts[i]);
            const T3DCoords cell(static_cast<int16_t>(c.column), static_cast<int16_t>(c.row), 1);
            std::u16string ours;
            SpAppendCellText(cell, kMarksOfKind[c.kind], &origin, !c.a1, &ours);
            EXPECT_EQ(std::string(ours.begin(), ours.end()), texts[i]);
            const std::u16string theirs(texts[i].begin(), texts[i].end());
            T3DCoords back;
            uint16_t marks = 0;
            ASSERT_EQ(SpParseReferenceText(c.a1 ? 0 : kSpParseRC, theirs, &back, nullptr, &origin,
                                           &marks, nullptr),
                      kSpRefKindCell);
            EXPECT_EQ(back, cell);
            EXPECT_EQ(marks & 0x3, kMarksOfKind[c.kind]);
        }
    }
    if (compared == 0) GTEST_SKIP() << "neither LibreOffice nor Gnumeric is installed";
}

} // namespace
