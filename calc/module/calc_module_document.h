// CCalcModuleDocument: what a document keeps for calculation. Here its function list: every
// function that a formula of the document calls has one number there (from 1), which the
// compiled code names, and the run-time table resolves a number to its group and function id.
// CCalcModule::ModuleDoc finds or makes the module document of an object's document.
#pragma once

#include "calc/functions/module_functions.h"
#include "calc/functions/runtime_function.h"
#include "core/persistence/cluster_item.h"

#include <cstdint>
#include <string>
#include <vector>

class CCalcImportList;
class CList32;
class CStr;
class TAddress;
class CVarList;
namespace Sorvex {
class ITaggedAccess;
}
class CCalcVirtualList;
class CDocument;
class CObject;
class IClusterStore;
class IReferenceListUses;
struct TObjAndRefDesc;
struct TReferenceDesc;

// The name by which formulas of other documents name a component (a string value).
constexpr uint32_t kPropComponentName = 0x145A11A;
// The kind of link of a file-list entry that a formula's reference into another document made.
constexpr uint32_t kFileLinkCalcImport = 0x154A0C7;

class CCalcModuleDocument {
public:
    explicit CCalcModuleDocument(CDocument* document) : document(document) {}
    ~CCalcModuleDocument();
    CCalcModuleDocument(const CCalcModuleDocument&) = delete;
    CCalcModuleDocument& operator=(const CCalcModuleDocument&) = delete;

    CDocument* Document() const { return document; }

    // The number of the function with run-time id `id` (groups are not compared); a missing
    // one is appended for the group when `add` is set (the table holds a use of the group),
    // else 0.
    int32_t LookupFunction(CFunctionGroup* group, uint32_t id, bool add);
    // The number of the function with that run-time id, 0 when missing; never adds.
    int32_t LookupFunction(uint32_t id);
    // Clears the entry, then copies the run-time entry of the number (left clear without one).
    void GetRuntimeFunction(int32_t number, TRuntimeFunction* entry);
    int32_t FunctionCount();
    // The tagged data the document keeps for a function (for an encoded special function its
    // name as written under kTagFunctionName and its tag/data pairs): a new access on it that
    // the caller releases and that changes what is kept; null for a number without function.
    Sorvex::ITaggedAccess* AcquireFunctionData(int32_t number);
    // Takes the entries of the block (a tagged data block) into the function's data when it
    // holds no group data yet; false when it did, or for a number without function.
    bool SetFunctionData(int32_t number, const uint8_t* block, uint32_t size);
    // A copy of the function's tagged data, empty without function.
    std::vector<uint8_t> FunctionData(int32_t number);

    // The names of components that references name without the component being there: the
    // 1-based number of the name (case-insensitive), entered when missing, with one use taken;
    // 0 for an empty name or a full list.
    uint16_t EnterComponentName(const std::u16string& name);
    // One more use of a valid number (false for none), or one less: the last frees it.
    bool UseComponentName(uint16_t number);
    void ReleaseComponentName(uint16_t number);
    // The name of a valid number, else empty.
    std::u16string ComponentName(uint16_t number) const;

    // The document's virtual list, made when `create` is set in a cluster of its own (null
    // while the document's store is unknown).
    CCalcVirtualList* VirtualList(bool create);
    // The document's import list, made like the virtual list.
    CCalcImportList* ImportList(bool create);

    // Moves the name and file links of the record to `newTarget`, which the record then names
    // (a reference taken), when a reference goes from document `from` to document `to`: into
    // a virtual or import list of `to` the component's name comes along (from `from`'s name
    // list, or the component's kPropComponentName), into an import list also the file (of the
    // component's document, or `from`'s entry); any other target gives the links back. Answers
    // whether every link the target needs was kept.
    static bool TransferDescriptor(TObjAndRefDesc* record, CDocument* from, CDocument* to,
                                   CObject* newTarget);
    // The store that takes the document's new clusters (the first known wins).
    void SetStore(IClusterStore* documentStore);

private:
    template <typename TList>
    TList* MakeList(uint32_t classTag, RClusterItem* cluster, TList** list, bool create);

    struct TComponentName {
        std::u16string name; // empty once free
        int32_t uses;
    };

    CDocument* document; // not counted: the document owns its module document
    std::vector<TComponentName> componentNames;
    IClusterStore* store = nullptr; // not counted: the document's
    RClusterItem virtualCluster;
    CCalcVirtualList* virtualList = nullptr; // the head of virtualCluster
    RClusterItem importCluster;
    CCalcImportList* importList = nullptr; // the head of importCluster

    // ---- iteration setting (least form: the document property is read later) ----
public:
    // Whether formulas may refer to each other in circles and iterate.
    bool IterationsOn() const { return iterationsOn; }
    void SetIterationsOn(bool on) { iterationsOn = on; }

private:
    bool iterationsOn = false;
    // ---- The document's function list ----
public:
    TModuleFunctions& Functions() { return functionTable; }
    // The stored list (null without one unless `create`); an old-format list turns into it.
    CVarList* FunctionList(bool create);
    // The run-time table, one entry per function at its number; null without a list.
    const std::vector<TRuntimeFunction>* RuntimeFuncInfo(bool create);
    // The function's dependency value: a dependency chain's head, or minus its uses.
    int32_t GetFuncDeps(int32_t number);
    // A formula at `formula` starts (create) or stops using the function.
    void HandleFunctionReference(int32_t number, const TAddress& formula, bool create,
                                 bool withDependencies);
    void SetFunctionName(int32_t number, const CStr& name);
    // The group's name of the function, else the name stored with it; null without one.
    CStr* GetFunctionName(int32_t number, CStr* text, uint16_t flags);
    // The number here of function `number` of `from`, added when missing.
    int32_t TransferFunction(CCalcModuleDocument* from, int32_t number);
    // Copies the whole list of `from` into this one, which has none yet.
    bool CloneCompleteFunctionList(CCalcModuleDocument* from);
    // Repairs the stored descriptions of functions that came in known only by name; the
    // numbers of those in use that changed (the caller releases the list), or null.
    CList32* AcquireDamagedFunctionList();

private:
    TModuleFunctions functionTable{this};
};

class CCalcModule {
public:
    // The module document of the object's document, made when `create` is set; null for an
    // object outside every document.
    static CCalcModuleDocument* ModuleDoc(CObject* object, bool create);
    static CCalcModuleDocument* ModuleDoc(CDocument* document, bool create);
    // The document goes away: its module document with it.
    static void DocumentClosed(CDocument* document);
    // The uses that references hold of the module documents' lists (installed with
    // SetReferenceListUses).
    static IReferenceListUses* ListUses();
    // Whether two descriptors are the same: of one kind, size and bytes (no module compares
    // its own kinds yet).
    static bool DescriptorsAreEqual(const TReferenceDesc* a, const TReferenceDesc* b);
};
