// Runs of typed values through a stream's buffer, for loops that read or write many in a row
// (stored arrays, tables of records). The stream's own operators keep the cursor in the stream
// object, which the buffer's refill may change, so a loop of them carries the cursor through
// memory from one value to the next. A run keeps it in a local while it lives and hands it back
// when it ends or when the buffer has to move. While a run lives, nothing else reads, writes,
// positions or reorders its stream. The bytes are those of the stream's own operators, in its
// byte order.
//
// A loop over many values may go further: Room answers how many values fit before the buffer's
// edge, and a block reserved for them is written or read without a check per value (a loop the
// compiler can vectorise); the values across the edge then take the run's checked step.
#pragma once

#include "core/kernel/stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

class TStreamRun {
public:
    TStreamRun(const TStreamRun&) = delete;
    TStreamRun& operator=(const TStreamRun&) = delete;

    // How many values of the type fit before the edge of the buffer (none at the edge, where
    // the next value takes the checked step that writes back or refills the buffer).
    template <typename T>
    int32_t Room() const {
        const intptr_t left = last4 + 4 - reinterpret_cast<intptr_t>(at);
        return left > 0 ? static_cast<int32_t>(left / static_cast<intptr_t>(sizeof(T))) : 0;
    }

protected:
    // Where the run stands in the buffer and where its fast path ends; answered in registers
    // by the slow paths, so that the run never needs an address of its own.
    struct TSpan {
        uint8_t* at;
        uint8_t* end;
    };

    TStreamRun(TStream& s, bool writing) : stream(s), swap(NeedsSwap(s)) {
        Resume(Span(s, writing));
    }
    ~TStreamRun() {
        // Null while a slow path runs: one that threw left the stream's own cursor right.
        if (at) stream.cursor = static_cast<int32_t>(at - stream.buffer);
    }

    template <typename T>
    T Ordered(T v) const {
        return Ordered(v, swap);
    }
    template <typename T>
    static T Ordered(T v, bool swap) {
        if (!swap) return v;
        if constexpr (sizeof(T) == 2)
            return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(v)));
        else
            return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(v)));
    }
    // Takes up to `wanted` values' room (no more than there is) for a block, and answers where
    // the block starts and how many values it holds.
    template <typename T>
    uint8_t* Take(int32_t wanted, int32_t* count) {
        static_assert(std::is_integral_v<T> && (sizeof(T) == 2 || sizeof(T) == 4));
        *count = std::clamp(wanted, 0, Room<T>());
        uint8_t* from = at;
        at += static_cast<ptrdiff_t>(*count) * static_cast<ptrdiff_t>(sizeof(T));
        return from;
    }
    static bool NeedsSwap(const TStream& s) { return s.ReversesValues(); }
    static TSpan Span(TStream& s, bool writing) {
        uint8_t* at = s.buffer + s.cursor;
        const int32_t edge = writing ? s.writeEnd : s.readEnd;
        return {at, edge > s.cursor ? s.buffer + edge : at};
    }
    // Around a slow path: the run stands nowhere while the stream holds the cursor.
    uint8_t* Suspend() {
        uint8_t* from = at;
        at = nullptr;
        return from;
    }
    void Resume(TSpan span) {
        at = span.at;
        const auto end = reinterpret_cast<intptr_t>(span.end);
        last2 = end - 2;
        last4 = end - 4;
    }
    // Whether a value of that size fits before the end of the fast path: one comparison.
    template <typename T>
    bool Fits() const {
        return reinterpret_cast<intptr_t>(at) <= (sizeof(T) == 2 ? last2 : last4);
    }
    // Hand the cursor to the stream, write or read the bytes the stream's way (writing back or
    // refilling its buffer) and answer where the run stands afterwards; out of line, so that the
    // fast paths stay small.
    [[gnu::noinline]] static TSpan WriteSlow(TStream& s, uint8_t* at, const void* bytes,
                                             int32_t n) {
        s.cursor = static_cast<int32_t>(at - s.buffer);
        s.Write(n, bytes);
        return Span(s, true);
    }
    [[gnu::noinline]] static TSpan ReadSlow(TStream& s, uint8_t* at, void* bytes, int32_t n) {
        s.cursor = static_cast<int32_t>(at - s.buffer);
        s.Read(n, bytes);
        return Span(s, false);
    }

    TStream& stream;
    uint8_t* at;
    // The last places where a 2- and a 4-byte value still fit (integers, so that an empty
    // span at no buffer holds no pointer before it).
    intptr_t last2;
    intptr_t last4;
    const bool swap;
};

