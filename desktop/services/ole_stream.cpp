#include "desktop/services/ole_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <algorithm>
#include <cstring>

namespace {

// The gap is filled in pieces of this many zero bytes.
constexpr int32_t kGapPiece = 128;
// CopyTo moves the bytes through a buffer of this size.
constexpr int32_t kCopyPiece = 512;
// A stream holds at most this many bytes: no position lies beyond it.
constexpr int64_t kLargestPosition = 0x7FFFFFFF;

} // namespace

TOLESorvexStream::TOLESorvexStream(TStream* s) : stream(s) {
    if (!stream) ThrowError(kStatusMissing);
    stream->AddRef();
}

TOLESorvexStream::~TOLESorvexStream() {
    stream->Release();
}

HRESULT TOLESorvexStream::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return kSTGEInvalidPointer;
    if (iid == IID_IUnknown || iid == IID_IStream) {
        AddRef();
        *object = static_cast<IStream*>(this);
        return kSOK;
    }
    *object = nullptr;
    return kENoInterface;
}

uint32_t TOLESorvexStream::AddRef() {
    return ++refCount;
}

uint32_t TOLESorvexStream::Release() {
    const uint32_t count = --refCount;
    if (count == 0) delete this;
    return count;
}

HRESULT TOLESorvexStream::Read(void* buffer, uint32_t count, uint32_t* read) {
    if (!buffer) return kSTGEInvalidPointer;
    uint32_t done = 0;
    HRESULT result = kSOK;
    try {
        const auto n = static_cast<int32_t>(std::min<uint32_t>(count, kLargestPosition));
        done = static_cast<uint32_t>(std::max(stream->ReadMax(n, buffer), 0));
    } catch (CException* e) {
        e->Release();
        done = 0;
        result = kSFalse;
    }
    if (read) *read = done;
    return result;
}

void TOLESorvexStream::FillGap() {
    static const uint8_t zeros[kGapPiece] = {};
    stream->SetPos(0, 2);
    while (gap > 0) {
        const auto n = static_cast<int32_t>(std::min<uint32_t>(gap, kGapPiece));
        stream->Write(n, zeros);
        gap -= static_cast<uint32_t>(n);
    }
}

HRESULT TOLESorvexStream::Write(const void* buffer, uint32_t count, uint32_t* written) {
    if (!buffer) return kSTGEInvalidPointer;
    uint32_t done = 0;
    HRESULT result = kSOK;
    try {
        if (count > kLargestPosition) ThrowError(kStatusBadParameter);
        if (gap > 0) FillGap();
        stream->Write(static_cast<int32_t>(count), buffer);
        done = count;
    } catch (CException* e) {
        e->Release();
        done = 0;
        result = kSFalse;
    }
    if (written) *written = done;
    return result;
}

HRESULT TOLESorvexStream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition) {
    // The move is a 32-bit number in 64 bits.
    if (move != static_cast<int64_t>(static_cast<int32_t>(move))) return kSTGEInvalidFunction;
    if (origin != kStreamSeekSet && origin != kStreamSeekCur && origin != kStreamSeekEnd)
        return kSTGEInvalidFunction;
    try {
        const int64_t end = stream->EoF();
        int64_t base = 0;
        if (origin == kStreamSeekCur) base = int64_t{stream->GetPos()} + gap;
        if (origin == kStreamSeekEnd) base = end;
        const int64_t target = base + move;
        // Beyond what a stream can hold the gap could never be written.
        if (target > kLargestPosition) return kSTGEInvalidFunction;
        if (target > end) {
            stream->SetPos(0, 2);
            gap = static_cast<uint32_t>(target - end);
        } else {
            stream->SetPos(static_cast<int32_t>(std::max<int64_t>(target, 0)));
            gap = 0;
        }
        if (newPosition) {
            const auto logical =
                static_cast<int32_t>(static_cast<uint32_t>(stream->GetPos()) + gap);
            *newPosition = static_cast<uint64_t>(static_cast<int64_t>(logical));
        }
    } catch (CException* e) {
        e->Release();
        return kSFalse;
    }
    return kSOK;
}

HRESULT TOLESorvexStream::SetSize(uint64_t) {
    return kENotImpl;
}

HRESULT TOLESorvexStream::CopyTo(IStream* target, uint64_t count, uint64_t* read,
                                 uint64_t* written) {
    if (!target) return kSTGEInvalidPointer;
    uint64_t totalRead = 0;
    uint64_t totalWritten = 0;
    HRESULT result = kSOK;
    if (count >> 32 != 0) {
        result = kSFalse;
    } else {
        uint8_t buffer[kCopyPiece];
        try {
            while (totalRead < count) {
                const auto piece =
                    static_cast<int32_t>(std::min<uint64_t>(kCopyPiece, count - totalRead));
                const int32_t got = std::max(stream->ReadMax(piece, buffer), 0);
                totalRead += static_cast<uint64_t>(got);
                if (got > 0) {
                    uint32_t put = 0;
                    const HRESULT answer = target->Write(buffer, static_cast<uint32_t>(got), &put);
                    totalWritten += put;
                    if (answer != kSOK) {
                        result = answer;
                        break;
                    }
                }
                if (got < piece) break;
            }
        } catch (CException* e) {
            e->Release();
            result = kSFalse;
        }
    }
    if (read) *read = totalRead;
    if (written) *written = totalWritten;
    return result;
}

HRESULT TOLESorvexStream::Commit(uint32_t) {
    return kENotImpl;
}

HRESULT TOLESorvexStream::Revert() {
    return kENotImpl;
}

HRESULT TOLESorvexStream::LockRegion(uint64_t, uint64_t, uint32_t) {
    return kENotImpl;
}

HRESULT TOLESorvexStream::UnlockRegion(uint64_t, uint64_t, uint32_t) {
    return kENotImpl;
}

HRESULT TOLESorvexStream::Stat(STATSTG* record, uint32_t) {
    if (!record) return kSTGEInvalidPointer;
    std::memset(record, 0, sizeof *record);
    record->type = kSTGTYStream;
    try {
        record->cbSize = static_cast<uint64_t>(static_cast<int64_t>(stream->EoF()));
    } catch (CException* e) {
        e->Release();
        return kSFalse;
    }
    uint32_t mode = kSTGMRead;
    if (!stream->IsClosed() && stream->IsWritable())
        mode = (stream->StreamFlags() & kStreamNoPositioning) ? kSTGMWrite : kSTGMReadWrite;
    record->grfMode = mode;
    return kSOK;
}

HRESULT TOLESorvexStream::Clone(IStream** clone) {
    if (clone) *clone = nullptr;
    return kENotImpl;
}
