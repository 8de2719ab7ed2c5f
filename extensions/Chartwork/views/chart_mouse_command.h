// CGMouseCommand: the chart's mouse commands (sizing, rotation, the whole chart), tools bound
// to a target, as a rule the chart's selection. The target hears, by the property of the
// command's own tag, when the command becomes current and when it stops being so; the rotation
// command is not available for a chart that cannot turn in 3D.
#pragma once

#include "ui/mouse/generic_mouse_command.h"

#include <cstdint>

class CCommandList;

constexpr uint32_t kCGMouseCommandClassTag = 0x016E0042;

class CGMouseCommand : public CGenericMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The tool of resource number `number` with the script, the cursor, the command tag and
    // the flags, bound to the target (held; may be null).
    CGMouseCommand(int16_t number, CObject* target, ICommandScript* script, const TResSpec* cursor,
                   uint32_t tag, uint16_t flags);
    ~CGMouseCommand() override;

    CObject* Target() const { return target; }

    // The rotation command is made unavailable when the target says the chart cannot turn.
    // Without a target (the program's own commands) the chart being edited stands in for it.
    bool Setup(CObject* context, uint16_t flags) override;

protected:
    // The target's property of the command's tag takes the new state (a boolean).
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    CObject* target = nullptr; // one reference
};

// The program's chart mouse commands (sizing, rotation, the whole chart), offered in the Edit
// menu as check-marked modes: entered in the application's command list while the chart module
// is loaded, and taken out (switched off first when current) before it goes.
void CgMakeChartMouseCommands(CCommandList* list);
void CgInstallChartMouseCommands(bool on);
