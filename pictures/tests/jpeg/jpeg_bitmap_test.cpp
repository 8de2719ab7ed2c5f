// JPEG bitmaps: their kinds and rows (compared with libjpeg's own decoding, djpeg and Pillow),
// cropping, resolution from Photoshop blocks and JFIF, ICC profiles over several APP2 segments,
// Lab marks, clipping paths, the bitmap service's creator, and bad input of every kind.
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "graphics/shapes/bitmap_creators.h"
#include "graphics/shapes/converter_streams.h"
#include "host/graphics/image_codec.h"
#include "pictures/jpeg/jpeg_bitmap.h"
#include "pictures/jpeg/jpeg_conversion.h"
#include "pictures/jpeg/jpeg_conversion_stream.h"
#include "pictures/jpeg/jpeg_markers.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"
#include "pictures/tests/jpeg/jpeg_tools.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jpeg_fixtures::Compress;
using jpeg_fixtures::Decompress;
using jpeg_fixtures::TPicture;
using Sorvex::XJPEGBitmap;
using tiff_test::Bytes;
using tiff_test::ThrownBy;

// One in 16.16 fixed point, so 300 * kOne is the stored form of 300.0.
constexpr int32_t kOne = 0x10000;

// A bitmap over bytes that outlive it.
XJPEGBitmap* JPEGBitmapOver(const Bytes& data, const Sorvex::TBitmapCrop* crop = nullptr) {
    // This reference belongs to the function and is dropped on both paths out. The bitmap goes on
    // reading after the Release, so it has to hold a reference of its own.
    TStream* stream = tiff_test::Over(data);
    XJPEGBitmap* bitmap = nullptr;
    // The constructor reads the headers and throws on bad input, which the bad-input tests provoke
    // on purpose. Without the catch, each refused file would leave its stream behind.
    try {
        bitmap = new XJPEGBitmap(stream, crop, 0);
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release();
    return bitmap;
}

// The test's owner for a bitmap and its bytes, usable as a temporary: Bitmap(file).Rows() returns
// a copy of the rows before both are destroyed. The constructor lets errors through, so ThrownBy
// can wrap a plain declaration.
struct Bitmap {
    // Keeps its own copy of the bytes, which the bitmap reads for as long as it lives.
    explicit Bitmap(Bytes bytes, const Sorvex::TBitmapCrop* crop = nullptr)
        : data(std::move(bytes)), held(JPEGBitmapOver(data, crop)) {}
    XJPEGBitmap* operator->() const { return held.Get(); }
    XJPEGBitmap* Get() const { return held.Get(); }
    // The rows of its pixel stream.
    Bytes Rows() const {
        // The acquired stream is the caller's to release, which TempRef does on both returns.
        // Without a stream the result is empty, so a comparison with real rows fails instead of
        // crashing.
        TempRef<TStream> pixels(held->AcquirePixelStream());
        if (!pixels) return {};
        // Converter streams know no length: the rows end where the source's data ends.
        Bytes out(size_t(held->Height()) * size_t(held->RowBytes()) + 1);
        // The buffer is one byte larger than the rows, so a stream that runs too long is noticed.
        // A 19 by 11 gray picture has 209 bytes and 210 are asked for; a result of 210 would then
        // differ in size from the reference.
        out.resize(size_t(pixels->ReadMax(int32_t(out.size()), out.data())));
        return out;
    }
    // Must stay declared before held. Members are initialised in declaration order, so the bytes
    // are in place when JPEGBitmapOver reads them, and they are destroyed in reverse, so the
    // bitmap goes first.
    Bytes data;
    TempRef<XJPEGBitmap> held;
};

// Fills the caller's format and returns the name separately. GetPixelFormat writes the name
// through a pointer that the caller supplies, here to a local string.
std::string NameOf(Sorvex::IBitmap* bitmap, Sorvex::TPixelFormat* format) {
    CStr name;
    format->name = &name;
    EXPECT_TRUE(bitmap->GetPixelFormat(format));
    // The string dies with this function, so the pointer is cleared before the caller goes on to
    // use the format.
    format->name = nullptr;
    return name.ToUTF8();
}

// RGB rows with red and blue exchanged.
Bytes SwapRedBlue(Bytes rows) {
    // Written as i + 2 < size, not i < size - 2, because the size is unsigned and the subtraction
    // would wrap for empty rows. An incomplete triple at the end stays as it is.
    for (size_t i = 0; i + 2 < rows.size(); i += 3)
        std::swap(rows[i], rows[i + 2]);
    return rows;
}

// Its own inverse: 255 becomes 0 and 0 becomes 255. It turns the CMYK rows of Decompress, which
// come out as stored, into the values the bitmap is expected to give.
Bytes Inverted(Bytes rows) {
    for (uint8_t& b : rows)
        b = uint8_t(255 - b);
    return rows;
}

// The rows libjpeg decodes with no colour conversion (the channels as stored).
Bytes DecompressAsStored(const Bytes& file) {
    jpeg_decompress_struct info{};
    // The standard error manager ends the process on a fatal error, so this helper is for files
    // that Compress made, not for damaged ones.
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // With both spaces unknown, libjpeg copies the components through unchanged. The order
    // matters: jpeg_read_header sets these fields from the markers and would overwrite earlier
    // values, and jpeg_start_decompress fixes the conversion.
    info.jpeg_color_space = JCS_UNKNOWN;
    info.out_color_space = JCS_UNKNOWN;
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * info.output_components;
    Bytes rows(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows.data() + info.output_scanline * rowBytes;
        // libjpeg advances output_scanline itself, and that counter both ends the loop and places
        // the next row.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rows;
}

// The odd width shows that rows are packed without padding: 19 RGB pixels must take 57 bytes, not
// 60.
TEST(JPEGBitmapTest, KindsNamesAndRows) {
    struct Case {
        J_COLOR_SPACE space;
        int32_t kind;
        const char* name;
        int32_t components;
    } cases[] = {{JCS_GRAYSCALE, 3, "g", 1}, {JCS_RGB, 4, "bgr", 3}, {JCS_CMYK, 5, "cmyk", 4}};
    for (const Case& c : cases) {
        TPicture p;
        p.width = 19;
        p.height = 11;
        p.space = c.space;
        const Bytes file = Compress(p);
        Bitmap bitmap(file);
        Sorvex::TPixelFormat format;
        EXPECT_EQ(NameOf(bitmap.Get(), &format), c.name);
        EXPECT_EQ(format.kind, c.kind);
        EXPECT_EQ(format.alpha, 0);
        EXPECT_EQ(format.bitsPerComponent, 8);
        EXPECT_EQ(format.bitsPerPixel, 8 * c.components);
        EXPECT_EQ(bitmap->Width(), 19);
        EXPECT_EQ(bitmap->Height(), 11);
        EXPECT_EQ(bitmap->RowBytes(), 19 * c.components);
        EXPECT_TRUE(bitmap->IsOpaque());
        EXPECT_EQ(bitmap->AcquireColorTable(Sorvex::IID_ICLUT), nullptr);
        EXPECT_FALSE(bitmap->CanWriteAs(Sorvex::kJPEGSourceFormat));
        // libjpeg's rows: RGB with red and blue exchanged, Adobe's inverted CMYK undone.
        const Bytes reference = Decompress(file);
        const Bytes rows = bitmap.Rows();
        if (c.space == JCS_RGB) {
            EXPECT_EQ(rows, SwapRedBlue(reference));
        } else if (c.space == JCS_CMYK) {
            EXPECT_EQ(rows, Inverted(reference));
        } else {
            EXPECT_EQ(rows, reference);
        }
        EXPECT_EQ(bitmap->IsAdobeCMYK(), c.space == JCS_CMYK);
    }
    // Kind 7 lies in the gap between the two Lab kinds, 6 and 8, and has no name. The call throws
    // rather than returning null or an empty name.
    EXPECT_EQ(ThrownBy([] { Sorvex::JPEGKindName(7); }).code, Sorvex::kJPEGNoKind);
}

TEST(JPEGBitmapTest, RowsEqualDjpegsWithRedAndBlueSwapped) {
    REQUIRE_TOOL(cjpeg, "cjpeg");
    REQUIRE_TOOL(djpeg, "djpeg");
    TestChild::TTempFolder folder;
    // A PPM picture of odd sizes, compressed by cjpeg, then decoded by djpeg and by us.
    const int w = 37, h = 23;
    // Neither 37 nor 23 is a multiple of 8, so the last blocks of each row and column are only
    // partly visible. Errors in cutting off their padding would show here.
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ppm.push_back(char(jpeg_fixtures::Sample(x, y, c)));
    jpeg_tools::WriteFile(folder.path + "/in.ppm", jpeg_tools::AsBytes(ppm));
    for (bool gray : {false, true}) {
        std::vector<std::string> args{cjpeg, "-quality", "85"};
        if (gray) args.push_back("-grayscale");
        args.push_back(folder.path + "/in.ppm");
        std::string jpeg;
        ASSERT_TRUE(jpeg_tools::Run(args, &jpeg));
        const Bytes file = jpeg_tools::AsBytes(jpeg);
        jpeg_tools::WriteFile(folder.path + "/out.jpg", file);
        std::string decoded;
        ASSERT_TRUE(jpeg_tools::Run({djpeg, "-pnm", folder.path + "/out.jpg"}, &decoded));
        // The PNM header: magic, sizes, maximum, each ended by one white-space character.
        size_t at = 0;
        // For "P6\n37 23\n255\n" the position moves to 3, 6, 9 and 13, where the samples begin.
        // Counting fields works for the gray P5 header too. The count must stop at four, since
        // sample bytes may equal a space or a newline.
        for (int field = 0; field < 4; ++field)
            at = decoded.find_first_of(" \n", at) + 1;
        const Bytes pixels(decoded.begin() + long(at), decoded.end());
        Bitmap bitmap(file);
        Sorvex::TPixelFormat format;
        EXPECT_EQ(NameOf(bitmap.Get(), &format), gray ? "g" : "bgr");
        EXPECT_EQ(bitmap.Rows(), gray ? pixels : SwapRedBlue(pixels)) << (gray ? "gray" : "rgb");
    }
}

TEST(JPEGBitmapTest, AdobeCMYKGivesPillowsValues) {
    REQUIRE_TOOL(python, "python3");
    TestChild::TTempFolder folder;
    // Pillow writes CMYK inverted with an Adobe marker and undoes the inversion when it reads.
    const std::string script = "import sys\n"
                               "from PIL import Image\n"
                               "im = Image.new('CMYK', (13, 7))\n"
                               "im.putdata([((x*17)%256, (y*31)%256, (x*y*5)%256, (x+y)*9%256) for "
                               "y in range(7) for x in range(13)])\n"
                               "im.save(sys.argv[1] + '/cmyk.jpg', quality=95)\n"
                               "back = Image.open(sys.argv[1] + '/cmyk.jpg')\n"
                               "assert back.mode == 'CMYK'\n"
                               "open(sys.argv[1] + '/cmyk.raw', 'wb').write(back.tobytes())\n";
    // The script takes its folder as an argument, so the picture and Pillow's own decoding of it
    // land beside each other there.
    jpeg_tools::WriteFile(folder.path + "/make.py", jpeg_tools::AsBytes(script));
    std::string output;
    // A failed run skips the test, as Pillow may not be installed; rows that differ still fail it.
    if (!jpeg_tools::Run({python, folder.path + "/make.py", folder.path}, &output))
        GTEST_SKIP() << "Pillow could not write the picture: " << output;
    const Bytes file = jpeg_tools::AsBytes(TestChild::ReadFile(folder.path + "/cmyk.jpg"));
    const Bytes pillow = jpeg_tools::AsBytes(TestChild::ReadFile(folder.path + "/cmyk.raw"));
    Bitmap bitmap(file);
    EXPECT_EQ(bitmap->Kind(), Sorvex::kBitmapCMYK);
    EXPECT_TRUE(bitmap->IsAdobeCMYK());
    // Pillow's side is what it decoded from the file, not what it was given, so the loss from
    // compression is the same on both sides and the bytes can be compared exactly.
    EXPECT_EQ(bitmap.Rows(), pillow);
}

// Checks a crop in three places that must agree: the interfaces the bitmap offers, the sizes it
// reports and the rows it streams.
TEST(JPEGBitmapTest, CroppedBitmaps) {
    TPicture p;
    p.width = 16;
    p.height = 8;
    const Bytes file = Compress(p);
    const Bytes whole = Bitmap(file).Rows();
    // A crop is left, top, right, bottom with the last two exclusive, and is cut to the 16 by 8
    // picture. {2, 1, 10, 5} gives 8 by 4; {-3, 6, 40, 30} becomes 0 to 16 by 6 to 8, so 16 by 2;
    // {5, 5, 3, 3} has its edges reversed and gives an empty bitmap, not an error.
    struct Case {
        Sorvex::TBitmapCrop crop;
        int32_t width, height;
    } cases[] = {{{2, 1, 10, 5}, 8, 4}, {{-3, 6, 40, 30}, 16, 2}, {{5, 5, 3, 3}, 0, 0}};
    for (const Case& c : cases) {
        Bitmap bitmap(file, &c.crop);
        // Access to the JPEG data hands out the whole file, as the uncropped bitmap shows below,
        // which would not match a cropped picture. Both routes to it must therefore refuse.
        EXPECT_EQ(bitmap->AcquireInterface(Sorvex::IID_IJPEGAccess), nullptr);
        EXPECT_EQ(bitmap->AcquireNative(Sorvex::IID_IJPEGAccess), nullptr);
        TempRef<IVLUnknown> made(bitmap->CreateConverter(Sorvex::IID_IBitmapConversion));
        ASSERT_TRUE(made);
        // The converter comes back as a bare IVLUnknown, so its bitmap side has to be asked for.
        // That answer is a second reference with its own holder.
        TempRef<Sorvex::IBitmap> held(
            static_cast<Sorvex::IBitmap*>(made->AcquireInterface(Sorvex::IID_IBitmap)));
        ASSERT_TRUE(held);
        Sorvex::IBitmap* converted = held.Get();
        EXPECT_EQ(converted->Width(), c.width);
        EXPECT_EQ(converted->Height(), c.height);
        EXPECT_EQ(converted->RowBytes(), c.width * 3);
        Bytes expected;
        // Just the top left corner is clamped here; the table's width and height already hold the
        // clipped extent, which ends the loops below.
        const int x0 = std::max<int>(c.crop.x0, 0), y0 = std::max<int>(c.crop.y0, 0);
        // Picks the expected bytes out of the uncropped rows, 16 pixels of 3 bytes wide. The first
        // crop starts at (1 * 16 + 2) * 3 = 54.
        for (int y = y0; y < y0 + c.height; ++y)
            for (int x = x0; x < x0 + c.width; ++x)
                for (int k = 0; k < 3; ++k)
                    expected.push_back(whole[(size_t(y) * 16 + x) * 3 + k]);
        // For the empty crop both sides are empty, whether the bitmap gives no stream or one
        // without bytes.
        EXPECT_EQ(bitmap.Rows(), expected);
    }
    Bitmap uncropped(file);
    TempRef<IVLUnknown> access(uncropped->AcquireNative(Sorvex::IID_IJPEGAccess));
    ASSERT_TRUE(access);
    TempRef<TStream> data(static_cast<Sorvex::IJPEGAccess*>(access.Get())->AcquireJPEGStream());
    // The data stream must return the file byte for byte, not a picture compressed again.
    EXPECT_EQ(tiff_test::Contents(data.Get()), file);
    // IBitmap is no native interface, so this route refuses it even though the object is a bitmap.
    EXPECT_EQ(uncropped->AcquireNative(Sorvex::IID_IBitmap), nullptr);
    TGUID source{};
    uncropped->GetClassID(&source);
    EXPECT_EQ(source, Sorvex::kJPEGSourceFormat);
    EXPECT_EQ(ThrownBy([&] { uncropped->GetClassID(nullptr); }).code, kStatusMissing);
}

// The converter accepts a request that matches what the bitmap already is and answers false to a
// real change, so callers must check each result.
TEST(JPEGBitmapTest, TheConversionConvertsNothing) {
    TPicture p;
    p.space = JCS_GRAYSCALE;
    Bitmap bitmap(Compress(p));
    TempRef<IVLUnknown> made(bitmap->CreateConverter(Sorvex::IID_IBitmapConversion));
    ASSERT_TRUE(made);
    EXPECT_EQ(bitmap->CreateConverter(Sorvex::IID_IBitmap), nullptr);
    auto* conversion = static_cast<Sorvex::IBitmapConversion*>(made.Get());
    // The bitmap is gray, kind 3 at 8 bits, so this request asks for no change. Altering just the
    // second argument, or asking for kind 4 at 24 bits, is refused below.
    EXPECT_TRUE(conversion->ConvertFormat(3, 0, 0, 0, 0, nullptr, 8, nullptr, nullptr));
    EXPECT_FALSE(conversion->ConvertFormat(3, 1, 0, 0, 0, nullptr, 8, nullptr, nullptr));
    EXPECT_FALSE(conversion->ConvertFormat(4, 0, 0, 0, 0, nullptr, 24, nullptr, nullptr));
    // Refused even though the bitmap already has 8 bits: ConvertDepth and ConvertLayout do not
    // treat a matching value as success, unlike ConvertFormat.
    EXPECT_FALSE(conversion->ConvertDepth(8, nullptr));
    EXPECT_FALSE(conversion->ConvertLayout(8, nullptr, nullptr));
    EXPECT_FALSE(conversion->MatchProfiles(nullptr, nullptr, 0, 0, 0, 0));
    EXPECT_TRUE(conversion->SetRowAlignment(0));
    EXPECT_FALSE(conversion->SetRowAlignment(1));
}

TEST(JPEGBitmapTest, ThePixelStreamInAnyPieces) {
    TPicture p;
    p.width = 21;
    p.height = 9;
    const Bytes file = Compress(p);
    const Bytes reference = SwapRedBlue(Decompress(file));
    TStream* source = tiff_test::Over(file);
    // The row size and height are passed in by the caller: 21 pixels of 3 bytes make 63, over 9
    // rows.
    TempRef<TStream> pixels(
        new Sorvex::TJPEGConversionStream(source, Sorvex::kBitmapRGB, 0, 63, 9));
    source->Release();
    EXPECT_TRUE(pixels->StreamFlags() & kStreamSequential);
    // The sizes meet the 63-byte rows in different ways: 1 and 5 stop inside rows, 63 is exactly
    // one row, 70 crosses a row end in nearly every read, and 1000 takes all 567 bytes at once.
    for (int32_t piece : {1, 5, 63, 70, 1000}) {
        Bytes got(reference.size());
        // Though flagged as sequential, the stream must accept a return to the start and decode
        // the rows afresh, since one stream serves all the passes.
        pixels->SetPos(0);
        int32_t at = 0;
        while (at < int32_t(got.size())) {
            // Read is asked for exact counts, so the last piece is cut to what is left: with 70
            // there are eight full pieces and then 7 bytes.
            const int32_t n = std::min<int32_t>(piece, int32_t(got.size()) - at);
            pixels->Read(n, got.data() + at);
            at += n;
        }
        EXPECT_EQ(got, reference) << piece;
    }
    // A size that is not the picture's is refused when the rows are read.
    TStream* again = tiff_test::Over(file);
    // Construction succeeds with 60 bytes per row, as the sizes are compared with the picture's 63
    // when decoding starts. Callers must be ready for the error on the first read.
    TempRef<TStream> wrong(new Sorvex::TJPEGConversionStream(again, Sorvex::kBitmapRGB, 0, 60, 9));
    again->Release();
    Bytes buffer(540);
    EXPECT_EQ(ThrownBy([&] { wrong->Read(540, buffer.data()); }).code, Sorvex::kJPEGError);
    EXPECT_EQ(ThrownBy([] { Sorvex::TJPEGConversionStream s(nullptr, 4, 0, 3, 1); }).code,
              kStatusMissing);
    // Heights of 32768 rows and more are sized in full (not as negative 16-bit numbers).
    TStream* tall = tiff_test::Over(file);
    TempRef<TStream> big(new Sorvex::TJPEGConversionStream(tall, 4, 0, 3, 40000));
    tall->Release();
    // The length is the product of the sizes given, 3 * 40000, with no look at the 21 by 9
    // picture. Held in a signed 16-bit number, 40000 would be -25536 and the length negative.
    EXPECT_EQ(big->EoF(), 120000);
}

TEST(JPEGBitmapTest, TheInverterInvertsEveryByte) {
    const Bytes data{0, 1, 128, 255, 7};
    TStream* source = tiff_test::Over(data);
    TempRef<TStream> inverter(new CCMYK32Inverter(source));
    source->Release();
    Bytes got(8);
    // Eight bytes are asked for and five exist, so ReadMax returns 5 and the buffer shrinks to
    // that. Five is no multiple of four, so the inverter must not depend on whole CMYK pixels.
    got.resize(size_t(inverter->ReadMax(8, got.data())));
    EXPECT_EQ(got, (Bytes{255, 254, 127, 0, 248}));
    EXPECT_EQ(ThrownBy([] { CCMYK32Inverter i(nullptr); }).code, kStatusMissing);
}

TEST(JPEGBitmapTest, ResolutionFromPhotoshopOrJFIF) {
    using jpeg_fixtures::PhotoshopPayload;
    using jpeg_fixtures::ResolutionData;
    using jpeg_fixtures::Resource;
    // Each case gives the JFIF density and any Photoshop segment, then the unit and the value
    // expected both ways. Unit 1 is per inch and 2 per centimetre; 0 means that the file states no
    // resolution.
    struct Case {
        const char* what;
        uint8_t jfifUnit;
        uint16_t jfif;
        std::vector<jpeg_fixtures::TSegment> segments;
        int32_t unit;
        float x;
    } cases[] = {
        {"Photoshop wins over JFIF",
         1,
         72,
         {{JPEG_APP0 + 13,
           PhotoshopPayload("Photoshop 3.0", Resource(1005, "", ResolutionData(300 * kOne, 1)))}},
         1,
         300.0f},
        {"JFIF alone", 1, 150, {}, 1, 150.0f},
        {"JFIF per centimetre", 2, 40, {}, 2, 40.0f},
        {"JFIF unit 0", 0, 1, {}, 0, -1.0f},
        {"the older identifier",
         1,
         72,
         {{JPEG_APP0 + 13, PhotoshopPayload("Adobe_Photoshop2.5:",
                                            Resource(1005, "", ResolutionData(200 * kOne, 1)))}},
         1,
         200.0f},
        {"a lying resource size falls back to JFIF",
         1,
         96,
         {{JPEG_APP0 + 13, PhotoshopPayload("Photoshop 3.0", Bytes{'8', 'B', 'I', 'M', 3, 0xED, 0,
                                                                   0, 0xFF, 0xFF, 0xFF, 0xF0, 1})}},
         1,
         96.0f},
    };
    for (const Case& c : cases) {
        // The picture stays RGB because Compress writes no JFIF header for CMYK, and the cases
        // that rely on JFIF would then find nothing.
        TPicture p;
        p.densityUnit = c.jfifUnit;
        p.xDensity = p.yDensity = c.jfif;
        p.segments = c.segments;
        Bitmap bitmap(Compress(p));
        // The -1 shows whether the outputs were written. The case with unit 0 expects it back, so
        // callers must look at the returned unit before using the numbers.
        float x = -1, y = -1;
        EXPECT_EQ(bitmap->GetResolution(&x, &y), c.unit) << c.what;
        EXPECT_FLOAT_EQ(x, c.x) << c.what;
        EXPECT_FLOAT_EQ(y, c.x) << c.what;
    }
}

TEST(JPEGBitmapTest, ResolutionAgreesWithExiftool) {
    REQUIRE_TOOL(exiftool, "exiftool");
    TestChild::TTempFolder folder;
    for (bool photoshop : {true, false}) {
        TPicture p;
        // JFIF says 72 in both passes, so the pass with the Photoshop block succeeds only if its
        // 300 takes precedence.
        p.xDensity = p.yDensity = 72;
        if (photoshop)
            p.segments = {
                {JPEG_APP0 + 13, jpeg_fixtures::PhotoshopPayload(
                                     "Photoshop 3.0",
                                     jpeg_fixtures::Resource(
                                         1005, "", jpeg_fixtures::ResolutionData(300 * kOne, 1)))}};
        const Bytes file = Compress(p);
        const std::string path = folder.path + "/res.jpg";
        jpeg_tools::WriteFile(path, file);
        std::string out;
        ASSERT_TRUE(
            jpeg_tools::Run({exiftool, "-s3", "-n",
                             photoshop ? "-Photoshop:XResolution" : "-JFIF:XResolution", path},
                            &out));
        Bitmap bitmap(file);
        float x = 0, y = 0;
        EXPECT_EQ(bitmap->GetResolution(&x, &y), 1);
        // The tool's output may end in a newline; std::stof stops at the end of the number.
        EXPECT_FLOAT_EQ(x, std::stof(out)) << out;
    }
}

TEST(JPEGBitmapTest, TheProfileOverThreeSegments) {
    const Bytes profile = jpeg_fixtures::ProfileBytes(3001);
    TPicture p;
    // 3001 bytes in 3 parts use a step of (3001 + 2) / 3 = 1001, which gives parts of 1001, 1001
    // and 999 bytes. The unequal last part catches code that takes all parts to be the same size.
    p.segments = jpeg_fixtures::ICCSegments(profile, 3);
    // A foreign APP2 segment between the parts, and one too short for the identifier.
    p.segments.insert(p.segments.begin() + 1, {JPEG_APP0 + 2, Bytes{'F', 'P', 'X', 'R', 0, 1, 2}});
    // The file order is now part 1, the foreign segment, the short one, part 2, part 3. Being
    // contiguous in the file is thus no condition for the parts.
    p.segments.insert(p.segments.begin() + 2, {JPEG_APP0 + 2, Bytes{'I', 'C', 'C', '_', 'P'}});
    const Bytes file = Compress(p);
    Bitmap bitmap(file);
    // A null value asks just whether there is a profile, without receiving a stream.
    EXPECT_TRUE(bitmap->AcquireProfile(nullptr));
    TValue value;
    ASSERT_TRUE(bitmap->AcquireProfile(&value));
    // The tag must be checked before the payload is cast to a stream.
    ASSERT_EQ(value.Type(), kTStreamClassTag);
    auto* stream = static_cast<TStream*>(value.ObjectPayload());
    // The length counts profile bytes alone: each part's 14 leading bytes, the 12-byte identifier
    // with its zero and the two numbers, are left out.
    EXPECT_EQ(stream->EoF(), 3001);
    // In one read, and byte by byte.
    Bytes whole(3001);
    stream->SetPos(0);
    EXPECT_EQ(stream->ReadMax(3001, whole.data()), 3001);
    EXPECT_EQ(whole, profile);
    Bytes single;
    // Single reads pass the joins at 1001 and 2002 one byte at a time, where the single large read
    // above has to go on across them within one call.
    stream->SetPos(0);
    for (int i = 0; i < 3001; ++i)
        single.push_back(stream->ReadByte());
    EXPECT_EQ(single, profile);
    TempRef<Sorvex::CJpegICCProfileStream> direct(new Sorvex::CJpegICCProfileStream(bitmap.Get()));
    // Of the five APP2 segments in the file, just the three profile parts are kept.
    EXPECT_EQ(direct->Segments().size(), 3u);
    // The rows are not disturbed by reading the profile.
    EXPECT_EQ(bitmap.Rows(), SwapRedBlue(Decompress(file)));
}

TEST(JPEGBitmapTest, TheProfileAsExiftoolExtractsIt) {
    REQUIRE_TOOL(exiftool, "exiftool");
    TestChild::TTempFolder folder;
    const Bytes profile = jpeg_fixtures::ProfileBytes(4000);
    TPicture p;
    p.segments = jpeg_fixtures::ICCSegments(profile, 3);
    const Bytes file = Compress(p);
    jpeg_tools::WriteFile(folder.path + "/icc.jpg", file);
    std::string extracted;
    ASSERT_TRUE(
        jpeg_tools::Run({exiftool, "-icc_profile", "-b", folder.path + "/icc.jpg"}, &extracted));
    Bitmap bitmap(file);
    TValue value;
    ASSERT_TRUE(bitmap->AcquireProfile(&value));
    EXPECT_EQ(tiff_test::Contents(static_cast<TStream*>(value.ObjectPayload())),
              jpeg_tools::AsBytes(extracted));
}

// Parts must stand in the order 1 to count, each once. They are not sorted or repaired: any
// deviation means no profile at all.
TEST(JPEGBitmapTest, ProfilePartsOutOfOrderOrMiscounted) {
    const Bytes profile = jpeg_fixtures::ProfileBytes(900);
    struct Case {
        const char* what;
        std::vector<jpeg_fixtures::TSegment> segments;
    } cases[] = {
        {"order 2, 1, 3", jpeg_fixtures::ICCSegments(profile, 3, {2, 1, 3})},
        {"a part missing",
         {jpeg_fixtures::ICCSegments(profile, 3)[0], jpeg_fixtures::ICCSegments(profile, 3)[2]}},
        {"a part twice",
         {jpeg_fixtures::ICCSegments(profile, 2)[0], jpeg_fixtures::ICCSegments(profile, 2)[0]}},
        {"no room for the part header", {{JPEG_APP0 + 2, jpeg_fixtures::ICCPart(1, 1, {})}}},
    };
    // ICCPart with no data is exactly 14 bytes, so 13 cuts off the count byte. The index is fixed:
    // a new case has to go after this one, or the cut hits the wrong payload.
    cases[3].segments[0].payload.resize(13);
    for (const Case& c : cases) {
        TPicture p;
        p.segments = c.segments;
        Bitmap bitmap(Compress(p));
        // The same fault is reported in two ways: the bitmap answers false, while the stream's
        // constructor throws. Code that builds the stream directly has to handle the exception.
        EXPECT_FALSE(bitmap->AcquireProfile(nullptr)) << c.what;
        EXPECT_EQ(ThrownBy([&] { Sorvex::CJpegICCProfileStream s(bitmap.Get()); }).code,
                  Sorvex::kJPEGError)
            << c.what;
    }
    // No ICC segment at all: no profile, and no error.
    Bitmap none(Compress(TPicture{}));
    EXPECT_FALSE(none->AcquireProfile(nullptr));
}

TEST(JPEGBitmapTest, AProfileReadBetweenScanlinesLeavesThePixels) {
    const Bytes profile = jpeg_fixtures::ProfileBytes(2000);
    TPicture p;
    p.width = 40;
    p.height = 48;
    p.segments = jpeg_fixtures::ICCSegments(profile, 3);
    const Bytes file = Compress(p);
    const Bytes reference = SwapRedBlue(Decompress(file));
    Bitmap bitmap(file);
    const int32_t rowBytes = bitmap->RowBytes();
    Bytes rows(reference.size());
    // 17 rows end inside a block row, as 17 is a multiple of neither 8 nor 16, so the decoder
    // holds a partly delivered row of blocks when the profile is read.
    EXPECT_EQ(bitmap->ReadScanlines(rows.data(), 17, rowBytes), 17);
    {
        // The profile lies near the start of the same file the decoder is halfway through. The
        // inner scope ends the profile stream before decoding resumes, so its release must not
        // disturb the decoder either.
        TempRef<Sorvex::CJpegICCProfileStream> icc(new Sorvex::CJpegICCProfileStream(bitmap.Get()));
        EXPECT_EQ(tiff_test::Contents(icc.Get()), profile);
    }
    // Continues at row 17 for the remaining 31 of 48 rows. Any loss of place would show as shifted
    // or damaged rows in the comparison.
    EXPECT_EQ(bitmap->ReadScanlines(rows.data() + 17 * rowBytes, 31, rowBytes), 31);
    EXPECT_EQ(rows, reference);
}

// The byte at offset 25 selects the kind: 2 gives 6, 3 gives 8, and 4 leaves the picture RGB.
// Zeros after it, as in the 40-byte payload, do no harm; 25 bytes end just before it, so the mark
// does not count.
TEST(JPEGBitmapTest, HighWaterMarksLab) {
    struct Case {
        Bytes payload;
        int32_t kind;
        const char* name;
    } cases[] = {{jpeg_fixtures::HighWaterPayload(2), 6, "lab"},
                 {jpeg_fixtures::HighWaterPayload(3), 8, "lablh"},
                 {jpeg_fixtures::HighWaterPayload(2, 40), 6, "lab"},
                 {jpeg_fixtures::HighWaterPayload(4), 4, "bgr"},
                 {jpeg_fixtures::HighWaterPayload(2, 25), 4, "bgr"}};
    for (const Case& c : cases) {
        TPicture p;
        p.segments = {{JPEG_APP0 + 10, c.payload}};
        const Bytes file = Compress(p);
        Bitmap bitmap(file);
        Sorvex::TPixelFormat format;
        EXPECT_EQ(NameOf(bitmap.Get(), &format), c.name) << c.payload.size();
        EXPECT_EQ(format.kind, c.kind);
        EXPECT_EQ(bitmap->RowBytes(), 16 * 3);
        if (c.kind != 4) {
            // A marked picture's three channels are taken as Lab, so they must come out as stored.
            // Decompress would be the wrong reference, as it converts to RGB.
            EXPECT_EQ(bitmap.Rows(), DecompressAsStored(file));
        }
    }
    // Another identifier of the same length: nothing.
    Bytes other = jpeg_fixtures::HighWaterPayload(2);
    other[0] = 'L';
    TPicture p;
    p.segments = {{JPEG_APP0 + 10, other}};
    EXPECT_EQ(Bitmap(Compress(p))->Kind(), Sorvex::kBitmapRGB);
}

TEST(JPEGBitmapTest, TheClippingPathOfThePhotoshopBlock) {
    Bytes path;
    // Appends one path record of 26 bytes: a 2-byte selector and up to six 32-bit words. The
    // length record has a single word, so 20 zero bytes fill it up; without them the next record
    // would start at the wrong place.
    auto rec = [&](std::vector<uint32_t> words, uint16_t selector) {
        Bytes r;
        jpeg_fixtures::Put16(r, selector);
        for (uint32_t w : words)
            jpeg_fixtures::Put32(r, w);
        r.resize(26, 0);
        path.insert(path.end(), r.begin(), r.end());
    };
    rec({0x00020001}, 3); // open subpath: 2 knots, operation 1
    rec({0, 0, 0, 0, 0, 0}, 4);
    // Path coordinates have 24 fraction bits, so 0x1000000 is 1.0. Dropping 8 bits gives 0x10000,
    // the kOne expected below.
    rec({0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000}, 4);
    // Resource 2999 holds the name of the clipping path as a Pascal string. The path itself is the
    // resource with that name, here number 2000, so both are needed for a result.
    const Bytes resources = jpeg_fixtures::Resource(2999, "", {2, 'c', 'p'});
    Bytes block = resources;
    const Bytes named = jpeg_fixtures::Resource(2000, "cp", path);
    block.insert(block.end(), named.begin(), named.end());
    TPicture p;
    p.segments = {{JPEG_APP0 + 13, jpeg_fixtures::PhotoshopPayload("Photoshop 3.0", block)}};
    Bitmap bitmap(Compress(p));
    TCubics* cubics = bitmap->AcquireClipPath();
    ASSERT_NE(cubics, nullptr);
    ASSERT_EQ(cubics->contourCount, 1);
    const TPolygon* contour = (*cubics)[0];
    // Two knots of three points each give 6, so point 3 is the first one of the second knot.
    ASSERT_EQ(contour->count, 6);
    EXPECT_EQ(contour->Points()[3].x, kOne);
    EXPECT_EQ(contour->Points()[3].y, kOne);
    // The path is handed over to the caller, who frees it with Free.
    Free(cubics);
    // Without a block, or with a broken one: no path and no error.
    EXPECT_EQ(Bitmap(Compress(TPicture{}))->AcquireClipPath(), nullptr);
    TPicture broken;
    broken.segments = {
        {JPEG_APP0 + 13, jpeg_fixtures::PhotoshopPayload("Photoshop 3.0", Bytes(20, 'x'))}};
    EXPECT_EQ(Bitmap(Compress(broken))->AcquireClipPath(), nullptr);
}

TEST(JPEGBitmapTest, TheBitmapServiceMakesJPEGBitmaps) {
    const Bytes file = Compress(TPicture{});
    EXPECT_EQ(
        ThrownBy([] { Sorvex::CreateJPEGBitmap(nullptr, nullptr, 0, Sorvex::IID_IBitmap); }).code,
        kStatusMissing);
    TStream* stream = tiff_test::Over(file);
    TempRef<Sorvex::IBitmap> bitmap(static_cast<Sorvex::IBitmap*>(
        Sorvex::CreateJPEGBitmap(stream, nullptr, 1, Sorvex::IID_IBitmap)));
    // An interface that a JPEG bitmap does not offer gives null here, whereas the missing stream
    // above throws.
    EXPECT_EQ(Sorvex::CreateJPEGBitmap(stream, nullptr, 1, Sorvex::IID_IBitmapConversion), nullptr);
    // The bitmap is used after this, so it keeps the stream alive by its own reference.
    stream->Release();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), 16);
    // Reflects the 1 passed as the third argument above.
    EXPECT_TRUE(bitmap->IsColorMatched());
}

