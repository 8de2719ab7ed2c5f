// The creation frame that every tool follows when it drags out a new object with the mouse: the
// feedback drawn over the view through the view-overlay service, the small text label that
// tells the size, the tracking loop with the constrain key, and the two messages that make and
// select the new object when the button goes up. A tool puts its own geometry and feedback in
// through TMouseCreation.
#pragma once

#include "components/styles/color_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/mouse_feedback.h"
#include "core/kernel/token_iterator.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"

#include <cstdint>
#include <string>

class CDCoordCommand;
class CMouseTracker;
class CDrawContents;
class CDrawSelection;
class CObject;
class CStr;
class CUnitList;
class IVLMeasureKind2Unit;
class IFocus;
class TMessage;
class TRecord;
class TValue;

// The modification key of a creation drag and its constrain meaning.
constexpr uint32_t kModKeyCreate = 0x014F6824;
constexpr uint32_t kModMeaningConstrain = 0x014F6827;
// The parameters of the create-element message (its class and properties parameters are the
// colour list's), and the select message that follows it.
constexpr uint32_t kParamCreatePlace = kElemCreatePlace;
constexpr uint32_t kParamCreateData = kElemData;
constexpr uint32_t kMsgSelectCreated = kMsgSelect;
// Answers of MouseCreate: a creation was posted (bit 0x10 ends the tool command), or none.
constexpr int32_t kMouseCreatePosted = 17;
// A click that edited an object in place of making one (the tool command ends).
constexpr int32_t kMouseCreateEdited = 16;
// The drag threshold of a creation, in device points.
constexpr int16_t kCreateDragThreshold = 1;

// Registers the painter as the overlay of a drag in the view of the focus, held by `hold` (the
// service by `service`); throws kStatusMissing when the view takes none.
void HoldDragOverlay(IFocus* focus, IVLUnknown* painter,
                     TempRef<Sorvex::IViewOverlayService>* service, TOverlayHold* hold);
// Waits until a press leaves the drag threshold: the change that began the drag, or 0 when the
// button went up or the drag was cancelled first.
uint16_t AwaitDragStart(CMouseTracker* tracker);
// Adds the rectangle of a new object and two fixed-point properties of it to its properties.
void AddRectAndFixedPair(TRecord* properties, const TRect& rect, uint32_t firstTag, Fixed first,
                         uint32_t secondTag, Fixed second);

// What a tool puts into the creation frame for one drag.
class TMouseCreation {
public:
    // The painter of the drag over the view (the caller's reference is the frame's to release).
    virtual IVLUnknown* Feedback() = 0;
    // The pointer or the modifier keys changed: the geometry from the snapped start and
    // current points, and the label at the unsnapped pointer.
    virtual void Track(const TPoint& start, const TPoint& current, const TPoint& pointer,
                       bool constrain, bool centred, const TCreationUnits& units,
                       TCreationCoords& coords) = 0;
    // The class tag of the new object, and the geometry added to its creation message.
    virtual uint32_t ClassTag() const = 0;
    virtual void AddGeometry(TMessage* message) = 0;
    // Properties the new object is given after its creation, appended to the creation's own.
    virtual void AddProperties(TRecord* /*properties*/) {}
    // Whether a click, or a drag cancelled, still makes an object; it is then told so with the
    // snapped start point before its geometry is asked for. Such a tool goes on with the new
    // object at once: its creation is sent to the contents rather than posted, and the tool is
    // given the new object's index.
    virtual bool CreatesWithoutDrag() const { return false; }
    virtual void NotDragged(const TPoint& /*start*/) {}
    virtual void Created(CDrawContents* /*contents*/, CDrawSelection* /*selection*/,
                         int32_t /*index*/) {}

protected:
    ~TMouseCreation() = default;
};

// Runs one creation drag in the view of the focus from the mouse-down point: 17 after the
// creation and selection were posted to the contents, 0 after a cancellation (Escape, or a
// click that never left the drag threshold). Throws 0x80041018 without the view-overlay
// service, without the view's measure-kind-to-unit interface or without a view of the focus in
// a window; what was taken is released either way.
int32_t RunMouseCreation(TMouseCreation& creation, CDrawContents* contents, IFocus* focus,
                         CDrawSelection* selection, uint8_t buttons, const TPoint& point,
                         uint32_t time, bool centred, const TValue* parameters);
