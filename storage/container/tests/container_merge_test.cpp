// Merging update layers: a layer that carries the changes of the layer below it (kCMMergeLayers),
// and a layer merged with its targets into one plain container (CMMergeIntoTarget).
#include "storage/container/tests/cm_toc_builder.h"

#include <random>

namespace cmtest {
namespace {

class ContainerMerge : public ContainerTest {
protected:
    void TearDown() override {
        for (const char* name : {"doc", "layer1"})
            RegisterTarget(name, nullptr);
        ContainerTest::TearDown();
    }

    CMContainer NewLayer(MemoryFile& f, const char* target, CMContainerUseMode extra = 0) {
        return CMOpenNewContainer(session, &f, kMemoryType,
                                  CMContainerUseMode(kCMUpdateTarget | extra), 0, 0x0101,
                                  const_cast<char*>(target));
    }

    CMValue Use(CMContainer c, CMObjID id, const char* p = "P", const char* t = "T") {
        CMObject o = CMObjectWithID(c, id);
        return o ? CMUseValue(o, CMDeclareProperty(c, p), CMDeclareType(c, t)) : nullptr;
    }

    std::string Value(CMContainer c, CMObjID id, const char* p = "P", const char* t = "T") {
        CMObject o = CMObjectWithID(c, id);
        return o ? GetValue(c, o, p, t) : "<no object>";
    }

    // The target "doc": one object per value, property "P", type "T".
    std::vector<CMObjID> MakeTarget(MemoryFile& f, const std::vector<std::string>& values) {
        std::vector<CMObjID> ids;
        CMContainer c = NewContainer(f);
        for (const std::string& v : values) {
            CMObject o = CMCreateObject(c);
            ids.push_back(CMObjectID(o));
            PutValue(c, o, "P", "T", v);
        }
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", &f);
        return ids;
    }

