/*
 * Converts text between bytes and UTF-16 and supplies the program's built-in comparison, hashing,
 * encoding choice, character typing, word finding, name reading and searching. The code page 1252,
 * UTF-8 and UTF-16 conversions are done here directly, while case, accent, type, sorting and break
 * data come from optional tables, usually with a simpler rule when a table is absent. Equality,
 * hashing and searching reduce units through Fold, which calls back through gScriptMngr, so a
 * manager installed there decides what counts as equal. CharType is the base on which the fallback
 * word search and the name reader stand.
 */
#include "text/encodings/script_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "text/unicode/break_finder.h"
#include "text/encodings/sorting_table.h"
#include "text/encodings/utf8_form.h"
#include "text/unicode/unicode_table.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <string>
#include <cstring>
#include <vector>

namespace {

// The one built-in instance. BuiltIn gives out its address, and gScriptMngr starts out pointing at
// it, though that pointer can be set to another manager while this object stays.
CScriptManager sScriptManager;

// Code page 1252 at 0x80-0x9F; the five unassigned bytes map to the same C1 code points.
constexpr char16_t kLatin1High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr uint8_t kNoCode = '?';

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The inverse of the kLatin1High mapping: U+20AC is found at index 0 and becomes 0x80. U+0080
// itself fails, since byte 0x80 is taken by the euro sign, while U+0081 is in the table and keeps
// its byte. On failure *code is left unset, so callers must test the result before using it.
bool Latin1FromUnicode(char16_t unit, uint8_t* code) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        *code = static_cast<uint8_t>(unit);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kLatin1High[i] == unit) {
            *code = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

// Decodes one UTF-8 sequence of at most n bytes (n >= 1) into a code point; *used receives the
// bytes consumed. Malformed, overlong and surrogate sequences give U+FFFD for one byte.
char32_t DecodeUTF8(const uint8_t* p, int32_t n, int32_t* used) {
    // *used is set to 1 before any check and raised only on success. Each failure therefore
    // consumes exactly one byte, so a caller's loop moves forward and tries again at the very next
    // byte.
    const uint8_t b = p[0];
    *used = 1;
    if (b < 0x80) return b;
    int32_t length;
    char32_t cp, least;
    if ((b & 0xE0) == 0xC0) {
        // least is the smallest code point that needs this many bytes; the check after the loop
        // uses it to refuse overlong forms. C0 80 decodes to 0, which is below 0x80, so it is
        // rejected.
        length = 2, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, least = 0x10000;
    } else {
        return kReplacementCharacter;
    }
    // The length test must come before the loop, which reads up to p[length - 1]. A sequence cut
    // off by the end of the text gives one U+FFFD for its first byte, and the bytes left over are
    // then decoded on their own.
    if (n < length) return kReplacementCharacter;
    for (int32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return kReplacementCharacter;
        // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 and then to
        // 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The bit patterns above still let through lead bytes F5 to F7 and encoded surrogates; the
    // upper limit and the surrogate range are enforced here.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacementCharacter;
    *used = length;
    return cp;
}

// Writes one to four bytes and returns how many, so out needs room for four. Nothing is checked
// here: callers must pass no surrogate and nothing above U+10FFFF. NextCodePoint sees to that for
// whole texts, and TranslateFromOneUnicode refuses surrogates before calling. U+20AC gives E2 82
// AC.
int32_t EncodeUTF8(char32_t cp, uint8_t* out) {
    if (cp < 0x80) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

// The code point at units[i] (a surrogate pair counts as one); *used receives 1 or 2. A lone
// surrogate gives U+FFFD.
char32_t NextCodePoint(const char16_t* units, int32_t i, int32_t count, int32_t* used) {
    const char16_t u = units[i];
    *used = 1;
    if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
        *used = 2;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    }
    if (IsHighSurrogate(u) || IsLowSurrogate(u)) return kReplacementCharacter;
    return u;
}

} // namespace

TClass CScriptManager::sClass(kCScriptManagerClassTag, kCObjectClassTag, 0,
                              &CScriptManager::RegisterClass);

// Constant-initialised: the manager is there before any static initialisation runs.
IScriptManager* gScriptMngr = &sScriptManager;

CScriptManager* CScriptManager::BuiltIn() {
    return &sScriptManager;
}

// Returns the number of units written, which is never more than byteCount, so a buffer of
// byteCount units suffices for each encoding. No terminating zero is added.
int32_t CScriptManager::TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, char16_t* units,
                                           int32_t byteCount) const {
    if (byteCount <= 0) return 0;
    if (encoding == kEncodingUnicode) {
        // Units are copied in the machine's own byte order, without looking for a byte-order mark.
        // An odd last byte is dropped: five bytes give two units. memcpy is used because the bytes
        // need not be aligned for char16_t.
        const int32_t count = byteCount / 2;
        std::memcpy(units, bytes, static_cast<size_t>(count) * 2);
        return count;
    }
    int32_t written = 0;
    if (encoding == kEncodingUTF8) {
        for (int32_t at = 0; at < byteCount;) {
            int32_t used = 0;
            const char32_t cp = DecodeUTF8(bytes + at, byteCount - at, &used);
            at += used;
            // A code point above U+FFFF is split into a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, whose upper ten bits give D83D and lower ten DE00.
            if (cp >= 0x10000) {
                // Four bytes give two units: never more units than bytes.
                units[written++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                units[written++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                units[written++] = static_cast<char16_t>(cp);
            }
        }
        return written;
    }
    for (int32_t i = 0; i < byteCount; ++i) {
        const uint8_t b = bytes[i];
        // Encodings other than the two Unicode forms all end up here and are read as code page
        // 1252, except kEncodingNone, which maps each byte to the code point of the same number.
        // Byte 0x80 becomes U+20AC in the first case and U+0080 in the second.
        units[written++] = (encoding != kEncodingNone && b >= 0x80 && b < 0xA0)
                               ? kLatin1High[b - 0x80]
                               : char16_t{b};
    }
    return written;
}

// Reads a single unit from the front of the bytes and reports in *used how many bytes it took.
// *used stays 0 when there are no bytes or when a UTF-16 text has a lone byte left, so a caller
// that loops must stop on 0 rather than wait for progress.
char16_t CScriptManager::TranslateToUnicode(uint16_t encoding, const uint8_t* bytes,
                                            int32_t byteCount, int32_t* used) const {
    *used = 0;
    if (byteCount <= 0) return 0;
    if (encoding == kEncodingUnicode) {
        if (byteCount < 2) return kReplacementCharacter;
        char16_t u;
        std::memcpy(&u, bytes, 2);
        *used = 2;
        return u;
    }
    if (encoding == kEncodingUTF8) {
        const char32_t cp = DecodeUTF8(bytes, byteCount, used);
        // One unit cannot hold a surrogate pair, so a four-byte character comes back as U+FFFD;
        // *used is still 4 and the whole character is passed over.
        return cp >= 0x10000 ? kReplacementCharacter : static_cast<char16_t>(cp);
    }
    char16_t unit;
    TranslateToUnicode(encoding, bytes, &unit, 1);
    *used = 1;
    return unit;
}

// Returns the bytes written. The caller provides the room, which CountFromUnicode gives exactly
// and MaxDestBytesForString as an upper bound. Characters that do not fit the encoding are
// replaced rather than reported; TranslateFromOneUnicode is the variant that reports them.
int32_t CScriptManager::TranslateFromUnicode(uint16_t encoding, const char16_t* units,
                                             uint8_t* bytes, int32_t count) const {
    if (count <= 0) return 0;
    if (encoding == kEncodingUnicode) {
        std::memcpy(bytes, units, static_cast<size_t>(count) * 2);
        return count * 2;
    }
    int32_t written = 0;
    if (encoding == kEncodingUTF8) {
        for (int32_t i = 0; i < count;) {
            int32_t used = 0;
            // NextCodePoint joins a surrogate pair before encoding, so the pair becomes one
            // four-byte sequence. A lone surrogate is written as U+FFFD, three bytes.
            written += EncodeUTF8(NextCodePoint(units, i, count, &used), bytes + written);
            i += used;
        }
        return written;
    }
    // One byte is written per unit whatever happens, and CountFromUnicode relies on that. A
    // surrogate pair therefore turns into two question marks.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t code;
        if (encoding == kEncodingNone) {
            code = units[i] <= 0xFF ? static_cast<uint8_t>(units[i]) : kNoCode;
        } else if (!Latin1FromUnicode(units[i], &code)) {
            code = kNoCode;
        }
        bytes[written++] = code;
    }
    return written;
}

// Returns false with *byteCount at 0 when the unit has no form in the encoding, where the
// whole-text version would write a substitute. WhichEncoding depends on this to test whether a
// text fits. The buffer needs room for three bytes, the longest UTF-8 form of one unit.
bool CScriptManager::TranslateFromOneUnicode(uint16_t encoding, char16_t unit, uint8_t* buffer,
                                             int32_t* byteCount) const {
    *byteCount = 0;
    if (encoding == kEncodingUnicode) {
        std::memcpy(buffer, &unit, 2);
        *byteCount = 2;
        return true;
    }
    if (encoding == kEncodingUTF8) {
        // Half of a surrogate pair has no UTF-8 form of its own, and this method never sees the
        // other half.
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return false;
        *byteCount = EncodeUTF8(unit, buffer);
        return true;
    }
    if (encoding == kEncodingNone) {
        if (unit > 0xFF) return false;
        buffer[0] = static_cast<uint8_t>(unit);
        *byteCount = 1;
        return true;
    }
    if (!Latin1FromUnicode(unit, buffer)) return false;
    *byteCount = 1;
    return true;
}

// Must walk the text exactly as TranslateFromUnicode does, with the same NextCodePoint and
// EncodeUTF8, or buffers sized by it would not match what is written. The encoded bytes go to
// scratch and only their number is kept.
int32_t CScriptManager::CountFromUnicode(uint16_t encoding, const char16_t* units,
                                         int32_t count) const {
    if (count <= 0) return 0;
    if (encoding == kEncodingUnicode) return count * 2;
    if (encoding != kEncodingUTF8) return count;
    int32_t bytes = 0;
    uint8_t scratch[4];
    for (int32_t i = 0; i < count;) {
        int32_t used = 0;
        bytes += EncodeUTF8(NextCodePoint(units, i, count, &used), scratch);
        i += used;
    }
    return bytes;
}

int32_t CScriptManager::MaxDestBytesForString(uint16_t encoding, int32_t characters) const {
    if (characters <= 0) return 0;
    // Three bytes per unit is enough for UTF-8, because a surrogate pair takes four bytes for its
    // two units. The 64-bit type keeps the product from overflowing: 1,000,000,000 units give
    // 3,000,000,000 bytes, which the last line limits to INT32_MAX.
    const int64_t perCharacter = encoding == kEncodingUnicode ? 2
                                 : encoding == kEncodingUTF8  ? 3
                                                              : 1;
    int64_t bytes = perCharacter * characters;
    // Another encoding's translator may write more than a byte a character: the room must
    // hold what it writes as well as this manager's own one byte a character.
    const uint16_t key = encoding & kEncodingKeyMask;
    if (encoding != kEncodingUnicode && encoding != kEncodingUTF8 && key != kEncodingNone &&
        encoding != kEncodingWinLatin1) {
        try {
            if (Sorvex::IScriptTranslator* translator = MakeScriptTranslator(encoding, false))
                bytes = std::max<int64_t>(bytes, translator->MaxDestBytesForString(characters));
        } catch (CException* e) {
            e->Release(); // no translator: only this manager's own form writes the text
        }
    }
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

// ---- comparison, equality, hashing and character classes ----

namespace {

constexpr char16_t kSpace = 0x20;

// Base letters of U+00C0 to U+00FF ('\0' where the character has no simpler form).
constexpr char kLatin1Base[64 + 1] = "AAAAAAACEEEEIIII"
                                     "DNOOOOO\0OUUUUY\0s"
                                     "aaaaaaaceeeeiiii"
                                     "dnooooo\0ouuuuy\0y";

// Reduces a unit to the form in which texts are compared and hashed. Accents go before case, and
// the order matters: without the tables, U+00FF simplifies to 'y' and then becomes 'Y', whereas
// capitalising first would give U+0178, which the built-in Simplify leaves alone. With neither
// option bit set the unit comes back unchanged.
char16_t Fold(char16_t u, uint16_t options) {
    if (u < 0x80) // no accents below 0x80; Upper changes only the small letters there
        return (options & kEqualIgnoreCase) && u >= 'a' && u <= 'z'
                   ? static_cast<char16_t>(u - 0x20)
                   : u;
    if (options & kEqualIgnoreAccents) u = gScriptMngr->Simplify(u);
    if (options & kEqualIgnoreCase) u = gScriptMngr->Upper(u);
    return u;
}

} // namespace

char16_t CScriptManager::Upper(char16_t u) const {
    if (u >= 'a' && u <= 'z') return static_cast<char16_t>(u - 0x20);
    // U+00B5 is the first character above ASCII that has a capital, so anything lower is answered
    // without fetching the table.
    if (u < 0xB5) return u;
    // When the table is there it decides alone, and the ranges below are not consulted. They are
    // the fallback for Latin-1, Latin Extended-A, Greek and Cyrillic.
    if (const TDeltaMapper* upper = GetUpperMapper()) return upper->Map(u);
    if (u < 0xE0) return u;
    // Small and capital letters lie 0x20 apart in this block. U+00F7 is the division sign, not a
    // letter, and U+00FF is handled separately because its capital is outside the block, at
    // U+0178.
    if (u <= 0xFE) return u == 0xF7 ? u : static_cast<char16_t>(u - 0x20);
    if (u == 0xFF) return 0x178;
    // The four excluded code points have no partner next to them, so the even and odd rule would
    // map them to unrelated letters.
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149) {
        // Latin Extended-A pairs: even upper, odd lower, except the run 0x139-0x148 and
        // 0x179-0x17E which pair odd upper, even lower.
        const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        // U+013A is even and becomes U+0139; in the ordinary runs U+0101 is odd and becomes
        // U+0100.
        if (oddUpper) return (u & 1) ? u : static_cast<char16_t>(u - 1);
        return (u & 1) ? static_cast<char16_t>(u - 1) : u;
    }
    // U+03C2, the final sigma, is left alone because 0x20 below it lies U+03A2, which is
    // unassigned.
    if (u >= 0x3B1 && u <= 0x3C9 && u != 0x3C2) return static_cast<char16_t>(u - 0x20);
    if (u >= 0x430 && u <= 0x44F) return static_cast<char16_t>(u - 0x20);
    if (u >= 0x450 && u <= 0x45F) return static_cast<char16_t>(u - 0x50);
    return u;
}

// Works from fixed ranges alone and does not look at the mapper table that Upper prefers.
// Characters outside these ranges are returned unchanged, as are the multiplication sign U+00D7
// and the unassigned U+03A2, which sit in the middle of letter ranges.
char16_t CScriptManager::Lower(char16_t u) const {
    if (u >= 'A' && u <= 'Z') return static_cast<char16_t>(u + 0x20);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char16_t>(u + 0x20);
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

// Takes the accent off a letter: U+00E9 is entry 0x29 of the built-in table and gives 'e'. The
// built-in table is used only when no simplifier table exists, and characters beyond U+00FF then
// stay as they are.
char16_t CScriptManager::Simplify(char16_t u) const {
    if (u < 0x80) return u;
    if (const TDeltaMapper* simplifier = GetSimplifier()) return simplifier->Map(u);
    if (u >= 0xC0 && u <= 0xFF) {
        const char base = kLatin1Base[u - 0xC0];
        return base ? static_cast<char16_t>(base) : u;
    }
    return u;
}

void CScriptManager::Simplify(const char16_t* src, char16_t* dst, int32_t count) const {
    if (!src || !dst) return;
    for (int32_t i = 0; i < count; ++i)
        dst[i] = Simplify(src[i]);
}

namespace {

// White space: the null character, tab, space, the ideographic space and the program's private
// spacing characters (tab, line break and paragraph end of small texts, and two more tabs).
constexpr char16_t kWhiteSpace[] = {0x0000, 0x0009, 0x0020, 0x3000, 0xE830,
                                    0xE831, 0xE832, 0xE836, 0xE837};
// The tabs among them.
constexpr char16_t kTabs[] = {0x0009, 0xE830, 0xE836, 0xE837};

template <size_t N>
bool Among(const char16_t (&list)[N], char16_t u) {
    return std::find(std::begin(list), std::end(list), u) != std::end(list);
}

} // namespace

bool CScriptManager::IsWhiteSpace(char16_t u) const {
    return Among(kWhiteSpace, u);
}

// Tabs are refused first, then the Unicode service decides by its own definition rather than by
// kWhiteSpace. Unlike IsWhiteSpace, this method throws when the service is not available, though
// not for a tab.
bool CScriptManager::IsWhiteSpaceNoTab(char16_t u) const {
    if (Among(kTabs, u)) return false;
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    if (!service) ThrowError(kStatusMissing);
    return service->IsWhiteSpace(u);
}

uint16_t CScriptManager::Compare(const uint8_t* b1, int32_t n1, uint16_t e1, const uint8_t* b2,
                                 int32_t n2, uint16_t e2, uint16_t) const {
    // Identical bytes in the same encoding are equal without decoding, and two empty texts never
    // reach memcmp, so their pointers are not read.
    if (e1 == e2 && n1 == n2 && (n1 <= 0 || std::memcmp(b1, b2, static_cast<size_t>(n1)) == 0))
        return kTextEqual;
    // By the collation weights of the program's sorting table, on the texts as UTF-16.
    if (const TSortingTable* table = GetSortingTable()) {
        auto units = [](const uint8_t* b, int32_t n, uint16_t e) {
            std::u16string text;
            for (TTextUnitReader r(b, n, e); !r.AtEnd();)
                text.push_back(r.Next());
            return text;
        };
        const std::u16string t1 = units(b1, n1, e1), t2 = units(b2, n2, e2);
        return table->Compare(t1.data(), static_cast<int32_t>(t1.size()), t2.data(),
                              static_cast<int32_t>(t2.size()));
    }
    // Without it: the folded units; a difference only in case or accents orders by the units
    // themselves and adds the nearly-equal bit.
    TTextUnitReader r1(b1, n1, e1), r2(b2, n2, e2);
    uint16_t minor = 0;
    while (!r1.AtEnd() && !r2.AtEnd()) {
        const char16_t u1 = r1.Next(), u2 = r2.Next();
        // Only the first case or accent difference is remembered, and it counts only if both texts
        // end together. "Cat" against "cat" gives less plus the nearly-equal bit, as 'C' is below
        // 'c'; "cat" against "Cats" is plainly less because it ends first.
        if (u1 == u2) continue;
        const char16_t f1 = Fold(u1, kEqualRelaxed), f2 = Fold(u2, kEqualRelaxed);
        if (f1 != f2) return f1 < f2 ? kTextLess : kTextGreater;
        if (!minor) minor = u1 < u2 ? kTextLess : kTextGreater;
    }
    if (!r1.AtEnd()) return kTextGreater;
    if (!r2.AtEnd()) return kTextLess;
    return minor ? static_cast<uint16_t>(minor | kTextNearly) : kTextEqual;
}

bool CScriptManager::Equal(const uint8_t* b1, int32_t n1, uint16_t e1, const uint8_t* b2,
                           int32_t n2, uint16_t e2, uint16_t options) const {
    if (e1 == e2 && n1 == n2 && (n1 <= 0 || std::memcmp(b1, b2, static_cast<size_t>(n1)) == 0))
        return true;
    // If either text is raw, both are compared as bytes and the options have no effect.
    if ((e1 | e2) & kEncodingRawBit) {
        // Raw text compares as its bytes, the faked double-byte form in its real form.
        auto real = [](const uint8_t* b, int32_t n, uint16_t e) {
            if (!(e & kEncodingFakedDoubleBit) || !b || n <= 0)
                return std::vector<uint8_t>(b, b + std::max(n, 0));
            int32_t pairs = n / 2;
            // CountFromFakedDouble gives the size to allocate; the result is then cut to the
            // length the translation returns, so that no unused bytes take part in the comparison.
            std::vector<uint8_t> out(static_cast<size_t>(CountFromFakedDouble(b, pairs)));
            out.resize(static_cast<size_t>(
                TranslateFromFakedDouble(b, &pairs, out.data(), static_cast<int32_t>(out.size()))));
            return out;
        };
        return real(b1, n1, e1) == real(b2, n2, e2);
    }
    // The bytes are already known to differ here, so with the same encoding, the same length and
    // no relaxed option there is nothing left that could make the texts equal.
    if (e1 == e2 && n1 == n2 && !(options & kEqualRelaxed)) return false;
    TTextUnitReader r1(b1, n1, e1), r2(b2, n2, e2);
    while (!r1.AtEnd() && !r2.AtEnd())
        if (Fold(r1.Next(), options) != Fold(r2.Next(), options)) return false;
    return r1.AtEnd() && r2.AtEnd();
}

// Since the loop stops at a space, "Arial" and "Arial Bold" share a hash. Exclusive or ignores
// order, so "ab" and "ba" both give 0x61 ^ 0x62 = 0x03; equal hashes must be confirmed with a real
// comparison. Use the same options for storing and for looking up.
uint16_t CScriptManager::HashValue(const uint8_t* bytes, int32_t length, uint16_t encoding,
                                   uint16_t options) const {
    // The mapped units before the first one that maps to a space, combined by exclusive or.
    uint16_t hash = 0;
    for (TTextUnitReader r(bytes, length, encoding); !r.AtEnd();) {
        const char16_t u = Fold(r.Next(), options);
        if (u == kSpace) break;
        hash ^= u;
    }
    return hash;
}

// Hashes the whole text, spaces included, by its folded units and not by its bytes, so that the
// same characters give the same value in an eight-bit encoding and in UTF-16. The ASCII shortcuts
// below must therefore build the same words as the add function does.
uint32_t CScriptManager::HashWholeText(const uint8_t* bytes, int32_t length, uint16_t encoding,
                                       uint16_t options) const {
    // The folded units gathered four to a word, so that one multiplication mixes four of them;
    // the count of units ends it, so that leading zero units still count.
    auto mix = [](uint64_t h) {
        h *= 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 32);
    };
    uint64_t hash = 0;
    uint64_t word = 0;
    uint32_t units = 0;
    auto add = [&](char16_t folded) {
        word = (word << 16) | folded;
        if ((++units & 3) == 0) {
            hash = mix(hash ^ word);
            word = 0;
        }
    };
    // Eight-bit text begins with ASCII bytes as a rule: they are their own units.
    int32_t at = 0;
    if (!(encoding & kEncodingTwoByteBit) && bytes) {
        const bool ignoreCase = (options & kEqualIgnoreCase) != 0;
        // Four ASCII bytes at a time make one word: the bytes first to last, each widened to a
        // unit, a to z made capitals.
        static_assert(std::endian::native == std::endian::little);
        for (; at + 4 <= length; at += 4) {
            uint32_t four;
            std::memcpy(&four, bytes + at, 4);
            // A set top bit means that at least one of the four bytes is not ASCII. The loop after
            // this one then takes the ASCII bytes before it singly, and the reader starts at the
            // first byte from 0x80 up, which in UTF-8 is where a sequence begins.
            if (four & 0x80808080u) break;
            if (ignoreCase) {
                // Handles four bytes at once: adding 0x1F sets a byte's top bit from 'a' up, and
                // adding 0x05 sets it above 'z'. For 'b', 0x62 gives 0x81 and 0x67, so the bit
                // 0x80 remains; shifted right by two it is 0x20, and subtracting it gives 'B'. No
                // sum exceeds 0x9E, so nothing carries into the next byte.
                const uint32_t small = (four + 0x1F1F1F1Fu) & ~(four + 0x05050505u) & 0x80808080u;
                four -= small >> 2;
            }
            // "abcd" loads as 0x64636261 and is swapped to 0x61626364, then spread to
            // 0x0061006200630064. The first character ends up highest, just as when add shifts
            // units in one by one.
            uint64_t wide = __builtin_bswap32(four);
            wide = (wide | (wide << 16)) & 0x0000FFFF0000FFFFull;
            wide = (wide | (wide << 8)) & 0x00FF00FF00FF00FFull;
            hash = mix(hash ^ wide);
            // units stays a multiple of four through this loop, so add starts with an empty word
            // and its groups of four line up with those made here.
            units += 4;
        }
        for (; at < length && bytes[at] < 0x80; ++at) {
            const char16_t u = bytes[at];
            add(ignoreCase && u >= 'a' && u <= 'z' ? static_cast<char16_t>(u - 0x20) : u);
        }
    }
    for (TTextUnitReader r(bytes ? bytes + at : nullptr, length - at, encoding); !r.AtEnd();)
        add(Fold(r.Next(), options));
    // A last group of fewer than four units is still in word and goes in here, followed by the
    // count.
    hash = mix(mix(hash ^ word) ^ units);
    return static_cast<uint32_t>(hash);
}

// ---- choosing an encoding ----

namespace {

// The encodings that choosing and sniffing tell apart, in the order in which they are tried:
// the eight-bit text of the manager's own fast path and the two Unicode forms text files come
// in.
constexpr uint16_t kTextEncodings[] = {kEncodingWinLatin1, kEncodingUnicode, kEncodingUTF8};
// Sniffing looks at no more than the first bytes of a text.
constexpr int32_t kSniffBytes = 4096;
// A text this short is too short to tell: the hint decides.
constexpr int32_t kSniffShortest = 4;
// Sniffing scores: the lowest, for text that cannot be in the encoding; text that may be in it;
// text that looks like it; a byte-order mark.
constexpr int32_t kScoreImpossible = INT32_MIN + 1;
constexpr int32_t kScorePossible = 10;
constexpr int32_t kScoreLikely = 100;
constexpr int32_t kScoreMarked = 1000;

bool StartsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// Rates how well a sample fits one encoding; SniffEncoding compares the scores. A zero byte rules
// out both eight-bit forms, as plain text in them does not hold one.
int32_t SniffScore(uint16_t encoding, const std::vector<uint8_t>& bytes, bool sampleCut) {
    const bool hasZero = std::find(bytes.begin(), bytes.end(), 0) != bytes.end();
    if (encoding == kEncodingUnicode) {
        if (StartsWith(bytes, {0xFF, 0xFE}) || StartsWith(bytes, {0xFE, 0xFF})) return kScoreMarked;
        // ASCII characters have a zero byte, on the same side in every unit.
        size_t even = 0, odd = 0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] == 0 && bytes[i + 1] != 0) ++even;
            if (bytes[i] != 0 && bytes[i + 1] == 0) ++odd;
        }
        const size_t units = bytes.size() / 2;
        // At least half of the units must have their zero byte on the same side. For "Hello" in
        // little-endian order, odd is 5 and 5 * 2 >= 5 holds. A unit with both bytes zero counts
        // for neither side.
        return std::max(even, odd) * 2 >= units ? kScoreLikely : kScoreImpossible;
    }
    if (encoding == kEncodingUTF8) {
        if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return kScoreMarked;
        bool multi = false;
        if (hasZero || !WellFormedUTF8(bytes.data(), bytes.size(), sampleCut, &multi))
            return kScoreImpossible;
        // Pure ASCII is valid UTF-8 but proves nothing, so it scores no higher than code page
        // 1252; only a real multi-byte sequence makes UTF-8 likely.
        return multi ? kScoreLikely : kScorePossible;
    }
    return hasZero ? kScoreImpossible : kScorePossible;
}

} // namespace

