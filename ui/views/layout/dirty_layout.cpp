/*
 * Finds the views whose layout must run in a subtree and hands them to a layout group.
 */
#include "ui/views/layout/dirty_layout.h"

#include "core/layout/view_update_scheduler.h"

#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <vector>

std::vector<CView*> DirtyLayoutRoots(CView* view) {
    std::vector<CView*> roots;
    TViewHierIter walk(view, kHierIterAllLevels, kHierIterWithRoot);
    CView* v = nullptr;
    while (walk.PlusPlus(&v)) {
        if (!v->LayoutIsDirty()) continue;
        CView* root = v;
        // Testing for `view` first stops the climb there even when it passes its layout up too.
        while (root != view && root->PassesLayoutUp())
            root = root->SuperView();
        // Two dirty siblings can climb to one superview.
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    return roots;
}

void LayOutDirtyViews(CView* view) {
    TLayoutGroup group(view);
    for (CView* root : DirtyLayoutRoots(view))
        group.AddDirtyView(root);
    view->SetStateA(CView::kStateContainsDirtyLayout, false);
}
