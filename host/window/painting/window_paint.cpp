// Painting: update regions and their invalidation, the paint messages they lead to, and the
// device contexts over a window's part of its top-level surface.
#include <algorithm>
#include <cstring>
#include <utility>

#include "host/messages/message_queue.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_backend.h"
#include "host/window/window_state.h"

using HostGraphics::TBitmap;
using HostGraphics::TCombineMode;
using HostGraphics::TDeviceContext;
using HostGraphics::TRegion;

namespace HostWindow {

namespace {

// The most device contexts handed out and not yet released.
constexpr size_t kMaxContexts = 10000;

// The window is kept as a handle, not a pointer, so that a window destroyed while the context is
// still out is simply not found later. It is null for a context of the screen.
struct TContextRecord {
    std::unique_ptr<TDeviceContext> context;
    HWND window = nullptr;
};

// Keyed by the address of the context each record owns. The map takes no lock itself; the public
// calls below hold Lock() around their use of it.
std::unordered_map<HDC, TContextRecord>& Contexts() {
    static auto* contexts = new std::unordered_map<HDC, TContextRecord>;
    return *contexts;
}

// `client` is in the parent's client coordinates; the result starts at (0, 0), as the window's own
// client points do.
RECT WholeClient(const TWindow* w) {
    return {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
}

// Leaves out of `visible` (top-level surface pixels) the siblings above the window and above
// each of its ancestors, wherever that window clips its siblings. Top-levels are not clipped by
// each other: each has a surface of its own, which must hold all of it when the one above goes.
void ExcludeSiblingsAbove(TWindow* w, const POINT& topAt, TRegion* visible) {
    // Climbs from the window to the child just below its top-level, because a sibling of an
    // ancestor can cover the window too. The top-level itself is not examined.
    for (TWindow* level = w; level->parent && level->parent != Desktop(); level = level->parent) {
        // Goes on to the next level instead of stopping: an ancestor further up may clip its
        // siblings even if this window does not.
        if (!(level->style & kWSClipSiblings)) continue;
        // Sibling rectangles are relative to the parent's client area. With that area at (108,
        // 130) on the screen and the top-level at (100, 100), a sibling at (10, 10) lies at (18,
        // 40) on the surface.
        const POINT parentAt = ClientOriginOnScreen(level->parent);
        for (TWindow* sibling : level->parent->children) {
            // The list runs from the topmost down, so the siblings before this one are those above
            // it.
            if (sibling == level) break;
            if (sibling->style & kWSVisible)
                visible->Combine(TRegion(ToRect(Offset(sibling->window, parentAt.x - topAt.x,
                                                       parentAt.y - topAt.y))),
                                 TCombineMode::kExclude);
        }
    }
}

// The part of the top-level surface that the window's client may touch, in surface pixels.
TRegion VisibleClient(TWindow* w, POINT* origin) {
    // Starts with the window's whole client area, cuts it to the client area of each ancestor
    // below the desktop, then takes out covering siblings and, where the style asks for it,
    // visible children. `origin` receives the client's top left on the surface.
    TWindow* top = TopLevelOf(w);
    const POINT topAt = WindowOriginOnScreen(top);
    const POINT at = ClientOriginOnScreen(w);
    *origin = {at.x - topAt.x, at.y - topAt.y};
    TRegion visible(ToRect(Offset(WholeClient(w), origin->x, origin->y)));
    for (TWindow* up = w->parent; up && up != Desktop(); up = up->parent) {
        const POINT upAt = ClientOriginOnScreen(up);
        visible.Combine(
            TRegion(ToRect(Offset(WholeClient(up), upAt.x - topAt.x, upAt.y - topAt.y))),
            TCombineMode::kIntersect);
    }
    ExcludeSiblingsAbove(w, topAt, &visible);
    // Children of a window that clips its children are left out.
    if (w->style & kWSClipChildren)
        for (TWindow* child : w->children)
            if (child->style & kWSVisible)
                visible.Combine(
                    TRegion(ToRect(Offset(child->window, at.x - topAt.x, at.y - topAt.y))),
                    TCombineMode::kExclude);
    return visible;
}

// Makes a context and registers it. `update`, when given, is in client points and narrows the
// clip. Without a window the context gets no surface and an empty clip. Answers null once the
// limit is reached.
HDC NewContext(TWindow* w, const TRegion* update) {
    if (Contexts().size() >= kMaxContexts) return nullptr;
    auto context = std::make_unique<TDeviceContext>();
    if (w) {
        TWindow* top = TopLevelOf(w);
        POINT origin;
        context->clip = VisibleClient(w, &origin);
        // Shared ownership: if a resize gives the window a new surface, this context goes on
        // drawing into the old one, which stays alive until the context is released.
        context->surface = top->surface;
        context->originX = origin.x;
        context->originY = origin.y;
        if (update) {
            // Works on a copy, since BeginPaint still needs the region in client points for
            // rcPaint.
            TRegion area = *update;
            area.Translate(origin.x, origin.y);
            context->clip.Combine(area, TCombineMode::kIntersect);
        }
    } else {
        context->clip = TRegion();
    }
    HDC handle = context.get();
    Contexts()[handle] = {std::move(context), w ? w->handle : nullptr};
    return handle;
}

// Ends a context; answers its top-level and the pixels it could have changed.
bool DropContext(HDC handle, HWND* topLevel, RECT* area) {
    const auto at = Contexts().find(handle);
    if (at == Contexts().end()) return false;
    *topLevel = nullptr;
    // If the window is gone, `topLevel` stays null and `area` untouched, which tells ReleaseDC
    // that there is nothing to report. The clip's bounds must be read before the record is erased.
    if (TWindow* w = Find(at->second.window)) {
        *topLevel = TopLevelOf(w)->handle;
        *area = FromRect(at->second.context->clip.Bounds());
    }
    Contexts().erase(at);
    return true;
}

// A request for all children outranks the other flag and the style. Without either flag, children
// are included unless the window clips them: painting such a window leaves its children's pixels
// alone, so they need no repaint.
bool IncludesChildren(const TWindow* w, uint32_t flags) {
    if (flags & kRDWAllChildren) return true;
    return !(flags & kRDWNoChildren) && !(w->style & kWSClipChildren);
}

} // namespace

// A context over the whole window, frame included, with its origin at the window's top left
// instead of the client's. Children are not taken out of the clip.
HDC NewFrameContext(TWindow* w) {
    TWindow* top = TopLevelOf(w);
    const POINT topAt = WindowOriginOnScreen(top);
    const POINT at = WindowOriginOnScreen(w);
    const POINT origin{at.x - topAt.x, at.y - topAt.y};
    // Moves the window's rectangle from parent to surface coordinates: (30, 40)-(130, 90) with
    // origin (38, 70) becomes (38, 70)-(138, 120).
    TRegion visible(ToRect(Offset(w->window, origin.x - w->window.left, origin.y - w->window.top)));
    for (TWindow* up = w->parent; up && up != Desktop(); up = up->parent) {
        const POINT upAt = ClientOriginOnScreen(up);
        visible.Combine(
            TRegion(ToRect(Offset(WholeClient(up), upAt.x - topAt.x, upAt.y - topAt.y))),
            TCombineMode::kIntersect);
    }
    ExcludeSiblingsAbove(w, topAt, &visible);
    // Asking for a context without a window reuses the limit and the registration; the surface,
    // origin and clip are then filled in here.
    HDC context = NewContext(nullptr, nullptr);
    if (!context) return nullptr;
    context->surface = top->surface;
    context->originX = origin.x;
    context->originY = origin.y;
    context->clip = visible;
    // Ties the context to its window after all, so that ReleaseDC reports the drawn area.
    Contexts()[context].window = w->handle;
    return context;
}

// Takes `area` in the window's client points; parts outside the client area stand for the frame.
// Adds to or removes from the update region, then passes the part inside the client area on to the
// children. Takes no lock itself: RedrawWindow calls it with the lock held.
void Invalidate(TWindow* w, const TRegion& area, uint32_t flags) {
    // A window that cannot be seen collects nothing, and neither do its children through this
    // call.
    if (!w || w == Desktop() || !IsVisibleOnScreen(w)) return;
    TRegion part = area;
    part.Combine(TRegion(ToRect(WholeClient(w))), TCombineMode::kIntersect);
    // Remembered before the changes, so that the queue is told once when the window goes from
    // clean to needing paint, and not again for further areas.
    const bool hadPaint = !w->update.IsEmpty() || w->internalPaint || w->framePaint;
    // What reaches past the client area lies on the window's own frame.
    if ((flags & kRDWInvalidate) && (flags & kRDWFrame)) {
        // With a client area 100 wide, an area from x = -5 to 50 leaves the strip from -5 to 0
        // here, so the frame is marked; the rest goes into the update region.
        TRegion onFrame = area;
        onFrame.Combine(TRegion(ToRect(WholeClient(w))), TCombineMode::kExclude);
        if (!onFrame.IsEmpty()) w->framePaint = true;
    }
    // With both flags set, invalidating wins and validating is skipped.
    if (flags & kRDWInvalidate) {
        w->update.Combine(part, TCombineMode::kUnion);
        // Stays set until the background is erased or the region is emptied: a later call without
        // the erase flag does not take it back.
        if (flags & kRDWErase) w->erase = true;
    } else if (flags & kRDWValidate) {
        w->update.Combine(part, TCombineMode::kExclude);
        // After validating just a part, the rest still needs its background erased.
        if (w->update.IsEmpty()) w->erase = false;
    }
    if (flags & kRDWInternalPaint) w->internalPaint = true;
    if (flags & kRDWNoInternalPaint) w->internalPaint = false;
    if (IncludesChildren(w, flags))
        for (TWindow* child : w->children) {
            TRegion inChild = part;
            // Cut to the child's window rectangle, not its client area, so that the child's frame
            // is covered as well.
            inChild.Combine(TRegion(ToRect(child->window)), TCombineMode::kIntersect);
            if (inChild.IsEmpty()) continue;
            // Into the child's client points. For a child whose window starts at 20 and whose
            // client starts at 23, the left edge becomes -3, which the recursive call recognises
            // as frame.
            inChild.Translate(-child->client.left, -child->client.top);
            Invalidate(child, inChild, flags);
        }
    if (!hadPaint && NeedsPaint(w)) w->queue->NotePaint();
}

// A pending region, a requested internal paint or a damaged frame is enough, provided that the
// window can be seen.
bool NeedsPaint(const TWindow* w) {
    return (!w->update.IsEmpty() || w->internalPaint || w->framePaint) && IsVisibleOnScreen(w);
}

// With a filter that window alone is considered, not its children. Without one, the first match in
// the order of Descendants is taken. Windows of other threads are passed over.
TWindow* WindowToPaint(int32_t thread, HWND filter) {
    if (filter) {
        TWindow* w = Find(filter);
        return w && w->thread == thread && NeedsPaint(w) ? w : nullptr;
    }
    for (TWindow* w : Descendants(Desktop()))
        if (w->thread == thread && NeedsPaint(w)) return w;
    return nullptr;
}

// Keeps the top-level's surface the size of its window. The same size keeps the bitmap and its
// pixels; a new size gets a new bitmap, into which nothing is copied here.
void EnsureSurface(TWindow* top) {
    const int32_t width = top->window.right - top->window.left;
    const int32_t height = top->window.bottom - top->window.top;
    // The signs are tested first, since the casts would turn a negative side into a huge one. Such
    // a window has no surface, so users of `surface` must expect null.
    if (width <= 0 || height <= 0 ||
        static_cast<uint32_t>(width) > HostGraphics::kLargestBitmapSide ||
        static_cast<uint32_t>(height) > HostGraphics::kLargestBitmapSide) {
        top->surface.reset();
        return;
    }
    if (top->surface && top->surface->Width() == static_cast<uint32_t>(width) &&
        top->surface->Height() == static_cast<uint32_t>(height))
        return;
    HostGraphics::TGraphicsStatus status;
    std::shared_ptr<TBitmap> made =
        TBitmap::Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                        HostGraphics::kPixelFormat32bppRGB, &status);
    // If creation failed this is null, and the old surface of the wrong size is dropped too.
    top->surface = made;
}

} // namespace HostWindow

