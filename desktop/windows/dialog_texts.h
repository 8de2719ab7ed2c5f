// The texts of a dialog's window from a string list of a module: its title, the texts of its
// static texts and the titles of its controls, found by their tags. A module's string lists
// beyond those its templates can name are put in this way.
#pragma once

#include <cstddef>
#include <cstdint>

class CDomain;
class CWindow;

struct TDialogText {
    uint32_t tag; // 0 for the window's title
    int32_t entry;
};

// Each entry of `list` in the domain's resources goes to the view of its tag; a tag the window
// does not hold is passed over.
void SetDialogTexts(CWindow* window, int16_t list, CDomain* domain, const TDialogText* texts,
                    size_t count);
