// A user thread of a loom of its own for as long as the scope lasts, so that notes and alerts
// have a thread to go to.
#pragma once

#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"

class TUserThreadScope {
public:
    TUserThreadScope() {
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
    }
    ~TUserThreadScope() {
        loom->KillThreads();
        loom->Release();
    }
    TUserThreadScope(const TUserThreadScope&) = delete;
    TUserThreadScope& operator=(const TUserThreadScope&) = delete;
    CLoom* loom;
};
