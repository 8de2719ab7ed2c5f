// A chart's category legend entries: a symbol √2 line heights wide in the category's colour,
// then the category's name, its part made for the moment to look as the legend shows its texts
// (number format, text style, left alignment) and given back in reverse order; what the small
// text throws is swallowed and its notification hold ends as it began.
#include "calc/format/format_list.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/types/category_legend.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/tests/Chartwork/even_text_service.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/layout/layouter.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr Fixed kPt = 0x10000;
// The symbol of an entry without a name: 10 points high, √2 × 10 points wide.
constexpr Fixed kNamelessWidth = 926820;

// A focus whose every shape drawing throws, as a failing device would.
class TThrowingFocus : public TRecordingFocus {
public:
    using TRecordingFocus::TRecordingFocus;
    int32_t DrawShape(RShape) override { ThrowError(kStatusBadParameter); }
};

class CategoryLegendTest : public ChartDocumentFileTest {
protected:
    CategoryLegendTest() : ChartDocumentFileTest("chartlegend.vld") {}
    void SetUp() override {
        ChartDocumentFileTest::SetUp();
        GiveTwoFormats(&twoPlaces, &whole);
        chart = NewChart();
        ASSERT_NE(chart, nullptr);
        // The base chart type: every kind draws its category entries with it.
        type = new CGType(chart, kCGTypeClassTag);
        type->Init();
        chart->SetType(type);
        type->Release();
        ASSERT_EQ(chart->GetType(), type);
        legend = chart->LegendHelper();
        ASSERT_NE(legend, nullptr);
        legend->SetPicFormat(whole);
        list = dynamic_cast<CGTextValueList*>(
            chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
        ASSERT_NE(list, nullptr);
        list->SetPicFormat(whole);
        const TValue five = Number(5.25), north = Text(u"North");
        const TValue nothing(kTypeBoolean, uintptr_t{1}); // no text form: no part
        ASSERT_EQ(list->InsertInOrder(&five, 0), 1);
        ASSERT_EQ(list->InsertInOrder(&north, 0), 2);
        ASSERT_EQ(list->InsertInOrder(&nothing, 0), 3);
        ASSERT_EQ(list->GetSTTextIndex(3), 0);
        // Every category in the document's default fill.
        fill = document->DrawStyleList()->DefaultFillStyle();
        for (int i = 0; i < 3; ++i) {
            TGColorsAndMore colours;
            colours.SetColor(document->DrawStyleList(), fill);
            type->AddCategoryColour(colours);
        }
    }
    static TValue Number(double x) {
        TValue v;
        v.Set(kTypeDouble, &x, sizeof(double), false);
        return v;
    }
    CSmallText* SmallText() { return chart->ModuleDocument()->SmallText(); }
    uint32_t Part(int32_t category) {
        return static_cast<uint32_t>(list->GetSTTextIndex(category));
    }
    int16_t StyleOf(uint32_t part) {
        const auto runs = SmallText()->Runs(part);
        return runs.size() == 1 ? runs.front().style : int16_t(-1);
    }
    int16_t NewCharStyle(const char16_t* name) {
        CStr styleName(name);
        return static_cast<int16_t>(document->TextStyles()->AddStyleElement(
            kCCharStyleClassTag, 0, &styleName, nullptr, 0));
    }
    // The line height the part has now.
    Fixed LineOf(uint32_t part) {
        TSmallTextMetrics m;
        SmallText()->SmallTextMetrics(part, &m, 0, 0x8000000, false);
        return CgLegendLine(m);
    }
    // The symbol a recording focus shows: its device rectangle.
    static TRect SymbolAt(Fixed left, Fixed centreY, Fixed s, Fixed line) {
        return TRect(left + s / 2 - s / 2, centreY - line / 2, left + s / 2 + s / 2,
                     centreY + line / 2);
    }

    CGContents* chart = nullptr;
    CGType* type = nullptr;
    CGLegendHelper* legend = nullptr;
    CGTextValueList* list = nullptr;
    int16_t twoPlaces = 0;
    int16_t whole = 0;
    int16_t fill = 0;
};

TEST_F(CategoryLegendTest, ACategoryWithoutANameIsASymbolOfTenPointLines) {
    for (CGTextValueList* of : {list, static_cast<CGTextValueList*>(nullptr)}) {
        for (const int16_t category : {3, 9}) {
            TLayoutPB layout;
            layout.desired = TPoint(200 * kPt, 50 * kPt);
            type->DesiredSizeForCategoryNameInLegend(category, of, &layout);
            EXPECT_EQ(layout.desired.x, kNamelessWidth) << category;
            EXPECT_EQ(layout.desired.y, 0xA0000) << category;
        }
    }
    const TRect rect(100 * kPt, 200 * kPt, 300 * kPt, 230 * kPt);
    TRecordingFocus focus(TRect(0, 0, 1000 * kPt, 1000 * kPt));
    type->DrawLegendPartForCategoryName(&focus, 3, list, rect);
    ASSERT_EQ(focus.painted.size(), 1u);
    EXPECT_EQ(focus.painted[0],
              TRect(rect.left, 215 * kPt - 0x50000, rect.left + 2 * 463410, 215 * kPt + 0x50000))
        << "centred at left + 463410 and the rectangle's middle, half sizes 463410 by 5 points";
    // A category beyond the colour list has no colour: nothing is painted.
    TRecordingFocus plain(TRect(0, 0, 1000 * kPt, 1000 * kPt));
    type->DrawLegendPartForCategoryName(&plain, 9, list, rect);
    EXPECT_TRUE(plain.painted.empty());
}

// The look takes the legend's format, text style and alignment, each only where the part
// differs, and gives them back in reverse order.
TEST_F(CategoryLegendTest, TheNameLooksLikeTheLegendForTheMomentAndIsGivenBackInReverse) {
    const int16_t legendStyle = NewCharStyle(u"Legend");
    legend->SetTextStyle(document->TextStyles(), legendStyle);
    const uint32_t number = Part(1), name = Part(2);
    const int16_t ownStyle = StyleOf(number);
    ASSERT_GT(ownStyle, 0);
    ASSERT_NE(ownStyle, legendStyle);
    ASSERT_EQ(CgPartAlignment(SmallText(), number), kCgAlignCentre);

    struct Case {
        const char* what;
        int16_t category;
        int16_t legendFormat;
        bool legendStyled;
        uint32_t alignment; // the part's own
        std::vector<int> made;
        std::u16string shown;
    } const cases[] = {
        {"all three", 1, twoPlaces, true, kCgAlignCentre, {1, 2, 3}, u"5.25"},
        {"the list's format", 1, whole, true, kCgAlignCentre, {2, 3}, u"5"},
        {"a text keeps its text", 2, twoPlaces, true, kCgAlignCentre, {2, 3}, u"North"},
        {"already left, no style", 1, twoPlaces, false, kCgAlignLeft, {1}, u"5.25"},
    };
    for (const Case& c : cases) {
        const uint32_t part = Part(c.category);
        legend->SetPicFormat(c.legendFormat);
        legend->SetTextStyle(document->TextStyles(), c.legendStyled ? legendStyle : 0);
        CgSetPartAlignment(SmallText(), part, c.alignment);
        const std::u16string text = SmallText()->Text(part);
        const int16_t style = StyleOf(part);
        std::vector<int> log;
        {
            TLegendNameLook look(SmallText(), part, &log);
            look.Apply(list, c.category, legend);
            EXPECT_EQ(log, c.made) << c.what;
            EXPECT_EQ(SmallText()->Text(part), c.shown) << c.what;
            EXPECT_EQ(StyleOf(part), c.legendStyled ? legendStyle : style) << c.what;
            EXPECT_EQ(CgPartAlignment(SmallText(), part), kCgAlignLeft) << c.what;
            EXPECT_EQ(SmallText()->UpdateSuspension(), 1) << "the owner's notices are held";
        }
        std::vector<int> expected = c.made;
        for (auto step = c.made.rbegin(); step != c.made.rend(); ++step)
            expected.push_back(-*step);
        EXPECT_EQ(log, expected) << c.what;
        EXPECT_EQ(SmallText()->Text(part), text) << c.what;
        EXPECT_EQ(StyleOf(part), style) << c.what;
        EXPECT_EQ(CgPartAlignment(SmallText(), part), c.alignment) << c.what;
        EXPECT_EQ(SmallText()->UpdateSuspension(), 0) << c.what;
    }
    EXPECT_EQ(SmallText()->Text(name), u"North");
    legend->SetTextStyle(document->TextStyles(), 0);
}

// The symbol is the line height (at least 10 points) × √2 wide, to the nearest unit.
TEST_F(CategoryLegendTest, TheSymbolIsALineHeightTimesTheRootOfTwo) {
    struct Case {
        Fixed height;
        int32_t lines;
        Fixed line;
        Fixed symbol;
    } const cases[] = {
        {8 * kPt, 1, 10 * kPt, kNamelessWidth},  // below the least line
        {0, 0, 10 * kPt, kNamelessWidth},        // an empty measure
        {18 * kPt, 2, 10 * kPt, kNamelessWidth}, // 9 points a line
        {12 * kPt, 1, 12 * kPt, 1112184},        // 12 × 92682, exactly
        {30 * kPt, 2, 15 * kPt, 1390230},        // 15 × 92682
        {0xC0001, 1, 0xC0001, 1112185},          // 1112185.41 rounds down
        {0xC0003, 1, 0xC0003, 1112188},          // 1112188.24 rounds down
        {0xC0006, 1, 0xC0006, 1112192},          // 1112192.49 rounds down
        {0xC0007, 1, 0xC0007, 1112194},          // 1112193.90 rounds up
    };
    for (const Case& c : cases) {
        TSmallTextMetrics m;
        m.height = c.height;
        m.lineCount = c.lines;
        const Fixed line = CgLegendLine(m);
        EXPECT_EQ(line, c.line) << c.height;
        EXPECT_EQ(CgLegendSymbolWidth(line), c.symbol) << c.height;
    }
}

// The text takes the layout's width less the symbol and 6 points (none left: unbounded), and
// the entry wants the text's size, measured as the legend shows it, beside them.
TEST_F(CategoryLegendTest, TheEntryWantsTheNamesSizeBesideItsSymbol) {
    legend->SetPicFormat(twoPlaces);
    const uint32_t part = Part(1);
    const int32_t changes = chart->ChangeCount();
    for (const Fixed layoutWidth : {200 * kPt, 40 * kPt, 10 * kPt}) {
        TRect text;
        Fixed s = 0;
        {
            TLegendNameLook look(SmallText(), part);
            look.Apply(list, 1, legend);
            s = CgLegendSymbolWidth(LineOf(part));
            const Fixed room = layoutWidth - s - 6 * kPt;
            chart->ModuleDocument()->GetSMMetrics(part, room > 0 ? room : 0x8000000, &text, nullptr,
                                                  nullptr);
        }
        TLayoutPB layout;
        layout.desired = TPoint(layoutWidth, 40 * kPt);
        type->DesiredSizeForCategoryNameInLegend(1, list, &layout);
        EXPECT_EQ(layout.desired.x, text.right - text.left + s + 6 * kPt) << layoutWidth;
        EXPECT_EQ(layout.desired.y, text.bottom - text.top) << layoutWidth;
        EXPECT_GT(layout.desired.y, 0);
        EXPECT_EQ(SmallText()->UpdateSuspension(), 0);
    }
    EXPECT_EQ(chart->ChangeCount(), changes) << "the chart heard of no change";
    EXPECT_EQ(SmallText()->Text(part), u"5");
}

// A legend entry wants room for its name as wide as the name, whatever the name's alignment: a
// centred name (a category's, a series name taken from a centred cell) asks no more than a
// left-aligned one, also in a wide legend and without a bound.
TEST_F(CategoryLegendTest, ACentredNameWantsNoMoreRoomThanALeftAlignedOne) {
    TOddTextService measuring;
    const uint32_t part = Part(2); // "North"
    ASSERT_EQ(CgPartAlignment(SmallText(), part), kCgAlignCentre);
    for (const Fixed layoutWidth : {Fixed(0), 40 * kPt, 400 * kPt}) {
        SCOPED_TRACE(layoutWidth);
        TLayoutPB centred;
        centred.desired = TPoint(layoutWidth, 40 * kPt);
        CgLegendEntrySize(chart, part, &centred);
        CgSetPartAlignment(SmallText(), part, kCgAlignLeft);
        TLayoutPB left;
        left.desired = TPoint(layoutWidth, 40 * kPt);
        CgLegendEntrySize(chart, part, &left);
        CgSetPartAlignment(SmallText(), part, kCgAlignCentre);
        EXPECT_GE(centred.desired.x, left.desired.x);
        EXPECT_LE(centred.desired.x, left.desired.x + 1);
        EXPECT_EQ(centred.desired.y, left.desired.y);
    }
}

// The name is drawn right of the symbol and 6 points, centred on its line; the symbol in the
// category's colour, centred half a symbol in and at the rectangle's middle.
TEST_F(CategoryLegendTest, TheEntryIsDrawnNameBesideSymbol) {
    legend->SetPicFormat(twoPlaces);
    const uint32_t part = Part(1);
    const int32_t changes = chart->ChangeCount();
    // The line while the name looks like the legend's.
    Fixed line = 0;
    {
        TLegendNameLook look(SmallText(), part);
        look.Apply(list, 1, legend);
        line = LineOf(part);
    }
    const Fixed s = CgLegendSymbolWidth(line);
    const TRect rect(100 * kPt, 200 * kPt, 300 * kPt, 240 * kPt);
    TRecordingFocus focus(TRect(0, 0, 1000 * kPt, 1000 * kPt));
    type->DrawLegendPartForCategoryName(&focus, 1, list, rect);
    TPoint area;
    SmallText()->CalcAreaSize(part, &area);
    const Fixed top = rect.top + (rect.bottom - rect.top - line) / 2;
    EXPECT_EQ(area.x, rect.right - (rect.left + s + 6 * kPt));
    EXPECT_EQ(area.y, rect.bottom - top);
    ASSERT_FALSE(focus.painted.empty());
    EXPECT_EQ(focus.painted.back(), SymbolAt(rect.left, 220 * kPt, s, line));
    EXPECT_EQ(SmallText()->Text(part), u"5") << "the list's own text again";
    EXPECT_EQ(SmallText()->UpdateSuspension(), 0);
    EXPECT_EQ(chart->ChangeCount(), changes);
}

// A throw inside the drawing is swallowed: the name is given back and the hold ends.
TEST_F(CategoryLegendTest, WhatTheDrawingThrowsIsSwallowed) {
    legend->SetPicFormat(twoPlaces);
    const uint32_t part = Part(1);
    TThrowingFocus focus(TRect(0, 0, 1000 * kPt, 1000 * kPt));
    const TRect rect(100 * kPt, 200 * kPt, 300 * kPt, 240 * kPt);
    EXPECT_NO_THROW(type->DrawLegendPartForCategoryName(&focus, 1, list, rect));
    EXPECT_EQ(SmallText()->UpdateSuspension(), 0);
    EXPECT_EQ(SmallText()->Text(part), u"5");
    EXPECT_EQ(CgPartAlignment(SmallText(), part), kCgAlignCentre);
}

} // namespace
