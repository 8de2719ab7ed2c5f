// The RTF text access and style sheet over hand-written RTF: runs and their text, the
// encodings, Unicode words, page breaks, fields and pictures, the style sheet's entries and
// styles, font names and languages, and bad input.
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/rtfio/rtf_import_access.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "text/encodings/script_manager.h"
#include "text/tests/no_unicode_service.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_importer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RtfTextAccessTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        installed = std::make_unique<TRtfInstalledTable>(
            std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
        place = std::make_unique<word_testing::TStyledTextPlace>();
    }
    void TearDown() override {
        access.Clear();
        place.reset();
        installed.reset();
        KernelTest::TearDown();
    }
    XRTFTextAccessInterface* Open(std::string_view text, uint32_t options = 0) {
        access.Clear();
        source = std::string(text);
        stream = RtfStream(source);
        access.Attach(new XRTFTextAccessInterface(stream.get(), place->document, options, true));
        return access.Get();
    }
    static std::u16string Characters(XRTFTextAccessInterface* a) {
        std::u16string text;
        char16_t buffer[64];
        for (int32_t n; (n = a->GetCharacters(buffer, 64)) > 0;)
            text.append(buffer, size_t(n));
        return text;
    }
    // Every run's text.
    std::vector<std::u16string> Runs(std::string_view text, uint32_t options = 0) {
        XRTFTextAccessInterface* a = Open(text, options);
        std::vector<std::u16string> runs;
        while (a->NextRun())
            runs.push_back(Characters(a));
        return runs;
    }
    std::u16string All(std::string_view text, uint32_t options = 0) {
        std::u16string all;
        for (const std::u16string& r : Runs(text, options))
            all += r;
        return all;
    }

    // Reads everything with every option and range kind; answers whether the access could be
    // built.
    bool ReadToEnd(std::string_view text, size_t* longestRun = nullptr) {
        XRTFTextAccessInterface* a = nullptr;
        try {
            a = Open(text,
                     kRtfOptionStyleSheet | kRtfOptionCharacterFormat | kRtfOptionParagraphFormat);
        } catch (CException* e) {
            e->Release();
            return false;
        }
        TempRef<ISorvexTextRangeIterator> f(
            a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
        TempRef<ISorvexTextRangeIterator> g(
            a->AcquireRangeIterator(kRtfFormulaRangeKind, IID_ISorvexTextRangeIterator));
        while (a->NextRun()) {
            if (longestRun) *longestRun = std::max(*longestRun, size_t(a->RunLength()));
            place->sheet->UseFreeAt(a->AcquireParaStyle(nullptr), false);
            place->sheet->UseFreeAt(a->AcquireCharStyle(nullptr), false);
            char16_t buffer[256];
            while (a->GetCharacters(buffer, 256) > 0) {
            }
        }
        return true;
    }

    std::unique_ptr<TRtfInstalledTable> installed;
    std::unique_ptr<word_testing::TStyledTextPlace> place;
    std::string source;
    std::unique_ptr<TBufferStream> stream;
    TempRef<XRTFTextAccessInterface> access;
};

TEST_F(RtfTextAccessTest, HeaderAloneOrMissingPartsFail) {
    EXPECT_ERROR_STATUS(Open("{\\rtf1\\ansi}"), kRtfStatusBadStructure);
    EXPECT_ERROR_STATUS(Open("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}"), kRtfStatusBadStructure);
    access.Clear();
    source = "{\\rtf1 x}";
    stream = RtfStream(source);
    EXPECT_ERROR_STATUS(new XRTFTextAccessInterface(nullptr, place->document, 0, true),
                        kRtfStatusBadObject);
    EXPECT_ERROR_STATUS(new XRTFTextAccessInterface(stream.get(), nullptr, 0, true),
                        kRtfStatusBadObject);
}

TEST_F(RtfTextAccessTest, SequentialAccessRefuses) {
    source = "{\\rtf1 x}";
    stream = RtfStream(source);
    EXPECT_ERROR_STATUS(new CRTFImportAccess(stream.get(), place->document, 7),
                        kRtfStatusBadObject);
}

