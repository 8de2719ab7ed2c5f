/*
 * Exercises the in-memory bitmap, the service and factories around it, and the colour tables that
 * pixel indices are looked up in. The bitmap tests start from an object without pixels, call
 * Allocate, and then compare the format, rows and pixel stream it reports. The table tests build
 * QuickDraw bytes in memory, let a table read them from a stream, and then feed tables into
 * converters that change the colour space. StatusOf turns a thrown failure into a number, so
 * refusals are compared like ordinary results. Expected values are worked out by hand from row
 * padding, 16-bit scaling and entry order.
 */
#include "graphics/shapes/memory_bitmap.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/shapes/bitmap_service.h"
#include "graphics/shapes/colour_tables.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Sorvex {
namespace {

// Null arguments and calls made too early give kMissing; formats, sizes and outer objects that
// cannot be accepted give kRefused. Both literals are above the largest int32_t, so the casts turn
// them into negative numbers.
constexpr int32_t kRefused = static_cast<int32_t>(0x8003B018);
constexpr int32_t kMissing = static_cast<int32_t>(0x80041018);

// The bitmap comes back without pixels: its width, height and row bytes are 0 until a test calls
// Allocate.
TempRef<XMemoryBitmap> NewBitmap() {
    TempRef<XMemoryBitmap> b;
    b.Attach(new XMemoryBitmap);
    return b;
}

// A stream over big-endian 16- and 32-bit values, as a QuickDraw table is stored.
class TTableBytes {
public:
    // Splitting by shifts fixes the byte order whatever the machine: 0x8000 is stored as 0x80,
    // then 0x00. Returning the object lets a table be written as one chain.
    TTableBytes& U16(uint16_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return *this;
    }
    // The high half goes first, so 7 becomes 0, 0, 0, 7.
    TTableBytes& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    // Writes 8 bytes. The size is the index of the last entry, one less than the number of
    // entries: size 1 announces two, and size 0 announces one.
    TTableBytes& Header(uint16_t flags, int16_t size) { return U32(7).U16(flags).U16(uint16_t(size)); }
    // An entry also takes 8 bytes, so a table of n entries ends at 8 + 8 * n. The stream position
    // checks below rest on this.
    TTableBytes& Entry(uint16_t value, uint16_t r, uint16_t g, uint16_t b) {
        return U16(value).U16(r).U16(g).U16(b);
    }
    // A stream of the bytes, high byte first, with a reference.
    TStream* Stream() const {
        auto* s = new TBufferStream(int32_t(bytes.size()), true);
        std::memcpy(s->Buffer(nullptr), bytes.data(), bytes.size());
        // The bytes are already laid out by hand; this governs how typed reads put them together,
        // such as the 16-bit read of 0xBEEF behind the large table.
        s->SetSex(true);
        return s;
    }
    std::vector<uint8_t> bytes;
};

// A colour world that keeps what it was asked to match and answers fixed inks.
class TKeepingWorld final : public CColorWorld {
public:
    TKeepingWorld() : CColorWorld(nullptr, 0) {}
    // The array is both input and output, so it must be copied before the loop overwrites it. The
    // fourth field brings the alpha in and takes the fourth ink out, which is why the answer fills
    // it as well.
    int32_t MatchColors(TSetColor* colours, int32_t count) override {
        seen.assign(colours, colours + count);
        for (int32_t i = 0; i < count; ++i)
            colours[i] = {65535, 0, 32768, 65535};
        return 0;
    }
    // Holds the input of the latest call only, since assign replaces what an earlier call left.
    std::vector<TSetColor> seen;
};

// A table of RGB entries with alpha.
class TAlphaTable final : public XBase<TInterfaceList<ICLUT>> {
public:
    int32_t Count() override { return 2; }
    int32_t ColorKind() override { return kBitmapRGB; }
    int32_t AlphaCount() override { return 1; }
    // Alpha is counted among the channels: three colours and one alpha.
    int32_t ChannelCount() override { return 4; }
    // Entry 0 is black with alpha 1; entry 1 is (1, 0.5, 0) with alpha 0.25. The count is cut to
    // what is left: first 1 and count 5 give min(5, 1) = 1 entry, or four floats.
    int32_t GetEntries(int32_t first, int32_t count, float* out) override {
        const float entries[8] = {0, 0, 0, 1.0f, 1.0f, 0.5f, 0, 0.25f};
        const int32_t n = std::max(0, std::min(count, 2 - first));
        std::memcpy(out, entries + 4 * first, sizeof(float) * 4 * size_t(n));
        return n;
    }
};

} // namespace

