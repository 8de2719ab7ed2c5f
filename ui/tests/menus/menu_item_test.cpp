// Menu items: command items show their command's title, shortcut, availability and mark and
// perform it; static items never enable; view items without a view show nothing; items read
// from menu resources find their commands by tag or name, and a damaged or unknown one leaves
// the item without a command. The menu keeps its elements' entries and drops one element's
// failure at set-up.
#include "ui/menus/menu_item.h"

#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/access_key_str.h"
#include "core/streams/stream_kinds.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "ui/menus/menu.h"
#include "ui/tests/menus/recording_menu_site.h"

#include <gtest/gtest.h>

namespace {

// Sets items on a recording site in place of a native menu and reads back what they inserted, set
// or performed; the last two tests put them in a CMenu instead. The usual path is to build an
// item, hand it to a site with Take, call Setup, then read the site's entries and the scripted
// command's counters. The fixture makes its own list the application's, so items read from
// resources can resolve a tag or a name to the scripted command. TItemBytes composes the stream
// for such items and has to be rewound before a constructor reads it.
constexpr uint32_t kKnownTag = 0x7FF004;
// No command in the fixture's list carries this tag. The fixture never sets a tag on its command
// either, so CScriptedCommand has to answer to kKnownTag by itself for the lookup by tag to
// succeed.
constexpr uint32_t kUnknownTag = 0x7FF014;

// The application's command list holding one scripted command for the test's lifetime.
class MenuItemTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        list = new CCommandList;
        command = new CScriptedCommand;
        command->SetCommandName(CStr("Known"));
        list->AddCommand(command);
        // The earlier list must be read before it is replaced, because TearDown has nothing else
        // to restore it from.
        previous = ApplicationCommandList();
        SetApplicationCommandList(list);
    }
    void TearDown() override {
        // The earlier list goes back first, so the application is not left pointing at the test's
        // list while the fixture gives up its own references to the command and the list.
        SetApplicationCommandList(previous);
        command->Release();
        list->Release();
        KernelTest::TearDown();
    }
    CCommandList* list = nullptr;
    CCommandList* previous = nullptr;
    CScriptedCommand* command = nullptr;
};

// A menu resource element's data: written high byte first as the stream reads it.
struct TItemBytes {
    TBufferStream stream{64, true};
    TItemBytes& Tag(uint32_t tag) {
        stream << tag;
        return *this;
    }
    // Writes a flattened TValue and not a bare integer. The cast through uint32_t keeps a negative
    // number to its 32 bits: -1 is stored as 0xFFFFFFFF and not widened to a 64-bit pattern.
    TItemBytes& Int(int32_t n) {
        const TValue v(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(n)));
        v.Flatten(&stream, 0, nullptr);
        return *this;
    }
    // Titles are flattened as CAccessKeyStr, while Name below uses a plain CStr. A test has to
    // pick the one that the constructor reads at that place.
    TItemBytes& Text(const char* text) {
        CAccessKeyStr s;
        s = CStr(text);
        s.Flatten(&stream, 0);
        return *this;
    }
    TItemBytes& Name(const char* text) {
        CStr(text).Flatten(&stream, 0);
        return *this;
    }
    // Writing leaves the position at the end, where a reader would find no data. The stream stays
    // a member of this object, which must outlive the reading.
    TStream* Rewound() {
        stream.SetPos(0);
        return &stream;
    }
};

TEST_F(MenuItemTest, TwoSetupsInsertTheTitleAndShortcutOnce) {
    command->shortcut = "Ctrl+T";
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    item->Setup(false);
    ASSERT_EQ(site.entries.size(), 1u);
    EXPECT_EQ(site.inserts, 1);
    // The fixture named the command "Known", yet the entry reads "Title": the item shows the title
    // the command answers, not the name under which it is found.
    EXPECT_EQ(site.entries[0].text, "Title");
    EXPECT_EQ(site.entries[0].shortcut, "Ctrl+T");
    EXPECT_TRUE(site.entries[0].enabled);
    // RemoveSysItems takes the entry away; the next set-up makes it again.
    item->RemoveSysItems();
    EXPECT_TRUE(site.entries.empty());
    item->Setup(false);
    EXPECT_EQ(site.entries.size(), 1u);
}

