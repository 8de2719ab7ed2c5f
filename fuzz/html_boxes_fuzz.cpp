// The drawing exporter's inputs from other components: the visible area, offset and
// transformation elements of the translate message, a drawing rectangle and a dash list (a
// 16-bit count and 32-bit lengths), brought through the mapping, clamped to pixels and cut into
// a bordered box's dashed strips. None may crash, hang or grow without bound.
#include "core/kernel/exception.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/exporters/draw_export_geometry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kHeadBytes = 8 + 4 + kMatrixStoredBytes + 16 + 2;

template <typename T>
T Take(const uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

} // namespace

// The strips of a bordered box, as the box writes them.
class TCSSBoxesTestAccess {
public:
    static size_t StripCount(TCSSBoxWithBorders* box) { return box->BorderStrips().size(); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeadBytes) return 0;
    const uint8_t* at = data;
    TDrawExportArea area;
    area.ReadArea(at, 8);
    at += 8;
    area.ReadOffset(at, 4);
    at += 4;
    area.ReadTransformation(at, kMatrixStoredBytes);
    at += kMatrixStoredBytes;
    TRect shape;
    shape.left = Take<int32_t>(at);
    shape.top = Take<int32_t>(at);
    shape.right = Take<int32_t>(at);
    shape.bottom = Take<int32_t>(at);
    const auto count = Take<uint16_t>(at);
    // The list's count is checked against the lengths it really has.
    const size_t have = (size - kHeadBytes) / sizeof(int32_t);
    std::vector<Fixed> lengths;
    if (count > 0 && count <= have) {
        lengths.resize(count);
        std::memcpy(lengths.data(), at, count * sizeof(int32_t));
    }

    const TPixelRect outer = PixelRectOutward(area.Map(shape));
    TPixelRect inner = PixelRectOf(area.Map(shape));
    inner.Inset(1, 2);
    const TPoint factor = area.transformation.DTransform(kFixedOne, kFixedOne);
    const std::vector<int16_t> horizontal = DashPixels(lengths, factor.x);
    const std::vector<int16_t> vertical = DashPixels(lengths, factor.y);
    const bool dashed = !horizontal.empty() && horizontal.size() == vertical.size();

    auto* box = new TCSSBoxWithBorders(
        outer, outer, inner, 0x80FF0000u, 0xFF00FF00u, nullptr, nullptr, &area.transformation,
        dashed ? horizontal.data() : nullptr, dashed ? vertical.data() : nullptr,
        dashed ? static_cast<int32_t>(horizontal.size()) : 0, 1.0);
    try {
        TCSSBoxesTestAccess::StripCount(box);
    } catch (CException* e) {
        e->Release();
    }
    box->Release();
    return 0;
}
