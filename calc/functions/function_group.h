// CFunctionGroup: a group of calculation functions (the standard functions, a module's own)
// that describes its functions to the compiler, names them, calls them for the interpreter,
// adds what it keeps per document to a document's function list and hears of the formulas
// that start or stop using a function.
#pragma once

#include "calc/functions/runtime_function.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class CCalcModuleDocument;
class CDocument;
class CStr;
class TAddress;
struct TExtFunctionCallPB;
struct TVStackElement;
namespace Sorvex {
class ITaggedAccess;
}
struct TExtFunctionCallPB;
struct TVStackElement;

constexpr uint32_t kCFunctionGroupClassTag = ClassId(0x2AB2);      // 0x1559042
constexpr uint32_t kCUnimpFunctionGroupClassTag = ClassId(0x2ABB); // 0x155D842

// The group id of the program's built-in functions (the class id of their group).
constexpr uint32_t kBuiltinFunctionGroupId = 0x1559842;
// The group id that a document gives a function it knows only by name.
constexpr uint32_t kNamedOnlyFunctionGroupId = 0x1B0D042;

class CFunctionGroup : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFunctionGroup(uint32_t groupId, uint16_t version)
        : groupId(groupId), version(version), collectionId(groupId) {}

    uint32_t GroupId() const { return groupId; }
    // The collection the group's functions are offered in (its own id unless set).
    uint32_t CollectionId() const { return collectionId; }
    void SetCollectionId(uint32_t id) { collectionId = id; }
    uint16_t Version() const { return version; }
    // Set from construction on; the group list clears it for a group it makes from a
    // registration, so that it stays set only in the stand-in of a group that is not there.
    bool IsPlaceholder() const { return placeholder != 0; }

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

    // Adds what the group keeps per document to the document's function `number`; by default
    // the function's stored description. Answers the function's id (another one when the
    // group changed it).
    virtual uint32_t AddToDocu(uint32_t id, CCalcModuleDocument* document, int32_t number);
    // The function's name into `text` (a new string when null, which the caller frees), or
    // null when the group gives none.
    virtual CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t flags);
    // A formula at `formula` starts (create) or stops using the function.
    virtual void FunctionUseChange(uint32_t id, const TAddress& formula, bool create);
    // Calculates the function from `count` parameters (the first at `parameters`) into
    // `result`, for the object and part whose formula calls it. By default no function is
    // there: kStatusCalcNotImplemented is thrown.
    virtual void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, CObject* object, uint32_t part);
    // The same for a function with `deferredCount` deferred parameters, which it evaluates
    // through the call block.
    virtual void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, int deferredCount, TExtFunctionCallPB* call,
                                 CObject* object, uint32_t part);

    // A document was shown (1), saved (2) or closed (3); by default nothing happens.
    virtual void NotifyEvent(int32_t event, CDocument* document);

    // Recalculates the formulas of the document (of every open document for null) that use the
    // function (its runtime id); true when some formula uses it and was recalculated.
    static bool RecalcFunction(uint32_t function, CDocument* document);

private:
    friend class CFunctionGroupList;

    uint32_t groupId;
    uint16_t version;
    uint32_t collectionId;
    uint8_t placeholder = 1;

    // ---- calculation notices ----
public:
    // A background calculation starts, and ends: the groups' calculations in progress.
    static void StartCalculation();
    static void CalculationFinished();
    static bool CalculationRunning();
};

// The stand-in the group list makes for a group id that no available group has: it keeps
// the documents' functions of that group by number, describes none and calculates none.
class CUnimpFunctionGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CUnimpFunctionGroup(uint32_t groupId) : CFunctionGroup(groupId, 0) {}

    // Every function of the group resolves to the stand-in.
    bool ResolveDocuFunction(uint32_t*, Sorvex::ITaggedAccess*) override { return true; }
    // Nothing is added: the document keeps what it had.
    uint32_t AddToDocu(uint32_t id, CCalcModuleDocument*, int32_t) override { return id; }
};
