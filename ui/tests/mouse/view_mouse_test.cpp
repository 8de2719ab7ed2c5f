/*
 * Exercises what a view does with the mouse besides plain clicks: filling hit tokens, finding and
 * showing a contextual menu, zooming by the wheel and handing out region watchers. A request
 * starts at one view and may be answered further up the chain, so the small classes here play the
 * answering view, selection, window, menu or watcher source and note what they were given. The
 * scene structs build a window whose context target the test can reach. The fakes that live on the
 * stack only count references, which lets a test read at the end whether the calls balanced. The
 * hit token status and the service registry outlive a single test, so a test that changes one puts
 * it back.
 */
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/shape.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/change_watcher.h"
#include "ui/views/container.h"
#include "ui/views/menu_interfaces.h"
#include "ui/tests/mouse/resource_menu_fake.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

// The included header only declares this static member; the linked test program needs exactly one
// definition of it, which stands here.
TClass CChangeWatcher::sClass(ClassId(0xF3101), kCObjectClassTag, 0,
                              &CChangeWatcher::RegisterClass);

namespace {

// Whole points to fixed point, 65536 units to the point: FM(100) is 6553600.
constexpr Fixed FM(int v) {
    return v * kFixedOne;
}

// Splits the frame into a location in the super-view and a size: {100, 50, 160, 90} gives a 60 by
// 40 view at (100, 50). The creation reference is released once the super-view has the view, so
// the returned pointer is borrowed and holds only as long as the super-view keeps it.
CContainer* AddView(CView* super, const TRect& frame) {
    auto* view = new CContainer;
    view->SetLocation({frame.left, frame.top});
    view->SetSizeDirect({frame.right - frame.left, frame.bottom - frame.top});
    view->SetMouseMask(1);
    super->AddSubView(view, nullptr, 0);
    view->Release();
    return view;
}

// ---- hit tokens ----

int32_t gHitTokenStatus = 0;

// A view whose class fills the hit token with itself and the hit value as part code.
class CTokenView : public CView {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterHitTokenHandler(&sClass, &Token); }
    TClass* Class() const override { return &sClass; }
    // Fills the token only when the status is not negative. The status goes through uint32_t so
    // that a negative one is not sign-extended in a 64-bit result: -1 is returned as 0xFFFFFFFF.
    static uintptr_t Token(CObject* self, const TValue* hit, TToken* token) {
        if (gHitTokenStatus >= 0) token->SetToken(self, const_cast<TValue*>(hit));
        return static_cast<uintptr_t>(static_cast<uint32_t>(gHitTokenStatus));
    }
};
TClass CTokenView::sClass(ClassId(0xF0311), kCViewClassTag, 0, &CTokenView::RegisterClass);

class ViewMouse : public KernelTest {};

// Three cases in turn: the handler succeeds, the handler answers a failure status, and a plain
// view whose class has registered no handler here.
TEST_F(ViewMouse, AHitTokenIsFilledByTheViewAndAFailureIsThrown) {
    TempRef<CTokenView> view(new CTokenView);
    TValue hit(kTypeInt32, uintptr_t{7});
    TToken token;
    gHitTokenStatus = 0;
    EXPECT_EQ(view->GetHitToken(&token, hit), &token);
    EXPECT_FALSE(token.IsEmpty());
    gHitTokenStatus = kStatusBadParameter;
    TToken other;
    try {
        view->GetHitToken(&other, hit);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        // Exceptions are thrown as counted pointers, so whoever catches one has to release it.
        e->Release();
    }
    // The status is a global; left at the failure value it would reach any later use of the
    // handler.
    gHitTokenStatus = 0;
    TempRef<CView> plain(new CView);
    // EXPECT_THROW only matches a type and would not release a caught pointer. The inner catch
    // releases the exception and throws an int in its place, which is what the macro looks for.
    EXPECT_THROW(
        {
            try {
                plain->GetHitToken(&other, hit);
            } catch (CException* e) {
                e->Release();
                throw 1;
            }
        },
        int)
        << "a view that does not answer throws not handled";
}

// ---- contextual menus ----

// A selection whose reveal shape starts at a point the test gives; its menu is the program's
// resource or, when set, an object offering the stand-alone menu interface.
class CTestSelection : public CSelection {
public:
    std::optional<TPoint> revealAt;
    IVLUnknown* menu = nullptr;
    // Without a point there is no shape at all, and the menu has to be placed some other way. With
    // one, a new one-point polygon is allocated on each call and not kept here.
    TPolygon* CalcRevealShape(uint16_t) override {
        if (!revealAt) return nullptr;
        auto* p = static_cast<TPolygon*>(Malloc(TPolygon::ByteSizeOf(1), 0x200));
        p->count = 1;
        p->points[0] = *revealAt;
        return p;
    }
    // A menu object set by the test wins over the base class; with none set, the base class
    // answers with the program's menu resource.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropContextMenu && menu) {
            out->Set(menu);
            return 0;
        }
        return CSelection::GetProperty(tag, out, parameter, flag);
    }
};

