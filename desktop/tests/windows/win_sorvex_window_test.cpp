// The framework window base: the implementation a window gets by its kind (and the fallback),
// the frame metrics of each kind and the frame conversions, the target window and the
// activation, hide requests and pending titles, the placement written to the window's
// information dictionary, the default position of dialogs, and the colour icon.
#include "desktop/windows/win_sorvex_window.h"

#include "core/collections/collection_dictionary.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/window/screens.h"
#include "host/window/painting/window_icons.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "host/window/window_state.h"
#include "host/window/window_types.h"
#include "desktop/icons/colour_icon.h"
#include "desktop/services/win_desktop.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/desktop/desktop.h"
#include "ui/views/container.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/tests/views/windows/window_impl_constructors.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Which constructor made the last implementation, and the implementation.
uint32_t sSwMadeBy = 0;
CWinSorvexWindow* sSwMade = nullptr;

CObject* SwMake(uint32_t id, uintptr_t window, uintptr_t outer) {
    sSwMadeBy = id;
    sSwMade = new CWinSorvexWindow(reinterpret_cast<CObject*>(window),
                                   reinterpret_cast<IVLUnknown*>(outer));
    return sSwMade;
}
CObject* SwMakePopup(uintptr_t w, uintptr_t o) {
    return SwMake(kWindowImplPopup, w, o);
}
CObject* SwMakeDocument(uintptr_t w, uintptr_t o) {
    return SwMake(kWindowImplDocument, w, o);
}
CObject* SwMakeFloating(uintptr_t w, uintptr_t o) {
    return SwMake(kWindowImplFloating, w, o);
}
CObject* SwMakeNothing(uintptr_t, uintptr_t) {
    return nullptr;
}
CObject* SwMakeThrows(uintptr_t, uintptr_t) {
    ThrowError(kStatusRefused);
}

// The window constructors of these tests, each making a plain window base.
void SwEnterAll(TWindowImplConstructors* constructors) {
    constructors->Enter(kWindowImplPopup, &SwMakePopup);
    constructors->Enter(kWindowImplDocument, &SwMakeDocument);
    constructors->Enter(kWindowImplFloating, &SwMakeFloating);
}

// Puts back the target globals and the targeteers the windows touched.
class TSwTargetGlobals {
public:
    TSwTargetGlobals() : front(gFrontWindowAccess), target(gTargetWindowAccess) {}
    ~TSwTargetGlobals() {
        gTargetWndTargeteer.ClearTargetPiece(true);
        gFrontWndTargeteer.ClearTargetPiece(true);
        gDocuWndTargeteer.ClearTargetPiece(true);
        gFrontWindowAccess = front;
        gTargetWindowAccess = target;
    }
    TSwTargetGlobals(const TSwTargetGlobals&) = delete;
    TSwTargetGlobals& operator=(const TSwTargetGlobals&) = delete;

private:
    Sorvex::Win::ISorvexWindowAccess* front;
    Sorvex::Win::ISorvexWindowAccess* target;
};

// A context target that counts how often it is deactivated, and can ask its window to give
// up the target again from inside (the guard must stop that).
class TSwCountingTarget : public CContextTarget {
public:
    TSwCountingTarget(CWindow* window) : CContextTarget(nullptr, window) {}
    void Activate(bool on) override {
        if (!on) {
            ++deactivations;
            if (reenter) reenter->Deactivate();
        }
        CContextTarget::Activate(on);
    }
    int32_t deactivations = 0;
    Sorvex::Win::ISorvexWindowAccess* reenter = nullptr;
};

class SorvexWindowTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        app = new CApplication;
        desktop = new CDesktop;
        constructors = std::make_unique<TWindowImplConstructors>();
        SwEnterAll(constructors.get());
    }
    void TearDown() override {
        globals.reset();
        desktop->RemoveAllSubViews(true);
        for (CWindow* w : windows)
            w->Release();
        windows.clear();
        desktop->Release();
        app->Release();
        gDesktop = previousDesktop;
        sSwMade = nullptr;
        constructors.reset();
        KernelTest::TearDown();
    }
    // A window of the kind (released at the end) with its implementation.
    CWinSorvexWindow* Make(int8_t kind, CWindow** out = nullptr, uint16_t flags = 0) {
        sSwMade = nullptr;
        auto* w = new CWindow(nullptr, kind);
        windows.push_back(w);
        w->Init(flags, nullptr);
        if (out) *out = w;
        return sSwMade;
    }

    CObject* previousDesktop = nullptr;
    CApplication* app = nullptr;
    CDesktop* desktop = nullptr;
    std::vector<CWindow*> windows;
    std::unique_ptr<TWindowImplConstructors> constructors;
    std::unique_ptr<TSwTargetGlobals> globals = std::make_unique<TSwTargetGlobals>();
};

