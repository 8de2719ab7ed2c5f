/*
 * Gives access to the bytes of one resource in an open file, in two ways: Read copies straight
 * from the file while nothing is loaded, whereas Lock, LockPtr and Hold go through Use, which
 * makes a private copy that later reads also see. The file and entry pointers are set and cleared
 * together, so a null file marks a detached record, on which these calls throw. A record counts
 * its own references and holds one on the container until Detach.
 */
#include "desktop/resources/resource_item_record.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "desktop/resources/resource_file.h"
#include "desktop/resources/win_res_container.h"

#include <cstring>

const TGUID kIID_IResourceItem = {
    0x6B3E0F52, 0x1C7A, 0x4E0B, {0x9A, 0x41, 0x52, 0x65, 0x73, 0x49, 0x74, 0x6D}};

XWinResItemRecord::XWinResItemRecord(TResFileEntry* f, TResEntry* e)
    : file(f), entry(e), id(e->id) {
    // This pointer back is not counted; Detach clears it, so the entry never points at a freed
    // record.
    entry->record = this;
    file->Container()->AddRef();
}

XWinResItemRecord::~XWinResItemRecord() {
    Detach();
}

// A second call does nothing, which lets the destructor run this after an earlier detach.
void XWinResItemRecord::Detach() {
    if (!file) return;
    CWinResContainer* container = file->Container();
    entry->record = nullptr;
    file = nullptr;
    entry = nullptr;
    copy.reset();
    // Comes last because it may end the container; the pointer was saved above since the file is
    // cleared first.
    container->Release();
}

IVLUnknown* XWinResItemRecord::AcquireInterface(const TGUID& iid) {
    if (iid == kIID_IResourceItem) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XWinResItemRecord::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

// Adds no reference, unlike ItemContainer, whose caller must release what it gets.
CWinResContainer* XWinResItemRecord::Container() const {
    return file ? file->Container() : nullptr;
}

CItemContainer* XWinResItemRecord::ItemContainer() {
    CWinResContainer* container = Container();
    if (container) container->AddRef();
    return container;
}

int32_t XWinResItemRecord::Size() {
    return entry ? static_cast<int32_t>(entry->size) : 0;
}

bool XWinResItemRecord::SetSize(int32_t, uint16_t) {
    ThrowError(kStatusResourceReadOnly);
}

void XWinResItemRecord::Write(int32_t, const void*, int32_t) {
    ThrowError(kStatusResourceReadOnly);
}

void XWinResItemRecord::SetByteOrder(bool foreign) {
    if (!foreign) state |= kStateNative;
}

void XWinResItemRecord::Load() {
    if (!file) ThrowError(kStatusMissing);
    // A copy once made is not read again, so bytes changed through one lock are still there at the
    // next.
    if (copy) return;
    // One byte more, so that an empty resource still has a copy to point at.
    copy = std::make_unique<uint8_t[]>(size_t{entry->size} + 1);
    std::memcpy(copy.get(), file->File()->At(entry->offset), entry->size);
}

void XWinResItemRecord::Use() {
    // A detached record has nothing to point at, whatever its count says.
    if (!file) ThrowError(kStatusMissing);
    ++useCount; // the step from "never used" to 0 is the first use
    Load();
}

void XWinResItemRecord::Lock(THandle* handle, bool) {
    Use();
    handle->SetPointer(copy.get());
}

void XWinResItemRecord::Unlock(THandle*) {
    Unuse();
}

// Only this pair moves the lock count; Lock and Unlock move just the use count. Unlocking frees
// nothing, so the copy stays in place until Detach.
void* XWinResItemRecord::LockPtr(bool) {
    Use();
    ++lockCount;
    return copy.get();
}

void XWinResItemRecord::UnlockPtr(bool) {
    --lockCount;
    Unuse();
}

int32_t XWinResItemRecord::Read(int32_t offset, void* destination, int32_t count) {
    if (!file) ThrowError(kStatusMissing);
    // A negative offset would read before the resource: refused like one past its end.
    if (offset < 0) ThrowError(kStatusReadPastResource);
    // For a size of 10, offset 8 and count 5 grant 2 bytes, offset 10 grants 0, and offset 11
    // gives -1 and throws, as does a negative count.
    const int64_t left = int64_t{entry->size} - offset;
    const int64_t granted = left < count ? left : count;
    if (granted < 0) ThrowError(kStatusReadPastResource);
    if (granted == 0) return 0;
    const uint8_t* from = copy ? copy.get() : file->File()->At(entry->offset);
    std::memcpy(destination, from + offset, static_cast<size_t>(granted));
    return static_cast<int32_t>(granted);
}

void XWinResItemRecord::SetNoNotify(bool on) {
    if (on) {
        state |= kStateNoNotify;
    } else {
        state &= static_cast<uint16_t>(~(kStateNoNotify | kStateNoNotifyPending));
        useCount = kNeverUsed;
    }
}

void XWinResItemRecord::Hold(bool on) {
    if (on) {
        Use();
        ++focusCount;
    } else {
        --focusCount;
        Unuse();
    }
}

// Exactly one of the domain and the container comes back non-null, and neither carries a new
// reference.
void XWinResItemRecord::ResSpec(int16_t* resId, CWinResContainer** container,
                                CDomain** found) const {
    if (!file) ThrowError(kStatusMissing);
    *resId = id;
    *found = domain;
    *container = domain ? nullptr : file->Container();
}
