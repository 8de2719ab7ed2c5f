// The outside tools the PDF and PostScript services drive, run through the process layer as
// those services run them: Debian's Ghostscript and pdfinfo, files in a private job folder.
#include "host/processes/job_folder.h"
#include "host/processes/process_run.h"

#include "host/tests/process_test_support.h"
#include "testing/hand_made_pdf.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace {

using HostProcess::TRunRequest;
using HostProcess::TSink;
using ProcessTest::TScopedEnv;
using ProcessTest::TTempFolder;

// A PDF of two pages, 200 x 100 points, the second turned by 90 degrees.
std::string SmallPdf() {
    const std::string content = "0 0 1 rg 10 10 180 80 re f\n";
    return HandMadePDF({{200, 100, 0, content}, {200, 100, 90, content}});
}

// The value of the line that begins with `key`, blanks around it removed; "?" when none does.
std::string Field(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) != 0) continue;
        const size_t first = line.find_first_not_of(' ', key.size());
        const size_t last = line.find_last_not_of(' ');
        return first == std::string::npos ? "" : line.substr(first, last - first + 1);
    }
    return "?";
}

class OutsideToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temporary.path.empty());
        ASSERT_EQ(job.Create(), 0);
        pdf = job.FilePath("pdf2raster(tmp).pdf");
        std::ofstream(pdf, std::ios::binary) << SmallPdf();
    }
    TTempFolder temporary;
    TScopedEnv tmpdir{"TMPDIR", temporary.path};
    HostProcess::TJobFolder job;
    std::string pdf;
};

TEST_F(OutsideToolsTest, GhostscriptTellsItsVersion) {
    ASSERT_FALSE(HostProcess::FindProgram("gs").empty()) << "tools/setup installs ghostscript";
    TRunRequest request;
    request.arguments = {"gs", "--version"};
    request.output.sink = TSink::kMemory;
    const auto result = HostProcess::Run(request);
    ASSERT_TRUE(result.Succeeded()) << result.exitCode;
    // "10.0.0" or "9.56.1", and a line end.
    const std::string& version = result.output;
    ASSERT_GE(version.size(), 4u);
    EXPECT_EQ(version.find_first_not_of("0123456789.\n"), std::string::npos) << version;
    EXPECT_NE(version.find('.'), std::string::npos) << version;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[0]))) << version;
    EXPECT_EQ(version.back(), '\n');
}

TEST_F(OutsideToolsTest, PdfinfoWritesTheDocumentFactsIntoAFile) {
    ASSERT_FALSE(HostProcess::FindProgram("pdfinfo").empty()) << "tools/setup installs poppler";
    TRunRequest request;
    request.arguments = {"pdfinfo", pdf};
    request.output = {TSink::kFile, job.FilePath("PDFInfo.dat")};
    ASSERT_TRUE(HostProcess::Run(request).Succeeded());
    const std::string facts = ProcessTest::ReadFile(job.FilePath("PDFInfo.dat"));
    EXPECT_EQ(Field(facts, "Pages:"), "2") << facts;
    EXPECT_EQ(Field(facts, "Encrypted:"), "no") << facts;

    // One page: its size and its turn.
    request.arguments = {"pdfinfo", "-f", "2", "-l", "2", pdf};
    request.output = {TSink::kFile, job.FilePath("PDFInfo2.dat")};
    ASSERT_TRUE(HostProcess::Run(request).Succeeded());
    const std::string page = ProcessTest::ReadFile(job.FilePath("PDFInfo2.dat"));
    EXPECT_EQ(Field(page, "Page    2 size:").rfind("200 x 100 pts", 0), 0u) << page;
    EXPECT_EQ(Field(page, "Page    2 rot:"), "90") << page;

    // A file that is no PDF: pdfinfo's own exit code 1, its complaint on the errors.
    std::ofstream(job.FilePath("broken.pdf")) << "not a pdf";
    request.arguments = {"pdfinfo", job.FilePath("broken.pdf")};
    request.output = {TSink::kDiscard, ""};
    request.errors.sink = TSink::kMemory;
    const auto broken = HostProcess::Run(request);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_FALSE(broken.errors.empty());
}

TEST_F(OutsideToolsTest, GhostscriptRendersAPageIntoTheJobFolder) {
    ASSERT_FALSE(HostProcess::FindProgram("gs").empty());
    const std::string png = job.FilePath("pdf2raster(tmp).png");
    TRunRequest request;
    request.arguments = {"gs",
                         "-q",
                         "-dSAFER",
                         "-dNOPAUSE",
                         "-dBATCH",
                         "-dFirstPage=1",
                         "-dLastPage=1",
                         "-sDEVICE=pngalpha",
                         "-r36",
                         "-sOutputFile=" + png,
                         pdf};
    request.errors.sink = TSink::kMemory;
    request.lowerPriority = true;
    const auto result = HostProcess::Run(request);
    ASSERT_TRUE(result.Succeeded()) << result.errors;
    const std::string image = ProcessTest::ReadFile(png);
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1A\n");
    // Width and height, big-endian in the header chunk: 200 x 100 points at half of 72 dpi.
    auto number = [&](size_t at) {
        return (static_cast<uint8_t>(image[at]) << 24) |
               (static_cast<uint8_t>(image[at + 1]) << 16) |
               (static_cast<uint8_t>(image[at + 2]) << 8) | static_cast<uint8_t>(image[at + 3]);
    };
    EXPECT_EQ(number(16), 100);
    EXPECT_EQ(number(20), 50);
}

} // namespace
