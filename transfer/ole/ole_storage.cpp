/*
 * Puts the OLE storage calls and the program's own storage and stream objects on top of the host's
 * compound files. A call travels from COleStorage or COleStream through IStorage or IStream to
 * TCompoundStorage and TCompoundStream, and from there to HostCompound. Failures come back the
 * other way: a TResult becomes an HRESULT in ResultOf, and the program objects turn that into an
 * exception, a null or a short count. References keep the chain alive: a COleStream holds its
 * COleStorage, which holds the manager. A stream's bytes can be reached until Close, which gives
 * up the IStream.
 */
#include "transfer/ole/ole_storage.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "host/compound_files/compound_file.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_automation.h"
#include "transfer/ole/ole_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// The second tag is that of the base class, CObject here and TStream on the next line, matching
// the declarations in ole_storage.h.
TClass COleStorage::sClass(kCOleStorageClassTag, kCObjectClassTag, 0, &COleStorage::RegisterClass);
TClass COleStream::sClass(kCOleStreamClassTag, kTStreamClassTag, 0, &COleStream::RegisterClass);

namespace {

using HostCompound::TResult;

// The callers further up decide by these codes. A kSharingViolation, for instance, becomes
// kSTGEShareViolation here, and OpenOleStorage turns that into kFileSpecSharingViolation. A code
// changed here therefore has to be changed in their switches too.
HRESULT ResultOf(TResult r) {
    switch (r) {
    case TResult::kOk:
        return kSOK;
    case TResult::kNotFound:
        return kSTGEFileNotFound;
    case TResult::kAccessDenied:
        return kSTGEAccessDenied;
    case TResult::kTooManyOpenFiles:
        return kSTGETooManyOpenFiles;
    case TResult::kOutOfMemory:
        return kSTGEInsufficientMemory;
    case TResult::kSharingViolation:
        return kSTGEShareViolation;
    // OLE answers that a file which is no compound file exists already (as something else).
    case TResult::kNotCompoundFile:
        return kSTGEFileAlreadyExists;
    case TResult::kDamaged:
        return kSTGEDocFileCorrupt;
    case TResult::kInvalidName:
        return kSTGEInvalidName;
    case TResult::kMediumFull:
        return kSTGEMediumFull;
    case TResult::kReverted:
        return kSTGEReverted;
    }
    // Reached only by a value that none of the cases names.
    return kEFail;
}

// A std::u16string must not be built from a null pointer, so a null name becomes an empty one and
// the host decides what to answer to it.
std::u16string NameOf(const char16_t* name) {
    return name ? std::u16string(name) : std::u16string();
}

// The path must not be null; both callers have refused null and empty paths before. CStr::Create
// is given a length in bytes, hence the doubling: a path of 12 UTF-16 units is passed as 24.
std::string PathOf(const char16_t* path) {
    std::u16string wide(path);
    TempRef<CStr> text(
        CStr::Create(wide.data(), static_cast<int32_t>(wide.size() * 2), kStrEncodingUTF16));
    return text->ToUTF8();
}

// An IStream over one host stream. The host calls take an explicit offset, so the current position
// that OLE expects lives in this object, and two objects over the same host stream move
// independently.
class TCompoundStream final : public TOleObject<IStream> {
public:
    explicit TCompoundStream(std::shared_ptr<HostCompound::TStream> stream)
        : TOleObject(IID_IStream, &IID_ISequentialStream), stream(std::move(stream)) {}

