// Menus as data and the system menu: items appended and inserted by position or command, their
// ids and states, sub-menus that may not hold their own menu, and the system menu of each kind
// of window with its standard items greyed by the window's style and state.
#include <cstdio>
#include <functional>

#include "host/window/menus/menus.h"
#include "host/window/window_manager.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

// Fixture that keeps the menus a test makes through Popup() and destroys at the end those still
// alive. Menus made directly with CreatePopupMenu or CreateMenu are not tracked: they go with the
// menu that holds them, or the test destroys them itself.
class WindowMenus : public TWindowTest {
protected:
    // Some tests destroy a tracked menu themselves, so each handle is checked with IsMenu first.
    void TearDown() override {
        for (HMENU menu : menus)
            if (IsMenu(menu)) DestroyMenu(menu);
        TWindowTest::TearDown();
    }
    HMENU Popup() {
        HMENU menu = CreatePopupMenu();
        menus.push_back(menu);
        return menu;
    }
    // The flags decide whether item is a command id or a position. The string is built from the
    // returned length, not by looking for a terminator, and the buffer leaves room for 63
    // characters of text.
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
    // The mask names the fields that count, so id, text and state are all taken from info. The
    // same struct serves both inserts, with only the changed fields set again.
    info.fMask = kMIIMId | kMIIMString | kMIIMState;
    info.wID = 101;
    info.fState = kMFSChecked;
    char16_t save[] = u"&Save";
    info.dwTypeData = save;
    // The third argument 0 makes 102 a command id, giving 100, separator, 101, 102. The next
    // insert passes 1, so its 0 is a position and 99 lands in front of everything.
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
    EXPECT_EQ(GetMenuItemID(menu, 5), kMenuNotFound);
    EXPECT_EQ(Text(menu, 101, kMFByCommand), u"&Save");
    EXPECT_EQ(Text(menu, 0, kMFByPosition), u"&New");
    EXPECT_EQ(GetMenuState(menu, 2, kMFByPosition), kMFSeparator);
    EXPECT_EQ(GetMenuState(menu, 101, kMFByCommand), kMFChecked);
    EXPECT_EQ(GetMenuState(menu, 102, kMFByCommand), kMFGrayed);
    EXPECT_EQ(GetMenuState(menu, 555, kMFByCommand), kMenuNotFound);

    // EnableMenuItem answers the state before.
    EXPECT_EQ(EnableMenuItem(menu, 102, kMFByCommand | kMFEnabled), kMFGrayed);
    // Position 1 is item 100, since 99 was inserted at 0. The next check reads the same item by
    // its command to show that both ways reach it.
    EXPECT_EQ(EnableMenuItem(menu, 1, kMFByPosition | kMFGrayed), kMFEnabled);
    EXPECT_EQ(GetMenuState(menu, 100, kMFByCommand), kMFGrayed);
    EXPECT_EQ(EnableMenuItem(menu, 555, kMFByCommand | kMFGrayed), kMenuNotFound);

    // A separator past the end goes last; kinds not kept are refused.
    MENUITEMINFOW separator;
    separator.fMask = kMIIMType;
    separator.fType = kMFTSeparator;
    // With five items present, position 1000 is clamped to the end and the separator becomes item
    // 5.
    ASSERT_TRUE(InsertMenuItemW(menu, 1000, 1, &separator));
    EXPECT_EQ(GetMenuState(menu, 5, kMFByPosition), kMFSeparator);
    separator.fType = 0x4000; // not a kind of item
    EXPECT_FALSE(InsertMenuItemW(menu, 0, 1, &separator));
    // Takes the extra separator away again, so that deleting 100 next leaves four of the five
    // original items.
    ASSERT_TRUE(DeleteMenu(menu, 5, kMFByPosition));

    EXPECT_TRUE(DeleteMenu(menu, 100, kMFByCommand));
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_FALSE(DeleteMenu(menu, 100, kMFByCommand));
    EXPECT_FALSE(AppendMenuW(nullptr, kMFString, 7, u"x"));
    // A bad handle answers -1, which keeps it apart from an empty menu's 0.
    EXPECT_EQ(GetMenuItemCount(nullptr), -1);
}

