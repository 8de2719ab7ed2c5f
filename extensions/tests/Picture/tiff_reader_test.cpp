// The TIFF reader and the Windows bitmap import: the pixels of small files of every kind they
// read (made by tests/data/pict/tiff/make_fixtures.py, with the pixels of their sources beside
// them), what they tell of a picture, their decoders alone, and their errors for damaged files.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "extensions/Picture/readers/tiff_bitmap.h"
#include "extensions/Picture/readers/tiff_conversion_stream.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "extensions/tests/Picture/pict_module_resources.h"
#include "extensions/Picture/readers/winbmp_translator.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/color_profile.h"
#include "graphics/values/colour.h"
#include "pictures/lzw/lzw_codec.h"
#include "pictures/tiff/tiff_directory.h"
#include "pictures/tiff/tiff_writer.h"
#include "extensions/tests/Picture/pixel_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace tiff_reader_test {

using Bytes = std::vector<uint8_t>;

using pixel_fixtures::ExpectedPixels;
using pixel_fixtures::FileBytes;

// A TIFF reader bound to a memory item of the bytes (one reference for the caller).
CCPTIFFReader* ReaderOf(const Bytes& bytes) {
    // The reader comes back as a raw pointer with the one reference of its creation; callers put
    // it straight into a TempRef, which gives it up at the end of their scope. An empty vector has
    // nothing to write, so the write is passed over and the item stays at the size 0 it was made
    // with.
    auto* reader = new CCPTIFFReader;
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    if (!bytes.empty()) item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    return reader;
}

// The TIFF that the BMP import makes of a file's bytes.
Bytes TIFFOfBMP(const Bytes& bmp, bool fileHeader = true) {
    // The import reads from a stream, so the file's bytes are copied into the buffer of one of
    // exactly their size. Errors that the import throws pass through to the caller, which is what
    // the tests of damaged bitmaps rely on.
    TempRef<TBufferStream> source(new TBufferStream(int32_t(bmp.size()), false));
    if (!bmp.empty()) std::memcpy(source->Buffer(nullptr), bmp.data(), bmp.size());
    TempRef<TTempStream> tiff(new TTempStream());
    {
        // The writer lives in a scope of its own, so it is destroyed before the stream's length is
        // taken and its bytes are copied out. Whatever it does to the stream up to its end is
        // therefore part of the result.
        CTIFFWriter writer(nullptr, tiff.Get());
        CWinBmpTranslator::ConvertToTIFF(source.Get(), fileHeader, &writer);
    }
    Bytes out(size_t(tiff->EoF()));
    // The read starts from the beginning, wherever the writer left the position.
    tiff->SetPos(0);
    tiff->Read(int32_t(out.size()), out.data());
    return out;
}

// A bitmap's rows as straight ARGB pixels.
std::vector<uint32_t> PixelsOf(Sorvex::IBitmap* bitmap, int* width, int* height) {
    // The format's name is a pointer that the caller supplies: GetPixelFormat writes the name
    // through it, so the string must be in place before the call and outlive the format. The name
    // decides below how the samples of a pixel are read.
    CStr name;
    Sorvex::TPixelFormat format;
    format.name = &name;
    bitmap->GetPixelFormat(&format);
    *width = bitmap->Width();
    *height = bitmap->Height();
    // Rows are stepped by the stride, not by width times channels, because aligned rows end in
    // padding: 23 RGB pixels take 69 bytes, but 72 with an alignment of 4.
    const int32_t stride = bitmap->RowBytes();
    Bytes rows(size_t(stride) * size_t(*height));
    TempRef<TStream> stream(bitmap->AcquirePixelStream());
    stream->SetPos(0);
    stream->Read(int32_t(rows.size()), rows.data());
    const std::string code = name.ToUTF8();
    // Samples of 8 bits are assumed, so that bytes per pixel and channels are the same number: 24
    // bits give 3. Bitmaps of another depth can't be read with this function.
    const int channels = format.bitsPerPixel / 8;
    std::vector<uint32_t> out;
    for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) {
            const uint8_t* p = rows.data() + size_t(y) * stride + size_t(x) * channels;
            // The start is an opaque gray, the first sample standing for all three colours. That
            // is already right for "g"; the cases below replace what "ga", "rgb" and "rgba" hold
            // differently.
            uint32_t r = p[0], g = p[0], b = p[0], a = 255;
            if (code == "rgb" || code == "rgba") {
                g = p[1];
                b = p[2];
            }
            // Gray with alpha keeps its second byte as alpha, while the colours stay the repeated
            // first byte.
            if (code == "ga") a = p[1];
            if (code == "rgba") a = p[3];
            out.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    return out;
}

// The reader's bitmap of the whole picture as straight ARGB pixels.
std::vector<uint32_t> BitmapPixels(CCPTIFFReader* reader, int* width, int* height) {
    // Without a bitmap the result is empty and the width and height are left alone, so callers set
    // them to 0 beforehand. Errors thrown while the bitmap is made or its rows are read pass
    // through.
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, false));
    if (!bitmap.Get()) return {};
    return PixelsOf(bitmap.Get(), width, height);
}

class TIFFReaderTest : public KernelTest {};

// One file and what the reader must tell of it. The name, without its ending, leads both to the
// file and to the ".pixels" file with the colours expected of it.
struct TFixture {
    const char* name;
    // Chooses the ending ".bmp" or ".tif". A bitmap goes through TIFFOfBMP first, so the remaining
    // fields describe the TIFF made of it and not the bitmap.
    bool bmp;
    uint16_t photometric; // of the TIFF read
    // Compared with the colour space of the picture's description. In the table 1 stands beside
    // RGB and palette files alike, 10 beside the gray and bilevel ones and 2 beside the separated
    // one.
    int16_t colorSpace;
    bool alpha;
};

// The bitmaps of one bit show how their colour table picks the kind of TIFF: black then white
// gives BlackIsZero, white then black gives WhiteIsZero, and two other colours give a palette. A
// new row needs its file and its ".pixels" file in the fixture directory.
constexpr TFixture kFixtures[] = {
    {"rgb-none-strips", false, kTIFFRGB, 1, false},
    {"rgb-lzw-predictor", false, kTIFFRGB, 1, false},
    {"rgb-lzw-big", false, kTIFFRGB, 1, false},
    {"rgb-packbits", false, kTIFFRGB, 1, false},
    {"rgb-deflate", false, kTIFFRGB, 1, false},
    {"rgb-tiles", false, kTIFFRGB, 1, false},
    {"rgb-tiles-lzw-big", false, kTIFFRGB, 1, false},
    {"rgb-planar", false, kTIFFRGB, 1, false},
    {"rgba-lzw", false, kTIFFRGB, 1, true},
    {"grey-packbits-big", false, kTIFFBlackIsZero, 10, false},
    {"grey-deflate-predictor", false, kTIFFBlackIsZero, 10, false},
    {"grey4-wiz-lzw", false, kTIFFWhiteIsZero, 10, false},
    {"bits-none", false, kTIFFBlackIsZero, 10, false},
    {"bits-packbits", false, kTIFFBlackIsZero, 10, false},
    {"bits-ccitt", false, kTIFFBlackIsZero, 10, false},
    {"palette-lzw", false, kTIFFPalette, 1, false},
    {"palette4-packbits", false, kTIFFPalette, 1, false},
    {"cmyk-lzw", false, kTIFFSeparated, 2, false},
    {"rgb16-lzw-predictor", false, kTIFFRGB, 1, false},
    {"bmp-1-bw", true, kTIFFBlackIsZero, 10, false},
    {"bmp-1-wb", true, kTIFFWhiteIsZero, 10, false},
    {"bmp-1-colours", true, kTIFFPalette, 1, false},
    {"bmp-4", true, kTIFFPalette, 1, false},
    {"bmp-8", true, kTIFFPalette, 1, false},
    {"bmp-rle4", true, kTIFFPalette, 1, false},
    {"bmp-rle8", true, kTIFFPalette, 1, false},
    {"bmp-16-555", true, kTIFFRGB, 1, false},
    {"bmp-16-565", true, kTIFFRGB, 1, false},
    {"bmp-24", true, kTIFFRGB, 1, false},
    {"bmp-32", true, kTIFFRGB, 1, false},
};

