// The Word 6/95 import's reading: small Word 6 documents written here, laid out as a Word 97
// document and read by the shared reader and text accesses: text, character and paragraph
// properties, styles, the section's page, header stories, tables, fields, and damaged files.
#include "extensions/tests/wordio95/word6_document_fixture.h"
#include "extensions/tests/wordio97/built_resources.h"

#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/string_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/wordio95/word6_as_word97.h"
#include "extensions/wordio95/word6_sprm_translation.h"
#include "extensions/wordio95/word6_translator.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_ranges.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word_style_sheet.h"
#include "text/encodings/script_manager.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace word6_test;
using Word97::TWord97HeaderHandler;
using Word97::XWord97MainTextAccess;

// The reader of a document, or the module code that refused it.
struct TRead {
    TWord97HeaderHandler* reader = nullptr;
    int32_t code = 0;
    explicit TRead(const TBytes& bytes) {
        try {
            reader = Word6::NewWord6Reader(bytes);
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            code = error ? Word6::Word6CodeOf(error->ErrorCode()) : -1;
            e->Release();
        }
    }
    ~TRead() {
        if (reader) reader->Release();
    }
};

struct TBlock {
    std::u16string text, formula;
    Word97::TWordCharProps chars;
    Word97::TWordParaProps para;
    uint16_t istd = 0;
};

// Every block of the main text, with the formula made for it.
std::vector<TBlock> Blocks(TWord97HeaderHandler* reader) {
    auto* access = new XWord97MainTextAccess(reader);
    ISorvexTextRangeIterator* formulas =
        access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator);
    std::vector<TBlock> out;
    while (access->NextRun()) {
        TBlock b;
        char16_t buffer[256];
        for (int32_t got; (got = access->GetCharacters(buffer, 256)) > 0;)
            b.text.append(buffer, size_t(got));
        b.chars = access->CharProps();
        b.para = access->ParaProps();
        b.istd = access->ParaIstd();
        if (ISorvexTextRange* range = formulas ? formulas->AcquireNext() : nullptr) {
            auto* formula = static_cast<IVLTextFormulaAccess*>(
                range->AcquireInterface(IID_IVLTextFormulaAccess));
            CStr text;
            formula->GetFormulaText(&text);
            b.formula = text.ToUTF16();
            formula->Release();
            range->Release();
        }
        out.push_back(b);
    }
    if (formulas) formulas->Release();
    access->Release();
    return out;
}

std::u16string Joined(const std::vector<TBlock>& blocks) {
    std::u16string out;
    for (const TBlock& b : blocks)
        out += b.text;
    return out;
}

// Macintosh and double-byte text makes the Unicode module's character-set translators, which
// the script manager keeps: they go with each test, so that none is left at the process's end.
class Word6ImportTest : public KernelTest {
protected:
    void TearDown() override {
        CScriptManager::FreeTables();
        KernelTest::TearDown();
    }
};

TEST_F(Word6ImportTest, TheTextIsDeliveredAsItsPiecesHoldIt) {
    for (bool pieces : {false, true}) {
        SCOPED_TRACE(pieces);
        TWord6Doc doc;
        doc.main = "Caf\xE9 \x80 one.\rTwo.\r";
        doc.pieces = pieces;
        TRead r(BuildWord6(doc));
        ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
        EXPECT_EQ(Joined(Blocks(r.reader)), u"Caf\u00E9 \u20AC one.\rTwo.\r");
    }
}

