/*
 * Runs Ghostscript on a stream's content and hands back the result as appended PDF bytes or as a
 * bitmap. Each converter takes a counted reference to its source and a checked copy of the
 * description when constructed. A Convert call then writes the source to a file, builds the
 * argument vector, runs the tool and reads the output file, each step using what the one before it
 * left. Bad arguments and missing services throw, while a non-zero exit code gives false or null.
 */
#include "extensions/psbridge/ghostscript/gs_converters.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "extensions/psbridge/ghostscript/gs_commands.h"
#include "extensions/psbridge/tools/conversion_files.h"
#include "graphics/shapes/bitmap_interface.h"

namespace Sorvex {

namespace {

// The file names of each kind's copy of its source and of Ghostscript's output.
constexpr const char* kPS2PDFCopy = "ps2pdf(tmp).ps";
constexpr const char* kPS2PDFOutput = "ps2pdf(tmp).pdf";
constexpr const char* kPDF2RasterCopy = "pdf2raster(tmp).pdf";
constexpr const char* kPDF2RasterOutput = "pdf2raster(tmp).png";
constexpr const char* kPS2RasterCopy = "ps2raster(tmp).ps";
constexpr const char* kPS2RasterOutput = "ps2raster(tmp).png";

TStream* Held(TStream* source) {
    if (source) source->AddRef();
    return source;
}

// Called from the constructors' initializer lists, so a description that CheckDescription rejects
// by throwing ends construction before Held has added its reference. No destructor runs for a
// half-built converter, so a reference taken earlier would never be released.
Psbridge::TWinGhostscript Checked(const Psbridge::TWinGhostscript& gs) {
    Psbridge::CheckDescription(gs);
    return gs;
}

// The bitmap of the PNG Ghostscript wrote; null when it wrote none (a page beyond the document).
IBitmap* BitmapOfOutput(const std::string& path) {
    // A length of zero or less gives null, which callers of the raster converters cannot tell from
    // a failed run.
    if (Psbridge::FileLength(path) <= 0) return nullptr;
    TempRef<TStream> png(Psbridge::MemoryStreamOfFile(path, kMostPNGBytes));
    return BitmapOfPNG(png.Get());
}

} // namespace

// `png` must not be null; its position does not matter, as it is rewound first. The result is
// never null: a missing factory service or bitmap service throws, both naming IID_IBitmapService,
// and so does data that yields no bitmap.
IBitmap* BitmapOfPNG(TStream* png) {
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    if (!factories.Get()) ThrowMissingInterface(IID_IBitmapService);
    TempRef<IBitmapService> service;
    service.Attach(static_cast<IBitmapService*>(
        factories->CreateInstance(CLSID_XBitmapService, nullptr, IID_IBitmapService)));
    if (!service.Get()) ThrowMissingInterface(IID_IBitmapService);
    png->SetPos(0);
    auto* bitmap =
        static_cast<IBitmap*>(service->AcquirePNGBitmap(png, nullptr, 0, IID_IBitmap));
    if (!bitmap) ThrowError(Psbridge::kStatusToolOutput);
    return bitmap;
}

XWinGhostPS2PDF::XWinGhostPS2PDF(TStream* stream, const Psbridge::TWinGhostscript& description)
    : source(nullptr), gs(Checked(description)) {
    source = Held(stream);
}

XWinGhostPS2PDF::~XWinGhostPS2PDF() {
    if (source) source->Release();
}

bool XWinGhostPS2PDF::Convert(TStream* destination, int32_t) {
    if (!destination || !source) ThrowError(Psbridge::kStatusBadDescription);
    Psbridge::TConversionFiles files;
    const std::string input = files.InputOf(source, kPS2PDFCopy);
    const std::string output = files.PathOf(kPS2PDFOutput);
    Psbridge::TToolRun run;
    run.arguments = Psbridge::PSToPDFArguments(gs, input, output);
    if (Psbridge::RunTool(run) != 0) return false;
    // Reached only after exit code 0, so a failed run leaves the destination as it was.
    Psbridge::AppendFileToStream(output, destination);
    destination->Flush();
    return true;
}

XWinGhostPDF2Raster::XWinGhostPDF2Raster(TStream* stream,
                                         const Psbridge::TWinGhostscript& description)
    : source(nullptr), gs(Checked(description)) {
    source = Held(stream);
}

XWinGhostPDF2Raster::~XWinGhostPDF2Raster() {
    if (source) source->Release();
}

IBitmap* XWinGhostPDF2Raster::Convert(float scaleX, float scaleY, int32_t page, int32_t, int32_t,
                                      int32_t) {
    if (!source || page < 1) ThrowError(Psbridge::kStatusBadDescription);
    // The page's size is not known before the rendering: the scale of an A3 page bounds it.
    constexpr double kPageSide = 1200;
    // With both scales 6 the assumed page makes 7200 x 7200 = 51,840,000 pixels, within
    // kMostRasterPixels (67,108,864). With 7 it makes 8400 x 8400 = 70,560,000 and the call
    // throws, however small the real page is.
    Psbridge::CheckRasterScale(scaleX, scaleY, kPageSide, kPageSide);
    Psbridge::TConversionFiles files;
    const std::string input = files.InputOf(source, kPDF2RasterCopy);
    const std::string output = files.PathOf(kPDF2RasterOutput);
    Psbridge::TToolRun run;
    run.arguments = Psbridge::PDFPageToRasterArguments(gs, page, scaleX, scaleY, input, output);
    if (Psbridge::RunTool(run) != 0) return nullptr;
    return BitmapOfOutput(output);
}

XWinGhostPS2Raster::XWinGhostPS2Raster(TStream* stream,
                                       const Psbridge::TWinGhostscript& description)
    : source(nullptr), gs(Checked(description)) {
    source = Held(stream);
}

XWinGhostPS2Raster::~XWinGhostPS2Raster() {
    if (source) source->Release();
}

IBitmap* XWinGhostPS2Raster::Convert(float scaleX, float scaleY, bool inThread) {
    if (!source) ThrowError(Psbridge::kStatusBadDescription);
    Psbridge::TConversionFiles files;
    const std::string input = files.InputOf(source, kPS2RasterCopy);
    TRect box;
    // Both the scale check and the arguments need the box, so it is read first. A box of 595 x 842
    // points at scale 2 makes 1190 x 1684 = 2,003,960 pixels.
    if (!Psbridge::ReadEPSBoundingBoxOfFile(input, &box)) ThrowError(kPsbridgeNoBoundingBox);
    Psbridge::CheckRasterScale(scaleX, scaleY, Psbridge::BoxWidth(box), Psbridge::BoxHeight(box));
    const std::string output = files.PathOf(kPS2RasterOutput);
    Psbridge::TToolRun run;
    run.arguments = Psbridge::PSToRasterArguments(gs, box, scaleX, scaleY, input, output);
    run.letOthersRun = inThread;
    if (Psbridge::RunTool(run) != 0) return nullptr;
    return BitmapOfOutput(output);
}

} // namespace Sorvex
