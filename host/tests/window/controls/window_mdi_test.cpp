// The multiple-document client: cascade and tile of three children in an 800 x 600 client,
// the order WM_MDINEXT walks, activation passed on by WM_MDIDESTROY, maximising that fills the
// client and stays as activation moves, the maximised child's icon and buttons on the frame's
// menu bar, minimised children as icons along the bottom, children made by WM_MDICREATE.
#include "host/window/controls/mdi_client.h"

#include "host/messages/event_source.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/image_codec.h"
#include "host/messages/message_queue.h"
#include "host/input/virtual_keys.h"
#include "host/window/menus/menu_bar.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/painting/screenshot.h"
#include "host/window/painting/window_icons.h"
#include "host/window/window_manager.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

constexpr uint32_t kChildStyle = kWSChild | kWSVisible | kWSCaption | kWSSysMenu | kWSThickFrame |
                                 kWSMinimizeBox | kWSMaximizeBox;

// Logs, then answers as the child default does.
LRESULT ChildProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    const auto at = Names().find(window);
    Log().push_back({at == Names().end() ? '?' : at->second, message, wParam, lParam});
    return DefMDIChildProcW(window, message, wParam, lParam);
}

class WindowMDI : public TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        frame = Make('F', kWSOverlappedWindow | kWSVisible, 0, 0, 900, 700);
        CLIENTCREATESTRUCT create;
        client = CreateWindowExW(0, kMDIClientClass, nullptr,
                                 kWSChild | kWSVisible | kWSClipChildren | kMDISAllChildStyles, 0,
                                 0, 800, 600, frame, nullptr, nullptr, &create);
        ASSERT_TRUE(client);
        for (char name : {'A', 'B', 'C'}) {
            HWND child = Make(name, kChildStyle, 10, 10, 200, 150, client, kWSExMDIChild);
            SetWindowLongPtrW(child, kGWLWndProc, reinterpret_cast<LONG_PTR>(ChildProcedure));
            children.push_back(child);
        }
        Drain();
        Log().clear();
    }
    void TearDown() override {
        DestroyWindow(client);
        TWindowTest::TearDown();
    }
    HWND Active(BOOL* maximized = nullptr) {
        return reinterpret_cast<HWND>(
            SendMessageW(client, kWMMDIGetActive, 0, reinterpret_cast<LPARAM>(maximized)));
    }
    RECT InClient(HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        MapWindowPoints(nullptr, client, corners, 2);
        return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    HWND frame = nullptr;
    HWND client = nullptr;
    std::vector<HWND> children; // A, B, C: C made last and active
};

struct TArrangeCase {
    const char* name;
    uint32_t message;
    WPARAM wParam;
    RECT a, b, c;
};

TEST_F(WindowMDI, CascadeAndTileOfThreeChildren) {
    ASSERT_EQ(GetSystemMetrics(kSMCyCaption) + GetSystemMetrics(kSMCyFrame), 27);
    const TArrangeCase cases[] = {
        // From the bottom of the z-order (A) to the active child (C) at the front.
        {"cascade", kWMMDICascade, 0, {0, 0, 600, 450}, {27, 27, 627, 477}, {54, 54, 654, 504}},
        // The active child first, the others in z-order.
        {"tile horizontally",
         kWMMDITile,
         kMDITileHorizontal,
         {0, 400, 800, 600},
         {0, 200, 800, 400},
         {0, 0, 800, 200}},
        {"tile vertically",
         kWMMDITile,
         kMDITileVertical,
         {533, 0, 800, 600},
         {266, 0, 533, 600},
         {0, 0, 266, 600}},
    };
    for (const TArrangeCase& kind : cases) {
        SCOPED_TRACE(kind.name);
        SendMessageW(client, kind.message, kind.wParam, 0);
        EXPECT_EQ(InClient(children[0]), kind.a);
        EXPECT_EQ(InClient(children[1]), kind.b);
        EXPECT_EQ(InClient(children[2]), kind.c);
        EXPECT_EQ(Active(), children[2]);
    }
}

