/*
 * Texts are decoded one UTF-16 unit at a time by TTextUnitReader, so two texts in different
 * encodings can be walked side by side. Fold then reduces the units as the options ask, and the
 * results are ordered, tested or hashed. Equality and hashing must keep sharing this fold, or
 * equal texts could hash apart. The Latin-1 table is shared by all readers and filled through
 * gScriptMngr on first use, so the script manager must exist by then.
 */
#include "text/text_compare.h"

#include "text/script_manager.h"

#include <array>
#include <cstring>

namespace {

constexpr char16_t kSpace = 0x20;

// The UTF-16 unit of every byte of the Windows Latin-1 encoding, built once.
const std::array<char16_t, 256>& Latin1Units() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<uint8_t>(i);
        gScriptMngr->TranslateToUnicode(kEncodingWinLatin1, bytes, t.data(), 256);
        return t;
    }();
    return table;
}

// Base letters of U+00C0 to U+00FF ('\0' where the character has no simpler form).
constexpr char kLatin1Base[64 + 1] = "AAAAAAACEEEEIIII"
                                     "DNOOOOO\0OUUUUY\0s"
                                     "aaaaaaaceeeeiiii"
                                     "dnooooo\0ouuuuy\0y";

// Accents go before case: U+00FF becomes 'y' and then 'Y', while upper-casing it first would give
// U+0178, which SimplifyUnit leaves alone.
char16_t Fold(char16_t u, uint16_t options) {
    if (options & kEqualIgnoreAccents) u = SimplifyUnit(u);
    if (options & kEqualIgnoreCase) u = UpperUnit(u);
    return u;
}

} // namespace

// A null pointer reads as an empty text whatever length comes with it. The bytes are not copied,
// so they must outlive the reader.
TTextUnitReader::TTextUnitReader(const uint8_t* b, int32_t n, uint16_t e)
    : bytes(b), length(b ? n : 0), encoding(e) {
    if (encoding & kEncodingTwoByteBit) length &= ~1; // a trailing odd byte is no unit
}

// The end is not checked here: callers test AtEnd before each call.
char16_t TTextUnitReader::Next() {
    if (encoding & kEncodingTwoByteBit) {
        char16_t u;
        // Copied rather than cast, since the text may start at an odd address.
        std::memcpy(&u, bytes + at, 2);
        at += 2;
        return u;
    }
    if (encoding == kEncodingUTF8) {
        int32_t used = 0;
        const char16_t u =
            gScriptMngr->TranslateToUnicode(encoding, bytes + at, length - at, &used);
        // At least one byte is passed even when the conversion reports none used, so a loop until
        // AtEnd finishes.
        at += used > 0 ? used : 1;
        return u;
    }
    const uint8_t b = bytes[at++];
    return encoding == kEncodingNone ? char16_t{b} : Latin1Units()[b];
}

char16_t UpperUnit(char16_t u) {
    if (u >= 'a' && u <= 'z') return static_cast<char16_t>(u - 0x20);
    if (u < 0xE0) return u;
    if (u <= 0xFE) return u == 0xF7 ? u : static_cast<char16_t>(u - 0x20);
    if (u == 0xFF) return 0x178;
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149) {
        // Latin Extended-A pairs: even upper, odd lower, except the run 0x139-0x148 and
        // 0x179-0x17E which pair odd upper, even lower.
        const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        // U+013A gives U+0139 here; U+0101 falls to the next line and gives U+0100.
        if (oddUpper) return (u & 1) ? u : static_cast<char16_t>(u - 1);
        return (u & 1) ? static_cast<char16_t>(u - 1) : u;
    }
    // Final sigma, U+03C2, stays as it is: 0x20 below it lies U+03A2, which is no letter.
    if (u >= 0x3B1 && u <= 0x3C9 && u != 0x3C2) return static_cast<char16_t>(u - 0x20);
    if (u >= 0x430 && u <= 0x44F) return static_cast<char16_t>(u - 0x20);
    if (u >= 0x450 && u <= 0x45F) return static_cast<char16_t>(u - 0x50);
    return u;
}

