// The root of every persistent, reference-counted, message-handling thing: CObject, with its
// reference and zombie counts, owner link, observers, properties and class tests; the zombie
// placeholder CZombie; the small non-persistent root CBase; and the reference holders.
#pragma once

#include "core/kernel/class_descriptor.h"
#include "core/kernel/handler_call.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/iterator.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

class CDocument;
class CItemContainer;
class CObjectList;
class COwnerSemaphore;
class TMessage;
class TValue;
class RItem;
class TList32Iterator;

// Flag bits of CObject::flags.
constexpr uint16_t kObjActor = 0x0001;        // unhandled pass-on messages go to the next handler
constexpr uint16_t kObjHasBehaviors = 0x0002; // property calls and messages go to behaviours first
constexpr uint16_t kObjStoresObservers = 0x0008; // observer links follow in the stored image
constexpr uint16_t kObjInCluster = 0x0010;       // `owner` is the cluster's item record
constexpr uint16_t kObjClusterDirty = 0x0020;    // on the cluster head: write the cluster again
constexpr uint16_t kObjNoticeFirstLast = 0x0040; // tell the object of its first and last observer
constexpr uint16_t kObjNoticeEachObserver = 0x0080; // tell it of every observer added or removed
constexpr uint16_t kObjSingleObserver = 0x0100;     // `observers` is one observer, not a list
constexpr uint16_t kObjTakenOut = 0x8000;           // taken out of its document

constexpr uint16_t kZombieHoldsForever = 0x7FFF;

// Class tags of the object root.
constexpr uint32_t kCObjectClassTag = 0x3C042;
constexpr uint32_t kCObjectBaseTag = 0x54043; // borne by no descriptor: CObject is a root
constexpr uint32_t kCZombieClassTag = 0x46842;
constexpr uint32_t kCBaseClassTag = 0x3B841;

// Status codes of the object root.
constexpr int32_t kStatusNotHandled = static_cast<int32_t>(0x8003B028);
constexpr int32_t kStatusPassToBase = 0x0003B018;
constexpr int32_t kStatusBadParameter = static_cast<int32_t>(0x8003B018);
// Stored data of a cluster (or of a list's stored form in one) that cannot be read.
constexpr int32_t kStatusBadCluster = kStatusBadParameter;
constexpr int32_t kStatusBadParameterForm = static_cast<int32_t>(0x8003B048);
constexpr int32_t kStatusChangeAgreed = 0x0003C0B8;
constexpr int32_t kStatusMissing = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusOutOfMemory = static_cast<int32_t>(0x80040018);
constexpr int32_t kStatusReadOnly = static_cast<int32_t>(0x8007D068);
constexpr int32_t kStatusRecordExpected = static_cast<int32_t>(0x8007D0C8);
// The object asked about has died, or what was asked of it is not available now.
constexpr int32_t kStatusNotAvailable = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusPropertyAdded = 0x0003C0A8; // the answer was added to the output list
// The object does not give the property asked for (not one of its own, or no such interface).
constexpr int32_t kStatusPropertyRefused = static_cast<int32_t>(0x8003C038);
// The same status where a request other than a property is refused.
constexpr int32_t kStatusRefused = kStatusPropertyRefused;

// Properties, messages, elements and notices of the object root.
constexpr uint32_t kPropSelf = 0x6403A;
constexpr uint32_t kPropDocument = 0x6782B;
constexpr uint32_t kPropDocumentObject = 0x67842;
constexpr uint32_t kPropClassTag = 0x7D08A;
constexpr uint32_t kPropClassTags = 0x7D14A;
constexpr uint32_t kPropRecord = 0x7D13A;
constexpr uint32_t kMsgObserverNotice = 0x3C014;
constexpr uint32_t kMsgChanged = 0x3C334;
constexpr uint32_t kElemDirectObject = 0x3B017;
constexpr uint32_t kNoticeFirstObserver = 0x3C029;
constexpr uint32_t kNoticeLastObserverGone = 0x3C039;
constexpr uint32_t kNoticeObserverAdded = 0x3C049;
constexpr uint32_t kNoticeObserverRemoved = 0x3C059;
constexpr uint32_t kNoticeDeleted = 0x3C019;
constexpr uint32_t kFieldObjectFlags = 0x3C015;

