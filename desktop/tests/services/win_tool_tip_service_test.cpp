// The tool-tip service: views become tools of the one tip control by their window, sent on the
// main thread from any program thread; texts of up to 79 units go into the request's own
// member, longer ones into the service's buffer; mouse messages are relayed for the visible,
// opaque child under the pointer, and not at all in the background; the control's hit test
// names the combo box over a drop-down combo box's edit. And the control itself: a tip shows
// after its delay with the text its tool's window gives, and goes again.
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/window_access.h"
#include "desktop/tests/window_access_test_support.h"
#include "host/messages/message_numbers.h"
#include "host/kernel/tick_count.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/window_calls.h"
#include "desktop/services/tool_tip_service.h"
#include "runtime/application/application.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/view.h"
#include "host/tests/window_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Sorvex::Win::XWinToolTipService;
using WindowTest::Log;
using WindowTest::LoggingProcedure;
using WindowTest::Names;

// What reached the control, seen by a procedure put in front of the service's.
struct TToolTipSeen {
    // A copy of one message sent to the control. The two records are copied while the message is
    // being handled, because lParam points into the sender's memory, which need not last beyond
    // the call.
    uint32_t message;
    uint32_t thread;
    std::optional<TOOLINFOW> tool;
    std::optional<MSG> relayed;
};
// Kept outside the fixture because a window procedure is a plain function that is not given the
// fixture's address. SetUp and TearDown both empty it, so no test sees another's messages.
std::vector<TToolTipSeen> sToolTipSeen;
WNDPROC sToolTipSpyNext = nullptr;

// Notes the message first and then passes it on, whatever it was, to the procedure it displaced,
// so the control goes on working while it is watched.
LRESULT ToolTipSpyProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The control's own messages start at kWMUser; ordinary window messages lie below and are
    // passed on without a note.
    if (message >= kWMUser) {
        TToolTipSeen seen{message, GetCurrentThreadId(), std::nullopt, std::nullopt};
        // lParam is read as a record only for messages that carry one; when it is null the
        // optional stays empty.
        if ((message == kTTMAddToolW || message == kTTMDelToolW) && lParam)
            seen.tool = *reinterpret_cast<const TOOLINFOW*>(lParam);
        if (message == kTTMRelayEvent && lParam)
            seen.relayed = *reinterpret_cast<const MSG*>(lParam);
        sToolTipSeen.push_back(seen);
    }
    return CallWindowProcW(sToolTipSpyNext, window, message, wParam, lParam);
}

// A view with window access (to `window`, which may be null) or without.
class CToolTipTestView : public CView {
public:
    CToolTipTestView(CView* super, bool access, HWND window) : access(access), window(window) {
        if (super) AddSuperView(super);
    }
    // SuperView() is asked again here rather than remembered, so a view made without a super-view
    // has nothing to undo.
    ~CToolTipTestView() override {
        if (CView* super = SuperView()) RemoveSuperView(super, false);
    }
    // The window access is answered here and the base class is not asked for it: a view without
    // access gives null, which leaves the service to look further up the chain. With access, each
    // call makes a new object for the caller, even when the window in it is null.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) return access ? new XTestWindowAccess(window) : nullptr;
        return CView::AcquireInterface(iid);
    }

private:
    bool access;
    HWND window;
};

