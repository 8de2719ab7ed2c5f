/*
 * Checks how an aggregate answers for interfaces that its members offer: which member's pointer
 * comes back, what is remembered, how competing offers are negotiated and how members leave. Each
 * test adds members to a new aggregate and asks it for an interface; negotiating members run a
 * lambda during that request and work on the list of candidates. Members write what happens to
 * them into one shared journal, so the tests can compare the order of events. Acquired interfaces
 * count on the aggregate and must be released before a test ends, because the fixture then expects
 * a single count.
 */
#include "core/services/aggregate.h"

#include "core/services/interface_candidates.h"
#include "core/lists/list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/interface_fixture.h"

#include <gtest/gtest.h>

namespace {

using Sorvex::IInterfaceCandidates;
using Sorvex::XAggregate;

using Events = std::vector<std::string>;

// An aggregate the test releases itself; its members report to the journal.
class AggregateTest : public ::testing::Test {
protected:
    // The aggregate is a raw pointer, so it is released here, while the journal that its members
    // report to still exists. A test that called Destroy left the pointer null and is skipped.
    void TearDown() override {
        if (aggregate) {
            EXPECT_EQ(aggregate->RefCount(), 1) << "a count on the aggregate was lost or kept";
            aggregate->Release();
        }
    }
    // Releases the aggregate now; what the members noted on the way is answered.
    Events Destroy() {
        // Clearing first leaves just the events of the destruction in the answer. The pointer is
        // set to null below so that TearDown does not release the aggregate a second time.
        journal.events.clear();
        EXPECT_EQ(aggregate->RefCount(), 1);
        aggregate->Release();
        aggregate = nullptr;
        return journal.events;
    }
    // The answer carries a count on the aggregate that the test has to release, or it is null when
    // no member offers the interface. `I` must match `iid`, as the cast is unchecked.
    template <class I>
    I* Acquire(const TGUID& iid) {
        return static_cast<I*>(aggregate->AcquireInterface(iid));
    }

