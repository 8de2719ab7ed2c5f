// Value data: immediates, segments, overwrite rules, free space and the 4 GB limit.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_toc_builder.h"

#include <random>

namespace cmtest {
namespace {

struct ContainerValueData : ContainerTest {
    // Edits a container at random for `steps` steps (objects made with names of their own and
    // second values, values edited in pieces, objects removed), committing every 90 steps and
    // calling `committed` behind each commit.
    template <class F>
    void EditAtRandom(CMContainer c, std::mt19937& rng, uint32_t seed, int steps, F&& committed) {
        std::vector<CMObject> objects;
        std::vector<CMValue> values;
        std::vector<std::string> model;
        for (int step = 0; step < steps; ++step) {
            if (objects.empty() || rng() % 5 == 0) {
                objects.push_back(CMCreateObject(c));
                model.emplace_back();
                // Names of their own for some, and a second value on some objects.
                const std::string property = "P" + std::to_string(rng() % (seed * 3));
                values.push_back(PutValue(c, objects.back(), property.c_str(), "T", ""));
                if (rng() % 4 == 0)
                    CMReleaseValue(
                        PutValue(c, objects.back(), "Q", "T", std::string(rng() % 40, 'q')));
            }
            const size_t k = rng() % objects.size();
            if (rng() % 9 == 0) {
                CMReleaseValue(values[k]);
                CMRemoveObject(objects[k]);
                objects.erase(objects.begin() + ptrdiff_t(k));
                values.erase(values.begin() + ptrdiff_t(k));
                model.erase(model.begin() + ptrdiff_t(k));
            } else {
                RandomEdit(rng, values[k], model[k], 300, 200);
            }
            if (step % 90 == 89) {
                CMCommitContainer(c, 0);
                committed();
            }
        }
        for (CMValue v : values)
            CMReleaseValue(v);
    }
};

size_t Segments(CMValue v) {
    return v->segments.size();
}
bool IsImmediate(CMValue v) {
    return v->segments.size() == 1 && (v->segments[0].flags & cm::kSegImmediate);
}
// A new object with a value of random bytes in property "P", type "T", recorded in the model.
CMObjID PutRandomValue(CMContainer c, std::mt19937& rng, size_t size,
                       std::vector<std::string>& model) {
    std::string data(size, '\0');
    for (char& ch : data)
        ch = char(rng());
    CMObject o = CMCreateObject(c);
    CMValue v = CMNewValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    CMWriteValueData(v, data.data(), 0, CMSize(data.size()));
    CMReleaseValue(v);
    model.push_back(data);
    return CMObjectID(o);
}

std::string Read(CMValue v) {
    std::string s(CMGetValueSize(v), '\0');
    EXPECT_EQ(CMReadValueData(v, s.data(), 0, CMSize(s.size())), s.size());
    return s;
}

TEST_F(ContainerValueData, ImmediateGrowsIntoOneSegment) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "abc");
    EXPECT_TRUE(IsImmediate(v));
    CMWriteValueData(v, "d", 3, 1);
    EXPECT_TRUE(IsImmediate(v));
    EXPECT_EQ(CMGetValueSize(v), 4u);
    size_t end = f.bytes.size();
    CMWriteValueData(v, "e", 4, 1);
    ASSERT_EQ(Segments(v), 1u);
    EXPECT_FALSE(IsImmediate(v));
    EXPECT_EQ(v->segments[0].offset, end);
    EXPECT_EQ(v->segments[0].length, 5u);
    EXPECT_EQ(Read(v), "abcde");
    CMFinishContainer(c);
}

TEST_F(ContainerValueData, EmptyValuesAreStoredSoThatTheContainerOpensAgain) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = CMCreateObject(c);
    CMValue written = PutValue(c, o, "Written", "T", "");
    CMWriteValueData(written, "", 0, 0); // a write of no bytes
    PutValue(c, o, "Never", "T", "");    // no data at all when the container closes
    const CMObjID id = CMObjectID(o);
    CMFinishContainer(c);
    TakeErrors();
    // Both are stored as empty immediate segments, which every reader of the format opens,
    // never as a segment at offset 0xFFFFFFFF.
    int empties = 0;
    for (const ParsedSegment& s : ParseFirstToc(f.bytes)) {
        EXPECT_FALSE(s.code == 5 && s.a == 0xFFFFFFFFu) << s.object << " " << s.property;
        if (s.object == id && s.code == 9) ++empties;
    }
    EXPECT_EQ(empties, 2);
    CMContainer again = Open(f);
    ASSERT_NE(again, nullptr) << "errors: " << ::testing::PrintToString(TakeErrors());
    CMObject read = CMNextObjectHaving(again, nullptr, CMDeclareProperty(again, "Written"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(GetValue(again, read, "Written", "T"), "");
    EXPECT_EQ(GetValue(again, read, "Never", "T"), "");
    CMFinishContainer(again);
}

TEST_F(ContainerValueData, AppendingToTheLastWrittenValueCostsNoSegment) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "start of data");
    for (int i = 0; i < 100; ++i)
        CMWriteValueData(v, "0123456789", CMGetValueSize(v), 10);
    EXPECT_EQ(Segments(v), 1u);
    EXPECT_EQ(CMGetValueSize(v), 13u + 1000u);
    // Another value written in between: the next append needs a new segment.
    PutValue(c, CMCreateObject(c), "P", "T", "interleaved value");
    CMWriteValueData(v, "x", CMGetValueSize(v), 1);
    EXPECT_EQ(Segments(v), 2u);
    CMFinishContainer(c);
}

TEST_F(ContainerValueData, NoOverwriteSkipsEqualWritesAndSplitsOthers) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMNoOverwrite);
    std::string data(100, '.');
    for (int i = 0; i < 100; ++i)
        data[size_t(i)] = char('a' + i % 26);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", data);
    ASSERT_EQ(Segments(v), 1u);
    size_t size = f.bytes.size();
    CMWriteValueData(v, data.data(), 0, 20);
    EXPECT_EQ(f.bytes.size(), size);
    EXPECT_EQ(Segments(v), 1u);
    CMWriteValueData(v, "ABCDEFGHIJKLMNOPQRST", 10, 20);
    EXPECT_EQ(CMGetValueSize(v), 100u);
    EXPECT_EQ(Segments(v), 3u);
    std::string expect = data;
    expect.replace(10, 20, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(Read(v), expect);
    CMFinishContainer(c);
}

TEST_F(ContainerValueData, DeletingFromTheMiddleSplitsAndSmallPiecesAreNotListed) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "0123456789abcdef");
    size_t blocks = c->freeList->size();
    CMDeleteValueData(v, 5, 1);
    EXPECT_EQ(Segments(v), 2u);
    EXPECT_EQ(Read(v), "01234678"
                       "9abcdef");
    EXPECT_EQ(c->freeList->size(), blocks);
    CMDeleteValueData(v, CMGetValueSize(v), 3); // at the end: nothing
    EXPECT_EQ(CMGetValueSize(v), 15u);
    CMDeleteValueData(v, 10, 100); // cut at the end
    EXPECT_EQ(Read(v), "012346789a");
    CMFinishContainer(c);
}

