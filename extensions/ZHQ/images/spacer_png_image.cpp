/*
 * Static initialisation hands WriteColorImageFile to the style sheets, so it must be linked in for
 * them to use it. Each call builds a one-colour picture, which the PNG writer reads as both pixel
 * source and palette.
 */
#include "extensions/ZHQ/images/spacer_png_image.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "extensions/ZHQ/writer/css_style_sheets.h"
#include "graphics/writers/png_writer.h"
#include "transfer/files/file_spec.h"

namespace {

// The style sheets write their colour images with this module's tiles.
[[maybe_unused]] const bool sColorImageWriterInstalled =
    (SetHTMLColorImageWriter(&WriteColorImageFile), true);

} // namespace

XSpacerPNGImage::XSpacerPNGImage(uint32_t colour, int32_t width, int32_t height)
    : colour(colour), width(width < 0 ? 0 : width), height(height < 0 ? 0 : height) {}

// The answer tells whether more pixels follow, so the last one comes with false: in a 64 x 64
// tile, call 4096 still fills `out`. Later calls leave `out` alone until Reset.
bool XSpacerPNGImage::NextPixel(uint32_t* out) {
    const int64_t total = int64_t{width} * height;
    if (counter >= total) return false;
    if (out) *out = colour;
    ++counter;
    return counter < total;
}

Sorvex::IOffscreenCLUT* XSpacerPNGImage::AcquirePalette(int32_t, bool) {
    // The caller gets its own reference, although the palette is this same object.
    AddRef();
    return this;
}

void WriteColorImageFile(const TFileSpec& target, uint32_t colour) {
    TFileSpec file = target;
    TempRef<TStream> stream;
    stream.Attach(file.Create(true, kPermReadWriteOnly));
    if (!stream) ThrowError(kStatusMissing);
    TempRef<XSpacerPNGImage> image;
    image.Attach(new XSpacerPNGImage(colour, kColorImageSide, kColorImageSide));
    try {
        Sorvex::WritePNG(stream.Get(), image.Get(), Sorvex::kPNGLibraryLevel);
    } catch (...) {
        // A half-written tile is not left behind.
        static_cast<TFileStream*>(stream.Get())->SetDeleteFile(true);
        try {
            stream->Close();
        } catch (CException* e) {
            // Dropped so that the rethrow below reports the first error.
            e->Release();
        }
        throw;
    }
    stream->Close();
}
