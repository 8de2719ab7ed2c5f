// CFileFinder: the one object that knows the program's folders (the system folder, the folder
// above the program's own and the one above that, the resources, the preferences, the
// temporary folder and the application-data folders) and hands out file lookups.
// CFileLookupRequest lists the files of a folder (optionally with every sub-folder and the
// folders shell links point to) that match its criteria, keeps the list until its folders
// change, and writes a compact form of it that later tells whether the folder still holds the
// same files.
//
// On Linux the registry values the finder reads are answered from the user's folders:
// "AppData" is $XDG_CONFIG_HOME (else $HOME/.config), "Common AppData" the first folder of
// $XDG_DATA_DIRS, "ProfileDirectory" $HOME (missing when unset); the system folder is the home
// folder of the user's password entry; the temporary folder $TMPDIR, else /tmp; the program's
// module is the main program library. Tests set these through SetFolderSources.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/iterator.h"
#include "core/kernel/object.h"
#include "transfer/files/file_spec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileLookupRequest;
class CStr;
struct TResSpec;
class TStream;

constexpr uint32_t kCFileFinderClassTag = 0x1FF042;
constexpr uint32_t kCFileLookupRequestClassTag = 0x1FF842;

// Criterion flags: for folders (else files), links taken as they are (else followed), hidden
// entries too.
constexpr uint16_t kLookupFolders = 0x100;
constexpr uint16_t kLookupLinksAsTheyAre = 0x4;
constexpr uint16_t kLookupHidden = 0x1000;
// The clone purpose of a request copied for another folder (TFileLookupClonePB).
constexpr uint32_t kLookupCloneForFolder = 0x202840;
// The resource type of stored lookup criteria.
constexpr uint32_t kResTypeLookupCriteria = 0x466C6323; // 'Flc#'
// A lookup's index beyond its list.
constexpr int32_t kStatusLookupIndex = static_cast<int32_t>(0x800CE018);
// Strings of list 700: the product's folder, the previous version's, the folder being listed
// (^0 its path), the vendor's folder.
constexpr int32_t kStrProductFolder = 14;
constexpr int32_t kStrPreviousFolder = 15;
constexpr int32_t kStrListingFolder = 16;
constexpr int32_t kStrVendorFolder = 88;

// Where the finder's folders come from; the default reads the process's environment, the
// password entry and the program library's place.
class IFolderSources {
public:
    // An environment variable; false when it is unset.
    virtual bool Environment(const char* name, std::string* value) = 0;
    // The home folder of the user's password entry.
    virtual std::string PasswordHome() = 0;
    // The program's module file (the main program library).
    virtual std::string ProgramModule() = 0;

protected:
    ~IFolderSources() = default;
};

class CFileFinder final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The one finder, with a reference for the caller.
    static CFileFinder* AcquireInstance();
    // Installs the sources (null: the process's own) and forgets the cached folders; answers
    // the sources installed before.
    static IFolderSources* SetFolderSources(IFolderSources* sources);

    const TDirSpec* SysFolder();
    const TDirSpec* AppCodeFolder();
    const TDirSpec* AppFolder();
    // "Resources" inside AppCodeFolder; 0x8003B018 when that is no folder.
    const TDirSpec* ResFolder();
    const TDirSpec* TempFolder();
    const TDirSpec* PreferencesFolder();
    // The program's module file (the main program library), as the sources give it.
    static std::string ProgramModule();
    // The product's folder in the user's (currentUser) or the shared application data, made
    // when `create`; false when the value is missing or the folder is not there.
    bool AppSupportFolder(TDirSpec* folder, int currentUser, bool create);
    // A registry value as the finder reads it: "AppData", "Common AppData", "ProfileDirectory".
    bool ReadRegistryString(const char* value, CStr* out);

    // A new request (one reference, for the caller) at the head of the chain.
    CFileLookupRequest* NewRequest();
    CFileLookupRequest* NewRequest(const CStr& relativePath, bool recursive);
    void RemoveLookup(CFileLookupRequest* request);

    ~CFileFinder() override;

private:
    CFileFinder() = default;
    void Forget();
    CFileLookupRequest* requests = nullptr;
    TDirSpec sysFolder, appFolder, appCodeFolder, resFolder, preferencesFolder, tempFolder;
    friend class CFileLookupRequest;
};

// The parameters of a request's clone for another folder: value1 kLookupCloneForFolder.
struct TFileLookupClonePB : TClonePB {
    int16_t dropCriteria = 0;         // the last criteria left out of the copy
    const TDirSpec* folder = nullptr; // the copy's folder (none: the request's folder set)
    bool recursive = false;
};

