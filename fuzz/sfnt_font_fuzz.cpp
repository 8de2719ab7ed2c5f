// Random bytes as a whole sfnt font read through the table access: 'head'/'maxp', the metrics,
// every 'cmap' subtable, the glyph names through the chosen Unicode mapping, 'name', 'OS/2'
// and 'kern'.
#include "fuzz/sfnt_tables_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > SfntFuzz::kLargestInput) return 0;
    TempRef<TPX::XWinTTTableAccess> access;
    try {
        access.Attach(TPX::TableAccessFromBytes(std::vector<uint8_t>(data, data + size), 0));
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    uint16_t glyphCount = 0, unitsPerEm = 0;
    SfntFuzz::Guarded([&] {
        TempRef<SfntFuzz::XOutlines> outlines(new SfntFuzz::XOutlines(access.Get()));
        glyphCount = outlines->GetGlyphCount();
        unitsPerEm = outlines->GetUnitsPerEm();
    });
    SfntFuzz::RunHead(access.Get());
    SfntFuzz::RunMetrics(access.Get());
    TempRef<TPX::IUnicodeMapping> mapping(SfntFuzz::RunCMaps(access.Get(), glyphCount));
    TempRef<SfntFuzz::XHandler> handler(
        new SfntFuzz::XHandler(glyphCount, unitsPerEm, mapping.Get()));
    SfntFuzz::RunPost(access.Get(), handler.Get(), glyphCount);
    SfntFuzz::RunName(access.Get());
    SfntFuzz::RunOS2(access.Get());
    SfntFuzz::RunKern(access.Get(), handler.Get(), data, std::min<size_t>(size, 32));
    return 0;
}
