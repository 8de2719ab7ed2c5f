#include "core/kernel/block_pool.h"
#include "core/kernel/cluster_objects.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/owner_semaphores.h"
#include "core/tests/application_fixture.h"
#include "core/tests/exception_expect.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

#if VL_BLOCK_POOL_POISONS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Records the change notices and observer notices that reach it.
class CWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
        AddParameter(&sClass, p, kParamSender, kTypeObjectPtr, 0, 4, 0);
        p = RegisterMethod(&sClass, kMsgObserverNotice, &OnNotice);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }

    static uintptr_t OnChanged(CObject* self, uintptr_t change, uintptr_t sender) {
        auto* w = static_cast<CWatcher*>(self);
        w->changes.push_back(static_cast<uint32_t>(change));
        w->senders.push_back(reinterpret_cast<CObject*>(sender));
        if (w->dropFrom) w->dropFrom->RemoveObserver(w);
        if (w->releaseOther) {
            CObject* other = w->releaseOther;
            w->releaseOther = nullptr;
            other->Release();
        }
        if (w->keepSender && !w->kept) {
            w->kept = reinterpret_cast<CObject*>(sender);
            w->kept->AddRef();
        }
        if (w->throwOnChange) ThrowError(ErrorStatus(0x7F, 1));
        return 0;
    }
    static uintptr_t OnNotice(CObject* self, uintptr_t notice) {
        static_cast<CWatcher*>(self)->notices.push_back(static_cast<uint32_t>(notice));
        return 0;
    }

    std::vector<uint32_t> changes;
    std::vector<CObject*> senders;
    std::vector<uint32_t> notices;
    CObject* dropFrom = nullptr;     // removes itself from this object when told
    CObject* releaseOther = nullptr; // releases this object when told
    bool throwOnChange = false;
    bool keepSender = false; // takes a reference to the first sender that tells it
    CObject* kept = nullptr;
};

TClass CWatcher::sClass(ClassId(0xF0001), kCObjectClassTag, 0, &CWatcher::RegisterClass);

using ObjectTest = KernelTest;

// A plain object made in the test item's cluster as a cluster read makes one.
CObject* MakeIn(TTestClusterItem& item) {
    RItem handle = item.Handle();
    return gClassList->Record(CObject::sClass.classIndex)
        ->descriptor->constructFn(handle, TClassInstanceSize(sizeof(CObject)));
}

TEST_F(ObjectTest, CountsAndRelease) {
    auto* o = new CObject;
    EXPECT_EQ(o->RefCount(), 1);
    EXPECT_EQ(o->AddRef(), 2);
    EXPECT_EQ(o->Release(), 1);
    o->AddUseCount(3);
    EXPECT_EQ(o->RefCount(), 4);
    o->AddUseCount(-3);
    EXPECT_EQ(o->Release(), 0); // destroyed; AddressSanitizer would see a second free
}

#if VL_BLOCK_POOL_POISONS
// Objects come from pools in every build: under the address sanitizer an object used after it
// went, or deleted twice, stops the program with a report, as the heap's would.
using ObjectDeathTest = KernelTest;

TEST_F(ObjectDeathTest, AnObjectUsedAfterItWentOrDeletedTwiceIsCaught) {
    auto* gone = new CObject;
    EXPECT_EQ(gone->Release(), 0);
    EXPECT_DEATH(static_cast<void>(gone->RefCount()), "use-after-poison");
    EXPECT_DEATH(CObject::operator delete(gone), "TBlockPool: an object freed twice");
}

// Objects made beside one another, of which the one asked for is forgotten.
[[gnu::noinline]] std::vector<CObject*>* MakeObjectsForgetting(size_t forgotten) {
    auto* made = new std::vector<CObject*>;
    for (size_t i = 0; i < 4; ++i)
        made->push_back(new CObject);
    if (forgotten < made->size()) (*made)[forgotten] = nullptr;
    return made;
}