TEST_F(ContainerValueData, FreedSpaceIsReusedByTheRules) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = CMCreateObject(c);
    PutValue(c, o, "A", "T", std::string(50, 'a'));
    PutValue(c, o, "Big", "T", std::string(300, 'b'));
    PutValue(c, o, "B", "T", std::string(50, 'a'));
    PutValue(c, o, "Small", "T", std::string(99, 's'));
    PutValue(c, o, "C", "T", std::string(50, 'a'));
    CMObjID id = CMObjectID(o);
    CMFinishContainer(c);

    CMContainer r = Open(f, kCMRecycleSpace);
    ASSERT_NE(r, nullptr);
    CMObject ro = CMObjectWithID(r, id);
    CMProperty big = CMDeclareProperty(r, "Big"), small = CMDeclareProperty(r, "Small");
    CMValue vb = CMUseValue(ro, big, CMDeclareType(r, "T"));
    CMValue vs = CMUseValue(ro, small, CMDeclareType(r, "T"));
    CMSize bigAt = vb->segments[0].offset, smallAt = vs->segments[0].offset;
    CMReleaseValue(vb);
    CMReleaseValue(vs);
    CMRemoveObjectProperty(ro, big);
    CMRemoveObjectProperty(ro, small);
    // Space present at open is not reused before the next commit.
    CMValue early = PutValue(r, CMCreateObject(r), "E", "T", std::string(99, 'e'));
    EXPECT_NE(early->segments[0].offset, smallAt);
    CMCommitContainer(r, 0);
    CMSize total = 0;
    CMCount blocks = 0;
    CMFreeSpaceStatistics(r, &total, &blocks);
    EXPECT_GE(total, 399u);
    // 1000 bytes take a block of 250 or more: the 300 bytes of "Big", then the rest.
    CMValue v1000 = PutValue(r, CMCreateObject(r), "N", "T", std::string(1000, 'n'));
    ASSERT_GE(Segments(v1000), 2u);
    EXPECT_EQ(v1000->segments[0].offset, bigAt);
    EXPECT_EQ(v1000->segments[0].length, 300u);
    // 100 bytes do not fit the 99-byte block; 99 bytes do.
    CMValue v100 = PutValue(r, CMCreateObject(r), "N", "T", std::string(100, 'h'));
    EXPECT_NE(v100->segments[0].offset, smallAt);
    CMValue v99 = PutValue(r, CMCreateObject(r), "N", "T", std::string(99, 'k'));
    EXPECT_EQ(v99->segments[0].offset, smallAt);
    EXPECT_EQ(Read(v1000), std::string(1000, 'n'));
    CMFinishContainer(r);
    CMContainer check = Open(f);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(GetValue(check, CMObjectWithID(check, id), "A", "T"), std::string(50, 'a'));
    CMFinishContainer(check);
    EXPECT_TRUE(TakeErrors().empty());
}

// New bytes fill the free blocks that take a piece of them in turn, and the rest goes to the end.
TEST_F(ContainerValueData, NewBytesFillFreeBlocksInTurnAndTheRestGoesToTheEnd) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = CMCreateObject(c);
    for (const char* name : {"A", "X", "B", "Y", "C"})
        CMReleaseValue(PutValue(c, o, name, "T", std::string(name[0] == 'X' ? 200 : 150, name[0])));
    CMObjID id = CMObjectID(o);
    CMFinishContainer(c);

    CMContainer r = Open(f, kCMRecycleSpace);
    ASSERT_NE(r, nullptr);
    CMObject ro = CMObjectWithID(r, id);
    CMType t = CMDeclareType(r, "T");
    CMSize x = 0, y = 0;
    for (const char* name : {"X", "Y"}) {
        CMProperty p = CMDeclareProperty(r, name);
        CMValue v = CMUseValue(ro, p, t);
        (name[0] == 'X' ? x : y) = v->segments[0].offset;
        CMReleaseValue(v);
        CMRemoveObjectProperty(ro, p);
    }
    CMCommitContainer(r, 0); // the freed blocks may be taken from here on
    std::string data(500, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    CMValue spread = PutValue(r, CMCreateObject(r), "N", "T", data);
    ASSERT_EQ(Segments(spread), 3u);
    EXPECT_EQ(spread->segments[0].offset, x);
    EXPECT_EQ(spread->segments[0].length, 200u);
    EXPECT_EQ(spread->segments[1].offset, y);
    EXPECT_EQ(spread->segments[1].length, 150u);
    EXPECT_EQ(spread->segments[2].length, 150u);
    EXPECT_EQ(Read(spread), data);
    CMReleaseValue(spread);
    CMFinishContainer(r);

    CMContainer check = Open(f);
    ASSERT_NE(check, nullptr);
    CMObject back = CMNextObjectHaving(check, nullptr, CMDeclareProperty(check, "N"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GetValue(check, back, "N", "T"), data);
    EXPECT_EQ(GetValue(check, CMObjectWithID(check, id), "C", "T"), std::string(150, 'C'));
    CMFinishContainer(check);
    EXPECT_TRUE(TakeErrors().empty());
}

// Finishing works out only where the free space below the TOC starts, not the whole free list:
// it must agree with the list rebuilt from the same records for every free block that ends where
// a used block starts, whatever the edits left; and from the blocks a table writer notes (as a
// finish has them) as from a walk over the records, where a commit has just written the table.
TEST_F(ContainerValueData, TheFreeSpaceBelowABlockStartsWhereTheRebuiltListHasIt) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    std::mt19937 rng(7);
    std::vector<CMObject> objects;
    std::vector<CMValue> values;
    std::vector<std::string> model;
    size_t checked = 0, checkedFromNotes = 0;
    for (int step = 0; step < 800; ++step) {
        if (objects.empty() || rng() % 8 == 0) {
            objects.push_back(CMCreateObject(c));
            model.emplace_back();
            values.push_back(
                PutValue(c, objects.back(), ("P" + std::to_string(rng() % 3)).c_str(), "T", ""));
        }
        size_t k = rng() % objects.size();
        if (rng() % 10 == 0) {
            // A whole object going leaves a block free anywhere below the end.
            CMReleaseValue(values[k]);
            CMRemoveObject(objects[k]);
            objects.erase(objects.begin() + ptrdiff_t(k));
            values.erase(values.begin() + ptrdiff_t(k));
            model.erase(model.begin() + ptrdiff_t(k));
        } else {
            RandomEdit(rng, values[k], model[k], 300, 200);
        }
        if (step % 100 == 99) CMCommitContainer(c, 0);
        if (step % 20 != 19) continue;
        cm::RebuildFreeList(c);
        // Just after a commit the writer's notes change nothing: its segments are marked already.
        cm::UsedBlocks notes{c->session};
        const bool noted = step % 100 == 99;
        if (noted) {
            cm::Vec<unsigned char> toc{cm::SAlloc<unsigned char>(c->session)};
            cm::WriteToc(c, c->index, 1, 0xFFFFFFFF, nullptr, toc, nullptr, &notes);
        }
        const uint64_t limit =
            std::max<uint64_t>(c->size - kCMLabelSize, uint64_t(c->tocOffset) + c->tocSize);
        for (const cm::FreeBlock& b : *c->freeList) {
            const uint64_t end = uint64_t(b.offset) + b.length;
            if (end >= limit) continue; // the space behind the last block in use
            EXPECT_EQ(cm::FreeStartBelow(c, CMSize(end)), b.offset) << "step " << step;
            if (noted) {
                EXPECT_EQ(cm::FreeStartBelow(c, CMSize(end), &notes), b.offset) << "step " << step;
                ++checkedFromNotes;
            }
            ++checked;
        }
        if (noted) {
            EXPECT_EQ(cm::FreeStartBelow(c, c->tocOffset, &notes),
                      cm::FreeStartBelow(c, c->tocOffset))
                << "step " << step;
        }
        // Where the list has no block ending at the TOC, none starts below it.
        bool below = false;
        for (const cm::FreeBlock& b : *c->freeList)
            below = below || uint64_t(b.offset) + b.length == c->tocOffset;
        if (!below) {
            EXPECT_EQ(cm::FreeStartBelow(c, c->tocOffset), c->tocOffset);
        }
    }
    EXPECT_GT(checked, 40u);
    EXPECT_GT(checkedFromNotes, 5u);
    CMFinishContainer(c);
    for (CMErrorNbr e : TakeErrors())
        EXPECT_EQ(e, kCMErrEmptyValue); // values the edits emptied
}

// A block of the container's bytes in use: a data segment of an object's value (or of its value
// not yet read), or a global name.
struct BlockInUse {
    CMObjID object;
    bool name;
    bool present; // a data segment marked as present in the file
    uint64_t offset, length;
};

