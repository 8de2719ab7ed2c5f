// CPRPrepareThread: renders slide-show pages ahead of time on a thread of the loom, each into an
// offscreen picture as large as the screen, filled with the show's background and holding the
// page scaled and placed by the show's settings. The controller changes the page while it
// runs: after each pass the thread renders the page it is told next, until it has caught up.
#pragma once

#include "runtime/application/threads/thread.h"

#include <cstdint>

namespace Pagereel {

class CPresentAppBehavior;

// The thread runs below every other program thread.
constexpr int8_t kPreparePriority = -10;

class CPRPrepareThread final : public CThread {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Joins the loom at once (none: the thread never runs).
    CPRPrepareThread(CPresentAppBehavior* controller, int32_t page);

    int32_t Run() override;

    void SetPage(int32_t value) { page = value; }
    int32_t Page() const { return page; }
    bool Busy() const { return busy; }
    // Passes rendered since the thread was made.
    int32_t Passes() const { return passes; }

private:
    // One pass: answers whether the page was rendered; `status` gets what ends the show.
    bool RenderPage(int32_t number, int32_t* status, IVLUnknown** world);

    CPresentAppBehavior* controller; // not counted: the controller holds the thread
    int32_t page;
    bool busy = false;
    int32_t passes = 0;
};

} // namespace Pagereel
