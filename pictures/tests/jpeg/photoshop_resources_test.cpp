// Photoshop image resources: the resource walk over odd and even names and odd data sizes, the
// end of a block, the resolution record, clipping paths turned into cubic contours, and the
// service with its factory.
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/streams/stream_kinds.h"
#include "pictures/jpeg/photoshop_resources.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using jpeg_fixtures::Put16;
using jpeg_fixtures::Put32;
using jpeg_fixtures::Resource;
using Sorvex::XPhShopImgRsrcHandler;
using tiff_test::Bytes;
using tiff_test::ThrownBy;

constexpr int32_t kPsOne = 0x10000;

// A handler over its own copy of the bytes.
struct Handler {
    explicit Handler(Bytes bytes) : data(std::move(bytes)) {
        TStream* stream = tiff_test::Over(data);
        handler.Attach(new XPhShopImgRsrcHandler(stream));
        stream->Release();
    }
    XPhShopImgRsrcHandler* operator->() const { return handler.Get(); }
    Bytes data;
    TempRef<XPhShopImgRsrcHandler> handler;
};

Bytes DataOf(TSubStream* s) {
    Bytes b = tiff_test::Contents(s);
    s->Release();
    return b;
}

// Path records (26 bytes each).
Bytes LengthRecord(int16_t selector, int16_t knots, int16_t operation, int32_t knots2 = 0) {
    Bytes b;
    Put16(b, uint16_t(selector));
    Put16(b, uint16_t(knots));
    Put16(b, uint16_t(operation));
    Put16(b, 0);
    Put32(b, uint32_t(knots2));
    b.resize(26, 0);
    return b;
}

// A knot with its three points given as 8.24 (vertical, horizontal) pairs.
Bytes KnotRecord(int16_t selector, const std::vector<int32_t>& vh) {
    Bytes b;
    Put16(b, uint16_t(selector));
    for (int32_t v : vh)
        Put32(b, uint32_t(v));
    b.resize(26, 0);
    return b;
}

constexpr int32_t k824 = 0x1000000; // 1.0 in 8.24

// Knot k of a square's corners: all three points on the anchor.
Bytes CornerKnot(int16_t selector, int k) {
    const int32_t v = (k == 2 || k == 3) ? k824 : 0;
    const int32_t h = (k == 1 || k == 2) ? k824 : 0;
    return KnotRecord(selector, {v, h, v, h, v, h});
}