// Runs each fixture through the whole path: file, import if it is a bitmap, reader, description,
// bitmap, pixels. The trace names the fixture in a failure's message, since the checks are the
// same for them all.
TEST_F(TIFFReaderTest, EveryKindOfFileShowsTheSourcesPixels) {
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string base = std::string("tests/data/pict/tiff/") + f.name;
        Bytes bytes = FileBytes(base + (f.bmp ? ".bmp" : ".tif"));
        // An empty result means that the file wasn't found or holds nothing; stopping here keeps
        // that from showing up as a refusal by the reader.
        ASSERT_FALSE(bytes.empty());
        if (f.bmp) bytes = TIFFOfBMP(bytes);
        TempRef<CCPTIFFReader> reader(ReaderOf(bytes));
        // The access is held for the rest of the round, so that what GetInfo evaluates is still
        // there for the questions about photometric, transparency and pixels that follow.
        TTempPictReader access(reader->AcquireAccess());
        TPictDescription info;
        reader->GetInfo(nullptr, &info);
        EXPECT_EQ(info.type, kPictTypeTIFF);
        EXPECT_EQ(reader->Photometric(), f.photometric);
        EXPECT_EQ(info.colorSpace, f.colorSpace);
        EXPECT_EQ(reader->HasTransparency(), f.alpha);
        int w = 0, h = 0, ew = 0, eh = 0;
        const std::vector<uint32_t> expected = ExpectedPixels(base + ".pixels", &ew, &eh);
        const std::vector<uint32_t> got = BitmapPixels(reader.Get(), &w, &h);
        EXPECT_EQ(w, ew);
        EXPECT_EQ(h, eh);
        // Sizes are asserted, not just expected, because the loop below indexes both vectors with
        // one counter.
        ASSERT_EQ(got.size(), expected.size());
        // At most three wrong pixels are reported for a file: the counter rises only on a
        // mismatch, since && skips its right side otherwise. An index becomes column and row by
        // the width: with 23 columns, index 50 is pixel 4,2.
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected[i] && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i % size_t(w) << "," << i / size_t(w) << ": "
                              << std::hex << got[i] << " for " << expected[i];
        // Reading the rows again gives the same.
        EXPECT_EQ(BitmapPixels(reader.Get(), &w, &h), got);
    }
}

TEST_F(TIFFReaderTest, ABitmapsTableAndResolutionReachTheTIFF) {
    // Two colours other than black and white make a 16-colour palette led by them.
    TempRef<CCPTIFFReader> reader(
        ReaderOf(TIFFOfBMP(FileBytes("tests/data/pict/tiff/bmp-1-colours.bmp"))));
    TTempPictReader access(reader->AcquireAccess());
    // The map's entries have 16 bits a channel, so the full 8-bit level 255 of the bitmap's table
    // arrives as 65535.
    CCPColorMap* map = reader->GetColorMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Count(), 16);
    EXPECT_EQ(map->At(0).red, 65535);
    EXPECT_EQ(map->At(0).blue, 0);
    EXPECT_EQ(map->At(1).blue, 65535);
    // Sixteen entries need indices of 4 bits, although the bitmap itself has one bit a pixel: the
    // import widens the indices along with the palette.
    EXPECT_EQ(reader->BitsPerSample(), 4);
    // 3780 pixels per metre are 37.8 per centimetre: 96.012 dots per inch.
    const TPoint resolution = reader->PictureResolution();
    // The resolution is a fixed-point number with 16 fraction bits, hence the division by 65536.
    // The tolerance leaves room for rounding on the way through the TIFF's own resolution entries.
    EXPECT_NEAR(resolution.x / 65536.0, 96.01, 0.01);
    EXPECT_EQ(resolution.x, resolution.y);
}

// Compares two imports of one picture byte for byte, once as a whole file and once without its
// file header. The second has no stored offset to its pixels, so the information header and the
// table must lead to the same rows.
TEST_F(TIFFReaderTest, PastedBitmapDataBeginWithTheInformationHeader) {
    Bytes file = FileBytes("tests/data/pict/tiff/bmp-8.bmp");
    // A BMP file header is 14 bytes long; what follows it begins with the information header.
    const Bytes dib(file.begin() + 14, file.end());
    EXPECT_EQ(TIFFOfBMP(dib, false), TIFFOfBMP(file, true));
}

// The picture drawn at its own size into an RGB offscreen: its pixels, straight ARGB.
std::vector<uint32_t> DrawnPixels(CCPTIFFReader* reader, int width, int height) {
    // Services are found as the program finds them: the factory service creates the offscreen
    // service, which makes a world of the wanted size. Each Attach takes over the reference that
    // the call returns, so nothing is released by hand.
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    TempRef<Sorvex::IOffscreenService> service;
    service.Attach(static_cast<Sorvex::IOffscreenService*>(factories->CreateInstance(
        Sorvex::CLSID_XGDIPlusOffscreenService, nullptr, Sorvex::IID_IOffscreenService)));
    TempRef<Sorvex::IOffscreenWorld> world;
    world.Attach(static_cast<Sorvex::IOffscreenWorld*>(service->AcquireWorld(
        width, height, Sorvex::kBitmapRGB, 8, 8, nullptr, 1.0f, Sorvex::kIID_IOffscreenWorld)));
    {
        // The focus has a scope of its own and is released before the pixels are read, so no
        // drawing is still open on the world by then.
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(nullptr));
        // The frame is in fixed point with 16 fraction bits, so a width of 23 becomes 0x170000. As
        // the frame has the picture's own size, the drawing needs no scaling, and its pixels can
        // be compared exactly.
        EXPECT_TRUE(reader->Draw(focus.Get(), nullptr, TRect(0, 0, width << 16, height << 16),
                                 nullptr, 0, nullptr, nullptr));
    }
    TempRef<Sorvex::IOffscreenIterator> pixels;
    pixels.Attach(world->AcquireIterator());
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    // The iterator steps one pixel a call, and the vector's size sets the number of calls. Callers
    // compare the result index by index with the row-by-row order of the fixtures' pixels.
    for (uint32_t& pixel : out)
        pixels->NextPixel(&pixel);
    return out;
}

// Draws one file each of RGB, gray, palette and bilevel, so that the way through Draw is checked
// as well as the one through the bitmap's rows.
TEST_F(TIFFReaderTest, OpaquePicturesAreDrawnWithTheirPixels) {
    for (const char* name :
         {"rgb-lzw-predictor", "grey-packbits-big", "palette-lzw", "bits-ccitt"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string("tests/data/pict/tiff/") + name;
        TempRef<CCPTIFFReader> reader(ReaderOf(FileBytes(base + ".tif")));
        TTempPictReader access(reader->AcquireAccess());
        int w = 0, h = 0;
        const std::vector<uint32_t> expected = ExpectedPixels(base + ".pixels", &w, &h);
        const std::vector<uint32_t> got = DrawnPixels(reader.Get(), w, h);
        ASSERT_EQ(got.size(), expected.size());
        // The world is plain RGB, so the top byte of its pixels is not compared but set to 255.
        // This suits only sources that are opaque, as these four are.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i] | 0xFF000000u, expected[i]) << "pixel " << i;
    }
}

// The screen representation of a palette picture (an indexed PNG) holds its colours.
TEST_F(TIFFReaderTest, APalettePicturesScreenRepresentationKeepsItsColours) {
    const std::string base = "tests/data/pict/tiff/palette-lzw";
    TempRef<CCPTIFFReader> reader(ReaderOf(FileBytes(base + ".tif")));
    TTempPictReader access(reader->AcquireAccess());
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = ExpectedPixels(base + ".pixels", &w, &h);
    // The description asks for the picture's own size, so the PNG needs no scaling and its colours
    // can be compared one to one.
    TScreenRepDescription rep;
    rep.width = int16_t(w);
    rep.height = int16_t(h);
    RItem out;
    EXPECT_EQ(reader->CreateScreenRep(&out, &rep, nullptr, nullptr, nullptr, nullptr),
              kScreenRepPNG);
    Bytes png(size_t(out.Size()));
    out.Record()->Read(0, png.data(), int32_t(png.size()));
    // libpng's simplified reading needs a zeroed structure with the version set before the first
    // call; without the version it refuses the image.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // The output format is chosen between the two calls: the first has filled in the file's own
    // format, and the second converts to the one found here. Asking for ARGB also turns palette
    // indices into colours, so no colour map is passed.
    image.format = PNG_FORMAT_ARGB;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    Bytes raw(pixels.size() * 4);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, raw.data(), 0, nullptr));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = raw.data() + 4 * i;
        // In this format the bytes lie in memory as alpha, red, green, blue on any machine.
        // Putting them together by shifts gives the order of the expected pixels: FF 12 34 56
        // becomes 0xFF123456.
        pixels[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    EXPECT_EQ(pixels, expected);
}

