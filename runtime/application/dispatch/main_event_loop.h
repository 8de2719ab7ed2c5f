// The filters of the main event loop: each sees the current event before the event dispatcher
// and may consume it. The chain is process-wide, newest first, and touched only on the main
// thread; a hook links itself in when made and out when destroyed.
#pragma once

#include "runtime/hooks/event_data.h"

using TMainEventLoopFilter = bool (*)(TEventData* event);

class TMainEventLoopHook {
public:
    explicit TMainEventLoopHook(TMainEventLoopFilter filter);
    // Unlinks the hook wherever it is in the chain (nothing when it is not in it).
    ~TMainEventLoopHook();
    TMainEventLoopHook(const TMainEventLoopHook&) = delete;
    TMainEventLoopHook& operator=(const TMainEventLoopHook&) = delete;

    TMainEventLoopHook* Next() const { return next; }
    // Offers the event to the chain from the head; true when a filter consumed it.
    static bool Filter(TEventData* event);

    static TMainEventLoopHook* sFilterChain;

private:
    TMainEventLoopFilter filter;
    TMainEventLoopHook* next = nullptr;
};
