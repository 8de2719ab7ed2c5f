// The bubble displayers: each value a circle whose size comes from a second list of the
// series, the bubble sizes. CGBubbleDisplayer places the centres on a category chart (x from
// the category), CGBubbleXYDisplayer on an XY chart (x and y from two lists) and
// CGBubbleXYZDisplayer on an XYZ chart (x, y and z). All three measure the sizes on one axis
// of the chart type, the bubble-size axis, which the series of a chart share.
#pragma once

#include "extensions/Chartwork/displayers/std_displayer.h"

constexpr uint32_t kCGBubbleDisplayerClassTag = 0x16C4042;
constexpr uint32_t kCGBubbleXYDisplayerClassTag = 0x16C4842;
constexpr uint32_t kCGBubbleXYZDisplayerClassTag = 0x16C5042;
// The series' list of bubble sizes, and the key of the bubble-size axis.
constexpr uint32_t kListTagBubbleSizes = 0x16C402A;
constexpr uint32_t kCgAxisKeyBubbleSizes = 0x16C401A;
// The special legend views a displayer wants: a list of their class tags.
constexpr uint32_t kPropCgSpecialLegendViews = 0x16A981A;

class CGBubbleDisplayer : public CGStdDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGBubbleDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGBubbleDisplayer(const RItem& item, TClassInstanceSize size);
    ~CGBubbleDisplayer() override;

    CGScaler* SizeScaler() const { return sizeScaler; }
    // The chart's bubble-size axis: the chart type's, or a new one (owned by `owner`) handed
    // to the chart type; one reference for the caller, null without a chart type.
    static CGScaler* SizeScalerOf(CGContents* contents, const CObject* owner);
    CGValueList* SizeValues() const { return sizeValues; }

    // Beside the sizes' formula: the legend views it wants (the size axis's), and a new one of
    // those for the legend container the parameter names.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Binds the lists and finds (or makes and hands to the chart type) the size axis.
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override;
    // Scales the size axis to the sizes of all series first.
    void DisplaySelf(CGFocus* focus, TValue* part) override;
    void DisplayValueCaller(CGFocus* focus, int32_t index, int32_t last) override;
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
    // Labels in the middle or near the axis go over the value.
    void AdaptSeriesToDisplayer() override;
    // The circle of one value around its centre, sized by the size axis.
    virtual void DisplayBubbleValue(CGFocus* focus, const TGVector& centre, const double& size,
                                    int32_t index);

protected:
    // The size at index when there is one above 0.
    bool SizeAt(int32_t index, double* size);
    // The category record (x from the category) with the size condition.
    void CategoryRecord(CGFocus* focus, int16_t index, void* record);
    // Extras of the value in full 3D (none for the XYZ bubble).
    virtual bool DrawsExtrasIn3D() const { return true; }

private:
    CGScaler* sizeScaler = nullptr;    // one reference, shared with the chart type
    CGValueList* sizeValues = nullptr; // not counted: the series holds its lists
};

class CGBubbleXYDisplayer : public CGBubbleDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGBubbleXYDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGBubbleXYDisplayer(const RItem& item, TClassInstanceSize size);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;
    // As the category bubble's, and outside a category chart the label shows no category or
    // percent.
    void AdaptSeriesToDisplayer() override;
};

class CGBubbleXYZDisplayer : public CGBubbleXYDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGBubbleXYZDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGBubbleXYZDisplayer(const RItem& item, TClassInstanceSize size);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    void MakeCacheAt(CGFocus* focus, int16_t index, void* record) override;

protected:
    bool DrawsExtrasIn3D() const override { return false; }
};
