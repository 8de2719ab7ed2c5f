#include "print/loops/copy_loop.h"

#include "print/job/print_job.h"

TClass CCopyLoop::sClass(kCCopyLoopClassTag, kCPrintLoopClassTag, 0, &CCopyLoop::RegisterClass);

int32_t CCopyLoop::SortOrder() const {
    return Job()->CollatedCopies() ? kLoopOrderCollatedCopies : kLoopOrderCopies;
}

bool CCopyLoop::First(uint16_t) {
    current = 1;
    return true;
}

bool CCopyLoop::Next(uint16_t) {
    if (current >= copies) return false;
    ++current;
    return true;
}