TEST_F(RtfTextAccessTest, MissingUnicodeServiceFails) {
    TNoUnicodeService none;
    EXPECT_ERROR_STATUS(Open("{\\rtf1 x}"), kStatusMissing);
}

TEST_F(RtfTextAccessTest, RunsEndWhereFormattingChanges) {
    const auto runs = Runs("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}{\\f1 Arial;}}"
                           "Plain {\\b bold} {\\i italic}\\f1 font\\fs40 size\\par}");
    const std::vector<std::u16string> expected = {u"Plain ", u"bold", u" ",
                                                  u"italic", u"font", u"size\r"};
    EXPECT_EQ(runs, expected);
}

TEST_F(RtfTextAccessTest, PrescanReadsTables) {
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\mac{\\fonttbl{\\f0\\froman Times New Roman;}{\\f3\\fcharset204 Arial;}}"
             "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}Text}");
    EXPECT_EQ(a->DocumentEncoding(), 256);
    ASSERT_EQ(a->Fonts().size(), 2u);
    EXPECT_EQ(a->Fonts()[0].name, u"Times New Roman");
    EXPECT_EQ(a->Fonts()[1].entry.number, 3);
    const std::vector<uint32_t> colours = {0, 0xFF0000, 0x0080FF};
    EXPECT_EQ(a->Colours(), colours);
}

TEST_F(RtfTextAccessTest, HexEscapesDecodeInTheDocumentEncoding) {
    struct TCase {
        const char* word;
        const char* escape;
        char16_t expected;
    } cases[] = {
        {"ansi", "80", 0x20AC},
        {"ansi", "9f", 0x0178},
        {"ansi", "e9", 0x00E9},
        {"mac", "80", 0x00C4},
        {"mac", "a5", 0x2022},
        {"mac", "8e", 0x00E9},
        {"pc", "80", 0x00C7},
        {"pc", "db", 0x2588},
        {"pc", "e1", 0x00DF},
        {"pca", "9b", 0x00F8},
        {"pca", "d5", 0x0131},
        {"pca", "80", 0x00C7},
        // Invalid digits: a dagger under Windows ANSI and Mac, else a question mark.
        {"ansi", "zz", 0x2020},
        {"mac", "zz", 0x2020},
        {"pc", "zz", u'?'},
    };
    for (const TCase& c : cases) {
        const std::string rtf = std::string("{\\rtf1\\") + c.word + " \\'" + c.escape + "}";
        EXPECT_EQ(All(rtf), std::u16string(1, c.expected)) << rtf;
    }
}

TEST_F(RtfTextAccessTest, FontCharacterSetChoosesTheEncoding) {
    EXPECT_EQ(All("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'c0}"), u"\u0410");
    // Character set 3 is none: the document encoding holds.
    EXPECT_EQ(All("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset3 Arial;}}\\f0 \\'c0}"), u"\u00C0");
}

TEST_F(RtfTextAccessTest, ControlBytes) {
    // An escaped control byte that is no hex escape is dropped; 127 becomes '_'; unescaped
    // line ends are dropped, tabs kept.
    std::string rtf = "{\\rtf1\\ansi a\x7f"
                      "b\tc\r\nd";
    rtf += '\\';
    rtf += '\x01';
    rtf += "e}";
    EXPECT_EQ(All(rtf), u"a_b\tcde");
}

