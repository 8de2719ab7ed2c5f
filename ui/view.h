// CView: an actor that shows part of a document in a window. This is its least form: the focus
// seed that says for which state of the view a focus was computed, the hidden flag, and the
// operations that hand out a focus; the view hierarchy and drawing come with the view core.
#pragma once

#include "runtime/actor.h"

#include <cstdint>

class IFocus;

constexpr uint32_t kCViewClassTag = 0x65042;

// Option of Focus: give a focus even when the view is hidden.
constexpr uint16_t kFocusEvenHidden = 0x01;

class CView : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CView(const CObject* parent = nullptr);

    // Recomputes `focus` in place for the view (a new one when null) and answers it; null when
    // the view cannot give one, and then the given focus's seed is set to the view's seed - 1
    // so that it stays stale. The plain view has no drawing surface.
    virtual IFocus* CalcFocus(IFocus* focus, uint16_t options);
    // The view's focus (one reference), told the view and its seed; null when the view is
    // hidden, unless the options force one.
    IFocus* Focus(uint16_t options);

    int16_t FocusSeed() const { return focusSeed; }
    // A new seed makes the cached foci stale.
    void InvalidateFoci() { focusSeed = static_cast<int16_t>(focusSeed + 1); }
    bool IsHidden() const { return hidden; }
    void SetHidden(bool on) { hidden = on; }

private:
    int16_t focusSeed = 0;
    bool hidden = false;
};