    // The data of a layer file's target reference (object 1, property 9).
    static std::string TargetReference(const Bytes& layer) {
        auto toc = ParseFirstToc(layer);
        const ParsedSegment* s = FindSegment(toc, 1, 9);
        if (!s) return "<none>";
        if (s->code >= 9 && s->code <= 13) {
            Bytes b(4);
            PutBe32(b, 0, s->a);
            return std::string(b.begin(), b.begin() + (s->code - 9));
        }
        return std::string(layer.begin() + s->a, layer.begin() + s->a + s->b);
    }
};

TEST_F(ContainerMerge, ACarryingLayerHoldsBothLayersChangesAndNamesTheBottomTarget) {
    MemoryFile doc;
    const std::string a(60, 'a');
    auto ids = MakeTarget(doc, {a, std::string(20, 'b'), "to be deleted", "moving value",
                                "destination", "generation", "property goes"});
    const Bytes docBytes = doc.bytes;

    MemoryFile layer1;
    CMContainer c1 = NewLayer(layer1, "doc");
    ASSERT_NE(c1, nullptr) << ::testing::PrintToString(TakeErrors());
    CMValue v = Use(c1, ids[0]);
    CMInsertValueData(v, "first:", 0, 6);
    CMReleaseValue(v);
    v = Use(c1, ids[1]);
    CMDeleteValueData(v, 5, 10);
    CMReleaseValue(v);
    CMRemoveObject(CMObjectWithID(c1, ids[2]));
    v = Use(c1, ids[3]);
    CMMoveValue(v, CMObjectWithID(c1, ids[4]), CMDeclareProperty(c1, "Moved"));
    CMReleaseValue(v);
    v = Use(c1, ids[5]);
    CMSetValueGeneration(v, 7);
    CMReleaseValue(v);
    CMRemoveObjectProperty(CMObjectWithID(c1, ids[6]), CMDeclareProperty(c1, "P"));
    CMObject made = CMCreateObject(c1);
    PutValue(c1, made, "Made", "Made type", "an object of the middle layer, in a data segment");
    PutValue(c1, CMObjectWithID(c1, ids[4]), "Extra", "T", "a middle-layer value on a target");
    CMObjID madeID = CMObjectID(made);
    CMFinishContainer(c1);
    ASSERT_TRUE(TakeErrors().empty());
    RegisterTarget("layer1", &layer1);
    const Bytes layer1Bytes = layer1.bytes;

    MemoryFile layer2;
    CMContainer c2 = NewLayer(layer2, "layer1", kCMMergeLayers);
    ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
    CMGeneration generation = 0;
    CMQueryContainer(c2, &generation, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(generation, 3u);
    EXPECT_EQ(Value(c2, ids[0]), "first:" + a);
    v = Use(c2, ids[0]);
    CMWriteValueData(v, " and second", CMGetValueSize(v), 11);
    CMReleaseValue(v);
    v = Use(c2, madeID, "Made", "Made type");
    ASSERT_NE(v, nullptr);
    CMWriteValueData(v, "AN", 0, 2);
    CMReleaseValue(v);
    v = Use(c2, ids[4], "Moved");
    CMInsertValueData(v, "the ", 0, 4);
    CMReleaseValue(v);
    CMFinishContainer(c2);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(doc.bytes, docBytes);
    EXPECT_EQ(layer1.bytes, layer1Bytes);
    EXPECT_EQ(TargetReference(layer2.bytes), "doc");

    // The middle layer is no longer needed: the bottom target and the carrying layer give the
    // whole view, each change applied once.
    RegisterTarget("layer1", nullptr);
    CMContainer r = Open(layer2);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, ids[0]), "first:" + a + " and second");
    EXPECT_EQ(Value(r, ids[1]), std::string(10, 'b'));
    EXPECT_EQ(CMObjectWithID(r, ids[2]), nullptr);
    EXPECT_EQ(Value(r, ids[3]), "<none>");
    EXPECT_EQ(Value(r, ids[4], "Moved"), "the moving value");
    EXPECT_EQ(Value(r, ids[4]), "destination");
    EXPECT_EQ(Value(r, ids[4], "Extra"), "a middle-layer value on a target");
    EXPECT_EQ(Value(r, ids[6]), "<none>");
    EXPECT_EQ(Value(r, madeID, "Made", "Made type"),
              "AN object of the middle layer, in a data segment");
    v = Use(r, ids[5]);
    CMGetValueInfo(v, nullptr, nullptr, nullptr, nullptr, &generation);
    EXPECT_EQ(generation, 7u);
    CMReleaseValue(v);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(doc.openCount + layer1.openCount + layer2.openCount, 0);
}

// Random edits in a middle layer and in a carrying layer over it, against a string model.
TEST_F(ContainerMerge, RandomEditsInBothLayersReadBackFromTheCarryingLayer) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::vector<std::string> model = {std::string(40, 'a'), "bcd", std::string(300, 'e'),
                                          std::string(9, 'g'), std::string(130, 'h')};
        MemoryFile doc;
        auto ids = MakeTarget(doc, model);
        std::mt19937 rng(seed);
        auto edit = [&](CMContainer c, int steps) {
            for (int step = 0; step < steps; ++step) {
                size_t k = rng() % model.size();
                CMValue v = Use(c, ids[k]);
                ASSERT_NE(v, nullptr);
                RandomEdit(rng, v, model[k], 12, 20);
                CMReleaseValue(v);
                ASSERT_EQ(Value(c, ids[k]), model[k]) << "seed " << seed << " step " << step;
            }
        };
        MemoryFile layer1, layer2;
        CMContainer c1 = NewLayer(layer1, "doc");
        ASSERT_NE(c1, nullptr);
        edit(c1, 50);
        CMFinishContainer(c1);
        RegisterTarget("layer1", &layer1);
        CMContainer c2 = NewLayer(layer2, "layer1", kCMMergeLayers);
        ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
        for (size_t k = 0; k < model.size(); ++k)
            ASSERT_EQ(Value(c2, ids[k]), model[k]);
        edit(c2, 50);
        CMFinishContainer(c2);
        ASSERT_TRUE(TakeErrors().empty());
        RegisterTarget("layer1", nullptr);
        CMContainer r = Open(layer2);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        for (size_t k = 0; k < model.size(); ++k)
            EXPECT_EQ(Value(r, ids[k]), model[k]) << "seed " << seed << " value " << k;
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
        RegisterTarget("doc", nullptr);
    }
}

