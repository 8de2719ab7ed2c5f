// The program-drawn entries of list menus: the grid entry's geometry, hover, marks and the value
// it performs, the other-value entry's sample and check mark, the menu's items counted through
// an entry that stands for several, and a pop-up that the user cancels or picks a cell in.
#include "desktop/menus/custom_item_handlers.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/kernel_fixture.h"
#include "desktop/mdi/menu_handler.h"
#include "graphics/focus/window_access.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// One point as a 16.16 fixed number: 16 * kPt is 16 points, and shifting a value right by 16 gives
// its whole points back. The tests treat a point and a pixel as the same size.
constexpr Fixed kPt = 0x10000;

// A value grid of `count` cells in `columns` columns, `side` points square.
class TTestGrid final : public Sorvex::ISorvexGridUI {
public:
    TTestGrid(int32_t count_, int16_t columns_, Fixed width_, Fixed height_)
        : count(count_), columns(columns_), width(width_), height(height_) {}
    // Answers no interface at all, so an entry can reach the grid just through the pointer given
    // to Attach.
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack
    int32_t Count() override { return count; }
    // The sign is passed on as given. One case below uses -4 and expects the same three rows as 4,
    // so a caller has to take the magnitude.
    int16_t ColumnCount(bool) override { return columns; }
    void GetCellSize(int32_t, ::TPoint* size) override { *size = ::TPoint(width, height); }
    int32_t FramesCells(int32_t) override { return 0; }
    void DrawItem(int32_t, int32_t, int32_t, const ::TRect*, IFocus*) override { ++cellsDrawn; }
    // Counts the samples and keeps the last cell in fixed points, so that a test can check where
    // the sample was placed as well as that it was drawn.
    void DrawValue(const TValue*, int32_t, int32_t, const ::TRect* cell, IFocus*) override {
        ++valuesDrawn;
        lastCell = *cell;
    }
    int32_t GetIndex(const TValue*) override { return 0; }
    void GetValue(int32_t, TValue*) override {}
    void MakeItemShape(int32_t, RShape*, const ::TRect*) override {}
    void MakeValueShape(const TValue*, RShape*, const ::TRect*) override {}

    int32_t refs = 1, count, cellsDrawn = 0, valuesDrawn = 0;
    int16_t columns;
    Fixed width, height;
    ::TRect lastCell{};
};

// A list item: performs with the index it is given and reads the current value.
class TListItem final : public ICommandPerform, public ICommandGetValue {
public:
    // Both bases are interfaces, so the cast picks which one the caller gets. The unknown is
    // answered through ICommandPerform, which gives one stable identity pointer. The count goes up
    // before the pointer is handed out, and the caller owes a Release.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ICommandPerform || iid == IID_IVLUnknown) {
            ++refs;
            return static_cast<ICommandPerform*>(this);
        }
        if (iid == IID_ICommandGetValue) {
            ++refs;
            return static_cast<ICommandGetValue*>(this);
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    // Keeps the index because that is how a cell choice becomes visible: index 7 with the third
    // cell hovered arrives here as 9.
    int32_t Perform(CObject*, const TValue*, int16_t index, uint16_t) override {
        ++performs;
        lastIndex = index;
        return 0;
    }
    void GetHelpText(CObject*, const TValue*, int16_t, uint16_t, CStr*, CStr*) override { ++helps; }
    // Supplies a value that is not empty, which is all the other-value test looks at. The grid's
    // own GetValue leaves its output untouched.
    void GetValue(CObject*, TValue* out) override { out->Set(kTypeIndex, 42); }

    int32_t refs = 1, performs = 0, helps = 0;
    int16_t lastIndex = 0;
};

// An element that keeps its site, so that the test calls the site.
class TProbeElement final : public Sorvex::ISorvexMenuElement {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_ISorvexMenuElement)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    // The menu calls this while the element is being inserted, so the tests may read site and
    // cookie right after InsertElementBefore. The site is kept without a reference and is valid
    // until ClearSite.
    void SetSite(Sorvex::ISorvexMenuElementSite* s, Sorvex::TMenuCookie c, CMenu*) override {
        site = s;
        cookie = c;
    }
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

