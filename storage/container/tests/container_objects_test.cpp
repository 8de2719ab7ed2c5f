// Objects, global names, types, properties, values and reference lists.
#include "storage/container/tests/cm_test_support.h"

#include <algorithm>
#include <functional>
#include <set>

namespace cmtest {
namespace {

using ContainerObjects = ContainerTest;

TEST_F(ContainerObjects, DeclaringNamesReturnsTheSameObjectAndCountsUses) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMProperty p1 = CMDeclareProperty(c, "Varnholtia:ItemData");
    CMProperty p2 = CMDeclareProperty(c, "Varnholtia:ItemData");
    EXPECT_EQ(p1, p2);
    EXPECT_TRUE(CMObjectIsProperty(p1));
    EXPECT_FALSE(CMObjectIsType(p1));
    EXPECT_STREQ(CMGetGlobalName(p1), "Varnholtia:ItemData");
    // Use count 2: dropping twice works, a third drop is error 130.
    CMDropObject(p1);
    CMDropObject(p1);
    EXPECT_TRUE(Errors().numbers.empty());
    CMDropObject(p1);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrObjectReleased});
    EXPECT_EQ(CMDeclareType(c, "Varnholtia:ItemData"), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrNameKind});
    CMType t = CMDeclareType(c, "Varnholtia:Type");
    EXPECT_TRUE(CMObjectIsType(t));
    // Standard names are defined in every container.
    CMProperty seed = CMDeclareProperty(c, "Apple:Global_Name_TOC_Seed");
    EXPECT_EQ(CMObjectID(seed), 2u);
    CMFinishContainer(c);
}

TEST_F(ContainerObjects, ObjectsValuesAndWalksSurviveAReopen) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject a = CMCreateObject(c);
    CMObject b = CMCreateObject(c);
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty q = CMDeclareProperty(c, "Q");
    CMType t = CMDeclareType(c, "T");
    CMType u = CMDeclareType(c, "U");
    CMValue v1 = CMNewValue(a, p, t);
    CMWriteValueData(v1, "one", 0, 3);
    CMValue v2 = CMNewValue(a, p, u);
    CMWriteValueData(v2, "two two two", 0, 11);
    CMValue v3 = CMNewValue(a, q, t);
    CMWriteValueData(v3, "three", 0, 5);
    CMSetValueGeneration(v3, 7);
    CMValue v4 = CMNewValue(b, q, u);
    CMWriteValueData(v4, "4", 0, 1);
    EXPECT_EQ(CMNumberOfProperties(a, nullptr), 2u);
    EXPECT_EQ(CMNumberOfValues(a, p, nullptr), 2u);
    CMObjID ida = CMObjectID(a), idb = CMObjectID(b);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());

    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMObject ra = CMObjectWithID(r, ida);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(GetValue(r, ra, "P", "T"), "one");
    EXPECT_EQ(GetValue(r, ra, "P", "U"), "two two two");
    EXPECT_EQ(GetValue(r, ra, "Q", "T"), "three");
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, idb), "Q", "U"), "4");
    CMProperty rq = CMDeclareProperty(r, "Q");
    CMValue rv3 = CMUseValue(ra, rq, CMDeclareType(r, "T"));
    CMGeneration gen = 0;
    CMContainer owner = nullptr;
    CMObject obj = nullptr;
    CMGetValueInfo(rv3, &owner, &obj, nullptr, nullptr, &gen);
    EXPECT_EQ(gen, 7u);
    EXPECT_EQ(owner, r);
    EXPECT_EQ(obj, ra);
    // Walks: properties of an object, values of a property, objects having a property.
    CMProperty first = CMNextPropertyOfObject(ra, nullptr);
    EXPECT_STREQ(CMGetGlobalName(first), "P");
    EXPECT_STREQ(CMGetGlobalName(CMNextPropertyOfObject(ra, first)), "Q");
    CMValue w = CMNextValue(ra, first, nullptr);
    ASSERT_NE(w, nullptr);
    w = CMNextValue(ra, first, w);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(CMNextValue(ra, first, w), nullptr);
    // The same walk with each value's type in the same call, as CMGetValueInfo tells it.
    std::vector<std::string> typeNames;
    CMType typed = nullptr;
    for (CMValue x = CMNextValueWithType(ra, first, nullptr, &typed); x;
         x = CMNextValueWithType(ra, first, x, &typed)) {
        CMType told = nullptr;
        CMGetValueInfo(x, nullptr, nullptr, nullptr, &told, nullptr);
        EXPECT_EQ(typed, told);
        typeNames.push_back(CMGetGlobalName(typed));
    }
    EXPECT_EQ(typed, nullptr);
    EXPECT_EQ(typeNames, (std::vector<std::string>{"T", "U"}));
    std::vector<CMObjID> having;
    for (CMObject o = CMNextObjectHaving(r, nullptr, rq); o; o = CMNextObjectHaving(r, o, rq))
        having.push_back(CMObjectID(o));
    EXPECT_EQ(having, (std::vector<CMObjID>{ida, idb}));
    int types = 0;
    for (CMType x = CMNextType(r, nullptr); x; x = CMNextType(r, x))
        ++types;
    EXPECT_GE(types, 4); // standard types and T, U, VH:Label_At_Start_Type
    // Writing is refused in a container opened for reading.
    CMWriteValueData(rv3, "x", 0, 1);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrReadOnly});
    CMFinishContainer(r);
}

