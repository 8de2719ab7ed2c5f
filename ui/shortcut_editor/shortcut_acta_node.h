// The shortcut editor's node under a command: the shortcuts of the command selected in the
// command tree, in table order, each with its keys as menus show them and its display option.
#pragma once

#include "ui/tree_list/std_acta_node.h"

#include <cstdint>
#include <vector>

class CActa;
class CCommandWrapper;
class CShortcuts;

constexpr uint32_t kCShortcutActaNodeClassTag = 0x19F042;
// Its columns: the keys' text, the display option ("SCNe", "SCPr", SCAu).
constexpr uint32_t kColumnShortcutName = 0x7D01A;
constexpr uint32_t kColumnDisplayOption = 0x1AE01A;
// Points added to the user-interface text's height for a row.
constexpr int32_t kShortcutRowExtra = 3;

// The height of the default user-interface text style, in points (0: unknown); tests may put
// another in its place.
extern int32_t (*gUITextStyleHeight)();

class CShortcutActaNode : public CStdActaNode {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CShortcutActaNode() : CStdActaNode(nullptr, nullptr, 0) {}
    // The root of a tree list of its own (the keyboard shortcuts window's list of shortcuts).
    CShortcutActaNode(CActa* control, uint16_t nodeFlags) : CStdActaNode(control, nullptr, nodeFlags) {}
    ~CShortcutActaNode() override;

    // Installed: rows at least the text's height + 3 points, text centred, the editor open.
    // Installed under a tree-list control, the node follows that control's selection.
    using CStdActaNode::Install;
    void Install(CObject* intoTree);
    void Remove();
    // The tree the node hears the selection of (not counted), or null.
    CObject* Tree() const;
    // The tree told that its selection changed (or went away), or the observed table changed.
    void ChangedMessage(CObject* sender, uint32_t change);
    // The command tree's selection: its command rows' wrappers are what the node shows.
    void FollowTreeSelection();
    bool TextCentred() const { return textCentred; }
    // Exactly one command wrapper selected: its shortcuts are shown; otherwise none.
    void TreeSelectionChanged(const std::vector<CObject*>& selected);

    CCommandWrapper* Wrapper() const { return wrapper; }
    CShortcuts* Table() const { return table; }
    int32_t RowCount() const { return static_cast<int32_t>(records.size()); }
    // The table's record of a row (0: none).
    int32_t RecordIndex(int32_t row) const;
    bool RowValue(int32_t row, uint32_t column, TValue* out);
    // The table with the record's index.
    bool RowToken(int32_t row, TToken* out);
    // The rows as the tree list reads them: the columns above, the token.
    int32_t GetTopicProperty(int32_t topic, uint32_t tag, TValue* out) override;
    bool GetToken(int32_t topic, TValue* out) override;
    // Reads the table's records of the command anew (the table told of a change).
    void Refilter();
    // Lets go of the table that is going away.
    void ForgetTable();

private:
    void Show(CCommandWrapper* shown);
    // The topics follow the records.
    void Relayout();

    CCommandWrapper* wrapper = nullptr; // counted
    CShortcuts* table = nullptr;        // counted, observed
    std::vector<int32_t> records;
    bool editing = false;
    bool textCentred = false;
    CObject* tree = nullptr; // zombie-held
    bool observingTree = false;
};