// The window access of a view that stands for a plain test window.
class TWindowAccess final : public Sorvex::Win::IWinWindowAccess {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The counts are constant because the object is a member of CWindowedView and lives exactly as
    // long as the view does.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    HWND WinWindow() override { return window; }
    ::TPoint WinPosToViewPos(POINT p) override { return ::TPoint(p.x * kPt, p.y * kPt); }
    // Dropping the 16 fraction bits undoes WinPosToViewPos for whole pixels; a fraction of a point
    // is lost.
    TIntPoint ViewPosToWinPos(::TPoint p) override {
        return TIntPoint{static_cast<int16_t>(p.x >> 16), static_cast<int16_t>(p.y >> 16)};
    }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
    HWND window = nullptr;
};

// Answers the window access with its own member and leaves the other interfaces to the container.
// A test must set access.window before the view is used for a pop-up, since it starts out null.
class CWindowedView : public CContainer {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) return &access;
        return CContainer::AcquireInterface(iid);
    }
    TWindowAccess access;
};

// What the test window does each time the open menu waits.
std::deque<std::function<void()>>& Script() {
    // Held in a function so that the free window procedure and the tests share one queue. The
    // steps capture a test's locals by reference, so none may be left over when that test ends.
    static std::deque<std::function<void()>> script;
    return script;
}
// The window procedure has no access to the fixture, so the handler is reached through this slot.
// It is null outside a test, and OwnerProcedure then goes straight to the default processing.
CMenuHandler*& ScriptHandler() {
    static CMenuHandler* handler = nullptr;
    return handler;
}

// The frame's part: menu messages go to the handler; a wait runs the next step first.
LRESULT OwnerProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The menu loop sends this message each time it runs out of input. One step runs per wait, so
    // a step that needs the loop to come round again has to post something.
    if (message == kWMEnterIdle) {
        if (!Script().empty()) {
            // The step is copied before the pop, because a reference to the front would dangle
            // after it. Popping first also means that the queue already shows what is left while
            // the step runs.
            const auto step = Script().front();
            Script().pop_front();
            step();
        } else {
            PostMessageW(window, kWMKeyDown, kVKEscape, 0); // never hang the test
        }
    }
    LRESULT result = 0;
    // Idle messages also get here after their step, so the handler sees the pointer where the step
    // has just put it. What the handler does not take goes to the default processing.
    if (ScriptHandler() && ScriptHandler()->MenuMessage(message, wParam, lParam, &result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

class CustomItemTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        handler = new CMenuHandler;
        // Set before the window is made, so that the messages sent during creation already find
        // the handler.
        ScriptHandler() = handler;
        WNDCLASSEXW description;
        description.lpfnWndProc = OwnerProcedure;
        description.lpszClassName = u"CustomItemTestOwner";
        RegisterClassExW(&description);
        window =
            CreateWindowExW(0, u"CustomItemTestOwner", u"Owner", kWSOverlappedWindow | kWSVisible,
                            100, 100, 400, 300, nullptr, nullptr, nullptr, nullptr);
        SetActiveWindow(window);
        SetFocus(window);
    }
    void TearDown() override {
        // Dropped first: steps left by a test that ended early still refer to locals that are
        // gone, and destroying the window sends messages.
        Script().clear();
        DestroyWindow(window);
        // Cleared after the window is destroyed and before the handler is released, so no message
        // can reach a handler that is gone.
        ScriptHandler() = nullptr;
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        // The registry gives the handler up before the fixture drops its own reference.
        registry->UnregisterService(kMenuServiceIdentity, static_cast<ICObject*>(handler));
        handler->Release();
        KernelTest::TearDown();
    }
    // Draws the grid entry at (10, 20) of the test window, selected or not.
    void DrawGrid(CWinGridUICustomItemHandler* grid, bool selected, int32_t* flags) {
        MEASUREITEMSTRUCT measure;
        // The entry is measured first because the rectangle handed to Draw is built from the
        // measured size.
        grid->Measure(&measure, nullptr);
        HDC context = GetDC(window);
        DRAWITEMSTRUCT draw;
        draw.CtlType = kODTMenu;
        draw.itemAction = kODADrawEntire;
        draw.itemState = selected ? kODSSelected : 0;
        draw.hDC = context;
        // The menu gives the entry its check column besides the width it asked for.
        draw.rcItem = RECT{10, 20, 10 + static_cast<int32_t>(measure.itemWidth) + 60,
                           20 + static_cast<int32_t>(measure.itemHeight)};
        // Callers set flags to 0 beforehand. Draw leaves it at 0 when an unselected entry was not
        // selected before, and otherwise reports whether idle calls are wanted or should stop.
        grid->Draw(&draw, flags);
        ReleaseDC(window, context);
    }
    // Puts the pointer over a point of the window's client area (possibly between cells).
    void PointAt(int32_t x, int32_t y) {
        POINT at{x, y};
        // SetCursorPos takes screen coordinates, while the tests think in client pixels.
        ClientToScreen(window, &at);
        SetCursorPos(at.x, at.y);
    }
    // The centre of a cell of the grid entry drawn by DrawGrid, in client pixels.
    static POINT CellCentre(const CWinGridUICustomItemHandler* grid, int32_t cell) {
        // CellRect is relative to the entry, so the corner used by DrawGrid, (10, 20), is added.
        // The midpoint is taken in fixed points and cut to pixels afterwards.
        const ::TRect r = grid->CellRect(cell);
        return POINT{10 + ((r.left + r.right) / 2 >> 16), 20 + ((r.top + r.bottom) / 2 >> 16)};
    }
    CMenuHandler* handler = nullptr;
    HWND window = nullptr;
};

