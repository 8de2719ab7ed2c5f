// PNG pictures turned into TIFF data through the PNG service's converter: the TIFF's kind,
// samples, colour map, extra samples, resolution and profile read back through our directory
// reader, the files accepted by libtiff's tools and read by Pillow as it reads the PNG files.
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/child_process.h"
#include "graphics/values/point_to_pixel.h"
#include "pictures/png/png_bitmap.h"
#include "pictures/png/png_service.h"
#include "pictures/png/png_to_tiff.h"
#include "pictures/tests/png/png_fixtures.h"
#include "pictures/tests/tiff/tiff_test_reader.h"
#include "pictures/tests/tiff/tiff_test_support.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using png_fixtures::Fixtures;
using Sorvex::IPNGToTiffConverter;
using tiff_test::Bytes;
using tiff_test::ThrownBy;

// Converts PNG fixtures to TIFF bytes in memory and checks those bytes, first by parsing them with
// the test directory reader, then by giving them as files to outside programs. SetUp builds a
// class factory service, a PNG service from it and a converter from that; the tests then go
// through Convert, which wraps the PNG bytes in a stream and returns the resulting stream's
// contents. Failures travel as exceptions, whose status codes ThrownBy picks up. Expected samples
// come from the fixtures' .raw files, and expected colours from the formula the palettes follow.
constexpr uint16_t kTagICCProfile = 34675;

// A converter made as the picture component makes one: through the PNG service's factory.
class PNGToTiff : public ::testing::Test {
protected:
    // An ASSERT that fails here keeps googletest from running the test body, so the tests can use
    // the converter without testing it for null.
    void SetUp() override {
        factories.Attach(MakeFactoryService());
        // The TempRef around the new factory ends with this statement, so the CreateInstance calls
        // further on depend on the reference held by the registration.
        factories->RegisterFactory(
            Sorvex::CLSID_XPNGService,
            TempRef<ISorvexClassFactory>(new TSorvexClassFactory<Sorvex::XPNGService>).Get(),
            nullptr);
        TempRef<Sorvex::IPNGService> service(
            static_cast<Sorvex::IPNGService*>(factories->CreateInstance(
                Sorvex::CLSID_XPNGService, nullptr, Sorvex::IID_IPNGService)));
        ASSERT_TRUE(service);
        // The service's TempRef ends with SetUp while the converter lives on in the fixture, so a
        // conversion must not need the caller to hold the service.
        converter.Attach(static_cast<IPNGToTiffConverter*>(
            service->CreateTiffConverter(Sorvex::IID_IPNGToTiffConverter)));
        ASSERT_TRUE(converter);
    }
    // The TIFF bytes of a PNG file's conversion.
    Bytes Convert(const Bytes& png) {
        // The stream belongs to this method and must be released on both ways out, after a
        // conversion and after a throw.
        TStream* source = tiff_test::Over(png);
        TStream* result = nullptr;
        try {
            result = converter->ConvertToTIFF(nullptr, source);
        } catch (...) {
            // Rethrowing after the release hands the original exception to ThrownBy, which the
            // error tests need in order to see its code.
            source->Release();
            throw;
        }
        // The source goes before the result is read, so the TIFF stream has to stand on its own by
        // now.
        source->Release();
        // An EXPECT, because googletest's ASSERT macros return without a value and cannot be used
        // in a method that returns Bytes.
        EXPECT_EQ(result->TextType(), Sorvex::kTIFFPictureType);
        // The contents must be taken before the Release on the next line gives up the stream.
        Bytes out = tiff_test::Contents(result);
        result->Release();
        return out;
    }
    Bytes ConvertFixture(const std::string& name) {
        return Convert(Fixtures::Get().Read(name + ".png"));
    }
    TempRef<ISorvexFactoryService> factories;
    TempRef<IPNGToTiffConverter> converter;
};

