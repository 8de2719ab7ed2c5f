// CValFormatExplView: a small control for the panels that edit value formats. It shows how one
// value format displays a set of sample values, in a grid of cells: cell 0 holds the value the
// panel edits, the others the samples of the program's sample list. The format to show is the
// answer of the observed target to a format property: an entry token of a format list, or a
// format reference into the format list of the target's document.
#pragma once

#include "components/commands/command_target.h"
#include "core/kernel/identifier.h"
#include "core/kernel/value.h"
#include "ui/views/controls/controls.h"

#include <cstdint>
#include <string>
#include <vector>

class CFormatList;

constexpr uint32_t kCValFormatExplViewClassTag = ClassId(0x295B); // 0x14AD842
// The program's sample values ('Str#' entries with values).
constexpr int16_t kStrValFormatSamples = 1145;
// The panel's target property that holds the value the panel edits.
constexpr uint32_t kPropPanelEditedValue = 0x7D19A;
// The change notice the view follows.
constexpr uint32_t kMsgValFormatTargetChanged = 0x3C334;

class CValFormatExplView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The view in `superView` (when given) over `frame`, showing the format that
    // `targetObject` answers for `formatProperty`, its texts in the default character style
    // `styleIndex` (1 for 0), `columns` cells a row (at least 1).
    CValFormatExplView(const CObject* owner, CView* superView, const TRect* frame, uint32_t viewId,
                       CObject* targetObject, uint32_t formatProperty, int16_t styleIndex,
                       int16_t columns, uint16_t controlFlags, uint16_t viewFlags);
    ~CValFormatExplView() override;

    // 0x9101A: the value's object becomes the target (followed); 0x3C028.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    RInk BackgroundInk() override;
    // Rows of the samples' lines, each a line of the text style and one point, less one point.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The target changed: the panel's value is read again before the next drawing.
    int32_t TargetChanged(CObject* changed);

    int32_t SampleCount() const { return static_cast<int32_t>(samples.size()); }
    int16_t Columns() const { return columns; }
    // Rows of the grid: the panel's value and the samples, `columns` a row.
    int32_t Rows() const;
    // Cell k's box inside the view's bounds (k = 0 the panel's value).
    TRect CellBox(int32_t k);
    // The format the target names: its list and index; false (nothing shown) when the answer
    // names no entry of a format list.
    bool FindFormat(CFormatList** list, int16_t* index);
    // The text cell k shows in the format (empty for a value that is no number, date or time,
    // or without a format).
    std::u16string CellText(int32_t k);
    // The value cell k shows.
    const TValue* CellValue(int32_t k);

    // Line height and descent of the texts (16.16).
    static constexpr Fixed kLineHeight = 14 << 16;
    static constexpr Fixed kDescent = 3 << 16;

private:
    void ObserveTarget(CObject* object);
    void RereadPanelValue();

    uint32_t formatProperty = 0;
    TTarget target;
    TValue panelValue;
    std::vector<TValue> samples;
    int16_t styleIndex = 1;
    int16_t columns = 1;
    bool rereadPanelValue = true;
};
