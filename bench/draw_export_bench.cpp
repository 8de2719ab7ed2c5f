// Exporting drawings of 10^3, 10^4 and 10^5 objects (rectangles with a border and horizontal
// lines, alternately, on a grid) as boxes through the drawing exporter, beside the same drawing
// rendered once as a whole image in 'ZHQi'.
#include "bench/bench_temp_path.h"
#include "bench/draw_bench_support.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/tests/test_domain_list.h"
#include "draw/tools/line_tool.h"
#include "extensions/ZHQ/exporters/draw_export.h"
#include "extensions/ZHQ/module_entry.h"
#include "extensions/ZHQ/writer/export_options.h"
#include "graphics/values/colour.h"
#include "transfer/files/file_spec.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The drawing of n objects: even ones rectangles, odd ones lines across their grid cell.
struct TExportDrawing : TRectDrawing {
    // Builds the whole drawing up front. A rectangle comes from the base's Create, a line from a
    // raw header that its tool then fills in, and both go through the same last step that sets the
    // print flag. Indices in contents start at 1, so after an append Count() is the index of the
    // new object.
    explicit TExportDrawing(int32_t n) {
        TTaggedMallocAccess a(0);
        const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &red, sizeof red);
        fill = static_cast<int16_t>(styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex,
                                                            nullptr, a.Buffer(), a.BufferSize()));
        auto* line = static_cast<CLineDTool*>(module->LookupTool(kCLineDToolClassTag, true));
        const int16_t lineEntry = moduleDocument->GetDrawToolInfoIndex(kCLineDToolClassTag);
        for (int32_t i = 0; i < n; ++i) {
            int32_t index = 0;
            if (i % 2 == 0) {
                Create(i);
                index = contents->Count();
            } else {
                TDrawObjHeader h{};
                h.toolInfoIndex = lineEntry;
                // Count() + 1 is one past the last object, so this appends: with 5 objects present
                // the line goes in at 6.
                index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
                const TRect cell = BenchGridRect(i);
                // Top and bottom are both cell.top, which gives a span of no height: a horizontal
                // line along the upper edge of the cell.
                const TRect span(cell.left, cell.top, cell.right, cell.top);
                TValue v(kTypeRect, &span, sizeof span, false);
                line->Create(contents, index, &v, nullptr);
                THandle record;
                contents->GetObjectData(index, &record, nullptr, true);
                // The style index takes two bytes of the record. It is written before Recalc,
                // which therefore works on a line that already has its border.
                std::memcpy(record.Lock() + offsetof(TDrawObjHeader, drawStyle), &border, 2);
                contents->ReleaseObjectData(index, &record, true);
                line->Recalc(contents, index, true);
            }
            THandle record;
            contents->GetObjectData(index, &record, nullptr, true);
            // The flags are the first four bytes of the record. They are read, changed and written
            // back, so that bits set when the object was made are kept.
            uint32_t flags = 0;
            std::memcpy(&flags, record.Lock(), 4);
            flags |= kDrawObjPrints;
            std::memcpy(record.Lock(), &flags, 4);
            contents->ReleaseObjectData(index, &record, true);
        }
    }
};

// The web export's resources and a folder for the images.
struct TExportPlace {
    TTestDomainList domains;
    std::string folder;
    TExportPlace()
        : domains(VORLANO_BUILD_DIR "/Resources"), folder(BenchTempPath("draw_export")) {
        SetZHQModuleDomain(domains.Add("ZHQ", VORLANO_BUILD_DIR "/program/Resources"));
        std::filesystem::create_directories(folder);
    }
    // The body runs before the members are destroyed, so the module's domain is cleared while the
    // domain list still exists.
    ~TExportPlace() {
        CHTMLTranslator::ResetExport(nullptr);
        CHTMLTranslator::FreeStringLists();
        SetZHQModuleDomain(nullptr);
        std::filesystem::remove_all(folder);
    }
    // A new export in the mode, into the folder.
    void Start(uint32_t mode) const {
        // The export state is static in CHTMLTranslator, not held here, so the method can be const
        // and two exports cannot be under way side by side.
        TMessage options(kMsgTranslate, nullptr);
        TValue value(kTypeZHQEnumeration, mode);
        options.AddElement(kElemZHQExportMode, &value, true);
        CHTMLTranslator::ResetExport(&options);
        TFileSpec page;
        page.SetNativePath(folder + "/index.html");
        CHTMLTranslator::SetCurrentOutputFile(page);
    }
};

// Drawing and folder are made once, outside the timed loop; the reset in Start and the life of the
// temporary stream are part of the measured time.
void Export(benchmark::State& state, uint32_t mode) {
    TExportDrawing drawing(static_cast<int32_t>(state.range(0)));
    TExportPlace place;
    int64_t bytes = 0;
    for (auto _ : state) {
        place.Start(mode);
        TempRef<TTempStream> body(new TTempStream());
        ZHQ::CZHQDrawExport::WriteBody(drawing.contents, 0, nullptr, body.Get());
        body->Flush();
        // Assigned, not added up: the counter reports the size of the last body written.
        bytes = body->BSEoF();
        body->Close();
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_DrawExportBoxes(benchmark::State& state) {
    Export(state, kZHQModeAbsolute);
}
BENCHMARK(BM_DrawExportBoxes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: the whole drawing as one image from its origin.
void BM_DrawExportOneImage(benchmark::State& state) {
    Export(state, kZHQModeImages);
}
BENCHMARK(BM_DrawExportOneImage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