// Picks the encoding in which to keep a text given in another. Without exact, any of the three
// known encodings is accepted as it stands. With exact, or for another encoding, the text is
// decoded and the default encoding is preferred if it can hold every unit, then the given encoding
// if it is a known one, then the first known one that fits.
uint16_t CScriptManager::WhichEncoding(const uint8_t* bytes, int32_t length, uint16_t encoding,
                                       bool exact) const {
    if (!bytes || length < 1 || encoding == kEncodingNone) return gDefaultEncoding;
    uint16_t candidate = 0;
    for (uint16_t e : kTextEncodings)
        if (e == encoding) {
            if (!exact) return e;
            candidate = e;
        }
    // One unit per byte is enough room, since TranslateToUnicode never writes more units than it
    // reads bytes.
    std::vector<char16_t> units(static_cast<size_t>(length));
    const int32_t count = TranslateToUnicode(encoding, bytes, units.data(), length);
    auto holdsAll = [&](uint16_t e) {
        // The two Unicode forms are taken to hold any text, so they are not tested unit by unit.
        if (e == kEncodingUnicode || e == kEncodingUTF8) return true;
        if (!HasEncoding(e)) return false;
        uint8_t code[3];
        int32_t used = 0;
        for (int32_t i = 0; i < count; ++i)
            if (!TranslateFromOneUnicode(e, units[static_cast<size_t>(i)], code, &used))
                return false;
        return true;
    };
    if (holdsAll(gDefaultEncoding)) return gDefaultEncoding;
    if (candidate) return candidate;
    // Code page 1252 comes first in the list, so text that fits it stays at one byte per character
    // instead of going to a Unicode form.
    for (uint16_t e : kTextEncodings)
        if (e != gDefaultEncoding && holdsAll(e)) return e;
    return gDefaultEncoding;
}

