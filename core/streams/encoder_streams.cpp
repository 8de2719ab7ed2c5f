/*
 * Encodes a source stream piece by piece as it is read, in run-length or ASCII85 form. BSRead
 * calls Encode, which takes source bytes through a window borrowed from the source's own buffer
 * and copies output from a small block, so a read may stop inside a block and the next goes on
 * there. Apart from a rewind, the source moves only when the window is committed, at the latest
 * when BSRead succeeds.
 */
#include "core/streams/encoder_streams.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kEncoderFlags = kStreamSequential | kStreamLengthIsWritePos | kStreamMayRewind;
constexpr int32_t kEncoderBufferSize = 4096;
constexpr uint8_t kRunLengthEndMarker = 128;
constexpr int32_t kRunLengthBase = 257;
constexpr char kAscii85Zero = 'z';
constexpr char kAscii85Offset = '!';
constexpr char kAscii85End[] = "~>";
constexpr int32_t kAscii85GroupBytes = 4;
constexpr int32_t kAscii85GroupChars = 5;

} // namespace

// ---- common ----

TEncoderStream::TEncoderStream(TStream* s, bool marker)
    : TStream(kEncoderBufferSize), source(s), writeEndMarker(marker) {
    flags = static_cast<uint16_t>(flags | kEncoderFlags);
    if (source) source->AddRef();
}

TEncoderStream::~TEncoderStream() {
    if (source) source->Release();
}

int TEncoderStream::RefillWindow() {
    // The source must first move past the used bytes, or it would offer the same ones again.
    CommitWindow();
    if (!source) return -1;
    const void* ahead = nullptr;
    windowLength = source->AccessReadBufferNoThrow(&ahead);
    window = static_cast<const uint8_t*>(ahead);
    windowUsed = 0;
    if (windowLength <= 0) {
        windowLength = 0;
        return -1;
    }
    return window[windowUsed++];
}

void TEncoderStream::CommitWindow() {
    if (source && windowUsed > 0) source->SetPos(windowUsed, 1);
    window = nullptr;
    windowLength = windowUsed = 0;
}

// Position 0 rewinds the source and the encoder. Any other position is ignored and encoding goes
// on where the last call stopped, so reads must follow one another.
int32_t TEncoderStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (position == 0) {
        window = nullptr;
        windowLength = windowUsed = 0;
        if (source) source->SetPos(0, 0);
        Restart();
    }
    int32_t n = 0;
    try {
        n = Encode(count, static_cast<uint8_t*>(destination));
    } catch (...) {
        // The window points into the source's buffer, which may change before the next call, so it
        // is dropped without moving the source.
        window = nullptr;
        windowLength = windowUsed = 0;
        throw;
    }
    CommitWindow();
    return n;
}

// ---- run-length ----

TRunlengthEncoder::TRunlengthEncoder(TStream* s, bool marker) : TEncoderStream(s, marker) {}

TRunlengthEncoder::~TRunlengthEncoder() {
    // Closed here because the overrides of Encode and Restart are gone once the base destructor
    // runs. An exception leaving a destructor would end the program, so it is released.
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
}

void TRunlengthEncoder::Restart() {
    stage = TStage::kFill;
    carried = -1;
    blockLength = delivered = 0;
}

// Fills block with a length byte and its data: 0 to 127 stands for that many literal bytes plus
// one, 129 to 255 for a run of 257 minus the value. The value 128 never arises, so it can mark the
// end.
bool TRunlengthEncoder::ScanBlock() {
    const int first = carried >= 0 ? carried : NextSourceByte();
    carried = -1;
    if (first < 0) return false;
    uint8_t* data = block + 1;
    const int second = NextSourceByte();
    if (second < 0) { // a single byte at the end
        block[0] = 0;
        data[0] = static_cast<uint8_t>(first);
        blockLength = 2;
        return true;
    }
    if (second == first) {
        int32_t run = 2;
        // The length is tested before a byte is taken, so a run that stops at 128 does not lose
        // the byte after it.
        for (int next; run < kLongestBlock && (next = NextSourceByte()) >= 0;) {
            if (next != first) {
                UngetSourceByte();
                break;
            }
            ++run;
        }
        block[0] = static_cast<uint8_t>(kRunLengthBase - run);
        data[0] = static_cast<uint8_t>(first);
        blockLength = 2;
        return true;
    }
    int32_t n = 0;
    data[n++] = static_cast<uint8_t>(first);
    data[n++] = static_cast<uint8_t>(second);
    for (int next; (next = NextSourceByte()) >= 0;) {
        if (n == kLongestBlock) { // full: the byte begins the next block
            UngetSourceByte();
            break;
        }
        // With A B B, the literal keeps A, one B goes back to the window and the other is carried.
        // Both cannot go back, as the first may come from a window already committed. n is at
        // least 2 here, so a literal byte remains.
        if (next == data[n - 1]) { // a run begins with the block's last byte
            UngetSourceByte();
            carried = data[--n];
            break;
        }
        data[n++] = static_cast<uint8_t>(next);
    }
    block[0] = static_cast<uint8_t>(n - 1);
    blockLength = n + 1;
    return true;
}

