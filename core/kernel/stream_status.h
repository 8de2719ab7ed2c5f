// The stream class tag and the status codes of streams, for code that reports stream errors
// without needing the stream itself.
#pragma once

#include "core/kernel/identifier.h"

#include <cstdint>

constexpr uint32_t kTStreamClassTag = 0xCC042;
// A stream passed by an uncounted pointer (a message parameter, an element of a request).
constexpr uint32_t kTypeStreamPtr = 0xCC052;

// Status codes of streams.
constexpr uint32_t kStreamFamily = IdFamily(kTStreamClassTag);
constexpr int32_t kStatusStreamNotWritable =
    ErrorStatus(kStreamFamily, 1); // closed or not writable
constexpr int32_t kStatusStreamPastEnd = ErrorStatus(kStreamFamily, 3);
constexpr int32_t kStatusStreamMayNotGrow = ErrorStatus(kStreamFamily, 4);
constexpr int32_t kStatusStreamLimit = ErrorStatus(kStreamFamily, 5);
constexpr int32_t kStatusStreamNoPosition = ErrorStatus(kStreamFamily, 6);
