#include "extensions/sylkio/sylk_escapes.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "core/streams/temp_stream.h"
#include "text/encodings/utf8_form.h"

#include <iterator>

namespace {

constexpr char16_t kUnknownChar = u'?';
constexpr char16_t kReplacementChar = 0xFFFD, kSubstituteChar = 0x1A;
constexpr uint8_t kQuote = '"';
constexpr uint8_t kSemicolon = ';';
constexpr uint8_t kComposedLead = 'N';
// The bytes after the first of a UTF-8 character: 10xxxxxx.
constexpr uint8_t kUTF8TrailMask = 0xC0, kUTF8TrailBits = 0x80;
// ESC and a byte from 0x20 to 0x2F: that byte's low half and the next byte's (0x30 to 0x3F) make
// the code.
constexpr uint8_t kHexLeadFirst = 0x20, kHexLeadLast = 0x2F;
constexpr uint8_t kHexTrailFirst = 0x30, kHexTrailLast = 0x3F;

struct TSymbol {
    uint8_t letter;
    char16_t character;
};
// ESC N and one letter.
constexpr TSymbol kSymbols[] = {
    {'!', 0x00A1}, {'#', 0x00A3}, {'%', 0x00A5}, {'\'', 0x00A7}, {'(', 0x00A4}, {'+', 0x00AB},
    {'0', 0x00B0}, {'1', 0x00B1}, {'2', 0x00B2}, {'3', 0x00B3},  {'5', 0x00B5}, {'6', 0x00B6},
    {'7', 0x00B7}, {';', 0x00BB}, {'<', 0x00BC}, {'=', 0x00BD},  {'>', 0x00BE}, {'?', 0x00BF},
    {'R', 0x00AE}, {'S', 0x00A9}, {'`', 0x2126}, {'a', 0x00C6},  {'c', 0x00AA}, {'i', 0x00D8},
    {'j', 0x0152}, {'k', 0x00BA}, {'q', 0x00E6}, {'x', 0x2020},  {'y', 0x00F8}, {'z', 0x0153},
    {'{', 0x00DF}};

// ESC N, an accent letter and a base letter: rows by accent, columns by base letter; a cell
// holding the base letter itself means that letter takes no such accent.
constexpr char kAccents[] = "ABCDHJK";
constexpr char kBases[] = " AEIOUCNYaeioucny";
constexpr int kAccentCount = 7;
constexpr int kBaseCount = 17;
constexpr char16_t kAccentTable[kAccentCount][kBaseCount] = {
    // grave
    {0x0060, 0x00C0, 0x00C8, 0x00CC, 0x00D2, 0x00D9, 'C', 'N', 'Y', 0x00E0, 0x00E8, 0x00EC, 0x00F2,
     0x00F9, 'c', 'n', 'y'},
    // acute
    {0x00B4, 0x00C1, 0x00C9, 0x00CD, 0x00D3, 0x00DA, 'C', 'N', 'Y', 0x00E1, 0x00E9, 0x00ED, 0x00F3,
     0x00FA, 'c', 'n', 'y'},
    // circumflex
    {0x005E, 0x00C2, 0x00CA, 0x00CE, 0x00D4, 0x00DB, 'C', 'N', 'Y', 0x00E2, 0x00EA, 0x00EE, 0x00F4,
     0x00FB, 'c', 'n', 'y'},
    // tilde
    {0x007E, 0x00C3, 'E', 'I', 0x00D5, 'U', 'C', 0x00D1, 'Y', 0x00E3, 'e', 'i', 0x00F5, 'u', 'c',
     0x00F1, 'y'},
    // diaeresis
    {0x00A8, 0x00C4, 0x00CB, 0x00CF, 0x00D6, 0x00DC, 'C', 'N', 0x0178, 0x00E4, 0x00EB, 0x00EF,
     0x00F6, 0x00FC, 'c', 'n', 0x00FF},
    // ring
    {0x02DA, 0x00C5, 'E', 'I', 'O', 'U', 'C', 'N', 'Y', 0x00E5, 'e', 'i', 'o', 'u', 'c', 'n', 'y'},
    // cedilla
    {0x00B8, 'A', 'E', 'I', 'O', 'U', 0x00C7, 'N', 'Y', 'a', 'e', 'i', 'o', 'u', 0x00E7, 'n', 'y'},
};

int IndexIn(const char* letters, int count, uint8_t c) {
    for (int i = 0; i < count; ++i)
        if (static_cast<uint8_t>(letters[i]) == c) return i;
    return -1;
}

// The conversion interface of the Unicode service, for one character.
Sorvex::IUnicodeConversion* AcquireConversion() {
    TempRef<IVLUnknown> service(AcquireUnicodeService(IID_IVLUnknown));
    if (!service) ThrowError(kStatusMissing);
    TempRef<Sorvex::IUnicodeConversion> conversion(service.Get(), IID_IUnicodeConversion);
    return conversion.Forget();
}

// The first UTF-16 unit of the bytes in the encoding; 0 when they give none.
char16_t DecodeFirst(const uint8_t* bytes, int32_t count, uint16_t encoding) {
    TempRef<Sorvex::IUnicodeConversion> conversion(AcquireConversion());
    TempRef<CStr> name(conversion->EncodingToConverterName(encoding));
    if (!name || name->IsEmpty()) return 0;
    TempRef<CStr> text(DecodeBytes(conversion.Get(), bytes, count, name.Get()));
    if (!text) return 0;
    // The converter's substitutes for bytes it cannot read count as nothing converted.
    const std::u16string units = text->ToUTF16();
    if (units.empty() || units[0] == kReplacementChar || units[0] == kSubstituteChar) return 0;
    return units[0];
}

// The bytes of one unit in the encoding (at most two kept); the count of bytes, 0 for none.
int32_t EncodeOne(char16_t unit, uint16_t encoding, uint8_t out[2]) {
    TempRef<Sorvex::IUnicodeConversion> conversion(AcquireConversion());
    TempRef<CStr> name(conversion->EncodingToConverterName(encoding));
    if (!name || name->IsEmpty()) return 0;
    TempRef<CStr> text(CStr::Create(&unit, 2, kStrEncodingUTF16));
    TempRef<TTempStream> bytes(conversion->StringToStream(text.Get(), name.Get()));
    if (!bytes) return 0;
    bytes->SetPos(0);
    return bytes->ReadMax(bytes->EoF() < 2 ? bytes->EoF() : 2, out);
}

uint8_t NextByte(TStream* stream, int32_t* count) {
    --*count;
    return stream->ReadByte();
}

uint8_t* PutEscapedByte(uint8_t* out, uint8_t v) {
    *out++ = kSylkEsc;
    *out++ = static_cast<uint8_t>(kHexLeadFirst | (v >> 4));
    *out++ = static_cast<uint8_t>(kHexTrailFirst | (v & 0x0F));
    return out;
}

// The UTF-16 units of the UTF-8 character whose lead byte has been read: its trail bytes are
// read as far as they continue it (a byte that does not is left for the next character). None
// for a malformed character.
int32_t ReadUTF8Units(TStream* stream, int32_t* count, uint8_t lead, char16_t units[2]) {
    const int32_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    uint8_t bytes[4] = {lead};
    int32_t n = 1;
    while (n<expected&& * count> 0) {
        const uint8_t b = NextByte(stream, count);
        if ((b & kUTF8TrailMask) != kUTF8TrailBits) {
            stream->SetPos(-1, 1);
            ++*count;
            break;
        }
        bytes[n++] = b;
    }
    bool multi = false;
    if (n < expected || !WellFormedUTF8(bytes, static_cast<size_t>(n), false, &multi)) return 0;
    char32_t code = lead & (0x7F >> n);
    for (int32_t i = 1; i < n; ++i)
        code = code << 6 | (bytes[i] & ~kUTF8TrailMask);
    if (code <= 0xFFFF) {
        units[0] = static_cast<char16_t>(code);
        return 1;
    }
    code -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    return 2;
}

// One character in the encoding as UTF-16 units: two only for a UTF-8 character past U+FFFF.
int32_t ReadUnits(TStream* stream, int32_t* count, uint16_t encoding, char16_t units[2]) {
    uint8_t bytes[2];
    bytes[0] = NextByte(stream, count);
    units[0] = bytes[0];
    if (bytes[0] < 0x80) return 1;
    if (encoding == kSylkUTF8Encoding) {
        const int32_t n = ReadUTF8Units(stream, count, bytes[0], units);
        if (n) return n;
        units[0] = kUnknownChar;
        return 1;
    }
    char16_t c = DecodeFirst(bytes, 1, encoding);
    if (!c && (encoding & kSylkDoubleByteEncoding) && *count > 0) {
        bytes[1] = NextByte(stream, count);
        c = DecodeFirst(bytes, 2, encoding);
    }
    units[0] = c ? c : kUnknownChar;
    return 1;
}

} // namespace

