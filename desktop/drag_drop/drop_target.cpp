#include "desktop/drag_drop/drop_target.h"

uint32_t TSorvexDropTarget::DragEnter(IHostClipboardSource&, uint32_t, POINT, uint32_t) {
    return kDropEffectNone;
}

uint32_t TSorvexDropTarget::DragOver(uint32_t, POINT, uint32_t) {
    return kDropEffectNone;
}

void TSorvexDropTarget::DragLeave() {}

uint32_t TSorvexDropTarget::Drop(IHostClipboardSource&, uint32_t, POINT, uint32_t) {
    return kDropEffectNone;
}
