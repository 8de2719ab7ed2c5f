// The regular-polygon tool: corners on the inscribed ellipse, creation with the document's or the
// creation values' count and rotation, the two properties rebuilding the corners, the stored
// record with the tool's bytes in either byte order, and conversion from a rectangle.
#include "draw/tests/tools/mouse_create_fixture.h"
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/value_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/message.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_record_access.h"
#include "extensions/polygontool/regular_poly_tool.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

TPoint Q(double x, double y) {
    return TPoint(F(x), F(y));
}

class RegularPolygons : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        tool = static_cast<CPolygontool*>(module->LookupTool(kCPolygontoolClassTag, true));
        ASSERT_NE(tool, nullptr);
        toolIndex = moduleDoc->GetDrawToolInfoIndex(kCPolygontoolClassTag);
    }
    int32_t MakeRegular(const TRect& r, int16_t corners, int32_t rotation = 0) {
        TDrawObjHeader h{};
        h.toolInfoIndex = toolIndex;
        std::vector<uint8_t> bytes(sizeof h);
        std::memcpy(bytes.data(), &h, sizeof h);
        const int32_t index = Append(bytes);
        TValueList list(4, false);
        for (const TPoint& p : {TPoint(r.left, r.top), TPoint(r.right, r.bottom)}) {
            TValue v(kTypePoint, &p, sizeof p, false);
            list.AddElement(&v, true);
        }
        TRecord values(0);
        TValue count(kTypeInt16, static_cast<uint32_t>(corners));
        values.AddElement(kPropCornerCount, &count, true);
        TValue turn(kTypeFixed, static_cast<uint32_t>(rotation));
        values.AddElement(kPropRotation, &turn, true);
        last = tool->Create(contents, index, &list, &values);
        return index;
    }
    std::vector<TPoint> Points(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        std::vector<TPoint> out;
        for (int32_t i = 1; i <= CPolyDTool::PointCount(&record.handle); ++i)
            out.push_back(CPolyDTool::PointAt(&record.handle, i));
        return out;
    }
    int32_t SetProp(int32_t index, uint32_t tag, const TValue& v) {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        const int32_t status = tool->SetObjProperty(contents, index, &handle, size, tag, &v, 0, 0);
        contents->ReleaseObjectData(index, &handle, true);
        return status;
    }
    int32_t Prop(int32_t index, uint32_t tag) {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        TValue out;
        EXPECT_EQ(tool->GetObjProperty(contents, index, &handle, size, tag, &out, 0, false), 0);
        contents->ReleaseObjectData(index, &handle, false);
        return tag == kPropCornerCount ? static_cast<int16_t>(out.payload)
                                       : static_cast<int32_t>(out.payload);
    }

    CPolygontool* tool = nullptr;
    int16_t toolIndex = 0;
    int32_t last = 0;
};

TEST(RegularCorners, LieOnTheInscribedEllipseFromTheTopCentreLeftwards) {
    struct {
        int16_t corners;
        int32_t rotation;
        std::vector<TPoint> want;
    } cases[] = {
        {4, 0, {Q(50, 0), Q(0, 50), Q(50, 100), Q(100, 50), Q(50, 0)}},
        {4, 0x4000, {Q(0, 50), Q(50, 100), Q(100, 50), Q(50, 0), Q(0, 50)}},
        {4, 0x8000, {Q(50, 100), Q(100, 50), Q(50, 0), Q(0, 50), Q(50, 100)}},
    };
    for (const auto& c : cases) {
        std::vector<TPoint> got(static_cast<size_t>(c.corners + 1));
        RegularCorners(TRect(0, 0, F(100), F(100)), c.corners, c.rotation, got.data());
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            // Sines in 2.30 cut to 16.16 before the product: within 1/1000 of a point.
            EXPECT_NEAR(got[k].x, c.want[k].x, 64) << c.rotation << " corner " << k;
            EXPECT_NEAR(got[k].y, c.want[k].y, 64) << c.rotation << " corner " << k;
        }
    }
    // A triangle points up: its first corner is the top centre.
    std::vector<TPoint> triangle(4);
    RegularCorners(TRect(0, 0, F(60), F(40)), 3, 0, triangle.data());
    EXPECT_EQ(triangle[0], Q(30, 0));
    EXPECT_GT(triangle[1].y, F(20));
}

