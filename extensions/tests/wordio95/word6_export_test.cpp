// The Word 6/95 export: the document stream it writes (the header, the 8-bit text with its
// marks, the formatted disk pages filled to their limits, the bin tables, sections from column
// settings, the style sheet and the font table), the property exceptions of styles, and texts
// with their formatting written to a file and read back by the program's own Word 6/95 import
// and by LibreOffice and antiword (a short file's document stream as long as Word's); a request
// that is no export, or a file that cannot be written, fails and leaves nothing.
#include "extensions/tests/wordio95/word6_test_support.h"
#include "extensions/tests/wordio95/word6_translator_fixture.h"

#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/outside_tools.h"
#include "extensions/tests/ZHQ/scripted_text_access.h"
#include "extensions/tests/wordio97/outside_word_readers.h"
#include "extensions/tests/wordio97/word97_import_request.h"
#include "extensions/wordio95/word6_export_props.h"
#include "extensions/wordio95/word6_export_translator.h"
#include "extensions/wordio97/word97_export_diffs.h"
#include "host/compound_files/compound_file.h"
#include "text/engine/text_block_list.h"
#include "text/style_records/para_records.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_export_request.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace word6_test;
using Word6::CWord6Exp;
using Word6::Word6ExportFib;

using TBytes = std::vector<uint8_t>;

