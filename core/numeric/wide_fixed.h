// 32.32 fixed-point numbers: sums and products of 16.16 values without overflow. The value is
// integer + fraction / 2^32; arithmetic wraps in 64 bits.
#pragma once

#include <cstdint>

#include "core/numeric/fixed_point.h"

struct WideFixed {
    uint32_t fraction; // low word
    int32_t integer;   // high word

    WideFixed& operator=(Fixed value); // a 16.16 value
    void AssignInt(int32_t value);
    explicit operator double() const;

    WideFixed& operator+=(const WideFixed& o);
    WideFixed& operator-=(const WideFixed& o);
    WideFixed& operator+=(Fixed value);
    WideFixed& operator-=(Fixed value);
};

WideFixed I2WFx(int32_t value);
WideFixed Fx2WFx(Fixed value);
WideFixed Num2WFx(double x);

WideFixed operator+(const WideFixed& a, const WideFixed& b);
WideFixed operator-(const WideFixed& a, const WideFixed& b);
WideFixed operator+(const WideFixed& a, Fixed b);
WideFixed operator-(const WideFixed& a, Fixed b);
WideFixed operator-(const WideFixed& a);
WideFixed IntMul(const WideFixed& w, int32_t k);
// Arithmetic shift right by n bits (at most 63); n <= 0 leaves w unchanged.
WideFixed WFxDivBy2sExp(const WideFixed& w, int32_t n);
// The middle 32 bits of a - b, a 16.16 value, without rounding.
Fixed WFxSubToFixed(const WideFixed& a, const WideFixed& b);

bool operator==(const WideFixed& a, const WideFixed& b);
bool operator!=(const WideFixed& a, const WideFixed& b);
bool operator<(const WideFixed& a, const WideFixed& b);
bool operator<=(const WideFixed& a, const WideFixed& b);
bool operator>(const WideFixed& a, const WideFixed& b);
bool operator>=(const WideFixed& a, const WideFixed& b);
// 2 less, 4 greater, 1 equal (a value with the same integer part and a fraction is greater).
uint16_t CompareWithInt(const WideFixed& w, int32_t k);

int32_t WFxRound(const WideFixed& w);          // halves go up
int32_t WFxRoundUpwards(const WideFixed& w);   // ceiling
int32_t WFxRoundDownwards(const WideFixed& w); // floor
int32_t WFxRoundTowardsZero(const WideFixed& w);
int32_t WFxRoundTowardsInfinity(const WideFixed& w); // away from zero
Fixed WFx2Fx(const WideFixed& w);                    // halves go up
Fixed WFx2FxPinned(const WideFixed& w);              // clamped near the 16.16 range
