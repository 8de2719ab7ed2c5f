// TFunctionAliases: other names of calculation functions ('FuAl'), as a module's resources hold
// them: either further names a user may type for a function (a language's own spelling), or
// further SYLK names that files from other programs use. Each alias stands for one name of the
// function list; the name list reads every such resource once, when a name is first not found.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The resource type of function name aliases.
constexpr uint32_t kResTypeFunctionAliases = 0x4675416C; // 'FuAl'

struct TFunctionAliases {
    // The fixed part: text encoding, kind and pair count (16 bits each, little-endian).
    static constexpr int32_t kHeaderBytes = 6;
    // More pairs than this in one resource are refused as damage.
    static constexpr int16_t kMaxPairs = 4096;

    // Aliases of SYLK names (kind other than 0), else of the function names.
    bool sylk = false;
    // The alias, then the name it stands for; pairs with an empty text are left out.
    std::vector<std::pair<std::u16string, std::u16string>> pairs;

    // The whole resource; its count and every string are checked against the bytes. False for
    // a resource that does not hold together, which then gives no alias at all.
    static bool Read(const uint8_t* bytes, int32_t size, TFunctionAliases* out);
};