TEST_F(ContainerObjects, ValueErrors) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = CMCreateObject(c);
    CMProperty p = CMDeclareProperty(c, "P");
    CMType t = CMDeclareType(c, "T");
    CMType u = CMDeclareType(c, "U");
    CMValue v = CMNewValue(o, p, t);
    CMWriteValueData(v, "abc", 0, 3);
    struct Case {
        const char* what;
        std::function<void()> call;
        CMErrorNbr error;
    } cases[] = {
        {"second value of one type", [&] { CMNewValue(o, p, t); }, kCMErrDupType},
        {"type as property", [&] { CMNewValue(o, t, u); }, kCMErrWrongKind},
        {"retype onto an existing type",
         [&] {
             CMValue w = CMNewValue(o, p, u);
             CMWriteValueData(w, "w", 0, 1);
             CMSetValueType(w, t);
         },
         kCMErrDupType},
        {"generation 0", [&] { CMSetValueGeneration(v, 0); }, kCMErrBadGeneration},
        {"write beyond end", [&] { CMWriteValueData(v, "x", 10, 1); }, kCMErrOffsetBeyondEnd},
        {"write a global name",
         [&] {
             CMValue n = CMUseValue(p, CMObjectWithID(c, 24), CMObjectWithID(c, 21));
             CMWriteValueData(n, "x", 0, 1);
         },
         kCMErrWriteGlobalName},
        {"define outside converting", [&] { CMDefineValueData(v, 0, 1); }, kCMErrNotConverting},
        {"release too often",
         [&] {
             CMValue x = CMUseValue(o, p, t);
             CMReleaseValue(x);
             CMReleaseValue(x);
             CMReleaseValue(x);
         },
         kCMErrReleasedValue},
    };
    for (auto& k : cases) {
        Errors().Reset();
        k.call();
        EXPECT_EQ(Errors().numbers, std::vector<CMErrorNbr>{k.error}) << k.what;
    }
    CMDiscardContainer(c);
}

// A new value's object, property and type checked as each call checks them: of the one
// container, live, and of their kinds; a refused value is not made, by either call.
TEST_F(ContainerObjects, ANewValueRefusesObjectsRemovedOrOfAnotherContainer) {
    MemoryFile f, g;
    CMContainer c = NewContainer(f);
    CMContainer other = NewContainer(g);
    CMType t = CMDeclareType(c, "T");
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty otherP = CMDeclareProperty(other, "P");
    CMType otherT = CMDeclareType(other, "T");
    CMObject removed = CMCreateObject(c);
    CMRemoveObject(removed);
    // A removed plain object passed as the property or the type is of the object's own
    // container, so only its deletion check refuses it.
    ASSERT_TRUE(TakeErrors().empty());
    struct Case {
        const char* what;
        CMObject object;
        CMProperty property;
        CMType type;
        CMErrorNbr error;
    } cases[] = {
        {"removed object", removed, p, t, kCMErrDeletedObject},
        {"removed object as the property", nullptr, removed, t, kCMErrDeletedObject},
        {"removed object as the type", nullptr, p, removed, kCMErrDeletedObject},
        {"property of another container", nullptr, otherP, t, kCMErrThreeContainers},
        {"type of another container", nullptr, p, otherT, kCMErrThreeContainers},
        {"no property", nullptr, nullptr, t, kCMErrThreeContainers},
        {"no type", nullptr, p, nullptr, kCMErrThreeContainers},
        {"a type as the property", nullptr, t, t, kCMErrWrongKind},
        {"a property as the type", nullptr, p, p, kCMErrWrongKind},
    };
    for (const Case& k : cases) {
        for (bool first : {false, true}) {
            CMObject o = k.object ? k.object : CMCreateObject(c);
            Errors().Reset();
            CMValue made = nullptr;
            if (first)
                EXPECT_EQ(CMNewFirstValue(o, k.property, k.type, "abcdef", 6, &made),
                          kCMFirstValueFailed)
                    << k.what;
            else
                made = CMNewValue(o, k.property, k.type);
            EXPECT_EQ(made, nullptr) << k.what << (first ? ", first value" : "");
            EXPECT_EQ(Errors().numbers, std::vector<CMErrorNbr>{k.error})
                << k.what << (first ? ", first value" : "");
            if (!k.object) {
                EXPECT_EQ(CMNumberOfProperties(o, nullptr), 0u) << k.what;
                CMDropObject(o);
            }
        }
    }
    // The same objects made into a value of the container's own property and type.
    Errors().Reset();
    CMObject o = CMCreateObject(c);
    CMValue v = nullptr;
    EXPECT_EQ(CMNewFirstValue(o, p, t, "abcdef", 6, &v), kCMFirstValueWritten);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(CMGetValueSize(v), 6u);
    EXPECT_TRUE(TakeErrors().empty());
    CMReleaseValue(v);
    CMDiscardContainer(other);
    CMDiscardContainer(c);
}

TEST_F(ContainerObjects, RemovingObjectsAndValues) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    CMObject a = CMCreateObject(c);
    CMValue v = PutValue(c, a, "P", "T", std::string(100, 'a'));
    PutValue(c, a, "Q", "T", "q");
    CMRetainObject(a);
    CMRemoveObject(a);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrObjectInUse});
    CMDropObject(a);
    CMValue in = CMUseValue(a, CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    CMDeleteValue(v);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrValueInUse});
    CMReleaseValue(in);
    CMDeleteValue(v);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(CMNumberOfProperties(a, CMDeclareProperty(c, "P")), 0u);
    CMGetValueSize(v); // a stale handle is recognised
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeletedValue});
    CMRemoveObjectProperty(a, CMDeclareProperty(c, "Q"));
    EXPECT_EQ(CMNumberOfProperties(a, nullptr), 0u);
    CMObjID id = CMObjectID(a);
    CMRemoveObject(a);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(CMObjectWithID(c, id), nullptr);
    CMObjectID(a);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeletedObject});
    // The TOC object and the label reservation are protected.
    CMRemoveObject(CMObjectWithID(c, 1));
    CMRemoveObject(CMObjectWithID(c, 0x10000));
    EXPECT_EQ(TakeErrors(), (std::vector<CMErrorNbr>{kCMErrObjectInUse, kCMErrObjectInUse}));
    CMObject one = CMObjectWithID(c, 1);
    CMDropObject(one);
    CMDropObject(one);
    CMRemoveObject(one);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeleteProtectedObject});
    CMFinishContainer(c);
    CMContainer r = Open(f);
    EXPECT_EQ(CMObjectWithID(r, id), nullptr);
    CMFinishContainer(r);
}

