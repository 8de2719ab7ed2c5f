#include "core/kernel/transfer.h"

TClass CTransfer::sClass(kCTransferClassTag, kCObjectClassTag, 0, &CTransfer::RegisterClass);

uint32_t CTransfer::MatchType(const TValueList&, TXferMatchTypeOptions*) {
    return 0;
}

int32_t CTransfer::Request(TXferRequest* request) {
    return request && request->kind == kXferNothing ? 0 : kStatusTypeNotOffered;
}

namespace {
constexpr uint32_t kPropTransferChannel = 0x8D81A;
} // namespace

uint16_t CTransfer::TypeInfo(uint32_t type) {
    TXferRequest r;
    r.kind = kXferTypeInfo;
    r.type = type;
    if (Request(&r) < 0) return 0;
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