TEST_F(MenuItemTest, ANameThatChangesIsRenewedAndAFixedTitleIsNeverAskedFor) {
    // The flag tells the item that the title may differ each time, and nameChanges makes the
    // command really answer a new one. Both are needed for the two texts below to differ.
    command->flags = kInfoNameChanges;
    command->nameChanges = true;
    {
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
        TRecordingMenuSite site;
        site.Take(item.Get());
        item->Setup(false);
        const std::string first = site.entries.at(0).text;
        item->Setup(false);
        EXPECT_NE(site.entries.at(0).text, first);
        EXPECT_EQ(site.textSets, 2); // at every set-up
    }
    // The first half has already asked for names, so the counter starts again here. The command
    // still says its name changes, which shows that a title given to the constructor wins over
    // that flag.
    command->nameQueries = 0;
    TempRef<CStr> title(new CStr("Fixed"));
    TempRef<CCommandMenuItem> fixed(new CCommandMenuItem(command, nullptr, title.Get(), 0));
    TRecordingMenuSite site;
    site.Take(fixed.Get());
    fixed->Setup(false);
    fixed->Setup(false);
    EXPECT_EQ(site.entries.at(0).text, "Fixed");
    EXPECT_EQ(command->nameQueries, 0);
    EXPECT_EQ(site.textSets, 0);
}

// The low byte picks the state, 1 giving 2 and 2 giving 3, and other values give 0. A set top bit
// forces 0. So 0x4001 has low byte 1 and a clear top bit and gives 2, while 0x8001 gives 0.
TEST_F(MenuItemTest, MarksBecomeCheckStates) {
    const struct {
        uint16_t mark;
        int16_t state;
    } cases[] = {{0, 0},      {1, 2},      {2, 3},      {3, 0},      {0x0101, 2},
                 {0x8001, 0}, {0x8002, 0}, {0x8000, 0}, {0x4001, 2}, {0x00FF, 0}};
    for (const auto& c : cases) {
        command->mark = c.mark;
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
        TRecordingMenuSite site;
        site.Take(item.Get());
        item->Setup(false);
        EXPECT_EQ(site.entries.at(0).mark, c.state) << "mark " << c.mark;
        // The free function is asked directly as well, so that the item and other callers of the
        // conversion cannot drift apart.
        EXPECT_EQ(CheckStateOfMark(c.mark), c.state);
    }
}

// One item goes through three set-ups, so a state remembered from its construction or its first
// set-up would fail here.
TEST_F(MenuItemTest, AvailabilityFollowsTheCommandAtEverySetup) {
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    EXPECT_TRUE(site.entries.at(0).enabled);
    EXPECT_TRUE(item->Available());
    // The selection changed and the command is no longer available.
    command->available = false;
    item->Setup(false);
    EXPECT_FALSE(site.entries.at(0).enabled);
    EXPECT_FALSE(item->Available());
    command->available = true;
    item->Setup(false);
    EXPECT_TRUE(site.entries.at(0).enabled);
}

TEST_F(MenuItemTest, PerformingFillsInTheStoredValueAndTheItemAsContext) {
    const TValue stored(kTypeInt32, static_cast<uintptr_t>(7));
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, &stored, 0));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    // As the menu handler does: a null value and the owner (here none).
    site.Choose(1, nullptr);
    // The null value was replaced by the stored 7 and the null context by the item itself, so a
    // command can tell which item was chosen.
    EXPECT_EQ(command->performs, 1);
    EXPECT_EQ(command->performedValue, 7);
    EXPECT_EQ(command->performedContext, static_cast<CObject*>(item.Get()));
    // A value and a context of its own go through unchanged.
    const TValue given(kTypeInt32, static_cast<uintptr_t>(9));
    CObject owner;
    item->Perform(&owner, &given, 3, 0x10);
    EXPECT_EQ(command->performedValue, 9);
    EXPECT_EQ(command->performedContext, &owner);
    EXPECT_EQ(command->performedItem, 3);
    // The command is reached through the element's command access.
    TempRef<ISorvexCommandAccess> access(
        static_cast<ISorvexCommandAccess*>(item->AcquireInterface(IID_ISorvexCommandAccess)));
    ASSERT_TRUE(access);
    EXPECT_EQ(access->Command(), command);
}