// The one call that tells whether an identifier names one of the user's objects answers what
// finding the object and asking its kind answer, for every identifier of a container being
// written and read again, and hands out no use of the object.
TEST_F(ContainerObjects, APlainObjectIsToldByItsIdentifierAsByFindingItAndAskingItsKind) {
    auto byKind = [](CMContainer c, CMObjID id) {
        CMObject o = CMObjectWithID(c, id);
        if (!o) return false;
        const bool plain = !CMObjectIsType(o) && !CMObjectIsProperty(o);
        CMDropObject(o);
        return plain;
    };
    // The look-up that answers the plain object itself hands out a use of it, and only of it.
    auto checkEvery = [&](CMContainer c, CMObjID highest) {
        for (CMObjID id = 0; id <= highest + 2; ++id) {
            SCOPED_TRACE(id);
            const bool plain = byKind(c, id);
            EXPECT_EQ(CMIsPlainObjectID(c, id) != 0, plain);
            CMObject found = CMPlainObjectWithID(c, id);
            EXPECT_EQ(found != nullptr, plain);
            if (!found) continue;
            CMObject same = CMObjectWithID(c, id);
            EXPECT_EQ(found, same);
            CMDropObject(same);
            CMDropObject(found);
        }
    };
    // The run look-ups answer as the one-by-one look-ups of the user's identifiers, up to the
    // first that is no plain object of the user's, for runs from every identifier on, upwards
    // and downwards: the run's objects are those the single look-up gives, each with one use.
    auto checkRuns = [&](CMContainer c, CMObjID highest) {
        // The library's own identifiers below the user's stop a run as well.
        std::vector<CMObjID> up = {0, 1, kCMFirstUserObjectID - 1}, down;
        for (CMObjID id = kCMFirstUserObjectID; id <= highest + 2; ++id)
            up.push_back(id);
        down.assign(up.rbegin(), up.rend());
        for (const std::vector<CMObjID>* ids : {&up, &down})
            for (size_t from = 0; from < ids->size(); ++from) {
                SCOPED_TRACE(testing::Message() << (ids == &up ? "up " : "down ") << from);
                const CMObjID* run = ids->data() + from;
                const auto n = CMCount(ids->size() - from);
                CMCount plain = 0;
                while (plain < n && run[plain] >= kCMFirstUserObjectID &&
                       CMIsPlainObjectID(c, run[plain]))
                    ++plain;
                EXPECT_EQ(CMCountPlainObjectIDs(c, run, n), plain);
                std::vector<CMObject> objects(n, nullptr);
                ASSERT_EQ(CMPlainObjectsWithIDs(c, run, n, objects.data()), plain);
                for (CMCount k = 0; k < n; ++k) {
                    if (k >= plain) {
                        EXPECT_EQ(objects[k], nullptr) << k;
                        continue;
                    }
                    CMObject alone = CMPlainObjectWithID(c, run[k]);
                    EXPECT_EQ(objects[k], alone) << k;
                    CMDropObject(alone);
                    CMDropObject(objects[k]);
                }
            }
        EXPECT_EQ(CMCountPlainObjectIDs(c, up.data(), 0), 0u);
        EXPECT_EQ(CMCountPlainObjectIDs(nullptr, up.data(), CMCount(up.size())), 0u);
    };
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    CMObject kept = CMCreateObject(c);
    PutValue(c, kept, "P", "T", "kept");
    CMObject removed = CMCreateObject(c);
    PutValue(c, removed, "P", "T", "removed");
    CMObject bare = CMCreateObject(c); // no value: not written
    const CMObjID keptId = CMObjectID(kept), removedId = CMObjectID(removed);
    const CMObjID bareId = CMObjectID(bare);
    const CMObjID propertyId = CMObjectID(CMDeclareProperty(c, "P"));
    const CMObjID typeId = CMObjectID(CMDeclareType(c, "T"));
    CMDropObject(removed);
    CMRemoveObject(removed);
    ASSERT_TRUE(TakeErrors().empty());
    struct Case {
        CMObjID id;
        bool plain;
    } cases[] = {{keptId, true},  {bareId, true},      {removedId, false}, {propertyId, false},
                 {typeId, false}, {bareId + 1, false}, {0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(CMIsPlainObjectID(c, k.id) != 0, k.plain);
    }
    checkEvery(c, bareId);
    checkRuns(c, bareId);
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());

    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(CMIsPlainObjectID(r, keptId));
    EXPECT_FALSE(CMIsPlainObjectID(r, removedId));
    EXPECT_FALSE(CMIsPlainObjectID(r, propertyId));
    checkEvery(r, bareId);
    checkRuns(r, bareId);
    // No use was handed out: the kept object is dropped to nothing by its one use.
    CMObject o = CMObjectWithID(r, keptId);
    CMDropObject(o);
    CMDropObject(o);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrObjectReleased});
    CMFinishContainer(r);
    EXPECT_FALSE(CMIsPlainObjectID(nullptr, keptId));
    EXPECT_EQ(CMPlainObjectWithID(nullptr, keptId), nullptr);
    EXPECT_TRUE(TakeErrors().empty());
}

