// TModuleFunctions: a document's function list as its calculation module document keeps it.
// Every function that a formula of the document calls has one element there, at a number
// (from 1) that compiled formulas name: a 14-byte head (group id, function id, dependency
// value, group version) and tagged data (the name as written, the stored description, data
// the group adds). The run-time table beside it resolves each number to its group object and
// run-time function id; it lives in memory only (it holds pointers) and is rebuilt from the
// list. A list read in the other byte order is converted once, on first use; an element whose
// head or tagged data are damaged is dropped (emptied, its number kept).
#pragma once

#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/runtime_function.h"

#include <cstdint>
#include <vector>

class CCalcModuleDocument;
class CDocuFunctionList;
class CList32;
class CStr;
class CTransferCache;
class CObject;
class CVarList;
class TAddress;
namespace Sorvex {
class ITaggedAccess;
}

// The tag of a function's stored description, a byte record.
constexpr uint32_t kTagFunctionDesc = 0x154A840;
// Descriptor flag: the function keeps a dependency chain in the calculation service.
constexpr uint16_t kFunctionFlagDependencies = 0x0040;
// The function ids of the built-in group that start periodic recalculations.
constexpr uint32_t kFunctionTriggerSeconds = kFnTimeSeconds;
constexpr uint32_t kFunctionTriggerMinutes = kFnTimeMinutes;
constexpr uint32_t kFunctionTriggerHours = kFnTimeHours;

// The head of a function-list element.
struct TFunctionHead {
    uint32_t groupId = 0;
    uint32_t functionId = 0;
    int32_t dependencies = 0; // a dependency chain's head, or minus the formulas using it
    uint16_t version = 0;

    static TFunctionHead Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// A function's stored description: 0, the count n of argument kinds, two description bytes,
// a 16-bit value high byte first, then the n argument kinds.
struct TStoredFunctionDesc {
    uint8_t byte2 = 0;
    uint8_t byte3 = 0;
    uint16_t value = 0;
    std::vector<uint8_t> kinds;

    static TStoredFunctionDesc From(const TRuntimeFunctionDesc& desc);
    // False for a record shorter than its count says.
    static bool Parse(const uint8_t* bytes, int32_t size, TStoredFunctionDesc* out);
    std::vector<uint8_t> Bytes() const;
};

// What the periodic recalculations of the calculation service are (installed by the
// service; none by default).
enum class TCalcTrigger { kSeconds, kMinutes, kHours };
using TStartCalcTrigger = void (*)(TCalcTrigger trigger);
TStartCalcTrigger SetCalcTriggerStarter(TStartCalcTrigger starter);

class TModuleFunctions {
public:
    explicit TModuleFunctions(CCalcModuleDocument* module) : module(module) {}
    ~TModuleFunctions();
    TModuleFunctions(const TModuleFunctions&) = delete;
    TModuleFunctions& operator=(const TModuleFunctions&) = delete;

    // The function list, made when missing and `create` is set; null otherwise.
    CVarList* FunctionList(bool create);
    // Takes over a list read with the document (one use; `otherByteOrder` when its writer had
    // the other byte order) or a list of the old format, when there is none yet.
    bool AdoptStoredList(CVarList* list, bool otherByteOrder);
    bool AdoptOldList(CDocuFunctionList* old);
    // The run-time table, built on first use; null without a function list.
    const std::vector<TRuntimeFunction>* RuntimeFuncInfo(bool create);

    int32_t LookupFunction(CFunctionGroup* group, uint32_t id, bool add);
    int32_t LookupFunction(uint32_t id);
    void GetRuntimeFunction(int32_t number, TRuntimeFunction* entry);
    int32_t Count();
    int32_t GetFuncDeps(int32_t number);
    void HandleFunctionReference(int32_t number, const TAddress& formula, bool create,
                                 bool withDependencies);
    void SetFunctionName(int32_t number, const CStr& name);
    CStr* GetFunctionName(int32_t number, CStr* text, uint16_t flags);
    Sorvex::ITaggedAccess* AcquireFunctionData(int32_t number);
    int32_t TransferFunction(CCalcModuleDocument* from, int32_t number);
    bool CloneCompleteFunctionList(CCalcModuleDocument* from);
    CList32* AcquireDamagedFunctionList();
    // Sets every dependency value to 0 (a format conversion); answers the ids of the
    // built-in group's functions whose value was not 0.
    std::vector<uint32_t> ClearDependencies();

    // The tagged data of the function, a copy (empty without one).
    std::vector<uint8_t> FunctionData(int32_t number);
    // Takes the entries of the block into the function's data when it holds no group data
    // yet (entries other than name and description); false otherwise.
    bool SetFunctionData(int32_t number, const uint8_t* block, uint32_t size);

private:
    bool ValidNumber(int32_t number);
    bool ReadHead(int32_t number, TFunctionHead* head);
    void WriteHead(int32_t number, const TFunctionHead& head);
    // Checks (and with `swap` converts) every element once; a damaged one is emptied.
    void PrepareElements(bool swap);
    void ConvertOldList();

    // The object a new function list is made with: the module document, so that the list is
    // stored in its cluster.
    const CObject* ListOwner() const;
    CCalcModuleDocument* module; // not counted: it owns this
    CVarList* list = nullptr;    // one use
    CDocuFunctionList* oldList = nullptr;
    bool preparePending = false; // a list taken over is checked on first use
    bool swapPending = false;    // and converted from the other byte order
    bool tableBuilt = false;
    std::vector<TRuntimeFunction> table; // one use of each group
    std::vector<int32_t> namedOnly;      // numbers resolved from a name-only head, ascending
    CTransferCache* transferCache = nullptr;
};
