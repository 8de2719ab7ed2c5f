// Object storages of documents made of the input, imported as embedded OLE objects: the input
// is a compound file, and every storage in its root (and in its "ObjectPool") is imported and
// measured, which extracts its native data or copies it whole, and reads its metafile and PICT
// presentations. With the first byte 'T' the rest is a clipboard format table ('TTTW'). No
// input may crash, hang, allocate by its sizes or leave a temporary file behind (the program
// has no translators here: every import fails, after its files were made).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "host/compound_files/compound_file.h"
#include "runtime/application/application.h"
#include "transfer/ole/ole_embedded.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"

namespace {

// Larger inputs add nothing the smaller ones do not reach, and only slow the run.
constexpr size_t kMostBytes = 1 << 18;
constexpr size_t kMostObjects = 8;

// The temporary folder of the run, a folder of its own: every input must leave it empty.
const std::string& TempFolder() {
    // Kept to the very end, for the removal at exit.
    static const std::string* folder = [] {
        char templ[] = "/tmp/vorlano-ole-fuzz-XXXXXX";
        const char* made = ::mkdtemp(templ);
        if (!made) std::abort();
        ::setenv("TMPDIR", made, 1);
        auto* path = new std::string(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(TempFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}

COleMgr* Manager() {
    static COleMgr* manager = [] {
        TempFolder();
        StartKernelOnce();
        new CApplication; // the program's application, for the OLE manager and the registry
        return static_cast<COleMgr*>(gApplication->AcquireOleManager());
    }();
    return manager;
}

// The storages of a storage read from the input, by name.
std::vector<std::u16string> StorageNames(HostCompound::TStorage& storage) {
    std::vector<HostCompound::TElement> elements;
    std::vector<std::u16string> names;
    if (storage.Elements(&elements) != HostCompound::TResult::kOk) return names;
    for (const auto& e : elements)
        if (e.isStorage && names.size() < kMostObjects) names.push_back(e.name);
    return names;
}

CStr* Text(const std::u16string& name) {
    return CStr::Create(name.data(), static_cast<int32_t>(name.size() * 2), kStrEncodingUTF16);
}

void ImportAll(COleStorage* storage, HostCompound::TStorage& host) {
    CObject* target = new CObject;
    for (const std::u16string& name : StorageNames(host)) {
        TempRef<CStr> text(Text(name));
        TToken into(target, nullptr);
        TToken result;
        TPoint size(0x640000, 0x640000);
        try {
            ImportOleEmbeddedObject(storage, &result, text.Get(), &into, &size, nullptr);
            TempRef<COleStorage> object(storage->OpenSubStorage(*text.Get()));
            TPoint natural;
            if (object.Get()) GetOleEmbeddedObjectSize(object.Get(), &natural);
        } catch (CException* e) {
            e->Release();
        }
    }
    target->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostBytes || size == 0) return 0;
    COleMgr* manager = Manager();
    if (data[0] == 'T') {
        try {
            COleMgr::FormatRecordCount(data + 1, static_cast<int32_t>(size - 1));
        } catch (CException* e) {
            e->Release();
        }
        return 0;
    }
    std::shared_ptr<HostCompound::TStorage> host;
    if (HostCompound::OpenBytes(data, size, &host) != HostCompound::TResult::kOk) return 0;
    IStorage* storage = nullptr;
    if (StgOpenStorageOnBytes(data, size, &storage) != kSOK) return 0;
    try {
        TempRef<COleStorage> root(new COleStorage(manager, storage));
        storage->Release();
        ImportAll(root.Get(), *host);
        std::shared_ptr<HostCompound::TStorage> pool;
        if (host->OpenStorage(u"ObjectPool", &pool) == HostCompound::TResult::kOk) {
            TempRef<CStr> name(CStr::Create("ObjectPool"));
            TempRef<COleStorage> objects(root->OpenSubStorage(*name.Get()));
            if (objects.Get()) ImportAll(objects.Get(), *pool);
        }
    } catch (CException* e) {
        e->Release();
    }
    // The temporary files "EmbObj" and "ScreenRep" are gone on every path.
    if (!std::filesystem::is_empty(TempFolder())) std::abort();
    return 0;
}
