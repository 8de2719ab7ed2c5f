/*
 * Carries data between the program's scrap and the OLE clipboard, and reads foreign data objects
 * into items. A table built from resources pairs clipboard formats with tags; it decides which
 * offers of a foreign object are accepted, and the lookups find nothing until SetUpScrap has built
 * it. The field clipboardObject holds the state that the clipboard methods share: null, the
 * Marker() value for a change that came from the clipboard, or our own data object. SetScrap puts
 * such an object there and hooks the clipboard owner's window, so that the object's references are
 * given up when the clipboard is emptied. CleanUpScrap undoes SetUpScrap.
 */
#include "transfer/ole/ole_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/window/window_calls.h"
#include "host/messages/message_numbers.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/hooks/scrap_service.h"
#include "transfer/ole/data_object.h"
#include "transfer/ole/ole_automation.h"
#include "transfer/ole/ole_clipboard.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

TClass COleMgr::sClass(kCOleMgrClassTag, kCObjectClassTag, 0, &COleMgr::RegisterClass);

// Parallel to fMivoTags: the same index in both arrays makes one row, and a row with zero in both
// ends the table. Both are null until BuildFormatTable has run.
uint16_t* COleMgr::fClipboardFormats = nullptr;
uint32_t* COleMgr::fMivoTags = nullptr;
// The medium lists below name these entries by position, so the order must stay as it is.
const uint32_t COleMgr::fStorageMedia[8] = {TYMED_HGLOBAL,  TYMED_FILE, TYMED_ISTREAM,
                                            TYMED_ISTORAGE, TYMED_GDI,  TYMED_MFPICT,
                                            TYMED_ENHMF,    0x8000};

namespace {

// While this is null, SetScrap leaves the clipboard without an object of ours; while the next one
// is null, PrepareImport answers null.
COleMgr::TDataObjectMaker sDataObjectMaker = nullptr;
COleMgr::TImportChannelMaker sImportChannelMaker = nullptr;

// The medium lists, as positions in fStorageMedia, ended by -1.
constexpr int kGdiMedia[] = {4, -1};
constexpr int kMetafilePictMedia[] = {5, 0, 1, -1};
constexpr int kEnhMetafileMedia[] = {6, 0, 1, -1};
constexpr int kOtherMedia[] = {0, 1, -1};

// The order in a list is the order of preference, since GetFlavorData tries the media from the
// front. CF_METAFILEPICT gives positions 5, 0, 1: first TYMED_MFPICT, then TYMED_HGLOBAL, then
// TYMED_FILE.
const int* MediaListOf(uint32_t format) {
    switch (format) {
    case CF_BITMAP:
    case CF_PALETTE:
        return kGdiMedia;
    case CF_METAFILEPICT:
        return kMetafilePictMedia;
    case CF_ENHMETAFILE:
        return kEnhMetafileMedia;
    default:
        return kOtherMedia;
    }
}

// Low byte first, whatever the host's byte order or the pointer's alignment: the bytes 34 12 give
// 0x1234.
uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The top byte is widened to unsigned before its shift, because a value from 0x80 up would not fit
// a signed int.
uint32_t Load32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The bytes of a block as an item (empty for an empty block); out of memory drops it.
RItem ItemOf(const uint8_t* bytes, size_t size, bool unicodeMark = false) {
    RItem item;
    const size_t total = size + (unicodeMark ? 2 : 0);
    // Item sizes are signed 32-bit, so a larger block comes back as an empty item instead of a
    // wrapped size.
    if (total > static_cast<size_t>(INT32_MAX)) return item;
    try {
        item.New(static_cast<int32_t>(total), 0);
        THandle access;
        item.Lock(&access, true);
        uint8_t* out = access.Lock();
        if (unicodeMark) {
            const uint16_t mark = 0xFEFF;
            std::memcpy(out, &mark, 2);
            out += 2;
        }
        if (size) std::memcpy(out, bytes, size);
        item.Unlock(&access, true);
    } catch (CException* e) {
        // The failure ends here: callers see an empty item, never one that is half filled.
        e->Release();
        item = RItem();
    }
    return item;
}

// The data of a TYMED_HGLOBAL medium.
RItem BlockItem(HGLOBAL block, uint32_t format) {
    if (!block) return RItem();
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    const size_t size = GlobalSize(block);
    RItem item;
    // Text ends at its first zero, because a block may be larger than the text in it. A block of
    // 48 69 00 00 gives a two-byte item.
    if (format == CF_TEXT) {
        size_t n = 0;
        while (n < size && bytes[n] != 0)
            ++n;
        item = ItemOf(bytes, n);
    } else if (format == CF_UNICODETEXT) {
        size_t units = 0;
        // Both bytes of a unit must lie inside the block before they are read, so an odd last byte
        // is ignored. With a size of 7, at most three units are taken.
        while (units + 1 < size / 2 + 1 && 2 * units + 1 < size &&
               (bytes[2 * units] | bytes[2 * units + 1]) != 0)
            ++units;
        item = ItemOf(bytes, 2 * units, true);
    } else {
        // Other formats have no terminator to look for, so the whole block counts, trailing
        // padding included.
        item = ItemOf(bytes, size);
    }
    GlobalUnlock(block);
    return item;
}

// The bytes of the file a TYMED_FILE medium names; dropped when fewer come back.
RItem FileItem(const char16_t* name) {
    if (!name) return RItem();
    std::u16string wide(name);
    TempRef<CStr> path(
        CStr::Create(wide.data(), static_cast<int32_t>(wide.size() * 2), kStrEncodingUTF16));
    const std::string native = path->ToUTF8();
    FILE* file = std::fopen(native.c_str(), "rb");
    if (!file) return RItem();
    std::vector<uint8_t> bytes;
    RItem item;
    // The length comes from seeking to the end; a stream that cannot seek, or a file of INT32_MAX
    // bytes or more, leaves the item empty.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && length < INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(length));
            if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size())
                item = ItemOf(bytes.data(), bytes.size());
        }
    }
    std::fclose(file);
    return item;
}