class TAddress;

// The parameter block of Clone, its fields in the order of the clone operations.
struct TClonePB {
    int16_t kind = 0;    // the clone kind of the operation
    int16_t phase = 0;   // the pass: 0 make the copy (see kClonePass...)
    uint32_t value1 = 0; // the purpose: 0 a plain clone (see kClonePurpose...)
    // The destination document (or the stream a whole document is cloned into); in the passes
    // after the making, the source object.
    CObject* destination = nullptr;
    TMessage* message = nullptr; // the message that caused the operation
    uint32_t value2 = 0;         // a word of the caller's own
    uint16_t flags = 0;
    // 1 for the lists cloned when a document is set up, 255 for a whole document cloned to be
    // saved as a copy; one more for each clone nested inside another.
    uint8_t depth = 0;
    CObject* result = nullptr;            // the clone, when known
    const TValue* element = nullptr;      // the source element (part code) of a piece
    const TValue* cloneElement = nullptr; // the element of the clone
    TAddress* address = nullptr;          // in and out address of an address transfer
    // Set once the clone asked for has been made elsewhere: the object asked has nothing to do.
    bool done = false;
    // Out, when given: the part of the clone, or the list of clones of several pieces.
    TValue* resultValue = nullptr;
};

// The passes of a clone operation and the purposes of a clone.
constexpr int16_t kClonePassMake = 0;
constexpr int16_t kClonePassPieces = 1;
constexpr int16_t kClonePassTransfer = 3;
constexpr int16_t kClonePassCleanup = 4;
constexpr int16_t kClonePassAddress = 11;
constexpr uint32_t kClonePurposePiece = 0x51040;
constexpr uint32_t kClonePurposeAddress = 0x1490040;

// Given to the constructors of an object that joins its parent's cluster but is never written
// with it (a view): its making changes nothing the cluster stores.
struct TUnstoredMember {};

class CObject : public IVLProperty, public ICObject, public IPersistentObject {
public:
    static TClass sClass;
    static void RegisterClass();

    // Construction from a cluster: the object lives in the item's cluster.
    CObject(const RItem& item, TClassInstanceSize size);
    // A new object in its parent's cluster (none when null), which it marks: the new object is
    // written with it once a stored field names it.
    explicit CObject(const CObject* parent = nullptr);
    // A new object in its parent's cluster that is never written with it: nothing is marked.
    CObject(const CObject* parent, TUnstoredMember);
    CObject(const CObject& source);
    CObject& operator=(const CObject&) = delete;

    // IVLUnknown, IVLProperty
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    virtual ~CObject();
    virtual TClass* Class() const;
    virtual int32_t WantChangeSelf(uint32_t property, uint32_t change);
    virtual CObject* Clone(TClonePB* pb);
    virtual void FlattenExtra(int16_t phase, void* parameterBlock);
    virtual uint32_t Universal(uint32_t selector, uint32_t argument);

    // ICObject
    CObject* BaseObject() override { return this; }
    // IPersistentObject
    CObject* StorageObject(const CObject* other) override;
    Sorvex::IItemRecord* StorageItem(const CObject* other) override;