// A save's walk over the records steps and drops in one call: it visits what the two calls
// visit, holds only the object it stands on, and drops each one behind it (also at the end).
TEST_F(ContainerObjects, ASteppingWalkVisitsTheObjectsWithUserDataAndDropsEachBehindIt) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    auto tag = [](uintptr_t n) { return reinterpret_cast<CMRefCon>(n); };
    for (uintptr_t i = 1; i <= 6; ++i) {
        CMObject o = CMCreateObject(c);
        if (i != 2 && i != 5) CMSetObjectUserData(o, tag(i));
    }
    std::vector<CMRefCon> expected;
    for (CMObject o = CMNextObjectWithUserData(c, nullptr); o;) {
        expected.push_back(CMObjectUserData(o));
        CMObject next = CMNextObjectWithUserData(c, o);
        CMDropObject(o);
        o = next;
    }
    expected.push_back(tag(7)); // made during the walk below, behind every other
    std::vector<CMRefCon> seen;
    CMObject before = nullptr;
    CMRefCon data = tag(99);
    for (CMObject o = CMStepObjectWithUserData(c, nullptr, &data); o;
         o = CMStepObjectWithUserData(c, o, &data)) {
        EXPECT_EQ(data, CMObjectUserData(o));
        seen.push_back(data);
        CMRemoveObject(o); // its maker's use and the walk's
        EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrObjectInUse});
        if (before) {
            CMRemoveObject(before); // only its maker's use is left
            EXPECT_TRUE(TakeErrors().empty());
        }
        if (seen.size() == 2) CMSetObjectUserData(CMCreateObject(c), tag(7));
        before = o;
    }
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(seen.size(), 5u);
    CMRemoveObject(before);
    EXPECT_TRUE(TakeErrors().empty());
    // A removed object, or one whose every use was dropped, is refused and nothing is walked.
    data = tag(99);
    EXPECT_EQ(CMStepObjectWithUserData(c, before, &data), nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeletedObject});
    CMObject unused = CMCreateObject(c);
    CMSetObjectUserData(unused, tag(8));
    CMDropObject(unused);
    EXPECT_EQ(CMStepObjectWithUserData(c, unused, &data), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrObjectReleased});
    CMDiscardContainer(c);
}

TEST_F(ContainerObjects, AnObjectWhosePropertiesAllWentTakesNewValuesThatSurviveAReopen) {
    // Emptied by deleting its values, or by removing its properties; before and after a save.
    for (const bool byProperty : {false, true})
        for (const bool savedBetween : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "by property " << byProperty << ", saved " << savedBetween);
            MemoryFile f;
            CMContainer c = NewContainer(f, kCMRecycleSpace);
            CMObject a = CMCreateObject(c);
            const CMObjID id = CMObjectID(a);
            CMValue p = PutValue(c, a, "P", "T", "old p");
            CMValue q = PutValue(c, a, "Q", "T", "old q");
            if (savedBetween) {
                CMFinishContainer(c);
                c = Open(f, kCMRecycleSpace);
                ASSERT_NE(c, nullptr);
                a = CMObjectWithID(c, id);
                p = CMUseValue(a, CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
                q = CMUseValue(a, CMDeclareProperty(c, "Q"), CMDeclareType(c, "T"));
            }
            if (savedBetween) {
                // The uses taken above go, so that the values can.
                CMReleaseValue(p);
                CMReleaseValue(q);
            }
            if (byProperty) {
                CMRemoveObjectProperty(a, CMDeclareProperty(c, "P"));
                CMRemoveObjectProperty(a, CMDeclareProperty(c, "Q"));
            } else {
                CMDeleteValue(p);
                CMDeleteValue(q);
            }
            EXPECT_TRUE(TakeErrors().empty());
            EXPECT_EQ(CMNumberOfProperties(a, nullptr), 0u);
            PutValue(c, a, "R", "T", "new r");
            PutValue(c, a, "P", "T", "new p");
            EXPECT_EQ(CMNumberOfProperties(a, nullptr), 2u);
            CMFinishContainer(c);
            EXPECT_TRUE(TakeErrors().empty());
            CMContainer r = Open(f);
            ASSERT_NE(r, nullptr);
            CMObject ra = CMObjectWithID(r, id);
            ASSERT_NE(ra, nullptr);
            EXPECT_EQ(GetValue(r, ra, "R", "T"), "new r");
            EXPECT_EQ(GetValue(r, ra, "P", "T"), "new p");
            EXPECT_EQ(GetValue(r, ra, "Q", "T"), "<none>");
            EXPECT_EQ(CMNumberOfProperties(ra, nullptr), 2u);
            CMFinishContainer(r);
            EXPECT_TRUE(TakeErrors().empty());
        }
}

TEST_F(ContainerObjects, NoOverwriteGivesDeletedIdentifiersAgain) {
    for (bool noOverwrite : {true, false}) {
        MemoryFile f;
        CMContainer c = NewContainer(f, noOverwrite ? kCMNoOverwrite : 0);
        std::vector<CMObject> objects;
        for (int i = 0; i < 6; ++i)
            objects.push_back(CMCreateObject(c));
        CMObjID doomed = CMObjectID(objects[2]);
        CMObjID last = CMObjectID(objects.back());
        CMRemoveObject(objects[2]);
        CMObject again = CMCreateObject(c);
        EXPECT_EQ(CMObjectID(again), noOverwrite ? doomed : last + 1);
        CMDiscardContainer(c);
    }
}

