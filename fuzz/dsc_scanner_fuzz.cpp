// The structuring-comment scanner of EPS pictures over arbitrary bytes, as the EPS reader runs it:
// the PostScript section behind an optional binary header, the header line, then one scan with
// every kind of comment scanner attached (bounding box, fonts, resources, colours, plate
// comments), a second scan for the Photoshop block, whose decoded bytes are read, and the repaired
// stream that the reader stores and renders. Only the system's exceptions may come out; the
// answers must lie in the data.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str_list.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/eps_reader.h"
#include "extensions/Picture/readers/eps_streams.h"
#include "extensions/Picture/readers/ps_scanner.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/program_resources.h"
#include "graphics/values/colour.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr size_t kMaxInput = 1 << 17;

void UsePictureResourcesOnce() {
    static const bool done = [] {
        UseProgramResourcesOnce();
        static TTestDomainList modules(ResourceFolderBeside(ProgramFolder() + "/Extensions"));
        __QuibExtInit(modules.Add("Picture"));
        return true;
    }();
    (void)done;
}

// Reads a stream from `from` to its end in small pieces; answers the bytes read.
int32_t ReadWhole(TStream* stream, int32_t from) {
    stream->SetPos(from);
    uint8_t buffer[97];
    int32_t total = 0;
    for (int32_t n; (n = stream->ReadMax(int32_t(sizeof buffer), buffer)) > 0;)
        total += n;
    return total;
}

// The picture's data as the reader stores and renders it: its length is what it reads.
void Repair(TStream* stream) {
    stream->SetPos(0);
    stream->AddRef();
    TempRef<TStream> repaired;
    repaired.Attach(CEPSFReader::AcquireRepairedStream(stream));
    if (ReadWhole(repaired.Get(), 0) != repaired->EoF()) std::abort();
}

void Scan(TStream* stream, int32_t size) {
    std::unique_ptr<TPSScanner> scanner(CEPSFReader::AcquirePSScanner(stream));
    Fixed box[4] = {};
    TPSFontMap fonts;
    TempRef<CStrList> names;
    names.Attach(new CStrList(nullptr, 0, 0));
    TempRef<CFixedList> colours;
    colours.Attach(new CFixedList(nullptr, int16_t(sizeof(TDirectColor)), 0, 0, 0, 0));
    bool ownFiles = false;
    TEPSPhotoShopRange range;
    auto* bounds = new TBoundingBoxInfo(box);
    scanner->AddInfo(new TEndHeaderInfo);
    scanner->AddInfo(bounds);
    scanner->AddInfo(new TFontInfo(&fonts, kKeyDocumentFonts, kFontNeeded));
    scanner->AddInfo(new TResFontInfo(&fonts, kKeyNeededResources, kFontNeeded));
    scanner->AddInfo(new TFontInfo(&fonts, kKeySuppliedFonts, kFontSupplied));
    scanner->AddInfo(new TResFontInfo(&fonts, kKeySuppliedResources, kFontSupplied));
    scanner->AddInfo(new TColorNameInfo(names.Get(), colours.Get(), kKeyCustomColors));
    scanner->AddInfo(new TColorValueInfo(names.Get(), colours.Get(), true));
    scanner->AddInfo(new TColorValueInfo(names.Get(), colours.Get(), false));
    scanner->AddInfo(new TDCSInfo(nullptr, &ownFiles));
    scanner->Scan();
    // Whatever was found lies inside the data.
    if (bounds->deferredStart < 0 || bounds->deferredEnd > size ||
        bounds->deferredStart > bounds->deferredEnd)
        std::abort();
    scanner.reset();
    // The Photoshop block is looked for alone: its scanner walks the lines itself.
    stream->SetPos(0);
    std::unique_ptr<TPSScanner> photoshop(CEPSFReader::AcquirePSScanner(stream));
    photoshop->AddInfo(new TEndHeaderInfo);
    photoshop->AddInfo(new TEPSPhotoShopInfo(&range));
    photoshop->Scan();
    if (range.byteCount > 0 &&
        (range.start < 0 || range.length < 0 || int64_t(range.start) + range.length > size))
        std::abort();
    if (names->Count() != colours->Count()) std::abort();
    // The decoded Photoshop block, read whole and again from its middle.
    if (range.byteCount > 0) {
        stream->SetPos(0);
        TempRef<TStream> section;
        section.Attach(CEPSFReader::AcquirePSStream(stream, nullptr));
        TempRef<TStream> hex;
        hex.Attach(new CPSHexSubStream(section.Get(), false, false, range.start, range.length,
                                       range.byteCount));
        const int32_t decoded = ReadWhole(hex.Get(), 0);
        if (decoded > range.byteCount || decoded != hex->EoF()) std::abort();
        if (decoded > 1 && ReadWhole(hex.Get(), decoded / 2) != decoded - decoded / 2) std::abort();
    }
    for (const auto& [name, mark] : fonts)
        if (name.empty() || name.size() > size_t(kScanLongestToken) || mark > kFontSupplied)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    UsePictureResourcesOnce();
    if (size < 1 || size > kMaxInput) return 0;
    TempRef<TStream> stream;
    stream.Attach(new TPtrStream(data, int32_t(size)));
    Guarded([&] { Scan(stream.Get(), int32_t(size)); });
    Guarded([&] { Repair(stream.Get()); });
    return 0;
}
