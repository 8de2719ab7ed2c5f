// Random bytes as the font file of an installed face, read through the typeface of the font
// service: its names, line metrics, symbol mapping (the face claims the symbol character set),
// the cache entry it writes and reads back, its description and kerning.
#include "extensions/TPX/font_cache_entry.h"
#include "extensions/TPX/win_type_face.h"
#include "fuzz/sfnt_tables_run.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// The face's file, one per fuzzing process, removed after each input.
const std::string& FontPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/vorlano-typeface-fuzz-" +
               std::to_string(::getpid()) + ".ttf";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > SfntFuzz::kLargestInput) return 0;
    {
        std::ofstream out(FontPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    HostFonts::TFaceRecord record;
    record.file = FontPath();
    record.format = HostFonts::TFontFormat::kTrueType;
    record.enumeration.faceName = "Fuzzed";
    record.enumeration.charSet = TPX::kSymbolCharSet;
    TempRef<TPX::XWinTypeFace> face;
    face.Attach(TPX::CreateTypeFace(1, record, nullptr));
    TPX::TFontCacheEntry entry;
    SfntFuzz::Guarded([&] { face->PrepareCacheEntry(&entry, true); });
    SfntFuzz::Guarded([&] { face->CompleteCacheEntry(true); });
    SfntFuzz::Guarded([&] { SfntFuzz::gSink = SfntFuzz::gSink + face->FamilyAtom(); });
    SfntFuzz::Guarded([&] {
        TPX::TFontLineMetrics metrics;
        face->GetMetrics(12, 0, &metrics);
        SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(metrics.lineHeight + metrics.figureWidth);
    });
    SfntFuzz::Guarded([&] {
        for (const int32_t kind : {TPX::kSymbolMappingCodes, TPX::kSymbolMappingGlyphs}) {
            TempRef<IVLUnknown> mapping;
            mapping.Attach(face->AcquireSymbolMapping(kind, IID_IVLUnknown));
        }
        SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(face->IsSymbolFont());
    });
    SfntFuzz::Guarded([&] { SfntFuzz::gSink = SfntFuzz::gSink + face->NeedsSymbolMapping(); });
    SfntFuzz::Guarded([&] { face->DescribeInto(&entry); });
    SfntFuzz::Guarded([&] {
        TempRef<IVLUnknown> kerning;
        kerning.Attach(face->AcquireKernPairs(IID_IVLUnknown));
    });
    // What it wrote reads back into a face of its own.
    TempRef<TPX::XWinTypeFace> again;
    again.Attach(TPX::CreateTypeFace(2, record, nullptr));
    SfntFuzz::Guarded([&] { again->ReadFromCache(&entry); });
    face.Clear();
    again.Clear();
    std::remove(FontPath().c_str());
    return 0;
}
