// What a window does with the messages its procedure leaves to the default: creation and texts,
// the client area inside the frame, move and size notices, painting and erasing, closing, and
// the mouse messages that a child hands on to its parent.
#include <algorithm>

#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_messages.h"
#include "host/window/screens.h"
#include "host/window/window_frame.h"
#include "host/window/window_backend.h"
#include "host/window/window_cursors.h"
#include "host/window/window_state.h"

using namespace HostWindow;

namespace {

RECT ClientInside(HWND handle, const RECT& frame) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    return w ? FrameClient(WindowFrameLayout(w->style, w->exStyle, w->id), frame) : frame;
}

int32_t HitTest(HWND handle, POINT at) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) return kHTNowhere;
    const POINT origin = WindowOriginOnScreen(w);
    const int32_t dx = origin.x - w->window.left;
    const int32_t dy = origin.y - w->window.top;
    return FrameHitTest(WindowFrameLayout(w->style, w->exStyle, w->id), Offset(w->window, dx, dy),
                        Offset(w->client, dx, dy), at, w->style & kWSMaximize);
}

HWND ParentOfChild(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !(w->style & kWSChild) || !w->parent || w->parent == Desktop()) return nullptr;
    return w->parent->handle;
}

LRESULT EraseBackground(HWND handle, HDC context) {
    uintptr_t brush;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || !context || !w->windowClass) return 0;
        brush = reinterpret_cast<uintptr_t>(w->windowClass->description.hbrBackground);
    }
    // Only system colours can be drawn here; other brushes belong to the drawing layer above.
    if (brush == 0 || brush > kLargestSystemColor + 1) return 0;
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (!graphics) return 0;
    RECT client;
    GetClientRect(handle, &client);
    const auto fill =
        HostGraphics::TBrush::Solid(HostSystemColorArgb(static_cast<int32_t>(brush - 1)));
    graphics->FillRectangle(
        fill, {0.0f, 0.0f, static_cast<float>(client.right), static_cast<float>(client.bottom)});
    graphics->Flush();
    return 1;
}

// The window drawn into a context instead of the screen: its background, its client through
// WM_PRINTCLIENT and, with kPRFChildren, its visible children (bottom first) each through a
// context of its own that starts at the child's client origin and is clipped to it.
LRESULT Print(HWND handle, HDC context, uintptr_t flags) {
    if (!context) return 0;
    if ((flags & kPRFCheckVisible) && !IsWindowVisible(handle)) return 0;
    if (flags & kPRFEraseBkgnd)
        SendMessageW(handle, kWMEraseBkgnd, reinterpret_cast<WPARAM>(context), 0);
    if (flags & kPRFClient)
        SendMessageW(handle, kWMPrintClient, reinterpret_cast<WPARAM>(context),
                     static_cast<LPARAM>(flags));
    if (!(flags & kPRFChildren)) return 0;
    for (HWND child = GetWindow(GetWindow(handle, kGWChild), kGWHwndLast); child;
         child = GetWindow(child, kGWHwndPrev)) {
        if (!IsWindowVisible(child)) continue;
        POINT at{0, 0};
        MapWindowPoints(child, handle, &at, 1);
        RECT client;
        GetClientRect(child, &client);
        HostGraphics::TDeviceContext inner = *context;
        inner.originX += at.x;
        inner.originY += at.y;
        inner.clip.Combine(HostGraphics::TRegion(HostGraphics::TRect{inner.originX, inner.originY,
                                                                     client.right, client.bottom}),
                           HostGraphics::TCombineMode::kIntersect);
        if (inner.clip.IsEmpty()) continue;
        SendMessageW(child, kWMPrint, reinterpret_cast<WPARAM>(&inner),
                     static_cast<LPARAM>(flags & ~kPRFCheckVisible));
    }
    return 0;
}

uintptr_t SizeKind(HWND handle) {
    const auto style = static_cast<uint32_t>(GetWindowLongPtrW(handle, kGWLStyle));
    if (style & kWSMinimize) return kSizeMinimized;
    if (style & kWSMaximize) return kSizeMaximized;
    return kSizeRestored;
}

} // namespace