// Rows are the cells divided by the columns, rounded up: 10 cells in 4 columns need 3 rows and 1
// cell in 6 columns needs 1. The gap is 4 points up to an area of 100 square points and 5 above
// it.
TEST_F(CustomItemTest, TheGridsRowsGapsAndSizeFollowItsCells) {
    struct TCase {
        int32_t count;
        int16_t columns;
        Fixed width, height;
        int16_t rows;
        Fixed gap;
    };
    const TCase cases[] = {
        {10, 4, 16 * kPt, 16 * kPt, 3, 5 * kPt},  // 256 square points: the wide gap
        {10, -4, 10 * kPt, 10 * kPt, 3, 4 * kPt}, // exactly 100: the narrow gap; columns counted
        {8, 4, 10 * kPt, 10 * kPt + kPt / 2, 2, 5 * kPt}, // 105 square points
        {1, 6, 8 * kPt, 8 * kPt, 1, 4 * kPt},
    };
    for (const TCase& c : cases) {
        TTestGrid grid(c.count, c.columns, c.width, c.height);
        TListItem item;
        TempRef<CWinGridUICustomItemHandler> entry(new CWinGridUICustomItemHandler(nullptr));
        // The entry is declared after the grid and the item, so it is destroyed before the objects
        // it was attached to.
        entry->Attach(&grid, static_cast<ICommandPerform*>(&item));
        EXPECT_EQ(entry->Count(), c.count);
        EXPECT_EQ(entry->Rows(), c.rows) << c.count;
        EXPECT_EQ(entry->Gap(), c.gap) << c.count;
        MEASUREITEMSTRUCT measure;
        EXPECT_EQ(entry->Measure(&measure, nullptr), 1);
        // The pitch is the distance from one cell to the next: 16 points and a gap of 5 make 21.
        // One further gap closes the row, which gives 21 * 4 + 5 = 89 for the first case, before
        // the border and check-mark terms.
        const double pitchX = (c.width + c.gap) / 65536.0, pitchY = (c.height + c.gap) / 65536.0;
        const int32_t cols = std::abs(c.columns);
        // Adding a half before the cut rounds to the nearest whole number; it suits the
        // non-negative values used here.
        const auto round = [](double v) { return static_cast<int32_t>(v + 0.5); };
        const int32_t width = round(pitchX * cols + c.gap / 65536.0) +
                              2 * GetSystemMetrics(kSMCxBorder) - GetSystemMetrics(kSMCxMenuCheck) -
                              26;
        // The height rounds one row's pitch before multiplying, while the width rounds the
        // finished sum. In the third case a pitch of 15.5 becomes 16, so two rows and a gap give
        // 37 and not 36.
        const int32_t height =
            round(pitchY) * c.rows + round(c.gap / 65536.0) + 2 * GetSystemMetrics(kSMCyBorder) - 2;
        // A narrow grid can come out below zero once the system's check-mark width is taken off.
        // The field is unsigned, so the width is held at 0.
        EXPECT_EQ(measure.itemWidth, static_cast<uint32_t>(std::max(width, 0))) << c.count;
        EXPECT_EQ(measure.itemHeight, static_cast<uint32_t>(height)) << c.count;
    }
}

