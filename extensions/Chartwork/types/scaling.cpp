/*
 * Turns an axis's value range into a step, tick numbers and a scale, and answers tick positions
 * from them. CalcTicks drives the work: it makes the view current, repairs the range, picks a
 * step, then rounds the automatic ends and numbers the ticks. The results go into the axis's
 * TGScaler state, except scaledStart, which the scaling keeps itself. The grid-step and start/end
 * queries read those results, so the state for their key has to be calculated or loaded first.
 * Because State() follows the axis's current view, the linear methods that take a key call
 * ValidateForCache when that key is not current.
 */
#include "extensions/Chartwork/types/scaling.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/float_helpers.h"
#include "core/strings/str.h"
#include "calc/format/format_list.h"
#include "storage/documents/mivo_document.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint32_t kFieldScalingContents = 0x16A9015;
constexpr uint32_t kFieldScalingAxis = 0x16A9025;
constexpr uint32_t kFieldScalingFlags = 0x16A9035;

// Makes the object from a stored item; the class list gets this function, while the constructor
// message goes through MakeLinear.
CObject* MakeStoredLinear(const RItem& item, TClassInstanceSize size) {
    return new CGScalingLinear(item, size);
}

// The constructor message's owner, contents and axis.
CObject* MakeLinear(uintptr_t owner, uintptr_t contents, uintptr_t axis) {
    return new CGScalingLinear(reinterpret_cast<CObject*>(owner),
                               reinterpret_cast<CGContents*>(contents),
                               reinterpret_cast<CGScaler*>(axis));
}

// The axis flags a scaling reads.
constexpr uint32_t kFlagMaxAuto = kScalerMaxAuto;
constexpr uint32_t kFlagMinAuto = kScalerMinAuto;
constexpr uint32_t kFlagStepAuto = kScalerStepAuto;
constexpr uint32_t kFlagMinorAuto = kScalerMinorAuto;
constexpr uint32_t kFlagIncludeZero = kScalerIncludeZero;
constexpr uint32_t kFlagTextLabels = kScalerTextLabels;

// The mantissa of a step: 1, 2 or 5 from a value in [1, 10), with e moved on for values above
// 5; values equal to 1, 2 or 5 within the tolerance take the smaller step.
int32_t StepMantissa(double a, int32_t* e) {
    // With e = 1, a mantissa of 3.4 gives 5 (step 50) and 1.5 gives 2 (step 20); 7 gives 1 and
    // moves e to 2, so the step is 100. The tolerant comparison also absorbs the rounding that
    // Normalise's repeated multiplications leave behind.
    if (VHGreaterThan(a, 5)) {
        ++*e;
        return 1;
    }
    if (VHGreaterThan(a, 2)) return 5;
    if (VHGreaterThan(a, 1)) return 2;
    return 1;
}

// Brings a positive finite value into [1, 10), counting the powers of ten in *e.
double Normalise(double a, int32_t* e) {
    // Infinity times 0.1 stays infinite and would never leave this loop, so callers replace it
    // beforehand. 340 becomes 3.4 with e raised by 2.
    while (a >= 10) {
        a *= 0.1;
        ++*e;
    }
    // Zero can't be scaled up to 1 and would loop forever; it is returned as it is, with e
    // unchanged.
    if (a != 0)
        while (a < 1) {
            a *= 10;
            --*e;
        }
    return a;
}

// FinishLinearTicks divides by the step, so CalcTicks uses this test to keep a fixed step that
// can't serve as a divisor away from it.
bool IsUsableStep(double step) {
    return std::isfinite(step) && step > 0;
}

} // namespace

// A quotient such as 0.3 / 0.1 comes out just under 3, and a plain floor would lose a tick. If x
// compares equal to the next whole number, that number is taken; if it compares equal to both
// neighbours, the plain floor stands.
double RoundDownTolerant(double x) {
    if (std::isnan(x)) return x;
    const double f = std::floor(x);
    if (VHEqual(x, f + 1) && !VHEqual(x, f)) return f + 1;
    return f;
}

