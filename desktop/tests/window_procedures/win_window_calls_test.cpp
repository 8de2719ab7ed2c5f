#include "desktop/window_procedures/window_calls.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/kernel/thread.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr int32_t kProcedureFailure = static_cast<int32_t>(0x8003B018u);
constexpr int32_t kStoredFailure = static_cast<int32_t>(0x80041018u);
constexpr uint32_t kLastErrorMark = 0xBEEF;

// What the test windows do with a text-length request, and who was asked to destroy them.
std::function<LRESULT(HWND)> sTextLength;
std::atomic<int32_t> sDestroyedOn{0};

LRESULT TestProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMGetTextLength && sTextLength) return sTextLength(window);
    if (message == kWMDestroy) sDestroyedOn = HostCurrentThreadId();
    return DefWindowProcW(window, message, wParam, lParam);
}

// Waits in real time, without the run permission, for a flag another thread sets.
bool Eventually(const std::atomic<bool>& flag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WindowCallsTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        WNDCLASSEXW description;
        description.lpfnWndProc = TestProcedure;
        description.lpszClassName = kClassName;
        ASSERT_NE(RegisterClassExW(&description), 0);
    }
    void TearDown() override {
        for (HWND w : made)
            if (IsWindow(w)) DestroyWindow(w);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        UnregisterClassW(kClassName, nullptr);
        sTextLength = nullptr;
        LoomTest::TearDown();
    }
    HWND Make(HWND parent = nullptr, uint32_t exStyle = 0, RECT place = {10, 10, 210, 110}) {
        const uint32_t style = parent ? kWSChild | kWSVisible : kWSOverlapped;
        HWND w = CreateWindowExW(exStyle, kClassName, u"", style, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, parent,
                                 nullptr, nullptr, nullptr);
        made.push_back(w);
        return w;
    }
    // Runs the body on a program thread of its own and waits for it.
    void OnUserThread(std::function<void()> body) {
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) { body(); });
        Join(t);
        t->Release();
    }
    static int32_t CodeOf(CException* e) {
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }

    static constexpr const char16_t* kClassName = u"VHWindowCallsTest";
    std::vector<HWND> made;
};

TEST_F(WindowCallsTest, MainThreadCallsRunThereWithTheirResults) {
    HWND first = Make();
    HWND second = Make();
    HWND child = Make(first);
    HWND doomed = Make();
    TSetWindowPosPB place{second, nullptr, 40, 50, 300, 120, kSWPNoZOrder | kSWPNoActivate};
    struct Row {
        const char* wrapper;
        std::function<uintptr_t()> call;
        uintptr_t expected;
    };
    const Row rows[] = {
        {"VHSetParent", [&] { return reinterpret_cast<uintptr_t>(VHSetParent(child, second)); },
         reinterpret_cast<uintptr_t>(first)},
        {"VHGetParent", [&] { return reinterpret_cast<uintptr_t>(VHGetParent(child)); },
         reinterpret_cast<uintptr_t>(second)},
        {"VHShowWindow", [&] { return static_cast<uintptr_t>(VHShowWindow(first, kSWShow)); }, 0},
        {"VHSetWindowPos", [&] { return static_cast<uintptr_t>(VHSetWindowPos(&place)); }, 1},
        {"VHDestroyWindow",
         [&] {
             VHDestroyWindow(doomed);
             return uintptr_t{0};
         },
         0},
    };
    for (const Row& row : rows) {
        uintptr_t result = 0xDEAD;
        OnUserThread([&] { result = row.call(); });
        EXPECT_EQ(result, row.expected) << row.wrapper;
    }
    EXPECT_EQ(GetParent(child), second);
    EXPECT_TRUE(IsWindowVisible(first));
    RECT r;
    GetWindowRect(second, &r);
    EXPECT_EQ(r, (RECT{40, 50, 340, 170}));
    EXPECT_FALSE(IsWindow(doomed));
    EXPECT_EQ(sDestroyedOn.load(), HostCurrentThreadId()); // the main thread
}

