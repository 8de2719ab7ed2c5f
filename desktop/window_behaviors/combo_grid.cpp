#include "desktop/window_behaviors/combo_grid.h"

#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "desktop/window_behaviors/combo_box.h"
#include "desktop/window_behaviors/list_entries.h"
#include "graphics/gdiplus/display_focus.h"
#include "ui/views/controls/controls.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr Fixed kPixel = 0x10000;
// Cells larger than this (square pixels) are set a little closer together.
constexpr double kLargeCellArea = 100.0;
constexpr Fixed kLargeCellGap = 5 * kPixel;
constexpr Fixed kSmallCellGap = 6 * kPixel;
constexpr uint32_t kGridCellFrameInk = 0xFF000000;
constexpr uint32_t kGridSelectionInk = 0xFF000000;
constexpr uint32_t kGridMixedSelectionInk = 0xFF808080;
constexpr int32_t kGridSelectionFrame = 2;
// How far the highlight of the cell under the mouse reaches beyond it.
constexpr int32_t kGridHotReach = 4;

void Inflate(RECT* r, int32_t by) {
    r->left -= by;
    r->top -= by;
    r->right += by;
    r->bottom += by;
}

int32_t Pixels(Fixed value) {
    return static_cast<int32_t>((int64_t{value} + 0x8000) >> 16);
}

::TRect FixedRect(const RECT& r) {
    return ::TRect{r.left * kPixel, r.top * kPixel, r.right * kPixel, r.bottom * kPixel};
}

Sorvex::Win::XGDIPlusDisplayFocus* FocusOver(HDC context, HWND window) {
    if (!context) return nullptr;
    try {
        return new Sorvex::Win::XGDIPlusDisplayFocus(window, context, nullptr, nullptr);
    } catch (CException* e) {
        e->Release(); // a context that cannot be drawn through leaves the cells undrawn
        return nullptr;
    }
}

} // namespace

TGridItemHandler::TGridItemHandler(CWinComboBox* c, IVLUnknown* s, int16_t special) : combo(c) {
    SetSource(s, special);
}

TGridItemHandler::~TGridItemHandler() {
    Detach();
    if (source) source->Release();
}

void TGridItemHandler::SetSource(IVLUnknown* s, int16_t special) {
    TempRef<Sorvex::ISorvexGridUI> grid(s, Sorvex::IID_ISorvexGridUI);
    if (source) source->Release();
    source = grid.Forget();
    specialIndex = static_cast<int16_t>(special - 1);
    hotIndex = -1;
    currentIndex = -1;
    Layout();
}

int32_t TGridItemHandler::CellCount() {
    return source ? std::clamp(source->Count(), 0, kGridMostCells) : 0;
}

void TGridItemHandler::Layout() {
    ::TPoint size(0, 0);
    if (source) source->GetCellSize(0, &size);
    cellWidth = std::max<Fixed>(size.x, 0);
    cellHeight = std::max<Fixed>(size.y, 0);
    const double area = (cellWidth / 65536.0) * (cellHeight / 65536.0);
    gap = area > kLargeCellArea ? kLargeCellGap : kSmallCellGap;
    const int32_t wanted = source ? std::abs(static_cast<int32_t>(source->ColumnCount(false))) : 1;
    columns = static_cast<int16_t>(std::clamp(wanted, 1, kGridMostCells));
    rows = static_cast<int16_t>((CellCount() + columns - 1) / columns);
    entryTops.assign(1, 0);
    const int32_t height = combo ? combo->EntryHeight() : 0;
    for (int32_t i = 0; combo && i < combo->ItemCount(); ++i)
        entryTops.push_back(static_cast<int16_t>(entryTops.back() + height));
}

int32_t TGridItemHandler::GridWidth() const {
    return Pixels(columns * (cellWidth + gap) + gap);
}

int32_t TGridItemHandler::RowHeight() const {
    return Pixels(cellHeight + gap);
}

int32_t TGridItemHandler::GridHeight() const {
    return Pixels(rows * (cellHeight + gap) + gap);
}

