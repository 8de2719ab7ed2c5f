#include "core/numeric/wide_fixed.h"

#include <cmath>

namespace {

constexpr double kTwo32 = 4294967296.0;
constexpr double kWideTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
constexpr uint32_t kHalf = 0x80000000u;
constexpr int32_t kPinHigh = 32766;
constexpr int32_t kPinLow = -32768;

uint64_t Bits(const WideFixed& w) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(w.integer)) << 32) | w.fraction;
}
int64_t Value(const WideFixed& w) {
    return static_cast<int64_t>(Bits(w));
}
WideFixed FromBits(uint64_t v) {
    return {static_cast<uint32_t>(v), static_cast<int32_t>(static_cast<uint32_t>(v >> 32))};
}
uint64_t FixedBits(Fixed v) {
    return static_cast<uint64_t>(static_cast<int64_t>(v)) << 16;
}
int32_t Plus(int32_t a, uint32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
}

// A real truncated toward zero to 64 bits, wrapping modulo 2^64; NaN gives 0x8000000000000000.
uint64_t TruncWrap64(double x) {
    if (std::isnan(x)) return uint64_t{1} << 63;
    x = std::trunc(x);
    if (std::fabs(x) < kWideTwo63) return static_cast<uint64_t>(static_cast<int64_t>(x));
    if (std::isinf(x)) return uint64_t{1} << 63;
    x = std::fmod(x, kTwo64);
    if (x < 0) x += kTwo64;
    if (x >= kWideTwo63) x -= kTwo64;
    return static_cast<uint64_t>(static_cast<int64_t>(x));
}

} // namespace

WideFixed& WideFixed::operator=(Fixed value) {
    return *this = FromBits(FixedBits(value));
}
void WideFixed::AssignInt(int32_t value) {
    *this = I2WFx(value);
}
WideFixed::operator double() const {
    return integer + fraction / kTwo32;
}

WideFixed& WideFixed::operator+=(const WideFixed& o) {
    return *this = *this + o;
}
WideFixed& WideFixed::operator-=(const WideFixed& o) {
    return *this = *this - o;
}
WideFixed& WideFixed::operator+=(Fixed value) {
    return *this = *this + value;
}
WideFixed& WideFixed::operator-=(Fixed value) {
    return *this = *this - value;
}

WideFixed I2WFx(int32_t value) {
    return {0, value};
}
WideFixed Fx2WFx(Fixed value) {
    return FromBits(FixedBits(value));
}

WideFixed Num2WFx(double x) {
    WideFixed w;
    w.integer = static_cast<int32_t>(static_cast<uint32_t>(TruncWrap64(x)));
    w.fraction = static_cast<uint32_t>(TruncWrap64(x * kTwo32));
    if (x < 0 && w.fraction != 0) w.integer = Plus(w.integer, 0xFFFFFFFFu);
    return w;
}

WideFixed operator+(const WideFixed& a, const WideFixed& b) {
    return FromBits(Bits(a) + Bits(b));
}
WideFixed operator-(const WideFixed& a, const WideFixed& b) {
    return FromBits(Bits(a) - Bits(b));
}
WideFixed operator+(const WideFixed& a, Fixed b) {
    return FromBits(Bits(a) + FixedBits(b));
}
WideFixed operator-(const WideFixed& a, Fixed b) {
    return FromBits(Bits(a) - FixedBits(b));
}
WideFixed operator-(const WideFixed& a) {
    return FromBits(0 - Bits(a));
}

WideFixed IntMul(const WideFixed& w, int32_t k) {
    // The shift-and-add product equals the product modulo 2^64.
    return FromBits(Bits(w) * static_cast<uint64_t>(static_cast<int64_t>(k)));
}

WideFixed WFxDivBy2sExp(const WideFixed& w, int32_t n) {
    if (n <= 0) return w;
    return FromBits(static_cast<uint64_t>(Value(w) >> (n > 63 ? 63 : n)));
}

Fixed WFxSubToFixed(const WideFixed& a, const WideFixed& b) {
    return static_cast<Fixed>(static_cast<uint32_t>((Bits(a) - Bits(b)) >> 16));
}

bool operator==(const WideFixed& a, const WideFixed& b) {
    return Bits(a) == Bits(b);
}
bool operator!=(const WideFixed& a, const WideFixed& b) {
    return Bits(a) != Bits(b);
}
bool operator<(const WideFixed& a, const WideFixed& b) {
    return Value(a) < Value(b);
}
bool operator<=(const WideFixed& a, const WideFixed& b) {
    return Value(a) <= Value(b);
}
bool operator>(const WideFixed& a, const WideFixed& b) {
    return Value(a) > Value(b);
}
bool operator>=(const WideFixed& a, const WideFixed& b) {
    return Value(a) >= Value(b);
}

uint16_t CompareWithInt(const WideFixed& w, int32_t k) {
    if (w.integer < k) return 2;
    if (w.integer > k || w.fraction != 0) return 4;
    return 1;
}

int32_t WFxRound(const WideFixed& w) {
    return Plus(w.integer, w.fraction >= kHalf ? 1 : 0);
}
int32_t WFxRoundUpwards(const WideFixed& w) {
    return Plus(w.integer, w.fraction != 0 ? 1 : 0);
}
int32_t WFxRoundDownwards(const WideFixed& w) {
    return w.integer;
}
int32_t WFxRoundTowardsZero(const WideFixed& w) {
    return w.integer >= 0 ? WFxRoundDownwards(w) : WFxRoundUpwards(w);
}
int32_t WFxRoundTowardsInfinity(const WideFixed& w) {
    return w.integer >= 0 ? WFxRoundUpwards(w) : WFxRoundDownwards(w);
}

Fixed WFx2Fx(const WideFixed& w) {
    const uint32_t middle = static_cast<uint32_t>(Bits(w) >> 16);
    return static_cast<Fixed>(middle + ((w.fraction & 0x8000u) ? 1u : 0u));
}

Fixed WFx2FxPinned(const WideFixed& w) {
    if (w.integer >= kPinHigh) return kFixedMax;
    if (w.integer <= kPinLow) return static_cast<Fixed>(0x80000000u);
    return WFx2Fx(w);
}