// A small object forgotten beside live ones of its size is reported as a leak, as a large
// one is; none is when none is forgotten.
TEST_F(ObjectDeathTest, AnObjectForgottenBesideLiveOnesOfItsSizeIsReportedAsALeak) {
    EXPECT_DEATH(
        {
            static std::vector<CObject*>* made = MakeObjectsForgetting(1);
            __lsan_do_leak_check();
            std::exit(made->size() == 4 ? 0 : 2);
        },
        "Direct leak of [0-9]+ byte\\(s\\) in 1 object");
    EXPECT_EXIT(
        {
            static std::vector<CObject*>* made = MakeObjectsForgetting(4);
            __lsan_do_leak_check();
            std::exit(made->size() == 4 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}
#endif

TEST_F(ObjectTest, ObserverThatTakesAReferenceDuringTheDeleteNoticeKeepsTheObjectAlive) {
    auto* observed = new CWatcher;
    auto* keeper = new CWatcher;
    keeper->keepSender = true;
    observed->AddObserver(keeper);
    EXPECT_EQ(observed->Release(), 1); // the keeper's reference holds it
    ASSERT_EQ(keeper->kept, observed);
    EXPECT_EQ(keeper->changes, std::vector<uint32_t>{kNoticeDeleted});
    // Still a live object: AddressSanitizer reports any use of freed memory here.
    EXPECT_EQ(CObject::TestZombie(observed), observed);
    EXPECT_TRUE(observed->IsA(CWatcher::sClass.tag));
    EXPECT_FALSE(observed->HasObservers());
    observed->changes.push_back(1);
    EXPECT_EQ(keeper->kept->Release(), 0); // the last reference frees it
    keeper->Release();
}

TEST_F(ObjectTest, ObjectReleasedWhileObservedBecomesZombieAndIsDroppedByNextWalk) {
    auto* observed = new CObject;
    auto* first = new CWatcher;
    auto* dying = new CWatcher;
    auto* last = new CWatcher;
    observed->AddObserver(first);
    observed->AddObserver(dying);
    observed->AddObserver(last);
    EXPECT_EQ(dying->ZombieCount(), 1);

    EXPECT_EQ(dying->Release(), 0);
    // The memory stays as a placeholder that every test answers null for.
    CObject* remains = dying;
    EXPECT_EQ(CObject::TestZombie(remains), nullptr);
    EXPECT_EQ(remains->ClassTag(), kCZombieClassTag);
    EXPECT_EQ(remains->ZombieCount(), 1);

    observed->Changed(0x1239, false);
    ASSERT_EQ(first->changes, std::vector<uint32_t>{0x1239});
    ASSERT_EQ(last->changes, std::vector<uint32_t>{0x1239});
    EXPECT_EQ(first->senders[0], observed);
    // The walk removed the zombie and dropped the last hold: its memory is gone (the sanitizer
    // reports a leak otherwise), and a second walk sees only the live observers.
    observed->Changed(0x1249, false);
    EXPECT_EQ(first->changes.size(), 2u);
    EXPECT_EQ(last->changes.size(), 2u);

    observed->Release();
    first->Release();
    last->Release();
}

TEST_F(ObjectTest, ObserversAreHeldByZombieHoldsOnlyOnceEach) {
    auto* observed = new CObject;
    auto* w = new CWatcher;
    observed->AddObserver(w);
    observed->AddObserver(w);
    EXPECT_EQ(w->ZombieCount(), 1);
    EXPECT_EQ(w->RefCount(), 1);
    observed->RemoveObserver(w);
    EXPECT_EQ(w->ZombieCount(), 0);
    EXPECT_FALSE(observed->HasObservers());
    observed->RemoveObserver(w); // not registered: nothing happens
    observed->RemoveObserver(nullptr);
    observed->Release();
    w->Release();
}

TEST_F(ObjectTest, ObserverThatLeavesOrThrowsDuringNotificationDoesNotStopTheOthers) {
    auto* observed = new CObject;
    std::vector<CWatcher*> watchers;
    for (int i = 0; i < 4; ++i) {
        watchers.push_back(new CWatcher);
        observed->AddObserver(watchers.back());
    }
    watchers[0]->dropFrom = observed;
    watchers[1]->throwOnChange = true;
    watchers[2]->dropFrom = observed;
    observed->Changed(0x5559, false);
    for (CWatcher* w : watchers)
        EXPECT_EQ(w->changes.size(), 1u);
    observed->Changed(0x5569, false);
    EXPECT_EQ(watchers[0]->changes.size(), 1u);
    EXPECT_EQ(watchers[1]->changes.size(), 2u);
    EXPECT_EQ(watchers[3]->changes.size(), 2u);
    observed->Release();
    for (CWatcher* w : watchers)
        w->Release();
}

TEST_F(ObjectTest, ObserverReleasedByAnotherObserverMidWalkIsSkipped) {
    auto* observed = new CObject;
    auto* killer = new CWatcher;
    auto* victim = new CWatcher;
    auto* after = new CWatcher;
    observed->AddObserver(killer);
    observed->AddObserver(victim);
    observed->AddObserver(after);
    killer->releaseOther = victim; // drops the last reference of the next observer
    observed->Changed(0x7779, false);
    EXPECT_EQ(after->changes.size(), 1u);
    observed->Release();
    killer->Release();
    after->Release();
}

TEST_F(ObjectTest, DeletionTellsEveryObserverAndLeavesNoHolds) {
    auto* observed = new CObject;
    auto* a = new CWatcher;
    auto* b = new CWatcher;
    observed->AddObserver(a);
    observed->AddObserver(b);
    b->Release(); // b is now a zombie, held by the observer list only
    EXPECT_EQ(observed->Release(), 0);
    EXPECT_EQ(a->changes, std::vector<uint32_t>{kNoticeDeleted});
    EXPECT_EQ(a->ZombieCount(), 0);
    a->Release();
}

TEST_F(ObjectTest, SelfNoticesOnFirstAndLastObserver) {
    struct Case {
        uint16_t flags;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, {}},
        {kObjNoticeFirstLast, {kNoticeFirstObserver, kNoticeLastObserverGone}},
        {kObjNoticeEachObserver,
         {kNoticeObserverAdded, kNoticeObserverAdded, kNoticeObserverRemoved,
          kNoticeObserverRemoved}},
        {kObjNoticeFirstLast | kObjNoticeEachObserver,
         {kNoticeFirstObserver, kNoticeObserverAdded, kNoticeObserverRemoved,
          kNoticeLastObserverGone}},
    };
    for (const Case& c : cases) {
        auto* observed = new CWatcher;
        observed->SetFlags(c.flags);
        auto* x = new CObject;
        auto* y = new CObject;
        observed->AddObserver(x);
        observed->AddObserver(y);
        observed->RemoveObserver(x);
        observed->RemoveObserver(y);
        EXPECT_EQ(observed->notices, c.expected) << "flags " << c.flags;
        observed->Release();
        x->Release();
        y->Release();
    }
}

TEST_F(ObjectTest, IteratorSkipsZombiesAndRemovesThem) {
    auto* observed = new CObject;
    auto* a = new CObject;
    auto* b = new CObject;
    observed->AddObserver(a);
    observed->AddObserver(b);
    a->Release();
    std::vector<CObject*> seen;
    {
        TObserverIterator it(observed);
        CObject* o;
        while (it.PlusPlus(&o))
            seen.push_back(o);
    }
    EXPECT_EQ(seen, std::vector<CObject*>{b});
    {
        TObserverIterator it(observed);
        CObject* o;
        ASSERT_TRUE(it.PlusPlus(&o));
        it.RemoveCurrent();
    }
    EXPECT_FALSE(observed->HasObservers());
    EXPECT_EQ(b->ZombieCount(), 0);
    observed->Release();
    b->Release();
}

TEST_F(ObjectTest, ZombieHoldsForeverAreNeverDropped) {
    auto* o = new CObject;
    for (int i = 0; i < kZombieHoldsForever + 5; ++i)
        o->ZombieHold();
    EXPECT_EQ(o->ZombieCount(), kZombieHoldsForever);
    CObject::ZombieFree(o);
    EXPECT_EQ(o->ZombieCount(), kZombieHoldsForever);
    CObject::ZombieFree(nullptr);
    // Such memory is never given back; give it back here by hand so the test leaves no leak.
    o->MinimalInit();
    o->Release();
}

TEST_F(ObjectTest, NoZombieFreesTheHoldOfADeadObject) {
    auto* o = new CObject;
    o->ZombieHold();
    EXPECT_EQ(CObject::NoZombie(o), o);
    o->Release();
    EXPECT_EQ(CObject::NoZombie(o), nullptr); // drops the last hold: freed
}

// An object of `N` bytes beyond a plain object's, for the sizes its memory comes in.
template <size_t N>
class CSizedObject : public CObject {
public:
    uint8_t bytes[N];
};

struct TSizedLive {
    CObject* object;
    uint8_t* bytes;
    size_t count;
    uint8_t mark;
};

template <size_t N>
TSizedLive MakeSized() {
    auto* o = new CSizedObject<N>;
    return {o, o->bytes, N, 0};
}

// Objects of sizes on both sides of where the pooled sizes end, made and released in any
// order: each comes zero-filled and aligned as the heap aligns, keeps its bytes while others
// come and go, and a zombie left in the place of one (pooled or not) is freed as the smaller
// object it became.
TEST_F(ObjectTest, ObjectsOfEverySizeComeZeroFilledAlignedAndKeepTheirBytes) {
    TSizedLive (*const makers[])() = {
        &MakeSized<1>,   &MakeSized<8>,   &MakeSized<15>,  &MakeSized<16>,  &MakeSized<100>,
        &MakeSized<440>, &MakeSized<460>, &MakeSized<470>, &MakeSized<600>, &MakeSized<3000>};
    std::mt19937 random(7);
    std::vector<TSizedLive> live;
    uint8_t nextMark = 0;
    auto intact = [](const TSizedLive& l) {
        return std::all_of(l.bytes, l.bytes + l.count, [&](uint8_t b) { return b == l.mark; });
    };
    for (const size_t target : {size_t{900}, size_t{50}, size_t{1200}, size_t{0}}) {
        while (live.size() != target) {
            if (live.size() < target ? random() % 4 != 0 : random() % 4 == 0) {
                TSizedLive made = makers[random() % std::size(makers)]();
                ASSERT_EQ(reinterpret_cast<uintptr_t>(made.object) % alignof(std::max_align_t), 0u);
                ASSERT_TRUE(std::all_of(made.bytes, made.bytes + made.count,
                                        [](uint8_t b) { return b == 0; }));
                made.mark = ++nextMark;
                std::fill(made.bytes, made.bytes + made.count, made.mark);
                live.push_back(made);
            } else if (!live.empty()) {
                const size_t at = random() % live.size();
                ASSERT_TRUE(intact(live[at]));
                live[at].object->Release();
                live[at] = live.back();
                live.pop_back();
            }
        }
        for (const TSizedLive& l : live)
            ASSERT_TRUE(intact(l));
    }
    for (TSizedLive (*make)() : makers) {
        CObject* o = make().object;
        o->ZombieHold();
        EXPECT_EQ(o->Release(), 0);
        EXPECT_EQ(o->ClassTag(), kCZombieClassTag);
        CObject::ZombieFree(o); // the last hold: the zombie's memory goes
    }
}

TEST_F(ObjectTest, InterfacesAndClassTests) {
    auto* o = new CObject;
    IVLUnknown* unknown = o->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(unknown, o->UnknownInterface());
    EXPECT_EQ(o->AcquireInterface(IID_IVLProperty), unknown);
    auto* c = static_cast<ICObject*>(o->AcquireInterface(IID_ICObject));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->BaseObject(), o);
    EXPECT_EQ(o->RefCount(), 4);
    EXPECT_EQ(o->AcquireInterface(IID_IPersistentObject), nullptr); // not in a cluster
    EXPECT_EQ(o->AcquireInterface(TGUID{1, 2, 3, {4}}), nullptr);
    o->AddUseCount(-3);

    auto* w = new CWatcher;
    EXPECT_TRUE(w->IsA(0));
    EXPECT_TRUE(w->IsA(kCObjectClassTag));
    EXPECT_TRUE(w->IsA(CWatcher::sClass.tag));
    EXPECT_FALSE(o->IsA(CWatcher::sClass.tag));
    EXPECT_FALSE(CObject::IsA(nullptr, 0));
    w->Release();
    o->Release();
}

TEST_F(ObjectTest, GenericProperties) {
    auto* w = new CWatcher;
    TValue v;
    EXPECT_EQ(w->GetProperty(kPropSelf, &v, nullptr, false), 0);
    EXPECT_EQ(v.Type(), kTypeObjectPtr);
    EXPECT_EQ(v.ObjectPayload(), w);

    TValue tag;
    EXPECT_EQ(w->GetProperty(kPropClassTag, &tag, nullptr, false), 0);
    EXPECT_EQ(tag.GetTag(), CWatcher::sClass.tag);
    TValue parameter(kTypeInt32, 1);
    TValue refused;
    EXPECT_EQ(w->GetProperty(kPropClassTag, &refused, &parameter, false), kStatusRefused);
    EXPECT_TRUE(refused.IsEmpty());

    TValue tags;
    EXPECT_EQ(w->GetProperty(kPropClassTags, &tags, nullptr, false), 0);
    ASSERT_EQ(TValueList::CountOf(&tags), 2);
    TValueListIterator it(&tags, true);
    TValue* element;
    ASSERT_TRUE(it.PlusPlus(&element));
    EXPECT_EQ(element->GetTag(), CWatcher::sClass.tag);
    ASSERT_TRUE(it.PlusPlus(&element));
    EXPECT_EQ(element->GetTag(), kCObjectClassTag);

    TValue set(kTypeTag, 1);
    EXPECT_EQ(w->SetProperty(kPropClassTag, &set, nullptr), kStatusReadOnly);
    EXPECT_EQ(w->SetProperty(0x1234A, &set, nullptr), kStatusRefused);
    EXPECT_EQ(w->GetProperty(0x1234B, &set, nullptr, false), kStatusRefused); // no document
    w->Release();
}

// Takes property 0x1111A, refuses the others and fails hard on 0x2222A.
class CPicky : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == 0x1111A) {
            taken = value->GetInt32();
            return 0;
        }
        if (tag == 0x2222A) return static_cast<int32_t>(0x80123458);
        return CObject::SetProperty(tag, value, parameter);
    }
    int32_t taken = 0;
};
TClass CPicky::sClass(ClassId(0xF0002), kCObjectClassTag, 0, nullptr);

