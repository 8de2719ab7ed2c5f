// Compound files: one stream of 64 KB, 4 MB and 64 MB written into a new file and read back, and
// 10^4 small streams, beside plain write and pread of the same bytes into and from one file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/compound_files/compound_file.h"

namespace {

using HostCompound::TResult;

constexpr size_t kChunk = 64 * 1024;
constexpr int kSmallStreams = 10000;
constexpr size_t kSmallSize = 100;

// A private folder for the files, removed at exit.
struct TFolder {
    // Stays empty when mkdtemp fails, which the destructor tests before it removes anything.
    std::string path;
    TFolder() {
        // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
        // literal.
        char templ[] = "/tmp/vorlano-compound-bench-XXXXXX";
        if (::mkdtemp(templ)) path = templ;
    }
    ~TFolder() {
        // Passing an error_code makes remove_all report a failure here instead of throwing out of
        // the destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};
const TFolder gFolder;

// Returns a shared buffer of at least `size` bytes. It may be longer, so callers pass their own
// size along, and a later call for more may move the storage and invalidate pointers taken
// earlier.
const std::vector<uint8_t>& Bytes(size_t size) {
    static std::vector<uint8_t> bytes;
    if (bytes.size() < size) {
        bytes.resize(size);
        // Each byte depends on its index alone, so growing the buffer keeps the earlier values.
        // The shift makes neighbouring 512-byte blocks differ: bytes 0 and 256 are both 0, but
        // byte 512 is 1, since 512 * 131 is a multiple of 256 and 512 >> 9 adds 1.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 131 + (i >> 9));
    }
    return bytes;
}

std::u16string SmallName(int i) {
    const std::string digits = std::to_string(i);
    std::u16string name = u"s";
    // The digits are ASCII, so each char widens to the matching char16_t: 42 gives u"s42".
    name.append(digits.begin(), digits.end());
    return name;
}

bool WriteCompound(const std::string& path, size_t size) {
    std::shared_ptr<HostCompound::TStorage> root;
    std::shared_ptr<HostCompound::TStream> stream;
    // The order matters: root is used only once CreateFile has returned kOk.
    if (HostCompound::CreateFile(path, &root) != TResult::kOk ||
        root->CreateStream(u"Data", &stream) != TResult::kOk)
        return false;
    const uint8_t* bytes = Bytes(size).data();
    for (size_t at = 0; at < size; at += kChunk)
        if (stream->Write(at, bytes + at, std::min(kChunk, size - at)) != TResult::kOk)
            return false;
    // The stream is let go first, so this function holds only the root when Finish runs. An
    // earlier failure returns without calling Finish.
    stream.reset();
    return root->Finish() == TResult::kOk;
}

// `piece` must not be zero, or the loop would not advance. A short write counts as a failure and
// is not resumed.
bool WritePlain(const std::string& path, const uint8_t* bytes, size_t size, size_t piece) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < size; at += piece)
        ok = ::write(fd, bytes + at, std::min(piece, size - at)) ==
             ssize_t(std::min(piece, size - at));
    // fsync stands left of && so that it runs even after a failed write. close below is placed the
    // same way, so the descriptor is given back either way.
    ok = ::fsync(fd) == 0 && ok; // the layer syncs what it finishes
    return ::close(fd) == 0 && ok;
}

// One iteration creates the file, writes the stream and finishes the root. The rate counts the
// stream's bytes alone, not what the format adds around them.
void BM_StreamWrite(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    const std::string path = gFolder.path + "/write.cfb";
    for (auto _ : state)
        if (!WriteCompound(path, size)) state.SkipWithError("write failed");
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

void BM_StreamWritePeer(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    const std::string path = gFolder.path + "/write.bin";
    for (auto _ : state)
        if (!WritePlain(path, Bytes(size).data(), size, kChunk))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

// The file is written once, outside the timed loop, and the size in its name keeps the runs of
// different sizes apart.
void BM_StreamRead(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    const std::string path = gFolder.path + "/read" + std::to_string(size) + ".cfb";
    if (!WriteCompound(path, size)) state.SkipWithError("setup failed");
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        // Declared inside the loop, so that each iteration includes opening the file and letting
        // it go, as the peer's does with open and close.
        std::shared_ptr<HostCompound::TStorage> root;
        std::shared_ptr<HostCompound::TStream> stream;
        if (HostCompound::OpenFile(path, &root) != TResult::kOk ||
            root->OpenStream(u"Data", &stream) != TResult::kOk) {
            state.SkipWithError("open failed");
            break;
        }
        // Advances by what Read delivered, not by the buffer's size. `done` starts at 0 in each
        // pass, so a read that delivers nothing ends the loop instead of repeating forever.
        for (uint64_t at = 0; at < stream->Size();) {
            size_t done = 0;
            stream->Read(at, buffer.data(), buffer.size(), &done);
            if (done == 0) break;
            at += done;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

void BM_StreamReadPeer(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    const std::string path = gFolder.path + "/read" + std::to_string(size) + ".bin";
    if (!WritePlain(path, Bytes(size).data(), size, kChunk)) state.SkipWithError("setup failed");
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (size_t at = 0; at < size; at += kChunk)
            if (::pread(fd, buffer.data(), std::min(kChunk, size - at), off_t(at)) <= 0) break;
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

// The arguments are 1, 64 and 1024 chunks of kChunk bytes. The peers take the same ones, so the
// results can be compared size by size.
BENCHMARK(BM_StreamWrite)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWritePeer)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead)->Arg(64 << 10)->Arg(4 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadPeer)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);

bool WriteSmallStreams(const std::string& path) {
    std::shared_ptr<HostCompound::TStorage> root;
    if (HostCompound::CreateFile(path, &root) != TResult::kOk) return false;
    for (int i = 0; i < kSmallStreams; ++i) {
        // The handle ends with each pass, so this function holds none of the streams when it calls
        // Finish.
        std::shared_ptr<HostCompound::TStream> stream;
        if (root->CreateStream(SmallName(i), &stream) != TResult::kOk ||
            stream->Write(0, Bytes(kSmallSize).data(), kSmallSize) != TResult::kOk)
            return false;
    }
    return root->Finish() == TResult::kOk;
}

void BM_SmallStreamsWrite(benchmark::State& state) {
    const std::string path = gFolder.path + "/small-write.cfb";
    for (auto _ : state)
        if (!WriteSmallStreams(path)) state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * kSmallStreams);
}

void BM_SmallStreamsWritePeer(benchmark::State& state) {
    const std::string path = gFolder.path + "/small-write.bin";
    // One million bytes left at zero: the peer matches the streams in number and size, not in
    // content. With kSmallSize as the piece, WritePlain makes 10,000 writes and a single fsync.
    std::vector<uint8_t> all(kSmallStreams * kSmallSize);
    for (auto _ : state)
        if (!WritePlain(path, all.data(), all.size(), kSmallSize)) state.SkipWithError("failed");
    state.SetItemsProcessed(state.iterations() * kSmallStreams);
}

void BM_SmallStreamsRead(benchmark::State& state) {
    const std::string path = gFolder.path + "/small-read.cfb";
    if (!WriteSmallStreams(path)) state.SkipWithError("setup failed");
    uint8_t buffer[kSmallSize];
    for (auto _ : state) {
        std::shared_ptr<HostCompound::TStorage> root;
        std::vector<HostCompound::TElement> elements;
        if (HostCompound::OpenFile(path, &root) != TResult::kOk ||
            root->Elements(&elements) != TResult::kOk) {
            state.SkipWithError("open failed");
            break;
        }
        // The names come from the file's own listing, so the time covers Elements and a lookup by
        // name for each stream, not just the reads.
        for (const auto& element : elements) {
            std::shared_ptr<HostCompound::TStream> stream;
            size_t done = 0;
            if (root->OpenStream(element.name, &stream) == TResult::kOk)
                stream->Read(0, buffer, sizeof buffer, &done);
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * kSmallStreams);
}

void BM_SmallStreamsReadPeer(benchmark::State& state) {
    const std::string path = gFolder.path + "/small-read.bin";
    std::vector<uint8_t> all(kSmallStreams * kSmallSize);
    if (!WritePlain(path, all.data(), all.size(), kSmallSize)) state.SkipWithError("setup failed");
    uint8_t buffer[kSmallSize];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The peer needs no lookup, as a record's place follows from its number: record 3 starts
        // at byte 300.
        for (int i = 0; i < kSmallStreams; ++i)
            if (::pread(fd, buffer, kSmallSize, off_t(i * kSmallSize)) <= 0) break;
        ::close(fd);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * kSmallStreams);
}

BENCHMARK(BM_SmallStreamsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallStreamsWritePeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallStreamsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallStreamsReadPeer)->Unit(benchmark::kMillisecond);

} // namespace
