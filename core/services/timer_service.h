// The timer service: one-shot timers at an absolute time (seconds as a double, as
// GetCurrentAbsoluteTime gives them) that call their function back on the main thread. Found in
// the service registry under kTimerServiceId; the platform provides it.
#pragma once

#include "core/kernel/interfaces.h"

namespace Sorvex {

class ITimer;

// What a timer calls when it fires.
class ITimerFunction : public IVLUnknown {
public:
    virtual void TimerCallback(ITimer* timer) = 0;

protected:
    ~ITimerFunction() = default;
};

class ITimer : public IVLUnknown {
public:
    // Arms the timer again to fire once at the absolute time.
    virtual void SetFireTime(double absoluteTime) = 0;
    // Stops the timer; it drops the reference it holds on itself while armed.
    virtual void Invalidate() = 0;

protected:
    ~ITimer() = default;
};

class ITimerService : public IVLUnknown {
public:
    // A timer (one reference for the caller) that calls `function` once at the absolute time;
    // it holds a reference on itself while armed. `iid` is the interface wanted of it.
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
// {6E0B2B10-8E41-4C55-9E0A-5D2F3A6B7C01}
inline constexpr TGUID IID_ITimerService = {
    0x6E0B2B10, 0x8E41, 0x4C55, {0x9E, 0x0A, 0x5D, 0x2F, 0x3A, 0x6B, 0x7C, 0x01}};
// {6E0B2B11-8E41-4C55-9E0A-5D2F3A6B7C01}
inline constexpr TGUID IID_ITimer = {
    0x6E0B2B11, 0x8E41, 0x4C55, {0x9E, 0x0A, 0x5D, 0x2F, 0x3A, 0x6B, 0x7C, 0x01}};
// {6E0B2B12-8E41-4C55-9E0A-5D2F3A6B7C01}
inline constexpr TGUID IID_ITimerFunction = {
    0x6E0B2B12, 0x8E41, 0x4C55, {0x9E, 0x0A, 0x5D, 0x2F, 0x3A, 0x6B, 0x7C, 0x01}};