TEST_F(WindowMenus, SubMenusAreFoundByCommandAndGoWithTheirMenu) {
    HMENU outer = Popup();
    HMENU inner = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(inner, kMFString, 200, u"Inner"));
    ASSERT_TRUE(AppendMenuW(outer, kMFPopup, reinterpret_cast<uintptr_t>(inner), u"&More"));
    // An item that opens a sub-menu has no command id to answer, so the result is the same as for
    // a missing item.
    EXPECT_EQ(GetMenuItemID(outer, 0), kMenuNotFound);
    EXPECT_EQ(GetSubMenu(outer, 0), inner);
    EXPECT_EQ(GetMenuState(outer, 0, kMFByPosition), kMFPopup);
    // Command 200 lives in inner, yet the call is made on outer: a search by command goes down
    // into sub-menus. The next check reads inner directly to prove that its own item changed.
    EXPECT_EQ(EnableMenuItem(outer, 200, kMFByCommand | kMFGrayed), kMFEnabled);
    EXPECT_EQ(GetMenuState(inner, 200, kMFByCommand), kMFGrayed);
    // A menu cannot hold itself, nor a menu that holds it.
    EXPECT_FALSE(AppendMenuW(outer, kMFPopup, reinterpret_cast<uintptr_t>(outer), u"Self"));
    // outer already holds inner, so this would close a ring of two menus.
    EXPECT_FALSE(AppendMenuW(inner, kMFPopup, reinterpret_cast<uintptr_t>(outer), u"Loop"));
    // Destroying outer takes inner with it, which is why inner is never destroyed by hand here.
    EXPECT_TRUE(DestroyMenu(outer));
    EXPECT_FALSE(IsMenu(inner));
    EXPECT_FALSE(DestroyMenu(outer));
}

// One step of the conformance table: a call on the menu, then what the queries answer.
struct TMenuStep {
    const char* name;
    // Chains its calls and their expected answers with &&, so it is true only if every one of them
    // held, and a failure skips the calls after it.
    std::function<bool(HMENU)> call;
    // The items after it, each as "id:state:text" (a sub-menu's id is kMenuNotFound as -1).
    std::vector<std::string> items;
};

// Writes the whole menu as one string of "id:state:text " entries, with the state in hex and a
// trailing space that the expected items also carry. A character outside ASCII becomes '#', so the
// expectations need not name what an ANSI byte was converted to.
std::string Describe(HMENU menu) {
    std::string all;
    for (int32_t i = 0; i < GetMenuItemCount(menu); ++i) {
        char16_t buffer[32];
        const int32_t length =
            GetMenuStringW(menu, static_cast<uint32_t>(i), buffer, 32, kMFByPosition);
        std::string text;
        for (int32_t k = 0; k < length; ++k)
            text.push_back(buffer[k] < 0x80 ? static_cast<char>(buffer[k]) : '#');
        // Large enough for the longest entry: 11 characters of id, 8 of state, 31 of text, two
        // colons, a space and the terminator make 54.
        char line[96];
        std::snprintf(line, sizeof line, "%d:%X:%s ", static_cast<int32_t>(GetMenuItemID(menu, i)),
                      GetMenuState(menu, static_cast<uint32_t>(i), kMFByPosition), text.c_str());
        all += line;
    }
    return all;
}

