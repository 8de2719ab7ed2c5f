// Values read from a table of contents whose records are made when they are first asked for:
// whatever happens to the container before that (other values changed, deleted or moved, the
// container written again, an update layer over it, a merge), each value reads as it was
// written, and the free space never takes its bytes.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_toc_builder.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace cmtest {
namespace {

class ContainerPendingValues : public ContainerTest {
protected:
    void TearDown() override {
        RegisterTarget("doc", nullptr);
        RegisterTarget("layer1", nullptr);
        ContainerTest::TearDown();
    }

    static bool Pending(CMObject o) { return o && (o->flags & cm::kObjPendingValue); }

    std::string Value(CMContainer c, CMObjID id, const char* p = "P", const char* t = "T") {
        CMObject o = CMObjectWithID(c, id);
        if (!o) return "<no object>";
        std::string s = GetValue(c, o, p, t);
        CMDropObject(o);
        return s;
    }

    // Objects with one value of "P" and "T" each: immediates of 1 to 4 bytes, and data of 5
    // bytes and more; every seventh also has a value of "Q", every fifth a generation of its own.
    struct Model {
        std::map<CMObjID, std::string> p, q;
        std::map<CMObjID, CMGeneration> generation;
    };
    Model Write(MemoryFile& f, int count) {
        Model m;
        CMContainer c = NewContainer(f);
        for (int i = 0; i < count; ++i) {
            CMObject o = CMCreateObject(c);
            const CMObjID id = CMObjectID(o);
            std::string data = i < 30 ? std::string(size_t(1 + i % 6), char('a' + i % 26))
                                      : std::string(size_t(5 + i), char('A' + i % 26));
            CMValue v = PutValue(c, o, "P", "T", data);
            m.p[id] = data;
            if (i % 5 == 3) {
                CMSetValueGeneration(v, CMGeneration(10 + i));
                m.generation[id] = CMGeneration(10 + i);
            }
            CMReleaseValue(v);
            if (i % 7 == 6) {
                m.q[id] = "second " + std::to_string(i);
                CMReleaseValue(PutValue(c, o, "Q", "T", m.q[id]));
            }
            CMDropObject(o);
        }
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
        return m;
    }

    static CMGeneration GenerationOf(CMValue v) {
        CMGeneration g = 0;
        CMGetValueInfo(v, nullptr, nullptr, nullptr, nullptr, &g);
        return g;
    }

    // Every value of the model, and only those, with their generations.
    void Check(CMContainer c, const Model& m, const std::string& what) {
        CMProperty p = CMDeclareProperty(c, "P");
        CMType t = CMDeclareType(c, "T");
        size_t found = 0;
        for (CMObject o = CMNextObjectHaving(c, nullptr, p); o; o = CMNextObjectHaving(c, o, p)) {
            const CMObjID id = CMObjectID(o);
            ++found;
            auto it = m.p.find(id);
            ASSERT_NE(it, m.p.end()) << what << " object " << id;
            CMValue v = CMUseValue(o, p, t);
            ASSERT_NE(v, nullptr) << what << " object " << id;
            std::string s(CMGetValueSize(v), '\0');
            CMReadValueData(v, s.data(), 0, CMSize(s.size()));
            EXPECT_EQ(s, it->second) << what << " object " << id;
            auto g = m.generation.find(id);
            EXPECT_EQ(GenerationOf(v), g == m.generation.end() ? 1u : g->second)
                << what << " object " << id;
            CMReleaseValue(v);
        }
        EXPECT_EQ(found, m.p.size()) << what;
        for (auto& [id, data] : m.q)
            EXPECT_EQ(Value(c, id, "Q"), data) << what << " object " << id;
        auto errors = TakeErrors();
        EXPECT_TRUE(errors.empty()) << what << " " << ::testing::PrintToString(errors);
    }
};

// An object read from the table with one value of one segment keeps it pending; a walk by
// property and a count of its properties answer without making its records; the first use
// makes them, and the value is the one written. Objects of two values are entered whole.
TEST_F(ContainerPendingValues, AnObjectsOneValueIsMadeWhenFirstUsed) {
    MemoryFile f;
    Model m = Write(f, 40);
    CMContainer c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty q = CMDeclareProperty(c, "Q");
    for (auto& [id, data] : m.p) {
        CMObject o = CMObjectWithID(c, id);
        EXPECT_EQ(Pending(o), !m.q.count(id)) << id;
        EXPECT_EQ(CMNumberOfProperties(o, nullptr), m.q.count(id) ? 2u : 1u) << id;
        EXPECT_EQ(CMNumberOfProperties(o, p), 1u) << id;
        EXPECT_EQ(CMNumberOfProperties(o, q), m.q.count(id) ? 1u : 0u) << id;
        EXPECT_EQ(Pending(o), !m.q.count(id)) << id;
        CMDropObject(o);
    }
    size_t walked = 0;
    for (CMObject o = CMNextObjectHaving(c, nullptr, q); o; o = CMNextObjectHaving(c, o, q))
        ++walked;
    EXPECT_EQ(walked, m.q.size());
    for (CMObject o = CMNextObjectHaving(c, nullptr, p); o; o = CMNextObjectHaving(c, o, p))
        EXPECT_EQ(Pending(o), !m.q.count(CMObjectID(o)));
    Check(c, m, "read");
    for (auto& [id, data] : m.p)
        EXPECT_FALSE(Pending(CMObjectWithID(c, id))) << id;
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// A use by another property or type answers no value; the use that names the pending value
// gives it, and every use after gives the same value. Its bytes, read ahead at the open, are
// read in pieces as any value's: the length cut at the value's end, nothing past it, for no room
// or no bytes; and once its object is gone its handle reads nothing (error 40).
TEST_F(ContainerPendingValues, AValueIsGivenOnlyToTheUseThatNamesItAndReadsInPieces) {
    MemoryFile f;
    Model m = Write(f, 40);
    CMContainer c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty q = CMDeclareProperty(c, "Q");
    CMType t = CMDeclareType(c, "T");
    CMType u = CMDeclareType(c, "U");
    CMObjID id = 0; // a data value of one segment, and no "Q"
    for (auto& [each, bytes] : m.p)
        if (!id && bytes.size() > 8 && !m.q.count(each)) id = each;
    ASSERT_NE(id, 0u);
    const std::string& data = m.p.at(id);
    CMObject o = CMObjectWithID(c, id);
    ASSERT_TRUE(Pending(o));
    EXPECT_EQ(CMUseValue(o, q, t), nullptr);
    EXPECT_EQ(CMUseValue(o, p, u), nullptr);
    EXPECT_EQ(CMUseValue(o, q, u), nullptr);
    CMValue v = CMUseValue(o, p, t);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(Pending(o));
    EXPECT_EQ(CMUseValue(o, q, t), nullptr);
    EXPECT_EQ(CMUseValue(o, p, t), v);
    CMReleaseValue(v);
    ASSERT_NE(c->readAheadLength, 0u); // the pieces below are read from what was read ahead
    const CMSize size = CMSize(data.size());
    struct Piece {
        CMSize offset, length;
        bool room;
        CMSize read;
    };
    const Piece pieces[] = {
        {0, size, true, size},
        {0, 3, true, 3},
        {2, size, true, size - 2},
        {size - 1, 9, true, 1},
        {size, 1, true, 0},
        {size + 5, 1, true, 0},
        {0, 0, true, 0},
        {0, size, false, 0},
        {4, 4, true, 4},
        {0xFFFFFFF0, 0x20, true, 0},
        {1, 0xFFFFFFFF, true, size - 1},
    };
    for (const Piece& piece : pieces) {
        std::string out(size + 16, '#');
        const CMSize n =
            CMReadValueData(v, piece.room ? out.data() : nullptr, piece.offset, piece.length);
        EXPECT_EQ(n, piece.read) << piece.offset << "+" << piece.length;
        const std::string want = piece.read ? data.substr(piece.offset, piece.read) : std::string();
        EXPECT_EQ(out.substr(0, n), want) << piece.offset << "+" << piece.length;
        EXPECT_EQ(out.substr(n), std::string(out.size() - n, '#'))
            << piece.offset << "+" << piece.length;
    }
    EXPECT_TRUE(TakeErrors().empty());
    CMDropObject(o);
    CMFinishContainer(c);
    c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    p = CMDeclareProperty(c, "P");
    t = CMDeclareType(c, "T");
    o = CMObjectWithID(c, id);
    v = CMUseValue(o, p, t);
    ASSERT_NE(v, nullptr);
    CMRemoveObject(o);
    char out[8] = {};
    EXPECT_EQ(CMReadValueData(v, out, 0, 4), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeletedValue});
    CMFinishContainer(c);
    TakeErrors();
}

// When the memory runs out as a value is first asked for, the use reports error 19 and gives no
// value; the object stays as it was, and once there is memory again the same use gives the value
// as written.
TEST_F(ContainerPendingValues, AValueWhoseRecordsCannotBeMadeIsReportedAndMadeLater) {
    MemoryFile f;
    Model m = Write(f, 200);
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    CMProperty p = CMDeclareProperty(c, "P");
    CMType t = CMDeclareType(c, "T");
    // No more memory: new objects take what the records' pool still holds.
    SetAllocationLimit(LiveAllocatedBytes());
    for (int made = 0; CMCreateObject(c); ++made)
        ASSERT_LT(made, 1000000);
    TakeErrors();
    CMObjID failed = 0;
    for (auto& [id, data] : m.p) {
        CMObject o = CMObjectWithID(c, id);
        ASSERT_NE(o, nullptr);
        const bool pending = Pending(o);
        CMValue v = CMUseValue(o, p, t);
        if (!v) {
            EXPECT_TRUE(pending) << id;
            EXPECT_TRUE(Pending(o)) << id;
            failed = id;
            CMDropObject(o);
            break;
        }
        CMReleaseValue(v);
        CMDropObject(o);
    }
    ASSERT_NE(failed, 0u) << "the pool's chunks served every value";
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrNoValueSpace});
    SetAllocationLimit(0);
    EXPECT_EQ(Value(c, failed), m.p[failed]);
    Check(c, m, "after the memory came back");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// Before any value is read, others are written, grown, cut, deleted with their objects or
