// TUniBreakFinder: finds word and line breaks with a state machine over character classes. A
// byte-valued table gives each character its class; the state table gives, for each state and
// class, the next state (0 ends the search) and whether a break lies before the character.
#pragma once

#include "text/unicode/unicode_table.h"

#include <cstdint>
#include <vector>

class TStream;

class TUniBreakFinder {
public:
    // The break finder form of the stored table; the aliases (may be null) are applied to the
    // classes before the table is finished. Damaged data throw kStatusBadUnicodeTable.
    void Read(TStream* stream, const TUnicodeAliases* aliases);

    // The position of the break that ends the run's first piece (the count when the run ends
    // first); 0 for an empty run.
    void FindBreak(const char16_t* characters, int32_t count, int32_t* position) const;

    // How many of the characters from the first are of the classes that the machine reads on
    // through from its first state without finding a break or stopping: a run made only of
    // them is one piece, wherever it starts.
    int32_t PlainRun(const char16_t* characters, int32_t count) const;

    uint8_t ClassOf(char16_t c) const { return c < 256 ? page0[c] : classes.ByteAt(c); }
    int ClassCount() const { return classCount; }
    int StateCount() const { return stateCount; }

private:
    void FindPlainClasses();

    TUnicodeTable classes;
    const uint8_t* page0 = nullptr;
    std::vector<uint8_t> states;    // stateCount rows of classCount bytes
    std::vector<int16_t> rowStarts; // stateCount + 1 entries; entry s starts state s's row
    // Per class, whether it is among those that no state reached from the first through them
    // breaks at or stops at (see PlainRun).
    std::vector<uint8_t> plain;
    uint8_t classCount = 0;
    uint8_t stateCount = 0;
};
