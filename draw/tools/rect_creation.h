// The creation of an object over a dragged rectangle: the rectangle as the rectangle tools drag
// it, shown by their feedback and its label. The rectangle and oval tools give it to the new
// object as its initial value; the text-frame tool builds on it.
#pragma once

#include "draw/tools/mouse_create.h"

class XRectDToolMouseCreateFeedback;

class TRectCreation : public TMouseCreation {
public:
    TRectCreation(IFocus* focus, int16_t kind, uint32_t classTag);
    virtual ~TRectCreation();
    TRectCreation(const TRectCreation&) = delete;
    TRectCreation& operator=(const TRectCreation&) = delete;

    IVLUnknown* Feedback() override;
    void Track(const TPoint& start, const TPoint& current, const TPoint& pointer, bool constrain,
               bool centred, const TCreationUnits& units, TCreationCoords& coords) override;
    uint32_t ClassTag() const override { return classTag; }
    // The rectangle as the new object's initial value.
    void AddGeometry(TMessage* message) override;

protected:
    const TRect& Rect() const { return rect; }

private:
    XRectDToolMouseCreateFeedback* feedback; // counted
    uint32_t classTag;
    TRect rect;
};
