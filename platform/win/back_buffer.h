// XWinBackBuffer: the off-screen picture of a window's client area, into which the window's view
// and everything inside it are drawn, and the redraw requests that collect what must be drawn
// again. Only what the window behaviour uses so far.
#pragma once

#include "core/kernel/interfaces.h"
#include "platform/host/window/window_types.h"

#include <cstdint>

class CWinWindowBehavior;

namespace Sorvex::Win {

// {142EFF42-8650-4F40-A8F9-8BD020FFEDA9}
inline constexpr TGUID IID_IRequestRedraw = {
    0x142EFF42, 0x8650, 0x4F40, {0xA8, 0xF9, 0x8B, 0xD0, 0x20, 0xFF, 0xED, 0xA9}};

// Requests to draw parts of a buffered window again, in the buffer owner's client pixels.
class IRequestRedraw : public IVLUnknown {
public:
    virtual void RequestRedraw(const RECT* rect) = 0;
    virtual void RequestRedraw(HRGN region) = 0;
    virtual void ScrollRedraw(const RECT* rect, int32_t dx, int32_t dy) = 0;

protected:
    ~IRequestRedraw() = default;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IRequestRedraw>) {
    return Sorvex::Win::IID_IRequestRedraw;
}

class XWinBackBuffer : public Sorvex::Win::IRequestRedraw {
public:
    // A buffer for the behaviour's window (count 1).
    static XWinBackBuffer* Create(CWinWindowBehavior* owner);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    void RequestRedraw(const RECT* rect) override;
    void RequestRedraw(HRGN region) override;
    void ScrollRedraw(const RECT* rect, int32_t dx, int32_t dy) override;
    // The owner goes: nothing is drawn for it any more.
    void Detach();

private:
    explicit XWinBackBuffer(CWinWindowBehavior* o) : owner(o) {}
    virtual ~XWinBackBuffer() = default;

    CWinWindowBehavior* owner;
    int32_t refCount = 1;
};
