/*
 * Answers the fixed default interval; no system setting is consulted.
 */
#include "host/input/double_click_time.h"

uint32_t HostDoubleClickMilliseconds() {
    return kDefaultDoubleClickMilliseconds;
}
