// Menus as data and the system menu: items appended and inserted by position or command, their
// ids and states, sub-menus that may not hold their own menu, and the system menu of each kind
// of window with its standard items greyed by the window's style and state.
#include "platform/host/window/menus.h"
#include "platform/host/window/window_manager.h"
#include "window_test_support.h"

using namespace WindowTest;

namespace {

// Menus made through Popup are destroyed after the test, before the base class takes down its own
// setup. A menu made directly with CreatePopupMenu has to be attached to another menu or destroyed
// by the test itself.
class WindowMenus : public TWindowTest {
protected:
    void TearDown() override {
        // A test may already have destroyed a listed menu, so the handle is asked first and a dead
        // one is passed over.
        for (HMENU menu : menus)
            if (IsMenu(menu)) DestroyMenu(menu);
        TWindowTest::TearDown();
    }
    HMENU Popup() {
        HMENU menu = CreatePopupMenu();
        menus.push_back(menu);
        return menu;
    }
    // GetMenuStringW answers the number of characters copied without the terminator, which gives
    // the string its length. The buffer holds 63 characters and a terminator; a longer text would
    // come back cut.
    static std::u16string Text(HMENU menu, uint32_t item, uint32_t flags) {
        char16_t buffer[64];
        const int32_t length = GetMenuStringW(menu, item, buffer, 64, flags);
        return {buffer, static_cast<size_t>(length)};
    }
    std::vector<HMENU> menus;
};

TEST_F(WindowMenus, ItemsByPositionAndCommand) {
    HMENU menu = Popup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenuItemCount(menu), 0);
    ASSERT_TRUE(AppendMenuW(menu, kMFString, 100, u"&Open"));
    ASSERT_TRUE(AppendMenuW(menu, kMFSeparator, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu, kMFString | kMFGrayed, 102, u"&Close"));
    // Inserted before the command 102, then at position 0.
    MENUITEMINFOW info;
    // The mask names the fields that count. The record is used again for the second insertion,
    // where id, text and state change and the mask stays.
    info.fMask = kMIIMId | kMIIMString | kMIIMState;
    info.wID = 101;
    info.fState = kMFSChecked;
    char16_t save[] = u"&Save";
    info.dwTypeData = save;
    // With 0 as the third argument, 102 is a command: 100, separator, 102 becomes 100, separator,
    // 101, 102. The later call passes 1, so its 0 is a position and 99 goes to the front.
    ASSERT_TRUE(InsertMenuItemW(menu, 102, 0, &info));
    info.wID = 99;
    char16_t fresh[] = u"&New";
    info.dwTypeData = fresh;
    info.fState = 0;
    ASSERT_TRUE(InsertMenuItemW(menu, 0, 1, &info));

    const uint32_t ids[] = {99, 100, 0, 101, 102};
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(GetMenuItemID(menu, i), ids[i]) << i;
    // Five items have positions 0 to 4, so 5 is the first position that names nothing.
    EXPECT_EQ(GetMenuItemID(menu, 5), kMenuNotFound);
    EXPECT_EQ(Text(menu, 101, kMFByCommand), u"&Save");
    EXPECT_EQ(Text(menu, 0, kMFByPosition), u"&New");
    EXPECT_EQ(GetMenuState(menu, 2, kMFByPosition), kMFSeparator);
    EXPECT_EQ(GetMenuState(menu, 101, kMFByCommand), kMFChecked);
    EXPECT_EQ(GetMenuState(menu, 102, kMFByCommand), kMFGrayed);
    EXPECT_EQ(GetMenuState(menu, 555, kMFByCommand), kMenuNotFound);

    // EnableMenuItem answers the state before.
    EXPECT_EQ(EnableMenuItem(menu, 102, kMFByCommand | kMFEnabled), kMFGrayed);
    // Position 1 has held command 100 since 99 went in front of it, so the next check reads the
    // change back by command.
    EXPECT_EQ(EnableMenuItem(menu, 1, kMFByPosition | kMFGrayed), kMFEnabled);
    EXPECT_EQ(GetMenuState(menu, 100, kMFByCommand), kMFGrayed);
    EXPECT_EQ(EnableMenuItem(menu, 555, kMFByCommand | kMFGrayed), kMenuNotFound);

