#include "core/kernel/constructor_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"

CConstructorList* gConstructorList = nullptr;

namespace {
// Calls a constructor through the type it was registered with: it answers the object it made
// and takes `count` pointer-wide arguments. A call through any other function type (one
// answering a machine word, say) is undefined even where the two are passed alike.
CObject* CallConstructor(TGenericFunction fn, const uintptr_t* a, int count) {
    using U = uintptr_t;
    using R = CObject*;
    switch (count) {
    case 0:
        return reinterpret_cast<R (*)()>(fn)();
    case 1:
        return reinterpret_cast<R (*)(U)>(fn)(a[0]);
    case 2:
        return reinterpret_cast<R (*)(U, U)>(fn)(a[0], a[1]);
    case 3:
        return reinterpret_cast<R (*)(U, U, U)>(fn)(a[0], a[1], a[2]);
    case 4:
        return reinterpret_cast<R (*)(U, U, U, U)>(fn)(a[0], a[1], a[2], a[3]);
    case 5:
        return reinterpret_cast<R (*)(U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return reinterpret_cast<R (*)(U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
        return reinterpret_cast<R (*)(U, U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5],
                                                                a[6]);
    case 8:
        return reinterpret_cast<R (*)(U, U, U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4],
                                                                   a[5], a[6], a[7]);
    case 9:
        return reinterpret_cast<R (*)(U, U, U, U, U, U, U, U, U)>(fn)(a[0], a[1], a[2], a[3], a[4],
                                                                      a[5], a[6], a[7], a[8]);
    case 10:
        return reinterpret_cast<R (*)(U, U, U, U, U, U, U, U, U, U)>(fn)(
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    case 11:
        return reinterpret_cast<R (*)(U, U, U, U, U, U, U, U, U, U, U)>(fn)(
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
    case 12:
        return reinterpret_cast<R (*)(U, U, U, U, U, U, U, U, U, U, U, U)>(fn)(
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    default:
        ThrowError(kStatusBadParameterForm);
    }
}
} // namespace

int32_t CConstructorList::RegisterConstructor(uint32_t classTag, TGenericFunction fn) {
    auto it = byTag.find(classTag);
    if (it != byTag.end()) {
        elements[it->second - 1] = Element{fn, {}};
        return it->second;
    }
    elements.push_back(Element{fn, {}});
    const int32_t index = static_cast<int32_t>(elements.size());
    byTag[classTag] = index;
    return index;
}

void CConstructorList::AddParameter(int32_t index, uint32_t paramTag, uint32_t typeId,
                                    uint16_t flags, int16_t size, int32_t defaultValue) {
    if (index < 1 || index > static_cast<int32_t>(elements.size())) return;
    elements[index - 1].parameters.push_back({paramTag, typeId, flags, size, defaultValue});
}

int32_t CConstructorList::FindConstructor(uint32_t classTag, TGenericFunction* out) const {
    auto it = byTag.find(classTag);
    if (it == byTag.end()) return 0;
    if (out) *out = elements[it->second - 1].fn;
    return it->second;
}

const std::vector<TParameterRecord>* CConstructorList::Parameters(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(elements.size())) return nullptr;
    return &elements[index - 1].parameters;
}

CObject* CConstructorList::Construct(TMessage* message, TRecord* extra) {
    if (!message) return nullptr;
    TGenericFunction fn = nullptr;
    const int32_t index = FindConstructor(message->MessageTag(), &fn);
    if (index <= 0 || !fn) return nullptr;
    const std::vector<TParameterRecord>& parameters = elements[index - 1].parameters;
    if (parameters.size() > kMaxCallArguments) ThrowError(kStatusBadParameterForm);
    uintptr_t arguments[kMaxCallArguments];
    int count = 0;
    TArgumentDrawer drawer(message, extra);
    for (const TParameterRecord& param : parameters) {
        const int32_t status = drawer.Draw(param, &arguments[count++]);
        if (status != 0) ThrowError(status);
    }
    return CallConstructor(fn, arguments, count);
}
