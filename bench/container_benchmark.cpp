// The container library beside plain file I/O: create and commit a container of 10^3 to 10^6
// objects with small values, reopen it and read every value; and the same number of bytes
// written and read with plain file calls (the commit also with the values' bytes written in runs).
// The peers of the ratios are ContainerCreateAndCommitPeer
// (one write of the payload, no fsync, as the container makes none;
// ContainerCreateAndCommitPeerFsync adds one), ContainerReopenAndReadPeer (one read of the
// payload; the same peer for the reopen that reads its values in bulk and for the one for
// writing after an edit) and
// ContainerReopenChangeOneAndCommitPeer (the commit's peer again: a reopened container saved
// after one change writes its payload's table, as a new one does).
#include "storage/container/cm_api.h"
#include "storage/container/testing/cm_test_streams.h"

#include "bench/bench_temp_path.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr CMSize kValueSize = 16;

// With `inRuns`, the values' bytes go to the file in runs (CMBeginDataRun), as a document's save
// writes its records.
void WriteContainer(CMSession s, const std::string& path, int objects, bool inRuns = false) {
    CMContainer c = CMOpenNewContainer(s, const_cast<char*>(path.c_str()), cmtest::kPlainFileType,
                                       kCMRecycleSpace, 0, 0, nullptr);
    if (inRuns) CMBeginDataRun(c);
    CMProperty p = CMDeclareProperty(c, "Varnholtia:ItemData");
    CMType t = CMDeclareType(c, "Varnholtia:ItemData:LoHi");
    unsigned char data[kValueSize];
    for (int i = 0; i < objects; ++i) {
        for (CMSize k = 0; k < kValueSize; ++k)
            data[k] = uint8_t(i + k);
        CMObject o = CMCreateObject(c);
        CMValue v = CMNewValue(o, p, t);
        CMWriteValueData(v, data, 0, kValueSize);
        CMReleaseValue(v);
        CMDropObject(o);
    }
    if (inRuns) CMEndDataRun(c);
    CMFinishContainer(c);
}

void BM_ContainerCreateAndCommit(benchmark::State& state) {
    const int objects = int(state.range(0));
    CMSession s = cmtest::NewSession();
    std::string path = BenchTempPath("create.ctr");
    for (auto _ : state)
        WriteContainer(s, path, objects);
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
    CMDestroySession(s, 1);
}
BENCHMARK(BM_ContainerCreateAndCommit)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// The same with the values' bytes written in runs: compared with the same peers.
void BM_ContainerCreateAndCommitInRuns(benchmark::State& state) {
    const int objects = int(state.range(0));
    CMSession s = cmtest::NewSession();
    std::string path = BenchTempPath("create_runs.ctr");
    for (auto _ : state)
        WriteContainer(s, path, objects, true);
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
    CMDestroySession(s, 1);
}
BENCHMARK(BM_ContainerCreateAndCommitInRuns)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// Reopens the container in `mode` and reads every value one at a time.
void ReopenAndRead(benchmark::State& state, CMSession s, const std::string& path,
                   CMContainerUseMode mode) {
    unsigned char data[kValueSize];
    uint64_t sum = 0;
    for (auto _ : state) {
        CMContainer c =
            CMOpenContainer(s, const_cast<char*>(path.c_str()), cmtest::kPlainFileType, mode);
        CMProperty p = CMDeclareProperty(c, "Varnholtia:ItemData");
        CMType t = CMDeclareType(c, "Varnholtia:ItemData:LoHi");
        for (CMObject o = CMNextObjectHaving(c, nullptr, p); o; o = CMNextObjectHaving(c, o, p)) {
            CMValue v = CMUseValue(o, p, t);
            sum += CMReadValueData(v, data, 0, kValueSize);
            CMReleaseValue(v);
        }
        if (mode == 0)
            CMFinishContainer(c);
        else
            CMDiscardContainer(c);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(state.range(0)) * kValueSize);
}

