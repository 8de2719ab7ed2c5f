// Inflating compressed metafiles with zlib.
#include "extensions/wordio97/lz_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream_status.h"
#include "extensions/wordio97/word97_reader.h"

#include <zlib.h>

#include <algorithm>

namespace Word97 {

namespace {

constexpr uint16_t kClearedFlags = kStreamWritable | kStreamMayGrow | kStreamNoPositioning;
constexpr uint16_t kAddedFlags = kStreamMayRewind | kStreamLengthIsWritePos | kStreamSequential;

} // namespace

struct TLZStream::TInflater {
    // Zeroed members make zlib use its own allocators. Its state points back to this z_stream, so
    // the struct stays at one heap address.
    z_stream z{};
};

TClass TLZStream::sClass(kTLZStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);

void TLZStream::RegisterClass() {}

TLZStream::TLZStream(TStream* from, uint16_t streamFlags, int32_t most)
    : source(from), limit(std::max(most, 0)) {
    if (!source) ThrowError(kWordErrorNoInput);
    source->AddRef();
    // The buffer bits stay the base's: they tell who frees the buffer.
    constexpr uint16_t kBufferFlags = kStreamOwnsBuffer | kStreamStandardBuffer;
    // Writing, growing and closed bits asked for by the caller are dropped. The no-positioning bit
    // is dropped too and comes back below only if the source has it or is closed.
    flags = uint16_t((flags & kBufferFlags) |
                     (streamFlags & ~(kClearedFlags | kBufferFlags | kStreamClosed)) | kAddedFlags);
    if (source->StreamFlags() & (kStreamClosed | kStreamNoPositioning))
        flags |= kStreamNoPositioning;
    SetTextType(source->TextType());
    SetEncoding(source->Encoding());
    input.resize(kLZInputBytes);
    inflater = std::make_unique<TInflater>();
    if (inflateInit(&inflater->z) != Z_OK) {
        // A throwing constructor never reaches the destructor, so the reference is given back
        // here.
        source->Release();
        source = nullptr;
        ThrowError(kWordErrorNoInput);
    }
}

TLZStream::~TLZStream() {
    if (!IsClosed()) Close();
    // Close gives up only the source; zlib's memory lives until here, even for a stream closed
    // long before.
    if (inflater) inflateEnd(&inflater->z);
}

void TLZStream::Close() {
    if (source) {
        source->Release();
        source = nullptr;
    }
    TStream::Close();
}

bool TLZStream::Restart() {
    if (inflateReset(&inflater->z) != Z_OK) return false;
    // inflateReset leaves the input fields alone; leftover bytes from the old position would
    // otherwise be taken for the start of the data.
    inflater->z.avail_in = 0;
    sourcePosition = 0;
    produced = 0;
    ended = false;
    return true;
}

int32_t TLZStream::Inflate(uint8_t* out, int32_t count) {
    z_stream& z = inflater->z;
    // With a limit of 5000 and 4800 bytes produced, a request for 1000 is cut to 200; at the limit
    // nothing more is inflated.
    count = std::min(count, limit - produced);
    int32_t done = 0;
    while (done < count && !ended) {
        if (z.avail_in == 0 && source) {
            // The stream keeps its own place in the source and sets it before each read, so other
            // users of the source may move its position.
            source->SetPos(sourcePosition);
            const int32_t got = source->ReadMax(kLZInputBytes, input.data());
            if (got > 0) {
                sourcePosition += got;
                z.next_in = input.data();
                z.avail_in = uInt(got);
            }
        }
        // Without new input the inflater may still hold output of what it has taken.
        z.next_out = out + done;
        z.avail_out = uInt(count - done);
        const int result = inflate(&z, Z_NO_FLUSH);
        const int32_t before = done;
        done = count - int32_t(z.avail_out);
        // Z_BUF_ERROR means no progress was possible, as when the source runs out early; that
        // gives a short count, not an error.
        if (result == Z_STREAM_END)
            ended = true;
        else if (result == Z_BUF_ERROR || (result == Z_OK && done == before && z.avail_in == 0))
            break;
        else if (result != Z_OK)
            return done > 0 ? done : -1;
    }
    produced += done;
    return done;
}

int32_t TLZStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0 || !destination || !source) return 0;
    if (position == 0 && produced > 0 && !Restart()) return 0;
    // Going back works only to 0. After 1000 bytes, position 500 reads nothing, 0 starts over and
    // 1500 first discards 500 bytes.
    if (position < produced) return 0;
    // Ahead of what was produced: inflate into scratch until the position is met.
    std::vector<uint8_t> scratch;
    while (produced < position) {
        if (scratch.empty()) scratch.resize(kLZInputBytes);
        // A skip to 100000 from the start takes three full steps of 32767 and one of 1699.
        const int32_t step = std::min(position - produced, kLZInputBytes - 1);
        const int32_t got = Inflate(scratch.data(), step);
        if (got <= 0) return 0;
    }
    const int32_t got = Inflate(static_cast<uint8_t*>(destination), count);
    return got < 0 ? 0 : got;
}

} // namespace Word97
