// The texts of a sheet dialog's window, from a string list of the module: its title, and the
// texts of its static texts and the titles of its controls by their tags. The module's string
// lists beyond the ids a template can name are put in this way.
#pragma once

#include "desktop/windows/dialog_texts.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TRecord;

using TSpDialogText = TDialogText;

void SetSpDialogTexts(CWindow* window, int16_t list, const TSpDialogText* texts, size_t count);
