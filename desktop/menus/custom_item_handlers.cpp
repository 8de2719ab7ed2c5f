/*
 * Draws and runs two kinds of owner-drawn menu entry over a grid: a sample of one current value,
 * and a whole grid of cells to pick from. Both get a grid and a list item through Attach, and
 * their native menu and position through a second Attach. The grid entry gets its layout from
 * Attach and Measure, and Draw, hit testing and marks all use it. When Draw sees the entry
 * selected it remembers the menu window; Idle then follows the pointer and sets the hovered cell,
 * and Perform adds that cell to the index it passes to the list item.
 */
#include "desktop/menus/custom_item_handlers.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_point.h"
#include "graphics/gdiplus/display_focus.h"
#include "host/window/controls/control_messages.h"
#include "host/window/menus/menus.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu_handler_link.h"

#include <algorithm>

TClass CWinOtherValueCustomItemHandler::sClass(kCWinOtherValueCustomItemHandlerClassTag,
                                               kCObjectClassTag, 0,
                                               &CWinOtherValueCustomItemHandler::RegisterClass);
TClass CWinGridUICustomItemHandler::sClass(kCWinGridUICustomItemHandlerClassTag, kCObjectClassTag,
                                           0, &CWinGridUICustomItemHandler::RegisterClass);

namespace {

constexpr Fixed kPoint = 0x10000;
// The other-value entry's size before the borders and the check column, and its sample.
constexpr int32_t kOtherValueWidth = 100;
constexpr int32_t kOtherValueHeight = 13;
constexpr int32_t kOtherValueSample = 10;
// The grid entry gives back this much of the check column.
constexpr int32_t kGridCheckAllowance = 26;
// Cells larger than this (square points) are set further apart.
constexpr double kLargeCellArea = 100.0;
constexpr Fixed kSmallGap = 4 * kPoint;
constexpr Fixed kLargeGap = 5 * kPoint;
// The mark that draws its frame in grey (the mixed selection).
constexpr int32_t kMixedMark = 3;
constexpr uint32_t kMarkInk = 0xFF000000;
constexpr uint32_t kMixedMarkInk = 0xFF808080;
constexpr uint32_t kCellFrameInk = 0xFF000000;
// How far the hover's highlight and the areas cleared around the old and new cells reach.
constexpr int32_t kHoverHighlight = 4;
constexpr int32_t kHoverClearNew = 5;
constexpr int32_t kHoverClearOld = 7;
// Cells counted at most (a grid that answers more is cut).
constexpr int32_t kMostCells = 4096;

// 16.16 to whole pixels, halves up.
int32_t Pixels(Fixed value) {
    // 0x48000 (4.5) gives 5 and -0x8000 (-0.5) gives 0. The sum is made in 64 bits so that adding
    // the half cannot overflow near the top of the range.
    return static_cast<int32_t>((int64_t{value} + 0x8000) >> 16);
}

void ReleaseIfHeld(IVLUnknown* held) {
    if (held) held->Release();
}

RECT Grown(RECT r, int32_t by) {
    return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// Checks the native item as the menus do: 3 with the mixed marker, 1 and 2 the check mark.
void CheckNative(HMENU menu, int32_t position, int32_t mark) {
    if (!menu) return;
    const auto pos = static_cast<uint32_t>(position);
    HANDLE checked =
        mark == kMixedMark && gMenuHandler ? gMenuHandler->MixedSelectionMarker() : nullptr;
    // Set on each call, also with a null bitmap: null brings back the standard check mark, so an
    // item going from mark 3 to mark 1 loses the mixed marker.
    SetMenuItemBitmaps(menu, pos, kMFByPosition, nullptr, checked);
    CheckMenuItem(menu, pos, kMFByPosition | (mark ? kMFChecked : 0));
}

CObject* MakeOtherValueHandler(uintptr_t owner) {
    return new CWinOtherValueCustomItemHandler(reinterpret_cast<CObject*>(owner));
}

CObject* MakeGridHandler(uintptr_t owner) {
    return new CWinGridUICustomItemHandler(reinterpret_cast<CObject*>(owner));
}

// A drawing focus over the context for the grid's cells (null: the grid draws nothing).
Sorvex::Win::XGDIPlusDisplayFocus* FocusOver(HDC context, HWND window) {
    // The caller owns the focus returned and holds it in a TempRef. Null is an ordinary answer
    // here, and callers test for it before they draw values.
    if (!context) return nullptr;
    try {
        return new Sorvex::Win::XGDIPlusDisplayFocus(window, context, nullptr, nullptr);
    } catch (CException* e) {
        e->Release(); // a context that cannot be drawn through leaves the cells undrawn
        return nullptr;
    }
}

} // namespace

// ---- what both entries share ----

CWinCustomItemHandler::~CWinCustomItemHandler() {
    ReleaseIfHeld(grid);
    ReleaseIfHeld(target);
}

// Each interface is answered through its own base pointer, since the bases lie at different
// addresses within the object. The answer carries a reference that the caller has to release.
IVLUnknown* CWinCustomItemHandler::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == Sorvex::IID_ISorvexCustomMenuItemHandler)
        answer = static_cast<Sorvex::ISorvexCustomMenuItemHandler*>(this);
    else if (iid == IID_ICommandPerform)
        answer = static_cast<ICommandPerform*>(this);
    else if (iid == IID_ICustomMenuItem)
        answer = static_cast<Sorvex::Win::ICustomMenuItem*>(this);
    else
        return CObject::AcquireInterface(iid);
    AddRef();
    return answer;
}