// A menu that notes where it was shown.
class TTestMenu final : public Sorvex::ISorvexStandaloneMenu {
public:
    // The reference is added for the caller, who owes a Release.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_ISorvexStandaloneMenu && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    // Does not delete at zero, as the menu lives on the test's stack. The count starts at 1 for
    // the test itself, so 1 is also the balanced value afterwards.
    int32_t Release() override { return --count; }
    // Notes nothing, so a menu shown this way would leave view null and fail the checks on it.
    bool PopUp(CView*, uint8_t, const TPoint&) override { return true; }
    bool PopUpTemporarily(CView* v, uint8_t b, const TPoint& p, int32_t) override {
        view = v;
        button = b;
        where = p;
        return true;
    }
    int32_t count = 1;
    CView* view = nullptr;
    uint8_t button = 0;
    TPoint where;
};

// A window whose context target the test gives.
class CTargetWindow : public CWindow {
public:
    CContextTarget* target = nullptr;
    CContextTarget* TargetObject(uint16_t*) override { return target; }
};

// A 200 by 100 window with a 60 by 40 sub-view at (100, 50). The target holds the selection after
// the Release in the constructor, so the raw pointer is good while the target lives.
struct TMenuScene {
    TempRef<CTargetWindow> window{new CTargetWindow};
    TempRef<CContextTarget> target{new CContextTarget};
    CTestSelection* selection = new CTestSelection;
    CContainer* sub;
    TMenuScene() {
        window->SetSizeDirect({FM(200), FM(100)});
        sub = AddView(window.Get(), {FM(100), FM(50), FM(160), FM(90)});
        window->target = target.Get();
        target->SetSelection(selection, 0);
        selection->Release();
    }
};

TEST_F(ViewMouse, TheContextualMenuPointIsNearTheSelectionInTheAskingViewsCoordinates) {
    TMenuScene s;
    s.selection->revealAt = TPoint{FM(110), FM(60)};
    // kNotPlaced in x marks the point as still to be found; a real x, as in the second call, is
    // left alone.
    TPoint where{CView::kNotPlaced, 0};
    TValue menu;
    ASSERT_TRUE(s.window->GetContextualMenu(s.sub, &where, &menu));
    EXPECT_EQ(menu.Type(), kTypeMenuResource) << "the program's own contextual menu";
    TResSpec spec;
    menu.GetResSpec(&spec);
    EXPECT_EQ(spec.id, kResIdContextMenu);
    EXPECT_EQ(where.x, FM(15)) << "110 + 5 in the window, 15 in the sub-view";
    EXPECT_EQ(where.y, FM(15));

    TPoint given{FM(1), FM(2)};
    TValue again;
    ASSERT_TRUE(s.window->GetContextualMenu(s.sub, &given, &again));
    EXPECT_EQ(given.x, FM(1)) << "a given point stays";

    s.window->target = nullptr;
    TValue none;
    EXPECT_FALSE(s.window->GetContextualMenu(s.window.Get(), &given, &none));
}

// With no reveal shape the menu goes to the middle of the 60 by 40 sub-view, (30, 20). With one at
// (110, 60) it goes 5 points further each way, to (115, 65).
TEST_F(ViewMouse, DoContextualMenuShowsTheMenuFoundUpTheChain) {
    TMenuScene s;
    TTestMenu shown;
    s.selection->menu = &shown;
    ASSERT_TRUE(s.sub->DoContextualMenu(nullptr, 2));
    EXPECT_EQ(shown.view, s.sub);
    EXPECT_EQ(shown.button, 2);
    EXPECT_EQ(shown.where.x, FM(30)) << "no point: the centre of the view";
    EXPECT_EQ(shown.where.y, FM(20));

    s.selection->revealAt = TPoint{FM(110), FM(60)};
    ASSERT_TRUE(s.sub->DoContextualMenu(nullptr, 1));
    EXPECT_EQ(shown.where.x, FM(115)) << "the sub-view answered itself: no conversion";
    EXPECT_EQ(shown.where.y, FM(65));
    EXPECT_EQ(shown.count, 1) << "the menu was let go again";

    // The program's menu resource needs the menu service, which this test has not.
    s.selection->menu = nullptr;
    // With the registry taken out no menu service can be found. The next check is an EXPECT, which
    // carries on after a failure, so the registry is put back either way.
    ISorvexServiceRegistry* program = ExchangeSorvexServiceRegistry(nullptr);
    EXPECT_FALSE(s.sub->DoContextualMenu(nullptr, 1));
    ExchangeSorvexServiceRegistry(program);
}

