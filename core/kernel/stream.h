// TStream: the one buffered byte stream of the system. A subclass supplies the medium through
// BSRead, BSWrite, BSEoF and BSSetEoF, always at absolute positions; the base does the
// buffering with write-back, positioning, the position limit, typed reads and writes in either
// byte order, packed integers, text characters through an encoding and delimited text fields.
// Positions and lengths are signed 32-bit byte counts; a stream holds at most 0x7FFFFFFF bytes.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/stream_status.h"

#include <bit>
#include <cstdint>
#include <cstring>

class CStr;
class RItem;

// Stream flags.
constexpr uint16_t kStreamClosed = 0x0001;
constexpr uint16_t kStreamWritable = 0x0002;
constexpr uint16_t kStreamMayGrow = 0x0004;
constexpr uint16_t kStreamOwnsBuffer = 0x0008;
constexpr uint16_t kStreamNoPositioning = 0x0010; // only together with kStreamSequential
constexpr uint16_t kStreamStandardBuffer = 0x0020;
constexpr uint16_t kStreamSequential = 0x0100;
constexpr uint16_t kStreamThroughBuffer = 0x0200; // large transfers pass through the buffer
constexpr uint16_t kStreamLengthIsWritePos = 0x0400;
constexpr uint16_t kStreamSimplifyChars = 0x0800;
constexpr uint16_t kStreamMayRewind = 0x1000; // a sequential stream may go back to 0

constexpr int32_t kStreamDefaultBufferSize = 0x10000;
constexpr int32_t kStreamNoLimit = 0x7FFFFFFF;
constexpr uint32_t kTextTypeSniffed = 0x4C040;
constexpr char16_t kStreamEndCharacter = 0xFFFF; // ReadUnicode at the end
constexpr int32_t kDelimitedFieldMax = 16000;    // characters kept of one delimited field

// Answers of the delimited-text readers.
constexpr int kFieldNone = 0;
constexpr int kFieldDelimited = 1;
constexpr int kFieldEndsRecord = 2;
constexpr int kFieldQuotedDelimited = 5;
constexpr int kFieldQuotedEndsRecord = 6;

