// Runs of typed values through a stream's buffer, for loops that read or write many in a row
// (stored arrays, tables of records). The stream's own operators keep the cursor in the stream
// object, which the buffer's refill may change, so a loop of them carries the cursor through
// memory from one value to the next. A run keeps it in a local while it lives and hands it back
// when it ends or when the buffer has to move. While a run lives, nothing else reads, writes or
// positions its stream. The bytes are those of the stream's own operators, in its byte order.
#pragma once

#include "core/kernel/stream.h"

#include <cstddef>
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
        const TSpan span = Span(s, writing);
        at = span.at;
        end = span.end;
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
    // Hands the cursor to the stream, writes or reads the bytes the stream's way (refilling or
    // writing back its buffer) and answers where the run stands afterwards.
    // Around a slow path: the run stands nowhere while the stream holds the cursor.
    uint8_t* Suspend() {
        uint8_t* from = at;
        at = nullptr;
        return from;
    }
    void Resume(TSpan span) {
        at = span.at;
        end = span.end;
    }
    // Out of line, so that the fast paths stay small.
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
    uint8_t* end;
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
        if (end - at >= static_cast<ptrdiff_t>(sizeof v)) {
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
        if (end - at >= static_cast<ptrdiff_t>(sizeof u)) {
            std::memcpy(&u, at, sizeof u);
            at += sizeof u;
        } else {
            Resume(ReadSlow(stream, Suspend(), &u, sizeof u));
        }
        v = Ordered(u);
        return *this;
    }
};
