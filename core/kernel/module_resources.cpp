#include "core/kernel/module_resources.h"

CWinResContainer* gAppResFile = nullptr;

namespace {

IDomainList* sDomainList = nullptr;
IResourceFiles* sResourceFiles = nullptr;
uint32_t sGeneration = 1;

} // namespace

IDomainList* SetDomainList(IDomainList* list) {
    IDomainList* previous = sDomainList;
    sDomainList = list;
    ++sGeneration;
    return previous;
}

IResourceFiles* SetResourceFiles(IResourceFiles* files) {
    IResourceFiles* previous = sResourceFiles;
    sResourceFiles = files;
    ++sGeneration;
    return previous;
}

CDomain* BaseDomain() {
    return sDomainList ? sDomainList->BaseDomain() : nullptr;
}

int32_t DomainCount() {
    return sDomainList ? sDomainList->Count() : 0;
}

CDomain* DomainAt(int32_t index) {
    return sDomainList ? sDomainList->At(index) : nullptr;
}

int32_t DomainIndex(const CDomain* domain) {
    return sDomainList && domain ? sDomainList->IndexOf(domain) : 0;
}

CWinResContainer* DomainResFile(const CDomain* domain) {
    return sDomainList && domain ? sDomainList->ResFile(domain) : nullptr;
}

CDomain* DomainOfResFile(const CWinResContainer* file) {
    return sDomainList && file ? sDomainList->ForResFile(file) : nullptr;
}

CWinResContainer* OpenResFile(const std::string& folder, const std::string& module,
                              const std::vector<std::string>& languages) {
    return sResourceFiles ? sResourceFiles->Open(folder, module, languages) : nullptr;
}

CItemContainer* ResFileContainer(CWinResContainer* file) {
    return sResourceFiles && file ? sResourceFiles->Container(file) : nullptr;
}

bool FindResource(const CWinResContainer* file, uint32_t type, int16_t id, TResourceBytes* out) {
    return sResourceFiles && file && sResourceFiles->Find(file, type, id, out);
}

std::vector<int16_t> ResourceIds(const CWinResContainer* file, uint32_t type) {
    if (!sResourceFiles || !file) return {};
    return sResourceFiles->Ids(file, type);
}

Sorvex::IItemRecord* AcquireResourceItem(CWinResContainer* file, uint32_t type, int16_t id) {
    return sResourceFiles && file ? sResourceFiles->AcquireItem(file, type, id) : nullptr;
}

bool ResourceOfItem(Sorvex::IItemRecord* item, CWinResContainer** file, int16_t* id) {
    return sResourceFiles && item && sResourceFiles->ResourceOf(item, file, id);
}

CWinResContainer* OpenModuleResFile(const std::string& modulePath) {
    return sResourceFiles ? sResourceFiles->OpenModule(modulePath) : nullptr;
}

CWinResContainer* OpenResFileInFolder(const std::string& folder, const std::string& module) {
    return sResourceFiles ? sResourceFiles->OpenInFolder(folder, module) : nullptr;
}

Sorvex::IItemRecord* AcquireDomainResourceItem(CWinResContainer* file, CDomain* domain,
                                               uint32_t type, int16_t id) {
    return sResourceFiles && file ? sResourceFiles->AcquireDomainItem(file, domain, type, id)
                                  : nullptr;
}

Sorvex::IItemRecord* AcquireDomainResource(CDomain* domain, uint32_t type, int16_t id) {
    if (!domain) return nullptr;
    if (Sorvex::IItemRecord* own =
            AcquireDomainResourceItem(DomainResFile(domain), domain, type, id))
        return own;
    if (!sDomainList) return nullptr;
    for (CDomain* provider : sDomainList->Imports(domain))
        if (Sorvex::IItemRecord* found =
                AcquireDomainResourceItem(DomainResFile(provider), provider, type, id))
            return found;
    return nullptr;
}

CDomain* ResourceDomainOfItem(Sorvex::IItemRecord* item) {
    return sResourceFiles && item ? sResourceFiles->DomainOf(item) : nullptr;
}

IResourceIteration* NewResourceIteration(uint32_t type, bool allDomains, CDomain* domain,
                                         CWinResContainer* file) {
    return sResourceFiles ? sResourceFiles->NewIteration(type, allDomains, domain, file) : nullptr;
}

std::vector<std::string> UILanguageChain(const std::string& folder) {
    return sResourceFiles ? sResourceFiles->LanguageChain(folder) : std::vector<std::string>();
}

namespace {

std::string& Pinned() {
    static std::string language;
    return language;
}

} // namespace

void PinUILanguage(const std::string& language) {
    std::string upper = language;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    Pinned() = upper;
    ++sGeneration;
}

const std::string& PinnedUILanguage() {
    return Pinned();
}

uint32_t ResourceGeneration() {
    return sGeneration;
}
