// Sequential reads and writes of typed values and packed integers through a memory stream and a
// file stream, each beside its plain peer in this program (named <name>Peer): a pointer loop,
// a byte-swap loop, a hand-written packed coder, pwrite/pread of the same bytes.
#include "core/streams/file_stream.h"
#include "core/kernel/ptr_stream.h"
#include "core/streams/stream_runs.h"
#include "host/files/file_access.h"
#include "transfer/files/file_spec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Each iteration moves a fixed payload, either a megabyte or a list of packed values, and
// throughput is reported in bytes so that a stream and its peer can be compared directly. The
// stream benchmarks rewind with SetPos and then write or read everything again. The word loops are
// templates on TWay, so the way is chosen at compile time and adds no branch to the loop. In the
// memory benchmarks of plain words the argument picks the byte order; in the packed ones and those
// on a file stream or its peer, 0 writes and 1 reads data stored before timing.
constexpr int32_t kBytes = 1 << 20;
constexpr int32_t kWords = kBytes / 4;
// A megabyte is exactly 16 of these chunks, so the loops that step by kChunk never meet a partial
// one.
constexpr int32_t kChunk = 0x10000;

// Packed values of every width, as lengths and counts of stored data mix them.
std::vector<uint32_t> PackedValues() {
    std::vector<uint32_t> values;
    // The three cases give one, two and four byte codes in turn: i = 0 gives 0, i = 1 gives 0x81,
    // i = 2 gives 0x4002. The middle case peaks at 0x3F7F, still below the four-byte limit of
    // 0x4000.
    for (uint32_t i = 0; values.size() < static_cast<size_t>(kWords / 2); ++i)
        values.push_back(i % 3 == 0 ? i % 0x80 : i % 3 == 1 ? 0x80 + i % 0x3F00 : 0x4000 + i);
    return values;
}

