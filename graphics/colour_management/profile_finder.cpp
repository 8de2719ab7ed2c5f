/*
 * Turns the many forms of a profile reference (built-in numbers, files, file list entries, tokens,
 * streams, lists, records with a fallback) into open profiles, and joins those into colour worlds.
 * AcquireProfiles builds a chain of open profiles through OpenOne, and InitColorWorld hands the
 * chains of source and destination to the host. The finder keeps the last world made, a numbered
 * key for each pair of references used, and the lists of earlier searches. File references are
 * resolved by the IProfileFiles object set with SetProfileFiles, and numbers above 256 by a
 * program-wide container that is looked for on first need. Errors are thrown as pointers, so code
 * that swallows one must release it.
 */
#include "graphics/colour_management/profile_finder.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/os_error.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value_list.h"
#include "core/lists/list32.h"
#include "core/streams/file_stream.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/colour_management/profile_container.h"
#include "graphics/values/colour.h"
#include "host/colour/colour_matching.h"
#include "host/files/program_folder.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

TClass CColorWorld::sClass(kCColorWorldClassTag, kCObjectClassTag, 0, &CColorWorld::RegisterClass);
TClass CProfileFinder::sClass(kCProfileFinderClassTag, kCObjectClassTag, 0,
                              &CProfileFinder::RegisterClass);

namespace {

using HostColour::TColourProfile;

// A value answered with a reference, released at the end of the scope.
class TValueHold {
public:
    // Takes over the reference that comes with the value and adds none, so it must be given a
    // value the caller would otherwise have to release.
    explicit TValueHold(TValue* value = nullptr) : value(value) {}
    ~TValueHold() {
        if (value) value->Release();
    }
    TValueHold(const TValueHold&) = delete;
    TValueHold& operator=(const TValueHold&) = delete;
    // Lets go of the value held before, then takes over the new one's reference. This allows a
    // hold declared empty to be filled later, as the fallback code does with its inner value.
    TValueHold& operator=(TValue* other) {
        if (value) value->Release();
        value = other;
        return *this;
    }
    // The pointer is borrowed: it is good only as long as the hold lives and is not assigned
    // again. Code that redirects a parameter to the inner value therefore declares the hold at
    // function level.
    operator TValue*() const { return value; }
    TValue* operator->() const { return value; }

private:
    TValue* value;
};

CProfileFinder* sProfileFinder = nullptr;
// Null until SetProfileFiles is called, so users of Files() test it first or rely on an earlier
// step that did.
IProfileFiles* sProfileFiles = nullptr;

constexpr int32_t kCMProfileUnusable = HostColour::kCMProfileUnusable;
// The string list of the built-in profiles' names: built-in 1, 4, 5 are its strings 1, 2, 3.
constexpr int16_t kProfileNamesList = 732;

// Header fields (big-endian).
constexpr size_t kHeaderFlags = 44;
constexpr size_t kHeaderIntent = 64;
constexpr size_t kHeaderClass = 12;
constexpr size_t kHeaderSpace = 16;
constexpr size_t kHeaderConnection = 20;
constexpr size_t kHeaderVersion = 8;
// The quality is a two-bit field at bits 16 and 17 of the flags. It has to be cleared before a
// value is set, or 1 and 2 would combine to 3.
constexpr uint32_t kQualityBits = 0x30000;
constexpr uint32_t kQualityBest = 0x20000;
constexpr uint32_t kClassDisplay = 0x6D6E7472; // 'mntr'
constexpr uint32_t kSpaceRGB = 0x52474220;     // 'RGB '
constexpr uint32_t kSpaceXYZ = 0x58595A20;     // 'XYZ '
constexpr uint32_t kSpaceLab = 0x4C616220;     // 'Lab '
// The major version is in the top byte, so a plain comparison works: 2.0 is 0x02000000 and passes,
// as does a 4.x header, while a 1.x header fails.
constexpr uint32_t kLowestICCVersion = 0x2000000;

uint32_t Get32(const uint8_t* header, size_t at) {
    return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) |
           (uint32_t(header[at + 2]) << 8) | header[at + 3];
}

void Put32(uint8_t* header, size_t at, uint32_t v) {
    header[at] = uint8_t(v >> 24);
    header[at + 1] = uint8_t(v >> 16);
    header[at + 2] = uint8_t(v >> 8);
    header[at + 3] = uint8_t(v);
}

// The buffer must hold HostColour::kProfileHeaderBytes bytes; a host error is thrown.
void ReadHeader(TColourProfile* profile, uint8_t* header) {
    ThrowIfCMError(HostColour::ReadProfileHeader(profile, header));
}

// ---- the access procedure over a stream ----

int32_t StreamAccess(int32_t command, int32_t offset, int32_t* size, void* buffer, void* userData) {
    auto* stream = static_cast<TStream*>(userData);
    switch (command) {
    case HostColour::kAccessRead:
        try {
            if (offset < 0 || offset > stream->EoF()) {
                *size = 0;
            } else {
                // The size goes in as the bytes wanted and comes out as the bytes delivered. At
                // offset 990 of a 1000-byte stream a request for 128 becomes 10, and at offset
                // 1000 it becomes 0.
                const int32_t count = std::min(*size, stream->EoF() - offset);
                stream->SetPos(offset);
                *size = count > 0 ? stream->ReadMax(count, buffer) : 0;
            }
        } catch (CException* e) {
            // The exception is stopped here because the caller is the host's colour module,
            // reached through a plain function pointer. A failed read shows as a size of 0, with
            // the same return code as a good one.
            e->Release();
            *size = 0;
        }
        return 0;
    case HostColour::kAccessRelease:
        // Gives back the reference OpenStream added; the stream may be destroyed here, so it must
        // not be used afterwards.
        stream->Release();
        return 0;
    default:
        return 0;
    }
}

// Opens the profile in the stream; the stream gets one reference for the module.
TColourProfile* OpenStream(TStream* stream) {
    // The reference is added before the open because the module gives one back through
    // kAccessRelease. The caller's own reference is untouched and may be released as soon as this
    // returns.
    stream->AddRef();
    TColourProfile* profile = nullptr;
    ThrowIfCMError(HostColour::OpenProfileThrough(&StreamAccess, stream, &profile));
    return profile;
}

// The caller owns the profile and has to close it, which the callers here do with a TProfileHolder
// or a TICCProfileRef.
TColourProfile* OpenPath(const std::string& path) {
    TColourProfile* profile = nullptr;
    ThrowIfCMError(HostColour::OpenProfileFile(path, &profile));
    return profile;
}

// Whether the profile is of ICC version 2.0 or later and matches the criteria's class and data
// colour space where their mask asks for them.
bool HeaderAccepted(TColourProfile* profile, const TPFSearchRecord* criteria) {
    uint8_t header[HostColour::kProfileHeaderBytes];
    ThrowIfCMError(HostColour::ReadProfileHeader(profile, header));
    // The version test comes before the criteria, so a profile older than 2.0 is refused even when
    // no criteria are given.
    if (Get32(header, kHeaderVersion) < kLowestICCVersion) return false;
    if (!criteria) return true;
    // Of the criteria's fields, class and data space are the two looked at; other bits in the mask
    // have no effect on the answer.
    if ((criteria->searchMask & kSearchClass) &&
        Get32(header, kHeaderClass) != criteria->profileClass)
        return false;
    if ((criteria->searchMask & kSearchDataSpace) &&
        Get32(header, kHeaderSpace) != criteria->dataColorSpace)
        return false;
    return true;
}