RECT TGridItemHandler::CellRect(int32_t g) const {
    const Fixed x = gap + (g % columns) * (cellWidth + gap);
    const Fixed y = gap + (g / columns) * (cellHeight + gap) + TextHeight() * kPixel;
    return RECT{Pixels(x), Pixels(y) + scrollOffset, Pixels(x + cellWidth),
                Pixels(y + cellHeight) + scrollOffset};
}

int32_t TGridItemHandler::HitTest(POINT point) const {
    if (listWindow) {
        RECT client;
        GetClientRect(listWindow, &client);
        if (point.x < client.left || point.x >= client.right || point.y < client.top ||
            point.y >= client.bottom)
            return -1;
    }
    const int32_t y = point.y - scrollOffset;
    if (y < TextHeight()) {
        for (size_t i = 0; i + 1 < entryTops.size(); ++i)
            if (entryTops[i + 1] >= y) return static_cast<int32_t>(i);
        return -1;
    }
    if (cellWidth + gap <= 0 || cellHeight + gap <= 0 || rows == 0) return -1;
    const int64_t column = std::clamp<int64_t>(
        (int64_t{point.x} * kPixel - gap / 2) / (cellWidth + gap), 0, columns - 1);
    const int64_t row = std::clamp<int64_t>(
        (int64_t{y - TextHeight()} * kPixel - gap / 2) / (cellHeight + gap), 0, rows - 1);
    const int64_t index = column + row * columns;
    const int32_t count = source ? std::clamp(source->Count(), 0, kGridMostCells) : 0;
    if (index >= count) return -1;
    return (combo ? combo->ItemCount() : 0) + static_cast<int32_t>(index);
}

void TGridItemHandler::Attach() {
    if (listWindow && IsWindow(listWindow)) return;
    // A list of a window made again is a new one.
    listWindow = nullptr;
    listProc = nullptr;
    if (!combo || !combo->WinWindow()) return;
    COMBOBOXINFO parts;
    if (!GetComboBoxInfo(combo->WinWindow(), &parts) || !parts.hwndList) return;
    listWindow = parts.hwndList;
    SetPropW(listWindow, kGridHandlerProperty, reinterpret_cast<HANDLE>(this));
    listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        listWindow, kGWLWndProc, reinterpret_cast<LONG_PTR>(&TGridItemHandler::ListProc)));
}

void TGridItemHandler::Detach() {
    if (!listWindow) return;
    if (!IsWindow(listWindow)) {
        listWindow = nullptr;
        listProc = nullptr;
        return;
    }
    RemovePropW(listWindow, kGridHandlerProperty);
    if (listProc) SetWindowLongPtrW(listWindow, kGWLWndProc, reinterpret_cast<LONG_PTR>(listProc));
    listProc = nullptr;
    listWindow = nullptr;
}

LRESULT TGridItemHandler::ListProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto* handler = reinterpret_cast<TGridItemHandler*>(GetPropW(window, kGridHandlerProperty));
    if (!handler) return DefWindowProcW(window, message, wParam, lParam);
    WNDPROC next = handler->listProc;
    try {
        return handler->Handle(window, message, wParam, lParam);
    } catch (CException* failure) {
        failure->Release(); // the list goes on without the failed drawing or pick
    } catch (...) {
    }
    return next ? CallWindowProcW(next, window, message, wParam, lParam) : 0;
}

