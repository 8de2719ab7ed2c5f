// The PNG bitmap over pictures of every colour type and depth, plain and interlaced, written by
// make_png_fixtures.py (which has Pillow read its 8-bit ones back) and checked with pngcheck:
// formats, rows, palette, resolution, profile, cropping, direct writing, and hostile input.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "pictures/png/png_bitmap.h"
#include "pictures/tests/png/png_fixtures.h"
#include "pictures/tests/tiff/tiff_test_support.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using png_fixtures::Fixtures;
using Sorvex::TPixelFormat;
using Sorvex::XPNGBitmap;
using tiff_test::Bytes;
using tiff_test::ThrownBy;

// Expected when the bytes end before the decoder has what it asked for. The top bit is set, so the
// cast gives a negative status.
constexpr int32_t kStreamShort = static_cast<int32_t>(0x800CC038);
// Expected when the bound set by SetStreamLimit stops a read although more bytes follow.
constexpr int32_t kStreamAtLimit = static_cast<int32_t>(0x800CC058);

// A bitmap over bytes that outlive it; released at the end of the scope.
struct TPNGBitmapHolder {
    explicit TPNGBitmapHolder(const Bytes& data, const Sorvex::TBitmapCrop* crop = nullptr) {
        TStream* stream = tiff_test::Over(data);
        try {
            // The last argument is what IsColorMatched reports: the tests see true after 1 and
            // false after 0.
            bitmap = new XPNGBitmap(stream, crop, 1);
        } catch (...) {
            // A constructor that throws never gets its destructor run, so the stream's reference
            // has to be dropped here before the exception goes on to ThrownBy.
            stream->Release();
            throw;
        }
        stream->Release();
    }
    // No null check is needed: a holder whose bitmap could not be made was never constructed.
    ~TPNGBitmapHolder() { bitmap->Release(); }
    XPNGBitmap* operator->() const { return bitmap; }
    // ReadRows goes on from the row last reached, so this gives the whole picture only while no
    // row has been taken yet, or after a Reopen.
    Bytes Rows() const {
        Bytes rows(size_t(bitmap->Height()) * size_t(bitmap->RowBytes()));
        bitmap->ReadRows(int64_t(rows.size()), rows.data());
        return rows;
    }
    XPNGBitmap* bitmap = nullptr;
};

struct TFormatCase {
    // The stem of the fixture's name: ".png" is the picture and ".raw" the rows expected from it,
    // with an "i" before the dot for the interlaced version.
    const char* file;
    // As the table has it, 1 stands for palette pictures, 3 for gray and 4 for RGB.
    int32_t kind;
    // Tells of an alpha channel in the pixels. The palette picture with transparency therefore has
    // 0: its alpha lies in the palette entries.
    int32_t alpha;
    int32_t bits;
    // Bits of all channels together: rgba16 has four channels of 16 bits, so 64.
    int32_t bitsPerPixel;
    const char* name;
};

// In gray and RGB pictures a tRNS chunk names one transparent colour, and the bitmap turns it into
// a full alpha channel. So graytrns is expected at 16 bits a pixel instead of 8, and rgbtrns at 32
// instead of 24.
const TFormatCase kFormats[] = {
    {"gray1", 3, 0, 1, 1, "g"},          {"gray2", 3, 0, 2, 2, "g"},
    {"gray4", 3, 0, 4, 4, "g"},          {"gray8", 3, 0, 8, 8, "g"},
    {"gray16", 3, 0, 16, 16, "g"},       {"rgb8", 4, 0, 8, 24, "rgb"},
    {"rgb16", 4, 0, 16, 48, "rgb"},      {"palette1", 1, 0, 1, 1, "i"},
    {"palette2", 1, 0, 2, 2, "i"},       {"palette4", 1, 0, 4, 4, "i"},
    {"palette8", 1, 0, 8, 8, "i"},       {"grayalpha8", 3, 1, 8, 16, "ga"},
    {"grayalpha16", 3, 1, 16, 32, "ga"}, {"rgba8", 4, 1, 8, 32, "rgba"},
    {"rgba16", 4, 1, 16, 64, "rgba"},    {"graytrns", 3, 1, 8, 16, "ga"},
    {"rgbtrns", 4, 1, 8, 32, "rgba"},    {"palettetrns", 1, 0, 4, 4, "i"},
};