    // Members keep a pointer to this journal and write to it up to their destruction, so it has to
    // outlive the aggregate.
    TJournal journal;
    // Starts with one count, which belongs to the fixture.
    XAggregate* aggregate = new XAggregate();
};

// Walks from one member's interface to the other's, to the root and to the aggregate's own
// interface, and expects the same pointers whichever way they are reached.
TEST_F(AggregateTest, MembersAnswerAsOneObject) {
    auto* a = AddNewMember<XMemberA>(aggregate, 1, &journal);
    auto* b = AddNewMember<XMemberB>(aggregate, 2, &journal);
    // Members put no lasting count on the aggregate; if they did, the two would keep each other
    // alive.
    EXPECT_EQ(aggregate->RefCount(), 1);

    auto* viaA = Acquire<ITestA>(IID_ITestA);
    ASSERT_EQ(viaA, static_cast<ITestA*>(a));
    // From one member's interface to the other's, and back to the one identity.
    auto* viaB = static_cast<ITestB*>(viaA->AcquireInterface(IID_ITestB));
    ASSERT_EQ(viaB, static_cast<ITestB*>(b));
    EXPECT_EQ(viaB->WhoB(), 2);
    IVLUnknown* root = viaB->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(root, aggregate->Unknown());
    IVLUnknown* asAggregate = viaA->AcquireInterface(Sorvex::IID_IAggregate);
    EXPECT_EQ(asAggregate, static_cast<IVLUnknown*>(static_cast<Sorvex::IAggregate*>(aggregate)));
    EXPECT_EQ(static_cast<ITestA*>(viaB->AcquireInterface(IID_ITestA)), viaA);
    // One count is the fixture's and five come from the acquired pointers: viaA, viaB, root,
    // asAggregate, and viaA once more through viaB.
    EXPECT_EQ(aggregate->RefCount(), 6);
    // viaA stands here twice because it was acquired twice.
    for (IVLUnknown* p : {static_cast<IVLUnknown*>(viaA), static_cast<IVLUnknown*>(viaA),
                          static_cast<IVLUnknown*>(viaB), root, asAggregate})
        p->Release();
    EXPECT_EQ(Destroy(), (Events{"gone 2", "gone 1"}));
}

// Counts how often the members are asked, to tell a remembered answer from a new search. One
// interface is offered by a member and the other by none, so a null answer must be remembered as
// well.
TEST_F(AggregateTest, AnswersAreRememberedUntilMembershipChanges) {
    auto* a = AddNewMember<XMemberA>(aggregate, 1, &journal);
    auto* b = AddNewMember<XMemberB>(aggregate, 2, &journal);
    for (const TGUID* iid : {&IID_ITestA, &IID_ITestUnoffered}) {
        SCOPED_TRACE(iid->data1);
        // The first round asks both members and the second is answered from the cache, so each
        // count stays at 1.
        for (int round = 0; round < 2; ++round)
            if (IVLUnknown* p = aggregate->AcquireInterface(*iid)) p->Release();
        EXPECT_EQ(a->Asks(*iid), 1);
        EXPECT_EQ(b->Asks(*iid), 1);
        // Forgetting one interface makes the next request ask again, for a count of 2; forgetting
        // with null drops the whole cache, which brings it to 3.
        aggregate->ForgetInterface(iid, false);
        if (IVLUnknown* p = aggregate->AcquireInterface(*iid)) p->Release();
        EXPECT_EQ(a->Asks(*iid), 2);
        aggregate->ForgetInterface(nullptr, false);
        if (IVLUnknown* p = aggregate->AcquireInterface(*iid)) p->Release();
        EXPECT_EQ(b->Asks(*iid), 3);
    }
    // A new member empties the cache: everything is asked again, the new member too.
    auto* c = AddNewMember<XMemberB>(aggregate, 3, &journal);
    // The third search left a's count at 3. The first round here makes it 4 and the second adds
    // nothing, while the new member is asked once.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(aggregate->AcquireInterface(IID_ITestUnoffered), nullptr);
    EXPECT_EQ(a->Asks(IID_ITestUnoffered), 4);
    EXPECT_EQ(c->Asks(IID_ITestUnoffered), 1);
    EXPECT_EQ(aggregate->RefCount(), 1);
}

TEST_F(AggregateTest, TwoOffersWithoutAgreementAreAmbiguousEveryTime) {
    auto* first = AddNewMember<XMemberA>(aggregate, 1, &journal);
    AddNewMember<XMemberA>(aggregate, 2, &journal);
    // The failure is thrown rather than answered as null, and the second request has to fail in
    // the same way instead of finding a leftover answer.
    EXPECT_ERROR_STATUS(aggregate->AcquireInterface(IID_ITestA), Sorvex::kStatusAmbiguousInterface);
    EXPECT_ERROR_STATUS(aggregate->AcquireInterface(IID_ITestA), Sorvex::kStatusAmbiguousInterface);
    EXPECT_EQ(first->Asks(IID_ITestA), 2); // nothing was remembered
    // A candidate list is at hand for reuse even after the failed requests.
    EXPECT_NE(Sorvex::XInterfaceCandidates::sSpareCandidates, nullptr);
}

// Several property offers are not ambiguous: a dispatcher joins the aggregate as a member and
// passes calls on in member order. It stops at the first target that does not refuse, so a status
// of 5 from member 2 counts only because member 1 refused.
TEST_F(AggregateTest, PropertyOffersAreAskedInMemberOrderThroughOneDispatcher) {
    auto* p1 = AddNewMember<XPropertyMember>(aggregate, 1, &journal, kStatusRefused);
    AddNewMember<XPropertyMember>(aggregate, 2, &journal, 5);
    auto* property = Acquire<IVLProperty>(IID_IVLProperty);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(aggregate->MemberCount(), 3); // the dispatcher joined
    EXPECT_EQ(property->GetProperty(1, nullptr, nullptr, false), 5);
    EXPECT_EQ(journal.events, (Events{"get 1", "get 2"}));
    journal.events.clear();
    // Now member 1 accepts with 3, so member 2 must not be asked and the journal holds one entry.
    p1->status = 3;
    EXPECT_EQ(property->SetProperty(1, nullptr, nullptr), 3);
    EXPECT_EQ(journal.events, (Events{"set 1"}));
    property->Release();

    // A third offer is gathered into the same dispatcher, and the order stays that of the
    // members, also after the cache was emptied once more.
    p1->status = kStatusRefused;
    // This member joins after the dispatcher, which makes four: three offers and the dispatcher.
    auto* p3 = AddNewMember<XPropertyMember>(aggregate, 3, &journal, kStatusRefused);
    for (int round = 0; round < 2; ++round) {
        journal.events.clear();
        auto* again = Acquire<IVLProperty>(IID_IVLProperty);
        // The dispatcher stayed a member after its last release, so the same pointer comes back
        // instead of a second dispatcher.
        ASSERT_EQ(again, property);
        EXPECT_EQ(aggregate->MemberCount(), 4);
        EXPECT_EQ(again->GetProperty(1, nullptr, nullptr, false), 5);
        EXPECT_EQ(journal.events, (Events{"get 1", "get 2"}));
        // Member 3 would accept with 8 now, yet the answer stays 5 because member 2 comes before
        // it.
        p3->status = 8;
        EXPECT_EQ(again->GetProperty(1, nullptr, nullptr, false), 5);
        p3->status = kStatusRefused;
        again->Release();
        // Empties the cache so that the second round gathers the offers again; neither a further
        // dispatcher nor a doubled target may result.
        aggregate->ForgetInterface(nullptr, false);
    }
}

// With no target accepting, the dispatcher goes through both in order and answers the refusal
// itself.
TEST_F(AggregateTest, EveryRefusalOfTheTargetsIsARefusal) {
    AddNewMember<XPropertyMember>(aggregate, 1, &journal, kStatusRefused);
    AddNewMember<XPropertyMember>(aggregate, 2, &journal, kStatusRefused);
    auto* property = Acquire<IVLProperty>(IID_IVLProperty);
    EXPECT_EQ(property->GetProperty(1, nullptr, nullptr, false), kStatusRefused);
    EXPECT_EQ(journal.events, (Events{"get 1", "get 2"}));
    property->Release();
}

// Unlike property calls, notifications do not stop at the first target: each call goes to member 1
// and then member 2 before the next call starts.
TEST_F(AggregateTest, ViewNotificationsReachEveryListener) {
    AddNewMember<XViewListener>(aggregate, 1, &journal);
    AddNewMember<XViewListener>(aggregate, 2, &journal);
    auto* told = Acquire<Sorvex::IViewNotification>(Sorvex::IID_IViewNotification);
    ASSERT_NE(told, nullptr);
    told->VisibilityWillChange(false);
    told->SubViewNotification(4, nullptr);
    EXPECT_EQ(journal.events,
              (Events{"visible 1 off", "visible 2 off", "subview 1 4", "subview 2 4"}));
    told->Release();
}

// Two orders are checked at once. The negotiators hear of the detachment in member order, before
// any member is destroyed, and then the members go in reverse order.
TEST_F(AggregateTest, DestructionDetachesFinallyThenReleasesLastMemberFirst) {
    AddNewMember<XNegotiator>(aggregate, 1, &journal, nullptr);
    AddNewMember<XNegotiator>(aggregate, 2, &journal, nullptr);
    AddNewMember<XMemberB>(aggregate, 3, &journal);
    auto* b = Acquire<ITestB>(IID_ITestB);
    ASSERT_NE(b, nullptr);
    b->Release();
    EXPECT_EQ(Destroy(),
              (Events{"detach 1 final", "detach 2 final", "gone 3", "gone 2", "gone 1"}));
}

// A lambda that answers true asks for another pass. Member 2 does so each time, so the request
// runs up to the pass limit and then throws.
TEST_F(AggregateTest, MembersThatNeverAgreeEndTheNegotiation) {
    auto always = [](XNegotiator*, const TGUID&, int32_t, int32_t, IInterfaceCandidates*) {
        return true;
    };
    int32_t lastPass = -1;
    auto* counting = AddNewMember<XNegotiator>(
        aggregate, 1, &journal,
        [&lastPass](XNegotiator*, const TGUID&, int32_t pass, int32_t, IInterfaceCandidates*) {
            // Noted on each pass although this member asks for no more, so the last value shows
            // how far the negotiation went.
            lastPass = pass;
            return false;
        });
    AddNewMember<XNegotiator>(aggregate, 2, &journal, always);
    EXPECT_ERROR_STATUS(aggregate->AcquireInterface(IID_ITestA), Sorvex::kStatusEndlessNegotiation);
    EXPECT_EQ(lastPass, Sorvex::kMaxNegotiationPasses);
    EXPECT_ERROR_STATUS(aggregate->AcquireInterface(IID_ITestA), Sorvex::kStatusEndlessNegotiation);
    // Two requests ask this member twice, however many passes each one took. That also shows that
    // the failed result was not remembered.
    EXPECT_EQ(counting->Asks(IID_ITestA), 2);
}

TEST_F(AggregateTest, LastCandidateIsNeverRemoved) {
    // Starts as true so that the test also fails if the lambda never runs.
    bool removed = true;
    AddNewMember<XNegotiator>(
        aggregate, 1, &journal,
        [&removed](XNegotiator*, const TGUID&, int32_t, int32_t, IInterfaceCandidates* list) {
            removed = list->RemoveCurrent();
            return false;
        });
    auto* a = Acquire<ITestA>(IID_ITestA);
    EXPECT_FALSE(removed);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->WhoA(), 1);
    a->Release();
}