TEST_F(RtfTextAccessTest, UnicodeWords) {
    struct TCase {
        const char* rtf;
        std::u16string expected;
    } cases[] = {
        {"{\\rtf1\\ansi \\u8364?}", u"\u20AC"},
        {"{\\rtf1\\ansi\\uc0 \\u8364?}", u"\u20AC?"},
        {"{\\rtf1\\ansi\\uc2 \\u8364\\'80xy}", u"\u20ACy"},
        {"{\\rtf1\\ansi \\u-4064?}", u"\uF020"},
        {"{\\rtf1\\ansi e\\u769?}", u"\u00E9"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(All(c.rtf), c.expected) << c.rtf;
}

TEST_F(RtfTextAccessTest, UnicodeLineEndsEndParagraphs) {
    const auto runs = Runs("{\\rtf1\\ansi one\\u13?two\\u12?three}", kRtfOptionParagraphFormat);
    const std::vector<std::u16string> expected = {u"one\r", u"two\r", u"three"};
    EXPECT_EQ(runs, expected);
}

TEST_F(RtfTextAccessTest, PageBreakGoesToTheNextParagraph) {
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi first\\page next\\par last}", kRtfOptionParagraphFormat);
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u"first\r");
    const int32_t plain = a->AcquireParaStyle(nullptr);
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u"next\r");
    const int32_t broken = a->AcquireParaStyle(nullptr);
    EXPECT_TRUE(a->RunEndsParagraphBreak());
    EXPECT_NE(broken, plain);
    ASSERT_TRUE(a->NextRun());
    const int32_t after = a->AcquireParaStyle(nullptr);
    EXPECT_FALSE(a->RunEndsParagraphBreak());
    EXPECT_EQ(after, plain);
    for (int32_t index : {plain, broken, after})
        place->sheet->UseFreeAt(index, false);
}

TEST_F(RtfTextAccessTest, SoftHyphenOnlyWithOptionAndSetting) {
    const char* rtf = "{\\rtf1\\ansi hy\\-phen}";
    EXPECT_EQ(All(rtf, kRtfOptionStyleSheet), u"hyphen");
    XRTFTextAccessInterface* a = Open(rtf, kRtfOptionStyleSheet);
    a->SetSoftHyphens(true);
    std::u16string all;
    while (a->NextRun())
        all += Characters(a);
    EXPECT_EQ(all, u"hy\x1F"
                   u"phen");
    a = Open(rtf, 0);
    a->SetSoftHyphens(true);
    all.clear();
    while (a->NextRun())
        all += Characters(a);
    EXPECT_EQ(all, u"hyphen");
}

TEST_F(RtfTextAccessTest, FieldWordGivesOneSpaceUnderAFormulaRange) {
    XRTFTextAccessInterface* a = Open("{\\rtf1\\ansi Today \\chdate end}");
    TempRef<ISorvexTextRangeIterator> formulas(
        a->AcquireRangeIterator(kRtfFormulaRangeKind, IID_ISorvexTextRangeIterator));
    ASSERT_TRUE(formulas);
    EXPECT_FALSE(a->AcquireRangeIterator(kRtfFormulaRangeKind, IID_IVLUnknown));
    EXPECT_FALSE(a->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u"Today ");
    EXPECT_FALSE(a->RunHasRanges());
    // The field is a run of its own: one space under the range.
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u" ");
    EXPECT_TRUE(a->RunHasRanges());
    EXPECT_EQ(a->FieldFormatPicture().ToUTF8(), "D'.'MMMM' 'YYYY");
    ASSERT_TRUE(formulas->More());
    TempRef<ISorvexTextRange> range(formulas->AcquireNext());
    EXPECT_EQ(range->RunStartOffset(), 0);
    EXPECT_EQ(range->RunEndOffset(), 1);
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u"end");
    EXPECT_FALSE(a->RunHasRanges());
}

TEST_F(RtfTextAccessTest, PictureInAContainer) {
    const char* rtf = "{\\rtf1\\ansi A{\\*\\shppict{\\pict\\pngblip 89504e47}}B}";
    // Without the floating-object iterator the picture is passed over.
    EXPECT_EQ(All(rtf), u"AB");
    XRTFTextAccessInterface* a = Open(rtf);
    TempRef<ISorvexTextRangeIterator> floaters(
        a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
    std::vector<std::u16string> runs;
    while (a->NextRun())
        runs.push_back(Characters(a));
    const std::vector<std::u16string> expected = {u"A", u" ", u"\uFFFC", u"B"};
    EXPECT_EQ(runs, expected);
}

TEST_F(RtfTextAccessTest, UnmatchedGroupCloseChangesNothing) {
    EXPECT_EQ(All("{\\rtf1\\ansi a}}b}"), u"ab");
    // Data that ends inside a group delivers the last run.
    XRTFTextAccessInterface* a = Open("{\\rtf1\\ansi {\\b cut");
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u"cut");
    EXPECT_FALSE(a->NextRun());
}

