// Construction, the platform-window record, the steps of attach and detach that concern
// invalidation, layout and visibility, properties and cloning of views.
#include "ui/views/view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/container.h"
#include "ui/views/layout/dirty_layout.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layout.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_interfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ViewAttachTest : public KernelTest {};

// Answers the interface in place of the object that was asked, without counting.
class TStubInterface : public IVLUnknown {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
};

// A focus provider that notes the views it is told of; it may fail when told.
class TProvider final : public ISorvexViewFocus {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    bool IsFocusRoot() override { return true; }
    IFocus* CreateFocus(uint16_t) override { return nullptr; }
    void ResetFocus(IFocus*, uint16_t) override {}
    void SetInvalidated(bool) override {}
    bool Invalidated() override { return false; }
    void SubViewNeedsUISupport(CView* view) override {
        told.push_back(view);
        if (kills) {
            gKillThreadException.AddRef();
            throw static_cast<CException*>(&gKillThreadException);
        }
        if (fails) ThrowError(kStatusBadParameter);
    }
    bool MoveForScrolling(CView*, int32_t, int32_t) override { return false; }
    std::vector<CView*> told;
    int32_t count = 0;
    bool fails = false;
    bool kills = false;
};

// A container that may answer the platform-window interface or be a focus provider.
class CPlatformView : public CContainer {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (platformWindow && iid == IID_IWinWindowAccess) return &stub;
        if (provider && iid == IID_ISorvexViewFocus) {
            provider->AddRef();
            return provider;
        }
        return CContainer::AcquireInterface(iid);
    }
    bool platformWindow = false;
    TProvider* provider = nullptr;
    TStubInterface stub;
};

// A container that notes the visibility changes it hears.
class CWatchingView : public CContainer {
public:
    void VisibilityChanges(bool visible, CView*) override { heard.push_back(visible); }
    std::vector<bool> heard;
};

// A layout that notes its client.
class CTestLayout : public CLayout {
public:
    void SetClient(IVLUnknown* c) override { client = c; }
    void LayoutSelf(CView*, TLayoutPB*) override {}
    IVLUnknown* client = nullptr;
};

TEST_F(ViewAttachTest, ConstructionTurnsTheFlagsIntoState) {
    const TRect frame(IntToFixed(1), IntToFixed(2), IntToFixed(11), IntToFixed(7));
    TempRef<CContainer> super(new CContainer);
    TempRef<CView> view(new CView(nullptr, super.Get(), &frame,
                                  kViewWantsMouseHits | kViewHasBorder | kViewFlexibleWidth));
    EXPECT_EQ(view->ViewFlags(), kViewHasBorder | kViewFlexibleWidth);
    EXPECT_EQ(view->MouseMask(), 1);
    EXPECT_TRUE(view->StateA() & CView::kStateDrawsBorder);
    EXPECT_TRUE(view->LayoutIsDirty());
    // Taken in by a superview that is not shown: the mark moves up for later.
    EXPECT_FALSE(view->ContainsDirtyLayout());
    EXPECT_TRUE(super->ContainsDirtyLayout());
    EXPECT_FALSE(view->VisibleOnScreen());
    EXPECT_EQ(view->Location(), TPoint(IntToFixed(1), IntToFixed(2)));
    EXPECT_EQ(view->Size(), TPoint(IntToFixed(10), IntToFixed(5)));
    EXPECT_EQ(view->SuperView(), super.Get());
    EXPECT_EQ(super->SubView2Index(view.Get()), 1);
    EXPECT_EQ(view->RefCount(), 2);

    TempRef<CView> plain(new CView);
    EXPECT_FALSE(plain->LayoutIsDirty());
    EXPECT_EQ(plain->StateA(), CView::kStateNotShown);
}

