// The style sheets written from the class registries: each rule one line ending in CR LF that
// python3-tinycss2 parses without an error, both files of a pages export (the second also when
// it stays empty), no table rules without a cell class, the embedded sheet of a page, and the
// declarations of the formats.
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/tests/child_process.h"
#include "core/tests/outside_tools.h"
#include "extensions/ZHQ/images/spacer_png_image.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/css_style_sheets.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zhq_testing::ZHQWriterTest;
namespace fs = std::filesystem;

std::vector<uint32_t> gColoursWritten;

// Installed through SetHTMLColorImageWriter, which takes a plain function, so the record has to go
// to a global. Three bytes are written so that a file of the expected name exists on disk.
void RecordingColourWriter(const TFileSpec& file, uint32_t colour) {
    gColoursWritten.push_back(colour);
    TFileSpec target = file;
    TempRef<TStream> stream(target.Create(true, kZHQCreatePermission));
    stream->Write(3, "png");
    stream->Close();
}

class CSSStyleSheetsTest : public ZHQWriterTest {
protected:
    void SetUp() override {
        ZHQWriterTest::SetUp();
        gColoursWritten.clear();
        // Set only after the list is emptied, so the list holds the colours of this test alone.
        SetHTMLColorImageWriter(&RecordingColourWriter);
    }
    void TearDown() override {
        // The hook is program-wide. Left in place, it would give later tests three-byte files
        // instead of images.
        SetHTMLColorImageWriter(&WriteColorImageFile);
        ZHQWriterTest::TearDown();
    }
    TDirSpec Folder() {
        TDirSpec folder;
        CHTMLTranslator::OutputFolder(&folder);
        return folder;
    }
    // Every format kind registered once, with every character attribute different.
    static void FillRegistries() {
        // Must run before a sheet is written. Each kind is registered once, so the names are
        // predictable: para_0, font_0, td_0, col_80ff0000, opacity_50 and image3.
        THTMLParaFormat paragraph;
        paragraph.alignment = kParaAlignJustifyLastLeft;
        // The first line is measured from the same edge as the left indent, while CSS counts it
        // from the margin: 20 - 8 gives the text-indent of 12px expected below.
        paragraph.firstLineIndent = 20;
        paragraph.leftIndent = 8;
        paragraph.rightIndent = 4;
        paragraph.base.name = u"Liberation Serif";
        paragraph.base.size = 12;
        // Fixed point with 16 fraction bits: 14 << 16 is written as 14.00px.
        paragraph.base.lineHeight = 14 << 16;
        paragraph.base.color = 0xFF102030;
        THTMLClassRegistries::ParagraphClassName(paragraph);
        // Starts as a copy of the paragraph's base, so the difference holds just what the next
        // lines change.
        THTMLCharFormat format = paragraph.base;
        // The name holds characters that would end a CSS string, a declaration, a rule or the
        // style element if they were written unescaped.
        format.name = u"Odd}; Font</style>\"\\";
        format.size = 9;
        format.color = 0x80FF0000;
        format.bold = format.italic = format.bit10 = 1;
        format.decoration = kDecorationUnderline | kDecorationStyleBit9;
        format.shift = -3;
        format.printing = 0;
        // Only the difference from the paragraph is registered as a character class; a bit left
        // out of the mask would drop that declaration from the sheet.
        const THTMLCharDifference difference =
            THTMLClassRegistries::CharFormatDifference(paragraph.base, format);
        EXPECT_EQ(difference.mask, 0x3FF) << "every attribute differs";
        THTMLClassRegistries::CharacterClassName(difference);
        THTMLBoxFormat cell;
        cell.background = 0x80FF0000;
        // Colour, width and line kind. The three visible sides use different kinds and come out
        // solid, dashed and dotted, the last from kind 7.
        cell.borders[kBoxLeft] = {0xFF000000, 1, kBorderLineKind1};
        cell.borders[kBoxTop] = {0xFF00FF00, 2, kBorderLineKind2};
        cell.borders[kBoxRight] = {0xFF0000FF, 3, 7};
        cell.borders[kBoxBottom] = {0, 3, kBorderLineKind1}; // no colour: no border
        std::string name, colourClass;
        THTMLClassRegistries::CellClassName(cell, &name, &colourClass);
        THTMLClassRegistries::OpacityClassName(0.5);
        // The selector is the file name without its extension, #image3.
        THTMLClassRegistries::RegisterBackgroundImage("image3.jpg", nullptr);
    }
    // The selectors of every rule of a style sheet, one a line, after python3-tinycss2 parsed
    // it and each rule's declarations; "ERROR ..." lines for what it could not parse.
    std::string ParsedSelectors(const std::string& path) {
        // The two True arguments skip comments and white space, so only rules and errors remain.
        // An error is printed among the selectors and thus breaks the comparison with the expected
        // list. The continue belongs to the one-line if, so a broken rule is not taken apart
        // further.
        const std::string script =
            "import sys, tinycss2\n"
            "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
            "for rule in tinycss2.parse_stylesheet(text, True, True):\n"
            "    if rule.type == 'error': print('ERROR', rule.message); continue\n"
            "    print(tinycss2.serialize(rule.prelude).strip())\n"
            "    for d in tinycss2.parse_declaration_list(rule.content, True, True):\n"
            "        if d.type == 'error': print('ERROR', d.message)\n";
        // A missing parser is told apart from an empty result, so the caller can skip the test
        // instead of failing it.
        bool missing = false;
        const std::string output = RunPython(script, path, &missing);
        return missing ? "missing" : output;
    }
};