    // Objects are allocated zero-filled, so that fields a subclass does not set start at 0.
    // A destroyed object that is still zombie-held becomes a CZombie in place of freeing.
    static void* operator new(size_t size);
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* memory);
    static void operator delete(void*, void*) noexcept {}

    // Counting and zombies.
    void AddUseCount(int32_t n);
    int32_t RefCount() const { return refCount; }
    uint16_t ZombieCount() const { return zombieCount; }
    void ZombieHold(); // adds one zombie hold
    static CObject* TestZombie(CObject* object);
    static CObject* NoZombie(CObject* object);
    static void ZombieFree(CObject* object);
    void MinimalInit() { zombieCount = 0; }

    IVLUnknown* UnknownInterface() { return static_cast<IVLProperty*>(this); }

    // Class.
    uint32_t ClassTag() const;
    bool IsA(uint32_t tag) const;
    static bool IsA(const CObject* object, uint32_t tag) { return object && object->IsA(tag); }

    // Owner, document and dirty state.
    uint16_t Flags() const { return flags; }
    static int16_t FlagsFieldOffset(); // where the stored flag word lies in an instance
    // Every bit but the cluster's mark (kObjClusterDirty), which SetClusterDirty and
    // ClearClusterDirty alone change: a mark set or cleared past them is a change a save loses.
    // A checked build stops at the attempt; otherwise a mark asked for here goes to the head
    // through SetClusterDirty (a cluster written once more costs less than a change lost), and
    // a mark asked to clear stays.
    void SetFlags(uint16_t set) {
        assert(!(set & kObjClusterDirty));
        flags |= static_cast<uint16_t>(set & ~kObjClusterDirty);
        if (set & kObjClusterDirty) SetClusterDirty();
    }
    void ClearFlags(uint16_t clear) {
        assert(!(clear & kObjClusterDirty));
        flags &= static_cast<uint16_t>(~(clear & ~kObjClusterDirty));
    }
    Sorvex::IItemRecord* ClusterItem() const;
    // Cuts the objects of the item that still live loose from it, as the item closes or goes:
    // they name no item and no document and are in no cluster. Their own destructors ran with
    // the item before. They stay together in a closed cluster of their own, so that what they
    // keep of each other (a cycle) goes when the last hold from outside it goes (see Release).
    static void LetGoOfClusterItem(const Sorvex::IItemRecord* item);
    // The objects whose references to one another the passes that let go of a cluster follow:
    // named by the object's cluster item, or by the closed cluster that it stays in once its
    // item closed; null for an object in neither.
    const void* ClusterKey() const {
        return (flags & kObjInCluster) || inMembers == kInClosedCluster ? owner : nullptr;
    }
    // A closed cluster of at most this many objects runs its pass at each release of one of
    // them that something else still holds; a larger one only at its last hold from outside (a
    // walk over a large held copy would otherwise cost a pass at each step).
    static constexpr uint32_t kClosedClusterPassedAlways = 32;
    // Keeps the closed cluster of `member` (if it is in one) alive for its lifetime, the
    // cluster's last object gone meanwhile or not.
    class TClosedClusterPin {
    public:
        explicit TClosedClusterPin(const CObject* member);
        ~TClosedClusterPin();
        TClosedClusterPin(const TClosedClusterPin&) = delete;
        TClosedClusterPin& operator=(const TClosedClusterPin&) = delete;

    private:
        void* closed = nullptr;
    };
    CDocument* Document() const;
    CDocument* SearchDocument();
    CItemContainer* ItemContainer() const;
    CObject* ClusterHead() const;
    // Marks this object's cluster (on its head) to be written at the next save.
    void SetClusterDirty();
    // On a cluster head: its cluster is as its item holds it (just written or read, or a step
    // that changed nothing stored is undone). Not on a member of a cluster, whose head keeps
    // the mark (a checked build stops there).
    void ClearClusterDirty() {
        assert(!ClusterHead() || ClusterHead() == this);
        flags &= static_cast<uint16_t>(~kObjClusterDirty);
    }
    void IncDirty();
    void DecDirty();
    void SetNitDirty();
    int16_t DocuClassIndex() const { return docuClassIndex; }
    void SetDocuClassIndex(int16_t index) { docuClassIndex = index; }

    // Properties.
    int32_t HandleGetProp(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    int32_t HandleSetProp(uint32_t tag, const TValue* value, const TValue* parameter);
    // Reads the property, changes it by the amount (TValue::ChangeBy) and writes it back.
    int32_t ChangeProperty(uint32_t tag, const TValue* change, const TValue* parameter);
    // Sets every keyed element of a record; refused keys are listed in a zero-terminated
    // array (freed by the caller with Free) when `failed` is given. True when all were taken.
    bool ProcessPropRecord(const TValue* record, const TValue* parameter, uint32_t** failed);
    int32_t WantChange(uint32_t property, uint32_t change, CObject* after);

    // Messages: behaviours first, then the handlers of the class and its bases; an actor
    // passes an unhandled pass-on message to its next handler.
    int32_t Message(TMessage* message);
    // Enters a handler for the class; answers the table position that AddParameter takes.
    // The handler takes its receiver first, then one argument per parameter entered for it,
    // each in the type it declares (see THandlerCall).
    template <class R, class C, class... A>
    static int32_t RegisterMethod(TClass* cls, uint32_t messageTag, R (*handler)(C*, A...)) {
        return RegisterMethod(cls, messageTag, THandlerCall::Of(handler));
    }
    static int32_t RegisterMethod(TClass* cls, uint32_t messageTag, const THandlerCall& handler);
    // A handler must be entered with its own type, never through a generic function pointer.
    static int32_t RegisterMethod(TClass*, uint32_t, void (*)()) = delete;
    // Enters a handler whose first parameter is the message itself; the position answered
    // takes the further parameters.
    template <class R, class C, class... A>
    static int32_t RegisterMessageMethod(TClass* cls, uint32_t messageTag,
                                         R (*handler)(C*, TMessage*, A...)) {
        return RegisterMessageMethod(cls, messageTag, THandlerCall::Of(handler));
    }
    static int32_t RegisterMessageMethod(TClass* cls, uint32_t messageTag,
                                         const THandlerCall& handler);
    static void AddParameter(TClass* cls, int32_t position, uint32_t paramTag, uint32_t typeId,
                             uint16_t flags, int16_t size, int32_t defaultValue);
    // Whether some class or a global handler takes the query (a tag with the query bit 0x8):
    // a handler of that tag, of every kind of its number, or its family's query handler. A
    // query that no one takes says nothing of whether the message itself would be handled.
    static bool QueryHasHandler(uint32_t queryTag);

    // Observers and change notices.
    void AddObserver(CObject* observer);
    void RemoveObserver(CObject* observer);
    bool HasObservers() const { return observers != nullptr; }
    void NotifyObservers(TMessage* message, bool post);
    // Marks the object's cluster to be written again and tells the observers of the change.
    void Changed(uint32_t change, bool post);
    // Tells the observers of a change without marking the cluster: for notices of a state that
    // is not stored (a change count, a target, being shown).
    void TellObservers(uint32_t change, bool post);
    void NotifyDelete();

    // Semaphore.
    COwnerSemaphore* Semaphore() const { return semaphore; }
    COwnerSemaphore* CreateSemaphore();
    void ForgetSemaphore() { semaphore = nullptr; } // the semaphore is going away

    // Cloning.
    CObject* SimpleClone(CObject* destination, int kind, uint16_t cloneFlags);

protected:
    // For CZombie: the remains of a destroyed object that is still zombie-held.
    struct TZombieRemains {
        uint16_t holds;
        uint16_t flags;
    };
    explicit CObject(TZombieRemains remains);
    // Noted by the destructor for operator delete, which runs right after it on this thread;
    // memory that no destructor noted (a constructor threw) is simply freed. Looked at three
    // times for every object that goes: the library is loaded with the program, so the
    // thread's copy is reached at a fixed offset instead of through a call.
    struct TDying {
        const void* memory;
        TZombieRemains remains;
    };
    [[gnu::tls_model("initial-exec")]] static thread_local TDying tDying;

private:
    friend class TObserverIterator;
    static CObject* MakePlainObject(const RItem& item, TClassInstanceSize size);
    static int32_t MethodNotInTable(TClass* cls, uint32_t tag);
    int32_t CallHandler(int32_t methodIndex, TMessage* message);
    void SendObserverNotice(uint32_t notice);
    void GiveUpObserverList();
    bool TakeOutObserver(CObject* observer);
    // Joins and leaves the list of the live objects of the cluster item that owns it (or the
    // count of the closed cluster it stays in).
    void EnterCluster();
    void LeaveCluster();
    [[gnu::noinline]] void LeaveClosedCluster();
    // A release of an object of a closed cluster that may be the last hold from outside on it.
    [[gnu::noinline]] int32_t ReleaseInClosedCluster();
    // The holds on its closed cluster from outside, worked out from the cluster's objects.
    void WorkOutClosedHolds();
    // An object of a closed cluster about to go leaves it first, its references to the others
    // then no longer counted as held from inside.
    void GoFromClosedCluster();
    // Its last reference let go of: it goes, and so does what is left of its closed cluster
    // when it was the last hold from outside.
    [[gnu::noinline]] int32_t DeleteFromClosedCluster();
    // When nothing outside holds its closed cluster (the reference of `released`, one of its
    // objects, let go of; none when null), all of it goes, cycles cut. Answers the count of
    // `released` left.
    int32_t LetGoOfUnheldClosedCluster(CObject* released, bool holdsCurrent = false);
    // A release of an object of a closed cluster that something outside still holds.
    int32_t ReleaseStillHeld();
    // The owner of an object for a new one made from it (its parent or source): none for an
    // object of a closed cluster, whose owner is no document.
    void* OwnerToShare() const { return inMembers == kInClosedCluster ? nullptr : owner; }

    // Values of `inMembers`.
    static constexpr uint16_t kInClusterItem = 1;
    static constexpr uint16_t kInClosedCluster = 2; // `owner` is the closed cluster

    int32_t refCount = 1;
    uint16_t zombieCount = 0;
    // 1 while it is in its cluster item's list of live objects, 2 while it is counted in a closed
    // cluster (it outlived its item, see LetGoOfClusterItem). Leaving goes by this, not by
    // kObjInCluster: a cluster read that failed may have left stored flags in the flag
    // word, and an object owned by a document, or cut loose from its record, must never take
    // its owner for a record. It uses the half-word that was free here, so the object does not
    // grow, and it stays out of the flag word, which is stored.
    uint16_t inMembers = 0;
    // IItemRecord* with kObjInCluster, the closed cluster in one, else CDocument* or null.
    void* owner = nullptr;
    void* observers = nullptr; // CObject* with kObjSingleObserver, else CObjectList* or null
    COwnerSemaphore* semaphore = nullptr;
    int16_t docuClassIndex = 0;
    uint16_t flags = 0;
    // Its neighbours among the live objects of its cluster item, or of its closed cluster.
    CObject* clusterPrev = nullptr;
    CObject* clusterNext = nullptr;
};

