// The window behaviour's message handling on headless windows: mouse-downs reach the mouse hooks
// and the mouse command, the controls' notifications come back to the controls, the window's
// size and place reach the view only when they change it, keys and the wheel, context menus and
// the cursor.
#include "desktop/window_behaviors/win_window_behavior.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/window_calls.h"
#include "desktop/services/input_state.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/services/tool_tip_service.h"
#include "desktop/services/win_desktop.h"
#include "desktop/windows/win_sorvex_window.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/desktop/desktop.h"
#include "ui/views/menu_interfaces.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/tests/mouse/resource_menu_fake.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Sorvex::IID_ISorvexStandaloneMenu;
using Sorvex::IMouseEvents;
using Sorvex::ISorvexStandaloneMenu;
using Sorvex::TInterfaceList;
using Sorvex::XBase;
using Sorvex::Win::IWindowProcRegistry;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::XWinDesktop;
using Sorvex::Win::XWinMouseHookService;
using Sorvex::Win::XWinToolTipService;

constexpr char16_t kWpWindowClass[] = u"WindowProcedureTestWindow";
constexpr char16_t kWpControlClass[] = u"WindowProcedureTestControl";
// The message with which a framework window hands a control's notification back to it: wParam
// holds the original message number and lParam one of the original parameters.
constexpr uint32_t kWpReflected = 0x8001;
// The same for kWMNotify, with the notification header in lParam.
constexpr uint32_t kWpReflectedNotify = 0x8018;
constexpr int32_t kWpControlId = 77;

// The messages the windows' default processing saw, and what the controls were sent.
struct TWpSeen {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    // The desktop object's mark at the moment the message arrived. It has to be taken then,
    // because it is off again once the cursor message has been handled.
    bool settingDefaultCursor;
};
// One log for the default processing and the controls, told apart by window and message. SetUp
// empties it, and tests empty it again before the step they look at.
std::vector<TWpSeen> sWpSeen;
// Filled by the controls alone. SetUp leaves it as it is, so a test that reads it clears it first.
std::vector<uint32_t> sWpThreads; // the threads the controls heard their messages on
// Any number but 0 means that the control took the message. Tests set it to 0 to see the
// notification passed on.
LRESULT sWpControlAnswer = 5;

// Stands at the end of the window's procedure chain, so an entry here shows that the handlers let
// the message through or ran the default themselves.
LRESULT WpLoggingDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // There is no desktop object in most tests, so the pointer may be null.
    XWinDesktop* desktop = XWinDesktop::Current();
    sWpSeen.push_back(
        {window, message, wParam, lParam, desktop && desktop->SettingDefaultCursor()});
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT WpControlProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // A private message carried to the control on the main thread, as a framework window's
    // procedure unpacks it.
    if (message == kMsgRelayRequest) {
        // The request is the sender's own structure; it carries the real message and lParam, while
        // wParam travels as it is. The answer is written back into it for the sender to read.
        auto* request = reinterpret_cast<TMainThreadRequest*>(lParam);
        // Calling itself with the unpacked message logs a relayed notification just like a direct
        // one, with the thread that received it.
        request->result = WpControlProcedure(window, request->message, wParam, request->lParam);
        return request->result;
    }
    if (message == kWpReflected || message == kWpReflectedNotify) {
        sWpSeen.push_back({window, message, wParam, lParam, false});
        sWpThreads.push_back(GetCurrentThreadId());
        return sWpControlAnswer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Tells whether a given window got a message since the log was last emptied, no matter how often
// or with what parameters.
bool WpSaw(HWND window, uint32_t message) {
    for (const TWpSeen& s : sWpSeen)
        if (s.window == window && s.message == message) return true;
    return false;
}

// The top-level window of the test: a pop-up at (100, 50), 200 x 150, without a frame.
class CWpRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView*) override {
        // The registry goes to the window as its creation parameter and ends in the logging
        // default. The local reference is dropped when this function returns.
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&WpLoggingDefault, false));
        HWND made = CreateWindowExW(0, kWpWindowClass, u"", kWSPopup | kWSVisible, 100, 50, 200,
                                    150, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
    // Without this flag a click is offered to the mouse hooks alone; with it the running mouse
    // command is asked as well.
    void DispatchMouseDownsHere() { stateFlags |= kWinStateDispatchesMouseDowns; }
};

// A view that counts what the window handling asks of it and answers a contextual menu.
class CWpView final : public CContainer {
public:
    // Serves as a sign that the view was moved or resized: the tests read the count to tell a real
    // change from one that was skipped.
    void InvalidateMousePos(bool on) override {
        ++mousePosInvalidations;
        CContainer::InvalidateMousePos(on);
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Answers while a menu is set; otherwise the container decides, which is how a view
        // without a menu is tested.
        if (tag == 0x878AA && menu) {
            *out = TValue(menu);
            return 0;
        }
        return CContainer::GetProperty(tag, out, parameter, flag);
    }
    // Keeps the argument of each request to become the keyboard target and then lets the container
    // act on it.
    int32_t AquireSel(uint16_t how) override {
        selectionAsks.push_back(how);
        return CContainer::AquireSel(how);
    }
    int32_t mousePosInvalidations = 0;
    std::vector<uint16_t> selectionAsks;
    IVLUnknown* menu = nullptr; // not counted
};

// Records the early runs of the rest of the chain a handler asks for.
class TWpContext final : public Sorvex::Win::TWindowProcContext {
public:
    // Records the call and runs nothing. With this context the default processing therefore does
    // not happen, and the log of the window stays empty.
    void CallNextProc(HWND, uint32_t message, WPARAM, LPARAM, int32_t mode) override {
        calls.push_back({message, mode});
    }
    struct TCall {
        uint32_t message;
        int32_t mode;
        // Needed to compare whole vectors of calls in one expectation.
        bool operator==(const TCall&) const = default;
    };
    std::vector<TCall> calls;
};

// A scrollable view whose axes record what they are asked to scroll.
class XWpScrollEvents final : public XBase<TInterfaceList<ISorvexScrollEvents>> {
public:
    // The one scroll request that is logged. The others answer true without a trace, so a wrong
    // kind of scrolling shows up as an empty list.
    bool ScrollLines(IVLUnknown*, int32_t axis, int32_t lines, int32_t) override {
        scrolled.push_back({axis, lines});
        return true;
    }
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return true; }
    bool ScrollLine(IVLUnknown*, int32_t, bool, int32_t) override { return true; }
    bool ScrollPage(IVLUnknown*, int32_t, bool, int32_t) override { return true; }
    bool StepScroll(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return true; }
    bool ScrollBy(IVLUnknown*, int32_t, int32_t) override { return true; }
    struct TScroll {
        int32_t axis, lines;
        bool operator==(const TScroll&) const = default;
    };
    std::vector<TScroll> scrolled;
};

class CWpScrollableView final : public CContainer {
public:
    // A second interface of the view as a member object. It forwards identity and counts to the
    // view, so holding it keeps the view alive.
    class XScrollable final : public ISorvexScrollableView {
    public:
        explicit XScrollable(CWpScrollableView* o) : owner(o) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return owner->AcquireInterface(iid);
        }
        int32_t AddRef() override { return owner->AddRef(); }
        int32_t Release() override { return owner->Release(); }
        // Announces both axes even when no events object is set; a missing axis shows only when
        // AcquireAxisInterface returns null.
        uint32_t ScrollAxes() override { return 3; }
        IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) override {
            // Axis 1 is the vertical one, and any other number is taken as horizontal.
            XWpScrollEvents* events = axis == 1 ? owner->vertical : owner->horizontal;
            return events ? events->AcquireInterface(iid) : nullptr;
        }
        bool AutoScrollSteps(const TPoint*, int8_t*, int8_t*) override { return false; }
        bool AutoScrollFreeRect(const TRect*, TRect*) override { return false; }

    private:
        CWpScrollableView* owner;
    };
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISorvexScrollableView) {
            // The count goes up here because the member is returned directly and its Release lands
            // on the view.
            AddRef();
            return &scrollable;
        }
        return CContainer::AcquireInterface(iid);
    }
    XScrollable scrollable{this};
    XWpScrollEvents* horizontal = nullptr; // not counted
    XWpScrollEvents* vertical = nullptr;   // not counted
};

