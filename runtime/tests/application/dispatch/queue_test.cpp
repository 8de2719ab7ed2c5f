/*
 * Checks a linked queue whose readers block while it is empty, and the head and tail pair that
 * moves fixed-size records through such a queue. Tests that need a blocked reader start a second
 * thread, yield until the queue lists it as a waiter, act from the main thread and then join.
 * Elements belong to the queue while linked and to the caller once a get returns them. The last
 * tests build queue ends through the constructor registry and check that partners point at each
 * other.
 */
#include "core/kernel/constructor_list.h"
#include "runtime/application/dispatch/queue.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "runtime/tests/loom_fixture.h"

#include <cstring>

namespace {

// The link has to stay the first member: the helpers cast between a pointer to the link and one to
// the whole element, which works only at offset zero.
struct TIntElement {
    TQueueElement link;
    int value;
};

TQueueElement* MakeInt(int value) {
    auto* e = reinterpret_cast<TIntElement*>(NewQueueElement(sizeof(int)));
    e->value = value;
    return &e->link;
}

int ValueOf(TQueueElement* e) {
    return reinterpret_cast<TIntElement*>(e)->value;
}

using QueueTest = LoomTest;

TEST_F(QueueTest, PutWakesAGetOnlyWhenTheQueueWasEmpty) {
    auto* q = new CQueue;
    int got = 0;
    auto* reader = new CTestThread(loom, 0, [&](CTestThread*) {
        TQueueElement* e = q->Get(); // blocks: the queue is empty
        got = ValueOf(e);
        FreeQueueElement(e);
    });
    // Without this wait the put could come first, and the get would find an element instead of
    // blocking.
    ASSERT_TRUE(YieldUntil([&] { return q->HasWaiter(reader); }));
    q->Put(MakeInt(7));
    EXPECT_FALSE(q->HasWaiter(reader)); // the firing woke it
    Join(reader);
    reader->Release();
    EXPECT_EQ(got, 7);
    EXPECT_TRUE(q->Pending());

    // A put on a queue that has elements does not fire: a remembered waiter stays.
    q->Put(MakeInt(1));
    // Enters the test's own thread as a waiter without blocking it, so the effect of a put on
    // waiters can be seen from here.
    q->Remember(main);
    q->Put(MakeInt(2));
    EXPECT_TRUE(q->HasWaiter(main));
    // Taking out 1 and 2 empties the queue but leaves main remembered, so the put of 3 meets an
    // empty queue and fires.
    FreeQueueElement(q->Get());
    FreeQueueElement(q->Get());
    EXPECT_TRUE(q->Pending());
    q->Put(MakeInt(3));
    EXPECT_FALSE(q->HasWaiter(main));
    q->Release(); // frees the element left
}

TEST_F(QueueTest, ElementsComeInOrderAndInsertionsKeepTheLastLink) {
    auto* q = new CQueue;
    TQueueElement* a = MakeInt(1);
    TQueueElement* c = MakeInt(3);
    q->Put(a);
    q->Put(c);
    q->Put(MakeInt(2), a);       // between
    // An explicit null predecessor means the front, unlike the one-argument put, which appends: 1
    // 2 3 becomes 0 1 2 3.
    q->Put(MakeInt(0), nullptr); // front
    // Were the last link left at c here, the next put would attach 5 behind c and 4 would drop out
    // of the chain.
    q->Put(MakeInt(4), c);       // after the last: becomes the last
    q->Put(MakeInt(5));
    EXPECT_EQ(q->Count(), 6);
    for (int i = 0; i <= 5; ++i) {
        TQueueElement* e = q->Get();
        EXPECT_EQ(ValueOf(e), i);
        FreeQueueElement(e);
    }
    EXPECT_EQ(q->Last(), nullptr);
    q->Release();
}

TEST_F(QueueTest, GetOfAGivenElementUnlinksItAndAStrangerAnswersNull) {
    auto* q = new CQueue;
    TQueueElement* a = MakeInt(1);
    TQueueElement* b = MakeInt(2);
    q->Put(a);
    q->Put(b);
    TQueueElement* stranger = MakeInt(9);
    EXPECT_EQ(q->Get(stranger, nullptr), nullptr);
    EXPECT_EQ(q->Get(b, stranger), nullptr); // a wrong predecessor is no licence either
    EXPECT_EQ(q->Count(), 2);
    // A null predecessor does not claim that b is first: b is found although a stands before it.
    EXPECT_EQ(q->Get(b, nullptr), b); // the last one: the last link goes back to a
    EXPECT_EQ(q->Last(), a);
    q->Put(b);
    EXPECT_EQ(q->Get(a, nullptr), a);
    EXPECT_EQ(q->Peek(), b);
    EXPECT_EQ(q->Get(), b);
    FreeQueueElement(a);
    FreeQueueElement(b);
    FreeQueueElement(stranger);
    EXPECT_TRUE(q->Pending());
    q->Release();
}

TEST_F(QueueTest, AnInterruptedGetLeavesTheQueueUnchanged) {
    auto* q = new CQueue;
    bool interrupted = false;
    auto* reader = new CTestThread(loom, 0, [&](CTestThread*) {
        try {
            FreeQueueElement(q->Get());
        } catch (CException* e) {
            interrupted = true;
            // Exceptions are thrown as counted pointers, so the handler that ends one gives its
            // reference up.
            e->Release();
        }
    });
    ASSERT_TRUE(YieldUntil([&] { return q->HasWaiter(reader); }));
    reader->ThrowException(&gCancelException);
    Join(reader);
    reader->Release();
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(q->Peek(), nullptr);
    q->Release();
}

TEST_F(QueueTest, HeadAndTailCarryFixedSizeRecords) {
    // The class tag asks the head to make its own partner, a tail; the 12 is the record size in
    // bytes.
    auto* head = new CQHead(nullptr, 12, 0, 0, kCQTailClassTag);
    CQTail* tail = head->Tail();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->Head(), head);
    EXPECT_FALSE(tail->Pending());
    EXPECT_TRUE(head->Pending());
    // Eleven characters and the terminator fill a record exactly, which is why the strings sent
    // are padded to that length.
    char out[12];
    auto* reader = new CTestThread(loom, 0, [&](CTestThread*) { head->Get(out); });
    ASSERT_TRUE(YieldUntil([&] { return head->HasWaiter(reader); }));
    tail->Put("eleven char");
    Join(reader);
    reader->Release();
    EXPECT_STREQ(out, "eleven char");

