#include "extensions/Chartwork/views/graph_container.h"

TClass CGGraphContainer::sClass(kCGGraphContainerClassTag, kCViewClassTag, 0,
                                &CGGraphContainer::RegisterClass);

CGGraphContainer::CGGraphContainer(const CObject* owner, CView* superView, const TRect* frame,
                                   uint16_t viewFlags)
    : CView(owner, superView, frame, viewFlags) {}