class MemoryBitmapTest : public KernelTest {};

// A zero in the format or for the row bytes asks Allocate to work the value out. Rows are rounded
// up to whole bytes and then to a multiple of 4: ten pixels of 24 bits take 30 bytes and become
// 32, and ten pixels of 1 bit take 2 bytes and become 4. Row bytes that are given are kept, even
// 50, which is no multiple of 4.
TEST_F(MemoryBitmapTest, AllocateComputesTheFormatRowsAndMemory) {
    // The format holds what is asked for, in the order kind, alpha, bits per component, bits per
    // pixel and code. The fields from kind onwards hold what the bitmap must report afterwards.
    struct Case {
        const char* what;
        TPixelFormat format;
        int32_t width, rowBytes;
        int32_t kind, bitsPerComponent, bitsPerPixel, outRowBytes;
    } cases[] = {
        {"defaults", {0, 0, 0, 0, nullptr}, 10, 0, 4, 8, 24, 32},
        {"RGB with alpha", {4, 1, 8, 0, nullptr}, 10, 0, 4, 8, 32, 40},
        {"CMYK with alpha", {5, 1, 8, 0, nullptr}, 10, 0, 5, 8, 40, 52},
        {"gray of 16 bits", {3, 0, 16, 0, nullptr}, 10, 0, 3, 16, 16, 20},
        {"4-bit gray rounds up to a byte", {3, 0, 4, 0, nullptr}, 10, 0, 3, 4, 8, 12},
        {"given row bytes", {4, 0, 8, 0, nullptr}, 10, 50, 4, 8, 24, 50},
        // A 1-bit format with no row bytes: the row is computed from bits, not empty.
        {"1 bit per pixel", {1, 0, 1, 1, nullptr}, 10, 0, 1, 1, 1, 4},
        {"4 bits per pixel", {1, 0, 4, 4, nullptr}, 10, 0, 1, 4, 4, 8},
    };
    for (const Case& c : cases) {
        TempRef<XMemoryBitmap> b = NewBitmap();
        void* memory = b->Allocate(c.width, 2, &c.format, c.rowBytes);
        ASSERT_NE(memory, nullptr) << c.what;
        // Allocate gets a const format and cannot complete it in place, so the derived values have
        // to be asked for.
        TPixelFormat got;
        EXPECT_TRUE(b->GetPixelFormat(&got)) << c.what;
        EXPECT_EQ(got.kind, c.kind) << c.what;
        EXPECT_EQ(got.bitsPerComponent, c.bitsPerComponent) << c.what;
        EXPECT_EQ(got.bitsPerPixel, c.bitsPerPixel) << c.what;
        EXPECT_EQ(b->RowBytes(), c.outRowBytes) << c.what;
        EXPECT_EQ(b->Width(), c.width) << c.what;
        EXPECT_EQ(b->Height(), 2) << c.what;
        TempRef<TStream> pixels(b->AcquirePixelStream());
        // The stream covers the row padding too: the first case gives 2 * 32 = 64 bytes, not the
        // 60 that hold pixels.
        EXPECT_EQ(pixels->EoF(), 2 * c.outRowBytes) << c.what;
    }
}

TEST_F(MemoryBitmapTest, ThePixelStreamDeliversTheMemoryAsFilled) {
    TempRef<XMemoryBitmap> b = NewBitmap();
    TPixelFormat format{4, 0, 8, 24, nullptr};
    auto* memory = static_cast<uint8_t*>(b->Allocate(2, 2, &format, 0));
    // Two pixels of 24 bits take 6 bytes, padded to 8, so two rows are 16 bytes. The loop fills
    // the padding as well, and the comparison includes it.
    for (int i = 0; i < 16; ++i)
        memory[i] = uint8_t(i * 3);
    TempRef<TStream> pixels(b->AcquirePixelStream());
    uint8_t got[16];
    pixels->SetPos(0);
    pixels->Read(16, got);
    EXPECT_EQ(std::memcmp(got, memory, 16), 0);
    // A stream handed out keeps its memory after the next Allocate.
    b->Allocate(1, 1, &format, 0);
    pixels->SetPos(0);
    pixels->Read(16, got);
    // 15 * 3 = 45. The expected value is a plain number, so the check does not read through the
    // pointer from the earlier Allocate.
    EXPECT_EQ(got[15], 45);
}

