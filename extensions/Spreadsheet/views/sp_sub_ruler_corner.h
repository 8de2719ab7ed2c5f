// CSpSubRulerCorner: the square where the column strip and the row strip of a sheet selected in
// a layout meet. It closes the two label bands and is the sheet's select-all button. The
// selection owns it from its first strip on; it stands in the window (beside the strips) only
// while both a vertical and a horizontal strip are installed, and is freed with the last strip.
#pragma once

#include "extensions/Spreadsheet/views/sp_ruler_handler.h"
#include "ui/views/view.h"

#include <cstdint>

class CSpRuler;
class CSpSelection;

constexpr uint32_t kCSpSubRulerCornerClassTag = 0x167E042;
constexpr uint32_t kSpSubRulerCornerTag = 0x1452847;

class CSpSubRulerCorner final : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpSubRulerCorner(const CObject* owner, CSpSelection* selection);

    CSpRuler* Ruler(bool vertical) const { return vertical ? verticalRuler : horizontalRuler; }
    bool Installed(bool vertical) const { return vertical ? verticalIn : horizontalIn; }

    // The strip takes the empty slot of its orientation.
    void RegisterSubRuler(CSpRuler* ruler);
    // The strip's slot empties; true when both are empty.
    bool DeregisterSubRuler(CSpRuler* ruler);
    // With one slot filled, the last other strip of the selection of the empty slot's
    // orientation that stands in its window ruler's place, else null.
    CSpRuler* SearchForNewSubRuler(CSpRuler* going);
    // Once both strips are installed the corner enters the window where they meet.
    void InstalledRuler(CSpRuler* ruler);
    // With a strip gone the corner leaves the window.
    void DeinstalledRuler(CSpRuler* ruler);
    // The corner's square is taken out of the focus that views below the strips draw on (in
    // their common superview's coordinates), as the corner's own frame is.
    void ClipAway(CSpRuler* ruler, IFocus* focus);
    // A strip moved: the corner follows it across (the vertical strip gives its x, the
    // horizontal one its y).
    void AdjustSize(CSpRuler* ruler);
    // A strip scrolled across: the corner is drawn again.
    void Scrolled(CSpRuler* ruler, IFocus* focus, int orientation, int32_t amount);

    // Kind 5: the square with the outline's 2 points at its right and bottom.
    void SizeInfo(int16_t kind, TRect* out) override;
    RShape GetViewShape(int16_t kind) override;
    // A press selects the whole sheet.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;

private:
    // Where the strips meet: the vertical strip's extent across, the horizontal one's.
    TRect MeetingSquare() const;
    bool InHierarchy() const { return SuperView() != nullptr; }

    CSpSelection* selection = nullptr;   // the owner, not counted
    CSpRuler* verticalRuler = nullptr;   // not counted
    CSpRuler* horizontalRuler = nullptr; // not counted
    bool verticalIn = false;
    bool horizontalIn = false;
    TSpRulerBaseDrawer drawer;
};
