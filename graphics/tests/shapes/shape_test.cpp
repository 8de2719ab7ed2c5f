/*
 * Checks how a shape record stores its geometry, who owns what, and what its handles answer for
 * the wrong kind or for nothing. Geometry goes in by copying, borrowing or taking over, and the
 * tests compare addresses and reference counts to tell which happened. Shapes live in inner
 * scopes, so that counts read after the scope show whether each reference was given back. The
 * later tests cover local bounds with exact numbers, including records whose counts exceed their
 * size, and the squares of selection handles. Blocks meant for taking over come from the memory
 * manager, because the shape frees them.
 */
#include "graphics/shapes/shape.h"

#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"
#include "core/streams/stream_kinds.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/colour_set.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// A counted object that only counts: its count is back at 1 when every shape let it go.
class TCounted : public Sorvex::IBitmap {
public:
    // Answers no interface and hands out no reference, so the count moves through AddRef and
    // Release alone.
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    // Never deletes, so the object can live on the stack and its count can be read after the
    // shapes are gone.
    int32_t Release() override { return --refs; }
    bool GetPixelFormat(Sorvex::TPixelFormat*) override { return false; }
    int32_t Width() override { return 0; }
    int32_t Height() override { return 0; }
    int32_t RowBytes() override { return 0; }
    IVLUnknown* AcquireColorTable(const TGUID&) override { return nullptr; }
    int32_t GetResolution(float*, float*) override { return 0; }
    bool IsColorMatched() override { return false; }
    TStream* AcquirePixelStream() override { return nullptr; }
    void GetClassID(TGUID*) override {}
    IVLUnknown* AcquireNative(const TGUID&) override { return nullptr; }
    bool IsOpaque() override { return true; }
    bool CanWriteAs(const TGUID&) override { return false; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 0; }
    // The one reference is the test's own; each holder adds one to it.
    int32_t refs = 1;
};

// Whole units to 16.16: F(4) is 0x40000.
constexpr Fixed F(int v) {
    return v << 16;
}

// A contour list in a memory-manager block: the count, then per contour its words.
template <typename T>
T* Contours(const std::vector<int32_t>& words) {
    // The block has to come from this allocator, since a shape that takes it over frees it, and
    // otherwise the test calls Free.
    auto* block = static_cast<T*>(SiMalloc(static_cast<uint32_t>(words.size() * 4)));
    std::memcpy(static_cast<void*>(block), words.data(), words.size() * 4);
    return block;
}

// One contour of three points: (0, 0), (4, 0) and (0, 4).
const std::vector<int32_t> kTriangle = {1, 3, 0, 0, F(4), 0, 0, F(4)};
// The same points with a mask word after the count. Bit 30 belongs to the second point and marks
// it as a control point.
const std::vector<int32_t> kQuadratic = {1, 3,   static_cast<int32_t>(0x40000000u), 0, 0, F(4), 0,
                                         0, F(4)};

// Getters on a null handle must neither fail nor create a record: numbers come back as 0, pointers
// as null, and nested handles hold no record. Only the setter at the end gives the handle
// something to count.
TEST(ShapeTest, NullHandleAnswersTheEmptyShape) {
    RShape s;
    EXPECT_EQ(s.Type(), kShapeEmpty);
    EXPECT_EQ(s.GetFill(), 0);
    EXPECT_EQ(s.Attributes(), 0);
    EXPECT_EQ(s.UseCount(), 0);
    EXPECT_FALSE(s.HasInk());
    EXPECT_FALSE(s.Contains(TPoint{0, 0}, nullptr));
    TPolygons* out = nullptr;
    // Getters accept a null destination and then just return the pointer to the stored geometry,
    // which the later tests use to compare addresses.
    EXPECT_EQ(s.GetPoint(nullptr), nullptr);
    EXPECT_EQ(s.GetRectangle(nullptr), nullptr);
    EXPECT_EQ(s.GetRoundRectangle(nullptr), nullptr);
    EXPECT_EQ(s.GetPolygons(&out), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s.GetQuadratics(nullptr), nullptr);
    EXPECT_EQ(s.GetCubics(nullptr), nullptr);
    EXPECT_EQ(s.GetBitmap(), nullptr);
    EXPECT_EQ(s.GetRegion(), nullptr);
    EXPECT_EQ(s.GetStyle().Record(), nullptr);
    EXPECT_EQ(s.GetInk().Record(), nullptr);
    EXPECT_EQ(s.GetTransform().Record(), nullptr);
    EXPECT_EQ(s.PictureCount(), 0);
    s.SetFill(kFillOpenFrame); // a property setter makes an empty record
    EXPECT_EQ(s.Type(), kShapeEmpty);
    EXPECT_EQ(s.GetFill(), kFillOpenFrame);
    EXPECT_EQ(s.UseCount(), 1);
}