    tail->Put("first......");
    tail->Put("second.....");
    TQueueElement* e = head->Get();
    EXPECT_EQ(std::memcmp(e + 1, "first", 5), 0);
    FreeQueueElement(e);
    e = head->Peek();
    // This takes the last record by pointer; if the tail still held it as its last, the next put
    // would link onto freed memory.
    EXPECT_EQ(head->Get(e, nullptr), e); // the tail's last link follows
    FreeQueueElement(e);
    tail->Put("third......");
    head->Get(out);
    EXPECT_STREQ(out, "third......");

    // Each end clears the other's link when it goes; the head frees what is left.
    tail->Put("left.......");
    head->Release();
    EXPECT_EQ(tail->Head(), nullptr);
    tail->Put("nobody....."); // nobody reads: dropped, not leaked
    tail->Release();
}

TEST_F(QueueTest, ATailMadeFirstMakesItsHeadWithTheRecordSize) {
    auto* tail = new CQTail(nullptr, 4, 0, 0, kCQHeadClassTag);
    CQHead* head = tail->Head();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->RecordSize(), 4);
    int32_t v = 42;
    tail->Put(&v);
    int32_t w = 0;
    head->Get(&w);
    EXPECT_EQ(w, 42);
    tail->Release();
    EXPECT_EQ(head->Tail(), nullptr);
    head->Release();
}

// An end made for the registered constructor of its partner gets the partner through the
// constructor registry, with the end that asked as its partner.
TEST_F(QueueTest, EndsMadeThroughTheRegisteredConstructorsAreEachOthersPartners) {
    ASSERT_NE(gConstructorList, nullptr);
    auto* head = new CQHead(nullptr, 4, 0, 0, kConstructQTail);
    CQTail* tail = head->Tail();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->Head(), head);
    int32_t v = 7, w = 0;
    tail->Put(&v);
    head->Get(&w);
    EXPECT_EQ(w, 7);
    tail->Release();
    head->Release();

    auto* other = new CQTail(nullptr, 4, 0, 0, kConstructQHead);
    CQHead* reader = other->Head();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Tail(), other);
    EXPECT_EQ(reader->RecordSize(), 4);
    other->Put(&v);
    // Cleared so that the 7 from the first pair cannot pass for a fresh read.
    w = 0;
    reader->Get(&w);
    EXPECT_EQ(w, 7);
    reader->Release();
    other->Release();
}

// An end made through the registry for a given partner: the partner points back at it, and a
// partner that has its other end already is refused.
TEST_F(QueueTest, ARegisteredEndLinksItsPartnerBackAndRefusesOneAlreadyPaired) {
    ASSERT_NE(gConstructorList, nullptr);
    // Builds a construct message carrying the partner under the given parameter and hands it to
    // the registry; a refusal comes back as null, not as an exception.
    auto construct = [](uint32_t what, uint32_t param, CObject* partner, uint32_t type) {
        TMessage message(what, nullptr);
        TValue value(partner, type);
        message.AddElement(param, &value, true);
        return gConstructorList->Construct(&message);
    };
    // The cast picks the constructor that takes a head; given null, the tail starts without a
    // partner.
    auto* lone = new CQTail(static_cast<CQHead*>(nullptr));
    CObject* made = construct(kConstructQHead, kParamQueueTail, lone, kTypeQueueTail);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsA(kCQHeadClassTag));
    auto* head = static_cast<CQHead*>(made);
    EXPECT_EQ(head->Tail(), lone);
    EXPECT_EQ(lone->Head(), head) << "the partner points back";
    EXPECT_EQ(construct(kConstructQHead, kParamQueueTail, lone, kTypeQueueTail), nullptr)
        << "a tail with its head takes no second one";
    EXPECT_EQ(construct(kConstructQTail, kParamQueueHead, head, kTypeQueueHead), nullptr)
        << "a head with its tail takes no second one";
    head->Release();
    EXPECT_EQ(lone->Head(), nullptr) << "the head that goes leaves no link behind";
    lone->Release();
}

TEST_F(QueueTest, ANegativeSizeIsRefused) {
    EXPECT_ERROR_STATUS(NewQueueElement(-1), kStatusBadParameter);
    EXPECT_ERROR_STATUS(new CQHead(nullptr, -4, 0, 0, kCQTailClassTag), kStatusBadParameter);
}

} // namespace
