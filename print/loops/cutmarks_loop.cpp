#include "print/loops/cutmarks_loop.h"

TClass CCutmarksLoop::sClass(kCCutmarksLoopClassTag, kCPrintLoopClassTag, 0,
                             &CCutmarksLoop::RegisterClass);

int32_t CCutmarksLoop::SortOrder() const {
    return kLoopOrderCutmarks;
}

void CCutmarksLoop::AdornSize(uint16_t, TRect* adorn) {
    adorn->left -= kCutmarksBorder;
    adorn->top -= kCutmarksBorder;
    adorn->right += kCutmarksBorder;
    adorn->bottom += kCutmarksBorder;
}
