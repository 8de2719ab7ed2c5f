// The back buffer of a double-buffered window: an off-screen bitmap of the client area into
// which the view and everything inside it draw, and from which the screen is refreshed. Drawing
// requests only collect an invalid region; one process-wide redraw scheduler renders the
// collected regions and copies the changed areas to the screen while the main thread fetches
// its next message. Overlays are pictures drawn on top of the buffered content on their way to
// the screen, so that showing, moving or hiding them never draws the content again.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/window_access.h"
#include "host/window/painting/window_icons.h" // HBITMAP
#include "host/window/window_types.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

class CView;
class CWinWindowBehavior;
class IFocus;

namespace Sorvex::Win {

// {142EFF42-8650-4F40-A8F9-8BD020FFEDA9}
inline constexpr TGUID IID_IRequestRedraw = {
    0x142EFF42, 0x8650, 0x4F40, {0xA8, 0xF9, 0x8B, 0xD0, 0x20, 0xFF, 0xED, 0xA9}};
// {C6A3F1A5-6235-48E3-A823-3070730DD012}
inline constexpr TGUID IID_IWinBackBuffer = {
    0xC6A3F1A5, 0x6235, 0x48E3, {0xA8, 0x23, 0x30, 0x70, 0x73, 0x0D, 0xD0, 0x12}};

// Asks for areas of a window (in its client pixels) to be drawn again later.
class IRequestRedraw : public IVLUnknown {
public:
    virtual void RequestRedraw(const RECT* rect) = 0;
    virtual void RequestRedraw(HRGN region) = 0;
    // Moves the pixels of `rect` by dx, dy and asks for what that uncovered.
    virtual void ScrollRedraw(const RECT* rect, int32_t dx, int32_t dy) = 0;

protected:
    ~IRequestRedraw() = default;
};

// A window's own back buffer, found through the window access of its view.
class IWinBackBuffer : public IVLUnknown {
public:
    // A request in the client pixels of `other` (a window inside the buffered one); 0 when the
    // buffer has no window, else 1.
    virtual int32_t RequestRedrawFrom(HWND other, const RECT* rect, HRGN region) = 0;
    virtual void ReleaseBitmap() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // An overlay drawn inside the back buffer (its interface `iid`, with a reference), or null.
    virtual IVLUnknown* CreateOverlay(CView* view, const TRect* area, IVLUnknown* painter,
                                      int32_t order, bool hidden, const TGUID& iid) = 0;

protected:
    ~IWinBackBuffer() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IRequestRedraw>) {
    return IID_IRequestRedraw;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWinBackBuffer>) {
    return IID_IWinBackBuffer;
}

// The back buffer of the window that shows the view (the first view up its chain with a platform
// window), with a reference; null when that window has none.
IWinBackBuffer* AcquireViewBackBuffer(CView* view);

// The program message that runs the redraw scheduler.
constexpr uint32_t kMsgRunRedrawScheduler = 0x8006;
// What counts as waiting input for the scheduler: keys, mouse moves and buttons, posted
// messages, timers, paint and hot keys.
constexpr uint32_t kRedrawInputWaiting = 0xBF;

class TRedrawScheduler;

} // namespace Sorvex::Win

class XWinBackBuffer;

class XWinBackBufferOverlay final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlay>> {
public:
    // A null view or events: 0x80041018; events without IViewOverlayEvents: the
    // missing-interface exception. Without `bounds` the overlay covers the view's size and
    // follows it.
    XWinBackBufferOverlay(XWinBackBuffer* buffer, CView* view, const TRect* bounds,
                          IVLUnknown* events, int32_t order, bool hidden);
    ~XWinBackBufferOverlay() override;

    // IViewOverlay: Refresh is the overlay's invalidation.
    void Refresh() override { Invalidate(); }
    void Hide() override;
    void Show() override;
    bool IsHidden() override { return hidden; }
    void Remove() override;

    // Marks the overlay's screen bounds for copying again.
    void Invalidate();
    // New bounds (null: the view's size at the origin); old and new screen bounds are marked.
    void SetBounds(const TRect* bounds) override;
    // Whether the buffer has a copy to the screen queued (false without a buffer).
    bool BufferBlitPending() const;
    // The overlay view's focus (with a reference), or null.
    IFocus* ViewFocus() const;

