// The memory bitmap: a bitmap whose pixels lie in a buffer stream that its creator fills after
// `Allocate`, with an optional colour table. Made through its class factory under
// CLSID_XMemoryBitmap (no aggregation).
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/strings/str.h"
#include "graphics/shapes/bitmap_interface.h"

#include <cstdint>

class RColorSet;
class TBufferStream;

namespace Sorvex {

// {8F3C62AE-2C9B-11D8-9EDA-000A958A2DE0}
inline constexpr TGUID IID_IMemoryBitmap = {
    0x8F3C62AE, 0x2C9B, 0x11D8, {0x9E, 0xDA, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {99522EA8-2C9B-11D8-9413-000A958A2DE0}
inline constexpr TGUID CLSID_XMemoryBitmap = {
    0x99522EA8, 0x2C9B, 0x11D8, {0x94, 0x13, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IMemoryBitmap : public IVLUnknown {
public:
    // Sets size and format and replaces the pixel memory, whose address it answers (the caller
    // fills it). A kind outside 1 to 9 whose bits per pixel must be computed, or a memory of
    // 2^31 bytes or more, throws 0x8003B018.
    virtual void* Allocate(int32_t width, int32_t height, const TPixelFormat* format,
                           int32_t rowBytes) = 0;
    // Keeps the table's ICLUT (missing: ThrowMissingInterface).
    virtual void SetColorTable(IVLUnknown* table) = 0;
    // Keeps a QuickDraw colour table read from the stream.
    virtual void ReadColorTable(TStream* stream) = 0;
    virtual void SetColorSet(const RColorSet& colors) = 0;
    virtual void SetColorMatched(bool matched) = 0;

protected:
    ~IMemoryBitmap() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMemoryBitmap>) {
    return IID_IMemoryBitmap;
}

// Components of a pixel of `kind` without alpha, 0 for a kind outside 1 to 9.
int32_t ComponentsOfKind(int32_t kind);

class XMemoryBitmap final : public XBase<TInterfaceList<IMemoryBitmap, IBitmap>> {
public:
    XMemoryBitmap() = default;
    ~XMemoryBitmap() override;

    // IMemoryBitmap
    void* Allocate(int32_t width, int32_t height, const TPixelFormat* format,
                   int32_t rowBytes) override;
    void SetColorTable(IVLUnknown* table) override;
    void ReadColorTable(TStream* stream) override;
    void SetColorSet(const RColorSet& colors) override;
    void SetColorMatched(bool matched) override;

    // IBitmap: every query but the sizes, the resolution, the class, the native access, the
    // opacity and the writing throws 0x80041018 before `Allocate`.
    bool GetPixelFormat(TPixelFormat* out) override;
    int32_t Width() override { return width; }
    int32_t Height() override { return height; }
    int32_t RowBytes() override { return rowBytes; }
    IVLUnknown* AcquireColorTable(const TGUID& iid) override;
    int32_t GetResolution(float*, float*) override { return kResolutionUnknown; }
    bool IsColorMatched() override;
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID& iid) override;
    bool IsOpaque() override { return alphaMode == 0; }
    bool CanWriteAs(const TGUID&) override { return false; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 0; }

private:
    void RequireAllocated() const;
    void KeepTable(ICLUT* table); // takes over the reference

    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t kind = 0;
    int32_t alphaMode = 0;
    int32_t bitsPerComponent = 0;
    int32_t bitsPerPixel = 0;
    CStr code;
    ICLUT* table = nullptr;
    bool colorMatched = false;
    TBufferStream* pixels = nullptr;
};

} // namespace Sorvex
