#include "runtime/extensions/domain.h"

#include "core/collections/default_value.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/resources/resource_dict.h"
#include "core/services/domain_services.h"
#include "core/kernel/temp_ref.h"
#include "host/processes/module_loader.h"
#include "host/files/program_folder.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/extensions/quib_descriptor.h"

#include <algorithm>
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

TClass CDomain::sClass(kCDomainClassTag, kCObjectClassTag, 0, &CDomain::RegisterClass);

CDomain::CDomain(const std::string& n, CWinResContainer* r) : name(n), resources(r) {}

CDomain::~CDomain() {
    if (CItemContainer* container = ResFileContainer(resources)) container->Release();
}

std::string CDomain::ResourceFolder() {
    const std::string& folder = List().folder;
    return folder.empty() ? ProgramResourceFolder() : folder;
}

std::string CDomain::ResourceFolderOf(const CDomain* domain) {
    if (!List().folder.empty() || !domain || domain->path.empty()) return ResourceFolder();
    const size_t slash = domain->path.rfind('/');
    return ResourceFolderBeside(slash == std::string::npos ? std::string(".")
                                                           : domain->path.substr(0, slash));
}

void CDomain::SetResourceFolder(const std::string& folder) {
    DropAll();
    List().folder = folder;
}

void CDomain::DropAll() {
    std::vector<CDomain*> slots;
    slots.swap(List().slots);
    for (CDomain* domain : slots)
        if (domain) domain->Release();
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
        list.slots.front()->flags = kFlagProgram | kFlagMainOfFile;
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
            slots[i] = nullptr;
            domain->Release();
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
    std::vector<CDomain*> Imports(const CDomain* domain) override { return domain->ImportList(); }
} sDomainList;

} // namespace

// ---- Descriptors, providers and the library ----

