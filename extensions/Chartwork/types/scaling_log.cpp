/*
 * Maps values to positions by their base-ten logarithm and makes the ticks of such an axis. The
 * major step is held as a number of decades, and the properties translate it to and from a factor.
 * CalcTicks rounds the data to whole decades, numbers the major and minor ticks and widens the
 * step until they fit the limit. The grid methods then rebuild each value from its number with
 * MajorValue or MinorValue and place it with Scale, all from the scaler's state, which must be
 * valid for the view key.
 */
#include "extensions/Chartwork/types/scaling_log.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"

#include <algorithm>
#include <cmath>

namespace {

// The most decades a step and the most rounds of the tick calculation.
constexpr int32_t kMostDecades = 640;
constexpr int kLogMostRounds = 64;
// The ten minor intervals a major one of the automatic minor count.
constexpr int16_t kLogMinorCount = 10;

CObject* MakeStoredLog(const RItem& item, TClassInstanceSize size) {
    return new CGScalingLog(item, size);
}

CObject* MakeLog(uintptr_t owner, uintptr_t contents, uintptr_t axis) {
    return new CGScalingLog(reinterpret_cast<CObject*>(owner),
                            reinterpret_cast<CGContents*>(contents),
                            reinterpret_cast<CGScaler*>(axis));
}

// Rounds down for either sign, so that ticks below 1, which have negative numbers, fall in the
// right decade: -3 by 9 gives -1.
int32_t LogFloorDiv(int32_t a, int32_t b) {
    if (b == 0) return 0;
    int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A power of ten of a whole exponent (held in the double range).
double Pow10(double e) {
    if (!std::isfinite(e)) return e;
    // Powers beyond 400 either way lie outside the range of a double, so the clamp costs no usable
    // value and keeps the conversion to an integer in range.
    return VHPowerOfTen(static_cast<int32_t>(std::clamp(std::trunc(e), -400.0, 400.0)));
}

// Zero, negative values and NaN all give minus infinity, which callers catch with isfinite.
double Log10(double v) {
    return v > 0 ? std::log10(v) : -HUGE_VAL;
}

} // namespace

TClass CGScalingLog::sClass(kCGScalingLogClassTag, kCGScalingLinearClassTag, 0,
                            &CGScalingLog::RegisterClass);

void CGScalingLog::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGScalingLog), &MakeStoredLog);
    CGRegisterScalingMaker(kCGScalingLogClassTag, &MakeLog);
}

CGScalingLog::CGScalingLog(const CObject* owner, CGContents* contents, CGScaler* axis)
    : CGScalingLinear(owner, contents, axis) {}

CGScalingLog::CGScalingLog(const RItem& item, TClassInstanceSize size)
    : CGScalingLinear(item, size) {}

CGScaling* CGScalingLog::MakeFor(CGScaler* axis) const {
    return new CGScalingLog(axis, axis->Contents(), axis);
}

// ---- properties ----

int32_t CGScalingLog::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropAxisStep || !scaler) return CGScalingLinear::GetProperty(tag, out, parameter, flag);
    if (!out) return 0;
    // The step is kept in decades and shown as a factor: 2 is read as 100.
    const double factor = Pow10(std::trunc(scaler->State().majorStep));
    out->Set(kTypeDouble, &factor, sizeof(double), false);
    return 0;
}

int32_t CGScalingLog::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropAxisStep || !scaler) return CGScalingLinear::SetProperty(tag, value, parameter);
    if (!value) return 0;
    TGScaler& s = scaler->State();
    double factor = Pow10(std::trunc(s.majorStep));
    double low = 10;
    const int32_t result = ReadPropValue(value, &factor, &low, nullptr);
    // Only whole decades are kept, so a factor of 5000 becomes 3, that is 1000. This is stored
    // whatever the result was, but only a real change below ends the automatic step.
    s.majorStep = std::clamp(RoundDownTolerant(std::log10(factor)), 1.0, double(kMostDecades));
    if (result != kCgChanged) return result;
    scaler->SetFlags(scaler->Flags() & ~kScalerStepAuto);
    return kCgChangedRecalc;
}

// ---- positions ----

