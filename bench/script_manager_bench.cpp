// Speed of the script manager's translations and character services, each beside a plain-C++
// peer: 1 MB of Windows Western and of code page 932 text translated both ways through the
// encoding's translator (peer: the C library's iconv on the same bytes), and CharType and
// HashValue per character over mixed Latin, Greek and CJK text (peers: a flat array of 65536
// types, and an exclusive or of the units). Throughput in bytes (translation) or characters
// (character services) per second.
#include "core/kernel/class_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/type_registry.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "text/encodings/script_manager.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Times the script manager and its peers over input that is built before each timed loop. Each
// benchmark first calls World(), which starts the class list, converters and domain list once for
// the process. For translation, BytesOf encodes a repeated sample, and Decode, Encode and Iconv
// all start from those bytes and report encoded bytes per second, so their rates compare directly.
// The character benchmarks share MixedText in the same way and count UTF-16 units.
struct TWorld {
    TWorld() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    }
    // A destructor's body runs before the members are destroyed, so the tables are freed while the
    // domain list still exists.
    ~TWorld() { CScriptManager::FreeTables(); }
    std::unique_ptr<TTestDomainList> domains;
};

TWorld& World() {
    // Built on the first call and kept until the program exits; callers invoke World() ahead of
    // their loops, so start-up is never timed.
    static TWorld world;
    return world;
}

constexpr size_t kMegabyte = 1 << 20;
// The trailing space keeps the last word apart from the first word of the next copy. One copy is
// 35 units holding seven space-separated words.
const char16_t kMixed[] =
    u"Grüße, caf\u00E9 \u20AC 12 \u0397 \u03B3\u03C1\u03AE\u03B3\u03BF\u03C1\u03B7 "
    u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3002 ";

