/*
 * Writes an image of the drawing layer into a stream as PNG, JPEG or TIFF. A writer first looks up
 * its MIME type in the shared encoder list, then locks the image's rows behind a pixel iterator
 * and hands that, with a sub-stream, to WriteOffscreen. Failures of the lock or the encoder end up
 * in the image wrapper's status, while the return value counts bytes. The list can be exchanged,
 * but a writer that has already found its encoder keeps it. Objects at the end of the code tie the
 * three writer classes to their format identifiers.
 */
#include "graphics/gdiplus/gdiplus_writers.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/services/class_factory.h"
#include "core/streams/stream_kinds.h"
#include "graphics/writers/colour_reduction.h"
#include "graphics/writers/offscreen_writer.h"
#include "host/graphics/graphics_bitmap.h"

#include <cstring>

namespace Sorvex::Win {

namespace {

constexpr int32_t kEncoderSubStreamLimit = 2147483647;

constexpr TImageEncoder kProgramEncoders[] = {
    {"image/png", kPictureFormatPNG},
    {"image/jpeg", kPictureFormatJPEG},
    {"image/tiff", kPictureFormatTIFF},
};

const TImageEncoder* sEncoders = kProgramEncoders;
int32_t sEncoderCount = static_cast<int32_t>(std::size(kProgramEncoders));

// The pixels of an image as straight ARGB, row after row.
class XImageIterator final : public XBase<TInterfaceList<IOffscreenIterator>> {
public:
    // Keeps a reference to the image, which must outlive the iterator because the destructor
    // unlocks it.
    explicit XImageIterator(HostGraphics::TBitmap& image) : image(image) {}
    ~XImageIterator() override {
        if (locked) image.UnlockBits(&data);
    }
    // The status of the lock of the image's rows.
    HostGraphics::TGraphicsStatus Lock() {
        // The null rectangle asks for the whole image; the destructor gives the rows back only if
        // this lock succeeded.
        const HostGraphics::TGraphicsStatus status = image.LockBits(
            nullptr, HostGraphics::kLockRead, HostGraphics::kPixelFormat32bppARGB, &data);
        locked = status == HostGraphics::TGraphicsStatus::kOk;
        return status;
    }
    int32_t Height() override { return static_cast<int32_t>(data.height); }
    int32_t Width() override { return static_cast<int32_t>(data.width); }
    bool NextPixel(uint32_t* out) override {
        // The product is taken in 64 bits so that large dimensions cannot overflow. An image
        // without pixels returns here, before the divisions by the width.
        const uint64_t total = uint64_t{data.width} * data.height;
        if (next >= total) {
            *out = 0;
            return false;
        }
        const uint64_t y = next / data.width, x = next % data.width;
        std::memcpy(out, data.scan0 + static_cast<ptrdiff_t>(y) * data.stride + 4 * x, 4);
        // The answer tells whether more pixels follow, not whether this one is valid: a 2 by 2
        // image answers true three times, then false together with its fourth pixel.
        return ++next < total;
    }
    void Reset() override { next = 0; }
    IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) override {
        return AcquireOffscreenPalette(this, maximum, exact);
    }

private:
    HostGraphics::TBitmap& image;
    HostGraphics::TBitmapData data;
    bool locked = false;
    uint64_t next = 0;
};

} // namespace

// The list is not copied, so it must stay alive while it is in use. With a null list the count
// passed in is ignored.
const TImageEncoder* ExchangeImageEncoders(const TImageEncoder* encoders, int32_t count,
                                           int32_t* previousCount) {
    const TImageEncoder* before = sEncoders;
    if (previousCount) *previousCount = sEncoderCount;
    sEncoders = encoders ? encoders : kProgramEncoders;
    sEncoderCount = encoders ? count : static_cast<int32_t>(std::size(kProgramEncoders));
    return before;
}

int32_t XGDIPlusWriter::WriteTo(TStream* stream, TGDIPlusImage& image, const TRecord& options) {
    // Only a successful search is remembered; a writer without an encoder searches again at its
    // next call and answers 0.
    if (!found) {
        for (int32_t i = 0; i < sEncoderCount; ++i)
            if (std::strcmp(sEncoders[i].mimeType, mimeType) == 0) {
                encoder = sEncoders[i].format;
                found = true;
                break;
            }
        if (!found) return 0;
    }
    if (!stream || !image.native) {
        image.lastStatus = HostGraphics::TGraphicsStatus::kInvalidParameter;
        return 0;
    }
    TempRef<TSubStream> out;
    // The sub-stream begins at the stream's current position, so its own position at the end is
    // the number of bytes written.
    out.Attach(new TSubStream(stream, false, false, stream->GetPos(), kEncoderSubStreamLimit));
    TempRef<XImageIterator> pixels;
    pixels.Attach(new XImageIterator(*image.native));
    const HostGraphics::TGraphicsStatus locked = pixels->Lock();
    if (locked != HostGraphics::TGraphicsStatus::kOk) {
        image.lastStatus = locked;
        return 0;
    }
    // Only the JPEG encoder takes a parameter, the quality; TIFF is written uncompressed.
    TRecord parameters;
    if (encoder == kPictureFormatJPEG) {
        TempRef<TValue> quality(options.LookupElement(kOptionJPEGQuality, kTypeInt32));
        if (quality) parameters.SetElement(kOptionJPEGQuality, quality.Get(), true);
    }
    try {
        WriteOffscreen(out.Get(), pixels.Get(), encoder, parameters);
    } catch (CException* e) {
        // Exceptions arrive as counted pointers, so this one is released here. One that is not a
        // CErrorException casts to null and counts as a generic error.
        auto* error = dynamic_cast<CErrorException*>(e);
        image.lastStatus = error && error->ErrorCode() == kStatusOutOfMemory
                               ? HostGraphics::TGraphicsStatus::kOutOfMemory
                               : HostGraphics::TGraphicsStatus::kGenericError;
        e->Release();
    }
    return out->GetPos();
}

} // namespace Sorvex::Win

namespace {

TSorvexClassFactoryCreater<Sorvex::Win::XGDIPlusPNGWriter>
    sPNGWriterCreater(Sorvex::kPictureFormatPNG);
TSorvexClassFactoryCreater<Sorvex::Win::XGDIPlusJPEGWriter>
    sJPEGWriterCreater(Sorvex::kPictureFormatJPEG);
TSorvexClassFactoryCreater<Sorvex::Win::XGDIPlusTIFFWriter>
    sTIFFWriterCreater(Sorvex::kPictureFormatTIFF);

} // namespace
