// The menu handler: its menu slots and command identifiers, the command road of a chosen entry,
// the batched redraws of the menu bar, the menus it makes as the menu service, and the menu
// extensions it applies to the menus of the bar.
#include "desktop/mdi/menu_handler.h"

#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/access_key_str.h"
#include "core/streams/stream_kinds.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/sub_menu_item.h"
#include "ui/views/windows/window.h"
#include "storage/documents/document.h"
#include "desktop/mdi/menu_palette.h"
#include "desktop/mdi/tear_off_outline.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "host/window/menus/menus.h"
#include "ui/application_frame/status_bar.h"
#include "ui/tests/menus/fake_custom_menu_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kBarGuid[] = "{11111111-2222-4333-8444-555555555555}";
constexpr char kTargetGuid[] = "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}";
constexpr char kMissingGuid[] = "{99999999-9999-4999-8999-999999999999}";
// The command tags lie 0x10 apart, and Order() in the extension tests turns a tag into a digit by
// dividing its distance from kFirstTag by 0x10. Changing the spacing changes those digits.
constexpr uint32_t kFirstTag = 0x7FF704;
constexpr uint32_t kSecondTag = 0x7FF714;
constexpr uint32_t kThirdTag = 0x7FF724;
constexpr uint32_t kNewTag = 0x7FF734;

// An entry's command: counts its performs, may throw, and notes its target.
class TCountingPerform final : public ICommandPerform {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown) && !(iid == IID_ICommandPerform)) return nullptr;
        AddRef();
        return this;
    }
    // The counters only count. The object lives on a test's stack, so Release deletes nothing, and
    // a count of 1 at the end means that every reference taken was given back.
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    int32_t Perform(CObject* context, const TValue* value, int16_t index, uint16_t how) override {
        ++performs;
        target = context;
        // The context's count is read during the call, so a test can tell whether the caller holds
        // an extra reference on the target while the command runs.
        targetRefsDuring = context ? context->RefCount() : 0;
        gotValue = value != nullptr;
        lastIndex = index;
        lastFlags = how;
        // The throw comes after the notes are taken, so a test of a failing command can still look
        // at target, flags and reference count.
        if (fails) ThrowError(kStatusBadParameter);
        return 0;
    }
    void GetHelpText(CObject*, const TValue*, int16_t, uint16_t, CStr*, CStr*) override {}

    int32_t refs = 1, performs = 0, targetRefsDuring = 0;
    CObject* target = nullptr;
    bool gotValue = false, fails = false;
    int16_t lastIndex = 0;
    uint16_t lastFlags = 0;
};

// A command of a tag that counts its performs.
class CTaggedCommand : public CCommand {
public:
    explicit CTaggedCommand(uint32_t tag) { SetCommandTag(tag); }
    int32_t Available(CObject*) override { return 1; }
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override { return 0; }
};

// A registry that is not there: it answers no interface.
class TAbsentRegistry final : public ISorvexServiceRegistry {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The counts are constant because the registry is a local of one test, and its lifetime does
    // not hang on references.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    IVLUnknown* AcquireService(const TGUID&, const TGUID&) override { return nullptr; }
    bool IsServiceRegistered(const TGUID&) override { return false; }
    void RegisterService(const TGUID&, IVLUnknown*) override {}
    bool UnregisterService(const TGUID&, IVLUnknown*) override { return false; }
    int32_t Reserved(uint32_t, uint32_t, uint32_t) override { return 0; }
};

class MenuHandlerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        handler = new CMenuHandler;
        list = new CCommandList;
        // Each command's TempRef ends with its loop pass. From then on the list is what keeps the
        // command, and tests look it up there by its tag.
        for (uint32_t tag : {kFirstTag, kSecondTag, kThirdTag, kNewTag}) {
            TempRef<CTaggedCommand> command(new CTaggedCommand(tag));
            list->AddCommand(command.Get());
        }
        // The list is global to the program, so the one in place is remembered and put back in
        // TearDown before this fixture's list is released.
        previousList = ApplicationCommandList();
        SetApplicationCommandList(list);
    }
    void TearDown() override {
        SetApplicationCommandList(previousList);
        list->Release();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        // The handler is taken out of the registry before the fixture drops its own reference. The
        // check that follows expects the global handler to be gone by then, so a reference still
        // held elsewhere shows up here.
        registry->UnregisterService(kMenuServiceIdentity, static_cast<ICObject*>(handler));
        handler->Release();
        EXPECT_EQ(gMenuHandler, nullptr);
        KernelTest::TearDown();
    }
    CMenuHandler* handler = nullptr;
    CCommandList* list = nullptr;
    CCommandList* previousList = nullptr;
};

