// Views with a drawing surface of their own (a focus provider), focus serials of subtrees and
// the window's zoom state.
#include "ui/views/view.h"

#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_views.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr Fixed FS(int v) {
    return v * kFixedOne;
}

// A focus provider over a device of 300 x 200 that counts what it is asked.
class TSurfaceProvider final : public ISorvexViewFocus {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISorvexViewFocus) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    bool IsFocusRoot() override { return root; }
    IFocus* CreateFocus(uint16_t) override {
        ++created;
        return new TRecordingFocus(device);
    }
    void ResetFocus(IFocus* focus, uint16_t) override {
        ++resets;
        static_cast<TRecordingFocus*>(focus)->Reset(device);
    }
    void SetInvalidated(bool on) override { invalidated.push_back(on); }
    bool Invalidated() override { return answer; }
    void SubViewNeedsUISupport(CView*) override {}
    bool MoveForScrolling(CView*, int32_t, int32_t) override { return false; }

    TRect device{0, 0, FS(300), FS(200)};
    bool root = true;
    bool answer = false;
    int created = 0, resets = 0;
    int32_t refs = 0;
    std::vector<bool> invalidated;
};

// A container that has a drawing surface of its own.
class TSurfaceView : public CContainer {
public:
    TSurfaceView() { SetVisibleOnScreen(true); }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISorvexViewFocus) return provider.AcquireInterface(iid);
        return CContainer::AcquireInterface(iid);
    }
    TSurfaceProvider provider;
};

template <class T>
T* Add(CContainer* super, const TRect& frame, uint16_t flags = 0) {
    auto* view = new T;
    view->SetViewFlags(flags, true);
    view->SetLocation({frame.left, frame.top});
    view->SetSizeDirect({frame.right - frame.left, frame.bottom - frame.top});
    view->DeclareHINeeds(0x1, 0);
    super->AddSubView(view, nullptr, 0);
    view->Release();
    return view;
}

class TShownView : public CContainer {
public:
    TShownView() { SetVisibleOnScreen(true); }
};

// root (200 x 100) - surface (20, 10, 120, 90) - sub (5, 5, 25, 25).
struct TSurfaceScene {
    TempRef<TRecordingRoot> root{new TRecordingRoot(FS(200), FS(100))};
    TSurfaceView* surface = Add<TSurfaceView>(root.Get(), {FS(20), FS(10), FS(120), FS(90)});
    TShownView* sub = Add<TShownView>(surface, {FS(5), FS(5), FS(25), FS(25)});
    TSurfaceScene() {
        // Attaching under a shown root already asked the provider: start from a quiet scene.
        surface->provider.created = surface->provider.resets = 0;
        surface->provider.invalidated.clear();
        root->marked.clear();
        root->ForgetLast();
    }
    ~TSurfaceScene() { root->RemoveAllSubViews(true); }
};

TEST(ViewSurfaceTest, AFocusRootMakesTheFociOfItsSubtreeWithoutAskingAbove) {
    TSurfaceScene s;
    s.surface->SetViewFlags(kViewClipsToBounds, true);
    IFocus* made = s.sub->Focus(0);
    ASSERT_NE(made, nullptr);
    auto* focus = static_cast<TRecordingFocus*>(made);
    EXPECT_EQ(s.surface->provider.created, 1);
    EXPECT_EQ(s.root->Last(), nullptr); // the root was never asked
    // The surface's own coordinates start at the device origin; the sub-view's are offset.
    EXPECT_EQ(focus->ToDevice(TRect{0, 0, FS(1), FS(1)}), (TRect{FS(5), FS(5), FS(6), FS(6)}));
    EXPECT_EQ(focus->clip, (TRect{0, 0, FS(100), FS(80)})); // clipped to the surface's bounds
    EXPECT_EQ(focus->FocusSeed(), s.sub->FocusSeed());

    // A focus given in is set up again by the provider, not replaced.
    EXPECT_EQ(s.sub->CalcFocus(made, 0), made);
    EXPECT_EQ(s.surface->provider.resets, 1);
    EXPECT_EQ(s.surface->provider.created, 1);
    made->Release();
    EXPECT_EQ(s.surface->provider.refs, 0); // every reference it handed out came back

    // A provider that is not a focus root leaves the focus to the views above.
    s.surface->provider.root = false;
    made = s.sub->Focus(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, s.root->Last());
    EXPECT_EQ(static_cast<TRecordingFocus*>(made)->ToDevice(TRect{0, 0, FS(1), FS(1)}),
              (TRect{FS(25), FS(15), FS(26), FS(16)}));
    made->Release();
}

