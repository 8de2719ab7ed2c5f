// Word 6 character records as program character styles: sizes, spacing, raised text, colours,
// underlines and their drawing styles, style bits, languages and fonts, on a real document's
// text styles; and the encoding of a run's text.
#include "extensions/wordio95/word6_char_style.h"
#include "extensions/wordio95/word6_colours.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "extensions/wordio95/word6_language_list.h"
#include "extensions/wordio95/word6_sprms.h"
#include "extensions/wordio95/word6_style_sheet.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/values/scaled_value.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Word6;

// Notes what the conversion hands over, by tag, and the fonts it asks for.
class TRecordingTarget : public TWord6CharTarget {
public:
    // For an inline type the data are the bytes of the payload field itself; for the others the
    // payload is an address and `size` tells how many bytes lie there. The bytes are copied, so a
    // test can read them after the conversion's own value is gone.
    void Set(uint32_t tag, const TValue& value) override {
        TSeen seen{tag, value.Type(), {}};
        const uint8_t* data = IsInlineType(value.Type())
                                  ? reinterpret_cast<const uint8_t*>(&value.payload)
                                  : reinterpret_cast<const uint8_t*>(value.payload);
        const size_t size = IsInlineType(value.Type()) ? sizeof value.payload : size_t(value.size);
        // A null address leaves `bytes` empty: Has still finds the tag, and Get gives a zero value
        // for it.
        if (data) seen.bytes.assign(data, data + size);
        properties.push_back(seen);
    }
    // Accepts 0 and 1, the two entries of the fixture's font table. The answer steers the
    // conversion: after a refusal it may go on to another font of the record, so the order of
    // `fonts` shows its search.
    bool Font(int index, uint32_t styleBits) override {
        fonts.emplace_back(index, styleBits);
        return index >= 0 && index < 2;
    }
    bool Has(uint32_t tag) const { return Find(tag) != nullptr; }
    // Copies the smaller of the two sizes into a zeroed T. An int16_t read from a wider inline
    // payload therefore takes the first two bytes, which hold the value on a little-endian
    // machine. A tag that was not handed over also reads as zero, so use Has where absence
    // matters.
    template <class T>
    T Get(uint32_t tag) const {
        T out{};
        if (const auto* seen = Find(tag))
            std::memcpy(static_cast<void*>(&out), seen->bytes.data(),
                        std::min(sizeof out, seen->bytes.size()));
        return out;
    }

    struct TSeen {
        uint32_t tag, type;
        std::vector<uint8_t> bytes;
    };
    std::vector<TSeen> properties;
    std::vector<std::pair<int, uint32_t>> fonts;

private:
    // The last entry wins, as a later Set of the same tag would replace the earlier one on a
    // style.
    const TSeen* Find(uint32_t tag) const {
        const TSeen* last = nullptr;
        for (const TSeen& seen : properties)
            if (seen.tag == tag) last = &seen;
        return last;
    }
};