void CWinCustomItemHandler::Attach(Sorvex::ISorvexGridUI* grid_, IVLUnknown* listItem) {
    // The new grid is counted before the old one is released, so attaching the same grid again
    // cannot destroy it in between.
    if (grid_) grid_->AddRef();
    ReleaseIfHeld(grid);
    grid = grid_;
    // AcquireInterface already counts its answer, so no AddRef follows. A null list item leaves
    // the entry without a target, and Perform then answers 0.
    auto* perform =
        listItem ? static_cast<ICommandPerform*>(listItem->AcquireInterface(IID_ICommandPerform))
                 : nullptr;
    ReleaseIfHeld(target);
    target = perform;
}

int32_t CWinCustomItemHandler::Perform(CObject* context, const TValue* value, int16_t index,
                                       uint16_t flags) {
    return target ? target->Perform(context, value, index, flags) : 0;
}

void CWinCustomItemHandler::GetHelpText(CObject* context, const TValue* value, int16_t index,
                                        uint16_t flags, CStr* text1, CStr* text2) {
    if (target) target->GetHelpText(context, value, index, flags, text1, text2);
}

// CheckNative finds the native item by this menu and position. While the menu is null, marks
// change no native check.
void CWinCustomItemHandler::Attach(HMENU menu, int32_t position) {
    hMenu = menu;
    menuPosition = position;
}

// ---- the other-value entry ----

void CWinOtherValueCustomItemHandler::RegisterClass() {
    const int32_t maker = RegisterMaker(kOtherValueHandlerConstructor, &MakeOtherValueHandler);
    gConstructorList->AddParameter(maker, kElemHandlerItem, kTypeObjectPtr, 0, sizeof(void*), 0);
}

CWinOtherValueCustomItemHandler::CWinOtherValueCustomItemHandler(const CObject* owner)
    : CWinCustomItemHandler(owner) {}

CWinOtherValueCustomItemHandler::~CWinOtherValueCustomItemHandler() {
    ReleaseIfHeld(getter);
}

// Besides the target kept by the base, this entry keeps the list item's value reader. Without one
// SetMark still checks the native item, but no sample is drawn.
void CWinOtherValueCustomItemHandler::Attach(Sorvex::ISorvexGridUI* grid_, IVLUnknown* listItem) {
    CWinCustomItemHandler::Attach(grid_, listItem);
    auto* reads =
        listItem ? static_cast<ICommandGetValue*>(listItem->AcquireInterface(IID_ICommandGetValue))
                 : nullptr;
    ReleaseIfHeld(getter);
    getter = reads;
}

