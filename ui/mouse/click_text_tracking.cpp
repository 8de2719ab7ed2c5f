// The click text's side of the mouse: a hyperlink follows the mouse from the press to the
// release, shown pressed while the mouse is inside. It lives with the mouse tracker, which the
// views themselves do not know.
#include "core/kernel/temp_ref.h"
#include "graphics/values/ink.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/controls/click_text.h"

bool CClickCmdStaticText::TrackHyperlink(int32_t button, const TPoint& where, uint32_t modifiers,
                                         TEventData* event) {
    const TRect area(0, 0, Size().x, Size().y);
    bool inside = true;
    ShowInk(kBlackInk);
    try {
        // The tracker knows the buttons by their own bits.
        const uint8_t pressed =
            (button & kPrimaryButton) ? kTrackLeftButton : static_cast<uint8_t>(button);
        TempRef<CMouseTracker> tracker(
            new CMouseTracker(this, pressed, where, static_cast<uint8_t>(modifiers), 0, event));
        for (;;) {
            const uint16_t change = tracker->WaitForChange();
            const bool now = area.Contains(tracker->CurrentPoint());
            if (now != inside) {
                inside = now;
                ShowInk(inside ? kBlackInk : kHyperlinkInk);
            }
            if (change & (kTrackReleased | kTrackCancelled)) {
                if (change & kTrackCancelled) inside = false;
                break;
            }
        }
    } catch (...) {
        ShowInk(kHyperlinkInk);
        throw;
    }
    ShowInk(kHyperlinkInk);
    return inside;
}
