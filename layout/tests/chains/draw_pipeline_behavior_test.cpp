// Showing text-flow chains in a window: each view that shows chain links takes one
// chain-drawing behaviour (the views inside it none), and loses it again when the chains are
// hidden; views without the feature are left alone.
#include "layout/chains/draw_pipeline_behavior.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

namespace draw_pipeline_behavior_test {

// A view that shows chain links (as layout and drawing views do).
class CChainView : public CContainer {
public:
    explicit CChainView(CView* super) : CContainer(nullptr, super, nullptr, 0) {}
    bool HasFeature(uint32_t feature) override {
        return feature == kFeatureShowsPipelines || CContainer::HasFeature(feature);
    }
};

using DrawPipelineBehaviorTest = KernelTest;

TEST_F(DrawPipelineBehaviorTest, ViewsThatShowChainsTakeTheBehaviourAndLoseItAgain) {
    TempRef<CContainer> window(new CContainer(nullptr));
    TempRef<CContainer> plain(new CContainer(nullptr, window.Get(), nullptr, 0));
    TempRef<CChainView> page(new CChainView(plain.Get()));
    TempRef<CChainView> inner(new CChainView(page.Get()));
    TempRef<CChainView> other(new CChainView(window.Get()));

    ShowPipelinesIn(window.Get(), true);
    for (CView* shows : {static_cast<CView*>(page.Get()), static_cast<CView*>(other.Get())}) {
        CBehavior* behavior = shows->FindBehavior(kCDrawPipelineBehaviorClassTag);
        ASSERT_NE(behavior, nullptr);
        EXPECT_TRUE(behavior->IsA(kCViewBehaviorClassTag));
        EXPECT_EQ(behavior->NextBehavior(), nullptr) << "one behaviour each";
    }
    EXPECT_EQ(inner->FindBehavior(kCDrawPipelineBehaviorClassTag), nullptr)
        << "the views inside one that shows chains are passed over";
    EXPECT_EQ(plain->FindBehavior(kCDrawPipelineBehaviorClassTag), nullptr);

    ShowPipelinesIn(window.Get(), false);
    EXPECT_EQ(page->FindBehavior(kCDrawPipelineBehaviorClassTag), nullptr);
    EXPECT_EQ(other->FindBehavior(kCDrawPipelineBehaviorClassTag), nullptr);
    ShowPipelinesIn(window.Get(), false); // nothing left to take away
}

} // namespace draw_pipeline_behavior_test
