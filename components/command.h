// CCommand: one user command (a menu choice, a tool's drag). So far the least the event
// dispatch and the targets ask: the running mouse command (gMouseCommand), the command that
// follows the mouse while a tool works, gets the first look at the keys pressed meanwhile; a
// command with a deferred operation carries it out before its target changes.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/event_data.h"

#include <cstdint>

class TShortcutDesc;

constexpr uint32_t kCCommandClassTag = ClassId(212);
// A row's (or a list's) property in the command lists: whether it is expanded (boolean).
constexpr uint32_t kPropRowExpanded = 0x10483A;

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

    // What shortcuts, menus and the shortcut editor ask of a command: its tag in the
    // application's command list, its name, its group in the editor (0: none, it keeps its
    // shortcuts against new ones), its second flag word (kCommandNoShortcuts), whether it is
    // available for a target, its info and how it is carried out.
    uint32_t CommandTag() const { return commandTag; }
    void SetCommandTag(uint32_t tag) { commandTag = tag; }
    void CommandName(CStr* out) const { *out = name; }
    void SetCommandName(const CStr& text) { name = text; }
    uint32_t CommandGroup() const { return group; }
    void SetCommandGroup(uint32_t tag) { group = tag; }
    uint16_t SecondFlags() const { return secondFlags; }
    void SetSecondFlags(uint16_t flags) { secondFlags = flags; }
    // 0 when not available for the target. The plain command is available.
    virtual int32_t Available(CObject* target);
    // The command's menu text, description and info flags (kCommandHasVariants,
    // kCommandVariantsNoShortcut).
    struct TCommandInfo {
        CStr menuText;
        CStr description;
        uint32_t flags = 0;
    };
    virtual void GetInfo(CObject* target, TCommandInfo* info);
    void SetInfo(const TCommandInfo& info) { commandInfo = info; }
    // Carries the command out for the target with a parameter (null: none) and a variant
    // number; `fromShortcut` when a shortcut asked. The plain command posts its tag as a
    // message to the target through the application's dispatcher (recorded).
    virtual void Perform(CObject* target, const TValue* parameter, int16_t variant,
                         bool fromShortcut);
    // The list indexes (1-based) selected for the current target and their number (into
    // *count), owned by the command until its next change; null with 0 when it has none. The
    // plain command has no list.
    virtual const int32_t* CurrentSelectionList(int16_t* count);
    // Told that one of its shortcuts changed (its menu text follows). The plain command tells
    // its observers nothing more than that it changed.
    virtual void ShortcutChanged();

private:
    uint32_t commandTag = 0;
    uint32_t group = 0;
    uint16_t secondFlags = 0;
    CStr name;
    TCommandInfo commandInfo;
};
// The second flag word's bit that keeps a command out of shortcut lookups; info flags: the
// command has variants; a variant that cannot have shortcuts.
constexpr uint16_t kCommandNoShortcuts = 0x200;
constexpr uint32_t kCommandHasVariants = 0x08;
constexpr uint32_t kCommandVariantsNoShortcut = 0x2000;

// The running mouse command (not counted), or null.
extern CCommand* gMouseCommand;
