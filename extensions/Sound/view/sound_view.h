// CSoundView: a sound shown in one of its containers as the module's sound icon, centred in the
// view, in one of three looks (ready, active, empty) and crossed out when the data cannot be
// played. A press on the icon plays or stops the sound (an empty one records) when the mouse is
// released over it; a click beside it selects the sound, a double click opens the sound's
// window and the other buttons open the selection's context menu. The sound is not counted: a
// sound that goes first clears the view's owner.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/mivo_view.h"
#include "ui/mouse/press_tracking.h"

#include <cstdint>

class CSoundContents;
class CSoundSelection;
namespace Sorvex {
class IAnts;
class ISorvexIconModel;
} // namespace Sorvex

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
    // The module's icon model, shared by all views: a reference for the view (null without the
    // icon service or the picture); its release lets the module drop the model with the last
    // view. The module forgets it when it is unloaded.
    static Sorvex::ISorvexIconModel* AcquireIconModel();
    static void ReleaseIconModel(Sorvex::ISorvexIconModel* model);
    static void ForgetIconModel();
    // The icon's size (the picture's, else 32 points square), and its look for the sound as it
    // is now.
    static TPoint IconSize();
    uint8_t Look() const;
    // The icon's rectangle, centred in the view.
    TRect IconRect() const;

    void Draw(IFocus* focus, uint16_t pass) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // A drag is taken only when it offers a sound or sound data, and then as a copy.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    void CheckHilite() override;

    // A press on the icon followed through `input`: refused with a beep for data the device
    // cannot play; the pressed look shows while the mouse is over the icon, and a release over
    // it plays or stops the sound (`releaseModifiers`, read when the press ended, give the
    // play parameter). True when the sound was played or stopped.
    bool PressIcon(IPressInput* input, const TPoint& where, const uint8_t* releaseModifiers);
    // Whether the program's modifications make a click on the icon select instead of play.
    static bool ClickSelects(uint8_t modifiers, uint8_t clicks);
    // A click beside the icon (or one that selects): the sound is selected; a double click with
    // the main button opens the sound's window, the other buttons the context menu.
    void ClickBeside(int32_t button, const TPoint& where, uint8_t clicks);
    // The selection of the sound in the view's window, made when there is none (not counted).
    CSoundSelection* SelectHere();
    // The icon pressed in, as the press's overlay draws it.
    void DrawPressed(IFocus* focus);

    uint8_t Hilite() const { return hilite; }
    // The selection outline, while the view shows it (not counted).
    Sorvex::IAnts* Feedback() const { return feedback; }

private:
    void DrawIcon(IFocus* focus, const TPoint& centre, uint8_t look);
    void DrawCross(IFocus* focus, const TPoint& centre);
    bool TrackIcon(IPressInput* input, const TPoint& where);
    // Shows the selection outline in the hilite state, or (state 2) takes it away.
    void UpdateFeedback(uint8_t state);

    uint8_t hilite = 0;
    Sorvex::IAnts* feedback = nullptr;             // counted
    Sorvex::ISorvexIconModel* iconModel = nullptr; // counted
};
