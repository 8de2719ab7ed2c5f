// The Windows side of the desktop as the desktop's own part: it answers the desktop's window
// order, the modal windows from its stack and the front document window from the frame client's
// active child, the rest from the desktop's own order; and it goes with the desktop.
#include "desktop/services/win_desktop.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/application_hooks.h"
#include "host/tests/window_test_support.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/desktop/desktop.h"
#include "ui/desktop/window_zorder.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Sorvex::Win::XWinDesktop;

// The style that the MDI children of both fixtures are made with. The flag that turns such a
// window into an MDI child is the extended style passed separately at creation.
constexpr uint32_t kMdiChildStyle = kWSChild | kWSVisible | kWSCaption;

// Swaps the global desktop and the platform part hook for its own, so that each test starts with a
// fresh CDesktop whose window order is answered by the Windows part. What was there before is kept
// and put back in TearDown, since both are shared by the whole process.
class WinDesktopPartTest : public WindowTest::TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        // The setter hands back the hook it replaces, so one call both clears it and yields the
        // value that TearDown restores.
        previousPart = SetDesktopPlatformPart(nullptr);
        // Taken before this test's desktop exists, so a later Current() that differs from it must
        // belong to that desktop.
        outside = XWinDesktop::Current();
        // The hook goes in before the desktop is made, so that the new desktop is built with it in
        // place.
        Sorvex::Win::InstallWinDesktopPart();
        desktop = new CDesktop;
    }
    void TearDown() override {
        // Null when a test has already released the desktop itself; a second Release would hit a
        // freed object.
        if (desktop) {
            // The windows leave the client first, then the desktop drops its links to the client,
            // then its own windows, and only then goes the desktop. That way it has nothing left
            // to reach when it is destroyed.
            if (client) client->RemoveAllSubViews(true);
            desktop->SetClientContainer(nullptr);
            desktop->SetClientWindow(nullptr);
            desktop->RemoveAllSubViews(true);
            desktop->Release();
        }
        // This is the fixture's own reference from new, kept until the desktop is gone.
        if (client) client->Release();
        // The globals come back only now, so that the desktop's going still runs with the hook it
        // was made under.
        SetDesktopPlatformPart(previousPart);
        gDesktop = previousDesktop;
        TWindowTest::TearDown();
    }
    // Makes a window at the front of the holder and returns it borrowed: the creating reference is
    // given up, and the pointer is good only as long as the holder keeps the window. Adding a and
    // then b leaves b in front of a.
    CWindow* Add(CContainer* holder, int8_t kind, bool document) {
        auto* w = new CWindow(nullptr, kind);
        w->SetDocumentWindow(document);
        holder->AddSubView(w, nullptr, 0); // at the front
        w->Release();
        return w;
    }
    CObject* previousDesktop = nullptr;
    TDesktopPlatformPart previousPart = nullptr;
    XWinDesktop* outside = nullptr;
    CDesktop* desktop = nullptr;
    CContainer* client = nullptr;
};

TEST_F(WinDesktopPartTest, TheModalStackAnswersFirstAndTheDesktopsOwnOrderTheRest) {
    XWinDesktop* part = XWinDesktop::Current();
    ASSERT_NE(part, nullptr);
    // Differing from the value saved in SetUp shows that the part came with this desktop and is
    // not one that was current before.
    ASSERT_NE(part, outside);
    EXPECT_EQ(desktop->WindowZOrder(), static_cast<IWindowZOrder*>(part));
    EXPECT_NE(desktop->WindowZOrder(), desktop->OwnWindowOrder());

    CWindow* back = Add(desktop, 0, false);
    CWindow* front = Add(desktop, 0, false);
    EXPECT_EQ(desktop->FrontWindow(), front);
    EXPECT_EQ(desktop->ModalWindow(), nullptr);
    EXPECT_EQ(desktop->Modality(), 0);

    // A modal window shown by the platform is the front window, however the views lie.
    int platformSide = 0;
    // The flag alone gives the window a modality; EnterModal is what puts it on the part's stack.
    // Both are undone below, so the last two checks see an empty stack and the plain view order
    // again.
    back->SetModal(true);
    // The address of a local int stands for the platform's side of the dialog. The part hands it
    // back from TopModal, and LeaveModal is given the same address to end the entry.
    part->EnterModal(&platformSide, back);
    EXPECT_EQ(part->TopModal(), &platformSide);
    EXPECT_EQ(desktop->ModalWindow(), back);
    EXPECT_EQ(desktop->FrontWindow(), back);
    EXPECT_EQ(desktop->Modality(), back->Modality());
    EXPECT_NE(desktop->Modality(), 0);
    // The window is still on the modal stack here, so a count of one, the desktop's own from Add,
    // shows that neither the stack nor the queries kept a reference.
    EXPECT_EQ(back->RefCount(), 1) << "the desktop lends the answers";
    part->LeaveModal(&platformSide);
    back->SetModal(false);
    EXPECT_EQ(desktop->ModalWindow(), nullptr);
    EXPECT_EQ(desktop->FrontWindow(), front);
}