TEST_F(SorvexWindowTest, TheKindChoosesTheImplementation) {
    const std::pair<int8_t, uint32_t> cases[] = {
        {10, kWindowImplPopup},     {20, kWindowImplPopup},     {21, kWindowImplPopup},
        {60, kWindowImplPopup},     {75, kWindowImplPopup},     {79, kWindowImplPopup},
        {80, kWindowImplDocument},  {85, kWindowImplDocument},  {90, kWindowImplDocument},
        {91, kWindowImplPopup},     {100, kWindowImplPopup},    {101, kWindowImplFloating},
        {110, kWindowImplFloating}, {120, kWindowImplFloating}, {121, kWindowImplPopup},
        {0, kWindowImplPopup},      {-5, kWindowImplPopup},
    };
    for (const auto& [kind, id] : cases) {
        CWindow* window = nullptr;
        CWinSorvexWindow* made = Make(kind, &window);
        ASSERT_NE(made, nullptr) << int(kind);
        EXPECT_EQ(sSwMadeBy, id) << int(kind);
        EXPECT_EQ(window->Implementation(), made->WindowImpl()) << int(kind);
        // Kinds of 0 and below are not set up, so their platform side knows no window.
        EXPECT_EQ(made->Window(), kind > 0 ? window : nullptr) << int(kind);
    }
}

// A window made from a template gets the implementation of the template's kind: a document
// window (a document's inventory) or a floating palette, not the pop-up one.
TEST_F(SorvexWindowTest, AWindowFromATemplateGetsTheImplementationOfItsKind) {
    const std::pair<int16_t, uint32_t> cases[] = {
        {80, kWindowImplDocument}, {110, kWindowImplFloating}, {60, kWindowImplPopup}};
    for (const auto& [kind, id] : cases) {
        sSwMadeBy = 0;
        TempRef<TMessage> message(new TMessage(kCWindowClassTag, nullptr));
        TValue kindValue(kTypeInt16, static_cast<uintptr_t>(kind));
        message->AddElement(kElemWindowKind, &kindValue, true);
        TValue itself(kTypeMessagePtr, reinterpret_cast<uintptr_t>(message.Get()));
        message->AddElement(kElemConstructMessage, &itself, true);
        TempRef<CObject> made(gConstructorList->Construct(message.Get()));
        ASSERT_TRUE(CObject::IsA(made.Get(), kCWindowClassTag)) << kind;
        auto* window = static_cast<CWindow*>(made.Get());
        EXPECT_EQ(window->Kind(), kind);
        EXPECT_EQ(sSwMadeBy, id) << kind;
        EXPECT_NE(window->Implementation(), nullptr) << kind;
        window->AddRef();
        windows.push_back(window);
    }
}

TEST_F(SorvexWindowTest, AFailingConstructorFallsBackAndBothFailingThrow) {
    for (auto failing : {&SwMakeNothing, &SwMakeThrows}) {
        constructors->Enter(kWindowImplDocument, failing);
        CWindow* window = nullptr;
        ASSERT_NE(Make(82, &window), nullptr);
        EXPECT_EQ(sSwMadeBy, kWindowImplPopup);
        EXPECT_NE(window->Implementation(), nullptr);
    }
    constructors->Enter(kWindowImplPopup, &SwMakeThrows);
    EXPECT_ERROR_STATUS(delete new CWindow(nullptr, 82), kStatusMissing);
    EXPECT_ERROR_STATUS(delete new CWindow(nullptr, 10), kStatusMissing);
}