// Bad input: every case either reads as a picture or fails with the JPEG codes, under the
// sanitizers, and the process lives on.
TEST(JPEGBitmapTest, BadInputGivesItsCodes) {
    TPicture p;
    p.width = 24;
    p.height = 16;
    p.segments = jpeg_fixtures::ICCSegments(jpeg_fixtures::ProfileBytes(300), 2);
    p.segments.push_back(
        {JPEG_APP0 + 13, jpeg_fixtures::PhotoshopPayload(
                             "Photoshop 3.0", jpeg_fixtures::Resource(1005, "", {1, 2}))});
    const Bytes good = Compress(p);
    // Runs the headers, rows, profile and clipping path in turn and returns the code of the first
    // error, or 0 when all of them pass. An early error ends the run, so the later readers see
    // just the inputs that got that far.
    auto tryRead = [](const Bytes& data) -> int32_t {
        return ThrownBy([&] {
                   Bitmap bitmap(data);
                   bitmap.Rows();
                   bitmap->AcquireProfile(nullptr);
                   Free(bitmap->AcquireClipPath());
               })
            .code;
    };
    // Every prefix of the file: a header cut short fails, a picture cut short reads.
    for (size_t n = 0; n < good.size(); n += (n < 700 ? 1 : 37)) {
        const int32_t code = tryRead(Bytes(good.begin(), good.begin() + long(n)));
        EXPECT_TRUE(code == 0 || code == Sorvex::kJPEGError) << n << " " << std::hex << code;
    }
    // Every byte changed in turn, and a flood of garbage.
    for (size_t i = 0; i < good.size(); i += 3) {
        // Starts from a fresh copy, so that just one byte differs from the good file in each pass.
        Bytes changed = good;
        changed[i] ^= 0x5A;
        const int32_t code = tryRead(changed);
        // A changed byte can also describe a picture that has no kind, so that code is accepted
        // here, unlike for a file cut short.
        EXPECT_TRUE(code == 0 || code == Sorvex::kJPEGError || code == Sorvex::kJPEGNoKind)
            << i << " " << std::hex << code;
    }
    EXPECT_EQ(tryRead(Bytes(100, 0xFF)), Sorvex::kJPEGError);
    EXPECT_EQ(tryRead(Bytes{}), Sorvex::kJPEGError);
}

