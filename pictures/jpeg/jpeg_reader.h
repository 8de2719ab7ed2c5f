// CSorvexJPEGReader: the small reader with which the device drawing focus draws JPEG shapes and
// the shape geometry measures them. It draws a picture in stripes of under 32 KB, each a bitmap
// shape of its own, through one reusable stripe buffer, so that large pictures never need a
// full-size buffer. CSorvexJPEGWriter holds a libjpeg compressor set up over a stream.
#pragma once

#include "core/kernel/buffer.h"
#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "pictures/jpeg/jpeg_library.h"

#include <cstdint>

class CView;
class IFocus;
class TStream;

namespace Sorvex {

class XJPEGBitmap;

constexpr uint32_t kCSorvexJPEGReaderClassTag = 0x11C842;
constexpr uint32_t kCSorvexJPEGWriterClassTag = 0x11D042;

// A stripe stays under this many bytes; a row longer than that is a stripe of its own.
constexpr int32_t kJPEGStripeBytes = 0x7FFF;
// Pixel formats of the stripe bitmaps.
constexpr int32_t kStripeFormatGray = 10;
constexpr int32_t kStripeFormatRGB = 0x0601;
constexpr int32_t kStripeFormatCMYK = 2;

// Reader state bits.
constexpr uint16_t kJPEGReaderSetUp = 0x01;
constexpr uint16_t kJPEGReaderHasBitmap = 0x04;

class CSorvexJPEGReader : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSorvexJPEGReader(const CObject* owner);
    ~CSorvexJPEGReader() override;

    void Setup();
    // Reads the header of the picture in `stream` (the same stream again does nothing).
    void SetJPEGStream(TStream* stream);
    // The picture's size in 16.16; unchanged without a picture.
    void JPEGSize(TPoint* size);
    // Draws the picture with its top-left corner at `where` ((0, 0) when null); nothing on a
    // printing focus.
    void Draw(TPoint* where, IFocus* focus, uint16_t options);
    // Draws stripe `stripe` (from 0) and moves `where` below it; false when no rows follow.
    bool DrawStripe(int32_t stripe, TPoint* where, IFocus* focus, uint16_t options);

    // Rows per stripe of the current picture.
    int32_t RowsPerStripe() const;
    XJPEGBitmap* Bitmap() const { return bitmap; }

private:
    int32_t StripeRowBytes() const;

    TBuffer stripe;
    uint16_t state = 0;
    XJPEGBitmap* bitmap = nullptr;
};

// Writer state bits.
constexpr uint16_t kJPEGWriterSetUp = 0x01;
constexpr uint16_t kJPEGWriterCreated = 0x02;

class CSorvexJPEGWriter : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSorvexJPEGWriter(const CObject* owner);
    ~CSorvexJPEGWriter() override;

    // Once: creates the compressor and installs the error and destination managers.
    void Setup();
    // Sets the writer up over the stream; JPEG files are written by the graphics back end, so
    // nothing is written here.
    void WriteDataToStream(TStream* stream, CView* view, int16_t options, TPoint* where,
                           uint16_t flags);
    uint16_t State() const { return state; }

    // The destination manager: libjpeg's record first, then the stream written through its
    // write buffer.
    struct TDestination {
        jpeg_destination_mgr base;
        TStream* stream = nullptr;
        int32_t given = 0; // bytes of the stream's write buffer handed to libjpeg
    };

private:
    uint16_t state = 0;
    jpeg_compress_struct compressor{};
    JPEGLibrary::TErrorManager error{};
    TDestination destination;
};

} // namespace Sorvex
