#include "pictures/rows/decoded_rows_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"

#include <algorithm>
#include <cstring>

TDecodedRowsStream::TDecodedRowsStream(TStream* s, int32_t bytesPerRow, int64_t rowCount,
                                       int64_t bufferLimit)
    : TStream(TNoBuffer{}), source(s), rowBytes(bytesPerRow), rows(rowCount) {
    if (!source) ThrowError(kStatusMissing);
    if (rowBytes < 0 || rows < 0) ThrowError(kStatusBadParameter);
    total = int64_t(rowBytes) * rows;
    if (total > kStreamNoLimit) ThrowError(kStatusBadParameter);
    source->SetPos(0);
    flags = static_cast<uint16_t>(flags | kStreamSequential | kStreamMayRewind);
    // The whole picture in the buffer when it is not too large and the memory is there; else
    // one row.
    const int32_t oneRow = std::max(rowBytes, 1);
    if (total <= bufferLimit) {
        try {
            SetBufferSize(std::max(static_cast<int32_t>(total), oneRow));
        } catch (CException* e) {
            if (!e->IsA(kCMemoryExceptionClassTag)) throw;
            e->Release();
            SetBufferSize(oneRow);
        }
    } else {
        SetBufferSize(oneRow);
    }
    source->AddRef(); // last: a constructor that throws holds nothing
}

TDecodedRowsStream::~TDecodedRowsStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    Free(held);
    source->Release();
}

void TDecodedRowsStream::Restart() {
    DropDecoder();
    delivered = 0;
    heldSize = 0;
    heldStart = 0;
}

const uint8_t* TDecodedRowsStream::Held(int64_t* available) {
    if (heldSize <= 0 || delivered < heldStart || delivered >= heldStart + heldSize) return nullptr;
    *available = heldStart + heldSize - delivered;
    return held + (delivered - heldStart);
}

int32_t TDecodedRowsStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0 || position < 0 || position >= total) return 0;
    // A read at the start, or behind what was delivered, decodes the picture again.
    if (position < delivered || (position == 0 && delivered > 0)) Restart();
    auto* out = static_cast<uint8_t*>(destination);
    const int64_t end = std::min<int64_t>(int64_t(position) + count, total);
    try {
        if (!HasDecoder()) MakeDecoder();
        while (delivered < end) {
            // Bytes before the position asked for are decoded and passed over.
            const bool skipping = delivered < position;
            const int64_t want = (skipping ? position : end) - delivered;
            uint8_t* to = skipping ? nullptr : out + (delivered - position);
            int64_t available = 0;
            if (const uint8_t* from = Held(&available)) {
                const int64_t n = std::min(want, available);
                if (to) std::memcpy(to, from, size_t(n));
                delivered += n;
                continue;
            }
            if (DecodesWholePicture()) {
                // Decoded whole, into the destination when that takes it whole.
                if (delivered == 0 && to && want == total) {
                    DecodeRows(total, to);
                    delivered = total;
                    continue;
                }
                if (!held) held = static_cast<uint8_t*>(Malloc(uint32_t(total), kAllocThrow));
                DecodeRows(total, held);
                heldStart = 0;
                heldSize = total;
                continue;
            }
            const int64_t wholeRows = want / rowBytes;
            if (to && wholeRows > 0) {
                DecodeRows(wholeRows * rowBytes, to);
                delivered += wholeRows * rowBytes;
                continue;
            }
            // A row delivered in part, or passed over.
            if (!held) held = static_cast<uint8_t*>(Malloc(uint32_t(rowBytes), kAllocThrow));
            DecodeRows(rowBytes, held);
            heldStart = delivered;
            heldSize = rowBytes;
        }
    } catch (...) {
        // The decoder is left somewhere inside the picture: the next read starts it over.
        Restart();
        throw;
    }
    return static_cast<int32_t>(end - position);
}