// Every block in use that the container's table names, walked over the records in the order of
// the objects: the values' data segments in this container (not the table's own) and the
// written global names, apart from the library's own way of noting them.
std::vector<BlockInUse> BlocksInUse(CMContainer c) {
    std::vector<BlockInUse> blocks;
    for (auto& [id, o] : c->index->objects) {
        if (o->flags & cm::kObjPendingValue) {
            const cm::PendingValue& pending = o->Pending();
            if (!(pending.flags & cm::kSegImmediate) && pending.container == c)
                blocks.push_back({id, false, (pending.flags & cm::kSegPresentAtOpen) != 0,
                                  pending.offset, pending.length});
            continue;
        }
        for (cm::PropertyRec* p : o->Properties())
            for (CMValueRec* v : p->values)
                for (const cm::Segment& seg : v->segments) {
                    if (seg.flags & cm::kSegImmediate) continue;
                    if (seg.flags & cm::kSegGlobalName) {
                        if (seg.name->written && seg.name->container == c)
                            blocks.push_back(
                                {id, true, false, seg.name->fileOffset, seg.name->length});
                    } else if (v != c->containerValue && seg.container == c) {
                        blocks.push_back({id, false, (seg.flags & cm::kSegPresentAtOpen) != 0,
                                          seg.offset, seg.length});
                    }
                }
    }
    return blocks;
}

// The free list rebuilt at a commit is every run of bytes that no block in use covers, whatever
// order the blocks lie in: values edited and objects removed between commits put later objects'
// bytes into the space of earlier ones, below the blocks written before them.
TEST_F(ContainerValueData, TheRebuiltFreeListIsEveryRunOfBytesThatNoBlockInUseCovers) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    std::mt19937 rng(11);
    std::vector<CMObject> objects;
    std::vector<CMValue> values;
    std::vector<std::string> model;
    size_t outOfOrder = 0, checks = 0;
    for (int step = 0; step < 600; ++step) {
        if (objects.empty() || rng() % 6 == 0) {
            objects.push_back(CMCreateObject(c));
            model.emplace_back();
            values.push_back(PutValue(c, objects.back(), "P", "T", ""));
        }
        size_t k = rng() % objects.size();
        if (rng() % 9 == 0) {
            CMReleaseValue(values[k]);
            CMRemoveObject(objects[k]);
            objects.erase(objects.begin() + ptrdiff_t(k));
            values.erase(values.begin() + ptrdiff_t(k));
            model.erase(model.begin() + ptrdiff_t(k));
        } else {
            RandomEdit(rng, values[k], model[k], 300, 200);
        }
        if (step % 50 != 49) continue;
        CMCommitContainer(c, 0);
        ASSERT_NE(c->freeList, nullptr);
        // The bytes in use, marked one by one from every segment the container keeps.
        const uint64_t limit =
            std::max<uint64_t>(c->size - kCMLabelSize, uint64_t(c->tocOffset) + c->tocSize);
        std::vector<bool> used(size_t(limit), false);
        uint64_t lastOffset = 0;
        for (const BlockInUse& b : BlocksInUse(c)) {
            for (uint64_t at = b.offset; at < b.offset + b.length && at < limit; ++at)
                used[size_t(at)] = true;
            if (b.name || b.object < kCMFirstUserObjectID) continue;
            if (b.offset < lastOffset) ++outOfOrder;
            lastOffset = b.offset;
        }
        std::vector<cm::FreeBlock> expected;
        for (uint64_t b = 0; b < limit;) {
            if (used[size_t(b)]) {
                ++b;
                continue;
            }
            const uint64_t start = b;
            while (b < limit && !used[size_t(b)])
                ++b;
            expected.push_back({CMSize(start), CMSize(b - start)});
        }
        ASSERT_EQ(c->freeList->size(), expected.size()) << "step " << step;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*c->freeList)[i].offset, expected[i].offset) << "step " << step;
            EXPECT_EQ((*c->freeList)[i].length, expected[i].length) << "step " << step;
        }
        ++checks;
    }
    EXPECT_EQ(checks, 12u);
    EXPECT_GT(outOfOrder, 20u); // the case the rebuild must sort
    CMFinishContainer(c);
    for (CMErrorNbr e : TakeErrors())
        EXPECT_EQ(e, kCMErrEmptyValue); // values the edits emptied
}

// The free space below the end of the data (or of the table, when it ends later) that no block
// in use covers, worked out here with one sort of every block (the library's own way keeps a
// rising run of them unsorted and sorts the rest).
std::vector<std::pair<uint64_t, uint64_t>> FreeSpaceOfTheBlocksInUse(CMContainer c) {
    std::vector<std::pair<uint64_t, uint64_t>> used, free;
    for (const BlockInUse& b : BlocksInUse(c))
        used.emplace_back(b.offset, b.length);
    if (c->size <= kCMLabelSize) return free;
    const uint64_t limit =
        std::max<uint64_t>(c->size - kCMLabelSize, uint64_t(c->tocOffset) + c->tocSize);
    std::sort(used.begin(), used.end());
    uint64_t pos = 0;
    for (const auto& [offset, length] : used) {
        if (offset > pos && pos < limit) free.emplace_back(pos, std::min(offset, limit) - pos);
        pos = std::max(pos, offset + length);
    }
    if (pos < limit) free.emplace_back(pos, limit - pos);
    return free;
}

// The container's free list, made without the walk over its records, is the one that walk
// rebuilds (and its statistics with it) and the free space that the blocks in use leave, and
// every data segment of the container is marked as present in the file, so that none of the
// bytes its table names is given out again before the next commit. `gaps`: the fewest free
// blocks the edits are known to have left.
void ExpectTheFreeListTheRecordsGive(CMContainer c, size_t gaps) {
    EXPECT_EQ(c->usedAtRead, nullptr);
    ASSERT_NE(c->freeList, nullptr);
    const std::vector<cm::FreeBlock> made(c->freeList->begin(), c->freeList->end());
    std::vector<std::pair<uint64_t, uint64_t>> madeBlocks;
    for (const cm::FreeBlock& b : made)
        madeBlocks.emplace_back(b.offset, b.length);
    EXPECT_EQ(madeBlocks, FreeSpaceOfTheBlocksInUse(c));
    CMSize freeBytes = 0;
    CMCount freeBlocks = 0;
    CMFreeSpaceStatistics(c, &freeBytes, &freeBlocks);
    size_t marked = 0, unmarked = 0;
    for (const BlockInUse& b : BlocksInUse(c))
        if (!b.name) ++(b.present ? marked : unmarked);
    EXPECT_GT(marked, 20u);
    EXPECT_EQ(unmarked, 0u);
    EXPECT_GE(made.size(), gaps);
    cm::RebuildFreeList(c); // from the records
    ASSERT_EQ(c->freeList->size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ((*c->freeList)[i].offset, made[i].offset) << "block " << i;
        EXPECT_EQ((*c->freeList)[i].length, made[i].length) << "block " << i;
    }
    CMSize rebuiltBytes = 0;
    CMCount rebuiltBlocks = 0;
    CMFreeSpaceStatistics(c, &rebuiltBytes, &rebuiltBlocks);
    EXPECT_EQ(rebuiltBytes, freeBytes);
    EXPECT_EQ(rebuiltBlocks, freeBlocks);
}

