/*
 * Splits a font name at its last space and looks the final word up by exact, case-sensitive
 * comparison; "Arial CE" with "CE" listed leaves *length at 5, the position of the space.
 */
#include "text/encodings/font_name_suffix.h"

#include "core/strings/str.h"

int32_t StripFontNameSuffix(const char* name, int32_t* length, const TFontNameSuffixes& suffixes) {
    int32_t space = *length - 1;
    while (space >= 0 && name[space] != ' ')
        --space;
    if (space <= 0 || space + 1 >= *length || suffixes.empty()) return -1;
    CStr word;
    word.Set(name + space + 1, *length - space - 1, kStrEncoding8Bit);
    const std::u16string text = word.ToUTF16();
    for (size_t i = 0; i < suffixes.size(); ++i) {
        if (suffixes[i] != text) continue;
        *length = space;
        return int32_t(i);
    }
    return -1;
}