TEST_F(ViewAttachTest, APlatformWindowViewIsAnnouncedToTheNearestFocusProvider) {
    TProvider provider;
    TempRef<CPlatformView> root(new CPlatformView), middle(new CPlatformView);
    TempRef<CPlatformView> added(new CPlatformView);
    root->provider = &provider;
    root->AddSubView(middle.Get(), nullptr, 0);
    middle->AddSubView(added.Get(), nullptr, 0);
    EXPECT_TRUE(provider.told.empty()); // no platform window: no record

    middle->RemoveSubView(added.Get(), 0);
    added->platformWindow = true;
    middle->AddSubView(added.Get(), nullptr, 0);
    EXPECT_EQ(provider.told, std::vector<CView*>{added.Get()});
    EXPECT_EQ(provider.count, 0);

    // A failing provider does not stop the change.
    middle->RemoveSubView(added.Get(), 0);
    provider.fails = true;
    middle->AddSubView(added.Get(), nullptr, 0);
    EXPECT_EQ(added->SuperView(), middle.Get());
    EXPECT_EQ(provider.told.size(), 2u);

    // A thread that is being killed stops, though.
    middle->RemoveSubView(added.Get(), 0);
    provider.fails = false;
    provider.kills = true;
    bool killed = false;
    try {
        middle->AddSubView(added.Get(), nullptr, 0);
    } catch (CException* x) {
        killed = x == &gKillThreadException;
        x->Release();
    }
    EXPECT_TRUE(killed);
    // The attach is undone on both sides.
    EXPECT_EQ(middle->SubView2Index(added.Get()), 0);
    EXPECT_EQ(added->SuperView(), nullptr);
    EXPECT_EQ(added->NextHandler(), nullptr);
    EXPECT_EQ(added->RefCount(), 1);
    EXPECT_EQ(provider.count, 0);
    provider.kills = false;
    EXPECT_EQ(provider.told.size(), 3u);

    // A view that provides foci itself tells nobody.
    middle->RemoveSubView(added.Get(), 0);
    TProvider own;
    added->provider = &own;
    middle->AddSubView(added.Get(), nullptr, 0);
    EXPECT_EQ(provider.told.size(), 3u);
    EXPECT_TRUE(own.told.empty());
}

TEST_F(ViewAttachTest, TheInvalidatedBitFollowsTheNewSuperView) {
    TempRef<CContainer> super(new CContainer);
    TempRef<CContainer> view(new CContainer);
    TempRef<CView> sub(new CView);
    view->AddSubView(sub.Get(), nullptr, 0);
    super->SetStateA(CView::kStateInvalidated, true);
    super->AddSubView(view.Get(), nullptr, 0);
    EXPECT_TRUE(view->Invalidated());
    EXPECT_TRUE(sub->Invalidated());
    super->RemoveSubView(view.Get(), 0);
    EXPECT_FALSE(view->Invalidated());
    EXPECT_FALSE(sub->Invalidated());
    // A view that never displays is never marked.
    view->SetStateB(CView::kStateBNoDisplay, true);
    super->AddSubView(view.Get(), nullptr, 0);
    EXPECT_FALSE(view->Invalidated());
    EXPECT_TRUE(sub->Invalidated());
}

TEST_F(ViewAttachTest, AttachToAShownSuperViewShowsTheSubtreeAndDetachHidesIt) {
    TempRef<CWatchingView> root(new CWatchingView), view(new CWatchingView);
    TempRef<CWatchingView> sub(new CWatchingView), hidden(new CWatchingView);
    view->AddSubView(sub.Get(), nullptr, 0);
    view->AddSubView(hidden.Get(), nullptr, 0);
    hidden->SetHidden(true);
    root->AddSubView(view.Get(), nullptr, 0);
    EXPECT_FALSE(view->VisibleOnScreen()); // the root is not shown yet
    EXPECT_TRUE(view->heard.empty());
    root->RemoveSubView(view.Get(), 0);

    root->SetVisibleOnScreen(true);
    root->AddSubView(view.Get(), nullptr, 0);
    EXPECT_TRUE(view->VisibleOnScreen());
    EXPECT_TRUE(sub->VisibleOnScreen());
    EXPECT_FALSE(hidden->VisibleOnScreen());
    EXPECT_EQ(view->heard, std::vector<bool>{true});
    EXPECT_EQ(sub->heard, std::vector<bool>{true});
    EXPECT_TRUE(hidden->heard.empty());

    root->RemoveSubView(view.Get(), 0);
    EXPECT_FALSE(view->VisibleOnScreen());
    EXPECT_FALSE(sub->VisibleOnScreen());
    EXPECT_EQ(sub->heard, (std::vector<bool>{true, false}));
}