TEST_F(MemoryBitmapTest, RefusalsAndQueriesBeforeAllocate) {
    TempRef<XMemoryBitmap> b = NewBitmap();
    // Allowed before Allocate.
    EXPECT_EQ(b->Width(), 0);
    EXPECT_EQ(b->Height(), 0);
    EXPECT_EQ(b->RowBytes(), 0);
    EXPECT_EQ(b->GetResolution(nullptr, nullptr), 0);
    TGUID id{};
    b->GetClassID(&id);
    EXPECT_EQ(id, CLSID_XMemoryBitmap);
    EXPECT_TRUE(b->IsOpaque());
    EXPECT_FALSE(b->CanWriteAs(IID_IBitmap));
    EXPECT_EQ(b->WriteAs(nullptr, IID_IBitmap, TRecord()), 0);
    // The rest throw 0x80041018.
    TPixelFormat format;
    EXPECT_EQ(StatusOf([&] { b->GetPixelFormat(&format); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->AcquireColorTable(IID_ICLUT); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->IsColorMatched(); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->AcquirePixelStream(); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->SetColorMatched(true); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->SetColorSet(RColorSet()); }), kMissing);
    // GetClassID and Allocate work on a new bitmap, so here the null argument alone causes the
    // failure. The status is the same as for a bitmap without pixels, so callers cannot tell the
    // two causes apart by it.
    EXPECT_EQ(StatusOf([&] { b->GetClassID(nullptr); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->SetColorTable(nullptr); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->ReadColorTable(nullptr); }), kMissing);
    EXPECT_EQ(StatusOf([&] { b->Allocate(1, 1, nullptr, 0); }), kMissing);
    // A kind outside 1 to 9 cannot give bits per pixel; a memory beyond 32 bits is refused.
    TPixelFormat bad{10, 0, 8, 0, nullptr};
    EXPECT_EQ(StatusOf([&] { b->Allocate(1, 1, &bad, 0); }), kRefused);
    TPixelFormat rgb{4, 0, 8, 0, nullptr};
    // A row takes 300,000 bytes, and 100,000 of them make 30,000,000,000.
    EXPECT_EQ(StatusOf([&] { b->Allocate(100000, 100000, &rgb, 0); }), kRefused);
    // Row bytes given by the caller are checked as well. 40,000 * 70,000 = 2,800,000,000 would fit
    // an unsigned 32-bit number but exceeds 2,147,483,647, so the signed limit is the one that
    // counts.
    EXPECT_EQ(StatusOf([&] { b->Allocate(1, 70000, &rgb, 40000); }), kRefused);
    // A refused Allocate leaves the bitmap as it was.
    EXPECT_EQ(b->Width(), 0);
    // A table without ICLUT is a missing interface.
    TGUID missing{};
    // The bitmap still has no pixels, yet the status is -2 and not kMissing: the wrong interface
    // is reported even before Allocate. The second argument of StatusOf receives the id of the
    // interface that was lacking.
    EXPECT_EQ(StatusOf([&] { b->SetColorTable(static_cast<IBitmap*>(b.Get())); }, &missing), -2);
    EXPECT_EQ(missing, IID_ICLUT);
}