class TStream : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Open, not writable, with the shared spare 64 KB buffer when there is one.
    TStream();
    // With an own buffer of `size` bytes (64 KB when size <= 0).
    explicit TStream(int32_t size);
    // Subclasses close themselves in their destructors: the medium is theirs.
    ~TStream() override;

    // Writes the buffer back; subclasses add flushing of their medium.
    virtual void Flush();
    // Flushes, marks the stream closed and forgets the buffered state; an exception of the
    // flush is thrown again afterwards.
    virtual void Close();
    // Copies up to count bytes of the medium from position; fewer only at its end.
    virtual int32_t BSRead(int32_t count, int32_t position, void* destination) = 0;
    // Stores count bytes at position, extending the medium; the base does nothing.
    virtual void BSWrite(int32_t count, int32_t position, const void* source);
    // The medium's length.
    virtual int32_t BSEoF() = 0;
    // Cuts or extends the medium; the base does nothing.
    virtual void BSSetEoF(int32_t length);

    // Buffer.
    void Reset();
    void SetBuffer(void* memory, int32_t size); // not owned; keeps the position
    void SetBufferSize(int32_t size);
    int32_t BufferSize() const { return bufferSize; }

    // Position and length.
    int32_t GetPos() const { return bufferPos + cursor; }
    int32_t EoF();
    bool EndOfStream();
    bool BytesAvailable(int32_t n);
    // Mode 0 from the start, 1 from here, 2 from EoF. A place within the bytes the buffer
    // holds, reading or writing in place, only moves the cursor; so does a place within the
    // known length while nothing is buffered (a reader going to each object's entries, object
    // after object). The rest goes the general way.
    void SetPos(int32_t offset, int mode = 0) {
        if (mode == 0 || mode == 1) {
            const int64_t position = GetPos();
            const int64_t to = mode == 0 ? int64_t{offset} : position + offset;
            if (to == position) return;
            if (to >= 0 && to <= limit && state != 3 && !(flags & kStreamSequential)) {
                if (to >= bufferPos && to - bufferPos <= readEnd) {
                    cursor = static_cast<int32_t>(to - bufferPos);
                    return;
                }
                if (MoveUnbuffered(to)) return;
            }
        }
        SetPosSlow(offset, mode);
    }
    void SetEoF(int32_t length);
    int32_t SetStreamLimit(int32_t limit); // answers the previous limit
    int32_t StreamLimit() const { return limit; }
    void SetSex(bool highByteFirst) { swapped = highByteFirst; }
    bool Swapped() const { return swapped; }
    // Whether a value's bytes are reversed between memory and data stored high byte first or
    // not: the one rule of byte order for every read and write, typed or bulk, and for readers
    // that turn a record's fields between the orders themselves.
    static constexpr bool ReversesOrder(bool highByteFirst) {
        return highByteFirst == (std::endian::native == std::endian::little);
    }
    bool ReversesValues() const { return ReversesOrder(swapped); }
    uint16_t StreamFlags() const { return flags; }
    bool IsClosed() const { return (flags & kStreamClosed) != 0; }
    bool IsWritable() const { return (flags & kStreamWritable) != 0; }
    uint16_t Encoding() const { return encoding; }
    void SetEncoding(uint16_t e) { encoding = e; }
    uint32_t TextType() const { return textType; }
    // Tags what the stream holds (a text, a picture kind) for whoever reads it next.
    void SetTextType(uint32_t type) { textType = type; }
    uint16_t TextParam() const { return textParam; }
    // When no encoding is set: the script manager guesses the text's encoding from the whole
    // stream (`hint` wins a tie) and the text type becomes kTextTypeSniffed; UTF-16 text also
    // sets the byte order, by its byte-order mark or else by where the zero bytes of its ASCII
    // characters lie. The position is kept. In every case the text parameter becomes `param`.
    void SniffTextStream(int16_t hint, int16_t param);
    // Marks the stream as holding text in the encoding.
    void MarkText(uint16_t textEncoding) {
        textType = kTextTypeSniffed;
        encoding = textEncoding;
    }

    // Reading.
    void Read(int32_t count, void* destination);
    int32_t ReadMax(int32_t count, void* destination);
    void Read(int32_t count, const THandle& destination);
    int32_t ReadMax(int32_t count, const THandle& destination);
    // n elements of `size` bytes, each in the host's order (reversed where the stream's order
    // is not the host's). One eight-byte field the buffer holds (a stored real, say) is read
    // inline.
    void ReadSexed(int32_t n, int size, void* destination) {
        const int32_t at = cursor;
        if (n == 1 && size == 8 && readEnd - at >= 8 && limit - GetPos() >= 8) {
            const uint64_t v = LoadOrdered<uint64_t>(buffer + at);
            std::memcpy(destination, &v, 8);
            cursor = at + 8;
            return;
        }
        ReadSexedSlow(n, size, destination);
    }
    // The typed reads and writes take the buffer directly while it holds the bytes; they are
    // inline because every stored form passes through them. The cursor is read once into a
    // local and written once: a store through the byte buffer may alias the stream's own
    // fields, so a cursor read after the store would be loaded again. The reads take the buffer
    // and byte order before the check and end their slow paths in KeepReadFields, so that a
    // loop of them keeps the fast path's fields in registers from one value to the next.
    TStream& operator>>(int16_t& v) {
        uint16_t u;
        *this >> u;
        v = static_cast<int16_t>(u);
        return *this;
    }
    TStream& operator>>(uint16_t& v) {
        const int32_t at = cursor;
        const uint8_t* const from = buffer;
        const bool reverse = ReversesValues();
        if (at <= readEnd - 2) {
            v = LoadOrdered<uint16_t>(from + at, reverse);
            cursor = at + 2;
        } else {
            v = ReadUInt16Slow();
            KeepReadFields();
        }
        return *this;
    }
    TStream& operator>>(int32_t& v) {
        uint32_t u;
        *this >> u;
        v = static_cast<int32_t>(u);
        return *this;
    }
    TStream& operator>>(uint32_t& v) {
        const int32_t at = cursor;
        const uint8_t* const from = buffer;
        const bool reverse = ReversesValues();
        if (at <= readEnd - 4) {
            v = LoadOrdered<uint32_t>(from + at, reverse);
            cursor = at + 4;
        } else {
            v = ReadUInt32Slow();
            KeepReadFields();
        }
        return *this;
    }
    uint8_t ReadByte() { return cursor < readEnd ? buffer[cursor++] : SlowReadByte(); }
    uint8_t SlowReadByte();
    int SlowReadByteOrEoF(); // the byte, or -1 at the end
    int32_t AccessReadBuffer(const void** out);
    int32_t AccessReadBufferNoThrow(const void** out);
    uint32_t ReadPackedUInt32() {
        if (readEnd - cursor >= 2) {
            const uint8_t b = buffer[cursor];
            if (b < 0x80) {
                ++cursor;
                return b;
            }
            if ((b & 0xC0) == 0x80) {
                const uint32_t v = (uint32_t{b & 0x3Fu} << 8) | buffer[cursor + 1];
                cursor += 2;
                return v;
            }
            if (b != 0xFF && readEnd - cursor >= 4) {
                uint32_t v;
                std::memcpy(&v, buffer + cursor, 4);
                cursor += 4;
                return BigEndian(v) & 0x3FFFFFFF;
            }
        }
        return ReadPackedSlow();
    }
    char16_t ReadUnicode();

    // Writing.
    void Write(int32_t count, const void* source);
    void Write(int32_t count, const THandle& source);
    // n elements of `size` bytes, each from the host's order to the stream's: the bulk form
    // of the typed writes (ReadSexed reads it back), for stored arrays of numbers.
    void WriteSexed(int32_t n, int size, const void* source);
    TStream& operator<<(int16_t v) { return *this << static_cast<uint16_t>(v); }
    TStream& operator<<(uint16_t v) {
        const int32_t at = cursor;
        if (writeEnd - at >= 2) {
            StoreOrdered(buffer + at, v);
            cursor = at + 2;
        } else {
            WriteOrderedSlow(v);
        }
        return *this;
    }
    TStream& operator<<(int32_t v) { return *this << static_cast<uint32_t>(v); }
    TStream& operator<<(uint32_t v) {
        const int32_t at = cursor;
        if (writeEnd - at >= 4) {
            StoreOrdered(buffer + at, v);
            cursor = at + 4;
        } else {
            WriteOrderedSlow(v);
        }
        return *this;
    }
    void WriteByte(uint8_t b) {
        if (cursor < writeEnd)
            buffer[cursor++] = b;
        else
            SlowWriteByte(b);
    }
    void SlowWriteByte(uint8_t b);
    int32_t AccessWriteBuffer(void** out);
    void WrittenBytesOfAccess(int32_t n);
    // The packed form (1, 2 or 4 bytes, most significant first); answers the bytes written.
    // Values 0x3F000000 to 0xFFFFFFFE have no packed form and are refused before anything is
    // written.
    int32_t WritePackedUInt32(uint32_t value) {
        if (writeEnd - cursor >= 2) {
            if (value < 0x80) {
                buffer[cursor++] = static_cast<uint8_t>(value);
                return 1;
            }
            if (value < 0x4000) {
                buffer[cursor] = static_cast<uint8_t>(0x80 | (value >> 8));
                buffer[cursor + 1] = static_cast<uint8_t>(value);
                cursor += 2;
                return 2;
            }
            if (value <= kPackedLargest && writeEnd - cursor >= 4) {
                const uint32_t v = BigEndian(value | 0xC0000000u);
                std::memcpy(buffer + cursor, &v, 4);
                cursor += 4;
                return 4;
            }
        }
        return WritePackedSlow(value);
    }
    // Always the four-byte form, so that the value can be patched in place later.
    void WritePseudoPackedUInt32(uint32_t value);
    void WriteUnicode(char16_t ch);
    void FlushWriteBuffer();

    // Writes count bytes of the item's data from offset, or reads count bytes of the stream
    // into the item's data at offset. An empty item throws the nil error; a range outside the
    // item's data throws 0x800CC038.
    void WriteItem(int32_t count, const RItem* item, int32_t offset);
    void ReadItem(int32_t count, const RItem* item, int32_t offset);

    // Copies count bytes to the destination stream; answers the bytes copied.
    int32_t Copy(int32_t count, TStream* destination);

    // Text.
    bool SkipWhiteSpace();
    bool SkipWhiteSpaceNoTab();
    int ReadDelimited(CStr* str, char16_t quote, char16_t delimiter);
    int ReadDelimited(char16_t quote, char16_t delimiter, char16_t** buffer, int32_t* count);
    int SkipField(char16_t quote, char16_t delimiter);
    void CountLinesColumns(char16_t quote, char16_t delimiter, int32_t* lines, int32_t* columns);
    void WriteDelimited(const CStr* str, char16_t quote, char16_t delimiter, bool forceQuotes);
    void WriteDelimited(const char16_t* text, int32_t count, char16_t quote, char16_t delimiter,
                        bool forceQuotes);

    // The spare standard buffer that the next default-constructed stream takes.
    static void* sDefBuffer;