namespace {

constexpr uint32_t kResTypeQuib = ResType("Quib");

// A descriptor of the domain's resources; 0x802F1018 when the main one is missing, 0x802F1018
// too for a part that went away since the scan.
TQuibDescriptor ReadDescriptor(const CWinResContainer* file, int16_t id) {
    TResourceBytes bytes;
    if (!file || !FindResource(file, kResTypeQuib, id, &bytes) || bytes.size < 0)
        ThrowError(kStatusQuibNoMainDescriptor);
    return ReadQuibDescriptor(bytes.data, static_cast<size_t>(bytes.size));
}

// The first listed domain other than `self` that offers the name, with its position there.
CDomain* OtherOffering(const CDomain* self, const std::string& name, int32_t* position) {
    for (int32_t i = 1; i <= CDomain::Count(); ++i) {
        CDomain* other = CDomain::At(i);
        if (other && other != self && other->LookupPart(name, position)) return other;
    }
    return nullptr;
}

// Tells the service, when the registry gives it (only when registered: `onlyRegistered`), to
// forget the domain. A service that fails does not stop the module's end.
void ForgetDomainIn(const TGUID& service, bool onlyRegistered, CDomain* domain) {
    if (onlyRegistered && !IsSorvexServiceRegistered(service)) return;
    try {
        TempRef<ISorvexDomainKeeper> keeper(static_cast<ISorvexDomainKeeper*>(
            AcquireSorvexServiceIfRegistry(service, IID_ISorvexDomainKeeper)));
        if (keeper) keeper->ForgetDomain(domain);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

CDomain* CDomain::AddExtension(const std::string& modulePath) {
    CDomain* domain = Add(modulePath);
    domain->flags = kFlagMainOfFile;
    domain->path = modulePath;
    if (gQuib) ++gQuib->unresolvedCount;
    return domain;
}

void CDomain::GetDescriptors() {
    const TQuibDescriptor main = ReadDescriptor(resources, 1);
    version = main.version;
    oldestCompatible = main.oldestCompatible;
    regionCode = main.regionCode;
    mainName = main.name;
    displayName = main.displayName;
    parts.clear();
    for (const int16_t id : ResourceIds(resources, kResTypeQuib)) {
        if (id == 1) continue;
        TQuibDescriptor part = ReadDescriptor(resources, id);
        parts.insert(parts.begin(),
                     TPart{id, part.version, part.oldestCompatible, std::move(part.name)});
    }
}

bool CDomain::LookupPart(const std::string& wanted, int32_t* position) const {
    if (wanted == mainName) {
        *position = 0;
        return true;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].name == wanted) {
            *position = static_cast<int32_t>(i + 1);
            return true;
        }
    }
    return false;
}

int32_t CDomain::LookupDependency(const TQuibPartDependency& dependency) const {
    int32_t position = 0;
    if (!LookupPart(dependency.name, &position)) return kStatusQuibPartNotFound;
    if (position == 0) return dependency.Check(version, oldestCompatible);
    const TPart& part = parts[static_cast<size_t>(position - 1)];
    return dependency.Check(part.version, part.oldestCompatible);
}

void CDomain::AddDependency(CDomain* provider) {
    if (provider == this || std::find(imports.begin(), imports.end(), provider) != imports.end())
        return;
    imports.push_back(provider);
    ++provider->userCount;
}

void CDomain::ResolveDependencies() {
    if (flags & kFlagResolved) return;
    flags |= kFlagResolved;
    if (gQuib) --gQuib->unresolvedCount;
    std::vector<int16_t> ids{1};
    for (const TPart& part : parts)
        ids.push_back(part.id);
    for (const int16_t id : ids)
        for (const TQuibPartDependency& dependency : ReadDescriptor(resources, id).dependencies)
            AddDependency(gQuib->FindPartProvider(dependency));
}

void CDomain::RemoveDuplicates() {
    CDomain* base = gQuib->BaseDomain();
    int32_t position = 0;
    // Another module offers this one's main name as a part: this one goes.
    for (int32_t i = 1; i <= Count(); ++i) {
        CDomain* other = At(i);
        if (other && other != this && other->LookupPart(mainName, &position) && position > 0) {
            gQuib->RemoveDomain(this, false);
            return;
        }
    }
    for (int32_t i = 1; i <= Count(); ++i) {
        CDomain* other = At(i);
        if (!other || other == this || other->mainName != mainName) continue;
        if (other == base || other->version >= version) {
            gQuib->RemoveDomain(this, false);
            return;
        }
        gQuib->RemoveDomain(other, false);
        break;
    }
    const std::vector<TPart> own = parts;
    for (const TPart& part : own) {
        if (base != this && base->LookupPart(part.name, &position)) {
            gQuib->RemoveDomain(this, false);
            return;
        }
        CDomain* other = OtherOffering(this, part.name, &position);
        if (!other) continue;
        if (position > 0 &&
            other->parts[static_cast<size_t>(position - 1)].version >= part.version) {
            gQuib->RemoveDomain(this, false);
            return;
        }
        gQuib->RemoveDomain(other, false);
    }
}

void CDomain::AddToInitOrder(std::vector<int32_t>* order) {
    if (flags & kFlagVisited) return;
    flags |= kFlagVisited;
    for (CDomain* provider : std::vector<CDomain*>(imports))
        provider->AddToInitOrder(order);
    order->push_back(IndexOf(this));
}

void CDomain::MakeDllDomain() {
    TStruct* oldHead = TStruct::Head();
    // The program's own defaults are in place before a module's stand in front of them.
    TDefaultGroup::RunPendingInstaller();
    // Global, so that a module linked against its provider finds the provider's symbols.
    module = path.empty() ? nullptr : LoadModuleFile(path.c_str());
    if (module) {
        if (auto* init =
                reinterpret_cast<CDomain* (*)(CDomain*)>(ModuleSymbol(module, "__QuibExtInit")))
            init(this);
    }
    if (TStruct::Head() != oldHead) {
        firstClassRecord = TStruct::Head();
        for (TStruct* d = firstClassRecord; d && d != oldHead; d = d->next)
            lastClassRecord = d;
    }
    flags |= kFlagLoaded;
}

std::string CDomain::FileName() const {
    const std::string file = path.empty() ? ProgramLibraryFile() : path;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

CStr* CDomain::AcquireNameProperty(uint32_t tag) const {
    if (tag == kPropDomainFileName || (tag == kPropDomainName && (flags & kFlagMainOfFile)))
        return CStr::Create(FileName().c_str());
    return tag == kPropDomainName ? AcquireDisplayName() : nullptr;
}

int32_t CDomain::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropDomainName && tag != kPropDomainFileName)
        return CObject::GetProperty(tag, out, parameter, flag);
    CStr* name = AcquireNameProperty(tag);
    if (!name) return kStatusRefused;
    TempRef<CStr> held(name);
    if (out) out->Set(name, kTypeCStr);
    return 0;
}