// Values moved by the middle layer and then moved back, or their new place deleted, by the
// carrying layer.
TEST_F(ContainerMerge, MovesOfTheMiddleLayerFollowedByChangesOfTheCarryingLayer) {
    MemoryFile doc;
    auto ids = MakeTarget(doc, {"value at x", "value at y"});
    CMObjID x = ids[0], y = ids[1];
    enum Second { kMoveBack, kDeleteNewProperty, kDeleteNewObject, kNothing };
    for (Second second : {kMoveBack, kDeleteNewProperty, kDeleteNewObject, kNothing}) {
        MemoryFile layer1, layer2;
        CMContainer c1 = NewLayer(layer1, "doc");
        CMValue v = Use(c1, x);
        CMMoveValue(v, CMObjectWithID(c1, y), CMDeclareProperty(c1, "Moved"));
        CMReleaseValue(v);
        CMFinishContainer(c1);
        RegisterTarget("layer1", &layer1);
        CMContainer c2 = NewLayer(layer2, "layer1", kCMMergeLayers);
        ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
        std::string atX = "<none>", moved = "value at x", atY = "value at y";
        if (second == kMoveBack) {
            v = Use(c2, y, "Moved");
            CMMoveValue(v, CMObjectWithID(c2, x), CMDeclareProperty(c2, "P"));
            CMReleaseValue(v);
            atX = "value at x";
            moved = "<none>";
        } else if (second == kDeleteNewProperty) {
            CMRemoveObjectProperty(CMObjectWithID(c2, y), CMDeclareProperty(c2, "Moved"));
            moved = "<none>";
        } else if (second == kDeleteNewObject) {
            CMRemoveObject(CMObjectWithID(c2, y));
            moved = atY = "<no object>";
        }
        CMFinishContainer(c2);
        ASSERT_TRUE(TakeErrors().empty()) << second;
        RegisterTarget("layer1", nullptr);
        CMContainer r = Open(layer2);
        ASSERT_NE(r, nullptr) << second << ::testing::PrintToString(TakeErrors());
        EXPECT_EQ(Value(r, x), atX) << second;
        EXPECT_EQ(Value(r, y, "Moved"), moved) << second;
        EXPECT_EQ(Value(r, y), atY) << second;
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty()) << second;
    }
}