TEST_F(MenuItemTest, ItemsFromResourcesFindTheirCommandByTagOrName) {
    CMenu menu(nullptr, kMenuKindPullDown, 0, false);
    TItemBytes byTag;
    // The order is fixed: command tag, then value, then title. The two flags given to the
    // constructor announce the optional parts; without them the reader would not expect those
    // bytes.
    byTag.Tag(kKnownTag).Int(5).Text("Chosen");
    TempRef<CCommandMenuItem> tagged(
        new CCommandMenuItem(&menu, kItemResValue | kItemResTitle, byTag.Rewound()));
    EXPECT_EQ(tagged->ItemCommand(), command);
    ASSERT_TRUE(tagged->Value());
    EXPECT_EQ(tagged->Value()->GetInt32(), 5);
    ASSERT_TRUE(tagged->Title());
    EXPECT_EQ(tagged->Title()->ToUTF8(), "Chosen");

    TItemBytes byName;
    // The other constructor takes no flags. It reads a command name followed by a value, and
    // "Known" is the name the fixture gave its command.
    byName.Name("Known").Int(6);
    TempRef<CCommandMenuItem> named(new CCommandMenuItem(&menu, byName.Rewound()));
    EXPECT_EQ(named->ItemCommand(), command);
    ASSERT_TRUE(named->Value());
    EXPECT_EQ(named->Value()->GetInt32(), 6);
}

// Three failures with one result: a tag nobody has, a title that breaks off, and a stream without
// even a tag. The constructor does not throw, so one bad item cannot stop its caller.
TEST_F(MenuItemTest, AnUnknownOrDamagedItemHasNoCommandAndDoesNothing) {
    CMenu menu(nullptr, kMenuKindPullDown, 0, false);
    TItemBytes unknown;
    unknown.Tag(kUnknownTag);
    TItemBytes shortTitle;
    shortTitle.Tag(kKnownTag);
    const uint8_t half[] = {0x00};
    // One byte is less than a flattened title needs. The tag before it is a known one, so this
    // case shows that a failure in a later part also costs the item its command.
    shortTitle.stream.Write(1, half);
    TItemBytes empty;
    const struct {
        TItemBytes* bytes;
        uint16_t flags;
    } cases[] = {{&unknown, 0}, {&shortTitle, kItemResTitle}, {&empty, 0}};
    for (const auto& c : cases) {
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(&menu, c.flags, c.bytes->Rewound()));
        EXPECT_EQ(item->ItemCommand(), nullptr);
        EXPECT_FALSE(item->Available());
        TRecordingMenuSite site;
        site.Take(item.Get());
        item->Setup(false);
        EXPECT_TRUE(site.entries.empty());
        // Performing without a command answers 0 and raises no error; the counter after the loop
        // confirms that nothing reached the scripted command.
        EXPECT_EQ(item->Perform(nullptr, nullptr, 0, 0), 0);
    }
    EXPECT_EQ(command->performs, 0);
}

TEST_F(MenuItemTest, AStaticItemIsDisabledAfterEverySetup) {
    const CStr title("Heading");
    TempRef<CStaticMenuItem> item(new CStaticMenuItem(nullptr, &title));
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    ASSERT_EQ(site.entries.size(), 1u);
    EXPECT_EQ(site.entries[0].text, "Heading");
    EXPECT_FALSE(site.entries[0].enabled);
    // Whoever enables it, the next set-up greys it again, and it is inserted only once.
    site.EnableItem(TRecordingMenuSite::kCookie, 1, true);
    item->Setup(false);
    EXPECT_FALSE(site.entries[0].enabled);
    EXPECT_EQ(site.inserts, 1);
    EXPECT_FALSE(item->Available());
}

TEST_F(MenuItemTest, AViewItemWhoseTemplateCannotBeBuiltShowsNothing) {
    TItemBytes bytes;
    bytes.Tag(0x7FF027);
    // No template is provided for this tag, so the item ends up without a view. Set-up must then
    // return quietly and insert no entry.
    TempRef<CViewMenuItem> item(new CViewMenuItem(nullptr, bytes.Rewound()));
    EXPECT_EQ(item->View(), nullptr);
    TRecordingMenuSite site;
    site.Take(item.Get());
    item->Setup(false);
    EXPECT_TRUE(site.entries.empty());
}

