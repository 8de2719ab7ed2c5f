// Speed of the program's character tables and built-in encodings, each beside a plain-C++ peer:
// the break finders and byte-table lookups over 1 MB of Latin, Greek and CJK text (peer: a flat
// class array of all 65536 characters and a pairwise break at a change of class), the built-in
// Shift_JIS table decoding 64 KB, 1 MB and 16 MB (peer: the C library's iconv), and plain-text
// import of UTF-8 text of those sizes (peer: a direct UTF-8 decoder with the same line-end
// rules), and comparison of words through the sorting table (peer: strcmp). Throughput in
// bytes per second of input.
#include "core/kernel/class_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "text/unicode/break_finder.h"
#include "text/text_access/plain_text_access.h"
#include "text/encodings/script_manager.h"
#include "text/encodings/script_translator.h"
#include "text/unicode/unicode_table.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program's resources for the whole run.
struct TWorld {
    // The class list, the converter table and the UI language are set up before the list of
    // resource domains is made.
    TWorld() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    }
    // Held by pointer so that it can be made at the end of the constructor. A plain member would
    // be constructed before the first statement of the body ran.
    std::unique_ptr<TTestDomainList> domains;
};

// Most callers ignore the result and call this for its effect: the first call sets up the
// resources, later ones just return. It stands ahead of the timed loops.
TWorld& World() {
    static TWorld world;
    return world;
}

// The index is the script number passed as a benchmark argument and must match kScriptNames below.
// ShiftJISText also takes entry 2 by its number, so the order is fixed.
const char16_t* const kPieces[] = {
    u"The quick brown fox jumps over the lazy dog, and then it rests. ",
    u"\u0397 \u03B3\u03C1\u03AE\u03B3\u03BF\u03C1\u03B7 \u03BA\u03B1\u03C6\u03AD "
    u"\u03B1\u03BB\u03B5\u03C0\u03BF\u03CD \u03C0\u03B7\u03B4\u03AC\u03B5\u03B9. ",
    u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u306F\u3001\u6F22\u5B57\u3068\u4EEE\u540D"
    u"\u3067\u66F8\u304B\u308C\u307E\u3059\u3002",
};
const char* const kScriptNames[] = {"Latin", "Greek", "CJK"};

// `bytes` of UTF-16 text made of the script's piece.
std::u16string TextOf(int script, size_t bytes) {
    std::u16string text;
    const std::u16string piece = kPieces[script];
    while (text.size() * 2 < bytes)
        text += piece;
    // Cuts to the exact length, 524288 units for a megabyte. The pieces hold no surrogate pairs,
    // so the cut cannot split a character.
    text.resize(bytes / 2);
    return text;
}

constexpr size_t kMegabyte = 1 << 20;

void FindBreaks(benchmark::State& state) {
    World();
    // The second argument picks the finder: 0 for line breaks, anything else for word breaks.
    const bool words = state.range(1) != 0;
    const TUniBreakFinder* finder =
        words ? CScriptManager::GetWordBreakFinder() : CScriptManager::GetLineBreakFinder();
    if (!finder) {
        state.SkipWithError("no break finder");
        return;
    }
    const std::u16string text = TextOf(static_cast<int>(state.range(0)), kMegabyte);
    const int32_t n = static_cast<int32_t>(text.size());
    for (auto _ : state) {
        int32_t pieces = 0;
        for (int32_t at = 0; at < n; ++pieces) {
            int32_t out = 0;
            // The finder sees the text from the current position on, and its answer is an offset
            // from there, so it is added to the position.
            finder->FindBreak(text.data() + at, n - at, &out);
            // An answer of 0 would leave the position where it is and the loop would not end, so
            // the step is at least one unit.
            at += out > 0 ? out : 1;
        }
        benchmark::DoNotOptimize(pieces);
    }
    // n counts units of two bytes, hence the doubling.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * 2);
    state.SetLabel(std::string(kScriptNames[state.range(0)]) + (words ? " words" : " lines"));
}

