#include "calc/functions/function_group_list.h"

#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_desc.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_module_document.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/lists/ind_list.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"

#include <algorithm>
#include <utility>

namespace {

CFunctionGroupList* sGroupList = nullptr;

// An entry as index lists see it: the group's id and its collection's id.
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

// The flag of the entries that want the event; 0 for an event no group hears.
uint16_t EventFlag(int32_t event) {
    switch (event) {
    case kGroupEventDocumentShown:
        return kGroupFlagDocumentShown;
    case kGroupEventDocumentSaved:
        return kGroupFlagDocumentSaved;
    case kGroupEventDocumentClosed:
        return kGroupFlagDocumentClosed;
    case kGroupEventSuspended:
        return kGroupFlagSuspended;
    case kGroupEventResumed:
        return kGroupFlagResumed;
    case kGroupEventNameChanged:
        return kGroupFlagNameChanged;
    default:
        return 0;
    }
}

// The group the class of the id makes (one use for the caller), or null when no module brings
// that class or what it makes is no function group.
CFunctionGroup* ConstructGroup(uint32_t groupId) {
    if (!gConstructorList || !gConstructorList->FindConstructor(groupId)) return nullptr;
    TempRef<TMessage> message(new TMessage(groupId, nullptr));
    CObject* made = gConstructorList->Construct(message.Get());
    if (made && !made->IsA(kCFunctionGroupClassTag)) {
        made->Release();
        return nullptr;
    }
    return static_cast<CFunctionGroup*>(made);
}

} // namespace

CFunctionGroupList* CFunctionGroupList::Existing() {
    if (!sGroupList) sGroupList = new CFunctionGroupList;
    return sGroupList;
}

CFunctionGroupList* CFunctionGroupList::Complete() {
    CFunctionGroupList* list = Existing();
    if (!list->complete) {
        list->complete = true;
        list->ReadDescriptions();
    }
    return list;
}

void CFunctionGroupList::Close() {
    delete sGroupList;
    sGroupList = nullptr;
}

CFunctionGroupList::CFunctionGroupList()
    : entryList(new CFixedList(nullptr, kGroupEntryBytes, 0, 0, 0, 0)) {}

CFunctionGroupList::~CFunctionGroupList() {
    for (TEntry& e : entries)
        if (e.group) e.group->Release();
    for (CFunctionGroup* group : unimplemented)
        group->Release();
    // Index lists handed out keep the entries they observe.
    if (collections) collections->Release();
    entryList->Release();
}

void CFunctionGroupList::ReadDescriptions() {
    TResourceIterator resources(kResTypeFunctionGroup, false);
    RItem item;
    while (resources.PlusPlus(item))
        AddDescription(item);
}

bool CFunctionGroupList::AddDescription(const RItem& resource) {
    const std::vector<uint8_t> bytes = ItemBytes(resource);
    TFunctionGroupDesc desc;
    if (!TFunctionGroupDesc::ReadIdentity(bytes.data(), static_cast<int32_t>(bytes.size()),
                                          &desc) ||
        FindFunctionGroup(desc.groupId, 0) != 0)
        return false;
    AppendEntry(desc.groupId, desc.collectionId, desc.flags, resource);
    return true;
}

int32_t CFunctionGroupList::AppendEntry(uint32_t groupId, uint32_t collectionId, uint16_t flags,
                                        const RItem& resource) {
    entries.push_back({groupId, collectionId, flags, nullptr, resource});
    const TFunctionGroupEntry entry{groupId, collectionId};
    entryList->InsertBefore(entryList->Count() + 1, &entry, true);
    return Count();
}

void CFunctionGroupList::RemoveEntry(int32_t index) {
    if (index < 1 || index > Count()) return;
    CFunctionGroup* group = entries[static_cast<size_t>(index - 1)].group;
    entries.erase(entries.begin() + (index - 1));
    entryList->DeleteAt(index);
    if (group) group->Release();
}

CIndList* CFunctionGroupList::AcquireCollectionList() {
    if (!collections) {
        // Every change rebuilds it: a group going may make a later one the first of its
        // collection.
        collections = new CIndList(nullptr, entryList, 0, kIndListRebuildAlways, 0, 0);
        collections->SetFilter(&FirstOfCollection);
        collections->RebuildIndirection();
    }
    collections->AddRef();
    return collections;
}

int32_t CFunctionGroupList::FindFunctionGroup(uint32_t groupId, int32_t after) const {
    for (int32_t i = std::max(after, 0); i < Count(); ++i)
        if (entries[static_cast<size_t>(i)].groupId == groupId) return i + 1;
    return 0;
}

CFunctionGroup* CFunctionGroupList::Find(uint32_t groupId) const {
    const int32_t index = FindFunctionGroup(groupId, 0);
    return index ? entries[static_cast<size_t>(index - 1)].group : nullptr;
}

