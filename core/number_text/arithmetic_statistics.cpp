// Order statistics and the convergence test of iterative calculation.
#include "core/number_text/arithmetic_statistics.h"
#include "core/number_text/arithmetic.h"
#include "core/kernel/exception.h"
#include "core/numeric/float_helpers.h"

#include <cmath>
#include <utility>

namespace {

// Selects ranked values from an unsorted array and decides whether two iteration results are close
// enough. The percentile turns its fraction into a rank and asks the selection for one value, or
// for two neighbours when the rank lies between them. The selection works in the caller's array
// and leaves it reordered.
enum : int { kIterEither = 0, kIterAbsolute = 1, kIterRelative = 2, kIterBoth = 3 };
enum : int { kIterSame = 0, kIterApart = 1, kIterClose = 2 };

} // namespace

double LookupNthSmallest(double* values, int count, int n, double* next) {
    if (!values || count < 1 || n < 1 || n > count) ThrowError(kArithNotFinite);
    const int k = n - 1;
    int lo = 0;
    int hi = count - 1;
    // Hoare partitioning around the middle element, keeping the side that holds k. The
    // bounds checks keep the scans inside the range even for values that do not order (NaN).
    while (lo < hi) {
        const double pivot = values[lo + (hi - lo) / 2];
        int i = lo;
        int j = hi;
        do {
            while (i < hi && values[i] < pivot)
                ++i;
            while (j > lo && pivot < values[j])
                --j;
            if (i <= j) {
                std::swap(values[i], values[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // The side without k is dropped. If k lies between j and i, both bounds move, lo passes hi
        // and the loop ends.
        if (j < k) lo = i;
        if (k < i) hi = j;
    }
    if (next) {
        double following = values[k];
        // Partitioning left nothing smaller to the right of k, so the next value is the minimum of
        // that part.
        if (n < count) {
            following = values[k + 1];
            for (int i = k + 2; i < count; ++i)
                if (values[i] < following) following = values[i];
        }
        *next = following;
    }
    return values[k];
}

double Percentile(double* values, int count, double p) {
    // Written as a negated range so that a NaN p also throws.
    if (count < 1 || !(p >= 0 && p <= 1)) ThrowError(kArithNotFinite);
    // For 5 values and p = 0.3 the rank is 2.2: the second smallest plus 0.2 of the gap to the
    // third.
    const double rank = p * (count - 1) + 1;
    const double floorRank = std::floor(rank);
    const int k = static_cast<int>(floorRank);
    if (VHCompare(floorRank, rank) & (kCompareEqual | kCompareNearly))
        return LookupNthSmallest(values, count, k, nullptr);
    double upper;
    const double lower = LookupNthSmallest(values, count, k, &upper);
    return lower + (rank - floorRank) * (upper - lower);
}

int TIterParams::Compare(double a, double b) const {
    const double d = std::fabs(a - b);
    if (d == 0) return kIterSame;
    // The tolerance scales with a alone, so swapping the arguments can change the answer.
    const auto relative = [&] {
        return d <= std::fabs(a * relativeTolerance) ? kIterClose : kIterApart;
    };
    switch (mode) {
    case kIterAbsolute:
        return d <= absoluteTolerance ? kIterClose : kIterApart;
    case kIterRelative:
        return relative();
    case kIterBoth:
        return d > absoluteTolerance ? kIterApart : relative();
    default:
        return d <= absoluteTolerance ? kIterClose : relative();
    }
}