// A menu that records where it popped up.
class XWpMenu final : public ISorvexStandaloneMenu {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_ISorvexStandaloneMenu) && !(iid == IID_IVLUnknown)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        // The count is copied first, since the object may be gone after the delete. The private
        // destructor keeps such menus on the heap, where this is valid.
        const int32_t left = --count;
        if (left == 0) delete this;
        return left;
    }
    bool PopUp(CView* view, uint8_t, const TPoint& where) override {
        shownOver = view;
        shownAt = where;
        ++shown;
        return true;
    }
    // Recorded as an ordinary pop-up, so a test cannot tell the two calls apart by this menu.
    bool PopUpTemporarily(CView* view, uint8_t flags, const TPoint& where, int32_t) override {
        return PopUp(view, flags, where);
    }
    CView* shownOver = nullptr;
    TPoint shownAt;
    int32_t shown = 0;

private:
    virtual ~XWpMenu() = default;
    int32_t count = 1;
};

// A mouse hook that logs what it is offered and answers as told.
class XWpHook final : public XBase<TInterfaceList<IMouseEvents>> {
public:
    XWpHook(int32_t down, int16_t cursor) : downAnswer(down), cursorAnswer(cursor) {}
    // Logs the click first and then answers: 0 lets it go on to the mouse command, 1 keeps it.
    int32_t MouseDown(CView*, uint8_t button, int32_t clicks, const TPoint& point, uint32_t,
                      uint8_t modifiers, IVLUnknown*) override {
        downs.push_back({button, clicks, point, modifiers});
        return downAnswer;
    }
    int32_t MouseWheel(CView*, int32_t, int32_t, const TPoint&, uint32_t, uint8_t,
                       IVLUnknown*) override {
        return 0;
    }
    int16_t SetCursor(CView*, const TPoint&, uint8_t) override {
        ++cursorQuestions;
        return cursorAnswer;
    }
    // Also the record of CWpTool, so that both sides of a click can be checked in the same form.
    struct TDown {
        uint8_t buttons;
        int32_t clicks;
        TPoint point;
        uint8_t modifiers;
    };
    std::vector<TDown> downs;
    int32_t cursorQuestions = 0;
    int32_t downAnswer;
    int16_t cursorAnswer;
};

// The running tool: logs mouse-downs and cursor questions, answers as told, may throw.
class CWpTool final : public CMouseCommand {
public:
    int32_t HandleMouseDown(CView*, uint8_t buttons, TPoint* point, uint32_t, uint8_t modifiers,
                            int32_t clicks, TEventData* event) override {
        // Runs before the throw, so a failing tool can still report what it saw. A click that
        // throws is not logged.
        if (whileDown) whileDown();
        if (throwStatus) ThrowError(throwStatus);
        downs.push_back({buttons, clicks, *point, modifiers});
        lastEventMessage = event ? event->message : 0;
        return downAnswer;
    }
    int32_t HandleCursor(CView*, Fixed, Fixed, uint8_t, TRect* validArea) override {
        ++cursorQuestions;
        // The valid area is filled in just when the tool has a cursor; otherwise the caller's
        // rectangle stays untouched.
        if (cursorAnswer) *validArea = cursorArea;
        return cursorAnswer;
    }
    std::vector<XWpHook::TDown> downs;
    std::function<void()> whileDown;
    uint32_t lastEventMessage = 0;
    int32_t downAnswer = 1;
    int32_t cursorAnswer = 0;
    TRect cursorArea;
    int32_t cursorQuestions = 0;
    int32_t throwStatus = 0;
};

// Puts the tool in as the running mouse command for the test's life.
class TWpToolInstall {
public:
    // The running command is global. The old one is remembered here and put back by the
    // destructor, also when an assertion leaves the test early.
    explicit TWpToolInstall(CMouseCommand* tool) : before(gMouseCommand) { gMouseCommand = tool; }
    ~TWpToolInstall() { gMouseCommand = before; }
    // A copy would put the old command back a second time, so copying is ruled out.
    TWpToolInstall(const TWpToolInstall&) = delete;
    TWpToolInstall& operator=(const TWpToolInstall&) = delete;

private:
    CCommand* before;
};

class WindowProcedureTest : public LoomTest {
public:
    void SetUp() override {
        LoomTest::SetUp();
        sWpSeen.clear();
        sWpControlAnswer = 5;
        // The modifier bits are static and outlive a test. They start from 0 here and are put back
        // in TearDown.
        modifiersBefore = CApplication::sModifiers;
        CApplication::sModifiers = 0;
        // Forgets the last click, so that the first click of a test is not counted as the second
        // of a pair.
        ResetMultiClick();
        WNDCLASSEXW description;
        // The framework's own procedure, so a message sent to this window goes through the whole
        // chain, unlike one given to Proc.
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kWpWindowClass;
        ASSERT_NE(RegisterClassExW(&description), 0);
        WNDCLASSEXW control;
        control.lpfnWndProc = &WpControlProcedure;
        control.lpszClassName = kWpControlClass;
        ASSERT_NE(RegisterClassExW(&control), 0);
        // desktop > window (a document window's kind) > scroller > root (its pop-up window)
        desktop = new CDesktop;
        desktop->SetSizeDirect(TPoint(IntToFixed(1000), IntToFixed(800)));
        // Kind 85 lies inside the range 80 to 90 for which the tests add their mouse hooks.
        window = new CWindow(nullptr, 85, CWindow::TOwnPlatformSide{});
        desktop->AddSubView(window, nullptr, 0);
        scroller = new CWpScrollableView;
        window->AddSubView(scroller, nullptr, 0);
        root = new CWpView;
        // The superviews are all at the origin, so this place matches the pop-up's place on the
        // screen. Screen coordinates less (100, 50) are the root's own.
        root->SetLocation(TPoint(IntToFixed(100), IntToFixed(50)));
        root->SetSizeDirect(TPoint(IntToFixed(200), IntToFixed(150)));
        // Has to be set before the behaviour is made for the view; the derived fixture turns the
        // switch on ahead of this SetUp.
        if (buffered) root->SetViewFlags(kViewDoubleBuffered, true);
        scroller->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        // The behaviour is made as a part of the view's aggregate and needs the outer unknown for
        // that.
        TempRef<IVLUnknown> outer(root->AcquireAggregation(IID_IVLUnknown));
        behavior = new CWpRootBehavior(root, 0, outer.Get());
        behavior->AddTo(root);
        behavior->Release(); // the aggregate keeps it
        // Leads to CreateWinWindow above, after which the behaviour knows its window.
        behavior->CreateWinWindows(nullptr);
        hwnd = behavior->WinWindow();
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override {
        // The control is a child of the root's window and goes first. MakeControl is optional, so
        // there may be none.
        if (control) DestroyWindow(control);
        behavior->DestroyWinWindow(true);
        // The views are let go from the innermost to the outermost, the reverse of the order in
        // which they were put together.
        root->Release();
        scroller->Release();
        window->Release();
        desktop->Release();
        // A class can be unregistered only when no window of it is left, so this follows the
        // destruction of both windows.
        UnregisterClassW(kWpControlClass, nullptr);
        UnregisterClassW(kWpWindowClass, nullptr);
        CApplication::sModifiers = modifiersBefore;
        // The scroll setting belongs to the host and not to the fixture. The wheel test changes
        // it.
        HostSetWheelScrollLines(kWheelScrollLines);
        ResetMultiClick();
        LoomTest::TearDown();
    }
    // Calls the behaviour directly and so skips the rest of the chain. The return value says
    // whether the message was handled or passed on, and the window's answer goes to result. No
    // context is given, so a handler has none to run the default through.
    int32_t Proc(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr) {
        LRESULT ignored = 0;
        return behavior->WindowProc(hwnd, message, wParam, lParam, result ? result : &ignored,
                                    nullptr);
    }
    HWND MakeControl() {
        // For a child window the menu parameter carries the control's number, by which some
        // notifications are traced back to it.
        control = CreateWindowExW(0, kWpControlClass, u"", kWSChild | kWSVisible, 5, 5, 20, 20,
                                  hwnd, reinterpret_cast<HMENU>(kWpControlId), nullptr, nullptr);
        return control;
    }
    static LPARAM Pos(int16_t x, int16_t y) {
        // Packs x into the low and y into the high half: (30, 40) becomes 0x0028001E. Going
        // through uint16_t keeps a negative x from spreading its sign bits over y.
        return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                   static_cast<uint16_t>(x));
    }

