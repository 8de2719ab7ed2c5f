/*
 * Keeps the calculation data that belongs to one document and finds that data again for an object
 * of the document. The module looks up or makes the module document and remembers the last pair
 * found; the module document in turn makes its lists on request as heads of clusters in the
 * document's store, or takes over heads read with the document. Settings are loaded from the
 * document's properties at the first query, and changes mark the module document's cluster as
 * changed. Formulas still waiting for recalculation travel as a packed block: written on save,
 * read back with the document, and used up by the recalculation. Documents of major version 1 are
 * converted on opening, before the calculation service hears of them.
 */
#include "calc/module/calc_module_document.h"

#include "calc/editing/formula_palette.h"

#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_conversion.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/formula/old_formula_list.h"
#include "calc/format/format_list.h"
#include "calc/functions/docu_function_list.h"
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_export_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/module/component_names.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/reference/reference_desc.h"
#include "components/kernel/mivo_component.h"
#include "core/collections/default_value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/ind_list.h"
#include "core/lists/var_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/arithmetic_statistics.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/task_progress.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// The components of the program's documents: a reference moved to one keeps no list links.
// The class comes with the components; its tag stands here until then.

// The name lists hold at most as many names as a 16-bit number counts.
constexpr size_t kMaxComponentNames = 0xFFFF;
// The component name list: use-counted UTF-16 names whose freed slots are used again.
constexpr uint16_t kComponentNameListFlags = 0x310;

// A reference's uses of a list entry go to the module document of the list's document.
class TModuleListUses final : public IReferenceListUses {
public:
    // The file list is looked up without being made, so an index in a document that has no file
    // list is refused. True means that one use was added, which ReleaseFileEntry gives back.
    bool UseFileEntry(CObject* object, uint16_t index) override {
        CFileList* files = DocFileList(object, false);
        if (!files || !files->ElementValid(index)) return false;
        files->UseAt(index);
        return true;
    }
    void ReleaseFileEntry(CObject* object, uint16_t index) override {
        if (CFileList* files = DocFileList(object, false)) files->DeleteAt(index);
    }
    // Unlike file entries, the bounds check is left to UseComponentName, which also refuses number
    // 0. A document without a module document has no names to use, and none is made for it here.
    bool UseVirtualEntry(CObject* object, uint16_t index) override {
        CCalcModuleDocument* m = CCalcModule::ModuleDoc(object, false);
        return m && m->UseComponentName(index);
    }
    void ReleaseVirtualEntry(CObject* object, uint16_t index) override {
        if (CCalcModuleDocument* m = CCalcModule::ModuleDoc(object, false))
            m->ReleaseComponentName(index);
    }
};

// The change message carries one optional tag as its direct object, which reaches the handler as
// its second argument. The module, the targeteer and the module document register their handlers
// through this one function, so their signatures must stay alike.
void RegisterChangeHandler(TClass* cls, uintptr_t (*handler)(CObject*, uintptr_t)) {
    const int32_t p = CObject::RegisterMethod(cls, kMsgChanged, handler);
    CObject::AddParameter(cls, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

// A change notice of the module document's document: a document property changed, which the
// calculation service hears.
uintptr_t ModuleDocumentChanged(CObject* self, uintptr_t change) {
    // The cast holds because RegisterClass ties this handler to the class of the module document
    // alone.
    auto* module = static_cast<CCalcModuleDocument*>(self);
    if (CCalculator* service = CCalculator::Service())
        service->DocuPropChanged(static_cast<uint32_t>(change), module->Document());
    // The status passes through an unsigned 32-bit value first, so a negative one would not be
    // sign-extended into the upper half of a 64-bit result.
    return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusPassToBase));
}

} // namespace

// The cached lookup is dropped before anything is torn down; otherwise a lookup during the steps
// below could still hand out this object. The lists are then told that their module is gone before
// their clusters are disposed of, so they do not reach back to it.
CCalcModuleDocument::~CCalcModuleDocument() {
    CCalcModule::ForgetModuleDoc(this);
    // While a write is under way the field only borrows the list of functionTable (see
    // FlattenExtra). Releasing it then would take away a use that this object does not own.
    if (storedFunctions && !writingFunctions) storedFunctions->Release();
    // Lists read with the document but never asked for know no module document.
    if (virtualList) virtualList->ModuleGone();
    virtualCluster.DisposeClusterObjects();
    if (importList) importList->ModuleGone();
    importCluster.DisposeClusterObjects();
    if (exportList) exportList->ModuleGone();
    exportCluster.DisposeClusterObjects();
    // The clusters are reached through the records in componentLists, so they are disposed of
    // before that list is released.
    for (int32_t i = 1; i <= ComponentFormulaListCount(); ++i)
        ComponentList(i).DisposeClusterObjects();
    if (componentLists) componentLists->Release();
    if (oldFormatList) oldFormatList->Release();
    if (oldFunctions) oldFunctions->Release();
    mainListCluster.DisposeClusterObjects();
    depStoreCluster.DisposeClusterObjects();
    // A name list made without a store has no cluster that holds it, so its single use is given
    // back here. With a cluster record the list goes with its cluster on the next line.
    if (componentNames && !componentNameCluster.Item().Record()) componentNames->Release();
    componentNameCluster.DisposeClusterObjects();
}

// Returns the list of component names, first taking over one read with the document. Other methods
// call it with false just to get componentNames filled, then use the member directly.
CStrList* CCalcModuleDocument::VirtCompList(bool create) {
    if (!componentNames) {
        // A list read with the document is the head of its cluster.
        CObject* read = componentNameCluster.Item().IsEmpty() ? nullptr : *componentNameCluster;
        // A head of another class is not taken as the name list; the cast would be wrong for it.
        if (read && read->IsA(kCStrListClassTag)) componentNames = static_cast<CStrList*>(read);
    }
    if (componentNames || !create) return componentNames;
    CObject* head = NewClusterHead(kCStrListClassTag, &componentNameCluster, [](CObject* parent) {
        return new CStrList(parent, 1, 0, kComponentNameListFlags);
    });
    // Without a store the names live with the module document alone.
    componentNames =
        head ? static_cast<CStrList*>(head) : new CStrList(nullptr, 1, 0, kComponentNameListFlags);
    return componentNames;
}

// Returns the name's number in the list, entering the name when it is not there yet. 0 stands for
// no name and is the answer for an empty name too, so callers can test the result directly.
uint16_t CCalcModuleDocument::EnterComponentName(const std::u16string& name) {
    if (name.empty()) return 0;
    CStrList* names = VirtCompList(true);
    const int32_t number = names->NewIfNotThere(CStr(name.c_str()));
    // A reference holds the number in 16 bits.
    if (number > static_cast<int32_t>(kMaxComponentNames)) {
        // The entry just taken is given back. Cut to 16 bits, 65536 would become 0 and 65537 would
        // become 1, which is the number of a different name.
        names->DeleteAt(number);
        return 0;
    }
    return static_cast<uint16_t>(number);
}

// Searches without making a list: a document that has no names yet answers 0, the same as for a
// name that is not found.
uint16_t CCalcModuleDocument::FindComponentName(const std::u16string& name) {
    CStrList* names = name.empty() ? nullptr : VirtCompList(false);
    if (!names) return 0;
    // Equal as entering finds it: exactly, or relaxed for a list that is not exact.
    const uint16_t how = (names->ListFlags() & kStrListExact) ? 0 : kFindRelaxed;
    const int32_t number = names->FindEqual(CStr(name.c_str()), how, 0);
    return number > 0 && number <= static_cast<int32_t>(kMaxComponentNames)
               ? static_cast<uint16_t>(number)
               : 0;
}

// Adds a use to an entry that exists already. Numbers count from 1, so 0 is refused before the
// list is asked; the result tells the caller whether there is a use to give back later.
bool CCalcModuleDocument::UseComponentName(uint16_t number) {
    if (!VirtCompList(false) || number == 0 || !componentNames->ElementValid(number)) return false;
    componentNames->UseAt(number);
    return true;
}

// Gives back one use. A number that is 0 or no longer valid is passed over silently, so callers
// need not check it first.
void CCalcModuleDocument::ReleaseComponentName(uint16_t number) {
    if (VirtCompList(false) && number != 0 && componentNames->ElementValid(number))
        componentNames->DeleteAt(number);
}

// The name comes back as a string of its own, so it stays usable after the entry is released;
// TransferDescriptor depends on that.
std::u16string CCalcModuleDocument::ComponentName(uint16_t number) {
    if (!VirtCompList(false) || number == 0 || !componentNames->ElementValid(number)) return {};
    CStr name;
    return componentNames->GetAt(number, &name) ? name.ToUTF16() : std::u16string();
}

// The first store stays. Clusters already made live in it, and a later call with another store
// must not spread the lists over two.
void CCalcModuleDocument::SetStore(IClusterStore* documentStore) {
    if (!store) store = documentStore;
}