TEST_F(SorvexWindowTest, FrameMetricsFollowTheSystemMetricsPerKind) {
    const int32_t caption = GetSystemMetrics(kSMCyCaption);
    const int32_t dlgW = GetSystemMetrics(kSMCxDlgFrame) + GetSystemMetrics(kSMCxBorder);
    const int32_t dlgH = GetSystemMetrics(kSMCyDlgFrame) + GetSystemMetrics(kSMCyBorder);
    const struct {
        int8_t kind;
        int32_t caption, width, height;
    } cases[] = {
        {10, caption, dlgW, dlgH},
        {60, caption, dlgW, dlgH},
        {21, 0, dlgW, dlgH},
        {75, 0, dlgW, dlgH},
        {81, caption, GetSystemMetrics(kSMCxEdge) + GetSystemMetrics(kSMCxFrame),
         GetSystemMetrics(kSMCyEdge) + GetSystemMetrics(kSMCyFrame)},
        {110, GetSystemMetrics(kSMCySmCaption), GetSystemMetrics(kSMCxBorder),
         GetSystemMetrics(kSMCyBorder)},
        {111, GetSystemMetrics(kSMCySmCaption), GetSystemMetrics(kSMCxFrame),
         GetSystemMetrics(kSMCyFrame)},
        {100, caption, 0, 0},
    };
    ASSERT_GT(caption, 0);
    ASSERT_GT(dlgW, 0);
    for (const auto& c : cases) {
        CWinSorvexWindow* made = Make(c.kind);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->CaptionHeight(), c.caption) << int(c.kind);
        EXPECT_EQ(made->BorderWidth(), c.width) << int(c.kind);
        EXPECT_EQ(made->BorderHeight(), c.height) << int(c.kind);
    }
}

TEST_F(SorvexWindowTest, TheFrameInsetsAndTheConversionAgreeBothWays) {
    for (int8_t kind : {10, 21, 75, 80, 110, 111, 100}) {
        CWinSorvexWindow* made = Make(kind);
        ASSERT_NE(made, nullptr);
        TRect insets;
        ASSERT_TRUE(made->SizeInfo(kSizeInfoFrameInsets, &insets));
        const TRect inner(IntToFixed(100), IntToFixed(50), IntToFixed(500), IntToFixed(350));
        TRect outer = inner;
        ASSERT_TRUE(made->ConvertFrame(&outer, true));
        EXPECT_EQ(outer.left - inner.left, insets.left) << int(kind);
        EXPECT_EQ(outer.top - inner.top, insets.top) << int(kind);
        EXPECT_EQ(outer.right - inner.right, insets.right) << int(kind);
        EXPECT_EQ(outer.bottom - inner.bottom, insets.bottom) << int(kind);
        EXPECT_EQ(insets.top, -IntToFixed(made->BorderHeight() + made->CaptionHeight()));
        TRect back = outer;
        ASSERT_TRUE(made->ConvertFrame(&back, false));
        EXPECT_EQ(back.left, inner.left);
        EXPECT_EQ(back.top, inner.top);
        EXPECT_EQ(back.right, inner.right);
        EXPECT_EQ(back.bottom, inner.bottom);
        TFloatRect frame{10, 20, 300, 400}, caption;
        made->CaptionRect(&frame, &caption);
        EXPECT_EQ(caption.bottom, 20.0f + made->BorderHeight() + made->CaptionHeight());
    }
}

TEST_F(SorvexWindowTest, BecomingTheTargetDeactivatesThePreviousWindowOnce) {
    CWindow* first = nullptr;
    CWindow* second = nullptr;
    CWinSorvexWindow* a = Make(75, &first);
    CWinSorvexWindow* b = Make(101, &second);
    auto* targetA = new TSwCountingTarget(first);
    first->SetContextTarget(targetA);
    targetA->Release();
    auto* targetB = new TSwCountingTarget(second);
    second->SetContextTarget(targetB);
    targetB->Release();
    targetA->reenter = a->WindowAccess(); // the guard stops the second round

    a->BecomeTarget();
    EXPECT_EQ(gFrontWindowAccess, a->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, a->WindowAccess()); // modeless
    EXPECT_TRUE(a->IsAppTarget());
    EXPECT_TRUE(first->IsAppTarget());
    EXPECT_TRUE(targetA->Active());
    EXPECT_EQ(gTargetWndTargeteer.TargetObject(), first);
    a->BecomeTarget(); // already the target: nothing
    EXPECT_EQ(targetA->deactivations, 0);

    b->BecomeTarget();
    EXPECT_EQ(targetA->deactivations, 1);
    EXPECT_FALSE(targetA->Active());
    EXPECT_EQ(gFrontWindowAccess, b->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, b->WindowAccess());
    EXPECT_FALSE(a->IsAppTarget());
    EXPECT_TRUE(targetB->Active());
}

