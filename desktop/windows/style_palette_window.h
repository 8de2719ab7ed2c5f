// Format > Styles…: the window of the front text's paragraph and character styles, the styles at
// the selection marked. Apply gives the chosen style to the selection (a paragraph style to the
// selected paragraphs, a character style to the selected characters), one undo step; New
// Paragraph Style and New Character Style define a style of the name typed below the list from
// the formatting at the selection and apply it; Based On… bases the chosen style on another of
// its kind.
#pragma once

#include <cstdint>

// The command of the menu item, the window's template and the template of the base's choice.
constexpr uint32_t kMsgShowStylePalette = 0x145D5A4;
constexpr uint32_t kStylePaletteWindow = 0x145D5A7;
constexpr uint32_t kStyleBaseWindow = 0x145D5B7;

// Enters the menu command (at the desktop's start-up); it is available while the selection of
// the front document is in a text.
void InstallStylePaletteWindow();