    CDesktop* desktop = nullptr;
    CWindow* window = nullptr;
    CWpScrollableView* scroller = nullptr;
    CWpView* root = nullptr;
    CWpRootBehavior* behavior = nullptr;
    HWND hwnd = nullptr;
    HWND control = nullptr;
    uint8_t modifiersBefore = 0;
    bool buffered = false;
};

// The same with a root that paints through a back buffer of its own.
class BufferedWindowProcedureTest : public WindowProcedureTest {
public:
    void SetUp() override {
        // Set before the base runs, because that is where the root view gets its flags.
        buffered = true;
        WindowProcedureTest::SetUp();
    }
};

// ---- mouse-downs ----

TEST_F(WindowProcedureTest, MouseDownsReachTheHooksFirstWithButtonsAndClickCount) {
    XWinMouseHookService service(nullptr);
    auto* hook = new XWpHook(0, Sorvex::kCursorUndecided);
    // The numbers 80 and 90 bound the window kinds the hook listens to. The service keeps its own
    // reference, so the test can drop its one at once and still use the pointer while the hook is
    // registered.
    const int32_t id = service.AddMouseHook(80, 90, 0, hook);
    hook->Release();
    CWpTool tool;
    TWpToolInstall installed(&tool);
    behavior->DispatchMouseDownsHere();
    struct TCase {
        uint32_t message;
        uint8_t buttons;
        int32_t clicks;
    };
    // Each double-click follows its single click in the list, so it counts as the second: the
    // order of the rows matters. The button byte differs between the three buttons and is the same
    // for both messages of one button.
    const TCase cases[] = {
        {kWMLButtonDown, 0x11, 1},   {kWMLButtonDblClk, 0x11, 2}, {kWMRButtonDown, 0x22, 1},
        {kWMRButtonDblClk, 0x22, 2}, {kWMMButtonDown, 0x40, 1},   {kWMMButtonDblClk, 0x40, 2},
    };
    for (const TCase& c : cases) {
        hook->downs.clear();
        tool.downs.clear();
        // The clicks count by the time of the message last fetched.
        PostMessageW(hwnd, kWMNull, 0, 0);
        MSG fetched;
        // Fetching the message gives the thread a current message time, which the click counting
        // reads.
        ASSERT_TRUE(PeekMessageW(&fetched, hwnd, kWMNull, kWMNull, kPMRemove));
        ASSERT_NE(GetMessageTime(), 0u);
        EXPECT_EQ(Proc(c.message, 0, Pos(30, 40)), kWindowProcHandled) << c.message;
        ASSERT_EQ(hook->downs.size(), 1u) << c.message;
        EXPECT_EQ(hook->downs[0].buttons, c.buttons) << c.message;
        EXPECT_EQ(hook->downs[0].clicks, c.clicks) << c.message;
        // The window's pixels are the view's points.
        EXPECT_EQ(hook->downs[0].point, TPoint(IntToFixed(30), IntToFixed(40))) << c.message;
        // The hook answered 0: the tool gets the click, with the window's message.
        ASSERT_EQ(tool.downs.size(), 1u) << c.message;
        // The same buttons and count reach the tool, so both are worked out once and not per
        // receiver.
        EXPECT_EQ(tool.downs[0].buttons, c.buttons);
        EXPECT_EQ(tool.downs[0].clicks, c.clicks);
        EXPECT_EQ(tool.lastEventMessage, c.message);
    }
    // A hook that takes the click keeps it from the tool.
    hook->downAnswer = 1;
    // Emptied so that the check below cannot be met by the clicks of the loop.
    tool.downs.clear();
    EXPECT_EQ(Proc(kWMLButtonDown, 0, Pos(1, 1)), kWindowProcHandled);
    EXPECT_TRUE(tool.downs.empty());
    // Taken out while the service is still there; the hook pointer is not used after this.
    service.RemoveMouseHook(id);
}

TEST_F(WindowProcedureTest, WithoutOwnDispatchHooksAloneSeeTheClickAndWithoutHooksNobody) {
    CWpTool tool;
    TWpToolInstall installed(&tool);
    // Neither hooks nor the window's own dispatch: the click goes on.
    EXPECT_EQ(Proc(kWMLButtonDown, 0, Pos(3, 3)), kWindowProcPass);
    EXPECT_TRUE(tool.downs.empty());
    {
        // Lives for this block alone, so the last part of the test runs without any hook.
        XWinMouseHookService service(nullptr);
        auto* hook = new XWpHook(0, Sorvex::kCursorUndecided);
        service.AddMouseHook(80, 90, 0, hook);
        hook->Release();
        // Hooks only: they see it, the tool does not, and nothing took it.
        EXPECT_EQ(Proc(kWMLButtonDown, 0, Pos(3, 3)), kWindowProcPass);
        EXPECT_EQ(hook->downs.size(), 1u);
        EXPECT_TRUE(tool.downs.empty());
    }
    // The window dispatches itself: the tool answers.
    behavior->DispatchMouseDownsHere();
    // With the window's own dispatch the tool's answer decides: 0 passes the message on, and
    // anything else marks it as handled. The tool is asked both times.
    tool.downAnswer = 0;
    EXPECT_EQ(Proc(kWMRButtonDown, 0, Pos(3, 3)), kWindowProcPass);
    tool.downAnswer = 1;
    EXPECT_EQ(Proc(kWMRButtonDown, 0, Pos(3, 3)), kWindowProcHandled);
    EXPECT_EQ(tool.downs.size(), 2u);
}

TEST_F(WindowProcedureTest, TheModifiersFollowShiftAndControlOfTheClick) {
    CWpTool tool;
    TWpToolInstall installed(&tool);
    struct TCase {
        WPARAM keys;
        uint8_t before;
        uint8_t after;
    };
    // Shift is bit 0x02 and Control bit 0x10. Both are set or cleared from the click's key flags,
    // and the other bits stay: 0x06 with Control alone loses 0x02, keeps 0x04 and gains 0x10,
    // which makes 0x14.
    const TCase cases[] = {
        {kMKShift, 0x00, 0x02}, {kMKControl, 0x00, 0x10}, {kMKShift | kMKControl, 0x01, 0x13},
        {0, 0x12, 0x00},        {kMKControl, 0x06, 0x14}, // Caps Lock stays, Shift goes
    };
    for (const TCase& c : cases) {
        CApplication::sModifiers = c.before;
        tool.downs.clear();
        // The last argument false means that the tool is asked too and not the hooks alone.
        behavior->DispatchMouseDown(kWMLButtonDown, c.keys, Pos(0, 0), false);
        EXPECT_EQ(CApplication::sModifiers, c.after) << c.keys;
        ASSERT_EQ(tool.downs.size(), 1u);
        // The tool must get the bits after the update, not those from before the click.
        EXPECT_EQ(tool.downs[0].modifiers, c.after);
    }
}

