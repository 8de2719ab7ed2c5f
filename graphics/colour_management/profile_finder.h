// The program's one profile finder: it opens the ICC profiles that profile references name
// (built-in profiles, the profile container, files, streams, chains, fallback records), keeps
// their persistent forms for documents, and builds and caches the colour worlds that convert
// colours between them. The matching itself is the host colour layer's (LittleCMS).
#pragma once

#include "core/kernel/object.h"

#include <cstdint>
#include <string>

class CDomain;
class CFileList;
class CList;
class CList32;
class CStr;
class TFileSpec;
class TValue;
struct TSetColor;
namespace HostColour {
struct CMBitmap;
struct TColourProfile;
struct TColourWorld;
} // namespace HostColour

constexpr uint32_t kCProfileFinderClassTag = 0x230842;
constexpr uint32_t kCColorWorldClassTag = 0x230042;

// The forms of profile references.
constexpr uint32_t kTypeBuiltInProfile = 0x234800; // 1-255 'prof' resources, 257-32766 container
constexpr uint32_t kTypeProfileRow = 0x231000;     // (search id << 16) | row; only compared
constexpr uint32_t kTypeProfileFileSpec = 0x1F6840;
constexpr uint32_t kTypeProfileFileSpecAlt = 0x1F6850;
constexpr uint32_t kTypeFileListIndex = 0x1FA880;
constexpr uint32_t kTypeFileListPair = 0x201040;
constexpr uint32_t kTypeProfileFallback = 0x230827; // record type
constexpr uint32_t kFallbackProfileElement = 0x7D017;
constexpr uint32_t kFallbackNumberElement = 0x230837;
constexpr uint32_t kTagNoProfile = 0x230847;     // persistent form of the null reference
constexpr uint32_t kTagSystemProfile = 0x230817; // part code or tag: the system profile
constexpr uint32_t kPropEmbeddedProfile = 0xCC042;
constexpr uint32_t kCFileListClass = 0x1F7842;

// The built-in profiles: 'prof' 700 + number of the main program's resources.
constexpr uint32_t kProfileResourceType = 0x70726F66; // 'prof'
constexpr int16_t kProfileResourceBase = 700;
constexpr int16_t kProfileDefaultRGB = 3;
constexpr int16_t kProfileDefaultLab = 4;
constexpr int16_t kProfileDefaultCMYK = 6;
constexpr int16_t kProfileLastStandard = 6;
// The rendering intent the colour conversions of the drawing values use.
constexpr int32_t kIntentColorConversion = 3;
constexpr int32_t kIntentAbsolute = 3;
// The most profiles one world is made of.
constexpr int32_t kMostProfilesInWorld = 10;

// Errors.
constexpr int32_t kErrProfileUnusable = static_cast<int32_t>(0x80230858);
constexpr int32_t kErrProfileNotAccepted = static_cast<int32_t>(0x80230818);
constexpr int32_t kErrNoProfileContainer = static_cast<int32_t>(0x80230828);
constexpr int32_t kErrNoBuiltInProfile = static_cast<int32_t>(0x80230838);
constexpr int32_t kErrUnresolvedReference = static_cast<int32_t>(0x80041018);
constexpr int32_t kErrWrongTokenKind = static_cast<int32_t>(0x8007D028);
constexpr int32_t kErrProfileNotOpenable = static_cast<int32_t>(0x8003B018);

// ValidateProfile's answers.
constexpr int32_t kProfileValid = 0;
constexpr int32_t kProfileContainerMissing = 1;
constexpr int32_t kProfileFileMissing = 2;
constexpr int32_t kProfileFileUnreadable = 3;
constexpr int32_t kProfileNotMatching = 4;
constexpr int32_t kProfileInvalid = 5;

// Throws for a colour-management result code: -219 the error 0x80230858, any other nonzero
// code a COSErrException carrying it.
void ThrowIfCMError(int32_t code);

// A file list's entry as the pair form (0x201040) holds it.
struct TFileListEntryRef {
    CFileList* list = nullptr;
    int32_t index = 0;
};

