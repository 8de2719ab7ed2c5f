#include "calc/functions/function_group_list.h"

#include "calc/functions/function_group.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_module_document.h"
#include "core/dictionaries/tagged_access.h"
#include "core/lists/fixed_list.h"
#include "core/lists/ind_list.h"
#include "core/strings/str.h"

#include <algorithm>
#include <utility>

namespace {

CFunctionGroupList* sGroupList = nullptr;

// An entry of the list: the group's id and its collection's id.
struct TFunctionGroupEntry {
    uint32_t groupId;
    uint32_t collectionId;
};
constexpr int16_t kGroupEntryBytes = sizeof(TFunctionGroupEntry);

bool ReadGroupEntry(CList* list, int32_t index, TFunctionGroupEntry* entry) {
    if (!list || !list->ElementValid(index)) return false;
    static_cast<CFixedList*>(list)->GetAt(index, entry);
    return true;
}

// The collection list's test: an entry belongs when no entry before it is of its collection,
// so that the list holds the first entry of each collection.
bool FirstOfCollection(TListFilterData* data) {
    if (!data || data->code != kFilterTestInsert) return false;
    auto* test = reinterpret_cast<TIndListTestData*>(data);
    TFunctionGroupEntry entry{};
    if (!ReadGroupEntry(test->observed, test->index, &entry)) {
        test->result = false;
        return true;
    }
    test->result = true;
    for (int32_t i = 1; i < test->index; ++i) {
        TFunctionGroupEntry before{};
        if (ReadGroupEntry(test->observed, i, &before) &&
            before.collectionId == entry.collectionId) {
            test->result = false;
            break;
        }
    }
    return true;
}

std::vector<std::pair<uint32_t, CFunctionGroupList::TGroupMaker>>& Registrations() {
    static std::vector<std::pair<uint32_t, CFunctionGroupList::TGroupMaker>> sRegistrations;
    return sRegistrations;
}

} // namespace

CFunctionGroupList* CFunctionGroupList::Existing() {
    if (!sGroupList) sGroupList = new CFunctionGroupList;
    return sGroupList;
}

CFunctionGroupList* CFunctionGroupList::Complete() {
    CFunctionGroupList* list = Existing();
    for (const auto& [groupId, maker] : Registrations())
        if (!list->Find(groupId)) list->MakeRegistered(groupId);
    return list;
}

void CFunctionGroupList::Close() {
    delete sGroupList;
    sGroupList = nullptr;
}

CFunctionGroupList::TGroupMaker CFunctionGroupList::RegisterGroup(uint32_t groupId,
                                                                  TGroupMaker maker) {
    auto& all = Registrations();
    const auto at =
        std::find_if(all.begin(), all.end(), [&](const auto& r) { return r.first == groupId; });
    TGroupMaker previous = at == all.end() ? nullptr : at->second;
    if (at != all.end()) all.erase(at);
    if (maker) all.emplace_back(groupId, maker);
    return previous;
}

CFunctionGroup* CFunctionGroupList::InstallGroup(uint32_t groupId, TGroupMaker maker) {
    RegisterGroup(groupId, maker);
    // A group installed already keeps its names, entered once.
    if (CFunctionGroup* group = Existing()->Find(groupId)) return group;
    CFunctionGroup* group = MakeStdFunctionGroup(groupId);
    if (group) group->EnterFunctionNames(CFunctionNameList::Complete());
    return group;
}

void CFunctionGroupList::UninstallGroup(uint32_t groupId) {
    RegisterGroup(groupId, nullptr);
    if (!sGroupList) return;
    CFunctionGroup* group = sGroupList->Find(groupId);
    if (!group || group->IsA(kCUnimpFunctionGroupClassTag)) return;
    CFunctionNameList::Complete()->RemoveGroup(group);
    sGroupList->RemoveGroup(group);
}

CFunctionGroupList::CFunctionGroupList()
    : entries(new CFixedList(nullptr, kGroupEntryBytes, 0, 0, 0, 0)) {}

CFunctionGroupList::~CFunctionGroupList() {
    for (CFunctionGroup* group : groups)
        group->Release();
    // Index lists handed out keep the entries they observe.
    if (collections) collections->Release();
    entries->Release();
}

CIndList* CFunctionGroupList::AcquireCollectionList() {
    if (!collections) {
        // Every change rebuilds it: a group going may make a later one the first of its
        // collection.
        collections = new CIndList(nullptr, entries, 0, kIndListRebuildAlways, 0, 0);
        collections->SetFilter(&FirstOfCollection);
        collections->RebuildIndirection();
    }
    collections->AddRef();
    return collections;
}

