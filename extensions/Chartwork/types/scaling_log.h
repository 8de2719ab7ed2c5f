// CGScalingLog: the decimal logarithmic scaling of an axis. Major ticks sit on powers of ten,
// every k-th decade for a major step of k; the minor ticks on the multiples 2 to 9 of each
// power of ten. Values must be positive: bounds of zero or below are refused.
#pragma once

#include "extensions/Chartwork/types/scaling.h"

class CGScalingLog : public CGScalingLinear {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGScalingLog(const CObject* owner, CGContents* contents, CGScaler* axis);
    CGScalingLog(const RItem& item, TClassInstanceSize size);

    // The major step as a factor (10 for one decade a step).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // True when an automatic maximum was raised to reach the last major tick.
    bool CalcTicks(TGViewCache* cache, uint32_t key) override;
    bool CalcMinorGridStep(double* position, int32_t index, uint32_t key) override;
    bool CalcMajorGridStep(double* position, double* value, int32_t index, uint32_t key) override;
    bool CalcMajorGridStep(double* position, int32_t index, uint32_t key) override;
    // The length of log10(value) from the base decade; a value of zero or below lies at the
    // start of the axis.
    double Scale(const double& value, uint32_t key) override;
    void SetUpper(const double& value, TGViewCache* cache, uint32_t key) override;
    void SetLower(const double& value, TGViewCache* cache, uint32_t key) override;

    // The value of minor tick i with m minor intervals a major one and k decades a major step
    // (0: the axis's own).
    double MinorValue(int32_t index, int16_t m, int16_t k) const;
    // The value of major tick i.
    double MajorValue(int32_t index) const;

protected:
    CGScaling* MakeFor(CGScaler* axis) const override;

private:
    // The decade the positions are measured from.
    double Base() const;
    void Rescale(TGViewCache* cache, uint32_t key);
};
