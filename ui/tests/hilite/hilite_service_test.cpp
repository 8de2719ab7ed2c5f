// The hilite service's own hit hiliting: the controller that follows the drag's target, the
// default hiliter that frames a view in an overlay of its parent, and the choice between a
// view's own hiliter and the default.
#include "ui/hilite/default_hit_hiliter.h"
#include "ui/hilite/hilite_service.h"

#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "graphics/values/style.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HiliteServiceTests {

using namespace Sorvex;

namespace {

// Points become Fixed with 16 fractional bits, so F(5) is 5 * 65536 = 327680.
constexpr Fixed F(int32_t points) {
    return points << 16;
}

// An overlay that notes its removal.
class XRecordingOverlay final : public XBase<TInterfaceList<IViewOverlay>> {
public:
    // The log is borrowed from the service that made the overlay and must outlive the overlay.
    explicit XRecordingOverlay(std::vector<std::string>* log) : log(log) {}
    void Refresh() override {}
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override { log->push_back("remove"); }

private:
    std::vector<std::string>* log;
};

// The platform's overlay service: notes each overlay made, with the focus's clip then.
class XRecordingOverlayService final : public XBase<TInterfaceList<IViewOverlayService>> {
public:
    IVLUnknown* CreateOverlay(IFocus* focus, IVLUnknown* painter, int32_t order, bool hidden,
                              const TGUID& iid) override {
        log.push_back("create");
        // The clip is copied at the moment of the call, because the caller restores the focus
        // afterwards. The unchecked cast requires that the focus passed in is a TRecordingFocus.
        clips.push_back(static_cast<TRecordingFocus*>(focus)->clip);
        painters.push_back(painter);
        EXPECT_EQ(order, 0);
        EXPECT_FALSE(hidden);
        EXPECT_EQ(iid, IID_IViewOverlay);
        // The cast to IViewOverlay comes before the conversion to IVLUnknown, so the pointer
        // returned is the one that belongs to the requested interface.
        return static_cast<IViewOverlay*>(new XRecordingOverlay(&log));
    }
    // Makes nothing and logs nothing; a hiliter that took this way would miss its "create" entry.
    IVLUnknown* CreateViewOverlay(CView*, const TRect*, IVLUnknown*, int32_t, bool,
                                  const TGUID&) override {
        return nullptr;
    }
    std::vector<std::string> log;
    std::vector<TRect> clips;
    std::vector<IVLUnknown*> painters;
};

// A hiliter that notes Show and Hide under its name.
class XNamedHiliter final : public XBase<TInterfaceList<IHitHiliter>> {
public:
    XNamedHiliter(std::string name, std::vector<std::string>* log) : name(name), log(log) {}
    void Show() override { log->push_back("show " + name); }
    void Hide() override { log->push_back("hide " + name); }
    CView* AcquireView() override { return nullptr; }

private:
    std::string name;
    std::vector<std::string>* log;
};

// A view with hiliters of its own: one per tag part (named after the tag), none for others.
class CSelfHilitingView final : public CView, public IAcquireHitHiliter {
public:
    explicit CSelfHilitingView(std::vector<std::string>* log) : log(log) {}
    // CView and IAcquireHitHiliter both declare the reference methods. Sending them to CView gives
    // the object a single count, whichever interface is held.
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    // The view's own interface is answered with a reference added for the caller; other requests
    // go on to CView. ownCount may be null and is set to false, as the count is the view's.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (iid != IID_IAcquireHitHiliter) return CView::DoAcquireInterface(iid, ownCount);
        if (ownCount) *ownCount = false;
        CView::AddRef();
        return static_cast<IAcquireHitHiliter*>(this);
    }
    IHitHiliter* AcquireHitHiliter(IHiliteService*, const TValue* hit) override {
        // A missing hit or one of another type gets no hiliter, which leads the service to its
        // inactive default. A tag of 7 yields a hiliter named "7".
        if (!hit || hit->Type() != kTypeTag) return nullptr;
        return new XNamedHiliter(std::to_string(hit->payload), log);
    }

private:
    std::vector<std::string>* log;
};

// A focus that notes the ink, fill and line width of each shape drawn.
class TInkFocus final : public TRecordingFocus {
public:
    TInkFocus() : TRecordingFocus(TRect{0, 0, F(200), F(100)}) {}
    // Ink and line width are noted before the base class records the shape, so entry i of each
    // list and of painted belongs to the same drawing.
    int32_t DrawShape(RShape shape) override {
        alphas.push_back(shape.GetInk().Alpha());
        widths.push_back(shape.GetStyle().LineWidth());
        return TRecordingFocus::DrawShape(shape);
    }
    std::vector<uint16_t> alphas;
    std::vector<Fixed> widths;
};

