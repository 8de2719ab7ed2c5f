// The texts of the program's own string lists that the foundation uses (list 600: object
// errors; list 700: generic texts). The program's resource files answer first; these English
// texts stand in when the files are missing.
#pragma once

#include <cstdint>

class CStr;

constexpr int16_t kStringListObjectErrors = 600;
constexpr int16_t kStringListGeneric = 700;
constexpr int32_t kGenericCopyName = 23;         // "^0" stands for the name
constexpr int32_t kGenericNumberedCopyName = 24; // "^0" the name, "^1" the number
constexpr int32_t kGenericNameSeparator = 57;    // between the names of a list of names
constexpr int32_t kGenericUnexpectedError = 28;  // the reason of a failure without a text

// A new string with the text (empty for an unknown entry), owned by the caller.
CStr* AcquireProgramString(int16_t list, int32_t index);