TEST_F(WinDesktopPartTest, TheFrontDocumentWindowIsTheClientsActiveChild) {
    HWND frameWindow = Make('F', kWSOverlappedWindow | kWSVisible, 0, 0, 900, 700);
    // The MDI client class expects a CLIENTCREATESTRUCT as its creation parameter, even if it is
    // all zero as here.
    CLIENTCREATESTRUCT create{};
    HWND clientWindow = CreateWindowExW(0, kMDIClientClass, nullptr, kWSChild | kWSVisible, 0, 0,
                                        800, 600, frameWindow, nullptr, nullptr, &create);
    ASSERT_NE(clientWindow, nullptr);
    // The extended style makes the client treat the window as an MDI child, which WM_MDIACTIVATE
    // needs.
    HWND first = Make('A', kMdiChildStyle, 10, 10, 200, 150, clientWindow, kWSExMDIChild);
    HWND second = Make('B', kMdiChildStyle, 30, 30, 200, 150, clientWindow, kWSExMDIChild);
    client = new CContainer;
    desktop->SetClientWindow(clientWindow);
    desktop->SetClientContainer(client);
    CWindow* a = Add(client, 80, true);
    // This link lets the answer go from the client's active HWND back to the view that stands for
    // it.
    a->SetWinWindow(first);
    CWindow* b = Add(client, 80, true);
    b->SetWinWindow(second);

    SendMessageW(clientWindow, kWMMDIActivate, reinterpret_cast<WPARAM>(first), 0);
    Drain();
    // The views put b in front; the window manager says a.
    EXPECT_EQ(desktop->FrontDocumentWindow(), a);
    SendMessageW(clientWindow, kWMMDIActivate, reinterpret_cast<WPARAM>(second), 0);
    Drain();
    EXPECT_EQ(desktop->FrontDocumentWindow(), b);
    // The views live until TearDown, but DestroyWindow on the client destroys its children too, so
    // the views let go of the handles first.
    a->SetWinWindow(nullptr);
    b->SetWinWindow(nullptr);
    DestroyWindow(clientWindow);
}

TEST_F(WinDesktopPartTest, ThePartGoesWithTheDesktop) {
    ASSERT_NE(XWinDesktop::Current(), outside);
    // One holder means that the Release below is the last one and really destroys the desktop.
    EXPECT_EQ(desktop->HolderCount(), 1);
    desktop->Release();
    desktop = nullptr;
    EXPECT_EQ(XWinDesktop::Current(), outside);
    EXPECT_EQ(gDesktop, nullptr);
}

// A view whose going clears the cursor cache again, as the going of a view that takes others
// out of their windows does: the current desktop's, or that of the desktop it is given.
class CWdClearingView final : public CView {
public:
    explicit CWdClearingView(XWinDesktop* of = nullptr) : of(of) {}
    ~CWdClearingView() override {
        // The desktop is looked up when the view is destroyed, not when it is made, so a null
        // argument means whichever desktop is current at that moment.
        if (XWinDesktop* desktop = of ? of : XWinDesktop::Current()) desktop->ClearCursorRegion();
    }

private:
    XWinDesktop* of;
};

TEST_F(WinDesktopPartTest, TheCursorCacheLetsGoOfItsViewLastSoThatItsGoingMayClearItAgain) {
    XWinDesktop winDesktop;
    auto* view = new CWdClearingView;
    const TRect area(IntToFixed(1), IntToFixed(1), IntToFixed(5), IntToFixed(5));
    winDesktop.SetCursorRegion(&area, view);
    view->Release(); // the cache holds the last reference
    // Drops the last reference, and the view's destructor calls ClearCursorRegion again from
    // inside this call. The cache must already be empty by then: a pointer still in it would be
    // released a second time.
    winDesktop.ClearCursorRegion();
    EXPECT_EQ(winDesktop.CursorView(), nullptr);
}

// The desktop's own going lets go of the cached view the same way: the view may reach back to it.
TEST_F(WinDesktopPartTest, TheDesktopsGoingEmptiesItsCursorCacheBeforeTheViewGoes) {
    XWinDesktop* before = XWinDesktop::Current();
    auto winDesktop = std::make_unique<XWinDesktop>();
    // Given its desktop outright, the view calls back into the very object being destroyed,
    // whatever Current() answers at that point.
    auto* view = new CWdClearingView(winDesktop.get());
    const TRect area(IntToFixed(1), IntToFixed(1), IntToFixed(5), IntToFixed(5));
    winDesktop->SetCursorRegion(&area, view);
    view->Release(); // the cache holds the last reference
    winDesktop.reset();
    EXPECT_EQ(XWinDesktop::Current(), before);
}

