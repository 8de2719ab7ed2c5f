// Word 6/95 grpprls decoded by the character and the paragraph decoder, for 10^3, 10^4 and 10^5
// grpprls of the shapes the tests use (every operand class, tab edits, a table row, character
// toggles and sizes); beside them a plain C++ walk over the same bytes that only computes each
// opcode's operand length from a table, the least a reader of the format does. And a run's
// character record made into direct formatting of the default character style, per run.
#include "bench/bench_document.h"
#include "bench/bench_kernel.h"
#include "extensions/wordio95/word6_font_entry.h"
#include "extensions/wordio95/word6_sprms.h"
#include "extensions/wordio95/word6_style_sheet.h"
#include "text/styles/text_styles.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Word6;

const std::vector<std::vector<uint8_t>> kGrpprls = {
    // Every operand class, ending in a bold toggle.
    {83, 4, 7, 93, 1, 0, 95, 0, 0,  0x80, 20, 1, 2, 3, 4, 193, 0, 1, 2, 3, 4,  187, 1,
     2,  3, 4, 5,  6, 7, 8,  9, 10, 11,   12, 3, 2, 9, 9, 190, 3, 0, 1, 2, 85, 1},
    // Paragraph: tabs, indents, spacing, borders.
    {15,  10,   1,    100,  0,    2,    0x70, 0x08, 0x68, 0x01, 3,  0,
     17,  0x20, 0x03, 18,   0x9C, 0xFF, 20,   0x68, 0x01, 0,    0,  21,
     100, 0,    38,   0x40, 0x01, 30,   0x41, 0x02, 5,    1,    29, 0x0B},
    // A table row: three cells, one inserted, widths and shading.
    {190, 16, 0,    3,    0,   0, 0xE8, 0x03, 0xD0, 0x07, 0xB8, 0x0B, 0,    0,
     0,   0,  0,    0,    0,   0, 0,    0,    194,  1,    1,    0xF4, 0x01, 196,
     0,   2,  0x20, 0x03, 200, 0, 3,    0x34, 0x12, 183,  0x2C, 0x01},
    // Character: toggles, size, colour, underline, language.
    {85,   128,  86, 129,  99,   24,  0, 98,  6, 94, 1, 97,
     0x07, 0x04, 96, 0xE2, 0xFF, 104, 1, 106, 2, 4,  0},
};

std::vector<uint8_t> Stream(int64_t count, std::vector<uint16_t>* lengths) {
    std::vector<uint8_t> bytes;
    for (int64_t i = 0; i < count; ++i) {
        const auto& g = kGrpprls[size_t(i) % kGrpprls.size()];
        bytes.insert(bytes.end(), g.begin(), g.end());
        lengths->push_back(uint16_t(g.size()));
    }
    return bytes;
}

void ApplyGrpprls(benchmark::State& state) {
    StartBenchKernel();
    std::vector<uint16_t> lengths;
    const std::vector<uint8_t> bytes = Stream(state.range(0), &lengths);
    for (auto _ : state) {
        CWordCharacterStyle chars;
        CWordParagraphStyle paras;
        const uint8_t* at = bytes.data();
        for (uint16_t length : lengths) {
            chars.ApplyGrpprl(length, at);
            paras.ApplyGrpprl(length, at);
            at += length;
        }
        benchmark::DoNotOptimize(chars.pair.own.flags);
        benchmark::DoNotOptimize(paras.record.tap.itcMac);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: each opcode's operand length from a table, walked twice (as the two decoders do).
struct TPlainLengths {
    std::array<int8_t, 256> length;
    TPlainLengths() {
        for (int op = 0; op < 256; ++op)
            length[size_t(op)] = int8_t(SprmOperandClass(uint8_t(op)));
    }
};

size_t PlainWalk(const TPlainLengths& table, const uint8_t* bytes, uint16_t length) {
    size_t at = 0, opcodes = 0;
    while (at < length) {
        const int kind = table.length[bytes[at++]];
        size_t size = 0;
        if (kind == kSprmLenStop) break;
        if (kind == kSprmLenCount8) {
            if (at >= length) break;
            size = bytes[at++];
        } else if (kind == kSprmLenCount16) {
            if (at + 2 > length) break;
            const size_t count = size_t(bytes[at] | (bytes[at + 1] << 8));
            at += 2;
            size = count > 0 ? count - 1 : 0;
        } else if (kind > 0) {
            size = size_t(kind);
        }
        at += size;
        ++opcodes;
    }
    return opcodes;
}

void PlainOperandWalk(benchmark::State& state) {
    std::vector<uint16_t> lengths;
    const std::vector<uint8_t> bytes = Stream(state.range(0), &lengths);
    const TPlainLengths table;
    for (auto _ : state) {
        size_t opcodes = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const uint8_t* at = bytes.data();
            for (uint16_t length : lengths) {
                opcodes += PlainWalk(table, at, length);
                at += length;
            }
        }
        benchmark::DoNotOptimize(opcodes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One run's record (bold, 12 points, red, underlined) as direct formatting of the default
// character style, as the text readers ask for each run.
void MakeCharStylePerRun(benchmark::State& state) {
    StartBenchKernel();
    TBenchDocumentFile file("word6_runs.vld");
    CTextStyles* styles = file.document->TextStyles();
    CWordStyleSheet sheet(styles, file.document->DrawStyleList());
    const std::vector<Word6FontEntry> fonts;
    CWordCharacterStyle run;
    const auto& character = kGrpprls[3];
    run.ApplyGrpprl(uint16_t(character.size()), character.data());
    for (auto _ : state) {
        const int16_t index = run.MakeCharStyle(styles, &sheet, fonts, nullptr, 0, nullptr, true);
        styles->DeleteAt(index);
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(ApplyGrpprls)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainOperandWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeCharStylePerRun)->Unit(benchmark::kMicrosecond);