TEST_F(ObjectTest, ProcessPropRecordListsRefusedKeys) {
    auto* p = new CPicky;
    TRecord record(0, 1);
    TValue one(kTypeInt32, 7);
    record.AddElement(0x1111A, &one, true);
    record.AddElement(0x3333A, &one, true);
    record.AddElement(0, &one, true); // keyless elements are holes, skipped
    record.AddElement(0x4444A, &one, true);
    uint32_t* failed = reinterpret_cast<uint32_t*>(1);
    EXPECT_FALSE(p->ProcessPropRecord(&record, nullptr, &failed));
    EXPECT_EQ(p->taken, 7);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed[0], 0x3333Au);
    EXPECT_EQ(failed[1], 0x4444Au);
    EXPECT_EQ(failed[2], 0u);
    Free(failed);

    EXPECT_TRUE(p->ProcessPropRecord(nullptr, nullptr, &failed));
    EXPECT_EQ(failed, nullptr);

    TValue notRecord(kTypeInt32, 1);
    try {
        p->ProcessPropRecord(&notRecord, nullptr, nullptr);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusRecordExpected);
        e->Release();
    }

    TRecord hard(0, 2);
    hard.AddElement(0x3333A, &one, true);
    hard.AddElement(0x2222A, &one, true);
    try {
        p->ProcessPropRecord(&hard, nullptr, &failed);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), static_cast<int32_t>(0x80123458));
        EXPECT_EQ(failed, nullptr); // nothing left for the caller to free
        e->Release();
    }
    // The record property applies a record through the same path.
    TRecord good(0, 1);
    one.Set(kTypeInt32, 9);
    good.AddElement(0x1111A, &one, true);
    EXPECT_EQ(p->SetProperty(kPropRecord, &good, nullptr), 0);
    EXPECT_EQ(p->taken, 9);
    p->Release();
}

