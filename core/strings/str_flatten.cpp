// The flattened form of strings in memory blocks, and the numbers and identifiers read from
// string texts.
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/kernel/script_services.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kOldFormLargest = 500; // the older form: word 0, then a count of at most 500
constexpr int32_t kGUIDTextBytes = 38;    // a GUID in braces

// A bounded reader over a memory block: every read is checked against what is left.
class TBlockReader {
public:
    // A negative size counts as nothing left, so the first read that needs a byte throws. The
    // reader borrows the memory and does not own it.
    TBlockReader(const uint8_t* p, int32_t available)
        : at(p), left(available < 0 ? 0 : available) {}
    int32_t Left() const { return left; }
    const uint8_t* Here() const { return at; }
    // Throws before the position moves. A negative count is refused too, since it would pass the
    // comparison with what is left and then move the reader backwards.
    void Need(int32_t n) const {
        if (n < 0 || n > left) ThrowError(kStatusPastEnd);
    }
    void Skip(int32_t n) {
        Need(n);
        at += n;
        left -= n;
    }
    uint16_t Word() {
        Need(2);
        uint16_t w;
        // Copied rather than read through a cast pointer, because the word may lie at an odd
        // address. The bytes are taken in the machine's own order.
        std::memcpy(&w, at, 2);
        Skip(2);
        return w;
    }
    uint32_t Packed() {
        Need(1);
        const uint8_t b = at[0];
        // ReadPackedUInt32 gets a cursor but no limit, so the encoded size is worked out from the
        // first byte and checked beforehand. For example, 0x05 takes one byte, 0x81 two and 0xC0
        // four.
        const int32_t size = (b < 0x80 || b == 0xFF) ? 1 : (b & 0xC0) == 0x80 ? 2 : 4;
        Need(size);
        void* cursor = const_cast<uint8_t*>(at);
        const uint32_t v = ReadPackedUInt32(&cursor);
        Skip(size);
        return v;
    }

private:
    const uint8_t* at;
    int32_t left;
};

// The bytes point into the block that was read, so the result is usable only while that memory
// stays in place.
struct TFlattenedText {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    int16_t encoding = 0;
};

// Steps 1-3 of reading a flattened string; leaves the reader after the text.
TFlattenedText ReadFlattened(TBlockReader& r, int16_t encoding, uint16_t flags) {
    TFlattenedText t;
    t.encoding = encoding;
    // The older form is tried first, and only when a length and an encoding word are both
    // expected. Fewer than four bytes cannot hold its header, so they go straight to the current
    // form.
    if (!(flags & (kFlattenNoLength | kFlattenNoEncoding)) && r.Left() >= 4) {
        uint16_t w[2];
        std::memcpy(w, r.Here(), 4);
        if (w[0] == 0 && w[1] <= kOldFormLargest) {
            r.Skip(4);
            r.Need(w[1]);
            t.bytes = r.Here();
            t.length = w[1];
            t.encoding = kStrEncoding8Bit;
            r.Skip(w[1]);
            return t;
        }
    }
    // Without a length prefix the text, with its encoding word if there is one, takes up the rest
    // of the block.
    uint32_t n = static_cast<uint32_t>(r.Left());
    if (!(flags & kFlattenNoLength)) {
        if (flags & kFlattenShortLength) {
            r.Need(2);
            n = ((uint32_t{r.Here()[0]} & 0x7F) << 8) | r.Here()[1];
            r.Skip(2);
        } else {
            n = r.Packed();
        }
    }
    // Compared as unsigned, before the cast: a length above 0x7FFFFFFF would otherwise turn
    // negative and slip past the check.
    if (n > static_cast<uint32_t>(r.Left())) ThrowError(kStatusPastEnd);
    int32_t length = static_cast<int32_t>(n);
    if (!(flags & kFlattenNoEncoding)) {
        if (length > 0) {
            // The length counts the encoding word as well as the text. A length of 7 means 2 bytes
            // of encoding and 5 of text, 2 means an empty text, and 1 cannot hold even the word.
            if (length < 2) ThrowError(kStatusBadStringData);
            t.encoding = static_cast<int16_t>(r.Word());
            length -= 2;
        } else {
            t.encoding = 0;
        }
    }
    if ((static_cast<uint16_t>(t.encoding) & kEncodingTwoByteBit) && (length & 1))
        ThrowError(kStatusBadStringData);
    t.bytes = r.Here();
    t.length = length;
    r.Skip(length);
    // An empty text gets encoding 0 whatever the encoding word or the caller said, which keeps the
    // rule that an empty string has no encoding.
    if (length == 0) t.encoding = 0;
    return t;
}

