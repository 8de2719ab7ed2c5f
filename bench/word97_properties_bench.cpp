// Applying Word 97 modifier lists of 10^3, 10^4 and 10^5 modifiers to the character and
// paragraph accumulators, beside their plain peer in this program: a loop that only decodes the
// opcodes and operand lengths of the same bytes. A list holds at most 65535 bytes, so the longer
// runs are lists of 10^4 modifiers one after another, as the pages of a long document are.
// Reading style sheets of 10^2, 10^3 and 4 × 10^3 styles.
#include "extensions/wordio97/word_char_props.h"
#include "extensions/wordio97/word_para_props.h"
#include "extensions/wordio97/word_style_sheet.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Word97;

constexpr size_t kModifiersPerList = 10000;

// Character modifiers of every operand size, as run exceptions hold them.
std::vector<uint8_t> CharacterList(size_t modifiers) {
    static const std::vector<std::vector<uint8_t>> kinds = {
        {0x35, 0x08, 0x01},       {0x43, 0x4A, 0x18, 0x00},
        {0x3E, 0x2A, 0x01},       {0x70, 0x68, 0xFF, 0x00, 0x00, 0x00},
        {0x4F, 0x4A, 0x02, 0x00}, {0x3F, 0xEA, 0x18, 0x00, 0x80}};
    std::vector<uint8_t> out;
    for (size_t i = 0; i < modifiers; ++i) {
        const auto& k = kinds[i % kinds.size()];
        out.insert(out.end(), k.begin(), k.end());
    }
    return out;
}

std::vector<uint8_t> ParagraphList(size_t modifiers) {
    static const std::vector<std::vector<uint8_t>> kinds = {
        {0x03, 0x24, 0x01},       {0x0F, 0x84, 0xD0, 0x02}, {0x12, 0x64, 0xF0, 0x00, 0x01, 0x00},
        {0x13, 0xA4, 0x78, 0x00}, {0x00, 0x46, 0x01, 0x00}, {0x23, 0x90, 0xA0, 0x05}};
    std::vector<uint8_t> out;
    for (size_t i = 0; i < modifiers; ++i) {
        const auto& k = kinds[i % kinds.size()];
        out.insert(out.end(), k.begin(), k.end());
    }
    return out;
}

// The lists of `modifiers` modifiers, none longer than kModifiersPerList.
template <typename F>
std::vector<std::vector<uint8_t>> Lists(size_t modifiers, F make) {
    std::vector<std::vector<uint8_t>> lists;
    for (size_t left = modifiers; left > 0;) {
        const size_t n = left < kModifiersPerList ? left : kModifiersPerList;
        lists.push_back(make(n));
        left -= n;
    }
    return lists;
}

void BM_CharacterModifiers(benchmark::State& state) {
    const auto lists = Lists(size_t(state.range(0)), CharacterList);
    for (auto _ : state) {
        CWordCharacterStyle style;
        for (const auto& l : lists)
            style.ApplySprms(uint16_t(l.size()), l.data(), nullptr);
        benchmark::DoNotOptimize(style.current);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParagraphModifiers(benchmark::State& state) {
    const auto lists = Lists(size_t(state.range(0)), ParagraphList);
    for (auto _ : state) {
        CWordParagraphStyle style;
        for (const auto& l : lists)
            style.ApplySprms(uint16_t(l.size()), l.data(), nullptr);
        benchmark::DoNotOptimize(style.props.pap);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: opcodes and lengths only.
void BM_PlainOpcodeLoop(benchmark::State& state) {
    static const uint8_t kSizes[8] = {1, 1, 2, 4, 2, 2, 0, 3};
    const auto lists = Lists(size_t(state.range(0)), CharacterList);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& l : lists) {
            for (size_t at = 0; at + 1 < l.size();) {
                const uint16_t opcode = uint16_t(l[at] | (l[at + 1] << 8));
                at += 2;
                size_t size = kSizes[opcode >> 13];
                if (size == 0 && at < l.size()) size = l[at++];
                sum += opcode + uint32_t(size);
                at += size;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A style sheet of paragraph styles, each based on the one before, with a name and exceptions.
std::vector<uint8_t> StyleSheet(size_t styles) {
    std::vector<uint8_t> out;
    Put16(out, 18);
    Put16(out, uint16_t(styles));
    Put16(out, 10);
    for (int i = 0; i < 7; ++i)
        Put16(out, 0);
    for (size_t i = 0; i < styles; ++i) {
        std::vector<uint8_t> std;
        Put16(std, 0);
        Put16(std, uint16_t(1 | ((i == 0 ? kIstdNil : uint16_t(i - 1)) << 4)));
        Put16(std, 2);
        Put16(std, 0);
        Put16(std, 0);
        Put16(std, 8);
        for (char16_t c : std::u16string(u"Style 01"))
            Put16(std, c);
        Put16(std, 0);
        const std::vector<uint8_t> papx = {0, 0, 0x03, 0x24, 0x01, 0x0F, 0x84, 0xD0, 0x02};
        Put16(std, uint16_t(papx.size()));
        std.insert(std.end(), papx.begin(), papx.end());
        if (std.size() % 2) std.push_back(0);
        const std::vector<uint8_t> chpx = {0x35, 0x08, 0x01, 0x43, 0x4A, 0x18, 0x00};
        Put16(std, uint16_t(chpx.size()));
        std.insert(std.end(), chpx.begin(), chpx.end());
        Put16(out, uint16_t(std.size()));
        out.insert(out.end(), std.begin(), std.end());
        if (std.size() % 2) out.push_back(0);
    }
    return out;
}

void BM_ReadStyleSheet(benchmark::State& state) {
    const std::vector<uint8_t> stsh = StyleSheet(size_t(state.range(0)));
    for (auto _ : state) {
        CWordStyleSheet sheet(stsh.data(), stsh.size(), 193, 720, 4, 0, 0);
        benchmark::DoNotOptimize(sheet.SlotCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_CharacterModifiers)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ParagraphModifiers)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_PlainOpcodeLoop)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ReadStyleSheet)->Arg(100)->Arg(1000)->Arg(4000);
