// Command-list menu items: one entry per list value performed with its index, separators, the
// mixed entry, states that follow the command (also where its seed stands but whether it applies
// changed, or it keeps no state), set-ups that do nothing while nothing changed,
// sub-menus for hierarchical lists, and the custom entries that must exist.
#include "ui/menus/command_list_menu_item.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "ui/menus/grid_view_mgr.h"
#include "ui/menus/menu.h"
#include "ui/tests/menus/recording_menu_site.h"

#include <gtest/gtest.h>

namespace {

using CommandListItemTest = KernelTest;
using Kind = TRecordingMenuSite::Kind;

// A list command of the entries given.
TempRef<CScriptedCommand> ListCommand(std::vector<CScriptedCommand::TEntry> entries) {
    TempRef<CScriptedCommand> command(new CScriptedCommand);
    // The flag marks the command as one with a list of values; the entries alone are not enough to
    // say so.
    command->flags = kCommandHasVariants;
    command->entries = std::move(entries);
    return command;
}

// A grid of cells valued 100 + n that draws nothing.
class CQuietGrid : public CGridViewMgr {
public:
    // The grid needs no owner here, so the base gets null; only the cell count varies between the
    // tests.
    explicit CQuietGrid(int16_t cells) : CGridViewMgr(nullptr) { SetCellCount(cells); }
    void GridOperation1() override {}
    void GridOperation2() override {}
    // The answer is the same for whatever value is asked about, so no test can depend on a
    // particular cell being found.
    int32_t FindCell(const TValue*) override { return 0; }
    void CellValue(int16_t index, TValue* out) override {
        out->Set(kTypeInt32, static_cast<uintptr_t>(100 + index));
    }
};

TEST_F(CommandListItemTest, EntriesOnePerValuePerformedWithTheirIndex) {
    // The empty name stands third, with a named entry after it, to show that a separator still
    // uses up an index: Blue is the fourth value and keeps value index 4.
    auto command = ListCommand({{"Red"}, {"Green"}, {""}, {"Blue"}});
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    // The site takes the item before the first Setup, because the entries Setup inserts are
    // recorded there.
    site.Take(item.Get());
    item->Setup(false);
    // An entry without a name is a separator.
    EXPECT_EQ(site.Texts(), (std::vector<std::string>{"Red", "Green", "-", "Blue"}));
    EXPECT_EQ(site.entries[3].valueIndex, 4);
    site.Choose(2, nullptr);
    EXPECT_EQ(command->performs, 1);
    EXPECT_EQ(command->performedItem, 2);
    // The menu item itself is passed to the command as the context. The cast gives both sides of
    // the comparison the same pointer type.
    EXPECT_EQ(command->performedContext, static_cast<CObject*>(item.Get()));
}

TEST_F(CommandListItemTest, SeparatorsNeedEntriesAroundThem) {
    const uint16_t both = kListItemSeparatorBefore | kListItemSeparatorAfter;
    {
        // With no values there is nothing to separate, so neither separator is inserted although
        // both flags are set, and the lead count stays 0.
        auto command = ListCommand({});
        TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), both));
        TRecordingMenuSite site;
        site.Take(item.Get());
        item->Setup(false);
        EXPECT_TRUE(site.entries.empty());
        EXPECT_EQ(item->LeadCount(), 0);
    }
    auto command = ListCommand({{"A"}, {"B"}});
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), both));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    EXPECT_EQ(site.Texts(), (std::vector<std::string>{"-", "A", "B", "-"}));
    // The lead count covers what stands before the first value. The separator after B is not part
    // of it.
    EXPECT_EQ(item->LeadCount(), 1);
    // The resource flags map onto the same item flags.
    CMenu menu(nullptr, kMenuKindPullDown, 0, false);
    TempRef<CCommandListMenuItem> read(new CCommandListMenuItem(
        &menu,
        kListResSeparatorAfter | kListResSeparatorBefore | kListResNoSubMenus | kListResIcons,
        nullptr));
    // The mask limits the comparison to the bits under test, so other item flags the constructor
    // may set do not matter.
    EXPECT_EQ(read->ItemFlags() & 0xF010, kListItemSeparatorAfter | kListItemSeparatorBefore |
                                              kListItemNoSubMenus | kListItemIcons);
    EXPECT_EQ(read->ItemCommand(), nullptr);
}