Bytes FillRecord(int16_t rule) {
    Bytes b;
    Put16(b, 8);
    Put16(b, uint16_t(rule));
    b.resize(26, 0);
    return b;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Contours {
    std::vector<std::vector<TPoint>> points;
};

// The contours of a path read from the bytes; empty for a null path.
Contours Read(const Bytes& path, bool* isNull = nullptr) {
    TStream* s = tiff_test::Over(path);
    TCubics* cubics = nullptr;
    try {
        cubics = Sorvex::ReadClipPath(s);
    } catch (...) {
        s->Release();
        throw;
    }
    s->Release();
    if (isNull) *isNull = cubics == nullptr;
    Contours c;
    if (!cubics) return c;
    const TPolygon* contour = cubics->NextContour(nullptr);
    for (int32_t i = 0; i < cubics->contourCount; ++i) {
        c.points.emplace_back(contour->Points(), contour->Points() + contour->count);
        contour = cubics->NextContour(contour);
    }
    Free(cubics);
    return c;
}

TEST(PhotoShopResourcesTest, TheWalkPassesNamesAndPaddingOfEitherParity) {
    // An odd name length has no pad byte after it, an even one has one; odd data has one.
    const Bytes block = Join({Resource(1000, "abc", {1, 2, 3}), Resource(1001, "ab", {4, 5}),
                              Resource(1002, "", {6}), Resource(1003, "name", {7, 8, 9, 10, 11})});
    Handler h(block);
    EXPECT_EQ(DataOf(h->FindResourceByID(1000)), (Bytes{1, 2, 3}));
    EXPECT_EQ(DataOf(h->FindResourceByID(1001)), (Bytes{4, 5}));
    EXPECT_EQ(DataOf(h->FindResourceByID(1002)), (Bytes{6}));
    EXPECT_EQ(DataOf(h->FindResourceByID(1003)), (Bytes{7, 8, 9, 10, 11}));
    const unsigned char name[] = "\4name";
    EXPECT_EQ(DataOf(h->FindResourceByName(name)), (Bytes{7, 8, 9, 10, 11}));
    const unsigned char other[] = "\4namf";
    EXPECT_EQ(h->FindResourceByName(other), nullptr);
    EXPECT_EQ(h->FindResourceByID(999), nullptr);
}

TEST(PhotoShopResourcesTest, FewerThanTwelveBytesLeftIsNotFound) {
    Bytes block = Resource(1000, "", {1, 2});
    block.insert(block.end(), {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0}); // 11 bytes
    Handler h(block);
    EXPECT_EQ(h->FindResourceByID(1005), nullptr);
    // A signature that is not "8BIM" is an error of the search that meets it.
    Bytes bad = Resource(1000, "", {1, 2});
    Bytes foreign = Resource(1005, "", {1, 2});
    foreign[0] = 'X';
    bad.insert(bad.end(), foreign.begin(), foreign.end());
    Handler b(bad);
    EXPECT_EQ(ThrownBy([&] { b->FindResourceByID(1005); }).code, kStatusBadParameter);
}

TEST(PhotoShopResourcesTest, LyingSizesEndTheWalkWithinTheBlock) {
    // A size that runs past the end: the resource found is cut at the end, a resource passed
    // over ends the walk.
    Bytes block = Resource(1000, "", {1, 2, 3, 4});
    block[11] = 0xFF;
    block[10] = 0xFF;
    Handler h(block);
    EXPECT_EQ(DataOf(h->FindResourceByID(1000)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(h->FindResourceByID(1001), nullptr);
    Bytes huge = Resource(1000, "", {1, 2, 3, 4});
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    Handler g(huge);
    EXPECT_EQ(g->FindResourceByID(1001), nullptr);
}

TEST(PhotoShopResourcesTest, TheResolutionRecord) {
    const Bytes block = Join({Resource(1000, "x", {0}),
                              Resource(1005, "", jpeg_fixtures::ResolutionData(300 * kPsOne, 1))});
    Handler h(block);
    Sorvex::TPhShopResolutionInfo info;
    ASSERT_EQ(h->ReadResolutionInfo(&info), &info);
    EXPECT_EQ(info.hRes, 300 * kPsOne);
    EXPECT_EQ(info.vRes, 300 * kPsOne);
    EXPECT_EQ(info.hResUnit, 1);
    EXPECT_EQ(info.vResUnit, 1);
    EXPECT_EQ(info.widthUnit, 1);
    Sorvex::TPhShopResolutionInfo* made = h->ReadResolutionInfo(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->hRes, 300 * kPsOne);
    Free(made);
    // Without resource 1005 the caller's record is cleared.
    Handler none(Resource(1000, "", {1}));
    info.hRes = 5;
    EXPECT_EQ(none->ReadResolutionInfo(&info), nullptr);
    EXPECT_EQ(info.hRes, 0);
    EXPECT_EQ(info.hResUnit, 0);
}

TEST(PhotoShopResourcesTest, PathCoordinatesConvert) {
    struct Case {
        int32_t in;
        int32_t out;
        bool throws;
    } cases[] = {{0, 0, false},
                 {k824, kPsOne, false},
                 {-k824, -kPsOne, false},
                 {0x80, 1, false}, // a tie rounds upward
                 {0x7F, 0, false},
                 {-0x80, 0, false},
                 {-0x81, -1, false},
                 {0x0FFFFFFE, 0x100000, false},
                 {0x0FFFFFFF, 0, true},
                 {static_cast<int32_t>(0xF0000000), -0x100000, false},
                 {static_cast<int32_t>(0xEFFFFFFF), 0, true}};
    for (const Case& c : cases) {
        if (c.throws) {
            EXPECT_EQ(ThrownBy([&] { Sorvex::PathToFixed(c.in); }).code, kStatusBadParameter)
                << c.in;
        } else {
            EXPECT_EQ(Sorvex::PathToFixed(c.in), c.out) << c.in;
        }
    }
}

TEST(PhotoShopResourcesTest, ClosedAndOpenSubpathsOfFourKnots) {
    const Bytes closed = Join({FillRecord(0), LengthRecord(0, 4, 0), CornerKnot(1, 0),
                               CornerKnot(2, 1), CornerKnot(1, 2), CornerKnot(1, 3)});
    Contours c = Read(closed);
    ASSERT_EQ(c.points.size(), 1u);
    ASSERT_EQ(c.points[0].size(), 13u);
    // Anchor 0, leaving 0, then each knot's three points, the control closing the path, and the
    // closing anchor.
    EXPECT_EQ(c.points[0][0].x, 0);
    EXPECT_EQ(c.points[0][3].x, kPsOne); // anchor 1 at (1, 0)
    EXPECT_EQ(c.points[0][3].y, 0);
    EXPECT_EQ(c.points[0][6].x, kPsOne); // anchor 2 at (1, 1)
    EXPECT_EQ(c.points[0][6].y, kPsOne);
    EXPECT_EQ(c.points[0][9].y, kPsOne); // anchor 3 at (0, 1)
    EXPECT_EQ(c.points[0][12].x, c.points[0][0].x);
    EXPECT_EQ(c.points[0][12].y, c.points[0][0].y);
    const Bytes open = Join({LengthRecord(3, 4, 1), CornerKnot(4, 0), CornerKnot(5, 1),
                             CornerKnot(4, 2), CornerKnot(4, 3)});
    c = Read(open);
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.points[0].size(), 12u);
    // The larger of the two knot counts counts.
    const Bytes second = Join({LengthRecord(3, 0, 1, 2), CornerKnot(4, 0), CornerKnot(4, 1)});
    c = Read(second);
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.points[0].size(), 6u);
}

TEST(PhotoShopResourcesTest, FillModesAndTheUnitSquare) {
    struct Case {
        const char* what;
        Bytes path;
        size_t contours;
    } cases[] = {
        {"operation 2 appends the square whatever the rule",
         Join({FillRecord(0), LengthRecord(3, 2, 2), CornerKnot(4, 0), CornerKnot(4, 1)}), 2},
        {"operation 1 draws the inside",
         Join({FillRecord(1), LengthRecord(3, 2, 1), CornerKnot(4, 0), CornerKnot(4, 1)}), 1},
        {"operation 0 takes the rule before it",
         Join({FillRecord(1), LengthRecord(3, 2, 0), CornerKnot(4, 0), CornerKnot(4, 1)}), 2},
        {"a rule after the subpath changes nothing",
         Join({LengthRecord(3, 2, 0), CornerKnot(4, 0), CornerKnot(4, 1), FillRecord(1)}), 1},
        {"no operation 0-3: the initial rule",
         Join({FillRecord(1), LengthRecord(3, 2, 7), CornerKnot(4, 0), CornerKnot(4, 1)}), 2},
    };
    for (const Case& c : cases) {
        Contours got = Read(c.path);
        ASSERT_EQ(got.points.size(), c.contours) << c.what;
        if (c.contours == 2) {
            const std::vector<TPoint>& square = got.points[1];
            ASSERT_EQ(square.size(), 13u) << c.what;
            EXPECT_EQ(square[1].x, 0x5555);
            EXPECT_EQ(square[2].x, 0xAAAB);
            EXPECT_EQ(square[6].x, kPsOne);
            EXPECT_EQ(square[6].y, kPsOne);
            EXPECT_EQ(square[12].x, 0);
            EXPECT_EQ(square[12].y, 0);
        }
    }
}

TEST(PhotoShopResourcesTest, CutAndEmptySubpaths) {
    bool isNull = false;
    // Only subpaths under 2 knots: no path, even with fill rule 1.
    Read(Join({FillRecord(1), LengthRecord(0, 1, 2), CornerKnot(1, 0), LengthRecord(3, 0, 2)}),
         &isNull);
    EXPECT_TRUE(isNull);
    // A knot of the wrong kind cuts its subpath and is then a record of its own: here the
    // length record of the next subpath.
    Contours c =
        Read(Join({LengthRecord(0, 4, 1), CornerKnot(1, 0), CornerKnot(1, 1), CornerKnot(1, 2),
                   LengthRecord(3, 2, 1), CornerKnot(4, 0), CornerKnot(4, 1)}));
    ASSERT_EQ(c.points.size(), 2u);
    EXPECT_EQ(c.points[0].size(), 10u); // 3 knots, closed
    EXPECT_EQ(c.points[1].size(), 6u);
    // An open knot inside a closed subpath cuts it too.
    c = Read(Join({LengthRecord(0, 3, 1), CornerKnot(1, 0), CornerKnot(1, 1), CornerKnot(4, 2)}));
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.points[0].size(), 7u);
    // A coordinate outside ±16.0 ends the subpath; cut below two knots it is gone.
    Read(Join({LengthRecord(3, 3, 1), CornerKnot(4, 0), KnotRecord(4, {0x10000000, 0, 0, 0, 0, 0}),
               CornerKnot(4, 2)}),
         &isNull);
    EXPECT_TRUE(isNull);
    c = Read(Join({LengthRecord(3, 3, 1), CornerKnot(4, 0), CornerKnot(4, 1),
                   KnotRecord(4, {0, 0, static_cast<int32_t>(0xE0000000), 0, 0, 0})}));
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.points[0].size(), 6u);
    // A knot count far beyond the data: the knots that are there.
    c = Read(Join({LengthRecord(3, 0x7FFF, 1, 0x7FFFFFFF), CornerKnot(4, 0), CornerKnot(4, 1)}));
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.points[0].size(), 6u);
    // A record cut short ends the path with what was built.
    Bytes cut =
        Join({LengthRecord(3, 2, 1), CornerKnot(4, 0), CornerKnot(4, 1), LengthRecord(3, 2, 1)});
    cut.resize(cut.size() - 3);
    c = Read(cut);
    EXPECT_EQ(c.points.size(), 1u);
}

