// The per-pass driver of view layout, and the desired-size request the views answer.
//
// A layouter belongs to one layout session and keeps, per view it has handed to that session,
// the session's element info with the view's frame and extent as they were when the view was
// added. A pass runs StartLayout, any number of Add, DesiredSize, Resize and MoveTo, then
// FinishLayout, which applies the frames (on the main thread) when asked to. A session made
// without a layouter makes one bound to itself; a layouter that makes its session holds it.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CView;
class IVLUnknown;
class TLayouter;
namespace Sorvex {
class ILayoutInfo;
class ILayoutResults;
class XLayoutSession;
} // namespace Sorvex

// Axis kinds of a request: free between min and max, the engine's preferred size, fixed at
// the desired size.
constexpr uint8_t kLayoutPBFree = 0;
constexpr uint8_t kLayoutPBPreferred = 1;
constexpr uint8_t kLayoutPBFixed = 2;
// Request flags: the width (height) may vary even for a view not flexible on that axis; the
// high four bits carry an element's result flags back.
constexpr uint8_t kLayoutPBVaryWidth = 0x02;
constexpr uint8_t kLayoutPBVaryHeight = 0x04;
constexpr uint8_t kLayoutPBResultFlags = 0xF0;
// The largest max that still makes a free axis an at-most constraint (9900.0), and the max
// that stands for none (10000.0).
constexpr Fixed kLayoutAtMostLimit = 0x26AC0000;
constexpr Fixed kLayoutNoMax = 0x27100000;
// The service's preferred constraint kind (beside the kinds of the layout interfaces).
constexpr int8_t kLayoutPreferredConstraint = 3;

// Flag of TLayouter::Layout: the laid-out view is not redrawn.
constexpr uint16_t kLayoutNoInvalidate = 0x1;

// The desired-size request and answer; sizes in 16.16.
struct TLayoutPB {
    TPoint min;     // the smallest acceptable size; 0: none
    TPoint max;     // the largest acceptable size; 0: none
    TPoint desired; // in: the size asked about; out: the size wanted
    uint8_t kindX = kLayoutPBFree;
    uint8_t kindY = kLayoutPBFree;
    uint8_t query = 0; // 1 while a size is only measured, 0 in a real pass
    uint8_t flags = 0;
    TLayouter* layouter = nullptr;
    // 1 while only the smallest size is measured (a view that scrolls its content needs none).
    uint8_t minimumOnly = 0;
    // While the layout service measures the view: where its answer goes, whose per-axis values
    // (GetAxisValue) the layouter of the view above handed down; null otherwise.
    Sorvex::ILayoutResults* results = nullptr;
    // The per-axis values a view hands down with a request it makes of a sub-view (the layouter
    // gives them to the sub-view's element): horizontal, vertical.
    int8_t axisValues[2] = {0, 0};
};

// One axis of a request as a constraint of the layout service.
struct TLayoutConstraint {
    int8_t kind;
    float value;
};
TLayoutConstraint LayoutConstraintOf(uint8_t kind, Fixed min, Fixed max, Fixed desired);

// A component's answer on one axis of a desired-size request: its size within the request's
// smallest and largest (0: none) for a free or preferred axis, as it is for a fixed one; a
// negative mode leaves the axis as it was asked.
void StoreDesiredAxis(uint8_t mode, Fixed size, Fixed min, Fixed max, Fixed* out);

// Between the service's floats and 16.16 (rounded to the nearest step).
Fixed LayoutFloatToFixed(float value);
inline float LayoutFixedToFloat(Fixed value) {
    return static_cast<float>(value) / 65536.0f;
}

class TLayouter {
public:
    // Bound to the session without a reference (none: StartLayout makes one); the per-view
    // state starts empty.
    explicit TLayouter(Sorvex::XLayoutSession* session = nullptr);
    ~TLayouter();
    TLayouter(const TLayouter&) = delete;
    TLayouter& operator=(const TLayouter&) = delete;

    Sorvex::XLayoutSession* Session() const { return session; }
    // How many views have state with this layouter.
    int ViewCount() const;
    CView* Root() const { return root; }

    // Forgets the views, makes a session when there is none and starts it on the view.
    void StartLayout(CView* view);
    // The session's element for the view (not counted), entered with the view's frames as they
    // stand now when the view is new to the pass.
    Sorvex::ILayoutInfo* Add(CView* view);
    // The view when it takes part in the pass, else null.
    CView* Lookup(CView* view) const;
    // The view's element in the pass (not counted), or null.
    Sorvex::ILayoutInfo* Element(CView* view) const;

    // The view's desired size under the request (in the layout's terms), through its element.
    void DesiredSize(CView* view, TLayoutPB* request);
    // Sets the view's new outer frame in the pass; MoveTo keeps its size.
    void Resize(CView* view, Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags);
    void MoveTo(CView* view, Fixed x, Fixed y, uint16_t flags);
    // The view's answer, with the frame of the pass for kinds 0 and 1 when it has one.
    void SizeInfo(CView* view, int16_t kind, TRect* out) const;
    // Keeps the view's frame (kind 0), outer frame (1) and extent (5) as they stand now.
    void NoteFrames(CView* view);
    // A rectangle of the view as it was before the pass: the noted one of kinds 0, 1 and 5,
    // the empty rectangle for other kinds; the view's current answer when nothing was noted.
    void OldSizeInfo(CView* view, int16_t kind, TRect* out) const;

    // Lays the view out under the request and applies the result.
    void Layout(CView* view, TLayoutPB* request, uint16_t flags);
    // Measures the root under the request.
    void DoLayout(TLayoutPB* request, uint16_t flags);
    // Applies the frames of the pass when asked (always on the main thread), then forgets the
    // views and the session.
    void FinishLayout(bool apply, uint16_t flags);

    void SetMightChangeScreenBounds() { mightChangeScreenBounds = true; }
    bool MightChangeScreenBounds() const { return mightChangeScreenBounds; }

private:
    struct TViewStates; // per view: its element info (counted) and frames before the pass

    void FinishHere(bool apply);
    void DropSession();
    void Forget();

    Sorvex::XLayoutSession* session;
    IVLUnknown* heldSession = nullptr; // the session when this layouter made it, counted
    TViewStates* views;
    CView* root = nullptr;
    TRect rootFrame;
    TRect rootExtent;
    bool mightChangeScreenBounds = false;
};