LRESULT DefWindowProcW(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
    bool handled;
    const LRESULT answer = DefaultFrameMessage(handle, message, wParam, lParam, &handled);
    if (handled) return answer;
    switch (message) {
    case kWMNCCreate: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create && create->lpszName) {
            std::lock_guard<std::recursive_mutex> hold(Lock());
            if (TWindow* w = Find(handle)) w->text = create->lpszName;
        }
        return 1;
    }
    case kWMNCCalcSize: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (rect) *rect = ClientInside(handle, *rect);
        return 0;
    }
    case kWMSetText: {
        bool topLevel = false;
        {
            std::lock_guard<std::recursive_mutex> hold(Lock());
            TWindow* w = Find(handle);
            if (!w) return 0;
            const auto* text = reinterpret_cast<const char16_t*>(lParam);
            w->text = text ? text : u"";
            topLevel = w->parent == Desktop();
        }
        // A caption shows the text, and the display shows a top-level's text as its title.
        RepaintFrame(handle);
        if (topLevel) HostWindowBackEnd().TopLevelChanged(handle);
        return 1;
    }
    case kWMGetText: {
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || wParam == 0) return 0;
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return 0;
        const size_t count = std::min<size_t>(w->text.size(), wParam - 1);
        std::copy_n(w->text.begin(), count, buffer);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case kWMGetTextLength: {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case kWMWindowPosChanged: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return 0;
        if (!(pos->flags & kSWPNoClientMove)) {
            POINT at;
            {
                std::lock_guard<std::recursive_mutex> hold(Lock());
                TWindow* w = Find(handle);
                if (!w) return 0;
                at = {w->client.left, w->client.top};
            }
            SendMessageW(handle, kWMMove, 0, PackWords(at.x, at.y));
        }
        if (!(pos->flags & kSWPNoClientSize)) {
            RECT client;
            GetClientRect(handle, &client);
            SendMessageW(handle, kWMSize, SizeKind(handle), PackWords(client.right, client.bottom));
        }
        return 0;
    }
    case kWMEraseBkgnd:
        return EraseBackground(handle, reinterpret_cast<HDC>(wParam));
    case kWMPrint:
        return Print(handle, reinterpret_cast<HDC>(wParam), static_cast<uintptr_t>(lParam));
    case kWMPaint: {
        PAINTSTRUCT paint;
        if (BeginPaint(handle, &paint)) EndPaint(handle, &paint);
        return 0;
    }
    case kWMClose:
        DestroyWindow(handle);
        return 0;
    case kWMNCHitTest:
        return HitTest(handle, {LowWord(static_cast<uintptr_t>(lParam)),
                                HighWord(static_cast<uintptr_t>(lParam))});
    case kWMSetCursor: {
        // A child's parent decides first; in the client area the class cursor is set, on the
        // sizing borders the sizing cursors, and elsewhere on the frame (caption, menu bar) the
        // arrow, so that a cursor set over another window does not stay there.
        if (HWND parent = ParentOfChild(handle))
            if (SendMessageW(parent, kWMSetCursor, wParam, lParam)) return 1;
        const int32_t hit = LowWord(static_cast<uintptr_t>(lParam));
        HCURSOR cursor = nullptr;
        if (hit == kHTClient) {
            cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(handle, kGCLHCursor));
        } else if (hit > kHTClient) {
            // The sizing borders show which way they size.
            uint16_t shape = kIDCArrow;
            switch (hit) {
            case kHTLeft:
            case kHTRight:
                shape = kIDCSizeWE;
                break;
            case kHTTop:
            case kHTBottom:
                shape = kIDCSizeNS;
                break;
            case kHTTopLeft:
            case kHTBottomRight:
                shape = kIDCSizeNWSE;
                break;
            case kHTTopRight:
            case kHTBottomLeft:
                shape = kIDCSizeNESW;
                break;
            default:
                break;
            }
            cursor = LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{shape}));
        }
        if (cursor) SetCursor(cursor);
        return 0;
    }
    case kWMMouseActivate:
        if (HWND parent = ParentOfChild(handle))
            if (const LRESULT answer = SendMessageW(parent, kWMMouseActivate, wParam, lParam))
                return answer;
        return kMAActivate;
    case kWMContextMenu:
    case kWMMouseWheel:
        if (HWND parent = ParentOfChild(handle))
            return SendMessageW(parent, message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}
