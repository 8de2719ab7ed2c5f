// The shortcut editor's node under the selected command: its rows follow the table, show the
// keys as menus do and the display option, and its row height leaves room for the text.
#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/shortcut_editor/shortcut_acta_node.h"
#include "ui/shortcut_editor/shortcut_editor_rows.h"
#include "ui/tree_list/acta.h"
#include "components/commands/list_provider.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str_spec.h"
#include "core/tests/test_domain_list.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Takes the place of the real text height through gUITextStyleHeight, so that row heights can be
// checked against a plain 13 without a style or font set up.
int32_t SanTextHeight() {
    return 13;
}

// Each test starts with four records in the application's table: two for Copy, one for Paste and
// one for the user command "Tidy". The nodes must pick their rows out of this mix, so a row's
// number is in general not its record's index in the table.
class ShortcutActaNodeTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        // The pointer is shared by the whole process and is put back in TearDown. If SanTextHeight
        // stayed in place, the text height test at the end, which expects 12, would read 13.
        heightBefore = gUITextStyleHeight;
        gUITextStyleHeight = &SanTextHeight;
        table = new CShortcuts(nullptr, nullptr, 0);
        // Set before the first record goes in, since the order matters to the tests: Ctrl+C is
        // added first, yet the primary Ctrl+Shift+C is expected above it.
        table->SetListFlags(kListKeepSorted);
        table->AddRecord({0, kShortcutModControl, 'C', 0, kCmdCopy});
        table->AddRecord(
            {kShortcutPrimary, kShortcutModControl | kShortcutModShift, 'C', 0, kCmdCopy});
        table->AddRecord({0, kShortcutModControl, 'V', 0, kCmdPaste});
        // A user command's record: no tag, the name behind the fixed part.
        TTaggedMallocAccess fields(kShortcutFixedSize);
        CStr tidy("Tidy");
        fields.SetString(kFieldUserCommandName, &tidy, 0);
        std::vector<uint8_t> r(fields.Buffer(), fields.Buffer() + fields.BufferSize());
        // The fixed part is packed into the front of the copied buffer, and the name field behind
        // it stays as it was. The command tag is 0, so only the name can tie this record to a
        // command. The record is longer than the fixed part, which is why its full size goes along
        // to InsertInOrder.
        PackShortcut({kShortcutNeverShown, kShortcutModAlt, 'T', 0, 0}, r.data());
        table->InsertInOrder(r.data(), static_cast<uint32_t>(r.size()));
        app->SetShortcuts(table);
        copy = new CCommand;
        copy->SetCommandTag(kCmdCopy);
        user = new CUserCommand(CStr("Tidy"));
    }
    void TearDown() override {
        // The application is given null first, so that it no longer uses the table when the test
        // gives up its own reference.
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
            // EXPECT is used rather than ASSERT because a fatal assertion returns without a value,
            // which GoogleTest allows only in functions returning void.
            EXPECT_TRUE(node->RowValue(row, kColumnShortcutName, &name));
            EXPECT_TRUE(node->RowValue(row, kColumnDisplayOption, &option));
            // AcquireStr hands over a reference that has to be released here. A null text is
            // reported as a failure and then shown as empty keys, so the remaining rows are still
            // listed.
            CStr* text = name.AcquireStr();
            EXPECT_NE(text, nullptr);
            const std::string keys = text ? text->ToUTF8() : "";
            if (text) text->Release();
            const auto code = static_cast<uint32_t>(option.GetEnumeration());
            std::string four;
            // Takes the code's bytes from the highest down, with shifts of 24, 16, 8 and 0. For
            // example 0x53435072 gives 'S', 'C', 'P', 'r'.
            for (int i = 3; i >= 0; --i)
                four += static_cast<char>(code >> (8 * i));
            rows.push_back(keys + "|" + four);
        }
        return rows;
    }

    static constexpr uint32_t kCmdCopy = 0x7D150;
    static constexpr uint32_t kCmdPaste = 0x7D160;
    static constexpr uint32_t kCmdSort = 0x7D170;
    int32_t (*heightBefore)() = nullptr;
    CShortcuts* table = nullptr;
    CCommand* copy = nullptr;
    CUserCommand* user = nullptr;
};

