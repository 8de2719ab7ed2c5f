// Comparison, equality, hashing and character classes of texts held in any of the script
// manager's encodings, done on the stored bytes: neither text is converted to a copy.
#pragma once

#include <cstdint>

// Comparison answers: 1 equal, 2 first less, 4 first greater; 8 is added when the texts differ
// only in letter case or accents.
constexpr uint16_t kTextEqual = 0x1;
constexpr uint16_t kTextLess = 0x2;
constexpr uint16_t kTextGreater = 0x4;
constexpr uint16_t kTextNearly = 0x8;

// Options of EqualTexts and HashText: bit 0 ignores letter case, bit 1 ignores accents.
constexpr uint16_t kEqualIgnoreCase = 0x1;
constexpr uint16_t kEqualIgnoreAccents = 0x2;
constexpr uint16_t kEqualRelaxed = kEqualIgnoreCase | kEqualIgnoreAccents;

uint16_t CompareTexts(const uint8_t* bytes1, int32_t length1, uint16_t encoding1,
                      const uint8_t* bytes2, int32_t length2, uint16_t encoding2, uint16_t flags);
bool EqualTexts(const uint8_t* bytes1, int32_t length1, uint16_t encoding1, const uint8_t* bytes2,
                int32_t length2, uint16_t encoding2, uint16_t options);
// A 16-bit hash of the text as UTF-16 units, over the units before the first space; texts that
// EqualTexts calls equal under the same options hash alike.
uint16_t HashText(const uint8_t* bytes, int32_t length, uint16_t encoding, uint16_t options);

char16_t UpperUnit(char16_t unit);
char16_t LowerUnit(char16_t unit);
// The unit without its accent (Latin letters), else the unit itself.
char16_t SimplifyUnit(char16_t unit);
bool IsWhiteSpaceUnit(char16_t unit);
bool IsWhiteSpaceNoTabUnit(char16_t unit);

// Reads the UTF-16 units of a text in its stored encoding, one at a time.
class TTextUnitReader {
public:
    TTextUnitReader(const uint8_t* bytes, int32_t length, uint16_t encoding);
    bool AtEnd() const { return at >= length; }
    char16_t Next();

private:
    const uint8_t* bytes;
    int32_t length;
    int32_t at = 0;
    uint16_t encoding;
};
