// The start-up progress window: shown while the program starts, it tells which step of the
// start-up runs. Whoever provides one publishes a class factory under kStartupWindowClassId;
// without one the program starts without a window.
#pragma once

#include "core/kernel/interfaces.h"

class CStr;

// {696FC57C-90B7-11D9-9D22-000A95A27B30}
inline constexpr TGUID IID_IStartupWindow = {
    0x696FC57C, 0x90B7, 0x11D9, {0x9D, 0x22, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// The class the program asks the class factories for: the interface's own identifier.
inline constexpr const TGUID& kStartupWindowClassId = IID_IStartupWindow;

class IStartupWindow : public IVLUnknown {
public:
    virtual void Show() = 0;
    // The text of the step that runs now.
    virtual void ShowTask(const CStr& text) = 0;
    // Start-up is over: the window goes.
    virtual void Finished() = 0;

protected:
    ~IStartupWindow() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IStartupWindow>) {
    return IID_IStartupWindow;
}