// ---- damaged BMPs ----

void Put32(Bytes& b, size_t at, uint32_t v) {
    // Stores the value lowest byte first over four bytes that must already exist: 40000, which is
    // 0x9C40, becomes 40 9C 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Each case is a good file with one thing spoiled, so the code it is refused with belongs to that
// change. The offsets are those of a BMP file with its 14-byte file header and 40-byte information
// header.
TEST_F(TIFFReaderTest, DamagedBitmapsAreRefusedWithTheirCodes) {
    const Bytes good = FileBytes("tests/data/pict/tiff/bmp-24.bmp");
    const Bytes rle = FileBytes("tests/data/pict/tiff/bmp-rle8.bmp");
    struct TCase {
        const char* what;
        Bytes bytes;
        int32_t code;
    };
    std::vector<TCase> cases;
    // Works on a copy, so the good files serve for further cases. A width of 4 writes a 32-bit
    // field; another width writes 16 bits, as the signature at 0 and the bit depth at 28 need:
    // overwriting those with four bytes would spoil their neighbours too.
    auto changed = [&](const Bytes& from, size_t at, uint32_t v, int width = 4) {
        Bytes b = from;
        if (width == 4)
            Put32(b, at, v);
        else
            b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
        return b;
    };
    cases.push_back({"not a bitmap", changed(good, 0, 0x4949, 2), kStatusBmpNotBMP});
    // The field at 14 is the information header's own size. The good files hold 40 there; the
    // older 12-byte and the longer 108-byte header are both refused.
    cases.push_back({"a 12-byte header", changed(good, 14, 12), kStatusBmpBadHeader});
    cases.push_back({"a 108-byte header", changed(good, 14, 108), kStatusBmpBadHeader});
    // The height is at 22, and a negative one means that the top row comes first. The fixture has
    // 13 rows, so -13 keeps the size and changes just the order.
    cases.push_back({"top row first", changed(good, 22, uint32_t(-13)), kStatusBmpDamaged});
    cases.push_back({"two bits a pixel", changed(good, 28, 2, 2), kStatusBmpBadDepth});
    cases.push_back({"compression 4", changed(good, 30, 4), kStatusBmpNotBMP});
    // Compression is at 30, and 1 is RLE8, which only makes sense with 8 bits a pixel. Here the
    // depth is still 24.
    cases.push_back({"RLE8 of 24 bits", changed(good, 30, 1), kStatusBmpNotBMP});
    // The number of colours used is at 46. Eight bits can tell 256 colours apart, so 257 is the
    // first number too many.
    cases.push_back({"more colours than bits", changed(rle, 46, 257), kStatusBmpDamaged});
    cases.push_back({"a side too large", changed(good, 18, 40000), kStatusBmpDamaged});
    // A row of 23 pixels in 24 bits takes 69 bytes, padded to 72. Without its last 40 bytes the
    // file still has all its headers, but its last stored row breaks off.
    Bytes truncated(good.begin(), good.end() - 40);
    cases.push_back({"rows missing", truncated, kStatusBmpDamaged});
    // The first line of the run-length data opens with a delta escape.
    Bytes delta = rle;
    // The place of the pixel data is a 32-bit field at 10, of which the two low bytes are enough
    // for a file this small. After a table of 256 colours it would be 14 + 40 + 1024 = 1078,
    // stored as 36 04.
    const uint32_t offset = uint32_t(rle[10] | rle[11] << 8);
    delta[offset] = 0;
    delta[offset + 1] = 2;
    cases.push_back({"a delta escape", delta, kStatusBmpDamaged});
    // The masks follow the information header: red at 54, green at 58, blue at 62. In 5-6-5 red is
    // 0xF800, so writing that value as green makes the two overlap completely.
    Bytes masks = changed(FileBytes("tests/data/pict/tiff/bmp-16-565.bmp"), 58, 0xF800);
    cases.push_back({"green sharing red's bits", masks, kStatusBmpDamaged});
    Bytes empty = changed(FileBytes("tests/data/pict/tiff/bmp-16-565.bmp"), 54, 0);
    cases.push_back({"an empty mask", empty, kStatusBmpDamaged});
    for (const TCase& c : cases) {
        // The trace carries the case's words, as the expectation below reads the same for all of
        // them.
        SCOPED_TRACE(c.what);
        EXPECT_ERROR_STATUS(TIFFOfBMP(c.bytes), c.code);
    }
}

// Checks the line decoder alone. It answers the number of bytes it made or a negative number for
// its failure, and moves the position past what it read, so the position is set back to 0 before
// each new piece of data.
TEST_F(TIFFReaderTest, RunLengthLinesAnswerTheirFailures) {
    const uint8_t line[] = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0};
    std::vector<uint8_t> data(std::begin(line), std::end(line));
    size_t at = 0;
    uint8_t out[8] = {};
    // The data are a run of three 7s, then a literal run of three values with a padding byte to
    // keep it even, then the end of the line: 3 + 3 = 6 bytes.
    EXPECT_EQ(CWinBmpTranslator::DecodeRLELine(data, &at, false, out, 8), 6);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{7, 7, 7, 1, 2, 3}));
    at = 0;
    // The same line with room for 5 bytes: the first run leaves 2, and the literal run needs 3.
    EXPECT_EQ(CWinBmpTranslator::DecodeRLELine(data, &at, false, out, 5), -2);
    data = {0, 2, 1, 1};
    at = 0;
    // The escape 0, 2 is a delta, which the decoder answers with a failure of its own and doesn't
    // carry out.
    EXPECT_EQ(CWinBmpTranslator::DecodeRLELine(data, &at, false, out, 8), -1);
    data = {2, 5};
    at = 0;
    // The run fits, but the data stop before an end-of-line escape.
    EXPECT_EQ(CWinBmpTranslator::DecodeRLELine(data, &at, false, out, 8), -3);
    // RLE4: the half bytes go on across runs.
    data = {3, 0x12, 0, 3, 0x45, 0x60, 0, 1};
    at = 0;
    std::memset(out, 0, sizeof out);
    // Three half bytes from 0x12 are 1, 2, 1, and the literal run adds 4, 5, 6. Packed without a
    // gap they give 12 14 56, so the literal run starts in the low half of the second byte. The
    // closing 0, 1 is the end of the bitmap.
    EXPECT_EQ(CWinBmpTranslator::DecodeRLELine(data, &at, true, out, 8), 3);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x12, 0x14, 0x56}));
    // After the end of the bitmap every line is empty.
    EXPECT_EQ(CWinBmpTranslator::DecodeRLELine(data, &at, true, out, 8), 0);
}

// ---- damaged TIFFs ----

// A little-endian TIFF of the entries (tag, type, values) and data after the directory.
struct TEntry {
    // The number of the TIFF tag, as the specification gives it. MakeTIFF sorts by it, so the
    // order in which a test lists its entries doesn't matter.
    uint16_t tag;
    uint16_t type;
    // One element for each value, whatever the type's width; MakeTIFF cuts them to 1, 2 or 4
    // bytes. For GreyTIFF an empty list has a meaning of its own: take the entry out.
    std::vector<uint32_t> values;
};

