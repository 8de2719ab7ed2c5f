/*
 * Checks that points and rectangles survive being carried in a TValue, through conversion,
 * addition, streaming and byte swapping, and that the class list describes their fields. ValueOf
 * packs a structure into a value and DataOf copies one out again, so most cases run from one to
 * the other with an operation between them. TPoint and TRect hold 16.16 fixed-point coordinates,
 * written here with F, while the integer types hold whole numbers; the conversions between the two
 * are where rounding matters.
 */
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/kernel_fixture.h"

#include <cstring>
#include <vector>

namespace {

class GeometryValuesTest : public KernelTest {};

// Scales to 16.16: F(1.25) is 81920, or 0x00014000. The cast drops what lies below 1/65536, so
// F(1.4) is 91750 and not 91750.4.
constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// The size travels as an int16_t, so T has to stay below 32768 bytes.
template <class T>
TValue ValueOf(uint32_t type, const T& data) {
    return TValue(type, &data, static_cast<int16_t>(sizeof(T)), false);
}

// Takes the payload as the address of the data. That suits the structures here but not
// kTypeIntPoint, whose two coordinates sit in the payload word itself.
template <class T>
T DataOf(const TValue* v) {
    T out{};
    EXPECT_GE(v->size, static_cast<int16_t>(sizeof(T)));
    std::memcpy(&out, reinterpret_cast<const void*>(v->payload), sizeof(T));
    return out;
}

TEST_F(GeometryValuesTest, StructureRecordsListTheFieldsInOrder) {
    // One fieldType is enough for a case because the fields of each structure share a type. The
    // sizes follow from it: two Fixed make 8 bytes, four make 16, and four int16_t make 8.
    struct Case {
        uint32_t tag;
        int16_t size;
        std::vector<uint32_t> fields;
        uint32_t fieldType;
    } const cases[] = {
        {kTypePoint, 8, {0x74015, 0x74025}, kTypeFixed},
        {kTypeRect, 16, {0x74815, 0x74825, 0x74835, 0x74845}, kTypeFixed},
        {kTypeIntRect, 8, {0x8C815, 0x8C825, 0x8C835, 0x8C845}, kTypeInt16},
    };
    for (const auto& c : cases) {
        const int32_t index = gClassList->IndexOf(c.tag);
        ASSERT_NE(index, 0) << std::hex << c.tag;
        EXPECT_EQ(gClassList->InstanceSize(index), c.size);
        const TClassRecord* r = gClassList->Record(index);
        ASSERT_EQ(r->fields.size(), c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(r->fields[i].fieldTag, c.fields[i]);
            EXPECT_EQ(r->fields[i].typeId, c.fieldType);
        }
    }
}

TEST_F(GeometryValuesTest, ConvertersBetweenRectangleTypes) {
    TValue win = ValueOf(kTypeWinRect, tagRECT{-1, 2, 3, 4});
    // Convert hands back a separate counted value, which the caller releases; the source stays as
    // it was.
    TValue* rect = win.Convert(kTypeRect);
    EXPECT_EQ(DataOf<TRect>(rect), TRect(F(-1), F(2), F(3), F(4)));
    rect->Release();

    TValue fixed = ValueOf(kTypeRect, TRect{F(0.5), F(0.5), F(1.4), F(2.5)});
    // Edges are rounded, not the size: 0.5 and 1.4 both become 1, so a width of 0.9 collapses to
    // 0. Converting back cannot restore the fractions.
    TValue* whole = fixed.Convert(kTypeIntRect);
    EXPECT_EQ(DataOf<TIntRect>(whole), (TIntRect{1, 1, 1, 3})); // each rounded on its own
    TValue* back = whole->Convert(kTypeRect);
    EXPECT_EQ(DataOf<TRect>(back), TRect(F(1), F(1), F(1), F(3)));
    back->Release();
    whole->Release();
}

TEST_F(GeometryValuesTest, PointConvertsToAndFromWholePoints) {
    TValue point = ValueOf(kTypePoint, TPoint{F(1.5), F(-1.5)});
    TValue* whole = point.Convert(kTypeIntPoint);
    // Halves round upward, so 1.5 becomes 2 and -1.5 becomes -1. As 16-bit words these are 0x0002
    // and 0xFFFF.
    EXPECT_EQ(static_cast<uint32_t>(whole->payload), 0xFFFF0002u); // x low, y high
    TValue* again = whole->Convert(kTypePoint);
    EXPECT_EQ(DataOf<TPoint>(again), TPoint(F(2), F(-1)));
    again->Release();
    whole->Release();

    TValue text(kTypeTag, 5u); // any other source is declined
    try {
        // Reaching the next line means the conversion was wrongly accepted. The Release keeps that
        // path from leaking the result.
        text.Convert(kTypePoint)->Release();
        ADD_FAILURE();
    } catch (CException* e) {
        e->Release();
    }
}

TEST_F(GeometryValuesTest, ChangeByAddsAPoint) {
    TValue point = ValueOf(kTypePoint, TPoint{F(1), F(2)});
    const TValue by = ValueOf(kTypePoint, TPoint{F(10), F(-5)});
    point.ChangeBy(&by);
    EXPECT_EQ(DataOf<TPoint>(&point), TPoint(F(11), F(-3)));
    // Another type is converted to a point first.
    const TValue step1(kTypeIntPoint, 0x00010001u);
    // The step packs the whole point (1, 1), so (11, -3) moves to (12, -2).
    point.ChangeBy(&step1);
    EXPECT_EQ(DataOf<TPoint>(&point), TPoint(F(12), F(-2)));
}

TEST_F(GeometryValuesTest, FlattenedInBothByteOrders) {
    // The rectangle includes the raw words 0x7FFF0000 and 3, which use only the upper and only the
    // lower half, so losing either half would show.
    const TValue samples[] = {
        ValueOf(kTypePoint, TPoint{F(1.25), F(-7)}),
        ValueOf(kTypeRect, TRect{F(-1), F(2.5), 0x7FFF0000, 3}),
        ValueOf(kTypeIntRect, TIntRect{-1, 2, 300, -400}),
    };
    for (bool highByteFirst : {false, true}) {
        for (const TValue& v : samples) {
            SCOPED_TRACE(testing::Message() << std::hex << v.typeId << " " << highByteFirst);
            std::vector<uint8_t> buffer(64);
            TPtrStream out(buffer.data(), static_cast<int32_t>(buffer.size()), true);
            out.SetSex(highByteFirst);
            const int32_t written = v.Flatten(&out);
            // Cutting the buffer to the bytes written keeps the reader from running on into unused
            // space.
            buffer.resize(written);
            if (v.typeId == kTypePoint) {
                // x = 0x00014000 after the type id and the one-byte length, in the stream's order.
                const std::vector<uint8_t> x(buffer.begin() + 5, buffer.begin() + 9);
                const std::vector<uint8_t> big{0, 1, 0x40, 0}, little{0, 0x40, 1, 0};
                EXPECT_EQ(x, highByteFirst ? big : little);
            }
            TPtrStream in(buffer.data(), written);
            // The reader is told the byte order explicitly and must use the one the writer used.
            in.SetSex(highByteFirst);
            TValue back;
            in >> back;
            EXPECT_EQ(back.Type(), v.Type());
            // Sizes must agree before memcmp may read v.size bytes from both payloads.
            ASSERT_EQ(back.size, v.size);
            EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(back.payload),
                                  reinterpret_cast<const void*>(v.payload), v.size),
                      0);
        }
    }
}

