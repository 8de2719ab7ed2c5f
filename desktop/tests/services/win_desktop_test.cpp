// The Windows side of the desktop as the desktop's own part: it answers the desktop's window
// order, the modal windows from its stack and the front document window from the frame client's
// active child, the rest from the desktop's own order; and it goes with the desktop.
#include "desktop/services/win_desktop.h"

#include "core/kernel/temp_ref.h"
#include "host/tests/window_test_support.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "ui/desktop/desktop.h"
#include "ui/desktop/window_zorder.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace {

using Sorvex::Win::XWinDesktop;

constexpr uint32_t kMdiChildStyle = kWSChild | kWSVisible | kWSCaption;

class WinDesktopPartTest : public WindowTest::TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        previousPart = SetDesktopPlatformPart(nullptr);
        outside = XWinDesktop::Current();
        Sorvex::Win::InstallWinDesktopPart();
        desktop = new CDesktop;
    }
    void TearDown() override {
        if (desktop) {
            if (client) client->RemoveAllSubViews(true);
            desktop->SetClientContainer(nullptr);
            desktop->SetClientWindow(nullptr);
            desktop->RemoveAllSubViews(true);
            desktop->Release();
        }
        if (client) client->Release();
        SetDesktopPlatformPart(previousPart);
        gDesktop = previousDesktop;
        TWindowTest::TearDown();
    }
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
    back->SetModal(true);
    part->EnterModal(&platformSide, back);
    EXPECT_EQ(part->TopModal(), &platformSide);
    EXPECT_EQ(desktop->ModalWindow(), back);
    EXPECT_EQ(desktop->FrontWindow(), back);
    EXPECT_EQ(desktop->Modality(), back->Modality());
    EXPECT_NE(desktop->Modality(), 0);
    EXPECT_EQ(back->RefCount(), 1) << "the desktop lends the answers";
    part->LeaveModal(&platformSide);
    back->SetModal(false);
    EXPECT_EQ(desktop->ModalWindow(), nullptr);
    EXPECT_EQ(desktop->FrontWindow(), front);
}

TEST_F(WinDesktopPartTest, TheFrontDocumentWindowIsTheClientsActiveChild) {
    HWND frameWindow = Make('F', kWSOverlappedWindow | kWSVisible, 0, 0, 900, 700);
    CLIENTCREATESTRUCT create{};
    HWND clientWindow = CreateWindowExW(0, kMDIClientClass, nullptr, kWSChild | kWSVisible, 0, 0,
                                        800, 600, frameWindow, nullptr, nullptr, &create);
    ASSERT_NE(clientWindow, nullptr);
    HWND first = Make('A', kMdiChildStyle, 10, 10, 200, 150, clientWindow, kWSExMDIChild);
    HWND second = Make('B', kMdiChildStyle, 30, 30, 200, 150, clientWindow, kWSExMDIChild);
    client = new CContainer;
    desktop->SetClientWindow(clientWindow);
    desktop->SetClientContainer(client);
    CWindow* a = Add(client, 80, true);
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
    a->SetWinWindow(nullptr);
    b->SetWinWindow(nullptr);
    DestroyWindow(clientWindow);
}

TEST_F(WinDesktopPartTest, ThePartGoesWithTheDesktop) {
    ASSERT_NE(XWinDesktop::Current(), outside);
    EXPECT_EQ(desktop->HolderCount(), 1);
    desktop->Release();
    desktop = nullptr;
    EXPECT_EQ(XWinDesktop::Current(), outside);
    EXPECT_EQ(gDesktop, nullptr);
}

} // namespace