// A behaviour that answers one property for its actor and vetoes one change.
class CObjectTestBehavior : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != 0x5550A) return kStatusRefused;
        out->AddToList(kTypeInt32, 55, true);
        return 0;
    }
    int32_t WantChangeSelf(uint32_t property, uint32_t) override {
        return property == 0x6660A ? static_cast<int32_t>(0x80666668) : 0;
    }
};

TEST_F(ObjectTest, BehavioursAnswerFirst) {
    TTestActorLinks links;
    auto* actor = new CObject;
    auto* behavior = new CObjectTestBehavior;
    auto* second = new CObjectTestBehavior;
    actor->SetFlags(kObjHasBehaviors);
    links.firstBehavior[actor] = behavior;
    links.nextBehavior[behavior] = second;
    TValue v;
    EXPECT_EQ(actor->HandleGetProp(0x5550A, &v, nullptr, false), 0);
    EXPECT_EQ(v.GetInt32(), 55);
    TValue self;
    EXPECT_EQ(actor->HandleGetProp(kPropSelf, &self, nullptr, false), 0); // falls to the object
    EXPECT_EQ(actor->WantChange(0x6660A, 1, nullptr), static_cast<int32_t>(0x80666668));
    // Asked only after the behaviour: the second one vetoes.
    EXPECT_EQ(actor->WantChange(0x6660A, 1, behavior), static_cast<int32_t>(0x80666668));
    EXPECT_EQ(actor->WantChange(0x6660A, 1, second), 0); // none after the last
    // Without the flag the chain is not asked.
    actor->ClearFlags(kObjHasBehaviors);
    TValue plain;
    EXPECT_EQ(actor->HandleGetProp(0x5550A, &plain, nullptr, false), kStatusRefused);
    second->Release();
    behavior->Release();
    actor->Release();
}

