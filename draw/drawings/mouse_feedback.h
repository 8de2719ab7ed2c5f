// The feedback that the drawing's mouse operations draw over a view while they track: the
// small text label that tells a size near the pointer, the units it is told in, the
// coordinate command that follows the drag, the outline of a grow, and the few helpers the
// tracking loops share (the modification meanings, the grid, the overlay service).
#pragma once

#include "core/kernel/data_exchange.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <string>

// The cursor shown while an object is dragged out, and over the drawing while a drawing tool
// that has no cursor of its own is chosen.
constexpr uint32_t kCursorCreate = 0x014F6057;

class CDCoordCommand;
class CDrawView;
class CStr;
class CUnitList;
class IVLMeasureKind2Unit;
class IFocus;

// The size label of a mouse feedback: a text on a white box, shown near the pointer.
class TTextFeedback {
public:
    TTextFeedback() = default;
    // Nothing without a text or a position; an empty text hides the label. Otherwise the
    // label shows the text centred on the position.
    void SetTextAndPosition(const CStr* text, const TPoint* position);
    // Draws the label 8 device units right of and above its position, kept inside the focus's
    // visible area; nothing while hidden.
    void Draw(IFocus* focus);
    bool Hidden() const { return hidden; }
    // The box behind the text, where it was placed last (empty before the first text).
    TRect BackgroundRect() const;
    const RShape& TextShape() const { return text; }

private:
    bool hidden = true;
    RShape text;
    RShape background;
    TPoint position;
};

// The units of the label's values for one drag: the view's measure-kind-to-unit interface and
// the document's unit list.
class TCreationUnits {
public:
    // Takes the interface of the view's object; throws 0x80041018 without it.
    explicit TCreationUnits(CObject* view);
    ~TCreationUnits();
    TCreationUnits(const TCreationUnits&) = delete;
    TCreationUnits& operator=(const TCreationUnits&) = delete;
    // Without a unit list there is no label.
    bool CanLabel() const { return list != nullptr; }
    // A length of the kind in its unit (empty without a unit list).
    std::u16string Length(uint32_t kind, Fixed value) const;

private:
    IVLMeasureKind2Unit* units = nullptr; // one reference
    CUnitList* list = nullptr;            // one reference
};

// The selection's coordinate command during one drag (none when the selection has none): the
// fields follow the new object's geometry.
class TCreationCoords {
public:
    explicit TCreationCoords(CDCoordCommand* command) : command(command) {}
    // The command is prepared for a creation before the first geometry it is shown.
    void Show(const TRect& bounds);

private:
    CDCoordCommand* command;
    bool prepared = false;
};

// The separator between the values of a label.
inline constexpr char16_t kLabelSeparator[] = u" ; ";

// Whether the application's modification table answers `meaning` first for the key and the
// modifier keys.
bool MeansFirst(uint32_t key, uint8_t modifiers, uint32_t meaning);
// The point moved onto the view's grid (no view: the point itself).
TPoint SnappedToGrid(CDrawView* view, const TPoint& point);
// The mouse-feedback service of the service registry, with a reference; throws 0x80041018
// without it.
Sorvex::IViewOverlayService* AcquireViewOverlayService();

// The coordinate command's drag state, cleared when a drag ends however it ends.
struct TCoordDragHold {
    CDCoordCommand* command = nullptr;
    ~TCoordDragHold();
};

// The overlay of a drag, taken off the view and let go when the drag ends.
struct TOverlayHold {
    Sorvex::IViewOverlay* overlay = nullptr;
    ~TOverlayHold() { Drop(); }
    void Drop();
};

// The outline of an object being grown by a handle: the rectangle in 50 % grey, in the
// object's own transformation, and the size label. It lives as long as its references (the
// tool's and the overlay service's).
class XGrowFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // The focus gets a reference for the feedback's life.
    XGrowFeedback(IFocus* focus, const TRect& extent);
    XGrowFeedback(const XGrowFeedback&) = delete;
    XGrowFeedback& operator=(const XGrowFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override;

    void SetRect(const TRect& rect);
    void SetTransform(TTransformData* transform) { shape.SetTransform(transform); }
    // The outline's line width (a subscriber's outline is drawn wider).
    void SetLineWidth(Fixed width);
    TTextFeedback& Label() { return label; }
    const RShape& Shape() const { return shape; }

private:
    ~XGrowFeedback();

    int32_t references = 1;
    IFocus* focus; // counted
    TTextFeedback label;
    RShape shape;
};
