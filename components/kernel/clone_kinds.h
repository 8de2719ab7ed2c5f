// Clone kinds that move a component (in two steps) or show a hidden one again: the component
// answers them with itself instead of a copy.
#pragma once

#include <cstdint>

constexpr int16_t kCloneKindMoveFirst = 30;
constexpr int16_t kCloneKindMoveSecond = 31;
constexpr int16_t kCloneKindShowAgain = 32;
