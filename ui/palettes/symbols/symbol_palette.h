// The symbol palette (Text > Symbols…), floating or docked in a bar of the frame: the character
// grid, the preview and description of the current character, the favourite characters and the
// buttons that switch between the font's characters and the Unicode blocks, choose a block and
// add the current character to the favourites.
#pragma once

#include <cstdint>

class CCharacterPanelControl;
class CWindow;

// The palette's window template (and the window's tag) and the command that opens it.
constexpr uint32_t kSymbolPaletteTemplate = 0x123877;
constexpr uint32_t kMsgOpenSymbolPalette = 0x123860;
// View tags of the palette's grid and favourites.
constexpr uint32_t kSymbolGridViewTag = 0x11A842;
constexpr uint32_t kSymbolFavoritesViewTag = 0x11A852;

// Opens the palette (through the palette service where the desktop has one), or brings it to
// the front.
void OpenSymbolPalette();
// The palette's own window (without a palette service) and the open palette's panel
// controller, or null.
CWindow* SymbolPaletteWindow();
CCharacterPanelControl* SymbolPalettePanel();