TEST_F(CommandListItemTest, AMixedMarkOfThreeRemovesTheMixedEntryAndItsSeparator) {
    auto command = ListCommand({{"A", 1}, {"B"}});
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), kListItemMixed));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    EXPECT_EQ(site.Texts(), (std::vector<std::string>{"Mixed", "-", "A", "B"}));
    // The mixed entry and its separator make a lead of 2, so A, the first value, stands at
    // position 3.
    EXPECT_EQ(item->LeadCount(), 2);
    EXPECT_EQ(item->MarkedPosition(), 3);
    // A mark of 1 given by the command shows as 2 in the menu, and 0 stays 0.
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{0, 0, 2, 0}));
    command->mixedMark = 3;
    // Touch gives the command a new seed. Without it the next Setup would take the command as
    // unchanged and leave the mixed entry in place.
    command->Touch();
    item->Setup(false);
    EXPECT_EQ(site.Texts(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(item->LeadCount(), 0);
    EXPECT_EQ(item->MarkedPosition(), 1); // the entries moved up by two
    // A keeps its own mark through the removal; only the two leading entries go.
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{2, 0}));
    // A marked mixed entry comes back with its check mark.
    command->mixedMark = 1;
    command->Touch();
    item->Setup(false);
    EXPECT_EQ(site.Texts(), (std::vector<std::string>{"Mixed", "-", "A", "B"}));
    EXPECT_EQ(site.Marks()[0], 2);
    // Position 1 is now the mixed entry and no longer A. A is still marked at position 3, but the
    // first marked entry is the one that counts.
    EXPECT_EQ(item->MarkedPosition(), 1);
}

TEST_F(CommandListItemTest, AnUnavailableCommandDisablesAndUnmarksWithoutAsking) {
    // Two different marks are used so that both must be cleared later: 1 shows as 2 and 2 shows as
    // 3.
    auto command = ListCommand({{"A", 1}, {"B", 2}, {"C"}});
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{2, 3, 0}));
    command->available = false;
    // The count is set back to zero because the first Setup has already asked for marks; what is
    // counted from here belongs to the second Setup alone.
    command->markQueries = 0;
    command->Touch();
    item->Setup(false);
    EXPECT_EQ(site.Enabled(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(command->markQueries, 0);
    // Position 0 means that no entry is marked, as positions start at 1.
    EXPECT_EQ(item->MarkedPosition(), 0);
}

TEST_F(CommandListItemTest, OnlyTheFirstMarkedEntryCountsAndADisablingMarkStays) {
    // D combines the disabling bit 0x4000 with mark 1. The two are read apart, so D is disabled
    // and still shows mark 2.
    auto command = ListCommand({{"A"}, {"B", 1}, {"C", 1}, {"D", 0x4001}});
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    // B is the second entry and the first marked one; C and D are marked as well but do not move
    // the position.
    EXPECT_EQ(item->MarkedPosition(), 2);
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{0, 2, 2, 2}));
    EXPECT_EQ(site.Enabled(), (std::vector<bool>{true, true, true, false}));
}

TEST_F(CommandListItemTest, ASecondSetupWithAnUnchangedSeedDoesNothing) {
    auto command = ListCommand({{"A", 1}, {"B"}});
    command->flags |= kInfoNameChanges;
    // The command is ready to answer with new names, so a Setup that asked it in spite of the
    // unchanged seed would show up in the counters.
    command->nameChanges = true;
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    // Both counters are noted after the first build, so the checks below measure only what later
    // Setups add.
    const int32_t asked = command->queries;
    const int32_t inserted = site.inserts;
    item->Setup(false);
    EXPECT_EQ(command->queries, asked);
    EXPECT_EQ(site.inserts, inserted);
    EXPECT_EQ(site.textSets, 0);
    // A new seed renews the names (the command answers them renewed) and the states.
    command->entries[0].mark = 0;
    command->entries[1].mark = 1;
    command->Touch();
    item->Setup(false);
    // Two entries give two text changes, while the insert count stands still: the entries are
    // renamed in place and not built again.
    EXPECT_EQ(site.textSets, 2);
    EXPECT_EQ(site.Texts(), (std::vector<std::string>{"A'", "B'"}));
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(site.inserts, inserted);
}