TEST_F(WindowProcedureTest, AFailingToolIsReportedAndTheClickCountsAsTaken) {
    CWpTool tool;
    tool.throwStatus = kStatusBadParameter;
    TWpToolInstall installed(&tool);
    // Without an application the failure has nowhere to go; the click is still taken.
    EXPECT_EQ(behavior->DispatchMouseDown(kWMLButtonDown, 0, Pos(2, 2), false), 1);
    TempRef<CApplication> application(new CApplication);
    // The failure is queued as a message, so the application needs its dispatchers first.
    application->MakeDispatchers();
    EXPECT_EQ(behavior->DispatchMouseDown(kWMLButtonDown, 0, Pos(2, 2), false), 1);
    // The failure waits in the application's queue for its error report.
    TMsgQueueElement* waiting = application->MsgDispatcher()->MainQueue()->First();
    ASSERT_NE(waiting, nullptr);
    // Checked before the cast below: the element must hold an exception and that exception must be
    // of the error class.
    ASSERT_NE(waiting->exception, nullptr);
    ASSERT_TRUE(waiting->exception->IsA(kCErrorExceptionClassTag));
    EXPECT_EQ(static_cast<CErrorException*>(waiting->exception)->ErrorCode(),
              static_cast<int32_t>(kStatusBadParameter));
    // Hooks only: the tool is not asked, so nothing fails.
    EXPECT_EQ(behavior->DispatchMouseDown(kWMLButtonDown, 0, Pos(2, 2), true), 0);
}

TEST_F(WindowProcedureTest, InAFloatingWindowBesideTheFrameTheSystemHandlesTheClickFirst) {
    // Kind 105 is outside the document range and makes the window a floating one for the click
    // handling.
    window->SetKind(105);
    CWpTool tool;
    TWpToolInstall installed(&tool);
    // No frame yet: as in any window (no hooks, no own dispatch: the click goes on).
    TWpContext context;
    LRESULT result = 0;
    EXPECT_EQ(behavior->WindowProc(hwnd, kWMLButtonDown, 0, Pos(4, 4), &result, &context),
              kWindowProcPass);
    EXPECT_TRUE(context.calls.empty());
    // The window's own handle serves as the frame. What matters here is that there is a frame at
    // all.
    desktop->SetFrameWindow(hwnd);
    EXPECT_EQ(behavior->WindowProc(hwnd, kWMLButtonDown, 0, Pos(4, 4), &result, &context),
              kWindowProcHandled);
    // The default is run early through the context and the message then counts as handled, so that
    // the system does not process the same click twice.
    EXPECT_EQ(context.calls, (std::vector<TWpContext::TCall>{
                                 {kWMLButtonDown, Sorvex::Win::kWindowProcCallDefault}}));
    EXPECT_TRUE(tool.downs.empty());
    // Dispatching itself, the window gives the click to the tool instead.
    behavior->DispatchMouseDownsHere();
    EXPECT_EQ(behavior->WindowProc(hwnd, kWMLButtonDown, 0, Pos(4, 4), &result, &context),
              kWindowProcHandled);
    EXPECT_EQ(tool.downs.size(), 1u);
    // Still the one call from before: a click that the tool gets does not run the default.
    EXPECT_EQ(context.calls.size(), 1u);
    // The desktop must forget the handle before TearDown destroys the window.
    desktop->SetFrameWindow(nullptr);
}

TEST_F(WindowProcedureTest, AClickInAPaletteCountsOnTheApplicationFrameWhileItIsHandled) {
    TempRef<CApplication> application(new CApplication);
    // Makes the application frame that is fetched on the next line.
    desktop->InitDesktop(1);
    auto* frame = static_cast<CMDIFrame*>(desktop->Frame());
    ASSERT_NE(frame, nullptr);
    window->SetKind(105);
    behavior->DispatchMouseDownsHere();
    CWpTool tool;
    TWpToolInstall installed(&tool);
    int32_t during = -1;
    // The count is up just while the click is being handled, so it has to be read from inside the
    // tool.
    tool.whileDown = [&] { during = frame->NestingCounts(); };
    EXPECT_EQ(Proc(kWMLButtonDown, 0, Pos(4, 4)), kWindowProcHandled);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(frame->NestingCounts(), 0);
    // A tool that fails still lets the count go.
    tool.throwStatus = kStatusBadParameter;
    // Reset to a value the count cannot have, so that an old reading does not pass for a new one.
    during = -1;
    Proc(kWMLButtonDown, 0, Pos(4, 4));
    EXPECT_EQ(during, 1);
    // The count is given back although the tool threw, so the release must not depend on a normal
    // return.
    EXPECT_EQ(frame->NestingCounts(), 0);
    // Outside a palette the frame is not told.
    window->SetKind(85);
    tool.throwStatus = 0;
    Proc(kWMLButtonDown, 0, Pos(4, 4));
    // The last reading was 1, so the 0 shows both that the tool ran and that the frame was not
    // counted.
    EXPECT_EQ(during, 0);
    // The frame is let go and taken out of the desktop before the fixture releases the desktop.
    desktop->ReleaseFrame();
    desktop->RemoveSubView(frame, 0);
}

// ---- focus and painting ----

TEST_F(WindowProcedureTest, TheFocusMakesTheViewTheKeyboardTargetAfterTheDefault) {
    TWpContext context;
    LRESULT result = 0;
    // The window does not have the focus: the view is not asked.
    SetFocus(nullptr);
    ASSERT_NE(GetFocus(), hwnd);
    // Setting up the window may already have asked the view, so the list starts empty here.
    root->selectionAsks.clear();
    EXPECT_EQ(behavior->WindowProc(hwnd, kWMSetFocus, 0, 0, &result, &context), kWindowProcHandled);
    // The system's processing comes first and the view is asked afterwards. The context merely
    // records the call.
    EXPECT_EQ(context.calls,
              (std::vector<TWpContext::TCall>{{kWMSetFocus, Sorvex::Win::kWindowProcCallDefault}}));
    EXPECT_TRUE(root->selectionAsks.empty());
    // Through the window: it has the focus when the view is asked.
    sWpSeen.clear();
    // This time the message arrives through the real window procedure, while GetFocus already
    // answers this window.
    SetFocus(hwnd);
    ASSERT_EQ(GetFocus(), hwnd);
    // Exactly one request, with 9 as its argument.
    EXPECT_EQ(root->selectionAsks, (std::vector<uint16_t>{9}));
    EXPECT_TRUE(WpSaw(hwnd, kWMSetFocus)); // the default ran
}

TEST_F(WindowProcedureTest, TheFocusMakesTheFrameworkWindowOfTheViewTheTargetWindow) {
    // The front and target windows are global. Both are remembered and put back at the end of the
    // test.
    Sorvex::Win::ISorvexWindowAccess* const frontBefore = gFrontWindowAccess;
    Sorvex::Win::ISorvexWindowAccess* const targetBefore = gTargetWindowAccess;
    // The document window the root lies in gets its platform side and a context target.
    TempRef<IVLUnknown> outer(window->AcquireAggregation(IID_IVLUnknown));
    auto* side = new CWinSorvexWindow(window, outer.Get());
    side->AddTo(window);
    side->Release(); // the aggregate keeps it
    window->SetContextTarget(new CContextTarget(nullptr, window));
    // The window keeps its own reference to the target, so the one from the constructor is
    // dropped.
    window->ContextTarget()->Release();
    // The window does not have the focus: nothing changes.
    SetFocus(nullptr);
    TWpContext context;
    LRESULT result = 0;
    // Without the focus the handler must leave the globals alone, the same condition as for the
    // keyboard target.
    behavior->WindowProc(hwnd, kWMSetFocus, 0, 0, &result, &context);
    EXPECT_EQ(gFrontWindowAccess, frontBefore);
    SetFocus(hwnd);
    EXPECT_EQ(gFrontWindowAccess, side->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, side->WindowAccess());
    // The targeteers still hold the window's target, so they let go before the target and the
    // platform side are removed.
    gTargetWndTargeteer.ClearTargetPiece(true);
    gFrontWndTargeteer.ClearTargetPiece(true);
    gDocuWndTargeteer.ClearTargetPiece(true);
    window->SetContextTarget(nullptr);
    window->DetachBehavior(side);
    gFrontWindowAccess = frontBefore;
    gTargetWindowAccess = targetBefore;
}