TEST(ViewSurfaceTest, TheProviderAnswersForTheInvalidationOfItsView) {
    TSurfaceScene s;
    s.surface->provider.answer = true;
    EXPECT_TRUE(s.surface->Invalidated());
    EXPECT_TRUE(s.sub->SuperViewInvalidated());
    s.surface->provider.answer = false;
    EXPECT_FALSE(s.surface->Invalidated());

    // The whole surface is redrawn by the provider; nothing is marked on the superview.
    s.surface->InvalidateView(nullptr);
    EXPECT_EQ(s.surface->provider.invalidated, std::vector<bool>{true});
    EXPECT_TRUE(s.root->marked.empty());

    // A view that is not shown asks nothing.
    s.surface->SetVisibleOnScreen(false);
    s.surface->InvalidateView(nullptr);
    EXPECT_EQ(s.surface->provider.invalidated.size(), 1u);
    EXPECT_EQ(s.surface->provider.refs, 0);
}

TEST(ViewSurfaceTest, InvalidateFociRenewsEveryShownDescendant) {
    // root - a - aa; root - h (hidden) - hh.
    TempRef<TRecordingRoot> root(new TRecordingRoot(FS(200), FS(100)));
    auto* a = Add<TShownView>(root.Get(), {0, 0, FS(50), FS(50)});
    auto* aa = Add<TShownView>(a, {0, 0, FS(10), FS(10)});
    auto* h = Add<TShownView>(root.Get(), {FS(60), 0, FS(90), FS(50)}, kViewHidden);
    auto* hh = Add<TShownView>(h, {0, 0, FS(10), FS(10)});
    const std::vector<CView*> views = {root.Get(), a, aa, h, hh};
    auto seeds = [&] {
        std::vector<int16_t> out;
        for (CView* v : views)
            out.push_back(v->FocusSeed());
        return out;
    };

    std::vector<int16_t> before = seeds();
    root->InvalidateFoci();
    std::vector<int16_t> after = seeds();
    const bool renewed[] = {true, true, true, false, false};
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(before[i] != after[i], renewed[i]) << "view " << i;

    // A hidden view renews its own serial only.
    before = after;
    h->InvalidateFoci();
    after = seeds();
    EXPECT_NE(before[3], after[3]);
    EXPECT_EQ(before[4], after[4]);
    root->RemoveAllSubViews(true);
}

// A window that counts how often its zoom state is invalidated.
class TZoomWindow : public CWindow {
public:
    TZoomWindow() { SetVisibleOnScreen(true); }
    void InvalidateZoomState() override { ++zoomInvalidations; }
    int zoomInvalidations = 0;
};

