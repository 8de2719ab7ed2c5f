/*
 * Tests the observer list that carries a list's changes to its watchers, and the array provider
 * that uses one. Changes go out at once, in the order the observers were added; while the list is
 * suspended they queue until the outermost resume. The test observers write to one shared journal,
 * so a single vector shows who was called and in what order, and their hooks change the list,
 * throw or destroy it in the middle of a delivery. The provider tests wrap a source of four
 * elements and check reading, element properties and searching by identity.
 */
#include "core/services/list_provider.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/interface_fixture.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Sorvex::IListIndexSink;
using Sorvex::IListObserver;
using Sorvex::IListProvider;
using Sorvex::IListSource;
using Sorvex::TInterfaceList;
using Sorvex::TListObservers;
using Sorvex::XArrayListProviderBase;
using Sorvex::XBase;

namespace {

// Notes every notification in a shared journal as "<name> <event>"; a hook may act on the
// notification before it is noted.
class XObserver final : public XBase<TInterfaceList<IListObserver>> {
public:
    // The live count shows when the last reference to an observer is dropped. The journal is held
    // by reference and has to outlive the observer's last notification.
    XObserver(std::string n, TJournal& j) : name(std::move(n)), journal(j) { ++sLive; }
    ~XObserver() override { --sLive; }

    bool IsZombie() override { return false; }
    void InsertBefore(int32_t index) override { Seen("insert " + std::to_string(index)); }
    void DeleteAt(int32_t index) override { Seen("delete " + std::to_string(index)); }
    void Exchange(int32_t a, int32_t b) override {
        Seen("exchange " + std::to_string(a) + " " + std::to_string(b));
    }
    void AllChanged() override { Seen("all"); }
    void ChangeAt(int32_t index, uint32_t tag) override {
        Seen("change " + std::to_string(index) + " " + std::to_string(tag));
    }

    std::function<void(const std::string&)> hook;
    static inline int32_t sLive = 0;

private:
    // The hook runs first, and many expected sequences depend on it: a change delivered from
    // inside the hook is noted ahead of the event that caused it, and a hook that throws leaves no
    // note.
    void Seen(const std::string& event) {
        if (hook) hook(event);
        journal.Note(name + " " + event);
    }
    std::string name;
    TJournal& journal;
};

// An observer reached through an aggregate-like second face: a different pointer, the same
// identity.
class XTwoFaced final : public XBase<TInterfaceList<IListObserver, ITestA>> {
public:
    bool IsZombie() override { return false; }
    void InsertBefore(int32_t) override { ++calls; }
    void DeleteAt(int32_t) override {}
    void Exchange(int32_t, int32_t) override {}
    void AllChanged() override {}
    void ChangeAt(int32_t, uint32_t) override {}
    int32_t WhoA() override { return 1; }
    int32_t calls = 0;
};

class ListObservers : public KernelTest {
protected:
    // The fixture keeps the reference in made and returns a borrowed pointer, valid while made or
    // an observer list still holds the observer.
    XObserver* Make(const std::string& name) {
        made.emplace_back(new XObserver(name, journal));
        return made.back().Get();
    }
    XObserver* Add(const std::string& name) {
        XObserver* observer = Make(name);
        observers.AddObserver(observer);
        return observer;
    }
    // Swaps the journal empty, so a check sees only what happened since the previous one.
    std::vector<std::string> Take() {
        std::vector<std::string> seen;
        seen.swap(journal.events);
        return seen;
    }

    // Members are destroyed in reverse order: the observer list goes first, then made, and the
    // journal last, after the observers that refer to it.
    TJournal journal;
    std::vector<TempRef<XObserver>> made;
    TListObservers observers;
};

using Events = std::vector<std::string>;

} // namespace

TEST_F(ListObservers, EveryKindOfChangeReachesEveryObserverInOrderOfAddition) {
    Add("a");
    Add("b");
    struct Case {
        std::function<void(TListObservers&)> raise;
        std::string event;
    };
    // The tag 0x1A181A is noted in decimal, as 1710106. The last case shows that index 0 and tag 0
    // are passed on like other values.
    const std::vector<Case> cases = {
        {[](TListObservers& o) { o.InsertBefore(2); }, "insert 2"},
        {[](TListObservers& o) { o.DeleteAt(5); }, "delete 5"},
        {[](TListObservers& o) { o.Exchange(1, 4); }, "exchange 1 4"},
        {[](TListObservers& o) { o.AllChanged(); }, "all"},
        {[](TListObservers& o) { o.ChangeAt(3, 0x1A181A); }, "change 3 1710106"},
        {[](TListObservers& o) { o.ChangeAt(0, 0); }, "change 0 0"},
    };
    for (const Case& c : cases) {
        c.raise(observers);
        EXPECT_EQ(Take(), (Events{"a " + c.event, "b " + c.event}));
    }
}