Bytes MakeTIFF(std::vector<TEntry> entries, const Bytes& data) {
    // TIFF wants the entries of a directory in ascending order of their tags. The vector is passed
    // by value, so the caller's order stays as it was.
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.tag < b.tag; });
    // The header: "II" for little-endian, the number 42, and the offset 8 of the first directory,
    // which follows at once.
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // The offset at which the directory ends: 8 bytes of header, 2 for the number of entries, 12
    // for each entry and 4 for the offset of the next directory. Nine entries give 8 + 2 + 108 + 4
    // = 122. Values that don't fit into their entry start here.
    const size_t directory = 8 + 2 + 12 * entries.size() + 4;
    Bytes blobs;
    // Appends the lowest bytes of the value, the least one first, which is the order the header
    // announces.
    auto put = [](Bytes& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    put(out, uint32_t(entries.size()), 2);
    for (const TEntry& e : entries) {
        const int size = e.type == kTIFFShort ? 2 : e.type == kTIFFLong ? 4 : 1;
        Bytes raw;
        for (uint32_t v : e.values)
            put(raw, v, size);
        put(out, e.tag, 2);
        put(out, e.type, 2);
        put(out, uint32_t(e.values.size()), 4);
        // Values of up to four bytes stand in the entry itself, filled up with zeros at the end: a
        // single short 4 becomes 04 00 00 00. Longer ones, such as three shorts, leave an offset
        // in their place.
        if (raw.size() <= 4) {
            raw.resize(4, 0);
            out.insert(out.end(), raw.begin(), raw.end());
        } else {
            // The offset must be taken before the values are appended, while the size of the blobs
            // is still the place where these values will begin.
            put(out, uint32_t(directory + blobs.size()), 4);
            blobs.insert(blobs.end(), raw.begin(), raw.end());
        }
    }
    // A next offset of 0 ends the list of directories. The blobs must follow it directly and the
    // data come last, as the offsets above and GreyTIFF's strip offset count on that order.
    put(out, 0, 4);
    out.insert(out.end(), blobs.begin(), blobs.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A 4 × 2 grey image of one strip at the data's place: the entries with their changes.
Bytes GreyTIFF(std::vector<TEntry> changes, const Bytes& data, size_t dataAt = 0) {
    // The tags in order: width, length, bits per sample, compression (1 is none), photometric (1
    // is BlackIsZero), strip offsets, samples per pixel, rows per strip and strip byte counts. The
    // byte count follows the data given, so a case about a short strip has to set its own. The
    // strip offset 0 holds the place until it is known.
    std::vector<TEntry> entries = {
        {256, kTIFFShort, {4}}, {257, kTIFFShort, {2}}, {258, kTIFFShort, {8}},
        {259, kTIFFShort, {1}}, {262, kTIFFShort, {1}}, {273, kTIFFLong, {0}},
        {277, kTIFFShort, {1}}, {278, kTIFFShort, {2}}, {279, kTIFFLong, {uint32_t(data.size())}}};
    // A change without values removes the entry of its tag, a change of a tag in the list replaces
    // the entry, and another tag is added.
    for (const TEntry& c : changes) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const TEntry& e) { return e.tag == c.tag; });
        if (it != entries.end() && c.values.empty())
            entries.erase(it);
        else if (it != entries.end())
            *it = c;
        else
            entries.push_back(c);
    }
    // The strip follows the directory: its offset is known once the directory's size is.
    Bytes probe = MakeTIFF(entries, {});
    // A single offset of 0 is taken as not set yet and becomes the size of the file without its
    // data: 122 for the nine plain entries. Writing it doesn't move anything, because one long
    // fits into its entry. An offset that a test sets itself, such as 100000, is left as it is.
    for (TEntry& e : entries)
        if (e.tag == 273 && e.values.size() == 1 && e.values[0] == 0)
            e.values[0] = uint32_t(probe.size() + dataAt);
    return MakeTIFF(entries, data);
}

TEST_F(TIFFReaderTest, DamagedTIFFsAreRefusedWithTheirCodes) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    struct TCase {
        const char* what;
        Bytes bytes;
        int32_t code;
    };
    // Byte 4 is the low byte of the first directory's offset. Changing 8 to 4 points into the
    // header, which is 8 bytes long.
    Bytes lowOffset = GreyTIFF({}, pixels);
    lowOffset[4] = 4;
    // The rows change the plain gray file by tag: 266 is the fill order, 284 the planar
    // configuration, 317 the predictor, 322 and 323 the tile width and length; the others are
    // explained by GreyTIFF's own entries. These are faults of the directory, found without
    // decoding a pixel.
    const std::vector<TCase> cases = {
        {"a directory inside the header", lowOffset, kStatusTIFFDamaged},
        {"width 32768", GreyTIFF({{256, kTIFFLong, {32768}}}, pixels), kStatusTIFFBadWidth},
        {"no length", GreyTIFF({{257, kTIFFShort, {}}}, pixels), kStatusTIFFBadLength},
        {"no strip offsets", GreyTIFF({{273, kTIFFLong, {}}}, pixels), kStatusTIFFNoOffsets},
        {"fill order 2", GreyTIFF({{266, kTIFFShort, {2}}}, pixels), kStatusTIFFBadFillOrder},
        {"JPEG data", GreyTIFF({{259, kTIFFShort, {7}}}, pixels), int32_t(0x81721128)},
        {"YCbCr", GreyTIFF({{262, kTIFFShort, {6}}}, pixels), kStatusTIFFUnsupportedPhotometric},
        {"photometric 7", GreyTIFF({{262, kTIFFShort, {7}}}, pixels), kStatusTIFFBadPhotometric},
        {"17 bits", GreyTIFF({{258, kTIFFShort, {17}}}, pixels), kStatusTIFFBadBits},
        {"21 samples", GreyTIFF({{277, kTIFFShort, {21}}}, pixels), kStatusTIFFBadBitsCount},
        {"a 9-bit palette", GreyTIFF({{262, kTIFFShort, {3}}, {258, kTIFFShort, {9}}}, pixels),
         kStatusTIFFBadBits},
        {"a predictor on 6 bits",
         GreyTIFF({{259, kTIFFShort, {5}}, {317, kTIFFShort, {2}}, {258, kTIFFShort, {6}}}, pixels),
         int32_t(0x81721178)},
        {"tiles with planes",
         GreyTIFF({{322, kTIFFShort, {16}}, {323, kTIFFShort, {16}}, {284, kTIFFShort, {2}}},
                  pixels),
         kStatusTIFFBadTiles},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<CCPTIFFReader> reader(ReaderOf(c.bytes));
        // Reader and access are made outside the expectation, so a refusal already at this point
        // would fail the test: the error has to come from GetInfo.
        TTempPictReader access(reader->AcquireAccess());
        TPictDescription info;
        EXPECT_ERROR_STATUS(reader->GetInfo(nullptr, &info), c.code);
        // A failed evaluation is tried again, and fails again.
        EXPECT_ERROR_STATUS(reader->GetInfo(nullptr, &info), c.code);
    }
}

// The picture module loaded as the program loads it, its error texts in the dictionary.
class TIFFErrorTextsTest : public PictModuleResourcesTest {
protected:
    // The base class comes first here and last in TearDown, so both resets of the error texts
    // happen while the module's resources that it sets up are there.
    void SetUp() override {
        PictModuleResourcesTest::SetUp();
        CException::ResetErrorTexts();
    }
    void TearDown() override {
        // Done before the base class takes its part down, so that texts looked up in this test
        // don't stay behind for the next.
        CException::ResetErrorTexts();
        PictModuleResourcesTest::TearDown();
    }
};

// A TIFF the reader refuses tells the user why: every code it fails with has a text of the
// picture module (a JPEG-compressed or Group 4 fax TIFF said only "An unexpected error
// occurred").
TEST_F(TIFFErrorTextsTest, EveryRefusalOfAFileHasATextOfItsOwn) {
    // The list is kept by hand: a new code that the reader can refuse a file with has to be added
    // here, or its missing text goes unnoticed.
    const int32_t refusals[] = {kStatusTIFFDamaged,
                                kStatusTIFFBadPhotometric,
                                kStatusTIFFBadLength,
                                kStatusTIFFBadWidth,
                                kStatusTIFFNoOffsets,
                                kStatusTIFFBadBitsCount,
                                kStatusTIFFBadCCITTCode,
                                kStatusTIFFBadLZW,
                                kStatusTIFFPackBitsOverrun,
                                kStatusTIFFBadInks,
                                kStatusTIFFUnsupportedCompression,
                                kStatusTIFFBadBits,
                                kStatusTIFFBadFillOrder,
                                kStatusTIFFBadTiles,
                                kStatusTIFFUnsupportedPhotometric,
                                kStatusTIFFBadPredictor};
    for (const int32_t code : refusals) {
        // Printed without sign, since a code such as 0x81721128 is negative as int32_t.
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << uint32_t(code));
        TempRef<CStr> text(CErrorException::LookupError(code, 0));
        ASSERT_TRUE(text);
        // Searching backwards from position 0 can match at the very start alone, so this asks
        // whether the text begins with "The TIFF". The text is printed when it doesn't.
        EXPECT_EQ(text->ToUTF8().rfind("The TIFF", 0), 0u) << text->ToUTF8();
    }
}