// A list of the module document as the head of a new cluster of the document's store.
template <typename TList>
TList* CCalcModuleDocument::MakeList(uint32_t classTag, RClusterItem* cluster, TList** list,
                                     bool create) {
    // The takeover happens on the first request, whether or not `create` is set, and it is the
    // moment at which a list read from the store learns its module document through SetModule.
    if (!*list && !cluster->Item().IsEmpty()) {
        // A list read with the document: the head of its cluster, taken over.
        CObject* read = **cluster;
        if (read && read->IsA(classTag)) {
            *list = static_cast<TList*>(read);
            (*list)->SetModule(this);
        }
    }
    // Callers must expect null: either nothing was to be made, or the document offers no store in
    // which a cluster could be made.
    if (*list || !create || !Store()) return *list;
    CObject* placeholder = nullptr;
    // The cluster is made around a placeholder first, the list is built on that placeholder, and
    // SetClusterHead then puts the list in its place. The steps depend on one another in this
    // order.
    RClusterItem made(Store(), &placeholder, classTag, 1);
    auto* head = new TList(placeholder, this);
    made.SetClusterHead(head, &placeholder);
    head->Release(); // the cluster holds its head
    // Going through PutStoredItem marks the module document's cluster as changed along with
    // filling the field; a plain assignment would leave the new list out of the next save.
    PutStoredItem(this, cluster, made);
    *list = head;
    return head;
}

CCalcVirtualList* CCalcModuleDocument::VirtualList(bool create) {
    return MakeList(kCCalcVirtualListClassTag, &virtualCluster, &virtualList, create);
}

CCalcImportList* CCalcModuleDocument::ImportList(bool create) {
    return MakeList(kCCalcImportListClassTag, &importCluster, &importList, create);
}

IReferenceListUses* CCalcModule::ListUses() {
    // The object has no state, so one instance serves all documents. It is built at the first call
    // and lives until the program ends; callers must not delete it.
    static TModuleListUses sUses;
    return &sUses;
}

// Moves a reference to a new target and adjusts its two links, the component name and the file. An
// import list needs both, a virtual list needs the name, and a component needs neither. The result
// is false when a needed link could not be made or the target is of none of these classes; the
// reference points to the new target even then.
bool CCalcModuleDocument::TransferDescriptor(TObjAndRefDesc* od, CDocument* from, CDocument* to,
                                             CObject* newTarget) {
    if (!od || !newTarget) return false;
    CObject* current = od->object;
    CCalcModuleDocument* fromModule = CCalcModule::ModuleDoc(from, false);
    const bool imported = newTarget->IsA(kCCalcImportListClassTag);
    const bool listed = imported || newTarget->IsA(kCCalcVirtualListClassTag);
    bool kept = true;
    // A name link that already lies in the right document is left as it is. Only a missing link,
    // or one that counts in another document's list, has to be entered anew.
    if (listed && (od->virtualIndex == 0 || from != to)) {
        // The name comes into the target document's list.
        std::u16string name;
        if (od->virtualIndex) {
            if (fromModule) {
                // The name is read before its use is given back, since releasing the last use may
                // free the slot.
                name = fromModule->ComponentName(od->virtualIndex);
                fromModule->ReleaseComponentName(od->virtualIndex);
            }
        } else {
            name = ComponentNameOf(current);
        }
        // Without a name no module document is made for the target. The index becomes 0 and the
        // reference counts as not kept.
        CCalcModuleDocument* toModule = name.empty() ? nullptr : CCalcModule::ModuleDoc(to, true);
        od->virtualIndex = toModule ? toModule->EnterComponentName(name) : 0;
        kept = od->virtualIndex != 0;
    }
    if (imported) {
        // So does the file of the document it reads.
        CFileList* files = DocFileList(to, true);
        // A reference that had no file so far gets the file of the document its current object
        // lives in; without a current object a null document is passed on.
        if (od->fileIndex == 0) {
            od->fileIndex = EnterDocumentFile(files, current ? current->Document() : nullptr);
            kept = kept && od->fileIndex != 0;
        } else if (from != to) {
            CFileList* fromFiles = DocFileList(from, false);
            const uint16_t old = od->fileIndex;
            // The entry is transferred while the old link still holds it in the source list; that
            // link is given back a few lines below, after the copy.
            int32_t entry = files && fromFiles ? CFileList::Transfer(files, fromFiles, old) : 0;
            // The reference stores the index in 16 bits: entry 0x10001 would be cut to 1 and name
            // another file. The entry is given back and 0 recorded instead.
            if (entry > 0xFFFF) {
                files->DeleteAt(entry);
                entry = 0;
            }
            if (fromFiles) fromFiles->DeleteAt(old);
            // When one of the documents has no file list, `entry` is still 0 here, so the
            // reference ends without a file and is reported as not kept.
            od->fileIndex = static_cast<uint16_t>(entry);
            kept = kept && od->fileIndex != 0;
        }
    } else if (listed && od->fileIndex && from != to) {
        // A virtual list keeps no file: the link in the other document is given back.
        if (CFileList* fromFiles = DocFileList(from, false)) fromFiles->DeleteAt(od->fileIndex);
        od->fileIndex = 0;
    } else if (!listed) {
        // A component needs no links: they are given back.
        kept = newTarget->IsA(kCMivoComponentClassTag);
        if (od->virtualIndex && fromModule) fromModule->ReleaseComponentName(od->virtualIndex);
        if (od->fileIndex)
            if (CFileList* fromFiles = DocFileList(from, false)) fromFiles->DeleteAt(od->fileIndex);
        // The indexes are cleared once their uses are given back, so the reference cannot release
        // them a second time.
        od->virtualIndex = 0;
        od->fileIndex = 0;
    }
    if (newTarget != current) {
        // The new target is held before the old one is let go, because the old object may be what
        // keeps the new one alive.
        newTarget->AddRef();
        od->object = newTarget;
        if (current) current->Release();
    }
    return kept;
}

// ---- the module document ----

TClass CCalcModuleDocument::sClass(kCCalcModuleDocumentClassTag, kCModuleDocumentClassTag, 7,
                                   &CCalcModuleDocument::RegisterClass);
TClass CCalcModule::sClass(kCCalcModuleClassTag, kCMivoModuleClassTag, 0,
                           &CCalcModule::RegisterClass);
TClass CCalcModTargeteer::sClass(kCCalcModTargeteerClassTag, kCTargeteerClassTag, 0,
                                 &CCalcModTargeteer::RegisterClass);

namespace {

// Stored fields of the module document.
constexpr uint32_t kFieldMainFormulaList = 0x154F015;
constexpr uint32_t kFieldDependencyStore = 0x154F025;
constexpr uint32_t kFieldComponentLists = 0x154F035;
constexpr uint32_t kFieldOldFunctionList = 0x154F055;
constexpr uint32_t kFieldAutoCalculation = 0x154F065;
constexpr uint32_t kFieldIterationsOn = 0x154F075;
constexpr uint32_t kFieldMaxIterations = 0x154F085;
constexpr uint32_t kFieldMaxAbsoluteChange = 0x154F095;
constexpr uint32_t kFieldMaxRelativeChange = 0x154F0A5;
constexpr uint32_t kFieldExportList = 0x154F0B5;
constexpr uint32_t kFieldImportList = 0x154F0C5;
constexpr uint32_t kFieldVirtualList = 0x154F0E5;
constexpr uint32_t kFieldComponentNames = 0x154F0F5;
constexpr uint32_t kFieldFunctionList = 0x154F0D5;

// Used by the class list for stored objects. The constructor it calls sets readFromStore, which
// changes how the settings are loaded.
CObject* MakeCalcModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CCalcModuleDocument(item, size);
}

// The cluster types of the lists the module document makes.
constexpr uint32_t kClusterTypeFormulaList = kCFormulaListClassTag;
constexpr uint32_t kClusterTypeDependencyStore = kCDependencyStoreClassTag;
// The element type of the component formula lists' list: a storage-item record alone.
constexpr uint32_t kTypeComponentListElement = 0;

// Reads packed numbers from a block without ever reading past its end.
class TPendingReader {
public:
    // The caller keeps the block alive and unchanged for as long as the reader is in use; only
    // pointers into it are held.
    TPendingReader(const uint8_t* data, size_t size) : at(data), end(data + size) {}
    bool AtEnd() const { return at >= end; }
    // False, nothing read, when the number would run past the end.
    bool Packed(uint32_t* value) {
        // The first byte gives the length: below 0x80, or exactly 0xFF, one byte; 0x80 to 0xBF two
        // bytes; the rest four. A block that ends in a lone 0x85 needs two bytes and has one, so
        // the answer is false and the position stays.
        if (at >= end) return false;
        const uint8_t b = *at;
        const size_t size = b < 0x80 || b == 0xFF ? 1 : (b & 0xC0) == 0x80 ? 2 : 4;
        if (static_cast<size_t>(end - at) < size) return false;
        // ReadPackedUInt32 wants a writable cursor, so the const is cast away for the call. The
        // reader's own position moves by the size checked above, not by the cursor.
        void* cursor = const_cast<uint8_t*>(at);
        *value = ReadPackedUInt32(&cursor);
        at += size;
        return true;
    }

private:
    const uint8_t* at;
    const uint8_t* end;
};

