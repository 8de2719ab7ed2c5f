// CUserSizeableView: a container that the user moves and resizes with the mouse. Highlighted,
// it shows eight handles around its frame (drawn by the main program's handle mark); dragging a
// handle resizes it, dragging inside moves it, and a rectangle follows the mouse until the button
// goes up. Derived views store the rectangle they are given (Resize, SetUserSizeableRect).
#pragma once

#include "ui/views/container.h"

#include <cstdint>

namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCUserSizeableViewClassTag = 0x108842;
// Options: keep at least 4 points of the view inside its super-view while dragging; the handle
// rectangle is the frame grown by the view's outsets (SizeInfo kind 3).
constexpr uint16_t kSizeableKeepInside = 0x04;
constexpr uint16_t kSizeableHandlesOnOutsets = 0x08;
// The size-info kind of the outsets, and the outsets a user-sizeable view has.
constexpr int16_t kSizeOutsets = 3;
// The cursor situations over a handle and inside the view.
constexpr uint32_t kCursorOnSizeHandle = 0x108817;
constexpr uint32_t kCursorInsideSizeable = 0x108827;
// The main program's handle mark that draws the handles.
constexpr int16_t kSizeableHandleMark = 934;
// The highlight state that draws the handles filled, and the one that draws none.
constexpr uint8_t kSizeableHiliteActive = 4;
constexpr uint8_t kSizeableHiliteNone = 2;

class CUserSizeableView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CUserSizeableView(const CObject* owner, CView* superView, const TRect* frame, uint16_t flags);
    ~CUserSizeableView() override;

    uint16_t Options() const { return options; }
    void SetOptions(uint16_t o) { options = o; }

    // Kind 3 answers the outsets (-2, -2, 2, 2 points); the others as every view.
    void SizeInfo(int16_t kind, TRect* out) override;

    using CView::Resize;
    // Resizes the view to the rectangle (in its super-view's coordinates).
    virtual void Resize(const TRect& rect);
    // The rectangle the user dragged to (byUser) or a program sets: resizes by Resize, which
    // derived views use to store it.
    virtual void SetUserSizeableRect(const TRect& rect, bool byUser);

    // The handle rectangle: the frame in the super-view's coordinates, grown by the outsets
    // with kSizeableHandlesOnOutsets.
    TRect HandleRect();
    // Handle n (1 to 8) of a rectangle: the corners and the middles of its edges.
    static ::TPoint HandlePoint(const TRect& rect, int32_t n);
    // Moves the edges that handle n (0: inside, all four) drags by (dx, dy), normalised; with
    // keepInside the rectangle is then moved so that 4 points of it stay in (0, 0, width,
    // height).
    static TRect DragRect(const TRect& start, int32_t handle, Fixed dx, Fixed dy, bool keepInside,
                          Fixed width, Fixed height);

    // Draws the eight handles (filled for kSizeableHiliteActive); nothing for state 2 or
    // without a focus.
    void DrawHilite(uint8_t state, IFocus* focus);
    // Repaints the eight handles in the view's own focus.
    void InvalidateHilite();
    // The handle under the point (in the super-view's coordinates): 1 to 8, 0 for none.
    int32_t GetHandleHit(const ::TPoint& point, IFocus* focus);
    // A single click on a handle resizes, inside moves, with a rectangle following the mouse:
    // 1 when the view changed.
    int32_t HandleMouseDown(int32_t button, const ::TPoint& where, uint32_t modifiers,
                            uint8_t clicks, int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

private:
    // The handle mark, made on first use and kept (null without the icon service).
    Sorvex::ISorvexIconModel* HandleDrawer();

    uint16_t options = kSizeableKeepInside;
    Sorvex::ISorvexIconModel* handleDrawer = nullptr; // one reference
};
