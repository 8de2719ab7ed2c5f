// The object index's map: a sorted vector with an append path and erased places kept; and its
// rows of the properties and the types.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_test_support.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>

namespace cmtest {
namespace {

class ContainerObjectMap : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        index = cm::NewObjectIndex(session);
    }
    void TearDown() override {
        cm::FreeObjectIndex(index);
        ContainerTest::TearDown();
    }
    // Distinct stand-ins for object records; never dereferenced.
    CMObjectRec* Rec(size_t i) { return reinterpret_cast<CMObjectRec*>(&slots[i % kSlots]); }
    // The map's walk as (identifier, object) pairs.
    std::vector<std::pair<CMObjID, CMObjectRec*>> Walk() const {
        std::vector<std::pair<CMObjID, CMObjectRec*>> out;
        for (auto& [id, o] : index->objects)
            out.emplace_back(id, o);
        return out;
    }

    static constexpr size_t kSlots = 4096;
    cm::ObjectIndex* index = nullptr;
    uint64_t slots[kSlots] = {};
};

TEST_F(ContainerObjectMap, RandomEditsMatchAnOrderedMap) {
    std::mt19937 random(7);
    std::map<CMObjID, CMObjectRec*> model;
    cm::ObjectMap& map = index->objects;
    for (int step = 0; step < 60000; ++step) {
        // Mostly rising identifiers, as files and new objects bring them, with insertions in
        // the middle and erasures mixed in: a few thousand identifiers, so blocks are split
        // and squeezed over and over.
        const int what = int(random() % 10);
        const CMObjID id =
            what < 5 ? CMObjID(model.empty() ? 1 : model.rbegin()->first + 1 + random() % 3)
                     : CMObjID(1 + random() % 3000);
        if (what < 7) {
            CMObjectRec* o = Rec(random());
            const bool added = model.emplace(id, o).second;
            ASSERT_EQ(map.insert(id, o), added) << id;
        } else {
            model.erase(id);
            map.erase(id);
        }
        ASSERT_EQ(map.size(), model.size());
        const CMObjID probe = CMObjID(random() % 3200);
        auto m = model.find(probe);
        ASSERT_EQ(map.Object(probe), m == model.end() ? nullptr : m->second) << probe;
        ASSERT_EQ(map.find(probe) == map.end(), m == model.end());
        auto lm = model.lower_bound(probe);
        auto lo = map.lower_bound(probe);
        ASSERT_EQ(lo == map.end(), lm == model.end());
        if (lm != model.end()) {
            ASSERT_EQ(lo->first, lm->first);
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(Walk(),
                      (std::vector<std::pair<CMObjID, CMObjectRec*>>(model.begin(), model.end())));
        }
    }
}

// Look-ups that follow the identifiers upwards (as a walk over a list of items asks them) take
// the place found last as a guess: between the look-ups, entries are inserted before the place
// found (splitting its block, moving it), erased, squeezed out and given back, and every answer
// still is the model's.
TEST_F(ContainerObjectMap, LookUpsThatFollowTheIdentifiersStayRightWhateverMovedTheEntries) {
    std::mt19937 random(11);
    std::map<CMObjID, CMObjectRec*> model;
    cm::ObjectMap& map = index->objects;
    for (CMObjID id = 3; id <= 6000; id += 3) {
        ASSERT_TRUE(map.insert(id, Rec(id)));
        model[id] = Rec(id);
    }
    for (int pass = 0; pass < 6; ++pass) {
        // Upwards by ones (most look-ups miss the entry after the one found), by the map's own
        // step (each the entry after), and downwards (the guess never matches).
        const CMObjID step = pass % 3 == 0 ? 1 : 3;
        const bool down = pass % 3 == 2;
        for (CMObjID k = 0; k <= 6010; k += step) {
            const CMObjID probe = down ? 6010 - k : k;
            auto m = model.find(probe);
            ASSERT_EQ(map.Object(probe), m == model.end() ? nullptr : m->second)
                << "pass " << pass << " id " << probe;
            if (random() % 8 != 0) continue;
            // An edit near the place just found, or anywhere.
            const CMObjID near = random() % 2 ? probe : CMObjID(1 + random() % 6000);
            const CMObjID id = near + CMObjID(random() % 5) - 2;
            if (id == 0) continue;
            if (random() % 3) {
                CMObjectRec* o = Rec(random());
                const bool added = model.emplace(id, o).second;
                ASSERT_EQ(map.insert(id, o), added) << id;
            } else {
                model.erase(id);
                map.erase(id);
            }
        }
    }
    EXPECT_EQ(Walk(), (std::vector<std::pair<CMObjID, CMObjectRec*>>(model.begin(), model.end())));
}