using namespace HostWindow;

// Marks areas under the lock, then, if asked to paint at once, sends the paint messages after
// letting it go, so that window procedures do not run inside this call's lock. A null handle means
// the desktop.
BOOL RedrawWindow(HWND handle, const RECT* rect, HRGN region, uint32_t flags) {
    HWND paintNow = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = handle ? Find(handle) : Desktop();
        if (!w) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        // A region outranks a rectangle, and with neither the whole client area is meant.
        TRegion area = region ? *region
                       : rect ? TRegion(ToRect(*rect))
                              : TRegion(ToRect(WholeClient(w)));
        if (w == Desktop()) {
            for (TWindow* top : w->children) {
                TRegion inTop = area;
                // The area is in screen points here and each top-level needs it in its own client
                // points. Parts over its frame come out negative or past the client size, as
                // Invalidate expects.
                inTop.Translate(-top->client.left, -top->client.top);
                Invalidate(top, inTop, flags | kRDWAllChildren);
            }
        } else {
            Invalidate(w, area, flags);
        }
        // For the desktop nothing is painted at once; its top-levels wait for their ordinary paint
        // messages.
        if (flags & (kRDWUpdateNow | kRDWEraseNow)) paintNow = w == Desktop() ? nullptr : handle;
    }
    if (paintNow) {
        UpdateWindow(paintNow);
        if (flags & kRDWAllChildren) {
            // Handles are collected under the lock and used without it. A child destroyed by an
            // earlier paint message is then not found by UpdateWindow, where a pointer would
            // dangle.
            std::vector<HWND> below;
            {
                std::lock_guard<std::recursive_mutex> hold(Lock());
                if (TWindow* w = Find(paintNow))
                    for (TWindow* d : Descendants(w))
                        below.push_back(d->handle);
            }
            for (HWND child : below)
                UpdateWindow(child);
        }
    }
    return 1;
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    return RedrawWindow(handle, rect, nullptr, kRDWInvalidate | (erase ? kRDWErase : 0));
}