// Lets a unique_ptr close a profile on leaving a scope, also when a header read or a refusal
// throws. An empty unique_ptr does not call it.
struct TProfileCloser {
    void operator()(TColourProfile* p) const { HostColour::CloseProfile(p); }
};
using TProfileHolder = std::unique_ptr<TColourProfile, TProfileCloser>;

// ---- the profile container (program-wide) ----

struct TProfileContainer {
    // Set when the search starts, not when it succeeds, so a folder without a container is not
    // scanned again on each question.
    bool lookedFor = false;
    bool directoryRead = false;
    TStream* stream = nullptr; // one reference
    TProfileContainerHead head;
    std::vector<TVHProfileHeader> entries;
    std::string folder; // empty: the program's resource folder

    // Forgets the container but keeps the folder, so that the next question searches again. Entry
    // pointers handed out by ContainerEntry are invalid after this. The old head may stay, since
    // it is read only together with a stream.
    void LetGo() {
        if (stream) stream->Release();
        stream = nullptr;
        lookedFor = directoryRead = false;
        entries.clear();
    }
};

TProfileContainer& Container() {
    static TProfileContainer container;
    return container;
}

void FindContainer() {
    TProfileContainer& c = Container();
    if (c.lookedFor) return;
    c.lookedFor = true;
    namespace fs = std::filesystem;
    const std::string folder = c.folder.empty() ? ProgramResourceFolder() : c.folder;
    // With the error code forms a missing or unreadable folder throws nothing. It ends the loop,
    // and whatever was collected so far is used.
    std::error_code error;
    std::vector<std::string> paths;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == std::string(".") + kProfileContainerExtension)
            paths.push_back(it->path().string());
    // The order of a directory listing is unspecified, and ChooseProfileContainer settles ties by
    // the earlier index. Sorting the paths makes the same files give the same choice on every run.
    std::sort(paths.begin(), paths.end());
    std::vector<TStream*> streams;
    std::vector<TProfileContainerHead> heads;
    for (const std::string& path : paths) {
        TStream* stream = nullptr;
        try {
            // A file that cannot be opened is passed over and gets no place in either vector, so
            // one bad file does not hide the others.
            stream = TFilePath(path).Open(kPermReadShared);
        } catch (CException* e) {
            e->Release();
            continue;
        }
        TProfileContainerHead head;
        // A header length of 0 makes ChooseProfileContainer pass over this file. It is still added
        // to both vectors, because the chosen index must mean the same file in streams and heads.
        if (!ReadProfileContainerHead(stream, &head)) head.headerLength = 0;
        streams.push_back(stream);
        heads.push_back(head);
    }
    const int32_t chosen = ChooseProfileContainer(heads);
    for (size_t i = 0; i < streams.size(); ++i) {
        if (int32_t(i) == chosen) {
            // The reference from opening moves to the container here, and the other streams are
            // released. When nothing qualifies, chosen is -1, no index equals it and every stream
            // is let go.
            c.stream = streams[i];
            c.head = heads[i];
        } else {
            streams[i]->Release();
        }
    }
}

// The directory, read on first need; a damaged directory leaves the container without entries.
const std::vector<TVHProfileHeader>& ContainerEntries() {
    TProfileContainer& c = Container();
    FindContainer();
    if (c.stream && !c.directoryRead) {
        // Marked before reading, so a damaged directory is tried once and from then on simply has
        // no entries.
        c.directoryRead = true;
        try {
            c.entries = ReadProfileContainerDirectory(c.stream, c.head);
        } catch (CException* e) {
            e->Release();
            c.entries.clear();
        }
    }
    return c.entries;
}

// Searches in file order, so of two entries with the same number the first is found. The pointer
// leads into the container's vector and lasts until the container is let go. Asking also triggers
// the search for the container and the reading of its directory.
const TVHProfileHeader* ContainerEntry(int32_t number) {
    for (const TVHProfileHeader& entry : ContainerEntries())
        if (entry.number == number) return &entry;
    return nullptr;
}

// ---- reference forms ----

bool IsFallback(const TValue& v) {
    // A fallback record has two elements: the profile wanted and the built-in number to use when
    // that one does not open.
    return v.Type() == kTypeRecord && v.RecordType() == kTypeProfileFallback;
}

// The element of a fallback record with a reference, or null.
TValue* FallbackElement(const TValue& record, uint32_t key) {
    // The caller has to release the element, which is why the results go straight into a
    // TValueHold.
    return static_cast<const TRecord&>(record).LookupElement(key);
}

bool IsList(const TValue& v) {
    return v.Type() == kTypeValueList;
}

// The payload is the address of a list and index pair, copied out here. A zero payload gives a
// pair without a list, and the callers test for that before they use the index.
TFileListEntryRef PairOf(const TValue& v) {
    TFileListEntryRef ref;
    if (v.payload) std::memcpy(&ref, reinterpret_cast<const void*>(v.payload), sizeof ref);
    return ref;
}

int32_t IndexOf(const TValue& v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v.payload));
}

// The low 16 bits taken as signed: 0x0101 is 257, and 0xFFFF is -1, which no branch accepts as a
// built-in number.
int16_t NumberOf(const TValue& v) {
    return static_cast<int16_t>(v.payload & 0xFFFF);
}

IProfileFiles* Files() {
    return sProfileFiles;
}

// The file list and entry of a token naming a file list's entry; throws for the token kinds
// that name none.
TFileListEntryRef TokenEntry(const TToken& token, bool* isFileList) {
    // A token on some other object is no error here: isFileList becomes false and the pair comes
    // back without a list, so the caller can try another meaning. With no Files() object, a token
    // on a file list takes this path too.
    CObject* object = token.Object();
    CFileList* list = object && Files() ? Files()->AsFileList(object) : nullptr;
    *isFileList = list != nullptr;
    TValue* part = token.PartCode();
    TFileListEntryRef ref;
    if (!list) return ref;
    // From here on the object is known to be a file list, so a token without a part, or with a
    // part that is not an index, is refused.
    if (!part) ThrowError(kErrUnresolvedReference);
    if (part->Type() != kTypeFileListIndex) ThrowError(kErrWrongTokenKind);
    ref.list = list;
    ref.index = IndexOf(*part);
    return ref;
}

// A pair without a list, no Files() object and an entry without a path end in the same error, so
// callers get a usable path or an exception.
std::string EntryPath(const TFileListEntryRef& ref) {
    if (!ref.list) ThrowError(kErrUnresolvedReference);
    std::string path;
    if (!Files() || !Files()->PathOfEntry(ref.list, ref.index, &path))
        ThrowError(kErrUnresolvedReference);
    return path;
}

} // namespace

// Zero means success. The unusable-profile code becomes a kernel error of its own so that it can
// be told apart; other codes travel inside a COSErrException, which the catcher releases.
void ThrowIfCMError(int32_t code) {
    if (code == 0) return;
    if (code == kCMProfileUnusable) ThrowError(kErrProfileUnusable);
    throw new COSErrException(code);
}

