// TStream: the byte stream through which values, strings and clusters are read and written.
// A subclass supplies the medium through BSRead, BSWrite, BSEoF and BSSetEoF, always at
// absolute positions. Typed 16- and 32-bit reads and writes follow the stream's byte-order
// setting; packed integers are always most significant byte first.
#pragma once

#include "core/identifier.h"
#include "core/object.h"

#include <cstdint>

constexpr uint32_t kTStreamClassTag = ClassId(408);

// Flag bits of a stream.
constexpr uint16_t kStreamClosed = 0x0001;
constexpr uint16_t kStreamWritable = 0x0002;
constexpr uint16_t kStreamMayGrow = 0x0004;

// Status codes of streams.
constexpr int32_t kStatusStreamNotWritable = static_cast<int32_t>(0x800CC018);
constexpr int32_t kStatusStreamPastEnd = static_cast<int32_t>(0x800CC038);
constexpr int32_t kStatusStreamMayNotGrow = static_cast<int32_t>(0x800CC048);
constexpr int32_t kStatusStreamLimit = static_cast<int32_t>(0x800CC058);
constexpr int32_t kStatusStreamNoPosition = static_cast<int32_t>(0x800CC068);

constexpr int32_t kStreamNoLimit = 0x7FFFFFFF;

class TStream : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    TStream() = default;
    ~TStream() override = default;

    virtual void Flush() {}
    virtual void Close() { flags |= kStreamClosed; }
    // Copies up to count bytes from position; fewer only at the end of the medium.
    virtual int32_t BSRead(int32_t count, int32_t position, void* destination) = 0;
    virtual void BSWrite(int32_t, int32_t, const void*) {}
    virtual int32_t BSEoF() = 0;
    virtual void BSSetEoF(int32_t) {}

    int32_t GetPos() const { return position; }
    // Mode 0 from the start, 1 from the current position, 2 from the end.
    void SetPos(int32_t offset, int mode = 0);
    int32_t EoF() { return BSEoF(); }
    bool EndOfStream() { return position >= EoF(); }
    // Whether n more bytes can be read.
    bool BytesAvailable(int32_t n);
    int32_t SetStreamLimit(int32_t newLimit);
    void SetSex(bool highByteFirst) { swapped = highByteFirst; }
    bool Swapped() const { return swapped; }
    uint16_t StreamFlags() const { return flags; }

    // Exactly count bytes, or an error (0x800CC058 at the limit, else 0x800CC038).
    void Read(int32_t count, void* destination);
    int32_t ReadMax(int32_t count, void* destination);
    // n items of `size` bytes; each item reversed when the stream's order is high byte first.
    void ReadSexed(int32_t n, int size, void* destination);
    uint8_t SlowReadByte();
    uint32_t ReadPackedUInt32();

    void Write(int32_t count, const void* source);
    void SlowWriteByte(uint8_t byte) { Write(1, &byte); }
    // The shortest packed form; answers the bytes written.
    int32_t WritePackedUInt32(uint32_t value);

    TStream& operator>>(int16_t& v);
    TStream& operator>>(uint16_t& v);
    TStream& operator>>(int32_t& v);
    TStream& operator>>(uint32_t& v);
    TStream& operator<<(int16_t v);
    TStream& operator<<(uint16_t v);
    TStream& operator<<(int32_t v);
    TStream& operator<<(uint32_t v);

protected:
    uint16_t flags = 0;
    bool swapped = false;
    int32_t position = 0;
    int32_t limit = kStreamNoLimit;
};
