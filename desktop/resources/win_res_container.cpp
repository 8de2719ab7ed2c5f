/*
 * Finds a module's resources by type and id in an ordered list of opened files and hands out
 * either their bytes or a reference-counted record. The static openers work out a folder, a module
 * name and a language chain, then meet in Open, which fills the file list in look-up order;
 * FindEntry walks that list, and the single look-ups go through it. Live records hang on entries
 * the container owns, so closing detaches them before those entries are destroyed. The object at
 * the end offers the same operations to the foundation through an interface it registers during
 * static initialization.
 */
#include "desktop/resources/win_res_container.h"

#include "core/kernel/exception.h"
#include "host/registry/registry.h"
#include "desktop/resources/resource_item_record.h"
#include "desktop/resources/win_res_iteration.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

TClass CWinResContainer::sClass(kCWinResContainerClassTag, kCItemContainerClassTag, 0,
                                &CWinResContainer::RegisterClass);

namespace {

constexpr const char* kResFileSuffix = ".rrc";
constexpr const char* kLocalizedFileName = "Localized.rrc";
constexpr const char* kResourceFolderName = "Resources";

} // namespace

CWinResContainer* CWinResContainer::Open(const std::string& folder, const std::string& module,
                                         const std::vector<std::string>& languages) {
    auto* container = new CWinResContainer;
    container->module = module;
    container->folder = folder;
    container->chain = languages;
    // The order of these calls is the look-up order, so a localized resource hides the module's
    // own one. With folder "/Apps/Resources", module "Main" and languages DE_CH and DE, the files
    // tried are "/Apps/Resources/DE_CH/Localized.rrc", "/Apps/Resources/DE/Localized.rrc" and
    // "/Apps/Resources/Main.rrc".
    for (const std::string& language : languages)
        container->AddFile(folder + "/" + language + "/" + kLocalizedFileName);
    container->AddFile(folder + "/" + module + kResFileSuffix);
    return container;
}

CWinResContainer* CWinResContainer::OpenInFolder(const std::string& folder,
                                                 const std::string& module) {
    // The chain is collected first: a folder without languages leaves no container.
    return Open(folder, module, CollectUILanguages(folder, UILanguage()));
}

CWinResContainer* CWinResContainer::OpenModule(const std::string& modulePath) {
    std::string folder;
    std::string module;
    SplitModulePath(modulePath, &folder, &module);
    return OpenInFolder(folder, module);
}

void CWinResContainer::SplitModulePath(const std::string& path, std::string* folder,
                                       std::string* module) {
    // Scanned from the end: the first "." before any "/" ends the name, the first "/" starts
    // it, the second "/" ends the folder the module's folder lies in.
    size_t nameEnd = path.size();
    size_t nameStart = std::string::npos;
    // In "/Apps/Prog/Main.so" the "." at 15 sets nameEnd, the "/" at 10 sets nameStart to 11, and
    // the "/" at 5 ends the scan with "/Apps/" plus "Resources" and the four characters "Main".
    // Later dots fail the nameEnd test, so "a.b.so" keeps "a.b".
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] == '/') {
            if (nameStart != std::string::npos) {
                *folder = path.substr(0, i + 1) + kResourceFolderName;
                *module = path.substr(nameStart, nameEnd - nameStart);
                return;
            }
            nameStart = i + 1;
        } else if (path[i] == '.' && nameStart == std::string::npos && nameEnd == path.size()) {
            nameEnd = i;
        }
    }
    *folder = kResourceFolderName;
    // Reached with fewer than two slashes: "Prog/Main.so" starts at 5 and "Main.so" at 0, and both
    // give "Main".
    const size_t start = nameStart == std::string::npos ? 0 : nameStart;
    *module = path.substr(start, nameEnd - start);
}

void CWinResContainer::AddFile(const std::string& path) {
    try {
        // Entries are numbered from 1 by their place in the list. A file that is refused or has no
        // types uses up no number, so the next one gets it.
        auto entry = std::make_unique<TResFileEntry>(static_cast<int32_t>(files.size()) + 1, this,
                                                     TResFile::Shared(path));
        entry->ReadHeader();
        if (!entry->Empty()) files.push_back(std::move(entry));
        // One status is kept per path tried, also for a file without types. An index into the
        // statuses therefore need not match an index into the files.
        status.push_back(0);
    } catch (CException* e) {
        // The code is read before Release, which may destroy the exception. An exception that
        // carries no code counts as a missing file, and opening goes on with the next path.
        const auto* error = dynamic_cast<CErrorException*>(e);
        status.push_back(error ? error->ErrorCode() : kStatusMissing);
        e->Release();
    }
}