// Sets up a service with a recording overlay service behind it and one plain view on a recording
// root. Tests can thus read from the logs what would have appeared on screen.
class HiliteServiceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        overlays = new XRecordingOverlayService;
        // Overlays are looked up by this service id, so registering the recorder here brings the
        // hiliter's requests to its log.
        registry->RegisterService(kViewOverlayServiceId, overlays);
        service = new XHiliteService;
        root = new TRecordingRoot(F(200), F(100));
        plain = new CView;
        // The edges are left 10, top 20, right 60 and bottom 50; the clip and frame tests expect
        // this rectangle back.
        plain->Resize(F(10), F(20), F(60), F(50), 0);
        root->AddSubView(plain, nullptr, 0);
    }
    void TearDown() override {
        // Null when a test has already let the view die.
        if (plain) {
            root->RemoveSubView(plain, 0);
            plain->Release();
        }
        root->Release();
        service->Release();
        // The registration is withdrawn while the overlay service is still alive.
        registry->UnregisterService(kViewOverlayServiceId, overlays);
        overlays->Release();
        registry.Clear();
        KernelTest::TearDown();
    }
    TempRef<ISorvexServiceRegistry> registry;
    XRecordingOverlayService* overlays = nullptr;
    XHiliteService* service = nullptr;
    TRecordingRoot* root = nullptr;
    CView* plain = nullptr;
};

TEST_F(HiliteServiceTest, AViewWithoutItsOwnHiliterIsFramedInAnOverlayOfItsParent) {
    TempRef<IHitHiliter> hiliter(service->AcquireHitHiliter(plain, nullptr));
    ASSERT_NE(hiliter.Get(), nullptr);
    // The cast is unchecked and relies on a plain CView having no hiliter of its own.
    auto* def = static_cast<XDefHitHiliter*>(hiliter.Get());
    EXPECT_TRUE(def->Active());
    TempRef<CView> shown(hiliter->AcquireView());
    EXPECT_EQ(shown.Get(), root) << "an active hiliter names the parent it draws in";

    hiliter->Show();
    ASSERT_EQ(overlays->log, std::vector<std::string>{"create"});
    EXPECT_EQ(overlays->clips[0], (TRect{F(10), F(20), F(60), F(50)})) << "clipped to the view";
    // The hiliter has several bases, so it is cast to the one that was handed over as painter
    // before the addresses are compared.
    EXPECT_EQ(overlays->painters[0], static_cast<IViewOverlayEvents*>(def));
    EXPECT_TRUE(def->Showing());
    ASSERT_NE(root->Last(), nullptr);
    EXPECT_EQ(root->Last()->Depth(), 0u) << "the focus's state comes back";

    // The overlay paints the view's shape as a frame at least 5 points wide, half black.
    TInkFocus paint;
    def->DrawOverlay(&paint);
    ASSERT_EQ(paint.painted.size(), 1u);
    EXPECT_EQ(paint.painted[0], (TRect{F(10), F(20), F(60), F(50)}));
    EXPECT_EQ(paint.alphas[0], kHitHiliteAlpha);

    hiliter->Hide();
    // Hiding removes the overlay altogether instead of keeping it hidden for the next Show.
    EXPECT_EQ(overlays->log, (std::vector<std::string>{"create", "remove"}));
    EXPECT_FALSE(def->Showing());
    hiliter->Hide(); // nothing more to remove
    EXPECT_EQ(overlays->log.size(), 2u);
}

TEST_F(HiliteServiceTest, DrawHiliteWidensThinFramesOnlyAndGivesTheShapeItsOwnInkBack) {
    const struct {
        int16_t fill;
        Fixed width;
        Fixed drawn;
    } cases[] = {{kFillOpenFrame, F(1), kHiliteMinFrameWidth},
                 {kFillClosedFrame, F(7), F(7)},
                 {kFillPaint, F(1), F(1)}};
    // A 1-point open frame grows to the minimum width, a closed frame of 7 points is wide enough
    // already, and a painted shape keeps its 1 point because it is no frame.
    for (const auto& c : cases) {
        TRect r{0, 0, F(20), F(20)};
        RShape shape(kShapeRect, &r, kShapeCopy);
        shape.SetFill(c.fill);
        RStyle style;
        style.SetLineWidth(c.width);
        shape.SetStyle(style.Record());
        TInkFocus focus;
        service->DrawHilite(shape, &focus);
        ASSERT_EQ(focus.widths.size(), 1u);
        EXPECT_EQ(focus.widths[0], c.drawn) << c.fill;
        EXPECT_EQ(focus.alphas[0], kHitHiliteAlpha);
        // Width and ink are changed for the drawing alone; a caller can go on using its shape.
        EXPECT_EQ(shape.GetStyle().LineWidth(), c.width) << "the shape keeps its own width";
        EXPECT_EQ(shape.GetInk().Alpha(), kAlphaOpaque) << "and its own ink";
    }
}

