#include "print/loops/front_back_loop.h"

TClass CFrontBackLoop::sClass(kCFrontBackLoopClassTag, kCPrintLoopClassTag, 0,
                              &CFrontBackLoop::RegisterClass);

int32_t CFrontBackLoop::SortOrder() const {
    return kLoopOrderFrontBack;
}