// The file lists and file specifications belong to the area of files, which installs how they
// are reached; without it references to files name nothing that can be opened.
class IProfileFiles {
public:
    // The file list an object is, or null.
    virtual CFileList* AsFileList(CObject* object) = 0;
    // The file of a file-spec value copied into out; false when it holds none.
    virtual bool SpecOfValue(const TValue& spec, TFileSpec* out) = 0;
    // The file of a file list's entry, resolved with the list's flags; false when it names no
    // file or the file cannot be found.
    virtual bool SpecOfEntry(CFileList* list, int32_t entry, uint16_t flags, TFileSpec* out) = 0;
    // The system path of a file-spec value; false when it holds none.
    virtual bool PathOfSpec(const TValue& spec, std::string* path) = 0;
    // The system path of a file list's entry (flags as the list's GetFileSpec); false when
    // the entry names no file or the file cannot be found.
    virtual bool PathOfEntry(CFileList* list, int32_t entry, std::string* path) = 0;
    // The entry copied into `to` (one use taken there); 0 when not valid.
    virtual int32_t TransferEntry(CFileList* to, CFileList* from, int32_t entry) = 0;
    // The file of the file-spec value entered into the list (one use taken).
    virtual int32_t CreateEntry(CFileList* list, const TValue& spec) = 0;
    virtual void UseEntry(CFileList* list, int32_t entry) = 0;
    virtual void FreeEntry(CFileList* list, int32_t entry) = 0;
    // The name of the entry's file shown to the user.
    virtual std::u16string EntryName(CFileList* list, int32_t entry) = 0;

protected:
    ~IProfileFiles() = default;
};

// Installs the file access and answers the one before (tests put it back).
IProfileFiles* SetProfileFiles(IProfileFiles* files);

// An open profile of the colour-management module and the rest of its chain.
class TICCProfileRef {
public:
    TICCProfileRef() = default;
    explicit TICCProfileRef(HostColour::TColourProfile* handle) : handle(handle) {}
    virtual ~TICCProfileRef();
    TICCProfileRef(const TICCProfileRef&) = delete;
    TICCProfileRef& operator=(const TICCProfileRef&) = delete;

    void InitICCProfileRef(HostColour::TColourProfile* profile) { handle = profile; }
    HostColour::TColourProfile* Handle() const { return handle; }
    HostColour::TColourProfile* Detach();
    TICCProfileRef* next = nullptr;

private:
    HostColour::TColourProfile* handle = nullptr;
};

// The criteria of a profile search; profiles are matched against the class and the data colour
// space when the mask asks for them.
struct TPFSearchRecord {
    uint32_t cmmType = 0;
    uint32_t profileClass = 0;
    uint32_t dataColorSpace = 0;
    uint32_t connectionSpace = 0;
    uint32_t manufacturer = 0;
    uint32_t model = 0;
    uint32_t attributes[2] = {};
    uint32_t profileFlags = 0;
    uint32_t searchMask = 0;
    uintptr_t filter = 0;
    uint32_t reserved = 0;
};
constexpr uint32_t kSearchCMMType = 0x01;
constexpr uint32_t kSearchClass = 0x02;
constexpr uint32_t kSearchDataSpace = 0x04;
constexpr uint32_t kSearchConnectionSpace = 0x08;
constexpr uint32_t kSearchManufacturer = 0x10;
constexpr uint32_t kSearchModel = 0x20;
constexpr uint32_t kSearchAttributes = 0x40;
constexpr uint32_t kSearchFlags = 0x80;
// Whether two searches are the same: equal masks and equal fields where the mask asks.
bool SameSearch(const TPFSearchRecord& a, const TPFSearchRecord& b);

struct TVHProfileHeader;
// The properties of a profile list's rows: the row's reference and the entry's name.
constexpr uint32_t kProfileRowReference = 0x6A01A;
constexpr uint32_t kProfileRowName = 0x6A03A;

class CProfileFinder;

// A transformation from a source profile to a destination profile with a rendering intent.
class CColorWorld : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CColorWorld(const CObject* owner, uint16_t number);
    ~CColorWorld() override;

    void InitColorWorld(const TValue* source, const TValue* destination, int32_t intent,
                        CProfileFinder* finder);
    // Same intent and equal references (two missing ones are equal).
    bool Matches(const TValue* source, const TValue* destination, int32_t intent) const;
    // Converts the entries in place; answers the colour-management module's result code.
    virtual int32_t MatchColors(TSetColor* colours, int32_t count);
    virtual int32_t MatchBitmap(HostColour::CMBitmap* source, HostColour::CMBitmap* destination);
    HostColour::TColourWorld* PlfmWorldRef() const { return worldRef; }
    uint16_t Number() const { return number; }
    // The number of profiles the world was made of.
    int32_t ProfileCount() const { return profileCount; }

private:
    HostColour::TColourWorld* worldRef = nullptr;
    TValue* source = nullptr;      // one reference
    TValue* destination = nullptr; // one reference
    int8_t intent = 0;
    uint16_t number = 0;
    int32_t profileCount = 0;
};