// Entries are numbered from 1, and 0 means that the member has none. Clearing entry 2 leaves its
// place in the list, so the new empty entry becomes number 3: the list counts 3 entries but a
// single real candidate, the offer of member 1, which wins.
TEST_F(AggregateTest, CandidateInsertedWithoutOwnOfferGoesToTheEnd) {
    AddNewMember<XMemberA>(aggregate, 1, &journal);
    AddNewMember<XMemberA>(aggregate, 2, &journal);
    int32_t inserted = 0, count = 0, current = 0, candidates = 0;
    AddNewMember<XNegotiator>(
        aggregate, 3, &journal,
        [&](XNegotiator* self, const TGUID&, int32_t pass, int32_t ownIndex,
            IInterfaceCandidates* list) {
            EXPECT_EQ(ownIndex, 0);
            // Keep the first offer alone: the second one is emptied.
            list->ClearAt(2);
            inserted = list->InsertCandidate(self->InnerUnknown(), nullptr, false, 0);
            count = list->Count();
            current = list->CurrentIndex();
            candidates = list->CandidateCount();
            return pass < 0;
        },
        false);
    auto* a = Acquire<ITestA>(IID_ITestA);
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(candidates, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->WhoA(), 1);
    a->Release();
}

// A member that takes the other offer in order to combine it with its own keeps the pointer
// without a count on the aggregate; these tests hand it straight back.
void GiveBack(XNegotiator* self, IVLUnknown* taken) {
    // Releasing the taken pointer takes a count off the aggregate, so one is added first. Without
    // it the aggregate would end one count short.
    self->Outer()->AddRef();
    taken->Release();
}

