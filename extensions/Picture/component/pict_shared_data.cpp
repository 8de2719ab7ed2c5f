/*
 * Finds or stores a picture value in a document container so that equal bytes can be shared.
 * Storing runs the search first: a hit hands back the existing object with its use count raised, a
 * miss makes the value and copies the stream into it. Comparison and copy each set the stream's
 * position themselves, so the stream must be seekable, and a search leaves it wherever the last
 * comparison stopped. Streams of unknown length take part too: a read that returns fewer bytes
 * than asked for marks their end.
 */
#include "extensions/Picture/component/pict_shared_data.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/numeric/compare_bits.h"
#include "core/numeric/platform_wrappers.h"
#include "extensions/Picture/component/pict_stored_values.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int32_t kPiece = 0x10000;
constexpr uint16_t kItemUnpacked = 512;

// Either of the two bits in the mask is enough to make the length unknown; EoF is not asked for
// then.
bool LengthKnown(const TStream* stream) {
    return (stream->StreamFlags() & kPictLengthUnknown) == 0;
}

// Two comparison buffers of at most `size` bytes, halved until both can be had.
struct TCompareBuffers {
    // A size of 0 skips the loop and throws at once, so callers must pass at least 1.
    explicit TCompareBuffers(int32_t size) {
        for (; size > 0; size /= 2) {
            a.reset(new (std::nothrow) uint8_t[size_t(size)]);
            b.reset(new (std::nothrow) uint8_t[size_t(size)]);
            if (a && b) {
                chunk = size;
                return;
            }
        }
        ThrowError(kStatusOutOfMemory);
    }
    std::unique_ptr<uint8_t[]> a, b;
    int32_t chunk = 0;
};

// Whether the candidate's value holds the data's bytes, compared chunk by chunk from 0.
bool EqualValue(const RItem& value, TStream* data, int32_t length, bool lengthKnown,
                TCompareBuffers* buffers) {
    Sorvex::IItemRecord* record = value.Record();
    const int32_t size = record->Size();
    if (lengthKnown && size != length) return false;
    data->SetPos(0);
    for (int32_t at = 0;; at += buffers->chunk) {
        const int32_t want = lengthKnown ? std::min(buffers->chunk, length - at) : buffers->chunk;
        // With a known length this is the normal way to succeed; empty data match an empty value
        // without a read.
        if (want <= 0) return true;
        const int32_t got = data->ReadMax(want, buffers->a.get());
        const int32_t have = record->Read(at, buffers->b.get(), got);
        if (have != got) return false;
        if (got > 0 && VHBlockCompare(buffers->a.get(), buffers->b.get(), got) != kCompareEqual)
            return false;
        // A short read is the end of the data, and the value must end there too. For 0x9000 bytes
        // of unknown length the second round gets 0x1000 of 0x8000, and only a value of size
        // 0x9000 is equal; a longer one merely starts alike.
        if (got < want) return at + got == size;
    }
}

} // namespace

RItem FindSharedPictValue(CItemContainer* container, TStream* data, const char* property,
                          const char* type) {
    if (container == nullptr || data == nullptr ||
        std::strcmp(property, kPropOriginalScreenRep) == 0)
        return RItem();
    const bool lengthKnown = LengthKnown(data);
    const int32_t length = lengthKnown ? data->EoF() : 0;
    // The lower bound of 1 keeps empty data from being reported as a memory shortage by the
    // buffers.
    const int32_t chunk =
        lengthKnown ? std::clamp(length, 1, kPictCompareChunk) : kPictCompareChunk;
    TCompareBuffers buffers(chunk);
    RItem candidate;
    while (candidate.Next(container, property, candidate, kItemMarkerValue)) {
        RItem value;
        if (!candidate.SubItem(&value, property, type, false)) continue;
        if (EqualValue(value, data, length, lengthKnown, &buffers)) return candidate.MainItem();
    }
    return RItem();
}

void InsertSharedPictValue(CItemContainer* container, TStream* data, const char* property,
                           const char* type, RItem* item, int32_t compression) {
    // The data are released on every path.
    struct TRelease {
        TStream* stream;
        ~TRelease() {
            if (stream) stream->Release();
        }
    } hold{data};
    RItem found = FindSharedPictValue(container, data, property, type);
    if (!found.IsEmpty()) {
        *item = found;
        item->Record()->ChangeUseCount(true);
        return;
    }
    // Packing is chosen only for an object made here; an object the caller passed in keeps the
    // packing it has.
    if (item->IsEmpty()) {
        if (compression == kPictNoCompression) {
            item->New(container, 0, kItemUnpacked);
        } else {
            item->New(container, 0, 0);
            item->Record()->SetPackMethod(uint8_t(compression));
        }
    }
    RItem value;
    // For these two properties *item itself moves on to the value, and the caller gets it back
    // there; for others it stays on its object and the value is reached through a separate item.
    const bool own = std::strcmp(property, kPropTransferCurve) == 0 ||
                     std::strcmp(property, kPropScreenRep) == 0;
    if (own) {
        if (!item->SelectValue(property, type, true)) ThrowError(kStatusBadParameter);
        value = *item;
    } else if (!item->SubItem(&value, property, type, true)) {
        ThrowError(kStatusBadParameter);
    }
    ReadStreamIntoItem(data, &value, 0, 0x7FFFFFFF);
}

void ReadStreamIntoItem(TStream* src, RItem* item, int32_t offset, int32_t maxLength) {
    // Old data go before the length is looked at, so that an empty source leaves an empty value
    // and not the former bytes.
    if (item->IsEmpty())
        item->New(nullptr, 0, 0);
    else if (item->Size() > 0)
        item->SetSize(0, 0);
    Sorvex::IItemRecord* record = item->Record();
    const bool lengthKnown = LengthKnown(src);
    int32_t left = maxLength;
    // With 100 bytes, offset 40 and a maximum of 50, 50 bytes are copied; an offset of 120 gives 0
    // and not a negative count.
    if (lengthKnown) left = std::max(0, std::min(src->EoF() - offset, maxLength));
    if (left <= 0) return;
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kPiece]);
    src->SetPos(offset);
    // Each piece is written before the next is read, so that a failure keeps what was copied.
    for (int32_t at = 0; left > 0;) {
        const int32_t want = std::min(kPiece, left);
        const int32_t got = src->ReadMax(want, piece.get());
        if (got > 0) record->Write(at, piece.get(), got);
        at += got;
        left -= got;
        if (got < want) break;
    }
}
