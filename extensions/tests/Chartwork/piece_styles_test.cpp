// The frame and fill of a chart's title and legend: the default styles a new chart gives them,
// the style properties that reach them, the background they draw and the uses they give back.
#include "extensions/Chartwork/model/chart_helpers.h"

#include "components/styles/docu_color.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/recording_device_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Fixed numbers carry 16 fraction bits, so 1 << 16 is one point and 100 * kPt below is a width of
// 100 points.
constexpr Fixed kPt = 1 << 16;

class PieceStylesTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        TTaggedMallocAccess line(0);
        const Fixed width = 2 * kPt;
        // Two points is on purpose not the one point the frames are checked for, so a frame that
        // merely copied the standard line's width would fail.
        line.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, 4);
        const auto standardLine = static_cast<int16_t>(styles->AddStyleElement(
            kCLineStyleClassTag, -3, nullptr, line.Buffer(), line.BufferSize()));
        styles->SetStandardStyle(kStdLine1, standardLine);
        white = NewFill(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
        styles->SetStandardStyle(kStdFill1, white);
    }
    // The use count of a style.
    int32_t Uses(int16_t style) { return styles->UseCountAt(style); }

    // Index of the fill made in SetUp and set as kStdFill1; the tests recognise the default fill
    // by comparing with it.
    int16_t white = 0;
};

TEST_F(PieceStylesTest, ANewChartFramesItsTitleAndLegendOnTheDefaultFill) {
    CGTitleHelper* title = contents->TitleHelper();
    CGLegendHelper* legend = contents->LegendHelper();
    ASSERT_EQ(title->FrameStyle(), 0);
    // The count is taken as a baseline because making the fill and setting it as a standard style
    // may already have left uses on it. The checks below therefore look at differences.
    const int32_t before = Uses(white);
    title->Init();
    legend->Init();
    EXPECT_EQ(title->FillStyle(), white);
    EXPECT_EQ(legend->FillStyle(), white);
    EXPECT_EQ(Uses(white), before + 2) << "each holds a use of the fill";
    ASSERT_GT(title->FrameStyle(), 0);
    ASSERT_GT(legend->FrameStyle(), 0);
    // Thin lines; the title's in the colour of the default fill.
    for (int16_t frame : {title->FrameStyle(), legend->FrameStyle()}) {
        TValue width;
        styles->GetLineStyleProp(frame, kLinePropWidth, &width, true);
        EXPECT_EQ(width.payload, static_cast<uintptr_t>(kPt));
    }
    // The two colours are read from different style kinds, a line and a fill, so both are turned
    // into TDirectColor before they are compared.
    TValue frameColour, fillColour;
    ASSERT_EQ(
        styles->GetFillStyleProp(styles->DefaultFillStyle(), kFillPropColor, &fillColour, true), 0);
    ASSERT_EQ(styles->GetLineStyleProp(title->FrameStyle(), kFillPropColor, &frameColour, true), 0);
    TDirectColor frameRgb, fillRgb;
    ASSERT_TRUE(ColorOfValue(&frameColour, &frameRgb) && ColorOfValue(&fillColour, &fillRgb));
    EXPECT_TRUE(frameRgb == fillRgb);
    // A second Init keeps what the pieces hold.
    const int16_t frame = legend->FrameStyle();
    // Init must be repeatable: if it took a new use each time, the count would reach before + 4 or
    // so and the fill could never be freed by one release per piece.
    legend->Init();
    EXPECT_EQ(legend->FrameStyle(), frame);
    EXPECT_EQ(Uses(white), before + 2);
    // The chart gone from the document, they give their uses back.
    contents->FlattenExtra(kFlattenTakenOut, nullptr);
    // Index 0 stands for no style. Clearing the slot goes together with giving back the use, since
    // an index left behind would name a style the piece no longer holds.
    EXPECT_EQ(title->FillStyle(), 0);
    EXPECT_EQ(legend->FrameStyle(), 0);
    EXPECT_EQ(Uses(white), before);
}