// The steps share one menu and run in order, each starting from the items the previous one left.
// Adding, moving or removing a step therefore changes the expected lists of those after it.
TEST_F(WindowMenus, ConformanceOfChangesAndQueries) {
    HMENU menu = Popup();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(sub, kMFString, 500, u"Deep"));
    // Only a number to be stored and handed back, not a real bitmap. Being static, it can be used
    // by the lambdas without a capture.
    static HANDLE const kBitmap = reinterpret_cast<HANDLE>(0x1234);
    const TMenuStep steps[] = {
        {"insert by position, A and W",
         [](HMENU m) {
             // Both go in at position 0, so the later one, 20, ends up ahead of 10.
             return InsertMenuW(m, 0, kMFByPosition, 10, u"&Ten") &&
                    InsertMenuA(m, 0, kMFByPosition | kMFGrayed, 20, "Twenty \x80");
         },
         {"20:1:Twenty # ", "10:0:&Ten "}},
        {"insert before a command, a separator at the end",
         [](HMENU m) {
             // 30 goes in before command 10. Position 99 is then past the three items, so the
             // separator is put last.
             return InsertMenuW(m, 10, kMFByCommand, 30, u"Thirty") &&
                    InsertMenuW(m, 99, kMFByPosition | kMFSeparator, 0, nullptr);
         },
         {"20:1:Twenty # ", "30:0:Thirty ", "10:0:&Ten ", "0:800: "}},
        {"a sub-menu by position",
         [sub](HMENU m) {
             return InsertMenuW(m, 1, kMFByPosition | kMFPopup, reinterpret_cast<uintptr_t>(sub),
                                u"&More");
         },
         {"20:1:Twenty # ", "-1:10:&More ", "30:0:Thirty ", "10:0:&Ten ", "0:800: "}},
        {"enable, check, a command inside the sub-menu",
         [](HMENU m) {
             // Each change answers the state before it: the first check of 30 gives 0, the second
             // kMFChecked. Command 500 is found inside the sub-menu, and position 3 is item 10,
             // whose disabled state prints as 2 where greyed prints as 1.
             return EnableMenuItem(m, 20, kMFByCommand | kMFEnabled) == kMFGrayed &&
                    CheckMenuItem(m, 30, kMFByCommand | kMFChecked) == 0 &&
                    CheckMenuItem(m, 500, kMFByCommand | kMFChecked) == 0 &&
                    CheckMenuItem(m, 30, kMFByCommand | kMFChecked) == kMFChecked &&
                    EnableMenuItem(m, 3, kMFByPosition | kMFDisabled) == 0 &&
                    GetMenuState(m, 500, kMFByCommand) == kMFChecked;
         },
         {"20:0:Twenty # ", "-1:10:&More ", "30:8:Thirty ", "10:2:&Ten ", "0:800: "}},
        {"modify: text, then owner-drawn, then a bitmap",
         [](HMENU m) {
             // A modify replaces the item's state as well as its content: 30 was checked (8) and
             // becomes 31 with just the owner-drawn bit (100). For owner-drawn items the text
             // argument carries the item data, here 0x77, which the next step reads back.
             return ModifyMenuW(m, 20, kMFByCommand, 21, u"Renamed") &&
                    ModifyMenuW(m, 2, kMFByPosition | kMFOwnerDraw, 31,
                                reinterpret_cast<const char16_t*>(0x77)) &&
                    ModifyMenuW(m, 10, kMFByCommand | kMFBitmap, 11,
                                static_cast<const char16_t*>(kBitmap));
         },
         {"21:0:Renamed ", "-1:10:&More ", "31:100: ", "11:4: ", "0:800: "}},
        {"item info: a bitmap beside the text, a new id, owner data kept",
         [](HMENU m) {
             MENUITEMINFOW info;
             info.fMask = kMIIMBitmap | kMIIMId;
             info.hbmpItem = kBitmap;
             info.wID = 22;
             MENUITEMINFOW data;
             data.fMask = kMIIMData;
             // The order matters: 21 must become 22 before the bitmaps are set by that id. The
             // text "Renamed" survives because the mask leaves it out.
             return SetMenuItemInfoW(m, 21, 0, &info) && GetMenuItemInfoW(m, 2, 1, &data) &&
                    data.dwItemData == 0x77 &&
                    SetMenuItemBitmaps(m, 22, kMFByCommand, kBitmap, nullptr) &&
                    !SetMenuItemBitmaps(m, 999, kMFByCommand, kBitmap, nullptr);
         },
         {"22:4:Renamed ", "-1:10:&More ", "31:100: ", "11:4: ", "0:800: "}},
        {"owner-drawn by item info (A), ids and data",
         [](HMENU m) {
             MENUITEMINFOA info;
             info.fMask = kMIIMId | kMIIMType | kMIIMData;
             info.fType = kMFTOwnerDraw;
             info.wID = 40;
             info.dwItemData = 0x99;
             return InsertMenuItemA(m, 0, 1, &info) == 1;
         },
         {"40:100: ", "22:4:Renamed ", "-1:10:&More ", "31:100: ", "11:4: ", "0:800: "}},
        {"remove keeps the sub-menu, delete destroys",
         [sub](HMENU m) {
             // Position 2 is the sub-menu, which is detached but stays a valid menu. A position
             // past the end is refused here, whereas an insert there appends.
             return RemoveMenu(m, 2, kMFByPosition) && IsMenu(sub) &&
                    DeleteMenu(m, 11, kMFByCommand) && !DeleteMenu(m, 11, kMFByCommand) &&
                    !RemoveMenu(m, 50, kMFByPosition);
         },
         {"40:100: ", "22:4:Renamed ", "31:100: ", "0:800: "}},
        {"bad handles and ids change nothing",
         [](HMENU m) {
             return !InsertMenuW(nullptr, 0, kMFByPosition, 1, u"x") &&
                    !ModifyMenuW(m, 777, kMFByCommand, 1, u"x") &&
                    CheckMenuItem(m, 777, kMFByCommand | kMFChecked) == kMenuNotFound &&
                    !InsertMenuW(m, 0, kMFByPosition | kMFPopup, reinterpret_cast<uintptr_t>(m),
                                 u"self");
         },
         {"40:100: ", "22:4:Renamed ", "31:100: ", "0:800: "}},
    };
    for (const TMenuStep& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(step.call(menu));
        std::string expected;
        for (const std::string& item : step.items)
            expected += item;
        // Comparing the whole menu at once also catches items that are missing, extra or out of
        // order.
        EXPECT_EQ(Describe(menu), expected);
    }
    // The sub-menu was detached by the remove step, so it no longer goes with its menu and must be
    // destroyed here.
    EXPECT_TRUE(DestroyMenu(sub));
}

