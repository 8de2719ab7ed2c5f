// The glyph-name registry: interning 10^3, 10^4 and 10^5 glyph names of a new-fonts list and
// looking each one up by its Unicode value, against a std::unordered_map<std::string, uint32_t>
// that interns the same names and looks each one up by its text; and reading the three glyph
// lists that the build writes. The registry's runs include reading the list's text; the name
// table alone interns and finds the names as the map does. The counter is names per second.
#include "bench/bench_kernel.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "extensions/TPX/glyph_names.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

uint16_t CodeOf(int64_t i) {
    return static_cast<uint16_t>(0x20 + i % 0xFFC0);
}

std::string NameOf(int64_t i) {
    return "glyph" + std::to_string(i) + ".alt";
}

// "XXXX;name;description" lines, one per name.
std::string NewFontsList(int64_t names) {
    std::string text = "# a list for the benchmark\n";
    char code[8];
    for (int64_t i = 0; i < names; ++i) {
        std::snprintf(code, sizeof code, "%04X", CodeOf(i));
        text += std::string(code) + ";" + NameOf(i) + ";A GLYPH\n";
    }
    return text;
}

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void BM_GlyphNameRegistry(benchmark::State& state) {
    StartBenchKernel();
    const std::string list = NewFontsList(state.range(0));
    for (auto _ : state) {
        TempRef<Sorvex::INameAtoms> atoms(new Sorvex::XNameAtoms);
        TPX::TGlyphNameRegistry registry(atoms.Get());
        registry.LoadNewFontsList(Bytes(list));
        uint32_t sum = 0;
        for (int64_t i = 0; i < state.range(0); ++i)
            sum += registry.GlyphNameForUnicode(CodeOf(i));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["names"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The registry's name table alone: interning the names and finding each one again by its text.
void BM_NameTable(benchmark::State& state) {
    StartBenchKernel();
    std::vector<std::string> names;
    for (int64_t i = 0; i < state.range(0); ++i)
        names.push_back(NameOf(i));
    for (auto _ : state) {
        TempRef<Sorvex::INameAtoms> atoms(new Sorvex::XNameAtoms);
        for (const std::string& name : names)
            atoms->Atomize(name);
        uint32_t sum = 0;
        for (const std::string& name : names)
            sum += atoms->Lookup(name);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["names"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StringKeyedMap(benchmark::State& state) {
    std::vector<std::string> names;
    for (int64_t i = 0; i < state.range(0); ++i)
        names.push_back(NameOf(i));
    for (auto _ : state) {
        std::unordered_map<std::string, uint32_t> atoms;
        for (const std::string& name : names)
            atoms.emplace(name, static_cast<uint32_t>(atoms.size() + 1));
        uint32_t sum = 0;
        for (const std::string& name : names)
            sum += atoms.find(name)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["names"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<uint8_t> ListFile(const char* name) {
    std::ifstream in(std::string(VORLANO_TPX_LISTS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_LoadGlyphLists(benchmark::State& state) {
    StartBenchKernel();
    const std::vector<uint8_t> agl = ListFile("Adobe_Glyph_List_2.txt");
    const std::vector<uint8_t> newFonts = ListFile("AGL_for_New_Fonts_13.txt");
    const std::vector<uint8_t> zapf = ListFile("zapfdingbats_2.txt");
    if (agl.empty() || newFonts.empty() || zapf.empty()) {
        state.SkipWithError("the glyph lists are not built");
        return;
    }
    size_t entries = 0;
    for (auto _ : state) {
        TempRef<Sorvex::INameAtoms> atoms(new Sorvex::XNameAtoms);
        TPX::TGlyphNameRegistry registry(atoms.Get());
        registry.LoadGlyphList(agl, &registry.aglCodes, &registry.aglNames);
        registry.LoadNewFontsList(newFonts);
        registry.LoadGlyphList(zapf, &registry.zapfCodes, &registry.zapfNames);
        entries = registry.aglCodes.size() + registry.newFontsCodes.size() +
                  registry.zapfCodes.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = benchmark::Counter(static_cast<double>(entries),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_GlyphNameRegistry)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_NameTable)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StringKeyedMap)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LoadGlyphLists);

} // namespace
