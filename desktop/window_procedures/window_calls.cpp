#include "desktop/window_procedures/window_calls.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "graphics/gdiplus/window_invalidation.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The whole message range of PeekMessage.
constexpr uint32_t kAllMessages = 0;

// Takes the run permission from the running thread when it is a program thread other than the
// main one; answers the suspended thread, or null.
CThread* SuspendWorker() {
    if (!gLoom) return nullptr;
    CThread* running = gLoom->ThisThread();
    if (!running || running == gLoom->MainThread()) return nullptr;
    return gLoom->SuspendRunPermission();
}

// The end of a bracket: the suspended thread takes the permission back (and with it an
// exception stored for it); any other raises the running thread's stored exception.
void EndBracket(CThread* suspended) {
    if (suspended)
        gLoom->ResumeRunPermission(suspended);
    else if (gLoom)
        gLoom->RaisePendingException();
}

// The end of a bracket whose call threw: the permission comes back and the call's exception
// goes on; an exception stored for the thread meanwhile stays stored for later.
void EndBracketQuietly(CThread* suspended) {
    if (!suspended) return;
    try {
        gLoom->ResumeRunPermission(suspended);
    } catch (CException* pending) {
        suspended->SaveException(pending);
        pending->Release();
    }
}

// Runs the call with the run permission given up on a program thread that is not the main one.
// Every bracket resumes the permission when the call throws: a thread left without it would
// run program code beside the holder.
template <typename Call>
auto Bracketed(Call call) {
    CThread* suspended = SuspendWorker();
    decltype(call()) result;
    try {
        result = call();
    } catch (...) {
        EndBracketQuietly(suspended);
        throw;
    }
    EndBracket(suspended);
    return result;
}

// Runs the call on the main thread (at once there, or without a loom) and answers its result.
template <typename Call>
uintptr_t OnMainThread(Call call) {
    TUIOperation operation = [](uintptr_t argument) -> uintptr_t {
        return (*reinterpret_cast<Call*>(argument))();
    };
    return RunOnMainThread(operation, reinterpret_cast<uintptr_t>(&call));
}

// A send from the main thread is marked for the loom while it lasts.
template <typename Call>
LRESULT SendBracketed(Call call) {
    CLoom::AboutToSendMessage();
    try {
        const LRESULT result = call();
        CLoom::AfterSendMessage();
        return result;
    } catch (...) {
        CLoom::AfterSendMessage();
        throw;
    }
}

} // namespace

// ---- messages ----

LRESULT VHSendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return SendBracketed([&] { return SendMessageW(window, message, wParam, lParam); });
}

LRESULT VHSendMessageW(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return SendBracketed([&] { return SendMessageW(window, message, wParam, lParam); });
}

BOOL VHPostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(window, message, wParam, lParam);
}

BOOL VHPeekMessage(MSG* message, HWND window, uint32_t first, uint32_t last, uint32_t remove) {
    return PeekMessageW(message, window, first, last, remove);
}

// ---- calls in the run-permission bracket ----

int32_t VHGetWindowTextLength(HWND window) {
    return Bracketed([&] { return GetWindowTextLengthW(window); });
}

CStr* VHGetWindowText(HWND window, CStr* text) {
    CStr* made = text ? nullptr : new CStr;
    CStr* out = text ? text : made;
    try {
        const int32_t length = Bracketed([&] { return GetWindowTextLengthW(window); });
        if (length > 0) {
            std::vector<char16_t> buffer(static_cast<size_t>(length) + 1);
            const int32_t count =
                Bracketed([&] { return GetWindowTextW(window, buffer.data(), length + 1); });
            if (count > 0) {
                out->Set(buffer.data(), std::min(count, length) * 2, kStrEncodingUTF16);
                return out;
            }
        }
        out->Set(u"", 0, kStrEncodingUTF16);
        return out;
    } catch (...) {
        if (made) made->Release();
        throw;
    }
}

int32_t VHSetWindowLong(HWND window, int32_t index, int32_t value) {
    return Bracketed([&] { return SetWindowLongW(window, index, value); });
}

int32_t VHGetWindowLong(HWND window, int32_t index) {
    return Bracketed([&] { return GetWindowLongW(window, index); });
}

BOOL VHGetWindowRect(HWND window, RECT* rect) {
    return Bracketed([&] { return GetWindowRect(window, rect); });
}

BOOL VHGetClientRect(HWND window, RECT* rect) {
    return Bracketed([&] { return GetClientRect(window, rect); });
}

BOOL VHEnableWindow(HWND window, bool enable) {
    return Bracketed([&] { return EnableWindow(window, enable ? 1 : 0); });
}

BOOL VHInvalidateRect(HWND window, const RECT* rect, bool erase) {
    return Bracketed([&] { return InvalidateRect(window, rect, erase ? 1 : 0); });
}