// The formulas a pending block names, by list number, each list's in ascending order, added to
// `into`: read as far as the block is sound (what follows damage names nothing, as its
// recalculation reads it). A list or formula number past what the packed form holds is damage
// too: no list has such a number, and the block written must hold every number it names.
void AddPendingFormulas(const std::vector<uint8_t>& block,
                        std::map<uint32_t, std::set<uint32_t>>* into) {
    // The block repeats one pattern: list number, count n, then n differences. Formulas taken in
    // before a damaged place stay in `into`; nothing after it is added.
    TPendingReader reader(block.data(), block.size());
    while (!reader.AtEnd()) {
        uint32_t listNumber = 0;
        uint32_t n = 0;
        if (!reader.Packed(&listNumber) || !reader.Packed(&n) || n == 0 ||
            listNumber > kPackedLargest)
            return;
        uint32_t formula = 0;
        // The numbers are stored as differences to the one before, starting from 0: the
        // differences 3, 2, 4 name the formulas 3, 5 and 9. A difference of 0 would repeat a
        // formula, so it counts as damage.
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t difference = 0;
            // The limit is tested by subtraction. `formula` never exceeds kPackedLargest, so the
            // right side cannot wrap, whereas adding first could.
            if (!reader.Packed(&difference) || difference == 0 ||
                difference > kPackedLargest - formula)
                return;
            formula += difference;
            (*into)[listNumber].insert(formula);
        }
    }
}

// Functions of the built-in group whose use in a converted document marks it with
// kDocuPropConvertedVolatile.
constexpr uint32_t kOldVolatileFunctions[] = {0x1559BF7, 0x1559C07, 0x1559C17, 0x1559C27,
                                              0x1559C77, 0x1559C87, 0x1559C97, 0x1559CA7};
constexpr uint32_t kDocuPropConvertedVolatile = 0x155385A;
constexpr uint32_t kFieldOldFormatList = 0x154F045;

// The names of the module's three collections of functions.
constexpr int16_t kStrListCollectionNames = 4501;
// The three collections: the functions by name, the groups' collections, the categories.
constexpr int32_t kCollectionNames = 1;
// The categories, at index 3, need no constant: GetProperty treats an index that is neither of
// these two as theirs.
constexpr int32_t kCollectionGroups = 2;

// Whether a calculation iterates; the other calculation settings (automatic calculation, the
// iteration count and the largest changes) have their defaults with the value types.
TDefaultValue gDefaultIterationsOn(kDocuPropIterationsOn, kTypeBoolean, 0, 0, &gDocumentDefaults);

// A stored limit as a double: a 16.16 value by its own scale, anything else converted.
double LimitOf(const TValue& value) {
    // The payload is read as signed: 0x00018000 gives 98304 / 65536 = 1.5, and 0xFFFF8000 gives
    // -0.5.
    if (value.typeId == kTypeFixed1616) return static_cast<int32_t>(value.payload) / 65536.0;
    return value.GetDouble();
}

} // namespace

// Ties each stored field tag to a member's offset and type. The type given must match the member's
// declaration, since values are read and written straight at that offset, and a tag already used
// in stored documents has to keep its meaning.
void CCalcModuleDocument::RegisterClass() {
    RegisterChangeHandler(&sClass, &ModuleDocumentChanged);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CCalcModuleDocument), &MakeCalcModuleDocument);
    gClassList->AddField(c, kFieldMainFormulaList, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, mainListCluster));
    gClassList->AddField(c, kFieldDependencyStore, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, depStoreCluster));
    gClassList->AddField(c, kFieldComponentLists, kCFixedItemListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, componentLists));
    gClassList->AddField(c, kFieldOldFormatList, kCFixedItemListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, oldFormatList));
    gClassList->AddField(c, kFieldOldFunctionList, kCDocuFunctionListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, oldFunctions));
    gClassList->AddField(c, kFieldAutoCalculation, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, autoCalculation));
    gClassList->AddField(c, kFieldIterationsOn, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, iterationsOn));
    gClassList->AddField(c, kFieldMaxIterations, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, maxIterations));
    gClassList->AddField(c, kFieldMaxAbsoluteChange, kTypeDouble, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, maxAbsoluteChange));
    gClassList->AddField(c, kFieldMaxRelativeChange, kTypeDouble, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, maxRelativeChange));
    gClassList->AddField(c, kFieldExportList, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, exportCluster));
    gClassList->AddField(c, kFieldImportList, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, importCluster));
    gClassList->AddField(c, kFieldVirtualList, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, virtualCluster));
    gClassList->AddField(c, kFieldComponentNames, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, componentNameCluster));
    // This member is a transfer slot, not the working list: FlattenExtra fills it for a write and
    // empties it after a read. The functions themselves live in functionTable.
    gClassList->AddField(c, kFieldFunctionList, kCVarListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CCalcModuleDocument, storedFunctions));
}

CCalcModuleDocument::CCalcModuleDocument(CDocument* document)
    : CModuleDocument(document, kCCalcModuleClassTag) {}

// Used when the object is read from a store. readFromStore makes GetAllProperties keep the stored
// settings wherever the document has no value of its own.
CCalcModuleDocument::CCalcModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size), readFromStore(true) {}

// Uses the store set through SetStore, or else finds the one behind the document and remembers it.
// That works for an item document with a cluster container; otherwise the answer is null and
// nothing is remembered, so a later call tries again.
IClusterStore* CCalcModuleDocument::Store() {
    if (store) return store;
    CDocument* d = Document();
    if (!d || !d->IsA(kCItemDocumentClassTag)) return nullptr;
    CItemContainer* container = static_cast<CItemDocument*>(d)->Container();
    if (!container || !container->IsA(kCClusterContainerClassTag)) return nullptr;
    store = static_cast<CClusterContainer*>(container);
    return store;
}

// Makes a cluster in the store, lets `make` build the head on the cluster's placeholder, and puts
// the cluster into `cluster`. The returned head belongs to the cluster, so the caller must not
// release it. Without a store the result is null, `make` is not called and `cluster` stays
// unchanged.
template <typename TMake>
CObject* CCalcModuleDocument::NewClusterHead(uint32_t classTag, RClusterItem* cluster, TMake make) {
    IClusterStore* into = Store();
    if (!into) return nullptr;
    CObject* placeholder = nullptr;
    RClusterItem made(into, &placeholder, classTag, 1);
    CObject* head = make(placeholder);
    made.SetClusterHead(head, &placeholder);
    head->Release(); // the cluster holds its head
    // Most callers give a stored field; a caller's own item marks the cluster too, harmless.
    PutStoredItem(this, cluster, made);
    return head;
}

// ---- settings ----

void CCalcModuleDocument::GetAllProperties() {
    // The values before loading are kept for the comparison at the end: a document property that
    // differs from the stored setting has to reach the next save.
    const TIterSettings before = IterSettings();
    CDocument* d = Document();
    if (d && d->IsA(kCMivoDocumentClassTag)) {
        auto* document = static_cast<CMivoDocument*>(d);
        // The document's value (or its default) of the property into the field, when it has one.
        auto read = [&](uint32_t property, auto&& store) {
            TValue value;
            // A module document read with its document keeps its stored settings where the
            // document has no value of its own (the defaults are those of a new one).
            if (readFromStore && !document->HasOwnDocuProperty(property)) return;
            // A failed query or an empty value leaves the field with what it had.
            if (document->GetDocuPropertyOrDefault(property, &value) == 0 && !value.IsEmpty())
                store(value);
        };
        read(kDocuPropAutoCalculation, [&](const TValue& v) { autoCalculation = v.GetBoolean(); });
        read(kDocuPropIterationsOn, [&](const TValue& v) { iterationsOn = v.GetBoolean(); });
        read(kDocuPropMaxIterations, [&](const TValue& v) { maxIterations = v.GetInt16(); });
        read(kDocuPropMaxRelativeChange, [&](const TValue& v) { maxRelativeChange = LimitOf(v); });
        read(kDocuPropMaxAbsoluteChange, [&](const TValue& v) { maxAbsoluteChange = LimitOf(v); });
    }
    // Set even when there is no document to ask, so the getters do not repeat the search at each
    // query. The fields then keep their earlier values.
    settingsLoaded = true;
    MarkIfSettingsChanged(before);
}

bool CCalcModuleDocument::AutoCalculation() {
    if (!settingsLoaded) GetAllProperties();
    return autoCalculation;
}

bool CCalcModuleDocument::IterationsOn() {
    if (!settingsLoaded) GetAllProperties();
    return iterationsOn;
}

// Changes the field and then the document's own property, so that both say the same. The settings
// are loaded first; a load that came later would write the document's old value over `on`.
void CCalcModuleDocument::SetIterationsOn(bool on) {
    if (!settingsLoaded) GetAllProperties();
    const TIterSettings before = IterSettings();
    iterationsOn = on;
    MarkIfSettingsChanged(before);
    CDocument* d = Document();
    if (d && d->IsA(kCMivoDocumentClassTag)) {
        TValue value(kTypeBoolean, on ? 1 : 0);
        static_cast<CMivoDocument*>(d)->SetDocuProperty(kDocuPropIterationsOn, &value);
    }
}

