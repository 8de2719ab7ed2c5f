/*
 * Finds the program's folders and lists the files in them. One shared finder works each folder out
 * from the environment, the home folder or the program module's path, and keeps the result until
 * the folder sources change. A lookup request walks a set of folders, tests each entry against its
 * criteria and keeps the matches as a list numbered from 1. Two seeds tell whether that list is
 * stale: SetDirectory makes them differ, and Update lists again only then. The list can be
 * flattened into a stream and later compared with a fresh listing, which is how a cache learns
 * whether its files have changed.
 */
#include "transfer/files/file_finder.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/streams/item_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/files/program_folder.h"
#include "runtime/extensions/domain.h"
#include "runtime/application/threads/semaphore.h"
#include "host/files/user_folders.h"
#include "host/text/utf_text.h"
#include "storage/item_containers/task_progress.h"
#include "transfer/files/path_text.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

TClass CFileFinder::sClass(kCFileFinderClassTag, kCObjectClassTag, 0, &CFileFinder::RegisterClass);
TClass CFileLookupRequest::sClass(kCFileLookupRequestClassTag, kCObjectClassTag, 0,
                                  &CFileLookupRequest::RegisterClass);

namespace {

constexpr int16_t kStrListFinder = 700;
constexpr uint32_t kNewSetSeed = 0xFFFFFFFF;
// Bytes of a flattened file record besides its raw path: date, zero, encoding.
constexpr uint32_t kFlatRecordExtra = 10;
// Texts used when the resources hold none.
constexpr const char16_t* kDefaultProductFolder = u"Vorlano 6";
constexpr const char16_t* kDefaultPreviousFolder = u"Vorlano 5";
constexpr const char16_t* kDefaultVendorFolder = u"Vorlano";
constexpr const char16_t* kDefaultListingText = u"^0";
// The progress of listing one folder counts its entries up to this.
constexpr int32_t kListingProgressRange = 1000;

std::u16string HostTextOf(const std::string& name) {
    return HostText::FileNameToUtf16(name);
}
std::string HostNameOf(const std::u16string& text) {
    return HostText::Utf16ToFileName(text);
}
std::string NativeOf(const CStr& text) {
    return HostText::Utf16ToFileName(text.ToUTF16());
}

// The process's own sources.
class XProcessSources final : public IFolderSources {
public:
    // A variable that is set but empty answers true with an empty text, and an unset one leaves
    // the value untouched. Callers therefore test for empty as well.
    bool Environment(const char* name, std::string* value) override {
        const char* text = std::getenv(name);
        if (!text) return false;
        *value = text;
        return true;
    }
    std::string PasswordHome() override { return HostFile::PasswordHomeFolder(); }
    std::string ProgramModule() override {
        // An unknown folder stays an empty path instead of becoming "/libvorlano.so", because
        // AppCodeFolder takes empty to mean that there is no module.
        const std::string folder = ProgramFolder();
        return folder.empty() ? folder : folder + "/libvorlano.so";
    }
} sProcessSources;

// Never null: SetFolderSources(nullptr) puts the process's own sources back, so the finder calls
// through it without a test.
IFolderSources* sSources = &sProcessSources;
CFileFinder* sInstance = nullptr;

// Takes trailing slashes off so that "/" and a name can be appended: "/a//" gives "/a". The root
// "/" is kept, as it would otherwise become an empty path.
std::string Without(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The error code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// An absent or empty resource text gives the fallback, so a folder name built from it is not
// empty.
std::u16string ListString(int32_t index, const char16_t* fallback) {
    CStr text;
    if (ResGetString(kStrListFinder, index, &text, nullptr) && !text.ToUTF16().empty())
        return text.ToUTF16();
    return fallback;
}

// A non-empty path gets its closing slash here if it has none, so callers may pass folders in
// either form.
TDirSpec Folder(const std::string& path) {
    TDirSpec folder;
    folder.SetNativePath(path.empty() || path.back() == '/' ? path : path + "/");
    return folder;
}

// The name of a file as lookups sort it: its last name, letters in lower case.
std::u16string SortKey(const TFileSpec& file) {
    std::u16string units =
        HostText::FileNameToUtf16(fs::path(file.NativePath()).filename().string());
    // Only A to Z are folded, whatever the locale, so "B.txt" and "b.txt" share one key while
    // accented letters keep their own units.
    for (char16_t& unit : units)
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    return units;
}

bool SameText(const std::u16string& a, const CStr& b) {
    TTextBuffer x, y;
    x.SetText(a);
    y.SetText(b.ToUTF16());
    return x.Equal(y, kFileNameCompareOptions);
}

// Both symbolic links and files ending in ".lnk", in either case of letters, count as links. They
// are told apart from folders before is_directory is asked, since that call would follow a
// symbolic link.
bool IsLinkFile(const fs::directory_entry& entry) {
    std::error_code error;
    if (entry.is_symlink(error)) return true;
    std::string extension = entry.path().extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".lnk";
}

} // namespace

// ---- the finder ----

CFileFinder* CFileFinder::AcquireInstance() {
    // Every caller gets a reference of its own to release. The additional one taken at the first
    // call keeps balanced releases from deleting the finder and its cached folders.
    if (!sInstance) {
        sInstance = new CFileFinder;
        sInstance->AddRef(); // the program's own reference, for its lifetime
    } else {
        sInstance->AddRef();
    }
    return sInstance;
}

IFolderSources* CFileFinder::SetFolderSources(IFolderSources* sources) {
    // The process's own sources are answered as null, so handing the result back to this method
    // restores whatever was in use before.
    IFolderSources* previous = sSources == &sProcessSources ? nullptr : sSources;
    sSources = sources ? sources : &sProcessSources;
    // The cached folders came from the old sources and must be worked out again.
    if (sInstance) sInstance->Forget();
    return previous;
}

CFileFinder::~CFileFinder() {
    if (sInstance == this) sInstance = nullptr;
}

// Each accessor computes its folder again once the field is no longer valid. The accessors return
// pointers to these very fields, so a pointer obtained earlier does not keep the old folder.
void CFileFinder::Forget() {
    sysFolder.Dispose();
    appFolder.Dispose();
    appCodeFolder.Dispose();
    resFolder.Dispose();
    preferencesFolder.Dispose();
    tempFolder.Dispose();
}

// Answers three registry value names from environment variables; other names, and null, give
// false. A null `out` only asks whether there is a value. The text comes back without a trailing
// slash.
bool CFileFinder::ReadRegistryString(const char* value, CStr* out) {
    std::string text;
    const std::string name = value ? value : "";
    if (name == "AppData") {
        // A relative XDG_CONFIG_HOME is passed over, as the XDG rules demand. With HOME=/home/u/
        // the answer is then "/home/u/.config".
        if (!sSources->Environment("XDG_CONFIG_HOME", &text) || text.empty() || text[0] != '/') {
            std::string home;
            if (!sSources->Environment("HOME", &home) || home.empty()) return false;
            text = Without(home) + "/.config";
        }
    } else if (name == "Common AppData") {
        if (!sSources->Environment("XDG_DATA_DIRS", &text)) return false;
        // Only the first folder of the list counts: "/usr/local/share:/usr/share" gives
        // "/usr/local/share". A list that starts with a colon gives an empty text and so false.
        text = text.substr(0, text.find(':'));
    } else if (name == "ProfileDirectory") {
        if (!sSources->Environment("HOME", &text)) return false;
    } else {
        return false;
    }
    if (text.empty()) return false;
    if (out) {
        const std::u16string units = HostTextOf(Without(text));
        // The length is in bytes, two for each UTF-16 unit.
        out->Set(units.data(), static_cast<int32_t>(units.size() * 2),
                 static_cast<int16_t>(kEncodingUnicode));
    }
    return true;
}

const TDirSpec* CFileFinder::SysFolder() {
    if (!sysFolder.Valid()) {
        // The home folder comes from the password entry and not from HOME, so it is there even
        // when the environment is bare. Without one this throws, and so does TempFolder when it
        // has to fall back on it.
        const std::string home = sSources->PasswordHome();
        if (home.empty()) ThrowError(kFileSpecPathNotFound);
        sysFolder = Folder(Without(home));
    }
    return &sysFolder;
}

// For a module /opt/v/code/bin/libvorlano.so this is /opt/v/code/, AppFolder is /opt/v/ and
// ResFolder is /opt/v/code/Resources/. The other two build on this one and pass on its exception
// when the module is unknown.
const TDirSpec* CFileFinder::AppCodeFolder() {
    if (!appCodeFolder.Valid()) {
        // The folder above the one that holds the program's module.
        const fs::path module = sSources->ProgramModule();
        if (module.empty() || !module.has_parent_path()) ThrowError(kFileSpecPathNotFound);
        appCodeFolder = Folder(module.parent_path().parent_path().string());
    }
    return &appCodeFolder;
}

const TDirSpec* CFileFinder::AppFolder() {
    if (!appFolder.Valid()) {
        const fs::path code = Without(AppCodeFolder()->NativePath());
        appFolder = Folder(code.parent_path().string());
    }
    return &appFolder;
}

const TDirSpec* CFileFinder::ResFolder() {
    if (!resFolder.Valid()) {
        const std::string path = Without(AppCodeFolder()->NativePath()) + "/Resources";
        // Nothing is cached on failure, so a later call looks for the folder again.
        if (!IsFolder(path)) ThrowError(kFileSpecFailure);
        resFolder = Folder(path);
    }
    return &resFolder;
}

const TDirSpec* CFileFinder::TempFolder() {
    if (!tempFolder.Valid()) {
        std::string path;
        if (!sSources->Environment("TMPDIR", &path) || path.empty()) path = "/tmp";
        // A TMPDIR that names no folder is replaced by the home folder, not by /tmp; /tmp is tried
        // only when the variable is unset or empty.
        tempFolder = IsFolder(path) ? Folder(Without(path)) : *SysFolder();
    }
    return &tempFolder;
}

std::string CFileFinder::ProgramModule() {
    return sSources->ProgramModule();
}

// Settles the preferences folder once, making it if needed, and keeps the answer. Normally it is
// the product's folder inside the configuration folder. If it cannot be used, the temporary folder
// takes its place and is cached in the same way, so the choice holds until Forget.
const TDirSpec* CFileFinder::PreferencesFolder() {
    if (preferencesFolder.Valid()) return &preferencesFolder;
    CStr value;
    std::string base;
    bool vendor = false;
    if (ReadRegistryString("AppData", &value)) {
        base = NativeOf(value);
    } else {
        vendor = true;
        base = ReadRegistryString("ProfileDirectory", &value) ? NativeOf(value)
                                                              : Without(SysFolder()->NativePath());
    }
    std::error_code error;
    // Directly inside a home folder the product's folder gets a vendor folder around it. The
    // result of making it is not looked at here, since create_directories below makes missing
    // parents too.
    if (vendor) {
        base = Without(base) + "/" + HostNameOf(ListString(kStrVendorFolder, kDefaultVendorFolder));
        fs::create_directory(base, error);
    }
    const std::string folder =
        Without(base) + "/" + HostNameOf(ListString(kStrProductFolder, kDefaultProductFolder));
    // The base may not be there yet (a fresh account has no configuration folder).
    if (!IsFolder(folder) && fs::create_directories(folder, error)) {
        // Made now: the previous version's files come along once.
        const std::string previous =
            Without(base) + "/" +
            HostNameOf(ListString(kStrPreviousFolder, kDefaultPreviousFolder));
        // Reached only when create_directories really made the folder, so an existing folder is
        // never overwritten with older files. Only files directly in the previous folder are
        // copied, not its sub-folders.
        if (IsFolder(previous)) {
            for (fs::directory_iterator it(previous, error), end; !error && it != end;
                 it.increment(error)) {
                // Errors of a single file have their own code. In `error` they would end the loop,
                // and one unreadable file would keep the rest from being copied.
                std::error_code ignored;
                if (it->is_regular_file(ignored))
                    fs::copy_file(it->path(), fs::path(folder) / it->path().filename(),
                                  fs::copy_options::overwrite_existing, ignored);
            }
        }
    }
    const TDirSpec made = Folder(folder);
    TFileSpec asFile;
    asFile.SetNativePath(folder);
    // Zero stands for attributes that could not be had. Such a folder, like a missing or read-only
    // one, is turned down below in favour of the temporary folder.
    const uint32_t attributes =
        PathText::Quietly([&asFile] { return asFile.Attributes() != 0; }) ? asFile.Attributes() : 0;
    if (IsFolder(folder) && attributes != 0 && !(attributes & kFileAttributeReadOnly))
        preferencesFolder = made;
    else
        preferencesFolder = *TempFolder();
    return &preferencesFolder;
}

// A nonzero `currentUser` picks the user's configuration folder, zero the one common to all users.
// With `create` off, a missing folder answers false and nothing is made. A null `folder` only
// tests for the folder or makes it.
bool CFileFinder::AppSupportFolder(TDirSpec* folder, int currentUser, bool create) {
    CStr value;
    if (!ReadRegistryString(currentUser ? "AppData" : "Common AppData", &value)) return false;
    const std::string path = Without(NativeOf(value)) + "/" +
                             HostNameOf(ListString(kStrProductFolder, kDefaultProductFolder));
    if (!IsFolder(path)) {
        if (!create) return false;
        std::error_code error;
        fs::create_directories(path, error);
        // The folder itself is tested rather than the error code, so one that another process made
        // in the meantime counts as success.
        if (!IsFolder(path)) return false;
    }
    if (folder) *folder = Folder(path);
    return true;
}

CFileLookupRequest* CFileFinder::NewRequest() {
    auto* request = new CFileLookupRequest(this);
    // The chain holds its requests without counting them. A request takes itself out in its
    // destructor, and its own reference to the finder keeps the chain alive until then.
    request->next = requests;
    requests = request;
    return request;
}

CFileLookupRequest* CFileFinder::NewRequest(const CStr& relativePath, bool recursive) {
    CFileLookupRequest* request = NewRequest();
    const std::string path = Without(AppFolder()->NativePath()) + "/" + NativeOf(relativePath);
    // Without such a folder the request comes back with no folder set, and Update then leaves its
    // list empty.
    if (IsFolder(path)) request->SetDirectory(Folder(Without(path)), recursive);
    return request;
}

void CFileFinder::RemoveLookup(CFileLookupRequest* request) {
    // Requests of several program threads share the chain.
    TOwnerSemaphoreHolder hold(this, 0);
    // `at` points to the link that leads to the request, so the head and a later member are
    // unlinked in the same way. A request that is not in the chain changes nothing.
    for (CFileLookupRequest** at = &requests; *at; at = &(*at)->next) {
        if (*at == request) {
            *at = request->next;
            request->next = nullptr;
            return;
        }
    }
}

// ---- lookups ----

CFileLookupRequest::CFileLookupRequest(CFileFinder* finder) : CObject(finder), finder(finder) {
    if (finder) finder->AddRef();
}

CFileLookupRequest::~CFileLookupRequest() {
    if (finder) {
        finder->RemoveLookup(this);
        finder->Release();
    }
}

// A given name or extension clears its "any" flag, which makes Walk compare it. Adding a criterion
// does not touch the seeds, so criteria belong before the first Update; one added later does not
// by itself cause a new listing.
void CFileLookupRequest::AddCriteria(const CStr* name, const CStr* extension, uint32_t type,
                                     uint32_t creator, uint16_t flags, bool (*filter)()) {
    TCriterion c;
    if (name) {
        c.name = name->ToUTF16();
        c.anyName = false;
    }
    if (extension) {
        c.extension = extension->ToUTF16();
        c.anyExtension = false;
    }
    c.type = type;
    c.creator = creator;
    c.flags = flags;
    c.filter = filter;
    criteria.push_back(c);
}

// Replaces the whole folder set. The files found in the old one stay listed until Update runs.
// Seeds alternate: the first call sets 0xFFFFFFFF, and once Update has seen that, the next sets
// 0xFFFFFFFE.
void CFileLookupRequest::SetDirectory(const TDirSpec& folder, bool recursive_) {
    folders.clear();
    hasFolders = true;
    // A new set's seed differs from the one last seen, so that a request pointed at another
    // folder after an update lists that folder at the next.
    folderSeed = seenSeed == kNewSetSeed ? kNewSetSeed - 1 : kNewSetSeed;
    recursive = recursive_;
    folders.push_back({folder, folder.ModDate(), {}});
    if (recursive) Expand();
}

std::vector<TDirSpec> CFileLookupRequest::Folders() const {
    std::vector<TDirSpec> out;
    for (const TFolderEntry& e : folders)
        out.push_back(e.folder);
    return out;
}

void CFileLookupRequest::Expand() {
    // Breadth first: the set grows behind the folder being walked.
    for (size_t i = 0; i < folders.size(); ++i) {
        // The path is copied and folders[i] is indexed anew each time, because push_back below can
        // move the entries and would leave a reference dangling.
        const std::string path = folders[i].folder.NativePath();
        CStr title;
        const std::u16string text = ListString(kStrListingFolder, kDefaultListingText);
        title.Set(text.data(), static_cast<int32_t>(text.size() * 2),
                  static_cast<int16_t>(kEncodingUnicode));
        CStr shown;
        folders[i].folder.Path(&shown);
        // The folder's path takes the place of "^0" in the title.
        title.ReplaceParam(&shown, 0);
        std::unique_ptr<ITaskProgress> progress =
            MakeTaskProgress(&title, nullptr, kListingProgressRange);
        std::error_code error;
        for (fs::directory_iterator it(path, error), end; !error && it != end;
             it.increment(error)) {
            if (progress) progress->Step(1);
            std::error_code ignored;
            const bool link = IsLinkFile(*it);
            if (!link && it->is_directory(ignored)) {
                folders.push_back({Folder(it->path().string()), 0, {}});
                continue;
            }
            if (!link) continue;
            TFileSpec target;
            target.SetNativePath(it->path().string());
            bool isFolder = false, wasAlias = false;
            const bool resolved =
                PathText::Quietly([&] { return target.ResolveAlias(&isFolder, &wasAlias); });
            if (!resolved || !target.Exists()) {
                // Remembered with the folder that holds the link, so that TDirListFileIterator
                // passes over it later without resolving it again.
                folders[i].brokenLinks.push_back(it->path().string());
            } else if (isFolder || target.IsDirectory()) {
                const TDirSpec folder = Folder(Without(target.NativePath()));
                // A link may lead to a folder that is already in the set, even to one above it.
                // Without this test such a link would make the set grow for ever.
                const bool known =
                    std::any_of(folders.begin(), folders.end(),
                                [&](const TFolderEntry& e) { return e.folder == folder; });
                if (!known) folders.push_back({folder, 0, {}});
            }
        }
    }
}

void CFileLookupRequest::SetSortByName(bool sort) {
    if (sort == sortByName) return;
    sortByName = sort;
    // Files already listed are walked again, since their order was fixed as they were added. An
    // empty list needs nothing now; the next walk uses the new setting.
    if (!found.empty()) {
        DisposeFileList();
        Rebuild();
    }
}

bool CFileLookupRequest::Update() {
    // Only the seeds are compared, not the disk: files that come or go after a listing do not by
    // themselves cause a new one. True means that the list was built again.
    if (!hasFolders || folderSeed == seenSeed) return false;
    seenSeed = folderSeed;
    DisposeFileList();
    Rebuild();
    return true;
}

void CFileLookupRequest::GetFile(int32_t index, TFileSpec* file) {
    // Numbers run from 1 to Count(). A null `file` only checks the number.
    if (index < 1 || index > Count()) ThrowError(kStatusLookupIndex);
    if (file) *file = found[static_cast<size_t>(index - 1)];
}

void CFileLookupRequest::DisposeFileList() {
    // listSeed tells readers that the list has changed, so it moves only when there were files to
    // drop.
    if (!found.empty()) ++listSeed;
    found.clear();
    sortKeys.clear();
    sortOrder.clear();
    rawPaths.clear();
}

void CFileLookupRequest::AddFound(const TFileSpec& file) {
    // The raw paths run parallel to the files and would no longer match them.
    rawPaths.clear();
    if (!sortByName) {
        found.push_back(file);
        return;
    }
    // At the end when it sorts at or after the last file, else in front of the first file that
    // sorts at or after it (the list is kept in order, so that is found by halving).
    std::u16string key = SortKey(file);
    // Arrivals b, a, c: b goes in at 0, a sorts before b and goes in at 0, c goes in at 2.
    // sortKeys is then a, b, c and sortOrder 1, 0, 2, while `found` still holds b, a, c.
    size_t at = found.size();
    if (!sortKeys.empty() && key < sortKeys.back())
        at = static_cast<size_t>(std::lower_bound(sortKeys.begin(), sortKeys.end(), key) -
                                 sortKeys.begin());
    // The files stay in arrival order until the walk ends; their order is kept aside.
    sortOrder.insert(sortOrder.begin() + static_cast<std::ptrdiff_t>(at),
                     static_cast<uint32_t>(found.size()));
    found.push_back(file);
    sortKeys.insert(sortKeys.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
}

const std::vector<std::u16string>& CFileLookupRequest::FoundRawPaths() {
    // Equal sizes mean that the cache is complete, which holds because every change to the list
    // clears it. The reference returned is good only until the next such change.
    if (rawPaths.size() == found.size()) return rawPaths;
    rawPaths.clear();
    // The raw path of each parent folder is worked out once and shared by all its files.
    std::map<std::string, std::u16string> folderRaw;
    for (const TFileSpec& file : found) {
        const fs::path path = file.NativePath();
        const std::string parent = path.parent_path().string();
        auto known = folderRaw.find(parent);
        if (known == folderRaw.end()) {
            TFileSpec folder;
            folder.SetNativePath(parent);
            TTextBuffer raw;
            folder.RawPath(&raw);
            known = folderRaw.emplace(parent, PathText::ToUnits(raw)).first;
        }
        std::u16string raw = known->second;
        // A zero unit parts the folder from the file name. An empty folder path gets none, leaving
        // the name alone.
        if (!raw.empty()) raw += u'\0';
        raw += HostText::FileNameToUtf16(path.filename().string());
        rawPaths.push_back(std::move(raw));
    }
    return rawPaths;
}

void CFileLookupRequest::Rebuild() {
    Walk();
    // Puts the files into the order kept aside: with sortOrder 1, 0, 2 the list b, a, c becomes a,
    // b, c. The sizes must agree, or files without a place in the order would be lost. sortKeys is
    // in this order already.
    if (sortByName && sortOrder.size() == found.size()) {
        std::vector<TFileSpec> sorted;
        sorted.reserve(found.size());
        for (const uint32_t i : sortOrder)
            sorted.push_back(found[i]);
        found.swap(sorted);
    }
    // These indices referred to the order of arrival and mean nothing once the files have been
    // moved.
    sortOrder.clear();
}

// Tests each entry against the criteria in turn. The first match adds it and ends the turn, so an
// entry is listed once even if several criteria fit. Without criteria nothing is found.
void CFileLookupRequest::Walk() {
    TDirListFileIterator entries(this);
    TFileSpec entry;
    bool link = false, isFolder = false, hidden = false;
    while (entries.Next(&entry, &link, &isFolder, &hidden)) {
        bool followed = false;
        for (const TCriterion& c : criteria) {
            const bool forFolders = (c.flags & kLookupFolders) != 0;
            // A link that has not been followed may still turn out to be a file or a folder, so
            // the kind test below lets it through for now.
            const bool pendingLink = link && !followed && !isFolder;
            if (forFolders != isFolder && !pendingLink) continue;
            // This goes by the name found in the folder; after a link has been followed it still
            // speaks of the link, not of its target.
            if (hidden && !(c.flags & kLookupHidden)) continue;
            if (!(c.flags & kLookupLinksAsTheyAre) && pendingLink) {
                bool targetFolder = false, wasAlias = false;
                TFileSpec target = entry;
                const bool resolved = PathText::Quietly(
                    [&] { return target.ResolveAlias(&targetFolder, &wasAlias); });
                if (!resolved || !PathText::Quietly([&] { return target.Exists(); }))
                    break; // a link whose target is missing is dropped
                // The target stands in for the link from here on, for later criteria too. If a
                // link leads to b.txt and the first criterion wants another extension, the second
                // one tests b.txt without following again and adds the target's path.
                entry = target;
                followed = true;
                isFolder = targetFolder || PathText::Quietly([&] { return target.IsDirectory(); });
                // Now that the kind of the target is known, the test put off above is made.
                if (forFolders != isFolder) continue;
            }
            if (!c.anyExtension) {
                CStr extension;
                entry.FileExtension(&extension);
                if (!SameText(c.extension, extension)) continue;
            }
            if (!c.anyName) {
                CStr name;
                entry.FileName(&name);
                if (!SameText(c.name, name)) continue;
            }
            AddFound(entry);
            break;
        }
    }
}

// Writes the two seeds and the number of files, then one record for each file. CheckSaved reads
// exactly this layout, so the two must change together.
void CFileLookupRequest::Flatten(TStream* stream) {
    Update();
    *stream << seenSeed << listSeed << static_cast<uint16_t>(found.size());
    const std::vector<std::u16string>& raws = FoundRawPaths();
    for (size_t i = 0; i < found.size(); ++i) {
        const std::u16string& units = raws[i];
        // The length covers what follows it: a raw path of 5 units gives 5 * 2 + 10 = 20.
        stream->WritePackedUInt32(static_cast<uint32_t>(units.size() * 2) + kFlatRecordExtra);
        *stream << found[i].ModDate() << uint32_t{0} << static_cast<uint16_t>(kEncodingUnicode);
        for (char16_t unit : units)
            *stream << static_cast<uint16_t>(unit);
    }
}

// Compares a flattened list with a fresh one by count, date and raw path, in order. It stops at
// the first difference, so after a false the stream may stand in the middle of a record.
bool CFileLookupRequest::CheckSaved(TStream* stream) {
    bool same = false;
    try {
        Update();
        // The saved folder seed is read only to get past it; it says nothing about the files.
        uint32_t skipped = 0, seed = 0;
        *stream >> skipped >> seed;
        // The saved seed is taken over, so an unchanged list keeps its number: 7 stays 7. If
        // anything differs, the step at the end makes it 8, and holders of the old number see a
        // change.
        listSeed = seed;
        // A stream of the other byte order counts as different without being read further.
        if (!stream->Swapped()) {
            uint16_t count = 0;
            *stream >> count;
            same = count == found.size();
            for (size_t i = 0; same && i < found.size(); ++i) {
                const uint32_t length = stream->ReadPackedUInt32();
                uint32_t date = 0, zero = 0;
                uint16_t encoding = 0;
                *stream >> date >> zero >> encoding;
                // Checked before the text is allocated: a length below 10 would wrap around when
                // 10 is taken off, an odd rest is no whole number of units, and a damaged length
                // could ask for far more than the stream holds.
                if (length < kFlatRecordExtra || (length - kFlatRecordExtra) % 2 ||
                    !stream->BytesAvailable(static_cast<int32_t>(length - kFlatRecordExtra))) {
                    same = false;
                    break;
                }
                std::u16string stored((length - kFlatRecordExtra) / 2, u'\0');
                for (char16_t& unit : stored) {
                    uint16_t v = 0;
                    *stream >> v;
                    unit = v;
                }
                same = encoding == kEncodingUnicode && date == found[i].ModDate() &&
                       FoundRawPaths()[i] == stored;
            }
        }
    } catch (CException* e) {
        e->Release();
        same = false;
    }
    if (!same) ++listSeed;
    return same;
}

// ---- files in the program's folders ----

bool TFileSpec::SetLocal(const CStr* relativePath) {
    try {
        TempRef<CFileFinder> finder;
        finder.Attach(CFileFinder::AcquireInstance());
        // A null path stands for the program's folder itself. The path is set even when nothing is
        // there, and the answer tells whether it exists.
        const std::string path = Without(finder->AppFolder()->NativePath()) + "/" +
                                 (relativePath ? NativeOf(*relativePath) : std::string());
        SetNativePath(path);
        return Exists();
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// Looks for the file in the language folders in the order of the chain and takes the first that
// exists. With the languages de and en, AutoText.xml is sought as de/AutoText.xml, then
// en/AutoText.xml. Failing both, the path in the base folder is set without a test, so callers
// must expect a missing file. Without a domain, a missing resource folder throws.
void TFileSpec::SetLocalized(const CStr& name, const CStr& extension, CDomain* domain) {
    std::string base;
    if (domain) {
        base = CDomain::ResourceFolderOf(domain);
    } else {
        TempRef<CFileFinder> finder;
        finder.Attach(CFileFinder::AcquireInstance());
        base = finder->ResFolder()->NativePath();
    }
    base = Without(base);
    std::string file = NativeOf(name);
    const std::string suffix = NativeOf(extension);
    if (!suffix.empty()) file += "." + suffix;
    // A folder without even the fallback language has no chain: the base folder serves.
    std::vector<std::string> languages;
    try {
        languages = UILanguageChain(base);
    } catch (CException* e) {
        e->Release();
    }
    for (const std::string& language : languages) {
        const std::string candidate = base + "/" + language + "/" + file;
        std::error_code error;
        if (IsFolder(base + "/" + language) && fs::exists(candidate, error)) {
            SetNativePath(candidate);
            return;
        }
    }
    SetNativePath(base + "/" + file);
}

// ---- stored criteria ----

int32_t CFileLookupRequest::ReadCriteria(TStream* stream) {
    int16_t count = 0;
    *stream >> count;
    int32_t added = 0;
    for (int16_t k = 0; k < count; ++k) {
        uint32_t type = 0, creator = 0;
        *stream >> type >> creator;
        CStr name, extension;
        name.Unflatten(stream, 0, 0, 0);
        extension.Unflatten(stream, 0, 0, 0);
        uint16_t flags = 0;
        *stream >> flags;
        // Added only once read whole: a criterion cut short is not half added.
        AddCriteria(name.Len() > 0 ? &name : nullptr, extension.Len() > 0 ? &extension : nullptr,
                    type, creator, flags);
        ++added;
    }
    return added;
}

bool CFileLookupRequest::AddCriteria(const TResSpec& resource) {
    // A resource file that is given goes before the domain.
    RItem item = resource.file ? RItem(kResTypeLookupCriteria, resource.id, resource.file)
                               : RItem(kResTypeLookupCriteria, resource.id, resource.domain);
    if (item.IsEmpty()) return false;
    TItemStream stream(&item);
    // A resource that holds no criteria answers false, like a missing one.
    return ReadCriteria(&stream) > 0;
}

// ---- cloning ----

CObject* CFileLookupRequest::Clone(TClonePB* pb) {
    // All the copying is done in phase 0; the other phases are left to the base class.
    if (!pb || pb->phase != 0) return CObject::Clone(pb);
    auto* copy = pb->result ? dynamic_cast<CFileLookupRequest*>(pb->result) : nullptr;
    if (!copy) {
        // A new copy is made by the finder, so that it joins the chain its destructor later takes
        // it from.
        if (!finder) return nullptr;
        copy = finder->NewRequest();
        pb->result = copy;
    }
    // The larger parameter block is there only when value1 says so, hence the cast under that
    // test.
    const auto* forFolder =
        pb->value1 == kLookupCloneForFolder ? static_cast<const TFileLookupClonePB*>(pb) : nullptr;
    size_t keep = criteria.size();
    // Criteria are dropped from the end: of 3, dropping 2 keeps the first, and dropping 5 keeps
    // none, as min stops the unsigned size from wrapping.
    if (forFolder && forFolder->dropCriteria > 0)
        keep -= std::min(keep, static_cast<size_t>(forFolder->dropCriteria));
    copy->criteria.assign(criteria.begin(), criteria.begin() + static_cast<std::ptrdiff_t>(keep));
    copy->sortByName = sortByName;
    copy->DisposeFileList();
    if (forFolder && forFolder->folder) {
        copy->SetDirectory(*forFolder->folder, forFolder->recursive);
    } else {
        copy->folders = folders;
        copy->hasFolders = hasFolders;
        copy->folderSeed = folderSeed;
        // SetDirectory gives only 0xFFFFFFFF or 0xFFFFFFFE, so zero makes the copy list its files
        // at its first Update instead of passing for up to date.
        copy->seenSeed = 0;
        copy->recursive = recursive;
    }
    return copy;
}

// ---- iterators ----

TFileLookupIterator::TFileLookupIterator(CFileLookupRequest* r) : request(r) {
    if (!request) return;
    // The reference keeps the request alive as long as the iterator. Update then makes sure that
    // there is a current list to go through.
    request->AddRef();
    request->Update();
}

TFileLookupIterator::~TFileLookupIterator() {
    if (request) request->Release();
}

bool TFileLookupIterator::PlusPlus(TFileSpec* file) {
    if (!request || next >= request->Count()) return false;
    // Moved on before the call because GetFile counts from 1. The count is read anew each time, so
    // a list that has become shorter ends the iteration early.
    ++next;
    request->GetFile(next, file);
    return true;
}

TDirListIterator::TDirListIterator(const CFileLookupRequest* request) {
    // The folders are copied, so a later SetDirectory does not disturb this iterator.
    if (request) folders = request->Folders();
}

bool TDirListIterator::PlusPlus(TDirSpec* folder) {
    if (next >= folders.size()) return false;
    if (folder) *folder = folders[next];
    ++next;
    return true;
}

// The place in the walk: the folder's index, whether it has been opened, and the entry handed out
// last.
struct TDirListFileIterator::TState {
    size_t folder = 0;
    bool open = false;
    fs::directory_iterator it;
};

// Only the pointer is kept and the folders are read from the request as the walk goes on, so the
// request must outlive the iterator and its folder set must not change meanwhile.
TDirListFileIterator::TDirListFileIterator(const CFileLookupRequest* r)
    : request(r), state(std::make_unique<TState>()) {}

TDirListFileIterator::~TDirListFileIterator() = default;

void TDirListFileIterator::Reset() {
    state = std::make_unique<TState>();
}

bool TDirListFileIterator::Next(TFileSpec* file, bool* isLink, bool* isFolder, bool* isHidden) {
    if (!request) return false;
    const auto& folders = request->folders;
    while (state->folder < folders.size()) {
        const auto& entry = folders[state->folder];
        std::error_code error;
        // A freshly opened folder already stands on its first entry, so only later calls step
        // forward. Stepping at once would lose that entry.
        if (!state->open) {
            state->it = fs::directory_iterator(entry.folder.NativePath(), error);
            state->open = true;
            // The end iterator makes a folder that cannot be opened look finished, and the walk
            // goes on with the next.
            if (error) state->it = fs::directory_iterator();
        } else {
            state->it.increment(error);
            if (error) state->it = fs::directory_iterator();
        }
        if (state->it == fs::directory_iterator()) {
            // This folder is done (or cannot be read): on to the next.
            ++state->folder;
            state->open = false;
            continue;
        }
        const fs::directory_entry& e = *state->it;
        const std::string path = e.path().string();
        const std::string leaf = e.path().filename().string();
        std::error_code ignored;
        const bool link = IsLinkFile(e);
        // A link is not called a folder even if it leads to one; Walk finds that out when it
        // follows the link.
        const bool folder = !link && e.is_directory(ignored);
        const bool hidden = !leaf.empty() && leaf[0] == '.';
        // Hidden folders are left out altogether, whereas hidden files are handed out with their
        // flag so that a criterion can ask for them. The folder stays open, so the loop goes on to
        // its next entry.
        if (folder && hidden) continue;
        if (link && std::find(entry.brokenLinks.begin(), entry.brokenLinks.end(), path) !=
                        entry.brokenLinks.end())
            continue;
        if (file) file->SetNativePath(path);
        if (isLink) *isLink = link;
        if (isFolder) *isFolder = folder;
        if (isHidden) *isHidden = hidden;
        return true;
    }
    return false;
}