bool CFunctionGroupList::Add(CFunctionGroup* group) {
    if (!group || Find(group->GroupId())) return false;
    // Only the stand-in of a missing group stays a placeholder.
    if (!group->IsA(kCUnimpFunctionGroupClassTag)) group->placeholder = 0;
    group->AddRef();
    groups.push_back(group);
    const TFunctionGroupEntry entry{group->GroupId(), group->CollectionId()};
    entries->InsertBefore(entries->Count() + 1, &entry, true);
    return true;
}

void CFunctionGroupList::RemoveGroup(CFunctionGroup* group) {
    const auto at = std::find(groups.begin(), groups.end(), group);
    if (at == groups.end()) return;
    const auto index = static_cast<int32_t>(at - groups.begin()) + 1;
    groups.erase(at);
    entries->DeleteAt(index);
    group->Release();
}

CFunctionGroup* CFunctionGroupList::Find(uint32_t groupId) const {
    for (CFunctionGroup* group : groups)
        if (group->GroupId() == groupId) return group;
    return nullptr;
}

CFunctionGroup* CFunctionGroupList::MakeRegistered(uint32_t groupId) {
    for (const auto& [id, maker] : Registrations()) {
        if (id != groupId) continue;
        CFunctionGroup* group = maker();
        if (!group) return nullptr;
        if (group->GroupId() != groupId) {
            // A maker that makes another group than it registered for makes none.
            group->Release();
            return nullptr;
        }
        Add(group);
        group->Release(); // the list's use stays
        return group;
    }
    return nullptr;
}

CFunctionGroup* CFunctionGroupList::FindOrMake(uint32_t groupId) {
    if (CFunctionGroup* group = Find(groupId)) return group;
    if (CFunctionGroup* group = MakeRegistered(groupId)) return group;
    auto* standIn = new CUnimpFunctionGroup(groupId);
    Add(standIn);
    standIn->Release();
    return standIn;
}

bool CFunctionGroupList::ResolveDocuFunction(uint32_t* groupId, uint32_t* functionId,
                                             CCalcModuleDocument* document, int32_t number,
                                             Sorvex::ITaggedAccess* data, TRuntimeFunction* out) {
    Sorvex::ITaggedAccess* acquired = nullptr;
    if (!data && document && number > 0) data = acquired = document->AcquireFunctionData(number);
    bool resolved = false;
    try {
        CFunctionGroup* group = nullptr;
        uint32_t id = *functionId;
        if (*groupId == kNamedOnlyFunctionGroupId) {
            // Known only by name: the program's name list says which function it is.
            CStr name;
            TRuntimeFunctionDesc desc;
            if (data && data->GetString(kTagFunctionLookupName, &name, kStrEncodingUTF16, 0)) {
                const int32_t index = CFunctionNameList::Complete()->LookupName(&name);
                if (index > 0 && CFunctionNameList::Complete()->GetFunctionDesc(index, &desc)) {
                    group = desc.group;
                    id = desc.function;
                }
            }
            // A version-3 document's external function: the group that knows its name.
            if (!group && !name.IsEmpty()) group = LookupVL4FuForVL3XFu(&name, &id);
        }
        if (!group && *groupId != 0) group = FindOrMake(*groupId);
        if (group && group->ResolveDocuFunction(&id, data)) {
            *groupId = group->GroupId();
            *functionId = id;
            out->group = group;
            out->id = id;
            resolved = true;
        }
    } catch (...) {
        if (acquired) acquired->Release();
        throw;
    }
    if (acquired) acquired->Release();
    return resolved;
}

void CFunctionGroupList::NotifyEvent(int32_t event, CDocument* document) {
    // A group may leave the list while it hears the event.
    const std::vector<CFunctionGroup*> all = groups;
    for (CFunctionGroup* group : all) {
        group->AddRef();
        try {
            group->NotifyEvent(event, document);
        } catch (...) {
            group->Release();
            throw;
        }
        group->Release();
    }
}

CFunctionGroup* CFunctionGroupList::LookupVL4FuForVL3XFu(const CStr* name, uint32_t* tag) const {
    for (auto at = groups.rbegin(); at != groups.rend(); ++at) {
        if (const uint32_t found = (*at)->VL4TagForVL3ExFu(name)) {
            if (tag) *tag = found;
            return *at;
        }
    }
    return nullptr;
}

CFunctionGroup* CFunctionGroupList::MakeStdFunctionGroup(uint32_t groupId) {
    CFunctionGroupList* list = Complete();
    if (CFunctionGroup* group = list->Find(groupId)) return group;
    return list->MakeRegistered(groupId);
}