BOOL VHInvalidateRgn(HWND window, HRGN region, bool erase) {
    return Bracketed([&] { return InvalidateRgn(window, region, erase ? 1 : 0); });
}

void VHInvalidateDeep(HWND window, const RECT* rect, HRGN region, bool eraseNow) {
    Bracketed([&] {
        Sorvex::Win::HostInvalidateDeep(window, rect, region, eraseNow);
        return 0;
    });
}

namespace {
// The display focuses invalidate through the window layer, which gives the run permission up
// while the windows work.
struct TInstallInvalidateDeep {
    TInstallInvalidateDeep() { Sorvex::Win::gInvalidateDeep = VHInvalidateDeep; }
} sInstallInvalidateDeep;
} // namespace

BOOL VHMoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    return Bracketed([&] { return MoveWindow(window, x, y, width, height, repaint ? 1 : 0); });
}

BOOL VHDrawMenuBar(HWND window) {
    return Bracketed([&] { return DrawMenuBar(window); });
}

BOOL VHRemoveMenu(HMENU menu, uint32_t position, uint32_t flags) {
    return Bracketed([&] { return RemoveMenu(menu, position, flags); });
}

// ---- calls on the main thread ----

void VHDestroyWindow(HWND window) {
    if (!window) return;
    OnMainThread([window]() -> uintptr_t {
        if (IsWindow(window)) DestroyWindow(window);
        return 0;
    });
}

HWND VHSetParent(HWND child, HWND newParent) {
    if (!child) return nullptr;
    return reinterpret_cast<HWND>(OnMainThread(
        [&]() -> uintptr_t { return reinterpret_cast<uintptr_t>(SetParent(child, newParent)); }));
}

BOOL VHShowWindow(HWND window, int32_t command) {
    return static_cast<BOOL>(OnMainThread(
        [&]() -> uintptr_t { return static_cast<uintptr_t>(ShowWindow(window, command)); }));
}

HWND VHGetParent(HWND window) {
    if (!window) return nullptr;
    return reinterpret_cast<HWND>(OnMainThread(
        [&]() -> uintptr_t { return reinterpret_cast<uintptr_t>(GetParent(window)); }));
}

bool VHSetWindowPos(const TSetWindowPosPB* p) {
    if (!p) return false;
    return OnMainThread([p]() -> uintptr_t {
               return SetWindowPos(p->window, p->insertAfter, p->x, p->y, p->width, p->height,
                                   p->flags) != 0;
           }) != 0;
}

HWND VHSetCapture(HWND window) {
    if (!window) return nullptr;
    return reinterpret_cast<HWND>(OnMainThread(
        [&]() -> uintptr_t { return reinterpret_cast<uintptr_t>(SetCapture(window)); }));
}

bool VHReleaseCapture() {
    return OnMainThread([]() -> uintptr_t { return ReleaseCapture() != 0; }) != 0;
}

HWND VHSetFocus(HWND window) {
    if (!window) return nullptr;
    return reinterpret_cast<HWND>(
        OnMainThread([&]() -> uintptr_t { return reinterpret_cast<uintptr_t>(SetFocus(window)); }));
}

// ---- preemptive sections ----

namespace {

// The end of a preemptive section: the thread's queued messages go, then the permission comes
// back. While an exception unwinds, one stored for the thread stays stored.
void EndSection(CThread* suspended) {
    if (suspended) {
        // Paints and timers are made afresh while their windows need them: taking one does not
        // remove it, so the discarding stops there.
        MSG discarded;
        while (PeekMessageW(&discarded, nullptr, kAllMessages, kAllMessages, kPMRemove))
            if (discarded.message == kWMPaint || discarded.message == kWMTimer) break;
    }
    if (std::uncaught_exceptions() > 0)
        EndBracketQuietly(suspended);
    else
        EndBracket(suspended);
}

} // namespace

TPreemptiveSectionWithUI::TPreemptiveSectionWithUI() : suspended(SuspendWorker()) {}

TPreemptiveSectionWithUI::~TPreemptiveSectionWithUI() noexcept(false) {
    EndSection(suspended);
}

TPreemptiveSectionIndirectWithUI::TPreemptiveSectionIndirectWithUI(CThread** s) : slot(s) {
    // Without a slot the suspended thread would be lost: the permission stays.
    if (slot) *slot = SuspendWorker();
}

TPreemptiveSectionIndirectWithUI::~TPreemptiveSectionIndirectWithUI() noexcept(false) {
    CThread* thread = slot ? *slot : nullptr;
    if (slot) *slot = nullptr;
    EndSection(thread);
}

// ---- pointer-sized window values ----

LONG_PTR VHSetWindowLongPtr(HWND window, int32_t index, LONG_PTR value) {
    return Bracketed([&] { return SetWindowLongPtrW(window, index, value); });
}

LONG_PTR VHGetWindowLongPtr(HWND window, int32_t index) {
    return Bracketed([&] { return GetWindowLongPtrW(window, index); });
}
