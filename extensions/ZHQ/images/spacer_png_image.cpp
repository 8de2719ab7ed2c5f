#include "extensions/ZHQ/images/spacer_png_image.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "graphics/writers/png_writer.h"
#include "transfer/files/file_spec.h"

#include <cstdio>

XSpacerPNGImage::XSpacerPNGImage(uint32_t colour, int32_t width, int32_t height)
    : colour(colour), width(width < 0 ? 0 : width), height(height < 0 ? 0 : height) {}

bool XSpacerPNGImage::NextPixel(uint32_t* out) {
    const int64_t total = int64_t{width} * height;
    if (counter >= total) return false;
    if (out) *out = colour;
    ++counter;
    return counter < total;
}

Sorvex::IOffscreenCLUT* XSpacerPNGImage::AcquirePalette(int32_t, bool) {
    AddRef();
    return this;
}

std::string ColorImageFileName(uint32_t colour) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.png", static_cast<unsigned>(colour));
    return name;
}

void WriteColorImageFile(const TDirSpec& folder, uint32_t colour) {
    TFileSpec file;
    file.Set(folder, CStr(ColorImageFileName(colour).c_str()));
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
            e->Release();
        }
        throw;
    }
    stream->Close();
}
