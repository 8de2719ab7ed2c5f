// The built-in numeric functions: rounding, signs, extremes, constants, random numbers,
// trigonometric, exponential, logarithmic and hyperbolic functions.
#include "calc/functions/builtin_call.h"
#include "calc/interpreter/interpreter.h"
#include "calc/functions/builtin_function_tags.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/float_helpers.h"

#include <cmath>

namespace {

// Computes one numeric function per call: NumericFunction picks a branch by the call's tag, reads
// the arguments through the call object and stores the result there. Tags of one block go to
// RoundingFamily, the others to the switch, where one-argument functions share Elementary. True
// means the tag was handled; false means no result was set and the tag belongs elsewhere. Unusable
// arguments leave through ThrowError before a result is stored, and the code after such a check
// relies on it not returning. The random seed is the only state kept between calls.
constexpr int32_t kMaxRoundDigits = 4000;
constexpr double kPi = 3.141592653589793;
constexpr double kDegree = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kLog2OfE = 1.4426950408889634;
constexpr double kLog10Of2 = 0.30102999566398120;
// The generator's start: any seed of the minimal-standard generator serves.
constexpr double kRandomDefaultSeed = 16807;

// Shared by all documents for the program's life.
double sRandomSeed = 0;

// A block is the 256 tags that share all but their low byte: block 0x015598 spans 0x01559800 to
// 0x015598FF.
bool InBlock(uint32_t tag, uint32_t block) {
    return (tag >> 8) == block;
}

// Rounds x to d decimal digits (d < 0: to tens, hundreds, ...) with the rounding given.
double RoundToDigits(double x, int32_t d, double (*round)(double)) {
    // The limit is tested first, so the negation of d below cannot overflow.
    if (d < -kMaxRoundDigits || d > kMaxRoundDigits) ThrowError(kStatusCalcBadArgument);
    // Beyond the digits a double holds, rounding leaves the number (or nothing of it).
    if (d > 0) {
        // With d = 2, 2.346 becomes 234.6, is rounded to 235 and divided back to 2.35. If the
        // scaling overflows, x is returned unchanged.
        const double scaled = x * VHPowerOfTen(d);
        return std::isfinite(scaled) ? round(scaled) / VHPowerOfTen(d) : x;
    }
    if (d < 0) {
        // With d = -2, 1234 becomes 12.34, is rounded to 12 and multiplied back to 1200. Dividing
        // by a positive power avoids an inexact factor such as 0.01.
        const double power = VHPowerOfTen(-d);
        return std::isfinite(power) ? round(x / power) * power : round(0.0);
    }
    return round(x);
}

// -2.7 gives -2, where VHFloor alone would give -3.
double TowardZero(double x) {
    return x >= 0 ? VHFloor(x) : VHCeil(x);
}

// The largest (or smallest) number of the list; a time span when every number was one.
void Extreme(const TBuiltinCall& c, bool largest) {
    bool any = false, allSpans = true;
    double best = 0;
    if (c.count > 0)
        ForEachValue(&c.args[0].value, [&](const TValue* v) {
            double x = 0;
            // Values that AsNumber does not accept are skipped, and they do not affect allSpans
            // either.
            if (!AsNumber(v, c.scan, &x)) return;
            if (v->Type() != kTypeDuration) allSpans = false;
            // The first number is taken whatever its value, so the initial 0 of best never
            // competes: the largest of -5 and -3 is -3.
            if (!any || (largest ? x > best : x < best)) best = x;
            any = true;
        });
    // This also keeps allSpans, still true when nothing was found, from turning an empty list into
    // a time span.
    if (!any) ThrowError(kStatusCalcNotAvailable);
    if (allSpans)
        c.SetTimeSpan(best);
    else
        c.SetNumber(best);
}

void Random(const TBuiltinCall& c) {
    // Zero marks a generator not yet started. Each later call continues from the seed that
    // VHRandomx leaves behind.
    if (sRandomSeed == 0) sRandomSeed = kRandomDefaultSeed;
    double r = VHRandomx(&sRandomSeed);
    // The generator may reach 1; the function's numbers stay below it.
    if (r >= 1) r = std::nextafter(1.0, 0.0);
    if (c.count == 0) return c.SetNumber(r);
    // An omitted second argument counts as the one-argument form, which scales r by x.
    if (c.count == 1 || !c.Has(1)) {
        const double x = c.Number(0);
        if (x < 0) ThrowError(kStatusCalcNumber);
        return c.SetNumber(r * x);
    }
    const double a = c.Integer(0);
    const double b = c.Integer(1);
    if (b < a) ThrowError(kStatusCalcNumber);
    // Both bounds can occur: for 1 and 6, r * 6 has the floors 0 to 5, giving 1 to 6. An r of 1
    // would give 7, hence the cap above. The bounds are held as doubles, so b - a + 1 cannot
    // overflow an integer.
    c.SetNumber(a + VHFloor(r * (b - a + 1)));
}

void Modulo(const TBuiltinCall& c) {
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    CFunctionGroup::ForceValue(&c.args[1], c.object, c.part);
    // These two only receive ReadNumber's output; the loop uses the call to check that both
    // operands are present and numeric.
    int32_t fixed = 0;
    double number = 0;
    for (int i = 0; i < 2; ++i)
        if (c.args[i].value.IsEmpty() ||
            !TArithmetic::ReadNumber(&c.args[i].value, &fixed, &number, c.scan))
            ThrowError(kStatusCalcWrongValue);
    // The remainder is computed in a copy, so the call's first argument keeps its value.
    TValue value(c.args[0].value);
    TArithmetic::Arithmetic(kArithRemainder, &value, &c.args[1].value, false, c.scan);
    c.SetNumber(TArithmetic::ReadTNum(&value, c.scan));
}

bool RoundingFamily(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnAbsoluteValue:
        c.SetNumber(std::fabs(c.Number(0)));
        return true;
    case kFnSign: {
        const double x = c.Number(0);
        c.SetNumber(x > 0 ? 1 : x < 0 ? -1 : 0);
        return true;
    }
    case kFnSquareRoot:
        c.SetNumber(VHSqrt(c.Number(0)));
        return true;
    case kFnSquare: {
        const double x = c.Number(0);
        c.SetNumber(x * x);
        return true;
    }
    case kFnIntegerPart: {
        const double x = c.Number(0);
        const double t = VHFloor(x);
        // A number that VHEqual takes for the next whole number counts as that number, so one a
        // rounding error below 3 gives 3, not 2. Otherwise this is the floor: -2.5 gives -3,
        // unlike kFnTruncate.
        c.SetNumber(VHEqual(x, t + 1) && !VHEqual(x, t) ? t + 1 : t);
        return true;
    }
    case kFnRoundDown:
    case kFnRoundUp: {
        const double x = c.Number(0);
        const bool down = c.tag == kFnRoundDown;
        if (!c.Has(1)) return c.SetNumber(down ? VHFloor(x) : VHCeil(x)), true;
        const double s = c.Number(1);
        if (s == 0) ThrowError(kStatusCalcNumber);
        // The second argument is a step: 7.3 with step 2 is 3.65 steps, so down gives 6 and up
        // gives 8.
        c.SetNumber((down ? VHFloor(x / s) : VHCeil(x / s)) * s);
        return true;
    }
    case kFnMaximum:
    case kFnMinimum:
        Extreme(c, c.tag == kFnMaximum);
        return true;
    case kFnTruncate:
    // Any tag of the block without a case of its own is rounded to nearest here, so a new function
    // of the block needs its case above.
    default: {
        // Round, truncate and the block's other roundings.
        const double x = c.Number(0);
        const int32_t d = c.Has(1) ? c.Integer(1) : 0;
        c.SetNumber(RoundToDigits(x, d, c.tag == kFnTruncate ? &TowardZero : &VHNearest));
        return true;
    }
    }
}