TEST_F(ListObservers, SuspendedChangesAreSentInOrderByTheOutermostResume) {
    Add("a");
    // Suspensions are counted: two calls give 2, the first resume leaves 1 and the second reaches
    // 0 and sends. The extra resume further down must not push the count below 0.
    observers.Suspend();
    observers.Suspend();
    observers.InsertBefore(2);
    observers.DeleteAt(5);
    observers.ChangeAt(1, 0);
    observers.Resume();
    EXPECT_TRUE(Take().empty()); // the inner resume sends nothing
    EXPECT_EQ(observers.SuspendCount(), 1);
    observers.Resume();
    EXPECT_EQ(Take(), (Events{"a insert 2", "a delete 5", "a change 1 0"}));
    EXPECT_EQ(observers.SuspendCount(), 0);
    observers.Resume(); // unbalanced: nothing to send, and not suspended afterwards
    observers.InsertBefore(0);
    EXPECT_EQ(Take(), (Events{"a insert 0"}));
}

TEST_F(ListObservers, AnAllChangedWhileSuspendedReplacesTheQueue) {
    Add("a");
    struct Case {
        std::function<void(TListObservers&)> raise;
        Events sent;
    };
    // An all-changed makes single changes pointless, so it swallows those queued before it and
    // those raised after it. The last case runs on the same list and shows that the swallowing
    // ends with the suspension.
    const std::vector<Case> cases = {
        {[](TListObservers& o) { o.AllChanged(), o.InsertBefore(1); }, {"a all"}},
        {[](TListObservers& o) { o.InsertBefore(1), o.Exchange(0, 1), o.AllChanged(); }, {"a all"}},
        {[](TListObservers& o) { o.AllChanged(), o.AllChanged(), o.ChangeAt(2, 0); }, {"a all"}},
        {[](TListObservers& o) { o.DeleteAt(1); }, {"a delete 1"}},
    };
    for (const Case& c : cases) {
        observers.Suspend();
        c.raise(observers);
        EXPECT_TRUE(Take().empty());
        observers.Resume();
        EXPECT_EQ(Take(), c.sent);
    }
}

// The queue holds "insert 1" and "delete 2". Sending the insert raises an all-changed, which
// replaces the waiting delete, so "delete 2" never appears. Changes raised while the queue is
// being sent are queued too: delivered at once, "all" would be noted before "insert 1", because
// the hook runs ahead of the note.
TEST_F(ListObservers, ChangesRaisedAfterAQueuedAllChangedWentOutAreNotLost) {
    XObserver* a = Add("a");
    int rounds = 0;
    a->hook = [&](const std::string& event) {
        // While the queue is sent: an insert asks for an all-changed, which in turn raises a
        // change that must follow it.
        if (event == "insert 1") observers.AllChanged();
        // The counter lets only the first all-changed raise a change, which keeps the expected
        // sequence finite and exact.
        if (event == "all" && rounds++ == 0) observers.ChangeAt(4, 0);
    };
    observers.Suspend();
    observers.InsertBefore(1);
    observers.DeleteAt(2);
    observers.Resume();
    EXPECT_EQ(Take(), (Events{"a insert 1", "a all", "a change 4 0"}));
    // A later suspension queues again: nothing is left behind to swallow its changes.
    a->hook = nullptr;
    observers.Suspend();
    observers.InsertBefore(7);
    observers.Resume();
    EXPECT_EQ(Take(), (Events{"a insert 7"}));
}

