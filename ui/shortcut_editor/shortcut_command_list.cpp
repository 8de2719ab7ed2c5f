/*
 * Serves the shortcut tree from a vector of rows that is filled once, when a list is built, and
 * not changed afterwards. The root node made here stands over a list of groups. When the tree asks
 * for a group's children, GetProperty builds a second list of this class from that group, so both
 * levels run through the same code. The group's children and the shortcut column are answered
 * here; the other row properties go on to GetShortcutRowProperty, and expansion changes to
 * SetShortcutRowProperty.
 */
#include "ui/shortcut_editor/shortcut_command_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/tree_list/std_acta_node.h"

namespace {

// The keyboard shortcuts window's root: a standard node over the groups.
CObject* MakeCommandTreeRoot(uintptr_t argument) {
    // The maker gets its message as a plain integer, so the cast must match what the caller
    // passes: a TMessage pointer.
    auto* m = reinterpret_cast<TMessage*>(argument);
    CObject* control = TemplateObject(m, kElemRootControl);
    const auto flags = static_cast<uint16_t>(TemplateElement(m, kElemRootNodeFlags, 0));
    // The temporary reference ends at return, so the groups live on only through the node's own
    // hold on them.
    TempRef<CShortcutCommandList> groups(new CShortcutCommandList);
    return new CStdActaNode(CObject::IsA(control, kCActaClassTag) ? static_cast<CActa*>(control)
                                                                  : nullptr,
                            groups.Get(), flags);
}

void SetText(const CStr& text, TValue* out) {
    TempRef<CStr> copy(CStr::Create(text));
    out->Set(copy.Get(), kCStrClassTag);
}

} // namespace

void CShortcutCommandList::EnterRootConstructor() {
    EnterControlMaker(kShortcutCommandTreeConstructor, &MakeCommandTreeRoot);
}

CShortcutCommandList::CShortcutCommandList() {
    for (const TShortcutGroup& group : CShortcuts::CommandGroups()) {
        TShortcutEditorRow row;
        row.isGroup = true;
        row.group = group;
        rows.push_back(row);
    }
}

// isGroup keeps its default of false, and that alone marks these rows as commands.
CShortcutCommandList::CShortcutCommandList(const TShortcutGroup& group) {
    for (const TShortcutCommandRow& command : CShortcuts::CommandRows(group.tag)) {
        TShortcutEditorRow row;
        row.command = command;
        rows.push_back(row);
    }
}

int32_t CShortcutCommandList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          bool flag) {
    // No topic means the question is about the list itself: its count here, anything else from the
    // base class.
    if (!parameter || parameter->IsEmpty()) {
        if (tag == kPropTopicCount) {
            out->Set(kTypeInt32, static_cast<uintptr_t>(rows.size()));
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    const int32_t topic =
        parameter->Type() == kTypeIndex ? parameter->GetIndex() : parameter->GetInt32();
    // Row() subtracts one and indexes unchecked, so the range is tested first: with 5 rows, topics
    // 0 and 6 are refused and topic 5 reads rows[4].
    if (topic < 1 || topic > Count()) return kStatusRefused;
    const TShortcutEditorRow& row = Row(topic);
    // This must come before the general lookup, which answers a group's children with a bare list
    // of tags instead of a list object with topics.
    if (row.isGroup && tag == kRowChildren) {
        TempRef<CShortcutCommandList> commands(new CShortcutCommandList(row.group));
        out->Set(commands.Get(), kCObjectClassTag);
        return 0;
    }
    // The text is looked up on each request, so a redraw is enough to show a changed table. A
    // command with nothing to display is refused, as is a missing table.
    if (!row.isGroup && tag == kRowShortcutText) {
        CShortcuts* table = gApplication ? gApplication->Shortcuts() : nullptr;
        TShortcutSpecifier shown;
        if (!table || !table->LookupDisplay(row.command.tag, nullptr, nullptr, 0, &shown))
            return kStatusRefused;
        SetText(CStr(shown.text.c_str()), out);
        return 0;
    }
    // A command row's sub-tree is its variants only (the rows of its list of values, each with
    // the shortcuts that perform the command with that value); a plain command opens none.
    if (!row.isGroup && tag == kRowChildren) {
        // An expansion of 0 means no variants. A collapsed command with variants answers 1 and
        // still gets its children.
        TValue expansion;
        if (!GetShortcutRowProperty(row, kRowExpansion, &expansion) || expansion.GetInt32() == 0)
            return kStatusRefused;
    }
    return GetShortcutRowProperty(row, tag, out) ? 0 : kStatusRefused;
}

int32_t CShortcutCommandList::SetProperty(uint32_t tag, const TValue* value,
                                          const TValue* parameter) {
    if (!parameter || parameter->IsEmpty()) return CObject::SetProperty(tag, value, parameter);
    const int32_t topic =
        parameter->Type() == kTypeIndex ? parameter->GetIndex() : parameter->GetInt32();
    if (topic < 1 || topic > Count()) return kStatusRefused;
    if (tag == kRowSetExpanded) {
        // The row setter answers 0 for a property it does not set; that becomes a refusal here,
        // because 0 from GetProperty means success.
        const int32_t answer = SetShortcutRowProperty(Row(topic), tag, value);
        return answer ? answer : kStatusRefused;
    }
    return kStatusRefused;
}