// Gives each test its own service, with the spy in front of that service's control, and windows
// whose procedure logs.
class ToolTipServiceTest : public LoomTest {
protected:
    // The window class has to be registered before Make can use it, and the service must exist
    // before its control can be spied on. The spy goes in last, so messages sent while the service
    // is being made are not in the list.
    void SetUp() override {
        LoomTest::SetUp();
        WNDCLASSEXW description;
        description.lpfnWndProc = LoggingProcedure;
        description.lpszClassName = kClassName;
        ASSERT_NE(RegisterClassExW(&description), 0);
        Log().clear();
        Names().clear();
        sToolTipSeen.clear();
        service = new XWinToolTipService;
        tip = service->ToolTipWindow();
        ASSERT_NE(tip, nullptr);
        ASSERT_EQ(XWinToolTipService::Current(), service);
        // SetWindowLongPtrW returns the procedure it replaces, and the spy needs that one to pass
        // messages on.
        sToolTipSpyNext = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(tip, kGWLWndProc, reinterpret_cast<LONG_PTR>(&ToolTipSpyProcedure)));
    }
    void TearDown() override {
        DestroyWindow(tip); // while the service is there, so the control ends whole
        // Windows go in the reverse order of their making, so children go before the parents they
        // were made in. The check passes over one that has already been destroyed.
        for (auto at = made.rbegin(); at != made.rend(); ++at)
            if (IsWindow(*at)) DestroyWindow(*at);
        Drain();
        service->Release();
        // With the fixture's reference dropped, no service may be current; one that outlived its
        // test would show here.
        EXPECT_EQ(XWinToolTipService::Current(), nullptr);
        UnregisterClassW(kClassName, nullptr);
        Log().clear();
        Names().clear();
        sToolTipSeen.clear();
        LoomTest::TearDown();
    }
    // The rectangle holds edges, while CreateWindowExW wants a size: {10, 110, 100, 190} makes a
    // window of 90 by 80 at (10, 110). The name travels as the creation parameter.
    HWND Make(char name, uint32_t style, RECT place, HWND parent = nullptr, uint32_t exStyle = 0) {
        HWND window =
            CreateWindowExW(exStyle, kClassName, u"", style, place.left, place.top,
                            place.right - place.left, place.bottom - place.top, parent, nullptr,
                            nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
        made.push_back(window);
        return window;
    }
    // Empties this thread's queue and returns at once when nothing is left, since PeekMessageW
    // does not wait.
    static void Drain() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&m);
    }
    // Returns only after the body has run, so the body may capture the test's locals by reference
    // and the test may read them afterwards. The main thread has to serve the service's sends
    // while it waits in Join, or a body that adds a tool could not finish.
    void OnUserThread(std::function<void()> body) {
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) { body(); });
        Join(t);
        t->Release();
    }
    // Gives copies in the order of arrival. The result is a temporary at the call, so a record
    // needed for longer must itself be copied, as the tests do with `added` and `removed`.
    std::vector<TToolTipSeen> Seen(uint32_t message) const {
        std::vector<TToolTipSeen> out;
        for (const TToolTipSeen& s : sToolTipSeen)
            if (s.message == message) out.push_back(s);
        return out;
    }
    // Asks the control, so a test checks what the control kept and not just what was sent to it.
    LRESULT ToolCount() const { return SendMessageW(tip, kTTMGetToolCount, 0, 0); }

    static constexpr const char16_t* kClassName = u"VorlanoToolTipTestWindow";
    XWinToolTipService* service = nullptr;
    HWND tip = nullptr;
    std::vector<HWND> made;
};