TEST_F(HiliteServiceTest, AViewThatDiesMakesTheDefaultHiliterInert) {
    TempRef<IHitHiliter> hiliter(service->AcquireHitHiliter(plain, nullptr));
    // Removal drops the root's reference and Release the test's own, so the view dies while its
    // hiliter lives on. The null then keeps TearDown from touching it.
    root->RemoveSubView(plain, 0);
    plain->Release();
    plain = nullptr;
    // The hiliter must notice the death by itself: showing makes no overlay, the view asked for is
    // null and painting draws nothing.
    hiliter->Show();
    EXPECT_TRUE(overlays->log.empty());
    EXPECT_EQ(hiliter->AcquireView(), nullptr);
    TInkFocus paint;
    static_cast<XDefHitHiliter*>(hiliter.Get())->DrawOverlay(&paint);
    EXPECT_TRUE(paint.painted.empty());
}

TEST_F(HiliteServiceTest, AViewsOwnHiliterWinsAndWhereItHasNoneNothingShows) {
    std::vector<std::string> log;
    TempRef<CSelfHilitingView> own(new CSelfHilitingView(&log));
    own->Resize(F(100), 0, F(150), F(40), 0);
    root->AddSubView(own.Get(), nullptr, 0);
    const TValue tag(kTypeTag, 7u);
    // The hit reaches the view's own AcquireHitHiliter, and the hiliter it makes is handed out in
    // place of the default.
    TempRef<IHitHiliter> given(service->AcquireHitHiliter(own.Get(), &tag));
    given->Show();
    EXPECT_EQ(log, std::vector<std::string>{"show 7"});

    // Without a hit this view offers no hiliter. The service still returns an object, an inactive
    // default, so the caller can call Show without a null check.
    TempRef<IHitHiliter> fallback(service->AcquireHitHiliter(own.Get(), nullptr));
    // Checked at run time, since here the service could have returned one of the view's own
    // hiliters.
    auto* def = dynamic_cast<XDefHitHiliter*>(fallback.Get());
    ASSERT_NE(def, nullptr);
    EXPECT_FALSE(def->Active());
    fallback->Show();
    EXPECT_TRUE(overlays->log.empty()) << "an inactive hiliter shows nothing";
    TempRef<CView> named(fallback->AcquireView());
    EXPECT_EQ(named.Get(), own.Get()) << "and names the view itself";
    EXPECT_ERROR_STATUS(service->AcquireHitHiliter(nullptr, nullptr), kStatusMissing);
    root->RemoveSubView(own.Get(), 0);
}

TEST_F(HiliteServiceTest, TheControllerShowsEachNewTargetOnceAndTakesTheOldOneAway) {
    std::vector<std::string> log;
    TempRef<CSelfHilitingView> own(new CSelfHilitingView(&log));
    root->AddSubView(own.Get(), nullptr, 0);
    // The raw pointer owns the controller's reference until the Release near the end.
    IVLUnknown* made = service->CreateHitHiliteController(IID_IHitHiliteController);
    ASSERT_NE(made, nullptr);
    // An interface the controller lacks gives null, not an error.
    EXPECT_EQ(service->CreateHitHiliteController(IID_IHitHiliter), nullptr)
        << "a controller is no hiliter";
    auto* controller = static_cast<IHitHiliteController*>(made);
    // Two separate values with equal content show that hits are compared by what they hold, not by
    // address.
    const TValue one(kTypeTag, 1u), alsoOne(kTypeTag, 1u), two(kTypeTag, 2u);
    controller->SetTarget(own.Get(), &one);
    controller->SetTarget(own.Get(), &alsoOne); // an equal part: nothing changes
    controller->SetTarget(own.Get(), &two);
    // Three calls, one real change: the old hilite is hidden before the new one shows, so two
    // never show together.
    EXPECT_EQ(log, (std::vector<std::string>{"show 1", "hide 1", "show 2"}));

    // Another view: its default frame replaces the hilite.
    controller->SetTarget(plain, nullptr);
    controller->SetTarget(plain, nullptr);
    EXPECT_EQ(log.back(), "hide 2");
    // The repeated target made no second overlay, although both calls passed a null hit.
    EXPECT_EQ(overlays->log, std::vector<std::string>{"create"});

    // No view: the old hilite goes first, then the error.
    EXPECT_ERROR_STATUS(controller->SetTarget(nullptr, &one), kStatusMissing);
    // The frame is gone even though the call failed, so an error leaves no stale hilite behind.
    EXPECT_EQ(overlays->log, (std::vector<std::string>{"create", "remove"}));
    controller->SetTarget(own.Get(), &one);
    controller->ClearTarget();
    controller->ClearTarget();
    EXPECT_EQ(log.back(), "hide 1");
    // Set once more so that the controller has something showing when it is released.
    controller->SetTarget(own.Get(), &two);
    made->Release(); // releasing the controller takes its hilite away
    EXPECT_EQ(log.back(), "hide 2");
    root->RemoveSubView(own.Get(), 0);
}

} // namespace

} // namespace HiliteServiceTests
