// The program's calendar tables as its resources store them: the Japanese eras ('JaCa') and
// the calendar settings ('CalS'). Both readers take the stored bytes and check every count and
// length against them; a damaged table reads as none.
#pragma once

#include <cstdint>
#include <vector>

class CStr;

struct TJapaneseEra {
    CStr* longName = nullptr;
    CStr* shortName = nullptr;
    int first = 0; // first and last Gregorian year
    int last = 0;
};

// An encoding number, the text for years before the first era, a count and the eras: long and
// short name (flattened strings), first and last year (16 bits, low byte first).
class TJapaneseEraTable {
public:
    TJapaneseEraTable() = default;
    ~TJapaneseEraTable() { Clear(); }
    TJapaneseEraTable(const TJapaneseEraTable&) = delete;
    TJapaneseEraTable& operator=(const TJapaneseEraTable&) = delete;

    // Reads a stored table; a damaged one leaves the table empty and answers false.
    bool Read(const uint8_t* data, int32_t size);
    bool Present() const { return defaultText != nullptr; }
    void Clear();

    CStr* defaultText = nullptr;
    std::vector<TJapaneseEra> eras;
};

// A count, then records of four 16-bit numbers (first key, last key, flags, value), low byte
// first. The answer of the first record whose keys hold `key`; 15 and *value 0 when none does.
uint16_t LookupCalendarSource(const uint8_t* data, int32_t size, uint16_t key, int16_t* value);
