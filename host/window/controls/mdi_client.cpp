// The multiple-document client. Its children are its document windows in z-order (the active
// one on top); the client keeps which one is active and the places the maximised and minimised
// ones had before.
#include "host/window/controls/mdi_client.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "host/window/controls/control_support.h"
#include "host/window/menus/menu_bar.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/window_frame.h"
#include "host/window/window_manager.h"

namespace {

// The width of a minimised child's icon title along the bottom of the client.
constexpr int32_t kIconWidth = 160;

// Kept in the window's long at offset 0: MDIClientProcedure makes it on kWMNCCreate and deletes it
// on kWMNCDestroy. The record owns no window, so a destroyed child has to be dropped from both
// fields, which the kWMParentNotify case does.
struct TMdiRecord {
    HWND active = nullptr;
    // An entry outlives a restore: the next Remember writes over it, and the child's destruction
    // erases it.
    std::map<HWND, RECT> normal; // the places before maximising or minimising
};

// The client's record; null for a window that is no client of ours. A client may be
// subclassed: it is known by its class.
TMdiRecord* RecordOf(HWND client) {
    // The class is checked before the long at offset 0 is read, because another class may keep
    // something else there. A longer class name is cut to 15 characters and so does not match.
    char16_t name[16] = {};
    if (!client || GetClassNameW(client, name, 16) <= 0 ||
        std::u16string_view(name) != std::u16string_view(kMDIClientClass))
        return nullptr;
    // Still null before kWMNCCreate and again after kWMNCDestroy, so callers outside the client's
    // own procedure test it.
    return reinterpret_cast<TMdiRecord*>(GetWindowLongPtrW(client, 0));
}

uint32_t StyleOf(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle));
}

// Changes the style bits and nothing else. The frame follows at the next Place, whose
// kSWPFrameChanged has it worked out anew.
void SetStyleBits(HWND window, uint32_t bits, bool on) {
    const uint32_t style = StyleOf(window);
    SetWindowLongPtrW(window, kGWLStyle, static_cast<LONG_PTR>(on ? style | bits : style & ~bits));
}

// The client's document windows, top of the z-order first.
std::vector<HWND> Children(HWND client) {
    // The list is a snapshot, so a caller may move, restore or reorder the windows while it walks
    // it.
    std::vector<HWND> children;
    for (HWND child = GetWindow(client, kGWChild); child; child = GetWindow(child, kGWHwndNext))
        if (static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLExStyle)) & kWSExMDIChild)
            children.push_back(child);
    return children;
}

