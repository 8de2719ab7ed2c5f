// The picture writers through WriteOffscreen, checked by the outside tools (pngcheck, djpeg,
// tiffinfo and tiffdump, Pillow's reader), by their chunks and strips, and on failing streams
// and iterators; and the writers of the focus layer's images.
#include "graphics/writers/offscreen_writer.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "graphics/gdiplus/gdiplus_writers.h"
#include "graphics/tests/status_of.h"
#include "graphics/tests/writers/test_pixels.h"
#include "graphics/writers/png_writer.h"
#include "host/graphics/graphics_bitmap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Sorvex {
namespace {

using Bytes = std::vector<uint8_t>;
using writer_test::TPixels;

// The count is what lies between `from` and the stream's end, so `from` must not lie past EoF. The
// position has to be moved back first, because after a write it stands at the end. An empty result
// skips Read, since data() of an empty vector may be null.
Bytes Written(TStream* stream, int32_t from = 0) {
    Bytes out(size_t(stream->EoF() - from));
    stream->SetPos(from);
    if (!out.empty()) stream->Read(int32_t(out.size()), out.data());
    return out;
}

// The picture written in the format, with its byte count checked against the stream.
Bytes Write(IOffscreenIterator* picture, const TGUID& format, const TRecord& options = TRecord()) {
    TempRef<TTempStream> stream(new TTempStream);
    const int32_t written = WriteOffscreen(stream.Get(), picture, format, options);
    // The stream starts empty, so the returned count must equal its whole length.
    EXPECT_EQ(written, stream->EoF());
    return Written(stream.Get());
}

// The PNG's chunks by type, in order.
std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& png) {
    std::vector<std::pair<std::string, Bytes>> out;
    // The walk starts after the 8-byte signature. A chunk is a big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, so it takes 12 bytes more than its data: a PLTE of 50 colours has
    // length 150 and moves `at` by 162.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | png[at + 3];
        // A chunk whose stated length runs past the end of the file stops the walk, and the chunks
        // before it are still returned.
        if (at + 12 + length > png.size()) break;
        // The CRC is stepped over and not compared; pngcheck does that in the tests that call it.
        out.emplace_back(std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                         Bytes(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length)));
        at += 12 + length;
    }
    return out;
}

// Gives the first chunk of the type, or null. The pointer leads into the caller's list, so the
// list must live as long as the pointer is used; a temporary list lasts just to the end of the
// full expression.
const Bytes* Chunk(const std::vector<std::pair<std::string, Bytes>>& chunks, const char* type) {
    for (const auto& c : chunks)
        if (c.first == type) return &c.second;
    return nullptr;
}