TEST_F(ToolTipServiceTest, TheControlIsAnAlwaysTipTopMostPopUpOfItsClass) {
    char16_t name[32] = {};
    GetClassNameW(tip, name, 32);
    EXPECT_EQ(std::u16string(name), u"tooltips_class32");
    // Masking with both bits and comparing with both fails if either is missing; a plain truth
    // test would pass with one of them.
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(tip, kGWLStyle)) & (kWSPopup | kTTSAlwaysTip),
              kWSPopup | kTTSAlwaysTip);
    EXPECT_TRUE(GetWindowLongW(tip, kGWLExStyle) & kWSExTopmost);
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(ToolTipServiceTest, ToolsComeAndGoOnTheMainThreadFromAUserThread) {
    HWND window = Make('W', kWSOverlapped | kWSVisible, {0, 0, 200, 100});
    TempRef<CToolTipTestView> super(new CToolTipTestView(nullptr, true, window));
    // The sub-view has no window of its own: its super-view's is taken.
    TempRef<CToolTipTestView> view(new CToolTipTestView(super.Get(), false, nullptr));
    const uint32_t mainThread = GetCurrentThreadId();
    ASSERT_EQ(view->SuperView(), super.Get());
    uint32_t userThread = 0;
    OnUserThread([&] {
        userThread = GetCurrentThreadId();
        service->AddToolTip(view.Get(), 0, 0);
    });
    // Guards the test itself: if the body ran on the main thread, the thread check further down
    // would prove nothing.
    EXPECT_NE(userThread, mainThread);
    ASSERT_EQ(Seen(kTTMAddToolW).size(), 1u);
    const TToolTipSeen added = Seen(kTTMAddToolW)[0];
    EXPECT_EQ(added.thread, mainThread);
    ASSERT_TRUE(added.tool);
    EXPECT_EQ(added.tool->cbSize, 44u);
    // With this flag the control takes uId for a window handle and not for a number chosen by the
    // caller, which is why hwnd and uId hold the same window.
    EXPECT_EQ(added.tool->uFlags, kTTFIdIsHwnd);
    EXPECT_EQ(added.tool->hwnd, window);
    EXPECT_EQ(added.tool->uId, reinterpret_cast<uintptr_t>(window));
    // No text is handed over with the tool; this value tells the control to ask the tool's window
    // for it by a notification.
    EXPECT_EQ(added.tool->lpszText, kTextCallbackW);
    EXPECT_EQ(added.tool->hinst, nullptr);
    EXPECT_EQ(added.tool->lParam, 0);
    EXPECT_EQ(ToolCount(), 1);

    OnUserThread([&] { service->RemoveToolTip(view.Get(), 0); });
    // The control finds the tool to remove by hwnd and uId together, so both must equal those of
    // the add, or the count would stay at 1.
    ASSERT_EQ(Seen(kTTMDelToolW).size(), 1u);
    const TToolTipSeen removed = Seen(kTTMDelToolW)[0];
    EXPECT_EQ(removed.thread, mainThread);
    ASSERT_TRUE(removed.tool);
    EXPECT_EQ(removed.tool->cbSize, 44u);
    EXPECT_EQ(removed.tool->uFlags, kTTFIdIsHwnd);
    EXPECT_EQ(removed.tool->hwnd, window);
    EXPECT_EQ(removed.tool->uId, reinterpret_cast<uintptr_t>(window));
    EXPECT_EQ(ToolCount(), 0);
    // Drops the test's reference to the sub-view while the super-view is still there, since the
    // sub-view's destructor calls on it.
    view.Clear();
}

TEST_F(ToolTipServiceTest, AViewWithoutAWindowUpItsChainSendsNothing) {
    TempRef<CToolTipTestView> super(new CToolTipTestView(nullptr, false, nullptr));
    TempRef<CToolTipTestView> view(new CToolTipTestView(super.Get(), false, nullptr));
    // An access that gives no window ends the search too.
    TempRef<CToolTipTestView> noWindow(new CToolTipTestView(nullptr, true, nullptr));
    // Three ways to end without a window: the chain runs out, an access is found but holds null,
    // and there is no view at all. Adding and removing must both cope with each.
    for (CView* v : {static_cast<CView*>(view.Get()), static_cast<CView*>(noWindow.Get()),
                     static_cast<CView*>(nullptr)}) {
        service->AddToolTip(v, 0, 0);
        service->RemoveToolTip(v, 0);
    }
    EXPECT_TRUE(Seen(kTTMAddToolW).empty());
    EXPECT_TRUE(Seen(kTTMDelToolW).empty());
    view.Clear();
}