// Two routes lead into the conversion. Direct makes a style in a real document and returns its
// index, which Fixed, Code and Record read back. Convert sends the record to a TRecordingTarget
// instead, which also shows what was not handed over and which fonts were asked for.
class Word6CharStyleTest : public DocumentFileTest {
public:
    Word6CharStyleTest() : DocumentFileTest("styles6.vld", "C#+D", 0x6D042) {}
    // The order matters: the style sheet is built from the document's text styles and drawing
    // styles, so the document has to be initialized first. The tests name fonts by their place in
    // `fonts`: 0 is Arial, the western one, and 1 is MS Mincho, the far-eastern one.
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        styles = document->TextStyles();
        sheet = std::make_unique<CWordStyleSheet>(styles, document->DrawStyleList());
        Word6FontEntry arial;
        arial.name.Attach(new CStr(u"Arial"));
        arial.encoding = 512;
        fonts.push_back(std::move(arial));
        Word6FontEntry mincho;
        mincho.name.Attach(new CStr(u"MS Mincho"));
        mincho.encoding = 0x8000 | 932;
        fonts.push_back(std::move(mincho));
    }
    void TearDown() override {
        // The sheet was built on the document's style lists through plain pointers, so it goes
        // before the base class tears down.
        sheet.reset();
        fonts.clear();
        DocumentFileTest::TearDown();
    }
    // Gives -1 when there is no character style at the index, otherwise the status of GetProperty;
    // callers expect 0.
    int32_t Property(int32_t index, uint32_t tag, TValue* out) {
        CStyle* style = styles->TextStyleAt(index, kCCharStyleClassTag);
        return style ? style->GetProperty(tag, out, nullptr, false) : -1;
    }
    // Reads a property of a document style as a T. A failed read is reported but does not stop the
    // test, and T then stays zero. Unlike the recording target's Get, a record behind a pointer
    // that is shorter than T is not copied in part.
    template <class T>
    T Record(int32_t index, uint32_t tag) {
        TValue value;
        T out{};
        EXPECT_EQ(Property(index, tag, &value), 0) << std::hex << tag;
        if (IsInlineType(value.Type()))
            std::memcpy(static_cast<void*>(&out), &value.payload,
                        std::min(sizeof out, sizeof value.payload));
        else if (value.payload && value.size >= int16_t(sizeof out))
            std::memcpy(static_cast<void*>(&out), reinterpret_cast<const void*>(value.payload),
                        sizeof out);
        return out;
    }
    // The number comes back raw in 16.16 fixed point: 12 points reads as 12 << 16 = 786432.
    int32_t Fixed(int32_t index, uint32_t tag) { return Record<int32_t>(index, tag); }
    uint32_t Code(int32_t index, uint32_t tag) {
        TValue value;
        EXPECT_EQ(Property(index, tag, &value), 0) << std::hex << tag;
        return uint32_t(value.GetEnumeration());
    }
    // A run's record as direct formatting of the default style.
    int16_t Direct(const std::function<void(Word6ChpPair&)>& set, bool asStyle = false,
                   const CWord6LanguageList* languages = nullptr) {
        // A new record for each call, so nothing carries over from an earlier case. With asStyle
        // false, properties are handed over whether or not the mask names them.
        CWordCharacterStyle style;
        set(style.pair);
        return style.MakeCharStyle(styles, sheet.get(), fonts, languages, 0, nullptr, asStyle);
    }

    // What a record becomes, through a recording target.
    TRecordingTarget Convert(const std::function<void(Word6ChpPair&)>& set, bool asStyle,
                             const CWord6LanguageList* languages = nullptr) {
        Word6ChpPair pair;
        // `set` writes onto a cleared pair, so own and base hold just what the test gives them.
        pair.Clear();
        set(pair);
        TRecordingTarget to;
        ConvertWord6CharProps(pair.own, pair.base, asStyle, fonts, sheet.get(), languages, to);
        return to;
    }

    // Plain pointers that this fixture does not delete; `styles` is obtained from `document` and
    // is of no use without it.
    CMivoDocument* document = nullptr;
    CTextStyles* styles = nullptr;
    std::unique_ptr<CWordStyleSheet> sheet;
    std::vector<Word6FontEntry> fonts;
};

TEST_F(Word6CharStyleTest, SizesAndSpacing) {
    // Sizes are given in half points: 24 is 12 points and 21 is 10.5, which is 0xA8000 in 16.16. A
    // size of 0 falls back to 10 points.
    const struct {
        uint16_t hps;
        int32_t points;
    } sizes[] = {{24, 12 << 16}, {0, 10 << 16}, {21, 0xA8000}};
    for (const auto& c : sizes) {
        const int16_t s = Direct([&](Word6ChpPair& p) {
            p.own.hps = c.hps;
            p.own.mask = kChpMaskHps;
        });
        EXPECT_EQ(Fixed(s, kCharPropSize), c.points) << c.hps;
    }
    const int16_t spaced = Direct([](Word6ChpPair& p) {
        // Spacing is given in twips, twenty to the point: -30 / 20 = -1.5.
        p.own.dxaSpace = -30;
        p.own.mask = kChpMaskDxaSpace;
    });
    const auto minus = Record<TMeasureValue>(spaced, kCharPropTracking);
    EXPECT_EQ(minus.choice, kMeasureAbsolute);
    EXPECT_EQ(minus.absolute, -(3 << 15)); // -1.5 points
    // The mask names the spacing but its value is zero: the result is a relative measure of 0, not
    // an absolute one.
    const int16_t none = Direct([](Word6ChpPair& p) { p.own.mask = kChpMaskDxaSpace; });
    const auto zero = Record<TMeasureValue>(none, kCharPropTracking);
    EXPECT_EQ(zero.choice, kMeasureRelative);
    EXPECT_EQ(zero.relative, 0);
    EXPECT_EQ(Word6TwipsToPoints(-30), -(3 << 15));
    // 65536 / 20 = 3276.8, so cutting off the fraction would give 3276 here.
    EXPECT_EQ(Word6TwipsToPoints(1), 3277);   // 0.05 points, the half rounded up
    EXPECT_EQ(Word6TwipsToPoints(-1), -3277); // and away from zero
}

