/*
 * Holds one token by reference and turns position records into tokens as they come in. A plain
 * value or a record's element passes through Hold, which swaps it in and, for a position record,
 * puts a new token filled by ResolvePositionRecord in its place. Copying from another
 * TSafeTokenPtr skips Hold, because what that one holds is already resolved. The same resolver
 * serves the registered conversion from record to token, there without the strict checks.
 */
#include "core/kernel/safe_token.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value_list.h"

namespace {

void RecordToToken(const TValue* source, TValue* destination, uint32_t target) {
    if (source->RecordType() != kRecordTypePosition)
        ThrowConversionException(source->typeId, target);
    ResolvePositionRecord(source, destination, false);
}

TConverterRegistrator sPositionConverter(kTypeRecord, kTypeToken, &RecordToToken);

} // namespace

// The result must be a TToken, since it is cast without a check. The container and position found
// by the lookups each carry a reference, given back at the end or in the catch block.
void ResolvePositionRecord(const TValue* value, TValue* result, bool strict) {
    const auto* record = static_cast<const TRecord*>(value);
    TValue* container = record->LookupElement(kElemPositionContainer);
    TValue* position = nullptr;
    try {
        if (!TToken::IsToken(container)) {
            // In strict mode a missing container and one of the wrong type give the same error;
            // otherwise a missing one is reported as kStatusMissing.
            if (strict) ThrowError(kStatusNoInsertionPlace);
            if (!container) ThrowError(kStatusMissing);
        }
        auto* token = static_cast<TToken*>(container);
        CObject* object = TToken::IsToken(token) ? **token : nullptr;
        if (strict && !IsActor(object)) ThrowError(kStatusNoInsertionPlace);
        position = record->LookupElement(kElemPosition);
        if (!position) ThrowError(kStatusMissing);
        TTokPositionParams params{token->PartCode(), 0,
                                  static_cast<uint32_t>(position->GetEnumeration()),
                                  static_cast<TToken*>(result)};
        // The request carries the result token in its parameters; only a negative status is an
        // error, so 0 and positive answers both pass.
        const int32_t status = SendTokenRequest(object, kTokRequestInsertionPos, &params);
        if (status < 0) ThrowError(status);
    } catch (...) {
        if (position) position->Release();
        if (container) container->Release();
        throw;
    }
    position->Release();
    container->Release();
}

TSafeTokenPtr::TSafeTokenPtr(const TValue* v) {
    *this = v;
}

TSafeTokenPtr::TSafeTokenPtr(const TRecord* record, uint32_t elementTag) {
    Set(record, elementTag);
}

TSafeTokenPtr::TSafeTokenPtr(const TSafeTokenPtr& other) : value(other.value) {
    if (value) value->AddRef();
}

TSafeTokenPtr::~TSafeTokenPtr() {
    if (value) value->Release();
}

TSafeTokenPtr& TSafeTokenPtr::operator=(const TSafeTokenPtr& other) {
    if (other.value) other.value->AddRef();
    TValue* old = value;
    value = other.value;
    if (old) old->Release();
    return *this;
}

TSafeTokenPtr& TSafeTokenPtr::operator=(const TValue* v) {
    // Hold takes over one reference, so a borrowed value needs its own first. Set adds none,
    // because the lookup already returns a counted element.
    if (v) v->AddRef();
    Hold(const_cast<TValue*>(v));
    return *this;
}

void TSafeTokenPtr::Set(const TRecord* record, uint32_t elementTag) {
    if (value) value->Release();
    value = nullptr;
    Hold(record ? record->LookupElement(elementTag) : nullptr);
}

void TSafeTokenPtr::Hold(TValue* referenced) {
    TValue* old = value;
    value = static_cast<TToken*>(referenced);
    if (old) old->Release();
    if (!value || value->RecordType() != kRecordTypePosition) return;
    // A position record gives way to the token it describes.
    auto* resolved = new TToken;
    // If resolving fails, the new token and the record are both released and the pointer is left
    // null before the exception goes on; the previously held value is already gone by then.
    try {
        ResolvePositionRecord(value, resolved, true);
    } catch (...) {
        resolved->Release();
        value->Release();
        value = nullptr;
        throw;
    }
    value->Release();
    value = resolved;
}