TEST_F(ToolTipServiceTest, TextsOfUpTo79UnitsGoIntoTheRequestLongerOnesIntoTheBuffer) {
    // 79 and 80 lie on either side of the limit. The member has room for 80 units, so 79 leave
    // index 79 for the ending zero, while 80 would need an index 80. Zero units must still give a
    // pointer to an empty text and not null.
    for (const size_t units : {size_t{0}, size_t{1}, size_t{79}, size_t{80}, size_t{300}}) {
        std::u16string text(units, u'x');
        // An empty text has no last unit, and units - 1 would wrap round to the largest size_t.
        if (units) text[units - 1] = u'\u00E9'; // beyond Latin letters too
        const CStr str(text.c_str());
        NMTTDISPINFOW info;
        // The member is filled with a mark beforehand, so a write to it can be told from no write
        // at all.
        std::fill(std::begin(info.szText), std::end(info.szText), u'#');
        service->FillToolTipText(str, &info);
        ASSERT_NE(info.lpszText, nullptr);
        // The text is read through lpszText up to its ending zero, so this also checks that the
        // text ends where it should in either place.
        EXPECT_EQ(std::u16string(info.lpszText), text) << units;
        if (units <= 79) {
            EXPECT_EQ(info.lpszText, info.szText) << units;
            EXPECT_EQ(info.szText[units], u'\0');
        } else {
            EXPECT_NE(info.lpszText, info.szText) << units;
            EXPECT_EQ(info.szText[0], u'#') << "the member stays untouched";
        }
    }
}

TEST_F(ToolTipServiceTest, NothingIsRelayedInTheBackground) {
    HWND window = Make('W', kWSOverlapped | kWSVisible, {0, 0, 200, 100});
    auto* app = new CApplication;
    // The same event is sent before and after the switch back, so the difference in what arrives
    // comes from the program's state and not from the event.
    app->ProcessSwitch(false);
    service->RelayEvent(window, kWMMouseMove, 0, PackWords(5, 5));
    EXPECT_TRUE(Seen(kTTMRelayEvent).empty());
    app->ProcessSwitch(true);
    service->RelayEvent(window, kWMMouseMove, 0, PackWords(5, 5));
    EXPECT_EQ(Seen(kTTMRelayEvent).size(), 1u);
    // Messages outside the mouse's are never relayed.
    for (uint32_t message : {kWMKeyDown, kWMPaint, uint32_t{0x20E}})
        service->RelayEvent(window, message, 0, 0);
    service->RelayEvent(window, kWMLButtonDown, 0, PackWords(5, 5));
    // Going from 1 to exactly 2 shows that the press was relayed and that the three messages
    // before it were not.
    EXPECT_EQ(Seen(kTTMRelayEvent).size(), 2u);
    app->Release();
}

