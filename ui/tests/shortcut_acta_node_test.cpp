// The shortcut editor's node under the selected command: its rows follow the table, show the
// keys as menus do and the display option, and its row height leaves room for the text.
#include "components/command_list.h"
#include "components/command_wrapper.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "runtime/shortcuts.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/shortcut_acta_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int32_t SanTextHeight() {
    return 13;
}

class ShortcutActaNodeTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        heightBefore = gUITextStyleHeight;
        gUITextStyleHeight = &SanTextHeight;
        table = new CShortcuts(nullptr, nullptr, 0);
        table->SetListFlags(kListKeepSorted);
        table->AddRecord({0, kShortcutModControl, 'C', 0, kCmdCopy});
        table->AddRecord({kShortcutPrimary, kShortcutModControl | kShortcutModShift, 'C', 0,
                          kCmdCopy});
        table->AddRecord({0, kShortcutModControl, 'V', 0, kCmdPaste});
        // A user command's record: no tag, the name behind the fixed part.
        TTaggedMallocAccess fields(kShortcutFixedSize);
        CStr tidy("Tidy");
        fields.SetString(kFieldUserCommandName, &tidy, 0);
        std::vector<uint8_t> r(fields.Buffer(), fields.Buffer() + fields.BufferSize());
        PackShortcut({kShortcutNeverShown, kShortcutModAlt, 'T', 0, 0}, r.data());
        table->InsertInOrder(r.data(), static_cast<uint32_t>(r.size()));
        app->SetShortcuts(table);
        copy = new CCommand;
        copy->SetCommandTag(kCmdCopy);
        user = new CUserCommand(CStr("Tidy"));
    }
    void TearDown() override {
        app->SetShortcuts(nullptr);
        table->Release();
        copy->Release();
        user->Release();
        gUITextStyleHeight = heightBefore;
        DispatchTest::TearDown();
    }
    // The rows' keys, "|" and their display options ("SCPr", "SCNe", "SCAu").
    static std::vector<std::string> Rows(CShortcutActaNode* node) {
        std::vector<std::string> rows;
        for (int32_t row = 1; row <= node->RowCount(); ++row) {
            TValue name, option;
            EXPECT_TRUE(node->RowValue(row, kColumnShortcutName, &name));
            EXPECT_TRUE(node->RowValue(row, kColumnDisplayOption, &option));
            CStr* text = name.AcquireStr();
            EXPECT_NE(text, nullptr);
            const std::string keys = text ? text->ToUTF8() : "";
            if (text) text->Release();
            const auto code = static_cast<uint32_t>(option.GetEnumeration());
            std::string four;
            for (int i = 3; i >= 0; --i)
                four += static_cast<char>(code >> (8 * i));
            rows.push_back(keys + "|" + four);
        }
        return rows;
    }

    static constexpr uint32_t kCmdCopy = 0x7D150;
    static constexpr uint32_t kCmdPaste = 0x7D160;
    int32_t (*heightBefore)() = nullptr;
    CShortcuts* table = nullptr;
    CCommand* copy = nullptr;
    CUserCommand* user = nullptr;
};

TEST_F(ShortcutActaNodeTest, TheSelectedCommandsShortcutsAreItsRows) {
    auto* node = new CShortcutActaNode;
    node->SetRowHeight(10);
    node->Install(app);
    EXPECT_EQ(node->RowHeight(), 13 + kShortcutRowExtra);
    EXPECT_TRUE(node->TextCentred());
    EXPECT_EQ(CShortcuts::Editing(), 1);
    auto* copyRow = new CCommandWrapper(copy, nullptr, 1);
    auto* userRow = new CCommandWrapper(user, nullptr, 2);
    // Not exactly one command wrapper: nothing.
    node->TreeSelectionChanged({copyRow, userRow});
    EXPECT_EQ(node->RowCount(), 0);
    node->TreeSelectionChanged({app});
    EXPECT_EQ(node->RowCount(), 0);
    // Copy: its two records in table order, the primary one first.
    node->TreeSelectionChanged({copyRow});
    EXPECT_EQ(Rows(node), (std::vector<std::string>{"Ctrl+Shift+C|SCPr", "Ctrl+C|SCAu"}));
    TToken token;
    ASSERT_TRUE(node->RowToken(2, &token));
    EXPECT_EQ(token.Object(), table);
    EXPECT_EQ(token.PartCode()->GetIndex(), node->RecordIndex(2));
    EXPECT_FALSE(node->RowToken(3, &token));
    TValue none;
    EXPECT_FALSE(node->RowValue(3, kColumnShortcutName, &none));
    // A change of the table is followed: the row made primary moves up.
    const int32_t plain = node->RecordIndex(2);
    EXPECT_EQ(table->SetDisplayOption(plain, kDisplayPrimary), kStatusChanged);
    EXPECT_EQ(Rows(node), (std::vector<std::string>{"Ctrl+C|SCPr", "Ctrl+Shift+C|SCAu"}));
    table->DeleteShortcut(node->RecordIndex(1));
    EXPECT_EQ(Rows(node), (std::vector<std::string>{"Ctrl+Shift+C|SCAu"}));
    // A user command by its name.
    node->TreeSelectionChanged({userRow});
    EXPECT_EQ(Rows(node), (std::vector<std::string>{"Alt+T|SCNe"}));
    node->Remove();
    EXPECT_EQ(CShortcuts::Editing(), 0);
    EXPECT_EQ(node->RowCount(), 0);
    EXPECT_FALSE(table->HasObservers());
    copyRow->Release();
    userRow->Release();
    node->Release();
}

} // namespace
