/*
 * Turns one PDF page into an EPS file with an embedded TIFF preview. Convert runs pdfinfo and
 * pdftops on files in a private folder, has the module's service rasterize the resulting EPS, and
 * passes that bitmap to WriteTIFFPreview, which flattens it to plain RGB. The destination is
 * touched only after the EPS and the TIFF both exist, so a failure up to that point leaves it as
 * it was. Its header is written last, because the section lengths and the preview's offset are
 * known only then.
 */
#include "extensions/psbridge/eps/pdf_to_eps.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "extensions/psbridge/pdfinfo/pdf_info.h"
#include "extensions/psbridge/tools/conversion_files.h"
#include "extensions/psbridge/tools/psbridge_tools.h"
#include "graphics/shapes/bitmap_interface.h"
#include "pictures/eps/eps_preview_header.h"
#include "pictures/tiff/bitmap_compressor.h"
#include "pictures/tiff/tiff_writer.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace Sorvex {

namespace {

constexpr const char* kPDFCopy = "pdf2eps(tmp).pdf";
constexpr const char* kEPSOutput = "pdf2eps(tmp).eps";
constexpr int32_t kEPSRefused = static_cast<int32_t>(0x8003B018);
constexpr int32_t kEPSMissing = static_cast<int32_t>(0x80041018);

// Wants the exact file name and a regular file, so a folder of that name is refused. The
// error_code form makes a failing file lookup answer false instead of throwing.
bool IsTool(const std::string& path, const char* name) {
    std::error_code error;
    return !path.empty() && std::filesystem::path(path).filename() == name &&
           std::filesystem::is_regular_file(path, error);
}

// Throws instead of answering null, so callers can use the result untested. The reference passes
// to the caller; the registry's own is dropped on return.
IPsbridgeInterface* AcquireService() {
    TempRef<ISorvexServiceRegistry> registry;
    registry.Attach(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry.Get()) ThrowError(kEPSMissing);
    auto* service = static_cast<IPsbridgeInterface*>(
        registry->AcquireService(kPsbridgeServiceId, IID_IPsbridgeInterface));
    if (!service) ThrowError(kEPSMissing);
    return service;
}

// Where red, green, blue and alpha stand in a pixel of the layout code ("rgba", "argb", ...);
// -1 for alpha when there is none.
struct TChannels {
    int red = -1, green = -1, blue = -1, alpha = -1;
};

// The index of a letter is the byte offset of its sample: "argb" gives alpha 0, red 1, green 2,
// blue 3. With alphaMode 0 the alpha byte is passed over, though it still counts as a position. A
// colour that the code lacks stays -1, which WriteTIFFPreview refuses.
TChannels ChannelsOf(const std::string& code, int alphaMode) {
    TChannels at;
    for (size_t i = 0; i < code.size(); ++i) {
        const int index = static_cast<int>(i);
        switch (code[i]) {
        case 'r': at.red = index; break;
        case 'g': at.green = index; break;
        case 'b': at.blue = index; break;
        case 'a': at.alpha = alphaMode != 0 ? index : -1; break;
        default: break;
        }
    }
    return at;
}

// Lays one sample over white. A plain 200 at alpha 128 becomes 200 * 128 / 255 = 100, plus 127 of
// white, so 227; a premultiplied sample of 100 gives the same. Premultiplied samples are at most
// their alpha, which keeps the sum within 255.
uint8_t OverWhite(uint8_t value, uint8_t alpha, bool premultiplied) {
    const int colour = premultiplied ? value : value * alpha / 255;
    return static_cast<uint8_t>(colour + (255 - alpha));
}

} // namespace

