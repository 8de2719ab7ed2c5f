// The eight-bit ("ANSI") code page that the user's language uses, as a Windows code page number,
// derived from the locale in the environment (LC_ALL, LC_CTYPE, LANG). 1252 (Western) when none
// is set, for "C" and "POSIX", and for languages without a code page of their own.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint16_t kWesternCodePage = 1252;

uint16_t HostAnsiCodePage();
// The code page of one locale name such as "ru_RU.UTF-8" or "zh_TW".
uint16_t CodePageOfLocale(std::string_view locale);

// The character of a code-page-1252 byte (0 for the five bytes that have none).
char16_t HostWesternUnit(uint8_t byte);