// Answers the object set before, so that a caller can put it back. The pointer is stored as it is,
// so the object has to stay alive while it is set.
IProfileFiles* SetProfileFiles(IProfileFiles* files) {
    IProfileFiles* before = sProfileFiles;
    sProfileFiles = files;
    return before;
}

void SetProfileContainerFolder(const std::string& folder) {
    // The old container goes first, which also clears lookedFor; without that the next question
    // would still be answered from the old folder. An empty folder name means the program's
    // resource folder again.
    Container().LetGo();
    Container().folder = folder;
}

// Not a plain getter: the first call searches the folder and reads the directory from disk.
int32_t ProfileContainerEntryCount() {
    return static_cast<int32_t>(ContainerEntries().size());
}

// ---- TICCProfileRef ----

TICCProfileRef::~TICCProfileRef() {
    if (handle) HostColour::CloseProfile(handle);
    // Deleting the head of a chain deletes the rest through next, so an owner needs to keep just
    // the first link.
    delete next;
}

// Hands the open profile to the caller, who must close it from now on. With the handle cleared the
// destructor skips it, while the link itself stays in the chain.
HostColour::TColourProfile* TICCProfileRef::Detach() {
    TColourProfile* h = handle;
    handle = nullptr;
    return h;
}

// ---- CColorWorld ----

CColorWorld::CColorWorld(const CObject* owner, uint16_t number) : CObject(owner), number(number) {}

CColorWorld::~CColorWorld() {
    // The members are tested one by one because a world whose InitColorWorld threw is destroyed
    // half made, for example with references kept but no host world.
    if (worldRef) HostColour::DisposeWorld(worldRef);
    if (source) source->Release();
    if (destination) destination->Release();
}

namespace {

// Makes a separate value so that the world or key does not depend on the caller's. Null stays
// null, which keeps the meaning "default profile" for later comparisons.
TValue* KeepReference(const TValue* v) {
    if (!v) return nullptr;
    return new TValue(*v);
}

// Null matches null alone; it is not the same as an empty value here, though both open the default
// RGB profile.
bool SameReference(const TValue* a, const TValue* b) {
    if (!a || !b) return !a && !b;
    return a->Equal(*b);
}

} // namespace

// To be called once on a new world. If it throws, the caller releases the world, and the
// destructor frees the parts already set.
void CColorWorld::InitColorWorld(const TValue* sourceRef, const TValue* destinationRef,
                                 int32_t worldIntent, CProfileFinder* finder) {
    source = KeepReference(sourceRef);
    destination = KeepReference(destinationRef);
    intent = static_cast<int8_t>(worldIntent);
    // The chains own the open profiles and close them when this method ends, also after an
    // exception. The sequence below just borrows their handles.
    std::unique_ptr<TICCProfileRef> sourceChain(finder->AcquireProfiles(sourceRef));
    std::unique_ptr<TICCProfileRef> destinationChain(finder->AcquireProfiles(destinationRef));
    std::vector<TColourProfile*> sequence;
    // Of the source the first profile alone takes part, while the destination gives its whole
    // chain. A source with one profile and a destination list of two make a sequence of three.
    sequence.push_back(sourceChain->Handle());
    for (TICCProfileRef* p = destinationChain.get(); p; p = p->next)
        sequence.push_back(p->Handle());
    // Checked before the loop, so a sequence that is too long is refused before a header has been
    // changed.
    if (int32_t(sequence.size()) > kMostProfilesInWorld) ThrowError(kErrProfileNotOpenable);
    for (size_t i = 0; i < sequence.size(); ++i) {
        uint8_t header[HostColour::kProfileHeaderBytes];
        ReadHeader(sequence[i], header);
        // A profile followed by an RGB display profile that connects through XYZ or Lab keeps its
        // header unchanged. The last profile has no follower and so reaches the changes below.
        // With a source and one such display profile, the first is skipped and the second is
        // adjusted.
        if (i + 1 < sequence.size()) {
            uint8_t following[HostColour::kProfileHeaderBytes];
            ReadHeader(sequence[i + 1], following);
            const uint32_t pcs = Get32(following, kHeaderConnection);
            if (Get32(following, kHeaderClass) == kClassDisplay &&
                Get32(following, kHeaderSpace) == kSpaceRGB &&
                (pcs == kSpaceXYZ || pcs == kSpaceLab))
                continue;
        }
        // The caller's intent goes to the first profile and the absolute one to those after it. A
        // negative intent, tested below, leaves the intent in the header as it is.
        const int32_t profileIntent = i == 0 ? worldIntent : kIntentAbsolute;
        uint8_t changed[HostColour::kProfileHeaderBytes];
        std::memcpy(changed, header, sizeof header);
        if (profileIntent >= 0) Put32(changed, kHeaderIntent, uint32_t(profileIntent));
        // Clears the two quality bits, then sets the best quality, and keeps the other flags:
        // 0x00010001 becomes 0x00020001.
        Put32(changed, kHeaderFlags, (Get32(changed, kHeaderFlags) & ~kQualityBits) | kQualityBest);
        // Compared with the untouched copy, so a header that already has these values is not
        // written.
        if (std::memcmp(changed, header, sizeof header) != 0)
            ThrowIfCMError(HostColour::WriteProfileHeader(sequence[i], changed));
    }
    ThrowIfCMError(
        HostColour::MakeWorld(sequence.data(), static_cast<int32_t>(sequence.size()), &worldRef));
    profileCount = static_cast<int32_t>(sequence.size());
}

bool CColorWorld::Matches(const TValue* s, const TValue* d, int32_t i) const {
    // The intent was narrowed to 8 bits when it was stored, so the question is narrowed the same
    // way before they are compared.
    return static_cast<int8_t>(i) == intent && SameReference(s, source) &&
           SameReference(d, destination);
}

int32_t CColorWorld::MatchColors(TSetColor* colours, int32_t count) {
    // The colours go to the host as they lie in memory, so a change of TSetColor's size must stop
    // the build. The host's result code is handed back rather than thrown, as it is in
    // MatchBitmap.
    static_assert(sizeof(TSetColor) == HostColour::kColourEntryBytes);
    return HostColour::MatchColourEntries(worldRef, colours, count);
}

int32_t CColorWorld::MatchBitmap(HostColour::CMBitmap* from, HostColour::CMBitmap* to) {
    return HostColour::MatchBitmap(worldRef, from, to);
}

// ---- CProfileFinder ----

CProfileFinder::~CProfileFinder() {
    while (searches) {
        TSearch* search = searches;
        searches = search->next;
        // This is the reference the search cache holds. A caller that still has its own reference
        // to the list keeps it.
        if (search->rows) search->rows->Release();
        delete search;
    }
    if (cachedWorld) cachedWorld->Release();
    while (worldKeys) {
        TWorldKey* key = worldKeys;
        worldKeys = key->next;
        if (key->source) key->source->Release();
        if (key->destination) key->destination->Release();
        delete key;
    }
}

