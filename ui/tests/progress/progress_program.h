// What a progress display needs to show its window in a test: the test's thread as the
// program's main thread (a user-interface thread) with an application, the tick count pinned so
// that it moves only when the test moves it, one pixel to the point, and the program's own
// window templates. Everything is put back when it ends.
#pragma once

#include <cstdint>
#include <memory>

#include "core/kernel/message.h"
#include "core/templates/ui_point_scale.h"
#include "host/kernel/tick_count.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/progress/progress.h"
#include "ui/tests/views/windows/program_templates.h"

class TProgressProgram {
public:
    TProgressProgram() {
        app = MakeDispatchProgram(&main, &loom);
        PinHostTickCount(true, 1000);
        previousScale = gUIPointToPixel;
        gUIPointToPixel = &OneToOne;
        templates = std::make_unique<TProgramTemplates>();
    }
    ~TProgressProgram() {
        templates.reset();
        gUIPointToPixel = previousScale;
        PinHostTickCount(false);
        loom->KillThreads();
        app->Release();
        loom->Release();
    }
    TProgressProgram(const TProgressProgram&) = delete;
    TProgressProgram& operator=(const TProgressProgram&) = delete;

    // Starts `outer` with its window and a Cancel button, and presses the button: the next
    // progress step of a task inside it throws the cancel. False when no display started.
    bool StartAndCancel(TProgress* outer) {
        main->AbleCancel(true);
        outer->StartProgress(nullptr, nullptr, 1, nullptr, 0, kProgressShowNow);
        auto* state = static_cast<CProgressState*>(main->Progress());
        if (!state) return false;
        const bool before = main->ForceDispatching();
        TMessage cancel(kMsgProgressCancel, nullptr);
        const bool pressed = state->Message(&cancel) >= 0;
        main->RestoreDispatching(before);
        AdvanceHostTickCount(40);
        return pressed;
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;

private:
    static void OneToOne(Sorvex::TPoint<int32_t>* factors) { *factors = {0x10000, 0x10000}; }

    std::unique_ptr<TProgramTemplates> templates;
    TUIPointToPixelHook previousScale = nullptr;
};
