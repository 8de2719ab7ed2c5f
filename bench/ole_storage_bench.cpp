// Compound files of 10^3, 10^4 and 10^5 small streams, read whole through COleStorage and
// COleStream (the program's stream operations over the OLE layer), beside a plain libgsf walk
// (GsfInfileMSOle) of the same file in the same program. The streams lie in storages of 1000
// each, as documents keep them: a storage that is read may hold at most 65536 elements, and
// both sides find an element by its name along a list.
#include <benchmark/benchmark.h>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/strings/str.h"
#include "host/compound_files/compound_file.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"

namespace {

// Compound files are built once per size in a temporary folder, then all their streams are read by
// name in two ways. Both benchmarks get the file from FileOf and prepare the names before the
// timed loop; each iteration opens the root, then each storage, then each stream in it, and adds
// up one byte per stream. Stream names repeat from storage to storage, so one list of them serves
// all storages.
constexpr size_t kStreamSize = 100;
constexpr int kStreamsPerStorage = 1000;

struct TFolder {
    std::string path;
    TFolder() {
        // mkdtemp writes the name it chose over the X's, so this must be a writable array. If it
        // fails, the path stays empty and the destructor removes nothing.
        char templ[] = "/tmp/vorlano-ole-bench-XXXXXX";
        if (::mkdtemp(templ)) path = templ;
    }
    ~TFolder() {
        // With an error code the removal reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};
const TFolder gFolder;

// Stream 12345 is "s345" in storage "d12".
std::string Name(int i) {
    return "s" + std::to_string(i % kStreamsPerStorage);
}
std::string StorageName(int i) {
    return "d" + std::to_string(i / kStreamsPerStorage);
}
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// The file of `count` streams, made once per count.
const std::string& FileOf(int count) {
    static std::map<int, std::string> files;
    auto it = files.find(count);
    if (it != files.end()) return it->second;
    const std::string path = gFolder.path + "/streams" + std::to_string(count) + ".ole";
    std::shared_ptr<HostCompound::TStorage> root;
    HostCompound::CreateFile(path, &root);
    std::vector<uint8_t> bytes(kStreamSize);
    std::shared_ptr<HostCompound::TStorage> storage;
    for (int i = 0; i < count; ++i) {
        // A new storage begins at streams 0, 1000, 2000 and so on; the streams up to the next one
        // go into it.
        if (i % kStreamsPerStorage == 0) root->CreateStorage(Wide(StorageName(i)), &storage);
        // Contents differ from stream to stream and wrap at 256: the last byte of stream 200 is
        // (200 + 99) mod 256 = 43.
        for (size_t j = 0; j < kStreamSize; ++j)
            bytes[j] = uint8_t(i + j);
        std::shared_ptr<HostCompound::TStream> stream;
        storage->CreateStream(Wide(Name(i)), &stream);
        stream->Write(0, bytes.data(), bytes.size());
    }
    storage.reset();
    root->Finish();
    // Entered only after Finish, so a path found in the map belongs to a file already written out.
    return files.emplace(count, path).first->second;
}

COleMgr* Manager() {
    // The initializer runs once, at the first call, which comes before the timed loop. The manager
    // is never deleted and serves later runs too.
    static COleMgr* manager = [] {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        return new COleMgr;
    }();
    return manager;
}

void ThroughOleStreams(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = FileOf(count);
    COleMgr* manager = Manager();
    TFileSpec spec;
    spec.SetNativePath(path);
    std::vector<CStr*> names;
    // Every storage is asked for this same list, so a count above 1000 must be a multiple of 1000:
    // with 1500, the second storage would hold only 500 of the names.
    for (int i = 0; i < kStreamsPerStorage && i < count; ++i)
        names.push_back(CStr::Create(Name(i).c_str()));
    std::vector<CStr*> storages;
    for (int i = 0; i < count; i += kStreamsPerStorage)
        storages.push_back(CStr::Create(StorageName(i).c_str()));
    uint8_t buffer[kStreamSize];
    for (auto _ : state) {
        TempRef<COleStorage> root(manager->OpenOleStorage(spec));
        uint64_t sum = 0;
        for (CStr* storageName : storages) {
            // Scope closes things from the inside out: each stream before its storage, each
            // storage before the root.
            TempRef<COleStorage> storage(root->OpenSubStorage(*storageName));
            for (CStr* name : names) {
                TempRef<COleStream> stream(storage->OpenOleStream(*name, false));
                stream->Read(static_cast<int32_t>(kStreamSize), buffer);
                // The last byte of the buffer makes the sum depend on the end of the stream.
                sum += buffer[kStreamSize - 1];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    for (CStr* name : names)
        name->Release();
    for (CStr* name : storages)
        name->Release();
    state.SetItemsProcessed(state.iterations() * count);
}

void ThroughLibgsf(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = FileOf(count);
    std::vector<std::string> names;
    for (int i = 0; i < kStreamsPerStorage && i < count; ++i)
        names.push_back(Name(i));
    std::vector<std::string> storages;
    for (int i = 0; i < count; i += kStreamsPerStorage)
        storages.push_back(StorageName(i));
    guint8 buffer[kStreamSize];
    for (auto _ : state) {
        GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
        GsfInfile* root = gsf_infile_msole_new(input, nullptr);
        // The infile keeps its own hold on the input, so this reference can go at once.
        g_object_unref(input);
        uint64_t sum = 0;
        for (const std::string& storageName : storages) {
            // Each child comes with a reference of its own, given back once it has been read.
            GsfInput* storage = gsf_infile_child_by_name(root, storageName.c_str());
            for (const std::string& name : names) {
                GsfInput* stream = gsf_infile_child_by_name(GSF_INFILE(storage), name.c_str());
                gsf_input_read(stream, kStreamSize, buffer);
                sum += buffer[kStreamSize - 1];
                g_object_unref(stream);
            }
            g_object_unref(storage);
        }
        g_object_unref(root);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(ThroughOleStreams)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ThroughLibgsf)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