TEST_F(ViewMouse, AMenuResourceIsMadeIntoAMenuByTheMenuService) {
    TMenuScene s; // the selection answers the program's own menu resource
    TMenuService service;
    ISorvexServiceRegistry* registry = MakeServiceRegistry();
    registry->RegisterService(kMenuServiceId, &service);
    ISorvexServiceRegistry* program = ExchangeSorvexServiceRegistry(registry);
    s.selection->revealAt = TPoint{FM(110), FM(60)};
    // The result is kept and asserted only after the registry is restored: a failing ASSERT
    // returns at once and would leave the test's registry installed, pointing at a service that is
    // gone from the stack.
    const bool shown = s.sub->DoContextualMenu(nullptr, 1);
    ExchangeSorvexServiceRegistry(program);
    registry->Release();
    ASSERT_TRUE(shown);
    EXPECT_EQ(service.kinds, std::vector<int32_t>{Sorvex::kMenuKindContextual});
    EXPECT_EQ(service.menu.read, std::vector<int16_t>{kResIdContextMenu});
    EXPECT_EQ(service.menu.shownIn, s.sub);
    EXPECT_EQ(service.menu.where.x, FM(115));
    EXPECT_EQ(service.menu.count, 0) << "the menu was let go again";
}

// ---- wheel zoom ----

constexpr uint32_t kFeatureZooming = 0xFD842;
constexpr uint32_t kPropZoom = 0x10581A;
constexpr uint32_t kPropScrollX = 0xFD83A;
constexpr uint32_t kPropScrollY = 0xFD84A;

// A view that shows its sub-views zoomed and scrolled: a content point c is at c * zoom -
// scroll.
class CZoomView : public CContainer {
public:
    CZoomView() { SetViewFlags(kViewTransformsSubViews, true); }
    bool HasFeature(uint32_t feature) override {
        return feature == kFeatureZooming || CContainer::HasFeature(feature);
    }
    // Zoom travels as a 32-bit fixed number and the scroll values as doubles, so a caller has to
    // read each by its own type.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* p, bool f) override {
        if (tag == kPropZoom) {
            out->Set(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
            return 0;
        }
        if (tag == kPropScrollX || tag == kPropScrollY) {
            const double v = tag == kPropScrollX ? scrollX : scrollY;
            out->Set(kTypeDouble, &v, sizeof v, false);
            return 0;
        }
        return CContainer::GetProperty(tag, out, p, f);
    }
    // Setting the zoom needs a parameter whose payload points at a TPoint, which is copied into
    // anchor. The scroll is not adjusted here: keeping a point in place is left to whoever sets
    // the zoom.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kPropZoom) {
            zoom = static_cast<Fixed>(static_cast<uint32_t>(value->payload));
            std::memcpy(&anchor, reinterpret_cast<const void*>(parameter->payload), sizeof anchor);
            return 0;
        }
        if (tag == kPropScrollX || tag == kPropScrollY) {
            (tag == kPropScrollX ? scrollX : scrollY) = value->GetDouble();
            return 0;
        }
        return CContainer::SetProperty(tag, value, parameter);
    }
    // Local to outer is c * zoom - scroll, and toLocal is its inverse, so zoom must not be zero.
    // At zoom 0.9 and scroll -10, content 100 lands at 90 + 10 = 100, and (100 - 10) / 0.9 leads
    // back to 100. Rounding to the nearest unit avoids a drift towards zero.
    void TransformViewAndSubViews(TPoint* points, bool toLocal, int32_t count) override {
        const double z = zoom / 65536.0;
        for (int32_t i = 0; i < count; ++i) {
            const double x = points[i].x / 65536.0;
            const double y = points[i].y / 65536.0;
            const double nx = toLocal ? (x + scrollX) / z : x * z - scrollX;
            const double ny = toLocal ? (y + scrollY) / z : y * z - scrollY;
            points[i] = {static_cast<Fixed>(std::lround(nx * 65536)),
                         static_cast<Fixed>(std::lround(ny * 65536))};
        }
    }
    Fixed zoom = kFixedOne;
    double scrollX = 0;
    double scrollY = 0;
    TPoint anchor;
};

// The zooming view fills the window from its origin, so a window point has the same numbers in it.
// The content, 1000 points square, reaches past it on the right and at the bottom.
struct TZoomScene {
    TempRef<CTargetWindow> window{new CTargetWindow};
    TempRef<CContextTarget> target{new CContextTarget};
    CZoomView* zoom = new CZoomView;
    CContainer* content;
    TZoomScene() {
        window->SetSizeDirect({FM(400), FM(400)});
        window->target = target.Get();
        zoom->SetSizeDirect({FM(400), FM(400)});
        window->AddSubView(zoom, nullptr, 0);
        zoom->Release();
        content = AddView(zoom, {0, 0, FM(1000), FM(1000)});
    }
};

