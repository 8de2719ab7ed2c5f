// A selection in the views: Tab moves it on through the views after its owner, up to the
// window; the keyboard focus goes to the host window nearest to the owner view.
#include "core/kernel/object.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/temp_ref.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/container.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The class registry is built: the walks ask the views and windows for their classes.
class SelectionViewsTest : public KernelTest {};

// What a walk leaves behind: asked holds the names in the order the selection was offered, takers
// the names that accept it. With takers empty everyone refuses, so the walk runs on to its end.
struct TSelNextLog {
    std::vector<std::string> asked;
    std::set<std::string> takers;
};

// Notes each offer and accepts with 1 when its name is among the takers. The log is borrowed and
// must outlive the view.
class CSelNextView : public CContainer {
public:
    CSelNextView(TSelNextLog* log_, std::string name_) : log(log_), name(std::move(name_)) {}
    int32_t AquireSel(uint16_t how) override {
        log->asked.push_back(name);
        // Kept even when the view refuses, so a test can read which request reached it.
        lastHow = how;
        return log->takers.count(name) ? 1 : 0;
    }
    TSelNextLog* log;
    std::string name;
    uint16_t lastHow = 0;
};

// The window's side of the walk, logged as W. It comes last: with no takers, going forwards asks
// c, q, W.
class CSelNextWindow : public CWindow {
public:
    explicit CSelNextWindow(TSelNextLog* log_) : log(log_) {}
    int32_t AquireSel(uint16_t) override {
        log->asked.push_back("W");
        return log->takers.count("W") ? 1 : 0;
    }
    TSelNextLog* log;
};

// W - p
//   - group - a, b (the owner), c
//   - q
struct TSelNextScene {
    // Declared before the views because they keep its address.
    TSelNextLog log;
    CSelNextWindow* window = new CSelNextWindow(&log);
    CSelNextView* group = new CSelNextView(&log, "group");
    CSelNextView* a;
    CSelNextView* b;
    CSelNextView* c;
    TSelNextScene() {
        // The order of adding is the order of the siblings, which the expected walks depend on: p,
        // group, q, and a, b, c within group.
        Add(window, "p");
        window->AddSubView(group, nullptr, 0);
        // The window holds the group from here on, so the scene gives up the reference it got from
        // new. The pointer stays usable while the group is in the window.
        group->Release();
        Add(window, "q");
        a = Add(group, "a");
        b = Add(group, "b");
        c = Add(group, "c");
    }
    ~TSelNextScene() {
        // The views go while the log they point to still exists, since members are destroyed after
        // this body.
        window->RemoveAllSubViews(true);
        window->Release();
    }
    // Returns a borrowed pointer: the superview holds the view once the first reference is
    // released.
    CSelNextView* Add(CContainer* into, const char* name) {
        auto* v = new CSelNextView(&log, name);
        into->AddSubView(v, nullptr, 0);
        v->Release();
        return v;
    }
};

TEST_F(SelectionViewsTest, TabOffersTheSelectionToTheViewsAfterTheOwnerUpToTheWindow) {
    struct TCase {
        bool backwards;
        std::set<std::string> takers;
        std::vector<std::string> asked;
    };
    // The owner is b. Forwards with q as taker, c refuses, the group has no view left, and the
    // walk goes on to q beside the group: c, q. The group itself is passed over, as no expected
    // list names it.
    const TCase cases[] = {
        {false, {"c"}, {"c"}},       {true, {"a"}, {"a"}},         {false, {"q"}, {"c", "q"}},
        {true, {}, {"a", "p", "W"}}, {false, {}, {"c", "q", "W"}},
    };
    for (const TCase& t : cases) {
        // A new scene for each case, so that asked starts empty.
        TSelNextScene s;
        s.log.takers = t.takers;
        TempRef<CSelection> selection{new CSelection(nullptr, nullptr, s.b)};
        // True also in the two cases without takers, where everyone asked has refused.
        EXPECT_TRUE(selection->SelectNext(t.backwards));
        EXPECT_EQ(s.log.asked, t.asked) << t.backwards << " " << t.asked.size();
    }
    // The request says the direction: 5 forwards, 7 backwards.
    TSelNextScene s;
    // Both neighbours of b accept, so each call stops at its first view and leaves its request in
    // that view's lastHow.
    s.log.takers = {"c", "a"};
    TempRef<CSelection> selection{new CSelection(nullptr, nullptr, s.b)};
    selection->SelectNext(false);
    // lastHow starts at 0, which is neither direction, so a view that was never asked would fail
    // here.
    EXPECT_EQ(s.c->lastHow, kSelectNextForwards);
    selection->SelectNext(true);
    EXPECT_EQ(s.a->lastHow, kSelectNextBackwards);
}