// Guesses a text's encoding from at most its first 4096 bytes. The hint, or the system encoding
// when the hint is 0, is the answer for a missing stream, for texts of four bytes or fewer, and
// when no encoding is possible.
uint16_t CScriptManager::SniffEncoding(TStream* stream, int32_t length, uint16_t hint) const {
    const uint16_t fallback = hint ? hint : gSystemEncoding;
    if (!stream || length <= kSniffShortest) return fallback;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(length, kSniffBytes)));
    bytes.resize(
        static_cast<size_t>(stream->ReadMax(static_cast<int32_t>(bytes.size()), bytes.data())));
    // The stream may deliver fewer bytes than asked for, so the shortness test is repeated on what
    // was really read.
    if (bytes.size() <= static_cast<size_t>(kSniffShortest)) return fallback;
    const bool sampleCut = static_cast<int32_t>(bytes.size()) < length;
    int32_t best = kScoreImpossible;
    uint16_t answer = fallback;
    for (uint16_t e : kTextEncodings) {
        const int32_t score = SniffScore(e, bytes, sampleCut);
        // A tie goes to the earlier encoding unless the later one is the hint. Plain ASCII scores
        // 10 for both code page 1252 and UTF-8: the answer is 1252, or UTF-8 if that was the hint.
        if (score > best || (score == best && e == hint)) {
            best = score;
            answer = e;
        }
    }
    return answer;
}