CColorWorld* CProfileFinder::AcquireColorWorld(const TValue* source, const TValue* destination,
                                               int32_t intent) {
    // One world is cached, so alternating between two pairs builds a world each time. The caller
    // gets a reference of its own and must release it.
    if (cachedWorld && cachedWorld->Matches(source, destination, intent)) {
        cachedWorld->AddRef();
        return cachedWorld;
    }
    // The old world is dropped before the new one is made. If making it fails, the cache is empty
    // and the next call starts afresh.
    if (cachedWorld) cachedWorld->Release();
    cachedWorld = nullptr;
    int32_t count = 0;
    const TWorldKey* found = nullptr;
    // The loop goes on after a match because it also counts the keys. A new pair takes that count
    // as its number: with keys 0, 1 and 2 present it becomes 3, and a pair seen before gets its
    // old number back.
    for (const TWorldKey* key = worldKeys; key; key = key->next, ++count)
        if (!found && key->intent == intent && SameReference(key->source, source) &&
            SameReference(key->destination, destination))
            found = key;
    const uint16_t number = found ? found->number : static_cast<uint16_t>(count);
    auto* world = new CColorWorld(this, number);
    try {
        world->InitColorWorld(source, destination, intent, this);
    } catch (...) {
        // Releases the half-made world and passes the error on. The key has not been added yet, so
        // a failed pair uses up no number.
        world->Release();
        throw;
    }
    if (!found)
        worldKeys = new TWorldKey{KeepReference(source), KeepReference(destination), intent, number,
                                  worldKeys};
    // The reference from new goes to the cache, and the one added next goes to the caller.
    cachedWorld = world;
    world->AddRef();
    return world;
}

// Tells whether a number given out earlier still stands for these references and this intent. Keys
// are kept as long as the finder, so this works after the world itself has left the cache.
bool CProfileFinder::Matches(const TValue* source, const TValue* destination, int32_t intent,
                             uint16_t number) const {
    for (const TWorldKey* key = worldKeys; key; key = key->next)
        if (key->number == number)
            return key->intent == intent && SameReference(key->source, source) &&
                   SameReference(key->destination, destination);
    return false;
}

HostColour::TColourProfile* CProfileFinder::GetVHProfileRef(int16_t number, CDomain* domain) {
    // Numbers 1 to 255 are resources and 257 to 0x7FFE are container entries. Others, such as 0,
    // 256, 0x7FFF or a negative number, fall through to the error at the end.
    if (number >= 1 && number <= 255) {
        TResourceBytes bytes;
        CDomain* from = domain ? domain : BaseDomain();
        const int16_t id = static_cast<int16_t>(kProfileResourceBase + number);
        if (!FindResource(DomainResFile(from), kProfileResourceType, id, &bytes) || bytes.size <= 0)
            ThrowError(kErrNoBuiltInProfile);
        // The profile reads from a copy of the resource in a stream of its own. OpenStream adds a
        // reference to that stream, so it outlives the TempRef for as long as the module needs it.
        TempRef<TBufferStream> stream(new TBufferStream(bytes.size, false));
        std::memcpy(stream->Buffer(nullptr), bytes.data, size_t(bytes.size));
        return OpenStream(stream.Get());
    }
    if (number > kContainerNumberBelow && number < kContainerNumberAbove) {
        // This must come before the stream is looked at, because it is what starts the search.
        // After it, a null stream means there is no container, and a set one means the container
        // lacks this number.
        const TVHProfileHeader* entry = ContainerEntry(number);
        if (!entry) ThrowError(Container().stream ? kErrNoBuiltInProfile : kErrNoProfileContainer);
        // The profile is a window on the container's stream. The directory reader checked that
        // offset and length end within the file, so both fit 32 bits.
        TempRef<TSubStream> part(new TSubStream(Container().stream, false, false,
                                                int32_t(entry->dataOffset),
                                                int32_t(entry->dataLength)));
        return OpenStream(part.Get());
    }
    ThrowError(kErrNoBuiltInProfile);
}

// Opens a single reference and gives the profile to the caller to close. The file list serves bare
// indexes alone; when it is null, such an index throws kErrUnresolvedReference. Lists and fallback
// records are taken apart by AppendProfiles and end in the default error here.
HostColour::TColourProfile* CProfileFinder::OpenOne(const TValue& reference, CFileList* files) {
    const uint32_t type = reference.Type();
    if (reference.IsEmpty()) return GetVHProfileRef(kProfileDefaultRGB, nullptr);
    switch (type) {
    case kTypeBuiltInProfile:
        return GetVHProfileRef(NumberOf(reference), nullptr);
    case kTypeProfileFileSpec:
    case kTypeProfileFileSpecAlt: {
        std::string path;
        if (!Files() || !Files()->PathOfSpec(reference, &path)) ThrowError(kErrProfileNotOpenable);
        return OpenPath(path);
    }
    case kTypeFileListPair:
        return OpenPath(EntryPath(PairOf(reference)));
    case kTypeFileListIndex:
        return OpenPath(EntryPath(TFileListEntryRef{files, IndexOf(reference)}));
    case kTypeToken: {
        const TToken& token = static_cast<const TToken&>(reference);
        bool isFileList = false;
        TFileListEntryRef ref = TokenEntry(token, &isFileList);
        if (isFileList) return OpenPath(EntryPath(ref));
        TValue* part = token.PartCode();
        CObject* object = token.Object();
        // A token that is not on a file list has to name its part by a tag; the object is then
        // asked for the profile embedded in that part.
        if (!object || !part || part->Type() != kTypeTag) ThrowError(kErrWrongTokenKind);
        TValue property;
        const int32_t status = object->HandleGetProp(kPropEmbeddedProfile, &property, part, false);
        if (status < 0) ThrowError(status);
        // The hold keeps the converted value until the return. By then OpenStream has added its
        // own reference to the stream, so releasing the value does not take the stream from the
        // module.
        TValueHold stream(property.Convert(kTStreamClassTag));
        if (!stream) ThrowError(kErrProfileNotOpenable);
        auto* s = static_cast<TStream*>(stream->ObjectPayload());
        if (!s) ThrowError(kErrProfileNotOpenable);
        return OpenStream(s);
    }
    case kTStreamClassTag: {
        auto* s = static_cast<TStream*>(reference.ObjectPayload());
        if (!s) ThrowError(kErrProfileNotOpenable);
        return OpenStream(s);
    }
    // A row is a position in a search's result list, and this method has no way from there to a
    // profile, so it reports the reference as unresolved.
    case kTypeProfileRow:
        ThrowError(kErrUnresolvedReference);
    default:
        ThrowError(kErrProfileNotOpenable);
    }
}

// The tail is the address of the link to fill next: first the caller's empty head, then the next
// field of the newest link. When an exception comes midway, the links made so far hang on the
// caller's chain and are freed there.
void CProfileFinder::AppendProfiles(const TValue& reference, TICCProfileRef** tail) {
    auto append = [&](TColourProfile* profile) {
        *tail = new TICCProfileRef(profile);
        tail = &(*tail)->next;
    };
    auto one = [&](const TValue& element) {
        if (!IsFallback(element)) {
            append(OpenOne(element, nullptr));
            return;
        }
        TValueHold profile(FallbackElement(element, kFallbackProfileElement));
        if (!profile) ThrowError(kErrUnresolvedReference);
        TColourProfile* opened = nullptr;
        try {
            // The profile wanted is tried first. The built-in number is looked at just when this
            // throws, so a record without a number works as long as its profile opens.
            opened = OpenOne(*profile, nullptr);
        } catch (CException* e) {
            TValueHold number(FallbackElement(element, kFallbackNumberElement));
            if (!number) {
                e->Release();
                ThrowError(kErrUnresolvedReference);
            }
            // The first error is finished with before the substitute is opened. If that fails as
            // well, its own error reaches the caller.
            e->Release();
            opened = GetVHProfileRef(NumberOf(*number), nullptr);
        }
        append(opened);
    };
    if (!IsList(reference)) {
        one(reference);
        return;
    }
    const auto& list = static_cast<const TValueList&>(reference);
    const int32_t count = TValueList::CountOf(&list);
    // List elements count from 1. A missing element is passed over, while an element that is
    // itself a list throws, as OpenOne does not take lists.
    for (int32_t i = 1; i <= count; ++i) {
        TValueHold element(list.NthElement(i));
        if (element) one(*element);
    }
}