// There is just one entry, so the range is ignored; only the sample's value is dropped, and the
// native check is left to SetMark.
void CWinOtherValueCustomItemHandler::ClearMarks(int32_t, int32_t) {
    otherValue = TValue();
}

void CWinOtherValueCustomItemHandler::SetMark(int32_t, int32_t mark) {
    CheckNative(hMenu, menuPosition, mark);
    if (!getter) return;
    if (mark == 0) {
        otherValue = TValue();
        return;
    }
    // The value is read when the mark is set, not when the entry is drawn, so Draw shows the value
    // held at the last SetMark.
    TValue current;
    getter->GetValue(nullptr, &current);
    otherValue = current;
}

LRESULT CWinOtherValueCustomItemHandler::Measure(MEASUREITEMSTRUCT* measure, int32_t*) {
    if (!measure) return 1;
    // The menu adds the check column to an owner-drawn item's width by itself, so it is taken off
    // here. With a border of 1 and a check column of 15 the width is 100 + 2 - 15 - 1 = 86 and the
    // height 13 + 2 - 2 = 13.
    const int32_t width =
        kOtherValueWidth + 2 * GetSystemMetrics(kSMCxBorder) - GetSystemMetrics(kSMCxMenuCheck) - 1;
    const int32_t height = kOtherValueHeight + 2 * GetSystemMetrics(kSMCyBorder) - 2;
    // Cut at 0 before the cast, since a negative size would turn into a huge unsigned one.
    measure->itemWidth = static_cast<uint32_t>(std::max(width, 0));
    measure->itemHeight = static_cast<uint32_t>(std::max(height, 0));
    return 1;
}

LRESULT CWinOtherValueCustomItemHandler::Draw(DRAWITEMSTRUCT* draw, int32_t*) {
    if (!draw || !(draw->itemAction & kODADrawEntire)) return 1;
    // A selection with several values has no single sample to show, so the entry stays blank, as
    // it does before any mark is set.
    if (!getter || !grid || otherValue.IsEmpty() || !otherValue.IsSingleValue()) return 1;
    const RECT square{draw->rcItem.left, draw->rcItem.top, draw->rcItem.left + kOtherValueSample,
                      draw->rcItem.top + kOtherValueSample};
    TempRef<Sorvex::Win::XGDIPlusDisplayFocus> focus(FocusOver(draw->hDC, WindowFromDC(draw->hDC)));
    if (focus) {
        // Whole pixels become 16.16 numbers, one pixel to the point: 10 becomes 0xA0000.
        const ::TRect cell{square.left * kPoint, square.top * kPoint, square.right * kPoint,
                           square.bottom * kPoint};
        grid->DrawValue(&otherValue, 0, 0, &cell, focus.Get());
    }
    // The frame goes straight to the device context, so it appears even when no focus could be
    // made.
    if (grid->FramesCells(0) == 1) HostFrameRect(draw->hDC, square, kCellFrameInk);
    return 1;
}

// ---- the grid entry ----

void CWinGridUICustomItemHandler::RegisterClass() {
    const int32_t maker = RegisterMaker(kGridHandlerConstructor, &MakeGridHandler);
    gConstructorList->AddParameter(maker, kElemHandlerItem, kTypeObjectPtr, 0, sizeof(void*), 0);
}

CWinGridUICustomItemHandler::CWinGridUICustomItemHandler(const CObject* owner)
    : CWinCustomItemHandler(owner) {}

CWinGridUICustomItemHandler::~CWinGridUICustomItemHandler() = default;

