// The sfnt font handler over every installed TrueType and OpenType face: a handler made and its
// line metrics read for each (over open table sources, and as typefaces that open their files
// and measure "M" and "0" too), beside FreeType's FT_New_Face over the same files; and typefaces
// sorted by full name (10^3 to 10^5) beside std::sort by plain string comparison.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/TPX/win_type_face.h"

namespace {

// The installed sfnt fonts (at most 1000).
const std::vector<std::string>& FontFiles() {
    // The folder walk and sort happen once, on the first call, which each benchmark makes before
    // its timed loop.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> found;
        for (const char* root : {"/usr/share/fonts"}) {
            // The iterator's constructor throws for a folder that does not exist; a missing root
            // just gives an empty list.
            if (!std::filesystem::exists(root)) continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                const std::string ext = entry.path().extension().string();
                // Collections are left out, so each path stands for one face and index 0 is enough
                // for the users of this list. The limit applies in the order the folders are
                // walked, before the sort, so with more than 1000 fonts the sort orders the chosen
                // files but does not choose them.
                if (entry.is_regular_file() && (ext == ".ttf" || ext == ".otf") &&
                    found.size() < 1000)
                    found.push_back(entry.path().string());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return files;
}

void BM_HandlersAndLineMetrics(benchmark::State& state) {
    StartBenchKernel();
    const auto& files = FontFiles();
    // Opened once, ahead of the timing, so the loop below measures making handlers and reading
    // metrics without opening files.
    std::vector<TempRef<TPX::XWinTTTableAccess>> sources;
    for (const std::string& file : files) {
        try {
            sources.emplace_back().Attach(TPX::OpenTableAccess(file, 0));
        } catch (CException* e) {
            e->Release();
        }
    }
    for (auto _ : state) {
        float sum = 0;
        for (auto& source : sources) {
            // A font whose handler or metrics throw is passed over, and the loop goes on with the
            // next. It still counts among the items processed.
            try {
                TempRef<TPX::XTTFontHandler> handler;
                handler.Attach(new TPX::XTTFontHandler(source.Get()));
                // A static_cast is not checked at run time, so the type named here must stay the
                // same as the interface asked for by IID.
                TempRef<TPX::IFontMetric> metric(static_cast<TPX::IFontMetric*>(
                    handler->AcquireFontMetric(false, 0, TPX::IID_IFontMetric)));
                // Starting from 0 lets a handler without a metric add nothing to the sum.
                float ascent = 0, descent = 0, gap = 0;
                if (metric) metric->GetVerticalMetrics(&ascent, &descent, &gap);
                sum += ascent + descent + gap;
            } catch (CException* e) {
                e->Release();
            }
        }
        // Using the sum keeps the compiler from dropping the metric reads as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sources.size()));
    state.counters["faces"] = double(sources.size());
}
BENCHMARK(BM_HandlersAndLineMetrics)->Unit(benchmark::kMillisecond);

// Typefaces as the font service makes them: each opens its file, makes its handler and gives
// its line metrics at 12 points.
void BM_TypeFaceLineMetrics(benchmark::State& state) {
    StartBenchKernel();
    const auto& files = FontFiles();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& file : files) {
            // Filled by hand, without a catalog: only the file and format are set, and the other
            // fields keep their defaults.
            HostFonts::TFaceRecord record;
            record.file = file;
            // The format follows the extension, not the contents: ".otf" means CFF, and what
            // remains in this list is ".ttf".
            record.format = file.ends_with(".otf") ? HostFonts::TFontFormat::kCff
                                                   : HostFonts::TFontFormat::kTrueType;
            // A new typeface for each file in each iteration, so no opened font or computed metric
            // held by the object carries over to the next round.
            TempRef<TPX::XWinTypeFace> face;
            face.Attach(TPX::CreateTypeFace(1, record, nullptr));
            try {
                TPX::TFontLineMetrics m;
                face->GetMetrics(12, 0, &m);
                sum += m.lineHeight + m.emWidth + m.figureWidth;
            } catch (CException* e) {
                e->Release();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
    state.counters["faces"] = double(files.size());
}
BENCHMARK(BM_TypeFaceLineMetrics)->Unit(benchmark::kMillisecond);

void BM_FreeTypeNewFace(benchmark::State& state) {
    // One library serves the whole run; its start-up is not part of the timed loop.
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    const auto& files = FontFiles();
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& file : files) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
                // FreeType gives the descender as a negative number for parts below the baseline,
                // so subtracting it adds the depth: 1900 and -480 give 2380. The values are in
                // font units, as no size has been set.
                sum += face->ascender - face->descender + face->height;
                FT_Done_Face(face);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeNewFace)->Unit(benchmark::kMillisecond);

// A typeface with a full name only.
class XNamed final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontAccess>> {
public:
    // Takes an atom, not text. The atom has meaning only in the table that made it, so the same
    // table must be handed to the sort.
    explicit XNamed(uint32_t full) : fullName(full) {}
    // This and the other names below answer 0 for all faces, so the full name is the one thing
    // that tells two of them apart.
    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return 0; }
    uint32_t FullNameAtom() override { return fullName; }
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t, int32_t) override { return 0; }

private:
    uint32_t fullName;
};

std::vector<std::u16string> Names(size_t n) {
    // The fixed seed makes both sort benchmarks work on the same names for the same n, and a
    // shorter list is the beginning of a longer one.
    std::mt19937 random(7);
    std::vector<std::u16string> names;
    for (size_t i = 0; i < n; ++i) {
        // The shared beginning makes each comparison of two names pass five equal characters
        // before it can find a difference.
        std::u16string name = u"Font ";
        for (int k = 0; k < 10; ++k)
            name += char16_t(u'a' + random() % 26);
        names.push_back(name);
    }
    return names;
}

void BM_SortByFullName(benchmark::State& state) {
    StartBenchKernel();
    auto* atoms = new Sorvex::XStringAtoms;
    // Owns one reference to each face, given back after the loop.
    std::vector<XNamed*> faces;
    for (const std::u16string& name : Names(size_t(state.range(0)))) {
        const CStr text(name.c_str());
        // Atoms are made ahead of the timing, so the loop measures sorting and what the sort does
        // to look names up, not the filling of the table.
        faces.push_back(new XNamed(atoms->Atomize(&text)));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each round needs the unsorted order again; otherwise later
        // rounds would measure sorted input. The pointers are borrowed from faces, and the copying
        // is kept out of the timing.
        std::vector<TPX::IFontAccess*> order(faces.begin(), faces.end());
        state.ResumeTiming();
        TPX::SortByFullName(order, atoms);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // Released once no copy of the pointers is in use any more; the atom table goes last.
    for (XNamed* f : faces)
        f->Release();
    atoms->Release();
}
BENCHMARK(BM_SortByFullName)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StdSortPlainStrings(benchmark::State& state) {
    const std::vector<std::u16string> names = Names(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Copies the strings themselves, so the timed sort moves and compares text directly,
        // without atoms or virtual calls.
        std::vector<std::u16string> order = names;
        state.ResumeTiming();
        // Compares by UTF-16 code unit, with no regard to language or case.
        std::sort(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StdSortPlainStrings)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