// A decimal number read from text: kind 0 none, 1 integer, 2 fixed-point (16.16), 3 double.
struct TScannedNumber {
    int kind = 0;
    int32_t integer = 0;
    int32_t fixed = 0;
    double real = 0;
};

// Copies the accepted characters into an ASCII buffer, with a comma turned into a point, and lets
// strtod convert them. White space may surround the number, but anything else left over gives kind
// 0. Both ".5" and "5." are accepted, while a sign or a point without digits is not.
TScannedNumber ScanNumber(const std::u16string& text) {
    TScannedNumber result;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && gScriptMngr->IsWhiteSpace(text[i]))
        ++i;
    std::string ascii;
    if (i < n && (text[i] == '-' || text[i] == '+')) ascii.push_back(static_cast<char>(text[i++]));
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        ascii.push_back(static_cast<char>(text[i++]));
        ++digits;
    }
    bool fraction = false;
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        ascii.push_back('.');
        ++i;
        fraction = true;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            ascii.push_back(static_cast<char>(text[i++]));
            ++digits;
        }
    }
    if (!digits) return result;
    bool exponent = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string e = "e";
        if (j < n && (text[j] == '-' || text[j] == '+')) e.push_back(static_cast<char>(text[j++]));
        size_t expDigits = 0;
        while (j < n && text[j] >= '0' && text[j] <= '9' && expDigits < 6) {
            e.push_back(static_cast<char>(text[j++]));
            ++expDigits;
        }
        // The exponent is consumed only if it has digits. In "1e" the scan stays at the "e", so
        // the test for leftovers rejects the text. A seventh exponent digit is left over in the
        // same way.
        if (expDigits) {
            ascii += e;
            i = j;
            exponent = true;
        }
    }
    while (i < n && gScriptMngr->IsWhiteSpace(text[i]))
        ++i;
    if (i != n) return result;
    const double value = std::strtod(ascii.c_str(), nullptr);
    // The range is tested on the double, before the cast. "12" becomes an integer and "2.5" the
    // fixed-point value 163840. "3000000000", "40000.5" and "1e3" become doubles: the first two
    // are too large for the other kinds, the last has an exponent.
    if (!fraction && !exponent && value >= INT32_MIN && value <= INT32_MAX) {
        result.kind = 1;
        result.integer = static_cast<int32_t>(value);
    } else if (!exponent && std::fabs(value) < 32768.0) {
        result.kind = 2;
        result.fixed = static_cast<int32_t>(std::lround(value * 65536.0));
    } else {
        result.kind = 3;
        result.real = value;
    }
    return result;
}

} // namespace

// The total is the encoding word plus the text, without the prefix itself. The size must agree
// with what WriteFlattenPrefix writes for the same flags, because FlattenSize relies on it.
int32_t FlattenPrefixSize(uint32_t total, uint16_t flags) {
    if (flags & kFlattenNoLength) return 0;
    if (flags & kFlattenShortLength) return 2;
    return PackedUInt32Size(total);
}

int32_t WriteFlattenPrefix(uint8_t* out, uint32_t total, uint16_t flags) {
    if (flags & kFlattenNoLength) return 0;
    if (flags & kFlattenShortLength) {
        // The high bit marks the short form and leaves 15 bits for the length: 300 is written as
        // 0x81 0x2C, and readers mask the bit off again. It also keeps the first word from being
        // 0, so this prefix is not taken for the older form.
        out[0] = static_cast<uint8_t>((total >> 8) | 0x80);
        out[1] = static_cast<uint8_t>(total & 0xFF);
        return 2;
    }
    THandle cursor(out);
    return cursor.WritePackedUInt32(total);
}

// With the short prefix, a text of 5 bytes gives a body of 7 and a size of 9.
int32_t CStr::FlattenSize(uint16_t flags) const {
    const int32_t body = length + ((flags & kFlattenNoEncoding) ? 0 : 2);
    return body + FlattenPrefixSize(static_cast<uint32_t>(body), flags);
}

