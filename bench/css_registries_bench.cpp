// Registering 10^5 formats in the web export's CSS class registries (paragraphs, character
// differences, table cells, opacities, colour images), every format new and then every one met
// again, beside a plain std::unordered_map from each format's text key to its number.
#include "extensions/ZHQ/writer/css_registries.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The indent, size and colour act as digits of i in a mixed base, so no two numbers give the same
// paragraph. For i = 10000 the indent is 9, the size 8 + 39 = 47 and the colour part 1, since
// 10000 = 6208 + 39 * 97 + 9. The alignment only adds variety.
THTMLParaFormat Paragraph(int64_t i) {
    THTMLParaFormat f;
    f.alignment = static_cast<int32_t>(i % 6);
    f.leftIndent = static_cast<int16_t>(i % 97);
    f.base.name = u"Liberation Serif";
    f.base.size = static_cast<int16_t>(8 + (i / 97) % 64);
    f.base.color = 0xFF000000u | static_cast<uint32_t>(i / (97 * 64));
    return f;
}

// Size and colour together hold i: 1234 gives size 34 and colour part 6. The mask names just the
// two fields filled in here.
THTMLCharDifference Character(int64_t i) {
    THTMLCharDifference d;
    d.format.size = static_cast<int16_t>(i % 200);
    d.format.color = 0xFF000000u | static_cast<uint32_t>(i / 200);
    d.mask = kCharDiffSize | kCharDiffColor;
    return d;
}

THTMLBoxFormat Cell(int64_t i) {
    THTMLBoxFormat b;
    // The background alone makes the cell unique, as long as i stays below 2^24 and does not run
    // into the alpha byte.
    b.background = 0xFF000000u | static_cast<uint32_t>(i);
    b.borders[kBoxLeft] = {0xFF000000u, static_cast<int16_t>(1 + i % 3), kBorderLineKind1};
    return b;
}

// The same formats as text keys in a plain hash map: the peer.
std::string ParagraphKey(const THTMLParaFormat& f) {
    // The commas keep neighbouring numbers apart, so that 1 and 23 do not make the same key as 12
    // and 3. The font name is narrowed unit by unit, which loses nothing for the ASCII name used
    // here.
    return std::to_string(f.alignment) + ',' + std::to_string(f.firstLineIndent) + ',' +
           std::to_string(f.leftIndent) + ',' + std::to_string(f.rightIndent) + ',' +
           std::string(f.base.name.begin(), f.base.name.end()) + ',' + std::to_string(f.base.size) +
           ',' + std::to_string(f.base.color);
}

void BM_RegisterParagraphs(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<THTMLParaFormat> formats;
    for (int64_t i = 0; i < n; ++i)
        formats.push_back(Paragraph(i));
    for (auto _ : state) {
        // Each iteration starts from empty registries, so that pass 0 meets new formats and pass 1
        // meets them again. The clearing is part of the measured time.
        THTMLClassRegistries::Clear();
        for (int pass = 0; pass < 2; ++pass)
            for (const THTMLParaFormat& f : formats)
                benchmark::DoNotOptimize(THTMLClassRegistries::ParagraphClassName(f));
    }
    // Looks at what the last iteration left. A count below n means two formats shared a class, and
    // one above n would mean the second pass added classes again.
    if (THTMLClassRegistries::ParagraphClasses().size() != static_cast<size_t>(n))
        state.SkipWithError("formats were merged");
    // The registries are reached through the class and outlive this function, so they are emptied
    // here before other benchmarks run.
    THTMLClassRegistries::Clear();
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_PlainMapParagraphs(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<THTMLParaFormat> formats;
    for (int64_t i = 0; i < n; ++i)
        formats.push_back(Paragraph(i));
    for (auto _ : state) {
        // Built and destroyed within the iteration, which is the map's counterpart to clearing the
        // registries.
        std::unordered_map<std::string, size_t> names;
        for (int pass = 0; pass < 2; ++pass)
            for (const THTMLParaFormat& f : formats) {
                // The size is taken before the insertion, so new keys are numbered 0, 1, 2 and so
                // on. A key already present keeps its first number.
                auto [at, added] = names.emplace(ParagraphKey(f), names.size());
                benchmark::DoNotOptimize("para_" + std::to_string(at->second));
            }
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

// Makes four registrations for each i and pass, hence the factor 4 in the item count. The formats
// are built inside the timed loop, here and in the peer alike, so that cost is in both figures.
void BM_RegisterCharactersCellsOpacitiesColours(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        THTMLClassRegistries::Clear();
        for (int pass = 0; pass < 2; ++pass)
            for (int64_t i = 0; i < n; ++i) {
                benchmark::DoNotOptimize(THTMLClassRegistries::CharacterClassName(Character(i)));
                std::string name, colour;
                THTMLClassRegistries::CellClassName(Cell(i), &name, &colour);
                // Only 1000 different opacities occur, from 0 to 0.999, so they start repeating
                // within the first pass once i reaches 1000.
                benchmark::DoNotOptimize(
                    THTMLClassRegistries::OpacityClassName(static_cast<double>(i % 1000) / 1000));
                THTMLClassRegistries::RegisterColorImage(0x80000000u | static_cast<uint32_t>(i),
                                                         &name, &colour);
            }
    }
    THTMLClassRegistries::Clear();
    state.SetItemsProcessed(state.iterations() * 2 * n * 4);
}

void BM_PlainMapCharactersCellsOpacitiesColours(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::unordered_map<std::string, size_t> characters, cells, opacities, colours;
        auto name = [](std::unordered_map<std::string, size_t>& map, std::string key) {
            return map.emplace(std::move(key), map.size()).first->second;
        };
        for (int pass = 0; pass < 2; ++pass)
            for (int64_t i = 0; i < n; ++i) {
                const THTMLCharDifference d = Character(i);
                benchmark::DoNotOptimize(name(characters, std::to_string(d.format.size) + ',' +
                                                              std::to_string(d.format.color)));
                const THTMLBoxFormat b = Cell(i);
                benchmark::DoNotOptimize(name(cells, std::to_string(b.background) + ',' +
                                                         std::to_string(b.borders[0].width)));
                // Keys the opacity by whole hundredths: i = 257 stands for 0.257 and gives key 25,
                // so this map ends with at most 100 entries.
                benchmark::DoNotOptimize(name(opacities, std::to_string((i % 1000) / 10)));
                benchmark::DoNotOptimize(name(colours, std::to_string(0x80000000u | i)));
            }
    }
    state.SetItemsProcessed(state.iterations() * 2 * n * 4);
}

} // namespace

BENCHMARK(BM_RegisterParagraphs)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMapParagraphs)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterCharactersCellsOpacitiesColours)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMapCharactersCellsOpacitiesColours)->Arg(100000)->Unit(benchmark::kMillisecond);