int32_t TRunlengthEncoder::Encode(int32_t count, uint8_t* out) {
    int32_t done = 0;
    while (done < count) {
        switch (stage) {
        case TStage::kFill:
            delivered = 0;
            if (ScanBlock())
                stage = TStage::kDeliver;
            else
                stage = writeEndMarker ? TStage::kEndMarker : TStage::kFinished;
            break;
        case TStage::kDeliver: {
            const int32_t n = std::min(count - done, blockLength - delivered);
            std::memcpy(out + done, block + delivered, static_cast<size_t>(n));
            done += n;
            delivered += n;
            if (delivered == blockLength) stage = TStage::kFill;
            break;
        }
        case TStage::kEndMarker:
            out[done++] = kRunLengthEndMarker;
            stage = TStage::kFinished;
            break;
        case TStage::kFinished:
            return done;
        }
    }
    return done;
}

// ---- ASCII85 ----

TAscii85Encoder::TAscii85Encoder(TStream* s, bool marker) : TEncoderStream(s, marker) {}

TAscii85Encoder::~TAscii85Encoder() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
}

void TAscii85Encoder::Restart() {
    stage = TStage::kEncoding;
    lastGroupZero = false;
    pendingLength = delivered = 0;
}

// The lowest digit comes first, so the array fills from its end. Five digits hold any 32-bit
// group: 0x4D616E20 gives 24, 73, 80, 78, 61, written 9jqo^.
void TAscii85Encoder::EncodeGroup(uint32_t group, int32_t characters) {
    char digits[kAscii85GroupChars];
    for (int i = kAscii85GroupChars - 1; i >= 0; --i) {
        digits[i] = static_cast<char>(kAscii85Offset + group % 85);
        group /= 85;
    }
    std::memcpy(pending + pendingLength, digits, static_cast<size_t>(characters));
    pendingLength += characters;
}

bool TAscii85Encoder::EncodeNext() {
    pendingLength = delivered = 0;
    if (stage == TStage::kFinished) return false;
    if (stage == TStage::kSourceEnded) {
        if (writeEndMarker) {
            std::memcpy(pending, kAscii85End, 2);
            pendingLength = 2;
        }
        stage = TStage::kFinished;
        return pendingLength > 0;
    }
    uint8_t bytes[kAscii85GroupBytes] = {};
    int32_t n = 0;
    for (int b; n < kAscii85GroupBytes && (b = NextSourceByte()) >= 0;)
        bytes[n++] = static_cast<uint8_t>(b);
    // A waiting zero group is z when data follow it, and !!!!! when the data end with it.
    if (lastGroupZero) {
        // Eight zero bytes become z!!!!!: the second group releases the first as z, then the end
        // of the data writes the second in full.
        lastGroupZero = false;
        if (n > 0)
            pending[pendingLength++] = kAscii85Zero;
        else
            EncodeGroup(0, kAscii85GroupChars);
    }
    const uint32_t group = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                           (uint32_t{bytes[2]} << 8) | bytes[3];
    if (n == kAscii85GroupBytes) {
        if (group == 0)
            lastGroupZero = true;
        else
            EncodeGroup(group, kAscii85GroupChars);
    } else {
        // A partial group of n bytes, padded with zeros, takes n + 1 characters: a single byte 1
        // gives 0x01000000, written !<.
        if (n > 0) EncodeGroup(group, n + 1);
        stage = TStage::kSourceEnded;
    }
    // True even with nothing pending, as after a zero group that now waits; Encode then copies no
    // bytes and asks again.
    return true;
}

int32_t TAscii85Encoder::Encode(int32_t count, uint8_t* out) {
    int32_t done = 0;
    while (done < count) {
        if (delivered == pendingLength && !EncodeNext()) break;
        const int32_t n = std::min(count - done, pendingLength - delivered);
        std::memcpy(out + done, pending + delivered, static_cast<size_t>(n));
        done += n;
        delivered += n;
    }
    return done;
}
