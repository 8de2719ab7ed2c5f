// A window with a context target of its own that closes while a view of it asks, on another
// program thread, for the window's selection (as a focus hand-back or a posted message does): the
// closing holds the target while it takes the selections off and lets go of it, as a window's
// closing does, and the question waits for the target meanwhile. For the tests of the views that
// find or make their window's selection; it brings the loom the two threads need.
#pragma once

#include "core/kernel/object.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace ui_testing {

class TClosingWindow {
    CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
    CLoom* loom = new CLoom(main); // made before the window, let go after it

public:
    TClosingWindow() {
        main->Release(); // the loom keeps its own
        window->SetContextTarget(target);
        target->Release(); // the window holds it alone
    }
    ~TClosingWindow() {
        window->Release();
        loom->KillThreads();
        loom->Release();
    }
    TClosingWindow(const TClosingWindow&) = delete;
    TClosingWindow& operator=(const TClosingWindow&) = delete;

    void Show(CView* view) {
        shown = view;
        window->AddSubView(view, nullptr, 0);
    }
    // Closes the window while `ask` runs on another thread; answers whether the question came
    // to wait for the target, ended, and the target went with its end.
    bool CloseWhileAsked(const std::function<void()>& ask) {
        return CloseWhileAsked(std::vector<std::function<void()>>{ask});
    }
    // The same with several questions on threads of their own, all waiting at once (each
    // asker then holds the target too while the window lets go of it).
    bool CloseWhileAsked(const std::vector<std::function<void()>>& asks) {
        // The memory stays readable once the target is gone, so that its going can be told.
        target->ZombieHold();
        size_t ended = 0;
        bool waited = false;
        std::vector<CTestThread*> askers;
        {
            TOwnerSemaphoreHolder closing(target, 0);
            for (const auto& ask : asks)
                askers.push_back(new CTestThread(loom, 0, [&ask, &ended](CTestThread*) {
                    ask();
                    ++ended;
                }));
            for (int round = 0; round < kMostRounds && !waited; ++round) {
                loom->YieldThread();
                waited = std::all_of(askers.begin(), askers.end(), [](CTestThread* asker) {
                    return asker->WaitingFor(nullptr) != nullptr;
                });
            }
            target->RemoveSelection(nullptr, kSelRequestForced | kSelRequestNoOther);
            target->MakeEmpty();
            if (shown) window->RemoveSubView(shown, 0);
            window->SetContextTarget(nullptr);
        }
        for (CTestThread* asker : askers) {
            while (asker->Pending())
                main->Wait(asker, kWaitUninterruptible);
            asker->Release();
        }
        const bool gone = CObject::TestZombie(target) == nullptr;
        CObject::ZombieFree(target);
        target = nullptr;
        return waited && ended == asks.size() && gone;
    }

    CWindow* window = new CWindow(nullptr, 0);
    CContextTarget* target = new CContextTarget; // the window's, until it closes

private:
    static constexpr int kMostRounds = 100000;
    CView* shown = nullptr;
};

} // namespace ui_testing
