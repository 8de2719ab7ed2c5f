// CMouseTracker: follows the mouse from a button-down until the button is released or the
// gesture is cancelled. A view's mouse handler makes one, then calls WaitForChange in a loop and
// reacts to the change bits it answers, while the tracker holds the mouse capture, keeps the
// position in the tracked view's coordinates, scrolls views when the pointer is held beyond
// their visible area, and may run a drag of data, a selection or a property. While one is the
// application's mouse tracker it sees every mouse message first (MouseEvent); a tracker on a
// user thread learns of the mouse only that way, since its own looks into the queue see only
// its own thread's.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/character.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>

class CGenericThread;
class CMouseTracker;
class CSelection;
class CView;
class IFocus;
class ISorvexScrollEvents;
class RShape;
class TMessage;
class TToken;
class TValue;

constexpr uint32_t kCMouseTrackerClassTag = ClassId(292);

// Change bits of WaitForChange.
constexpr uint16_t kTrackMoved = 0x0001; // beyond the threshold, or views scrolled
constexpr uint16_t kTrackModifiersChanged = 0x0002;
constexpr uint16_t kTrackCharTyped = 0x0004;       // only with WantChars
constexpr uint16_t kTrackReleasedForever = 0x0008; // released while tracking forever
constexpr uint16_t kTrackPressedAgain = 0x0040;
constexpr uint16_t kTrackReleased = 0x4000; // tracking ends, or a drag was run
constexpr uint16_t kTrackCancelled = 0x8000;
// Button flags.
constexpr uint8_t kTrackLeftButton = 0x10;
constexpr uint8_t kTrackRightButton = 0x20;
constexpr uint8_t kTrackMessageButtons = 0x11; // the buttons of a tracker made for a message

// What the tracker asks of the drag-and-drop machinery; the platform layer installs the maker.
class IMouseTrackerDragger {
public:
    virtual void SetSourceView(CView* view) = 0;
    virtual void SetDragData(IVLUnknown* data, IFocus* focus, TValue* info) = 0;
    virtual void SetDragSelection(CSelection* selection, IFocus* focus, TValue* info) = 0;
    virtual void SetDragProperty(uint32_t tag, const TValue* value, RShape* shape,
                                 IFocus* focus) = 0;
    virtual bool DragPrepared() = 0;
    // Prepares the drag data (in the background when asked).
    virtual void PrepareDrag(bool background) = 0;
    // Runs the drag for the tracker; returns when it is over.
    virtual void RunDrag(CMouseTracker* tracker) = 0;

protected:
    ~IMouseTrackerDragger() = default;
};
// Makes a dragger for the tracker: the object (one reference) and, through `calls`, its
// interface. Null while no platform layer is there.
using TMakeTrackerDragger = CObject* (*)(CMouseTracker* tracker, IMouseTrackerDragger** calls);
extern TMakeTrackerDragger gMakeTrackerDragger;

class CMouseTracker : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A tracker that follows nothing: its tracking has ended.
    explicit CMouseTracker(const CObject* owner = nullptr);
    // Starts tracking at `where` (in the view's coordinates): captures the mouse for the view's
    // window and becomes the application's tracker. Fails with 0x80041018 when the view lies
    // in no window and with the missing-interface exception when the window has no platform
    // window. The threshold is in device pixels.
    CMouseTracker(CView* view, uint8_t button, const TPoint& where, uint32_t time,
                  uint8_t modifiers, int16_t threshold, TEventData* event);
    CMouseTracker(CView* view, uint8_t button, const TPoint& where, uint8_t modifiers,
                  int16_t threshold, TEventData* event);
    // For a message-driven gesture: the message is kept (counted).
    CMouseTracker(CView* view, const TPoint& where, uint8_t modifiers, int16_t threshold,
                  TMessage* message);
    ~CMouseTracker() override;

    // Waits until something changed and answers the change bits.
    uint16_t WaitForChange();
    // A mouse message, while this is the application's tracker; true when it was consumed.
    virtual bool MouseEvent(TEventData* event);
    // A key message the main thread's dispatcher is given, while this tracker runs on a user
    // thread (whose own looks into the queue see no keys either); true when it was consumed,
    // as every key is while the gesture lasts. A tracker on the main thread takes its keys from
    // the queue itself, and answers false.
    bool KeyEvent(TEventData* event);
    // False once tracking has ended; a character is stored only with WantChars (else a beep).
    bool CharEvent(const TChar& c, uint8_t modifiers);
    void SetView(CView* view);

    // The tracking window, and the mouse in its coordinates (pinned: clamped to the
    // auto-scroll rectangle on each axis that has a scroller).
    CView* TrackView() const { return trackWindow; }
    void TrackViewMousePos(TPoint* out, bool pinned);
    CView* TrackedView() const { return trackedView; }
    const TPoint& CurrentPoint() const { return currentPoint; }
    const TPoint& StartPoint() const { return startPoint; }
    uint32_t DownTime() const { return downTime; }
    uint8_t CurrentModifiers() const { return currentModifiers; }
    // Whether the tracked button is still held as far as the tracker has seen.
    bool ButtonHeld() const { return buttonDown; }
    // Whether the user called the gesture off (Escape, or the cancel button) rather than let
    // go of the button: what a release would do is not done.
    bool CancelledByUser() const { return cancelledByUser; }
    const TPoint& DragThreshold() const { return threshold; }
    const TChar& TypedChar() const { return typedChar; }

    // The view under the mouse, searched from the drag-style base view or the tracked view.
    CView* ViewUnderMouse() const;

    // Options.
    void TrackForever() { trackForever = true; }
    void NoWait() { noWait = true; }
    void NoAutoScrolling() {
        noAutoScrolling = true;
        autoScrolling = false;
    }
    void PinAutoScrolling() { pinAutoScrolling = true; }
    void UseDragStyleAutoScrolling(bool on);
    void SetDragStyleAutoScrollBaseView(CView* view);
    void WantChars() { wantChars = true; }

    uint32_t DownButton() const;
    uint32_t UpButton() const;
    uint32_t CancelButton() const;
    // The program-wide count of the clicks of a multi-click.
    static int32_t ClickCount();
    static void ResetMultiClick();
    void GetOrigEvent(TEventData* out) const;

    // Drags run from WaitForChange once the pointer moved; with `async` the drag data are
    // prepared meanwhile on a thread of their own.
    void DragData(IVLUnknown* data, IFocus* focus, TValue* info, bool async);
    void DragSelection(CSelection* selection, IFocus* focus, TValue* info, bool async);
    void DragProperty(uint32_t tag, const TValue* value, RShape* shape, IFocus* focus);
    virtual void AddToDragShape(RShape* shape, IFocus* focus);
    virtual void AddDragItem(TToken* token);

    // Auto-scrolling now, and the interval in milliseconds.
    bool AutoScrolling() const { return autoScrolling; }
    uint32_t AutoScrollInterval() const { return autoScrollInterval; }