// The menu first built while the command did not apply (no window it works in was open), then
// opened again as it applies, and again once it no longer does: the seed never moves, since
// whether it applies is asked where the user works, not kept in its state.
TEST_F(CommandListItemTest, EntriesFollowWhetherTheCommandAppliesThoughItsSeedStands) {
    // C carries the disabling bit without a mark, so it stays disabled even in the rows where the
    // command applies.
    auto command = ListCommand({{"A", 1}, {"B"}, {"C", 0x4000}});
    command->available = false;
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    // The rows run in order on one item, so each starts from the state the row before it left. The
    // third repeats the second to show that a further opening keeps the result.
    const struct {
        bool available;
        std::vector<bool> enabled;
        std::vector<int16_t> marks;
    } opens[] = {{false, {false, false, false}, {0, 0, 0}},
                 {true, {true, true, false}, {2, 0, 0}},
                 {true, {true, true, false}, {2, 0, 0}},
                 {false, {false, false, false}, {0, 0, 0}}};
    for (const auto& open : opens) {
        // Only the availability is changed and Touch is not called, so the seed cannot be what
        // makes the entries follow.
        command->available = open.available;
        item->Setup(false);
        EXPECT_EQ(site.Enabled(), open.enabled) << "available " << open.available;
        EXPECT_EQ(site.Marks(), open.marks) << "available " << open.available;
    }
    // Opened again with nothing changed, nothing is asked.
    const int32_t asked = command->queries;
    item->Setup(false);
    EXPECT_EQ(command->queries, asked);
}

// A list command whose state nothing announces: it keeps none up to date.
class CAskingCommand : public CScriptedCommand {
public:
    bool Setup(CObject* context, uint16_t flags) override {
        const bool answer = CScriptedCommand::Setup(context, flags);
        // The flag is cleared after the base Setup has run, so whatever that call did to it is
        // undone; the other state flags are kept. The cast is needed because the complement is
        // computed as an int.
        SetStateFlags(static_cast<uint16_t>(StateFlags() & ~kStateUpToDate));
        return answer;
    }
};

TEST_F(CommandListItemTest, ACommandThatKeepsNoStateHasItsMarksAskedAtEverySetup) {
    TempRef<CAskingCommand> command(new CAskingCommand);
    command->flags = kCommandHasVariants;
    command->entries = {{"A", 1}, {"B"}};
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{2, 0}));
    // The marks are swapped without a Touch. The second Setup can see this only because the
    // command does not claim that its state is up to date.
    command->entries[0].mark = 0;
    command->entries[1].mark = 1;
    item->Setup(false);
    EXPECT_EQ(site.Marks(), (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(item->MarkedPosition(), 2);
}

TEST_F(CommandListItemTest, AHierarchicalListGivesOneSubMenuPerEntry) {
    // Both sub-commands are declared before the family and the item, so these locals are let go
    // only after the ones that use them.
    auto fonts = ListCommand({{"Regular", 1}, {"Bold"}});
    auto sizes = ListCommand({{"10"}, {"12"}, {"14"}});
    auto family = ListCommand({{"Serif"}, {"Sans"}});
    family->flags |= kInfoHierarchical;
    family->entries[0].sub = fonts.Get();
    family->entries[1].sub = sizes.Get();
    // The icons flag is given to the outer item so that the loop below can check that it is handed
    // on to the items inside the sub-menus.
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(family.Get(), kListItemIcons));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    ASSERT_EQ(site.entries.size(), 2u);
    EXPECT_EQ(site.entries[0].kind, Kind::kSubMenu);
    EXPECT_EQ(site.entries[0].text, "Serif");
    EXPECT_FALSE(site.entries[0].performs); // the command did not ask for it
    const struct {
        int32_t entry;
        CScriptedCommand* command;
        std::vector<std::string> texts;
    } subs[] = {{1, fonts.Get(), {"Regular", "Bold"}}, {2, sizes.Get(), {"10", "12", "14"}}};
    for (const auto& s : subs) {
        CMenu* menu = item->SubMenu(s.entry);
        ASSERT_TRUE(menu);
        // A sub-menu holds a single item object, again a command-list item, which gives as many
        // entries as its own command has values: 2 for the fonts and 3 for the sizes.
        ASSERT_EQ(menu->Count(), 1);
        auto* inner = static_cast<CCommandListMenuItem*>(menu->ItemObj(1));
        EXPECT_TRUE(inner->IsA(kCCommandListMenuItemClassTag));
        EXPECT_EQ(inner->ItemCommand(), s.command);
        EXPECT_EQ(inner->ItemFlags() & kListItemIcons, kListItemIcons);
        menu->Setup(0);
        ASSERT_EQ(menu->EntryCount(), static_cast<int32_t>(s.texts.size()));
        for (size_t k = 0; k < s.texts.size(); ++k)
            EXPECT_EQ(menu->Entry(static_cast<int32_t>(k + 1))->text.ToUTF8(), s.texts[k]);
    }
    // Regular has mark 1 in the font command, which shows as 2 here just as in a top-level list.
    EXPECT_EQ(item->SubMenu(1)->Entry(1)->mark, 2);
    // With sub-entries performed the entries are entered as commands too; the no-sub-menu flag
    // gives plain entries.
    family->flags |= kInfoSubEntriesPerform;
    // A new item with its own site is used after the flag change, so nothing the first item built
    // can affect the result.
    TempRef<CCommandListMenuItem> performed(new CCommandListMenuItem(family.Get(), 0));
    TRecordingMenuSite other;
    other.Take(performed.Get());
    performed->Setup(false);
    EXPECT_TRUE(other.entries[1].performs);
    EXPECT_EQ(other.entries[1].valueIndex, 2);
    TempRef<CCommandListMenuItem> flat(new CCommandListMenuItem(family.Get(), kListItemNoSubMenus));
    TRecordingMenuSite plain;
    plain.Take(flat.Get());
    flat->Setup(false);
    EXPECT_EQ(plain.entries[0].kind, Kind::kText);
    // The family is still hierarchical and its entries still have sub-commands; the item's flag
    // alone keeps the sub-menu from being made.
    EXPECT_EQ(flat->SubMenu(1), nullptr);
}