// Every kind built by its constructor and by its setter, with its default fill; each record
// read back is the shape's own copy.
TEST(ShapeTest, EveryFixedKindByConstructorAndSetter) {
    // The functions in the table capture these records by reference, so they are declared before
    // it and live until the loop is done.
    TPoint point{F(1), F(2)};
    TLine line{F(1), F(2), F(3), F(4)};
    TCurve curve{{1, 2, 3, 4, 5, 6}};
    TRect rect{F(1), F(2), F(3), F(4)};
    TRoundRect round{rect, F(1), F(1)};
    TArc arc{rect, 0, 0x4000, 1, {0, 0}};
    // One row per kind: the fill expected without setting one, the two ways to build the shape,
    // and a check that reads the geometry back.
    struct TCase {
        int16_t kind;
        int16_t fill;
        std::function<RShape()> construct;
        std::function<void(RShape&)> set;
        std::function<bool(const RShape&)> readBack;
    };
    const std::vector<TCase> cases = {
        {kShapePoint, kFillPaint, [&] { return RShape(&point, kShapeCopy); },
         [&](RShape& s) { s.SetPoint(&point, kShapeCopy); },
         [&](const RShape& s) {
             // The returned address is the shape's storage and must differ from the caller's
             // point; the value arrives through the out parameter.
             TPoint p;
             return s.GetPoint(&p) != &point && p == point;
         }},
        {kShapeLine, kFillOpenFrame, [&] { return RShape(&line, kShapeCopy); },
         [&](RShape& s) { s.SetLine(&line, kShapeCopy); },
         [&](const RShape& s) {
             TLine l;
             return s.GetLine(&l) && l == line;
         }},
        {kShapeCurve, kFillOpenFrame, [&] { return RShape(&curve, kShapeCopy); },
         [&](RShape& s) { s.SetCurve(&curve, kShapeCopy); },
         [&](const RShape& s) {
             // The curve is read straight from the record by kind, and the result is null when the
             // kind does not match.
             auto* c = static_cast<TCurve*>(s.Geometry(kShapeCurve));
             return c && c != &curve && c->values[5] == 6;
         }},
        {kShapeRect, kFillPaint, [&] { return RShape(kShapeRect, &rect, kShapeCopy); },
         [&](RShape& s) { s.SetRect(&rect, kShapeCopy); },
         [&](const RShape& s) {
             TRect r;
             return s.GetRectangle(&r) && r.right == rect.right;
         }},
        {kShapeOval, kFillPaint, [&] { return RShape(kShapeOval, &rect, kShapeCopy); },
         [&](RShape& s) { s.SetOval(&rect, kShapeCopy); },
         [&](const RShape& s) {
             // Ovals share the rectangle getter, so the kind has to be checked apart from the
             // geometry.
             TRect r;
             return s.GetRectangle(&r) && r.bottom == rect.bottom;
         }},
        {kShapeRoundRect, kFillPaint, [&] { return RShape(&round, kShapeCopy); },
         [&](RShape& s) { s.SetRoundRect(&round, kShapeCopy); },
         [&](const RShape& s) {
             TRoundRect r;
             return s.GetRoundRectangle(&r) && r.ovalWidth == F(1);
         }},
        {kShapeArc, kFillPaint, [&] { return RShape(&arc, kShapeCopy); },
         [&](RShape& s) { s.SetArc(&arc, kShapeCopy); },
         [&](const RShape& s) {
             TArc a;
             return s.GetArc(&a) && a.arcAngle == 0x4000 && a.wedge == 1;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        RShape built = c.construct();
        EXPECT_EQ(built.Type(), c.kind);
        EXPECT_EQ(built.GetFill(), c.fill);
        EXPECT_TRUE(c.readBack(built));
        // Starts from a null handle, so the setter must make the record itself and give it the
        // same default fill as the constructor.
        RShape set;
        c.set(set);
        EXPECT_EQ(set.Type(), c.kind);
        EXPECT_EQ(set.GetFill(), c.fill);
        EXPECT_TRUE(c.readBack(set));
        // A setter on a shape of another kind turns it, keeping its fill.
        RShape other(kShapeRect, &rect, kShapeCopy);
        other.SetFill(kFillClosedFrame);
        // The fill is not compared here, because the line setter replaces a closed frame by an
        // open one; the next test looks at that.
        c.set(other);
        EXPECT_EQ(other.Type(), c.kind);
        EXPECT_TRUE(c.readBack(other));
    }
}

// The two setters differ: a curve only turns paint into an open frame and leaves a closed frame,
// while a line turns both into an open frame.
TEST(ShapeTest, LinesAndCurvesSetAnOpenFrame) {
    TCurve curve{};
    TLine line{};
    RShape s;
    s.SetFill(kFillClosedFrame);
    s.SetCurve(&curve, kShapeCopy); // a closed frame stays
    EXPECT_EQ(s.GetFill(), kFillClosedFrame);
    s.SetFill(kFillPaint);
    s.SetCurve(&curve, kShapeCopy);
    EXPECT_EQ(s.GetFill(), kFillOpenFrame);
    s.SetFill(kFillClosedFrame);
    s.SetLine(&line, kShapeCopy);
    EXPECT_EQ(s.GetFill(), kFillOpenFrame);
    s.SetFill(kFillPaint);
    // The fill staying at paint shows that the mode is checked before the fill is touched.
    s.SetLine(&line, 5); // an unknown mode changes nothing
    EXPECT_EQ(s.GetFill(), kFillPaint);
}

// A contour list has no stored length; its size follows from the counts inside it. Copying,
// comparing and handing out copies all rest on that size.
TEST(ShapeTest, ContourListsAreCopiedByTheirByteSize) {
    auto* polygons = Contours<TPolygons>(kTriangle);
    auto* quadratics = Contours<TQuadratics>(kQuadratic);
    auto* cubics = Contours<TCubics>({1, 4, 0, 0, F(1), 0, F(2), 0, F(3), 0});
    // One word for the contour count, one for the point count and 8 bytes per point: 4 + 4 + 24 =
    // 32.
    EXPECT_EQ(polygons->ByteSize(), 4u + 4 + 8 * 3);
    // Six coordinate words, plus the point count and one mask word, make 4 + 4 * 8 = 36 bytes.
    EXPECT_EQ(quadratics->ByteSize(), 4u + 4 * (0 + 6 + 2));
    EXPECT_EQ(cubics->ByteSize(), 4u + 4 + 8 * 4);
    // The bits run from the highest down: 0x40000000 leaves point 0 on the curve and takes point 1
    // off it.
    EXPECT_TRUE(quadratics->contours[0].OffCurve(1));
    EXPECT_FALSE(quadratics->contours[0].OffCurve(0));

    RShape p(polygons, kShapeCopy), q(quadratics, kShapeCopy), c(cubics, kShapeCopy);
    EXPECT_EQ(p.Type(), kShapePolygons);
    EXPECT_EQ(q.Type(), kShapeQuadratics);
    EXPECT_EQ(c.Type(), kShapeCubics);
    EXPECT_EQ(p.GetFill(), kFillPaint);
    TPolygons* out = nullptr;
    // The return value is the shape's own block, while the out parameter receives a separate copy
    // that the caller must free.
    EXPECT_NE(p.GetPolygons(&out), polygons);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::memcmp(out, polygons, polygons->ByteSize()), 0);
    TQuadratics* qOut = nullptr;
    q.GetQuadratics(&qOut);
    EXPECT_EQ(std::memcmp(qOut, quadratics, quadratics->ByteSize()), 0);
    // Asking for another kind gives null and does not convert.
    EXPECT_EQ(q.GetPolygons(nullptr), nullptr);
    Free(out);
    Free(qOut);
    // Take-over: the shape frees the caller's block (the sanitizer sees any leak or double free).
    RShape taken;
    taken.SetPolygons(polygons, kShapeTakeOver);
    EXPECT_EQ(taken.GetPolygons(nullptr), polygons);
    // Changing the kind frees the polygon block taken before, so that pointer must not be used
    // from here on.
    taken.SetCubics(cubics, kShapeTakeOver);
    EXPECT_EQ(taken.GetCubics(nullptr), cubics);
    // This block was only ever copied from, so it is still the test's to free; the other two now
    // belong to the shape.
    Free(quadratics);
}

// Follows one handle through the three modes. What a setter does depends on the mode and also on
// whether the shape already owns a block, so the order of these calls matters.
TEST(ShapeTest, CopyBorrowAndTakeOver) {
    TRect rect{F(1), F(1), F(2), F(2)};
    RShape s;
    // Borrowing stores the address itself, so the rectangle must outlive the shape or be replaced
    // first.
    s.SetRect(&rect, kShapeBorrow);
    EXPECT_EQ(s.GetRectangle(nullptr), &rect);
    s.SetRect(&rect, kShapeBorrow); // its own geometry: nothing changes
    EXPECT_EQ(s.GetRectangle(nullptr), &rect);
    TRect other{0, 0, F(9), F(9)};
    s.SetRect(&other, kShapeCopy); // the borrowed record is let go, never freed
    EXPECT_NE(s.GetRectangle(nullptr), &other);
    EXPECT_EQ(s.GetRectangle(nullptr)->right, F(9));
    s.SetRect(&rect, kShapeCopy); // copied into the shape's own block
    TRect* owned = s.GetRectangle(nullptr);
    EXPECT_NE(owned, &rect);
    EXPECT_EQ(owned->right, F(2));
    // An unknown mode keeps the same block at the same address, and the values in it.
    s.SetRect(&other, 7); // any other mode leaves the geometry alone
    EXPECT_EQ(s.GetRectangle(nullptr), owned);
    // Allocated and not a local, because the shape will free it.
    auto* takenRect = static_cast<TRect*>(SiMalloc(sizeof(TRect)));
    *takenRect = other;
    s.SetRect(takenRect, kShapeTakeOver);
    EXPECT_EQ(s.GetRectangle(nullptr), takenRect);

    // Variable records: own geometry in copy mode makes a private copy.
    auto* q = Contours<TQuadratics>(kQuadratic);
    RShape v;
    // The shape now points at the test's block without owning it, which sets up the copy that
    // follows.
    v.SetQuadratics(q, kShapeBorrow);
    EXPECT_EQ(v.GetQuadratics(nullptr), q);
    // The source is the block the shape already points at. Skipping the call as unchanged would
    // leave it borrowed and dangling once the caller frees it.
    v.SetQuadratics(q, kShapeCopy);
    TQuadratics* copy = v.GetQuadratics(nullptr);
    EXPECT_NE(copy, q);
    EXPECT_EQ(std::memcmp(copy, q, q->ByteSize()), 0);
    // A borrow into an owned block copies into that block.
    q->contours[0].Points()[1].x = F(7);
    // The address stays private although the mode says borrow; the new 7 arriving in the copy
    // shows that the contents were really written again.
    v.SetQuadratics(q, kShapeBorrow);
    copy = v.GetQuadratics(nullptr);
    EXPECT_NE(copy, q);
    EXPECT_EQ(copy->contours[0].Points()[1].x, F(7));
    v.SetQuadratics(q, 9);
    EXPECT_EQ(v.GetQuadratics(nullptr), copy);
    // The shape has its own block by now, so freeing this one leaves it whole.
    Free(q);
}

// Handles are references to one record, not copies of it. The use count goes up with each handle
// and down when one is freed, disposed or destroyed.
TEST(ShapeTest, SharingAssignmentAndFree) {
    TPoint p{F(1), F(1)};
    RShape a(&p, kShapeCopy);
    RShape b(a);
    EXPECT_EQ(a.UseCount(), 2);
    b.SetFill(kFillClosedFrame); // changes go to the shared record
    EXPECT_EQ(a.GetFill(), kFillClosedFrame);
    const RShape& same = b;
    b = same; // self-assignment keeps the record
    EXPECT_EQ(b.UseCount(), 2);
    // Assigning the raw record it already holds must leave the handle with a live record.
    b = b.Record();
    EXPECT_EQ(b.Type(), kShapePoint);
    b.Free();
    EXPECT_EQ(b.Record(), nullptr); // Free clears the handle
    EXPECT_EQ(a.UseCount(), 1);
    // Building from a raw record adds a reference, so the new handle and the old one each let go
    // of their own.
    RShape c(a.Record());
    EXPECT_EQ(a.UseCount(), 2);
    c.Dispose();
    EXPECT_EQ(c.Record(), nullptr);
    EXPECT_EQ(a.UseCount(), 1);
}

// The shape adds a reference to each property it is given. The inner block ends its life, so the
// counts afterwards show what it gave back.
TEST(ShapeTest, StyleInkAndTransformAreCountedReferences) {
    RInk ink(TColor(TDirectColor(kColorRGB, 1, 2, 3)));
    RStyle style;
    style.Init();
    RTransform transform;
    transform.Init();
    {
        RShape s;
        s.SetInk(ink.Record());
        s.SetStyle(style.Record());
        s.SetTransform(transform.Record());
        EXPECT_TRUE(s.HasInk());
        EXPECT_EQ(ink.UseCount(), 2);
        EXPECT_EQ(s.GetStyle().Record(), style.Record());
        EXPECT_EQ(transform.UseCount(), 2);
        // Clearing the ink releases it at once and does not wait for the shape to go.
        s.SetInk(nullptr);
        EXPECT_FALSE(s.HasInk());
        EXPECT_EQ(ink.UseCount(), 1);
        TMatrix m;
        // Without a mapping set on the transform the getter still fills the matrix and returns the
        // address passed in.
        EXPECT_EQ(s.GetMapping(&m), &m);
    }
    EXPECT_EQ(style.UseCount(), 1);
    EXPECT_EQ(transform.UseCount(), 1);
}

// Walks through the kinds that hold outside objects. The counted objects are declared outside the
// inner block, so they outlive the shapes and can be checked for a count of 1 at the end.
TEST(ShapeTest, ResourcesAreCountedAndReleased) {
    TCounted data, metaFile, bitmapObject, cluster;
    TSetColor colours[2] = {};
    RColorSet set(kColorSpaceRGB, 2, colours);
    {
        TBitmap bm{};
        bm.colors = set.Record();
        // The caller's record claims the pixels, but the shape's copy must not: both freeing the
        // same block would be a double free. The test therefore frees them itself below.
        bm.pixels = SiMalloc(16);
        bm.ownsPixels = 1;
        RShape s(&bm, kShapeCopy);
        EXPECT_EQ(s.Type(), kShapeBitmap);
        EXPECT_EQ(set.UseCount(), 2);
        EXPECT_EQ(s.GetBitmap()->ownsPixels, 0); // the pixels stay the caller's
        s.SetSize(TPoint{F(5), F(6)});
        EXPECT_EQ(s.GetBitmap()->size, (TPoint{F(5), F(6)}));
        Free(bm.pixels);

        TJpeg jpeg{&data, {F(1), 0}};
        TPng png;
        png.data = &data;
        png.position = {};
        RShape j(&jpeg, kShapeCopy), p(&png, kShapeCopy);
        EXPECT_EQ(j.Type(), kShapeJPEG);
        EXPECT_EQ(p.Type(), kShapePNG);
        // One reference of the test's own, one from the JPEG shape and one from the PNG shape.
        EXPECT_EQ(data.refs, 3);

        TMetaFileInfo meta{0, &metaFile, {}};
        RShape m;
        m.SetMetaFile(&meta);
        EXPECT_EQ(m.Type(), kShapeMetaFile);
        EXPECT_EQ(m.GetFill(), kFillPaint);
        EXPECT_EQ(metaFile.refs, 2);

        TPoint centre{F(2), F(2)};
        RShape at(&bitmapObject, &centre);
        RShape in(&bitmapObject, TRect{0, 0, F(4), F(4)});
        EXPECT_EQ(at.Type(), kShapeBitmapAtPoint);
        EXPECT_EQ(in.Type(), kShapeBitmapInRect);
        // The test's reference and one for each of the two shapes, placed at a point and in a
        // rectangle.
        EXPECT_EQ(bitmapObject.refs, 3);
        in.SetBitmap(&bitmapObject, TRect{0, 0, F(8), F(8)}); // same kind: replaced, not added
        EXPECT_EQ(bitmapObject.refs, 3);
        EXPECT_EQ(static_cast<TBitmapInRect*>(in.Geometry(kShapeBitmapInRect))->rect.right, F(8));
        // A missing bitmap object is refused with an error; no empty shape is made.
        EXPECT_EQ(StatusOf([] { RShape(static_cast<Sorvex::IBitmap*>(nullptr), nullptr); }),
                  kStatusMissing);

        // Static because the callback is a plain function pointer, and a lambda with captures
        // would not convert to one.
        static int released = 0;
        TDynBitmapInfo dyn{};
        dyn.callback = [](TDynBitmapInfo*, int32_t code) { released = code; };
        dyn.cluster = &cluster;
        RShape d(&dyn, static_cast<int>(sizeof dyn));
        EXPECT_EQ(d.Type(), kShapeDynBitmap);
        // The state is written into the caller's own record, which is declared before the shape
        // and so outlives it.
        EXPECT_EQ(dyn.state, kDynBitmapHeldByShape);
        EXPECT_EQ(cluster.refs, 2);
        // Letting the last handle go calls the callback with the released code, which is what the
        // static variable catches.
        d.Dispose();
        EXPECT_EQ(released, kDynBitmapReleased);

        TPoint iconAt{F(3), F(4)};
        HostGraphics::TGraphicsStatus status;
        // The smart pointer gives up the new bitmap with release(), so the shape receives it as a
        // raw pointer.
        RShape icon(
            HostGraphics::TBitmap::Create(2, 2, HostGraphics::kPixelFormat32bppARGB, &status)
                .release(),
            &iconAt);
        EXPECT_EQ(icon.Type(), kShapeWindowsIcon);
        EXPECT_EQ(static_cast<TIconRecord*>(icon.Geometry(kShapeWindowsIcon))->point, iconAt);

        TPoint offset{F(1), F(1)};
        RShape handle(0, F(4), &offset, nullptr);
        EXPECT_EQ(handle.Type(), kShapeSelectionHandle);
        auto* h = static_cast<TSelectionHandle*>(handle.Geometry(kShapeSelectionHandle));
        EXPECT_EQ(h->size, F(4));
        EXPECT_EQ(h->offset, offset);
        h->square = RShape(kShapeEmpty);

        auto* stream = new TBufferStream(4, false);
        RShape pict;
        pict.SetMacPICT(stream);
        EXPECT_EQ(pict.Type(), kShapePICTStream);
        // A new stream starts with one reference, the test's; the shape adds the second.
        EXPECT_EQ(stream->RefCount(), 2);
        pict.SetMacPICT(stream); // the same stream again keeps one reference
        EXPECT_EQ(stream->RefCount(), 2);
        RItem item;
        item.New(8, kItemZeroFill);
        pict.SetMacPICT(item); // another kind: the stream goes
        EXPECT_EQ(pict.Type(), kShapePICTItem);
        EXPECT_EQ(stream->RefCount(), 1);
        // Drops the test's own reference, the last one left after the shape moved on to the item.
        stream->Release();
        EXPECT_EQ(StatusOf([] { RShape().SetMacPICT(static_cast<TStream*>(nullptr)); }),
                  kStatusMissing);
    }
    // Back to the test's own references: the shapes made in the block have given up theirs.
    EXPECT_EQ(set.UseCount(), 1);
    EXPECT_EQ(data.refs, 1);
    EXPECT_EQ(metaFile.refs, 1);
    EXPECT_EQ(bitmapObject.refs, 1);
    EXPECT_EQ(cluster.refs, 1);
}

// A global, because the hook is a function pointer and cannot capture the fixture.
int gCachesFreed = 0;

// Swaps the global hook that frees shape caches for one that only counts, and puts the old one
// back after each test so that others are not affected.
class ShapeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is replaced, or TearDown would restore the counting hook.
        saved = gShapeCacheRelease;
        gShapeCacheRelease = [](void*) { ++gCachesFreed; };
        gCachesFreed = 0;
    }
    void TearDown() override { gShapeCacheRelease = saved; }
    TShapeCacheRelease saved = nullptr;
};