    // A separator past the end goes last; kinds not kept are refused.
    MENUITEMINFOW separator;
    separator.fMask = kMIIMType;
    separator.fType = kMFTSeparator;
    // Five items are there, so position 1000 comes down to the end and the separator lands at 5.
    ASSERT_TRUE(InsertMenuItemW(menu, 1000, 1, &separator));
    EXPECT_EQ(GetMenuState(menu, 5, kMFByPosition), kMFSeparator);
    separator.fType = kMFOwnerDraw;
    EXPECT_FALSE(InsertMenuItemW(menu, 0, 1, &separator));
    ASSERT_TRUE(DeleteMenu(menu, 5, kMFByPosition));

    EXPECT_TRUE(DeleteMenu(menu, 100, kMFByCommand));
    // Six items with the separator, less the one deleted at position 5 and command 100, leave
    // four. The count would be off if the refused owner-drawn item had been kept.
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_FALSE(DeleteMenu(menu, 100, kMFByCommand));
    // What the layer cannot keep is refused.
    EXPECT_FALSE(AppendMenuW(menu, kMFBitmap, 7, nullptr));
    EXPECT_FALSE(AppendMenuW(nullptr, kMFString, 7, u"x"));
    // A null menu answers -1, which keeps it apart from an empty menu with its count of 0.
    EXPECT_EQ(GetMenuItemCount(nullptr), -1);
}

TEST_F(WindowMenus, SubMenusAreFoundByCommandAndGoWithTheirMenu) {
    HMENU outer = Popup();
    // This menu stays off the fixture's list because outer owns it once it is appended and
    // destroys it along with itself.
    HMENU inner = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(inner, kMFString, 200, u"Inner"));
    // With kMFPopup the id argument carries the handle of the sub-menu. The item has no command of
    // its own, so asking for its id gives kMenuNotFound.
    ASSERT_TRUE(AppendMenuW(outer, kMFPopup, reinterpret_cast<uintptr_t>(inner), u"&More"));
    EXPECT_EQ(GetMenuItemID(outer, 0), kMenuNotFound);
    EXPECT_EQ(GetSubMenu(outer, 0), inner);
    EXPECT_EQ(GetMenuState(outer, 0, kMFByPosition), kMFPopup);
    // A search by command goes down into sub-menus: outer has no item 200 itself, yet the call
    // greys the one in inner, as the next line reads back.
    EXPECT_EQ(EnableMenuItem(outer, 200, kMFByCommand | kMFGrayed), kMFEnabled);
    EXPECT_EQ(GetMenuState(inner, 200, kMFByCommand), kMFGrayed);
    // A menu cannot hold itself, nor a menu that holds it.
    EXPECT_FALSE(AppendMenuW(outer, kMFPopup, reinterpret_cast<uintptr_t>(outer), u"Self"));
    // Either loop would leave a search by command, or a destruction that follows sub-menus,
    // without an end.
    EXPECT_FALSE(AppendMenuW(inner, kMFPopup, reinterpret_cast<uintptr_t>(outer), u"Loop"));
    EXPECT_TRUE(DestroyMenu(outer));
    EXPECT_FALSE(IsMenu(inner));
    EXPECT_FALSE(DestroyMenu(outer));
}

// One kind of window and the commands its system menu must offer. The flags follow the order of
// kStandardCommands, not menu positions, since the menu has a separator before Close.
struct TSystemMenuCase {
    const char* name;
    uint32_t style;
    uint32_t exStyle;
    // Enabled: restore, move, size, minimize, maximize, close.
    bool enabled[6];
};

// Style and state both count. The dialog has no thick frame and no minimize or maximize box, so
// only move and close stay enabled; the maximised window can be restored but neither moved nor
// sized.
const TSystemMenuCase kSystemMenuCases[] = {
    {"main window", kWSOverlappedWindow, 0, {false, true, true, true, true, true}},
    {"maximised", kWSOverlappedWindow | kWSMaximize, 0, {true, false, false, true, false, true}},
    {"minimised", kWSOverlappedWindow | kWSMinimize, 0, {true, true, false, false, true, true}},
    {"dialog",
     kWSPopup | kWSCaption | kWSSysMenu,
     kWSExDlgModalFrame,
     {false, true, false, false, false, true}},
    {"sizable tool window",
     kWSPopup | kWSCaption | kWSSysMenu | kWSThickFrame,
     kWSExToolWindow,
     {false, true, true, false, false, true}},
};

