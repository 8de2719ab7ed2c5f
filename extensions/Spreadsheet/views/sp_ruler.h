// CSpRuler: the strip a sheet's selection places beside each ruler of a layout window while the
// sheet is selected there: over the stretch of the window ruler that lies along the sheet's
// frame it shows the column letters (under the horizontal ruler) or the row numbers (beside the
// vertical one) of the cells the frame shows, tinted where the selection holds whole columns or
// rows. It draws, hit-tests and drags boundaries through the same label handler as the rulers of
// a sheet's own window; it tells its selection when it comes, goes and moves, so that the corner
// where the two strips meet follows them.
#pragma once

#include "extensions/Spreadsheet/views/sp_ruler_handler.h"
#include "ui/rulers/sub_ruler.h"

#include <cstdint>
#include <vector>

class CSpSelection;
class CSpView;

constexpr uint32_t kCSpRulerClassTag = 0x164A842;

// What a strip tells its selection about itself (CSpSelection::ManageSubRulerCorner).
constexpr int kSpRulerInstalled = 1;
constexpr int kSpRulerRemoved = 2;
constexpr int kSpRulerResized = 3;
constexpr int kSpRulerSubtractOutside = 4;
// The most strips of a selection that are walked.
constexpr int kSpMaxStrips = 64;

class CSpRuler final : public CSubRuler, private ISpRulerInformation {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The strip of the selection beside a vertical (else horizontal) window ruler; `swapped`
    // when the sheet's frame is turned so that the strip follows the other lines.
    CSpRuler(const CObject* owner, CSpSelection* selection, bool vertical, bool swapped = false);
    ~CSpRuler() override;

    CSpSelection* SheetSelection() const;
    // The sheet's view in the selection's frame, in the window of the strip's ruler.
    CSpView* SheetView() const;
    TSpRulerHandler& Handler() { return handler; }
    ISpRulerInformation* Information() { return this; }

    // The selection's ranges changed: the tint follows.
    void UpdateHilite(CSpSelection* selection);
    // The labels are drawn again (sizes of lines changed, the sheet scrolled in its frame).
    void Refresh();

    // Across: the module's band thickness under a horizontal ruler, the width of the largest
    // row number shown beside a vertical one; along, as long as it is.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // Follows the sheet's frame along the ruler, as the window shows it (zoom and scrolling
    // included); without a view, where the selection says its frame lies.
    void UpdateSize(bool keepSize, const Fixed* across0, const Fixed* across1) override;
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    void SubtractOutside(IFocus* focus) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void SetSelection(CMivoSel* selection) override;
    void Remove() override;
    void Scrolled(IFocus* focus, int orientation, int32_t delta) override;

private:
    // ISpRulerInformation
    bool MeasuresRows() override { return Vertical() != swapped; }
    bool IsVertical() override { return Vertical(); }
    TPoint RulerExtent() override { return Size(); }
    Fixed LabelBandStart() override { return 0; }
    CSpContents* Contents() override;
    bool IsInOwnWindow() override { return false; }
    CView* RulerView() override { return this; }
    std::vector<CSpView*> Panes() override;
    CSpSelection* RulerSelection(bool make) override;
    TRect LabelBandRect() override { return TRect(0, 0, Size().x, Size().y); }

    // Tells the selection (when it is a sheet's) of the strip.
    void Tell(int event, IFocus* focus);

    TSpRulerHandler handler{this};
    bool swapped = false;
};
