// Word's character and paragraph records as direct formatting on the receiving document's text
// styles, and the styles a Word text access answers for its blocks.
#include "extensions/tests/wordio97/word97_fixture.h"
#include "extensions/wordio97/word_conversions.h"

#include "calc/format/format_list.h"
#include "components/styles/draw_styles.h"
#include "core/strings/str.h"
#include "components/values/scaled_value.h"
#include "core/kernel/value.h"
#include "extensions/wordio97/word97_language_list.h"
#include "extensions/wordio97/word97_ranges.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word_style_sheet.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "text/style_records/para_records.h"
#include "word/word_text_access.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace word97_text_styles_test {

using namespace Word97;
using namespace Word97Fixture;

// Checks what a Word formatting record turns into once it reaches the receiving document's text
// styles. SetUp makes a document and a style sheet without styles. Some tests then fill a
// character or paragraph record and call ToTextStyle. Others build a small Word file and step
// through it with a TWord97HeaderHandler and an XWord97MainTextAccess on top of it. The style
// indexes that come back are read through the helpers below, and a test gives back the indexes it
// got with DeleteAt before it ends.
class Word97TextStylesTest : public DocumentFileTest {
public:
    Word97TextStylesTest() : DocumentFileTest("styles.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        styles = document->TextStyles();
        // A sheet of no styles: every Word style formats on the document's defaults.
        const uint8_t stsh[] = {18, 0, 1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        sheet = std::make_unique<CWordStyleSheet>(stsh, sizeof stsh, 193, 720, 0, 0, 0);
    }
    void TearDown() override {
        // Let go here because members are destroyed only after TearDown has returned, when the
        // base fixture's part is already taken down.
        sheet.reset();
        DocumentFileTest::TearDown();
    }
    // A property of the style at the index: its answer and value.
    int32_t Property(int32_t index, uint32_t classTag, uint32_t tag, TValue* out) {
        CStyle* style = styles->TextStyleAt(index, classTag);
        // With no style at the index the answer is -1, which differs from the 0 the helpers
        // expect, so a bad index shows up as a failed read.
        return style ? style->GetProperty(tag, out, nullptr, false) : -1;
    }
    // Copies a property's value out as a T, which must be plain bytes because memcpy fills it. A
    // failed read is recorded as a test failure but does not stop the test.
    template <class T>
    T Record(int32_t index, uint32_t classTag, uint32_t tag) {
        TValue value;
        T out{};
        EXPECT_EQ(Property(index, classTag, tag, &value), 0) << std::hex << tag;
        // An inline value keeps its bytes in the payload itself, so no more than the smaller of
        // the two sizes is copied and a larger T keeps zeros at its end. Any other value keeps an
        // address there, which is followed only if it is not null and the size covers a whole T;
        // otherwise the result stays zero.
        if (IsInlineType(value.Type()))
            std::memcpy(static_cast<void*>(&out), &value.payload,
                        std::min(sizeof out, sizeof value.payload));
        else if (value.payload && value.size >= int16_t(sizeof out))
            std::memcpy(&out, reinterpret_cast<const void*>(value.payload), sizeof out);
        return out;
    }
    // The tab stops of a paragraph style.
    std::vector<TRTabInfo> Tabs(int32_t index) {
        TValue value;
        EXPECT_EQ(Property(index, kCParaStyleClassTag, kParaPropTabs, &value), 0);
        std::vector<TRTabInfo> out;
        // Anything but a filled tab list gives no stops, so the payload is never followed as an
        // address of tab records when it is something else.
        if (value.Type() != kTypeTabList || !value.payload || value.size <= 0) return out;
        // The value's size is in bytes, so the division gives the number of whole records.
        out.resize(size_t(value.size) / sizeof(TRTabInfo));
        std::memcpy(out.data(), reinterpret_cast<const void*>(value.payload),
                    out.size() * sizeof(TRTabInfo));
        return out;
    }
    // The line spacing of a paragraph style as its kind and amount.
    TRLineInfo LineSpacing(int32_t index) {
        // The spacing is a measure with two readings: an absolute one in points and a relative one
        // in lines. Both are 16.16 fixed point, so 0x18000 is 15 points' kind of scale only when
        // absolute, and one and a half lines when relative.
        const auto m = Record<TMeasureValue>(index, kCParaStyleClassTag, kParaPropLineSpacing);
        return m.choice == kMeasureAbsolute ? TRLineInfo{kSpacingPoints, m.absolute}
                                            : TRLineInfo{kSpacingFraction, m.relative};
    }
    // Reads the low 32 bits of the payload as a signed number. The sizes, indents and added spaces
    // read this way are 16.16 fixed point: 36 points is 36 << 16.
    int32_t Fixed(int32_t index, uint32_t classTag, uint32_t tag) {
        TValue value;
        EXPECT_EQ(Property(index, classTag, tag, &value), 0) << std::hex << tag;
        return int32_t(value.payload);
    }
    // For properties that answer one of the style codes, such as alignment, case or underline; the
    // code is taken through GetEnumeration and not from the raw payload.
    uint32_t Code(int32_t index, uint32_t classTag, uint32_t tag) {
        TValue value;
        EXPECT_EQ(Property(index, classTag, tag, &value), 0) << std::hex << tag;
        return uint32_t(value.GetEnumeration());
    }

    CMivoDocument* document = nullptr;
    CTextStyles* styles = nullptr;
    std::unique_ptr<CWordStyleSheet> sheet;
};

// Each case pairs a function that sets a field together with its mask bit, which marks the field
// as set, with one that reads the finished style. The default style's size is taken before the
// cases and compared after them, because a variant must be a style of its own and not an edit of
// the shared default.
TEST_F(Word97TextStylesTest, ACharacterRecordBecomesAVariantOfTheDefaultStyle) {
    const int32_t plain = styles->DefaultCharStyle();
    const int32_t plainSize = Fixed(plain, kCCharStyleClassTag, kCharPropSize);
    const struct {
        const char* what;
        std::function<void(TWordCharProps&)> set;
        std::function<void(Word97TextStylesTest&, int32_t)> check;
    } cases[] = {
        {"hps 21 is 10.5 points",
         [](TWordCharProps& r) {
             r.hps = 21;
             r.maskA |= kChpMaskHps;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             // hps counts half points and the style 16.16 points: 21 / 2 is 10.5, and 10.5 * 65536
             // is 0xA8000.
             EXPECT_EQ(t.Fixed(s, kCCharStyleClassTag, kCharPropSize), 0xA8000);
         }},
        {"bold and italic are style bits",
         [](TWordCharProps& r) {
             r.flags0 = kChpBold | kChpItalic;
             r.maskA |= kChpMaskFlags0;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             const auto bits =
                 t.Record<TOnOffStyleBits>(s, kCCharStyleClassTag, kCharPropStyleBits);
             // Masked to the two bits under test, so other bits that are on do not matter.
             EXPECT_EQ(bits.on & (kStyleBold | kStyleItalic), kStyleBold | kStyleItalic);
         }},
        {"capitals",
         [](TWordCharProps& r) {
             r.flags0 = kChpCaps;
             r.maskA |= kChpMaskFlags0;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             // Capitals come from the same flags0 word and mask bit as bold and italic, but the
             // style answers them as its case property and not as a style bit.
             EXPECT_EQ(t.Code(s, kCCharStyleClassTag, kCharPropCase), kCodeAllCaps);
         }},
        {"kul 2 underlines words",
         [](TWordCharProps& r) {
             r.SetKul(2);
             r.maskA |= kChpMaskKul;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             EXPECT_EQ(t.Code(s, kCCharStyleClassTag, kCharPropUnderline), kCodeUnderline);
             // Underlining words takes two properties: the code gives the underline and this bit
             // limits it to words. The code alone would not show that the limit was kept.
             const auto bits =
                 t.Record<TOnOffStyleBits>(s, kCCharStyleClassTag, kCharPropStyleBits);
             EXPECT_TRUE(bits.on & kStyleWordUnderline);
         }},
        {"kul 3 is double",
         [](TWordCharProps& r) {
             r.SetKul(3);
             r.maskA |= kChpMaskKul;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             EXPECT_EQ(t.Code(s, kCCharStyleClassTag, kCharPropUnderline), kCodeDoubleUnderline);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWordCharacterStyle chars;
        // Both records start from Reset, so the field the case sets is the one difference between
        // them.
        chars.current.Reset();
        chars.reference.Reset();
        c.set(chars.current);
        // The last argument asks for only what the record sets. The sheet has no styles, so the
        // variant is made on the document's default.
        const int16_t made = chars.ToTextStyle(styles, *sheet, nullptr, 0, nullptr, 0, true);
        // Stops the test here, since the check and DeleteAt below need a real index and 0 is not
        // one.
        ASSERT_GT(made, 0);
        EXPECT_NE(made, plain) << "the default style itself is never changed";
        c.check(*this, made);
        styles->DeleteAt(made);
    }
    EXPECT_EQ(Fixed(plain, kCCharStyleClassTag, kCharPropSize), plainSize);
    styles->DeleteAt(plain);
}

TEST_F(Word97TextStylesTest, WithOnlySetNothingSetLeavesTheStyleAsItIs) {
    const int32_t plain = styles->DefaultCharStyle();
    CWordCharacterStyle chars;
    chars.current.Reset();
    chars.reference.Reset();
    // Bold off where the style is not bold either: nothing to clear.
    chars.current.maskA = kChpMaskFlags0;
    const int16_t made = chars.ToTextStyle(styles, *sheet, nullptr, 0, nullptr, 0, true);
    // With no difference from the default there is no variant to make, and the default's own index
    // comes back.
    EXPECT_EQ(made, plain);
    // Here both variables hold the same index, but two calls handed it out, so it is given back
    // twice.
    styles->DeleteAt(made);
    styles->DeleteAt(plain);
}

// The paragraph counterpart of the character cases, with the same pairs of set and check.
// Distances in the record are in twips, 20 to a point, and the style answers 16.16 points.
TEST_F(Word97TextStylesTest, AParagraphRecordBecomesAVariantOfTheDefaultStyle) {
    const int32_t plain = styles->DefaultParaStyle();
    const struct {
        const char* what;
        std::function<void(TWordParaProps&)> set;
        std::function<void(Word97TextStylesTest&, int32_t)> check;
    } cases[] = {
        {"jc 3 is justified",
         [](TWordParaProps& r) {
             r.pap.jc = 3;
             r.papMaskA |= kPapMaskJc;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             EXPECT_EQ(t.Code(s, kCParaStyleClassTag, kParaPropAlignment), kCodeJustified);
         }},
        {"jc 4 is left",
         [](TWordParaProps& r) {
             r.pap.jc = 4;
             r.papMaskA |= kPapMaskJc;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             EXPECT_EQ(t.Code(s, kCParaStyleClassTag, kParaPropAlignment), kCodeLeft);
         }},
        {"a page break before is the next page",
         [](TWordParaProps& r) {
             r.pap.fPageBreakBefore = 1;
             r.papMaskA |= kPapMaskPageBreakBefore;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             EXPECT_EQ(t.Code(s, kCParaStyleClassTag, kParaPropBreakBefore), kCodeNextPage);
         }},
        {"a page break before in a section of two columns is left out",
         [](TWordParaProps& r) {
             r.pap.fPageBreakBefore = 1;
             // The alignment is there to give the style something to differ in. With the break
             // left out and nothing else set, the result could be the default style, and the check
             // below that it is not would fail.
             r.pap.jc = 1;
             r.papMaskA |= kPapMaskPageBreakBefore | kPapMaskJc;
             // ccolM1 is the number of columns less one, so 1 means two columns.
             r.sep.ccolM1 = 1;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             EXPECT_NE(t.Code(s, kCParaStyleClassTag, kParaPropBreakBefore), kCodeNextPage);
         }},
        {"left 720 and first -360 are 36 and 18 points",
         [](TWordParaProps& r) {
             r.pap.dxaLeft = 720;
             r.pap.dxaLeft1 = -360;
             r.papMaskA |= kPapMaskDxaLeft | kPapMaskDxaLeft1;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             EXPECT_EQ(t.Fixed(s, kCParaStyleClassTag, kParaPropLeftIndent), 36 << 16);
             // The record's first-line indent is relative to the left one, the style's is not: 720
             // - 360 is 360 twips, or 18 points. Converting -360 alone would give -18.
             EXPECT_EQ(t.Fixed(s, kCParaStyleClassTag, kParaPropFirstIndent), 18 << 16);
         }},
        {"360 multiple is one and a half lines",
         [](TWordParaProps& r) {
             r.pap.dyaLine = 360;
             r.pap.fMultLinespace = 1;
             r.papMaskA |= kPapMaskDyaLine;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             const TRLineInfo info = t.LineSpacing(s);
             EXPECT_EQ(info.kind, kSpacingFraction);
             // As a multiple, 240 stands for one line: 360 / 240 is 1.5, which is 0x18000 in fixed
             // point.
             EXPECT_EQ(info.value, 0x18000);
         }},
        {"-300 exact is 15 points",
         [](TWordParaProps& r) {
             // A negative height means exactly that height: the sign is dropped and 300 / 20 gives
             // 15 points.
             r.pap.dyaLine = -300;
             r.pap.fMultLinespace = 0;
             r.papMaskA |= kPapMaskDyaLine;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             const TRLineInfo info = t.LineSpacing(s);
             EXPECT_EQ(info.kind, kSpacingPoints);
             EXPECT_EQ(info.value, 15 << 16);
         }},
        {"240 before and 120 after are 12 and 6 points",
         [](TWordParaProps& r) {
             r.pap.dyaBefore = 240;
             r.pap.dyaAfter = 120;
             r.papMaskA |= kPapMaskDyaBefore | kPapMaskDyaAfter;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             // 240 / 20 is 12 points and 120 / 20 is 6.
             EXPECT_EQ(t.Fixed(s, kCParaStyleClassTag, kParaPropAddedBefore), 12 << 16);
             EXPECT_EQ(t.Fixed(s, kCParaStyleClassTag, kParaPropAddedAfter), 6 << 16);
         }},
        {"a decimal tab with a dotted leader at 1440 and a right one at 2880",
         [](TWordParaProps& r) {
             r.pap.itbdMac = 2;
             r.pap.rgdxaTab[0] = 1440;
             // The low three bits give the kind and the next three the leader: 0x0B is 3, decimal,
             // with leader 1, dots. The second tab's 0x02 is kind 2, right, without a leader.
             r.pap.rgtbd[0] = 0x0B;
             r.pap.rgdxaTab[1] = 2880;
             r.pap.rgtbd[1] = 0x02;
             r.papMaskA |= kPapMaskTabs;
         },
         [](Word97TextStylesTest& t, int32_t s) {
             const std::vector<TRTabInfo> tabs = t.Tabs(s);
             ASSERT_EQ(tabs.size(), 2u);
             // Positions become points, 1440 / 20 = 72 and 2880 / 20 = 144, and the leader becomes
             // the character to draw, 0 for none.
             EXPECT_EQ(tabs[0], (TRTabInfo{72 << 16, kTabDecimal, u'.'}));
             EXPECT_EQ(tabs[1], (TRTabInfo{144 << 16, kTabRight, 0}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWordParagraphStyle para;
        para.props.Reset();
        c.set(para.props);
        const int16_t made = para.ToTextStyle(styles, *sheet, 0, true);
        ASSERT_GT(made, 0);
        EXPECT_NE(made, plain);
        c.check(*this, made);
        styles->DeleteAt(made);
    }
    styles->DeleteAt(plain);
}

// A paragraph whose alignment comes from its Word style alone (its own modifiers set none) keeps
// it when only what is set is asked for: the Word style has no program style that would give it.
TEST_F(Word97TextStylesTest, AParagraphOnAWordStyleWithoutItsOwnStyleKeepsWhatTheStyleGives) {
    const int32_t plain = styles->DefaultParaStyle();
    CWordParagraphStyle para;
    para.props.Reset();
    // Set without kPapMaskJc, which is how a value looks that came from the Word style and not
    // from the paragraph's own modifiers.
    para.props.pap.jc = 1;
    const int16_t made = para.ToTextStyle(styles, *sheet, 0, true);
    ASSERT_GT(made, 0);
    // Going by the mask alone would lose the centring, since no style in the document carries it;
    // it has to be written into the variant.
    EXPECT_EQ(Code(made, kCParaStyleClassTag, kParaPropAlignment), kCodeCentred);
    styles->DeleteAt(made);
    styles->DeleteAt(plain);
}

// A document whose main text is one paragraph with those paragraph modifiers, its text in 12
// points, and a style sheet of no styles.
TDoc OneParagraph(std::vector<uint8_t> paraSprms) {
    TDoc doc;
    doc.main = u"ab\r";
    // The run covers all three characters, the paragraph end included. The operand 24 is in half
    // points, which makes the 12 points.
    doc.charRuns = {{3, {0x43, 0x4A, 24, 0}}};
    doc.paraSprms = std::move(paraSprms);
    doc.styleSheet = {18, 0, 1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return doc;
}

TEST_F(Word97TextStylesTest, TheStyleInfoAnswersOnlyWhenStylesAreMade) {
    for (uint16_t options : {0, 1, 2, 4, 7}) {
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(OneParagraph({})));
        reader->SetOptions(options);
        auto* access = new XWord97MainTextAccess(reader);
        IVLUnknown* info = access->AcquireInterface(IID_IVLTextAccessStyleInfo);
        // Either of the bits 2 and 4, character and paragraph formatting, is enough, and 1 alone
        // is not: options 0 and 1 answer null, while 2, 4 and 7 answer the interface.
        EXPECT_EQ(info != nullptr, (options & 6) != 0) << options;
        if (info) info->Release();
        // The unknown is the text access part.
        IVLUnknown* unknown = access->AcquireInterface(IID_IVLUnknown);
        // The inner cast picks the text access part and the outer one its IVLUnknown, so this
        // compares addresses and not just the kind of object.
        EXPECT_EQ(unknown, static_cast<IVLUnknown*>(static_cast<ISorvexTextAccess*>(access)));
        unknown->Release();
        access->Release();
        reader->Release();
    }
}

// An "at least" height lower than the text would do nothing, so it becomes single spacing: 200
// twips is 10 points, below the 12-point text. 260 twips is 13 points and stays a fixed height. An
// exact height stays even when the text is taller: -200 gives 10 points.
TEST_F(Word97TextStylesTest, ALineHeightBelowTheTallestCharacterBecomesSingleSpacing) {
    // sprmPDyaLine: at least 200 twips (10 points) against 12-point text; exactly 200.
    const struct {
        int16_t dyaLine;
        int16_t kind;
        int32_t value;
    } cases[] = {
        {200, kSpacingFraction, 0x10000},
        {-200, kSpacingPoints, 10 << 16},
        {260, kSpacingPoints, 13 << 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dyaLine);
        // The height goes in low byte first. The cast to uint16_t keeps the high byte right for
        // negative heights: -200 is 0xFF38 and is stored as 0x38, 0xFF.
        const std::vector<uint8_t> lineSprm = {
            0x12, 0x64, uint8_t(c.dyaLine), uint8_t(uint16_t(c.dyaLine) >> 8), 0, 0};
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(OneParagraph(lineSprm)));
        // The access makes its styles in this document, which is why the indexes it answers can be
        // read through the fixture's helpers.
        reader->SetDocument(document);
        auto* access = new XWord97MainTextAccess(reader);
        // The access stands before the first block until NextRun is called; the style calls below
        // answer for the block it then stands on.
        ASSERT_TRUE(access->NextRun());
        const int32_t para = access->AcquireParaStyle(nullptr);
        ASSERT_GT(para, 0);
        const TRLineInfo info = LineSpacing(para);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.value, c.value);
        // Only the paragraph's first block carries its style.
        EXPECT_EQ(access->AcquireParaStyle(nullptr), 0);
        const int32_t chars = access->AcquireCharStyle(nullptr);
        EXPECT_EQ(Fixed(chars, kCCharStyleClassTag, kCharPropSize), 12 << 16);
        styles->DeleteAt(chars);
        styles->DeleteAt(para);
        access->Release();
        reader->Release();
    }
}

TEST_F(Word97TextStylesTest, ADatesPictureBecomesTheValueFormatOfItsText) {
    // Two date characters (special 30) in one run, each a block of its own.
    TDoc doc;
    doc.main = u"\x1E\x1E\r";
    // The run marks the two characters as special and ends before the paragraph mark, which
    // therefore stays an ordinary block.
    doc.charRuns = {{2, {0x55, 0x08, 0x01}}};
    doc.styleSheet = OneParagraph({}).styleSheet;
    TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
    reader->SetDocument(document);
    auto* access = new XWord97MainTextAccess(reader);
    ISorvexTextRangeIterator* formulas =
        access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_TRUE(formulas);
    CFormatList* list = document->FormatList();
    ASSERT_TRUE(list);
    int16_t formats[2] = {0, 0};
    for (int16_t& format : formats) {
        ASSERT_TRUE(access->NextRun());
        ASSERT_EQ(access->FormatPicture(), u"SYSSHORTDATE");
        const int32_t chars = access->AcquireCharStyle(nullptr);
        TValue value;
        ASSERT_EQ(Property(chars, kCCharStyleClassTag, kCharPropFormat, &value), 0);
        // The property's value is an index into the document's format list, where the name is then
        // looked up.
        format = int16_t(value.payload);
        EXPECT_GT(format, 0);
        CStr name;
        ASSERT_TRUE(list->Name(format, &name));
        EXPECT_EQ(name.ToUTF16(), u"SYSSHORTDATE");
        EXPECT_GE(list->UseCountAt(format), 1) << "the style holds a use";
        styles->DeleteAt(chars);
    }
    EXPECT_EQ(formats[0], formats[1]) << "the second block finds the format of the first";
    // The paragraph end is a block without a formula: the default's format.
    ASSERT_TRUE(access->NextRun());
    const int32_t plain = access->AcquireCharStyle(nullptr);
    TValue value;
    Property(plain, kCCharStyleClassTag, kCharPropFormat, &value);
    EXPECT_NE(int16_t(value.payload), formats[0]);
    styles->DeleteAt(plain);
    formulas->Release();
    access->Release();
    reader->Release();
}

TEST_F(Word97TextStylesTest, TheRunsLanguageComesThroughTheLanguageList) {
    // sprmCRgLid0 (0x486D): German; the list maps it, an unlisted id sets nothing.
    const struct {
        uint16_t lid;
        bool listed;
    } cases[] = {{0x0407, true}, {0x0406, false}};
    const uint8_t table[] = {1, 0, 0, 0, 0x07, 0x04, 0x07, 0x80};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lid);
        TDoc doc = OneParagraph({});
        // Replaces the 12-point run with one that carries only the language, its id low byte
        // first.
        doc.charRuns = {{3, {0x6D, 0x48, uint8_t(c.lid), uint8_t(c.lid >> 8)}}};
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
        reader->SetDocument(document);
        auto* languages = new CWord97LanguageList(std::span<const uint8_t>(table));
        reader->SetLanguages(languages);
        // The test's own reference goes before the list is used, so the reader must hold one of
        // its own.
        languages->Release();
        auto* access = new XWord97MainTextAccess(reader);
        ASSERT_TRUE(access->NextRun());
        const int32_t plain = styles->DefaultCharStyle();
        const int32_t chars = access->AcquireCharStyle(nullptr);
        TValue language;
        ASSERT_EQ(Property(chars, kCCharStyleClassTag, kCharPropLanguage, &language), 0);
        TValue plainLanguage;
        ASSERT_EQ(Property(plain, kCCharStyleClassTag, kCharPropLanguage, &plainLanguage), 0);
        // 0x0407 is in the list and comes out as 0x8007. 0x0406 is not, so the block's style
        // answers the same language as the default style.
        EXPECT_EQ(uint16_t(language.payload),
                  c.listed ? uint16_t(0x8007) : uint16_t(plainLanguage.payload));
        styles->DeleteAt(chars);
        styles->DeleteAt(plain);
        access->Release();
        reader->Release();
    }
}

} // namespace word97_text_styles_test
