/*
 * Builds the list of the modules' help documents on demand, answers property queries about it and
 * hands a chosen document to the desktop's viewer. Update drives the scan: ScanDocumentation walks
 * modules and their languages, AddHelpFile turns each HTML file into an entry or drops it, and
 * SortDocuments fixes the final order. The scan works on a vector passed from step to step, so the
 * member list changes only when the finished result is moved in. Callers address documents by
 * their position in that sorted list, counted from 1. GetProperty builds the list before it reads
 * a title or the count, while OpenHelpFile uses it as it stands.
 */
#include "desktop/services/win_help.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "desktop/resources/loc_chain_iterator.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/threads/loom.h"
#include "runtime/extensions/domain.h"
#include "transfer/files/file_finder.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char kDocumentationFolder[] = "Documentation";
constexpr char kHelpExtension[] = "html";
constexpr char kInfoExtension[] = ".hinfo";
constexpr int32_t kInfoVersion = 1;

CObject* MakeWinHelp() {
    return new CWinHelp(nullptr);
}

// A null or empty parameter gives 0, which is below the first valid index, so the title query
// rejects it.
int32_t IndexOf(const TValue* parameter) {
    return parameter && !parameter->IsEmpty() ? parameter->GetIndex() : 0;
}

// Key 0 stands for a name the dictionary does not know and gives kind 0 without asking the
// dictionary.
int32_t KindOf(Sorvex::IDictionary* dictionary, uint32_t key) {
    bool transient = false;
    return key ? dictionary->KindFor(key, &transient) : 0;
}

// The text under a key, or nothing (absent, or of another kind).
bool TextOf(Sorvex::IDictionary* dictionary, const char* name, CStr* out) {
    const uint32_t key = dictionary->KeyForName(name);
    // The kind is checked first, since the cast below relies on the entry being a text. On every
    // false return `out` is left untouched, so AddHelpFile still finds its field empty and falls
    // back to the file name.
    if (KindOf(dictionary, key) != Sorvex::kCollectionKindTextString) return false;
    TempRef<Sorvex::ICollectionTextString> text(static_cast<Sorvex::ICollectionTextString*>(
        dictionary->AcquireFor(key, Sorvex::IID_ICollectionTextString)));
    TempRef<CStr> held(text ? text->AcquireText() : nullptr);
    if (!held) return false;
    *out = *held.Get();
    return true;
}

// The information file's root dictionary; a file that is no property list throws, one whose
// root is no dictionary is 0x80041018.
TempRef<Sorvex::IDictionary> ReadInfo(const std::string& path) {
    TempRef<Sorvex::ICollectionService> collections(Sorvex::AcquireCollectionService());
    if (!collections) ThrowError(kStatusMissing);
    TFilePath file(path);
    TempRef<Sorvex::ICollectionContainer> container(
        static_cast<Sorvex::ICollectionContainer*>(collections->ReadContainer(
            &file, Sorvex::kCollectionFormatXMLPropertyList, Sorvex::IID_ICollectionContainer, 0)));
    // A container that could not be had leaves the root null as well, so the one check below
    // covers both failures.
    TempRef<Sorvex::IDictionary> root(
        container
            ? static_cast<Sorvex::IDictionary*>(container->AcquireRoot(Sorvex::IID_IDictionary))
            : nullptr);
    if (!root) ThrowError(kStatusMissing);
    return root;
}

struct TOpenRequest {
    std::string path;
};

uintptr_t OpenOnMainThread(uintptr_t argument) {
    // The argument is the address of a request owned by OpenHelpFile's stack frame, so it is valid
    // only until that call returns.
    const auto* request = reinterpret_cast<const TOpenRequest*>(argument);
    HostLaunch::OpenHelpDocument(request->path);
    return 0;
}

} // namespace

TClass CWinHelp::sClass(kCWinHelpClassTag, kCSorvexHelpClassTag, 0, &CWinHelp::RegisterClass);

void CWinHelp::RegisterClass() {
    // The desktop's help is the one made for the framework's help class.
    if (gConstructorList) RegisterMaker(kCSorvexHelpClassTag, &MakeWinHelp);
}

int32_t CWinHelp::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropHelpObject:
        if (out) out->Set(this, kTypeObject);
        return 0;
    case kPropElementToken:
        // The index is echoed without a range check and without building the list.
        if (out) out->Set(kTypeIndex, static_cast<uint32_t>(IndexOf(parameter)));
        return 0;
    case kPropElementValue: {
        Update();
        const int32_t index = IndexOf(parameter);
        // The range is checked even when `out` is null, so a caller can test an index by the
        // status alone. With 3 documents, 1 to 3 pass and 3 reads element 2; 0 and 4 give
        // kStatusBadListIndex.
        if (index < 1 || index > static_cast<int32_t>(documents.size())) return kStatusBadListIndex;
        if (out) {
            TempRef<CStr> title(new CStr(documents[static_cast<size_t>(index - 1)].title));
            out->Set(title.Get(), kTypeCStr);
        }
        return 0;
    }
    case kPropListCount:
        Update();
        if (out) out->Set(kTypeIndex, static_cast<uint32_t>(documents.size()));
        return 0;
    default:
        return CSorvexHelp::GetProperty(tag, out, parameter, flag);
    }
}