// Composes the text in place and returns its new length in units. Each case that cannot be
// handled, such as a missing service, an empty result or too little room, returns the old count
// with the units untouched, so the caller can use the result without a check. A negative count
// gives 0.
int32_t CScriptManager::ComposeUnicodes(char16_t* units, int32_t count, int32_t room) const {
    if (!units || count <= 0) return count < 0 ? 0 : count;
    TempRef<Sorvex::IUnicodeConversion> service(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    if (!service.Get()) return count;
    // The normaliser reads up to the first zero unit: text that holds one stays as it is, and
    // the composed text is kept only when it fits the caller's room.
    if (std::find(units, units + count, u'\0') != units + count) return count;
    TempRef<CStr> text(CStr::Create(units, count * 2, kStrEncodingUTF16));
    TempRef<CStr> composed(service->NormalizeString(text.Get(), kNormalizeCompose));
    const int32_t n = composed ? composed->Len() : 0;
    if (n == 0 || n > room) return count;
    composed->Get(static_cast<void*>(units), n * 2, kStrEncodingUTF16);
    return n;
}

namespace {

// The classes of the first 128 characters.
constexpr uint8_t kAsciiCharTypes[128] = {
    1,  0,  0,  0,  0,  0,  0,  0,  0, 1, 3,  3,  0,  3,  0,  0,  // 0x00
    0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,  0,  0,  0,  0,  0,  // 0x10
    1,  39, 21, 48, 49, 42, 45, 20, 6, 7, 24, 22, 35, 23, 36, 27, // 0x20
    5,  5,  5,  5,  5,  5,  5,  5,  5, 5, 38, 37, 29, 31, 30, 40, // 0x30
    46, 4,  4,  4,  4,  4,  4,  4,  4, 4, 4,  4,  4,  4,  4,  4,  // 0x40
    4,  4,  4,  4,  4,  4,  4,  4,  4, 4, 4,  8,  28, 9,  43, 44, // 0x50
    0,  4,  4,  4,  4,  4,  4,  4,  4, 4, 4,  4,  4,  4,  4,  4,  // 0x60
    4,  4,  4,  4,  4,  4,  4,  4,  4, 4, 4,  10, 47, 11, 41, 0}; // 0x70

constexpr char16_t kFullwidthOffset = 0xFEE0;

// Covers only the fullwidth signs. Fullwidth digits and letters are left out and take the later
// steps of CharType.
bool IsFullwidthPunctuation(char16_t u) {
    return (u >= 0xFF01 && u <= 0xFF0F) || (u >= 0xFF1A && u <= 0xFF20) ||
           (u >= 0xFF3B && u <= 0xFF3F) || (u >= 0xFF5B && u <= 0xFF5E);
}

// The characters above 127 whose type the program fixes, as ascending ranges.
struct TFixedCharType {
    char16_t first, last;
    uint8_t type;
};
constexpr TFixedCharType kFixedCharTypes[] = {
    {0x00A0, 0x00A0, 2},  {0x00A4, 0x00A4, 50}, {0x00A6, 0x00A6, 47}, {0x00AB, 0x00AB, 12},
    {0x00AF, 0x00AF, 4},  {0x00B1, 0x00B1, 26}, {0x00B7, 0x00B7, 53}, {0x00B8, 0x00B8, 4},
    {0x00BB, 0x00BB, 13}, {0x00D7, 0x00D7, 24}, {0x00F7, 0x00F7, 25}, {0x02C2, 0x02C5, 4},
    {0x02D2, 0x02DF, 4},  {0x02E5, 0x02ED, 4},  {0x02EF, 0x02FF, 4},  {0x0374, 0x0374, 4},
    {0x0375, 0x0375, 4},  {0x037E, 0x037E, 4},  {0x0384, 0x0384, 4},  {0x0385, 0x0385, 4},
    {0x0387, 0x0387, 4},  {0x03F6, 0x03F6, 4},  {0x0483, 0x0486, 4},  {0x0488, 0x0488, 4},
    {0x0489, 0x0489, 4},  {0x1FBD, 0x1FBD, 4},  {0x1FBF, 0x1FC1, 4},  {0x1FCD, 0x1FCF, 4},
    {0x1FDD, 0x1FDF, 4},  {0x1FED, 0x1FEF, 4},  {0x1FFD, 0x1FFD, 4},  {0x1FFE, 0x1FFE, 4},
    {0x2018, 0x2018, 14}, {0x2019, 0x2019, 15}, {0x201C, 0x201C, 16}, {0x201D, 0x201D, 17},
    {0x2022, 0x2022, 53}, {0x2026, 0x2026, 52}, {0x2030, 0x2030, 51}, {0x2032, 0x2032, 20},
    {0x2033, 0x2033, 21}, {0x2039, 0x2039, 18}, {0x203A, 0x203A, 19}, {0x2044, 0x2044, 27},
    {0x20AC, 0x20AC, 54}, {0x2212, 0x2212, 23}, {0x2215, 0x2215, 27}, {0x2216, 0x2216, 28},
    {0x2217, 0x2217, 24}, {0x2260, 0x2260, 34}, {0x2264, 0x2264, 32}, {0x2265, 0x2265, 33},
    {0x2266, 0x2266, 32}, {0x2267, 0x2267, 33}, {0x3001, 0x3001, 35}, {0x3002, 0x3002, 36},
    {0x300A, 0x300A, 12}, {0x300B, 0x300B, 13}, {0x300C, 0x300C, 14}, {0x300D, 0x300D, 15},
    {0x300E, 0x300E, 16}, {0x300F, 0x300F, 17}, {0x301C, 0x301C, 41}, {0x3099, 0x309C, 4},
    {0x30A0, 0x30A0, 4},  {0x30FB, 0x30FB, 4},  {0xE820, 0xE824, 5},  {0xE830, 0xE830, 1},
    {0xE831, 0xE831, 1},  {0xE832, 0xE832, 1},  {0xE834, 0xE834, 3},  {0xE835, 0xE835, 3},
    {0xE836, 0xE836, 1},  {0xE837, 0xE837, 1},  {0xFF61, 0xFF61, 36}, {0xFF62, 0xFF62, 14},
    {0xFF63, 0xFF63, 15}, {0xFF64, 0xFF64, 35}, {0xFF65, 0xFF65, 4},  {0xFFE3, 0xFFE3, 4},
    {0xFFE4, 0xFFE4, 47},
};

// The fixed type of a character, or -1.
int32_t FixedCharType(char16_t u) {
    // upper_bound finds the first row that starts after u, so the row before it is the only one
    // that can contain u. U+02D0 lands on the row 0x02C2 to 0x02C5, lies past its end and gives
    // -1. The search needs the rows to stay ascending and without overlap when one is added.
    const TFixedCharType* end = std::end(kFixedCharTypes);
    const TFixedCharType* at =
        std::upper_bound(std::begin(kFixedCharTypes), end, u,
                         [](char16_t c, const TFixedCharType& row) { return c < row.first; });
    if (at == std::begin(kFixedCharTypes)) return -1;
    --at;
    return u <= at->last ? at->type : -1;
}

// The packed two-letter categories that have a class of their own.
constexpr uint16_t Category(char a, char b) {
    // The first letter goes in the high byte, which lets CharType recognise all letter categories
    // by comparing that byte with 'L'. 'N' and 'd' give 0x4E64.
    return static_cast<uint16_t>(a * 256 + b);
}

} // namespace

// The order of the steps sets their priority: the fixed types win over the table, and the table
// wins over the Unicode service. The service is needed only when there is no table, and its
// absence then throws.
int32_t CScriptManager::CharType(char16_t unit) {
    if (unit < 128) return kAsciiCharTypes[unit];
    // The fullwidth comma U+FF0C less 0xFEE0 is 0x2C, so it gets the type of the ASCII comma, 35.
    if (IsFullwidthPunctuation(unit)) return kAsciiCharTypes[unit - kFullwidthOffset];
    if (const int32_t fixed = FixedCharType(unit); fixed >= 0) return fixed;
    if (const TUnicodeTable* types = GetCharTyper()) return types->ByteAt(unit);
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    if (!service) ThrowError(kStatusMissing);
    const uint16_t category = service->GeneralCategory(unit);
    if ((category >> 8) == 'L') return 4;
    switch (category) {
    case Category('N', 'd'):
        return 5;
    case Category('P', 'd'):
        return 23;
    case Category('Z', 'l'):
    case Category('Z', 'p'):
        return 3;
    case Category('Z', 's'):
        return 1;
    default:
        return 0;
    }
}

// The fallback without break tables: the first character decides whether the run consists of word
// characters or of others, and the run ends where that changes. It returns at least 1 for a text
// that is not empty.
int32_t CScriptManager::FindWord(const char16_t* text, int32_t length) {
    if (!text || length <= 0) return 0;
    const bool word = IsWordCharType(CharType(text[0]));
    int32_t n = 1;
    while (n < length && IsWordCharType(CharType(text[n])) == word)
        ++n;
    return n;
}

int32_t CScriptManager::FindWord(const char16_t* text, int32_t count, bool line) {
    if (!text || count <= 0) return 0;
    const TUniBreakFinder* finder = line ? GetLineBreakFinder() : GetWordBreakFinder();
    if (!finder) return FindWord(text, count);
    int32_t piece = 0;
    finder->FindBreak(text, count, &piece);
    // The result is kept between 1 and count, so a caller stepping from piece to piece always
    // advances and never passes the end of the text.
    return std::clamp(piece, 1, count);
}

int32_t CScriptManager::PlainRun(const char16_t* text, int32_t count, bool line) {
    if (!text || count <= 0) return 0;
    const TUniBreakFinder* finder = line ? GetLineBreakFinder() : GetWordBreakFinder();
    return finder ? finder->PlainRun(text, count) : 0;
}

namespace {

constexpr int32_t kWordSearchStep = 10;
constexpr int32_t kWordSearchFromStart = 16;

int32_t FirstWordPiece(const char16_t* text, int32_t count) {
    return CScriptManager::FindWord(text, count, false);
}

bool OnlyWhiteSpace(const char16_t* text, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!gScriptMngr->IsWhiteSpace(text[i])) return false;
    return true;
}

} // namespace

