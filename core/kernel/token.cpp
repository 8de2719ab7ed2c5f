// Tokens: the value type that names an object's part, and its manager.
#include "core/kernel/token.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"

namespace {

// The data block of a token value.
struct TTokenData {
    CObject* object;
    uint32_t property;
    uint32_t partCode;
};

const TTokenData* DataOf(const TSimpleValue* v) {
    if (v->typeId != kTypeToken || v->size != static_cast<int16_t>(sizeof(TTokenData)))
        return nullptr;
    return reinterpret_cast<const TTokenData*>(v->payload);
}

TTypeRegistrator sTokenType(kTypeToken, &TokenTypeManager);

} // namespace

uint32_t TokenTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTypeToken;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        auto* data = reinterpret_cast<TTokenData*>(v->payload);
        v->payload = 0;
        if (data && !(v->flags & kValueDataNotOwned)) {
            if (data->object) data->object->Release();
            Free(data);
        }
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        const auto* source = reinterpret_cast<const TTokenData*>(v->payload);
        v->payload = 0;
        if (source && v->size == static_cast<int16_t>(sizeof(TTokenData))) {
            auto* own = static_cast<TTokenData*>(SiMalloc(sizeof(TTokenData)));
            *own = *source;
            if (own->object) own->object->AddRef();
            v->payload = reinterpret_cast<uintptr_t>(own);
        }
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const TTokenData* x = DataOf(b->first);
        const TTokenData* y = DataOf(b->second);
        b->result = x && y && x->object == y->object && x->property == y->property &&
                    x->partCode == y->partCode;
        return kManagerHandled;
    }
    default:
        // A token names a live object: it has no stored form.
        return kManagerNotHandled;
    }
}

TToken::TToken() {
    flags |= kValueIsToken;
}

TToken::TToken(CObject* object, uint32_t property, uint32_t partCode) {
    SetToken(object, property, partCode);
}

void TToken::SetToken(CObject* object, uint32_t property, uint32_t partCode) {
    const TTokenData data{object, property, partCode};
    Set(kTypeToken, &data, sizeof data, false); // the copy takes the object's reference
    flags |= kValueIsToken;
}

const TToken* TToken::Verify(const TSimpleValue* value) {
    if (!IsToken(value)) ThrowError(kStatusNotAToken);
    return static_cast<const TToken*>(value);
}

CObject* TToken::Object() const {
    const TTokenData* data = DataOf(this);
    return data ? data->object : nullptr;
}

uint32_t TToken::Property() const {
    const TTokenData* data = DataOf(this);
    return data ? data->property : 0;
}

uint32_t TToken::PartCode() const {
    const TTokenData* data = DataOf(this);
    return data ? data->partCode : 0;
}