void WriteTIFFPreview(IBitmap* bitmap, TStream* out) {
    if (!bitmap || !out) ThrowError(kEPSRefused);
    TPixelFormat format;
    TempRef<CStr> code(new CStr);
    format.name = code.Get();
    if (!bitmap->GetPixelFormat(&format)) ThrowError(kEPSRefused);
    const TChannels at = ChannelsOf(code->ToUTF8(), format.alpha);
    const int pixelBytes = format.bitsPerPixel / 8;
    // Division drops odd bits, hence the multiplication back: 30 bits would give 3 bytes, but 24
    // is not 30. The offsets must lie inside the pixel, since the loop below indexes with them
    // unchecked. An alpha of -1 passes.
    if (format.kind != kBitmapRGB || format.bitsPerComponent != 8 || pixelBytes < 3 ||
        pixelBytes * 8 != format.bitsPerPixel || at.red < 0 || at.green < 0 || at.blue < 0 ||
        at.red >= pixelBytes || at.green >= pixelBytes || at.blue >= pixelBytes ||
        at.alpha >= pixelBytes)
        ThrowError(kEPSRefused);
    const int32_t width = bitmap->Width();
    const int32_t height = bitmap->Height();
    const int32_t rowBytes = bitmap->RowBytes();
    // The first width test keeps the last pixel inside the row buffer; the other keeps the length
    // of an output line within the int32_t that WriteData takes.
    if (width <= 0 || height <= 0 || int64_t(width) * pixelBytes > rowBytes ||
        int64_t(width) * 3 > 0x7FFFFFFF)
        ThrowError(kEPSRefused);
    TempRef<TStream> pixels;
    pixels.Attach(bitmap->AcquirePixelStream());
    if (!pixels.Get()) ThrowError(kEPSRefused);
    TempRef<CTIFFWriter> writer(new CTIFFWriter(nullptr, out));
    writer->SetSex(false);
    writer->InitForThreeChannel(kTIFFRGB, width, height, 8, false);
    writer->SetCompression(kTIFFCompressionNone, 1);
    writer->SetRowsPerStrip(height);
    TIFFRational resolution;
    resolution.numerator = kEPSPreviewDPI;
    resolution.denominator = 1;
    writer->SetResolution(resolution, resolution, kTIFFUnitInch);
    writer->PrepareWriting();
    // Holds a whole source row with any padding after its pixels, while the output line is packed
    // at three bytes a pixel.
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
    const bool premultiplied = format.alpha == 2;
    for (int32_t y = 0; y < height; ++y) {
        pixels->SetPos(static_cast<int32_t>(int64_t(y) * rowBytes));
        pixels->Read(rowBytes, row.data());
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = row.data() + size_t(x) * pixelBytes;
            uint8_t* rgb = line.data() + size_t(x) * 3;
            // Without an alpha channel 255 is used, for which OverWhite gives the sample back
            // unchanged.
            const uint8_t alpha = at.alpha >= 0 ? pixel[at.alpha] : 255;
            rgb[0] = OverWhite(pixel[at.red], alpha, premultiplied);
            rgb[1] = OverWhite(pixel[at.green], alpha, premultiplied);
            rgb[2] = OverWhite(pixel[at.blue], alpha, premultiplied);
        }
        writer->WriteData(line.data(), static_cast<int32_t>(line.size()));
    }
    writer->FinishWriting(false);
}

XWinPDF2EPS::XWinPDF2EPS(TStream* stream, const std::string& pdftops, const std::string& pdfinfo)
    : source(stream), pdftopsPath(pdftops), pdfinfoPath(pdfinfo) {
    // The tools are checked before the stream is referenced: a constructor that throws gets no
    // destructor call, so a reference taken earlier would never be released.
    if (!IsTool(pdftopsPath, Psbridge::kPDFToPSProgram) ||
        !IsTool(pdfinfoPath, Psbridge::kPDFInfoProgram))
        ThrowError(kPsbridgeNoPDFTool);
    if (source) source->AddRef();
}

XWinPDF2EPS::~XWinPDF2EPS() {
    if (source) source->Release();
}

std::vector<std::string> XWinPDF2EPS::PDFToEPSArguments(const std::string& tool, int32_t page,
                                                        const std::string& pdf,
                                                        const std::string& eps) {
    // The same number goes to -f and -l, the first and last page, so page 3 gives "-f 3 -l 3" and
    // a single page of EPS.
    const std::string number = std::to_string(page);
    return {tool,   "-f", number, "-l", number, "-eps", "-q", Psbridge::FileArgument(pdf),
            Psbridge::FileArgument(eps)};
}