// A single layer that moves a target value and then deletes the property it moved it to: read
// again, the value is gone from its old place too.
TEST_F(ContainerMerge, AValueMovedIntoADeletedPropertyDoesNotComeBack) {
    MemoryFile doc;
    auto ids = MakeTarget(doc, {"value at x", "value at y"});
    for (bool wholeObject : {false, true}) {
        MemoryFile layer;
        CMContainer c = NewLayer(layer, "doc");
        CMValue v = Use(c, ids[0]);
        CMObject y = CMObjectWithID(c, ids[1]);
        CMMoveValue(v, y, CMDeclareProperty(c, "Moved"));
        CMReleaseValue(v);
        if (wholeObject)
            CMRemoveObject(y);
        else
            CMRemoveObjectProperty(y, CMDeclareProperty(c, "Moved"));
        CMFinishContainer(c);
        ASSERT_EQ(TakeErrors(), std::vector<CMErrorNbr>{}) << wholeObject;
        CMContainer r = Open(layer);
        ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
        EXPECT_EQ(Value(r, ids[0]), "<none>") << wholeObject;
        EXPECT_EQ(Value(r, ids[1]), wholeObject ? "<no object>" : "value at y");
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// A layer over a layer finds the types and properties that the layer below it registered.
TEST_F(ContainerMerge, ALayerSeesTheNamesOfTheLayerBelowIt) {
    MemoryFile doc;
    MakeTarget(doc, {"x"});
    MemoryFile layer1;
    CMContainer c1 = NewLayer(layer1, "doc");
    CMObject made = CMCreateObject(c1);
    PutValue(c1, made, "Made", "Made type", "middle");
    CMObjID typeID = CMObjectID(CMDeclareType(c1, "Made type"));
    CMObjID madeID = CMObjectID(made);
    CMFinishContainer(c1);
    RegisterTarget("layer1", &layer1);
    MemoryFile layer2;
    CMContainer c2 = NewLayer(layer2, "layer1");
    ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(CMObjectID(CMDeclareType(c2, "Made type")), typeID);
    PutValue(c2, CMCreateObject(c2), "Made", "Made type", "top");
    CMFinishContainer(c2);
    CMContainer r = Open(layer2);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(CMObjectID(CMDeclareType(r, "Made type")), typeID);
    EXPECT_EQ(Value(r, madeID, "Made", "Made type"), "middle");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerMerge, AppendedLayersCarryIntoOneThatCoversOnlyTheBottomContainer) {
    MemoryFile f;
    auto ids = MakeTarget(f, {"bottom value", "second value, long enough for a data segment"});
    const size_t bottomSize = f.bytes.size();
    const Bytes bottom = f.bytes;
    CMContainer c1 =
        CMOpenNewContainer(session, &f, kMemoryType, kCMUpdateByAppend, 0, 0x0101, nullptr);
    ASSERT_NE(c1, nullptr) << ::testing::PrintToString(TakeErrors());
    CMValue v = Use(c1, ids[0]);
    CMInsertValueData(v, "the ", 0, 4);
    CMReleaseValue(v);
    PutValue(c1, CMObjectWithID(c1, ids[1]), "Extra", "T", "added by the first appended layer");
    CMFinishContainer(c1);
    ASSERT_TRUE(TakeErrors().empty());
    CMContainer c2 = CMOpenNewContainer(session, &f, kMemoryType,
                                        kCMUpdateByAppend | kCMMergeLayers, 0, 0x0101, nullptr);
    ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
    v = Use(c2, ids[0]);
    CMWriteValueData(v, ", changed twice", CMGetValueSize(v), 15);
    CMReleaseValue(v);
    CMFinishContainer(c2);
    ASSERT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(std::equal(bottom.begin(), bottom.end(), f.bytes.begin()));
    auto toc = ParseFirstToc(f.bytes);
    const ParsedSegment* ref = FindSegment(toc, 1, 9);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->a, 0u);
    EXPECT_EQ(ref->b, bottomSize);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, ids[0]), "the bottom value, changed twice");
    EXPECT_EQ(Value(r, ids[1], "Extra"), "added by the first appended layer");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerMerge, CarryingOverALayerOfTheOtherKindIsRefused) {
    MemoryFile doc;
    MakeTarget(doc, {"x"});
    MemoryFile layer1;
    CMContainer c1 = NewLayer(layer1, "doc");
    PutValue(c1, CMCreateObject(c1), "P", "T", "middle");
    CMFinishContainer(c1);
    ASSERT_TRUE(TakeErrors().empty());
    const Bytes layer1Bytes = layer1.bytes;
    // An appended layer cannot name a separate file as its target.
    EXPECT_EQ(CMOpenNewContainer(session, &layer1, kMemoryType, kCMUpdateByAppend | kCMMergeLayers,
                                 0, 0x0101, nullptr),
              nullptr);
    auto errors = TakeErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), kCMErrAmbiguousUpdating);
    EXPECT_EQ(layer1.bytes, layer1Bytes);
    EXPECT_EQ(layer1.openCount + doc.openCount, 0);
}