TEST_F(CustomItemTest, PointingAtACellPerformsItsValueAndBelowTheLastCellNothing) {
    TTestGrid grid(10, 4, 16 * kPt, 16 * kPt);
    TListItem item;
    TempRef<CWinGridUICustomItemHandler> entry(new CWinGridUICustomItemHandler(nullptr));
    entry->Attach(&grid, static_cast<ICommandPerform*>(&item));
    int32_t flags = 0;
    // Drawing the entry selected gives it its menu window and its place, which the hover test in
    // Idle depends on.
    DrawGrid(entry.Get(), true, &flags);
    EXPECT_EQ(flags, kCustomItemWantsIdle);
    EXPECT_EQ(entry->MenuWindow(), window);
    EXPECT_EQ(grid.cellsDrawn, 10);

    // Below the tenth cell, in the last row's third column: no cell.
    const POINT empty = CellCentre(entry.Get(), 11);
    EXPECT_EQ(entry->CellAt(empty), 0);
    PointAt(empty.x, empty.y);
    // Idle reads the real pointer position, unlike CellAt, which is given a point. This is why the
    // pointer is moved first.
    entry->Idle(0, 0);
    EXPECT_EQ(entry->Hovered(), 0);
    // Without a hovered cell both Perform and GetHelpText return without asking the list item.
    EXPECT_EQ(entry->Perform(nullptr, nullptr, 7, 0x10), 0);
    entry->GetHelpText(nullptr, nullptr, 7, 0x10, nullptr, nullptr);
    EXPECT_EQ(item.performs, 0);
    EXPECT_EQ(item.helps, 0);

    // The third cell: the list's value index plus two.
    const POINT third = CellCentre(entry.Get(), 3);
    PointAt(third.x, third.y);
    entry->Idle(0, 0);
    EXPECT_EQ(entry->Hovered(), 3);
    // The entry passes on the given index plus the cell number less one: 7 + 3 - 1 = 9.
    entry->Perform(nullptr, nullptr, 7, 0x10);
    EXPECT_EQ(item.performs, 1);
    EXPECT_EQ(item.lastIndex, 9);
    // The gap left of a cell still counts for the cell it leads to; a point outside the
    // entry changes nothing.
    const ::TRect sixth = entry->CellRect(6);
    EXPECT_EQ(entry->CellAt(POINT{10 + (sixth.left >> 16) - 1, 20 + (sixth.top >> 16) + 2}), 6);
    // The entry starts at (10, 20), so (2, 2) is outside it, and the third cell stays hovered.
    PointAt(2, 2);
    entry->Idle(0, 0);
    EXPECT_EQ(entry->Hovered(), 3);

    // No longer selected: the hover goes and the idle calls stop.
    flags = 0;
    DrawGrid(entry.Get(), false, &flags);
    EXPECT_EQ(flags, kCustomItemStopsIdle);
    EXPECT_EQ(entry->Hovered(), 0);
    EXPECT_EQ(entry->MenuWindow(), nullptr);
}

