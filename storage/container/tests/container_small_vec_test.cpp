// The object model's one-inside lists, and the property record kept in its object's own room.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_test_support.h"

#include <random>

namespace cmtest {
namespace {

// Random edits are made to a one-inside list and to a std::vector of plain numbers side by side,
// and the two must agree throughout. Each number stands for a whole segment: `Seg` builds the
// segment from it, and `Offsets` turns a list back into numbers while checking that no segment was
// damaged. The run is made once with blocks from a pool and once with blocks from the session. A
// second test goes through the public calls instead, removing and entering an object's properties
// and checking values and order before and after a reopen.
class ContainerSmallVec : public ContainerTest {};

// The length follows from the offset (5 gives 5 and 16), so a segment copied only in part, or
// mixed with another, no longer fits its own rule.
cm::Segment Seg(CMSize n) {
    cm::Segment s;
    s.offset = n;
    s.length = n * 3 + 1;
    return s;
}

std::vector<CMSize> Offsets(const cm::OneVec<cm::Segment>& v) {
    std::vector<CMSize> out;
    for (const cm::Segment& s : v) {
        EXPECT_EQ(s.length, s.offset * 3 + 1);
        out.push_back(s.offset);
    }
    return out;
}

TEST_F(ContainerSmallVec, RandomEditsMatchAVector) {
    // Every edit, in the list's own room and in outside blocks of a pool and of the session,
    // including ranges inserted from the list itself and rooms given back.
    const uint64_t live = LiveAllocatedBytes();
    cm::ObjectIndex* index = cm::NewObjectIndex(session);
    for (const bool pooled : {true, false}) {
        SCOPED_TRACE(pooled ? "pool" : "session");
        // Seeded anew for each pass, and the choices depend only on the model's size, so pool and
        // session see exactly the same edits.
        std::mt19937 random(11);
        cm::ListAlloc<cm::Segment> alloc =
            pooled ? cm::ListAlloc<cm::Segment>(index->pool) : cm::ListAlloc<cm::Segment>(session);
        auto* list = new cm::OneVec<cm::Segment>(alloc);
        std::vector<CMSize> model;
        CMSize next = 1;
        for (int step = 0; step < 20000; ++step) {
            const size_t n = model.size();
            switch (random() % 9) {
            case 0:
            case 1:
                list->push_back(Seg(next));
                model.push_back(next++);
                break;
            case 2: {
                // Taken modulo n + 1, so the position can also be the end, and an empty list works
                // too.
                const size_t at = random() % (n + 1);
                list->insert(list->begin() + at, Seg(next));
                model.insert(model.begin() + ptrdiff_t(at), next++);
                break;
            }
            case 3: {
                // A range from outside.
                cm::Segment more[3] = {Seg(next), Seg(next + 1), Seg(next + 2)};
                // The count runs from 0 to 3, so empty ranges are tried as well. `next` moves on
                // by 3 whatever the count, which keeps numbers from being handed out twice.
                const size_t count = random() % 4, at = random() % (n + 1);
                list->insert(list->begin() + at, more, more + count);
                for (size_t k = 0; k < count; ++k)
                    model.insert(model.begin() + ptrdiff_t(at + k), next + k);
                next += 3;
                break;
            }
            case 4: {
                // A range of the list itself.
                if (n == 0) break;
                // Kept inside the list: with n = 5 and from = 4 only one element is left, so the
                // count is 1.
                const size_t from = random() % n,
                             count = 1 + random() % std::min<size_t>(n - from, 3);
                const size_t at = random() % (n + 1);
                // The source lies in the list that is growing, so the insert must still read the
                // right elements when it shifts them or moves to a larger block.
                list->insert(list->begin() + at, list->begin() + from,
                             list->begin() + from + count);
                // std::vector does not allow inserting a range of itself, so the model goes
                // through a copy.
                const std::vector<CMSize> copy(model.begin() + ptrdiff_t(from),
                                               model.begin() + ptrdiff_t(from + count));
                model.insert(model.begin() + ptrdiff_t(at), copy.begin(), copy.end());
                break;
            }
            case 5:
                if (n == 0) break;
                {
                    const size_t at = random() % n;
                    list->erase(list->begin() + at);
                    model.erase(model.begin() + ptrdiff_t(at));
                }
                break;
            case 6:
                if (n == 0) break;
                list->pop_back();
                model.pop_back();
                break;
            case 7:
                list->shrink_to_fit();
                EXPECT_GE(list->capacity(), list->size());
                break;
            default:
                if (random() % 16 == 0) {
                    list->clear();
                    model.clear();
                } else {
                    // Reserving changes only the room, so the model is left alone and the
                    // comparison below must still hold.
                    list->reserve(n + random() % 8);
                }
                break;
            }
            ASSERT_EQ(list->size(), model.size());
            // Full comparisons are costly, so they are made every 64 steps, and at every step
            // while the list is very short, where it passes between its inside room and an outside
            // block.
            if (step % 64 == 0 || model.size() < 4) {
                ASSERT_EQ(Offsets(*list), model);
            }
            // The edits add more than they remove; emptying the list past 200 keeps the run quick
            // and brings it back through the short sizes.
            if (model.size() > 200) {
                list->clear();
                model.clear();
            }
        }
        EXPECT_EQ(Offsets(*list), model);
        // The list has to go before the index below, whose pool its blocks may come from.
        delete list;
    }
    cm::FreeObjectIndex(index);
    EXPECT_EQ(LiveAllocatedBytes(), live) << "every block is given back";
}

TEST_F(ContainerSmallVec, AnObjectsFirstPropertyRecordIsTakenAgainAfterItGoes) {
    // The first property entered lies in its object's own room; removing it while others stay
    // and entering more keeps every value, in the object and after a reopen.
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    CMObject a = CMCreateObject(c);
    // Kept because the object pointer does not outlive its container; the ID finds the object
    // again after the reopen.
    const CMObjID id = CMObjectID(a);
    PutValue(c, a, "P", "T", "p");
    PutValue(c, a, "Q", "T", "q");
    PutValue(c, a, "R", "T", "r");
    // "P" was entered first, so this removes the record in the object's own room while "Q" and "R"
    // stay. "S" is the next one entered, and "P" then comes back as a new property behind it.
    CMRemoveObjectProperty(a, CMDeclareProperty(c, "P"));
    PutValue(c, a, "S", "T", "s");
    PutValue(c, a, "P", "T", "new p");
    CMRemoveObjectProperty(a, CMDeclareProperty(c, "Q"));
    EXPECT_TRUE(TakeErrors().empty());
    auto check = [&](CMContainer in, CMObject o) {
        EXPECT_EQ(GetValue(in, o, "P", "T"), "new p");
        EXPECT_EQ(GetValue(in, o, "Q", "T"), "<none>");
        EXPECT_EQ(GetValue(in, o, "R", "T"), "r");
        EXPECT_EQ(GetValue(in, o, "S", "T"), "s");
        EXPECT_EQ(CMNumberOfProperties(o, nullptr), 3u);
        // Properties walk in the order they were entered.
        std::vector<CMProperty> order;
        for (CMProperty p = CMNextPropertyOfObject(o, nullptr); p; p = CMNextPropertyOfObject(o, p))
            order.push_back(p);
        // "P" comes last although it was entered first: removing it gave up its place, and
        // entering it again put it at the end.
        EXPECT_EQ(order,
                  (std::vector<CMProperty>{CMDeclareProperty(in, "R"), CMDeclareProperty(in, "S"),
                                           CMDeclareProperty(in, "P")}));
    };
    check(c, a);
    CMFinishContainer(c);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMObject ra = CMObjectWithID(r, id);
    ASSERT_NE(ra, nullptr);
    check(r, ra);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

} // namespace
} // namespace cmtest