TEST_F(ListObservers, AnObserverIsKeptOnceByIdentityAndRemovedByItsPointer) {
    // Adding the same object twice must count once, and null is ignored, so one insert gives one
    // call.
    auto* twoFaced = new XTwoFaced;
    TempRef<XTwoFaced> held(twoFaced);
    observers.AddObserver(twoFaced);
    observers.AddObserver(twoFaced);
    observers.AddObserver(nullptr);
    EXPECT_EQ(observers.Count(), 1);
    observers.InsertBefore(0);
    EXPECT_EQ(twoFaced->calls, 1);

    XObserver* a = Make("a");
    observers.RemoveObserver(a); // not in the list
    observers.RemoveObserver(nullptr);
    EXPECT_EQ(observers.Count(), 1);
    observers.RemoveObserver(twoFaced);
    EXPECT_EQ(observers.Count(), 0);
    observers.InsertBefore(0);
    EXPECT_EQ(twoFaced->calls, 1);

    // The observers' references go with DeleteAll.
    Add("b");
    Add("c");
    // Drops the fixture's references. The observer "a" dies here, since the list never kept it,
    // and the two still living are held by the list alone.
    made.clear();
    EXPECT_EQ(XObserver::sLive, 2);
    observers.DeleteAll();
    EXPECT_EQ(XObserver::sLive, 0);
    EXPECT_EQ(observers.Count(), 0);
}

TEST_F(ListObservers, ObserversChangingTheListDuringADeliveryKeepItConsistent) {
    struct Case {
        // Printed when a case fails, since all cases share the two checks in the loop.
        std::string what;
        // Acts while observer "b" is called with "insert 1".
        std::function<void(XObserver*, XObserver*, XObserver*)> act;
        Events first;  // the delivery during which it acts
        Events second; // the next delivery
    };
    // An observer removed before its turn is not called, and one added takes part in the running
    // delivery. Removing an earlier one shifts the positions, yet "c" must be neither skipped nor
    // called twice. A change raised by "b" is delivered to all three at once, nested in the first
    // delivery, so "c" hears "delete 9" before "insert 1".
    const std::vector<Case> cases = {
        {"removes the next",
         [this](XObserver*, XObserver*, XObserver* c) { observers.RemoveObserver(c); },
         {"a insert 1", "b insert 1"},
         {"a insert 2", "b insert 2"}},
        {"removes itself",
         [this](XObserver*, XObserver* b, XObserver*) { observers.RemoveObserver(b); },
         {"a insert 1", "b insert 1", "c insert 1"},
         {"a insert 2", "c insert 2"}},
        {"removes the one before",
         [this](XObserver* a, XObserver*, XObserver*) { observers.RemoveObserver(a); },
         {"a insert 1", "b insert 1", "c insert 1"},
         {"b insert 2", "c insert 2"}},
        {"adds one",
         [this](XObserver*, XObserver*, XObserver*) { Add("d"); },
         {"a insert 1", "b insert 1", "c insert 1", "d insert 1"},
         {"a insert 2", "b insert 2", "c insert 2", "d insert 2"}},
        {"removes all",
         [this](XObserver*, XObserver*, XObserver*) { observers.DeleteAll(); },
         {"a insert 1", "b insert 1"},
         {}},
        {"raises a change",
         [this](XObserver*, XObserver*, XObserver*) { observers.DeleteAt(9); },
         {"a insert 1", "a delete 9", "b delete 9", "c delete 9", "b insert 1", "c insert 1"},
         {"a insert 2", "b insert 2", "c insert 2"}},
    };
    for (const Case& c : cases) {
        // The list still holds the previous case's observers, so it, the references and the
        // journal are all emptied before new ones are added.
        observers.DeleteAll();
        made.clear();
        Take();
        XObserver* a = Add("a");
        XObserver* b = Add("b");
        XObserver* cc = Add("c");
        bool acted = false;
        // Acts once and only on "insert 1". Without the check the nested "delete 9" and the later
        // "insert 2" would act again.
        b->hook = [&](const std::string& event) {
            if (event != "insert 1" || acted) return;
            acted = true;
            c.act(a, b, cc);
        };
        // Removing an observer now drops its last stored reference. When "b" removes itself it
        // still has to note its event after the hook, so the delivery must keep it alive until the
        // call returns.
        made.clear(); // the observer list holds the only references now
        observers.InsertBefore(1);
        EXPECT_EQ(Take(), c.first) << c.what;
        observers.InsertBefore(2);
        EXPECT_EQ(Take(), c.second) << c.what;
    }
}

TEST_F(ListObservers, AnObserverAddedDuringTheLastCallIsCalledToo) {
    XObserver* a = Add("a");
    XObserver* b = Add("b");
    // Here the list grows while its last observer is being called, so the end of the loop cannot
    // be a count taken before the delivery began.
    b->hook = [&](const std::string& event) {
        if (event == "all") Add("late");
    };
    (void)a;
    observers.AllChanged();
    EXPECT_EQ(Take(), (Events{"a all", "b all", "late all"}));
}

