#include "extensions/rtfio/hex_sub_stream.h"

TClass CHexSubStream::sClass(kCHexSubStreamClassTag, kTSubStreamClassTag, 0,
                             &CHexSubStream::RegisterClass);

namespace {

constexpr int32_t kRawChunk = 4096;

// The value of a hexadecimal digit, or -1.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsPairGap(uint8_t c) {
    return c == ' ' || c == '\r' || c == '\n';
}

} // namespace

// The window's raw bytes from an offset on, fetched a chunk at a time through the plain window
// read; `offset` always names the next byte not yet consumed.
class CHexSubStream::TRawCursor {
public:
    TRawCursor(CHexSubStream* stream, int32_t offset) : stream(stream), offset(offset) {}

    // The next byte without consuming it; false at the window's end.
    bool Peek(uint8_t* c) {
        if (next == filled) {
            next = 0;
            filled = stream->TSubStream::BSRead(kRawChunk, offset, chunk);
            if (filled <= 0) {
                filled = 0;
                return false;
            }
        }
        *c = chunk[next];
        return true;
    }
    void Take() {
        ++next;
        ++offset;
    }
    int32_t Offset() const { return offset; }

private:
    CHexSubStream* stream;
    int32_t offset;
    int32_t next = 0, filled = 0;
    uint8_t chunk[kRawChunk];
};

CHexSubStream::CHexSubStream(TStream* source, bool releaseSource, bool unused, int32_t start,
                             int32_t length)
    : TSubStream(source, releaseSource, unused, start, length) {}

// The window's own destructor closes the stream when it is still open.
CHexSubStream::~CHexSubStream() = default;

bool CHexSubStream::NextPair(TRawCursor& cursor, uint8_t* byte, int32_t* stop) {
    uint8_t c = 0;
    for (;;) {
        *stop = cursor.Offset();
        if (!cursor.Peek(&c)) return false;
        if (!IsPairGap(c)) break;
        cursor.Take();
    }
    const int high = HexValue(c);
    if (high < 0) return false;
    cursor.Take();
    if (!cursor.Peek(&c)) return false;
    const int low = HexValue(c);
    if (low < 0) return false;
    cursor.Take();
    *byte = uint8_t(high * 16 + low);
    return true;
}

int32_t CHexSubStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count < 1 || position < 0) return 0;
    int32_t stop = 0;
    if (position != decodedPos) {
        // Pairs have no fixed width, so a position elsewhere is found again from the start.
        TRawCursor cursor(this, 0);
        uint8_t skipped = 0;
        for (int32_t i = 0; i < position; ++i) {
            if (!NextPair(cursor, &skipped, &stop)) {
                rawOffset = stop;
                decodedPos = i;
                return 0;
            }
        }
        rawOffset = cursor.Offset();
        decodedPos = position;
    }
    TRawCursor cursor(this, rawOffset);
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    bool more = true;
    while (delivered < count && (more = NextPair(cursor, out + delivered, &stop)))
        ++delivered;
    // Where the data ended, the next read starts at the same place and ends there again.
    rawOffset = more ? cursor.Offset() : stop;
    decodedPos += delivered;
    return delivered;
}
