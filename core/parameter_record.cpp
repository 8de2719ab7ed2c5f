#include "core/parameter_record.h"

#include "core/exception.h"
#include "core/message.h"
#include "core/object.h"

namespace {

constexpr uint32_t kIndirectionBits = 0x30;
constexpr uint32_t kArrayBit = 0x80000000;

uint32_t BaseType(uint32_t type) {
    return type & ~(kIndirectionBits | kArrayBit);
}

} // namespace

int32_t DrawArgument(const TParameterRecord& param, const TMessage* message, const TValue* extra,
                     uintptr_t* argument) {
    if (message && param.paramTag == kParamSender) {
        *argument = reinterpret_cast<uintptr_t>(message->Sender());
        return 0;
    }
    if (message && param.paramTag == kParamReceiver) {
        *argument = reinterpret_cast<uintptr_t>(message->Receiver());
        return 0;
    }
    const TValue* element = extra ? extra->FindElement(param.paramTag) : nullptr;
    if (!element && message) element = message->Parameter(param.paramTag);
    if (!element) {
        if (!(param.paramFlags & kParamOptional)) return kStatusNotHandled;
        *argument = static_cast<uintptr_t>(static_cast<uint32_t>(param.defaultValue));
        return 0;
    }
    const uint32_t wantedLevel = param.typeId & kIndirectionBits;
    if (BaseType(param.typeId) == 0) {
        // The parameter asks for the element itself.
        if (wantedLevel != 0x10) return kStatusBadParameterForm;
        *argument = reinterpret_cast<uintptr_t>(element);
        return 0;
    }
    if (BaseType(element->Type()) != BaseType(param.typeId)) return kStatusBadParameterForm;
    const uint32_t haveLevel = element->Type() & kIndirectionBits;
    if (wantedLevel == haveLevel) {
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

uintptr_t CallWithArguments(TGenericFunction fn, const std::vector<uintptr_t>& a) {
    using U = uintptr_t;
    switch (a.size()) {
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
    default:
        ThrowError(kStatusBadParameterForm);
    }
}
