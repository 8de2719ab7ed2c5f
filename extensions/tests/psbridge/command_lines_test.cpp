// The argument vectors the service runs its tools with (never a shell: each file name is one
// argument, and a name that looks like an option is made a path), the numbers they carry, and
// the EPS bounding-box reader that sizes a PostScript rendering.
#include "core/tests/kernel_fixture.h"
#include "extensions/psbridge/eps/pdf_to_eps.h"
#include "extensions/psbridge/ghostscript/gs_commands.h"
#include "extensions/psbridge/pdfinfo/pdf_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Psbridge;
using Strings = std::vector<std::string>;

TWinGhostscript Gs() {
    TWinGhostscript gs;
    gs.version = 1000;
    gs.executablePath = "/usr/bin/gs";
    return gs;
}

// Names a shell or a tool would take apart or take for options.
const char* const kHostileNames[] = {"-dFOO.pdf", "-sOutputFile=/etc/x", "a b;rm -rf ~.pdf",
                                     "$(touch x)`id`.pdf", "--help", "x\"y'z.pdf"};

TEST(PsbridgeCommands, FileNamesNeverBecomeOptions) {
    EXPECT_EQ(FileArgument("/tmp/-x.pdf"), "/tmp/-x.pdf");
    EXPECT_EQ(FileArgument("a.pdf"), "a.pdf");
    for (const char* name : kHostileNames) {
        const std::string argument = FileArgument(name);
        EXPECT_NE(argument[0], '-') << name;
        EXPECT_EQ(argument, name[0] == '-' ? std::string("./") + name : std::string(name));
        // Each tool gets the name as one argument of its own, after its options.
        const Strings info = TPDFInfo::DocumentArguments("/usr/bin/pdfinfo", name);
        EXPECT_EQ(info, (Strings{"/usr/bin/pdfinfo", argument}));
        const Strings page = TPDFInfo::PageArguments("/usr/bin/pdfinfo", 3, name);
        EXPECT_EQ(page, (Strings{"/usr/bin/pdfinfo", "-f", "3", "-l", "3", argument}));
        const Strings eps =
            Sorvex::XWinPDF2EPS::PDFToEPSArguments("/usr/bin/pdftops", 2, name, "/j/o.eps");
        EXPECT_EQ(eps, (Strings{"/usr/bin/pdftops", "-f", "2", "-l", "2", "-eps", "-q", argument,
                                "/j/o.eps"}));
        const Strings gs = PSToPDFArguments(Gs(), name, "/j/out.pdf");
        EXPECT_EQ(gs.back(), argument);
        EXPECT_EQ(gs[gs.size() - 2], "-f");
    }
}

