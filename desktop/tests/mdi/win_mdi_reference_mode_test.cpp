// The mouse-reference mode of the MDI frame under a modal dialog, driven by scripted pointer
// input: the frame takes clicks again, clicks into document windows neither activate them nor
// keep the focus from the formula field, the frame's caption moves the frame while the dialog
// stays active, and the frame follows the program's activation until the mode ends.
#include "core/tests/program_registry.h"
#include "desktop/mdi/mdi_mouse_reference_hook.h"
#include "desktop/services/win_control_metric.h"
#include "desktop/window_behaviors/frame_hooks.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/logical_font.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "host/window/window_manager.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/layout/layout_service_holder.h"

#include <optional>
#include <gtest/gtest.h>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinMDIReferenceModeTests {

using namespace Sorvex;
using namespace Sorvex::Win;
// The global point: a source before this one in a batch may declare the template Sorvex::TPoint.
using ::TPoint;

namespace {

constexpr char16_t kReferenceDialogClass[] = u"ReferenceModeDialog";
constexpr char16_t kReferencePaneClass[] = u"ReferenceModePane";

// The mode the field reports its lost focus to, as the edit-field behaviour does.
XMDIMouseReferenceHook* sFieldMode = nullptr;
HWND sField = nullptr;

// The formula field and the document panes: a pane takes the focus when clicked; the field
// tells the mode when it loses the focus.
LRESULT ReferencePaneProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMLButtonDown && window != sField) SetFocus(window);
    if (message == kWMKillFocus && window == sField && sFieldMode)
        sFieldMode->SetFocusReference(window);
    return DefWindowProcW(window, message, wParam, lParam);
}

class XReferenceCommand final : public XBase<TInterfaceList<IMouseEvents>> {
public:
    int32_t MouseDown(CView*, uint8_t, int32_t, const TPoint&, uint32_t, uint8_t,
                      IVLUnknown*) override {
        return 0;
    }
    int32_t MouseWheel(CView*, int32_t, int32_t, const TPoint&, uint32_t, uint8_t,
                       IVLUnknown*) override {
        return 0;
    }
    int16_t SetCursor(CView*, const TPoint&, uint8_t) override { return kCursorUndecided; }
};

class MDIReferenceModeTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        ResetHostKeyboardState();
        // The program keeps the layout service of its own registry, whichever a test puts in
        // its place: the windows below lay themselves out.
        GetLayoutService();
        ownRegistry.emplace();
        WNDCLASSEXW dialogClass;
        dialogClass.lpfnWndProc = &WinWindowProc;
        dialogClass.lpszClassName = kReferenceDialogClass;
        RegisterClassExW(&dialogClass);
        WNDCLASSEXW paneClass;
        paneClass.lpfnWndProc = &ReferencePaneProcedure;
        paneClass.lpszClassName = kReferencePaneClass;
        RegisterClassExW(&paneClass);

        frame = new CMDIFrame;
        frame->CreateFrameWindow(RECT{100, 100, 700, 500}, u"Frame");
        frame->SetUpMouseHookService();
        for (int i = 0; i < 2; ++i) {
            CWindow* view = new CWindow(nullptr, 80, CWindow::TOwnPlatformSide{});
            frame->ClientView()->AddSubView(view, nullptr, 0);
            view->Release();
            auto* document = new CMDIChildWindow(frame);
            view->AttachBehavior(document);
            document->Release();
            document->CreateDocumentWindow(RECT{10 + 220 * i, 10, 210 + 220 * i, 210},
                                           i ? u"B" : u"A");
            documents[i] = document;
            RECT inner;
            GetClientRect(document->WinWindow(), &inner);
            panes[i] = CreateWindowExW(0, kReferencePaneClass, u"", kWSChild | kWSVisible, 0, 0,
                                       inner.right, inner.bottom, document->WinWindow(), nullptr,
                                       nullptr, nullptr);
        }
        // The modal dialog: owned by the frame, which it disables, with the formula field.
        dialogRegistry =
            new XStdMultiProcRegistry(nullptr, nullptr, false, nullptr, 0, &DefWindowProcW);
        dialog = CreateWindowExW(0, kReferenceDialogClass, u"Dialog",
                                 kWSPopup | kWSCaption | kWSSysMenu | kWSVisible, 750, 100, 300,
                                 200, frame->FrameWindow(), nullptr, nullptr,
                                 static_cast<IWindowProcRegistry*>(dialogRegistry));
        sField = CreateWindowExW(0, kReferencePaneClass, u"", kWSChild | kWSVisible, 10, 10, 200,
                                 20, dialog, nullptr, nullptr, nullptr);
        EnableWindow(frame->FrameWindow(), false);
        SetActiveWindow(dialog);
        SetFocus(sField);
        Drain();
    }
    void TearDown() override {
        sFieldMode = nullptr;
        if (mode) mode->Release();
        if (dialog) DestroyWindow(dialog);
        dialogRegistry->OwnRelease();
        frame->EndMouseHookService();
        frame->Release();
        sField = nullptr;
        Drain();
        UnregisterClassW(kReferenceDialogClass, nullptr);
        UnregisterClassW(kReferencePaneClass, nullptr);
        ownRegistry.reset();
        ResetHostKeyboardState();
        EXPECT_EQ(gMouseHookService, nullptr);
        LoomTest::TearDown();
    }
    void StartMode() {
        TempRef<IMouseReferenceHookService> service(static_cast<IMouseReferenceHookService*>(
            gMouseHookService->AcquireInterface(IID_IMouseReferenceHookService)));
        auto* command = new XReferenceCommand;
        mode = static_cast<IMouseHook*>(service->CreateReferenceHook(
            80, 90, 0, static_cast<IMouseEvents*>(command), IID_IMouseHook));
        command->Release();
        ASSERT_NE(mode, nullptr);
        sFieldMode = gMouseHookService->CurrentReferenceHook();
    }
    static int Drain() {
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, 1)) {
            DispatchMessageW(&message);
            ++count;
        }
        return count;
    }
    void Press(POINT at) {
        source.MouseMove(0, {at.x, at.y});
        source.MouseButton(0, THostMouseButton::kLeft, true, {at.x, at.y});
    }
    void MoveTo(POINT at) { source.MouseMove(0, {at.x, at.y}); }
    void Release(POINT at) { source.MouseButton(0, THostMouseButton::kLeft, false, {at.x, at.y}); }
    HWND ActiveDocument() const {
        return reinterpret_cast<HWND>(SendMessageW(frame->ClientWindow(), kWMMDIGetActive, 0, 0));
    }
    static POINT ScreenPointOf(HWND window, int32_t x, int32_t y) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return p;
    }
    static bool HasActiveCaption(HWND window) {
        WINDOWINFO info;
        GetWindowInfo(window, &info);
        return info.dwWindowStatus & kWSActiveCaption;
    }

    std::optional<TOwnServiceRegistry> ownRegistry;
    CMDIFrame* frame = nullptr;
    CMDIChildWindow* documents[2] = {};
    HWND panes[2] = {};
    XStdMultiProcRegistry* dialogRegistry = nullptr;
    HWND dialog = nullptr;
    IMouseHook* mode = nullptr;
    THostEventSource source{HostMainQueue()};
};

TEST_F(MDIReferenceModeTest, TheModeEnablesTheFrameAndHooksEveryDocumentWindow) {
    ASSERT_FALSE(IsWindowEnabled(frame->FrameWindow()));
    ASSERT_EQ(ActiveDocument(), documents[1]->WinWindow());
    StartMode();
    XMDIMouseReferenceHook* hook = gMouseHookService->CurrentReferenceHook();
    EXPECT_TRUE(IsWindowEnabled(frame->FrameWindow()));
    EXPECT_TRUE(hook->HasDialogHook());
    EXPECT_EQ(hook->ChildHookCount(), 2);
    EXPECT_EQ(hook->ActiveAtStart(), documents[1]);
    EXPECT_EQ(gMouseHookService->EntryCount(), 1);
    // The program goes to the background and comes back.
    SendMessageW(frame->FrameWindow(), kWMActivateApp, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(frame->FrameWindow()));
    SendMessageW(frame->FrameWindow(), kWMActivateApp, 1, 0);
    EXPECT_TRUE(IsWindowEnabled(frame->FrameWindow()));
    mode->Unhook();
    EXPECT_FALSE(IsWindowEnabled(frame->FrameWindow()));
    EXPECT_EQ(gMouseHookService->CurrentReferenceHook(), nullptr);
    EXPECT_EQ(gMouseHookService->EntryCount(), 0);
    // The hooks are gone: the frame takes activation as before.
    SendMessageW(frame->FrameWindow(), kWMActivateApp, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(frame->FrameWindow()));
}

