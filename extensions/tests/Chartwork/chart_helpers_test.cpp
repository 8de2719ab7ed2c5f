// The title and legend helpers: the token elements that name them, their shown bit and place,
// and the reader that shows, hides and places them through SetData messages of the program's
// dispatcher, undone as one group.
#include "extensions/Chartwork/model/chart_helpers.h"

#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "runtime/tests/dispatch_fixture.h"

namespace {

constexpr uint32_t kTagHide = 0x48696465; // 'Hide'
constexpr uint32_t kTagTop = 0x546F7020;  // 'Top '
constexpr uint32_t kTagBott = 0x426F7474; // 'Bott'
constexpr uint32_t kTagRigh = 0x52696768; // 'Righ'

TValue PlaceTag(uint32_t tag) {
    return TValue(kTypeEnumeration, static_cast<uintptr_t>(tag));
}

class ChartHelpersTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        dispatcher->Start();
        contents = new CGContents();
    }
    void TearDown() override {
        contents->Release();
        DispatchTest::TearDown();
    }
    bool Shown(uint16_t bit) const { return (contents->DisplayFlags() & bit) != 0; }

    CGContents* contents = nullptr;
};

} // namespace

TEST_F(ChartHelpersTest, TheLegendAndTitleElementsNameTheirHelpers) {
    auto* series = new CGSeries(contents);
    TToken token;
    TTokPieceParams legend{nullptr, kElemCgLegend, &token};
    EXPECT_EQ(series->TokenAccessor(kTokRequestPiece, &legend), 0);
    EXPECT_EQ(token.Object(), contents->LegendHelper());
    EXPECT_EQ(token.PartCode(), nullptr);
    TTokPieceParams title{nullptr, kElemCgTitle, &token};
    EXPECT_EQ(series->TokenAccessor(kTokRequestPiece, &title), 0);
    EXPECT_EQ(token.Object(), contents->TitleHelper());
    TGSel text;
    ASSERT_TRUE(TGSel::From(token.PartCode(), &text));
    EXPECT_EQ(text.part, kPartCgText);
    EXPECT_EQ(text.element, 0u);
    series->Release();
}

TEST_F(ChartHelpersTest, TheHelpersShowTheirPieceAndPassThePlaceToTheContents) {
    CGLegendHelper* legend = contents->LegendHelper();
    const TValue yes(kTypeBoolean, uintptr_t{1});
    EXPECT_EQ(legend->SetProperty(kPropCgShown, &yes, nullptr), kCgChanged);
    EXPECT_TRUE(Shown(kDisplayLegendShown));
    EXPECT_EQ(legend->SetProperty(kPropCgShown, &yes, nullptr), 0);
    TValue shown;
    EXPECT_EQ(legend->GetProperty(kPropCgShown, &shown, nullptr, false), 0);
    EXPECT_EQ(shown.payload, 1u);
    const TValue left = PlaceTag(0x4C656674); // 'Left'
    EXPECT_EQ(legend->SetProperty(kPropCgLegendPlace, &left, nullptr), kCgChanged);
    EXPECT_EQ(contents->LegendPlace(), 5);
    // The title has no place on the side.
    const TValue right = PlaceTag(kTagRigh);
    EXPECT_EQ(contents->TitleHelper()->SetProperty(kPropCgTitlePlace, &right, nullptr),
              kStatusPropertyRefused);
    EXPECT_EQ(contents->TitlePlace(), 2);
}

TEST_F(ChartHelpersTest, WritingTheShownTitleGivesHideOrItsPlace) {
    uint16_t place = 3;
    TValue hidden;
    EXPECT_TRUE(ReadPropValueTitleShow(contents, &hidden, &place, true));
    EXPECT_EQ(hidden.payload, kTagHide);
    contents->SetDisplayFlags(contents->DisplayFlags() | kDisplayTitleShown);
    TValue bottom;
    EXPECT_TRUE(ReadPropValueTitleShow(contents, &bottom, &place, true));
    EXPECT_EQ(bottom.payload, kTagBott);
    uint16_t nowhere = 9;
    TValue none;
    EXPECT_FALSE(ReadPropValueTitleShow(contents, &none, &nowhere, true));
    EXPECT_TRUE(ReadPropValueLegendShow(contents, nullptr, &place, true));
}

TEST_F(ChartHelpersTest, ReadingShowsHidesAndPlacesThroughTheDispatcher) {
    uint16_t place = 0;
    // Hidden, asked to stand at the bottom: shown first, then placed.
    TValue bottom = PlaceTag(kTagBott);
    EXPECT_TRUE(ReadPropValueTitleShow(contents, &bottom, &place, false));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Shown(kDisplayTitleShown));
    EXPECT_EQ(contents->TitlePlace(), 3);
    // Shown, asked to hide: hidden, the place kept.
    TValue hide = PlaceTag(kTagHide);
    EXPECT_TRUE(ReadPropValueTitleShow(contents, &hide, &place, false));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Shown(kDisplayTitleShown));
    EXPECT_EQ(contents->TitlePlace(), 3);
    // A tag that is no place of the title changes nothing.
    TValue right = PlaceTag(kTagRigh);
    EXPECT_FALSE(ReadPropValueTitleShow(contents, &right, &place, false));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Shown(kDisplayTitleShown));
    // The legend goes to the right of its chart.
    TValue top = PlaceTag(kTagTop);
    EXPECT_TRUE(ReadPropValueLegendShow(contents, &top, &place, false));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Shown(kDisplayLegendShown));
    EXPECT_EQ(contents->LegendPlace(), 2);
}
