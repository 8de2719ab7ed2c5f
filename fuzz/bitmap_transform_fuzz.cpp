// Feeds matrices (every complexity class, perspective entries included), source and destination
// bounds, origins, pixel depths, plane counts and row orders to TransformPixelMap, with buffers
// that hold exactly the bounds' rows; every region handed back must lie within the destination's
// bounds. Then draws a small DIB of the input's depth and pixels through the same matrix onto a
// surface with DrawTransformedDIB. Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/bitmap_transformation.h"
#include "graphics/values/matrix.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Longest side of a generated map, in pixels, which bounds both the buffers and how much input
// they use up.
constexpr int32_t kMostSide = 64;

// Hands out the input front to back. Once it is exhausted each read gives zero, so inputs of every
// length, even empty, make a complete run.
struct TReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t Next32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | (at < size ? data[at++] : 0);
        return v;
    }
    uint8_t Next8() { return at < size ? data[at++] : 0; }
    // Takes the low 16 bits as a signed number; the remainder keeps the sign, giving -1999 to
    // 1999. 0x8000 is -32768 and becomes -768.
    int32_t Coordinate() { return static_cast<int16_t>(Next32() & 0xFFFF) % 2000; }
    // Zero is possible, so maps without width or height occur too.
    int32_t Side() { return Next8() % (kMostSide + 1); }
};

const int32_t kDepths[] = {1, 2, 4, 8, 16, 24, 32, 40, 12, 0, 3};

struct TMapBuffer {
    std::vector<uint8_t> bytes;
    TPixelMapDesc desc;
    void Make(TReader& in, int32_t depth) {
        const int32_t left = in.Coordinate(), top = in.Coordinate();
        const int32_t width = in.Side(), height = in.Side();
        // Depth 0 would give rows of no bytes, so the buffer is sized as for 8 bits;
        // TransformPixelMap still receives the 0.
        const int32_t usedDepth = depth > 0 ? depth : 8;
        // Rounds the row up to whole bytes, then adds 0 to 3 bytes of padding: width 5 at depth 12
        // is 60 bits, so 8 bytes plus padding.
        desc.rowBytes = (width * usedDepth + 7) / 8 + (in.Next8() & 3);
        // The extra byte keeps the vector from being empty when a side is zero, so base points at
        // real storage.
        bytes.assign(size_t(desc.rowBytes) * size_t(height) + 1, 0);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = in.Next8();
        desc.base = bytes.data();
        desc.originX = desc.left = left;
        desc.originY = desc.top = top;
        desc.right = left + width;
        desc.bottom = top + height;
    }
};

// The order of the reads is the input format: moving or adding one changes what every later byte
// means for saved inputs.
void Run(const uint8_t* data, size_t size) {
    TReader in{data, size};
    TSMatrix m;
    m.a = static_cast<Fixed>(in.Next32());
    m.b = static_cast<Fixed>(in.Next32());
    m.c = static_cast<Fixed>(in.Next32());
    m.d = static_cast<Fixed>(in.Next32());
    m.tx = static_cast<Fixed>(in.Next32());
    m.ty = static_cast<Fixed>(in.Next32());
    const uint8_t flags = in.Next8();
    if (flags & 1) {
        m.u = static_cast<Frc>(in.Next32());
        m.v = static_cast<Frc>(in.Next32());
    }
    // The class comes from the flags, not from the entries, so the two may disagree. Flags 0x11
    // reads u and v, gives class 8 % 6 = 2 and sets topDown, whose bit is shared with the class.
    m.complexity = static_cast<int16_t>((flags >> 1) % 6);
    const int32_t depth = kDepths[in.Next8() % (sizeof kDepths / sizeof kDepths[0])];
    const int32_t planes = in.Next8() % 3;
    const bool topDown = flags & 0x10;
    TMapBuffer source, target;
    source.Make(in, depth);
    target.Make(in, depth);
    // Clears the fill that Make took from the input; those bytes stay consumed.
    std::memset(target.bytes.data(), 0, target.bytes.size());
    HostGraphics::TRegion* written = nullptr;
    TransformPixelMap(source.desc, target.desc, m, depth, planes, &written, topDown);
    if (written) {
        // The region is owned here and deleted at the end of the block. One that is returned must
        // also not be empty.
        std::unique_ptr<HostGraphics::TRegion> held(written);
        const HostGraphics::TRect b = held->Bounds();
        if (held->IsEmpty() || b.x < target.desc.left || b.y < target.desc.top ||
            b.x + b.width > target.desc.right || b.y + b.height > target.desc.bottom)
            std::abort();
    }

    // The same matrix drawing a DIB onto a surface.
    static const uint16_t kDIBDepths[] = {1, 4, 8, 16, 24, 32, 2};
    const uint16_t dibDepth = kDIBDepths[in.Next8() % 7];
    const int32_t width = 1 + in.Next8() % 24, height = 1 + in.Next8() % 24;
    const bool dibTopDown = in.Next8() & 1;
    // Room for 256 colours of four bytes, which covers any biClrUsed, at most 255.
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * 4);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    // A negative height marks a DIB whose first row is the top one.
    h.biHeight = dibTopDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = dibDepth;
    h.biClrUsed = in.Next8();
    std::memcpy(dib.data(), &h, sizeof h);
    for (size_t i = sizeof h; i < dib.size(); ++i)
        dib[i] = in.Next8();
    // DIB rows are padded to four bytes: width 5 at 24 bits is 120 bits, stored in 16 bytes.
    std::vector<uint8_t> bits(size_t((width * dibDepth + 31) / 32 * 4) * size_t(height));
    for (uint8_t& b : bits)
        b = in.Next8();
    HostGraphics::TGraphicsStatus status;
    HostGraphics::TDeviceContext context;
    context.surface =
        HostGraphics::TBitmap::Create(40, 30, HostGraphics::kPixelFormat32bppARGB, &status);
    context.originX = static_cast<int8_t>(in.Next8()) % 20;
    context.originY = static_cast<int8_t>(in.Next8()) % 20;
    const TDIBRect from{in.Coordinate() % 50, in.Coordinate() % 50, 0, 0};
    // May reach outside the DIB, which is at most 24 pixels a side.
    const TDIBRect sourceRect{from.left, from.top, from.left + in.Side(), from.top + in.Side()};
    // Right and bottom are drawn independently of left and top, so the rectangle can be inverted.
    const TDIBRect destination{in.Coordinate() % 60, in.Coordinate() % 60,
                               in.Coordinate() % 60 + 30, in.Coordinate() % 60 + 30};
    DrawTransformedDIB(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), bits.data(), &context,
                       sourceRect, destination, m, 0xCC0020);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
