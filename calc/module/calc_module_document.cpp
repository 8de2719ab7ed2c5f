#include "calc/module/calc_module_document.h"

#include "calc/functions/function_group.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/reference/reference_desc.h"
#include "components/mivo_component.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/object.h"
#include "core/lists/var_list.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/mivo_document.h"
#include "transfer/file_spec.h"
#include "transfer/files/file_list.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The documents' module documents; few documents are open at once.
std::vector<std::unique_ptr<CCalcModuleDocument>>& ModuleDocuments() {
    static std::vector<std::unique_ptr<CCalcModuleDocument>> sModuleDocuments;
    return sModuleDocuments;
}

// The components of the program's documents: a reference moved to one keeps no list links.
// The class comes with the components; its tag stands here until then.

// The name lists hold at most as many names as a 16-bit number counts.
constexpr size_t kMaxComponentNames = 0xFFFF;

std::u16string Folded(const std::u16string& s) {
    std::u16string out = s;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// A reference's uses of a list entry go to the module document of the list's document.
class TModuleListUses final : public IReferenceListUses {
public:
    bool UseFileEntry(CObject* object, uint16_t index) override {
        CFileList* files = DocFileList(object, false);
        if (!files || !files->ElementValid(index)) return false;
        files->UseAt(index);
        return true;
    }
    void ReleaseFileEntry(CObject* object, uint16_t index) override {
        if (CFileList* files = DocFileList(object, false)) files->DeleteAt(index);
    }
    bool UseVirtualEntry(CObject* object, uint16_t index) override {
        CCalcModuleDocument* m = CCalcModule::ModuleDoc(object, false);
        return m && m->UseComponentName(index);
    }
    void ReleaseVirtualEntry(CObject* object, uint16_t index) override {
        if (CCalcModuleDocument* m = CCalcModule::ModuleDoc(object, false))
            m->ReleaseComponentName(index);
    }
};

} // namespace

CCalcModuleDocument::~CCalcModuleDocument() {
    if (virtualList) {
        virtualList->ModuleGone();
        virtualCluster.DisposeClusterObjects();
    }
    if (importList) {
        importList->ModuleGone();
        importCluster.DisposeClusterObjects();
    }
}

uint16_t CCalcModuleDocument::EnterComponentName(const std::u16string& name) {
    if (name.empty()) return 0;
    const std::u16string key = Folded(name);
    size_t freeAt = componentNames.size();
    for (size_t i = 0; i < componentNames.size(); ++i) {
        TComponentName& n = componentNames[i];
        if (n.uses > 0 && Folded(n.name) == key) {
            ++n.uses;
            return static_cast<uint16_t>(i + 1);
        }
        if (n.uses <= 0 && freeAt == componentNames.size()) freeAt = i;
    }
    if (freeAt == componentNames.size()) {
        if (componentNames.size() >= kMaxComponentNames) return 0;
        componentNames.push_back({});
    }
    componentNames[freeAt] = {name, 1};
    return static_cast<uint16_t>(freeAt + 1);
}

bool CCalcModuleDocument::UseComponentName(uint16_t number) {
    if (number < 1 || number > componentNames.size()) return false;
    TComponentName& n = componentNames[number - 1u];
    if (n.uses <= 0) return false;
    ++n.uses;
    return true;
}

void CCalcModuleDocument::ReleaseComponentName(uint16_t number) {
    if (number < 1 || number > componentNames.size()) return;
    TComponentName& n = componentNames[number - 1u];
    if (n.uses <= 0) return;
    if (--n.uses == 0) n.name.clear();
}

std::u16string CCalcModuleDocument::ComponentName(uint16_t number) const {
    if (number < 1 || number > componentNames.size()) return {};
    const TComponentName& n = componentNames[number - 1u];
    return n.uses > 0 ? n.name : std::u16string();
}

void CCalcModuleDocument::SetStore(IClusterStore* documentStore) {
    if (!store) store = documentStore;
}

// A list of the module document as the head of a new cluster of the document's store.
template <typename TList>
TList* CCalcModuleDocument::MakeList(uint32_t classTag, RClusterItem* cluster, TList** list,
                                     bool create) {
    if (*list || !create || !store) return *list;
    CObject* placeholder = nullptr;
    RClusterItem made(store, &placeholder, classTag, 1);
    auto* head = new TList(placeholder, this);
    made.SetClusterHead(head, &placeholder);
    head->Release(); // the cluster holds its head
    *cluster = made;
    *list = head;
    return head;
}

