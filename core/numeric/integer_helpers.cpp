#include "core/numeric/integer_helpers.h"

namespace {

template <typename T>
T Clamp(T a, T b, T high) {
    const T larger = a < b ? b : a;
    return larger > high ? high : larger;
}

// Quotient truncated toward zero; the one quotient that does not fit (-2^31 / -1) wraps
// instead of trapping.
int32_t Quot(int32_t a, int32_t b) {
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

} // namespace

int32_t MinMax(int32_t a, int32_t b, int32_t high) {
    return Clamp(a, b, high);
}
int16_t MinMax(int16_t a, int16_t b, int16_t high) {
    return Clamp(a, b, high);
}
int8_t MinMax(int8_t a, int8_t b, int8_t high) {
    return Clamp(a, b, high);
}
uint32_t MinMax(uint32_t a, uint32_t b, uint32_t high) {
    return Clamp(a, b, high);
}
uint16_t MinMax(uint16_t a, uint16_t b, uint16_t high) {
    return Clamp(a, b, high);
}
uint8_t MinMax(uint8_t a, uint8_t b, uint8_t high) {
    return Clamp(a, b, high);
}
double MinMax(double a, double b, double high) {
    return Clamp(a, b, high);
}

int32_t DivideUp(int32_t a, int32_t b) {
    return a <= 0 ? Quot(a, b) : Quot(a - 1, b) + 1;
}
int32_t DivideDown(int32_t a, int32_t b) {
    return a < 0 ? ~Quot(~a, b) : Quot(a, b);
}
int32_t DivideTrunc(int32_t a, int32_t b) {
    return Quot(a, b);
}

int32_t Modulo(int32_t a, int32_t b) {
    if (a >= 0) return a % b;
    const int64_t r = int64_t{a} + (1 - int64_t{Quot(a + 1, b)}) * b;
    return static_cast<int32_t>(r);
}

int32_t NextMultiple(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(b) * static_cast<uint32_t>(DivideUp(a, b)));
}

int32_t RoundedQuotient(int64_t n, int64_t d) {
    const int64_t half = (d < 0 ? -d : d) / 2;
    // |n| and |d| stay below 2^63 for every caller's operands (32-bit values scaled by at most
    // 2^32), so neither the sum nor the quotient can overflow.
    const int64_t q = (n < 0 ? n - half : n + half) / d;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q)));
}

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    return RoundedQuotient(static_cast<int64_t>(a) * b, c);
}
