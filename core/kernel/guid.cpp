/*
 * Converts 16-byte identifiers to and from braced hexadecimal text, orders them and hashes them.
 * Parsing moves one text pointer along: Expect takes the punctuation and ReadHex the digits, and
 * both throw at the first character that does not fit. Ordering and hashing work on the field
 * values, so neither depends on the machine's byte order.
 */
#include "core/kernel/guid.h"

#include <cstdio>
#include <cstring>

#include "core/kernel/exception.h"

namespace {

constexpr const char* kGUIDFormat = "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at *text and moves past them; any other character throws.
uint32_t ReadHex(const char** text, int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigit(**text);
        if (d < 0) ThrowError(kStatusBadParameter);
        // Each digit pushes the earlier ones up four bits: "1F" gives 1, then 0x1F. Eight digits
        // just fill the 32 bits.
        value = (value << 4) | static_cast<uint32_t>(d);
        ++*text;
    }
    return value;
}

void Expect(const char** text, char c) {
    if (**text != c) ThrowError(kStatusBadParameter);
    ++*text;
}

} // namespace

TGUID& TGUID::operator=(const char* text) {
    if (!text) ThrowError(kStatusBadParameter);
    // Parsing fills a local value, so a throw halfway leaves the target unchanged. Text that ends
    // early fails at its terminating zero, which is neither a digit nor punctuation, so nothing
    // past it is read.
    TGUID parsed{};
    Expect(&text, '{');
    parsed.data1 = ReadHex(&text, 8);
    Expect(&text, '-');
    parsed.data2 = static_cast<uint16_t>(ReadHex(&text, 4));
    Expect(&text, '-');
    parsed.data3 = static_cast<uint16_t>(ReadHex(&text, 4));
    Expect(&text, '-');
    for (int i = 0; i < 2; ++i)
        parsed.data4[i] = static_cast<uint8_t>(ReadHex(&text, 2));
    Expect(&text, '-');
    for (int i = 2; i < 8; ++i)
        parsed.data4[i] = static_cast<uint8_t>(ReadHex(&text, 2));
    Expect(&text, '}');
    return *this = parsed;
}

char* TGUID::ToString(char* buffer) const {
    std::snprintf(buffer, kGUIDTextLength + 1, kGUIDFormat, data1, data2, data3, data4[0], data4[1],
                  data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buffer;
}

bool TGUID::operator<(const TGUID& o) const {
    if (data1 != o.data1) return data1 < o.data1;
    if (data2 != o.data2) return data2 < o.data2;
    if (data3 != o.data3) return data3 < o.data3;
    return std::memcmp(data4, o.data4, sizeof data4) < 0;
}

size_t TGUIDHash::operator()(const TGUID& g) const noexcept {
    uint64_t h = 0xCBF29CE484222325u; // FNV-1a over the bytes of the fields
    // Feeds the low byte first by shifting: 0x11223344 enters as 44, 33, 22, 11.
    auto mix = [&h](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i, v >>= 8)
            h = (h ^ (v & 0xFF)) * 0x100000001B3u;
    };
    mix(g.data1, 4);
    mix(g.data2, 2);
    mix(g.data3, 2);
    for (uint8_t b : g.data4)
        mix(b, 1);
    return static_cast<size_t>(h);
}