// GetWindowRect answers in screen coordinates, while SetWindowPos takes a child's place in its
// parent's. The corners are mapped from the screen so that the result can go back through Place
// unchanged.
RECT PlaceInParent(HWND child) {
    RECT place;
    GetWindowRect(child, &place);
    POINT corners[2] = {{place.left, place.top}, {place.right, place.bottom}};
    MapWindowPoints(nullptr, GetParent(child), corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Leaves z-order and activation alone, since the order of the children carries meaning here:
// NextOf, Cascade and Tile read it.
void Place(HWND child, const RECT& place) {
    SetWindowPos(child, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, kSWPNoZOrder | kSWPNoActivate | kSWPFrameChanged);
}

// Has to run before the state bits are changed. A child that is already maximised or minimised is
// skipped, so going from maximised to minimised, or maximising again after a resize, keeps the
// last normal place.
void Remember(TMdiRecord& record, HWND child) {
    if (!IsZoomed(child) && !IsIconic(child)) record.normal[child] = PlaceInParent(child);
}

// Puts the maximised child's system menu on the frame's menu bar at position 0, as an item
// without text, or takes it away again.
void ShowChildSystemMenu(HWND client, HWND child, bool show) {
    const HWND frame = GetParent(client);
    const HMENU bar = frame ? GetMenu(frame) : nullptr;
    if (!bar) return;
    const HMENU system = GetSystemMenu(child, 0);
    if (!system) return;
    // The menu counts as shown only when it is at position 0. This makes a repeated call with the
    // same child harmless, as when the client is resized, and keeps a hide from removing some
    // other item. RemoveMenu detaches the submenu without destroying it, so the child keeps its
    // system menu.
    const bool there = GetSubMenu(bar, 0) == system;
    if (show && !there)
        InsertMenuW(bar, 0, kMFByPosition | kMFPopup | kMFBitmap,
                    reinterpret_cast<uintptr_t>(system),
                    reinterpret_cast<const char16_t*>(kHBMMenuSystem));
    else if (!show && there)
        RemoveMenu(bar, 0, kMFByPosition);
    // The bar draws the child's icon and its buttons at the right end.
    SetHostMenuBarChild(frame, show ? child : nullptr);
}

// Fills the client with the child's client area: its frame lies outside the client.
void Maximize(HWND client, TMdiRecord& record, HWND child) {
    Remember(record, child);
    SetStyleBits(child, kWSMinimize, false);
    SetStyleBits(child, kWSMaximize, true);
    RECT area;
    GetClientRect(client, &area);
    // The layout depends on the style, so it is read after the maximise bit is set.
    const auto layout = HostWindow::FrameLayoutOf(
        StyleOf(child), static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLExStyle)));
    // For example, with an area of 800 by 600, side and bottom frames of 4 and 24 at the top,
    // inner is {4, 24, 796, 596} and the place becomes {-4, -24, 804, 604}. The child's client
    // area then covers exactly 0 to 800 and 0 to 600.
    const RECT inner = HostWindow::FrameClient(layout, area);
    // The frame's parts on each side, from the client inside a window of the client's size.
    const RECT place{area.left - (inner.left - area.left), area.top - (inner.top - area.top),
                     area.right + (area.right - inner.right),
                     area.bottom + (area.bottom - inner.bottom)};
    Place(child, place);
    ShowChildSystemMenu(client, child, true);
}

void Restore(HWND client, TMdiRecord& record, HWND child) {
    if (!IsZoomed(child) && !IsIconic(child)) return;
    // Asked before the bits are cleared, as IsZoomed goes by the maximise bit.
    if (IsZoomed(child)) ShowChildSystemMenu(client, child, false);
    SetStyleBits(child, kWSMaximize | kWSMinimize, false);
    const auto at = record.normal.find(child);
    // A child without a remembered place keeps its present one and just loses the state bits.
    if (at != record.normal.end()) Place(child, at->second);
}

// Moves the active state from one child to another; a null child leaves the client with no active
// one. Focus, z-order, the messages to both children and the maximised state are all handled here,
// so callers should not set record.active to a new child themselves.
void Activate(HWND client, TMdiRecord& record, HWND child) {
    const HWND old = record.active;
    if (old == child) return;
    // Read before any message goes out, because a handler in the old child could change its state.
    const bool keepMaximized = old && IsZoomed(old);
    // Stored before the messages and SetFocus below. DefMDIChildProcW compares the focused child
    // with this field, so the focus change at the end does not start a second activation.
    record.active = child;
    if (old) {
        SendMessageW(old, kWMNCActivate, 0, 0);
        // Both children get the same pair, old in wParam and new in lParam, and can tell which
        // side they are on by comparing with their own handle.
        SendMessageW(old, kWMMDIActivate, reinterpret_cast<WPARAM>(old),
                     reinterpret_cast<LPARAM>(child));
    }
    if (!child) return;
    // A maximised child hands its state on: the new one fills the client, the old one goes back.
    if (keepMaximized) {
        // The old child goes first: ShowChildSystemMenu takes a menu away only from position 0,
        // and its hide also clears the child set on the frame's bar, which would undo the new
        // child's.
        Restore(client, record, old);
        Maximize(client, record, child);
    }
    SetWindowPos(child, kHwndTop, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize | kSWPNoActivate);
    SendMessageW(child, kWMNCActivate, 1, 0);
    SendMessageW(child, kWMMDIActivate, reinterpret_cast<WPARAM>(old),
                 reinterpret_cast<LPARAM>(child));
    // Focus that is already on the child or on a control inside it stays where it is.
    if (GetFocus() != child && !IsChild(child, GetFocus())) SetFocus(child);
}