bool XWinPDF2EPS::Convert(TStream* destination, int32_t page, int32_t) {
    if (!destination || !source) ThrowError(kEPSRefused);
    // Declared before the streams on its files and so destroyed after them: the folder goes only
    // when the EPS stream has been released.
    Psbridge::TConversionFiles files;
    const std::string pdf = files.InputOf(source, kPDFCopy);
    // pdfinfo looks at the whole document first: a file it cannot read fails here.
    Psbridge::TPDFInfo info(pdfinfoPath, pdf);
    const std::string eps = files.PathOf(kEPSOutput);
    // The tool was checked at construction, but it may have gone since.
    if (!IsTool(pdftopsPath, Psbridge::kPDFToPSProgram)) ThrowError(kPsbridgeNoPDFTool);
    Psbridge::TToolRun run;
    run.arguments = PDFToEPSArguments(pdftopsPath, page, pdf, eps);
    std::string messages;
    const int32_t code = Psbridge::RunTool(run, &messages);
    Psbridge::CheckPDFToolExit(code, messages);
    // An exit code of success is not enough; a missing or empty output file fails here.
    if (Psbridge::FileLength(eps) <= 0) ThrowError(Psbridge::kStatusToolOutput);

    // The preview, rendered by the service's PostScript rendering over the EPS file.
    TempRef<TStream> epsStream(TFilePath(eps).Open(kPermReadShareRead));
    TempRef<IBitmap> preview;
    {
        TempRef<IPsbridgeInterface> service(AcquireService());
        TempRef<IPSStream2Raster> raster;
        raster.Attach(static_cast<IPSStream2Raster*>(
            service->AcquireConverter(epsStream.Get(), kPSToRaster, IID_IPSStream2Raster)));
        if (!raster.Get()) ThrowError(kEPSMissing);
        preview.Attach(raster->Convert(kEPSPreviewScale, kEPSPreviewScale, false));
    }
    if (!preview.Get()) ThrowError(kPsbridgeToolFailed);
    TempRef<TStream> tiff(new TTempStream);
    WriteTIFFPreview(preview.Get(), tiff.Get());

    // Header placeholder, the PostScript, the pad byte, the preview, then the header.
    TEPSPreviewHeader header;
    destination->SetPos(0);
    const uint8_t zeros[kEPSPreviewHeaderSize] = {};
    destination->Write(kEPSPreviewHeaderSize, zeros);
    // The rasterizer has read from this stream, so its position cannot be relied on.
    epsStream->SetPos(0);
    const int32_t postScriptLength = epsStream->EoF();
    std::vector<uint8_t> chunk(64 * 1024);
    // ReadMax may give less than asked, so the loop counts what really came: 150,000 bytes take at
    // least three rounds, of 65,536, 65,536 and 18,928. An early end throws, as the header would
    // otherwise promise more than was copied.
    for (int32_t left = postScriptLength; left > 0;) {
        const int32_t got = epsStream->ReadMax(std::min<int32_t>(left, int32_t(chunk.size())),
                                               chunk.data());
        if (got <= 0) ThrowError(Psbridge::kStatusToolOutput);
        destination->Write(got, chunk.data());
        left -= got;
    }
    header.postScriptLength = static_cast<uint32_t>(postScriptLength);
    PadEPSPreviewSection(destination);
    // Taken after the padding, so that it points at the TIFF itself. The pad byte is not part of
    // postScriptLength, which was set from the EPS alone.
    header.tiffStart = static_cast<uint32_t>(destination->GetPos());
    const int32_t tiffLength = tiff->EoF();
    tiff->SetPos(0);
    for (int32_t left = tiffLength; left > 0;) {
        const int32_t got =
            tiff->ReadMax(std::min<int32_t>(left, int32_t(chunk.size())), chunk.data());
        if (got <= 0) ThrowError(Psbridge::kStatusToolOutput);
        destination->Write(got, chunk.data());
        left -= got;
    }
    header.tiffLength = static_cast<uint32_t>(tiffLength);
    destination->Flush();
    destination->SetPos(0);
    header.Write(destination);
    destination->Flush();
    return true;
}

} // namespace Sorvex
