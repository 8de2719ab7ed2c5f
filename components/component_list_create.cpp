// Making components: a new entry, a new cluster and the component made through the constructor
// registry, initialised and named; a failure puts the clusters and notifications back.
#include "components/component_list.h"

#include "components/mivo_component.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/var_item_list.h"
#include "core/persistence/cluster_store.h"
#include "core/strings/str.h"
#include "storage/mivo_document.h"

namespace {

constexpr int32_t kCreateEntryBytes = 4;

} // namespace

RClusterItem CComponentList::CreateComponent(CMivoDocument* document, const TValue& kind,
                                             uint16_t flags, const TValue* value,
                                             const TValue* properties, TMessage* message) {
    TComponentClassData data;
    uint32_t classTag = 0;
    if (kind.typeId == kTypeComponentTypeNumber) {
        // A type number: its class data name the class.
        GetComponentClassData(static_cast<int32_t>(kind.payload), &data);
        classTag = data.classTag;
    } else {
        classTag = kind.GetTag();
        if (!::IsA(TStruct::FindClassInfo(classTag), kCMivoComponentClassTag))
            ThrowError(kStatusNotAComponentClass);
        GetComponentClassData(LookupComponentType(classTag), &data);
    }
    return CreateComponent(document, classTag, static_cast<uint16_t>(flags | data.flags), value,
                           properties, message);
}

RClusterItem CComponentList::CreateComponent(CMivoDocument* document, uint32_t classTag,
                                             uint16_t flags, const TValue* value,
                                             const TValue* properties, TMessage* message) {
    if (!::IsA(TStruct::FindClassInfo(classTag), kCMivoComponentClassTag))
        ThrowError(kStatusNotAComponentClass);
    auto* store = document ? dynamic_cast<IClusterStore*>(document->Container()) : nullptr;
    CVarItemList* entries = Entries();
    if (!store || !entries) ThrowError(kStatusMissing);

    SuspendNotifications();
    TListChangeInfo* before = LastNotification();
    const int32_t index = NewElement(kDictKeyStrings); // no item yet: not valid
    CObject* placeholder = nullptr;
    RClusterItem cluster;
    CMivoComponent* component = nullptr; // the creation reference
    bool headed = false;
    bool entered = false;
    try {
        cluster = RClusterItem(store, &placeholder, classTag, 1);
        TMessage make(classTag, this);
        TValue slot(placeholder, kTypeObjectPtr);
        TValue entry(kTypeComponentEntry, static_cast<uintptr_t>(static_cast<uint32_t>(index)));
        make.AddElement(kParamComponentHeadSlot, &slot, true);
        make.AddElement(kParamComponentEntry, &entry, true);
        CObject* made = gConstructorList ? gConstructorList->Construct(&make) : nullptr;
        if (!made) ThrowError(kStatusNoComponentMaker);
        if (!made->IsA(kCMivoComponentClassTag)) {
            made->Release();
            ThrowError(kStatusNotAComponentClass);
        }
        component = static_cast<CMivoComponent*>(made);
        cluster.SetClusterHead(component, &placeholder);
        headed = true;
        uint16_t own = static_cast<uint16_t>(component->ComponentFlags() | flags);
        own = (own & kCompFixed) ? static_cast<uint16_t>(own & ~kCompAutoDelete)
                                 : static_cast<uint16_t>(own | kCompAutoDelete);
        component->SetComponentFlags(own);
        component->SetComponentIndex(static_cast<int16_t>(index));
        uint8_t bytes[kCreateEntryBytes] = {static_cast<uint8_t>(own >> 8),
                                            static_cast<uint8_t>(own), 0, 0};
        entries->ReplaceAt(index, cluster.Item().Record(), bytes, kCreateEntryBytes);
        entered = true;
        NoteEntryType(index);

        if (properties && !properties->IsEmpty() && properties->RecordType() == 0)
            ThrowError(kStatusPropertiesNotRecord);
        bool done = false;
        component->Initialize(value, &done, properties, true, message);

        CStr current;
        if (!(own & kCompUnnamed) && GetComponentName(index, &current)->IsEmpty()) {
            if (CStr* name = component->CreateDefaultName()) {
                TempRef<CStr> hold;
                hold.Attach(name);
                if (!name->IsEmptyOrWhite()) SetComponentName(index, *name);
            }
        }
        component->SetInitializing(false);
    } catch (...) {
        // The entry stays reserved without item; everything else is put back.
        if (entered) {
            uint8_t none[kCreateEntryBytes] = {};
            entries->ReplaceAt(index, nullptr, none, kCreateEntryBytes);
            NoteEntryType(index);
        }
        if (!headed && placeholder) placeholder->Release();
        if (!cluster.Item().IsEmpty()) cluster.DeleteCluster();
        if (component) component->Release();
        ClearNotifications(before);
        ResumeNotifications();
        throw;
    }
    ResumeNotifications();
    IncDirty();
    SetClusterDirty();
    component->Release(); // the document's cluster keeps it
    return cluster;
}