TEST_F(RegularPolygons, CreationBuildsTheCornersAndKeepsCountAndRotation) {
    const int32_t index = MakeRegular(TRect(0, 0, F(100), F(100)), 4);
    ASSERT_EQ(last, 0);
    EXPECT_EQ(contents->ObjectDataSize(index), kRegularRecordBytes(4));
    EXPECT_EQ(Points(index).size(), 5u);
    EXPECT_EQ(Points(index).front(), Points(index).back());
    EXPECT_EQ(Prop(index, kPropCornerCount), 4);
    EXPECT_EQ(Header(index).toolInfoIndex, toolIndex);
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), tool);
    MakeRegular(TRect(0, 0, F(10), F(10)), 2);
    EXPECT_EQ(last, kStatusBadCornerCount);
}

TEST_F(RegularPolygons, TheCountAndTheRotationRebuildTheCorners) {
    const int32_t index = MakeRegular(TRect(0, 0, F(100), F(100)), 5);
    const std::vector<TPoint> before = Points(index);
    for (const int16_t bad : {int16_t{2}, int16_t{101}}) {
        EXPECT_EQ(SetProp(index, kPropCornerCount, TValue(kTypeInt16, static_cast<uint32_t>(bad))),
                  kStatusBadCornerCount);
        EXPECT_EQ(Points(index), before) << "unchanged";
    }
    EXPECT_EQ(SetProp(index, kPropCornerCount, TValue(kTypeInt16, 5u)), 0) << "the same count";
    EXPECT_EQ(SetProp(index, kPropCornerCount, TValue(kTypeInt16, 8u)), kStatusDrawChanged);
    EXPECT_EQ(Points(index).size(), 9u);
    EXPECT_EQ(contents->ObjectDataSize(index), kRegularRecordBytes(8));
    EXPECT_EQ(SetProp(index, kPropRotation, TValue(kTypeFixed, 0x18000u)), kStatusDrawChanged);
    EXPECT_EQ(Prop(index, kPropRotation), -0x8000) << "a turn and a half is half a turn back";
    EXPECT_EQ(SetProp(index, kPropRotation, TValue(kTypeFixed, 0x8000u)), 0)
        << "half a turn either way is the same rotation";
    EXPECT_EQ(SetProp(index, kPropRotation, TValue(kTypeFixed, 0x4000u)), kStatusDrawChanged);
    EXPECT_EQ(Prop(index, kPropCornerCount), 8);
}

TEST_F(RegularPolygons, TheStoredRecordKeepsTheToolsBytesInEitherByteOrder) {
    const int32_t made = MakeRegular(TRect(0, 0, F(100), F(100)), 3, 0x1234);
    const std::vector<uint8_t> memory = [&] {
        std::vector<uint8_t> r(contents->ObjectDataSize(made));
        contents->GetObjectData(made, r.data(), static_cast<uint32_t>(r.size()), nullptr);
        return r;
    }();
    for (const bool highByteFirst : {false, true}) {
        // The stored form: every number of the polygon after the head in the stream's order,
        // the tool's six bytes high byte first either way.
        std::vector<uint8_t> stored = memory;
        if (highByteFirst) {
            auto swap = [&](size_t at, int bytes) {
                std::reverse(stored.begin() + static_cast<long>(at),
                             stored.begin() + static_cast<long>(at) + bytes);
            };
            // The common head's first 18 bytes are read as they are without the document's
            // description of them.
            for (size_t at = 18; at < 24; at += 2)
                swap(at, 2);
            for (size_t at = 24; at < 40; at += 4)
                swap(at, 4);
            swap(40, 2);
            swap(42, 2);
            for (size_t at = 44; at < kPolyRecordBytes(4); at += 4)
                swap(at, 4);
        }
        TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
        in.SetSex(highByteFirst);
        const std::vector<uint8_t> record =
            ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()), nullptr, 0, moduleDoc);
        EXPECT_EQ(record, memory) << highByteFirst;
        const int32_t index = Append(record);
        EXPECT_EQ(Prop(index, kPropRotation), 0x1234);
        EXPECT_EQ(Prop(index, kPropCornerCount), 3);
    }
    // Without the tool's bytes the record is refused.
    std::vector<uint8_t> cut = memory;
    cut.resize(cut.size() - kRegularTrailingBytes);
    TPtrStream in(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_ERROR_STATUS(
        ReadDrawObjectRecord(in, static_cast<int32_t>(cut.size()), nullptr, 0, moduleDoc),
        kStatusBadDrawRecord);
}

