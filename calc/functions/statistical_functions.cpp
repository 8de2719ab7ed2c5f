// The built-in functions over lists of numbers (sums, counts, means, deviations, regression
// lines, order statistics) and the financial and combinatorial functions.
#include "calc/functions/builtin_call.h"
#include "calc/interpreter/interpreter.h"
#include "calc/functions/builtin_function_tags.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/arithmetic_statistics.h"
#include "core/numeric/float_helpers.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kMaxFactorial = 1760;
// Bounds n for the combinations. As k is mirrored to the smaller side first, their loop runs at
// most 4100 times.
constexpr int32_t kMaxCombinations = 8200;
// Integer partial products move into the floating-point result beyond this.
constexpr int64_t kPartialProductLimit = 1200000;

// The numbers of a list, and whether every one of them was a time span.
struct TNumbers {
    std::vector<double> values;
    // Starts true, so an empty list also looks like time spans; SetMaybeSpan therefore tests for
    // emptiness as well.
    bool allSpans = true;
};

// Values that do not read as numbers are skipped and leave allSpans untouched; an argument that
// was not given yields an empty list instead of an error.
TNumbers NumbersOf(const TBuiltinCall& c, int i) {
    TNumbers n;
    if (i >= c.count) return n;
    ForEachValue(&c.args[i].value, [&](const TValue* v) {
        double x = 0;
        if (!AsNumber(v, c.scan, &x)) return;
        if (v->Type() != kTypeDuration) n.allSpans = false;
        n.values.push_back(x);
    });
    return n;
}

// Every value of a list in order, as a number or as missing.
struct TSlot {
    bool number;
    double x;
};
// Unlike NumbersOf this keeps a slot for a value that is no number, so that two lists stay aligned
// by position.
std::vector<TSlot> SlotsOf(const TBuiltinCall& c, int i) {
    std::vector<TSlot> slots;
    if (i >= c.count) return slots;
    ForEachValue(&c.args[i].value, [&](const TValue* v) {
        double x = 0;
        const bool number = AsNumber(v, c.scan, &x);
        slots.push_back({number, number ? x : 0});
    });
    return slots;
}

// The pairs of two lists walked in parallel: both values numbers.
std::vector<std::pair<double, double>> PairsOf(const TBuiltinCall& c) {
    // The lengths are compared before missing values are dropped. Lists (1, text, 3) and (4, 5, 6)
    // match in length and give the pairs (1, 4) and (3, 6).
    const std::vector<TSlot> a = SlotsOf(c, 0), b = SlotsOf(c, 1);
    if (a.size() != b.size()) ThrowError(kStatusCalcSizeMismatch);
    std::vector<std::pair<double, double>> pairs;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].number && b[i].number) pairs.emplace_back(a[i].x, b[i].x);
    return pairs;
}

void SetMaybeSpan(const TBuiltinCall& c, const TNumbers& n, double x) {
    if (!n.values.empty() && n.allSpans)
        c.SetTimeSpan(x);
    else
        c.SetNumber(x);
}

// The sample variance, with divisor n - 1. Subtracting the first value keeps the squares small
// when large values lie close together. For 2, 4, 6: k = 2, s = 6, q = 20, and (20 - 36 / 3) / 2 =
// 4.
double Variance(const std::vector<double>& v) {
    if (v.size() < 2) ThrowError(kStatusCalcNumber);
    const double k = v[0];
    double s = 0, q = 0;
    for (double x : v) {
        s += x - k;
        q += (x - k) * (x - k);
    }
    const double n = static_cast<double>(v.size());
    const double variance = (q - s * s / n) / (n - 1);
    // Rounding can leave a tiny negative number for nearly equal values; the standard deviation
    // takes the root of this result.
    return variance < 0 ? 0 : variance;
}