// Returns the largest number of iterations and fills `params` with the limits. When iteration is
// off it returns 0 and leaves `params` untouched, so the caller must look at the result first.
int32_t CCalcModuleDocument::GetIterInformation(TIterParams* params) {
    if (!settingsLoaded) GetAllProperties();
    if (!iterationsOn) return 0;
    params->absoluteTolerance = maxAbsoluteChange;
    params->relativeTolerance = maxRelativeChange;
    const bool absolute = maxAbsoluteChange > 0;
    const bool relative = maxRelativeChange > 0;
    // A limit of 0 or less counts as not set. With an absolute limit of 0.001 and a relative one
    // of 0 the mode is 1; with both above 0 it is 4, and with neither 0.
    params->mode = absolute && relative ? 4 : absolute ? 1 : relative ? 2 : 0;
    return maxIterations;
}

// Copies the iteration switch, the count and both limits to `to`. Automatic calculation is left
// out, though IterSettings contains it; Clone carries that over by itself.
void CCalcModuleDocument::TransferIterInfo(CCalcModuleDocument* to) {
    if (!to) return;
    if (!settingsLoaded) GetAllProperties();
    // The target reads its own settings first, so that its first query does not read the
    // copied ones over with its document's.
    if (!to->settingsLoaded) to->GetAllProperties();
    // Taken after the target has loaded its settings, so the comparison below sees just what this
    // copying changes.
    const TIterSettings before = to->IterSettings();
    to->iterationsOn = iterationsOn;
    to->maxIterations = maxIterations;
    to->maxAbsoluteChange = maxAbsoluteChange;
    to->maxRelativeChange = maxRelativeChange;
    to->MarkIfSettingsChanged(before);
}

CCalcModuleDocument::TIterSettings CCalcModuleDocument::IterSettings() const {
    return {autoCalculation, iterationsOn, maxIterations, maxAbsoluteChange, maxRelativeChange};
}

void CCalcModuleDocument::MarkIfSettingsChanged(const TIterSettings& before) {
    // Compared bit for bit: the stored bytes are what counts.
    const TIterSettings now = IterSettings();
    // The byte comparison treats 0.0 and -0.0 as different, and a NaN as equal to itself when the
    // bits agree, where the != operator would do the opposite. Without a difference the cluster
    // stays unmarked and needs no save on account of the settings.
    if (before.autoCalculation != now.autoCalculation || before.iterationsOn != now.iterationsOn ||
        before.maxIterations != now.maxIterations ||
        std::memcmp(&before.maxAbsoluteChange, &now.maxAbsoluteChange, sizeof(double)) != 0 ||
        std::memcmp(&before.maxRelativeChange, &now.maxRelativeChange, sizeof(double)) != 0)
        SetClusterDirty();
}

// ---- formula lists and the dependency store ----

CFormulaList* CCalcModuleDocument::CreateFormulaList(CObject* owner, uint16_t flags,
                                                     int16_t param) {
    // With kCalcListDocuments the document's main list is meant: an existing one is returned as it
    // is, and a new one is made only when kCalcListMake is given as well.
    if (flags & kCalcListDocuments) {
        if (CObject* main = *mainListCluster) return static_cast<CFormulaList*>(main);
        if (!(flags & kCalcListMake)) return nullptr;
        // The main list belongs to the document and not to a component. Clearing the owner also
        // sends the new list to mainListCluster below.
        owner = nullptr;
    }
    RClusterItem cluster;
    CObject* head = NewClusterHead(kClusterTypeFormulaList, &cluster, [&](CObject* placeholder) {
        return new CFormulaList(placeholder, owner, 0, param);
    });
    if (!head) return nullptr;
    // A list with an owner goes among the component lists, one without becomes the main list.
    // Inserting changes componentLists in place, so the cluster is marked by hand, while
    // PutStoredItem does that for the main list itself.
    if (owner) {
        if (!componentLists)
            componentLists = new CFixedItemList(this, 0, 0, 0, 0, kTypeComponentListElement);
        componentLists->InsertInOrder(cluster.Item().Record(), nullptr);
        SetClusterDirty();
    } else {
        PutStoredItem(this, &mainListCluster, cluster);
    }
    return static_cast<CFormulaList*>(head);
}

// Returns the cluster of the component list at a position counted from 1. A position outside the
// list, or one without a record, gives an empty item, so callers can go on without a check of
// their own.
RClusterItem CCalcModuleDocument::ComponentList(int32_t position) const {
    if (position < 1 || position > ComponentFormulaListCount()) return RClusterItem();
    Sorvex::IItemRecord* record = componentLists->At(position);
    if (!record) return RClusterItem();
    // The returned item gives back a use of the record when it goes away. This adds that use, so
    // the one held by componentLists stays intact.
    record->AddRef();
    return RClusterItem(RItem(record));
}

// Searches the component lists only, so the main list cannot be deleted this way; a null or
// unknown list changes nothing. The component lists behind the deleted one move down by one, and
// with them the numbers FormulaList takes.
void CCalcModuleDocument::DeleteFormulaList(CFormulaList* list) {
    for (int32_t i = 1; list && i <= ComponentFormulaListCount(); ++i) {
        RClusterItem cluster = ComponentList(i);
        if (cluster.ClusterHead() != list) continue;
        // The entry leaves the list before its cluster is deleted, so componentLists does not name
        // a deleted cluster. The local item still holds the record for the second step.
        componentLists->DeleteAt(i);
        SetClusterDirty();
        cluster.DeleteCluster();
        return;
    }
}

// Number 1 is the main list and number 2 the first component list, at position 1 of
// componentLists. A number below 1 or past the end gives null.
CFormulaList* CCalcModuleDocument::FormulaList(int32_t number) {
    CObject* head = nullptr;
    if (number == 1)
        head = *mainListCluster;
    else if (number >= 2)
        head = *ComponentList(number - 1);
    // The class is checked because a document in the old form can have a list of another class at
    // the same place; it is not handed out as a CFormulaList.
    return head && head->IsA(kCFormulaListClassTag) ? static_cast<CFormulaList*>(head) : nullptr;
}

int32_t CCalcModuleDocument::ComponentFormulaListCount() const {
    return componentLists ? componentLists->Count() : 0;
}

// Returns the document's own dependency store or, without kCalcListDocuments, a new separate one.
// In both cases the caller receives a use of the store's cluster item and has to give it back.
CDependencyStore* CCalcModuleDocument::CreateDepStore(CObject*, uint16_t flags) {
    CObject* head = nullptr;
    if (flags & kCalcListDocuments) {
        head = *depStoreCluster;
        if (!head && (flags & kCalcListMake))
            head = NewClusterHead(
                kClusterTypeDependencyStore, &depStoreCluster,
                [](CObject* placeholder) { return new CDependencyStore(placeholder); });
    } else {
        // This item is gone at the end of the block, so the use for the caller has to be added
        // inside it, before the cluster loses its last holder.
        RClusterItem cluster;
        head = NewClusterHead(kClusterTypeDependencyStore, &cluster, [](CObject* placeholder) {
            return new CDependencyStore(placeholder);
        });
        // The caller's use keeps the store's cluster.
        if (head) head->ClusterItem()->AddRef();
    }
    if (!head || !head->IsA(kCDependencyStoreClassTag)) return nullptr;
    // The separate store got its use above; the document's own gets it here, once its class is
    // known to be right.
    if (flags & kCalcListDocuments) head->ClusterItem()->AddRef();
    return static_cast<CDependencyStore*>(head);
}

CCalcExportList* CCalcModuleDocument::ExportList(bool create) {
    return MakeList(kCCalcExportListClassTag, &exportCluster, &exportList, create);
}

// ---- pending formulas ----

void CCalcModuleDocument::SetPendingBlock(const uint8_t* data, uint32_t size) {
    // Replaces what was pending instead of adding to it. The bytes are copied, so the caller's
    // buffer may go afterwards.
    pending.assign(data, data + size);
}

// Recalculates the formulas named by the pending block and uses the block up. It is moved out
// first, so a nested call finds nothing to do and a damaged block is not tried again. Formulas
// handled before a damaged place stay recalculated.
void CCalcModuleDocument::RecalcMoreFormulas() {
    std::vector<uint8_t> block;
    block.swap(pending); // freed in every case
    if (block.empty()) return;
    CCalculator* service = CCalculator::Service();
    TPendingReader reader(block.data(), block.size());
    while (!reader.AtEnd()) {
        uint32_t listNumber = 0;
        uint32_t n = 0;
        if (!reader.Packed(&listNumber) || !reader.Packed(&n)) return;
        // The block counts lists from 0, FormulaList from 1: stored number 0 is the main list, 1
        // the first component list. The bound keeps the added 1 from overflowing a signed 32-bit
        // number.
        CFormulaList* list =
            listNumber < 0x7FFFFFFF ? FormulaList(static_cast<int32_t>(listNumber) + 1) : nullptr;
        if (!list || n < 1 || n > static_cast<uint32_t>(list->Count())) return;
        uint32_t formula = 0;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t difference = 0;
            // The running number must stay within the list. With 10 formulas the differences 4 and
            // 6 reach formulas 4 and 10; one more difference of 1 exceeds 10 - 10 = 0 and ends the
            // reading.
            if (!reader.Packed(&difference) || difference == 0 ||
                difference > static_cast<uint32_t>(list->Count()) - formula)
                return;
            formula += difference;
            if (service) service->RecalcDependee(list, formula, true);
        }
    }
}