TEST_F(PieceStylesTest, TheFrameAndFillAnswerByPartAndByKindOfProperty) {
    CGTitleHelper* title = contents->TitleHelper();
    CGLegendHelper* legend = contents->LegendHelper();
    title->Init();
    legend->Init();
    struct TCase {
        const char* what;
        CGSelObject* piece;
        uint32_t element; // 0: no part code
        uint8_t flags;    // the reader's kind: kColourFill for a fill property
        bool fill;        // the fill answers, else the frame; -1 for neither
        bool none;
    };
    // The two pieces differ: asked for a fill property without a part, the title answers nothing
    // while the legend answers its fill. A part code outweighs the kind asked for, as the title's
    // frame part shows.
    const TCase cases[] = {
        {"title, a line property", title, 0, 0, false, false},
        {"title, a fill property without a part", title, 0, kColourFill, false, true},
        {"title, the fill part", title, 0x16A8A8A, 0, true, false},
        {"title, the frame part", title, 0x145C87A, kColourFill, false, false},
        {"title, another part", title, 0x1234567, 0, false, true},
        {"legend, a line property", legend, 0, 0, false, false},
        {"legend, a fill property", legend, 0, kColourFill, true, false},
        {"legend, the inside part", legend, 0x145C88A, 0, true, false},
    };
    for (const TCase& c : cases) {
        TGSel sel{0x16A808A, c.element, 0, 0};
        // NewValue hands over a reference, which the TempRef releases at the end of the pass. The
        // value is made for element 0 too, but then a null part is passed instead.
        TempRef<TValue> code(sel.NewValue());
        int16_t* slot = nullptr;
        // GetColor both reads and writes the flags, so it gets a copy and the table row stays as
        // written.
        uint8_t flags = c.flags;
        const int16_t got = c.piece->GetColor(c.element ? code.Get() : nullptr, &slot, &flags);
        const int16_t frame = c.piece == title ? title->FrameStyle() : legend->FrameStyle();
        const int16_t fill = c.piece == title ? title->FillStyle() : legend->FillStyle();
        if (c.none) {
            EXPECT_EQ(got, -1) << c.what;
            EXPECT_EQ(slot, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(got, c.fill ? fill : frame) << c.what;
        ASSERT_NE(slot, nullptr) << c.what;
        // The slot is the address of the index inside the piece, through which a caller can
        // replace the style, so it has to lead to the same index as the result.
        EXPECT_EQ(*slot, got) << c.what;
        // The flags that come back tell which kind answered. The title's frame part goes in with
        // kColourFill and must come out as 0.
        EXPECT_EQ(flags, c.fill ? kColourFill : 0) << c.what;
    }
}

TEST_F(PieceStylesTest, AFillColourGivesTheLegendAFillOfItsOwn) {
    CGLegendHelper* legend = contents->LegendHelper();
    legend->Init();
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    TValue colour(kTypeDirectColor, &red, static_cast<int16_t>(kColorRecordBytes), false);
    const int32_t r = legend->SetProperty(kFillPropColor, &colour, nullptr);
    EXPECT_GE(r, 0);
    // The legend started on the standard fill. Recolouring that one in place would turn everything
    // else that uses it red, so a different index is required.
    EXPECT_NE(legend->FillStyle(), white);
    ASSERT_GT(legend->FillStyle(), 0);
    TValue read;
    ASSERT_EQ(legend->GetProperty(kFillPropColor, &read, nullptr, false), 0);
    ASSERT_EQ(read.Type(), kTypeDirectColor);
    TDirectColor got;
    // For a direct colour the payload is the address of the record, not the colour itself, so the
    // bytes are copied out.
    std::memcpy(static_cast<void*>(&got), reinterpret_cast<const void*>(read.payload), sizeof got);
    EXPECT_TRUE(got == red);
    // The properties of the piece itself still answer.
    TValue shown;
    EXPECT_EQ(legend->GetProperty(kPropCgShown, &shown, nullptr, false), 0);
}

TEST_F(PieceStylesTest, TheBackgroundIsTheFillInsideTheFrame) {
    // A line in the colour of the default fill (the fixture's standard line has none).
    const int16_t frame = contents->DefaultLine(kDefaultLineThin | kDefaultLineFillColour);
    struct TCase {
        int16_t frame, fill;
        std::vector<int16_t> fills; // the fill modes drawn, in order
    };
    // A fill with a frame is painted in another mode than a fill alone, and the frame comes last
    // so that the fill does not cover it. With neither style nothing may be drawn.
    const TCase cases[] = {
        {frame, white, {kFillPaintOutline, kFillClosedFrame}},
        {0, white, {kFillPaint}},
        {frame, 0, {kFillClosedFrame}},
        {0, 0, {}},
    };
    for (const TCase& c : cases) {
        TRecordingDeviceFocus device;
        CGDrawPieceBackground(contents, &device, TRect(0, 0, 100 * kPt, 40 * kPt), c.frame, c.fill);
        std::vector<int16_t> fills;
        for (const TDrawnShape& d : device.drawn) {
            fills.push_back(d.fill);
            ASSERT_EQ(d.kind, kShapeRect);
            ASSERT_FALSE(d.points.empty());
            EXPECT_EQ(d.points.front().x, kPt) << "1 pt inside the view";
        }
        EXPECT_EQ(fills, c.fills);
    }
    // DefaultLine handed the test a use of the line, which is given back here.
    styles->UseFreeAt(frame, false);
}

} // namespace

namespace {

TEST_F(PieceStylesTest, AFillColourThroughTheLegendsTokenReachesIt) {
    CGLegendHelper* legend = contents->LegendHelper();
    legend->Init();
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    TValue colour(kTypeDirectColor, &red, static_cast<int16_t>(kColorRecordBytes), false);
    // The same change as a direct SetProperty on the legend, but sent through a token that names
    // the legend, so the token's forwarding is covered as well.
    const TToken token(legend, nullptr);
    EXPECT_GE(token.SetProperty(kFillPropColor, &colour, 0), 0);
    EXPECT_NE(legend->FillStyle(), white);
}

} // namespace