TEST(PhotoShopResourcesTest, TheClippingPathByItsName) {
    const Bytes path = Join({LengthRecord(0, 4, 1), CornerKnot(1, 0), CornerKnot(2, 1),
                             CornerKnot(1, 2), CornerKnot(1, 3)});
    Bytes nameData{5, 'P', 'a', 't', 'h', '1'};
    const Bytes block = Join({Resource(2999, "", nameData), Resource(2000, "Path0", {1, 2}),
                              Resource(2001, "Path1", path)});
    Handler h(block);
    TCubics* cubics = h->AcquireClipPath();
    ASSERT_NE(cubics, nullptr);
    EXPECT_EQ(cubics->contourCount, 1);
    EXPECT_EQ(cubics->contours[0].count, 13);
    Free(cubics);
    // No resource 2999: no path; an empty name is refused; a missing path is missing.
    Handler none(Resource(2001, "Path1", path));
    EXPECT_EQ(none->AcquireClipPath(), nullptr);
    Handler empty(Join({Resource(2999, "", {0}), Resource(2001, "Path1", path)}));
    EXPECT_EQ(ThrownBy([&] { empty->AcquireClipPath(); }).code, kStatusBadParameter);
    Handler missing(Join({Resource(2999, "", nameData), Resource(2001, "Path2", path)}));
    EXPECT_EQ(ThrownBy([&] { missing->AcquireClipPath(); }).code, kStatusMissing);
}

