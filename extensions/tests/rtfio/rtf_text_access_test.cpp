// The RTF text access and style sheet over hand-written RTF: runs and their text, the
// encodings, Unicode words, page breaks, fields and pictures, the style sheet's entries and
// styles, font names and languages, and bad input.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_record.h"
#include "core/lists/use_var_list.h"
#include "calc/format/format_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/services/atoms.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/rtfio/module_entry.h"
#include "extensions/rtfio/hex_sub_stream.h"
#include "extensions/rtfio/rtf_import_access.h"
#include "extensions/rtfio/rtf_picture_element.h"
#include "extensions/rtfio/rtf_ranges.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "graphics/values/colour.h"
#include "text/encodings/script_manager.h"
#include "text/style_records/para_records.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/text_access/text_ranges.h"
#include "text/tests/no_unicode_service.h"
#include "text/tests/styles/fake_fonts.h"
#include "ui/progress/progress.h"
#include "ui/tests/progress/progress_program.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_importer.h"
#include "testing/test_paths.h"

#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <optional>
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
        floaterRanges.Clear();
        access.Clear();
        if (drawStyles) {
            place->document->SetDrawStyleList(nullptr);
            drawStyles->Release();
        }
        place.reset();
        installed.reset();
        // Double-byte text makes the Unicode module's translators, which the script manager
        // keeps: they go with each test.
        CScriptManager::FreeTables();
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
    // Reads the text through an access that takes floating objects: the text, and the iterator
    // of their ranges into `ranges` (held until the next read).
    std::u16string ReadFloating(std::string_view text, const XRTFRangeIterator** ranges) {
        floaterRanges.Clear();
        XRTFTextAccessInterface* a = Open(text, kRtfOptionParagraphFormat);
        floaterRanges.Attach(
            a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
        std::u16string all;
        while (a->NextRun())
            all += Characters(a);
        *ranges = static_cast<const XRTFRangeIterator*>(floaterRanges.Get());
        return all;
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

    // Gives the document draw styles, for colours and line patterns.
    CDrawStyleList* AddDrawStyles() {
        CDrawStyleList::RegisterClass();
        drawStyles = new CDrawStyleList(nullptr, place->document);
        return drawStyles;
    }
    // The character style of the next run (its use given back at once: the text styles keep
    // the style while the access lives).
    CCharStyle* NextRunCharStyle(XRTFTextAccessInterface* a) {
        if (!a->NextRun()) return nullptr;
        const int32_t index = a->AcquireCharStyle(nullptr);
        place->sheet->UseFreeAt(index, false);
        return static_cast<CCharStyle*>(place->sheet->TextStyleAt(index, kCCharStyleClassTag));
    }
    // The character styles of every run, with character formatting.
    std::vector<CCharStyle*> RunCharStyles(std::string_view text) {
        XRTFTextAccessInterface* a = Open(text, kRtfOptionCharacterFormat);
        std::vector<CCharStyle*> styles;
        while (CCharStyle* style = NextRunCharStyle(a))
            styles.push_back(style);
        return styles;
    }

    // The paragraph styles of every run (their uses given back at once, as above).
    std::vector<CParaStyle*> RunParaStyles(std::string_view text, uint32_t options,
                                           bool pictures = false) {
        XRTFTextAccessInterface* a = Open(text, options);
        TempRef<ISorvexTextRangeIterator> floaters(
            pictures ? a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator)
                     : nullptr);
        std::vector<CParaStyle*> styles;
        while (a->NextRun()) {
            const int32_t index = a->AcquireParaStyle(nullptr);
            place->sheet->UseFreeAt(index, false);
            styles.push_back(
                static_cast<CParaStyle*>(place->sheet->TextStyleAt(index, kCParaStyleClassTag)));
        }
        return styles;
    }

    std::unique_ptr<TRtfInstalledTable> installed;
    std::unique_ptr<word_testing::TStyledTextPlace> place;
    CDrawStyleList* drawStyles = nullptr;
    std::string source;
    std::unique_ptr<TBufferStream> stream;
    TempRef<XRTFTextAccessInterface> access;
    TempRef<ISorvexTextRangeIterator> floaterRanges;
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

// A font name written with escapes is one name: the bytes of "\'xx" are read in the font's
// character set, a "\uN" word is its character (its fallback skipped), and the name is whole
// however long it is; the text after its ";" is no name.
TEST_F(RtfTextAccessTest, FontNamesWithEscapesAreReadWhole) {
    const std::string longName(80, 'L');
    const struct {
        const char* entry;
        std::u16string name;
    } cases[] = {
        {"{\\f1 Caf\\'e9 Sans;}", u"Caf\u00E9 Sans"},
        {"{\\f1\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}", u"\u0410\u0440\u0438\u0430\u043B"},
        {"{\\f1 \\u26126?\\u26397?;}", u"\u660E\u671D"},
        {"{\\f1\\uc2 M\\u26126\\'82\\'a0S;}", u"M\u660ES"},
        {"{\\f1 {\\*\\panose 020b0604020202020204}Ar\\'efal;}", u"Ar\u00EFal"},
        {"{\\f1 One\\'3bTwo;}", u"One;Two"},
        {"{\\f1 Semi;colon after}", u"Semi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        XRTFTextAccessInterface* a =
            Open(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}") + c.entry + "}Text}");
        ASSERT_EQ(a->Fonts().size(), 2u);
        EXPECT_EQ(a->Fonts()[1].entry.number, 1);
        EXPECT_EQ(a->Fonts()[1].name, c.name);
    }
    XRTFTextAccessInterface* a = Open("{\\rtf1\\ansi{\\fonttbl{\\f0 " + longName + ";}}Text}");
    ASSERT_EQ(a->Fonts().size(), 1u);
    EXPECT_EQ(a->Fonts()[0].name, std::u16string(longName.begin(), longName.end()));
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
        // The code page the header names after "\\ansi"; one the program does not know leaves
        // Windows ANSI.
        {"ansi\\ansicpg1251", "cf", 0x041F},
        {"ansi\\ansicpg1253", "e1", 0x03B1},
        {"ansi\\ansicpg932", "93\\'fa", 0x65E5},
        {"ansi\\ansicpg1252", "80", 0x20AC},
        {"ansi\\ansicpg99999", "e9", 0x00E9},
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
    // A font's character set comes before the document's code page.
    EXPECT_EQ(All("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset161 Arial;}}\\f0 \\'e1}"),
              u"\u03B1");
    // Character set 3 is none: the document encoding holds.
    EXPECT_EQ(All("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset3 Arial;}}\\f0 \\'c0}"), u"\u00C0");
    // The run's own character set comes first; a font word clears it.
    EXPECT_EQ(All("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0\\cchs204 \\'c0}"),
              u"\u0410");
    EXPECT_EQ(All("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}\\cchs204\\f0 \\'c0}"),
              u"\u00C0");
    // The double-byte character sets, whose encoding codes have their top bit set: two escapes
    // make one character (and a second byte may be a plain one, as '{' escaped).
    const struct {
        int charset;
        const char* bytes;
        const char16_t* text;
    } kDoubleByte[] = {{128, "\\'93\\'fa\\'96\\'7b\\'8c\\'ea", u"\u65E5\u672C\u8A9E"},
                       {134, "\\'d6\\'d0\\'ce\\'c4", u"\u4E2D\u6587"},
                       {129, "\\'c7\\'d1", u"\uD55C"},
                       {136, "\\'a4\\'a4", u"\u4E2D"}};
    for (const auto& c : kDoubleByte) {
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f1\\fcharset" +
                                std::to_string(c.charset) + " Mincho;}}\\f1 " + c.bytes + "}";
        EXPECT_EQ(All(rtf), c.text) << rtf;
    }
}

// Text longer than a run is cut into runs; a double-byte character at a cut stays whole, also
// where its trail byte (0xFA) could be a lead byte itself.
TEST_F(RtfTextAccessTest, ADoubleByteCharacterAtARunsCutStaysWhole) {
    for (const size_t before : {5u, 4u, 2u}) {
        SCOPED_TRACE(before);
        std::string rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 Mincho;}}\\f1 " + std::string(before, 'a');
        for (int i = 0; i < 5000; ++i)
            rtf += "\\'93\\'fa";
        rtf += "}";
        const std::u16string all = All(rtf);
        EXPECT_EQ(all, std::u16string(before, u'a') + std::u16string(5000, u'\u65E5'));
        EXPECT_GE(Runs(rtf).size(), 2u); // the text was cut
    }
}

// A font that the font service calls a symbol font maps its characters; without the service
// nothing is mapped.
TEST_F(RtfTextAccessTest, SymbolFontsMapThroughTheirMapping) {
    const char* kSymbolRtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Symbol;}{\\f1 Serif;}}\\f0 a\\u61505?{\\f1 b\\u61505?}}";
    EXPECT_EQ(All(kSymbolRtf), u"a\uF041b\uF041");
    {
        text_test::TRegisteredFakeFonts fonts;
        text_test::TFakeFace* symbol = fonts.fonts->Named(u"Symbol");
        ASSERT_TRUE(symbol);
        symbol->mapsCharacters = true;
        symbol->mappingKind = TPX::kMapperCurrent;
        EXPECT_EQ(All(kSymbolRtf), u"AAb\uF041");
        // A \\u code goes to the mapping as its low byte, read as Windows ANSI above 127.
        EXPECT_EQ(All("{\\rtf1\\ansi{\\fonttbl{\\f0 Symbol;}}\\f0\\u61537?\\u61568?}"), u"A\u20AC");
        // A symbol font without a mapping keeps its characters.
        symbol->mapsCharacters = false;
        EXPECT_EQ(All(kSymbolRtf), u"a\uF041b\uF041");
    }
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