// The shown child after `from` in the z-order that is not minimised (or any shown one), other
// than `from`.
HWND NextOf(HWND client, HWND from) {
    const std::vector<HWND> children = Children(client);
    HWND any = nullptr;
    for (HWND child : children) {
        // The child being left can still be in the list, as when it has just been minimised or is
        // being destroyed, so it is skipped by handle.
        if (child == from || !IsWindowVisible(child)) continue;
        if (!IsIconic(child)) return child;
        if (!any) any = child;
    }
    return any;
}

// The cascade's child size and step in the client, and how many steps fit down it.
struct TCascade {
    int32_t width;
    int32_t height;
    int32_t step;
    int32_t fits;
};

TCascade CascadeOf(HWND client) {
    RECT area;
    GetClientRect(client, &area);
    TCascade cascade;
    cascade.step = GetSystemMetrics(kSMCyCaption) + GetSystemMetrics(kSMCyFrame);
    cascade.width = area.right * 3 / 4;
    cascade.height = area.bottom * 3 / 4;
    // With a client 600 high and a step of 24, the height is 450 and fits is 150 / 24 + 1 = 7. The
    // seventh child starts at 144 and ends at 594, and the eighth starts at 0 again. The inner max
    // keeps a zero step from dividing; the result is at least 1 because callers take a remainder
    // by it.
    cascade.fits = std::max(1, (area.bottom - cascade.height) / std::max(cascade.step, 1) + 1);
    return cascade;
}

// The children the arrangements place: shown and not minimised.
std::vector<HWND> ArrangedChildren(HWND client) {
    std::vector<HWND> children = Children(client);
    std::erase_if(children, [](HWND child) { return IsIconic(child) || !IsWindowVisible(child); });
    return children;
}

void Cascade(HWND client) {
    const auto [width, height, step, fits] = CascadeOf(client);
    std::vector<HWND> children = ArrangedChildren(client);
    // From the bottom of the z-order, so that the active child ends lowest and right.
    std::reverse(children.begin(), children.end());
    TMdiRecord* record = RecordOf(client);
    for (size_t i = 0; i < children.size(); ++i) {
        // Restored first so that the maximise bit and the menu on the frame's bar go too; the
        // remembered place is then replaced by the cascade's.
        if (IsZoomed(children[i])) Restore(client, *record, children[i]);
        const int32_t offset = static_cast<int32_t>(i % static_cast<size_t>(fits)) * step;
        Place(children[i], {offset, offset, offset + width, offset + height});
    }
}

void Tile(HWND client, bool horizontal) {
    RECT area;
    GetClientRect(client, &area);
    std::vector<HWND> children = ArrangedChildren(client);
    if (children.empty()) return;
    TMdiRecord* record = RecordOf(client);
    const auto count = static_cast<int32_t>(children.size());
    // Up to three strips side by side (vertical) or one above another (horizontal); more
    // children make a grid of ceil(sqrt(n)) strips, the last strips taking the extra ones.
    int32_t strips = count <= 3 ? count : 1;
    // Five children give 3 strips, as 2 * 2 is less than 5 and 3 * 3 is not. Up to three children
    // already satisfy the condition.
    while (strips * strips < count)
        ++strips;
    const int32_t along = horizontal ? area.bottom : area.right;
    const int32_t across = horizontal ? area.right : area.bottom;
    int32_t next = 0;
    for (int32_t strip = 0; strip < strips; ++strip) {
        // With 5 children in 3 strips the base is 1 and the remainder 2, so the strips hold 1, 2
        // and 2.
        const int32_t inStrip = count / strips + (strip >= strips - count % strips ? 1 : 0);
        // Multiplying before dividing spreads the rounding: a length of 100 in 3 strips is cut at
        // 0, 33, 66 and 100, so neighbours share an edge and the last strip reaches the end.
        const int32_t from = along * strip / strips;
        const int32_t to = along * (strip + 1) / strips;
        for (int32_t k = 0; k < inStrip; ++k, ++next) {
            const int32_t start = across * k / inStrip;
            const int32_t end = across * (k + 1) / inStrip;
            HWND child = children[static_cast<size_t>(next)];
            if (IsZoomed(child)) Restore(client, *record, child);
            Place(child, horizontal ? RECT{start, from, end, to} : RECT{from, start, to, end});
        }
    }
}

