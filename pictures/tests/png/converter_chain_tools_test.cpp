// Pictures made by ImageMagick's convert, decoded through the bitmap service and a chain of
// converter streams to 8-bit RGB, against the pixels Pillow reads (Image.convert("RGB")). The
// test skips when either tool is absent.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/bitmap_service.h"
#include "graphics/shapes/converter_streams.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ToolBytes = std::vector<uint8_t>;

// An executable under /usr/bin is taken first; FindProgram is asked only when there is none there.
// The test reads an empty result as "tool absent" and skips.
std::string Tool(const char* name) {
    const std::string system = std::string("/usr/bin/") + name;
    if (::access(system.c_str(), X_OK) == 0) return system;
    return HostProcess::FindProgram(name);
}

// The output is handed over whether or not the run succeeded, so a failed convert can be quoted in
// the assertion message. It may also hold raw pixels: a std::string keeps zero bytes, so Pillow's
// binary output arrives whole.
bool RunTool(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 60000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    if (output) *output = result.output;
    return result.Succeeded();
}

// The picture as 8-bit RGB: the bitmap's pixel stream through the converters its format needs.
ToolBytes DecodeToRGB(const ToolBytes& file, bool jpeg) {
    Sorvex::XBitmapService service;
    TStream* input = new TPtrStream(static_cast<const void*>(file.data()), int32_t(file.size()));
    TempRef<Sorvex::IBitmap> bitmap(static_cast<Sorvex::IBitmap*>(
        jpeg ? service.AcquireJPEGBitmap(input, nullptr, 0, Sorvex::IID_IBitmap)
             : service.AcquirePNGBitmap(input, nullptr, 0, Sorvex::IID_IBitmap)));
    // The local reference goes before the null check, so the early return needs no release of its
    // own. From here on the bitmap reads through the reference it holds itself.
    input->Release();
    if (!bitmap) return {};
    CStr code;
    Sorvex::TPixelFormat format;
    // The format call writes the colour space's name through this pointer, so it has to be set
    // before GetPixelFormat.
    format.name = &code;
    bitmap->GetPixelFormat(&format);
    const std::string name = code.ToUTF8();
    TempRef<TStream> chain(bitmap->AcquirePixelStream());
    // The argument is built over chain.Get() before Attach replaces the head, so each converter
    // reads from the one added before it. The order of the wrap calls is the order in which the
    // bytes are converted.
    auto wrap = [&](TStream* next) { chain.Attach(next); };
    const int32_t width = bitmap->Width();
    // Indexed pixels narrower than a byte are packed and each row is padded to a whole byte, so
    // the converter needs the width as well as the row size: 13 pixels of 2 bits take 26 bits,
    // stored in 4 bytes with 6 bits left over.
    if (format.kind == Sorvex::kBitmapIndexed) {
        TempRef<Sorvex::ICLUT> table(
            static_cast<Sorvex::ICLUT*>(bitmap->AcquireColorTable(Sorvex::IID_ICLUT)));
        if (!table) return {};
        wrap(new CCLUTNToDirect(chain.Get(), table.Get(), format.bitsPerPixel, false, false, width,
                                bitmap->RowBytes()));
    } else if (format.kind == Sorvex::kBitmapGray) {
        // Gray with alpha is first spread to four bytes a pixel, and the cut below then drops the
        // alpha. Gray without alpha comes out as three bytes at once.
        wrap(new CGray8ToColor8(chain.Get(), 3, format.alpha != 0 ? 1 : 0));
        if (format.alpha != 0) wrap(new C32To24Cut(chain.Get(), false));
    } else if (format.kind == Sorvex::kBitmapRGB && format.alpha != 0) {
        // The flag tells whether alpha comes first in the pixel, judged by the name's first
        // letter: "rgba" gives false. RGB without alpha matches no branch and is read unconverted.
        wrap(new C32To24Cut(chain.Get(), !name.empty() && (name[0] == 'a' || name[0] == 'A')));
    } else if (format.kind == Sorvex::kBitmapCMYK) {
        wrap(new CCMYK32ToRGB24(chain.Get(), 0));
    }
    // One byte more than the picture needs, so a chain that delivers too much shows in the size
    // comparison instead of being cut off unseen. A 13 × 7 picture gets 274 bytes of room, and a
    // correct chain fills 273.
    ToolBytes out(size_t(width) * size_t(bitmap->Height()) * 3 + 1);
    out.resize(size_t(chain->ReadMax(int32_t(out.size()), out.data())));
    return out;
}

} // namespace