// The 8-bit text of a Macintosh document and the units of a double-byte document become their
// characters, their runs keeping their properties.
TEST_F(Word6ImportTest, MacintoshAndDoubleByteTextBecomeTheirCharacters) {
    struct TCase {
        const char* what;
        uint16_t ident, chse;
        uint8_t high;
        bool pieces;
        std::u16string text;
    };
    const TCase cases[] = {
        {"Macintosh", Word6::kWord6Ident, 256, 0, false, u"Caf\u00E9 \u00C4\r"},
        {"Macintosh, pieces", Word6::kWord6Ident, 256, 0, true, u"Caf\u00E9 \u00C4\r"},
        {"double-byte, Windows units", Word6::kWord6IdentWide, 0, 0, false, u"Caf\u00E9 \u20AC\r"},
        {"double-byte, Macintosh units", Word6::kWord6IdentWide, 0, 16, true,
         u"Caf\u00E9 \u00C4\r"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TWord6Doc doc;
        doc.ident = c.ident;
        doc.chse = c.chse;
        doc.wideHigh = c.high;
        doc.pieces = c.pieces;
        const bool windows = c.ident == Word6::kWord6IdentWide && c.high == 0;
        doc.main = windows ? "Caf\xE9 \x80\r" : "Caf\x8E \x80\r";
        doc.chars = {{3, {}}, {4, {85, 1}}, {7, {}}};
        TRead r(BuildWord6(doc));
        ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
        const std::vector<TBlock> blocks = Blocks(r.reader);
        EXPECT_EQ(Joined(blocks), c.text);
        // Only the fourth character is bold.
        size_t at = 0;
        for (const TBlock& b : blocks)
            for (size_t i = 0; i < b.text.size(); ++i, ++at)
                EXPECT_EQ((b.chars.flags0 & 0x01) != 0, at == 3) << at;
    }
}

// Each Word 6 character modifier reaches the shared character record.
TEST_F(Word6ImportTest, CharacterModifiersReachTheRunsProperties) {
    struct TCase {
        const char* what;
        TBytes grpprl;
        bool (*holds)(const Word97::TWordCharProps&);
    };
    const TCase cases[] = {
        {"bold", {85, 1}, [](const Word97::TWordCharProps& c) { return (c.flags0 & 0x01) != 0; }},
        {"italic", {86, 1}, [](const Word97::TWordCharProps& c) { return (c.flags0 & 0x02) != 0; }},
        {"strike", {87, 1}, [](const Word97::TWordCharProps& c) { return (c.flags1 & 0x04) != 0; }},
        {"size 14 pt", {99, 28, 0}, [](const Word97::TWordCharProps& c) { return c.hps == 28; }},
        {"font 1", {93, 1, 0}, [](const Word97::TWordCharProps& c) { return c.ftcAscii == 1; }},
        {"red", {98, 6}, [](const Word97::TWordCharProps& c) { return c.ico == 6; }},
        {"underline",
         {94, 1},
         [](const Word97::TWordCharProps& c) { return ((c.issKul >> 3) & 0xF) == 1; }},
        {"superscript",
         {104, 1},
         [](const Word97::TWordCharProps& c) { return (c.issKul & 7) == 1; }},
        {"spacing", {96, 40, 0}, [](const Word97::TWordCharProps& c) { return c.dxaSpace == 40; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TWord6Doc doc;
        doc.main = "Plain Marked\r";
        doc.chars = {{6, {}}, {12, c.grpprl}, {13, {}}};
        TRead r(BuildWord6(doc));
        ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
        const std::vector<TBlock> blocks = Blocks(r.reader);
        ASSERT_GE(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].text, u"Plain ");
        EXPECT_FALSE(c.holds(blocks[0].chars));
        EXPECT_EQ(blocks[1].text, u"Marked");
        EXPECT_TRUE(c.holds(blocks[1].chars));
    }
}

TEST_F(Word6ImportTest, ParagraphModifiersReachTheParagraphsProperties) {
    TWord6Doc doc;
    doc.main = "First\rSecond\r";
    // Centred, 1 inch from the left, 12 pt before, exactly 18 pt lines, a right tab at 3 in;
    // the second with a 16-bit border under it.
    const TBytes first = {5,    1, 17, 0xA0, 0x05, 21, 240, 0,    20,   0x68,
                          0x01, 0, 0,  15,   5,    0,  1,   0x38, 0x10, 2};
    const TBytes second = {40, 0x09, 0x00};
    doc.paras = {{6, 0, first}, {13, 0, second}};
    TRead r(BuildWord6(doc));
    ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
    const std::vector<TBlock> blocks = Blocks(r.reader);
    ASSERT_EQ(blocks.size(), 2u);
    const Word97::TWordPap& p = blocks[0].para.pap;
    EXPECT_EQ(p.jc, 1);
    EXPECT_EQ(p.dxaLeft, 1440);
    EXPECT_EQ(p.dyaBefore, 240u);
    EXPECT_EQ(p.dyaLine, 360);
    EXPECT_EQ(p.fMultLinespace, 0);
    ASSERT_EQ(p.itbdMac, 1);
    EXPECT_EQ(p.rgdxaTab[0], 4152);
    const Word97::TWordPap& q = blocks[1].para.pap;
    EXPECT_EQ(q.jc, 0);
    // A single line of 0.75 pt in Word 6 is 6 eighths of a point, kind 1.
    EXPECT_EQ(q.brc[2][0], 0x0106);
}

TEST_F(Word6ImportTest, StylesAreReadWithTheirNamesBasesAndProperties) {
    TWord6Doc doc;
    doc.main = "Title\rBody\r";
    doc.styles = {{1, 0xFFF, "Normal", {17, 0x2C, 0x01}, {99, 22, 0}},
                  {1, 0, "Heading", {5, 1}, {85, 1}},
                  {2, 0xFFF, "Strong", {}, {86, 1}},
                  {0, 0xFFF, "", {}, {}}};
    doc.paras = {{6, 1, {}}, {11, 0, {}}};
    TRead r(BuildWord6(doc));
    ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
    const Word97::CWordStyleSheet* sheet = r.reader->StyleSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->NameOf(0), u"Normal");
    EXPECT_EQ(sheet->NameOf(1), u"Heading");
    EXPECT_EQ(sheet->NameOf(2), u"Strong");
    Word97::TWordParaProps heading;
    sheet->GetParaRecord(1, heading);
    EXPECT_EQ(heading.pap.jc, 1);
    // The base's indent and size are inherited under the style's own.
    EXPECT_EQ(heading.pap.dxaLeft, 300);
    Word97::TWordCharProps chars;
    sheet->GetCharRecord(1, chars);
    EXPECT_TRUE(chars.flags0 & 0x01);
    EXPECT_EQ(chars.hps, 22);
    const std::vector<TBlock> blocks = Blocks(r.reader);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].istd, 1);
    EXPECT_EQ(blocks[0].para.pap.jc, 1);
    EXPECT_EQ(blocks[1].istd, 0);
}

