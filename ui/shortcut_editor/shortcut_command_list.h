// The list the keyboard shortcuts window's tree list shows: the shortcut editor's command groups,
// or the commands of one group. Its topics answer the rows' properties (name, description,
// token, shortcut text, expansion) and a group's topic its commands as a list of their own; a
// group's expansion is kept for the next time the window opens.
#pragma once

#include "core/kernel/object.h"
#include "ui/shortcut_editor/shortcut_editor_rows.h"

#include <cstdint>
#include <vector>

// The constructor of the window's root node (a message of this tag with the control and the
// node flags).
constexpr uint32_t kShortcutCommandTreeConstructor = 0x1AE816;
// The keyboard shortcuts window's template and its tree list's view tag.
constexpr uint32_t kShortcutsWindowTemplate = 0x1AE827;
constexpr uint32_t kShortcutsTreeViewTag = 0x1AE857;
// The column of a command's shortcuts: the text of its first shown shortcut, as menus show it.
constexpr uint32_t kRowShortcutText = 0x1AF02A;

class CShortcutCommandList : public CObject {
public:
    // Enters the root node's constructor.
    static void EnterRootConstructor();

    // The groups; with `group` the commands of that group.
    CShortcutCommandList();
    explicit CShortcutCommandList(const TShortcutGroup& group);

    int32_t Count() const { return static_cast<int32_t>(rows.size()); }
    const TShortcutEditorRow& Row(int32_t topic) const {
        return rows[static_cast<size_t>(topic - 1)];
    }

    // Without parameter the count (0x6A0AA); with the topic as an index parameter the row's
    // properties.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A group's expansion (0x10483A); the names of the program's own commands stay as they are.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    std::vector<TShortcutEditorRow> rows;
};
