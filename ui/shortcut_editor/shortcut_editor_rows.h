// The rows of the shortcut editor's command tree, as its list asks them: a group (from the
// command groups) or a command of a group (from the command templates). Each answers its name,
// description, token, children, expansion state and shortcut node; a group's expansion is set
// here too.
#pragma once

#include "core/kernel/value.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <cstdint>

class CShortcutActaNode;

// What the list asks of a row.
constexpr uint32_t kRowName = 0x7D01A;
constexpr uint32_t kRowDescription = 0x1AF01A;
constexpr uint32_t kRowToken = 0x7D11A;
constexpr uint32_t kRowChildren = 0x7D18A;
constexpr uint32_t kRowExpansion = 0x10482A;
constexpr uint32_t kRowShortcutNode = 0x19F82A;
constexpr uint32_t kRowSetExpanded = 0x10483A;
// Expansion states: expanded, collapsed; a command without variants has none (0).
constexpr int32_t kRowExpanded = 3;
constexpr int32_t kRowCollapsed = 1;

struct TShortcutEditorRow {
    bool isGroup = false;
    TShortcutGroup group;
    TShortcutCommandRow command;
    uint32_t Tag() const { return isGroup ? group.tag : command.tag; }
};

// The row's answer for a property; false when the row has none. The command is looked up in
// the application's command list; its wrapper and shortcut node are made for the answer.
bool GetShortcutRowProperty(const TShortcutEditorRow& row, uint32_t property, TValue* out);
// Sets the expansion of a group row or of a command row with variants (kStatusChanged); other
// properties are not set here (0).
int32_t SetShortcutRowProperty(const TShortcutEditorRow& row, uint32_t property,
                               const TValue* value);
