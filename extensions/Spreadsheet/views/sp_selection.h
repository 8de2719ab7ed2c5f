// CSpSelection: the selection of a sheet in one of its views. This form is the least that the
// sheet's views and messages rely on: it is made for (sheet, container index, frame view, pane
// number), ends the in-place edit session of its cursor cell, re-establishes itself as its
// target's selection while an edit session runs, and keeps the start offset of the text chain of
// its cell. Ranges, editing and commands come with the selection model's own work.
#pragma once

#include "components/kernel/mivo_sel.h"

#include <cstdint>

class CSpContents;
class CView;

constexpr uint32_t kCSpSelectionClassTag = 0x0164C042;

class CSpSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of `sheet` in container `containerIndex`, shown in `frameView` (the split
    // view of a pane, or the view itself), in pane `pane` (1..3 a title pane, 0 the body).
    CSpSelection(CSpContents* sheet, int16_t containerIndex, CView* frameView, int16_t pane);

    CSpContents* Sheet() const;
    int16_t Pane() const { return pane; }

    // Ends the edit session on the cursor cell (none runs in this form): false when none ran.
    bool EndEditSession();
    bool EditSessionRuns() const { return editing; }
    // While an edit session runs, the selection becomes its context target's selection again.
    void UpdateTargetSelection();

    // The start offset of the text chain of the selected cell.
    void SetChainOffset(int16_t x, int16_t y, int16_t z);
    const int16_t* ChainOffset() const { return chainOffset; }

    // The first sheet selection in the sheet's list of selections, or null.
    static CSpSelection* SelectionOf(CSpContents* sheet);

private:
    int16_t pane = 0;
    bool editing = false;
    int16_t chainOffset[3] = {};
};