TICCProfileRef* CProfileFinder::AcquireProfiles(const TValue* reference) {
    TICCProfileRef* chain = nullptr;
    try {
        // A null reference means the default RGB profile, as an empty value does in OpenOne.
        if (!reference)
            chain = new TICCProfileRef(GetVHProfileRef(kProfileDefaultRGB, nullptr));
        else
            AppendProfiles(*reference, &chain);
    } catch (...) {
        // Closes the profiles opened before the failure; for a list whose third element is bad
        // these are the first two.
        delete chain;
        throw;
    }
    if (!chain) ThrowError(kErrProfileNotOpenable); // an empty list names no profile
    return chain;
}

uint32_t CProfileFinder::GetDataColorSpace(const TValue* reference) {
    std::unique_ptr<TICCProfileRef> chain(AcquireProfiles(reference));
    // A chain of several profiles leads from one to the next, so the last one's data colour space
    // is taken as that of the whole reference.
    TICCProfileRef* last = chain.get();
    while (last->next)
        last = last->next;
    uint8_t header[HostColour::kProfileHeaderBytes];
    ReadHeader(last->Handle(), header);
    return Get32(header, kHeaderSpace);
}

// Makes the form of a reference that can be kept with a document: files become indexes in the
// document's file list, and a fallback record is reduced to the profile it wants. What cannot be
// kept becomes an empty value. The list entries taken here are given back by FreePersProfileRef.
TValue* CProfileFinder::MakePersProfileRef(const TValue* reference, CFileList* documentFiles,
                                           TValue* out, const TPFSearchRecord* criteria) {
    TValue result;
    TValueHold inner;
    if (reference && IsFallback(*reference)) {
        // The hold must stay filled to the end, since reference points into it from here on.
        inner = FallbackElement(*reference, kFallbackProfileElement);
        reference = inner;
        if (!reference) {
            out->Set(kTypeEmpty, 0);
            return out;
        }
    }
    if (!reference || reference->IsEmpty()) {
        // No profile is stored as a tag of its own, which keeps it apart from an empty result, the
        // sign of a reference that could not be kept.
        result.Set(kTypeTag, kTagNoProfile);
    } else {
        switch (reference->Type()) {
        case kTypeValueList: {
            TValueList list(false);
            const auto& from = static_cast<const TValueList&>(*reference);
            const int32_t count = TValueList::CountOf(&from);
            for (int32_t i = 1; i <= count; ++i) {
                TValueHold element(from.NthElement(i));
                // An element that is missing or cannot be kept is added as an empty value, so the
                // others keep their positions. The criteria are not applied to elements.
                TValue pers;
                if (element) MakePersProfileRef(element, documentFiles, &pers);
                list.AddElement(&pers, true);
            }
            result.Set(&list, true);
            break;
        }
        case kTypeToken: {
            const TToken& token = static_cast<const TToken&>(*reference);
            TValue* part = token.PartCode();
            bool isFileList = false;
            // Tested before TokenEntry, which would find no file list for a token on another
            // object and so leave the result empty.
            if (part && part->Type() == kTypeTag && part->GetTag() == kTagSystemProfile) {
                result.Set(kTypeTag, kTagSystemProfile);
                break;
            }
            TFileListEntryRef ref;
            try {
                ref = TokenEntry(token, &isFileList);
            } catch (CException* e) {
                e->Release();
                break;
            }
            // The entry belongs to the token's list, and an index has meaning just within its own
            // list. So it is transferred, and the index in the document's list is what gets
            // stored.
            if (isFileList && documentFiles && Files())
                result.Set(kTypeFileListIndex,
                           uintptr_t(Files()->TransferEntry(documentFiles, ref.list, ref.index)));
            break;
        }
        case kTypeTag:
            if (reference->GetTag() == kTagSystemProfile || reference->GetTag() == kTagNoProfile)
                result.Set(kTypeTag, reference->GetTag());
            break;
        case kTypeProfileFileSpec:
        case kTypeProfileFileSpecAlt:
            // The file is judged before CreateEntry, so a refused profile leaves no entry in the
            // document's list. The holder closes it on both ways out.
            if (criteria) {
                std::string path;
                if (!Files() || !Files()->PathOfSpec(*reference, &path))
                    ThrowError(kErrUnresolvedReference);
                TProfileHolder profile(OpenPath(path));
                if (!HeaderAccepted(profile.get(), criteria)) ThrowError(kErrProfileNotAccepted);
            }
            if (documentFiles && Files())
                result.Set(kTypeFileListIndex,
                           uintptr_t(Files()->CreateEntry(documentFiles, *reference)));
            break;
        case kTypeFileListIndex:
            // The index already belongs to the document, so no entry is made. The list is told of
            // the use, as FreePersProfileRef will later call FreeEntry for this index.
            if (documentFiles && Files()) Files()->UseEntry(documentFiles, IndexOf(*reference));
            result.Set(kTypeFileListIndex, uintptr_t(IndexOf(*reference)));
            break;
        case kTypeFileListPair: {
            const TFileListEntryRef ref = PairOf(*reference);
            if (ref.list && documentFiles && Files())
                result.Set(kTypeFileListIndex,
                           uintptr_t(Files()->TransferEntry(documentFiles, ref.list, ref.index)));
            break;
        }
        case kTypeBuiltInProfile:
            // Number 0 names no built-in profile and leaves the result empty.
            if (NumberOf(*reference) != 0) result.Set(kTypeBuiltInProfile, reference->payload);
            break;
        default:
            break;
        }
    }
    // The result is built apart and written last, after the reference has been read in full.
    out->Set(&result, true);
    return out;
}

void CProfileFinder::FreePersProfileRef(TValue* reference, CFileList* documentFiles) {
    if (!reference) return;
    if (reference->Type() == kTypeFileListIndex) {
        if (documentFiles && Files()) Files()->FreeEntry(documentFiles, IndexOf(*reference));
    } else if (IsList(*reference)) {
        auto& list = static_cast<TValueList&>(*reference);
        const int32_t count = TValueList::CountOf(&list);
        for (int32_t i = 1; i <= count; ++i) {
            // Elements of other kinds, such as tags and built-in numbers, take no entry in the
            // file list and need nothing given back.
            TValueHold element(list.NthElement(i));
            if (element && element->Type() == kTypeFileListIndex && documentFiles && Files())
                Files()->FreeEntry(documentFiles, IndexOf(*element));
        }
    }
    // Leaves the value empty, so a second call with it frees nothing twice.
    reference->Set(kTypeEmpty, 0);
}

