// CFunctionGroupList: the program's function groups by group id, which resolve the functions
// that documents store by group, function id and tagged data of their own (encoded special
// functions). Made on first use; groups enter themselves.
#pragma once

#include "calc/functions/runtime_function.h"

#include <cstdint>
#include <vector>

// The tag of a special function's name in its tagged data.
constexpr uint32_t kTagFunctionName = 0x7D01A;

class CCalcModuleDocument;
class CFunctionGroup;
namespace Sorvex {
class ITaggedAccess;
}

class CFunctionGroupList {
public:
    // The program-wide list, made on first use; Close frees it (the groups lose its uses).
    static CFunctionGroupList* Complete();
    static void Close();

    // Enters the group (one use held); a second group of the same id is not entered.
    bool Add(CFunctionGroup* group);
    void RemoveGroup(CFunctionGroup* group);
    // The group of the id, no use taken; null when none.
    CFunctionGroup* Find(uint32_t groupId) const;

    // The runtime function of a function stored by group and function id with its data (may
    // be null) for the module document's function `number`; the group may change the ids.
    // False when no group or function answers.
    bool ResolveDocuFunction(uint32_t* groupId, uint32_t* functionId, CCalcModuleDocument* document,
                             int32_t number, Sorvex::ITaggedAccess* data, TRuntimeFunction* out);

private:
    ~CFunctionGroupList();

    std::vector<CFunctionGroup*> groups; // one use each
};
