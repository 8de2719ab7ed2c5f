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
#include "core/strings/str.h"
#include "runtime/application_files.h"
#include "storage/bento_container.h"
#include "transfer/file_spec.h"
#include "transfer/files/file_finder.h"
#include "transfer/files/file_list.h"

#include <filesystem>
#include <memory>

namespace {

constexpr char kExtensionsFolder[] = "Extensions";
constexpr char kModuleExtension[] = "vlx";

// The lookup of the module files in the Extensions folder beside the program's module.
CFileLookupRequest* NewExtensionsLookup() {
    const std::filesystem::path module = CFileFinder::ProgramModule();
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    CFileLookupRequest* request = finder->NewRequest();
    try {
        CStr extension(kModuleExtension);
        request->AddCriteria(nullptr, &extension, 0, 0, 0);
        TDirSpec folder;
        folder.SetNativePath((module.parent_path() / kExtensionsFolder).string() + "/");
        request->SetDirectory(folder, false);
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

    CItemContainer* OpenContainer(TFileSpec* file, const char* type, CObject* owner) override {
        CBentoContainer* container = nullptr;
        try {
            container = new CBentoContainer(owner, type);
            TempRef<TStream> stream(file->Open(kPermReadWriteOnly));
            container->OpenOnStream(stream.Get(), true, false, false);
        } catch (CException* e) {
            // A file that cannot be read as a container is ignored.
            e->Release();
            if (container) {
                try {
                    container->Close(true);
                } catch (CException* again) {
                    again->Release();
                }
                container->Release();
            }
            return nullptr;
        }
        return container;
    }

    CItemContainer* CreateContainer(TFileSpec* file, const char* type, CObject* owner) override {
        TempRef<TStream> stream(file->Create(true, kPermReadWriteOnly));
        auto* container = new CBentoContainer(owner, type);
        try {
            container->OpenNew(stream.Get());
        } catch (...) {
            container->Release();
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

    void FlattenExtensionsListing(TStream* stream) override {
        TempRef<CFileLookupRequest> lookup(NewExtensionsLookup());
        lookup->Flatten(stream);
    }

    bool CheckExtensionsListing(TStream* stream) override {
        try {
            TempRef<CFileLookupRequest> lookup(NewExtensionsLookup());
            return lookup->CheckSaved(stream);
        } catch (CException* e) {
            e->Release();
            return false;
        }
    }
};

XApplicationFiles sApplicationFiles;

} // namespace