// Opened for writing, a container takes its free list from what the table's read noted in use:
// it is the list that the walk over the records rebuilds, whatever the edits before left (values
// in pieces, blocks out of order, objects gone, names).
TEST_F(ContainerValueData, TheFreeListMadeAtTheOpenIsTheOneTheRecordsGive) {
    for (const uint32_t seed : {3u, 5u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MemoryFile f;
        std::mt19937 rng(seed);
        CMContainer w = NewContainer(f, kCMRecycleSpace);
        EditAtRandom(w, rng, seed, 400, [] {});
        CMFinishContainer(w);
        CMContainer c = Open(f, kCMRecycleSpace);
        ASSERT_NE(c, nullptr);
        ExpectTheFreeListTheRecordsGive(c, 4); // the gaps the removed objects and edits left
        CMFinishContainer(c);
    }
    for (CMErrorNbr e : TakeErrors())
        EXPECT_EQ(e, kCMErrEmptyValue); // values the edits emptied
}

// A commit makes its free list from the blocks its table's writer noted in use: at every commit
// of a new container and of one opened again (whose values not asked for are written from their
// pending records), it is the list that the walk over the records rebuilds; also where no value
// is written over its bytes (as a document's save writes), so that edits go to the data's end.
TEST_F(ContainerValueData, TheFreeListMadeAtACommitIsTheOneTheRecordsGive) {
    for (const uint32_t seed : {3u, 5u, 8u, 13u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MemoryFile f;
        std::mt19937 rng(seed);
        int commits = 0;
        const CMContainerUseMode mode =
            seed == 13u ? CMContainerUseMode(kCMRecycleSpace | kCMNoOverwrite) : kCMRecycleSpace;
        CMContainer w = NewContainer(f, mode);
        EditAtRandom(w, rng, seed, 400, [&] {
            SCOPED_TRACE("commit " + std::to_string(++commits));
            ExpectTheFreeListTheRecordsGive(w, 1);
        });
        CMFinishContainer(w);
        CMContainer c = Open(f, mode);
        ASSERT_NE(c, nullptr);
        CMCommitContainer(c, 0); // nothing asked for: every value pending
        ExpectTheFreeListTheRecordsGive(c, 1);
        EditAtRandom(c, rng, seed, 300, [&] {
            SCOPED_TRACE("commit after the open " + std::to_string(++commits));
            ExpectTheFreeListTheRecordsGive(c, 1);
        });
        CMFinishContainer(c);
        EXPECT_GE(commits, 7);
    }
    for (CMErrorNbr e : TakeErrors())
        EXPECT_EQ(e, kCMErrEmptyValue); // values the edits emptied
}

// The blocks in use are noted in a rising run that the free list takes unsorted and the rest
// set apart, which it sorts: whatever the order, the run rises and the two hold every block
// once; a few blocks above a later one (a value written again at the end of the data while its
// object comes early) are set apart in its place, so that it does not set apart all behind it.
TEST_F(ContainerValueData, BlocksNotedOutOfTurnSetApartOnlyTheFewAboveALaterOne) {
    constexpr CMSize kMost = cm::UsedBlocks::kMostSetBack;
    std::vector<CMSize> highs(kMost + 1), lows;
    for (CMSize i = 0; i <= kMost; ++i)
        highs[i] = 10000 + i * 10;
    for (CMSize i = 0; i < 20; ++i)
        lows.push_back(300 + i * 10);
    auto join = [](std::initializer_list<std::vector<CMSize>> parts) {
        std::vector<CMSize> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<CMSize> mostHighs(highs.begin(), highs.end() - 1);
    std::vector<CMSize> manyHighs; // a save that wrote many early values again
    for (CMSize i = 0; i < 3 * kMost; ++i)
        manyHighs.push_back(20000 + i * 10);
    struct Case {
        const char* what;
        std::vector<CMSize> offsets; // 0 stands for a name, always set apart
        size_t apart;
    };
    const Case cases[] = {
        {"rising", {8, 16, 24, 32, 40}, 0},
        {"equal offsets", {8, 8, 16, 16}, 0},
        {"the first high", {5000, 8, 16, 24, 32}, 1},
        {"one high in the middle", {8, 16, 5000, 24, 32, 40}, 1},
        {"a block between the last two", {8, 16, 30, 24, 40}, 1},
        {"three highs in a row", {8, 5000, 5010, 5020, 24, 32}, 3},
        {"highs apart from each other", {8, 5000, 16, 6000, 24, 5500, 32}, 3},
        {"names among them", {0, 8, 0, 16, 5000, 24, 0}, 4},
        {"falling", {40, 32, 24, 16, 8}, 4},
        {"as many highs as are set back", join({{8}, mostHighs, lows}), kMost},
        {"one high more: the lows set apart", join({{8}, highs, lows}), lows.size()},
        {"many highs: the lows set apart", join({{8}, manyHighs, lows}), lows.size()},
        {"many highs, then one between the last few",
         join({{8}, manyHighs, {20000 + 3 * kMost * 10 - 25}, lows}), 2 + lows.size()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cm::UsedBlocks blocks{session};
        std::vector<std::pair<CMSize, CMSize>> given, taken;
        CMSize length = 1;
        for (const CMSize at : k.offsets) {
            blocks.Add(at == 0, at, length);
            given.emplace_back(at, length++);
        }
        for (size_t i = 1; i < blocks.rising.size(); ++i)
            EXPECT_LE(blocks.rising[i - 1].offset, blocks.rising[i].offset) << "at " << i;
        EXPECT_EQ(blocks.apart.size(), k.apart);
        for (const auto* list : {&blocks.rising, &blocks.apart})
            for (const cm::FreeBlock& b : *list)
                taken.emplace_back(b.offset, b.length);
        std::sort(given.begin(), given.end());
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken, given);
    }
}

// A free list made from noted blocks walks the rising run and the sorted rest together, in the
// order of their merge: blocks set apart below the run, between its blocks, at the offset of one
// of them (shorter or longer), over several, filling a gap exactly, past them all and past the
// end give the free space of every block (and the table object's) sorted together.
TEST_F(ContainerValueData, AFreeListFromNotesTakesTheBlocksSetApartInTheirPlaceAmongTheRun) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    for (int i = 0; i < 200; ++i) {
        CMObject o = CMCreateObject(c);
        CMReleaseValue(PutValue(c, o, "P", "T", std::string(40, char('a' + i % 26))));
        CMDropObject(o);
    }
    CMCommitContainer(c, 0);
    const uint64_t limit =
        std::max<uint64_t>(c->size - kCMLabelSize, uint64_t(c->tocOffset) + c->tocSize);
    // What the table object alone leaves free: the list made from no notes at all.
    cm::UsedBlocks none{session};
    cm::RebuildFreeList(c, &none);
    std::vector<bool> freeOfTheTable(size_t(limit), false);
    for (const cm::FreeBlock& b : *c->freeList)
        for (uint64_t at = b.offset; at < uint64_t(b.offset) + b.length; ++at)
            freeOfTheTable[size_t(at)] = true;
    std::vector<cm::FreeBlock> run;
    for (CMSize at = 100; at <= 240; at += 20)
        run.push_back({at, 10});
    const CMSize past = CMSize(limit) + 100;
    struct Case {
        const char* what;
        std::vector<cm::FreeBlock> apart;
    };
    const Case cases[] = {
        {"none", {}},
        {"below the run", {{20, 5}}},
        {"between two of its blocks", {{112, 4}}},
        {"at a block's offset, shorter", {{140, 3}}},
        {"at a block's offset, longer", {{140, 15}}},
        {"over several", {{125, 60}}},
        {"filling a gap exactly", {{110, 10}}},
        {"past the run", {{400, 10}}},
        {"past the end", {{past, 10}}},
        {"several out of order", {{400, 10}, {20, 5}, {140, 15}, {112, 4}, {20, 2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cm::UsedBlocks notes{session};
        notes.rising.assign(run.begin(), run.end());
        notes.apart.assign(k.apart.begin(), k.apart.end());
        std::vector<bool> free = freeOfTheTable;
        const std::vector<cm::FreeBlock>* given[] = {&run, &k.apart};
        for (const auto* blocks : given)
            for (const cm::FreeBlock& b : *blocks)
                for (uint64_t at = b.offset; at < uint64_t(b.offset) + b.length && at < limit; ++at)
                    free[size_t(at)] = false;
        std::vector<std::pair<uint64_t, uint64_t>> expected, made;
        for (uint64_t at = 0; at < limit;) {
            if (!free[size_t(at)]) {
                ++at;
                continue;
            }
            const uint64_t start = at;
            while (at < limit && free[size_t(at)])
                ++at;
            expected.emplace_back(start, at - start);
        }
        cm::RebuildFreeList(c, &notes);
        for (const cm::FreeBlock& b : *c->freeList)
            made.emplace_back(b.offset, b.length);
        EXPECT_EQ(made, expected);
    }
    cm::RebuildFreeList(c); // from the records again
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// The room made for a table holds a table of plain objects whole, at every count around a
// buffer's worth and for larger buffers too, so that its bytes are not moved to a larger block
// while written, and is not much more than the table: a few objects in the largest buffers a
// file's label can name (64 MB) get a few KB, not two of those buffers; and a container's table
// written again has at least its last one's size.
TEST_F(ContainerValueData, TheRoomMadeForATableHoldsItWithoutAMove) {
    for (const CMSize bufferKB : {1u, 4u, 64u, 65535u}) {
        for (const int count : {0, 1, 44, 45, 46, 47, 92, 185, 186, 187, 1000, 20000}) {
            SCOPED_TRACE(std::to_string(bufferKB) + " KB buffers, " + std::to_string(count));
            MemoryFile f;
            CMContainer c = NewContainer(f, kCMRecycleSpace);
            c->tocBufferSize = bufferKB * kCMTocBufferSize;
            for (int i = 0; i < count; ++i) {
                CMObject o = CMCreateObject(c);
                CMReleaseValue(PutValue(c, o, "P", "T", std::string(8, char('a' + i % 26))));
                CMDropObject(o);
            }
            const size_t room = cm::TocRoomFor(c, c->index->objects.size());
            cm::Vec<unsigned char> toc{cm::SAlloc<unsigned char>(c->session)};
            toc.reserve(room);
            const unsigned char* first = toc.data();
            cm::WriteToc(c, c->index, 1, 0xFFFFFFFF, nullptr, toc);
            EXPECT_EQ(toc.data(), first);
            EXPECT_LE(toc.size(), room);
            EXPECT_LE(room, toc.size() + 8 * 1024);
            CMCommitContainer(c, 0);
            EXPECT_GE(cm::TocRoomFor(c, c->index->objects.size()), size_t(c->tocSize));
            CMFinishContainer(c);
        }
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// The table's writer walks the object map's blocks (some 250 places each) in place, writing the
// plain objects in runs: its table is the one written object by object (the way it takes for
// every object when the table leaves some out, here those of an empty index), over a map with
// erased places inside blocks and a stretch of blocks erased whole, objects of other forms among
// the plain ones, and over a part of the identifiers starting and ending inside blocks, as an
// update layer writes its values.
TEST_F(ContainerValueData, ATableWrittenInRunsOverTheMapIsTheOneWrittenObjectByObject) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    std::vector<CMObjID> ids;
    for (int i = 0; i < 3000; ++i) {
        CMObject o = CMCreateObject(c);
        ids.push_back(CMObjectID(o));
        CMValue v = PutValue(c, o, "P", "T", std::string(size_t(1 + i % 7), char('a' + i % 26)));
        if (i % 13 == 4) CMSetValueGeneration(v, 3);
        CMReleaseValue(v);
        if (i % 7 == 2) CMReleaseValue(PutValue(c, o, "Q", "T", "second"));
        if (i % 11 == 5 || (i >= 1200 && i < 1800))
            CMRemoveObject(o);
        else
            CMDropObject(o);
    }
    cm::ObjectIndex* none = cm::NewObjectIndex(c->session);
    auto table = [&](CMObjID first, CMObjID last, cm::ObjectIndex* exclude) {
        cm::Vec<unsigned char> toc{cm::SAlloc<unsigned char>(c->session)};
        cm::WriteToc(c, c->index, first, last, nullptr, toc, exclude);
        return std::vector<unsigned char>(toc.begin(), toc.end());
    };
    const std::pair<CMObjID, CMObjID> parts[] = {
        {1, 0xFFFFFFFF}, {kCMFirstUserObjectID, 0xFFFFFFFF}, {ids[1000], ids[2500]}};
    for (const auto& [first, last] : parts) {
        SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(last));
        const std::vector<unsigned char> inRuns = table(first, last, nullptr);
        EXPECT_GT(inRuns.size(), 10000u);
        EXPECT_EQ(inRuns, table(first, last, none));
    }
    cm::FreeObjectIndex(none);
    CMFinishContainer(c);
    CMContainer back = Open(f);
    ASSERT_NE(back, nullptr);
    for (size_t i = 0; i < ids.size(); ++i) {
        CMObject o = CMObjectWithID(back, ids[i]);
        if (i % 11 == 5 || (i >= 1200 && i < 1800)) {
            EXPECT_EQ(o, nullptr) << i;
            continue;
        }
        ASSERT_NE(o, nullptr) << i;
        EXPECT_EQ(GetValue(back, o, "P", "T"), std::string(1 + i % 7, char('a' + i % 26))) << i;
        CMDropObject(o);
    }
    CMFinishContainer(back);
    EXPECT_TRUE(TakeErrors().empty());
}

// A value written again after a commit (not over its bytes, as a document's save writes) lies
// at the end of the data: the next commit's free list is the one its records give, and the
// table's writer sets apart its block alone, not those of every object behind it; the free list
// made at the next open is the one the records give too.
TEST_F(ContainerValueData, AValueWrittenAgainAtTheEndSetsApartItsBlockAlone) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace | kCMNoOverwrite);
    std::vector<CMObject> objects;
    std::vector<CMValue> values;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(CMCreateObject(c));
        values.push_back(
            PutValue(c, objects.back(), "P", "T", std::string(20, char('a' + i % 26))));
    }
    CMCommitContainer(c, 0);
    auto notedApart = [&] {
        cm::UsedBlocks notes{c->session};
        cm::Vec<unsigned char> toc{cm::SAlloc<unsigned char>(c->session)};
        cm::WriteToc(c, c->index, 1, 0xFFFFFFFF, nullptr, toc, nullptr, &notes);
        return notes.apart.size();
    };
    const size_t apartUnchanged = notedApart();
    size_t written = 0;
    for (const size_t k : {size_t(3), size_t(150), size_t(151)}) {
        CMWriteValueData(values[k], std::string(20, 'z').data(), 0, 20);
        CMCommitContainer(c, 0);
        ExpectTheFreeListTheRecordsGive(c, 1);
        EXPECT_LE(notedApart(), apartUnchanged + ++written) << "value " << k;
    }
    for (CMValue v : values)
        CMReleaseValue(v);
    CMFinishContainer(c);
    CMContainer back = Open(f, kCMRecycleSpace);
    ASSERT_NE(back, nullptr);
    CMProperty p = CMDeclareProperty(back, "P");
    int read = 0;
    for (CMObject o = CMNextObjectHaving(back, nullptr, p); o; o = CMNextObjectHaving(back, o, p))
        ++read;
    EXPECT_EQ(read, 300);
    ExpectTheFreeListTheRecordsGive(back, 0);
    CMFinishContainer(back);
    EXPECT_TRUE(TakeErrors().empty());
}

// A container finished after its last values went puts its TOC down into their space, as a
// commit does: finishing and committing before finishing leave the same bytes.
TEST_F(ContainerValueData, FinishingPutsTheTocIntoTheFreeSpaceBelowItAsACommitDoes) {
    MemoryFile start;
    CMObjID keep = 0, gone = 0;
    {
        CMContainer c = NewContainer(start);
        // The names go out at the commit, so the bytes of "b" lie right below the last TOC.
        CMObject a = CMCreateObject(c), b = CMCreateObject(c);
        PutValue(c, a, "A", "T", std::string(50, 'a'));
        CMCommitContainer(c, 0);
        PutValue(c, b, "A", "T", std::string(3001, 'b'));
        keep = CMObjectID(a);
        gone = CMObjectID(b);
        CMFinishContainer(c);
    }
    std::vector<unsigned char> results[2];
    CMSize tocAt[2] = {};
    for (int commitFirst = 0; commitFirst < 2; ++commitFirst) {
        MemoryFile f = start;
        CMContainer r = Open(f, kCMRecycleSpace);
        ASSERT_NE(r, nullptr);
        CMRemoveObject(CMObjectWithID(r, gone));
        if (commitFirst) CMCommitContainer(r, 0);
        CMFinishContainer(r);
        ASSERT_TRUE(TakeErrors().empty());
        results[commitFirst] = f.bytes;
        CMContainer check = Open(f);
        ASSERT_NE(check, nullptr);
        tocAt[commitFirst] = check->tocOffset;
        EXPECT_EQ(GetValue(check, CMObjectWithID(check, keep), "A", "T"), std::string(50, 'a'));
        EXPECT_EQ(CMObjectWithID(check, gone), nullptr);
        EXPECT_EQ(f.bytes.size(), size_t(check->tocOffset) + check->tocSize + kCMLabelSize);
        CMFinishContainer(check);
    }
    EXPECT_LT(size_t(tocAt[0]) + 3000, start.bytes.size()); // moved down into the freed bytes
    EXPECT_EQ(tocAt[0], tocAt[1]);
    EXPECT_EQ(results[0], results[1]);
    TakeErrors();
}

// Random edits against a plain string model, checked in memory and after a reopen.
TEST_F(ContainerValueData, RandomEditsMatchAModel) {
    for (CMContainerUseMode mode : {CMContainerUseMode(0), kCMNoOverwrite, kCMRecycleSpace}) {
        MemoryFile f;
        CMContainer c = NewContainer(f, mode);
        std::mt19937 rng(42 + mode);
        std::vector<CMValue> values;
        std::vector<std::string> model(6);
        CMObject o = CMCreateObject(c);
        for (int i = 0; i < 6; ++i) {
            std::string name = "P";
            name += std::to_string(i);
            values.push_back(PutValue(c, o, name.c_str(), "T", ""));
        }
        for (int step = 0; step < 600; ++step) {
            size_t k = rng() % values.size();
            std::string& m = model[k];
            CMValue v = values[k];
            RandomEdit(rng, values[k], m, 40, 30);
            ASSERT_EQ(Read(v), m) << "mode " << mode << " step " << step;
            if (step % 150 == 149) CMCommitContainer(c, 0);
        }
        for (size_t k = 0; k < values.size(); ++k)
            if (model[k].empty()) CMWriteValueData(values[k], "z", 0, 1), model[k] = "z";
        CMObjID id = CMObjectID(o);
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        CMContainer r = Open(f);
        ASSERT_NE(r, nullptr);
        for (size_t k = 0; k < model.size(); ++k)
            EXPECT_EQ(GetValue(r, CMObjectWithID(r, id), ("P" + std::to_string(k)).c_str(), "T"),
                      model[k]);
        CMFinishContainer(r);
    }
}

TEST_F(ContainerValueData, AContainerOnlyReadGivesBackEveryByteWhateverTheOrderOfReads) {
    // A container that is only read reads its stream ahead: values small and large (below,
    // at and above the read-ahead's size), values lying across the edges of what was read
    // ahead, read forward, backward and in random pieces, each against what was written.
    std::mt19937 rng(113);
    MemoryFile f;
    std::vector<std::string> model;
    std::vector<CMObjID> ids;
    {
        CMContainer c = NewContainer(f);
        const size_t sizes[] = {1, 16, 5, 16383, 16384, 16385, 7, 32767, 32768, 32769, 40000, 3};
        for (int round = 0; round < 3; ++round)
            for (size_t n : sizes)
                ids.push_back(PutRandomValue(c, rng, n, model));
        CMFinishContainer(c);
    }
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMProperty p = CMDeclareProperty(r, "P");
    CMType t = CMDeclareType(r, "T");
    auto read = [&](size_t i, CMSize offset, CMSize length) {
        CMValue v = CMUseValue(CMObjectWithID(r, ids[i]), p, t);
        std::string s(length, '\0');
        const CMSize got = CMReadValueData(v, s.data(), offset, length);
        CMReleaseValue(v);
        s.resize(got);
        return s;
    };
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(read(i, 0, CMSize(model[i].size())), model[i]) << "forward " << i;
    for (size_t i = model.size(); i-- > 0;)
        ASSERT_EQ(read(i, 0, CMSize(model[i].size())), model[i]) << "backward " << i;
    for (int k = 0; k < 2000; ++k) {
        const size_t i = rng() % model.size();
        const size_t at = rng() % model[i].size();
        const size_t n = rng() % (model[i].size() - at + 20) + 1;
        ASSERT_EQ(read(i, CMSize(at), CMSize(n)), model[i].substr(at, n))
            << "value " << i << " at " << at << " length " << n;
    }
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerValueData, AWritableContainerReadsAheadTheBytesOfItsOwnWrites) {
    // A writable container reads its stream ahead too: bytes written in place, into recycled
    // free space, appended and cut at a commit, read back between the writes, each against a
    // model; then the file read again from the start. Both ways of changing data: in place,
    // and (as documents do) never over the old bytes.
    const CMContainerUseMode modes[] = {kCMOpenForWrite | kCMRecycleSpace,
                                        kCMOpenForWrite | kCMRecycleSpace | kCMNoOverwrite};
    for (CMContainerUseMode mode : modes) {
        std::mt19937 rng(mode);
        MemoryFile f;
        std::vector<std::string> model;
        std::vector<CMObjID> ids;
        {
            CMContainer c = NewContainer(f);
            for (int k = 0; k < 40; ++k)
                ids.push_back(PutRandomValue(c, rng, rng() % 1500 + 1, model));
            CMFinishContainer(c);
        }
        CMContainer w = Open(f, mode);
        ASSERT_NE(w, nullptr);
        CMProperty p = CMDeclareProperty(w, "P");
        CMType t = CMDeclareType(w, "T");
        auto use = [&](size_t i) { return CMUseValue(CMObjectWithID(w, ids[i]), p, t); };
        auto check = [&](size_t i, const char* when, int step) {
            CMValue v = use(i);
            std::string s(CMGetValueSize(v), '\0');
            s.resize(CMReadValueData(v, s.data(), 0, CMSize(s.size())));
            CMReleaseValue(v);
            ASSERT_EQ(s, model[i])
                << when << " value " << i << " step " << step << " mode " << mode;
        };
        for (size_t i = 0; i < model.size(); ++i)
            check(i, "first", -1);
        ASSERT_NE(w->readAheadLength, 0u); // what follows reads through the read-ahead
        for (int step = 0; step < 600; ++step) {
            const size_t i = rng() % model.size();
            switch (rng() % 8) {
            case 0: { // the value goes and a new one takes its bytes' room
                CMValue v = use(i);
                CMReleaseValue(v);
                CMDeleteValue(v);
                std::string data(rng() % 1200 + 1, char('a' + rng() % 26));
                CMReleaseValue(PutValue(w, CMObjectWithID(w, ids[i]), "P", "T", data));
                model[i] = data;
                break;
            }
            case 1:
                if (rng() % 4 == 0) CMCommitContainer(w, 0);
                break;
            default: {
                CMValue v = use(i);
                RandomEdit(rng, v, model[i], 300, 200);
                CMReleaseValue(v);
            }
            }
            check(i, "edited", step);
            check(rng() % model.size(), "other", step);
        }
        CMFinishContainer(w);
        ASSERT_TRUE(TakeErrors().empty());
        CMContainer r = Open(f);
        ASSERT_NE(r, nullptr);
        for (size_t i = 0; i < model.size(); ++i)
            EXPECT_EQ(GetValue(r, CMObjectWithID(r, ids[i]), "P", "T"), model[i]) << i;
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// Values written during a data run leave the stream as writing each value alone leaves it:
// the same script of new values (small, near and past half the run's room, enough to fill it
// many times), edits in place, inserts, deletes, reads back while the run holds bytes, commits,
// and runs ended and begun again, run on two streams, one with runs and one without; both
// ways of changing data. The bytes of a run reach the stream only when something else needs it.
TEST_F(ContainerValueData, ADataRunLeavesTheStreamAsWritingEachValueAloneDoes) {
    const CMContainerUseMode modes[] = {kCMRecycleSpace, kCMRecycleSpace | kCMNoOverwrite};
    for (CMContainerUseMode mode : modes) {
        MemoryFile alone, inRuns;
        size_t gathered = 0; // appends that the stream did not see at once
        for (MemoryFile* f : {&alone, &inRuns}) {
            const bool runs = f == &inRuns;
            std::mt19937 rng(mode + 7);
            CMContainer c = NewContainer(*f, mode);
            ASSERT_NE(c, nullptr);
            CMProperty p = CMDeclareProperty(c, "P");
            CMType t = CMDeclareType(c, "T");
            std::vector<CMValue> values;
            std::vector<std::string> model;
            auto check = [&](size_t i, int step) {
                std::string back(CMGetValueSize(values[i]), '\0');
                back.resize(CMReadValueData(values[i], back.data(), 0, CMSize(back.size())));
                ASSERT_EQ(back, model[i]) << "value " << i << " step " << step << " mode " << mode;
            };
            if (runs) CMBeginDataRun(c);
            for (int step = 0; step < 900; ++step) {
                const unsigned pick = rng() % 20;
                if (values.empty() || pick < 9) {
                    const size_t sizes[] = {1, 3, 5, 40, 130, 700, 32767, 32769, 40000};
                    std::string data(sizes[rng() % 9], '\0');
                    for (char& ch : data)
                        ch = char(rng());
                    CMValue v = CMNewValue(CMCreateObject(c), p, t);
                    const size_t before = f->bytes.size();
                    CMWriteValueData(v, data.data(), 0, CMSize(data.size()));
                    if (runs && data.size() > 4 && data.size() <= 32768 &&
                        f->bytes.size() == before)
                        ++gathered;
                    values.push_back(v);
                    model.push_back(data);
                } else if (pick < 16) {
                    const size_t i = rng() % values.size();
                    RandomEdit(rng, values[i], model[i], 300, 200);
                } else if (pick < 19) {
                    check(rng() % values.size(), step);
                } else {
                    CMCommitContainer(c, 0);
                    const bool again = rng() % 2; // drawn on both streams alike
                    if (runs && again) {
                        CMEndDataRun(c);
                        CMBeginDataRun(c);
                    }
                }
            }
            if (runs) CMEndDataRun(c);
            for (size_t i = 0; i < values.size(); ++i)
                check(i, -1);
            for (CMValue v : values)
                CMReleaseValue(v);
            CMFinishContainer(c);
            EXPECT_TRUE(TakeErrors().empty()) << "mode " << mode;
        }
        EXPECT_GT(gathered, 100u) << "mode " << mode;
        EXPECT_EQ(alone.bytes, inRuns.bytes) << "mode " << mode;
    }
}

// Bytes gathered in a run whose value then lets them go are free space at once: new bytes put
// there go to the stream after the run's, and are not overwritten by them.
TEST_F(ContainerValueData, BytesARunGatheredAndFreedTakeNewBytesThatTheRunDoesNotOverwrite) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    CMReleaseValue(PutValue(c, CMCreateObject(c), "P", "T", std::string(64, 'k')));
    CMCommitContainer(c, 0); // the free list is kept from here on
    CMBeginDataRun(c);
    CMObject a = CMCreateObject(c), b = CMCreateObject(c);
    CMValue v = PutValue(c, a, "P", "T", std::string(200, 'a'));
    CMDeleteValueData(v, 20, 150); // 150 of the run's bytes become free
    CMReleaseValue(v);
    const std::string later(100, 'b');
    CMReleaseValue(PutValue(c, b, "P", "T", later)); // placed in the block just freed
    CMEndDataRun(c);
    EXPECT_EQ(GetValue(c, b, "P", "T"), later);
    const CMObjID first = CMObjectID(a), second = CMObjectID(b);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, second), "P", "T"), later);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, first), "P", "T"), std::string(50, 'a'));
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// A run whose write fails reports it where it is written, and keeps the bytes: written by the
// stream's next use, they are in the file that a commit then finishes.
TEST_F(ContainerValueData, ADataRunWhoseWriteFailsKeepsItsBytesForTheNextWrite) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    std::vector<std::pair<CMObjID, std::string>> written;
    CMBeginDataRun(c);
    for (int k = 0; k < 50; ++k) {
        CMObject o = CMCreateObject(c);
        const std::string data(size_t(20 + k), char('a' + k % 26));
        CMReleaseValue(PutValue(c, o, "P", "T", data));
        written.emplace_back(CMObjectID(o), data);
    }
    const size_t before = f.bytes.size();
    f.failWrites = true;
    CMEndDataRun(c);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrWrite});
    f.failWrites = false;
    EXPECT_EQ(f.bytes.size(), before);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    for (const auto& [id, data] : written)
        EXPECT_EQ(GetValue(r, CMObjectWithID(r, id), "P", "T"), data) << id;
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// A value too long for an open run is written past the bytes the run gathered, and those go to
// the stream first: the file holds them, in their place, as soon as the long value is written.
TEST_F(ContainerValueData, AValueTooLongForAnOpenRunIsWrittenAfterTheRunsBytes) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    CMBeginDataRun(c);
    const std::string shortOne(100, 's'), longOne(40000, 'L');
    CMObject a = CMCreateObject(c);
    CMReleaseValue(PutValue(c, a, "P", "T", shortOne));
    const size_t before = f.bytes.size(); // the run holds the short value's bytes
    CMObject b = CMCreateObject(c);
    CMReleaseValue(PutValue(c, b, "P", "T", longOne));
    EXPECT_TRUE(TakeErrors().empty());
    ASSERT_EQ(f.bytes.size(), before + shortOne.size() + longOne.size());
    EXPECT_EQ(std::string(f.bytes.begin() + ptrdiff_t(before),
                          f.bytes.begin() + ptrdiff_t(before + shortOne.size())),
              shortOne);
    EXPECT_EQ(std::string(f.bytes.begin() + ptrdiff_t(before + shortOne.size()), f.bytes.end()),
              longOne);
    CMEndDataRun(c);
    CMObjID ida = CMObjectID(a), idb = CMObjectID(b);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, ida), "P", "T"), shortOne);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, idb), "P", "T"), longOne);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerValueData, ContainerPastFourGigabytesIsRefused) {
    // A converting container over a stream that already ends just below 4 GB.
    MemoryFile f;
    f.virtualPrefix = 0xFFFFFF00u;
    CMContainer c = NewContainer(f, kCMConverting);
    ASSERT_NE(c, nullptr);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "");
    TakeErrors();
    std::string big(1000, 'x');
    EXPECT_EQ(CMWriteValueData(v, big.data(), 0, CMSize(big.size())), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrWrite});
    EXPECT_EQ(f.bytes.size(), 0u); // nothing wrapped around to the start
    // A small value fits, but names, TOC and label would pass 4 GB: the commit is refused.
    CMWriteValueData(v, std::string(200, 'y').data(), 0, 200);
    EXPECT_TRUE(TakeErrors().empty());
    CMCommitContainer(c, 0);
    std::vector<CMErrorNbr> errors = TakeErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors[0] == kCMErrTocWrite || errors[0] == kCMErrNameWrite);
    // Nothing was written before the end of the stream or wrapped to its start.
    EXPECT_LE(f.bytes.size(), 0x100u);
    CMDiscardContainer(c);
}