TEST_F(SorvexWindowTest, AModalWindowTakesTheFrontButNotTheModelessTarget) {
    CWindow* palette = nullptr;
    CWindow* dialog = nullptr;
    CWindow* bare = nullptr;
    CWinSorvexWindow* p = Make(75, &palette);
    CWinSorvexWindow* d = Make(10, &dialog);
    CWinSorvexWindow* n = Make(76, &bare);
    for (CWindow* w : {palette, dialog}) {
        auto* t = new CContextTarget(nullptr, w);
        w->SetContextTarget(t);
        t->Release();
    }
    EXPECT_EQ(dialog->Modality(), 1);
    EXPECT_EQ(palette->Modality(), 0);
    p->BecomeTarget();
    d->BecomeTarget();
    EXPECT_EQ(gFrontWindowAccess, d->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, p->WindowAccess());
    // Without a context target a window never becomes the front one.
    n->BecomeTarget();
    EXPECT_EQ(gFrontWindowAccess, d->WindowAccess());
    // Closing a window forgets it in the globals.
    dialog->CloseWindow(1);
    EXPECT_EQ(gFrontWindowAccess, nullptr);
    EXPECT_EQ(gTargetWindowAccess, p->WindowAccess());
}

TEST_F(SorvexWindowTest, ActivationSetsTheHiliteStates) {
    CWindow* back = nullptr;
    CWindow* front = nullptr;
    CWinSorvexWindow* b = Make(75, &back);
    CWinSorvexWindow* f = Make(76, &front);
    desktop->AddSubView(back, nullptr, 0);
    desktop->AddSubView(front, nullptr, 0);
    ASSERT_EQ(desktop->FrontWindow(), front);
    f->ActivationChanged(1, nullptr);
    EXPECT_EQ(front->HiliteState(), kHiliteActive);
    f->ActivationChanged(0, nullptr); // still the front window, the program in the foreground
    EXPECT_EQ(front->HiliteState(), kHiliteFrontInactive);
    b->ActivationChanged(1, nullptr);
    EXPECT_EQ(back->HiliteState(), kHiliteActive);
    b->ActivationChanged(0, nullptr);
    EXPECT_EQ(back->HiliteState(), kHiliteInactive);
}

TEST_F(SorvexWindowTest, InFrontFollowsTheModalWindow) {
    CWindow* dialog = nullptr;
    CWindow* other = nullptr;
    CWinSorvexWindow* d = Make(10, &dialog);
    CWinSorvexWindow* o = Make(75, &other);
    desktop->AddSubView(other, nullptr, 0);
    dialog->SetModal(true);
    desktop->AddSubView(dialog, nullptr, 0);
    ASSERT_EQ(desktop->ModalWindow(), dialog);
    EXPECT_TRUE(d->InFront());
    EXPECT_TRUE(dialog->InFront());
    EXPECT_FALSE(o->InFront());
}

TEST_F(SorvexWindowTest, HideRequestsNest) {
    CWindow* window = nullptr;
    CWinSorvexWindow* made = Make(75, &window);
    made->Hide(true); // nothing to take back
    EXPECT_EQ(made->HideCount(), 0);
    for (int i = 0; i < 3; ++i)
        window->Hide(true);
    EXPECT_EQ(made->HideCount(), 3);
    for (int i = 0; i < 2; ++i)
        window->Hide(false);
    EXPECT_EQ(made->HideCount(), 1);
    window->Hide(false);
    window->Hide(false);
    EXPECT_EQ(made->HideCount(), 0);
}

TEST_F(SorvexWindowTest, ATitleWaitsForTheNativeWindow) {
    CWindow* window = nullptr;
    CWinSorvexWindow* made = Make(75, &window);
    TempRef<CStr> none(window->GetTitle(nullptr));
    EXPECT_EQ(none->Len(), 0);
    CStr* text = CStr::Create("Palette");
    window->SetTitle(*text);
    text->Release();
    TempRef<CStr> got(window->GetTitle(nullptr));
    EXPECT_EQ(got->ToUTF8(), "Palette");
    ASSERT_NE(made->PendingTitle(), nullptr);
    TempRef<CStr> taken(made->TakePendingTitle());
    EXPECT_EQ(taken->ToUTF8(), "Palette");
    EXPECT_EQ(made->PendingTitle(), nullptr);
}

