// The style sheet reader over style sheets that the tests build byte by byte.
#include "extensions/wordio97/word_style_sheet.h"

#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Word97;

// Gives the code of an error exception, and 0 for null or another kind of exception. It does not
// release the exception, which stays with the caller.
int32_t CodeOfException(CException* e) {
    auto* error = dynamic_cast<CErrorException*>(e);
    return error ? error->ErrorCode() : 0;
}

constexpr uint16_t kNFib97 = 193;
// The two defaults differ, so an answer shows which of them was given.
constexpr uint16_t kDefaultParaIndex = 1;
constexpr uint16_t kDefaultCharIndex = 2;

// Writes the low byte first, the order of the numbers in the sheet.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// What a test says about one style. The field defaults give a paragraph style with no base and no
// modifiers, and sgc 1 stands for a paragraph style, 2 for a character style.
struct TStd {
    int sgc = 1;
    uint16_t base = kIstdNil;
    std::u16string name;
    std::vector<uint8_t> papx; // paragraph modifiers (after the istd)
    std::vector<uint8_t> chpx;
    // An empty slot still takes a style number, so the styles after it keep theirs.
    bool empty = false;
};

// An empty slot.
TStd EmptyStd() {
    TStd s;
    s.empty = true;
    return s;
}

// One STD: base part of 10 bytes, the name, the exceptions.
std::vector<uint8_t> StdBytes(const TStd& s) {
    std::vector<uint8_t> std;
    // No bytes at all, so Stsh writes a length of zero for the slot and nothing after it.
    if (s.empty) return std;
    Put16(std, 0);
    // The low four bits hold the kind and the upper twelve the base: a paragraph style based on
    // style 2 is 0x21.
    Put16(std, uint16_t(s.sgc | (s.base << 4)));
    // The number of exception lists that follow: two for a paragraph style, one for a character
    // style.
    Put16(std, uint16_t(s.sgc == 1 ? 2 : 1));
    Put16(std, 0);
    Put16(std, 0);
    // The count is in characters and leaves out the terminating zero written after the name.
    Put16(std, uint16_t(s.name.size()));
    for (char16_t c : s.name)
        Put16(std, c);
    Put16(std, 0);
    if (s.sgc == 1) {
        // The size takes in the two-byte style number written next, hence the + 2.
        Put16(std, uint16_t(s.papx.size() + 2));
        Put16(std, 0);
        std.insert(std.end(), s.papx.begin(), s.papx.end());
        // The character list must start at an even offset. The pad byte is not counted in the
        // size, so a reader has to work it out for itself.
        if (std.size() % 2) std.push_back(0);
    }
    Put16(std, uint16_t(s.chpx.size()));
    std.insert(std.end(), s.chpx.begin(), s.chpx.end());
    return std;
}

// A style sheet: cbStshi (when the version stores it), the STSHI and the STDs.
std::vector<uint8_t> Stsh(const std::vector<TStd>& styles, uint16_t cbStshi = 18,
                          uint16_t defaultFont = 0, bool withLength = true) {
    std::vector<uint8_t> out;
    // Without a stored length the first word is just zero, and the STSHI still starts after it.
    Put16(out, withLength ? cbStshi : 0);
    std::vector<uint8_t> stshi;
    Put16(stshi, uint16_t(styles.size()));
    // The size of the base part, which must match the five words StdBytes writes before the name.
    Put16(stshi, 10);
    for (int i = 0; i < 4; ++i)
        Put16(stshi, 0);
    // The three default fonts stand at bytes 12, 14 and 16 of the STSHI: the chosen one, then 7
    // and 8.
    Put16(stshi, defaultFont);
    Put16(stshi, 7);
    Put16(stshi, 8);
    // Cuts as well as extends. 12 bytes leave out the three fonts, and 4 leave just the style
    // count and the base size.
    stshi.resize(cbStshi, 0);
    out.insert(out.end(), stshi.begin(), stshi.end());
    for (const TStd& s : styles) {
        const std::vector<uint8_t> std = StdBytes(s);
        // The stored length leaves out the pad byte added below, which puts the next STD at an
        // even offset.
        Put16(out, uint16_t(std.size()));
        out.insert(out.end(), std.begin(), std.end());
        if (std.size() % 2) out.push_back(0);
    }
    return out;
}