TEST_F(ContainerValueData, ShortWritesAreReported) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "");
    f.failWrites = true;
    EXPECT_EQ(CMWriteValueData(v, "0123456789", 0, 10), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrWrite});
    EXPECT_EQ(CMGetValueSize(v), 0u);
    f.failWrites = false;
    CMWriteValueData(v, "0123456789", 0, 10);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// A value's first write takes a way of its own: it must leave the stream, the value's segments
// and the container's free space as the general append (an insert at the end) leaves them, in
// every state a first write meets: a new container, a container reopened with freed blocks to
// recycle, a value emptied by a delete, no overwriting and an open data run; of no bytes, of
// bytes held in place, of one segment, spread over the free blocks, and past a run's room.
TEST_F(ContainerValueData, AValuesFirstWriteLeavesWhatAnAppendLeaves) {
    enum class Start { New, Recycling, Emptied, NoOverwrite, InRun };
    struct Result {
        std::vector<unsigned char> bytes;
        std::vector<std::pair<CMSize, CMSize>> segments;
        std::string read;
        std::vector<CMErrorNbr> errors;
    };
    auto make = [&](Start start, CMSize length, bool byWrite) {
        MemoryFile f;
        CMObjID kept = 0;
        CMContainer c;
        if (start == Start::Recycling) {
            CMContainer first = NewContainer(f);
            CMObject o = CMCreateObject(first);
            for (const char* name : {"A", "X", "B", "Y", "C"})
                CMReleaseValue(PutValue(first, o, name, "T", std::string(300, name[0])));
            kept = CMObjectID(o);
            CMFinishContainer(first);
            c = Open(f, kCMRecycleSpace);
            CMObject ro = CMObjectWithID(c, kept);
            for (const char* name : {"X", "Y"})
                CMRemoveObjectProperty(ro, CMDeclareProperty(c, name));
            CMCommitContainer(c, 0);
        } else {
            c = NewContainer(f, start == Start::NoOverwrite ? kCMNoOverwrite : kCMRecycleSpace);
            CMReleaseValue(PutValue(c, CMCreateObject(c), "Before", "T", "written before"));
        }
        if (start == Start::InRun) CMBeginDataRun(c);
        CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "");
        if (start == Start::Emptied) {
            CMWriteValueData(v, "to be deleted", 0, 13);
            CMDeleteValueData(v, 0, 13);
        }
        std::string data(length, '\0');
        for (CMSize i = 0; i < length; ++i)
            data[i] = char(i * 13 + 1);
        if (byWrite)
            EXPECT_EQ(CMWriteValueData(v, data.data(), 0, length), length);
        else
            CMInsertValueData(v, data.data(), 0, length);
        Result r;
        for (const cm::Segment& seg : v->segments)
            r.segments.emplace_back(seg.flags & cm::kSegImmediate ? 0 : seg.offset, seg.length);
        r.read = Read(v);
        EXPECT_EQ(r.read, data);
        CMReleaseValue(v);
        if (start == Start::InRun) CMEndDataRun(c);
        CMFinishContainer(c);
        r.errors = TakeErrors();
        r.bytes = f.bytes;
        return r;
    };
    for (Start start :
         {Start::New, Start::Recycling, Start::Emptied, Start::NoOverwrite, Start::InRun})
        for (CMSize length : {0u, 1u, 4u, 5u, 16u, 450u, 40000u}) {
            SCOPED_TRACE(::testing::Message() << "start " << int(start) << ", " << length);
            const Result written = make(start, length, true), appended = make(start, length, false);
            // (A value left empty is reported at the commit, either way.)
            EXPECT_EQ(written.errors, appended.errors);
            if (length != 0) EXPECT_TRUE(written.errors.empty());
            EXPECT_EQ(written.segments, appended.segments);
            EXPECT_TRUE(written.bytes == appended.bytes);
            if (start == Start::Recycling && length == 450u) {
                EXPECT_EQ(written.segments.size(), 2u); // the two freed blocks, 300 and 150
            }
        }
    // A first write past the end of no bytes is refused, the value left empty.
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "");
    EXPECT_EQ(CMWriteValueData(v, "abcdef", 1, 6), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrOffsetBeyondEnd});
    EXPECT_EQ(CMGetValueSize(v), 0u);
    EXPECT_EQ(Segments(v), 0u);
    CMReleaseValue(v);
    CMFinishContainer(c);
}

