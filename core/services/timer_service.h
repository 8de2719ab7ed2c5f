// The timer service: timers that call their function back on the main thread, repeating with a
// period, once after a delay, or from an absolute time (seconds as a double, as
// GetCurrentAbsoluteTime gives them). Found in the service registry under kTimerServiceId; the
// platform provides it.
#pragma once

#include "core/kernel/interfaces.h"

#include <limits>

namespace Sorvex {

class ITimer;

// A time or interval that never comes: a timer given it does not run.
inline constexpr double kTimerNever = std::numeric_limits<double>::max();

// What a timer calls when it fires.
class ITimerFunction : public IVLUnknown {
public:
    virtual void Fire(ITimer* timer) = 0;

protected:
    ~ITimerFunction() = default;
};

class ITimer : public IVLUnknown {
public:
    virtual bool IsOneShot() = 0;
    // kTimerNever stops the timer (it keeps itself); any other value (re)starts it with that
    // period.
    virtual void SetInterval(double interval) = 0;
    // How late a firing may come; the platform has no use for it.
    virtual void SetTolerance(double tolerance) = 0;
    // (Re)starts the timer to fire first at the absolute time (now when it is past).
    virtual void SetFireTime(double absoluteTime) = 0;
    // Stops a running timer for good; it drops the reference it holds on itself while running.
    virtual void Invalidate() = 0;

protected:
    ~ITimer() = default;
};

class ITimerService : public IVLUnknown {
public:
    // Each answers the new timer's interface `iid` with one reference for the caller; a running
    // timer holds one more on itself until it is invalidated. A null function throws
    // 0x80041018.
    // A repeating timer with the period `interval` (not above 0: 0x8003B018). The first value
    // is not used here.
    virtual ITimer* CreateTimer(double unused, double interval, ITimerFunction* function,
                                const TGUID& iid) = 0;
    // A timer that fires once after `delay`; with kTimerNever it is made stopped.
    virtual ITimer* CreateOneShotTimer(double delay, ITimerFunction* function,
                                       const TGUID& iid) = 0;
    // A repeating timer that fires first at the absolute time and then with that same period
    // (now when it is past), until it is given a new time or invalidated.
    virtual ITimer* CreateTimerAt(double absoluteTime, ITimerFunction* function,
                                  const TGUID& iid) = 0;

protected:
    ~ITimerService() = default;
};

} // namespace Sorvex

// {2BE1C305-54EA-11D9-861C-000A95A27B30}
inline constexpr TGUID kTimerServiceId = {
    0x2BE1C305, 0x54EA, 0x11D9, {0x86, 0x1C, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// The interfaces' own identifiers.
// {F133F01C-54E9-11D9-B171-000A95A27B30}
inline constexpr TGUID IID_ITimerService = {
    0xF133F01C, 0x54E9, 0x11D9, {0xB1, 0x71, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {F6E31C3C-54E9-11D9-B8AD-000A95A27B30}
inline constexpr TGUID IID_ITimer = {
    0xF6E31C3C, 0x54E9, 0x11D9, {0xB8, 0xAD, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {6E0B2B12-8E41-4C55-9E0A-5D2F3A6B7C01}
inline constexpr TGUID IID_ITimerFunction = {
    0x6E0B2B12, 0x8E41, 0x4C55, {0x9E, 0x0A, 0x5D, 0x2F, 0x3A, 0x6B, 0x7C, 0x01}};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ITimerService>) {
    return IID_ITimerService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ITimer>) {
    return IID_ITimer;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ITimerFunction>) {
    return IID_ITimerFunction;
}