TEST(PNGBitmapTest, EveryColourTypeAndDepthGivesItsFormatAndRows) {
    REQUIRE_PNG_FIXTURES();
    const std::string pngcheck = HostProcess::FindProgram("pngcheck");
    // A missing pngcheck only drops the outside check of the fixtures; the bitmap is tested all
    // the same.
    if (pngcheck.empty()) std::printf("pngcheck absent (Debian package pngcheck): not run\n");
    for (const TFormatCase& c : kFormats) {
        for (const char* suffix : {"", "i"}) {
            const std::string name = std::string(c.file) + suffix;
            // The pictures with tRNS are tested in their plain form only, so the interlaced round
            // passes over them.
            if (*suffix && std::string(c.file).find("trns") != std::string::npos) continue;
            SCOPED_TRACE(name);
            if (!pngcheck.empty()) {
                HostProcess::TRunRequest check;
                check.arguments = {pngcheck, "-v", Fixtures::Get().Path(name + ".png")};
                check.output.sink = HostProcess::TSink::kMemory;
                EXPECT_TRUE(HostProcess::Run(check).Succeeded());
            }
            const Bytes file = Fixtures::Get().Read(name + ".png");
            TPNGBitmapHolder bitmap(file);
            CStr colourSpace;
            TPixelFormat format;
            format.name = &colourSpace;
            ASSERT_TRUE(bitmap->GetPixelFormat(&format));
            EXPECT_EQ(format.kind, c.kind);
            EXPECT_EQ(format.alpha, c.alpha);
            EXPECT_EQ(format.bitsPerComponent, c.bits);
            EXPECT_EQ(format.bitsPerPixel, c.bitsPerPixel);
            EXPECT_EQ(colourSpace.ToUTF8(), c.name);
            EXPECT_EQ(bitmap->Width(), 13);
            EXPECT_EQ(bitmap->Height(), 11);
            // Rows are rounded up to whole bytes: gray1 has 13 bits, and (13 + 7) / 8 gives 2;
            // rgb16 has 624 bits, which is exactly 78 bytes.
            EXPECT_EQ(bitmap->RowBytes(), (13 * c.bitsPerPixel + 7) / 8);
            // PNG's interlacing, Adam7, spreads the picture over seven passes.
            EXPECT_EQ(bitmap->Passes(), *suffix ? 7 : 1);
            EXPECT_EQ(bitmap.Rows(), Fixtures::Get().Read(name + ".raw"));
            // For palette pictures the alpha field says nothing about transparency, so the one
            // with a tRNS table is recognised by its name.
            const bool transparent = c.kind == 1 ? std::string(c.file) == "palettetrns" : c.alpha;
            EXPECT_EQ(bitmap->IsOpaque(), !transparent);
        }
    }
}

TEST(PNGBitmapTest, ARestartDeliversThePictureAgain) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("rgba16i.png");
    TPNGBitmapHolder bitmap(file);
    const Bytes first = bitmap.Rows();
    // The first Rows has used up every row. Reopen goes back to the picture's start, and the
    // standing transforms are applied after it and before the next row is asked for.
    bitmap->Reopen();
    bitmap->ApplyStandingTransforms(true);
    EXPECT_EQ(bitmap.Rows(), first);
    // The picture is interlaced but the expected rows are the plain version's: interlacing must
    // not show in what ReadRows delivers.
    EXPECT_EQ(first, Fixtures::Get().Read("rgba16.raw"));
}

