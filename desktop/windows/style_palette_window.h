// Format > Styles…: the "Styles" palette, floating or docked as the palette service keeps it,
// with the front text's paragraph and character styles. It follows the selection of the front
// window (the paragraph style and the character style there marked as the caret moves); a click
// chooses a style, whose sample it shows and whose Bold, Italic, Underline and size its buttons
// change (each one undo step, the text in the style following), and Format… its font, size,
// colour and paragraph formats (desktop/windows/style_format_window); a double click or Apply gives
// the chosen style to the selection. New Paragraph Style…, New Character Style… and Rename… ask
// for a name; Based On… for the base; Delete takes the chosen style away.
#pragma once

#include <cstdint>

// The command of the menu item, the palette's tag, and the templates of the base's choice and
// of a style's name.
constexpr uint32_t kMsgShowStylePalette = 0x145D5A4;
constexpr uint32_t kStylePaletteWindow = 0x145D5A7;
constexpr uint32_t kStyleBaseWindow = 0x145D5B7;
constexpr uint32_t kStyleNameWindow = 0x145D6C7;

// Enters the menu command (at the desktop's start-up); it is available while the selection of
// the front document is in a text.
void InstallStylePaletteWindow();