// Called around the reading and writing of the raw fields. It lends the function list to its
// stored field for a write, takes over lists after a read, and writes or reads the pending
// formulas as an additional entry behind the fields.
void CCalcModuleDocument::FlattenExtra(int16_t phase, void* parameterBlock) {
    CModuleDocument::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenRawRead) {
        // The old form keeps the pending formulas behind the raw part ({packed length, bytes}),
        // which the reader passes over when it asks for it; a length past the end is damage.
        auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
        if (!pb || !pb->skipOldData || !pb->stream) return;
        TStream& s = *pb->stream;
        const uint32_t length = s.ReadPackedUInt32();
        // Stops with an error before moving the position, since a length past the end would leave
        // the reader outside the stream.
        if (length > static_cast<uint32_t>(s.EoF() - s.GetPos())) ThrowError(kStatusBadCluster);
        s.SetPos(static_cast<int32_t>(length), 1);
        return;
    }
    // Only these phases carry a flatten block.
    if (phase != kFlattenObjectWrite && phase != kFlattenWriteExtra && phase != kFlattenReadExtra)
        return;
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    // The field borrows the list while the raw fields are written; no use is added. Asking with
    // false keeps a save from making an empty list. writingFunctions records the loan, and the
    // destructor looks at it.
    if (phase == kFlattenObjectWrite) {
        storedFunctions = functionTable.FunctionList(false);
        writingFunctions = true;
    }
    // The raw part is done, so the loan ends. Left in place, the pointer would later be released
    // as if this object owned it.
    if (phase == kFlattenWriteExtra && writingFunctions) {
        storedFunctions = nullptr;
        writingFunctions = false;
    }
    // This comes before the next step on purpose: it asks whether storedFunctions was read, and
    // the next step empties that field.
    if (phase == kFlattenReadExtra && oldFunctions) {
        // The old form's function list turns into the function list on first use; anything
        // else in its field, or beside a function list of the new form, is dropped.
        CDocuFunctionList* old = oldFunctions;
        oldFunctions = nullptr;
        if (old->IsA(kCDocuFunctionListClassTag) && !storedFunctions)
            functionTable.AdoptOldList(old);
        old->Release();
    }
    if (phase == kFlattenReadExtra && storedFunctions) {
        // After a read the field does own its list. Its use is given back once functionTable has
        // taken the list over, and the empty field is ready for the next write.
        CVarList* read = storedFunctions;
        storedFunctions = nullptr;
        functionTable.AdoptStoredList(read, pb && pb->ReversesValues());
        read->Release();
    }
    if (!pb || !pb->stream) return;
    TStream& s = *pb->stream;
    if (phase == kFlattenWriteExtra) {
        // A save asks the lists that are not loaded too, so the block written is complete.
        std::vector<uint8_t> block = PendingFormulasBlock(false);
        if (!block.empty()) {
            s << kEntryPendingFormulas;
            s.WritePseudoPackedUInt32(static_cast<uint32_t>(block.size()));
            s.Write(static_cast<int32_t>(block.size()), block.data());
        }
        // Remembers what the store now holds, including an empty block. WillWrite compares against
        // it to tell whether another save is needed.
        storedPending.swap(block);
    } else if (phase == kFlattenReadExtra) {
        // Both are cleared before the entry is looked for, so a document without one ends up with
        // nothing pending.
        pending.clear();
        storedPending.clear();
        if (!pb->FindAdditionalData(kEntryPendingFormulas)) return;
        const uint32_t length = pb->ReadEntryLength();
        if (length == 0) return;
        std::vector<uint8_t> block(length);
        s.Read(static_cast<int32_t>(length), block.data());
        // Both copies start equal: a document that is read and not touched yields the same block
        // again, and WillWrite does not mark it as changed.
        storedPending = block;
        pending.swap(block);
    }
}

// Collects the dirty formulas of the lists in packed form: list number, count, then the
// differences between ascending formula numbers. With loadedOnly, lists not in memory are passed
// over instead of being loaded. Without a formula service the result is empty.
std::vector<uint8_t> CCalcModuleDocument::PendingFormulasBlock(bool loadedOnly) {
    std::vector<uint8_t> block;
    CFormulaService* service = CFormulaService::Service();
    if (!service) return block;
    const auto put = [&block](uint32_t value) {
        const size_t at = block.size();
        // The block grows first and the cursor is taken afterwards, because resizing can move the
        // data.
        block.resize(at + static_cast<size_t>(PackedUInt32Size(value)));
        THandle cursor(block.data() + at);
        cursor.WritePackedUInt32(value);
    };
    // A list not loaded holds no dirty or queued formula, unless the recalculation still has
    // work: the changed places it has yet to turn into formulas may be in any list.
    if (service->RecalculationHasWork()) loadedOnly = false;
    // Index 0 is the main list and i the component list at position i, the same numbering
    // RecalcMoreFormulas reads back.
    for (int32_t i = 0; i <= ComponentFormulaListCount(); ++i) {
        RClusterItem list = i == 0 ? mainListCluster : ComponentList(i);
        if (loadedOnly && !list.ClusterHead()) continue;
        int32_t* numbers = nullptr;
        const int32_t n = service->GetDirtyFormulas(list, &numbers);
        if (n <= 0) continue;
        // The array was allocated for the caller; holding it this way frees it even if growing the
        // block throws.
        std::unique_ptr<int32_t, void (*)(void*)> held(numbers, &std::free);
        put(static_cast<uint32_t>(i));
        put(static_cast<uint32_t>(n));
        int32_t previous = 0;
        for (int32_t k = 0; k < n; ++k) {
            // The dirty formulas 3, 5 and 9 of the main list give the block 0, 3, 3, 2, 4. The
            // numbers have to ascend without repeats, since the readers take a difference of 0 as
            // damage.
            put(static_cast<uint32_t>(numbers[k] - previous));
            previous = numbers[k];
        }
    }
    // The block read with the document and not yet recalculated (it is recalculated when the
    // document is shown) still asks for its formulas: a save before then keeps it, as it was
    // read while nothing else is pending, else merged with the live ones.
    if (pending.empty()) return block;
    // Returned byte for byte and not packed anew, so that it still equals storedPending when
    // nothing has changed.
    if (block.empty()) return pending;
    std::map<uint32_t, std::set<uint32_t>> formulas;
    AddPendingFormulas(pending, &formulas);
    AddPendingFormulas(block, &formulas);
    block.clear();
    // The map and its sets sort the numbers and drop repeats. Formulas 3 and 5 still pending and 5
    // and 9 dirty now, in the same list, become 3, 5, 9 and are written as the differences 3, 2,
    // 4.
    for (const auto& [list, numbers] : formulas) {
        put(list);
        put(static_cast<uint32_t>(numbers.size()));
        uint32_t previous = 0;
        for (const uint32_t number : numbers) {
            put(number - previous);
            previous = number;
        }
    }
    return block;
}

// ---- document hooks ----

bool CCalcModuleDocument::Opened(uint16_t how) {
    CDocument* d = Document();
    if (d && d->IsA(kCMivoDocumentClassTag)) {
        int major = 0;
        int minor = 0;
        // Conversion runs before the document and the service are told of the opening, so both
        // meet the converted lists and not the old ones.
        if (static_cast<CMivoDocument*>(d)->GetDocuVersion("Vorlano", &major, &minor) && major == 1)
            HandleDocumentConversion();
    }
    if (d) d->Opened(how, this);
    if (CCalculator* service = CCalculator::Service()) service->DocumentOpened(d);
    return true;
}

bool CCalcModuleDocument::Show(uint16_t how) {
    CDocument* d = Document();
    if (d) d->Show(how, this);
    if (CCalculator* service = CCalculator::Service()) service->DocumentShown(d);
    return true;
}

void CCalcModuleDocument::CloseDocument() {
    if (CCalculator* service = CCalculator::Service()) service->DocumentClosed(Document());
}

bool CCalcModuleDocument::BeforeSave(TMessage*) {
    if (CCalculator* service = CCalculator::Service()) service->RemoveExportListEntries(Document());
    return false;
}

// Called ahead of a write to mark the cluster when the pending formulas differ from those last
// stored. Only loaded lists are asked at first, so the check need not load the rest of the
// document.
void CCalcModuleDocument::WillWrite() {
    if (PendingFormulasBlock(true) != storedPending) SetClusterDirty();
}