TEST_F(Word6CharStyleTest, RaisedAndLoweredText) {
    // 1 raises and 2 lowers, by half in 16.16 (0x8000), as a relative measure. Either way the text
    // also takes the reduced scale.
    const struct {
        uint8_t iss;
        int32_t offset;
    } cases[] = {{1, 0x8000}, {2, -0x8000}};
    for (const auto& c : cases) {
        const TRecordingTarget to = Convert(
            [&](Word6ChpPair& p) {
                p.own.iss = c.iss;
                p.own.mask = kChpMaskIss;
            },
            true);
        EXPECT_EQ(to.Get<int32_t>(kCharPropOffsetScale), kWord6RaisedScale) << int(c.iss);
        const auto offset = to.Get<TMeasureValue>(kCharPropBaselineOffset);
        EXPECT_EQ(offset.choice, kMeasureRelative) << int(c.iss);
        EXPECT_EQ(offset.relativeType, kTypeRelativeMeasure) << int(c.iss);
        EXPECT_EQ(offset.absoluteType, kTypePoints) << int(c.iss);
        EXPECT_EQ(offset.kind, 3) << int(c.iss);
        EXPECT_EQ(offset.relative, c.offset) << int(c.iss);
        // The same on the document's style.
        const int16_t s = Direct([&](Word6ChpPair& p) {
            p.own.iss = c.iss;
            p.own.mask = kChpMaskIss;
        });
        EXPECT_EQ(Fixed(s, kCharPropOffsetScale), kWord6RaisedScale) << int(c.iss);
    }
    const int16_t raised = Direct([](Word6ChpPair& p) {
        // The position is in half points too: 6 becomes an absolute offset of 3 points.
        p.own.hpsPos = 6;
        p.own.mask = kChpMaskHpsPos;
    });
    EXPECT_EQ(Record<TMeasureValue>(raised, kCharPropBaselineOffset).absolute, 3 << 16);
    const TRecordingTarget level =
        Convert([](Word6ChpPair& p) { p.own.mask = kChpMaskHpsPos; }, true);
    // A position named by the mask but left at zero becomes a relative offset and brings the
    // raised scale with it, whereas the text moved by 3 points keeps the full scale.
    EXPECT_EQ(level.Get<TMeasureValue>(kCharPropBaselineOffset).choice, kMeasureRelative);
    EXPECT_EQ(level.Get<int32_t>(kCharPropOffsetScale), kWord6RaisedScale);
    EXPECT_EQ(Fixed(raised, kCharPropOffsetScale), kWord6FullScale);
}

TEST_F(Word6CharStyleTest, TheColourTable) {
    // Components have 16 bits: 0xFFFF is full strength and 0x7FFF half. 0 and 1 are both black, as
    // is 17, which lies past the last colour. 0x106 gives the same red as 6, so the bit 0x100 does
    // not count.
    const struct {
        int ico;
        uint16_t r, g, b;
    } cases[] = {{0, 0, 0, 0},
                 {1, 0, 0, 0},
                 {2, 0, 0, 0xFFFF},
                 {6, 0xFFFF, 0, 0},
                 {9, 0, 0, 0x7FFF},
                 {15, 0x7FFF, 0x7FFF, 0x7FFF},
                 {16, 0xBFFF, 0xBFFF, 0xBFFF},
                 {17, 0, 0, 0},
                 {0x106, 0xFFFF, 0, 0}};
    for (const auto& c : cases) {
        const TDirectColor colour = Word6ColorFromIndex(c.ico);
        EXPECT_EQ(colour.kind, kColorRGB) << c.ico;
        EXPECT_EQ(colour.components[0], c.r) << c.ico;
        EXPECT_EQ(colour.components[1], c.g) << c.ico;
        EXPECT_EQ(colour.components[2], c.b) << c.ico;
        EXPECT_EQ(colour.components[3], 0) << c.ico;
    }
}

