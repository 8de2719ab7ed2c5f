// The window calls, a row per call: what each answers and which messages it sends, in order
// (creation and destruction, position notices, show, text, focus, capture, styles, paint), plus
// the tree, rectangles, classes, properties, values and subclass chains.
#include <functional>

#include "host/window/window_calls.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

constexpr uint32_t kPlain = kWSOverlapped;
constexpr uint32_t kVisibleChild = kWSChild | kWSVisible;

struct TRow {
    const char* call;
    // Runs the call on the top-level P (hidden, at 10, 10, 200 × 100) holding the visible
    // child C (at 5, 5, 50 × 40, id 7); answers the call's result.
    std::function<intptr_t(HWND p, HWND c)> act;
    intptr_t result;
    std::vector<std::string> messages;
};

class WindowCalls : public TWindowTest {};

TEST_F(WindowCalls, ConformanceTable) {
    const auto I = Item;
    const std::vector<TRow> rows = {
        {"CreateWindowExW hidden top-level",
         [this](HWND, HWND) { return Make('N', kPlain, 0, 0, 30, 30) != nullptr; },
         1,
         {I('N', kWMNCCreate), I('N', kWMNCCalcSize), I('N', kWMCreate), I('N', kWMSize),
          I('N', kWMMove)}},
        {"CreateWindowExW visible child",
         [this](HWND p, HWND) { return Make('N', kVisibleChild, 1, 1, 10, 10, p) != nullptr; },
         1,
         {I('N', kWMNCCreate), I('N', kWMNCCalcSize), I('N', kWMCreate), I('N', kWMSize),
          I('N', kWMMove), I('P', kWMParentNotify), I('N', kWMShowWindow),
          I('N', kWMWindowPosChanging), I('N', kWMWindowPosChanged)}},
        {"DestroyWindow hidden parent",
         [](HWND p, HWND) { return DestroyWindow(p); },
         1,
         {I('P', kWMDestroy), I('C', kWMDestroy), I('C', kWMNCDestroy), I('P', kWMNCDestroy)}},
        {"DestroyWindow visible child",
         [](HWND, HWND c) { return DestroyWindow(c); },
         1,
         {I('C', kWMWindowPosChanging), I('C', kWMWindowPosChanged), I('P', kWMParentNotify),
          I('C', kWMDestroy), I('C', kWMNCDestroy)}},
        {"SetWindowPos move",
         [](HWND, HWND c) {
             return SetWindowPos(c, nullptr, 20, 20, 0, 0, kSWPNoSize | kSWPNoZOrder);
         },
         1,
         {I('C', kWMWindowPosChanging), I('C', kWMWindowPosChanged), I('C', kWMMove)}},
        {"SetWindowPos size",
         [](HWND, HWND c) {
             return SetWindowPos(c, nullptr, 0, 0, 60, 45, kSWPNoMove | kSWPNoZOrder);
         },
         1,
         {I('C', kWMWindowPosChanging), I('C', kWMNCCalcSize), I('C', kWMWindowPosChanged),
          I('C', kWMSize)}},
        {"SetWindowPos nothing changes",
         [](HWND, HWND c) {
             return SetWindowPos(c, nullptr, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize | kSWPNoZOrder);
         },
         1,
         {I('C', kWMWindowPosChanging), I('C', kWMWindowPosChanged)}},
        {"MoveWindow",
         [](HWND, HWND c) { return MoveWindow(c, 1, 2, 30, 40, 1); },
         1,
         {I('C', kWMWindowPosChanging), I('C', kWMNCCalcSize), I('C', kWMWindowPosChanged),
          I('C', kWMMove), I('C', kWMSize)}},
        {"ShowWindow show",
         [](HWND p, HWND) { return ShowWindow(p, kSWShow); },
         0,
         // A top-level shown is activated and takes the focus; every top-level of the program
         // (the one made earlier too) hears that the program became active.
         {I('P', kWMShowWindow), I('P', kWMWindowPosChanging), I('P', kWMWindowPosChanged),
          I('P', kWMActivateApp), I('N', kWMActivateApp), I('P', kWMNCActivate),
          I('P', kWMActivate), I('P', kWMSetFocus)}},
        {"ShowWindow hide",
         [](HWND, HWND c) { return ShowWindow(c, kSWHide); },
         1,
         {I('C', kWMShowWindow), I('C', kWMWindowPosChanging), I('C', kWMWindowPosChanged)}},
        {"ShowWindow hide again", [](HWND p, HWND) { return ShowWindow(p, kSWHide); }, 0, {}},
        {"SetWindowTextW",
         [](HWND p, HWND) { return SetWindowTextW(p, u"Title"); },
         1,
         {I('P', kWMSetText)}},
        {"GetWindowTextLengthW",
         [](HWND p, HWND) { return GetWindowTextLengthW(p); },
         0,
         {I('P', kWMGetTextLength)}},
        {"SetFocus",
         [](HWND p, HWND c) {
             SetFocus(c);
             return SetFocus(p) == c;
         },
         1,
         // Focus in an inactive top-level activates it first (its default takes the focus).
         {I('P', kWMActivateApp), I('N', kWMActivateApp), I('P', kWMNCActivate),
          I('P', kWMActivate), I('P', kWMSetFocus), I('P', kWMKillFocus), I('C', kWMSetFocus),
          I('C', kWMKillFocus), I('P', kWMSetFocus)}},
        {"SetCapture",
         [](HWND p, HWND c) {
             SetCapture(c);
             const bool previous = SetCapture(p) == c;
             ReleaseCapture();
             return previous;
         },
         1,
         {I('C', kWMCaptureChanged), I('P', kWMCaptureChanged)}},
        {"SetWindowLongPtrW style",
         [](HWND p, HWND) {
             return SetWindowLongPtrW(p, kGWLStyle, kWSBorder) == static_cast<LONG_PTR>(kPlain);
         },
         1,
         {I('P', kWMStyleChanging), I('P', kWMStyleChanged)}},
        {"UpdateWindow after InvalidateRect",
         [](HWND p, HWND c) {
             ShowWindow(p, kSWShow);
             ValidateRect(p, nullptr);
             Log().clear();
             InvalidateRect(c, nullptr, 1);
             return UpdateWindow(c);
         },
         1,
         {I('C', kWMPaint), I('C', kWMEraseBkgnd)}},
        {"EnableWindow off",
         [](HWND, HWND c) { return EnableWindow(c, 0); },
         0,
         {I('C', kWMEnable)}},
        {"SetParent to the desktop",
         [](HWND p, HWND c) { return SetParent(c, nullptr) == p; },
         1,
         {}},
        {"DeferWindowPos batch",
         [](HWND p, HWND c) {
             HDWP batch = BeginDeferWindowPos(2);
             batch = DeferWindowPos(batch, c, nullptr, 8, 8, 0, 0, kSWPNoSize | kSWPNoZOrder);
             batch = DeferWindowPos(batch, p, nullptr, 30, 30, 0, 0, kSWPNoSize | kSWPNoZOrder);
             return EndDeferWindowPos(batch);
         },
         1,
         {I('C', kWMWindowPosChanging), I('C', kWMWindowPosChanged), I('C', kWMMove),
          I('P', kWMWindowPosChanging), I('P', kWMWindowPosChanged), I('P', kWMMove)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        HWND p = Make('P', kPlain, 10, 10, 200, 100);
        HWND c = Make('C', kVisibleChild, 5, 5, 50, 40, p, 0, 7);
        ASSERT_TRUE(p && c);
        Drain();
        Log().clear();
        EXPECT_EQ(row.act(p, c), row.result);
        EXPECT_EQ(Trace(), row.messages);
        for (HWND window : {c, p})
            if (IsWindow(window)) DestroyWindow(window);
        Drain();
    }
}

TEST_F(WindowCalls, NoticesCarryTheirValues) {
    HWND p = Make('P', kPlain, 10, 10, 200, 100);
    HWND c = Make('C', kVisibleChild, 5, 5, 50, 40, p, 0, 7);
    Log().clear();
    MoveWindow(c, 11, 12, 30, 20, 1);
    for (const auto& entry : Log()) {
        if (entry.message == kWMMove) {
            EXPECT_EQ(entry.lParam, PackWords(11, 12));
        }
        if (entry.message == kWMSize) {
            EXPECT_EQ(entry.lParam, PackWords(30, 20));
        }
    }
    // A procedure may change the place while it is asked.
    struct TClamp {
        static LRESULT Procedure(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
            if (m == kWMWindowPosChanging) reinterpret_cast<WINDOWPOS*>(lp)->cx = 99;
            return LoggingProcedure(w, m, wp, lp);
        }
    };
    SetWindowLongPtrW(c, kGWLWndProc, reinterpret_cast<LONG_PTR>(TClamp::Procedure));
    MoveWindow(c, 0, 0, 10, 10, 1);
    RECT r;
    GetClientRect(c, &r);
    EXPECT_EQ(r, (RECT{0, 0, 99, 10}));
    // The parent hears of the child's creation with the child's id.
    Log().clear();
    HWND d = Make('D', kWSChild, 0, 0, 5, 5, p, 0, 9);
    ASSERT_TRUE(d);
    bool heard = false;
    for (const auto& entry : Log())
        if (entry.window == 'P' && entry.message == kWMParentNotify) {
            EXPECT_EQ(entry.wParam, static_cast<WPARAM>(PackWords(kWMCreate, 9)) & 0xFFFFFFFF);
            EXPECT_EQ(reinterpret_cast<HWND>(entry.lParam), d);
            heard = true;
        }
    EXPECT_TRUE(heard);
}

TEST_F(WindowCalls, CreationCanBeRefused) {
    struct TRefuse {
        static LRESULT Procedure(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
            LoggingProcedure(w, m, wp, lp);
            if (m == kWMNCCreate) return 0;
            return DefWindowProcW(w, m, wp, lp);
        }
        static LRESULT Late(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
            LoggingProcedure(w, m, wp, lp);
            if (m == kWMCreate) return -1;
            return DefWindowProcW(w, m, wp, lp);
        }
    };
    for (WNDPROC procedure : {&TRefuse::Procedure, &TRefuse::Late}) {
        WNDCLASSEXW description;
        description.lpfnWndProc = procedure;
        description.lpszClassName = u"VorlanoRefusing";
        ASSERT_NE(RegisterClassExW(&description), 0);
        Log().clear();
        EXPECT_EQ(CreateWindowExW(0, u"VorlanoRefusing", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, reinterpret_cast<void*>(uintptr_t{'R'})),
                  nullptr);
        // Whatever was made is gone again, with its last message.
        ASSERT_FALSE(Log().empty());
        EXPECT_EQ(Log().back().message, kWMNCDestroy);
        EXPECT_TRUE(UnregisterClassW(u"VorlanoRefusing", nullptr));
    }
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), kErrorClassDoesNotExist);
    EXPECT_EQ(CreateWindowExW(0, className.c_str(), u"", kWSChild, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
}

TEST_F(WindowCalls, TreeAndRectangles) {
    HWND p = Make('P', kWSBorder, 100, 50, 200, 100);
    HWND a = Make('A', kVisibleChild, 10, 10, 50, 40, p, 0, 1);
    HWND b = Make('B', kVisibleChild, 30, 20, 50, 40, p, 0, 2);
    HWND g = Make('G', kVisibleChild, 1, 2, 5, 5, b, 0, 3);
    HWND o = Make('O', kWSPopup, 0, 0, 10, 10, g);
    ASSERT_TRUE(p && a && b && g && o);
    EXPECT_EQ(GetParent(a), p);
    EXPECT_EQ(GetParent(p), nullptr);
    EXPECT_EQ(GetParent(o), p); // a popup's parent is its owner, the top-level of the given one
    EXPECT_EQ(GetAncestor(p, kGAParent), GetDesktopWindow());
    EXPECT_EQ(GetAncestor(g, kGARoot), p);
    EXPECT_EQ(GetWindow(o, kGWOwner), p);
    // Newer siblings come first in z-order.
    EXPECT_EQ(GetWindow(p, kGWChild), b);
    EXPECT_EQ(GetWindow(b, kGWHwndNext), a);
    EXPECT_EQ(GetWindow(a, kGWHwndNext), nullptr);
    EXPECT_EQ(GetWindow(a, kGWHwndPrev), b);
    SetWindowPos(a, nullptr, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize);
    EXPECT_EQ(GetWindow(p, kGWChild), a);
    SetWindowPos(a, kHwndBottom, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize);
    EXPECT_EQ(GetWindow(b, kGWHwndLast), a);
    EXPECT_TRUE(IsChild(p, g));
    EXPECT_FALSE(IsChild(a, g));
    EXPECT_EQ(GetDlgItem(p, 2), b);
    // Rectangles: the border takes one pixel on every side.
    RECT r;
    ASSERT_TRUE(GetWindowRect(p, &r));
    EXPECT_EQ(r, (RECT{100, 50, 300, 150}));
    ASSERT_TRUE(GetClientRect(p, &r));
    EXPECT_EQ(r, (RECT{0, 0, 198, 98}));
    ASSERT_TRUE(GetWindowRect(g, &r));
    EXPECT_EQ(r, (RECT{101 + 30 + 1, 51 + 20 + 2, 101 + 30 + 1 + 5, 51 + 20 + 2 + 5}));
    POINT pt{0, 0};
    ClientToScreen(g, &pt);
    EXPECT_EQ(pt, (POINT{132, 73}));
    ScreenToClient(a, &pt);
    EXPECT_EQ(pt, (POINT{132 - 111, 73 - 61}));
    POINT points[2] = {{0, 0}, {5, 5}};
    const int32_t offset = MapWindowPoints(g, a, points, 2);
    EXPECT_EQ(points[0], (POINT{21, 12}));
    EXPECT_EQ(points[1], (POINT{26, 17}));
    EXPECT_EQ(LowWord(static_cast<uint32_t>(offset)), 21);
    EXPECT_EQ(HighWord(static_cast<uint32_t>(offset)), 12);
    // SetParent keeps the place within the new parent; a window cannot go below itself.
    EXPECT_EQ(SetParent(g, a), b);
    EXPECT_EQ(GetParent(g), a);
    EXPECT_EQ(SetParent(p, g), nullptr);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    ShowWindow(p, kSWShow);
    EXPECT_EQ(WindowFromPoint({132, 73}), b); // b lies above a, which now holds g
    EXPECT_EQ(WindowFromPoint({113, 64}), g);
    EXPECT_EQ(ChildWindowFromPoint(p, {15, 15}), a);
    EXPECT_EQ(ChildWindowFromPoint(p, {190, 90}), p);
    // Stale handles name nothing.
    DestroyWindow(p);
    for (HWND gone : {p, a, b, g, o}) {
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_FALSE(GetWindowRect(gone, &r));
        EXPECT_EQ(GetParent(gone), nullptr);
    }
}

TEST_F(WindowCalls, ClassesTextPropertiesAndValues) {
    WNDCLASSEXW info;
    ASSERT_NE(GetClassInfoExW(nullptr, className.c_str(), &info), 0);
    EXPECT_EQ(info.lpfnWndProc, &LoggingProcedure);
    // Class names match without case; a second registration of the name fails.
    std::u16string shouted = className;
    for (auto& c : shouted)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    EXPECT_NE(GetClassInfoExW(nullptr, shouted.c_str(), &info), 0);
    WNDCLASSEXW again;
    again.lpfnWndProc = LoggingProcedure;
    again.lpszClassName = className.c_str();
    again.cbWndExtra = 16;
    EXPECT_EQ(RegisterClassExW(&again), 0);
    EXPECT_EQ(GetLastError(), kErrorClassAlreadyExists);
    again.lpszClassName = u"VorlanoExtra";
    const ATOM atom = RegisterClassExW(&again);
    ASSERT_NE(atom, 0);
    HWND w = CreateWindowExW(0, MakeIntAtom(atom), u"Start", 0, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(GetClassLongW(w, kGCLCbWndExtra), 16u);
    EXPECT_EQ(GetClassLongW(w, kGCWAtom), atom);
    EXPECT_FALSE(UnregisterClassW(u"VorlanoExtra", nullptr)); // it still has a window
    char16_t text[8];
    EXPECT_EQ(GetWindowTextW(w, text, 8), 5);
    EXPECT_EQ(std::u16string(text), u"Start");
    SetWindowTextW(w, u"A longer title");
    EXPECT_EQ(GetWindowTextLengthW(w), 14);
    EXPECT_EQ(GetWindowTextW(w, text, 8), 7); // cut to the room, with its end
    EXPECT_EQ(std::u16string(text), u"A longe");
    // Properties and values.
    int marker = 0;
    EXPECT_TRUE(SetPropW(w, u"Owner", &marker));
    EXPECT_EQ(GetPropW(w, u"owner"), nullptr); // property names are exact
    EXPECT_EQ(GetPropW(w, u"Owner"), &marker);
    EXPECT_EQ(RemovePropW(w, u"Owner"), &marker);
    EXPECT_EQ(GetPropW(w, u"Owner"), nullptr);
    EXPECT_EQ(SetWindowLongPtrW(w, kGWLUserData, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, kGWLUserData), 1234);
    EXPECT_EQ(SetWindowLongPtrW(w, 8, -5), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), -5);
    EXPECT_EQ(SetWindowLongW(w, 12, 77), -1); // the high half of the -5 above
    EXPECT_EQ(GetWindowLongW(w, 12), 77);
    EXPECT_EQ(GetWindowLongPtrW(w, 12), 0); // past the extra bytes
    EXPECT_NE(GetLastError(), 0u);
    // The 32-bit forms refuse the values that hold pointers.
    EXPECT_EQ(GetWindowLongW(w, kGWLWndProc), 0);
    EXPECT_EQ(SetWindowLongW(w, kGWLUserData, 1), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, kGWLUserData), 1234);
    EXPECT_TRUE(IsWindowUnicode(w));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"VorlanoExtra", nullptr));
}