// properties, moved to other objects, and new ones made (into the space the deleted ones
// left); the values not touched read as written, in the same open and after it.
TEST_F(ContainerPendingValues, ValuesFirstReadAfterOthersChangedDeletedOrMovedReadAsWritten) {
    MemoryFile f;
    Model m = Write(f, 60);
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty moved = CMDeclareProperty(c, "Moved");
    CMType t = CMDeclareType(c, "T");
    std::vector<CMObjID> ids;
    for (auto& [id, data] : m.p)
        ids.push_back(id);
    for (size_t k = 0; k < ids.size(); ++k) {
        const CMObjID id = ids[k];
        CMObject o = CMObjectWithID(c, id);
        ASSERT_NE(o, nullptr);
        switch (k % 8) {
        case 0: { // written over and grown
            CMValue v = CMUseValue(o, p, t);
            std::string data(40, char('0' + k % 10));
            CMWriteValueData(v, data.data(), 0, CMSize(data.size()));
            std::string& model = m.p[id];
            if (model.size() < data.size()) model.resize(data.size());
            model.replace(0, data.size(), data);
            CMReleaseValue(v);
            break;
        }
        case 1: // the object deleted
            if (m.q.count(id)) break;
            CMDropObject(o);
            CMRemoveObject(o);
            m.p.erase(id);
            m.generation.erase(id);
            o = nullptr;
            break;
        case 2: // the property deleted
            CMRemoveObjectProperty(o, p);
            m.p.erase(id);
            m.generation.erase(id);
            break;
        case 3: { // the value deleted
            CMValue v = CMUseValue(o, p, t);
            CMReleaseValue(v);
            CMDeleteValue(v);
            m.p.erase(id);
            m.generation.erase(id);
            break;
        }
        case 4: { // the value moved, unread, to a new object under another property
            CMValue v = CMUseValue(o, p, t);
            CMObject to = CMCreateObject(c);
            CMMoveValue(v, to, moved);
            CMReleaseValue(v);
            CMDropObject(to);
            m.p.erase(id);
            m.generation.erase(id);
            break;
        }
        case 5: { // cut
            CMValue v = CMUseValue(o, p, t);
            if (CMGetValueSize(v) > 2) {
                CMDeleteValueData(v, 1, 1);
                m.p[id].erase(1, 1);
            }
            CMReleaseValue(v);
            break;
        }
        default:
            break; // left to be read
        }
        if (o) CMDropObject(o);
    }
    // New values of every size, into the space the deleted ones left where it fits.
    for (int i = 0; i < 20; ++i) {
        CMObject o = CMCreateObject(c);
        std::string data(size_t(3 + 7 * i), char('a' + i));
        CMReleaseValue(PutValue(c, o, "P", "T", data));
        m.p[CMObjectID(o)] = data;
        CMDropObject(o);
    }
    for (size_t k = 6; k < ids.size(); k += 8)
        EXPECT_TRUE(Pending(CMObjectWithID(c, ids[k])) || m.q.count(ids[k])) << ids[k];
    Check(c, m, "before the finish");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    Check(r, m, "reopened");
    CMFinishContainer(r);
}

