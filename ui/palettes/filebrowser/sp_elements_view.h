// CSPElementsView: the grid in which a file-browser panel shows its tiles. It flows them left to
// right in rows, wraps them at its width, and grows to the height the rows need.
#pragma once

#include "ui/views/container.h"

#include <cstdint>

namespace Sorvex {
class ISPElementController;
}

constexpr uint32_t kCSPElementsViewClassTag = 0x17F3842;

class CSPElementsView final : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CSPElementsView(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                    uint16_t viewFlags);
    ~CSPElementsView() override;

    Sorvex::ISPElementController* ElementController() const { return elementController; }
    void SetElementController(Sorvex::ISPElementController* controller);

    // Places the tiles in rows at the given width; answers the height the rows take.
    Fixed Flow(Fixed width);
    // The height the rows take at the view's width, placing them.
    Fixed FlowHeight() { return Flow(Size().x); }
    // A panel's view at the width: a grid flows its tiles; a view of sections places its
    // grids one below the other. Answers the height it takes.
    static Fixed FlowPanelView(CView* view, Fixed width);
    bool HasFeature(uint32_t feature) override;

    // The gap between tiles, across and down.
    static constexpr int32_t kGap = 2;

private:
    Sorvex::ISPElementController* elementController = nullptr; // counted
};