    HRESULT Read(void* buffer, uint32_t n, uint32_t* read) override {
        size_t done = 0;
        const TResult r = stream->Read(position, buffer, n, &done);
        // The position follows the bytes really delivered, even when the host also reports a
        // failure. If 10 are asked and 5 come, it advances by 5 and the caller reads 5 in its
        // count.
        position += done;
        if (read) *read = static_cast<uint32_t>(done);
        return ResultOf(r);
    }
    HRESULT Write(const void* buffer, uint32_t n, uint32_t* written) override {
        // The count is zeroed first, so a failed write reports nothing written and leaves the
        // position where it was.
        if (written) *written = 0;
        const TResult r = stream->Write(position, buffer, n);
        if (r != TResult::kOk) return ResultOf(r);
        position += n;
        if (written) *written = n;
        return kSOK;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override {
        int64_t base = 0;
        if (origin == kStreamSeekCur) {
            base = static_cast<int64_t>(position);
        } else if (origin == kStreamSeekEnd) {
            base = static_cast<int64_t>(stream->Size());
        } else if (origin != kStreamSeekSet) {
            return kSTGEInvalidFunction;
        }
        // The sum is signed so that a move before the start can be recognised. From position 10 a
        // move of -4 gives 6; a move of -11 gives -1, which is refused with the position
        // unchanged. A place past the end is accepted here.
        const int64_t at = base + move;
        if (at < 0) return kSTGEInvalidFunction;
        position = static_cast<uint64_t>(at);
        if (newPosition) *newPosition = position;
        return kSOK;
    }
    HRESULT SetSize(uint64_t size) override { return ResultOf(stream->SetSize(size)); }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return kENotImpl; }
    HRESULT Commit(uint32_t) override { return kSOK; }
    HRESULT Revert() override { return kSOK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return kENotImpl; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return kENotImpl; }
    HRESULT Stat(STATSTG* record, uint32_t) override {
        if (!record) return kSTGEInvalidPointer;
        // Clearing the whole record also leaves its name pointer null, so the caller gets no name
        // that it would have to free. The flag argument is not looked at for that reason.
        std::memset(record, 0, sizeof(STATSTG));
        record->type = kSTGTYStream;
        record->cbSize = stream->Size();
        record->grfMode = stream->Writable() ? kSTGMReadWrite : kSTGMRead;
        return kSOK;
    }
    HRESULT Clone(IStream**) override { return kENotImpl; }

private:
    // Shared ownership: the host stream lives at least as long as this object, whatever becomes of
    // the storage object that opened it.
    std::shared_ptr<HostCompound::TStream> stream;
    uint64_t position = 0;
};

// An IStorage over one host storage. Its create and open methods share one course: refuse a null
// out pointer, clear the result, ask the host, then wrap what the host made in a new COM object.
// The caller owns that object and has to release it.
class TCompoundStorage final : public TOleObject<IStorage> {
public:
    explicit TCompoundStorage(std::shared_ptr<HostCompound::TStorage> storage)
        : TOleObject(IID_IStorage), storage(std::move(storage)) {}

