/*
 * Counts beeps apart from the alert log, so clearing or trimming the log leaves the count alone.
 */
#include "host/alerts/beep.h"

#include "host/alerts/alert_log.h"

#include <atomic>

namespace {
std::atomic<uint32_t> sBeeps{0};
}

void HostBeep() {
    sBeeps.fetch_add(1, std::memory_order_relaxed);
    LogHostBeep();
}
uint32_t HostBeepCount() {
    return sBeeps.load(std::memory_order_relaxed);
}
