// The Word 97 export: the layout of the main document stream it writes (the FIB, the text, the
// pages and the tables), the filling of the formatted disk pages, the colour index, the style
// sheet, and texts with their character and paragraph formatting written to a file and read
// back by the program's own import and by other readers (a short file's document stream as long
// as Word's); a file that cannot be written fails and leaves nothing.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/outside_tools.h"
#include "extensions/tests/ZHQ/scripted_text_access.h"
#include "extensions/tests/wordio97/outside_word_readers.h"
#include "extensions/tests/wordio97/word97_import_request.h"
#include "extensions/tests/wordio97/word97_translator_fixture.h"
#include "extensions/wordio97/word97_export.h"
#include "extensions/wordio97/word97_export_diffs.h"
#include "extensions/wordio97/word97_export_style_sheet.h"
#include "host/compound_files/compound_file.h"
#include "text/engine/text_block_list.h"
#include "text/style_records/para_records.h"
#include "core/dictionaries/tagged_access.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Word97;
using namespace Word97Fixture;

uint16_t At16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}
uint32_t At32(const std::string& b, size_t at) {
    return At16(b, at) | static_cast<uint32_t>(At16(b, at + 2)) << 16;
}

std::string StreamBytes(TStream* stream) {
    stream->SetPos(0);
    std::string bytes(static_cast<size_t>(stream->EoF()), '\0');
    if (!bytes.empty()) stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

// The main document stream of a scripted text (no styles, no document).
std::string ExportRuns(const std::vector<std::u16string>& runs, CWord97Exp* writer = nullptr) {
    auto script = std::make_shared<zhq_testing::TScript>();
    script->runs = runs;
    TempRef<zhq_testing::XTextAccess> access(new zhq_testing::XTextAccess(script));
    TempRef<TTempStream> stream(new TTempStream());
    TempRef<CWord97Exp> own(writer ? nullptr : new CWord97Exp);
    (writer ? writer : own.Get())->WriteDocument(access.Get(), nullptr, stream.Get());
    return StreamBytes(stream.Get());
}

// The streams of a compound file the export wrote.
bool ReadCompoundFile(const std::string& path, TWord97Streams* streams) {
    std::shared_ptr<HostCompound::TStorage> root;
    if (HostCompound::OpenFile(path, &root) != HostCompound::TResult::kOk) return false;
    *streams = ReadWord97Streams(*root);
    return true;
}

std::u16string TextOf(const std::string& word) {
    const uint32_t fcMin = At32(word, 0x18);
    const uint32_t ccp = At32(word, 0x4C);
    std::u16string text;
    for (uint32_t i = 0; i < ccp; ++i)
        text.push_back(static_cast<char16_t>(At16(word, fcMin + 2 * i)));
    return text;
}

class Word97ExportTest : public Word97TranslatorTest {};

TEST_F(Word97ExportTest, AnEmptyTextIsItsFinalParagraphMark) {
    const std::string word = ExportRuns({});
    ASSERT_GE(word.size(), 1536u);
    EXPECT_EQ(word.size() % 512, 0u);
    EXPECT_EQ(At16(word, 0), 0xA5EC);
    EXPECT_EQ(At16(word, 2), 0x00C1);
    EXPECT_EQ(At16(word, 0x0C), 0x0069);
    EXPECT_EQ(At16(word, 0x0A), 0u); // not complex, tables in "0Table"
    EXPECT_EQ(At32(word, 0x18), 0x400u);
    EXPECT_EQ(At32(word, 0x1C), 0x402u);
    EXPECT_EQ(At32(word, 0x4C), 1u);
    EXPECT_EQ(At16(word, 0x400), 13);
    EXPECT_EQ(At32(word, 0x40), At32(word, 0x192) + At32(word, 0x196) + At32(word, 0x1A6));
    // The piece table: one piece of 16-bit text at fcMin over the whole text.
    const uint32_t clx = At32(word, 0x1A2);
    EXPECT_EQ(At32(word, 0x1A6), 21u);
    EXPECT_EQ(word[clx], 2);
    EXPECT_EQ(At32(word, clx + 5), 0u);
    EXPECT_EQ(At32(word, clx + 9), 1u);
    EXPECT_EQ(At32(word, clx + 15), 0x400u);
    EXPECT_EQ(At32(word, 0x196), 84u);
    EXPECT_EQ(At16(word, 0x98), 93);
    // The style sheet of a text without styles: its header and the empty style 0.
    EXPECT_EQ(At32(word, 0xA6), 22u);
    EXPECT_EQ(At16(word, At32(word, 0xA2) + 2), 1);
    // One character and one paragraph page, each in its bin table with 32-bit page numbers.
    EXPECT_EQ(At32(word, 0x74), 1u);
    EXPECT_EQ(At32(word, 0x80), 1u);
    EXPECT_EQ(At32(word, 0xFE), 12u);
    EXPECT_EQ(At32(word, 0x106), 12u);
    const uint32_t chpBin = At32(word, 0xFA);
    EXPECT_EQ(At32(word, chpBin), 0x400u);
    EXPECT_EQ(At32(word, chpBin + 4), 0x402u);
    const uint32_t page = At32(word, chpBin + 8);
    EXPECT_EQ(static_cast<uint8_t>(word[page * 512 + 511]), 1);
    const uint32_t papPage = At32(word, At32(word, 0x102) + 8);
    EXPECT_EQ(static_cast<uint8_t>(word[papPage * 512 + 511]), 1);
    // The paragraph entry has no style: istd 4095 and no modifiers.
    const size_t papx = 2 * static_cast<uint8_t>(word[papPage * 512 + 8]);
    EXPECT_EQ(At16(word, papPage * 512 + papx + 2), 4095);
    // One section at cp 0 that ends after the final mark.
    EXPECT_EQ(At32(word, 0xCE), 20u);
    EXPECT_EQ(At32(word, At32(word, 0xCA)), 0u);
    EXPECT_EQ(At32(word, At32(word, 0xCA) + 4), 1u);
}

TEST_F(Word97ExportTest, CharactersAreWrittenAsWordKeepsThem) {
    const struct {
        std::u16string given;
        std::u16string written;
    } cases[] = {
        {u"a\tb\vc\r", u"a\tb\vc\r"},
        {u"x\fy\x01z\x1F", u"x y z\x1F"},
        {u"non\u2011breaking", u"non\x1E"
                               u"breaking"},
        {u"\uE820\uE824\uE825", u"  \uE825"},
        {u"\u00E4\u4E2D\u20AC", u"\u00E4\u4E2D\u20AC"},
    };
    for (const auto& c : cases) {
        const std::string word = ExportRuns({c.given});
        EXPECT_EQ(TextOf(word), c.written + u"\r");
    }
}

// A run longer than the writer's buffer is read in pieces and written whole.
TEST_F(Word97ExportTest, AVeryLongRunIsWrittenWhole) {
    std::u16string text;
    for (int i = 0; i < 5000; ++i)
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    text += u"\r";
    const std::string word = ExportRuns({text, u"end\r"});
    EXPECT_EQ(TextOf(word), text + u"end\r\r");
    EXPECT_EQ(word.size() % 512, 0u);
}

// 71 runs and the final paragraph mark fill one character page exactly; every run more starts
// a new page, entered in the bin table at the first position of its first run.
TEST_F(Word97ExportTest, CharacterPagesFillToTheirLimit) {
    const struct {
        int runs;
        uint32_t pages;
    } cases[] = {{71, 1}, {72, 2}, {143, 2}, {144, 3}, {400, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runs);
        std::vector<std::u16string> runs(static_cast<size_t>(c.runs), u"ab");
        TempRef<CWord97Exp> writer(new CWord97Exp);
        const std::string word = ExportRuns(runs, writer.Get());
        EXPECT_EQ(At32(word, 0x74), c.pages);
        const CBinTable& bins = writer->CharacterBins();
        ASSERT_EQ(bins.Count(), static_cast<int32_t>(c.pages));
        uint32_t expectedStart = 0x400;
        int32_t entries = 0;
        for (int32_t p = 0; p < bins.Count(); ++p) {
            EXPECT_EQ(bins.FirstFcs()[size_t(p)], expectedStart);
            const size_t at = size_t(bins.PageNumbers()[size_t(p)]) * 512;
            const int crun = static_cast<uint8_t>(word[at + 511]);
            EXPECT_LE(crun, 72);
            EXPECT_EQ(At32(word, at), expectedStart);
            // The boundaries follow one another, each run 2 characters long.
            for (int r = 0; r < crun; ++r)
                EXPECT_EQ(At32(word, at + 4 * size_t(r + 1)) - At32(word, at + 4 * size_t(r)),
                          r == crun - 1 && p == bins.Count() - 1 ? 2u : 4u);
            expectedStart = At32(word, at + 4 * size_t(crun));
            entries += crun;
        }
        EXPECT_EQ(bins.LastFc(), expectedStart);
        EXPECT_EQ(entries, c.runs + 1);
        EXPECT_EQ(expectedStart, 0x400u + 4 * uint32_t(c.runs) + 2);
    }
}

// Paragraph pages hold one entry per paragraph; many paragraphs spill into several pages.
TEST_F(Word97ExportTest, ParagraphPagesHoldOneEntryPerParagraph) {
    std::vector<std::u16string> runs(300, u"p\r");
    TempRef<CWord97Exp> writer(new CWord97Exp);
    const std::string word = ExportRuns(runs, writer.Get());
    const CBinTable& bins = writer->ParagraphBins();
    EXPECT_GT(bins.Count(), 1);
    int entries = 0;
    uint32_t expected = 0x400;
    for (int32_t p = 0; p < bins.Count(); ++p) {
        const size_t at = size_t(bins.PageNumbers()[size_t(p)]) * 512;
        const int crun = static_cast<uint8_t>(word[at + 511]);
        EXPECT_EQ(At32(word, at), expected);
        // Each paragraph is 2 characters long, the final mark's 1.
        for (int r = 0; r < crun; ++r) {
            const uint32_t length = p == bins.Count() - 1 && r == crun - 1 ? 2 : 4;
            EXPECT_EQ(At32(word, at + 4 * size_t(r + 1)) - At32(word, at + 4 * size_t(r)), length);
            expected += length;
        }
        entries += crun;
    }
    // 300 paragraphs and the final mark's.
    EXPECT_EQ(entries, 301);
    EXPECT_EQ(bins.LastFc(), 0x400u + 2 * 601);
}

// A paragraph in a style of two columns between paragraphs of one: a section of its own, set
// off by section breaks, each section's SEPX with its column settings; the style sheet names
// both paragraph styles, the second based on the first.
TEST_F(Word97ExportTest, ColumnChangesBecomeSections) {
    word_testing::TStyledTextPlace place;
    place.Insert(0, u"One\rTwo\rThree\r");
    const int32_t columns = place.AddColumnsStyle(u"Two columns", 2, 10 << 16);
    place.sheet->StyleAt(columns, 0)->SetBasedUpon(place.body);
    CTextBlockList* blocks = place.Blocks();
    const int32_t a = blocks->NewTPAt(4, 0);
    const int32_t b = blocks->NewTPAt(7, 0);
    place.Text()->ApplyParagraphStyle(a, b, columns);
    const int32_t c = blocks->NewTPAt(8, 0);
    const int32_t d = blocks->NewTPAt(blocks->TextLength(), 0);
    place.Text()->ApplyParagraphStyle(c, d, place.body);
    for (int32_t tp : {a, b, c, d})
        blocks->FreeTP(tp);
    TempRef<TTempStream> stream(new TTempStream());
    CWord97Exp::ExportToStream(TToken(place.Text(), nullptr), stream.Get());
    const std::string word = StreamBytes(stream.Get());
    EXPECT_EQ(TextOf(word), u"One\r\fTwo\r\fThree\r\r");
    // Three sections: at cp 0, after each break; the last ends after the final mark.
    const uint32_t plcf = At32(word, 0xCA);
    ASSERT_EQ(At32(word, 0xCE), 16u * 3 + 4);
    EXPECT_EQ(At32(word, plcf), 0u);
    EXPECT_EQ(At32(word, plcf + 4), 5u);
    EXPECT_EQ(At32(word, plcf + 8), 10u);
    EXPECT_EQ(At32(word, plcf + 12), 17u);
    const std::vector<uint8_t> expected[] = {
        {3, 0, 0x09, 0x30, 0},
        {11, 0, 0x09, 0x30, 0, 0x0B, 0x50, 1, 0, 0x0C, 0x90, 200, 0},
        {3, 0, 0x09, 0x30, 0},
    };
    for (int i = 0; i < 3; ++i) {
        const uint32_t sepx = At32(word, plcf + 16 + 12 * uint32_t(i) + 2);
        const std::string bytes = word.substr(sepx, expected[i].size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected[i]) << i;
    }
    // The style sheet: "Body" and "Two columns", the second based on the first.
    const uint32_t stsh = At32(word, 0xA2);
    EXPECT_EQ(At16(word, stsh + 2), 3);
    size_t at = stsh + 22;
    std::vector<std::u16string> names;
    std::vector<uint16_t> bases;
    for (int k = 1; k < 3; ++k) {
        const uint16_t n = At16(word, at + 12);
        std::u16string name;
        for (uint16_t i = 0; i < n; ++i)
            name.push_back(static_cast<char16_t>(At16(word, at + 14 + 2 * i)));
        names.push_back(name);
        bases.push_back(static_cast<uint16_t>(At16(word, at + 4) >> 4));
        at += 2 + At16(word, at);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Body", u"Two columns"}));
    EXPECT_EQ(bases, (std::vector<uint16_t>{4095, 1}));
}

// A paragraph style with two tab stops and lines exactly 12 points apart: its modifiers add
// both stops and give the line spacing as -240 twips; single spacing is a multiple of 240.
TEST_F(Word97ExportTest, TabStopsAndExactLineSpacingBecomeModifiers) {
    word_testing::TStyledTextPlace place;
    const TRTabInfo tabs[] = {{72 << 16, kTabLeft, 0}, {216 << 16, kTabRight, '.'}};
    const TRLineInfo exactly{kSpacingPoints, 12 << 16};
    TTaggedMallocAccess access(0);
    access.SetTypedData(kParaPropTabs, kTypeTabList, tabs, sizeof tabs);
    access.SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &exactly, sizeof exactly);
    CStr name(u"Tabbed");
    const int32_t style = place.sheet->AddStyleElement(
        kCParaStyleClassTag, 0, &name, access.Buffer(), static_cast<uint32_t>(access.BufferSize()));
    TWordExpParaDiff diff;
    diff.Compute(place.sheet, nullptr, style, 7);
    EXPECT_EQ(diff.istd, 7);
    EXPECT_EQ(diff.dyaLine, -240);
    ASSERT_EQ(diff.addCount, 2);
    EXPECT_EQ(diff.delCount, 0);
    TempRef<TTempStream> stream(new TTempStream());
    const int32_t written = diff.WriteModifiers(stream.Get());
    EXPECT_EQ(written, diff.cb - 2);
    const std::string bytes = StreamBytes(stream.Get());
    const std::string tabModifier("\x0D\xC6\x08\x00\x02\xA0\x05\xE0\x10\x00\x0A", 11);
    EXPECT_NE(bytes.find(tabModifier), std::string::npos);
    const std::string lineModifier("\x12\x64\x10\xFF\x00\x00", 6);
    EXPECT_NE(bytes.find(lineModifier), std::string::npos);
    // Single spacing, a proportion of the line height, is Word's multiple of 240.
    TWordExpParaDiff plain;
    plain.Compute(place.sheet, nullptr, place.body, 1);
    EXPECT_EQ(plain.dyaLine, 240);
    EXPECT_EQ(plain.fMultLinespace, 1);
    EXPECT_EQ(diff.fMultLinespace, 0);
    // In a page: an odd length is counted in words in the first byte, an even one after a zero.
    TempRef<TTempStream> page(new TTempStream());
    const int32_t inPage = diff.WriteInPage(page.Get());
    EXPECT_EQ(inPage, diff.PageSize());
    const std::string entry = StreamBytes(page.Get());
    if (diff.cb % 2) {
        EXPECT_EQ(static_cast<uint8_t>(entry[0]), (diff.cb + 1) / 2);
    } else {
        EXPECT_EQ(entry[0], 0);
        EXPECT_EQ(static_cast<uint8_t>(entry[1]), diff.cb / 2);
    }
}

TEST(Word97ColourIndexTest, ColoursFallIntoWordsSixteen) {
    const struct {
        uint16_t r, g, b;
        uint8_t index;
    } cases[] = {
        {0, 0, 0, 1},
        {0, 0, 0xFFFF, 2},
        {0, 0xFFFF, 0xFFFF, 3},
        {0, 0xFFFF, 0, 4},
        {0xFFFF, 0, 0xFFFF, 5},
        {0xFFFF, 0, 0, 6},
        {0xFFFF, 0xFFFF, 0, 7},
        {0xFFFF, 0xFFFF, 0xFFFF, 8},
        {0, 0, 0x8000, 9},
        {0, 0x8000, 0x8000, 10},
        {0, 0x8000, 0, 11},
        {0x8000, 0, 0x8000, 12},
        {0x8000, 0, 0, 13},
        {0x8000, 0x8000, 0, 14},
        {0x8000, 0x8000, 0x8000, 15},
        {0xC000, 0xC000, 0xC000, 16},
        {0x5FFF, 0x6000, 0x9FFF, 10},
        {0xDFFF, 0xE000, 0, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourIndex(c.r, c.g, c.b), c.index) << c.r << " " << c.g << " " << c.b;
}

// ---- through the program's own import ----

// What a reader sees of one character: its character and paragraph formatting.
struct TLook {
    bool bold = false, italic = false, strike = false;
    uint32_t underline = 0;
    int32_t size = 0;
    int32_t colour = 0;
    uint8_t alignment = 0;
    int32_t left = 0, first = 0, right = 0, before = 0, after = 0;
    std::u16string paraStyle;
    std::u16string font;
    std::vector<std::pair<int32_t, int16_t>> tabs; // twips and kind
    bool operator==(const TLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TLook& l) {
    out << "b" << l.bold << " i" << l.italic << " s" << l.strike << " u" << std::hex << l.underline
        << std::dec << " size " << l.size << " colour " << l.colour << " jc " << int(l.alignment)
        << " li " << l.left << " fi " << l.first << " ri " << l.right << " sb " << l.before
        << " sa " << l.after << " style ";
    for (char16_t c : l.paraStyle)
        out << char(c);
    out << " tabs " << l.tabs.size() << " font ";
    for (char16_t c : l.font)
        out << char(c);
    return out;
}

class Word97RoundTripTest : public Word97TranslatorTest {
protected:
    // Exports the text to the file; the status thrown, or 0.
    int32_t Export(CWordContents* text, const std::string& path) {
        TempRef<TMessage> message(Word97Fixture::FileExportRequest(text, path));
        CWord97Exp exporter;
        return ErrorStatusOf([&] { exporter.HandleTranslate(message.Get()); });
    }
    CWordContents* Import(const std::string& path) {
        CWord97 translator;
        EXPECT_EQ(Translate(translator, path), 0) << path;
        return Head<CWordContents>(Result());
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
                look.bold = chars->GetBold();
                look.italic = chars->GetItalic();
                look.strike = chars->GetStrikeThrough();
                look.underline = chars->GetUnderlineCode();
                if (look.underline == 0 || look.underline == kCodeNone)
                    look.underline = chars->GetUnderline() ? kCodeUnderline : kCodeNone;
                look.size = chars->GetSize();
                look.colour = WordColourOf(chars);
                look.font = CFontDescriptor::CharStyleFontName(chars, styles);
            }
            if (auto* para = dynamic_cast<CParaStyle*>(styles->StyleAt(p, 0))) {
                look.alignment = para->GetAlignment() == 4 ? 3 : para->GetAlignment();
                look.left = WordExpTwips(para->GetLeftIndent());
                look.first = WordExpTwips(para->GetFirstLineIndent());
                look.right = WordExpTwips(para->GetRightIndent());
                TWordExpParaDiff diff;
                diff.Compute(styles, nullptr, p, 1);
                look.before = diff.dyaBefore;
                if (const TRParaProp* info = para->GetStyleInfo(0))
                    for (const TRTabInfo& tab : info->tabs)
                        if (tab.kind != kTabNone)
                            look.tabs.push_back({WordExpTwips(tab.position), tab.kind});
                look.after = diff.dyaAfter;
                // The named style the paragraph's formatting stands on.
                CStyle* named = para;
                for (int i = 0; named && !named->Named() && i < 64; ++i)
                    named = named->Base();
                if (named) {
                    TempRef<CStr> name(named->Name(nullptr));
                    if (name) look.paraStyle = name->ToUTF16();
                }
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
    static int32_t WordColourOf(CCharStyle* chars) {
        TWordExpCharDiff diff;
        CStyleList* list = chars->List();
        diff.Compute(static_cast<CTextStyles*>(list), nullptr, 0, chars->Index());
        return diff.ico;
    }
    // Imports the document, exports its text, imports that: both texts and their looks.
    void RoundTrip(const std::string& path, std::vector<std::pair<char16_t, TLook>>* first,
                   std::vector<std::pair<char16_t, TLook>>* second, std::string* written) {
        CWordContents* text = Import(path);
        ASSERT_NE(text, nullptr);
        *first = Looks(text);
        const std::string out = temp.path + "/exported.doc";
        ASSERT_EQ(Export(text, out), 0);
        ASSERT_TRUE(std::filesystem::exists(out));
        TWord97Streams streams;
        ASSERT_TRUE(ReadCompoundFile(out, &streams)) << out;
        *written = std::string(streams.word.begin(), streams.word.end());
        CWordContents* again = Import(out);
        ASSERT_NE(again, nullptr);
        *second = Looks(again);
    }
};

// A style sheet of no styles.
const std::vector<uint8_t> kNoStyles = {18, 0, 1, 0, 10, 0, 0, 0, 0, 0, 0,
                                        0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0};

// Character formatting of a run in the middle of a paragraph, and paragraph formatting of the
// second paragraph, come back from the exported file as they went in.
TEST_F(Word97RoundTripTest, FormattingReadsBackTheSame) {
    const struct {
        const char* what;
        std::vector<uint8_t> chars;
        std::vector<uint8_t> para;
    } cases[] = {
        {"bold", {0x35, 0x08, 0x01}, {}},
        {"italic", {0x36, 0x08, 0x01}, {}},
        {"strike", {0x37, 0x08, 0x01}, {}},
        {"size 20", {0x43, 0x4A, 40, 0}, {}},
        {"underline", {0x3E, 0x2A, 1}, {}},
        {"double underline", {0x3E, 0x2A, 3}, {}},
        {"red", {0x42, 0x2A, 6}, {}},
        {"bold italic blue", {0x35, 0x08, 0x01, 0x36, 0x08, 0x01, 0x42, 0x2A, 2}, {}},
        {"centred", {}, {0x03, 0x24, 1}},
        {"right", {}, {0x03, 0x24, 2}},
        {"justified", {}, {0x03, 0x24, 3}},
        {"left indent", {}, {0x0F, 0x84, 0xD0, 0x02}},
        {"first line", {}, {0x0F, 0x84, 0xD0, 0x02, 0x11, 0x84, 0x98, 0xFE}},
        {"right indent", {}, {0x0E, 0x84, 0x37, 0x02}},
        {"space before", {}, {0x13, 0xA4, 0xF0, 0x00}},
        {"space after", {}, {0x14, 0xA4, 0x78, 0x00}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDoc doc;
        doc.styleSheet = kNoStyles;
        doc.font = u"Times";
        doc.main = u"Plain marked words.\rSecond paragraph.\r";
        // Every run in the file's one font.
        const std::vector<uint8_t> font = {0x4F, 0x4A, 0, 0};
        std::vector<uint8_t> marked = font;
        marked.insert(marked.end(), c.chars.begin(), c.chars.end());
        doc.charRuns = {{6, font}, {12, marked}, {38, font}};
        if (!c.para.empty()) doc.paraRuns = {{20, {}}, {38, c.para}};
        const std::string path = Write(Build(doc), "source" + std::to_string(++n) + ".doc");
        std::vector<std::pair<char16_t, TLook>> first, second;
        std::string written;
        RoundTrip(path, &first, &second, &written);
        ASSERT_FALSE(first.empty());
        // The source's look did reach the text: the marked run or paragraph differs.
        if (!c.chars.empty()) {
            EXPECT_NE(first[8].second, first[1].second);
        }
        if (!c.para.empty()) {
            EXPECT_NE(first[25].second, first[1].second);
        }
        ASSERT_GE(second.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(second[i].first, first[i].first) << i;
            EXPECT_EQ(second[i].second, first[i].second)
                << i << " '" << char(first[i].first) << "'";
        }
    }
}

// A document another program wrote, with its named styles: the text, the looks and the names
// of the paragraph styles read back.
TEST_F(Word97RoundTripTest, ADocumentWithNamedStylesReadsBackTheSame) {
    std::vector<std::pair<char16_t, TLook>> first, second;
    std::string written;
    RoundTrip(std::string(VORLANO_WORDIO97_DATA_DIR) + "/paragraphs.doc", &first, &second,
              &written);
    // Its page, 21 by 29.7 cm, is every section's.
    CWord97 again;
    ASSERT_EQ(Translate(again, temp.path + "/exported.doc"), 0);
    ASSERT_TRUE(again.Reader() && again.Reader()->SectionTaken());
    EXPECT_NEAR(double(again.Reader()->FirstSection().xaPage), 11906.0, 2.0);
    EXPECT_NEAR(double(again.Reader()->FirstSection().yaPage), 16838.0, 2.0);
    ASSERT_FALSE(first.empty());
    ASSERT_GE(second.size(), first.size());
    size_t same = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].first, first[i].first) << i;
        if (second[i].second == first[i].second) ++same;
        EXPECT_EQ(second[i].second, first[i].second) << i;
        if (second[i].second != first[i].second) break;
    }
    EXPECT_EQ(same, first.size());
    // The style sheet names the paragraph styles.
    const uint32_t stsh = At32(written, 0xA2);
    const uint16_t cstd = At16(written, stsh + 2);
    EXPECT_GT(cstd, 1);
    EXPECT_EQ(At16(written, stsh), 18);
    EXPECT_EQ(At16(written, stsh + 20), 0); // the empty style 0
    size_t at = stsh + 22;
    for (uint16_t k = 1; k < cstd; ++k) {
        const uint16_t cbStd = At16(written, at);
        const uint16_t n = At16(written, at + 2 + 10);
        EXPECT_EQ(cbStd, 20 + 2 * n);
        EXPECT_EQ(At16(written, at + 2), 0x2FFE);
        EXPECT_EQ(At16(written, at + 4) & 0xF, 1);
        EXPECT_EQ(At16(written, at + 8), 14 + 2 * n);
        at += 2 + cbStd;
    }
    EXPECT_EQ(at, stsh + At32(written, 0xA6));
}

// The modifiers of a section that names its page's size and margins (twips).
std::vector<uint8_t> PageSprms(uint16_t width, uint16_t height, uint16_t left, uint16_t right,
                               uint16_t top, uint16_t bottom) {
    std::vector<uint8_t> sprms;
    const std::pair<uint16_t, uint16_t> values[] = {{0xB01F, width}, {0xB020, height},
                                                    {0xB021, left},  {0xB022, right},
                                                    {0x9023, top},   {0x9024, bottom}};
    for (const auto& [sprm, value] : values)
        for (const uint16_t v : {sprm, value}) {
            sprms.push_back(static_cast<uint8_t>(v));
            sprms.push_back(static_cast<uint8_t>(v >> 8));
        }
    return sprms;
}

// The page of the layout a document opened with, its size and its margins, is the exported
// sections' page, and opens again the same.
TEST_F(Word97RoundTripTest, ThePageSizeAndMarginsReadBackTheSame) {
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
        TDoc doc;
        doc.styleSheet = kNoStyles;
        doc.font = u"Times";
        doc.main = u"Words on a page.\r";
        doc.sectionCps = {0, int32_t(doc.main.size())};
        doc.sectionSprms = PageSprms(c.width, c.height, c.left, c.right, c.top, c.bottom);
        CWordContents* text = Import(Write(Build(doc), "page" + std::to_string(++n) + ".doc"));
        ASSERT_NE(text, nullptr);
        const std::string out = temp.path + "/page-exported" + std::to_string(n) + ".doc";
        ASSERT_EQ(Export(text, out), 0);
        CWord97 again;
        ASSERT_EQ(Translate(again, out), 0);
        ASSERT_TRUE(again.Reader() && again.Reader()->SectionTaken());
        const TWordSep& sep = again.Reader()->FirstSection();
        EXPECT_NEAR(double(sep.xaPage), c.width, 2.0);
        EXPECT_NEAR(double(sep.yaPage), c.height, 2.0);
        EXPECT_NEAR(double(sep.dxaLeft), c.left, 2.0);
        EXPECT_NEAR(double(sep.dxaRight), c.right, 2.0);
        EXPECT_NEAR(double(sep.dyaTop), c.top, 2.0);
        EXPECT_NEAR(double(sep.dyaBottom), c.bottom, 2.0);
    }
}

// Runs without a font of their own take the style sheet's standard font: the font table's
// first entry, the document's default character font, and never an entry beyond the table.
TEST_F(Word97RoundTripTest, RunsWithoutAFontOfTheirOwnTakeTheDefaultFont) {
    // Without a document the default is the built-in one.
    {
        const std::string word = ExportRuns({u"Some words.\r"});
        const uint32_t stsh = At32(word, 0xA2);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(At16(word, stsh + 2 + 12 + 2 * k), 0) << k;
        const uint32_t fonts = At32(word, 0x112);
        EXPECT_EQ(At16(word, fonts), 1);
        std::u16string first;
        for (size_t at = fonts + 4 + 40; At16(word, at) != 0; at += 2)
            first.push_back(static_cast<char16_t>(At16(word, at)));
        EXPECT_EQ(first, u"Times");
    }
    // With a document: its default character style's font comes first.
    TDoc doc;
    doc.styleSheet = kNoStyles;
    doc.font = u"Courier New";
    doc.main = u"Words in the default font.\r";
    CWordContents* text = Import(Write(Build(doc), "fonts.doc"));
    ASSERT_NE(text, nullptr);
    auto* document = dynamic_cast<CMivoDocument*>(text->Document());
    ASSERT_NE(document, nullptr);
    CTextStyles* styles = document->TextStyles();
    CStyle* chars = styles->StyleAt(styles->DefaultCharStyle(), 0);
    ASSERT_NE(chars, nullptr);
    std::u16string expected = CFontDescriptor::CharStyleFontName(chars, styles);
    if (expected.empty()) expected = u"Times";
    const auto before = Looks(text);
    const std::string out = temp.path + "/fonts-exported.doc";
    ASSERT_EQ(Export(text, out), 0);
    // Every character keeps its font.
    CWordContents* again = Import(out);
    ASSERT_NE(again, nullptr);
    const auto after = Looks(again);
    ASSERT_GE(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i].second.font, before[i].second.font) << i;
    TWord97Streams streams;
    ASSERT_TRUE(ReadCompoundFile(out, &streams));
    const std::string word(streams.word.begin(), streams.word.end());
    const uint32_t stsh = At32(word, 0xA2);
    const uint32_t fonts = At32(word, 0x112);
    const uint16_t count = At16(word, fonts);
    for (int k = 0; k < 3; ++k)
        EXPECT_LT(At16(word, stsh + 2 + 12 + 2 * k), count) << k;
    EXPECT_EQ(At16(word, stsh + 2 + 12), 0);
    std::u16string first;
    for (size_t at = fonts + 4 + 40; At16(word, at) != 0; at += 2)
        first.push_back(static_cast<char16_t>(At16(word, at)));
    EXPECT_EQ(first, expected);
}