// Both the site and the cookie must match before the item lets go. A late call from a site the
// item has already left would otherwise cut it off from its present one.
TEST_F(MenuItemTest, ClearSiteWithAnotherSiteOrCookieChangesNothing) {
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
    TRecordingMenuSite site, other;
    site.Take(item.Get());
    item->ClearSite(&other, TRecordingMenuSite::kCookie);
    EXPECT_EQ(item->Site(), &site);
    item->ClearSite(&site, TRecordingMenuSite::kCookie + 1);
    EXPECT_EQ(item->Site(), &site);
    item->Setup(false);
    EXPECT_EQ(site.entries.size(), 1u);
    item->ClearSite(&site, TRecordingMenuSite::kCookie);
    EXPECT_EQ(item->Site(), nullptr);
    EXPECT_EQ(item->Menu(), nullptr);
}

// A menu element whose set-up always fails.
class CFailingItem : public CMenuItem {
public:
    CFailingItem() : CMenuItem(nullptr, nullptr, 0) {}
    // Throws before inserting anything, so this element adds no entry to its menu.
    void Setup(bool) override { ThrowError(kStatusRefused); }
};

TEST_F(MenuItemTest, TheMenuKeepsEntriesAndDropsOneElementsFailure) {
    CObject owner;
    TempRef<CMenu> menu(new CMenu(&owner, kMenuKindPullDown, 0, false));
    TempRef<CFailingItem> failing(new CFailingItem);
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
    menu->InsertInOrder(failing.Get());
    menu->InsertInOrder(nullptr); // a separator
    menu->InsertInOrder(item.Get());
    // Three elements give two entries, since the failing one adds none. Element positions and
    // entry numbers therefore differ: the command item is element 3 but entry 2.
    menu->Setup(0);
    ASSERT_EQ(menu->EntryCount(), 2);
    EXPECT_EQ(menu->Entry(1)->kind, TMenuEntry::Kind::kSeparator);
    EXPECT_EQ(menu->Entry(2)->text.ToUTF8(), "Title");
    EXPECT_TRUE(menu->Available());
    // Choosing the entry performs the command for the menu's owner.
    EXPECT_TRUE(menu->PerformEntry(2));
    // The menu hands over its owner as the context, so the item does not put itself there as it
    // does for a null context.
    EXPECT_EQ(command->performedContext, &owner);
    // Entry 1 is the separator, which has nothing to perform and answers false.
    EXPECT_FALSE(menu->PerformEntry(1));
    // The element knows its place; DeleteAt takes it and its entries away.
    int32_t position = 0;
    TempRef<IVLUnknown> site(item->AcquireMenu(Sorvex::IID_ISorvexMenuElementSite, &position));
    EXPECT_TRUE(site);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(menu->DeleteAt(3), 2);
    EXPECT_EQ(item->Site(), nullptr);
    // The separator's entry is left; the command item's entry went together with its element.
    EXPECT_EQ(menu->EntryCount(), 1);
    EXPECT_ERROR_STATUS(menu->DeleteAt(5), kStatusElementIndex);
}

TEST_F(MenuItemTest, AMenuResourceBuildsItsElements) {
    TBufferStream bytes(64, true);
    // The count comes first, then a class tag before each element. Four are announced, and the
    // fourth cannot be made.
    bytes << int16_t{4} << kCStaticMenuItemClassTag;
    CStr("Static").Flatten(&bytes, 0);
    // Class tag 0 is a separator and carries no data. The command item follows with its 16-bit
    // flags, here 0 for neither value nor title, and its command tag.
    bytes << uint32_t{0} << kCCommandMenuItemClassTag << uint16_t{0} << kKnownTag;
    bytes << uint32_t{0x7FF0F2}; // nobody makes it: the reading is refused there
    bytes.SetPos(0);
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    EXPECT_ERROR_STATUS(menu->ReadElements(1, &bytes, TResSpec{}), kStatusMissing);
    ASSERT_EQ(menu->Count(), 3); // the elements read before stay
    menu->Setup(0);
    ASSERT_EQ(menu->EntryCount(), 3);
    EXPECT_EQ(menu->Entry(1)->text.ToUTF8(), "Static");
    EXPECT_FALSE(menu->Entry(1)->enabled);
    EXPECT_EQ(menu->Entry(2)->kind, TMenuEntry::Kind::kSeparator);
    EXPECT_EQ(menu->Entry(3)->text.ToUTF8(), "Title");
    EXPECT_TRUE(menu->PerformEntry(3));
    EXPECT_EQ(command->performs, 1);
}

} // namespace