TEST_F(ToolTipServiceTest, AMouseMoveGoesAsTheVisibleOpaqueChildsElseAsTheParents) {
    HWND parent = Make('P', kWSOverlapped | kWSVisible, {0, 0, 300, 200});
    HWND shown = Make('C', kWSChild | kWSVisible, {10, 10, 100, 100}, parent);
    Make('H', kWSChild, {110, 10, 200, 100}, parent);
    Make('T', kWSChild | kWSVisible, {10, 110, 100, 190}, parent, kWSExTransparent);
    // For each point: the window the relayed message must name, and the point in that window's
    // client coordinates. (20, 30) less the shown child's corner (10, 10) gives (10, 20). (250,
    // 150) lies clear of all three children, so it stays as it is.
    struct {
        POINT at;
        HWND from;
        POINT relayed;
    } const cases[] = {
        {{20, 30}, shown, {10, 20}},    // mapped into the child
        {{120, 20}, parent, {120, 20}}, // over a hidden child
        {{20, 120}, parent, {20, 120}}, // over a transparent child
        {{250, 150}, parent, {250, 150}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that exactly one relayed message can be asked for.
        sToolTipSeen.clear();
        service->RelayEvent(parent, kWMMouseMove, 0x1, PackWords(c.at.x, c.at.y));
        const auto seen = Seen(kTTMRelayEvent);
        ASSERT_EQ(seen.size(), 1u);
        ASSERT_TRUE(seen[0].relayed);
        EXPECT_EQ(seen[0].relayed->hwnd, c.from) << c.at.x << "," << c.at.y;
        EXPECT_EQ(seen[0].relayed->message, kWMMouseMove);
        EXPECT_EQ(seen[0].relayed->wParam, 0x1u);
        EXPECT_EQ(seen[0].relayed->lParam, PackWords(c.relayed.x, c.relayed.y));
    }
    // Other mouse messages go as they came.
    sToolTipSeen.clear();
    service->RelayEvent(parent, kWMLButtonDown, 0, PackWords(20, 30));
    ASSERT_EQ(Seen(kTTMRelayEvent).size(), 1u);
    // This is the point of the first case, which lies over the shown child, yet the parent is
    // named: the child is looked up for moves and not for presses.
    EXPECT_EQ(Seen(kTTMRelayEvent)[0].relayed->hwnd, parent);
}

TEST_F(ToolTipServiceTest, TheHitTestNamesTheComboBoxOverTheEditOfADropDownComboBox) {
    HWND parent = Make('P', kWSOverlapped | kWSVisible, {0, 0, 300, 200});
    HWND combo = CreateWindowExW(0, kComboBoxClass, u"", kWSChild | kWSVisible | kCBSDropDown, 10,
                                 10, 150, 120, parent, nullptr, nullptr, nullptr);
    made.push_back(combo);
    HWND child = Make('C', kWSChild | kWSVisible, {200, 10, 280, 60}, parent);
    COMBOBOXINFO parts;
    ASSERT_TRUE(GetComboBoxInfo(combo, &parts));
    ASSERT_NE(parts.hwndItem, nullptr);
    // The message takes a point in screen coordinates, so the client point is turned first; the
    // answer comes back as a window handle in the result.
    auto hit = [&](HWND window, int32_t x, int32_t y) {
        POINT screen{x, y};
        ClientToScreen(window, &screen);
        return reinterpret_cast<HWND>(
            SendMessageW(tip, kTTMWindowFromPoint, 0, reinterpret_cast<LPARAM>(&screen)));
    };
    // The edit is the innermost window at this point, yet the combo box around it must be named.
    // The next two checks show that an ordinary child and the bare parent are named as themselves.
    EXPECT_EQ(hit(parts.hwndItem, 3, 3), combo);
    EXPECT_EQ(hit(child, 5, 5), child);
    EXPECT_EQ(hit(parent, 150, 180), parent);
}

TEST_F(ToolTipServiceTest, TheFactoryRefusesAnOuterObject) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    // The service merely serves as a non-null outer object here; the request must end in an error
    // and not in an object.
    EXPECT_ERROR_STATUS(factories->CreateInstance(kToolTipServiceId, service, IID_IToolTipService),
                        0x8003B018);
}

// The control alone: a tool's window gives the text when the tip is about to show.
class ToolTipControlTest : public WindowTest::TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        // The tick count starts at 1000 and is moved on by Pass, so delays can be checked to the
        // millisecond without real waiting.
        PinHostTickCount(true, 1000);
        tip = CreateWindowExW(kWSExTopmost, kToolTipClass, u"", kWSPopup | kTTSAlwaysTip,
                              kCWUseDefault, kCWUseDefault, kCWUseDefault, kCWUseDefault, nullptr,
                              nullptr, nullptr, nullptr);
        ASSERT_NE(tip, nullptr);
        made.push_back(tip);
    }
    // The reverse of SetUp: the base class cleans up while the count is still pinned, and only
    // then is the count let go, so the pin does not reach other tests.
    void TearDown() override {
        TWindowTest::TearDown();
        PinHostTickCount(false);
    }
    void Relay(HWND window, uint32_t message, int32_t x, int32_t y) {
        MSG m;
        m.hwnd = window;
        m.message = message;
        m.lParam = PackWords(x, y);
        SendMessageW(tip, kTTMRelayEvent, 0, reinterpret_cast<LPARAM>(&m));
    }
    // The count is moved first and the queue served after, because a timer that has come due acts
    // only when its message is dispatched.
    void Pass(uint32_t ms) {
        AdvanceHostTickCount(ms);
        Drain();
    }
    // Counts the kWMNotify entries logged for the window of that name; the log is not emptied
    // here, so repeated calls give a running total.
    int Notices(char window) const {
        int n = 0;
        for (const auto& l : Log())
            if (l.window == window && l.message == kWMNotify) ++n;
        return n;
    }
    HWND tip = nullptr;
};

