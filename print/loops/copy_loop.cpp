/*
 * Repeats the printing it encloses by counting from 1 up to the number of copies, and tells the
 * job of each new count.
 */
#include "print/loops/copy_loop.h"

#include "print/job/print_job.h"

TClass CCopyLoop::sClass(kCCopyLoopClassTag, kCPrintLoopClassTag, 0, &CCopyLoop::RegisterClass);

// A request below 1 becomes 1, matching the one pass First always grants.
CCopyLoop::CCopyLoop(CPrintJob* job, int32_t copies_, bool collated)
    : CPrintLoop(job, kCCopyLoopClassTag, collated ? kLoopOrderCollatedCopies : kLoopOrderCopies),
      copies(copies_ < 1 ? 1 : copies_) {}

bool CCopyLoop::First(uint16_t) {
    counter = 1;
    Job()->ChangedPrintProgressProps(kPropCurrentCopy);
    return true;
}

bool CCopyLoop::Next(uint16_t) {
    if (counter >= copies) return false;
    ++counter;
    Job()->Changed(kPropCurrentCopy, false);
    return true;
}
