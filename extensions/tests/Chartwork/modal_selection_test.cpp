// A chart dialog's selection: the preview copy made on the first question, changes shown on the
// copy and collected, the chart left alone until the dialog is confirmed and unchanged when it
// is cancelled, the last of two changes of a property sent, and the zero base turned when a
// value axis crosses at its minimum while the bars show both signs.
#include "extensions/Chartwork/model/modal_selection.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/sel_objects_ind.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/tests/Chartwork/chart_fixture.h"

#include <gtest/gtest.h>

namespace {

class ModalSelectionTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        CGScaler* y = nullptr;
        CategoryTypeWithAxes(&x, &y);
        x->SetAxisKey(kCgAxisTagX);
        y->SetAxisKey(kCgAxisTagY);
        x->SetOtherAxis(y);
        y->SetOtherAxis(x);
        value = y;
        contents->ScalerDict()->Set(kCgAxisTagX, x, nullptr);
        contents->ScalerDict()->Set(kCgAxisTagY, y, nullptr);
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
        AddSeries({1, 2, 3});
        AddSeries({4, 5, 6});
        real = contents->GetSelection(1, nullptr);
    }

    bool Shown(CGContents* chart) const {
        return (chart->DisplayFlags() & kDisplayLegendShown) != 0;
    }
    static TValue Boolean(bool on) { return TValue(kTypeBoolean, on ? 1u : 0u); }

    CGScaler* x = nullptr;
    CGScaler* value = nullptr;
    CGSelection* real = nullptr;
};

TEST_F(ModalSelectionTest, TheFirstQuestionMakesThePreviewWithTheSameObjectsSelected) {
    real->AddToken(contents->LegendHelper(), nullptr);
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    EXPECT_EQ(modal->Preview(), nullptr) << "nothing is copied before the first question";
    EXPECT_FALSE(contents->DisplayFlags() & kDisplayModalEditing);
    TValue shown;
    EXPECT_EQ(modal->GetProperty(kPropCgShown, &shown, nullptr, false), 0);
    CGContents* preview = modal->Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview, contents);
    EXPECT_TRUE(modal->State() & kModalStarted);
    EXPECT_TRUE(contents->DisplayFlags() & kDisplayModalEditing);
    ASSERT_EQ(modal->Tokens().size(), 1u);
    EXPECT_EQ(modal->Tokens()[0].Object(), preview->LegendHelper());
    // The preview's series list is the copy's.
    TValue list;
    EXPECT_EQ(modal->GetProperty(kPropCgPreviewSeriesList, &list, nullptr, false), 0);
    EXPECT_EQ(list.ObjectPayload(), preview->SeriesList());
    EXPECT_EQ(preview->SeriesList()->Count(), 2);
}

TEST_F(ModalSelectionTest, ACancelledDialogLeavesTheChartAsItWas) {
    real->AddToken(contents->LegendHelper(), nullptr);
    const int32_t changes = contents->WantChanges();
    const uint16_t flags = contents->DisplayFlags();
    {
        TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
        TValue on = Boolean(true);
        EXPECT_GT(modal->SetProperty(kPropCgShown, &on, nullptr), 0);
        EXPECT_TRUE(Shown(modal->Preview())) << "the preview shows the change at once";
        EXPECT_FALSE(Shown(contents));
        EXPECT_EQ(modal->PendingCount(), 1);
        TValue asked;
        modal->GetProperty(kPropCgShown, &asked, nullptr, false);
        EXPECT_TRUE(asked.GetBoolean()) << "the dialog reads the preview";
    }
    EXPECT_FALSE(Shown(contents));
    EXPECT_EQ(contents->WantChanges(), changes) << "no change of the chart was asked for";
    EXPECT_EQ(contents->DisplayFlags(), flags) << "the modal flag is off again";
}

TEST_F(ModalSelectionTest, ConfirmingSendsTheLastValueOfEachProperty) {
    real->AddToken(contents->LegendHelper(), nullptr);
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    TValue on = Boolean(true);
    TValue off = Boolean(false);
    modal->SetProperty(kPropCgShown, &on, nullptr);
    modal->SetProperty(kPropCgShown, &off, nullptr);
    modal->SetProperty(kPropCgShown, &on, nullptr);
    EXPECT_EQ(modal->PendingCount(), 1) << "one element per property";
    EXPECT_EQ(modal->Apply(nullptr), 0);
    EXPECT_TRUE(Shown(contents));
    EXPECT_EQ(modal->PendingCount(), 0);
    EXPECT_EQ(modal->Preview(), nullptr) << "the preview ends";
    EXPECT_TRUE(modal->State() & kModalEnded);
    EXPECT_FALSE(contents->DisplayFlags() & kDisplayModalEditing);
    // After the end nothing more is done.
    EXPECT_EQ(modal->GetProperty(kPropCgPreviewSeriesList, nullptr, nullptr, false),
              kCgNoSmallTextPart);
    EXPECT_EQ(modal->GetProperty(kPropCgShown, nullptr, nullptr, false), kStatusCgNoPreview);
}

