// The tree list under the user command lists: the command window's tree expands a list's row,
// and the node that shows a list's all-commands index gets the entry's row selected, the nodes
// hearing of each change of the selection once.
#include "components/commands/command_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/kernel_fixture.h"
#include "ui/shortcut_editor/acta.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <vector>

namespace acta_test {

// A node of fixed rows, each naming an object of its own; it keeps what the tree told it.
class CRowsNode : public CActaNode {
public:
    explicit CRowsNode(int32_t rows) {
        for (int32_t i = 0; i < rows; ++i)
            objects.push_back(TempRef<CActor>(new CActor));
    }
    int32_t RowCount() const override { return static_cast<int32_t>(objects.size()); }
    bool RowToken(int32_t row, TToken* out) override {
        if (row < 1 || row > RowCount()) return false;
        *out = TToken(objects[static_cast<size_t>(row - 1)].Get(), nullptr);
        return true;
    }
    void TreeSelectionChanged(const std::vector<CObject*>& selected) override {
        heard.push_back(selected);
    }
    CObject* Row(int32_t row) const { return objects[static_cast<size_t>(row - 1)].Get(); }
    std::vector<TempRef<CActor>> objects;
    std::vector<std::vector<CObject*>> heard;
};

class ActaTest : public KernelTest {};

TEST_F(ActaTest, TheCommandWindowsTreeExpandsTheRowOfAToken) {
    ASSERT_NE(gUserCommandTree, nullptr); // installed by the tree list
    TempRef<CContainer> window(new CContainer);
    auto* tree = new CActa;
    tree->SetTag(kCommandTreeViewTag);
    window->AddSubView(tree, nullptr, 0);
    tree->Release();
    TempRef<CRowsNode> node(new CRowsNode(3));
    tree->AddNode(node.Get());
    gUserCommandTree->ExpandRowOf(window.Get(), TToken(node->Row(2), nullptr));
    EXPECT_TRUE(tree->Expanded(2));
    EXPECT_FALSE(tree->Expanded(1));
    // A token no row has expands nothing; a window without the tree is passed over.
    TempRef<CActor> other(new CActor);
    gUserCommandTree->ExpandRowOf(window.Get(), TToken(other.Get(), nullptr));
    TempRef<CContainer> bare(new CContainer);
    gUserCommandTree->ExpandRowOf(bare.Get(), TToken(node->Row(1), nullptr));
    EXPECT_FALSE(tree->Expanded(1));
}

TEST_F(ActaTest, TheNodeShowingAnIndexGetsTheEntrysRowSelected) {
    TempRef<CActa> tree(new CActa);
    TempRef<CRowsNode> before(new CRowsNode(2));
    TempRef<CRowsNode> shower(new CRowsNode(3));
    tree->AddNode(before.Get());
    tree->AddNode(shower.Get());
    TempRef<CActor> index(new CActor);
    // A node outside every tree is passed over.
    TempRef<CRowsNode> loose(new CRowsNode(3));
    index->AddObserver(loose.Get());
    EXPECT_FALSE(gUserCommandTree->SelectEntry(index.Get(), 1, false));
    index->AddObserver(shower.Get());
    ASSERT_TRUE(gUserCommandTree->SelectEntry(index.Get(), 2, false));
    EXPECT_EQ(tree->Selection(), (std::vector<int32_t>{4}));
    ASSERT_TRUE(gUserCommandTree->SelectEntry(index.Get(), 3, true));
    EXPECT_EQ(tree->Selection(), (std::vector<int32_t>{4, 5}));
    ASSERT_TRUE(gUserCommandTree->SelectEntry(index.Get(), 1, false));
    EXPECT_EQ(tree->Selection(), (std::vector<int32_t>{3}));
    // Each change was heard once, with the selected rows' objects.
    ASSERT_EQ(shower->heard.size(), 3u);
    EXPECT_EQ(shower->heard[1], (std::vector<CObject*>{shower->Row(2), shower->Row(3)}));
    EXPECT_EQ(shower->heard[2], (std::vector<CObject*>{shower->Row(1)}));
    EXPECT_EQ(before->heard.size(), 3u);
    index->RemoveObserver(loose.Get());
    index->RemoveObserver(shower.Get());
}

} // namespace acta_test