// Both members offer ITestA, which would be ambiguous. Member 2 finds its offer at entry 2, takes
// the one at entry 1 out of the list and so remains as the single candidate.
TEST_F(AggregateTest, TakingTheOtherOfferLeavesOneCandidate) {
    AddNewMember<XMemberA>(aggregate, 1, &journal);
    int32_t whoTaken = 0;
    // A marker that is never followed: it differs from null, so the null expected below can only
    // come from the second TakeOther.
    IVLUnknown* secondTry = reinterpret_cast<IVLUnknown*>(1);
    AddNewMember<XNegotiator>(aggregate, 2, &journal,
                              [&](XNegotiator* self, const TGUID&, int32_t, int32_t ownIndex,
                                  IInterfaceCandidates* list) {
                                  EXPECT_EQ(ownIndex, 2);
                                  IVLUnknown* taken = list->TakeOther(Sorvex::kOtherIsFirst);
                                  if (taken) {
                                      whoTaken = static_cast<ITestA*>(taken)->WhoA();
                                      EXPECT_EQ(list->Count(), 1);
                                      EXPECT_EQ(list->CandidateCount(), 1);
                                      EXPECT_EQ(list->CurrentIndex(), 0); // past the end
                                      secondTry = list->TakeOther(0);     // handled already
                                      GiveBack(self, taken);
                                  }
                                  return false;
                              });
    auto* a = Acquire<ITestA>(IID_ITestA);
    EXPECT_EQ(whoTaken, 1);
    EXPECT_EQ(secondTry, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->WhoA(), 2);
    a->Release();
}