// Mirror of RoundDownTolerant: a quotient a hair above 3 gives 3 and not 4, so a tick lying on the
// minimum is not skipped.
double RoundUpTolerant(double x) {
    if (std::isnan(x)) return x;
    const double c = std::ceil(x);
    if (VHEqual(x, c - 1) && !VHEqual(x, c)) return c - 1;
    return c;
}

// The limits are tested before the cast because converting a double outside the 32-bit range is
// undefined in C++. Infinities end at the limits too.
int32_t TickIndex(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// ---- the base ----

TClass CGScaling::sClass(kCGScalingClassTag, kCObjectClassTag, 0, &CGScaling::RegisterClass);

void CGScaling::RegisterClass() {
    // Abstract: no constructor.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGScaling), nullptr);
    gClassList->AddField(c, kFieldScalingContents, kTypeCGContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGScaling, contents));
    gClassList->AddField(c, kFieldScalingAxis, kTypeCGScalerRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGScaling, scaler));
    // scaledStart gets no field entry here; CallAfterValidate and FinishLinearTicks work it out
    // from the axis.
    gClassList->AddField(c, kFieldScalingFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CGScaling, scalingFlags));
    // The links lead back to the chart and the axis that own the scaling.
    gClassList->MarkFieldUncounted(kFieldScalingContents);
    gClassList->MarkFieldUncounted(kFieldScalingAxis);
}

CGScaling::CGScaling(const CObject* owner, CGContents* contents, CGScaler* axis)
    : CObject(owner), contents(contents), scaler(axis) {}

// Both links start out null on this path, which is why public methods test scaler before using it.
// Rescale, PrepareLinearRange and FinishLinearTicks don't test it and rely on their callers.
CGScaling::CGScaling(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

// The axis offers its properties to the scaling first: what the scaling does not know goes
// back to the axis, not on to the document the object model would ask.
int32_t CGScaling::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropSelf || tag == kPropClassTag || tag == kPropClassTags)
        return CObject::GetProperty(tag, out, parameter, flag);
    return kStatusRefused;
}

int32_t CGScaling::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropClassTag) return CObject::SetProperty(tag, value, parameter);
    return kStatusRefused;
}

// Works in passes. The make pass creates the copy, or fills in one already present in pb->result;
// the transfer pass hands over to CObject and returns this object itself. Other phases go straight
// to CObject.
CObject* CGScaling::Clone(TClonePB* pb) {
    if (!pb) return nullptr;
    if (pb->phase == kClonePassMake) {
        CGCheckCloneMode(pb);
        if (!pb->result) {
            // The copy has to be tied to its own axis, so without a CGScaler as destination none
            // is made and null is returned.
            auto* axis = dynamic_cast<CGScaler*>(pb->destination);
            if (!axis) return nullptr;
            pb->result = MakeFor(axis);
        }
        // Only the flags and the start value are copied. The contents and axis links stay as
        // MakeFor set them, otherwise the copy would point back into the source chart.
        if (auto* copy = dynamic_cast<CGScaling*>(pb->result)) {
            copy->scalingFlags = scalingFlags;
            copy->scaledStart = scaledStart;
        }
        return pb->result;
    }
    if (pb->phase == kClonePassTransfer) {
        CGCheckCloneMode(pb);
        CObject::Clone(pb);
        return this;
    }
    return CObject::Clone(pb);
}

// Without contents, a document or a format list the result is an empty text, not null, so the
// caller has a reference to release either way.
CStr* CGScaling::GetDateTextFromNum(const double& value, int16_t format) const {
    auto* text = new CStr;
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    CFormatList* formats = document ? document->FormatList() : nullptr;
    if (!formats) return text;
    TValue shown;
    shown.Set((scalingFlags & kScalingTimePoints) ? kTypeDateTime : kTypeDuration, &value,
              sizeof(double), false);
    try {
        formats->PictureFormatForDate(&shown, 0x7FFFFFFF, nullptr, nullptr, nullptr, text, format,
                                      false, nullptr, 0, nullptr);
    } catch (...) {
        // The caller never receives the text when formatting throws, so its reference is dropped
        // here before the exception goes on.
        text->Release();
        throw;
    }
    return text;
}

