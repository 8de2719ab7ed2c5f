// Test support: fixed-point numbers written as plain numbers in the tests.
#pragma once

#include "core/numeric/fixed_point.h"

// The fixed-point number of the value given.
constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}