// New geometry of the same kind keeps the cache and takes one off its stamp, so the cache can be
// told to be out of date. A new kind frees the cache at once and leaves the stamp.
TEST_F(ShapeCacheTest, SameKindMovesTheStampAnotherKindFreesTheCache) {
    int cache = 0;
    TRect a{0, 0, F(1), F(1)}, b{0, 0, F(2), F(2)};
    RShape s(kShapeRect, &a, kShapeCopy);
    // The address of a local will do, since the hook counts calls and does not free the pointer.
    s.Record()->cache = &cache;
    s.SetRect(&b, kShapeCopy);
    EXPECT_EQ(s.Record()->cacheStamp, -1);
    EXPECT_EQ(s.Record()->cache, &cache);
    auto* p = Contours<TPolygons>(kTriangle);
    s.SetPolygons(p, kShapeCopy);
    EXPECT_EQ(s.Record()->cache, nullptr);
    EXPECT_EQ(gCachesFreed, 1);
    // The cache was cleared by the change of kind, so it is set again to see the next step.
    s.Record()->cache = &cache;
    s.SetPolygons(p, kShapeCopy); // same kind
    // One less than the -1 from the rectangle: the change to polygons in between did not move the
    // stamp.
    EXPECT_EQ(s.Record()->cacheStamp, -2);
    s.Dispose(); // the record goes with its cache
    EXPECT_EQ(gCachesFreed, 2);
    Free(p);
}