TEST(ViewSurfaceTest, MovesAndResizesOfZoomRelevantViewsInvalidateTheWindowsZoom) {
    TempRef<TZoomWindow> window(new TZoomWindow);
    window->SetSizeDirect({FS(200), FS(100)});
    auto* relevant = Add<TShownView>(window.Get(), {0, 0, FS(20), FS(20)}, kViewInvalidatesZoom);
    auto* deep = Add<TShownView>(relevant, {0, 0, FS(5), FS(5)}, kViewInvalidatesZoom);
    auto* plain = Add<TShownView>(window.Get(), {FS(50), 0, FS(70), FS(20)});
    EXPECT_EQ(window->GetWindow(), window.Get());
    EXPECT_EQ(deep->GetWindow(), window.Get());

    struct TCase {
        const char* what;
        std::function<void()> act;
        int expected;
    };
    const TCase cases[] = {
        {"move", [&] { relevant->MoveTo(FS(3), FS(4), 0); }, 1},
        {"move of a view deeper down", [&] { deep->MoveTo(FS(1), FS(1), 0); }, 1},
        {"resize", [&] { relevant->Resize(FS(3), FS(4), FS(40), FS(40), 0); }, 1},
        {"resize to the same frame", [&] { relevant->Resize(FS(3), FS(4), FS(40), FS(40), 0); }, 0},
        {"move of a view without the flag", [&] { plain->MoveTo(FS(60), 0, 0); }, 0},
        {"resize of a view without the flag", [&] { plain->Resize(FS(60), 0, FS(90), FS(30), 0); },
         0},
    };
    for (const TCase& c : cases) {
        window->zoomInvalidations = 0;
        c.act();
        EXPECT_EQ(window->zoomInvalidations, c.expected) << c.what;
    }

    // Outside a window nothing is asked and nothing fails.
    TempRef<TShownView> loose(new TShownView);
    loose->SetViewFlags(kViewInvalidatesZoom, true);
    loose->MoveTo(FS(1), FS(1), 0);
    window->RemoveAllSubViews(true);
}

} // namespace

namespace {

// A window's focus: before it clips it makes sure that it is current for its view, and when its
// serial is not the view's it asks the view to set it up again. Deep re-entry is recorded and
// stopped, so that a fault shows as a failure instead of an overflowing stack.
class TCurrencyFocus final : public TRecordingFocus {
public:
    using TRecordingFocus::TRecordingFocus;
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t part) override {
        CView* view = GetView();
        if (view && gFocusViews && gFocusViews->FocusSeed(view) != FocusSeed()) {
            ++setUps;
            if (++depth > kDepthLimit) {
                overflowed = true;
            } else {
                gFocusViews->CalcFocus(view, this, 0);
            }
            --depth;
            if (overflowed) return 0;
        }
        return TRecordingFocus::ClipShape(mode, shape, part);
    }
    static constexpr int kDepthLimit = 8;
    int depth = 0;
    int setUps = 0;
    bool overflowed = false;
};

// A surface whose provider hands out foci of that kind, already naming the surface as their view.
class TCurrencySurface final : public CContainer, public ISorvexViewFocus {
public:
    TCurrencySurface() { SetVisibleOnScreen(true); }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISorvexViewFocus) {
            AddRef();
            return static_cast<ISorvexViewFocus*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    bool IsFocusRoot() override { return true; }
    IFocus* CreateFocus(uint16_t) override {
        auto* focus = new TCurrencyFocus(TRect{0, 0, FS(300), FS(200)});
        focus->SetView(this);
        made = focus;
        return focus;
    }
    void ResetFocus(IFocus* focus, uint16_t) override {
        static_cast<TCurrencyFocus*>(focus)->Reset(TRect{0, 0, FS(300), FS(200)});
    }
    void SetInvalidated(bool) override {}
    bool Invalidated() override { return false; }
    void SubViewNeedsUISupport(CView*) override {}
    bool MoveForScrolling(CView*, int32_t, int32_t) override { return false; }
    TCurrencyFocus* made = nullptr;
};

} // namespace

TEST(ViewSurfaceTest, ASurfaceThatClipsToItsBoundsIsCurrentBeforeItClips) {
    TempRef<TRecordingRoot> root(new TRecordingRoot(FS(200), FS(100)));
    auto* surface = Add<TCurrencySurface>(root.Get(), {FS(20), FS(10), FS(120), FS(90)});
    surface->SetViewFlags(kViewClipsToBounds, true);
    surface->InvalidateFoci(); // the view's serial is new: no focus was made for it yet
    IFocus* focus = surface->Focus(0);
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(static_cast<IFocus*>(surface->made), focus);
    EXPECT_FALSE(surface->made->overflowed) << "the clip set the focus up again without end";
    EXPECT_EQ(surface->made->setUps, 0);
    EXPECT_EQ(surface->made->FocusSeed(), surface->FocusSeed());
    EXPECT_EQ(surface->made->clip, (TRect{0, 0, FS(100), FS(80)})); // clipped to its bounds
    focus->Release();
    root->RemoveAllSubViews(true);
}