TEST_F(SelectionViewsTest, ASelectionOutsideAViewDoesNotMoveOn) {
    TSelNextScene s;
    TempRef<CContextTarget> target{new CContextTarget};
    // The owner is a context target and not a view, so there is no place among views to walk on
    // from. The scene is there to show that none of its views is asked.
    TempRef<CSelection> selection{new CSelection(nullptr, nullptr, target.Get())};
    EXPECT_FALSE(selection->SelectNext(false));
    EXPECT_TRUE(s.log.asked.empty());
}

// Two host windows: the outer window's and an inner pane's.
struct TSelFocusScene {
    WNDCLASSEXW cls{};
    HWND outerHost = nullptr;
    HWND paneHost = nullptr;
    // The windows start without a host window; SetWinWindow below ties each to its own.
    CWindow* window = new CWindow;
    CWindow* pane = new CWindow;
    CContainer* inWindow = new CContainer;
    CContainer* inPane = new CContainer;
    TSelFocusScene() {
        cls.lpfnWndProc = &DefWindowProcW;
        cls.lpszClassName = u"VorlanoSelectionFocusTest";
        RegisterClassExW(&cls);
        outerHost = CreateWindowExW(0, cls.lpszClassName, u"", kWSPopup | kWSVisible, 0, 0, 100, 80,
                                    nullptr, nullptr, nullptr, nullptr);
        paneHost = CreateWindowExW(0, cls.lpszClassName, u"", kWSChild | kWSVisible, 0, 0, 50, 40,
                                   outerHost, nullptr, nullptr, nullptr);
        // The views are nested like the host windows. Going up from inWindow the first host window
        // is outerHost; from inPane it is paneHost, before outerHost is reached.
        window->SetWinWindow(outerHost);
        pane->SetWinWindow(paneHost);
        window->AddSubView(inWindow, nullptr, 0);
        window->AddSubView(pane, nullptr, 0);
        pane->AddSubView(inPane, nullptr, 0);
        inWindow->Release();
        pane->Release();
        inPane->Release();
    }
    ~TSelFocusScene() {
        window->RemoveAllSubViews(true);
        window->Release();
        // The focus is cleared before its window goes. The child is destroyed ahead of its parent,
        // which would otherwise take it along and leave a dead handle, and the class goes last
        // because it can't be unregistered while windows use it.
        SetFocus(nullptr);
        DestroyWindow(paneHost);
        DestroyWindow(outerHost);
        UnregisterClassW(cls.lpszClassName, nullptr);
    }
};

// Records the frame's update suppression and puts the hook back.
struct TSuppressionRecorder {
    // The hook is a plain function pointer, so its lambda can't capture a recorder. The list is
    // therefore static, shared by all recorders, and emptied by the constructor.
    static std::vector<int32_t>& Deltas() {
        static std::vector<int32_t> deltas;
        return deltas;
    }
    // Puts the recording hook in and keeps the former one in a single step.
    void (*saved)(int32_t) = std::exchange(gFrameSuppressUpdates,
                                           [](int32_t d) { Deltas().push_back(d); });
    TSuppressionRecorder() { Deltas().clear(); }
    ~TSuppressionRecorder() { gFrameSuppressUpdates = saved; }
};

TEST_F(SelectionViewsTest, TheFocusGoesToTheHostWindowNearestTheOwner) {
    TSelFocusScene s;
    // Declared after the scene, so the former hook is back before the windows are taken down.
    TSuppressionRecorder suppression;
    TempRef<CSelection> inWindow{new CSelection(nullptr, nullptr, s.inWindow)};
    inWindow->SetPlfmFocus(true);
    EXPECT_EQ(GetFocus(), s.outerHost);
    TempRef<CSelection> inPane{new CSelection(nullptr, nullptr, s.inPane)};
    inPane->SetPlfmFocus(true);
    EXPECT_EQ(GetFocus(), s.paneHost);
    // Off does nothing.
    inWindow->SetPlfmFocus(false);
    // The focus was in the pane, so a request that ignored the false would have moved it to
    // outerHost.
    EXPECT_EQ(GetFocus(), s.paneHost);
    // The two moves so far were made by selections that are not temporary, and neither touched the
    // suppression.
    EXPECT_TRUE(suppression.Deltas().empty());
    // A temporary selection keeps the frame from redrawing while the focus moves.
    inWindow->SetSelFlags(kSelTemporary, true);
    inWindow->SetPlfmFocus(true);
    EXPECT_EQ(GetFocus(), s.outerHost);
    // The two calls add up to 0, so the suppression is lifted again after the move.
    EXPECT_EQ(suppression.Deltas(), (std::vector<int32_t>{1, -1}));
}

TEST_F(SelectionViewsTest, ASelectionOutsideAViewFocusesItsTargetsWindow) {
    TSelFocusScene s;
    // The owner is a plain object with no view to start from, so the window comes from the context
    // target, which names the pane.
    TempRef<CContextTarget> target{new CContextTarget(nullptr, s.pane)};
    TempRef<CObject> owner{new CObject};
    TempRef<CSelection> selection{new CSelection(nullptr, target.Get(), owner.Get())};
    selection->SetPlfmFocus(true);
    EXPECT_EQ(GetFocus(), s.paneHost);
}

