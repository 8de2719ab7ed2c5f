// The application's container files in the preferences folder, as the file area reaches them:
// the program file's stamp from the finder's program module, specifications in the preferences
// folder, container files opened and made on file streams, the preferences' root cluster, and
// the listing of the Extensions folder that the configuration cache keeps.
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "runtime/hooks/application_files.h"
#include "storage/item_containers/bento_container.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "transfer/files/file_list.h"

#include <filesystem>
#include <memory>

namespace {

constexpr char kExtensionsFolder[] = "Extensions";
constexpr char kModuleExtension[] = "VLX";
constexpr uint32_t kModuleFileType = ResType("CExt");
// Plain files, neither folders nor hidden, links as they are.
constexpr uint16_t kModuleLookupFlags = 15;
// The largest file read whole as a copy of a container (preferences are a few kilobytes).
constexpr int32_t kLargestContainerCopy = 64 << 20;

// The lookup of the module files in the Extensions folder beside the program's module, and in
// its sub-folders; without that folder it finds nothing.
CFileLookupRequest* NewExtensionsLookup() {
    const std::filesystem::path module = CFileFinder::ProgramModule();
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    CFileLookupRequest* request = finder->NewRequest();
    try {
        CStr extension(kModuleExtension);
        request->AddCriteria(nullptr, &extension, kModuleFileType, 0, kModuleLookupFlags);
        const std::filesystem::path folder = module.parent_path() / kExtensionsFolder;
        std::error_code error;
        if (!module.empty() && std::filesystem::is_directory(folder, error)) {
            TDirSpec dir;
            dir.SetNativePath(folder.string() + "/");
            request->SetDirectory(dir, true);
        }
        // The scan order decides which of two equal modules stays: the same on every system.
        request->SetSortByName(true);
    } catch (...) {
        request->Release();
        throw;
    }
    return request;
}

class XApplicationFiles final : public IApplicationFiles {
public:
    XApplicationFiles() { SetApplicationFiles(this); }

    TFileSpec* NewFileSpec() override { return new TFileSpec; }
    void DeleteFileSpec(TFileSpec* file) override { delete file; }
    std::string NativePath(TFileSpec* file) override { return file->NativePath(); }

    bool ProgramFile(CStr* name, uint32_t* modDate, std::vector<uint8_t>* rawPath) override {
        const std::string module = CFileFinder::ProgramModule();
        if (module.empty()) return false;
        TFileSpec file;
        file.SetNativePath(module);
        file.FileName(name);
        *modDate = file.ModDate();
        TTextBuffer raw;
        file.RawPath(&raw);
        rawPath->assign(raw.Data(), raw.Data() + raw.Size());
        return true;
    }

    bool PreferencesFile(const CStr& name, uint32_t typeCode, const char* extension,
                         TFileSpec* file) override {
        TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
        const TDirSpec* folder = finder->PreferencesFolder();
        if (!folder) return false;
        file->Set(*folder, name);
        if (extension) file->SetFileType(TFileType(typeCode, extension), 0, nullptr);
        return file->Exists() && !file->IsDirectory();
    }

    CItemContainer* OpenContainer(TFileSpec* file, const char* type, CObject* owner,
                                  int16_t permission, CException** failure) override {
        if (failure) *failure = nullptr;
        TempRef<TStream> stream;
        try {
            stream.Attach(file->Open(permission));
        } catch (CException* e) {
            // Held by another program, or not to be read or written: the file is there,
            // undamaged.
            if (failure)
                *failure = e;
            else
                e->Release();
            return nullptr;
        }
        return OpenOn(stream.Get(), type, owner);
    }

    CItemContainer* OpenContainerCopy(TFileSpec* file, const char* type, CObject* owner) override {
        TempRef<TStream> copy(new TTempStream);
        try {
            // Read while the holder may still write it; the container then never sees the file.
            TempRef<TStream> stream(file->Open(kPermReadShared));
            const int32_t length = stream->EoF();
            if (length <= 0 || length > kLargestContainerCopy) return nullptr;
            if (stream->Copy(length, copy.Get()) != length) return nullptr;
            copy->SetPos(0);
        } catch (CException* e) {
            e->Release();
            return nullptr;
        }
        return OpenOn(copy.Get(), type, owner);
    }