// The Window menu names each window by its document, and the windows of one document (a layout
// and its master pages) by their titles, so that no two entries read the same.
TEST_F(MenuHandlerTest, TheWindowMenuTellsTheWindowsOfOneDocumentApart) {
    struct TShown {
        const char* title;
        // Counted from 1 into the documents made for each case: 2 means documents[1], which is
        // named "Plan".
        int document; // 0: none
    };
    const struct {
        std::vector<TShown> windows;
        std::vector<std::u16string> names;
    } cases[] = {
        {{{"Notes", 1}, {"Plan: Layout 1", 2}}, {u"Notes", u"Plan"}},
        {{{"Notes", 1}, {"Plan: Layout 1", 2}, {"Plan: Master Pages 1", 2}},
         {u"Notes", u"Plan: Layout 1", u"Plan: Master Pages 1"}},
        {{{"Inventory", 0}, {"Plan: Layout 1", 2}}, {u"Inventory", u"Plan"}},
    };
    for (const auto& c : cases) {
        // Declared before the windows, so the documents are destroyed after them when a case ends.
        std::vector<TempRef<CDocument>> documents;
        for (const char16_t* name : {u"Notes", u"Plan"}) {
            documents.emplace_back(new CDocument(nullptr, false));
            documents.back()->ChangeName(name);
        }
        std::vector<TempRef<CWindow>> held;
        std::vector<CWindow*> windows;
        for (const TShown& shown : c.windows) {
            held.emplace_back(new CWindow(nullptr, 80));
            TempRef<CStr> title(CStr::Create(shown.title));
            held.back()->SetTitle(*title.Get());
            if (shown.document) held.back()->SetWindowData(documents[shown.document - 1].Get());
            windows.push_back(held.back().Get());
        }
        // In the first case "Plan" has one window and is listed by its document name. In the
        // second it has two, so both show their titles while "Notes" keeps its name. A window
        // without a document falls back to its title.
        EXPECT_EQ(WindowMenuNames(windows), c.names) << c.windows.back().title;
        // The windows are parted from their documents while both still exist, before the TempRefs
        // of this case let go.
        for (CWindow* window : windows)
            window->SetWindowData(nullptr);
    }
}

TEST_F(MenuHandlerTest, ARemovedMenusSlotGoesToTheNextMenu) {
    TempRef<CMenu> a(new CMenu(nullptr, 2, 0, false)), b(new CMenu(nullptr, 2, 0, false)),
        c(new CMenu(nullptr, 2, 0, false)), d(new CMenu(nullptr, 2, 0, false));
    EXPECT_EQ(handler->AddMenu(a.Get()), 1);
    EXPECT_EQ(handler->AddMenu(b.Get()), 2);
    EXPECT_EQ(handler->AddMenu(c.Get()), 3);
    // Slots do not move up when one falls free: with 2 empty, c stays at 3 and d fills the gap. A
    // search that finds nothing answers 0, which is why slots count from 1.
    handler->RemoveMenu(b.Get());
    EXPECT_EQ(handler->FindMenuSlot(b.Get(), false), 0);
    EXPECT_EQ(handler->AddMenu(d.Get()), 2);
    EXPECT_EQ(handler->FindMenuSlot(c.Get(), false), 3);
    for (CMenu* m : {a.Get(), c.Get(), d.Get()})
        handler->RemoveMenu(m);
}

TEST_F(MenuHandlerTest, FreedIdentifiersComeBackLastFreedFirst) {
    TCountingPerform perform;
    // Identifiers count from 1 as well, which leaves 0 to mean no entry.
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(handler->AddItemCommand(nullptr, &perform, nullptr, 0), k);
    // Freeing 5 and then 3 makes 3 the next one out, then 5, and only then the new identifier 7.
    // If the second removal of 3 were counted, 3 would be handed out twice and two entries would
    // share one identifier.
    handler->RemoveItemCommand(5);
    handler->RemoveItemCommand(3);
    handler->RemoveItemCommand(3); // already free: nothing
    handler->RemoveItemCommand(0);
    handler->RemoveItemCommand(99);
    EXPECT_EQ(handler->AddItemCommand(nullptr, &perform, nullptr, 0), 3);
    EXPECT_EQ(handler->AddItemCommand(nullptr, &perform, nullptr, 0), 5);
    EXPECT_EQ(handler->AddItemCommand(nullptr, &perform, nullptr, 0), 7);
    for (int16_t k = 1; k <= 7; ++k)
        handler->RemoveItemCommand(k);
    EXPECT_EQ(perform.refs, 1); // every entry let its reference go
}

TEST_F(MenuHandlerTest, ASelectionThatNamesNoEntryPerformsNothing) {
    TCountingPerform perform;
    handler->AddItemCommand(nullptr, &perform, nullptr, 4);
    handler->AddItemCommand(nullptr, &perform, nullptr, 0);
    handler->RemoveItemCommand(2);
    // In turn: no entry, a negative number, one past the two entries made, and an entry already
    // removed. Identifier 1 is tried afterwards to show that a live entry in the same table still
    // performs.
    for (int16_t id : {int16_t{0}, int16_t{-1}, int16_t{3}, int16_t{2}})
        handler->MenuSelection(id);
    EXPECT_EQ(perform.performs, 0);
    handler->MenuSelection(1);
    EXPECT_EQ(perform.performs, 1);
    EXPECT_FALSE(perform.gotValue);
    // The index is the 4 given to AddItemCommand. The flags are 0x10 for an entry added without a
    // menu, while a control's menu gives 0x40 in a later test.
    EXPECT_EQ(perform.lastIndex, 4);
    EXPECT_EQ(perform.lastFlags, 0x10);
    handler->RemoveItemCommand(1);
}