TEST_F(Word6ImportTest, TheFirstSectionGivesThePageAndItsHeaders) {
    TWord6Doc doc;
    doc.main = "Body\r";
    doc.headers = "Head\r\r";
    // Letter, 1.25 in left and right, 1 in top and bottom, a title page, the odd header.
    doc.sepx = {164,  0xD0, 0x2F, 165,  0xE0, 0x3D, 166,  0x08, 0x07, 167, 0x08,
                0x07, 168,  0xA0, 0x05, 169,  0xA0, 0x05, 143,  1,    153, 0x02};
    doc.headerCps = {0, 0, 5, 5, 5, 5, 5, 6};
    TRead r(BuildWord6(doc));
    ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
    EXPECT_EQ(Joined(Blocks(r.reader)), u"Body\r");
    ASSERT_TRUE(r.reader->SectionTaken());
    const Word97::TWordSep& sep = r.reader->FirstSection();
    EXPECT_EQ(sep.xaPage, 12240u);
    EXPECT_EQ(sep.yaPage, 15840u);
    EXPECT_EQ(sep.dxaLeft, 1800u);
    EXPECT_EQ(sep.dxaRight, 1800u);
    EXPECT_EQ(sep.dyaTop, 1440u);
    EXPECT_EQ(sep.dyaBottom, 1440u);
    EXPECT_EQ(sep.fTitlePage, 1);
    EXPECT_EQ(sep.grpfIhdt, 0x02);
    int32_t start = -1, length = -1;
    EXPECT_FALSE(r.reader->HeaderStorySpan(0, &start, &length));
    ASSERT_TRUE(r.reader->HeaderStorySpan(1, &start, &length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 5);
    auto* header = new Word97::XWord97HeaderTextAccess(r.reader, 1);
    std::u16string text;
    while (header->NextRun()) {
        char16_t buffer[64];
        for (int32_t got; (got = header->GetCharacters(buffer, 64)) > 0;)
            text.append(buffer, size_t(got));
    }
    header->Release();
    EXPECT_EQ(text, u"Head\r");
}

// A row of two cells: its cell marks and row end, and the row's definition with its cell
// borders widened to the shared layout.
TEST_F(Word6ImportTest, ATableRowKeepsItsCellsAndBorders) {
    TWord6Doc doc;
    doc.main = "A\x07"
               "B\x07\x07"
               "After\r";
    const TBytes inTable = {24, 1};
    // Two cells at 0, 1440 and 2880 twips; the first cell has a single top border.
    TBytes row = {24, 1, 25, 1, 190};
    TBytes def = {2, 0, 0, 0xA0, 0x05, 0x40, 0x0B};
    const TBytes cell1 = {0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0};
    const TBytes cell2(10, 0);
    def.insert(def.end(), cell1.begin(), cell1.end());
    def.insert(def.end(), cell2.begin(), cell2.end());
    Add16(row, uint16_t(def.size() + 1));
    row.insert(row.end(), def.begin(), def.end());
    doc.paras = {{2, 0, inTable}, {4, 0, inTable}, {5, 0, row}, {11, 0, {}}};
    TRead r(BuildWord6(doc));
    ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
    Word97::TWordRun run;
    ASSERT_TRUE(r.reader->FindRun(Word97::kStoryMain, 4, run));
    auto* access = new XWord97MainTextAccess(r.reader);
    std::vector<TBlock> blocks;
    while (access->NextRun()) {
        TBlock b;
        char16_t buffer[64];
        for (int32_t got; (got = access->GetCharacters(buffer, 64)) > 0;)
            b.text.append(buffer, size_t(got));
        b.para = access->ParaProps();
        blocks.push_back(b);
    }
    access->Release();
    ASSERT_GE(blocks.size(), 3u);
    // Without a floating-object iterator the table is read as text: cells end with tabs, the
    // row with a paragraph end.
    EXPECT_EQ(Joined(blocks), u"A\tB\t\rAfter\r");
    const TBlock* rowEnd = nullptr;
    for (const TBlock& b : blocks)
        if (b.para.pap.fTtp) rowEnd = &b;
    ASSERT_NE(rowEnd, nullptr);
    const Word97::TWordTap& tap = rowEnd->para.tap;
    EXPECT_EQ(tap.itcMac, 2);
    EXPECT_EQ(tap.rgdxaCenter[1], 1440);
    EXPECT_EQ(tap.rgdxaCenter[2], 2880);
    EXPECT_EQ(tap.rgtc[0].brc[0][0], 0x0106);
    EXPECT_EQ(tap.rgtc[1].brc[0][0], 0);
}

TEST_F(Word6ImportTest, AFieldBecomesAFormulaOverItsResult) {
    TWord6Doc doc;
    doc.main = "Page \x13 PAGE \x14"
               "3\x15.\r";
    doc.fields = {{5, 19, 33}, {12, 20, 0}, {14, 21, 0x80}};
    TRead r(BuildWord6(doc));
    ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
    // The module's templates and field words, as the module's resource file holds them.
    TStringList templates(
        Word97Fixture::BuiltResourceItem(kResTypeStringList, Word97::kFieldTemplateList));
    TStringList words(
        Word97Fixture::BuiltResourceItem(kResTypeStringList, Word97::kFieldWordsOtherList));
    r.reader->SetFieldLists(Word97::TWord97FieldLists::FromLists(templates, words));
    const std::vector<TBlock> blocks = Blocks(r.reader);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].text, u"Page ");
    EXPECT_EQ(blocks[1].text, u"3");
    EXPECT_EQ(blocks[1].formula, u"VLPAGE()");
    EXPECT_EQ(blocks[2].text, u".\r");
}

