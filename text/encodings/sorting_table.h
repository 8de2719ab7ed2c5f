// TSortingTable: collation weights of characters for comparing texts: direct weights for
// U+0000..U+00FF, and an open-addressing hash table for the rest, with expansions (one
// character, two weights) and contractions (two characters, one weight).
#pragma once

#include <cstdint>
#include <vector>

class TStream;

class TSortingTable {
public:
    TSortingTable();
    // The stored form ('UnSr'). Damaged data throw kStatusBadUnicodeTable.
    void Read(TStream* stream);

    // 1 equal, 2 first before second, 4 first after second; 8 is added when the texts differ
    // only in secondary weights (accents).
    uint16_t Compare(const char16_t* first, int32_t firstCount, const char16_t* second,
                     int32_t secondCount) const;

    int32_t HashSize() const { return static_cast<int32_t>(hash.size()); }
    // How many hash slots lookups have looked at (a measure for tests and benchmarks).
    int64_t Probes() const { return probes; }

    // The hash size for n records: the smallest prime from (10·n / 7) | 1 up.
    static int32_t HashSizeFor(int32_t n);

private:
    struct TEntry {
        uint16_t character = 0; // 0: free
        int16_t kind = 0;       // kind in bits 0..2, link in bits 3..14, 0x8000 linked entry
        uint32_t weight = 0;
    };
    class TWalker;
    friend class TWalker;

    int32_t Find(char16_t c) const;
    int32_t Insert(char16_t c, int kind, uint32_t weight);
    int32_t Link(int32_t from, int32_t step, char16_t c, int kind, uint32_t weight);
    int32_t StepOf(char16_t c) const;

    uint32_t direct[256];
    std::vector<TEntry> hash;
    int32_t used = 0;
    char16_t smallestHashed = 0xFFFF;
    bool anyHashed = false;
    mutable int64_t probes = 0;
};
