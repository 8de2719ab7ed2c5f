// The resources of the program's modules as the foundation reads them: the list of domains
// (one per loaded module, the main program's first) and each domain's resource file. Domains
// and resource files are higher areas' classes, seen here only as pointers: the runtime
// installs the domain list and the platform layer the resource files when the program starts.
// Until then there are no domains and no resource is found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDomain;
class CItemContainer;
class CWinResContainer;
class IResourceIteration;

namespace Sorvex {
class IItemRecord;
}

// The main program's module name: its resources are "Resources/Vorlano.rrc" and its part of
// each language file.
constexpr const char* kMainModuleName = "Vorlano";

// The bytes of one resource, as its file holds them.
struct TResourceBytes {
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

// The list of domains; indexes are 1-based and stable for the whole run.
class IDomainList {
public:
    // The main program's domain (index 1), made on first use.
    virtual CDomain* BaseDomain() = 0;
    // The list's length, the domain at an index (null for an empty slot or an index outside the
    // list), a domain's index (0 for null or a domain not listed).
    virtual int32_t Count() = 0;
    virtual CDomain* At(int32_t index) = 0;
    virtual int32_t IndexOf(const CDomain* domain) = 0;
    // The domain's resource file (never null for a domain), and the listed domain whose
    // resource file that is (null for none).
    virtual CWinResContainer* ResFile(const CDomain* domain) = 0;
    virtual CDomain* ForResFile(const CWinResContainer* file) = 0;
    // The domains this one depends on, in import order (their resources stand behind its own).
    virtual std::vector<CDomain*> Imports(const CDomain*) { return {}; }

protected:
    ~IDomainList() = default;
};

// The resource files: a module's resources found by type and id.
class IResourceFiles {
public:
    // Opens a module's resources in `folder` for the languages, most specific first; files
    // that are missing or damaged count as absent. One reference for the caller.
    virtual CWinResContainer* Open(const std::string& folder, const std::string& module,
                                   const std::vector<std::string>& languages) = 0;
    // The file as the item container it is (for references and comparisons).
    virtual CItemContainer* Container(CWinResContainer* file) = 0;
    // The resource's bytes; false when the file has none of that type and id.
    virtual bool Find(const CWinResContainer* file, uint32_t type, int16_t id,
                      TResourceBytes* out) = 0;
    // Every id of the type, ascending and each once.
    virtual std::vector<int16_t> Ids(const CWinResContainer* file, uint32_t type) = 0;
    // A read-only item over the resource's bytes with one reference, or null.
    virtual Sorvex::IItemRecord* AcquireItem(CWinResContainer* file, uint32_t type, int16_t id) = 0;
    // The file and id of a resource item; false for any other item.
    virtual bool ResourceOf(Sorvex::IItemRecord* item, CWinResContainer** file, int16_t* id) = 0;

    // Opens the resources of the module file at `modulePath` (its resource folder is the
    // "Resources" folder beside the module's folder), for the user's language chain there.
    // Throws 0x8003B018 when the folder has no language folder, not even "EN".
    virtual CWinResContainer* OpenModule(const std::string& modulePath) = 0;
    // The same for a module's resources in a given folder.
    virtual CWinResContainer* OpenInFolder(const std::string& folder,
                                           const std::string& module) = 0;
    // As AcquireItem, the record stamped with the domain it was found through.
    virtual Sorvex::IItemRecord* AcquireDomainItem(CWinResContainer* file, CDomain* domain,
                                                   uint32_t type, int16_t id) = 0;
    // The domain a resource item was found through; null for one asked of its file.
    virtual CDomain* DomainOf(Sorvex::IItemRecord* item) = 0;
    // A new walk over the resources of a type: every domain's (allDomains), one domain's, or
    // one file's. The caller deletes it.
    virtual IResourceIteration* NewIteration(uint32_t type, bool allDomains, CDomain* domain,
                                             CWinResContainer* file) = 0;
    // The user's language chain in a resource folder, most specific first ("DE_CH", "DE",
    // "EN" as far as their folders exist); throws 0x8003B018 when not even "EN" has a folder.
    virtual std::vector<std::string> LanguageChain(const std::string& folder) = 0;

protected:
    ~IResourceFiles() = default;
};

// Install the services and answer the ones they replace (tests restore them); null uninstalls.
IDomainList* SetDomainList(IDomainList* list);
IResourceFiles* SetResourceFiles(IResourceFiles* files);

// The domain list and the resource files through the installed services: no domains and no
// resources while none is installed.
CDomain* BaseDomain();
int32_t DomainCount();
CDomain* DomainAt(int32_t index);
int32_t DomainIndex(const CDomain* domain);
// Null for a null domain.
CWinResContainer* DomainResFile(const CDomain* domain);
CDomain* DomainOfResFile(const CWinResContainer* file);

CWinResContainer* OpenResFile(const std::string& folder, const std::string& module,
                              const std::vector<std::string>& languages);
// Null for a null file; the others find nothing in a null file.
CItemContainer* ResFileContainer(CWinResContainer* file);
bool FindResource(const CWinResContainer* file, uint32_t type, int16_t id, TResourceBytes* out);
std::vector<int16_t> ResourceIds(const CWinResContainer* file, uint32_t type);
Sorvex::IItemRecord* AcquireResourceItem(CWinResContainer* file, uint32_t type, int16_t id);
bool ResourceOfItem(Sorvex::IItemRecord* item, CWinResContainer** file, int16_t* id);

// The main program's own resource file (null until the program's domain is made).
extern CWinResContainer* gAppResFile;

// ---- the language chain ----
CWinResContainer* OpenModuleResFile(const std::string& modulePath);
CWinResContainer* OpenResFileInFolder(const std::string& folder, const std::string& module);
// A domain's resource: from its own file, else from the file of each of its imports in import
// order; the item is stamped with the domain that supplied it. Null when none has it.
Sorvex::IItemRecord* AcquireDomainResource(CDomain* domain, uint32_t type, int16_t id);
Sorvex::IItemRecord* AcquireDomainResourceItem(CWinResContainer* file, CDomain* domain,
                                               uint32_t type, int16_t id);
CDomain* ResourceDomainOfItem(Sorvex::IItemRecord* item);
// Null while no resource files are installed.
IResourceIteration* NewResourceIteration(uint32_t type, bool allDomains, CDomain* domain,
                                         CWinResContainer* file);
// The user's language chain in a resource folder; empty while no resource files are installed.
std::vector<std::string> UILanguageChain(const std::string& folder);

// A user-interface language pinned in place of the user's for the resource files opened next
// (tests, so that texts do not depend on the machine's settings), upper-cased ("EN", "DE_CH");
// an empty text returns to the user's.
void PinUILanguage(const std::string& language);
const std::string& PinnedUILanguage();

// Raised whenever the resources found may change (the domain list or the resource files are
// installed, the user-interface language is pinned), so that what was made from them is made
// again.
uint32_t ResourceGeneration();