void ArrangeIcons(HWND client) {
    RECT area;
    GetClientRect(client, &area);
    const int32_t height = GetSystemMetrics(kSMCyCaption) + 2 * GetSystemMetrics(kSMCyFrame);
    // At least one per row, so that a client narrower than one title does not divide by zero.
    const int32_t perRow = std::max(1, static_cast<int32_t>(area.right) / kIconWidth);
    int32_t index = 0;
    std::vector<HWND> children = Children(client);
    std::reverse(children.begin(), children.end());
    for (HWND child : children) {
        if (!IsIconic(child)) continue;
        const int32_t x = (index % perRow) * kIconWidth;
        // Rows fill from the bottom up. In a client 500 wide there are 3 to a row, so index 4
        // lands at x = 160 in the second row from the bottom.
        const int32_t y = area.bottom - (index / perRow + 1) * height;
        Place(child, {x, y, x + kIconWidth, y + height});
        ++index;
    }
}

void Minimize(HWND client, TMdiRecord& record, HWND child) {
    Remember(record, child);
    // The menu has to go while the maximise bit is still set, since IsZoomed decides it.
    if (IsZoomed(child)) ShowChildSystemMenu(client, child, false);
    SetStyleBits(child, kWSMaximize, false);
    SetStyleBits(child, kWSMinimize, true);
    ArrangeIcons(client);
    // The maximise bit is already off, so Activate does not hand a maximised state on to the next
    // child. With no other shown child NextOf gives null and none is active.
    if (record.active == child) Activate(client, record, NextOf(client, child));
}

// The styles of a document window without kMDISAllChildStyles on the client.
constexpr uint32_t kStandardChildStyles = kWSClipSiblings | kWSClipChildren | kWSSysMenu |
                                          kWSCaption | kWSThickFrame | kWSMinimizeBox |
                                          kWSMaximizeBox;

HWND Create(HWND client, TMdiRecord& record, MDICREATESTRUCTW* create) {
    if (!create) return nullptr;
    // The child is first made in its normal state, so that Maximize or Minimize below can remember
    // a normal place to restore it to.
    uint32_t style = create->style & ~(kWSMaximize | kWSMinimize);
    if (!(StyleOf(client) & kMDISAllChildStyles)) style |= kStandardChildStyles;
    style |= kWSChild | kWSVisible;
    int32_t x = create->x;
    int32_t y = create->y;
    int32_t width = create->cx;
    int32_t height = create->cy;
    const TCascade cascade = CascadeOf(client);
    // A default x decides for both coordinates and y is then ignored; likewise a default width
    // below sets the height too.
    if (x == kCWUseDefault) {
        const auto count = static_cast<int32_t>(Children(client).size());
        x = y = (count % cascade.fits) * cascade.step;
    }
    if (width == kCWUseDefault) {
        width = cascade.width;
        height = cascade.height;
    }
    const HWND child = CreateWindowExW(kWSExMDIChild, create->szClass, create->szTitle, style, x, y,
                                       width, height, client, nullptr, create->hOwner, create);
    if (!child) return nullptr;
    if (create->style & kWSMaximize) {
        Maximize(client, record, child);
        Activate(client, record, child);
    } else if (create->style & kWSMinimize) {
        Minimize(client, record, child);
    }
    return child;
}