uint16_t SylkFileEncoding(const uint8_t* bytes, size_t count, uint16_t eightBit) {
    bool multi = false;
    return WellFormedUTF8(bytes, count, false, &multi) && multi ? kSylkUTF8Encoding : eightBit;
}

char16_t ReadSYLKChar(TStream* stream, int32_t* count, uint16_t encoding) {
    char16_t units[2];
    return ReadUnits(stream, count, encoding, units) == 1 ? units[0] : kUnknownChar;
}

char16_t ByteToUnicode(uint8_t code) {
    if (code < 0x80) return code;
    const char16_t c = DecodeFirst(&code, 1, kSylkByteEncoding);
    return c ? c : kUnknownChar;
}

char16_t ReadEscapeSequence(TStream* stream, int32_t* count) {
    const uint8_t b = NextByte(stream, count);
    if (b == kComposedLead) {
        const uint8_t c = NextByte(stream, count);
        for (const TSymbol& symbol : kSymbols)
            if (symbol.letter == c) return symbol.character;
        const int accent = IndexIn(kAccents, kAccentCount, c);
        if (accent < 0) return ByteToUnicode(c);
        const uint8_t d = NextByte(stream, count);
        const int base = IndexIn(kBases, kBaseCount, d);
        return base < 0 ? ByteToUnicode(d) : kAccentTable[accent][base];
    }
    const uint8_t c = NextByte(stream, count);
    if (b >= kHexLeadFirst && b <= kHexLeadLast && c >= kHexTrailFirst && c <= kHexTrailLast)
        return ByteToUnicode(static_cast<uint8_t>((b & 0x0F) * 16 + (c - kHexTrailFirst)));
    return ByteToUnicode(c);
}

