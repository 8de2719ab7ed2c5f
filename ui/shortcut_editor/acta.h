// CActa: the tree-list control whose rows its nodes (CActaNode) answer. So far the least the
// user command lists ask of it: the row of a token, and expanding a row; the layout and drawing
// of the rows come with the views' tree list.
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

private:
    std::vector<CActaNode*> nodes; // counted
    std::vector<int32_t> expanded;
};
