// Bytes as a file of the Dictionaries folder: the linguistic service reads its kind, its engine
// language and its language table to make its language records, and reads the display names of
// the languages back from it. Every read must stay inside the file and the table's limits.
#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/ling_sessions.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// A folder of its own in the temporary folder, holding the one file of the input; removed
// when the run ends.
struct TDiscoveryFolder {
    TDiscoveryFolder()
        : path(std::filesystem::temp_directory_path().string() + "/vorlano-ling-fuzz-" +
               std::to_string(std::random_device{}())) {
        std::filesystem::create_directories(path);
    }
    ~TDiscoveryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TDiscoveryFolder(const TDiscoveryFolder&) = delete;
    TDiscoveryFolder& operator=(const TDiscoveryFolder&) = delete;
    const std::string path;
};

const std::string& DiscoveryFolder() {
    static const TDiscoveryFolder folder;
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    StartKernelOnce();
    // The first byte picks the file's extension: a spelling or a hyphenation dictionary.
    const std::string file = DiscoveryFolder() + ((data[0] & 1) ? "/input.hyph" : "/input.dict");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const std::string before = CLingService::SetDictionaryFolder(DiscoveryFolder());
    {
        CLingService service;
        try {
            service.InitDicts();
            for (const TLingDict& dict : service.Dicts()) {
                uint16_t encoding = 0;
                const std::string name = CLingService::GetLanguageNameAt(&dict, &encoding);
                if (name.size() > 40) __builtin_trap();
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    CLingService::SetDictionaryFolder(before);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