// A metafile picture's metafile as an item.
RItem MetafilePictItem(HGLOBAL block) {
    // The block must hold a whole METAFILEPICT before it is copied out. The metafile's bytes are
    // in a second block, hMF, which is read with format 0 so that no text rule cuts it at a zero
    // byte.
    if (!block || GlobalSize(block) < sizeof(METAFILEPICT)) return RItem();
    METAFILEPICT picture;
    std::memcpy(&picture, GlobalLock(block), sizeof(picture));
    GlobalUnlock(block);
    return BlockItem(picture.hMF, 0);
}

// RunOnMainThread passes a single integer, so manager and scrap travel as the address of a pair.
uintptr_t SetScrapOnMainThread(uintptr_t argument) {
    auto* call = reinterpret_cast<std::pair<COleMgr*, CObject*>*>(argument);
    call->first->SetScrap(call->second);
    return 0;
}

uintptr_t FlushOnMainThread(uintptr_t) {
    OleFlushClipboard();
    return 0;
}

} // namespace

COleMgr::TDataObjectMaker COleMgr::SetDataObjectMaker(TDataObjectMaker maker) {
    // The former maker is returned so that a caller can put it back later.
    TDataObjectMaker before = sDataObjectMaker;
    sDataObjectMaker = maker;
    return before;
}

COleMgr::TImportChannelMaker COleMgr::SetImportChannelMaker(TImportChannelMaker maker) {
    TImportChannelMaker before = sImportChannelMaker;
    sImportChannelMaker = maker;
    return before;
}

// ---- construction and end ----

COleMgr::COleMgr() {
    // When this throws, the destructor does not run, so a failed initialisation is not matched by
    // an OleUninitialize.
    const HRESULT r = OleInitialize(nullptr);
    if (Failed(r)) ThrowHRESULT(r);
}

COleMgr::~COleMgr() {
    // The hook goes first: the window would otherwise keep calling a procedure that looks up a
    // deleted manager.
    CleanupScrapHook();
    OleUninitialize();
}

// ---- the format table ----

uint32_t COleMgr::GetMediaForClipformat(uint32_t format, uint32_t* out) {
    // Writes the media in order of preference, ended by zero, and returns them joined as a mask.
    // The longest list has three entries, so out needs room for four. CF_ENHMETAFILE writes 0x40,
    // 1, 2, 0 and returns 0x43.
    uint32_t all = 0;
    int n = 0;
    for (const int* p = MediaListOf(format); *p >= 0; ++p) {
        out[n++] = fStorageMedia[*p];
        all |= fStorageMedia[*p];
    }
    out[n] = 0;
    return all;
}