TEST_F(ShortcutActaNodeTest, TheSelectedCommandsShortcutsAreItsRows) {
    auto* node = new CShortcutActaNode;
    // A height of 10 is too low for text 13 high. After Install the node must report 13 plus
    // kShortcutRowExtra instead of the height set here.
    node->SetTopicHeight(IntToFixed(10));
    node->Install(app);
    EXPECT_EQ(node->TopicHeight(), IntToFixed(13 + kShortcutRowExtra));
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
    // A row's token names the table as its object and the record's index as its part, so whoever
    // receives it addresses the record itself and not a row of this node. Row 3 is past Copy's two
    // records, and both RowToken and RowValue refuse it.
    ASSERT_TRUE(node->RowToken(2, &token));
    EXPECT_EQ(token.Object(), table);
    EXPECT_EQ(token.PartCode()->GetIndex(), node->RecordIndex(2));
    EXPECT_FALSE(node->RowToken(3, &token));
    TValue none;
    EXPECT_FALSE(node->RowValue(3, kColumnShortcutName, &none));
    // A change of the table is followed: the row made primary moves up.
    const int32_t plain = node->RecordIndex(2);
    // Only one of the command's shortcuts stays primary: raising Ctrl+C turns Ctrl+Shift+C back to
    // automatic and swaps the two rows. The selection is not sent again, so the node has to notice
    // the table's change by itself.
    EXPECT_EQ(table->SetDisplayOption(plain, kDisplayPrimary), kStatusChanged);
    EXPECT_EQ(Rows(node), (std::vector<std::string>{"Ctrl+C|SCPr", "Ctrl+Shift+C|SCAu"}));
    // The index is asked for again because the change above reordered the rows. Row 1 is now
    // Ctrl+C, so Ctrl+Shift+C is the one left.
    table->DeleteShortcut(node->RecordIndex(1));
    EXPECT_EQ(Rows(node), (std::vector<std::string>{"Ctrl+Shift+C|SCAu"}));
    // A user command by its name.
    node->TreeSelectionChanged({userRow});
    EXPECT_EQ(Rows(node), (std::vector<std::string>{"Alt+T|SCNe"}));
    // Undoes Install: the editing mark goes back to 0, the rows are emptied and the table is left
    // with no observers. This has to come before the node's last release and before TearDown lets
    // go of the table.
    node->Remove();
    EXPECT_EQ(CShortcuts::Editing(), 0);
    EXPECT_EQ(node->RowCount(), 0);
    EXPECT_FALSE(table->HasObservers());
    copyRow->Release();
    userRow->Release();
    node->Release();
}