int32_t CStr::Flatten(THandle* block, int32_t room, uint16_t flags) const {
    const int32_t body = length + ((flags & kFlattenNoEncoding) ? 0 : 2);
    uint8_t head[8];
    // The prefix states the full body even when the room is too small for it. A block cut short
    // therefore makes a later read throw instead of yielding a shortened text.
    int32_t h = WriteFlattenPrefix(head, static_cast<uint32_t>(body), flags);
    if (!(flags & kFlattenNoEncoding)) {
        std::memcpy(head + h, &encoding, 2);
        h += 2;
    }
    uint8_t* out = block->Lock();
    int32_t written = 0;
    auto put = [&](const uint8_t* p, int32_t n) {
        // Clips each piece to the room that remains. With no room, or a negative one, nothing is
        // copied and the count stays 0.
        const int32_t k = n < room - written ? n : room - written;
        if (k > 0) std::memcpy(out + written, p, static_cast<size_t>(k));
        if (k > 0) written += k;
    };
    put(head, h);
    put(data, length);
    *block += written;
    return written;
}

void CStr::Unflatten(THandle* block, int32_t available, int16_t enc, uint16_t flags) {
    TBlockReader r(block->Lock(), available);
    // Parsing and checking finish before the text is replaced, so bad data throws while the string
    // and the block's cursor are still as they were.
    const TFlattenedText t = ReadFlattened(r, enc, flags);
    ReplaceAll(t.bytes, t.length, t.length ? EffectiveEncoding(t.encoding) : 0);
    *block += available - r.Left();
}

uint16_t CStr::CompareFlattened(THandle block, int32_t available) const {
    TBlockReader r(block.Lock(), available);
    // Compares in place, without building a second string. With flags 0 the encoding comes from
    // the data, in the older form too, so the encoding passed here has no effect on the result.
    const TFlattenedText t = ReadFlattened(r, kStrEncoding8Bit, 0);
    return Compare(t.bytes, t.length, t.encoding);
}

bool CStr::EqualFlattened(THandle block, int32_t available, uint16_t options) const {
    TBlockReader r(block.Lock(), available);
    const TFlattenedText t = ReadFlattened(r, kStrEncoding8Bit, 0);
    return Equal(t.bytes, t.length, t.encoding, options);
}

// ---- streams ----

int32_t CStr::Flatten(TStream* stream, uint16_t flags) const {
    const int32_t start = stream->GetPos();
    const int32_t body = length + ((flags & kFlattenNoEncoding) ? 0 : 2);
    uint8_t prefix[4];
    stream->Write(WriteFlattenPrefix(prefix, static_cast<uint32_t>(body), flags), prefix);
    if (!(flags & kFlattenNoEncoding)) *stream << encoding;
    WriteText(stream);
    // The answer is the distance the stream moved, so it includes the prefix and the encoding
    // word.
    return stream->GetPos() - start;
}

void CStr::WriteText(TStream* stream) const {
    if ((encoding & kEncodingTwoByteBit) && stream->ReversesValues()) {
        // UTF-16 units in the stream's byte order.
        std::vector<uint8_t> units(data, data + length);
        // Swaps a copy, as the string itself must keep its units in the machine's order.
        for (size_t i = 0; i + 1 < units.size(); i += 2)
            std::swap(units[i], units[i + 1]);
        stream->Write(length, units.data());
    } else if (length) {
        stream->Write(length, data);
    }
}

void CStr::ReadText(TStream* stream, int32_t n, int16_t enc) {
    // Checked before the buffer is allocated, so a corrupt length cannot ask for a huge block.
    if (n < 0 || !stream->BytesAvailable(n)) ThrowError(kStatusPastEnd);
    const bool twoByte = (static_cast<uint16_t>(enc) & kEncodingTwoByteBit) != 0;
    // Must come before the count is halved into units, which would silently drop the last byte.
    if (twoByte && (n & 1)) ThrowError(kStatusBadStringData);
    std::vector<uint8_t> text(static_cast<size_t>(n));
    if (twoByte)
        stream->ReadSexed(n / 2, 2, text.data());
    else if (n)
        stream->Read(n, text.data());
    ReplaceAll(text.data(), n, n ? enc : 0);
}