TEST_F(ToolTipControlTest, ATipShowsAfterItsDelayWithItsWindowsTextAndGoesAgain) {
    HWND window = Make('A', kWSOverlapped | kWSVisible, 0, 0, 200, 100);
    TOOLINFOW tool;
    tool.cbSize = kToolInfoSize;
    tool.uFlags = kTTFIdIsHwnd;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<uintptr_t>(window);
    tool.lpszText = kTextCallbackW;
    // One byte short of the known size: the control must turn the record down, and the count of 1
    // after both adds shows that only the second was kept.
    TOOLINFOW tooSmall = tool;
    tooSmall.cbSize = kToolInfoSize - 1;
    EXPECT_EQ(SendMessageW(tip, kTTMAddToolW, 0, reinterpret_cast<LPARAM>(&tooSmall)), 0);
    EXPECT_EQ(SendMessageW(tip, kTTMAddToolW, 0, reinterpret_cast<LPARAM>(&tool)), 1);
    EXPECT_EQ(SendMessageW(tip, kTTMGetToolCount, 0, 0), 1);
    const auto initial =
        static_cast<uint32_t>(SendMessageW(tip, kTTMGetDelayTime, kTTDTInitial, 0));
    const auto autoPop =
        static_cast<uint32_t>(SendMessageW(tip, kTTMGetDelayTime, kTTDTAutoPop, 0));
    // Needed below as well: initial - 1 is unsigned and would wrap round if the delay were 0.
    EXPECT_GT(initial, 0u);
    EXPECT_GT(autoPop, initial);

    Relay(window, kWMMouseMove, 20, 20);
    Pass(initial - 1);
    EXPECT_FALSE(IsWindowVisible(tip)) << "not before its delay";
    EXPECT_EQ(Notices('A'), 0);
    // The last millisecond: initial - 1 and 1 make up the whole delay, so the request for the text
    // falls exactly here.
    Pass(1);
    EXPECT_EQ(Notices('A'), 1) << "the window is asked for the text";
    // The logging window gives no text: no tip shows.
    EXPECT_FALSE(IsWindowVisible(tip));

    // A tool with a text of its own shows it, and the tip goes after its time.
    SendMessageW(tip, kTTMDelToolW, 0, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(SendMessageW(tip, kTTMGetToolCount, 0, 0), 0);
    char16_t own[] = u"Fill colour";
    // The text is part of the record handed over on adding, so the tool was removed and is now
    // added again with its new text.
    tool.lpszText = own;
    SendMessageW(tip, kTTMAddToolW, 0, reinterpret_cast<LPARAM>(&tool));
    Relay(window, kWMMouseMove, 30, 20);
    Pass(initial);
    EXPECT_TRUE(IsWindowVisible(tip));
    Pass(autoPop);
    EXPECT_FALSE(IsWindowVisible(tip));

    // Switched off, nothing shows; a press hides the tip until the pointer leaves the tool.
    HWND other = Make('B', kWSOverlapped | kWSVisible, 300, 0, 100, 100);
    // This window is not a tool, so a move over it takes the pointer off the first one, and the
    // next move there counts as a fresh entry.
    Relay(other, kWMMouseMove, 5, 5);
    SendMessageW(tip, kTTMActivate, 0, 0);
    Relay(window, kWMMouseMove, 30, 20);
    Pass(initial);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageW(tip, kTTMActivate, 1, 0);
    Relay(other, kWMMouseMove, 5, 5);
    Relay(window, kWMMouseMove, 30, 20);
    // The press comes while the delay is still running, so the tip must stay away even when the
    // full delay has passed.
    Relay(window, kWMLButtonDown, 30, 20);
    Pass(initial);
    EXPECT_FALSE(IsWindowVisible(tip));
}

} // namespace