bool CCalcModuleDocument::AfterSave(TMessage*) {
    if (CCalculator* service = CCalculator::Service()) service->DocumentFileSaved(Document());
    return false;
}

bool CCalcModuleDocument::FileChanged(const TFilePath& file) {
    CDocument* d = Document();
    if (d) d->FileChanged(file, this);
    if (CCalculator* service = CCalculator::Service()) {
        TFileSpec spec;
        // The service takes a file specification, so the path is converted for it; the document
        // gets the path as it came.
        spec.SetNativePath(file.PathString());
        service->DocumentFileChanged(d, spec);
    }
    return true;
}

namespace {

// The conversion's progress: title string 1 and text string 2 of list 4503, over `range`.
constexpr int16_t kStrListCalcConversion = 4503;
constexpr int32_t kConversionTitle = 1;
constexpr int32_t kConversionText = 2;

// Makes the progress display for `range` steps. If a text cannot be loaded the display goes
// without it, and a failure at the title skips the second text as well. The result can be null,
// which the caller checks before each step.
std::unique_ptr<ITaskProgress> MakeConversionProgress(int32_t range) {
    TempRef<CStr> title;
    TempRef<CStr> text;
    try {
        title.Attach(NewResGetVarString(kStrListCalcConversion, kConversionTitle, nullptr));
        text.Attach(NewResGetVarString(kStrListCalcConversion, kConversionText, nullptr));
    } catch (CException* e) {
        e->Release(); // the progress goes without the texts it lacks
    }
    std::unique_ptr<ITaskProgress> progress = MakeTaskProgress(title.Get(), nullptr, range);
    if (progress && text) progress->SetTask(text.Get());
    return progress;
}

} // namespace

// Turns the data of an old document into the current form. The old lists are detached first,
// dependencies and old format data are dropped, the reference lists are converted, and the
// formulas go into new lists. The cleanup objects on the stack do their work on early exits as
// well, such as an exception during the conversion.
void CCalcModuleDocument::HandleDocumentConversion() {
    // The formula lists leave the module document first; whatever happens they are given up
    // at the end (their code is compiled anew from the converted references).
    RClusterItem main = mainListCluster;
    // With the field empty, CreateFormulaList makes a new main list when asked for it. Otherwise
    // it would return the old list, which is on its way out.
    PutStoredItem(this, &mainListCluster, RClusterItem());
    CFixedItemList* components = componentLists;
    componentLists = nullptr;
    SetClusterDirty(); // the stored fields change
    // Gives up the detached lists on leaving the function, by whatever way. It is declared before
    // the progress and the cancel setting, so it is destroyed after them.
    struct TTakenLists {
        RClusterItem* main;
        CFixedItemList* components;
        ~TTakenLists() {
            for (int32_t i = 1; components && i <= components->Count(); ++i)
                if (Sorvex::IItemRecord* record = components->At(i)) {
                    // componentLists holds one use of the record, and the temporary item gives one
                    // back when it ends, so one has to be added for it.
                    record->AddRef();
                    RClusterItem(RItem(record)).DisposeClusterObjects();
                }
            if (components) components->Release();
            main->DisposeClusterObjects();
        }
    } taken{&main, components};

    // The work: the formulas of the lists taken, the old data, the functions, and the
    // elements of the lists converted.
    int32_t work = 2;
    // Counts the entries of a list in the old or current form; a missing head or one of another
    // class counts as 0. With 10 formulas in the main list, 3 and 4 in component lists and 5
    // virtual references, the work is 2 + 10 + 7 + 5 = 24.
    auto formulasOf = [](CObject* head) {
        return head && (head->IsA(kCFormulaListClassTag) || head->IsA(kCOldFormulaListClassTag))
                   ? static_cast<CList*>(head)->Count()
                   : 0;
    };
    work += formulasOf(*main);
    for (int32_t i = 1; components && i <= components->Count(); ++i)
        if (Sorvex::IItemRecord* record = components->At(i)) {
            record->AddRef();
            work += formulasOf(*RClusterItem(RItem(record)));
        }
    // Asked with false: lists read with the document are taken over, but none is made for a
    // document that has none.
    CCalcVirtualList* virtuals = VirtualList(false);
    CCalcImportList* imports = ImportList(false);
    CCalcExportList* exports = ExportList(false);
    for (CList* list : {static_cast<CList*>(virtuals), static_cast<CList*>(exports),
                        static_cast<CList*>(imports)})
        if (list) work += list->Count();

    // The conversion may be cancelled; the thread's own setting comes back afterwards.
    struct TCancelSetting {
        CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
        bool was = thread && thread->IsCancelable();
        ~TCancelSetting() {
            if (thread) thread->AbleCancel(was);
        }
    } cancelSetting;
    if (cancelSetting.thread) cancelSetting.thread->AbleCancel(true);
    std::unique_ptr<ITaskProgress> progress = MakeConversionProgress(work);
    auto step = [&](int32_t count) {
        if (progress && count > 0) progress->Step(count);
    };

    // The old format list is dropped and not converted; a null field keeps the destructor from
    // releasing it again.
    if (oldFormatList) oldFormatList->Release();
    oldFormatList = nullptr;
    // The stored dependencies are not carried over. The field is emptied too, so CreateDepStore
    // will make a new store when one is requested.
    depStoreCluster.DisposeClusterObjects();
    PutStoredItem(this, &depStoreCluster, RClusterItem());
    step(1);
    // Dependencies are made anew; a document whose formulas used the time and random
    // functions of the built-in group is marked.
    const std::vector<uint32_t> used = functionTable.ClearDependencies();
    // True as soon as one of the function ids returned by ClearDependencies is in the table; how
    // many there are does not matter.
    const bool usedVolatile = std::any_of(used.begin(), used.end(), [](uint32_t id) {
        return std::find(std::begin(kOldVolatileFunctions), std::end(kOldVolatileFunctions), id) !=
               std::end(kOldVolatileFunctions);
    });
    CDocument* d = Document();
    if (usedVolatile && d && d->IsA(kCMivoDocumentClassTag)) {
        TValue on(kTypeBoolean, 1);
        static_cast<CMivoDocument*>(d)->SetDocuProperty(kDocuPropConvertedVolatile, &on);
    }
    step(1);
    // The lists of references of other documents and of missing components.
    TOldDescriptorConverter converter;
    TFormulaConversion formulas;
    if (virtuals) virtuals->ConvertDocument(&converter, progress.get());
    if (exports) exports->ConvertDocument(&formulas, progress.get());
    if (imports) imports->ConvertDocument(&converter, progress.get());
    // The formulas of the old lists go into current lists; a list of the current form (or of
    // another class) has nothing to convert and is given up with the others.
    auto convert = [&](CObject* head) {
        // Only lists of the old form are converted, and they report their progress themselves. For
        // the others the progress moves on by their whole count, so the sum still matches the work
        // worked out above.
        if (head && head->IsA(kCOldFormulaListClassTag))
            CFormulaList::ConvertOldList(static_cast<COldFormulaList*>(head), this, &formulas,
                                         progress.get());
        else
            step(formulasOf(head));
    };
    convert(*main);
    for (int32_t i = 1; components && i <= components->Count(); ++i)
        if (Sorvex::IItemRecord* record = components->At(i)) {
            record->AddRef();
            convert(*RClusterItem(RItem(record)));
        }
}

// Puts an old main list into the stored field, where the conversion later finds it. A field
// already filled is not replaced, and false tells the caller that its cluster was not taken.
bool CCalcModuleDocument::AdoptOldMainList(const RClusterItem& cluster) {
    if (!mainListCluster.Item().IsEmpty()) return false;
    PutStoredItem(this, &mainListCluster, cluster);
    return true;
}

// Takes over the caller's use of `old`; null clears the field. If the same list is set again the
// field already owns a use, so the second one is given back at once.
void CCalcModuleDocument::SetOldFunctionList(CDocuFunctionList* old) {
    if (old == oldFunctions) {
        if (old) old->Release();
        return;
    }
    if (oldFunctions) oldFunctions->Release();
    oldFunctions = old;
    SetClusterDirty(); // a stored field
}

// Copies the module document for another document. The copy is made here unless pb->result already
// has one; the base class then does its part, and the settings follow last. Requests with a kind
// other than 0 go to the base class entirely.
CObject* CCalcModuleDocument::Clone(TClonePB* pb) {
    if (pb->kind != 0) return CModuleDocument::Clone(pb);
    if (!pb->result) {
        const bool pieceWithoutValue = pb->value1 == kClonePurposePiece && pb->value2 == 0;
        // Two requests are accepted: a plain one with value1 of 0, and a piece without a value.
        // Others end with an error before anything is made.
        if (pb->value1 != 0 && !pieceWithoutValue) ThrowError(kStatusCloneRequestRefused);
        CObject* destination = pb->destination;
        // A destination that is not a document leaves the copy without one, and it is then
        // constructed with null.
        CDocument* into = destination && destination->IsA(kCDocumentClassTag)
                              ? static_cast<CDocument*>(destination)
                              : nullptr;
        pb->result = new CCalcModuleDocument(into);
    }
    CModuleDocument::Clone(pb);
    if (pb->result && pb->result->IsA(kCCalcModuleDocumentClassTag)) {
        auto* clone = static_cast<CCalcModuleDocument*>(pb->result);
        clone->ObserveDocument();
        // The settings must be loaded before autoCalculation is read directly below.
        // TransferIterInfo loads those of the copy, so the comparison sees its final value as
        // well.
        if (!settingsLoaded) GetAllProperties();
        TransferIterInfo(clone);
        // Automatic calculation is not part of TransferIterInfo. The cluster of the copy is marked
        // only when the value really changes.
        if (clone->autoCalculation != autoCalculation) {
            clone->autoCalculation = autoCalculation;
            clone->SetClusterDirty();
        }
    }
    return pb->result;
}

