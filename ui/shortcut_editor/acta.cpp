/*
 * Numbers the rows of a tree from 1 across its nodes, in the order they were added, by adding up
 * the nodes' row counts. Expansion and selection are kept as such row numbers, so a number keeps
 * its meaning only while the counts of the nodes before it stay the same. A selection change sets
 * a flag, and the nodes are told once no group of changes is open. At start-up an adapter is put
 * into gUserCommandTree, through which rows are expanded and selected.
 */
#include "ui/shortcut_editor/acta.h"

#include "components/commands/command_list.h"
#include "core/numeric/compare_bits.h"

#include <algorithm>

TClass CActa::sClass(kCActaClassTag, kCControlClassTag, 0, &CActa::RegisterClass);

CActa::~CActa() {
    // A node points back at the tree without a reference and may outlive it, so Remove comes
    // before the tree's own reference goes.
    for (CActaNode* node : nodes) {
        node->Remove();
        node->Release();
    }
}

void CActa::AddNode(CActaNode* node) {
    if (!node) return;
    node->AddRef();
    nodes.push_back(node);
    node->Install(this);
}

int32_t CActa::RowCount() const {
    int32_t rows = 0;
    for (const CActaNode* node : nodes)
        rows += node->RowCount();
    return rows;
}

// With nodes of 3 and 2 rows, a match on the second node's row 2 gives 3 + 2 = 5; the first match
// wins.
int32_t CActa::FindRow(const TToken& token) {
    int32_t base = 0;
    for (CActaNode* node : nodes) {
        const int32_t count = node->RowCount();
        for (int32_t row = 1; row <= count; ++row) {
            TToken own;
            if (node->RowToken(row, &own) && (own.Compare(token) & kCompareEqual))
                return base + row;
        }
        base += count;
    }
    return 0;
}

void CActa::Expand(int32_t row) {
    // Row 0, FindRow's answer for no match, is passed over here, so its result can be handed
    // straight in.
    if (row < 1 || row > RowCount() || Expanded(row)) return;
    expanded.push_back(row);
}

bool CActa::Expanded(int32_t row) const {
    return std::find(expanded.begin(), expanded.end(), row) != expanded.end();
}

int32_t CActa::RowOfNode(const CActaNode* node, int32_t nodeRow) const {
    int32_t base = 0;
    for (const CActaNode* n : nodes) {
        if (n == node) return nodeRow >= 1 && nodeRow <= n->RowCount() ? base + nodeRow : 0;
        base += n->RowCount();
    }
    return 0;
}

void CActa::EndChange() {
    if (changeDepth > 0) --changeDepth;
    if (changeDepth == 0 && selectionChanged) SelectionChanged();
}

void CActa::ClearSelection() {
    if (selection.empty()) return;
    selection.clear();
    selectionChanged = true;
    if (changeDepth == 0) SelectionChanged();
}

void CActa::AddToSelection(int32_t row) {
    if (row < 1 || row > RowCount() || Selected(row)) return;
    selection.push_back(row);
    selectionChanged = true;
    if (changeDepth == 0) SelectionChanged();
}

bool CActa::Selected(int32_t row) const {
    return std::find(selection.begin(), selection.end(), row) != selection.end();
}

void CActa::SelectionChanged() {
    // Cleared before the nodes hear, so a selection change made by one of them is noted and told
    // anew.
    selectionChanged = false;
    std::vector<CObject*> selected;
    for (const int32_t row : selection) {
        int32_t base = 0;
        for (CActaNode* node : nodes) {
            const int32_t count = node->RowCount();
            TToken token;
            // With counts 3 and 2, row 4 lies outside the first node's range and becomes row 1 of
            // the second.
            if (row > base && row <= base + count && node->RowToken(row - base, &token) &&
                token.Object())
                selected.push_back(token.Object());
            base += count;
        }
    }
    // A node may leave the tree while it hears of the change.
    std::vector<CActaNode*> told = nodes;
    // All are held before the first is told, since one node's reaction may drop another later in
    // the list.
    for (CActaNode* node : told)
        node->AddRef();
    for (CActaNode* node : told) {
        node->TreeSelectionChanged(selected);
        node->Release();
    }
}

namespace {

CActa* TreeOf(CObject* object) {
    return CObject::IsA(object, kCActaClassTag) ? static_cast<CActa*>(object) : nullptr;
}

// The user command lists' rows in the command window's tree list and in the trees whose
// nodes show their all-commands index.
class XUserCommandTree final : public IUserCommandTree {
public:
    void ExpandRowOf(CObject* window, const TToken& token) override {
        if (!CObject::IsA(window, kCViewClassTag)) return;
        CView* found =
            static_cast<CView*>(window)->FindSubViewWithTag(kCommandTreeViewTag, nullptr, 0);
        if (CActa* tree = TreeOf(found)) tree->Expand(tree->FindRow(token));
    }
    // True means that a tree was found, even when `position` is no row of the node; without
    // `extend` the selection is then left empty.
    bool SelectEntry(CObject* index, int32_t position, bool extend) override {
        if (!index) return false;
        TObserverIterator it(index);
        CObject* observer;
        while (it.PlusPlus(&observer)) {
            if (!CObject::IsA(observer, kCActaNodeClassTag)) continue;
            auto* node = static_cast<CActaNode*>(observer);
            CActa* tree = TreeOf(node->Tree());
            if (!tree) continue;
            // The nodes of the tree are not nested yet: a node in a tree is open.
            tree->BeginChange();
            if (!extend) tree->ClearSelection();
            tree->AddToSelection(tree->RowOfNode(node, position));
            tree->EndChange();
            return true;
        }
        return false;
    }
};

XUserCommandTree sUserCommandTree;

const struct TUserCommandTreeInstaller {
    TUserCommandTreeInstaller() { gUserCommandTree = &sUserCommandTree; }
} sUserCommandTreeInstaller;

} // namespace
