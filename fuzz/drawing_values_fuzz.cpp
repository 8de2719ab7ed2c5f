// Feeds raw bytes to the readers of the drawing values' stored forms. The first byte picks the
// byte order (bit 0) and the reader (bit 1), the rest is the data:
//   0: a Mac colour table; what reads is read out whole, and as a device-independent table;
//   1: a stored matrix, then points; the matrix maps, inverts, composes and decomposes them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "graphics/values/colour_set.h"
#include "graphics/values/matrix.h"

namespace {

void ReadColourTable(TStream& stream) {
    RColorSet set;
    set.NewFromMacCTab(stream);
    const int16_t entries = set.ColorEntries();
    if (entries < 1 || entries > kMacColorTableMaxEntries) __builtin_trap();
    TSetColor colours[kMacColorTableMaxEntries];
    if (set.GetColors(colours, kMacColorTableMaxEntries, 0) != entries) __builtin_trap();
    TRGBQuad table[kMacColorTableMaxEntries];
    set.Record()->CreateDIBColorTable(table, entries, nullptr);
}

void ReadMatrix(TStream& stream, int32_t size) {
    TSMatrix m;
    m.Read(stream);
    std::vector<TPoint> points;
    for (int32_t left = size - kMatrixStoredBytes; left >= 8 && points.size() < 64; left -= 8) {
        TPoint p;
        stream >> p.x >> p.y;
        points.push_back(p);
    }
    m.TransformPoints(static_cast<int32_t>(points.size()), points.data());
    for (const TPoint& p : points) {
        (void)(p * m);
        (void)(p / m);
        (void)m.DTransform(p.x, p.y);
        (void)m.ScaleOnly(p);
    }
    TSMatrix inverse = m.Invert();
    inverse *= m;
    TSMatrix product;
    product.SetProduct(m, inverse);
    if (!points.empty()) {
        m.Rotate(points[0].x, &points[0]);
        m.Scale(points[0].x, points[0].y, &points[0]);
        m.Skew(points[0].y, points[0].x, &points[0]);
    }
    int32_t angle;
    TPoint scale;
    Fixed skew;
    m.ExtractTransform(&angle, &scale, &skew, false);
    m.ExtractTransform(nullptr, nullptr, nullptr, true);
    if (points.size() >= 6) {
        const TRect rect{points[4].x, points[4].y, points[5].x, points[5].y};
        m.ComputeSimpleMatrix(rect, points.data());
        m.ComputeMatrix(rect, points.data());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    const auto length = static_cast<int32_t>(size - 1);
    TPtrStream stream(data + 1, length);
    stream.SetSex((data[0] & 1) != 0);
    try {
        if (data[0] & 2)
            ReadMatrix(stream, length);
        else
            ReadColourTable(stream);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