TEST_F(ObjectTest, CloneCopiesOnlyPlainObjects) {
    auto* o = new CObject;
    CObject* copy = o->SimpleClone(nullptr, 17, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, o);
    EXPECT_EQ(copy->ClassTag(), kCObjectClassTag);
    auto* w = new CWatcher;
    EXPECT_EQ(w->SimpleClone(nullptr, 17, 0), nullptr); // a subclass must clone itself
    copy->Release();
    w->Release();
    o->Release();
}

// A document of the test: counts the changes that its objects tell it of.
class CTestDocument : public CObject {
public:
    int32_t changeCount = 0;
    bool changedUncounted = false;
};

// Lets the objects reach test documents; installed while it lives.
class XTestDocumentAccess final : public IDocumentAccess {
public:
    XTestDocumentAccess() : previous(SetDocumentAccess(this)) {}
    ~XTestDocumentAccess() { SetDocumentAccess(previous); }

    static CDocument* Of(CTestDocument* document) { return reinterpret_cast<CDocument*>(document); }
    static CTestDocument* Test(CDocument* document) {
        return reinterpret_cast<CTestDocument*>(document);
    }
    CObject* AsObject(CDocument* document) override { return Test(document); }
    CDocument* AsDocument(CObject* object) override {
        auto* document = dynamic_cast<CTestDocument*>(object);
        return document ? Of(document) : nullptr;
    }
    void IncDirty(CDocument* document) override { ++Test(document)->changeCount; }
    void DecDirty(CDocument* document) override { --Test(document)->changeCount; }
    void SetNitDirty(CDocument* document) override { Test(document)->changedUncounted = true; }

private:
    IDocumentAccess* previous;
};

TEST_F(ObjectTest, AnObjectOutsideAClusterTakesNoOtherObjectForItsDocument) {
    // Outside a cluster an object has its parent's owner: a document only when the parent's
    // owner is one, never the parent itself taken for a document.
    XTestDocumentAccess access;
    auto* document = new CTestDocument;
    auto* plainOwner = new CObject;
    auto* ofDocument = new CObject(document);
    auto* ofObject = new CObject(plainOwner);
    EXPECT_EQ(document->Document(), nullptr);
    EXPECT_EQ(ofDocument->Document(), nullptr);
    EXPECT_EQ(ofObject->Document(), nullptr);
    for (CObject* o : {ofObject, ofDocument, plainOwner, static_cast<CObject*>(document)})
        o->Release();
}

TEST_F(ObjectTest, ObjectsInAClusterMarkTheHeadDirtyAndCountDocumentChanges) {
    XTestDocumentAccess access;
    auto* document = new CTestDocument;
    auto* container = new CItemContainer;
    container->SetDocument(XTestDocumentAccess::Of(document));
    TTestClusterItem item(container);
    CObject* head = MakeIn(item);
    item.head = head;
    EXPECT_TRUE(head->Flags() & kObjInCluster);
    EXPECT_EQ(head->ClusterItem(), static_cast<Sorvex::IItemRecord*>(&item));
    EXPECT_EQ(head->Document(), XTestDocumentAccess::Of(document));
    EXPECT_EQ(head->ClusterHead(), head);

    auto* member = new CObject(head); // made with a parent in the cluster: the cluster changed
    EXPECT_TRUE(member->Flags() & kObjInCluster);
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    head->ClearClusterDirty();

    member->IncDirty();
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    EXPECT_EQ(document->changeCount, 1);
    member->DecDirty();
    EXPECT_EQ(document->changeCount, 0);
    EXPECT_FALSE(document->changedUncounted);
    member->SetNitDirty();
    EXPECT_TRUE(document->changedUncounted);

    IVLUnknown* persistent = head->AcquireInterface(IID_IPersistentObject);
    ASSERT_NE(persistent, nullptr);
    EXPECT_EQ(head->StorageObject(member), head);
    EXPECT_EQ(head->StorageObject(document), nullptr);
    EXPECT_EQ(head->StorageItem(document), static_cast<Sorvex::IItemRecord*>(&item));
    EXPECT_EQ(member->StorageItem(document), nullptr); // only the head stands for the item
    persistent->Release();

    TValue docValue;
    EXPECT_EQ(member->GetProperty(kPropDocument, &docValue, nullptr, false), 0);
    EXPECT_EQ(docValue.ObjectPayload(), document);
    docValue.Dispose();

    member->Release();
    head->Release();
    container->Release();
    document->Release();
}

// The cluster's mark changes through SetClusterDirty and ClearClusterDirty alone: the flag calls
// change every other bit and never clear the mark (a checked build stops at the attempt; else a
// mark asked of SetFlags, on a member too, marks the head: an extra write, never a lost change).
// Only the head clears its mark.
using ClusterMarkDeathTest = KernelTest;

TEST_F(ClusterMarkDeathTest, TheClusterMarkChangesOnlyThroughItsOwnCalls) {
    TTestClusterItem item(nullptr);
    CObject* head = MakeIn(item);
    item.head = head;
    auto* member = new CObject(head);
    head->ClearClusterDirty();
    head->SetFlags(kObjActor | kObjNoticeFirstLast);
    head->ClearFlags(kObjNoticeFirstLast);
    EXPECT_EQ(head->Flags() & (kObjActor | kObjNoticeFirstLast | kObjClusterDirty), kObjActor);
#ifdef NDEBUG
    member->SetFlags(kObjClusterDirty);
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    EXPECT_FALSE(member->Flags() & kObjClusterDirty);
    head->ClearClusterDirty();
#else
    EXPECT_DEATH(head->SetFlags(kObjClusterDirty | kObjActor), "kObjClusterDirty");
#endif
    member->SetClusterDirty();
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
#ifdef NDEBUG
    head->ClearFlags(kObjClusterDirty | kObjActor);
    EXPECT_EQ(head->Flags() & (kObjActor | kObjClusterDirty), kObjClusterDirty);
    member->ClearClusterDirty();
#else
    EXPECT_DEATH(head->ClearFlags(kObjClusterDirty), "kObjClusterDirty");
    EXPECT_DEATH(member->ClearClusterDirty(), "ClusterHead");
#endif
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    head->ClearClusterDirty();
    EXPECT_FALSE(head->Flags() & kObjClusterDirty);
    member->Release();
    head->Release();
}

