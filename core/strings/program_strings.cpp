#include "core/strings/program_strings.h"

#include "core/strings/str.h"
#include "core/strings/string_list.h"

namespace {

struct TProgramString {
    int16_t list;
    int32_t index;
    const char* text;
};

constexpr TProgramString kProgramStrings[] = {
    {kStringListObjectErrors, 1, "A part that this task needs is missing."},
    {kStringListObjectErrors, 2, "The object no longer exists."},
    {kStringListObjectErrors, 3, "\"^0\" no longer exists."},
    {kStringListGeneric, kGenericCopyName, "^0 Copy"},
    {kStringListGeneric, kGenericNumberedCopyName, "^0 Copy ^1"},
    {kStringListGeneric, 26, "^0 could not be completed. ^1"},
    {kStringListGeneric, 27, "The operation"},
    {kStringListGeneric, 28, "An unexpected error occurred."},
    {kStringListGeneric, kGenericNameSeparator, ", "},
};

} // namespace

CStr* AcquireProgramString(int16_t list, int32_t index) {
    // The program's resource files answer first; the texts above stand in when they are
    // missing.
    auto* text = new CStr;
    if (TStringList(list, nullptr).GetNonEmptyString(index, text)) return text;
    text->Release();
    for (const TProgramString& s : kProgramStrings)
        if (s.list == list && s.index == index) return new CStr(s.text);
    return new CStr;
}