// The one-argument functions of x.
bool Elementary(const TBuiltinCall& c, double (*f)(double)) {
    c.SetNumber(f(c.Number(0)));
    return true;
}

double Exponential(double x) {
    // Uses e^x = 2^(x * log2 e), split into a whole and a fractional power. For x = 1, y is about
    // 1.4427, and 2^0.4427 = 1.359 doubled gives 2.718.
    const double y = x * kLog2OfE;
    const double whole = VHFloor(y);
    // Clamping keeps the cast within int16_t, and 2000 is already beyond a double's exponent range
    // in both directions.
    return VHTimesPowerOfTwo(VHExp2(y - whole),
                             static_cast<int16_t>(std::fmax(-2000, std::fmin(2000, whole))));
}

double BinaryLog(double x) {
    return VHLog(x) / VHLog(2);
}

double DecimalLog(double x) {
    return VHLog2(x) * kLog10Of2;
}

double ArHypSine(double x) {
    return VHLog(x + VHSqrt(x * x + 1));
}

double ArHypCosine(double x) {
    return VHLog(x + VHSqrt(x * x - 1));
}

// The sign of x is kept: -2.75 gives -0.75.
double Fraction(double x) {
    return x - TowardZero(x);
}

double ArcTangent(double x) {
    return VHATan2(x, 1);
}

} // namespace

