// CSoundView: a sound shown in one of its containers as the module's sound icon, centred in the
// view, in one of three looks (ready, active, empty) and crossed out when the data cannot be
// played. A click on the icon plays or stops the sound (an empty one records); a click beside
// it selects the sound, and the other buttons open the selection's context menu. The sound is
// not counted: a sound that goes first clears the view's owner.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/mivo_view.h"

#include <cstdint>

class CSoundContents;

constexpr uint32_t kCSoundViewClassTag = 0x1D80842;

// The icon's looks.
constexpr uint8_t kSndLookReady = 0;
constexpr uint8_t kSndLookActive = 2;
constexpr uint8_t kSndLookEmpty = 4;

class CSoundView : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of the frame for the sound's container `containerNumber`, added to the super view
    // when one is given.
    CSoundView(CObject* home, CSoundContents* sound, int16_t containerNumber, CView* superView,
               const TRect& frame);
    // Leaves its sound's views.
    ~CSoundView() override;

    CSoundContents* Sound() const;
    // The icon's size, and its look for the sound as it is now.
    static TPoint IconSize();
    uint8_t Look() const;
    // The icon's rectangle, centred in the view.
    TRect IconRect() const;

    void Draw(IFocus* focus, uint16_t pass) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void CheckHilite() override;

    uint8_t Hilite() const { return hilite; }

private:
    void DrawIcon(IFocus* focus, const TPoint& centre, uint8_t look);
    void DrawCross(IFocus* focus, const TPoint& centre);
    void SelectHere(const TPoint& where, bool menu);

    uint8_t hilite = 0;
};
