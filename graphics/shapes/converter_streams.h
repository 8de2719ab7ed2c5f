// Pixel-format converter streams: read-only streams that read the pixel rows of another stream
// and deliver them in another format (depth, channel order, colour space, alpha, row padding).
// A chain is built by wrapping one converter around the next; each is read strictly in sequence
// from position 0, and reading from 0 again restarts the whole chain. A converter takes its
// source straight out of the source's buffer; only a pixel that straddles two source buffers or
// two reads passes through its carry state. The end of the source inside a pixel ends the data
// without that pixel.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>
#include <string>
#include <vector>

class CColorWorld;

namespace Sorvex {
class ICLUT;
}

// Base of the converters: the source with a reference, the restart at position 0 and the
// length, which converters never know.
class TPixelConverterStream : public TStream {
public:
    // A null source throws 0x80041018; `bufferSize` as for TStream (0: 64 KB).
    explicit TPixelConverterStream(TStream* source, int32_t bufferSize = 0);
    ~TPixelConverterStream() override;
    TPixelConverterStream(const TPixelConverterStream&) = delete;
    TPixelConverterStream& operator=(const TPixelConverterStream&) = delete;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    // The largest 32-bit value: the data ends where the source's ends.
    int32_t BSEoF() override { return kStreamNoLimit; }

protected:
    // Clears the carry state for a pass from the start.
    virtual void Restart() = 0;
    // Converts from `in` (`available` source bytes) into `out` (room for `room` bytes); answers
    // the bytes consumed and sets *produced. Answering 0 with nothing produced ends the read.
    virtual int32_t Convert(const uint8_t* in, int32_t available, uint8_t* out, int32_t room,
                            int32_t* produced) = 0;
    // Delivers owed output before new source is taken; answers the bytes written.
    virtual int32_t DeliverOwed(uint8_t* out, int32_t room) = 0;

    TStream* source;
};

// Converters of pixels of a fixed size: `inBytes` source bytes make `outBytes` output bytes.
// With rows (`rowPixels` above 0) each row's `padBytes` source bytes after its last pixel are
// skipped once.
class TFixedPixelConverter : public TPixelConverterStream {
public:
    TFixedPixelConverter(TStream* source, int32_t inBytes, int32_t outBytes,
                         int32_t bufferSize = 0);

protected:
    // Converts n whole pixels.
    virtual void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) = 0;
    int32_t inBytesOf() const { return inBytes; }
    void SetRows(int32_t pixelsPerRow, int32_t pad) {
        rowPixels = pixelsPerRow;
        padBytes = pad;
        pixelsLeft = pixelsPerRow;
    }

private:
    void Restart() override;
    int32_t Convert(const uint8_t* in, int32_t available, uint8_t* out, int32_t room,
                    int32_t* produced) override;
    int32_t DeliverOwed(uint8_t* out, int32_t room) override;
    void PixelDone(int32_t n);

    int32_t inBytes;
    int32_t outBytes;
    int32_t rowPixels = 0;
    int32_t padBytes = 0;
    int32_t pixelsLeft = 0; // in the current row
    int32_t padLeft = 0;    // pad bytes still to skip
    uint8_t carryIn[16] = {};
    int32_t carried = 0;
    uint8_t carryOut[16] = {};
    int32_t owedFrom = 0;
    int32_t owedTo = 0;
};

// Converters that walk their source byte by byte (sub-byte samples, masks, row padding): each
// source byte hands its output to a queue that the reads drain.
class TByteWalkingConverter : public TPixelConverterStream {
public:
    explicit TByteWalkingConverter(TStream* source, int32_t bufferSize = 0)
        : TPixelConverterStream(source, bufferSize) {}

protected:
    virtual void Take(uint8_t byte) = 0;
    virtual void RestartWalk() = 0;
    // Straight into the reader's buffer while it has room, else owed to the next read.
    void Put(uint8_t b) {
        if (room > 0) {
            *direct++ = b;
            --room;
        } else {
            queue.push_back(b);
        }
    }

private:
    void Restart() override;
    int32_t Convert(const uint8_t* in, int32_t available, uint8_t* out, int32_t room,
                    int32_t* produced) override;
    int32_t DeliverOwed(uint8_t* out, int32_t room) override;

    std::vector<uint8_t> queue;
    size_t queueAt = 0;
    uint8_t* direct = nullptr;
    int32_t room = 0;
};

#define VORLANO_CONVERTER_CLASS                                                                    \
public:                                                                                            \
    static TClass sClass;                                                                          \
    TClass* Class() const override { return &sClass; }

class C32To24Cut final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    C32To24Cut(TStream* source, bool dropFirst);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    bool dropFirst;
};

