// What a focus needs of the views, which live in a higher area: the view's focus seed, and the
// view recomputing a focus or handing out a fresh one. The views install it when the library
// loads; without it a focus has no view to ask and stays as it is.
#pragma once

#include <cstdint>

class CObject;
class CView;
class IFocus;

class IFocusViews {
public:
    virtual CObject* ViewObject(CView* view) = 0;
    virtual int16_t FocusSeed(CView* view) = 0;
    // The view recomputes `focus` in place (a new one when null) and answers it, or null.
    virtual IFocus* CalcFocus(CView* view, IFocus* focus, uint16_t options) = 0;
    // A fresh focus of the view, told the view and its seed, with a reference; or null.
    virtual IFocus* Focus(CView* view, uint16_t options) = 0;

protected:
    ~IFocusViews() = default;
};

extern IFocusViews* gFocusViews;