protected:
    // For streams whose memory the subclass installs with SetBuffer or ReplaceBuffer: no buffer
    // at first.
    struct TNoBuffer {};
    explicit TStream(TNoBuffer);
    // Writes what is buffered, then puts `memory` (not owned) in the buffer's place, the stream
    // at its start as after Reset: for a subclass that points the stream at a new block and
    // keeps no position (SetBuffer keeps it).
    void ReplaceBuffer(void* memory, int32_t size);

    // Leaves appending: the length is the current position.
    void EndAppend();
    // Reads the medium into the buffer until data are buffered ahead of the cursor; false at
    // the end (or the limit) of the stream.
    bool FillBuffer();

    uint32_t textType = 0;
    uint16_t encoding = 0;
    uint16_t textParam = 0;
    uint16_t flags = 0;
    uint8_t state = 0; // 0 nothing buffered, 1 reading, 2 writing in place, 3 appending
    bool swapped = false;
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    int32_t bufferPos = 0;
    // Offsets into the buffer: the cursor, the end of valid data and the end of the region
    // that may be written in place; -1 for none.
    int32_t cursor = 0;
    int32_t readEnd = -1;
    int32_t writeEnd = -1;
    int32_t length = -1; // cached length; -1 not known
    int32_t limit = kStreamNoLimit;

