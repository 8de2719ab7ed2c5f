// The result bits of a comparison, shared by numbers, values and lists.
#pragma once

#include <cstdint>

constexpr uint16_t kCompareEqual = 1;
constexpr uint16_t kCompareLess = 2;
constexpr uint16_t kCompareGreater = 4; // also: unordered