// Turns a message's wParam into a child of this client. Zero or a window with another parent gives
// null, and the message cases then leave that handle alone.
HWND ChildOf(HWND client, WPARAM wParam) {
    const auto child = reinterpret_cast<HWND>(wParam);
    return child && GetParent(child) == client ? child : nullptr;
}

} // namespace

LRESULT HostControls::MDIClientProcedure(HWND client, uint32_t message, WPARAM wParam,
                                         LPARAM lParam) {
    if (message == kWMNCCreate)
        SetWindowLongPtrW(client, 0, reinterpret_cast<LONG_PTR>(new TMdiRecord));
    // Read after the kWMNCCreate step, so that message already finds its record. Messages that
    // come before it go to the default procedure.
    auto* record = reinterpret_cast<TMdiRecord*>(GetWindowLongPtrW(client, 0));
    if (message == kWMNCDestroy && record) {
        // The long is cleared before the delete, so a later RecordOf gives null and not a dangling
        // pointer.
        SetWindowLongPtrW(client, 0, 0);
        delete record;
        return DefWindowProcW(client, message, wParam, lParam);
    }
    if (!record) return DefWindowProcW(client, message, wParam, lParam);
    switch (message) {
    case kWMParentNotify: {
        // Only a child's creation and destruction name the child; a press carries a point.
        const int32_t event = LowWord(wParam);
        if (event != static_cast<int32_t>(kWMCreate) && event != static_cast<int32_t>(kWMDestroy))
            return 0;
        const auto child = reinterpret_cast<HWND>(lParam);
        const bool document =
            static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLExStyle)) & kWSExMDIChild;
        if (event == static_cast<int32_t>(kWMCreate) && document) {
            const bool maximized = record->active && IsZoomed(record->active);
            Activate(client, *record, child);
            if (maximized && !IsZoomed(child)) Maximize(client, *record, child);
        } else if (event == static_cast<int32_t>(kWMDestroy) && document) {
            record->normal.erase(child);
            if (IsZoomed(child)) ShowChildSystemMenu(client, child, false);
            if (record->active == child) {
                // Cleared first so that Activate sees no old child: it then sends nothing to the
                // window being destroyed and does not try to restore it.
                record->active = nullptr;
                Activate(client, *record, NextOf(client, child));
            }
        }
        return 0;
    }
    case kWMMDICreate:
        return reinterpret_cast<LRESULT>(
            Create(client, *record, reinterpret_cast<MDICREATESTRUCTW*>(lParam)));
    case kWMMDIActivate:
        if (HWND child = ChildOf(client, wParam)) {
            // Activate alone would leave the child minimised, so it is brought back to its place
            // first.
            if (IsIconic(child)) Restore(client, *record, child);
            Activate(client, *record, child);
        }
        return 0;
    case kWMMDIGetActive:
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = record->active && IsZoomed(record->active);
        return reinterpret_cast<LRESULT>(record->active);
    case kWMMDINext: {
        HWND from = ChildOf(client, wParam) ? ChildOf(client, wParam) : record->active;
        // Hidden children take no turn.
        std::vector<HWND> children = Children(client);
        // The starting child stays in the list even when hidden, so that the find below can locate
        // it.
        std::erase_if(children,
                      [from](HWND child) { return child != from && !IsWindowVisible(child); });
        if (children.size() < 2) return 0;
        if (!from) from = children.front();
        if (lParam) {
            // The one at the bottom comes up.
            Activate(client, *record, children.back());
        } else {
            const auto at = std::find(children.begin(), children.end(), from);
            const HWND next = at + 1 != children.end() ? *(at + 1) : children.front();
            Activate(client, *record, next);
            // Sending the starting child to the bottom makes repeated calls visit the children in
            // turn. From A, B, C with A active, B comes up and A goes down, giving B, C, A. The
            // other direction gives C, A, B, and calling it next brings A, B, C back round by way
            // of B.
            SetWindowPos(from, kHwndBottom, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize | kSWPNoActivate);
        }
        return 0;
    }
    case kWMMDIMaximize:
        if (HWND child = ChildOf(client, wParam)) {
            Maximize(client, *record, child);
            Activate(client, *record, child);
        }
        return 0;
    case kWMMDIRestore:
        if (HWND child = ChildOf(client, wParam)) Restore(client, *record, child);
        return 0;
    case kWMMDIDestroy:
        // The record is brought up to date by the kWMParentNotify that the destruction sends, not
        // here.
        if (HWND child = ChildOf(client, wParam)) DestroyWindow(child);
        return 0;
    case kWMMDICascade:
        Cascade(client);
        return 1;
    case kWMMDITile:
        Tile(client, wParam & kMDITileHorizontal);
        return 1;
    case kWMMDIIconArrange:
        ArrangeIcons(client);
        return 0;
    case kWMSetFocus:
        // Second step of the focus's way from frame to client to active document; DefFrameProcW
        // makes the first.
        if (record->active && IsWindow(record->active)) SetFocus(record->active);
        return 0;
    case kWMSize:
        // Fits the maximised child to the new size. Its normal place is untouched, because
        // Remember skips a maximised child.
        if (record->active && IsZoomed(record->active)) Maximize(client, *record, record->active);
        // Icons are placed from the bottom edge, so they have to follow it.
        ArrangeIcons(client);
        return DefWindowProcW(client, message, wParam, lParam);
    default:
        return DefWindowProcW(client, message, wParam, lParam);
    }
}

