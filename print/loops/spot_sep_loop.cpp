#include "print/loops/spot_sep_loop.h"

TClass CSpotSepLoop::sClass(kCSpotSepLoopClassTag, kCPrintLoopClassTag, 0,
                            &CSpotSepLoop::RegisterClass);

int32_t CSpotSepLoop::SortOrder() const {
    return kLoopOrderSeparations;
}