// Every wrapper by its rule: the bracketed and main-thread calls end by raising an exception
// another thread stored for the caller; sends, posts and peeks leave it stored.
TEST_F(WindowCallsTest, EachWrapperKeepsItsThreadRule) {
    HWND w = Make();
    HWND child = Make(w);
    HMENU menu = CreateMenu();
    AppendMenuW(menu, kMFString, 1, u"One");
    RECT r;
    MSG m;
    TSetWindowPosPB place{w, nullptr, 0, 0, 50, 50, kSWPNoZOrder | kSWPNoActivate};
    HostGraphics::TRegion region(HostGraphics::TRect{0, 0, 4, 4});
    struct Row {
        const char* wrapper;
        std::function<void()> call;
        bool raises;
    };
    const Row rows[] = {
        {"VHSendMessage", [&] { VHSendMessage(w, kWMUser, 0, 0); }, false},
        {"VHSendMessageW", [&] { VHSendMessageW(w, kWMUser, 0, 0); }, false},
        {"VHPostMessage", [&] { VHPostMessage(w, kWMUser, 0, 0); }, false},
        {"VHPeekMessage", [&] { VHPeekMessage(&m, nullptr, 0, 0, kPMNoRemove); }, false},
        {"VHGetWindowTextLength", [&] { VHGetWindowTextLength(w); }, true},
        {"VHGetWindowText", [&] { VHGetWindowText(w, nullptr)->Release(); }, true},
        {"VHSetWindowLong", [&] { VHSetWindowLong(w, kGWLUserData, 5); }, true},
        {"VHGetWindowLong", [&] { VHGetWindowLong(w, kGWLUserData); }, true},
        {"VHGetWindowRect", [&] { VHGetWindowRect(w, &r); }, true},
        {"VHGetClientRect", [&] { VHGetClientRect(w, &r); }, true},
        {"VHEnableWindow", [&] { VHEnableWindow(w, true); }, true},
        {"VHInvalidateRect", [&] { VHInvalidateRect(w, nullptr, false); }, true},
        {"VHInvalidateRgn", [&] { VHInvalidateRgn(w, &region, false); }, true},
        {"VHInvalidateDeep", [&] { VHInvalidateDeep(w, nullptr, nullptr, false); }, true},
        {"VHMoveWindow", [&] { VHMoveWindow(w, 0, 0, 60, 60, false); }, true},
        {"VHDrawMenuBar", [&] { VHDrawMenuBar(w); }, true},
        {"VHRemoveMenu", [&] { VHRemoveMenu(menu, 0, kMFByPosition); }, true},
        {"VHShowWindow", [&] { VHShowWindow(w, kSWShowNoActivate); }, true},
        {"VHSetParent", [&] { VHSetParent(child, w); }, true},
        {"VHGetParent", [&] { VHGetParent(child); }, true},
        {"VHSetWindowPos", [&] { VHSetWindowPos(&place); }, true},
        {"VHSetCapture", [&] { VHSetCapture(w); }, true},
        {"VHReleaseCapture", [&] { VHReleaseCapture(); }, true},
        {"VHSetFocus", [&] { VHSetFocus(w); }, true},
        {"VHDestroyWindow", [&] { VHDestroyWindow(child); }, true},
    };
    for (const Row& row : rows) {
        int32_t code = 0;
        bool stillStored = false;
        OnUserThread([&] {
            CThread* self = loom->ThisThread();
            auto* e = new CErrorException(kStoredFailure);
            self->SaveException(e);
            e->Release();
            try {
                row.call();
            } catch (CException* x) {
                code = CodeOf(x);
            }
            stillStored = self->HasPendingException();
            if (CException* left = self->AcquireAndClearException()) left->Release();
        });
        EXPECT_EQ(code, row.raises ? kStoredFailure : 0) << row.wrapper;
        EXPECT_EQ(stillStored, !row.raises) << row.wrapper;
    }
    DestroyMenu(menu);
}

TEST_F(WindowCallsTest, AnotherProgramThreadRunsDuringABracketedCall) {
    HWND w = Make();
    std::atomic<bool> inCall{false};
    std::atomic<bool> otherRan{false};
    sTextLength = [&](HWND) -> LRESULT {
        inCall = true;
        Eventually(otherRan);
        return 7;
    };
    auto* other = new CTestThread(loom, 0, [&](CTestThread*) {
        while (!inCall.load())
            loom->YieldThread();
        otherRan = true;
    });
    int32_t length = -1;
    OnUserThread([&] { length = VHGetWindowTextLength(w); });
    Join(other);
    other->Release();
    EXPECT_EQ(length, 7);
    EXPECT_TRUE(otherRan.load());
}

TEST_F(WindowCallsTest, APendingExceptionRisesAtTheEndOfTheBracket) {
    HWND w = Make();
    CThread* caller = nullptr;
    sTextLength = [&](HWND) -> LRESULT {
        auto* e = new CErrorException(kStoredFailure);
        caller->ThrowException(e);
        e->Release();
        return 3;
    };
    int32_t code = 0;
    bool holds = false;
    OnUserThread([&] {
        caller = loom->ThisThread();
        try {
            VHGetWindowTextLength(w);
        } catch (CException* e) {
            code = CodeOf(e);
        }
        holds = loom->HoldsRunPermission() && loom->ThisThread() == caller;
    });
    EXPECT_EQ(code, kStoredFailure);
    EXPECT_TRUE(holds);
}