TEST_F(ContainerObjectMap, AnErasedIdentifierTakesItsPlaceBackWithoutAllocating) {
    cm::ObjectMap& map = index->objects;
    for (CMObjID id = 1; id <= 100; ++id)
        ASSERT_TRUE(map.insert(id, Rec(id)));
    map.erase(1);
    EXPECT_EQ(map.Object(1), nullptr);
    EXPECT_EQ(map.begin()->first, 2u);
    EXPECT_EQ(map.HighestEntered(), 100u);
    // The place kept: entering the identifier again (as a layer's table object replaces its
    // target's) allocates nothing, even when the session has no memory left.
    SetAllocationLimit(1);
    EXPECT_TRUE(map.insert(1, Rec(7)));
    SetAllocationLimit(0);
    EXPECT_EQ(map.Object(1), Rec(7));
    EXPECT_FALSE(map.insert(1, Rec(8)));
    EXPECT_EQ(map.size(), 100u);
}

TEST_F(ContainerObjectMap, AWalkSurvivesErasuresAndGrowth) {
    cm::ObjectMap& map = index->objects;
    for (CMObjID id = 10; id <= 1000; id += 10)
        ASSERT_TRUE(map.insert(id, Rec(id)));
    std::vector<CMObjID> seen;
    CMObjID next = 2000;
    for (auto it = map.begin(); it != map.end(); ++it) {
        seen.push_back(it->first);
        map.erase(it->first);      // the entry being visited
        map.erase(it->first + 10); // and the one after it
        if (next < 2100) {         // appends make the vector grow
            map.insert(next, Rec(next));
            ++next;
        }
    }
    // Every other of the first entries, then the appended ones as the walk reached them.
    ASSERT_GE(seen.size(), 50u);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], CMObjID(10 + 20 * i));
    EXPECT_EQ(seen[50], 2000u);
}

// Insertions in the middle fill full blocks by squeezing out erased entries, or split them;
// a block of erased entries only still answers correctly.
TEST_F(ContainerObjectMap, InsertionsInTheMiddleSqueezeAndSplitBlocks) {
    cm::ObjectMap& map = index->objects;
    for (CMObjID id = 2; id <= 4000; id += 2)
        ASSERT_TRUE(map.insert(id, Rec(id)));
    for (CMObjID id = 2; id <= 1800; id += 2)
        map.erase(id);
    std::map<CMObjID, CMObjectRec*> model;
    for (CMObjID id = 1802; id <= 4000; id += 2)
        model[id] = Rec(id);
    // Odd identifiers between every pair: each full block is split, some squeezed first.
    for (CMObjID id = 1; id <= 4001; id += 2) {
        ASSERT_TRUE(map.insert(id, Rec(id))) << id;
        model[id] = Rec(id);
    }
    EXPECT_EQ(map.size(), model.size());
    EXPECT_EQ(Walk(), (std::vector<std::pair<CMObjID, CMObjectRec*>>(model.begin(), model.end())));
    for (CMObjID id = 0; id <= 4002; ++id) {
        auto m = model.find(id);
        ASSERT_EQ(map.Object(id), m == model.end() ? nullptr : m->second) << id;
    }
    EXPECT_EQ(map.HighestEntered(), 4001u);
}

// Squeezing a full block may move its start past an identifier, which then belongs at the end
// of the block before, itself full: that block is split instead of being overfilled.
TEST_F(ContainerObjectMap, AnIdentifierFreedByASqueezeGoesToTheBlockBefore) {
    cm::ObjectMap& map = index->objects;
    std::map<CMObjID, CMObjectRec*> model;
    for (CMObjID id = 2; id <= 2040; id += 2) { // four full blocks and a few more entries
        ASSERT_TRUE(map.insert(id, Rec(id)));
        model[id] = Rec(id);
    }
    for (CMObjID id = 512; id <= 600; id += 2) { // the start of the second block
        map.erase(id);
        model.erase(id);
    }
    ASSERT_TRUE(map.insert(601, Rec(601)));
    model[601] = Rec(601);
    ASSERT_TRUE(map.insert(511, Rec(511)));
    model[511] = Rec(511);
    EXPECT_EQ(Walk(), (std::vector<std::pair<CMObjID, CMObjectRec*>>(model.begin(), model.end())));
    for (CMObjID id = 0; id <= 2042; ++id) {
        auto m = model.find(id);
        ASSERT_EQ(map.Object(id), m == model.end() ? nullptr : m->second) << id;
    }
}

