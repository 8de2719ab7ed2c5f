#include "calc/module/calc_module_document.h"

#include "calc/functions/function_group.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"
#include "storage/document.h"

#include <algorithm>
#include <memory>

namespace {

// The documents' module documents; few documents are open at once.
std::vector<std::unique_ptr<CCalcModuleDocument>>& ModuleDocuments() {
    static std::vector<std::unique_ptr<CCalcModuleDocument>> sModuleDocuments;
    return sModuleDocuments;
}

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
    bool UseFileEntry(CObject*, uint16_t) override { return false; }
    void ReleaseFileEntry(CObject*, uint16_t) override {}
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
    for (TRuntimeFunction& f : functions)
        if (f.group) f.group->Release();
    if (virtualList) {
        virtualList->ModuleGone();
        virtualCluster.DisposeClusterObjects();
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

CCalcVirtualList* CCalcModuleDocument::VirtualList(bool create) {
    if (virtualList || !create || !store) return virtualList;
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, kCCalcVirtualListClassTag, 1);
    auto* list = new CCalcVirtualList(placeholder, this);
    cluster.SetClusterHead(list, &placeholder);
    list->Release(); // the cluster holds its head
    virtualCluster = cluster;
    virtualList = list;
    return virtualList;
}

int32_t CCalcModuleDocument::LookupFunction(CFunctionGroup* group, uint32_t id, bool add) {
    for (size_t i = 0; i < functions.size(); ++i)
        if (functions[i].group == group && functions[i].id == id)
            return static_cast<int32_t>(i + 1);
    if (!add || !group) return 0;
    group->AddRef();
    functions.push_back({group, id});
    return FunctionCount();
}

int32_t CCalcModuleDocument::LookupFunction(uint32_t id) const {
    for (size_t i = 0; i < functions.size(); ++i)
        if (functions[i].id == id) return static_cast<int32_t>(i + 1);
    return 0;
}

void CCalcModuleDocument::GetRuntimeFunction(int32_t number, TRuntimeFunction* entry) const {
    *entry = TRuntimeFunction{};
    if (number >= 1 && number <= FunctionCount())
        *entry = functions[static_cast<size_t>(number - 1)];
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

void CCalcModule::DocumentClosed(CDocument* document) {
    auto& all = ModuleDocuments();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const auto& m) { return m->Document() == document; }),
              all.end());
}
