// CCalcExportList: the values a document offers to formulas of other documents: one element per
// exported target, with the exchange key that importers name it by, the target (a data part of
// a component's calculation interface, or of the virtual list for a missing component) and the
// number of the target component's name in the module document's component name list.
//
// An element, 14 bytes: key (32), the target's item (its 4-byte stored id), the target's data
// part (32), name number (16; bit 0x8000 while the element is still in the old format). In
// memory the list also holds a counted reference of each target's item beside the element
// (the 4-byte field keeps the storage's id, never a pointer).
#pragma once

#include "calc/calculator/calc_interface.h"
#include "core/kernel/identifier.h"
#include "core/lists/fixed_list.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <string>
#include <vector>

class CCalcModuleDocument;
class CDocument;
class CGlobalImpExpList;
class TFileSpec;
class ITaskProgress;
class TFormulaConversion;
struct TReferenceDesc;

constexpr uint32_t kCCalcExportListClassTag = ClassId(0x2AAE);   // 0x1557042
constexpr uint32_t kCCalcExpInterfaceClassTag = ClassId(0x2AAD); // 0x1556842

class CCalcExportList;

// The export list's calculation interface: a data part is an element number of the list. An
// element's dependents are the import elements bound to its exchange entry, listed in the
// exchange list's own store, so a change of an exported value reaches the importing formulas.
class CCalcExpInterface final : public CCalcInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCalcExpInterface(CCalcExportList* list);

    // The dependency store is the exchange list's (null while it has not been made).
    void MakeDepList(uint16_t flags) override;
    // The element's exchange entry's dependency element, its descriptor's flags in *refFlags;
    // 0 for an element that is not valid or not registered.
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    // One number per element (0 for elements not valid or not registered), heap-allocated
    // (malloc) for the caller; the store is left for the caller to take from MakeDepList.
    void GetDepIndexes(CDependencyStore** store, int32_t** indexes, int32_t* count) override;
    int32_t GetDepReferences(uint32_t** parts) override;
    // The target's name changed: the element's exchange entry takes the target's new
    // descriptor.
    void DescOfReferedChanged(uint32_t part) override;

private:
    CCalcExportList* List() const;
};

// The name number of an element still in the old format carries this bit.
constexpr uint16_t kExportOldFormat = 0x8000;

class CCalcExportList final : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalcExportList(CObject* owner, CCalcModuleDocument* module);
    // A list read with its cluster: no module document until one takes it over.
    CCalcExportList(const RItem& item, TClassInstanceSize size);
    ~CCalcExportList() override;

    // An export for an importer: the component named by the first part of `path` in the
    // document (one whose calculation interface takes descriptors of the descriptor's kind),
    // or the document's virtual list under that name when there is none, turns the descriptor
    // into a data part; the element {key, target, name} depends on that target. The element's
    // number, 0 when no interface takes the descriptor; a target without storage item throws.
    int32_t AddExport(const TReferenceDesc* desc, const std::u16string& path, uint32_t key);
    // The first element of the component name whose exchange entry's descriptor equals desc,
    // or 0.
    int32_t FindExport(const TReferenceDesc* desc, const std::u16string& name);
    // Appends an element for the key and name number (and target): its number. The target is
    // held as it is; no dependency is made.
    int32_t AddExport(uint32_t key, uint16_t name);
    int32_t AddExport(uint32_t key, const TAddress& target, uint16_t name);
    // The element's key and name number; false for an element that is not valid.
    bool ExportAt(int32_t element, uint32_t* key, uint16_t* name);
    // The element's target; false (empty) for an element that is not valid or has none.
    bool GetTarget(int32_t element, TAddress* target);
    // Points the element at a new target: a reference cloned from the new target's interface
    // with the element as its dependent, the old one's dependency removed and its reference
    // given back.
    void SetTarget(int32_t element, const TAddress& target);
    // The element's component name and whether the element is still in the old format.
    bool ComponentName(int32_t element, std::u16string* name, bool* oldFormat);
    // Keys changed while the document opened (another open list owned them): {old, new}
    // pairs, stored with the list and kept in the order of the old keys, so that importers
    // that hold an old key still find the element. MapKey turns an old key into its new one
    // (false, the key untouched, for a key never changed).
    bool MapKey(uint32_t* key);
    void AddKeyRemap(uint32_t oldKey, uint32_t newKey);
    // The element's entry in the exchange list (0: none) with its key, and setting it.
    int32_t GlobalIndex(int32_t element, uint32_t* key);
    void SetGlobalIndex(int32_t element, int32_t entry);

    // The conversion of a document of the old format: every element with a target meets the
    // conversion (its component forgets its dependencies once) and keeps its component's name
    // (a component's name, or the virtual element's), marked as still in the old format.
    // Steps the progress once per element.
    void ConvertDocument(TFormulaConversion* conversion, ITaskProgress* progress = nullptr);
    // Converts an element still in the old format with the old descriptor its importer kept:
    // the target's interface turns the old part into a new one, which the element then
    // depends on; answers the new part's descriptor (the caller's), null without interface.
    TReferenceDesc* ConvertOldEntry(int32_t element, const TReferenceDesc* oldDesc);

    // Writing: the held items' ids into the elements. Reading: elements of the other byte
    // order turned field by field, the ids resolved into held items.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void DeleteAt(int32_t element) override;
    // Property 0x148581A answers the list's calculation interface (made on the first request).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CCalcExpInterface* CalcInterface();

    // Null once the module document has gone.
    CCalcModuleDocument* Module() const { return module; }
    void ModuleGone() { module = nullptr; }
    void SetModule(CCalcModuleDocument* m) { module = m; }

private:
    // The element's bytes; false for an element that is not valid or of another size.
    bool Element(int32_t element, uint8_t* bytes);
    TAddress* HeldTarget(int32_t element);
    // The held item's id written into the element.
    void WriteTargetId(int32_t element);

    // DocumentOpened's registration of the elements in the exchange list.
    void RegisterElements(CGlobalImpExpList* exchange, CDocument* document);

    CCalcModuleDocument* module = nullptr;      // not counted: the module document owns the list
    std::vector<TAddress> targets;              // per element (from 1 at 0), one reference each
    std::vector<int32_t> globalIndexes;         // per element, its exchange entry; not stored
    CCalcExpInterface* calcInterface = nullptr; // owned, made on the first request
    CFixedList* keyRemaps = nullptr;            // owned, stored; made on the first change
    // The remap list when it is one (a read list of another element size is none).
    CFixedList* KeyRemaps() const;

    // ---- document notices ----
public:
    // The document has opened: every element not yet in the exchange list takes its entry
    // there (its own closed one when its key names one, else a new one; a key another open list
    // owns is replaced by a new key), and the formulas that import it are recalculated.
    void DocumentOpened(CDocument* document);
    // The document closes: the elements leave the exchange list; entries with importers stay
    // there, closed.
    void DocumentClosed(CDocument* document);
    // The document has another file: the importers' links to it follow.
    void DocumentFileChanged(CDocument* document, const TFileSpec& file);
    // The elements no import reads any more go, with their entries, their targets' references
    // and their name numbers (so that unused exports are not stored).
    void RemoveEntries();
    // The element's target is going away: the element reads a new element of the document's
    // virtual list with the target's name and descriptor instead, so that a component of that
    // name binds it again.
    void InvalidateRef(int32_t element);
    // The component that was named by the name number has a new name: the elements of that
    // number take the new name's, and their importers the new name.
    void CompNameChanged(CObject* component, uint16_t oldName);
};
