// CDummyView: the view of a placeholder component (a component whose kind this program lacks).
// It draws the placeholder's description (its name and the missing kind's class name) centred
// in its size, and remembers whether it was made for the component's own window.
#pragma once

#include "ui/component_views/mivo_view.h"

#include <cstdint>

class CDummyComp;

constexpr uint32_t kCDummyViewClassTag = 0x14AA042;

class CDummyView : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A view of the frame for the component's slot and chain position; with a parent, the
    // parent takes it as a sub-view (a refusal destroys the half-made view and is thrown on).
    static CDummyView* Make(CObject* home, CDummyComp* component, int16_t slot, int16_t position,
                            CView* parent, const TRect& frame, bool ownWindow);
    // Leaves its component's list of views.
    ~CDummyView() override;

    CDummyComp* Component() const { return component; }
    bool OwnWindow() const { return ownWindow; }
    // The description is drawn in the pass after the contents.
    void Draw(IFocus* focus, uint16_t pass) override;

private:
    CDummyView(CObject* home, CDummyComp* component, int16_t slot, int16_t position,
               const TRect& frame, bool ownWindow);

    CDummyComp* component; // counted
    bool ownWindow;
};