TEST_F(RegularPolygons, ARectangleBecomesARegularPolygonOfTheDocumentsCount) {
    const TRect r(F(10), F(10), F(110), F(60));
    const int32_t index = Make(rectTool, &r);
    EXPECT_EQ(tool->Convert(contents, index, contents->ObjectDataSize(index), rectTool,
                            kCRectDToolClassTag, kCPolygontoolClassTag, false),
              kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), tool);
    EXPECT_EQ(Prop(index, kPropCornerCount), kDocumentCorners);
    EXPECT_EQ(tool->Extend(contents, index).top, F(10));
    // And back into a plain polygon, without the tool's bytes.
    CDrawTool* poly = module->LookupTool(kCPolyDToolClassTag, true);
    EXPECT_EQ(tool->Convert(contents, index, contents->ObjectDataSize(index), poly,
                            kCPolygontoolClassTag, kCPolyDToolClassTag, true),
              kStatusDrawChanged);
    EXPECT_EQ(contents->ObjectDataSize(index), kPolyRecordBytes(kDocumentCorners + 1));
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), poly);
}

} // namespace

namespace {

// A regular polygon dragged out with the mouse: its count and rotation go into the creation's
// one set of properties, with the standard fill and line of a drawing that keeps none of its
// own, so the polygon is filled (and hit inside) like every other closed shape.
class RegularDrag : public MouseCreate {};

TEST_F(RegularDrag, ADraggedPolygonKeepsTheStandardStylesWithItsCountAndRotation) {
    UseOverlayService();
    auto* regular = static_cast<CPolygontool*>(module->LookupTool(kCPolygontoolClassTag, true));
    ASSERT_NE(regular, nullptr);
    // The program has made the plain polygon's tool by the time one is dragged out.
    ASSERT_NE(module->LookupTool(kCPolyDToolClassTag, true), nullptr);
    ASSERT_EQ(contents->DefaultFill(), 0);
    const int16_t green = FillStyle(TDirectColor(kColorRGB, 0, 0xFFFF, 0));
    ASSERT_NE(green, 0);
    styles->SetStandardStyle(kStdFill1, green);
    Post(kWMMouseMove, 40, 30);
    Post(kWMMouseMove, 60, 50);
    Post(kWMLButtonUp, 60, 50);
    ASSERT_EQ(regular->MouseCreate(contents, focus, nullptr, kTrackLeftButton, TPoint(F(20), F(10)),
                                   0, false, nullptr),
              kMouseCreatePosted);
    const std::vector<TMsgQueueElement*> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    TMessage* create = posted[0]->message;
    TValue* props = create->LookupParameter(kParamCreateProperties);
    ASSERT_NE(props, nullptr);
    ASSERT_EQ(props->Type(), kTypeRecord);
    for (const uint32_t tag : {kPropCornerCount, kPropRotation, kFillPropSelf}) {
        TValue* got = static_cast<TRecord*>(props)->LookupElement(tag);
        EXPECT_NE(got, nullptr) << std::hex << tag;
        if (got) got->Release();
    }
    props->Release();

    TValue empty;
    create->AddElement(kElemResult, &empty, true);
    EXPECT_EQ(contents->Message(create), 0);
    const int32_t made = contents->Count();
    ASSERT_GE(made, 1);
    EXPECT_EQ(contents->GetPrimitiveToolClass(made), regular);
    EXPECT_EQ(Header(made).drawStyle, green) << "filled with the standard fill";
}

} // namespace
