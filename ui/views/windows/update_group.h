// Update groups bracket a batch of changes to views. While a group lives, every window that holds
// one of its views is kept from being freed (a zombie hold) and, on request, locked by its
// semaphore. Groups on the same window share one counted update record, which can collect a
// pending update region; that region is invalidated in one piece when the last group on the
// window ends, so a run of moves and resizes repaints once.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>
#include <vector>

class CObject;
class CView;

// Flag of TUpdateGroup: hold each window's semaphore for the group's lifetime.
constexpr uint16_t kUpdateGroupLock = 0x0001;

struct TUpdateRecord; // one per window with an open group, counted

class TUpdateGroup {
public:
    // `views` null: an empty group; a CObjectList: one entry per element; else the object
    // itself, a view. A view without window gives an empty entry.
    explicit TUpdateGroup(CObject* views = nullptr, uint16_t flags = 0);
    ~TUpdateGroup();
    TUpdateGroup(const TUpdateGroup&) = delete;
    TUpdateGroup& operator=(const TUpdateGroup&) = delete;

    // Adds the record of the view's window; null is ignored.
    void AddView(CView* view);
    int32_t Count() const { return static_cast<int32_t>(records.size()); }

    // The process-wide record list, offered to the platform's invalidation path.
    // Whether the window has an open update record.
    static bool HasRecord(const CView* window);
    // Unites `region` (client coordinates) into the pending region of the window's record;
    // false when the window has no record.
    static bool AddRegion(const CView* window, HRGN region);
    // The pending region of the window's record (not owned), or null.
    static HRGN PendingRegion(const CView* window);
    // The host invalidation path: the region (client coordinates) of the window's host window
    // is collected into the pending region while the window has a record, so that it is
    // repainted in one piece when the last group ends; otherwise it is invalidated at once.
    // Answers whether it was collected.
    static bool InvalidateWindowRegion(CView* window, HRGN region);
    // The content of `hwnd` was scrolled by dx, dy inside `scrolled`: the pending update of the
    // first record on that host window moves with the content, and what leaves the area is
    // dropped.
    static void AdjustForScroll(int32_t dx, int32_t dy, HWND hwnd, HRGN scrolled);

private:
    void ReleaseAll();

    uint16_t flags;
    std::vector<TUpdateRecord*> records; // entries may be null
};