class C24To32AddLast final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    C24To32AddLast(TStream* source, uint8_t fill);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    uint8_t fill;
};

// A gray byte repeated `copies` times, then `extra` bytes unchanged.
class CGray8ToColor8 final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CGray8ToColor8(TStream* source, int32_t copies, int32_t extra);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    int32_t copies;
    int32_t extra;
};

// Gray to the four components of an ink colour: (level × weight) >> 16, level the gray when
// `direct`, else 255 − gray; with `alpha` the alpha byte follows.
class CGray8ToCMYK final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CGray8ToCMYK(TStream* source, bool direct, uint16_t c, uint16_t m, uint16_t y, uint16_t k,
                 bool alpha);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    bool direct;
    uint32_t weights[4];
    bool alpha;
};

// (77 R + 151 G + 29 B) >> 8, then `extra` bytes unchanged.
class CRGB24ToGray8 final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CRGB24ToGray8(TStream* source, int32_t extra);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    int32_t extra;
};

class CCMYK32ToRGB24 final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CCMYK32ToRGB24(TStream* source, int32_t extra);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    int32_t extra;
};

// RGB to CMYK: through the colour world pixel by pixel when there is one, else by the largest
// component (K = 255 − max); alpha mode 0 none, 1 copies the source's last byte, 2 opaque.
class CRGB24ToCMYK final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CRGB24ToCMYK(TStream* source, CColorWorld* world, bool sourceAlpha, int32_t alphaMode);
    ~CRGB24ToCMYK() override;

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    CColorWorld* world;
    bool sourceAlpha;
    int32_t alphaMode;
};

// Three-byte pixels reversed; padded source rows come out packed.
class CRGBtoBGR final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CRGBtoBGR(TStream* source, int32_t rowBytes, int32_t pixelsPerRow);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
};

// Output byte i is the source byte at positions[i].
class C32bppOrderSwapper final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    C32bppOrderSwapper(TStream* source, int32_t p0, int32_t p1, int32_t p2, int32_t p3);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    int32_t positions[4];
};

// 15-bit colour in a little-endian 16-bit value (in bits 1 to 15 unless `topBitUnused`).
class CRGB16ToRGB24 final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CRGB16ToRGB24(TStream* source, bool topBitUnused);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    bool topBitUnused;
};

// The high byte of big-endian 16-bit samples.
class CDepth16To8 final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CDepth16To8(TStream* source, int32_t, int32_t, int32_t);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
};

// Premultiplied colour (alpha first) to straight colour, limited to 255.
class CDivideAlphaOut final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    explicit CDivideAlphaOut(TStream* source);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
};

// Every byte inverted (255 − value): CMYK rows that Adobe programs store inverted come out as
// true CMYK values.
class CCMYK32Inverter final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    explicit CCMYK32Inverter(TStream* source);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
};

// Gray-and-alpha mask pixels (0, 0 or 255) from the alpha byte at `alphaPosition` (-1: none,
// every pixel opaque): alpha 0 takes the transparent value, 255 the opaque one, others the
// partial one; a value other than 0 is an opaque mask pixel.
class CBitmapAlphaMaskGrayAlpha final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    CBitmapAlphaMaskGrayAlpha(TStream* source, int32_t pixelBytes, int32_t alphaPosition,
                              uint8_t transparent, uint8_t partial, uint8_t opaque);

private:
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    int32_t alphaPosition;
    uint8_t values[3];
};

// Packed samples of 1, 2 or 4 bits to one byte each (the value repeated over the byte).
class CDepthTo8 final : public TByteWalkingConverter {
    VORLANO_CONVERTER_CLASS
    CDepthTo8(TStream* source, int32_t depth, int32_t pixelsPerRow, int32_t samplesPerPixel,
              int32_t rowBytes);

private:
    void Take(uint8_t byte) override;
    void RestartWalk() override;
    int32_t depth;
    int32_t rowSamples;
    int32_t padBytes;
    int32_t samplesLeft = 0;
    int32_t padLeft = 0;
};

// Rows of one length to rows of another: shorter source rows are filled with zeros, longer
// ones cut.
class CPadRows final : public TByteWalkingConverter {
    VORLANO_CONVERTER_CLASS
    CPadRows(TStream* source, int32_t sourceRowBytes, int32_t outputRowBytes);

private:
    void Take(uint8_t byte) override;
    void RestartWalk() override { column = 0; }
    int32_t sourceRow;
    int32_t outputRow;
    int32_t column = 0;
};

