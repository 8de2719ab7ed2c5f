#include "platform/win/win_res_container.h"

#include "platform/win/resource_item_record.h"

#include <algorithm>

TClass CWinResContainer::sClass(kCWinResContainerClassTag, kCItemContainerClassTag, 0,
                                &CWinResContainer::RegisterClass);

namespace {

constexpr const char* kResFileSuffix = ".rrc";
constexpr const char* kLocalizedFileName = "Localized.rrc";

// The language files are shared by every module: each is opened once.
std::shared_ptr<TResourceFile> OpenShared(const std::string& path, TResFileStatus* status) {
    static std::vector<std::pair<std::string, std::weak_ptr<TResourceFile>>> open;
    for (auto& [openPath, weak] : open) {
        if (openPath != path) continue;
        if (auto file = weak.lock()) {
            *status = TResFileStatus::kOK;
            return file;
        }
    }
    auto file = std::make_shared<TResourceFile>();
    *status = file->Open(path);
    if (*status != TResFileStatus::kOK) return nullptr;
    std::erase_if(open, [](const auto& p) { return p.second.expired(); });
    open.emplace_back(path, file);
    return file;
}

} // namespace

CWinResContainer* CWinResContainer::Open(const std::string& folder, const std::string& module,
                                         const std::vector<std::string>& languages) {
    auto* container = new CWinResContainer;
    container->module = module;
    std::vector<std::string> paths;
    for (const std::string& language : languages)
        paths.push_back(folder + "/" + language + "/" + kLocalizedFileName);
    paths.push_back(folder + "/" + module + kResFileSuffix);
    for (const std::string& path : paths) {
        TResFileStatus status;
        TLayer layer;
        layer.file = OpenShared(path, &status);
        container->status.push_back(status);
        if (!layer.file) continue;
        layer.module = layer.file->FindModule(module);
        if (layer.module >= 0) container->layers.push_back(std::move(layer));
    }
    return container;
}

bool CWinResContainer::Find(uint32_t type, int16_t id, TResourceBytes* out) const {
    for (const TLayer& layer : layers)
        if (layer.file->Find(layer.module, type, id, out)) return true;
    return false;
}

std::vector<int16_t> CWinResContainer::Ids(uint32_t type) const {
    std::vector<int16_t> all, some;
    for (const TLayer& layer : layers) {
        layer.file->Ids(layer.module, type, &some);
        all.insert(all.end(), some.begin(), some.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

Sorvex::IItemRecord* CWinResContainer::AcquireItem(uint32_t type, int16_t id) {
    TResourceBytes bytes;
    if (!Find(type, id, &bytes)) return nullptr;
    return new XResourceItemRecord(this, type, id, bytes.data, bytes.size);
}

namespace {

// The foundation reads the modules' resources through these.
class XResourceFiles final : public IResourceFiles {
public:
    XResourceFiles() { SetResourceFiles(this); }

    CWinResContainer* Open(const std::string& folder, const std::string& module,
                           const std::vector<std::string>& languages) override {
        return CWinResContainer::Open(folder, module, languages);
    }
    CItemContainer* Container(CWinResContainer* file) override { return file; }
    bool Find(const CWinResContainer* file, uint32_t type, int16_t id,
              TResourceBytes* out) override {
        return file->Find(type, id, out);
    }
    std::vector<int16_t> Ids(const CWinResContainer* file, uint32_t type) override {
        return file->Ids(type);
    }
    Sorvex::IItemRecord* AcquireItem(CWinResContainer* file, uint32_t type, int16_t id) override {
        return file->AcquireItem(type, id);
    }
    bool ResourceOf(Sorvex::IItemRecord* item, CWinResContainer** file, int16_t* id) override {
        IVLUnknown* resource = item->AcquireInterface(kIID_IResourceItem);
        if (!resource) return false;
        auto* record =
            static_cast<XResourceItemRecord*>(static_cast<Sorvex::IItemRecord*>(resource));
        *file = record->Container();
        *id = record->Id();
        resource->Release();
        return true;
    }
} sResourceFiles;

} // namespace
