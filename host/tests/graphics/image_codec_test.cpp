// Images made by Pillow decode to Pillow's pixels; ours pass pngcheck and decode in Pillow to
// ours; bad images answer a status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/tests/font_test_support.h"
#include "host/graphics/image_codec.h"

using namespace HostGraphics;
using FontTest::RunProgram;
using FontTest::WriteFile;

namespace {

// Writes the fixtures and, for each, "<name>.rgba": Pillow's own pixels as RGBA bytes.
constexpr char kMakeFixtures[] = R"(
import sys, random
from PIL import Image
folder = sys.argv[1]
random.seed(26)
def noise(mode, size):
    im = Image.new(mode, size)
    bands = len(im.getbands())
    im.putdata([tuple(random.randrange(256) for _ in range(bands)) if bands > 1
                else random.randrange(256) for _ in range(size[0] * size[1])])
    if mode == 'P':
        im.putpalette([random.randrange(256) for _ in range(768)])
    return im
def smooth(size):
    im = Image.new('RGB', size)
    im.putdata([(x * 255 // size[0], y * 255 // size[1], 128) for y in range(size[1]) for x in range(size[0])])
    return im
images = {
    'rgba.png': (noise('RGBA', (7, 5)), {}),
    'rgb.png': (noise('RGB', (6, 4)), {}),
    'interlaced.png': (noise('RGB', (9, 9)), {'interlace': 1}),
    'palette.png': (noise('P', (5, 3)), {}),
    'grey.png': (noise('L', (4, 4)), {}),
    'smooth.jpg': (smooth((32, 24)), {'quality': 90}),
    'grey.jpg': (smooth((16, 16)).convert('L'), {'quality': 90}),
    'progressive.jpg': (smooth((24, 16)), {'quality': 90, 'progressive': True}),
    'rgb24.bmp': (noise('RGB', (5, 3)), {}),
    'palette8.bmp': (noise('P', (5, 3)), {}),
    'mono.bmp': (noise('1', (9, 2)), {}),
    'rgba32.bmp': (noise('RGBA', (3, 2)), {}),  # written with alpha, read as 32-bit RGB
}
for name, (im, options) in images.items():
    im.save(folder + '/' + name, **options)
    back = Image.open(folder + '/' + name)
    open(folder + '/' + name + '.rgba', 'wb').write(back.convert('RGBA').tobytes())
# Run-length compressed BMPs, written by hand: runs, a run cut at the row's end, absolute
# runs with their padding, a delta, end of row and end of image. Palette entry i is grey i.
import struct
def rle_bmp(name, bits, width, height, stream):
    palette = b''.join(bytes((i, i, i, 0)) for i in range(1 << bits))
    offset = 14 + 40 + len(palette)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 1 if bits == 8 else 2,
                       len(stream), 2835, 2835, 0, 0)
    data = b'BM' + struct.pack('<IHHI', offset + len(stream), 0, 0, offset) + info + palette + stream
    open(folder + '/' + name, 'wb').write(data)
rle_bmp('rle8.bmp', 8, 5, 4, bytes([3, 7, 0, 3, 10, 11, 12, 0, 0, 0,
                                    1, 20, 0, 2, 2, 1, 2, 9, 0, 0,
                                    0, 4, 1, 2, 3, 4, 1, 5, 0, 1]))
rle_bmp('rle4.bmp', 4, 7, 3, bytes([5, 0x12, 0, 3, 0x34, 0x50, 0, 0,
                                    0, 2, 1, 0, 3, 0xAB, 0, 0,
                                    7, 0xCD, 0, 1]))
# 16 bits a sample: each value v * 257 reads as v in 8 bits.
grey = [random.randrange(256) for _ in range(9)]
deep = Image.new('I', (3, 3))
deep.putdata([v * 257 for v in grey])
deep.save(folder + '/deep.png')
open(folder + '/deep.png.rgba', 'wb').write(bytes(c for v in grey for c in (v, v, v, 255)))
)";

// Image.open reads little more than the header, so load() forces the whole decode and a broken
// image raises there. The pixels go out as bare RGBA bytes with no size, so whoever compares them
// has to know the dimensions.
constexpr char kDecode[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())
)";

// Each test gets a temporary folder of its own, and the scripts, fixtures and results all lie flat
// in it. The tests hand images to Pillow and take pixels back through files there, and
// ExpectPixels does the comparing.
class ImageCodec : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorlano-images-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array, and the
        // folder name is read from it only after the call. A failure here makes gtest skip the
        // test's body.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the files go first. The loop does not descend: a
        // subfolder would survive unlink and keep the whole folder on disk.
        if (DIR* listing = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
            }
            ::closedir(listing);
        }
        ::rmdir(folder.c_str());
    }
    // ADD_FAILURE records the failure without leaving the function, so the empty path still
    // reaches the caller, and RunPython tests for it before starting anything.
    std::string Python() {
        const std::string python = FontTest::PythonWithModule("PIL");
        if (python.empty()) ADD_FAILURE() << "python3-pil is needed (tools/setup installs it)";
        return python;
    }
    bool RunPython(const char* script, const std::vector<std::string>& arguments) {
        const std::string file = folder + "/script.py";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before Python opens it. A second call in the same test overwrites the first
        // script.
        std::ofstream(file) << script;
        std::vector<std::string> command = {Python(), file};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::string output;
        // The empty check comes first, so no program is started when Python or Pillow was not
        // found. The captured output is dropped and callers see only success or failure.
        return !command[0].empty() && RunProgram(command, &output);
    }
    // Each pixel's channels within `tolerance` of the RGBA bytes.
    void ExpectPixels(const TBitmap& bitmap, const std::vector<uint8_t>& rgba, int tolerance,
                      const std::string& name) {
        // The byte count has to match before the loop indexes rgba, as a short or missing file
        // would otherwise be read past its end. ASSERT leaves only this helper, so the calling
        // test goes on to its next step.
        ASSERT_EQ(rgba.size(), size_t{4} * bitmap.Width() * bitmap.Height()) << name;
        int worst = 0;
        std::string where;
        for (uint32_t y = 0; y < bitmap.Height(); ++y)
            for (uint32_t x = 0; x < bitmap.Width(); ++x) {
                uint32_t argb = 0;
                bitmap.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &argb);
                // Pillow's bytes run R, G, B, A from the top row down without padding. GetPixel
                // answers one 0xAARRGGBB number, so its channels are shifted out and paired with
                // the bytes in that order.
                const uint8_t* p = &rgba[4 * (y * bitmap.Width() + x)];
                const int channels[4][2] = {{static_cast<int>((argb >> 16) & 0xFF), p[0]},
                                            {static_cast<int>((argb >> 8) & 0xFF), p[1]},
                                            {static_cast<int>(argb & 0xFF), p[2]},
                                            {static_cast<int>(argb >> 24), p[3]}};
                for (const auto& c : channels) {
                    // Only a larger difference replaces the worst one, so a bad image gives a
                    // single message naming the first pixel with the greatest error, not one
                    // message for each pixel.
                    if (std::abs(c[0] - c[1]) <= worst) continue;
                    worst = std::abs(c[0] - c[1]);
                    where = std::to_string(x) + "," + std::to_string(y) + ": ours " +
                            std::to_string(c[0]) + ", expected " + std::to_string(c[1]);
                }
            }
        EXPECT_LE(worst, tolerance) << name << " at " << where;
    }
    std::string folder;
};