private:
    // Runs of typed values keep the cursor in a local while they live.
    friend class TStreamRun;

    void ThrowAtEnd();
    void WriteSlow(int32_t count, const uint8_t* source);
    int32_t ReadLarge(int32_t count, uint8_t* destination);
    uint16_t ReadUInt16Slow();
    uint32_t ReadUInt32Slow();
    void SetPosSlow(int32_t offset, int mode);
    // A place in [0, limit] while nothing is buffered and within the known length (a pass
    // that positions without reading, object after object): only the place moves, and false
    // when the move needs the general way. The buffer's place is a multiple of its size, so a
    // place in the same window keeps it, without a division.
    bool MoveUnbuffered(int64_t to) {
        if (state != 0 || readEnd >= 0 || writeEnd >= 0 || to > length || bufferSize <= 0 ||
            IsClosed())
            return false;
        const auto at = static_cast<int32_t>(to);
        if (at < bufferPos || at - bufferPos >= bufferSize)
            bufferPos = bufferSize * (at / bufferSize);
        cursor = at - bufferPos;
        return true;
    }
    void ReadSexedSlow(int32_t n, int size, void* destination);
    // Reverses the bytes of each of n elements of `size` bytes in place.
    static void ReverseElements(uint8_t* p, int32_t n, int size);
    uint32_t ReadPackedSlow();
    int32_t WritePackedSlow(uint32_t value);
    template <typename T>
    [[gnu::noinline, gnu::cold]] void WriteOrderedSlow(T v) {
        uint8_t b[sizeof v];
        StoreOrdered(b, v);
        WriteSlow(sizeof v, b);
    }

    // A value's bytes in the stream's order (high byte first when swapped).
    template <typename T>
    T LoadOrdered(const uint8_t* p) const {
        return LoadOrdered<T>(p, ReversesValues());
    }
    template <typename T>
    static T LoadOrdered(const uint8_t* p, bool reverse) {
        T v;
        std::memcpy(&v, p, sizeof v);
        // A branch, not a select: the empty statement keeps the compiler from making one,
        // which costs three instructions on every value of either order where a branch in a
        // loop is foreseen.
        if (reverse) {
            v = ByteSwap(v);
            asm("" : "+r"(v));
        }
        return v;
    }
    // Stored as the value's own type (at any alignment), not as bytes: a byte store may alias
    // every field of the stream, so the compiler would reload them all after it.
    template <typename T>
    void StoreOrdered(uint8_t* p, T v) const {
        if (ReversesValues()) v = ByteSwap(v);
        using Unaligned [[gnu::aligned(1)]] = T;
        *reinterpret_cast<Unaligned*>(p) = v;
    }
    // Reads again, after a slow path, the fields that the typed reads' fast paths use, and
    // hands them to an empty statement. A loop of reads then has them at hand on both ways into
    // its next value and keeps them in registers; without it the slow path's call joining the
    // loop makes the compiler load every one of them again at every value. It costs the slow
    // path four loads and changes nothing.
    void KeepReadFields() const { asm("" ::"r"(cursor), "r"(readEnd), "r"(buffer), "r"(swapped)); }
    static uint32_t BigEndian(uint32_t v) {
        return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
    }
    static uint16_t ByteSwap(uint16_t v) { return __builtin_bswap16(v); }
    static uint32_t ByteSwap(uint32_t v) { return __builtin_bswap32(v); }
    static uint64_t ByteSwap(uint64_t v) { return __builtin_bswap64(v); }
    bool SkipWhite(bool noTab, bool keepRecordEnd);
    int ReadField(char16_t quote, char16_t delimiter, char16_t* out, int32_t capacity,
                  int32_t* count, bool* quoted);
};
