// The views' one way to the view update scheduler: what attach, detach, show, hide and the end
// of a view ask of it. Until the scheduler groups the changes, each takes effect at once.
#pragma once

#include <vector>

class CView;

// The view and its non-hidden descendants become shown on screen or not; those whose state
// changed hear DispatchVisibilityChanges. `ownGroup`: in a group of its own, not a shared one.
void ScheduleViewShown(CView* view, bool shown, bool ownGroup);
// Clears or sets the view's hidden flag: the superview's layout becomes dirty when it does
// layout and the view takes part in it, and when the superview is shown the view's subtree
// follows (ScheduleViewShown). Nothing when the flag already says so.
void ScheduleViewVisible(CView* view, bool visible, bool ownGroup);
// The view is going away: it leaves every pending group.
void ForgetScheduledView(CView* view);
// A view with dirty layout was taken in by a shown superview: the layout roots of its dirty
// views (DirtyLayoutRoots) are laid out, and the view no longer holds dirty layout.
void LayOutDirtyViews(CView* view);
// For each view of the subtree whose layout is dirty, in pre-order: the view its layout passes
// up to, not above `view`; each once.
std::vector<CView*> DirtyLayoutRoots(CView* view);