TEST_F(MenuHandlerTest, OnlyAMenusOwnCommandsTakeTheMenuRoad) {
    // The arguments are those of a command message: the identifier in the low word of the first, a
    // notification code in its high word, and a control's window in the second. Only an identifier
    // with the other two at zero counts as a menu entry.
    EXPECT_TRUE(IsMenuEntryCommand(5, 0));
    EXPECT_FALSE(IsMenuEntryCommand(0x8001, 0));         // the frame's own
    EXPECT_FALSE(IsMenuEntryCommand(5, 0x1234));         // a control's notification
    EXPECT_FALSE(IsMenuEntryCommand((1u << 16) | 5, 0)); // a notification code
}

TEST_F(MenuHandlerTest, ThreeRedrawsInOneChangeDrawOnceAtItsEnd) {
    const int32_t before = handler->DrawCount();
    // Changes nest. The first End leaves one level open and must not draw, the second closes the
    // outermost level and draws once for all three requests. Outside a change a request draws at
    // once.
    handler->BeginMenubarChange();
    handler->BeginMenubarChange();
    for (int k = 0; k < 3; ++k)
        handler->DrawMenubar();
    handler->EndMenubarChange();
    EXPECT_EQ(handler->DrawCount(), before);
    handler->EndMenubarChange();
    EXPECT_EQ(handler->DrawCount(), before + 1);
    handler->DrawMenubar();
    EXPECT_EQ(handler->DrawCount(), before + 2);
}

TEST_F(MenuHandlerTest, TheMenuServiceMakesKindsAboveThreeAsKindThree) {
    TempRef<IVLUnknown> made(handler->CreateMenu(7, IID_ICObject));
    ASSERT_NE(made.Get(), nullptr);
    // The service hands back an interface, so the test goes through BaseObject to the object
    // behind it and checks its class before casting down to CMenu.
    CObject* base = static_cast<ICObject*>(made.Get())->BaseObject();
    ASSERT_TRUE(CObject::IsA(base, kCMenuClassTag));
    EXPECT_EQ(static_cast<CMenu*>(base)->Kind(), kMenuKindSubMenu);
    TempRef<IVLUnknown> bar(handler->CreateMenu(1, IID_ICObject));
    EXPECT_EQ(static_cast<CMenu*>(static_cast<ICObject*>(bar.Get())->BaseObject())->Kind(),
              kMenuKindBar);
}

TEST_F(MenuHandlerTest, WithoutAServiceRegistryNoHandlerIsMade) {
    TAbsentRegistry absent;
    ISorvexServiceRegistry* program = ExchangeSorvexServiceRegistry(&absent);
    EXPECT_ERROR_STATUS(TempRef<CMenuHandler>(new CMenuHandler), kStatusMissing);
    ExchangeSorvexServiceRegistry(program);
    gMenuHandler = handler; // the refused one did not stay
}

TEST_F(MenuHandlerTest, AFailingPerformReachesTheCallerWithTheOwnerReleased) {
    TempRef<CObject> owner(new CObject(nullptr));
    // The last argument makes this a control's menu, which is what turns the flags of the perform
    // into 0x40 below.
    TempRef<CMenu> menu(new CMenu(owner.Get(), kMenuKindPullDown, 0, true));
    TCountingPerform perform;
    perform.fails = true;
    const int16_t id = handler->AddItemCommand(menu.Get(), &perform, nullptr, 0);
    // Counted after the entry is made, so that whatever the menu and the entry hold is already in
    // the number. The perform must then see exactly one more, and the count must be back here
    // after the throw.
    const int32_t refs = owner->RefCount();
    EXPECT_ERROR_STATUS(handler->MenuSelection(id), kStatusBadParameter);
    EXPECT_EQ(perform.target, owner.Get());
    EXPECT_EQ(perform.targetRefsDuring, refs + 1);
    EXPECT_EQ(perform.lastFlags, 0x40); // a control's menu
    EXPECT_EQ(owner->RefCount(), refs);
    // A failed perform leaves its entry in the table, so it is removed here before the command on
    // the stack goes out of scope.
    handler->RemoveItemCommand(id);
}