TEST_F(CustomItemTest, CellMarksComeGoAndClearByRange) {
    TTestGrid grid(10, 4, 16 * kPt, 16 * kPt);
    TempRef<CWinGridUICustomItemHandler> entry(new CWinGridUICustomItemHandler(nullptr));
    // Marks need no item to perform, so none is attached. Cells are numbered from 1.
    entry->Attach(&grid, nullptr);
    entry->SetMark(3, 3);
    entry->SetMark(5, 1);
    entry->SetMark(7, 2);
    EXPECT_EQ(entry->MarkOf(3), 3);
    EXPECT_EQ(entry->MarkOf(5), 1);
    entry->SetMark(3, 0);
    EXPECT_EQ(entry->MarkOf(3), 0);
    // A new mark replaces the old one; the values are not combined.
    entry->SetMark(5, 2);
    EXPECT_EQ(entry->MarkOf(5), 2);
    // The arguments are the first cell and a count, so cell 7 keeps its mark.
    entry->ClearMarks(4, 2); // cells 4 and 5
    EXPECT_EQ(entry->MarkOf(5), 0);
    EXPECT_EQ(entry->MarkOf(7), 2);
    entry->SetMark(1, 1);
    entry->ClearMarks(1, 10);
    EXPECT_EQ(entry->MarkOf(1), 0);
    EXPECT_EQ(entry->MarkOf(7), 0);
    // Drawing marks and cells on a window does not fail.
    entry->SetMark(2, 3);
    int32_t flags = 0;
    DrawGrid(entry.Get(), false, &flags);
    EXPECT_EQ(flags, 0);
}

TEST_F(CustomItemTest, TheOtherValueSampleIsFetchedOnlyWhileTheEntryIsMarked) {
    TTestGrid grid(4, 4, 10 * kPt, 10 * kPt);
    TListItem item;
    TempRef<CWinOtherValueCustomItemHandler> entry(new CWinOtherValueCustomItemHandler(nullptr));
    entry->Attach(&grid, static_cast<ICommandPerform*>(&item));
    // The entry counts as one item although its grid has four cells.
    EXPECT_EQ(entry->Count(), 1);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, kMFString, 1, u"First");
    AppendMenuW(menu, kMFOwnerDraw, 2, nullptr);
    // The position is zero-based, so 1 is the owner-drawn entry. From here on a mark also sets the
    // native check mark.
    entry->Attach(menu, 1);
    EXPECT_TRUE(entry->OtherValue().IsEmpty());
    // A mark other than 0 makes the entry fetch the current value, which the item supplies.
    entry->SetMark(1, 1);
    EXPECT_FALSE(entry->OtherValue().IsEmpty());
    EXPECT_TRUE(GetMenuState(menu, 1, kMFByPosition) & kMFChecked);
    EXPECT_FALSE(GetMenuState(menu, 0, kMFByPosition) & kMFChecked);

    // Drawn whole, the sample goes into a 10-pixel square at the entry's corner.
    HDC context = GetDC(window);
    DRAWITEMSTRUCT draw;
    draw.CtlType = kODTMenu;
    draw.itemAction = kODADrawEntire;
    draw.hDC = context;
    draw.rcItem = RECT{30, 40, 130, 55};
    // The rectangle is 15 pixels high, but the sample keeps its size of 10: its bottom is 40 + 10
    // = 50.
    entry->Draw(&draw, nullptr);
    EXPECT_EQ(grid.valuesDrawn, 1);
    EXPECT_EQ(grid.lastCell.left, 30 * kPt);
    EXPECT_EQ(grid.lastCell.bottom, 50 * kPt);
    entry->SetMark(1, 0);
    EXPECT_TRUE(entry->OtherValue().IsEmpty());
    EXPECT_FALSE(GetMenuState(menu, 1, kMFByPosition) & kMFChecked);
    entry->Draw(&draw, nullptr); // nothing to sample
    EXPECT_EQ(grid.valuesDrawn, 1);
    entry->SetMark(1, 2);
    // Clearing by range drops the fetched value just as setting the mark to 0 does.
    entry->ClearMarks(1, 1);
    EXPECT_TRUE(entry->OtherValue().IsEmpty());
    ReleaseDC(window, context);

    MEASUREITEMSTRUCT measure;
    entry->Measure(&measure, nullptr);
    // The expected size has no term for the grid's cells.
    EXPECT_EQ(measure.itemWidth, static_cast<uint32_t>(100 + 2 * GetSystemMetrics(kSMCxBorder) -
                                                       GetSystemMetrics(kSMCxMenuCheck) - 1));
    EXPECT_EQ(measure.itemHeight,
              static_cast<uint32_t>(13 + 2 * GetSystemMetrics(kSMCyBorder) - 2));
    // The entry lets go of the native menu before that menu is destroyed.
    entry->Detach();
    DestroyMenu(menu);
}

