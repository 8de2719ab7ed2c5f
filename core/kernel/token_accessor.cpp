#include "core/kernel/token_accessor.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"

#include <cstdlib>

const ITokenAccess* gTokenAccess = nullptr;

namespace {

// The key data as an index; false when it is no index (a keyword).
bool KeyIndex(const TSimpleValue* keyData, int32_t* index) {
    if (!keyData) ThrowError(kStatusMissing);
    try {
        *index = static_cast<const TValue*>(keyData)->GetIndex();
        return true;
    } catch (CException* e) {
        if (!e->IsA(kCConversionExceptionClassTag)) throw;
        e->Release();
        return false;
    }
}

uint32_t Keyword(const TSimpleValue* keyData) {
    TValue* keyword = static_cast<const TValue*>(keyData)->Convert(kTypeKeyword);
    const auto code = static_cast<uint32_t>(keyword->payload);
    keyword->Release();
    return code;
}

} // namespace

bool IsActor(const CObject* object) {
    return CObject::IsA(object, kCActorClassTag);
}

int32_t SendTokenRequest(CObject* object, int32_t request, void* params) {
    if (!gTokenAccess || !IsActor(object)) return kStatusTokenRequestUnsupported;
    return gTokenAccess->HandleTokenAccessor(object, request, params);
}

int32_t TTokGetElementParams::ResolveAbsolutePosToIndex(int32_t maxIndex) const {
    int32_t index = 0;
    if (KeyIndex(keyData, &index)) {
        if (index < 0) index = static_cast<int32_t>(int64_t{index} + 1 + maxIndex);
        if (index < 1 || index > maxIndex) ThrowError(kStatusBadTokenPosition);
        return index;
    }
    switch (Keyword(keyData)) {
    case kPositionFirst:
        return 1;
    case kPositionLast:
        return maxIndex;
    case kPositionMiddle:
        return static_cast<int32_t>((int64_t{maxIndex} + 1) / 2);
    case kPositionAny: {
        // A container without elements has no element to pick.
        if (maxIndex == 0) ThrowError(kStatusBadTokenPosition);
        const auto random =
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rand())));
        return static_cast<int32_t>(random % static_cast<uint32_t>(maxIndex)) + 1;
    }
    case kPositionAll:
        return 0;
    default:
        ThrowError(kStatusUnknownPositionKeyword);
    }
}

bool TTokGetElementParams::AbsolutePosNeedsMaxIndex() const {
    int32_t index = 0;
    if (KeyIndex(keyData, &index)) return index < 0;
    const uint32_t keyword = Keyword(keyData);
    return keyword == kPositionAny || keyword == kPositionLast || keyword == kPositionMiddle;
}
