// A 10 MB hex-coded picture (lines of 128 digits, as word processors write them) decoded through
// the hex picture stream's buffered reads, beside its plain peer in this program: a loop that
// turns the same text into bytes with a table. Python's binascii.unhexlify of the same data is
// bench/rtf_hex_unhexlify.py.
#include "core/kernel/ptr_stream.h"
#include "extensions/rtfio/hex_sub_stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Both benchmarks decode one shared, generated text into a buffer of kPictureBytes and report an
// error when the decoded count differs. Throughput counts the characters of the text, line ends
// included, so the two rates compare directly.
constexpr size_t kPictureBytes = 5 * 1024 * 1024; // 10 MB of digits

std::string HexText() {
    std::string text;
    // Two digits per byte plus a two-character line end per 64 bytes: 10,485,760 + 163,840 =
    // 10,649,600 characters.
    text.reserve(kPictureBytes * 2 + kPictureBytes / 32);
    uint32_t x = 12345;
    for (size_t i = 0; i < kPictureBytes; ++i) {
        // The fixed seed and wrapping unsigned arithmetic give the same digits on every run.
        x = x * 1103515245u + 12345u;
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", (x >> 16) & 0xFF);
        text += pair;
        if (i % 64 == 63) text += "\r\n";
    }
    return text;
}

const std::string& Text() {
    // Built on the first call, which both benchmarks make before their timed loops.
    static const std::string text = HexText();
    return text;
}

void BM_HexSubStream(benchmark::State& state) {
    const std::string& text = Text();
    std::vector<uint8_t> out(kPictureBytes);
    const auto block = int32_t(state.range(0));
    for (auto _ : state) {
        TPtrStream source(text.data(), int32_t(text.size()));
        CHexSubStream hex(&source, false, true, 0, int32_t(text.size()));
        int32_t total = 0;
        // The request is not cut to the room left, so the buffer suffices only while the text
        // holds exactly kPictureBytes digit pairs.
        for (int32_t n; (n = hex.ReadMax(block, out.data() + total)) > 0;)
            total += n;
        if (size_t(total) != kPictureBytes) state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_HexPlainPeer(benchmark::State& state) {
    const std::string& text = Text();
    int8_t value[256];
    // -1 marks a character that is no hex digit.
    for (int i = 0; i < 256; ++i)
        value[i] = -1;
    for (int i = 0; i < 10; ++i)
        value['0' + i] = int8_t(i);
    for (int i = 0; i < 6; ++i)
        value['a' + i] = value['A' + i] = int8_t(10 + i);
    std::vector<uint8_t> out(kPictureBytes);
    for (auto _ : state) {
        size_t n = 0;
        // A pair needs two characters, so the final line feed is left unread.
        for (size_t i = 0; i + 1 < text.size();) {
            const auto c = uint8_t(text[i]);
            if (c == ' ' || c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            const int high = value[c], low = value[uint8_t(text[i + 1])];
            // Stopping early leaves n short, which the check after the loop reports.
            if (high < 0 || low < 0) break;
            // For example, "a7" gives 10 * 16 + 7 = 167.
            out[n++] = uint8_t(high * 16 + low);
            i += 2;
        }
        if (n != kPictureBytes) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The argument is the block size asked of each read: 4 KB, then 1 MB.
BENCHMARK(BM_HexSubStream)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexPlainPeer)->Unit(benchmark::kMillisecond);

} // namespace
