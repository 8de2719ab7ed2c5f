// Helpers of the calculation functions: order statistics over arrays of doubles and the
// convergence test of iterative calculation.
#pragma once

#include <cstdint>

// The n-th smallest of the values (n from 1) by selection in place; the array is reordered.
// With `next`, it receives the (n + 1)-th smallest (the n-th when n = count). A count below 1
// or an n outside 1..count throws 0x800B8868.
double LookupNthSmallest(double* values, int count, int n, double* next);
// The p-quantile (0 <= p <= 1) interpolated between neighbouring ranks; the array is
// reordered. An empty array or p outside [0, 1] throws 0x800B8868.
double Percentile(double* values, int count, double p);

// Settings of iterative calculation, owned by the calculation engine.
struct TIterParams {
    // 0 either tolerance suffices, 1 absolute only, 2 relative only, 3 both are required.
    int32_t mode = 0;
    double absoluteTolerance = 0;
    double relativeTolerance = 0;

    // 0 identical, 2 within tolerance (converged), 1 not yet.
    int Compare(double a, double b) const;
};
