#include "transfer/channels/buffer_read_stream.h"

#include "pictures/jpeg/photoshop_resources.h"

#include <algorithm>
#include <cstring>

TClass TBufferReadStream::sClass(kTBufferReadStreamClassTag, kTStreamClassTag, 0,
                                 &TBufferReadStream::RegisterClass);

namespace {
constexpr int32_t kOwnBufferBytes = 2048;
constexpr int32_t kReadChunk = 4096;

// The Photoshop resource handlers read forward-only streams through a buffer read stream, so
// that each search can go back to the first resource.
TStream* MakeBufferReadStream(TStream* source) {
    return new TBufferReadStream(source);
}

struct TPhShopReaderInstaller {
    TPhShopReaderInstaller() { Sorvex::SetPhShopSequentialReaderMaker(MakeBufferReadStream); }
} sPhShopReaderInstaller;
} // namespace

TBufferReadStream::TBufferReadStream(TStream* s) : TStream(kOwnBufferBytes), source(s) {
    if (source) SetEncoding(source->Encoding());
}

TBufferReadStream::~TBufferReadStream() {
    Close();
}

void TBufferReadStream::Flush() {
    TStream::Flush();
    if (source) source->Flush();
}

void TBufferReadStream::Close() {
    if (source == nullptr) return;
    TStream::Close();
    TStream* s = source;
    source = nullptr;
    s->Release();
}

int32_t TBufferReadStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (source == nullptr || count <= 0 || position < 0) return 0;
    if (!buffering) {
        source->SetPos(position);
        return source->ReadMax(count, destination);
    }
    const int64_t end = int64_t{position} + count;
    // The bytes missing behind what was read, read from the source in order.
    while (static_cast<int64_t>(kept.size()) < end) {
        const auto have = static_cast<int32_t>(kept.size());
        const auto want =
            static_cast<int32_t>(std::max<int64_t>(end - have, std::min(kReadChunk, count)));
        kept.resize(static_cast<size_t>(have) + static_cast<size_t>(want));
        source->SetPos(have);
        const int32_t got = source->ReadMax(want, kept.data() + have);
        kept.resize(static_cast<size_t>(have) + static_cast<size_t>(std::max(got, 0)));
        if (got < want) {
            sourceEnded = true; // the source's end
            break;
        }
    }
    const int32_t available =
        std::max<int32_t>(0, std::min<int64_t>(end, static_cast<int64_t>(kept.size())) - position);
    if (available > 0)
        std::memcpy(destination, kept.data() + position, static_cast<size_t>(available));
    return available;
}

void TBufferReadStream::BSWrite(int32_t, int32_t, const void*) {}

int32_t TBufferReadStream::BSEoF() {
    if (source == nullptr) return static_cast<int32_t>(kept.size());
    // The source's own length where it knows it; a source that learns it only at its end is
    // as long as what was read of it once the end was met.
    const int32_t end = source->EoF();
    if (end != kStreamNoLimit || !buffering || !sourceEnded) return end;
    return static_cast<int32_t>(kept.size());
}