// The properties' row, removed from in orders a layer's delete list may bring (oldest first,
// newest first, from the middle out, at random): every walk both ways still gives the others in
// their order, and each removal looks at a handful of places however long the row is (a look
// from the start for each, as a plain search does, would cost the row's length).
TEST_F(ContainerObjectMap, TheKindRowGivesTheRestInOrderAndEachRemovalCostsAlikeInAnyOrder) {
    constexpr size_t kCount = 20000;
    std::vector<uint64_t> stand(kCount + 1); // distinct stand-ins for records, never dereferenced
    auto rec = [&](size_t i) { return reinterpret_cast<CMObjectRec*>(&stand[i]); };
    std::vector<size_t> middleOut, random(kCount);
    for (size_t i = 0; i < kCount / 2; ++i) {
        middleOut.push_back(kCount / 2 + i);
        middleOut.push_back(kCount / 2 - 1 - i);
    }
    for (size_t i = 0; i < kCount; ++i)
        random[i] = i;
    std::shuffle(random.begin(), random.end(), std::mt19937(5));
    const std::vector<std::pair<const char*, std::function<size_t(size_t)>>> orders = {
        {"oldest first", [](size_t i) { return i; }},
        {"newest first", [](size_t i) { return kCount - 1 - i; }},
        {"middle out", [&](size_t i) { return middleOut[i]; }},
        {"at random", [&](size_t i) { return random[i]; }},
    };
    for (const auto& [name, nth] : orders) {
        SCOPED_TRACE(name);
        cm::ObjectIndex* own = cm::NewObjectIndex(session);
        cm::KindRow& row = own->properties;
        std::vector<bool> listed(kCount, true);
        for (size_t i = 0; i < kCount; ++i) {
            row.Reserve();
            row.Append(rec(i));
        }
        auto check = [&] {
            std::vector<CMObjectRec*> model, forward, backward;
            for (size_t i = 0; i < kCount; ++i)
                if (listed[i]) model.push_back(rec(i));
            for (CMObjectRec* o = row.First(); o; o = row.Step(o, true))
                forward.push_back(o);
            for (CMObjectRec* o = row.Last(); o; o = row.Step(o, false))
                backward.push_back(o);
            std::reverse(backward.begin(), backward.end());
            ASSERT_EQ(forward, model);
            ASSERT_EQ(backward, model);
        };
        size_t removalLooks = 0;
        for (size_t i = 0; i < kCount; ++i) {
            CMObjectRec* gone = rec(nth(i));
            listed[nth(i)] = false;
            const size_t before = row.Looks();
            row.Remove(gone);
            row.Remove(gone); // no longer listed: nothing
            removalLooks += row.Looks() - before;
            if (i % (kCount / 4) == kCount / 8) check();
            // A walk's step from one the row never held gives nothing.
            if (i == kCount / 2) {
                EXPECT_EQ(row.Step(rec(kCount), true), nullptr);
            }
        }
        EXPECT_LT(removalLooks, 16 * kCount);
        EXPECT_EQ(row.First(), nullptr);
        EXPECT_EQ(row.Last(), nullptr);
        // Emptied, the row takes new ones again.
        row.Reserve();
        row.Append(rec(3));
        EXPECT_EQ(row.First(), rec(3));
        EXPECT_EQ(row.Last(), rec(3));
        cm::FreeObjectIndex(own);
    }
}

