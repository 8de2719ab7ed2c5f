// CGDisplayer: what draws one data series (bars, lines, areas, a pie, ...) and keeps the
// series' label settings. Only what the series ask of it is here yet: it takes the label content
// and placement as properties, which each kind of displayer answers, and its flag word says
// which drop lines it draws, whether it has the line look and which label layout it offers.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CGContents;
class CGFocus;
class CGSeries;
class CGValueList;

constexpr uint32_t kCGDisplayerClassTag = 0x16AC042;

// The label properties of a displayer: where the labels lie and what they show (four-letter
// enumerations).
constexpr uint32_t kPropCgLabelPlacement = 0x16AC14A;
constexpr uint32_t kPropCgLabelContent = 0x16AC16A;
constexpr uint32_t kCgLabelOver = 0x4F766572;    // 'Over'
constexpr uint32_t kCgLabelFormula = 0x666F726D; // 'form'

// The displayer flag word: drop lines X, Y, Z drawn; the line look (a series moving to or from
// it swaps a black or white outline).
constexpr uint32_t kDisplayerDropLineX = 0x04;
constexpr uint32_t kDisplayerDropLineY = 0x08;
constexpr uint32_t kDisplayerDropLineZ = 0x10;
constexpr uint32_t kDisplayerLineLook = 0x80;
// The displayer draws its series from the left edge of its category: a chart whose series all do
// may shift the category axis left.
constexpr uint32_t kDisplayerCanShiftLeft = 0x200;

// What the series' texts are drawn for: a flat or one-layer chart, and full 3D.
constexpr int16_t kDisplayerExtrasFlat = 0;
constexpr int16_t kDisplayerExtrasFull3D = 2;

class CGDisplayer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGDisplayer(const CObject* owner, uint32_t flags = 0, uint8_t labelLayout = 0)
        : CObject(owner), displayerFlags(flags), labelLayout(labelLayout) {}

    // A displayer of the class for the chart, made through the constructor registry (its
    // owner and its chart the contents; the message goes to target); null when the class has
    // no constructor or makes no displayer.
    static CGDisplayer* Construct(uint32_t displayerClass, CGContents* contents, CObject* target);

    uint32_t DisplayerFlags() const { return displayerFlags; }
    // Binds the displayer to the series it draws (leaving: it is being replaced): the series
    // and its main value list. Each kind of displayer then fetches its further lists.
    virtual void RegisterCGSeriesProperties(CGSeries* series, bool leaving);
    // The displayer that draws the series with the chart's current type, a reference taken:
    // this one when it can (so here), another kind otherwise, or null.
    virtual CGDisplayer* CanWithType(CGSeries* series);
    // Fits the series to the displayer once it is attached (nothing here).
    virtual void AdaptSeriesToDisplayer() {}
    // Draws the texts of its series (value labels and the like) through the focus; each kind
    // draws its own (nothing here).
    virtual void DrawAllExtrasForSeries(CGFocus*, int16_t) {}
    CGSeries* Series() const { return series; }
    CGValueList* ValueList() const { return valueList; }
    // Drops the positions worked out for the series, so that it is laid out again.
    void InvalidateVectorsCache() { ++vectorsDropped; }
    int32_t VectorsDropped() const { return vectorsDropped; }
    // The label layout (six bits) a series drawn by it starts from.
    uint8_t LabelLayout() const { return labelLayout; }

private:
    uint32_t displayerFlags;
    uint8_t labelLayout;
    CGSeries* series = nullptr;       // not counted: the series holds the displayer
    CGValueList* valueList = nullptr; // not counted: the series holds its lists
    int32_t vectorsDropped = 0;
};
