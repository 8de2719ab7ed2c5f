// Feeds raw bytes to the readers of resources: the bytes as a compiled resource file, whose
// every resource of the types the program reads is then read as such; and the bytes as one
// string list, one resource table and one error-text resource, so that the readers of those
// layouts are reached without a valid file around them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/resources/resource_dict.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "desktop/resources/resource_file.h"
#include "core/kernel/storage_item.h"
#include "fuzz/fuzz_kernel.h"

namespace {

RItem MemoryItem(const uint8_t* data, size_t size) {
    RItem item;
    item.New(static_cast<int32_t>(size), 0);
    if (size) item.Record()->Write(0, data, static_cast<int32_t>(size));
    return item;
}

void ReadStringList(const RItem& item) {
    TStringList list(item);
    CStr text;
    TValue value;
    TResSpec icon;
    // Forwards, then backwards, so that the cached position is both reused and restarted. A
    // count beyond what the bytes can hold is cut, to keep runs fast.
    constexpr int32_t kLargestWalk = 1024;
    const int32_t last = list.Count() + 1 < kLargestWalk ? list.Count() + 1 : kLargestWalk;
    for (int32_t i = 0; i <= last; ++i) {
        list.GetString(i, &text);
        list.IsEmptyString(i);
        list.GetIcon(i, &icon);
        try {
            list.GetValue(i, &value);
        } catch (CException* e) {
            e->Release(); // a value its manager refuses
        }
    }
    for (int32_t i = last; i >= 1; i -= 7)
        list.GetNonEmptyString(i, &text);
}

void ReadAll(const uint8_t* data, size_t size) {
    ReadStringList(MemoryItem(data, size));
    CException::LoadErrorTexts(MemoryItem(data, size));
    CException::ClearErrorTexts();
    if (size) {
        TResourceDict::AppendDict(MemoryItem(data, size), nullptr, true);
        TResourceDict::FreeDict();
    }

    // The bytes as a resource file: its header and type table, then every type's resource
    // table, then the resources of the types the program reads.
    auto file = std::make_shared<TResFile>();
    file->Attach(data, size);
    TResFileEntry entry(1, nullptr, file);
    try {
        entry.ReadHeader();
    } catch (CException* e) {
        e->Release();
        return;
    }
    for (auto& [type, typeEntry] : entry.Types()) {
        try {
            entry.Type(type);
        } catch (CException* e) {
            e->Release();
            continue;
        }
        for (size_t i = 0; i < typeEntry.entries.size(); ++i) {
            const TResEntry& res = typeEntry.entries[i];
            // A read table is ordered by id, each id once, and every entry's data in the file.
            if (i > 0 && typeEntry.entries[i - 1].id >= res.id) __builtin_trap();
            if (!file->Holds(res.offset, res.size)) __builtin_trap();
            if (typeEntry.Find(res.id) != &res) __builtin_trap();
            const RItem item = MemoryItem(file->At(res.offset), res.size);
            if (type == kResTypeStringList) ReadStringList(item);
            if (type == kResTypeErrorTexts) CException::LoadErrorTexts(item);
        }
        CException::ClearErrorTexts();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    ReadAll(data, size);
    return 0;
}