// Tests often pass a temporary, so the bytes are gone once the statement ends and later queries
// depend on what the constructor took from them. A font table of 4 makes font numbers 0 to 3
// valid.
CWordStyleSheet Read(const std::vector<uint8_t>& stsh, uint16_t nFib = kNFib97, int fonts = 4) {
    return CWordStyleSheet(stsh.data(), stsh.size(), nFib, 720, fonts, kDefaultParaIndex,
                           kDefaultCharIndex);
}

// The error code from reading the sheet, or 0 when it reads without an exception. The code is
// taken before the exception is released.
int32_t CodeOf(const std::vector<uint8_t>& stsh, uint16_t nFib = kNFib97) {
    try {
        Read(stsh, nFib);
    } catch (CException* e) {
        const int32_t code = CodeOfException(e);
        e->Release();
        return code;
    }
    return 0;
}

const std::vector<uint8_t> kBold = {0x35, 0x08, 0x01};
// Sizes are in half points, so 24 is 12 points.
const std::vector<uint8_t> kSize24 = {0x43, 0x4A, 24, 0};

TEST(WordStyleSheetTest, ReadsStylesWithNamesAndKinds) {
    const auto sheet = Read(Stsh({{1, kIstdNil, u"Normal", {}, kSize24},
                                  {2, kIstdNil, u"Strong", {}, kBold},
                                  EmptyStd(),
                                  {1, 0, u"", {0x03, 0x24, 0x01}, {}}}));
    EXPECT_EQ(sheet.StyleCount(), 4);
    EXPECT_EQ(sheet.NameOf(0), u"Normal");
    EXPECT_EQ(sheet.NameOf(1), u"Strong");
    EXPECT_EQ(sheet.NameOf(3), u"");
    EXPECT_EQ(sheet.KindOf(0), kStyleKindParagraph);
    EXPECT_EQ(sheet.KindOf(1), kStyleKindCharacter);
    // The empty slot counts as a style but has neither kind nor base.
    EXPECT_EQ(sheet.KindOf(2), 0);
    EXPECT_EQ(sheet.BaseOf(2), kIstdNil);
    EXPECT_EQ(sheet.Record(3).para.pap.jc, 1);
    EXPECT_EQ(sheet.Record(3).chp.hps, 24) << "inherited from Normal";
    // Slots 1 and 2 are the 7 and 8 that Stsh writes. Slot 0 would be its defaultFont argument.
    EXPECT_EQ(sheet.DefaultFont(1), 7);
    EXPECT_EQ(sheet.DefaultFont(2), 8);
}

TEST(WordStyleSheetTest, OldVersionsHaveNoStshiLength) {
    // nFib 66: the two bytes at the start are not cbStshi; the STDs start 4 bytes after them.
    std::vector<uint8_t> stsh = Stsh({{1, kIstdNil, u"Normal", {}, kSize24}}, 4, 0, false);
    const auto sheet = Read(stsh, 66);
    EXPECT_EQ(sheet.StyleCount(), 1);
    EXPECT_EQ(sheet.NameOf(0), u"Normal");
    // An STSHI of four bytes ends before the default fonts.
    EXPECT_EQ(sheet.DefaultFont(0), 0);
}

TEST(WordStyleSheetTest, ShortStshiLeavesTheDefaultFontsZero) {
    // 12 bytes end exactly where the first default font would start.
    const auto sheet = Read(Stsh({{1, kIstdNil, u"Normal", {}, {}}}, 12));
    EXPECT_EQ(sheet.DefaultFont(0), 0);
    EXPECT_EQ(sheet.DefaultFont(1), 0);
    EXPECT_EQ(sheet.DefaultFont(2), 0);
}

TEST(WordStyleSheetTest, CharacterExceptionsAfterAnOddParagraphListStartALaterByte) {
    // A paragraph UPX of odd length (istd and sprmPJc: 5 bytes) is followed by a pad byte.
    const auto sheet = Read(Stsh({{1, kIstdNil, u"Normal", {0x03, 0x24, 0x02}, kBold}}));
    EXPECT_EQ(sheet.Record(0).para.pap.jc, 2);
    // If the pad byte were not skipped, the list's size would be read one byte early as 0x0300
    // instead of 3, and the bold modifier would be lost.
    EXPECT_NE(sheet.Record(0).chp.flags0 & kChpBold, 0);
}