TEST_F(WindowProcedureTest, WithoutABufferPaintingAndErasingAreTheSystems) {
    // Both messages are passed on, because without a back buffer the handler has nothing to paint
    // from.
    EXPECT_EQ(Proc(kWMPaint, 0, 0), kWindowProcPass);
    EXPECT_EQ(Proc(kWMEraseBkgnd, 0, 0), kWindowProcPass);
}

TEST_F(BufferedWindowProcedureTest, ABufferedWindowPaintsFromItsBufferAndNeverErasesTheScreen) {
    ASSERT_NE(behavior->BackBuffer(), nullptr);
    // Gives the window something to paint; the bitmap is checked after the paint message.
    InvalidateRect(hwnd, nullptr, 0);
    EXPECT_EQ(Proc(kWMPaint, 0, 0), kWindowProcHandled);
    XWinBackBuffer* buffer = behavior->BackBuffer();
    EXPECT_TRUE(buffer->HasBitmap());
    EXPECT_FALSE(behavior->StateFlags() & kWinStateRepaintPending);
    // The screen's context is not erased; the buffer's own is.
    HDC screen = GetDC(hwnd);
    // Handled with the answer 1 tells the system that the background is done, so nothing is
    // cleared on the screen between two paints.
    LRESULT result = 0;
    EXPECT_EQ(Proc(kWMEraseBkgnd, reinterpret_cast<WPARAM>(screen), 0, &result),
              kWindowProcHandled);
    EXPECT_EQ(result, 1);
    ReleaseDC(hwnd, screen);
    // The same message with the buffer's own context is passed on, so the default processing fills
    // the background there.
    EXPECT_EQ(Proc(kWMEraseBkgnd, reinterpret_cast<WPARAM>(buffer->MemoryDC()), 0),
              kWindowProcPass);
    // A new size reaches the buffer.
    SetWindowPos(hwnd, nullptr, 0, 0, 80, 60, kSWPNoMove | kSWPNoZOrder | kSWPNoActivate);
    EXPECT_EQ(root->Size(), TPoint(IntToFixed(80), IntToFixed(60)));
}

TEST_F(WindowProcedureTest,
       ASizeChangeRedrawsTheWholeWindowOnlyWhereTheViewAsksAndTheClassDoesNot) {
    struct TCase {
        bool onWidth, onHeight;
        int32_t cx, cy;
        uint32_t flags;
        bool whole;
    };
    // The window is 200 x 150, and each row is compared with that. A new height alone does not
    // count for a view that asks on width only, and kSWPNoSize makes the sizes in the structure
    // meaningless.
    const TCase cases[] = {
        {false, false, 150, 100, 0, false},        {true, false, 150, 150, 0, true},
        {true, false, 200, 100, 0, false},         {false, true, 200, 100, 0, true},
        {true, true, 150, 100, kSWPNoSize, false},
    };
    for (const TCase& c : cases) {
        root->SetInvalidateMode(c.onWidth, c.onHeight);
        // Empties the update region, so that whatever is found afterwards was added by this
        // message.
        ValidateRect(hwnd, nullptr);
        WINDOWPOS pos{};
        pos.hwnd = hwnd;
        pos.cx = c.cx, pos.cy = c.cy, pos.flags = c.flags;
        // The message merely announces the change. The window keeps its 200 x 150, and the rows do
        // not influence one another.
        EXPECT_EQ(Proc(kWMWindowPosChanging, 0, reinterpret_cast<LPARAM>(&pos)), kWindowProcPass);
        RECT update{};
        // GetUpdateRect answers 0 when nothing is waiting to be redrawn.
        EXPECT_EQ(GetUpdateRect(hwnd, &update, 0) != 0, c.whole) << c.cx << " x " << c.cy;
    }
}

TEST_F(WindowProcedureTest, HelpSystemCommandsTimersAndLeavesWithoutWatcher) {
    TWpContext context;
    LRESULT result = 0;
    struct TCase {
        uint32_t message;
        WPARAM wParam;
        int32_t answer;
        size_t defaultRuns;
    };
    // The low four bits of a system command belong to the system, so 0xF182 has to be compared as
    // 0xF180.
    const TCase cases[] = {
        {kWMSysCommand, 0xF182, kWindowProcHandled, 1}, // context help: the system's mode
        {kWMSysCommand, 0xF020, kWindowProcPass, 0},    // minimize: not the framework's
        {kWMHelp, 0, kWindowProcPass, 0},               // context help needs the frame
        {kWMTimer, 1, kWindowProcPass, 0},              // no watcher to start
        {kWMMouseLeave, 0, kWindowProcPass, 0},
        {kWMMouseMove, 0, kWindowProcPass, 0},
        {kWMLButtonUp, 0, kWindowProcPass, 0},
    };
    for (const TCase& c : cases) {
        context.calls.clear();
        EXPECT_EQ(behavior->WindowProc(hwnd, c.message, c.wParam, 0, &result, &context), c.answer)
            << c.message;
        // Only the context help row runs the default through the context; the other rows are
        // passed on and would reach it by the normal way.
        EXPECT_EQ(context.calls.size(), c.defaultRuns) << c.message;
    }
}

// ---- the controls' notifications ----

TEST_F(WindowProcedureTest, ControlNotificationsComeBackToTheControlAsReflectedMessages) {
    HWND child = MakeControl();
    ASSERT_NE(child, nullptr);
    DRAWITEMSTRUCT item{};
    // A draw request names its control in the structure.
    item.hwndItem = child;
    // A measure request has no field for a window, so the control is found by the number in
    // wParam.
    MEASUREITEMSTRUCT measure{};
    const LPARAM drawAt = reinterpret_cast<LPARAM>(&item);
    const LPARAM measureAt = reinterpret_cast<LPARAM>(&measure);
    const LPARAM childAt = reinterpret_cast<LPARAM>(child);
    struct TCase {
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        LPARAM parameter; // what the control gets
        LRESULT result;   // what the window answers
    };
    // Commands, scrolling and colours hand the control the original wParam; drawing and measuring
    // hand it the pointer from lParam. For a command or a scroll the window answers 0 although the
    // control said 5, while the others keep the 5.
    const TCase cases[] = {
        {kWMCommand, 0x00010000 | kWpControlId, childAt, 0x00010000 | kWpControlId, 0},
        {0x0114, 3, childAt, 3, 0},                // WM_HSCROLL
        {0x0115, 7, childAt, 7, 0},                // WM_VSCROLL
        {0x0138, 0x1234, childAt, 0x1234, 5},      // WM_CTLCOLORSTATIC keeps the control's answer
        {0x002B, kWpControlId, drawAt, drawAt, 5}, // WM_DRAWITEM
        {0x002C, kWpControlId, measureAt, measureAt, 5}, // WM_MEASUREITEM
    };
    for (const TCase& c : cases) {
        sWpSeen.clear();
        // Starts at -1, so an answer that was not written would be noticed.
        LRESULT result = -1;
        EXPECT_EQ(Proc(c.message, c.wParam, c.lParam, &result), kWindowProcHandled) << c.message;
        ASSERT_EQ(sWpSeen.size(), 1u) << c.message;
        EXPECT_EQ(sWpSeen[0].window, child);
        EXPECT_EQ(sWpSeen[0].message, kWpReflected);
        EXPECT_EQ(sWpSeen[0].wParam, c.message);
        EXPECT_EQ(sWpSeen[0].lParam, c.parameter);
        EXPECT_EQ(result, c.result) << c.message;
    }
    // A control that answers 0 leaves the message to the others.
    sWpControlAnswer = 0;
    EXPECT_EQ(Proc(kWMCommand, kWpControlId, childAt), kWindowProcPass);
    // The reflected message sent to a framework window itself is taken and gives nothing.
    EXPECT_EQ(Proc(kWpReflected, kWMCommand, 0), kWindowProcHandled);
}