// A command with a list of values has a row per value under its own: each lists the
// shortcuts that perform the command with that value, and the command's own row those without.
TEST_F(ShortcutActaNodeTest, AValueOfACommandsListHasARowOfItsOwn) {
    TempRef<CCommand> sort(new CCommand);
    sort->SetCommandTag(kCmdSort);
    TValueList values;
    for (const char* name : {"Ascending", "Descending"}) {
        TempRef<CStr> text(CStr::Create(name));
        TValue v(text.Get(), kCStrClassTag);
        values.AddElement(&v, true);
    }
    sort->SetListProvider(new TVListProvider(sort.Get(), nullptr, 0, &values));
    // Ctrl+D performs Sort with "Descending"; Ctrl+S performs it plainly.
    TTaggedMallocAccess fields(kShortcutFixedSize);
    TempRef<CStr> descending(CStr::Create("Descending"));
    TValue parameter(descending.Get(), kCStrClassTag);
    fields.SetValue(&parameter, kFieldCommandParameter, 0);
    std::vector<uint8_t> r(fields.Buffer(), fields.Buffer() + fields.BufferSize());
    // This record and the plain one below carry the same command tag; only the parameter field
    // behind the fixed part tells them apart.
    PackShortcut({0, kShortcutModControl, 'D', 0, kCmdSort}, r.data());
    table->InsertInOrder(r.data(), static_cast<uint32_t>(r.size()));
    table->AddRecord({0, kShortcutModControl, 'S', 0, kCmdSort});

    TempRef<CCommandWrapper> row(new CCommandWrapper(sort.Get(), nullptr, 1));
    EXPECT_EQ(row->VariantCount(), 2);
    TValue count;
    // Asked without an index, this property gives the number of value rows, the same 2 as
    // VariantCount.
    ASSERT_EQ(row->GetProperty(0x6A0AA, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetInt32(), 2);
    TValue name;
    // Value rows count from 1, so index 2 is "Descending". Index 3 is past the end: GetProperty
    // answers with a negative status and NewVariantRow with null.
    const TValue second(kTypeIndex, uintptr_t{2});
    ASSERT_EQ(row->GetProperty(kColumnShortcutName, &name, &second, false), 0);
    TempRef<CStr> nameText(name.AcquireStr());
    ASSERT_TRUE(nameText);
    EXPECT_EQ(nameText->ToUTF8(), "Descending");
    const TValue third(kTypeIndex, uintptr_t{3});
    EXPECT_LT(row->GetProperty(kColumnShortcutName, &name, &third, false), 0);
    EXPECT_EQ(row->NewVariantRow(3), nullptr);
    TempRef<CCommandWrapper> variant(row->NewVariantRow(2));
    ASSERT_TRUE(variant);
    // A value's row has no value rows of its own, so the tree goes no deeper than this.
    EXPECT_EQ(variant->VariantCount(), 0);

    TempRef<CShortcutActaNode> node(new CShortcutActaNode);
    node->Install(app);
    // Matching by tag alone would list both shortcuts for either row. The value's row must show
    // Ctrl+D only, and the command's own row Ctrl+S only.
    node->TreeSelectionChanged({variant.Get()});
    EXPECT_EQ(Rows(node.Get()), (std::vector<std::string>{"Ctrl+D|SCAu"}));
    node->TreeSelectionChanged({row.Get()});
    EXPECT_EQ(Rows(node.Get()), (std::vector<std::string>{"Ctrl+S|SCAu"}));
    node->Remove();
}

int32_t sChosenOption = 0;
int32_t sOfferedOption = 0;
// Takes the place of the pop-up menu: it notes which choice was marked as current and returns the
// one the test prepared. Choices count from 1 in the order given to SetColumnChoices, so 2 is
// "Always", and 0 means the menu was dismissed.
int32_t ChooseOption(CActa*, const TRect&, const std::vector<TActaChoice>&, int32_t current) {
    sOfferedOption = current;
    return sChosenOption;
}

// The list's display-option column: choosing "always" for Ctrl+C makes it the one menus show
// (and Ctrl+Shift+C automatic); the change is the user's, so a table read again from the
// defaults with the user's changes shows it too.
TEST_F(ShortcutActaNodeTest, TheDisplayOptionChosenInTheColumnIsStoredAndReadBack) {
    const auto popUpBefore = gActaPopUpChoices;
    gActaPopUpChoices = &ChooseOption;
    dispatcher->Start();
    std::vector<TActaColumn> columns(2);
    columns[0].width = IntToFixed(200);
    columns[0].propertyTag = kColumnShortcutName;
    columns[1].width = IntToFixed(120);
    columns[1].propertyTag = kColumnDisplayOption;
    columns[1].kind = kColumnChoice | kColumnEditable;
    TempRef<CActa> list(
        new CActa(nullptr, nullptr, nullptr, 0, 0, nullptr, columns, kActaFlat, 0, 0));
    list->Resize(0, 0, IntToFixed(400), IntToFixed(200), 0);
    // Columns count from 1 here and in PopUpColumnChoices, so column 2 is columns[1] above.
    list->SetColumnChoices(2, {{kDisplayAutomatic, u"Automatic"},
                               {kDisplayPrimary, u"Always"},
                               {kDisplayNeverShown, u"Never"}});
    TempRef<CShortcutActaNode> node(new CShortcutActaNode(list.Get(), 0));
    node->SetSubTreeMode(kSubTreeModeFlat);
    list->SetRoot(node.Get());
    TempRef<CCommandWrapper> copyRow(new CCommandWrapper(copy, nullptr, 1));
    node->TreeSelectionChanged({copyRow.Get()});
    ASSERT_EQ(Rows(node.Get()), (std::vector<std::string>{"Ctrl+Shift+C|SCPr", "Ctrl+C|SCAu"}));
    // Rows stand one TopicHeight apart, so this is the top of row 2, while row 1 further down is
    // asked for at 0.
    const Fixed row = node->TopicHeight();
    sChosenOption = 2;
    ASSERT_TRUE(node->PopUpColumnChoices(2, 2, row));
    // Ctrl+C in row 2 was automatic, the first choice, so 1 is offered as current.
    EXPECT_EQ(sOfferedOption, 1);
    Settle();
    EXPECT_EQ(Rows(node.Get()), (std::vector<std::string>{"Ctrl+C|SCPr", "Ctrl+Shift+C|SCAu"}));
    // A dismissed menu changes nothing.
    sChosenOption = 0;
    ASSERT_TRUE(node->PopUpColumnChoices(1, 2, 0));
    // Row 1 is now Ctrl+C, which the first choice made primary, so "Always", number 2, is offered
    // as current.
    EXPECT_EQ(sOfferedOption, 2);
    Settle();
    EXPECT_EQ(Rows(node.Get()), (std::vector<std::string>{"Ctrl+C|SCPr", "Ctrl+Shift+C|SCAu"}));
    // Read back: the defaults with the user's changes merged.
    ASSERT_NE(table->UserShortcuts(), nullptr);
    // A fresh table with the two Copy defaults as SetUp adds them, where Ctrl+Shift+C is primary.
    // Nothing but the merge can bring the new choice into it.
    TempRef<CShortcuts> again(new CShortcuts(nullptr, nullptr, 0));
    again->SetListFlags(kListKeepSorted);
    again->AddRecord({0, kShortcutModControl, 'C', 0, kCmdCopy});
    again->AddRecord({kShortcutPrimary, kShortcutModControl | kShortcutModShift, 'C', 0, kCmdCopy});
    again->Merge(table->UserShortcuts());
    ASSERT_GE(again->Count(), 2);
    // Records count from 1. Ctrl+C must come first with the primary flag and the second record
    // must have lost it, so the user's changes have to carry the loss of the old primary as well
    // as the gain of the new one.
    EXPECT_EQ(again->RecordAt(1).modifiers, kShortcutModControl);
    EXPECT_TRUE(again->RecordAt(1).flags & kShortcutPrimary);
    EXPECT_FALSE(again->RecordAt(2).flags & kShortcutPrimary);
    list->SetRoot(nullptr);
    gActaPopUpChoices = popUpBefore;
}

} // namespace

