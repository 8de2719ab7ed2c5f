// CPresentWindow: the window that covers the show's screen. It shows the page pictures the
// controller has prepared, turns clicks into page moves and chooses the cursor.
// CPresentSelection: the window's selection, which turns the show's keys into page moves, the
// end of the show or a typed page number. Both only post messages to the application, where the
// controller carries them out in order.
#pragma once

#include "runtime/application/selections/selection.h"
#include "ui/views/windows/window.h"

#include <cstdint>

namespace Pagereel {

class CPresentAppBehavior;
class CPresentSelection;

class CPresentWindow final : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPresentWindow(CPresentAppBehavior* controller, const TRect& screen, uint32_t mouseMode);
    ~CPresentWindow() override;

    CPresentAppBehavior* Controller() const { return controller; }
    uint32_t MouseMode() const { return mouseMode; }
    CPresentSelection* Selection() const { return selection; }
    // The controller lets go of the window: it no longer reports to it.
    void Detach() { controller = nullptr; }

    int32_t AquireSel(uint16_t how) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // The window wants the screen's size, whatever the layout asks.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The window closes by other means than the controller's: the show ends.
    void CloseWindow(int32_t how) override;

    // The controller's page picture is to be shown (from any thread).
    void ShowPicture();
    // The cursor while a page renders; hidden once it shows; the arrow after the show.
    void ShowWaitCursor();
    void HideCursor();
    void RestoreCursor();

private:
    CPresentAppBehavior* controller;        // not counted: the controller holds the window
    CPresentSelection* selection = nullptr; // one reference
    uint32_t mouseMode;
};

class CPresentSelection final : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPresentSelection(CObject* owner, CContextTarget* target);

    void GetSelectionToken(TValue* out) override;
    uint32_t NeededEvents() override;
    bool HandleChar(TCharEvents*) override { return false; }
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    // A key as the show takes it: true when it was taken. The page count decides how many
    // digits a page number needs (0: every digit goes at once).
    bool TakeKey(uint16_t key, int32_t pageCount);

    // A page move by other means ends a typed number.
    void ResetDigits() { digitCount = 0; }
    int32_t DigitCount() const { return digitCount; }
    int32_t TypedNumber() const { return typedNumber; }

private:
    int32_t digitCount = 0;
    int32_t typedNumber = 0;
};

} // namespace Pagereel