TEST(WordStyleSheetTest, RootParagraphStylesTakeTheDefaultFont) {
    // Font 3 is the last one in the table of four that Read announces, so it is accepted.
    const auto sheet = Read(Stsh({{1, kIstdNil, u"Normal", {}, {}}}, 18, 3));
    const TWordCharProps& chp = sheet.Record(0).chp;
    EXPECT_EQ(chp.ftcAscii, 3);
    EXPECT_EQ(chp.maskA & (kChpMaskFtcAscii | kChpMaskHps), kChpMaskFtcAscii | kChpMaskHps);
    // A default font beyond the font table is not given.
    const auto none = Read(Stsh({{1, kIstdNil, u"Normal", {}, {}}}, 18, 9));
    EXPECT_EQ(none.Record(0).chp.ftcAscii, 0);
    EXPECT_EQ(none.Record(0).chp.maskA & (kChpMaskFtcAscii | kChpMaskHps),
              kChpMaskFtcAscii | kChpMaskHps)
        << "a root style counts font and size as set whatever it has";
}

TEST(WordStyleSheetTest, CharacterStylesWithoutBaseInheritFromNormal) {
    const auto sheet = Read(Stsh({{1, kIstdNil, u"Normal", {}, kSize24},
                                  {2, kIstdNil, u"Emphasis", {}, {0x36, 0x08, 0x01}}}));
    const TWordStyleRecord& r = sheet.Record(1);
    // The character style names no base, yet it gets the size of style 0 and adds its own italic.
    EXPECT_EQ(r.chp.hps, 24);
    EXPECT_NE(r.chp.flags0 & kChpItalic, 0);
    EXPECT_EQ(r.reference.hps, 24);
}

TEST(WordStyleSheetTest, StylesInheritInNumberOrder) {
    // Style 1 is based on style 2, which comes later: it sees style 2 as read.
    const auto sheet = Read(Stsh({{1, kIstdNil, u"Normal", {}, kSize24},
                                  {1, 2, u"A", {}, {}},
                                  {1, 0, u"B", {0x03, 0x24, 0x03}, {}}}));
    // The modifiers of the styles are read first, and inheriting follows in number order. Style 1
    // therefore gets the 3 that style 2 set itself, but not the size that style 2 takes from
    // Normal a step later.
    EXPECT_EQ(sheet.Record(1).para.pap.jc, 3);
    EXPECT_EQ(sheet.Record(2).chp.hps, 24);
    EXPECT_EQ(sheet.Record(1).chp.hps, 0) << "style 2 had no size when style 1 inherited";
}

TEST(WordStyleSheetTest, BaseLoopsAndWildBasesEndAtTheDefault) {
    // A and B are based on each other, and C on number 0xFFE, which the sheet does not have.
    const auto sheet = Read(Stsh(
        {{1, 1, u"A", {0x03, 0x24, 0x01}, {}}, {1, 0, u"B", {}, {}}, {1, 0xFFE, u"C", {}, {}}}));
    // B inherits once from A and gets its justification. The loop is not followed round again.
    EXPECT_EQ(sheet.Record(1).para.pap.jc, 1);
    EXPECT_EQ(sheet.Record(2).para.pap.jc, 0);
}

TEST(WordStyleSheetTest, QueriesOutsideTheSheetAnswerTheDefaults) {
    auto sheet = Read(Stsh({{1, kIstdNil, u"Normal", {}, {}}, {2, 0, u"C", {}, {}}, EmptyStd()}));
    sheet.SetStyleIndices(0, 40, 41);
    sheet.SetStyleIndices(1, kDefaultParaIndex, 42);
    EXPECT_EQ(sheet.ParaStyleIndex(0), 40);
    EXPECT_EQ(sheet.CharStyleIndex(0), 41);
    // A character style has no paragraph style of its own, so its paragraph index is set to the
    // default.
    EXPECT_EQ(sheet.ParaStyleIndex(1), kDefaultParaIndex);
    EXPECT_EQ(sheet.CharStyleIndex(1), 42);
    // 2 is the empty slot and 3 the first number past the end. The others check that negative and
    // large numbers are not used to reach into the sheet.
    for (int32_t istd : {-1, 2, 3, 4096, 70000}) {
        EXPECT_EQ(sheet.ParaStyleIndex(istd), kDefaultParaIndex) << istd;
        EXPECT_EQ(sheet.CharStyleIndex(istd), kDefaultCharIndex) << istd;
    }
    EXPECT_EQ(sheet.DefaultTabWidth(), 720);
}