TEST_F(MenuHandlerTest, ProgramDrawnEntriesMeasureDrawAndGetIdleCallsWhileTheyAskForThem) {
    TFakeCustomMenuItem item;
    // The item data carries a pointer to the interface. The cast to ICustomMenuItem comes first
    // because a base can lie at another address than the whole object, and the handler gets
    // nothing but the number.
    const auto data =
        reinterpret_cast<uintptr_t>(static_cast<Sorvex::Win::ICustomMenuItem*>(&item));
    MEASUREITEMSTRUCT measure;
    measure.CtlType = kODTMenu;
    measure.itemData = data;
    LRESULT result = 0;
    EXPECT_TRUE(
        handler->MenuMessage(kWMMeasureItem, 0, reinterpret_cast<LPARAM>(&measure), &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(measure.itemWidth, 40u);
    // A control's item (an identifier, or no menu item) is left to the control; a menu item
    // without a handler is taken but asks nobody.
    EXPECT_FALSE(
        handler->MenuMessage(kWMMeasureItem, 5, reinterpret_cast<LPARAM>(&measure), &result));
    measure.CtlType = kODTButton;
    EXPECT_FALSE(
        handler->MenuMessage(kWMMeasureItem, 0, reinterpret_cast<LPARAM>(&measure), &result));
    measure.CtlType = kODTMenu;
    measure.itemData = 0;
    EXPECT_TRUE(
        handler->MenuMessage(kWMMeasureItem, 0, reinterpret_cast<LPARAM>(&measure), &result));

    DRAWITEMSTRUCT draw;
    draw.CtlType = kODTMenu;
    draw.itemData = data;
    // No idle calls before the item asks for them.
    EXPECT_FALSE(handler->MenuMessage(kWMEnterIdle, 0, 0, &result));
    item.drawFlags = kCustomItemWantsIdle;
    EXPECT_TRUE(handler->MenuMessage(kWMDrawItem, 0, reinterpret_cast<LPARAM>(&draw), &result));
    EXPECT_EQ(handler->TrackingItem(), static_cast<Sorvex::Win::ICustomMenuItem*>(&item));
    // While the item is tracked the handler holds a reference to it, the second beside the test's
    // own.
    EXPECT_EQ(item.refs, 2);
    EXPECT_TRUE(handler->MenuMessage(kWMEnterIdle, 0, 0, &result));
    EXPECT_TRUE(handler->MenuMessage(kWMEnterIdle, 0, 0, &result));
    // The answer to a draw decides about idle calls each time: this one ends the tracking, so the
    // next idle message is not taken.
    item.drawFlags = kCustomItemStopsIdle;
    EXPECT_TRUE(handler->MenuMessage(kWMDrawItem, 0, reinterpret_cast<LPARAM>(&draw), &result));
    EXPECT_EQ(handler->TrackingItem(), nullptr);
    EXPECT_FALSE(handler->MenuMessage(kWMEnterIdle, 0, 0, &result));
    // Asked again, the end of the menu loop tells it and drops it.
    item.drawFlags = kCustomItemWantsIdle;
    handler->MenuMessage(kWMDrawItem, 0, reinterpret_cast<LPARAM>(&draw), &result);
    // The end of the loop is passed on although the handler acts on it: the answer is false, yet
    // the item hears of the end and is dropped.
    EXPECT_FALSE(handler->MenuMessage(kWMExitMenuLoop, 0, 0, &result));
    EXPECT_EQ(handler->TrackingItem(), nullptr);
    // One letter for each call that reached the item: measure, draw, two idles, the draw that
    // stops them, the draw that asks again, and the end. The messages that were refused or carried
    // no item data left no letter.
    EXPECT_EQ(item.log, "mdiiddE");
    EXPECT_EQ(item.refs, 1);
}

// An entry's command with a help text that tells its value index.
class THelpfulPerform final : public ICommandPerform {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override { return 0; }
    void GetHelpText(CObject* context, const TValue*, int16_t index, uint16_t flags, CStr* text,
                     CStr* second) override {
        target = context;
        lastFlags = flags;
        secondGiven = second != nullptr;
        // The index goes into the text, so what the status bar shows tells which entry was asked
        // and with which value.
        if (text) *text = CStr(("Help " + std::to_string(index)).c_str());
    }
    int32_t refs = 1;
    CObject* target = nullptr;
    uint16_t lastFlags = 0;
    // Starts as true so that finding it false proves GetHelpText was called and given no second
    // string.
    bool secondGiven = true;
};

TEST_F(MenuHandlerTest, TheSelectedEntrysHelpTextGoesToTheStatusBarAndAnythingElseClearsIt) {
    TempRef<CStatusbar> bar(new CStatusbar(nullptr, nullptr));
    handler->SetHelpStatusbar(bar.Get());
    TempRef<CObject> owner(new CObject(nullptr));
    TempRef<CMenu> menu(new CMenu(owner.Get(), kMenuKindPullDown, 0, false));
    THelpfulPerform perform;
    const int16_t id = handler->AddItemCommand(menu.Get(), &perform, nullptr, 4);
    // This entry is made only to be freed, which gives an identifier that lies within the table
    // but names nothing.
    const int16_t freed = handler->AddItemCommand(menu.Get(), &perform, nullptr, 5);
    handler->RemoveItemCommand(freed);
    // The message needs a menu handle that is not null, since a null one is a case of its own
    // below. If the menu has no native handle yet, a bare popup takes its place, and only that one
    // is destroyed at the end.
    const LPARAM native =
        reinterpret_cast<LPARAM>(menu->NativeMenu() ? menu->NativeMenu() : CreatePopupMenu());
    const auto select = [&](WPARAM wParam, LPARAM lParam) {
        // The bar is given a known text before each message. A handler that ignored the message
        // would leave "before" there, which matches neither the help text nor the empty answer of
        // a cleared bar.
        bar->SetText(nullptr, 0);
        CStr before("before");
        bar->SetText(&before, 0);
        handler->MenuMessage(kWMMenuSelect, wParam, lParam, nullptr);
        return bar->Text() && bar->Shown() ? bar->Text()->ToUTF8() : std::string();
    };
    // A menu-select message packs the identifier into the low word and the menu flags into the
    // high word, hence the shift by 16.
    EXPECT_EQ(select(static_cast<WPARAM>(id) | (WPARAM{kMFHilite} << 16), native), "Help 4");
    EXPECT_EQ(perform.target, owner.Get());
    EXPECT_EQ(perform.lastFlags, 0x10);
    EXPECT_FALSE(perform.secondGiven);
    struct TCase {
        const char* what;
        WPARAM wParam;
        LPARAM lParam;
    };
    const TCase cleared[] = {
        {"a pull-down", static_cast<WPARAM>(id) | (WPARAM{kMFPopup} << 16), native},
        {"the system menu", static_cast<WPARAM>(id) | (WPARAM{kMFSysMenu} << 16), native},
        {"the menu closing", kMenuClosedSelect, 0},
        {"no menu", static_cast<WPARAM>(id), 0},
        {"identifier 0", 0, native},
        {"past the table", static_cast<WPARAM>(handler->CommandCount() + 1), native},
        {"a freed identifier", static_cast<WPARAM>(freed), native},
    };
    // The freed identifier has to clear the bar too: a help text there would be "Help 5", from an
    // entry that is gone.
    for (const TCase& c : cleared)
        EXPECT_EQ(select(c.wParam, c.lParam), "") << c.what;
    handler->RemoveItemCommand(id);
    if (!menu->NativeMenu()) DestroyMenu(reinterpret_cast<HMENU>(native));
    // The handler is parted from the status bar before the test drops its own reference to it.
    handler->SetHelpStatusbar(nullptr);
}

// A command that counts its performs.
class CCountedCommand : public CCommand {
public:
    explicit CCountedCommand(uint32_t tag) { SetCommandTag(tag); }
    int32_t Available(CObject*) override { return 1; }
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
        ++performs;
        return 0;
    }
    int32_t performs = 0;
};

TEST_F(MenuHandlerTest, APullDownDraggedOutOfTheMenuOpensItsPaletteWhereItIsLetGo) {
    // The tag belongs to the pull-down, and the palette is later found by it. It differs from the
    // tags of the fixture's commands and from that of the counted command.
    constexpr uint32_t kTearOffTag = 0x7FF744;
    TempRef<CCountedCommand> command(new CCountedCommand(kNewTag + 0x100));
    command->SetCommandName(CStr("Tally"));
    list->AddCommand(command.Get());
    TempRef<CMenu> pullDown(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    pullDown->SetCommandTag(kTearOffTag);
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command.Get(), nullptr, 0));
    pullDown->InsertElementBefore(1, item.Get());
    // Setup comes before the bar is built, because the bar takes in the native handle of each
    // pull-down.
    pullDown->Setup(0);
    TempRef<CMenu> plain(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TempRef<CCommandMenuItem> other(new CCommandMenuItem(command.Get(), nullptr, 0));
    plain->InsertElementBefore(1, other.Get());
    plain->Setup(0);
    // The bar that holds both pull-downs, titled "&Tools" and "Plain".
    HMENU bar = CreateMenu();
    AppendMenuW(bar, kMFPopup, reinterpret_cast<uintptr_t>(pullDown->NativeMenu()), u"&Tools");
    AppendMenuW(bar, kMFPopup, reinterpret_cast<uintptr_t>(plain->NativeMenu()), u"Plain");
    const auto barParam = reinterpret_cast<LPARAM>(bar);
    // For an entry that opens a pull-down, the low word of the message is its position in the bar
    // and not an identifier. So 0 with these flags is "&Tools" and 1 is "Plain".
    const WPARAM title = WPARAM{kMFPopup | kMFHilite} << 16;
    const auto press = [](bool down) { NoteHostKeyInput(kVKLButton, down, false); };
    // The handler gets no coordinates with an idle message, so the cursor is moved first and the
    // outline follows from where it stands.
    const auto idle = [&](int32_t x, int32_t y) {
        SetCursorPos(x, y);
        handler->MenuMessage(kWMEnterIdle, 0, 0, nullptr);
    };

    // A pull-down without a command tag cannot be torn off.
    handler->MenuMessage(kWMMenuSelect, 1 | title, barParam, nullptr);
    EXPECT_EQ(handler->TearOffMenu(), nullptr);
    handler->MenuMessage(kWMMenuSelect, 0 | title, barParam, nullptr);
    EXPECT_EQ(handler->TearOffMenu(), pullDown.Get());
    idle(300, 200); // the button is up: no outline
    EXPECT_FALSE(handler->OutlineShown());
    press(true);
    idle(300, 200);
    ASSERT_TRUE(handler->OutlineShown());
    const SIZE size = MenuPalette::SizeFor(pullDown.Get());
    idle(320, 240);
    RECT outline = handler->Outline();
    // The outline hangs from the pointer, centred across and with its top at the pointer's height.
    // A width of 120 would put the left edge at 320 - 60 = 260.
    EXPECT_EQ(outline.left, 320 - size.cx / 2);
    EXPECT_EQ(outline.top, 240);
    EXPECT_EQ(outline.right - outline.left, size.cx);
    EXPECT_EQ(outline.bottom - outline.top, size.cy);
    // The dotted outline is shown there: four thin edge windows that take no pointer.
    ASSERT_TRUE(TearOffOutline::Shown());
    // Top, bottom, left and right, each one pixel thick. The right and bottom of a RECT lie just
    // outside it, so the lower edge begins at bottom - 1.
    const RECT edges[] = {{outline.left, outline.top, outline.right, outline.top + 1},
                          {outline.left, outline.bottom - 1, outline.right, outline.bottom},
                          {outline.left, outline.top, outline.left + 1, outline.bottom},
                          {outline.right - 1, outline.top, outline.right, outline.bottom}};
    for (int32_t k = 0; k < 4; ++k) {
        HWND edge = TearOffOutline::Edge(k);
        ASSERT_NE(edge, nullptr);
        EXPECT_TRUE(IsWindowVisible(edge));
        RECT at{};
        GetWindowRect(edge, &at);
        EXPECT_EQ(at.left, edges[k].left) << k;
        EXPECT_EQ(at.top, edges[k].top) << k;
        EXPECT_EQ(at.right, edges[k].right) << k;
        EXPECT_EQ(at.bottom, edges[k].bottom) << k;
        // A hit test at the corner must find some other window, or the outline under the pointer
        // would catch the input meant for what lies beneath.
        EXPECT_NE(WindowFromPoint(POINT{at.left, at.top}), edge);
    }
    // Selecting an entry ends the drag; the menu closing with the button still down opens
    // nothing.
    handler->MenuMessage(kWMMenuSelect, 1, reinterpret_cast<LPARAM>(pullDown->NativeMenu()),
                         nullptr);
    // The message before this had no popup flag, so its 1 named an entry inside the pull-down.
    // That forgets the tracked menu and takes the edge windows away, not merely out of sight.
    EXPECT_EQ(handler->TearOffMenu(), nullptr);
    EXPECT_FALSE(handler->OutlineShown());
    EXPECT_FALSE(TearOffOutline::Shown());
    EXPECT_EQ(TearOffOutline::Edge(0), nullptr);
    // The button is still down from the earlier press. The drag starts again and the menu loop
    // ends without a release, as when the menu is cancelled.
    handler->MenuMessage(kWMMenuSelect, 0 | title, barParam, nullptr);
    idle(320, 240);
    handler->MenuMessage(kWMExitMenuLoop, 0, 0, nullptr);
    EXPECT_EQ(MenuPalette::Find(kTearOffTag), nullptr);
    EXPECT_EQ(handler->TearOffMenu(), nullptr);

    // Let go outside the menu: the palette lists the entry where the outline was.
    handler->MenuMessage(kWMMenuSelect, 0 | title, barParam, nullptr);
    idle(320, 240);
    // The outline is read while the drag is still on, since the end of the menu loop takes it away
    // and the palette's place is compared with it.
    outline = handler->Outline();
    // The release must come before the end of the menu loop. This one step is all that separates
    // this run from the one above, which opened no palette.
    press(false);
    handler->MenuMessage(kWMExitMenuLoop, 0, 0, nullptr);
    EXPECT_FALSE(TearOffOutline::Shown());
    HWND palette = MenuPalette::Find(kTearOffTag);
    ASSERT_NE(palette, nullptr);
    RECT placed{};
    GetWindowRect(palette, &placed);
    EXPECT_EQ(placed.left, outline.left);
    EXPECT_EQ(placed.top, outline.top);
    char16_t caption[32] = {};
    GetWindowTextW(palette, caption, 32);
    // The caption is the title of the bar's entry without its access-key mark: "&Tools" becomes
    // "Tools".
    EXPECT_EQ(std::u16string(caption), u"Tools");
    HWND rows = MenuPalette::List(palette);
    ASSERT_EQ(SendMessageW(rows, kLBGetCount, 0, 0), 1);
    // Rows count from 0 and menu entries from 1, so row 0 is entry 1. A row past the end answers
    // 0, which is no entry.
    EXPECT_EQ(MenuPalette::EntryOfRow(palette, 0), 1);
    EXPECT_EQ(MenuPalette::EntryOfRow(palette, 1), 0);
    // Choosing the row performs the entry's command.
    SendMessageW(rows, kLBSetCurSel, 0, 0);
    SendMessageW(palette, kWMCommand, WPARAM{1} | (WPARAM{kLBNSelChange} << 16),
                 reinterpret_cast<LPARAM>(rows));
    EXPECT_EQ(command->performs, 1);

    const int32_t refs = pullDown->RefCount();
    MenuPalette::CloseAll();
    EXPECT_EQ(MenuPalette::Find(kTearOffTag), nullptr);
    // The palette holds one reference to the pull-down while it is open, and closing it gives back
    // exactly that one.
    EXPECT_EQ(pullDown->RefCount(), refs - 1);
    // DestroyMenu also destroys the pull-downs still attached, and those belong to the CMenu
    // objects. They are detached first, the later position before the earlier so that the numbers
    // do not shift.
    RemoveMenu(bar, 1, kMFByPosition);
    RemoveMenu(bar, 0, kMFByPosition);
    DestroyMenu(bar);
    // The button state belongs to the host and not to this test, so it is reset for the tests that
    // follow.
    ResetHostKeyboardState();
}

TEST_F(MenuHandlerTest, AMenuEntryReachesItsCommandThroughItsIdentifier) {
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TempRef<CCommand> command(list->LookupCommandObject(kFirstTag));
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command.Get(), nullptr, 0));
    menu->InsertElementBefore(1, item.Get());
    menu->Setup(0);
    ASSERT_EQ(menu->SysCount(), 1);
    // The native menu counts positions from 0, the menu object its elements from 1, so both lines
    // speak of the same entry.
    const uint32_t id = GetMenuItemID(menu->NativeMenu(), 0);
    ASSERT_GE(id, 1u);
    EXPECT_EQ(handler->FindSysMenu(menu->NativeMenu()), menu.Get());
    // Deleting the element gives its identifier back.
    menu->DeleteAt(1);
    TCountingPerform perform;
    // The last identifier freed is the first handed out again, so getting the same number here
    // proves that the deletion gave it back.
    EXPECT_EQ(handler->AddItemCommand(nullptr, &perform, nullptr, 0), static_cast<int16_t>(id));
    handler->RemoveItemCommand(static_cast<int16_t>(id));
}

