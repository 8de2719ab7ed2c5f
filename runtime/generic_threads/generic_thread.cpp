#include "runtime/generic_threads/generic_thread.h"

#include "core/kernel/exception.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/threads/loom.h"

TClass CGenericThread::sClass(kCGenericThreadClassTag, kCThreadClassTag, 0,
                              &CGenericThread::RegisterClass);
TClass CTimedAction::sClass(kCTimedActionClassTag, kCThreadClassTag, 0,
                            &CTimedAction::RegisterClass);

CTimedAction* CTimedAction::sActionCache = nullptr;

// ---- generic threads ----

CGenericThread::CGenericThread(TGenericThreadFunction fn_, uintptr_t param_, CLoom* loom,
                               int8_t priority, uint16_t options)
    : CThread(nullptr, priority, options), fn(fn_), param(param_) {
    // Added here rather than by the base, so that the thread starts complete.
    if (loom) loom->AddThread(this);
}

CGenericThread::~CGenericThread() {
    if (fn) fn(kGenericThreadDestroy, this);
}

int32_t CGenericThread::Run() {
    return fn ? fn(kGenericThreadRun, this) : 0;
}

CGenericThread* NewGenericThread(TGenericThreadFunction fn, uintptr_t param, CLoom* loom,
                                 int8_t priority, uint16_t options) {
    try {
        return new CGenericThread(fn, param, loom, priority, options);
    } catch (CException* e) {
        if (!e->IsA(kCMemoryExceptionClassTag)) throw;
        e->Release();
        return nullptr;
    }
}

// ---- timed actions ----

CTimedAction::CTimedAction() : CThread(nullptr, 0, 0) {}

CTimedAction* CTimedAction::PostTimedAction(TTimedActionFunction fn, uintptr_t data,
                                            uint32_t dueTick, int8_t priority) {
    if (!gLoom) return nullptr; // no loom would ever run it
    CTimedAction* action = sActionCache;
    // A cached action is taken only once its operating-system thread has ended.
    if (action && !action->Loom() && !action->HasHandle())
        sActionCache = nullptr;
    else
        action = new CTimedAction;
    try {
        action->Start(gLoom, fn, data, dueTick, priority);
    } catch (...) {
        action->Release();
        throw;
    }
    action->Release(); // the loom's thread list keeps it
    return action;
}

void CTimedAction::Start(CLoom* l, TTimedActionFunction fn_, uintptr_t data_, uint32_t due,
                         int8_t priority) {
    fn = fn_;
    data = data_;
    dueTick = due;
    SetPriority(priority);
    if (!Loom() && l) l->AddThread(this);
}

void CTimedAction::PrepareRun() {
    for (;;) {
        const uint32_t now = HostTickCount();
        if (static_cast<int32_t>(dueTick - now) <= 0 || ExceptionPending()) return;
        WaitOutsideRunLock(dueTick - now);
    }
}

int32_t CTimedAction::Run() {
    TTimedActionFunction call = fn;
    if (call) call(this, data);
    fn = nullptr;
    if (!sActionCache) {
        AddRef();
        sActionCache = this;
    }
    return 0;
}

void CTimedAction::Kill() {
    AddRef();
    try {
        CThread::Kill();
    } catch (...) {
        CacheOrRelease();
        throw;
    }
    CacheOrRelease();
}

void CTimedAction::CacheOrRelease() {
    if (!sActionCache)
        sActionCache = this;
    else
        Release();
}

void CTimedAction::FlushCache() {
    CTimedAction* cached = sActionCache;
    sActionCache = nullptr;
    if (cached) cached->Release();
}