class ConverterChainToolsTest : public KernelTest {};

// Both decoders read the same file that convert has just written, so the generated picture need
// not be the same from one ImageMagick release to the next.
TEST_F(ConverterChainToolsTest, PicturesOfImageMagickDecodeAsPillowReadsThem) {
    const std::string convert = Tool("convert");
    const std::string python = Tool("python3");
    std::string probe;
    // Importing PIL.Image finds a Python that lacks Pillow. The empty checks come first, so no run
    // is started without a program name.
    if (convert.empty() || python.empty() ||
        !RunTool({python, "-c", "import PIL.Image"}, &probe))
        GTEST_SKIP() << "ImageMagick's convert or Pillow is absent";
    TestChild::TTempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    struct Case {
        const char* what;
        std::vector<std::string> options;
        // The part up to the colon is ImageMagick's format prefix, which fixes how the file is
        // written; the rest is the plain file name.
        const char* file;
        bool jpeg;
        // The PNG cases are lossless and allow no difference. The JPEG case allows 2, since
        // decoders may round the inverse transform and the CMYK conversion differently.
        int tolerance; // 0: byte for byte
    } cases[] = {
        {"RGB", {"-size", "13x7", "gradient:red-blue", "-type", "TrueColor"}, "PNG24:rgb.png",
         false, 0},
        {"RGBA", {"-size", "13x7", "gradient:yellow-navy", "-alpha", "set", "-channel", "A",
                  "-evaluate", "set", "60%", "+channel"}, "PNG32:rgba.png", false, 0},
        {"gray", {"-size", "13x7", "gradient:white-black", "-type", "Grayscale", "-define",
                  "png:color-type=0", "-define", "png:bit-depth=8"}, "PNG:gray.png", false, 0},
        {"1-bit palette", {"-size", "13x7", "xc:red", "-fill", "blue", "-draw",
                           "rectangle 0,0 5,3", "-colors", "2", "-define", "png:bit-depth=1",
                           "-define", "png:color-type=3"}, "PNG8:p1.png", false, 0},
        {"2-bit palette", {"-size", "13x7", "plasma:fractal", "-seed", "3", "-colors", "4",
                           "-define", "png:bit-depth=2", "-define", "png:color-type=3"},
         "PNG8:p2.png", false, 0},
        {"4-bit palette", {"-size", "13x7", "gradient:red-green", "-colors", "16", "-define",
                           "png:bit-depth=4", "-define", "png:color-type=3"}, "PNG8:p4.png",
         false, 0},
        {"CMYK JPEG", {"-size", "16x8", "gradient:cyan-magenta", "-colorspace", "CMYK",
                       "-quality", "95"}, "JPEG:cmyk.jpg", true, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{convert};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // The folder goes between prefix and name: "PNG24:rgb.png" is first pushed as
        // folder/rgb.png, which is kept as the path for the readers, and then becomes "PNG24:"
        // followed by that path for convert.
        arguments.push_back(folder.path + "/" + std::string(c.file).substr(std::string(c.file).find(':') + 1));
        const std::string path = arguments.back();
        arguments.back() = std::string(c.file).substr(0, std::string(c.file).find(':') + 1) + path;
        std::string said;
        ASSERT_TRUE(RunTool(arguments, &said)) << c.what << ": " << said;
        std::string pillow;
        ASSERT_TRUE(RunTool({python, "-c",
                             "import sys\nfrom PIL import Image\n"
                             "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())",
                             path},
                            &pillow))
            << c.what;
        const std::string text = TestChild::ReadFile(path);
        const ToolBytes ours = DecodeToRGB(ToolBytes(text.begin(), text.end()), c.jpeg);
        ASSERT_FALSE(ours.empty()) << c.what;
        // The loop below indexes Pillow's output by our length, so the sizes must agree before it
        // starts.
        ASSERT_EQ(ours.size(), pillow.size()) << c.what;
        int worst = 0;
        // Pillow's bytes sit in a string whose char may be signed: without the cast to uint8_t a
        // value of 200 could be taken as -56.
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(uint8_t(pillow[i]))));
        EXPECT_LE(worst, c.tolerance) << c.what;
    }
}