void COleMgr::SetSimpleFormatEtc(FORMATETC* record, uint32_t format, uint32_t medium) {
    record->cfFormat = static_cast<CLIPFORMAT>(format);
    record->ptd = nullptr;
    record->dwAspect = DVASPECT_CONTENT;
    // In OLE, -1 asks for all of the data, not for one page or piece.
    record->lindex = -1;
    record->tymed = medium;
}

void COleMgr::SetStgMedium(STGMEDIUM* medium, uint32_t kind, void* handle, IUnknown* owner) {
    medium->tymed = kind;
    // The union's members are all pointers, so storing through handle serves every kind of medium.
    // With a null owner, ReleaseStgMedium frees the data itself.
    medium->handle = handle;
    medium->pUnkForRelease = owner;
}

uint32_t COleMgr::ClipFormat2Tag(uint32_t format) {
    if (!fClipboardFormats) return kNoMivoTag;
    // The walk ends only where both columns are zero, since a named format that could not be
    // registered leaves a row with format 0 and a real tag. The first matching row wins.
    for (int i = 0; fClipboardFormats[i] != 0 || fMivoTags[i] != 0; ++i)
        if (fClipboardFormats[i] == format && format != 0) return fMivoTags[i];
    return kNoMivoTag;
}

uint32_t COleMgr::Tag2ClipFormat(uint32_t tag) {
    if (!fMivoTags) return 0;
    // A tag whose format could not be registered answers 0, the same as an unknown tag.
    for (int i = 0; fClipboardFormats[i] != 0 || fMivoTags[i] != 0; ++i)
        if (fMivoTags[i] == tag && tag != 0) return fClipboardFormats[i];
    return 0;
}

uint32_t COleMgr::AcceptableFormat(const FORMATETC* record) {
    const uint32_t tag = ClipFormat2Tag(record->cfFormat);
    if (tag == kNoMivoTag) return kNoMivoTag;
    uint32_t media[5];
    // One shared medium is enough. CF_TEXT offered with mask 5 (stream and global memory) meets
    // our mask 3 in bit 1 and is accepted; offered with mask 4 alone it is refused.
    return (GetMediaForClipformat(record->cfFormat, media) & record->tymed) ? tag : kNoMivoTag;
}

uint8_t COleMgr::MakeMivoModifiers(uint32_t keyState) {
    uint8_t modifiers = 0;
    if (keyState & kMKShift) modifiers |= kMivoModShift;
    if (keyState & kMKControl) modifiers |= kMivoModControl;
    if (keyState & kMKAlt) modifiers |= kMivoModAlt;
    return modifiers;
}

int32_t COleMgr::FormatRecordCount(const uint8_t* bytes, int32_t size) {
    // The table starts with a signed 16-bit count, and the records must fit in the bytes after it.
    // A count of 0 in two bytes is valid; FF FF reads as -1 and is refused. The product is taken
    // in 64 bits so that it cannot overflow.
    if (!bytes || size < 2) ThrowError(kStatusBadParameter);
    const int16_t count = static_cast<int16_t>(Load16(bytes));
    if (count < 0 || static_cast<int64_t>(count) * kClipboardFormatRecordSize > size - 2)
        ThrowError(kStatusBadParameter);
    return count;
}

void COleMgr::DisposeFormatTable() {
    delete[] fClipboardFormats;
    delete[] fMivoTags;
    fClipboardFormats = nullptr;
    fMivoTags = nullptr;
}

