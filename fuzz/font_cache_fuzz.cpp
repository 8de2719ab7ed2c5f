// Feeds raw bytes as the font cache file to the cache, then checks it against a fixed
// enumeration of four faces as the start-up does: every entry found is read into a typeface.
// A file that does not parse, another version, entries of the wrong kinds or coverage that is
// not four integers must give an empty cache or a new entry, never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "extensions/TPX/win_font_cache.h"
#include "extensions/TPX/win_type_face.h"
#include "fuzz/fuzz_kernel.h"

namespace {

// Faces whose files do not exist: a new face is tried and left out with "Error".
std::vector<HostFonts::TFaceRecord> FixedEnumeration() {
    std::vector<HostFonts::TFaceRecord> faces;
    const struct {
        const char* name;
        int32_t weight;
        bool italic;
        HostFonts::TFontFormat format;
    } rows[] = {{"DejaVu Sans", 400, false, HostFonts::TFontFormat::kTrueType},
                {"DejaVu Sans", 700, true, HostFonts::TFontFormat::kTrueType},
                {"C059", 400, false, HostFonts::TFontFormat::kCff},
                {"Nimbus Sans", 400, false, HostFonts::TFontFormat::kType1}};
    for (const auto& r : rows) {
        HostFonts::TFaceRecord face;
        face.family = r.name;
        face.fullName = r.name;
        face.file = "/nonexistent/vorlano-fuzz-font";
        face.format = r.format;
        face.weight = r.weight;
        HostFonts::TEnumerationFields& e = face.enumeration;
        e.faceName = r.name;
        e.fullName = r.name;
        e.styleName = "Regular";
        e.weight = r.weight;
        e.italic = r.italic;
        e.pitchAndFamily = 0x22;
        e.fontType = r.format == HostFonts::TFontFormat::kTrueType ? HostFonts::kFontTypeTrueType
                                                                   : HostFonts::kFontTypeDevice;
        e.faceFlags = r.format == HostFonts::TFontFormat::kCff ? HostFonts::kFacePostScriptOpenType
                      : r.format == HostFonts::TFontFormat::kType1 ? HostFonts::kFaceType1
                                                                   : HostFonts::kFaceRegular;
        e.sizeEm = 1000;
        e.cellHeight = 1200;
        e.averageWidth = 500;
        faces.push_back(face);
    }
    return faces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    StartKernelOnce();
    static const std::vector<HostFonts::TFaceRecord> faces = FixedEnumeration();
    try {
        TempRef<TTempStream> stream(new TTempStream);
        if (size) stream->BSWrite(static_cast<int32_t>(size), 0, data);
        TPX::TWinFontCache cache("");
        cache.Read(stream.Get());
        cache.EnumerateInstalledFonts(faces);
        cache.ValidateWithCache(false, nullptr);
        volatile uint32_t seen = 0;
        for (TPX::TEnumeratedFace& face : cache.Enumeration()) {
            if (face.typeFace || !face.entry) continue;
            TempRef<TPX::XWinTypeFace> made;
            made.Attach(TPX::CreateTypeFace(TPX::RecordKeyAtom(face.key), face.record, nullptr,
                                            face.faceClass.kind));
            if (made->ReadFromCache(face.entry))
                seen = seen + made->FullNameAtom() + made->TypeFaceAtom() + made->Coverage()[0];
        }
        (void)seen;
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
