// The LZW coder and decoder of TIFF compression scheme 5: codes of 9 to 12 bits packed most
// significant bit first, 256 clears the table, 257 ends the data, and the code width grows one
// code early. The TIFF writer codes image strips with it; the document storage packs item data
// with it. Each call codes a whole block: the coder pushes everything through its output callback
// before Init returns, the decoder pulls its input through a callback into the caller's buffer.
#pragma once

#include <cstdint>

// Receives `count` coded bytes.
using TLZWOutputProc = void (*)(const char* buffer, int count, void* context);
// Reads exactly `count` coded bytes into `buffer`; answers the count (a failure throws).
using TLZWInputProc = int (*)(void* buffer, int count, void* context);

constexpr uint32_t kLZWCorruptData = 0x800EA018; // damaged coded data

struct TLZWCoderEntry;
struct TLZWDecoderEntry;

class TLZWCodec {
public:
    static constexpr int kOutputBlock = 2040; // bytes handed to the callback at a time

    TLZWCodec() = default;
    TLZWCodec(const TLZWCodec&) = delete;
    TLZWCodec& operator=(const TLZWCodec&) = delete;
    ~TLZWCodec() { Free(); }

    // Codes `length` bytes completely (none: only the clear and end codes); all output has been
    // handed to the callback when it returns.
    TLZWCodec* Init(const void* data, int32_t length, TLZWOutputProc output, void* context);
    // Returns the shared tables or frees private ones; harmless twice.
    void Free();

private:
    void TakeTables();
    void ResetTable();
    void PutCode(uint32_t code);
    void PutByte(uint8_t byte);
    void FlushOutput();

    TLZWCoderEntry* table = nullptr;
    char* outBuffer = nullptr;
    bool shared = false;
    int outCount = 0;
    TLZWOutputProc output = nullptr;
    void* context = nullptr;
    uint32_t bits = 0; // pending bits, at the bottom
    int bitCount = 0;  // 0..7 between codes
    int width = 9;
    uint32_t nextCode = 258;
    uint32_t threshold = 512;
};

class TLZWDecoder {
public:
    static constexpr int kInputBlock = 12384; // coded bytes fetched at a time

    TLZWDecoder() = default;
    TLZWDecoder(const TLZWDecoder&) = delete;
    TLZWDecoder& operator=(const TLZWDecoder&) = delete;
    ~TLZWDecoder() { Free(); }

    // Decodes `codedCount` bytes, fetched through `input`, into `output`, which holds
    // `outputSize` bytes. Damaged data throws kLZWCorruptData: a first code other than the
    // clear code, a literal after a clear code above 255, a code beyond the next free entry, a
    // table full without a clear, coded bytes ending before the end code, or a result that
    // would not fit the buffer. The tables are given back before any error leaves.
    TLZWDecoder* Init(int32_t codedCount, TLZWInputProc input, void* context, void* output,
                      int32_t outputSize);
    // The bytes written by the last Init.
    int32_t Written() const { return written; }
    void Free();

private:
    void TakeTables();
    void Decode();
    uint32_t GetCode();
    void Refill();

    TLZWDecoderEntry* table = nullptr;
    uint8_t* inBuffer = nullptr;
    bool shared = false;
    TLZWInputProc input = nullptr;
    void* context = nullptr;
    const uint8_t* inPos = nullptr;
    const uint8_t* inEnd = nullptr;
    int32_t notFetched = 0; // coded bytes still to fetch through the callback
    uint64_t bits = 0;      // unread bits, at the bottom
    int bitCount = 0;
    int width = 9;
    uint8_t* out = nullptr;
    uint8_t* outStart = nullptr;
    uint8_t* outEnd = nullptr;
    int32_t written = 0;
};
