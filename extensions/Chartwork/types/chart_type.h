// CGType: the chart type a contents holds, a selectable chart object. Only what the value
// lists, the selectable objects and the gallery ask of it is here yet: its kind (class tag), its
// option word and its readying (Init), the sorting of the series, the axes of the contents' axis
// dictionary, its first axis slot and its main and overlay X axes.
#pragma once

#include "extensions/Chartwork/model/sel_object.h"

#include <cstdint>
#include <vector>

class CGScaler;

constexpr uint32_t kCGTypeClassTag = 0x16B5842;
constexpr uint32_t kCGCategoryTypeClassTag = 0x16B6042;

// Option word: series are told apart by their fill (else by their line); the series are stacked
// in reverse order; the axis scalings offered must also agree in their kind bits 8 to 11. A new
// chart type starts with kTypeDefaultOptions.
constexpr uint16_t kTypeFillsApart = 0x0001;
constexpr uint16_t kTypeReversedSeries = 0x0008;
// Set while a gallery entry is applied: the series are not sorted meanwhile.
constexpr uint16_t kTypeApplyingGallery = 0x0040;
constexpr uint16_t kTypeScalingsByKind = 0x0080;
constexpr uint16_t kTypeDefaultOptions = 0x0100;

// Whether series are told apart by their fill: the chart type's property, and the document's
// default a new chart type takes it from.
constexpr uint32_t kPropCgTypeFillsApart = 0x16B5B5A;
constexpr uint32_t kDocuPropCgFillsApart = 0x16A88E7;

// Flag word: the second series group is drawn, the series need sorting, the formulas are
// frozen.
constexpr uint16_t kTypeSecondGroup = 0x0002;
constexpr uint16_t kTypeNeedsSort = 0x0040;
constexpr uint16_t kTypeFrozen = 0x0080;

constexpr uint32_t kCGPieTypeClassTag = 0x16B6842;

// One segment's look of a pie: its draw style, its text style and its colour flags (bits 2-3 say
// where its automatic colour comes from).
struct TGColorsAndMore {
    int16_t style = 0;
    int16_t textStyle = 0;
    uint8_t flags = 0;
    void SetColor(int16_t s, uint8_t f) {
        style = s;
        flags = f;
    }
    void SetTextStyle(int16_t s) { textStyle = s; }
};
// The colour-flag bits of a segment's automatic colour.
constexpr uint8_t kSegmentAutoBits = 0x0C;

class CGType : public CGSelObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A chart type of the kind: its class tag (0x16B6042 a category chart).
    CGType(CGContents* contents, uint32_t kindTag);

    uint32_t KindTag() const { return kindTag; }
    bool IsCategoryChart() const { return kindTag == kCGCategoryTypeClassTag; }
    // Whether the chart type's kind is the class or derives from it (every kind is a CGType).
    bool KindIsA(uint32_t classTag) const;
    uint16_t Options() const { return options; }
    void SetOptions(uint16_t o) { options = o; }
    uint16_t Flags() const { return typeFlags; }
    void SetFlags(uint16_t f) { typeFlags = f; }
    // The setting byte: its low six bits are the label layout its series start from.
    uint8_t SettingByte() const { return settingByte; }
    void SetSettingByte(uint8_t b) { settingByte = b; }
    // The displayers' category-chart test: true while the chart draws its series by category.
    bool DrawsByCategory() const { return drawsByCategory; }
    void SetDrawsByCategory(bool b) { drawsByCategory = b; }

    // Readies a chart type linked into its contents: the default options, and whether series
    // are told apart by their fill as the document's default says.
    void Init() override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The series list sorts its series again; nothing while kTypeApplyingGallery (no sorting)
    // is set.
    void SmartSort();
    // The axis of the key from the contents' axis dictionary, held in *axis (whatever *axis
    // held before is given back); false when the dictionary has none.
    bool GetScaler(uint32_t key, CGScaler** axis);
    // Puts the axis into the contents' axis dictionary under its key.
    void PutScaler(CGScaler* axis);

    bool IsPie() const { return KindIsA(kCGPieTypeClassTag); }
    // The per-segment looks of a pie (empty for other kinds).
    std::vector<TGColorsAndMore>& SegmentLooks() { return segmentLooks; }

    // Axis slot 1 and the X axes of the main and the overlay group (not held).
    CGScaler* axisSlot1 = nullptr;
    CGScaler* mainXAxis = nullptr;
    CGScaler* overlayXAxis = nullptr;

    // Brings the kind's computed layout for the focus's view up to date (the per-view cache's
    // recalculation asks it).
    virtual void ValidateCache(CGFocus*) {}

private:
    uint32_t kindTag;
    uint16_t options = 0;
    uint16_t typeFlags = 0;
    uint8_t settingByte = 0;
    bool drawsByCategory = true;
    std::vector<TGColorsAndMore> segmentLooks;
};
