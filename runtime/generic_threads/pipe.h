// A pipe: a stream whose bytes are made on demand by a producer function running in a generic
// thread of its own. The owner reads the knot; the producer writes the tail. Each read of the
// knot lends the reader's buffer to the tail and parks the reader; each full buffer of the tail
// wakes the reader and parks the producer. The bytes are written straight into the reader's
// buffer, and only one of the two threads is runnable at a time.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/stream.h"

#include <cstdint>

class CGenericThread;
class CPipeTail;
class CSignal;

constexpr uint32_t kCPipeKnotClassTag = ClassId(444);
constexpr uint32_t kCPipeTailClassTag = ClassId(464);

// The calls of a producer: make the data into the tail, and clean up after the pipe closed.
constexpr int kPipeProduce = 1;
constexpr int kPipeClosed = 2;

using TPipeProducer = int32_t (*)(int kind, TStream* tail, uintptr_t data);

class CPipeKnot : public TStream {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Starts the producer thread (at the running thread's priority); it first runs when the
    // owner reads. `push` is kept for the callers that ask for it.
    CPipeKnot(bool push, TPipeProducer producer, uintptr_t data);
    // Closes when not closed.
    ~CPipeKnot() override;

    // Lends `destination` to the tail and waits for the producer's next piece; 0 at the end.
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    // The length is not known.
    int32_t BSEoF() override { return kStreamNoLimit; }
    void BSSetEoF(int32_t) override {}
    // Once: stops the producer (killing its thread when it still runs) and calls it with
    // kPipeClosed.
    void Close() override;

    bool Push() const { return push; }
    bool IsPipeClosed() const { return closed; }
    CPipeTail* Tail() const { return tail; }

private:
    friend class CPipeTail;
    static int32_t Body(int call, CGenericThread* thread);

    CGenericThread* thread = nullptr; // counted
    CSignal* handOver = nullptr;      // counted; fires when the reader wants a piece
    CPipeTail* tail = nullptr;        // counted
    TPipeProducer producer;
    uintptr_t data;
    bool push;
    bool closed = false;
    int32_t delivered = 0; // the bytes of the last piece
};

class CPipeTail : public TStream {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPipeTail(CPipeKnot* knot);
    ~CPipeTail() override;

    // The tail is written, never read.
    int32_t BSRead(int32_t, int32_t, void*) override { return 0; }
    // Hands the piece to the reader and waits until it wants the next (not once finished).
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override { return kStreamNoLimit; }
    void BSSetEoF(int32_t) override {}
    // Once: flushes, marks the tail finished and resets the stream.
    void Close() override;

    bool Finished() const { return finished; }

private:
    friend class CPipeKnot;
    // Writes go into the reader's `memory` of `size` bytes until TakeBack.
    void Lend(uint8_t* memory, int32_t size);
    void TakeBack();

    CPipeKnot* knot; // not counted: the knot owns the tail
    bool finished = false;
    bool tailClosed = false;
    bool lent = false;
    uint8_t* savedBuffer = nullptr;
    int32_t savedSize = 0;
    uint16_t savedOwnsBit = 0;
};