TEST_F(WindowMDI, NextWalksTheChildrenAndDestroyActivatesTheNext) {
    EXPECT_EQ(Active(), children[2]);
    // The active one goes to the bottom: C, B, A, C ...
    const char expected[] = {'B', 'A', 'C', 'B'};
    for (char name : expected) {
        SendMessageW(client, kWMMDINext, 0, 0);
        EXPECT_EQ(Names()[Active()], name);
    }
    // Backwards brings the bottom one up: the order is B, A, C.
    SendMessageW(client, kWMMDINext, 0, 1);
    EXPECT_EQ(Names()[Active()], 'C');
    Log().clear();
    SendMessageW(client, kWMMDIActivate, reinterpret_cast<WPARAM>(children[1]), 0);
    // Both children hear of it: the old one first.
    std::vector<std::string> told;
    for (const auto& entry : Log())
        if (entry.message == kWMMDIActivate) {
            told.push_back(Item(entry.window, entry.message));
            EXPECT_EQ(entry.wParam, reinterpret_cast<WPARAM>(children[2]));
            EXPECT_EQ(entry.lParam, reinterpret_cast<LPARAM>(children[1]));
        }
    EXPECT_EQ(told, (std::vector<std::string>{"C:0222", "B:0222"}));
    EXPECT_EQ(GetFocus(), children[1]);
    // The focus given to the client goes on to the active child.
    SetFocus(frame);
    SetFocus(client);
    EXPECT_EQ(GetFocus(), children[1]);
    // The order is B, C, A: destroying the active one activates the next.
    SendMessageW(client, kWMMDIDestroy, reinterpret_cast<WPARAM>(children[1]), 0);
    EXPECT_FALSE(IsWindow(children[1]));
    EXPECT_EQ(Active(), children[2]);
    SendMessageW(client, kWMMDIDestroy, reinterpret_cast<WPARAM>(children[2]), 0);
    EXPECT_EQ(Active(), children[0]);
    SendMessageW(client, kWMMDIDestroy, reinterpret_cast<WPARAM>(children[0]), 0);
    EXPECT_EQ(Active(), nullptr);
    // A window that is not a child of the client is left alone.
    EXPECT_EQ(SendMessageW(client, kWMMDIDestroy, reinterpret_cast<WPARAM>(frame), 0), 0);
    EXPECT_TRUE(IsWindow(frame));
}

TEST_F(WindowMDI, MaximisedChildFillsTheClientAndStaysMaximised) {
    HMENU bar = CreateMenu();
    ASSERT_TRUE(AppendMenuW(bar, kMFString, 1, u"&File"));
    ASSERT_TRUE(SetMenu(frame, bar));
    HWND c = children[2];
    const RECT before = InClient(c);
    SendMessageW(client, kWMMDIMaximize, reinterpret_cast<WPARAM>(c), 0);
    // The child's system menu sits at the bar's position 0, without text.
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(c, 0));
    char16_t text[16];
    EXPECT_EQ(GetMenuStringW(bar, 0, text, 16, kMFByPosition), 0);
    BOOL maximized = 0;
    EXPECT_EQ(Active(&maximized), c);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(c));
    // Its client area is the MDI client's: the frame lies outside.
    RECT area;
    GetClientRect(c, &area);
    EXPECT_EQ(area, (RECT{0, 0, 800, 600}));
    POINT origin{0, 0};
    ClientToScreen(c, &origin);
    POINT clientOrigin{0, 0};
    ClientToScreen(client, &clientOrigin);
    EXPECT_EQ(origin, clientOrigin);
    // Activation moves: the new child is maximised, the old one restored.
    SendMessageW(client, kWMMDINext, 0, 0);
    HWND b = Active(&maximized);
    EXPECT_EQ(b, children[1]);
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(IsZoomed(c));
    EXPECT_EQ(InClient(c), before);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(b, 0));
    // A new child made now comes maximised.
    HWND d = Make('D', kChildStyle, 10, 10, 200, 150, client, kWSExMDIChild);
    SetWindowLongPtrW(d, kGWLWndProc, reinterpret_cast<LONG_PTR>(ChildProcedure));
    EXPECT_EQ(Active(&maximized), d);
    EXPECT_TRUE(IsZoomed(d));
    // Restore by the system command goes through the client.
    SendMessageW(d, kWMSysCommand, kSCRestore, 0);
    EXPECT_FALSE(IsZoomed(d));
    EXPECT_EQ(InClient(d), (RECT{10, 10, 210, 160}));
    Active(&maximized);
    EXPECT_FALSE(maximized);
    // Restoring took the item away.
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetSubMenu(bar, 0), nullptr);
    SetMenu(frame, nullptr);
    DestroyMenu(bar);
}

