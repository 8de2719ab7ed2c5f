#include "core/collections/key_value_service.h"

#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/kernel/double_linked.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace Sorvex {

namespace {

enum class TRegistrationKind : uint8_t { kValueObserver = 0, kEventSink = 1 };

// One observer or event sink registered for an object and key.
struct TRegistration {
    IVLUnknown* observer = nullptr; // IKeyValueObserver or IKeyEventSink, one reference
    int32_t context = 0;
    int16_t options = 0;
    TRegistrationKind kind = TRegistrationKind::kValueObserver;
    TRegistration* next = nullptr;
};

// The registrations of one object and key, the newest first. Exists only while it holds one.
struct TRegistrationList {
    TRegistration* first = nullptr;
};

// A delivery in progress or to come: the list it walks (null once the list is gone) and the
// registration to call next.
struct TCursor : TDoubleLinked {
    TRegistrationList* list = nullptr;
    TRegistration* next = nullptr;
};

// A change announced by WillChange (or DidChange) and not yet delivered. Its cursor is in the
// service's cursor ring from the start, so that the list reference follows removals.
struct TPendingChange : TDoubleLinked {
    TempRef<IKeyValueAccess> object;
    uint32_t key = 0;
    int32_t index = 0;
    int16_t options = 0; // of the key's value observers, combined
    TempRef<IMutableDictionary> change;
    TCursor cursor;
};

using TKeyTable = std::unordered_map<uint32_t, TRegistrationList*>;

class XKeyValueService final : public XBase<TInterfaceList<IKeyValueService, IKeyValueChange>> {
public:
    XKeyValueService();
    ~XKeyValueService() override;