// Wraps references that depend on a file or on the container, so that AppendProfiles has a
// built-in number to turn to. The value is changed in place and also returned. A value that is
// already a fallback record is not wrapped again.
TValue* CProfileFinder::AddStdFallback(TValue* reference, int32_t number) {
    if (!reference) return reference;
    bool wrap = false;
    switch (reference->Type()) {
    case kTypeToken: {
        CObject* object = static_cast<TToken*>(reference)->Object();
        wrap = object && Files() && Files()->AsFileList(object);
        break;
    }
    case kTypeFileListPair:
        wrap = true;
        break;
    case kTypeBuiltInProfile:
        // Built-in 1 stays as it is, while 300 becomes a record with 300 as the profile and the
        // given number as the substitute.
        wrap = NumberOf(*reference) > kContainerNumberBelow;
        break;
    default:
        break;
    }
    if (!wrap) return reference;
    TRecord record(kTypeProfileFallback, 2);
    TValue fallback(kTypeBuiltInProfile, uintptr_t(uint16_t(number)));
    // The old value has to be in the record before the line below overwrites it with that record.
    record.AddElement(kFallbackProfileElement, reference, true);
    record.AddElement(kFallbackNumberElement, &fallback, true);
    reference->Set(&record, true);
    return reference;
}

// Compares what two references stand for, even when their forms differ. Each bare index is read
// against its own side's file list. The numbers in fallback records play no part in it.
bool CProfileFinder::IsEqual(const TValue* a, CFileList* filesA, const TValue* b,
                             CFileList* filesB) {
    TValueHold innerA, innerB;
    if (a && IsFallback(*a)) {
        innerA = FallbackElement(*a, kFallbackProfileElement);
        if (!innerA) return false;
        a = innerA;
    }
    if (b && IsFallback(*b)) {
        innerB = FallbackElement(*b, kFallbackProfileElement);
        if (!innerB) return false;
        b = innerB;
    }
    const bool listA = a && IsList(*a), listB = b && IsList(*b);
    if (listA || listB) {
        // A value that is no list counts as a list of one, so a list holding a single profile
        // equals that profile given alone.
        const int32_t countA = listA ? TValueList::CountOf(a) : 1;
        const int32_t countB = listB ? TValueList::CountOf(b) : 1;
        if (countA != countB) return false;
        if (listA && listB) {
            for (int32_t i = 1; i <= countA; ++i) {
                // Elements are compared in order, so the same profiles in another order are
                // different. A missing element arrives as null and equals an empty one.
                TValueHold ea(static_cast<const TValueList*>(a)->NthElement(i));
                TValueHold eb(static_cast<const TValueList*>(b)->NthElement(i));
                if (!IsEqual(ea, filesA, eb, filesB)) return false;
            }
            return true;
        }
        if (countA != 1) return false;
        TValueHold single(static_cast<const TValueList*>(listA ? a : b)->NthElement(1));
        return listA ? IsEqual(single, filesA, b, filesB) : IsEqual(a, filesA, single, filesB);
    }
    // Null, an empty value and the no-profile tag stand for the same thing. After these tests both
    // pointers are known to be set and can be used without further checks.
    const bool nullA = !a || a->IsEmpty(), nullB = !b || b->IsEmpty();
    if (nullA && nullB) return true;
    auto isTag = [](const TValue* v, uint32_t tag) {
        return v && v->Type() == kTypeTag && v->GetTag() == tag;
    };
    auto isSystemToken = [](const TValue* v) {
        if (!v || v->Type() != kTypeToken) return false;
        TValue* part = static_cast<const TToken*>(v)->PartCode();
        return part && part->Type() == kTypeTag && part->GetTag() == kTagSystemProfile;
    };
    if ((nullA && isTag(b, kTagNoProfile)) || (nullB && isTag(a, kTagNoProfile))) return true;
    if (nullA || nullB) return false;
    if (a->Type() == b->Type()) return a->Equal(*b);
    // The system profile can be given as a bare tag or as a token with that tag as its part; the
    // two forms are equal.
    if ((isTag(a, kTagSystemProfile) && isSystemToken(b)) ||
        (isTag(b, kTagSystemProfile) && isSystemToken(a)))
        return true;
    // Brings an index, a pair or a file list token to one form, a list and an index. An error from
    // a token is swallowed and means that the value names no entry, since a comparison should
    // answer rather than throw.
    auto entryOf = [](const TValue* v, CFileList* files, TFileListEntryRef* out) {
        try {
            if (v->Type() == kTypeFileListIndex)
                *out = {files, IndexOf(*v)};
            else if (v->Type() == kTypeFileListPair)
                *out = PairOf(*v);
            else if (v->Type() == kTypeToken) {
                bool isFileList = false;
                *out = TokenEntry(static_cast<const TToken&>(*v), &isFileList);
            } else
                return false;
        } catch (CException* e) {
            e->Release();
            return false;
        }
        return out->list != nullptr;
    };
    TFileListEntryRef ra, rb;
    const bool entryA = entryOf(a, filesA, &ra), entryB = entryOf(b, filesB, &rb);
    // The same entry of the same list needs no paths. The paths below are for entries of different
    // lists and for an entry against a file spec.
    if (entryA && entryB && ra.list == rb.list && ra.index == rb.index) return true;
    auto pathOf = [&](const TValue* v, bool isEntry, const TFileListEntryRef& ref,
                      std::string* path) {
        if (!Files()) return false;
        if (isEntry) return Files()->PathOfEntry(ref.list, ref.index, path);
        if (v->Type() == kTypeProfileFileSpec || v->Type() == kTypeProfileFileSpecAlt)
            return Files()->PathOfSpec(*v, path);
        return false;
    };
    std::string pathA, pathB;
    if (!pathOf(a, entryA, ra, &pathA) || !pathOf(b, entryB, rb, &pathB)) return false;
    // The paths are compared as text, with no look at the disk, so this works for files that do
    // not exist.
    return pathA == pathB;
}

// Finds the file behind a reference without opening it. A reference with no file, such as a
// built-in number, is answered with false.
bool CProfileFinder::GetProfileFileSpec(const TValue* reference, CFileList* files, TFileSpec* out,
                                        uint16_t flags) {
    if (!reference || !out || !Files()) return false;
    if (IsFallback(*reference)) {
        TValueHold inner(FallbackElement(*reference, kFallbackProfileElement));
        return inner && GetProfileFileSpec(inner, files, out, flags);
    }
    TFileListEntryRef ref;
    try {
        switch (reference->Type()) {
        case kTypeProfileFileSpec:
        case kTypeProfileFileSpecAlt:
            return Files()->SpecOfValue(*reference, out);
        case kTypeFileListIndex:
            ref = {files, IndexOf(*reference)};
            break;
        case kTypeFileListPair:
            ref = PairOf(*reference);
            break;
        case kTypeToken: {
            bool isFileList = false;
            ref = TokenEntry(static_cast<const TToken&>(*reference), &isFileList);
            break;
        }
        default:
            return false;
        }
    } catch (CException* e) {
        // A token or pair that names no entry names no file.
        e->Release();
        return false;
    }
    // The list is null for an empty pair and for a token on some other object; both end as false.
    return ref.list && Files()->SpecOfEntry(ref.list, ref.index, flags, out);
}

