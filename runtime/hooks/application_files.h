// The application's two container files in the preferences folder: the configuration cache,
// tied to one program file, and the preferences file. What the application needs of the file
// and container areas for them, which the file area installs; and the program-wide groups of
// preference defaults and filters.
#pragma once

#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/resource_spec.h"

#include <cstdint>
#include <string>
#include <vector>

class CItemContainer;
class CObject;
class CStr;
class CException;
class TFileSpec;
class TStream;

// Container types, and the cache file's type code and extension.
constexpr char kCacheContainerType[] = "V#+C";
constexpr char kPreferencesContainerType[] = "CPrf";
constexpr uint32_t kCacheFileTypeCode = ResType("V#+C");
constexpr char kCacheFileExtension[] = "cache";
// The cache's values: the program file's stamp and path, and the configuration seed.
constexpr char kAppDescProperty[] = "Varnholtia:AppDesc";
constexpr char kAppDescType[] = "Varnholtia:Bytes";
constexpr char kConfigSeedProperty[] = "Varnholtia:ConfigSeed";
constexpr char k32BitLoHiType[] = "Varnholtia:32Bit:LoHi";
// The extensions' listing kept on the cache item.
constexpr char kQuibConfigProperty[] = "Varnholtia:Quib:Config";
constexpr char kFileListLoHiType[] = "Varnholtia:FileList:LoHi";
// Items of the cache are made never to be packed (the containers' item flag 0x200).
constexpr uint16_t kCacheItemNoPacking = 0x200;
// String 10 of list 702: the cache file's name (^0 the program file's name).
constexpr int16_t kStrListFileNames = 702;
constexpr int32_t kStrCacheFileName = 10;

// The preferences dictionary's keys.
constexpr uint32_t kPrefsProperties = 0x67037;
constexpr uint32_t kPrefsDocument = 0x670A7;
constexpr uint32_t kPrefsUserInterface = 0x670F7;
constexpr uint32_t kPrefsFileList = 0x67087;
constexpr uint32_t kPrefsStrings = 0x670D7;
constexpr uint32_t kPrefsShortcuts = 0x1AE042;
// The element class of the preferences dictionary.
constexpr uint32_t kPrefsElementClass = 0x3C052;
// Single preferences read at start-up: the user-interface kind, and the screen resolutions
// (16.16 dots per inch, horizontal and vertical).
constexpr uint32_t kPrefUIKind = 0x6709A;
// The kind the product's own interface answers to, when the preferences name none.
constexpr uint32_t kDefaultUIKind = 0x1450097;
constexpr uint32_t kPrefScreenResolutionH = 0x671AA;
constexpr uint32_t kPrefScreenResolutionV = 0x671BA;
// 72 points per inch as a 16.16 number.
constexpr int64_t kPointsPerInchFixed = 72 * 65536;

// The program-wide defaults of the property, user-interface and session preferences, and the
// filters of the property and document preferences.
extern TDefaultGroup gGlobalDefaults;
extern TDefaultGroup gUIDefaults;
extern TDefaultGroup gSessionDefaults;
// Defaults of printing: what a print dictionary answers for a setting it does not hold.
extern TDefaultGroup gPrintDefaults;
extern TPropDictFilterGroup gPropPrefFilters;
// Filters of the dictionaries of documents and their components.
extern TPropDictFilterGroup gDocumentPrefFilters;

class IApplicationFiles {
public:
    // A file specification of the file area (the caller deletes it with DeleteFileSpec).
    virtual TFileSpec* NewFileSpec() = 0;
    virtual void DeleteFileSpec(TFileSpec* file) = 0;
    // The file's path as the system names it, for messages.
    virtual std::string NativePath(TFileSpec* file) = 0;
    // The program file (the main program library): its name, its modification date and its
    // raw path's bytes; false when it cannot be known.
    virtual bool ProgramFile(CStr* name, uint32_t* modDate, std::vector<uint8_t>* rawPath) = 0;
    // `file` set to the name in the preferences folder, with the type's extension when
    // `extension` is given; whether such a file exists that is not a folder.
    virtual bool PreferencesFile(const CStr& name, uint32_t typeCode, const char* extension,
                                 TFileSpec* file) = 0;
    // The file opened with the stream permission as a container of the type (one reference, the
    // owner's container); null when it cannot be opened, the failure swallowed and the container
    // let go. `failure` (when given) tells why: the failure (one reference) when the file itself
    // could not be had with that permission (another program holds it: kFileInUse; or it may not
    // be read or written), null when it was opened or is no container of the type. A file that
    // could not be had is not damaged and must not be made anew.
    virtual CItemContainer* OpenContainer(TFileSpec* file, const char* type, CObject* owner,
                                          int16_t permission, CException** failure) = 0;
    // A copy of the file, read whole while others may hold it open, as a container of the type
    // in memory (one reference): what is saved into it never reaches the file. Null when the
    // file cannot be read as one.
    virtual CItemContainer* OpenContainerCopy(TFileSpec* file, const char* type,
                                              CObject* owner) = 0;
    // The file made anew with the stream permission (a file there is replaced) with a new empty
    // container of the type on it (one reference); failures throw.
    virtual CItemContainer* CreateContainer(TFileSpec* file, const char* type, CObject* owner,
                                            int16_t permission) = 0;
    // The head of the container's root cluster item (one reference), null without one.
    virtual CObject* AcquireRootObject(CItemContainer* container) = 0;
    // A new cluster item of the type whose head `make` makes (given the cluster's placeholder
    // as its owner), made the container's root; the container is saved. Answers the head with
    // a reference.
    using TMakeHead = CObject* (*)(CObject* owner);
    virtual CObject* MakeRootCluster(CItemContainer* container, uint32_t clusterType,
                                     TMakeHead make) = 0;
    // A new list of the application's files (one reference), owned by `owner`.
    virtual CObject* NewFileList(CObject* owner) = 0;
    // The file of the entry of such a list: true with its path when the entry finds a file that
    // is there (the user is not asked); else false, with the entry's name and path as far as
    // the entry knows them.
    virtual bool ResolveFileListEntry(CObject* /*list*/, int32_t /*index*/, std::string* /*path*/,
                                      std::string* /*nameAndPath*/) {
        return false;
    }
    // A new lookup (one reference) of the module files ("*.vlx", any case, by name) of the
    // Extensions folder beside the program's module and of its sub-folders.
    virtual CObject* NewExtensionsLookup() = 0;
    // The paths of the files the lookup finds now, in its order.
    virtual std::vector<std::string> LookupFiles(CObject* lookup) = 0;
    // The lookup's listing written to the stream, and whether a listing read from the stream
    // is still the folder's (never throws).
    virtual void FlattenListing(CObject* lookup, TStream* stream) = 0;
    virtual bool CheckListing(CObject* lookup, TStream* stream) = 0;

protected:
    ~IApplicationFiles() = default;
};

// Installs the files and answers the ones installed before (tests put them back).
IApplicationFiles* SetApplicationFiles(IApplicationFiles* files);
IApplicationFiles* ApplicationFiles();

// Told the screen's points-to-pixels factors (16.16) when the preferences give a resolution;
// the graphics area installs it.
using TPointToPixelNoted = void (*)(int32_t horizontal, int32_t vertical);
extern TPointToPixelNoted gPointToPixelNoted;
