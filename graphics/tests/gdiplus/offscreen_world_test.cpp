// Offscreen worlds made by the offscreen service: layout matching, the world as a bitmap, its
// iterators, giving the bitmap away, writing it as a picture; and the two bitmap streams (the
// BMP face of a banded bitmap and the chunked rows of a world).
#include "graphics/gdiplus/offscreen_world.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "graphics/gdiplus/bitmap_streams.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/colour.h"
#include "graphics/writers/offscreen_writer.h"
#include "host/graphics/graphics_bitmap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Sorvex::Win {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the offscreen service and the objects around it from outside: the tests ask for a world
// or a stream, read its pixels back and compare them with the bitmap underneath or with values
// worked out by hand. The fixture gets the service through the factory service before each test
// and lets it go before the kernel fixture is torn down. World() hands out a reference that its
// caller takes over. Refusals are compared as status numbers through StatusOf, and pictures go to
// a temporary folder for outside tools to judge. The stream tests read from a fake banded picture
// or from a bitmap created directly.
class OffscreenWorldTest : public KernelTest {
protected:
    // The base fixture has to be up before the factories are asked for. A failed ASSERT here keeps
    // the test body from running, so the tests use `service` without checking it.
    void SetUp() override {
        KernelTest::SetUp();
        TempRef<ISorvexFactoryService> factories;
        factories.Attach(AcquireSorvexFactoryService());
        ASSERT_NE(factories.Get(), nullptr);
        service.Attach(static_cast<IOffscreenService*>(factories->CreateInstance(
            CLSID_XGDIPlusOffscreenService, nullptr, IID_IOffscreenService)));
        ASSERT_NE(service.Get(), nullptr);
    }
    // The service is let go by hand because the member's destructor would run only after
    // KernelTest::TearDown.
    void TearDown() override {
        service.Attach(nullptr);
        KernelTest::TearDown();
    }
    // Returns a raw pointer carrying one reference, which callers pass to Attach. The cast goes by
    // way of IOffscreenWorld, the interface asked for, since the tests also need methods of the
    // concrete class.
    XGDIPlusOffscreenWorld* World(int32_t w, int32_t h, int32_t kind, int32_t bits, int32_t alpha) {
        auto* world = static_cast<IOffscreenWorld*>(
            service->AcquireWorld(w, h, kind, bits, alpha, nullptr, 1.0f, kIID_IOffscreenWorld));
        return static_cast<XGDIPlusOffscreenWorld*>(world);
    }
    std::string Save(const Bytes& bytes, const char* name) {
        const std::string path = folder.path + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an outside tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Pillow's pixels of the picture as 0xAARRGGBB, row after row ("" when it cannot read it).
    std::string PillowPixels(const std::string& path) {
        // Going through RGBA gives opaque pictures an alpha of ff, so pictures with and without
        // alpha compare in one format. print ends the text with a newline, which callers strip
        // before comparing.
        const std::string script =
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
            "print(' '.join('%02x%02x%02x%02x' % (a, r, g, b) for r, g, b, a in im.getdata()))\n";
        const HostProcess::TRunResult r = TestChild::RunOutsideTool(
            {TestChild::OutsideProgram("/usr/bin/python3", "python3"), "-c", script, path});
        // A failed run is reported with the tool's output but does not stop the test; the
        // comparison that follows then fails too.
        EXPECT_TRUE(r.Succeeded()) << r.output;
        return r.output;
    }
    TempRef<IOffscreenService> service;
    TestChild::TTempFolder folder;
};

TEST_F(OffscreenWorldTest, LayoutsAreMatchedToTheFormatsOfTheDrawingLayer) {
    // The first three fields are the request, the rest the answer and the layout put in its place.
    // For example kind 4 with 5 bits and alpha 3 is adjusted to 8 bits with alpha 8, at 32 bits
    // per pixel.
    struct TCase {
        int32_t kind, bits, alpha;
        int32_t answer, kindOut, bitsOut, alphaOut, bitsPerPixel;
    };
    const TCase cases[] = {
        {4, 8, 0, kLayoutExact, 4, 8, 0, 24},     {4, 5, 0, kLayoutExact, 4, 5, 1, 16},
        {3, 8, 9, kLayoutAdjusted, 4, 8, 11, 32}, {4, 16, 0, kLayoutReduced, 4, 8, 0, 24},
        {4, 4, 0, kLayoutAdjusted, 4, 8, 0, 24},  {4, 8, 6, kLayoutExact, 4, 8, 8, 32},
        {4, 5, 3, kLayoutAdjusted, 4, 8, 8, 32},  {0, 8, 1, kLayoutAdjusted, 4, 8, 1, 24},
        {4, 8, 11, kLayoutExact, 4, 8, 11, 32},
    };
    for (const TCase& c : cases) {
        // NearestFormat overwrites its arguments with the layout it settles on, so it gets copies
        // and the table row stays intact for the messages.
        int32_t kind = c.kind, bits = c.bits, alpha = c.alpha, bpp = 0;
        EXPECT_EQ(service->NearestFormat(&kind, &bits, &alpha, &bpp), c.answer)
            << c.kind << c.bits << c.alpha;
        EXPECT_EQ(kind, c.kindOut);
        EXPECT_EQ(bits, c.bitsOut);
        EXPECT_EQ(alpha, c.alphaOut);
        EXPECT_EQ(bpp, c.bitsPerPixel);
    }
    const int32_t unsupported[][3] = {{5, 8, 0}, {1, 8, 0}, {4, 5, 2}, {4, 8, 4}, {4, 8, 12}};
    for (const auto& u : unsupported) {
        int32_t kind = u[0], bits = u[1], alpha = u[2];
        // The bits-per-pixel pointer is optional, unlike the bits pointer tested below.
        EXPECT_EQ(service->NearestFormat(&kind, &bits, &alpha, nullptr), kLayoutUnsupported);
        EXPECT_FALSE(service->CanMake(u[0], u[1], u[2]));
    }
    EXPECT_TRUE(service->CanMake(4, 8, 0));
    // CanMake is stricter than NearestFormat: 16 bits has a reduced match in the table above, yet
    // the request itself counts as one that cannot be made.
    EXPECT_FALSE(service->CanMake(4, 16, 0));
    // One variable can stand for both kind and alpha because the call is refused for its missing
    // bits pointer.
    int32_t k = 4;
    EXPECT_EQ(StatusOf([&] { service->NearestFormat(&k, nullptr, &k, nullptr); }), kStatusMissing);
    // CMYK and indexed worlds are not made.
    for (int32_t kind : {5, 1})
        EXPECT_EQ(StatusOf([&] {
                      service->AcquireWorld(4, 4, kind, 8, 0, nullptr, 1, kIID_IOffscreenWorld);
                  }),
                  -1);
    EXPECT_EQ(StatusOf([&] { service->AcquireDeviceWorld(kIID_IOffscreenWorld); }), -1);
    TempRef<IVLUnknown> buffer;
    // A CMYK back buffer is still supplied, as a bitmap, although a world of that kind is refused.
    buffer.Attach(service->AcquireCMYKBackBuffer(IID_IBitmap));
    EXPECT_NE(buffer.Get(), nullptr);
}

TEST_F(OffscreenWorldTest, AWorldDescribesItsPixelsAsABitmap) {
    struct TCase {
        int32_t alphaCode;
        int32_t alphaMode, bitsPerPixel, rowBytes;
        const char* code;
        bool opaque;
    };
    // A width of 7 makes padding visible: 7 pixels of 3 bytes are 21 bytes, which is no multiple
    // of 4, while 7 pixels of 4 bytes are 28 and need none.
    const TCase cases[] = {{0, 0, 24, 3 * 7, "bgr", true},
                           {8, 2, 32, 4 * 7, "bgra", false},
                           {11, 1, 32, 4 * 7, "bgra", false}};
    for (const TCase& c : cases) {
        TempRef<XGDIPlusOffscreenWorld> world;
        world.Attach(World(7, 3, 4, 8, c.alphaCode));
        CStr name;
        Sorvex::TPixelFormat format;
        // The caller supplies the string that receives the channel order, so the pointer must be
        // set before GetPixelFormat runs.
        format.name = &name;
        ASSERT_TRUE(world->GetPixelFormat(&format));
        EXPECT_EQ(format.kind, kBitmapRGB);
        EXPECT_EQ(format.alpha, c.alphaMode);
        EXPECT_EQ(format.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(name.ToUTF8(), c.code);
        EXPECT_EQ(world->RowBytes(), c.rowBytes);
        EXPECT_EQ(world->IsOpaque(), c.opaque);
        TGUID id{};
        world->GetClassID(&id);
        EXPECT_EQ(id, CLSID_XGDIPlusOffscreenWorld);
        // The pixel stream delivers exactly RowBytes per row, without the layer's padding.
        TempRef<TStream> pixels;
        pixels.Attach(world->AcquirePixelStream());
        // The 8 spare bytes let a stream that delivers too much show itself: for the 24-bit world
        // 71 bytes are asked for and exactly 63 must come.
        std::vector<uint8_t> all(size_t(c.rowBytes) * 3 + 8);
        EXPECT_EQ(pixels->ReadMax(int32_t(all.size()), all.data()), c.rowBytes * 3);
        // Each interface answers with the one reference count.
        TempRef<IVLUnknown> access;
        access.Attach(world->AcquireInterface(IID_IGDIPlusBitmapAccess));
        ASSERT_NE(access.Get(), nullptr);
        float scale = 0;
        // The access interface must hand out the world's own bitmap, not a copy, together with the
        // scale of 1 that World() passed in.
        EXPECT_EQ(static_cast<IGDIPlusBitmapAccess*>(access.Get())->Bitmap(&scale),
                  world->SharedBitmap().get());
        EXPECT_EQ(scale, 1.0f);
        // The iterator is a separate object from AcquireIterator; the world does not answer for
        // its interface.
        EXPECT_EQ(world->AcquireInterface(IID_IOffscreenIterator), nullptr);
    }
}

TEST_F(OffscreenWorldTest, IteratingAWorldYieldsEachPixelOnce) {
    for (int32_t alphaCode : {11, 8}) {
        TempRef<XGDIPlusOffscreenWorld> world;
        world.Attach(World(2, 2, 4, 8, alphaCode));
        // Listed in reading order: index 1 lies at (1, 0) and index 2 at (0, 1), so a walk by
        // columns would swap them.
        const uint32_t colours[] = {0xFF102030, 0x80FF0000, 0xFF00FF00, 0x00000000};
        // With alpha code 8 the bitmap holds premultiplied pixels, so the colours are converted
        // before they are stored. The iterator is expected to give back the plain colours in both
        // cases.
        for (int i = 0; i < 4; ++i)
            world->SharedBitmap()->SetPixel(
                i % 2, i / 2, alphaCode == 8 ? HostGraphics::Premultiply(colours[i]) : colours[i]);
        TempRef<IOffscreenIterator> it;
        it.Attach(world->AcquireIterator());
        ASSERT_NE(it.Get(), nullptr);
        EXPECT_EQ(it->Width(), 2);
        EXPECT_EQ(it->Height(), 2);
        std::vector<bool> more;
        std::vector<uint32_t> got;
        for (int i = 0; i < 4; ++i) {
            uint32_t p = 0;
            // The result says whether more pixels follow, not whether this one is valid. The last
            // of the four therefore already answers false, and a loop that tests the result first
            // would drop it.
            more.push_back(it->NextPixel(&p));
            got.push_back(p);
        }
        EXPECT_EQ(more, (std::vector<bool>{true, true, true, false}));
        uint32_t past = 1;
        EXPECT_FALSE(it->NextPixel(&past));
        EXPECT_EQ(got[0], colours[0]);
        EXPECT_EQ(got[2], colours[2]);
        // Only the alpha of the half-transparent pixel is compared, as its colour may be rounded
        // on the way through premultiplied form. The opaque pixels pass through unchanged and are
        // compared whole.
        EXPECT_EQ(got[1] >> 24, 0x80u);
        it->Reset();
        uint32_t first = 0;
        it->NextPixel(&first);
        EXPECT_EQ(first, colours[0]);
    }
    EXPECT_EQ(StatusOf([] { XGDIPlusOffscreenIterator none(nullptr); }), kStatusMissing);
}

TEST_F(OffscreenWorldTest, TheBitmapIsGivenAwayOnceAndNeverUnderALiveFocus) {
    TempRef<XGDIPlusOffscreenWorld> world;
    world.Attach(World(4, 4, 4, 8, 11));
    {
        RShape shape;
        // A live focus draws into the bitmap, so both ways of giving the bitmap away must be
        // refused until it is released.
        IFocus* focus = world->AcquireFocus(nullptr);
        EXPECT_EQ(world->FocusCount(), 1);
        EXPECT_EQ(StatusOf([&] { world->DetachBitmap(); }), kStatusWorldInUse);
        EXPECT_EQ(StatusOf([&] { world->AcquireShape(&shape); }), kStatusWorldInUse);
        focus->Release();
        EXPECT_EQ(world->FocusCount(), 0);
        // Succeeds because the refused attempts above left the bitmap with the world. From here on
        // the shape has it, and further requests report a detached world rather than one in use.
        world->AcquireShape(&shape);
        EXPECT_EQ(StatusOf([&] { world->AcquireShape(&shape); }), kStatusWorldDetached);
        EXPECT_EQ(StatusOf([&] { world->AcquireIterator(); }), kStatusWorldDetached);
        EXPECT_EQ(StatusOf([&] { world->AcquireFocus(nullptr); }), kStatusWorldDetached);
        EXPECT_EQ(StatusOf([&] { world->DetachBitmap(); }), kStatusWorldDetached);
    }
    TempRef<XGDIPlusOffscreenWorld> other;
    other.Attach(World(4, 4, 4, 8, 0));
    // The second way out: the caller receives the bitmap itself and goes on using it after the
    // world has let go.
    std::shared_ptr<HostGraphics::TBitmap> taken = other->DetachBitmap();
    ASSERT_NE(taken.get(), nullptr);
    EXPECT_EQ(taken->Width(), 4u);
    // Opacity can still be asked for after the bitmap is gone, unlike the calls in the list below.
    EXPECT_TRUE(other->IsOpaque());
    for (auto call : std::vector<std::function<void()>>{
             [&] { other->Width(); }, [&] { other->RowBytes(); },
             [&] { other->AcquirePixelStream(); }, [&] { other->Bitmap(nullptr); },
             [&] { other->DetachBitmap(); }, [&] { other->AcquireIterator(); },
             [&] { other->Clear(TDirectColor(), 0); }})
        EXPECT_EQ(StatusOf(call), kStatusWorldDetached);
}

TEST_F(OffscreenWorldTest, AWorldWrittenAsPNGPassesPngcheckAndReadsBackInPillow) {
    TempRef<XGDIPlusOffscreenWorld> world;
    world.Attach(World(5, 3, 4, 8, 11));
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    world->Clear(red, 65535.0f);
    world->SharedBitmap()->SetPixel(1, 1, 0x8000FF00);
    world->SharedBitmap()->SetPixel(4, 2, 0xFF0000FF);
    std::string expected;
    // The expected text is read from the bitmap rather than written out as constants, so the test
    // compares the file with what the world really holds. Each word is aarrggbb, as the Pillow
    // script prints it.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            uint32_t p = 0;
            world->SharedBitmap()->GetPixel(x, y, &p);
            char word[16];
            std::snprintf(word, sizeof word, "%s%08x", expected.empty() ? "" : " ", p);
            expected += word;
        }
    // Both formats must give the same pixels. The picture has just three colours, one of them half
    // transparent, so a palette can hold them without loss as long as it keeps alpha.
    for (const TGUID* format : {&kPictureFormatPNG, &kPictureFormatIndexedPNG}) {
        TempRef<TTempStream> stream(new TTempStream);
        const int32_t written = world->Write(stream.Get(), *format, TRecord());
        // A PNG signature alone is 8 bytes, so a useful result must be longer.
        ASSERT_GT(written, 8);
        Bytes bytes(size_t(stream->EoF()));
        // Writing and reading share one position, so it goes back to the first byte before the
        // read.
        stream->SetPos(0);
        stream->Read(int32_t(bytes.size()), bytes.data());
        const std::string path = Save(bytes, "world.png");
        const HostProcess::TRunResult check = TestChild::RunOutsideTool(
            {TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck"), path});
        EXPECT_TRUE(check.Succeeded()) << check.output;
        std::string got = PillowPixels(path);
        while (!got.empty() && got.back() == '\n')
            got.pop_back();
        EXPECT_EQ(got, expected);
    }
}

TEST_F(OffscreenWorldTest, ZeroAndOverflowingSizesAreRefused) {
    // Besides empty and negative sizes there are products that do not fit: 70000 x 70000 is
    // 4,900,000,000, which wraps to the harmless-looking 605,032,704 in 32 bits. The status is
    // only required to be other than 0.
    const int32_t sizes[][2] = {{0, 4}, {4, 0}, {-3, 4}, {70000, 70000}, {0x7FFFFFFF, 2}};
    for (const auto& s : sizes)
        EXPECT_NE(StatusOf([&] {
                      service->AcquireWorld(s[0], s[1], 4, 8, 11, nullptr, 1, kIID_IOffscreenWorld);
                  }),
                  0)
            << s[0] << "x" << s[1];
    // 0x30000 bytes by 0x10000 rows is 3 x 2^32, whose low 32 bits are 0, so a size computed in 32
    // bits would look empty.
    TDynBitmapInfo banded{};
    banded.bitmap.width = 0x10000;
    banded.bitmap.height = 0x10000;
    banded.bitmap.rowBytes = 0x30000;
    EXPECT_EQ(StatusOf([&] { new TDynBitmapStream(&banded); }), kStatusBadParameter);
    banded.bitmap.width = 0;
    EXPECT_EQ(StatusOf([&] { new TDynBitmapStream(&banded); }), kStatusBadParameter);
    EXPECT_EQ(StatusOf([&] { new TDynBitmapStream(nullptr); }), kStatusMissing);
}

// ---- bitmap streams ----

// A banded 24-bit picture of `bands` bands whose pixels say where they are.
struct TBandedPicture {
    TDynBitmapInfo info{};
    // Rows in a full band; the last band may hold fewer.
    int32_t bandRows;
    // Index of the band handed out last, counted from 0.
    int32_t band = 0;
    // How often the first band was asked for, which shows whether a stream really started over.
    int32_t starts = 0;
    std::vector<uint8_t> rows;
    // Bytes run as i * 7 + 3 modulo 256. As 7 is odd, 256 neighbouring bytes all differ, so in the
    // 128-byte pictures used here a byte taken from the wrong band or offset is noticed.
    TBandedPicture(int32_t width, int32_t height, int32_t rowBytes, int32_t rowsPerBand)
        : bandRows(rowsPerBand), rows(size_t(rowBytes) * height) {
        info.bitmap.width = width;
        info.bitmap.height = height;
        info.bitmap.rowBytes = rowBytes;
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 7 + 3);
        info.callback = &Step;
        // The callback receives no pointer to this object, so the picture in use is kept in a
        // static. Only one may exist at a time, and it must outlive the stream's last band
        // request.
        sCurrent = this;
    }
    ~TBandedPicture() { sCurrent = nullptr; }
    static inline TBandedPicture* sCurrent = nullptr;
    // Plays the part of the band supplier: the stream sends a code and reads the band's rows, data
    // and offset from `info` afterwards.
    static void Step(TDynBitmapInfo* info, int32_t code) {
        TBandedPicture* self = sCurrent;
        if (code == kDynBitmapFirstBand) {
            self->band = 0;
            ++self->starts;
        } else if (code == kDynBitmapNextBand) {
            ++self->band;
        } else {
            return;
        }
        // With 4 rows in bands of 3 and 32 bytes a row, band 1 starts at row 3, holds 1 row and
        // has offset 96. Band 2 would start at row 6, past the end, and reports 0 rows.
        const int32_t first = self->band * self->bandRows;
        const int32_t rowsLeft = info->bitmap.height - first;
        info->bandRows = rowsLeft > 0 ? std::min(rowsLeft, self->bandRows) : 0;
        // The data pointer stays at the start of the picture; bandOffset alone selects the band.
        info->bandData = self->rows.data();
        info->bandOffset = first * info->bitmap.rowBytes;
    }
};

// The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
// 24 does not fit in an int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

TEST_F(OffscreenWorldTest, ABandedBitmapReadsAsABMPFile) {
    // Ten pixels take 30 bytes, padded to 32 a row. Four rows make 128 bytes, and with the 54
    // bytes of headers the file is 182.
    TBandedPicture picture(10, 4, 32, 1);
    auto* stream = new TDynBitmapStream(&picture.info);
    uint8_t h[54];
    uint32_t got = 0;
    ASSERT_EQ(stream->Read(h, 54, &got), kSOK);
    EXPECT_EQ(got, 54u);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(Le32(h + 2), 182u);
    EXPECT_EQ(Le32(h + 10), 54u);
    EXPECT_EQ(Le32(h + 14), 40u);
    EXPECT_EQ(Le32(h + 18), 10u);
    // A positive height in a BMP means that the bottom row comes first.
    EXPECT_EQ(Le32(h + 22), 4u);
    EXPECT_EQ(h[26] | h[27] << 8, 1);
    EXPECT_EQ(h[28] | h[29] << 8, 24);
    // The padded image size, which agrees with the file (the unpadded 120 would not).
    EXPECT_EQ(Le32(h + 34), 128u);
    // More is asked for than is left: the read still succeeds and reports the 128 bytes it
    // delivered.
    Bytes rest(200);
    ASSERT_EQ(stream->Read(rest.data(), 200, &got), kSOK);
    EXPECT_EQ(got, 128u);
    EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 128), picture.rows);
    EXPECT_EQ(picture.band, 3); // every band fetched, one at a time
    // Back to the start: the headers and the bands again.
    uint64_t at = 99;
    ASSERT_EQ(stream->Seek(0, kStreamSeekSet, &at), kSOK);
    EXPECT_EQ(at, 0u);
    // The seek itself asks for the first band again, before anything is read.
    EXPECT_EQ(picture.starts, 2);
    // Sixty bytes cross from the headers into the first band, so a single read has to join the
    // two.
    uint8_t again[60];
    ASSERT_EQ(stream->Read(again, 60, &got), kSOK);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 54), std::vector<uint8_t>(h, h + 54));
    EXPECT_EQ(std::vector<uint8_t>(again + 54, again + 60),
              std::vector<uint8_t>(picture.rows.begin(), picture.rows.begin() + 6));
    // From the end: offset 0 reaches it, a positive offset is refused.
    ASSERT_EQ(stream->Seek(0, kStreamSeekEnd, &at), kSOK);
    EXPECT_EQ(at, 182u);
    EXPECT_EQ(stream->Seek(1, kStreamSeekEnd, &at), kSTGEInvalidFunction);
    EXPECT_EQ(stream->Seek(-1, 7, &at), kSTGEInvalidFunction);
    // The file size is a 32-bit number, so a position of 2^32 is refused instead of wrapping to 0.
    EXPECT_EQ(stream->Seek(int64_t{1} << 32, kStreamSeekSet, &at), kSTGEInvalidFunction);
    // A seek into the middle of a later band.
    ASSERT_EQ(stream->Seek(54 + 2 * 32 + 5, kStreamSeekSet, &at), kSOK);
    uint8_t one = 0;
    ASSERT_EQ(stream->Read(&one, 1, &got), kSOK);
    EXPECT_EQ(one, picture.rows[2 * 32 + 5]);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, 0), kSOK);
    EXPECT_EQ(stat.cbSize, 182u);
    EXPECT_EQ(stat.type, kSTGTYStream);
    EXPECT_EQ(stream->Stat(nullptr, 0), kSTGEInvalidPointer);
    EXPECT_EQ(stream->Read(nullptr, 1, &got), kSTGEInvalidPointer);
    EXPECT_EQ(stream->Write(h, 1, &got), kENotImpl);
    void* object = nullptr;
    // The base interface is not answered for, and the out pointer must stay null.
    EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, &object), kENoInterface);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(stream->QueryInterface(IID_IStream, &object), kSOK);
    EXPECT_EQ(object, stream);
    // QueryInterface added a reference. This gives it back, and the next call drops the one from
    // construction, so its count is 0.
    stream->Release();
    EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(OffscreenWorldTest, TheBMPOfABandedBitmapOpensInPillowWithItsPixels) {
    // Four rows in bands of 3 leave a short last band of one row, unlike the even bands of the
    // test above.
    TBandedPicture picture(10, 4, 32, 3);
    auto* bmp = new TDynBitmapStream(&picture.info);
    Bytes file(bmp->FileSize());
    uint32_t got = 0;
    ASSERT_EQ(bmp->Read(file.data(), uint32_t(file.size()), &got), kSOK);
    bmp->Release();
    ASSERT_EQ(got, 182u);
    const std::string path = Save(file, "banded.bmp");
    std::string expected;
    // Rows stored bottom-up, pixels blue, green, red.
    for (int32_t y = 3; y >= 0; --y)
        for (int32_t x = 0; x < 10; ++x) {
            // The step of 32 skips the two padding bytes. The first pixel expected is at byte 96:
            // a3, aa, b1 as blue, green, red, printed as ffb1aaa3.
            const uint8_t* p = &picture.rows[size_t(y) * 32 + size_t(x) * 3];
            char word[16];
            std::snprintf(word, sizeof word, "%sff%02x%02x%02x", expected.empty() ? "" : " ", p[2],
                          p[1], p[0]);
            expected += word;
        }
    std::string pixels = PillowPixels(path);
    while (!pixels.empty() && pixels.back() == '\n')
        pixels.pop_back();
    EXPECT_EQ(pixels, expected);
}

