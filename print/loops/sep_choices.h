// The separation choices a user made for a document's print, in the form the print settings
// keep them: whether only the process plates print or only black and the spot inks, the screen
// set chosen (by its name) and each plate's own choice (left out, its own screen). The form is a
// string of lines: a first line "1" (the form's version), a line with the two choices and the
// screen set, then one line per plate; the fields of a line are parted by tabs, and a backslash
// stands before a tab, a line break or a backslash that belongs to a name.
#pragma once

#include "print/loops/spot_sep_loop.h"

#include <string>
#include <vector>

// The property of the print settings that keeps them.
constexpr uint32_t kPropSepChoices = 0xBB057;
// The most plates a stored form may name, and the longest form read.
constexpr size_t kMostStoredPlates = 256;
constexpr size_t kLongestStoredChoices = 64 * 1024;

struct TSepChoices {
    bool processOnly = false;
    bool blackAndSpotsOnly = false;
    std::u16string screenSet; // empty: the printer's own screens
    std::vector<TPlateSetting> plates;
};

std::u16string WriteSepChoices(const TSepChoices& choices);
// False for a form that is not one (another version, too long, a damaged line): nothing is
// taken then. A plate line whose screen lies outside 1 to 1000 lines per inch or -360 to 360
// degrees keeps no screen of its own.
bool ReadSepChoices(const std::u16string& form, TSepChoices* out);
