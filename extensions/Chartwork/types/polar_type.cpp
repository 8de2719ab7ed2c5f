/*
 * Lays out, paints and hit-tests a polar chart, and turns angle values into directions round a
 * circle. The chart type keeps the start angle, grid flags and radial offset; the scaling on its
 * angle axis keeps the size of a full turn and draws the rim arc, the angle labels and the whole
 * grid, rings of the radial axis included. Layout sets tick limits and the radial range, then goes
 * through passes of tick calculation and trial drawing, and ends by fixing the radial offset that
 * plotted points rely on. Colours, rotations and axes travel through dictionaries when the chart
 * kind changes.
 */
#include "extensions/Chartwork/types/polar_type.h"

#include "components/styles/draw_style_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "extensions/Chartwork/types/round_layout.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/xyz_type.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <numbers>

namespace {

constexpr uint32_t kFieldPolarFore = 0x197D815;
constexpr uint32_t kFieldPolarBack = 0x197D8B5;
constexpr uint32_t kFieldPolarGridOnTop = 0x197D825;
constexpr uint32_t kFieldPolarRadialAngle = 0x197D835;
constexpr uint32_t kFieldPolarRadialEnd = 0x197D855;
constexpr uint32_t kFieldPolarGridFlags = 0x197D875;
constexpr uint32_t kFieldPolarRadialOffset = 0x197D885;
constexpr uint32_t kFieldBaseFullTurn = 0x197F015;
constexpr uint32_t kFieldBaseReserved = 0x197F025;
// The type's colours and rotations in the dictionaries of a change of kind.
constexpr uint32_t kDictPolarBack = 0x16BBA8A;
constexpr uint32_t kDictPolarFore = 0x16BBA9A;
constexpr uint32_t kDictPolarRotation[3] = {0x197D82A, 0x197D83A, 0x197D84A};
// The axes' flags a polar chart sets: number labels, zero included.
constexpr uint32_t kPolarAxisCleared = 0x9C000000;
// Shares no bit with the cleared mask, so clearing first and setting afterwards gives the same
// result whatever the axis carried before.
constexpr uint32_t kPolarAxisSet = 0x40400000;
// What an angle base sets on its axis: range fixed by the type, step and minor ticks automatic.
constexpr uint32_t kBaseAxisFlags = 0x801C;
// Serves twice: as the starting limit for major ticks, and as the divisor that replaces an
// unusable step, which gives 9 for a turn of 360.
constexpr int16_t kBaseTickLimit = 40;
// The tick limits of the radial and the angle axis at the start of a layout.
constexpr int16_t kPolarRadialTicks = 25;
constexpr int16_t kPolarAngleTicks = 40;
constexpr int kPolarPasses = 50;
// The collision bits of the angle and the radial axis.
constexpr uint32_t kPolarAngleCollision = 0x4;
constexpr uint32_t kPolarRadialCollision = 0x400;
// The plot clipping of the series.
constexpr int32_t kPolarPlotClipping = 0x58000;
// The focus flags of a polar chart: scaled, never clipped against a box.
constexpr uint16_t kPolarFocusKeep = 0xFD04;
// The automatic-layout position flags.
constexpr uint32_t kAutoLose = 0x47F;
// Applied after kAutoLose has been cleared, so bits 0 to 2 and bit 10 end up set and bits 3 to 6
// end up clear, whatever they were before.
constexpr uint32_t kAutoGain = 0x4000407;
constexpr uint16_t kAutoLabelFormat = 0x4;
// The distance of the angle labels outside the rim (points).
constexpr Fixed kPolarLabelGap = 6 << 16;
// The part codes the hit test names.
constexpr int16_t kTickLabelsSub = -3;
constexpr int16_t kTitleSub = -4;

CObject* MakeStoredPolarType(const RItem& item, TClassInstanceSize size) {
    return new CGPolar(item, size);
}
CObject* MakePolarType(uintptr_t owner, uintptr_t contents) {
    return new CGPolar(reinterpret_cast<CObject*>(owner), reinterpret_cast<CGContents*>(contents));
}

// One template yields a separate function for each angle base, because the class list takes a
// plain function pointer for every class it registers.
template <class T>
CObject* MakeStoredAngleBase(const RItem& item, TClassInstanceSize size) {
    return new T(item, size);
}
template <class T>
CObject* MakeAngleBase(uintptr_t owner, uintptr_t contents, uintptr_t axis) {
    return new T(reinterpret_cast<CObject*>(owner), reinterpret_cast<CGContents*>(contents),
                 reinterpret_cast<CGScaler*>(axis));
}

// Whether the position flags have both bits of the pair.
bool PolarBoth(uint32_t flags, uint32_t pair) {
    // A plain non-zero test would accept a position that carries just one bit of the pair; a grid
    // is drawn only when both are there.
    return (flags & pair) == pair;
}

} // namespace

// ---- the angle bases ----

TClass CGPolarBaseVario::sClass(kCGPolarBaseVarioClassTag, kCGScalingLinearClassTag, 1,
                                &CGPolarBaseVario::RegisterClass);
TClass CGPolarBase1::sClass(kCGPolarBase1ClassTag, kCGPolarBaseVarioClassTag, 0,
                            &CGPolarBase1::RegisterClass);
TClass CGPolarBase360::sClass(kCGPolarBase360ClassTag, kCGPolarBaseVarioClassTag, 0,
                              &CGPolarBase360::RegisterClass);
TClass CGPolarBase400::sClass(kCGPolarBase400ClassTag, kCGPolarBaseVarioClassTag, 0,
                              &CGPolarBase400::RegisterClass);

void CGPolarBaseVario::RegisterClass() {
    // The returned class number is needed for the field table below. The three fixed bases
    // register no fields of their own, as they add no data to this class.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGPolarBaseVario),
                                                &MakeStoredAngleBase<CGPolarBaseVario>);
    const TClassField fields[] = {
        {kFieldBaseFullTurn, kTypeDouble, VL_FIELD_OFFSET(CGPolarBaseVario, fullTurn)},
        {kFieldBaseReserved, kTypeInt16, VL_FIELD_OFFSET(CGPolarBaseVario, reserved)},
    };
    gClassList->AddFields(c, fields);
    // Makes the base available by class tag; RegisterCGTypeProperties names this tag when it has
    // to build a new angle axis.
    CGRegisterScalingMaker(kCGPolarBaseVarioClassTag, &MakeAngleBase<CGPolarBaseVario>);
}
void CGPolarBase1::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPolarBase1), &MakeStoredAngleBase<CGPolarBase1>);
    CGRegisterScalingMaker(kCGPolarBase1ClassTag, &MakeAngleBase<CGPolarBase1>);
}
void CGPolarBase360::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPolarBase360),
                              &MakeStoredAngleBase<CGPolarBase360>);
    CGRegisterScalingMaker(kCGPolarBase360ClassTag, &MakeAngleBase<CGPolarBase360>);
}
void CGPolarBase400::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPolarBase400),
                              &MakeStoredAngleBase<CGPolarBase400>);
    CGRegisterScalingMaker(kCGPolarBase400ClassTag, &MakeAngleBase<CGPolarBase400>);
}

