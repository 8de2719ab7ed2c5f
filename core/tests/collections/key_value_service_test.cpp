/*
 * Checks the service that lets watchers register for a key of an object and then delivers value
 * changes and events to them. Registrations go through IKeyValueService and announcements through
 * IKeyValueChange, two interfaces of one service object. Value changes come as an optional
 * WillChange, which can capture the old value, and a DidChange, which calls the observers; events
 * are sent in a single call. Watchers note each callback in a journal shared by the fixture, and
 * the tests take the journal and compare it, order included, with the expected rows.
 */
#include "core/collections/key_value_service.h"

#include "core/services/atom_tables.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/interface_fixture.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/plist_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Sorvex;

namespace {

// An observed object: its value is an integer, read afresh by every GetValue.
class XObserved final : public XBase<TInterfaceList<IKeyValueAccess, ITestA>> {
public:
    // The answer is current plus index, so with current 40 the index 2 gives 42. A read is counted
    // even when the index is negative and null is answered, which lets the tests check how often
    // the service asks.
    IVLUnknown* GetValue(uint32_t, int32_t index, const TGUID& iid) override {
        ++reads;
        if (index < 0) return nullptr; // no such value
        TempRef<ICollectionInteger> value(static_cast<ICollectionInteger*>(
            CreateObject(kCollectionKindInteger, IID_ICollectionInteger, nullptr)));
        value->SetValue(current + index);
        // This adds a reference for the caller, while the TempRef gives up its own on return.
        return value->AcquireInterface(iid);
    }
    // Delivering a change must not write to the object, so a call here fails loudly.
    void SetValue(uint32_t, int32_t, IVLUnknown*) override { ThrowError(kStatusBadParameter); }
    int32_t WhoA() override { return current; }

    int32_t current = 0;
    int32_t reads = 0;
};

// What one callback saw.
struct TSeen {
    std::string who;
    std::string what; // "value" or "event"
    uint32_t key = 0;
    int32_t context = 0;
    int32_t changeKind = 0;
    std::string newValue = "-"; // the integer under "NewValue", "-" when absent
    std::string oldValue = "-";
    int32_t eventValue = 0;
    // All fields take part, so an expected row that leaves a field alone demands its default, for
    // example no event value in a value row.
    bool operator==(const TSeen&) const = default;
};

// Lets gtest print readable rows when two journals differ.
std::ostream& operator<<(std::ostream& out, const TSeen& s) {
    return out << s.who << ' ' << s.what << " key " << s.key << " context " << s.context << " kind "
               << s.changeKind << " new " << s.newValue << " old " << s.oldValue << " event "
               << s.eventValue;
}

using PlistTesting::Atom;

// Answers "-" when the dictionary has no such entry and "?" when there is one that does not answer
// the integer interface, so the two cases cannot be confused in a failed comparison.
std::string IntegerUnder(IMutableDictionary* change, uint32_t key) {
    if (change->KindFor(key, nullptr) == kCollectionKindNone) return "-";
    TempRef<ICollectionInteger> value(
        static_cast<ICollectionInteger*>(change->AcquireFor(key, IID_ICollectionInteger)));
    return value ? std::to_string(value->GetValue()) : "?";
}

// A value observer and event sink at once; a hook may act before the callback is noted.
class XWatcher final : public XBase<TInterfaceList<IKeyValueObserver, IKeyEventSink>> {
public:
    // The live count shows when the service has given up its last reference, since the watchers
    // have no other sign of their end.
    XWatcher(std::string n, std::vector<TSeen>& j) : name(std::move(n)), journal(j) { ++sLive; }
    ~XWatcher() override { --sLive; }

    void ObserveValue(const TKeyRecord* key, IKeyValueAccess* object, IMutableDictionary* change,
                      int32_t context) override {
        EXPECT_EQ(key->reserved, 0u);
        EXPECT_NE(object, nullptr);
        // The hook runs before the row is noted. Whatever it announces is therefore journalled
        // ahead of this callback's own row, and anything it throws leaves no row.
        if (hook) hook();
        TSeen seen{name, "value", key->key, context};
        seen.changeKind = change->GetInteger(Atom("ChangeKind"), 0);
        seen.newValue = IntegerUnder(change, Atom("NewValue"));
        seen.oldValue = IntegerUnder(change, Atom("OldValue"));
        EXPECT_EQ(change->KindFor(Atom("Indexes"), nullptr), kCollectionKindNone);
        journal.push_back(seen);
    }
    void ReceiveKeyEvent(const TKeyRecord* key, IVLUnknown* object, int32_t value,
                         int32_t context) override {
        EXPECT_EQ(key->reserved, 0u);
        EXPECT_NE(object, nullptr);
        if (hook) hook();
        TSeen seen{name, "event", key->key, context};
        seen.eventValue = value;
        journal.push_back(seen);
    }