TEST(JPEGBitmapTest, HostileSizesAreRefusedBeforeDecompression) {
    const Bytes good = Compress(TPicture{});
    // The frame header: FF C0, length, precision, height, width.
    size_t sof = 0;
    for (size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            // Compress writes these test files as baseline, whose frame marker is FF C0; a
            // progressive file would have FF C2 and not be found.
            sof = i;
            break;
        }
    ASSERT_GT(sof, 0u);
    // At 3 bytes per pixel, 30000 by 30000 needs 2,700,000,000 bytes, more than a signed 32-bit
    // size can hold, and 65500 by 65500 needs over 12 billion. The last case writes back the true
    // size and must pass, which shows that the patched offsets are right.
    struct Case {
        uint16_t height, width;
        int32_t code;
    } cases[] = {{65500, 65500, Sorvex::kJPEGError},
                 {0, 16, Sorvex::kJPEGError},
                 {30000, 30000, Sorvex::kJPEGError},
                 {8, 16, 0}};
    for (const Case& c : cases) {
        Bytes hostile = good;
        // Height comes at offset 5 and width at 7, after the marker, the length and the precision
        // byte, each with its high byte first.
        hostile[sof + 5] = uint8_t(c.height >> 8);
        hostile[sof + 6] = uint8_t(c.height);
        hostile[sof + 7] = uint8_t(c.width >> 8);
        hostile[sof + 8] = uint8_t(c.width);
        // Only construction is wrapped, so the refusal must come there, before a caller can
        // allocate rows from the sizes.
        EXPECT_EQ(ThrownBy([&] { Bitmap b(hostile); }).code, c.code) << c.height;
    }
    // A segment length running past the end of the file.
    TPicture lying;
    lying.segments = {{JPEG_APP0 + 2, jpeg_fixtures::ICCPart(1, 1, Bytes(50, 1))}};
    Bytes cut = Compress(lying);
    for (size_t i = 0; i + 3 < cut.size(); ++i)
        if (cut[i] == 0xFF && cut[i + 1] == 0xE2) {
            // The length becomes 0xFFF0, 65520, while the payload has 64 bytes.
            cut[i + 2] = 0xFF;
            cut[i + 3] = 0xF0;
            break;
        }
    const int32_t code = ThrownBy([&] {
                             Bitmap b(cut);
                             b->AcquireProfile(nullptr);
                         }).code;
    // Either outcome is allowed: the constructor may refuse the file, or the bitmap may open and
    // report no profile.
    EXPECT_TRUE(code == 0 || code == Sorvex::kJPEGError) << std::hex << code;
}

TEST(JPEGBitmapTest, ATruncatedPictureReadsWhole) {
    TPicture p;
    p.width = 64;
    p.height = 64;
    const Bytes good = Compress(p);
    // Half of the file must still reach past the headers, since a cut header fails instead of
    // reading.
    const Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
    Bitmap bitmap(cut);
    // All 12288 bytes are expected although the data ends early. Their content is not compared, as
    // the lower rows have no data behind them.
    EXPECT_EQ(bitmap.Rows().size(), size_t(64 * 64 * 3));
    // One file, one answer: the host's codec reads it too.
    std::unique_ptr<HostGraphics::TBitmap> decoded;
    ASSERT_EQ(HostGraphics::DecodeJpeg(cut.data(), cut.size(), &decoded),
              HostGraphics::TGraphicsStatus::kOk);
    EXPECT_EQ(decoded->Width(), 64);
    EXPECT_EQ(decoded->Height(), 64);
}

} // namespace