// The directories here can be evaluated; the faults lie in the strips, so the error is expected
// once the pixels are asked for through the bitmap.
TEST_F(TIFFReaderTest, DamagedPixelDataFailWhenTheyAreDrawn) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    struct TCase {
        const char* what;
        Bytes bytes;
        int32_t code;
    };
    // Some numbers behind the cases: an LZW strip must open with the 9-bit clear code 256, and
    // zeros give code 0. The PackBits header -5 repeats its byte 6 times in a row of 4. No CCITT
    // code for a run opens with eight zeros. The deflate data lack a valid zlib header.
    const std::vector<TCase> cases = {
        {"a strip cut short",
         GreyTIFF({{279, kTIFFLong, {8}}}, Bytes(pixels.begin(), pixels.begin() + 5)),
         kStatusTIFFDamaged},
        {"a strip beyond the file", GreyTIFF({{273, kTIFFLong, {100000}}}, pixels),
         kStatusTIFFDamaged},
        {"LZW not opening with a clear code",
         GreyTIFF({{259, kTIFFShort, {5}}}, Bytes{0x00, 0x00, 0x00, 0x00}), kStatusTIFFBadLZW},
        {"a PackBits run beyond its row",
         GreyTIFF({{259, kTIFFShort, {32773}}}, Bytes{uint8_t(-5), 9, 0, 0}),
         kStatusTIFFPackBitsOverrun},
        {"a CCITT code that is none",
         GreyTIFF({{259, kTIFFShort, {2}}, {258, kTIFFShort, {1}}}, Bytes{0x00, 0x00, 0x00}),
         kStatusTIFFBadCCITTCode},
        {"deflate data that are not", GreyTIFF({{259, kTIFFShort, {8}}}, Bytes{1, 2, 3, 4, 5, 6}),
         kStatusTIFFDamaged},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<CCPTIFFReader> reader(ReaderOf(c.bytes));
        TTempPictReader access(reader->AcquireAccess());
        int w = 0, h = 0;
        EXPECT_ERROR_STATUS(BitmapPixels(reader.Get(), &w, &h), c.code);
    }
}

// Data of a compression the decoding does not know say so with the reader's own code and text,
// not that the file is damaged (the reader refuses such a file before; the decoding does not
// count on it).
TEST_F(TIFFReaderTest, RowsOfACompressionNotDecodedAreRefusedAsSuch) {
    const Bytes coded = {1, 2, 3, 4};
    TempRef<TBufferStream> source(new TBufferStream(int32_t(coded.size()), false));
    std::memcpy(source->Buffer(nullptr), coded.data(), coded.size());
    // The layout is filled in by hand, so the rows stream is tested without a reader to check the
    // file first. One row of 4 samples in 8 bits is as long as the 4 bytes of data, so the sizes
    // agree and the compression is all there is to refuse.
    TTIFFLayout layout;
    layout.width = 4;
    layout.height = 1;
    layout.bits = 8;
    layout.rowsPerStrip = 1;
    layout.offsets = {0};
    layout.counts = {uint32_t(coded.size())};
    // In TIFF 7 is JPEG and 4 is Group 4 fax; 0 isn't the number of a compression at all and must
    // end the same way.
    for (const int32_t compression : {7, 4, 0}) {
        SCOPED_TRACE(compression);
        layout.compression = compression;
        TempRef<TTIFFRowsStream> rows(new TTIFFRowsStream(source.Get(), layout));
        uint8_t row[4] = {};
        // Making the stream must succeed, as it stands outside the expectation; the refusal comes
        // with the first read of a row.
        EXPECT_ERROR_STATUS(rows->BSRead(4, 0, row), kStatusTIFFUnsupportedCompression);
    }
}

TEST_F(TIFFReaderTest, EntriesThatDisagreeAreRepairedInTheDirectory) {
    // Four columns, two rows and four samples make 32 bytes, all 100.
    const Bytes rgbx(4 * 2 * 4, 100);
    // RGB with a fourth sample and no ExtraSamples: one extra sample, not alpha.
    TempRef<CCPTIFFReader> reader(ReaderOf(
        GreyTIFF({{262, kTIFFShort, {2}}, {277, kTIFFShort, {4}}, {258, kTIFFShort, {8}}}, rgbx)));
    TTempPictReader access(reader->AcquireAccess());
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    EXPECT_EQ(reader->SamplesPerPixel(), 4);
    EXPECT_EQ(reader->ExtraSamples(), 1);
    EXPECT_TRUE(reader->Notes() & kTIFFNoteUnused);
    // The missing entry is written into the directory with the value 0, which in TIFF means an
    // extra sample of no stated meaning. So later readers of the directory find the same as the
    // reader's own fields.
    EXPECT_EQ(reader->Directory()->GetUInt(kTIFFTagExtraSamples), 0u);
    uint32_t bits[4] = {};
    // The file gives one bit depth for four samples. The directory must answer with four, the last
    // of them 8 like the first.
    EXPECT_EQ(reader->Directory()->GetUIntValues(kTIFFTagBitsPerSample, bits, 4), 4);
    EXPECT_EQ(bits[3], 8u);
    // No photometric entry but a colour map: a palette.
    std::vector<uint32_t> map(3 * 256, 0);
    // The empty value list makes GreyTIFF take out the photometric entry, so the colour map is the
    // one hint left.
    TempRef<CCPTIFFReader> palette(
        ReaderOf(GreyTIFF({{262, kTIFFShort, {}}, {320, kTIFFShort, map}}, Bytes(8, 0))));
    TTempPictReader paletteAccess(palette->AcquireAccess());
    palette->GetInfo(nullptr, &info);
    EXPECT_EQ(palette->Photometric(), kTIFFPalette);
    // Neither: WhiteIsZero grey.
    TempRef<CCPTIFFReader> grey(ReaderOf(GreyTIFF({{262, kTIFFShort, {}}}, Bytes(8, 0))));
    TTempPictReader greyAccess(grey->AcquireAccess());
    grey->GetInfo(nullptr, &info);
    EXPECT_EQ(grey->Photometric(), kTIFFWhiteIsZero);
    // A predictor with PackBits is dropped; rows per strip beyond the image with one strip
    // become the image's height.
    TempRef<CCPTIFFReader> packed(ReaderOf(
        GreyTIFF({{259, kTIFFShort, {32773}}, {317, kTIFFShort, {2}}, {278, kTIFFShort, {100}}},
                 Bytes{3, 1, 2, 3, 4, 3, 5, 6, 7, 8})));
    TTempPictReader packedAccess(packed->AcquireAccess());
    packed->GetInfo(nullptr, &info);
    // The data are two literal runs, each a header 3 and four bytes, one for each row. Predictor 2
    // and 100 rows per strip were asked for; the layout that the decoding works from must hold the
    // repaired values.
    EXPECT_EQ(packed->Layout().predictor, kTIFFPredictNone);
    EXPECT_EQ(packed->Layout().rowsPerStrip, 2);
    EXPECT_TRUE(packed->Notes() & kTIFFNoteUnused);
}

TEST_F(TIFFReaderTest, EightBitColourMapsAreWidened) {
    // A TIFF colour map holds all reds, then all greens, then all blues, so with 256 entries the
    // green of entry 2 is at 256 + 2.
    std::vector<uint32_t> map(3 * 256, 0);
    map[1] = 255;       // red of entry 1
    map[256 + 2] = 128; // green of entry 2
    TempRef<CCPTIFFReader> reader(
        ReaderOf(GreyTIFF({{262, kTIFFShort, {3}}, {320, kTIFFShort, map}}, Bytes(8, 0))));
    TTempPictReader access(reader->AcquireAccess());
    CCPColorMap* colours = reader->GetColorMap();
    ASSERT_NE(colours, nullptr);
    // The map's values are shorts, but none here is above 255, so they are taken as 8-bit levels
    // and multiplied by 257. That maps 255 to 65535 exactly, and 128 to 32896.
    EXPECT_EQ(colours->At(1).red, 65535);
    EXPECT_EQ(colours->At(2).green, 128 * 257);
}

// ---- clip paths ----

