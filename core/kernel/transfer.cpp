/*
 * Gives transfer objects their default behaviour, in which every question about a type becomes a
 * TXferRequest passed to the virtual Request. The accessors fill in the kind and the type, call
 * Request, and turn a negative status into 0, -1, null or an empty item. The base Request offers
 * no data, so a derived class that answers requests gets the accessors without overriding them.
 * GetFlavorData collects written data in a growing memory stream, and AddAvailableTypes works from
 * properties instead of requests.
 */
#include "core/kernel/transfer.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/types_array.h"

#include <cstring>
#include <vector>

TClass CTransfer::sClass(kCTransferClassTag, kCObjectClassTag, 0, &CTransfer::RegisterClass);

uint32_t CTransfer::MatchType(const TValueList&, TXferMatchTypeOptions*) {
    return 0;
}

int32_t CTransfer::Request(TXferRequest* request) {
    return request && request->kind == kXferNothing ? 0 : kStatusTypeNotOffered;
}

namespace {
constexpr uint32_t kPropTransferChannel = 0x8D81A;
constexpr uint32_t kPropTransferFlavors = 0x8D82A;
constexpr uint32_t kPropTransferValueTypes = 0x7D0FA;

// Collects what is written into it, for the data of a flavour.
class TCollectStream : public TStream {
public:
    TCollectStream() { flags |= kStreamWritable | kStreamMayGrow; }
    int32_t BSRead(int32_t, int32_t, void*) override { return 0; }
    void BSWrite(int32_t count, int32_t position, const void* source) override {
        // Must come before the casts to size_t, which would turn a negative number into a huge
        // one.
        if (count <= 0 || position < 0) return;
        const size_t end = static_cast<size_t>(position) + static_cast<size_t>(count);
        // A write past the end fills the gap with zeros: 4 bytes at position 10 of an empty stream
        // make 14 bytes, the first 10 zero.
        if (bytes.size() < end) bytes.resize(end);
        std::memcpy(bytes.data() + position, source, static_cast<size_t>(count));
    }
    int32_t BSEoF() override { return static_cast<int32_t>(bytes.size()); }
    void BSSetEoF(int32_t n) override { bytes.resize(static_cast<size_t>(n < 0 ? 0 : n)); }
    std::vector<uint8_t> bytes;
};
} // namespace

uint16_t CTransfer::TypeInfo(uint32_t type) {
    TXferRequest r;
    r.kind = kXferTypeInfo;
    r.type = type;
    if (Request(&r) < 0) return 0;
    // The set bit keeps an offered type apart from a refused one: an info of 0 is answered as 1.
    return static_cast<uint16_t>(r.info | 0x01);
}

int32_t CTransfer::DataSize(uint32_t type) {
    TXferRequest r;
    r.kind = kXferSize;
    r.type = type;
    return Request(&r) < 0 ? -1 : r.size;
}

int32_t CTransfer::GetData(uint32_t type, const THandle& handle, int32_t maxSize) {
    TXferRequest r;
    r.kind = kXferCopy;
    r.type = type;
    r.destination = handle;
    r.room = maxSize;
    return Request(&r) < 0 ? -1 : r.size;
}

TValue* CTransfer::GetValue(uint32_t type) {
    auto* value = new TValue;
    TXferRequest r;
    r.kind = kXferValue;
    r.type = type;
    r.value = value;
    try {
        if (Request(&r) >= 0) return value;
    } catch (...) {
        // The value was made before the request, so both ways of failing, a throw and a negative
        // status, have to release it.
        value->Release();
        throw;
    }
    value->Release();
    return nullptr;
}

CObject* CTransfer::GetStream(uint32_t type, uint16_t flags) {
    TXferRequest r;
    r.kind = kXferStream;
    r.type = type;
    r.argument = flags;
    if (Request(&r) < 0) {
        // A request may fail after it has stored a stream, whose reference would otherwise be
        // lost.
        if (r.object) r.object->Release();
        return nullptr;
    }
    return r.object;
}

int32_t CTransfer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropTransferChannel && out) {
        out->Set(this, kCTransferClassTag);
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

RItem CTransfer::GetFlavorData(uint32_t type) {
    RItem item;
    auto* stream = new TCollectStream;
    try {
        TXferRequest r;
        r.kind = kXferWriteStream;
        r.type = type;
        r.object = stream;
        if (Request(&r) >= 0) {
            // The bytes are read straight from the vector below, past the stream's interface, so
            // the stream is flushed first.
            stream->Flush();
            const auto size = static_cast<int32_t>(stream->bytes.size());
            item.New(size, 0);
            // Offered but empty data still gets an item, of size 0, with nothing to lock or copy.
            if (size > 0) {
                THandle h;
                item.Lock(&h, true);
                std::memcpy(h.Lock(), stream->bytes.data(), stream->bytes.size());
                item.Unlock(&h, true);
            }
        }
    } catch (CException* e) {
        // A flavour that cannot be had is no data, not a failure of the asker.
        e->Release();
        stream->Release();
        return RItem();
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release();
    return item;
}

bool CTransfer::AddAvailableTypes(TTypesArray* types) {
    TValue flavors;
    if (GetProperty(kPropTransferFlavors, &flavors, nullptr, false) < 0 || flavors.IsEmpty()) {
        // The first property may have left something in the value, so it is cleared before it is
        // filled again.
        flavors.Dispose();
        if (GetProperty(kPropTransferValueTypes, &flavors, nullptr, false) < 0) return false;
    }
    // Collected apart from the caller's array, so that the answer about text concerns this
    // transfer's types alone and not those already in the array.
    TTypesArray found;
    found.AddTypes(&flavors);
    bool text = false;
    for (int32_t i = 0; i < found.Count(); ++i) {
        types->AddType(found[i]);
        if (found[i].type == kKindText) text = true;
    }
    return text;
}
