// CGCategory: the chart type of column, bar, line and area charts over categories. Its X axis
// names the categories (from the contents' category list), its Y axis measures the values and
// in full 3D its Z axis counts the series. The width of the box is divided into one field per
// category and each field into slices, one per column series, side by side; lines and areas
// stand at the fields' middles (or on their borders when asked to). Both groups are drawn in
// one pass in the XY chart's painter's order.
#pragma once

#include "extensions/Chartwork/types/xy_type.h"

#include <cstdint>

// The stored field of the category flags.
constexpr uint32_t kCgFieldCategoryFlags = 0x16B6015;
// The properties: how column series share a field, and whether the depth of the 3D box
// follows the axes' ranges.
constexpr uint32_t kPropCgCategorySlices = 0x16B602A;
constexpr uint32_t kPropCgCategoryDepthFollows = 0x16B604A;

// The category flags: the slice arrangement (bits 0 to 2), the depth of the box following the
// ranges, and the column series found by the slice counting (not meaningful when stored).
constexpr uint16_t kCategorySlicesApart = 0x1;  // "SbSN": overlay series in slices of their own
constexpr uint16_t kCategorySlicesShared = 0x2; // "SbSS": each group shares its own slots
constexpr uint16_t kCategorySlicesAll = 0x4;    // "SbSA": both groups share one set of slots
constexpr uint16_t kCategorySliceBits = 0x7;
constexpr uint16_t kCategoryDepthFollows = 0x10;
constexpr uint16_t kCategoryMainColumns = 0x100;
constexpr uint16_t kCategoryOverlayColumns = 0x200;
constexpr uint16_t kCategoryDefaultFlags = kCategorySlicesShared | kCategoryDepthFollows;

// The type option set while values stand on the category borders (the displayers draw one
// category more).
constexpr uint16_t kTypeValuesOnBorders = 0x4000;

// The paste questions of a category chart: the full and the short one.
constexpr uint32_t kCgPasteQuestionCategoryFull = 0x16B6017;
constexpr uint32_t kCgPasteQuestionCategoryShort = 0x16B6027;

class CGCategory : public CGXY {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGCategory(CGContents* contents);
    CGCategory(const CObject* owner, CGContents* contents);
    CGCategory(const RItem& item, TClassInstanceSize size);

    uint16_t CategoryFlags() const { return categoryFlags; }
    void SetCategoryFlags(uint16_t flags) { categoryFlags = flags; }
    // The slice arrangement in force: "SbSN" only in flat 2D (else it counts as "SbSS").
    uint16_t SliceArrangement() const;

    void Init() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // The X axes are the category axes: taken from (or left in) the axis dictionary under their
    // own keys; the Y axes become value axes that include zero, the Z axes series axes.
    void RegisterCGTypeProperties(bool store) override;
    bool CGOpenPasteDialog(TMessage* message, uint32_t* pasteFlags, int16_t step,
                           uint32_t tag) override;
    // After reading, the type's category axis links name the stored X axes.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // As the XYZ chart; the type's category axis links follow the group's X axes.
    bool PrepareForOverlayUnderlay(bool main, CGFocus* focus) override;
    // The category axes take one field per category, the value axes the data's ranges, a Z
    // axis the slices.
    void ValidateCache(CGFocus* focus) override;
    bool DataPointInChart(CGFocus* focus, CGSeries* series, int32_t index) override;
    // The box reset; the width of one field as the unit step.
    void RecalcFC(CGFocus* focus) override;
    // Both groups in one pass.
    void DisplaySelfPartMiddle(CGFocus* focus) override;
    // The first value in the middle of the first field (or on its border), one field a step.
    void GetStartAndIteratorForMiddle(CGFocus* focus, TGVector* start, TGVector* step,
                                      TGVector* stepZ, uint16_t groups) override;

    // The number of category fields of the first count series of the groups (1 main, 2
    // overlay): the most values a series has, or the categories the axes name when more;
    // one fewer when the values stand on the borders. Sets or clears kTypeValuesOnBorders.
    int16_t CountFieldsX(int16_t count, uint16_t groups);
    // Hands the first count series of the groups their slice group, slice count and slot;
    // the number of depth slices (the series in full 3D, else 1).
    int16_t CountSlices(int16_t count, uint16_t groups);

protected:
    uint32_t XAxisKey(bool overlay) const override;
    uint32_t XAxisKind() const override;

private:
    // The category axis of a group gets the flags of a category axis.
    void MarkCategoryAxis(CGScaler* axis);

    uint16_t categoryFlags = kCategoryDefaultFlags;
};