TEST_F(MemoryBitmapTest, InterfacesNativeAccessOpacityAndColourTable) {
    TempRef<XMemoryBitmap> b = NewBitmap();
    IBitmap* bitmap = b.Get();
    EXPECT_EQ(bitmap->AcquireNative(IID_IBitmap), nullptr);
    TempRef<IVLUnknown> native(bitmap->AcquireNative(IID_IMemoryBitmap));
    // The object reaches IVLUnknown through more than one interface, and those base pointers can
    // differ. The casts name the route, because the comparison is of addresses and the one through
    // IMemoryBitmap is expected here and for IID_IVLUnknown below.
    EXPECT_EQ(native.Get(), static_cast<IVLUnknown*>(static_cast<IMemoryBitmap*>(b.Get())));
    TempRef<IVLUnknown> asBitmap(b->AcquireInterface(IID_IBitmap));
    EXPECT_EQ(asBitmap.Get(), static_cast<IVLUnknown*>(bitmap));
    TempRef<IVLUnknown> unknown(b->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(unknown.Get(), static_cast<IVLUnknown*>(static_cast<IMemoryBitmap*>(b.Get())));
    // The second format field decides opacity: only 0 is opaque. The same bitmap is allocated
    // again for each mode, so the answer must follow the latest format.
    for (int32_t mode : {0, 1, 2}) {
        TPixelFormat f{4, mode, 8, 0, nullptr};
        b->Allocate(1, 1, &f, 0);
        EXPECT_EQ(b->IsOpaque(), mode == 0) << mode;
    }
    // The code is copied in and out; a null code pointer leaves it alone.
    CStr code("rgba");
    TPixelFormat f{4, 1, 8, 0, &code};
    b->Allocate(1, 1, &f, 0);
    // Starts with other text, so that the comparison proves GetPixelFormat replaced it.
    CStr out("x");
    TPixelFormat got{0, 0, 0, 0, &out};
    EXPECT_TRUE(b->GetPixelFormat(&got));
    EXPECT_EQ(out.ToUTF8(), "rgba");
    TPixelFormat noCode;
    EXPECT_TRUE(b->GetPixelFormat(&noCode));
    // Once allocated, a bitmap without a table answers null; before Allocate the same call throws.
    EXPECT_EQ(b->AcquireColorTable(IID_ICLUT), nullptr);
    b->SetColorMatched(true);
    EXPECT_TRUE(b->IsColorMatched());
    TTableBytes t;
    t.Header(0x8000, 0).Entry(0, 65535, 0, 0);
    TempRef<TStream> s(t.Stream());
    b->ReadColorTable(s.Get());
    TempRef<ICLUT> clut(static_cast<ICLUT*>(b->AcquireColorTable(IID_ICLUT)));
    ASSERT_NE(clut.Get(), nullptr);
    EXPECT_EQ(clut->Count(), 1);
}

// Objects are made through the factory service found in the registry, not with new. Each of the
// two classes is created once with a null outer object, which works, and once with the bitmap as
// the outer object, which is refused. The bitmap is never allocated, because the service calls
// below depend on its having no pixels.
TEST_F(MemoryBitmapTest, TheFactoriesMakeBitmapsAndTheServiceAndRefuseAnOuterObject) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    TempRef<IVLUnknown> bitmap(factories->CreateInstance(CLSID_XMemoryBitmap, nullptr, IID_IBitmap));
    ASSERT_NE(bitmap.Get(), nullptr);
    EXPECT_EQ(StatusOf([&] {
                  factories->CreateInstance(CLSID_XMemoryBitmap, bitmap.Get(), IID_IBitmap);
              }),
              kRefused);
    TempRef<IBitmapService> service(static_cast<IBitmapService*>(
        factories->CreateInstance(CLSID_XBitmapService, nullptr, IID_IBitmapService)));
    ASSERT_NE(service.Get(), nullptr);
    EXPECT_EQ(StatusOf([&] {
                  factories->CreateInstance(CLSID_XBitmapService, bitmap.Get(), IID_IBitmapService);
              }),
              kRefused);
    // A bitmap without pixels yet cannot be converted or iterated; its mask is made, and reads
    // it only when its rows are asked for.
    EXPECT_EQ(StatusOf([&] { service->AcquireConversion(bitmap.Get(), IID_IBitmap); }), kMissing);
    EXPECT_EQ(StatusOf([&] { service->AcquireBitmapIterator(bitmap.Get(), IID_IBitmap); }),
              kMissing);
    TempRef<IVLUnknown> mask(service->AcquireAlphaMask(bitmap.Get(), true, IID_IAlphaMask));
    EXPECT_NE(mask.Get(), nullptr);
    EXPECT_EQ(StatusOf([&] { service->AcquireConversion(nullptr, IID_IBitmap); }), kMissing);
    EXPECT_EQ(StatusOf([&] { service->AcquirePNGBitmap(nullptr, nullptr, 0, IID_IBitmap); }),
              kMissing);
    EXPECT_EQ(StatusOf([&] { service->AcquireJPEGBitmap(nullptr, nullptr, 0, IID_IBitmap); }),
              kMissing);
    TGUID missing{};
    EXPECT_EQ(StatusOf([&] { service->AcquireAlphaMask(service.Get(), false, IID_IBitmap); },
                       &missing),
              -2);
    EXPECT_EQ(missing, IID_IBitmap);
}

