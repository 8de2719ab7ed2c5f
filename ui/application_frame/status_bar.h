// CStatusbar: the status line at the bottom of the application frame, which shows the help text
// of the menu item under the mouse. It is measured at a width (its height does not depend on the
// width), keeps the text it shows and hands it to its platform part, the native status bar
// (IStatusbarImpl), which also shows the lock keys' indicators. A first text asked for with a
// delay waits the double-click time, so that moving over the menu shows only where the mouse
// stops; once a text is shown the next ones are shown at once.
#pragma once

#include "ui/views/view.h"

#include <cstdint>

class CStr;
class IStatusbarImpl;
namespace Sorvex {
class ITimer;
}

constexpr uint32_t kCStatusbarClassTag = 0x1B3042;
constexpr uint32_t kStatusbarViewTag = 0x1B3017;
// The bar's height in pixels: the native status bar's at the standard resolution.
constexpr int32_t kStatusbarHeight = 22;
// SetText's flag: a first text waits the double-click time.
constexpr uint32_t kStatusTextDelayed = 0x1;

class CStatusbar : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A bar owned by `owner`; a given superview takes it in at once.
    CStatusbar(const CObject* owner, CView* superView);
    ~CStatusbar() override;

    // The bar's height when laid out at `width` (16.16).
    Fixed HeightAt(Fixed width) const;
    // Measures the bar: the width as asked, the height HeightAt it.
    void DesiredSizeSelf(TLayoutPB* request) override;

    // Shows the text; `flags` bit 0 asks for the delay of a first text. Null or empty shows
    // nothing (a text waiting for its delay still comes).
    void SetText(const CStr* text, uint32_t flags);
    // Shows nothing, and forgets a text waiting for its delay.
    void Clear();
    // The delay is over: the waiting text is shown.
    void DelayOver();
    // A text waits for its delay (null when none; not counted).
    const CStr* PendingText() const { return pendingText; }
    // Forwards a command to the native bar (3 toggles its third indicator).
    void NativeCommand(int32_t command);
    IStatusbarImpl* Native() const { return native; }
    // The text shown (null: none; not counted) and whether one is shown.
    const CStr* Text() const { return shownText; }
    bool Shown() const { return shown; }

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    // Forgets the delay's timer.
    void CancelDelay();

    class XDelay;
    IStatusbarImpl* native = nullptr;     // held by the aggregate
    XDelay* delay = nullptr;              // owned: what the timer calls
    Sorvex::ITimer* delayTimer = nullptr; // counted
    CStr* pendingText = nullptr;          // owned
    CStr* shownText = nullptr;            // owned
    bool shown = false;
};