TEST_F(ViewMouse, WheelZoomScalesByATenthANotchAndKeepsThePointUnderTheMouse) {
    struct TCase {
        int32_t delta;
        double factor;
    } cases[] = {{120, 0.9}, {-120, 1.1}};
    for (const TCase& c : cases) {
        // A new scene for each delta, so that both start from zoom 1 and scroll 0.
        TZoomScene s;
        TempRef<CChangeWatcher> watcher(new CChangeWatcher);
        s.target->AddObserver(watcher.Get());
        const TPoint mouse{FM(100), FM(60)};
        ASSERT_TRUE(s.window->WheelZoom(c.delta, mouse));
        // 0.9 * 65536 is 58982.4, stored as 58982; 1.1 gives 72089.6, stored as 72090.
        EXPECT_EQ(s.zoom->zoom, static_cast<Fixed>(std::lround(c.factor * kFixedOne)));
        EXPECT_EQ(s.zoom->anchor.x, FM(100)) << "the point in the zooming view, before the zoom";
        EXPECT_EQ(s.zoom->anchor.y, FM(60));
        TPoint under{FM(100), FM(60)}; // the content point that was under the mouse
        // Passes only if the scroll was moved along with the zoom: at 0.9 content (100, 60) would
        // sit at (90, 54), and a scroll of (-10, -6) brings it back.
        s.content->TransformPoints(&under, s.window.Get(), 1);
        EXPECT_NEAR(under.x / 65536.0, 100, 0.01) << c.delta;
        EXPECT_NEAR(under.y / 65536.0, 60, 0.01) << c.delta;
        // One notice for the whole step, although zoom and scroll are separate properties.
        EXPECT_EQ(watcher->changes, std::vector<uint32_t>{kNoticeContextSelection}) << c.delta;
        s.target->RemoveObserver(watcher.Get());
    }
}

// The first point hits the child, but neither it nor the root has the zooming feature; the second
// lies outside the 100 point root.
TEST_F(ViewMouse, WheelZoomWithoutAZoomingViewDoesNothing) {
    TempRef<CContainer> root(new CContainer);
    root->SetSizeDirect({FM(100), FM(100)});
    root->SetMouseMask(1);
    AddView(root.Get(), {0, 0, FM(50), FM(50)});
    EXPECT_FALSE(root->WheelZoom(120, {FM(10), FM(10)}));
    EXPECT_FALSE(root->WheelZoom(120, {FM(500), FM(10)})) << "nothing under the point";
}

// ---- watchers ----

class TWatchers final : public Sorvex::IWatchMouseInRegionImpl {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    // The same object serves as source and as watcher, so one count covers both kinds of
    // reference. The one added here belongs to the caller.
    IVLUnknown* CreateWatcher(CView* v, const RShape& region, uint16_t f) override {
        view = v;
        flags = f;
        region.GetRectangle(&rect);
        AddRef();
        return this;
    }
    int32_t count = 1;
    CView* view = nullptr;
    uint16_t flags = 0;
    TRect rect;
};

class CWatchingView : public CContainer {
public:
    TWatchers* watchers = nullptr;
    // Offers the interface only once the test has set watchers, so the same chain can first be
    // tried with nobody answering.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_IWatchMouseInRegionImpl && watchers) {
            watchers->AddRef();
            return watchers;
        }
        return CContainer::AcquireInterface(iid);
    }
};

// The root answers for its child, yet the view noted must be the child, and the region stays in
// the child's own coordinates: (0, 0, 30, 20), without its offset of 10.
TEST_F(ViewMouse, AWatcherComesFromTheNearestViewUpTheChainThatOffersThem) {
    TWatchers watchers;
    TempRef<CWatchingView> root(new CWatchingView);
    root->SetSizeDirect({FM(100), FM(100)});
    CContainer* child = AddView(root.Get(), {FM(10), FM(10), FM(40), FM(30)});
    try {
        child->CreateWatcher(RShape(), 0);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCNotSupportedExceptionClassTag));
        e->Release();
    }
    root->watchers = &watchers;
    IVLUnknown* watcher = child->CreateWatcher(RShape(), 3);
    ASSERT_EQ(watcher, &watchers);
    watcher->Release();
    EXPECT_EQ(watchers.view, child);
    EXPECT_EQ(watchers.flags, 3);
    EXPECT_EQ(watchers.rect, TRect(0, 0, FM(30), FM(20)))
        << "an empty region: the view's rectangle";
    TRect area(FM(1), FM(2), FM(3), FM(4));
    child->CreateWatcher(RShape(kShapeRect, &area, kShapeCopy), 0)->Release();
    EXPECT_EQ(watchers.rect, area);
    // Any reference kept from asking for the interface, or from the two watchers made, would leave
    // the count above 1.
    EXPECT_EQ(watchers.count, 1);
}

} // namespace
