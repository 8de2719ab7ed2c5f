// The constructor registry: class tag to constructor function and parameter descriptions,
// used to make objects from messages and templates.
#pragma once

#include "core/kernel/parameter_record.h"

#include <cstdint>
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