CStr* CDomain::AcquireDisplayName() const {
    if (displayName.empty()) return nullptr;
    // The flattened display name, read within its bytes.
    std::vector<uint8_t> bytes(displayName.begin(), displayName.end());
    THandle block(bytes.data());
    return CStr::Create(nullptr, &block, static_cast<int32_t>(bytes.size()), kStrEncoding8Bit, 0);
}

Sorvex::IItemRecord* CDomain::MakeResItem(uint32_t type, int16_t id) {
    return AcquireDomainResource(this, type, id);
}

void* CDomain::LookupCodeExport(const char* exportName) const {
    return ModuleSymbol(module, exportName);
}

void CDomain::InitializeExtension() {
    if (flags & kFlagInitialized) return;
    if (auto* entry = reinterpret_cast<void (*)()>(LookupCodeExport("ExtensionInitialize")))
        entry();
    flags |= kFlagInitialized;
}

void CDomain::Terminate(bool final) {
    if (gQuib) gQuib->NotifyDependents(this, final);
    if (!final) TResourceDict::RemoveDomain(this);
    if (flags & kFlagInitialized) {
        flags = static_cast<uint16_t>(flags & ~kFlagInitialized);
        if (auto* entry = reinterpret_cast<void (*)()>(LookupCodeExport("ExtensionTerminate")))
            entry();
    }
    // The library stays loaded; its classes go unless the program ends anyway.
    if (!final && (flags & kFlagLoaded) && firstClassRecord) {
        TStruct::UnlinkSegment(firstClassRecord, lastClassRecord);
        firstClassRecord = nullptr;
        lastClassRecord = nullptr;
    }
    parts.clear();
    for (CDomain* provider : imports)
        --provider->userCount;
    imports.clear();
    // The services let go of what they keep of the domain: the icons and cursors always, the
    // inventory's entries unless the program ends anyway.
    ForgetDomainIn(kIconCursorServiceId, false, this);
    if (!final) ForgetDomainIn(kGlobalInventoryServiceId, true, this);
    // Its resource records still held elsewhere are cut off from the module's files.
    if (CItemContainer* container = ResFileContainer(resources)) container->Close(final);
    // The translators the module brought go from the list.
    if (!final) CQuib::RebuildTranslatorList();
    if (!(flags & kFlagResolved) && gQuib && !(flags & kFlagProgram)) --gQuib->unresolvedCount;
}

void CDomain::DependencyTerminating(CDomain* provider, bool final) {
    const auto found = std::find(imports.begin(), imports.end(), provider);
    if (found == imports.end()) return;
    if (!gQuib->loading) {
        gQuib->RemoveDomain(this, final);
        return;
    }
    imports.erase(found);
    --provider->userCount;
    if (flags & kFlagResolved) {
        flags = static_cast<uint16_t>(flags & ~kFlagResolved);
        ++gQuib->unresolvedCount;
    }
}
