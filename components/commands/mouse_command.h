// CMouseCommand: a tool of the program. The current one (gMouseCommand) gets every mouse-down
// and cursor question that no mouse hook took. So far the least the windows ask of it.
#pragma once

#include "components/commands/command.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CView;

constexpr uint32_t kCMouseCommandClassTag = ClassId(322);

class CMouseCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMouseCommand(const CObject* owner = nullptr) : CCommand(owner) {}

    // A mouse-down at `point` (the view's coordinates) with the buttons, the time, the
    // modifiers, the click count and the window's event; 1 when the tool took it. The plain
    // tool takes none.
    virtual int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                                    uint8_t modifiers, int32_t clicks, TEventData* event);
    // The cursor at (x, y) in the view: 0 when the tool has none there, else an answer whose
    // bit 0x02 says it depends on the modifier keys, `validArea` set to where it stays valid.
    // The plain tool has none.
    virtual int32_t HandleCursor(CView* view, Fixed x, Fixed y, uint8_t modifiers,
                                 TRect* validArea);
};
