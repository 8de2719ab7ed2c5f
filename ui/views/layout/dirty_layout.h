// Dirty layout found in a view's subtree goes to a layout group as the views that must be laid
// out: each dirty view, or the view its layout passes up to.
#pragma once

#include <vector>

class CView;

// For each view of the subtree whose layout is dirty, in pre-order: the view its layout passes
// up to, not above `view`; each once.
std::vector<CView*> DirtyLayoutRoots(CView* view);
// Lays out the dirty layout of a view taken in by a shown superview: a layout group on the view
// takes the roots of its dirty views and runs their layout when it closes; the view no longer
// holds dirty layout.
void LayOutDirtyViews(CView* view);
