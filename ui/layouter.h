// The per-pass driver of view layout: a layouter belongs to one layout session and keeps, per
// view it has handed to that session, the session's element info. A session made without a
// layouter makes one bound to itself; a layouter that makes its session holds it counted.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CView;
class IVLUnknown;
namespace Sorvex {
class XLayoutSession;
}

class TLayouter {
public:
    // Bound to the session without a reference; the per-view state starts empty.
    explicit TLayouter(Sorvex::XLayoutSession* session);
    ~TLayouter();
    TLayouter(const TLayouter&) = delete;
    TLayouter& operator=(const TLayouter&) = delete;

    Sorvex::XLayoutSession* Session() const { return session; }
    // How many views have state with this layouter.
    int ViewCount() const;

    // Keeps the view's frame (kind 0), outer frame (1) and extent (5) as they stand now.
    void NoteFrames(CView* view);
    // A rectangle of the view as it was before the pass: the noted one of kinds 0, 1 and 5,
    // the empty rectangle for other kinds; the view's current answer when nothing was noted.
    void OldSizeInfo(CView* view, int16_t kind, TRect* out) const;

private:
    struct TViewStates; // per view: its element info in the session (counted)

    Sorvex::XLayoutSession* session;
    IVLUnknown* heldSession = nullptr; // the session when this layouter made it, counted
    TViewStates* views;
};