// The placement keys, present or not, and their values.
struct TSwPlacement {
    bool has[7];
    float value[7];
};

TSwPlacement ReadPlacement(Sorvex::IMutableDictionary* dict) {
    // The keys as they are stored.
    const char* keys[] = {"Width",     "Height",  "ScreenIndex", "LeftDist",
                          "RightDist", "TopDist", "BottomDist"};
    TSwPlacement p{};
    for (int i = 0; i < 7; ++i) {
        const uint32_t key = dict->KeyForName(keys[i]);
        bool transient = false;
        p.has[i] = dict->KindFor(key, &transient) != 0;
        p.value[i] =
            i == 2 ? static_cast<float>(dict->GetInteger(key, -1)) : dict->GetNumber(key, -1);
    }
    return p;
}

TEST_F(SorvexWindowTest, FlattenGeometryWritesTheNearerDistancesExactlyNamed) {
    Sorvex::Win::XWinDesktop winDesktop;
    SetHostScreens({}); // the default screen: 1920 × 1080
    CWindow* window = nullptr;
    CWinSorvexWindow* made = Make(101, &window);
    auto* dict = new Sorvex::XSimpleDictionary(nullptr);
    TempRef<Sorvex::IMutableDictionary> info(dict);

    // The frame written is the outer one: the caption above the view (kind 101 has no border).
    const int32_t cap = made->CaptionHeight();
    ASSERT_EQ(made->BorderWidth(), 0);
    const int32_t height = 300 + cap % 2; // the spare height splits evenly

    // Near the top left, not sizeable: no sizes.
    window->SetLocation(::TPoint(IntToFixed(100), IntToFixed(50 + cap)));
    window->SetSizeDirect(::TPoint(IntToFixed(400), IntToFixed(height)));
    window->FlattenGeometry(false, info.Get());
    TSwPlacement p = ReadPlacement(info.Get());
    EXPECT_FALSE(p.has[0]);
    EXPECT_FALSE(p.has[1]);
    EXPECT_TRUE(p.has[2]);
    EXPECT_EQ(p.value[2], 0);
    EXPECT_TRUE(p.has[3]);
    EXPECT_EQ(p.value[3], 100);
    EXPECT_FALSE(p.has[4]);
    EXPECT_TRUE(p.has[5]);
    EXPECT_EQ(p.value[5], 50);
    EXPECT_FALSE(p.has[6]);

    // Exactly in the middle, sizeable: the ties go right and bottom, the sizes are written.
    made->SetSizeable(true, false);
    const int32_t spare = (1080 - height - cap) / 2;
    window->SetLocation(::TPoint(IntToFixed(760), IntToFixed(spare + cap)));
    window->FlattenGeometry(false, info.Get());
    p = ReadPlacement(info.Get());
    EXPECT_EQ(p.value[0], 400);
    EXPECT_EQ(p.value[1], height + cap);
    EXPECT_FALSE(p.has[3]);
    EXPECT_TRUE(p.has[4]);
    EXPECT_EQ(p.value[4], 760);
    EXPECT_FALSE(p.has[5]);
    EXPECT_TRUE(p.has[6]);
    EXPECT_EQ(p.value[6], spare);

    // Towards the bottom right: the far edges.
    window->SetLocation(::TPoint(IntToFixed(1500), IntToFixed(700)));
    window->FlattenGeometry(false, info.Get());
    p = ReadPlacement(info.Get());
    EXPECT_FALSE(p.has[3]);
    EXPECT_EQ(p.value[4], 1920 - 1900);
    EXPECT_FALSE(p.has[5]);
    EXPECT_EQ(p.value[6], 1080 - 700 - height);

    // Restoring writes nothing.
    made->SetSizeable(false, false);
    window->FlattenGeometry(true, info.Get());
    EXPECT_TRUE(ReadPlacement(info.Get()).has[0]);
}