struct TEncodingText {
    uint16_t encoding;
    const char* iconvName;
    const char16_t* piece;
};
// The benchmarks' first argument is an index into this table: 0 picks the Western row, 1 the code
// page 932 row.
const TEncodingText kTexts[] = {
    {0x200, "CP1252", u"The quick brown fox jumps over the lazy dog, caf\u00E9 \u20AC 12. "},
    {0xA280, "CP932",
     u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u306F\u3001\u6F22\u5B57\u3068\u4EEE\u540D ABC "},
};

// About a megabyte of the encoding's bytes.
std::vector<uint8_t> BytesOf(const TEncodingText& t) {
    std::u16string text;
    // The limit counts UTF-16 units, not bytes. The 56-unit Western piece is repeated 9363 times,
    // which is 524328 bytes at one byte each; the 18-unit Japanese piece is repeated 29128 times,
    // and at 31 bytes a piece makes 902968 bytes.
    while (text.size() < kMegabyte / 2)
        text += t.piece;
    // Neither code page uses more than two bytes for a character, so two per unit is enough; the
    // resize below cuts the buffer to the length the translator returned.
    std::vector<uint8_t> bytes(text.size() * 2 + 16);
    int32_t lost = 0;
    const int32_t n = CScriptManager::BuiltIn()->TranslateFromUnicode(
        t.encoding, text.data(), bytes.data(), static_cast<int32_t>(text.size()), &lost);
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

void Decode(benchmark::State& state) {
    World();
    const TEncodingText& t = kTexts[state.range(0)];
    const std::vector<uint8_t> bytes = BytesOf(t);
    // Each decoded unit uses up at least one byte, so the byte count is an upper bound for the
    // units.
    std::vector<char16_t> units(bytes.size());
    for (auto _ : state) {
        int32_t consumed = 0;
        benchmark::DoNotOptimize(CScriptManager::BuiltIn()->TranslateToUnicode(
            t.encoding, bytes.data(), units.data(), static_cast<int32_t>(bytes.size()), &consumed));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(t.iconvName);
}
BENCHMARK(Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Encode(benchmark::State& state) {
    World();
    const TEncodingText& t = kTexts[state.range(0)];
    const std::vector<uint8_t> bytes = BytesOf(t);
    std::vector<char16_t> units(bytes.size());
    int32_t consumed = 0;
    // Decoding happens once, outside the timed loop. The buffer is sized by bytes, so for two-byte
    // text only its first `count` units are filled, and `count` is what the loop must pass on.
    const int32_t count = CScriptManager::BuiltIn()->TranslateToUnicode(
        t.encoding, bytes.data(), units.data(), static_cast<int32_t>(bytes.size()), &consumed);
    std::vector<uint8_t> out(bytes.size() + 16);
    for (auto _ : state) {
        int32_t lost = 0;
        benchmark::DoNotOptimize(CScriptManager::BuiltIn()->TranslateFromUnicode(
            t.encoding, units.data(), out.data(), count, &lost));
    }
    // Counted in encoded bytes rather than units, as in Decode, so that the two directions can be
    // compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(t.iconvName);
}
BENCHMARK(Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: the C library's conversion of the same bytes, either way.
void Iconv(benchmark::State& state) {
    World();
    const TEncodingText& t = kTexts[state.range(0)];
    const bool encode = state.range(1) != 0;
    std::vector<uint8_t> bytes = BytesOf(t);
    std::vector<char16_t> units(bytes.size());
    int32_t consumed = 0;
    const int32_t count = CScriptManager::BuiltIn()->TranslateToUnicode(
        t.encoding, bytes.data(), units.data(), static_cast<int32_t>(bytes.size()), &consumed);
    // iconv_open takes the target encoding first. Naming the byte order keeps a byte order mark
    // out of the output and matches char16_t in a little-endian machine's memory.
    iconv_t cd = encode ? iconv_open(t.iconvName, "UTF-16LE") : iconv_open("UTF-16LE", t.iconvName);
    // iconv_open reports failure as -1, not as null, for example when the library lacks the code
    // page.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("no iconv");
        return;
    }
    // Decoding yields at most one two-byte unit per input byte, so twice the input is enough;
    // encoding needs less.
    std::vector<char> out(bytes.size() * 2 + 16);
    for (auto _ : state) {
        // A call with null buffers puts the descriptor back in its initial state, so no round
        // inherits shift state from the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv advances both pointers and lowers both counts, so all four are set afresh in every
        // round.
        char* in =
            encode ? reinterpret_cast<char*>(units.data()) : reinterpret_cast<char*>(bytes.data());
        size_t inLeft = encode ? static_cast<size_t>(count) * 2 : bytes.size();
        char* op = out.data();
        size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &op, &outLeft);
        benchmark::DoNotOptimize(op);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(std::string(t.iconvName) + (encode ? " encode" : " decode"));
}
BENCHMARK(Iconv)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(
    benchmark::kMillisecond);

std::u16string MixedText() {
    // Stops at the first whole copy past 65536 units: 1873 copies of 35 units, 65555 in all.
    std::u16string text;
    while (text.size() < 1 << 16)
        text += kMixed;
    return text;
}

void CharType(benchmark::State& state) {
    World();
    const std::u16string text = MixedText();
    std::vector<uint8_t> types(text.size());
    for (auto _ : state) {
        CScriptManager::CharType(text.data(), types.data(), static_cast<int32_t>(text.size()));
        benchmark::DoNotOptimize(types.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CharType);

void CharTypeFlatArray(benchmark::State& state) {
    World();
    const std::u16string text = MixedText();
    std::vector<uint8_t> flat(65536);
    // The table is filled through the one-character overload before timing starts. It has an entry
    // for every char16_t value, so the timed lookup needs no range check.
    for (size_t u = 0; u < flat.size(); ++u)
        flat[u] = static_cast<uint8_t>(CScriptManager::CharType(static_cast<char16_t>(u)));
    std::vector<uint8_t> types(text.size());
    for (auto _ : state) {
        for (size_t i = 0; i < text.size(); ++i)
            types[i] = flat[text[i]];
        benchmark::DoNotOptimize(types.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CharTypeFlatArray);

// Words of the mixed text, hashed one after another as a dictionary of names hashes them.
void HashValue(benchmark::State& state) {
    World();
    const uint16_t options = static_cast<uint16_t>(state.range(0));
    const std::u16string text = MixedText();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // HashValue takes its length in bytes, hence two per unit.
    const auto size = static_cast<int32_t>(text.size() * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(gScriptMngr->HashValue(bytes, size, kEncodingUnicode, options));
    // The hash stops at the first space: count the characters it read.
    const size_t read = text.find(u' ');
    // The first word, "Grüße,", is six units long, so each iteration counts seven characters with
    // the space, however long the buffer is.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (read + 1)));
}
BENCHMARK(HashValue)->Arg(0)->Arg(kEqualRelaxed);

void HashValueWholeWords(benchmark::State& state) {
    World();
    const uint16_t options = static_cast<uint16_t>(state.range(0));
    const std::u16string text = MixedText();
    std::vector<std::pair<size_t, size_t>> words;
    for (size_t at = 0; at < text.size();) {
        // Without a further space find returns npos, which min turns into the end of the text. The
        // first words come out as {0, 6} and {7, 4}; empty ones, between adjacent spaces, are
        // dropped.
        const size_t end = std::min(text.find(u' ', at), text.size());
        if (end > at) words.push_back({at, end - at});
        at = end + 1;
    }
    for (auto _ : state)
        for (const auto& [at, n] : words)
            benchmark::DoNotOptimize(
                gScriptMngr->HashValue(reinterpret_cast<const uint8_t*>(text.data() + at),
                                       static_cast<int32_t>(n * 2), kEncodingUnicode, options));
    // The spaces are counted although they are not hashed; HashXorPeer counts the same way, which
    // keeps the rates comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(HashValueWholeWords)->Arg(0)->Arg(kEqualRelaxed);

// The peer: an exclusive or of the units of each word.
void HashXorPeer(benchmark::State& state) {
    World();
    const std::u16string text = MixedText();
    for (auto _ : state) {
        uint16_t hash = 0, all = 0;
        for (char16_t u : text) {
            if (u == u' ') {
                // Folding each finished word into `all` makes every word's hash reach the final
                // result, so the compiler cannot drop the work.
                all ^= hash;
                hash = 0;
            } else {
                hash ^= u;
            }
        }
        benchmark::DoNotOptimize(all ^ hash);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(HashXorPeer);

} // namespace

BENCHMARK_MAIN();