// ---- colour tables ----

class ColourTableTest : public KernelTest {};

// Flag 0x8000 keeps entries in stored order and ignores their values. Without it the value is the
// index, the count is the highest usable value plus one, and indices nobody filled are black.
TEST_F(ColourTableTest, QuickDrawTablesInOrderAndByValue) {
    {
        TTableBytes t;
        // The values 9 and 4 would give ten entries if they were used as indices; the count of 2
        // shows that they are not.
        t.Header(0x8000, 1).Entry(9, 65535, 0, 0).Entry(4, 0, 65535, 0);
        TempRef<TStream> s(t.Stream());
        TempRef<XQDClut> clut;
        clut.Attach(new XQDClut(s.Get()));
        EXPECT_EQ(clut->Count(), 2);
        float f[6];
        EXPECT_EQ(clut->GetEntries(0, 2, f), 2);
        EXPECT_EQ(f[0], 1.0f);
        EXPECT_EQ(f[1], 0.0f);
        EXPECT_EQ(f[4], 1.0f);
    }
    {
        TTableBytes t;
        // The values 7 and 3 give 7 + 1 = 8 entries, while 300 is outside the range and is
        // dropped. It is white, so any trace of it would show up as a wrong colour.
        t.Header(0, 2).Entry(7, 65535, 0, 0).Entry(3, 0, 0, 65535).Entry(300, 65535, 65535, 65535);
        TempRef<TStream> s(t.Stream());
        TempRef<XQDClut> clut;
        clut.Attach(new XQDClut(s.Get()));
        EXPECT_EQ(clut->Count(), 8);
        // Filled with -1 so that a black gap has to be written by GetEntries and cannot be
        // mistaken for untouched memory.
        std::vector<float> f(24, -1);
        EXPECT_EQ(clut->GetEntries(0, 8, f.data()), 8);
        for (int i = 0; i < 8; ++i) {
            const float r = i == 7 ? 1.0f : 0.0f;
            const float b = i == 3 ? 1.0f : 0.0f;
            EXPECT_EQ(f[size_t(i) * 3], r) << i;
            EXPECT_EQ(f[size_t(i) * 3 + 1], 0.0f) << i;
            EXPECT_EQ(f[size_t(i) * 3 + 2], b) << i;
        }
        // The dropped entry is still read, which leaves the stream at 32, behind the whole table.
        EXPECT_EQ(s->GetPos(), 8 + 3 * 8);
    }
    {
        // Every value outside 0 to 255: one black entry.
        TTableBytes t;
        t.Header(0, 0).Entry(0xFFFF, 65535, 65535, 65535);
        TempRef<TStream> s(t.Stream());
        TempRef<XQDClut> clut;
        clut.Attach(new XQDClut(s.Get()));
        EXPECT_EQ(clut->Count(), 1);
        float f[3];
        EXPECT_EQ(clut->GetEntries(0, 1, f), 1);
        EXPECT_EQ(f[0], 0.0f);
    }
}