TEST_F(WindowMDI, MinimisedChildrenAreIconsAlongTheBottom) {
    SendMessageW(children[2], kWMSysCommand, kSCMinimize, 0);
    SendMessageW(children[1], kWMSysCommand, kSCMinimize, 0);
    EXPECT_TRUE(IsIconic(children[2]));
    EXPECT_TRUE(IsIconic(children[1]));
    EXPECT_EQ(Active(), children[0]);
    const int32_t height = GetSystemMetrics(kSMCyCaption) + 2 * GetSystemMetrics(kSMCyFrame);
    EXPECT_EQ(InClient(children[2]), (RECT{0, 600 - height, 160, 600}));
    EXPECT_EQ(InClient(children[1]), (RECT{160, 600 - height, 320, 600}));
    // Activating an icon restores it.
    SendMessageW(client, kWMMDIActivate, reinterpret_cast<WPARAM>(children[2]), 0);
    EXPECT_FALSE(IsIconic(children[2]));
    EXPECT_EQ(InClient(children[2]), (RECT{10, 10, 210, 160}));
    SendMessageW(client, kWMMDIIconArrange, 0, 0);
    EXPECT_EQ(InClient(children[1]), (RECT{0, 600 - height, 160, 600}));
}

struct TButtonCase {
    uintptr_t command;
    bool (*done)(HWND child);
};

TEST_F(WindowMDI, TheMaximisedChildsIconAndButtonsAreOnTheBar) {
    THostEventSource source{HostMainQueue()};
    const auto click = [&source](const RECT& box) {
        const THostPoint at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        source.MouseMove(0, at);
        source.MouseButton(0, THostMouseButton::kLeft, true, at);
        source.MouseButton(0, THostMouseButton::kLeft, false, at);
    };
    HMENU bar = CreateMenu();
    ASSERT_TRUE(AppendMenuW(bar, kMFString, 1, u"&File"));
    ASSERT_TRUE(SetMenu(frame, bar));
    const auto buttons = [this] {
        std::vector<HostWindow::TMenuBarPart> found;
        for (const HostWindow::TMenuBarPart& part : HostWindow::MenuBarPartsOf(frame))
            if (part.item < 0) found.push_back(part);
        return found;
    };
    // The children's caption icon: solid red.
    HostGraphics::TGraphicsStatus status;
    const auto mask =
        HostGraphics::TBitmap::Create(16, 16, HostGraphics::kPixelFormat1bppIndexed, &status);
    const auto colour =
        HostGraphics::TBitmap::Create(16, 16, HostGraphics::kPixelFormat32bppRGB, &status);
    ASSERT_TRUE(mask && colour);
    mask->SetPalette({0xFF000000u, 0xFFFFFFFFu});
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            mask->SetPixel(x, y, 0xFF000000u);
            colour->SetPixel(x, y, 0xFFFF0000u);
        }
    ICONINFO info;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    const HICON red = CreateIconIndirect(&info);
    ASSERT_TRUE(red);
    for (HWND child : children)
        SendMessageW(child, kWMSetIcon, kIconSmall, reinterpret_cast<LPARAM>(red));
    const TButtonCase cases[] = {
        {kSCMinimize, [](HWND child) { return IsIconic(child) != 0; }},
        {kSCRestore, [](HWND child) { return !IsZoomed(child) && !IsIconic(child); }},
        {kSCClose, [](HWND child) { return !IsWindow(child); }},
    };
    for (const TButtonCase& kind : cases) {
        SCOPED_TRACE(kind.command);
        const HWND c = Active();
        ASSERT_TRUE(c);
        EXPECT_TRUE(buttons().empty());
        SendMessageW(client, kWMMDIMaximize, reinterpret_cast<WPARAM>(c), 0);
        // The icon item is square, the buttons stand at the bar's right end: close rightmost.
        RECT icon{};
        ASSERT_TRUE(GetMenuItemRect(frame, bar, 0, &icon));
        EXPECT_EQ(icon.right - icon.left, GetSystemMetrics(kSMCyMenu));
        EXPECT_TRUE(GetMenuState(bar, 0, kMFByPosition) & kMFBitmap);
        const auto shown = buttons();
        ASSERT_EQ(shown.size(), 3u);
        RECT window;
        GetWindowRect(frame, &window);
        EXPECT_EQ(shown[0].command, kSCClose);
        EXPECT_EQ(shown[0].box.right, window.right - GetSystemMetrics(kSMCxFrame) - 1);
        EXPECT_EQ(shown[1].command, kSCRestore);
        EXPECT_EQ(shown[2].command, kSCMinimize);
        EXPECT_LT(shown[1].box.right, shown[0].box.left);
        EXPECT_EQ(shown[2].box.right, shown[1].box.left);
        EXPECT_EQ(shown[0].box.top, icon.top + 1);
        // The icon item shows the child's icon.
        std::vector<uint8_t> png;
        ASSERT_TRUE(HostScreenshotPng(&png));
        std::unique_ptr<HostGraphics::TBitmap> shot;
        ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
                  HostGraphics::TGraphicsStatus::kOk);
        uint32_t argb = 0;
        shot->GetPixel((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2, &argb);
        EXPECT_EQ(argb | 0xFF000000u, 0xFFFF0000u);
        // A click on the button is the child's system command.
        for (const HostWindow::TMenuBarPart& part : shown)
            if (part.command == kind.command) click(part.box);
        Drain();
        EXPECT_TRUE(kind.done(c));
        EXPECT_TRUE(buttons().empty());
        EXPECT_EQ(GetMenuItemCount(bar), 1);
    }
    SetMenu(frame, nullptr);
    DestroyMenu(bar);
    for (HWND child : children)
        if (IsWindow(child)) SendMessageW(child, kWMSetIcon, kIconSmall, 0);
    DestroyIcon(red);
}

