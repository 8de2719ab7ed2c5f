#include "runtime/domain.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "platform/host/program_folder.h"

#include <vector>

namespace {

struct TDomainList {
    // The domains live until the program ends.
    ~TDomainList() { CDomain::DropAll(); }
    std::vector<CDomain*> slots; // slot 0 is the base domain once made
    std::string folder;          // empty: beside the program
};

TDomainList& List() {
    static TDomainList list;
    return list;
}

} // namespace

CDomain::CDomain(const std::string& n, CWinResContainer* r) : name(n), resources(r) {}

CDomain::~CDomain() {
    if (CItemContainer* container = ResFileContainer(resources)) container->Release();
}

std::string CDomain::ResourceFolder() {
    const std::string& folder = List().folder;
    return folder.empty() ? ProgramResourceFolder() : folder;
}

void CDomain::SetResourceFolder(const std::string& folder) {
    DropAll();
    List().folder = folder;
}

void CDomain::DropAll() {
    for (CDomain* domain : List().slots)
        delete domain;
    List().slots.clear();
    gAppResFile = nullptr;
}

namespace {

// A module's resources: from the folder set for tests, else from the "Resources" folder beside
// the module's own folder, each for the user's language chain there.
CWinResContainer* OpenModuleResources(const std::string& modulePath, const std::string& name) {
    const std::string& folder = List().folder;
    return folder.empty() ? OpenModuleResFile(modulePath) : OpenResFileInFolder(folder, name);
}

// The module name of a module file: its file name without the last extension.
std::string ModuleName(const std::string& modulePath) {
    const size_t slash = modulePath.rfind('/');
    std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

CDomain* CDomain::BaseDomain() {
    TDomainList& list = List();
    if (list.slots.empty()) {
        // The main program's path keeps its resources in "Resources/Vorlano.rrc" beside the
        // program's folder, whatever the library's own file is called.
        CWinResContainer* resources =
            OpenModuleResources(ProgramFolder() + "/" + kMainModuleName, kMainModuleName);
        list.slots.push_back(new CDomain(kMainModuleName, resources));
        gAppResFile = resources;
    }
    return list.slots.front();
}

CDomain* CDomain::Add(const std::string& modulePath) {
    BaseDomain();
    const std::string name = ModuleName(modulePath);
    CWinResContainer* resources = OpenModuleResources(modulePath, name);
    auto* domain = new CDomain(name, resources);
    List().slots.push_back(domain);
    return domain;
}

void CDomain::Remove(CDomain* domain) {
    std::vector<CDomain*>& slots = List().slots;
    for (size_t i = 1; i < slots.size(); ++i) {
        if (slots[i] == domain) {
            delete domain;
            slots[i] = nullptr;
        }
    }
}

int32_t CDomain::Count() {
    BaseDomain();
    return static_cast<int32_t>(List().slots.size());
}

CDomain* CDomain::At(int32_t index) {
    const std::vector<CDomain*>& slots = List().slots;
    if (index < 1 || static_cast<size_t>(index) > slots.size()) return nullptr;
    return slots[static_cast<size_t>(index - 1)];
}

int32_t CDomain::IndexOf(const CDomain* domain) {
    if (!domain) return 0;
    const std::vector<CDomain*>& slots = List().slots;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == domain) return static_cast<int32_t>(i + 1);
    return 0;
}

CDomain* CDomain::ForResFile(const CWinResContainer* resources) {
    for (CDomain* domain : List().slots)
        if (domain && domain->resources == resources) return domain;
    return nullptr;
}

namespace {

// The foundation reaches the domains through this.
class XDomainList final : public IDomainList {
public:
    XDomainList() { SetDomainList(this); }

    CDomain* BaseDomain() override { return CDomain::BaseDomain(); }
    int32_t Count() override { return CDomain::Count(); }
    CDomain* At(int32_t index) override { return CDomain::At(index); }
    int32_t IndexOf(const CDomain* domain) override { return CDomain::IndexOf(domain); }
    CWinResContainer* ResFile(const CDomain* domain) override { return domain->ResFile(); }
    CDomain* ForResFile(const CWinResContainer* file) override { return CDomain::ForResFile(file); }
} sDomainList;

} // namespace
