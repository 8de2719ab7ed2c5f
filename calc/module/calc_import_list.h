// CCalcImportList: the references of a document's formulas to values of other documents: one
// element per distinct imported reference, use-counted, holding the descriptor of the target
// in the other document, the number of that document's file in this document's file list
// and the number of the target component's name in the module document's component-name
// list. Its calculation interface (CCalcImpInterface) lets formulas hold such a reference like
// any other; its data part is the element number. Binding elements to the exports of open
// documents comes with the exchange list.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/module/calc_module_list.h"

#include <cstdint>
#include <string>
#include <vector>

class CCalcModuleDocument;
class CDocument;
class CFileList;
class CGlobalImpExpList;
class TFileSpec;

constexpr uint32_t kCCalcImportListClassTag = ClassId(0x2AA2);   // 0x1551042
constexpr uint32_t kCCalcImpInterfaceClassTag = ClassId(0x2AAF); // 0x1557842

// The file list of the document (of the program's) that the object belongs to, made when
// `create` is set; null without one.
CFileList* DocFileList(const CObject* object, bool create);
CFileList* DocFileList(CDocument* document, bool create);
// The object's kPropComponentName, empty when it has none.
std::u16string ComponentNameOf(CObject* object);
// A new file-list entry (one use) for the document's file as a formula's link: its number, 0
// when the document is none of the program's, has no file, or the number would not fit 16 bits.
uint16_t EnterDocumentFile(CFileList* files, CDocument* document);

// A component name of the old format at `bytes` (at most `size` of them): a first byte with
// bit 0x80 counts (low 7 bits) one-byte characters after it, else the first two bytes (high
// byte first) count two-byte characters (high byte first) after them. The bytes the name took;
// 0, the name empty, for a count of 0 or a name cut short.
uint32_t UnpackOldName(int32_t size, const uint8_t* bytes, std::u16string* name);

class TOldDescriptorConverter;
class ITaskProgress;

// A converted import list's flag: its elements may name one target twice and wait to be
// merged once the documents they read have been found.
constexpr uint16_t kImportListMergePending = 0x0080;

class CCalcImpInterface final : public CCalcListInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    using CCalcListInterface::CCalcListInterface;
    using CCalcListInterface::DescToDataPart;

    // The element of the record's file, name and descriptor: an equal one gets one more use,
    // else a new one is made. False without a file number, a name number or a descriptor.
    // A new element is bound at once to the export it reads (see
    // CGlobalImpExpList::AddImport).
    bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) override;
    bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) override;
    // The formulas that read an element: their dependency element is kept in its entry.
    void SetDepIndex(uint32_t part, int32_t depIndex) override;
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    void GetDepIndexes(CDependencyStore** store, int32_t** indexes, int32_t* count) override;
    int32_t GetDepReferences(uint32_t** parts) override;
    // The value of the export a bound element reads; an unbound element, or one whose export
    // cannot be reached, throws 0x800B8848.
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags) override;
    // The export's text (see CGlobalImpExpList::CreateText); the null reference when there is
    // none.
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    using CCalcListInterface::CreateText;
    // The object and part a bound element's export reads (the exchange list's answer); both
    // cleared and false otherwise.
    bool ResolveToFinal(uint32_t part, CObject** object, uint32_t* finalPart,
                        uint16_t flags) override;
};