TBytes StreamBytes(TStream* stream) {
    stream->SetPos(0);
    TBytes bytes(static_cast<size_t>(stream->EoF()));
    if (!bytes.empty()) stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

uint16_t At16(const TBytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
uint32_t At32(const TBytes& b, size_t at) {
    return At16(b, at) | static_cast<uint32_t>(At16(b, at + 2)) << 16;
}
TBytes Slice(const TBytes& b, size_t at, size_t n) {
    return TBytes(b.begin() + long(at), b.begin() + long(at + n));
}

// The document stream of a scripted text (no styles, no document).
TBytes ExportRuns(const std::vector<std::u16string>& runs, CWord6Exp* writer) {
    auto script = std::make_shared<zhq_testing::TScript>();
    script->runs = runs;
    TempRef<zhq_testing::XTextAccess> access(new zhq_testing::XTextAccess(script));
    TempRef<TTempStream> stream(new TTempStream());
    writer->WriteDocument(access.Get(), nullptr, stream.Get());
    return StreamBytes(stream.Get());
}

// The document stream of a text of the program.
TBytes ExportText(CWordContents* text, CWord6Exp* writer) {
    const TToken what(text, nullptr);
    CObject* object = TextExportObject(what);
    TempRef<ISorvexTextAccess> access;
    access.Attach(AcquireExportTextAccess(object, what));
    EXPECT_NE(access.Get(), nullptr);
    TempRef<TTempStream> stream(new TTempStream());
    writer->WriteDocument(access.Get(), TextExportDocument(object), stream.Get());
    return StreamBytes(stream.Get());
}

// What every stream written holds: whole pages, the header at 0 and nothing between the
// header's end and the text's start but zero bytes.
void ExpectWholeStream(const TBytes& word) {
    ASSERT_GE(word.size(), 1024u);
    EXPECT_EQ(word.size() % 512, 0u);
    EXPECT_EQ(At16(word, 0), Word6::kWord6Ident);
    for (size_t at = 682; at < 768; ++at)
        ASSERT_EQ(word[at], 0) << at;
}

struct TLook {
    bool bold = false, italic = false, strike = false;
    uint32_t underline = 0;
    int32_t size = 0;
    int32_t colour = 0;
    uint16_t language = 0;
    int32_t spacing = 0;
    uint8_t alignment = 0;
    int32_t left = 0, first = 0, right = 0, before = 0, after = 0, line = 0, multiple = 0;
    std::u16string font;
    std::vector<std::pair<int32_t, int16_t>> tabs; // twips and kind
    bool operator==(const TLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TLook& l) {
    out << "b" << l.bold << " i" << l.italic << " s" << l.strike << " u" << std::hex << l.underline
        << std::dec << " size " << l.size << " colour " << l.colour << " lang " << l.language
        << " spacing " << l.spacing << " jc " << int(l.alignment) << " li " << l.left << " fi "
        << l.first << " ri " << l.right << " sb " << l.before << " sa " << l.after << " line "
        << l.line << " tabs " << l.tabs.size() << " font ";
    for (char16_t c : l.font)
        out << char(c);
    return out;
}

class Word6ExportTest : public Word6TranslatorTest {
protected:
    // Exports the text to the file through the translate request; the status thrown, or 0.
    int32_t Export(CWordContents* text, const std::string& path) {
        TempRef<TMessage> message(Word97Fixture::FileExportRequest(text, path));
        CWord6Exp exporter;
        return ErrorStatusOf([&] { exporter.HandleTranslate(message.Get()); });
    }
    CWordContents* Import(const std::string& path) {
        Word6::CWord6 translator;
        EXPECT_EQ(Translate6(translator, path), 0) << path;
        return Head<CWordContents>(Result());
    }
    static TBytes DocumentStream(const std::string& path) {
        std::shared_ptr<HostCompound::TStorage> root;
        if (HostCompound::OpenFile(path, &root) != HostCompound::TResult::kOk) return {};
        std::shared_ptr<HostCompound::TStream> stream;
        if (root->OpenStream(u"WordDocument", &stream) != HostCompound::TResult::kOk) return {};
        TBytes bytes(static_cast<size_t>(stream->Size()));
        size_t got = 0;
        if (stream->Read(0, bytes.data(), bytes.size(), &got) != HostCompound::TResult::kOk)
            return {};
        bytes.resize(got);
        return bytes;
    }
    // Every character of the text with its look.
    static std::vector<std::pair<char16_t, TLook>> Looks(CWordContents* text) {
        std::vector<std::pair<char16_t, TLook>> looks;
        CMivoDocument* document = dynamic_cast<CMivoDocument*>(text->Document());
        CTextStyles* styles = document ? document->TextStyles() : nullptr;
        TValue answer;
        text->GetProperty(kPropTextAccess, &answer, nullptr, false);
        TempRef<ISorvexTextAccess> access;
        access.Attach(
            static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess)));
        if (!access || !styles) return looks;
        TempRef<IVLTextAccessStyleInfo> info;
        info.Attach(static_cast<IVLTextAccessStyleInfo*>(
            access->AcquireInterface(IID_IVLTextAccessStyleInfo)));
        if (!info) return looks;
        access->Reset();
        while (access->NextRun()) {
            const int32_t c = info->AcquireCharStyle(document);
            const int32_t p = info->AcquireParaStyle(document);
            TLook look;
            if (auto* chars = dynamic_cast<CCharStyle*>(styles->StyleAt(c, 0))) {
                const Word97::TWordExpCharValues v = Word97::WordExpCharValues(chars);
                look.bold = v.bits & 0x1;
                look.italic = v.bits & 0x2;
                look.strike = v.bits & 0x200;
                look.underline = Word97::WordExpKul(v);
                look.size = v.hps;
                look.colour = v.ico;
                look.language = chars->GetLanguage();
                look.spacing = v.dxaSpace;
                look.font = CFontDescriptor::CharStyleFontName(chars, styles);
            }
            if (auto* para = dynamic_cast<CParaStyle*>(styles->StyleAt(p, 0))) {
                const Word97::TWordExpParaValues v = Word97::WordExpParaValues(para, true);
                look.alignment = v.jc;
                look.left = v.dxaLeft;
                look.first = v.dxaLeft1;
                look.right = v.dxaRight;
                look.before = v.dyaBefore;
                look.after = v.dyaAfter;
                look.line = v.dyaLine;
                look.multiple = v.lineMultiple;
                for (const TRTabInfo& tab : v.tabs)
                    look.tabs.push_back({Word97::WordExpTwips(tab.position), tab.kind});
            }
            if (c > 0) styles->DeleteAt(c);
            if (p > 0) styles->DeleteAt(p);
            char16_t buffer[1024];
            for (int32_t n; (n = access->GetCharacters(buffer, 1024)) > 0;)
                for (int32_t i = 0; i < n; ++i)
                    looks.push_back({buffer[i], look});
        }
        return looks;
    }
};

TEST(Word6ExportStreamTest, TextIsWrittenAsBytesWithItsMarks) {
    const struct {
        const char* what;
        std::vector<std::u16string> runs;
        TBytes text; // the closing mark included
        std::vector<uint32_t> paragraphEnds;
    } cases[] = {
        {"two paragraphs", {u"ab\rc\r"}, {0x61, 0x62, 0x0D, 0x63, 0x0D, 0x0D}, {0x303, 0x305}},
        {"spaces and hyphen", {u"\u2003\u2011"}, {0x20, 0x1E, 0x0D}, {}},
        {"Latin 1 and the euro", {u"\u00E4\t\u20AC\u000B"}, {0xE4, 0x09, 0x80, 0x0B, 0x0D}, {}},
        {"control characters", {u"a\fb\u0001"}, {0x61, 0x20, 0x62, 0x20, 0x0D}, {}},
        {"runs across",
         {u"ab", u"\rcd", u"\r"},
         {0x61, 0x62, 0x0D, 0x63, 0x64, 0x0D, 0x0D},
         {0x303, 0x306}},
        {"an empty text", {}, {0x0D}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWord6Exp writer;
        const TBytes word = ExportRuns(c.runs, &writer);
        ExpectWholeStream(word);
        const Word6::Word6Fib fib = FibOf(word);
        EXPECT_EQ(fib.fcMin, 0x300u);
        EXPECT_EQ(fib.ccpText, int32_t(c.text.size()));
        EXPECT_EQ(fib.fcMac, 0x300u + c.text.size());
        EXPECT_EQ(Slice(word, 0x300, c.text.size()), c.text);
        EXPECT_EQ(writer.ParagraphEnds(), c.paragraphEnds);
        // The last paragraph and the last character run end at fcMac.
        EXPECT_EQ(writer.ChpxBins().LastFc(), fib.fcMac);
        EXPECT_EQ(writer.PapxBins().LastFc(), fib.fcMac);
        // One section over the whole text; its descriptor names its SEPX.
        ASSERT_EQ(writer.Sections().Count(), 1);
        EXPECT_EQ(fib.lcbPlcfsed, 16 + 4);
        EXPECT_EQ(At32(word, fib.fcPlcfsed), 0u);
        EXPECT_EQ(At32(word, fib.fcPlcfsed + 4), uint32_t(fib.ccpText));
        EXPECT_EQ(At32(word, fib.fcPlcfsed + 10), fib.fcMac); // just after the closing mark
    }
}

// A text without styles: the style sheet is the fixed "Normal" style alone (42 bytes) and the
// font table holds Times.
TEST(Word6ExportStreamTest, ATextWithoutStylesHasTheNormalStyleAndOneFont) {
    CWord6Exp writer;
    const TBytes word = ExportRuns({u"Words\r"}, &writer);
    const Word6::Word6Fib fib = FibOf(word);
    ASSERT_EQ(fib.lcbStshf, 42);
    const TBytes stsh = {14,  0,   1,   0,   8,   0,    0,    0,    75, 0, 1,  0, 0, 0,
                         0,   0,   24,  0,   0,   0x20, 0xF1, 0xFF, 2,  0, 24, 0, 6, 'N',
                         'o', 'r', 'm', 'a', 'l', 0,    3,    0,    0,  0, 0,  0, 0, 0};
    EXPECT_EQ(Slice(word, fib.fcStshf, 42), stsh);
    const TBytes fonts = {14, 0, 11, 6, 0x90, 1, 0, 0, 'T', 'i', 'm', 'e', 's', 0};
    ASSERT_EQ(fib.lcbSttbfffn, int32_t(fonts.size()));
    EXPECT_EQ(Slice(word, fib.fcSttbfffn, fonts.size()), fonts);
    // The document properties end the tables.
    EXPECT_EQ(fib.lcbDop, 84);
    EXPECT_EQ(fib.cbMac, fib.fcDop + 84);
}

// Runs and paragraphs past what one page holds: a character page is full after 72 runs and a
// paragraph page when its bytes are used up; the next page starts where the
// full one ended, and the bin tables give every page's first fc and its number (position /
// 512) in 16 bits.
TEST(Word6ExportStreamTest, PagesFillToTheirLimitsAndTheBinTablesFindThem) {
    std::vector<std::u16string> runs(100, u"x\r");
    CWord6Exp writer;
    const TBytes word = ExportRuns(runs, &writer);
    ExpectWholeStream(word);
    const Word6::Word6Fib fib = FibOf(word);
    EXPECT_EQ(fib.ccpText, 201);
    // 101 character runs (the closing mark's its own): 72 and 29.
    ASSERT_EQ(fib.cpnBteChp, 2);
    EXPECT_EQ(fib.lcbPlcfbteChpx, 6 * 2 + 4);
    const uint32_t chp = fib.fcPlcfbteChpx;
    EXPECT_EQ(At32(word, chp), 0x300u);
    EXPECT_EQ(At32(word, chp + 4), 0x300u + 2 * 72);
    EXPECT_EQ(At32(word, chp + 8), fib.fcMac);
    const uint16_t firstChp = At16(word, chp + 12);
    EXPECT_EQ(At16(word, chp + 14), firstChp + 1);
    const size_t page1 = size_t(firstChp) * 512, page2 = page1 + 512;
    EXPECT_EQ(word[page1 + 511], 72);
    EXPECT_EQ(word[page2 + 511], 29);
    EXPECT_EQ(At32(word, page2), 0x300u + 2 * 72); // rgfc[0] of the second page
    EXPECT_EQ(At32(word, page2 + 4 * 29), fib.fcMac);
    // 101 paragraphs (the closing mark's its own), 4 bytes each: 33 fill a page's bytes
    // before its count, then 33, 33 and 2, following the character pages.
    ASSERT_EQ(fib.cpnBtePap, 4);
    const uint32_t pap = fib.fcPlcfbtePapx;
    EXPECT_EQ(fib.lcbPlcfbtePapx, 6 * 4 + 4);
    for (uint32_t k = 1; k < 4; ++k)
        EXPECT_EQ(At32(word, pap + 4 * k), 0x300u + 2 * 33 * k) << k;
    EXPECT_EQ(At32(word, pap + 16), fib.fcMac);
    EXPECT_EQ(At16(word, pap + 20), firstChp + 2);
    EXPECT_EQ(At16(word, pap + 26), firstChp + 5);
    const size_t papPage = size_t(firstChp + 2) * 512;
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(word[papPage + 512 * k + 511], k < 3 ? 33 : 2) << k;
    // A paragraph without a style: cw 1, istd 4095, a pad byte; its entry names it.
    const uint8_t offset = word[papPage + 4 * 34];
    EXPECT_EQ(Slice(word, papPage + 2 * offset, 4), (TBytes{1, 0xFF, 0x0F, 0}));
}

// The symbol map gives each character its byte; a character the font's mapping does not
// produce is a question mark.
TEST(Word6ExportStreamTest, SymbolTextIsMappedCharacterByCharacter) {
    const std::map<char16_t, uint8_t> map = {{u'\u03B1', 0x61}, {u'\u2022', 0xB7}};
    const char16_t text[] = {u'\u03B1', u'A', u'\u2022'};
    uint8_t bytes[3] = {};
    CWord6Exp::MapSymbolText(text, 3, bytes, map);
    EXPECT_EQ(TBytes(bytes, bytes + 3), (TBytes{0x61, 0x3F, 0xB7}));
}

// Sections from column settings: the first run opens the first section without a mark; a
// change of columns or gap starts a section with a section mark before its run, a SEPX of
// Word 6's modifiers, and a start just after the mark.
TEST_F(Word6ExportTest, ColumnChangesBecomeSectionsWithTheirMarks) {
    word_testing::TStyledTextPlace place;
    place.Insert(0, u"One\rTwo\rThree\r");
    const int32_t columns = place.AddColumnsStyle(u"Two columns", 2, 18 << 16);
    const int32_t wide = place.AddColumnsStyle(u"Wide", 1, 36 << 16);
    CTextBlockList* blocks = place.Blocks();
    const int32_t a = blocks->NewTPAt(0, 0);
    const int32_t b = blocks->NewTPAt(3, 0);
    place.Text()->ApplyParagraphStyle(a, b, wide);
    const int32_t c = blocks->NewTPAt(4, 0);
    const int32_t d = blocks->NewTPAt(7, 0);
    place.Text()->ApplyParagraphStyle(c, d, columns);
    const int32_t e = blocks->NewTPAt(8, 0);
    const int32_t f = blocks->NewTPAt(blocks->TextLength(), 0);
    place.Text()->ApplyParagraphStyle(e, f, wide);
    for (int32_t tp : {a, b, c, d, e, f})
        blocks->FreeTP(tp);
    CWord6Exp writer;
    const TBytes word = ExportText(place.Text(), &writer);
    ExpectWholeStream(word);
    const Word6::Word6Fib fib = FibOf(word);
    const std::string text = "One\r\fTwo\r\fThree\r\r";
    EXPECT_EQ(Slice(word, 0x300, text.size()), TBytes(text.begin(), text.end()));
    ASSERT_EQ(fib.lcbPlcfsed, 16 * 3 + 4);
    const uint32_t plcf = fib.fcPlcfsed;
    EXPECT_EQ(At32(word, plcf), 0u);
    EXPECT_EQ(At32(word, plcf + 4), 5u);
    EXPECT_EQ(At32(word, plcf + 8), 10u);
    EXPECT_EQ(At32(word, plcf + 12), 17u);
    const TBytes expected[] = {
        {2, 0, 0x8E, 0},                               // one column, 36 points: defaults
        {8, 0, 0x8E, 0, 0x90, 1, 0, 0x91, 0x68, 0x01}, // two columns 18 points apart
        {2, 0, 0x8E, 0},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t sepx = At32(word, plcf + 16 + 12 * i + 2);
        EXPECT_EQ(Slice(word, sepx, expected[i].size()), expected[i]) << i;
        EXPECT_LE(sepx % 512, 500u);
    }
    // The style sheet: "Normal", then the named paragraph styles with their names in 8 bits
    // and each STD's length as its parts add up.
    const uint32_t stsh = fib.fcStshf;
    const uint16_t cstd = At16(word, stsh + 2);
    ASSERT_EQ(cstd, 4); // Normal, Body, Two columns, Wide
    size_t at = stsh + 16 + 26;
    std::vector<std::string> names;
    for (int k = 1; k < cstd; ++k) {
        const uint16_t cbStd = At16(word, at);
        EXPECT_EQ(At16(word, at + 2), 0x2FFE);
        EXPECT_EQ(At16(word, at + 6), 16 * k + 2);
        EXPECT_EQ(At16(word, at + 8), cbStd);
        const uint8_t n = word[at + 10];
        names.emplace_back(word.begin() + long(at + 11), word.begin() + long(at + 11 + n));
        at += 2 + cbStd;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Body", "Two columns", "Wide"}));
    EXPECT_EQ(at, stsh + uint32_t(fib.lcbStshf));
}

// The property exceptions of styles, measured against the base style.
TEST_F(Word6ExportTest, ExceptionsHoldTheDifferencesToTheirBase) {
    word_testing::TStyledTextPlace place;
    Word97::TWordExpFonts fonts;
    // A run in the paragraph style's own character style: the font alone (count 3, 4 bytes).
    Word6::Word6ExportChpx same;
    same.Build(place.sheet, nullptr, &fonts, place.body, place.bodyText);
    EXPECT_EQ(same.length, 3);
    TempRef<TTempStream> out(new TTempStream());
    EXPECT_EQ(same.Write(out.Get(), false), 4);
    EXPECT_EQ(StreamBytes(out.Get()), (TBytes{3, 93, 0, 0}));
    // No style at all: no exception.
    Word6::Word6ExportChpx none;
    none.Build(place.sheet, nullptr, &fonts, 0, 0);
    EXPECT_EQ(none.length, 0);
    // A paragraph without differences from its based-on style: istd only.
    Word6::Word6ExportPapx papx;
    papx.Build(place.sheet, nullptr, place.body, 1);
    TempRef<TTempStream> page(new TTempStream());
    EXPECT_EQ(papx.Write(page.Get(), false), papx.PageSize());
    // A style with two tab stops and lines exactly 12 points apart: both stops added, the
    // line spacing -240 twips and never a multiple.
    const TRTabInfo tabs[] = {{72 << 16, kTabLeft, 0}, {216 << 16, kTabRight, '.'}};
    const TRLineInfo exactly{kSpacingPoints, 12 << 16};
    TTaggedMallocAccess access(0);
    access.SetTypedData(kParaPropTabs, kTypeTabList, tabs, sizeof tabs);
    access.SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &exactly, sizeof exactly);
    CStr name(u"Tabbed");
    const int32_t style = place.sheet->AddStyleElement(
        kCParaStyleClassTag, 0, &name, access.Buffer(), static_cast<uint32_t>(access.BufferSize()));
    Word6::Word6ExportPapx tabbed;
    tabbed.Build(place.sheet, nullptr, style, 7);
    EXPECT_EQ(tabbed.istd, 7);
    EXPECT_EQ(tabbed.dyaLine, -240);
    ASSERT_EQ(tabbed.addCount, 2);
    TempRef<TTempStream> sprms(new TTempStream());
    EXPECT_EQ(tabbed.WriteSprms(sprms.Get()), tabbed.length - 2);
    const TBytes bytes = StreamBytes(sprms.Get());
    const TBytes tabSprm = {15, 8, 0, 2, 0xA0, 0x05, 0xE0, 0x10, 0x00, 0x0A};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), tabSprm.begin(), tabSprm.end()), bytes.end());
    const TBytes lineSprm = {20, 0x10, 0xFF, 0, 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), lineSprm.begin(), lineSprm.end()),
              bytes.end());
    // In a page: the word count, the istd, the modifiers, padded to whole words.
    TempRef<TTempStream> entry(new TTempStream());
    const int32_t inPage = tabbed.Write(entry.Get(), false);
    EXPECT_EQ(inPage, tabbed.PageSize());
    EXPECT_EQ(inPage % 2, 0);
    const TBytes entryBytes = StreamBytes(entry.Get());
    EXPECT_EQ(entryBytes[0], (tabbed.length + 1) / 2);
    EXPECT_EQ(At16(entryBytes, 1), 7);
}

