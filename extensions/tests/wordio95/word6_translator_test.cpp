// The Word 6/95 import translator in the program's own application: which files it takes, and a
// Word 6 document written here opened as a new document, with its text, page, header
// and a table made into a spreadsheet.
#include "extensions/tests/wordio95/word6_translator_fixture.h"
#include "extensions/tests/wordio97/word_page_numbers_support.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/wordio95/module_entry.h"
#include "extensions/wordio95/word6_translator.h"
#include "layout/pages/pages.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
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

// A document of a Normal style, "Base Text" based on it, "Quote" based on that and a character
// style, its paragraphs in the three styles.
TWord6Doc StyledDoc() {
    TWord6Doc doc;
    doc.main = "Plain.\rBase text.\rA quote, strong.\r";
    doc.styles = {
        {1, 0xFFF, "Normal", {}, {99, 24, 0}},            // 12 points
        {1, 0, "Base Text", {22, 0x78, 0}, {93, 1, 0}},   // 6 points after, Arial
        {1, 1, "Quote", {17, 0xD0, 0x02, 5, 1}, {86, 1}}, // 36 points left, centred, italic
        {2, 0xFFF, "Strong Words", {}, {85, 1}},          // bold
    };
    doc.paras = {{7, 0, {}}, {18, 1, {}}, {35, 2, {}}};
    doc.chars = {{27, {}}, {33, {80, 3, 0}}, {35, {}}};
    return doc;
}

// The style of the text's paragraph that begins with `start`, and the named style it is or is
// based on.
struct TParagraphStyles {
    CParaStyle* own = nullptr;
    int32_t named = 0;
};
TParagraphStyles ParagraphStylesAt(CWordContents* text, const std::u16string& start) {
    TParagraphStyles out;
    const size_t at = text->TextBlocks()->Text().find(start);
    if (at == std::u16string::npos) return out;
    out.own = text->ParagraphStyleAt(int32_t(at));
    for (CStyle* s = out.own; s && !out.named;) {
        if (s->Named())
            out.named = s->Index();
        else if (s->BasedUpon() > 0 && s->List())
            s = s->List()->StyleAt(s->BasedUpon(), 0);
        else
            break;
    }
    return out;
}

// The character style of the text's run at the first `of`.
CCharStyle* CharStyleAt(CWordContents* text, const std::u16string& of) {
    const size_t at = text->TextBlocks()->Text().find(of);
    CStyleRunsList* runs = text->StyleRuns();
    if (at == std::u16string::npos || !runs) return nullptr;
    const int32_t tp = text->TextBlocks()->NewTPAt(int32_t(at), kTPTemporary);
    TFoundRun found;
    runs->FindRun(tp, &found);
    text->TextBlocks()->FreeTP(tp);
    return runs->RunCharStyle(found.run);
}

// Whether the style is `index` or based on it.
bool IsOrBasedOn(CStyle* style, int32_t index) {
    for (int steps = 0; style && steps < 16; ++steps) {
        if (style->Index() == index) return true;
        if (style->BasedUpon() <= 0 || !style->List()) return false;
        style = style->List()->StyleAt(style->BasedUpon(), 0);
    }
    return false;
}

std::u16string NameOf(CStyle* style) {
    CStr name;
    return style && style->Name(&name) ? name.ToUTF16() : u"";
}

