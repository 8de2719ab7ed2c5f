// Two ready-made kinds of program thread: CGenericThread runs a plain function (the pipes, drag
// and drop, palettes); CTimedAction calls a function once at a due tick, waiting for it without
// the run permission (edit fields that act a while after the last keystroke).
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/threads/thread.h"

#include <cstdint>

constexpr uint32_t kCGenericThreadClassTag = ClassId(443);
constexpr uint32_t kCTimedActionClassTag = ClassId(457);

// The calls of a generic thread's function.
constexpr int kGenericThreadRun = 0;
constexpr int kGenericThreadDestroy = 1;

class CGenericThread;
using TGenericThreadFunction = int32_t (*)(int call, CGenericThread* thread);

class CGenericThread : public CThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Added to the loom at once when one is given.
    CGenericThread(TGenericThreadFunction fn, uintptr_t param, CLoom* loom, int8_t priority,
                   uint16_t options);
    // Calls the function with kGenericThreadDestroy first.
    ~CGenericThread() override;

    // fn(kGenericThreadRun, this), or 0 without a function.
    int32_t Run() override;

    uintptr_t Param() const { return param; }
    void SetParam(uintptr_t value) { param = value; }

private:
    TGenericThreadFunction fn;
    uintptr_t param;
};

// Makes a generic thread in the loom; null when memory is exhausted.
CGenericThread* NewGenericThread(TGenericThreadFunction fn, uintptr_t param, CLoom* loom,
                                 int8_t priority, uint16_t options);

class CTimedAction;
using TTimedActionFunction = void (*)(CTimedAction* action, uintptr_t data);

class CTimedAction : public CThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTimedAction();

    // Calls fn(action, data) once the tick count reaches `dueTick`. The answer belongs to the
    // loom: it is valid while the action is queued or runs; null without a loom. A finished
    // action is reused.
    static CTimedAction* PostTimedAction(TTimedActionFunction fn, uintptr_t data, uint32_t dueTick,
                                         int8_t priority);
    // Stores function, data and due tick, sets the priority and adds the action to the loom
    // unless it is in one.
    void Start(CLoom* loom, TTimedActionFunction fn, uintptr_t data, uint32_t dueTick,
               int8_t priority);
    // A new due tick (a waiting action that wakes early waits again).
    void ReTime(uint32_t tick) { dueTick = tick; }
    uint32_t DueTick() const { return dueTick; }

    // Waits, without the run permission, until the due tick or a kill.
    void PrepareRun() override;
    int32_t Run() override;
    void Kill() override;

    // The finished action kept for reuse (one reference), or null; FlushCache lets it go.
    static CTimedAction* sActionCache;
    static void FlushCache();

private:
    // Becomes the cached action when the cache is empty (taking over one reference, which is
    // released otherwise).
    void CacheOrRelease();

    uint32_t dueTick = 0;
    TTimedActionFunction fn = nullptr;
    uintptr_t data = 0;
};
