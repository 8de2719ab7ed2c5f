// CDomain: one module of the program (the main program or an extension) and the resources it
// brings. The extension manager keeps the domains in a list whose 1-based indexes are stable
// for the whole run (an unloaded domain leaves its slot empty), so that an index can stand for
// a domain in stored data. The list holds one reference to each domain; a report about a
// removed domain holds its own while it names it.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/object.h"

#include <cstdint>
#include <string>
#include <vector>

class CStr;
class TStruct;

constexpr uint32_t kCDomainClassTag = ClassId(0x5E3);
static_assert(kCDomainClassTag == 0x2F1842);

class CDomain final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CDomain(const CDomain&) = delete;
    CDomain& operator=(const CDomain&) = delete;

    // Property 0x7D01A: the file's name for the main domain of its file, else the display name
    // of the main descriptor; property 0x2F181A: the file's name (kPropDomainName,
    // kPropDomainFileName). A name that is not there answers kStatusRefused; other tags go to
    // the object.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    const std::string& Name() const { return name; }
    // The module's resources; never null while the resource files are installed (a module
    // without resource files has an empty one).
    CWinResContainer* ResFile() const { return resources; }

    // The main program's domain (index 1), made with its resources on first use (from the
    // module path "<folder of the program library>/Vorlano"); throws 0x8003B018 when the
    // resource folder has no language folder.
    static CDomain* BaseDomain();
    // Adds the domain of a module that was loaded from `modulePath`, opening its resources:
    // "<program>/Extensions/X.vlx" reads "<program>/Resources/X.rrc" and that folder's
    // language files. The domain's name is the file name without its extension. Throws
    // 0x8003B018 when that folder has no language folder.
    static CDomain* Add(const std::string& modulePath);
    // Removes a domain of an unloaded module; its slot stays empty. The base domain stays.
    static void Remove(CDomain* domain);
    // The domain list: its length, the domain at a 1-based index (null for an empty slot or an
    // index outside the list), and a domain's index (0 for null or a domain not listed).
    static int32_t Count();
    static CDomain* At(int32_t index);
    static int32_t IndexOf(const CDomain* domain);
    // The listed domain whose resources these are, or null.
    static CDomain* ForResFile(const CWinResContainer* resources);

    // The folder that holds the resource files; by default "Resources" beside the program's
    // folder. Changing it (tests do) drops every domain.
    static void SetResourceFolder(const std::string& folder);
    static std::string ResourceFolder();
    // The folder of the domain's own resource file: the folder set for tests, else "Resources"
    // beside the folder of the module's library (the program's for the program's domain and
    // for null). Only a loaded module's domain is looked into.
    static std::string ResourceFolderOf(const CDomain* domain);
    // Drops every domain: at program end, and when the resources must be opened anew.
    static void DropAll();

private:
    CDomain(const std::string& name, CWinResContainer* resources);
    ~CDomain() override;

    std::string name;
    CWinResContainer* resources;

    // The module's descriptors, its providers and its library, for the extension manager.
public:
    static constexpr uint32_t kPropDomainName = 0x7D01A;
    static constexpr uint32_t kPropDomainFileName = 0x2F181A;
    static constexpr uint16_t kFlagProgram = 0x0001;
    static constexpr uint16_t kFlagMainOfFile = 0x0002;
    static constexpr uint16_t kFlagResolved = 0x0004;
    static constexpr uint16_t kFlagLoaded = 0x0010;
    static constexpr uint16_t kFlagInitialized = 0x0020;
    static constexpr uint16_t kFlagVisited = 0x8000;

    // A part that the module offers to others (a 'Quib' resource other than 1).
    struct TPart {
        int16_t id = 0;
        int32_t version = 0;
        int32_t oldestCompatible = 0;
        std::string name; // length-prefixed
    };

    // The domain of an extension file found by the scan (flags 0x0002), counted as unresolved.
    static CDomain* AddExtension(const std::string& modulePath);

    uint16_t Flags() const { return flags; }
    const std::string& Path() const { return path; }
    int32_t Version() const { return version; }
    int32_t OldestCompatible() const { return oldestCompatible; }
    int16_t RegionCode() const { return regionCode; }
    const std::string& MainName() const { return mainName; }
    const std::vector<TPart>& Parts() const { return parts; }
    const std::vector<CDomain*>& ImportList() const { return imports; }
    int32_t ImportCount() const { return static_cast<int32_t>(imports.size()); }
    int16_t UserCount() const { return userCount; }

    // Reads the main descriptor ('Quib' 1; none: 0x802F1018) and the part descriptors (every
    // other 'Quib' resource); 0x802F1028 for a damaged one.
    void GetDescriptors();
    // Finds a provider for every dependency of every descriptor; the first error is thrown.
    void ResolveDependencies();
    // 0 when this domain serves the dependency (by its main name or a part), else the status.
    int32_t LookupDependency(const struct TQuibPartDependency& dependency) const;
    // Whether the domain offers the name: position 0 for the main name, k for the k-th part.
    bool LookupPart(const std::string& name, int32_t* position) const;
    void AddDependency(CDomain* provider);
    // Removes this domain or the other domains that offer its names, keeping the newest.
    void RemoveDuplicates();
    // Appends the list indexes of this domain's providers, then its own (depth first).
    void AddToInitOrder(std::vector<int32_t>* order);
    // Loads the library (kept loaded for the whole run); one that does not load stays a
    // domain without code, silently.
    void MakeDllDomain();
    void InitializeExtension();
    void Terminate(bool final);
    void DependencyTerminating(CDomain* provider, bool final);
    // The name of the domain's file (the program library's for the program's domain).
    std::string FileName() const;
    // Property 0x7D01A: the file's name for the main domain of its file, else the display name
    // of the main descriptor (null when it has none); property 0x2F181A: the file's name. One
    // reference for the caller; null for any other tag.
    CStr* AcquireNameProperty(uint32_t tag) const;
    // The display name behind the main name in the main descriptor; null when there is none.
    CStr* AcquireDisplayName() const;
    // The resource from this domain's files, else from its imports' in import order, stamped
    // with the domain that supplied it; one reference for the caller, null when none has it.
    Sorvex::IItemRecord* MakeResItem(uint32_t type, int16_t id);
    // The library's export of that name; null without a library.
    void* LookupCodeExport(const char* exportName) const;

private:
    void ClearVisited() { flags = static_cast<uint16_t>(flags & ~kFlagVisited); }
    friend class CQuib;

    uint16_t flags = 0;
    int32_t version = 0;
    int32_t oldestCompatible = 0;
    int16_t regionCode = 0;
    std::string mainName;
    std::string displayName; // flattened, as the main descriptor holds it
    std::vector<TPart> parts; // in the reverse of the resources' order
    std::vector<CDomain*> imports;
    int16_t userCount = 0;
    TStruct* firstClassRecord = nullptr;
    TStruct* lastClassRecord = nullptr;
    std::string path; // empty for the program's domain
    void* module = nullptr;
};

// Goes through the domain list in order, skipping empty slots: every domain, or the
// extensions only (from index 2).
class TDomainIterator {
public:
    explicit TDomainIterator(bool extensionsOnly) : next(extensionsOnly ? 2 : 1) {}
    // The next domain; false at the end of the list.
    bool PlusPlus(CDomain** domain) {
        while (next <= CDomain::Count()) {
            if (CDomain* d = CDomain::At(next++)) {
                *domain = d;
                return true;
            }
        }
        return false;
    }

private:
    int32_t next;
};