// Without an axis only the linear part is set up, and the turn is left to the member's default or
// to the derived constructor. With an axis, a derived base fixes the turn twice: CGPolarBase360
// first gets the radian turn here, then 360 from its own body, so the later call decides.
CGPolarBaseVario::CGPolarBaseVario(const CObject* owner, CGContents* c, CGScaler* axis)
    : CGScalingLinear(owner, c, axis) {
    if (!axis) return;
    axis->SetFlags(axis->Flags() | kBaseAxisFlags);
    TGScaler& s = axis->State();
    s.majorLimit = kBaseTickLimit;
    s.minorPerMajor = 1;
    s.majorStep = 1.0;
    if (c) axis->SetTextBackColor(c->DefaultFill());
    axis->SetNumAccept(0);
    FixTurn(kPolarRadianTurn);
}

// Leaves the axis alone: calling FixTurn here would overwrite the range and flags of an axis that
// comes from a stored document.
CGPolarBaseVario::CGPolarBaseVario(const RItem& item, TClassInstanceSize size)
    : CGScalingLinear(item, size) {}

CGPolarBase1::CGPolarBase1(const CObject* owner, CGContents* c, CGScaler* axis)
    : CGPolarBaseVario(owner, c, axis) {
    FixTurn(1.0);
}
CGPolarBase360::CGPolarBase360(const CObject* owner, CGContents* c, CGScaler* axis)
    : CGPolarBaseVario(owner, c, axis) {
    FixTurn(360.0);
}
CGPolarBase400::CGPolarBase400(const CObject* owner, CGContents* c, CGScaler* axis)
    : CGPolarBaseVario(owner, c, axis) {
    FixTurn(400.0);
}

// Stores the turn before looking at the axis, so a base without one still converts angles. With an
// axis, the range becomes 0 to one full turn and is flagged as fixed; for 400 the axis runs from 0
// to 400.
void CGPolarBaseVario::FixTurn(double turn) {
    fullTurn = turn;
    if (!scaler) return;
    scaler->SetFlags(scaler->Flags() | kScalerRangeFixed);
    scaler->State().lower = 0;
    scaler->State().upper = fullTurn;
}

// Makes a base of the same class for another axis, which is also passed as the owner. Every
// derived base overrides this, or it would turn into a radian base. The new object takes its turn
// from its constructor; a different fullTurn in this object is not carried over, unlike in Clone.
CGScaling* CGPolarBaseVario::MakeFor(CGScaler* axis) const {
    return new CGPolarBaseVario(axis, axis->Contents(), axis);
}
CGScaling* CGPolarBase1::MakeFor(CGScaler* axis) const {
    return new CGPolarBase1(axis, axis->Contents(), axis);
}
CGScaling* CGPolarBase360::MakeFor(CGScaler* axis) const {
    return new CGPolarBase360(axis, axis->Contents(), axis);
}
CGScaling* CGPolarBase400::MakeFor(CGScaler* axis) const {
    return new CGPolarBase400(axis, axis->Contents(), axis);
}

// The linear part decides which object comes back. The turn is copied only if that object is an
// angle base other than this one, so a null or foreign result passes through untouched.
CObject* CGPolarBaseVario::Clone(TClonePB* pb) {
    CObject* made = CGScalingLinear::Clone(pb);
    if (auto* copy = dynamic_cast<CGPolarBaseVario*>(made); copy && copy != this) {
        copy->fullTurn = fullTurn;
        copy->reserved = reserved;
    }
    return made;
}

// Scales a value to degrees of the circle: 100 on a turn of 400 gives 360 * 100 / 400 = 90. A zero
// or non-finite turn gives 0, which puts every value on the start direction instead of spreading
// infinities into the drawing.
double CGPolarBaseVario::Degrees(double value) const {
    return fullTurn != 0 && std::isfinite(fullTurn) ? 360.0 * value / fullTurn : 0.0;
}

// Compares bit patterns, so only the radian constant itself selects labels in multiples of π. That
// works because FixTurn and CalcTicks assign this very constant; a turn that is merely close to it
// gets the linear format.
uint32_t CGPolarBaseVario::DesiredPicFormatKind() {
    return std::bit_cast<uint64_t>(fullTurn) == std::bit_cast<uint64_t>(kPolarRadianTurn)
               ? kPolarPiFormat
               : CGScalingLinear::DesiredPicFormatKind();
}

// Counts the hidden quarters from each end and cuts them off the turn. With 360 and quarters 2 and
// 3, one is skipped at each end and the range is 90 to 270. The result is one unbroken range:
// quarters 1 and 3 give 0 to 270, with quarter 2 included.
void CGPolarBaseVario::ShownRange(uint8_t quarters, double* lower, double* upper) const {
    quarters &= kPolarAllQuarters;
    // An empty choice means the whole circle. The replacement is also what ends the loops below,
    // since they stop only on a set quarter bit.
    if (quarters == 0) quarters = kPolarAllQuarters;
    int before = 0, after = 0;
    for (uint8_t bit = kPolarQuarter1; !(quarters & bit); bit <<= 1)
        ++before;
    for (uint8_t bit = kPolarQuarter4; !(quarters & bit); bit >>= 1)
        ++after;
    *lower = fullTurn / 4 * before;
    *upper = fullTurn - fullTurn / 4 * after;
}

