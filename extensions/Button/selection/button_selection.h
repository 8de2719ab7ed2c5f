// CButtonSelection: the selection of a whole button in one window, made when the button is
// selected; it names the button, the container it was selected in and the view.
#pragma once

#include "components/kernel/mivo_sel.h"

#include <cstdint>

class CButtonContents;

constexpr uint32_t kCButtonSelectionClassTag = 0x1D4D842;
// The priority a button answers when a selection of it is asked for.
constexpr int32_t kBtSelectionPriority = 40;

class CButtonSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of the button in `target`, made in container `containerNumber` of `view`.
    CButtonSelection(CButtonContents* button, CContextTarget* target, int16_t containerNumber,
                     CView* view);

    CButtonContents* Button() const;
};
