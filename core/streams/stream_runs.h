// Runs of typed values through a stream's buffer, for loops that read or write many in a row
// (stored arrays, tables of records). The stream's own operators keep the cursor in the stream
// object, which the buffer's refill may change, so a loop of them carries the cursor through
// memory from one value to the next. A run keeps it in a local while it lives and hands it back
// when it ends or when the buffer has to move. While a run lives, nothing else reads, writes,
// positions or reorders its stream. The bytes are those of the stream's own operators, in its
// byte order.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>
#include <cstring>

class TStreamRun {
public:
    TStreamRun(const TStreamRun&) = delete;
    TStreamRun& operator=(const TStreamRun&) = delete;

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
        if (!swap) return v;
        if constexpr (sizeof(T) == 2)
            return __builtin_bswap16(v);
        else
            return __builtin_bswap32(v);
    }
    static bool NeedsSwap(const TStream& s) {
        return s.Swapped() == (std::endian::native == std::endian::little);
    }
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