TEST_F(ContainerObjects, MovingValues) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject a = CMCreateObject(c), b = CMCreateObject(c);
    CMValue v = PutValue(c, a, "P", "T", "moving data");
    CMMoveValue(v, b, CMDeclareProperty(c, "Q"));
    EXPECT_EQ(CMNumberOfProperties(a, nullptr), 0u);
    EXPECT_EQ(GetValue(c, b, "Q", "T"), "moving data");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerObjects, BaseTypes) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMType t = CMDeclareType(c, "T"), b1 = CMDeclareType(c, "B1"), b2 = CMDeclareType(c, "B2");
    EXPECT_EQ(CMAttachBaseType(t, b1), 1u);
    EXPECT_EQ(CMAttachBaseType(t, b2), 2u);
    EXPECT_EQ(CMAttachBaseType(t, b1), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDupBaseType});
    CMObjID tid = CMObjectID(t), b2id = CMObjectID(b2);
    CMFinishContainer(c);
    CMContainer r = Open(f, kCMRecycleSpace);
    ASSERT_NE(r, nullptr);
    CMType rt = CMObjectWithID(r, tid);
    CMValue list = CMUseValue(rt, CMObjectWithID(r, 26), CMObjectWithID(r, 27));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(CMGetValueSize(list), 8u);
    CMObjID second = 0;
    CMReadValueData(list, &second, 4, 4);
    EXPECT_EQ(second, b2id); // raw machine order
    CMReleaseValue(list);
    EXPECT_EQ(CMDetachBaseType(rt, CMObjectWithID(r, b2id)), 1u);
    EXPECT_EQ(CMDetachBaseType(rt, nullptr), 0u);
    EXPECT_EQ(CMNumberOfProperties(rt, CMObjectWithID(r, 26)), 0u);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerObjects, ReferenceListsRoundTrip) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject holder = CMCreateObject(c);
    CMObject x = CMCreateObject(c), y = CMCreateObject(c), z = CMCreateObject(c);
    for (CMObject o : {x, y, z})
        PutValue(c, o, "P", "T", "referenced"); // written objects
    CMValue v = PutValue(c, holder, "Refs", "T", "with references");
    CMReference k1 = {0, 0, 0, 1}, k2 = {'k', 'e', 'y', '2'}, k3 = {9, 9, 9, 9};
    CMBindReference(v, x, k1);
    CMBindReference(v, y, k2);
    EXPECT_EQ(CMNumberOfReferences(v), 2u);
    CMBindReference(v, z, k1); // same key: replaced in place
    EXPECT_EQ(CMNumberOfReferences(v), 2u);
    CMBindReference(v, x, k3);
    EXPECT_EQ(CMNumberOfReferences(v), 3u);
    CMReference zero = {0, 0, 0, 0};
    CMBindReference(v, x, zero);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrZeroKey});
    MemoryFile other;
    CMContainer c2 = NewContainer(other);
    CMBindReference(v, CMCreateObject(c2), k2);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrReferenceContainer});
    CMDiscardContainer(c2);
    CMRemoveReference(v, k3);
    CMObjID hid = CMObjectID(holder), xid = CMObjectID(x), yid = CMObjectID(y), zid = CMObjectID(z);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());

    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMValue rv =
        CMUseValue(CMObjectWithID(r, hid), CMDeclareProperty(r, "Refs"), CMDeclareType(r, "T"));
    ASSERT_NE(rv, nullptr);
    EXPECT_EQ(CMNumberOfReferences(rv), 2u);
    EXPECT_EQ(CMObjectID(CMReferencedObject(rv, k1)), zid);
    EXPECT_EQ(CMObjectID(CMReferencedObject(rv, k2)), yid);
    EXPECT_EQ(CMReferencedObject(rv, k3), nullptr);
    CMReference found;
    ASSERT_NE(CMReferenceKeyOf(rv, CMObjectWithID(r, yid), found), nullptr);
    EXPECT_EQ(std::memcmp(found, k2, 4), 0);
    EXPECT_EQ(CMReferenceKeyOf(rv, CMObjectWithID(r, xid), found), nullptr);
    CMReference walk = {0, 0, 0, 0};
    std::vector<std::string> keys;
    while (CMNextReferenceKey(rv, walk))
        keys.emplace_back(reinterpret_cast<char*>(walk), 4);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], "key2");
    CMReference back = {0, 0, 0, 0};
    ASSERT_NE(CMPreviousReferenceKey(rv, back), nullptr);
    EXPECT_EQ(std::memcmp(back, k2, 4), 0);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerObjects, WalkingAReferenceListReadsEachRecordOnce) {
    constexpr uint32_t kCount = 10000;
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject target = CMCreateObject(c);
    PutValue(c, target, "P", "T", "referenced");
    CMObject holder = CMCreateObject(c);
    CMValue v = PutValue(c, holder, "Refs", "T", "with references");
    for (uint32_t k = 1; k <= kCount; ++k) {
        CMReference key = {uint8_t(k >> 24), uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)};
        CMBindReference(v, target, key);
    }
    const CMObjID hid = CMObjectID(holder);
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());

    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMValue rv =
        CMUseValue(CMObjectWithID(r, hid), CMDeclareProperty(r, "Refs"), CMDeclareType(r, "T"));
    ASSERT_NE(rv, nullptr);
    // Far less memory than the whole list takes: each step reads its own record only.
    SetAllocationLimit(LiveAllocatedBytes() + kCount * 8 / 4);
    CMReference walk = {0, 0, 0, 0};
    uint32_t seen = 0;
    while (CMNextReferenceKey(rv, walk)) {
        ++seen;
        ASSERT_EQ(uint32_t(walk[0]) << 24 | walk[1] << 16 | walk[2] << 8 | walk[3], seen);
    }
    EXPECT_EQ(seen, kCount);
    CMReference back = {0, 0, 0, 0};
    ASSERT_NE(CMPreviousReferenceKey(rv, back), nullptr);
    ASSERT_NE(CMPreviousReferenceKey(rv, back), nullptr);
    EXPECT_EQ(back[2] << 8 | back[3], int(kCount - 1));
    SetAllocationLimit(0);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// A value's user data and its reference list are kept apart from the record every value has:
// each value answers its own, set in either order, before and after a reopen, and user data
// (which lives in memory only) leaves the written file as it is without it.
TEST_F(ContainerObjects, AValuesUserDataAndReferencesAreItsOwnAndUserDataIsNotWritten) {
    CMReference k1 = {0, 0, 0, 1}, k2 = {0, 0, 0, 2};
    int x = 0, y = 0;
    struct Ids {
        CMObjID target, a, b, c;
    } ids{};
    // a: user data, then a reference; b: a reference, then user data; c: neither (set to null).
    auto write = [&](MemoryFile& f, bool withUserData) {
        CMContainer c = NewContainer(f);
        CMObject target = CMCreateObject(c);
        PutValue(c, target, "P", "T", "referenced");
        CMObject oa = CMCreateObject(c), ob = CMCreateObject(c), oc = CMCreateObject(c);
        CMValue a = PutValue(c, oa, "P", "T", "a"), b = PutValue(c, ob, "P", "T", "b");
        CMValue vc = PutValue(c, oc, "P", "T", "c");
        for (CMValue v : {a, b, vc})
            EXPECT_EQ(CMValueUserData(v), nullptr);
        if (withUserData) CMSetValueUserData(a, &x);
        CMBindReference(a, target, k1);
        CMBindReference(b, target, k2);
        if (withUserData) {
            CMSetValueUserData(b, &y);
            CMSetValueUserData(vc, nullptr);
            EXPECT_EQ(CMValueUserData(a), &x);
            EXPECT_EQ(CMValueUserData(b), &y);
            EXPECT_EQ(CMValueUserData(vc), nullptr);
            CMSetValueUserData(a, nullptr); // its reference stays
            EXPECT_EQ(CMValueUserData(a), nullptr);
            CMSetValueUserData(a, &y);
        }
        EXPECT_EQ(CMNumberOfReferences(a), 1u);
        EXPECT_EQ(CMNumberOfReferences(b), 1u);
        EXPECT_EQ(CMNumberOfReferences(vc), 0u);
        EXPECT_EQ(CMReferencedObject(a, k2), nullptr);
        EXPECT_EQ(CMObjectID(CMReferencedObject(b, k2)), CMObjectID(target));
        ids = {CMObjectID(target), CMObjectID(oa), CMObjectID(ob), CMObjectID(oc)};
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
    };
    MemoryFile plain, marked;
    write(plain, false);
    write(marked, true);
    EXPECT_EQ(marked.bytes, plain.bytes);

    CMContainer r = Open(marked);
    ASSERT_NE(r, nullptr);
    CMProperty p = CMDeclareProperty(r, "P");
    CMType t = CMDeclareType(r, "T");
    CMValue a = CMUseValue(CMObjectWithID(r, ids.a), p, t);
    CMValue b = CMUseValue(CMObjectWithID(r, ids.b), p, t);
    CMValue vc = CMUseValue(CMObjectWithID(r, ids.c), p, t);
    ASSERT_TRUE(a && b && vc);
    for (CMValue v : {a, b, vc})
        EXPECT_EQ(CMValueUserData(v), nullptr);
    // The reference lists named by the table, then user data beside them, and a walk of each.
    CMSetValueUserData(b, &x);
    CMSetValueUserData(vc, &y);
    EXPECT_EQ(CMValueUserData(a), nullptr);
    EXPECT_EQ(CMValueUserData(b), &x);
    EXPECT_EQ(CMValueUserData(vc), &y);
    EXPECT_EQ(CMObjectID(CMReferencedObject(a, k1)), ids.target);
    EXPECT_EQ(CMObjectID(CMReferencedObject(b, k2)), ids.target);
    for (CMValue v : {a, b}) {
        CMReference walk = {0, 0, 0, 0};
        ASSERT_NE(CMNextReferenceKey(v, walk), nullptr);
        EXPECT_EQ(CMNextReferenceKey(v, walk), nullptr);
    }
    CMReference walk = {0, 0, 0, 0};
    EXPECT_EQ(CMNextReferenceKey(vc, walk), nullptr);
    EXPECT_EQ(CMNumberOfReferences(vc), 0u);
    for (CMValue v : {a, b, vc})
        CMReleaseValue(v);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// User data that needs a record the memory cannot give is refused with the value's error and
// leaves the value as it was; clearing it needs nothing.
TEST_F(ContainerObjects, UserDataWithoutMemoryIsRefusedAndLeavesTheValueAsItWas) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    std::vector<CMValue> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(PutValue(c, CMCreateObject(c), "P", "T", "v"));
    int x = 0;
    // No more memory, and the records' pool used up by new objects.
    SetAllocationLimit(LiveAllocatedBytes());
    for (int made = 0; CMCreateObject(c); ++made)
        ASSERT_LT(made, 1000000);
    TakeErrors();
    size_t refused = values.size();
    for (size_t i = 0; i < values.size() && refused == values.size(); ++i) {
        CMSetValueUserData(values[i], &x);
        if (!TakeErrors().empty()) refused = i; // the blocks freed earlier served those before
    }
    ASSERT_LT(refused, values.size()) << "the pool served every value's user data";
    CMValue v = values[refused];
    CMSetValueUserData(v, &x);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrNoValueSpace});
    EXPECT_EQ(CMValueUserData(v), nullptr);
    CMSetValueUserData(v, nullptr);
    EXPECT_TRUE(TakeErrors().empty());
    for (size_t i = 0; i < refused; ++i)
        EXPECT_EQ(CMValueUserData(values[i]), &x) << i;
    SetAllocationLimit(0);
    CMSetValueUserData(v, &x);
    EXPECT_EQ(CMValueUserData(v), &x);
    EXPECT_TRUE(TakeErrors().empty());
    CMDiscardContainer(c);
}