TEST_F(SelectionViewsTest, TheFrameNamesTheWindowWhenTheViewsHaveNone) {
    // Static, because the hook's lambda must convert to a plain function pointer and so can't
    // capture a local.
    static HWND sFrameNamed = nullptr;
    TSelFocusScene s;
    sFrameNamed = s.paneHost;
    auto saved = std::exchange(gFrameFocusWindow, [](CSelection*) { return sFrameNamed; });
    // Puts the hook back however the test body is left, and before the scene is destroyed.
    struct TRestore {
        HWND (*saved)(CSelection*);
        ~TRestore() { gFrameFocusWindow = saved; }
    } restore{saved};
    // A container in no window: going up from it finds no host window, which is when the frame's
    // hook is asked.
    TempRef<CContainer> loose{new CContainer};
    TempRef<CSelection> selection{new CSelection(nullptr, nullptr, loose.Get())};
    selection->SetPlfmFocus(true);
    EXPECT_EQ(GetFocus(), s.paneHost);
}

// A stand-alone menu that notes where it was shown.
class TSelShownMenu final : public Sorvex::ISorvexStandaloneMenu {
public:
    // Each answer that isn't null carries a reference which the caller has to give back; the test
    // counts them.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_ISorvexStandaloneMenu && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    // Never deletes: the menu lives on the test's stack and the count is only a record.
    int32_t Release() override { return --refs; }
    // The contextual menu is expected through PopUpTemporarily. A call here notes nothing, so
    // shownIn would stay null.
    bool PopUp(CView*, uint8_t, const ::TPoint&) override { return false; }
    bool PopUpTemporarily(CView* view, uint8_t flags, const ::TPoint& where, int32_t) override {
        shownIn = view;
        how = flags;
        at = where;
        return true;
    }
    int32_t refs = 1;
    CView* shownIn = nullptr;
    uint8_t how = 0;
    ::TPoint at;
};

// A selection whose contextual menu is the menu given (none: no menu).
class CSelMenuSelection : public CSelection {
public:
    CSelMenuSelection(CObject* owner, TSelShownMenu* m)
        : CSelection(nullptr, nullptr, owner), menu(m) {}
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Only the menu's property is answered here; every other tag goes to the real selection.
        if (tag != kPropContextMenu) return CSelection::GetSelProperty(tag, out, parameter, flag);
        if (!menu) return kStatusRefused;
        out->Set(static_cast<IVLUnknown*>(menu));
        return 0;
    }
    TSelShownMenu* menu;
};

TEST_F(SelectionViewsTest, TheContextMenuShowsForTheOwnerViewAtThePoint) {
    TSelShownMenu menu;
    {
        // The inner scope releases the view and the selections before the references are counted.
        TempRef<CContainer> view{new CContainer};
        TempRef<CSelMenuSelection> selection{new CSelMenuSelection(view.Get(), &menu)};
        // Coordinates are fixed-point with 16 fraction bits: 7 << 16 is 7 units.
        const ::TPoint at{7 << 16, 9 << 16};
        EXPECT_TRUE(selection->DoContextMenu(nullptr, &at, 2));
        EXPECT_EQ(menu.shownIn, view.Get());
        EXPECT_EQ(menu.how, 2);
        EXPECT_EQ(menu.at.x, 7 << 16);
        EXPECT_EQ(menu.at.y, 9 << 16);
        // Without a point: 5 units right of and below the origin (no reveal shape).
        EXPECT_TRUE(selection->DoContextMenu(nullptr, nullptr, 1));
        EXPECT_EQ(menu.at.x, 5 << 16);
        EXPECT_EQ(menu.at.y, 5 << 16);
        // Not a view to show it in.
        TempRef<CObject> plain{new CObject};
        // The object passed comes before the owner: the owner is a view, yet nothing is shown.
        EXPECT_FALSE(selection->DoContextMenu(plain.Get(), &at, 1));
        TempRef<CSelMenuSelection> none{new CSelMenuSelection(view.Get(), nullptr)};
        EXPECT_FALSE(none->DoContextMenu(nullptr, &at, 1));
    }
    // The count began at 1 for the test itself, so 1 means that gets and releases balance.
    EXPECT_EQ(menu.refs, 1) << "every reference to the menu was given back";
}

TEST_F(SelectionViewsTest, OnlyDialogWindowsMoveTheFocusWithTabThemselves) {
    TempRef<CWindow> dialog{new CWindow(nullptr, 5)};
    TempRef<CWindow> document{new CWindow(nullptr, 0)};
    TempRef<CContainer> view{new CContainer};
    // An assertion that ends the test, since the calls below go through this pointer.
    ASSERT_NE(gWindowTakesDialogKeys, nullptr);
    EXPECT_TRUE(gWindowTakesDialogKeys(dialog.Get()));
    EXPECT_FALSE(gWindowTakesDialogKeys(document.Get()));
    EXPECT_FALSE(gWindowTakesDialogKeys(view.Get()));
}

} // namespace