TEST_F(MDIReferenceModeTest, AClickIntoADocumentWindowGivesTheFocusBackAfterTheButtonIsUp) {
    StartMode();
    const POINT inA = ScreenPointOf(panes[0], 50, 50);
    Press(inA);
    Drain();
    // While the button is down the pane has the focus; the document window was not activated.
    EXPECT_EQ(GetFocus(), panes[0]);
    EXPECT_EQ(ActiveDocument(), documents[1]->WinWindow());
    EXPECT_EQ(frame->UpdateSuspensions(), 0);
    Release(inA);
    Drain();
    EXPECT_EQ(GetFocus(), sField);
    EXPECT_EQ(ActiveDocument(), documents[1]->WinWindow());
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_TRUE(HasActiveCaption(dialog));
    // The focus moved back with the frame's updates switched off round it.
    EXPECT_EQ(frame->UpdateSuspensions(), 1);
    EXPECT_TRUE(frame->FrameUpdatesOn());
}

TEST_F(MDIReferenceModeTest, AMenuLoopDelaysTheFocusUntilItEnds) {
    StartMode();
    XMDIMouseReferenceHook* hook = gMouseHookService->CurrentReferenceHook();
    SetFocus(panes[0]); // no button down: the release is posted at once
    EXPECT_EQ(hook->FocusReferenceWindow(), sField);
    SendMessageW(frame->FrameWindow(), kWMEnterMenuLoop, 0, 0);
    EXPECT_EQ(hook->FocusReferenceCount(), 2);
    Drain();
    EXPECT_EQ(GetFocus(), panes[0]);
    SendMessageW(frame->FrameWindow(), kWMExitMenuLoop, 0, 0);
    EXPECT_EQ(GetFocus(), sField);
    EXPECT_EQ(hook->FocusReferenceWindow(), nullptr);
    // A field in a disabled window does not get the focus back.
    SetFocus(panes[1]);
    EnableWindow(dialog, false);
    Drain();
    EXPECT_EQ(GetFocus(), panes[1]);
    EnableWindow(dialog, true);
}

TEST_F(MDIReferenceModeTest, TheFramesHooksLetADropDownListHoldTheFocusBack) {
    ASSERT_NE(gFrameHoldMouseReference, nullptr);
    EXPECT_EQ(gFrameHoldMouseReference(), nullptr) << "no mode runs";
    EXPECT_FALSE(gFrameRememberFocusWindow(sField));
    StartMode();
    XMDIMouseReferenceHook* hook = gMouseHookService->CurrentReferenceHook();
    EXPECT_EQ(gFrameHoldMouseReference(), nullptr) << "no field waits for the focus";
    // The field loses the focus to a list that opens; the list holds the hand-back.
    SetFocus(panes[0]);
    IVLUnknown* hold = gFrameHoldMouseReference();
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hook->FocusReferenceCount(), 2);
    Drain();
    EXPECT_EQ(GetFocus(), panes[0]) << "held while the list is open";
    gFrameReleaseMouseReference(hold);
    EXPECT_EQ(GetFocus(), sField);
    EXPECT_EQ(hook->FocusReferenceWindow(), nullptr);
    // A field tells the mode through the frame's hook too.
    EXPECT_TRUE(gFrameRememberFocusWindow(sField));
    EXPECT_EQ(hook->FocusReferenceWindow(), sField);
    Drain();
    EXPECT_EQ(hook->FocusReferenceWindow(), nullptr);
}

TEST_F(MDIReferenceModeTest, ControlMetricsMeasureInAHiddenFrameWindowOnceTheFrameRegisteredIt) {
    auto* metrics = new XWinControlMetric;
    LOGFONTW description = HostNonClientFont(THostNonClientFont::kMessage);
    HFONT font = CreateFontIndirectW(&description);
    float insets[4] = {};
    float line = 0;
    float left = -1;
    metrics->GetFontMetrics(font, false, insets, &line, nullptr, &left, nullptr);
    EXPECT_EQ(metrics->FramedMeasures(), 1);
    EXPECT_GT(line, 0);
    EXPECT_GE(left, 0);
    EXPECT_GT(insets[0], 0);
    metrics->Release();
    DeleteObject(font);
}