TEST(PhotoShopResourcesTest, HandlersStartWhereTheStreamStood) {
    Bytes data{9, 9, 9};
    const Bytes block = Resource(1005, "", jpeg_fixtures::ResolutionData(72 * kPsOne, 2));
    data.insert(data.end(), block.begin(), block.end());
    TStream* stream = tiff_test::Over(data);
    stream->SetPos(3);
    {
        TempRef<XPhShopImgRsrcHandler> h(new XPhShopImgRsrcHandler(stream));
        Sorvex::TPhShopResolutionInfo info;
        ASSERT_NE(h->ReadResolutionInfo(&info), nullptr);
        EXPECT_EQ(info.hRes, 72 * kPsOne);
        EXPECT_EQ(info.hResUnit, 2);
    }
    EXPECT_EQ(stream->GetPos(), 3); // put back when the handler goes
    stream->Release();
    EXPECT_EQ(ThrownBy([] { XPhShopImgRsrcHandler h(nullptr); }).code, kStatusMissing);
}

// A forward-only stream over bytes that outlive it.
class TForwardStream : public TStream {
public:
    explicit TForwardStream(const Bytes& b) : TStream(16), bytes(b) { flags |= kStreamSequential; }
    int32_t BSRead(int32_t count, int32_t position, void* destination) override {
        const int32_t n = std::min<int32_t>(count, int32_t(bytes.size()) - position);
        if (n <= 0) return 0;
        std::memcpy(destination, bytes.data() + position, size_t(n));
        return n;
    }
    int32_t BSEoF() override { return int32_t(bytes.size()); }

private:
    const Bytes& bytes;
};

