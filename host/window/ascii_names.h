// Names that match without regard to the case of the ASCII letters, as class and clipboard
// format names do.
#pragma once

#include <algorithm>
#include <string_view>

inline bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    const auto fold = [](char16_t c) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}
