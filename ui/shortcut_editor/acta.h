// CActa: the tree-list control whose rows its nodes (CActaNode) answer. So far the least the
// user command lists ask of it: the row of a token, expanding a row, and the selected rows,
// changed in groups that the nodes hear of once; the layout and drawing of the rows come with
// the views' tree list.
#pragma once

#include "ui/shortcut_editor/acta_node.h"
#include "ui/views/controls/controls.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCActaClassTag = 0x104042;

class CActa : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CActa(const CObject* owner = nullptr) : CControl(owner) {}
    ~CActa() override;

    // Installs a node (counted) after the others.
    void AddNode(CActaNode* node);
    // The row (from 1, over the nodes in order) whose token equals `token`; 0 when none has it.
    int32_t FindRow(const TToken& token);
    // Marks a row expanded (a row outside the rows is passed over).
    void Expand(int32_t row);
    bool Expanded(int32_t row) const;
    int32_t RowCount() const;
    // The tree's row of a node's own row (from 1); 0 when the node is not in this tree or has
    // no such row.
    int32_t RowOfNode(const CActaNode* node, int32_t nodeRow) const;

    // The selection: changes between BeginChange and EndChange are told to the nodes once, at
    // the outermost EndChange (with the objects of the selected rows' tokens).
    void BeginChange() { ++changeDepth; }
    void EndChange();
    void ClearSelection();
    // Selects a row (a row outside the rows is passed over).
    void AddToSelection(int32_t row);
    bool Selected(int32_t row) const;
    const std::vector<int32_t>& Selection() const { return selection; }

private:
    void SelectionChanged();

    std::vector<CActaNode*> nodes; // counted
    std::vector<int32_t> expanded;
    std::vector<int32_t> selection; // rows, in the order selected
    int32_t changeDepth = 0;
    bool selectionChanged = false;
};