    // The mode and the reserved words are ignored, here and in the three methods that follow; only
    // the name reaches the host.
    HRESULT CreateStream(const char16_t* name, uint32_t, uint32_t, uint32_t,
                         IStream** out) override {
        // The result is cleared before the host is asked, so after a failure the caller finds null
        // and not an old pointer.
        if (!out) return kSTGEInvalidPointer;
        *out = nullptr;
        std::shared_ptr<HostCompound::TStream> made;
        const TResult r = storage->CreateStream(NameOf(name), &made);
        if (r != TResult::kOk) return ResultOf(r);
        return Wrap(std::move(made), out);
    }
    HRESULT OpenStream(const char16_t* name, void*, uint32_t, uint32_t, IStream** out) override {
        if (!out) return kSTGEInvalidPointer;
        *out = nullptr;
        std::shared_ptr<HostCompound::TStream> opened;
        const TResult r = storage->OpenStream(NameOf(name), &opened);
        if (r != TResult::kOk) return ResultOf(r);
        return Wrap(std::move(opened), out);
    }
    HRESULT CreateStorage(const char16_t* name, uint32_t, uint32_t, uint32_t,
                          IStorage** out) override {
        if (!out) return kSTGEInvalidPointer;
        *out = nullptr;
        std::shared_ptr<HostCompound::TStorage> made;
        const TResult r = storage->CreateStorage(NameOf(name), &made);
        if (r != TResult::kOk) return ResultOf(r);
        return Wrap(std::move(made), out);
    }
    HRESULT OpenStorage(const char16_t* name, IStorage*, uint32_t, char16_t**, uint32_t,
                        IStorage** out) override {
        if (!out) return kSTGEInvalidPointer;
        *out = nullptr;
        std::shared_ptr<HostCompound::TStorage> opened;
        const TResult r = storage->OpenStorage(NameOf(name), &opened);
        if (r != TResult::kOk) return ResultOf(r);
        return Wrap(std::move(opened), out);
    }
    HRESULT CopyTo(uint32_t excludeCount, const TGUID*, char16_t** exclude,
                   IStorage* target) override {
        if (excludeCount != 0 || exclude) return kENotImpl; // nothing here excludes elements
        // The copy runs between two host storages, so the target must be one of this class.
        // Another implementation of IStorage, or a null target, makes the cast answer null and is
        // refused.
        auto* to = dynamic_cast<TCompoundStorage*>(target);
        if (!to) return kSTGEInvalidParameter;
        return ResultOf(storage->CopyTo(*to->storage));
    }
    HRESULT MoveElementTo(const char16_t*, IStorage*, const char16_t*, uint32_t) override {
        return kENotImpl;
    }
    HRESULT Commit(uint32_t) override { return kSOK; } // direct mode: nothing to commit
    HRESULT Revert() override { return kSOK; }
    HRESULT EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG**) override { return kENotImpl; }
    HRESULT DestroyElement(const char16_t*) override { return kENotImpl; }
    HRESULT RenameElement(const char16_t*, const char16_t*) override { return kENotImpl; }
    HRESULT SetElementTimes(const char16_t*, const FILETIME*, const FILETIME*,
                            const FILETIME*) override {
        return kSOK;
    }
    HRESULT SetClass(const TGUID& classId) override {
        HostCompound::TClassId id{};
        // The class id is copied as it lies in memory, with no reordering of its parts. Stat
        // copies it back the same way, so both places have to keep the same layout.
        std::memcpy(id.data(), &classId, id.size());
        return ResultOf(storage->SetClassId(id));
    }
    HRESULT SetStateBits(uint32_t, uint32_t) override { return kSOK; }
    HRESULT Stat(STATSTG* record, uint32_t) override {
        if (!record) return kSTGEInvalidPointer;
        std::memset(record, 0, sizeof(STATSTG));
        record->type = 1; // a storage
        const HostCompound::TClassId id = storage->ClassId();
        std::memcpy(&record->clsid, id.data(), id.size());
        record->grfMode = storage->Writable() ? kSTGMReadWrite : kSTGMRead;
        return kSOK;
    }

private:
    // Allocation uses the nothrow form because these methods report by HRESULT: running out of
    // memory for the wrapper becomes a code, not a C++ exception passing through a COM call.
    static HRESULT Wrap(std::shared_ptr<HostCompound::TStream> s, IStream** out) {
        *out = new (std::nothrow) TCompoundStream(std::move(s));
        return *out ? kSOK : kSTGEInsufficientMemory;
    }
    static HRESULT Wrap(std::shared_ptr<HostCompound::TStorage> s, IStorage** out) {
        *out = new (std::nothrow) TCompoundStorage(std::move(s));
        return *out ? kSOK : kSTGEInsufficientMemory;
    }

    std::shared_ptr<HostCompound::TStorage> storage;
};

// The common end of the three functions that open a root. On a failed result it leaves out
// untouched and relies on the caller having cleared it.
HRESULT WrapRoot(TResult r, std::shared_ptr<HostCompound::TStorage> root, IStorage** out) {
    if (r != TResult::kOk) return ResultOf(r);
    *out = new (std::nothrow) TCompoundStorage(std::move(root));
    return *out ? kSOK : kSTGEInsufficientMemory;
}

// The failures of opening an element: an absent one is answered with null.
void ThrowElementFailure(HRESULT r) {
    // These two have program errors of their own; everything else goes on as its HRESULT. A
    // kSTGEFileNotFound gets here only from OpenOleStream with create true, since the other
    // callers have answered it with null.
    if (r == kSTGETooManyOpenFiles) ThrowError(kFileSpecTooManyOpenFiles);
    if (r == kSTGEInsufficientMemory) ThrowMemoryException();
    ThrowHRESULT(r);
}

} // namespace

HRESULT StgOpenStorage(const char16_t* path, IStorage*, uint32_t, char16_t**, uint32_t,
                       IStorage** storage) {
    if (!storage) return kSTGEInvalidPointer;
    *storage = nullptr;
    // Tested before PathOf, which cannot take a null pointer.
    if (!path || !*path) return kSTGEInvalidName;
    std::shared_ptr<HostCompound::TStorage> root;
    // The host call stands in a statement of its own so that root is filled before it is moved
    // into WrapRoot.
    const TResult r = HostCompound::OpenFile(PathOf(path), &root);
    return WrapRoot(r, std::move(root), storage);
}

HRESULT StgCreateDocfile(const char16_t* path, uint32_t, uint32_t, IStorage** storage) {
    if (!storage) return kSTGEInvalidPointer;
    *storage = nullptr;
    if (!path || !*path) return kSTGEInvalidName;
    std::shared_ptr<HostCompound::TStorage> root;
    const TResult r = HostCompound::CreateFile(PathOf(path), &root);
    return WrapRoot(r, std::move(root), storage);
}