// ---- menu extensions ----

struct TExtensionBytes {
    TBufferStream stream{512, true};
    // There is room for one open target only: each Target must be closed by its End before the
    // next one begins.
    int32_t lengthAt = 0;
    TExtensionBytes& Guid(const char* g) {
        // Writes a fixed number of bytes and no terminator, so the text passed must be at least
        // kMenuIdentityLength long.
        stream.Write(kMenuIdentityLength, g);
        return *this;
    }
    TExtensionBytes& I16(int16_t v) {
        stream << v;
        return *this;
    }
    TExtensionBytes& U32(uint32_t v) {
        stream << v;
        return *this;
    }
    TExtensionBytes& Byte(int v) {
        const auto b = static_cast<uint8_t>(v);
        stream.Write(1, &b);
        return *this;
    }
    TExtensionBytes& Text(const char* text) {
        CAccessKeyStr s;
        s = CStr(text);
        s.Flatten(&stream, 0);
        return *this;
    }
    TExtensionBytes& Item(uint32_t tag, const char* title) {
        stream << kCCommandMenuItemClassTag << uint16_t{4} << tag;
        return Text(title);
    }
    // A target block: its length is filled in by End.
    TExtensionBytes& Target(const char* g) {
        Guid(g);
        lengthAt = stream.GetPos();
        // A zero holds the place of the length until End knows how much followed.
        return I16(0);
    }
    TExtensionBytes& End() {
        const int32_t here = stream.GetPos();
        stream.SetPos(lengthAt);
        // The length leaves out its own two bytes. A target with a single rule of opcode 2 holds a
        // two-byte count, the opcode and the operand: here - lengthAt is 6, and 4 is written.
        stream << static_cast<int16_t>(here - lengthAt - 2);
        // Back to the end, or the next write would land on top of the block just closed.
        stream.SetPos(here);
        return *this;
    }
};

