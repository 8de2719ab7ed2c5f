// The constructor registry: class tag to constructor function and parameter descriptions,
// used to make objects from messages and templates.
#pragma once

#include "core/kernel/parameter_record.h"

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CObject;
class TMessage;
class TRecord;

class CConstructorList {
public:
    // Enters the tag and replaces the whole element (earlier parameters are dropped).
    int32_t RegisterConstructor(uint32_t classTag, TGenericFunction fn);
    void AddParameter(int32_t index, uint32_t paramTag, uint32_t typeId, uint16_t flags,
                      int16_t size, int32_t defaultValue);
    // The index (0 when unknown) and the function.
    int32_t FindConstructor(uint32_t classTag, TGenericFunction* out = nullptr) const;
    const std::vector<TParameterRecord>* Parameters(int32_t index) const;
    // Makes the object that the message's tag names, its arguments drawn from `extra` and the
    // message; null for an unknown class.
    CObject* Construct(TMessage* message, TRecord* extra = nullptr);

private:
    struct Element {
        TGenericFunction fn;
        std::vector<TParameterRecord> parameters;
    };
    std::vector<Element> elements; // index i+1 is elements[i]
    std::unordered_map<uint32_t, int32_t> byTag;
};

extern CConstructorList* gConstructorList;

// Enters a constructor under its own type: it answers the object it makes and takes as many
// pointer-wide arguments as the parameters added for it. The list calls every constructor
// through exactly that type, so a function of another type cannot be entered by mistake.
template <class... Arguments>
int32_t RegisterMaker(uint32_t classTag, CObject* (*make)(Arguments...)) {
    static_assert((std::is_same_v<Arguments, uintptr_t> && ...),
                  "a constructor takes pointer-wide arguments");
    return gConstructorList->RegisterConstructor(classTag,
                                                 reinterpret_cast<TGenericFunction>(make));
}