// The clip path of a grey TIFF whose ClipPath entry holds the records (after the 16-byte
// little-endian header) in units of 100, as the words of the TCubics; empty for none.
std::vector<int32_t> ClipWords(const Bytes& records) {
    // Held as one 32-bit element for each byte, since that is what TEntry takes; the type
    // kTIFFByte makes MakeTIFF write each as a single byte.
    std::vector<uint32_t> data = {'I', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    data.insert(data.end(), records.begin(), records.end());
    // Tag 343 is the clip path and 344 its units across. The entry for units down is absent, so
    // the 100 serves for both directions.
    TempRef<CCPTIFFReader> reader(
        ReaderOf(GreyTIFF({{343, kTIFFByte, data}, {344, kTIFFShort, {100}}}, Bytes(8, 0))));
    TTempPictReader access(reader->AcquireAccess());
    TCubics* path = reader->AcquireClipPath();
    if (!path) return {};
    // The path is read as plain words: the number of subpaths, then for each the number of its
    // points and two words a point. The walk finds the total length: one subpath of 10 points ends
    // at 1 + 1 + 20 = 22 words.
    const auto* words = reinterpret_cast<const int32_t*>(path);
    size_t n = 1;
    for (int32_t c = 0; c < words[0]; ++c)
        n += 1 + 2 * size_t(words[n]);
    std::vector<int32_t> out(words, words + n);
    // The caller of AcquireClipPath owns the block, so it is freed here, after its words have been
    // copied.
    Free(path);
    return out;
}

TEST_F(TIFFReaderTest, AClipPathBecomesSubpathsInFractionsOfTheImage) {
    // Begin; start at (50, 25); lines to (100, 25) and (50, 75); close; an open subpath after.
    const Bytes records = {1, 0, 0, 0, 3,  8, 0,  4, 50, 0, 25, 0, 4, 8, 0, 4, 100, 0, 25, 0,
                           4, 8, 0, 4, 50, 0, 75, 0, 2,  0, 0,  0, 3, 8, 0, 4, 1,   0, 1,  0};
    // Coordinates are fractions of the image with 16 fraction bits: 50 of 100 is 32768, 25 is
    // 16384. Each line is a cubic whose control points lie on its two ends, so three segments and
    // the start make 10 points. The open subpath at the end of the records adds nothing: the count
    // stays 1.
    const std::vector<int32_t> expected = {
        1,     10,    32768, 16384,                // start
        65536, 16384, 32768, 16384, 65536, 16384,  // line to (1, 0.25)
        32768, 49152, 65536, 16384, 32768, 49152,  // line to (0.5, 0.75)
        32768, 16384, 32768, 49152, 32768, 16384}; // back to the start
    EXPECT_EQ(ClipWords(records), expected);
    // Closed at its own start: no closing segment; lines relative to the record's start point.
    const Bytes relative = {1, 0, 0, 0, 3, 8, 0, 4, 10, 0, 10, 0, 10, 8, 0, 8, 1, 0,
                            1, 0, 2, 0, 2, 0, 4, 8, 0,  4, 10, 0, 10, 0, 2, 0, 0, 0};
    const std::vector<int32_t> words = ClipWords(relative);
    // The start and three segments again make 10 points. The last line already returns to (10,
    // 10), so the closing record must not add a fourth segment.
    ASSERT_EQ(words.size(), 2u + 2 * 10);
    EXPECT_EQ(words[1], 10);
    EXPECT_EQ(words[8], 7209);  // (11, 11) of 100: 0.11
    // Word 14 is the end of the second segment. Its offset (2, 2) counts from (10, 10), giving
    // 0.12; counted from the previous point (11, 11) it would be 0.13, or 8520.
    EXPECT_EQ(words[14], 7864); // (12, 12)
    // A line of 16-bit coordinates with three operand bytes spoils the path.
    EXPECT_TRUE(
        ClipWords({1, 0, 0, 0, 3, 8, 0, 4, 1, 0, 1, 0, 4, 8, 0, 3, 1, 0, 1, 2, 0, 0, 0}).empty());
    // A refused operator too.
    EXPECT_TRUE(ClipWords({1, 0, 0, 0, 5, 0, 0, 0}).empty());
}

// ---- the decoders ----

TEST_F(TIFFReaderTest, PackBitsSkipsItsNoOperationHeader) {
    // The header 0x80 does nothing and has no data byte. Then 2 announces three literal bytes, and
    // 0xFE, which is -2, repeats its byte three times, filling the row of 6.
    const uint8_t in[] = {0x80, 0x02, 'a', 'b', 'c', 0xFE, 'z'};
    uint8_t out[6] = {};
    TIFFUnpackBits(in, sizeof in, out, 6, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "abczzz");
}

TEST_F(TIFFReaderTest, TheCCITTTablesAreCompleteCodes) {
    for (const bool black : {false, true}) {
        // The codes of each colour fill the whole code space but the codes that open with
        // eight zeros, which belong to the end-of-line code alone.
        double sum = 1.0 / 256;
        // A code of length n takes 1/2^n of all bit sequences. If no code is missing or has a
        // wrong length, the shares add up to exactly 1; powers of two add without rounding in a
        // double.
        for (const TCCITTCode& c : CCITTCodes(black))
            sum += 1.0 / double(1u << c.length);
        EXPECT_DOUBLE_EQ(sum, 1.0) << (black ? "black" : "white");
        // There are 64 terminating codes for runs of 0 to 63, 27 make-up codes for 64 to 1728, and
        // 13 more up to 2560 that both colours share.
        EXPECT_EQ(CCITTCodes(black).size(), 104u);
    }
}

TEST_F(TIFFReaderTest, ACCITTRowOfMakeUpAndTerminatingCodes) {
    // White 1728 (010011011) and white 0 (00110101), then the next row at the next byte:
    // white 2 (0111), black 3 (10), white 1723 (1664: 011000, 59: 01001010).
    const uint8_t in[] = {0x4D, 0x9A, 0x80, 0x79, 0x84, 0xA0};
    // Filled with 0xEE so that the zeros of a white row must have been written by the decoder. A
    // row of 1728 pixels is 216 bytes.
    std::vector<uint8_t> out(2 * 216, 0xEE);
    TIFFDecodeCCITT(in, sizeof in, out.data(), 1728, 216, 2);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 216), std::vector<uint8_t>(216, 0));
    // White is 0 and black is 1 here: two white, three black and three white pixels are 00111000.
    EXPECT_EQ(out[216], 0x38);
    EXPECT_EQ(out[217], 0x00);
}

namespace lzw {
// The codec's output function: it appends what it is handed to the Bytes behind the context
// pointer, so a caller must pass the address of a Bytes there.
void Collect(const char* buffer, int count, void* context) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), buffer, buffer + count);
}
} // namespace lzw

TEST_F(TIFFReaderTest, LZWDataGrowTheirCodesAsTheTableFills) {
    // Enough different pairs that the table passes 511 and 1023 entries.
    Bytes plain;
    // Steps of 7 pass through all 256 values in 256 bytes, and i / 256 shifts each round by one,
    // so the second round starts at 1 and not at 0 again.
    for (int i = 0; i < 6000; ++i)
        plain.push_back(uint8_t((i * 7 + i / 256) & 0xFF));
    Bytes coded;
    TLZWCodec codec;
    // The coded data are used right after this call, so the codec must have handed over all its
    // output, the last bits included, by the time it returns.
    codec.Init(plain.data(), int32_t(plain.size()), &lzw::Collect, &coded);
    Bytes out(plain.size());
    TIFFDecodeLZW(coded.data(), coded.size(), out.data(), int64_t(out.size()));
    EXPECT_EQ(out, plain);
}

TEST_F(TIFFReaderTest, HorizontalDifferencesAreUndone) {
    // Three pixels of two samples. Each sample adds to the same sample of the pixel before, modulo
    // 256: 10 + 5 = 15, then 15 + 250 = 265, which leaves 9.
    uint8_t eight[] = {10, 20, 5, 1, 250, 10};
    TIFFUndoPredictor(eight, 3, 2, 8, false);
    EXPECT_EQ(Bytes(eight, eight + 6), (Bytes{10, 20, 15, 21, 9, 31}));
    // Four pixels of 4 bits hold 3, 1, 15, 2. The sums are taken modulo 16: 3, 4, 19 - 16 = 3, and
    // 5.
    uint8_t four[] = {0x31, 0xF2};
    TIFFUndoPredictor(four, 4, 1, 4, false);
    EXPECT_EQ(Bytes(four, four + 2), (Bytes{0x34, 0x35}));
    // The last argument says big-endian, so the samples are 0x0100 and 0xFFFF. Their sum leaves
    // 0x00FF in 16 bits; adding byte by byte without the carry would give another result.
    uint8_t sixteen[] = {0x01, 0x00, 0xFF, 0xFF};
    TIFFUndoPredictor(sixteen, 2, 1, 16, true);
    EXPECT_EQ(Bytes(sixteen, sixteen + 4), (Bytes{0x01, 0x00, 0x00, 0xFF}));
}

// ---- the reader's bitmaps ----

// The reader of a fixture, a TIFF file or a BMP made into one.
CCPTIFFReader* FixtureReader(const std::string& name) {
    const std::string base = "tests/data/pict/tiff/" + name;
    // The TIFF is tried first, and an empty result sends the name to its bitmap, so callers
    // needn't know which kind a fixture is.
    Bytes bytes = FileBytes(base + ".tif");
    if (bytes.empty()) bytes = TIFFOfBMP(FileBytes(base + ".bmp"));
    return ReaderOf(bytes);
}