TEST_F(ViewAttachTest, SetVisibleHidesTheViewAndDirtiesTheSuperViewsLayout) {
    TempRef<CWatchingView> root(new CWatchingView);
    TempRef<CWatchingView> view(new CWatchingView);
    view->SetViewFlags(kViewFlexibleWidth, true);
    TempRef<CTestLayout> layout(new CTestLayout);
    root->SetLayout(layout.Get());
    root->SetVisibleOnScreen(true);
    root->AddSubView(view.Get(), nullptr, 0);
    root->SetStateA(CView::kStateLayoutDirty, false);
    view->SetVisible(false);
    EXPECT_TRUE(view->IsHidden());
    EXPECT_FALSE(view->VisibleOnScreen());
    EXPECT_TRUE(root->LayoutIsDirty());
    EXPECT_EQ(view->heard, (std::vector<bool>{true, false}));
    view->SetVisible(false); // already hidden: nothing
    EXPECT_EQ(view->heard.size(), 2u);
    view->DispatchSetVisible(true);
    EXPECT_FALSE(view->IsHidden());
    EXPECT_TRUE(view->VisibleOnScreen());
    root->SetLayout(nullptr);
}

TEST_F(ViewAttachTest, AttachInvalidatesTheLayoutUpToTheLayoutRoot) {
    TempRef<CContainer> top(new CContainer), root(new CContainer), middle(new CContainer);
    TempRef<CView> added(new CView);
    TempRef<CTestLayout> layout(new CTestLayout);
    for (CContainer* v : {top.Get(), root.Get(), middle.Get()}) {
        v->SetLayout(layout.Get());
        v->SetLayoutValidity(true);
    }
    root->SetViewFlags(kViewFlexibleWidth | kViewLayoutRoot, true);
    middle->SetViewFlags(kViewFlexibleHeight, true);
    top->AddSubView(root.Get(), nullptr, 0);
    root->AddSubView(middle.Get(), nullptr, 0);
    for (CContainer* v : {top.Get(), root.Get(), middle.Get()})
        v->SetLayoutValidity(true);
    middle->AddSubView(added.Get(), nullptr, 0);
    EXPECT_FALSE(middle->IsLayoutValid());
    EXPECT_FALSE(root->IsLayoutValid());
    EXPECT_TRUE(top->IsLayoutValid()); // the layout root stops it
    // A hidden view leaves the layout alone.
    middle->SetLayoutValidity(true);
    TempRef<CView> hidden(new CView);
    hidden->SetHidden(true);
    middle->AddSubView(hidden.Get(), nullptr, 0);
    EXPECT_TRUE(middle->IsLayoutValid());
    for (CContainer* v : {top.Get(), root.Get(), middle.Get()})
        v->SetLayout(nullptr);
}

TEST_F(ViewAttachTest, DirtyLayoutUnderAnUnshownSuperViewIsMarkedForLater) {
    TempRef<CContainer> top(new CContainer), super(new CContainer);
    TempRef<CView> view(new CView(nullptr, nullptr, nullptr, kViewFlexibleWidth));
    TempRef<CTestLayout> layout(new CTestLayout);
    super->SetViewFlags(kViewFlexibleWidth, true);
    top->AddSubView(super.Get(), nullptr, 0);
    super->SetStateA(CView::kStateLayoutDirty | CView::kStateContainsDirtyLayout, false);
    top->SetStateA(CView::kStateLayoutDirty | CView::kStateContainsDirtyLayout, false);
    super->SetLayout(layout.Get());
    ASSERT_TRUE(view->ContainsDirtyLayout());
    super->AddSubView(view.Get(), nullptr, 0);
    EXPECT_FALSE(view->ContainsDirtyLayout());
    EXPECT_TRUE(top->ContainsDirtyLayout()); // the highest ancestor
    EXPECT_TRUE(super->LayoutIsDirty());     // the view's layout passes up to it
    EXPECT_FALSE(view->LayoutIsDirty());
    super->SetLayout(nullptr);
}

