// What the filter's tests make their documents with: packed text values (an LZW coder that
// follows the decoder's code widths and table), and document files whose objects hold the
// values given, written through the container library with the document type and label at the
// start, as the program writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filter_testing {

// The LZW codes of `bytes`: clear first, the end code last, a clear whenever the table is full.
std::vector<uint8_t> LzwCode(const std::vector<uint8_t>& bytes);
// A whole packed value: the header (mode, length) and the codes of `bytes`, which modes 1 and 2
// delta-code first.
std::vector<uint8_t> PackedValue(std::vector<uint8_t> bytes, uint32_t mode = 0);
// The header and codes given as they are (for damaged values).
std::vector<uint8_t> PackedValueOf(uint32_t mode, uint32_t length,
                                   const std::vector<uint8_t>& codes);
// 16-bit characters as bytes in either order.
std::vector<uint8_t> CharBytes(const std::u16string& text, bool highFirst);
// Codes written most significant bit first in 32-bit big-endian words, each of its width.
std::vector<uint8_t> CodeBits(const std::vector<std::pair<uint32_t, int>>& codes);

struct TStoredValue {
    std::string property;
    std::string type;
    std::vector<uint8_t> data;
};
using TStoredObject = std::vector<TStoredValue>;

// The bytes of a document file holding the objects in order.
std::vector<uint8_t> DocumentFileBytes(const std::vector<TStoredObject>& objects);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

constexpr const char kTextProperty[] = "Varnholtia:ItemData";
constexpr const char kLowFirstType[] = "Varnholtia:Unicode:LoHi:Pack";
constexpr const char kHighFirstType[] = "Varnholtia:Unicode:HiLo:Pack";

// A text value as the program stores it: low byte first, packed.
inline TStoredValue TextValue(const std::u16string& text) {
    return {kTextProperty, kLowFirstType, PackedValue(CharBytes(text, false))};
}

} // namespace filter_testing
