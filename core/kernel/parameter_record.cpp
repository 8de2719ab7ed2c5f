#include "core/kernel/parameter_record.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"

namespace {

uint32_t BaseType(uint32_t type) {
    return type & ~(kTypeLevelMask | kTypeArrayBit);
}

bool IsObjectType(uint32_t type) {
    return (type & 0x0F) == 2 && (type & kTypeStorageMask) == kTypeByReference;
}

} // namespace

TArgumentDrawer::~TArgumentDrawer() {
    for (int i = 0; i < handedOutCount; ++i)
        handedOut[i]->Release();
}

int32_t TArgumentDrawer::Draw(const TParameterRecord& param, uintptr_t* argument) {
    if (message && param.paramTag == kParamSender) {
        *argument = reinterpret_cast<uintptr_t>(message->Sender());
        return 0;
    }
    if (message && param.paramTag == kParamReceiver) {
        *argument = reinterpret_cast<uintptr_t>(message->Receiver());
        return 0;
    }
    if (message && param.paramTag == kParamMessage) {
        *argument = reinterpret_cast<uintptr_t>(message);
        return 0;
    }
    TRecord* holder = extra;
    TSimpleValue* element = extra ? extra->FindKeyed(param.paramTag, &extraPosition) : nullptr;
    if (!element && message) {
        holder = message;
        element = message->FindKeyed(param.paramTag, &messagePosition);
    }
    if (!element) {
        if (!(param.paramFlags & kParamOptional)) return kStatusNotHandled;
        *argument = static_cast<uintptr_t>(static_cast<uint32_t>(param.defaultValue));
        return 0;
    }
    const uint32_t wantedLevel = param.typeId & kTypeLevelMask;
    if (BaseType(param.typeId) == 0) {
        // The parameter asks for the element itself, handed out for the call.
        if (wantedLevel != 0x10 || handedOutCount == kMaxCallArguments)
            return kStatusBadParameterForm;
        element->flags =
            static_cast<uint16_t>((element->flags & ~kValueStorageBits) | kValueListElement);
        element->countOrOwner = reinterpret_cast<uintptr_t>(holder);
        element->AddRef();
        handedOut[handedOutCount++] = static_cast<TValue*>(element);
        *argument = reinterpret_cast<uintptr_t>(element);
        return 0;
    }
    if (BaseType(element->typeId) != BaseType(param.typeId))
        element = holder->ConvertAndCache(element, BaseType(param.typeId), param.paramTag);
    const uint32_t haveLevel = element->typeId & kTypeLevelMask;
    // An object held by reference and an uncounted object pointer both carry the pointer.
    const bool objectPointer =
        IsObjectType(BaseType(param.typeId)) && wantedLevel <= 0x10 && haveLevel <= 0x10;
    if (wantedLevel == haveLevel || objectPointer) {
        *argument = element->payload;
        return 0;
    }
    if (wantedLevel == haveLevel + 0x10) {
        *argument =
            element->size == 4 ? reinterpret_cast<uintptr_t>(&element->payload) : element->payload;
        return 0;
    }
    return kStatusBadParameterForm;
}

// The handlers take pointers and integers and answer a status: they are called here in the
// form the x86-64 calling convention gives them, pointer-wide values in registers, which clang's
// check of the function type at a call through a pointer would take for a mismatch.
#if defined(__clang__)
#define VL_UNCHECKED_FUNCTION_TYPE __attribute__((no_sanitize("function")))
#else
#define VL_UNCHECKED_FUNCTION_TYPE
#endif
VL_UNCHECKED_FUNCTION_TYPE uintptr_t CallWithArguments(TGenericFunction fn, const uintptr_t* a,
                                                       int count) {
    using U = uintptr_t;
    switch (count) {
    case 0:
        return reinterpret_cast<U (*)()>(fn)();
    case 1:
        return reinterpret_cast<U (*)(U)>(fn)(a[0]);
    case 2:
        return reinterpret_cast<U (*)(U, U)>(fn)(a[0], a[1]);
    case 3:
        return reinterpret_cast<U (*)(U, U, U)>(fn)(a[0], a[1], a[2]);
    case 4:
        return reinterpret_cast<U (*)(U, U, U, U)>(fn)(a[0], a[1], a[2], a[3]);
    case 5:
        return reinterpret_cast<U (*)(U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return reinterpret_cast<U (*)(U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
        return reinterpret_cast<U (*)(U, U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5],
                                                                a[6]);
    case 8:
        return reinterpret_cast<U (*)(U, U, U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4],
                                                                   a[5], a[6], a[7]);
    case 9:
        return reinterpret_cast<U (*)(U, U, U, U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4],
                                                                      a[5], a[6], a[7], a[8]);
    default:
        ThrowError(kStatusBadParameterForm);
    }
}
