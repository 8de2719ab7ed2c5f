// The writers of the focus layer's images: an offscreen world that holds an image of the
// drawing layer asks the class-factory service for the writer registered under a picture
// format's identifier (PNG, JPEG, TIFF) and has it write the image. Each writer finds its
// encoder by MIME type among the image encoders (the pixel writers of WriteOffscreen) once, and
// never throws for an encoder's failure: the status is left in the image wrapper and the bytes
// written so far are answered.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interface_impl.h"
#include "host/graphics/graphics_status.h"

#include <cstdint>

class TRecord;
class TStream;

namespace HostGraphics {
class TBitmap;
}

namespace Sorvex::Win {

// {E0FBB525-4406-4468-9889-C360B66586D3}
inline constexpr TGUID IID_IGDIPlusWriteToImplementer = {
    0xE0FBB525, 0x4406, 0x4468, {0x98, 0x89, 0xC3, 0x60, 0xB6, 0x65, 0x86, 0xD3}};

// An image of the drawing layer with the status of the last call made on it.
struct TGDIPlusImage {
    HostGraphics::TBitmap* native = nullptr;
    HostGraphics::TGraphicsStatus lastStatus = HostGraphics::TGraphicsStatus::kOk;
};

class IGDIPlusWriteToImplementer : public IVLUnknown {
public:
    // Writes the image into the stream from its position; answers the bytes written.
    virtual int32_t WriteTo(TStream* stream, TGDIPlusImage& image, const TRecord& options) = 0;

protected:
    ~IGDIPlusWriteToImplementer() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IGDIPlusWriteToImplementer>) {
    return IID_IGDIPlusWriteToImplementer;
}

// An image encoder: its MIME type and the picture format it writes (its class identifier).
struct TImageEncoder {
    const char* mimeType;
    TGUID format;
};

// Puts a list of encoders (with its length) in place of the one in use and answers that one;
// a null list restores the program's own (PNG, JPEG and TIFF). For tests.
const TImageEncoder* ExchangeImageEncoders(const TImageEncoder* encoders, int32_t count,
                                           int32_t* previousCount);

class XGDIPlusWriter : public XBase<TInterfaceList<IGDIPlusWriteToImplementer>> {
public:
    int32_t WriteTo(TStream* stream, TGDIPlusImage& image, const TRecord& options) override;

protected:
    explicit XGDIPlusWriter(const char* mime) : mimeType(mime) {}

private:
    const char* mimeType;
    TGUID encoder = {};
    bool found = false;
};

class XGDIPlusPNGWriter final : public XGDIPlusWriter {
public:
    XGDIPlusPNGWriter() : XGDIPlusWriter("image/png") {}
};

class XGDIPlusJPEGWriter final : public XGDIPlusWriter {
public:
    XGDIPlusJPEGWriter() : XGDIPlusWriter("image/jpeg") {}
};

class XGDIPlusTIFFWriter final : public XGDIPlusWriter {
public:
    XGDIPlusTIFFWriter() : XGDIPlusWriter("image/tiff") {}
};

} // namespace Sorvex::Win