TEST(PsbridgeCommands, GhostscriptCommandsOfTheThreeKinds) {
    TWinGhostscript gs = Gs();
    EXPECT_EQ(PSToPDFArguments(gs, "/in.ps", "/out.pdf"),
              (Strings{"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                       "-sOutputFile=/out.pdf", "-f", "/in.ps"}));
    EXPECT_EQ(PDFPageToRasterArguments(gs, 4, 1.5f, 0.5f, "/in.pdf", "/out.png"),
              (Strings{"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                       "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dFirstPage=4",
                       "-dLastPage=4", "-sDEVICE=pngalpha", "-r108x36", "-sOutputFile=/out.png",
                       "-f", "/in.pdf"}));
    gs.libraryFolder = "/gs/lib";
    gs.resourceFolder = "/gs/Resource";
    const TRect box(0, 0, int32_t(595.28 * 65536), 842 << 16);
    EXPECT_EQ(PSToRasterArguments(gs, box, 1, 1, "/in.eps", "/out.png"),
              (Strings{"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dEPSCrop",
                       "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-I/gs/lib:/gs/Resource",
                       "-sDEVICE=pngalpha", "-dDEVICEWIDTHPOINTS=595.28",
                       "-dDEVICEHEIGHTPOINTS=842", "-r72x72", "-sOutputFile=/out.png", "-f",
                       "/in.eps"}));
}

TEST(PsbridgeCommands, NumbersAsTheCommandsWriteThem) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{72, "72"},       {108, "108"},   {36, "36"},    {595.28, "595.28"},
                 {96.000001, "96"}, {0.125, "0.13"}, {10.5, "10.5"}, {0, "0"},
                 {-0.001, "0"},     {-2.5, "-2.5"}};
    for (const auto& c : cases) EXPECT_EQ(CommandNumber(c.value), c.text) << c.value;
}

TEST(PsbridgeCommands, RasterScalesAreBounded) {
    CClassList::FirstStart();
    EXPECT_NO_THROW(CheckRasterScale(1, 1, 612, 792));
    for (const float scale : {0.0f, -1.0f, 51.0f, __builtin_nanf("")}) {
        bool refused = false;
        try {
            CheckRasterScale(scale, 1, 612, 792);
        } catch (CException* e) {
            refused = true;
            e->Release();
        }
        EXPECT_TRUE(refused) << scale;
    }
    bool refused = false;
    try {
        CheckRasterScale(50, 50, 30000, 30000); // far beyond the largest bitmap
    } catch (CException* e) {
        refused = true;
        e->Release();
    }
    EXPECT_TRUE(refused);
    CClassList::ShutDown();
}

TEST(PsbridgeBoundingBox, BoxesFromTheirComments) {
    constexpr int32_t k = 65536;
    const struct {
        const char* data;
        TRect box;
    } cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n", {0, 0, 200 * k, 100 * k}},
        // A high-resolution box after the plain one wins.
        {"%!PS\n%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 611.5 791.25\n",
         {0, 0, int32_t(611.5 * k), int32_t(791.25 * k)}},
        // (atend): the box is in the trailer.
        {"%!PS\n%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 0 0 200 100\n%%EOF\n",
         {0, 0, 200 * k, 100 * k}},
        // CR LF, signs and blanks; -1 is -65535 (rounded toward zero after adding a half).
        {"%!PS\r\n%%BoundingBox: -1 + 2 300 400\r\n", {-65535, 2 * k, 300 * k, 400 * k}},
        // A later plain box replaces an earlier one; case does not matter.
        {"%%boundingbox: 0 0 1 1\n%%BOUNDINGBOX: 5 5 50 60\n", {5 * k, 5 * k, 50 * k, 60 * k}},
        // A point without digits ends a number.
        {"%%BoundingBox: 0. 0 10. 20\n", {0, 0, 10 * k, 20 * k}},
    };
    for (const auto& c : cases) {
        TRect box;
        ASSERT_TRUE(ReadEPSBoundingBox(c.data, &box)) << c.data;
        EXPECT_EQ(box.left, c.box.left) << c.data;
        EXPECT_EQ(box.top, c.box.top) << c.data;
        EXPECT_EQ(box.right, c.box.right) << c.data;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.data;
    }
}

TEST(PsbridgeBoundingBox, NoUsableBox) {
    for (const char* data : {
             "", "%!PS\n", "%%BoundingBox: 10 10 10 50\n", // no width
             "%%BoundingBox: 0 0 200 100",                 // the last line has no end
             "%%BoundingBox: 0 0 200\n", "%%BoundingBox: a b c d\n",
             "%%BoundingBox: (atend)\n",                              // no trailer
             "%%BoundingBox: (atend)\n%%Trailer\n%%BoundingBox: (atend)\n", // atend again
             "%%BoundingBox: 0 0 99999 100\n",                        // beyond any page
             "%%BB: 0 0 1 1\n"}) {
        TRect box;
        EXPECT_FALSE(ReadEPSBoundingBox(data, &box)) << data;
    }
}

TEST(PsbridgeBoundingBox, BinaryHeaderNamesThePostScript) {
    const std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 30 40\n";
    std::string data(30, '\0');
    const auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) data[at + i] = char(value >> (8 * i));
    };
    put(0, kDOSEPSMagic);
    put(4, 30);
    put(8, uint32_t(postScript.size()));
    data += postScript;
    // Bytes behind the PostScript (a preview) are not read.
    data += "\n%%BoundingBox: 0 0 9 9\n";
    TRect box;
    ASSERT_TRUE(ReadEPSBoundingBox(data, &box));
    EXPECT_EQ(box.right, 30 << 16);
    // A header whose PostScript lies beyond the data gives nothing.
    put(4, 5000);
    EXPECT_FALSE(ReadEPSBoundingBox(data, &box));
}

} // namespace