// The fixture's source pixels in the rectangle of whole pixels.
std::vector<uint32_t> ExpectedIn(const std::string& name, int left, int top, int right,
                                 int bottom) {
    // Right and bottom are the first column and row outside the rectangle, so 6 to 17 is 11
    // columns.
    int w = 0, h = 0;
    const std::vector<uint32_t> all =
        ExpectedPixels("tests/data/pict/tiff/" + name + ".pixels", &w, &h);
    std::vector<uint32_t> out;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            out.push_back(all[size_t(y) * size_t(w) + size_t(x)]);
    return out;
}

// A conversion of the reader's picture, with a reference.
Sorvex::IBitmap* ConversionOf(CCPTIFFReader* reader, const TRect* crop) {
    // The way to a conversion: the reader's bitmap gives its creator interface, the creator makes
    // the conversion object, and that object is asked for its bitmap face. The local references
    // end here, so the conversion must itself hold what it needs of the bitmap and the reader.
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(reader->AcquirePictBitmap(nullptr, crop, false, false));
    TempRef<Sorvex::IBitmapCreateConverter> creator;
    creator.Attach(static_cast<Sorvex::IBitmapCreateConverter*>(
        bitmap->AcquireInterface(Sorvex::IID_IBitmapCreateConverter)));
    TempRef<IVLUnknown> made;
    made.Attach(creator->CreateConverter(Sorvex::IID_IBitmapConversion));
    return static_cast<Sorvex::IBitmap*>(made->AcquireInterface(Sorvex::IID_IBitmap));
}

TEST_F(TIFFReaderTest, ConvertedRowsAreTheSourcePixelsOfTheCropRectangle) {
    struct TCase {
        const char* name;
        const char* format;
        bool asRGB;
    };
    // Gray asked for as RGB repeats its level in the three samples.
    const TCase cases[] = {{"grey-packbits-big", "g", false},
                           {"grey4-wiz-lzw", "g", false},
                           {"grey4-wiz-lzw", "rgb", true},
                           {"bits-ccitt", "rgb", true},
                           {"rgb-lzw-predictor", "rgb", false},
                           {"rgb-tiles-lzw-big", "rgb", false},
                           {"palette-lzw", "rgb", false},
                           {"bits-ccitt", "g", false},
                           {"bmp-1-wb", "g", false},
                           {"rgba-lzw", "rgba", false},
                           {"cmyk-lzw", "rgb", false}};
    // The whole picture, and a quarter to three quarters across, a third down to the bottom
    // (edges rounded to whole pixels of the 23 × 13 fixtures: 6 to 17, 4 to 13).
    const TRect third(0x4000, 0x5555, 0xC000, 0x10000);
    // The crop is in fractions of the picture with 16 fraction bits: 23 columns times 1/4 is 5.75,
    // rounded to 6, and times 3/4 is 17.25, rounded to 17. A third of 13 rows is 4.33, rounded to
    // 4, and 0x10000 is the bottom edge.
    for (const TCase& c : cases) {
        for (const TRect* crop : {static_cast<const TRect*>(nullptr), &third}) {
            SCOPED_TRACE(std::string(c.name) + (crop ? " cropped" : ""));
            TempRef<CCPTIFFReader> reader(FixtureReader(c.name));
            TempRef<Sorvex::IBitmap> bitmap;
            bitmap.Attach(ConversionOf(reader.Get(), crop));
            ASSERT_TRUE(bitmap.Get());
            // The format has to be changed before the rows are first taken. Conversion and bitmap
            // are two interfaces of one object, so the change shows in the bitmap used below.
            if (c.asRGB) {
                TempRef<Sorvex::IBitmapConversion> conversion;
                conversion.Attach(static_cast<Sorvex::IBitmapConversion*>(
                    bitmap->AcquireInterface(Sorvex::IID_IBitmapConversion)));
                EXPECT_TRUE(conversion->ConvertFormat(Sorvex::kBitmapRGB, 0, nullptr, nullptr, 0,
                                                      nullptr, 24, nullptr, nullptr));
            }
            CStr name;
            Sorvex::TPixelFormat format;
            format.name = &name;
            ASSERT_TRUE(bitmap->GetPixelFormat(&format));
            EXPECT_EQ(name.ToUTF8(), c.format);
            TGUID id{};
            bitmap->GetClassID(&id);
            EXPECT_TRUE(id == kTiffBitmapClassID);
            int w = 0, h = 0;
            const std::vector<uint32_t> got = PixelsOf(bitmap.Get(), &w, &h);
            const std::vector<uint32_t> expected =
                crop ? ExpectedIn(c.name, 6, 4, 17, 13) : ExpectedIn(c.name, 0, 0, 23, 13);
            EXPECT_EQ(w, crop ? 11 : 23);
            EXPECT_EQ(h, crop ? 9 : 13);
            EXPECT_EQ(got, expected);
        }
    }
}

TEST_F(TIFFReaderTest, AnInvertedBilevelBitmapSwapsBlackAndWhite) {
    for (const char* name : {"bits-ccitt", "bmp-1-bw", "bmp-1-wb"}) {
        SCOPED_TRACE(name);
        TempRef<CCPTIFFReader> reader(FixtureReader(name));
        TempRef<Sorvex::IBitmap> plain;
        plain.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, false));
        TempRef<Sorvex::IBitmap> inverted;
        inverted.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, true));
        CStr plainName, invertedName;
        Sorvex::TPixelFormat a, b;
        a.name = &plainName;
        b.name = &invertedName;
        plain->GetPixelFormat(&a);
        inverted->GetPixelFormat(&b);
        // The inverted rows are a true gray of the swapped picture: the name stays.
        EXPECT_EQ(invertedName.ToUTF8(), "g");
        EXPECT_EQ(plainName.ToUTF8(), "g");
        EXPECT_TRUE(inverted->IsOpaque());
        int w = 0, h = 0;
        const std::vector<uint32_t> p = PixelsOf(plain.Get(), &w, &h);
        const std::vector<uint32_t> q = PixelsOf(inverted.Get(), &w, &h);
        ASSERT_EQ(p.size(), q.size());
        // Inverting turns the colour bits and leaves alpha alone: gray 0xFF101010 becomes
        // 0xFFEFEFEF.
        for (size_t i = 0; i < p.size(); ++i)
            ASSERT_EQ(q[i], 0xFF000000u | (~p[i] & 0xFFFFFFu)) << i;
        // Its conversions are inverted too.
        TempRef<Sorvex::IBitmapCreateConverter> creator;
        creator.Attach(static_cast<Sorvex::IBitmapCreateConverter*>(
            inverted->AcquireInterface(Sorvex::IID_IBitmapCreateConverter)));
        ASSERT_TRUE(creator.Get());
        TempRef<IVLUnknown> made;
        made.Attach(creator->CreateConverter(Sorvex::IID_IBitmapConversion));
        TempRef<Sorvex::IBitmapConversion> conversion;
        conversion.Attach(static_cast<Sorvex::IBitmapConversion*>(
            made->AcquireInterface(Sorvex::IID_IBitmapConversion)));
        EXPECT_TRUE(conversion->ConvertFormat(Sorvex::kBitmapRGB, 0, nullptr, nullptr, 0, nullptr,
                                              24, nullptr, nullptr));
        TempRef<Sorvex::IBitmap> rgb;
        rgb.Attach(static_cast<Sorvex::IBitmap*>(made->AcquireInterface(Sorvex::IID_IBitmap)));
        // Gray as RGB repeats its level, so the converted rows must give the same pixels as the
        // inverted gray ones. Were the inversion lost in the conversion, they would equal the
        // plain ones.
        EXPECT_EQ(PixelsOf(rgb.Get(), &w, &h), q);
        // A bilevel picture has no colour table to invert.
        EXPECT_EQ(inverted->AcquireColorTable(Sorvex::IID_ICLUT), nullptr);
    }
}

