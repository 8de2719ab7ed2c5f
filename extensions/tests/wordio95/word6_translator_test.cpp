// The Word 6/95 import translator in the program's own application: which files it takes, and a
// Word 6 document written here opened as a new document, with its text, page, header
// and a table made into a spreadsheet.
#include "extensions/tests/wordio95/word6_translator_fixture.h"
#include "extensions/tests/wordio97/word_page_numbers_support.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/wordio95/module_entry.h"
#include "extensions/wordio95/word6_translator.h"
#include "layout/pages/pages.h"
#include "text/encodings/script_manager.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace word6_test;
using Word97Fixture::TRequest;

TEST_F(Word6TranslatorTest, TakesWord6AndWord95DocumentsOnly) {
    struct TCase {
        int16_t nFib;
        uint16_t ident;
        bool taken;
    };
    const TCase cases[] = {
        {101, Word6::kWord6Ident, true}, // Word 6
        {104, Word6::kWord6Ident, true}, // Word 95
        {98, Word6::kWord6Ident, false}, // older
        {193, 0xA5EC, false},            // Word 97, another translator's
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.nFib);
        TWord6Doc doc;
        doc.nFib = c.nFib;
        doc.ident = c.ident;
        EXPECT_EQ(Word6Matches(WriteDoc(doc, "m" + std::to_string(n++) + ".doc")), c.taken);
    }
    // A Word 97 document of the Word 97 writer is not taken; a missing file neither.
    EXPECT_FALSE(Word6Matches(Write(Word97Fixture::Small())));
    EXPECT_FALSE(Word6Matches(temp.path + "/none.doc"));
}

TEST_F(Word6TranslatorTest, ADocumentOpensAsANewDocumentWithItsTextHeaderAndTable) {
    TWord6Doc doc;
    doc.main = "Title\rA\x07"
               "B\x07\x07"
               "Body text.\r";
    doc.headers = "Head\r\r";
    doc.headerCps = {0, 0, 5, 5, 5, 5, 5, 6};
    doc.sepx = {164, 0xD0, 0x2F, 165, 0xE0, 0x3D, 153, 0x02};
    doc.styles = {{1, 0xFFF, "Normal", {}, {99, 24, 0}}, {1, 0, "Heading", {5, 1}, {85, 1}}};
    doc.fonts = {"Times New Roman", "Arial CE"};
    TBytes row = {24, 1, 25, 1, 190};
    TBytes def = {2, 0, 0, 0xA0, 0x05, 0x40, 0x0B};
    def.resize(def.size() + 20, 0);
    Add16(row, uint16_t(def.size() + 1));
    row.insert(row.end(), def.begin(), def.end());
    doc.paras = {{6, 1, {}}, {8, 0, {24, 1}}, {10, 0, {24, 1}}, {11, 0, row}, {22, 0, {}}};
    doc.chars = {{6, {}}, {17, {}}, {21, {85, 1}}, {22, {}}};
    const std::string path = WriteDoc(doc);
    ASSERT_TRUE(Word6Matches(path));
    Word6::CWord6 translator;
    ASSERT_EQ(Translate6(translator, path), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(Head<CPages>(document), nullptr);
    const std::u16string got = text->TextBlocks()->Text();
    EXPECT_NE(got.find(u"Title"), std::u16string::npos) << std::string(got.begin(), got.end());
    EXPECT_NE(got.find(u"Body text."), std::u16string::npos);
    // The table became a spreadsheet of its own, the header a text of its own.
    EXPECT_NE(Head<CSpContents>(document), nullptr);
    EXPECT_GE(ComponentCount(document), 3);
    ASSERT_NE(translator.Reader(), nullptr);
    EXPECT_EQ(translator.Reader()->FirstSection().xaPage, 12240u);
    // The font is found by its family, without the module's character-set word.
    ASSERT_EQ(translator.Reader()->Fonts().size(), 2u);
    EXPECT_EQ(translator.Reader()->Fonts()[1].name, u"Arial");
    // The odd-page header is a text of its own.
    auto* header = Head<CWordContents>(document, 2);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->TextBlocks()->Text().substr(0, 4), u"Head");
    EXPECT_FALSE(gImportInProg);
}

using Word6PageNumbersTest = Word97Fixture::TPageNumbersTest<Word6TranslatorTest>;