void CStr::Unflatten(TStream* stream, int32_t available, int16_t enc, uint16_t flags) {
    const int32_t start = stream->GetPos();
    // Unlike a block, a stream has to be read to be tested, so the start position is kept for
    // going back if this is not the older form.
    if (!(flags & (kFlattenNoLength | kFlattenNoEncoding)) && stream->BytesAvailable(4)) {
        uint16_t zero = 0, count = 0;
        *stream >> zero >> count;
        if (zero == 0 && count <= kOldFormLargest) {
            if (!stream->BytesAvailable(count)) ThrowError(kStatusPastEnd);
            std::vector<uint8_t> text(count);
            if (count) stream->Read(count, text.data());
            ReplaceAll(text.data(), count, count ? kStrEncoding8Bit : 0);
            return;
        }
        // The four bytes tested belong to the current form, so its prefix is read again from the
        // start.
        stream->SetPos(start, 0);
    }
    // Held in 64 bits so that an unsigned packed length above 0x7FFFFFFF stays positive and is
    // caught by the range check before it is narrowed.
    int64_t n = available;
    if (!(flags & kFlattenNoLength)) {
        if (flags & kFlattenShortLength) {
            uint8_t prefix[2];
            stream->Read(2, prefix);
            n = ((int64_t{prefix[0]} & 0x7F) << 8) | prefix[1];
        } else {
            n = stream->ReadPackedUInt32();
        }
    }
    if (n < 0 || n > 0x7FFFFFFF || !stream->BytesAvailable(static_cast<int32_t>(n)))
        ThrowError(kStatusPastEnd);
    if (!(flags & kFlattenNoEncoding)) {
        if (n > 0) {
            if (n < 2) ThrowError(kStatusBadStringData);
            uint16_t word = 0;
            *stream >> word;
            enc = static_cast<int16_t>(word);
            n -= 2;
        } else {
            enc = 0;
        }
    }
    ReadText(stream, static_cast<int32_t>(n), n ? EffectiveEncoding(enc) : 0);
}

// ---- numbers ----

bool CStr::ToInteger(int32_t* out) const {
    if (IsEmpty()) {
        *out = 0;
        return true;
    }
    // Only fixed-point numbers round, with halves going up: "2.5" gives 3 and "-2.5" gives -2. The
    // sum is made in 64 bits because "32767.75" plus one half no longer fits in 32.
    const TScannedNumber n = ScanNumber(ToUTF16());
    if (n.kind == 2) {
        *out = static_cast<int32_t>((int64_t{n.fixed} + 0x8000) >> 16); // fixed point rounds
        return true;
    }
    double real = 0;
    // The bound keeps the cast within range. On failure the caller's value is left untouched.
    if (!ToFloat(&real) || !(std::fabs(real) < 2147483648.0)) return false;
    *out = static_cast<int32_t>(real); // toward zero
    return true;
}

bool CStr::ToFloat(double* out) const {
    if (IsEmpty()) {
        *out = 0;
        return true;
    }
    // A fraction below 32768 without an exponent has passed through 16.16, so "0.1" comes back as
    // 6554/65536, about 0.100006, while "1e-1" keeps the precision of a double. A text of white
    // space alone fails, unlike an empty one.
    const TScannedNumber n = ScanNumber(ToUTF16());
    switch (n.kind) {
    case 1:
        *out = n.integer;
        return true;
    case 2:
        *out = n.fixed / 65536.0;
        return true;
    case 3:
        *out = n.real;
        return true;
    default:
        return false;
    }
}

TGUID CStr::ToGUID() const {
    char text[kGUIDTextBytes + 1] = {};
    // The cast picks the overload for raw bytes, since the one for char also writes a terminating
    // zero. An empty or short text yields fewer than 38 bytes and throws.
    if (Get(static_cast<void*>(text), kGUIDTextBytes, kStrEncoding8Bit) < kGUIDTextBytes)
        ThrowError(kStatusBadStringData);
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    auto hex = [&](int at, int count) -> uint32_t {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text[at + i];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<uint32_t>(c - 'A' + 10);
            else
                ThrowError(kStatusBadStringData);
            // Each digit adds four bits, so "1A" gives 26 and the longest group, eight digits,
            // just fills the 32 bits.
            v = (v << 4) | d;
        }
        return v;
    };
    // The separators are checked first; hex then rejects any other character that is not a digit.
    // The groups start at 1, 10, 15, 20 and 25, and the last pair ends at 36, just before the
    // brace.
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        ThrowError(kStatusBadStringData);
    TGUID g{};
    g.data1 = hex(1, 8);
    g.data2 = static_cast<uint16_t>(hex(10, 4));
    g.data3 = static_cast<uint16_t>(hex(15, 4));
    g.data4[0] = static_cast<uint8_t>(hex(20, 2));
    g.data4[1] = static_cast<uint8_t>(hex(22, 2));
    for (int i = 0; i < 6; ++i)
        g.data4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2));
    return g;
}
