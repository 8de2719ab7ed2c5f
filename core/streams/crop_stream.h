// CCropSteam: a read-only stream of the pixels of a rectangle cut out of an image whose rows
// another stream delivers one after the other. Each cropped row starts on a byte with the
// rectangle's first pixel in its most significant bits. The stream is sequential: reading at
// position 0 starts over.
#pragma once

#include "core/numeric/pp_rectangle.h"
#include "core/kernel/stream.h"
#include "core/kernel/buffer.h"

constexpr uint32_t kCCropSteamClassTag = 0x121842;
constexpr int32_t kCropLargestBitsPerPixel = 64;

class CCropSteam : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // The rectangle is clamped to the image; null crops nothing. No source throws 0x80041018;
    // a pixel size outside 1..64 bits, rows shorter than the width needs, or an image larger
    // than a stream can address throw 0x8003B018.
    CCropSteam(TStream* source, int16_t width, int16_t height, int32_t bitsPerPixel,
               int32_t sourceRowBytes, const Sorvex::TPPRectangle<int16_t>* crop);
    ~CCropSteam() override;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return rowBytes * (bottom - top); }

    int32_t RowBytes() const { return rowBytes; }

private:
    // Sets the source back to its start and the stream to the first row of the rectangle.
    void Restart();
    // Reads and shifts the next cropped row into the row buffer; false when the rows or the
    // source ended.
    bool NextRow();

    TStream* source;
    int32_t sourceRowBytes;
    int16_t left = 0, top = 0, right = 0, bottom = 0;

    int32_t rowsLeft = 0;
    int32_t skipBefore = 0; // from a source row's start to the byte of the left edge
    int leftShift = 0;      // bits of that byte before the left edge
    int32_t takeBytes = 0;  // source bytes that hold a cropped row
    int32_t skipAfter = 0;  // from the end of those to the next source row
    int32_t rowBytes = 0;   // bytes of a cropped row
    TBuffer row;            // the source bytes of the current row, one spare zero byte after
    int32_t rowUsed = 0;    // bytes of the current cropped row delivered
    int32_t delivered = -1; // stream position of the next byte; -1 before the first read
};
