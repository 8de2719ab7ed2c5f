// CGSeries: a data series. Only what the value lists and the selectable objects ask of it is
// here yet: its value lists by tag, its empty-value handling, its displayer's class, its object
// and display-state words, its axis group, its label kind and placement, its displayer, its
// text style and its automatic fore style.
#pragma once

#include "extensions/Chartwork/model/sel_object.h"

#include <cstdint>
#include <map>

class CGContents;
class CGDisplayer;
class CGScaler;
class CGValueList;

constexpr uint32_t kCGSeriesClassTag = 0x16B4842;

// Empty-value handling.
constexpr uint16_t kEmptyAxisValue = 0x0001;   // "axVl"
constexpr uint16_t kEmptyInterpolate = 0x0002; // "Intr"
constexpr uint16_t kEmptyContinue = 0x0004;    // "Cont"

// The label placement bits (20 to 24) of the common flag word.
constexpr uint32_t kSeriesLabelPlacementBits = 0x1F00000;

// Display state: the series is drawn on the overlay group.
constexpr uint16_t kSeriesOverlay = 0x0100;
// The colour flags of a new series: it takes its colour and its pattern from the document's
// automatic cycles.
constexpr uint8_t kSeriesDefaultColourFlags = 0x04 | 0x08;
// Colour flag: the automatic colour is to be taken again when the series is next handed out.
constexpr uint8_t kSeriesColourRenew = 0x40;

class CGSeries : public CGSelObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGSeries(CGContents* contents);
    ~CGSeries() override;
    CGSeries(const CGSeries&) = delete;
    CGSeries& operator=(const CGSeries&) = delete;

    // The list of a tag, or null; the series keeps one reference on each list it holds.
    CGValueList* ValueList(uint32_t tag) const;
    void AddValueList(CGValueList* list);
    // The list of the values the axis measures, readied for it.
    CGValueList* GetValueList(CGScaler* axis);
    // The formula of a value list, which the formula service names.
    int32_t GetFormula(uint32_t listTag) override;
    void SetFormula(uint32_t listTag, int32_t formula) override;
    // A formula's result becomes the values of the list of the tag.
    int32_t SetFormulaValue(uint32_t listTag, const TValue* value, TCalcValueInfo* info) override;
    // The owner (the contents) goes: the series' lists forget it.
    void ListsOwnerGone(const CObject* owner);

    uint16_t EmptyValueHandling() const { return emptyHandling; }
    void SetEmptyValueHandling(uint16_t h) { emptyHandling = h; }
    uint32_t DisplayerClass() const { return displayerClass; }
    void SetDisplayerClass(uint32_t c) { displayerClass = c; }
    uint16_t DisplayState() const { return displayState; }
    void SetDisplayState(uint16_t s) { displayState = s; }
    bool OnSecondAxis() const { return secondAxis; }
    void SetSecondAxis(bool s) { secondAxis = s; }
    // Bits 28 to 31 of the common flag word.
    uint32_t LabelKind() const { return labelKind; }
    void SetLabelKind(uint32_t k) { labelKind = k; }
    // The common flag word's label placement (its bits 20 to 24, in place; 0: none chosen).
    uint32_t LabelPlacement() const { return labelPlacement; }
    void SetLabelPlacement(uint32_t bits) { labelPlacement = bits & kSeriesLabelPlacementBits; }
    // The displayer that draws the series (null until it has one); the series holds it.
    CGDisplayer* Displayer() const { return displayer; }
    void SetDisplayer(CGDisplayer* d);

    // The text style of the series' labels and name; values keep no style of their own yet, so
    // every value n answers it. Setting it for n below 1 moves the series' use of the document's
    // text style to the new one (a negative style stores 0).
    int16_t GetTextStyle(int32_t n, bool ownOnly = false) const;
    void SetTextStyle(int32_t n, int16_t style);

    // The automatic look: the fore draw style (an index of the document's draw styles, which
    // the series holds one use of), the colour flags that say what of it is automatic, and the
    // position it was last taken for.
    int16_t ForeStyle() const { return foreStyle; }
    uint8_t ColourFlags() const { return colourFlags; }
    void SetColourFlags(uint8_t flags) { colourFlags = flags; }
    int16_t AutoColourPosition() const { return autoColourPosition; }
    // The fore style takes the automatic colour (and pattern) of the position again.
    void ActualiseForeColor(int16_t position);

    // The series' place in the display order (0: none given yet); SetFirstOrderNr takes the
    // next number of the contents' series counter.
    int32_t OrderNr() const { return orderNr; }
    void SetOrderNr(int32_t n) { orderNr = n; }
    void SetFirstOrderNr(bool);
    // Whether the series is drawn on the overlay group.
    bool IsOverlay() const { return (displayState & kSeriesOverlay) != 0; }
    void SetOverlay(bool on);
    // The value lists that hold values, and whether the list of a tag does.
    int32_t CountValueLists() const;
    bool ValueListExists(uint32_t tag) const;

private:
    std::map<uint32_t, CGValueList*> lists;
    uint16_t emptyHandling = 0;
    uint32_t displayerClass = 0;
    uint16_t displayState = 0;
    bool secondAxis = false;
    uint32_t labelKind = 0;
    uint32_t labelPlacement = 0;
    CGDisplayer* displayer = nullptr;
    int16_t textStyle = 0;
    int16_t foreStyle = 0;
    uint8_t colourFlags = kSeriesDefaultColourFlags;
    int16_t autoColourPosition = 0;
    int32_t orderNr = 0;
};