// Tick positions are Scale(value) minus scaledStart. The start belongs to one view, so it must be
// fetched again once another view's state is loaded, or ticks would be offset by the old view's
// start.
bool CGScaling::CallAfterValidate() {
    if (scaler) scaledStart = scaler->ScaleLower(scaler->CurrentViewKey());
    return false;
}

// Divides the range into at most majorLimit intervals and rounds the interval up to 1, 2 or 5
// times a power of ten. For 0 to 340 with a limit of 10 the raw interval is 34, so the step is 50
// with 5 minor intervals. The step and the minor count are each written only if their automatic
// flag is set.
void CGScaling::GetMajorScalingSteps(const double& min, const double& max) {
    if (!scaler) return;
    TGScaler& s = scaler->State();
    const double limit = s.majorLimit >= 1 ? s.majorLimit : 1;
    // Divided before the difference: bounds near the ends of the double range give a finite
    // interval (their difference would be infinite); what is still not a number or infinite
    // is taken as the largest interval.
    double a = std::fabs(max / limit - min / limit);
    // Normalise can't handle infinity, and NaN would give no meaningful mantissa. NaN becomes an
    // interval of 1, infinity the largest double.
    if (std::isnan(a)) a = 1;
    if (std::isinf(a)) a = DBL_MAX;
    int32_t e = 0;
    a = Normalise(a, &e);
    const int32_t m = StepMantissa(a, &e);
    if (scaler->Flags() & kFlagMinorAuto) {
        // A mantissa of 1 is split in two; 2 and 5 are split into that many parts.
        s.minorPerMajor = static_cast<int16_t>(m == 1 ? 2 : m);
        // The minor count falls from 5 to 2 to 1 until the total fits: with a major limit of 10
        // and a minor limit of 30, 5 would give 50 intervals, so 2 is used, giving 20.
        while (s.majorLimit * s.minorPerMajor > s.minorLimit && s.minorPerMajor > 1)
            s.minorPerMajor = s.minorPerMajor >= 5 ? 2 : 1;
    }
    if (scaler->Flags() & kFlagStepAuto) {
        // An interval of DBL_MAX has mantissa 2 after rounding, and 2e308 is infinite; the next
        // line then falls back to 1e308.
        double step = m * VHPowerOfTen(e);
        // A step past the largest double would turn every tick value into infinity, one
        // below the smallest normal double into zero.
        if (!std::isfinite(step)) step = VHPowerOfTen(std::numeric_limits<double>::max_exponent10);
        if (!(step > 0)) step = VHPowerOfTen(std::numeric_limits<double>::min_exponent10);
        s.majorStep = step;
    }
}

// Picks the minor count for a step that is already fixed: 50 gives 5, 20 gives 2, 10 gives 2. A
// mantissa above 5, as in 70, also ends at 2. The major step is not changed.
void CGScaling::GetMinorScalingSteps(const double& step) {
    if (!scaler || !(scaler->Flags() & kFlagMinorAuto)) return;
    TGScaler& s = scaler->State();
    double x = std::isfinite(step) ? std::fabs(step) : 1;
    int32_t e = 0;
    x = Normalise(x, &e);
    int16_t n = x > 5 ? 1 : x > 2 ? 5 : x > 1 ? 2 : 1;
    if (n == 1) n = 2;
    s.minorPerMajor = n;
    while (s.majorLimit * s.minorPerMajor > s.minorLimit && s.minorPerMajor > 1)
        s.minorPerMajor = s.minorPerMajor >= 5 ? 2 : 1;
}

// ---- the linear scaling ----

TClass CGScalingLinear::sClass(kCGScalingLinearClassTag, kCGScalingClassTag, 0,
                               &CGScalingLinear::RegisterClass);

void CGScalingLinear::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGScalingLinear), &MakeStoredLinear);
    CGRegisterScalingMaker(kCGScalingLinearClassTag, &MakeLinear);
}