CCalcVirtualList* CCalcModuleDocument::VirtualList(bool create) {
    return MakeList(kCCalcVirtualListClassTag, &virtualCluster, &virtualList, create);
}

CCalcImportList* CCalcModuleDocument::ImportList(bool create) {
    return MakeList(kCCalcImportListClassTag, &importCluster, &importList, create);
}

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

CCalcModuleDocument* CCalcModule::ModuleDoc(CDocument* document, bool create) {
    if (!document) return nullptr;
    auto& all = ModuleDocuments();
    for (auto& m : all)
        if (m->Document() == document) return m.get();
    if (!create) return nullptr;
    all.push_back(std::make_unique<CCalcModuleDocument>(document));
    return all.back().get();
}

IReferenceListUses* CCalcModule::ListUses() {
    static TModuleListUses sUses;
    return &sUses;
}

bool CCalcModuleDocument::TransferDescriptor(TObjAndRefDesc* od, CDocument* from, CDocument* to,
                                             CObject* newTarget) {
    if (!od || !newTarget) return false;
    CObject* current = od->object;
    CCalcModuleDocument* fromModule = CCalcModule::ModuleDoc(from, false);
    const bool imported = newTarget->IsA(kCCalcImportListClassTag);
    const bool listed = imported || newTarget->IsA(kCCalcVirtualListClassTag);
    bool kept = true;
    if (listed && (od->virtualIndex == 0 || from != to)) {
        // The name comes into the target document's list.
        std::u16string name;
        if (od->virtualIndex) {
            if (fromModule) {
                name = fromModule->ComponentName(od->virtualIndex);
                fromModule->ReleaseComponentName(od->virtualIndex);
            }
        } else {
            name = ComponentNameOf(current);
        }
        CCalcModuleDocument* toModule = name.empty() ? nullptr : CCalcModule::ModuleDoc(to, true);
        od->virtualIndex = toModule ? toModule->EnterComponentName(name) : 0;
        kept = od->virtualIndex != 0;
    }
    if (imported) {
        // So does the file of the document it reads.
        CFileList* files = DocFileList(to, true);
        if (od->fileIndex == 0) {
            od->fileIndex = EnterDocumentFile(files, current ? current->Document() : nullptr);
            kept = kept && od->fileIndex != 0;
        } else if (from != to) {
            CFileList* fromFiles = DocFileList(from, false);
            const uint16_t old = od->fileIndex;
            int32_t entry = files && fromFiles ? CFileList::Transfer(files, fromFiles, old) : 0;
            if (entry > 0xFFFF) {
                files->DeleteAt(entry);
                entry = 0;
            }
            if (fromFiles) fromFiles->DeleteAt(old);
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
        od->virtualIndex = 0;
        od->fileIndex = 0;
    }
    if (newTarget != current) {
        newTarget->AddRef();
        od->object = newTarget;
        if (current) current->Release();
    }
    return kept;
}

bool CCalcModule::DescriptorsAreEqual(const TReferenceDesc* a, const TReferenceDesc* b) {
    if (!a || !b || a->kind != b->kind || a->Size() != b->Size()) return false;
    return std::memcmp(a, b, static_cast<size_t>(a->Size())) == 0;
}

void CCalcModule::DocumentClosed(CDocument* document) {
    auto& all = ModuleDocuments();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const auto& m) { return m->Document() == document; }),
              all.end());
}

// ---- The document's function list ----

int32_t CCalcModuleDocument::LookupFunction(CFunctionGroup* group, uint32_t id, bool add) {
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

int32_t CCalcModuleDocument::TransferFunction(CCalcModuleDocument* from, int32_t number) {
    return functionTable.TransferFunction(from, number);
}

bool CCalcModuleDocument::CloneCompleteFunctionList(CCalcModuleDocument* from) {
    return functionTable.CloneCompleteFunctionList(from);
}

CList32* CCalcModuleDocument::AcquireDamagedFunctionList() {
    return functionTable.AcquireDamagedFunctionList();
}