// Finds the piece that contains a position and returns 0 for none, 1 for a piece with visible
// characters and 2 for white space only. A position outside the text is moved to its nearer end;
// at the very end there is no piece, so both *start and *end become count.
int32_t CScriptManager::FindWord(const char16_t* text, int32_t count, int32_t position,
                                 int32_t* start, int32_t* end, bool skipWhite) {
    if (!text || count < 0) count = 0;
    position = std::clamp(position, 0, count);
    // The walk must begin at a piece boundary: step back until a start's first break does not
    // pass the position.
    int32_t from = 0;
    if (position >= kWordSearchFromStart) {
        // For position 25 the walk tries 15, then 5, then 0. Starting near the position avoids
        // breaking a long text from its beginning. As the step is smaller than the threshold of
        // 16, the first try is never negative.
        from = position - kWordSearchStep;
        while (from > 0 && from + FirstWordPiece(text + from, count - from) > position) {
            from -= kWordSearchStep;
            if (from < 1) from = 0;
        }
    }
    int32_t at = from;
    int32_t length = 0;
    for (;;) {
        length = FirstWordPiece(text + at, count - at);
        if (length == 0) break;
        if (at + length > position) {
            // With skipWhite, a piece of white space at the position is passed over and the next
            // piece that is not all white space is taken, so *start can lie after the position.
            if (!(skipWhite && OnlyWhiteSpace(text + at, length))) break;
        }
        at += length;
    }
    if (start) *start = at;
    if (end) *end = length == 0 ? count : at + length;
    if (length == 0) return 0;
    return OnlyWhiteSpace(text + at, length) ? 2 : 1;
}