LRESULT DefFrameProcW(HWND frame, HWND client, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (client && IsWindow(client)) {
        if (message == kWMSize) {
            RECT area;
            GetClientRect(frame, &area);
            // A change of size reaches the client as its own kWMSize, which refits the maximised
            // child and the icons.
            MoveWindow(client, 0, 0, area.right, area.bottom, 1);
            return 0;
        }
        if (message == kWMSetFocus) {
            SetFocus(client);
            return 0;
        }
    }
    return DefWindowProcW(frame, message, wParam, lParam);
}

LRESULT DefMDIChildProcW(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam) {
    const HWND client = GetParent(child);
    if (!client) return DefWindowProcW(child, message, wParam, lParam);
    switch (message) {
    case kWMSysCommand:
        // The system uses the low four bits of wParam itself, so they are masked off before
        // comparing.
        switch (wParam & kSCCommandMask) {
        case kSCMaximize:
            SendMessageW(client, kWMMDIMaximize, reinterpret_cast<WPARAM>(child), 0);
            return 0;
        case kSCRestore:
            SendMessageW(client, kWMMDIRestore, reinterpret_cast<WPARAM>(child), 0);
            return 0;
        case kSCMinimize:
            // There is no client message for minimising, so the record is fetched and Minimize is
            // called directly.
            if (TMdiRecord* record = RecordOf(client)) Minimize(client, *record, child);
            return 0;
        case kSCClose:
            // Sent to the child and not straight to the client, so that its own procedure can ask
            // the user or refuse. If it passes the message on, the kWMClose case below has the
            // client destroy it.
            SendMessageW(child, kWMClose, 0, 0);
            return 0;
        default:
            break;
        }
        break;
    case kWMClose:
        SendMessageW(client, kWMMDIDestroy, reinterpret_cast<WPARAM>(child), 0);
        return 0;
    case kWMMouseActivate:
    case kWMSetFocus:
        // A click or focus in an inactive child activates it. The comparison stops the loop that
        // Activate's SetFocus would otherwise start, and the message still goes on to
        // DefWindowProcW.
        if (TMdiRecord* record = RecordOf(client); record && record->active != child)
            SendMessageW(client, kWMMDIActivate, reinterpret_cast<WPARAM>(child), 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(child, message, wParam, lParam);
}
