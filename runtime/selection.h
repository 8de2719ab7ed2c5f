// CSelection: what the user has selected in a view, the target of typed keys and commands. So
// far the least that the event dispatch asks of it: its flags and its first look at a key.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/actor.h"
#include "runtime/event_data.h"

#include <cstdint>

class TShortcutDesc;

constexpr uint32_t kCSelectionClassTag = ClassId(271);

// Selection flags: the selection takes text (a printable key is typed, not a shortcut), and
// keeps Tab, Return and keypad Enter to itself when they come without modifiers.
constexpr uint16_t kSelTakesText = 0x04;
constexpr uint16_t kSelKeepsTab = 0x08;
constexpr uint16_t kSelKeepsReturn = 0x10;
constexpr uint16_t kSelKeepsEnter = 0x20;

// Answers of HandleKeyEvent (the running mouse command answers the same way): 0 not handled
// (a shortcut is performed), 1 handled, bit 0x02 go on without the shortcut.
constexpr int32_t kKeyNotHandled = 0;
constexpr int32_t kKeyHandled = 1;
constexpr int32_t kKeyDropShortcut = 0x02;

class CSelection : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSelection(const CObject* owner = nullptr) : CActor(owner) {}

    virtual uint16_t SelFlags() const { return 0; }
    // The selection's look at a key down and the shortcut it would perform (may be null).
    virtual int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                                   TShortcutDesc* shortcut);
};