class MenuExtensionTest : public MenuHandlerTest {
protected:
    // A bar whose pull-down (identity kTargetGuid) holds three command items.
    void SetUp() override {
        MenuHandlerTest::SetUp();
        bar = new CMenu(nullptr, kMenuKindBar, 0, false);
        TExtensionBytes pullDown;
        pullDown.I16(100).I16(0).Text("&Target");
        pullDown.stream << uint16_t{0} << uint32_t{0};
        pullDown.Guid(kTargetGuid).I16(3);
        pullDown.Item(kFirstTag, "First").Item(kSecondTag, "Second").Item(kThirdTag, "Third");
        // Reading starts at the stream's current position, so it is rewound after being filled.
        pullDown.stream.SetPos(0);
        bar->AddAutoMenu(&pullDown.stream, TResSpec{});
    }
    void TearDown() override {
        // The bar goes first, while the handler that the base class tears down is still there.
        bar->Release();
        MenuHandlerTest::TearDown();
    }
    // The pull-down is the bar's first element. The pointer is borrowed from the bar and is good
    // only as long as the bar is.
    CMenu* Target() { return static_cast<CSubMenuItem*>(bar->ItemObj(1))->SubMenu(); }
    // The command tags of the target's elements in order, the new one as 'N'.
    std::string Order() {
        std::string order;
        CMenu* target = Target();
        for (int32_t k = 1; k <= target->Count(); ++k) {
            const uint32_t tag = target->ItemObj(k)->ItemCommand()->CommandTag();
            // For kSecondTag the distance is 0x10, which gives 1 and so the digit '2'. An
            // untouched target reads "123".
            order += tag == kNewTag ? 'N' : static_cast<char>('1' + (tag - kFirstTag) / 0x10);
        }
        return order;
    }
    // An extension's head: where its elements are (filled in by Finish) and the target count.
    static void Elements(TExtensionBytes& bytes, int16_t targets) { bytes.I16(0).I16(targets); }
    // The elements (one item of kNewTag) after the targets, their place in the head.
    static void Finish(TExtensionBytes& bytes) {
        // The position is taken before the elements are written, then stored over the zero at the
        // start of the head. The last rewind leaves the stream ready for ExtendMenus.
        const auto at = static_cast<int16_t>(bytes.stream.GetPos());
        bytes.I16(1).Item(kNewTag, "New");
        bytes.stream.SetPos(0);
        bytes.stream << at;
        bytes.stream.SetPos(0);
    }
    CMenu* bar = nullptr;
};