TEST_F(ViewAttachTest, FocusSerialsComeFromOneCounter) {
    TempRef<CView> a(new CView), b(new CView);
    EXPECT_NE(a->FocusSeed(), b->FocusSeed());
    a->InvalidateFoci();
    b->InvalidateFoci();
    EXPECT_EQ(b->FocusSeed(), static_cast<int16_t>(a->FocusSeed() + 1));
}

TEST_F(ViewAttachTest, WindowLookupsAndContainment) {
    TempRef<CPlatformView> root(new CPlatformView), middle(new CPlatformView);
    TempRef<CView> leaf(new CView), stranger(new CView);
    root->AddSubView(middle.Get(), nullptr, 0);
    middle->AddSubView(leaf.Get(), nullptr, 0);
    leaf->SetHidden(true);
    EXPECT_TRUE(root->ContainsView(leaf.Get()));
    EXPECT_TRUE(middle->ContainsView(leaf.Get()));
    EXPECT_FALSE(leaf->ContainsView(root.Get()));
    EXPECT_FALSE(root->ContainsView(root.Get()));
    EXPECT_FALSE(root->ContainsView(stranger.Get()));
    EXPECT_EQ(leaf->EnclosingWinWindowView(), nullptr);
    root->platformWindow = true;
    EXPECT_EQ(leaf->EnclosingWinWindowView(), root.Get());
    middle->platformWindow = true;
    EXPECT_EQ(leaf->EnclosingWinWindowView(), middle.Get());
    EXPECT_EQ(leaf->GetWindow(), nullptr);
    EXPECT_EQ(leaf->Window(), nullptr);
}

// A container that has a feature, and takes the selection when asked, when told to.
class CFeatureView : public CContainer {
public:
    bool HasFeature(uint32_t f) override { return f == feature; }
    int32_t AquireSel(uint16_t how) override {
        asked.push_back(how);
        return takes ? 1 : CContainer::AquireSel(how);
    }
    uint32_t feature = 0;
    bool takes = false;
    std::vector<uint16_t> asked;
};

constexpr uint32_t kFeature = 0x5A;

// root { a { a1, a2 }, b { b1 } }, each a CFeatureView.
struct TFeatureTree {
    TempRef<CFeatureView> root{new CFeatureView}, a{new CFeatureView}, a1{new CFeatureView},
        a2{new CFeatureView}, b{new CFeatureView}, b1{new CFeatureView};
    TFeatureTree() {
        root->AddSubView(a.Get(), nullptr, 0);
        root->AddSubView(b.Get(), nullptr, 0);
        a->AddSubView(a1.Get(), nullptr, 0);
        a->AddSubView(a2.Get(), nullptr, 0);
        b->AddSubView(b1.Get(), nullptr, 0);
    }
};