TEST_F(PNGToTiff, TheServiceAndItsFactory) {
    TempRef<ISorvexFactoryService> outer(MakeFactoryService());
    // The same request succeeds in SetUp with null as the second argument; only the outer object
    // makes the difference here, and it is refused by a throw instead of a null result.
    EXPECT_EQ(ThrownBy([&] {
                  factories->CreateInstance(Sorvex::CLSID_XPNGService, outer.Get(),
                                            Sorvex::IID_IPNGService);
              }).code,
              kStatusBadParameter);
    TempRef<Sorvex::IPNGService> service(static_cast<Sorvex::IPNGService*>(
        factories->CreateInstance(Sorvex::CLSID_XPNGService, nullptr, Sorvex::IID_IPNGService)));
    ASSERT_TRUE(service);
    TempRef<IVLUnknown> unknown(service->AcquireInterface(IID_IVLUnknown));
    EXPECT_TRUE(unknown);
    // An interface the converter does not have gives null and no exception, unlike the refused
    // outer object above.
    EXPECT_EQ(service->CreateTiffConverter(Sorvex::IID_IPNGService), nullptr);
    TempRef<IVLUnknown> asUnknown(service->CreateTiffConverter(IID_IVLUnknown));
    EXPECT_TRUE(asUnknown);
    // The program's registry finds the service through the creator linked into the library.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    // Nothing was registered with this factory service by the test, so the CreateInstance below
    // succeeds only if the library's own registration took place.
    TempRef<ISorvexFactoryService> program(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    ASSERT_TRUE(program);
    TempRef<Sorvex::IPNGService> found(static_cast<Sorvex::IPNGService*>(
        program->CreateInstance(Sorvex::CLSID_XPNGService, nullptr, Sorvex::IID_IPNGService)));
    EXPECT_TRUE(found);
}

// Every 2-bit or 1-bit sample of a row as a 4-bit one; gray values of 2 bits times 5.
Bytes Nibbles(const Bytes& raw, int width, int height, int bits, bool gray) {
    // Rows start on a byte boundary on both sides. For 13 samples of 2 bits, in is (26 + 7) / 8 =
    // 4 bytes and out is (52 + 7) / 8 = 7 bytes.
    const size_t in = (size_t(width) * bits + 7) / 8, out = (size_t(width) * 4 + 7) / 8;
    Bytes result(out * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t bit = size_t(x) * bits;
            // The leftmost sample sits in the highest bits. With bits 2 and x 5, bit is 10, so
            // byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
            int v = (raw[size_t(y) * in + bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
            // Gray values 0, 1, 2, 3 become 0, 5, 10, 15, so white stays full white. Palette
            // samples are indexes and must keep their number.
            if (gray) v *= 5;
            // Even columns take the high half of the byte, odd ones the low half. The OR relies on
            // the result starting as zeros, which also leaves the unused half byte of an odd width
            // 0.
            result[size_t(y) * out + size_t(x) / 2] |= uint8_t(x % 2 ? v : v << 4);
        }
    return result;
}

// What the TIFF must say about one fixture. The bits are those of the TIFF after widening, so
// gray2 and palette1 both expect 4.
struct TKindCase {
    const char* file;
    uint32_t photometric;
    uint32_t samples;
    uint32_t bits;
    int extraSamples; // -1 none
};

TEST_F(PNGToTiff, EachColourTypeBecomesItsTIFFKind) {
    REQUIRE_PNG_FIXTURES();
    // Transparency in a gray or RGB picture turns into one more sample, marked 2 (unassociated
    // alpha in TIFF), so graytrns expects 2 samples and rgbtrns 4. A palette picture keeps its
    // single sample and gets no extra one.
    const TKindCase cases[] = {
        {"gray1", 1, 1, 1, -1},       {"gray2", 1, 1, 4, -1},    {"gray4", 1, 1, 4, -1},
        {"gray8", 1, 1, 8, -1},       {"gray16", 1, 1, 16, -1},  {"rgb8", 2, 3, 8, -1},
        {"rgb16", 2, 3, 16, -1},      {"palette1", 3, 1, 4, -1}, {"palette2", 3, 1, 4, -1},
        {"palette4", 3, 1, 4, -1},    {"palette8", 3, 1, 8, -1}, {"grayalpha8", 1, 2, 8, 2},
        {"grayalpha16", 1, 2, 16, 2}, {"rgba8", 2, 4, 8, 2},     {"rgba16", 2, 4, 16, 2},
        {"graytrns", 1, 2, 8, 2},     {"rgbtrns", 2, 4, 8, 2},   {"palettetrns", 3, 1, 4, -1},
    };
    for (const TKindCase& c : cases) {
        const std::string name = c.file;
        const Bytes tiff = ConvertFixture(name);
        // A TIFF header takes 8 bytes; the test stops here on anything shorter, as the next lines
        // index into it.
        ASSERT_GE(tiff.size(), 8u) << name;
        EXPECT_EQ(tiff[0], 'I') << name; // least significant byte first
        EXPECT_EQ(tiff[1], 'I') << name;
        tiff_test::Image image;
        ASSERT_NO_THROW(tiff_test::ReadImage(tiff, &image)) << name;
        CTIFFDirectory* d = image.directory;
        EXPECT_EQ(d->GetUInt(kTIFFTagPhotometric), c.photometric) << name;
        EXPECT_EQ(d->GetUInt(kTIFFTagSamplesPerPixel), c.samples) << name;
        // Four places are enough for the largest sample count in the table, that of the RGBA rows.
        uint32_t bits[4] = {};
        // The call returns how many values it delivered, which must match the sample count, as
        // TIFF stores one depth per sample.
        EXPECT_EQ(d->GetUIntValues(kTIFFTagBitsPerSample, bits, 4), int32_t(c.samples)) << name;
        EXPECT_EQ(bits[0], c.bits) << name;
        // The fixtures compared here are 13 by 11. An odd width makes the rows of the 1-, 2- and
        // 4-bit pictures end inside a byte, so row padding is tested too.
        EXPECT_EQ(d->GetUInt(kTIFFTagImageWidth), 13u) << name;
        EXPECT_EQ(d->GetUInt(kTIFFTagImageLength), 11u) << name;
        if (c.extraSamples < 0) {
            // With null for the outputs, LookupEntry only tells whether the tag is there.
            EXPECT_FALSE(d->LookupEntry(kTIFFTagExtraSamples, nullptr, nullptr, nullptr)) << name;
        } else {
            EXPECT_EQ(d->GetUInt(kTIFFTagExtraSamples), uint32_t(c.extraSamples)) << name;
        }
        // The samples: the bitmap's rows (16-bit ones least significant byte first), 1- and
        // 2-bit ones widened.
        const Bytes raw = Fixtures::Get().Read(name + ".raw");
        const bool palette = c.photometric == 3;
        Bytes expected = raw;
        if (name == "gray2")
            expected = Nibbles(raw, 13, 11, 2, true);
        else if (name == "palette1" || name == "palette2")
            expected = Nibbles(raw, 13, 11, name == "palette1" ? 1 : 2, false);
        EXPECT_EQ(image.pixels, expected) << name;
        // The same picture interlaced gives the same file.
        if (name.find("trns") == std::string::npos) {
            // The name plus "i" is the interlaced fixture. The whole files are compared, tags
            // included, so interlacing must leave no trace in the output. Names with trns are left
            // out.
            EXPECT_EQ(ConvertFixture(name + "i"), tiff) << name;
        }
        // A palette: a map of 2^bits entries, the file's colours first (byte x 257), the rest 0.
        if (palette) {
            // The size follows the TIFF depth, not the PNG's: palette1 is widened to 4 bits and so
            // needs 16 entries.
            const uint32_t entries = 1u << c.bits;
            // TIFF stores the map as all reds, then all greens, then all blues, so the blue of
            // entry i is at 2 * entries + i.
            std::vector<uint32_t> map(3 * entries);
            ASSERT_EQ(d->GetUIntValues(kTIFFTagColorMap, map.data(), int32_t(map.size())),
                      int32_t(map.size()))
                << name;
            // The digit after "palette" is the PNG depth: "palette2" gives 1 << 2 = 4 used entries
            // out of 16. The name palettetrns has no digit there, and std::stoi would throw on it,
            // so its 16 is written out.
            const uint32_t used = name == "palettetrns" ? 16 : 1u << std::stoi(name.substr(7));
            for (uint32_t i = 0; i < entries; ++i) {
                // Times 257 repeats the byte in both halves of the 16-bit value, so 255 becomes
                // 65535. For entry 7, 7 * 37 = 259 leaves 3, and the map must hold 771.
                const uint32_t red = i < used ? (i * 37 % 256) * 257 : 0;
                const uint32_t blue = i < used ? ((i * 53 + 7) % 256) * 257 : 0;
                EXPECT_EQ(map[i], red) << name << " entry " << i;
                EXPECT_EQ(map[2 * entries + i], blue) << name << " entry " << i;
            }
        }
    }
}

TEST_F(PNGToTiff, ResolutionProfileAndLongPalette) {
    REQUIRE_PNG_FIXTURES();
    // pHYs of 2835 per metre: 2835/100 per centimetre; the profile byte for byte.
    {
        tiff_test::Image image;
        tiff_test::ReadImage(ConvertFixture("rgbphys"), &image);
        TIFFRational x, y;
        image.directory->GetRational(kTIFFTagXResolution, &x);
        image.directory->GetRational(kTIFFTagYResolution, &y);
        EXPECT_EQ(x.numerator, 2835u);
        EXPECT_EQ(x.denominator, 100u);
        EXPECT_EQ(y.numerator, 2835u);
        EXPECT_EQ(y.denominator, 100u);
        EXPECT_EQ(image.directory->GetUInt(kTIFFTagResolutionUnit), 3u);
        const Bytes profile = Fixtures::Get().Read("profile.icc");
        int type = 0;
        int32_t count = 0;
        // This has to stop the test on failure, because count sizes the buffer below.
        ASSERT_TRUE(image.directory->LookupEntry(kTagICCProfile, &type, &count, nullptr));
        // Undefined data is plain bytes with no byte order to apply, which is what lets the
        // profile come back unchanged.
        EXPECT_EQ(type, kTIFFUndefined);
        Bytes stored(static_cast<size_t>(count));
        image.directory->GetEntryData(kTagICCProfile, stored.data(), count);
        EXPECT_EQ(stored, profile);
    }
    // Without pHYs: the screen's factors, in no absolute unit.
    const TCPoint saved = gPointToPixel;
    gPointToPixel.x = 0x18000; // 1.5
    gPointToPixel.y = 0x20000; // 2
    tiff_test::Image image;
    tiff_test::ReadImage(ConvertFixture("rgb8"), &image);
    gPointToPixel = saved;
    TIFFRational x, y;
    image.directory->GetRational(kTIFFTagXResolution, &x);
    image.directory->GetRational(kTIFFTagYResolution, &y);
    // A factor with a fraction keeps its 16.16 form over 65536: 98304 / 65536 is 1.5. The whole
    // factor 2 below is reduced to 2 / 1.
    EXPECT_EQ(x.numerator, 0x18000u);
    EXPECT_EQ(x.denominator, 65536u);
    EXPECT_EQ(y.numerator, 2u);
    EXPECT_EQ(y.denominator, 1u);
    EXPECT_EQ(image.directory->GetUInt(kTIFFTagResolutionUnit), 1u);
    EXPECT_FALSE(image.directory->LookupEntry(kTagICCProfile, nullptr, nullptr, nullptr));

    // libpng keeps no more palette entries than the depth can index: a 4-bit picture with 20
    // colours converts with the first 16.
    tiff_test::Image longPalette;
    tiff_test::ReadImage(ConvertFixture("palette4long"), &longPalette);
    // Three runs of 16 entries. Room for 20 colours would make the count differ from 48.
    std::vector<uint32_t> map(48);
    EXPECT_EQ(longPalette.directory->GetUIntValues(kTIFFTagColorMap, map.data(), 48), 48);
    // The last colour kept: 15 * 37 = 555 leaves 43, and 43 * 257 = 11051.
    EXPECT_EQ(map[15], (15 * 37 % 256) * 257u);
}

TEST_F(PNGToTiff, HostileInputEndsWithAClearStatusAndLeavesNothing) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("rgb8i.png");
    // The hexadecimal value does not fit a positive int32_t; the cast gives the negative number
    // that thrown codes are compared with.
    constexpr int32_t kStreamShort = static_cast<int32_t>(0x800CC038);
    // The PNG signature and header chunk take 8 + 25 = 33 bytes, so 60 bytes still show a valid
    // start and the data runs out later, in the middle of the conversion.
    EXPECT_EQ(ThrownBy([&] { Convert(Bytes(file.begin(), file.begin() + 60)); }).code,
              kStreamShort);
    // The closing IEND chunk takes 12 bytes, so cutting 30 also reaches into what comes before it.
    // A picture almost complete must still fail, not come back partly filled.
    EXPECT_EQ(ThrownBy([&] { Convert(Bytes(file.begin(), file.end() - 30)); }).code, kStreamShort);
    Bytes noSignature = file;
    // Byte 1 of the signature is 'P'. A wrong signature has its own code, distinct from that of
    // data which ends early.
    noSignature[1] = 'Q';
    EXPECT_EQ(ThrownBy([&] { Convert(noSignature); }).code, Sorvex::kPNGError);
    EXPECT_EQ(ThrownBy([&] { converter->ConvertToTIFF(nullptr, nullptr); }).code, kStatusMissing);
    // The converter is still good for the next picture.
    EXPECT_EQ(Convert(file), ConvertFixture("rgb8"));
}

// Each line: a PNG file and its TIFF. Pillow must read both to the same pixels.
constexpr char kPillowSamePixels[] = R"(
import sys
from PIL import Image
failures = 0
for line in open(sys.argv[1]):
    png, tif = line.split()
    a, b = Image.open(png), Image.open(tif)
    a.load()
    b.load()
    if a.size != b.size:
        print('FAIL', tif, 'size', a.size, b.size)
        failures += 1
    elif a.mode.startswith('I') or b.mode.startswith('I'):
        if list(a.getdata()) != list(b.getdata()):
            print('FAIL', tif, 'samples differ', a.mode, b.mode)
            failures += 1
    elif a.mode == 'P' and 'transparency' in a.info:
        # A TIFF colour map has no transparency: the colours must stay.
        if a.convert('RGB').tobytes() != b.convert('RGB').tobytes():
            print('FAIL', tif, 'colours differ')
            failures += 1
    elif a.convert('RGBA').tobytes() != b.convert('RGBA').tobytes():
        print('FAIL', tif, 'pixels differ', a.mode, b.mode)
        failures += 1
sys.exit(1 if failures else 0)
)";

TEST_F(PNGToTiff, LibtiffAndPillowReadTheFiles) {
    REQUIRE_PNG_FIXTURES();
    // An empty string means the program was not found, and the test is then skipped, not failed.
    const std::string tiffinfo = HostProcess::FindProgram("tiffinfo");
    const std::string tiffdump = HostProcess::FindProgram("tiffdump");
    if (tiffinfo.empty() || tiffdump.empty())
        GTEST_SKIP() << "libtiff-tools (tiffinfo, tiffdump) is not installed; tools/setup "
                        "installs it";
    TestChild::TTempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    // The Python script splits each line at white space into exactly two names, so the paths
    // written here must not contain any.
    std::ofstream list(folder.path + "/list");
    for (const char* name : {"gray1", "gray2", "gray4", "gray8", "gray16", "rgb8", "rgb16",
                             "palette1", "palette2", "palette4", "palette8", "grayalpha8", "rgba8",
                             "rgba16", "graytrns", "rgbtrns", "palettetrns", "rgbphys"}) {
        const std::string tif = folder.path + "/" + name + ".tif";
        const Bytes bytes = ConvertFixture(name);
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the tools open it.
        std::ofstream(tif, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        for (const std::string& tool : {tiffinfo, tiffdump}) {
            HostProcess::TRunRequest request;
            request.arguments = {tool, tif};
            // With -D tiffinfo also reads and decompresses the image data, so damaged strips show
            // up and not only bad tags. The option goes right behind the program name, before the
            // file.
            if (tool == tiffinfo) request.arguments.insert(request.arguments.begin() + 1, "-D");
            request.output.sink = HostProcess::TSink::kMemory;
            // libtiff's messages go to the error output; they have to be in the collected text for
            // the searches below to find them.
            request.errorsWithOutput = true;
            request.timeoutMs = 60000;
            const HostProcess::TRunResult result = HostProcess::Run(request);
            EXPECT_TRUE(result.Succeeded()) << name << result.output;
            // The writer records a Predictor beside every strip compressor, which libtiff
            // remarks on for PackBits.
            std::string output = result.output;
            const std::string remark =
                "TIFFReadDirectory: Warning, Unknown field with tag 317 (0x13d) encountered.";
            // Only the first occurrence of this exact remark is removed. A second one, or any
            // other warning, stays in the text and fails the check below.
            if (const auto at = output.find(remark); at != std::string::npos)
                output.erase(at, remark.size());
            // Leaving off the first letter matches both "Error" and "error".
            EXPECT_EQ(output.find("rror"), std::string::npos) << name << output;
            EXPECT_EQ(output.find("Warning"), std::string::npos) << name << output;
        }
        list << Fixtures::Get().Path(std::string(name) + ".png") << ' ' << tif << '\n';
    }
    // Python reads the list in another process, so the buffered lines must be written out first.
    list.close();
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0
                                   ? "/usr/bin/python3"
                                   : HostProcess::FindProgram("python3");
    HostProcess::TRunRequest probe;
    probe.arguments = {python, "-c", "import PIL"};
    probe.output.sink = HostProcess::TSink::kMemory;
    // The empty name is tested first, so no run is tried without a program. The libtiff checks
    // above have already been made and their failures stand even if the rest is skipped.
    if (python.empty() || !HostProcess::Run(probe).Succeeded())
        GTEST_SKIP() << "python3-pil is not installed; tools/setup installs it";
    const std::string script = folder.path + "/check.py";
    std::ofstream(script) << kPillowSamePixels;
    HostProcess::TRunRequest check;
    check.arguments = {python, script, folder.path + "/list"};
    check.output.sink = HostProcess::TSink::kMemory;
    check.errorsWithOutput = true;
    check.timeoutMs = 60000;
    const HostProcess::TRunResult result = HostProcess::Run(check);
    // The script goes through the whole list, prints a line for each picture that differs and then
    // exits with 1, so the output shown here names the pictures.
    EXPECT_TRUE(result.Succeeded()) << result.output;
}

} // namespace