// The peer: every character's class from a flat array, a break wherever the class changes.
void FindBreaksPeer(benchmark::State& state) {
    World();
    const TUniBreakFinder* finder = CScriptManager::GetWordBreakFinder();
    if (!finder) {
        state.SkipWithError("no break finder");
        return;
    }
    // One byte for each of the 65536 values of a UTF-16 unit, filled from the finder's own classes
    // before timing, so both runs classify characters alike.
    std::vector<uint8_t> flat(0x10000);
    // The counter is wider than a character on purpose: a 16-bit one would wrap from 0xFFFF to 0
    // and never reach the limit.
    for (uint32_t c = 0; c < 0x10000; ++c)
        flat[c] = finder->ClassOf(static_cast<char16_t>(c));
    const std::u16string text = TextOf(static_cast<int>(state.range(0)), kMegabyte);
    for (auto _ : state) {
        int32_t pieces = 0;
        // A start value that differs from the first character's class makes that character open
        // the first piece.
        uint8_t previous = 0xFF;
        for (char16_t c : text) {
            const uint8_t k = flat[c];
            // Adds 1 when the class changes and 0 when not, without a branch. Classes 1, 1, 2, 1
            // count as three pieces.
            pieces += k != previous;
            previous = k;
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
    state.SetLabel(kScriptNames[state.range(0)]);
}

void ByteAt(benchmark::State& state) {
    World();
    const TUnicodeTable* types = CScriptManager::GetCharTyper();
    if (!types) {
        state.SkipWithError("no character types");
        return;
    }
    const std::u16string text = TextOf(static_cast<int>(state.range(0)), kMegabyte);
    for (auto _ : state) {
        uint32_t sum = 0;
        // The sum gives each lookup a use, so the compiler cannot remove the loop.
        for (char16_t c : text)
            sum += types->ByteAt(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
    state.SetLabel(kScriptNames[state.range(0)]);
}

void ByteAtPeer(benchmark::State& state) {
    World();
    const TUnicodeTable* types = CScriptManager::GetCharTyper();
    if (!types) {
        state.SkipWithError("no character types");
        return;
    }
    // The same table values copied into a flat array before timing, so the difference between the
    // two runs is the cost of the lookup itself.
    std::vector<uint8_t> flat(0x10000);
    for (uint32_t c = 0; c < 0x10000; ++c)
        flat[c] = types->ByteAt(static_cast<char16_t>(c));
    const std::u16string text = TextOf(static_cast<int>(state.range(0)), kMegabyte);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (char16_t c : text)
            sum += flat[c];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
    state.SetLabel(kScriptNames[state.range(0)]);
}

// Japanese text in code page 932, of about `bytes` bytes.
std::vector<uint8_t> ShiftJISText(size_t bytes) {
    // Gives an empty vector when there is no translator, which the callers test for. Otherwise the
    // text is made of whole encoded pieces, so it can be slightly longer than asked.
    Sorvex::IScriptTranslator* t = CScriptManager::MakeScriptTranslator(0x301, false);
    std::vector<uint8_t> out;
    if (!t) return out;
    // The ASCII tail mixes one-byte characters with the two-byte ones. The piece has 28 units, 20
    // Japanese and 8 ASCII, which make 20 * 2 + 8 = 48 bytes.
    const std::u16string piece = std::u16string(kPieces[2]) + u"ABC 123 ";
    std::vector<uint8_t> encoded(piece.size() * 2);
    int32_t missing = 0;
    // The buffer starts at two bytes per unit, the most this code page takes, and is then cut to
    // the number of bytes the translator returns. For 64 KB, 1366 copies of the 48 bytes give
    // 65568.
    encoded.resize(static_cast<size_t>(t->TranslateFromUnicode(
        piece.data(), encoded.data(), static_cast<int32_t>(piece.size()), &missing)));
    while (out.size() < bytes)
        out.insert(out.end(), encoded.begin(), encoded.end());
    return out;
}

void DecodeShiftJIS(benchmark::State& state) {
    World();
    Sorvex::IScriptTranslator* t = CScriptManager::MakeScriptTranslator(0x301, false);
    const std::vector<uint8_t> bytes = ShiftJISText(static_cast<size_t>(state.range(0)));
    if (!t || bytes.empty()) {
        state.SkipWithError("no Shift_JIS table");
        return;
    }
    // A character takes one or two bytes and gives one unit here, so a unit per byte is always
    // enough.
    std::vector<char16_t> units(bytes.size());
    for (auto _ : state) {
        int32_t used = 0;
        benchmark::DoNotOptimize(t->TranslateToUnicode(0, bytes.data(), units.data(),
                                                       static_cast<int32_t>(bytes.size()), &used));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void DecodeShiftJISPeer(benchmark::State& state) {
    World();
    const std::vector<uint8_t> bytes = ShiftJISText(static_cast<size_t>(state.range(0)));
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    if (bytes.empty() || cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("no Shift_JIS table or converter");
        return;
    }
    // The input is copied to a char vector because iconv takes pointers to non-const char. The
    // output has two bytes for each input byte, and some to spare.
    std::vector<char> in(bytes.begin(), bytes.end()), out(bytes.size() * 2 + 16);
    for (auto _ : state) {
        // A call with null buffers puts the converter back in its initial state, so iterations do
        // not affect each other.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv moves these pointers and lowers the counts as it works, so they are set again for
        // each iteration. Left alone, the second call would find no input.
        char* ip = in.data();
        size_t il = in.size();
        char* op = out.data();
        size_t ol = out.size();
        iconv(cd, &ip, &il, &op, &ol);
        benchmark::DoNotOptimize(op);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

// UTF-8 text of about `bytes` bytes in lines that end with CR LF.
std::string PlainText(size_t bytes) {
    // The literal is split after \x9F because the e that follows is a hexadecimal digit and would
    // be read as part of the escape.
    const std::string line = "Plain text, gr\xC3\xBC\xC3\x9F"
                             "e and \xE6\x97\xA5\xE6\x9C\xAC, line by line.\r\n";
    std::string text;
    while (text.size() < bytes)
        text += line;
    // Keeps whole lines, so the text cannot end inside a character or between CR and LF. A line
    // has 47 bytes, so 65536 is cut by 18 to 65518, or 1394 lines.
    text.resize(bytes - bytes % line.size());
    return text;
}

void PlainTextImport(benchmark::State& state) {
    World();
    const std::string text = PlainText(static_cast<size_t>(state.range(0)));
    TempRef<CStr> name(CStr::Create("UTF-8"));
    std::vector<char16_t> buffer(kPlainTextChunkUnits + 16);
    for (auto _ : state) {
        // Reading uses up the source, so the stream and the access are made anew for each
        // iteration and their set-up is timed. The stream is made over the string's bytes, which
        // outlive the loop.
        TempRef<TPtrStream> source(new TPtrStream(text.data(), static_cast<int32_t>(text.size())));
        TempRef<XPlainTextAccess> access(new XPlainTextAccess(source.Get(), name.Get()));
        int64_t units = 0;
        // Goes on until no run is left and adds up the units that GetCharacters reports, with the
        // same buffer filled again each time.
        while (access->NextRun())
            units += access->GetCharacters(buffer.data(), static_cast<int32_t>(buffer.size()));
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

// The peer: UTF-8 decoded in one loop, CR LF and LF made one CR.
void PlainTextImportPeer(benchmark::State& state) {
    const std::string text = PlainText(static_cast<size_t>(state.range(0)));
    // Each unit written uses at least one byte of input, so a unit per byte is enough.
    std::vector<char16_t> out(text.size());
    for (auto _ : state) {
        size_t n = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            uint32_t c = *p++;
            // The three-byte case is tested first, since its lead bytes also pass the test for
            // two. E6 97 A5 gives 0x6000 | 0x5C0 | 0x25 = 0x65E5. The length tests keep the reads
            // inside the text.
            if (c >= 0xE0 && end - p >= 2) {
                c = (c & 0x0F) << 12 | (p[0] & 0x3Fu) << 6 | (p[1] & 0x3Fu);
                p += 2;
            } else if (c >= 0xC0 && end - p >= 1) {
                // C3 BC gives 0xC0 | 0x3C = 0xFC.
                c = (c & 0x1F) << 6 | (p[0] & 0x3Fu);
                p += 1;
            }
            // At CR LF the LF is stepped over and the CR itself is written. An LF alone becomes CR
            // in the next line, so either line end gives one unit.
            if (c == '\r' && p < end && *p == '\n') ++p;
            out[n++] = static_cast<char16_t>(c == '\n' ? '\r' : c);
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

// Comparing words of 8-bit text as string lists sort them: through the script manager, with
// the sorting table of the program's resources (the peer: the bytes by memcmp).
const char* const kWords[] = {"apple",    "Apple", "caf\xE9", "cafe",  "zebra",  "Zoo",
                              "na\xEFve", "naive", "\xC6gir", "aegis", "l\xB7l", "lima"};
// Taken from the array, so words can be added freely. The 12 words give 144 comparisons per
// iteration, as each is compared with all of them, itself included, in both orders.
constexpr int kWordCount = static_cast<int>(sizeof kWords / sizeof kWords[0]);

void CompareWords(benchmark::State& state) {
    World();
    // Tested before the loop, so that a run without the sorting table is reported as an error and
    // not timed.
    if (!CScriptManager::GetSortingTable()) {
        state.SkipWithError("no sorting table");
        return;
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kWordCount; ++i)
            for (int j = 0; j < kWordCount; ++j)
                sum += gScriptMngr->Compare(
                    reinterpret_cast<const uint8_t*>(kWords[i]),
                    static_cast<int32_t>(std::strlen(kWords[i])), kEncodingWinLatin1,
                    reinterpret_cast<const uint8_t*>(kWords[j]),
                    static_cast<int32_t>(std::strlen(kWords[j])), kEncodingWinLatin1, 0);
        benchmark::DoNotOptimize(sum);
    }
    // Counts comparisons, not bytes, so the rate is in pairs of words per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWordCount * kWordCount);
}

void CompareWordsPeer(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kWordCount; ++i)
            for (int j = 0; j < kWordCount; ++j)
                sum += static_cast<uint32_t>(std::strcmp(kWords[i], kWords[j]) + 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWordCount * kWordCount);
}

// Six runs: each of the three scripts with line breaks (0) and with word breaks (1).
void Scripts(benchmark::internal::Benchmark* b) {
    for (int script = 0; script < 3; ++script)
        for (int words = 0; words < 2; ++words)
            b->Args({script, words});
}

} // namespace

BENCHMARK(FindBreaks)->Apply(Scripts);
// The peer has one rule for breaks, so it takes the script alone and no second argument.
BENCHMARK(FindBreaksPeer)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(ByteAt)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(ByteAtPeer)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(DecodeShiftJIS)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(DecodeShiftJISPeer)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(PlainTextImport)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(CompareWords);
BENCHMARK(CompareWordsPeer);
BENCHMARK(PlainTextImportPeer)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