TEST_F(WindowProcedureTest, AControlsNotifyComesBackToItOnTheMainThread) {
    HWND child = MakeControl();
    sWpThreads.clear();
    sWpSeen.clear();
    NMHDR header{};
    // A notify message is traced back by the sender in its header.
    header.hwndFrom = child;
    header.code = 12345;
    LRESULT result = 0;
    EXPECT_EQ(Proc(kWMNotify, kWpControlId, reinterpret_cast<LPARAM>(&header), &result),
              kWindowProcHandled);
    ASSERT_EQ(sWpSeen.size(), 1u);
    EXPECT_EQ(sWpSeen[0].message, kWpReflectedNotify);
    EXPECT_EQ(sWpSeen[0].wParam, kWMNotify);
    // The control gets the same header and not a copy, so it can write its answers into it.
    EXPECT_EQ(sWpSeen[0].lParam, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(result, 5);
    sWpThreads.clear();
    // From a user thread the control still hears it on the main thread.
    const uint32_t mainThread = GetCurrentThreadId();
    uint32_t userThread = 0;
    sWpSeen.clear();
    LRESULT fromThread = 0;
    // On another thread the notification is wrapped in a relay request, which the control's
    // procedure unpacks. The lambda writes to the test's locals, so these are read after the join.
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        userThread = GetCurrentThreadId();
        behavior->WindowProc(hwnd, kWMNotify, kWpControlId, reinterpret_cast<LPARAM>(&header),
                             &fromThread, nullptr);
    });
    // The control hears the message on the main thread, so the relay has to be served while that
    // thread is waiting here.
    LoomTest::Join(t);
    t->Release();
    EXPECT_NE(userThread, mainThread);
    // One entry means that the control was called once and not on both threads.
    ASSERT_EQ(sWpThreads.size(), 1u);
    EXPECT_TRUE(WpSaw(child, kWpReflectedNotify));
    EXPECT_EQ(sWpThreads[0], mainThread);
    EXPECT_EQ(fromThread, 5);
    // A notification without a sender goes on.
    header.hwndFrom = nullptr;
    EXPECT_EQ(Proc(kWMNotify, 0, reinterpret_cast<LPARAM>(&header)), kWindowProcPass);
}

TEST_F(WindowProcedureTest, AToolTipRequestGetsTheTextWithoutItsTrailingEllipsis) {
    TempRef<XWinToolTipService> tips(new XWinToolTipService);
    struct TCase {
        const char16_t* text;
        std::u16string shown;
    };
    // The title is the part before the backquote. Three full stops or the single ellipsis
    // character are cut from its end, so Open... becomes Open. A title made of nothing but dots
    // stays, because cutting it would leave an empty tip.
    const TCase cases[] = {
        {u"[^0Open...`Opens a file]", u"Open"},
        {u"[^0Save as\u2026`Saves a copy]", u"Save as"},
        {u"[^0Sum`Adds]", u"Sum"},
        {u"[^0...`Nothing]", u"..."},
    };
    for (const TCase& c : cases) {
        TempRef<CStr> text(new CStr(c.text));
        CView::RegisterHelpTextStr(root, text.Get());
        NMTTDISPINFOW info{};
        // No sender is needed here: the text comes from the window's view. Other notifications
        // without a sender are passed on.
        info.hdr.hwndFrom = nullptr;
        info.hdr.code = kTTNGetDispInfoW;
        EXPECT_EQ(Proc(kWMNotify, 0, reinterpret_cast<LPARAM>(&info)), kWindowProcHandled);
        ASSERT_NE(info.lpszText, nullptr);
        // The comparison takes a copy, since the text belongs to the handler.
        EXPECT_EQ(std::u16string(info.lpszText), c.shown);
    }
    // The help text is registered for the root and is removed before that view goes.
    CView::RemoveHelpText(root);
    DestroyWindow(tips->ToolTipWindow());
}

// ---- size and place ----

TEST_F(WindowProcedureTest, SizesThatChangeNothingLeaveTheViewAlone) {
    constexpr WPARAM kMinimized = 1;
    const TPoint before = root->Size();
    // Minimized: nothing.
    EXPECT_EQ(Proc(kWMSize, kMinimized, Pos(10, 10)), kWindowProcPass);
    EXPECT_EQ(root->Size(), before);
    // The same size: the view is not touched.
    EXPECT_EQ(Proc(kWMSize, 0, Pos(200, 150)), kWindowProcPass);
    // The check is made on a side effect of resizing, because the size itself would look the same
    // either way.
    EXPECT_EQ(root->mousePosInvalidations, 0);
    // A zero size while the view has none: nothing.
    root->SetSizeDirect(TPoint());
    // Zero against zero counts as no change.
    EXPECT_EQ(Proc(kWMSize, 0, 0), kWindowProcPass);
    EXPECT_EQ(root->mousePosInvalidations, 0);
    // A new size reaches the view.
    EXPECT_EQ(Proc(kWMSize, 0, Pos(120, 80)), kWindowProcPass);
    EXPECT_EQ(root->Size(), TPoint(IntToFixed(120), IntToFixed(80)));
    // One invalidation for one change; a second would mean that the view was resized twice.
    EXPECT_EQ(root->mousePosInvalidations, 1);
    // The flags that mark a move in progress must be off again, or later changes would be taken
    // for the view's own.
    EXPECT_EQ(behavior->MoveFlags(), 0);
}

TEST_F(WindowProcedureTest, AMoveToTheViewsOwnPlaceTouchesNothing) {
    // The pop-up's place is on the screen, the view's in its superview (at the origin).
    EXPECT_EQ(Proc(kWMMove, 0, Pos(100, 50)), kWindowProcPass);
    // The place is the one the view already has, so it is compared first and not set again.
    EXPECT_EQ(root->mousePosInvalidations, 0);
    EXPECT_EQ(Proc(kWMMove, 0, Pos(110, 70)), kWindowProcPass);
    EXPECT_EQ(root->Location(), TPoint(IntToFixed(110), IntToFixed(70)));
    // The one change was passed on exactly once.
    EXPECT_EQ(root->mousePosInvalidations, 1);
}

TEST_F(WindowProcedureTest, APositionChangeReachesTheViewOnceAndNoMoveOrSizeFollows) {
    sWpSeen.clear();
    // Goes through the real window. The default processing derives the move and size messages from
    // the position change, so handling that change without the default keeps them from being sent.
    SetWindowPos(hwnd, nullptr, 120, 60, 180, 90, kSWPNoZOrder | kSWPNoActivate);
    EXPECT_EQ(root->Location(), TPoint(IntToFixed(120), IntToFixed(60)));
    EXPECT_EQ(root->Size(), TPoint(IntToFixed(180), IntToFixed(90)));
    EXPECT_FALSE(WpSaw(hwnd, kWMMove));
    EXPECT_FALSE(WpSaw(hwnd, kWMSize));
    EXPECT_EQ(behavior->MoveFlags(), 0);
    // Told the place it has: the view hears nothing.
    const int32_t asked = root->mousePosInvalidations;
    WINDOWPOS same{};
    same.hwnd = hwnd;
    // The same place and size that the view took over above.
    same.x = 120, same.y = 60, same.cx = 180, same.cy = 90;
    LRESULT result = -1;
    EXPECT_EQ(Proc(kWMWindowPosChanged, 0, reinterpret_cast<LPARAM>(&same), &result),
              kWindowProcHandled);
    // The message still counts as handled even when there is nothing to pass to the view.
    EXPECT_EQ(root->mousePosInvalidations, asked);
}

// ---- keys, menus and the wheel ----

