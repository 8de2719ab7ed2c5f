// Locale names of the environment ("sr_RS.UTF-8@latin") and the tables keyed by them: entries
// named "ll_TT" (language and territory) stand before the language alone, "ll", which also
// matches every territory of the language.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

// The locale named by LC_ALL, LC_CTYPE or LANG (the first set), or null.
inline const char* EnvironmentLocaleName() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

// The entry of `table` (records with a `language` name) for the locale, or null.
template <class Entry, size_t N>
const Entry* FindLocaleEntry(const Entry (&table)[N], std::string_view locale) {
    // Drop the character set and modifier: "sr_RS.UTF-8@latin" -> "sr_RS".
    const size_t cut = locale.find_first_of(".@");
    if (cut != std::string_view::npos) locale = locale.substr(0, cut);
    for (const Entry& entry : table) {
        if (locale == entry.language) return &entry;
        if (entry.language.size() == 2 && locale.size() > 2 && locale[2] == '_' &&
            locale.substr(0, 2) == entry.language)
            return &entry;
    }
    return nullptr;
}