TEST_F(Word6CharStyleTest, UnderlinesAndTheirDrawingStyles) {
    // 2 underlines words alone, which takes the ordinary underline code plus a style bit. 4, the
    // dotted one, has the ordinary code as well; its dots come from the drawing style checked
    // below. 5 gives no underline.
    const struct {
        int kul;
        uint32_t code;
        bool words;
    } cases[] = {
        {1, kCodeUnderline, false}, {2, kCodeUnderline, true}, {3, kCodeDoubleUnderline, false},
        {4, kCodeUnderline, false}, {0, kCodeNone, false},     {5, kCodeNone, false}};
    for (const auto& c : cases) {
        const int16_t s = Direct([&](Word6ChpPair& p) {
            p.own.SetKul(c.kul);
            p.own.mask = kChpMaskKul;
        });
        EXPECT_EQ(Code(s, kCharPropUnderline), c.code) << c.kul;
        const auto bits = Record<TOnOffStyleBits>(s, kCharPropStyleBits);
        EXPECT_EQ((bits.on & kStyleWordUnderline) != 0, c.words) << c.kul;
    }
    // A dotted underline in the automatic colour: the dotted black drawing style, made once.
    const int16_t dotted = sheet->ColourStyleFor(0, true);
    ASSERT_GT(dotted, 0);
    // 0, 1 and 40 all come out as black, so they share one dotted style instead of adding a copy
    // to the document for each index.
    EXPECT_EQ(sheet->ColourStyleFor(1, true), dotted);
    EXPECT_EQ(sheet->ColourStyleFor(40, true), dotted);
    const TRecordingTarget to = Convert(
        [](Word6ChpPair& p) {
            p.own.SetKul(4);
            p.own.mask = kChpMaskKul;
        },
        true);
    EXPECT_EQ(to.Get<uint32_t>(kCharPropUnderline), kCodeUnderline);
    // The conversion was given the same sheet, so it finds the dotted style made above and not a
    // new one.
    EXPECT_EQ(to.Get<int16_t>(kCharPropLineStyle), dotted);
    EXPECT_TRUE(to.Get<TOnOffStyleBits>(kCharPropStyleBits).off & kStyleWordUnderline);
    // No underline drawing style for plain automatic text, one for any colour.
    EXPECT_FALSE(Convert([](Word6ChpPair& p) { p.own.SetKul(1); }, false).Has(kCharPropLineStyle));
    // The mask is empty here, yet the line style is handed over: the colour index 6 is enough to
    // call for it.
    const TRecordingTarget coloured = Convert([](Word6ChpPair& p) { p.own.SetIco(6); }, true);
    EXPECT_EQ(coloured.Get<int16_t>(kCharPropLineStyle), sheet->ColourStyleFor(6, false));
    EXPECT_FALSE(coloured.Has(kFillPropColor)); // the colour itself only when given
    // A coloured one: its own plain style, cached.
    const int16_t red = sheet->ColourStyleFor(6, false);
    EXPECT_GT(red, 0);
    EXPECT_NE(red, dotted);
    EXPECT_EQ(sheet->ColourStyleFor(6, false), red);
    // Colour and dotting together pick the cached style, so dotted red is not plain red.
    EXPECT_NE(sheet->ColourStyleFor(6, true), red);
    // Black and undotted is what the document's default line style serves for, so no style is
    // made.
    EXPECT_EQ(sheet->ColourStyleFor(17, false), document->DrawStyleList()->DefaultLineStyle());
}