TEST(PNGBitmapTest, PaletteEntriesCarryTheirTransparency) {
    REQUIRE_PNG_FIXTURES();
    const Bytes withAlpha = Fixtures::Get().Read("palettetrns.png");
    TPNGBitmapHolder bitmap(withAlpha);
    EXPECT_EQ(bitmap->Count(), 16);
    EXPECT_EQ(bitmap->ColorKind(), 4);
    EXPECT_TRUE(bitmap->AlphaCount());
    EXPECT_EQ(bitmap->ChannelCount(), 4);
    EXPECT_FALSE(bitmap->IsOpaque());
    // No colour component can be -1, so an entry left unwritten cannot pass for a real one.
    std::vector<float> entries(16 * 4, -1.0f);
    // A request past the end is cut to what is there: from entry 3 of 16, 13 remain, and the count
    // returned says so.
    ASSERT_EQ(bitmap->GetEntries(3, 100, entries.data()), 13);
    // Entry 3: red 3 × 37, green 3 × 91, blue 3 × 53 + 7, alpha 150.
    EXPECT_FLOAT_EQ(entries[0], 111 / 255.0f);
    // The fixture's colours wrap within a byte: 273 becomes 17.
    EXPECT_FLOAT_EQ(entries[1], (273 % 256) / 255.0f);
    EXPECT_FLOAT_EQ(entries[2], 166 / 255.0f);
    EXPECT_FLOAT_EQ(entries[3], 150 / 255.0f);
    EXPECT_FLOAT_EQ(entries[7], 200 / 255.0f); // entry 4, the last of the tRNS table
    EXPECT_FLOAT_EQ(entries[11], 1.0f);        // entry 5, beyond it
    // Four floats an entry, so index 51 is the alpha of the thirteenth one returned, entry 15, the
    // last of the palette.
    EXPECT_FLOAT_EQ(entries[13 * 4 - 1], 1.0f);
    // A start at or beyond the count, or below zero, yields no entries and no error; only a null
    // destination throws.
    EXPECT_EQ(bitmap->GetEntries(16, 1, entries.data()), 0);
    EXPECT_EQ(bitmap->GetEntries(-1, 1, entries.data()), 0);
    EXPECT_EQ(ThrownBy([&] { bitmap->GetEntries(0, 1, nullptr); }).code, kStatusMissing);

    const Bytes plain = Fixtures::Get().Read("palette8.png");
    TPNGBitmapHolder opaque(plain);
    EXPECT_EQ(opaque->Count(), 256);
    EXPECT_FALSE(opaque->AlphaCount());
    EXPECT_EQ(opaque->ChannelCount(), 3);
    EXPECT_TRUE(opaque->IsOpaque());
    // Entry 255 is the last, so one of the four asked for is returned. Its red is 255 × 37 = 9435,
    // which wraps to 219.
    ASSERT_EQ(opaque->GetEntries(255, 4, entries.data()), 1);
    EXPECT_FLOAT_EQ(entries[0], (255 * 37 % 256) / 255.0f);

    const Bytes rgb = Fixtures::Get().Read("rgb8.png");
    TPNGBitmapHolder direct(rgb);
    EXPECT_EQ(direct->Count(), 0);
    EXPECT_EQ(direct->ColorKind(), 0);
    EXPECT_EQ(direct->ChannelCount(), 0);
    EXPECT_EQ(direct->GetEntries(0, 4, entries.data()), 0);
    // A picture without a palette still hands out the colour table interface, so a non-null
    // pointer does not prove that there are entries; Count does. The reference has to be released
    // either way.
    IVLUnknown* clut = direct->AcquireColorTable(Sorvex::IID_ICLUT);
    ASSERT_NE(clut, nullptr);
    clut->Release();
}

