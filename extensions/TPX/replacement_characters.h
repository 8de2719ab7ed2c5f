// The table of replacement characters that the typography service hands out, in its least
// form: its creation answers null until the table itself is there.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

namespace TPX {

// {CA8623DC-B467-4191-B3DB-722847F50B0F}
inline constexpr TGUID IID_IUnicodeToUnicode = {
    0xCA8623DC, 0xB467, 0x4191, {0xB3, 0xDB, 0x72, 0x28, 0x47, 0xF5, 0x0B, 0x0F}};
// The resource the service's table is made from.
constexpr int16_t kReplacementCharactersId = 21500;

// The table of the resource (one reference); null for now.
IVLUnknown* CreateReplacementCharacters(int16_t resourceId);

} // namespace TPX