// A text that a selection of two objects names is refused; a request that is not an export
// passes on.
TEST_F(Word97RoundTripTest, RequestsThatAreNotAnExportPassOn) {
    TMessage message(kMsgTranslate, nullptr);
    TValue flags(kTypeInt16, kMatchTargetFile);
    message.SetElement(kElemTranslateFlags, &flags, true);
    CWord97Exp exporter;
    EXPECT_EQ(ErrorStatusOf([&] { exporter.HandleTranslate(&message); }),
              kStatusWord97ExportNotHandled);
}

// A file where none can be made: the failure is thrown and nothing is left behind; a folder
// that takes it gets the whole compound file.
TEST_F(Word97RoundTripTest, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
    TDoc doc;
    doc.main = u"Words\r";
    CWordContents* text = Import(Write(Build(doc)));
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
        EXPECT_NE(status, kStatusWord97ExportNotHandled);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    ::chmod((folder / "locked").c_str(), 0755);
    const std::filesystem::path good = folder / "good.doc";
    ASSERT_EQ(Export(text, good.string()), 0);
    TWord97Streams streams;
    ASSERT_TRUE(ReadCompoundFile(good.string(), &streams));
    EXPECT_EQ(streams.word, streams.table0);
    EXPECT_EQ(TextOf(std::string(streams.word.begin(), streams.word.end())), u"Words\r");
}