TEST_F(ListObservers, AnObserverThatThrowsDoesNotStopTheOthers) {
    XObserver* a = Add("a");
    Add("b");
    // Throws before the event is noted, so "a" is missing from the journal. The error must not
    // reach the caller of ChangeAt either.
    a->hook = [](const std::string&) { ThrowError(kStatusRefused); };
    observers.ChangeAt(1, 0);
    EXPECT_EQ(Take(), (Events{"b change 1 0"}));
    observers.Suspend();
    observers.InsertBefore(0);
    observers.DeleteAt(0);
    // The same holds for a queue: "a" throws at both entries, and "b" still gets both in order.
    observers.Resume();
    EXPECT_EQ(Take(), (Events{"b insert 0", "b delete 0"}));
}

TEST_F(ListObservers, ObserversMayDestroyTheirProviderWhileBeingCalled) {
    auto* doomed = new TListObservers;
    XObserver* a = Make("a");
    XObserver* b = Make("b");
    doomed->AddObserver(a);
    doomed->AddObserver(b);
    // Deletes the list while its own loop is calling "a". After that call the loop must not touch
    // the list again, so "b" hears nothing. The observers survive because made holds them. The
    // variable is captured by reference, so the same hook also deletes the second list below.
    a->hook = [&](const std::string&) {
        delete doomed;
        doomed = nullptr;
    };
    doomed->InsertBefore(0);
    EXPECT_EQ(Take(), (Events{"a insert 0"}));

    // The same while the queue is sent.
    doomed = new TListObservers;
    doomed->AddObserver(a);
    doomed->AddObserver(b);
    doomed->Suspend();
    doomed->InsertBefore(3);
    // The second queue entry must vanish with the list: "a" destroys it on "insert 3" and is not
    // called with "delete 4".
    doomed->DeleteAt(4);
    doomed->Resume();
    EXPECT_EQ(Take(), (Events{"a insert 3"}));
}

// ---- the simple provider ----

namespace {

// The number identifies the element in checks, but two elements with the same number are still
// different objects to Find.
class XElement final : public XBase<TInterfaceList<ITestA>> {
public:
    explicit XElement(int32_t n) : number(n) {}
    int32_t WhoA() override { return number; }
    int32_t number;
};

// The only element here with properties. It answers one tag and returns kStatusNotHandled for
// others, so that its own refusal can be told from the provider's.
class XPropertyElement final : public XBase<TInterfaceList<IVLProperty>> {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != kTag) return kStatusNotHandled;
        out->Set(kTypeInt32, 42);
        return 0;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return kStatusRefused; }
    static constexpr uint32_t kTag = 0x1A181A;
};

class XSource final : public XBase<TInterfaceList<IListSource>> {
public:
    int32_t Count() override { return static_cast<int32_t>(elements.size()); }
    // Null for an index outside the list, and whatever the element answers for one inside. The
    // reference belongs to the caller.
    IVLUnknown* AcquireAt(int32_t index, const TGUID& iid) override {
        if (index < 0 || index >= Count()) return nullptr;
        return elements[static_cast<size_t>(index)]->AcquireInterface(iid);
    }
    std::vector<TempRef<IVLUnknown>> elements;
};

class XIndexSink final : public XBase<TInterfaceList<IListIndexSink>> {
public:
    // The hook comes before the index is stored, so a hook that throws leaves the index out.
    void TakeIndex(int32_t index) override {
        if (hook) hook();
        indexes.push_back(index);
    }
    std::vector<int32_t> indexes;
    std::function<void()> hook;
};

class ArrayListProvider : public KernelTest {
protected:
    // Builds four elements: first, second, first again and the one with properties, at indexes 0
    // to 3. The repeated one lets Find report more than one match.
    void SetUp() override {
        KernelTest::SetUp();
        source.Attach(new XSource);
        first.Attach(new XElement(1));
        second.Attach(new XElement(2));
        for (IVLUnknown* e :
             {static_cast<IVLUnknown*>(first.Get()), static_cast<IVLUnknown*>(second.Get()),
              static_cast<IVLUnknown*>(first.Get())}) {
            // The vector's TempRef takes over a reference without adding one, so each entry needs
            // its own; first ends up with three, counting the fixture's.
            e->AddRef();
            source->elements.emplace_back(e);
        }
        source->elements.emplace_back(new XPropertyElement);
        provider.Attach(new XArrayListProviderBase(source.Get()));
    }
    TempRef<XSource> source;
    TempRef<XElement> first, second;
    TempRef<XArrayListProviderBase> provider;
};

} // namespace

