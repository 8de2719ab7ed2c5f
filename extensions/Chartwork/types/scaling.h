// CGScaling: what turns an axis's value range into ticks and positions. Every axis (CGScaler)
// owns one; the bounds, step and tick numbers it computes live in the axis's TGScaler state
// for the view being computed. CGScalingLinear is the plain linear scaling and the base of the
// logarithmic, time and date scalings.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CGContainer;
class CGContents;
class CGFocus;
class CGScaler;
class CStr;
class TGViewCache;
class TValue;
struct TGShowHilitePB;
struct TGVector;
namespace Sorvex {
class IHiliteService;
}

constexpr uint32_t kCGScalingClassTag = 0x16A9042;
constexpr uint32_t kCGScalingLinearClassTag = 0x16AB042;
// The logarithmic, time and date scalings.
constexpr uint32_t kCGScalingLogClassTag = 0x16AB842;
constexpr uint32_t kCGScalingTimeClassTag = 0x16D3042;
constexpr uint32_t kCGScalingDateClassTag = 0x16D3842;

// The parameters of a scaling's constructor message: the owner, the contents and the axis.
constexpr uint32_t kParamScalingOwner = 0x3C037;
constexpr uint32_t kParamScalingContents = 0x16A8817;
constexpr uint32_t kParamScalingAxis = 0x16AA837;
// References to an axis and a scaling (as stored and as message parameters; the contents' is
// the value lists' kTypeCGContentsRef).
constexpr uint32_t kTypeCGScalerRef = 0x16AA852;
constexpr uint32_t kTypeCGScalingRef = 0x16A9052;