// A container opened for writing and finished again without a value read, once with a new
// object and once unchanged: every value reads as written, and every value left as it was keeps
// its table entry and bytes where they were.
TEST_F(ContainerPendingValues, AReopenedContainerWrittenAgainUnreadKeepsEveryValue) {
    MemoryFile f;
    Model m = Write(f, 50);
    const std::vector<ParsedSegment> before = ParseFirstToc(f.bytes);
    for (bool add : {true, false}) {
        CMContainer c = Open(f, kCMRecycleSpace);
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        if (add) {
            CMObject o = CMCreateObject(c);
            std::string data(300, 'n');
            CMReleaseValue(PutValue(c, o, "P", "T", data));
            m.p[CMObjectID(o)] = data;
            CMDropObject(o);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        const std::vector<ParsedSegment> after = ParseFirstToc(f.bytes);
        for (const ParsedSegment& s : before) {
            if (s.object < kCMFirstUserObjectID || !m.p.count(s.object)) continue;
            bool same = false;
            for (const ParsedSegment& a : after)
                same |= a.object == s.object && a.property == s.property && a.type == s.type &&
                        a.code == s.code && a.a == s.a && a.b == s.b;
            EXPECT_TRUE(same) << "object " << s.object << " property " << s.property;
        }
        CMContainer r = Open(f);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        Check(r, m, add ? "with a new object" : "unchanged");
        CMFinishContainer(r);
    }
}

// A container reopened and committed with none of its values asked for names them as one
// whose every value was used before the commit, byte for byte; most of those not asked for stay
// pending, and all read back as written. Enough objects that their entries meet several buffers'
// ends.
TEST_F(ContainerPendingValues, ACommitOfValuesNotAskedForWritesTheTableOfTheirRecords) {
    MemoryFile f;
    Model m = Write(f, 400);
    MemoryFile unread = f, used = f;
    for (bool use : {false, true}) {
        MemoryFile& file = use ? used : unread;
        CMContainer c = Open(file, kCMRecycleSpace);
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        if (use) {
            for (auto& [id, data] : m.p)
                ASSERT_EQ(Value(c, id), data) << id;
        }
        CMCommitContainer(c, 0);
        ASSERT_TRUE(TakeErrors().empty());
        if (!use) {
            int pending = 0;
            for (auto& [id, data] : m.p) {
                CMObject o = CMObjectWithID(c, id);
                pending += Pending(o);
                CMDropObject(o);
            }
            // All but those with a second value or a generation other than the one before.
            EXPECT_GT(pending, int(m.p.size()) / 2);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    EXPECT_EQ(unread.bytes, used.bytes);
    ParseFirstToc(unread.bytes); // no entry crosses a buffer
    CMContainer r = Open(unread);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    Check(r, m, "committed unread");
    CMFinishContainer(r);
}

// The commit's run over the table asks for the records of objects some places ahead before it
// reaches them: over a reopened container's pending values (whose objects hold no property
// record), objects removed (their places erased), values asked for (their records made from the
// pending ones), objects with two values and new ones, across several of the index's blocks, the
// table is written whole and every value reads back as it was left.
TEST_F(ContainerPendingValues, ACommitReadingAheadOverEveryKindOfObjectWritesTheWholeTable) {
    MemoryFile f;
    Model m = Write(f, 1500);
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    int i = 0;
    std::vector<CMObjID> removed;
    for (auto& [id, data] : m.p) {
        if (i % 11 == 4 && !m.q.count(id)) {
            removed.push_back(id);
        } else if (i % 13 == 2) {
            ASSERT_EQ(Value(c, id), data) << id;
        }
        ++i;
    }
    for (CMObjID id : removed) {
        CMRemoveObject(CMObjectWithID(c, id));
        m.p.erase(id);
        m.generation.erase(id);
    }
    for (int k = 0; k < 40; ++k) {
        CMObject o = CMCreateObject(c);
        const CMObjID id = CMObjectID(o);
        m.p[id] = "new " + std::to_string(k);
        CMReleaseValue(PutValue(c, o, "P", "T", m.p[id]));
        if (k % 2) {
            m.q[id] = "new second " + std::to_string(k);
            CMReleaseValue(PutValue(c, o, "Q", "T", m.q[id]));
        }
        CMDropObject(o);
    }
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());
    ParseFirstToc(f.bytes); // no entry crosses a buffer
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    Check(r, m, "committed after the edits");
    for (CMObjID id : removed)
        EXPECT_EQ(CMObjectWithID(r, id), nullptr) << id;
    CMFinishContainer(r);
}

// Update layers over a target whose values are pending: a layer changes some and leaves the
// others unread; read back, a layer carrying it (kCMMergeLayers) and a merge into one plain
// container (whose data is copied over from the target's stream) give every value as the
// layers left it, and the target's file stays as it was.
TEST_F(ContainerPendingValues, UpdateLayersOverUnreadValuesGiveEveryValue) {
    MemoryFile doc;
    Model m = Write(doc, 30);
    const Model written = m;
    RegisterTarget("doc", &doc);
    const Bytes docBytes = doc.bytes;
    std::vector<CMObjID> ids;
    for (auto& [id, data] : m.p)
        ids.push_back(id);

    MemoryFile layer1;
    CMContainer c1 = CMOpenNewContainer(session, &layer1, kMemoryType, kCMUpdateTarget, 0, 0x0101,
                                        const_cast<char*>("doc"));
    ASSERT_NE(c1, nullptr) << ::testing::PrintToString(TakeErrors());
    {
        CMObject o = CMObjectWithID(c1, ids[4]);
        CMValue v = CMUseValue(o, CMDeclareProperty(c1, "P"), CMDeclareType(c1, "T"));
        CMWriteValueData(v, "layer one", 0, 9);
        m.p[ids[4]].replace(0, std::min<size_t>(9, m.p[ids[4]].size()), "layer one");
        CMReleaseValue(v);
        CMDropObject(o);
        CMRemoveObject(CMObjectWithID(c1, ids[9]));
        m.p.erase(ids[9]);
        m.generation.erase(ids[9]);
    }
    CMFinishContainer(c1);
    ASSERT_TRUE(TakeErrors().empty());
    EXPECT_EQ(doc.bytes, docBytes);
    {
        CMContainer r = Open(layer1);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_TRUE(Pending(CMObjectWithID(r, ids[5])));
        Check(r, m, "the layer read back");
        CMFinishContainer(r);
    }

    // A layer over the first that carries its changes, one more value changed.
    RegisterTarget("layer1", &layer1);
    const Bytes layer1Bytes = layer1.bytes;
    MemoryFile layer2;
    CMContainer c2 = CMOpenNewContainer(session, &layer2, kMemoryType,
                                        CMContainerUseMode(kCMUpdateTarget | kCMMergeLayers), 0,
                                        0x0101, const_cast<char*>("layer1"));
    ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
    {
        CMObject o = CMObjectWithID(c2, ids[12]);
        CMValue v = CMUseValue(o, CMDeclareProperty(c2, "P"), CMDeclareType(c2, "T"));
        CMInsertValueData(v, "two:", 0, 4);
        m.p[ids[12]] = "two:" + m.p[ids[12]];
        CMReleaseValue(v);
        CMDropObject(o);
    }
    CMFinishContainer(c2);
    ASSERT_TRUE(TakeErrors().empty());
    EXPECT_EQ(doc.bytes, docBytes);
    EXPECT_EQ(layer1.bytes, layer1Bytes);
    {
        CMContainer r = Open(layer2);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        Check(r, m, "the carrying layer read back");
        CMFinishContainer(r);
    }

    // A new layer over the target merged with it into one container, one value changed and
    // the others not read first: their data is copied over from the target's stream.
    RegisterTarget("layer1", nullptr);
    m = written; // the layers' changes are not in this one
    MemoryFile merged;
    CMContainer c3 = CMOpenNewContainer(session, &merged, kMemoryType, kCMUpdateTarget, 0, 0x0101,
                                        const_cast<char*>("doc"));
    ASSERT_NE(c3, nullptr) << ::testing::PrintToString(TakeErrors());
    {
        CMObject o = CMObjectWithID(c3, ids[20]);
        CMValue v = CMUseValue(o, CMDeclareProperty(c3, "P"), CMDeclareType(c3, "T"));
        CMInsertValueData(v, "three:", 0, 6);
        m.p[ids[20]] = "three:" + m.p[ids[20]];
        CMReleaseValue(v);
        CMDropObject(o);
    }
    CMMergeIntoTarget(c3, nullptr);
    {
        auto errors = TakeErrors();
        ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
    EXPECT_EQ(doc.bytes, docBytes);
    RegisterTarget("doc", nullptr);
    CMContainer r = Open(merged);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    Check(r, m, "merged into one container");
    CMFinishContainer(r);
}

// Hand-made tables: what a pending value cannot hold (a second type or property, a value in two
// pieces, a reference list, the object named again later in the table) makes its records as it
// is read; a generation, an immediate and an old writer's empty value are held pending. Each
// value reads as the table gives it.
TEST_F(ContainerPendingValues, HandMadeTablesReadTheSameWhateverTheEntriesHold) {
    // "Pname\0Tname\0" names a property 0x10001 and a type 0x10002; "Uname\0" a type 0x10003;
    // "Vname\0" a property 0x10004.
    const Bytes data = Text(std::string("Pname\0Tname\0Uname\0hello worldVname\0", 35));
    const std::vector<TocEntry> names = {
        {1, {0x10001, 24, 21}}, {5, {0, 6}},  {1, {0x10002, 23, 21}}, {5, {6, 6}},
        {1, {0x10003, 23, 21}}, {5, {12, 6}}, {1, {0x10004, 24, 21}}, {5, {29, 6}}};
    struct Case {
        const char* what;
        std::vector<TocEntry> entries;
        bool pending;
        std::string t, u; // the values of types "Tname" and "Uname" ("-": none)
        CMGeneration generation;
        bool writtenAsRead = true; // written again, the value's entries are the ones read
    };
    const std::vector<Case> cases = {
        {"one segment", {{1, {0x10010, 0x10001, 0x10002}}, {5, {18, 5}}}, true, "hello", "-", 1},
        {"a generation",
         {{1, {0x10010, 0x10001, 0x10002}}, {4, {7}}, {5, {24, 5}}},
         true,
         "world",
         "-",
         7},
        {"an immediate",
         {{1, {0x10010, 0x10001, 0x10002}}, {12, {0x41424300}}},
         true,
         "ABC",
         "-",
         1},
        {"an old writer's empty value", // written as the empty immediate it is read as
         {{1, {0x10010, 0x10001, 0x10002}}, {5, {0xFFFFFFFF, 0}}},
         true,
         "",
         "-",
         1,
         false},
        {"two types",
         {{1, {0x10010, 0x10001, 0x10002}}, {5, {18, 5}}, {3, {0x10003}}, {5, {24, 5}}},
         false,
         "hello",
         "world",
         1},
        {"two pieces",
         {{1, {0x10010, 0x10001, 0x10002}}, {6, {18, 6}}, {5, {24, 5}}},
         false,
         "hello world",
         "-",
         1},
        {"named again",
         {{1, {0x10010, 0x10001, 0x10002}},
          {5, {18, 5}},
          {1, {0x10011, 0x10001, 0x10002}},
          {5, {24, 5}},
          {1, {0x10010, 0x10001, 0x10003}},
          {5, {18, 2}}},
         false,
         "hello",
         "he",
         1},
        {"a reference list",
         {{1, {0x10010, 0x10001, 0x10002}},
          {15, {0x10011}},
          {5, {18, 5}},
          {1, {0x10011, 0x10001, 0x10002}},
          {5, {24, 5}}},
         false,
         "hello",
         "-",
         1},
        {"the first holder of a property named before its own entry",
         {{1, {0x10010, 0x10004, 0x10002}},
          {15, {0x10012}},
          {5, {18, 5}},
          {1, {0x10011, 0x10001, 0x10002}},
          {5, {24, 5}},
          {1, {0x10012, 0x10001, 0x10002}},
          {5, {18, 2}}},
         false,
         "-",
         "-",
         1},
        {"an immediate in two pieces",
         {{1, {0x10010, 0x10001, 0x10002}}, {14, {0x41424344}}, {11, {0x45460000}}},
         false,
         "ABCDEF",
         "-",
         1},
        {"a reference list and two pieces",
         {{1, {0x10010, 0x10001, 0x10002}},
          {15, {0x10011}},
          {6, {18, 6}},
          {5, {24, 5}},
          {1, {0x10011, 0x10001, 0x10002}},
          {5, {24, 5}}},
         false,
         "hello world",
         "-",
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<TocEntry> entries = k.entries;
        entries.insert(entries.end(), names.begin(), names.end());
        MemoryFile f;
        f.bytes = BuildFile(data, entries);
        CMContainer c = Open(f);
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        CMObject o = CMObjectWithID(c, 0x10010);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(Pending(o), k.pending);
        CMProperty p = CMDeclareProperty(c, "Pname");
        // The first object having the property is the first of the objects' order that has it.
        for (const char* name : {"Pname", "Vname"}) {
            CMProperty having = CMDeclareProperty(c, name);
            CMObject first = nullptr;
            for (CMObject at = CMNextObject(c, nullptr); at && !first;) {
                if (CMNumberOfProperties(at, having)) first = at;
                CMObject next = CMNextObject(c, at);
                if (at != first) CMDropObject(at);
                at = next;
            }
            CMObject found = CMNextObjectHaving(c, nullptr, having);
            EXPECT_EQ(found, first) << name;
            if (found) CMDropObject(found);
            if (first) CMDropObject(first);
        }
        for (const char* type : {"Tname", "Uname"}) {
            const std::string& want = type[0] == 'T' ? k.t : k.u;
            CMValue v = CMUseValue(o, p, CMDeclareType(c, type));
            if (want == "-") {
                EXPECT_EQ(v, nullptr) << type;
                continue;
            }
            ASSERT_NE(v, nullptr) << type;
            std::string s(CMGetValueSize(v), '\0');
            CMReadValueData(v, s.data(), 0, CMSize(s.size()));
            EXPECT_EQ(s, want) << type;
            if (type[0] == 'T') {
                EXPECT_EQ(GenerationOf(v), k.generation);
            }
            CMReleaseValue(v);
        }
        CMDropObject(o);
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty()) << ::testing::PrintToString(TakeErrors());
        // Written again unread, twice, every user's value keeps its entries (in the order of
        // its object's identifier): no segment is added or lost, so the table does not change
        // from one save to the next.
        auto userSegments = [](const std::vector<ParsedSegment>& toc) {
            std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t>> out;
            for (const ParsedSegment& s : toc)
                if (s.object >= 0x10010)
                    out.emplace_back(s.object, s.property, s.type, s.code, s.a, s.b);
            std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
                return std::get<0>(a) < std::get<0>(b);
            });
            return out;
        };
        auto read = userSegments(ParseFirstToc(f.bytes));
        for (int time = 1; time <= 2; ++time) {
            CMContainer w = Open(f, kCMRecycleSpace);
            ASSERT_NE(w, nullptr) << ::testing::PrintToString(TakeErrors());
            CMFinishContainer(w);
            EXPECT_TRUE(TakeErrors().empty()) << ::testing::PrintToString(TakeErrors());
            auto written = userSegments(ParseFirstToc(f.bytes));
            if (time == 2 || k.writtenAsRead) {
                EXPECT_EQ(written, read) << "written " << time << " times";
            }
            read = written;
        }
    }
}

// Every object of a reopened container is reached as before its reopen: the walks over all
// objects give the same identifiers in the same order both ways, each is found by its
// identifier, and the walk by property gives those that hold it in that order. Enough objects
// that the table's runs of objects stored alike meet buffers' ends, other kinds of entries
// (a second value, a generation of its own) and the index's blocks; each pending value is
// first asked for by a use that does not name it, which gives nothing, then by the one that does.
TEST_F(ContainerPendingValues, EveryObjectIsReachedAfterAReopenAsBefore) {
    MemoryFile f;
    const Model m = Write(f, 1500);
    auto walk = [](CMContainer c, bool forward) {
        std::vector<CMObjID> ids;
        for (CMObject o = forward ? CMNextObject(c, nullptr) : CMPreviousObject(c, nullptr); o;
             o = forward ? CMNextObject(c, o) : CMPreviousObject(c, o))
            ids.push_back(CMObjectID(o));
        return ids;
    };
    CMContainer c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    std::vector<CMObjID> forward = walk(c, true), backward = walk(c, false);
    CMFinishContainer(c);
    // The objects of values in the order they were made (the names' objects among them).
    std::vector<CMObjID> users;
    for (CMObjID id : forward)
        if (m.p.count(id)) users.push_back(id);
    std::vector<CMObjID> written;
    for (auto& [id, data] : m.p)
        written.push_back(id);
    EXPECT_EQ(users, written);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);

    c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(walk(c, true), forward);
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty q = CMDeclareProperty(c, "Q");
    CMType t = CMDeclareType(c, "T");
    CMType u = CMDeclareType(c, "U");
    std::vector<CMObjID> having;
    for (CMObject o = CMNextObjectHaving(c, nullptr, p); o; o = CMNextObjectHaving(c, o, p)) {
        const CMObjID id = CMObjectID(o);
        having.push_back(id);
        EXPECT_EQ(Pending(o), !m.q.count(id)) << id;
        EXPECT_EQ(CMUseValue(o, p, u), nullptr) << id;
        EXPECT_FALSE(Pending(o)) << id;
        CMValue second = CMUseValue(o, q, t);
        EXPECT_EQ(second != nullptr, m.q.count(id) == 1) << id;
        if (second) CMReleaseValue(second);
        CMValue v = CMUseValue(o, p, t);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_EQ(CMUseValue(o, p, t), v) << id;
        CMReleaseValue(v);
        std::string s(CMGetValueSize(v), '\0');
        CMReadValueData(v, s.data(), 0, CMSize(s.size()));
        EXPECT_EQ(s, m.p.at(id)) << id;
        CMReleaseValue(v);
    }
    EXPECT_EQ(having, written);
    for (CMObjID id : forward) {
        CMObject o = CMObjectWithID(c, id);
        ASSERT_NE(o, nullptr) << id;
        EXPECT_EQ(CMObjectID(o), id);
        CMDropObject(o);
    }
    EXPECT_TRUE(TakeErrors().empty());
    CMFinishContainer(c);
    c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    Check(c, m, "reopened again");
    CMFinishContainer(c);
}