// Reads one run of word characters and underscores and adds it to name. A length of 0 or less
// starts a new name; a positive length continues one, skipping white space first. Returns the new
// length, or -1 if nothing was added, in which case the stream is back where it was.
int32_t CScriptManager::ReadNamePart(TStream* stream, CStr* name, int32_t length, uint16_t* hash) {
    constexpr int32_t kTypeWhite = 1;
    constexpr int32_t kTypeUnderscore = 44;
    constexpr uint16_t kNameHashOptions = 3;
    if (!stream || !name) ThrowError(kStatusMissing);
    const bool first = length <= 0;
    if (first) {
        name->Delete(0, name->Len());
        length = 0;
    }
    const bool heldText = length > 0;
    bool appended = false;
    int32_t after = stream->GetPos();
    for (;;) {
        const int32_t at = stream->GetPos();
        const char16_t c = stream->ReadUnicode();
        // The end character counts as the end only if the stream did not move, so the same value
        // occurring in the text is treated as a character.
        if (c == kStreamEndCharacter && stream->GetPos() == at) break;
        const int32_t type = CharType(c);
        if (type == kTypeWhite && !appended && heldText) continue;
        if (!IsWordCharType(type) && type != kTypeUnderscore) break;
        if (!appended && heldText) {
            // Whatever amount of white space was skipped, one space joins the parts. It is added
            // only once a usable character has been found, so a name never ends in a joining
            // space.
            name->Concat(u' ');
            ++length;
        }
        name->Concat(c);
        ++length;
        appended = true;
        after = stream->GetPos();
    }
    // Returns to just after the last accepted character, so the one that ended the run, and any
    // white space skipped for nothing, can be read again.
    stream->SetPos(after);
    if (!appended) return -1;
    // The hash is taken after the first part only, so it covers the first word and not the joined
    // name.
    if (first && hash) *hash = name->HashValue(kNameHashOptions);
    return length;
}

