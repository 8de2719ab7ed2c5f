// Whether a range of the program's own memory can be read, without touching it.
#pragma once

#include <cstddef>

bool HostIsReadable(const void* address, size_t length);