TEST(PNGBitmapTest, ResolutionAndProfile) {
    REQUIRE_PNG_FIXTURES();
    const Bytes plain = Fixtures::Get().Read("rgb8.png");
    TPNGBitmapHolder without(plain);
    float x = -1, y = -1;
    // Without a resolution in the file the result is 0, which callers must check before using x
    // and y.
    EXPECT_EQ(without->GetResolution(&x, &y), 0);
    TValue value;
    EXPECT_FALSE(without->AcquireProfile(&value));
    EXPECT_EQ(value.Type(), kTypeEmpty);

    const Bytes tagged = Fixtures::Get().Read("rgbphys.png");
    TPNGBitmapHolder with(tagged);
    EXPECT_EQ(with->GetResolution(&x, &y), 2);
    // pHYs counts pixels per metre in whole numbers; 2835 of them, divided by 100, are 28.35 per
    // centimetre.
    EXPECT_FLOAT_EQ(x, 28.35f);
    EXPECT_FLOAT_EQ(y, 28.35f);
    // A null destination only asks whether there is a profile.
    EXPECT_TRUE(with->AcquireProfile(nullptr));
    ASSERT_TRUE(with->AcquireProfile(&value));
    ASSERT_EQ(value.Type(), kTStreamClassTag);
    // The pointer is borrowed from the value, so it is not released here.
    auto* profile = static_cast<TStream*>(value.ObjectPayload());
    EXPECT_EQ(tiff_test::Contents(profile), Fixtures::Get().Read("profile.icc"));
    // Read last, to show that fetching resolution and profile leaves the decoding undisturbed.
    EXPECT_EQ(with.Rows(), Fixtures::Get().Read("rgbphys.raw"));
}

TEST(PNGBitmapTest, InterfacesSourceFormatAndCropping) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("rgb8.png");
    TPNGBitmapHolder whole(file);
    IVLUnknown* access = whole->AcquireInterface(Sorvex::IID_IPNGAccess);
    ASSERT_NE(access, nullptr);
    TStream* data = static_cast<Sorvex::IPNGAccess*>(access)->AcquirePNGStream();
    ASSERT_NE(data, nullptr);
    // The stream gives the file from its first byte, although the decoder has already read past
    // the header.
    EXPECT_EQ(tiff_test::Contents(data), file);
    data->Release();
    access->Release();
    IVLUnknown* native = whole->AcquireNative(Sorvex::IID_IPNGAccess);
    ASSERT_NE(native, nullptr);
    native->Release();
    for (const TGUID& iid : {IID_IVLUnknown, Sorvex::IID_ICLUT, Sorvex::IID_IBitmap,
                             Sorvex::IID_IBitmapCreateConverter, Sorvex::IID_IColorProfile}) {
        IVLUnknown* view = whole->AcquireInterface(iid);
        ASSERT_NE(view, nullptr);
        view->Release();
    }
    // The write format's identifier names a format and not an interface, so asking for it yields
    // null instead of throwing.
    EXPECT_EQ(whole->AcquireInterface(Sorvex::kPNGWriteFormat), nullptr);
    TGUID source{};
    whole->GetClassID(&source);
    EXPECT_EQ(source, Sorvex::kPNGSourceFormat);
    EXPECT_EQ(ThrownBy([&] { whole->GetClassID(nullptr); }).code, kStatusMissing);
    EXPECT_FALSE(whole->GetPixelFormat(nullptr));
    EXPECT_TRUE(whole->IsColorMatched());

    // The rectangle reaches past the 13 × 11 picture. Giving any crop is enough to withdraw access
    // to the original file, which holds more than the rectangle, while Width and Height still tell
    // the full size.
    const Sorvex::TBitmapCrop crop{2, 2, 40, 40};
    TPNGBitmapHolder cropped(file, &crop);
    EXPECT_EQ(cropped->AcquireInterface(Sorvex::IID_IPNGAccess), nullptr);
    EXPECT_EQ(cropped->AcquireNative(Sorvex::IID_IPNGAccess), nullptr);
    EXPECT_EQ(cropped->Width(), 13);
    EXPECT_EQ(cropped->Height(), 11);
}