TEST_F(WindowMenus, MenuBarOfAWindow) {
    HWND w = Make('W', kWSOverlappedWindow, 10, 10, 300, 200);
    HMENU bar = CreateMenu();
    ASSERT_TRUE(AppendMenuW(bar, kMFString, 1, u"&File"));
    EXPECT_EQ(GetMenu(w), nullptr);
    ASSERT_TRUE(SetMenu(w, bar));
    EXPECT_EQ(GetMenu(w), bar);
    EXPECT_TRUE(DrawMenuBar(w));
    HWND child = Make('C', kWSChild, 0, 0, 10, 10, w);
    // A child window cannot have a menu bar, so the call is refused and GetMenu still answers
    // null.
    EXPECT_FALSE(SetMenu(child, bar));
    EXPECT_EQ(GetMenu(child), nullptr);
    ASSERT_TRUE(SetMenu(w, nullptr));
    EXPECT_EQ(GetMenu(w), nullptr);
    // Taking the bar off the window did not destroy it, so it is still there to be destroyed by
    // the test.
    EXPECT_TRUE(DestroyMenu(bar));
}

struct TSystemMenuCase {
    const char* name;
    uint32_t style;
    uint32_t exStyle;
    // Enabled: restore, move, size, minimize, maximize, close.
    bool enabled[6];
};

// Restore is enabled only for a maximised or minimised window, and move and size are off while
// maximised. Without the minimise and maximise boxes, as in the last two rows, those commands stay
// grey; the thick frame is what gives the tool window size where the dialog has none.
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

// Same order as the columns of enabled, which is read with the same index; the separator is left
// out to keep them aligned.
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
        const uint32_t ids[] = {kSCRestore,  kSCMove,           kSCSize, kSCMinimize,
                                kSCMaximize, 0 /* separator */, kSCClose};
        ASSERT_EQ(GetMenuItemCount(menu), 7);
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_EQ(GetMenuItemID(menu, i), ids[i]) << i;
        EXPECT_EQ(GetMenuState(menu, 5, kMFByPosition), kMFSeparator);
        EXPECT_TRUE(GetMenuState(menu, kSCClose, kMFByCommand) & kMFDefault);
        // Only the greyed bit is compared, since close also carries the default bit. The flags
        // argument 0 means by command.
        for (size_t i = 0; i < std::size(kStandardCommands); ++i)
            EXPECT_EQ(GetMenuState(menu, static_cast<uint32_t>(kStandardCommands[i]), 0) &
                          kMFGrayed,
                      kind.enabled[i] ? 0u : kMFGrayed)
                << i;
        DestroyWindow(w);
        // The copy goes with its window.
        EXPECT_FALSE(IsMenu(menu));
    }
    // Without kWSSysMenu the window has no system menu to give.
    HWND plain = Make('P', kWSPopup | kWSCaption, 10, 10, 100, 100);
    EXPECT_EQ(GetSystemMenu(plain, 0), nullptr);
}

TEST_F(WindowMenus, SystemMenuFollowsTheStateAndReverts) {
    HWND w = Make('W', kWSOverlappedWindow | kWSVisible, 10, 10, 300, 200);
    ASSERT_TRUE(w);
    HMENU menu = GetSystemMenu(w, 0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenuState(menu, kSCMaximize, 0) & kMFGrayed, 0u);
    // The handle was fetched while the window was normal; the same menu must afterwards show
    // maximize greyed and restore enabled.
    ShowWindow(w, kSWShowMaximized);
    EXPECT_EQ(GetSystemMenu(w, 0), menu);
    EXPECT_EQ(GetMenuState(menu, kSCMaximize, 0) & kMFGrayed, kMFGrayed);
    EXPECT_EQ(GetMenuState(menu, kSCRestore, 0) & kMFGrayed, 0u);
    // The window's own changes stay until it reverts to the standard menu.
    ASSERT_TRUE(DeleteMenu(menu, kSCSize, kMFByCommand));
    ASSERT_TRUE(AppendMenuW(menu, kMFString, 0x100, u"&About"));
    // One item deleted and one added leave the count at 7, and asking again does not rebuild the
    // menu.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w, 0)), 7);
    // Reverting answers null and destroys the changed copy, so the old handle is dead and a new
    // one has to be fetched.
    EXPECT_EQ(GetSystemMenu(w, 1), nullptr);
    EXPECT_FALSE(IsMenu(menu));
    HMENU fresh = GetSystemMenu(w, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(GetMenuItemCount(fresh), 7);
    // The count is 7 both before and after the revert, so it is size being back at position 2 that
    // proves the standard items returned.
    EXPECT_EQ(GetMenuItemID(fresh, 2), kSCSize);
}

} // namespace
