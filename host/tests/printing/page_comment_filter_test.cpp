// The comments of the pages passed through a printer's frame: what would read as the frame's
// own structure is quoted, a page's resources and their data pass as they are, and the result
// does not depend on where the pieces were cut.
#include "host/printing/page_comment_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HostPrinting::TPageCommentFilter;

namespace {

// What the program sends for a page: its own prolog, a procedure set and a font set that brings
// its own header and end, whose binary data holds bytes that look like comments.
const std::string kBinary = std::string("\x01\x00\n%%EOF\n%%Page: 9 9\r\n\xff", 21);
const std::string kPage =
    "userdict/vhSV save put\n%%BeginProlog\n%%BeginResource: procset VorlanoBase 6 0\n"
    "/vhDict 10 dict def\n%%EndResource\n%%EndProlog\nvhDict begin\n"
    "%%BeginResource: font C059-Roman\n%!PS-Adobe-3.0 Resource-FontSet\n"
    "%%DocumentNeededResources: ProcSet (FontSetInit)\n%%EndComments\n"
    "%%IncludeResource: ProcSet (FontSetInit)\n%%BeginResource: FontSet (C059-Roman)\n"
    "%%Title: (FontSet/C059-Roman)\n%%Version: <realversion> [<intrevision>]\n"
    "%%BeginData: " +
    std::to_string(kBinary.size()) + " Binary Bytes\n" + kBinary +
    "\n%%EndData\n%%EndResource\n%%EOF\n%%EndResource\n% a plain comment\n"
    "(100%) pop\nend vhSV restore\n";
const std::string kFiltered =
    "userdict/vhSV save put\n% %BeginProlog\n%%BeginResource: procset VorlanoBase 6 0\n"
    "/vhDict 10 dict def\n%%EndResource\n% %EndProlog\nvhDict begin\n"
    "%%BeginResource: font C059-Roman\n% !PS-Adobe-3.0 Resource-FontSet\n"
    "% %DocumentNeededResources: ProcSet (FontSetInit)\n% %EndComments\n"
    "%%IncludeResource: ProcSet (FontSetInit)\n%%BeginResource: FontSet (C059-Roman)\n"
    "% %Title: (FontSet/C059-Roman)\n% %Version: <realversion> [<intrevision>]\n"
    "%%BeginData: " +
    std::to_string(kBinary.size()) + " Binary Bytes\n" + kBinary +
    "\n%%EndData\n%%EndResource\n% %EOF\n%%EndResource\n% a plain comment\n"
    "(100%) pop\nend vhSV restore\n";

std::string Filtered(TPageCommentFilter* filter, const std::string& page, size_t piece) {
    std::string out;
    for (size_t at = 0; at < page.size(); at += piece) {
        const std::string part = page.substr(at, piece);
        filter->Filter(part.data(), part.size(), &out);
    }
    filter->EndPage(&out);
    return out;
}

} // namespace

TEST(PageCommentFilter, APagesOwnStructureIsQuotedItsResourcesAndDataKept) {
    for (const size_t piece : {kPage.size(), size_t{1}, size_t{2}, size_t{7}, size_t{64}}) {
        SCOPED_TRACE(piece);
        TPageCommentFilter filter;
        EXPECT_EQ(Filtered(&filter, kPage, piece), kFiltered);
        // Each page again: the resources are listed once, the outer ones only.
        EXPECT_EQ(Filtered(&filter, kPage, piece), kFiltered);
        const std::vector<std::string> listed = {"procset VorlanoBase 6 0", "font C059-Roman"};
        EXPECT_EQ(filter.SuppliedResources(), listed);
    }
}

TEST(PageCommentFilter, AnnouncedDataCountsBytesOrLinesAfterTheWholeLineEnd) {
    struct TCase {
        const char* name;
        std::string page, filtered;
    } const cases[] = {
        {"bytes after a CR LF line end", "%%BeginData: 6 Binary Bytes\r\n%%EOF\n%%EOF\n",
         "%%BeginData: 6 Binary Bytes\r\n%%EOF\n% %EOF\n"},
        {"lines, the default", "%%BeginData: 2\n%%EOF\n%%Page: 1 1\n%%EOF\n",
         "%%BeginData: 2\n%%EOF\n%%Page: 1 1\n% %EOF\n"},
        {"hex lines", "%%BeginData: 1 Hex Lines\n%%EOF\n%%EOF\n",
         "%%BeginData: 1 Hex Lines\n%%EOF\n% %EOF\n"},
        {"binary section", "%%BeginBinary: 6\n%%EOF\n%%EOF\n", "%%BeginBinary: 6\n%%EOF\n% %EOF\n"},
        {"a count that is no number", "%%BeginData: many Binary Bytes\n%%EOF\n",
         "%%BeginData: many Binary Bytes\n% %EOF\n"},
        {"a comment not at a line's start", "1 2 %%EOF\n", "1 2 %%EOF\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPageCommentFilter filter;
        EXPECT_EQ(Filtered(&filter, c.page, 3), c.filtered);
    }
}

TEST(PageCommentFilter, NoPageReachesIntoTheNextAndLongLinesPassAsTheyAre) {
    TPageCommentFilter filter;
    // Data announced beyond the page's end is forgotten with the page.
    EXPECT_EQ(Filtered(&filter, "%%BeginData: 99999999999 Binary Bytes\n%%EOF\n", 5),
              "%%BeginData: 99999999999 Binary Bytes\n%%EOF\n");
    EXPECT_EQ(Filtered(&filter, "%%EOF\n", 5), "% %EOF\n");
    // A line left open at the page's end is passed as it came.
    EXPECT_EQ(Filtered(&filter, "x\n%%EO", 2), "x\n%%EO");
    EXPECT_EQ(Filtered(&filter, "%%EOF\n", 5), "% %EOF\n");
    // A comment line longer than the structure allows is no structure: passed unchanged,
    // without being kept whole in memory.
    const std::string longLine = "%%Page: " + std::string(5000, 'x') + "\n";
    EXPECT_EQ(Filtered(&filter, longLine, 100), longLine);
    // A name too long to list is supplied all the same, and not listed.
    const std::string longName =
        "%%BeginResource: font " + std::string(230, 'n') + "\n%%EndResource\n";
    EXPECT_EQ(Filtered(&filter, longName, 100), longName);
    EXPECT_TRUE(filter.SuppliedResources().empty());
}