void COleMgr::BuildFormatTable() {
    // First pass: the records of the resources that hold together.
    int64_t total = 0;
    {
        // Counting comes first so that both arrays can be allocated once at their full size.
        TResourceIterator resources(kResTypeClipboardFormats, false);
        for (RItem resource; resources.PlusPlus(resource);) {
            try {
                THandle access;
                resource.Lock(&access, false);
                const int32_t size = resource.Size();
                int32_t n = 0;
                try {
                    n = FormatRecordCount(access.Lock(), size);
                } catch (...) {
                    // The lock is given back before the error travels on to the outer handler,
                    // which skips this resource.
                    resource.Unlock(&access);
                    throw;
                }
                resource.Unlock(&access);
                total += n;
            } catch (CException* e) {
                e->Release(); // a damaged table adds nothing
            }
        }
    }
    // One row more than counted, and all zeroed: that last row is the end mark the lookups stop
    // at.
    auto* tags = new uint32_t[total + 1]();
    // Allocated without throwing, so that tags can be freed before the memory error is raised.
    auto* formats = new (std::nothrow) uint16_t[total + 1]();
    if (!formats) {
        delete[] tags;
        ThrowMemoryException();
    }
    int64_t at = 0;
    TResourceIterator resources(kResTypeClipboardFormats, false);
    // The check against total keeps the second pass inside the arrays even if the resources yield
    // more records than were counted.
    for (RItem resource; at < total && resources.PlusPlus(resource);) {
        try {
            THandle access;
            resource.Lock(&access, false);
            const int32_t size = resource.Size();
            // Working on a copy lets the resource be unlocked before the string lookups below,
            // which may throw.
            std::vector<uint8_t> bytes(access.Lock(), access.Lock() + size);
            resource.Unlock(&access);
            const int32_t n = FormatRecordCount(bytes.data(), size);
            for (int32_t i = 0; i < n && at < total; ++i) {
                // After the two-byte count, a record holds at 0 the format number or string index,
                // at 2 the string list, at 4 the flags and at 8 the tag.
                const uint8_t* r = bytes.data() + 2 + i * kClipboardFormatRecordSize;
                const int16_t first = static_cast<int16_t>(Load16(r));
                const int16_t listId = static_cast<int16_t>(Load16(r + 2));
                const uint32_t flags = Load32(r + 4);
                uint32_t format = static_cast<uint16_t>(first);
                if (flags & kClipboardFormatByName) {
                    // Names are registered at run time, since their numbers are not fixed. An
                    // empty name leaves format 0, which ClipFormat2Tag never matches.
                    format = 0;
                    TempRef<CStr> name(new CStr);
                    ResGetString(first, listId, resources.CurrentDomain(), name.Get());
                    const std::u16string text = name->ToUTF16();
                    if (!text.empty()) format = RegisterClipboardFormatW(text.c_str());
                }
                formats[at] = static_cast<uint16_t>(format);
                tags[at] = Load32(r + 8);
                ++at;
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    // The old table goes only when the new one is complete, so an error thrown earlier leaves the
    // lookups working.
    DisposeFormatTable();
    fClipboardFormats = formats;
    fMivoTags = tags;
}

// ---- foreign data objects ----

bool COleMgr::GetExternalDataTypes(IDataObject* object, TTypesArray* types) {
    // True only when at least one type was added, so an object that offers nothing but unknown
    // formats or unusable media counts as offering nothing.
    IEnumFORMATETC* formats = nullptr;
    if (!object || Failed(object->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return false;
    bool added = false;
    FORMATETC record;
    for (;;) {
        // Cleared on each turn so that nothing of the previous record remains in it.
        std::memset(&record, 0, sizeof(record));
        if (formats->Next(1, &record, nullptr) != kSOK) break;
        const uint32_t tag = AcceptableFormat(&record);
        if (tag != kNoMivoTag) {
            types->AddType(TTypeInfo{tag, 0, 0});
            added = true;
        }
    }
    formats->Release();
    return added;
}

bool COleMgr::IsFormatAvailable(IDataObject* object, uint32_t format) {
    if (!object) return false;
    uint32_t media[5];
    GetMediaForClipformat(format, media);
    for (int i = 0; media[i] != 0; ++i) {
        FORMATETC record;
        SetSimpleFormatEtc(&record, format, media[i]);
        // Only S_OK counts as a yes; other success codes do not.
        if (object->QueryGetData(&record) == kSOK) return true;
    }
    return false;
}

RItem COleMgr::GetFlavorData(IDataObject* object, uint32_t format) {
    RItem item;
    if (!object) return item;
    uint32_t media[5];
    GetMediaForClipformat(format, media);
    // Goes on to the next medium until an item has data, so a medium that is delivered but cannot
    // be read does not end the search.
    for (int i = 0; media[i] != 0 && item.IsEmpty(); ++i) {
        FORMATETC record;
        SetSimpleFormatEtc(&record, format, media[i]);
        STGMEDIUM medium;
        std::memset(&medium, 0, sizeof(medium));
        if (Failed(object->GetData(&record, &medium))) continue;
        switch (media[i]) {
        case TYMED_HGLOBAL:
            item = BlockItem(medium.hGlobal, format);
            break;
        case TYMED_FILE:
            item = FileItem(medium.lpszFileName);
            break;
        case TYMED_MFPICT:
            item = MetafilePictItem(medium.hGlobal);
            break;
        case TYMED_ENHMF:
            item = BlockItem(medium.hGlobal, 0);
            break;
        default:
            break; // GDI objects are not taken
        }
        // The item holds its own copy of the bytes by now, so the medium can be freed whether or
        // not reading worked.
        ReleaseStgMedium(&medium);
    }
    return item;
}

CTransfer* COleMgr::PrepareImport(IDataObject* object) {
    if (!sImportChannelMaker) return nullptr;
    try {
        // Errors of the maker become null here, so callers need to handle a missing channel but no
        // exception.
        return sImportChannelMaker(object);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

IDataObject* COleMgr::GetScrapDataObject() {
    IDataObject* object = nullptr;
    if (Failed(OleGetClipboard(&object))) return nullptr;
    return object;
}

bool COleMgr::IsClipboard(IDataObject* object) const {
    // Compares addresses only. A null object never matches, even when clipboardObject is null too.
    return object && clipboardObject == object;
}

// ---- the clipboard ----

CObject* COleMgr::SetUpScrap() {
    // The manager holds one reference to itself while the scrap is in use; the flag keeps repeated
    // calls from adding more, and CleanUpScrap gives it back.
    if (!selfReferenced) {
        AddRef();
        selfReferenced = true;
    }
    BuildFormatTable();
    // Set so that the first HandleScrapRequest is taken for the echo of this import and not put
    // back on the clipboard.
    clipboardObject = Marker();
    return PrepareImport(nullptr);
}

void COleMgr::HandleScrapRequest(CObject* scrap) {
    if (clipboardObject == Marker()) {
        // The echo of a change that came from the clipboard itself.
        clipboardObject = nullptr;
        return;
    }
    // The pair lives in this frame and is passed by address, so this relies on RunOnMainThread
    // returning only after the function has run.
    std::pair<COleMgr*, CObject*> call{this, scrap};
    RunOnMainThread(&SetScrapOnMainThread, reinterpret_cast<uintptr_t>(&call));
}

void COleMgr::ForgetClipboardObject() {
    if (clipboardObject == Marker()) clipboardObject = nullptr;
    if (!clipboardObject) return;
    IDataObject* object = clipboardObject;
    // Cleared before any reference is released, so that code reached through those releases finds
    // no object here to release again.
    clipboardObject = nullptr;
    // Our own reference, unless the clipboard's take-over has given it back already.
    if (OleIsCurrentClipboard(object) == kSOK) {
        // AddRef and Release serve to read the count. At 2, the clipboard's reference and ours,
        // AddRef returns 3, count is 2 and ours is released; at 1 only the clipboard's is left and
        // nothing more may be released.
        const uint32_t count = object->AddRef() - 1;
        object->Release();
        if (count > 1) object->Release();
    } else {
        object->Release();
    }
}

void COleMgr::SetScrap(CObject* scrap) {
    // Our earlier object is let go and the clipboard emptied before the new scrap is looked at, so
    // a null scrap simply clears our content.
    if (clipboardObject && clipboardObject != Marker()) {
        ForgetClipboardObject();
        OleSetClipboard(nullptr);
    }
    clipboardObject = nullptr;
    if (!scrap || !sDataObjectMaker) return;
    CDataObject* made = nullptr;
    try {
        TValue value;
        scrap->HandleGetProp(kPropScrapValue, &value, nullptr, false);
        made = sDataObjectMaker(value);
    } catch (CException* e) {
        e->Release();
        return;
    }
    if (!made) return;
    made->AddRef(); // the reference of its making
    IDataObject* object = nullptr;
    // Adds a second reference, the one clipboardObject stands for; the first is given back at the
    // end. If the clipboard refuses the object, both go.
    made->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&object));
    // Set before OleSetClipboard so that the field already names the object while that call runs.
    clipboardObject = object;
    if (Failed(OleSetClipboard(object))) {
        clipboardObject = nullptr;
        object->Release();
    } else if (!Hooked()) {
        InitializeScrapHook();
    }
    made->Release();
}

void COleMgr::ScrapHasGone() {
    // Must be set before the service hears of the change: HandleScrapRequest recognises the echo
    // by it and does not put the scrap back on the clipboard.
    clipboardObject = Marker();
    CTransfer* channel = PrepareImport(nullptr);
    try {
        TempRef<IScrapService> service(static_cast<IScrapService*>(
            gApplication ? gApplication->AcquireScrapService(IID_IScrapService) : nullptr));
        if (service) service->SetScrap(channel);
    } catch (CException* e) {
        e->Release(); // without a clipboard service the change stays unheard
        // No echo will follow, so the marker is removed; otherwise the next real change would be
        // swallowed as one.
        clipboardObject = nullptr;
    }
    if (channel) channel->Release();
}

void COleMgr::CleanUpScrap() {
    if (clipboardObject && clipboardObject != Marker()) {
        ForgetClipboardObject();
        // Flushing renders the data into the clipboard, so that it can still be pasted once our
        // object is gone.
        RunOnMainThread(&FlushOnMainThread, 0);
    }
    clipboardObject = nullptr;
    if (selfReferenced) {
        selfReferenced = false;
        // This may delete the manager, so the flag is cleared first and nothing touches the object
        // afterwards.
        Release();
    }
}

void COleMgr::InitializeScrapHook() {
    HWND owner = GetClipboardOwner();
    if (!owner || !IsWindow(owner)) return;
    // The replaced procedure is kept for two uses: OleScrapHook passes messages on to it, and
    // CleanupScrapHook puts it back.
    previousProcedure = static_cast<uintptr_t>(
        SetWindowLongPtrW(owner, kGWLWndProc, reinterpret_cast<LONG_PTR>(&OleScrapHook)));
    // A window procedure receives no object pointer, so OleScrapHook finds its manager through the
    // window's user data.
    SetWindowLongPtrW(owner, kGWLUserData, reinterpret_cast<LONG_PTR>(this));
    hookedWindow = owner;
}

void COleMgr::CleanupScrapHook() {
    // The window may have been destroyed meanwhile, in which case only the fields are reset.
    // Calling this again does nothing, so the hook and the destructor can both use it.
    if (previousProcedure && hookedWindow && IsWindow(hookedWindow)) {
        SetWindowLongPtrW(hookedWindow, kGWLWndProc, static_cast<LONG_PTR>(previousProcedure));
        SetWindowLongPtrW(hookedWindow, kGWLUserData, 0);
    }
    previousProcedure = 0;
    hookedWindow = nullptr;
}

LRESULT COleMgr::OleScrapHook(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto* manager = reinterpret_cast<COleMgr*>(GetWindowLongPtrW(window, kGWLUserData));
    if (!manager) return 0;
    // Read now because CleanupScrapHook zeroes the field, and the message must still reach the old
    // procedure afterwards.
    const auto previous = reinterpret_cast<WNDPROC>(manager->previousProcedure);
    if (message == kWMDestroyClipboard || message == kWMDestroy) {
        if (message == kWMDestroyClipboard) {
            IDataObject* object = manager->ClipboardDataObject();
            if (object) {
                // OLE's own reference is then the last one.
                uint32_t count = object->AddRef() - 1;
                object->Release();
                while (count > 1)
                    count = object->Release();
            }
        }
        // Unhooked before the message is passed on, since the window is going or no longer holds
        // our data; a later SetScrap hooks again.
        manager->CleanupScrapHook();
        return previous ? CallWindowProcW(previous, window, message, wParam, lParam) : 0;
    }
    return previous ? CallWindowProcW(previous, window, message, wParam, lParam) : 0;
}

namespace {

CObject* MakeOleManager() {
    return new COleMgr;
}

// The application makes the program's manager through this.
struct TOleManagerMakerInstall {
    // Runs during static initialisation and hands over just the function; OleInitialize waits
    // until a manager is really made.
    TOleManagerMakerInstall() { CApplication::SetOleManagerMaker(&MakeOleManager); }
} sOleManagerMakerInstall;

} // namespace