TEST_F(CSSStyleSheetsTest, BothStyleSheetFilesParseRuleByRule) {
    FillRegistries();
    CHTMLTranslator::SetNavigationShown(true);
    // With this height the lower navigation bar is expected at 816px, 16 below the page's 800.
    CHTMLTranslator::SetPageSize(600, 800);
    THTMLStyleSheets::WriteStyleSheetFiles(Folder(), true);
    const std::string main = Read(out + "/styles.css");
    const std::string old = Read(out + "/styles_ie.css");
    // Checked before the parser is asked for, so the line endings are tested even where the rest
    // is skipped.
    ExpectCRLFLines(main);
    ExpectCRLFLines(old);
    const std::string selectors = ParsedSelectors(out + "/styles.css");
    // The skip leaves the test at once; the checks of whole rules below then do not run either.
    if (selectors == "missing")
        GTEST_SKIP() << "python3-tinycss2 missing (tools/setup installs it)";
    // The order matters as well: page and navigation rules, then text, tables, images, colours and
    // opacities.
    EXPECT_EQ(selectors, "body\ndiv.page\ndiv.navtop\ndiv.navbottom\ndiv.navleft\ndiv.navright\n"
                         "#para_0\n#font_0\ntable\ntd\ntd.td_0\ndiv.wrapl\ndiv.wrapr\n#image3\n"
                         "#col_80ff0000\n#opacity_50\n");
    // The second file repeats only the image, colour and opacity rules, under the same selectors.
    EXPECT_EQ(ParsedSelectors(out + "/styles_ie.css"), "#image3\n#col_80ff0000\n#opacity_50\n");
    // Both files have a rule for the colour, yet its image is written once.
    EXPECT_EQ(gColoursWritten, std::vector<uint32_t>{0x80FF0000});
    EXPECT_TRUE(fs::exists(out + "/80ff0000.png"));
    // A few whole rules, as they stand.
    for (const char* rule :
         {"div.page { background-color: #ffffff; position: relative; width: 600px; height: "
          "800px;  }\r\n",
          "div.navbottom { position: absolute; top: 816px; height: 16px; width: 95%;  }\r\n",
          "#para_0 {text-align: justify; text-align-last: left; text-indent: 12px; margin-left: "
          "8px; margin-right: 4px; font-family: \"Liberation Serif\"; font-size: 12px; "
          "line-height: 14.00px; color: #102030; opacity: 1.00; -moz-opacity: 1.00;  }\r\n",
          "td.td_0 {border-left: solid #000000 1px; border-top: dashed #00ff00 2px; "
          "border-right: dotted #0000ff 3px;  }\r\n",
          "#col_80ff0000 {background-image: url(80ff0000.png);background-repeat: repeat }\r\n",
          "#opacity_50 { opacity: 0.50; -moz-opacity: 0.50;  }\r\n"})
        EXPECT_NE(main.find(rule), std::string::npos) << rule;
    // The odd font name stays inside its CSS string.
    EXPECT_NE(main.find("font-family: \"Odd\\7d \\3b  Font\\3c \\2f style\\3e \\22 \\5c \"; "),
              std::string::npos)
        << main;
    // This filter counts in percent, so 0.50 becomes 50.
    EXPECT_NE(old.find("#opacity_50 { filter: alpha(opacity=50);  }\r\n"), std::string::npos);
}

