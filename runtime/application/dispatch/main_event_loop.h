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

// While it lives, the modal loops of this thread (menus, scroll-bar tracking, dialog boxes)
// offer the thread's own messages (those of no window) to the main loop's filters through the
// message-filter hook, as the main loop does. A descriptor watch posts again as long as its
// descriptor stays readable, and posted messages come before input: a modal loop that dropped
// such a message would spin on it while the user's keys and clicks wait.
class TModalLoopThreadMessages {
public:
    TModalLoopThreadMessages();
    ~TModalLoopThreadMessages();
    TModalLoopThreadMessages(const TModalLoopThreadMessages&) = delete;
    TModalLoopThreadMessages& operator=(const TModalLoopThreadMessages&) = delete;

private:
    static LRESULT Offer(int32_t code, WPARAM wParam, LPARAM lParam);

    HHOOK hook = nullptr;
    static HHOOK sHook;
};