    int32_t Reserved1(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t Reserved2(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t Reserved3(uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t Reserved4(uint32_t, uint32_t, uint32_t) override { return 0; }
    bool Reserved5(uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
    bool Reserved6(uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
    void AddObserver(IVLUnknown* object, IVLUnknown* observer, const uint32_t* key, int16_t options,
                     int32_t context) override;
    void AddEventSink(IVLUnknown* object, IVLUnknown* sink, const uint32_t* key, int16_t options,
                      int32_t context) override;
    void RemoveObserver(IVLUnknown* object, IVLUnknown* observer, const uint32_t* key) override;
    void RemoveAllObservers(IVLUnknown* object) override;
    int32_t Reserved7(uint32_t) override { return 0; }
    int32_t Reserved8(uint32_t) override { return 0; }
    int32_t Reserved9(uint32_t) override { return 0; }

    void WillChange(IKeyValueAccess* object, uint32_t key, int32_t index) override;
    void DidChange(IKeyValueAccess* object, uint32_t key, int32_t index) override;
    void Reserved(uint32_t, uint32_t) override {}
    void SendEvent(IVLUnknown* object, uint32_t key, int32_t value, int32_t reserved) override;

private:
    void Register(IVLUnknown* object, IVLUnknown* observer, const uint32_t* key, int16_t options,
                  int32_t context, TRegistrationKind kind, const TGUID& callback);
    // The registrations of the object (by identity) for the key, or null.
    TRegistrationList* Find(IVLUnknown* object, uint32_t key);
    // A new pending change (with its dictionary) for the key's value observers, appended to the
    // pending changes; null when the key has none.
    TPendingChange* MakePending(IKeyValueAccess* object, uint32_t key, int32_t index);
    // Stores the object's value of the key under `name` in the change dictionary.
    void StoreValue(TPendingChange& pending, uint32_t name);
    // Walks the cursor's list, calling each registration of the kind.
    template <class Call>
    void Deliver(TCursor& cursor, TRegistrationKind kind, Call call);

    std::unordered_map<IVLUnknown*, TKeyTable> table; // object identity -> key -> list
    TDoubleLinked pending;                            // TPendingChange ring, oldest first
    TDoubleLinked cursors;                            // every TCursor in use
    uint32_t changeKindKey;
    uint32_t newValueKey;
    uint32_t oldValueKey;
    uint32_t indexesKey; // looked up, never set
};

// The service refuses to be a member of an aggregate.
TSorvexClassFactoryCreater<XKeyValueService> sKeyValueServiceCreater(kKeyValueServiceId);

// The object's IVLUnknown, without a reference: the key of the registration table.
IVLUnknown* IdentityOf(IVLUnknown* object) {
    IVLUnknown* identity = object->AcquireInterface(IID_IVLUnknown);
    if (!identity) ThrowMissingInterface(IID_IVLUnknown);
    identity->Release();
    return identity;
}

XKeyValueService::XKeyValueService() {
    TempRef<INameAtoms> names(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    if (!names) ThrowError(kStatusMissing);
    changeKindKey = names->Atomize("ChangeKind");
    newValueKey = names->Atomize("NewValue");
    oldValueKey = names->Atomize("OldValue");
    indexesKey = names->Atomize("Indexes");
}

XKeyValueService::~XKeyValueService() {
    while (!cursors.IsAlone()) {
        auto* cursor = static_cast<TCursor*>(cursors.next);
        cursor->list = nullptr;
        cursor->Remove();
    }
    while (!pending.IsAlone())
        delete static_cast<TPendingChange*>(pending.next);
    std::vector<IVLUnknown*> observers;
    for (auto& [identity, keys] : table)
        for (auto& [key, list] : keys) {
            for (TRegistration* r = list->first; r;) {
                TRegistration* next = r->next;
                observers.push_back(r->observer);
                delete r;
                r = next;
            }
            delete list;
        }
    table.clear();
    for (IVLUnknown* observer : observers)
        observer->Release();
}

void XKeyValueService::AddObserver(IVLUnknown* object, IVLUnknown* observer, const uint32_t* key,
                                   int16_t options, int32_t context) {
    Register(object, observer, key, options, context, TRegistrationKind::kValueObserver,
             IID_IKeyValueObserver);
}

void XKeyValueService::AddEventSink(IVLUnknown* object, IVLUnknown* sink, const uint32_t* key,
                                    int16_t options, int32_t context) {
    Register(object, sink, key, options, context, TRegistrationKind::kEventSink, IID_IKeyEventSink);
}

void XKeyValueService::Register(IVLUnknown* object, IVLUnknown* observer, const uint32_t* key,
                                int16_t options, int32_t context, TRegistrationKind kind,
                                const TGUID& callback) {
    if (!key || !observer) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> face(observer->AcquireInterface(callback));
    if (!face) ThrowMissingInterface(callback);
    if (!object) ThrowError(kStatusMissing);
    IVLUnknown* identity = IdentityOf(object);

    TKeyTable& keys = table[identity];
    TRegistrationList*& list = keys[*key];
    if (!list) {
        try {
            list = new TRegistrationList;
        } catch (...) {
            keys.erase(*key);
            if (keys.empty()) table.erase(identity);
            throw;
        }
    }
    for (TRegistration* r = list->first; r; r = r->next)
        if (r->observer == face.Get()) {
            r->options = options;
            r->context = context;
            return;
        }
    auto* registration = new TRegistration;
    registration->observer = face.Forget();
    registration->context = context;
    registration->options = options;
    registration->kind = kind;
    registration->next = list->first;
    list->first = registration;
}

void XKeyValueService::RemoveObserver(IVLUnknown* object, IVLUnknown* observer,
                                      const uint32_t* key) {
    if (!key) ThrowError(kStatusMissing);
    if (!object || !observer) return; // a null observer matches nothing
    TempRef<IVLUnknown> observerIdentity(observer->AcquireInterface(IID_IVLUnknown));
    if (!observerIdentity) return;
    auto entry = table.find(IdentityOf(object));
    if (entry == table.end()) return;
    auto found = entry->second.find(*key);
    if (found == entry->second.end()) return;
    TRegistrationList* list = found->second;

    TRegistration** link = &list->first;
    while (*link) {
        TempRef<IVLUnknown> identity((*link)->observer->AcquireInterface(IID_IVLUnknown));
        if (identity.Get() == observerIdentity.Get()) break;
        link = &(*link)->next;
    }
    TRegistration* gone = *link;
    if (!gone) return;
    *link = gone->next;

    // Deliveries in progress and pending changes skip the removed registration, and stop when
    // the list goes.
    const bool emptied = list->first == nullptr;
    for (TDoubleLinked* l = cursors.next; l != &cursors; l = l->next) {
        auto* cursor = static_cast<TCursor*>(l);
        if (cursor->list != list) continue;
        if (emptied)
            cursor->list = nullptr;
        else if (cursor->next == gone)
            cursor->next = gone->next;
    }
    if (emptied) {
        delete list;
        entry->second.erase(found);
        if (entry->second.empty()) table.erase(entry);
    }
    IVLUnknown* released = gone->observer;
    delete gone;
    released->Release(); // last: it may call back into the service
}

void XKeyValueService::RemoveAllObservers(IVLUnknown* object) {
    if (!object) return;
    auto entry = table.find(IdentityOf(object));
    if (entry == table.end()) return;
    TKeyTable keys;
    keys.swap(entry->second);
    table.erase(entry);
    std::vector<IVLUnknown*> observers;
    for (auto& [key, list] : keys) {
        // Deliveries on these lists end.
        for (TDoubleLinked* l = cursors.next; l != &cursors; l = l->next) {
            auto* cursor = static_cast<TCursor*>(l);
            if (cursor->list == list) cursor->list = nullptr;
        }
        for (TRegistration* r = list->first; r;) {
            TRegistration* next = r->next;
            observers.push_back(r->observer);
            delete r;
            r = next;
        }
        delete list;
    }
    for (IVLUnknown* observer : observers)
        observer->Release();
}

TRegistrationList* XKeyValueService::Find(IVLUnknown* object, uint32_t key) {
    auto entry = table.find(IdentityOf(object));
    if (entry == table.end()) return nullptr;
    auto found = entry->second.find(key);
    return found == entry->second.end() ? nullptr : found->second;
}

TPendingChange* XKeyValueService::MakePending(IKeyValueAccess* object, uint32_t key,
                                              int32_t index) {
    TRegistrationList* list = Find(object, key);
    if (!list) return nullptr;
    bool observed = false;
    int16_t options = 0;
    for (TRegistration* r = list->first; r; r = r->next)
        if (r->kind == TRegistrationKind::kValueObserver) {
            observed = true;
            options = static_cast<int16_t>(options | r->options);
        }
    if (!observed) return nullptr;

    auto made = std::make_unique<TPendingChange>();
    made->change.Attach(static_cast<IMutableDictionary*>(
        CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, nullptr)));
    if (!made->change) ThrowError(kStatusMissing);
    made->change->SetInteger(changeKindKey, kKeyValueChangeSetting, false);
    made->object.Assign(object);
    made->key = key;
    made->index = index;
    made->options = options;
    made->cursor.list = list;
    made->cursor.AddBehind(cursors.prev);
    made->AddBehind(pending.prev);
    return made.release();
}

void XKeyValueService::StoreValue(TPendingChange& change, uint32_t name) {
    TempRef<IVLUnknown> value(change.object->GetValue(change.key, change.index, IID_IVLUnknown));
    change.change->SetObject(name, value.Get());
}

void XKeyValueService::WillChange(IKeyValueAccess* object, uint32_t key, int32_t index) {
    if (!object) return;
    TPendingChange* change = MakePending(object, key, index);
    if (!change || !(change->options & kKeyValueWantsOld)) return;
    try {
        StoreValue(*change, oldValueKey);
    } catch (...) {
        delete change; // no announcement stays behind half made
        throw;
    }
}

template <class Call>
void XKeyValueService::Deliver(TCursor& cursor, TRegistrationKind kind, Call call) {
    cursor.next = cursor.list ? cursor.list->first : nullptr;
    while (cursor.list && cursor.next) {
        TRegistration* registration = cursor.next;
        cursor.next = registration->next;
        if (registration->kind != kind) continue;
        // Held for the call: the observer may remove itself meanwhile.
        TempRef<IVLUnknown> observer;
        observer.Assign(registration->observer);
        call(observer.Get(), registration->context);
    }
}

void XKeyValueService::DidChange(IKeyValueAccess* object, uint32_t key, int32_t index) {
    if (!object) return;
    TPendingChange* found = nullptr;
    for (TDoubleLinked* l = pending.next; l != &pending; l = l->next) {
        auto* change = static_cast<TPendingChange*>(l);
        if (change->object.Get() == object && change->key == key && change->index == index) {
            found = change;
            break;
        }
    }
    if (!found) found = MakePending(object, key, index);
    if (!found) return;
    TempRef<IVLUnknown> keepAlive; // an observer may let go of the service
    keepAlive.Assign(static_cast<IKeyValueService*>(this));
    // Owned here from now on, whatever the observers do; it stays in the cursor ring while it
    // is delivered, out of the pending ring so that a nested announcement makes its own.
    std::unique_ptr<TPendingChange> change(found);
    change->TDoubleLinked::Remove();
    if (change->options & kKeyValueWantsNew) StoreValue(*change, newValueKey);
    const TKeyRecord record{key, 0};
    Deliver(change->cursor, TRegistrationKind::kValueObserver,
            [&](IVLUnknown* observer, int32_t context) {
                static_cast<IKeyValueObserver*>(observer)->ObserveValue(
                    &record, change->object.Get(), change->change.Get(), context);
            });
}

void XKeyValueService::SendEvent(IVLUnknown* object, uint32_t key, int32_t value, int32_t) {
    if (!object) return;
    TRegistrationList* list = Find(object, key);
    if (!list) return;
    TempRef<IVLUnknown> keepAlive; // a sink may let go of the service
    keepAlive.Assign(static_cast<IKeyValueService*>(this));
    TCursor cursor;
    cursor.list = list;
    cursor.AddBehind(cursors.prev);
    const TKeyRecord record{key, 0};
    Deliver(cursor, TRegistrationKind::kEventSink, [&](IVLUnknown* sink, int32_t context) {
        static_cast<IKeyEventSink*>(sink)->ReceiveKeyEvent(&record, object, value, context);
    });
}

} // namespace

IKeyValueService* MakeKeyValueService() {
    return new XKeyValueService;
}

} // namespace Sorvex
