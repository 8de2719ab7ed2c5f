// The wrappers that keep a view's fixed axes while another part measures the view.
#include "ui/layout_wrappers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

// Records what reaches the caller's results object.
class TRecordingResults final : public Sorvex::ILayoutResults {
public:
    // The recorder lives on the test's stack, so it hands out no interfaces and its reference
    // methods return fixed numbers without counting or deleting.
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }
    void SetMinimalSize(const TLayoutPoint& size) override { minimal.push_back(size); }
    void SetMaximalSize(const TLayoutPoint& size) override { maximal.push_back(size); }
    void SetBaseline(float b) override { baseline = b; }
    void SetRectA(const TLayoutFrame&) override {}
    void SetRectB(const TLayoutFrame&) override {}
    void SetUserValue(uint32_t value) override { user = value; }
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t which) override { computed.push_back(which); }
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    // The answer depends on the axis, which shows whether the wrapper passes the axis on
    // unchanged.
    int8_t GetAxisValue(int32_t axis) override { return static_cast<int8_t>(10 + axis); }
    void SetLayoutData(IVLUnknown*) override {}
    IVLUnknown* AcquireLayoutData(const TGUID&) override { return nullptr; }

    // Lists instead of single values, so that a size passed on twice would be noticed.
    std::vector<TLayoutPoint> minimal, maximal;
    std::vector<int32_t> computed;
    float baseline = 0;
    uint32_t user = 0;
};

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
    // A fixed axis replaces the measured length with its own: measuring 7 by 8 with x fixed at 30
    // reports 30 by 8. The axes act independently, and both sizes follow the same rule.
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
    // Both axes are fixed to show that this touches sizes alone.
    XLayoutResultsWrapper wrapper(&results, true, 30, true, 40);
    wrapper.SetBaseline(12.5f);
    wrapper.SetUserValue(77);
    wrapper.MarkComputed(1);
    EXPECT_EQ(results.baseline, 12.5f);
    EXPECT_EQ(results.user, 77u);
    EXPECT_EQ(results.computed, (std::vector<int32_t>{1}));
    // The recorder answers 10 plus the axis, so 11 means axis 1 arrived.
    EXPECT_EQ(wrapper.GetAxisValue(Sorvex::kLayoutAxisV), 11);

    EXPECT_EQ(wrapper.AcquireInterface(IID_IVLUnknown), &wrapper);
    EXPECT_EQ(wrapper.AcquireInterface(Sorvex::IID_ILayoutResults), &wrapper);
    // Another layout interface is refused with null, though the wrapper stands between layout
    // parts.
    EXPECT_EQ(wrapper.AcquireInterface(Sorvex::IID_ILayoutElement), nullptr);
    // Both calls return 1: references are not counted, so holding one does not keep the wrapper
    // alive beyond its scope.
    EXPECT_EQ(wrapper.AddRef(), 1);
    EXPECT_EQ(wrapper.Release(), 1);
}

} // namespace