void CGRegisterScalingMaker(uint32_t classTag, CObject* (*make)(uintptr_t, uintptr_t, uintptr_t)) {
    const int32_t maker = RegisterMaker(classTag, make);
    // The parameters are added in the order in which the maker takes its arguments: owner,
    // contents, axis.
    gConstructorList->AddParameter(maker, kParamScalingOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamScalingContents, kTypeCGContentsRef, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamScalingAxis, kTypeCGScalerRef, 0, 4, 0);
}

CGScalingLinear::CGScalingLinear(const CObject* owner, CGContents* contents, CGScaler* axis)
    : CGScaling(owner, contents, axis) {}

CGScalingLinear::CGScalingLinear(const RItem& item, TClassInstanceSize size)
    : CGScaling(item, size) {}

// The given axis becomes both owner and axis of the new scaling, and supplies its contents.
CGScaling* CGScalingLinear::MakeFor(CGScaler* axis) const {
    return new CGScalingLinear(axis, axis->Contents(), axis);
}

// Must run after a bound is stored, since the scale is the axis length divided by upper minus
// lower. A length of 200 over 0 to 50 gives 4, so Scale(10) is 40.
void CGScalingLinear::Rescale(TGViewCache* cache, uint32_t key) {
    if (!contents || !contents->GetType()) return;
    TGScaler& s = scaler->State();
    const double range = s.upper - s.lower;
    // A range collapsed to one value (or not finite) keeps the scale it had: the tick
    // calculation widens it first.
    const double scale = scaler->GetScalerLen(cache, key) / range;
    if (range != 0 && std::isfinite(scale)) s.scale = scale;
}

void CGScalingLinear::SetUpper(const double& value, TGViewCache* cache, uint32_t key) {
    if (!scaler) return;
    if (cache && key == 0) key = CGScaler::CacheKey(cache);
    // The view must be current before the bound is written; otherwise the value would land in the
    // state of another view.
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    scaler->State().upper = value;
    Rescale(cache, key);
}

void CGScalingLinear::SetLower(const double& value, TGViewCache* cache, uint32_t key) {
    if (!scaler) return;
    if (cache && key == 0) key = CGScaler::CacheKey(cache);
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    scaler->State().lower = value;
    Rescale(cache, key);
}

// Without an axis there is no scale, and the value comes back unchanged.
double CGScalingLinear::Scale(const double& value, uint32_t key) {
    if (!scaler) return value;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    return scaler->State().scale * value;
}