class CFileLookupRequest final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CFileLookupRequest(CFileFinder* finder);
    ~CFileLookupRequest() override;

    // Null name or extension: any. Type, creator and filter are carried, not matched.
    void AddCriteria(const CStr* name, const CStr* extension, uint32_t type, uint32_t creator,
                     uint16_t flags, bool (*filter)() = nullptr);
    // Adds the criteria of a stored 'Flc#' resource: a 16-bit count, then per criterion type,
    // creator, name and extension (flattened strings, empty: any) and flags. True when the
    // resource exists and holds a criterion; a resource that ends early adds what it held
    // whole and throws.
    bool AddCriteria(const TResSpec& resource);
    // The criteria of a stored resource read from a stream (as AddCriteria of a resource).
    int32_t ReadCriteria(TStream* stream);
    int32_t CriteriaCount() const { return static_cast<int32_t>(criteria.size()); }
    bool SortsByName() const { return sortByName; }
    bool Recursive() const { return recursive; }
    // A new request of the same finder with the criteria, the sort setting and the folder
    // set (or, for kLookupCloneForFolder, the block's folder and without its last criteria);
    // other phases as any object.
    CObject* Clone(TClonePB* pb) override;
    void SetDirectory(const TDirSpec& folder, bool recursive);
    void SetSortByName(bool sort);
    // Rebuilds the list when the folder set changed since the last rebuild.
    bool Update();
    int32_t Count() const { return static_cast<int32_t>(found.size()); }
    // The index-th found file (1-based); 0x800CE018 beyond the list.
    void GetFile(int32_t index, TFileSpec* file);
    uint32_t ListSeed() const { return listSeed; }
    void DisposeFileList();
    // The flattened form: folder-set seed, list seed, count, and per file its packed length,
    // date, zero, encoding and raw path, in the stream's byte order.
    void Flatten(TStream* stream);
    // Whether the folder still holds the files of the flattened form; never throws.
    bool CheckSaved(TStream* stream);
    // The folders of the set, in walk order.
    std::vector<TDirSpec> Folders() const;

private:
    struct TCriterion {
        std::u16string name, extension;
        bool anyName = true, anyExtension = true;
        uint32_t type = 0, creator = 0;
        uint16_t flags = 0;
        bool (*filter)() = nullptr;
    };
    struct TFolderEntry {
        TDirSpec folder;
        uint32_t modDate = 0;
        std::vector<std::string> brokenLinks; // system paths of links whose target is missing
    };
    void Expand();
    void Rebuild();
    void Walk();
    void AddFound(const TFileSpec& file);
    // The raw paths of the found files, worked out once per list (a folder's once).
    const std::vector<std::u16string>& FoundRawPaths();

    CFileFinder* finder;
    CFileLookupRequest* next = nullptr;
    std::vector<TCriterion> criteria;
    std::vector<TFolderEntry> folders;
    bool hasFolders = false;
    uint32_t folderSeed = 0;
    bool recursive = false;
    bool sortByName = false;
    uint32_t seenSeed = 0;
    uint32_t listSeed = 0;
    std::vector<TFileSpec> found;
    std::vector<std::u16string> sortKeys; // with sorting: the names as they sort
    std::vector<uint32_t> sortOrder;      // with sorting, while walking: the files' order
    std::vector<std::u16string> rawPaths; // empty until asked for
    friend class CFileFinder;
    friend class TDirListIterator;
    friend class TDirListFileIterator;
};

// Walks the files a lookup found, updating the lookup first; a null lookup is at its end.
class TFileLookupIterator final : public TIterator {
public:
    explicit TFileLookupIterator(CFileLookupRequest* request);
    ~TFileLookupIterator() override;
    // The next found file; false at the end.
    bool PlusPlus(TFileSpec* file);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<TFileSpec*>(out)); }
    bool More() override { return true; }
    void Reset() override { next = 0; }

private:
    CFileLookupRequest* request; // counted
    int32_t next = 0;
};

// Walks the folders of a lookup's folder set.
class TDirListIterator final : public TIterator {
public:
    explicit TDirListIterator(const CFileLookupRequest* request);
    bool PlusPlus(TDirSpec* folder);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<TDirSpec*>(out)); }
    bool More() override { return true; }
    void Reset() override { next = 0; }

private:
    std::vector<TDirSpec> folders;
    size_t next = 0;
};

// Walks every entry of every folder of a lookup's set, folder by folder: sub-folders whose
// names begin with a dot are passed over, and so are the folder's links whose targets were
// found missing when the set was made; a folder that cannot be read is passed over.
class TDirListFileIterator final : public TIterator {
public:
    explicit TDirListFileIterator(const CFileLookupRequest* request);
    ~TDirListFileIterator() override;
    // The next entry: its path, whether it is a link (a symbolic link or a ".lnk" file, not
    // followed), a folder, hidden (a name beginning with a dot); false at the end.
    bool Next(TFileSpec* file, bool* isLink, bool* isFolder, bool* isHidden);
    void Reset() override;

private:
    struct TState;
    const CFileLookupRequest* request; // not counted: the walk lives inside the request's use
    std::unique_ptr<TState> state;
};