CWinResContainer::~CWinResContainer() {
    // Runs while the file entries still exist; the members are destroyed after this body.
    Close(true);
}

const TDirSpec& CWinResContainer::ResourceFolder() {
    // The folder is set once by Open, so the specification can be kept. The reference stays good
    // as long as the container does.
    if (!folderSpec) {
        folderSpec = std::make_unique<TDirSpec>();
        folderSpec->SetNativePath(folder);
    }
    return *folderSpec;
}

void CWinResContainer::Close(bool) {
    // The entries themselves stay in place, so the container can still be searched afterwards. The
    // argument makes no difference here.
    for (auto& file : files)
        for (auto& [type, typeEntry] : file->Types())
            for (TResEntry& entry : typeEntry.entries)
                if (entry.record) entry.record->Detach();
}

TResEntry* CWinResContainer::FindEntry(uint32_t type, int16_t id, TResFileEntry** file) const {
    for (const auto& f : files) {
        // The first hit ends the search, so files behind it are not asked for this resource. The
        // file parameter may be null when the caller needs just the entry.
        if (TResEntry* entry = f->Find(type, id)) {
            if (file) *file = f.get();
            return entry;
        }
    }
    return nullptr;
}

bool CWinResContainer::Find(uint32_t type, int16_t id, TResourceBytes* out) const {
    TResFileEntry* file = nullptr;
    const TResEntry* entry = FindEntry(type, id, &file);
    if (!entry) return false;
    // A null out asks merely whether the resource exists. When nothing is found, out is left as it
    // was.
    if (out) {
        out->data = file->File()->At(entry->offset);
        out->size = static_cast<int32_t>(entry->size);
    }
    return true;
}

