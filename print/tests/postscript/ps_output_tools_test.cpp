// Documents the PostScript focus writes, checked with the outside PostScript and PDF tools:
// Ghostscript renders them, ps2pdf and pdfinfo read their pages, psselect picks one out.
#include "core/tests/child_process.h"
#include "host/processes/child_process.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// A drawing made of the procedures the prolog defines, passed through as raw PostScript.
constexpr char kDrawing[] = "gS np 72 72 :M 300 72 :L 300 300 :L :K 0.5 g fill gR\n"
                            "gS np 100 50 4 200 300 sfix rp 0 g 2 slw stroke gR\n"
                            "gS np 12 12 150 100 2 300 250 sfix rrp 0.2 g fill gR\n"
                            "gS np 100 400 0 200 500 sfix ovp 0.7 g fill gR\n"
                            "(%skipped) 8 false condLoadNew\n"
                            "this line is no PostScript and is skipped\n"
                            "%skipped\n";

// Each test gets a fresh fixture, and with it its own folder and a run counter starting at 0.
// Document or the test body makes PostScript text, Save puts it on disk and Run starts a tool on
// it. The counter numbers logs and page images, so several runs in one folder stay apart.
class TPSOutputTools : public ::testing::Test {
protected:
    void SetUp() override {
        // One missing tool skips the test, even if that test does not call it.
        for (const char* tool : {"gs", "ps2pdf", "pdfinfo", "psselect"})
            if (HostProcess::FindProgram(tool).empty())
                GTEST_SKIP() << tool << " is missing (tools/setup installs it)";
        ASSERT_FALSE(folder.path.empty());
    }

    // Runs the tool; answers its standard output and errors, and its exit status in *status.
    std::string Run(std::vector<std::string> arguments, int* status) {
        arguments[0] = HostProcess::FindProgram(arguments[0]);
        // The first run writes log0 and leaves runs at 1, so afterwards the latest run is runs -
        // 1.
        const std::string log = folder.path + "/log" + std::to_string(runs++);
        const TestChild::TChild child = TestChild::Start(arguments, {}, log, true, folder.path);
        *status = TestChild::Wait(child, 60000);
        return TestChild::ReadFile(log);
    }

    std::string Save(const std::string& name, const std::string& text) {
        const std::string path = folder.path + "/" + name;
        // Binary mode keeps the line ends as they are, and the unnamed stream closes at the end of
        // this statement, before a tool opens the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Ghostscript renders the file into PNG pages; answers the number of pages it made.
    int RenderedPages(const std::string& path, bool eps = false) {
        // Built before Run raises the counter: with runs at 3 the images are page3-1.png,
        // page3-2.png and so on, Ghostscript putting the page number in for %d.
        const std::string pattern = folder.path + "/page" + std::to_string(runs) + "-%d.png";
        std::vector<std::string> arguments = {
            "gs", "-dSAFER", "-dBATCH",         "-dNOPAUSE",
            "-q", "-r36",    "-sDEVICE=png16m", "-sOutputFile=" + pattern};
        if (eps) arguments.push_back("-dEPSCrop");
        arguments.push_back(path);
        int status = 0;
        const std::string said = Run(arguments, &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said.find("Error"), std::string::npos) << said;
        int pages = 0;
        // Starting at 0, rfind matches at the beginning of the name alone; the closing dash keeps
        // run 1 from counting page10-1.png.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            if (entry.path().filename().string().rfind("page" + std::to_string(runs - 1) + "-",
                                                       0) == 0)
                ++pages;
        return pages;
    }

    // A document of `pages` pages; page `otherSize` (1-based) is landscape.
    std::string Document(int pages, int otherSize = 0, bool separations = false) {
        TPSFocusFixture f;
        if (separations) f.focus->SetFlags(kPSOptionSeparations | kPSOptionCMYK, true);
        // Parentheses delimit PostScript strings and a newline would end a header comment, so this
        // title needs escaping.
        CStr title("Five (pages)\n");
        CStr creator("Vorlano");
        f.focus->WriteHeader(false, 2, 0, &title, &creator, nullptr);
        f.focus->EndComments();
        f.focus->BeginSetup();
        f.focus->WriteSetup(true); // each page sets its own transform
        f.focus->EndSetup();
        for (int page = 1; page <= pages; ++page) {
            const TRect landscape(0, 0, 792 << 16, 612 << 16);
            // Pages count from 1, so the default otherSize of 0 matches none.
            f.focus->BeginPage(page == otherSize ? &landscape : nullptr, nullptr);
            f.focus->Escape(kPSEscapeBegin);
            // One byte less than the array, so the closing NUL stays out of the document.
            f.focus->Escape(kPSEscapeBytes, kDrawing, int32_t{sizeof kDrawing - 1});
            f.focus->Escape(kPSEscapeEnd);
            f.focus->EndPage();
        }
        f.focus->Close(nullptr);
        return f.Text();
    }

    // Needs digits after the colon, so a "%%Pages: (atend)" line is passed over for a later one
    // with the number; no match answers 0.
    static int DeclaredPages(const std::string& text) {
        std::smatch match;
        static const std::regex pages("%%Pages: (\\d+)");
        return std::regex_search(text, match, pages) ? std::stoi(match[1]) : 0;
    }

    TestChild::TTempFolder folder;
    int runs = 0;
};