bool CProfileFinder::GetProfileFileSpec(uint32_t, TFileSpec*) {
    return false;
}

// Reports the state of a reference as a code, so a missing or unreadable file is an answer and not
// an exception. A file list reference without a list, or a file spec without a path, still throws.
// For a fallback record the wanted profile is judged and the number is ignored.
int32_t CProfileFinder::ValidateProfile(const TValue& reference, CFileList* files,
                                        const TPFSearchRecord* criteria) {
    if (IsFallback(reference)) {
        TValueHold inner(FallbackElement(reference, kFallbackProfileElement));
        return inner ? ValidateProfile(*inner, files, criteria) : kProfileInvalid;
    }
    // An empty reference is valid because OpenOne opens the default RGB profile for it.
    if (reference.IsEmpty()) return kProfileValid;
    auto validateFile = [criteria](const std::string& path) {
        TProfileHolder profile;
        try {
            profile.reset(OpenPath(path));
        } catch (CException* e) {
            e->Release();
            return kProfileFileUnreadable;
        }
        uint8_t header[HostColour::kProfileHeaderBytes];
        ReadHeader(profile.get(), header);
        // Tested apart from HeaderAccepted, which answers false both for an old version and for a
        // mismatch. This way the first gives kProfileInvalid and the second kProfileNotMatching.
        if (Get32(header, kHeaderVersion) < kLowestICCVersion) return kProfileInvalid;
        if (criteria && !HeaderAccepted(profile.get(), criteria)) return kProfileNotMatching;
        return kProfileValid;
    };
    auto validateEntry = [&](const TFileListEntryRef& ref) {
        if (!ref.list) ThrowError(kErrUnresolvedReference);
        std::string path;
        if (!Files() || !Files()->PathOfEntry(ref.list, ref.index, &path))
            return kProfileFileMissing;
        return validateFile(path);
    };
    switch (reference.Type()) {
    case kTypeBuiltInProfile: {
        const int16_t n = NumberOf(reference);
        if (n >= 1 && n <= kProfileLastStandard) return kProfileValid;
        // For numbers above 256 the answer depends on whether the container has entries; the
        // number itself is not looked up.
        if (n > kContainerNumberBelow)
            return ProfileContainerEntryCount() > 0 ? kProfileValid : kProfileContainerMissing;
        return kProfileInvalid;
    }
    case kTypeFileListIndex:
        return validateEntry(TFileListEntryRef{files, IndexOf(reference)});
    case kTypeFileListPair:
        return validateEntry(PairOf(reference));
    case kTypeProfileFileSpec:
    case kTypeProfileFileSpecAlt: {
        std::string path;
        if (!Files() || !Files()->PathOfSpec(reference, &path)) ThrowError(kErrUnresolvedReference);
        std::error_code error;
        // Checked before opening, so that a file that is gone and a file that does not open get
        // different codes.
        if (!std::filesystem::exists(path, error)) return kProfileFileMissing;
        return validateFile(path);
    }
    case kTypeToken: {
        const TToken& token = static_cast<const TToken&>(reference);
        CObject* object = token.Object();
        TValue* part = token.PartCode();
        CFileList* list = object && Files() ? Files()->AsFileList(object) : nullptr;
        // For a token on another object a tag as its part is enough; the embedded profile is not
        // opened.
        if (!list) return part && part->Type() == kTypeTag ? kProfileValid : kProfileInvalid;
        if (!part || part->Type() != kTypeFileListIndex) return kProfileInvalid;
        return validateEntry(TFileListEntryRef{list, IndexOf(*part)});
    }
    default:
        return kProfileInvalid;
    }
}

// Writes the name into the given string, or into a new one when that is null, and returns it. For
// a type it does not know it returns what it was given, which may be null.
CStr* CProfileFinder::GetProfileName(const TValue* reference, bool unused, CStr* into) {
    auto answer = [&](const std::u16string& text) {
        if (!into) into = new CStr(u"");
        *into = text.c_str();
        return into;
    };
    if (!gGestaltColorSync || !reference) return answer(u"");
    if (IsFallback(*reference)) {
        TValueHold inner(FallbackElement(*reference, kFallbackProfileElement));
        return inner ? GetProfileName(inner, unused, into) : answer(u"");
    }
    if (reference->IsEmpty()) return answer(u"");
    switch (reference->Type()) {
    case kTypeToken: {
        const TToken& token = static_cast<const TToken&>(*reference);
        bool isFileList = false;
        TFileListEntryRef ref = TokenEntry(token, &isFileList);
        if (!isFileList) ThrowError(kErrWrongTokenKind);
        // Files() needs no test here, since TokenEntry sets isFileList only when that object is
        // there.
        return answer(Files()->EntryName(ref.list, ref.index));
    }
    case kTypeFileListPair: {
        const TFileListEntryRef ref = PairOf(*reference);
        if (!ref.list || !Files()) ThrowError(kErrUnresolvedReference);
        return answer(Files()->EntryName(ref.list, ref.index));
    }
    case kTypeProfileFileSpec:
    case kTypeProfileFileSpecAlt: {
        std::string path;
        if (!Files() || !Files()->PathOfSpec(*reference, &path)) return answer(u"");
        const std::string name = std::filesystem::path(path).filename().string();
        if (!into) into = new CStr(u"");
        // The file name, extension included, is taken as UTF-8 bytes.
        into->Set(name.data(), static_cast<int32_t>(name.size()), kStrEncodingUTF8);
        return into;
    }
    case kTypeBuiltInProfile: {
        const int16_t n = NumberOf(*reference);
        // Maps built-in 1, 4 and 5 to strings 1, 2 and 3 of the list. For 4 the index is 2; for 2
        // it is 0, and the name comes out empty further down.
        const int32_t index = n == 1 ? 1 : n == 4 ? 2 : n == 5 ? 3 : 0;
        if (index) {
            if (!into) into = new CStr(u"");
            ResGetString(kProfileNamesList, index, into, nullptr);
            return into;
        }
        if (n >= 1 && n <= 255) return answer(u"");
        // For 256, zero and negative numbers nothing is found, because the directory reader keeps
        // only numbers above 256. The name is then empty.
        const TVHProfileHeader* entry = ContainerEntry(n);
        return answer(entry ? entry->name : u"");
    }
    default:
        return into;
    }
}

// ---- searches ----

bool SameSearch(const TPFSearchRecord& a, const TPFSearchRecord& b) {
    // Fields whose bit is not in the mask are not compared, so they may hold anything. With equal
    // masks, two searches by data space match whatever their class fields say.
    const uint32_t mask = a.searchMask;
    if (mask != b.searchMask) return false;
    auto differs = [mask](uint32_t bit, uint32_t x, uint32_t y) { return (mask & bit) && x != y; };
    return !differs(kSearchCMMType, a.cmmType, b.cmmType) &&
           !differs(kSearchClass, a.profileClass, b.profileClass) &&
           !differs(kSearchDataSpace, a.dataColorSpace, b.dataColorSpace) &&
           !differs(kSearchConnectionSpace, a.connectionSpace, b.connectionSpace) &&
           !differs(kSearchManufacturer, a.manufacturer, b.manufacturer) &&
           !differs(kSearchModel, a.model, b.model) &&
           !differs(kSearchAttributes, a.attributes[0], b.attributes[0]) &&
           !differs(kSearchAttributes, a.attributes[1], b.attributes[1]) &&
           !differs(kSearchFlags, a.profileFlags, b.profileFlags);
}

