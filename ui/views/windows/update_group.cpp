/*
 * Collects window invalidations in a process-wide linked list of update records. Constructing a
 * group adds a use to the record of each view's window, and AddRegion and AdjustForScroll change
 * the pending region while the record exists. The last release unlinks the record, invalidates the
 * region if the window still lives, and ends the zombie hold.
 */
#include "ui/views/windows/update_group.h"

#include "core/kernel/object.h"
#include "core/lists/object_list.h"
#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/semaphore.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

struct TUpdateRecord {
    CView* window; // zombie-held while the record exists
    HRGN region;   // the pending update region (owned), or null
    TUpdateRecord* next;
    int16_t count; // group entries using the record
};

namespace {

// Newest first. Used only under the loom's run permission, one program thread at a time.
TUpdateRecord* gRecords = nullptr;

TUpdateRecord* FindRecord(const CView* window) {
    for (TUpdateRecord* r = gRecords; r; r = r->next)
        if (r->window == window) return r;
    return nullptr;
}

HWND HostWindowOf(CView* window) {
    if (!CObject::TestZombie(window) || !window->IsA(kCWindowClassTag)) return nullptr;
    return static_cast<CWindow*>(window)->WinWindow();
}

TUpdateRecord* AcquireRecord(CView* window, bool lock) {
    // The lock comes before the search and the count. Request may wait, and the list can change
    // meanwhile; if it throws, no use has been counted yet that would need undoing.
    if (lock) {
        COwnerSemaphore* s = window->Semaphore();
        if (!s) s = window->CreateSemaphore();
        s->Request(0);
    }
    if (TUpdateRecord* r = FindRecord(window)) {
        ++r->count;
        return r;
    }
    window->ZombieHold();
    gRecords = new TUpdateRecord{window, nullptr, gRecords, 1};
    return gRecords;
}

void ReleaseRecord(TUpdateRecord* r, bool unlock) {
    CView* window = r->window;
    // The zombie hold keeps the pointer testable after the window has died; a dead window gets
    // neither an unlock nor an invalidation.
    const bool alive = CObject::TestZombie(window) != nullptr;
    if (unlock && alive && window->Semaphore()) window->Semaphore()->Done();
    // One release undoes one AcquireRecord. Two views of one window in a locking group make two
    // requests and a count of 2; the first release unlocks once and stops here at 1, the second
    // goes on to the region.
    if (--r->count > 0) return;
    for (TUpdateRecord** link = &gRecords; *link; link = &(*link)->next)
        if (*link == r) {
            *link = r->next;
            break;
        }
    if (r->region && alive) {
        HWND hwnd = HostWindowOf(window);
        if (hwnd && IsWindow(hwnd)) InvalidateRgn(hwnd, r->region, false);
    }
    CObject::ZombieFree(window);
    delete r->region;
    delete r;
}

} // namespace

TUpdateGroup::TUpdateGroup(CObject* views, uint16_t flags) : flags(flags) {
    if (!views) return;
    // The destructor does not run when a constructor throws, so the entries taken so far are
    // released in the handler below.
    try {
        if (views->IsA(kCObjectListClassTag)) {
            auto* list = static_cast<CObjectList*>(views);
            const int32_t n = list->Count();
            records.reserve(static_cast<size_t>(n));
            for (int32_t i = 1; i <= n; ++i)
                AddView(static_cast<CView*>(list->At(i)));
        } else {
            AddView(static_cast<CView*>(views));
        }
    } catch (...) {
        // A failed lock leaves no record behind.
        ReleaseAll();
        throw;
    }
}

TUpdateGroup::~TUpdateGroup() {
    ReleaseAll();
}

void TUpdateGroup::ReleaseAll() {
    const bool unlock = (flags & kUpdateGroupLock) != 0;
    for (TUpdateRecord* r : records)
        if (r) ReleaseRecord(r, unlock);
    records.clear();
}

void TUpdateGroup::AddView(CView* view) {
    if (!view) return;
    CView* window = view->Window();
    // Room is made before the record is acquired, so that push_back cannot fail and lose a use
    // that is already counted.
    records.reserve(records.size() + 1);
    records.push_back(window ? AcquireRecord(window, (flags & kUpdateGroupLock) != 0) : nullptr);
}

bool TUpdateGroup::HasRecord(const CView* window) {
    return FindRecord(window) != nullptr;
}

bool TUpdateGroup::AddRegion(const CView* window, HRGN region) {
    TUpdateRecord* r = FindRecord(window);
    if (!r) return false;
    if (!r->region) r->region = new HostGraphics::TRegion;
    if (region) r->region->Combine(*region, HostGraphics::TCombineMode::kUnion);
    return true;
}

bool TUpdateGroup::InvalidateWindowRegion(CView* window, HRGN region) {
    if (!window || !region) return false;
    if (AddRegion(window, region)) return true;
    HWND hwnd = HostWindowOf(window);
    if (hwnd && IsWindow(hwnd)) InvalidateRgn(hwnd, region, false);
    return false;
}

HRGN TUpdateGroup::PendingRegion(const CView* window) {
    TUpdateRecord* r = FindRecord(window);
    return r ? r->region : nullptr;
}

void TUpdateGroup::AdjustForScroll(int32_t dx, int32_t dy, HWND hwnd, HRGN scrolled) {
    if (!hwnd || !scrolled) return;
    for (TUpdateRecord* r = gRecords; r; r = r->next) {
        if (HostWindowOf(r->window) != hwnd) continue;
        if (!r->region) return;
        // Only the part inside the scrolled area moves; pending parts outside it stay. With an
        // area from 0 to 100 and dy of -10, a strip at 20 to 30 moves to 10 to 20, while one at 0
        // to 5 lands at -10 to -5 and the second intersection drops it.
        HostGraphics::TRegion part(*r->region);
        part.Combine(*scrolled, HostGraphics::TCombineMode::kIntersect);
        r->region->Combine(part, HostGraphics::TCombineMode::kExclude);
        part.Translate(static_cast<int16_t>(dx), static_cast<int16_t>(dy));
        part.Combine(*scrolled, HostGraphics::TCombineMode::kIntersect);
        r->region->Combine(part, HostGraphics::TCombineMode::kUnion);
        return;
    }
}