TEST_F(WindowProcedureTest, ShiftF10PostsAContextMenuAtTheClientOrigin) {
    // Sets the Shift bit, which the F10 handling reads; the key message itself is passed on.
    EXPECT_EQ(Proc(kWMKeyDown, kVKShift, 0), kWindowProcPass);
    EXPECT_EQ(CApplication::sModifiers, 0x02);
    EXPECT_EQ(Proc(kWMKeyDown, kVKF10, 0), kWindowProcHandled);
    MSG posted;
    ASSERT_TRUE(PeekMessageW(&posted, hwnd, kWMContextMenu, kWMContextMenu, kPMRemove));
    // The message is posted and not sent, so it is fetched from the queue. Its wParam names the
    // window for which the menu is meant.
    EXPECT_EQ(posted.wParam, reinterpret_cast<WPARAM>(hwnd));
    // The pop-up has no frame, so its client origin on the screen is its own corner, (100, 50).
    EXPECT_EQ(posted.lParam, Pos(100, 50));
    // Releasing Shift clears the bit again. F10 alone is then no menu key.
    EXPECT_EQ(Proc(kWMKeyUp, kVKShift, 0), kWindowProcPass);
    EXPECT_EQ(CApplication::sModifiers, 0);
    // F10 alone posts nothing.
    EXPECT_EQ(Proc(kWMKeyDown, kVKF10, 0), kWindowProcPass);
    EXPECT_FALSE(PeekMessageW(&posted, hwnd, kWMContextMenu, kWMContextMenu, kPMRemove));
}

TEST_F(WindowProcedureTest, ModifierKeysSetAndClearTheirBits) {
    struct TCase {
        WPARAM key;
        uint8_t bit;
    };
    // Each key has one bit of its own. The key goes down with the normal message and up with the
    // system one, so both kinds of key-up have to clear it.
    const TCase cases[] = {
        {kVKShift, 0x02}, {kVKControl, 0x10}, {kVKMenu, 0x01}, {kVKCapital, 0x04}};
    for (const TCase& c : cases) {
        Proc(kWMKeyDown, c.key, 0);
        EXPECT_EQ(CApplication::sModifiers, c.bit);
        Proc(kWMSysKeyUp, c.key, 0);
        EXPECT_EQ(CApplication::sModifiers, 0);
    }
}

TEST_F(WindowProcedureTest, AKeyboardContextMenuOnAViewTargetPopsUpAtFiveFive) {
    // With no window in front the desktop is the default target.
    auto* menu = new XWpMenu;
    auto* target = new CWpView;
    target->menu = menu;
    // The test needs a desktop that answers a menu, so the one from the fixture makes room for it.
    desktop->Release();
    desktop = nullptr;
    // A desktop of the test's own that answers the menu.
    class CWpMenuDesktop final : public CDesktop {
    public:
        // Answers the same tag as CWpView, here for the desktop itself.
        int32_t GetProperty(uint32_t tag, TValue* out, const TValue* p, bool f) override {
            if (tag == 0x878AA && menu) {
                *out = TValue(menu);
                return 0;
            }
            return CDesktop::GetProperty(tag, out, p, f);
        }
        IVLUnknown* menu = nullptr;
    };
    (void)target;
    target->Release();
    auto* menuDesktop = new CWpMenuDesktop;
    // Not counted: the test keeps the reference and drops it at the end.
    menuDesktop->menu = menu;
    // Stored in the fixture's field, so that TearDown releases it like any other desktop.
    desktop = menuDesktop;
    ASSERT_EQ(static_cast<CObject*>(desktop), gDesktop);
    // The position -1 marks a menu asked for by keyboard. There is no point to look under, so the
    // target decides and a fixed place is used.
    EXPECT_EQ(Proc(kWMContextMenu, reinterpret_cast<WPARAM>(hwnd), -1), kWindowProcHandled);
    EXPECT_EQ(menu->shown, 1);
    EXPECT_EQ(menu->shownOver, desktop);
    EXPECT_EQ(menu->shownAt, TPoint(IntToFixed(5), IntToFixed(5)));
    menu->Release();
}

TEST_F(WindowProcedureTest, AContextMenuAtAScreenPointPopsUpOverTheHitView) {
    auto* menu = new XWpMenu;
    // The screen point (130, 70) is the root's (30, 20), well inside its 200 x 150.
    root->menu = menu;
    EXPECT_EQ(Proc(kWMContextMenu, reinterpret_cast<WPARAM>(hwnd), Pos(130, 70)),
              kWindowProcHandled);
    EXPECT_EQ(menu->shown, 1);
    // The view under the point gets the menu, not the keyboard target.
    EXPECT_EQ(menu->shownOver, root);
    // Without a menu the message goes on.
    root->menu = nullptr;
    // Without a menu on the hit view the message is passed on and nothing is shown.
    EXPECT_EQ(Proc(kWMContextMenu, reinterpret_cast<WPARAM>(hwnd), Pos(130, 70)), kWindowProcPass);
    menu->Release();
}

// A view whose contextual menu is a reference to a 'Menu' resource.
class CWpResourceMenuView final : public CContainer {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropContextMenu) return CContainer::GetProperty(tag, out, parameter, flag);
        // The answer is the number of a menu resource and not a menu object, so the handler has to
        // have the menu made before it can show it.
        TResSpec spec;
        spec.id = kMenuId;
        out->AddToList(kTypeMenuResource, &spec, static_cast<int16_t>(sizeof spec), false, true);
        return 0;
    }
    static constexpr int16_t kMenuId = 1207;
};

TEST_F(WindowProcedureTest, AContextMenuFromAMenuResourceIsMadeByTheMenuServiceOverTheHitView) {
    auto* hit = new CWpResourceMenuView;
    // The view covers (20, 10) to (70, 50) of the root, so the point used below falls into it.
    hit->SetLocation(TPoint(IntToFixed(20), IntToFixed(10)));
    hit->SetSizeDirect(TPoint(IntToFixed(50), IntToFixed(40)));
    root->AddSubView(hit, nullptr, 0);
    TMenuService service;
    // A registry of the test's own takes the place of the program's while the message is handled,
    // so the request for a menu service finds this one.
    ISorvexServiceRegistry* registry = MakeServiceRegistry();
    registry->RegisterService(kMenuServiceId, &service);
    ISorvexServiceRegistry* program = ExchangeSorvexServiceRegistry(registry);
    // The screen point (130, 70) is the root's (30, 20), the hit view's (10, 10).
    const int32_t answer = Proc(kWMContextMenu, reinterpret_cast<WPARAM>(hwnd), Pos(130, 70));
    // The program's registry is put back before any expectation runs, and the test's one is
    // released after it is out of use.
    ExchangeSorvexServiceRegistry(program);
    registry->Release();
    EXPECT_EQ(answer, kWindowProcHandled);
    EXPECT_EQ(service.kinds, std::vector<int32_t>{Sorvex::kMenuKindContextual});
    EXPECT_EQ(service.menu.read, std::vector<int16_t>{CWpResourceMenuView::kMenuId});
    EXPECT_EQ(service.menu.shownIn, hit);
    // The place is given in the hit view's own coordinates and not in the root's.
    EXPECT_EQ(service.menu.where, TPoint(IntToFixed(10), IntToFixed(10)));
    EXPECT_FALSE(service.menu.temporarily);
    EXPECT_EQ(service.menu.count, 0) << "the menu was let go again";
    // The view is taken out of the root before the test's reference to it goes.
    root->RemoveSubView(hit, 0);
    hit->Release();
}

TEST_F(WindowProcedureTest, ARightReleaseOutsideTheModalWindowIsSwallowed) {
    EXPECT_EQ(Proc(kWMRButtonUp, 0, Pos(5, 5)), kWindowProcPass);
    auto* dialog = new CWindow(nullptr, 20);
    dialog->SetModal(true);
    desktop->AddSubView(dialog, nullptr, 0);
    // The dialog has to count as modal for the desktop, otherwise the next check would say
    // nothing.
    ASSERT_NE(desktop->Modality(), 0);
    // Handled without any action: the release is kept from a window that the dialog shuts out.
    EXPECT_EQ(Proc(kWMRButtonUp, 0, Pos(5, 5)), kWindowProcHandled);
    // Removing the dialog ends the modal state before the fixture takes the desktop down.
    desktop->RemoveSubView(dialog, 0);
    dialog->Release();
}