// Lossless images must match exactly. JPEG is allowed 2 steps a channel, since decoders may round
// differently, and the 16-bit PNG 1 step for its reduction to 8 bits. The expected formats also
// pin that palette and grey PNGs widen to 24 bits while palette BMPs stay indexed.
TEST_F(ImageCodec, PillowImagesDecodeToPillowsPixels) {
    ASSERT_TRUE(RunPython(kMakeFixtures, {folder}));
    struct Case {
        const char* name;
        TPixelFormat format;
        int tolerance;
    };
    for (const Case c :
         {Case{"rgba.png", kPixelFormat32bppARGB, 0}, Case{"rgb.png", kPixelFormat24bppRGB, 0},
          Case{"interlaced.png", kPixelFormat24bppRGB, 0},
          Case{"palette.png", kPixelFormat24bppRGB, 0}, Case{"grey.png", kPixelFormat24bppRGB, 0},
          Case{"deep.png", kPixelFormat24bppRGB, 1}, Case{"smooth.jpg", kPixelFormat24bppRGB, 2},
          Case{"grey.jpg", kPixelFormat24bppRGB, 2},
          Case{"progressive.jpg", kPixelFormat24bppRGB, 2},
          Case{"rgb24.bmp", kPixelFormat24bppRGB, 0},
          Case{"palette8.bmp", kPixelFormat8bppIndexed, 0},
          Case{"mono.bmp", kPixelFormat1bppIndexed, 0},
          Case{"rgba32.bmp", kPixelFormat32bppRGB, 0}}) {
        const std::vector<uint8_t> bytes = FontTest::ReadFile(folder + "/" + c.name);
        std::unique_ptr<TBitmap> bitmap;
        // DecodeImage receives bytes and no file name, so it has to tell PNG, JPEG and BMP apart
        // by their content. ASSERT is needed because the bitmap is dereferenced next.
        ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &bitmap), TGraphicsStatus::kOk) << c.name;
        EXPECT_EQ(bitmap->Format(), c.format) << c.name;
        ExpectPixels(*bitmap, FontTest::ReadFile(folder + "/" + c.name + ".rgba"), c.tolerance,
                     c.name);
    }
}