TEST(WordStyleSheetTest, RecordsForTheTextAccess) {
    const auto sheet = Read(Stsh(
        {{1, kIstdNil, u"Normal", {0x03, 0x24, 0x01}, kSize24}, {2, 0, u"Strong", {}, kBold}}));
    TWordParaProps para;
    // Reset gives the record known values first, so what is checked below comes from the sheet.
    para.Reset();
    sheet.GetParaRecord(0, para);
    EXPECT_EQ(para.pap.jc, 1);
    // The justification is handed over without its mask bit, so the record does not claim it as
    // set directly in the text.
    EXPECT_EQ(para.papMaskA, 0u);
    TWordCharProps chp;
    chp.Reset();
    sheet.GetCharRecord(1, chp);
    EXPECT_NE(chp.flags0 & kChpBold, 0);
    // Strong sets bold alone. Its size comes from Normal, its base.
    EXPECT_EQ(chp.hps, 24);
    chp.Reset();
    // 99 is a marker: style 5 does not exist, so the record must come back untouched. The nil
    // style number is different and gives Normal's properties.
    chp.hps = 99;
    sheet.GetCharRecord(5, chp);
    EXPECT_EQ(chp.hps, 99) << "left as it was";
    sheet.GetCharRecord(kIstdNil, chp);
    EXPECT_EQ(chp.hps, 24);
}

TEST(WordStyleSheetTest, LongNamesAreSkippedWithinTheStd) {
    TStd longName{1, kIstdNil, std::u16string(254, u'x'), {0x03, 0x24, 0x02}, {}};
    const auto sheet = Read(Stsh({longName, {1, kIstdNil, u"Next", {}, {}}}));
    // The long name is dropped but its style is kept, and the following style is still found at
    // its right place.
    EXPECT_EQ(sheet.NameOf(0), u"");
    EXPECT_EQ(sheet.NameOf(1), u"Next");
    // A name count that reaches past its STD reads nothing past it.
    std::vector<uint8_t> stsh = Stsh({{1, kIstdNil, u"Ab", {}, {}}});
    // Byte 32 is the low byte of the name count, after 2 bytes of length, 18 of STSHI, 2 of STD
    // length and 10 of base part. It now claims 200 characters where there are two.
    stsh[2 + 18 + 2 + 10] = 200;
    const auto cut = Read(stsh);
    EXPECT_EQ(cut.NameOf(0), u"");
}

TEST(WordStyleSheetTest, DamagedSheetsAreReported) {
    EXPECT_EQ(CodeOf({}), kWordErrorDamaged) << "lcbStshf 0";
    std::vector<uint8_t> stsh = Stsh({{1, kIstdNil, u"Normal", {}, kSize24}});
    // Three bytes short, the sheet ends inside its last STD, whose stored length still promises
    // them.
    EXPECT_EQ(CodeOf(std::vector<uint8_t>(stsh.begin(), stsh.end() - 3)), kWordErrorDamaged);
    std::vector<uint8_t> many = stsh;
    // Bytes 2 and 3 are the style count, which becomes 65535.
    many[2] = 0xFF;
    many[3] = 0xFF;
    EXPECT_EQ(CodeOf(many), kWordErrorDamaged) << "a style count the bytes cannot hold";
    std::vector<uint8_t> wideStshi = stsh;
    // The STSHI now claims 240 bytes, while the whole sheet has 58.
    wideStshi[0] = 0xF0;
    EXPECT_EQ(CodeOf(wideStshi), kWordErrorDamaged);
}

TEST(WordStyleSheetTest, PlaceAndBytesFromTheFibAndTableStream) {
    std::vector<uint8_t> fib(0x200, 0);
    // The reader takes the version at offset 2, the sheet's position at 0xA2 and its length at
    // 0xA6.
    fib[2] = 0xC1;
    fib[0xA2] = 0x10;
    fib[0xA6] = 0x20;
    const TWordStshPlace place = ReadStshPlace(fib.data(), fib.size());
    EXPECT_EQ(place.nFib, 0xC1);
    EXPECT_EQ(place.fcStshf, 0x10u);
    EXPECT_EQ(place.lcbStshf, 0x20u);
    // 0x30 bytes are exactly position 0x10 plus length 0x20, so the sheet just fits. The short
    // stream below lacks the last byte.
    std::vector<uint8_t> table(0x30, 0xAB);
    TPtrStream stream(table.data(), int32_t(table.size()), false);
    EXPECT_EQ(ReadStshBytes(stream, place).size(), 0x20u);
    TPtrStream shortStream(table.data(), 0x2F, false);
    try {
        ReadStshBytes(shortStream, place);
        // Reached only when nothing was thrown, so a read that wrongly succeeds fails the test.
        ADD_FAILURE() << "a short table stream was read";
    } catch (CException* e) {
        EXPECT_EQ(CodeOfException(e), kWordErrorDamaged);
        e->Release();
    }
    try {
        // 0xA0 bytes end before the sheet's position at 0xA2.
        ReadStshPlace(fib.data(), 0xA0);
        ADD_FAILURE() << "a short FIB was read";
    } catch (CException* e) {
        EXPECT_EQ(CodeOfException(e), kWordErrorDamaged);
        e->Release();
    }
}