TEST_F(ContainerMerge, ADamagedMiddleLayerFailsTheCarryingLayer) {
    MemoryFile doc;
    auto ids = MakeTarget(doc, {"0123456789", "victim"});
    MemoryFile layer1;
    CMContainer c1 = NewLayer(layer1, "doc");
    CMValue v = Use(c1, ids[0]);
    CMInsertValueData(v, "abcde", 2, 5);
    CMReleaseValue(v);
    CMFinishContainer(c1);
    ASSERT_TRUE(TakeErrors().empty());
    auto own = ParseFirstToc(layer1.bytes);
    const ParsedSegment* nv = FindSegment(own, 1, 8);
    ASSERT_NE(nv, nullptr);
    auto values = ParseToc(layer1.bytes, nv->a, nv->b);
    const ParsedSegment* stream = FindSegment(values, ids[0], 29);
    ASSERT_NE(stream, nullptr);
    struct Case {
        const char* what;
        size_t at;
        uint8_t byte;
        CMErrorNbr error;
    } cases[] = {
        {"bad control byte", stream->a, 0x33, kCMErrUpdateControlByte},
        {"stream without end", stream->a + stream->b - 1, 9, kCMErrUpdateRead},
        {"move from a missing object", stream->a + 9, 7, kCMErrUpdateNoObject},
    };
    uint64_t live = LiveAllocatedBytes();
    for (const Case& k : cases) {
        MemoryFile damaged = layer1;
        damaged.bytes[k.at] = k.byte;
        if (k.byte == 7) PutBe32(damaged.bytes, k.at + 1, 0x7777777);
        RegisterTarget("layer1", &damaged);
        MemoryFile layer2;
        EXPECT_EQ(NewLayer(layer2, "layer1", kCMMergeLayers), nullptr) << k.what;
        auto errors = TakeErrors();
        ASSERT_FALSE(errors.empty()) << k.what;
        EXPECT_EQ(errors.front(), k.error) << k.what;
        EXPECT_EQ(damaged.openCount + doc.openCount + layer2.openCount, 0) << k.what;
        EXPECT_EQ(LiveAllocatedBytes(), live) << k.what;
    }
}

TEST_F(ContainerMerge, MergingIntoTheTargetGivesAPlainContainerOfTheWholeView) {
    MemoryFile doc;
    const std::string big(200, 'e');
    auto ids = MakeTarget(doc, {"0123456789", big, "gone"});
    const Bytes docBytes = doc.bytes;
    MemoryFile layer1;
    CMContainer c1 = NewLayer(layer1, "doc");
    CMValue v = Use(c1, ids[0]);
    CMInsertValueData(v, "middle ", 0, 7);
    CMReleaseValue(v);
    CMRemoveObject(CMObjectWithID(c1, ids[2]));
    CMObject made = CMCreateObject(c1);
    PutValue(c1, made, "Made", "T", "made by the middle layer");
    CMObjID madeID = CMObjectID(made);
    CMFinishContainer(c1);
    RegisterTarget("layer1", &layer1);
    const Bytes layer1Bytes = layer1.bytes;

    MemoryFile layer2;
    CMContainer c2 = NewLayer(layer2, "layer1");
    ASSERT_NE(c2, nullptr) << ::testing::PrintToString(TakeErrors());
    // Many small inserts leave a value of many small segments.
    std::string expect = big;
    v = Use(c2, ids[1]);
    for (CMSize at = 190; at >= 10; at -= 20) {
        CMInsertValueData(v, "xyz", at, 3);
        expect.insert(at, "xyz");
        if (at == 10) break;
    }
    CMReleaseValue(v);
    CMObject top = CMCreateObject(c2);
    PutValue(c2, top, "P", "T", "made by the top layer");
    CMObjID topID = CMObjectID(top);
    CMMergeIntoTarget(c2, nullptr);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(doc.bytes, docBytes);
    EXPECT_EQ(layer1.bytes, layer1Bytes);
    EXPECT_EQ(doc.openCount + layer1.openCount + layer2.openCount, 0);

    // No target reference, new-values table or delete list; the value is one segment again.
    auto toc = ParseFirstToc(layer2.bytes);
    for (uint32_t property : {8u, 9u, 10u})
        EXPECT_EQ(FindSegment(toc, 1, property), nullptr) << property;
    RegisterTarget("doc", nullptr);
    RegisterTarget("layer1", nullptr);
    CMContainer r = Open(layer2, kCMRecycleSpace);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    CMObjID p = CMObjectID(CMDeclareProperty(r, "P"));
    size_t segments = 0;
    for (const ParsedSegment& s : toc)
        if (s.object == ids[1] && s.property == p) ++segments;
    EXPECT_EQ(segments, 1u);
    EXPECT_EQ(Value(r, ids[0]), "middle 0123456789");
    EXPECT_EQ(Value(r, ids[1]), expect);
    EXPECT_EQ(CMObjectWithID(r, ids[2]), nullptr);
    EXPECT_EQ(Value(r, madeID, "Made"), "made by the middle layer");
    EXPECT_EQ(Value(r, topID), "made by the top layer");
    // It is an ordinary container: changed and written again in place.
    v = Use(r, ids[0]);
    CMWriteValueData(v, "M", 0, 1);
    CMReleaseValue(v);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
    r = Open(layer2);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, ids[0]), "Middle 0123456789");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerMerge, AnAppendedLayerMergesIntoAPlainContainerInItsStream) {
    MemoryFile f;
    auto ids = MakeTarget(f, {"bottom value", "kept as it was"});
    CMContainer c =
        CMOpenNewContainer(session, &f, kMemoryType, kCMUpdateByAppend, 0, 0x0101, nullptr);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    CMValue v = Use(c, ids[0]);
    CMInsertValueData(v, "merged ", 0, 7);
    CMReleaseValue(v);
    CMMergeIntoTarget(c, nullptr);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(FindSegment(ParseFirstToc(f.bytes), 1, 9), nullptr);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, ids[0]), "merged bottom value");
    EXPECT_EQ(Value(r, ids[1]), "kept as it was");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(f.openCount, 0);
}

