/*
 * Turns one row and a property tag into a value. Group rows answer from the data stored in them,
 * while command rows look their command up by tag on every call and ask it for its current texts
 * and kind. Wrappers, nodes, lists and strings are made fresh for each answer, and the reference
 * from their creation is released once the value is set. Expansion is kept in CShortcuts under the
 * row's tag: SetShortcutRowProperty writes it and SerExpansion reads it back.
 */
#include "ui/shortcut_editor/shortcut_editor_rows.h"

#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/handle.h"
#include "core/kernel/token.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "ui/shortcut_editor/shortcut_acta_node.h"

namespace {

constexpr uint32_t kSerCStrType = kCStrClassTag;

// A flattened name (a 16-bit encoding, then the text) as a string value.
void SerSetName(const uint8_t* flat, size_t size, TValue* out) {
    // Fewer than 2 bytes cannot hold the encoding, so the name then stays empty and is still
    // handed out as a string.
    auto* name = new CStr();
    if (size >= 2) {
        // The flattened form carries its encoding itself.
        THandle at(const_cast<uint8_t*>(flat));
        name->Unflatten(&at, static_cast<int32_t>(size), 0, kFlattenNoLength);
    }
    out->Set(name, kSerCStrType);
    name->Release();
}

void SerSetText(const CStr& text, TValue* out) {
    auto* copy = new CStr();
    *copy = text;
    out->Set(copy, kSerCStrType);
    copy->Release();
}

CCommand* SerAcquireCommand(uint32_t tag) {
    CCommandList* list = ApplicationCommandList();
    return list ? list->LookupCommandObject(tag) : nullptr;
}

// Answers 3 or 1, never 0, which is kept for commands without variants.
int32_t SerExpansion(uint32_t tag) {
    return CShortcuts::IsExpanded(tag) ? kRowExpanded : kRowCollapsed;
}

} // namespace

bool GetShortcutRowProperty(const TShortcutEditorRow& row, uint32_t property, TValue* out) {
    if (row.isGroup) {
        switch (property) {
        case kRowName:
            SerSetName(row.group.name.data(), row.group.name.size(), out);
            return true;
        case kRowExpansion:
            out->Set(kTypeInt32, static_cast<uintptr_t>(SerExpansion(row.group.tag)));
            return true;
        case kRowChildren: {
            // The group's commands, by name: their tags.
            auto* tags = new CVarList(nullptr, 0, 0, 0, 0);
            // Inserting before Count() + 1 appends: the first tag goes to position 1, the next to
            // 2, so the order of CommandRows is kept.
            for (const TShortcutCommandRow& command : CShortcuts::CommandRows(row.group.tag))
                tags->InsertBefore(tags->Count() + 1, &command.tag, sizeof command.tag, true);
            out->Set(tags, kCVarListClassTag);
            tags->Release();
            return true;
        }
        default:
            return false;
        }
    }
    // The command may be null when its tag is not found. The name is still answered then, with the
    // text for an unnamed command, while description, children, token and shortcut node answer
    // false.
    TSafeObjPtr held(SerAcquireCommand(row.command.tag));
    auto* command = static_cast<CCommand*>(held.Get());
    CStr menuText;
    CStr description;
    CCommand::TCommandInfo info;
    // GetInfo writes through these pointers, so they must be set before the call and both strings
    // must outlive it.
    info.title = &menuText;
    info.header = &description;
    if (command) command->GetInfo(nullptr, &info);
    switch (property) {
    case kRowName:
        if (menuText.ByteLength() > 0) {
            SerSetText(menuText, out);
        } else {
            // No menu text: the program's text for an unnamed command.
            TStrSpec unnamed;
            unnamed.SetResource(kShortcutTextList, kStringNoMenuText);
            CStr text;
            unnamed.AsString(&text);
            SerSetText(text, out);
        }
        return true;
    case kRowDescription:
        if (!command) return false;
        SerSetText(description, out);
        return true;
    case kRowExpansion: {
        // The stored expansion counts only when the variants bit is set; a plain command answers 0
        // whatever was stored under its tag.
        const bool variants = (info.kind & kCommandHasVariants) != 0;
        out->Set(kTypeInt32, static_cast<uintptr_t>(variants ? SerExpansion(row.command.tag) : 0));
        return true;
    }
    case kRowChildren:
    case kRowToken: {
        if (!command) return false;
        // Children and token share one kind of wrapper: children hand it out directly, the token
        // hands it out as its object. The release below must come after either Set.
        auto* wrapper = new CCommandWrapper(command, nullptr, 0);
        if (property == kRowChildren) {
            out->Set(wrapper, kCCommandWrapperClassTag);
        } else {
            TToken token(wrapper, nullptr);
            out->Set(&token, true);
        }
        wrapper->Release();
        return true;
    }
    case kRowShortcutNode: {
        if (!command) return false;
        // The new node has no control, no wrapper and no records, so it shows nothing until it is
        // installed and follows a selection.
        auto* node = new CShortcutActaNode;
        out->Set(node, kCShortcutActaNodeClassTag);
        node->Release();
        return true;
    }
    default:
        return false;
    }
}

int32_t SetShortcutRowProperty(const TShortcutEditorRow& row, uint32_t property,
                               const TValue* value) {
    // The 0 tells the caller that nothing was set. For the expansion itself, a null value
    // collapses the row just as false does.
    if (property != kRowSetExpanded) return 0;
    // A group, or a command with a list of values whose rows stand below it.
    CShortcuts::SetExpanded(row.Tag(), value && value->GetBoolean());
    return kStatusChanged;
}