TEST_F(RtfTextAccessTest, StyleInfoOnlyWithFormattingOptions) {
    XRTFTextAccessInterface* a = Open("{\\rtf1 x}");
    EXPECT_EQ(a->AcquireInterface(IID_IVLTextAccessStyleInfo), nullptr);
    a = Open("{\\rtf1 x}", kRtfOptionCharacterFormat);
    TempRef<IVLUnknown> info(a->AcquireInterface(IID_IVLTextAccessStyleInfo));
    EXPECT_TRUE(info);
}

constexpr const char* kStyledRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}"
    "{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon2 Heading 1,h1;}{\\s2\\sbasedon0 Title;}"
    "{\\s3 ,x;}{\\s4\\sbasedon5 Loop A;}{\\s5\\sbasedon4 Loop B;}{\\*\\cs10 Strong;}"
    "{\\s6 Body;}{\\s7 Body;}}"
    "{\\s1 Head\\par}{\\s6 text\\par}}";

TEST_F(RtfTextAccessTest, StyleSheetEntries) {
    XRTFTextAccessInterface* a = Open(kStyledRtf, 0);
    const CRTFStyleSheet& sheet = a->StyleSheet();
    ASSERT_EQ(sheet.Count(), 9);
    EXPECT_EQ(sheet.Find(1)->name, u"Heading 1");
    EXPECT_EQ(sheet.Find(1)->basedOn, 2);
    EXPECT_EQ(sheet.Find(3)->name, u",x");
    EXPECT_EQ(sheet.Find(10)->kind, kRtfStyleCharacter);
    // Without the style-sheet option every number maps to the defaults.
    for (int32_t n : {0, 1, 6, 10, 99, -1}) {
        EXPECT_EQ(sheet.ParaStyleFor(n), sheet.DefaultParaStyle());
        EXPECT_EQ(sheet.CharStyleFor(n), sheet.DefaultCharStyle());
    }
    EXPECT_EQ(sheet.Find(1)->paraStyle, 0);
}

TEST_F(RtfTextAccessTest, StyleSheetMakesStyles) {
    XRTFTextAccessInterface* a = Open(kStyledRtf, kRtfOptionStyleSheet | kRtfOptionCharacterFormat |
                                                      kRtfOptionParagraphFormat);
    const CRTFStyleSheet& sheet = a->StyleSheet();
    CTextStyles* styles = place->sheet;
    auto named = [&](const char16_t* name) {
        return styles->FindNamedStyle(CStr(name), kCParaStyleClassTag);
    };
    // Heading 1 is based on Title, which comes later in the sheet.
    EXPECT_EQ(sheet.ParaStyleFor(1), named(u"Heading 1"));
    EXPECT_GT(named(u"Title"), 0);
    // The based-on cycle keeps its names.
    EXPECT_GT(named(u"Loop A"), 0);
    EXPECT_GT(named(u"Loop B"), 0);
    EXPECT_EQ(sheet.CharStyleFor(10), styles->FindNamedStyle(CStr(u"Strong"), kCCharStyleClassTag));
    // Two entries of the document's "Body" both become it.
    EXPECT_EQ(sheet.ParaStyleFor(6), place->body);
    EXPECT_EQ(sheet.ParaStyleFor(7), place->body);
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u"Head\r");
    const int32_t head = a->AcquireParaStyle(nullptr);
    EXPECT_EQ(head, named(u"Heading 1"));
    styles->UseFreeAt(head, false);
}