class CCalcImportList final : public CCalcModuleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalcImportList(CObject* owner, CCalcModuleDocument* module);
    // A list read with its cluster: no module document until one takes it over.
    CCalcImportList(const RItem& item, TClassInstanceSize size);
    // The elements still bound give back their uses of the exchange list's entries.
    ~CCalcImportList() override;

    // Appends an element (one use) for the record's descriptor, taking one use of its file
    // and name numbers; `entry` is the exchange entry it is bound to (0: none yet). The element
    // number, 0 when the record lacks a descriptor.
    int32_t AddImport(const TObjAndRefDesc& record, int32_t entry, uint32_t key);
    // The valid element with the record's file, name and kind and an equal descriptor, or 0.
    int32_t FindImport(const TObjAndRefDesc& record);
    // The element's component name and file number; answers the descriptor kind (0 for an
    // element that is not valid).
    uint32_t ComponentName(int32_t element, std::u16string* name, int32_t* file);
    // The record of a valid element: the list (a reference taken), its file and name numbers
    // (one use of each taken) and a copy of its descriptor; false, the record untouched, for
    // an element that is not valid.
    bool Describe(int32_t element, TObjAndRefDesc* record);
    // The element reads its target by a copy of the descriptor now (kind and flags too).
    void SetDescriptor(int32_t element, const TReferenceDesc* desc);
    // The element's component has another name: the element's name number becomes that name's
    // (the old number's use given back).
    void SetComponentName(int32_t element, const std::u16string& name);
    // One use less; the last gives back the element's uses of its file and name numbers.
    void DeleteAt(int32_t element) override;

    // Turns the elements of a list read in the old form ({file number, key, 4 bytes, packed
    // component name, old descriptor}) into descriptors with entries: the file number (one
    // use of a valid one), the name entered into the module document's name list, the
    // descriptor a module converts. An element too short for its parts, or whose descriptor no
    // module knows, keeps no descriptor and no links. A list with entries is left as it is.
    // Each element converted steps the progress (when given). Afterwards the list holds
    // conversion marks and waits to merge duplicates (kImportListMergePending).
    void ConvertDocument(TOldDescriptorConverter* converter, ITaskProgress* progress = nullptr);
    bool MergePending() const { return (ListFlags() & kImportListMergePending) != 0; }
    // Ends the merge-pending state: bound elements that read the same final target with the
    // same descriptor flags are duplicates of the first of them, and the formulas' references
    // of every duplicate move to that first element.
    void MergeDuplicates();

    // The exchange entry the element is bound to, 0 while unbound.
    int32_t Binding(int32_t element) const;
    // Binds the element to an exchange entry (0: unbinds it), as one of the entry's importers.
    void Bind(int32_t element, int32_t entry);
    // The descriptor flags and the exchange key of a valid element (0 otherwise).
    uint16_t ElementFlags(int32_t element);
    uint32_t ElementKey(int32_t element);
    // The dependency element of the formulas that read the element (0: none), and setting it.
    int32_t ElementDependency(int32_t element);
    void SetElementDependency(int32_t element, int32_t dependency);

private:
    int32_t EntryFlagsOffset() const override;
    void PrepareCopiedEntry(uint8_t* entry) override;
    void SwapOldElementHead(uint8_t* data, uint32_t size) override;

    // What the list keeps beside each element's descriptor (stored as 18 bytes).
    struct TImportEntry {
        uint16_t file;
        uint16_t name;
        uint32_t kind;
        uint16_t flags;
        uint32_t key;
        uint32_t dependency;
    };
    // The entry of a valid element; false for one that is not valid.
    bool Entry(int32_t element, TImportEntry* entry);
    void SetEntry(int32_t element, const TImportEntry& entry);
    // Takes or gives back one use of a number of the document's file list or of the module
    // document's name list; false when there is no such valid number.
    bool UseFile(uint16_t file, bool use);
    bool UseName(uint16_t name, bool use);

    // DocumentShown's binding of the elements not bound to a live export.
    void BindUnbound(CGlobalImpExpList* exchange);
    // The open document most keys of the file's unbound elements name (null for none, also
    // when it is closing).
    CDocument* VoteForDocument(CGlobalImpExpList* exchange, int32_t file);

    std::vector<int32_t> bindings; // exchange entry of each element, 0 while unbound
    CCalcImpInterface calc;

    // ---- document notices ----
public:
    // The document is shown: the elements not bound to a live export are bound, each file
    // linked to its open document (one being opened, one open with that file, or the one
    // most of the file's keys name), each element then matched by key, remapped key, or
    // name, descriptor and file; elements of documents not open stay with closed entries.
    // The formulas that read a live export are recalculated (the service runs this inside a
    // big change, so the walks go to the recalculation thread).
    void DocumentShown(CDocument* document);
    // The list's document closes: every bound element leaves its exchange entry's importers
    // (a closed entry goes with its last one); the elements stay, naming their source by file
    // and name.
    void DocumentClosed(CDocument* document);
    // The exporting document of the given elements has a new file: the distinct file links of
    // those elements in the document's file list are rewritten to it (one that fails leaves
    // the others to be done).
    void UpdateFileLinks(const int32_t* elements, int32_t count, const TFileSpec& file);
};