void CWinGridUICustomItemHandler::Attach(Sorvex::ISorvexGridUI* grid_, IVLUnknown* listItem) {
    CWinCustomItemHandler::Attach(grid_, listItem);
    ::TPoint size(0, 0);
    if (grid) grid->GetCellSize(0, &size);
    // Sizes below zero count as zero. Without a grid both stay 0, which still leaves a positive
    // pitch because the gap is added to it.
    cellWidth = std::max<Fixed>(size.x, 0);
    cellHeight = std::max<Fixed>(size.y, 0);
    const double area = (cellWidth / 65536.0) * (cellHeight / 65536.0);
    // A cell of 10 by 10 points has an area of exactly 100 and keeps the 4-point gap; one of 12 by
    // 10 has 120 and gets 5 points.
    const bool over = area > kLargeCellArea;
    gap = over ? kLargeGap : kSmallGap;
    Layout();
}

// The limit also keeps every cell number within the 16-bit fields that hold rows, marks and the
// hovered cell.
int32_t CWinGridUICustomItemHandler::Count() {
    return grid ? std::clamp(grid->Count(), 0, kMostCells) : 0;
}

void CWinGridUICustomItemHandler::Layout() {
    // The column count may come back negative, and only its size is used. At least one column is
    // kept, because the row count and CellRect divide by it.
    const int32_t wanted = grid ? std::abs(static_cast<int32_t>(grid->ColumnCount(true))) : 1;
    columns = static_cast<int16_t>(std::clamp(wanted, 1, kMostCells));
    // Rounds up so that a part-filled last row counts: 10 cells in 4 columns give (10 + 3) / 4 = 3
    // rows, and no cells give 0.
    rows = static_cast<int16_t>((Count() + columns - 1) / columns);
}

void CWinGridUICustomItemHandler::ClearMarks(int32_t first, int32_t count) {
    // Cells count from 1. A range over the whole grid empties the list outright, which also drops
    // marks on cells beyond the present count.
    if (first <= 1 && count >= Count()) {
        marks.clear();
        return;
    }
    // The end is exclusive, so first 3 with count 2 clears cells 3 and 4. It is added in 64 bits
    // so that a huge count cannot overflow.
    const int64_t end = int64_t{first} + count;
    std::erase_if(marks, [&](const TMark& m) { return m.cell >= first && m.cell < end; });
}

// Only marked cells are stored, each at most once: 0 removes the entry, and another mark replaces
// the one there. Nothing is painted here; the marks show at the next draw.
void CWinGridUICustomItemHandler::SetMark(int32_t index, int32_t mark) {
    auto found =
        std::find_if(marks.begin(), marks.end(), [&](const TMark& m) { return m.cell == index; });
    if (mark == 0) {
        if (found != marks.end()) marks.erase(found);
        return;
    }
    if (found != marks.end())
        found->mark = static_cast<int16_t>(mark);
    else
        marks.push_back(TMark{static_cast<int16_t>(index), static_cast<int16_t>(mark)});
}

int32_t CWinGridUICustomItemHandler::MarkOf(int32_t cell) const {
    for (const TMark& m : marks)
        if (m.cell == cell) return m.mark;
    return 0;
}

LRESULT CWinGridUICustomItemHandler::Measure(MEASUREITEMSTRUCT* measure, int32_t*) {
    if (!measure) return 1;
    // The grid may hold a different number of cells or columns by now, so the layout is taken
    // afresh; the cell size and gap stay those read in Attach.
    Layout();
    // There is a gap before each cell and one after the last. Eight 10-point columns with 4-point
    // gaps take 14 * 8 + 4 = 116; with a border of 1 and a check column of 15 that leaves 116 + 2
    // - 15 - 26 = 77.
    const int32_t width = Pixels(static_cast<Fixed>(int64_t{cellWidth + gap} * columns + gap)) +
                          2 * GetSystemMetrics(kSMCxBorder) - GetSystemMetrics(kSMCxMenuCheck) -
                          kGridCheckAllowance;
    const int32_t height =
        Pixels(cellHeight + gap) * rows + Pixels(gap) + 2 * GetSystemMetrics(kSMCyBorder) - 2;
    measure->itemWidth = static_cast<uint32_t>(std::max(width, 0));
    measure->itemHeight = static_cast<uint32_t>(std::max(height, 0));
    return 1;
}