// Returns the resolved key, which the caller must use from then on in place of the 0 it may have
// been given.
uint32_t CGScaling::MakeCurrent(TGViewCache* cache, uint32_t key) {
    if (cache && key == 0) key = CGScaler::CacheKey(cache);
    if (scaler && key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    return key;
}

void CGScaling::SetMinimum(const double& value, TGViewCache* cache, uint32_t key) {
    if (!scaler) return;
    // An axis running from 100 down to 0 holds 100 in lower and 0 in upper, so its minimum is
    // written through SetUpper.
    if (scaler->Flags() & kScalerReversed)
        SetUpper(value, cache, key);
    else
        SetLower(value, cache, key);
}

void CGScaling::SetMaximum(const double& value, TGViewCache* cache, uint32_t key) {
    if (!scaler) return;
    if (scaler->Flags() & kScalerReversed)
        SetLower(value, cache, key);
    else
        SetUpper(value, cache, key);
}

// Needs a non-null scaler and the view already current. It may move the bounds, so callers read
// minimum and maximum only afterwards.
void CGScaling::PrepareLinearRange(TGViewCache* cache, uint32_t key) {
    TGScaler& s = scaler->State();
    const uint32_t flags = scaler->Flags();
    auto collapsed = [&] {
        return std::isnan(s.upper) || std::isnan(s.lower) || VHEqual(s.upper, s.lower);
    };
    // Storing the bounds again refreshes the scale for this view's length. The double() copies
    // keep the argument separate from the field the setter writes.
    SetLower(double(s.lower), cache, key);
    SetUpper(double(s.upper), cache, key);
    // On an axis that is not reversed, with both ends automatic, 5 to 5 becomes 0 to 5 and -3 to
    // -3 becomes -3 to 0. For 0 to 0, setting the maximum to 0 changes nothing, so the third test
    // sets it to 1.
    if (collapsed()) {
        if (s.upper > 0 && (flags & kFlagMinAuto)) SetMinimum(0, cache, key);
        if (s.upper <= 0 && (flags & kFlagMaxAuto)) SetMaximum(0, cache, key);
        if (collapsed() && (flags & kFlagMaxAuto)) SetMaximum(1, cache, key);
        // Still reached with one value when both ends are fixed at the same number.
        if (collapsed()) CGScaler::ClearCacheState(cache, kCacheDrew);
    }
    // Only a range wholly on one side of zero is extended, and only at an automatic end: 20 to 80
    // becomes 0 to 80, -80 to -20 becomes -80 to 0. Comparing lower with upper finds the end
    // nearer zero on a reversed axis too.
    if (flags & kFlagIncludeZero) {
        if (s.lower > 0 && s.upper > 0 && (flags & kFlagMinAuto)) {
            if (s.lower <= s.upper)
                SetLower(0, cache, key);
            else
                SetUpper(0, cache, key);
        }
        if (s.lower < 0 && s.upper < 0 && (flags & kFlagMaxAuto)) {
            if (s.lower > s.upper)
                SetLower(0, cache, key);
            else
                SetUpper(0, cache, key);
        }
    }
}

// Expects a non-null scaler and a non-zero majorStep, since both ends are divided by it.
void CGScaling::FinishLinearTicks(TGViewCache* cache, uint32_t key) {
    TGScaler& s = scaler->State();
    const uint32_t flags = scaler->Flags();
    const bool reversed = (flags & kScalerReversed) != 0;
    // The minor step is the major step divided by this count, so it may not be zero.
    if (s.minorPerMajor < 1) s.minorPerMajor = 1;
    const double step = s.majorStep;
    double min = reversed ? s.upper : s.lower;
    double max = reversed ? s.lower : s.upper;
    // With step 50, a maximum of 340 is 6.8 steps, rounded up to 7, which gives 350.
    double roundedMin = RoundDownTolerant(min / step) * step;
    double roundedMax = RoundUpTolerant(max / step) * step;
    // An end rounded past the largest double stays where it was.
    if (std::isinf(roundedMin) && std::isfinite(min)) roundedMin = min;
    if (std::isinf(roundedMax) && std::isfinite(max)) roundedMax = max;
    SetMinimum((flags & kFlagMinAuto) ? roundedMin : min, cache, key);
    SetMaximum((flags & kFlagMaxAuto) ? roundedMax : max, cache, key);
    // Read again because the tick numbers must follow the bounds just stored: rounded where
    // automatic, untouched where fixed.
    min = reversed ? s.upper : s.lower;
    max = reversed ? s.lower : s.upper;

    // Ticks are whole multiples of the step inside the bounds, so the last is rounded down and the
    // first up. Fixed bounds 12 and 47 with step 10 give ticks 2 to 4, at 20, 30 and 40.
    s.lastMajor = TickIndex(RoundDownTolerant(max / step));
    s.firstMajor = TickIndex(RoundUpTolerant(min / step));
    const double minorStep = step / s.minorPerMajor;
    // Minor ticks are numbered on their own finer grid. In the same example with two minor
    // intervals the minor step is 5 and the numbers run from 3 to 9, at 15 to 45.
    s.lastMinor = TickIndex(RoundDownTolerant(max * (1 / minorStep)));
    s.firstMinor = TickIndex(RoundUpTolerant(min * (1 / minorStep)));

    // Taken in 64 bits, as tick numbers held at opposite ends of the 32-bit range would overflow a
    // 32-bit difference.
    const int64_t n = int64_t(s.lastMajor) - int64_t(s.firstMajor);
    const bool bothAuto = (flags & kFlagMinAuto) && (flags & kFlagMaxAuto);
    if (s.majorLimit < n && (flags & kFlagStepAuto) && !bothAuto) {
        const double intervals =
            RoundDownTolerant(roundedMax / step) - RoundUpTolerant(roundedMin / step);
        if (intervals != 0 && std::isfinite(intervals))
            s.majorStep = std::fabs((roundedMax - roundedMin) / intervals);
    } else {
        int64_t limit = n;
        // A fixed end between two ticks adds a partial interval. For 12 to 47 with step 10, two
        // full intervals plus one at each end make 4. The stored limit is never raised above its
        // old value, except to keep it at least 1.
        if (min != roundedMin) ++limit;
        if (max != roundedMax) ++limit;
        if (limit > s.majorLimit) limit = s.majorLimit;
        if (limit < 1) limit = 1;
        s.majorLimit = static_cast<int16_t>(limit);
    }
    // Comes last, because the start depends on the bounds and scale settled above.
    scaledStart = scaler->ScaleLower(key);
}

bool CGScalingLinear::CalcTicks(TGViewCache* cache, uint32_t key) {
    if (!scaler) return false;
    key = MakeCurrent(cache, key);
    TGScaler& s = scaler->State();
    PrepareLinearRange(cache, key);
    const uint32_t flags = scaler->Flags();
    const bool reversed = (flags & kScalerReversed) != 0;
    const double min = reversed ? s.upper : s.lower;
    const double max = reversed ? s.lower : s.upper;
    // Text labels use step 1, so each whole number gets a major tick.
    if (flags & kFlagTextLabels) {
        s.majorStep = 1;
        if (flags & kFlagMinorAuto) s.minorPerMajor = 1;
    } else if ((flags & kFlagStepAuto) || !IsUsableStep(s.majorStep)) {
        // A fixed step of zero, below zero or not a number has no ticks to count: the axis
        // takes the automatic step for this range instead.
        const uint32_t saved = scaler->Flags();
        // GetMajorScalingSteps writes the step only while this flag is set. The flag is restored
        // right after, so a fixed-step axis keeps its setting and FinishLinearTicks sees the real
        // flags.
        scaler->SetFlags(saved | kFlagStepAuto);
        GetMajorScalingSteps(min, max);
        scaler->SetFlags(saved);
    } else if (flags & kFlagMinorAuto) {
        GetMinorScalingSteps(s.majorStep);
    }
    FinishLinearTicks(cache, key);
    return false;
}

// The tick's value is its number times the step: tick 3 at step 50 is 150. For a number outside
// firstMajor to lastMajor it returns false and leaves both outputs untouched.
bool CGScalingLinear::CalcMajorGridStep(double* position, double* value, int32_t index,
                                        uint32_t key) {
    if (!scaler) return false;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    if (index < s.firstMajor || index > s.lastMajor) return false;
    const double v = index * s.majorStep;
    if (value) *value = v;
    if (position) *position = Scale(v, key) - scaledStart;
    return true;
}

bool CGScalingLinear::CalcMajorGridStep(double* position, int32_t index, uint32_t key) {
    return CalcMajorGridStep(position, nullptr, index, key);
}

// Here index counts minor steps from zero, not from the previous major tick, so numbers that fall
// on major ticks are answered as well.
bool CGScalingLinear::CalcMinorGridStep(double* position, int32_t index, uint32_t key) {
    if (!scaler) return false;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    const TGScaler& s = scaler->State();
    if (index < s.firstMinor || index > s.lastMinor) return false;
    const double v = (s.majorStep / (s.minorPerMajor >= 1 ? s.minorPerMajor : 1)) * index;
    if (position) *position = Scale(v, key) - scaledStart;
    return true;
}

// Without an axis nothing is written, so callers should set their variables beforehand. On an
// empty range first can be greater than last.
void CGScalingLinear::GetMajorStartEnd(int32_t* first, int32_t* last, uint32_t key) {
    if (!scaler) return;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    if (first) *first = scaler->State().firstMajor;
    if (last) *last = scaler->State().lastMajor;
}

void CGScalingLinear::GetMinorStartEnd(int32_t* first, int32_t* last, uint32_t key) {
    if (!scaler) return;
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    if (first) *first = scaler->State().firstMinor;
    if (last) *last = scaler->State().lastMinor;
}