// The memory of a destroyed object that observers still hold by zombie holds.
class CZombie final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

private:
    friend class CObject;
    explicit CZombie(TZombieRemains remains) : CObject(remains) {}
};

// A minimal registered class that is not a CObject.
class CBase {
public:
    static TClass sClass;
    static void RegisterClass() {}
    CBase(const RItem&, TClassInstanceSize) {}
    virtual ~CBase() = default;
    virtual TClass* Class() const { return &sClass; }
};

// Walks the observers of an object; observers that have died since are removed and skipped.
// The walk follows the observer list through a list iterator, so observers added or removed
// while it runs are met or skipped as in any list walk.
class TObserverIterator : public TIterator {
public:
    TObserverIterator(CObject* observed, bool backwards = false);
    ~TObserverIterator() override;

    // The next live observer (with a reference held by the iterator) in *out; false at the end.
    bool PlusPlus(CObject** out);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<CObject**>(out)); }
    void Reset() override;
    // Takes the current observer out of the observed object's set.
    void RemoveCurrent();

    // One spare list iterator, so that notifying observers does not allocate.
    static TList32Iterator* sIterCache;

private:
    CObject* observed;
    CObject* current = nullptr;
    TList32Iterator* listIterator = nullptr;
    bool inlineDelivered = false;
};

// Holds one reference; releases it when it goes out of scope.
class TSafeObjPtr {
public:
    TSafeObjPtr() = default;
    TSafeObjPtr(CObject* p) : object(p) {} // takes over the caller's reference
    ~TSafeObjPtr();
    TSafeObjPtr(const TSafeObjPtr&) = delete;
    TSafeObjPtr& operator=(const TSafeObjPtr&) = delete;
    TSafeObjPtr& operator=(CObject* p);
    CObject* Forget() {
        CObject* p = object;
        object = nullptr;
        return p;
    }
    CObject* Get() const { return object; }
    CObject* operator->() const { return object; }
    operator CObject*() const { return object; }

private:
    CObject* object = nullptr;
};

// Keeps an object's memory alive across an operation that may destroy the object; when it
// died meanwhile, the current operation ends with a cancellation.
class TZombieGuard {
public:
    explicit TZombieGuard(CObject* object);
    ~TZombieGuard() noexcept(false);
    TZombieGuard(const TZombieGuard&) = delete;
    TZombieGuard& operator=(const TZombieGuard&) = delete;

private:
    CObject* object;
};
