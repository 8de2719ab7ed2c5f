#include "desktop/mdi/menu_palette.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "ui/menus/menu.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int32_t kPaletteListId = 1;
constexpr uint32_t kPaletteStyle = kWSPopup | kWSCaption | kWSSysMenu;

struct TPalette {
    CMenu* menu = nullptr;        // counted
    std::vector<int32_t> entries; // the pull-down entry of each row
    HWND list = nullptr;
};

std::map<HWND, TPalette>& Palettes() {
    static std::map<HWND, TPalette> palettes;
    return palettes;
}

// The entry's text as a row shows it: without the mnemonic marks.
std::u16string RowText(const TMenuEntry& entry) {
    std::u16string shown;
    const std::u16string text = entry.text.ToUTF16();
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == u'&' && k + 1 < text.size() && text[k + 1] != u'&') continue;
        if (text[k] == u'&') ++k;
        shown += text[k];
    }
    return shown;
}

bool Listed(const TMenuEntry* entry) {
    return entry && entry->kind == TMenuEntry::Kind::kText && entry->text.ByteLength() > 0;
}

void Fill(TPalette& palette) {
    SendMessageW(palette.list, kLBResetContent, 0, 0);
    palette.entries.clear();
    for (int32_t k = 1; k <= palette.menu->EntryCount(); ++k) {
        const TMenuEntry* entry = palette.menu->Entry(k);
        if (!Listed(entry)) continue;
        const std::u16string text = RowText(*entry);
        SendMessageW(palette.list, kLBAddString, 0, reinterpret_cast<LPARAM>(text.c_str()));
        palette.entries.push_back(k);
    }
}

void ChooseRow(HWND window) {
    auto found = Palettes().find(window);
    if (found == Palettes().end()) return;
    const auto row = static_cast<int32_t>(SendMessageW(found->second.list, kLBGetCurSel, 0, 0));
    const int32_t position = MenuPalette::EntryOfRow(window, row);
    SendMessageW(found->second.list, kLBSetCurSel, static_cast<WPARAM>(-1), 0);
    const TMenuEntry* entry = position ? found->second.menu->Entry(position) : nullptr;
    if (!entry || !entry->enabled) return;
    TempRef<CMenu> hold(found->second.menu);
    hold->AddRef();
    try {
        hold->PerformEntry(position);
    } catch (CException* e) {
        e->Release(); // a command that fails leaves the palette as it is
    }
}

LRESULT PaletteProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMSize: {
        auto found = Palettes().find(window);
        RECT client{};
        GetClientRect(window, &client);
        if (found != Palettes().end() && found->second.list)
            MoveWindow(found->second.list, 0, 0, client.right, client.bottom, 1);
        return 0;
    }
    case kWMCommand:
        if ((wParam & 0xFFFF) == kPaletteListId && ((wParam >> 16) & 0xFFFF) == kLBNSelChange)
            ChooseRow(window);
        return 0;
    case kWMClose:
        DestroyWindow(window);
        return 0;
    case kWMDestroy: {
        auto found = Palettes().find(window);
        if (found != Palettes().end()) {
            CMenu* menu = found->second.menu;
            Palettes().erase(found);
            if (menu) menu->Release();
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterPaletteClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW description;
    description.lpfnWndProc = PaletteProcedure;
    description.lpszClassName = kMenuPaletteClassName;
    registered = RegisterClassExW(&description) != 0;
    return registered;
}

} // namespace

namespace MenuPalette {

SIZE SizeFor(const CMenu* menu) {
    int32_t rows = 0;
    for (int32_t k = 1; menu && k <= menu->EntryCount(); ++k)
        if (Listed(menu->Entry(k))) ++rows;
    // The caption and the dialog frame round the list.
    const int32_t frameX = 2 * GetSystemMetrics(kSMCxDlgFrame);
    const int32_t frameY = 2 * GetSystemMetrics(kSMCyDlgFrame) + GetSystemMetrics(kSMCyCaption);
    return SIZE{kMenuPaletteWidth + frameX, std::max(rows, 1) * kMenuPaletteRowHeight + 4 + frameY};
}

HWND Open(CMenu* menu, const std::u16string& title, HWND owner, POINT at) {
    if (!menu || !menu->CommandTag()) return nullptr;
    HWND window = Find(menu->CommandTag());
    const SIZE size = SizeFor(menu);
    if (!window) {
        if (!RegisterPaletteClass()) return nullptr;
        window =
            CreateWindowExW(kWSExToolWindow, kMenuPaletteClassName, title.c_str(), kPaletteStyle,
                            at.x, at.y, size.cx, size.cy, owner, nullptr, nullptr, nullptr);
        if (!window) return nullptr;
        TPalette& palette = Palettes()[window];
        menu->AddRef();
        palette.menu = menu;
        RECT client{};
        GetClientRect(window, &client);
        palette.list =
            CreateWindowExW(0, kListBoxClass, u"", kWSChild | kWSVisible | kLBSNotify, 0, 0,
                            client.right, client.bottom, window,
                            reinterpret_cast<HMENU>(intptr_t{kPaletteListId}), nullptr, nullptr);
    }
    Fill(Palettes()[window]);
    SetWindowPos(window, nullptr, at.x, at.y, size.cx, size.cy, kSWPNoZOrder | kSWPNoActivate);
    ShowWindow(window, kSWShowNoActivate);
    return window;
}

HWND Find(uint32_t commandTag) {
    for (auto& [window, palette] : Palettes())
        if (palette.menu && palette.menu->CommandTag() == commandTag) return window;
    return nullptr;
}

int32_t EntryOfRow(HWND palette, int32_t row) {
    auto found = Palettes().find(palette);
    if (found == Palettes().end() || row < 0 ||
        static_cast<size_t>(row) >= found->second.entries.size())
        return 0;
    return found->second.entries[static_cast<size_t>(row)];
}

HWND List(HWND palette) {
    auto found = Palettes().find(palette);
    return found == Palettes().end() ? nullptr : found->second.list;
}

void CloseAll() {
    std::vector<HWND> open;
    for (auto& [window, palette] : Palettes())
        open.push_back(window);
    for (HWND window : open)
        DestroyWindow(window);
}

} // namespace MenuPalette