// A file holds its document stream as Word does: never shorter than the compound file's
// small-block limit, whole pages, and a header that our own reader follows to the text: one
// piece of 16-bit text at fcMin over all of ccpText, the text ending at fcMac, every part
// before cbMac and inside the stream. A short text is padded, a long one left as written.
TEST_F(Word97RoundTripTest, AFileHoldsItsDocumentStreamAsWordDoes) {
    std::u16string longText;
    while (longText.size() < 3000)
        longText += u"Words and more words. ";
    const std::u16string texts[] = {u"Words\r", longText + u"\r"};
    for (const std::u16string& main : texts) {
        SCOPED_TRACE(main.size());
        TDoc doc;
        doc.styleSheet = kNoStyles;
        doc.main = main;
        CWordContents* text = Import(Write(Build(doc)));
        ASSERT_NE(text, nullptr);
        const std::string out = temp.path + "/stream.doc";
        ASSERT_EQ(Export(text, out), 0);
        std::shared_ptr<HostCompound::TStorage> root;
        ASSERT_EQ(HostCompound::OpenFile(out, &root), HostCompound::TResult::kOk);
        std::shared_ptr<HostCompound::TStream> stream;
        ASSERT_EQ(root->OpenStream(u"WordDocument", &stream), HostCompound::TResult::kOk);
        const uint64_t size = stream->Size();
        EXPECT_GE(size, 4096u);
        EXPECT_EQ(size % 512, 0u);
        TWord97Streams streams;
        ASSERT_TRUE(ReadCompoundFile(out, &streams));
        const std::string word(streams.word.begin(), streams.word.end());
        // The padding only lengthens a short stream: a long one is the writer's own bytes.
        const uint32_t cbMac = At32(word, 0x40);
        EXPECT_LE(cbMac, size);
        if (main.size() > 2048) {
            EXPECT_LT(size - cbMac, 512u);
        }
        const uint32_t fcMin = At32(word, 0x18), fcMac = At32(word, 0x1C);
        const uint32_t ccpText = At32(word, 0x4C);
        // The source's last paragraph end is the text's own, written once.
        EXPECT_EQ(ccpText, main.size());
        EXPECT_EQ(fcMac, fcMin + 2 * ccpText);
        EXPECT_LT(fcMac, cbMac);
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(streams);
        const std::vector<TWordPiece> pieces = reader->Pieces();
        const int32_t storyEnd = reader->StoryEnd(kStoryMain);
        const std::u16string read = reader->ReadCps(0, storyEnd);
        reader->Release();
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].cpStart, 0);
        EXPECT_EQ(pieces[0].cpEnd, int32_t(ccpText));
        EXPECT_EQ(pieces[0].fc, fcMin);
        EXPECT_TRUE(pieces[0].wide);
        EXPECT_EQ(storyEnd, int32_t(ccpText));
        EXPECT_EQ(read, main);
    }
}

