// What the reflows need of the views that show them. Views sit above the text engine, so the
// word view installs a host that answers for them: the views of a chain, where they lie, their
// enclosing views' frame and visibility, and the views of the floating objects anchored in the
// text.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class CTextReflow;
class CView;
class IFocus;

// The frame interface {E119192E-0164-11D7-9420-000393B0893C} of a view's enclosing view.
class IReflowFrame {
public:
    // Draws the frame for the view: around the rectangle, or the whole frame for null.
    virtual void DrawFrame(IFocus* focus, CView* view, const TRect* around) = 0;

protected:
    ~IReflowFrame() = default;
};

// The view of a floating object anchored in the text, as a line drawing asks it to draw.
class IInlineObjectView {
public:
    virtual Fixed Ascent() = 0;
    virtual Fixed Border() = 0;
    // The view's flags (0x80: it draws before its behaviours, 0x10: after them).
    virtual uint32_t ViewFlags() = 0;
    // Moves the view to the point, its frame's top left.
    virtual void MoveTo(TPoint at) = 0;
    // The object's rectangle (without its border).
    virtual TRect Frame() = 0;
    // The view's behaviours, and the view itself, draw for the phase.
    virtual void DrawBehaviours(IFocus* focus, uint32_t phase) = 0;
    virtual void DrawOwn(IFocus* focus, uint32_t phase) = 0;
    // Makes the focus the view's own (its transform) and displays the view.
    virtual void Display(IFocus* focus) = 0;
    // False once the view died.
    virtual bool Alive() = 0;
    // The line drawing is done with the view.
    virtual void Release() = 0;

protected:
    ~IInlineObjectView() = default;
};
constexpr uint32_t kObjectPhaseBehind = 0x800;
constexpr uint32_t kObjectPhaseBehindOwn = 0x8000;
constexpr uint32_t kObjectPhaseFront = 0x100;
constexpr uint32_t kObjectPhaseFrontOwn = 0x1000;
constexpr uint32_t kObjectViewDrawsBehind = 0x80;
constexpr uint32_t kObjectViewDrawsFront = 0x10;

class IReflowViews {
public:
    // The views that show the reflow's container chain, in order.
    virtual std::vector<CView*> ChainViews(CTextReflow* reflow) = 0;
    // Whether the view lies in the window.
    virtual bool InWindow(CView* view, void* window) = 0;
    // False when one of the view's enclosing views offers the visibility interface
    // {B1E85C11-2329-11D7-9C8F-000393B0893C} and its state answers false.
    virtual bool ShownByEnclosing(CView* view) = 0;
    // The view's context target.
    virtual void* ContextTarget(CView* view) = 0;
    // The frame interface of the view's enclosing view; null when it offers none.
    virtual IReflowFrame* EnclosingFrame(CView* view) = 0;

protected:
    ~IReflowViews() = default;
};

// Installs the host (null: none) and answers the one it replaces.
IReflowViews* SetReflowViews(IReflowViews* host);
IReflowViews* ReflowViews();

// The views of the floating objects anchored in a text, kept in step with the lines: a line
// that draws an object run asks for the object's view, a line that is disposed tells that the
// object is no longer shown by it. The word views install it.
class IInlineObjectViews {
public:
    // Whether the view is a word view (class 0x15E1842), the only views that show the
    // floating objects of a text.
    virtual bool IsWordView(CView* view) = 0;
    // The view of floating object `element` of the reflow's text (a reference the caller
    // releases); null when the element is not in use or has no view.
    virtual IInlineObjectView* ObjectView(CView* wordView, CTextReflow* reflow,
                                          int32_t element) = 0;
    // A line of the reflow that held the object's run was disposed: every view of the reflow
    // marks the object's view for removal (a later drawing of the object keeps it).
    virtual void ObjectGone(CTextReflow* reflow, int32_t element) = 0;
    // The floating object left the text: every word view of the text removes its view and
    // redraws.
    virtual void ObjectDeleted(CObject* text, int32_t element) = 0;
    // The floating object has another content size: every word view of the text gives its view
    // that size, keeping the top-left corner (turned for vertical text).
    virtual void ObjectResized(CObject* text, int32_t element, TPoint size) = 0;

protected:
    ~IInlineObjectViews() = default;
};

// Installs the host (null: none) and answers the one it replaces.
IInlineObjectViews* SetInlineObjectViews(IInlineObjectViews* host);
IInlineObjectViews* InlineObjectViews();

// Makes the view of a reflow: the word views install it (an open text window's view for a
// reflow of the text's own window, else a plain word view).
using TReflowViewMaker = CView* (*)(CTextReflow* reflow, const TRect* rect, uint32_t data);
// Installs the maker (null: none) and answers the one it replaces.
TReflowViewMaker SetReflowViewMaker(TReflowViewMaker maker);