TEST_F(MenuExtensionTest, RulesOfTheCommandsPlaceAndOfTheEndGiveTheIndex) {
    struct TCase {
        uint8_t opcode;
        int8_t operand;
        const char* order;
    } cases[] = {
        {0, 1, "12N3"},  // right after the second
        {0, -1, "1N23"}, // right before it
        {0, -2, "12N3"}, // right after it
        {2, 1, "123N"},  // after the last
        {2, 2, "12N3"},  // before the last
        {1, 1, "N123"},  // at an index
    };
    for (const TCase& c : cases) {
        // Each case needs the untouched three entries, as an extension changes the menu for good.
        // The fixture's own TearDown at the end of the test then matches the last SetUp made here.
        TearDown();
        SetUp();
        TExtensionBytes bytes;
        Elements(bytes, 1);
        bytes.Target(kTargetGuid).I16(1).Byte(c.opcode).Byte(c.operand);
        // Only opcode 0 places by a command and so carries a tag. For the others these four bytes
        // would be read as something else.
        if (c.opcode == 0) bytes.U32(kSecondTag);
        bytes.End();
        Finish(bytes);
        EXPECT_TRUE(CMenuHandler::ExtendMenus(bar, &bytes.stream, TResSpec{}));
        EXPECT_EQ(Order(), c.order) << int(c.opcode) << " " << int(c.operand);
    }
}

