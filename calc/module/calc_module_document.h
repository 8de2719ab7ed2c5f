// CCalcModuleDocument: what a document keeps for calculation. Here its function list: every
// function that a formula of the document calls has one number there (from 1), which the
// compiled code names, and the run-time table resolves a number to its group and function id.
// CCalcModule::ModuleDoc finds or makes the module document of an object's document.
#pragma once

#include "calc/functions/runtime_function.h"
#include "core/persistence/cluster_item.h"

#include <cstdint>
#include <string>
#include <vector>

class CCalcVirtualList;
class CDocument;
class CObject;
class IClusterStore;
class IReferenceListUses;

class CCalcModuleDocument {
public:
    explicit CCalcModuleDocument(CDocument* document) : document(document) {}
    ~CCalcModuleDocument();
    CCalcModuleDocument(const CCalcModuleDocument&) = delete;
    CCalcModuleDocument& operator=(const CCalcModuleDocument&) = delete;

    CDocument* Document() const { return document; }

    // The number of the group's function; a missing one is appended when `add` is set (the
    // table holds a use of the group), else 0.
    int32_t LookupFunction(CFunctionGroup* group, uint32_t id, bool add);
    // The number of the function with that run-time id, 0 when missing; never adds.
    int32_t LookupFunction(uint32_t id) const;
    // Clears the entry, then copies the run-time entry of the number (left clear without one).
    void GetRuntimeFunction(int32_t number, TRuntimeFunction* entry) const;
    int32_t FunctionCount() const { return static_cast<int32_t>(functions.size()); }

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
    // The store that takes the document's new clusters (the first known wins).
    void SetStore(IClusterStore* documentStore);

private:
    struct TComponentName {
        std::u16string name; // empty once free
        int32_t uses;
    };

    CDocument* document; // not counted: the document owns its module document
    std::vector<TRuntimeFunction> functions;
    std::vector<TComponentName> componentNames;
    IClusterStore* store = nullptr; // not counted: the document's
    RClusterItem virtualCluster;
    CCalcVirtualList* virtualList = nullptr; // the head of virtualCluster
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
};