// Who held the run permission while the client answered which child is active.
CThread* sHolderDuringAsk = nullptr;
// Tells an ask that found no holder from no ask at all, so it is reset before each query.
bool sAsked = false;
WNDPROC sClientNext = nullptr;

// Notes which thread holds the run permission at the moment the client is asked for its active
// child, then passes every message on, so the client behaves as it did without the spy.
LRESULT ClientSpy(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMMDIGetActive) {
        sAsked = true;
        sHolderDuringAsk = gLoom ? gLoom->ThisThread() : nullptr;
    }
    return CallWindowProcW(sClientNext, window, message, wParam, lParam);
}

LRESULT PlainProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The same swap of globals on top of the thread fixture, with windows made directly through the
// window calls, so it registers a class of its own.
class WinDesktopThreadsTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        WNDCLASSEXW description{};
        description.lpfnWndProc = PlainProcedure;
        description.lpszClassName = kClassName;
        ASSERT_NE(RegisterClassExW(&description), 0);
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        previousPart = SetDesktopPlatformPart(nullptr);
        Sorvex::Win::InstallWinDesktopPart();
        desktop = new CDesktop;
    }
    void TearDown() override {
        client->RemoveAllSubViews(true);
        desktop->SetClientContainer(nullptr);
        desktop->SetClientWindow(nullptr);
        desktop->Release();
        client->Release();
        SetDesktopPlatformPart(previousPart);
        gDesktop = previousDesktop;
        if (clientWindow) DestroyWindow(clientWindow);
        if (frameWindow) DestroyWindow(frameWindow);
        // A class cannot be unregistered while a window of it exists, so this follows the
        // destruction of the frame.
        UnregisterClassW(kClassName, nullptr);
        LoomTest::TearDown();
    }
    static constexpr const char16_t* kClassName = u"VorlanoWinDesktopThreadsTest";
    CObject* previousDesktop = nullptr;
    TDesktopPlatformPart previousPart = nullptr;
    CDesktop* desktop = nullptr;
    CContainer* client = nullptr;
    HWND frameWindow = nullptr;
    HWND clientWindow = nullptr;
};

TEST_F(WinDesktopThreadsTest, AUserThreadAskingForTheFrontDocumentGivesUpTheRunPermission) {
    frameWindow = CreateWindowExW(0, kClassName, u"F", kWSOverlappedWindow, 0, 0, 900, 700, nullptr,
                                  nullptr, nullptr, nullptr);
    CLIENTCREATESTRUCT create{};
    clientWindow = CreateWindowExW(0, kMDIClientClass, nullptr, kWSChild | kWSVisible, 0, 0, 800,
                                   600, frameWindow, nullptr, nullptr, &create);
    ASSERT_NE(clientWindow, nullptr);
    HWND child = CreateWindowExW(kWSExMDIChild, kClassName, u"A", kMdiChildStyle, 10, 10, 200, 150,
                                 clientWindow, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // Setting the procedure returns the old one, which the spy forwards to and which is put back
    // at the end of the test.
    sClientNext = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(clientWindow, kGWLWndProc, reinterpret_cast<LONG_PTR>(&ClientSpy)));
    client = new CContainer;
    desktop->SetClientWindow(clientWindow);
    desktop->SetClientContainer(client);
    auto* a = new CWindow(nullptr, 80);
    a->SetDocumentWindow(true);
    a->SetWinWindow(child);
    client->AddSubView(a, nullptr, 0);
    a->Release();
    SendMessageW(clientWindow, kWMMDIActivate, reinterpret_cast<WPARAM>(child), 0);

    // On the main thread the main thread holds the permission.
    sAsked = false;
    EXPECT_EQ(desktop->FrontDocumentWindow(), a);
    EXPECT_TRUE(sAsked);
    EXPECT_EQ(sHolderDuringAsk, main);
    // A user thread lets the main thread answer without holding the permission itself.
    CWindow* found = nullptr;
    CThread* asker = nullptr;
    sAsked = false;
    auto* t = new CTestThread(loom, 0, [&](CTestThread* self) {
        asker = self;
        found = desktop->FrontDocumentWindow();
    });
    // A window answers on the thread that made it, so the client's reply needs the main thread,
    // which waits here. If the asker kept the permission during its ask, the two could wait for
    // each other.
    Join(t);
    t->Release();
    EXPECT_EQ(found, a);
    EXPECT_TRUE(sAsked);
    EXPECT_NE(sHolderDuringAsk, asker);
    a->SetWinWindow(nullptr);
    SetWindowLongPtrW(clientWindow, kGWLWndProc, reinterpret_cast<LONG_PTR>(sClientNext));
}

} // namespace
