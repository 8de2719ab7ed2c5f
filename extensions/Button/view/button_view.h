// CButtonView: a view that shows a button in one of its containers. It keeps one item rectangle
// per title (a radio group one per radio item, every other kind one), laid out by the button's
// kind and arrangement, draws the button in its look (Mac, Windows or the platform's), shows the
// selection outline, and answers the mouse: a press tracks the pressed look in an overlay and
// posts the change to the button, a click with the selection modifier (or beside every item)
// selects the button. The button is not counted: a button that goes first clears the view's
// owner and the view lives on as an orphan until its window drops it.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/mivo_view.h"
#include "ui/mouse/press_tracking.h"

#include <cstdint>
#include <vector>

class CButtonContents;
class RShape;
class TAddress;
class TToken;

namespace Sorvex {
class IAnts;
}

constexpr uint32_t kCButtonViewClassTag = 0x1D4E042;
// The hit value a button view gives for a press on one of its items.
constexpr uint32_t kBtViewHitTag = 0x1D4E027;
// The item rectangles of a radio group, as a list of rectangles.
constexpr uint32_t kPropBtViewItemRects = 0x1D4E01A;
// The hit rectangle of a push or invisible button.
constexpr uint32_t kPropBtViewHitRect = 0x3C05A;

class CButtonView : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of the frame for the button's container `containerNumber`; `layouterId` is the
    // arrangement of radio items (0 for the other kinds). The items are measured at once; the
    // view goes into the super-view when one is given.
    CButtonView(CObject* home, CButtonContents* button, int16_t containerNumber, const TRect& frame,
                int16_t layouterId, CView* superView = nullptr);
    // Leaves its button's views and lets the selection outline go.
    ~CButtonView() override;

    CButtonContents* Button() const;
    int16_t LayouterId() const { return layouterId; }
    void SetLayouterId(int16_t id) { layouterId = id; }
    // The item rectangles in the view's coordinates, item 1 first.
    const std::vector<TRect>& Items() const { return items; }
    // Measures and places the items in the view. With `measured` it only measures: the
    // rectangle receives the bounds the items need, the view counting as unlimited.
    void RecalcButtons(TRect* measured = nullptr);

    // Whether the view's container is connected: a push button and a pop-up menu of the
    // Windows looks then fill the view.
    bool FillsContainer() const;
    // The rectangle a push button or a pop-up menu is drawn in: the view less 2 device pixels
    // on each side when it fills its container, else item 1.
    TRect ButtonRect();
    // The item a press at the point (view coordinates) is on: 1.. the item number, 0 none.
    int32_t ItemAt(const TPoint& point);
    // The rectangle the mouse must be in for a press on the item to count.
    TRect HitRect(int32_t item);
    // The mark of a radio item or the box of a check box.
    TRect MarkRect(int32_t item);

    void Draw(IFocus* focus, uint16_t pass) override;
    void DrawMacPushButton(IFocus* focus, bool pressed);
    void DrawWinPushButton(IFocus* focus, bool pressed);
    // The button's kind or look changed: it is drawn again at once when it can be.
    void TypeOrKindChanged();

    void DesiredSizeSelf(TLayoutPB* request) override;
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    void CheckHilite() override;
    uint8_t Hilite() const { return hilite; }
    Sorvex::IAnts* Ants() const { return ants; }

    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // A press is followed by the program's press tracking (ui/mouse/press_tracking.h).
    using IPressInput = ::IPressInput;
    static bool TrackPress(const TRect& hit, const TPoint& start, IPressInput* input,
                           void (*show)(void* context, bool shown), void* context) {
        return TrackPressInRect(hit, start, input, show, context);
    }
    // Posts what a completed press on the item does to the button: push and invisible buttons
    // are pressed, a radio item is chosen, a check box toggled.
    void PostPress(int32_t item);
    // Makes a selection of the button current in the view's window, or moves the one there to
    // this view; a double click then opens the button's window.
    void SelectButton(uint8_t clicks);

    // The address and token of a hit: the button itself.
    int32_t HitToAddress(TAddress* address);
    int32_t HitToToken(TToken* token);

private:
    // The view's messages: a hit's address and token.
    static void RegisterMouseMessages();
    // The natural size of title `n` as the view measures it: its text and the metric.
    TPoint TitleSize(int32_t n, Fixed* ascent, Fixed* averageWidth);
    void ArrangeRadioItems(Fixed viewWidth, Fixed viewHeight);
    // Draws title `n` with its left edge at x and its baseline at y.
    void DrawTitle(IFocus* focus, int32_t n, Fixed x, Fixed baseline, const RInk* ink);
    void DrawRadioGroup(IFocus* focus);
    void DrawCheckBox(IFocus* focus);
    void DrawMacPopupMenu(IFocus* focus);
    void DrawWinPopupMenu(IFocus* focus);
    // Draws the shape in the ink, outlined or filled, with a line width (0: hairline).
    void DrawShapeIn(IFocus* focus, RShape shape, int16_t fill, const RInk& ink, Fixed width);
    // The title a pop-up menu shows: that of its value (title 1 for the value 0).
    int32_t PopupTitle() const;
    // The selection outline: the view less one device point.
    void SetupAntsBox(TRect* rect);
    void UpdateAnts(uint8_t mode);
    // The press of one item, tracked with the pressed look in an overlay of the view.
    void TrackItem(int32_t item, const TPoint& where, uint8_t mouseButton, uint8_t modifiers,
                   TEventData* event);
    // The pop-up menu of a pop-up button, opened at its rectangle.
    void PopUp(const TPoint& where);
    // The device pixel sizes of the view on each axis.
    TPoint DevicePixels(int32_t count);

    std::vector<TRect> items;
    int16_t layouterId;
    uint8_t hilite = 0;
    Sorvex::IAnts* ants = nullptr; // counted
};
