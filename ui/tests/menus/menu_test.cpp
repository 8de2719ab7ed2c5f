// The menu on its native menu: the element site's positions, separators, shortcut texts, marks
// and the menu bar's shift while a document window is maximised; sub-menu items with their
// milieu and the hide-when-empty flag; and menus read from their resource layout.
#include "ui/menus/menu.h"

#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/access_key_str.h"
#include "core/streams/stream_kinds.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/window/menus/menus.h"
#include "ui/menus/menu_handler_link.h"
#include "ui/menus/sub_menu_item.h"
#include "ui/tests/menus/fake_custom_menu_item.h"
#include "ui/tests/menus/recording_menu_site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks CMenu and its elements against the native menu they build, reading the result back
// through the menu calls of the Windows API. The fixture puts a scripted command in the
// application's list and a fake handler in gMenuHandler, and restores both afterwards. Elements
// get a site and a cookie when they are inserted, and pass both on when they change their entries.
// TMenuBytes writes resource data in the order the readers expect. Element and slot positions
// count from 1, native positions from 0.
constexpr uint32_t kMilieuTag = 0x7FF500;
// No item here is tied to this milieu. It fills the lists so that they are not empty, which has a
// meaning of its own.
constexpr uint32_t kOtherMilieuTag = 0x7FF510;
// Head writes kMenuIdentityLength bytes from its text without looking for an end, so a text used
// in place of this one must be just as long.
constexpr char kGuidText[] = "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";

// A menu handler that lists nothing and answers the maximised state it is told.
class TFakeHandler final : public IMenuHandler {
public:
    int32_t AddMenu(CMenu*) override { return 1; }
    int32_t FindMenuSlot(CMenu*, bool) override { return 1; }
    void RemoveMenu(CMenu*) override {}
    // Counts up before returning, so the first identifier is 1. An entry that performs something
    // can therefore be told from one whose identifier is 0.
    int16_t AddItemCommand(CMenu*, ICommandPerform*, const TValue*, int16_t) override {
        return ++ids;
    }
    void RemoveItemCommand(int16_t) override {}
    void MenuSelection(int16_t) override {}
    void DrawMenubar() override { ++draws; }
    void BeginMenubarChange() override {}
    void EndMenubarChange() override {}
    // The address of a member serves as a handle that no other handler has. The tests compare it
    // and never use it as a bitmap.
    HANDLE MixedSelectionMarker() override { return &marker; }
    bool ActiveChildMaximized() override { return maximized; }
    void PrepareCommand(uint32_t) override {}

    int16_t ids = 0;
    int32_t draws = 0;
    bool maximized = false;
    int marker = 0;
};

// An element that only keeps its site, so that a test can call the site itself.
class TProbeElement final : public Sorvex::ISorvexMenuElement {
public:
    // Knows two interfaces, adds a reference for the caller when it answers one, and gives null
    // for others. A test below relies on that null to pass the probe off as a handler that is no
    // program-drawn entry.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_ISorvexMenuElement)) return nullptr;
        AddRef();
        return this;
    }
    // The count starts at 1 and reaching 0 deletes nothing, so a probe must be declared before the
    // menu that holds it.
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    // Keeps the site without a reference. The cookie names this element's slot and has to go along
    // with each call to the site.
    void SetSite(Sorvex::ISorvexMenuElementSite* s, Sorvex::TMenuCookie c, CMenu*) override {
        site = s;
        cookie = c;
    }
    // Drops the site whichever site and cookie are passed, so a probe must not use its site after
    // it has been removed from the menu.
    void ClearSite(Sorvex::ISorvexMenuElementSite*, Sorvex::TMenuCookie) override {
        site = nullptr;
    }
    IVLUnknown* AcquireMenu(const TGUID&, int32_t*) override { return nullptr; }
    void Setup(bool) override {}
    void MilieuChanged(const uint32_t*) override {}
    void HelpText(int32_t, CStr*, CStr*) override {}

    int32_t refs = 1;
    Sorvex::ISorvexMenuElementSite* site = nullptr;
    Sorvex::TMenuCookie cookie = 0;
};

