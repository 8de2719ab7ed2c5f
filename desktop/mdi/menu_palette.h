// The palette window a torn-off pull-down opens: a small floating tool window of the frame that
// lists the pull-down's entries; choosing one performs it as the menu would. One palette per
// pull-down (by its command tag): tearing the same pull-down off again moves its palette. The
// entries are those the pull-down holds when it is torn off.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>
#include <string>

class CMenu;

inline constexpr char16_t kMenuPaletteClassName[] = u"VorlanoMenuPalette";
// The list row height and the width of a palette, in pixels.
constexpr int32_t kMenuPaletteRowHeight = 18;
constexpr int32_t kMenuPaletteWidth = 180;

namespace MenuPalette {

// The size a palette of the pull-down takes (the outline dragged while tearing off).
SIZE SizeFor(const CMenu* menu);
// Opens the palette of the pull-down (or moves the one open) with its top-left corner at the
// screen point, owned by `owner`, titled `title`; answers its window (null when it cannot be
// made, or for a pull-down without a command tag).
HWND Open(CMenu* menu, const std::u16string& title, HWND owner, POINT at);
// The open palette of the command tag, or null.
HWND Find(uint32_t commandTag);
// The pull-down entry (1-based) listed in the palette's row (0-based), or 0 for none.
int32_t EntryOfRow(HWND palette, int32_t row);
// The palette's list window.
HWND List(HWND palette);
// Closes every palette (the frame goes).
void CloseAll();

} // namespace MenuPalette