BOOL InvalidateRgn(HWND handle, HRGN region, BOOL erase) {
    return RedrawWindow(handle, nullptr, region, kRDWInvalidate | (erase ? kRDWErase : 0));
}

BOOL ValidateRect(HWND handle, const RECT* rect) {
    // Children keep their own update regions. The invalidating calls above leave that choice to
    // the window's style instead.
    return RedrawWindow(handle, rect, nullptr, kRDWValidate | kRDWNoChildren);
}

BOOL ValidateRgn(HWND handle, HRGN region) {
    return RedrawWindow(handle, nullptr, region, kRDWValidate | kRDWNoChildren);
}

// Decides under the lock but sends without it. A window with nothing pending gets no message, and
// its children are not looked at.
BOOL UpdateWindow(HWND handle) {
    bool needs;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        needs = NeedsPaint(w);
    }
    if (needs) SendMessageW(handle, kWMPaint, 0, 0);
    return 1;
}

BOOL GetUpdateRect(HWND handle, RECT* rect, BOOL erase) {
    bool eraseNow;
    BOOL any;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        // Reports the pending region without emptying it.
        any = !w->update.IsEmpty();
        if (rect) *rect = any ? FromRect(w->update.Bounds()) : RECT{};
        eraseNow = erase && w->erase && any;
        // Cleared before the message is sent, so a BeginPaint that follows does not erase a second
        // time.
        if (eraseNow) w->erase = false;
    }
    if (eraseNow) {
        HDC context = GetDC(handle);
        SendMessageW(handle, kWMEraseBkgnd, reinterpret_cast<WPARAM>(context), 0);
        ReleaseDC(handle, context);
    }
    return any;
}