double CGScalingLog::Base() const {
    // The exponent that Scale counts from. With an automatic minimum it is the first major tick;
    // with a fixed one it is the whole decade at or below the low end, so 50 gives 1.
    const TGScaler& s = scaler->State();
    if (scaler->Flags() & kScalerMinAuto) return s.firstMajor;
    const double low = s.lower == s.upper ? s.upper : std::min(s.lower, s.upper);
    const double b = RoundDownTolerant(Log10(low));
    return std::isfinite(b) ? b : 0;
}

double CGScalingLog::Scale(const double& value, uint32_t key) {
    if (!scaler) return value;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    // A value the logarithm has no place for lies at the start of the axis.
    const double v = value > 0 ? value : std::min(s.lower, s.upper);
    const double l = Log10(v);
    if (!std::isfinite(l)) return 0;
    // The scale is the length of one decade: with 50 a decade and a base of 1, the value 1000 lies
    // at 50 * (3 - 1) = 100.
    return s.scale * (l - Base());
}

void CGScalingLog::Rescale(TGViewCache* cache, uint32_t key) {
    TGScaler& s = scaler->State();
    const double decades = Log10(s.upper) - Log10(s.lower);
    const double scale = scaler->GetScalerLen(cache, key) / decades;
    // Equal ends span no decades, and the former scale is then kept instead of dividing by zero.
    if (decades != 0 && std::isfinite(scale)) s.scale = scale;
}

void CGScalingLog::SetUpper(const double& value, TGViewCache* cache, uint32_t key) {
    if (!scaler) return;
    key = MakeCurrent(cache, key);
    // Written this way round the test turns away NaN as well as zero and negative values, and the
    // old end stays.
    if (!(value > 0)) return;
    scaler->State().upper = value;
    Rescale(cache, key);
}

void CGScalingLog::SetLower(const double& value, TGViewCache* cache, uint32_t key) {
    if (!scaler) return;
    key = MakeCurrent(cache, key);
    if (!(value > 0)) return;
    scaler->State().lower = value;
    Rescale(cache, key);
}

// The value of minor tick index, with m intervals a major step and k decades a step, where 0 takes
// the step from the state. The index splits into a group, which gives the power of ten, and a
// place within it. With m 10, k 1 and firstMinor 0, index 11 is group 1, place 2: 100 / 10 * 3 =
// 30.
double CGScalingLog::MinorValue(int32_t index, int16_t m, int16_t k) const {
    const TGScaler& s = scaler->State();
    if (k == 0) k = static_cast<int16_t>(std::clamp(std::trunc(s.majorStep), 1.0, double(kMostDecades)));
    if (m < 1) m = 1;
    // In a step of one decade the first tenth of the next power is the decade itself. Leaving it
    // out gives nine ticks a decade, 1 to 9, instead of ten with one doubled.
    const int32_t sub = k == 1 ? m / 10 : 0;
    const int32_t n = std::max<int32_t>(m - sub, 1);
    const int32_t g = LogFloorDiv(index, n);
    const int32_t g0 = LogFloorDiv(s.firstMinor, n);
    const double e = double(g0) + double(g - g0) * k;
    // The remainder of a negative index is negative and is brought back into 0 to n - 1. Index -1
    // with n 9 becomes place 8 of group -1, which is 0.9.
    int32_t r = index % n;
    if (r < 0) r += n;
    if (r == 0) return Pow10(e);
    return Pow10(e + k) / m * (r + sub);
}

double CGScalingLog::MajorValue(int32_t index) const {
    const TGScaler& s = scaler->State();
    const double base = Base();
    // Numbers count steps from the base, not decades: with a base of 1 and a step of 2, number 3
    // is ten to the power 1 + 2 * 2, or 100000.
    return Pow10(base + (index - base) * std::trunc(s.majorStep));
}

bool CGScalingLog::CalcMajorGridStep(double* position, double* value, int32_t index,
                                     uint32_t key) {
    if (!scaler) return false;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    // Numbers outside the ticks return false with the outputs unchanged.
    if (index < s.firstMajor || index > s.lastMajor) return false;
    const double v = MajorValue(index);
    if (value) *value = v;
    if (position) *position = Scale(v, key) - scaledStart;
    return true;
}

bool CGScalingLog::CalcMajorGridStep(double* position, int32_t index, uint32_t key) {
    return CalcMajorGridStep(position, nullptr, index, key);
}