TEST(PNGBitmapTest, WriteDirectCopiesTheFileAndKeepsTheReadingPlace) {
    REQUIRE_PNG_FIXTURES();
    const Bytes palette = Fixtures::Get().Read("palette4.png");
    TPNGBitmapHolder indexed(palette);
    EXPECT_FALSE(indexed->CanWriteAs(Sorvex::kPNGWriteFormat));
    const Bytes file = Fixtures::Get().Read("rgba8i.png");
    TPNGBitmapHolder bitmap(file);
    EXPECT_TRUE(bitmap->CanWriteAs(Sorvex::kPNGWriteFormat));
    // The identifiers for reading and writing PNG are not interchangeable: only the write format
    // is accepted as a target.
    EXPECT_FALSE(bitmap->CanWriteAs(Sorvex::kPNGSourceFormat));
    auto* out = new TTempStream;
    EXPECT_EQ(bitmap->WriteAs(out, Sorvex::kPNGWriteFormat, TRecord()), int32_t(file.size()));
    EXPECT_EQ(tiff_test::Contents(out), file);
    out->Release();
    // The direct copy reads the stream that the decoder also uses, so the decoder's place must
    // survive it for these rows to come out right.
    EXPECT_EQ(bitmap.Rows(), Fixtures::Get().Read("rgba8.raw"));
}

// Damages a copy of a picture at `offset` by xor with `mask`, or cuts it to `length`.
Bytes Damaged(Bytes bytes, size_t offset, uint8_t mask) {
    // The vector was passed by value, so the caller's picture stays whole for the next case. at()
    // throws on an offset outside it, so a wrong offset cannot go unnoticed.
    bytes.at(offset) ^= mask;
    return bytes;
}