// Takes a native position, counted from 0. Texts are cut to what fits in 128 characters with the
// closing null. A result of zero or below becomes an empty string; without the max, a negative one
// would turn into a huge length in the cast.
std::string NativeText(HMENU menu, int32_t position) {
    char16_t buffer[128] = {};
    const int32_t n =
        GetMenuStringW(menu, static_cast<uint32_t>(position), buffer, 128, kMFByPosition);
    return CStr(std::u16string(buffer, static_cast<size_t>(std::max(n, 0))).c_str()).ToUTF8();
}

class MenuTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        list = new CCommandList;
        command = new CScriptedCommand;
        command->SetCommandName(CStr("Known"));
        list->AddCommand(command);
        previousList = ApplicationCommandList();
        SetApplicationCommandList(list);
        // The handler is a global, and the fixture's own dies with the fixture, so the earlier one
        // is kept here for TearDown to put back.
        previousHandler = gMenuHandler;
        gMenuHandler = &handler;
    }
    void TearDown() override {
        // Both globals are restored before the references are given up, so neither is left
        // pointing at something of this test.
        gMenuHandler = previousHandler;
        SetApplicationCommandList(previousList);
        command->Release();
        list->Release();
        KernelTest::TearDown();
    }
    CCommandList* list = nullptr;
    CCommandList* previousList = nullptr;
    CScriptedCommand* command = nullptr;
    IMenuHandler* previousHandler = nullptr;
    TFakeHandler handler;
};

// The bytes of a menu resource, high byte first.
struct TMenuBytes {
    TBufferStream stream{256, true};
    // The fixed start of a menu: 16-bit flags, 32-bit tag, then the identity as plain characters
    // with no length and no closing null. Count has to follow directly.
    TMenuBytes& Head(uint16_t flags, uint32_t tag, const char* guid = kGuidText) {
        stream << flags << tag;
        stream.Write(kMenuIdentityLength, guid);
        return *this;
    }
    // The number is not checked against what is written after it, so a test can promise more
    // elements than the data holds.
    TMenuBytes& Count(int16_t n) {
        stream << n;
        return *this;
    }
    TMenuBytes& Separator() {
        stream << uint32_t{0};
        return *this;
    }
    // A title sets bit 4 in the flags, which tells the reader that a text follows the command tag.
    // With flags 0 and a title the value written is 4; without a title the flags go out unchanged
    // and no text is written.
    TMenuBytes& CommandItem(uint16_t elementFlags, uint32_t tag, const char* title = nullptr) {
        stream << kCCommandMenuItemClassTag << static_cast<uint16_t>(elementFlags | (title ? 4 : 0))
               << tag;
        if (title) Text(title);
        return *this;
    }
    TMenuBytes& Text(const char* text) {
        CAccessKeyStr s;
        s = CStr(text);
        s.Flatten(&stream, 0);
        return *this;
    }
    TMenuBytes& U32(uint32_t v) {
        stream << v;
        return *this;
    }
    TMenuBytes& I16(int16_t v) {
        stream << v;
        return *this;
    }
    // Reading starts where the last write stopped unless the position is set back. The returned
    // stream belongs to this object.
    TStream* Rewound() {
        stream.SetPos(0);
        return &stream;
    }
};

// ---- the menu on its native menu ----

TEST_F(MenuTest, AMenuWithoutElementsIsEmptyWithoutANativeMenu) {
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    EXPECT_TRUE(menu->IsEmpty());
    // The native menu is made when something needs it, so callers must expect null from a menu
    // that has had no entries.
    EXPECT_EQ(menu->NativeMenu(), nullptr);
}

TEST_F(MenuTest, InsertingPastTheEndAppendsAndIndexZeroIsRefused) {
    TProbeElement a, b, c; // outlive the menu
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    EXPECT_EQ(menu->InsertElementBefore(1, &a), 1);
    // Position 9 in a menu of one element is brought down to the end, and the element's real
    // position, 2, is returned.
    EXPECT_EQ(menu->InsertElementBefore(9, &b), 2);
    EXPECT_EQ(menu->InsertElementBefore(1, &c), 1);
    // The insertion at 1 pushed the others back, so the order is now c, a, b.
    EXPECT_EQ(menu->IndexOfElement(&b), 3);
    EXPECT_EQ(menu->IndexOfElement(&c), 1);
    // Zero is refused and not brought up to 1, unlike a position past the end, and the count after
    // it shows that nothing was added.
    EXPECT_ERROR_STATUS(menu->InsertElementBefore(0, &a), kStatusElementIndex);
    EXPECT_EQ(menu->Count(), 3);
}