TEST_F(ContainerValueData, DefineValueDataInAConvertingContainer) {
    MemoryFile f;
    f.bytes.assign(100, 'q');
    for (int i = 0; i < 100; ++i)
        f.bytes[size_t(i)] = uint8_t('0' + i % 10);
    CMContainer c = NewContainer(f, kCMConverting);
    CMValue v = PutValue(c, CMCreateObject(c), "P", "T", "");
    CMDefineValueData(v, 10, 20);
    CMDefineValueData(v, 30, 5); // contiguous: one segment
    EXPECT_EQ(Segments(v), 1u);
    EXPECT_EQ(Read(v), "0123456789012345678901234");
    CMDefineValueData(v, 90, 20);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDefineOutOfRange});
    CMFinishContainer(c);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// An object's first value made with its data in one call gives the container the bytes that
// CMNewValue and CMWriteValueData give it, for data of every size (none, immediate, one
// segment); an object that holds a value of the property already gets none (no error), and a
// refused call reports as CMNewValue reports.
TEST_F(ContainerValueData, AFirstValueMadeWithItsDataIsWhatTheTwoCallsMake) {
    const std::string sizes[] = {"", "ab", "four", std::string(12, 'c'), std::string(5000, 'd')};
    MemoryFile twoCalls, oneCall;
    for (MemoryFile* f : {&twoCalls, &oneCall}) {
        CMContainer c = NewContainer(*f);
        ASSERT_NE(c, nullptr);
        CMProperty p = CMDeclareProperty(c, "P");
        CMType t = CMDeclareType(c, "T");
        for (const std::string& data : sizes) {
            CMObject o = CMCreateObject(c);
            CMValue v = nullptr;
            if (f == &twoCalls) {
                v = CMNewValue(o, p, t);
                if (!data.empty()) CMWriteValueData(v, data.data(), 0, CMSize(data.size()));
            } else {
                EXPECT_EQ(CMNewFirstValue(o, p, t, data.data(), CMSize(data.size()), &v),
                          kCMFirstValueWritten);
            }
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(Read(v), data);
            CMReleaseValue(v);
            CMDropObject(o);
        }
        CMFinishContainer(c);
        // The empty value is reported at the finish, as every empty value is.
        EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrEmptyValue});
    }
    EXPECT_EQ(oneCall.bytes, twoCalls.bytes);

    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMProperty p = CMDeclareProperty(c, "P");
    CMType t = CMDeclareType(c, "T"), other = CMDeclareType(c, "U");
    // A value of the property there already, of the same type or another: nothing made.
    for (CMType there : {t, other}) {
        CMObject o = CMCreateObject(c);
        CMReleaseValue(PutValue(c, o, "P", CMGetGlobalName(there), "old"));
        CMValue made = reinterpret_cast<CMValue>(o); // not null: the call clears it
        EXPECT_EQ(CMNewFirstValue(o, p, t, "new", 3, &made), kCMFirstValueThere);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(CMNumberOfValues(o, p, nullptr), 1u);
        EXPECT_EQ(GetValue(c, o, "P", CMGetGlobalName(there)), "old");
        EXPECT_TRUE(TakeErrors().empty());
    }
    // Refused as CMNewValue refuses: a property given as the type, a deleted object.
    CMObject o = CMCreateObject(c);
    CMValue made = nullptr;
    EXPECT_EQ(CMNewFirstValue(o, p, p, "x", 1, &made), kCMFirstValueFailed);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrWrongKind});
    EXPECT_EQ(CMNumberOfValues(o, p, nullptr), 0u);
    CMFinishContainer(c);
}