// Judges an entry by what the directory says, so a list can be made without opening a profile.
// Class and data space are the criteria used.
bool CProfileFinder::DoesVHResourceMatch(const TVHProfileHeader* entry,
                                         const TPFSearchRecord& criteria) {
    if (!entry) return false;
    if ((criteria.searchMask & kSearchClass) && entry->profileClass != criteria.profileClass)
        return false;
    if ((criteria.searchMask & kSearchDataSpace) && entry->dataSpace != criteria.dataColorSpace)
        return false;
    return true;
}

bool CProfileFinder::DoesProfileMatch(const TValue& reference, const TPFSearchRecord& criteria) {
    const TValue* one = &reference;
    TValueHold inner;
    if (IsFallback(reference)) {
        inner = FallbackElement(reference, kFallbackProfileElement);
        if (!inner) ThrowError(kErrUnresolvedReference);
        one = inner;
    }
    TProfileHolder profile(OpenOne(*one, nullptr));
    uint8_t header[HostColour::kProfileHeaderBytes];
    ReadHeader(profile.get(), header);
    // A profile older than 2.0 throws, while one that just differs from the criteria gives false.
    // The fallback number is not tried when the wanted profile does not open.
    if (Get32(header, kHeaderVersion) < kLowestICCVersion) ThrowError(kErrProfileNotAccepted);
    return HeaderAccepted(profile.get(), &criteria);
}

namespace {

// The rows of a profile list: a positive row is a container number, a negative one a row of
// the search whose id the list keeps as its reference constant.
bool ProfileListFilter(TListFilterData* data) {
    if (data->code != kFilterGetElementProperty || !data->value) return false;
    auto* rows = static_cast<CList32*>(data->list);
    // Rows count from 1. False tells the list that the filter has no answer for this question.
    if (data->index < 1 || data->index > rows->Count()) return false;
    const int32_t row = rows->At(data->index);
    if (data->tag == kProfileRowReference) {
        if (row >= 0)
            data->value->Set(kTypeBuiltInProfile, static_cast<uint16_t>(row));
        else
            data->value->Set(kTypeProfileRow, (static_cast<uint32_t>(rows->RefCon()) << 16) |
                                                  (static_cast<uint32_t>(-row) & 0xFFFF));
        data->result = 0;
        return true;
    }
    if (data->tag == kProfileRowName) {
        // The name is looked up by number when asked for, as the list stores numbers alone. For a
        // negative row, or a number the container no longer has, the filter gives no answer.
        const TVHProfileHeader* entry = row > 0 ? ContainerEntry(row) : nullptr;
        if (!entry) return false;
        auto* name = new CStr(entry->name.c_str());
        data->value->Set(name, kTypeCStr);
        name->Release();
        data->result = 0;
        return true;
    }
    return false;
}

} // namespace

CList* CProfileFinder::AcquireProfileList(const TPFSearchRecord& criteria) {
    // Equal searches share one list, so a change a caller made to it would be seen by the others.
    // The container's entries are read when a search is first made, not on a repeated one.
    for (TSearch* search = searches; search; search = search->next)
        if (SameSearch(search->criteria, criteria)) {
            search->rows->AddRef();
            return search->rows;
        }
    TempRef<CList32> rows(new CList32(this, 0, 0, 0, kTypeInt32));
    // Kept to 16 bits because the filter shifts it into the upper half of a 32-bit row reference.
    const auto id = static_cast<uint16_t>(lastSearchId + 1);
    rows->SetRefCon(id);
    rows->SetFilter(&ProfileListFilter);
    for (const TVHProfileHeader& entry : ContainerEntries())
        if (DoesVHResourceMatch(&entry, criteria))
            rows->InsertBefore(rows->Count() + 1, entry.number, true);
    // The cache entry stores the list's bare pointer, so the reference added next is what keeps
    // the list alive once the TempRef has given up its own.
    auto* search = new TSearch{criteria, searches, rows.Get(), id};
    rows->AddRef(); // the cache's
    searches = search;
    lastSearchId = id;
    rows->AddRef(); // the caller's
    return rows.Get();
}

bool CProfileFinder::IsEqual(uint32_t number, const TValue* reference) {
    if (!reference || reference->Type() != kTypeProfileRow) return false;
    // The whole 32 bits are compared, so the search's id has to agree as well as the row.
    return static_cast<uint32_t>(reference->payload) == number;
}

namespace {

// Profile rows are compared by their number, with each other and with a built-in number.
uint32_t ProfileRowTypeManager(int32_t operation, void* block) {
    // Equality is the one operation handled here; the others go to the default manager for small
    // values.
    if (operation != kOpEqual) return DefaultSmallTypeManager(operation, block);
    auto* b = static_cast<TCompareBlock*>(block);
    const uint32_t type = b->second->typeId;
    if (type == kTypeProfileRow || type == kTypeBuiltInProfile) {
        // A row is compared with its id, a built-in number with 16 bits alone. So 0x00030002
        // equals the same row but not built-in 2.
        const uint32_t number = type == kTypeProfileRow
                                    ? static_cast<uint32_t>(b->second->payload)
                                    : static_cast<uint32_t>(b->second->payload & 0xFFFF);
        b->result = static_cast<uint32_t>(b->first->payload) == number;
        return kManagerHandled;
    }
    // A value of another type is unequal, and this counts as handled, so no further comparison is
    // asked for.
    b->result = 0;
    return kManagerHandled;
}

TTypeRegistrator sProfileRowType(kTypeProfileRow, &ProfileRowTypeManager);

} // namespace

CProfileFinder* AcquireProfileFinder() {
    // The program keeps its finder to its end: this first reference is never given back.
    if (!sProfileFinder) sProfileFinder = new CProfileFinder;
    // This reference is the caller's to release; giving it back does not destroy the finder,
    // because the program's own one remains.
    sProfileFinder->AddRef();
    return sProfileFinder;
}

namespace {
// The application hands out the finder made here.
const struct TProfileFinderInstaller {
    // Runs while the program's static objects are set up, so the application can ask for the
    // finder without knowing this code.
    TProfileFinderInstaller() { SetProfileFinderSource(&AcquireProfileFinder); }
} sProfileFinderInstaller;
} // namespace

// ---- the documents' lists of installed profiles ----

namespace {

// The installed profiles of the data colour space, as the program's profile finder lists them.
CList* InstalledProfilesOf(uint32_t colorSpace) {
    // Without an application or a finder there is no list, and the caller gets null.
    if (!gApplication) return nullptr;
    TempRef<CProfileFinder> finder(gApplication->AcquireProfileFinder());
    if (!finder) return nullptr;
    TPFSearchRecord criteria;
    criteria.dataColorSpace = colorSpace;
    criteria.searchMask = kSearchDataSpace;
    // The caller must release the list. The finder is let go on return but lives on through the
    // program's reference, and so does its cache with this list.
    return finder->AcquireProfileList(criteria);
}

struct TInstalledProfilesInstaller {
    TInstalledProfilesInstaller() { CMivoDocument::SetProfileListSource(&InstalledProfilesOf); }
} sInstalledProfilesInstaller;

} // namespace