::TRect CWinGridUICustomItemHandler::CellRect(int32_t cell) const {
    // Cells run along the rows, and the result is relative to the entry's top-left corner, so
    // callers add the origin. With 8 columns, cell 10 is in column 1 of row 1; at a 14-point pitch
    // and a 4-point gap it starts at 18, 18.
    const int32_t column = (cell - 1) % columns;
    const int32_t row = (cell - 1) / columns;
    const Fixed x = gap + static_cast<Fixed>(int64_t{cellWidth + gap} * column);
    const Fixed y = gap + static_cast<Fixed>(int64_t{cellHeight + gap} * row);
    return ::TRect{x, y, x + cellWidth, y + cellHeight};
}

int32_t CWinGridUICustomItemHandler::CellAt(POINT point) const {
    const Fixed pitchX = cellWidth + gap, pitchY = cellHeight + gap;
    if (pitchX <= 0 || pitchY <= 0 || columns < 1 || rows < 1) return 0;
    // Taking off half a gap puts the border between two cells in the middle of their gap. With a
    // gap of 4 and a pitch of 14, pixel 15 gives (15 - 2) / 14 = 0 and pixel 16 gives column 1.
    // The clamp assigns the outer margins to the nearest cell.
    const int64_t column = std::clamp<int64_t>(
        ((int64_t{point.x} - itemRect.left) * kPoint - gap / 2) / pitchX, 0, columns - 1);
    const int64_t row = std::clamp<int64_t>(
        ((int64_t{point.y} - itemRect.top) * kPoint - gap / 2) / pitchY, 0, rows - 1);
    const int64_t cell = column + row * columns;
    // The empty places of a part-filled last row lie beyond the count and answer 0, meaning no
    // cell.
    return cell < const_cast<CWinGridUICustomItemHandler*>(this)->Count()
               ? static_cast<int32_t>(cell + 1)
               : 0;
}

void CWinGridUICustomItemHandler::DrawCells(HDC context, HWND window, POINT origin) {
    if (!grid) return;
    TempRef<Sorvex::Win::XGDIPlusDisplayFocus> focus(FocusOver(context, window));
    const bool framed = grid->FramesCells(0) == 1;
    for (int32_t n = 1, count = Count(); n <= count; ++n) {
        const ::TRect r = CellRect(n);
        // The origin is in pixels and the cell in 16.16 points, so the origin is scaled before the
        // two are added.
        const ::TRect cell{r.left + origin.x * kPoint, r.top + origin.y * kPoint,
                           r.right + origin.x * kPoint, r.bottom + origin.y * kPoint};
        if (focus) grid->DrawItem(n, 0, 0, &cell, focus.Get());
        if (framed)
            HostFrameRect(
                context,
                RECT{Pixels(cell.left), Pixels(cell.top), Pixels(cell.right), Pixels(cell.bottom)},
                kCellFrameInk);
    }
}

void CWinGridUICustomItemHandler::DrawMarks(HDC context, POINT origin) {
    for (const TMark& m : marks) {
        // Marks are kept apart from the grid, so one may name a cell that the grid does not hold
        // now; it is passed over.
        if (m.cell < 1 || m.cell > Count()) continue;
        const ::TRect r = CellRect(m.cell);
        const RECT cell{origin.x + Pixels(r.left), origin.y + Pixels(r.top),
                        origin.x + Pixels(r.right), origin.y + Pixels(r.bottom)};
        const uint32_t ink = m.mark == kMixedMark ? kMixedMarkInk : kMarkInk;
        // A frame two points wide around the cell, one point out.
        HostFrameRect(context, Grown(cell, 2), ink);
        HostFrameRect(context, Grown(cell, 1), ink);
    }
}

