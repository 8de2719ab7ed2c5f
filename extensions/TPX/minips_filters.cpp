/*
 * Turns PostScript string bodies, hexadecimal text and eexec sections into plain bytes, with one
 * filter for each stacked on a source stream. TStream asks for bytes through BSRead, and a filter
 * answers with fewer than asked once its data has ended. The progress of a filter lives in its
 * members (depth, ended, key), so its bytes can only be taken in order, never sought. Each filter
 * holds a counted reference to its source until it is destroyed.
 */
#include "extensions/TPX/minips_filters.h"

#include "extensions/TPX/minips_core.h"

namespace MiniPS {

// An entry is the OR of the kChar bits: a decimal digit is 0xA0 (digit and hexadecimal digit), E
// and e are 0xC0 (hexadecimal digit and exponent), and a square bracket is 0x1C (special, own
// name, ends token).
const uint8_t kCharClasses[128] = {
    // 0x00 - 0x0F: NUL, TAB, LF, FF, CR
    0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x13, 0, 0x11, 0x13, 0, 0,
    // 0x10 - 0x1F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x20 - 0x2F: space, %, (, ), /
    0x11, 0, 0, 0, 0, 0x14, 0, 0, 0x14, 0x14, 0, 0, 0, 0, 0, 0x14,
    // 0x30 - 0x3F: digits, <, >
    0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0, 0, 0x14, 0, 0x14, 0,
    // 0x40 - 0x4F: A to F
    0, 0x80, 0x80, 0x80, 0x80, 0xC0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x50 - 0x5F: [, ]
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0, 0x1C, 0, 0,
    // 0x60 - 0x6F: a to f
    0, 0x80, 0x80, 0x80, 0x80, 0xC0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x70 - 0x7F: {, }
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0, 0x14, 0, 0};

int HexDigitValue(int c) {
    // The class test also turns away -1 and bytes above 127, so callers can pass an end-of-source
    // result straight in. Below, bit 0x20 folds capitals: F is 0x46, becomes 0x66 and gives 5 + 10
    // = 15.
    if (!(CharClass(c) & kCharHexDigit)) return -1;
    if (c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

} // namespace MiniPS

namespace {

constexpr uint16_t kFilterFlags = kStreamSequential;
constexpr int32_t kHexBufferSize = 512;
constexpr int32_t kEexecBufferSize = 256;
constexpr uint16_t kEexecMultiplier = 52845;
constexpr uint16_t kEexecIncrement = 22719;
constexpr int kEexecLeadBytes = 4;

uint16_t StepKey(uint16_t key, uint8_t cipher) {
    // The arithmetic is unsigned on purpose: as int, 65535 * 52845 would overflow. The largest
    // case, (255 + 65535) * 52845 + 22719, still fits 32 bits, and the cast keeps the low 16. Key
    // 55665 with cipher byte 0 steps to 56284.
    return static_cast<uint16_t>((uint32_t{cipher} + key) * kEexecMultiplier + kEexecIncrement);
}

// The next byte of the source that is not white space, -1 at its end.
int NextNonWhite(TStream* source) {
    int c;
    do c = source->SlowReadByteOrEoF();
    while (c >= 0 && (MiniPS::CharClass(c) & MiniPS::kCharWhite));
    return c;
}

} // namespace

TClass TMiniPSTextStringFilter::sClass(0x3138042, kTStreamClassTag, 0, &TStream::RegisterClass);
TClass TMiniPSHexInFilter::sClass(0x3138842, kTStreamClassTag, 0, &TStream::RegisterClass);
TClass TMiniPSeexecInFilter::sClass(0x3139042, kTStreamClassTag, 0, &TStream::RegisterClass);

// ---- strings ----

TMiniPSTextStringFilter::TMiniPSTextStringFilter(TStream* s) : source(s) {
    flags = static_cast<uint16_t>(flags | kFilterFlags);
    source->AddRef();
}

TMiniPSTextStringFilter::~TMiniPSTextStringFilter() {
    source->Release();
}

int32_t TMiniPSTextStringFilter::BSRead(int32_t count, int32_t, void* destination) {
    auto* out = static_cast<uint8_t*>(destination);
    int32_t n = 0;
    // The opening parenthesis is already consumed, so depth 0 means inside the string and -1 means
    // finished, which makes later calls return 0. For the source a(b)c) the depth goes 0, 1, 0, -1
    // and the five bytes a(b)c are delivered; the last parenthesis is consumed but not stored.
    while (n < count && depth >= 0) {
        uint8_t b = source->ReadByte();
        if (b == '(') {
            ++depth;
        } else if (b == ')') {
            if (--depth < 0) break;
        } else if (b == '\\') {
            // The escaped byte is taken here, past the parenthesis tests, so an escaped
            // parenthesis is delivered without changing the depth.
            b = source->ReadByte();
            switch (b) {
            case 'b': b = 0x08; break;
            case 'f': b = 0x0C; break;
            case 'n': b = 0x0A; break;
            case 'r': b = 0x0D; break;
            case 't': b = 0x09; break;
            default: break;
            }
        }
        out[n++] = b;
    }
    return n;
}

// ---- hexadecimal ----

TMiniPSHexInFilter::TMiniPSHexInFilter(TStream* s, bool stop)
    : TStream(kHexBufferSize), source(s), stopAtGreater(stop) {
    flags = static_cast<uint16_t>(flags | kFilterFlags);
    source->AddRef();
}

TMiniPSHexInFilter::~TMiniPSHexInFilter() {
    source->Release();
}

int32_t TMiniPSHexInFilter::BSRead(int32_t count, int32_t, void* destination) {
    auto* out = static_cast<uint8_t*>(destination);
    int32_t n = 0;
    // Once the ">" has been seen nothing more may be read, or the filter would swallow program
    // text that follows the data.
    while (n < count && !ended) {
        int c = NextNonWhite(source);
        if (c < 0) source->ReadByte(); // the source's end-of-file error
        const int high = MiniPS::HexDigitValue(c);
        if (high < 0) {
            if (c == '>' && stopAtGreater) {
                ended = true;
                break;
            }
            MiniPS::ThrowPS(MiniPS::kSyntaxError);
        }
        c = NextNonWhite(source);
        if (c < 0) source->ReadByte();
        const int low = MiniPS::HexDigitValue(c);
        if (low < 0) {
            if (c == '>' && stopAtGreater) {
                // A lone last digit is padded with a zero half: "4>" delivers 0x40.
                out[n++] = static_cast<uint8_t>(high << 4);
                ended = true;
                break;
            }
            MiniPS::ThrowPS(MiniPS::kSyntaxError);
        }
        out[n++] = static_cast<uint8_t>(high << 4 | low);
    }
    return n;
}

// ---- eexec ----

TMiniPSeexecInFilter::TMiniPSeexecInFilter(MiniPS::TContext* c, TStream* s)
    : TStream(kEexecBufferSize), context(c), source(s) {
    flags = static_cast<uint16_t>(flags | kFilterFlags);
    uint8_t lead[kEexecLeadBytes];
    source->Read(kEexecLeadBytes, lead);
    hex = true;
    // One byte that is not a hexadecimal digit is enough to make the section binary.
    for (uint8_t b : lead)
        if (MiniPS::HexDigitValue(b) < 0) hex = false;
    uint8_t cipher[kEexecLeadBytes];
    if (hex) {
        uint8_t more[kEexecLeadBytes];
        // Four digits make only two cipher bytes, so four more are needed: 4142 and then 4344 give
        // 0x41, 0x42, 0x43, 0x44.
        source->Read(kEexecLeadBytes, more);
        uint8_t digits[2 * kEexecLeadBytes];
        for (int i = 0; i < kEexecLeadBytes; ++i) {
            digits[i] = lead[i];
            digits[kEexecLeadBytes + i] = more[i];
        }
        for (int i = 0; i < kEexecLeadBytes; ++i) {
            const int high = MiniPS::HexDigitValue(digits[2 * i]);
            const int low = MiniPS::HexDigitValue(digits[2 * i + 1]);
            if (high < 0 || low < 0) MiniPS::ThrowPS(MiniPS::kSyntaxError);
            cipher[i] = static_cast<uint8_t>(high << 4 | low);
        }
    } else {
        for (int i = 0; i < kEexecLeadBytes; ++i) cipher[i] = lead[i];
    }
    // The four lead bytes advance the key but their plain text is dropped. Skipping this would
    // spoil what follows, since each key depends on the cipher bytes before it.
    for (uint8_t b : cipher) key = StepKey(key, b);
    source->AddRef(); // last: a failed start holds nothing
}

TMiniPSeexecInFilter::~TMiniPSeexecInFilter() {
    // Being destroyed, the filter is no longer on any execution stack.
    if (!IsClosed()) TStream::Close();
    source->Release();
}

int TMiniPSeexecInFilter::NextCipher() {
    if (!hex) return source->SlowReadByteOrEoF();
    const int first = NextNonWhite(source);
    if (first < 0) return -1;
    const int high = MiniPS::HexDigitValue(first);
    if (high < 0) MiniPS::ThrowPS(MiniPS::kSyntaxError);
    const int second = NextNonWhite(source);
    // A lone last digit is dropped here, unlike in TMiniPSHexInFilter, which pads it.
    if (second < 0) return -1;
    const int low = MiniPS::HexDigitValue(second);
    if (low < 0) MiniPS::ThrowPS(MiniPS::kSyntaxError);
    return high << 4 | low;
}

int32_t TMiniPSeexecInFilter::BSRead(int32_t count, int32_t, void* destination) {
    auto* out = static_cast<uint8_t*>(destination);
    int32_t n = 0;
    // The end of the source ends the section: the read-ahead of the buffer may reach past
    // the clear text that follows the last encrypted byte.
    while (n < count) {
        const int c = NextCipher();
        if (c < 0) break;
        // Decrypt before stepping, and step with the cipher byte, not the plain one. With key
        // 55665 the mask is 55665 >> 8 = 0xD9, so cipher 0x98 gives 0x41.
        out[n++] = static_cast<uint8_t>(c ^ (key >> 8));
        key = StepKey(key, static_cast<uint8_t>(c));
    }
    return n;
}

void TMiniPSeexecInFilter::Close() {
    TStream::Close();
    // This can release the execution stack's reference to the filter, so whoever calls Close must
    // hold one of their own, as closefile does.
    if (context) context->RemoveCurrentFile(this);
}
