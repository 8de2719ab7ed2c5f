// The program's paper formats as its resources give them: each row agrees with libpaper's sizes
// (paperconf) and names a paper number that the host printing layer knows; the default paper.
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/printing/paper_table.h"
#include "host/processes/process_run.h"
#include "print/driver/print_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using PaperFormatsTest = KernelTest;

constexpr double kPointsPerUnit = 65536.0;

std::string IdText(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>(id >> shift);
    return text;
}

// The names libpaper knows the rows by (rows it names differently, such as the JIS B sizes,
// are left out of the comparison).
const std::map<std::string, std::string> kPaperconfNames = {
    {"pFA2", "a2"},      {"pFA3", "a3"},        {"pFA4", "a4"},    {"pFA5", "a5"},
    {"pFA6", "a6"},      {"pFLe", "letter"},    {"pFLg", "legal"}, {"pFEx", "executive"},
    {"pFTa", "tabloid"}, {"pFSt", "statement"}, {"pFFo", "folio"}, {"pF10", "10x14"},
    {"pFDL", "DL"},      {"pFC4", "c4"},        {"pFC5", "c5"},    {"pFC6", "c6"},
    {"pFE0", "Comm10"},  {"pFMo", "Monarch"},
};

TEST_F(PaperFormatsTest, EveryRowAgreesWithLibpaperAndTheHostPaperTable) {
    TEnglishProgramResources resources;
    auto* driver = new CPrintDriver;
    const std::vector<TPaperFormat>& rows = driver->LoadPaperFormats();
    ASSERT_GE(rows.size(), 10u) << "the program's 'PaFo' 700";
    const std::string paperconf = HostProcess::FindProgram("paperconf");
    int compared = 0;
    for (const TPaperFormat& row : rows) {
        const std::string id = IdText(row.id);
        SCOPED_TRACE(id);
        // The first code is the row's paper number, which the host table knows.
        const int16_t number = static_cast<int16_t>(row.winCodes[0] & kPaperCodeNumber);
        ASSERT_GT(number, 0);
        const std::string media = HostPrinting::MediaForPaper(number);
        ASSERT_FALSE(media.empty()) << "paper number " << number;
        int32_t width = 0, length = 0; // hundredths of a millimetre
        ASSERT_TRUE(HostPrinting::MediaSize(media, &width, &length)) << media;
        EXPECT_NEAR(row.width / kPointsPerUnit, width * 72.0 / 2540.0, 1.0) << media;
        EXPECT_NEAR(row.height / kPointsPerUnit, length * 72.0 / 2540.0, 1.0) << media;
        TPaperFormat found;
        uint16_t flags = 0;
        ASSERT_TRUE(driver->LookupWinPaperFormat(number, &found, &flags));
        EXPECT_EQ(found.id, row.id) << "one row per paper number";

        const auto name = kPaperconfNames.find(id);
        if (paperconf.empty() || name == kPaperconfNames.end()) continue;
        HostProcess::TRunRequest request;
        request.arguments = {paperconf, "-p", name->second, "-s"};
        request.output.sink = HostProcess::TSink::kMemory;
        request.timeoutMs = 20000;
        const HostProcess::TRunResult run = HostProcess::Run(request);
        ASSERT_TRUE(run.Succeeded()) << name->second;
        double w = 0, h = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "%lf %lf", &w, &h), 2) << run.output;
        EXPECT_NEAR(row.width / kPointsPerUnit, w, 1.0) << name->second;
        EXPECT_NEAR(row.height / kPointsPerUnit, h, 1.0) << name->second;
        ++compared;
    }
    if (paperconf.empty()) GTEST_SKIP() << "paperconf (libpaper-utils) is not installed";
    EXPECT_EQ(compared, static_cast<int>(kPaperconfNames.size()));
    driver->Release();
}

TEST_F(PaperFormatsTest, TheDefaultPaperIsTheTablesA4UnlessTheTableLacksIt) {
    TEnglishProgramResources resources;
    auto* driver = new CPrintDriver;
    CPrintDriver* before = CPrintDriver::Install(driver);
    TPaperInfo info;
    driver->GetPageInfo(&info);
    EXPECT_EQ(info.paperFormat, kPaperA4);
    EXPECT_EQ(info.paperSize.x, 0x0253468D) << "the table's 210 mm, not the fallback's 595 points";
    CPrintDriver::Install(before)->Release();
    if (before) before->Release();

    // A driver whose table was read before the resources were there knows no A4: the id of
    // list 709 is unknown to it and the fallback answers.
    auto* bare = new CPrintDriver;
    {
        TTestDomainList none("/nonexistent/Resources");
        EXPECT_TRUE(bare->LoadPaperFormats().empty());
    }
    bare->AddPaperFormat({0x70464C65, 612 << 16, 792 << 16, {1}});
    before = CPrintDriver::Install(bare);
    TPaperInfo fallback;
    bare->GetPageInfo(&fallback);
    EXPECT_EQ(fallback.paperFormat, kPaperA4);
    EXPECT_EQ(fallback.paperSize.x, kA4Width);
    EXPECT_EQ(fallback.paperSize.y, kA4Height);
    CPrintDriver::Install(before)->Release();
    if (before) before->Release();
    bare->Release();
    driver->Release();
}

} // namespace