TEST_F(CommandListItemTest, AMissingCustomEntryConstructorThrows) {
    // The program's own grid entry is taken away for the test (the class list is built anew
    // by the next test).
    gConstructorList->RegisterConstructor(kGridHandlerConstructor, nullptr);
    TempRef<CQuietGrid> grid(new CQuietGrid(4));
    auto command = ListCommand({{"None"}});
    command->cells = 4;
    command->grid = grid.Get();
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    // The text entry is inserted and the grid is taken over before the missing constructor is
    // noticed, so both are still there after the exception.
    EXPECT_EQ(ErrorStatusOf([&] { item->Setup(false); }), kStatusMissing);
    EXPECT_EQ(site.Texts(), (std::vector<std::string>{"None"})); // the text entries before it
    EXPECT_EQ(item->GridPart(), grid.Get());
}

// A grid entry handler that keeps what it was attached to.
class CTestGridHandler : public CObject, public Sorvex::ISorvexCustomMenuItemHandler {
public:
    // The constructor list passes its argument as an integer, so the item pointer is cast back
    // here. It is kept without adding a reference.
    static CObject* Make(uintptr_t item) {
        auto* made = new CTestGridHandler;
        made->item = reinterpret_cast<CObject*>(item);
        return made;
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_ISorvexCustomMenuItemHandler) return CObject::AcquireInterface(iid);
        // The caller receives a reference of its own and must release it. Interfaces other than
        // the handler's are left to the base class.
        AddRef();
        return static_cast<Sorvex::ISorvexCustomMenuItemHandler*>(this);
    }
    // Both bases need reference counting, and these overrides lead them to the one count CObject
    // keeps.
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void Attach(Sorvex::ISorvexGridUI* grid_, IVLUnknown*) override { grid = grid_; }
    CObject* item = nullptr;
    Sorvex::ISorvexGridUI* grid = nullptr;
};

TEST_F(CommandListItemTest, TheGridFollowsTheTextEntriesAsOneCustomEntry) {
    const int32_t maker = RegisterMaker(kGridHandlerConstructor, &CTestGridHandler::Make);
    // The maker takes one parameter, an object pointer, described here with its type and size;
    // this is how the item reaches Make.
    gConstructorList->AddParameter(maker, kElemHandlerItem, kTypeObjectPtr, 0, sizeof(void*), 0);
    TempRef<CQuietGrid> grid(new CQuietGrid(5));
    auto command = ListCommand({{"None"}, {"Other"}});
    command->cells = 5;
    command->grid = grid.Get();
    TempRef<CCommandListMenuItem> item(
        new CCommandListMenuItem(command.Get(), kListItemSeparatorAfter));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    ASSERT_EQ(site.entries.size(), 4u);
    EXPECT_EQ(site.entries[2].kind, Kind::kCustom);
    // The grid follows two text entries and so has value index 3. Its five cells share this one
    // entry.
    EXPECT_EQ(site.entries[2].valueIndex, 3);
    EXPECT_EQ(site.entries[3].kind, Kind::kSeparator);
    // The pointer goes back through the interface first, so that the second cast can adjust it
    // from that base to the whole handler.
    auto* handler = static_cast<CTestGridHandler*>(
        static_cast<Sorvex::ISorvexCustomMenuItemHandler*>(site.entries[2].held));
    EXPECT_EQ(handler->grid, grid.Get());
    EXPECT_EQ(handler->item, static_cast<CObject*>(item.Get()));
    gConstructorList->RegisterConstructor(kGridHandlerConstructor, nullptr);
}

} // namespace
