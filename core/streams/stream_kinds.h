// The small stream kinds over memory and over other streams: THandleStream (the bytes behind a
// THandle), TBufferStream (an own fixed buffer), TSubStream (a byte range of another stream) and
// TTextStream (another stream read with its line ends converted).
#pragma once

#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"

constexpr uint32_t kTBufferStreamClassTag = 0xC9842;
constexpr uint32_t kTHandleStreamClassTag = 0xCD842;
constexpr uint32_t kTSubStreamClassTag = 0xE6842;
constexpr uint32_t kTTextStreamClassTag = 0xE7842;

// Reads and writes the bytes at a handle's cursor; never grows. The handle's block must
// outlive the stream.
class THandleStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    THandleStream(const THandle& handle, int32_t length, bool writable);
    ~THandleStream() override;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override { return dataLength; }

private:
    THandle handle;
    int32_t dataLength;
};

// A stream of exactly `size` bytes held in its own buffer, read and overwritten in place.
class TBufferStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    TBufferStream(int32_t size, bool writable);
    ~TBufferStream() override;

    // The buffer, and the stream's length in *length when given.
    void* Buffer(int32_t* length);
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return bufferSize; }
};

// Closes a stream (null: nothing) where an exception cannot be passed on, as in a destructor.
void CloseQuietly(TStream* stream);

// A window onto bytes start .. start + length of a parent stream. The parent is not counted;
// with releaseParent it is released when the sub-stream closes.
class TSubStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    TSubStream(TStream* parent, bool releaseParent, bool unused, int32_t start, int32_t length);
    ~TSubStream() override;

    // Cuts length at the parent's end; a start beyond the parent's end throws 0x800CC038.
    void SetSubRange(int32_t start, int32_t length);
    void Flush() override;
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override { return subLength; }

private:
    TStream* parent;
    int32_t start = 0;
    int32_t subLength = 0;
    bool releaseParent;
};

// Line-end modes of text streams: what becomes of CR and LF.
constexpr uint8_t kLineEndsCR = 0;       // CR, LF and CR LF each give one CR
constexpr uint8_t kLineEndsDropLF = 1;   // CR gives CR, LF is dropped
constexpr uint8_t kLineEndsDropCR = 2;   // LF gives CR, CR is dropped
constexpr uint8_t kLineEndsCRLFOnly = 3; // only CR LF (after any CRs) gives CR

// A read-only view of another stream with its line ends converted to CR.
class TTextStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    TTextStream(TStream* source, uint8_t lineEndMode, uint16_t flags);
    ~TTextStream() override;

    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override;

private:
    // The next converted character; false at the end of the source.
    bool NextChar(char16_t* out);
    bool RawChar(char16_t* out);
    bool PeekRaw(char16_t* out);
    // The converted character before the source's position, stepping back over it by the same
    // rules; false at the start of the source.
    bool PrevChar(char16_t* out);
    bool RawCharBack(char16_t* out);
    bool PeekRawBack(char16_t* out);
    // Steps back over the raw characters before the position while they are c.
    void SkipBackWhile(char16_t c);
    // Two-byte characters when the encoding is UTF-16.
    int32_t UnitSize() const { return encoding == kEncodingUnicode ? 2 : 1; }

    TStream* source;
    int32_t textPos = 0;
    uint8_t lineEndMode;
};