// Fills the axis state with step, limits and tick indices for the view. The result is false even
// after a full calculation, so a caller cannot read success or change from it; the values are
// found in the scaler's state.
bool CGPolarBaseVario::CalcTicks(TGViewCache* cache, uint32_t key) {
    if (!scaler) return false;
    key = MakeCurrent(cache, key);
    // Written as a negated comparison so that NaN is caught along with zero and negative turns.
    // Everything below divides or multiplies by the turn.
    if (!(fullTurn > 0) || !std::isfinite(fullTurn)) fullTurn = kPolarRadianTurn;
    TGScaler& s = scaler->State();
    double lower = s.lower, upper = s.upper;
    if (!std::isfinite(lower) || !std::isfinite(upper) || upper <= lower)
        lower = 0, upper = fullTurn;
    SetLower(lower, cache, key);
    SetUpper(upper, cache, key);
    // Tells whether the turn is a whole multiple of the given number. 360 by 24 gives 15 * 24 =
    // 360 and passes; 400 by 24 gives 16 * 24 = 384 and fails. Turns smaller than the divisor,
    // such as 1, floor to 0 and fail too.
    auto divisible = [this](double by) {
        return fullTurn == std::floor(fullTurn * (1.0 / by)) * by;
    };
    const bool minorAuto = scaler->Flags() & kScalerMinorAuto;
    int16_t m = s.majorLimit, minor = 2;
    // Picks the number of sectors from the tick limit, moving down to 24, 12, 8, 4 or 2 so that
    // the majors divide the circle evenly. With limit 30, a turn of 360 gets 24 sectors of 15 with
    // 3 minors each, while 400 fails both divisibility tests and gets 8 sectors of 50 with 2
    // minors each. Limits of 40 and above are kept as they are.
    if (scaler->Flags() & kScalerStepAuto) {
        if (m >= 40) {
            minor = 2;
        } else if (m >= 24 && divisible(24)) {
            m = 24, minor = 3;
        } else if (m >= 12 && divisible(12)) {
            m = 12, minor = 3;
        } else if (m >= 8) {
            m = 8, minor = divisible(24) ? 3 : 2;
        } else if (m >= 4) {
            m = 4, minor = 2;
        } else {
            m = 2, minor = 2;
        }
        // The reduced number is written back and is the starting point of the next call. A lowered
        // limit therefore stays low until someone raises it, as ValidateCache does at the start of
        // a layout.
        s.majorLimit = m;
        s.majorStep = fullTurn / m;
    } else {
        // A step given by the user is kept as long as it is positive and finite. The negated test
        // also sends NaN to the fallback.
        if (!(s.majorStep > 0) || !std::isfinite(s.majorStep))
            s.majorStep = fullTurn / kBaseTickLimit;
        // The sector count serves only to choose the minor ticks and the limit; the step itself is
        // not rounded. For 360 and a step of 25, 14.4 becomes 14, and since 360 divides by 12 each
        // major gets 3 minors. Clamping comes before the cast because a tiny step would otherwise
        // overflow int16_t.
        const double sectors = std::trunc(fullTurn / s.majorStep);
        m = static_cast<int16_t>(std::clamp(sectors, 1.0, double(kCgMostGridLines)));
        if (m == 40)
            minor = 2;
        else if ((m >= 24 && divisible(24)) || (m >= 12 && divisible(12)) ||
                 (m >= 8 && divisible(24)))
            minor = 3;
        else
            minor = 2;
        s.majorLimit = m;
    }
    if (minorAuto) s.minorPerMajor = minor;
    // Keeps at least one minor per major even where the count is set by hand, since other code
    // divides the major step by it.
    if (s.minorPerMajor < 1) s.minorPerMajor = 1;
    // Ceiling and floor keep both indices inside the range: from 100 with a step of 15 the first
    // major is index 7, at 105. For 0 to 360 the indices are 0 to 24, and 24 falls on the same
    // direction as 0. Minor indices are multiples of the major ones, so they begin and end on a
    // major tick.
    s.firstMajor = TickIndex(std::ceil(s.lower / s.majorStep));
    s.lastMajor = TickIndex(std::floor(s.upper / s.majorStep));
    s.firstMinor = s.firstMajor * s.minorPerMajor;
    s.lastMinor = s.lastMajor * s.minorPerMajor;
    return false;
}

// Draws the axis line as an arc at the rim over the shown quarters only. Returns whether the arc
// was drawn. If the contents' type is not a polar chart, the arc starts at 0 degrees and covers
// the full circle.
bool CGPolarBaseVario::DrawAxes(CGFocus* focus) {
    if (!focus || !scaler) return false;
    if (!(scaler->Position(0).flags & kPosAxisLine)) return false;
    CGContents* c = GetContents();
    auto* polar = c ? dynamic_cast<CGPolar*>(c->GetType()) : nullptr;
    const double start = polar ? polar->RadialAngle() : 0;
    MarkAxisPart(focus, scaler, kAxisPartLine, 0, 0);
    double lower = 0, upper = fullTurn;
    ShownRange(polar ? polar->GridFlags() : kPolarAllQuarters, &lower, &upper);
    CGRoundArc(focus, scaler->AxisStyle(), kPolarRadius, start + Degrees(lower),
               start + Degrees(upper));
    return true;
}

// Tries denominators upwards from 1 and takes the first that fits, so the fraction is the simplest
// one. For three quarters of π, the denominators 1 to 3 miss and 4 gives 3, hence "3π/4". Zero
// gives "0", a non-finite angle "?", and a factor that fits nothing is written as a decimal: one
// radian becomes "0.3183π".
std::u16string CgMultipleOfPiText(double radians) {
    constexpr int kLargestDenominator = 48;
    constexpr double kSameFraction = 1e-9;
    constexpr double kLargestNumerator = 1e9;
    const double factor = radians / std::numbers::pi;
    if (!std::isfinite(factor)) return u"?";
    const double size = std::fabs(factor);
    // The digits before and after the π, in ASCII.
    char before[32] = "", after[32] = "";
    bool found = false;
    for (int d = 1; d <= kLargestDenominator && !found; ++d) {
        const double n = std::round(size * d);
        // The tolerance grows with d, which makes it a fixed 1e-9 on the factor itself whatever
        // the denominator. The upper bound on n also keeps the conversion to int64_t in range.
        if (std::fabs(size * d - n) > kSameFraction * d || n > kLargestNumerator) continue;
        const auto whole = static_cast<int64_t>(n);
        if (whole == 0) return u"0";
        const int64_t common = std::gcd(whole, int64_t{d});
        const long long num = whole / common, den = d / common;
        // A numerator or denominator of 1 is left out, giving "π/6" and "2π" rather than "1π/6"
        // and "2π/1".
        if (num != 1) std::snprintf(before, sizeof before, "%lld", num);
        if (den != 1) std::snprintf(after, sizeof after, "/%lld", den);
        found = true;
    }
    // Uses the absolute value, because the minus sign is put in front separately for both forms.
    if (!found) std::snprintf(before, sizeof before, "%.4g", size);
    std::u16string text = factor < 0 ? u"\u2212" : u"";
    for (const char* c = before; *c; ++c)
        text += static_cast<char16_t>(*c);
    text += u"\u03C0";
    for (const char* c = after; *c; ++c)
        text += static_cast<char16_t>(*c);
    return text;
}