TEST_F(CSSStyleSheetsTest, WithoutRegisteredFormatsTheSecondFileIsEmptyAndNoTableRuleIsWritten) {
    THTMLStyleSheets::WriteStyleSheetFiles(Folder(), false);
    // Asserted first, because file_size throws for a file that does not exist.
    ASSERT_TRUE(fs::exists(out + "/styles_ie.css"));
    EXPECT_EQ(fs::file_size(out + "/styles_ie.css"), 0u);
    const std::string main = Read(out + "/styles.css");
    // Without a page size the page rule has neither width nor height.
    EXPECT_EQ(main, "body { background-color: #dddddd;  }\r\n"
                    "div.page { background-color: #ffffff; position: relative;  }\r\n");
    EXPECT_TRUE(gColoursWritten.empty());
}

TEST_F(CSSStyleSheetsTest, TheEmbeddedStyleSheetHasAnOldBrowsersPartOnlyWhenNeeded) {
    // With empty registries the style element is still written, but with nothing in it and no
    // conditional part after it.
    const std::string plain = Written(
        "plain.html", [](TStream* s) { THTMLStyleSheets::WriteEmbeddedStyleSheet(s, false); });
    EXPECT_EQ(plain, "<style type=\"text/css\">\r\n</style>\r\n");
    FillRegistries();
    const std::string full = Written(
        "full.html", [](TStream* s) { THTMLStyleSheets::WriteEmbeddedStyleSheet(s, false); });
    ExpectCRLFLines(full);
    EXPECT_NE(full.find("#col_80ff0000 {background-image: url(80ff0000.png);"), std::string::npos);
    // Both style elements use the same opening tag, so the conditional comment before it is what
    // marks the second part.
    const size_t old = full.find("<!--[if gte IE 5.5000]>\r\n<style type=\"text/css\">\r\n");
    ASSERT_NE(old, std::string::npos);
    // The search starts at the conditional part; a match in the ordinary sheet would not count.
    EXPECT_NE(full.find("AlphaImageLoader(src=80ff0000.png, sizingMethod='scale') }\r\n", old),
              std::string::npos);
    // The closing lines are 10 and 14 characters long with their line ends, 24 together.
    EXPECT_EQ(full.substr(full.size() - 24), "</style>\r\n<![endif]-->\r\n");
    // The first closing tag must be the one directly before the conditional comment. An unescaped
    // </style> in the font name would be found earlier and make the two positions differ.
    EXPECT_EQ(full.find("</style", full.find("<style") + 1), full.find("</style>\r\n<!--"))
        << "the font name cannot end the style element";
}

