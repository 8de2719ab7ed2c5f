/*
 * Attaches or removes the drawing behaviour on the views of a window that show chain links, using
 * a maker installed from outside, and reads the program's setting for it.
 */
#include "ui/component_views/show_pipelines.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "product/mivo_app.h"
#include "ui/views/view.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_iterator.h"

namespace {

TPipelineBehaviorMaker sPipelineBehaviorMaker = nullptr;

} // namespace

TPipelineBehaviorMaker SetPipelineBehaviorMaker(TPipelineBehaviorMaker maker) {
    const TPipelineBehaviorMaker before = sPipelineBehaviorMaker;
    sPipelineBehaviorMaker = maker;
    return before;
}

void ShowPipelinesIn(CView* window, bool show) {
    // Hiding needs no maker, so behaviours can still be taken away after the maker is set back to
    // null.
    if (!window || (show && !sPipelineBehaviorMaker)) return;
    TViewHierIter views(window, kHierIterAllLevels, kHierIterWithRoot);
    CView* view = nullptr;
    while (views.PlusPlus(&view)) {
        if (!view->HasFeature(kFeatureShowsPipelines)) continue;
        if (show) {
            TempRef<CViewBehavior> behavior(sPipelineBehaviorMaker(view));
            if (behavior) behavior->AddTo(view);
        } else if (CBehavior* behavior = view->FindBehavior(kCDrawPipelineBehaviorClassTag)) {
            behavior->Remove();
        }
        view->InvalidateView(nullptr);
        views.SkipSubViews();
    }
}

bool PipelinesShown() {
    if (!gMivoApp) return false;
    TValue shown;
    // A failed read, an empty value and a zero payload all count as not shown.
    return gMivoApp->GetProperty(kPropShowPipelines, &shown, nullptr, false) >= 0 &&
           !shown.IsEmpty() && shown.payload != 0;
}