TEST_F(OffscreenWorldTest, TheBitsStreamLocksAbout64KBOfRowsAtATime) {
    struct TCase {
        int32_t width, height;
        uint32_t format;
        int32_t rowsPerChunk, lastRows;
    };
    // A row of 100 ARGB pixels is 400 bytes, so 163 rows fit in 64 KB and six full chunks leave 22
    // rows. A row of 80000 bytes exceeds the limit and goes alone, and a small bitmap is one chunk
    // of all its rows.
    const TCase cases[] = {{100, 1000, kOffscreenFormatARGB, 163, 1000 - 6 * 163},
                           {20000, 3, kOffscreenFormatARGB, 1, 1},
                           {7, 5, kOffscreenFormatRGB24, 5, 5}};
    for (const TCase& c : cases) {
        HostGraphics::TGraphicsStatus status;
        std::shared_ptr<HostGraphics::TBitmap> bitmap = HostGraphics::TBitmap::Create(
            uint32_t(c.width), uint32_t(c.height), HostGraphics::TPixelFormat(c.format), &status);
        ASSERT_TRUE(bitmap);
        const int32_t bpp = BytesPerPixelOf(c.format);
        // Each row is shifted by 3 from the one before, so a row repeated or skipped at a chunk
        // border shows. Padding is left unset, as the stream must not deliver it.
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width * bpp; ++x)
                bitmap->Row(uint32_t(y))[x] = uint8_t(x + 3 * y);
        TempRef<TGDIBitmapBitsStream> stream(new TGDIBitmapBitsStream(bitmap));
        EXPECT_EQ(stream->RowsPerChunk(), c.rowsPerChunk);
        const size_t rowBytes = size_t(c.width) * bpp;
        Bytes all(rowBytes * c.height + 10);
        EXPECT_EQ(stream->ReadMax(int32_t(all.size()), all.data()), int32_t(rowBytes * c.height));
        EXPECT_EQ(stream->LastChunkRows(), c.lastRows);
        bool same = true;
        // Compares row by row because the bitmap's rows may be padded while the stream's are
        // packed. It stops at the first difference, so a failure gives one message.
        for (int32_t y = 0; y < c.height && same; ++y)
            same = std::equal(all.begin() + long(rowBytes * y),
                              all.begin() + long(rowBytes * (y + 1)), bitmap->Row(uint32_t(y)));
        EXPECT_TRUE(same) << c.width;
        // Reading again from the start begins at row 0.
        stream->SetPos(0);
        uint8_t first = 0;
        stream->Read(1, &first);
        EXPECT_EQ(first, bitmap->Row(0)[0]);
    }
}

} // namespace
} // namespace Sorvex::Win