namespace {

// A command that tells its menu text, description and info flags.
class CSerInfoCommand : public CCommand {
public:
    // Title and header are written only when the caller passed a place for them, as a caller may
    // want just some of the answers. The flags are narrowed to 16 bits on the way into kind, so a
    // higher bit set in them would be lost.
    void GetInfo(CObject*, TCommandInfo* info) override {
        if (info->title) *info->title = CStr(menu);
        if (info->header) *info->header = CStr("Copies the selection");
        info->kind = static_cast<uint16_t>(flags);
    }
    // Both fields are public so that the test can change the command's answers between two queries
    // of the same row.
    const char* menu = "Copy";
    uint32_t flags = 0;
};

// Gives the value's text as UTF-8 and releases the acquired string; a value without a string gives
// an empty text.
std::string SerText(const TValue& value) {
    CStr* text = value.AcquireStr();
    const std::string utf8 = text ? text->ToUTF8() : "";
    if (text) text->Release();
    return utf8;
}

TEST_F(ShortcutActaNodeTest, TheCommandTreesRowsAnswerTheList) {
    TEnglishProgramResources resources;
    auto* commands = new CCommandList;
    // The application's command list and the editing mark are the process's: put back however
    // the test ends.
    struct TSerCommandsScope {
        CCommandList* commands;
        explicit TSerCommandsScope(CCommandList* list) : commands(list) {
            SetApplicationCommandList(list);
        }
        // The list is taken from the application before its reference is released, so the
        // application is not left with a list that may be gone. The scope is declared after the
        // resources and therefore ends before them.
        ~TSerCommandsScope() {
            CShortcuts::SetEditing(false);
            SetApplicationCommandList(nullptr);
            commands->Release();
        }
    } scope(commands);
    auto* info = new CSerInfoCommand;
    info->SetCommandTag(kCmdCopy);
    commands->AddCommand(info);
    CShortcuts::SetEditing(true);

    TShortcutEditorRow group;
    group.isGroup = true;
    group.group.tag = 0x55;
    group.group.name = {0x00, 0x80, 'E', 0, 'd', 0, 'i', 0, 't', 0};
    TValue v;
    ASSERT_TRUE(GetShortcutRowProperty(group, kRowName, &v));
    EXPECT_EQ(SerText(v), "Edit");
    ASSERT_TRUE(GetShortcutRowProperty(group, kRowExpansion, &v));
    EXPECT_EQ(v.GetInt32(), kRowCollapsed);
    TValue yes(kTypeBoolean, 1);
    EXPECT_EQ(SetShortcutRowProperty(group, kRowSetExpanded, &yes), kStatusChanged);
    ASSERT_TRUE(GetShortcutRowProperty(group, kRowExpansion, &v));
    EXPECT_EQ(v.GetInt32(), kRowExpanded);
    // A group has children, its commands, but no shortcut node; a command's row further down
    // answers both.
    EXPECT_TRUE(GetShortcutRowProperty(group, kRowChildren, &v));
    EXPECT_FALSE(GetShortcutRowProperty(group, kRowShortcutNode, &v));

    TShortcutEditorRow copyRow;
    copyRow.command.tag = kCmdCopy;
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowName, &v));
    EXPECT_EQ(SerText(v), "Copy");
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowDescription, &v));
    EXPECT_EQ(SerText(v), "Copies the selection");
    // Without variants no expansion; with them collapsed until expanded.
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowExpansion, &v));
    // 0 means there is nothing to open, which is a different answer from kRowCollapsed, where the
    // row could be opened.
    EXPECT_EQ(v.GetInt32(), 0);
    // Only the command's answer changes here, not the row, so the expansion must be worked out
    // from the command's info at each query and not remembered from the first one.
    info->flags = kCommandHasVariants;
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowExpansion, &v));
    EXPECT_EQ(v.GetInt32(), kRowCollapsed);
    // Its rows of values open and close below it as a group's commands do.
    EXPECT_EQ(SetShortcutRowProperty(copyRow, kRowSetExpanded, &yes), kStatusChanged);
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowExpansion, &v));
    EXPECT_EQ(v.GetInt32(), kRowExpanded);
    const TValue no(kTypeBoolean, uintptr_t{0});
    EXPECT_EQ(SetShortcutRowProperty(copyRow, kRowSetExpanded, &no), kStatusChanged);
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowExpansion, &v));
    EXPECT_EQ(v.GetInt32(), kRowCollapsed);
    // The command's wrapper and its shortcut node.
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowChildren, &v));
    // The object is asked for by its class tag, which is what makes the static_cast below valid,
    // and TSafeObjPtr keeps the acquired reference until the test ends.
    TSafeObjPtr wrapper(v.AcquireObject(kCCommandWrapperClassTag));
    ASSERT_NE(wrapper.Get(), nullptr);
    EXPECT_EQ(static_cast<CCommandWrapper*>(wrapper.Get())->CommandTag(), kCmdCopy);
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowShortcutNode, &v));
    TSafeObjPtr node(v.AcquireObject(kCShortcutActaNodeClassTag));
    EXPECT_NE(node.Get(), nullptr);
    // Without a menu text: the program's text for an unnamed command.
    info->menu = "";
    ASSERT_TRUE(GetShortcutRowProperty(copyRow, kRowName, &v));
    TStrSpec unnamed;
    unnamed.SetResource(kShortcutTextList, kStringNoMenuText);
    CStr expected;
    unnamed.AsString(&expected);
    // Both sides of the next check could be empty if the resource text were not found, and the
    // comparison would then pass without proving anything.
    EXPECT_FALSE(expected.ToUTF8().empty());
    EXPECT_EQ(SerText(v), expected.ToUTF8());
    // A command the list does not know has a name only.
    TShortcutEditorRow unknown;
    unknown.command.tag = 0x999;
    EXPECT_TRUE(GetShortcutRowProperty(unknown, kRowName, &v));
    EXPECT_FALSE(GetShortcutRowProperty(unknown, kRowDescription, &v));

    v = TValue();
    // Gives up the test's own reference from the creation of the command; the list is let go later
    // by the scope.
    info->Release();
}

} // namespace