// One bit per pixel, most significant first, each row starting a new byte: the bits that the
// subclass chooses.
class TMaskBitConverter : public TByteWalkingConverter {
public:
    TMaskBitConverter(TStream* source, int32_t pixelBytes, int32_t pixelsPerRow);

protected:
    virtual bool PixelBit(const uint8_t* pixel) = 0;
    int32_t pixelBytes;

private:
    void Take(uint8_t byte) override;
    void RestartWalk() override;
    int32_t rowPixels;
    uint8_t pixel[16] = {};
    int32_t have = 0;
    int32_t inRow = 0;
    uint8_t bits = 0;
    int32_t bitCount = 0;
};

// A bit of 1 where every byte of the pixel is the key.
class CConvertToMask final : public TMaskBitConverter {
    VORLANO_CONVERTER_CLASS
    CConvertToMask(TStream* source, int32_t pixelBytes, int32_t pixelsPerRow, uint8_t key);

private:
    bool PixelBit(const uint8_t* pixel) override;
    uint8_t key;
};

// A bit of 1 where the value chosen by the pixel's alpha (as for CBitmapAlphaMaskGrayAlpha) is
// not 0.
class CBitmapAlphaMaskBit final : public TMaskBitConverter {
    VORLANO_CONVERTER_CLASS
    CBitmapAlphaMaskBit(TStream* source, int32_t pixelBytes, int32_t alphaPosition,
                        int32_t pixelsPerRow, uint8_t transparent, uint8_t partial,
                        uint8_t opaque);

private:
    bool PixelBit(const uint8_t* pixel) override;
    int32_t alphaPosition;
    uint8_t values[3];
};

// Indexed samples of 1, 2, 4 or 8 bits to the colours of a colour table, as bytes; with alpha
// samples each index is followed by an alpha sample, kept or dropped.
class CCLUTNToDirect final : public TByteWalkingConverter {
    VORLANO_CONVERTER_CLASS
    // A null table throws 0x80041018.
    CCLUTNToDirect(TStream* source, Sorvex::ICLUT* table, int32_t depth, bool alphaSamples,
                   bool keepAlpha, int32_t pixelsPerRow, int32_t rowBytes);
    ~CCLUTNToDirect() override;

    // 8, the output bits per pixel and the code by the table's colour kind ("rgb", "rgba",
    // "g", ...); any may be null; an unknown kind leaves the code alone.
    void GetOutputFormat(int32_t* bitsPerComponent, int32_t* bitsPerPixel, CStr* code);

private:
    void Take(uint8_t byte) override;
    void RestartWalk() override;
    void BuildTable();
    void Sample(uint32_t s);

    Sorvex::ICLUT* table;
    int32_t depth;
    bool alphaSamples;
    bool keepAlpha;
    int32_t rowSamples;
    int32_t padBytes;
    int32_t channels = 0;
    bool built = false;
    std::vector<uint8_t> bytes; // the table's colours, channels bytes per entry
    int32_t samplesLeft = 0;
    int32_t padLeft = 0;
    int32_t inRow = 0; // samples done in the row
};

// Pixels matched through a colour world: the source is laid out in the canonical channel order
// its kind and colour-space code give (premultiplied alpha divided out, capitals complemented
// for CMYK output), matched in runs of at most 4096 pixels, and the output alpha added.
// Alpha arguments: 0 none, 2 premultiplied, any other straight. An unknown source or output
// kind throws 0x8003B018; a null world 0x80041018.
class CColorWorldConverter final : public TFixedPixelConverter {
    VORLANO_CONVERTER_CLASS
    struct TPlan;
    CColorWorldConverter(TStream* source, int32_t sourceKind, int32_t sourceAlpha,
                         int32_t sourceBitsPerPixel, const CStr* sourceCode, int32_t outputKind,
                         int32_t outputAlpha, int32_t outputBitsPerPixel, const CStr* outputCode,
                         CColorWorld* world);
    ~CColorWorldConverter() override;

    // 8, the output bytes per pixel × 8 and the output code; any may be null.
    void GetOutputFormat(int32_t* bitsPerComponent, int32_t* bitsPerPixel, CStr* code);

private:
    CColorWorldConverter(TStream* source, const TPlan& plan, CColorWorld* world);
    void ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) override;
    void ConvertRun(const uint8_t* in, uint8_t* out, int32_t n);

    CColorWorld* world;
    int32_t sourceBytes;
    int32_t sourceLayout;
    int32_t sourceBits;
    int32_t positions[4];
    int32_t channels;
    int32_t sourceAlphaAt;    // in the canonical order, -1 for none
    int32_t sourceAlphaByte;  // in the source pixel, -1 for none
    bool premultiplied;
    bool complement;
    bool rearrange;
    int32_t outputBytes;
    int32_t outputLayout;
    int32_t outputBits;
    int32_t outputAlphaAt;
    bool outputPremultiplied;
    std::string outputCode;
    std::vector<uint8_t> work;
    std::vector<uint8_t> matched;
};

#undef VORLANO_CONVERTER_CLASS
