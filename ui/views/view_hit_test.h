// The record a hit test carries down the view hierarchy, and the message tags that decide what
// counts as a hit.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CObject;
class CView;
class TValue;
struct TMouseHit;
struct TScrollableViewsHit;

// A mouse-down test: a view is hit when its mouse mask shares a bit with the buttons.
constexpr uint32_t kHitTestMouseDown = 0x65034;
// Every view under the point counts as hit.
constexpr uint32_t kHitTestEveryView = 0x650A7;
// A drag over the views: `dragger` offers the data, and the view that takes the drop sets
// `dropHit` (the dragger's class tag).
constexpr uint32_t kHitTestDrag = 0xAE842;
// The drag test a view passes on to the view around it for what it does not take itself (a
// component dropped on a frame's text beside its lines).
constexpr uint32_t kHitTestComponentDrop = 0x1451B37;
// FindViewAt / FindSubViewAt flags.
constexpr uint16_t kHitStartsHit = 0x0001;           // a view is hit unless it says otherwise
constexpr uint16_t kHitSkipPlatformWindows = 0x8000; // sub-views with a platform window
// A rectangle's left edge while nobody has set it.
constexpr Fixed kHitRectUnset = static_cast<Fixed>(0x80000000);

struct TViewHitTest {
    TPoint point;         // in the coordinates of the view being tested
    uint32_t message = 0; // kHitTestMouseDown, kHitTestEveryView or a view's own
    CView* foundView = nullptr;
    // When given: the area around the point in which the same view would be hit, in the
    // coordinates of the view where the search started.
    TRect* rect = nullptr;
    uint8_t changed = 0;        // cleared whenever the found view changes
    uint8_t autoHelp = 0;       // set by a hit on a view with automatic help
    uint32_t buttons = 0;       // compared with a view's mouse mask
    CObject* dragger = nullptr; // the drag of a drag test (not held)
    bool dropHit = false;       // a view takes the drop
    CView* dropTaker = nullptr; // the view that takes it may name itself (not held)
    uint8_t modifiers = 0;      // the modifier keys held
    CObject* source = nullptr;  // a drag's source selection (not held), when it has one
    // A tool's test: the asking tool's identity, and where a view that takes the tool says so
    // and leaves its answer (not owned); null for other tests.
    TMouseHit* tool = nullptr;
    // What the view found: a cursor identifier or a hit descriptor (the caller's value, not
    // owned; null when nobody asks), the answer of the test before, and whether the new
    // answer equals it (the view and the bytes), so that a hiliter need not be rebuilt.
    TValue* result = nullptr;
    const TValue* previous = nullptr;
    CView* previousView = nullptr;
    uint8_t unchanged = 0;
    // When given: the scrolling views under the point note themselves here per axis.
    TScrollableViewsHit* scrollables = nullptr;
    // The hilite a view asks for under the cursor (a drawing object's; 1 over empty space).
    uint8_t hilite = 0;
};