TEST_F(Word6CharStyleTest, StyleBitsAgainstTheBase) {
    // Own half clears bold over a bold base: bold is cleared, not set.
    const TRecordingTarget cleared = Convert(
        [](Word6ChpPair& p) {
            // The own half holds italic and the base bold. Italic is new, so it goes into `on`;
            // bold is missing from the own half, so it goes into `off`. Flags that neither half
            // has appear in neither field.
            p.own.flags = kChpItalic;
            p.own.mask = kChpMaskFlags;
            p.base.flags = kChpBold;
        },
        true);
    const auto bits = cleared.Get<TOnOffStyleBits>(kCharPropStyleBits);
    EXPECT_EQ(bits.on, kStyleItalic);
    EXPECT_EQ(bits.off, kStyleBold);
    EXPECT_FALSE(cleared.Has(kCharPropCase)); // neither own nor base capitals
    ASSERT_EQ(cleared.fonts.size(), 1u);      // the font goes with the bits
    EXPECT_EQ(cleared.fonts[0], std::make_pair(0, kStyleItalic));

    // As a style with an empty mask: only the base's flags, and the font with them.
    const TRecordingTarget base = Convert(
        [](Word6ChpPair& p) {
            p.own.hps = 48;
            p.own.flags = kChpItalic;
            p.own.ftc = 1;
            p.base.flags = kChpBold | kChpShadow;
        },
        true);
    // The own size 48 and the own italic are passed over because the mask is empty; what remains
    // is the base's bold and shadow.
    ASSERT_EQ(base.properties.size(), 1u);
    EXPECT_EQ(base.properties[0].tag, kCharPropStyleBits);
    const auto baseBits = base.Get<TOnOffStyleBits>(kCharPropStyleBits);
    EXPECT_EQ(baseBits.on, kStyleBold | kStyleShadow);
    EXPECT_EQ(baseBits.off, 0u);
    ASSERT_EQ(base.fonts.size(), 1u);
    // The font index is still the own half's, although the mask does not name it: handing over
    // style bits brings the font request along.
    EXPECT_EQ(base.fonts[0].first, 1);
    EXPECT_TRUE(Convert([](Word6ChpPair&) {}, true).properties.empty());

    // Not as a style every property is handed over: every flag not set is cleared.
    const TRecordingTarget all = Convert([](Word6ChpPair& p) { p.own.flags = kChpCaps; }, false);
    const auto allBits = all.Get<TOnOffStyleBits>(kCharPropStyleBits);
    // Capitals are not among the style bits; they travel as kCharPropCase, so `on` stays empty
    // although a flag is set.
    EXPECT_EQ(allBits.on, 0u);
    EXPECT_EQ(allBits.off, kStyleBold | kStyleItalic | kStyleOutline | kStyleSmallCaps |
                               kStyleStrikeThrough | kStyleShadow | kStyleWordUnderline);
    EXPECT_EQ(all.Get<uint32_t>(kCharPropCase), kCodeAllCaps);
    EXPECT_TRUE(all.Has(kCharPropSize));
    EXPECT_EQ(all.Get<TDirectColor>(kFillPropColor).components[0], 0);
    // On the document's style the bits come through as well.
    const int16_t s = Direct([](Word6ChpPair& p) {
        p.own.flags = kChpBold;
        p.own.mask = kChpMaskFlags;
    });
    EXPECT_TRUE(Record<TOnOffStyleBits>(s, kCharPropStyleBits).on & kStyleBold);
}