// Three procedures in a subclass chain, each handing on with CallWindowProcW.
std::vector<int>& ChainCalls() {
    static std::vector<int> calls;
    return calls;
}
WNDPROC gFirstNext = nullptr;
WNDPROC gSecondNext = nullptr;
LRESULT FirstSubclass(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == kWMUser) ChainCalls().push_back(1);
    return CallWindowProcW(gFirstNext, w, m, wp, lp) + (m == kWMUser ? 10 : 0);
}
LRESULT SecondSubclass(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == kWMUser) ChainCalls().push_back(2);
    if (m == kWMUser && wp == 1) return 500; // takes the message itself
    return CallWindowProcW(gSecondNext, w, m, wp, lp) + (m == kWMUser ? 100 : 0);
}

TEST_F(WindowCalls, SubclassChains) {
    HWND w = Make('W', kPlain, 0, 0, 10, 10);
    gFirstNext = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(FirstSubclass)));
    gSecondNext = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(SecondSubclass)));
    EXPECT_EQ(gFirstNext, &LoggingProcedure);
    EXPECT_EQ(gSecondNext, &FirstSubclass);
    ChainCalls().clear();
    Log().clear();
    EXPECT_EQ(SendMessageW(w, kWMUser, 0, 0), 110);
    EXPECT_EQ(ChainCalls(), (std::vector<int>{2, 1}));
    EXPECT_EQ(Trace(), (std::vector<std::string>{Item('W', kWMUser)}));
    ChainCalls().clear();
    Log().clear();
    EXPECT_EQ(SendMessageW(w, kWMUser, 1, 0), 500);
    EXPECT_EQ(ChainCalls(), (std::vector<int>{2}));
    EXPECT_TRUE(Log().empty());
    // Taking the subclass out restores the chain below it.
    SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(gSecondNext));
    ChainCalls().clear();
    EXPECT_EQ(SendMessageW(w, kWMUser, 1, 0), 10);
    EXPECT_EQ(ChainCalls(), (std::vector<int>{1}));
    EXPECT_EQ(CallWindowProcW(nullptr, w, kWMUser, 0, 0), 0);
}

TEST_F(WindowCalls, ProceduresThatSendForEverStop) {
    struct TLoop {
        static LRESULT Procedure(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
            if (m == kWMUser) return SendMessageW(w, kWMUser, wp + 1, lp) + 1;
            return DefWindowProcW(w, m, wp, lp);
        }
    };
    HWND w = Make('W', kPlain, 0, 0, 10, 10);
    SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(TLoop::Procedure));
    // The nesting is cut short instead of running out of stack.
    EXPECT_GT(SendMessageW(w, kWMUser, 0, 0), 0);
}

} // namespace