TEST_F(WindowCallsTest, AGuardedCallThatThrowsGivesThePermissionBack) {
    sTextLength = [](HWND) -> LRESULT { ThrowError(kProcedureFailure); };
    int32_t code = 0;
    bool holds = false;
    CStr* text = nullptr;
    int32_t textCode = 0;
    OnUserThread([&] {
        // The thread's own window: its procedure runs on the thread and the exception comes
        // back through the wrapper.
        HWND own = CreateWindowExW(0, kClassName, u"", kWSOverlapped, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
        try {
            VHGetWindowTextLength(own);
        } catch (CException* e) {
            code = CodeOf(e);
        }
        holds = loom->HoldsRunPermission() && loom->ThisThread() != loom->MainThread();
        try {
            text = VHGetWindowText(own, nullptr);
        } catch (CException* e) {
            textCode = CodeOf(e);
        }
        DestroyWindow(own);
    });
    EXPECT_EQ(code, kProcedureFailure);
    EXPECT_TRUE(holds);
    EXPECT_EQ(text, nullptr); // the string it made went with the exception
    EXPECT_EQ(textCode, kProcedureFailure);
}

TEST_F(WindowCallsTest, NullAndDeadWindowsMakeNoHostCall) {
    HWND dead = Make();
    DestroyWindow(dead);
    SetLastError(kLastErrorMark);
    EXPECT_EQ(VHSetParent(nullptr, dead), nullptr);
    EXPECT_EQ(VHGetParent(nullptr), nullptr);
    EXPECT_EQ(VHSetCapture(nullptr), nullptr);
    EXPECT_EQ(VHSetFocus(nullptr), nullptr);
    VHDestroyWindow(nullptr);
    VHDestroyWindow(dead);
    EXPECT_EQ(GetLastError(), kLastErrorMark);
}

TEST_F(WindowCallsTest, WindowTextComesWholeOrEmpty) {
    HWND w = Make();
    SetWindowTextW(w, u"Größe");
    CStr* text = VHGetWindowText(w, nullptr);
    EXPECT_EQ(text->ToUTF8(), "Größe");
    SetWindowTextW(w, u"");
    EXPECT_EQ(VHGetWindowText(w, text), text);
    EXPECT_TRUE(text->IsEmpty());
    text->Release();
}

TEST_F(WindowCallsTest, APreemptiveSectionDiscardsTheThreadsQueuedMessages) {
    bool leftOver = true;
    bool slotDuring = false;
    CThread* slot = main;
    OnUserThread([&] {
        HWND own = CreateWindowExW(0, kClassName, u"", kWSOverlapped, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
        PostMessageW(own, kWMUser + 1, 0, 0);
        // A window that needs painting keeps making paints: the end of the section stops at
        // the first one.
        ShowWindow(own, kSWShowNoActivate);
        InvalidateRect(own, nullptr, 0);
        {
            TPreemptiveSectionWithUI section;
            EXPECT_FALSE(loom->HoldsRunPermission());
        }
        MSG m;
        leftOver = PeekMessageW(&m, nullptr, kWMUser + 1, kWMUser + 1, kPMNoRemove) != 0;
        ValidateRect(own, nullptr);
        {
            TPreemptiveSectionIndirectWithUI section(&slot);
            slotDuring = slot != nullptr && slot != main;
        }
        DestroyWindow(own);
    });
    EXPECT_FALSE(leftOver);
    EXPECT_TRUE(slotDuring);
    EXPECT_EQ(slot, nullptr);

    // On the main thread nothing is given up; the end raises what was stored for it.
    int32_t code = 0;
    try {
        TPreemptiveSectionWithUI section;
        EXPECT_TRUE(loom->HoldsRunPermission());
        auto* e = new CErrorException(kStoredFailure);
        main->SaveException(e);
        e->Release();
    } catch (CException* e) {
        code = CodeOf(e);
    }
    EXPECT_EQ(code, kStoredFailure);
}

TEST_F(WindowCallsTest, DeepInvalidationClimbsTransparentParentsToTheFirstOpaqueOne) {
    HWND top = Make();
    ShowWindow(top, kSWShow);
    HWND opaque = Make(top, 0, {5, 5, 155, 85});
    HWND glass = Make(opaque, kWSExTransparent, {10, 20, 110, 70});
    HWND inner = Make(glass, kWSExTransparent, {3, 4, 53, 34});
    for (HWND w : {top, opaque, glass, inner})
        ValidateRect(w, nullptr);
    const RECT area{1, 1, 6, 6};
    VHInvalidateDeep(inner, &area, nullptr, false);
    RECT r{};
    EXPECT_TRUE(GetUpdateRect(opaque, &r, 0));
    EXPECT_EQ(r, (RECT{14, 25, 19, 30}));
    EXPECT_FALSE(GetUpdateRect(top, &r, 0)); // the climb stopped at the opaque parent

    // A region is moved for the climb and handed back where it was.
    for (HWND w : {top, opaque, glass, inner})
        ValidateRect(w, nullptr);
    HostGraphics::TRegion region(HostGraphics::TRect{2, 2, 2, 2});
    VHInvalidateDeep(inner, nullptr, &region, false);
    EXPECT_EQ(region.Bounds().x, 2);
    EXPECT_EQ(region.Bounds().y, 2);
    EXPECT_TRUE(GetUpdateRect(opaque, &r, 0));
    EXPECT_EQ(r, (RECT{15, 26, 17, 28}));
}

} // namespace