    std::function<void()> hook;
    static inline int32_t sLive = 0;

private:
    std::string name;
    // All watchers of a fixture append to the same vector, so the journal gives one order of calls
    // across them.
    std::vector<TSeen>& journal;
};

// Only an event sink.
class XSinkOnly final : public XBase<TInterfaceList<IKeyEventSink>> {
public:
    void ReceiveKeyEvent(const TKeyRecord*, IVLUnknown*, int32_t, int32_t) override { ++calls; }
    int32_t calls = 0;
};

class KeyValueService : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // A service of the test's own, apart from the one the program's registry hands out, so
        // registrations do not leak between tests.
        service.Attach(MakeKeyValueService());
        change.AcquireChecked(service.Get(), IID_IKeyValueChange);
        object.Attach(new XObserved);
        key = Atom("Path");
        otherKey = Atom("Name");
    }
    // The returned pointer is borrowed: the watchers list owns the object. Once that list is
    // cleared, the pointer is good only while the service still holds a registration for it.
    XWatcher* Watcher(const std::string& name) {
        watchers.emplace_back(new XWatcher(name, journal));
        return watchers.back().Get();
    }
    // The watcher has two interface bases, so the cast names the one through which it is passed.
    // The service is expected to find it by identity whichever is used.
    IVLUnknown* Face(XWatcher* w) { return static_cast<IKeyValueObserver*>(w); }
    IVLUnknown* Object() { return static_cast<IKeyValueAccess*>(object.Get()); }
    // Zero for k stands for the fixture's main key.
    void Observe(XWatcher* w, int16_t options, int32_t context, uint32_t k = 0) {
        const uint32_t which = k ? k : key;
        service->AddObserver(Object(), Face(w), &which, options, context);
    }
    void Sink(XWatcher* w, int32_t context, uint32_t k = 0) {
        const uint32_t which = k ? k : key;
        service->AddEventSink(Object(), Face(w), &which, 0, context);
    }
    // A change, or in events mode an event with the value 6, about `key`.
    void Announce() {
        eventsMode ? change->SendEvent(Object(), key, 6, 0)
                   : change->DidChange(object.Get(), key, 0);
    }
    // Empties the journal as well, so each expectation covers only the calls since the previous
    // Take.
    std::vector<TSeen> Take() {
        std::vector<TSeen> seen;
        seen.swap(journal);
        return seen;
    }
    // Builds the row expected for a change of the main key. The new and old values stay "-" unless
    // the test expects them to be delivered.
    TSeen Value(const std::string& who, int32_t context, std::string newValue = "-",
                std::string oldValue = "-") {
        TSeen s{who, "value", key, context, kKeyValueChangeSetting};
        s.newValue = std::move(newValue);
        s.oldValue = std::move(oldValue);
        return s;
    }
    TSeen Event(const std::string& who, int32_t context, int32_t value) {
        TSeen s{who, "event", key, context};
        s.eventValue = value;
        return s;
    }

    TempRef<IKeyValueService> service;
    TempRef<IKeyValueChange> change;
    TempRef<XObserved> object;
    uint32_t key = 0;
    uint32_t otherKey = 0;
    std::vector<TSeen> journal;
    std::vector<TempRef<XWatcher>> watchers;
    bool eventsMode = false;
};

using Seen = std::vector<TSeen>;

} // namespace

TEST_F(KeyValueService, ObserversAreCalledNewestFirstWithTheirContext) {
    Observe(Watcher("a"), 0, 11);
    Observe(Watcher("b"), 0, 22);
    // Announcing that a change will come calls nobody; only DidChange delivers.
    change->WillChange(object.Get(), key, 0);
    EXPECT_TRUE(Take().empty());
    change->DidChange(object.Get(), key, 0);
    EXPECT_EQ(Take(), (Seen{Value("b", 22), Value("a", 11)}));
    EXPECT_EQ(object->reads, 0); // nobody asked for values
    // Other keys and other objects reach nobody.
    change->DidChange(object.Get(), otherKey, 0);
    TempRef<XObserved> stranger(new XObserved);
    change->DidChange(stranger.Get(), key, 0);
    change->DidChange(nullptr, key, 0);
    EXPECT_TRUE(Take().empty());
}