// The line or exponential fit through the pairs of y (first list) and x (second list).
void Regression(const TBuiltinCall& c) {
    const auto pairs = PairsOf(c);
    const bool exponential = c.tag == kFnExpFitFactor || c.tag == kFnExpFitGrowth;
    // An exponential curve keeps one sign, so the signs of y are tracked while logarithms of the
    // absolute values are summed. Once kMixed is reached it stays, and further terms are skipped.
    enum { kUnknown, kPositive, kNegative, kMixed, kZero } sign = kUnknown;
    bool zero = false;
    std::vector<std::pair<double, double>> used; // x, y-term
    double sumX = 0, sumY = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const double y = pairs[i].first, x = pairs[i].second;
        double term = y;
        if (exponential) {
            if (y == 0) {
                if (sign != kMixed) zero = true;
                continue;
            }
            if (sign == kUnknown) sign = y > 0 ? kPositive : kNegative;
            if ((y > 0 && sign == kNegative) || (y < 0 && sign == kPositive)) sign = kMixed;
            if (sign == kMixed) continue;
            term = VHLog(y > 0 ? y : -y);
        }
        used.emplace_back(x, term);
        sumX += x;
        sumY += term;
    }
    // These exits come before the divisions. Past them no pair was skipped, so used holds at least
    // one entry and n is not zero. Mixed signs take precedence over a zero y.
    if (pairs.empty()) return c.SetNumber(0);
    if (exponential && sign == kMixed) return c.SetNumber(0);
    if (exponential && zero) return c.SetNumber(c.tag == kFnExpFitGrowth ? 1 : 0);
    const double n = static_cast<double>(used.size());
    const double meanX = sumX / n, meanY = sumY / n;
    double sxx = 0, sxy = 0;
    for (const auto& [x, term] : used) {
        sxx += (x - meanX) * (x - meanX);
        sxy += (x - meanX) * (term - meanY);
    }
    const double m = sxy / sxx; // all x equal: not finite, the number error
    TArithmetic::CheckMathErr(m);
    switch (c.tag) {
    case kFnLineSlope:
        return c.SetNumber(m);
    case kFnExpFitGrowth:
        // The fit ran on logarithms, so slope and intercept are raised back through the
        // exponential. For y = 2, 6, 18 at x = 0, 1, 2 the growth is 3 and the factor 2.
        return c.SetNumber(VHExp(m));
    case kFnExpFitFactor: {
        const double f = VHExp(meanY - m * meanX);
        // The logarithms were taken of -y when the values were negative, so the factor gets its
        // sign back here.
        return c.SetNumber(sign == kNegative ? -f : f);
    }
    default:
        return c.SetNumber(meanY - m * meanX);
    }
}

// The product lo * (lo + 1) * ... * hi with integer partial products.
double Product(int64_t lo, int64_t hi) {
    // An empty range, with lo above hi, gives 1; the factorial of 0 and permutations with k = 0
    // rely on that.
    double result = 1;
    int64_t partial = 1;
    for (int64_t i = lo; i <= hi; ++i) {
        partial *= i;
        // The partial product is at most 1200000 before a step and i fits 32 bits, so a step stays
        // below 2.6e15. That neither overflows int64_t nor exceeds what a double holds exactly.
        if (partial > kPartialProductLimit) {
            result *= static_cast<double>(partial);
            partial = 1;
        }
    }
    return result * static_cast<double>(partial);
}

bool SumsAndMeans(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnSum: {
        const TNumbers n = NumbersOf(c, 0);
        double sum = 0;
        for (double x : n.values)
            sum += x;
        SetMaybeSpan(c, n, sum);
        return true;
    }
    case kFnSumOfSquares: {
        double sum = 0;
        for (double x : NumbersOf(c, 0).values)
            sum += x * x;
        c.SetNumber(sum);
        return true;
    }
    case kFnSumOfProducts: {
        if (c.count == 0) return c.SetNumber(0), true;
        std::vector<double> products;
        for (int i = 0; i < c.count; ++i) {
            const std::vector<TSlot> slots = SlotsOf(c, i);
            // The first list sets the length that later lists must match.
            if (i == 0) products.assign(slots.size(), 1);
            if (slots.size() != products.size()) ThrowError(kStatusCalcSizeMismatch);
            for (size_t k = 0; k < slots.size(); ++k)
                products[k] *= slots[k].x;
        }
        double sum = 0;
        for (double p : products)
            sum += p;
        c.SetNumber(sum);
        return true;
    }
    case kFnSumOfSquaredSums:
    case kFnSumOfSquaredDifferences:
    case kFnSumOfSummedSquares:
    case kFnSumOfSquareDifferences: {
        double sum = 0;
        for (const auto& [x, y] : PairsOf(c)) {
            if (c.tag == kFnSumOfSquaredSums) sum += (x + y) * (x + y);
            if (c.tag == kFnSumOfSquaredDifferences) sum += (x - y) * (x - y);
            if (c.tag == kFnSumOfSummedSquares) sum += x * x + y * y;
            if (c.tag == kFnSumOfSquareDifferences) sum += x * x - y * y;
        }
        c.SetNumber(sum);
        return true;
    }
    case kFnCount:
        c.SetNumber(static_cast<double>(NumbersOf(c, 0).values.size()));
        return true;
    case kFnMean: {
        const TNumbers n = NumbersOf(c, 0);
        if (n.values.empty()) ThrowError(kStatusCalcNumber);
        double sum = 0;
        for (double x : n.values)
            sum += x;
        SetMaybeSpan(c, n, sum / static_cast<double>(n.values.size()));
        return true;
    }
    case kFnStandardDeviation: {
        const TNumbers n = NumbersOf(c, 0);
        // The deviation of time spans is again a time span, while the variance below is a squared
        // quantity and stays a plain number.
        SetMaybeSpan(c, n, VHSqrt(Variance(n.values)));
        return true;
    }
    case kFnVariance:
        c.SetNumber(Variance(NumbersOf(c, 0).values));
        return true;
    default:
        // Regression takes this whole range of tags; those it does not name get the intercept of
        // the straight line.
        if (c.tag >= 0x01559C00 && c.tag <= 0x01559CAF) return Regression(c), true;
        return false;
    }
}