TEST_F(ViewAttachTest, FeatureSearchesFollowTheWalkOrder) {
    TFeatureTree t;
    t.a2->feature = t.b->feature = t.b1->feature = kFeature;
    struct Case {
        bool deep;
        CView* after;
        CView* want;
    } const cases[] = {
        {false, nullptr, t.b.Get()},   {true, nullptr, t.a2.Get()},  {true, t.a2.Get(), t.b.Get()},
        {true, t.b.Get(), t.b1.Get()}, {false, t.a1.Get(), nullptr}, {true, t.a1.Get(), t.a2.Get()},
        {true, t.b1.Get(), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.root->SubViewWithFeature(kFeature, c.deep, c.after), c.want);
    EXPECT_EQ(t.a1->SuperViewWithFeature(kFeature), nullptr);
    EXPECT_EQ(t.b1->SuperViewWithFeature(kFeature), t.b1.Get());
    t.root->feature = kFeature;
    EXPECT_EQ(t.a1->SuperViewWithFeature(kFeature), t.root.Get());
}

TEST_F(ViewAttachTest, AquireSelAsksTheShownSubViews) {
    TFeatureTree t;
    EXPECT_EQ(t.root->DispatchAquireSel(0x8), 0); // not shown
    t.root->SetVisibleOnScreen(true);
    for (CFeatureView* v : {t.a.Get(), t.a1.Get(), t.a2.Get(), t.b1.Get()})
        v->SetVisibleOnScreen(true);
    t.a2->takes = t.b1->takes = true;
    EXPECT_EQ(t.root->DispatchAquireSel(0x8), 1);
    EXPECT_EQ(t.a->asked, std::vector<uint16_t>{0});
    EXPECT_EQ(t.a1->asked, std::vector<uint16_t>{0}); // asked first, did not take it
    EXPECT_EQ(t.a2->asked, std::vector<uint16_t>{0});
    EXPECT_TRUE(t.b->asked.empty());
    // Backwards b would be asked first, but it is not shown: a is, from a2 on.
    t.a1->asked.clear();
    t.a2->asked.clear();
    EXPECT_EQ(t.root->DispatchAquireSel(kAquireSelBackwards), 1);
    EXPECT_TRUE(t.b->asked.empty());
    EXPECT_EQ(t.a2->asked, std::vector<uint16_t>{kAquireSelBackwards});
    EXPECT_TRUE(t.a1->asked.empty());
    EXPECT_EQ(t.root->DispatchAquireSel(kAquireSelNone), 0);
}

TEST_F(ViewAttachTest, DirtyLayoutUnderAShownSuperViewGoesToItsLayoutRoots) {
    // view { flexible (does layout) { inner }, fixed }: inner's layout passes up to flexible,
    // fixed takes no part in layout.
    TempRef<CContainer> root(new CContainer), view(new CContainer), flexible(new CContainer);
    TempRef<CView> inner(new CView(nullptr, nullptr, nullptr, kViewFlexibleHeight));
    TempRef<CView> fixed(new CView);
    TempRef<CTestLayout> layout(new CTestLayout);
    flexible->SetLayout(layout.Get());
    flexible->AddSubView(inner.Get(), nullptr, 0);
    view->AddSubView(flexible.Get(), nullptr, 0);
    view->AddSubView(fixed.Get(), nullptr, 0);
    fixed->SetStateA(CView::kStateLayoutDirty, true);
    inner->SetStateA(CView::kStateLayoutDirty, true);
    EXPECT_EQ(DirtyLayoutRoots(view.Get()), (std::vector<CView*>{flexible.Get(), fixed.Get()}));
    flexible->SetViewFlags(kViewFlexibleWidth, true); // passes up too, but not above the view
    view->SetLayout(layout.Get());
    EXPECT_EQ(DirtyLayoutRoots(view.Get()), (std::vector<CView*>{view.Get(), fixed.Get()}));

    view->SetStateA(CView::kStateContainsDirtyLayout, true);
    root->SetVisibleOnScreen(true);
    root->AddSubView(view.Get(), nullptr, 0);
    EXPECT_FALSE(view->ContainsDirtyLayout());
    EXPECT_FALSE(root->ContainsDirtyLayout());
    view->SetLayout(nullptr);
    flexible->SetLayout(nullptr);
}

TEST_F(ViewAttachTest, LocationPropertyReadsAndMoves) {
    TempRef<CView> view(new CView);
    view->SetLocation(TPoint(IntToFixed(3), IntToFixed(4)));
    TValue got;
    ASSERT_EQ(view->GetProperty(kPropViewLocation, &got, nullptr, false), 0);
    TValue* point = got.Convert(kTypePoint);
    TPoint p;
    ASSERT_GE(point->size, static_cast<int16_t>(sizeof p));
    std::memcpy(&p, reinterpret_cast<const void*>(point->payload), sizeof p);
    point->Release();
    EXPECT_EQ(p, TPoint(IntToFixed(3), IntToFixed(4)));

    const TPoint same(IntToFixed(3), IntToFixed(4)), moved(IntToFixed(5), IntToFixed(6));
    TValue sameValue(kTypePoint, &same, sizeof same, false);
    EXPECT_EQ(view->SetProperty(kPropViewLocation, &sameValue, nullptr), 0);
    TValue movedValue(kTypePoint, &moved, sizeof moved, false);
    EXPECT_EQ(view->SetProperty(kPropViewLocation, &movedValue, nullptr), kStatusFlagChanged);
    EXPECT_EQ(view->Location(), moved);
}

TEST_F(ViewAttachTest, LayoutPropertyAndSetLayoutHoldTheLayout) {
    TempRef<CView> view(new CView);
    TempRef<CTestLayout> layout(new CTestLayout);
    TValue value(layout.Get(), kCLayoutClassTag);
    EXPECT_EQ(view->SetProperty(kPropViewLayout, &value, nullptr), kStatusFlagChanged);
    EXPECT_EQ(view->Layout(), layout.Get());
    EXPECT_TRUE(view->DoesLayout());
    EXPECT_EQ(layout->client, view->UnknownInterface());
    view->SetLayout(nullptr);
    EXPECT_FALSE(view->DoesLayout());
    EXPECT_EQ(layout->client, nullptr);
    TempRef<CLayout> plain(new CTestLayout);
    EXPECT_ERROR_STATUS(plain->AddToAggregate(nullptr), kStatusBadParameter);
}

TEST_F(ViewAttachTest, CloneCopiesTheViewAndSharesItsLayout) {
    TempRef<CView> view(new CView(nullptr, nullptr, nullptr, kViewHasBorder | kViewFlexibleWidth));
    TempRef<CTestLayout> layout(new CTestLayout);
    view->SetTag(0x1234);
    view->SetLocation(TPoint(IntToFixed(1), IntToFixed(2)));
    view->SetSizeDirect(TPoint(IntToFixed(30), IntToFixed(40)));
    view->SetLayout(layout.Get());
    const int32_t before = layout->RefCount();
    TempRef<CView> copy(static_cast<CView*>(view->SimpleClone(nullptr, 0, 0)));
    ASSERT_NE(copy.Get(), nullptr);
    EXPECT_EQ(copy->ViewFlags(), view->ViewFlags());
    EXPECT_EQ(copy->Tag(), 0x1234u);
    EXPECT_EQ(copy->Location(), view->Location());
    EXPECT_EQ(copy->Size(), view->Size());
    EXPECT_EQ(copy->Layout(), layout.Get());
    EXPECT_EQ(layout->RefCount(), before + 1);
    EXPECT_EQ(copy->SuperView(), nullptr);
    copy.Clear();
    EXPECT_EQ(layout->RefCount(), before);
    view->SetLayout(nullptr);
}

} // namespace