// Each item keeps the list of its live objects whatever other items come and go: the objects of
// an item let go are cut loose from it, those of every other item keep theirs. Many items at
// once, at scattered addresses, some emptied before others are let go of, and filled again.
TEST_F(ObjectTest, EachItemCutsLooseOnlyItsOwnObjectsWhateverItemsCameAndWent) {
    constexpr int kItems = 4000;
    std::vector<TTestClusterItem> arena(kItems * 8);
    std::vector<TTestClusterItem*> items;
    for (TTestClusterItem& item : arena)
        items.push_back(&item);
    std::shuffle(items.begin(), items.end(), std::mt19937(7));
    items.resize(kItems);
    std::vector<std::vector<CObject*>> objects(kItems);
    auto fill = [&](int i) {
        CObject* head = MakeIn(*items[static_cast<size_t>(i)]);
        items[static_cast<size_t>(i)]->head = head;
        objects[static_cast<size_t>(i)] = {head, new CObject(head), new CObject(head)};
    };
    auto empty = [&](int i) {
        auto& made = objects[static_cast<size_t>(i)];
        for (auto o = made.rbegin(); o != made.rend(); ++o)
            (*o)->Release();
        made.clear();
        items[static_cast<size_t>(i)]->head = nullptr;
    };
    // Whether the objects of each item hold it (`kept`) or were cut loose from it.
    auto expect = [&](auto kept) {
        for (int i = 0; i < kItems; ++i)
            for (CObject* o : objects[static_cast<size_t>(i)]) {
                ASSERT_EQ(o->ClusterItem(), kept(i) ? items[static_cast<size_t>(i)] : nullptr) << i;
                ASSERT_EQ((o->Flags() & kObjInCluster) != 0, kept(i)) << i;
            }
    };
    for (int i = 0; i < kItems; ++i)
        fill(i);
    for (int i = 1; i < kItems; i += 3)
        empty(i);
    for (int i = 0; i < kItems; i += 6)
        CObject::LetGoOfClusterItem(items[static_cast<size_t>(i)]);
    expect([](int i) { return i % 6 != 0; });
    for (int i = 1; i < kItems; i += 3)
        fill(i);
    for (int i = 3; i < kItems; i += 6)
        CObject::LetGoOfClusterItem(items[static_cast<size_t>(i)]);
    expect([](int i) { return i % 3 != 0; });
    for (int i = 0; i < kItems; ++i)
        empty(i);
}

// Items at the same place in their pages of memory (one a page): each still keeps only its own
// objects, through items let go and filled again.
TEST_F(ObjectTest, ItemsAtOnePlaceInTheirPagesEachKeepTheirOwnObjects) {
    constexpr size_t kPage = 4096;
    constexpr int kItems = 600;
    std::vector<unsigned char> memory((kItems + 1) * kPage);
    auto* base = memory.data() + (kPage - reinterpret_cast<uintptr_t>(memory.data()) % kPage);
    std::vector<TTestClusterItem*> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(new (base + size_t(i) * kPage) TTestClusterItem);
    std::vector<std::vector<CObject*>> objects(kItems);
    auto fill = [&](int i) {
        CObject* head = MakeIn(*items[size_t(i)]);
        objects[size_t(i)] = {head, new CObject(head)};
    };
    for (int i = 0; i < kItems; ++i)
        fill(i);
    for (int i = 0; i < kItems; i += 3)
        CObject::LetGoOfClusterItem(items[size_t(i)]);
    for (int i = 0; i < kItems; ++i)
        for (CObject* o : objects[size_t(i)])
            ASSERT_EQ(o->ClusterItem(), i % 3 ? items[size_t(i)] : nullptr) << i;
    for (int i = 0; i < kItems; i += 3) {
        for (CObject* o : objects[size_t(i)])
            o->Release();
        fill(i);
    }
    for (int i = 1; i < kItems; i += 3)
        CObject::LetGoOfClusterItem(items[size_t(i)]);
    for (int i = 0; i < kItems; ++i)
        for (CObject* o : objects[size_t(i)])
            ASSERT_EQ(o->ClusterItem(), i % 3 == 1 ? nullptr : items[size_t(i)]) << i;
    for (int i = 0; i < kItems; ++i) {
        for (CObject* o : objects[size_t(i)])
            o->Release();
        items[size_t(i)]->~TTestClusterItem();
    }
}

