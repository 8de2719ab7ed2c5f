#include "calc/functions/function_group_list.h"

#include "calc/functions/function_group.h"

#include <algorithm>

namespace {

CFunctionGroupList* sGroupList = nullptr;

} // namespace

CFunctionGroupList* CFunctionGroupList::Complete() {
    if (!sGroupList) sGroupList = new CFunctionGroupList;
    return sGroupList;
}

void CFunctionGroupList::Close() {
    delete sGroupList;
    sGroupList = nullptr;
}

CFunctionGroupList::~CFunctionGroupList() {
    for (CFunctionGroup* group : groups)
        group->Release();
}

bool CFunctionGroupList::Add(CFunctionGroup* group) {
    if (!group || Find(group->GroupId())) return false;
    group->AddRef();
    groups.push_back(group);
    return true;
}

void CFunctionGroupList::RemoveGroup(CFunctionGroup* group) {
    const auto at = std::find(groups.begin(), groups.end(), group);
    if (at == groups.end()) return;
    groups.erase(at);
    group->Release();
}

CFunctionGroup* CFunctionGroupList::Find(uint32_t groupId) const {
    for (CFunctionGroup* group : groups)
        if (group->GroupId() == groupId) return group;
    return nullptr;
}

bool CFunctionGroupList::ResolveDocuFunction(uint32_t* groupId, uint32_t* functionId,
                                             CCalcModuleDocument*, int32_t,
                                             Sorvex::ITaggedAccess* data, TRuntimeFunction* out) {
    CFunctionGroup* group = Find(*groupId);
    if (!group || !group->ResolveDocuFunction(functionId, data)) return false;
    *groupId = group->GroupId();
    out->group = group;
    out->id = *functionId;
    return true;
}