// Save puts the bytes into the test's folder and returns the path, which the outside tools then
// open. The pixels come back from Pillow as text, so they are compared without this program's own
// decoders.
class PictureWritersTest : public KernelTest {
protected:
    std::string Save(const Bytes& bytes, const char* name) {
        const std::string path = folder.path + "/" + name;
        // The ofstream is a temporary: it is flushed and closed at the end of this statement,
        // before another process opens the file. Saving under a used name replaces the old file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // What pngcheck -v says of the file; the test fails unless it passes.
    std::string PNGCheck(const std::string& path) {
        const HostProcess::TRunResult r = TestChild::RunOutsideTool(
            {TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck"), "-v", path});
        // An ASSERT would not compile in a function that returns a value, so a failure is recorded
        // here and the caller goes on with the output.
        EXPECT_TRUE(r.Succeeded()) << r.output;
        return r.output;
    }
    // Pillow's pixels of the picture as 0xAARRGGBB, row after row, and its distinct colours.
    bool ReadWithPillow(const std::string& path, std::vector<uint32_t>* pixels,
                        std::set<uint32_t>* colours) {
        // The script prints two lines: the pixels in row order, then the colours. getcolors gives
        // pairs of count and pixel, hence c[1]. Channels are put in ARGB order, so the RGBA pixel
        // 10 20 30 FF is printed as "ff102030".
        const std::string script =
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
            "print(' '.join('%02x%02x%02x%02x' % (a, r, g, b) for r, g, b, a in im.getdata()))\n"
            "print(' '.join('%02x%02x%02x%02x' % (c[1][3], c[1][0], c[1][1], c[1][2]) for c in "
            "im.getcolors(1 << 24)))\n";
        const HostProcess::TRunResult r = TestChild::RunOutsideTool(
            {TestChild::OutsideProgram("/usr/bin/python3", "python3"), "-c", script, path});
        // A failure of the script, a missing Pillow module included, gives false and leaves both
        // outputs untouched.
        if (!r.Succeeded()) return false;
        std::istringstream lines(r.output);
        std::string line;
        std::getline(lines, line);
        std::istringstream first(line);
        // Values are appended, so callers pass in empty containers.
        for (std::string word; first >> word;)
            pixels->push_back(uint32_t(std::stoul(word, nullptr, 16)));
        std::getline(lines, line);
        std::istringstream second(line);
        for (std::string word; second >> word;)
            colours->insert(uint32_t(std::stoul(word, nullptr, 16)));
        return true;
    }
    TestChild::TTempFolder folder;
};

// A picture of distinct colours, some of them not opaque.
TPixels Colourful(int32_t width, int32_t height, uint32_t colours, bool transparent) {
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < colours; ++i) {
        // With `transparent`, every seventh colour is not opaque, by turns half and fully
        // transparent: 0 has alpha 0x80, 7 has 0x00, 14 has 0x80. Of 50 colours that makes 8: 0,
        // 7, 14 and so on up to 49.
        const uint32_t alpha = transparent && i % 7 == 0 ? (i % 2 ? 0x00u : 0x80u) : 0xFFu;
        // The multiplier is odd, so products for different `i` below 2^24 differ in their low 24
        // bits. That keeps the colours distinct even when alpha is ignored; an even multiplier
        // would lose this.
        pixels.push_back(alpha << 24 | (i * 0x0B1D3Fu & 0xFFFFFF));
    }
    return TPixels(width, height, pixels);
}

// Goes row by row, the order in which Pillow lists pixels, so the two vectors can be compared
// directly.
std::vector<uint32_t> AllPixels(const TPixels& p) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            out.push_back(p.At(x, y));
    return out;
}

TEST_F(PictureWritersTest, PNGsPassPngcheckAndReadBackAsTheIteratorsPixels) {
    // The 23 × 9 = 207 pixels are enough to show all 200 colours, and the last 7 pixels repeat the
    // first 7.
    TPixels picture = Colourful(23, 9, 200, true);
    const Bytes rgba = Write(&picture, kPictureFormatPNG);
    ASSERT_GT(rgba.size(), 8u);
    const std::string rgbaPath = Save(rgba, "rgba.png");
    PNGCheck(rgbaPath);
    const Bytes indexed = Write(&picture, kPictureFormatIndexedPNG);
    const std::string indexedPath = Save(indexed, "indexed.png");
    EXPECT_NE(PNGCheck(indexedPath).find("palette"), std::string::npos);

    std::vector<uint32_t> pixels, indexedPixels;
    std::set<uint32_t> colours, indexedColours;
    // GTEST_SKIP leaves the test here, so the pngcheck results above still count without Pillow.
    // The second read is an ASSERT because Pillow has by then been shown to work.
    if (!ReadWithPillow(rgbaPath, &pixels, &colours)) GTEST_SKIP() << "python3-pil is missing";
    ASSERT_TRUE(ReadWithPillow(indexedPath, &indexedPixels, &indexedColours));
    const std::vector<uint32_t> expected = AllPixels(picture);
    // The colour under a fully transparent pixel must survive too: pixel 7 is 0x004DCCB9, not
    // plain zero.
    EXPECT_EQ(pixels, expected);
    EXPECT_EQ(indexedPixels, expected) << "200 colours fit the exact palette";
    // The exact palette is the picture's set of colours, as Pillow counts them.
    TempRef<IOffscreenCLUT> palette(picture.AcquirePalette(256, true));
    std::set<uint32_t> entries;
    for (int32_t i = 0; i < palette->Count(); ++i)
        entries.insert(palette->ColorAt(i));
    // The set would hide a colour listed twice, so the count is checked as well.
    EXPECT_EQ(palette->Count(), 200);
    EXPECT_EQ(entries, colours);
}

TEST_F(PictureWritersTest, TheTransparencyChunkCoversTheEntriesThatAreNotOpaque) {
    TPixels opaque = Colourful(10, 10, 50, false);
    const auto opaqueChunks = Chunks(Write(&opaque, kPictureFormatIndexedPNG));
    ASSERT_NE(Chunk(opaqueChunks, "PLTE"), nullptr);
    EXPECT_EQ(Chunk(opaqueChunks, "PLTE")->size(), 50u * 3);
    EXPECT_EQ(Chunk(opaqueChunks, "tRNS"), nullptr);

    TPixels partly = Colourful(10, 10, 50, true);
    TempRef<IOffscreenCLUT> palette(partly.AcquirePalette(256, true));
    size_t notOpaque = 0;
    for (int32_t i = 0; i < palette->Count(); ++i)
        notOpaque += palette->ColorAt(i) >> 24 < 255 ? 1 : 0;
    ASSERT_GT(notOpaque, 0u);
    const auto chunks = Chunks(Write(&partly, kPictureFormatIndexedPNG));
    ASSERT_NE(Chunk(chunks, "tRNS"), nullptr);
    // tRNS holds one alpha byte per palette entry, counted from entry 0, and may stop early. Its
    // length equals the number of entries that are not opaque just when those entries come first
    // in the palette; one of them at index 49 would need all 50 bytes.
    EXPECT_EQ(Chunk(chunks, "tRNS")->size(), notOpaque);

    // More than 256 colours without an exact palette: the colour cube.
    TPixels many = Colourful(40, 40, 1000, false);
    TRecord cube;
    TValue no(kTypeBoolean, uintptr_t{0});
    cube.SetElement(kOptionExactPalette, &no, true);
    const Bytes cubePNG = Write(&many, kPictureFormatIndexedPNG, cube);
    PNGCheck(Save(cubePNG, "cube.png"));
    ASSERT_NE(Chunk(Chunks(cubePNG), "PLTE"), nullptr);
    // The cube has 6 × 6 × 6 = 216 entries of 3 bytes, whatever colours the picture has. The
    // temporary chunk list lives until size() has been read.
    EXPECT_EQ(Chunk(Chunks(cubePNG), "PLTE")->size(), 216u * 3);
    // With the exact palette they are reduced to 256.
    const Bytes reduced = Write(&many, kPictureFormatIndexedPNG);
    PNGCheck(Save(reduced, "reduced.png"));
    EXPECT_EQ(Chunk(Chunks(reduced), "PLTE")->size(), 256u * 3);
}

TEST_F(PictureWritersTest, LevelsOutsideZeroToNineLeaveTheLibrarysLevel) {
    TPixels picture = Colourful(64, 64, 500, true);
    // Calls WritePNG directly, so the level is tested apart from the option record.
    const auto withLevel = [&](int32_t level) {
        TempRef<TTempStream> stream(new TTempStream);
        WritePNG(stream.Get(), &picture, level);
        return Written(stream.Get());
    };
    const Bytes library = Write(&picture, kPictureFormatPNG);
    // The values -1 and 10 lie just outside the range on both sides. Comparing whole files relies
    // on the encoder giving the same bytes for the same input.
    EXPECT_EQ(withLevel(-1), library);
    EXPECT_EQ(withLevel(10), library);
    // Zero is a real level and must not be taken for an option that was left out.
    EXPECT_NE(withLevel(0), library);
    TRecord stored;
    TValue zero(kTypeInt32, uintptr_t{0});
    stored.SetElement(kOptionPNGLevel, &zero, true);
    EXPECT_EQ(Write(&picture, kPictureFormatPNG, stored), withLevel(0));
    // Level 0 stores the data uncompressed, so its file cannot be smaller than the 64 × 64 × 4 =
    // 16384 bytes of pixels.
    EXPECT_GT(withLevel(0).size(), withLevel(9).size());
}

TEST_F(PictureWritersTest, JPEGsPassDjpegAndTheQualityOptionCounts) {
    TPixels picture = Colourful(40, 30, 300, true);
    const Bytes best = Write(&picture, kPictureFormatJPEG);
    // djpeg has to decode the whole picture to write its output file, so this checks more than the
    // headers.
    const HostProcess::TRunResult decoded =
        TestChild::RunOutsideTool({TestChild::OutsideProgram("/usr/bin/djpeg", "djpeg"), "-outfile",
                                   folder.path + "/out.ppm", Save(best, "best.jpg")});
    EXPECT_TRUE(decoded.Succeeded()) << decoded.output;
    TRecord low;
    TValue ten(kTypeInt32, uintptr_t{10});
    low.SetElement(kOptionJPEGQuality, &ten, true);
    // Sizes are compared with each other, not with fixed numbers, which would depend on the JPEG
    // library.
    EXPECT_LT(Write(&picture, kPictureFormatJPEG, low).size(), best.size());
}

// The value of a tag in tiffdump's listing ("StripByteCounts (279) LONG (4) 1<24>").
std::string TagValue(const std::string& dump, const std::string& tag) {
    // The " (" after the name keeps a tag from matching a longer one that begins with it. The
    // listing line above gives "24"; an absent tag gives an empty string.
    const size_t at = dump.find(tag + " (");
    if (at == std::string::npos) return {};
    const size_t open = dump.find('<', at), close = dump.find('>', at);
    return open == std::string::npos ? std::string() : dump.substr(open + 1, close - open - 1);
}

TEST_F(PictureWritersTest, TIFFsHoldOneStripOfThePixels) {
    // Four colours fill six pixels, so the last two pixels repeat the first two.
    TPixels picture(3, 2, {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFFFFFFFu});
    const Bytes rgba = Write(&picture, kPictureFormatTIFF);
    const Bytes palette = Write(&picture, kPictureFormatIndexedTIFF);
    ASSERT_GT(rgba.size(), 8u);
    // "II" marks little-endian byte order in a TIFF header.
    EXPECT_EQ(rgba[0], 'I');
    EXPECT_EQ(rgba[1], 'I');
    // RGBA rows in LZW with the horizontal predictor, palette indices uncompressed.
    for (const auto& [bytes, name, strip, compression] :
         {std::tuple{&rgba, "rgba.tif", "24", "5"},
          std::tuple{&palette, "palette.tif", "6", "1"}}) {
        SCOPED_TRACE(name);
        const std::string path = Save(*bytes, name);
        const HostProcess::TRunResult info = TestChild::RunOutsideTool(
            {TestChild::OutsideProgram("/usr/bin/tiffinfo", "tiffinfo"), path});
        EXPECT_TRUE(info.Succeeded()) << info.output;
        // tiffinfo can warn about a file and still succeed, so its text is searched too.
        EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;
        const HostProcess::TRunResult dump = TestChild::RunOutsideTool(
            {TestChild::OutsideProgram("/usr/bin/tiffdump", "tiffdump"), path});
        ASSERT_TRUE(dump.Succeeded()) << dump.output;
        // For RGBA this is the LZW length. The predictor turns the 24 raw bytes into data that
        // takes 19 codes; with the clear and end codes that is 21 × 9 = 189 bits, rounded up to 24
        // bytes. That it equals the raw size is chance, so other pixels need another number here.
        // The palette strip is one byte for each of the 6 pixels.
        EXPECT_EQ(TagValue(dump.output, "StripByteCounts"), strip) << dump.output;
        EXPECT_EQ(TagValue(dump.output, "ImageWidth"), "3");
        EXPECT_EQ(TagValue(dump.output, "Compression"), compression);
        // As many rows per strip as the picture is high means a single strip.
        EXPECT_EQ(TagValue(dump.output, "RowsPerStrip"), "2");
    }
    std::vector<uint32_t> pixels;
    std::set<uint32_t> colours;
    if (!ReadWithPillow(Save(rgba, "again.tif"), &pixels, &colours))
        GTEST_SKIP() << "python3-pil is missing";
    EXPECT_EQ(pixels, AllPixels(picture));
}

TEST_F(PictureWritersTest, AnUnknownFormatWritesNothing) {
    TPixels picture(2, 2, {0xFF000000u});
    TempRef<TTempStream> stream(new TTempStream);
    const TGUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(WriteOffscreen(stream.Get(), &picture, unknown, TRecord()), 0);
    EXPECT_EQ(stream->EoF(), 0);
}

TEST_F(PictureWritersTest, AFailingStreamOrIteratorPassesItsErrorAfterTheCodecsLetGo) {
    const TGUID formats[] = {kPictureFormatPNG, kPictureFormatIndexedPNG, kPictureFormatJPEG,
                             kPictureFormatTIFF, kPictureFormatIndexedTIFF};
    for (const TGUID& format : formats) {
        TPixels picture = Colourful(300, 300, 5000, true);
        // Room for the start of the picture only.
        std::vector<uint8_t> block(600);
        TempRef<TPtrStream> small(new TPtrStream(block.data(), int32_t(block.size()), true));
        // Which error arrives is left open; it just must not be lost. failAfter is still -1 here,
        // so the failure comes from the stream.
        EXPECT_NE(StatusOf([&] { WriteOffscreen(small.Get(), &picture, format, TRecord()); }), 0);
        // An iterator that fails half way.
        picture.failAfter = 300 * 150;
        TempRef<TTempStream> stream(new TTempStream);
        const int32_t status =
            StatusOf([&] { WriteOffscreen(stream.Get(), &picture, format, TRecord()); });
        // The iterator's own status must come through, not a general failure of the codec.
        EXPECT_EQ(status, kStatusBadParameter);
    }
    // A picture without pixels is refused by the codecs.
    TPixels empty(0, 3, {0});
    TempRef<TTempStream> stream(new TTempStream);
    EXPECT_EQ(StatusOf([&] { WriteOffscreen(stream.Get(), &empty, kPictureFormatPNG, TRecord()); }),
              kStatusPNGWriteFailed);
    // The picture is empty as well, so this status shows that the missing stream is noticed first.
    EXPECT_EQ(StatusOf([&] { WritePNG(nullptr, &empty, -1); }), kStatusMissing);
}

// An image of the drawing layer with a few colours.
std::unique_ptr<HostGraphics::TBitmap> Image() {
    HostGraphics::TGraphicsStatus status;
    auto image = HostGraphics::TBitmap::Create(4, 3, HostGraphics::kPixelFormat32bppARGB, &status);
    // Red is x × 60 and blue is y × 100, at most 180 and 200, so neither spills into another
    // channel.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            image->SetPixel(x, y, 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 100));
    return image;
}

TEST_F(PictureWritersTest, TheImageWritersAreMadeByFormatAndWriteThroughTheEncoders) {
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    auto image = Image();
    for (const TGUID& format : {kPictureFormatPNG, kPictureFormatJPEG, kPictureFormatTIFF}) {
        TempRef<Win::IGDIPlusWriteToImplementer> writer(
            static_cast<Win::IGDIPlusWriteToImplementer*>(
                factories->CreateInstance(format, nullptr, Win::IID_IGDIPlusWriteToImplementer)));
        ASSERT_NE(writer.Get(), nullptr);
        // The wrapper gets a raw pointer, so `image` must outlive it. A new wrapper in each round
        // keeps an earlier status from counting for the next writer.
        Win::TGDIPlusImage wrapper{image.get()};
        TempRef<TTempStream> stream(new TTempStream);
        const int32_t written = writer->WriteTo(stream.Get(), wrapper, TRecord());
        EXPECT_GT(written, 0);
        EXPECT_EQ(written, stream->EoF());
        EXPECT_EQ(wrapper.lastStatus, HostGraphics::TGraphicsStatus::kOk);
    }
    TempRef<Win::IGDIPlusWriteToImplementer> png(
        static_cast<Win::IGDIPlusWriteToImplementer*>(factories->CreateInstance(
            kPictureFormatPNG, nullptr, Win::IID_IGDIPlusWriteToImplementer)));
    Win::TGDIPlusImage wrapper{image.get()};
    TempRef<TTempStream> stream(new TTempStream);
    png->WriteTo(stream.Get(), wrapper, TRecord());
    PNGCheck(Save(Written(stream.Get()), "image.png"));
    std::vector<uint32_t> pixels;
    std::set<uint32_t> colours;
    // Without Pillow just the pixel check is left out, and the test still passes on the rest.
    if (ReadWithPillow(folder.path + "/image.png", &pixels, &colours)) {
        ASSERT_EQ(pixels.size(), 12u);
        // Index 5 is x = 1, y = 1 in rows of 4: red 60 is 0x3C and blue 100 is 0x64.
        EXPECT_EQ(pixels[5], 0xFF3C0064u);
    }
}

TEST_F(PictureWritersTest, AMissingEncoderWritesNothingAndAFailingOneLeavesItsStatus) {
    const Win::TImageEncoder onlyPNG[] = {{"image/png", kPictureFormatPNG}};
    int32_t count = 0;
    // The encoder table is shared beyond this test and `onlyPNG` is a local array, so the old
    // table must be put back before the test returns. The checks in between are EXPECTs, which do
    // not leave the function early.
    const Win::TImageEncoder* before = Win::ExchangeImageEncoders(onlyPNG, 1, &count);
    auto image = Image();
    Win::TGDIPlusImage wrapper{image.get()};
    TempRef<TTempStream> stream(new TTempStream);
    Win::XGDIPlusTIFFWriter* tiff = new Win::XGDIPlusTIFFWriter;
    EXPECT_EQ(tiff->WriteTo(stream.Get(), wrapper, TRecord()), 0);
    EXPECT_EQ(stream->EoF(), 0);
    // A missing encoder shows in the returned 0, not as an error in the wrapper.
    EXPECT_EQ(wrapper.lastStatus, HostGraphics::TGraphicsStatus::kOk);
    tiff->Release();
    Win::ExchangeImageEncoders(before, count, nullptr);
    // A stream that fails: no throw, the status stays in the wrapper.
    std::vector<uint8_t> block(40);
    TempRef<TPtrStream> small(new TPtrStream(block.data(), int32_t(block.size()), true));
    Win::XGDIPlusPNGWriter* png = new Win::XGDIPlusPNGWriter;
    // WriteOffscreen throws when its stream fails; these writers do not, so a caller has to look
    // at lastStatus.
    EXPECT_EQ(StatusOf([&] { png->WriteTo(small.Get(), wrapper, TRecord()); }), 0);
    EXPECT_NE(wrapper.lastStatus, HostGraphics::TGraphicsStatus::kOk);
    png->Release();
}

} // namespace
} // namespace Sorvex