// A picture counts a reference for each entry, so a shape listed twice is counted twice. Positions
// start at 1.
TEST(ShapeTest, PictureListsCountReplaceAppendAndRelease) {
    TPoint pt{F(1), F(1)};
    RShape a(&pt, kShapeCopy), b(&pt, kShapeCopy), c(&pt, kShapeCopy);
    // These are raw pointers without references of their own; the three handles keep the records
    // alive.
    TShapeData* entries[2] = {a.Record(), b.Record()};
    {
        RShape picture(2, entries, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(picture.Type(), kShapePicture);
        EXPECT_EQ(picture.GetFill(), kFillPaint);
        EXPECT_EQ(picture.PictureCount(), 2);
        EXPECT_EQ(a.UseCount(), 2);
        TShapeData* out[2] = {};
        // Reads one entry from position 1, which is the first shape.
        EXPECT_EQ(picture.GetPictureParts(1, 1, out), 1);
        EXPECT_EQ(out[0], a.Record());
        EXPECT_EQ(a.UseCount(), 2); // read without references
        TShapeData* replacement[1] = {c.Record()};
        // Replaces the second entry only: its old shape is let go and the new one gains a
        // reference.
        picture.SetPictureParts(2, 1, replacement);
        EXPECT_EQ(b.UseCount(), 1);
        EXPECT_EQ(c.UseCount(), 2);
        // Replacing an entry by null is refused.
        TShapeData* nulls[1] = {nullptr};
        EXPECT_EQ(StatusOf([&] { picture.SetPictureParts(1, 1, nulls); }), kStatusBadParameter);
        picture.AddPicture(2, entries);
        EXPECT_EQ(picture.PictureCount(), 4);
        // The list is now a, c, a, b: two references from the picture and one from the handle.
        EXPECT_EQ(a.UseCount(), 3);
        RShape turned(kShapeEmpty);
        turned.AddPicture(1, entries); // another kind becomes a list first
        EXPECT_EQ(turned.PictureCount(), 1);
        // A negative count is an error, not an empty list.
        EXPECT_EQ(StatusOf([&] { turned.SetPicture(-1, entries); }), kStatusBadParameter);
    }
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(b.UseCount(), 1);
    EXPECT_EQ(c.UseCount(), 1);
}

// Moving a picture must reach the records inside its entries. Columns move by 10 and rows by -1,
// so left 1 becomes 11 and top 2 becomes 1.
TEST(ShapeTest, DeviceBitmapsMoveInPictureLists) {
    auto* record = static_cast<TDeviceBitmap*>(SiClearAlloc(sizeof(TDeviceBitmap)));
    *record = TDeviceBitmap{1, 2, 3, 4, {}, nullptr};
    RShape device;
    // Taking over keeps the same address, so the test can watch the fields through its own
    // pointer.
    device.SetDeviceBitmap(record, kShapeTakeOver);
    TShapeData* entries[1] = {device.Record()};
    RShape picture(1, entries, nullptr, nullptr, nullptr, 0);
    picture.MoveDeviceBM(10, -1);
    EXPECT_EQ(record->left, 11);
    EXPECT_EQ(record->right, 13);
    EXPECT_EQ(record->top, 1);
    EXPECT_EQ(record->bottom, 3);
}

// The arrays run in parallel: position i of each describes the same entry. A null array means that
// no entry has that property, a null element that this one has none.
TEST(ShapeTest, AlternativesHoldTheirEntriesReferences) {
    TBitmap bm{};
    RShape bitmap(&bm, kShapeCopy);
    RInk ink(TColor(TDirectColor(kColorRGB, 1, 1, 1)));
    TDeviceSpec devices[2] = {{7, 0}, {9, 0}};
    TShapeData* shapes[2] = {bitmap.Record(), nullptr};
    TInkData* inks[2] = {nullptr, ink.Record()};
    {
        RShape alt(2, devices, shapes, nullptr, inks, nullptr, 0);
        EXPECT_EQ(alt.Type(), kShapeAlternatives);
        ASSERT_NE(alt.GetAlternatives(), nullptr);
        EXPECT_EQ(alt.GetAlternatives()->count, 2);
        EXPECT_EQ(alt.GetAlternatives()->entries[1].selector, 9);
        EXPECT_EQ(bitmap.UseCount(), 2);
        EXPECT_EQ(ink.UseCount(), 2);
        alt.SetSize(TPoint{F(3), F(3)}); // reaches the entries' shapes
        EXPECT_EQ(bitmap.GetBitmap()->size.x, F(3));
        // This ink belongs to the list itself, apart from the one in its second entry.
        alt.SetInk(ink.Record());
        alt.AddAlternatives(1, devices, shapes, nullptr, nullptr, nullptr);
        EXPECT_EQ(alt.GetAlternatives()->count, 3);
        EXPECT_FALSE(alt.HasInk()); // the list's own ink is reset
        // The handle, the first entry and the appended third entry, which names the same bitmap.
        EXPECT_EQ(bitmap.UseCount(), 3);
        // Setting replaces the whole list. The new entry names no shape, so both references to the
        // bitmap go.
        alt.SetAlternatives(1, devices, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(alt.GetAlternatives()->count, 1);
        EXPECT_EQ(bitmap.UseCount(), 1);
    }
    EXPECT_EQ(ink.UseCount(), 1);
}

// Covers who owns a region, the bit that marks it as being in device units, and which pixels a
// point falls on. A region shape has a region object even when it is given none.
TEST(ShapeTest, Regions) {
    // Naming the kind alone gives an empty region, not a null pointer.
    RShape empty(kShapeWinRegion);
    ASSERT_NE(empty.GetRegion(), nullptr);
    EXPECT_TRUE(empty.GetRegion()->IsEmpty());

    HostGraphics::TRegion caller(HostGraphics::TRect{0, 0, 4, 4});
    RShape copied;
    copied.SetRegion(&caller, kShapeCopy);
    EXPECT_NE(copied.GetRegion(), &caller); // a copy: the caller keeps its region
    EXPECT_TRUE(*copied.GetRegion() == caller);
    EXPECT_EQ(copied.GetFill(), kFillPaint);
    EXPECT_EQ(copied.Attributes() & kRegionInDevice, 0);

    // Runs the take-over without and then with the device flag; the flag travels in the same
    // argument as the mode, and the attribute must follow it.
    for (int mode : {kShapeTakeOver, kShapeTakeOver | kShapeRegionDeviceMode}) {
        auto* taken = new HostGraphics::TRegion(HostGraphics::TRect{1, 1, 2, 2});
        copied.SetRegion(taken, mode);
        EXPECT_EQ(copied.GetRegion(), taken);
        EXPECT_EQ((copied.Attributes() & kRegionInDevice) != 0,
                  (mode & kShapeRegionDeviceMode) != 0);
    }
    copied.SetRegion(copied.GetRegion(), kShapeTakeOver); // its own region stays alive
    EXPECT_FALSE(copied.GetRegion()->IsEmpty());
    // A null region is taken as an empty one, so the getter still returns an object.
    copied.SetRegion(nullptr, kShapeCopy);
    EXPECT_TRUE(copied.GetRegion()->IsEmpty());

    RShape rect;
    // These edges are part of the area: columns 2 to 4 and rows 3 to 5.
    TIntRect r{2, 3, 4, 5};
    rect.SetRectRegion(&r, true);
    EXPECT_EQ(rect.Type(), kShapeWinRegion);
    EXPECT_TRUE(rect.Contains(TPoint{F(4), F(5)}, nullptr)); // right and bottom are in
    // Column 5 is one past the right edge.
    EXPECT_FALSE(rect.Contains(TPoint{F(5), F(5)}, nullptr));
    EXPECT_TRUE(rect.Contains(TPoint{0x28000, 0x37D71}, nullptr));   // (2.5, 3.49) is pixel (3, 3)
    EXPECT_FALSE(rect.Contains(TPoint{0x18000 - 1, F(3)}, nullptr)); // 1.49 rounds to 1
    rect.SetRectRegion(&r); // the one-argument form keeps the device bit
    EXPECT_NE(rect.Attributes() & kRegionInDevice, 0);

    RShape fromHandle(new HostGraphics::TRegion(), kShapeRegionDeviceMode);
    EXPECT_NE(fromHandle.Attributes() & kRegionInDevice, 0);
    TRect box{0, 0, F(9), F(9)};
    // The point lies within this box, yet the answer is false: the test for a point works on
    // regions only.
    RShape notRegion(kShapeRect, &box, kShapeCopy);
    EXPECT_FALSE(notRegion.Contains(TPoint{F(1), F(1)}, nullptr));
}

} // namespace

// ---- local bounds ----

namespace {

TRect Bounds(const RShape& shape) {
    // Filled with ones, so a call that left the rectangle alone would not pass for one that gives
    // zeros.
    TRect r{1, 1, 1, 1};
    EXPECT_EQ(shape.LocalBounds(&r), &r);
    return r;
}

// Gives the shape a transform of its own.
void Map(RShape& shape, const TSMatrix& m) {
    RTransform transform;
    transform.Init();
    transform.SetMapping(m);
    shape.SetTransform(transform.Record());
}

// The fields are set directly, past the matrix's own operations, so its complexity has to be
// brought up to date before it is used.
TSMatrix Scaled(Fixed sx, Fixed sy, Fixed tx, Fixed ty) {
    TSMatrix m;
    m.a = sx, m.d = sy, m.tx = tx, m.ty = ty;
    m.UpdateComplexity();
    return m;
}

// The result for geometry without a single point to count: the minima and maxima as they start
// out.
constexpr TRect kInverted{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

} // namespace

TEST(ShapeLocalBounds, BoxKindsGiveTheirRectangleMapped) {
    TRect box{F(1), F(2), F(5), F(4)};
    TRoundRect round{box, F(1), F(1)};
    // Runs from bottom right to top left, so its bounds must be put in order before they equal the
    // box.
    TLine line{F(5), F(4), F(1), F(2)};
    std::vector<RShape> shapes;
    shapes.emplace_back(kShapeRect, &box, kShapeCopy);
    shapes.emplace_back(kShapeOval, &box, kShapeCopy);
    shapes.emplace_back(&round, kShapeCopy);
    shapes.emplace_back(&line, kShapeCopy);
    for (RShape& shape : shapes) {
        SCOPED_TRACE(shape.Type());
        EXPECT_EQ(Bounds(shape), box);
        // A mirror turns the corners over; the bounds stay upright.
        Map(shape, Scaled(F(-2), F(1), F(10), 0));
        // Here x becomes 10 - 2x, so 1 goes to 8 and 5 goes to 0: the old right edge is the new
        // left one.
        EXPECT_EQ(Bounds(shape), (TRect{0, F(2), F(8), F(4)}));
        // A quarter turn about the origin: (x, y) becomes (-y, x).
        TSMatrix turn;
        turn.Rotate(0x4000);
        Map(shape, turn);
        // The rows 2 to 4 become the columns -4 to -2, and the columns 1 to 5 become the rows. The
        // turn replaces the mirror and is not added to it.
        EXPECT_EQ(Bounds(shape), (TRect{F(-4), F(1), F(-2), F(5)}));
    }
    // A free rotation bounds all four corners.
    RShape rect(kShapeRect, &box, kShapeCopy);
    TSMatrix turn;
    turn.Rotate(0x2000); // an eighth of a turn
    Map(rect, turn);
    // The expected box is made from the four corners mapped by the same matrix, so it carries the
    // same rounding and can be compared exactly.
    TPoint corners[4] = {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    turn.TransformPoints(4, corners);
    // Starts at the first corner and not at zero, which might lie outside the shape and widen the
    // box.
    TRect expected{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const TPoint& p : corners)
        expected |= p;
    EXPECT_EQ(Bounds(rect), expected);
}

TEST(ShapeLocalBounds, PolygonsBoundEveryPointAndCurvesTheirFirstContourExactly) {
    RShape polygons;
    // The first contour gives the right and top edges with (3, -2), the second gives left and
    // bottom with its only point (-4, 6).
    polygons.SetPolygons(Contours<TPolygons>({2, 2, F(1), F(1), F(3), F(-2), 1, F(-4), F(6)}),
                         kShapeTakeOver);
    EXPECT_EQ(Bounds(polygons), (TRect{F(-4), F(-2), F(3), F(6)}));
    Map(polygons, Scaled(F(1), F(1), F(1), 0));
    EXPECT_EQ(Bounds(polygons), (TRect{F(-3), F(-2), F(4), F(6)}));
    RShape none;
    // A count of zero contours is a valid list, and its bounds stay inverted.
    none.SetPolygons(Contours<TPolygons>({0}), kShapeTakeOver);
    EXPECT_EQ(Bounds(none), kInverted);

    // On, off, on: the curve reaches half way to its control point at y = 8; the second contour
    // is not counted.
    RShape quadratics;
    // The shape takes the block straight from the helper and frees it later, so nothing here keeps
    // the pointer.
    quadratics.SetQuadratics(
        Contours<TQuadratics>({2, 3, 0x40000000, 0, 0, F(2), F(8), F(4), 0, 1, 0, F(50), F(50)}),
        kShapeTakeOver);
    EXPECT_EQ(Bounds(quadratics), (TRect{0, 0, F(4), F(4)}));
    RShape cubics;
    cubics.SetCubics(
        Contours<TCubics>({2, 4, 0, 0, F(1), F(-3), F(2), F(3), F(3), 0, 1, F(-9), F(-9)}),
        kShapeTakeOver);
    // y(t) = 9t(1 - t)(2t - 1) turns at t = 1/2 -+ sqrt(3)/6, at -+ sqrt(3)/2.
    const TRect curved = Bounds(cubics);
    // The second contour lies at (-9, -9); a left edge of 0 shows that it was left out.
    EXPECT_EQ(curved.left, 0);
    EXPECT_EQ(curved.right, F(3));
    EXPECT_NEAR(curved.top, F(-0.8660254), 4);
    EXPECT_NEAR(curved.bottom, F(0.8660254), 4);
    Map(cubics, Scaled(F(2), F(2), 0, 0));
    const TRect twice = Bounds(cubics);
    EXPECT_EQ(twice.right, F(6));
    EXPECT_NEAR(twice.bottom, F(1.7320508), 8);
}

TEST(ShapeLocalBounds, RegionsCoverTheirPixelsAndOtherKindsNothing) {
    RShape region;
    TIntRect pixels{0, 0, 9, 9};
    region.SetRectRegion(&pixels, true);
    Map(region, Scaled(F(3), F(3), 0, 0)); // a region has no transform of its own
    // A pixel reaches half a unit to each side of its number, so pixels 0 to 9 span -0.5 to 9.5,
    // or -0x8000 to 0x98000.
    EXPECT_EQ(Bounds(region), (TRect{-0x8000, -0x8000, 0x98000, 0x98000}));
    TPoint point{F(3), F(4)};
    TCurve curve{};
    const RShape empty;
    const RShape points(&point, kShapeCopy);
    const RShape curves(&curve, kShapeCopy);
    for (const RShape* shape : {&empty, &points, &curves})
        EXPECT_EQ(Bounds(*shape), (TRect{0, 0, 0, 0}));
}

// The setters used here are told the record's size in bytes, and reading must stop there whatever
// the counts inside say. A contour that does not fit whole is left out altogether, not read in
// part.
TEST(ShapeLocalBounds, RecordsFromOutsideAreReadWithinTheirSize) {
    // Contours that claim more than the record holds: what lies whole within it counts.
    struct TCase {
        int16_t kind;
        std::vector<int32_t> words;
        TRect expected;
    };
    // In the first row the second contour claims 7 points and holds one, so only (1, 2) counts.
    // The others claim too much from the start: 1 << 28 points of 8 bytes come to 2^31, past a
    // signed 32-bit size, and negative counts must not pass as small ones.
    const TCase cases[] = {
        {kShapePolygons, {2, 1, F(1), F(2), 7, F(3), F(3)}, {F(1), F(2), F(1), F(2)}},
        {kShapePolygons, {1, 1 << 28, F(1), F(2)}, kInverted},
        {kShapePolygons, {1, -5, F(1), F(2)}, kInverted},
        {kShapePolygons, {5}, kInverted},
        {kShapeQuadratics, {1, 40, 0, F(1), F(1)}, kInverted},
        {kShapeQuadratics, {1, INT32_MIN, 0, F(1), F(1)}, kInverted},
        {kShapeCubics, {1, 3, F(1), F(1)}, kInverted},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.words.size());
        // The type only serves to get the block; it is cast to the row's kind when it is handed
        // over.
        void* record = Contours<TPolygons>(c.words);
        const auto bytes = static_cast<uint32_t>(c.words.size() * 4);
        RShape shape;
        if (c.kind == kShapePolygons)
            shape.SetPolygons(static_cast<TPolygons*>(record), bytes, kShapeTakeOver);
        else if (c.kind == kShapeQuadratics)
            shape.SetQuadratics(static_cast<TQuadratics*>(record), bytes, kShapeTakeOver);
        else
            shape.SetCubics(static_cast<TCubics*>(record), bytes, kShapeTakeOver);
        // The size is kept as given and not worked out from the counts, which would reach past the
        // block.
        EXPECT_EQ(shape.GeometryBytes(), bytes);
        EXPECT_EQ(Bounds(shape), c.expected);
        // A copy taken out of the shape is the record's own size.
        TPolygons* copy = nullptr;
        if (c.kind == kShapePolygons) {
            shape.GetPolygons(&copy);
            // The block can still be read here because the shape that took it over is alive until
            // the end of the pass.
            EXPECT_EQ(std::memcmp(copy, record, bytes), 0);
            Free(copy);
        }
    }
}

// The square is centred on the device point plus the handle's offset, with half the size to each
// side. It is kept in the handle's record and used again.
TEST(ShapeTest, SelectionHandleSquaresAreBuiltAtTheDevicePoint) {
    RShape handle(0, F(8), nullptr, nullptr);
    auto* record = static_cast<TSelectionHandle*>(handle.Geometry(kShapeSelectionHandle));
    TRect r;
    // Half of 8 is 4, so the point (100, 50) gives 96 to 104 across and 46 to 54 down.
    RShape square = SelectionHandleSquare(record, TPoint(F(100), F(50)));
    EXPECT_EQ(*square.GetRectangle(&r), TRect(F(96), F(46), F(104), F(54)));
    // Again at another point: the same record moves.
    const RShape again = SelectionHandleSquare(record, TPoint(F(101), F(50)));
    // The same shape is moved in place, so the handle returned first sees the new position too.
    EXPECT_EQ(again.Record(), square.Record());
    EXPECT_EQ(*square.GetRectangle(&r), TRect(F(97), F(46), F(105), F(54)));
    // An odd size in 16.16 units loses one unit; the offset moves the centre.
    TPoint offset{F(2), -F(1)};
    RShape odd(0, 9, &offset, nullptr);
    square = SelectionHandleSquare(
        static_cast<TSelectionHandle*>(odd.Geometry(kShapeSelectionHandle)), TPoint());
    // Half of 9 raw units is 4, so the square measures 8. The point is the origin, which leaves
    // the offset (2, -1) as its centre.
    EXPECT_EQ(*square.GetRectangle(&r), TRect(F(2) - 4, -F(1) - 4, F(2) + 4, -F(1) + 4));
    // Another mode keeps its square and gives none when it never had one.
    RShape other(1, F(8), nullptr, nullptr);
    EXPECT_EQ(SelectionHandleSquare(
                  static_cast<TSelectionHandle*>(other.Geometry(kShapeSelectionHandle)), TPoint())
                  .Record(),
              nullptr);
    // Far points stop at the ends of the 16.16 range.
    square = SelectionHandleSquare(record, TPoint(INT32_MAX, INT32_MIN));
    // Only the edge that would leave the range is held back: right stays at INT32_MAX and top at
    // INT32_MIN, while the opposite edges are still 4 units from the point.
    EXPECT_EQ(*square.GetRectangle(&r),
              TRect(INT32_MAX - F(4), INT32_MIN, INT32_MAX, INT32_MIN + F(4)));
}
