// CCommand: one user command (a menu choice, a tool's drag). So far the least the event
// dispatch and the targets ask: the running mouse command (gMouseCommand), the command that
// follows the mouse while a tool works, gets the first look at the keys pressed meanwhile; a
// command with a deferred operation carries it out before its target changes.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "runtime/event_data.h"

#include <cstdint>

class TShortcutDesc;

constexpr uint32_t kCCommandClassTag = ClassId(212);

class CCommand : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCommand(const CObject* owner = nullptr) : CObject(owner) {}

    // A key down while the command runs: 0 not handled, 1 handled, bit 0x02 go on without the
    // shortcut. The plain command handles none.
    virtual int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                                   TShortcutDesc* shortcut);
    // Carries out the deferred operation that the command registered as pending with its
    // targeteer (`how` says why: 0 another command takes its place). The plain command has none.
    virtual void PerformPending(uint16_t how);
};

// The running mouse command (not counted), or null.
extern CCommand* gMouseCommand;
