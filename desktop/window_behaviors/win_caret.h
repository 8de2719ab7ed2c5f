// The text caret on the desktop: a line between two points of a text view, drawn with an
// inverting pen as an overlay of the back buffer of the window that shows the view, so that
// it never disturbs the buffered picture and blinks without the text being drawn again. All
// blinking carets share one blinker on one repeating timer of the desktop's blink time.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "core/services/timer_service.h"
#include "desktop/window_behaviors/shared_ticker.h"
#include "ui/views/text_caret_interfaces.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <vector>

namespace HostGraphics {
struct TLinePen;
}

constexpr uint32_t kCWinCaretClassTag = 0x344042;
// The pens' colours (COLORREF).
constexpr uint32_t kCaretBlackColour = 0x000000;
constexpr uint32_t kCaretGreyColour = 0x808080;
// Offsets of this size or more hide the caret until its next position.
constexpr int32_t kCaretLargestOffset = 0x3FFFFFFF;

class CWinCaret : public CViewBehavior,
                  public Sorvex::ITextCaret,
                  public Sorvex::IViewOverlayEvents {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWinCaret();
    ~CWinCaret() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // ITextCaret
    void AttachTo(CView* view) override;
    void SetKind(int32_t kind) override;
    void Detach() override;
    void SetPrepareFocus(bool on) override { prepareFocus = on ? 1 : 0; }
    void SetPosition(const ::TPoint& top, const ::TPoint& bottom) override;
    void Suspend(bool suspend) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Configure(int32_t) override {}
    // IViewOverlayEvents
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The view removing the caret stops it first.
    void Remove() override;
    // Hidden: stopped; shown again: brought back with its kind.
    bool VisibilityChanges(bool visible, CView* view) override;

    int32_t Kind() const { return static_cast<int8_t>(kind); }
    bool Suspended() const { return suspended; }
    bool Blinking() const { return blinking; }
    bool OverlayMade() const { return overlayMade; }
    Sorvex::IViewOverlay* Overlay() const { return overlay; }
    const ::TPoint& Start() const { return start; }
    const ::TPoint& End() const { return end; }

private:
    void Update();
    void Stop();
    void MakeOverlay();
    TRect Bounds() const;

    ::TPoint start;
    ::TPoint end;
    Sorvex::IViewOverlay* overlay = nullptr; // counted
    HostGraphics::TLinePen* blackPen = nullptr;
    HostGraphics::TLinePen* greyPen = nullptr;
    uint8_t kind = 0;
    uint8_t suspended = 0;
    uint8_t prepareFocus = 0;
    uint8_t blinking = 0;
    uint8_t overlayMade = 0;
};

namespace Sorvex::Win {

// The one blinker of the program: its timer runs while a caret blinks, and each tick shows or
// hides the overlays of every blinking caret together.
class XWinCaretBlinker final : public XSharedTicker {
public:
    // The blinker, made on first use (it then takes the timer service).
    static XWinCaretBlinker& Get();
    static XWinCaretBlinker* Existing();
    // Frees the blinker when no caret blinks (the end of the run, and tests).
    static void End();

    void Fire(ITimer* timer) override;

    void Add(CWinCaret* caret);
    void Remove(CWinCaret* caret);

    uint8_t Phase() const { return phase; }
    const std::vector<CWinCaret*>& Carets() const { return carets; }

private:
    XWinCaretBlinker() = default;
    ~XWinCaretBlinker() override = default;

    std::vector<CWinCaret*> carets; // not counted
    uint8_t phase = 0;
};

} // namespace Sorvex::Win
