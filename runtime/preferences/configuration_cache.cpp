// The configuration cache: a container file in the preferences folder that keeps what is slow
// to build at start-up, tied to one program file by its modification date and raw path. The
// cache item is the object of the configuration seed, which every other cached value is
// compared against; a change of the extension set raises the seed and drops those values.
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "runtime/extensions/extension_manager.h"

#include <cstring>
#include <memory>

namespace {

IApplicationFiles* sApplicationFiles = nullptr;

// A file specification of the file area for one scope.
class TFileSpecHolder {
public:
    explicit TFileSpecHolder(IApplicationFiles* files) : files(files), spec(files->NewFileSpec()) {}
    ~TFileSpecHolder() { files->DeleteFileSpec(spec); }
    TFileSpecHolder(const TFileSpecHolder&) = delete;
    TFileSpecHolder& operator=(const TFileSpecHolder&) = delete;
    TFileSpec* Get() const { return spec; }

private:
    IApplicationFiles* files;
    TFileSpec* spec;
};

// The item's bytes.
std::vector<uint8_t> Bytes(const RItem& item) {
    const int32_t size = item.Size();
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    if (bytes.empty()) return bytes;
    THandle h;
    item.Lock(&h, false);
    std::memcpy(bytes.data(), h.Lock(), bytes.size());
    item.Unlock(&h, false);
    return bytes;
}

void Write(RItem& item, const std::vector<uint8_t>& bytes) {
    item.SetSize(static_cast<int32_t>(bytes.size()), kAllocThrow);
    if (bytes.empty()) return;
    THandle h;
    item.Lock(&h, true);
    std::memcpy(h.Lock(), bytes.data(), bytes.size());
    item.Unlock(&h, true);
}

std::vector<uint8_t> LittleEndian(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The seed of the cache item's object; 0 when it cannot be read.
uint32_t ReadSeed(const RItem& cacheItem) {
    RItem value;
    if (!cacheItem.SubItem(&value, kConfigSeedProperty, k32BitLoHiType, false)) return 0;
    const std::vector<uint8_t> bytes = Bytes(value);
    if (bytes.size() < 4) return 0;
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// Whether the container's program description is the stamp.
bool Describes(CItemContainer* container, const std::vector<uint8_t>& stamp) {
    RItem description;
    if (!description.Next(container, kAppDescProperty, RItem(), kItemMarkerValue)) return false;
    return Bytes(description) == stamp;
}

} // namespace

IApplicationFiles* SetApplicationFiles(IApplicationFiles* files) {
    IApplicationFiles* before = sApplicationFiles;
    sApplicationFiles = files;
    return before;
}

IApplicationFiles* ApplicationFiles() {
    return sApplicationFiles;
}

CItemContainer* CApplication::CacheFile() {
    if (cacheContainer && cacheItem && !cacheItem->IsEmpty()) return cacheContainer;
    IApplicationFiles* files = sApplicationFiles;
    if (!files) return nullptr;
    CStr programName;
    uint32_t modDate = 0;
    std::vector<uint8_t> rawPath;
    if (!files->ProgramFile(&programName, &modDate, &rawPath)) return nullptr;
    // The stamp: the program file's date (as the machine stores it), 0, its raw path.
    std::vector<uint8_t> stamp(8, 0);
    std::memcpy(stamp.data(), &modDate, 4);
    stamp.insert(stamp.end(), rawPath.begin(), rawPath.end());

    CStr name;
    if (!ResGetString(kStrListFileNames, kStrCacheFileName, &name, nullptr) || name.IsEmpty())
        name = "^0";
    name.ReplaceParam(&programName, 0);
    TFileSpecHolder file(files);
    if (cacheContainer) { // a container left without its item
        cacheContainer->Close(true);
        cacheContainer->Release();
        cacheContainer = nullptr;
    }
    CItemContainer* container = nullptr;
    if (files->PreferencesFile(name, kCacheFileTypeCode, kCacheFileExtension, file.Get()))
        container = files->OpenContainer(file.Get(), kCacheContainerType, this, kPermReadWriteOnly,
                                         nullptr);
    if (container) {
        bool valid = false;
        try {
            valid = Describes(container, stamp);
        } catch (CException* e) {
            e->Release(); // a damaged cache is built again
        }
        if (!valid) {
            // Another program file's cache, or a damaged one: built anew.
            delete cacheItem;
            cacheItem = nullptr;
            container->Close(true);
            container->Release();
            container = nullptr;
        }
    }
    if (!container) {
        try {
            container =
                files->CreateContainer(file.Get(), kCacheContainerType, this, kPermReadWriteOnly);
        } catch (CException* e) {
            e->Release(); // no place for the cache: start-up goes on without one
            return nullptr;
        }
        try {
            RItem description(container->MakeItem(0, kCacheItemNoPacking, nullptr));
            if (!description.SelectValue(kAppDescProperty, kAppDescType, true))
                ThrowError(kStatusMissing);
            Write(description, stamp);
        } catch (...) {
            container->Close(true);
            container->Release();
            throw;
        }
    }
    cacheContainer = container;
    RItem seed;
    if (!seed.Next(container, kConfigSeedProperty, RItem(), k32BitLoHiType)) {
        seed = RItem(container->MakeItem(0, kCacheItemNoPacking, nullptr));
        if (!seed.SelectValue(kConfigSeedProperty, k32BitLoHiType, true))
            ThrowError(kStatusMissing);
        Write(seed, LittleEndian(0));
    }
    if (!cacheItem) cacheItem = new RItem;
    *cacheItem = seed;
    return container;
}

uint32_t CApplication::ConfigurationCache(RItem* item) {
    if (!CacheFile() || !cacheItem) return 0;
    uint32_t seed = 0;
    try {
        seed = ReadSeed(*cacheItem);
    } catch (CException* e) {
        e->Release();
    }
    if (item) *item = *cacheItem;
    return seed;
}

uint32_t CApplication::CheckExtensionsConfiguration() {
    RItem item;
    uint32_t seed = ConfigurationCache(&item);
    IApplicationFiles* files = sApplicationFiles;
    if (item.IsEmpty() || !files) return seed;
    // The manager's lookup of the Extensions folder, else one of this check's own.
    TempRef<CObject> lookup;
    if (CObject* managers = gQuib ? gQuib->MakeExtensionsLookup() : nullptr)
        lookup.Assign(managers);
    else
        lookup.Attach(files->NewExtensionsLookup());
    RItem listing;
    if (item.SubItem(&listing, kQuibConfigProperty, kFileListLoHiType, false)) {
        TItemStream stream(&listing);
        if (files->CheckListing(lookup.Get(), &stream)) return seed;
    }
    listing = RItem();
    // The extension set changed: everything cached on the item goes. The emptied object is
    // left to the container; the seed and the listing start a new one.
    RItem object = item.MainItem();
    item = RItem();
    *cacheItem = RItem();
    object.Delete(nullptr, nullptr);
    object = RItem(cacheContainer->MakeItem(0, kCacheItemNoPacking, nullptr));
    if (!object.SelectValue(kQuibConfigProperty, kFileListLoHiType, true))
        ThrowError(kStatusMissing);
    listing = object;
    {
        TItemStream stream(&listing);
        files->FlattenListing(lookup.Get(), &stream);
        stream.Flush();
    }
    ++seed;
    RItem seedValue;
    if (!object.SubItem(&seedValue, kConfigSeedProperty, k32BitLoHiType, true))
        ThrowError(kStatusMissing);
    Write(seedValue, LittleEndian(seed));
    *cacheItem = seedValue;
    return seed;
}

void CApplication::CloseCacheFile() {
    delete cacheItem;
    cacheItem = nullptr;
    CItemContainer* container = cacheContainer;
    if (!container) return;
    cacheContainer = nullptr;
    TempRef<CItemContainer> held(container); // the file's reference, given back on every path
    container->Save();
    container->Close(true);
}
