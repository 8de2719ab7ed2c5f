/*
 * Reads and writes the bytes of an item record as a stream, through a lock on its memory or, with
 * preferFileAccess, through the record's own Read and Write. The lock is taken at the first access
 * and kept for later ones: lockState is 0 without a lock, 1 for reading and -1 for writing. It
 * must be given up before the record changes size or is released. One closed stream is kept for
 * reuse as a temporary stream.
 */
#include "core/streams/item_stream.h"

#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"

#include <algorithm>
#include <cstring>

TClass TItemStream::sClass(kTItemStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);

TItemStream* TItemStream::sTempStream = nullptr;

TItemStream::TItemStream() {
    Open(static_cast<Sorvex::IItemRecord*>(nullptr));
}

TItemStream::TItemStream(Sorvex::IItemRecord* r) {
    Open(r);
}

TItemStream::TItemStream(const RItem* item) {
    Open(item);
}

TItemStream::~TItemStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
}

void TItemStream::Open(const RItem* item) {
    Open(item ? item->Record() : nullptr);
}

void TItemStream::Open(Sorvex::IItemRecord* r) {
    if (!IsClosed()) Close();
    flags = static_cast<uint16_t>((flags & ~kStreamClosed) | kStreamWritable | kStreamMayGrow);
    swapped = false;
    itemLength = 0;
    lockState = 0;
    growFlags = kAllocThrow;
    preferFileAccess = false; // a spare stream opened again starts as a new one
    if (r) {
        r->AddRef();
    } else {
        // Without a record the stream gets a new, empty memory item, whose reference it takes
        // over; a record passed in gets a reference of its own.
        CItemContainer* memory = AcquireMemoryItemContainer();
        try {
            r = memory->MakeItem(0, 0, nullptr);
        } catch (...) {
            memory->Release();
            throw;
        }
        memory->Release();
    }
    if (record) record->Release();
    record = r;
    itemLength = record->Size();
    swapped = !record->IsNativeOrder();
    Reset();
}

void TItemStream::CheckRecord() const {
    if (!record) ThrowError(kStatusMissing);
}

void TItemStream::Unlock(bool written) {
    if (lockState == 0) return;
    lockState = 0;
    // Only a write lock marks the record as changed, so reading alone leaves it untouched.
    if (written) record->Touch();
    record->Unlock(&access);
    access = THandle();
}

int32_t TItemStream::BSRead(int32_t count, int32_t position, void* destination) {
    CheckRecord();
    if (preferFileAccess) return record->Read(position, destination, count);
    // A read stops at the item's end: 5 bytes wanted at position 8 of a 10-byte item give 2. An
    // existing write lock serves reads too.
    const int32_t n = std::min(count, itemLength - position);
    if (n <= 0 || position < 0) return 0;
    if (lockState == 0) {
        record->Lock(&access, false);
        lockState = 1;
    }
    std::memcpy(destination, (access + position).Lock(), static_cast<size_t>(n));
    return n;
}

void TItemStream::BSWrite(int32_t count, int32_t position, const void* source) {
    CheckRecord();
    if (preferFileAccess) {
        record->Write(position, source, count);
        itemLength = record->Size();
        return;
    }
    if (lockState == 1) Unlock(false);
    // Added in 64 bits, as position plus count can exceed 32 bits before the limit is tested.
    const int64_t end = static_cast<int64_t>(position) + count;
    if (end > kStreamNoLimit) ThrowError(kStatusStreamLimit);
    if (end > itemLength) {
        if (lockState == -1) Unlock(true);
        if (!record->SetSize(static_cast<int32_t>(end), growFlags)) ThrowMemoryException();
        itemLength = static_cast<int32_t>(end);
    }
    // A write of no bytes beyond the end has still made the item longer by now.
    if (count <= 0) return;
    if (lockState == 0) {
        record->Lock(&access, true);
        lockState = -1;
    }
    std::memcpy((access + position).Lock(), source, static_cast<size_t>(count));
}

void TItemStream::BSSetEoF(int32_t newLength) {
    CheckRecord();
    if (newLength == itemLength) return;
    Unlock(lockState == -1);
    if (!record->SetSize(newLength, growFlags)) ThrowMemoryException();
    itemLength = newLength;
}

void TItemStream::Close() {
    if (IsClosed()) return;
    // A failure is kept until the lock and the record are released, then thrown on, so the stream
    // never holds on to its record.
    CException* kept = nullptr;
    try {
        TStream::Close();
    } catch (CException* e) {
        kept = e;
    }
    if (record) {
        Unlock(lockState == -1);
        record->Release();
        record = nullptr;
    }
    lockState = 0;
    if (kept) throw kept;
}

void TItemStream::BufferItem(RItem* out) {
    // Buffered bytes must reach the record before the item is handed out.
    Flush();
    CheckRecord();
    record->AddRef();
    *out = RItem(record);
}

TItemStream* TItemStream::AcquireTempStream(const RItem* item) {
    return AcquireTempStream(item ? item->Record() : nullptr);
}

TItemStream* TItemStream::AcquireTempStream(Sorvex::IItemRecord* r) {
    if (sTempStream) {
        TItemStream* s = sTempStream;
        // Taken out of the slot before Open, so the spare cannot be handed out twice and a failed
        // Open leaves no broken stream there.
        sTempStream = nullptr;
        try {
            s->Open(r);
        } catch (...) {
            s->Release();
            throw;
        }
        return s;
    }
    return new TItemStream(r);
}

void TItemStream::FreeTempStream(TItemStream* stream) {
    if (!stream) return;
    // The caller's reference ends here. A stream that others still hold cannot be reused, and
    // there is room for one spare only.
    if (stream->RefCount() > 1 || sTempStream) {
        stream->Release();
        return;
    }
    // Called from destructors: a failing flush cannot be passed on; callers that must know
    // flush before.
    try {
        stream->Close();
    } catch (CException* e) {
        e->Release();
        stream->Release();
        return;
    }
    sTempStream = stream;
}