// Draws arc, ticks, labels and title of the angle axis. The result does not simply mean that
// something was drawn: hidden texts return true with nothing painted, while an axis that shows its
// line alone returns false after painting it.
bool CGPolarBaseVario::DrawCompleteAxes(CGFocus* focus, uint32_t key, const TGVector*,
                                        const TGVector*, uint16_t mode) {
    if (!focus || !scaler) return false;
    CGContents* c = GetContents();
    if (c && (c->DisplayFlags() & kDisplayTextsHidden)) return true;
    const uint32_t f = scaler->Position(0).flags;
    if (!(f & kPosDrawn)) return false;
    // Key 0 stands for the view of the focus's own cache. The axis is validated only when it holds
    // another view, so a range that WalkGrid has just written for this view is still there when
    // the labels are placed.
    if (key == 0 && focus->ViewCache()) key = focus->ViewCache()->ViewKey();
    if (key != scaler->CurrentViewKey()) scaler->ValidateForCache(key);
    if (!(mode & kAxesNoLine)) DrawAxes(focus);
    if (!(f & (kPosLabelsShown | kPosTitleShown | kPosMajorTicks | kPosMinorTicks))) return false;
    auto* polar = c ? dynamic_cast<CGPolar*>(c->GetType()) : nullptr;
    const double start = polar ? polar->RadialAngle() : 0;
    const TGScaler& s = scaler->State();
    const double lower = s.lower, upper = s.upper;
    const double step = s.majorStep;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lower) || !std::isfinite(upper))
        return false;
    // On a closed circle the last tick lies on the first. The loops below then stop half a step
    // early: with 360 and a step of 15 the end is 352.5, so 345 is the last label and 360 is not
    // written over 0.
    const bool fullCircle = lower == 0 && upper == fullTurn;
    // Only the labels-only bit is put back from this copy at the end. An early return added
    // between here and that restore would leave the bit changed for whatever is drawn next.
    const uint16_t saved = focus->Flags();
    if (mode & 0x7) focus->SetFlagBits(kCGFocusLabelsOnly, (mode & kAxesNoLabels) != 0);
    focus->SetLineColor(scaler->AxisStyle());
    const double rim = polar ? polar->RadialEnd().Length() : kPolarRadius;
    // A tick mark: a short line across the rim, its length in model units.
    const double majorLength = polar ? polar->MajorTickLength() / 65536.0 : 5.0;
    // Tick lengths are fixed-point numbers with 16 fraction bits, hence the division by 65536. The
    // plain numbers apply when the contents' type is not a polar chart.
    const double minorLength = polar ? polar->MinorTickLength() / 65536.0 : 3.0;
    auto tick = [&](double v, double length) {
        const double d = start + Degrees(v);
        focus->Draw3DLine(CGRoundDirection(d, rim), CGRoundDirection(d, rim + length));
    };
    const int16_t minorCount = std::max<int16_t>(s.minorPerMajor, 1);
    // Walks over the major positions as well; the longer major ticks are drawn over them
    // afterwards.
    if (f & kPosMinorTicks) {
        const double minorStep = step / minorCount;
        const double end = fullCircle ? upper - minorStep / 2 : upper;
        int n = 0;
        // Each value is computed from the lower end instead of adding the step repeatedly, so
        // rounding errors do not pile up round the circle. The count limit ends the loop when the
        // step is tiny compared with the range.
        for (double v = lower; v <= end && n < kCgMostGridLines; v = lower + minorStep * ++n)
            tick(v, minorLength);
    }
    if (f & (kPosMajorTicks | kPosLabelsShown)) {
        MarkAxisPart(focus, scaler, kAxisPartText, 0, kTickLabelsSub);
        TGText text(focus, scaler->TextStyle(), scaler->NumberFormat(), 0, kTGTextLabel, 0);
        text.background = scaler->LabelBackStyle();
        const double end = fullCircle ? upper - step / 2 : upper;
        int n = 0;
        for (double v = lower; v <= end && n < kCgMostGridLines; v = lower + step * ++n) {
            if (f & kPosMajorTicks) tick(v, majorLength);
            if ((scaler->Flags() & kScalerNumberLabels) && (f & kPosLabelsShown)) {
                const double d = start + Degrees(v);
                // The anchor lies at the outer end of a major tick, and the text is pushed further
                // out along the same direction. The gap is thus the same all round the circle.
                text.SetOffsetDir(CGRoundDirection(d, 1.0), kPolarLabelGap);
                bool placed = true;
                // Date scaling is tested before the π format, so an axis with date or time flags
                // shows dates even if its turn is the radian one.
                if (ScalingFlags() & (kScalingTimeRanges | kScalingTimePoints)) {
                    CStr* words = GetDateTextFromNum(v, scaler->NumberFormat());
                    placed = text.DrawString(CGRoundDirection(d, rim + majorLength), words);
                    if (words) words->Release();
                } else if (DesiredPicFormatKind() == kPolarPiFormat) {
                    // A radian axis labels its angles as multiples of π.
                    TempRef<CStr> words;
                    words.Attach(new CStr(CgMultipleOfPiText(v).c_str()));
                    placed = text.DrawString(CGRoundDirection(d, rim + majorLength), words.Get());
                } else {
                    placed = text.DrawNumber(CGRoundDirection(d, rim + majorLength), v);
                }
                // A label that finds no room leaves the axis's collision bit in the view cache. It
                // is OR-ed in, so the other axis's collisions survive; DisplaySelfStart hands a
                // collision bit for each axis to the layout passes.
                if (!placed && focus->ViewCache())
                    focus->ViewCache()->layoutWord |= scaler->CollisionBit();
            }
        }
        EndAxisPart(focus);
    }
    if (scaler->TitlePart() != 0 && (f & kPosTitleShown)) {
        MarkAxisPart(focus, scaler, kAxisPartText, 0, kTitleSub);
        TGText title(focus, scaler->TextStyle(), 0, 0, kTGTextTitle, 0);
        title.background = scaler->TitleBackStyle();
        // The title stands opposite the start direction, half a turn away, at the same distance
        // from the rim as the labels.
        const double d = start + 180.0;
        title.SetOffsetDir(CGRoundDirection(d, 1.0), kPolarLabelGap);
        title.DrawSTIndex(CGRoundDirection(d, rim + majorLength), scaler->TitlePart());
        EndAxisPart(focus);
    }
    focus->SetFlagBits(kCGFocusLabelsOnly, (saved & kCGFocusLabelsOnly) != 0);
    return true;
}