TEST_F(MenuExtensionTest, AMissingMenuOrRulesThatNeverApplyAreSkipped) {
    TExtensionBytes bytes;
    Elements(bytes, 2);
    // This rule would apply in a menu that exists. The block's length is what lets the reader step
    // over it to the next target.
    bytes.Target(kMissingGuid).I16(1).Byte(1).Byte(1).End();
    // d = 0 and a tag nobody has never apply; rule 3 never does.
    bytes.Target(kTargetGuid).I16(3).Byte(0).Byte(0).U32(kSecondTag).Byte(0).Byte(1).U32(kNewTag);
    bytes.Byte(3).Byte(0).I16(1).End();
    Finish(bytes);
    // With no place found in either target the call answers false without an error, and the new
    // element is not put in at some default place.
    EXPECT_FALSE(CMenuHandler::ExtendMenus(bar, &bytes.stream, TResSpec{}));
    EXPECT_EQ(Order(), "123");
}

TEST_F(MenuExtensionTest, OnceTheFirstTargetAppliesTheSecondIsNeverRead) {
    TExtensionBytes bytes;
    Elements(bytes, 2);
    bytes.Target(kTargetGuid).I16(1).Byte(2).Byte(1).End();
    // The second target is damaged: reading it would be refused.
    bytes.Guid("not a guid at all, not even close....").I16(0);
    Finish(bytes);
    // The answer true also shows that nothing was thrown, so the walk ended with the target that
    // took the element.
    EXPECT_TRUE(CMenuHandler::ExtendMenus(bar, &bytes.stream, TResSpec{}));
    EXPECT_EQ(Order(), "123N");
}

} // namespace
