// CGSelObjectsView: the list of a chart's objects in the chart palette. It shows the entries of
// the chart's object index (chart area, title, legend, each named axis in use, walls, all
// series, each series) with the selected ones marked, and, while one axis or the walls are
// selected, the parts of it that may be chosen one by one. A click on an entry selects it in the
// chart, a click on a part chooses that part; a selection made in the chart shows in the list,
// since the view observes the chart's selection and its index. The chart is the one the user
// works on in the front document window.
//
// The palette opens from Edit > Chart Objects… and from a double click on a part of a chart.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>
#include <vector>

class CGContents;
class CGSelection;
class CGSelObjectsInd;
class CObject;
class TMessage;

// (0x16DF042 is the open chart view's.)
constexpr uint32_t kCGSelObjectsViewClassTag = 0x16DF842;
// The template format of the view: its tag and frame.
constexpr uint32_t kFmtCgSelObjectsView = 0x16DF040;
// The list's view tag in the palette.
constexpr uint32_t kCgObjectsListViewTag = 0x16DF01A;
// The menu command that opens the chart palette.
constexpr uint32_t kMsgCgObjectsPalette = 0x16DF064;
// The chart's palette window (the modeless window a double click on a chart object opens).
constexpr uint32_t kCgObjectsPaletteWindow = 0x16A8047;

// The palette's texts: list 231 (1 the title, 2 and 3 the column heads, then the part names:
// 4 every part, 5 title, 6 unit text, 7 line, 8 major grid, 9 minor grid, 10 position ^0,
// 11 all walls, 12 to 17 the walls from back to front).
constexpr int16_t kCgPaletteStrings = 231;

// The rows: height and the column split, in points.
constexpr int32_t kCgPaletteRow = 16;
constexpr int32_t kCgPaletteHead = 20;

class CGSelObjectsView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGSelObjectsView(const CObject* owner);
    ~CGSelObjectsView() override;

    // The chart the view shows: the one the user works on in the front document window, else
    // the one shown last (null when there is none); binds to it.
    CGContents* Chart();
    // Shows the chart until the front window names another.
    void ShowChart(CGContents* chart) { Bind(chart); }
    // What the rows show: the entry names, which are selected; the part rows (codes and names)
    // and which are chosen. Filled by Refresh.
    struct TRow {
        int32_t code = 0; // entry number or part code
        CStr* name = nullptr;
        bool marked = false;
    };
    const std::vector<TRow>& Entries() const { return entries; }
    const std::vector<TRow>& PartRows() const { return parts; }
    // Reads the chart's index and selection into the rows.
    void Refresh();
    // Selects entry n; chooses part code c (a row of the parts column).
    void ChooseEntry(int32_t n);
    void ChoosePart(int32_t code);

    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    bool HasFeature(uint32_t feature) override;

    // Notices of the observed selection and index: the rows are drawn again; a selection that
    // goes is forgotten.
    int32_t Noticed(CObject* sender, uint32_t change);

private:
    void Bind(CGContents* chart);
    void Unbind();
    void ClearRows();
    void AfterChoice();

    CGContents* bound = nullptr;      // not held: the view learns when its selection goes
    CGSelection* watched = nullptr;   // observed, not held
    CGSelObjectsInd* index = nullptr; // observed and held
    std::vector<TRow> entries;
    std::vector<TRow> parts;
};

// Opens the chart palette, or brings it to the front.
void OpenChartObjectsPalette();
