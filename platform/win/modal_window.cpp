/*
 * Poses a window over a host popup, runs it in a modal loop and returns the answer that ended it.
 * The host window's user data leads its procedure back to the posed window, and a click, a close,
 * a key or EndModal records the answer there; the loop sees that record and stops. Scripted
 * answers, and the default answer of a headless run, skip the loop. PoseModalWindow must come
 * before ShowModal, which closes the window on its way out, so a window is posed anew for each
 * showing.
 */
#include "platform/win/modal_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "platform/host/message_numbers.h"
#include "platform/host/virtual_keys.h"
#include "platform/host/window/controls/control_messages.h"
#include "platform/host/window/headless.h"
#include "platform/host/window/modal_loop.h"
#include "platform/host/window/window_calls.h"
#include "platform/win/input_state.h"
#include "runtime/loom.h"
#include "runtime/main_event_loop.h"
#include "ui/window.h"

#include <deque>
#include <mutex>

namespace {

constexpr char16_t kModalWindowClass[] = u"SorvexModalWindow";

// A posed window: its host window goes when it closes.
class CModalHostWindow final : public CWindow {
public:
    explicit CModalHostWindow(uint32_t id) : windowId(id) {}
    // The handle is taken out of the window and the user data cleared before DestroyWindow, so
    // messages sent during the destruction find no posed window and get default handling.
    void CloseWindow(int32_t how) override {
        HWND host = WinWindow();
        SetWinWindow(nullptr);
        if (host && IsWindow(host)) {
            SetWindowLongPtrW(host, kGWLUserData, 0);
            DestroyWindow(host);
        }
        CWindow::CloseWindow(how);
    }
    uint32_t WindowId() const { return windowId; }