uint16_t CFunctionGroupList::FlagsAt(int32_t index) const {
    return index >= 1 && index <= Count() ? entries[static_cast<size_t>(index - 1)].flags : 0;
}

void CFunctionGroupList::Bind(int32_t index, CFunctionGroup* group) {
    TEntry& entry = entries[static_cast<size_t>(index - 1)];
    group->AddRef();
    entry.group = group;
    if (group->IsA(kCUnimpFunctionGroupClassTag)) return;
    // Only the stand-in of a missing group stays a placeholder.
    group->placeholder = 0;
    if (entry.resource.IsEmpty()) return;
    const std::vector<uint8_t> bytes = ItemBytes(entry.resource);
    TFunctionGroupDesc desc;
    if (TFunctionGroupDesc::ReadIdentity(bytes.data(), static_cast<int32_t>(bytes.size()), &desc)) {
        group->collectionId = desc.collectionId;
        group->priority = desc.priority;
    }
    group->description = entry.resource;
    group->read.reset();
}

bool CFunctionGroupList::Add(CFunctionGroup* group) {
    if (!group) return false;
    int32_t index = FindFunctionGroup(group->GroupId(), 0);
    if (!index) index = AppendEntry(group->GroupId(), group->CollectionId(), 0, RItem());
    if (entries[static_cast<size_t>(index - 1)].group) return false;
    Bind(index, group);
    return true;
}

void CFunctionGroupList::RemoveGroup(CFunctionGroup* group) {
    for (int32_t i = 1; group && i <= Count(); ++i)
        if (entries[static_cast<size_t>(i - 1)].group == group) return RemoveEntry(i);
}

CFunctionGroup* CFunctionGroupList::MakeGroup(int32_t index) {
    TEntry& entry = entries[static_cast<size_t>(index - 1)];
    if (entry.group) return entry.group;
    CFunctionGroup* made = ConstructGroup(entry.groupId);
    // A class that makes another group than its id names makes none.
    if (made && made->GroupId() != entry.groupId) {
        made->Release();
        made = nullptr;
    }
    if (!made) made = new CUnimpFunctionGroup(entry.groupId);
    Bind(index, made);
    made->Release(); // the entry's use stays
    return made;
}

CFunctionGroup* CFunctionGroupList::GroupAt(int32_t index) {
    return index >= 1 && index <= Count() ? MakeGroup(index) : nullptr;
}

CFunctionGroup* CFunctionGroupList::MakeStdFunctionGroup(uint32_t groupId) {
    CFunctionGroupList* list = Existing();
    int32_t index = list->FindFunctionGroup(groupId, 0);
    if (!index && !list->complete) index = Complete()->FindFunctionGroup(groupId, 0);
    return index ? list->MakeGroup(index) : nullptr;
}

CFunctionGroup* CFunctionGroupList::InstallGroup(uint32_t groupId, TGroupMaker maker) {
    CFunctionGroupList* list = Existing();
    // The module's own description came with its resources, which may be newer than the list.
    list->ReadDescriptions();
    int32_t index = list->FindFunctionGroup(groupId, 0);
    // A stand-in bound before the module came (the description asked for meanwhile) gives way
    // to the module's own group.
    CFunctionGroup* bound = index ? list->entries[static_cast<size_t>(index - 1)].group : nullptr;
    if (bound && !bound->IsA(kCUnimpFunctionGroupClassTag)) return bound;
    CFunctionGroup* group = maker ? maker() : nullptr;
    if (!group) return bound;
    if (group->GroupId() != groupId) {
        group->Release();
        return bound;
    }
    if (!index) index = list->AppendEntry(groupId, group->CollectionId(), 0, RItem());
    if (bound) {
        list->entries[static_cast<size_t>(index - 1)].group = nullptr;
        bound->Release();
    }
    list->Bind(index, group);
    group->Release(); // the entry's use stays
    // A name list made just now has entered it already.
    EnterNames(group, CFunctionNameList::Complete());
    return group;
}

void CFunctionGroupList::EnterNames(CFunctionGroup* group, CFunctionNameList* names) {
    if (!group || !names || group->NamesEntered() || group->IsPlaceholder()) return;
    group->namesEntered = 1;
    group->OfferCategories();
    group->EnterFunctionNames(names);
    // A description that could not be locked just now is read again on the next call.
    if (!group->description.IsEmpty() && !group->read) group->namesEntered = 0;
}

void CFunctionGroupList::UninstallGroup(uint32_t groupId) {
    if (!sGroupList) return;
    const int32_t index = sGroupList->FindFunctionGroup(groupId, 0);
    CFunctionGroup* group =
        index ? sGroupList->entries[static_cast<size_t>(index - 1)].group : nullptr;
    if (group && group->IsA(kCUnimpFunctionGroupClassTag)) return;
    if (group) CFunctionNameList::Complete()->RemoveGroup(group);
    CFunctionCategoryList::Complete()->RemoveGroupCategories(groupId);
    // The entry goes with the module's resources; a module that starts again brings it back.
    sGroupList->RemoveEntry(index);
}