const uintptr_t kStandardCommands[] = {kSCRestore,  kSCMove,     kSCSize,
                                       kSCMinimize, kSCMaximize, kSCClose};

TEST_F(WindowMenus, SystemMenuItemsAreGreyedByStyleAndState) {
    for (const auto& kind : kSystemMenuCases) {
        SCOPED_TRACE(kind.name);
        HWND w = Make('W', kind.style, 10, 10, 300, 200, nullptr, kind.exStyle);
        ASSERT_TRUE(w);
        HMENU menu = GetSystemMenu(w, 0);
        ASSERT_TRUE(menu);
        EXPECT_EQ(GetSystemMenu(w, 0), menu); // the window's one copy
        // Six commands and the separator make seven items. The separator sits at position 5 with
        // id 0, which pushes Close to position 6.
        const uint32_t ids[] = {kSCRestore,  kSCMove,           kSCSize, kSCMinimize,
                                kSCMaximize, 0 /* separator */, kSCClose};
        ASSERT_EQ(GetMenuItemCount(menu), 7);
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_EQ(GetMenuItemID(menu, i), ids[i]) << i;
        EXPECT_EQ(GetMenuState(menu, 5, kMFByPosition), kMFSeparator);
        EXPECT_TRUE(GetMenuState(menu, kSCClose, kMFByCommand) & kMFDefault);
        // The flags argument 0 means by command. Masking with kMFGrayed keeps other bits, such as
        // the default mark on Close, out of the comparison.
        for (size_t i = 0; i < std::size(kStandardCommands); ++i)
            EXPECT_EQ(GetMenuState(menu, static_cast<uint32_t>(kStandardCommands[i]), 0) &
                          kMFGrayed,
                      kind.enabled[i] ? 0u : kMFGrayed)
                << i;
        DestroyWindow(w);
        // The copy goes with its window.
        EXPECT_FALSE(IsMenu(menu));
    }
    // This style lacks kWSSysMenu, so there is no system menu to hand out.
    HWND plain = Make('P', kWSPopup | kWSCaption, 10, 10, 100, 100);
    EXPECT_EQ(GetSystemMenu(plain, 0), nullptr);
}

TEST_F(WindowMenus, SystemMenuFollowsTheStateAndReverts) {
    HWND w = Make('W', kWSOverlappedWindow | kWSVisible, 10, 10, 300, 200);
    ASSERT_TRUE(w);
    HMENU menu = GetSystemMenu(w, 0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenuState(menu, kSCMaximize, 0) & kMFGrayed, 0u);
    ShowWindow(w, kSWShowMaximized);
    // Maximising keeps the same menu handle; only the greying of its items changes.
    EXPECT_EQ(GetSystemMenu(w, 0), menu);
    EXPECT_EQ(GetMenuState(menu, kSCMaximize, 0) & kMFGrayed, kMFGrayed);
    EXPECT_EQ(GetMenuState(menu, kSCRestore, 0) & kMFGrayed, 0u);
    // The window's own changes stay until it reverts to the standard menu.
    ASSERT_TRUE(DeleteMenu(menu, kSCSize, kMFByCommand));
    ASSERT_TRUE(AppendMenuW(menu, kMFString, 0x100, u"&About"));
    // Seven items less Size plus About are seven again, still in the window's own copy.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w, 0)), 7);
    // A second argument of 1 drops the changed copy and answers null. The next call with 0 makes a
    // new menu, and Size back at position 2 shows that it is the standard one.
    EXPECT_EQ(GetSystemMenu(w, 1), nullptr);
    EXPECT_FALSE(IsMenu(menu));
    HMENU fresh = GetSystemMenu(w, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(GetMenuItemCount(fresh), 7);
    EXPECT_EQ(GetMenuItemID(fresh, 2), kSCSize);
}

} // namespace