bool NumericFunction(const TBuiltinCall& c) {
    if (InBlock(c.tag, 0x015598)) {
        // These tags lie in the block but are not handled here. They must be turned away first,
        // since RoundingFamily would round their argument.
        if (c.tag >= kFnIsNumber && c.tag <= kFnIsNotAvailable) return false;
        return RoundingFamily(c);
    }
    switch (c.tag) {
    case kFnPi:
        c.SetNumber(kPi);
        return true;
    case kFnDegree:
        c.SetNumber(kDegree);
        return true;
    case kFnRandom:
        Random(c);
        return true;
    case kFnIsOdd:
        // The low bit also serves for negative numbers: -3 & 1 is 1.
        c.SetNumber(c.Integer(0) & 1);
        return true;
    case kFnIsEven:
        c.SetNumber((c.Integer(0) & 1) ? 0 : 1);
        return true;
    case kFnSine:
        return Elementary(c, &VHSin);
    case kFnCosine:
        return Elementary(c, &VHCos);
    case kFnTangent:
        return Elementary(c, &VHTan);
    case kFnModulo:
        Modulo(c);
        return true;
    case kFnFraction:
        return Elementary(c, &Fraction);
    case kFnArcSine:
        return Elementary(c, &VHASin);
    case kFnArcCosine:
        return Elementary(c, &VHACos);
    case kFnArcTangent:
        return Elementary(c, &ArcTangent);
    case kFnRadiansToDegrees:
        c.SetNumber(c.Number(0) * kRadiansToDegrees);
        return true;
    case kFnDegreesToRadians:
        c.SetNumber(c.Number(0) * kDegree);
        return true;
    case kFnExponential:
        return Elementary(c, &Exponential);
    case kFnNaturalLog:
        return Elementary(c, &VHLog);
    case kFnBinaryLog:
        return Elementary(c, &BinaryLog);
    case kFnDecimalLog:
        return Elementary(c, &DecimalLog);
    case kFnLogToBase: {
        const double x = c.Number(0);
        const double base = c.Number(1);
        // Base 0 is refused before its logarithm is taken. Otherwise the quotient gives the
        // result: 8 to base 2 is 3.
        if (base == 0) ThrowError(kStatusCalcNumber);
        c.SetNumber(VHLog(x) / VHLog(base));
        return true;
    }
    case kFnExpMinusOne:
        return Elementary(c, &VHExpM1);
    case kFnLogOnePlus:
        return Elementary(c, &VHLog1P);
    case kFnHypSine:
        return Elementary(c, &VHSinh);
    case kFnHypCosine:
        return Elementary(c, &VHCosh);
    case kFnHypTangent:
        return Elementary(c, &VHTanh);
    case kFnArHypSine:
        return Elementary(c, &ArHypSine);
    case kFnArHypCosine:
        return Elementary(c, &ArHypCosine);
    case kFnArHypTangent:
        return Elementary(c, &VHATanh);
    default:
        return false;
    }
}