TEST_F(KeyValueService, RegisteringAgainUpdatesTheOneRegistration) {
    XWatcher* a = Watcher("a");
    Observe(a, 0, 1);
    Observe(Watcher("b"), 0, 2);
    // The second registration of the same observer, key and object replaces the options and
    // context but keeps the place in the list, so b is still called before a.
    Observe(a, kKeyValueWantsNew, 3);
    object->current = 40;
    change->DidChange(object.Get(), key, 2);
    // 42 is current 40 plus index 2. Watcher b did not ask for values and still sees it, as the
    // options of the whole list are combined for one delivery.
    EXPECT_EQ(Take(), (Seen{Value("b", 2, "42"), Value("a", 3, "42")}));
    EXPECT_EQ(object->reads, 1); // the combined options ask once for the whole list
}

TEST_F(KeyValueService, OldAndNewValuesAreFetchedOnlyWhenAsked) {
    // reads is the number of GetValue calls the options should cost: one for each side that is
    // asked for and can still be captured.
    struct Case {
        int16_t options;
        bool willChange;
        std::string newValue, oldValue;
        int32_t reads;
    };
    const std::vector<Case> cases = {
        {0, true, "-", "-", 0},
        {kKeyValueWantsNew, true, "7", "-", 1},
        {kKeyValueWantsOld, true, "-", "5", 1},
        {kKeyValueWantsNew | kKeyValueWantsOld, true, "7", "5", 2},
        // Without WillChange there is no old value.
        {kKeyValueWantsNew | kKeyValueWantsOld, false, "7", "-", 1},
        {0x70, true, "-", "-", 0}, // other bits are kept without effect
    };
    for (const Case& c : cases) {
        service->RemoveAllObservers(Object());
        Observe(Watcher("a"), c.options, 9);
        object->reads = 0;
        // The object holds 5 when WillChange runs and 7 when DidChange runs, so the old and the
        // new value tell which call fetched them.
        object->current = 5;
        if (c.willChange) change->WillChange(object.Get(), key, 0);
        object->current = 7;
        change->DidChange(object.Get(), key, 0);
        EXPECT_EQ(Take(), (Seen{Value("a", 9, c.newValue, c.oldValue)})) << c.options;
        EXPECT_EQ(object->reads, c.reads) << c.options;
    }
    // A value the object does not have still lets the observers know.
    service->RemoveAllObservers(Object());
    Observe(Watcher("a"), kKeyValueWantsNew | kKeyValueWantsOld, 9);
    change->WillChange(object.Get(), key, -1);
    change->DidChange(object.Get(), key, -1);
    // Index -1 makes GetValue answer null both times. Only the number of rows is checked, not what
    // they say about the values.
    EXPECT_EQ(Take().size(), 1u);
}

TEST_F(KeyValueService, EventsReachSinksAndChangesReachObserversOnly) {
    XWatcher* both = Watcher("both");
    XWatcher* sink = Watcher("sink");
    Observe(Watcher("observer"), 0, 1);
    Sink(sink, 2);
    // One watcher: a sink of one key and an observer of another.
    Sink(both, 3, otherKey);
    Observe(both, 0, 4);
    change->DidChange(object.Get(), key, 0);
    EXPECT_EQ(Take(), (Seen{Value("both", 4), Value("observer", 1)}));
    change->SendEvent(Object(), key, -5, 0);
    EXPECT_EQ(Take(), (Seen{Event("sink", 2, -5)}));
    change->SendEvent(Object(), otherKey, 8, 0);
    TSeen other = Event("both", 3, 8);
    // Event fills in the main key, so the key is put right for this row.
    other.key = otherKey;
    EXPECT_EQ(Take(), (Seen{other}));
    // Both kinds for one key: a registration each, told apart by the callback interface.
    Observe(sink, kKeyValueWantsNew, 7);
    // The object still has current 0, hence "0" for all three. The sink's new registration as an
    // observer is the newest and is called first.
    change->DidChange(object.Get(), key, 0);
    EXPECT_EQ(Take(),
              (Seen{Value("sink", 7, "0"), Value("both", 4, "0"), Value("observer", 1, "0")}));
    EXPECT_EQ(object->reads, 1);
    change->SendEvent(Object(), key, 1, 0);
    EXPECT_EQ(Take(), (Seen{Event("sink", 2, 1)}));
    // A key with event sinks alone makes no pending change.
    service->RemoveAllObservers(Object());
    // The key now has a registration, but none that WillChange and DidChange may call.
    Sink(Watcher("sink2"), 5);
    change->WillChange(object.Get(), key, 0);
    change->DidChange(object.Get(), key, 0);
    EXPECT_TRUE(Take().empty());
    // Events address the object by identity, whichever interface is passed.
    change->SendEvent(static_cast<ITestA*>(object.Get()), key, 1, 0);
    EXPECT_EQ(Take(), (Seen{Event("sink2", 5, 1)}));
}