TEST_F(ContainerMerge, ALayerReadFromAFileIsNotMerged) {
    MemoryFile doc;
    auto ids = MakeTarget(doc, {"x"});
    MemoryFile layer;
    CMContainer c = NewLayer(layer, "doc");
    PutValue(c, CMCreateObject(c), "P", "T", "layer");
    CMFinishContainer(c);
    const Bytes layerBytes = layer.bytes;
    const Bytes docBytes = doc.bytes;
    CMContainer r = Open(layer);
    ASSERT_NE(r, nullptr);
    CMMergeIntoTarget(r, nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrReadOnly});
    EXPECT_EQ(layer.bytes, layerBytes);
    EXPECT_EQ(doc.bytes, docBytes);
    EXPECT_EQ(layer.openCount + doc.openCount, 0);
    (void)ids;
}

TEST_F(ContainerMerge, AnEmbeddedLayerMovesIntoTheValueGivenForIt) {
    MemoryFile doc;
    auto ids = MakeTarget(doc, {"target value"});
    MemoryFile pf;
    CMContainer parent = NewContainer(pf, kCMRecycleSpace);
    CMObject o = CMCreateObject(parent);
    CMType embedded = CMDeclareType(parent, "Embedded");
    CMValue holder = CMNewValue(o, CMDeclareProperty(parent, "Holder"), embedded);
    CMValue dest = CMNewValue(o, CMDeclareProperty(parent, "Merged"), embedded);
    CMWriteValueData(dest, "old bytes", 0, 9);
    CMContainer layer = CMOpenNewContainer(session, holder, kValueStreamType, kCMUpdateTarget, 0,
                                           0x0101, const_cast<char*>("doc"));
    ASSERT_NE(layer, nullptr) << ::testing::PrintToString(TakeErrors());
    CMValue v = Use(layer, ids[0]);
    CMInsertValueData(v, "merged ", 0, 7);
    CMReleaseValue(v);
    CMMergeIntoTarget(layer, dest);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(CMGetValueSize(holder), 0u);
    EXPECT_TRUE(CMValueHasLabel(dest));
    CMDeleteValue(holder);
    RegisterTarget("doc", nullptr);
    CMContainer r = CMOpenContainer(session, dest, kValueStreamType, 0);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(Value(r, ids[0]), "merged target value");
    CMFinishContainer(r);
    CMReleaseValue(dest);
    CMFinishContainer(parent);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(doc.openCount + pf.openCount, 0);
}

} // namespace
} // namespace cmtest
