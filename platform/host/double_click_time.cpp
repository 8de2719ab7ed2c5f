#include "platform/host/double_click_time.h"

uint32_t HostDoubleClickMilliseconds() {
    return kDefaultDoubleClickMilliseconds;
}