// Shows or erases the marks of a selected axis line. Returns false for any other selection so that
// the callers can hand it to the linear scaling. Both uses run through the same points, otherwise
// erasing would miss marks that were shown. On a full circle the two end marks coincide.
bool CGPolarBaseVario::ArcMarks(TGShowHilitePB* pb, bool erase) {
    CGFocus* focus = pb ? pb->chartFocus : nullptr;
    TGSel sel;
    if (!focus || !scaler || !pb->part || !TGSel::From(pb->part, &sel) ||
        sel.element != kAxisPartLine)
        return false;
    CGContents* c = GetContents();
    auto* polar = c ? dynamic_cast<CGPolar*>(c->GetType()) : nullptr;
    double lower = 0, upper = fullTurn;
    ShownRange(polar ? polar->GridFlags() : kPolarAllQuarters, &lower, &upper);
    const double start = polar ? polar->RadialAngle() : 0;
    // A mark at both ends of the arc and at its middle.
    for (double v : {lower, (lower + upper) / 2, upper}) {
        const TGVector at = CGRoundDirection(start + Degrees(v), kPolarRadius);
        if (erase)
            focus->InvalidateHiliteSymbol(at);
        else
            focus->DisplayHiliteSymbol(at, pb->hiliteKind);
    }
    return true;
}

void CGPolarBaseVario::DrawSelHilite(TGShowHilitePB* pb) {
    if (!ArcMarks(pb, false)) CGScalingLinear::DrawSelHilite(pb);
}

void CGPolarBaseVario::InvalidateSelHilite(TGShowHilitePB* pb) {
    if (!ArcMarks(pb, true)) CGScalingLinear::InvalidateSelHilite(pb);
}

// The unnamed number is ignored here and in the two methods below; the radii come from the chart
// and its radial axis, so the different values that callers pass have no effect.
void CGPolarBaseVario::DrawGrid(CGFocus* focus, CGPolar* polar, const double&, uint8_t flags) {
    WalkGrid(focus, polar, flags, 0, 0);
}

void CGPolarBaseVario::HiliteGrid(CGFocus* focus, CGPolar* polar, const double&, uint8_t flags,
                                  uint16_t hiliteFlags) {
    WalkGrid(focus, polar, flags, 1, hiliteFlags);
}

void CGPolarBaseVario::InvalidateGridSelHilite(CGFocus* focus, CGPolar* polar, const double&,
                                               uint8_t flags, uint16_t hiliteFlags) {
    WalkGrid(focus, polar, flags, 2, hiliteFlags);
}

// One walk serves drawing (mark 0), showing selection marks (1) and invalidating them (2), which
// keeps marks on the lines they belong to. Spokes come from the angle axis and circles from the
// radial one. Within each group the minor lines go first, so major lines lie on top.
void CGPolarBaseVario::WalkGrid(CGFocus* focus, CGPolar* polar, uint8_t flags, int mark,
                                uint16_t hiliteFlags) {
    if (!focus || !polar || !scaler) return;
    CGScaler* radial = polar->RadialAxis();
    TGViewCache* cache = focus->ViewCache();
    const uint32_t key = cache ? cache->ViewKey() : 0;
    scaler->ValidateForCache(key);
    if (radial) radial->ValidateForCache(key);
    double lower = 0, upper = fullTurn;
    ShownRange(flags, &lower, &upper);
    // Writes the shown range into the angle axis, after validation, which might otherwise replace
    // it. DrawCompleteAxes reads these two values, so with only quarter 1 of 360 the labels stop
    // at 90. It happens before the labels-only return, because such a pass needs the range as
    // well.
    scaler->State().lower = lower;
    scaler->State().upper = upper;
    if (focus->Flags() & kCGFocusLabelsOnly) return;
    // Flags that hold nothing but quarters mean the complete grid. As soon as one selection bit is
    // set, a line needs two: its size (major or minor) and its group (spokes or circles). The
    // major bit alone therefore draws nothing.
    const bool all =
        !(flags & (kPolarGridMajor | kPolarGridMinor | kPolarGridSpokes | kPolarGridCircles));
    const double start = polar->RadialAngle();
    const double rim = polar->RadialEnd().Length();
    const uint8_t size = CGRoundHiliteSize(hiliteFlags);
    auto showLine = [&](const TGVector& a, const TGVector& b) {
        if (mark == 0) {
            focus->Draw3DLine(a, b);
            return;
        }
        TGVector p = a, q = b;
        p.Inset(&q, kCgGridMarkInset);
        if (mark == 1) {
            focus->DisplayHiliteSymbol(p, size);
            focus->DisplayHiliteSymbol(q, size);
        } else {
            focus->InvalidateHiliteSymbol(p);
            focus->InvalidateHiliteSymbol(q);
        }
    };
    // Spokes: those of the four main directions start at the first ring, the others at the
    // second.
    if (all || (flags & kPolarGridSpokes)) {
        // If the radial axis has no such ring, the radius stays 0 and the spokes start at the
        // centre.
        double inner1 = 0, inner2 = 0;
        if (CGScaling* rs = radial ? radial->Scaling() : nullptr) {
            if (!rs->CalcMajorGridStep(&inner1, 1, key)) inner1 = 0;
            if (!rs->CalcMajorGridStep(&inner2, 2, key)) inner2 = 0;
        }
        const TGScaler& s = scaler->State();
        const uint32_t pf = scaler->Position(0).flags;
        auto spokes = [&](double step, int16_t style, uint32_t part) {
            if (!(step > 0) || !std::isfinite(step)) return;
            MarkAxisPart(focus, scaler, part, 0, 0);
            focus->SetLineColor(style);
            int n = 0;
            for (double v = lower; v <= upper && n < kCgMostGridLines; v = lower + step * ++n) {
                // An exact comparison: with 360 and a step of 15, index 6 gives 90 and counts as a
                // main direction. A step that does not land exactly on a quarter gives an ordinary
                // spoke there, starting at the second ring.
                const bool main =
                    v == 0 || v == fullTurn / 4 || v == fullTurn / 2 || v == 3 * fullTurn / 4;
                const double d = start + Degrees(v);
                showLine(CGRoundDirection(d, main ? inner1 : inner2), CGRoundDirection(d, rim));
            }
            EndAxisPart(focus);
        };
        if (PolarBoth(pf, kPosMinorGrid) && (all || (flags & kPolarGridMinor)))
            spokes(s.majorStep / std::max<int16_t>(s.minorPerMajor, 1), scaler->MinorGridStyle(),
                   kAxisPartMinorGrid);
        if (PolarBoth(pf, kPosMajorGrid) && (all || (flags & kPolarGridMajor)))
            spokes(s.majorStep, scaler->MajorGridStyle(), kAxisPartMajorGrid);
    }
    // Circles of the radial axis's ticks, over the shown range.
    CGScaling* rs = radial ? radial->Scaling() : nullptr;
    if (rs && (all || (flags & kPolarGridCircles))) {
        const uint32_t pf = radial->Position(0).flags;
        auto circles = [&](bool minor, int16_t style, uint32_t part) {
            int32_t first = 0, last = 0;
            if (minor)
                rs->GetMinorStartEnd(&first, &last, key);
            else
                rs->GetMajorStartEnd(&first, &last, key);
            MarkAxisPart(focus, radial, part, 0, 0);
            const double from = start + Degrees(lower), to = start + Degrees(upper);
            int n = 0;
            // Begins one past the first tick and stops when the scaling reports no further ring,
            // not at last, which only decides where marks go. The count limit bounds the loop if
            // the scaling never says stop.
            for (int32_t i = first + 1; n < kCgMostGridLines; ++i, ++n) {
                double r = 0;
                const bool in =
                    minor ? rs->CalcMinorGridStep(&r, i, key) : rs->CalcMajorGridStep(&r, i, key);
                if (!in) break;
                if (mark == 0) {
                    CGRoundArc(focus, style, r, from, to);
                } else if (i == first + 1 || i == last - 1) {
                    for (double d : {from, (from + to) / 2, to}) {
                        if (mark == 1)
                            focus->DisplayHiliteSymbol(CGRoundDirection(d, r), size);
                        else
                            focus->InvalidateHiliteSymbol(CGRoundDirection(d, r));
                    }
                }
            }
            EndAxisPart(focus);
        };
        if (PolarBoth(pf, kPosMinorGrid) && (all || (flags & kPolarGridMinor)))
            circles(true, radial->MinorGridStyle(), kAxisPartMinorGrid);
        if (PolarBoth(pf, kPosMajorGrid) && (all || (flags & kPolarGridMajor)))
            circles(false, radial->MajorGridStyle(), kAxisPartMajorGrid);
    }
}