// Size 300 announces 301 entries. With either flag the first 256 are kept, because each value
// equals its position, and the rest are read and discarded so that the stream ends at 8 + 301 * 8
// = 2416.
TEST_F(ColourTableTest, ALargeTableKeeps256EntriesAndEndsBehindAll) {
    for (uint16_t flags : {uint16_t(0x8000), uint16_t(0)}) {
        TTableBytes t;
        t.Header(flags, 300);
        for (int i = 0; i <= 300; ++i)
            t.Entry(uint16_t(i), uint16_t(i * 200), 0, 0);
        // A marker behind the table: it reads back intact only if the table consumed exactly its
        // own bytes.
        t.U16(0xBEEF);
        TempRef<TStream> s(t.Stream());
        TempRef<XQDClut> clut;
        clut.Attach(new XQDClut(s.Get()));
        EXPECT_EQ(clut->Count(), 256) << flags;
        EXPECT_EQ(s->GetPos(), 8 + 301 * 8) << flags;
        uint16_t after = 0;
        *s.Get() >> after;
        EXPECT_EQ(after, 0xBEEF);
        std::vector<float> f(30);
        // Only 256 - 250 = 6 of the ten entries asked for exist. A first index of 256 or -1 yields
        // none; a negative one is not moved up to 0.
        EXPECT_EQ(clut->GetEntries(250, 10, f.data()), 6);
        EXPECT_FLOAT_EQ(f[0], float(250 * 200) / 65535.0f);
        EXPECT_EQ(clut->GetEntries(256, 1, f.data()), 0);
        EXPECT_EQ(clut->GetEntries(-1, 1, f.data()), 0);
    }
}

TEST_F(ColourTableTest, AStreamEndingInsideTheTableThrows) {
    TTableBytes t;
    // Size 3 announces four entries, but just one follows. The second stream below stops after 4
    // of the 8 header bytes. Both checks ask for some failure, not for a particular status.
    t.Header(0x8000, 3).Entry(0, 1, 2, 3);
    TempRef<TStream> s(t.Stream());
    EXPECT_NE(StatusOf([&] { TempRef<XQDClut> c; c.Attach(new XQDClut(s.Get())); }), 0);
    TTableBytes header;
    header.U32(1);
    TempRef<TStream> shortHeader(header.Stream());
    EXPECT_NE(StatusOf([&] { TempRef<XQDClut> c; c.Attach(new XQDClut(shortHeader.Get())); }), 0);
}

TEST_F(ColourTableTest, BlackWhiteColourSetAndSpaceConverters) {
    TempRef<XBlackWhiteCLUT> bw;
    bw.Attach(new XBlackWhiteCLUT(0.0f, 1.0f, 1.0f, 0.5f));
    float f[10];
    // The -1 filler shows where writing stops: two entries of two floats fill f[0] to f[3], and
    // f[4] must stay untouched although five entries were asked for.
    std::fill(std::begin(f), std::end(f), -1.0f);
    EXPECT_EQ(bw->GetEntries(0, 5, f), 2);
    EXPECT_EQ(f[3], 0.5f);
    EXPECT_EQ(f[4], -1.0f);
    // The first index counts.
    EXPECT_EQ(bw->GetEntries(1, 5, f), 1);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(bw->Count(), 2);
    EXPECT_EQ(bw->ColorKind(), 3);
    EXPECT_EQ(bw->AlphaCount(), 1);
    EXPECT_EQ(bw->ChannelCount(), 2);

    // Each colour is one pure primary, so after the conversion to gray each result is the weight
    // of a single channel.
    const TSetColor colours[3] = {{65535, 0, 0, 0}, {0, 65535, 0, 0}, {0, 0, 65535, 0}};
    RColorSet set(1, 3, colours);
    TempRef<XColorSetClut> fromSet;
    fromSet.Attach(new XColorSetClut(set));
    EXPECT_EQ(fromSet->Count(), 3);
    // Starting at entry 1, green comes first and blue second, so their full channels lie at f[1]
    // and f[3 + 2].
    EXPECT_EQ(fromSet->GetEntries(1, 10, f), 2);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[5], 1.0f);

    TempRef<XCLUTColorSpaceConverter> gray;
    gray.Attach(new XCLUTColorSpaceConverter(fromSet.Get(), kBitmapGray));
    EXPECT_EQ(gray->ChannelCount(), 1);
    EXPECT_EQ(gray->GetEntries(0, 3, f), 3);
    EXPECT_FLOAT_EQ(f[0], 0.30f);
    EXPECT_FLOAT_EQ(f[1], 0.59f);
    EXPECT_FLOAT_EQ(f[2], 0.11f);
    EXPECT_EQ(gray->GetEntries(2, 3, f), 1);
    EXPECT_FLOAT_EQ(f[0], 0.11f);

    TempRef<XCLUTColorSpaceConverter> rgb;
    rgb.Attach(new XCLUTColorSpaceConverter(bw.Get(), kBitmapRGB));
    // The gray value is repeated in three channels and the alpha follows, making four. Entry 1,
    // gray 1 with alpha 0.5, therefore fills f[4] to f[7].
    EXPECT_EQ(rgb->ChannelCount(), 4);
    EXPECT_EQ(rgb->GetEntries(0, 2, f), 2);
    EXPECT_EQ(f[4], 1.0f);
    EXPECT_EQ(f[5], 1.0f);
    EXPECT_EQ(f[6], 1.0f);
    EXPECT_EQ(f[7], 0.5f);
    EXPECT_EQ(StatusOf([&] { XCLUTColorSpaceConverter c(bw.Get(), kBitmapCMYK); }), kRefused);
    EXPECT_EQ(StatusOf([&] { XCLUTColorSpaceConverter c(nullptr, kBitmapRGB); }), kMissing);
}

