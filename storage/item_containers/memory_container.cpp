#include "storage/item_containers/memory_container.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"

TClass CMemoryContainer::sClass(kCMemoryContainerClassTag, kCItemContainerClassTag, 0,
                                &CMemoryContainer::RegisterClass);

namespace {
CMemoryContainer* sMemoryContainer = nullptr;

// Items made without a container go to the memory container.
const struct TMemoryContainerInstaller {
    TMemoryContainerInstaller() {
        SetMemoryContainerSource([]() -> CItemContainer* { return AcquireMemoryContainer(); });
    }
} sMemoryContainerInstaller;

} // namespace

CMemoryContainer* AcquireMemoryContainer() {
    if (sMemoryContainer) {
        sMemoryContainer->AddRef();
        return sMemoryContainer;
    }
    sMemoryContainer = new CMemoryContainer;
    return sMemoryContainer;
}

CMemoryContainer::~CMemoryContainer() {
    if (sMemoryContainer == this) sMemoryContainer = nullptr;
}

Sorvex::IItemRecord* CMemoryContainer::MakeItem(int32_t size, uint16_t flags,
                                                Sorvex::IItemExtension* extension) {
    if (size < 0) ThrowError(kStatusBadParameter);
    auto* item = new XMemoryItemRecord(this, extension);
    if (size > 0) {
        const auto bytes = static_cast<uint32_t>(size);
        try {
            item->data = (flags & kItemZeroFill) ? ClearAlloc(bytes, kAllocThrow)
                                                 : Malloc(bytes, kAllocThrow);
        } catch (...) {
            item->Release();
            throw;
        }
        item->size = size;
        item->room = size;
        item->dataInPlace = item->data;
    }
    return item;
}

Sorvex::IItemRecord* CMemoryContainer::CreateClone(Sorvex::IItemRecord* source) {
    if (!source) return nullptr;
    const int32_t size = source->Size();
    Sorvex::IItemRecord* copy = MakeItem(size, 0, nullptr);
    if (size > 0) {
        const void* from = source->LockPtr(false);
        void* to = copy->LockPtr(true);
        if (from) std::memcpy(to, from, static_cast<size_t>(size));
        copy->UnlockPtr(true);
        source->UnlockPtr(false);
    }
    return copy;
}

XMemoryItemRecord::XMemoryItemRecord(CMemoryContainer* owner, Sorvex::IItemExtension* itemExtension)
    : container(owner), extension(itemExtension) {
    container->AddRef();
    if (extension) extension->AddRef();
    nextItem = container->items;
    container->items = this;
}

XMemoryItemRecord::~XMemoryItemRecord() {
    if (extension) {
        extension->ItemClosing(this);
        extension->Release();
    }
    CObject::LetGoOfClusterItem(this);
    for (XMemoryItemRecord** link = &container->items; *link; link = &(*link)->nextItem) {
        if (*link == this) {
            *link = nextItem;
            break;
        }
    }
    container->Release();
    Free(data);
}

IVLUnknown* XMemoryItemRecord::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown)) return nullptr;
    AddRef();
    return this;
}

int32_t XMemoryItemRecord::Release() {
    const int32_t count = --refCount;
    if (count == 0) delete this;
    return count;
}

CItemContainer* XMemoryItemRecord::ItemContainer() {
    container->AddRef();
    return container;
}

bool XMemoryItemRecord::SetSize(int32_t newSize, uint16_t allocFlags) {
    if (newSize < 0) ThrowError(kStatusBadParameter);
    if (newSize == 0) {
        CleanFree(&data);
        size = 0;
        room = 0;
        dataInPlace = nullptr;
        return true;
    }
    // Growing keeps spare room; a smaller or equal size gives the room back (it ends or trims
    // the item), and keeps the larger block when the heap cannot give the smaller one.
    auto held = static_cast<uint32_t>(room);
    const auto wanted = static_cast<uint32_t>(newSize);
    if (newSize > size) {
        // Within the room (most of a list's growths) the block stays, without the call.
        void* grown =
            wanted <= held ? data : GrowWithRoom(data, wanted, &held, INT32_MAX, allocFlags);
        if (!grown) return false;
        data = grown;
        // The bytes gained are cleared, as a document's items clear theirs: a list's spare
        // slots are never written, and a copy of the item into a document takes them along,
        // so what the heap or the item's cut end held there must not be in them.
        std::memset(static_cast<char*>(data) + size, 0, static_cast<size_t>(newSize - size));
    } else {
        data = TrimToSize(data, wanted, &held);
    }
    size = newSize;
    room = static_cast<int32_t>(held);
    dataInPlace = data;
    return true;
}

void XMemoryItemRecord::Lock(THandle* handle, bool) {
    handle->SetPointer(data);
}

void XMemoryItemRecord::Unlock(THandle* handle) {
    handle->handle = nullptr;
}

int32_t XMemoryItemRecord::Read(int32_t position, void* destination, int32_t count) {
    if (position < 0) return 0;
    const int32_t available = size - position;
    const int32_t n = count < available ? count : available;
    if (n > 0)
        std::memcpy(destination, static_cast<const char*>(data) + position, static_cast<size_t>(n));
    return n;
}

void XMemoryItemRecord::Write(int32_t position, const void* source, int32_t count) {
    if (count <= 0) return;
    if (position < 0 || position > INT32_MAX - count) ThrowError(kStatusBadParameter);
    if (position + count > size) SetSize(position + count, kAllocThrow);
    std::memcpy(static_cast<char*>(data) + position, source, static_cast<size_t>(count));
}

Sorvex::IItemExtension* XMemoryItemRecord::Extension() {
    if (extension) extension->AddRef();
    return extension;
}