// antiword, where it is installed, reads the exported file's words, a short file's too.
TEST_F(Word97RoundTripTest, AntiwordReadsTheWords) {
    const std::string antiword = AntiwordProgram();
    if (antiword.empty()) GTEST_SKIP() << "no antiword";
    TDoc doc;
    doc.styleSheet = kNoStyles;
    doc.main = u"First words.\rSecond words.\r";
    CWordContents* text = Import(Write(Build(doc)));
    ASSERT_NE(text, nullptr);
    const std::string out = temp.path + "/antiword.doc";
    ASSERT_EQ(Export(text, out), 0);
    ExpectAntiwordReads(antiword, out, {"First words.", "Second words."});
}

// LibreOffice, where it is installed, reads the exported file's words.
TEST_F(Word97RoundTripTest, AnOfficeSuiteReadsTheWords) {
    const std::string soffice = TestChild::OutsideProgram("/usr/bin/soffice", "soffice");
    if (soffice.empty()) GTEST_SKIP() << "no soffice";
    TDoc doc;
    doc.styleSheet = kNoStyles;
    doc.main = u"First words.\rSecond \u00E4 words.\r";
    doc.charRuns = {{6, {}}, {12, {0x35, 0x08, 0x01}}, {32, {}}};
    CWordContents* text = Import(Write(Build(doc)));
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