TEST_F(SorvexWindowTest, DefaultPositionCentresDialogs) {
    SetHostScreens({}); // the default screen: 1920 × 1080
    CWinSorvexWindow* fifth = Make(10);
    CWinSorvexWindow* third = Make(20);
    CWinSorvexWindow* palette = Make(110);
    const float size[2] = {400, 300};
    float pos[2] = {};
    int32_t screen = -1;
    EXPECT_FALSE(fifth->DefaultPosition(size, pos, &screen)); // no desktop object
    Sorvex::Win::XWinDesktop winDesktop;
    ASSERT_TRUE(fifth->DefaultPosition(size, pos, &screen));
    EXPECT_EQ(pos[0], 760);
    EXPECT_EQ(pos[1], 156); // (1080 - 300) / 5
    EXPECT_EQ(screen, 0);
    ASSERT_TRUE(third->DefaultPosition(size, pos, nullptr));
    EXPECT_EQ(pos[0], 760);
    EXPECT_EQ(pos[1], 260); // (1080 - 300) / 3
    EXPECT_FALSE(third->DefaultPosition(nullptr, pos, &screen));
    EXPECT_FALSE(palette->DefaultPosition(nullptr, pos, &screen));
    EXPECT_TRUE(palette->DefaultPosition(size, pos, &screen));
}

TEST_F(SorvexWindowTest, TheTargetPropertyIsABoolean) {
    CWinSorvexWindow* made = Make(75);
    TValue out;
    EXPECT_EQ(made->GetProperty(kPropWindowTarget, &out, nullptr, false), kPropAnswered);
    EXPECT_FALSE(out.GetBoolean());
}

TEST_F(SorvexWindowTest, AttachedViewsAreExtraSubViewsUntilDetachedOrClosed) {
    CWindow* window = nullptr;
    CWinSorvexWindow* made = Make(75, &window);
    auto* overlay = new CView;
    made->AttachView(nullptr);
    made->AttachView(overlay);
    EXPECT_EQ(made->AttachedViewCount(), 1u);
    made->DetachView(window); // not attached: nothing
    EXPECT_EQ(made->AttachedViewCount(), 1u);
    made->DetachView(overlay);
    EXPECT_EQ(made->AttachedViewCount(), 0u);
    made->AttachView(overlay);
    window->CloseWindow(1); // disposing lets the attached views go
    EXPECT_EQ(made->AttachedViewCount(), 0u);
    overlay->Release();
}

// The desktop's cursor cache holds the view the cursor was worked out for. A window answers for
// its views: one it removes, or that goes with it when it closes, is let go at once (a closed
// document window's content kept there kept its whole document alive until the program quit).
// That holds for a document window inside the frame's window and for one straight on the
// desktop, as dialogs, pop-ups and floating windows are, whose close tells no window above.
TEST_F(SorvexWindowTest, TheCursorCacheLetsGoOfAViewTheWindowRemovesOrClosesWith) {
    Sorvex::Win::XWinDesktop winDesktop;
    const TRect area(IntToFixed(10), IntToFixed(10), IntToFixed(20), IntToFixed(20));
    enum class Where { InFrame, OnDesktop };
    enum class Cached { Content, Window };
    // A gesture holding the mouse in the window does not keep what the window lets go of.
    const std::tuple<Where, Cached, bool> cases[] = {
        {Where::InFrame, Cached::Content, false},  {Where::OnDesktop, Cached::Content, false},
        {Where::OnDesktop, Cached::Window, false}, {Where::InFrame, Cached::Content, true},
        {Where::OnDesktop, Cached::Content, true}, {Where::OnDesktop, Cached::Window, true},
    };
    for (const auto& [where, cached, gesture] : cases) {
        SCOPED_TRACE(testing::Message()
                     << "on the desktop " << (where == Where::OnDesktop) << ", window cached "
                     << (cached == Cached::Window) << ", in a gesture " << gesture);
        CWindow* window = nullptr;
        ASSERT_NE(Make(80, &window), nullptr);
        if (where == Where::InFrame) {
            CWindow* frame = nullptr;
            ASSERT_NE(Make(75, &frame), nullptr);
            frame->AddSubView(window, nullptr, 0);
        } else {
            desktop->AddSubView(window, nullptr, 0);
        }
        HWND native = nullptr;
        CMouseTracker* tracker = nullptr;
        TempRef<CView> pressed(new CView);
        if (gesture) {
            native = CreateWindowExW(0, kStaticClass, u"", kWSPopup, 0, 0, 50, 50, nullptr, nullptr,
                                     nullptr, nullptr);
            ASSERT_NE(native, nullptr);
            window->SetWinWindow(native);
            window->AddSubView(pressed.Get(), nullptr, 0);
            tracker = new CMouseTracker(pressed.Get(), kTrackLeftButton, TPoint(), 0, 0, nullptr);
            ASSERT_EQ(tracker->TrackView(), window);
        }
        TempRef<CContainer> content(new CContainer);
        TempRef<CView> inner(new CView);
        window->AddSubView(content.Get(), nullptr, 0);
        content->AddSubView(inner.Get(), nullptr, 0);
        // A view removed from a window that stays open.
        winDesktop.SetCursorRegion(&area, inner.Get());
        ASSERT_EQ(winDesktop.CursorView(), inner.Get());
        content->RemoveSubView(inner.Get(), 0);
        EXPECT_EQ(winDesktop.CursorView(), nullptr);
        EXPECT_EQ(inner->RefCount(), 1);
        // The window closes with its content, or itself, under the cursor.
        CView* under = cached == Cached::Window ? static_cast<CView*>(window) : content.Get();
        winDesktop.SetCursorRegion(&area, under);
        window->CloseWindow(1);
        EXPECT_EQ(winDesktop.CursorView(), nullptr);
        EXPECT_EQ(content->RefCount(), 1);
        if (tracker) tracker->Release();
        EXPECT_EQ(window->HolderCount(), 1); // the test's own
        if (native) {
            window->SetWinWindow(nullptr);
            DestroyWindow(native);
        }
    }
}