LRESULT CWinGridUICustomItemHandler::Draw(DRAWITEMSTRUCT* draw, int32_t* flags) {
    if (!draw) return 1;
    const POINT origin{draw->rcItem.left, draw->rcItem.top};
    if (draw->itemAction & kODADrawEntire) {
        DrawCells(draw->hDC, WindowFromDC(draw->hDC), origin);
        DrawMarks(draw->hDC, origin);
        // A whole draw paints no highlight. Clearing the hovered cell makes the next Idle paint it
        // again, since Hover does nothing for a cell it already holds.
        hovered = 0;
    }
    // The menus draw a selected entry whole; either way its selection starts or ends tracking.
    if (draw->itemAction & (kODASelect | kODADrawEntire)) {
        if (draw->itemState & kODSSelected) {
            // Idle and Hover get no draw structure, so the window and rectangle they work in are
            // remembered here.
            menuWindow = WindowFromDC(draw->hDC);
            itemRect = draw->rcItem;
            if (flags) *flags |= kCustomItemWantsIdle;
        } else if (menuWindow) {
            // Has to come before the window is forgotten, because Hover can only wipe the old
            // highlight while menuWindow is set.
            Hover(0);
            menuWindow = nullptr;
            if (flags) *flags |= kCustomItemStopsIdle;
        }
    }
    return 1;
}

LRESULT CWinGridUICustomItemHandler::Idle(WPARAM, LPARAM) {
    if (!menuWindow) return 0;
    POINT at{};
    if (!GetCursorPos(&at)) return 0;
    // The remembered item rectangle is in the menu window's client coordinates, while the cursor
    // position is in screen ones.
    ScreenToClient(menuWindow, &at);
    const bool inside = at.x >= itemRect.left && at.x < itemRect.right && at.y >= itemRect.top &&
                        at.y < itemRect.bottom;
    // A pointer outside the entry leaves the hovered cell as it was.
    if (inside) Hover(CellAt(at));
    return 0;
}

void CWinGridUICustomItemHandler::ExitMenuLoop() {
    // The hovered cell is kept, so a Perform that comes after the loop still knows which cell was
    // chosen.
    menuWindow = nullptr;
}

void CWinGridUICustomItemHandler::Hover(int32_t cell) {
    if (cell == hovered) return;
    const int32_t was = hovered;
    hovered = static_cast<int16_t>(cell);
    // The new cell is already recorded at this point, even when there is no window to paint it in.
    if (!menuWindow) return;
    HDC context = GetDC(menuWindow);
    if (!context) return;
    const POINT origin{itemRect.left, itemRect.top};
    auto pixels = [&](int32_t n) {
        const ::TRect r = CellRect(n);
        return RECT{origin.x + Pixels(r.left), origin.y + Pixels(r.top), origin.x + Pixels(r.right),
                    origin.y + Pixels(r.bottom)};
    };
    // The old cell is wiped first: its cleared area reaches 7 pixels out, past a 4-pixel gap into
    // the neighbours, and would cut into a new highlight painted before it.
    if (was > 0) HostFillSystemColor(context, Grown(pixels(was), kHoverClearOld), kColorMenu);
    if (cell > 0) {
        HostFillSystemColor(context, Grown(pixels(cell), kHoverClearNew), kColorMenu);
        HostFillSystemColor(context, Grown(pixels(cell), kHoverHighlight), kColorHighlight);
    }
    // The fills cover the cells themselves and can touch those next to them, so the cells and then
    // the marks are drawn again on top. The highlight stays visible as a ring around the hovered
    // cell.
    DrawCells(context, menuWindow, origin);
    DrawMarks(context, origin);
    ReleaseDC(menuWindow, context);
}

int32_t CWinGridUICustomItemHandler::Perform(CObject* context, const TValue* value, int16_t index,
                                             uint16_t flags) {
    if (hovered < 1 || !target) return 0;
    // The index passed in stands for the first cell: index 5 with cell 3 hovered performs 7.
    // Without a hovered cell nothing is performed and the answer is 0.
    return target->Perform(context, value, static_cast<int16_t>(index + hovered - 1), flags);
}

void CWinGridUICustomItemHandler::GetHelpText(CObject* context, const TValue* value, int16_t index,
                                              uint16_t flags, CStr* text1, CStr* text2) {
    // With no hovered cell or no target, both texts are left as the caller passed them.
    if (hovered < 1 || !target) return;
    target->GetHelpText(context, value, index, flags, text1, text2);
}
