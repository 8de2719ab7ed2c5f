// Making components: a new entry, a new cluster and the component made through the constructor
// registry, initialised and named; a failure puts the clusters and notifications back.
#include "components/component_list/component_list.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/var_item_list.h"
#include "core/persistence/cluster_store.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

namespace {

TNewComponentListener& NewComponentListener() {
    static TNewComponentListener listener = nullptr;
    return listener;
}

} // namespace

TNewComponentListener SetNewComponentListener(TNewComponentListener listener) {
    const TNewComponentListener before = NewComponentListener();
    NewComponentListener() = listener;
    return before;
}

void CComponentList::TellNewComponent(CMivoComponent* component) {
    if (const TNewComponentListener listener = NewComponentListener()) listener(component);
}

RClusterItem CComponentList::CreateComponent(CMivoDocument* document, const TValue& kind,
                                             uint16_t flags, const TValue* value,
                                             const TValue* properties, TMessage* message) {
    TComponentClassData data;
    TValue defaultValue;
    data.defaultValue = &defaultValue;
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
    return MakeComponent(document, classTag, static_cast<uint16_t>(flags | data.flags), value,
                         properties, message, defaultValue.IsEmpty() ? nullptr : &defaultValue);
}

RClusterItem CComponentList::CreateComponent(CMivoDocument* document, uint32_t classTag,
                                             uint16_t flags, const TValue* value,
                                             const TValue* properties, TMessage* message) {
    return MakeComponent(document, classTag, flags, value, properties, message, nullptr);
}

RClusterItem CComponentList::MakeComponent(CMivoDocument* document, uint32_t classTag,
                                           uint16_t flags, const TValue* value,
                                           const TValue* properties, TMessage* message,
                                           TValue* defaultValue) {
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
        component->SetComponentIndex(index);
        WriteEntry(index, cluster.Item().Record(), own, 0);
        entered = true;
        NoteEntryType(index);
        // A component without auto-delete holds a stored reference of its own.
        if (!(own & kCompAutoDelete)) cluster.Item().Record()->ChangeUseCount(true);

        if (properties && !properties->IsEmpty() && properties->RecordType() == 0)
            ThrowError(kStatusPropertiesNotRecord);
        // The type's default value goes with the properties.
        TRecord withDefault;
        const TValue* applied = properties;
        if (defaultValue) {
            if (properties && !properties->IsEmpty()) {
                const uint32_t noneLeftOut[] = {0};
                static_cast<const TRecord*>(properties)->Clone(&withDefault, noneLeftOut);
            } else {
                withDefault.SetRecord(kTypeRecord, 1);
            }
            withDefault.SetElement(kElemComponentDefaultValue, defaultValue, true);
            applied = &withDefault;
        }
        bool done = false;
        component->Initialize(value, &done, applied, true, message);

        CStr current;
        if (!(own & kCompUnnamed) && GetComponentName(index, &current)->IsEmpty()) {
            if (CStr* name = component->CreateDefaultName()) {
                TempRef<CStr> hold;
                hold.Attach(name);
                if (!name->IsEmptyOrWhite()) SetComponentName(index, *name);
            }
        }
        component->SetInitializing(false);
        TellNewComponent(component);
    } catch (...) {
        // The entry stays reserved without item; everything else is put back.
        if (entered) {
            WriteEntry(index, nullptr, 0, 0);
            NoteEntryType(index);
        }
        if (!headed && placeholder) placeholder->Release();
        // Nothing keeps the new item: its stored uses go, and the container lets it go.
        if (cluster.Item().Record()) cluster.DeleteClusterAndItem();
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