TEST_F(GeometryValuesTest, SwapReversesEachCoordinate) {
    TPoint p{0x01020304, 0x05060708};
    uint8_t bytes[8];
    // The expected bytes come from the point as it lies in memory, so the check holds on a host of
    // either byte order. Each coordinate is reversed within its own four bytes; x and y do not
    // trade places.
    std::memcpy(bytes, &p, sizeof bytes);
    const uint8_t want[8] = {bytes[3], bytes[2], bytes[1], bytes[0],
                             bytes[7], bytes[6], bytes[5], bytes[4]};
    TSwapBlock block{bytes, 0, kTypePoint, 8, 0};
    ASSERT_EQ(TTypeRegistrator::LookupManager(kTypePoint)(kOpSwapOne, &block), kManagerHandled);
    EXPECT_EQ(std::memcmp(bytes, want, 8), 0);
}

TEST_F(GeometryValuesTest, RectanglePolygonRunsClockwise) {
    const TRect r{0, 0, F(4), F(2)};
    TPolygon* p = r.Polygon();
    // The closing point is not stored: a rectangle has four points, and points[2] is the corner
    // opposite the first.
    ASSERT_EQ(p->count, 4);
    EXPECT_EQ(p->points[2], TPoint(F(4), F(2)));
    EXPECT_TRUE(p->RightIsInside());
    // The polygon is a block that belongs to the caller, who has to free it.
    Free(p);
}

} // namespace
