#include "print/loops/spot_sep_loop.h"

TClass CSpotSepLoop::sClass(kCSpotSepLoopClassTag, kCPrintLoopClassTag, 0,
                            &CSpotSepLoop::RegisterClass);