TEST_F(TPSOutputTools, EmptyAndFivePageDocumentsRenderAsManyPagesAsTheyDeclare) {
    for (int pages : {0, 5}) {
        SCOPED_TRACE(pages);
        const std::string text = Document(pages);
        EXPECT_EQ(DeclaredPages(text), pages);
        const std::string path = Save("doc" + std::to_string(pages) + ".ps", text);
        EXPECT_EQ(RenderedPages(path), pages) << text;
    }
}

// Separations are on but no plate is chosen, so the count must stay at one page per BeginPage.
TEST_F(TPSOutputTools, SeparationPagesRender) {
    const std::string text = Document(2, 0, true);
    EXPECT_EQ(RenderedPages(Save("plates.ps", text)), 2) << text;
}

TEST_F(TPSOutputTools, AHeaderAloneIsAValidDocument) {
    TPSFocusFixture f;
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->Close(nullptr);
    EXPECT_EQ(RenderedPages(Save("header.ps", f.Text())), 0);
}

TEST_F(TPSOutputTools, PdfOfTheDocumentHasItsPagesAndSizes) {
    const std::string path = Save("doc.ps", Document(5, 3));
    const std::string pdf = folder.path + "/doc.pdf";
    int status = 0;
    std::string said = Run({"ps2pdf", path, pdf}, &status);
    ASSERT_EQ(status, 0) << said;
    said = Run({"pdfinfo", pdf}, &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("Pages: +5\n"))) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("Page size: +612 x 792 pts"))) << said;
    // Without a range pdfinfo gives the first page's size; -f and -l list each page. Pages 2 and 4
    // show that the landscape size of page 3 does not spread to its neighbours.
    said = Run({"pdfinfo", "-f", "1", "-l", "5", pdf}, &status);
    EXPECT_TRUE(std::regex_search(said, std::regex("Page +2 size: +612 x 792 pts"))) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("Page +3 size: +792 x 612 pts"))) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("Page +4 size: +612 x 792 pts"))) << said;
}

TEST_F(TPSOutputTools, PsselectTakesOutPageTwo) {
    const std::string path = Save("doc.ps", Document(5));
    const std::string second = folder.path + "/second.ps";
    int status = 0;
    const std::string said = Run({"psselect", "-p2", path, second}, &status);
    ASSERT_EQ(status, 0) << said;
    const std::string text = TestChild::ReadFile(second);
    EXPECT_EQ(DeclaredPages(text), 1) << text;
    // The page keeps its label 2 although it is now the sole page; the closing space keeps a label
    // such as 20 from matching.
    EXPECT_NE(text.find("%%Page: 2 "), std::string::npos) << text;
    EXPECT_EQ(RenderedPages(second), 1);
}

TEST_F(TPSOutputTools, EpsRendersCroppedToItsBoundingBox) {
    TPSFocusFixture f;
    const TRect box(0, 0, 360 << 16, 180 << 16);
    f.focus->Open(&box, nullptr, f.manager.Get(), &f.out, nullptr);
    f.focus->SetFlags(kPSOptionCMYK, true);
    f.focus->BeginDeferredOutput();
    f.focus->WriteHeader(true, 1, 0, nullptr, nullptr, nullptr);
    // Each value follows a tag for its kind and 0u ends the list. The line gives Ghostscript the
    // box that -dEPSCrop crops to.
    f.focus->WriteFormatted("%%BoundingBox: ^0 ^1 ^2 ^3\n", Sorvex::kPSArgInt, int32_t{0},
                            Sorvex::kPSArgInt, int32_t{0}, Sorvex::kPSArgInt, int32_t{360},
                            Sorvex::kPSArgInt, int32_t{180}, 0u);
    f.focus->BeginSetup();
    f.focus->WriteSetup(false);
    f.focus->EndSetup();
    f.focus->Escape(kPSEscapeBytes, kDrawing, int32_t{sizeof kDrawing - 1});
    // This picture uses no BeginPage or EndPage, so showpage, which puts the finished page out, is
    // written by hand.
    f.focus->WriteText("showpage\n");
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    const std::string path = Save("picture.eps", text);
    ASSERT_EQ(RenderedPages(path, true), 1) << text;
    // At 36 dots an inch the 360 by 180 point box is 180 by 90 pixels.
    const std::string png = folder.path + "/page" + std::to_string(runs - 1) + "-1.png";
    // A PNG begins with an 8-byte signature, a 4-byte length and the letters IHDR, so the width is
    // at byte 16 and the height at 20.
    const std::string header = TestChild::ReadFile(png).substr(16, 8);
    ASSERT_EQ(header.size(), 8u);
    // Reads a big-endian number. The casts matter where char is signed: 180 is stored as 00 00 00
    // B4, and B4 would otherwise read as -76.
    auto word = [&](int at) {
        return (uint8_t(header[at]) << 24) | (uint8_t(header[at + 1]) << 16) |
               (uint8_t(header[at + 2]) << 8) | uint8_t(header[at + 3]);
    };
    EXPECT_EQ(word(0), 180);
    EXPECT_EQ(word(4), 90);
}

} // namespace