void CFunctionGroupList::EnterAllFunctionNames(CFunctionNameList* names) {
    if (!names) return;
    for (int32_t i = 1; i <= Count(); ++i)
        EnterNames(MakeGroup(i), names);
}

CFunctionGroup* CFunctionGroupList::UnimplementedGroup(uint32_t groupId) {
    for (CFunctionGroup* group : unimplemented)
        if (group->GroupId() == groupId) return group;
    auto* standIn = new CUnimpFunctionGroup(groupId);
    unimplemented.push_back(standIn); // the list's use
    return standIn;
}

bool CFunctionGroupList::ResolveDocuFunction(uint32_t* groupId, uint32_t* functionId,
                                             CCalcModuleDocument* document, int32_t number,
                                             Sorvex::ITaggedAccess* data, TRuntimeFunction* out) {
    Sorvex::ITaggedAccess* acquired = nullptr;
    if (!data && document && number > 0) data = acquired = document->AcquireFunctionData(number);
    bool resolved = false;
    try {
        CFunctionGroup* found = nullptr;
        uint32_t id = *functionId;
        if (*groupId == kNamedOnlyFunctionGroupId) {
            // Known only by name: the program's name list says which function it is.
            CStr name;
            TRuntimeFunctionDesc desc;
            if (data && data->GetString(kTagFunctionLookupName, &name, kStrEncodingUTF16, 0)) {
                const int32_t index = CFunctionNameList::Complete()->LookupName(&name);
                if (index > 0 && CFunctionNameList::Complete()->GetFunctionDesc(index, &desc)) {
                    found = desc.group;
                    id = desc.function;
                }
            }
            // A version-3 document's external function: the group that knows its name.
            if (!found && !name.IsEmpty()) found = LookupVL4FuForVL3XFu(&name, &id);
        } else if (CFunctionGroup* named = IsFunctionTag(id)
                                               ? CFunctionNameList::Complete()->GroupOfFunction(id)
                                               : nullptr) {
            // The name list knows which group has the function now.
            found = named;
        }
        uint32_t storedGroup = *groupId;
        CFunctionGroup* group = found;
        if (group && !group->ResolveDocuFunction(&id, data)) {
            group = nullptr;
            id = *functionId;
        }
        // Otherwise the entries of the stored group id, one after the other.
        for (int32_t after = 0; !group && storedGroup != 0;) {
            int32_t index = FindFunctionGroup(storedGroup, after);
            if (!index && !complete && after == 0)
                index = Complete()->FindFunctionGroup(storedGroup, 0);
            if (!index) break;
            after = index;
            CFunctionGroup* candidate = MakeGroup(index);
            if (!candidate->IsA(kCUnimpFunctionGroupClassTag) &&
                candidate->FunctionWasRemoved(id)) {
                storedGroup = kRemovedFunctionsGroupId;
                break;
            }
            if (candidate->ResolveDocuFunction(&id, data)) group = candidate;
        }
        // A group that no module brings: its stand-in keeps the function.
        if (!group && storedGroup != 0) {
            CFunctionGroup* standIn = UnimplementedGroup(storedGroup);
            if (standIn->ResolveDocuFunction(&id, data)) group = standIn;
        }
        if (group) {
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

void CFunctionGroupList::NotifyEvent(int32_t event, CObject* object) {
    const uint16_t flag = EventFlag(event);
    if (!flag) return;
    if (!complete) Complete();
    // A group may leave the list while it hears the event: the groups are taken first.
    std::vector<CFunctionGroup*> hearing;
    for (int32_t i = Count(); i >= 1; --i)
        if (entries[static_cast<size_t>(i - 1)].flags & flag) hearing.push_back(MakeGroup(i));
    for (CFunctionGroup* group : hearing)
        group->AddRef();
    try {
        for (CFunctionGroup* group : hearing)
            group->NotifyEvent(event, dynamic_cast<CDocument*>(object));
    } catch (...) {
        for (CFunctionGroup* group : hearing)
            group->Release();
        throw;
    }
    for (CFunctionGroup* group : hearing)
        group->Release();
}

CFunctionGroup* CFunctionGroupList::LookupVL4FuForVL3XFu(const CStr* name, uint32_t* tag) {
    if (!complete) Complete();
    for (int32_t i = Count(); i >= 1; --i) {
        if (!(entries[static_cast<size_t>(i - 1)].flags & kGroupFlagLegacyNames)) continue;
        CFunctionGroup* group = MakeGroup(i);
        if (const uint32_t found = group->VL4TagForVL3ExFu(name)) {
            if (tag) *tag = found;
            return group;
        }
    }
    return nullptr;
}
