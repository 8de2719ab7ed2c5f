/*
 * Keeps the reference count, interface answers and owner link of a window's back buffer, while its
 * redraw requests draw nothing.
 */
#include "platform/win/back_buffer.h"

XWinBackBuffer* XWinBackBuffer::Create(CWinWindowBehavior* owner) {
    return new XWinBackBuffer(owner);
}

IVLUnknown* XWinBackBuffer::AcquireInterface(const TGUID& iid) {
    // Both ids get the same pointer with one more count, which the caller must release.
    if (iid == IID_IVLUnknown || iid == Sorvex::Win::IID_IRequestRedraw) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XWinBackBuffer::AddRef() {
    return ++refCount;
}

int32_t XWinBackBuffer::Release() {
    // Copied first, because the member is gone once the object deletes itself.
    const int32_t count = --refCount;
    if (count == 0) delete this;
    return count;
}

// Drawing into the buffer comes with the buffer itself.
void XWinBackBuffer::RequestRedraw(const RECT*) {}

void XWinBackBuffer::RequestRedraw(HRGN) {}

void XWinBackBuffer::ScrollRedraw(const RECT*, int32_t, int32_t) {}

void XWinBackBuffer::Detach() {
    owner = nullptr;
}