TEST_F(CustomItemTest, TheListMenusMakeBothEntriesThroughTheConstructorList) {
    struct TCase {
        uint32_t constructor, classTag;
    };
    for (const TCase c :
         {TCase{kOtherValueHandlerConstructor, kCWinOtherValueCustomItemHandlerClassTag},
          TCase{kGridHandlerConstructor, kCWinGridUICustomItemHandlerClassTag}}) {
        ASSERT_GT(gConstructorList->FindConstructor(c.constructor), 0);
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindSubMenu, 0, false));
        TMessage creation(c.constructor, menu.Get());
        // The owner travels as a value in the creation message. It and the menu stay alive until
        // the object has been made.
        const TValue owner(menu.Get(), kCObjectClassTag);
        creation.SetElement(kElemHandlerItem, const_cast<TValue*>(&owner), true);
        TempRef<CObject> made(gConstructorList->Construct(&creation));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->Class()->tag, c.classTag);
        for (const TGUID* iid : {&Sorvex::IID_ISorvexCustomMenuItemHandler, &IID_ICommandPerform,
                                 &IID_ICustomMenuItem}) {
            // Each answer comes with a reference, which TempRef gives back at the end of the pass.
            TempRef<IVLUnknown> answered(made->AcquireInterface(*iid));
            EXPECT_TRUE(answered);
        }
    }
}

TEST_F(CustomItemTest, AGridEntryStandsForOneItemPerCellOfItsSlot) {
    TTestGrid grid(10, 5, 12 * kPt, 12 * kPt);
    TListItem item;
    TempRef<CWinGridUICustomItemHandler> entry(new CWinGridUICustomItemHandler(nullptr));
    entry->Attach(&grid, static_cast<ICommandPerform*>(&item));
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TProbeElement probe;
    // Inserting the element makes the menu call SetSite, which fills in the site and cookie used
    // below.
    menu->InsertElementBefore(1, &probe);
    auto* site = probe.site;
    const CStr a("A"), b("B"), z("Z");
    site->InsertItem(probe.cookie, 1, nullptr, 1, &a, 0, nullptr);
    site->InsertCustomItem(probe.cookie, 2, nullptr, 2,
                           static_cast<Sorvex::ISorvexCustomMenuItemHandler*>(entry.Get()));
    // B is inserted at position 3, counting the grid as one entry, but carries the number 12
    // because the ten cells take up 2 to 11. Later calls address it as item 12.
    site->InsertItem(probe.cookie, 3, nullptr, 12, &b, 0, nullptr);
    EXPECT_EQ(entry->NativeMenu(), menu->NativeMenu());
    // The native position is zero-based: A is at 0 and the grid entry at 1.
    EXPECT_EQ(entry->Position(), 1);
    // Items 2 to 11 are the cells; item 12 is B, the native menu's third entry.
    EXPECT_EQ(site->ItemCount(probe.cookie), 12);
    EXPECT_EQ(menu->SysCount(), 3);
    // The first cell is item 2, so item 4 is cell 4 - 2 + 1 = 3. In the same way item 11 is cell
    // 10.
    site->SetItemMark(probe.cookie, 4, 1);
    EXPECT_EQ(entry->MarkOf(3), 1);
    site->SetItemMark(probe.cookie, 11, 3);
    EXPECT_EQ(entry->MarkOf(10), 3);
    site->SetItemMark(probe.cookie, 12, 1);
    EXPECT_TRUE(GetMenuState(menu->NativeMenu(), 2, kMFByPosition) & kMFChecked);
    EXPECT_FALSE(GetMenuState(menu->NativeMenu(), 1, kMFByPosition) & kMFChecked);
    // A cell's enabled state is the entry's own; B keeps its own.
    site->EnableItem(probe.cookie, 5, false);
    EXPECT_FALSE(GetMenuState(menu->NativeMenu(), 2, kMFByPosition) & kMFGrayed);
    site->EnableItem(probe.cookie, 12, false);
    EXPECT_TRUE(GetMenuState(menu->NativeMenu(), 2, kMFByPosition) & kMFGrayed);
    // Clearing from the second cell on reaches the cells and B.
    site->ClearItemMarks(probe.cookie, 3, 10);
    EXPECT_EQ(entry->MarkOf(3), 0);
    EXPECT_EQ(entry->MarkOf(10), 0);
    EXPECT_FALSE(GetMenuState(menu->NativeMenu(), 2, kMFByPosition) & kMFChecked);
    // An entry put before it moves its native position.
    site->InsertItem(probe.cookie, 1, nullptr, 0, &z, 0, nullptr);
    EXPECT_EQ(entry->Position(), 2);
    site->RemoveItems(probe.cookie, 1, 1);
    EXPECT_EQ(entry->Position(), 1);
    // The probe is declared after the menu and so is destroyed first. Taking the element out now
    // keeps the menu from holding a pointer to it, and it detaches the entry from the native menu.
    menu->DeleteAt(1);
    EXPECT_EQ(entry->NativeMenu(), nullptr);
}