// Each case lets b alter the registrations, or announce again, from inside its own callback. The
// running delivery must still reach each remaining observer that was registered when it began, and
// the next one must follow the new list.
TEST_F(KeyValueService, ObserversChangingRegistrationsDuringADeliveryKeepItConsistent) {
    struct Case {
        std::string what;
        // Since b acts between c and a, c stands for an observer already called and a for one
        // still to come.
        std::function<void(XWatcher* a, XWatcher* b, XWatcher* c)> act; // run by b
        // The rows expected from the announcement during which b acts, and from a second one after
        // it.
        Seen first, second;
    };
    // Registered a, b, c: called c, b, a.
    const std::vector<Case> cases = {
        {"removes itself",
         [this](XWatcher*, XWatcher* b, XWatcher*) {
             // b still appears in the first delivery, because its callback is already running and
             // notes its row after the hook.
             service->RemoveObserver(Object(), Face(b), &key);
         },
         {Value("c", 3), Value("b", 2), Value("a", 1)},
         {Value("c", 3), Value("a", 1)}},
        {"removes the next",
         [this](XWatcher* a, XWatcher*, XWatcher*) {
             // a has not been called yet when it goes, so it is missing from the running delivery
             // as well.
             service->RemoveObserver(Object(), Face(a), &key);
         },
         {Value("c", 3), Value("b", 2)},
         {Value("c", 3), Value("b", 2)}},
        {"removes the one before",
         [this](XWatcher*, XWatcher*, XWatcher* c) {
             // c was called already, so its removal shows only in the second delivery.
             service->RemoveObserver(Object(), Face(c), &key);
         },
         {Value("c", 3), Value("b", 2), Value("a", 1)},
         {Value("b", 2), Value("a", 1)}},
        {"removes all but itself, then itself",
         [this](XWatcher* a, XWatcher* b, XWatcher* c) {
             service->RemoveObserver(Object(), Face(a), &key);
             service->RemoveObserver(Object(), Face(c), &key);
             // The list becomes empty while b is still being called. b notes its row afterwards
             // using its own fields, so the delivery has to keep it alive until the callback
             // returns.
             service->RemoveObserver(Object(), Face(b), &key);
         },
         {Value("c", 3), Value("b", 2)},
         {}},
        {"adds one",
         [this](XWatcher*, XWatcher*, XWatcher*) {
             // The newcomer goes to the front, which the running delivery has passed, so it is
             // first called in the second announcement.
             eventsMode ? Sink(Watcher("d"), 4) : Observe(Watcher("d"), 0, 4);
         },
         {Value("c", 3), Value("b", 2), Value("a", 1)},
         {Value("d", 4), Value("c", 3), Value("b", 2), Value("a", 1)}},
        {"removes every registration of the object",
         [this](XWatcher*, XWatcher*, XWatcher*) { service->RemoveAllObservers(Object()); },
         {Value("c", 3), Value("b", 2)},
         {}},
        {"announces again",
         [this](XWatcher*, XWatcher*, XWatcher*) { Announce(); },
         {Value("c", 3), Value("c", 3), Value("b", 2), Value("a", 1), Value("b", 2), Value("a", 1)},
         {Value("c", 3), Value("b", 2), Value("a", 1)}},
    };
    for (const Case& c : cases) {
        // The same table serves both callback kinds, so sinks must behave just as observers do.
        for (bool events : {false, true}) {
            eventsMode = events;
            service->RemoveAllObservers(Object());
            watchers.clear();
            // The previous round's registrations and the list were both cleared, so a watcher
            // still alive here means the service kept a reference too many.
            EXPECT_EQ(XWatcher::sLive, 0) << c.what;
            XWatcher* a = Watcher("a");
            XWatcher* b = Watcher("b");
            XWatcher* cc = Watcher("c");
            int32_t context = 1;
            for (XWatcher* w : {a, b, cc})
                events ? Sink(w, context++) : Observe(w, 0, context++);
            bool acted = false;
            b->hook = [&] {
                // The hook acts only once in a round. Without this, announcing from the hook would
                // call b again without end, and the second delivery would alter the list anew.
                if (acted) return;
                acted = true;
                c.act(a, b, cc);
            };
            watchers.clear(); // the service holds the only references now
            // The table is written as value rows. For events each row is turned into an event with
            // change kind 0 and the value 6 that Announce sends.
            auto expected = [&](Seen seen) {
                for (TSeen& s : seen) {
                    if (!events) continue;
                    s.what = "event";
                    s.changeKind = 0;
                    s.eventValue = 6;
                }
                return seen;
            };
            Announce();
            EXPECT_EQ(Take(), expected(c.first)) << c.what << (events ? " (events)" : "");
            Announce();
            EXPECT_EQ(Take(), expected(c.second)) << c.what << (events ? " (events)" : "");
        }
    }
}