// ---- the polar chart type ----

TClass CGPolar::sClass(kCGPolarTypeClassTag, kCGTypeClassTag, 3, &CGPolar::RegisterClass);

void CGPolar::RegisterClass() {
    CGRoundRegisterTypeMaker(kCGPolarTypeClassTag, &MakePolarType);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGPolar), &MakeStoredPolarType);
    const TClassField fields[] = {
        {kFieldPolarFore, kTypeIndex16, VL_FIELD_OFFSET(CGPolar, foreColor)},
        {kFieldPolarBack, kTypeIndex16, VL_FIELD_OFFSET(CGPolar, backColor)},
        {kFieldPolarGridOnTop, kTypeBoolean, VL_FIELD_OFFSET(CGPolar, gridOnTop)},
        {kFieldPolarRadialAngle, kTypeDouble, VL_FIELD_OFFSET(CGPolar, radialAngle)},
        {kFieldPolarRadialEnd, kTypeCGVector, VL_FIELD_OFFSET(CGPolar, radialEnd)},
        {kFieldPolarGridFlags, kTypeUInt8, VL_FIELD_OFFSET(CGPolar, gridFlags)},
        {kFieldPolarRadialOffset, kTypeDouble, VL_FIELD_OFFSET(CGPolar, radialOffset)},
    };
    gClassList->AddFields(c, fields);
}

CGPolar::CGPolar(CGContents* contents) : CGType(contents, kCGPolarTypeClassTag) {}
CGPolar::CGPolar(const CObject* owner, CGContents* contents)
    : CGType(owner, contents, kCGPolarTypeClassTag) {}
CGPolar::CGPolar(const RItem& item, TClassInstanceSize size)
    : CGType(item, size, kCGPolarTypeClassTag) {}
CGPolar::~CGPolar() = default;

// Null when there is no angle axis or its scaling is not an angle base. Grid drawing and grid
// marks are then skipped, those of the radial axis included.
CGPolarBaseVario* CGPolar::AngleBase() const {
    CGScaler* axis = AngleAxis();
    return axis ? dynamic_cast<CGPolarBaseVario*>(axis->Scaling()) : nullptr;
}

// Guarantees a positive, finite result, which lets PointAt divide by it without a check. A missing
// or unusable base counts as 360.
double CGPolar::FullTurn() const {
    const CGPolarBaseVario* base = AngleBase();
    const double turn = base ? base->FullTurn() : 360.0;
    return turn > 0 && std::isfinite(turn) ? turn : 360.0;
}

// Converts an angle in axis units and a scaled radius to a point. The offset is minus the scaled
// lower end of the radial axis, so that end falls on the centre: if it scales to 20, a radius of
// 70 lies 50 from the centre. Valid only after the offset has been set for the current view.
TGVector CGPolar::PointAt(double angle, double r) const {
    return CGRoundDirection(radialAngle + 360.0 * angle / FullTurn(), r + radialOffset);
}

void CGPolar::Init() {
    CGType::Init();
    radialAngle = 0;
    gridFlags = kPolarAllQuarters;
    gridOnTop = false;
    for (int i = 0; i < 3; ++i)
        SetRotation(i, 0);
    CGContents* contents = Contents();
    // Both styles are set up before the defaults replace them, so they are also prepared when
    // there are no contents to take defaults from.
    for (int16_t* style : {&backColor, &foreColor})
        CGRoundGiveStyle(contents, style);
    if (contents) {
        backColor = contents->DefaultFill();
        foreColor = contents->DefaultLine(8);
    }
    // Derived from the start angle, so it has to follow any change of it; ValidateCache computes
    // it again for each layout.
    radialEnd = CGRoundDirection(radialAngle, kPolarRadius);
}

CObject* CGPolar::Clone(TClonePB* pb) {
    CObject* made = CGType::Clone(CGRoundMakeClone<CGPolar>(pb, Contents()));
    auto* copy = dynamic_cast<CGPolar*>(made);
    if (!pb || !copy || copy == this) return made;
    // The chart's own members are copied in the pass that makes the object and in no other, so
    // later passes leave the copy's values alone. Without a parameter block nothing is copied
    // here.
    if (pb->phase == kClonePassMake) {
        copy->foreColor = foreColor;
        copy->backColor = backColor;
        copy->gridOnTop = gridOnTop;
        copy->radialAngle = radialAngle;
        copy->radialEnd = radialEnd;
        copy->gridFlags = gridFlags;
        copy->radialOffset = radialOffset;
    }
    return made;
}