// The offset of the first chunk of the kind.
size_t ChunkAt(const Bytes& bytes, const char* kind) {
    // Chunks follow the 8-byte signature. The condition keeps the length and kind, 8 bytes
    // together, inside the data before either is read.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        if (std::memcmp(&bytes[at + 4], kind, 4) == 0) return at;
        const size_t length = (size_t(bytes[at]) << 24) | (size_t(bytes[at + 1]) << 16) |
                              (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        // A chunk takes 4 bytes each for length, kind and CRC besides its data. IHDR at 8 has 13
        // bytes of data, so the next chunk starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    // No chunk can start at 0, where the signature lies, so 0 means "not found"; the callers
    // assert on it before using the offset.
    return 0;
}

TEST(PNGBitmapTest, HostileInputEndsWithAClearStatus) {
    REQUIRE_PNG_FIXTURES();
    const Bytes good = Fixtures::Get().Read("rgb16.png");
    const size_t idat = ChunkAt(good, "IDAT");
    ASSERT_GT(idat, 0u);
    // Covers both opening and reading, since damage to the header shows in the constructor and
    // damage to the picture data may show only when rows are read.
    const auto decode = [](const Bytes& bytes) {
        return ThrownBy([&] {
                   TPNGBitmapHolder bitmap(bytes);
                   bitmap.Rows();
               })
            .code;
    };
    // Byte 1 is the signature's P, 0x50; the mask turns it into 0x70.
    EXPECT_EQ(decode(Damaged(good, 1, 0x20)), Sorvex::kPNGError);            // no signature
    // Twenty bytes are the signature, IHDR's length and kind, and only the first 4 of its 13 data
    // bytes.
    EXPECT_EQ(decode(Bytes(good.begin(), good.begin() + 20)), kStreamShort); // inside IHDR
    EXPECT_EQ(decode(Bytes(good.begin(), good.begin() + long(idat) + 30)), kStreamShort);
    // IHDR's data ends at byte 28, so 29 is the first byte of its CRC.
    EXPECT_EQ(decode(Damaged(good, 29, 0x01)), Sorvex::kPNGError);           // IHDR's CRC
    EXPECT_EQ(decode(Damaged(good, idat + 8 + 5, 0x40)), Sorvex::kPNGError); // IDAT's data
    EXPECT_EQ(decode(Bytes()), kStreamShort);
    // A text chunk after the header claiming 1.7 GB: refused by its length at once, before
    // anything is reserved for it or read.
    {
        // The first 33 bytes are the signature and the complete IHDR, so the header passes and the
        // reader meets the inserted chunk next.
        Bytes huge(good.begin(), good.begin() + 33);
        // The length 0x666F0000 is 1,718,550,528, still below the 2^31 that PNG allows, so it is
        // the size that is refused and not a malformed number. The chunk has no CRC and too little
        // data, which does not matter because the refusal comes first.
        const uint8_t chunk[] = {0x66, 0x6F, 0x00, 0x00, 't', 'E', 'X', 't', 'a', 0, 'b'};
        huge.insert(huge.end(), std::begin(chunk), std::end(chunk));
        huge.insert(huge.end(), good.begin() + 33, good.end());
        EXPECT_EQ(decode(huge), Sorvex::kPNGError);
    }

    // A read limit inside the picture data: the stream's limit status, the picture kept.
    {
        TStream* stream = tiff_test::Over(good);
        // The limit lies 12 bytes into the IDAT data: the constructor can read everything it
        // needs, and the failure falls in ReadRows. TPNGBitmapHolder makes its own unlimited
        // stream, so the bitmap is built by hand here.
        stream->SetStreamLimit(int32_t(idat) + 20);
        XPNGBitmap* bitmap = new XPNGBitmap(stream, nullptr, 0);
        stream->Release();
        Bytes rows(size_t(bitmap->Height()) * size_t(bitmap->RowBytes()));
        EXPECT_EQ(ThrownBy([&] { bitmap->ReadRows(int64_t(rows.size()), rows.data()); }).code,
                  kStreamAtLimit);
        // A second attempt starts again from the picture's start and fails the same way.
        EXPECT_EQ(ThrownBy([&] { bitmap->ReadRows(int64_t(rows.size()), rows.data()); }).code,
                  kStreamAtLimit);
        bitmap->Release();
    }
    // The constructor throws, so there is no object left to release.
    EXPECT_EQ(ThrownBy([] { new XPNGBitmap(nullptr, nullptr, 0); }).code, kStatusMissing);
}

TEST(PNGBitmapTest, WarningsChangeNothing) {
    REQUIRE_PNG_FIXTURES();
    // A damaged CRC in an ancillary chunk (pHYs) is a warning: the chunk goes, the rows stay.
    const Bytes good = Fixtures::Get().Read("rgbphys.png");
    const size_t phys = ChunkAt(good, "pHYs");
    ASSERT_GT(phys, 0u);
    // pHYs has 9 bytes of data after its length and kind, so this offset is the first byte of its
    // CRC.
    const Bytes bad = Damaged(good, phys + 8 + 9, 0x01);
    TPNGBitmapHolder bitmap(bad);
    EXPECT_EQ(bitmap.Rows(), Fixtures::Get().Read("rgbphys.raw"));
}

TEST(PNGBitmapTest, ZeroByteRequestsReadNothing) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("gray8.png");
    TPNGBitmapHolder bitmap(file);
    uint8_t sentinel = 0xA5;
    bitmap->ReadRows(0, &sentinel);
    // Only whole rows are delivered. A gray8 row has 13 bytes, so a request for 12 writes nothing;
    // a single byte is enough as destination because none may be touched.
    bitmap->ReadRows(bitmap->RowBytes() - 1, &sentinel);
    EXPECT_EQ(sentinel, 0xA5);
    // The requests above must not have used up a row either, or the picture would come out
    // shifted.
    EXPECT_EQ(bitmap.Rows(), Fixtures::Get().Read("gray8.raw"));

    // The read function itself: no bytes asked, none read, the position unchanged.
    TStream* stream = tiff_test::Over(file);
    // A place other than 0, so a callback that rewound the stream would be noticed too.
    stream->SetPos(5);
    PNGCallbacks::TPNGInput input;
    input.stream = stream;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGCallbacks::Error,
                                             PNGCallbacks::Warning);
    ASSERT_NE(png, nullptr);
    // ReadData finds its stream through the pointer registered here, so this must come before the
    // direct call.
    png_set_read_fn(png, &input, PNGCallbacks::ReadData);
    PNGCallbacks::ReadData(png, &sentinel, 0);
    EXPECT_EQ(stream->GetPos(), 5);
    EXPECT_EQ(sentinel, 0xA5);
    png_destroy_read_struct(&png, nullptr, nullptr);
    stream->Release();
}

