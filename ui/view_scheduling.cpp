#include "ui/view_scheduling.h"

#include "ui/view.h"
#include "ui/view_iterator.h"

#include <algorithm>
#include <vector>

void ScheduleViewShown(CView* view, bool shown, bool) {
    // Note the views whose state changes first, then tell them, so that a hook that changes
    // the tree does not disturb the walk.
    std::vector<CView*> changed;
    {
        TViewHierIter walk(view, kHierIterAllLevels, kHierIterWithRoot | kHierIterSkipHidden);
        CView* v = nullptr;
        while (walk.PlusPlus(&v)) {
            if (v->VisibleOnScreen() == shown) continue;
            v->SetVisibleOnScreen(shown);
            v->AddRef();
            changed.push_back(v);
        }
    }
    size_t told = 0;
    try {
        for (; told < changed.size(); ++told)
            changed[told]->DispatchVisibilityChanges(shown, changed[told]);
    } catch (...) {
        for (; told < changed.size(); ++told)
            changed[told]->Release();
        throw;
    }
    for (CView* v : changed)
        v->Release();
}

void ScheduleViewVisible(CView* view, bool visible, bool ownGroup) {
    if (view->IsHidden() != visible) return;
    view->SetHidden(!visible);
    CView* super = view->SuperView();
    if (!super) return;
    if (super->DoesLayout() && !view->IgnoreForLayout()) super->MarkLayoutDirty();
    if (super->VisibleOnScreen()) ScheduleViewShown(view, visible, ownGroup);
}

void ForgetScheduledView(CView*) {}

std::vector<CView*> DirtyLayoutRoots(CView* view) {
    std::vector<CView*> roots;
    TViewHierIter walk(view, kHierIterAllLevels, kHierIterWithRoot);
    CView* v = nullptr;
    while (walk.PlusPlus(&v)) {
        if (!v->LayoutIsDirty()) continue;
        CView* root = v;
        while (root != view && root->PassesLayoutUp())
            root = root->SuperView();
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    return roots;
}

namespace {

// Hands a layout root to the layout group on the view taken in, which lays it out when it
// closes; without layout groups there is no pass to run it.
void AddToLayoutGroup(CView*) {}

} // namespace

void LayOutDirtyViews(CView* view) {
    for (CView* root : DirtyLayoutRoots(view))
        AddToLayoutGroup(root);
    view->SetStateA(CView::kStateContainsDirtyLayout, false);
}
