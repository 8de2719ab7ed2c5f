// Sequential reads and writes of typed values and packed integers through a memory stream and a
// file stream, in bytes per second beside a plain memcpy or file write of the same bytes.
#include "core/streams/file_stream.h"
#include "core/kernel/ptr_stream.h"
#include "platform/host/file_access.h"
#include "transfer/file_spec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBytes = 1 << 20;
constexpr int32_t kWords = kBytes / 4;
constexpr int32_t kChunk = 0x10000;

// Packed values of every width, as lengths and counts of stored data mix them.
std::vector<uint32_t> PackedValues() {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; values.size() < static_cast<size_t>(kWords / 2); ++i)
        values.push_back(i % 3 == 0 ? i % 0x80 : i % 3 == 1 ? 0x80 + i % 0x3F00 : 0x4000 + i);
    return values;
}

int32_t PackedBytes(const std::vector<uint32_t>& values) {
    int32_t n = 0;
    for (uint32_t v : values)
        n += v < 0x80 ? 1 : v < 0x4000 ? 2 : 4;
    return n;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    std::vector<uint8_t> from(kBytes, 1), to(kBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyBaseline);

void BM_MemoryStreamWriteUInt32(benchmark::State& state) {
    std::vector<uint8_t> block(kBytes);
    TPtrStream s(block.data(), kBytes, true);
    s.SetSex(state.range(0) != 0);
    for (auto _ : state) {
        s.SetPos(0, 0);
        for (uint32_t i = 0; i < static_cast<uint32_t>(kWords); ++i)
            s << i;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoryStreamWriteUInt32)->Arg(0)->Arg(1);

void BM_MemoryStreamReadUInt32(benchmark::State& state) {
    std::vector<uint8_t> block(kBytes, 3);
    TPtrStream s(block.data(), kBytes, false);
    s.SetSex(state.range(0) != 0);
    for (auto _ : state) {
        s.SetPos(0, 0);
        uint32_t sum = 0, v;
        for (int32_t i = 0; i < kWords; ++i) {
            s >> v;
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoryStreamReadUInt32)->Arg(0)->Arg(1);

void BM_MemoryStreamPacked(benchmark::State& state) {
    const std::vector<uint32_t> values = PackedValues();
    const int32_t bytes = PackedBytes(values);
    std::vector<uint8_t> block(static_cast<size_t>(bytes));
    TPtrStream s(block.data(), bytes, true);
    const bool writing = state.range(0) == 0;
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

void BM_FileWriteBaseline(benchmark::State& state) {
    std::string path;
    const HostFile::THandle file = HostFile::CreateUnique("vorlano-bench", &path, nullptr);
    std::vector<uint8_t> bytes(kBytes, 5);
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

void BM_FileStreamUInt32(benchmark::State& state) {
    TStream* s = TFileSpec::CreateTempFile(nullptr, kPermReadWriteOnly);
    const bool writing = state.range(0) == 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kWords); ++i)
        *s << i;
    s->FlushWriteBuffer();
    for (auto _ : state) {
        s->SetPos(0, 0);
        if (writing) {
            for (uint32_t i = 0; i < static_cast<uint32_t>(kWords); ++i)
                *s << i;
            s->FlushWriteBuffer();
        } else {
            uint32_t sum = 0, v;
            for (int32_t i = 0; i < kWords; ++i) {
                *s >> v;
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
        }
    }
    s->Release();
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.SetLabel(writing ? "write" : "read");
}
BENCHMARK(BM_FileStreamUInt32)->Arg(0)->Arg(1);

void BM_FileStreamPacked(benchmark::State& state) {
    const std::vector<uint32_t> values = PackedValues();
    const int32_t bytes = PackedBytes(values);
    TStream* s = TFileSpec::CreateTempFile(nullptr, kPermReadWriteOnly);
    const bool writing = state.range(0) == 0;
    for (uint32_t v : values)
        s->WritePackedUInt32(v);
    s->FlushWriteBuffer();
    for (auto _ : state) {
        s->SetPos(0, 0);
        if (writing) {
            for (uint32_t v : values)
                s->WritePackedUInt32(v);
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