// The properties and the types are listed in the order they became one: a walk gives each
// once, the other way gives them in turn back, one made during a walk comes at its end, and
// a reopened container lists what was written.
TEST_F(ContainerObjects, WalksOverThePropertiesAndTheTypesGiveEachOnceBothWays) {
    using Names = std::vector<std::string>;
    // Every step's object is dropped behind it; `at`, when given, runs when the walk reaches
    // that name.
    auto walk = [](CMContainer c, bool types, bool forward, const char* at = nullptr,
                   const std::function<void()>& then = {}) {
        Names out;
        CMObject o = nullptr;
        for (int guard = 0; guard < 10000; ++guard) {
            CMObject next = types ? (forward ? CMNextType(c, o) : CMPreviousType(c, o))
                                  : (forward ? CMNextProperty(c, o) : CMPreviousProperty(c, o));
            if (o) CMDropObject(o);
            if (!next) break;
            const char* name = CMGetGlobalName(next);
            out.emplace_back(name ? name : "?");
            if (at && out.back() == at) then();
            o = next;
        }
        return out;
    };
    auto reversed = [](Names n) {
        std::reverse(n.begin(), n.end());
        return n;
    };
    // The declared names in the order the walk gave them (the standard ones left out).
    auto declared = [](const Names& all, char first) {
        Names out;
        for (const std::string& n : all)
            if (n.size() >= 2 && n[0] == first && n[1] == '-') out.push_back(n);
        return out;
    };
    MemoryFile f;
    CMContainer c = NewContainer(f);
    Names props, types;
    for (int i = 0; i < 40; ++i) {
        props.push_back("P-" + std::to_string(i));
        types.push_back("T-" + std::to_string(i));
        CMDeclareProperty(c, props.back().c_str());
        CMDeclareType(c, types.back().c_str());
        if (i % 3 == 0)
            CMReleaseValue(
                PutValue(c, CMCreateObject(c), props.back().c_str(), types.back().c_str(), "v"));
    }
    for (bool kindIsType : {false, true}) {
        const Names& want = kindIsType ? types : props;
        const Names all = walk(c, kindIsType, true);
        EXPECT_EQ(declared(all, kindIsType ? 'T' : 'P'), want);
        EXPECT_TRUE(declared(all, kindIsType ? 'P' : 'T').empty());
        EXPECT_GT(all.size(), want.size()); // the standard names are listed too
        EXPECT_EQ(reversed(walk(c, kindIsType, false)), all);
    }
    // A property made while a walk stands on the eleventh comes at the walk's end.
    const Names during = walk(c, false, true, "P-10", [&] { CMDeclareProperty(c, "P-late"); });
    props.push_back("P-late");
    EXPECT_EQ(declared(during, 'P'), props);
    EXPECT_EQ(reversed(walk(c, false, false)), during);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{});
    CMFinishContainer(c);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{});

    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    for (bool kindIsType : {false, true}) {
        const Names all = walk(r, kindIsType, true);
        Names got = declared(all, kindIsType ? 'T' : 'P');
        Names want = kindIsType ? types : props;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(reversed(walk(r, kindIsType, false)), all);
    }
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// The list of all objects, in order of entry, walked both ways (by every object and by those
// having a property) through objects removed at its two ends, in its middle and just ahead of a
// standing walk, an object made during a walk, and a reopen for writing that reads the objects
// from the table: more of them than one block of the list's places holds.
TEST_F(ContainerObjects, WalksOverAllObjectsGiveEachOnceBothWaysThroughRemovalsAndAdditions) {
    using Ids = std::vector<CMObjID>;
    std::set<CMObjID> made; // every object the test makes
    // The test's objects a walk gives, each dropped behind it; `then` runs when it reaches `at`.
    auto walk = [&made](CMContainer c, bool forward, CMProperty having = nullptr, CMObjID at = 0,
                        const std::function<void()>& then = {}) {
        Ids out;
        CMObject o = nullptr;
        for (int guard = 0; guard < 100000; ++guard) {
            CMObject next = having ? (forward ? CMNextObjectHaving(c, o, having)
                                              : CMPreviousObjectHaving(c, o, having))
                                   : (forward ? CMNextObject(c, o) : CMPreviousObject(c, o));
            if (o) CMDropObject(o);
            if (!next) break;
            const CMObjID id = CMObjectID(next);
            if (made.count(id)) out.push_back(id);
            if (at && id == at) then();
            o = next;
        }
        return out;
    };
    auto reversed = [](Ids n) {
        std::reverse(n.begin(), n.end());
        return n;
    };
    // Every second object has a value of "P", the others one of "Q".
    auto having = [](const Ids& all, const Ids& valued) {
        Ids out;
        for (CMObjID id : all)
            if (std::find(valued.begin(), valued.end(), id) != valued.end()) out.push_back(id);
        return out;
    };
    auto check = [&](CMContainer c, const Ids& want, const Ids& valued) {
        CMProperty p = CMDeclareProperty(c, "P");
        EXPECT_EQ(walk(c, true), want);
        EXPECT_EQ(reversed(walk(c, false)), want);
        EXPECT_EQ(walk(c, true, p), having(want, valued));
        EXPECT_EQ(reversed(walk(c, false, p)), having(want, valued));
    };
    auto remove = [](CMContainer c, Ids& want, size_t at) {
        CMObject o = CMObjectWithID(c, want[at]);
        CMDropObject(o);
        CMRemoveObject(o);
        want.erase(want.begin() + ptrdiff_t(at));
    };

    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace);
    Ids want, valued;
    for (int i = 0; i < 1300; ++i) {
        CMObject o = CMCreateObject(c);
        want.push_back(CMObjectID(o));
        made.insert(want.back());
        const bool p = i % 2 == 0;
        CMReleaseValue(PutValue(c, o, p ? "P" : "Q", "T", "v" + std::to_string(i)));
        if (p) valued.push_back(want.back());
        CMDropObject(o);
    }
    check(c, want, valued);
    // The first three, each found again by a walk from the start; the last two; one between.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(walk(c, true).front(), want.front());
        remove(c, want, 0);
    }
    remove(c, want, want.size() - 1);
    remove(c, want, want.size() - 1);
    remove(c, want, 600);
    check(c, want, valued);
    // Standing on the hundredth: the next one goes and a new one comes, at the end.
    const CMObjID gone = want[100];
    CMObjID late = 0;
    Ids during = walk(c, true, nullptr, want[99], [&] {
        CMObject o = CMObjectWithID(c, gone);
        CMDropObject(o);
        CMRemoveObject(o);
        CMObject fresh = CMCreateObject(c);
        CMReleaseValue(PutValue(c, fresh, "Q", "T", "late"));
        late = CMObjectID(fresh);
        made.insert(late);
        CMDropObject(fresh);
    });
    want.erase(want.begin() + 100);
    want.push_back(late);
    EXPECT_EQ(during, want);
    check(c, want, valued);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{});
    CMFinishContainer(c);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{});

    CMContainer r = Open(f, kCMRecycleSpace);
    ASSERT_NE(r, nullptr);
    check(r, want, valued);
    remove(r, want, 0);
    remove(r, want, want.size() - 1);
    remove(r, want, 700);
    check(r, want, valued);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{});
    CMFinishContainer(r);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{});
}

