// A commit copies from the table that the commit before wrote the entries of the objects
// unchanged since: every way an object changes between two commits gives the very file that
// writing every object from its records gives.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_test_support.h"

#include <functional>

namespace cmtest {
namespace {

using ContainerKeptTable = ContainerTest;

constexpr int kKeptObjects = 3000;

struct KeptMade {
    CMProperty p, q, r;
    CMType t, u;
    std::vector<CMObject> objects;
};

// Objects of the forms a table holds: most a plain 16-byte value, some an immediate, some a
// second property, some an empty value; the handles kept for the changes.
KeptMade FillKept(CMContainer c) {
    KeptMade m{CMDeclareProperty(c, "P"), CMDeclareProperty(c, "Q"), CMDeclareProperty(c, "R"),
               CMDeclareType(c, "T"),     CMDeclareType(c, "U"),     {}};
    for (int i = 0; i < kKeptObjects; ++i) {
        CMObject o = CMCreateObject(c);
        CMValue v = CMNewValue(o, m.p, m.t);
        const std::string data = i % 13 == 5  ? std::string(1, 'e')
                                 : i % 7 == 3 ? std::string(3, char('a' + i % 26))
                                              : std::string(16, char('A' + i % 26));
        CMWriteValueData(v, data.data(), 0, CMSize(data.size()));
        CMReleaseValue(v);
        if (i % 11 == 4) {
            CMValue w = CMNewValue(o, m.q, m.t);
            CMWriteValueData(w, "second value", 0, 12);
            CMReleaseValue(w);
        }
        m.objects.push_back(o);
    }
    return m;
}

CMValue KeptP(const KeptMade& m, int i) {
    return CMUseValue(m.objects[size_t(i)], m.p, m.t);
}

struct KeptChange {
    const char* name;
    std::function<void(CMContainer, KeptMade&)> make;
    bool copies; // most objects are unchanged, so most entries are copied
};

const std::vector<KeptChange>& KeptChanges() {
    static const std::vector<KeptChange> changes = {
        {"nothing", [](CMContainer, KeptMade&) {}, true},
        {"bytes overwritten in place",
         [](CMContainer, KeptMade& m) {
             CMValue v = KeptP(m, 1502);
             CMWriteValueData(v, "xy", 3, 2);
             CMReleaseValue(v);
         },
         true},
        {"a value grown at its end",
         [](CMContainer, KeptMade& m) {
             CMValue v = KeptP(m, 1502);
             CMWriteValueData(v, "grown", 16, 5);
             CMReleaseValue(v);
         },
         true},
        {"bytes inserted and deleted",
         [](CMContainer, KeptMade& m) {
             CMValue v = KeptP(m, 12);
             CMInsertValueData(v, "inserted", 4, 8);
             CMReleaseValue(v);
             CMValue w = KeptP(m, 2000);
             CMDeleteValueData(w, 2, 5);
             CMReleaseValue(w);
         },
         true},
        {"an immediate grown into a segment, a value emptied",
         [](CMContainer, KeptMade& m) {
             CMValue v = KeptP(m, 3); // 3 bytes
             CMWriteValueData(v, "longer", 0, 6);
             CMReleaseValue(v);
             CMValue w = KeptP(m, 20);
             CMDeleteValueData(w, 0, 16);
             CMReleaseValue(w);
         },
         true},
        {"a type and a generation set",
         [](CMContainer, KeptMade& m) {
             CMValue v = KeptP(m, 100);
             CMSetValueType(v, m.u);
             CMReleaseValue(v);
             CMValue w = KeptP(m, 101);
             CMSetValueGeneration(w, 7);
             CMReleaseValue(w);
         },
         true},
        {"a value added, a property and an object removed, a value deleted",
         [](CMContainer, KeptMade& m) {
             CMValue v = CMNewValue(m.objects[200], m.r, m.t);
             CMWriteValueData(v, "added value", 0, 11);
             CMReleaseValue(v);
             CMRemoveObjectProperty(m.objects[4], m.q);
             CMRemoveObject(m.objects[300]);
             CMValue w = CMUseValue(m.objects[15], m.q, m.t);
             CMDeleteValue(w);
         },
         true},
        {"objects made",
         [](CMContainer c, KeptMade& m) {
             for (int i = 0; i < 50; ++i) {
                 CMObject o = CMCreateObject(c);
                 CMValue v = CMNewValue(o, m.p, m.t);
                 CMWriteValueData(v, "made since the commit", 0, 21);
                 CMReleaseValue(v);
                 CMDropObject(o);
             }
         },
         true},
        {"a value moved and a reference bound",
         [](CMContainer, KeptMade& m) {
             CMValue v = KeptP(m, 700);
             CMMoveValue(v, m.objects[701], m.r);
             CMReleaseValue(v);
             CMValue w = KeptP(m, 900);
             CMReference key = {1, 2, 3, 4};
             CMBindReference(w, m.objects[901], key);
             CMReleaseValue(w);
         },
         true},
        {"a base type attached", [](CMContainer, KeptMade& m) { CMAttachBaseType(m.u, m.t); },
         true},
        {"every tenth value grown, the later entries moved in their buffers",
         [](CMContainer, KeptMade& m) {
             for (int i = 0; i < kKeptObjects; i += 10) {
                 CMValue v = KeptP(m, i);
                 if (!v) continue;
                 CMWriteValueData(v, "0123456789", CMGetValueSize(v), 10);
                 CMReleaseValue(v);
             }
         },
         false},
    };
    return changes;
}

// Makes the objects, commits, changes them and commits twice more, then finishes; `copying`
// false lets go of the kept table before each commit, so that every object is written from its
// records, as before tables were kept.
void CommitThrice(CMSession session, MemoryFile& file, const KeptChange& change, bool copying,
                  size_t* copied) {
    CMContainer c = CMOpenNewContainer(session, &file, kMemoryType, kCMRecycleSpace, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    KeptMade m = FillKept(c);
    CMCommitContainer(c, 0);
    ASSERT_NE(c->keptToc, nullptr);
    EXPECT_FALSE(c->keptToc->empty());
    auto commit = [&] {
        if (!copying) c->keptToc->clear();
        CMCommitContainer(c, 0);
    };
    change.make(c, m);
    commit();
    *copied = c->entriesCopied;
    commit(); // nothing changed since
    EXPECT_EQ(copying ? c->entriesCopied >= size_t(kKeptObjects) * 8 / 10 : c->entriesCopied == 0,
              true);
    CMFinishContainer(c);
}

TEST_F(ContainerKeptTable, EveryChangeBetweenCommitsGivesTheFileOfATableWrittenWhole) {
    for (const KeptChange& change : KeptChanges()) {
        SCOPED_TRACE(change.name);
        MemoryFile kept, whole;
        size_t copied = 0, none = 0;
        CommitThrice(session, kept, change, true, &copied);
        CommitThrice(session, whole, change, false, &none);
        ASSERT_TRUE(TakeErrors().empty());
        EXPECT_EQ(none, 0u);
        if (change.copies)
            EXPECT_GE(copied, size_t(kKeptObjects) * 8 / 10);
        else
            EXPECT_GT(copied, 0u);
        ASSERT_EQ(kept.bytes.size(), whole.bytes.size());
        EXPECT_TRUE(kept.bytes == whole.bytes);

        // And it reads back: every value as the changes left it.
        CMContainer a = Open(kept);
        CMContainer b = Open(whole);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        CMProperty pa = CMDeclareProperty(a, "P"), pb = CMDeclareProperty(b, "P");
        CMType ta = CMDeclareType(a, "T"), tb = CMDeclareType(b, "T");
        int read = 0;
        CMObject ob = CMNextObjectHaving(b, nullptr, pb);
        for (CMObject oa = CMNextObjectHaving(a, nullptr, pa); oa;
             oa = CMNextObjectHaving(a, oa, pa), ob = CMNextObjectHaving(b, ob, pb)) {
            ASSERT_NE(ob, nullptr);
            EXPECT_EQ(CMObjectID(oa), CMObjectID(ob));
            EXPECT_EQ(GetValue(a, oa, "P", "T"), GetValue(b, ob, "P", "T"));
            ++read;
        }
        EXPECT_EQ(ob, nullptr);
        EXPECT_GT(read, kKeptObjects - 10);
        (void)ta;
        (void)tb;
        CMFinishContainer(a);
        CMFinishContainer(b);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// A reopened container keeps no table from its read: its first commit writes every object, the
// next copies; each file is the one a container that keeps none writes.
TEST_F(ContainerKeptTable, AReopenedContainerCopiesFromItsFirstCommitOn) {
    MemoryFile made;
    {
        size_t copied = 0;
        CommitThrice(session, made, KeptChanges()[0], true, &copied);
    }
    MemoryFile kept = made, whole = made;
    for (MemoryFile* file : {&kept, &whole}) {
        CMContainer c = Open(*file, kCMRecycleSpace);
        ASSERT_NE(c, nullptr);
        CMProperty p = CMDeclareProperty(c, "P");
        CMType t = CMDeclareType(c, "T");
        CMObject o = CMNextObjectHaving(c, nullptr, p);
        for (int i = 0; i < 40 && o; ++i)
            o = CMNextObjectHaving(c, o, p);
        ASSERT_NE(o, nullptr);
        CMValue v = CMUseValue(o, p, t);
        CMWriteValueData(v, "changed after the reopen", 0, 24);
        CMReleaseValue(v);
        CMCommitContainer(c, 0);
        EXPECT_EQ(c->entriesCopied, 0u);
        CMValue w = CMUseValue(o, p, t);
        CMWriteValueData(w, "and again", 0, 9);
        CMReleaseValue(w);
        if (file == &whole) c->keptToc->clear();
        CMCommitContainer(c, 0);
        EXPECT_EQ(c->entriesCopied > size_t(kKeptObjects) / 2, file == &kept);
        CMFinishContainer(c);
    }
    ASSERT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(kept.bytes == whole.bytes);
}

} // namespace
} // namespace cmtest