std::vector<int16_t> CWinResContainer::Ids(uint32_t type) const {
    std::vector<int16_t> all;
    for (const auto& file : files)
        if (const TResTypeEntry* t = file->Type(type))
            for (const TResEntry& entry : t->entries)
                all.push_back(entry.id);
    // Sorting comes first because std::unique drops just neighbouring duplicates. Ids 3, 1 from
    // one file and 3, -2 from the next become -2, 1, 3.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

XWinResItemRecord* CWinResContainer::AcquireItemRecord(TResFileEntry* file, TResEntry* entry) {
    // While a record is live its callers share that one object, and each call adds a reference
    // that the caller must release.
    if (entry->record) {
        entry->record->AddRef();
        return entry->record;
    }
    return new XWinResItemRecord(file, entry);
}

Sorvex::IItemRecord* CWinResContainer::LookupItem(uint32_t type, int16_t id) {
    TResFileEntry* file = nullptr;
    TResEntry* entry = FindEntry(type, id, &file);
    return entry ? AcquireItemRecord(file, entry) : nullptr;
}

namespace {

constexpr const char* kUILanguageKey = "Software\\Brenmark\\Vorlano\\6.0\\UILanguage";
constexpr const char* kFallbackLanguage = "EN";

std::string& DeterminedLanguage() {
    // An empty string means that the language has not been determined yet. As a local static it is
    // constructed on first use, whatever the order of static initialization.
    static std::string language;
    return language;
}

std::string Upper(std::string text) {
    // Changes ASCII letters alone, so the result does not depend on the C locale.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsFolder(const std::string& path) {
    // The error_code overload does not throw for a path that is missing or cannot be examined;
    // such a path simply counts as no folder.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The candidate one step more general: cut before its first "_", else English.
std::string Family(const std::string& language) {
    const size_t cut = language.find('_');
    return cut == std::string::npos ? kFallbackLanguage : language.substr(0, cut);
}

} // namespace

const std::string& CWinResContainer::UILanguage() {
    // The pinned language is asked on each call and not copied into the determined one, so pinning
    // also works after a language has been determined.
    if (!PinnedUILanguage().empty()) return PinnedUILanguage();
    std::string& language = DeterminedLanguage();
    if (!language.empty()) return language;
    HostRegistry::TValue value;
    if (HostRegistry::QueryValue(HostRegistry::TRoot::kCurrentUser, kUILanguageKey, "", &value) ==
            0 &&
        value.type == HostRegistry::kTypeText && !value.data.empty()) {
        // The reference returned is to the shared string itself: a caller that keeps it sees the
        // string emptied by ResetUILanguage and filled again later.
        language = Upper(value.data);
        return language;
    }
    std::string locale;
    // The usual POSIX precedence. A variable set to nothing is passed over like an unset one; if
    // none is left, the empty locale ends up as English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* set = std::getenv(name);
        if (set && *set) {
            locale = set;
            break;
        }
    }
    language = UILanguageForLocale(locale);
    return language;
}

void CWinResContainer::ResetUILanguage() {
    DeterminedLanguage().clear();
}

std::string CWinResContainer::UILanguageForLocale(const std::string& locale) {
    // "de_CH.UTF-8" is cut to the name "de_CH" and the language "de", giving DE_CH; "de_AT@euro"
    // gives DE. The comparison is case-sensitive, and "C" falls through to the fallback.
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    const std::string language = name.substr(0, name.find('_'));
    if (language == "de") return name == "de_CH" ? "DE_CH" : "DE";
    if (language == "fr") return "FR";
    if (language == "nl") return "NL";
    return kFallbackLanguage;
}

std::vector<std::string> CWinResContainer::CollectUILanguages(const std::string& folder,
                                                              const std::string& language) {
    std::string candidate = language;
    // Looks for the most specific folder that exists. DE_CH is followed by DE, then EN; the test
    // for EN comes before the next step because EN has no more general candidate and the loop
    // would not end.
    while (!IsFolder(folder + "/" + candidate)) {
        if (candidate == kFallbackLanguage) ThrowError(kStatusBadParameter);
        candidate = Family(candidate);
    }
    std::vector<std::string> chain{candidate};
    // Goes on from the folder found, adding just those that exist. For DE_CH with folders DE and
    // EN, the first loop stops at DE and this one adds EN.
    while (candidate != kFallbackLanguage) {
        candidate = Family(candidate);
        if (IsFolder(folder + "/" + candidate)) chain.push_back(candidate);
    }
    return chain;
}

namespace {

// The foundation reads the modules' resources through these.
class XResourceFiles final : public IResourceFiles {
public:
    // Constructing the one static object below is what makes the foundation's calls arrive here.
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
        return file->LookupItem(type, id);
    }
    bool ResourceOf(Sorvex::IItemRecord* item, CWinResContainer** file, int16_t* id) override {
        // The casts are valid just for a record of this module's own class, so answering this
        // interface is the test for it. The reference gained by asking is given back before
        // returning.
        IVLUnknown* resource = item->AcquireInterface(kIID_IResourceItem);
        if (!resource) return false;
        auto* record = static_cast<XWinResItemRecord*>(static_cast<Sorvex::IItemRecord*>(resource));
        *file = record->Container();
        *id = record->Id();
        resource->Release();
        return true;
    }
    CWinResContainer* OpenModule(const std::string& modulePath) override {
        return CWinResContainer::OpenModule(modulePath);
    }
    CWinResContainer* OpenInFolder(const std::string& folder, const std::string& module) override {
        return CWinResContainer::OpenInFolder(folder, module);
    }
    Sorvex::IItemRecord* AcquireDomainItem(CWinResContainer* file, CDomain* domain, uint32_t type,
                                           int16_t id) override {
        TResFileEntry* entryFile = nullptr;
        TResEntry* entry = file->FindEntry(type, id, &entryFile);
        if (!entry) return nullptr;
        // The record may already be held by others, in which case the domain is set on that shared
        // object.
        XWinResItemRecord* record = file->AcquireItemRecord(entryFile, entry);
        record->SetDomain(domain);
        return record;
    }
    IResourceIteration* NewIteration(uint32_t type, bool allDomains, CDomain* domain,
                                     CWinResContainer* file) override {
        // With all domains asked for, the domain and file arguments are not used.
        if (allDomains) return new TWinResIteration(type, true);
        return new TWinResIteration(type, domain, file);
    }
    std::vector<std::string> LanguageChain(const std::string& folder) override {
        return CWinResContainer::CollectUILanguages(folder, CWinResContainer::UILanguage());
    }
    CDomain* DomainOf(Sorvex::IItemRecord* item) override {
        IVLUnknown* resource = item->AcquireInterface(kIID_IResourceItem);
        if (!resource) return nullptr;
        auto* record = static_cast<XWinResItemRecord*>(static_cast<Sorvex::IItemRecord*>(resource));
        // The domain is returned without a reference being added here.
        CDomain* domain = record->Domain();
        resource->Release();
        return domain;
    }
} sResourceFiles;

} // namespace