bool CGScalingLog::CalcMinorGridStep(double* position, int32_t index, uint32_t key) {
    if (!scaler) return false;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    if (index < s.firstMinor || index > s.lastMinor) return false;
    const double v = MinorValue(index, s.minorPerMajor, 0);
    if (position) *position = Scale(v, key) - scaledStart;
    return true;
}

// ---- ticks ----

bool CGScalingLog::CalcTicks(TGViewCache* cache, uint32_t key) {
    // The answer is true only if an automatic maximum had to be raised to meet the last major
    // tick.
    if (!scaler) return false;
    key = MakeCurrent(cache, key);
    TGScaler& s = scaler->State();
    const uint32_t flags = scaler->Flags();
    const bool reversed = (flags & kScalerReversed) != 0;
    auto min = [&] { return reversed ? s.upper : s.lower; };
    auto max = [&] { return reversed ? s.lower : s.upper; };
    // Setting the ends to their own values makes the scale anew for this view's length. The casts
    // pass copies, not references into the state being written.
    SetLower(double(s.lower), cache, key);
    SetUpper(double(s.upper), cache, key);
    auto collapsed = [&] {
        return std::isnan(s.upper) || std::isnan(s.lower) || VHEqual(s.upper, s.lower);
    };
    // A single value gets room below it: both 50 and 100 round up to exponent 2, and the minimum
    // becomes 10.
    if (collapsed() && (flags & kScalerMinAuto))
        SetMinimum(Pow10(RoundUpTolerant(Log10(s.upper)) - 1), cache, key);
    if (collapsed()) CGScaler::ClearCacheState(cache, kCacheDrew);
    // Bounds of no logarithm (an axis switched from another scaling) start at one decade.
    if (!(s.lower > 0) || !(s.upper > 0) || !std::isfinite(Log10(min())) ||
        !std::isfinite(Log10(max()))) {
        s.lower = reversed ? 10 : 1;
        s.upper = reversed ? 1 : 10;
        Rescale(cache, key);
    }
    // The whole decades around the data: 50 to 3000 become 10 to 10000. The line after next keeps
    // them at least one decade apart.
    const double roundedMin = Pow10(RoundDownTolerant(Log10(min())));
    double roundedMax = Pow10(RoundUpTolerant(Log10(max())));
    if (!(roundedMax > roundedMin)) roundedMax = roundedMin * 10;
    bool raised = false;
    if (flags & kScalerStepAuto) s.majorStep = 1;
    // The negated test also catches a step that is NaN.
    if (!(s.majorStep >= 1)) s.majorStep = 1;
    s.majorStep = std::min(std::trunc(s.majorStep), double(kMostDecades));
    for (int round = 0; round < kLogMostRounds; ++round) {
        bool changed = false;
        // Only automatic ends move to the rounded decades. A fixed end stays inside them, and
        // trimEnds then drops the ticks beyond it.
        if (flags & kScalerMaxAuto) SetMaximum(roundedMax, cache, key);
        if (flags & kScalerMinAuto) SetMinimum(roundedMin, cache, key);
        if (flags & kScalerMinorAuto) s.minorPerMajor = kLogMinorCount;
        if (s.minorPerMajor < 1) s.minorPerMajor = 1;
        const double lo = RoundDownTolerant(Log10(roundedMin));
        const double hi = RoundUpTolerant(Log10(roundedMax));
        const int32_t d = TickIndex(hi - lo);
        int32_t k = static_cast<int32_t>(s.majorStep);
        int32_t sub = k == 1 ? s.minorPerMajor / 10 : 0;
        s.firstMajor = TickIndex(lo);
        s.lastMajor = TickIndex(hi);
        s.firstMinor = TickIndex(double(s.minorPerMajor - sub) * lo);
        // Both ranges are first numbered over the full decades. From 10 to 10000 with ten
        // intervals and a step of 1, the major ticks are 1 to 4 and the minor ones 9 to 9 * 3 + 9
        // = 36.
        s.lastMinor = TickIndex(double(s.minorPerMajor - sub) * d / k + s.firstMinor);
        // The ends trimmed to the range where it does not reach a whole decade.
        auto trimEnds = [&] {
            // For a fixed maximum of 3000 under 10000 the last major number goes from 4 to 3 and
            // the last minor one from 36 down to 29, which is 3000.
            if (VHGreaterThan(roundedMax, max()) && !VHEqual(roundedMax, max())) {
                --s.lastMajor;
                while (s.lastMinor > s.firstMinor &&
                       VHGreaterThan(MinorValue(s.lastMinor, s.minorPerMajor, 0), max()) &&
                       !VHEqual(MinorValue(s.lastMinor, s.minorPerMajor, 0), max()))
                    --s.lastMinor;
            }
            // For a fixed minimum of 50 over 10 the first major number becomes 2, and the first
            // minor one goes from 9 up to 13, which is 50.
            if (VHLessThan(roundedMin, min()) && !VHEqual(roundedMin, min())) {
                ++s.firstMajor;
                while (s.firstMinor < s.lastMinor &&
                       VHLessThan(MinorValue(s.firstMinor, s.minorPerMajor, 0), min()) &&
                       !VHEqual(MinorValue(s.firstMinor, s.minorPerMajor, 0), min()))
                    ++s.firstMinor;
            }
        };
        trimEnds();
        int32_t n = s.lastMajor - s.firstMajor;
        if (k > 1) n = (n + 1) / k;
        if (n < 1) n = 1;
        s.lastMajor = s.firstMajor + n;
        if (s.majorLimit >= n) {
            // The limit is lowered to the intervals in use, so later rounds work with the smaller
            // number.
            s.majorLimit = static_cast<int16_t>(n);
        } else if (flags & kScalerStepAuto) {
            // One decade more a step, the intervals counted again for it.
            ++k;
            // Rounds up so that the steps cover all the decades: 7 decades by 3 give 3 steps. Once
            // a single step is enough, it is made as long as the whole range.
            n = (d + k - 1) / k;
            if (n <= 1) {
                n = 1;
                k = std::max<int32_t>(TickIndex(RoundDownTolerant(Log10(roundedMax / roundedMin))), 1);
            }
            s.majorStep = k;
            s.lastMajor = s.firstMajor + n;
            sub = k == 1 ? s.minorPerMajor / 10 : 0;
            s.firstMinor = TickIndex(double(s.minorPerMajor - sub) * lo);
            s.lastMinor = TickIndex(double(s.minorPerMajor - sub) * n + s.firstMinor);
            // Still too many, so another round widens the step again.
            if (s.majorLimit < n) changed = true;
        } else if (s.majorLimit < 1) {
            s.majorLimit = 1;
        }
        k = static_cast<int32_t>(s.majorStep);
        // The value at the last major tick: numbers 1 to 4 with a step of 2 end at ten to the
        // power 7.
        auto top = [&] { return Pow10(double(s.firstMajor) + double(s.lastMajor - s.firstMajor) * k); };
        if (flags & kScalerMaxAuto) {
            // The ticks must reach an automatic maximum, so steps are added until they do.
            while (VHGreaterThan(roundedMax, top()) && !VHEqual(roundedMax, top()) &&
                   s.lastMajor < s.firstMajor + kMostDecades) {
                changed = true;
                ++s.lastMajor;
            }
            // Steps of several decades can overshoot the maximum. It is then raised to the last
            // tick, and the next round sets the end and numbers the ticks for it. The finite test
            // stops the loop at the top of the double range.
            if (VHLessThan(roundedMax, top()) && !VHEqual(roundedMax, top())) {
                while (VHLessThan(roundedMax, top()) && !VHEqual(roundedMax, top()) &&
                       std::isfinite(roundedMax * 10))
                    roundedMax *= 10;
                raised = true;
                continue;
            }
        } else {
            // A fixed maximum does not move, so the ticks beyond it are dropped instead. The minor
            // ones are trimmed again because a wider step has numbered them afresh.
            while (s.lastMajor > s.firstMajor && VHLessThan(max(), top()) && !VHEqual(max(), top()))
                --s.lastMajor;
            while (s.lastMinor > s.firstMinor &&
                   VHGreaterThan(MinorValue(s.lastMinor, s.minorPerMajor, 0), max()) &&
                   !VHEqual(MinorValue(s.lastMinor, s.minorPerMajor, 0), max()))
                --s.lastMinor;
        }
        if (!changed) break;
    }
    // Taken last, because it depends on the final ends and first tick.
    scaledStart = scaler->ScaleLower(key);
    return raised;
}
