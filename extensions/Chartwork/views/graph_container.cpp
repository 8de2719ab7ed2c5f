#include "extensions/Chartwork/views/graph_container.h"

#include "core/kernel/class_list.h"

TClass CGGraphContainer::sClass(kCGGraphContainerClassTag, kCViewClassTag, 0,
                                &CGGraphContainer::RegisterClass);

void CGGraphContainer::RegisterClass() {
    // Views are never stored: the record has no constructor and no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGGraphContainer), nullptr);
}

CGGraphContainer::CGGraphContainer(const CObject* owner, CView* superView, const TRect* frame,
                                   uint16_t viewFlags)
    : CView(owner, superView, frame, viewFlags) {}
