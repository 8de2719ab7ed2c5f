// CCalcModuleDocument: what a document keeps for calculation. Here its function list: every
// function that a formula of the document calls has one number there (from 1), which the
// compiled code names, and the run-time table resolves a number to its group and function id.
// CCalcModule::ModuleDoc finds or makes the module document of an object's document.
#pragma once

#include "calc/functions/runtime_function.h"

#include <cstdint>
#include <vector>

class CDocument;
class CObject;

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

private:
    CDocument* document; // not counted: the document owns its module document
    std::vector<TRuntimeFunction> functions;
};

class CCalcModule {
public:
    // The module document of the object's document, made when `create` is set; null for an
    // object outside every document.
    static CCalcModuleDocument* ModuleDoc(CObject* object, bool create);
    static CCalcModuleDocument* ModuleDoc(CDocument* document, bool create);
    // The document goes away: its module document with it.
    static void DocumentClosed(CDocument* document);
};