int32_t GetUpdateRgn(HWND handle, HRGN region, BOOL erase) {
    if (!region) return kRegionError;
    RECT bounds;
    // Done first and outside the lock, because it may send the erase message. That handler can
    // change or destroy the window, hence the fresh lookup and a region read afterwards.
    GetUpdateRect(handle, &bounds, erase);
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) return kRegionError;
    *region = w->update;
    // The number of rectangles decides the kind: none is a null region, one a simple region, more
    // a complex one.
    const size_t count = w->update.Rects().size();
    return count == 0 ? kNullRegion : count == 1 ? kSimpleRegion : kComplexRegion;
}

// Takes over the pending state in three steps: frame message, then region and context, then erase
// message. Both messages are sent without the lock, and the window is looked up again after the
// first one.
HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
    if (!paint) return nullptr;
    HDC context;
    bool erase;
    bool frame = false;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // The swap reads the flag and clears it in one go, so the frame is painted once per
        // damage.
        if (TWindow* w = Find(handle)) std::swap(frame, w->framePaint);
    }
    if (frame) SendMessageW(handle, kWMNCPaint, 1, 0);
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) {
            SetLastError(kErrorInvalidWindowHandle);
            return nullptr;
        }
        TRegion update = w->update;
        // The client area may have shrunk since the region was collected.
        update.Combine(TRegion(ToRect(WholeClient(w))), TCombineMode::kIntersect);
        erase = w->erase;
        // Emptied before any client painting, so whatever is invalidated while the window paints
        // counts as new and leads to another paint message.
        w->update = TRegion();
        w->erase = false;
        w->internalPaint = false;
        context = NewContext(w, &update);
        if (!context) return nullptr;
        *paint = PAINTSTRUCT();
        paint->hdc = context;
        paint->rcPaint = update.IsEmpty() ? RECT{} : FromRect(update.Bounds());
    }
    paint->fErase = 1;
    // The handler draws through the paint context, clipped to the update region. A nonzero answer
    // means it has erased the background and makes fErase 0.
    if (erase)
        paint->fErase =
            SendMessageW(handle, kWMEraseBkgnd, reinterpret_cast<WPARAM>(context), 0) == 0;
    return context;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    if (!paint) return 0;
    // The update region was already emptied by BeginPaint, so ending the context is all that is
    // left.
    return ReleaseDC(handle, paint->hdc);
}