// The cursor refreshes waiting in the queue, taken and dispatched (which lets the next be posted).
int TakeCursorRefreshes() {
    MSG message;
    int taken = 0;
    while (PeekMessageW(&message, nullptr, HostWindow::kCursorRefreshRequest,
                        HostWindow::kCursorRefreshRequest, kPMRemove)) {
        DispatchMessageW(&message);
        ++taken;
    }
    return taken;
}

// While a gesture holds the mouse in a window, what changes in it leaves the cursor cache alone
// (the cursor is the gesture's); another window's changes still empty it, and the gesture's end
// does too and posts a cursor refresh, which asks the pointer's cursor without a move. (After a
// drag the cursor was worked out only at the next move.) Layout's asks post none.
TEST_F(SorvexWindowTest, TheCursorCacheStaysWhileAGestureHoldsTheMouseInTheWindow) {
    Sorvex::Win::XWinDesktop winDesktop;
    CWindow* tracked = nullptr;
    CWindow* other = nullptr;
    ASSERT_NE(Make(80, &tracked), nullptr);
    ASSERT_NE(Make(80, &other), nullptr);
    HWND native = CreateWindowExW(0, kStaticClass, u"", kWSPopup, 0, 0, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(native, nullptr);
    tracked->SetWinWindow(native);
    TempRef<CView> inner(new CView);
    tracked->AddSubView(inner.Get(), nullptr, 0);
    const TRect area(IntToFixed(10), IntToFixed(10), IntToFixed(20), IntToFixed(20));
    TakeCursorRefreshes();
    auto* tracker = new CMouseTracker(inner.Get(), kTrackLeftButton, TPoint(), 0, 0, nullptr);
    winDesktop.SetCursorRegion(&area, inner.Get());
    inner->InvalidateMousePos(true);
    EXPECT_EQ(winDesktop.CursorView(), inner.Get());
    other->InvalidateMousePos(true);
    EXPECT_EQ(winDesktop.CursorView(), nullptr);
    EXPECT_EQ(TakeCursorRefreshes(), 0);
    winDesktop.SetCursorRegion(&area, inner.Get());
    tracker->Release();
    EXPECT_EQ(winDesktop.CursorView(), nullptr);
    EXPECT_EQ(TakeCursorRefreshes(), 1);
    tracked->SetWinWindow(nullptr);
    DestroyWindow(native);
}

TEST_F(SorvexWindowTest, PersistentInfoGivesTheSizeOnlyWhenSizeable) {
    CWindow* window = nullptr;
    CWinSorvexWindow* made = Make(111, &window);
    desktop->SetSizeDirect(::TPoint(IntToFixed(1000), IntToFixed(800)));
    desktop->AddSubView(window, nullptr, 0);
    window->SetLocation(::TPoint(IntToFixed(100), IntToFixed(100)));
    window->SetSizeDirect(::TPoint(IntToFixed(200), IntToFixed(100)));
    TIntPoint size{};
    TWindowPos pos;
    bool sizeValid = true, posValid = false;
    made->PersistentInfo(&size, &sizeValid, &pos, &posValid);
    EXPECT_FALSE(sizeValid);
    EXPECT_TRUE(posValid);
    made->SetSizeable(false, true);
    made->PersistentInfo(&size, &sizeValid, &pos, &posValid);
    ASSERT_TRUE(sizeValid);
    EXPECT_GE(size.x, 200);
    // A saved window keeps its stored placement unless it moved since.
    window->SetSavedState(1);
    made->PersistentInfo(&size, &sizeValid, &pos, &posValid);
    EXPECT_FALSE(sizeValid);
    EXPECT_FALSE(posValid);
    window->PersPosOrSizeChanged();
    made->PersistentInfo(&size, &sizeValid, &pos, &posValid);
    EXPECT_TRUE(posValid);
}

// ---- the colour icon ----

void SwPut16(std::vector<uint8_t>& d, uint16_t v) {
    d.push_back(static_cast<uint8_t>(v & 0xFF));
    d.push_back(static_cast<uint8_t>(v >> 8));
}

// A 2 × 2 icon of depth 1: colour 0 transparent, colour 1 red; the bottom row first.
std::vector<uint8_t> SwTwoByTwoIcon() {
    std::vector<uint8_t> d;
    for (uint16_t v : {2, 2, 1, 4, 2})
        SwPut16(d, v);
    for (uint16_t v : {0xFFFF, 0x6666, 0x0000, 0xFF00, 0x1234, 0x00FF})
        SwPut16(d, v);
    const uint8_t rows[] = {0x80, 0, 0, 0,  // bottom: red, clear
                            0x40, 0, 0, 0}; // top: clear, red
    d.insert(d.end(), std::begin(rows), std::end(rows));
    return d;
}

TEST(ColourIconTest, TheIconBecomesAnArgbImage) {
    const std::vector<uint8_t> data = SwTwoByTwoIcon();
    TColourIconImage image;
    ASSERT_TRUE(ReadColourIcon(data, &image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    const uint32_t red = 0xFFFF1200u;
    EXPECT_EQ(image.argb, (std::vector<uint32_t>{0, red, red, 0}));
}

TEST(ColourIconTest, SizesThatRunPastTheResourceLeaveTheIconAsItWas) {
    const std::vector<uint8_t> good = SwTwoByTwoIcon();
    const auto with = [&](size_t at, uint16_t v) {
        std::vector<uint8_t> d = good;
        d[at] = static_cast<uint8_t>(v & 0xFF);
        d[at + 1] = static_cast<uint8_t>(v >> 8);
        return d;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(good.begin(), good.end() - 1),   // a row cut short
        std::vector<uint8_t>(good.begin(), good.begin() + 9), // a header cut short
        with(6, 400),                                         // rows past the end
        with(6, 0),                                           // rows shorter than the width needs
        with(8, 3),                                           // more colours than the depth takes
        with(8, 40),                                          // colours past the end
        with(4, 3),                                           // a depth not taken
        with(4, 32),                                          // ditto
        with(0, 0),                                           // no width
        with(2, 300),                                         // too high
        with(2, 0xFFFF),
    };
    TColourIconImage image;
    image.width = 7;
    for (const auto& d : bad) {
        EXPECT_FALSE(ReadColourIcon(d, &image));
        EXPECT_EQ(image.width, 7u);
    }
}

TEST_F(SorvexWindowTest, TheIconIsMadeFromTheImageAndAFailureKeepsTheOldOne) {
    CWinSorvexWindow* made = Make(75);
    TColourIconImage image;
    ASSERT_TRUE(ReadColourIcon(SwTwoByTwoIcon(), &image));
    ASSERT_TRUE(made->SetIconImage(image));
    const HICON first = made->Icon();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(HostIconSize(first).cx, 2);
    TColourIconImage tooBig;
    tooBig.width = tooBig.height = 300;
    tooBig.argb.assign(300 * 300, 0);
    EXPECT_FALSE(made->SetIconImage(tooBig));
    EXPECT_EQ(made->Icon(), first);
    made->SetWindowIcon(nullptr);
    EXPECT_EQ(made->Icon(), first);
}

} // namespace