private:
    void SetUp(CView* view, uint8_t button, const TPoint& where, uint32_t time, uint8_t modifiers,
               int16_t thresholdPixels, TEventData* event);
    bool Ended() const { return ended || (changeFlags & (kTrackReleased | kTrackCancelled)); }
    // The mouse at the platform position, in `view`'s coordinates.
    TPoint PlatformToView(CView* view) const;
    void StorePosition(const TEventData* message);
    uint16_t MovementTest(uint8_t modifiers);
    uint16_t UpMessage(const TEventData* message);
    // A key message taken from the queue while tracking: the keys are the gesture's while it
    // lasts (Escape, which cancels, excepted), so none reaches the program.
    void KeyMessage(const TEventData& message);
    // Escape, which calls the gesture off (a system key while Alt is held: the link tool's cut).
    static bool IsEscape(const TEventData& message);
    bool PeekForTracking(TEventData* out);
    void WaitForInput();
    bool AutoScrollDue() const;
    uint16_t AutoScroll();
    void ComputeAutoScrollAreas();
    // Whether a view from `under` up to its window scrolls along some axis.
    static bool ScrollsAbove(CView* under);
    void ForgetAreas();
    void ReleaseScrollers();
    CObject* NewDragger();
    void StartPreparation();
    void KillPreparation();
    HWND Hwnd() const;

    TPoint startPoint;
    uint32_t downTime = 0;
    TPoint currentPoint;
    CView* startView = nullptr; // zombie hold
    int32_t platformH = 0;
    int32_t platformV = 0;
    TChar typedChar{};
    CView* trackedView = nullptr;       // zombie hold
    CView* trackWindow = nullptr;       // zombie hold
    CView* dragStyleBaseView = nullptr; // zombie hold
    CView* dragStyleScrollView = nullptr;
    TPoint threshold;
    TMessage* message = nullptr; // counted
    TEventData* startEvent = nullptr;
    int32_t scrollRect[4] = {-32768, -32768, 32767, 32767}; // left, top, right, bottom
    ISorvexScrollEvents* scrollerH = nullptr;               // counted
    ISorvexScrollEvents* scrollerV = nullptr;               // counted
    uint32_t nextAutoScroll = 0;
    uint32_t autoScrollInterval = 0;
    CObject* dragger = nullptr; // counted
    IMouseTrackerDragger* draggerCalls = nullptr;
    CGenericThread* dragThread = nullptr; // counted
    uint16_t changeFlags = 0;
    uint8_t buttons = 0;
    bool buttonDown = false;
    uint8_t startModifiers = 0;
    uint8_t currentModifiers = 0;
    bool areasValid = false;
    bool autoScrolling = false;
    bool trackForever = false;
    bool noWait = false;
    bool wantChars = false;
    bool withinThreshold = false;
    bool cancelledByUser = false;
    bool noAutoScrolling = false;
    bool pinAutoScrolling = false;
    bool dragStyleAutoScrolling = false;
    bool ended = false;        // released or cancelled: the gesture is over
    bool onUserThread = false; // made off the main thread: its keys come from the dispatcher
};

// The program's multi-click count, one for every window, used on the main thread only: a press
// of the same button on the same window within the double-click time and within 3 pixels in x
// and in y of the series' first press counts on; a double-click message makes at least 2 of a
// recorded press. Other messages answer the count unchanged. CMouseTracker::ClickCount answers
// the current count and CMouseTracker::ResetMultiClick makes the next press start a new series.
int32_t CountMultiClick(uint32_t message, POINT point, uint32_t time, HWND window);