TEST_F(KeyValueService, RemovingRegistrationsReleasesTheObservers) {
    XWatcher* a = Watcher("a");
    XWatcher* b = Watcher("b");
    Observe(a, 0, 1);
    Sink(b, 2);
    Observe(b, 0, 3, otherKey);
    watchers.clear();
    // The fixture's list has let go, so both watchers now live through their registrations alone.
    EXPECT_EQ(XWatcher::sLive, 2);
    // Not registered for that key, or another object: nothing goes.
    service->RemoveObserver(Object(), Face(a), &otherKey);
    TempRef<XObserved> stranger(new XObserved);
    service->RemoveObserver(static_cast<IKeyValueAccess*>(stranger.Get()), Face(a), &key);
    // A null observer is passed over quietly, while a null key is refused with an error.
    service->RemoveObserver(Object(), nullptr, &key);
    service->RemoveAllObservers(static_cast<IKeyValueAccess*>(stranger.Get()));
    EXPECT_EQ(XWatcher::sLive, 2);
    // The observer is found by identity, whichever of its interfaces is passed.
    service->RemoveObserver(Object(), static_cast<IKeyEventSink*>(a), &key);
    // This was the only registration of a, so the watcher is gone and its pointer must not be used
    // from here on.
    EXPECT_EQ(XWatcher::sLive, 1);
    change->DidChange(object.Get(), key, 0);
    change->SendEvent(Object(), key, 1, 0);
    // The change finds no observer of this key any more, while b still gets the event as its sink.
    EXPECT_EQ(Take(), (Seen{Event("b", 2, 1)}));
    // Ends both registrations of b, the sink of one key and the observer of the other, and with
    // them its last references.
    service->RemoveAllObservers(Object());
    EXPECT_EQ(XWatcher::sLive, 0);
    change->DidChange(object.Get(), otherKey, 0);
    change->SendEvent(Object(), key, 1, 0);
    EXPECT_TRUE(Take().empty());
}

// WillChange ties the pending change to the list of observers at that moment. Removing the last of
// them ends that list, and a later observer of the same key starts a new one.
TEST_F(KeyValueService, APendingChangeWhoseObserversWentReachesNobody) {
    XWatcher* a = Watcher("a");
    Observe(a, kKeyValueWantsOld, 1);
    change->WillChange(object.Get(), key, 0);
    service->RemoveObserver(Object(), Face(a), &key);
    Observe(Watcher("late"), 0, 2);
    change->DidChange(object.Get(), key, 0);
    EXPECT_TRUE(Take().empty()); // the announcement belonged to the list that went
    // The first DidChange used up the pending change. This one stands alone and goes to the
    // present list.
    change->DidChange(object.Get(), key, 0);
    EXPECT_EQ(Take(), (Seen{Value("late", 2)}));
}