void ReadSYLKString(TStream* stream, int32_t* count, std::u16string* text, uint16_t encoding) {
    char16_t units[2];
    while (*count > 0) {
        int32_t n = ReadUnits(stream, count, encoding, units);
        if (n == 1 && units[0] == kSylkEsc) {
            text->push_back(ReadEscapeSequence(stream, count));
            continue;
        }
        if (n == 1 && units[0] == kQuote) return;
        if (n == 1 && units[0] == kSemicolon) {
            // A doubled semicolon stands for one; a single one takes the next character.
            if (*count <= 0) return;
            n = ReadUnits(stream, count, encoding, units);
        }
        text->append(units, static_cast<size_t>(n));
    }
}

int32_t EncodeSYLKText(const char16_t* text, int32_t length, uint16_t encoding, uint8_t* out) {
    uint8_t* const start = out;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t u = text[i];
        if (u >= 0x20 && u <= 0x7F) {
            *out++ = static_cast<uint8_t>(u);
            if (u == kSemicolon) *out++ = kSemicolon;
            continue;
        }
        if (u < 0x20) {
            out = PutEscapedByte(out, static_cast<uint8_t>(u));
            continue;
        }
        bool written = false;
        for (const TSymbol& symbol : kSymbols) {
            if (symbol.character != u) continue;
            *out++ = kSylkEsc;
            *out++ = kComposedLead;
            *out++ = symbol.letter;
            written = true;
            break;
        }
        for (int a = 0; a < kAccentCount && !written; ++a) {
            for (int b = 0; b < kBaseCount; ++b) {
                const char16_t composed = kAccentTable[a][b];
                // Letters that take no accent are the base letters themselves, and the space
                // column's ASCII accents were written plainly above.
                if (composed != u || composed < 0x80) continue;
                *out++ = kSylkEsc;
                *out++ = kComposedLead;
                *out++ = static_cast<uint8_t>(kAccents[a]);
                *out++ = static_cast<uint8_t>(kBases[b]);
                written = true;
                break;
            }
        }
        if (written) continue;
        uint8_t bytes[2] = {};
        const int32_t n = EncodeOne(u, encoding, bytes);
        if (n >= 1) out = PutEscapedByte(out, bytes[0]);
        if (n >= 2) out = PutEscapedByte(out, bytes[1]);
    }
    return static_cast<int32_t>(out - start);
}
