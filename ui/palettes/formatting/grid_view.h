// CGridView: the control that shows every entry of its command's grid source (colours, dashes,
// patterns) as a matrix of equal cells that flows with the control's width. It marks the entries
// the current selection carries (black, or grey when the command's mark says the selection is
// mixed) and sends the value of a clicked entry through its command. The grid source comes from
// the command's list provider (TGridUIListProvider); the control never makes one.
#pragma once

#include "core/layout/layout_interfaces.h"
#include "ui/views/controls/controls.h"

#include <cstdint>
#include <vector>

class CCommand;
class CPropCommand;

namespace Sorvex {
class ISorvexGridUI;
}

constexpr uint32_t kCGridViewClassTag = 0x148E842;
constexpr uint32_t kCGridAnyValueClassTag = 0x149F042;
// The control flag every grid view carries.
constexpr uint16_t kGridViewControlFlags = 0x4000;
// The command's property tag, as a property of the view.
constexpr uint32_t kPropGridViewPropertyTag = 0x7D12A;

// The matrix arithmetic of a grid view, in float pixels.
struct TGridGeometry {
    float cellWidth = 0;
    float cellHeight = 0;
    float spacing = 0;
    int16_t columns = 0;
    int16_t rows = 0;

    // The spacing for a cell: 4 pixels when the cell's area is at most 100 square pixels.
    static float SpacingFor(float cellWidth, float cellHeight);
    // Columns and rows of `count` entries in a view `width` pixels wide (at least one column).
    void Flow(float width, int32_t count);
    // The cell of entry `entry` (from 1), in 16.16 pixels.
    ::TRect CellOf(int32_t entry) const;
    // The entry under a point (pixels of the view); it may lie beyond the entry count.
    int32_t EntryAt(float x, float y) const;
    // The size the layout asks for: `n` entries, the layout's modes and sizes of both axes.
    Sorvex::TLayoutPoint Desired(int32_t n, int8_t widthMode, float width, int8_t heightMode,
                                 float height) const;
};

class CGridView : public CControl, public Sorvex::ISimpleLayoutable {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The view takes a reference of the command and enters the container.
    CGridView(const CObject* owner, CView* container, const TRect* frame, uint32_t viewTag,
              CCommand* command, uint16_t controlFlags, uint16_t viewFlags);
    ~CGridView() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CControl::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CControl::AddRef(); }
    int32_t Release() override { return CControl::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void Setup(uint16_t flags) override;
    // The layout face.
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutResults* results) override;

    // A press at a point of the view (16.16 pixels): the entry's value goes through the
    // command. Answers 1 when handled.
    int32_t Click(const TPoint& where);

    Sorvex::ISorvexGridUI* GridSource() const { return gridSource; }
    const TGridGeometry& Geometry() const { return geometry; }
    const std::vector<int16_t>& Marks() const { return marks; }
    bool MarksGrey() const { return marksGrey; }
    int16_t TextItemCount() const { return textItemCount; }

private:
    int32_t EntryCount() const;
    void FlowToWidth();
    void RedrawMarks();

    Sorvex::ISorvexGridUI* gridSource = nullptr; // counted
    TGridGeometry geometry;
    int16_t textItemCount = 0;
    int32_t flowedCount = 0;    // the entries the matrix was flowed for
    std::vector<int16_t> marks; // grid entries, text entries left out
    bool marksGrey = false;
};

// CGridAnyValue: a single cell that shows its command's current value as the command's grid
// source draws it, framed after the command's mark (selected for marks 1 and 2, raised for any
// other mark, none for 0). A click has the command perform (message 0x6A044); while the
// command is not available it beeps.
class CGridAnyValue : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The view takes a reference of the command and enters the container.
    CGridAnyValue(const CObject* owner, CView* container, const TRect* frame, uint32_t viewTag,
                  CCommand* command, uint16_t controlFlags, uint16_t viewFlags);
    ~CGridAnyValue() override;

    void Setup(uint16_t flags) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // A click: the command performs, or the control beeps. Answers 1 when handled.
    int32_t Click();

    Sorvex::ISorvexGridUI* GridSource() const { return gridSource; }
    int16_t Mark() const { return mark; }
    // The cell, 4 pixels from the left and centred in the height, in whole pixels.
    ::TRect Cell() const;
    // The value the cell shows: the command's current value.
    const TValue* ShownValue() const;

private:
    void DrawMarkFrame(IFocus* focus, bool selected);

    Sorvex::ISorvexGridUI* gridSource = nullptr; // counted
    Fixed cellWidth = 0;
    Fixed cellHeight = 0;
    int16_t mark = 0;
};

// A property command for the property of the target that offers the grid's entries as its
// choices (the caller's reference).
CPropCommand* MakeGridPropCommand(uint32_t propertyTag, Sorvex::ISorvexGridUI* grid,
                                  CObject* target);