// No path is involved, so there is no name to check; whatever OpenBytes finds wrong with the
// contents comes back through WrapRoot as an HRESULT.
HRESULT StgOpenStorageOnBytes(const uint8_t* bytes, size_t size, IStorage** storage) {
    if (!storage) return kSTGEInvalidPointer;
    *storage = nullptr;
    std::shared_ptr<HostCompound::TStorage> root;
    const TResult r = HostCompound::OpenBytes(bytes, size, &root);
    return WrapRoot(r, std::move(root), storage);
}

// ---- the manager's compound files ----

COleStorage* COleMgr::OpenOleStorage(const TFileSpec& file) {
    // An absent file is reported before OLE is asked. The kSTGEFileNotFound case below gives the
    // same error, which covers a file that disappears between this test and the opening.
    if (!file.Exists()) ThrowError(kFileSpecNotFound);
    CStr path;
    file.Path(&path);
    const std::u16string wide = path.ToUTF16();
    IStorage* storage = nullptr;
    const HRESULT r = StgOpenStorage(wide.c_str(), nullptr, kOleOpenFileMode, nullptr, 0, &storage);
    if (Failed(r)) {
        // The cases need no break because each of them ends by throwing. One that returned would
        // fall into the next case.
        switch (r) {
        case kSTGEFileNotFound:
            ThrowError(kFileSpecNotFound);
        case kSTGETooManyOpenFiles:
            ThrowError(kFileSpecTooManyOpenFiles);
        case kSTGEAccessDenied:
            ThrowError(kFileSpecAccessDenied);
        case kSTGEInsufficientMemory:
            ThrowMemoryException();
        case kSTGEShareViolation:
            ThrowError(kFileSpecSharingViolation);
        default:
            ThrowHRESULT(r);
        }
    }
    // StgOpenStorage hands over one reference and the COleStorage constructor adds its own. This
    // guard drops the first on the way out, so the new object is left as the holder, and the
    // storage is also released if making that object throws.
    struct TRelease {
        IStorage* s;
        ~TRelease() { s->Release(); }
    } releaseAtEnd{storage};
    return new COleStorage(this, storage);
}

COleStorage* COleMgr::CreateOleStorage(const TFileSpec& file) {
    CStr path;
    file.Path(&path);
    const std::u16string wide = path.ToUTF16();
    // There is no Exists test here, as the file is about to be made. An empty path is reported as
    // a bad parameter before StgCreateDocfile could answer it with kSTGEInvalidName.
    if (wide.empty()) ThrowError(kStatusBadParameter);
    IStorage* storage = nullptr;
    const HRESULT r = StgCreateDocfile(wide.c_str(), kOleCreateFileMode, 0, &storage);
    if (Failed(r)) {
        switch (r) {
        case kSTGETooManyOpenFiles:
            ThrowError(kFileSpecTooManyOpenFiles);
        case kSTGEAccessDenied:
            ThrowError(kFileSpecAccessDenied);
        case kSTGEInsufficientMemory:
            ThrowMemoryException();
        case kSTGEShareViolation:
            ThrowError(kFileSpecSharingViolation);
        case kSTGELockViolation:
            ThrowError(kFileSpecLockViolation);
        default:
            ThrowHRESULT(r);
        }
    }
    struct TRelease {
        IStorage* s;
        ~TRelease() { s->Release(); }
    } releaseAtEnd{storage};
    return new COleStorage(this, storage);
}

// ---- COleStorage ----

COleStorage::COleStorage(COleMgr* manager, IStorage* storage) : storage(storage), manager(manager) {
    // Thrown before any reference is taken. The destructor does not run for an object whose
    // constructor threw, so a reference taken earlier would be lost. The manager, unlike the
    // storage, may be null.
    if (!storage) ThrowError(kStatusMissing);
    storage->AddRef();
    if (manager) manager->AddRef();
}

COleStorage::~COleStorage() {
    // No null test is needed for the storage, because the constructor refuses a null one.
    storage->Release();
    if (manager) manager->Release();
}