namespace {

// A behaviour that answers the frame and draws pass 0x4000.
class CFrameBehavior : public CViewBehavior {
public:
    CFrameBehavior() : CViewBehavior(nullptr, 0x4000) {}
    bool SizeInfo(int16_t, TRect* out) override {
        *out = TRect(IntToFixed(1), IntToFixed(2), IntToFixed(3), IntToFixed(4));
        return true;
    }
};

TEST_F(ViewAttachTest, AttachToAPixelUnitSuperViewRoundsTheFrame) {
    TempRef<CContainer> super(new CContainer);
    super->SetCoordUnit(CView::kUnitPixels);
    const TRect frame(0x8000, 0x8000, 10 * 0x10000 + 0x4000, 10 * 0x10000 + 0xC000);
    TempRef<CView> view(new CView(nullptr, super.Get(), &frame, 0));
    TRect got;
    view->SizeInfo(CView::kSizeFrame, &got);
    EXPECT_EQ(got, TRect(IntToFixed(1), IntToFixed(1), IntToFixed(10), IntToFixed(11)));
}

TEST_F(ViewAttachTest, BehavioursTakeTheFrameAndCountForDrawing) {
    TempRef<CView> view(new CView);
    EXPECT_FALSE(view->IsDrawing());
    TempRef<CFrameBehavior> behavior(new CFrameBehavior);
    behavior->AddTo(view.Get());
    EXPECT_TRUE(view->IsDrawing());
    TRect got;
    view->DispatchSizeInfo(CView::kSizeFrame, &got);
    EXPECT_EQ(got, TRect(IntToFixed(1), IntToFixed(2), IntToFixed(3), IntToFixed(4)));
    view->DispatchSizeInfo(CView::kSizeFrame, &got, behavior.Get());
    EXPECT_EQ(got, TRect());
}

} // namespace
