/*
 * Finds a text by list and index: first in the string list resources, then in a fixed English
 * table, and last as an empty string. The caller therefore gets a string object of its own on each
 * normal return and needs no test for null.
 */
#include "core/strings/program_strings.h"

#include "core/kernel/temp_ref.h"

#include "core/strings/str.h"
#include "core/strings/string_list.h"

namespace {

struct TProgramString {
    int16_t list;
    int32_t index;
    const char* text;
};

// Searched from the top, so the first row with a given list and index wins. Places such as "^0"
// stay in the text for the caller to fill.
constexpr TProgramString kProgramStrings[] = {
    {kStringListObjectErrors, 1, "A part that this task needs is missing."},
    {kStringListObjectErrors, 2, "The object no longer exists."},
    {kStringListObjectErrors, 3, "\"^0\" no longer exists."},
    {kStringListGeneric, 20, "^0%"},
    {kStringListGeneric, kGenericCopyName, "^0 Copy"},
    {kStringListGeneric, kGenericNumberedCopyName, "^0 Copy ^1"},
    {kStringListGeneric, 26, "^0 could not be completed. ^1"},
    {kStringListGeneric, 27, "The operation"},
    {kStringListGeneric, 28, "An unexpected error occurred."},
    {kStringListGeneric, 34, "Red ^0 Green ^1 Blue ^2"},
    {kStringListGeneric, 35, "Cyan ^0 Magenta ^1 Yellow ^2 Black ^3"},
    {kStringListGeneric, 36, "Hue ^0 Saturation ^1 Value ^2"},
    {kStringListGeneric, 37, "Hue ^0 Lightness ^1 Saturation ^2"},
    {kStringListGeneric, 38, "Grey ^0"},
    {kStringListGeneric, 39, "White"},
    {kStringListGeneric, 40, "Black"},
    {kStringListGeneric, 41, "Red"},
    {kStringListGeneric, 42, "L ^0 a ^1 b ^2"},
    {kStringListGeneric, kGenericNameSeparator, ", "},
};

} // namespace

CStr* AcquireProgramString(int16_t list, int32_t index) {
    // The program's resource files answer first; the texts above stand in when they are
    // missing.
    TempRef<CStr> text(new CStr); // given back also when the resources cannot be read
    // Forget hands the string to the caller, so TempRef no longer releases it. A false answer
    // moves on to the table, where list 700 with index 23 gives "^0 Copy".
    if (TStringList(list, nullptr).GetNonEmptyString(index, text.Get())) return text.Forget();
    text.Reset();
    for (const TProgramString& s : kProgramStrings)
        if (s.list == list && s.index == index) return new CStr(s.text);
    return new CStr;
}
