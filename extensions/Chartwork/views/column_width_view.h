// CGColumnWidthView: the dialog control that edits the column spacing of a category axis: the
// gap between the clusters of columns and the overlap of the columns of neighbouring series,
// both relative to a column's width. It draws a sample of two categories of two series each
// with two handles; dragging a handle turns its position back into a value, in steps of 5 %.
// The values come from the dialog panel's target and go back to it: at once, or, in a dialog
// that delays its commands, when the dialog is confirmed.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

class TMessage;

constexpr uint32_t kCGColumnWidthViewClassTag = 0x16C6842;
// The template format of the view: its tag and frame.
constexpr uint32_t kFmtCgColumnWidthView = 0x16C6840;

// The view's state: no values (the target did not answer), the gap or the overlap changed, and
// entered as its panel's delayed command.
constexpr uint8_t kColumnsNoValues = 0x01;
constexpr uint8_t kColumnsGapChanged = 0x02;
constexpr uint8_t kColumnsOverlapChanged = 0x04;
constexpr uint8_t kColumnsDelayed = 0x80;
// The two handles: the overlap's at the right edge of the first column, the gap's at the right
// edge of the second.
constexpr int kCgOverlapHandle = 1;
constexpr int kCgGapHandle = 2;
// How far beside a handle's bar a click still takes it, in points.
constexpr double kCgHandleSlop = 3.0;

class CGColumnWidthView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of a window template (its tag and frame come with the template).
    explicit CGColumnWidthView(const CObject* owner);
    CGColumnWidthView(const CObject* owner, CView* parent, const TRect* frame, uint16_t viewFlags);
    ~CGColumnWidthView() override;

    // 16.16 fractions of a column's width.
    int32_t Gap() const { return gap; }
    int32_t Overlap() const { return overlap; }
    uint8_t State() const { return state; }
    bool HasValues() const { return !(state & kColumnsNoValues); }

    // The sample's geometry in points: the left margin, the usable width, a category's width,
    // a column's width, and a handle's x.
    double Margin() const;
    double UsableWidth() const;
    double GroupWidth() const;
    double ColumnWidth() const;
    double HandleX(int handle) const;
    // The handle whose bar or knob holds the point (overlap first), 0 for none.
    int HandleAt(const TPoint& where) const;
    // The value a handle stands for at x (points): the overlap's or the gap's, in steps of 5 %.
    int32_t ValueAt(int handle, double x) const;
    // Moves a handle to x as a drag does: a changed value is taken and announced; true then.
    bool DragHandleTo(int handle, double x);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Reads the values from the panel's target.
    void Setup(uint16_t flags) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // A single click on a handle drags it until the button is released.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    bool HasFeature(uint32_t feature) override;
    // The drag of a handle in a posed dialog: each move takes the value of the place, the
    // release hands the values on.
    bool FaceDrag(const TPoint& where, bool released) override;

    // Reads the target's values again (no values when it answers neither).
    void ReadValues();
    // Hands the changed values to the panel's target, once.
    void SendValues();
    int32_t DelayedSend(TMessage* message);
    int32_t Validate(TMessage* message);

private:
    void TakeChange(uint8_t bit, uint32_t tag);
    void EnterDelayed();
    // Sends at once unless the panel waits for its confirmation.
    void SendUnlessDelayed();

    int dragged = 0; // the handle a press took and whose drag has not ended, or 0
    TPoint dragStart;
    int32_t gap = 0x8000;
    int32_t overlap = 0x4000;
    uint8_t state = kColumnsNoValues;
};