TEST_F(RtfTextAccessTest, StylePropertiesFromTheEntries) {
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s8\\fi-400\\li200\\ri-50 Indented;}"
             "{\\*\\cs11\\fs0 Zero;}{\\*\\cs12\\fs40\\b Big;}}x}",
             kRtfOptionStyleSheet | kRtfOptionCharacterFormat | kRtfOptionParagraphFormat);
    const CRTFStyleSheet& sheet = a->StyleSheet();
    auto* indented = static_cast<CParaStyle*>(
        place->sheet->TextStyleAt(sheet.ParaStyleFor(8), kCParaStyleClassTag));
    ASSERT_TRUE(indented);
    // The first line starts at left + first-line indent, never before 0.
    EXPECT_EQ(indented->GetLeftIndent(), 10 << 16);
    EXPECT_EQ(indented->GetFirstLineIndent(), 0);
    EXPECT_EQ(indented->GetRightIndent(), 0);
    auto* zero = static_cast<CCharStyle*>(
        place->sheet->TextStyleAt(sheet.CharStyleFor(11), kCCharStyleClassTag));
    auto* big = static_cast<CCharStyle*>(
        place->sheet->TextStyleAt(sheet.CharStyleFor(12), kCCharStyleClassTag));
    ASSERT_TRUE(zero && big);
    EXPECT_EQ(zero->GetSize(), 12 << 16);
    EXPECT_EQ(big->GetSize(), 20 << 16);
}

TEST_F(RtfTextAccessTest, DirectFormattingMakesOneVariantEach) {
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi plain {\\b bold} mid {\\b again}\\par\\li400 moved}",
             kRtfOptionCharacterFormat | kRtfOptionParagraphFormat);
    std::vector<int32_t> chars, paras;
    while (a->NextRun()) {
        chars.push_back(a->AcquireCharStyle(nullptr));
        paras.push_back(a->AcquireParaStyle(nullptr));
    }
    ASSERT_EQ(chars.size(), 6u); // "plain ", "bold", " mid ", "again", "\r", "moved"
    const CRTFStyleSheet& sheet = a->StyleSheet();
    EXPECT_EQ(chars[0], sheet.DefaultCharStyle());
    EXPECT_NE(chars[1], chars[0]);
    EXPECT_EQ(chars[2], chars[0]);
    EXPECT_EQ(chars[3], chars[1]);
    EXPECT_EQ(paras[0], sheet.DefaultParaStyle());
    auto* moved =
        static_cast<CParaStyle*>(place->sheet->TextStyleAt(paras[5], kCParaStyleClassTag));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetLeftIndent(), 20 << 16);
    for (int32_t index : chars)
        place->sheet->UseFreeAt(index, false);
    for (int32_t index : paras)
        place->sheet->UseFreeAt(index, false);
}

// The word text's importer fills a text from the access, with the styles it names.
TEST_F(RtfTextAccessTest, ImportIntoAWordText) {
    XRTFTextAccessInterface* a = Open(kStyledRtf, kRtfOptionStyleSheet | kRtfOptionCharacterFormat |
                                                      kRtfOptionParagraphFormat);
    CWordContents* text = place->Text();
    const TTextRange body = text->BodyRange();
    TWordTextImporter importer(text);
    text->SetBusy(true);
    importer.Import(a, body, nullptr, a->ProgressUnitsRemaining());
    text->SetBusy(false);
    const TTextRange filled = text->BodyRange();
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t from = blocks->PosOfTP(filled.start), to = blocks->PosOfTP(filled.end);
    EXPECT_EQ(blocks->Text().substr(size_t(from), size_t(to - from)), u"Head\rtext\r");
}