void CWinHelp::OpenHelpFile(int32_t index) {
    // Nothing is scanned here: while the list is empty, every index is out of range and the call
    // does nothing.
    if (index < 1 || index > static_cast<int32_t>(documents.size())) return;
    TOpenRequest request{documents[static_cast<size_t>(index - 1)].file.NativePath()};
    if (request.path.empty()) return;
    RunOnMainThread(&OpenOnMainThread, reinterpret_cast<uintptr_t>(&request));
}

void CWinHelp::Update() {
    // An empty list counts as not yet scanned, so a scan that finds nothing is repeated at the
    // next call, while a filled list is never refreshed here.
    if (!documents.empty()) return;
    // Declared outside the try so that the entries gathered before an exception survive it and are
    // still sorted and kept.
    std::vector<TDocument> found;
    try {
        ScanDocumentation(&found);
    } catch (CException* e) {
        // An information file that cannot be read ends the scan with what it found so far.
        e->Release();
    }
    SortDocuments(&found);
    documents = std::move(found);
}

void CWinHelp::ScanDocumentation(std::vector<TDocument>* into) {
    TDomainIterator domains(false);
    CDomain* domain = nullptr;
    while (domains.PlusPlus(&domain)) {
        const std::string resources = CDomain::ResourceFolderOf(domain);
        if (resources.empty()) continue;
        TLocChainIterator languages(domain);
        CStr code;
        while (languages.Next(code)) {
            const fs::path folder = fs::path(resources) / code.ToUTF8() / kDocumentationFolder;
            std::error_code error;
            // The error-code form reports a missing or unreadable folder as false instead of
            // throwing, so a language without documentation is simply passed over.
            if (!fs::is_directory(folder, error)) continue;
            TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
            TempRef<CFileLookupRequest> lookup(finder->NewRequest());
            TDirSpec directory;
            directory.SetNativePath(folder.string() + "/");
            lookup->SetDirectory(directory, false);
            // The order of visiting matters: of two files with the same base name the first one
            // met is kept, and files equal in order and title stay in this sequence.
            lookup->SetSortByName(true);
            const CStr extension(kHelpExtension);
            lookup->AddCriteria(nullptr, &extension, 0, 0, 0);
            lookup->Update();
            for (int32_t i = 1; i <= lookup->Count(); ++i) {
                TFileSpec file;
                lookup->GetFile(i, &file);
                AddHelpFile(file, into);
            }
        }
    }
}

void CWinHelp::AddHelpFile(const TFileSpec& file, std::vector<TDocument>* into) {
    TDocument document;
    document.file = file;
    fs::path info(file.NativePath());
    // The information file differs from the help file only in its extension: "guide.html" is
    // described by "guide.hinfo" in the same folder.
    info.replace_extension(kInfoExtension);
    std::error_code error;
    if (fs::is_regular_file(info, error)) {
        // An exception from here leaves before the file is added and passes through
        // ScanDocumentation up to Update, so neither this file nor any after it is listed.
        TempRef<Sorvex::IDictionary> root = ReadInfo(info.string());
        const uint32_t versionKey = root->KeyForName("VLHelpDocPListVersion");
        const bool known = KindOf(root.Get(), versionKey) == Sorvex::kCollectionKindInteger &&
                           root->GetInteger(versionKey, 0) == kInfoVersion;
        if (known) {
            // A hidden document returns before it is listed, so it does not claim its base name: a
            // later file with the same one can still appear.
            if (root->GetBoolean(root->KeyForName("VLHelpDocHidden"), false)) return;
            TextOf(root.Get(), "VLHelpDocBaseName", &document.baseName);
            TextOf(root.Get(), "VLHelpDocTitle", &document.title);
            document.order = root->GetInteger(root->KeyForName("VLHelpDocOrder"), 0);
        }
    }
    // Title and base name fall back separately: information that gives only a title keeps it and
    // takes just the base name from the file. The base name must be settled before the duplicate
    // check below.
    if (document.title.IsEmpty() || document.baseName.IsEmpty()) {
        CStr name;
        file.GetFileNameOnly(&name);
        if (document.title.IsEmpty()) document.title = name;
        if (document.baseName.IsEmpty()) document.baseName = name;
    }
    // Case is ignored, so "Guide" and "guide" count as one document and the entry already listed
    // stays.
    for (const TDocument& listed : *into)
        if (listed.baseName.Equal(document.baseName, kEqualIgnoreCase)) return;
    into->push_back(std::move(document));
}

void CWinHelp::SortDocuments(std::vector<TDocument>* documents) {
    std::stable_sort(documents->begin(), documents->end(),
                     [](const TDocument& a, const TDocument& b) {
                         // Title decides only between equal orders: (5, "B"), (2, "C"), (5, "A")
                         // becomes C, A, B. Equal titles compare as not less both ways, which
                         // leaves their sequence to the stable sort.
                         if (a.order != b.order) return a.order < b.order;
                         return a.title.Compare(b.title) == kTextLess;
                     });
}