COleStorage* COleStorage::OpenSubStorage(const CStr& name) {
    const std::u16string wide = name.ToUTF16();
    IStorage* opened = nullptr;
    const HRESULT r =
        storage->OpenStorage(wide.c_str(), nullptr, kOleOpenElementMode, nullptr, 0, &opened);
    // Absence is an ordinary answer for a caller that looks whether an element is there, so it
    // must be sorted out before the general failure test, which would throw.
    if (r == kSTGEFileNotFound) return nullptr;
    if (Failed(r)) ThrowElementFailure(r);
    struct TRelease {
        IStorage* s;
        ~TRelease() { s->Release(); }
    } releaseAtEnd{opened};
    // The new object references the manager and its own IStorage, not this COleStorage, which may
    // therefore be released first.
    return new COleStorage(manager, opened);
}

COleStream* COleStorage::OpenOleStream(const CStr& name, bool create) {
    const std::u16string wide = name.ToUTF16();
    IStream* opened = nullptr;
    const HRESULT r =
        create ? storage->CreateStream(wide.c_str(), kOleCreateElementMode, 0, 0, &opened)
               : storage->OpenStream(wide.c_str(), nullptr, kOleOpenElementMode, 0, &opened);
    // Null means "no such stream" only when reading. With create true the caller counts on getting
    // a stream, so the same code is thrown.
    if (r == kSTGEFileNotFound && !create) return nullptr;
    if (Failed(r)) ThrowElementFailure(r);
    struct TRelease {
        IStream* s;
        ~TRelease() { s->Release(); }
    } releaseAtEnd{opened};
    // The create flag also serves as the writable flag: an opened stream is for reading, a newly
    // made one may be written and may grow.
    return new COleStream(this, opened, create);
}

// ---- COleStream ----

COleStream::COleStream(COleStorage* storage, IStream* stream, bool writable)
    : storage(storage), stream(stream) {
    // As in COleStorage, the null test comes before the first AddRef. The storage may be null.
    if (!stream) ThrowError(kStatusMissing);
    stream->AddRef();
    if (storage) storage->AddRef();
    // Added to the flags that TStream's constructor has set, so they must be or-ed in and not
    // assigned.
    if (writable) flags |= kStreamWritable | kStreamMayGrow;
}

COleStream::~COleStream() {
    // An exception that left a destructor would end the program, so a failure while closing is
    // dropped here and its exception object released. A caller that has to learn of it must call
    // Close itself first.
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    if (stream) stream->Release();
    stream = nullptr;
    if (storage) storage->Release();
}

void COleStream::Close() {
    // Makes a second Close harmless, including the one from the destructor after an explicit
    // Close.
    if (!stream) return;
    // The guard holds a reference to the member itself, so it both releases the stream and sets
    // the member to null, even if TStream::Close throws. It acts after TStream::Close, which can
    // thus still reach the BS methods with a live stream. The reference to the storage stays until
    // the destructor.
    struct TForget {
        IStream*& s;
        ~TForget() {
            s->Release();
            s = nullptr;
        }
    } forgetAtEnd{stream};
    TStream::Close();
}

int32_t COleStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (!stream || count <= 0) return 0;
    // The caller gives an absolute position on each call, so the IStream's own position is set
    // every time. A seek that is refused, such as one to -1, reads as 0 bytes.
    if (Failed(stream->Seek(position, kStreamSeekSet, nullptr))) return 0;
    uint32_t read = 0;
    const HRESULT r = stream->Read(destination, static_cast<uint32_t>(count), &read);
    // Bytes that arrived before a failure are still delivered; the failure is thrown only if there
    // were none. With 5 bytes read and an error the answer is 5.
    if (Failed(r) && read == 0) ThrowHRESULT(r);
    return static_cast<int32_t>(read);
}

void COleStream::BSWrite(int32_t count, int32_t position, const void* source) {
    if (!stream || count <= 0) return;
    // There is no count to return, so unlike in BSRead a refused seek is not passed over in
    // silence but goes to CheckHRESULT, as does the write.
    CheckHRESULT(stream->Seek(position, kStreamSeekSet, nullptr));
    CheckHRESULT(stream->Write(source, static_cast<uint32_t>(count), nullptr));
}

int32_t COleStream::BSEoF() {
    // A closed stream has length 0, in keeping with BSRead, which then delivers nothing.
    if (!stream) return 0;
    STATSTG record;
    if (Failed(stream->Stat(&record, 1))) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(record.cbSize));
}

void COleStream::BSSetEoF(int32_t length) {
    if (!stream) return;
    CheckHRESULT(stream->SetSize(static_cast<uint64_t>(static_cast<uint32_t>(length))));
}
