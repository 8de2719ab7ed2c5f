#include "runtime/extensions/extension_manager.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/strings/unicode_conversion.h"
#include "host/files/folder_listing.h"
#include "host/files/program_folder.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "runtime/extensions/quib_descriptor.h"

#include <algorithm>
#include <cctype>

CQuib* gQuib = nullptr;

namespace {

CQuib::TErrorReporter sReporter = nullptr;
CQuib::TTranslatorListRebuild sTranslatorListRebuild = nullptr;
void* sReporterContext = nullptr;

// The status of an exception (0 for one without a code).
int32_t StatusOf(CException* e) {
    const auto* error = dynamic_cast<CErrorException*>(e);
    return error ? error->ErrorCode() : 0;
}

// Releases a caught exception on every path.
struct TCaught {
    explicit TCaught(CException* e) : e(e) {}
    ~TCaught() { e->Release(); }
    TCaught(const TCaught&) = delete;
    TCaught& operator=(const TCaught&) = delete;
    CException* e;
};

bool IsModuleFileName(const std::string& name) {
    if (name.size() < 5 || name[0] == '.') return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".vlx";
}

} // namespace

CQuib::CQuib() {
    baseDomain = CDomain::BaseDomain();
    gQuib = this;
    // The modules are loaded here from now on, the Unicode service's among them.
    unicodeStandIn = SetUnicodeModuleStandIn(false);
}

CQuib::~CQuib() {
    TerminateAll();
    baseDomain->Terminate(true);
    SetUnicodeModuleStandIn(unicodeStandIn);
    ReleaseExtensionsLookup();
    if (gQuib == this) gQuib = nullptr;
}

void CQuib::SetErrorReporter(TErrorReporter reporter, void* context) {
    sReporter = reporter;
    sReporterContext = context;
}

CQuib::TTranslatorListRebuild CQuib::SetTranslatorListRebuild(TTranslatorListRebuild rebuild) {
    const TTranslatorListRebuild was = sTranslatorListRebuild;
    sTranslatorListRebuild = rebuild;
    return was;
}

void CQuib::RebuildTranslatorList() {
    if (sTranslatorListRebuild) sTranslatorListRebuild();
}

std::string CQuib::ExtensionsFolder() {
    return ProgramFolder() + "/Extensions";
}

std::vector<std::string> CQuib::ScanExtensionsFolder(const std::string& folder) {
    std::vector<HostFile::TFileEntry> entries;
    int error = 0;
    std::vector<std::string> files;
    if (!HostFile::ListFolder(folder, &entries, &error)) return files;
    for (const HostFile::TFileEntry& entry : entries)
        if (!(entry.attributes & (HostFile::kAttributeFolder | HostFile::kAttributeHidden)) &&
            IsModuleFileName(entry.name))
            files.push_back(folder + "/" + entry.name);
    std::sort(files.begin(), files.end());
    return files;
}

void CQuib::LoadExtensions() {
    // The configuration cache notes the extension set: a changed set raises its seed, which
    // tells every other cached value that it is stale. A cache that cannot be brought up to
    // date only costs the next start its savings.
    if (gApplication) {
        try {
            gApplication->CheckExtensionsConfiguration();
        } catch (CException* e) {
            e->Release();
        }
    }
    // The files the lookup finds; without a file area the folder beside the program. The
    // lookup goes after the scan (a later call makes a new one).
    IApplicationFiles* files = ApplicationFiles();
    CObject* lookup = MakeExtensionsLookup();
    std::vector<std::string> found;
    try {
        found =
            files && lookup ? files->LookupFiles(lookup) : ScanExtensionsFolder(ExtensionsFolder());
    } catch (...) {
        ReleaseExtensionsLookup();
        throw;
    }
    ReleaseExtensionsLookup();
    LoadExtensions(found);
}

void CQuib::ReleaseExtensionsLookup() {
    CObject* lookup = extensionsLookup;
    extensionsLookup = nullptr;
    if (lookup) lookup->Release();
}

CObject* CQuib::MakeExtensionsLookup() {
    if (!extensionsLookup)
        if (IApplicationFiles* files = ApplicationFiles())
            extensionsLookup = files->NewExtensionsLookup();
    return extensionsLookup;
}

void CQuib::Resolve(CDomain* domain) {
    try {
        domain->ResolveDependencies();
    } catch (CException* e) {
        TCaught caught(e);
        ReportExtensionError(domain, std::string(), e);
    }
}

