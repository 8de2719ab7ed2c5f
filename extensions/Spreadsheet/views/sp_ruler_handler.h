// The label band of a sheet's rulers: the column letters or row numbers of the cells a sheet view
// shows, each in a bevelled cell over its column or row, the areas over title rows and columns,
// and the tint over whole rows or columns that the selection holds. A ruler describes its
// geometry through ISpRulerInformation; TSpRulerHandler does the measuring and the painting, so
// that the window's rulers and the strips of a sheet in a layout share one drawing.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpContents;
class CSpSelection;
class CSpView;
class CView;
class IFocus;
struct TViewHitTest;

// View tags of the sheet rulers.
constexpr uint32_t kSpRulerTagVertical = 0x164B042;
constexpr uint32_t kSpRulerTagHorizontal = 0x164B842;
// The largest row number the row band is first made for.
constexpr int32_t kSpRulerFirstLargestRow = 999;
// Cursors over the rulers: a boundary that resizes, one of a fixed sheet.
constexpr uint32_t kSpCursorResize = 0x1646027;
constexpr uint32_t kSpCursorFixedBoundary = 0x1646057;

// What a sheet ruler tells its handler.
class ISpRulerInformation {
public:
    virtual ~ISpRulerInformation() = default;
    // Labels of rows (else of columns).
    virtual bool MeasuresRows() = 0;
    virtual bool IsVertical() = 0;
    // The ruler's size, in its own coordinates.
    virtual TPoint RulerExtent() = 0;
    // Where the label band begins across the ruler.
    virtual Fixed LabelBandStart() = 0;
    virtual CSpContents* Contents() = 0;
    virtual bool IsInOwnWindow() = 0;
    virtual CView* RulerView() = 0;
    // The sheet views whose rows or columns the ruler labels (the first is the main one).
    virtual std::vector<CSpView*> Panes() = 0;
    // The selection a press on the ruler changes; with `make`, a cell being edited is ended
    // first (and a window's selection made when it has none).
    virtual CSpSelection* RulerSelection(bool make) = 0;
    // The label band, in the ruler's coordinates.
    virtual TRect LabelBandRect() = 0;
};

// The band's background: a white-to-grey blend, darker over title rows and columns.
class TSpRulerBaseDrawer {
public:
    virtual ~TSpRulerBaseDrawer() = default;
    virtual void DrawBackground(IFocus* focus, const TRect& r, bool title);
};

// One label of the band, in the ruler's coordinates along its axis.
struct TSpRulerLabel {
    int16_t index = 0;
    std::u16string text;
    Fixed start = 0, end = 0; // the row's or column's boundaries on the ruler
    TPoint anchor;            // where the text's baseline begins
    bool title = false;       // over a title row or column
};

// The label metrics of the spreadsheet module (16.16 points), its defaults without a module.
struct TSpRulerMetrics {
    Fixed bandThickness = 0;
    Fixed columnBaseline = 0;
    Fixed rowLeftMargin = 0;
    Fixed rowRightMargin = 0;
    Fixed rowMinimumWidth = 0;
    Fixed openingGap = 0;
    Fixed closingGap = 0;
    Fixed digitAscent = 0;
    Fixed digitDescent = 0;
    static TSpRulerMetrics Current();
};

// The text of a row or column label: row numbers, and column letters unless R1C1 notation.
std::u16string SpRulerLabelText(int16_t index, bool row, bool rcNotation);
// The width (16.16 points) of the row label band for the largest row number shown and the
// sheet's title row count.
Fixed SpRowLabelBandWidth(int32_t largestRow, int32_t titleRows);

// What lies under a point of the label band.
struct TSpRulerHit {
    int16_t index = 0;        // the row or column; on a boundary the one after it; 0 for none
    bool boundary = false;    // near the boundary at the start of `index`
    CSpView* pane = nullptr;  // the pane that shows it
    Fixed start = 0, end = 0; // the label or the boundary's zone along the axis (ruler)
};

class TSpRulerHandler : public TSpRulerBaseDrawer {
public:
    explicit TSpRulerHandler(ISpRulerInformation* ruler) : info(ruler) {}

    // The labels of every pane's visible rows or columns, in pane order.
    std::vector<TSpRulerLabel> Labels(const TSpRulerMetrics& metrics);
    // The band (ruler coordinates) is painted: background, title areas, the selection's tint,
    // the separators and the labels.
    void Draw(IFocus* focus, const TRect& band);
    // The row or column under `along` (ruler coordinates along the axis), and whether it lies
    // near a boundary (looked for only with `boundaries`): the first pane that shows one wins.
    TSpRulerHit HitAt(Fixed along, bool boundaries);
    // The rectangles (ruler coordinates) of the whole rows or columns the selection holds.
    std::vector<TRect> HiliteRects(CSpSelection* selection, const TRect& band);
    // The selection's ranges changed: the old and the new tint are repainted.
    void UpdateHilite(CSpSelection* selection, const TRect& band);
    // Boundaries can be dragged and sizes fitted unless the sheet is fixed.
    bool Resizable();
    // The cursor query over the label band at `point` (ruler coordinates): the resize cursor
    // on a boundary that can be dragged, the label's or the boundary's zone as the hit's
    // rectangle.
    void AnswerCursor(TViewHitTest* test);
    // A press on the label band: on a boundary the drag that sizes the line before it; a
    // double-click fits the selected lines (else the pressed one) to their cells; any other
    // press selects the pressed row or column (with Shift, up to it), and a drag along the band
    // then reaches to the line under the pointer. Always handled.
    void MouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                   TEventData* event);
    // A double-click on a label: the selected rows or columns holding it, else the clicked one,
    // take the size of their cells.
    void PostFit(int16_t index);
    // Size, zoom or scrolling changed: the tint is measured again at the next draw.
    void InvalidateHilite() { hiliteValid = false; }

private:
    // The ruler position of a boundary of the pane.
    Fixed ToRuler(CSpView* pane, Fixed offset);
    CSpSelection* WindowSelection();
    // Follows the pointer after a press on a label until the button goes up.
    void TrackLines(CSpSelection* selection, CSpView* view, const TPoint& where,
                    uint32_t modifiers, TEventData* event);
    void DrawLabel(IFocus* focus, const TSpRulerLabel& label, const TRect& band);

    ISpRulerInformation* info = nullptr; // the ruler, which owns the handler
    std::vector<TRect> hilite;
    bool hiliteValid = false;
};
