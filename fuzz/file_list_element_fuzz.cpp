// Feeds raw bytes as an element of a document's file list, as a list read from a document hands
// it over: the first byte chooses the byte order (odd: written the other way round, turned
// first), the rest is the element. Names, shown paths, types and the stored place are read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/files/file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    StartKernelOnce();
    std::vector<uint8_t> element(data + 1, data + size);
    if ((data[0] & 1) && !CFileList::EleConv(element.data(), element.size())) return 0;
    auto* list = new CFileList;
    try {
        const int32_t entry = list->InsertInOrder(element.data(), element.size());
        const int32_t twin = list->InsertInOrder(element.data(), element.size());
        CStr name, path, shown;
        list->GetFileName(entry, &name);
        list->GetFileNameAndPath(entry, &path, kFileListNoExistsTest);
        if (list->GetUIFileName(entry, &shown, kFileListNoExistsTest) &&
            shown.ToUTF16().size() > 31)
            __builtin_trap(); // a shown name is never longer than 31 characters
        TFileType type;
        list->GetFileType(entry, &type);
        list->FileTypeAt(entry);
        TFileRefHeader header;
        list->GetInfo(twin, &header);
        TFileSpec file;
        list->GetFileSpec(entry, &file, nullptr, nullptr,
                          kFileListNoAsk | kFileListNoExistsTest);
        list->SetMacFileType(twin, 0x54455854);
        if (list->FileTypeAt(twin) != 0 && list->FileTypeAt(twin) != 0x54455854)
            __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    list->Release();
    return 0;
}
