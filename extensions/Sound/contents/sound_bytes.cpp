/*
 * Copies sound data between storage items and streams through a buffer of at most 64 KB, so a long
 * sound is not held in memory twice. An item to be filled gets its final size first and is then
 * written piece by piece, so a failure on the way leaves it sized but only partly filled.
 */
#include "extensions/Sound/contents/sound_bytes.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kPiece = 64 * 1024;

void SizeItem(RItem* to, int32_t size, CItemContainer* container) {
    if (to->IsEmpty())
        to->New(container, size, 0);
    else if (!to->SetSize(size, kAllocThrow))
        ThrowError(kStatusOutOfMemory);
}

} // namespace

void CopySoundBytes(const RItem& from, RItem* to, CItemContainer* container) {
    const int32_t size = from.IsEmpty() ? 0 : from.Size();
    // Without this, copying nothing into an empty item would create a storage item of no bytes.
    if (size == 0 && to->IsEmpty()) return;
    SizeItem(to, size, container);
    std::vector<char> piece(size_t(std::min(size, kPiece)));
    for (int32_t at = 0; at < size;) {
        // A size of 150000 goes in pieces of 65536, 65536 and 18928.
        const int32_t n = std::min(kPiece, size - at);
        const int32_t got = from.Record()->Read(at, piece.data(), n);
        // A short read throws, as the target would otherwise keep a gap.
        if (got != n) ThrowError(kStatusBadParameter);
        to->Record()->Write(at, piece.data(), n);
        at += n;
    }
}

void ReadSoundBytes(TStream* from, int32_t length, RItem* to, CItemContainer* container) {
    if (!from || length < 0 || length > kLargestSoundBytes) ThrowError(kStatusBadParameter);
    SizeItem(to, length, container);
    from->SetPos(0);
    std::vector<char> piece(size_t(std::min(length, kPiece)));
    for (int32_t at = 0; at < length;) {
        const int32_t n = std::min(kPiece, length - at);
        from->Read(n, piece.data());
        to->Record()->Write(at, piece.data(), n);
        at += n;
    }
}

void WriteSoundBytes(const RItem& from, TStream* to) {
    const int32_t size = from.IsEmpty() ? 0 : from.Size();
    std::vector<char> piece(size_t(std::min(size, kPiece)));
    for (int32_t at = 0; at < size;) {
        const int32_t n = std::min(kPiece, size - at);
        if (from.Record()->Read(at, piece.data(), n) != n) ThrowError(kStatusBadParameter);
        to->Write(n, piece.data());
        at += n;
    }
    to->Flush();
}
