#include "ui/views/view.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

namespace {

// root - a - aa, root - b; other stands alone.
struct TTree {
    TempRef<CView> root{new CView}, a{new CView}, aa{new CView}, b{new CView}, other{new CView};
    TTree() {
        a->AddSuperView(root.Get());
        aa->AddSuperView(a.Get());
        b->AddSuperView(root.Get());
    }
    ~TTree() {
        aa->RemoveSuperView(a.Get(), false);
        a->RemoveSuperView(root.Get(), false);
        b->RemoveSuperView(root.Get(), false);
    }
};

TEST(ViewHierarchyTest, TopViewCountsFromTheRoot) {
    TTree t;
    EXPECT_EQ(t.root->TopView(0), t.root.Get());
    EXPECT_EQ(t.aa->TopView(0), t.root.Get());
    EXPECT_EQ(t.aa->TopView(1), t.a.Get());
    EXPECT_EQ(t.aa->TopView(2), t.aa.Get());
    EXPECT_EQ(t.aa->TopView(3), nullptr);
    EXPECT_EQ(t.aa->TopView(-1), nullptr);
}

TEST(ViewHierarchyTest, CommonAncestorAndSuperViewChain) {
    TTree t;
    struct Case {
        CView *x, *y, *want;
    } const cases[] = {
        {t.aa.Get(), t.b.Get(), t.root.Get()}, {t.aa.Get(), t.a.Get(), t.a.Get()},
        {t.a.Get(), t.aa.Get(), t.a.Get()},    {t.aa.Get(), t.aa.Get(), t.aa.Get()},
        {nullptr, t.b.Get(), t.b.Get()},       {t.b.Get(), nullptr, t.b.Get()},
        {t.aa.Get(), t.other.Get(), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CView::CommonAncestor(c.x, c.y), c.want);
    EXPECT_TRUE(t.aa->InSuperViewChain(t.root.Get()));
    EXPECT_TRUE(t.aa->InSuperViewChain(t.aa.Get()));
    EXPECT_FALSE(t.a->InSuperViewChain(t.aa.Get()));
}

TEST(ViewHierarchyTest, SuperViewBecomesTheNextHandlerOnlyWhenThereIsNone) {
    TempRef<CView> parent(new CView), view(new CView), handler(new CView);
    view->AddSuperView(parent.Get());
    EXPECT_EQ(view->SuperView(), parent.Get());
    EXPECT_EQ(view->NextHandler(), parent.Get());
    view->RemoveSuperView(handler.Get(), false); // not its superview: nothing
    EXPECT_EQ(view->SuperView(), parent.Get());
    view->RemoveSuperView(parent.Get(), false);
    EXPECT_EQ(view->SuperView(), nullptr);
    EXPECT_EQ(view->NextHandler(), nullptr);

    view->SetNextHandler(handler.Get());
    view->AddSuperView(parent.Get());
    EXPECT_EQ(view->NextHandler(), handler.Get());
    view->RemoveSuperView(parent.Get(), true);
    EXPECT_EQ(view->NextHandler(), handler.Get());
}

TEST(ViewHierarchyTest, MouseHitsFlagBecomesAMask) {
    TempRef<CView> view(new CView);
    view->SetViewFlags(kViewWantsMouseHits | kViewHasBorder, true);
    EXPECT_EQ(view->MouseMask(), 1);
    EXPECT_EQ(view->ViewFlags(), kViewHasBorder);
    view->SetViewFlags(kViewWantsMouseHits, false);
    EXPECT_EQ(view->MouseMask(), 1);
    EXPECT_EQ(view->SetMouseMask(4), 1);
    view->SetHidden(true);
    EXPECT_TRUE(view->ViewFlags() & kViewHidden);
}

TEST(ViewHierarchyTest, TagProperty) {
    TempRef<CView> view(new CView);
    view->SetTag(0xCAFE);
    TValue out;
    EXPECT_EQ(view->GetProperty(kPropViewTag, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeTag);
    EXPECT_EQ(static_cast<uint32_t>(out.payload), 0xCAFEu);
}

TEST(ViewHierarchyTest, DeclaredNeedsAreAnsweredByTheirAccessors) {
    struct TCase {
        uint16_t needs;
        uint8_t mask;
        bool mouse, intercepts, toolTip, opaque, customErase, doubleBuffered;
        uint16_t other;
    };
    const TCase cases[] = {
        {0x0000, 0, false, false, false, false, false, true, 0x0000},
        {0x0000, 2, true, false, false, false, false, true, 0x0000},
        {0x0010, 0, true, false, false, false, false, true, 0x0010},
        {0x0020, 0, false, true, false, false, false, true, 0x0020},
        {0x0200, 0, false, false, true, false, false, true, 0x0200},
        {0x0080, 0, false, false, false, true, true, true, 0x0080},
        // 0x40 turns double buffering and custom erase off before 0x80 turns erase on again.
        {0x00C0, 0, false, false, false, true, true, false, 0x0080},
    };
    for (const TCase& c : cases) {
        TempRef<CView> view(new CView(nullptr, nullptr, nullptr, kViewDoubleBuffered));
        view->SetStateB(CView::kStateBTransparent, true);
        view->DeclareHINeeds(c.needs, c.mask);
        SCOPED_TRACE(c.needs);
        EXPECT_EQ(view->WantsMouseHits(), c.mouse);
        EXPECT_EQ(view->WantsInterceptSubViewHit(), c.intercepts);
        EXPECT_EQ(view->SupportsToolTip(), c.toolTip);
        EXPECT_EQ(view->IsOpaque(), c.opaque);
        EXPECT_EQ(view->DoesCustomErase(), c.customErase);
        EXPECT_EQ(view->WantsDoubleBuffering(), c.doubleBuffered);
        EXPECT_EQ(view->OtherHINeeds() & ~CView::kStateBTransparent, c.other);
    }
}

TEST(ViewHierarchyTest, PlatformFlagsTouchOnlyTheirFourBits) {
    TempRef<CView> view(new CView);
    view->SetDelayMoveRepaint(true);
    view->SetNeverIgnoredByHitTest(true);
    view->SetPlatformFlags(0xFFFF, true);
    EXPECT_EQ(view->PlatformFlags(), 0xF000);
    EXPECT_TRUE(view->DelayMoveRepaint());
    EXPECT_FALSE(view->PaintMessageHandling());
    view->SetPlatformFlags(0x3FFF, false); // the low bits are not the platform's to clear
    EXPECT_EQ(view->PlatformFlags(), 0xC000);
    EXPECT_EQ(view->PlatformWord(),
              0xC000 | CView::kPlatformDelayMoveRepaint | CView::kPlatformNeverIgnoredByHitTest);
    view->SetDelayMoveRepaint(false);
    EXPECT_FALSE(view->DelayMoveRepaint());

    EXPECT_FALSE(view->CaughtSubViewDelta());
    view->CatchSubViewDelta(true);
    EXPECT_TRUE(view->CaughtSubViewDelta());
    view->SetIgnoreForLayout(true);
    EXPECT_TRUE(view->IgnoreForLayout());
}

} // namespace