// The colour index of the Word colours.
TEST(Word6ExportPropsTest, ColoursFallIntoWordsSixteen) {
    const struct {
        uint16_t r, g, b;
        uint8_t ico;
    } cases[] = {{0xFFFF, 0, 0, 6},
                 {0x8000, 0x8000, 0x8000, 15},
                 {0xC000, 0xC000, 0xC000, 16},
                 {0xC000, 0xC000, 0, 6},
                 {0, 0, 0, 1},
                 {0xFFFF, 0xFFFF, 0xFFFF, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(Word97::ColourIndex(c.r, c.g, c.b), c.ico) << c.r << " " << c.g << " " << c.b;
}

// ---- through the translator, the import and LibreOffice ----

// Character formatting of a run in the middle of a paragraph, and paragraph formatting of the
// second paragraph, of a Word 6 document come back from the exported file as they went in.
TEST_F(Word6ExportTest, FormattingReadsBackTheSameThroughTheImport) {
    const struct {
        const char* what;
        TBytes chars;
        TBytes para;
        TBytes normalChars = {}; // the "Normal" style's character modifiers
    } cases[] = {
        {"bold", {85, 1}, {}},
        {"italic", {86, 1}, {}},
        {"strike", {87, 1}, {}},
        {"size 20", {99, 40, 0}, {}},
        {"underline", {94, 1}, {}},
        {"double underline", {94, 3}, {}},
        {"words underlined", {94, 2}, {}},
        {"red", {98, 6}, {}},
        {"bold italic blue", {85, 1, 86, 1, 98, 2}, {}},
        {"French", {97, 0x0C, 0x04}, {}},
        {"plain in a bold style", {85, 0}, {}, {85, 1}},
        {"roman in an italic 14-point style", {86, 0, 99, 24, 0}, {}, {86, 1, 99, 28, 0}},
        {"centred", {}, {5, 1}},
        {"right", {}, {5, 2}},
        {"justified", {}, {5, 3}},
        {"left indent", {}, {17, 0xD0, 0x02}},
        {"first line", {}, {17, 0xD0, 0x02, 19, 0x98, 0xFE}},
        {"right indent", {}, {16, 0x37, 0x02}},
        {"space before", {}, {21, 0xF0, 0x00}},
        {"space after", {}, {22, 0x78, 0x00}},
        {"exactly 12 points", {}, {20, 0x10, 0xFF, 0, 0}},
        {"double spacing", {}, {20, 0xE0, 0x01, 1, 0}},
        {"tabs", {}, {15, 8, 0, 2, 0xA0, 0x05, 0xE0, 0x10, 0x00, 0x0A}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWord6Doc doc;
        doc.main = "Plain marked words.\rSecond paragraph.\r";
        doc.chars = {{6, {}}, {12, c.chars}, {38, {}}};
        doc.styles = {{1, 0xFFF, "Normal", {}, c.normalChars}};
        if (!c.para.empty()) doc.paras = {{20, 0, {}}, {38, 0, c.para}};
        CWordContents* text = Import(WriteDoc(doc, "source" + std::to_string(++n) + ".doc"));
        ASSERT_NE(text, nullptr);
        const auto first = Looks(text);
        ASSERT_FALSE(first.empty());
        if (!c.chars.empty()) {
            EXPECT_NE(first[8].second, first[1].second);
        }
        if (!c.para.empty()) {
            EXPECT_NE(first[25].second, first[1].second);
        }
        const std::string out = temp.path + "/exported" + std::to_string(n) + ".doc";
        ASSERT_EQ(Export(text, out), 0);
        const TBytes word = DocumentStream(out);
        ExpectWholeStream(word);
        CWordContents* again = Import(out);
        ASSERT_NE(again, nullptr);
        const auto second = Looks(again);
        ASSERT_GE(second.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(second[i].first, first[i].first) << i;
            EXPECT_EQ(second[i].second, first[i].second)
                << i << " '" << char(first[i].first) << "'";
        }
    }
}

// The page of the layout a document opened with, its size and its margins, is the exported
// sections' page (Word 6's one-byte modifiers), and opens again the same.
TEST_F(Word6ExportTest, ThePageSizeAndMarginsReadBackTheSame) {
    const struct {
        const char* what;
        uint16_t width, height, left, right, top, bottom;
    } cases[] = {
        {"letter", 12240, 15840, 1440, 1080, 1000, 900},
        {"A5, uneven margins", 8391, 11906, 567, 850, 720, 1134},
        {"landscape", 16838, 11906, 2000, 700, 1500, 600},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWord6Doc doc;
        doc.main = "Words on a page.\r";
        const std::pair<uint8_t, uint16_t> page[] = {{164, c.width}, {165, c.height},
                                                     {166, c.left},  {167, c.right},
                                                     {168, c.top},   {169, c.bottom}};
        for (const auto& [sprm, value] : page) {
            doc.sepx.push_back(sprm);
            doc.sepx.push_back(static_cast<uint8_t>(value));
            doc.sepx.push_back(static_cast<uint8_t>(value >> 8));
        }
        CWordContents* text = Import(WriteDoc(doc, "page" + std::to_string(++n) + ".doc"));
        ASSERT_NE(text, nullptr);
        const std::string out = temp.path + "/page-exported" + std::to_string(n) + ".doc";
        ASSERT_EQ(Export(text, out), 0);
        ExpectWholeStream(DocumentStream(out));
        Word6::CWord6 again;
        ASSERT_EQ(Translate6(again, out), 0);
        ASSERT_TRUE(again.Reader() && again.Reader()->SectionTaken());
        const Word97::TWordSep& sep = again.Reader()->FirstSection();
        EXPECT_NEAR(double(sep.xaPage), c.width, 2.0);
        EXPECT_NEAR(double(sep.yaPage), c.height, 2.0);
        EXPECT_NEAR(double(sep.dxaLeft), c.left, 2.0);
        EXPECT_NEAR(double(sep.dxaRight), c.right, 2.0);
        EXPECT_NEAR(double(sep.dyaTop), c.top, 2.0);
        EXPECT_NEAR(double(sep.dyaBottom), c.bottom, 2.0);
    }
}

// A request that is not an export passes on; a file where none can be made fails and leaves
// nothing; one that can be made is a compound file of the document stream alone.
TEST_F(Word6ExportTest, BadRequestsAndUnwritableFilesFailAndLeaveNothing) {
    {
        TMessage message(kMsgTranslate, nullptr);
        TValue flags(kTypeInt16, kMatchTargetFile);
        message.SetElement(kElemTranslateFlags, &flags, true);
        CWord6Exp exporter;
        EXPECT_EQ(ErrorStatusOf([&] { exporter.HandleTranslate(&message); }),
                  kStatusTextExportNotHandled);
    }
    TWord6Doc doc;
    doc.main = "Words\r";
    CWordContents* text = Import(WriteDoc(doc));
    ASSERT_NE(text, nullptr);
    const std::filesystem::path folder = temp.path;
    std::ofstream(folder / "plain") << "not a folder";
    std::filesystem::create_directories(folder / "locked");
    ::chmod((folder / "locked").c_str(), 0555);
    std::vector<std::filesystem::path> targets{folder / "plain" / "out.doc",
                                               folder / "missing" / "out.doc"};
    if (::geteuid() != 0) targets.push_back(folder / "locked" / "out.doc");
    for (const auto& target : targets) {
        SCOPED_TRACE(target.string());
        const int32_t status = Export(text, target.string());
        EXPECT_LT(status, 0);
        EXPECT_NE(status, kStatusTextExportNotHandled);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    ::chmod((folder / "locked").c_str(), 0755);
    const std::filesystem::path good = folder / "good.doc";
    ASSERT_EQ(Export(text, good.string()), 0);
    const TBytes word = DocumentStream(good.string());
    ExpectWholeStream(word);
    EXPECT_EQ(Slice(word, 0x300, 6), (TBytes{'W', 'o', 'r', 'd', 's', 13}));
}

// A file holds its document stream as Word does: never shorter than the compound file's
// small-block limit, whole pages, and a header that our own reader takes (the import's checks
// pass) with the 8-bit text from fcMin to fcMac and every table before cbMac. A short text is
// padded, a long one left as written.
TEST_F(Word6ExportTest, AFileHoldsItsDocumentStreamAsWordDoes) {
    std::string longText;
    while (longText.size() < 5000)
        longText += "Words and more words. ";
    const std::string texts[] = {"Words\r", longText + "\r"};
    for (const std::string& main : texts) {
        SCOPED_TRACE(main.size());
        TWord6Doc doc;
        doc.main = main;
        CWordContents* text = Import(WriteDoc(doc));
        ASSERT_NE(text, nullptr);
        const std::string out = temp.path + "/stream.doc";
        ASSERT_EQ(Export(text, out), 0);
        const TBytes word = DocumentStream(out);
        ExpectWholeStream(word);
        EXPECT_GE(word.size(), 4096u);
        TempRef<TStream> stream = Over(word);
        Word6::Word6Fib fib;
        stream->SetPos(0);
        fib.Read(*stream.Get());
        EXPECT_EQ(ErrorStatusOf([&] { Word6::CheckWord6Fib(fib); }), 0);
        EXPECT_FALSE(Word6::Word6TextHasPieces(fib));
        EXPECT_LE(fib.cbMac, word.size());
        if (main.size() > 4096) {
            EXPECT_LT(word.size() - fib.cbMac, 512u);
        }
        EXPECT_EQ(fib.ccpText, main.size());
        EXPECT_EQ(fib.fcMac, fib.fcMin + fib.ccpText);
        EXPECT_EQ(Slice(word, fib.fcMin, main.size()), TBytes(main.begin(), main.end()));
        const std::pair<uint32_t, int32_t> tables[] = {{fib.fcStshf, fib.lcbStshf},
                                                       {fib.fcPlcfsed, fib.lcbPlcfsed},
                                                       {fib.fcPlcfbteChpx, fib.lcbPlcfbteChpx},
                                                       {fib.fcPlcfbtePapx, fib.lcbPlcfbtePapx},
                                                       {fib.fcSttbfffn, fib.lcbSttbfffn},
                                                       {fib.fcDop, fib.lcbDop}};
        for (const auto& [fc, lcb] : tables) {
            EXPECT_GT(lcb, 0) << fc;
            EXPECT_LE(fc + uint32_t(lcb), fib.cbMac) << fc;
        }
    }
}

// antiword, where it is installed, reads the exported file's words, a short file's too.
TEST_F(Word6ExportTest, AntiwordReadsTheWords) {
    const std::string antiword = Word97Fixture::AntiwordProgram();
    if (antiword.empty()) GTEST_SKIP() << "no antiword: its reading is not checked";
    TWord6Doc doc;
    doc.main = "First words.\rSecond words.\r";
    CWordContents* text = Import(WriteDoc(doc));
    ASSERT_NE(text, nullptr);
    const std::string out = temp.path + "/antiword.doc";
    ASSERT_EQ(Export(text, out), 0);
    Word97Fixture::ExpectAntiwordReads(antiword, out, {"First words.", "Second words."});
}

// LibreOffice, where it is installed, reads the exported file's words.
TEST_F(Word6ExportTest, AnOfficeSuiteReadsTheWords) {
    const std::string soffice = TestChild::OutsideProgram("/usr/bin/soffice", "soffice");
    if (soffice.empty()) GTEST_SKIP() << "no soffice: LibreOffice's reading is not checked";
    TWord6Doc doc;
    doc.main = "First words.\rSecond \xE4 words.\r";
    doc.chars = {{6, {}}, {12, {85, 1}}, {32, {}}};
    doc.paras = {{13, 0, {5, 1}}, {32, 0, {}}};
    CWordContents* text = Import(WriteDoc(doc));
    ASSERT_NE(text, nullptr);
    const std::string out = temp.path + "/office.doc";
    ASSERT_EQ(Export(text, out), 0);
    const auto converted = TestChild::RunOutsideTool(
        {soffice, "-env:UserInstallation=file://" + temp.path + "/office", "--headless",
         "--convert-to", "txt:Text (encoded):UTF8", "--outdir", temp.path + "/txt", out});
    std::ifstream in(temp.path + "/txt/office.txt", std::ios::binary);
    const std::string words{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(words.empty()) << converted.output;
    EXPECT_NE(words.find("First words."), std::string::npos) << words;
    EXPECT_NE(words.find("Second \xC3\xA4 words."), std::string::npos) << words;
}

} // namespace