char16_t LowerUnit(char16_t u) {
    if (u >= 'A' && u <= 'Z') return static_cast<char16_t>(u + 0x20);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char16_t>(u + 0x20);
    // Must come before the Latin Extended-A test, whose even-upper rule would turn U+0178 into
    // U+0179.
    if (u == 0x178) return 0xFF;
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149) {
        const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        if (oddUpper) return (u & 1) ? static_cast<char16_t>(u + 1) : u;
        return (u & 1) ? u : static_cast<char16_t>(u + 1);
    }
    if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return static_cast<char16_t>(u + 0x20);
    if (u >= 0x410 && u <= 0x42F) return static_cast<char16_t>(u + 0x20);
    if (u >= 0x400 && u <= 0x40F) return static_cast<char16_t>(u + 0x50);
    return u;
}

char16_t SimplifyUnit(char16_t u) {
    if (u >= 0xC0 && u <= 0xFF) {
        // U+00C9 has index 9 and gives 'E'; U+00D7 has index 23, finds '\0' and comes back
        // unchanged.
        const char base = kLatin1Base[u - 0xC0];
        return base ? static_cast<char16_t>(base) : u;
    }
    return u;
}

bool IsWhiteSpaceNoTabUnit(char16_t u) {
    return u == 0x20 || (u >= 0x0A && u <= 0x0D) || u == 0xA0 || u == 0x3000 ||
           (u >= 0x2000 && u <= 0x200B) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F;
}

bool IsWhiteSpaceUnit(char16_t u) {
    return u == 0x09 || IsWhiteSpaceNoTabUnit(u);
}

uint16_t CompareTexts(const uint8_t* b1, int32_t n1, uint16_t e1, const uint8_t* b2, int32_t n2,
                      uint16_t e2, uint16_t) {
    // Primary order: the folded units; a difference only in case or accents orders by the
    // units themselves and adds the nearly-equal bit.
    TTextUnitReader r1(b1, n1, e1), r2(b2, n2, e2);
    uint16_t minor = 0;
    while (!r1.AtEnd() && !r2.AtEnd()) {
        const char16_t u1 = r1.Next(), u2 = r2.Next();
        if (u1 == u2) continue;
        const char16_t f1 = Fold(u1, kEqualRelaxed), f2 = Fold(u2, kEqualRelaxed);
        if (f1 != f2) return f1 < f2 ? kTextLess : kTextGreater;
        // Only the first such difference is kept, and a later difference between folded units
        // still overrides it.
        if (!minor) minor = u1 < u2 ? kTextLess : kTextGreater;
    }
    // A text that begins the other orders first and the minor difference is dropped: "a" against
    // "Ab" is plain kTextLess.
    if (!r1.AtEnd()) return kTextGreater;
    if (!r2.AtEnd()) return kTextLess;
    return minor ? static_cast<uint16_t>(minor | kTextNearly) : kTextEqual;
}

bool EqualTexts(const uint8_t* b1, int32_t n1, uint16_t e1, const uint8_t* b2, int32_t n2,
                uint16_t e2, uint16_t options) {
    // An exact test in one encoding needs no decoding. Length 0 is answered before memcmp, which
    // must not be given null pointers.
    if (e1 == e2 && n1 == n2 && !(options & kEqualRelaxed))
        return n1 == 0 || std::memcmp(b1, b2, static_cast<size_t>(n1)) == 0;
    TTextUnitReader r1(b1, n1, e1), r2(b2, n2, e2);
    while (!r1.AtEnd() && !r2.AtEnd())
        if (Fold(r1.Next(), options) != Fold(r2.Next(), options)) return false;
    return r1.AtEnd() && r2.AtEnd();
}

uint16_t HashText(const uint8_t* bytes, int32_t length, uint16_t encoding, uint16_t options) {
    // FNV-1a, taken over whole units instead of bytes.
    uint32_t hash = 0x811C9DC5;
    for (TTextUnitReader r(bytes, length, encoding); !r.AtEnd();) {
        const char16_t u = r.Next();
        if (u == kSpace) break;
        hash = (hash ^ Fold(u, options)) * 0x01000193;
    }
    // Both halves go into the answer: an empty text, or one starting with a space, gives 0x811C ^
    // 0x9DC5 = 0x1CD9.
    return static_cast<uint16_t>(hash ^ (hash >> 16));
}