// Index entries stand at the start of the run after their group, with their levels; a group
// that never closes names no entry and a long or deep one is cut to the access's limits. The
// runs' characters are those without the groups.
TEST_F(RtfTextAccessTest, IndexEntriesStandAtTheNextRunsStartWithinLimits) {
    const std::string longText(3000, 'a');
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "l\\:";
    const struct {
        std::string rtf;
        std::u16string characters;
        std::vector<size_t> levels; // of each entry: how many, then the last one's length
    } cases[] = {
        {"{\\rtf1\\ansi one{\\xe {\\v a\\:b}}{\\xe{\\v c}} two}", u"one two", {2, 1, 1, 1}},
        {"{\\rtf1\\ansi one{\\xe {\\v " + longText + "}} two}",
         u"one two",
         {1, kRtfMaxIndexEntryUnits}},
        {"{\\rtf1\\ansi one{\\xe {\\v " + deep + "x}} two}",
         u"one two",
         {kRtfMaxIndexLevels, 2 * (40 - kRtfMaxIndexLevels + 1) + 1}},
        {"{\\rtf1\\ansi one{\\xe {\\v never closed", u"one", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf.substr(0, 60));
        XRTFTextAccessInterface* a = Open(c.rtf);
        TempRef<ISorvexTextRangeIterator> entries(
            a->AcquireRangeIterator(kIndexEntryRangeKind, IID_ISorvexTextRangeIterator));
        ASSERT_TRUE(entries);
        std::u16string characters;
        std::vector<size_t> levels;
        while (a->NextRun()) {
            characters += Characters(a);
            while (ISorvexTextRange* r = entries->AcquireNext()) {
                TempRef<ISorvexTextRange> range;
                range.Attach(r);
                EXPECT_TRUE(a->RunHasRanges());
                EXPECT_EQ(range->RunStartOffset(), 0);
                EXPECT_EQ(range->RunEndOffset(), 0);
                TempRef<IVLTextAccessIndexEntryInfo> info(r, IID_IVLTextAccessIndexEntryInfo);
                ASSERT_TRUE(info);
                const int32_t n = info->LevelCount(1);
                TempRef<CStr> last(info->GetLevelText(1, n, nullptr));
                levels.push_back(size_t(n));
                levels.push_back(last->ToUTF16().size());
            }
        }
        EXPECT_EQ(characters, c.characters);
        EXPECT_EQ(levels, c.levels);
    }
}

// With character formatting the field's run carries its picture as a value format of that
// name in the document's format list, made once and found again by name.
TEST_F(RtfTextAccessTest, FieldPictureBecomesTheRunsValueFormat) {
    CFormatList* list = place->document->FormatList();
    ASSERT_TRUE(list);
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi Today \\chdate and \\chdate}", kRtfOptionCharacterFormat);
    TempRef<ISorvexTextRangeIterator> formulas(
        a->AcquireRangeIterator(kRtfFormulaRangeKind, IID_ISorvexTextRangeIterator));
    std::vector<int16_t> formats;
    while (CCharStyle* style = NextRunCharStyle(a)) {
        TStyleOwnData own(style);
        int16_t format = 0;
        ReadOwn(own.Get(), kCharPropFormat, kTypeFormatRef, &format);
        formats.push_back(format);
    }
    ASSERT_EQ(formats.size(), 4u); // "Today ", the field, " and ", the field
    EXPECT_EQ(formats[0], 0);
    EXPECT_EQ(formats[2], 0);
    ASSERT_GT(formats[1], 0);
    EXPECT_EQ(formats[3], formats[1]);
    TempRef<CStr> name(list->Name(formats[1], nullptr));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->ToUTF8(), "D'.'MMMM' 'YYYY");
    EXPECT_EQ(list->FindNamedFormat(*name.Get()), formats[1]);
    EXPECT_GE(list->UseCountAt(formats[1]), 2) << "its name's and the style's";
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
    const std::vector<std::u16string> expected = {u"A", u" ", u"[floating picture]", u"B"};
    EXPECT_EQ(runs, expected);
}