TEST_F(Word6TranslatorTest, NamedStylesBecomeTheDocumentsOwnWithTheirBasesAndParagraphsTakeThem) {
    Word6::CWord6 translator;
    ASSERT_EQ(Translate6(translator, WriteDoc(StyledDoc())), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    CTextStyles* styles = document->TextStyles();
    ASSERT_NE(styles, nullptr);
    const auto named = [&](const char16_t* name, uint32_t kind) {
        return styles->FindNamedStyle(CStr(name), kind);
    };
    const int32_t normal = named(u"Normal", kCParaStyleClassTag);
    const int32_t base = named(u"Base Text", kCParaStyleClassTag);
    const int32_t quote = named(u"Quote", kCParaStyleClassTag);
    const int32_t strong = named(u"Strong Words", kCCharStyleClassTag);
    ASSERT_GT(normal, 0);
    ASSERT_GT(base, 0);
    ASSERT_GT(quote, 0);
    ASSERT_GT(strong, 0);
    auto* quoteStyle = static_cast<CParaStyle*>(styles->TextStyleAt(quote, kCParaStyleClassTag));
    auto* baseStyle = static_cast<CParaStyle*>(styles->TextStyleAt(base, kCParaStyleClassTag));
    ASSERT_TRUE(quoteStyle && baseStyle);
    EXPECT_EQ(quoteStyle->BasedUpon(), base);
    EXPECT_EQ(baseStyle->BasedUpon(), normal);
    EXPECT_EQ(quoteStyle->GetLeftIndent(), 36 << 16);
    EXPECT_EQ(NameOf(quoteStyle), u"Quote") << "the final name, without a pending mark";
    // Each paragraph style carries a character style of its own, based as its Word style is.
    CCharStyle* quoteChars = quoteStyle->CharStyleCache();
    ASSERT_NE(quoteChars, nullptr);
    EXPECT_TRUE(quoteChars->GetItalic());
    EXPECT_EQ(quoteChars->GetSize(), 12 << 16) << "Normal's size, through the bases";
    CCharStyle* baseChars = baseStyle->CharStyleCache();
    auto* normalStyle = static_cast<CParaStyle*>(styles->TextStyleAt(normal, kCParaStyleClassTag));
    ASSERT_TRUE(baseChars && normalStyle && normalStyle->CharStyleCache());
    EXPECT_EQ(NameOf(quoteChars), u"Quote");
    EXPECT_EQ(quoteChars->BasedUpon(), baseChars->Index());
    EXPECT_EQ(baseChars->BasedUpon(), normalStyle->CharStyleCache()->Index());
    auto* strongStyle = static_cast<CCharStyle*>(styles->TextStyleAt(strong, kCCharStyleClassTag));
    ASSERT_NE(strongStyle, nullptr);
    EXPECT_TRUE(strongStyle->GetBold());

    // The paragraphs take their styles.
    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ParagraphStylesAt(text, u"Plain.").named, normal);
    EXPECT_EQ(ParagraphStylesAt(text, u"Base text.").named, base);
    const TParagraphStyles quoted = ParagraphStylesAt(text, u"A quote");
    EXPECT_EQ(quoted.named, quote);
    ASSERT_NE(quoted.own, nullptr);
    EXPECT_EQ(quoted.own->GetLeftIndent(), 36 << 16);
    // The run of the character style takes it; the rest of the paragraph its own.
    CCharStyle* strongRun = CharStyleAt(text, u"strong");
    ASSERT_NE(strongRun, nullptr);
    EXPECT_TRUE(IsOrBasedOn(strongRun, strong));
    EXPECT_TRUE(strongRun->GetBold());
    CCharStyle* quoteRun = CharStyleAt(text, u"quote");
    ASSERT_NE(quoteRun, nullptr);
    EXPECT_FALSE(IsOrBasedOn(quoteRun, strong));
    EXPECT_TRUE(quoteRun->GetItalic());
    EXPECT_TRUE(IsOrBasedOn(quoteRun, quoteChars->Index()));
    EXPECT_FALSE(gImportInProg);
}

TEST_F(Word6TranslatorTest, WithoutTheStyleSheetOptionTheFormattingStaysDirect) {
    Word6::CWord6 translator;
    const std::string path = WriteDoc(StyledDoc());
    TFileSpec spec;
    spec.Set(path.c_str());
    ASSERT_EQ(Translate6(translator, path), 0);
    // The same document again, asked for its formats but not its styles.
    request = TempRef<TMessage>(new TMessage(kMsgTranslate, nullptr));
    TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    request->SetElement(kElemTranslateFile, &fileValue, true);
    TValue flagValue(kTypeInt16, uintptr_t(Word97Fixture::kOpenFileAsNew));
    request->SetElement(kElemTranslateFlags, &flagValue, true);
    TValue on(kTypeBoolean, uintptr_t(1)), off(kTypeBoolean, uintptr_t(0));
    request->SetElement(kElemImportCharFormat, &on, true);
    request->SetElement(kElemImportParaFormat, &on, true);
    request->SetElement(kElemImportStyleSheet, &off, true);
    TValue none;
    request->SetElement(kElemTranslateResult, &none, true);
    Word6::CWord6 plain;
    ASSERT_EQ(ErrorStatusOf([&] { plain.HandleWord6Translate(request.Get()); }), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    EXPECT_LE(document->TextStyles()->FindNamedStyle(CStr(u"Quote"), kCParaStyleClassTag), 0);
    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    const TParagraphStyles quoted = ParagraphStylesAt(text, u"A quote");
    ASSERT_NE(quoted.own, nullptr);
    EXPECT_EQ(quoted.own->GetLeftIndent(), 36 << 16);
}

// A style sheet cut short anywhere (in the header, a style's name or its modifiers) refuses
// the document with the module's code for a damaged file, and no document is made.
TEST_F(Word6TranslatorTest, ATruncatedStyleSheetIsRefusedAsDamaged) {
    const TBytes whole = BuildWord6(StyledDoc());
    const uint32_t lcb = uint32_t(whole[0x64] | (whole[0x65] << 8) | (whole[0x66] << 16));
    ASSERT_GT(lcb, 40u);
    for (const uint32_t cut : {1u, 2u, lcb / 2, lcb - 3, lcb - 1}) {
        SCOPED_TRACE(cut);
        TBytes bytes = whole;
        Set32At(bytes, 0x64, cut);
        const std::string path = temp.path + "/cut" + std::to_string(cut) + ".doc";
        WriteWord6File(path, bytes);
        Word6::CWord6 translator;
        EXPECT_EQ(Translate6(translator, path), Word6::kWord6ErrorDamaged);
        EXPECT_EQ(Result(), nullptr);
        EXPECT_FALSE(gImportInProg);
    }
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