void CQuib::LoadExtensions(const std::vector<std::string>& files) {
    TStruct* oldHead = TStruct::Head();
    const int32_t classCount = gClassList ? gClassList->ClassCount() : 0;
    // The program's own descriptors must be there: without them start-up ends.
    baseDomain->GetDescriptors();

    for (const std::string& file : files) {
        // A module whose resources cannot be opened (no resource folder of its own, say) is
        // reported with its file's name like one without descriptors; the others go on.
        CDomain* domain = nullptr;
        try {
            domain = CDomain::AddExtension(file);
            lastScannedIndex = CDomain::IndexOf(domain);
            domain->GetDescriptors();
        } catch (CException* e) {
            TCaught caught(e);
            const size_t slash = file.rfind('/');
            ReportExtensionError(domain, file.substr(slash == std::string::npos ? 0 : slash + 1),
                                 e);
        }
    }

    loading = true;
    const int32_t count = CDomain::Count();
    for (int32_t i = 2; i <= count; ++i)
        if (CDomain* domain = CDomain::At(i)) Resolve(domain);
    for (int32_t i = 2; i <= count; ++i)
        if (CDomain* domain = CDomain::At(i)) domain->RemoveDuplicates();
    // Removing a provider makes its dependents unresolved again: resolve them anew,
    // pass after pass, until every one is resolved or removed. Each try resolves a domain or
    // removes one, so the passes end.
    while (unresolvedCount > 0) {
        bool tried = false;
        for (int32_t i = 2; i <= count && unresolvedCount > 0; ++i) {
            CDomain* domain = CDomain::At(i);
            if (!domain || (domain->Flags() & CDomain::kFlagResolved)) continue;
            tried = true;
            Resolve(domain);
        }
        if (!tried) break; // the count is off: nothing is left to resolve
    }

    std::vector<int32_t> order;
    baseDomain->flags |= CDomain::kFlagVisited;
    for (int32_t i = 2; i <= count; ++i)
        if (CDomain* domain = CDomain::At(i)) domain->AddToInitOrder(&order);
    loading = false;
    baseDomain->ClearVisited();

    for (const int32_t index : order) {
        CDomain* domain = CDomain::At(index);
        if (!domain) continue;
        domain->ClearVisited();
        try {
            domain->MakeDllDomain();
        } catch (CException* e) {
            TCaught caught(e);
            ReportExtensionError(domain, std::string(), e);
        }
    }
    // Every class the libraries brought is registered before any module starts.
    if (gClassList && TStruct::Head() != oldHead)
        CClassList::RegisterNewClasses(oldHead, classCount);
    for (const int32_t index : order) {
        CDomain* domain = CDomain::At(index);
        if (!domain) continue;
        try {
            domain->InitializeExtension();
        } catch (CException* e) {
            TCaught caught(e);
            ReportExtensionError(domain, std::string(), e);
        }
    }
    automaticExtensionsOpen = true;
}

void CQuib::RemoveDomain(CDomain* domain, bool final) {
    if (!domain || domain == baseDomain || CDomain::IndexOf(domain) == 0) return;
    // The application lets go of what the domain's resources declared first.
    if (gApplication) gApplication->CloseDomain(domain);
    domain->Terminate(final);
    // The domain may have gone already while its dependents ended.
    if (CDomain::IndexOf(domain) != 0) CDomain::Remove(domain);
}

void CQuib::TerminateAll() {
    for (int32_t i = 2; i <= CDomain::Count(); ++i)
        if (CDomain* domain = CDomain::At(i)) RemoveDomain(domain, true);
}

void CQuib::CloseExtensions() {
    if (gQuib) gQuib->TerminateAll();
}

CDomain* CQuib::FindPartProvider(const TQuibPartDependency& dependency) const {
    int32_t refusal = kStatusQuibPartNotFound;
    for (int32_t i = 1; i <= CDomain::Count(); ++i) {
        CDomain* domain = CDomain::At(i);
        if (!domain) continue;
        const int32_t status = domain->LookupDependency(dependency);
        if (status == 0) return domain;
        if (status != kStatusQuibPartNotFound) refusal = status;
    }
    ThrowError(refusal);
}

void CQuib::NotifyDependents(CDomain* domain, bool final) {
    for (int32_t i = 2; i <= CDomain::Count(); ++i) {
        CDomain* other = CDomain::At(i);
        if (other && other != domain) other->DependencyTerminating(domain, final);
    }
}

void CQuib::ReportExtensionError(CDomain* domain, const std::string& fileName, CException* e) {
    // The domain stays alive for the report, which names it.
    if (domain) domain->AddRef();
    TempRef<CDomain> held(domain);
    if (domain) RemoveDomain(domain, false);
    if (sReporter) sReporter(e ? StatusOf(e) : 0, fileName, sReporterContext);
    if (!e || !gApplication) return;
    CStr* text = e->ErrorText(nullptr, 0);
    if (!text) return;
    TempRef<CStr> heldText(text);
    if (text->ByteLength() == 0) return;
    TRecord record;
    TValue textValue(text, kTypeCStr);
    record.SetElement(kElemDirectObject, &textValue, true);
    if (!fileName.empty()) {
        TempRef<CStr> name(CStr::Create(fileName.c_str()));
        TValue nameValue(name.Get(), kTypeCStr);
        record.SetElement(CDomain::kPropDomainName, &nameValue, true);
    }
    try {
        gApplication->CautionUser(kStrListProgram, kCautionModuleFailed, baseDomain, &record,
                                  domain, nullptr);
    } catch (CException* x) {
        x->Release(); // a caution answered No only ends the report; the loading goes on
    }
}