TEST_F(MDIReferenceModeTest, TheFramesCaptionMovesTheFrameWhileTheDialogStaysActive) {
    StartMode();
    // The dialog would lose its active look while the frame moves: it keeps it.
    struct XLosesLook final : XBase<TInterfaceList<IWindowProc>> {
        HWND dialog = nullptr;
        int32_t WindowProc(HWND, uint32_t message, WPARAM, LPARAM, LRESULT*,
                           TWindowProcContext*) override {
            if (message == kWMEnterSizeMove) SendMessageW(dialog, kWMNCActivate, 0, 0);
            return kWindowProcPass;
        }
    };
    auto* watcher = new XLosesLook;
    watcher->dialog = dialog;
    TempRef<IWindowProcRegistration> registration(static_cast<IWindowProcRegistration*>(
        frame->AcquireInterface(IID_IWindowProcRegistration)));
    const uint32_t messages[] = {kWMEnterSizeMove};
    registration->Register(watcher, false, messages, 1);
    RECT before;
    GetWindowRect(frame->FrameWindow(), &before);
    const POINT grab{before.left + 200, before.top + GetSystemMetrics(kSMCxFrame) +
                                            GetSystemMetrics(kSMCyCaption) / 2};
    Press(grab);
    MoveTo({grab.x + 10, grab.y + 20});
    Release({grab.x + 30, grab.y + 40});
    Drain();
    RECT after;
    GetWindowRect(frame->FrameWindow(), &after);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 40);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_TRUE(HasActiveCaption(dialog));
    EXPECT_FALSE(gMouseHookService->CurrentReferenceHook()->IsMoving());
    registration->Unregister(watcher);
    watcher->Release();
    // Without the mode the same message takes the dialog's active look away.
    mode->Unhook();
    SendMessageW(dialog, kWMNCActivate, 0, 0);
    EXPECT_FALSE(HasActiveCaption(dialog));
}

TEST_F(MDIReferenceModeTest, WithoutAModalDialogOnlyTheClientAndDocumentsRefuseActivation) {
    DestroyWindow(dialog);
    dialog = nullptr;
    EnableWindow(frame->FrameWindow(), true);
    StartMode();
    XMDIMouseReferenceHook* hook = gMouseHookService->CurrentReferenceHook();
    EXPECT_FALSE(hook->HasDialogHook());
    const WPARAM top = reinterpret_cast<WPARAM>(frame->FrameWindow());
    const LPARAM click = static_cast<LPARAM>(kWMLButtonDown) << 16 | 1;
    EXPECT_NE(SendMessageW(frame->FrameWindow(), kWMMouseActivate, top, click), kMANoActivate);
    EXPECT_EQ(SendMessageW(frame->ClientWindow(), kWMMouseActivate, top, click), kMANoActivate);
    EXPECT_EQ(SendMessageW(documents[0]->WinWindow(), kWMMouseActivate, top, click), kMANoActivate);
    EXPECT_EQ(ActiveDocument(), documents[1]->WinWindow());
    // A button going down in the client brings the document window under it to the top,
    // without activating it.
    RECT placeOfA;
    GetWindowRect(documents[0]->WinWindow(), &placeOfA);
    POINT inA{placeOfA.left + 30, placeOfA.top + 60};
    ScreenToClient(frame->ClientWindow(), &inA);
    EXPECT_EQ(SendMessageW(frame->ClientWindow(), kWMParentNotify, kWMLButtonDown,
                           static_cast<LPARAM>(inA.y) << 16 | inA.x),
              0);
    EXPECT_EQ(GetWindow(frame->ClientWindow(), kGWChild), documents[0]->WinWindow());
    EXPECT_EQ(ActiveDocument(), documents[1]->WinWindow());
    // The frame was not enabled by the mode, so its end leaves it enabled; the document window
    // active at the start comes to the top again.
    mode->Unhook();
    EXPECT_TRUE(IsWindowEnabled(frame->FrameWindow()));
    EXPECT_EQ(GetWindow(frame->ClientWindow(), kGWChild), documents[1]->WinWindow());
    EXPECT_EQ(ActiveDocument(), documents[1]->WinWindow());
}

} // namespace

} // namespace WinMDIReferenceModeTests