// A picture character whose header lies in the document stream: the picture moves into the
// data stream with its header widened, and its metafile and goal size are read from there.
TEST_F(Word6ImportTest, APicturesHeaderIsWidenedAndItsMetafileRead) {
    TWord6Doc doc;
    doc.main = "Pic \x01\r";
    const TBytes metafile = {1, 0, 9, 0, 0, 3, 'W', 'M', 'F', ' ', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    TBytes picf(58, 0);
    Set32At(picf, 0, uint32_t(58 + metafile.size()));
    picf[4] = 58;
    picf[6] = 8;     // a metafile
    picf[28] = 0xA0; // 1440 twips wide
    picf[29] = 0x05;
    picf[30] = 0xD0; // 720 twips high
    picf[31] = 0x02;
    picf[32] = 0xF4; // at 50 %
    picf[33] = 0x01;
    picf[34] = 0xF4; // at 50 %
    picf[35] = 0x01;
    picf[46] = 0x09; // a single top border
    doc.data = picf;
    doc.data.insert(doc.data.end(), metafile.begin(), metafile.end());
    const uint32_t fc = DataAt(doc);
    doc.chars = {{4, {}},
                 {5, {117, 1, 68, 4, uint8_t(fc), uint8_t(fc >> 8), uint8_t(fc >> 16), 0}},
                 {6, {}}};
    TRead r(BuildWord6(doc));
    ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
    ASSERT_TRUE(r.reader->HasData());
    uint32_t placed = 0xFFFFFFFF;
    for (const TBlock& b : Blocks(r.reader))
        if (b.chars.flags1 & Word97::kChpSpec) placed = b.chars.fcPic;
    ASSERT_LT(placed, r.reader->Data().size());
    const uint8_t* header = r.reader->Data().data() + placed;
    EXPECT_EQ(header[4] | (header[5] << 8), 68);
    EXPECT_EQ(header[46] | (header[47] << 8), 0x0106);
    Word97::TWord97Picture picture;
    Word97::ReadInlinePicture(*r.reader, placed, &picture);
    ASSERT_NE(picture.stream, nullptr);
    EXPECT_EQ(picture.stream->EoF(), int32_t(metafile.size()));
    EXPECT_EQ(picture.width, 36 << 16);
    EXPECT_EQ(picture.height, 18 << 16);
}

// A picture header of a metafile picture with its data, 1440 by 720 twips.
TBytes MetafilePicture() {
    const TBytes metafile = {1, 0, 9, 0, 0, 3, 'W', 'M', 'F', ' ', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    TBytes picf(58, 0);
    Set32At(picf, 0, uint32_t(58 + metafile.size()));
    picf[4] = 58;
    picf[6] = 8;
    picf[28] = 0xA0;
    picf[29] = 0x05;
    picf[30] = 0xD0;
    picf[31] = 0x02;
    picf.insert(picf.end(), metafile.begin(), metafile.end());
    return picf;
}

// The floating objects the main text registers, as its range iterator holds them.
std::vector<Word97::TWord97Object> FloatingObjects(TWord97HeaderHandler* reader) {
    auto* access = new XWord97MainTextAccess(reader);
    auto* formulas = access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator);
    auto* floaters = static_cast<Word97::XWord97FloatingObjectRangeIterator*>(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    std::vector<Word97::TWord97Object> out;
    while (access->NextRun()) {
        char16_t buffer[256];
        while (access->GetCharacters(buffer, 256) > 0) {
        }
    }
    for (int32_t i = 0; floaters && i < floaters->Ranges().Count(); ++i)
        out.push_back(floaters->Ranges().At(i)->Object());
    if (floaters) floaters->Release();
    if (formulas) formulas->Release();
    access->Release();
    return out;
}

// A picture character stands for its picture; an embedded object (its field's separator
// naming the object in the pool) for the object, with the picture that Word shows for it as
// the one to use when the object cannot be made. Both pictures are read from the document
// stream, their headers widened.
TEST_F(Word6ImportTest, PicturesAndEmbeddedObjectsWithTheirResultPicturesAreFloatingObjects) {
    TWord6Doc doc;
    doc.main = "Pic \x01 Obj \x13 EMBED Word.Picture.6 \x14\x01\x15\r";
    const TBytes picture = MetafilePicture();
    doc.data = picture;
    doc.data.resize((doc.data.size() + 1) / 2 * 2, 0);
    const uint32_t fc = DataAt(doc);
    const uint32_t fcResult = fc + uint32_t(doc.data.size());
    doc.data.insert(doc.data.end(), picture.begin(), picture.end());
    const auto located = [](uint32_t at) {
        return TBytes{68, 4, uint8_t(at), uint8_t(at >> 8), uint8_t(at >> 16), uint8_t(at >> 24)};
    };
    const auto with = [](TBytes a, const TBytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    constexpr uint32_t kObjectNumber = 77;
    const size_t begin = doc.main.find('\x13');
    const size_t separator = doc.main.find('\x14');
    doc.fields = {
        {uint32_t(begin), 19, 58}, {uint32_t(separator), 20, 0}, {uint32_t(separator + 2), 21, 0}};
    doc.chars = {{4, {}},
                 {5, with({117, 1}, located(fc))},
                 {uint32_t(begin), {}},
                 {uint32_t(begin + 1), {117, 1}},
                 {uint32_t(separator), {}},
                 {uint32_t(separator + 1), with({117, 1, 75, 1}, located(kObjectNumber))},
                 {uint32_t(separator + 2), with({117, 1}, located(fcResult))},
                 {uint32_t(separator + 3), {117, 1}},
                 {uint32_t(doc.main.size()), {}}};
    TRead r(BuildWord6(doc));
    ASSERT_NE(r.reader, nullptr) << std::hex << r.code;
    const std::vector<Word97::TWord97Object> objects = FloatingObjects(r.reader);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].type, Word97::kObjectInlinePicture);
    EXPECT_EQ(objects[1].type, Word97::kObjectOle);
    EXPECT_EQ(objects[1].id, kObjectNumber) << "the object's number is no picture's place";
    EXPECT_TRUE(objects[1].alternative);
    for (const uint32_t placed : {objects[0].id, objects[1].alternativeFcPic}) {
        ASSERT_LT(placed, r.reader->Data().size());
        Word97::TWord97Picture read;
        Word97::ReadInlinePicture(*r.reader, placed, &read);
        ASSERT_NE(read.stream, nullptr);
        EXPECT_EQ(read.width, 72 << 16);
        EXPECT_EQ(read.height, 36 << 16);
    }
    EXPECT_NE(objects[0].id, objects[1].alternativeFcPic);
}

// A border code of each Word 6 width and kind as the shared two words.
TEST_F(Word6ImportTest, BordersWidenToTheSharedForm) {
    struct TCase {
        uint16_t brc;
        uint16_t low, high;
    };
    const TCase cases[] = {
        {0x0000, 0, 0},           // none
        {0x0008, 0x0100, 0},      // single, no width
        {0x0009, 0x0106, 0},      // single, 0.75 pt
        {0x0012, 0x020C, 0},      // thick, 1.5 pt
        {0x0019, 0x0306, 0},      // double
        {0x0006, 0x0606, 0},      // dotted
        {0x0007, 0x0706, 0},      // dashed
        {0x0189, 0x0106, 0x0006}, // red
        {0x0829, 0x0106, 0x2100}, // shadowed, 1 pt from the text
    };
    for (const TCase& c : cases) {
        uint16_t words[2];
        Word6::Word6BorderAsWord97(c.brc, words);
        EXPECT_EQ(words[0], c.low) << std::hex << c.brc;
        EXPECT_EQ(words[1], c.high) << std::hex << c.brc;
    }
}

TEST_F(Word6ImportTest, ModifiersTheSharedDecodingDoesNotReadAreLeftOutAndCutOnesEndTheWalk) {
    // An outline-numbering modifier (12, counted) is left out; the bold after it stays.
    const TBytes withAnld = {12, 2, 1, 2, 85, 1};
    EXPECT_EQ(Word6::TranslateWord6Grpprl(withAnld.data(), withAnld.size()),
              (TBytes{0x35, 0x08, 1}));
    // A size cut by the group's end ends the walk.
    const TBytes cut = {85, 1, 99, 24};
    EXPECT_EQ(Word6::TranslateWord6Grpprl(cut.data(), cut.size()), (TBytes{0x35, 0x08, 1}));
    // Only whole modifiers within the limit.
    const TBytes two = {85, 1, 86, 1};
    EXPECT_EQ(Word6::TranslateWord6Grpprl(two.data(), two.size(), 4), (TBytes{0x35, 0x08, 1}));
}

// Damaged and foreign streams are refused with the module's codes, never read past their end.
TEST_F(Word6ImportTest, DamagedDocumentsAreRefusedWithTheModulesCodes) {
    const TBytes good = BuildWord6(TWord6Doc());
    struct TCase {
        const char* what;
        TBytes bytes;
        int32_t code;
    };
    auto with = [&](size_t at, std::initializer_list<uint8_t> values) {
        TBytes b = good;
        for (uint8_t v : values)
            b[at++] = v;
        return b;
    };
    auto pair = [&](size_t at, uint32_t fc, uint32_t lcb) {
        TBytes b = good;
        Set32At(b, at, fc);
        Set32At(b, at + 4, lcb);
        return b;
    };
    const TCase cases[] = {
        {"empty", {}, Word6::kWord6ErrorNotWord6},
        {"one byte", {0xDC}, Word6::kWord6ErrorNotWord6},
        {"Word 97", with(0, {0xEC, 0xA5}), Word6::kWord6ErrorNotWord6},
        {"a header cut short", TBytes(good.begin(), good.begin() + 300), Word6::kWord6ErrorDamaged},
        {"encrypted", with(0x0B, {0x01}), Word6::kWord6ErrorEncrypted},
        {"no text", pair(0x34, 0, 0), Word6::kWord6ErrorDamaged},
        {"style sheet past the end", pair(0x60, 0x7FFFFF00, 0x100), Word6::kWord6ErrorDamaged},
        {"fonts past the end", pair(0xD0, uint32_t(good.size()) - 2, 8), Word6::kWord6ErrorDamaged},
        {"sections past the end", pair(0x88, uint32_t(good.size()), 20), Word6::kWord6ErrorDamaged},
        {"pieces past the end", pair(0x160, 0xFFFFFFF0, 0x20), Word6::kWord6ErrorDamaged},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TRead r(c.bytes);
        EXPECT_EQ(r.reader, nullptr);
        EXPECT_EQ(r.code, c.code) << std::hex << r.code;
    }
    // Every truncation of a good document is refused or read, never more.
    for (size_t length = 0; length < good.size(); length += 7) {
        TRead r(TBytes(good.begin(), good.begin() + long(length)));
        if (r.reader) Blocks(r.reader);
    }
}

} // namespace