TEST_F(WindowMDI, APickFromTheChildsSystemMenuOnTheBarGoesToTheChild) {
    THostEventSource source{HostMainQueue()};
    HMENU bar = CreateMenu();
    ASSERT_TRUE(AppendMenuW(bar, kMFString, 1, u"&File"));
    ASSERT_TRUE(SetMenu(frame, bar));
    const HWND c = Active();
    SendMessageW(client, kWMMDIMaximize, reinterpret_cast<WPARAM>(c), 0);
    Log().clear();
    // A click opens the icon's menu; Down selects Restore, Return picks it.
    RECT icon{};
    ASSERT_TRUE(GetMenuItemRect(frame, bar, 0, &icon));
    const THostPoint at{icon.left + 3, icon.top + 3};
    source.MouseMove(0, at);
    source.MouseButton(0, THostMouseButton::kLeft, true, at);
    source.MouseButton(0, THostMouseButton::kLeft, false, at);
    for (uint8_t key : {kVKDown, kVKReturn}) {
        source.KeyDown(key);
        source.KeyUp(key);
    }
    Drain();
    std::vector<std::string> heard;
    for (const TLogged& entry : Log())
        if (entry.message == kWMInitMenuPopup || entry.message == kWMSysCommand ||
            entry.message == kWMCommand)
            heard.push_back(Item(entry.window, entry.message));
    // The press opens the bar (the frame's own system command), the frame prepares the
    // system menu (high word 1), and the pick goes to the child.
    EXPECT_EQ(heard, (std::vector<std::string>{"F:0112", "F:0117", "C:0112"}));
    for (const TLogged& entry : Log()) {
        if (entry.message == kWMInitMenuPopup) {
            EXPECT_EQ(entry.wParam, reinterpret_cast<WPARAM>(GetSystemMenu(c, 0)));
            EXPECT_EQ(entry.lParam, PackWords(0, 1));
        }
        if (entry.message == kWMSysCommand && entry.window == 'C') {
            EXPECT_EQ(entry.wParam, kSCRestore);
        }
    }
    EXPECT_FALSE(IsZoomed(c));
    SetMenu(frame, nullptr);
    DestroyMenu(bar);
}

// What the last child made saw as its creation record.
const MDICREATESTRUCTW*& SeenRecord() {
    static const MDICREATESTRUCTW* seen = nullptr;
    return seen;
}

LRESULT CreatedProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMNCCreate)
        SeenRecord() = static_cast<const MDICREATESTRUCTW*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    return DefMDIChildProcW(window, message, wParam, lParam);
}

