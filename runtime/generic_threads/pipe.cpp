#include "runtime/generic_threads/pipe.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/signal.h"

#include <algorithm>
#include <cstring>

TClass CPipeKnot::sClass(kCPipeKnotClassTag, kTStreamClassTag, 0, &CPipeKnot::RegisterClass);
TClass CPipeTail::sClass(kCPipeTailClassTag, kTStreamClassTag, 0, &CPipeTail::RegisterClass);

namespace {

// The knot reads sequentially through its buffer; the tail appends through its buffer.
constexpr uint16_t kKnotFlags = kStreamSequential | kStreamThroughBuffer;
constexpr uint16_t kTailFlags = kStreamLengthIsWritePos | kStreamThroughBuffer | kStreamSequential |
                                kStreamMayGrow | kStreamWritable;

} // namespace

// ---- the knot ----

CPipeKnot::CPipeKnot(bool push_, TPipeProducer producer_, uintptr_t data_)
    : producer(producer_), data(data_), push(push_) {
    const int8_t priority = gLoom && gLoom->ThisThread() ? gLoom->ThisThread()->Priority() : 0;
    thread =
        NewGenericThread(&CPipeKnot::Body, reinterpret_cast<uintptr_t>(this), gLoom, priority, 0);
    if (!thread) ThrowMemoryException();
    thread->Alert();
    handOver = new CSignal;
    flags |= kKnotFlags;
    tail = new CPipeTail(this);
}

CPipeKnot::~CPipeKnot() {
    if (!closed) {
        try {
            Close();
        } catch (CException* e) {
            e->Release();
        }
    }
    if (tail) tail->Release();
    tail = nullptr;
    if (handOver) handOver->Release();
    handOver = nullptr;
    if (thread) thread->Release();
    thread = nullptr;
}

int32_t CPipeKnot::Body(int call, CGenericThread* thread) {
    if (call != kGenericThreadRun) return 0;
    auto* knot = reinterpret_cast<CPipeKnot*>(thread->Param());
    if (!knot) return 0;
    CPipeTail* tail = knot->tail;
    try {
        // The producer starts when the reader first asks, so that its first bytes already go
        // into a lent buffer.
        while (knot->handOver->Pending() && !knot->closed)
            thread->Wait(knot->handOver, kWaitInterruptible);
        if (!knot->closed) knot->producer(kPipeProduce, tail, knot->data);
    } catch (CException* e) {
        e->Release();
    }
    tail->finished = true;
    try {
        tail->FlushWriteBuffer(); // the last piece, delivered without waiting
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

int32_t CPipeKnot::BSRead(int32_t count, int32_t, void* destination) {
    if (count <= 0 || closed || !tail) return 0;
    if (tail->finished) return 0;
    CThread* reader = gLoom ? gLoom->ThisThread() : nullptr;
    if (!reader || !thread->Loom()) return 0;
    tail->Lend(static_cast<uint8_t*>(destination), count);
    delivered = 0;
    thread->SetPending(true);
    handOver->Alert();
    CException* caught = nullptr;
    try {
        reader->Wait(thread, kWaitInterruptible);
    } catch (CException* e) {
        caught = e;
    }
    tail->TakeBack();
    if (caught) throw caught;
    return std::clamp(delivered, 0, count);
}

void CPipeKnot::Close() {
    if (closed) return;
    closed = true;
    CException* kept = nullptr;
    try {
        TStream::Close();
    } catch (CException* e) {
        kept = e;
    }
    if (thread) {
        thread->SetParam(0);
        thread->SetPending(true);
        try {
            thread->Kill();
        } catch (CException* e) {
            if (kept)
                e->Release();
            else
                kept = e;
        }
    }
    try {
        producer(kPipeClosed, tail, data);
    } catch (CException* e) {
        if (kept)
            e->Release();
        else
            kept = e;
    }
    if (tail) tail->Release();
    tail = nullptr;
    if (kept) throw kept;
}

// ---- the tail ----

CPipeTail::CPipeTail(CPipeKnot* knot_) : TStream(TNoBuffer{}), knot(knot_) {
    flags |= kTailFlags;
}

CPipeTail::~CPipeTail() {
    if (!tailClosed) {
        try {
            Close();
        } catch (CException* e) {
            e->Release();
        }
    }
    TakeBack();
}

void CPipeTail::Lend(uint8_t* memory, int32_t size) {
    if (lent) return;
    lent = true;
    savedBuffer = buffer;
    savedSize = bufferSize;
    savedOwnsBit = flags & kStreamOwnsBuffer;
    flags &= static_cast<uint16_t>(~kStreamOwnsBuffer);
    buffer = memory;
    bufferSize = size;
}

void CPipeTail::TakeBack() {
    if (!lent) return;
    lent = false;
    buffer = savedBuffer;
    bufferSize = savedSize;
    flags |= savedOwnsBit;
}

void CPipeTail::BSWrite(int32_t count, int32_t, const void* source) {
    CPipeKnot* k = knot;
    if (!k || k->closed) return;
    // Whole buffers of a large write pass through the lent buffer, so the bytes are there.
    if (source != buffer && count > 0)
        std::memmove(buffer, source, static_cast<size_t>(std::min(count, bufferSize)));
    k->delivered = count;
    k->thread->Alert(); // wakes the reader
    if (finished) return;
    k->handOver->SetPending(true);
    CThread* producer = gLoom ? gLoom->ThisThread() : nullptr;
    if (!producer) return;
    while (k->handOver->Pending() && !k->closed)
        producer->Wait(k->handOver, kWaitInterruptible);
}

void CPipeTail::Close() {
    if (tailClosed) return;
    tailClosed = true;
    CException* kept = nullptr;
    try {
        FlushWriteBuffer();
    } catch (CException* e) {
        kept = e;
    }
    finished = true;
    flags |= kStreamClosed;
    Reset();
    if (kept) throw kept;
}