// Pixels are checked against rows worked out by hand from the streams in kMakeFixtures, not
// against Pillow. Pixels that a delta or an early end of row skips must read as index 0.
TEST_F(ImageCodec, RunLengthBmpsDecodeToTheirIndices) {
    ASSERT_TRUE(RunPython(kMakeFixtures, {folder}));
    struct Case {
        const char* name;
        TPixelFormat format;
        std::vector<std::vector<uint32_t>> rows; // top row first
    };
    // BMP rows are stored bottom up, so the stream's first row is the last one here. In rle8, 3,7
    // gives 7 7 7 and the absolute run 10 11 12 is cut to 10 11 at width 5. Next, 1,20 writes one
    // pixel and the delta 2,1 moves from column 1 to column 3 of the row above, where 2,9 writes 9
    // 9. In rle4 a run alternates the two halves of its byte: 3,0xAB gives 10 11 10.
    const Case cases[] = {
        {"rle8.bmp",
         kPixelFormat8bppIndexed,
         {{1, 2, 3, 4, 5}, {0, 0, 0, 9, 9}, {20, 0, 0, 0, 0}, {7, 7, 7, 10, 11}}},
        {"rle4.bmp",
         kPixelFormat4bppIndexed,
         {{12, 13, 12, 13, 12, 13, 12}, {0, 10, 11, 10, 0, 0, 0}, {1, 2, 1, 2, 1, 3, 4}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = FontTest::ReadFile(folder + "/" + c.name);
        std::unique_ptr<TBitmap> bitmap;
        ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &bitmap), TGraphicsStatus::kOk) << c.name;
        EXPECT_EQ(bitmap->Format(), c.format) << c.name;
        // The rows below are indexed by the bitmap's own height, so a wrong height must stop the
        // test here.
        ASSERT_EQ(bitmap->Height(), c.rows.size()) << c.name;
        for (uint32_t y = 0; y < bitmap->Height(); ++y)
            for (uint32_t x = 0; x < bitmap->Width(); ++x) {
                uint32_t argb = 0;
                bitmap->GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &argb);
                // Palette entry i is grey i, so the colour reveals the index: index 20 must read
                // 0xFF141414.
                const uint32_t grey = c.rows[y][x];
                EXPECT_EQ(argb, 0xFF000000u | grey << 16 | grey << 8 | grey)
                    << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(ImageCodec, OurImagesPassPngcheckAndDecodeInPillow) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    for (const TPixelFormat format : {kPixelFormat32bppARGB, kPixelFormat24bppRGB}) {
        // The odd width makes a 24-bit row 99 bytes, which is no multiple of four, so mistakes in
        // row padding show. The largest components are 32 * 7 + 1 = 225 and 16 * 15 = 240, so none
        // spills into its neighbour. Alpha runs from 1 to 225 and is never opaque in the ARGB
        // round.
        auto bitmap = TBitmap::Create(33, 17, format, &status);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 33; ++x)
                bitmap->SetPixel(x, y,
                                 (static_cast<uint32_t>(x * 7 + 1) << 24) |
                                     (static_cast<uint32_t>(x * 7) << 16) |
                                     (static_cast<uint32_t>(y * 15) << 8) | 0x40);
        std::vector<uint8_t> png, jpeg;
        ASSERT_EQ(EncodeImage(*bitmap, kMimePng, -1, &png), TGraphicsStatus::kOk);
        ASSERT_EQ(EncodeImage(*bitmap, kMimeJpeg, 95, &jpeg), TGraphicsStatus::kOk);
        ASSERT_TRUE(WriteFile(folder + "/ours.png", png));
        ASSERT_TRUE(WriteFile(folder + "/ours.jpg", jpeg));
        std::string output;
        EXPECT_TRUE(RunProgram({"pngcheck", "-q", folder + "/ours.png"}, &output)) << output;
        ASSERT_TRUE(RunPython(kDecode, {folder + "/ours.png", folder + "/png.rgba"}));
        // PNG is lossless, so the tolerance is 0 for alpha too. In the 24-bit round the bitmap
        // must read as opaque to equal Pillow's 255.
        ExpectPixels(*bitmap, FontTest::ReadFile(folder + "/png.rgba"), 0, "png");
        ASSERT_TRUE(RunPython(kDecode, {folder + "/ours.jpg", folder + "/jpeg.rgba"}));
        std::unique_ptr<TBitmap> decoded;
        // The JPEG is judged twice: our decoder against Pillow's within 2, then Pillow's pixels
        // against the source within 24, which leaves room for the compression loss at quality 95.
        ASSERT_EQ(DecodeJpeg(jpeg.data(), jpeg.size(), &decoded), TGraphicsStatus::kOk);
        ExpectPixels(*decoded, FontTest::ReadFile(folder + "/jpeg.rgba"), 2,
                     "jpeg in Pillow and ours");
        // JPEG carries no alpha and Pillow fills in 255, so the source is first turned into an
        // opaque copy. The ARGB bitmap itself would differ by up to 254 in alpha.
        auto opaque = bitmap->Converted(kPixelFormat24bppRGB, &status);
        ExpectPixels(*opaque, FontTest::ReadFile(folder + "/jpeg.rgba"), 24,
                     "jpeg against the original");
        std::unique_ptr<TBitmap> again;
        ASSERT_EQ(DecodePng(png.data(), png.size(), &again), TGraphicsStatus::kOk);
        // The PNG has to record whether there was alpha, so that decoding brings back the bitmap
        // format it was made from.
        EXPECT_EQ(again->Format(), format);
    }
    auto bitmap = TBitmap::Create(2, 2, kPixelFormat24bppRGB, &status);
    std::vector<uint8_t> out;
    // An unsupported type and a quality above 100 are different errors, and callers can tell them
    // apart by the status.
    EXPECT_EQ(EncodeImage(*bitmap, "image/gif", -1, &out), TGraphicsStatus::kUnknownImageFormat);
    EXPECT_EQ(EncodeJpeg(*bitmap, 101, &out), TGraphicsStatus::kInvalidParameter);
    EXPECT_NE(std::string(PngLibraryVersion()).find("1.6"), std::string::npos);
}