    // The bounds in the buffer owner's window pixels, rounded outwards and grown by 2.
    RECT ScreenBounds() const;
    int32_t Order() const { return order; }
    CView* View() const { return view; }
    Sorvex::IViewOverlayEvents* Events() const { return events; }
    const TRect& Bounds() const { return bounds; }
    bool FollowsView() const { return followsView; }
    // The buffer took the view's size again after a scroll.
    void FollowView();
    // The buffer is going: the overlay stays, unattached.
    void Orphan() { buffer = nullptr; }

private:
    void MarkIfVisible();

    XWinBackBuffer* buffer; // not counted; null once removed or orphaned
    int32_t order;
    CView* view = nullptr;                        // one reference
    TRect bounds;                                 // in the view's coordinates
    Sorvex::IViewOverlayEvents* events = nullptr; // one reference; null once removed
    bool hidden;
    bool followsView = false;
};

class XWinBackBuffer final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::Win::IRequestRedraw, Sorvex::Win::IWinBackBuffer,
                                 Sorvex::Win::IWinBufferInversion>> {
public:
    // A new buffer of the behaviour's window (one reference, the behaviour's).
    static XWinBackBuffer* Create(CWinWindowBehavior* owner);
    explicit XWinBackBuffer(CWinWindowBehavior* owner);
    ~XWinBackBuffer() override;

    // IRequestRedraw
    void RequestRedraw(const RECT* rect) override { InvalidateRect(rect, true); }
    void RequestRedraw(HRGN region) override { InvalidateRgn(region, true); }
    void ScrollRedraw(const RECT* rect, int32_t dx, int32_t dy) override;
    // IWinBackBuffer
    int32_t RequestRedrawFrom(HWND other, const RECT* rect, HRGN region) override;
    void ReleaseBitmap() override { ReleaseBitmap(false); }
    void Suspend() override;
    void Resume() override { suspended = false; }
    IVLUnknown* CreateOverlay(CView* view, const TRect* bounds, IVLUnknown* events, int32_t order,
                              bool hidden, const TGUID& iid) override;
    // IWinBufferInversion
    bool InvertPixels(HRGN region) override;

    // The behaviour is going: nothing is queued any more and the buffer has no owner.
    void Detach();

    // What an interactive focus of the owner's window invalidates or scrolls lands in the
    // buffer as redraw requests; the handler counts on the buffer.
    Sorvex::Win::IWinUpdateHandler* UpdateHandler() { return &updateHandler; }

    // What the behaviour uses while it paints and sizes.
    void EnsureBitmap(HDC reference, int16_t width, int16_t height);
    void EnsureBitmapForWindow();
    void SetSize(int16_t width, int16_t height);
    void ReleaseBitmap(bool alsoInvalid);
    void InvalidateRect(const RECT* rect, bool queue);
    void InvalidateRgn(HRGN region, bool queue);
    // Draws the invalid part of the bitmap with `view`. Whatever the view throws, the buffer
    // ends the rendering, releases its focus and keeps the area invalid (the exception goes on).
    void RenderPending(CView* view);
    // Copies the area of `region` (null: everything) to a paint context, overlays on top.
    void BlitToScreen(HDC context, HRGN region);
    // Copies what changed to the window, overlays composed in one copy.
    void FlushToScreen(HWND window);
    void ScrollBits(int32_t dx, int32_t dy, const RECT* rect);
    void ClearInvalid();
    void ClearScreenDirty();
    // Marks a part of the bitmap (window pixels) for copying and queues the copy.
    void MarkScreenDirty(const RECT& rect);
    // A display focus over `context` for the owner's view, clipped to `clip` (may be null),
    // device pixels moved by (-dx, -dy) first (with a reference).
    IFocus* CreateDCFocus(HDC context, HRGN clip, int32_t dx = 0, int32_t dy = 0);

    void InsertOverlay(XWinBackBufferOverlay* overlay);
    void TakeOverlay(XWinBackBufferOverlay* overlay);

    CWinWindowBehavior* Owner() const { return owner; }
    HWND OwnerWindow() const;
    CView* OwnerView() const;
    HDC MemoryDC() const { return memoryDC; }
    bool HasBitmap() const { return bitmap != nullptr; }
    int16_t Width() const { return width; }
    int16_t Height() const { return height; }
    const HostGraphics::TRegion& Invalid() const { return *invalid; }
    const RECT& ScreenDirty() const { return screenDirty; }
    bool HasInvalid() const { return hasInvalid; }
    bool RenderQueued() const { return renderQueued; }
    bool BlitQueued() const { return blitQueued; }
    bool Suspended() const { return suspended; }
    bool Rendering() const { return rendering; }
    const std::vector<XWinBackBufferOverlay*>& Overlays() const { return overlays; }
    bool HasScratch() const { return scratchBitmap != nullptr; }

private:
    friend class Sorvex::Win::TRedrawScheduler;
    class XUpdateHandler final : public Sorvex::Win::IWinUpdateHandler {
    public:
        explicit XUpdateHandler(XWinBackBuffer* b) : buffer(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return buffer->AcquireInterface(iid);
        }
        int32_t AddRef() override { return buffer->AddRef(); }
        int32_t Release() override { return buffer->Release(); }
        void InvalidatePixels(const RECT& rect) override { buffer->RequestRedraw(&rect); }
        void InvalidatePixelRegion(HRGN region) override { buffer->RequestRedraw(region); }
        void ScrollPixels(const RECT& rect, int32_t dx, int32_t dy) override {
            buffer->ScrollRedraw(&rect, dx, dy);
        }

    private:
        XWinBackBuffer* buffer;
    };
    void Queue(bool queue);
    void SetScratchSize(int32_t w, int32_t h);
    void FreeBitmap();
    // Draws the visible overlays meeting `area` with one focus made on the first.
    void DrawOverlays(HDC context, HRGN clip, const RECT& area, int32_t dx, int32_t dy);

    CWinWindowBehavior* owner;
    std::vector<XWinBackBufferOverlay*> overlays; // ascending order
    HDC memoryDC = nullptr;
    HBITMAP previousBitmap = nullptr;
    HBITMAP bitmap = nullptr;
    int16_t width = 0;
    int16_t height = 0;
    HRGN invalid = nullptr;
    RECT lastAdded{}; // the last rectangle added to `invalid`, inside it until it shrinks
    RECT screenDirty{};
    bool hasInvalid = false;
    bool renderQueued = false;
    bool blitQueued = false;
    bool suspended = false;
    bool rendering = false;
    HRGN renderClip = nullptr; // what the rendering under way draws, while it lasts
    HDC scratchDC = nullptr;
    HBITMAP scratchPreviousBitmap = nullptr;
    HBITMAP scratchBitmap = nullptr;
    int32_t scratchWidth = 0;
    int32_t scratchHeight = 0;
    XUpdateHandler updateHandler{this};
};

