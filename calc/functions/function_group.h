// CFunctionGroup: a group of calculation functions (the standard functions, a module's own)
// that describes its functions to the compiler and checks calls of special functions.
#pragma once

#include "calc/functions/runtime_function.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

namespace Sorvex {
class ITaggedAccess;
}
struct TExtFunctionCallPB;
struct TVStackElement;

constexpr uint32_t kCFunctionGroupClassTag = ClassId(0x2AB2); // 0x1559042

class CFunctionGroup : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFunctionGroup(uint32_t groupId, uint16_t version) : groupId(groupId), version(version) {}

    uint32_t GroupId() const { return groupId; }
    uint16_t Version() const { return version; }

    // Fills the descriptor of the function; false when the group has no such function.
    virtual bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc);
    // Whether the special parameter (its value and parameter number) accepts a call of the
    // function. The group may hand back another head (a block of its own, which the parser
    // frees) or throw a CErrorException to refuse with its code.
    virtual bool CheckSpecial(uintptr_t value, int32_t parameterNumber, uint32_t functionNumber,
                              TSpecialParameter** head);
    // The function a document stored with data of its own (the name under tag 0x7D01A and the
    // group's pairs; may be null); the group may change the id. By default the id stands when
    // the group describes it.
    virtual bool ResolveDocuFunction(uint32_t* functionId, Sorvex::ITaggedAccess* data);

    // Calculates the function from `count` parameters (the first at `parameters`) into
    // `result`, for the object and part whose formula calls it. By default no function is
    // there: 0x800B88C8 is thrown.
    virtual void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, CObject* object, uint32_t part);
    // The same for a function with `deferredCount` deferred parameters, which it evaluates
    // through the call block.
    virtual void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, int deferredCount, TExtFunctionCallPB* call,
                                 CObject* object, uint32_t part);

private:
    uint32_t groupId;
    uint16_t version;
};