int32_t PackedBytes(const std::vector<uint32_t>& values) {
    // The result sizes the blocks exactly, so these limits must stay the same as those in
    // PeerPack, which writes without a bounds check. The 131072 values take 305833 bytes.
    int32_t n = 0;
    for (uint32_t v : values)
        n += v < 0x80 ? 1 : v < 0x4000 ? 2 : 4;
    return n;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    std::vector<uint8_t> from(kBytes, 1), to(kBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        // Makes the compiler treat the copied memory as observed, so that it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyBaseline);

// How a loop hands its values to the stream: the stream's own operators, a run one value per
// call (the cursor kept in a local), or a run's blocks (the edge checked once for as many
// values as fit before it, one checked step across it).
enum class TWay { kOperators, kRun, kBlocks };

// The words 0, 1, 2, ...
template <TWay kWay>
void WriteWords(TStream& s) {
    if constexpr (kWay == TWay::kBlocks) {
        TStreamWriteRun run(s);
        // The header has no increment because each path advances i by what it really wrote: one
        // word, or a whole block.
        for (int32_t i = 0; i < kWords;) {
            const auto block = run.Reserve<uint32_t>(kWords - i);
            // An empty block means no whole word fits before the edge. The checked operator
            // carries one word across it, and without this step the loop would never advance.
            if (block.Count() == 0) {
                run << static_cast<uint32_t>(i++);
                continue;
            }
            // The values go on from i: with i = 100 and a block of 50 this stores 100 to 149, and
            // the next round starts at 150.
            for (int32_t k = 0; k < block.Count(); ++k)
                block.Set(k, static_cast<uint32_t>(i + k));
            i += block.Count();
        }
    } else if constexpr (kWay == TWay::kRun) {
        // The run ends with this branch, before the caller flushes or repositions the stream
        // itself.
        TStreamWriteRun run(s);
        for (uint32_t i = 0; i < static_cast<uint32_t>(kWords); ++i)
            run << i;
    } else {
        for (uint32_t i = 0; i < static_cast<uint32_t>(kWords); ++i)
            s << i;
    }
}

template <TWay kWay>
uint32_t SumWords(TStream& s) {
    // The sum only keeps the reads alive and may wrap, which is defined for unsigned values: 0 to
    // 262143 add up to 34359607296, more than 32 bits hold.
    uint32_t sum = 0, v;
    if constexpr (kWay == TWay::kBlocks) {
        TStreamReadRun run(s);
        for (int32_t i = 0; i < kWords;) {
            const auto block = run.Reserve<uint32_t>(kWords - i);
            // As in WriteWords, a single checked read crosses the edge and i moves on by one.
            if (block.Count() == 0) {
                run >> v;
                sum += v;
                ++i;
                continue;
            }
            for (int32_t k = 0; k < block.Count(); ++k)
                sum += block.Get(k);
            i += block.Count();
        }
    } else if constexpr (kWay == TWay::kRun) {
        TStreamReadRun run(s);
        for (int32_t i = 0; i < kWords; ++i) {
            run >> v;
            sum += v;
        }
    } else {
        for (int32_t i = 0; i < kWords; ++i) {
            s >> v;
            sum += v;
        }
    }
    return sum;
}

template <TWay kWay>
void MemoryStreamWrite(benchmark::State& state) {
    std::vector<uint8_t> block(kBytes);
    TPtrStream s(block.data(), kBytes, true);
    // Argument 1 asks for high byte first, the order the peer reaches by swapping.
    s.SetSex(state.range(0) != 0);
    for (auto _ : state) {
        // The block holds exactly one pass, so without the rewind the second pass would start at
        // its end.
        s.SetPos(0, 0);
        WriteWords<kWay>(s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

template <TWay kWay>
void MemoryStreamRead(benchmark::State& state) {
    // Every word is 0x03030303, which is the same in both byte orders, so the sum does not depend
    // on the argument.
    std::vector<uint8_t> block(kBytes, 3);
    TPtrStream s(block.data(), kBytes, false);
    s.SetSex(state.range(0) != 0);
    for (auto _ : state) {
        s.SetPos(0, 0);
        benchmark::DoNotOptimize(SumWords<kWay>(s));
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_MemoryStreamWriteUInt32(benchmark::State& state) {
    MemoryStreamWrite<TWay::kOperators>(state);
}
BENCHMARK(BM_MemoryStreamWriteUInt32)->Arg(0)->Arg(1);

// The plain loop: native order stores, or byte-swapped stores for high byte first.
void BM_MemoryStreamWriteUInt32Peer(benchmark::State& state) {
    std::vector<uint8_t> block(kBytes);
    const bool swap = state.range(0) != 0;
    for (auto _ : state) {
        uint8_t* p = block.data();
        // Hides where the pointer comes from, so the compiler cannot use what it knows about the
        // block to simplify the loop.
        benchmark::DoNotOptimize(p);
        for (uint32_t i = 0; i < static_cast<uint32_t>(kWords); ++i, p += 4) {
            // On a little-endian machine the swap stores i = 1 as the bytes 00 00 00 01.
            const uint32_t v = swap ? __builtin_bswap32(i) : i;
            std::memcpy(p, &v, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoryStreamWriteUInt32Peer)->Arg(0)->Arg(1);

void BM_MemoryStreamReadUInt32(benchmark::State& state) {
    MemoryStreamRead<TWay::kOperators>(state);
}
BENCHMARK(BM_MemoryStreamReadUInt32)->Arg(0)->Arg(1);

void BM_MemoryStreamReadUInt32Peer(benchmark::State& state) {
    std::vector<uint8_t> block(kBytes, 3);
    const bool swap = state.range(0) != 0;
    for (auto _ : state) {
        const uint8_t* p = block.data();
        benchmark::DoNotOptimize(p);
        uint32_t sum = 0, v;
        for (int32_t i = 0; i < kWords; ++i, p += 4) {
            std::memcpy(&v, p, 4);
            sum += swap ? __builtin_bswap32(v) : v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoryStreamReadUInt32Peer)->Arg(0)->Arg(1);

// The same values through a run; peers as above.
void BM_MemoryStreamWriteUInt32Run(benchmark::State& state) {
    MemoryStreamWrite<TWay::kRun>(state);
}
BENCHMARK(BM_MemoryStreamWriteUInt32Run)->Arg(0)->Arg(1);

void BM_MemoryStreamReadUInt32Run(benchmark::State& state) {
    MemoryStreamRead<TWay::kRun>(state);
}
BENCHMARK(BM_MemoryStreamReadUInt32Run)->Arg(0)->Arg(1);

// The same values through a run's blocks; peers as above.
void BM_MemoryStreamWriteUInt32Block(benchmark::State& state) {
    MemoryStreamWrite<TWay::kBlocks>(state);
}
BENCHMARK(BM_MemoryStreamWriteUInt32Block)->Arg(0)->Arg(1);

void BM_MemoryStreamReadUInt32Block(benchmark::State& state) {
    MemoryStreamRead<TWay::kBlocks>(state);
}
BENCHMARK(BM_MemoryStreamReadUInt32Block)->Arg(0)->Arg(1);

// The bulk typed forms over the same values (the stored arrays of numbers take them); peers
// as above.
void BM_MemoryStreamWriteUInt32Array(benchmark::State& state) {
    std::vector<uint8_t> block(kBytes);
    std::vector<uint32_t> values(static_cast<size_t>(kWords));
    // Filled before timing, so the loop below measures the stream's transfer and not the making of
    // the values.
    for (uint32_t i = 0; i < static_cast<uint32_t>(kWords); ++i)
        values[i] = i;
    TPtrStream s(block.data(), kBytes, true);
    s.SetSex(state.range(0) != 0);
    for (auto _ : state) {
        s.SetPos(0, 0);
        s.WriteSexed(kWords, 4, values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoryStreamWriteUInt32Array)->Arg(0)->Arg(1);

void BM_MemoryStreamReadUInt32Array(benchmark::State& state) {
    std::vector<uint8_t> block(kBytes, 3);
    std::vector<uint32_t> values(static_cast<size_t>(kWords));
    TPtrStream s(block.data(), kBytes, false);
    s.SetSex(state.range(0) != 0);
    for (auto _ : state) {
        s.SetPos(0, 0);
        s.ReadSexed(kWords, 4, values.data());
        uint32_t sum = 0;
        // Summing is a second pass over the array and is timed, since the other read forms add up
        // their values too.
        for (uint32_t v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoryStreamReadUInt32Array)->Arg(0)->Arg(1);

void BM_MemoryStreamPacked(benchmark::State& state) {
    const std::vector<uint32_t> values = PackedValues();
    const int32_t bytes = PackedBytes(values);
    std::vector<uint8_t> block(static_cast<size_t>(bytes));
    TPtrStream s(block.data(), bytes, true);
    const bool writing = state.range(0) == 0;
    // Reading needs valid codes in the block, so the stream's own writer fills it first; the
    // SetPos in the loop then brings the position back from the end.
    if (!writing)
        for (uint32_t v : values)
            s.WritePackedUInt32(v);
    for (auto _ : state) {
        s.SetPos(0, 0);
        if (writing) {
            for (uint32_t v : values)
                s.WritePackedUInt32(v);
        } else {
            uint32_t sum = 0;
            // The packed form has no end mark here, so the number of reads comes from the list
            // that was written.
            for (size_t i = 0; i < values.size(); ++i)
                sum += s.ReadPackedUInt32();
            benchmark::DoNotOptimize(sum);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(writing ? "write" : "read");
}
BENCHMARK(BM_MemoryStreamPacked)->Arg(0)->Arg(1);

// A hand-written coder of the same packed form into a plain block.
uint8_t* PeerPack(uint8_t* p, uint32_t v) {
    // Values below 0x80 are their own code, and the clear top bit tells the reader that one byte
    // is all.
    if (v < 0x80) {
        *p = static_cast<uint8_t>(v);
        return p + 1;
    }
    if (v < 0x4000) {
        // The top bits 10 mark two bytes. v >> 8 is at most 0x3F here, so it cannot disturb the
        // mark: 0x1234 becomes 92 34.
        p[0] = static_cast<uint8_t>(0x80 | (v >> 8));
        p[1] = static_cast<uint8_t>(v);
        return p + 2;
    }
    // The top bits 11 mark four bytes, so v must be below 0x40000000 or its own high bits would
    // merge with the mark. The swap puts the high byte first on a little-endian machine: 0x4002
    // becomes C0 00 40 02.
    const uint32_t w = __builtin_bswap32(v | 0xC0000000u);
    std::memcpy(p, &w, 4);
    return p + 4;
}

const uint8_t* PeerUnpack(const uint8_t* p, uint32_t* v) {
    // The first byte alone decides the width, and the returned pointer is the start of the next
    // code, so one misread width would shift every later value.
    const uint8_t b = *p;
    if (b < 0x80) {
        *v = b;
        return p + 1;
    }
    // Masking with 0x3F removes the mark: 92 34 gives 0x12 << 8 | 0x34 = 0x1234.
    if ((b & 0xC0) == 0x80) {
        *v = (uint32_t{b & 0x3Fu} << 8) | p[1];
        return p + 2;
    }
    // Reached only with both top bits set; the mask takes them off after the swap, so C0 00 40 02
    // gives 0x4002 again.
    uint32_t w;
    std::memcpy(&w, p, 4);
    *v = __builtin_bswap32(w) & 0x3FFFFFFF;
    return p + 4;
}

void BM_MemoryStreamPackedPeer(benchmark::State& state) {
    const std::vector<uint32_t> values = PackedValues();
    const int32_t bytes = PackedBytes(values);
    std::vector<uint8_t> block(static_cast<size_t>(bytes));
    const bool writing = state.range(0) == 0;
    {
        // Packed in both modes, because reading a block of zeros would decode as one-byte zeros
        // and never take the wider paths.
        uint8_t* p = block.data();
        for (uint32_t v : values)
            p = PeerPack(p, v);
    }
    for (auto _ : state) {
        if (writing) {
            uint8_t* p = block.data();
            benchmark::DoNotOptimize(p);
            for (uint32_t v : values)
                p = PeerPack(p, v);
        } else {
            const uint8_t* p = block.data();
            benchmark::DoNotOptimize(p);
            uint32_t sum = 0, v;
            for (size_t i = 0; i < values.size(); ++i) {
                p = PeerUnpack(p, &v);
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(writing ? "write" : "read");
}
BENCHMARK(BM_MemoryStreamPackedPeer)->Arg(0)->Arg(1);

void BM_FileWriteBaseline(benchmark::State& state) {
    std::string path;
    const HostFile::THandle file = HostFile::CreateUnique("vorlano-bench", &path, nullptr);
    std::vector<uint8_t> bytes(kBytes, 5);
    // Every write names its own position, so no rewind is needed and the file stays at one
    // megabyte however many iterations run.
    for (auto _ : state)
        for (int32_t at = 0; at < kBytes; at += kChunk)
            HostFile::WriteAt(file, bytes.data() + at, kChunk, at, nullptr);
    HostFile::Close(file, nullptr);
    HostFile::Delete(path, nullptr);
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FileWriteBaseline);

void BM_FileReadBaseline(benchmark::State& state) {
    std::string path;
    const HostFile::THandle file = HostFile::CreateUnique("vorlano-bench", &path, nullptr);
    std::vector<uint8_t> bytes(kBytes, 5);
    // Puts the full megabyte into the file before timing, so that the reads below have bytes to
    // fetch.
    HostFile::WriteAt(file, bytes.data(), kBytes, 0, nullptr);
    for (auto _ : state) {
        for (int32_t at = 0; at < kBytes; at += kChunk)
            HostFile::ReadAt(file, bytes.data() + at, kChunk, at, nullptr);
        benchmark::ClobberMemory();
    }
    HostFile::Close(file, nullptr);
    HostFile::Delete(path, nullptr);
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FileReadBaseline);

template <TWay kWay>
void FileStreamWords(benchmark::State& state) {
    TStream* s = TFileSpec().CreateTempFile(nullptr, kPermReadWriteOnly);
    const bool writing = state.range(0) == 0;
    // Runs in both modes and with the plain operators whatever kWay is, so each way reads a file
    // that was written alike.
    WriteWords<TWay::kOperators>(*s);
    s->FlushWriteBuffer();
    for (auto _ : state) {
        s->SetPos(0, 0);
        if (writing) {
            WriteWords<kWay>(*s);
            // The flush belongs to the timed work: otherwise words still in the buffer would be
            // left for a later iteration to pay for.
            s->FlushWriteBuffer();
        } else {
            benchmark::DoNotOptimize(SumWords<kWay>(*s));
        }
    }
    // Gives back the reference that came with CreateTempFile.
    s->Release();
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.SetLabel(writing ? "write" : "read");
}

void BM_FileStreamUInt32(benchmark::State& state) {
    FileStreamWords<TWay::kOperators>(state);
}
BENCHMARK(BM_FileStreamUInt32)->Arg(0)->Arg(1);

void BM_FileStreamUInt32Run(benchmark::State& state) {
    FileStreamWords<TWay::kRun>(state);
}
BENCHMARK(BM_FileStreamUInt32Run)->Arg(0)->Arg(1);

void BM_FileStreamUInt32Block(benchmark::State& state) {
    FileStreamWords<TWay::kBlocks>(state);
}
BENCHMARK(BM_FileStreamUInt32Block)->Arg(0)->Arg(1);

// The same bytes with pwrite / pread in 64 KB blocks, as the stream's buffer moves them.
void BM_FileStreamUInt32Peer(benchmark::State& state) {
    char path[] = "/tmp/vorlano-bench-XXXXXX";
    // mkstemp writes the chosen name over the X characters, which is why path is a modifiable
    // array; unlink needs that name at the end.
    const int fd = mkstemp(path);
    const bool writing = state.range(0) == 0;
    std::vector<uint8_t> block(kChunk);
    // Brings the file to its full length first, so that pread has whole chunks to read.
    for (int32_t at = 0; at < kBytes; at += kChunk)
        benchmark::DoNotOptimize(pwrite(fd, block.data(), kChunk, at));
    for (auto _ : state) {
        // When writing, word counts on across the chunks, so the second chunk starts at 16384 and
        // the bytes match the native-order words of WriteWords. When reading it is only a scratch
        // value.
        uint32_t sum = 0, word = 0;
        for (int32_t at = 0; at < kBytes; at += kChunk) {
            if (writing) {
                for (int32_t k = 0; k < kChunk; k += 4, ++word)
                    std::memcpy(block.data() + k, &word, 4);
                benchmark::DoNotOptimize(pwrite(fd, block.data(), kChunk, at));
            } else {
                benchmark::DoNotOptimize(pread(fd, block.data(), kChunk, at));
                for (int32_t k = 0; k < kChunk; k += 4) {
                    std::memcpy(&word, block.data() + k, 4);
                    sum += word;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    close(fd);
    unlink(path);
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.SetLabel(writing ? "write" : "read");
}
BENCHMARK(BM_FileStreamUInt32Peer)->Arg(0)->Arg(1);

void BM_FileStreamPacked(benchmark::State& state) {
    const std::vector<uint32_t> values = PackedValues();
    const int32_t bytes = PackedBytes(values);
    TStream* s = TFileSpec().CreateTempFile(nullptr, kPermReadWriteOnly);
    const bool writing = state.range(0) == 0;
    // Stored in both modes and flushed before the first rewind, so the reading loop finds every
    // code in place.
    for (uint32_t v : values)
        s->WritePackedUInt32(v);
    s->FlushWriteBuffer();
    for (auto _ : state) {
        s->SetPos(0, 0);
        if (writing) {
            for (uint32_t v : values)
                s->WritePackedUInt32(v);
            // Flushed within the timed loop, so each pass pays for all of its own bytes.
            s->FlushWriteBuffer();
        } else {
            uint32_t sum = 0;
            for (size_t i = 0; i < values.size(); ++i)
                sum += s->ReadPackedUInt32();
            benchmark::DoNotOptimize(sum);
        }
    }
    s->Release();
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(writing ? "write" : "read");
}
BENCHMARK(BM_FileStreamPacked)->Arg(0)->Arg(1);

} // namespace
