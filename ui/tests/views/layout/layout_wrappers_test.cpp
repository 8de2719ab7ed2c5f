// The wrappers that keep a view's fixed axes while another part measures the view.
#include "ui/views/layout/layout_wrappers.h"
#include "ui/tests/views/layout/recording_results.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sorvex::TLayoutPoint;

TEST(LayoutResultsWrapper, TheDesiredAndPreferredSizesKeepTheFixedAxes) {
    struct Case {
        bool fixedX, fixedY;
        TLayoutPoint want;
    } const cases[] = {
        {false, false, {7, 8}},
        {true, false, {30, 8}},
        {false, true, {7, 40}},
        {true, true, {30, 40}},
    };
    for (const Case& c : cases) {
        TRecordingResults results;
        XLayoutResultsWrapper wrapper(&results, c.fixedX, 30, c.fixedY, 40);
        wrapper.SetMinimalSize({7, 8});
        wrapper.SetMaximalSize({7, 8});
        ASSERT_EQ(results.minimal.size(), 1u);
        ASSERT_EQ(results.maximal.size(), 1u);
        EXPECT_EQ(results.minimal[0], c.want) << c.fixedX << c.fixedY;
        EXPECT_EQ(results.maximal[0], c.want) << c.fixedX << c.fixedY;
    }
}

TEST(LayoutResultsWrapper, EverythingElsePassesOnAndItAnswersOnlyAsResults) {
    TRecordingResults results;
    XLayoutResultsWrapper wrapper(&results, true, 30, true, 40);
    wrapper.SetBaseline(12.5f);
    wrapper.SetUserValue(77);
    wrapper.MarkComputed(1);
    EXPECT_EQ(results.baseline, 12.5f);
    EXPECT_EQ(results.user, 77u);
    EXPECT_EQ(results.computed, (std::vector<int32_t>{1}));
    EXPECT_EQ(wrapper.GetAxisValue(Sorvex::kLayoutAxisV), 11);

    EXPECT_EQ(wrapper.AcquireInterface(IID_IVLUnknown), &wrapper);
    EXPECT_EQ(wrapper.AcquireInterface(Sorvex::IID_ILayoutResults), &wrapper);
    EXPECT_EQ(wrapper.AcquireInterface(Sorvex::IID_ILayoutElement), nullptr);
    EXPECT_EQ(wrapper.AddRef(), 1);
    EXPECT_EQ(wrapper.Release(), 1);
}

} // namespace