// The first step of a walk over a property's values with their types (which an item's record
// takes its value from): for a pending value of another property there is none, and the value
// stays pending, found afterwards as before; of its own property the step gives the value and
// its type, as CMGetValueInfo tells it, and the step after it none. An object of two properties
// gives each property's first value the same way; the value given is the one every later use
// gives, and reads as written.
TEST_F(ContainerPendingValues, AWalksFirstStepGivesAPendingValueWithItsTypeOnlyForItsProperty) {
    MemoryFile f;
    Model m = Write(f, 40);
    CMContainer c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty q = CMDeclareProperty(c, "Q");
    CMType t = CMDeclareType(c, "T");
    for (auto& [id, data] : m.p) {
        const bool two = m.q.count(id) != 0;
        CMObject o = CMObjectWithID(c, id);
        ASSERT_EQ(Pending(o), !two) << id;
        CMType typed = t;
        CMValue ofQ = CMNextValueWithType(o, q, nullptr, &typed);
        EXPECT_EQ(ofQ != nullptr, two) << id;
        if (ofQ) CMReleaseValue(ofQ);
        EXPECT_EQ(typed != nullptr, two) << id;
        EXPECT_EQ(Pending(o), !two) << id; // the other property's step made nothing
        EXPECT_EQ(CMNextValueWithType(o, nullptr, nullptr, &typed), nullptr) << id;
        EXPECT_EQ(typed, nullptr) << id;
        for (CMProperty each : {p, q}) {
            if (each == q && !two) continue;
            CMValue v = CMNextValueWithType(o, each, nullptr, &typed);
            ASSERT_NE(v, nullptr) << id;
            EXPECT_FALSE(Pending(o)) << id;
            CMType told = nullptr;
            CMObject owner = nullptr;
            CMGetValueInfo(v, nullptr, &owner, nullptr, &told, nullptr);
            EXPECT_EQ(typed, told) << id;
            EXPECT_EQ(typed, t) << id;
            EXPECT_EQ(owner, o) << id;
            CMValue used = CMUseValue(o, each, t);
            EXPECT_EQ(used, v) << id;
            std::string s(CMGetValueSize(v), '\0');
            CMReadValueData(v, s.data(), 0, CMSize(s.size()));
            EXPECT_EQ(s, each == p ? data : m.q.at(id)) << id;
            EXPECT_EQ(CMNextValueWithType(o, each, v, &typed), nullptr) << id;
            EXPECT_EQ(typed, nullptr) << id;
            // Without a place for the type, the same value.
            CMValue again = CMNextValueWithType(o, each, nullptr, nullptr);
            EXPECT_EQ(again, v) << id;
            CMReleaseValue(again);
            CMReleaseValue(used);
            CMReleaseValue(v);
        }
        CMDropObject(o);
    }
    Check(c, m, "walked");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// Values of many sizes, so that the container's read-ahead windows end within them: read whole
// and in pieces, forwards and backwards, one at a time and in bulk, each piece reads as written
// whether its bytes lie in the window, past its end or before its start; and after a value is
// written again over its bytes, the new bytes are read, not those read ahead before.
TEST_F(ContainerPendingValues, ValuesAcrossTheReadAheadsEdgesReadAsWritten) {
    MemoryFile f;
    std::map<CMObjID, std::string> written;
    {
        CMContainer c = NewContainer(f);
        uint32_t seed = 12345;
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            const size_t size = 5 + (seed >> 8) % 4000;
            std::string data(size, '\0');
            for (size_t k = 0; k < size; ++k)
                data[k] = char('!' + (i * 7 + k * 13) % 90);
            CMObject o = CMCreateObject(c);
            written[CMObjectID(o)] = data;
            CMReleaseValue(PutValue(c, o, "P", "T", data));
            CMDropObject(o);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    struct Piece {
        const char* what;
        CMSize (*offset)(CMSize size);
        CMSize (*length)(CMSize size);
    };
    const Piece pieces[] = {
        {"whole", [](CMSize) { return CMSize(0); }, [](CMSize n) { return n; }},
        {"the first byte", [](CMSize) { return CMSize(0); }, [](CMSize) { return CMSize(1); }},
        {"the last byte", [](CMSize n) { return n - 1; }, [](CMSize) { return CMSize(1); }},
        {"from the middle on", [](CMSize n) { return n / 2; }, [](CMSize n) { return n; }},
        {"all but the ends", [](CMSize) { return CMSize(1); }, [](CMSize n) { return n - 2; }},
    };
    // `opened`: the container was just opened, so the bulk read finds every value pending.
    auto readAll = [&](CMContainer c, bool opened, bool forward, const std::string& what) {
        CMProperty p = CMDeclareProperty(c, "P");
        CMType t = CMDeclareType(c, "T");
        std::vector<CMObjID> ids;
        for (auto& [id, data] : written)
            ids.push_back(id);
        if (!forward) std::reverse(ids.begin(), ids.end());
        // In bulk first: in a container just opened its values are still pending, and the bulk
        // read takes their bytes from what the table gave; once used, from their records.
        for (CMSize bytesEach : {CMSize(64), CMSize(5000)}) {
            std::string bytes(size_t(bytesEach) * 7, '#');
            CMSize sizes[7];
            CMObjID objects[7];
            CMObject at = nullptr;
            auto next = written.begin();
            do {
                const CMCount n =
                    CMReadValuesHaving(c, &at, p, t, bytes.data(), bytesEach, objects, sizes, 7);
                for (CMCount i = 0; i < n; ++i, ++next) {
                    ASSERT_NE(next, written.end()) << what;
                    EXPECT_EQ(objects[i], next->first) << what;
                    EXPECT_EQ(sizes[i], next->second.size()) << what;
                    const size_t got = std::min<size_t>(bytesEach, next->second.size());
                    EXPECT_EQ(bytes.substr(i * bytesEach, got), next->second.substr(0, got))
                        << what << " in bulk, " << bytesEach << " bytes each, " << objects[i];
                }
            } while (at);
            EXPECT_EQ(next, written.end()) << what;
        }
        for (CMObjID id : ids) {
            const std::string& data = written.at(id);
            CMObject o = CMObjectWithID(c, id);
            EXPECT_EQ(Pending(o), opened) << what << " " << id;
            CMValue v = CMUseValue(o, p, t);
            ASSERT_NE(v, nullptr) << what << " " << id;
            const CMSize size = CMSize(data.size());
            for (const Piece& piece : pieces) {
                const CMSize at = piece.offset(size), length = piece.length(size);
                const CMSize want = std::min(length, size - at);
                std::string out(size + 8, '#');
                EXPECT_EQ(CMReadValueData(v, out.data(), at, length), want)
                    << what << " " << id << " " << piece.what;
                EXPECT_EQ(out.substr(0, want), data.substr(at, want))
                    << what << " " << id << " " << piece.what;
                EXPECT_EQ(out.substr(want), std::string(out.size() - want, '#'))
                    << what << " " << id << " " << piece.what;
            }
            CMReleaseValue(v);
            CMDropObject(o);
        }
        EXPECT_TRUE(TakeErrors().empty()) << what;
    };
    for (bool forward : {true, false}) {
        CMContainer c = Open(f);
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        readAll(c, true, forward, forward ? "forwards" : "backwards");
        CMFinishContainer(c);
    }
    // Each value's bytes read ahead first, then every third written again over them.
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    readAll(c, true, true, "before the writes");
    CMProperty p = CMDeclareProperty(c, "P");
    CMType t = CMDeclareType(c, "T");
    int k = 0;
    for (auto& [id, data] : written) {
        if (k++ % 3) continue;
        for (char& ch : data)
            ch = char(ch == 'z' ? 'a' : 'z');
        CMObject o = CMObjectWithID(c, id);
        CMValue v = CMUseValue(o, p, t);
        CMWriteValueData(v, data.data(), 0, CMSize(data.size()));
        CMReleaseValue(v);
        CMDropObject(o);
    }
    readAll(c, false, true, "after the writes");
    CMFinishContainer(c);
    c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    readAll(c, true, false, "reopened after the writes");
    CMFinishContainer(c);
}

// Short values, whose bytes the read-ahead copies inline by lengths: every stretch of values of 1
// to 40 bytes (those of four bytes or fewer immediate, read without the read-ahead) reads its own
// bytes and writes nothing beyond them, one at a time from every offset at every length, and in
// bulk at every length a slot may have.
TEST_F(ContainerPendingValues, EveryStretchOfAShortValueReadsItsOwnBytesAndNoMore) {
    MemoryFile f;
    std::map<CMObjID, std::string> written;
    {
        CMContainer c = NewContainer(f);
        for (size_t size = 1; size <= 40; ++size) {
            std::string data(size, '\0');
            for (size_t k = 0; k < size; ++k)
                data[k] = char('A' + (size * 5 + k * 3) % 26);
            CMObject o = CMCreateObject(c);
            written[CMObjectID(o)] = data;
            CMReleaseValue(PutValue(c, o, "P", "T", data));
            CMDropObject(o);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    constexpr char kUntouched = '#';
    CMContainer c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    CMProperty p = CMDeclareProperty(c, "P");
    CMType t = CMDeclareType(c, "T");
    // In bulk first, while every value is pending.
    for (CMSize bytesEach = 1; bytesEach <= 41; ++bytesEach) {
        std::string bytes(size_t(bytesEach) * 9 + 8, kUntouched);
        CMSize sizes[9];
        CMObjID objects[9];
        CMObject at = nullptr;
        auto next = written.begin();
        do {
            std::fill(bytes.begin(), bytes.end(), kUntouched);
            const CMCount n =
                CMReadValuesHaving(c, &at, p, t, bytes.data(), bytesEach, objects, sizes, 9);
            for (CMCount i = 0; i < n; ++i, ++next) {
                ASSERT_NE(next, written.end());
                const std::string& data = next->second;
                const size_t got = std::min<size_t>(bytesEach, data.size());
                EXPECT_EQ(bytes.substr(i * bytesEach, got), data.substr(0, got))
                    << data.size() << " bytes in slots of " << bytesEach;
                EXPECT_EQ(bytes.substr(i * bytesEach + got, bytesEach - got),
                          std::string(bytesEach - got, kUntouched))
                    << "the rest of a slot of " << bytesEach << " after " << data.size();
            }
            EXPECT_EQ(bytes.substr(n * bytesEach),
                      std::string(bytes.size() - n * bytesEach, kUntouched))
                << "slots of " << bytesEach;
        } while (at);
        EXPECT_EQ(next, written.end());
    }
    for (const auto& [id, data] : written) {
        CMObject o = CMObjectWithID(c, id);
        CMValue v = CMUseValue(o, p, t);
        ASSERT_NE(v, nullptr) << data.size();
        const CMSize size = CMSize(data.size());
        for (CMSize from = 0; from < size; ++from)
            for (CMSize length = 1; length <= size - from + 1; ++length) {
                const CMSize want = std::min(length, size - from);
                std::string out(size_t(length) + 8, kUntouched);
                EXPECT_EQ(CMReadValueData(v, out.data(), from, length), want)
                    << size << " bytes, " << length << " from " << from;
                EXPECT_EQ(out.substr(0, want), data.substr(from, want))
                    << size << " bytes, " << length << " from " << from;
                EXPECT_EQ(out.substr(want), std::string(out.size() - want, kUntouched))
                    << size << " bytes, " << length << " from " << from;
            }
        CMReleaseValue(v);
        CMDropObject(o);
    }
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// The objects of a table stored alike (one segment each, of the property and type of the value
// pending before) are read in a run; the entries after the run's last object go on from it as
// from any object: a second type or property is its own value, a generation, a reference list
// or a segment that only follows an object's first entry is refused, and the object named
// again later gets its second value. The property's first holder is the first of the objects.
TEST_F(ContainerPendingValues, TheEntriesAfterARunOfObjectsStoredAlikeGoOnFromItsLast) {
    // "Pname\0Tname\0" names a property 0x10001 and a type 0x10002; "Uname\0" a type 0x10003;
    // "Vname\0" a property 0x10004.
    const Bytes data = Text(std::string("Pname\0Tname\0Uname\0hello worldVname\0", 35));
    const std::vector<TocEntry> names = {
        {1, {0x10001, 24, 21}}, {5, {0, 6}},  {1, {0x10002, 23, 21}}, {5, {6, 6}},
        {1, {0x10003, 23, 21}}, {5, {12, 6}}, {1, {0x10004, 24, 21}}, {5, {29, 6}}};
    // 0x10010 is read the general way and gives the run its property and type; 0x10011 and
    // 0x10012 are the run.
    const std::vector<TocEntry> run = {{1, {0x10010, 0x10001, 0x10002}}, {5, {18, 5}},
                                       {1, {0x10011, 0x10001, 0x10002}}, {5, {24, 5}},
                                       {1, {0x10012, 0x10001, 0x10002}}, {12, {0x41424300}}};
    struct Value {
        CMObjID object;
        const char *property, *type;
        std::string bytes; // "-": none
    };
    struct Case {
        const char* what;
        std::vector<TocEntry> after;
        CMErrorNbr error; // of the open, or 0
        std::vector<Value> values;
    };
    const std::vector<Case> cases = {
        {"nothing",
         {},
         0,
         {{0x10010, "Pname", "Tname", "hello"},
          {0x10011, "Pname", "Tname", "world"},
          {0x10012, "Pname", "Tname", "ABC"},
          {0x10012, "Pname", "Uname", "-"}}},
        {"a second type",
         {{3, {0x10003}}, {5, {18, 2}}},
         0,
         {{0x10011, "Pname", "Tname", "world"},
          {0x10011, "Pname", "Uname", "-"},
          {0x10012, "Pname", "Tname", "ABC"},
          {0x10012, "Pname", "Uname", "he"}}},
        {"a second property",
         {{2, {0x10004, 0x10003}}, {5, {24, 3}}},
         0,
         {{0x10012, "Pname", "Tname", "ABC"},
          {0x10012, "Vname", "Uname", "wor"},
          {0x10011, "Vname", "Uname", "-"}}},
        {"the last named again",
         {{1, {0x10020, 0x10001, 0x10002}},
          {5, {18, 1}},
          {1, {0x10012, 0x10001, 0x10003}},
          {5, {19, 1}}},
         0,
         {{0x10012, "Pname", "Tname", "ABC"},
          {0x10012, "Pname", "Uname", "e"},
          {0x10020, "Pname", "Tname", "h"}}},
        {"a generation", {{4, {7}}, {5, {18, 5}}}, kCMErrUnexpectedCode, {}},
        {"a reference list", {{15, {0x10010}}}, kCMErrUnexpectedCode, {}},
        {"a segment", {{5, {18, 5}}}, kCMErrUnexpectedCode, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<TocEntry> entries = run;
        entries.insert(entries.end(), k.after.begin(), k.after.end());
        entries.insert(entries.end(), names.begin(), names.end());
        MemoryFile f;
        f.bytes = BuildFile(data, entries);
        CMContainer c = Open(f);
        if (k.error) {
            EXPECT_EQ(c, nullptr);
            const std::vector<CMErrorNbr> errors = TakeErrors();
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.front(), k.error);
            continue;
        }
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        for (const Value& want : k.values) {
            CMObject o = CMObjectWithID(c, want.object);
            ASSERT_NE(o, nullptr) << want.object;
            CMValue v =
                CMUseValue(o, CMDeclareProperty(c, want.property), CMDeclareType(c, want.type));
            std::string got = "-";
            if (v) {
                got.assign(CMGetValueSize(v), '\0');
                CMReadValueData(v, got.data(), 0, CMSize(got.size()));
                CMReleaseValue(v);
            }
            EXPECT_EQ(got, want.bytes) << want.object << " " << want.property << " " << want.type;
            CMDropObject(o);
        }
        CMObject first = CMNextObjectHaving(c, nullptr, CMDeclareProperty(c, "Pname"));
        EXPECT_EQ(CMObjectID(first), 0x10010u);
        CMDropObject(first);
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty()) << ::testing::PrintToString(TakeErrors());
    }
}

// The objects of a long run of objects stored alike take their records, index entries and places
// on the list of all objects in stretches: an open short of memory at any point of it fails
// with the error reported and every byte it took given back, and one that succeeds finds every
// object by identifier and by walk and reads every value as written (the stretches' records
// left over are taken by the values' records then). Of a container written once, whose values
// lie in rising order, and of one edited since, whose new values lie after the ones that
// follow them in the table (a note of where a value lies may then fail amid a run).
TEST_F(ContainerPendingValues, AnOpenShortOfMemoryInARunFailsWholeAndOneThatSucceedsReadsAll) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "written once");
        MemoryFile f;
        std::map<CMObjID, std::string> written;
        {
            CMContainer c = NewContainer(f);
            for (int i = 0; i < 2000; ++i) {
                CMObject o = CMCreateObject(c);
                const std::string data =
                    "value " + std::to_string(i) + std::string(size_t(i % 9), '+');
                CMReleaseValue(PutValue(c, o, "P", "T", data));
                written[CMObjectID(o)] = data;
                CMDropObject(o);
            }
            CMFinishContainer(c);
            ASSERT_TRUE(TakeErrors().empty());
        }
        if (edited) {
            CMContainer c = Open(f, kCMRecycleSpace);
            ASSERT_NE(c, nullptr);
            CMProperty p = CMDeclareProperty(c, "P");
            CMType t = CMDeclareType(c, "T");
            int k = 0;
            for (auto& [id, data] : written) {
                if (k++ % 5) continue;
                CMObject o = CMObjectWithID(c, id);
                CMValue v = CMUseValue(o, p, t);
                CMReleaseValue(v);
                CMDeleteValue(v);
                data = "value written again " + std::to_string(id);
                CMReleaseValue(PutValue(c, o, "P", "T", data));
            }
            CMFinishContainer(c);
            const std::vector<CMErrorNbr> errors = TakeErrors();
            ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        }
        int failed = 0, succeeded = 0;
        // Steps of 2 KB from nothing to past what the open takes: every stretch's taking is
        // reached with too little left at least once (the records' chunks double from 4 KB).
        for (uint64_t extra = 0; succeeded < 3; extra += 2048) {
            ASSERT_LT(extra, uint64_t(64) << 20) << "the open never succeeded";
            const uint64_t before = LiveAllocatedBytes();
            CMSession s = NewSession();
            ASSERT_NE(s, nullptr);
            SetAllocationLimit(LiveAllocatedBytes() + extra);
            CMContainer c = CMOpenContainer(s, &f, kMemoryType, kCMRecycleSpace);
            SetAllocationLimit(0);
            if (!c) {
                ++failed;
                EXPECT_FALSE(TakeErrors().empty()) << extra;
            } else {
                ++succeeded;
                EXPECT_TRUE(TakeErrors().empty()) << extra;
                CMProperty p = CMDeclareProperty(c, "P");
                CMType t = CMDeclareType(c, "T");
                auto next = written.begin();
                for (CMObject o = CMNextObjectHaving(c, nullptr, p); o;
                     o = CMNextObjectHaving(c, o, p), ++next) {
                    ASSERT_NE(next, written.end()) << extra;
                    ASSERT_EQ(CMObjectID(o), next->first) << extra;
                    CMValue v = CMUseValue(o, p, t);
                    ASSERT_NE(v, nullptr) << extra;
                    std::string bytes(CMGetValueSize(v), '\0');
                    CMReadValueData(v, bytes.data(), 0, CMSize(bytes.size()));
                    EXPECT_EQ(bytes, next->second) << extra << " object " << next->first;
                    CMReleaseValue(v);
                }
                EXPECT_EQ(next, written.end()) << extra;
                std::vector<CMObjID> backward;
                for (CMObject o = CMPreviousObjectHaving(c, nullptr, p); o;
                     o = CMPreviousObjectHaving(c, o, p))
                    backward.push_back(CMObjectID(o));
                EXPECT_EQ(backward.size(), written.size()) << extra;
                EXPECT_TRUE(std::equal(backward.rbegin(), backward.rend(), written.begin(),
                                       [](CMObjID id, const auto& w) { return id == w.first; }))
                    << extra;
                for (auto& [id, data] : written)
                    EXPECT_EQ(Value(c, id), data) << extra << " object " << id;
                CMDiscardContainer(c);
                EXPECT_TRUE(TakeErrors().empty()) << extra;
            }
            CMDestroySession(s, 1);
            EXPECT_EQ(LiveAllocatedBytes(), before) << extra;
        }
        EXPECT_GT(failed, 50);
    }
}

} // namespace
} // namespace cmtest