TEST(PNGBitmapTest, TheBitmapServiceMakesPNGBitmapsThroughItsCreator) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("rgb8.png");
    EXPECT_EQ(
        ThrownBy([] { Sorvex::CreatePNGBitmap(nullptr, nullptr, 0, Sorvex::IID_IBitmap); }).code,
        kStatusMissing);
    TStream* stream = tiff_test::Over(file);
    auto* bitmap = static_cast<Sorvex::IBitmap*>(
        Sorvex::CreatePNGBitmap(stream, nullptr, 1, Sorvex::IID_IBitmap));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 13);
    EXPECT_TRUE(bitmap->IsColorMatched());
    IVLUnknown* access = bitmap->AcquireInterface(Sorvex::IID_IPNGAccess);
    ASSERT_NE(access, nullptr);
    access->Release();
    bitmap->Release();
    // Cut to a rectangle: the untouched file is not offered.
    const Sorvex::TBitmapCrop crop{1, 1, 5, 5};
    // The stream is passed again without rewinding, although the first bitmap has read from it:
    // each new decoder has to find the picture's start by itself.
    auto* cropped = static_cast<Sorvex::IBitmap*>(
        Sorvex::CreatePNGBitmap(stream, &crop, 0, Sorvex::IID_IBitmap));
    ASSERT_NE(cropped, nullptr);
    EXPECT_FALSE(cropped->IsColorMatched());
    EXPECT_EQ(cropped->AcquireInterface(Sorvex::IID_IPNGAccess), nullptr);
    cropped->Release();
    // An interface the bitmap does not offer, and a picture that is no PNG.
    EXPECT_EQ(Sorvex::CreatePNGBitmap(stream, nullptr, 0, Sorvex::IID_IBitmapConversion), nullptr);
    // Longer than the 8-byte signature, so the refusal is for wrong content and not for missing
    // bytes.
    const Bytes garbage(64, 7);
    TStream* other = tiff_test::Over(garbage);
    EXPECT_EQ(
        ThrownBy([&] { Sorvex::CreatePNGBitmap(other, nullptr, 0, Sorvex::IID_IBitmap); }).code,
        Sorvex::kPNGError);
    other->Release();
    // Without the PNG format's maker the service makes nothing.
    const Sorvex::TBitmapMaker installed = Sorvex::SetPNGBitmapMaker(nullptr);
    // EXPECT and not ASSERT: a failure must still reach the next line, which puts the maker back.
    // Otherwise later calls to CreatePNGBitmap in this process would get null.
    EXPECT_EQ(Sorvex::CreatePNGBitmap(stream, nullptr, 0, Sorvex::IID_IBitmap), nullptr);
    Sorvex::SetPNGBitmapMaker(installed);
    stream->Release();
}

TEST(PNGBitmapTest, DecodersSharingAStreamEachReadFromTheirOwnPlace) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("rgb8.png");
    const Bytes raw = Fixtures::Get().Read("rgb8.raw");
    TStream* stream = tiff_test::Over(file);
    auto* first = new XPNGBitmap(stream, nullptr, 0);
    const size_t rowBytes = size_t(first->RowBytes());
    Bytes rows(raw.size());
    // Three rows of 39 bytes, 117 of the picture's 429, leave the first decoder in the middle of
    // the picture.
    first->ReadRows(int64_t(3 * rowBytes), rows.data());
    // A second decoder over the same stream reads the whole picture in between.
    auto* second = new XPNGBitmap(stream, nullptr, 0);
    Bytes all(raw.size());
    second->ReadRows(int64_t(all.size()), all.data());
    EXPECT_EQ(all, raw);
    // The second decoder has moved the shared stream on, so the first must return to its own place
    // before it reads the other 8 rows, 312 bytes. Going on from the stream's position would give
    // it the wrong data.
    first->ReadRows(int64_t(raw.size() - 3 * rowBytes), rows.data() + 3 * rowBytes);
    EXPECT_EQ(rows, raw);
    second->Release();
    first->Release();
    stream->Release();
}

} // namespace