TEST_F(ArrayListProvider, ElementsAreReadFromTheSource) {
    IListProvider* list = provider.Get();
    EXPECT_EQ(list->AcquireInfo(), nullptr);
    EXPECT_EQ(list->Count(), 4);
    TValue out;
    EXPECT_EQ(list->GetAt(1, &out), &out);
    EXPECT_EQ(out.Type(), kTypeInterface);
    TempRef<ITestA> element(static_cast<ITestA*>(out.AcquireInterface(IID_ITestA)));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->WhoA(), 2);
    // Four elements make 3 the last index, so 4 and -1 are the nearest ones outside. Both give
    // null, not an error.
    EXPECT_EQ(list->GetAt(4, &out), nullptr);
    EXPECT_EQ(list->GetAt(-1, &out), nullptr);

    TempRef<IVLUnknown> asProvider(provider->AcquireInterface(Sorvex::IID_IListProvider));
    EXPECT_EQ(asProvider.Get(), static_cast<IVLUnknown*>(list));
    EXPECT_EQ(provider->AcquireInterface(Sorvex::IID_IListObserver), nullptr);
    EXPECT_ERROR_STATUS((void)XArrayListProviderBase(nullptr), kStatusMissing);
}

TEST_F(ArrayListProvider, ElementPropertiesAreAskedOfElementsThatHaveThem) {
    TValue out;
    EXPECT_EQ(provider->GetElementProperty(3, XPropertyElement::kTag, &out, nullptr), 0);
    EXPECT_EQ(out.GetInt32(), 42);
    // The element was asked and its own status comes back unchanged. Element 0, which has no
    // properties, and index 9, which does not exist, both give kStatusRefused from the provider.
    EXPECT_EQ(provider->GetElementProperty(3, 0x2A, &out, nullptr), kStatusNotHandled);
    EXPECT_EQ(provider->GetElementProperty(0, XPropertyElement::kTag, &out, nullptr),
              kStatusRefused);
    EXPECT_EQ(provider->GetElementProperty(9, XPropertyElement::kTag, &out, nullptr),
              kStatusRefused);
}

TEST_F(ArrayListProvider, FindCountsElementsByIdentityWithTheObserversSuspended) {
    TJournal journal;
    TempRef<XObserver> observer(new XObserver("o", journal));
    provider->AddObserver(observer.Get());
    TempRef<XIndexSink> sink(new XIndexSink);
    // A change raised by the search itself goes out when the search is done.
    sink->hook = [&] {
        // Runs once for each of the two matches. Both changes have to wait for the end of Find, so
        // the journal is empty each time and holds two entries afterwards.
        provider->ChangeAt(0, 0);
        EXPECT_TRUE(journal.events.empty());
    };
    TValue wanted(static_cast<IVLUnknown*>(first.Get()));
    EXPECT_EQ(provider->Find(&wanted, sink.Get()), 2);
    EXPECT_EQ(sink->indexes, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(journal.events, (Events{"o change 0 0", "o change 0 0"}));
    EXPECT_EQ(provider->Observers().SuspendCount(), 0);

    // Identity, not the interface pointer: a value holding the element's other face matches.
    TValue viaInterface(static_cast<IVLUnknown*>(static_cast<ITestA*>(second.Get())));
    // With no sink the matches are only counted.
    EXPECT_EQ(provider->Find(&viaInterface, nullptr), 1);
    // Has the same number as first but is another object, so it is not found: contents are not
    // compared.
    TempRef<XElement> stranger(new XElement(1));
    TValue notThere(static_cast<IVLUnknown*>(stranger.Get()));
    EXPECT_EQ(provider->Find(&notThere, nullptr), 0);
    EXPECT_EQ(provider->Find(nullptr, nullptr), 0);

    // A sink that throws leaves the observers resumed.
    sink->hook = [] { ThrowError(kStatusRefused); };
    // The error from the sink passes through to the caller, so the resume has to happen on that
    // path too; otherwise later changes would queue forever.
    EXPECT_ERROR_STATUS(provider->Find(&wanted, sink.Get()), kStatusRefused);
    EXPECT_EQ(provider->Observers().SuspendCount(), 0);
    // The provider outlives this body, so the observer is taken out before its local journal goes.
    // The insert below then reaches nobody.
    provider->RemoveObserver(observer.Get());
    journal.events.clear();
    provider->InsertBefore(0);
    EXPECT_TRUE(journal.events.empty());
}