class TStreamWriteRun : public TStreamRun {
public:
    explicit TStreamWriteRun(TStream& s) : TStreamRun(s, true) {}

    // Room for Count() values in a row, taken from the buffer at once; Set stores the k-th of
    // them (0 <= k < Count()) in the run's byte order. Values left unset keep what the buffer
    // held, so a caller sets every one.
    template <typename T>
    class TBlock {
    public:
        int32_t Count() const { return count; }
        void Set(int32_t k, T v) const {
            // Stored as the value's own type, as the run's own step stores it.
            using Unaligned [[gnu::aligned(1)]] = T;
            *reinterpret_cast<Unaligned*>(from + static_cast<ptrdiff_t>(k) * sizeof(T)) =
                Ordered(v, swap);
        }

    private:
        friend class TStreamWriteRun;
        TBlock(uint8_t* f, int32_t c, bool s) : from(f), count(c), swap(s) {}
        uint8_t* from;
        int32_t count;
        bool swap;
    };

    // A block for up to `wanted` values before the buffer's edge (fewer, or none, near it).
    template <typename T>
    TBlock<T> Reserve(int32_t wanted) {
        int32_t count;
        uint8_t* from = Take<T>(wanted, &count);
        return TBlock<T>(from, count, swap);
    }

    TStreamWriteRun& operator<<(uint32_t v) { return Put(v); }
    TStreamWriteRun& operator<<(int32_t v) { return Put(static_cast<uint32_t>(v)); }
    TStreamWriteRun& operator<<(uint16_t v) { return Put(v); }
    TStreamWriteRun& operator<<(int16_t v) { return Put(static_cast<uint16_t>(v)); }

private:
    template <typename T>
    TStreamWriteRun& Put(T v) {
        v = Ordered(v);
        if (Fits<T>()) {
            // Stored as the value's own type: a byte store could alias the run's pointers.
            using Unaligned [[gnu::aligned(1)]] = T;
            *reinterpret_cast<Unaligned*>(at) = v;
            at += sizeof v;
        } else {
            Resume(WriteSlow(stream, Suspend(), &v, sizeof v));
        }
        return *this;
    }
};

class TStreamReadRun : public TStreamRun {
public:
    explicit TStreamReadRun(TStream& s) : TStreamRun(s, false) {}

    // Count() values in a row, already in the buffer; Get answers the k-th of them
    // (0 <= k < Count()) in the machine's order.
    template <typename T>
    class TBlock {
    public:
        int32_t Count() const { return count; }
        T Get(int32_t k) const {
            T v;
            std::memcpy(&v, from + static_cast<ptrdiff_t>(k) * sizeof(T), sizeof v);
            return Ordered(v, swap);
        }

    private:
        friend class TStreamReadRun;
        TBlock(const uint8_t* f, int32_t c, bool s) : from(f), count(c), swap(s) {}
        const uint8_t* from;
        int32_t count;
        bool swap;
    };

    // A block of up to `wanted` values before the buffer's edge (fewer, or none, near it).
    template <typename T>
    TBlock<T> Reserve(int32_t wanted) {
        int32_t count;
        const uint8_t* from = Take<T>(wanted, &count);
        return TBlock<T>(from, count, swap);
    }

    TStreamReadRun& operator>>(uint32_t& v) { return Get(v); }
    TStreamReadRun& operator>>(int32_t& v) {
        uint32_t u;
        Get(u);
        v = static_cast<int32_t>(u);
        return *this;
    }
    TStreamReadRun& operator>>(uint16_t& v) { return Get(v); }
    TStreamReadRun& operator>>(int16_t& v) {
        uint16_t u;
        Get(u);
        v = static_cast<int16_t>(u);
        return *this;
    }

private:
    template <typename T>
    TStreamReadRun& Get(T& v) {
        T u;
        if (Fits<T>()) {
            std::memcpy(&u, at, sizeof u);
            at += sizeof u;
        } else {
            Resume(ReadSlow(stream, Suspend(), &u, sizeof u));
        }
        v = Ordered(u);
        return *this;
    }
};