    bool Ended() const { return ended; }
    int32_t Answer() const { return answer; }
    // The first answer stands: after End(6), an End(2) from a later click or close changes nothing
    // until Restart.
    void End(int32_t a) {
        if (ended) return;
        ended = true;
        answer = a;
    }
    // Starts a new posing: no answer yet.
    void Restart() {
        ended = false;
        answer = kModalCancelAnswer;
    }
    // 0 means that the key has no answer and passes on as an ordinary message. That is the start
    // value for Return, while Escape starts out cancelling.
    int32_t returnAnswer = 0;
    int32_t escapeAnswer = kModalCancelAnswer;

private:
    uint32_t windowId;
    bool ended = false;
    int32_t answer = kModalCancelAnswer;
};

// Guards the script, which ScriptModalAnswers fills and each ShowModal shortens by one answer.
std::mutex sScriptLock;
std::deque<int32_t> sScript;

// With an empty script the caller's answer is left untouched, so the cancelling value set
// beforehand remains.
bool TakeScriptedAnswer(int32_t* answer) {
    std::lock_guard<std::mutex> hold(sScriptLock);
    if (sScript.empty()) return false;
    *answer = sScript.front();
    sScript.pop_front();
    return true;
}

CModalHostWindow* PosedOf(HWND host) {
    return reinterpret_cast<CModalHostWindow*>(GetWindowLongPtrW(host, kGWLUserData));
}

// A button clicked in the window ends it with the button's id; closing it otherwise cancels.
LRESULT ModalWindowProc(HWND host, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // A control's notification has its window in lParam, which is 0 for menus and accelerators.
    // The high word of wParam is the notification code and the low word the button's id: with
    // wParam 6 the code is 0, a click, and the answer is 6.
    if (message == kWMCommand && lParam != 0 &&
        ((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF) == kBNClicked) {
        if (CModalHostWindow* window = PosedOf(host)) {
            window->End(static_cast<int32_t>(wParam & 0xFFFF));
            return 0;
        }
    }
    // The message is used up here because the default procedure would destroy the window at once;
    // ShowModal closes it after the loop instead.
    if (message == kWMClose) {
        if (CModalHostWindow* window = PosedOf(host)) {
            window->End(kModalCancelAnswer);
            return 0;
        }
    }
    return DefWindowProcW(host, message, wParam, lParam);
}

// The class is looked up first, so later posings reuse the one already registered.
void RegisterModalClass() {
    WNDCLASSEXW existing;
    if (GetClassInfoExW(gActInstance, kModalWindowClass, &existing)) return;
    TWndClassPB description;
    PrepareWNDCLASS(&description, nullptr, gActInstance);
    description.lpszClassName = kModalWindowClass;
    description.lpfnWndProc = &ModalWindowProc;
    if (!RegisterClassExW(&description)) ThrowError(kStatusRefused);
}

// The modal loop counts for the loom while it runs.
class TModalCount {
public:
    TModalCount() {
        if (gLoom) gLoom->SetModalLoops(static_cast<int8_t>(gLoom->ModalLoops() + 1));
    }
    ~TModalCount() {
        if (gLoom) gLoom->SetModalLoops(static_cast<int8_t>(gLoom->ModalLoops() - 1));
    }
    TModalCount(const TModalCount&) = delete;
    TModalCount& operator=(const TModalCount&) = delete;
};

} // namespace

CWindow* PoseModalWindow(uint32_t windowId) {
    RegisterModalClass();
    auto* window = new CModalHostWindow(windowId);
    HWND host = CreateWindowExW(0, kModalWindowClass, u"", kWSPopup | kWSCaption, 0, 0, 320, 120,
                                nullptr, nullptr, gActInstance, nullptr);
    if (!host) {
        window->Release();
        ThrowError(kStatusRefused);
    }
    window->SetWinWindow(host);
    // Messages sent while CreateWindowExW runs come before this line; they find null in the user
    // data and get default handling.
    SetWindowLongPtrW(host, kGWLUserData, reinterpret_cast<LONG_PTR>(window));
    return window;
}

void SetModalKeyAnswers(CWindow* window, int32_t returnAnswer, int32_t escapeAnswer) {
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (!posed) return;
    posed->returnAnswer = returnAnswer;
    posed->escapeAnswer = escapeAnswer;
}

void EndModal(CWindow* window, int32_t answer) {
    if (auto* posed = dynamic_cast<CModalHostWindow*>(window)) posed->End(answer);
}

// Replaces answers not yet used. After {1, 2} the next two calls of ShowModal return 1 and 2
// without showing their windows.
void ScriptModalAnswers(std::vector<int32_t> answers) {
    std::lock_guard<std::mutex> hold(sScriptLock);
    sScript.assign(answers.begin(), answers.end());
}

int32_t ShowModal(CWindow* window) {
    if (!window) ThrowError(kStatusMissing);
    HWND host = window->WinWindow();
    if (!host) ThrowError(kStatusMissing);
    // The extra reference keeps the window alive when closing it in the loop drops the others; its
    // state is still read afterwards.
    window->AddRef();
    TempRef<CWindow> hold(window);
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (posed) posed->Restart();
    // The count of closings taken here tells later whether the window was closed meanwhile: if it
    // still matches, ShowModal does the closing itself, otherwise the window is not closed a
    // second time.
    const int32_t closes = window->Closes();
    int32_t answer = kModalCancelAnswer;
    bool answered = TakeScriptedAnswer(&answer);
    // Headless, with no answer scripted and no input waiting, nobody could ever answer: the
    // window gives its default answer at once, as a headless message box does.
    MSG waiting;
    if (!answered && HostWindowsAreHeadless() &&
        !PeekMessageW(&waiting, nullptr, 0, 0, kPMNoRemove)) {
        answered = true;
        answer = posed && posed->returnAnswer != 0 ? posed->returnAnswer : kModalCancelAnswer;
    }
    if (answered) {
        if (window->Closes() == closes) window->CloseWindow(0);
        return answer;
    }
    window->SetModal(true);
    try {
        TModalCount counted;
        ShowWindow(host, kSWShow);
        SetFocus(host);
        THostModalLoop loop;
        loop.filterCode = kMSGFDialogBox;
        loop.source = host;
        loop.take = [posed](const MSG& message) {
            // The hooks get a copy of the message, and one that they take goes no further, not
            // even to the key answers below.
            TEventData event = message;
            if (TMainEventLoopHook::Filter(&event)) return true;
            // Return and Escape stand for the window's default and cancelling buttons.
            if (posed && message.message == kWMKeyDown) {
                const int32_t keyAnswer = message.wParam == kVKReturn   ? posed->returnAnswer
                                          : message.wParam == kVKEscape ? posed->escapeAnswer
                                                                        : 0;
                if (keyAnswer != 0) {
                    posed->End(keyAnswer);
                    return true;
                }
            }
            return false;
        };
        loop.ended = [&] {
            // Any one of these ends the loop: a recorded answer, a closing counted since the
            // start, or a host window destroyed by other means.
            return (posed && posed->Ended()) || window->Closes() != closes || !IsWindow(host);
        };
        RunHostModalLoop(loop);
    } catch (...) {
        window->SetModal(false);
        if (window->Closes() == closes) window->CloseWindow(0);
        throw;
    }
    window->SetModal(false);
    // A window that went away without a recorded answer leaves the cancelling value in place.
    if (posed && posed->Ended()) answer = posed->Answer();
    if (window->Closes() == closes) window->CloseWindow(0);
    return answer;
}