CStr* CCalcModuleDocument::GetOperatorText(int op, int variant, CStr* text, int language) {
    // Without an operator table for the language the text is returned as it came, with nothing
    // appended.
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(0, language))
        table->TranslateBackAppend(op, variant, text);
    return text;
}

namespace {

// A module that does not write its references writes the null reference.
const struct TNullReferenceInstaller {
    // Installed by a static object before the program's main function runs. The operator table is
    // looked up each time the text is wanted, not here, so the parser does not have to be ready
    // yet.
    TNullReferenceInstaller() {
        SetNullReferenceText([](uint16_t language, CStr* text) {
            if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(0, language))
                table->TranslateBackAppend(kOpIdNullReference, 0, text);
        });
    }
} sNullReferenceInstaller;

} // namespace

// ---- the module ----

CCalcModule* CCalcModule::sCalcModule = nullptr;
// The last document asked for and its module document. The two are set and cleared together: a
// document in the first means that the second is valid.
CDocument* CCalcModule::sCacheDocument = nullptr;
CCalcModuleDocument* CCalcModule::sCacheModuleDocument = nullptr;
bool CCalcModule::sRCNotation = false;
TRefModules* CCalcModule::sRefModules = nullptr;

namespace {

// The preference's boolean, when the application has a value for it.
bool PreferenceBoolean(uint32_t preference, bool* out) {
    // On false, `out` is left untouched, so callers put their default there first.
    if (!gApplication) return false;
    TValue value;
    if (gApplication->GetPropertyPreference(preference, &value) != 0 || value.IsEmpty())
        return false;
    *out = value.GetBoolean();
    return true;
}

} // namespace

namespace {

// The change notices of the application (preferences) and of the target-document targeteer.
uintptr_t ModuleChanged(CObject* self, uintptr_t change) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CCalcModule*>(self)->ChangedNotification(
            nullptr, static_cast<uint32_t>(change))));
}

uintptr_t TargeteerChanged(CObject* self, uintptr_t change) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CCalcModTargeteer*>(self)->ChangedNotification(
            nullptr, static_cast<uint32_t>(change))));
}

CObject* MakeCalcModule() {
    return new CCalcModule;
}

} // namespace

void CCalcModule::RegisterClass() {
    // No maker is given, so the class list cannot make modules from stored items; the constructor
    // registered below does that work.
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcModule), nullptr);
    RegisterChangeHandler(&sClass, &ModuleChanged);
    // Modules are made from the resources' module list by this constructor.
    if (gConstructorList) RegisterMaker(kCalcModuleConstructor, &MakeCalcModule);
}

void CCalcModTargeteer::RegisterClass() {
    RegisterChangeHandler(&sClass, &TargeteerChanged);
}

CCalcModule::CCalcModule() : CMivoModule(0) {
    sCalcModule = this;
    sCacheDocument = nullptr;
    sCacheModuleDocument = nullptr;
    // The default has to be set first, as PreferenceBoolean leaves the value alone when there is
    // no preference.
    sRCNotation = false;
    PreferenceBoolean(kPrefRCNotation, &sRCNotation);
}

// Undoes what points at this object. The static pointer is cleared only if it still names this
// module, so one made later is not cut off.
CCalcModule::~CCalcModule() {
    if (sCalcModule == this) sCalcModule = nullptr;
    ForgetRefModules();
    if (observing && gApplication) gApplication->RemoveObserver(this);
    if (targeteer) {
        // The registration is removed only while it still names this targeteer; another object
        // registered in the meantime stays.
        if (gApplication && gApplication->RegisteredObject(kAppObjectCalcModTargeteer) == targeteer)
            gApplication->UnRegisterObject(kAppObjectCalcModTargeteer);
        targeteer->Release();
    }
}

// Registers the formula service as the calculator and installs the component names and the
// palette, then makes the module and its targeteer known to the application. `observing` records
// that the observer has to be removed again in the destructor.
int32_t CCalcModule::Initialize() {
    auto* service = new CFormulaService;
    CMivoService::RegisterService(service, kServiceCalculator);
    service->Release(); // the service dictionary holds it
    InstallComponentNames();
    InstallFormulaPalette();
    if (gApplication) {
        gApplication->RegisterObject(kAppObjectCalcModule, this);
        if (!targeteer) targeteer = new CCalcModTargeteer;
        gApplication->RegisterObject(kAppObjectCalcModTargeteer, targeteer);
        gApplication->AddObserver(this);
        observing = true;
    }
    return 0;
}

// Takes back the function groups, component names, palette opener and service. The service is
// removed only if the one registered is a CFormulaService; a different service under the same id
// stays. The targeteer and the observing end in the destructor.
CDomain* CCalcModule::Terminate(bool) {
    CFunctionGroupList::Close();
    RemoveComponentNames();
    SetWindowOpener(kFormulaPaletteTemplate, nullptr);
    // The formula service this module started ends with it.
    if (dynamic_cast<CFormulaService*>(CMivoService::LookupService(kServiceCalculator)))
        CMivoService::RegisterService(nullptr, kServiceCalculator);
    return nullptr;
}

int32_t CCalcModule::ChangedNotification(TMessage*, uint32_t change) {
    // A change of 0 names no particular preference and rereads the separators setting. If the
    // preference has no value the arithmetic keeps its current setting, while the notation below
    // falls back to false.
    if (change == 0 || change == kPrefThousandsSeparators) {
        bool on = false;
        if (PreferenceBoolean(kPrefThousandsSeparators, &on))
            TArithmetic::sUseThousendsSetting = on;
    } else if (change == kPrefRCNotation) {
        sRCNotation = false;
        PreferenceBoolean(kPrefRCNotation, &sRCNotation);
        // Passes the notice on to the module's own observers after the new value is in place, so
        // they read the right one.
        Changed(kPrefRCNotation, true);
    }
    return kStatusPassToBase;
}

// Presents the module as an object with three collections, picked by an index from 1 to 3 in
// `parameter`. Without an index the question concerns the module itself and goes to the base
// class, apart from the collection count. `out` may be null, and the status then just tells that
// the property exists.
int32_t CCalcModule::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    int32_t index = 0;
    if (parameter && parameter->typeId == kTypeIndex) {
        index = static_cast<int32_t>(parameter->payload);
        if (index < 1 || index > 3) return kStatusBadCollectionIndex;
    }
    if (tag == kPropCollectionCount) {
        if (out) out->Set(kTypeIndex, 3);
        return 0;
    }
    if (index == 0) return CMivoModule::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kPropCollectionName:
    case kPropObjectName:
        if (out) {
            TempRef<CStr> name(new CStr);
            TStringList names(kStrListCollectionNames, nullptr);
            names.GetString(index, name.Get());
            out->Set(name.Get(), kCStrClassTag);
        }
        return 0;
    case kPropCollectionToken:
        if (out) {
            TempRef<TValue> part(new TValue(kTypeIndex, static_cast<uint32_t>(index)));
            // The token names the module together with the collection's index, so resolving it
            // leads back here with that index as the parameter.
            TToken token(this, part.Get());
            out->AddToList(&token, true, false);
        }
        return 0;
    case kPropCollectionKind:
        if (out) out->Set(kTypeUInt16, 1);
        return 0;
    case kPropCollectionList:
        if (out) {
            TempRef<CIndList> list;
            if (index == kCollectionGroups) {
                list.Attach(CFunctionGroupList::Complete()->AcquireCollectionList());
            } else {
                // The functions by name, or the categories, as a list of the module's own.
                CList* observed = index == kCollectionNames
                                      ? CFunctionNameList::Complete()->ElementList()
                                      : static_cast<CList*>(CFunctionCategoryList::Complete());
                // The new list is a sorted view of the observed one and is empty of entries until
                // RebuildIndirection fills it, so that call has to come before the list is handed
                // out.
                list.Attach(new CIndList(this, observed, 0, kListKeepSorted, 0, 0));
                list->RebuildIndirection();
            }
            out->Set(list.Get(), kCIndListClassTag);
        }
        return 0;
    default:
        return CMivoModule::GetProperty(tag, out, parameter, flag);
    }
}