TEST_F(WindowProcedureTest, TheWheelScrollsTheNearestScrollableViewAgainstItsDelta) {
    auto* across = new XWpScrollEvents;
    auto* down = new XWpScrollEvents;
    // The scroller is the root's superview, so the search has to go up from the window's view to
    // find it.
    scroller->horizontal = across;
    scroller->vertical = down;
    // The turn goes into the high half and the key flags into the low one, with the cut to 16 bits
    // protecting the flags from a negative turn.
    auto wheel = [](int16_t delta, WPARAM keys) {
        return static_cast<WPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) |
                                   keys);
    };
    // Control: left to the zoom.
    EXPECT_EQ(Proc(kWMMouseWheel, wheel(120, kMKControl), 0), kWindowProcPass);
    EXPECT_TRUE(down->scrolled.empty());
    struct TCase {
        uint32_t lines;
        int16_t delta;
        int32_t amount;
    };
    // The amount is the turn over 120, times the lines set, with the sign reversed: -240 at 3
    // lines gives 6, and 40 gives -1. The setting 0xFFFFFFFF counts as 20 lines per notch, so -360
    // gives 60.
    const TCase cases[] = {
        {3, 120, -3}, {3, -240, 6}, {3, 40, -1}, {0xFFFFFFFF, 120, -20}, {0xFFFFFFFF, -360, 60},
    };
    for (const TCase& c : cases) {
        HostSetWheelScrollLines(c.lines);
        down->scrolled.clear();
        // The message is passed on even though the view has scrolled.
        EXPECT_EQ(Proc(kWMMouseWheel, wheel(c.delta, 0), 0), kWindowProcPass);
        ASSERT_EQ(down->scrolled.size(), 1u) << c.delta;
        // Axis 1 is asked as long as there is a vertical one.
        EXPECT_EQ(down->scrolled[0], (XWpScrollEvents::TScroll{1, c.amount})) << c.delta;
    }
    // Without a vertical axis the horizontal one scrolls.
    scroller->vertical = nullptr;
    HostSetWheelScrollLines(3);
    EXPECT_EQ(Proc(kWMMouseWheel, wheel(120, 0), 0), kWindowProcPass);
    EXPECT_EQ(across->scrolled, (std::vector<XWpScrollEvents::TScroll>{{0, -3}}));
    // The view's pointers are not counted, so they are cleared before the objects are released.
    scroller->horizontal = nullptr;
    across->Release();
    down->Release();
}

// ---- the cursor ----

TEST_F(WindowProcedureTest, TheCursorAsksTheHooksThenTheToolAndWithoutAnAnswerRunsTheDefault) {
    // Making this object is enough for XWinDesktop::Current to find it, and the cursor handling
    // needs one.
    XWinDesktop winDesktop;
    XWinMouseHookService service(nullptr);
    auto* hook = new XWpHook(0, Sorvex::kCursorUndecided);
    service.AddMouseHook(80, 90, 0, hook);
    hook->Release();
    CWpTool tool;
    TWpToolInstall installed(&tool);
    // On the screen (150, 100), which is the root's (50, 50).
    SetCursorPos(150, 100);
    sWpSeen.clear();
    // Outside the client area: not the framework's.
    EXPECT_EQ(Proc(kWMSetCursor, reinterpret_cast<WPARAM>(hwnd), 2), kWindowProcPass);
    // The tool has no cursor here: the default runs with the default-cursor mark.
    LRESULT result = -1;
    EXPECT_EQ(behavior->WindowProc(hwnd, kWMSetCursor, reinterpret_cast<WPARAM>(hwnd), kHTClient,
                                   &result, nullptr),
              kWindowProcHandled);
    // One question each, so the call for the area outside the client asked neither of them.
    EXPECT_EQ(hook->cursorQuestions, 1);
    EXPECT_EQ(tool.cursorQuestions, 1);
    EXPECT_EQ(result, 0);
    // The mark is set around the default processing and must not stay on.
    EXPECT_FALSE(winDesktop.SettingDefaultCursor());
    // The same through the window: the default processing saw the mark.
    sWpSeen.clear();
    // Sent through the window, the message reaches the logging default, which is where the mark
    // can be seen from outside.
    SendMessageW(hwnd, kWMSetCursor, reinterpret_cast<WPARAM>(hwnd), kHTClient);
    bool sawMarked = false;
    for (const TWpSeen& s : sWpSeen)
        if (s.message == kWMSetCursor) sawMarked = s.settingDefaultCursor;
    EXPECT_TRUE(sawMarked);
}

TEST_F(WindowProcedureTest, AStillValidCachedCursorAsksNothing) {
    XWinDesktop winDesktop;
    CWpTool tool;
    // A cursor of the tool's own; the area that goes with it says how long the answer may be
    // reused.
    tool.cursorAnswer = 1;
    // The valid area: the view's (40, 40) to (60, 60), on the screen (140, 90) to (160, 110).
    tool.cursorArea = TRect(IntToFixed(40), IntToFixed(40), IntToFixed(60), IntToFixed(60));
    TWpToolInstall installed(&tool);
    SetCursorPos(150, 100);
    LRESULT result = -1;
    const WPARAM self = reinterpret_cast<WPARAM>(hwnd);
    EXPECT_EQ(behavior->WindowProc(hwnd, kWMSetCursor, self, kHTClient, &result, nullptr),
              kWindowProcHandled);
    EXPECT_EQ(result, 1);
    // The first question fills the cache with the view and the area, turned into screen
    // coordinates by adding (100, 50).
    EXPECT_EQ(tool.cursorQuestions, 1);
    EXPECT_EQ(winDesktop.CursorView(), root);
    EXPECT_EQ(winDesktop.CursorRect(),
              TRect(IntToFixed(140), IntToFixed(90), IntToFixed(160), IntToFixed(110)));
    // Inside the cached area: nobody is asked.
    SetCursorPos(155, 105);
    behavior->WindowProc(hwnd, kWMSetCursor, self, kHTClient, &result, nullptr);
    // The point (155, 105) lies within (140, 90) to (160, 110), so the count stays at 1.
    EXPECT_EQ(tool.cursorQuestions, 1);
    // Outside it the tool is asked again; an area missing the cursor caches just its point.
    SetCursorPos(170, 120);
    behavior->WindowProc(hwnd, kWMSetCursor, self, kHTClient, &result, nullptr);
    // The point (170, 120) is the view's (70, 70), outside the area the tool still names. Caching
    // an empty rectangle at that point makes the next move ask again.
    EXPECT_EQ(tool.cursorQuestions, 2);
    EXPECT_EQ(winDesktop.CursorRect(),
              TRect(IntToFixed(170), IntToFixed(120), IntToFixed(170), IntToFixed(120)));
    // The cache refers to the root, so it is emptied before the fixture releases that view.
    winDesktop.ClearCursorRegion();
}

TEST_F(WindowProcedureTest,
       WithoutADesktopObjectOrWhileItSetsTheDefaultCursorTheWindowIsLeftAlone) {
    CWpTool tool;
    TWpToolInstall installed(&tool);
    const WPARAM self = reinterpret_cast<WPARAM>(hwnd);
    // No desktop object exists yet, so there is nothing to keep a cursor in and the message is
    // passed on.
    EXPECT_EQ(Proc(kWMSetCursor, self, kHTClient), kWindowProcPass);
    XWinDesktop winDesktop;
    // While the default cursor is being set, a further cursor message must not start the questions
    // again.
    winDesktop.SetSettingDefaultCursor(true);
    EXPECT_EQ(Proc(kWMSetCursor, self, kHTClient), kWindowProcPass);
    // Covers both calls: neither of them reached the tool.
    EXPECT_EQ(tool.cursorQuestions, 0);
}

} // namespace
