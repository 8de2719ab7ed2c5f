// The longest interval between the two clicks of a double click.
#pragma once

#include <cstdint>

constexpr uint32_t kDefaultDoubleClickMilliseconds = 500;

uint32_t HostDoubleClickMilliseconds();