class CProfileFinder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CProfileFinder() = default;
    ~CProfileFinder() override;

    // The colour world for the pair and intent with one reference for the caller.
    CColorWorld* AcquireColorWorld(const TValue* source, const TValue* destination, int32_t intent);
    // True when the world key with that number exists and is for the same pair and intent.
    bool Matches(const TValue* source, const TValue* destination, int32_t intent,
                 uint16_t number) const;
    // The profiles of a reference opened as a chain (a missing reference: built-in 3); the
    // caller deletes the chain.
    TICCProfileRef* AcquireProfiles(const TValue* reference);
    // The data colour space ('RGB ', 'CMYK', ...) of the last profile of the chain.
    uint32_t GetDataColorSpace(const TValue* reference);
    // A built-in profile (1-255 from the domain's resources, null: the main program's;
    // 257-32766 from the container), opened.
    HostColour::TColourProfile* GetVHProfileRef(int16_t number, CDomain* domain);

    // The persistent form of a reference, written into out (file references are entered into
    // the document's file list); answers out.
    TValue* MakePersProfileRef(const TValue* reference, CFileList* documentFiles, TValue* out,
                               const TPFSearchRecord* criteria = nullptr);
    // Gives back the file-list uses a persistent reference holds and empties it.
    void FreePersProfileRef(TValue* reference, CFileList* documentFiles);
    // A reference to a file or a container profile wrapped in a fallback record with the
    // built-in number; others stay as they are. Answers the reference.
    TValue* AddStdFallback(TValue* reference, int32_t number);
    bool IsEqual(const TValue* a, CFileList* filesA, const TValue* b, CFileList* filesB);
    // The file a reference names (a file spec, a file list's entry as index with `files`, pair
    // or token; a fallback record: its profile), resolved with the file list's flags; false
    // for every other form and when the file cannot be had.
    bool GetProfileFileSpec(const TValue* reference, CFileList* files, TFileSpec* out,
                            uint16_t flags);
    // Built-in profiles have no file: always false.
    static bool GetProfileFileSpec(uint32_t number, TFileSpec* out);
    // 0 valid, 1 container missing or empty, 2 file missing, 3 file unreadable, 4 not
    // matching, 5 invalid.
    int32_t ValidateProfile(const TValue& reference, CFileList* files,
                            const TPFSearchRecord* criteria = nullptr);
    // The name shown to the user.
    CStr* GetProfileName(const TValue* reference, bool unused, CStr* into);

    // Whether the profile the reference names (a fallback record: its profile) is of the
    // criteria's class and data colour space where their mask asks. A profile below ICC 2.0
    // throws kErrProfileNotAccepted; one that cannot be opened throws its error.
    bool DoesProfileMatch(const TValue& reference, const TPFSearchRecord& criteria);
    // Whether a container entry is of the criteria's class (mask 0x02) and data colour space
    // (mask 0x04).
    static bool DoesVHResourceMatch(const TVHProfileHeader* entry, const TPFSearchRecord& criteria);
    // The container profiles that match, one row each in directory order (their numbers): the
    // rows answer kProfileRowReference and kProfileRowName. The same search again answers the
    // same list; the caller gets a reference.
    CList* AcquireProfileList(const TPFSearchRecord& criteria);
    // Whether a profile-row reference (type 0x231000) names the built-in number; a reference of
    // another form is never equal (built-in profiles have no file).
    static bool IsEqual(uint32_t number, const TValue* reference);

private:
    struct TSearch {
        TPFSearchRecord criteria;
        TSearch* next;
        CList32* rows; // one reference
        uint16_t id;
    };
    TSearch* searches = nullptr;
    uint16_t lastSearchId = 0;

    struct TWorldKey {
        TValue* source;
        TValue* destination;
        int32_t intent;
        uint16_t number;
        TWorldKey* next;
    };
    // Opens one profile (no list, no fallback).
    HostColour::TColourProfile* OpenOne(const TValue& reference, CFileList* files);
    void AppendProfiles(const TValue& reference, TICCProfileRef** tail);

    CColorWorld* cachedWorld = nullptr; // one reference
    TWorldKey* worldKeys = nullptr;
};

// The program's profile finder, made on first use, with a reference for the caller.
CProfileFinder* AcquireProfileFinder();

// The profile container is looked for in this folder from now on (the program's resource
// folder unless set); the container found before is let go.
void SetProfileContainerFolder(const std::string& folder);
// The container's entries (read on first need); empty without a container.
int32_t ProfileContainerEntryCount();
