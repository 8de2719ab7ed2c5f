// CSelection: what the user has selected in a view, the target of typed keys and commands. So
// far the least that the event dispatch asks of it: its flags and its first look at a key.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/actor.h"
#include "runtime/event_data.h"

#include <cstdint>

class TShortcutDesc;
struct TPolygon;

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

// The contextual menu of a selection: a menu resource reference (kTypeMenuResource) or a value
// that offers the stand-alone menu interface.
constexpr uint32_t kPropContextMenu = 0x878AA;
// A menu resource reference: a TResSpec naming a menu resource list.
constexpr uint32_t kTypeMenuResource = 0x1F7040;
// The menu resource list of the program's own contextual menu.
constexpr int16_t kResIdContextMenu = 700;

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

    // The area to bring into view for the selection: a polygon from Malloc that the caller
    // frees, or null (the base has none).
    virtual TPolygon* CalcRevealShape(uint16_t how);
    // Property kPropContextMenu: the program's contextual menu resource.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
};
