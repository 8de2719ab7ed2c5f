// The user-interface language: one of the languages the program has texts for ("de", "de_CH",
// "en", "fr", "nl"), taken from the locale settings, with the languages to fall back to.
#pragma once

#include <string>
#include <vector>

// The languages to look in, most specific first, always ending with "en": "de_CH" gives
// de_CH, de, en.
std::vector<std::string> UserInterfaceLanguages();
// Chooses the language instead of the locale settings; an empty name returns to them. An
// unknown name falls back to English.
void SetUserInterfaceLanguage(const std::string& language);
// The language a locale name ("de_CH.UTF-8", "fr_BE", "C") maps to.
std::string UserInterfaceLanguageFor(const std::string& locale);
