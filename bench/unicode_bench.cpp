// Speed of the Unicode service's stream conversions and normalisation, each beside its peer:
// ICU's own one-call conversion (ucnv_convert / ucnv_toUChars) and normaliser over the same
// bytes held in memory. Throughput in bytes per second of input.
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <string>
#include <vector>

namespace {

// The interface is asked for once and the answer kept, including a null one, so a failed load is
// not tried again. The benchmarks that use the service test for null before they start.
Sorvex::IUnicodeConversion* Service() {
    static Sorvex::IUnicodeConversion* service =
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>();
    return service;
}

// The first benchmark argument is an index into this list, and Sizes passes 0 to 2, so a new entry
// needs a new index there.
const char* const kEncodings[] = {"windows-1252", "UTF-8", "Shift_JIS"};

// Text of the size in the encoding: Latin prose for windows-1252, mixed Japanese otherwise.
std::string TextOf(const char* encoding, int64_t size) {
    const std::u16string piece =
        std::string(encoding) == "windows-1252"
            ? u"Gr\u00FC\u00DFe aus K\u00F6ln, 12 \u20AC pro St\u00FCck. "
            : u"Vorlano \u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 12 ";
    std::u16string units;
    // The loop counts UTF-16 units against a size in bytes. That is enough, as each unit of these
    // texts gives at least one byte: the 20 units of the Japanese piece make 28 bytes in Shift_JIS
    // and 36 in UTF-8.
    while (units.size() < static_cast<size_t>(size))
        units += piece;
    UErrorCode status = U_ZERO_ERROR;
    // Three bytes per unit is the most that UTF-8 needs for the characters used, and the other two
    // encodings need less.
    std::string bytes(units.size() * 3, '\0');
    const int32_t n =
        ucnv_convert(encoding, "UTF-16LE", bytes.data(), static_cast<int32_t>(bytes.size()),
                     reinterpret_cast<const char*>(units.data()),
                     static_cast<int32_t>(units.size() * 2), &status);
    // Cuts the text down to the wanted size. For 64 KB of UTF-8, 3277 pieces give 117972 bytes, of
    // which 65536 are kept.
    bytes.resize(static_cast<size_t>(std::min<int64_t>(n, size)));
    return bytes;
}

TempRef<TTempStream> StreamOf(const std::string& bytes) {
    TempRef<TTempStream> s(new TTempStream());
    s->Write(static_cast<int32_t>(bytes.size()), bytes.data());
    return s;
}

void BM_ConvertStream(benchmark::State& state) {
    if (!Service()) return state.SkipWithError("the ICU module cannot be loaded");
    const char* encoding = kEncodings[state.range(0)];
    const std::string bytes = TextOf(encoding, state.range(1));
    // The input stream is filled once and used again by all iterations, so the loop times the
    // conversion and the making and release of its output.
    TempRef<TTempStream> in(StreamOf(bytes));
    const CStr from(encoding), to("UTF-16");
    for (auto _ : state) {
        TempRef<TTempStream> out(Service()->ConvertStream(in.Get(), &from, &to));
        benchmark::DoNotOptimize(out.Get());
    }
    state.SetLabel(encoding);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_StreamToString(benchmark::State& state) {
    if (!Service()) return state.SkipWithError("the ICU module cannot be loaded");
    const char* encoding = kEncodings[state.range(0)];
    const std::string bytes = TextOf(encoding, state.range(1));
    TempRef<TTempStream> in(StreamOf(bytes));
    const CStr name(encoding);
    for (auto _ : state) {
        // The string is released at the end of each iteration, so its allocation and freeing count
        // in the time.
        TempRef<CStr> text(Service()->StreamToString(in.Get(), &name));
        benchmark::DoNotOptimize(text.Get());
    }
    state.SetLabel(encoding);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// The peer: the library decoding the same bytes from memory into memory in one call.
void BM_LibraryToUChars(benchmark::State& state) {
    const char* encoding = kEncodings[state.range(0)];
    const std::string bytes = TextOf(encoding, state.range(1));
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding, &status);
    // None of the three encodings yields more than one UTF-16 unit per input byte, so this is room
    // enough, with one unit over for the closing zero.
    std::vector<UChar> units(bytes.size() + 1);
    for (auto _ : state) {
        // ICU calls do nothing when the status they are given already holds an error, so it is
        // cleared each time. Otherwise one failure would leave the later iterations measuring
        // nothing.
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_toUChars(converter, units.data(),
                                               static_cast<int32_t>(units.size()), bytes.data(),
                                               static_cast<int32_t>(bytes.size()), &status));
    }
    ucnv_close(converter);
    state.SetLabel(encoding);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// Text with work for the composing normaliser: e and U+0301 become U+00E9, and the jamo U+1100 and
// U+1161 become the syllable U+AC00. A piece of 23 units composes to 19. Whole pieces are added,
// so the text may run a little past the wanted length.
std::u16string Decomposed(size_t units) {
    std::u16string text;
    while (text.size() < units)
        text += u"Cafe\u0301 a\u0300 la cre\u0300me, \u1100\u1161 ";
    return text;
}

void BM_NormalizeString(benchmark::State& state) {
    if (!Service()) return state.SkipWithError("the ICU module cannot be loaded");
    // The argument is a size in bytes and a unit takes two, so 1 << 20 asks for 524288 units.
    const std::u16string units = Decomposed(static_cast<size_t>(state.range(0)) / 2);
    TempRef<CStr> text(
        CStr::Create(units.data(), static_cast<int32_t>(units.size() * 2), kStrEncodingUTF16));
    for (auto _ : state) {
        TempRef<CStr> composed(Service()->NormalizeString(text.Get(), kNormalizeCompose));
        benchmark::DoNotOptimize(composed.Get());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The peer: the library's normaliser from memory into memory.
void BM_LibraryNormalize(benchmark::State& state) {
    const std::u16string units = Decomposed(static_cast<size_t>(state.range(0)) / 2);
    UErrorCode status = U_ZERO_ERROR;
    // This is ICU's shared instance, which the caller must not close.
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    // Composing makes this text shorter, so a buffer of the input's length is enough, with a unit
    // to spare for the closing zero.
    std::vector<UChar> out(units.size() + 1);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(unorm2_normalize(nfc, reinterpret_cast<const UChar*>(units.data()),
                                                  static_cast<int32_t>(units.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &status));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Nine runs for each benchmark: three encodings by 64 KB, 1 MB and 16 MB. The order of the pair
// matters, since the benchmarks read the encoding from range(0) and the size from range(1).
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t encoding : {0, 1, 2})
        for (int64_t size : {64 << 10, 1 << 20, 16 << 20})
            b->Args({encoding, size});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ConvertStream)->Apply(Sizes);
BENCHMARK(BM_StreamToString)->Apply(Sizes);
BENCHMARK(BM_LibraryToUChars)->Apply(Sizes);
// The normalising runs take a single argument, so here range(0) is the size and not an encoding
// index.
BENCHMARK(BM_NormalizeString)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryNormalize)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