// Works in two directions. With store set, colours, axes and rotations go into the dictionaries;
// otherwise they are taken from there, and an axis that is missing is created. Without contents
// only the base type's properties are handled.
void CGPolar::RegisterCGTypeProperties(bool store) {
    CGType::RegisterCGTypeProperties(store);
    CGContents* contents = Contents();
    if (!contents) return;
    Property2ColorDict(kDictPolarBack, &backColor, store);
    Property2ColorDict(kDictPolarFore, &foreColor, store);
    CObjectDict* dict = contents->ScalerDict();
    if (store) {
        for (CGScaler* axis : {RadialAxis(), AngleAxis()})
            if (axis) dict->Set(axis->AxisKey(), axis, nullptr);
        // The view may have been turned since the rotations were last noted, so they are fetched
        // before being stored. Fractions are cut towards zero: 12.9 becomes 12 and -12.9 becomes
        // -12.
        if (CGView3DParam* params = contents->ViewParams()) {
            const double r[3] = {params->RotX(), params->RotY(), params->RotZ()};
            for (int i = 0; i < 3; ++i)
                SetRotation(i, static_cast<int16_t>(std::trunc(r[i])));
        }
    } else {
        // Puts an axis into a slot: the one kept under the key if there is one, otherwise a new
        // one that is also entered in the dictionary. A reused axis gets its kind set again, since
        // the slot determines it.
        auto take = [&](int slot, uint32_t kind, uint32_t key, bool angle) {
            auto* axis = dynamic_cast<CGScaler*>(dict->LookupObj(key));
            if (axis) {
                axis->SetAxisKind(kind);
                SetAxis(slot, axis);
            } else {
                axis = new CGScaler(this, contents, kind, key);
                if (angle) {
                    // A new angle axis always starts with the radian base, because that class's
                    // constructor fixes the turn.
                    axis->ScalerInit(kCGPolarBaseVarioClassTag, false);
                } else {
                    axis->Init();
                    axis->SetFlags(axis->Flags() | kScalerZeroBaseCrossing);
                }
                dict->Set(key, axis, nullptr);
                SetAxis(slot, axis);
                // Gives up the reference from creation, and must come after the axis has been
                // handed to both the dictionary and the slot.
                axis->Release();
            }
            // Done for reused and new axes alike, so each has one position and reports label
            // collisions under the bit that belongs to its role here.
            axis->PrepareScalerForPositions(1,
                                            angle ? kPolarAngleCollision : kPolarRadialCollision);
            axis->PreparePositions(0, 0, 1, 1, 0);
            return axis;
        };
        take(2, kCgAxisKindY, kCgAxisKeyPolarRadial, false);
        take(1, kCgAxisKindX, kCgAxisKeyPolarAngle, true);
    }
    for (int i = 0; i < 3; ++i) {
        // Starts from the current rotation, which is the value written when storing and the one
        // handed in when reading.
        int16_t r = Rotation(i);
        Int16Property2Dict(kDictPolarRotation[i], &r, store);
        SetRotation(i, r);
    }
    // Runs in both directions, so storing also sets the view to the whole-number rotations that
    // were just saved.
    if (CGView3DParam* params = contents->ViewParams())
        params->SetRotate(Rotation(0), Rotation(1), Rotation(2));
    if (!store)
        for (CGScaler* axis : {RadialAxis(), AngleAxis()})
            if (axis) axis->SetFlags((axis->Flags() & ~kPolarAxisCleared) | kPolarAxisSet);
}

TRect CGPolar::GetDispRect(CGFocus*) {
    const Fixed r = IntToFixed(static_cast<int32_t>(kPolarRadius));
    return TRect(-r, -r, r, r);
}

// Uses the smaller factor for both directions: 2.0 and 1.5 become 1.5 and 1.5. The circle stays
// round and still fits the tighter side. If either pointer is null, neither value is changed.
void CGPolar::KeepProportions(double* scaleX, double* scaleY) {
    if (!scaleX || !scaleY) return;
    const double m = std::min(*scaleX, *scaleY);
    *scaleX = m;
    *scaleY = m;
}

// Each output pointer may be null and is then skipped. The axis is checked for null before the
// comparison, because a null axis would otherwise equal a missing radial axis; it is treated like
// the angle axis instead.
void CGPolar::GetScalerPosition(CGFocus*, CGScaler* axis, TGVector* start, TGVector* end, int16_t,
                                TGVector* side1, TGVector* side2) {
    // The radial axis runs from the centre along its direction; the angle axis's line stands
    // for the arc under the circle (its labels are placed by its scaling).
    const bool radial = axis && axis == RadialAxis();
    if (start) *start = radial ? TGVector{} : TGVector{kPolarRadius, -kPolarRadius, 0};
    if (end) *end = radial ? radialEnd : TGVector{-kPolarRadius, -kPolarRadius, 0};
    if (side1) *side1 = TGVector{};
    if (side2) *side2 = TGVector{};
}

// Narrows the grid flags to the selected lines. For the angle axis with the minor bit, the
// quarters stay and minor and spokes are added, so WalkGrid touches the minor spokes alone.
uint8_t CGPolar::GridHiliteByte(CGScaler* axis, uint16_t how) const {
    uint8_t b = gridFlags;
    if (how & kCgHiliteMinorGrid) b |= kPolarGridMinor;
    if (how & kCgHiliteMajorGrid) b |= kPolarGridMajor;
    if (axis && axis == AngleAxis()) b |= kPolarGridSpokes;
    if (axis && axis == RadialAxis()) b |= kPolarGridCircles;
    return b;
}

// The angle base handles the radial axis's circles too, so both axes go through it. The draw bit
// paints the selected lines themselves instead of putting marks on them.
void CGPolar::DrawGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t) {
    CGPolarBaseVario* base = AngleBase();
    if (!base) return;
    const uint8_t b = GridHiliteByte(axis, how);
    if (how & kCgHiliteDrawGrid)
        base->DrawGrid(focus, this, kPolarRadius, b);
    else
        base->HiliteGrid(focus, this, kPolarRadius, b, how);
}

void CGPolar::InvalidateGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t) {
    if (CGPolarBaseVario* base = AngleBase())
        base->InvalidateGridSelHilite(focus, this, kPolarRadius, GridHiliteByte(axis, how), how);
}

void CGPolar::CalcScalerAutomatisms(CGFocus*) {
    CGContents* contents = Contents();
    if (!contents) return;
    const uint16_t mode = contents->DisplayFlags();
    // Flat display and flat display with depth share one automatic-layout bit; everything else is
    // governed by the 3D bit.
    const uint32_t autoBit =
        (mode & (kDisplay2D | kDisplay2DDepth)) ? kScalerAutoLayout2D : kScalerAutoLayout3D;
    for (CGScaler* axis : {RadialAxis(), AngleAxis()}) {
        if (!axis || axis->PositionCount() < 1) continue;
        TGScalerPos& pos = axis->Position(0);
        uint32_t& f = pos.flags;
        // Only axes on automatic layout get the default position flags, but the replacements below
        // apply to every axis. Flags of 0x47F become 0x4000407 here and then 0x4000207, because
        // bit 0x400 is exchanged for 0x200.
        if (axis->Flags() & autoBit) {
            f = (f & ~kAutoLose) | kAutoGain;
            pos.labelFormat |= kAutoLabelFormat;
        }
        if (f & 0x400) f = (f & ~0x700u) | 0x200;
        if (f & 0x4000) f = (f & ~0x7000u) | 0x2000;
        // Resolves the automatic choice to one of two sides according to the position's first
        // direction entry; both side bits are cleared first so that never more than one remains.
        if (f & 0x80000) f = (f & ~0x300000u) | (pos.direction[0] == 1 ? 0x100000u : 0x200000u);
    }
}