namespace Sorvex::Win {

// The one redraw scheduler of the process, made on first use on the thread that will fetch
// the messages (the main thread): buffers queued for rendering and for copying to the screen,
// worked off in a WH_GETMESSAGE hook as messages are fetched and, during modal scroll-bar
// loops, in a WH_MSGFILTER hook.
class TRedrawScheduler {
public:
    static TRedrawScheduler& Get();
    // The scheduler, or null before its first use.
    static TRedrawScheduler* Existing();
    // Removes both hooks and forgets both lists (the next use makes a new scheduler).
    static void End();

    void ScheduleRender(XWinBackBuffer* buffer);
    void ScheduleBlit(XWinBackBuffer* buffer);
    void Unschedule(XWinBackBuffer* buffer, bool render);
    // Makes sure a message retrieval follows.
    void PostRedrawRequest();
    // Renders one buffer (all with `all`), then copies the finished ones to the screen.
    void Process(bool all);
    void InstallFilterHook();

    const std::vector<XWinBackBuffer*>& RenderList() const { return renderList; }
    const std::vector<XWinBackBuffer*>& BlitList() const { return blitList; }
    bool Posted() const { return posted; }
    bool HasFilterHook() const { return filterHook != nullptr; }
    uint32_t MainThreadId() const { return mainThreadId; }

private:
    TRedrawScheduler();
    ~TRedrawScheduler();
    static LRESULT MessageHook(int32_t code, WPARAM wParam, LPARAM lParam);
    static LRESULT FilterHook(int32_t code, WPARAM wParam, LPARAM lParam);
    static void RunHooked(bool all);

    std::vector<XWinBackBuffer*> renderList;
    std::vector<XWinBackBuffer*> blitList;
    HHOOK messageHook = nullptr;
    HHOOK filterHook = nullptr;
    bool posted = false;
    bool processing = false;
    uint32_t mainThreadId = 0;
};

// Over a view's hierarchy, every view with a back buffer of its own gives up its bitmap, is
// suspended or resumed, or draws its whole buffer again (what it shows is drawn with something
// that changed); the views below such a view are not visited.
void ReleaseBackBuffers(CView* view);
void SuspendBackBuffers(CView* view);
void ResumeBackBuffers(CView* view);
void RedrawBackBuffers(CView* view);

} // namespace Sorvex::Win