// Finds the module document without making one. `object` may be a document itself, for which
// Document() can be null. Only hits are cached: after a miss a module document added later is
// still found.
CCalcModuleDocument* CCalcModule::LookupModuleDoc(const CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    if (!document && object && object->IsA(kCDocumentClassTag))
        document = static_cast<CDocument*>(const_cast<CObject*>(object));
    if (!document) return nullptr;
    if (document == sCacheDocument) return sCacheModuleDocument;
    if (!document->IsA(kCMivoDocumentClassTag)) return nullptr;
    CModuleDocument* found =
        static_cast<CMivoDocument*>(document)->LookupModuleDocument(kCCalcModuleClassTag);
    if (!found || !found->IsA(kCCalcModuleDocumentClassTag)) return nullptr;
    sCacheDocument = document;
    sCacheModuleDocument = static_cast<CCalcModuleDocument*>(found);
    return sCacheModuleDocument;
}

// Finds or makes the module document by way of an object and offers it that object's store for new
// clusters. SetStore keeps the first store it gets, so repeated calls do no harm.
CCalcModuleDocument* CCalcModule::ModuleDoc(CObject* object, bool create) {
    CCalcModuleDocument* module = object ? ModuleDoc(object->Document(), create) : nullptr;
    if (module) {
        // The store of the document's objects takes the module document's clusters.
        if (Sorvex::IItemRecord* record = object->ClusterItem()) {
            record->AddRef();
            module->SetStore(RClusterItem(RItem(record)).Container());
        }
    }
    return module;
}

// Adds a module document to a document that has none when `create` is set. The result can be null
// for a document of another class even then.
CCalcModuleDocument* CCalcModule::ModuleDoc(CDocument* document, bool create) {
    if (!document) return nullptr;
    if (CCalcModuleDocument* found = LookupModuleDoc(document)) return found;
    if (!create || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    auto* module = new CCalcModuleDocument(document);
    static_cast<CMivoDocument*>(document)->AddModuleDocument(module);
    module->ObserveDocument();
    module->Release(); // the document holds it
    // The new pair goes straight into the cache, so the next lookup does not need to search the
    // document.
    sCacheDocument = document;
    sCacheModuleDocument = module;
    return module;
}

void CCalcModule::DocumentClosed(CDocument* document) {
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return;
    // This may destroy the module document, whose destructor clears the cache through
    // ForgetModuleDoc. The test below covers the case in which something else still holds it.
    static_cast<CMivoDocument*>(document)->RemoveModuleDocument(kCCalcModuleClassTag);
    if (sCacheDocument == document) {
        sCacheDocument = nullptr;
        sCacheModuleDocument = nullptr;
    }
}

// Called from the destructor of the module document. A cache that names a different one stays as
// it is.
void CCalcModule::ForgetModuleDoc(const CCalcModuleDocument* module) {
    if (sCacheModuleDocument != module) return;
    sCacheDocument = nullptr;
    sCacheModuleDocument = nullptr;
}

// Finds the module that handles a kind of reference and remembers the answer. The first module in
// the application's order that supports the kind wins. A kind without a module is remembered as
// null, so it is not searched for again until ForgetRefModules.
CMivoModule* CCalcModule::ReferenceModule(uint32_t kind) {
    if (sRefModules)
        for (uint32_t i = 0; i < sRefModules->count; ++i)
            if (sRefModules->pairs[i].kind == kind) return sRefModules->pairs[i].module;
    CMivoModule* found = nullptr;
    if (gApplication)
        for (CMivoModule* module : gApplication->Modules())
            if (module && module->IsA(kCMivoModuleClassTag) &&
                module->SupportsDescriptorKind(kind)) {
                found = module;
                break;
            }
    const uint32_t count = sRefModules ? sRefModules->count : 0;
    // Pairs hold pointers: pointer-sized, never stored.
    const size_t bytes = offsetof(TRefModules, pairs) +
                         sizeof(TRefModules::TPair) * (static_cast<size_t>(count) + 1);
    // The table grows by one pair at a time. With 2 pairs it is enlarged to hold 3, the new one
    // goes to index 2, and the count becomes 3. A null table makes realloc allocate a new one.
    auto* grown = static_cast<TRefModules*>(std::realloc(sRefModules, bytes));
    // When realloc fails the old table is still valid and stays in use, since its pointer has not
    // been overwritten yet.
    if (!grown) return found; // answered uncached
    sRefModules = grown;
    // In a newly allocated table this number is not set, so it is written before it is counted up.
    sRefModules->count = count;
    sRefModules->pairs[count] = {kind, found};
    ++sRefModules->count;
    return found;
}

// The pairs hold plain pointers to modules, so the table must not outlive them. With the pointer
// null, the next question starts a new table.
void CCalcModule::ForgetRefModules() {
    std::free(sRefModules);
    sRefModules = nullptr;
}

// Descriptors of different kinds differ, and a null one equals nothing, not even another null. The
// module for the kind decides; when there is none, the sizes and then the bytes are compared.
bool CCalcModule::DescriptorsAreEqual(const TReferenceDesc* a, const TReferenceDesc* b) {
    if (!a || !b || a->kind != b->kind) return false;
    if (CMivoModule* module = ReferenceModule(a->kind)) return module->EqualDescriptors(a, b);
    if (a->Size() != b->Size()) return false;
    return std::memcmp(a, b, static_cast<size_t>(a->Size())) == 0;
}

// ---- the targeteer ----

void CCalcModTargeteer::FollowTargetDocument() {
    // Only looks the module document up: a target document without calculation data sets a null
    // piece and does not get a module document for it.
    CDocument* target = CDocument::TargetDocument();
    CCalcModuleDocument* module = target ? CCalcModule::LookupModuleDoc(target) : nullptr;
    SetTargetPiece(module, nullptr);
}

int32_t CCalcModTargeteer::ChangedNotification(TMessage*, uint32_t change) {
    if (change == kNoticeTargetChanged) FollowTargetDocument();
    return kStatusPassToBase;
}

int32_t CCalcModTargeteer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (tag != kPropTargetPiece) return CTargeteer::GetProperty(tag, out, parameter, flag);
    // The piece is brought up to date before the base class answers, so the result fits the
    // current target document even if no notice has arrived yet.
    FollowTargetDocument();
    return CTargeteer::GetProperty(tag, out, parameter, flag);
}

// ---- The document's function list ----

int32_t CCalcModuleDocument::LookupFunction(CFunctionGroup* group, uint32_t id, bool add) {
    // This and the methods below pass their work to functionTable, which keeps the document's
    // functions. The module document adds the storing: FlattenExtra moves the table's list into
    // and out of its stored field.
    return functionTable.LookupFunction(group, id, add);
}

int32_t CCalcModuleDocument::LookupFunction(uint32_t id) {
    return functionTable.LookupFunction(id);
}

void CCalcModuleDocument::GetRuntimeFunction(int32_t number, TRuntimeFunction* entry) {
    functionTable.GetRuntimeFunction(number, entry);
}

int32_t CCalcModuleDocument::FunctionCount() {
    return functionTable.Count();
}

Sorvex::ITaggedAccess* CCalcModuleDocument::AcquireFunctionData(int32_t number) {
    return functionTable.AcquireFunctionData(number);
}

bool CCalcModuleDocument::SetFunctionData(int32_t number, const uint8_t* block, uint32_t size) {
    return functionTable.SetFunctionData(number, block, size);
}

std::vector<uint8_t> CCalcModuleDocument::FunctionData(int32_t number) {
    return functionTable.FunctionData(number);
}

// With false the result can be null when there is no list yet; FlattenExtra relies on that form so
// that saving does not add a list.
CVarList* CCalcModuleDocument::FunctionList(bool create) {
    return functionTable.FunctionList(create);
}

const std::vector<TRuntimeFunction>* CCalcModuleDocument::RuntimeFuncInfo(bool create) {
    return functionTable.RuntimeFuncInfo(create);
}

int32_t CCalcModuleDocument::GetFuncDeps(int32_t number) {
    return functionTable.GetFuncDeps(number);
}

void CCalcModuleDocument::HandleFunctionReference(int32_t number, const TAddress& formula,
                                                  bool create, bool withDependencies) {
    functionTable.HandleFunctionReference(number, formula, create, withDependencies);
}

void CCalcModuleDocument::SetFunctionName(int32_t number, const CStr& name) {
    functionTable.SetFunctionName(number, name);
}

CStr* CCalcModuleDocument::GetFunctionName(int32_t number, CStr* text, uint16_t flags) {
    return functionTable.GetFunctionName(number, text, flags);
}

// The function comes from `from` into this document's table, the opposite direction to
// TransferIterInfo, which writes to its argument.
int32_t CCalcModuleDocument::TransferFunction(CCalcModuleDocument* from, int32_t number) {
    return functionTable.TransferFunction(from, number);
}

bool CCalcModuleDocument::CloneCompleteFunctionList(CCalcModuleDocument* from) {
    return functionTable.CloneCompleteFunctionList(from);
}

CList32* CCalcModuleDocument::AcquireDamagedFunctionList() {
    return functionTable.AcquireDamagedFunctionList();
}