TEST_F(ContainerObjects, KeptObjectsSurviveAndTheRestIsSwept) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject root = CMCreateObject(c), child = CMCreateObject(c), loose = CMCreateObject(c);
    CMValue rv = PutValue(c, root, "P", "T", "root");
    PutValue(c, child, "P", "T", "child");
    PutValue(c, loose, "P", "T", "loose");
    CMReference k = {0, 0, 0, 1};
    CMBindReference(rv, child, k);
    CMValue cv = CMUseValue(child, CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    CMBindReference(cv, root, k); // a cycle
    CMReleaseValue(cv);
    CMObjID rid = CMObjectID(root), cid = CMObjectID(child), lid = CMObjectID(loose);
    CMMarkObjectKept(root);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    CMContainer r = Open(f);
    EXPECT_NE(CMObjectWithID(r, rid), nullptr);
    EXPECT_NE(CMObjectWithID(r, cid), nullptr);
    EXPECT_EQ(CMObjectWithID(r, lid), nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, cid), "P", "T"), "child");
    CMFinishContainer(r);
}

} // namespace
} // namespace cmtest

namespace cmtest {
namespace {

TEST_F(ContainerObjects, CopyingIdentifiersKeepsNamesAndIds) {
    MemoryFile a, b, clash;
    CMContainer src = NewContainer(a);
    CMObject o = CMCreateObject(src);
    PutValue(src, o, "Prop", "Type", "x");
    CMObjID prop = CMObjectID(CMDeclareProperty(src, "Prop"));
    CMObjID oid = CMObjectID(o);
    CMContainer dst = NewContainer(b, kCMOpenForWrite);
    CMCopyIdentifiers(src, dst);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(CMObjectID(CMDeclareProperty(dst, "Prop")), prop);
    EXPECT_NE(CMObjectWithID(dst, oid), nullptr);
    EXPECT_GT(CMObjectID(CMCreateObject(dst)), oid);
    CMCopyIdentifiers(src, dst); // again: same names, nothing to do
    EXPECT_TRUE(TakeErrors().empty());
    // A destination that has the name under another identifier refuses the copy.
    CMContainer other = NewContainer(clash);
    CMDeclareType(other, "Zzz");
    CMDeclareProperty(other, "Prop");
    CMCopyIdentifiers(src, other);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrIdInUse});
    for (CMContainer c : {src, dst, other})
        CMDiscardContainer(c);
}

} // namespace
} // namespace cmtest

namespace cmtest {
namespace {

TEST_F(ContainerObjects, ManyPropertiesAndTypesOnOneObject) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = CMCreateObject(c);
    for (int i = 0; i < 200; ++i) {
        std::string n = std::to_string(i);
        PutValue(c, o, ("P" + n).c_str(), "T", "p" + n);
        PutValue(c, o, "Many", ("T" + n).c_str(), "t" + n);
    }
    CMObjID id = CMObjectID(o);
    CMFinishContainer(c);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    CMObject ro = CMObjectWithID(r, id);
    EXPECT_EQ(CMNumberOfProperties(ro, nullptr), 201u);
    EXPECT_EQ(CMNumberOfValues(ro, CMDeclareProperty(r, "Many"), nullptr), 200u);
    EXPECT_EQ(GetValue(r, ro, "P150", "T"), "p150");
    EXPECT_EQ(GetValue(r, ro, "Many", "T199"), "t199");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

} // namespace
} // namespace cmtest

namespace cmtest {
namespace {

TEST_F(ContainerObjects, StopKeepingDeletedEndsTheReuseOfIdentifiers) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMNoOverwrite);
    CMObject a = CMCreateObject(c);
    CMObject b = CMCreateObject(c);
    CMObjID ida = CMObjectID(a), idb = CMObjectID(b);
    CMStopKeepingDeleted(c);
    CMRemoveObject(a);
    EXPECT_EQ(CMObjectID(CMCreateObject(c)), idb + 1);
    CMObjectID(a); // the stale handle is still recognised
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeletedObject});
    (void)ida;
    CMDiscardContainer(c);
}

// Values whose segment lists grow far beyond a small record (two values written in turns, so no
// write continues the one before), and many objects: read back whole after a reopen, and every
// byte of the session's memory given back at the end.
TEST_F(ContainerObjects, LongSegmentListsAndManyRecordsReadBackAndAreGivenBack) {
    constexpr int kPieces = 700;
    constexpr int kObjects = 3000;
    MemoryFile f;
    CMContainer c = NewContainer(f);
    ASSERT_NE(c, nullptr);
    CMObject o = CMCreateObject(c);
    CMProperty p = CMDeclareProperty(c, "P");
    CMValue a = CMNewValue(o, p, CMDeclareType(c, "A"));
    CMValue b = CMNewValue(o, p, CMDeclareType(c, "B"));
    std::string wantA, wantB;
    for (int i = 0; i < kPieces; ++i) {
        std::string pa = "a" + std::to_string(i) + "-piece";
        std::string pb = "b" + std::to_string(i) + "-piece";
        CMWriteValueData(a, pa.data(), CMSize(wantA.size()), CMSize(pa.size()));
        CMWriteValueData(b, pb.data(), CMSize(wantB.size()), CMSize(pb.size()));
        wantA += pa;
        wantB += pb;
    }
    CMReleaseValue(a);
    CMReleaseValue(b);
    const CMObjID holder = CMObjectID(o);
    CMObjID middle = 0;
    for (int i = 0; i < kObjects; ++i) {
        CMObject x = CMCreateObject(c);
        if (i == kObjects / 2) middle = CMObjectID(x);
        PutValue(c, x, "Q", "T", std::to_string(i));
        CMDropObject(x);
    }
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());

    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, holder), "P", "A"), wantA);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, holder), "P", "B"), wantB);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, middle), "Q", "T"), std::to_string(kObjects / 2));
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
    CMDestroySession(session, 1);
    session = nullptr;
    EXPECT_EQ(LiveAllocatedBytes(), liveAtStart);
}

} // namespace
} // namespace cmtest
