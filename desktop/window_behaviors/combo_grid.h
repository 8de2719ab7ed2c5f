// TGridItemHandler: the grid of graphic cells (colours, patterns, line kinds) that a combo box's
// drop-down list shows after its text entries, drawn by the grid source the command offers.
// The handler lays the cells out, subclasses the native list to paint entries and cells itself,
// follows the mouse over them and keeps the index the user chose.
#pragma once

#include "core/numeric/fixed_point.h"
#include "host/window/window_types.h"

#include <cstdint>
#include <vector>

class CWinComboBox;
class IVLUnknown;
namespace Sorvex {
class ISorvexGridUI;
}

// The list window's property that holds its handler.
constexpr char16_t kGridHandlerProperty[] = u"TGridItemHandler";
// The most cells and columns a grid is laid out with.
constexpr int32_t kGridMostCells = 4096;

class TGridItemHandler {
public:
    // `source` must answer the grid interface (else the missing-interface exception).
    TGridItemHandler(CWinComboBox* combo, IVLUnknown* source, int16_t specialIndex);
    ~TGridItemHandler();
    TGridItemHandler(const TGridItemHandler&) = delete;
    TGridItemHandler& operator=(const TGridItemHandler&) = delete;

    void SetSource(IVLUnknown* source, int16_t specialIndex);
    // Cell size, gap, columns and rows, and the text entries' positions.
    void Layout();
    // Subclasses the combo box's drop-down list (nothing when it has none).
    void Attach();
    void Detach();

    int32_t CellCount();
    int16_t Rows() const { return rows; }
    int16_t Columns() const { return columns; }
    // Whole pixels: the grid's width, one grid row's height, the grid's height, the text part's.
    int32_t GridWidth() const;
    int32_t RowHeight() const;
    int32_t GridHeight() const;
    int32_t TextHeight() const { return entryTops.empty() ? 0 : entryTops.back(); }
    // A cell's rectangle in list pixels (g counted from 0 within the grid).
    RECT CellRect(int32_t g) const;
    // The list index under a point of the list's client area: a text entry, itemCount + cell,
    // or -1.
    int32_t HitTest(POINT point) const;

    int16_t SpecialIndex() const { return specialIndex; }
    int16_t CurrentIndex() const { return currentIndex; }
    void SetCurrentIndex(int16_t index) { currentIndex = index; }
    int16_t HotIndex() const { return hotIndex; }
    HWND ListWindow() const { return listWindow; }
    bool ShowsCell(int32_t itemCount) const {
        return currentIndex >= itemCount || (currentIndex >= 0 && currentIndex == specialIndex);
    }
    // Draws a cell (or the special entry with its text) into a rectangle of a context.
    void DrawShown(HDC context, const RECT& rect, const char16_t* specialText);

private:
    static LRESULT ListProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC context);
    void PaintGrid(HDC context);
    void SetHot(int32_t index);

    CWinComboBox* combo;
    Sorvex::ISorvexGridUI* source = nullptr; // one reference
    Fixed cellWidth = 0;
    Fixed cellHeight = 0;
    Fixed gap = 0;
    int16_t columns = 1;
    int16_t rows = 0;
    int32_t scrollOffset = 0;
    WNDPROC listProc = nullptr;
    HWND listWindow = nullptr;
    int16_t specialIndex = -1;
    int16_t hotIndex = -1;
    int16_t currentIndex = -1;
    std::vector<int16_t> entryTops{0};
};