TEST_F(ModalSelectionTest, ANamedPropertyTheSelectionKnowsIsOnlyCollected) {
    real->AddToken(contents->LegendHelper(), nullptr);
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    TValue named(kTypeElementTag, kPropCgShown);
    TValue text(kTypeInt32, 7u);
    EXPECT_EQ(modal->SetProperty(kPropCgNamedValue, &text, &named), kCgChanged);
    TValue back;
    EXPECT_EQ(modal->GetProperty(kPropCgNamedValue, &back, &named, false), 0);
    EXPECT_EQ(back.GetInt32(), 7);
    EXPECT_EQ(modal->PendingCount(), 1);
}

TEST_F(ModalSelectionTest, ChoosingAnObjectInTheDialogChoosesItInThePreviewAndTheChart) {
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    // 1 chart, 2 title, 3 legend, 4 X, 5 Y axis.
    TValue legend(kTypeInt32, 3u);
    EXPECT_EQ(modal->SetProperty(kPropCgMainSelection, &legend, nullptr), kCgChanged);
    ASSERT_EQ(modal->Tokens().size(), 1u);
    EXPECT_EQ(modal->Tokens()[0].Object(), modal->Preview()->LegendHelper());
    ASSERT_EQ(real->Tokens().size(), 1u);
    EXPECT_EQ(real->Tokens()[0].Object(), contents->LegendHelper());
    TValue list;
    EXPECT_EQ(modal->GetProperty(kPropCgObjectIndex, &list, nullptr, true), kStatusCgNoList);
}

// The zero base as the crossing point is a property of the value axis of a flat category chart;
// the category axis answers for its value axis.
TEST_F(ModalSelectionTest, TheZeroBaseCrossingIsTheValueAxissOnFlatCategoryCharts) {
    TValue read;
    EXPECT_EQ(value->GetProperty(kPropAxisZeroBaseCrossing, &read, nullptr, false), 0);
    EXPECT_FALSE(read.GetBoolean());
    TValue on = Boolean(true);
    EXPECT_EQ(x->SetProperty(kPropAxisZeroBaseCrossing, &on, nullptr), kCgChanged);
    EXPECT_TRUE(value->Flags() & kScalerZeroBaseCrossing);
    EXPECT_FALSE(x->Flags() & kScalerZeroBaseCrossing);
    EXPECT_EQ(value->SetProperty(kPropAxisZeroBaseCrossingToo, &on, nullptr), 0) << "unchanged";
    // In 3D the property is refused.
    contents->SetDisplayFlags(
        static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay3D));
    EXPECT_EQ(value->GetProperty(kPropAxisZeroBaseCrossing, &read, nullptr, false),
              kStatusPropertyRefused);
}

// A bar series with a value above zero and one below: crossing at the minimum would hang the
// bars from the minimum, so the zero base becomes the crossing point, in the preview first and
// in the chart on OK.
TEST_F(ModalSelectionTest, CrossingAtTheMinimumUnderBarsOfBothSignsMakesTheZeroBaseTheCrossing) {
    CGSeries* bars = AddSeries({5, -3});
    TempRef<CGBarDisplayer> shown(new CGBarDisplayer(nullptr));
    bars->SetDisplay(shown.Get(), false);
    real->AddToken(value, nullptr);
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    TValue minimum(kTypeEnumeration, CgTag("minV"));
    EXPECT_GT(modal->SetProperty(kPropAxisCrossing, &minimum, nullptr), 0);
    CGScaler* copy = modal->Preview()->GetType()->Axis(2);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, value);
    EXPECT_TRUE(copy->Flags() & kScalerZeroBaseCrossing);
    EXPECT_FALSE(value->Flags() & kScalerZeroBaseCrossing) << "the chart waits for OK";
    EXPECT_EQ(modal->PendingCount(), 2) << "the crossing and the zero base";
    modal->Apply(nullptr);
    EXPECT_TRUE(value->Flags() & kScalerZeroBaseCrossing);
    EXPECT_EQ(value->Flags() & kScalerCrossingModes, kScalerCrossAtMinimum);
}

// Only values of one sign: crossing at the minimum under bars that all lie above it is left.
TEST_F(ModalSelectionTest, BarsOfOneSignLeaveTheZeroBaseAlone) {
    CGSeries* bars = AddSeries({5, 3});
    TempRef<CGBarDisplayer> shown(new CGBarDisplayer(nullptr));
    bars->SetDisplay(shown.Get(), false);
    real->AddToken(value, nullptr);
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    TValue minimum(kTypeEnumeration, CgTag("minV"));
    EXPECT_GT(modal->SetProperty(kPropAxisCrossing, &minimum, nullptr), 0);
    EXPECT_FALSE(modal->Preview()->GetType()->Axis(2)->Flags() & kScalerZeroBaseCrossing);
    EXPECT_EQ(modal->PendingCount(), 1);
}

} // namespace
