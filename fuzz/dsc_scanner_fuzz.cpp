// The structuring-comment scanner of EPS pictures over arbitrary bytes, as the EPS reader runs it:
// the PostScript section behind an optional binary header, the header line, then one scan with
// every kind of comment scanner attached (bounding box, fonts, resources, colours, plate
// comments), and a second scan for the Photoshop block. Only the system's exceptions may come out;
// the answers must lie in the data.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str_list.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/eps_reader.h"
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
    return 0;
}
