// TUnicodeTable: a two-level table from 16-bit characters to 8-bit or 16-bit values. Dense pages
// answer with one indexed load; sparse pages keep their rare characters in one sorted
// exception list and answer a page default for the rest. The readers of the program's
// character tables build it from their resources; the builders below are theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TStream;

// A table resource whose counts or values disagree with its bytes.
constexpr int32_t kStatusBadUnicodeTable = static_cast<int32_t>(0x8003B018);
[[noreturn]] void ThrowBadUnicodeTable();

class TUnicodeTable {
public:
    // Building: initialise, make pages dense, set page defaults and values, finish.
    void Initialize(int elementSize, uint16_t defaultValue);
    void SetPageDense(uint8_t high, uint16_t value);
    void SetPageDefault(uint8_t high, uint16_t value);
    void SetValue(char16_t c, uint16_t value);
    void Finish();

    // Whether the character has a value of its own: one that differs from its page default
    // (on a sparse page: an exception entry), or a character of U+0020..U+007E.
    bool HasOwnValue(char16_t c) const;

    uint16_t Value(char16_t c) const;
    // Inline for characters of dense pages: one indexed load.
    uint8_t ByteAt(char16_t c) const {
        const int32_t p = pageIndex[c >> 8];
        if (p >= 0 && elementSize == 1) return bytes[static_cast<size_t>(p + (c & 0xFF))];
        return static_cast<uint8_t>(Value(c));
    }
    uint16_t WordAt(char16_t c) const {
        const int32_t p = pageIndex[c >> 8];
        if (p >= 0 && elementSize == 2) return words[static_cast<size_t>(p + (c & 0xFF))];
        return Value(c);
    }
    // Page 0, always dense, for direct lookups of characters below 256 (byte tables).
    const uint8_t* BytePage0() const { return bytes.data(); }
    const uint16_t* WordPage0() const { return words.data(); }
    int ElementSize() const { return elementSize; }
    // Calls fn(value) for every value the table can answer (for range checks of readers).
    template <class Fn>
    void ForEachValue(Fn fn) const {
        for (uint8_t b : bytes)
            fn(uint16_t{b});
        for (uint16_t w : words)
            fn(w);
        for (uint16_t v : exceptionValues)
            fn(v);
        fn(singleDefault);
        for (uint16_t v : pageDefaults)
            fn(v);
    }
    size_t ExceptionCount() const { return exceptionChars.size(); }

private:
    uint16_t PageDefault(int high) const {
        return defaultMask ? pageDefaults[static_cast<size_t>(high)] : singleDefault;
    }
    void Store(int32_t at, uint16_t value);
    uint16_t Stored(int32_t at) const {
        return elementSize == 1 ? bytes[static_cast<size_t>(at)] : words[static_cast<size_t>(at)];
    }

    int elementSize = 1;
    int16_t pageIndex[256] = {};
    // The page store, in bytes or in words by the element size.
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    int32_t densePages = 0;
    // The exceptions of sparse pages, sorted, ending with the sentinel 0xFFFF once finished.
    std::vector<uint16_t> exceptionChars;
    std::vector<uint16_t> exceptionValues;
    bool finished = false;
    uint16_t singleDefault = 0;
    std::vector<uint16_t> pageDefaults;
    uint8_t defaultMask = 0;
};

// The alias list ('UnAl'): pairs of characters of which the one without a value of its own
// takes the other's.
class TUnicodeAliases {
public:
    void Read(TStream* stream);
    void ApplyTo(TUnicodeTable* table) const;
    size_t Count() const { return pairs.size(); }

private:
    std::vector<char16_t> pairs; // first, second, first, second, ...
};

// The byte class table of the stored form: default, dense pages, page ranges and character
// ranges. `classCount` receives the row width of the break finder form (null: the general
// form, without one).
void ReadByteTableHead(TStream* stream, TUnicodeTable* table, uint8_t* classCount);
// The general byte table ('UnCc'): the head, then single characters in ascending order; the
// aliases are applied when given, and the table finished.
void ReadByteTable(TStream* stream, TUnicodeTable* table, const TUnicodeAliases* aliases);

// A delta mapper ('UnMp'): each character maps to itself plus its delta.
class TDeltaMapper {
public:
    void Read(TStream* stream);
    char16_t Map(char16_t c) const { return static_cast<char16_t>(c + table.WordAt(c)); }

private:
    TUnicodeTable table;
};