// A picture's range keeps its properties and its data's window: it answers the size from the
// goal size and scale, refuses other tags and any setting, and the window read through the hex
// stream gives the picture's bytes.
TEST_F(RtfTextAccessTest, PictureRangeAnswersItsSizeAndData) {
    const struct {
        const char* rtf;
        int32_t width, height;
        const char* bytes;
    } cases[] = {
        {"{\\rtf1\\ansi A{\\pict\\pngblip\\picw10\\pich10\\picwgoal1440\\pichgoal720 "
         "48 65\r\n6c6C 6f}B}",
         0x47FB80, 0x23FDC0, "Hello"},
        {"{\\rtf1\\ansi A{\\pict{\\*\\picprop{\\sp{\\sn a}{\\sv b}}}\\picscalex50\\picwgoal1440"
         "\\pichgoal720\\jpegblip\n4869}B}",
         0x23FDC0, 0x23FDC0, "Hi"},
        {"{\\rtf1\\ansi A{\\pict\\wmetafile8 7fFF}B}", 0x50000, 0x50000, "\x7f\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        XRTFTextAccessInterface* a = Open(c.rtf);
        TempRef<ISorvexTextRangeIterator> floaters(
            a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
        std::vector<std::u16string> runs;
        bool seen = false;
        while (a->NextRun()) {
            runs.push_back(Characters(a));
            if (runs.back() != u"[floating picture]") continue;
            seen = true;
            auto* iterator = static_cast<XRTFRangeIterator*>(floaters.Get());
            int32_t start = 0, end = 0;
            ASSERT_TRUE(iterator->PictureData(0, &start, &end));
            CHexSubStream hex(stream.get(), false, true, start, end - start);
            std::string decoded(16, '\0');
            decoded.resize(size_t(hex.BSRead(16, 0, decoded.data())));
            EXPECT_EQ(decoded, c.bytes);

            TempRef<ISorvexTextRange> range(floaters->AcquireNext());
            ASSERT_TRUE(range);
            auto* object = static_cast<IVLTextAccessFloatingObjectAccess*>(
                range->AcquireInterface(IID_IVLTextAccessFloatingObjectAccess));
            ASSERT_TRUE(object);
            TValue size;
            ASSERT_EQ(object->GetProperty(kRtfPropertyPictureSize, &size, nullptr, false), 0);
            EXPECT_EQ(size.Type(), kRtfTypeRangeRectangle);
            int32_t rect[4] = {};
            std::memcpy(rect, reinterpret_cast<const void*>(size.payload), sizeof rect);
            EXPECT_EQ(rect[0], 0);
            EXPECT_EQ(rect[1], 0);
            EXPECT_EQ(rect[2], c.width);
            EXPECT_EQ(rect[3], c.height);
            TValue other;
            EXPECT_EQ(object->GetProperty(0x1234, &other, nullptr, false), kStatusPropertyRefused);
            EXPECT_ERROR_STATUS(object->SetProperty(kRtfPropertyPictureSize, &size, nullptr),
                                kRtfStatusBadObject);
            object->Release();
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(runs.front(), u"A");
        EXPECT_EQ(runs.back(), u"B");
    }
}

// The pictures of the RTF that LibreOffice wrote: each picture range's window, read through the
// hex stream, gives the bytes binascii.unhexlify made of the same group.
TEST_F(RtfTextAccessTest, LibreOfficePictureRangesHoldTheirPictures) {
    const std::string dir = VORLANO_RTFIO_DATA_DIR;
    auto bytes = [&](const std::string& name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    XRTFTextAccessInterface* a = Open(bytes("pictures.rtf"));
    TempRef<ISorvexTextRangeIterator> floaters(
        a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
    auto* iterator = static_cast<XRTFRangeIterator*>(floaters.Get());
    std::vector<std::string> pictures;
    while (a->NextRun()) {
    }
    for (size_t i = 0; i < iterator->Count(); ++i) {
        int32_t start = 0, end = 0;
        if (!iterator->PictureData(i, &start, &end)) continue;
        CHexSubStream hex(stream.get(), false, true, start, end - start);
        std::string decoded(size_t(end - start), '\0');
        decoded.resize(size_t(hex.ReadMax(int32_t(decoded.size()), decoded.data())));
        pictures.push_back(decoded);
    }
    // Each picture is written twice, as PNG or JPEG and as a metafile for older readers; the
    // metafile is the alternative, passed over.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(pictures[0] == bytes("pictures-1.png"));
    EXPECT_TRUE(pictures[1] == bytes("pictures-3.jpg"));
}

// The picture data a range makes its picture of: the PNG and the JPEG that LibreOffice wrote,
// byte for byte (so the same image), each with its kind's file type; a kind that is not
// converted or hex digits that give nothing make no data (an empty picture).
TEST_F(RtfTextAccessTest, PictureRangesGiveTheirPicturesTyped) {
    const std::string dir = VORLANO_RTFIO_DATA_DIR;
    auto bytes = [&](const std::string& name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto typed = [&](const std::string& rtf) {
        XRTFTextAccessInterface* a = Open(rtf);
        TempRef<ISorvexTextRangeIterator> floaters(
            a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
        auto* iterator = static_cast<XRTFRangeIterator*>(floaters.Get());
        std::vector<std::pair<uint32_t, std::string>> found;
        while (a->NextRun()) {
        }
        // The iterator holds every picture's range once the text is read.
        for (size_t i = 0; i < iterator->Count(); ++i) {
            int32_t start = 0, end = 0;
            TRTFPictureProperties picture;
            if (!iterator->PictureData(i, &start, &end, &picture)) continue;
            TempRef<TStream> data;
            data.Attach(RtfPictureData(stream.get(), picture, start, end));
            if (!data) {
                found.push_back({0, ""});
                continue;
            }
            std::string got(size_t(data->EoF()), '\0');
            data->SetPos(0);
            got.resize(size_t(data->ReadMax(int32_t(got.size()), got.data())));
            found.push_back({data->TextType(), got});
        }
        return found;
    };
    const auto libre = typed(bytes("pictures.rtf"));
    ASSERT_EQ(libre.size(), 2u);
    EXPECT_EQ(libre[0].first, 0x5B840u); // PNG
    EXPECT_TRUE(libre[0].second == bytes("pictures-1.png"));
    EXPECT_EQ(libre[1].first, 0x172D840u); // JPEG
    EXPECT_TRUE(libre[1].second == bytes("pictures-3.jpg"));
    // The format words give their kinds: a Macintosh picture, a metafile, EMF.
    const struct {
        const char* word;
        uint32_t type;
    } words[] = {{"macpict", 0x51840}, {"wmetafile8", 0x58840}, {"emfblip", 0x5A040}};
    for (const auto& w : words) {
        const auto one = typed(std::string("{\\rtf1\\ansi A{\\pict\\") + w.word + " 0102}B}");
        ASSERT_EQ(one.size(), 1u) << w.word;
        EXPECT_EQ(one[0].first, w.type) << w.word;
        EXPECT_EQ(one[0].second, "\x01\x02") << w.word;
    }
    // No format word, or no hex digit: no data.
    EXPECT_EQ(typed("{\\rtf1\\ansi A{\\pict\\picw1 0102}B}"),
              (std::vector<std::pair<uint32_t, std::string>>{{0, ""}}));
    EXPECT_EQ(typed("{\\rtf1\\ansi A{\\pict\\pngblip zz}B}"),
              (std::vector<std::pair<uint32_t, std::string>>{{0, ""}}));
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
    // The two equal "Body" entries become one style; the document's "Body" has a character
    // style they lack, so it is not theirs.
    EXPECT_EQ(sheet.ParaStyleFor(6), sheet.ParaStyleFor(7));
    EXPECT_NE(sheet.ParaStyleFor(6), place->body);
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(Characters(a), u"Head\r");
    const int32_t head = a->AcquireParaStyle(nullptr);
    EXPECT_EQ(head, named(u"Heading 1"));
    styles->UseFreeAt(head, false);
}

// The valid entries of the document's text styles, and whether a name still has the pending
// mark of a style not resolved.
struct TSheetCensus {
    int32_t entries = 0;
    bool pendingName = false;
};
TSheetCensus Census(CTextStyles* styles) {
    TSheetCensus census;
    for (int32_t i = 1; i <= styles->Elements()->Count(); ++i) {
        if (!styles->Elements()->ElementValid(i)) continue;
        ++census.entries;
        CStr name;
        CStyle* style = styles->StyleAt(i, 0);
        if (style && style->Named() && style->Name(&name))
            census.pendingName |= name.ToUTF16().find(u'\uE837') != std::u16string::npos;
    }
    return census;
}

// A style equal to one of the document's (name, kind, properties and base) is merged into it:
// the new one is gone and no stray entry is left; one that differs keeps a style of its own.
// A second import of the same sheet therefore finds every style it makes already there.
// With the module's own resource file, as the loaded module has it: its string lists name the
// styles it makes.
class RtfTextAccessModuleTest : public RtfTextAccessTest {
protected:
    void SetUp() override {
        RtfTextAccessTest::SetUp();
        domains.emplace(ProgramResourceFolder());
        SetRtfModuleDomain(domains->Add("rtfio", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        access.Clear();
        SetRtfModuleDomain(nullptr);
        domains.reset();
        RtfTextAccessTest::TearDown();
    }
    std::optional<TTestDomainList> domains;
};

TEST_F(RtfTextAccessModuleTest, EqualStylesMergeAndDifferentOnesKeepTheirOwn) {
    constexpr const char* kSheet =
        "{\\rtf1\\ansi{\\stylesheet{\\s7 Plain;}{\\s8 Plain;}{\\s6\\qc Body;}"
        "{\\*\\cs10 Emphasis;}{\\s9\\sbasedon7\\qc Centred;}}x}";
    const uint32_t all =
        kRtfOptionStyleSheet | kRtfOptionCharacterFormat | kRtfOptionParagraphFormat;
    CTextStyles* styles = place->sheet;
    const TSheetCensus before = Census(styles);
    struct TImport {
        int32_t plain, second, body, centred, emphasis, plainChars, centredChars;
    };
    auto import = [&]() {
        const CRTFStyleSheet& sheet = Open(kSheet, all)->StyleSheet();
        return TImport{sheet.ParaStyleFor(7), sheet.ParaStyleFor(8),  sheet.ParaStyleFor(6),
                       sheet.ParaStyleFor(9), sheet.CharStyleFor(10), sheet.CharStyleFor(7),
                       sheet.CharStyleFor(9)};
    };
    const TImport first = import();
    EXPECT_EQ(first.second, first.plain) << "a second entry equal to the first";
    EXPECT_EQ(first.emphasis, place->emphasis) << "equal to the document's Emphasis";
    EXPECT_NE(first.body, place->body) << "the document's Body is not centred";
    EXPECT_GT(first.body, 0);
    auto* body = static_cast<CParaStyle*>(styles->TextStyleAt(first.body, kCParaStyleClassTag));
    ASSERT_TRUE(body);
    CStr name;
    ASSERT_TRUE(body->Name(&name));
    EXPECT_EQ(name.ToUTF16(), u"Body") << "the final name, without the pending mark";
    auto* centred =
        static_cast<CParaStyle*>(styles->TextStyleAt(first.centred, kCParaStyleClassTag));
    auto* centredChars =
        static_cast<CCharStyle*>(styles->TextStyleAt(first.centredChars, kCCharStyleClassTag));
    ASSERT_TRUE(centred && centredChars);
    EXPECT_EQ(centred->BasedUpon(), first.plain);
    EXPECT_EQ(centredChars->BasedUpon(), first.plainChars);
    // Plain, Body, Centred and the character styles of the three.
    const TSheetCensus made = Census(styles);
    EXPECT_EQ(made.entries, before.entries + 6);
    EXPECT_FALSE(made.pendingName);
    const int32_t plainUses = styles->UseCountAt(first.plain);
    access.Clear();
    EXPECT_EQ(styles->UseCountAt(first.plain), plainUses - 2) << "the sheet held one per entry";

    const TImport again = import();
    EXPECT_EQ(again.plain, first.plain);
    EXPECT_EQ(again.second, first.plain);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.centred, first.centred);
    EXPECT_EQ(again.plainChars, first.plainChars);
    EXPECT_EQ(again.centredChars, first.centredChars);
    const TSheetCensus merged = Census(styles);
    EXPECT_EQ(merged.entries, made.entries) << "no stray style is left";
    EXPECT_FALSE(merged.pendingName);
    access.Clear();
    EXPECT_EQ(styles->UseCountAt(first.plain), plainUses - 2);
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

// An outline level makes a style's paragraphs headings of the contents, one level deeper; a
// paragraph's properties are those it states, as for every paragraph property.
TEST_F(RtfTextAccessTest, OutlineLevelsMakeHeadingsOfTheContents) {
    XRTFTextAccessInterface* a = Open(
        "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 Heading 1;}"
        "{\\s2\\outlinelevel1 Heading 2;}{\\s3\\outlinelevel12 Odd;}}"
        "\\pard\\s1\\outlinelevel0 One\\par\\pard\\s2\\outlinelevel1 Two\\par\\pard\\s2 Three}",
        kRtfOptionStyleSheet | kRtfOptionParagraphFormat);
    const CRTFStyleSheet& sheet = a->StyleSheet();
    auto level = [&](int32_t index) {
        auto* style =
            static_cast<CParaStyle*>(place->sheet->TextStyleAt(index, kCParaStyleClassTag));
        const TRParaProp* info = style ? style->GetStyleInfo(0) : nullptr;
        return info ? int32_t(info->contentsLevel) : -1;
    };
    EXPECT_EQ(level(sheet.ParaStyleFor(1)), 1);
    EXPECT_EQ(level(sheet.ParaStyleFor(2)), 2);
    EXPECT_EQ(level(sheet.ParaStyleFor(3)), 0) << "no outline level beyond 8";
    EXPECT_EQ(level(sheet.ParaStyleFor(0)), 0);
    std::vector<int32_t> levels;
    while (a->NextRun())
        levels.push_back(level(a->AcquireParaStyle(nullptr)));
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels, (std::vector<int32_t>{1, 2, 0})) << "a paragraph that states none has none";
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

// The paragraph properties of direct formatting, each in the style of its paragraph's run.
TEST_F(RtfTextAccessTest, ParagraphPropertiesOfDirectFormatting) {
    struct Case {
        const char* words;
        void (*check)(const TRParaProp&);
    } cases[] = {
        {"\\qc", [](const TRParaProp& r) { EXPECT_EQ(r.alignment, 1); }},
        {"\\qr", [](const TRParaProp& r) { EXPECT_EQ(r.alignment, 2); }},
        {"\\qj", [](const TRParaProp& r) { EXPECT_EQ(r.alignment, 3); }},
        {"\\pagebb", [](const TRParaProp& r) { EXPECT_EQ(r.breakBefore, 0x6E787450u); }},
        {"\\sb240\\sa-120",
         [](const TRParaProp& r) {
             EXPECT_EQ(r.addedBefore, 12 << 16);
             EXPECT_EQ(r.addedAfter, 0); // never negative
         }},
        {"\\sl360\\slmult1",
         [](const TRParaProp& r) {
             EXPECT_EQ(r.lineSpacing, (TRLineInfo{kSpacingFraction, 0x18000}));
         }},
        {"\\sl-300",
         [](const TRParaProp& r) {
             EXPECT_EQ(r.lineSpacing, (TRLineInfo{kSpacingPoints, 15 << 16}));
         }},
        {"\\tqr\\tldot\\tx1440\\tx2880",
         [](const TRParaProp& r) {
             ASSERT_EQ(r.tabs.size(), 2u);
             EXPECT_EQ(r.tabs[0], (TRTabInfo{72 << 16, kTabRight, u'.'}));
             EXPECT_EQ(r.tabs[1], (TRTabInfo{144 << 16, kTabLeft, u' '}));
         }},
        {"\\cols2\\colsx360",
         [](const TRParaProp& r) {
             EXPECT_EQ(r.columns, 2);
             EXPECT_EQ(r.columnGap, 18 << 16);
         }},
        // A gap wider than the page's text leaves room for a column of 240 twips.
        {"\\cols3\\colsx30000", [](const TRParaProp& r) { EXPECT_EQ(r.columnGap, 420 << 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        XRTFTextAccessInterface* a =
            Open(std::string("{\\rtf1\\ansi ") + c.words + " text}", kRtfOptionParagraphFormat);
        ASSERT_TRUE(a->NextRun());
        const int32_t index = a->AcquireParaStyle(nullptr);
        auto* style =
            static_cast<CParaStyle*>(place->sheet->TextStyleAt(index, kCParaStyleClassTag));
        ASSERT_TRUE(style);
        c.check(*style->GetStyleInfo(0));
        place->sheet->UseFreeAt(index, false);
    }
}

// An exact line height below the paragraph's tallest text becomes automatic; one that fits
// stays.
TEST_F(RtfTextAccessTest, ExactLineSpacingBelowTheTallestTextIsAutomatic) {
    std::vector<TRLineInfo> spacing;
    for (CParaStyle* style : RunParaStyles("{\\rtf1\\ansi \\sl240 \\fs48 big\\par \\fs20 small}",
                                           kRtfOptionParagraphFormat)) {
        ASSERT_TRUE(style);
        spacing.push_back(style->GetStyleInfo(0)->lineSpacing);
    }
    ASSERT_GE(spacing.size(), 2u);
    EXPECT_EQ(spacing.front(), (TRLineInfo{kSpacingFraction, 0x10000}));
    EXPECT_EQ(spacing.back(), (TRLineInfo{kSpacingPoints, 12 << 16}));
}

// A picture counts as the paragraph's tallest text by its height in twips (its goal height when
// both goals are set, scaled): an exact line height below it becomes automatic.
TEST_F(RtfTextAccessTest, ExactLineSpacingBelowAPictureIsAutomatic) {
    const struct {
        const char* picture;
        bool automatic;
    } cases[] = {
        {"\\picw10\\pich20\\picwgoal200\\pichgoal200", false}, // 200 twips fit 240
        {"\\picw10\\pich20\\picwgoal200\\pichgoal600", true},
        {"\\picw10\\pich20", true},               // 400 twips
        {"\\picw10\\pich20\\picscaley50", false}, // 200 twips
    };
    for (const auto& c : cases) {
        const std::string rtf = std::string("{\\rtf1\\ansi \\sl240 \\fs20 A{\\pict\\pngblip") +
                                c.picture + " 89504e47}B}";
        SCOPED_TRACE(rtf);
        const std::vector<CParaStyle*> styles = RunParaStyles(rtf, kRtfOptionParagraphFormat, true);
        ASSERT_FALSE(styles.empty());
        ASSERT_TRUE(styles.back());
        EXPECT_EQ(styles.back()->GetStyleInfo(0)->lineSpacing,
                  c.automatic ? (TRLineInfo{kSpacingFraction, 0x10000})
                              : (TRLineInfo{kSpacingPoints, 12 << 16}));
    }
}

// The character properties of direct formatting.
TEST_F(RtfTextAccessTest, CharacterPropertiesOfDirectFormatting) {
    struct Case {
        const char* words;
        void (*check)(const TRCharProp&);
    } cases[] = {
        {"\\caps", [](const TRCharProp& r) { EXPECT_EQ(r.caseCode, 0x616C6370u); }},
        {"\\ul", [](const TRCharProp& r) { EXPECT_EQ(r.underlineCode, 0x756E646Cu); }},
        {"\\uld", [](const TRCharProp& r) { EXPECT_EQ(r.underlineCode, 0x756E646Cu); }},
        {"\\uldb", [](const TRCharProp& r) { EXPECT_EQ(r.underlineCode, 0x44756E64u); }},
        {"\\ulw",
         [](const TRCharProp& r) {
             EXPECT_EQ(r.underlineCode, 0x756E646Cu);
             EXPECT_TRUE(r.styleBits & kStyleWordUnderline);
         }},
        {"\\expndtw40", [](const TRCharProp& r) { EXPECT_EQ(r.tracking.amount, 2 << 16); }},
        {"\\up6", [](const TRCharProp& r) { EXPECT_EQ(r.baselineOffset.amount, 3 << 16); }},
        // Superscript of 12-point text: three quarters of the size, half of it up.
        {"\\super",
         [](const TRCharProp& r) {
             EXPECT_EQ(r.offsetSizeScale, 0xC000);
             EXPECT_EQ(r.baselineOffset.amount, 6 << 16);
         }},
        {"\\sub\\fs20",
         [](const TRCharProp& r) { EXPECT_EQ(r.baselineOffset.amount, -(5 << 16)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        XRTFTextAccessInterface* a =
            Open(std::string("{\\rtf1\\ansi ") + c.words + " text}", kRtfOptionCharacterFormat);
        ASSERT_TRUE(a->NextRun());
        const int32_t index = a->AcquireCharStyle(nullptr);
        auto* style =
            static_cast<CCharStyle*>(place->sheet->TextStyleAt(index, kCCharStyleClassTag));
        ASSERT_TRUE(style);
        c.check(*style->GetStyleInfo(0));
        place->sheet->UseFreeAt(index, false);
    }
}

// Colours and hidden text become fills of the document's draw styles, one for each colour and
// hidden state, and a dotted underline draws with a dotted line pattern made once.
TEST_F(RtfTextAccessTest, ColourHiddenAndDottedUnderlineMakeDrawStyles) {
    CDrawStyleList* draws = AddDrawStyles();
    const std::vector<CCharStyle*> runs =
        RunCharStyles("{\\rtf1\\ansi{\\colortbl;\\red255\\green128\\blue0;}{\\cf1 red}{\\v hid}"
                      "{\\cf1 again}{\\cf9 outside}{\\uld dot}{\\b\\uld dot}}");
    ASSERT_EQ(runs.size(), 6u);
    CCharStyle *red = runs[0], *hid = runs[1], *again = runs[2], *outside = runs[3], *dot = runs[4],
               *boldDot = runs[5];
    for (CCharStyle* style : runs)
        ASSERT_TRUE(style);
    {
        CFillStyle* fill = draws->FillStyleAt(red->ColorIndex());
        ASSERT_TRUE(fill);
        TStyleOwnData own(fill);
        TDirectColor colour;
        ASSERT_TRUE(ReadOwn(own.Get(), kFillPropColor, kTypeDirectColor, &colour));
        EXPECT_EQ(colour.kind, kColorRGB);
        EXPECT_EQ(colour.components[0], 0xFFFF);
        EXPECT_EQ(colour.components[1], 128 * 257);
        EXPECT_EQ(colour.components[2], 0);
        Fixed tint = 0;
        ASSERT_TRUE(ReadOwn(own.Get(), kFillPropTint, kTypePercent, &tint));
        EXPECT_EQ(tint, kFillValueNotSet);
    }
    EXPECT_EQ(again->ColorIndex(), red->ColorIndex()) << "one fill for each colour";
    {
        CFillStyle* fill = draws->FillStyleAt(hid->ColorIndex());
        ASSERT_TRUE(fill);
        EXPECT_NE(hid->ColorIndex(), red->ColorIndex());
        TStyleOwnData own(fill);
        Fixed tint = 0;
        ASSERT_TRUE(ReadOwn(own.Get(), kFillPropTint, kTypePercent, &tint));
        EXPECT_EQ(tint, 50463);
        TDirectColor colour;
        EXPECT_FALSE(ReadOwn(own.Get(), kFillPropColor, kTypeDirectColor, &colour))
            << "colour 0 is the standard ink";
    }
    // An index past the table is colour 0, the standard ink.
    {
        CFillStyle* fill = draws->FillStyleAt(outside->ColorIndex());
        ASSERT_TRUE(fill);
        TStyleOwnData own(fill);
        TDirectColor colour;
        EXPECT_FALSE(ReadOwn(own.Get(), kFillPropColor, kTypeDirectColor, &colour));
    }
    CLineStyle* dotted = draws->LineStyleAt(dot->LineStyleIndex());
    ASSERT_TRUE(dotted);
    {
        TStyleOwnData own(dotted);
        Fixed dash[2] = {0, 0};
        ASSERT_EQ(own.Get()->GetTypedData(kLinePropDash, kTypeDashLengths, dash, sizeof dash),
                  int32_t(sizeof dash));
        EXPECT_EQ(dash[0], 2 << 16);
        EXPECT_EQ(dash[1], 2 << 16);
    }
    EXPECT_EQ(boldDot->LineStyleIndex(), dot->LineStyleIndex()) << "the pattern is made once";
    EXPECT_EQ(dot->GetStyleInfo(0)->underlineCode, 0x756E646Cu);
}

// A font of the table becomes the document font the font service finds for its name; a font
// nobody has, and one the table lacks, keep the style's own.
TEST_F(RtfTextAccessTest, FontsBecomeDocumentFonts) {
    text_test::TRegisteredFakeFonts fonts;
    // Text styles made now know the font service.
    access.Clear();
    place = std::make_unique<word_testing::TStyledTextPlace>();
    const std::vector<CCharStyle*> runs =
        RunCharStyles("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Serif;}{\\f1 Mono;}{\\f2 Fraktur;}}"
                      "{\\f1 mono}{\\f2 missing}{\\f7 unlisted}{\\f1 again}}");
    ASSERT_EQ(runs.size(), 4u);
    CCharStyle *mono = runs[0], *missing = runs[1], *unlisted = runs[2], *again = runs[3];
    for (CCharStyle* style : runs)
        ASSERT_TRUE(style);
    auto familyOf = [&](CCharStyle* style) -> std::u16string {
        TStyleOwnData own(style);
        int32_t font = 0;
        if (!ReadOwn(own.Get(), kCharPropFont, kTypeTextStyleRef, &font)) return u"";
        TempRef<IVLUnknown> instance(
            place->sheet->FontAt(font & 0xFFFF)->AcquireInstance(TPX::IID_IFontAccess));
        auto* face =
            static_cast<text_test::TFakeFace*>(static_cast<TPX::IFontAccess*>(instance.Get()));
        return face ? face->family : u"?";
    };
    EXPECT_EQ(familyOf(mono), u"Mono");
    EXPECT_EQ(familyOf(again), u"Mono");
    EXPECT_EQ(mono, again);
    EXPECT_EQ(familyOf(missing), u"");
    // \\f7 is not in the table: the default font 0, Serif.
    EXPECT_EQ(familyOf(unlisted), u"Serif");
    access.Clear();
    place.reset(); // while the font service is there
}

// The table's default font (\deff) is no font of the document's own default style: text in
// it, outside the styles or in a style that names it, answers it as its font as any other font
// does, so that it shows and prints in that font rather than the program's fallback.
TEST_F(RtfTextAccessModuleTest, TheDefaultFontIsTheFontOfTextInIt) {
    text_test::TRegisteredFakeFonts fonts;
    access.Clear();
    place = std::make_unique<word_testing::TStyledTextPlace>();
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Serif;}{\\f1 Mono;}}"
             "{\\stylesheet{\\s0\\f0\\fs24 Normal;}{\\s1\\sbasedon0\\f1 Code;}"
             "{\\s2\\sbasedon0\\b Strong;}}"
             "\\pard\\plain\\f0 plain\\par}",
             kRtfOptionStyleSheet | kRtfOptionCharacterFormat | kRtfOptionParagraphFormat);
    auto familyOf = [&](int32_t index) -> std::u16string {
        auto* style = static_cast<CCharStyle*>(
            index > 0 ? place->sheet->TextStyleAt(index, kCCharStyleClassTag) : nullptr);
        const TRCharProp* r = style ? style->GetStyleInfo(0) : nullptr;
        CFontDescriptor* font = r ? place->sheet->FontAt(r->requestedFont) : nullptr;
        TempRef<IVLUnknown> instance(font ? font->AcquireInstance(TPX::IID_IFontAccess) : nullptr);
        auto* access = static_cast<TPX::IFontAccess*>(instance.Get());
        if (!access) return u"";
        CStr name;
        access->GetName(&name);
        return name.ToUTF16();
    };
    ASSERT_TRUE(a->NextRun());
    const int32_t plain = a->AcquireCharStyle(nullptr);
    place->sheet->UseFreeAt(plain, false);
    const CRTFStyleSheet& sheet = a->StyleSheet();
    struct Case {
        const char* what;
        int32_t style;
        const char16_t* font;
    } const cases[] = {
        {"a root style in the default font", sheet.CharStyleFor(0), u"Serif"},
        {"a style of another font", sheet.CharStyleFor(1), u"Mono"},
        {"a style that takes its base's font", sheet.CharStyleFor(2), u"Serif"},
        {"text outside the styles", plain, u"Serif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(familyOf(c.style), c.font) << c.what;
    access.Clear();
    place.reset(); // while the font service is there
}

// A font is asked for in the style of its text, and the font service's family of that face
// names the document's font: here the bold face of "Serif" tells "DejaVu Sans" as its family.
// A face that stands in for a missing font leaves the file's name.
TEST_F(RtfTextAccessTest, FontFamilyTakesTheStyleAndTheServicesFamilyName) {
    text_test::TRegisteredFakeFonts fonts;
    TempRef<Sorvex::IStringAtoms> atoms(static_cast<Sorvex::IStringAtoms*>(
        fonts.registry->AcquireService(Sorvex::CLSID_XStringAtoms, Sorvex::IID_IStringAtoms)));
    ASSERT_TRUE(atoms);
    const CStr sans(u"DejaVu Sans");
    text_test::TFakeFace* serifBold = fonts.fonts->Face(u"Serif", kStyleBold);
    ASSERT_TRUE(serifBold);
    serifBold->familyAtom = atoms->Atomize(&sans);
    // The italic face tells that family too, but only stands in for a font not installed.
    text_test::TFakeFace* serifItalic = fonts.fonts->Face(u"Serif", kStyleItalic);
    ASSERT_TRUE(serifItalic);
    serifItalic->familyAtom = serifBold->familyAtom;
    serifItalic->missing = 1;
    access.Clear();
    place = std::make_unique<word_testing::TStyledTextPlace>();
    const std::vector<CCharStyle*> runs =
        RunCharStyles("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Serif;}{\\f1 Mono;}}"
                      "{\\f0 plain}{\\f0\\b bold}{\\f0\\i italic}}");
    ASSERT_EQ(runs.size(), 3u);
    auto faceOf = [&](CCharStyle* style) -> text_test::TFakeFace* {
        TStyleOwnData own(style);
        int32_t font = 0;
        if (!style || !ReadOwn(own.Get(), kCharPropFont, kTypeTextStyleRef, &font)) return nullptr;
        TempRef<IVLUnknown> instance(
            place->sheet->FontAt(font & 0xFFFF)->AcquireInstance(TPX::IID_IFontAccess));
        return static_cast<text_test::TFakeFace*>(static_cast<TPX::IFontAccess*>(instance.Get()));
    };
    struct Case {
        const char* what;
        const char16_t* family;
        uint32_t bits;
    } const cases[] = {
        {"regular: its own family", u"Serif", 0},
        {"bold: the family the bold face tells", u"DejaVu Sans", kStyleBold},
        {"italic: a stand-in's family is not taken", u"Serif", kStyleItalic},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        text_test::TFakeFace* face = faceOf(runs[i]);
        ASSERT_TRUE(face) << cases[i].what;
        EXPECT_EQ(face->family, cases[i].family) << cases[i].what;
        EXPECT_EQ(face->bits, cases[i].bits) << cases[i].what;
    }
    access.Clear();
    place.reset(); // while the font service is there
}

// Making the styles counts on the progress display of the user-interface thread: it leaves
// none behind, and a Cancel pressed meanwhile stops the access from being made.
TEST_F(RtfTextAccessTest, MakingStylesCountsOnTheProgressAndStopsOnCancel) {
    const uint32_t all =
        kRtfOptionStyleSheet | kRtfOptionCharacterFormat | kRtfOptionParagraphFormat;
    TProgressProgram program;
    Open(kStyledRtf, all);
    EXPECT_EQ(program.main->Progress(), nullptr) << "the display ends with the styles";
    access.Clear();
    TProgress outer;
    ASSERT_TRUE(program.StartAndCancel(&outer));
    bool cancelled = false;
    try {
        Open(kStyledRtf, all);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(Census(place->sheet).pendingName) << "what was made keeps its final name";
    outer.EndProgress(true);
}

// Keeping lines together and the language, through the sheet itself: the keep word is not one
// the reader knows, and the language table is the module's.
TEST_F(RtfTextAccessTest, KeepTogetherAndLanguage) {
    const std::vector<uint8_t> built = RtfBuiltResourceBytes(kResTypeRtfLanguages, 20650);
    CRTFLanguageList list(
        std::string_view(reinterpret_cast<const char*>(built.data()), built.size()));
    CRTFStyleSheet sheet(place->sheet, nullptr,
                         kRtfOptionCharacterFormat | kRtfOptionParagraphFormat);
    sheet.SetLanguages(&list);
    TRTFPropertyState state;
    state.character.Reset(TRTFDocumentFormat{});
    state.paragraph.flags |= 0x4;
    state.character.language = 0x0409;
    const int32_t para = sheet.AcquireParagraphStyleFrom(state);
    const int32_t chars = sheet.AcquireCharacterStyleFrom(state);
    auto* p = static_cast<CParaStyle*>(place->sheet->TextStyleAt(para, kCParaStyleClassTag));
    auto* c = static_cast<CCharStyle*>(place->sheet->TextStyleAt(chars, kCCharStyleClassTag));
    ASSERT_TRUE(p && c);
    EXPECT_EQ(p->GetStyleInfo(0)->linesCarried, 0);
    EXPECT_EQ(p->GetStyleInfo(0)->linesAtEnd, 0);
    EXPECT_EQ(c->GetLanguage(), 0x8007);
    place->sheet->UseFreeAt(para, false);
    place->sheet->UseFreeAt(chars, false);
}

// \\keep keeps a paragraph's lines together; \\pard ends it.
TEST_F(RtfTextAccessTest, KeepWordKeepsTheParagraphTogether) {
    std::vector<int32_t> carried;
    for (CParaStyle* style : RunParaStyles("{\\rtf1\\ansi\\keep kept\\par\\pard loose\\par}",
                                           kRtfOptionParagraphFormat)) {
        ASSERT_TRUE(style);
        carried.push_back(style->GetStyleInfo(0)->linesCarried);
    }
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0], 0) << "all lines go to the next page together";
    EXPECT_NE(carried[1], 0);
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
    const TRtfFontSuffixes suffixes{{u"CE", u"Cyr"}, {238, 204}};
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
    // The program's 0x8007 is English (United States), which a new text carries: it is written
    // as \lang1033 and read back, and 0x8006 is German.
    EXPECT_EQ(list.ToProgramLanguage(0x0409), 0x8007);
    EXPECT_EQ(list.ToProgramLanguage(0x0001), 0);
    EXPECT_EQ(list.ToRTFLanguage(0x8007), 0x0409);
    EXPECT_EQ(list.ToRTFLanguage(0x8006), 0x0407);
    EXPECT_EQ(list.ToRTFLanguage(0x1234), 1024);
    // Outside the loaded module there is no resource to read.
    EXPECT_ERROR_STATUS(CRTFLanguageList list2(CRTFLanguageList::kResourceId),
                        kRtfStatusMissingResource);
    EXPECT_ERROR_STATUS(CRTFLanguageList list3(std::string_view("\x05\0\0\0", 4)),
                        kRtfStatusMissingResource);
}

// The sheet and the language list are registered classes; the list sorts what it reads.
TEST_F(RtfTextAccessTest, SheetAndLanguageListAreRegisteredClasses) {
    const uint16_t table[] = {3, 0, 0x0809, 1, 0x0407, 2, 0x0409, 3};
    CRTFLanguageList list(std::string_view(reinterpret_cast<const char*>(table), sizeof table));
    EXPECT_EQ(list.Class()->tag, kCRTFLanguageListClassTag);
    EXPECT_TRUE(list.IsA(kCFixedListClassTag));
    const struct {
        uint16_t rtf, program;
    } cases[] = {{0x0407, 2}, {0x0409, 3}, {0x0809, 1}, {0x0408, 0}, {0xFFFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(list.ToProgramLanguage(c.rtf), c.program);
    }
    uint16_t first[2] = {0, 0};
    list.GetAt(1, first);
    EXPECT_EQ(first[0], 0x0407) << "sorted by the RTF id";
    CRTFStyleSheet sheet(place->sheet, nullptr, kRtfOptionStyleSheet);
    EXPECT_EQ(sheet.Class()->tag, kCRTFStyleSheetClassTag);
    EXPECT_TRUE(sheet.IsA(kCObjectClassTag));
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

// Footnotes: the run keeps the text before the note, the range lies over its marker, and the
// note's own text access delivers the note's text with the repeated marker left out.
TEST_F(RtfTextAccessTest, FootnoteRangesHoldTheirMarkersAndTexts) {
    struct TCase {
        const char* rtf;
        const char16_t* run;
        int32_t start, end, kind;
        const char* markerText;
        const char16_t* note;
    } cases[] = {
        {"{\\rtf1\\ansi see note 1{\\footnote 1 The note.}}", u"see note 1", 9, 10,
         kNoteMarkerOwnText, "1", u" The note."},
        // The space after \\chftn ends the word.
        {"{\\rtf1\\ansi text{\\footnote \\chftn A note.}}", u"text*", 4, 5, kNoteMarkerNumber, "1",
         u"A note."},
        // The note does not repeat the reference: no marker.
        {"{\\rtf1\\ansi see{\\footnote The {\\b note}.}}", u"see", 3, 3, kNoteMarkerOwnText, "*",
         u"The note."},
        // As LibreOffice writes it: the automatic number in a raised group, the note behind it.
        {"{\\rtf1\\ansi {and a note}{{\\super \\chftn{\\*\\footnote \\chftn\\pard\\plain\\fs20"
         "{ The note.}}}}}",
         u"*", 0, 1, kNoteMarkerNumber, "1", u" The note."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rtf);
        XRTFTextAccessInterface* a = Open(c.rtf);
        TempRef<ISorvexTextRangeIterator> notes(
            a->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
        ASSERT_TRUE(notes);
        TempRef<IVLUnknown> cycle(notes->AcquireInterface(IID_ISorvexTextnoteMarkerCycleList));
        ASSERT_TRUE(cycle);
        EXPECT_EQ(static_cast<ISorvexTextnoteMarkerCycleList*>(cycle.Get())->AcquireMarkerCycle(),
                  nullptr);
        TempRef<ISorvexTextRange> range;
        while (a->NextRun()) {
            const std::u16string run = Characters(a);
            if (!a->RunHasRanges()) continue;
            EXPECT_EQ(run, c.run);
            range.Attach(notes->AcquireNext());
            break;
        }
        ASSERT_TRUE(range);
        EXPECT_EQ(range->RunRelation(), kRtfRangeInRun);
        EXPECT_EQ(range->RunStartOffset(), c.start);
        EXPECT_EQ(range->RunEndOffset(), c.end);
        EXPECT_EQ(notes->AcquireNext(), nullptr);
        TempRef<ISorvexTextnoteAccess> note(range.Get(), IID_ISorvexTextnoteAccess);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->GetMarkerMode(), c.kind);
        EXPECT_EQ(note->GetNoteNumber(), 1);
        TempRef<CStr> marker(note->GetMarkerText(nullptr));
        EXPECT_EQ(marker->ToUTF8(), c.markerText);
        TempRef<ISorvexTextAccess> text(note->AcquireNoteTextAccess(IID_ISorvexTextAccess));
        ASSERT_TRUE(text);
        // A note's text holds no notes of its own.
        EXPECT_FALSE(text->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
        std::u16string all;
        while (text->NextRun()) {
            char16_t buffer[64];
            for (int32_t n; (n = text->GetCharacters(buffer, 64)) > 0;)
                all.append(buffer, size_t(n));
        }
        EXPECT_EQ(all, c.note);
    }
}

// The body text after a note arrives whole, whatever the note begins with: the note's own
// words are read from the note and leave the body's reading where the note's group ends.
TEST_F(RtfTextAccessTest, TextAfterAFootnoteIsKept) {
    struct TCase {
        const char* rtf;
        const char16_t* text;
        const char16_t* note;
    } cases[] = {
        {"{\\rtf1 Body{\\footnote Note}. After}", u"Body. After", u"Note"},
        {"{\\rtf1 Body{\\footnote A longer note than the rest}. After}", u"Body. After",
         u"A longer note than the rest"},
        {"{\\rtf1 Body{\\footnote {\\i Note} more}. After}", u"Body. After", u"Note more"},
        {"{\\rtf1 see 1{\\footnote 1 Note}. After}", u"see 1. After", u" Note"},
        {"{\\rtf1 Body\\chftn{\\footnote \\chftn Note}. After}", u"Body*. After", u"Note"},
        {"{\\rtf1 Body{\\footnote Note} After{\\footnote Two} end}", u"Body After end", u"NoteTwo"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rtf);
        XRTFTextAccessInterface* a = Open(c.rtf);
        TempRef<ISorvexTextRangeIterator> notes(
            a->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
        ASSERT_TRUE(notes);
        std::u16string all;
        while (a->NextRun())
            all += Characters(a);
        EXPECT_EQ(all, c.text);
        notes->Reset();
        std::u16string noteTexts;
        while (ISorvexTextRange* r = notes->AcquireNext()) {
            TempRef<ISorvexTextRange> hold;
            hold.Attach(r);
            TempRef<ISorvexTextnoteAccess> note(r, IID_ISorvexTextnoteAccess);
            ASSERT_TRUE(note);
            TempRef<ISorvexTextAccess> text(note->AcquireNoteTextAccess(IID_ISorvexTextAccess));
            ASSERT_TRUE(text);
            while (text->NextRun()) {
                char16_t buffer[64];
                for (int32_t n; (n = text->GetCharacters(buffer, 64)) > 0;)
                    noteTexts.append(buffer, size_t(n));
            }
        }
        EXPECT_EQ(noteTexts, c.note);
    }
}

// After Reset an iterator lists every range in order, apart from the runs; reading the text
// again records nothing twice, and two ranges whose sources end at one byte are one.
TEST_F(RtfTextAccessTest, RangesAreRecordedOncePerEndByte) {
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi a\\chpgn b{\\footnote 1 x}c 1{\\footnote 1 y}\\chdate}");
    TempRef<ISorvexTextRangeIterator> notes(
        a->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
    TempRef<ISorvexTextRangeIterator> formulas(
        a->AcquireRangeIterator(kRtfFormulaRangeKind, IID_ISorvexTextRangeIterator));
    auto* noteList = static_cast<XRTFRangeIterator*>(notes.Get());
    auto* formulaList = static_cast<XRTFRangeIterator*>(formulas.Get());
    std::u16string all;
    while (a->NextRun())
        all += Characters(a);
    EXPECT_EQ(all, u"a bc 1 ");
    EXPECT_EQ(noteList->Count(), 2u);
    EXPECT_EQ(formulaList->Count(), 2u);
    a->Reset();
    while (a->NextRun()) {
    }
    EXPECT_EQ(noteList->Count(), 2u);
    EXPECT_EQ(formulaList->Count(), 2u);
    EXPECT_TRUE(formulaList->AddFormula(40, 41, 0, 1, CStr("X()")));
    EXPECT_FALSE(formulaList->AddFormula(30, 41, 0, 1, CStr("Y()")));
    EXPECT_EQ(formulaList->Count(), 3u);

    formulas->Reset();
    std::vector<std::string> texts;
    while (ISorvexTextRange* r = formulas->AcquireNext()) {
        TempRef<ISorvexTextRange> hold;
        hold.Attach(r);
        EXPECT_EQ(r->RunRelation(), kRtfRangeListed);
        EXPECT_EQ(r->RunStartOffset(), -1);
        EXPECT_EQ(r->RunEndOffset(), -1);
        TempRef<IVLTextFormulaAccess> formula(r, IID_IVLTextFormulaAccess);
        ASSERT_TRUE(formula);
        CStr text;
        formula->GetFormulaText(&text);
        texts.push_back(text.ToUTF8());
        TempRef<CStr> made(formula->GetFormulaText(nullptr));
        EXPECT_EQ(made->ToUTF8(), texts.back());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"VLPAGE()", "NOW()", "X()"}));
}

// After Reset the runs count from the first again, as the bookmarks' edges recorded the numbers
// of their runs.
TEST_F(RtfTextAccessTest, ResetCountsTheRunsFromTheFirstAgain) {
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi one {\\*\\bkmkstart m}two{\\*\\bkmkend m} three}");
    TempRef<ISorvexTextRangeIterator> names(
        a->AcquireRangeIterator(kNameRangeKind, IID_ISorvexTextRangeIterator));
    ASSERT_TRUE(a->NextRun());
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(a->RunNumber(), 2);
    a->Reset();
    ASSERT_TRUE(a->NextRun());
    EXPECT_EQ(a->RunNumber(), 1);
}

// A text takes bookmarks and links of each kind up to the most; one beyond is not recorded, and
// a start at or before the last recorded one is one met before.
TEST_F(RtfTextAccessTest, SpansAreRecordedUpToTheMostOfTheirKind) {
    for (const TGUID& kind : {kNameRangeKind, kURLRefRangeKind, kXRefRangeKind}) {
        TempRef<XRTFRangeIterator> spans(new XRTFRangeIterator(nullptr, kind));
        for (size_t i = 1; i <= kRtfMostSpans; ++i)
            ASSERT_EQ(spans->AddSpan(int32_t(i), int32_t(i), {1, 0}, u"n"), i);
        EXPECT_EQ(spans->AddSpan(int32_t(kRtfMostSpans), int32_t(kRtfMostSpans) + 1, {1, 0}, u"n"),
                  0u);
        EXPECT_EQ(
            spans->AddSpan(int32_t(kRtfMostSpans) + 1, int32_t(kRtfMostSpans) + 1, {1, 0}, u"n"),
            0u)
            << "one beyond the most";
        EXPECT_EQ(spans->Count(), kRtfMostSpans);
    }
}

// A range outlives its iterator detached: it lies in no run and refuses what needs the text.
TEST_F(RtfTextAccessTest, DetachedFootnoteRangesRefuse) {
    XRTFTextAccessInterface* a = Open("{\\rtf1\\ansi see note 1{\\footnote 1 The note.}}");
    TempRef<ISorvexTextRangeIterator> notes(
        a->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
    ASSERT_TRUE(a->NextRun());
    TempRef<ISorvexTextRange> range;
    range.Attach(notes->AcquireNext());
    ASSERT_TRUE(range);
    TempRef<ISorvexTextnoteAccess> note(range.Get(), IID_ISorvexTextnoteAccess);
    notes.Clear();
    access.Clear();
    EXPECT_EQ(range->RunRelation(), kRtfRangeDetached);
    EXPECT_EQ(range->RunStartOffset(), -1);
    EXPECT_EQ(range->RunEndOffset(), -1);
    EXPECT_ERROR_STATUS(note->GetMarkerMode(), kRtfStatusBadObject);
    EXPECT_ERROR_STATUS(note->AcquireNoteTextAccess(IID_ISorvexTextAccess), kRtfStatusBadObject);
    TempRef<CStr> marker(note->GetMarkerText(nullptr));
    EXPECT_EQ(marker->ToUTF8(), "1");
}

// A field whose instruction is the page number is a formula in its place, its last result left
// out; any other field shows its result and never its instruction.
TEST_F(RtfTextAccessTest, FieldInstructionsOfPageNumbersBecomeFormulas) {
    XRTFTextAccessInterface* a =
        Open("{\\rtf1\\ansi Page {\\field{\\*\\fldinst  PAGE }{\\fldrslt 7}} of "
             "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}.}");
    TempRef<ISorvexTextRangeIterator> formulas(
        a->AcquireRangeIterator(kRtfFormulaRangeKind, IID_ISorvexTextRangeIterator));
    std::u16string all;
    std::vector<std::string> found;
    while (a->NextRun()) {
        const std::u16string run = Characters(a);
        all += run;
        if (!a->RunHasRanges()) continue;
        TempRef<ISorvexTextRange> range;
        range.Attach(formulas->AcquireNext());
        ASSERT_TRUE(range);
        EXPECT_EQ(run, u" ");
        EXPECT_EQ(range->RunStartOffset(), 0);
        EXPECT_EQ(range->RunEndOffset(), 1);
        TempRef<IVLTextFormulaAccess> formula(range.Get(), IID_IVLTextFormulaAccess);
        TempRef<CStr> text(formula->GetFormulaText(nullptr));
        found.push_back(text->ToUTF8());
    }
    EXPECT_EQ(all, u"Page   of link.");
    EXPECT_EQ(found, std::vector<std::string>{"VLPAGE()"});
}

// The RTF LibreOffice wrote with two footnotes, a page number and a fixed date: the page number
// is the one formula range, each note a footnote range, and the date its written result.
TEST_F(RtfTextAccessTest, LibreOfficeFieldsAndFootnotesAreRanges) {
    std::ifstream in(std::string(VORLANO_RTFIO_DATA_DIR) + "/notes_fields.rtf", std::ios::binary);
    XRTFTextAccessInterface* a = Open(std::string(std::istreambuf_iterator<char>(in), {}));
    TempRef<ISorvexTextRangeIterator> notes(
        a->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
    TempRef<ISorvexTextRangeIterator> formulas(
        a->AcquireRangeIterator(kRtfFormulaRangeKind, IID_ISorvexTextRangeIterator));
    std::u16string all;
    std::vector<std::string> found;
    int32_t noteRuns = 0;
    while (a->NextRun()) {
        all += Characters(a);
        while (ISorvexTextRange* r = formulas->AcquireNext()) {
            TempRef<IVLTextFormulaAccess> formula(r, IID_IVLTextFormulaAccess);
            r->Release();
            TempRef<CStr> source(formula->GetFormulaText(nullptr));
            found.push_back(source->ToUTF8());
        }
        while (ISorvexTextRange* r = notes->AcquireNext()) {
            ++noteRuns;
            r->Release();
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{"VLPAGE()"});
    EXPECT_EQ(noteRuns, 2);
    EXPECT_NE(all.find(u"Written on 12/30/26."), std::u16string::npos);
    EXPECT_EQ(all.find(u"PAGE"), std::u16string::npos);
}

namespace {

// The table has the rows, and each row the cells with the texts.
void ExpectCellTexts(const TRTFTable& table,
                     const std::vector<std::vector<std::u16string>>& cells) {
    ASSERT_EQ(table.rows.size(), cells.size());
    for (size_t r = 0; r < cells.size(); ++r) {
        ASSERT_EQ(table.rows[r].cells.size(), cells[r].size()) << r;
        for (size_t k = 0; k < cells[r].size(); ++k)
            EXPECT_EQ(table.rows[r].cells[k].text, cells[r][k]) << r << " " << k;
    }
}

} // namespace

// A table in the main text is one floating object in a paragraph of its own: its rows, with the
// cells' texts decoded as the text's are, go to the range; whatever comes after its last row is
// text again. The row definition may stand before the cells or after them, groups may open and
// close around cells, and a field's shown result is a cell's text; a cell's paragraphs stay apart;
// a note inside a cell keeps its text there in brackets, a picture is left out.
TEST_F(RtfTextAccessTest, ATableBecomesOneFloatingRangeWithItsRows) {
    const struct {
        const char* body;
        std::vector<std::vector<std::u16string>> cells;
    } cases[] = {
        {"\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\pard\\intbl C\\cell D\\cell\\row",
         {{u"A", u"B"}, {u"C", u"D"}}},
        {"\\pard\\intbl {\\b A}\\cell {\\i B}\\cell{\\trowd\\cellx1000\\cellx2000\\row}"
         "\\pard\\intbl C\\'e9\\cell \\u8364?\\cell{\\trowd\\cellx1000\\cellx2000\\row}",
         {{u"A", u"B"}, {u"C\u00e9", u"\u20ac"}}},
        {"{\\trowd\\cellx1000\\cellx2000\\pard\\intbl one\\par two\\cell "
         "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}\\cell\\row}",
         {{u"one\rtwo", u"7"}}},
        {"\\trowd\\cellx1000\\pard\\intbl A{\\footnote\\pard note}"
         "{\\pict\\pngblip\\picw1\\pich1 00}\\cell\\row",
         {{u"A [note]"}}},
        {"\\trowd\\cellx1000\\cellx2000\\pard\\intbl A{\\footnote\\pard a\\cell b\\par c}\\cell "
         "B\\cell\\row",
         {{u"A [a b c]", u"B"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string rtf =
            std::string("{\\rtf1\\ansi \\pard Before\\par ") + c.body + "\\pard After\\par}";
        XRTFTextAccessInterface* a = Open(rtf, kRtfOptionParagraphFormat);
        TempRef<ISorvexTextRangeIterator> floaters(
            a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
        std::u16string all;
        int tables = 0;
        while (a->NextRun()) {
            all += Characters(a);
            if (!a->RunHasRanges()) continue;
            TempRef<ISorvexTextRange> range(floaters->AcquireNext());
            ASSERT_TRUE(range);
            EXPECT_EQ(range->RunStartOffset(), 0);
            EXPECT_EQ(range->RunEndOffset(), 18);
            ++tables;
        }
        EXPECT_EQ(tables, 1);
        EXPECT_EQ(all, u"Before\r[floating picture]\rAfter\r");
        const auto* iterator = static_cast<XRTFRangeIterator*>(floaters.Get());
        ASSERT_EQ(iterator->Count(), 1u);
        const TRTFTable* table = iterator->TableAt(0);
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(iterator->PictureData(0, nullptr, nullptr));
        ExpectCellTexts(*table, c.cells);
    }
}

// A table whose last row never ends keeps that row's cells, and the text after it stays text:
// a paragraph outside the table ends it, and so does the end of a file cut off inside it.
TEST_F(RtfTextAccessTest, ATableWithoutItsRowEndLosesNoText) {
    const struct {
        const char* body;
        std::vector<std::vector<std::u16string>> cells;
        const char16_t* text;
    } cases[] = {
        {"\\pard\\intbl A\\cell B\\par\\pard C\\par}", {{u"A", u"B"}}, u"[floating picture]\rC\r"},
        {"\\pard\\intbl A\\par\\pard\\plain C\\par}", {{u"A"}}, u"[floating picture]\rC\r"},
        {"\\trowd\\cellx900\\pard\\intbl A\\cell\\row\\pard\\intbl B\\cell\\pard C\\par}",
         {{u"A"}, {u"B"}},
         u"[floating picture]\rC\r"},
        {"\\trowd\\cellx900\\cellx1800\\pard\\intbl A\\cell B",
         {{u"A", u"B"}},
         u"[floating picture]\r"},
        {"\\trowd\\cellx900\\pard\\intbl A\\cell\\row\\pard\\intbl {\\b B",
         {{u"A"}, {u"B"}},
         u"[floating picture]\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string rtf = std::string("{\\rtf1\\ansi \\pard Before\\par ") + c.body;
        XRTFTextAccessInterface* a = Open(rtf, kRtfOptionParagraphFormat);
        TempRef<ISorvexTextRangeIterator> floaters(
            a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
        std::u16string all;
        while (a->NextRun())
            all += Characters(a);
        EXPECT_EQ(all, u"Before\r" + std::u16string(c.text));
        const auto* iterator = static_cast<XRTFRangeIterator*>(floaters.Get());
        ASSERT_EQ(iterator->Count(), 1u);
        const TRTFTable* table = iterator->TableAt(0);
        ASSERT_NE(table, nullptr);
        ExpectCellTexts(*table, c.cells);
    }
}

// Two tables with text between them are two ranges, also where the first begins the body; a
// reader that takes no floating objects keeps a table's cells as text.
TEST_F(RtfTextAccessTest, TablesAreRangesOnlyForAReaderOfObjects) {
    const std::string rtf = "{\\rtf1\\ansi\\trowd\\cellx900\\pard\\intbl A\\cell\\row"
                            "\\pard Between\\par\\trowd\\cellx900\\pard\\intbl B\\cell\\row}";
    XRTFTextAccessInterface* a = Open(rtf, kRtfOptionParagraphFormat);
    TempRef<ISorvexTextRangeIterator> floaters(
        a->AcquireRangeIterator(kRtfFloaterRangeKind, IID_ISorvexTextRangeIterator));
    std::u16string all;
    while (a->NextRun())
        all += Characters(a);
    EXPECT_EQ(all, u"[floating picture]\rBetween\r[floating picture]\r");
    const auto* iterator = static_cast<XRTFRangeIterator*>(floaters.Get());
    ASSERT_EQ(iterator->Count(), 2u);
    EXPECT_EQ(iterator->TableAt(1)->rows[0].cells[0].text, u"B");
    EXPECT_EQ(All(rtf).find(u"[floating"), std::u16string::npos);
    EXPECT_NE(All(rtf).find(u"Between"), std::u16string::npos);
}

// A cell's text keeps the format of each of its runs where the format changes: in groups, by
// words outside groups and across its paragraphs; a note's text goes on in its place's run.
TEST_F(RtfTextAccessTest, ACellsRunsKeepTheirFormats) {
    constexpr uint32_t kBold = TRTFCharacterProperties::kBold;
    constexpr uint32_t kItalic = TRTFCharacterProperties::kItalic;
    const struct {
        const char* cell;
        const char16_t* text;
        std::vector<std::pair<size_t, uint32_t>> runs; // start, character flags
    } cases[] = {
        {"Plain {\\b bold} {\\i it}",
         u"Plain bold it",
         {{0, 0}, {6, kBold}, {10, 0}, {11, kItalic}}},
        {"\\b Head\\b0  rest", u"Head rest", {{0, kBold}, {4, 0}}},
        {"one\\par {\\i two}", u"one\rtwo", {{0, 0}, {4, kItalic}}},
        {"{\\b A}{\\footnote\\pard\\i note} B", u"A [note] B", {{0, kBold}, {8, 0}}},
        {"same {same}", u"same same", {{0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string rtf = std::string("{\\rtf1\\ansi \\pard Before\\par \\trowd\\cellx2000"
                                            "\\pard\\intbl ") +
                                c.cell + "\\cell\\row\\pard After\\par}";
        const XRTFRangeIterator* iterator = nullptr;
        ReadFloating(rtf, &iterator);
        ASSERT_EQ(iterator->Count(), 1u);
        const TRTFTable* table = iterator->TableAt(0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rows.size(), 1u);
        const TRTFTableCell& cell = table->rows[0].cells[0];
        EXPECT_EQ(cell.text, c.text);
        ASSERT_EQ(cell.runs.size(), c.runs.size());
        for (size_t n = 0; n < c.runs.size(); ++n) {
            EXPECT_EQ(cell.runs[n].start, c.runs[n].first) << n;
            EXPECT_EQ(cell.runs[n].character.flags & (kBold | kItalic), c.runs[n].second) << n;
        }
    }
}

// A table nested in a cell is that cell's table, its rows defined in their own group after the
// cells and the text for readers without nested tables left out; a cell with text of its own
// keeps the nested texts after it in lines, and a depth beyond the deepest stays there.
TEST_F(RtfTextAccessTest, ATableNestedInACellIsThatCellsTable) {
    const std::string inner =
        "\\pard\\intbl\\itap2 A\\nestcell {\\b B}\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
        "\\pard\\intbl\\itap2 C\\nestcell D\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}";
    const std::string rtf = "{\\rtf1\\ansi \\pard Before\\par " + inner +
                            "\\pard\\intbl\\itap1\\cell Own\\par " + inner +
                            "\\pard\\intbl\\itap1\\cell\\trowd\\cellx3000\\cellx6000\\row"
                            "\\pard After\\par}";
    const XRTFRangeIterator* iterator = nullptr;
    EXPECT_EQ(ReadFloating(rtf, &iterator), u"Before\r[floating picture]\rAfter\r");
    ASSERT_EQ(iterator->Count(), 1u);
    const TRTFTable* table = iterator->TableAt(0);
    ASSERT_NE(table, nullptr);
    ExpectCellTexts(*table, {{u"", u"Own\rA B\rC D"}});
    const TRTFTableCell& outer = table->rows[0].cells[0];
    ASSERT_TRUE(outer.nested);
    EXPECT_FALSE(table->rows[0].cells[1].nested);
    ExpectCellTexts(*outer.nested, {{u"A", u"B"}, {u"C", u"D"}});
    EXPECT_EQ(outer.nested->rows[0].cells[1].right, 2000);
    EXPECT_EQ(outer.nested->rows[0].cells[1].runs.size(), 1u);
    EXPECT_EQ(outer.nested->rows[0].cells[1].runs[0].character.flags &
                  TRTFCharacterProperties::kBold,
              TRTFCharacterProperties::kBold);
    // Tables nest no deeper than the deepest depth: text deeper than that is in its cells.
    std::string deep = "{\\rtf1\\ansi \\pard\\intbl\\itap99 X\\nestcell";
    for (int d = 0; d < 2; ++d)
        deep += "{\\*\\nesttableprops\\trowd\\cellx900\\nestrow}";
    deep += "\\pard\\intbl\\itap1\\cell\\trowd\\cellx900\\row\\pard After\\par}";
    ReadFloating(deep, &iterator);
    ASSERT_EQ(iterator->Count(), 1u);
    const TRTFTable* t = iterator->TableAt(0);
    int depth = 1;
    while (t && !t->rows.empty() && t->rows[0].cells[0].nested) {
        t = t->rows[0].cells[0].nested.get();
        ++depth;
    }
    EXPECT_EQ(depth, kRtfMostTableDepth);
    ASSERT_TRUE(t && !t->rows.empty());
    EXPECT_EQ(t->rows[0].cells[0].text, u"X");
}

// A cell that holds more than one nested table, or text besides one, loses none of their
// texts, however deep they nest: they stand in lines at their places in the cell's text, a
// row's cells on one, each run in its own format.
TEST_F(RtfTextAccessTest, ACellsNestedTablesBesideTextOrEachOtherLoseNoText) {
    // A table nested at `depth` of one row, its cells' texts given.
    const auto nestedTable = [](int depth, const std::vector<std::string>& cells) {
        const std::string level = std::to_string(depth);
        std::string rtf = "\\pard\\intbl\\itap" + level + " ";
        std::string edges;
        for (size_t i = 0; i < cells.size(); ++i) {
            rtf += cells[i] + "\\nestcell ";
            edges += "\\cellx" + std::to_string(1000 * (i + 1));
        }
        return rtf + "{\\*\\nesttableprops\\trowd" + edges + "\\nestrow}{\\nonesttables\\par}";
    };
    const std::string first = nestedTable(2, {"A", "B"});
    const std::string second = nestedTable(2, {"E", "F"});
    const struct {
        const char* name;
        std::string cell; // the outer cell's contents
        const char16_t* text;
        // The texts of the table that stays the cell's own (none: the cell has none).
        std::vector<std::vector<std::u16string>> nested;
        // Where the cell's runs begin and whether each is bold (none: not checked).
        std::vector<std::pair<size_t, bool>> runs = {};
    } cases[] = {
        {"two tables with a caption between",
         first + "\\pard\\intbl\\itap1 Table 2:\\par " + second,
         u"A B\rTable 2:\rE F",
         {}},
        {"a bold table between texts",
         "\\pard\\intbl\\itap1 Before\\par " + nestedTable(2, {"{\\b A}", "B"}) +
             "\\pard\\intbl\\itap1 After",
         u"Before\rA B\rAfter",
         {},
         {{0, false}, {7, true}, {8, false}}},
        {"text right after a table",
         first + "\\pard\\intbl\\itap1 {\\b Note}",
         u"A B\rNote",
         {},
         {{0, false}, {4, true}}},
        {"two levels under text",
         "\\pard\\intbl\\itap1 Own\\par " + nestedTable(3, {"X", "Y"}) +
             "\\pard\\intbl\\itap2 \\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
             "{\\nonesttables\\par}",
         u"Own\rX Y",
         {}},
        // A picture beside a nested table is left out, and the table stays the cell's own.
        {"a picture beside a table",
         "\\pard\\intbl\\itap1 {\\pict\\pngblip\\picw10\\pich10 89504e47}\\par " + first,
         u"",
         {{u"A", u"B"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rtf =
            "{\\rtf1\\ansi \\pard Before\\par " + c.cell +
            "\\pard\\intbl\\itap1\\cell\\trowd\\cellx3000\\row\\pard After\\par}";
        const XRTFRangeIterator* iterator = nullptr;
        ReadFloating(rtf, &iterator);
        ASSERT_EQ(iterator->Count(), 1u);
        const TRTFTable* table = iterator->TableAt(0);
        ASSERT_NE(table, nullptr);
        ExpectCellTexts(*table, {{c.text}});
        const TRTFTableCell& cell = table->rows[0].cells[0];
        ASSERT_EQ(bool(cell.nested), !c.nested.empty()) << "the cell's own table";
        if (cell.nested) ExpectCellTexts(*cell.nested, c.nested);
        if (c.runs.empty()) continue;
        ASSERT_EQ(cell.runs.size(), c.runs.size());
        for (size_t n = 0; n < c.runs.size(); ++n) {
            EXPECT_EQ(cell.runs[n].start, c.runs[n].first) << n;
            EXPECT_EQ((cell.runs[n].character.flags & TRTFCharacterProperties::kBold) != 0,
                      c.runs[n].second)
                << n;
        }
    }
}