bool Financial(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnAnnuityFactor: {
        const double r = c.Number(0), n = c.Number(1);
        // This is (1 - (1 + r)^-n) / r, written with ExpM1 and Log1P so that a very small r does
        // not lose its digits. A rate of 0 would divide by zero, and the limit there is n. With r
        // = 0.1 and n = 2 it gives about 1.7355.
        c.SetNumber(r == 0 ? n : -VHExpM1(-n * VHLog1P(r)) / r);
        return true;
    }
    case kFnCompoundFactor:
        c.SetNumber(VHPower(1 + c.Number(0), c.Number(1)));
        return true;
    case kFnFutureValue: {
        const double r = c.Number(0);
        double a = 0;
        // Values run from the earliest to the latest, and the last one earns no interest. At r =
        // 0.1 the values 100, 100 give 100 and then 100 + 1.1 * 100 = 210.
        for (double v : NumbersOf(c, 1).values)
            a = v + (1 + r) * a;
        c.SetNumber(a);
        return true;
    }
    case kFnPresentValue: {
        const double r = c.Number(0);
        double sum = 0, discount = 1;
        for (double v : NumbersOf(c, 1).values) {
            // The discount grows before it is used, so the first value already counts as one
            // period away. At r = 0.1 the values 110, 121 give 100 + 100 = 200.
            discount *= 1 + r;
            sum += v / discount;
        }
        c.SetNumber(sum);
        return true;
    }
    case kFnFactorial: {
        const int32_t n = c.WholeNumber(0);
        if (n < 0 || n > kMaxFactorial) ThrowError(kStatusCalcNumber);
        c.SetNumber(Product(1, n));
        return true;
    }
    case kFnCombinations: {
        const int32_t n = c.WholeNumber(0);
        int32_t k = c.WholeNumber(1);
        // Choosing k or n - k gives the same count, and the smaller one shortens the loop. With k
        // above n this turns k negative, which the next test refuses: n = 3, k = 5 becomes k = -2.
        if (n - k < k) k = n - k;
        if (n < 0 || k < 0 || n > kMaxCombinations) ThrowError(kStatusCalcNumber);
        double result = 1;
        for (int32_t i = 1; i <= k; ++i)
            result = result * (n - i + 1) / i;
        c.SetNumber(std::round(result));
        return true;
    }
    case kFnPermutations: {
        const int32_t n = c.WholeNumber(0), k = c.WholeNumber(1);
        if (n < 0 || k < 0 || n < k || n - k > kMaxFactorial) ThrowError(kStatusCalcNumber);
        // The top k factors alone are multiplied: n = 5, k = 2 gives 4 * 5 = 20. As n is not below
        // k, the range starts at 1 or higher.
        c.SetNumber(Product(static_cast<int64_t>(n) - k + 1, n));
        return true;
    }
    default:
        return false;
    }
}

bool OrderStatistics(const TBuiltinCall& c) {
    if (c.tag < kFnKthSmallest || c.tag > kFnQuartile) return false;
    TNumbers n = NumbersOf(c, 0);
    const int count = static_cast<int>(n.values.size());
    double* values = n.values.data();
    if (c.tag == kFnKthSmallest || c.tag == kFnKthLargest) {
        const int32_t k = c.Integer(1);
        if (k < 1) ThrowError(kStatusCalcNumber);
        if (count < k) ThrowError(kStatusCalcNotAvailable);
        // The k-th largest is turned into a rank from the bottom: the 2nd largest of 5 is the 4th
        // smallest.
        const int at = c.tag == kFnKthSmallest ? k : count - k + 1;
        SetMaybeSpan(c, n, LookupNthSmallest(values, count, at, nullptr));
        return true;
    }
    // The tag of this range that names neither a rank, a percentile nor a quartile keeps 0.5, the
    // median.
    double p = 0.5;
    if (c.tag == kFnPercentile) {
        p = c.Number(1);
        if (p < 0 || p > 1) ThrowError(kStatusCalcNumber);
    } else if (c.tag == kFnQuartile) {
        const double q = c.Number(1);
        if (q != std::floor(q) || q < 0 || q > 4) ThrowError(kStatusCalcNumber);
        p = q * 0.25;
    }
    // Tested after the parameter, so a percentile outside 0 to 1 reports the number error even for
    // an empty list.
    if (count == 0) ThrowError(kStatusCalcNoValues);
    SetMaybeSpan(c, n, Percentile(values, count, p));
    return true;
}

} // namespace

// The groups are tried in turn, and the first that knows the tag sets the result and ends the
// chain. False means that none of them knows it; failures leave as thrown errors, not as false.
bool StatisticalFunction(const TBuiltinCall& c) {
    return SumsAndMeans(c) || Financial(c) || OrderStatistics(c);
}
