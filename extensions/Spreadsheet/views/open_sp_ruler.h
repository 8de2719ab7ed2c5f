// COpenSpRuler: a ruler of a sheet's own window. It is the window's ordinary measuring ruler
// with a label band on its inner side, next to the cells: the column letters above the sheet,
// the row numbers beside it. The band follows the sheet's scrolling and zoom, tints the whole
// rows or columns the selection holds, and a press on a label selects that row or column.
#pragma once

#include "extensions/Spreadsheet/views/sp_ruler_handler.h"
#include "ui/rulers/ruler.h"

#include <cstdint>

class CSpSelection;
class CSpView;

class COpenSpRuler final : public CRuler, private ISpRulerInformation {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A ruler of the window whose view controller is given (0x80041018 without one).
    COpenSpRuler(const CObject* owner, IVLUnknown* controller, int orientation, int flag = 1);

    // The row band fits the largest row number and the title rows' marks; the column band is
    // the module's band thickness and one point.
    void UpdateLabelBand(int32_t largestRow, int32_t titleRows, int32_t titleRowsAgain);
    Fixed LabelBand() const { return labelBand; }
    Fixed LabelBandInView() const { return labelBandView; }
    // The label band in the ruler's coordinates.
    TRect LabelBandRect() override;
    TSpRulerHandler& Handler() { return handler; }
    ISpRulerInformation* Information() { return this; }
    CSpView* SheetView() const;

    // The sheet scrolled along the ruler: the band is drawn again.
    void SheetScrolled();
    // The selection's ranges changed.
    void UpdateHilite(CSpSelection* selection);

    CObject* Clone(TClonePB* pb) override;
    // The cursor over the label band: the resize cursor on a boundary that can be dragged.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    // Ticks follow the window's ruler setting; the label band always shows.
    uint32_t Validate() override;
    void DrawGrid(IFocus*, double) override {}
    Fixed SubRulerStart(CSubRuler* sub) override;
    void ZoomChanged() override;
    void Scrolled(IFocus* focus, int orientation, int32_t delta) override;

private:
    // ISpRulerInformation
    bool MeasuresRows() override { return Vertical(); }
    bool IsVertical() override { return Vertical(); }
    TPoint RulerExtent() override { return Size(); }
    Fixed LabelBandStart() override;
    CSpContents* Contents() override;
    bool IsInOwnWindow() override { return true; }
    CView* RulerView() override { return this; }
    std::vector<CSpView*> Panes() override;
    // The window's selection of the sheet.
    CSpSelection* RulerSelection(bool make) override;

    TSpRulerHandler handler{this};
    Fixed labelBand = 0;     // points
    Fixed labelBandView = 0; // the view's unit
};
