// TUnicodeComposer: joins base characters and the combining characters after them into
// precomposed characters, by rule blocks that a map by the combining character's high and low
// byte selects.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

class TUnicodeComposer {
public:
    // The stored form ('UnCm'), 16-bit numbers in the machine's byte order. Damaged data
    // throw kStatusBadUnicodeTable.
    void Read(const uint8_t* bytes, int32_t size);

    // Composes the characters in place and answers the new count; the freed tail is cleared.
    // With `remaining`, the last two characters are left for the next piece of text and
    // *remaining receives the count of characters to present again with it.
    int32_t Compose(char16_t* characters, int32_t count, int32_t* remaining) const;

private:
    struct TBlock {
        uint8_t kind = 0;
        uint8_t first = 0; // kind 5: the first low byte
        uint16_t count = 0;
        size_t at = 0; // the block's entries in `values`
    };
    // The rule block of a combining character, or null.
    const TBlock* RulesOf(char16_t c) const;

    std::vector<TBlock> blocks; // blocks[0] stands for "none"
    std::vector<uint16_t> values;
    int top = 0;
};