TEST_F(CSSStyleSheetsTest, DeclarationsOfFormats) {
    THTMLParaFormat opaque;
    opaque.base.color = 0xFF102030;
    THTMLParaFormat translucent = opaque;
    translucent.base.color = 0x40102030;
    // The colour text is #102030 for both formats, so only the alpha can separate the classes.
    EXPECT_NE(THTMLClassRegistries::ParagraphClassName(opaque),
              THTMLClassRegistries::ParagraphClassName(translucent));
    // The alpha becomes the opacity: 0xFF gives 1.00, and 0x40 is 64 of 255, written as 0.25.
    const std::string a = ParagraphDeclarations(opaque);
    const std::string b = ParagraphDeclarations(translucent);
    EXPECT_NE(a.find("color: #102030; opacity: 1.00;"), std::string::npos) << a;
    EXPECT_NE(b.find("color: #102030; opacity: 0.25;"), std::string::npos) << b;

    // A reduction larger than the size writes the size below zero as it is.
    TMessage message(kMsgTranslate, nullptr);
    TValue reduction(kTypeZHQInteger, 20);
    message.SetElement(kElemZHQFontSizeReduction, &reduction, true);
    // The reduction is an option of the export, so it has to be taken from the message before the
    // declarations are made: 12 - 20 = -8.
    CHTMLTranslator::ResetExport(&message);
    THTMLCharDifference small;
    small.format.size = 12;
    // The mask decides what is written; the other attributes of the format stay out of the text.
    small.mask = kCharDiffSize;
    EXPECT_EQ(CharDeclarations(small), "font-size: -8px; ");

    struct TDecoration {
        uint8_t bits;
        const char* text;
    };
    // The texts are compared exactly, including the two spaces before line-through when it stands
    // alone. The value 3 sets both bits and gives both words.
    for (const TDecoration& d :
         {TDecoration{0, "text-decoration: none; "},
          TDecoration{kDecorationUnderline, "text-decoration: underline; "},
          TDecoration{kDecorationStyleBit9, "text-decoration:  line-through; "},
          TDecoration{3, "text-decoration: underline line-through; "}}) {
        THTMLCharDifference decoration;
        decoration.format.decoration = d.bits;
        decoration.mask = kCharDiffDecoration;
        EXPECT_EQ(CharDeclarations(decoration), d.text);
    }
    EXPECT_EQ(BorderDeclaration({0xFF123456, 0, 1}), "") << "no width";
    // The alpha is dropped and the digits are lower case.
    EXPECT_EQ(HTMLColor(0x80ABCDEF), "#abcdef");
}

TEST_F(CSSStyleSheetsTest, TheLinkStylesFollowTheDocumentsHyperlinkSettings) {
    pict_test::TDocumentFile file(temp.path + "/links.vdoc");
    CMivoDocument* document = file.document;
    auto set = [&](uint32_t tag, bool on) {
        TValue value(kTypeBoolean, on ? 1 : 0);
        document->SetDocuProperty(tag, &value);
    };
    // Components have 16 bits and the sheet shows the upper eight: 0xFFFF becomes ff and 0x8000
    // becomes 80.
    auto colour = [&](uint32_t tag, uint16_t red, uint16_t green, uint16_t blue) {
        TDirectColor c(kColorRGB, red, green, blue);
        TValue value;
        value.Set(kTypeDirectColor, &c, static_cast<int16_t>(sizeof c), false);
        document->SetDocuProperty(tag, &value);
    };
    // Web links (A) shown red and underlined, cross references (C) shown blue without
    // underline; B and D not shown: one block of two rules.
    set(0x17E801A, true);
    colour(0x17E802A, 0xFFFF, 0, 0);
    set(0x17E803A, true);
    set(0x17E804A, false);
    set(0x17E807A, true);
    colour(0x17E808A, 0, 0, 0xFFFF);
    set(0x17E809A, false);
    set(0x17E80AA, false);
    // The two rules shown share one style element, since both are for the screen only.
    const std::string text =
        Written("links.html", [&](TStream* s) { THTMLStyleSheets::WriteLinkStyles(s, document); });
    EXPECT_EQ(text, "<style type=\"text/css\" media=\"screen\">\r\n"
                    "a.weblink { color: #ff0000; text-decoration: underline;  }\r\n"
                    "a.reflink { color: #0000ff; text-decoration: none;  }\r\n"
                    "</style>\r\n");
    // Only D shown: the second block with the cross-reference rule alone.
    set(0x17E801A, false);
    set(0x17E807A, false);
    set(0x17E80AA, true);
    colour(0x17E80BA, 0, 0x8000, 0);
    set(0x17E80CA, true);
    // A, B and C are off now, though A and C keep their colours in the document. None of these may
    // appear, and the remaining rule gets media "all" instead of "screen".
    const std::string second =
        Written("links2.html", [&](TStream* s) { THTMLStyleSheets::WriteLinkStyles(s, document); });
    EXPECT_EQ(second, "<style type=\"text/css\" media=\"all\">\r\n"
                      "a.reflink { color: #008000; text-decoration: underline;  }\r\n"
                      "</style>\r\n");
}

} // namespace