TEST_F(TIFFReaderTest, AConversionTakesOnlyTheFormatsItsRowsCanHave) {
    struct TCase {
        const char* fixture;
        int32_t kind;
        int32_t alpha;
        int32_t bitsPerPixel;
        const char* name;
        bool black; // a black colourising colour, else red
        bool done;
        // The format's name after the call. A refused conversion must leave the format as it was,
        // so the rows that expect false name the fixture's own format here.
        const char* after;
    };
    const TCase cases[] = {
        {"grey-packbits-big", Sorvex::kBitmapRGB, 0, 24, nullptr, true, true, "rgb"},
        {"grey-packbits-big", Sorvex::kBitmapRGB, -1, 0, "rgb", false, false, "g"},
        {"grey-packbits-big", Sorvex::kBitmapGray, 1, 0, nullptr, true, false, "g"},
        {"rgb-lzw-predictor", Sorvex::kBitmapGray, 0, 8, nullptr, true, false, "rgb"},
        {"rgb-lzw-predictor", Sorvex::kBitmapRGB, 0, 32, nullptr, true, false, "rgb"},
        {"rgb-lzw-predictor", Sorvex::kBitmapCMYK, 0, 0, nullptr, true, false, "rgb"},
        {"rgb-lzw-predictor", Sorvex::kBitmapRGB, 0, 0, "srgb", true, false, "rgb"},
        {"rgba-lzw", Sorvex::kBitmapRGB, 0, 24, "rgb", true, true, "rgb"},
        {"rgba-lzw", Sorvex::kBitmapRGB, 1, 32, nullptr, true, true, "rgba"},
        {"rgba-lzw", Sorvex::kBitmapRGB, 2, 32, nullptr, true, false, "rgba"},
        {"palette-lzw", Sorvex::kBitmapGray, 0, 0, nullptr, true, false, "rgb"},
    };
    const TDirectColor black(kColorRGB, 0, 0, 0);
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " to " + std::to_string(c.kind) + "/" +
                     std::to_string(c.alpha) + "/" + std::to_string(c.bitsPerPixel));
        TempRef<CCPTIFFReader> reader(FixtureReader(c.fixture));
        TempRef<Sorvex::IBitmap> bitmap;
        bitmap.Attach(ConversionOf(reader.Get(), nullptr));
        TempRef<Sorvex::IBitmapConversion> conversion;
        conversion.Attach(static_cast<Sorvex::IBitmapConversion*>(
            bitmap->AcquireInterface(Sorvex::IID_IBitmapConversion)));
        const CStr wanted(c.name ? c.name : "");
        // An absent name goes in as a null pointer, not as an empty string. The answer tells
        // whether the whole request was met: one part that the rows can't have, such as the name
        // "srgb", is enough to refuse it.
        EXPECT_EQ(conversion->ConvertFormat(c.kind, c.alpha, nullptr, nullptr, 0,
                                            c.black ? &black : &red, c.bitsPerPixel,
                                            c.name ? &wanted : nullptr, nullptr),
                  c.done);
        CStr name;
        Sorvex::TPixelFormat format;
        format.name = &name;
        bitmap->GetPixelFormat(&format);
        EXPECT_EQ(name.ToUTF8(), c.after);
        // The stride follows the format in force without padding: 23 pixels take 23 bytes as gray,
        // 69 as RGB and 92 as RGBA.
        EXPECT_EQ(bitmap->RowBytes(), 23 * format.bitsPerPixel / 8);
    }
    // Depths other than 8, and any change once the rows were made, are refused; alignment pads.
    TempRef<CCPTIFFReader> reader(FixtureReader("rgb-lzw-predictor"));
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(ConversionOf(reader.Get(), nullptr));
    TempRef<Sorvex::IBitmapConversion> conversion;
    conversion.Attach(static_cast<Sorvex::IBitmapConversion*>(
        bitmap->AcquireInterface(Sorvex::IID_IBitmapConversion)));
    EXPECT_FALSE(conversion->ConvertDepth(16, nullptr));
    EXPECT_TRUE(conversion->ConvertDepth(8, nullptr));
    EXPECT_TRUE(conversion->SetRowAlignment(4));
    // 69 bytes rounded up to a multiple of 4.
    EXPECT_EQ(bitmap->RowBytes(), 72);
    int w = 0, h = 0;
    // Taking the rows fixes their layout. The pixels also show that the padding is at the end of
    // each row and not among the colours.
    EXPECT_EQ(PixelsOf(bitmap.Get(), &w, &h), ExpectedIn("rgb-lzw-predictor", 0, 0, 23, 13));
    // 72 is a multiple of 8 already, so this alignment would change nothing; it is refused because
    // the rows have been made.
    EXPECT_FALSE(conversion->SetRowAlignment(8));
    // Asking for the format that the rows already have is still answered with true, as nothing
    // needs to change.
    EXPECT_TRUE(conversion->ConvertFormat(Sorvex::kBitmapRGB, 0, nullptr, nullptr, 0, nullptr, 24,
                                          nullptr, nullptr));
    EXPECT_FALSE(conversion->ConvertFormat(Sorvex::kBitmapGray, 0, nullptr, nullptr, 0, nullptr, 0,
                                           nullptr, nullptr));
    EXPECT_EQ(bitmap->RowBytes(), 72);
    float x = 0, y = 0;
    EXPECT_EQ(bitmap->GetResolution(&x, &y), Sorvex::kResolutionPerInch);
    EXPECT_NEAR(x, reader->PictureResolution().x / 65536.0, 0.001);
}

TEST_F(TIFFReaderTest, TheConvertedRowsComeBandByBandAndAgainFromTheStart) {
    // 600 × 500 gray, larger than a band: a row's value is its number, a column's adds to it.
    constexpr int kWidth = 600;
    constexpr int kHeight = 500;
    Bytes data(size_t(kWidth) * kHeight);
    // The sum is cut to 8 bits. Neighbouring rows differ by one and neighbouring columns by three,
    // so a row taken twice or left out shows in the comparison.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            data[size_t(y) * kWidth + size_t(x)] = uint8_t(y + 3 * x);
    TempRef<CCPTIFFReader> reader(ReaderOf(GreyTIFF(
        {{256, kTIFFShort, {kWidth}}, {257, kTIFFShort, {kHeight}}, {278, kTIFFShort, {kHeight}}},
        data)));
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, false));
    TempRef<TStream> rows(bitmap->AcquirePixelStream());
    // 600 × 500 is 300000 bytes: gray rows carry no padding unless an alignment is set.
    ASSERT_EQ(rows->EoF(), kWidth * kHeight);
    EXPECT_LE(rows->BufferSize(), kTiffConversionBandBytes);
    // Read in pieces that cut rows, then half again from the start.
    Bytes got(data.size());
    rows->SetPos(0);
    // 7777 bytes are 12 rows and 577 bytes more, so the pieces end inside rows. The last piece is
    // shorter, which the minimum takes care of.
    for (size_t at = 0; at < got.size(); at += 7777)
        rows->Read(int32_t(std::min<size_t>(7777, got.size() - at)), got.data() + at);
    EXPECT_EQ(got, data);
    Bytes again(data.size() / 2);
    // The first return to the start comes from the end of the rows and the second from their
    // middle; both must give row 0 again, not the band that happens to be held.
    rows->SetPos(0);
    rows->Read(int32_t(again.size()), again.data());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin()));
    rows->SetPos(0);
    rows->Read(int32_t(again.size()), again.data());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin()));
    // Another caller's rows are a stream of their own.
    TempRef<TStream> other(bitmap->AcquirePixelStream());
    EXPECT_NE(other.Get(), rows.Get());
}

TEST_F(TIFFReaderTest, ABitmapKeepsTheReaderEvaluatedAndTheProfileReachable) {
    TempRef<CCPTIFFReader> reader(FixtureReader("rgb-lzw-predictor"));
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, false));
    // No other access: the bitmap's own keeps the reader's evaluation while it lives.
    EXPECT_EQ(reader->AccessCount(), 1);
    TempRef<Sorvex::IColorProfile> profile;
    profile.Attach(
        static_cast<Sorvex::IColorProfile*>(bitmap->AcquireInterface(Sorvex::IID_IColorProfile)));
    ASSERT_TRUE(profile.Get());
    // The interface is there even when it has no profile to give; the answer false says so.
    EXPECT_FALSE(profile->AcquireProfile(nullptr));
    int w = 0, h = 0;
    EXPECT_EQ(PixelsOf(bitmap.Get(), &w, &h), ExpectedIn("rgb-lzw-predictor", 0, 0, 23, 13));
    // The profile was acquired through the bitmap and may keep it alive, so both references must
    // go before the reader's access is given back and the count falls to 0.
    profile.Clear();
    bitmap.Clear();
    EXPECT_EQ(reader->AccessCount(), 0);
}

} // namespace tiff_reader_test