// The negotiator is added without an offer, so it first makes an empty entry at 2. Replacing then
// fills in its own interface and takes member 1's offer out, and the request is answered by member
// 2.
TEST_F(AggregateTest, ReplacingWithTheOtherOfferPutsOwnOfferInItsPlace) {
    AddNewMember<XMemberA>(aggregate, 1, &journal);
    int32_t whoTaken = 0;
    AddNewMember<XNegotiator>(
        aggregate, 2, &journal,
        [&](XNegotiator* self, const TGUID&, int32_t, int32_t, IInterfaceCandidates* list) {
            // No offer of its own yet: an empty entry of its own becomes current.
            EXPECT_EQ(list->InsertCandidate(self->InnerUnknown(), nullptr, false, 0), 2);
            IVLUnknown* taken =
                list->ReplaceWithOther(static_cast<ITestA*>(self), false, Sorvex::kOtherIsFirst);
            if (taken) {
                whoTaken = static_cast<ITestA*>(taken)->WhoA();
                EXPECT_EQ(list->Count(), 1);
                EXPECT_EQ(list->CandidateCount(), 1);
                GiveBack(self, taken);
            }
            return false;
        },
        false);
    auto* a = Acquire<ITestA>(IID_ITestA);
    EXPECT_EQ(whoTaken, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->WhoA(), 2);
    a->Release();
}