// ---- linking and merging the styles made for a sheet ----

class WordStyleLinkTest : public KernelTest {
protected:
    // The style classes are registered before the list makes styles of them. The two default
    // styles come first and have no base, and the tests hang other styles on them.
    void SetUp() override {
        KernelTest::SetUp();
        CStyleList::RegisterClass();
        CTextStyles::RegisterClass();
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        document = new CMivoDocument;
        styles = new CTextStyles(nullptr, nullptr, 0, 0);
        styles->SetStyleDocument(document);
        defaultPara = AddStyle(kCParaStyleClassTag, u"Default", 0);
        defaultChar = AddStyle(kCCharStyleClassTag, u"Default Characters", 0);
    }
    // The styles refer to the document through SetStyleDocument, so they are released before it.
    void TearDown() override {
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // Makes a named style and returns its index. A base of 0 means none. The tests count on a new
    // style having one use, that of its name.
    uint16_t AddStyle(uint32_t kind, const char16_t* name, int32_t base) {
        CStr n(name);
        return uint16_t(styles->AddStyleElement(kind, base, &n, nullptr, 0));
    }
    // Points a property of one style at another style: the value is a reference to the style, and
    // the target is the index of the style being changed.
    void Set(uint16_t index, uint32_t tag, uint16_t to) {
        TValue value(kTypeTextStyleReference, to);
        TValue target(kTypeIndex, index);
        EXPECT_GE(styles->SetProperty(tag, &value, &target), 0);
    }
    // The byte buffer ends with this call, so the returned sheet cannot lean on it. With a font
    // table of 0 no default font is valid.
    CWordStyleSheet Sheet(const std::vector<TStd>& stds) {
        const std::vector<uint8_t> stsh = Stsh(stds);
        return CWordStyleSheet(stsh.data(), stsh.size(), kNFib97, 720, 0, defaultPara, defaultChar);
    }
    // The index must belong to a living style, since the pointer is used unchecked.
    int32_t BaseOf(uint16_t index) { return styles->StyleAt(index, 0)->BasedUpon(); }

    CMivoDocument* document = nullptr;
    CTextStyles* styles = nullptr;
    uint16_t defaultPara = 0;
    uint16_t defaultChar = 0;
};

TEST_F(WordStyleLinkTest, StylesAreBasedAsInWordAndEqualOnesMerged) {
    // The document has a Normal already, as the import will make it.
    const uint16_t existing = AddStyle(kCParaStyleClassTag, u"Normal", defaultPara);
    // Merging needs equal styles. With this character style and the default paragraph style as
    // base, the existing Normal matches what linking makes of the new one.
    Set(existing, kParaPropCharStyle, defaultChar);
    // Taken before the sheet exists, so the checks below measure just the use the sheet adds.
    const int32_t existingUses = styles->UseCountAt(existing);
    const uint16_t normal = AddStyle(kCParaStyleClassTag, u"Normal", 0);
    const uint16_t heading = AddStyle(kCParaStyleClassTag, u"Heading", 0);
    const uint16_t emphasis = AddStyle(kCCharStyleClassTag, u"Emphasis", 0);
    const uint16_t strong = AddStyle(kCCharStyleClassTag, u"Strong", 0);
    {
        // The heading comes first and waits for its base.
        auto sheet = Sheet({{1, 2, u"Heading", {}, {}},
                            {2, 3, u"Strong", {}, {}},
                            {1, kIstdNil, u"Normal", {}, {}},
                            {2, kIstdNil, u"Emphasis", {}, {}}});
        // The sheet's numbers are tied to the styles made above. A paragraph style gets the
        // default as its character index, and a character style the default as its paragraph
        // index.
        sheet.SetStyleIndices(0, heading, defaultChar);
        sheet.SetStyleIndices(1, defaultPara, strong);
        sheet.SetStyleIndices(2, normal, defaultChar);
        sheet.SetStyleIndices(3, defaultPara, emphasis);
        // Heading is number 0 but its base is number 2, so it cannot be finished until Normal has
        // been linked and merged.
        sheet.LinkBaseStyles(styles);
        EXPECT_EQ(sheet.ParaStyleIndex(2), existing);
        EXPECT_FALSE(styles->Elements()->ElementValid(normal)) << "merged away";
        EXPECT_EQ(sheet.ParaStyleIndex(0), heading);
        // The base is the Normal that survived. Linking Heading before the merge would have left
        // it on a style that is gone.
        EXPECT_EQ(BaseOf(heading), existing);
        EXPECT_EQ(sheet.CharStyleIndex(1), strong);
        EXPECT_EQ(BaseOf(strong), emphasis);
        EXPECT_EQ(sheet.CharStyleIndex(3), emphasis);
        // A style without a Word base is hung on the default of its kind.
        EXPECT_EQ(BaseOf(emphasis), defaultChar);
        // The sheet holds one use of each style it stands for.
        EXPECT_EQ(styles->UseCountAt(existing), existingUses + 1);
        // One use for the style's name and one for the sheet.
        EXPECT_EQ(styles->UseCountAt(heading), 2);
        EXPECT_EQ(styles->UseCountAt(strong), 2);
    }
    // The sheet went at the end of the block and gave its uses back.
    EXPECT_EQ(styles->UseCountAt(existing), existingUses);
    EXPECT_EQ(styles->UseCountAt(heading), 1);
    EXPECT_EQ(styles->UseCountAt(strong), 1);
}

// Styles whose Word bases form a loop never get done: the passes end, the styles keep their
// indexes and the sheet holds no use of them.
TEST_F(WordStyleLinkTest, BaseLoopsEndThePasses) {
    const uint16_t a = AddStyle(kCParaStyleClassTag, u"A", 0);
    const uint16_t b = AddStyle(kCParaStyleClassTag, u"B", 0);
    // A and B are based on each other, and the third style on itself. The third is given no index,
    // so it answers the default.
    auto sheet = Sheet({{1, 1, u"A", {}, {}}, {1, 0, u"B", {}, {}}, {1, 2, u"Self", {}, {}}});
    sheet.SetStyleIndices(0, a, defaultChar);
    sheet.SetStyleIndices(1, b, defaultChar);
    sheet.LinkBaseStyles(styles);
    EXPECT_EQ(sheet.ParaStyleIndex(0), a);
    EXPECT_EQ(sheet.ParaStyleIndex(1), b);
    EXPECT_EQ(sheet.ParaStyleIndex(2), defaultPara);
    // Still the one use of the name: a style that was never finished is not taken by the sheet.
    EXPECT_EQ(styles->UseCountAt(a), 1);
    EXPECT_EQ(styles->UseCountAt(b), 1);
}

// ---- the document's own styles made of a sheet ----

// A sheet of a root Normal, a Heading based on it, a character style and a nameless paragraph
// style, read as the import reads one (no program style stands for a Word style yet).
CWordStyleSheet ImportSheet() {
    const std::vector<uint8_t> stsh =
        Stsh({{1, kIstdNil, u"Normal", {}, {0x43, 0x4A, 24, 0}},
              {1, 0, u"Heading", {0x03, 0x24, 0x01}, {0x35, 0x08, 0x01}},
              {2, kIstdNil, u"Emphasis", {}, {0x36, 0x08, 0x01}},
              {1, 0, u"", {0x03, 0x24, 0x02}, {}}});
    // Both default indices are 0, so a Word style that gets no program style is seen by its index
    // of 0.
    return CWordStyleSheet(stsh.data(), stsh.size(), kNFib97, 720, 0, 0, 0);
}

TEST_F(WordStyleLinkTest, NamedStylesAreMadeAsTheOptionsAskWithTheirBasesAndNames) {
    struct TCase {
        uint32_t options;
        bool paraStyles, charStyles;
    };
    const TCase cases[] = {
        {kStyleOptionCreate | kStyleOptionCharStyles | kStyleOptionParaStyles, true, true},
        {kStyleOptionCreate | kStyleOptionParaStyles, true, false},
        {kStyleOptionCreate | kStyleOptionCharStyles, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.options);
        // The test framework sets up once for the whole test, so the fixture is rebuilt by hand to
        // start each case with no styles left from the one before.
        TearDown();
        SetUp();
        // Looks in the list that is current when it is called. A result of zero or less means
        // there is no such style.
        const auto named = [&](const std::u16string& name, uint32_t kind) {
            return styles->FindNamedStyle(CStr(name.c_str()), kind);
        };
        // Declared outside the block because the use counts are checked after the sheet is gone.
        int32_t heading = 0, normal = 0, emphasis = 0, headingChars = 0;
        {
            CWordStyleSheet sheet = ImportSheet();
            sheet.CreateStyles(styles, nullptr, 0, nullptr, c.options);
            normal = named(u"Normal", kCParaStyleClassTag);
            heading = named(u"Heading", kCParaStyleClassTag);
            emphasis = named(u"Emphasis", kCCharStyleClassTag);
            EXPECT_EQ(heading > 0, c.paraStyles);
            EXPECT_EQ(normal > 0, c.paraStyles);
            EXPECT_EQ(emphasis > 0, c.charStyles);
            // When paragraph styles are not asked for, the sheet answers its default, 0.
            EXPECT_EQ(sheet.ParaStyleIndex(1), c.paraStyles ? heading : 0);
            EXPECT_EQ(sheet.ParaStyleIndex(3), 0) << "a nameless style gets none";
            EXPECT_EQ(sheet.CharStyleIndex(3), 0);
            EXPECT_LE(named(std::u16string(u"Heading") + char16_t(0xE837), kCParaStyleClassTag), 0)
                << "no pending name is left";
            // Heading is a paragraph style, but its character properties become a character style
            // of their own when the options ask for character styles.
            headingChars = sheet.CharStyleIndex(1);
            EXPECT_EQ(headingChars > 0, c.charStyles);
            if (c.paraStyles) {
                auto* h =
                    static_cast<CParaStyle*>(styles->TextStyleAt(heading, kCParaStyleClassTag));
                ASSERT_NE(h, nullptr);
                // The base in the document follows the base in Word.
                EXPECT_EQ(h->BasedUpon(), normal);
            }
            if (c.charStyles) {
                auto* chars = static_cast<CCharStyle*>(
                    styles->TextStyleAt(headingChars, kCCharStyleClassTag));
                ASSERT_NE(chars, nullptr);
                EXPECT_TRUE(chars->GetBold());
                // 24 half points are 12 points, held as 16.16 fixed point. Heading sets bold
                // alone, so the size has to come from Normal.
                EXPECT_EQ(chars->GetSize(), 12 << 16) << "Normal's size through the base";
                CStr name;
                ASSERT_TRUE(chars->Name(&name)) << "a paragraph style's own, of its name";
                EXPECT_EQ(name.ToUTF16(), u"Heading");
                // The character styles of the two paragraph styles are chained in the same way as
                // the paragraph styles.
                EXPECT_EQ(chars->BasedUpon(), sheet.CharStyleIndex(0));
                auto* e =
                    static_cast<CCharStyle*>(styles->TextStyleAt(emphasis, kCCharStyleClassTag));
                ASSERT_NE(e, nullptr);
                EXPECT_TRUE(e->GetItalic());
            }
            if (c.paraStyles && c.charStyles) {
                auto* h =
                    static_cast<CParaStyle*>(styles->TextStyleAt(heading, kCParaStyleClassTag));
                // With both kinds made, the paragraph style must refer to the character style made
                // from the same Word style.
                EXPECT_EQ(h->CharStyleCache(),
                          styles->TextStyleAt(headingChars, kCCharStyleClassTag));
            }
        }
        // Once the sheet is gone each style keeps the one use of its name, and a paragraph
        // style's character style also the one its paragraph style holds.
        if (c.paraStyles) {
            EXPECT_EQ(styles->UseCountAt(heading), 1);
        }
        if (c.charStyles) {
            EXPECT_EQ(styles->UseCountAt(emphasis), 1);
            // One use for its name and, when paragraph styles were made too, one held by Heading.
            EXPECT_EQ(styles->UseCountAt(headingChars), c.paraStyles ? 2 : 1);
        }
    }
}

} // namespace
