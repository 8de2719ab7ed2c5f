// CCalcVirtualList: the references of a document's formulas to components that are not there
// (yet): one element per (component name, descriptor) pair, use-counted, the name held as a
// number of the module document's component-name list. Its calculation interface
// (CCalcVirtInterface) lets formulas hold such a reference like any other; its data part is
// the element number.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/module/calc_module_list.h"

#include <cstdint>
#include <vector>

class CCalcModuleDocument;
class TOldDescriptorConverter;
class ITaskProgress;

constexpr uint32_t kCCalcVirtualListClassTag = ClassId(0x2AC2);   // 0x1561042
constexpr uint32_t kCCalcVirtInterfaceClassTag = ClassId(0x2ABF); // 0x155F842

class CCalcVirtInterface final : public CCalcListInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    using CCalcListInterface::CCalcListInterface;
    using CCalcListInterface::DescToDataPart;

    // A new element for the record's name number and descriptor.
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;
};

class CCalcVirtualList final : public CCalcModuleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalcVirtualList(CObject* owner, CCalcModuleDocument* module);
    // A list read with its cluster: no module document until one takes it over.
    CCalcVirtualList(const RItem& item, TClassInstanceSize size);
    ~CCalcVirtualList() override;

    // Appends an element (one use) with the descriptor and one use of the name number: the
    // element number, 0 without name or descriptor.
    int32_t AddElement(uint16_t name, const TReferenceDesc* desc);
    // The element's name number, 0 for an element that is not valid.
    uint16_t ElementName(int32_t element);
    // One use less; the last frees the element and its use of the name.
    void DeleteAt(int32_t element) override;

    // Turns the elements of a list read in the old form ({4 bytes, number of the name in the
    // old names, old descriptor}) into descriptors with entries: the name entered into the
    // module document's name list, the descriptor a module converts; then lets the old names
    // go. An element too short, with a name the old names lack, or whose descriptor no module
    // knows, keeps no descriptor and no name. A list with entries is left as it is.
    // Each element converted steps the progress (when given); afterwards the list holds
    // conversion marks.
    void ConvertDocument(TOldDescriptorConverter* converter, ITaskProgress* progress = nullptr);
    // Takes the old names (a dictionary of names; one reference) a reader of the old form
    // brings, in place of any before.
    void AdoptOldNames(CObject* names);

private:
    // What the list keeps beside each element's descriptor (stored as 12 bytes).
    struct TVirtualEntry {
        uint32_t kind;
        uint16_t name;
        uint16_t flags;
        uint32_t dependency;
    };
    void SetEntry(int32_t element, const TVirtualEntry& entry);
    int32_t EntryFlagsOffset() const override;
    void PrepareCopiedEntry(uint8_t* entry) override;
    void SwapOldElementHead(uint8_t* data, uint32_t size) override;

    // The names of a list of the old format (read, never written by this program); owned.
    CObject* oldNames = nullptr;
    CCalcVirtInterface calc;
};
