#include "platform/win/resource_item_record.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "platform/win/win_res_container.h"

#include <cstring>

const TGUID kIID_IResourceItem = {
    0x6B3E0F52, 0x1C7A, 0x4E0B, {0x9A, 0x41, 0x52, 0x65, 0x73, 0x49, 0x74, 0x6D}};

XResourceItemRecord::XResourceItemRecord(CWinResContainer* c, uint32_t t, int16_t i,
                                         const uint8_t* b, int32_t s)
    : container(c), type(t), id(i), bytes(b), size(s) {
    container->AddRef();
}

XResourceItemRecord::~XResourceItemRecord() {
    container->Release();
}

IVLUnknown* XResourceItemRecord::AcquireInterface(const TGUID& iid) {
    if (iid == kIID_IResourceItem) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XResourceItemRecord::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

CItemContainer* XResourceItemRecord::ItemContainer() {
    container->AddRef();
    return container;
}

void XResourceItemRecord::MakePrivate() {
    if (isPrivate) return;
    copy.assign(bytes, bytes + size);
    isPrivate = true;
    bytes = copy.data();
}

bool XResourceItemRecord::SetSize(int32_t newSize, uint16_t) {
    if (newSize < 0) ThrowError(kStatusBadParameter);
    MakePrivate();
    copy.resize(static_cast<size_t>(newSize));
    bytes = copy.data();
    size = newSize;
    return true;
}

void XResourceItemRecord::Lock(THandle* handle, bool forWriting) {
    handle->SetPointer(LockPtr(forWriting));
}

void XResourceItemRecord::Unlock(THandle* handle) {
    handle->handle = nullptr;
}

void* XResourceItemRecord::LockPtr(bool forWriting) {
    if (forWriting) MakePrivate();
    return const_cast<uint8_t*>(bytes);
}

int32_t XResourceItemRecord::Read(int32_t position, void* destination, int32_t count) {
    if (position < 0 || position >= size || count <= 0) return 0;
    const int32_t n = count < size - position ? count : size - position;
    std::memcpy(destination, bytes + position, static_cast<size_t>(n));
    return n;
}

void XResourceItemRecord::Write(int32_t position, const void* source, int32_t count) {
    if (position < 0 || count < 0 || int64_t{position} + count > 0x7FFFFFFF)
        ThrowError(kStatusBadParameter);
    MakePrivate();
    if (position + count > size) SetSize(position + count, 0);
    std::memcpy(copy.data() + position, source, static_cast<size_t>(count));
}