LRESULT TGridItemHandler::Handle(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMPaint:
    case kWMPrintClient: {
        if (combo) combo->PlacePendingDropDown(window);
        if (message == kWMPrintClient) {
            Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        Paint(context);
        EndPaint(window, &paint);
        return 0;
    }
    case kWMVScroll: {
        const auto code = static_cast<uint32_t>(wParam & 0xFFFF);
        if (code == kSBThumbPosition || code == kSBThumbTrack) {
            scrollOffset = -static_cast<int32_t>((static_cast<uintptr_t>(wParam) >> 16) & 0xFFFF);
            InvalidateRect(window, nullptr, 1);
        }
        return 0;
    }
    case kWMMouseWheel:
        return 0;
    case kWMMouseMove:
        SetHot(HitTest(POINT{static_cast<int16_t>(lParam & 0xFFFF),
                             static_cast<int16_t>((lParam >> 16) & 0xFFFF)}));
        return 0;
    case kWMLButtonDown: {
        const POINT at{static_cast<int16_t>(lParam & 0xFFFF),
                       static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
        RECT client;
        GetClientRect(window, &client);
        if (at.x >= client.left && at.x < client.right && at.y >= client.top &&
            at.y < client.bottom) {
            SetHot(HitTest(at));
            currentIndex = hotIndex;
        }
        // The list's own handling finishes the click and closes the list with a pick, which
        // commits the index taken here.
        break;
    }
    default:
        break;
    }
    return listProc ? CallWindowProcW(listProc, window, message, wParam, lParam) : 0;
}

void TGridItemHandler::SetHot(int32_t index) {
    if (index == hotIndex) return;
    hotIndex = static_cast<int16_t>(index);
    if (listWindow) InvalidateRect(listWindow, nullptr, 1);
}

void TGridItemHandler::Paint(HDC context) {
    if (!context || !combo) return;
    RECT client{0, 0, 0, 0};
    if (listWindow) GetClientRect(listWindow, &client);
    HostFillSystemColor(context, client, kColorWindow);
    const HFONT font = combo->EntryFont();
    for (size_t i = 0; i + 1 < entryTops.size(); ++i) {
        const RECT entry{client.left, client.top + entryTops[i] + scrollOffset, client.right,
                         client.top + entryTops[i + 1] + scrollOffset};
        const auto index = static_cast<int32_t>(i);
        const uint16_t state = combo->EntryState(index);
        DrawListEntry(state, context, index == hotIndex ? kODSSelected : 0, entry,
                      (state & kListEntrySeparator) ? std::u16string() : combo->ListText(index),
                      font);
    }
    PaintGrid(context);
}

void TGridItemHandler::PaintGrid(HDC context) {
    if (!source) return;
    const int32_t count = CellCount();
    const int32_t itemCount = combo ? combo->ItemCount() : 0;
    if (hotIndex >= itemCount) {
        RECT hot = CellRect(hotIndex - itemCount);
        Inflate(&hot, kGridHotReach);
        HostFillSystemColor(context, hot, kColorHighlight);
    }
    TempRef<Sorvex::Win::XGDIPlusDisplayFocus> focus(FocusOver(context, listWindow));
    const bool framed = source->FramesCells(0) == 1;
    for (int32_t g = 0; g < count; ++g) {
        const RECT cell = CellRect(g);
        if (focus) {
            const ::TRect at = FixedRect(cell);
            source->DrawItem(g + 1, 0, 0, &at, focus.Get());
        }
        if (framed) HostFrameRect(context, cell, kGridCellFrameInk);
    }
    // The command's current values that lie in the grid.
    CCommand* command = combo ? combo->Command() : nullptr;
    int16_t selected = 0;
    const int32_t* values = command ? command->SelectionList(combo->Control(), &selected) : nullptr;
    for (int16_t k = 0; values && k < selected; ++k) {
        const int32_t g = values[k] - 1 - itemCount;
        if (g < 0 || g >= count) continue;
        RECT cell = CellRect(g);
        const uint32_t ink = selected == 1 ? kGridSelectionInk : kGridMixedSelectionInk;
        for (int32_t ring = 0; ring < kGridSelectionFrame; ++ring) {
            Inflate(&cell, 1);
            HostFrameRect(context, cell, ink);
        }
    }
}

void TGridItemHandler::DrawShown(HDC context, const RECT& rect, const char16_t* specialText) {
    if (!source || !context || !combo) return;
    RECT inner = rect;
    HostFillSystemColor(context, inner, kColorWindow);
    Inflate(&inner, -1);
    TempRef<Sorvex::Win::XGDIPlusDisplayFocus> focus(FocusOver(context, WindowFromDC(context)));
    if (!focus) return;
    const ::TRect at = FixedRect(inner);
    if (currentIndex >= combo->ItemCount()) {
        source->DrawItem(currentIndex - combo->ItemCount() + 1, 0, 0, &at, focus.Get());
        if (source->FramesCells(0) == 1) HostFrameRect(context, inner, kGridCellFrameInk);
    } else if (specialText) {
        TValue text;
        TempRef<CStr> held(new CStr(specialText));
        text.Set(held.Get(), kTypeCStr);
        source->DrawValue(&text, 0, 0, &at, focus.Get());
    }
}
