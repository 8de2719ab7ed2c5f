// The texts the function palette shows of the program's own calculation functions: each
// function's category, the arguments of its call and a one-line description. The categories'
// titles and sort order come with the program's category resource.
#pragma once

#include "calc/functions/function_table.h"

#include <cstdint>
#include <span>

// The categories of the program's functions (their tags in the category resource).
constexpr uint32_t kCategoryMathematical = 0x4D617468; // 'Math'
constexpr uint32_t kCategoryStatistical = 0x53746174;  // 'Stat'
constexpr uint32_t kCategoryFinancial = 0x46696E61;    // 'Fina'
constexpr uint32_t kCategoryDateTime = 0x44617465;     // 'Date'
constexpr uint32_t kCategoryText = 0x54657874;         // 'Text'
constexpr uint32_t kCategoryLogical = 0x4C6F6769;      // 'Logi'
constexpr uint32_t kCategoryInformation = 0x496E666F;  // 'Info'

std::span<const TFunctionText> BuiltinFunctionTexts();