    CItemContainer* CreateContainer(TFileSpec* file, const char* type, CObject* owner,
                                    int16_t permission) override {
        TempRef<TStream> stream(file->Create(true, permission));
        auto* container = new CBentoContainer(owner, type);
        try {
            container->OpenNew(stream.Get());
        } catch (...) {
            container->Release();
            // A file this one was to replace stays as it was.
            static_cast<TFileStream*>(stream.Get())->SetDeleteFile(true);
            throw;
        }
        return container;
    }

    CObject* AcquireRootObject(CItemContainer* container) override {
        auto* store = dynamic_cast<CClusterContainer*>(container);
        if (!store) return nullptr;
        RItem root;
        store->RootItem(&root);
        if (root.IsEmpty()) return nullptr;
        RClusterItem cluster(root);
        CObject* head = *cluster;
        if (head) head->AddRef();
        return head;
    }

    CObject* MakeRootCluster(CItemContainer* container, uint32_t clusterType,
                             TMakeHead make) override {
        auto* store = dynamic_cast<CClusterContainer*>(container);
        if (!store) ThrowError(kStatusMissing);
        CObject* placeholder = nullptr;
        RClusterItem cluster(store, &placeholder, clusterType, 1);
        CObject* head = make(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        store->SetRootItem(cluster.Item().Record());
        store->Save();
        return head;
    }

    CObject* NewFileList(CObject* owner) override { return new CFileList(owner); }

    bool ResolveFileListEntry(CObject* list, int32_t index, std::string* path,
                              std::string* nameAndPath) override {
        auto* files = dynamic_cast<CFileList*>(list);
        if (!files) return false;
        TFileSpec found;
        bool resolved = false;
        try {
            resolved = files->GetFileSpec(index, &found, nullptr, nullptr, kFileListNoAsk);
        } catch (CException* e) {
            e->Release(); // a damaged or missing entry finds no file
        }
        if (resolved) {
            *path = found.NativePath();
            return true;
        }
        CStr known;
        if (files->GetFileNameAndPath(index, &known, kFileListNoExistsTest))
            *nameAndPath = known.ToUTF8();
        return false;
    }

    CObject* NewExtensionsLookup() override { return ::NewExtensionsLookup(); }

    std::vector<std::string> LookupFiles(CObject* lookup) override {
        std::vector<std::string> files;
        TFileLookupIterator found(Request(lookup));
        TFileSpec file;
        while (found.PlusPlus(&file))
            files.push_back(file.NativePath());
        return files;
    }

    void FlattenListing(CObject* lookup, TStream* stream) override {
        Request(lookup)->Flatten(stream);
    }

    bool CheckListing(CObject* lookup, TStream* stream) override {
        try {
            return Request(lookup)->CheckSaved(stream);
        } catch (CException* e) {
            e->Release();
            return false;
        }
    }

private:
    // The container of the type held by the stream; null when the stream holds none (a damaged
    // file is ignored), the container let go.
    static CItemContainer* OpenOn(TStream* stream, const char* type, CObject* owner) {
        auto* container = new CBentoContainer(owner, type);
        try {
            container->OpenOnStream(stream, true, false, false);
        } catch (CException* e) {
            e->Release();
            try {
                container->Close(true);
            } catch (CException* again) {
                again->Release();
            }
            container->Release();
            return nullptr;
        }
        return container;
    }

    // The lookup the runtime hands back; anything else is refused.
    static CFileLookupRequest* Request(CObject* lookup) {
        if (!lookup || !lookup->IsA(kCFileLookupRequestClassTag)) ThrowError(kStatusMissing);
        return static_cast<CFileLookupRequest*>(lookup);
    }
};

XApplicationFiles sApplicationFiles;

} // namespace
