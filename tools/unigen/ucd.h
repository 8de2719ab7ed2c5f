// The parts of the Unicode character database that the generator reads, and the encoders that
// turn per-character values into the stored forms of the program's character tables.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace UniGen {

constexpr int kBMP = 0x10000;

// Little-endian byte output.
struct TBytes {
    std::vector<uint8_t> b;
    void U8(unsigned v) { b.push_back(uint8_t(v)); }
    void U16(unsigned v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Append(const TBytes& other) { b.insert(b.end(), other.b.begin(), other.b.end()); }
};

// What the generator knows of each BMP code point.
struct TCharData {
    std::array<std::string, kBMP> category;            // two letters; "Cn" when unassigned
    std::array<uint16_t, kBMP> upper{};                // simple upper-case mapping, 0 for none
    std::array<uint8_t, kBMP> combining{};             // canonical combining class
    std::array<std::vector<uint32_t>, kBMP> canonical; // canonical decomposition (one level)
    std::array<bool, kBMP> extPict{};
    std::array<bool, kBMP> emojiPresentation{};
    std::array<bool, kBMP> eastAsian{};   // East_Asian_Width F, W or H
    std::array<bool, kBMP> wide{};        // East_Asian_Width F or W
    std::array<std::string, kBMP> script; // "Unknown" where Scripts.txt gives none
    std::vector<uint32_t> exclusions;     // composition exclusions
};

// Reads UnicodeData.txt and its companions from the folder; false with a message on failure.
bool ReadCharData(const std::string& folder, TCharData* data, std::string* error);
// The property of each BMP code point from a file of "range ; value" lines (defaultValue where
// none is given).
bool ReadProperty(const std::string& path, const std::string& defaultValue,
                  std::array<std::string, kBMP>* values, std::string* error);

// A byte-valued table of the BMP as the readers build it: single default, dense pages filled
// with the default, per-page defaults on sparse pages, and per-character values.
struct TByteTable {
    uint8_t defaultValue = 0;
    std::array<bool, 256> dense{};
    std::array<uint8_t, 256> pageDefault{};
    std::array<uint8_t, kBMP> value{};

    // Chooses the default, the dense pages and the page defaults for the values.
    void Plan();
    // Whether the reader counts the character as having a class of its own.
    bool Own(uint32_t c) const {
        if (c >= 0x20 && c <= 0x7E) return true;
        const uint8_t base = dense[c >> 8] ? defaultValue : pageDefault[c >> 8];
        return value[c] != base;
    }
    // The stored table: default, dense pages, page ranges and character ranges, with the
    // class count after the default in the break finder form (classCount >= 0); `singles` adds
    // the single-character list of the general form.
    void Write(TBytes* out, int classCount, bool singles) const;
};

// The characters that the alias list pairs: first f, then each d(i) paired with f + i.
struct TAliasGroup {
    uint16_t first;
    std::vector<uint16_t> paired;
};
void WriteAliases(const std::vector<TAliasGroup>& groups, TBytes* out);

// The break finders: the class of each character and the state rows.
struct TBreakMachine {
    TByteTable classes;
    int classCount = 0;
    int stateCount = 0;
    std::vector<uint8_t> rows; // stateCount rows of classCount bytes
};
bool BuildLineBreaker(const std::string& folder, const TCharData& data, TBreakMachine* out,
                      std::string* error);
bool BuildWordBreaker(const std::string& folder, const TCharData& data, TBreakMachine* out,
                      std::string* error);

} // namespace UniGen
