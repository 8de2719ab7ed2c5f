// CDrawSelection: the selection of objects in one drawing, shown in a window. This form keeps
// what the tools ask of it: whether an object is selected, and taking objects in and out, by
// their index in the drawing's object list; hilites, properties and commands come with the
// selection's own work.
#pragma once

#include "components/mivo_sel.h"

#include <cstdint>
#include <vector>

class CDrawContents;

constexpr uint32_t kCDrawSelectionClassTag = 0x014F1842;

class CDrawSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A selection of the drawing shown in the view (which may be null).
    CDrawSelection(CDrawContents* contents, CView* view);

    CDrawContents* Contents() const { return contents; }
    bool IsInSelection(int32_t index) const;
    // Adds the object (nothing when it is selected already).
    void AddToSelection(int32_t index);
    void RemoveFromSelection(int32_t index);
    // The selected objects, in the order they were selected.
    const std::vector<int32_t>& Selected() const { return selected; }

private:
    CDrawContents* contents; // not counted: the drawing outlives its selections
    std::vector<int32_t> selected;
};