struct TCreateCase {
    const char* name;
    bool allChildStyles;
    int32_t x, y, cx, cy;
    uint32_t style;
    RECT place;        // in the client; empty: not checked
    uint32_t expected; // styles the child must have
    bool maximized;
    bool minimized;
};

TEST_F(WindowMDI, CreateMakesAChildWithItsRecord) {
    constexpr char16_t kChildClass[] = u"VorlanoMdiCreated";
    WNDCLASSEXW description;
    description.lpfnWndProc = CreatedProcedure;
    description.lpszClassName = kChildClass;
    ASSERT_NE(RegisterClassExW(&description), 0);
    const uint32_t standard = kWSCaption | kWSSysMenu | kWSThickFrame | kWSMinimizeBox |
                              kWSMaximizeBox | kWSClipSiblings | kWSClipChildren;
    const TCreateCase cases[] = {
        // Three children stand before it: the fourth cascade step, the cascade size.
        {"the system's place and size",
         false,
         kCWUseDefault,
         kCWUseDefault,
         kCWUseDefault,
         kCWUseDefault,
         0,
         {81, 81, 681, 531},
         standard | kWSChild | kWSVisible,
         false,
         false},
        {"any style, at its place",
         true,
         5,
         6,
         100,
         80,
         kWSBorder,
         {5, 6, 105, 86},
         kWSChild | kWSVisible | kWSBorder,
         false,
         false},
        {"maximised", false, 5, 6, 100, 80, kWSMaximize, {}, standard | kWSMaximize, true, false},
        {"minimised", false, 5, 6, 100, 80, kWSMinimize, {}, standard | kWSMinimize, false, true},
    };
    const auto clientStyle = static_cast<uint32_t>(GetWindowLongPtrW(client, kGWLStyle));
    for (const TCreateCase& kind : cases) {
        SCOPED_TRACE(kind.name);
        SetWindowLongPtrW(client, kGWLStyle,
                          static_cast<LONG_PTR>(kind.allChildStyles
                                                    ? clientStyle | kMDISAllChildStyles
                                                    : clientStyle & ~kMDISAllChildStyles));
        MDICREATESTRUCTW create;
        create.szClass = kChildClass;
        create.szTitle = u"Document";
        create.x = kind.x;
        create.y = kind.y;
        create.cx = kind.cx;
        create.cy = kind.cy;
        create.style = kind.style;
        create.lParam = 0x1234;
        SeenRecord() = nullptr;
        const auto child = reinterpret_cast<HWND>(
            SendMessageW(client, kWMMDICreate, 0, reinterpret_cast<LPARAM>(&create)));
        ASSERT_TRUE(child);
        children.push_back(child);
        ASSERT_EQ(SeenRecord(), &create);
        EXPECT_EQ(SeenRecord()->lParam, 0x1234);
        EXPECT_EQ(GetParent(child), client);
        EXPECT_TRUE(GetWindowLongPtrW(child, kGWLExStyle) & kWSExMDIChild);
        const auto style = static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLStyle));
        EXPECT_EQ(style & kind.expected, kind.expected);
        char16_t title[16];
        EXPECT_EQ(GetWindowTextW(child, title, 16), 8);
        if (kind.place.right > kind.place.left) {
            EXPECT_EQ(InClient(child), kind.place);
        }
        EXPECT_EQ(IsZoomed(child) != 0, kind.maximized);
        EXPECT_EQ(IsIconic(child) != 0, kind.minimized);
        if (!kind.minimized) {
            EXPECT_EQ(Active(), child);
        }
        if (kind.maximized) SendMessageW(client, kWMMDIRestore, reinterpret_cast<WPARAM>(child), 0);
    }
    SetWindowLongPtrW(client, kGWLStyle, static_cast<LONG_PTR>(clientStyle));
    // No record, or a class that is not there, makes nothing.
    EXPECT_EQ(SendMessageW(client, kWMMDICreate, 0, 0), 0);
    MDICREATESTRUCTW unknown;
    unknown.szClass = u"VorlanoNoSuchClass";
    EXPECT_EQ(SendMessageW(client, kWMMDICreate, 0, reinterpret_cast<LPARAM>(&unknown)), 0);
    for (HWND child : children)
        if (IsWindow(child)) DestroyWindow(child);
    EXPECT_TRUE(UnregisterClassW(kChildClass, nullptr));
}

} // namespace