TEST_F(CustomItemTest, APopUpTheUserCancelsPerformsNothingAndAPickedCellPerformsItsValue) {
    TTestGrid grid(10, 4, 16 * kPt, 16 * kPt);
    TListItem item;
    TempRef<CWinGridUICustomItemHandler> entry(new CWinGridUICustomItemHandler(nullptr));
    entry->Attach(&grid, static_cast<ICommandPerform*>(&item));
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindSubMenu, 0, false));
    TProbeElement probe;
    menu->InsertElementBefore(1, &probe);
    // The number 7 is the entry's value index, to which the picked cell is added.
    probe.site->InsertCustomItem(probe.cookie, 1, nullptr, 7,
                                 static_cast<Sorvex::ISorvexCustomMenuItemHandler*>(entry.Get()));
    TempRef<CWindowedView> view(new CWindowedView);
    // The pop-up reaches its owner window through the view's access, so this has to come before
    // PopUp.
    view->access.window = window;

    // Escape at the first wait: nothing is performed, and the pop-up still answers true.
    Script().push_back([&] { PostMessageW(window, kWMKeyDown, kVKEscape, 0); });
    EXPECT_TRUE(menu->PopUp(view.Get(), 0, ::TPoint(20 * kPt, 20 * kPt)));
    EXPECT_EQ(item.performs, 0);
    // An empty script shows that the menu really opened and waited.
    EXPECT_TRUE(Script().empty());

    // Down selects the grid entry, the pointer goes over its third cell, Return picks it.
    Script().push_back([&] { PostMessageW(window, kWMKeyDown, kVKDown, 0); });
    Script().push_back([&] {
        EXPECT_NE(entry->MenuWindow(), nullptr);
        if (!entry->MenuWindow()) return;
        const ::TRect r = entry->CellRect(3);
        // In a real menu the entry lies where the menu puts it, so its own rectangle supplies the
        // offset here instead of the fixed corner of DrawGrid.
        POINT at{entry->ItemRect().left + ((r.left + r.right) / 2 >> 16),
                 entry->ItemRect().top + ((r.top + r.bottom) / 2 >> 16)};
        ClientToScreen(entry->MenuWindow(), &at);
        SetCursorPos(at.x, at.y);
        PostMessageW(window, kWMNull, 0, 0); // the loop waits again after it
    });
    Script().push_back([&] {
        // The hover comes from the idle call that followed the pointer's move. Return then
        // performs the hovered cell, which gives 7 + 3 - 1 = 9.
        EXPECT_EQ(entry->Hovered(), 3);
        PostMessageW(window, kWMKeyDown, kVKReturn, 0);
    });
    EXPECT_TRUE(menu->PopUp(view.Get(), 0, ::TPoint(20 * kPt, 20 * kPt)));
    EXPECT_EQ(item.performs, 1);
    EXPECT_EQ(item.lastIndex, 9);
    EXPECT_EQ(handler->TrackingItem(), nullptr);
    // As the probe goes out of scope before the menu, it is taken out first.
    menu->DeleteAt(1);
}

} // namespace
