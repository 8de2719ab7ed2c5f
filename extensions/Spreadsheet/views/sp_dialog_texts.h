// The texts of a sheet dialog's window, from a string list of the module: its title, and the
// texts of its static texts and the titles of its controls by their tags. The module's string
// lists beyond the ids a template can name are put in this way.
#pragma once

#include <cstddef>
#include <cstdint>

class CWindow;

struct TSpDialogText {
    uint32_t tag; // 0 for the window's title
    int32_t entry;
};

void SetSpDialogTexts(CWindow* window, int16_t list, const TSpDialogText* texts, size_t count);