// Joins parts until one adds nothing: "a", two spaces and "b" give "a b" with length 3. Returns 0
// if there is no name at the stream's position; *hash is then not written.
int32_t CScriptManager::ReadName(TStream* stream, CStr* name, uint16_t* hash) {
    int32_t length = ReadNamePart(stream, name, 0, hash);
    if (length < 0) return 0;
    for (int32_t more; (more = ReadNamePart(stream, name, length, nullptr)) >= 0;)
        length = more;
    return length;
}

void CScriptManager::CharType(const char16_t* chars, uint8_t* types, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        types[i] = static_cast<uint8_t>(CharType(chars[i]));
}

// The length without trailing white space, as gScriptMngr defines it; white space inside the text
// is kept. A text of nothing but white space gives 0, as does a negative count.
int32_t CScriptManager::VisibleLength(const char16_t* text, int32_t count) {
    if (!text) return 0;
    while (count > 0 && gScriptMngr->IsWhiteSpace(text[count - 1]))
        --count;
    return std::max(count, 0);
}

// Tries each start in turn, from the end with kFindBackwards, comparing folded units. An empty
// pattern matches at once, at 0 or, going backwards, at textLength. Either output pointer may be
// null.
bool CScriptManager::Find(const char16_t* pattern, int32_t patternLength, const char16_t* text,
                          int32_t textLength, uint16_t options, int32_t* position,
                          int32_t* length) const {
    int32_t at = 0, found = 0;
    if (!position) position = &at;
    if (!length) length = &found;
    *length = 0;
    // This test keeps last from being negative, so the start positions below leave room for the
    // whole pattern.
    if (patternLength < 0 || textLength < 0 || patternLength > textLength) {
        *position = 0;
        return false;
    }
    const int32_t last = textLength - patternLength;
    const bool backwards = (options & kFindBackwards) != 0;
    const uint16_t mapping = options & kEqualRelaxed;
    auto matchesAt = [&](int32_t p) {
        for (int32_t i = 0; i < patternLength; ++i)
            if (Fold(text[p + i], mapping) != Fold(pattern[i], mapping)) return false;
        return true;
    };
    for (int32_t k = 0; k <= last; ++k) {
        const int32_t p = backwards ? last - k : k;
        if (matchesAt(p)) {
            *position = p;
            *length = patternLength;
            return true;
        }
    }
    *position = last + 1;
    // On failure *position is the first start at which the pattern no longer fits, in both
    // directions: 8 for three units in a text of ten.
    return false;
}