// A Word 6 document whose odd-page header holds a page-number field, over a body of several
// pages: every page shows a header of its own whose field gives that page's number, as a Word
// 97 document's do.
TEST_F(Word6PageNumbersTest, EveryPageShowsAHeaderOfItsOwnWithItsPageNumber) {
    TWord6Doc doc;
    doc.main.clear();
    for (int n = 1; n <= 120; ++n)
        doc.main += "Paragraph " + std::to_string(n) + " of a body that runs over several pages.\r";
    doc.headers = "Page \x13 PAGE \x14"
                  "1\x15\r\r";
    doc.headerCps = {0, 0, 16, 16, 16, 16, 16, 17};
    doc.headerFields = {{5, 19, 33}, {12, 20, 0}, {14, 21, 0x80}};
    doc.sepx = {164, 0xD0, 0x2F, 165, 0xE0, 0x3D, 153, 0x02};
    Word6::CWord6 translator;
    ASSERT_EQ(Translate6(translator, WriteDoc(doc)), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    CPages* pages = LayoutOf(document);
    auto* body = Head<CWordContents>(document);
    ASSERT_TRUE(pages && body);
    Settle(pages, body);
    ASSERT_GE(pages->PageCount(), 3);
    const std::vector<std::vector<CWordContents*>> texts =
        Word97Fixture::PageTextObjects(pages, body);
    std::vector<std::vector<std::u16string>> expected;
    std::set<CWordContents*> distinct;
    for (size_t n = 0; n < texts.size(); ++n) {
        SCOPED_TRACE(n + 1);
        ASSERT_EQ(texts[n].size(), 1u) << "the page's header";
        CWordContents* header = texts[n].front();
        EXPECT_TRUE(distinct.insert(header).second) << "a header of the page's own";
        ASSERT_NE(header->Formulas(false), nullptr);
        EXPECT_EQ(header->Formulas(false)->ValidCount(), 1);
        CalculateFields(header);
        const std::string number = std::to_string(n + 1);
        expected.push_back({u"Page " + std::u16string(number.begin(), number.end())});
    }
    EXPECT_EQ(Word97Fixture::AllPageTexts(pages, body), expected);
}

// 8-bit text is read in the character set of its font: Cyrillic, Greek, Central European and
// Japanese fonts (two bytes for most of its characters, one for half-width ones) beside a
// Windows Latin one.
TEST_F(Word6TranslatorTest, EightBitTextIsReadInItsFontsCharacterSet) {
    TWord6Doc doc;
    doc.main = "\xcf\xf0\xe8\xe2\xe5\xf2 \xe1\xe2 \xb9\x9e Caf\xe9 \x80 \x93\xfa\x96\x7b\xb1.\r";
    doc.fonts = {"Times New Roman", "Arial Cyr", "Arial Greek", "Arial CE", "MS Mincho"};
    doc.fontCharsets = {0, 204, 161, 238, 128};
    doc.chars = {{6, {93, 1, 0}},  {7, {}},  {9, {93, 2, 0}},  {10, {}},
                 {12, {93, 3, 0}}, {20, {}}, {25, {93, 4, 0}}, {27, {}}};
    Word6::CWord6 translator;
    ASSERT_EQ(Translate6(translator, WriteDoc(doc)), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    const std::u16string got = text->TextBlocks()->Text();
    EXPECT_EQ(got.substr(0, 24), u"\u041F\u0440\u0438\u0432\u0435\u0442 \u03B1\u03B2 "
                                 u"\u0105\u017E Caf\u00E9 \u20AC \u65E5\u672C\uFF71.")
        << std::string(got.begin(), got.end());
}

// A double-byte document's units other than Windows and Macintosh ones are Japanese
// characters, high byte first.
TEST_F(Word6TranslatorTest, ADoubleByteDocumentsJapaneseUnitsBecomeTheirCharacters) {
    TWord6Doc doc;
    doc.ident = Word6::kWord6IdentWide;
    doc.main = "x..y\r";
    doc.wideUnits = {{1, 0x93FA}, {2, 0x967B}};
    Word6::CWord6 translator;
    ASSERT_EQ(Translate6(translator, WriteDoc(doc)), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TextBlocks()->Text().substr(0, 4), u"x\u65E5\u672Cy");
}

TEST_F(Word6TranslatorTest, ADamagedDocumentIsRefusedWithTheModulesCode) {
    TBytes bytes = BuildWord6(TWord6Doc());
    Set32At(bytes, 0x60, 0x7FFFFF00); // the style sheet past the end
    const std::string path = temp.path + "/damaged.doc";
    WriteWord6File(path, bytes);
    ASSERT_TRUE(Word6Matches(path));
    Word6::CWord6 translator;
    EXPECT_EQ(Translate6(translator, path), Word6::kWord6ErrorDamaged);
    EXPECT_EQ(Result(), nullptr);
    EXPECT_FALSE(gImportInProg);
}

} // namespace