// Each operation runs inside a negotiation whose list holds one entry, the negotiator's own offer.
// That makes 2 the first index past the end, and 0 is invalid because counting starts at 1.
TEST_F(AggregateTest, MisusedCandidateListFailsWithItsStatus) {
    using Op = std::function<void(XNegotiator*, IInterfaceCandidates*)>;
    const struct {
        const char* what;
        Op op;
        int32_t status;
    } cases[] = {
        {"index past the end", [](XNegotiator*, IInterfaceCandidates* l) { l->TagAt(2); },
         kStatusBadListIndex},
        {"index 0", [](XNegotiator*, IInterfaceCandidates* l) { l->InterfaceAt(0); },
         kStatusBadListIndex},
        {"kept entry",
         [](XNegotiator*, IInterfaceCandidates* l) {
             // The tag marks the current entry, which is entry 1, as one to keep, so removing it
             // is refused.
             l->SetCurrentTag(1);
             l->RemoveAt(1);
         },
         Sorvex::kStatusCandidateKept},
        {"take without own offer",
         [](XNegotiator*, IInterfaceCandidates* l) {
             // With its own entry emptied, the member has nothing to combine another offer with.
             l->ClearAt(1);
             l->TakeOther(0);
         },
         Sorvex::kStatusNoCurrentInterface},
        {"stranger",
         [](XNegotiator*, IInterfaceCandidates* l) {
             // The stranger belongs to no aggregate and gets a journal of its own, so its end does
             // not show up among the test's events.
             TJournal none;
             XMemberA* stranger = new XMemberA(nullptr, 9, &none);
             try {
                 l->InsertCandidate(stranger->InnerUnknown(), nullptr, false, 0);
             } catch (...) {
                 // The stranger must go before `none` leaves scope, as it reports to it; the error
                 // is then passed on so that the request fails with its status.
                 stranger->Release();
                 throw;
             }
         },
         kStatusMissing},
        {"replace with nothing",
         [](XNegotiator*, IInterfaceCandidates* l) { l->ReplaceWithOther(nullptr, false, 0); },
         kStatusMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* negotiator = AddNewMember<XNegotiator>(
            aggregate, 1, &journal,
            [&c](XNegotiator* self, const TGUID&, int32_t, int32_t, IInterfaceCandidates* list) {
                c.op(self, list);
                return false;
            });
        // The error thrown inside the lambda has to come out of AcquireInterface with its status
        // unchanged.
        EXPECT_ERROR_STATUS(aggregate->AcquireInterface(IID_ITestA), c.status);
        // Takes the negotiator out before the next case; otherwise that case would start with two
        // offers and would also run this operation again.
        aggregate->RemoveMember(negotiator->InnerUnknown());
        EXPECT_EQ(aggregate->RefCount(), 1);
    }
}

TEST_F(AggregateTest, MemberIteratorWalksTheMembersThatOfferTheFilter) {
    // A member asked for the root answers the first interface of its list.
    std::map<IVLUnknown*, int32_t> idOf;
    // The map is keyed by the pointer a member gives as its root. The cast goes through the first
    // interface because other bases of the same object may lie at other addresses.
    idOf[static_cast<ITestA*>(AddNewMember<XMemberA>(aggregate, 1, &journal))] = 1;
    idOf[static_cast<ITestB*>(AddNewMember<XMemberB>(aggregate, 2, &journal))] = 2;
    idOf[static_cast<ITestA*>(AddNewMember<XMemberA>(aggregate, 3, &journal))] = 3;
    // When no member offers the filter there is no iterator at all, rather than an empty one.
    EXPECT_EQ(aggregate->NewMemberIterator(IID_ISorvexIterateUnknown, IID_ITestUnoffered), nullptr);
    const struct {
        const TGUID* filter;
        std::vector<int32_t> ids;
    } cases[] = {
        {&IID_IVLUnknown, {1, 2, 3}},
        {&IID_ITestA, {1, 3}},
        {&IID_ITestB, {2}},
    };
    for (const auto& c : cases) {
        auto* iterator = static_cast<ISorvexIterateUnknown*>(
            aggregate->NewMemberIterator(IID_ISorvexIterateUnknown, *c.filter));
        ASSERT_NE(iterator, nullptr);
        // The second round repeats the walk after Reset, which has to put the iterator back before
        // the first member.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(iterator->AcquireCurrent(IID_IVLUnknown), nullptr); // before the first
            std::vector<int32_t> seen;
            while (iterator->Next()) {
                IVLUnknown* unknown = iterator->AcquireCurrent(IID_IVLUnknown);
                ASSERT_NE(unknown, nullptr);
                // An unknown pointer is noted as -1, so it spoils the comparison below; looking it
                // up directly would add it to the map with id 0.
                seen.push_back(idOf.count(unknown) ? idOf[unknown] : -1);
                unknown->Release();
            }
            // Once at the end, a further Next stays there and there is no current member.
            EXPECT_FALSE(iterator->Next());
            EXPECT_EQ(iterator->AcquireCurrent(IID_IVLUnknown), nullptr);
            EXPECT_EQ(seen, c.ids);
            iterator->Reset();
        }
        iterator->Release();
    }
}