TEST_F(MenuTest, ANullElementIsASeparatorShownOnceAfterAnyNumberOfSetups) {
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    menu->InsertElementBefore(1, nullptr);
    EXPECT_EQ(menu->SysCount(), 0); // nothing before the first set-up
    for (int k = 0; k < 3; ++k)
        menu->Setup(0);
    ASSERT_EQ(menu->SysCount(), 1);
    EXPECT_TRUE(GetMenuState(menu->NativeMenu(), 0, kMFByPosition) & kMFSeparator);
}

TEST_F(MenuTest, AnEntryPastTheSlotsEndBecomesItsNextAndKeepsLaterSlotsBehind) {
    TProbeElement first, second;
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    menu->InsertElementBefore(1, &first);
    menu->InsertElementBefore(2, &second);
    const CStr one("one"), two("two"), three("three"), later("later");
    // The second element's entry is made while the first slot is still empty. The first element's
    // entries must then go in front of it, although they are made later.
    second.site->InsertItem(second.cookie, 1, nullptr, 0, &later, 0, nullptr);
    first.site->InsertItem(first.cookie, 1, nullptr, 0, &one, 0, nullptr);
    first.site->InsertItem(first.cookie, 2, nullptr, 0, &two, 0, nullptr);
    // The slot holds two entries, so position 5 becomes 3. Taken as a place in the whole menu it
    // would land behind "later".
    first.site->InsertItem(first.cookie, 5, nullptr, 0, &three, 0, nullptr);
    HMENU native = menu->NativeMenu();
    ASSERT_EQ(GetMenuItemCount(native), 4);
    EXPECT_EQ(NativeText(native, 2), "three");
    EXPECT_EQ(NativeText(native, 3), "later");
    EXPECT_EQ(first.site->ItemCount(first.cookie), 3);
    // Removing the slot's middle entry moves the later slot's entry up with it.
    first.site->RemoveItems(first.cookie, 2, 1);
    EXPECT_EQ(NativeText(native, 1), "three");
    EXPECT_EQ(NativeText(native, 2), "later");
}

TEST_F(MenuTest, WithAMaximisedDocumentWindowTheBarsFirstPullDownIsAtPositionOne) {
    TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
    // The icon below is inserted with a plain native call, so the native menu has to exist before
    // any element has caused it to be made.
    bar->CreateSysMenu(nullptr);
    // The maximised window's icon: the bar's first item, without text.
    InsertMenuW(bar->NativeMenu(), 0, kMFBitmap | kMFByPosition, 0,
                reinterpret_cast<const char16_t*>(kHBMMenuSystem));
    // Set before the pull-down goes in, because the handler's answer is what moves native
    // positions by one. Element 1 then sits at native position 1, behind the icon at 0.
    handler.maximized = true;
    TempRef<CMenu> pullDown(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TempRef<CStr> title(new CStr("File"));
    TempRef<CSubMenuItem> item(new CSubMenuItem(0, 0, pullDown.Get(), title.Get()));
    bar->InsertElementBefore(1, item.Get());
    HMENU native = bar->NativeMenu();
    ASSERT_EQ(GetMenuItemCount(native), 2);
    EXPECT_EQ(GetSubMenu(native, 1), pullDown->NativeMenu());
    // The shift has to hold for later changes too: slot position 1 must grey the pull-down at
    // native 1 and leave the icon alone.
    item->Site()->EnableItem(item->Cookie(), 1, false);
    EXPECT_TRUE(GetMenuState(native, 1, kMFByPosition) & kMFGrayed);
    EXPECT_FALSE(GetMenuState(native, 0, kMFByPosition) & kMFGrayed);
}

TEST_F(MenuTest, ShortcutTextsFollowATabUnlessTheMenuShowsNone) {
    command->shortcut = "Ctrl+T";
    // The shortcut is left out in two ways: by the menu's own flag, or because the menu is popped
    // up temporarily with its flags at 0.
    struct TCase {
        uint16_t flags;
        bool temporarily;
        const char* expected;
    } cases[] = {
        {0, false, "Title\tCtrl+T"}, {kMenuNoShortcutTexts, false, "Title"}, {0, true, "Title"}};
    for (const TCase& c : cases) {
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindSubMenu, 0, false));
        menu->AddFlags(c.flags);
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
        menu->InsertElementBefore(1, item.Get());
        if (c.temporarily) {
            // Without a view there is nowhere to show it, but the entries are made.
            EXPECT_FALSE(menu->PopUpTemporarily(nullptr, 0, TPoint(0, 0), 0));
            // The failed pop-up leaves neither the flag nor the active state behind, so a later
            // ordinary set-up can show shortcuts again.
            EXPECT_FALSE(menu->Flags() & kMenuNoShortcutTexts);
            EXPECT_FALSE(menu->Active());
        } else {
            menu->Setup(0);
        }
        // In the temporary case the text still lacks its shortcut although the flag now reads
        // clear, since the entry was made during the pop-up.
        EXPECT_EQ(NativeText(menu->NativeMenu(), 0), c.expected) << c.flags << c.temporarily;
    }
}

