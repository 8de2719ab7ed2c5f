// CGenericMouseCommand: a tool that also takes mouse events through the mouse-hook service while
// it is current, for the document windows' kinds 80 to 90, and answers them like the tools do.
#pragma once

#include "components/commands/mouse_command.h"
#include "ui/mouse/mouse_hook_interfaces.h"

#include <cstdint>

constexpr uint32_t kCGenericMouseCommandClassTag = 0x236842;

class CGenericMouseCommand : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CGenericMouseCommand(const CObject* owner = nullptr)
        : CMouseCommand(owner), events(this) {}
    CGenericMouseCommand(int16_t resourceNumber, ICommandScript* script, const TResSpec* cursor,
                         uint32_t followUp, uint16_t flags);

    // IMouseEvents answers the command's mouse-events side (referenced).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // The mouse-events side: a null view is error 0x80041018.
    int32_t MouseDown(CView* view, uint8_t modifiers, int32_t clicks, const TPoint& point,
                      uint32_t when, uint8_t buttons);
    int16_t SetCursor(CView* view, const TPoint& point, uint8_t modifiers);
    // What the hooks hand on (`TMouseHookEvents`).
    int32_t HookMouseDown(CView* view, uint8_t button, int32_t clicks, const TPoint& point,
                          uint32_t time, uint8_t modifiers) {
        return MouseDown(view, modifiers, clicks, point, time, button);
    }
    int16_t HookCursor(CView* view, const TPoint& point, uint8_t modifiers) {
        return SetCursor(view, point, modifiers);
    }

    int32_t Cookie() const { return cookie; }

protected:
    // Registers with the mouse-hook service when switched on, unregisters when off; without
    // the service 0x80041018.
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    Sorvex::TMouseHookEvents<CGenericMouseCommand> events;
    int32_t cookie = 0;
};
