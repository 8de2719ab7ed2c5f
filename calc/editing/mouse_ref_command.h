// CMouseRefCommand: the mouse tool while a formula edit field picks references. It watches the
// mouse in the document windows through the mouse-hook service's reference mode, in which a
// click into another document's window points into it instead of activating it; a press over
// a view that can be referenced goes to the reference tracker of the component under the
// mouse, which tells the field's sink of the references the mouse makes. Elsewhere its own
// cursor shows.
#pragma once

#include "components/commands/mouse_command.h"
#include "core/kernel/identifier.h"
#include "ui/mouse/mouse_hook_interfaces.h"

#include <cstdint>

class CFormulaEdit;

constexpr uint32_t kCMouseRefCommandClassTag = ClassId(0x2AA0); // 0x1550042
// The cursor over places that cannot be referenced (main domain).
constexpr int16_t kMouseRefCursor = 4500;
// The hit query that finds a view that can be referenced.
constexpr uint32_t kHitReferenceTarget = 0x01480017;
constexpr uint32_t kHitReferenceCursor = 0x01480027;

class CMouseRefCommand final : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A tool without target for the field (counted).
    CMouseRefCommand(CFormulaEdit* field, uint16_t flags);
    ~CMouseRefCommand() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // Nothing while locked; else on to `command` or, for null, back to the tool before.
    void SwitchTo(CMouseCommand* command, uint16_t flags) override;

    // The mouse-hook side: a press is handed to the tracker of the component under it.
    int32_t MouseDown(CView* view, uint8_t button, int32_t clicks, const TPoint& point,
                      uint32_t time, uint8_t modifiers);
    int16_t AdjustCursor(CView* view, const TPoint& point, uint8_t modifiers);
    int32_t HookMouseDown(CView* view, uint8_t button, int32_t clicks, const TPoint& point,
                          uint32_t time, uint8_t modifiers) {
        return MouseDown(view, button, clicks, point, time, modifiers);
    }
    int16_t HookCursor(CView* view, const TPoint& point, uint8_t modifiers) {
        return AdjustCursor(view, point, modifiers);
    }

    CFormulaEdit* Field() const { return field; }
    // The field goes first: the tool forgets it.
    void ForgetField();
    CMouseCommand* Previous() const { return previous; }
    bool Hooked() const { return hook != nullptr; }
    // Stops being the current tool although no tool takes over.
    void Leave();

protected:
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    // Starts the reference mode of the mouse-hook service (without it 0x80041018).
    void Hook();
    // Ends the reference mode of the mouse-hook service.
    void Unhook();

    Sorvex::TMouseHookEvents<CMouseRefCommand> events;
    CFormulaEdit* field = nullptr;      // counted
    CMouseCommand* previous = nullptr;  // counted
    CMouseCommand* arrowLast = nullptr; // not counted
    Sorvex::IMouseHook* hook = nullptr; // the reference mode, one reference
};