TEST_F(AggregateTest, RemovedMemberGoesAndIsNoLongerAsked) {
    auto* a = AddNewMember<XMemberA>(aggregate, 1, &journal);
    AddNewMember<XMemberB>(aggregate, 2, &journal);
    // This request puts an answer in the cache before the member is removed.
    auto* b = Acquire<ITestB>(IID_ITestB);
    ASSERT_NE(b, nullptr);
    b->Release();
    journal.events.clear();
    // Removal lets go of the member at once, as its only holder was the aggregate, and a later
    // request must not find it any more.
    aggregate->RemoveMember(a->InnerUnknown());
    EXPECT_EQ(journal.events, (Events{"gone 1"}));
    EXPECT_EQ(aggregate->MemberCount(), 1);
    EXPECT_EQ(aggregate->AcquireInterface(IID_ITestA), nullptr);
    // Removing what is not a member only empties the cache.
    TJournal none;
    // Made without an outer object, so the test holds its count. RemoveMember must leave that
    // count alone, and the test releases it at the end.
    auto* stranger = new XMemberA(nullptr, 5, &none);
    aggregate->RemoveMember(stranger->InnerUnknown());
    EXPECT_EQ(aggregate->MemberCount(), 1);
    stranger->Release();
}

TEST_F(AggregateTest, FirstMemberTakesPartOnceItsAggregateeIsFetched) {
    // The first member of a view's aggregate: its earlier references count on the aggregate.
    aggregate->Release();
    int32_t passes = 0;
    auto* first = new XNegotiator(
        nullptr, 1, &journal,
        [&passes](XNegotiator*, const TGUID&, int32_t, int32_t, IInterfaceCandidates*) {
            ++passes;
            return false;
        });
    // Brings the member's own count to 2: one from its creation and this one.
    first->OwnAddRef(); // someone else holds it too
    Sorvex::IAggregate* where = nullptr;
    aggregate = new XAggregate(first->InnerUnknown(), &where);
    // The outer object can only be set now, since the aggregate was built from the member.
    first->AttachTo(aggregate->Unknown());
    EXPECT_EQ(where, static_cast<Sorvex::IAggregate*>(aggregate));
    // The new aggregate's own count and the two earlier references to the member make 3. The
    // member itself keeps a single count, held by the aggregate.
    EXPECT_EQ(aggregate->RefCount(), 3);
    EXPECT_EQ(first->OwnCount(), 1);
    EXPECT_EQ(first->Asks(Sorvex::IID_IAggregatee), 0); // fetched at the first miss
    auto* a = Acquire<ITestA>(IID_ITestA);
    EXPECT_EQ(first->Asks(Sorvex::IID_IAggregatee), 1);
    EXPECT_EQ(passes, 1);
    a->Release();
    // Removing the first member leaves no member whose part is fetched twice.
    auto* second = AddNewMember<XNegotiator>(aggregate, 2, &journal, nullptr);
    // These two releases give back the earlier references. They now count on the aggregate, which
    // goes from 3 to 1 while the member lives on.
    first->Release();
    first->Release();
    journal.events.clear();
    aggregate->RemoveMember(first->InnerUnknown());
    // Both members hear of the detachment before the removed one is destroyed. The word is "later"
    // instead of "final" because the aggregate itself goes on.
    EXPECT_EQ(journal.events, (Events{"detach 1 later", "detach 2 later", "gone 1"}));
    // With the first member gone, the second's offer stands alone and is answered without any
    // conflict.
    a = Acquire<ITestA>(IID_ITestA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->WhoA(), 2);
    EXPECT_EQ(second->Asks(Sorvex::IID_IAggregatee), 1);
    a->Release();
}

} // namespace