void BM_ContainerReopenAndRead(benchmark::State& state) {
    const int objects = int(state.range(0));
    CMSession s = cmtest::NewSession();
    std::string path = BenchTempPath("read.ctr");
    WriteContainer(s, path, objects);
    ReopenAndRead(state, s, path, 0);
    std::remove(path.c_str());
    CMDestroySession(s, 1);
}
BENCHMARK(BM_ContainerReopenAndRead)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// The same reopened for writing and closed unchanged, as a document opens, after a save that
// wrote `edits` values again from the second on (not over their bytes, as a document's save
// writes): their bytes now lie at the end of the data, their objects among the first.
void ReopenForWritingAfterEdits(benchmark::State& state, int edits) {
    const int objects = int(state.range(0));
    CMSession s = cmtest::NewSession();
    std::string path = BenchTempPath("read_edited.ctr");
    WriteContainer(s, path, objects);
    constexpr CMContainerUseMode kMode = kCMRecycleSpace | kCMNoOverwrite;
    CMContainer c =
        CMOpenContainer(s, const_cast<char*>(path.c_str()), cmtest::kPlainFileType, kMode);
    CMProperty p = CMDeclareProperty(c, "Varnholtia:ItemData");
    CMType t = CMDeclareType(c, "Varnholtia:ItemData:LoHi");
    CMObject o = CMNextObjectHaving(c, nullptr, p);
    std::vector<CMObject> edited;
    for (int k = 0; k < edits; ++k) {
        o = o ? CMNextObjectHaving(c, o, p) : nullptr;
        if (!o) {
            state.SkipWithError("the container has too few values");
            CMDiscardContainer(c);
            CMDestroySession(s, 1);
            return;
        }
        CMValue v = CMUseValue(o, p, t);
        const unsigned char changed[kValueSize] = {0xEE};
        CMWriteValueData(v, changed, 0, kValueSize);
        CMReleaseValue(v);
        edited.push_back(o);
    }
    for (CMObject e : edited)
        CMDropObject(e);
    CMFinishContainer(c);
    ReopenAndRead(state, s, path, kMode);
    std::remove(path.c_str());
    CMDestroySession(s, 1);
}