TEST_F(ImageCodec, BadImagesAnswerAStatus) {
    ASSERT_TRUE(RunPython(kMakeFixtures, {folder}));
    for (const char* name : {"rgba.png", "interlaced.png", "smooth.jpg", "progressive.jpg",
                             "rgb24.bmp", "palette8.bmp", "rle8.bmp", "rle4.bmp"}) {
        const std::vector<uint8_t> whole = FontTest::ReadFile(folder + "/" + name);
        // Every truncation fails cleanly; a JPEG cut in its scan data reads whole, the missing
        // rest filled, as the program's JPEG bitmap reads it.
        const bool jpeg = std::string(name).ends_with(".jpg");
        // The whole image must decode first; its size is what the truncated JPEGs are measured
        // against.
        std::unique_ptr<TBitmap> full;
        ASSERT_EQ(DecodeImage(whole.data(), whole.size(), &full), TGraphicsStatus::kOk) << name;
        // Lengths run from 0 to one byte short of the whole, so the cuts fall in signatures,
        // headers, palettes and pixel data alike. PNG and BMP must refuse even the loss of the
        // last byte, and a refusal must leave the pointer empty.
        for (size_t size = 0; size < whole.size(); ++size) {
            std::unique_ptr<TBitmap> bitmap;
            const TGraphicsStatus status = DecodeImage(whole.data(), size, &bitmap);
            if (jpeg && status == TGraphicsStatus::kOk) {
                ASSERT_TRUE(bitmap) << name << " cut at " << size;
                EXPECT_EQ(bitmap->Width(), full->Width());
                EXPECT_EQ(bitmap->Height(), full->Height());
                continue;
            }
            EXPECT_NE(status, TGraphicsStatus::kOk) << name << " cut at " << size;
            EXPECT_FALSE(bitmap);
        }
        if (jpeg) {
            std::unique_ptr<TBitmap> half;
            // The loop above would also pass if each cut JPEG were refused. This cut leaves the
            // headers whole and loses only the last 20 bytes, so here success is required.
            EXPECT_EQ(DecodeImage(whole.data(), whole.size() - 20, &half), TGraphicsStatus::kOk)
                << name << " cut in its data";
        }
        // Corrupt bytes in the middle give a status or an image, never a crash.
        std::vector<uint8_t> corrupt = whole;
        // The first 20 bytes stay as they are, so the signature still leads to the right decoder
        // and the damage is met inside it. XOR with a non-zero value changes each byte it touches.
        for (size_t i = 20; i < corrupt.size(); i += 7)
            corrupt[i] ^= 0x5A;
        std::unique_ptr<TBitmap> bitmap;
        DecodeImage(corrupt.data(), corrupt.size(), &bitmap);
    }
    // A PNG header announcing 30000 × 30000 pixels over a few bytes is refused before any
    // allocation; so is anything past the limits.
    std::vector<uint8_t> png = FontTest::ReadFile(folder + "/rgb.png");
    // Width and height are big-endian numbers at 16 and 20, after the 8-byte signature and the
    // header chunk's length and type. 0x7530 is 30000, so 24-bit pixels alone would take 2.7 GB.
    for (const size_t at : {16u, 20u}) {
        png[at] = 0, png[at + 1] = 0, png[at + 2] = 0x75, png[at + 3] = 0x30;
    }
    std::unique_ptr<TBitmap> bitmap;
    EXPECT_NE(DecodePng(png.data(), png.size(), &bitmap), TGraphicsStatus::kOk);
    std::vector<uint8_t> bmp = FontTest::ReadFile(folder + "/rgb24.bmp");
    // A BMP holds its width as a little-endian number at 18, after the 14-byte file header and the
    // 4-byte size of the next one.
    bmp[18] = 0xFF, bmp[19] = 0xFF, bmp[20] = 0, bmp[21] = 0; // 65535 wide
    EXPECT_EQ(DecodeBmp(bmp.data(), bmp.size(), &bitmap), TGraphicsStatus::kInvalidParameter);
    TDecodeLimits small;
    // The JPEG is 32 × 24, or 768 pixels. Going past a caller's limit answers kOutOfMemory even
    // though the data is sound, unlike the BMP above, which answers kInvalidParameter.
    small.largestPixels = 10;
    const std::vector<uint8_t> jpeg = FontTest::ReadFile(folder + "/smooth.jpg");
    EXPECT_EQ(DecodeJpeg(jpeg.data(), jpeg.size(), &bitmap, small), TGraphicsStatus::kOutOfMemory);
    const uint8_t junk[] = "not an image at all";
    EXPECT_EQ(DecodeImage(junk, sizeof junk, &bitmap), TGraphicsStatus::kUnknownImageFormat);
}

} // namespace