HDC GetDC(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!handle) return NewContext(nullptr, nullptr);
    TWindow* w = Find(handle);
    if (!w) {
        SetLastError(kErrorInvalidWindowHandle);
        return nullptr;
    }
    // The desktop has no surface to draw on, so it gets the same empty context as a null handle.
    return NewContext(w == Desktop() ? nullptr : w, nullptr);
}

HWND WindowFromDC(HDC context) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const auto found = Contexts().find(context);
    // Null for screen contexts, and for memory contexts too, since those are not in this table.
    return found == Contexts().end() ? nullptr : found->second.window;
}

// The context alone identifies what to release; the window argument is ignored.
int32_t ReleaseDC(HWND, HDC context) {
    HWND topLevel = nullptr;
    RECT area{};
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (!DropContext(context, &topLevel, &area)) return 0;
    }
    // Called after the lock is released. The area is the bounds of the context's clip in surface
    // pixels, whether or not all of it was drawn on.
    if (topLevel) HostWindowBackEnd().SurfaceChanged(topLevel, area);
    return 1;
}

// Moves pixels within one context and works out what the move left uncovered. With 100 visible
// columns, no rectangles and dx = 10, columns 10 to 99 receive the old 0 to 89, and columns 0 to 9
// are reported as uncovered.
BOOL ScrollDC(HDC handle, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip, HRGN update,
              RECT* updateRect) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const auto at = Contexts().find(handle);
    // A window's context, or a memory context (a back buffer scrolls its own bitmap).
    TDeviceContext* found = nullptr;
    if (at != Contexts().end())
        found = &*at->second.context;
    else if (HostIsMemoryContext(handle))
        found = handle;
    if (!found) return 0;
    TDeviceContext& context = *found;
    // Everything in the context's own points (its origin at 0, 0).
    TRegion visible = context.clip;
    visible.Translate(-context.originX, -context.originY);
    // Keeps the row and column arithmetic below inside the bitmap, whatever the clip allows.
    if (context.surface)
        visible.Combine(
            TRegion(HostGraphics::TRect{-context.originX, -context.originY,
                                        static_cast<int32_t>(context.surface->Width()),
                                        static_cast<int32_t>(context.surface->Height())}),
            TCombineMode::kIntersect);
    TRegion source = scroll ? TRegion(ToRect(*scroll)) : visible;
    // Pixels are read from visible places alone, so hidden content is not dragged into view.
    source.Combine(visible, TCombineMode::kIntersect);
    TRegion limit = clip ? TRegion(ToRect(*clip)) : TRegion::Infinite();
    limit.Combine(visible, TCombineMode::kIntersect);
    TRegion moved = source;
    moved.Translate(dx, dy);
    // `moved` is in destination points: every point in it is writable, and the point dx, dy before
    // it is readable.
    moved.Combine(limit, TCombineMode::kIntersect);
    if (context.surface && (dx || dy)) {
        // All blocks are read before any is written, so overlapping moves stay right.
        TBitmap& pixels = *context.surface;
        const auto rects = moved.Rects();
        std::vector<std::vector<uint8_t>> blocks;
        for (const auto& r : rects) {
            const size_t rowBytes = static_cast<size_t>(r.width) * 4;
            auto& block = blocks.emplace_back(rowBytes * static_cast<size_t>(r.height));
            // The reading place is the destination less the move plus the origin: r.x = 10 with dx
            // = 10 and originX = 8 reads surface column 8.
            for (int32_t row = 0; row < r.height; ++row)
                std::memcpy(block.data() + rowBytes * static_cast<size_t>(row),
                            pixels.Row(static_cast<uint32_t>(r.y - dy + row + context.originY)) +
                                (r.x - dx + context.originX) * 4,
                            rowBytes);
        }
        for (size_t i = 0; i < rects.size(); ++i) {
            const auto& r = rects[i];
            const size_t rowBytes = static_cast<size_t>(r.width) * 4;
            for (int32_t row = 0; row < r.height; ++row)
                std::memcpy(pixels.Row(static_cast<uint32_t>(r.y + row + context.originY)) +
                                (r.x + context.originX) * 4,
                            blocks[i].data() + rowBytes * static_cast<size_t>(row), rowBytes);
        }
    }
    // What should show scrolled content but received none, including places whose source was
    // hidden. A move by (0, 0) leaves nothing here.
    TRegion uncovered = scroll ? TRegion(ToRect(*scroll)) : visible;
    uncovered.Combine(limit, TCombineMode::kIntersect);
    uncovered.Combine(moved, TCombineMode::kExclude);
    if (update) *update = uncovered;
    if (updateRect) *updateRect = uncovered.IsEmpty() ? RECT{} : FromRect(uncovered.Bounds());
    return 1;
}