TEST(PhotoShopResourcesTest, AForwardOnlyStreamIsReadThroughABuffer) {
    const Bytes block = Join({Resource(1000, "a", {1, 2, 3}),
                              Resource(1005, "", jpeg_fixtures::ResolutionData(150 * kPsOne, 1))});
    TStream* stream = new TForwardStream(block);
    TempRef<XPhShopImgRsrcHandler> h(new XPhShopImgRsrcHandler(stream));
    stream->Release();
    // Each search goes back to the first resource, which the forward stream alone cannot.
    for (int i = 0; i < 2; ++i) {
        Sorvex::TPhShopResolutionInfo info;
        ASSERT_NE(h->ReadResolutionInfo(&info), nullptr);
        EXPECT_EQ(info.hRes, 150 * kPsOne);
        EXPECT_EQ(DataOf(h->FindResourceByID(1000)), (Bytes{1, 2, 3}));
        EXPECT_EQ(h->FindResourceByID(4000), nullptr);
    }
}

TEST(PhotoShopResourcesTest, TheServiceAndItsFactory) {
    TempRef<ISorvexFactoryService> factories(MakeFactoryService());
    factories->RegisterFactory(
        Sorvex::CLSID_XPhotoShopResourceService,
        TempRef<ISorvexClassFactory>(new TSorvexClassFactory<Sorvex::XPhotoShopResourceService>)
            .Get(),
        nullptr);
    TempRef<ISorvexFactoryService> outer(MakeFactoryService());
    EXPECT_EQ(ThrownBy([&] {
                  factories->CreateInstance(Sorvex::CLSID_XPhotoShopResourceService, outer.Get(),
                                            Sorvex::IID_IPhotoShopResourceService);
              }).code,
              kStatusBadParameter);
    TempRef<Sorvex::IPhotoShopResourceService> service(
        static_cast<Sorvex::IPhotoShopResourceService*>(
            factories->CreateInstance(Sorvex::CLSID_XPhotoShopResourceService, nullptr,
                                      Sorvex::IID_IPhotoShopResourceService)));
    ASSERT_TRUE(service);
    const Bytes path = Join({LengthRecord(3, 2, 1), CornerKnot(4, 0), CornerKnot(4, 1)});
    const Bytes block = Join({Resource(2999, "", {1, 'p'}), Resource(2001, "p", path)});
    TStream* stream = tiff_test::Over(block);
    TempRef<Sorvex::IPhotoShopResourceHandler> handler(
        static_cast<Sorvex::IPhotoShopResourceHandler*>(
            service->CreateHandler(stream, Sorvex::IID_IPhotoShopResourceHandler)));
    EXPECT_EQ(service->CreateHandler(stream, Sorvex::IID_IPhotoShopResourceService), nullptr);
    stream->Release();
    ASSERT_TRUE(handler);
    TCubics* cubics = handler->AcquireClipPath();
    ASSERT_NE(cubics, nullptr);
    EXPECT_EQ(cubics->contours[0].count, 6);
    Free(cubics);
    // The program's registry finds the service through the creator linked into the library.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    TempRef<ISorvexFactoryService> program(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    ASSERT_TRUE(program);
    TempRef<IVLUnknown> found(
        program->CreateInstance(Sorvex::CLSID_XPhotoShopResourceService, nullptr, IID_IVLUnknown));
    EXPECT_TRUE(found);
}

} // namespace
