// Read-side filter streams that encode the bytes of a source stream on the fly, in the forms of
// the PostScript language's RunLengthDecode and ASCII85Decode filters: reading the filter reads
// and encodes its source. They never write; reading again from position 0 starts over.
#pragma once

#include "core/kernel/stream.h"

// What both encoders share: the source (one reference), the end marker switch, and a window
// of source bytes taken from the source's buffer.
class TEncoderStream : public TStream {
public:
    ~TEncoderStream() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return kStreamNoLimit; }

protected:
    TEncoderStream(TStream* source, bool writeEndMarker);
    // Sets the encoder back to its start.
    virtual void Restart() = 0;
    // Delivers up to count encoded bytes; fewer only at the end.
    virtual int32_t Encode(int32_t count, uint8_t* destination) = 0;

    // The next source byte, or -1 at the end of the source.
    int NextSourceByte() {
        if (windowUsed < windowLength) return window[windowUsed++];
        return RefillWindow();
    }
    // Gives the last byte taken back to the source.
    void UngetSourceByte() { --windowUsed; }
    // Moves the source over the bytes taken from the window.
    void CommitWindow();

    TStream* source;
    bool writeEndMarker;

private:
    int RefillWindow();

    const uint8_t* window = nullptr;
    int32_t windowLength = 0;
    int32_t windowUsed = 0;
};

class TRunlengthEncoder final : public TEncoderStream {
public:
    TRunlengthEncoder(TStream* source, bool writeEndMarker);
    ~TRunlengthEncoder() override;

private:
    void Restart() override;
    int32_t Encode(int32_t count, uint8_t* destination) override;
    // Scans the next run or literal block into the block buffer; false at the end of the data.
    bool ScanBlock();

    enum class TStage : uint8_t { kFill, kDeliver, kEndMarker, kFinished };
    static constexpr int32_t kLongestBlock = 128;

    TStage stage = TStage::kFill;
    int carried = -1; // a byte taken from the end of a literal block, to begin the next run
    uint8_t block[1 + kLongestBlock];
    int32_t blockLength = 0;
    int32_t delivered = 0;
};

class TAscii85Encoder final : public TEncoderStream {
public:
    TAscii85Encoder(TStream* source, bool writeEndMarker);
    ~TAscii85Encoder() override;

private:
    void Restart() override;
    int32_t Encode(int32_t count, uint8_t* destination) override;
    // Encodes what comes next into the pending output; false when nothing is left.
    bool EncodeNext();
    void EncodeGroup(uint32_t group, int32_t characters);

    enum class TStage : uint8_t { kEncoding, kSourceEnded, kFinished };

    TStage stage = TStage::kEncoding;
    bool lastGroupZero = false; // an all-zero group waits: z, or !!!!! when the data end there
    uint8_t pending[8];
    int32_t pendingLength = 0;
    int32_t delivered = 0;
};