namespace {

// A text style whose font is 11.5 points high.
class TSanHighStyle final : public Sorvex::TTextStyleDataNormal {
public:
    TSanHighStyle() = default;
    TSanHighStyle(const TSanHighStyle& other) : TTextStyleDataNormal(other) {}
    // A copy must be of this class too, since a copied style would otherwise lose the height given
    // below.
    TTextStyleData* Clone() const override { return new TSanHighStyle(*this); }
    void CharStyleMetric(TCharStyleMetric* out) override {
        *out = TCharStyleMetric{};
        // The sum is 11.5 in fixed point: eleven whole units and half of one. The other metrics
        // stay zero.
        out->values[kMetricHeight] = 11 * kFixedOne + kFixedOne / 2;
    }
};

// Kept outside the test because the lambda that hands it out becomes a plain function pointer and
// so cannot capture the test's local style.
RStyle* sSanUIStyle = nullptr;

// Uses no fixture, so gUITextStyleHeight is the program's own function here and not SanTextHeight.
// The test supplies the style that function looks up.
TEST(ShortcutActaNodeTextHeight, TheDefaultUITextStyleGivesTheHeightInWholePoints) {
    RStyle style;
    style.SetSize(12 * kFixedOne);
    // The record's old data is deleted by hand, because assigning the new pointer would otherwise
    // leak it.
    delete style.Record()->textStyleData;
    style.Record()->textStyleData = new TSanHighStyle;
    sSanUIStyle = &style;
    struct TRestore {
        // std::exchange installs the lambda and keeps the former function in one step, and the
        // destructor puts it back even when an ASSERT leaves the test early. Any index but the
        // default style's gets null.
        RStyle* (*saved)(int32_t) = std::exchange(gUITextStyleHandle, [](int32_t index) {
            return index == kDefaultUITextStyle ? sSanUIStyle : nullptr;
        });
        ~TRestore() {
            gUITextStyleHandle = saved;
            sSanUIStyle = nullptr;
        }
    } restore;
    ASSERT_NE(gUITextStyleHeight, nullptr);
    // The height of 11.5 must come out as 12, since cutting it to 11 would leave the rows too low
    // for the text.
    EXPECT_EQ(gUITextStyleHeight(), 12);
    // Before the styles are filled the height is unknown.
    gUITextStyleHandle = [](int32_t) -> RStyle* { return nullptr; };
    EXPECT_EQ(gUITextStyleHeight(), 0);
}

} // namespace