// An object whose flag word no longer says it is in its cluster (a stored word read over it by
// a cluster read that then failed) still leaves its item's list when it goes, wherever it stood
// in the list: the objects made in the item after it, and the item let go, never reach its
// freed memory (the sanitizer build sees any such reach).
TEST_F(ObjectTest, AnObjectWhoseFlagWordLostItsClusterStillLeavesItsItemWhenItGoes) {
    struct TCase {
        const char* what;
        int objects;   // made in the item, the first its head
        int cleared;   // the one whose word lost its cluster, freed
        uint16_t word; // the flag word left to it
    };
    const TCase cases[] = {
        {"the only object, its word zero", 1, 0, 0},
        {"the only object, other stored flags", 1, 0, kObjClusterDirty | 0x0100},
        {"the newest of three", 3, 2, 0},
        {"the oldest of three", 3, 0, 0},
        {"the middle of three", 3, 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTestClusterItem item;
        std::vector<CObject*> made;
        made.push_back(MakeIn(item));
        for (int i = 1; i < c.objects; ++i)
            made.push_back(new CObject(made[0]));
        CObject* cleared = made[size_t(c.cleared)];
        // As a read writes a stored word: over the whole word, past the flag calls.
        std::memcpy(reinterpret_cast<uint8_t*>(cleared) + CObject::FlagsFieldOffset(), &c.word,
                    sizeof c.word);
        made.erase(made.begin() + c.cleared);
        cleared->Release();

        // A new object joins the item's list, then the item is let go: each object kept is
        // cut loose from it.
        made.push_back(MakeIn(item));
        for (CObject* o : made)
            ASSERT_EQ(o->ClusterItem(), static_cast<Sorvex::IItemRecord*>(&item));
        CObject::LetGoOfClusterItem(&item);
        for (CObject* o : made) {
            EXPECT_EQ(o->ClusterItem(), nullptr);
            EXPECT_FALSE(o->Flags() & kObjInCluster);
        }
        for (CObject* o : made)
            o->Release();
    }
}

// An item whose last object just went and that gets objects again (another item asked for in
// between, or not) still cuts them loose when it is let go; so does the item that went before
// it.
TEST_F(ObjectTest, AnItemFilledAgainAfterItsLastObjectWentCutsItsNewObjectsLoose) {
    for (const bool otherBetween : {false, true}) {
        SCOPED_TRACE(otherBetween ? "another item asked for in between" : "at once");
        TTestClusterItem earlier, item, other;
        MakeIn(earlier)->Release();
        MakeIn(item)->Release(); // the item's only object: its list is empty again
        CObject* again = MakeIn(item);
        CObject* beside = new CObject(again);
        CObject* before = MakeIn(earlier);
        CObject* elsewhere = otherBetween ? MakeIn(other) : nullptr;
        CObject::LetGoOfClusterItem(&item);
        for (CObject* o : {again, beside}) {
            EXPECT_EQ(o->ClusterItem(), nullptr);
            EXPECT_FALSE(o->Flags() & kObjInCluster);
        }
        EXPECT_EQ(before->ClusterItem(), static_cast<Sorvex::IItemRecord*>(&earlier));
        CObject::LetGoOfClusterItem(&earlier);
        EXPECT_EQ(before->ClusterItem(), nullptr);
        if (elsewhere) {
            EXPECT_EQ(elsewhere->ClusterItem(), static_cast<Sorvex::IItemRecord*>(&other));
            elsewhere->Release();
        }
        for (CObject* o : {beside, again, before})
            o->Release();
    }
}

// An item keeps the list of its live objects itself: the count follows them as they come and
// go at its front, middle and back, two items' objects interleaved stay apart, and an item that
// goes while objects of it live (a record kind that does not let go of them itself) cuts them
// loose, so that they go later without reaching its memory (which the sanitizer build sees).
TEST_F(ObjectTest, AnItemKeepsItsLiveObjectsAndOneThatGoesCutsThemLoose) {
    auto* item = new TTestClusterItem;
    TTestClusterItem other;
    std::vector<CObject*> mine{MakeIn(*item)};
    std::vector<CObject*> theirs{MakeIn(other)};
    for (int i = 0; i < 4; ++i) {
        mine.push_back(new CObject(mine[0]));
        theirs.push_back(new CObject(theirs[0]));
    }
    EXPECT_EQ(ClusterMemberCount(item), 5u);
    EXPECT_EQ(ClusterMemberCount(&other), 5u);
    // The newest (the list's front), one in the middle and the oldest (its back) go.
    for (const size_t at : {size_t{4}, size_t{2}, size_t{0}}) {
        mine[at]->Release();
        mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_EQ(ClusterMemberCount(item), 2u);
    mine.push_back(MakeIn(*item));
    EXPECT_EQ(ClusterMemberCount(item), 3u);
    for (CObject* o : mine)
        EXPECT_EQ(o->ClusterItem(), static_cast<Sorvex::IItemRecord*>(item));
    delete item;
    for (CObject* o : mine) {
        EXPECT_EQ(o->ClusterItem(), nullptr);
        EXPECT_FALSE(o->Flags() & kObjInCluster);
    }
    for (CObject* o : mine)
        o->Release();
    EXPECT_EQ(ClusterMemberCount(&other), 5u);
    for (CObject* o : theirs)
        EXPECT_EQ(o->ClusterItem(), static_cast<Sorvex::IItemRecord*>(&other));
    theirs[1]->Release();
    theirs.erase(theirs.begin() + 1);
    EXPECT_EQ(ClusterMemberCount(&other), 4u);
    CObject::LetGoOfClusterItem(&other);
    EXPECT_EQ(ClusterMemberCount(&other), 0u);
    for (CObject* o : theirs)
        o->Release();
}

// A new object joins its parent's cluster. One that a stored field may come to name marks the
// cluster; one that is never written with it (a view) joins it as well, so that it is cut loose
// with the item, and marks nothing.
TEST_F(ObjectTest, AnUnstoredMemberJoinsItsParentsClusterWithoutMarkingIt) {
    TTestClusterItem item;
    CObject* head = MakeIn(item);
    item.head = head;
    head->ClearClusterDirty();
    auto* view = new CObject(head, TUnstoredMember{});
    EXPECT_TRUE(view->Flags() & kObjInCluster);
    EXPECT_EQ(view->ClusterItem(), static_cast<Sorvex::IItemRecord*>(&item));
    EXPECT_EQ(view->ClusterHead(), head);
    EXPECT_EQ(ClusterMemberCount(&item), 2u);
    EXPECT_FALSE(head->Flags() & kObjClusterDirty) << "a view marks nothing";
    auto* stored = new CObject(head);
    EXPECT_EQ(ClusterMemberCount(&item), 3u);
    EXPECT_TRUE(head->Flags() & kObjClusterDirty) << "an object that may be written marks";
    auto* loose = new CObject(nullptr, TUnstoredMember{});
    EXPECT_FALSE(loose->Flags() & kObjInCluster);
    EXPECT_EQ(loose->ClusterItem(), nullptr);
    CObject::LetGoOfClusterItem(&item);
    EXPECT_EQ(view->ClusterItem(), nullptr);
    for (CObject* o : {loose, stored, view, head})
        o->Release();
}

// Owner semaphores as numbered tokens; notes which ones were made for whom and disowned.
class TTestOwnerSemaphores final : public IOwnerSemaphores {
public:
    TTestOwnerSemaphores() : previous(gOwnerSemaphores) { gOwnerSemaphores = this; }
    ~TTestOwnerSemaphores() { gOwnerSemaphores = previous; }
    TTestOwnerSemaphores(const TTestOwnerSemaphores&) = delete;
    TTestOwnerSemaphores& operator=(const TTestOwnerSemaphores&) = delete;

    COwnerSemaphore* Make(CObject* owner) const override {
        owners.push_back(owner);
        return Token(owners.size() - 1);
    }
    void Disown(COwnerSemaphore* semaphore) const override { disowned.push_back(semaphore); }
    COwnerSemaphore* Token(size_t i) const {
        return reinterpret_cast<COwnerSemaphore*>(&tokens[i]);
    }

    mutable std::vector<CObject*> owners;
    mutable std::vector<COwnerSemaphore*> disowned;

private:
    mutable char tokens[8] = {};
    const IOwnerSemaphores* previous;
};

TEST_F(ObjectTest, AnObjectDisownsItsSemaphoresAndACopyGetsItsOwn) {
    TTestOwnerSemaphores semaphores;
    auto* o = new CObject;
    EXPECT_EQ(o->CreateSemaphore(), semaphores.Token(0));
    EXPECT_EQ(o->CreateSemaphore(), semaphores.Token(1)); // replaces the first
    EXPECT_EQ(semaphores.disowned, std::vector<COwnerSemaphore*>{semaphores.Token(0)});
    auto* copy = new CObject(*o);
    EXPECT_EQ(copy->Semaphore(), semaphores.Token(2));
    EXPECT_EQ(semaphores.owners, (std::vector<CObject*>{o, o, copy}));
    o->Release();
    EXPECT_EQ(semaphores.disowned.back(), semaphores.Token(1));
    copy->Release();
    EXPECT_EQ(semaphores.disowned.back(), semaphores.Token(2));
    EXPECT_EQ(semaphores.disowned.size(), 3u);
}

TEST_F(ObjectTest, SemaphoresNeedTheRuntime) {
    const IOwnerSemaphores* installed = gOwnerSemaphores;
    gOwnerSemaphores = nullptr;
    auto* o = new CObject;
    EXPECT_ERROR_STATUS(o->CreateSemaphore(), kStatusMissing);
    EXPECT_EQ(o->Semaphore(), nullptr);
    o->Release();
    gOwnerSemaphores = installed;
}

TEST_F(ObjectTest, SafeObjPtrAndTempRef) {
    auto* o = new CObject;
    {
        TSafeObjPtr p(o);
        o->AddRef();
        p = o; // releases the one held before
        EXPECT_EQ(o->RefCount(), 1);
        EXPECT_EQ(p.Forget(), o);
    }
    EXPECT_EQ(o->RefCount(), 1);
    {
        TempRef<ICObject> c(o->UnknownInterface(), IID_ICObject);
        EXPECT_EQ(c->BaseObject(), o);
        TempRef<ICObject> copy = c;
        EXPECT_EQ(o->RefCount(), 3);
        copy.Clear();
        EXPECT_FALSE(copy);
    }
    EXPECT_EQ(o->RefCount(), 1);

    try {
        TempRef<IPersistentObject> p(o->UnknownInterface(), IID_IPersistentObject);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCMissingInterfaceClassTag));
        EXPECT_TRUE(static_cast<CMissingInterface*>(e)->InterfaceId() == IID_IPersistentObject);
        e->Release();
    }
    try {
        TempRef<ICObject> p(nullptr, IID_ICObject);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
        e->Release();
    }
    TempRef<ICObject> empty;
    EXPECT_FALSE(empty.AcquireFrom(nullptr, IID_ICObject));
    EXPECT_EQ(empty.Reset(), 0);
    o->Release();
}

TEST_F(ObjectTest, ZombieGuardCancelsWhenTheObjectDiedMeanwhile) {
    auto* alive = new CObject;
    { TZombieGuard guard(alive); }
    alive->Release();

    auto* dying = new CObject;
    try {
        TZombieGuard guard(dying);
        dying->Release();
    } catch (CException* e) {
        EXPECT_EQ(e, &gCancelException);
        e->Release();
        return;
    }
    ADD_FAILURE() << "no cancellation";
}

} // namespace