// The room at the map's end, which the table's reader fills with a run of rising identifiers,
// from maps of every shape: an empty one, a last block partly full and one full (room then in
// a new block). The entries written there count once appended; a new block given nothing goes
// again, leaving the map answering as before and taking entries as ever.
TEST_F(ContainerObjectMap, TheRoomAtTheEndTakesARunAndANewBlockGivenNothingGoes) {
    size_t perBlock = 0;
    {
        cm::ObjectIndex* empty = cm::NewObjectIndex(session);
        empty->objects.RoomAtEnd(&perBlock); // an empty map's room: a whole block
        empty->objects.Appended(0);
        EXPECT_TRUE(empty->objects.empty());
        EXPECT_EQ(empty->objects.HighestEntered(), 0u);
        cm::FreeObjectIndex(empty);
    }
    ASSERT_GT(perBlock, 2u);
    const struct {
        size_t before, appended;
    } rows[] = {
        {0, 0},
        {0, 1},
        {1, 0},
        {1, 2},
        {perBlock - 1, 1},
        {perBlock, 0},
        {perBlock, 3},
        {2 * perBlock, 0},
        {2 * perBlock + 5, perBlock - 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.before << " entered, " << row.appended << " appended");
        cm::ObjectIndex* own = cm::NewObjectIndex(session);
        cm::ObjectMap& map = own->objects;
        std::map<CMObjID, CMObjectRec*> model;
        CMObjID id = 10; // 1 is taken last, below every other
        for (size_t i = 0; i < row.before; ++i) {
            id += 2;
            ASSERT_TRUE(map.insert(id, Rec(id)));
            model[id] = Rec(id);
        }
        size_t room = 0;
        cm::ObjectMap::Entry* at = map.RoomAtEnd(&room);
        EXPECT_EQ(room, row.before % perBlock == 0 ? perBlock : perBlock - row.before % perBlock);
        ASSERT_LE(row.appended, room);
        for (size_t i = 0; i < row.appended; ++i) {
            id += 2;
            *at++ = {id, Rec(id)};
            model[id] = Rec(id);
        }
        map.Appended(row.appended);
        std::vector<std::pair<CMObjID, CMObjectRec*>> walk, expected(model.begin(), model.end());
        for (auto& [key, o] : map)
            walk.emplace_back(key, o);
        EXPECT_EQ(walk, expected);
        EXPECT_EQ(map.size(), model.size());
        EXPECT_EQ(map.HighestEntered(), model.empty() ? 0 : id);
        for (auto& [key, o] : model) {
            EXPECT_EQ(map.Object(key), o) << key;
            EXPECT_EQ(map.Object(key - 1), nullptr) << key - 1;
        }
        EXPECT_EQ(map.Object(id + 1), nullptr);
        // Entries go on after the run and among it.
        EXPECT_TRUE(map.insert(id + 1, Rec(id + 1)));
        EXPECT_TRUE(map.insert(1, Rec(1)));
        EXPECT_EQ(map.HighestEntered(), id + 1);
        EXPECT_EQ(map.Object(id + 1), Rec(id + 1));
        EXPECT_EQ(map.Object(1), Rec(1));
        EXPECT_EQ(map.size(), model.size() + 2);
        cm::FreeObjectIndex(own);
    }
}

// The same for the list of all objects: the places after its last, numbered on from it, in
// the last block while it has room and in a new one once it is full.
TEST_F(ContainerObjectMap, TheListOfAllObjectsTakesARunAtItsEndNumberedOn) {
    const size_t perBlock = 4096 / sizeof(CMObjectRec*);
    const struct {
        size_t before, appended;
    } rows[] = {
        {0, 0},
        {0, 1},
        {1, 0},
        {1, 2},
        {perBlock - 1, 1},
        {perBlock, 0},
        {perBlock, perBlock},
        {2 * perBlock + 5, perBlock - 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.before << " listed, " << row.appended << " appended");
        cm::ObjectIndex* own = cm::NewObjectIndex(session);
        cm::EntryRow& list = own->all;
        std::vector<CMObjectRec*> model;
        for (size_t i = 0; i < row.before; ++i) {
            list.Reserve();
            ASSERT_EQ(list.Append(Rec(i)), i + 1);
            model.push_back(Rec(i));
        }
        size_t room = 0;
        CMObjectRec** at = list.RoomAtEnd(&room);
        EXPECT_EQ(room, row.before % perBlock == 0 ? perBlock : perBlock - row.before % perBlock);
        EXPECT_EQ(list.NextNumber(), row.before + 1);
        ASSERT_LE(row.appended, room);
        for (size_t i = 0; i < row.appended; ++i) {
            *at++ = Rec(row.before + i);
            model.push_back(Rec(row.before + i));
        }
        list.Appended(row.appended);
        EXPECT_EQ(list.NextNumber(), model.size() + 1);
        std::vector<CMObjectRec*> forward, backward;
        size_t place = 0;
        while (CMObjectRec* o = list.From(&place))
            forward.push_back(o);
        for (uint32_t n = uint32_t(model.size()) + 1; CMObjectRec* o = list.Before(n); --n)
            backward.push_back(o);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, model);
        EXPECT_EQ(backward, model);
        EXPECT_EQ(list.Last(), model.empty() ? nullptr : model.back());
        // One more goes after the run, numbered on.
        list.Reserve();
        EXPECT_EQ(list.Append(Rec(kSlots - 1)), model.size() + 1);
        EXPECT_EQ(list.Last(), Rec(kSlots - 1));
        cm::FreeObjectIndex(own);
    }
}

} // namespace
} // namespace cmtest