TEST_F(RtfTextAccessTest, NameText) {
    struct TCase {
        const char* in;
        const char* out;
    } cases[] = {
        {"Plain", "Plain"}, {"a\\'41b", "aAb"}, {"a\\'4zb", "a?b"}, {"\\\\\\{\\}", "\\{}"},
        {"x\\qy", "xy"},    {"end\\", "end"},   {"\\'4", "?"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RtfNameText(c.in), c.out) << c.in;
}

TEST_F(RtfTextAccessTest, FontNameSuffixes) {
    TempRef<Sorvex::IUnicodeConversion> conversion(
        static_cast<Sorvex::IUnicodeConversion*>(AcquireUnicodeService(IID_IUnicodeConversion)));
    ASSERT_TRUE(conversion);
    const std::vector<TRtfFontSuffix> suffixes = {{"CE", 238}, {"Cyr", 204}};
    TRTFFontEntry font;
    EXPECT_EQ(RtfDecodeFontName(conversion.Get(), suffixes, "Arial Cyr", 512, &font), u"Arial");
    EXPECT_EQ(font.charset, 204);
    EXPECT_EQ(font.encoding, int16_t(RtfCharsetToEncoding(204, 512)));
    TRTFFontEntry own;
    own.charset = 0;
    EXPECT_EQ(RtfDecodeFontName(conversion.Get(), suffixes, "Arial CE", 512, &own), u"Arial");
    EXPECT_EQ(own.charset, 0);
    TRTFFontEntry other;
    EXPECT_EQ(RtfDecodeFontName(conversion.Get(), suffixes, "Arial Narrow", 512, &other),
              u"Arial Narrow");
    EXPECT_EQ(RtfDecodeFontName(conversion.Get(), suffixes, " Cyr", 512, &other), u" Cyr");
    EXPECT_EQ(RtfCharsetToEncoding(256, 512), 256);
    EXPECT_EQ(RtfCharsetToEncoding(300, 77), 77);
}

TEST_F(RtfTextAccessTest, LanguageList) {
    const std::vector<uint8_t> built = RtfBuiltResourceBytes(kResTypeRtfLanguages, 20650);
    ASSERT_FALSE(built.empty());
    CRTFLanguageList list(
        std::string_view(reinterpret_cast<const char*>(built.data()), built.size()));
    EXPECT_EQ(list.Count(), 17);
    EXPECT_EQ(list.ToProgramLanguage(0x0409), 0x8009);
    EXPECT_EQ(list.ToProgramLanguage(0x0001), 0);
    EXPECT_EQ(list.ToRTFLanguage(0x8007), 0x0407);
    EXPECT_EQ(list.ToRTFLanguage(0x1234), 1024);
    // Outside the loaded module there is no resource to read.
    EXPECT_ERROR_STATUS(CRTFLanguageList list2(CRTFLanguageList::kResourceId),
                        kRtfStatusMissingResource);
    EXPECT_ERROR_STATUS(CRTFLanguageList list3(std::string_view("\x05\0\0\0", 4)),
                        kRtfStatusMissingResource);
}

using RtfTextAccessBadInput = RtfTextAccessTest;

TEST_F(RtfTextAccessBadInput, CutAtEveryByte) {
    const std::string fixture = kStyledRtf;
    for (size_t n = 0; n <= fixture.size(); ++n)
        ReadToEnd(std::string_view(fixture).substr(0, n));
}

TEST_F(RtfTextAccessBadInput, DeepGroupsLongTextAndHugeNumbers) {
    std::string deep = "{\\rtf1\\ansi ";
    deep.append(100000, '{');
    deep += "x";
    EXPECT_TRUE(ReadToEnd(deep));

    std::string longText = "{\\rtf1\\ansi ";
    longText.append(8 << 20, 'a');
    longText += "}";
    size_t longest = 0;
    EXPECT_TRUE(ReadToEnd(longText, &longest));
    EXPECT_LE(longest, size_t(kRtfMaxRunBytes));

    const std::string huge =
        "{\\rtf1\\ansi{\\fonttbl{\\f2147483648 Big;}}{\\stylesheet{\\s2147483648 S;}}"
        "{\\colortbl;\\red999\\green-1\\blue2147483648;}\\f2147483648\\s2147483648"
        "\\cf2147483648\\uc2147483648\\u2147483648 x}";
    EXPECT_TRUE(ReadToEnd(huge));
}

} // namespace
