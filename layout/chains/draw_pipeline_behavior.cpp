#include "layout/chains/draw_pipeline_behavior.h"

#include "ui/views/view.h"

TClass CDrawPipelineBehavior::sClass(kCDrawPipelineBehaviorClassTag, kCViewBehaviorClassTag, 0,
                                     &CDrawPipelineBehavior::RegisterClass);

namespace {

// The windows' walk makes the behaviour through this.
const struct TPipelineBehaviorInstaller {
    TPipelineBehaviorInstaller() {
        SetPipelineBehaviorMaker([](CView* view) -> CViewBehavior* {
            return new CDrawPipelineBehavior(view);
        });
    }
} sPipelineBehaviorInstaller;

} // namespace

CDrawPipelineBehavior::CDrawPipelineBehavior(CObject* view) : CViewBehavior(view) {}
