// Fuzz target of the desktop-search filter: the input is a document file that the filter reads
// through its class factory as the search host does (named, started, every chunk taken with small
// and large text buffers), and the same bytes are decoded as one packed text value.
#include "host/kernel/task_memory.h"
#include "indexfilter/filter_server.h"
#include "indexfilter/packed_text.h"
#include "indexfilter/search_filter_interfaces.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// More chunks than any input of the fuzzer's length can hold: the walk must end by itself.
constexpr int kMostChunks = 100000;

// The path is built once per process, so the writer, both reads and the final removal all name the
// same file. The process id keeps fuzz processes running side by side from overwriting each
// other's input.
const std::string& DocumentPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("vorlano-filter-fuzz-" + std::to_string(::getpid()) + ".vld"))
                                        .string();
    return path;
}

// Answers how many bytes it copied, and 0 at or past the end. That test comes before the
// subtraction, which could otherwise wrap. With 10 bytes of input, offset 8 and length 4 give 2.
uint32_t ReadInput(void* state, void* buffer, uint32_t offset, uint32_t length) {
    const auto* input = static_cast<const std::vector<uint8_t>*>(state);
    if (offset >= input->size()) return 0;
    const size_t n = std::min<size_t>(length, input->size() - offset);
    std::memcpy(buffer, input->data() + offset, n);
    return uint32_t(n);
}

void ReadDocument(uint32_t bufferChars) {
    void* object = nullptr;
    if (DllGetClassObject(CLSID_SearchFilter, IID_IClassFactory, &object) != kSOK) __builtin_trap();
    auto* factory = static_cast<IClassFactory*>(object);
    IFilter* filter = nullptr;
    if (factory->CreateInstance(nullptr, IID_IFilter, reinterpret_cast<void**>(&filter)) != kSOK)
        __builtin_trap();
    factory->Release();
    IPersistFile* file = nullptr;
    filter->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    const std::string& path = DocumentPath();
    const std::u16string name(path.begin(), path.end());
    // The result of Load is not looked at, yet Init below must answer kSOK whatever the bytes
    // were.
    file->Load(name.c_str(), 0);
    file->Release();
    uint32_t flags = 0;
    if (filter->Init(0, 0, nullptr, &flags) != kSOK) __builtin_trap();
    std::vector<char16_t> buffer(bufferChars + 1);
    for (int chunks = 0;; ++chunks) {
        if (chunks > kMostChunks) __builtin_trap();
        STAT_CHUNK chunk{};
        const HRESULT result = filter->GetChunk(&chunk);
        if (result == kFilterEEndOfChunks) break;
        // A chunk that fails is passed over and the walk goes on. Only kFilterEEndOfChunks leaves
        // the loop, so kMostChunks is what stops a filter that fails for ever.
        if (result != kSOK) continue;
        if (chunk.cwcLenSource % 2 != 0) __builtin_trap();
        uint32_t total = 0;
        for (;;) {
            uint32_t count = bufferChars;
            const HRESULT text = filter->GetText(&count, buffer.data());
            if (count > bufferChars) __builtin_trap();
            // Added before the status is tested, so the count from the call that ends the loop is
            // included and must be 0 if that call gave no text.
            total += count;
            if (text != kSOK) break;
        }
        // cwcLenSource is checked as a byte length of UTF-16 text. A chunk of 20 must give 10
        // units, which a buffer of 3 takes as 3, 3, 3 and 1.
        if (total != chunk.cwcLenSource / 2) __builtin_trap();
    }
    filter->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::FILE* f = std::fopen(DocumentPath().c_str(), "wb");
        if (!f) return 0;
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // Three units force most texts through many GetText calls, while 4096 take a short one whole.
    ReadDocument(3);
    ReadDocument(4096);
    std::remove(DocumentPath().c_str());

    const std::vector<uint8_t> input(data, data + size);
    std::vector<TLzwEntry> table(kLzwTableEntries);
    std::vector<uint8_t> buffer(kLzwInputBufferSize);
    TPackedTextDecoder decoder{table.data(), buffer.data()};
    for (bool highFirst : {false, true}) {
        uint32_t bytes = 0;
        char16_t* text = DecodePackedText(&ReadInput, const_cast<std::vector<uint8_t>*>(&input),
                                          uint32_t(size), highFirst, &decoder, &bytes);
        if (text && text[bytes / 2] != 0) __builtin_trap();
        TaskMemFree(text);
    }
    // By now every interface has been released, so a server that still counts a live object has
    // leaked a reference.
    if (DllCanUnloadNow() != kSOK) __builtin_trap();
    return 0;
}