// Prepares a new layout for the view. Old ticks and texts are dropped first, then the tick limits
// go back to their starting values, since earlier passes may have lowered them. The radial range
// has to be known before the offset is taken, and the layout passes come last because they use all
// of it.
void CGPolar::ValidateCache(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents) return;
    CGRoundFocusFlags(focus, kPolarFocusKeep, kCGFocusScale);
    CGSeriesList* list = contents->SeriesList();
    const int16_t n = list ? list->CountSeries(1) : 0;
    CGScaler* angle = AngleAxis();
    CGScaler* radial = RadialAxis();
    const uint32_t k = cache->ViewKey();
    for (CGScaler* axis : {angle, radial})
        if (axis) axis->ClearTicksAndTextCache();
    if (angle) angle->SetMaxNumOfTicks(k, kPolarAngleTicks);
    if (radial) {
        double lo = 0, hi = 0;
        // The radii are the series' own list, read through the radial axis.
        if (CheckMinMaxValue(&lo, &hi, n, kListTagPolarRadii, radial, 3))
            radial->SetIdealLowerUpper(lo, hi, cache, 0);
        else
            radial->ResetUpperLower(cache, 0);
        radial->SetMaxNumOfTicks(k, kPolarRadialTicks);
        radialOffset = -radial->ScaleLower(k);
    }
    radialEnd = CGRoundDirection(radialAngle, kPolarRadius);
    DisplaySelfStart(focus);
}

// Forward order paints later series over earlier ones. Backwards is for hit testing: with three
// series it asks 3, 2, 1 and stops at the first hit, so the one on top wins.
void CGPolar::DrawSeries(CGFocus* focus, bool backwards) {
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    const int16_t n = list ? list->CountSeries(1) : 0;
    for (int16_t j = 1; j <= n; ++j) {
        CGSeries* series =
            list->QuickGetCGSeries(backwards ? static_cast<int16_t>(n - j + 1) : j, 1);
        if (series) series->DisplaySelf(focus);
        if (backwards && CGRoundHitFound(focus)) return;
    }
}

// Runs the layout through three callbacks: calculating ticks, a trial drawing, and listing the
// axes with their collision bits. The trial drawing is what reveals labels without room, as
// DrawCompleteAxes records them in the cache.
void CGPolar::DisplaySelfStart(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    const uint32_t k = cache->ViewKey();
    CGRoundLayoutPasses(
        this, focus, kPolarPasses, &keepLayoutExtras,
        [&](int pass) {
            bool changed = false;
            // Both axes are calculated in every pass; a change in the first does not skip the
            // second.
            for (CGScaler* axis : {RadialAxis(), AngleAxis()})
                if (axis && axis->CalcTicks(cache, 0)) changed = true;
            // Position defaults are settled in the first pass only, so later passes work with
            // fixed positions.
            if (pass == 0) CalcScalerAutomatisms(focus);
            return changed;
        },
        [&] {
            // Calculating ticks can move the lower end of the radial axis, so the offset is
            // renewed before the series place their points.
            if (CGScaler* radial = RadialAxis()) radialOffset = -radial->ScaleLower(k);
            DisplayTicks(focus);
            DrawSeries(focus, false);
            DisplayText(focus);
        },
        [&] {
            return std::vector<TGRoundLayoutAxis>{{AngleAxis(), kPolarAngleCollision, k, 2},
                                                  {RadialAxis(), kPolarRadialCollision, k, 2}};
        });
    // Taken once more after the last pass, so that painting and hit testing use the offset of the
    // final range.
    if (CGScaler* radial = RadialAxis()) radialOffset = -radial->ScaleLower(k);
}

// The grid goes first because drawing it also writes the shown angle range that the labels in
// DisplayTicks depend on.
void CGPolar::DisplayBack(CGFocus* focus) {
    if (CGPolarBaseVario* base = AngleBase()) base->DrawGrid(focus, this, kPolarRadius, gridFlags);
    DisplayTicks(focus);
}

void CGPolar::DisplayTicks(CGFocus* focus) {
    if (gridOnTop)
        if (CGPolarBaseVario* base = AngleBase())
            base->DrawGrid(focus, this, radialOffset, gridFlags);
    // Key 0 makes each axis use the view of the focus's cache, and mode 0 leaves nothing out.
    for (CGScaler* axis : {AngleAxis(), RadialAxis()})
        if (axis) axis->DrawCompleteAxes(focus, 0, nullptr, nullptr, 0);
}

void CGPolar::DisplaySelfEnd(CGFocus* focus) {
    CGRoundFocusFlags(focus, 0xFD0F, 0x0F);
}

// Does nothing unless the cache carries the drew flag. Painting goes from back to front: grid and
// axes, series, text. Hit testing asks text first, then series, then the background, and returns
// at the first hit, so the topmost item is found.
void CGPolar::DisplaySelf(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache || !(cache->StateFlags() & kCacheDrew)) return;
    CGRoundFocusFlags(focus, kPolarFocusKeep, kCGFocusScale);
    GetDisplaySize(focus, false);
    CGContents* contents = Contents();
    const int16_t n =
        contents && contents->SeriesList() ? contents->SeriesList()->CountSeries(1) : 0;
    if (focus->HitTesting()) {
        DisplaySelfEnd(focus);
        CGRoundFocusFlags(focus, kPolarFocusKeep, kCGFocusScale);
        if (CGRoundHitFound(focus)) return;
        DisplayText(focus);
        if (CGRoundHitFound(focus)) return;
        if (n > 0) {
            focus->SetClippingRegion(kPolarPlotClipping);
            DrawSeries(focus, true);
            // The clipping is removed before the hit is checked; returning first would leave it
            // active for later work on this focus.
            focus->UnSetClippingRegion();
            if (CGRoundHitFound(focus)) return;
        }
        DisplayBack(focus);
        return;
    }
    CGRoundFocusFlags(focus, kPolarFocusKeep, kCGFocusScale);
    DisplayBack(focus);
    // Without series only grid and axes are painted; chart text and the closing flag change are
    // left out as well.
    if (n > 0) {
        focus->SetClippingRegion(kPolarPlotClipping);
        DrawSeries(focus, false);
        focus->UnSetClippingRegion();
        DisplayText(focus);
        DisplaySelfEnd(focus);
    }
}
