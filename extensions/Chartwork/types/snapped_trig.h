// Sine and cosine for chart geometry: results that differ from 0 or 1 only by rounding become
// exactly 0 or 1, so that quarter turns give exact axis-aligned matrices (sin 180° is 0, cos 90°
// is 0). Results near -1 stay as they are.
#pragma once

// Equal or nearly equal by the tolerant comparison of reals.
bool CgNearlyEqual(double a, double b);

double GSinSnapped(const double* angle);
double GCosSnapped(const double* angle);