class CGScaling : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGScaling(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGScaling(const RItem& item, TClassInstanceSize size);

    // Only the object model's own tags (self, class): the kinds add their properties, and the
    // axis handles those the scaling refuses.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Copies for a plain copy or a piece of a chart (any other purpose throws 0x80050818);
    // pb->destination names the copy's axis.
    CObject* Clone(TClonePB* pb) override;

    // After the axis loaded a view's state: the scaled start value for that view.
    virtual bool CallAfterValidate();
    // Chooses the steps, rounds the automatic bounds and sets the tick numbers of the view;
    // true when the ticks changed.
    virtual bool CalcTicks(TGViewCache* cache, uint32_t key) = 0;
    // The position of minor (major) tick `index` from the axis origin; false outside the
    // tick numbers.
    virtual bool CalcMinorGridStep(double* position, int32_t index, uint32_t key) = 0;
    virtual bool CalcMajorGridStep(double* position, double* value, int32_t index,
                                   uint32_t key) = 0;
    virtual bool CalcMajorGridStep(double* position, int32_t index, uint32_t key) = 0;
    // The length of a value along the axis.
    virtual double Scale(const double& value, uint32_t key) = 0;
    // Stores the end (start) value of the axis and its scale; a cache with key 0 gives the key.
    virtual void SetUpper(const double& value, TGViewCache* cache, uint32_t key) = 0;
    virtual void SetLower(const double& value, TGViewCache* cache, uint32_t key) = 0;
    // The tick number bounds (a null pointer is skipped).
    virtual void GetMinorStartEnd(int32_t* first, int32_t* last, uint32_t key) = 0;
    virtual void GetMajorStartEnd(int32_t* first, int32_t* last, uint32_t key) = 0;
    // The number format kind the labels want (0: none).
    virtual uint32_t DesiredPicFormatKind() { return 0; }
    // The kind flags of the scaling when the module's table names none: a value axis of
    // numbers.
    virtual uint16_t OwnScalingFlags() const { return 0x0100; }

    // Drawing the axis through the axis's tick-and-text layout (every scaling the same way;
    // the ticks come from the grid-step operations): the lines alone; lines, ticks, labels
    // and title of every position (true when a layout was made for one); one end tick with
    // its label (which 0 the first major tick, 1 the last).
    virtual bool DrawAxes(CGFocus* focus);
    virtual bool DrawCompleteAxes(CGFocus* focus, uint32_t key, const TGVector* start,
                                  const TGVector* end, uint16_t mode);
    virtual bool DrawCompleteAxesPart(CGFocus* focus, int16_t position, int which, uint32_t key);
    // The selection marks of an axis part, and the hit test of one.
    virtual void DrawSelHilite(TGShowHilitePB* pb);
    virtual void InvalidateSelHilite(TGShowHilitePB* pb);
    virtual void HitHilite(Sorvex::IHiliteService* service, CGContainer* container, TValue* part,
                           CGFocus* focus);
    // The text of a date (or, without the date flag, a time span) in the number format, with
    // one reference for the caller.
    CStr* GetDateTextFromNum(const double& value, int16_t format) const;

    // The automatic major step (and minor count) for a range, and the minor count for a step.
    // Both read and write the state of the axis's current view.
    void GetMajorScalingSteps(const double& min, const double& max);
    void GetMinorScalingSteps(const double& step);

    uint16_t ScalingFlags() const { return scalingFlags; }
    void SetScalingFlags(uint16_t f) { scalingFlags = f; }
    CGContents* GetContents() const { return contents; }
    CGScaler* Scaler() const { return scaler; }
    double ScaledStart() const { return scaledStart; }

protected:
    // A new scaling of this one's class for the axis (one reference for the caller).
    virtual CGScaling* MakeFor(CGScaler* axis) const = 0;
    // Sets the minimum (the upper value of a reversed axis) or the maximum.
    void SetMinimum(const double& value, TGViewCache* cache, uint32_t key);
    void SetMaximum(const double& value, TGViewCache* cache, uint32_t key);
    // The key made current for the axis (a cache with key 0 gives the key).
    uint32_t MakeCurrent(TGViewCache* cache, uint32_t key);
    // The collapsed-range and zero rules of the linear calculation (its first four steps).
    void PrepareLinearRange(TGViewCache* cache, uint32_t key);
    // The rounding of the automatic ends to the step, the tick numbers and the tick limit
    // (the last steps of the linear calculation).
    void FinishLinearTicks(TGViewCache* cache, uint32_t key);

    // Back links: the axis owns the scaling and the contents the axis.
    CGContents* contents = nullptr;
    CGScaler* scaler = nullptr;
    uint16_t scalingFlags = 0;
    double scaledStart = 0;

    // The axis mends the links of a scaling it read.
    friend class CGScaler;
};

class CGScalingLinear : public CGScaling {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGScalingLinear(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGScalingLinear(const RItem& item, TClassInstanceSize size);

    bool CalcTicks(TGViewCache* cache, uint32_t key) override;
    bool CalcMinorGridStep(double* position, int32_t index, uint32_t key) override;
    bool CalcMajorGridStep(double* position, double* value, int32_t index, uint32_t key) override;
    bool CalcMajorGridStep(double* position, int32_t index, uint32_t key) override;
    double Scale(const double& value, uint32_t key) override;
    void SetUpper(const double& value, TGViewCache* cache, uint32_t key) override;
    void SetLower(const double& value, TGViewCache* cache, uint32_t key) override;
    void GetMinorStartEnd(int32_t* first, int32_t* last, uint32_t key) override;
    void GetMajorStartEnd(int32_t* first, int32_t* last, uint32_t key) override;

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;

private:
    // The axis's scale from its length in the view and its range.
    void Rescale(TGViewCache* cache, uint32_t key);
};

// Registers the constructor of a scaling kind under its class tag: the owner, the contents and
// the axis, the message the axis builds when it switches its scaling.
void CGRegisterScalingMaker(uint32_t classTag, CObject* (*make)(uintptr_t, uintptr_t, uintptr_t));

// Rounding that lands on a whole number the value agrees with to the comparison's tolerance
// (NaN stays NaN).
double RoundDownTolerant(double x);
double RoundUpTolerant(double x);
// A rounded tick number as a 32-bit number, held inside the 32-bit range (NaN gives 0).
int32_t TickIndex(double x);