TEST_F(MenuTest, MarkThreeShowsTheMixedDashAndOneAndTwoTheCheck) {
    TProbeElement probe;
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    menu->InsertElementBefore(1, &probe);
    const CStr text("x");
    probe.site->InsertItem(probe.cookie, 1, nullptr, 0, &text, 0, nullptr);
    // The order matters: 3 comes first, so that 1 must take the dash's bitmap away again, and 0
    // comes last, so that it has a check to remove.
    for (int16_t mark : {int16_t{3}, int16_t{1}, int16_t{2}, int16_t{0}}) {
        probe.site->SetItemMark(probe.cookie, 1, mark);
        MENUITEMINFOW info;
        info.fMask = kMIIMCheckMarks | kMIIMState;
        ASSERT_TRUE(GetMenuItemInfoW(menu->NativeMenu(), 0, 1, &info));
        EXPECT_EQ((info.fState & kMFSChecked) != 0, mark != 0) << mark;
        // Marks 1 and 2 have no bitmap and so get the system's own check; mark 3 is also in the
        // checked state but shows the handler's bitmap.
        EXPECT_EQ(info.hbmpChecked, mark == 3 ? handler.MixedSelectionMarker() : nullptr) << mark;
    }
}

TEST_F(MenuTest, AForeignCookieAndASubMenuThatIsNoMenuAreRefused) {
    TProbeElement mine, foreign;
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TempRef<CMenu> other(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    menu->InsertElementBefore(1, &mine);
    other->InsertElementBefore(1, &foreign);
    const CStr text("x");
    // The cookie is a real one but belongs to an element of the other menu, so this menu must not
    // find a slot for it.
    EXPECT_ERROR_STATUS(mine.site->InsertItem(foreign.cookie, 1, nullptr, 0, &text, 0, nullptr),
                        kStatusNotAnElement);
    TempRef<CCommandMenuItem> notAMenu(new CCommandMenuItem(command, nullptr, 0));
    // The object exists but is not a menu, which is a bad parameter; the null below it is answered
    // with a status of its own.
    EXPECT_ERROR_STATUS(
        mine.site->InsertSubMenu(mine.cookie, 1, static_cast<ICObject*>(notAMenu.Get()), &text, 0),
        kStatusBadParameter);
    EXPECT_ERROR_STATUS(mine.site->InsertSubMenu(mine.cookie, 1, nullptr, &text, 0),
                        kStatusMissing);
    // Each refusal comes before the menu is changed, so no entry is left half made.
    EXPECT_EQ(menu->SysCount(), 0);
}

TEST_F(MenuTest, AProgramDrawnEntryIsOwnerDrawnWithItselfAsItemDataAndFollowsItsEntry) {
    TProbeElement probe;
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    menu->InsertElementBefore(1, &probe);
    const CStr text("x");
    probe.site->InsertItem(probe.cookie, 1, nullptr, 0, &text, 0, nullptr);
    TFakeCustomMenuItem item;
    // The item is passed as a performer, and the site has to ask it for the program-drawn
    // interface. Slot position 2 becomes native position 1, behind the plain entry.
    probe.site->InsertCustomItem(probe.cookie, 2, nullptr, 7, static_cast<ICommandPerform*>(&item));
    ASSERT_EQ(menu->SysCount(), 2);
    MENUITEMINFOW info;
    info.fMask = kMIIMId | kMIIMFType | kMIIMData;
    ASSERT_TRUE(GetMenuItemInfoW(menu->NativeMenu(), 1, 1, &info));
    EXPECT_EQ(info.fType & kMFTOwnerDraw, kMFTOwnerDraw);
    // The item data must be the address of the ICustomMenuItem part. An object with several bases
    // can have a different address for each, so the cast to that interface comes before the one to
    // an integer.
    EXPECT_EQ(info.dwItemData,
              reinterpret_cast<uintptr_t>(static_cast<Sorvex::Win::ICustomMenuItem*>(&item)));
    EXPECT_NE(info.wID, 0u); // it performs, so it has a command identifier
    EXPECT_EQ(item.attached, menu->NativeMenu());
    // The item marks itself; removing the entry detaches it and gives its reference back.
    probe.site->SetItemMark(probe.cookie, 2, 3);
    probe.site->RemoveItems(probe.cookie, 2, 1);
    // It hears its native position again after each change of the native menu.
    EXPECT_EQ(item.log, "A1P1M1=3X");
    EXPECT_EQ(menu->SysCount(), 1);
    // Back to the item's own single reference. It lives on the stack, so a reference the menu kept
    // would outlast it.
    EXPECT_EQ(item.refs, 1);
}

TEST_F(MenuTest, AProgramDrawnEntryThatIsNoneOrCannotTakeItsPlaceLeavesTheMenuAsItWas) {
    TProbeElement probe;
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    menu->InsertElementBefore(1, &probe);
    TFakeCustomMenuItem refusing;
    // The item has the right interface but turns down its place, so the failure comes at a later
    // step than in the cases below.
    refusing.refusesAttach = true;
    EXPECT_ERROR_STATUS(probe.site->InsertCustomItem(probe.cookie, 1, nullptr, 0,
                                                     static_cast<ICommandPerform*>(&refusing)),
                        kStatusBadParameter);
    EXPECT_EQ(menu->SysCount(), 0);
    // The native menu and the menu's own count must agree after the failure; if one kept the
    // entry, positions worked out later would be off by one.
    EXPECT_EQ(GetMenuItemCount(menu->NativeMenu()), 0);
    EXPECT_EQ(refusing.refs, 1);
    // A handler that is no program-drawn entry: the missing interface.
    TProbeElement notAnItem;
    // Stays false if nothing is thrown, so a silent success fails the test as well.
    bool missing = false;
    try {
        probe.site->InsertCustomItem(probe.cookie, 1, nullptr, 0, &notAnItem);
    } catch (CException* e) {
        // The class of the exception is checked here and not a status. The caught object is
        // counted, so the handler has to release it.
        missing = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missing);
    EXPECT_ERROR_STATUS(probe.site->InsertCustomItem(probe.cookie, 1, nullptr, 0, nullptr),
                        kStatusMissing);
    EXPECT_EQ(menu->SysCount(), 0);
}

// ---- sub-menu items and separators ----

TEST_F(MenuTest, AnAutomaticPullDownComesWithItsMilieuAndGoesWithout) {
    TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
    bar->Activate(true);
    TMenuBytes bytes;
    // An automatic menu starts with its order key, the number of milieu tags and the tags
    // themselves, then its title, and then an ordinary menu. Here the key is 500 and one tag
    // follows.
    bytes.I16(500).I16(1).U32(kMilieuTag).Text("&Tools").Head(0, 0).Count(1).Separator();
    bar->AddAutoMenu(bytes.Rewound(), TResSpec{});
    ASSERT_EQ(bar->Count(), 1);
    bar->Setup(0);
    EXPECT_EQ(bar->SysCount(), 0); // hidden until its milieu comes
    // Lists of milieus end with 0. The wanted tag stands second, so the search must go past the
    // first.
    const uint32_t with[] = {kOtherMilieuTag, kMilieuTag, 0};
    bar->MilieuChanged(with);
    ASSERT_EQ(bar->SysCount(), 1);
    EXPECT_EQ(NativeText(bar->NativeMenu(), 0), "&Tools");
    // An empty milieu greys it without hiding it.
    const uint32_t empty[] = {0};
    bar->MilieuChanged(empty);
    ASSERT_EQ(bar->SysCount(), 1);
    EXPECT_TRUE(GetMenuState(bar->NativeMenu(), 0, kMFByPosition) & kMFGrayed);
    // Other milieus without the wanted one hide the pull-down, whereas the empty list above only
    // greyed it.
    const uint32_t without[] = {kOtherMilieuTag, 0};
    bar->MilieuChanged(without);
    EXPECT_EQ(bar->SysCount(), 0);
    // The milieu changed the bar three times: shown, greyed, hidden. More redraws are allowed, so
    // this is a lower bound.
    EXPECT_GE(handler.draws, 3);
}

TEST_F(MenuTest, TheBarKeepsItsPullDownsInTheOrderOfTheirKeys) {
    TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
    bar->Activate(true);
    // The keys arrive out of order, so adding at the end would give M300, M100, M200 and fail.
    for (int16_t key : {int16_t{300}, int16_t{100}, int16_t{200}}) {
        TMenuBytes bytes;
        const std::string title = "M" + std::to_string(key);
        // The second number is the count of milieu tags. It is 0, so the title follows at once and
        // the pull-down is tied to no milieu.
        bytes.I16(key).I16(0).Text(title.c_str()).Head(0, 0).Count(0);
        bar->AddAutoMenu(bytes.Rewound(), TResSpec{});
    }
    bar->Setup(0);
    ASSERT_EQ(bar->SysCount(), 3);
    EXPECT_EQ(NativeText(bar->NativeMenu(), 0), "M100");
    EXPECT_EQ(NativeText(bar->NativeMenu(), 2), "M300");
    // Asks before which item a key of 150 would go: 100 is below it, and 200 is the first above.
    EXPECT_EQ(static_cast<CSubMenuItem*>(bar->InsertPos(150))->OrderKey(), 200);
}

TEST_F(MenuTest, AnEmptyHideWhenEmptySubMenuTakesItsEntryAway) {
    for (bool hideWhenEmpty : {true, false}) {
        TempRef<CMenu> pullDown(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        TempRef<CMenu> sub(new CMenu(nullptr, kMenuKindSubMenu, 0, false));
        // The sub-menu has no elements in either pass, so this flag alone decides between an entry
        // that disappears and one that is greyed.
        if (hideWhenEmpty) sub->AddFlags(kMenuHideWhenEmpty);
        TempRef<CStr> title(new CStr("More"));
        TempRef<CSubMenuItem> item(new CSubMenuItem(0, 0, sub.Get(), title.Get()));
        pullDown->InsertElementBefore(1, item.Get());
        pullDown->Setup(0);
        EXPECT_EQ(pullDown->SysCount(), hideWhenEmpty ? 0 : 1);
        // Not hidden, its empty sub-menu greys it.
        if (!hideWhenEmpty) {
            EXPECT_TRUE(GetMenuState(pullDown->NativeMenu(), 0, kMFByPosition) & kMFGrayed);
        }
    }
}

TEST_F(MenuTest, SetTextRenamesASubMenuItemInAMenuOrOutsideOne) {
    TempRef<CStr> title(new CStr("Old"));
    TempRef<CSubMenuItem> loose(new CSubMenuItem(0, 0, nullptr, title.Get()));
    TempRef<CStr> renamed(new CStr("New"));
    // This item has no sub-menu and sits in no menu, so the new text can only be kept in the item
    // itself.
    loose->SetText(renamed.Get());
    TempRef<CStr> got(loose->GetText(nullptr));
    EXPECT_EQ(got->ToUTF8(), "New");

    TempRef<CMenu> pullDown(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TempRef<CMenu> sub(new CMenu(nullptr, kMenuKindSubMenu, 0, false));
    TempRef<CSubMenuItem> inside(new CSubMenuItem(0, 0, sub.Get(), title.Get()));
    // A sub-menu item gets its native entry on insertion, so the renaming can be seen below
    // without a set-up.
    pullDown->InsertElementBefore(1, inside.Get());
    inside->SetText(renamed.Get());
    EXPECT_EQ(NativeText(pullDown->NativeMenu(), 0), "New");
    EXPECT_EQ(GetSubMenu(pullDown->NativeMenu(), 0), sub->NativeMenu()); // keeps its sub-menu
}

// ---- resources ----

TEST_F(MenuTest, ACountOfZeroOrBelowAddsNothingButTakesFlagsTagAndIdentity) {
    // A negative count is treated like zero and not as damaged data; the start of the menu is
    // taken over in both cases.
    for (int16_t count : {int16_t{0}, int16_t{-3}}) {
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        TMenuBytes bytes;
        bytes.Head(0x0040, 0x7FF600).Count(count);
        menu->ReadMenu(bytes.Rewound(), TResSpec{}, true);
        EXPECT_EQ(menu->Count(), 0);
        // The 0x0040 written in the head arrives as this flag.
        EXPECT_TRUE(menu->Flags() & kMenuHideWhenEmpty);
        EXPECT_EQ(menu->CommandTag(), 0x7FF600u);
        TGUID expected{};
        expected = kGuidText;
        EXPECT_EQ(menu->Guid(), expected);
    }
}

TEST_F(MenuTest, AnIdentityThatIsNoBracedGuidOrDataThatEndsEarlyIsRefused) {
    {
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        TMenuBytes bytes;
        // Only the closing brace is replaced. The length stays right, so it is the form of the
        // identity that gets refused.
        bytes.Head(0, 0, "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9!").Count(0);
        EXPECT_ERROR_STATUS(menu->ReadMenu(bytes.Rewound(), TResSpec{}, true), kStatusBadParameter);
    }
    // A count beyond the data: the elements there stay, the reading is refused.
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TMenuBytes bytes;
    // Five elements are promised and two written, so the data ends where the third class tag
    // should be.
    bytes.Head(0, 0).Count(5).Separator().CommandItem(0, command->CommandTag(), "Known");
    // Any kernel exception counts here, because the test does not fix which status a stream that
    // ends early gives.
    bool refused = false;
    try {
        menu->ReadMenu(bytes.Rewound(), TResSpec{}, true);
    } catch (CException* e) {
        refused = true;
        e->Release();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(menu->Count(), 2);
}

TEST_F(MenuTest, ClassTagZeroIsASeparatorAtTheFirstSetup) {
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TMenuBytes bytes;
    bytes.Head(0, 0).Count(2).CommandItem(0, command->CommandTag()).Separator();
    menu->ReadMenu(bytes.Rewound(), TResSpec{}, true);
    ASSERT_EQ(menu->Count(), 2);
    // Reading makes elements but no native entries; those wait for the set-up.
    EXPECT_EQ(menu->SysCount(), 0);
    menu->Setup(0);
    ASSERT_EQ(menu->SysCount(), 2);
    EXPECT_TRUE(GetMenuState(menu->NativeMenu(), 1, kMFByPosition) & kMFSeparator);
}

TEST_F(MenuTest, ElementFlagEightMakesASubMenuNamedByTheCommandThatOpensWithTheItem) {
    // Bit 0x0008 wraps the command item in a sub-menu. 0x0018 adds bit 0x0010, which also gives
    // that sub-menu the command's tag.
    for (uint16_t flags : {uint16_t{0x0008}, uint16_t{0x0018}}) {
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        TMenuBytes bytes;
        // No title is written, so the sub-menu's title has to come from the command, which answers
        // "Title".
        bytes.Head(0, 0).Count(1).CommandItem(flags, command->CommandTag());
        menu->ReadMenu(bytes.Rewound(), TResSpec{}, true);
        ASSERT_EQ(menu->Count(), 1);
        CMenuItem* entry = menu->ItemObj(1);
        // The class is checked before the cast below, which would not notice a plain command item.
        ASSERT_TRUE(CObject::IsA(entry, kCSubMenuItemClassTag));
        auto* sub = static_cast<CSubMenuItem*>(entry);
        EXPECT_EQ(sub->Title()->ToUTF8(), "Title");
        ASSERT_NE(sub->SubMenu(), nullptr);
        ASSERT_EQ(sub->SubMenu()->Count(), 1);
        EXPECT_EQ(sub->SubMenu()->ItemObj(1)->ItemCommand(), command);
        EXPECT_EQ(sub->SubMenu()->CommandTag(), flags == 0x0018 ? command->CommandTag() : 0u);
    }
}

TEST_F(MenuTest, AnUnknownClassTagIsRefusedAndTheElementsBeforeStay) {
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TMenuBytes bytes;
    // The reader cannot know how much data an unknown element has, so it cannot skip to the next
    // one. The separator after it is never read, and the count stays at 1.
    bytes.Head(0, 0).Count(3).Separator().U32(0x7FF0F2).Separator();
    EXPECT_ERROR_STATUS(menu->ReadMenu(bytes.Rewound(), TResSpec{}, true), kStatusMissing);
    EXPECT_EQ(menu->Count(), 1);
}

TEST_F(MenuTest, AppendingKeepsTheElementsAndReadingInFrontPutsThemFirst) {
    TempRef<CStr> title(new CStr("Kept"));
    for (bool append : {true, false}) {
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        TempRef<CStaticMenuItem> kept(new CStaticMenuItem(menu.Get(), title.Get()));
        menu->InsertElementBefore(1, kept.Get());
        TMenuBytes bytes;
        bytes.Head(0, 0).Count(1).CommandItem(0, command->CommandTag(), "Read");
        // The interface's ReadMenu has no third argument and adds at the end; the class's own,
        // called with false, puts the elements it reads in front. The cast selects the first form.
        if (append)
            static_cast<Sorvex::ISorvexMenu*>(menu.Get())->ReadMenu(bytes.Rewound(), TResSpec{});
        else
            menu->ReadMenu(bytes.Rewound(), TResSpec{}, false);
        menu->Setup(0);
        ASSERT_EQ(menu->SysCount(), 2);
        // Native positions: appending gives "Kept" at 0 and "Read" at 1, and reading in front
        // swaps them.
        EXPECT_EQ(NativeText(menu->NativeMenu(), append ? 0 : 1), "Kept");
        EXPECT_EQ(NativeText(menu->NativeMenu(), append ? 1 : 0), "Read");
    }
}

TEST_F(MenuTest, FindMenuSearchesTheSubMenusByIdentity) {
    TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
    TMenuBytes bytes;
    // The pull-down's head carries kGuidText as its identity; the bar itself is given none.
    bytes.I16(100).I16(0).Text("&Inner").Head(0, 0).Count(0);
    bar->AddAutoMenu(bytes.Rewound(), TResSpec{});
    TGUID wanted{};
    wanted = kGuidText;
    TempRef<IVLUnknown> found(bar->FindMenu(wanted, false, Sorvex::IID_ISorvexMenu));
    EXPECT_NE(found.Get(), nullptr);
    // With true the search does not go down into sub-menus. Even the pull-down directly on the bar
    // is then not found.
    TempRef<IVLUnknown> thisLevel(bar->FindMenu(wanted, true, Sorvex::IID_ISorvexMenu));
    EXPECT_EQ(thisLevel.Get(), nullptr);
}

} // namespace

namespace {

TEST_F(MenuTest, HidingASubMenuWithItsCommandsMakesThemInactiveUntilShownAgain) {
    TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
    TempRef<CMenu> pullDown(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TempRef<CMenu> nested(new CMenu(nullptr, kMenuKindSubMenu, 0, false));
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(command, nullptr, 0));
    // The chain is bar, "Tools", "Inner", command item, so the command lies two sub-menus below
    // the entry that gets hidden.
    nested->InsertElementBefore(1, item.Get());
    TempRef<CStr> innerTitle(new CStr("Inner")), title(new CStr("Tools"));
    TempRef<CSubMenuItem> inner(new CSubMenuItem(0, 0, nested.Get(), innerTitle.Get()));
    pullDown->InsertElementBefore(1, inner.Get());
    TempRef<CSubMenuItem> entry(new CSubMenuItem(0, 0, pullDown.Get(), title.Get()));
    bar->InsertElementBefore(1, entry.Get());
    entry->SetHidden(true, false); // the entry alone
    EXPECT_FALSE(command->Inactive());
    // The entry is hidden already, so a shortcut for "nothing changed" would leave the command
    // active and fail here.
    entry->SetHidden(true, true); // and the commands beneath it, however deep
    EXPECT_TRUE(command->Inactive());
    // Showing needs the second argument as well, so that the commands made inactive above become
    // active again.
    entry->SetHidden(false, true);
    EXPECT_FALSE(command->Inactive());
}

} // namespace