// A first value whose write fails is made and in use, as after CMNewValue and a failed
// CMWriteValueData: the caller is told the write failed and holds the value, also when the
// error handler throws out of the write.
TEST_F(ContainerValueData, AFirstValueWhoseWriteFailsIsStillMadeAndHeld) {
    MemoryFile f;
    f.virtualPrefix = 0xFFFFFF00u;
    CMContainer c = NewContainer(f, kCMConverting);
    ASSERT_NE(c, nullptr);
    TakeErrors();
    CMProperty p = CMDeclareProperty(c, "P");
    CMType t = CMDeclareType(c, "T");
    CMObject o = CMCreateObject(c);
    const std::string big(1000, 'x');
    CMValue v = nullptr;
    EXPECT_EQ(CMNewFirstValue(o, p, t, big.data(), CMSize(big.size()), &v), kCMFirstValueFailed);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrWrite});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(CMGetValueSize(v), 0u);
    EXPECT_EQ(CMNumberOfValues(o, p, t), 1u);
    CMReleaseValue(v);
    CMDiscardContainer(c);

    // The program's handler throws: the value is handed out before the write.
    struct Thrown {};
    auto throwing = [](const char* op) -> CMHandlerAddr {
        if (!std::strcmp(op, kCMReportErrorOp))
            return reinterpret_cast<CMHandlerAddr>(
                +[](CMRefCon, CMErrorNbr, const void*) { throw Thrown{}; });
        return SessionMetaHandler()(op);
    };
    CMSession s = CMCreateSession(+throwing, nullptr);
    CMInstallMetaHandler(s, kMemoryType, MemoryMetaHandler());
    MemoryFile thrown;
    thrown.virtualPrefix = 0xFFFFFF00u;
    c = CMOpenNewContainer(s, &thrown, kMemoryType, kCMConverting, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    o = CMCreateObject(c);
    p = CMDeclareProperty(c, "P");
    t = CMDeclareType(c, "T");
    v = nullptr;
    EXPECT_THROW(CMNewFirstValue(o, p, t, big.data(), CMSize(big.size()), &v), Thrown);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(CMNumberOfValues(o, p, t), 1u);
    CMReleaseValue(v);
    CMDiscardContainer(c);
    CMDestroySession(s, 1);
}

} // namespace
} // namespace cmtest