TEST_F(ColourTableTest, TheColourWorldConverterInvertsMatchesAndKeepsAlpha) {
    TempRef<ICLUT> source;
    source.Attach(new TAlphaTable);
    // Kept as a plain pointer so that the test can look at what the world was asked while the
    // converter is using it.
    auto* world = new TKeepingWorld;
    {
        TempRef<XColorWorldCLUTConverter> cmyk;
        cmyk.Attach(new XColorWorldCLUTConverter(source.Get(), kBitmapCMYK, world, true));
        EXPECT_EQ(cmyk->Count(), 2);
        EXPECT_EQ(cmyk->ColorKind(), kBitmapCMYK);
        // Four inks plus the alpha taken over from the source.
        EXPECT_EQ(cmyk->ChannelCount(), 5);
        float f[10];
        EXPECT_EQ(cmyk->GetEntries(0, 2, f), 2);
        ASSERT_EQ(world->seen.size(), 2u);
        EXPECT_EQ(world->seen[0].red, 65535);
        EXPECT_EQ(world->seen[0].green, 65535);
        EXPECT_EQ(world->seen[0].blue, 65535);
        EXPECT_EQ(world->seen[0].spare, 65535); // the alpha, not inverted
        EXPECT_EQ(world->seen[1].red, 0);
        // The colours are inverted before matching. The numbers fit cutting to 16 bits first: 0.5
        // * 65535 = 32767.5 becomes 32767, and 65535 - 32767 = 32768. The alpha 0.25 likewise
        // gives 16383.75 and is cut to 16383.
        EXPECT_EQ(world->seen[1].green, 32768);
        EXPECT_EQ(world->seen[1].spare, 16383);
        EXPECT_EQ(f[0], 1.0f);
        EXPECT_EQ(f[1], 0.0f);
        EXPECT_EQ(f[3], 1.0f);
        EXPECT_EQ(f[4], 1.0f);  // the source's alpha behind the inks
        // This proves where the alpha comes from: the world answered 65535 in every fourth field,
        // so 0.25 can only be the source's own.
        EXPECT_EQ(f[9], 0.25f);
        // The first index counts.
        EXPECT_EQ(cmyk->GetEntries(1, 5, f), 1);
        EXPECT_EQ(world->seen.size(), 1u);
        EXPECT_EQ(f[4], 0.25f);
        TempRef<XColorWorldCLUTConverter> gray;
        gray.Attach(new XColorWorldCLUTConverter(source.Get(), kBitmapGray, nullptr, false));
        EXPECT_EQ(gray->ChannelCount(), 2);
        TempRef<XColorWorldCLUTConverter> other;
        other.Attach(new XColorWorldCLUTConverter(source.Get(), 9, nullptr, false));
        // An unsupported kind is accepted here and gives no channels, not even the source's alpha,
        // whereas XCLUTColorSpaceConverter refuses CMYK in its constructor.
        EXPECT_EQ(other->ChannelCount(), 0);
    }
    // The test lets go of the world only after the block has ended and the converters are gone.
    world->Release();
}

} // namespace Sorvex
