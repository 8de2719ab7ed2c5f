// CCalcExportList: the values a document offers to formulas of other documents: one element per
// exported target, with the exchange key that importers name it by and the number of the
// target component's name in the module document's component name list. Binding the imports of
// other documents to these elements, and the targets themselves, come with the exchange list.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/fixed_list.h"

#include <cstdint>

class CCalcModuleDocument;
class CDocument;
class TFileSpec;

constexpr uint32_t kCCalcExportListClassTag = ClassId(0x2AAE); // 0x1557042

class CCalcExportList final : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalcExportList(CObject* owner, CCalcModuleDocument* module);
    // A list read with its cluster: no module document until one takes it over.
    CCalcExportList(const RItem& item, TClassInstanceSize size);

    // Appends an element for the key and name number: its number.
    int32_t AddExport(uint32_t key, uint16_t name);
    // The element's key and name number; false for an element that is not valid.
    bool ExportAt(int32_t element, uint32_t* key, uint16_t* name);

    // Null once the module document has gone.
    CCalcModuleDocument* Module() const { return module; }
    void ModuleGone() { module = nullptr; }
    void SetModule(CCalcModuleDocument* m) { module = m; }

private:
    CCalcModuleDocument* module = nullptr; // not counted: the module document owns the list

    // ---- document notices ----
public:
    // The document was opened, closed or given another file; the entries name their document
    // by the exchange list's key, so none of these changes them yet.
    void DocumentOpened(CDocument* document);
    void DocumentClosed(CDocument* document);
    void DocumentFileChanged(CDocument* document, const TFileSpec& file);
};
