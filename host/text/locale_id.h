// The system's locale as a Windows locale identifier (language in the low 10 bits, sublanguage
// above it), for interfaces that tag text with one: derived from the locale in the environment
// (LC_ALL, LC_CTYPE, LANG). English (United States), 0x0409, when none is set, for "C" and
// "POSIX", and for languages the table does not know.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t kLocaleIdEnglishUS = 0x0409;

uint32_t HostSystemLocaleId();
// The identifier of one locale name such as "de_CH.UTF-8" or "fr".
uint32_t LocaleIdOfName(std::string_view locale);