TEST_F(Word6CharStyleTest, FontsByIndexAndCharacterSet) {
    // The record's first font is tried, and another is considered only when that is refused. In
    // the first case 0 is accepted and the far-eastern 1 is not asked for. In the second 7 is
    // refused and 1 follows. The other two candidates must also suit their role: font 0 is skipped
    // as a far-eastern font but taken as the western one. Without mask bits nothing is asked, even
    // though index 0 exists.
    const struct {
        const char* what;
        uint16_t ftc, ftcFE, ftcOther;
        uint32_t mask;
        std::vector<int> asked;
    } cases[] = {
        {"the first font", 0, 1, 1, kChpMaskFtc | kChpMaskFtcFE, {0}},
        {"outside the table, then the far-eastern one",
         7,
         1,
         0,
         kChpMaskFtc | kChpMaskFtcFE,
         {7, 1}},
        {"a far-eastern index of a western font is passed over",
         7,
         0,
         0,
         kChpMaskFtc | kChpMaskFtcFE,
         {7}},
        {"the other font when it is western", 7, 7, 0, kChpMaskFtc | kChpMaskFtcOther, {7, 0}},
        {"no font given", 0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const TRecordingTarget to = Convert(
            [&](Word6ChpPair& p) {
                p.own.ftc = c.ftc;
                p.own.ftcFE = c.ftcFE;
                p.own.ftcOther = c.ftcOther;
                p.own.mask = c.mask;
            },
            true);
        std::vector<int> asked;
        for (const auto& f : to.fonts)
            asked.push_back(f.first);
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

TEST_F(Word6CharStyleTest, LanguagesAndFonts) {
    const uint8_t table[] = {1, 0, 0, 0, 0x07, 0x04, 0x07, 0x80};
    CWord6LanguageList languages{std::span<const uint8_t>(table)};
    // The default style's language is what a style keeps when the list yields no other for its
    // record, so it is read first for comparison.
    const int32_t plain = styles->DefaultCharStyle();
    TValue plainLanguage;
    ASSERT_EQ(Property(plain, kCharPropLanguage, &plainLanguage), 0);
    for (const uint16_t lid : {uint16_t(0x0407), uint16_t(0x0409)}) {
        const int16_t s = Direct(
            [&](Word6ChpPair& p) {
                p.own.lid = lid;
                p.own.mask = kChpMaskLid;
            },
            true, &languages);
        TValue language;
        ASSERT_EQ(Property(s, kCharPropLanguage, &language), 0);
        // 0x0407 comes out as 0x8007 through the list, while 0x0409 leaves the default style's
        // language in place. The language is compared in its low 16 bits.
        EXPECT_EQ(uint16_t(language.payload),
                  lid == 0x0407 ? uint16_t(0x8007) : uint16_t(plainLanguage.payload));
    }
    // A font index outside the table sets no font.
    int16_t slot = int16_t(plain);
    // The table has two entries, so 2 is the first index past its end. The slot is passed by
    // address and a refusal must leave it as it was; the call that succeeds comes last because it
    // may change the slot.
    EXPECT_FALSE(SetWordFont(styles, fonts, 2, 0, &slot, 0));
    EXPECT_FALSE(SetWordFont(styles, fonts, -1, 0, &slot, 0));
    EXPECT_EQ(slot, plain);
    EXPECT_TRUE(SetWordFont(styles, fonts, 0, 0, &slot, 0));
}

TEST_F(Word6CharStyleTest, ANamedStyleCarriesTheRecord) {
    CWordCharacterStyle style;
    style.pair.own.hps = 28;
    style.pair.own.flags = kChpBold;
    style.pair.own.mask = kChpMaskHps | kChpMaskFlags;
    const CStr name(u"Emphasis");
    // Made as a style, so the mask limits what is carried: the size, 28 half points or 14 points,
    // and the bold flag. No language list is passed, and the mask names no language.
    const int16_t made = style.MakeCharStyle(styles, sheet.get(), fonts, nullptr, 0, &name, true);
    ASSERT_GT(made, 0);
    EXPECT_NE(made, styles->DefaultCharStyle());
    EXPECT_EQ(Fixed(made, kCharPropSize), 14 << 16);
    EXPECT_TRUE(Record<TOnOffStyleBits>(made, kCharPropStyleBits).on & kStyleBold);
    CStr stored;
    // Looking the style up by its index and the character style class shows that it was entered in
    // the document's list, not just numbered.
    CStyle* created = styles->TextStyleAt(made, kCCharStyleClassTag);
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(created->Name(&stored));
    EXPECT_EQ(stored.ToUTF8(), "Emphasis");
}

TEST_F(Word6CharStyleTest, TheEncodingOfARun) {
    // With fChsDiff 0 the font decides and chse is ignored: 256 with font 0 gives Arial's 512.
    // With fChsDiff 1, a chse of 256 is taken as it is and 0 gives 512, though font 1 has another
    // encoding; 77 gives the same value as font 1. Index 9 has no font, and the result is 512.
    const struct {
        uint8_t fChsDiff;
        uint16_t chse, ftc;
        int16_t encoding;
    } cases[] = {{1, 0, 1, 512},
                 {1, 256, 0, 256},
                 {1, 77, 1, int16_t(0x8000 | 932)},
                 {0, 256, 0, 512},
                 {0, 0, 1, int16_t(0x8000 | 932)},
                 {0, 0, 9, 512}};
    for (const auto& c : cases) {
        CWordCharacterStyle style;
        // The mask is not touched: the encoding comes from these fields and the font table,
        // without a document style or the style sheet.
        style.pair.own.fChsDiff = c.fChsDiff;
        style.pair.own.chse = c.chse;
        style.pair.own.ftc = c.ftc;
        EXPECT_EQ(style.TextEncoding(fonts), c.encoding) << int(c.fChsDiff) << " " << c.chse;
    }
}

} // namespace
