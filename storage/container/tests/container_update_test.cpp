// Update layers: a container that records changes to a read-only target in update streams and a
// delete list, and leaves the target's file untouched.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_toc_builder.h"

#include <algorithm>
#include <optional>
#include <random>

namespace cmtest {
namespace {

class ContainerUpdate : public ContainerTest {
protected:
    void TearDown() override {
        RegisterTarget("doc", nullptr);
        RegisterTarget("layer1", nullptr);
        ContainerTest::TearDown();
    }

    CMContainer NewLayer(MemoryFile& layer, const char* target) {
        return CMOpenNewContainer(session, &layer, kMemoryType, kCMUpdateTarget, 0, 0x0101,
                                  const_cast<char*>(target));
    }

    // The target: objects 0x10003.. with values of property "P", type "T".
    struct Target {
        MemoryFile file;
        std::vector<CMObjID> ids;
    };
    void MakeTarget(Target& t, const std::vector<std::string>& values) {
        CMContainer c = NewContainer(t.file);
        for (const std::string& v : values) {
            CMObject o = CMCreateObject(c);
            t.ids.push_back(CMObjectID(o));
            PutValue(c, o, "P", "T", v);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", &t.file);
    }

    // Finishes the layer over the target and checks that the target's file is as it was and
    // that the layer, opened again, holds the model's values.
    void FinishAndCheck(CMContainer c, MemoryFile& layer, const Target& t, const Bytes& original,
                        const std::vector<std::string>& model, const std::string& what = "") {
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        EXPECT_EQ(t.file.bytes, original);
        CMContainer r = Open(layer);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        for (size_t k = 0; k < model.size(); ++k)
            EXPECT_EQ(Value(r, t.ids[k]), model[k]) << what << " value " << k;
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
    }

    std::string Value(CMContainer c, CMObjID id, const char* p = "P", const char* t = "T") {
        CMObject o = CMObjectWithID(c, id);
        return o ? GetValue(c, o, p, t) : "<no object>";
    }

    // Where the update stream of an object lies in a layer file, from its new-values TOC.
    std::optional<ParsedSegment> StreamSegment(const Bytes& layer, CMObjID id) {
        auto own = ParseFirstToc(layer);
        const ParsedSegment* nv = FindSegment(own, 1, 8);
        if (!nv) return std::nullopt;
        auto values = ParseToc(layer, nv->a, nv->b);
        const ParsedSegment* s = FindSegment(values, id, 29);
        if (!s) return std::nullopt;
        return *s;
    }

    // The update stream of an object in a layer file.
    Bytes UpdateStream(const Bytes& layer, CMObjID id) {
        auto s = StreamSegment(layer, id);
        if (!s) return {};
        return Bytes(layer.begin() + s->a, layer.begin() + s->a + s->b);
    }

    Bytes DeleteList(const Bytes& layer) {
        auto own = ParseFirstToc(layer);
        const ParsedSegment* s = FindSegment(own, 1, 10);
        if (!s) return {};
        if (s->code >= 9) { // immediate
            Bytes b(4);
            PutBe32(b, 0, s->a);
            b.resize(s->code - 9);
            return b;
        }
        return Bytes(layer.begin() + s->a, layer.begin() + s->a + s->b);
    }
};

Bytes Be(std::initializer_list<uint32_t> numbers) {
    Bytes b;
    for (uint32_t n : numbers)
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(n >> (24 - 8 * i)));
    return b;
}

// A walk for the objects having a property ends at once where no object was ever given it: it
// still finds every object given it, however it came by it (a new value, a moved one, the
// table read at an open, a target's objects seen through a layer, a layer's own objects).
TEST_F(ContainerUpdate, AWalkByPropertyFindsEveryObjectGivenItHoweverItCameByIt) {
    auto having = [](CMContainer c, const char* name) {
        std::vector<CMObjID> ids;
        CMProperty p = CMDeclareProperty(c, name);
        for (CMObject o = CMNextObjectHaving(c, nullptr, p); o;) {
            ids.push_back(CMObjectID(o));
            CMObject next = CMNextObjectHaving(c, o, p);
            CMDropObject(o);
            o = next;
        }
        return ids;
    };
    Target t;
    {
        CMContainer c = NewContainer(t.file);
        std::vector<CMObject> objects;
        for (int i = 0; i < 4; ++i) {
            objects.push_back(CMCreateObject(c));
            t.ids.push_back(CMObjectID(objects.back()));
        }
        EXPECT_TRUE(having(c, "Stamp").empty());
        PutValue(c, objects[2], "Stamp", "T", "made");
        EXPECT_EQ(having(c, "Stamp"), std::vector<CMObjID>{t.ids[2]});
        CMValue moving = PutValue(c, objects[0], "Other", "T", "moved");
        EXPECT_TRUE(having(c, "Moved").empty());
        CMMoveValue(moving, objects[3], CMDeclareProperty(c, "Moved"));
        EXPECT_EQ(having(c, "Moved"), std::vector<CMObjID>{t.ids[3]});
        EXPECT_TRUE(having(c, "Other").empty());
        for (CMObject o : {objects[1], objects[3]})
            PutValue(c, o, "P", "T", "p");
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    {
        CMContainer r = Open(t.file);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(having(r, "Stamp"), std::vector<CMObjID>{t.ids[2]});
        EXPECT_EQ(having(r, "Moved"), std::vector<CMObjID>{t.ids[3]});
        EXPECT_EQ(having(r, "P"), (std::vector<CMObjID>{t.ids[1], t.ids[3]}));
        CMFinishContainer(r);
    }
    RegisterTarget("doc", &t.file);
    MemoryFile layer;
    CMObjID freshId = 0;
    {
        CMContainer c = NewLayer(layer, "doc");
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_EQ(having(c, "P"), (std::vector<CMObjID>{t.ids[1], t.ids[3]}));
        EXPECT_TRUE(having(c, "Layered").empty());
        CMObject fresh = CMCreateObject(c);
        freshId = CMObjectID(fresh);
        PutValue(c, fresh, "Layered", "T", "of the layer");
        EXPECT_EQ(having(c, "Layered"), std::vector<CMObjID>{freshId});
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(having(r, "Layered"), std::vector<CMObjID>{freshId});
    EXPECT_EQ(having(r, "Stamp"), std::vector<CMObjID>{t.ids[2]});
    EXPECT_EQ(having(r, "P"), (std::vector<CMObjID>{t.ids[1], t.ids[3]}));
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// A target's object given a property through a layer is found by a walk for that property, in
// the layer and in the layer read back: a property the target never had, one that other target
// objects hold, and one the layer's own object holds too.
TEST_F(ContainerUpdate, ATargetsObjectGivenAPropertyThroughTheLayerIsFoundByAWalkForIt) {
    auto having = [](CMContainer c, const char* name) {
        std::vector<CMObjID> ids;
        CMProperty p = CMDeclareProperty(c, name);
        for (CMObject o = CMNextObjectHaving(c, nullptr, p); o;) {
            ids.push_back(CMObjectID(o));
            CMObject next = CMNextObjectHaving(c, o, p);
            CMDropObject(o);
            o = next;
        }
        return ids;
    };
    Target t;
    MakeTarget(t, {"a", "b", "c", "d"});
    MemoryFile layer;
    CMObjID freshId = 0;
    {
        CMContainer c = NewLayer(layer, "doc");
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_TRUE(having(c, "Given").empty());
        PutValue(c, CMObjectWithID(c, t.ids[1]), "Given", "T", "given in the layer");
        EXPECT_EQ(having(c, "Given"), std::vector<CMObjID>{t.ids[1]});
        CMObject fresh = CMCreateObject(c);
        freshId = CMObjectID(fresh);
        PutValue(c, fresh, "Shared", "T", "the layer's own");
        PutValue(c, CMObjectWithID(c, t.ids[2]), "Shared", "T", "a target's");
        EXPECT_EQ(having(c, "Shared"), (std::vector<CMObjID>{t.ids[2], freshId}));
        PutValue(c, CMObjectWithID(c, t.ids[3]), "Q", "T", "beside P");
        EXPECT_EQ(having(c, "Q"), std::vector<CMObjID>{t.ids[3]});
        EXPECT_EQ(having(c, "P"), t.ids);
        CMValue moving = PutValue(c, CMObjectWithID(c, t.ids[0]), "Other", "T", "moved");
        CMMoveValue(moving, CMObjectWithID(c, t.ids[2]), CMDeclareProperty(c, "Moved"));
        EXPECT_EQ(having(c, "Moved"), std::vector<CMObjID>{t.ids[2]});
        CMValue fromTarget = CMUseValue(CMObjectWithID(c, t.ids[3]), CMDeclareProperty(c, "P"),
                                        CMDeclareType(c, "T"));
        CMMoveValue(fromTarget, CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "Carried"));
        EXPECT_EQ(having(c, "Carried"), std::vector<CMObjID>{t.ids[0]});
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(having(r, "Given"), std::vector<CMObjID>{t.ids[1]});
    EXPECT_EQ(having(r, "Shared"), (std::vector<CMObjID>{t.ids[2], freshId}));
    EXPECT_EQ(having(r, "Q"), std::vector<CMObjID>{t.ids[3]});
    EXPECT_EQ(having(r, "P"), (std::vector<CMObjID>{t.ids[0], t.ids[1], t.ids[2]}));
    EXPECT_EQ(having(r, "Moved"), std::vector<CMObjID>{t.ids[2]});
    EXPECT_EQ(having(r, "Carried"), std::vector<CMObjID>{t.ids[0]});
    EXPECT_EQ(Value(r, t.ids[1], "Given"), "given in the layer");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
    // A second layer over the first: the first's additions are seen through it, and its own.
    RegisterTarget("layer1", &layer);
    MemoryFile layer2;
    {
        CMContainer c2 = NewLayer(layer2, "layer1");
        ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_EQ(having(c2, "Given"), std::vector<CMObjID>{t.ids[1]});
        PutValue(c2, CMObjectWithID(c2, t.ids[3]), "Given", "T", "given in the second layer");
        PutValue(c2, CMObjectWithID(c2, freshId), "Given", "T", "and to the first's own");
        EXPECT_EQ(having(c2, "Given"), (std::vector<CMObjID>{t.ids[1], t.ids[3], freshId}));
        CMFinishContainer(c2);
        ASSERT_TRUE(TakeErrors().empty());
    }
    CMContainer r2 = Open(layer2);
    ASSERT_NE(r2, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(having(r2, "Given"), (std::vector<CMObjID>{t.ids[1], t.ids[3], freshId}));
    EXPECT_EQ(having(r2, "Shared"), (std::vector<CMObjID>{t.ids[2], freshId}));
    CMFinishContainer(r2);
    EXPECT_TRUE(TakeErrors().empty());
}

// The walk for the objects having a property is asked again and again (a document's version
// stamp is looked for several times an open): asked again after a change that gives the
// property, takes it away or removes an object, it answers what a look at every object's
// properties answers, from the first object and from objects before and among the holders, in
// a container and in a layer over one.
TEST_F(ContainerUpdate, AWalkByPropertyAskedAgainSeesEveryChangeSinceItWasAsked) {
    // Objects 0 to 4, each with a value of "Base"; "Stamp" on 2 and 4, "Q" on 1.
    using Objects = std::vector<CMObject>;
    auto use = [](CMContainer c, CMObject o, const char* property) {
        return CMUseValue(o, CMDeclareProperty(c, property), CMDeclareType(c, "T"));
    };
    auto deleteValue = [&](CMContainer c, CMObject o, const char* property) {
        CMValue v = use(c, o, property);
        CMReleaseValue(v); // used by the open only
        CMDeleteValue(v);
    };
    struct Case {
        const char* what;
        std::function<void(CMContainer, Objects&)> before; // made before the walk is first asked
        std::function<void(CMContainer, Objects&)> change;
        std::vector<int> holders; // the objects having "Stamp" afterwards
        bool removesTwo;          // the change removes object 2
    };
    const Case cases[] = {
        {"nothing changed", nullptr, [](CMContainer, Objects&) {}, {2, 4}, false},
        {"an earlier object given it",
         nullptr,
         [&](CMContainer c, Objects& o) { CMReleaseValue(PutValue(c, o[1], "Stamp", "T", "b")); },
         {1, 2, 4},
         false},
        {"an object between the holders given it",
         nullptr,
         [&](CMContainer c, Objects& o) { CMReleaseValue(PutValue(c, o[3], "Stamp", "T", "d")); },
         {2, 3, 4},
         false},
        {"the first holder's value deleted",
         nullptr,
         [&](CMContainer c, Objects& o) { deleteValue(c, o[2], "Stamp"); },
         {4},
         false},
        {"the first holder's property removed",
         nullptr,
         [](CMContainer c, Objects& o) {
             CMRemoveObjectProperty(o[2], CMDeclareProperty(c, "Stamp"));
         },
         {4},
         false},
        {"the first holder removed",
         nullptr,
         [](CMContainer, Objects& o) {
             CMRemoveObject(o[2]);
             o[2] = nullptr;
         },
         {4},
         true},
        {"objects before and between the holders removed",
         nullptr,
         [](CMContainer, Objects& o) {
             for (size_t k : {1, 3}) {
                 CMRemoveObject(o[k]);
                 o[k] = nullptr;
             }
         },
         {2, 4},
         false},
        {"the last holder removed",
         nullptr,
         [](CMContainer, Objects& o) {
             CMRemoveObject(o[4]);
             o[4] = nullptr;
         },
         {2},
         false},
        {"an object removed, then an earlier object given it",
         nullptr,
         [&](CMContainer c, Objects& o) {
             CMRemoveObject(o[3]);
             o[3] = nullptr;
             CMReleaseValue(PutValue(c, o[1], "Stamp", "T", "b"));
         },
         {1, 2, 4},
         false},
        {"an object removed, then the first holder removed",
         nullptr,
         [](CMContainer, Objects& o) {
             for (size_t k : {1, 2}) {
                 CMRemoveObject(o[k]);
                 o[k] = nullptr;
             }
         },
         {4},
         true},
        {"a value moved onto an earlier object",
         nullptr,
         [&](CMContainer c, Objects& o) {
             CMValue v = use(c, o[1], "Q");
             CMMoveValue(v, o[0], CMDeclareProperty(c, "Stamp"));
             CMReleaseValue(v);
         },
         {0, 2, 4},
         false},
        {"the first holder's value moved to another property",
         nullptr,
         [&](CMContainer c, Objects& o) {
             CMValue v = use(c, o[2], "Stamp");
             CMMoveValue(v, o[2], CMDeclareProperty(c, "Other"));
             CMReleaseValue(v);
         },
         {4},
         false},
        {"a new object given it",
         nullptr,
         [&](CMContainer c, Objects& o) {
             o.push_back(CMCreateObject(c));
             CMReleaseValue(PutValue(c, o.back(), "Stamp", "T", "new"));
         },
         {2, 4, 5},
         false},
        {"no holder left, then one given it",
         [&](CMContainer c, Objects& o) {
             for (int k : {2, 4})
                 deleteValue(c, o[size_t(k)], "Stamp");
         },
         [&](CMContainer c, Objects& o) { CMReleaseValue(PutValue(c, o[3], "Stamp", "T", "d")); },
         {3},
         false},
    };
    // The objects having the property after `from` (null: all), by the walk for it and by a look
    // at each object; the walk's objects dropped behind it.
    auto walk = [](CMContainer c, CMObject from) {
        std::vector<CMObject> found;
        CMProperty p = CMDeclareProperty(c, "Stamp");
        for (CMObject o = CMNextObjectHaving(c, from, p); o;) {
            found.push_back(o);
            CMObject next = CMNextObjectHaving(c, o, p);
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    auto looked = [](CMContainer c, CMObject from) {
        std::vector<CMObject> found;
        CMProperty p = CMDeclareProperty(c, "Stamp");
        for (CMObject o = CMNextObject(c, from); o;) {
            if (CMObjectID(o) >= kCMFirstUserObjectID && CMNumberOfProperties(o, p))
                found.push_back(o);
            CMObject next = CMNextObject(c, o);
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    Target t;
    {
        CMContainer c = NewContainer(t.file);
        for (int k = 0; k < 5; ++k) {
            CMObject o = CMCreateObject(c);
            t.ids.push_back(CMObjectID(o));
            CMReleaseValue(PutValue(c, o, "Base", "T", "o")); // kept by the file
            if (k == 2 || k == 4) CMReleaseValue(PutValue(c, o, "Stamp", "T", "s"));
            if (k == 1) CMReleaseValue(PutValue(c, o, "Q", "T", "q"));
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", &t.file);
    }
    for (bool layered : {false, true})
        for (int start : {-1, 0, 2})
            for (bool askedBefore : {true, false})
                for (const Case& k : cases) {
                    if (start == 2 && k.removesTwo) continue;
                    const std::string what = std::string(k.what) + (layered ? ", in a layer" : "") +
                                             ", from " + std::to_string(start) +
                                             (askedBefore ? "" : ", not asked before");
                    MemoryFile copy = t.file;
                    MemoryFile layer;
                    CMContainer c = layered ? NewLayer(layer, "doc") : Open(copy, kCMRecycleSpace);
                    ASSERT_NE(c, nullptr) << what << ::testing::PrintToString(TakeErrors());
                    Objects o;
                    for (CMObjID id : t.ids)
                        o.push_back(CMObjectWithID(c, id));
                    if (k.before) k.before(c, o);
                    CMObject from = start < 0 ? nullptr : o[size_t(start)];
                    // Asked once before the change: the first step only, as a look-up for the
                    // first holder asks it. Not asked, the open's table answers the first look-up.
                    if (askedBefore)
                        if (CMObject first =
                                CMNextObjectHaving(c, from, CMDeclareProperty(c, "Stamp")))
                            CMDropObject(first);
                    k.change(c, o);
                    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{}) << what;
                    std::vector<CMObject> expected;
                    for (int h : k.holders)
                        if (h > start) expected.push_back(o[size_t(h)]);
                    EXPECT_EQ(looked(c, from), expected) << what;
                    EXPECT_EQ(walk(c, from), expected) << what;
                    EXPECT_EQ(walk(c, from), expected) << what << ", asked twice";
                    CMDiscardContainer(c);
                    TakeErrors();
                }
}

// A property no object has, looked up (a document's version stamp before its first save), is
// then given to one object, whose look-up is answered without a walk: asked after a change that
// gives the property to an object before or after it, takes it away, removes the holder or
// another object, or after look-ups of other properties, the walk answers what a look at every
// object's properties answers, in a new container, in one opened and in a layer, looked up or
// not before and after the property was given.
TEST_F(ContainerUpdate, APropertyGivenForTheFirstTimeIsFoundAndEveryChangeSinceIsSeen) {
    // Objects 0 to 4, each with a value of "Base"; "Fresh" given to 3 before the change.
    using Objects = std::vector<CMObject>;
    auto fresh = [](CMContainer c) { return CMDeclareProperty(c, "Fresh"); };
    auto use = [&](CMContainer c, CMObject o) {
        return CMUseValue(o, fresh(c), CMDeclareType(c, "T"));
    };
    struct Case {
        const char* what;
        std::function<void(CMContainer, Objects&)> change;
        std::vector<int> holders; // the objects having "Fresh" afterwards
    };
    const Case cases[] = {
        {"nothing changed", [](CMContainer, Objects&) {}, {3}},
        {"an earlier object given it",
         [&](CMContainer c, Objects& o) { CMReleaseValue(PutValue(c, o[1], "Fresh", "T", "b")); },
         {1, 3}},
        {"a later object given it",
         [&](CMContainer c, Objects& o) { CMReleaseValue(PutValue(c, o[4], "Fresh", "T", "e")); },
         {3, 4}},
        {"the holder's property removed",
         [&](CMContainer c, Objects& o) { CMRemoveObjectProperty(o[3], fresh(c)); },
         {}},
        {"the holder's value deleted",
         [&](CMContainer c, Objects& o) {
             CMValue v = use(c, o[3]);
             CMReleaseValue(v);
             CMDeleteValue(v);
         },
         {}},
        {"the holder removed",
         [](CMContainer, Objects& o) {
             CMRemoveObject(o[3]);
             o[3] = nullptr;
         },
         {}},
        {"another object removed",
         [](CMContainer, Objects& o) {
             CMRemoveObject(o[1]);
             o[1] = nullptr;
         },
         {3}},
        {"another object removed, then an earlier object given it",
         [&](CMContainer c, Objects& o) {
             CMRemoveObject(o[0]);
             o[0] = nullptr;
             CMReleaseValue(PutValue(c, o[1], "Fresh", "T", "b"));
         },
         {1, 3}},
        {"other objects removed, then the holder removed",
         [](CMContainer, Objects& o) {
             for (size_t k : {1, 4, 3}) {
                 CMRemoveObject(o[k]);
                 o[k] = nullptr;
             }
         },
         {}},
        {"the holder's value moved onto an earlier object",
         [&](CMContainer c, Objects& o) {
             CMValue v = use(c, o[3]);
             CMMoveValue(v, o[0], fresh(c));
             CMReleaseValue(v);
         },
         {0}},
        {"the holder's value moved to another property",
         [&](CMContainer c, Objects& o) {
             CMValue v = use(c, o[3]);
             CMMoveValue(v, o[3], CMDeclareProperty(c, "Other"));
             CMReleaseValue(v);
         },
         {}},
        {"other new properties given and looked up, then an earlier object given it",
         [&](CMContainer c, Objects& o) {
             for (int k = 0; k < 8; ++k) {
                 const std::string name = "New" + std::to_string(k);
                 CMReleaseValue(PutValue(c, o[size_t(k % 3)], name.c_str(), "T", "n"));
                 if (CMObject f =
                         CMNextObjectHaving(c, nullptr, CMDeclareProperty(c, name.c_str())))
                     CMDropObject(f);
             }
             CMReleaseValue(PutValue(c, o[2], "Fresh", "T", "c"));
         },
         {2, 3}},
    };
    auto walk = [&](CMContainer c) {
        std::vector<CMObject> found;
        for (CMObject o = CMNextObjectHaving(c, nullptr, fresh(c)); o;) {
            found.push_back(o);
            CMObject next = CMNextObjectHaving(c, o, fresh(c));
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    auto looked = [&](CMContainer c) {
        std::vector<CMObject> found;
        for (CMObject o = CMNextObject(c, nullptr); o;) {
            if (CMObjectID(o) >= kCMFirstUserObjectID && CMNumberOfProperties(o, fresh(c)))
                found.push_back(o);
            CMObject next = CMNextObject(c, o);
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    Target t;
    {
        CMContainer c = NewContainer(t.file);
        for (int k = 0; k < 5; ++k) {
            CMObject o = CMCreateObject(c);
            t.ids.push_back(CMObjectID(o));
            CMReleaseValue(PutValue(c, o, "Base", "T", "o"));
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", &t.file);
    }
    for (const char* where : {"new", "opened", "layer"})
        for (int asked = 0; asked < 4; ++asked)
            for (const Case& k : cases) {
                const bool beforeGiven = asked & 1;
                const bool afterGiven = asked & 2;
                const std::string what = std::string(k.what) + ", " + where +
                                         (beforeGiven ? ", looked up before it was given" : "") +
                                         (afterGiven ? ", looked up after" : "");
                MemoryFile copy = t.file;
                MemoryFile made;
                MemoryFile layer;
                const bool isNew = where[0] == 'n';
                CMContainer c = isNew             ? NewContainer(made)
                                : where[0] == 'o' ? Open(copy, kCMRecycleSpace)
                                                  : NewLayer(layer, "doc");
                ASSERT_NE(c, nullptr) << what << ::testing::PrintToString(TakeErrors());
                Objects o;
                for (size_t n = 0; n < t.ids.size(); ++n) {
                    o.push_back(isNew ? CMCreateObject(c) : CMObjectWithID(c, t.ids[n]));
                    if (isNew) CMReleaseValue(PutValue(c, o.back(), "Base", "T", "o"));
                }
                auto lookUp = [&] {
                    if (CMObject first = CMNextObjectHaving(c, nullptr, fresh(c)))
                        CMDropObject(first);
                };
                if (beforeGiven) lookUp();
                CMReleaseValue(PutValue(c, o[3], "Fresh", "T", "d"));
                if (afterGiven) lookUp();
                k.change(c, o);
                EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{}) << what;
                std::vector<CMObject> expected;
                for (int h : k.holders)
                    expected.push_back(o[size_t(h)]);
                EXPECT_EQ(looked(c), expected) << what;
                EXPECT_EQ(walk(c), expected) << what;
                EXPECT_EQ(walk(c), expected) << what << ", asked twice";
                CMDiscardContainer(c);
                TakeErrors();
            }
}

// A save deletes the objects of the components deleted since the last one and then looks up the
// document's version stamp: a deletion keeps the look-up's answer (the one asked last, or the
// first holder the open's table gave) unless the object deleted is that answer, also where it
// is the first holder of another property (objects 0 and 1), and the walk then answers what a
// look at every object answers. In a layer a deletion forgets the answer.
TEST_F(ContainerUpdate, ADeletionKeepsTheStampsLookUpUnlessItDeletesTheStampsObject) {
    // Objects 0 to 5 in the file, each with a value of "Base"; "Stamp" on 2 and 4, "Q" on 1;
    // object 6 made in the container opened, with no value.
    using Objects = std::vector<CMObject>;
    struct Case {
        const char* what;
        std::vector<size_t> removed; // in this order
        bool keeps;                  // the answer is kept after the removals (not in a layer)
        bool thenGiven;              // object 0 given "Stamp" after the removals
        std::vector<int> holders;    // the objects having "Stamp" at the end
    };
    const Case cases[] = {
        {"an object before the stamp's", {0}, true, false, {2, 4}},
        {"an object holding another property", {1}, true, false, {2, 4}},
        {"an object between the holders", {3}, true, false, {2, 4}},
        {"the last holder", {4}, true, false, {2}},
        {"the last object of the file", {5}, true, false, {2, 4}},
        {"an object made since", {6}, true, false, {2, 4}},
        {"objects before, between and after it", {0, 1, 3, 5, 6}, true, false, {2, 4}},
        {"the stamp's object", {2}, false, false, {4}},
        {"other objects, then the stamp's", {0, 3, 2}, false, false, {4}},
        {"every holder", {4, 2}, false, false, {}},
        {"an object removed, then an earlier object given it", {3}, true, true, {0, 2, 4}},
        {"the stamp's object removed, then an earlier object given it", {2}, false, true, {0, 4}},
    };
    auto stamp = [](CMContainer c) { return CMDeclareProperty(c, "Stamp"); };
    // Whether the index keeps an answer of the look-up for the first holder of "Stamp".
    auto kept = [&](CMContainer c) {
        const cm::ObjectIndex* index = c->index;
        const CMObjID p = CMObjectID(stamp(c));
        if (index->havingWalk.known && index->havingWalk.property == p) return true;
        for (size_t i = 0; i < index->firstHolderCount; ++i)
            if (index->firstHolders[i].property == p) return true;
        return false;
    };
    auto walk = [&](CMContainer c) {
        std::vector<CMObject> found;
        for (CMObject o = CMNextObjectHaving(c, nullptr, stamp(c)); o;) {
            found.push_back(o);
            CMObject next = CMNextObjectHaving(c, o, stamp(c));
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    auto looked = [&](CMContainer c) {
        std::vector<CMObject> found;
        for (CMObject o = CMNextObject(c, nullptr); o;) {
            if (CMObjectID(o) >= kCMFirstUserObjectID && CMNumberOfProperties(o, stamp(c)))
                found.push_back(o);
            CMObject next = CMNextObject(c, o);
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    auto fill = [&](CMContainer c, CMObject o, int k) {
        CMReleaseValue(PutValue(c, o, "Base", "T", "o")); // kept by the file
        if (k == 2 || k == 4) CMReleaseValue(PutValue(c, o, "Stamp", "T", "s"));
        if (k == 1) CMReleaseValue(PutValue(c, o, "Q", "T", "q"));
    };
    Target t;
    {
        CMContainer c = NewContainer(t.file);
        for (int k = 0; k < 6; ++k) {
            CMObject o = CMCreateObject(c);
            t.ids.push_back(CMObjectID(o));
            fill(c, o, k);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", &t.file);
    }
    // Opened and looked up; opened, the answer the first holder its table gave; made new and
    // looked up; a layer.
    for (const char* where : {"opened", "opened, the table's first holder", "new", "layer"})
        for (const Case& k : cases) {
            const std::string what = std::string(k.what) + ", " + where;
            const bool isNew = where[0] == 'n';
            const bool layered = where[0] == 'l';
            MemoryFile copy = t.file;
            MemoryFile made;
            MemoryFile layer;
            CMContainer c = isNew     ? NewContainer(made)
                            : layered ? NewLayer(layer, "doc")
                                      : Open(copy, kCMRecycleSpace);
            ASSERT_NE(c, nullptr) << what << ::testing::PrintToString(TakeErrors());
            Objects o;
            for (size_t n = 0; n < t.ids.size(); ++n) {
                o.push_back(isNew ? CMCreateObject(c) : CMObjectWithID(c, t.ids[n]));
                if (isNew) fill(c, o.back(), int(n));
            }
            o.push_back(CMCreateObject(c)); // given no property: the table's answers stay
            if (std::strcmp(where, "opened, the table's first holder") != 0) {
                CMObject first = CMNextObjectHaving(c, nullptr, stamp(c));
                EXPECT_EQ(first, o[2]) << what;
                if (first) CMDropObject(first);
            }
            if (!layered) EXPECT_TRUE(kept(c)) << what << ", before the removals";
            for (size_t r : k.removed) {
                CMRemoveObject(o[r]);
                o[r] = nullptr;
            }
            if (layered)
                EXPECT_FALSE(kept(c)) << what;
            else
                EXPECT_EQ(kept(c), k.keeps) << what;
            if (k.thenGiven) CMReleaseValue(PutValue(c, o[0], "Stamp", "T", "a"));
            EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{}) << what;
            std::vector<CMObject> expected;
            for (int h : k.holders)
                expected.push_back(o[size_t(h)]);
            EXPECT_EQ(looked(c), expected) << what;
            EXPECT_EQ(walk(c), expected) << what;
            EXPECT_EQ(walk(c), expected) << what << ", asked twice";
            CMDiscardContainer(c);
            TakeErrors();
        }
}

// The walk over the objects holding user data (a container's item records) goes by a list of
// the holders kept beside the objects while they are few: after data given out of turn, taken
// away, given back, or to objects made since, and after a holder is removed, it visits what a
// look at every object visits, from the first object and from objects before and among the
// holders, stepping or not, in a container and in a layer over one.
TEST_F(ContainerUpdate, AWalkOverTheHoldersOfUserDataSeesEveryChangeSinceTheLastWalk) {
    using Objects = std::vector<CMObject>;
    auto tag = [](size_t n) { return reinterpret_cast<CMRefCon>(uintptr_t(n + 100)); };
    auto give = [&](Objects& o, std::initializer_list<size_t> which) {
        for (size_t k : which)
            CMSetObjectUserData(o[k], tag(k));
    };
    auto take = [](Objects& o, std::initializer_list<size_t> which) {
        for (size_t k : which)
            CMSetObjectUserData(o[k], nullptr);
    };
    struct Case {
        const char* what;
        std::function<void(CMContainer, Objects&)> change;
        std::vector<size_t> holders; // the objects holding data afterwards
        bool removesThree;           // the change removes object 3
    };
    // `count` objects made after the eight, given data from the newest to the oldest, every
    // other one's taken again, then object 2 given data.
    auto made = [&](size_t count, const char* what) {
        return Case{what,
                    [&, count](CMContainer c, Objects& o) {
                        for (size_t k = 0; k < count; ++k)
                            o.push_back(CMCreateObject(c));
                        for (size_t k = o.size() - 1; k >= 8; --k)
                            CMSetObjectUserData(o[k], tag(k));
                        for (size_t k = 8; k < o.size(); k += 2)
                            CMSetObjectUserData(o[k], nullptr);
                        give(o, {2});
                    },
                    [count] {
                        std::vector<size_t> held = {1, 2, 3, 6};
                        for (size_t k = 9; k < 8 + count; k += 2)
                            held.push_back(k);
                        return held;
                    }(),
                    false};
    };
    // Objects 0 to 7 of the target; 6, 1 and 3 given data, in that order.
    const Case cases[] = {
        {"nothing changed", [](CMContainer, Objects&) {}, {1, 3, 6}, false},
        {"an earlier object given data",
         [&](CMContainer, Objects& o) { give(o, {0}); },
         {0, 1, 3, 6},
         false},
        {"objects between the holders given data in turn and out of it",
         [&](CMContainer, Objects& o) {
             give(o, {5, 2, 4});
         },
         {1, 2, 3, 4, 5, 6},
         false},
        {"a holder's data taken", [&](CMContainer, Objects& o) { take(o, {3}); }, {1, 6}, false},
        {"a holder's data taken and given back",
         [&](CMContainer, Objects& o) {
             take(o, {3});
             give(o, {3});
         },
         {1, 3, 6},
         false},
        {"most holders' data taken, walked, then one given back and another given",
         [&](CMContainer c, Objects& o) {
             take(o, {1, 3});
             if (CMObject first = CMNextObjectWithUserData(c, nullptr)) CMDropObject(first);
             give(o, {7, 1});
         },
         {1, 6, 7},
         false},
        {"every holder's data taken",
         [&](CMContainer, Objects& o) {
             take(o, {1, 3, 6});
         },
         {},
         false},
        {"a holder removed",
         [](CMContainer, Objects& o) {
             CMRemoveObject(o[3]);
             o[3] = nullptr;
         },
         {1, 6},
         true},
        made(40, "objects made since given data, the newest first"),
        made(1000, "many objects made since given data (more than the list keeps)"),
    };
    // The objects after `from` (null: all) holding data, with their data, by each walk and by
    // a look at every object; the walks' objects dropped behind them.
    using Seen = std::vector<std::pair<CMObject, CMRefCon>>;
    auto walk = [](CMContainer c, CMObject from) {
        Seen found;
        for (CMObject o = CMNextObjectWithUserData(c, from); o;) {
            found.emplace_back(o, CMObjectUserData(o));
            CMObject next = CMNextObjectWithUserData(c, o);
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    auto step = [](CMContainer c, CMObject from) {
        Seen found;
        if (from) CMRetainObject(from); // each step drops the object it steps from
        CMRefCon data = nullptr;
        for (CMObject o = CMStepObjectWithUserData(c, from, &data); o;
             o = CMStepObjectWithUserData(c, o, &data))
            found.emplace_back(o, data);
        return found;
    };
    auto looked = [](CMContainer c, CMObject from) {
        Seen found;
        for (CMObject o = CMNextObject(c, from); o;) {
            if (CMRefCon data = CMObjectUserData(o)) found.emplace_back(o, data);
            CMObject next = CMNextObject(c, o);
            CMDropObject(o);
            o = next;
        }
        return found;
    };
    // The holders' list is walked while it is short beside the objects: 300 more objects
    // without data behind the eight.
    Target t;
    std::vector<std::string> values = {"0", "1", "2", "3", "4", "5", "6", "7"};
    values.resize(308, "plain");
    MakeTarget(t, values);
    t.ids.resize(8);
    for (bool layered : {false, true})
        for (int start : {-1, 0, 2, 3, 5})
            for (const Case& k : cases) {
                if (start == 3 && k.removesThree) continue;
                const std::string what = std::string(k.what) + (layered ? ", in a layer" : "") +
                                         ", from " + std::to_string(start);
                MemoryFile copy = t.file;
                MemoryFile layer;
                CMContainer c = layered ? NewLayer(layer, "doc") : Open(copy, kCMRecycleSpace);
                ASSERT_NE(c, nullptr) << what << ::testing::PrintToString(TakeErrors());
                Objects o;
                for (CMObjID id : t.ids)
                    o.push_back(CMObjectWithID(c, id));
                give(o, {6, 1, 3});
                CMObject from = start < 0 ? nullptr : o[size_t(start)];
                walk(c, from); // walked once before the change
                k.change(c, o);
                EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{}) << what;
                Seen expected;
                for (size_t h : k.holders)
                    if (int(h) > start) expected.emplace_back(o[h], tag(h));
                EXPECT_EQ(looked(c, from), expected) << what;
                EXPECT_EQ(walk(c, from), expected) << what;
                EXPECT_EQ(step(c, from), expected) << what << ", stepping";
                EXPECT_EQ(walk(c, from), expected) << what << ", walked twice";
                EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{}) << what;
                CMDiscardContainer(c);
                TakeErrors();
            }
}

TEST_F(ContainerUpdate, ChangesGoToTheLayerAndTheTargetStaysByteIdentical) {
    Target t;
    std::string a(100, 'a'), b(50, 'b');
    MakeTarget(t, {a, b, "abcdefghij", "doomed", "keep"});
    Bytes original = t.file.bytes;
    // The target also gets a second property on its last object, deleted below.
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(c, t.ids[0]), a);
    CMProperty p = CMDeclareProperty(c, "P");
    CMType ty = CMDeclareType(c, "T");
    auto use = [&](CMObjID id) { return CMUseValue(CMObjectWithID(c, id), p, ty); };

    CMValue va = use(t.ids[0]);
    CMInsertValueData(va, "0123456789", 0, 10);
    CMValue vb = use(t.ids[1]);
    CMWriteValueData(vb, "XXXXXXXXXX", 10, 10);
    CMValue vc = use(t.ids[2]);
    CMDeleteValueData(vc, 3, 4);
    CMRemoveObject(CMObjectWithID(c, t.ids[3]));
    CMObject keep = CMObjectWithID(c, t.ids[4]);
    CMRemoveObjectProperty(keep, p);
    PutValue(c, keep, "New", "T", "a new value on a target object");
    CMObject fresh = CMCreateObject(c);
    PutValue(c, fresh, "P", "T", "a new object of the layer");
    CMObjID freshId = CMObjectID(fresh);
    EXPECT_GT(freshId, t.ids.back());
    CMSetValueGeneration(vc, 9);
    for (CMValue v : {va, vb, vc})
        CMReleaseValue(v);

    std::string a2 = "0123456789" + a;
    std::string b2 = b;
    b2.replace(10, 10, "XXXXXXXXXX");
    EXPECT_EQ(Value(c, t.ids[0]), a2);
    EXPECT_EQ(Value(c, t.ids[1]), b2);
    EXPECT_EQ(Value(c, t.ids[2]), "abchij");
    EXPECT_EQ(CMObjectWithID(c, t.ids[3]), nullptr);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(t.file.bytes, original);
    EXPECT_EQ(t.file.openCount, 0);

    // The update streams: insert of 10 bytes at 0 is one instruction 10.
    uint32_t pid = 0x10001 + 0, tid = 0x10002; // "VH:Label_At_Start" names come first
    (void)pid;
    (void)tid;
    Bytes sa = UpdateStream(layer.bytes, t.ids[0]);
    ASSERT_EQ(sa.size(), 1u + 8 + 13 + 1);
    EXPECT_EQ(sa[0], 1);
    EXPECT_EQ(sa[9], 10);
    EXPECT_EQ(Be32(sa, 10), 0u);
    EXPECT_EQ(Be32(sa, 18), 10u);
    EXPECT_EQ(Bytes(layer.bytes.begin() + Be32(sa, 14), layer.bytes.begin() + Be32(sa, 14) + 10),
              Text("0123456789"));
    EXPECT_EQ(sa.back(), 255);
    // The overwrite is a delete and an insert at the same offset.
    Bytes sb = UpdateStream(layer.bytes, t.ids[1]);
    ASSERT_GE(sb.size(), 10u);
    EXPECT_EQ(sb[9], 9);
    EXPECT_EQ(Be32(sb, 10), 10u);
    EXPECT_EQ(Be32(sb, 14), 10u);
    EXPECT_EQ(sb[18], 10);
    // Generation change and a deletion in the middle.
    Bytes sc = UpdateStream(layer.bytes, t.ids[2]);
    ASSERT_GE(sc.size(), 19u);
    EXPECT_EQ(sc[9], 8);
    EXPECT_EQ(Be32(sc, 14), 9u);
    EXPECT_EQ(sc[18], 9);
    // The deleted object has no stream; the delete list names it and the deleted property.
    EXPECT_TRUE(UpdateStream(layer.bytes, t.ids[3]).empty());
    Bytes expect = {3};
    Bytes id3 = Be({t.ids[3]});
    expect.insert(expect.end(), id3.begin(), id3.end());
    expect.push_back(4);
    Bytes id4 = Be({t.ids[4], 0});
    expect.insert(expect.end(), id4.begin(), id4.end());
    Bytes list = DeleteList(layer.bytes);
    ASSERT_EQ(list.size(), expect.size() + 1);
    EXPECT_EQ(Bytes(list.begin(), list.begin() + 5), Bytes(expect.begin(), expect.begin() + 5));
    EXPECT_EQ(list[5], 4);
    EXPECT_EQ(Be32(list, 6), t.ids[4]);
    EXPECT_EQ(list.back(), 255);

    // Target plus layer give the changed view.
    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, t.ids[0]), a2);
    EXPECT_EQ(Value(r, t.ids[1]), b2);
    EXPECT_EQ(Value(r, t.ids[2]), "abchij");
    CMGeneration gen = 0;
    CMValue rc =
        CMUseValue(CMObjectWithID(r, t.ids[2]), CMDeclareProperty(r, "P"), CMDeclareType(r, "T"));
    CMGetValueInfo(rc, nullptr, nullptr, nullptr, nullptr, &gen);
    EXPECT_EQ(gen, 9u);
    EXPECT_EQ(CMObjectWithID(r, t.ids[3]), nullptr);
    EXPECT_EQ(Value(r, t.ids[4]), "<none>");
    EXPECT_EQ(Value(r, t.ids[4], "New"), "a new value on a target object");
    EXPECT_EQ(Value(r, freshId), "a new object of the layer");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(t.file.bytes, original);
    EXPECT_EQ(t.file.openCount, 0);
    EXPECT_EQ(layer.openCount, 0);
}

TEST_F(ContainerUpdate, ImmediateReplacingASegmentRaisesTheMinorVersion) {
    Target t;
    MakeTarget(t, {"a value of some length", "other"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    ASSERT_NE(c, nullptr);
    CMValue v =
        CMUseValue(CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    CMDeleteValueData(v, 0, CMGetValueSize(v));
    CMWriteValueData(v, "ab", 0, 2);
    CMReleaseValue(v);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    size_t l = layer.bytes.size() - 24;
    EXPECT_EQ(layer.bytes[l + 15], 1); // minor version
    Bytes s = UpdateStream(layer.bytes, t.ids[0]);
    ASSERT_GE(s.size(), 16u);
    EXPECT_EQ(s[9], 12);
    EXPECT_EQ(s[10], 2);
    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Value(r, t.ids[0]), "ab");
    EXPECT_EQ(Value(r, t.ids[1]), "other");
    CMFinishContainer(r);
}

TEST_F(ContainerUpdate, LayerTakesTheHigherMinorVersionOfItsTarget) {
    Target t;
    MakeTarget(t, {"x"});
    t.file.bytes[t.file.bytes.size() - 24 + 15] = 1;
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    ASSERT_NE(c, nullptr);
    PutValue(c, CMCreateObject(c), "P", "T", "layer data");
    CMFinishContainer(c);
    EXPECT_EQ(layer.bytes[layer.bytes.size() - 24 + 15], 1);
    MemoryFile layer0;
    t.file.bytes[t.file.bytes.size() - 24 + 15] = 0;
    c = NewLayer(layer0, "doc");
    PutValue(c, CMCreateObject(c), "P", "T", "layer data");
    CMFinishContainer(c);
    EXPECT_EQ(layer0.bytes[layer0.bytes.size() - 24 + 15], 0);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerUpdate, GenerationIsTheTargetsPlusOne) {
    Target t;
    MakeTarget(t, {"x"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMGeneration gen = 0;
    uint16_t mode = 0;
    CMQueryContainer(c, &gen, nullptr, nullptr, nullptr, &mode);
    EXPECT_EQ(gen, 2u);
    EXPECT_EQ(mode, 0x1C);
    CMDiscardContainer(c);
}

TEST_F(ContainerUpdate, MovingAndDeletingTargetValues) {
    Target t;
    MakeTarget(t, {"first value", "second value"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMProperty p = CMDeclareProperty(c, "P");
    CMType ty = CMDeclareType(c, "T");
    CMValue v0 = CMUseValue(CMObjectWithID(c, t.ids[0]), p, ty);
    CMMoveValue(v0, CMObjectWithID(c, t.ids[1]), CMDeclareProperty(c, "Moved"));
    CMReleaseValue(v0);
    CMValue v1 = CMUseValue(CMObjectWithID(c, t.ids[1]), p, ty);
    CMReleaseValue(v1);
    CMDeleteValue(v1);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, t.ids[1], "Moved"), "first value");
    EXPECT_EQ(Value(r, t.ids[1]), "<none>");
    EXPECT_EQ(Value(r, t.ids[0]), "<none>");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerUpdate, ATargetObjectEmptiedInALayerTakesNewValues) {
    for (const bool byProperty : {false, true}) {
        SCOPED_TRACE(byProperty ? "properties removed" : "values deleted");
        Target t;
        MakeTarget(t, {"first value"});
        MemoryFile layer;
        CMContainer c = NewLayer(layer, "doc");
        ASSERT_NE(c, nullptr);
        CMObject o = CMObjectWithID(c, t.ids[0]);
        if (byProperty) {
            CMRemoveObjectProperty(o, CMDeclareProperty(c, "P"));
        } else {
            CMValue v = CMUseValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
            CMReleaseValue(v);
            CMDeleteValue(v);
        }
        EXPECT_EQ(CMNumberOfProperties(o, nullptr), 0u);
        PutValue(c, o, "R", "T", "new r");
        PutValue(c, o, "P", "T", "new p");
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
        CMContainer r = Open(layer);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_EQ(Value(r, t.ids[0], "R"), "new r");
        EXPECT_EQ(Value(r, t.ids[0]), "new p");
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// Values moved round among places in one layer: each ends where another stood, so the layer
// reopens only when no move meets a place still held by the value that leaves it.
TEST_F(ContainerUpdate, ValuesMovedRoundAmongPlacesReopen) {
    struct Case {
        const char* name;
        std::vector<size_t> to; // value i ends on the place of value to[i]
        bool editMoved;         // also change the data of the first moved value
    };
    const Case cases[] = {
        {"swap", {1, 0, 2}, false},
        {"swap with an edit", {1, 0, 2}, true},
        {"three-way rotation", {1, 2, 0}, false},
        {"rotation backwards", {2, 0, 1}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Target t;
        std::vector<std::string> values = {"value A", "value B", "value C"};
        MakeTarget(t, values);
        MemoryFile layer;
        CMContainer c = NewLayer(layer, "doc");
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        CMProperty p = CMDeclareProperty(c, "P");
        CMProperty parking = CMDeclareProperty(c, "Parking");
        CMType ty = CMDeclareType(c, "T");
        // Every value first goes aside, then to its new place, as an editor would do it.
        std::vector<CMValue> held;
        for (size_t i = 0; i < values.size(); ++i) {
            CMValue v = CMUseValue(CMObjectWithID(c, t.ids[i]), p, ty);
            CMMoveValue(v, CMObjectWithID(c, t.ids[i]), parking);
            held.push_back(v);
        }
        if (k.editMoved) CMInsertValueData(held[0], "new ", 0, 4);
        for (size_t i = 0; i < values.size(); ++i) {
            CMMoveValue(held[i], CMObjectWithID(c, t.ids[k.to[i]]), p);
            CMReleaseValue(held[i]);
        }
        std::vector<std::string> expected(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            expected[k.to[i]] = (k.editMoved && i == 0 ? "new " : "") + values[i];
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(Value(c, t.ids[i]), expected[i]);
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());

        CMContainer r = Open(layer);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(Value(r, t.ids[i]), expected[i]);
            EXPECT_EQ(Value(r, t.ids[i], "Parking"), "<none>");
        }
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", nullptr);
    }
}

// A swap layer whose first stream is damaged at its end: the open fails after one move, the
// value lifted for the other is never claimed and goes back, and nothing is left behind.
TEST_F(ContainerUpdate, DamagedSwapLayerFailsCleanly) {
    Target t;
    MakeTarget(t, {"value A", "value B"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMProperty p = CMDeclareProperty(c, "P");
    CMType ty = CMDeclareType(c, "T");
    CMValue a = CMUseValue(CMObjectWithID(c, t.ids[0]), p, ty);
    CMValue b = CMUseValue(CMObjectWithID(c, t.ids[1]), p, ty);
    CMMoveValue(a, CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "Aside"));
    CMMoveValue(b, CMObjectWithID(c, t.ids[0]), p);
    CMMoveValue(a, CMObjectWithID(c, t.ids[1]), p);
    CMReleaseValue(a);
    CMReleaseValue(b);
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());
    auto stream = StreamSegment(layer.bytes, t.ids[0]);
    ASSERT_TRUE(stream);
    ASSERT_EQ(layer.bytes[stream->a + stream->b - 1], 255);
    layer.bytes[stream->a + stream->b - 1] = 0x33;
    uint64_t live = LiveAllocatedBytes();
    EXPECT_EQ(Open(layer), nullptr);
    ASSERT_FALSE(Errors().numbers.empty());
    EXPECT_EQ(Errors().numbers.front(), kCMErrUpdateControlByte);
    EXPECT_EQ(t.file.openCount, 0);
    EXPECT_EQ(LiveAllocatedBytes(), live);
    Errors().Reset();
}

// A swap layer whose move of A names a place that holds nothing: A stays where it was, and the
// move of B onto that place fails. B, taken out of the values set aside, goes back and is
// released with them: the failed open leaves nothing behind.
TEST_F(ContainerUpdate, AFailedMoveGivesBackTheValueItTookAside) {
    Target t;
    MakeTarget(t, {"value A", "value B"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMProperty p = CMDeclareProperty(c, "P");
    CMProperty aside = CMDeclareProperty(c, "Aside");
    CMType ty = CMDeclareType(c, "T");
    CMValue a = CMUseValue(CMObjectWithID(c, t.ids[0]), p, ty);
    CMValue b = CMUseValue(CMObjectWithID(c, t.ids[1]), p, ty);
    CMMoveValue(a, CMObjectWithID(c, t.ids[0]), aside);
    CMMoveValue(b, CMObjectWithID(c, t.ids[0]), p);
    CMMoveValue(a, CMObjectWithID(c, t.ids[1]), p);
    CMReleaseValue(a);
    CMReleaseValue(b);
    const CMObjID asideId = CMObjectID(aside);
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());
    auto stream = StreamSegment(layer.bytes, t.ids[1]);
    ASSERT_TRUE(stream);
    // The move of A onto object 1: {new property and type, P, T, 7, object 0, P, T}.
    size_t move = stream->a;
    if (layer.bytes[move + 9] != 7) move += 10;
    ASSERT_EQ(layer.bytes[move + 9], 7);
    PutBe32(layer.bytes, move + 14, asideId);
    uint64_t live = LiveAllocatedBytes();
    EXPECT_EQ(Open(layer), nullptr);
    ASSERT_FALSE(Errors().numbers.empty());
    EXPECT_TRUE(Errors().numbers.front() == kCMErrUpdateNoValue ||
                Errors().numbers.front() == kCMErrUpdateNoProperty)
        << Errors().numbers.front();
    EXPECT_EQ(t.file.openCount, 0);
    EXPECT_EQ(LiveAllocatedBytes(), live);
    Errors().Reset();
}

// An insert of segments that each lie in the layer's file but together claim more bytes than
// it holds: the open fails, as for a table of contents whose segments repeat the same bytes.
TEST_F(ContainerUpdate, InsertedSegmentsRepeatingTheSameBytesCannotOutgrowTheLayer) {
    constexpr uint32_t kInserts = 8;
    Target t;
    MakeTarget(t, {"a value in the target"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMValue v =
        CMUseValue(CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    for (uint32_t k = 0; k < kInserts; ++k)
        CMInsertValueData(v, "abcd", 0, 4);
    CMReleaseValue(v);
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());
    auto stream = StreamSegment(layer.bytes, t.ids[0]);
    ASSERT_TRUE(stream);
    // {1 P T, 11 offset count, count * (file offset, length), 255}
    const size_t s = stream->a;
    ASSERT_EQ(layer.bytes[s + 9], 11);
    ASSERT_EQ(Be32(layer.bytes, s + 14), kInserts);
    const auto whole = uint32_t(layer.bytes.size());
    for (uint32_t k = 0; k < kInserts; ++k) {
        PutBe32(layer.bytes, s + 18 + 8 * k, 0);
        PutBe32(layer.bytes, s + 22 + 8 * k, whole);
    }
    uint64_t live = LiveAllocatedBytes();
    CMContainer r = Open(layer);
    EXPECT_EQ(r, nullptr);
    if (r) {
        EXPECT_LE(Value(r, t.ids[0]).size(), whole);
        CMFinishContainer(r);
    }
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrBadSegment});
    EXPECT_EQ(t.file.openCount + layer.openCount, 0);
    EXPECT_EQ(LiveAllocatedBytes(), live);
}

// A value moved onto the place of a value deleted in the same layer, whatever the order of the
// two changes' records.
TEST_F(ContainerUpdate, ValueMovedOntoThePlaceOfADeletedOneReopens) {
    for (bool editFirst : {false, true}) {
        SCOPED_TRACE(editFirst);
        Target t;
        MakeTarget(t, {"doomed", "mover"});
        MemoryFile layer;
        CMContainer c = NewLayer(layer, "doc");
        CMProperty p = CMDeclareProperty(c, "P");
        CMType ty = CMDeclareType(c, "T");
        CMValue mover = CMUseValue(CMObjectWithID(c, t.ids[1]), p, ty);
        if (editFirst) CMInsertValueData(mover, "the ", 0, 4);
        CMValue doomed = CMUseValue(CMObjectWithID(c, t.ids[0]), p, ty);
        CMReleaseValue(doomed);
        CMDeleteValue(doomed);
        CMMoveValue(mover, CMObjectWithID(c, t.ids[0]), p);
        CMReleaseValue(mover);
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        CMContainer r = Open(layer);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_EQ(Value(r, t.ids[0]), editFirst ? "the mover" : "mover");
        EXPECT_EQ(Value(r, t.ids[1]), "<none>");
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", nullptr);
    }
}

TEST_F(ContainerUpdate, ReferenceListsChangedInALayerRoundTrip) {
    MemoryFile tf;
    CMContainer tc = NewContainer(tf);
    CMObject holder = CMCreateObject(tc), x = CMCreateObject(tc), y = CMCreateObject(tc);
    for (CMObject o : {x, y})
        PutValue(tc, o, "P", "T", "target");
    CMValue hv = PutValue(tc, holder, "Refs", "T", "holder");
    CMReference k1 = {0, 0, 0, 1}, k2 = {0, 0, 0, 2}, k3 = {0, 0, 0, 3};
    CMBindReference(hv, x, k1);
    CMBindReference(hv, y, k2);
    CMObjID hid = CMObjectID(holder), xid = CMObjectID(x), yid = CMObjectID(y);
    CMFinishContainer(tc);
    RegisterTarget("doc", &tf);
    Bytes original = tf.bytes;

    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMValue v =
        CMUseValue(CMObjectWithID(c, hid), CMDeclareProperty(c, "Refs"), CMDeclareType(c, "T"));
    ASSERT_EQ(CMNumberOfReferences(v), 2u);
    CMRemoveReference(v, k1);
    CMBindReference(v, CMObjectWithID(c, yid), k3);
    CMBindReference(v, CMObjectWithID(c, xid), k2);
    CMReleaseValue(v);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(tf.bytes, original);

    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    CMValue rv =
        CMUseValue(CMObjectWithID(r, hid), CMDeclareProperty(r, "Refs"), CMDeclareType(r, "T"));
    EXPECT_EQ(CMNumberOfReferences(rv), 2u);
    EXPECT_EQ(CMReferencedObject(rv, k1), nullptr);
    EXPECT_EQ(CMObjectID(CMReferencedObject(rv, k2)), xid);
    EXPECT_EQ(CMObjectID(CMReferencedObject(rv, k3)), yid);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerUpdate, ALayerOverALayer) {
    Target t;
    MakeTarget(t, {"base text"});
    MemoryFile layer1;
    CMContainer c1 = NewLayer(layer1, "doc");
    CMValue v = CMUseValue(CMObjectWithID(c1, t.ids[0]), CMDeclareProperty(c1, "P"),
                           CMDeclareType(c1, "T"));
    CMInsertValueData(v, "first ", 0, 6);
    CMReleaseValue(v);
    CMFinishContainer(c1);
    RegisterTarget("layer1", &layer1);
    Bytes layer1Bytes = layer1.bytes;

    MemoryFile layer2;
    CMContainer c2 = NewLayer(layer2, "layer1");
    ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(c2, t.ids[0]), "first base text");
    v = CMUseValue(CMObjectWithID(c2, t.ids[0]), CMDeclareProperty(c2, "P"),
                   CMDeclareType(c2, "T"));
    CMWriteValueData(v, " and second", CMGetValueSize(v), 11);
    CMReleaseValue(v);
    CMFinishContainer(c2);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(layer1.bytes, layer1Bytes);

    CMContainer r = Open(layer2);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, t.ids[0]), "first base text and second");
    CMFinishContainer(r);
    EXPECT_EQ(t.file.openCount + layer1.openCount + layer2.openCount, 0);
}

// A value emptied in one layer is of no bytes when a layer over that one opens: a write there is
// its first, which the write takes its short way for. The layer over records it all the same, so
// that its commit keeps the bytes: reopened, the value holds them.
TEST_F(ContainerUpdate, AWriteToAValueEmptiedInTheLayerBelowIsKept) {
    for (const size_t length : {size_t{3}, size_t{40}}) {
        SCOPED_TRACE(length);
        Target t;
        MakeTarget(t, {"base text"});
        MemoryFile layer1;
        CMContainer c1 = NewLayer(layer1, "doc");
        ASSERT_NE(c1, nullptr) << ::testing::PrintToString(TakeErrors());
        CMValue v = CMUseValue(CMObjectWithID(c1, t.ids[0]), CMDeclareProperty(c1, "P"),
                               CMDeclareType(c1, "T"));
        CMDeleteValueData(v, 0, CMGetValueSize(v));
        CMReleaseValue(v);
        CMFinishContainer(c1);
        ASSERT_TRUE(TakeErrors().empty());
        RegisterTarget("layer1", &layer1);

        MemoryFile layer2;
        CMContainer c2 = NewLayer(layer2, "layer1");
        ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
        v = CMUseValue(CMObjectWithID(c2, t.ids[0]), CMDeclareProperty(c2, "P"),
                       CMDeclareType(c2, "T"));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(CMGetValueSize(v), 0u);
        const std::string text =
            std::string("written anew, ").append(length, 'x').substr(0, length);
        CMWriteValueData(v, text.data(), 0, static_cast<CMSize>(text.size()));
        CMReleaseValue(v);
        CMFinishContainer(c2);
        ASSERT_TRUE(TakeErrors().empty());

        CMContainer r = Open(layer2);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_EQ(Value(r, t.ids[0]), text);
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
        RegisterTarget("layer1", nullptr);
    }
}

TEST_F(ContainerUpdate, LayerNeedsItsTargetHandlers) {
    MemoryFile layer;
    EXPECT_EQ(NewLayer(layer, "no such target"), nullptr);
    EXPECT_FALSE(TakeErrors().empty());
    EXPECT_EQ(layer.openCount, 0);
}

// Damaged update streams and delete lists fail the open with the library's errors.
TEST_F(ContainerUpdate, DamagedUpdateStreamsAreRefused) {
    Target t;
    MakeTarget(t, {"0123456789", "victim", "other"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMValue v =
        CMUseValue(CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    CMInsertValueData(v, "abcde", 2, 5);
    CMReleaseValue(v);
    CMRemoveObject(CMObjectWithID(c, t.ids[1]));
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());
    // Where the stream and the delete list lie in the layer's file.
    auto own = ParseFirstToc(layer.bytes);
    auto stream = StreamSegment(layer.bytes, t.ids[0]);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->b, 23u); // 1 P T, 10 offset file-offset length, 255
    size_t s = stream->a;
    auto del = FindSegment(own, 1, 10);
    ASSERT_NE(del, nullptr);
    ASSERT_EQ(del->code, 5); // 3 id 255: six bytes in the file
    size_t d = del->a;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        CMErrorNbr error;
    } cases[] = {
        {"bad control byte", [&](Bytes& b) { b[s] = 0x33; }, kCMErrUpdateControlByte},
        {"bad byte after the instructions", [&](Bytes& b) { b[s + 22] = 0x44; },
         kCMErrUpdateControlByte},
        {"insert beyond the value", [&](Bytes& b) { PutBe32(b, s + 10, 0x7FFFFFFF); },
         kCMErrUpdateInsertOffset},
        {"segment past the file", [&](Bytes& b) { PutBe32(b, s + 14, 0xFFFFFF00u); },
         kCMErrBadSegment},
        {"huge segment count",
         [&](Bytes& b) {
             b[s + 9] = 11;
             PutBe32(b, s + 14, 0xFFFFFFFFu);
         },
         kCMErrUpdateRead},
        {"zero segment count",
         [&](Bytes& b) {
             b[s + 9] = 11;
             PutBe32(b, s + 14, 0);
         },
         kCMErrUpdateZeroInsert},
        {"move from a missing object",
         [&](Bytes& b) {
             b[s + 9] = 7;
             PutBe32(b, s + 10, 0x7777777);
         },
         kCMErrUpdateNoObject},
        {"unknown type",
         [&](Bytes& b) {
             b[s + 9] = 8;
             PutBe32(b, s + 10, 0x99999);
         },
         kCMErrUpdateNoThing},
        {"generation 0",
         [&](Bytes& b) {
             b[s + 9] = 8;
             std::copy(b.begin() + long(s) + 5, b.begin() + long(s) + 9, b.begin() + long(s) + 10);
             PutBe32(b, s + 14, 0);
         },
         kCMErrUpdateGeneration},
        {"immediate longer than 4",
         [&](Bytes& b) {
             b[s + 9] = 12;
             b[s + 10] = 9;
         },
         kCMErrUpdateRead},
        {"base types on another type", [&](Bytes& b) { b[s + 9] = 13; }, kCMErrUpdateBaseType},
        {"stream without end", [&](Bytes& b) { b[s + 22] = 6; }, kCMErrUpdateRead},
        {"delete list names a missing object", [&](Bytes& b) { PutBe32(b, d + 1, 0x7777777); },
         kCMErrUpdateNoObject},
        {"delete list bad byte", [&](Bytes& b) { b[d] = 0x20; }, kCMErrUpdateControlByte},
        {"delete list of object 1", [&](Bytes& b) { PutBe32(b, d + 1, 1); }, kCMErrUpdateNoObject},
    };
    uint64_t live = LiveAllocatedBytes();
    for (auto& k : cases) {
        MemoryFile damaged = layer;
        k.damage(damaged.bytes);
        Errors().Reset();
        CMContainer r = Open(damaged);
        EXPECT_EQ(r, nullptr) << k.what;
        if (r) CMFinishContainer(r);
        ASSERT_FALSE(Errors().numbers.empty()) << k.what;
        EXPECT_EQ(Errors().numbers.front(), k.error) << k.what;
        EXPECT_EQ(damaged.openCount, 0) << k.what;
        EXPECT_EQ(t.file.openCount, 0) << k.what;
        EXPECT_EQ(LiveAllocatedBytes(), live) << k.what;
    }
}

} // namespace
} // namespace cmtest

namespace cmtest {
namespace {

// Random edits of target values through a layer against a plain string model, read in the layer
// and again from target plus layer file.
TEST_F(ContainerUpdate, RandomEditsThroughALayerMatchAModel) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::vector<std::string> model = {std::string(40, 'a'),  "bcd",
                                          std::string(300, 'e'), "f",
                                          std::string(9, 'g'),   std::string(130, 'h')};
        Target t;
        MakeTarget(t, model);
        Bytes original = t.file.bytes;
        MemoryFile layer;
        CMContainer c = NewLayer(layer, "doc");
        ASSERT_NE(c, nullptr);
        CMProperty p = CMDeclareProperty(c, "P");
        CMType ty = CMDeclareType(c, "T");
        std::mt19937 rng(seed);
        for (int step = 0; step < 80; ++step) {
            size_t k = rng() % model.size();
            std::string& m = model[k];
            CMValue v = CMUseValue(CMObjectWithID(c, t.ids[k]), p, ty);
            ASSERT_NE(v, nullptr);
            RandomEdit(rng, v, m, 12, 20);
            CMReleaseValue(v);
            ASSERT_EQ(Value(c, t.ids[k]), m) << "seed " << seed << " step " << step;
        }
        FinishAndCheck(c, layer, t, original, model, "seed " + std::to_string(seed));
        RegisterTarget("doc", nullptr);
    }
}

TEST_F(ContainerUpdate, ATargetReadAheadGivesTheLayersBytesNotTheStaleOnes) {
    // The target reads its file ahead; the layer's changes of its values (written, inserted,
    // deleted, replaced by a new value) are read back as the layer holds them, never from the
    // target's bytes read ahead before the change; the target's file stays as it was.
    std::mt19937 rng(113);
    std::vector<std::string> model;
    for (int k = 0; k < 30; ++k) {
        std::string data(rng() % 900 + 40, '\0');
        for (char& ch : data)
            ch = char(rng());
        model.push_back(data);
    }
    Target t;
    MakeTarget(t, model);
    const Bytes original = t.file.bytes;
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    ASSERT_NE(c, nullptr);
    for (size_t k = 0; k < model.size(); ++k)
        ASSERT_EQ(Value(c, t.ids[k]), model[k]) << k;
    ASSERT_NE(c->target, nullptr);
    ASSERT_NE(c->target->readAheadLength, 0u); // the target's bytes were read ahead
    CMProperty p = CMDeclareProperty(c, "P");
    CMType ty = CMDeclareType(c, "T");
    for (int step = 0; step < 300; ++step) {
        const size_t k = rng() % model.size();
        CMValue v = CMUseValue(CMObjectWithID(c, t.ids[k]), p, ty);
        ASSERT_NE(v, nullptr);
        if (rng() % 10 == 0) {
            CMReleaseValue(v);
            CMDeleteValue(v);
            model[k] = std::string(rng() % 200 + 1, char('a' + rng() % 26));
            CMReleaseValue(PutValue(c, CMObjectWithID(c, t.ids[k]), "P", "T", model[k]));
        } else {
            RandomEdit(rng, v, model[k], 40, 60);
            CMReleaseValue(v);
        }
        ASSERT_EQ(Value(c, t.ids[k]), model[k]) << "step " << step;
        const size_t other = rng() % model.size();
        ASSERT_EQ(Value(c, t.ids[other]), model[other]) << "step " << step << " other";
    }
    FinishAndCheck(c, layer, t, original, model);
}

TEST_F(ContainerUpdate, ALayerAppendedToItsTargetLeavesTheTargetsBytesInPlace) {
    Target t;
    MakeTarget(t, {"first value", "second value, long enough for a data segment"});
    const Bytes original = t.file.bytes;
    CMContainer c =
        CMOpenNewContainer(session, &t.file, kMemoryType, kCMUpdateByAppend, 0, 0x0101, nullptr);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(c, t.ids[0]), "first value");
    CMValue v =
        CMUseValue(CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    CMInsertValueData(v, "the ", 0, 4);
    CMReleaseValue(v);
    CMObject added = CMCreateObject(c);
    PutValue(c, added, "P", "T", "a new object");
    CMObjID addedID = CMObjectID(added);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    // The target's bytes stay where they were; the layer follows them.
    ASSERT_GT(t.file.bytes.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), t.file.bytes.begin()));

    CMContainer r = Open(t.file);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, t.ids[0]), "the first value");
    EXPECT_EQ(Value(r, t.ids[1]), "second value, long enough for a data segment");
    EXPECT_EQ(Value(r, addedID), "a new object");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());

    // Discarding an appended layer cuts the stream back to the target.
    const Bytes withLayer = t.file.bytes;
    CMContainer d =
        CMOpenNewContainer(session, &t.file, kMemoryType, kCMUpdateByAppend, 0, 0x0101, nullptr);
    ASSERT_NE(d, nullptr);
    PutValue(d, CMCreateObject(d), "P", "T", "dropped");
    CMDiscardContainer(d);
    EXPECT_EQ(t.file.bytes, withLayer);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerUpdate, ALayerOfTheOtherByteOrderRewritesTheReferenceLists) {
    Target t;
    MemoryFile& file = t.file;
    {
        CMContainer c = NewContainer(file);
        CMObject a = CMCreateObject(c);
        CMObject b = CMCreateObject(c);
        CMValue v = PutValue(c, a, "P", "T", "refers to b");
        PutValue(c, b, "P", "T", "b");
        CMReference key = {'k', 'e', 'y', '1'};
        CMBindReference(v, b, key);
        t.ids = {CMObjectID(a), CMObjectID(b)};
        CMFinishContainer(c);
        RegisterTarget("doc", &file);
    }
    const Bytes original = file.bytes;
    CMReference key = {'k', 'e', 'y', '1'};
    auto referenced = [&](CMContainer c) {
        CMValue v = CMUseValue(CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "P"),
                               CMDeclareType(c, "T"));
        CMObject o = v ? CMReferencedObject(v, key) : nullptr;
        if (v) CMReleaseValue(v);
        return o ? CMObjectID(o) : 0;
    };
    // The layer stores its numbers low byte first and says so in bit 0 of its label flags.
    MemoryFile layer;
    CMContainer c = CMOpenNewContainer(session, &layer, kMemoryLowFirstType, kCMUpdateTarget, 0,
                                       0x0101, const_cast<char*>("doc"));
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(referenced(c), t.ids[1]);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(file.bytes, original);

    CMContainer r = CMOpenContainer(session, &layer, kMemoryLowFirstType, 0);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(referenced(r), t.ids[1]);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerUpdate, ALayersTablesMoveDownIntoFreeSpaceAtTheEndOfItsData) {
    Target t;
    MakeTarget(t, {"target value"});
    auto layerSize = [&](bool dropBigValue) {
        // Reusing free space, the layer's own names go into the freed block too.
        MemoryFile layer;
        CMContainer c =
            CMOpenNewContainer(session, &layer, kMemoryType, kCMUpdateTarget | kCMRecycleSpace, 0,
                               0x0101, const_cast<char*>("doc"));
        CMObject keep = CMCreateObject(c);
        PutValue(c, keep, "P", "T", "kept value");
        CMObject big = CMCreateObject(c);
        CMValue v = PutValue(c, big, "P", "T", std::string(3000, 'x'));
        CMReleaseValue(v);
        if (dropBigValue) CMRemoveObject(big);
        CMObjID keepID = CMObjectID(keep);
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
        CMContainer r = Open(layer);
        EXPECT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        if (r) {
            EXPECT_EQ(Value(r, keepID), "kept value");
            EXPECT_EQ(Value(r, t.ids[0]), "target value");
            CMFinishContainer(r);
        }
        EXPECT_TRUE(TakeErrors().empty());
        return layer.bytes.size();
    };
    size_t kept = layerSize(false);
    size_t dropped = layerSize(true);
    EXPECT_GT(kept, 3000u);
    EXPECT_LT(dropped, 1000u);
}

TEST_F(ContainerUpdate, AppendingToAStreamThatHoldsNoContainerFails) {
    MemoryFile empty;
    MemoryFile junk;
    junk.bytes.assign(100, 0x5A);
    for (MemoryFile* f : {&empty, &junk}) {
        EXPECT_EQ(
            CMOpenNewContainer(session, f, kMemoryType, kCMUpdateByAppend, 0, 0x0101, nullptr),
            nullptr);
        EXPECT_FALSE(TakeErrors().empty());
        EXPECT_EQ(f->openCount, 0);
    }
    EXPECT_EQ(junk.bytes, Bytes(100, 0x5A));
}

} // namespace
} // namespace cmtest

namespace cmtest {
namespace {

TEST_F(ContainerUpdate, ALayerThatIsItsOwnTargetIsRefused) {
    Target t;
    MakeTarget(t, {"x"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    PutValue(c, CMCreateObject(c), "P", "T", "layer");
    CMFinishContainer(c);
    RegisterTarget("doc", &layer); // the layer now names itself as its target
    EXPECT_EQ(Open(layer), nullptr);
    std::vector<CMErrorNbr> errors = TakeErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), kCMErrUpdateNoThing);
    EXPECT_EQ(layer.openCount, 0);
}

} // namespace
} // namespace cmtest

namespace cmtest {
namespace {

TEST_F(ContainerUpdate, AFirstReferenceListOnATargetValueIsRefused) {
    Target t;
    MakeTarget(t, {"no references", "other"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    CMValue v =
        CMUseValue(CMObjectWithID(c, t.ids[0]), CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    CMReference key = {0, 0, 0, 1};
    EXPECT_EQ(CMBindReference(v, CMObjectWithID(c, t.ids[1]), key), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrReadOnly});
    // A value the layer made itself takes references.
    CMValue own = PutValue(c, CMObjectWithID(c, t.ids[1]), "Own", "T", "layer value");
    EXPECT_NE(CMBindReference(own, CMObjectWithID(c, t.ids[0]), key), nullptr);
    CMReleaseValue(v);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr);
    CMValue rv =
        CMUseValue(CMObjectWithID(r, t.ids[1]), CMDeclareProperty(r, "Own"), CMDeclareType(r, "T"));
    EXPECT_EQ(CMObjectID(CMReferencedObject(rv, key)), t.ids[0]);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

} // namespace
} // namespace cmtest