TEST_F(KeyValueService, RegistrationsRefuseMissingArguments) {
    XWatcher* a = Watcher("a");
    TempRef<XSinkOnly> sinkOnly(new XSinkOnly);
    EXPECT_ERROR_STATUS(service->AddObserver(Object(), Face(a), nullptr, 0, 0), kStatusMissing);
    EXPECT_ERROR_STATUS(service->AddObserver(Object(), nullptr, &key, 0, 0), kStatusMissing);
    EXPECT_ERROR_STATUS(service->AddEventSink(nullptr, Face(a), &key, 0, 0), kStatusMissing);
    EXPECT_ERROR_STATUS(service->RemoveObserver(Object(), Face(a), nullptr), kStatusMissing);
    bool missing = false;
    try {
        service->AddObserver(Object(), sinkOnly.Get(), &key, 0, 0);
    } catch (CException* e) {
        // The class tag is tested before the cast, as the handler receives only the base type. The
        // exception must also name the interface that was missing.
        missing = e->IsA(kCMissingInterfaceClassTag) &&
                  static_cast<CMissingInterface*>(e)->InterfaceId() == IID_IKeyValueObserver;
        // Exceptions are thrown as counted pointers, so the handler that ends one must release it.
        e->Release();
    }
    EXPECT_TRUE(missing);
    // A sink without the observer interface can still be a sink.
    service->AddEventSink(Object(), sinkOnly.Get(), &key, 0, 0);
    change->SendEvent(Object(), key, 1, 0);
    EXPECT_EQ(sinkOnly->calls, 1);
}

TEST_F(KeyValueService, AnObserverThatThrowsLeavesNothingPending) {
    XWatcher* a = Watcher("a");
    Observe(a, kKeyValueWantsNew | kKeyValueWantsOld, 1);
    a->hook = [] { ThrowError(kStatusRefused); };
    change->WillChange(object.Get(), key, 0);
    // The error passes through the service to the caller, and the pending change with its old
    // value must be dropped on the way.
    EXPECT_ERROR_STATUS(change->DidChange(object.Get(), key, 0), kStatusRefused);
    a->hook = nullptr;
    object->reads = 0;
    change->DidChange(object.Get(), key, 0);
    // A fresh announcement: no old value from the failed one.
    EXPECT_EQ(Take(), (Seen{Value("a", 1, "0")}));
    EXPECT_EQ(object->reads, 1);
}

TEST_F(KeyValueService, TheProgramsServiceIsMadeOnDemandAndAnswersBothInterfaces) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    TempRef<IKeyValueService> registration(static_cast<IKeyValueService*>(
        registry->AcquireService(kKeyValueServiceId, IID_IKeyValueService)));
    ASSERT_TRUE(registration);
    TempRef<IKeyValueChange> announcement(static_cast<IKeyValueChange*>(
        registry->AcquireService(kKeyValueServiceId, IID_IKeyValueChange)));
    ASSERT_TRUE(announcement);
    TempRef<IVLUnknown> identity(announcement->AcquireInterface(IID_IVLUnknown));
    // Asking the second interface for IVLUnknown leads back to the same pointer, so both registry
    // calls gave one object, and registrations made through one interface are seen by the other.
    EXPECT_EQ(identity.Get(), static_cast<IVLUnknown*>(registration.Get()));
    EXPECT_EQ(registration->Reserved1(1, 2, 3, 4), 0);
    EXPECT_FALSE(registration->Reserved5(1, 2, 3, 4));
    EXPECT_EQ(registration->Reserved9(1), 0);

    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    ASSERT_TRUE(factories);
    // Creating the service with another object as the second argument is refused.
    EXPECT_ERROR_STATUS(
        factories->CreateInstance(kKeyValueServiceId, registration.Get(), IID_IVLUnknown),
        kStatusBadParameter);

    XWatcher* a = Watcher("a");
    registration->AddObserver(Object(), Face(a), &key, 0, 5);
    announcement->DidChange(object.Get(), key, 0);
    EXPECT_EQ(Take(), (Seen{Value("a", 5)}));
    // This service comes from the registry and not from the fixture. The registration is taken
    // back so that it does not hold a watcher whose journal ends with the test.
    registration->RemoveAllObservers(Object());
}