// After one value written again. Compared with the same peer.
void BM_ContainerReopenForWritingAfterAnEdit(benchmark::State& state) {
    ReopenForWritingAfterEdits(state, 1);
}
BENCHMARK(BM_ContainerReopenForWritingAfterAnEdit)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// After a hundred, more than the blocks a later one sets back: every later object's block lies
// below all of them. Compared with the same peer.
void BM_ContainerReopenForWritingAfterManyEdits(benchmark::State& state) {
    ReopenForWritingAfterEdits(state, 100);
}
BENCHMARK(BM_ContainerReopenForWritingAfterManyEdits)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// Reopened for writing, one value changed and committed, as a document opened and saved after
// one edit: the table names every object, the many never read among them. Compared with the
// peer that writes and syncs the payload.
void BM_ContainerReopenChangeOneAndCommit(benchmark::State& state) {
    const int objects = int(state.range(0));
    CMSession s = cmtest::NewSession();
    std::string path = BenchTempPath("change_one.ctr");
    WriteContainer(s, path, objects);
    unsigned char data[kValueSize] = {};
    uint8_t round = 0;
    for (auto _ : state) {
        CMContainer c = CMOpenContainer(s, const_cast<char*>(path.c_str()), cmtest::kPlainFileType,
                                        kCMRecycleSpace);
        CMProperty p = CMDeclareProperty(c, "Varnholtia:ItemData");
        CMType t = CMDeclareType(c, "Varnholtia:ItemData:LoHi");
        CMObject o = CMNextObjectHaving(c, nullptr, p);
        if (!o) {
            state.SkipWithError("the reopened container has no value to change");
            CMFinishContainer(c);
            break;
        }
        CMValue v = CMUseValue(o, p, t);
        data[0] = ++round;
        CMWriteValueData(v, data, 0, kValueSize);
        CMReleaseValue(v);
        CMDropObject(o);
        CMFinishContainer(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
    CMDestroySession(s, 1);
}
BENCHMARK(BM_ContainerReopenChangeOneAndCommit)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// The same read of every value in bulk (CMReadValuesHaving), a few thousand values a call:
// compared with the same peer.
void BM_ContainerReopenAndReadInBulk(benchmark::State& state) {
    const int objects = int(state.range(0));
    CMSession s = cmtest::NewSession();
    std::string path = BenchTempPath("read_bulk.ctr");
    WriteContainer(s, path, objects);
    constexpr CMCount kEachCall = 4096;
    std::vector<unsigned char> data(size_t(kEachCall) * kValueSize);
    std::vector<CMSize> sizes(kEachCall);
    uint64_t sum = 0;
    for (auto _ : state) {
        CMContainer c =
            CMOpenContainer(s, const_cast<char*>(path.c_str()), cmtest::kPlainFileType, 0);
        CMProperty p = CMDeclareProperty(c, "Varnholtia:ItemData");
        CMType t = CMDeclareType(c, "Varnholtia:ItemData:LoHi");
        CMObject at = nullptr;
        do {
            const CMCount n = CMReadValuesHaving(c, &at, p, t, data.data(), kValueSize, nullptr,
                                                 sizes.data(), kEachCall);
            for (CMCount i = 0; i < n; ++i)
                sum += std::min(sizes[i], kValueSize);
        } while (at);
        CMFinishContainer(c);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
    CMDestroySession(s, 1);
}
BENCHMARK(BM_ContainerReopenAndReadInBulk)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

void BM_PlainFileWrite(benchmark::State& state) {
    const int objects = int(state.range(0));
    std::string path = BenchTempPath("plain.bin");
    unsigned char data[kValueSize];
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < objects; ++i) {
            for (CMSize k = 0; k < kValueSize; ++k)
                data[k] = uint8_t(i + k);
            std::fwrite(data, 1, kValueSize, f);
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_PlainFileWrite)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

void BM_PlainFileRead(benchmark::State& state) {
    const int objects = int(state.range(0));
    std::string path = BenchTempPath("plain_read.bin");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::vector<unsigned char> all(size_t(objects) * kValueSize, 7);
        std::fwrite(all.data(), 1, all.size(), f);
        std::fclose(f);
    }
    unsigned char data[kValueSize];
    uint64_t sum = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        for (int i = 0; i < objects; ++i)
            sum += std::fread(data, 1, kValueSize, f);
        std::fclose(f);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_PlainFileRead)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// One write of the payload, made durable with an fsync when `durable`.
void WritePayloadPeer(benchmark::State& state, const char* name, bool durable) {
    const int objects = int(state.range(0));
    std::string path = BenchTempPath(name);
    std::vector<unsigned char> all(size_t(objects) * kValueSize);
    for (auto _ : state) {
        for (int i = 0; i < objects; ++i)
            for (CMSize k = 0; k < kValueSize; ++k)
                all[size_t(i) * kValueSize + k] = uint8_t(i + k);
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        benchmark::DoNotOptimize(write(fd, all.data(), all.size()));
        if (durable) benchmark::DoNotOptimize(fsync(fd));
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
}

void BM_ContainerCreateAndCommitPeer(benchmark::State& state) {
    WritePayloadPeer(state, "peer.bin", false);
}
BENCHMARK(BM_ContainerCreateAndCommitPeer)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

void BM_ContainerReopenChangeOneAndCommitPeer(benchmark::State& state) {
    WritePayloadPeer(state, "peer_change_one.bin", false);
}
BENCHMARK(BM_ContainerReopenChangeOneAndCommitPeer)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// The same with the payload made durable: the container itself makes no fsync, so this peer does
// more work than the container and gives the lower ratio.
void BM_ContainerCreateAndCommitPeerFsync(benchmark::State& state) {
    WritePayloadPeer(state, "peer_fsync.bin", true);
}
BENCHMARK(BM_ContainerCreateAndCommitPeerFsync)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ContainerReopenAndReadPeer(benchmark::State& state) {
    const int objects = int(state.range(0));
    std::string path = BenchTempPath("peer_read.bin");
    std::vector<unsigned char> all(size_t(objects) * kValueSize, 7);
    {
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        benchmark::DoNotOptimize(write(fd, all.data(), all.size()));
        close(fd);
    }
    uint64_t sum = 0;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        sum += uint64_t(read(fd, all.data(), all.size()));
        close(fd);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * objects * kValueSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_ContainerReopenAndReadPeer)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
