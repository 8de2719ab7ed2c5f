// Reading the values of one property and type of many objects in one call: the same objects,
// sizes and bytes as a walk that uses and reads each value on its own, for every stored shape,
// for dynamic types and update layers (read through the one-at-a-time calls), in batches of any
// size, with the walk's handle and its errors as the one-at-a-time calls give them.
#include "storage/container/tests/cm_test_support.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>

namespace cmtest {
namespace {

// A view that reads letters in upper case and ends with '!' (so that its size is its own).
constexpr const char kShoutType[] = "Test:Shout";
// Views that read the first half of what is asked, or throw on a read.
constexpr const char kHalfType[] = "Test:Half";
constexpr const char kThrowType[] = "Test:Throw";

CMSize ShoutRead(CMValue v, void* buffer, CMSize offset, CMSize length) {
    CMValue base = CMGetBaseValue(v);
    CMSize n = CMReadValueData(base, buffer, offset, length);
    auto* p = static_cast<char*>(buffer);
    for (CMSize i = 0; i < n; ++i)
        if (p[i] >= 'a' && p[i] <= 'z') p[i] = char(p[i] - 'a' + 'A');
    if (n < length && offset + n == CMGetValueSize(base)) p[n++] = '!';
    return n;
}

CMSize ShoutSize(CMValue v) {
    return CMGetValueSize(CMGetBaseValue(v)) + 1;
}

CMSize HalfRead(CMValue v, void* buffer, CMSize offset, CMSize length) {
    return CMReadValueData(CMGetBaseValue(v), buffer, offset, length / 2);
}

CMSize ThrowingRead(CMValue, void*, CMSize, CMSize) {
    throw std::runtime_error("the view cannot be read");
}

CMSize BaseSize(CMValue v) {
    return CMGetValueSize(CMGetBaseValue(v));
}

template <CMSize (*Read)(CMValue, void*, CMSize, CMSize), CMSize (*Size)(CMValue)>
CMHandlerAddr ViewOps(const char* op) {
    if (!std::strcmp(op, kCMReadValueDataOp)) return reinterpret_cast<CMHandlerAddr>(Read);
    if (!std::strcmp(op, kCMGetValueSizeOp)) return reinterpret_cast<CMHandlerAddr>(Size);
    return nullptr;
}

template <CMSize (*Read)(CMValue, void*, CMSize, CMSize), CMSize (*Size)(CMValue)>
CMBoolean UseView(CMValue, CMType, CMMetaHandler* ops, CMRefCon*) {
    *ops = &ViewOps<Read, Size>;
    return 1;
}

template <CMSize (*Read)(CMValue, void*, CMSize, CMSize), CMSize (*Size)(CMValue)>
CMHandlerAddr ViewMeta(const char* op) {
    if (!std::strcmp(op, kCMUseValueOp))
        return reinterpret_cast<CMHandlerAddr>(&UseView<Read, Size>);
    return nullptr;
}

const CMMetaHandler ShoutMeta = &ViewMeta<&ShoutRead, &ShoutSize>;
const CMMetaHandler HalfMeta = &ViewMeta<&HalfRead, &BaseSize>;
const CMMetaHandler ThrowMeta = &ViewMeta<&ThrowingRead, &BaseSize>;

// A slot's bytes before a read: a byte left unread shows as 0xAA.
constexpr char kUnread = char(0xAA);

// One value as a reader sees it: the object, the whole size and the first bytes read.
using ValueRead = std::tuple<CMObjID, CMSize, std::string>;

class ContainerBulkRead : public ContainerTest {
protected:
    void TearDown() override {
        RegisterTarget("doc", nullptr);
        ContainerTest::TearDown();
    }

    // The walk that a caller writes with the one-at-a-time calls.
    static std::vector<ValueRead> OneByOne(CMContainer c, CMProperty p, CMType t,
                                           CMSize bytesEach) {
        std::vector<ValueRead> out;
        std::string bytes(bytesEach, kUnread);
        for (CMObject o = CMNextObjectHaving(c, nullptr, p); o; o = CMNextObjectHaving(c, o, p)) {
            CMValue v = CMUseValue(o, p, t);
            if (!v) continue;
            const CMSize size = CMGetValueSize(v);
            std::fill(bytes.begin(), bytes.end(), kUnread);
            const CMSize n = bytesEach ? CMReadValueData(v, bytes.data(), 0, bytesEach) : 0;
            out.emplace_back(CMObjectID(o), size, bytes.substr(0, n));
            CMReleaseValue(v);
        }
        return out;
    }

    // The same in calls of at most `most` values.
    static std::vector<ValueRead> InBulk(CMContainer c, CMProperty p, CMType t, CMSize bytesEach,
                                         CMCount most) {
        std::vector<ValueRead> out;
        std::string bytes(size_t(most) * bytesEach, kUnread);
        std::vector<CMObjID> ids(most);
        std::vector<CMSize> sizes(most);
        CMObject at = nullptr;
        int calls = 0;
        do {
            const CMCount n = CMReadValuesHaving(c, &at, p, t, bytes.data(), bytesEach, ids.data(),
                                                 sizes.data(), most);
            EXPECT_LE(n, most);
            if (at) {
                EXPECT_EQ(n, most);
            }
            for (CMCount i = 0; i < n; ++i)
                out.emplace_back(
                    ids[i], sizes[i],
                    bytes.substr(size_t(i) * bytesEach, std::min(sizes[i], bytesEach)));
        } while (at && ++calls < 100000);
        return out;
    }

    // Every way of reading in bulk gives what the one-at-a-time walk gives.
    void ExpectSameReads(CMContainer c, const char* property, const char* type,
                         const std::string& what) {
        CMProperty p = CMDeclareProperty(c, property);
        CMType t = CMDeclareType(c, type);
        for (CMSize bytesEach : {CMSize(0), CMSize(3), CMSize(4), CMSize(16), CMSize(300)}) {
            const std::vector<ValueRead> expected = OneByOne(c, p, t, bytesEach);
            for (CMCount most : {CMCount(1), CMCount(7), CMCount(100000)})
                EXPECT_EQ(InBulk(c, p, t, bytesEach, most), expected)
                    << what << ", " << bytesEach << " bytes each, " << most << " a call";
        }
        EXPECT_TRUE(TakeErrors().empty()) << what;
    }

    // Values of every stored shape on "P" and "T" (immediates of 1 to 4 bytes, one data
    // segment, a value grown into two pieces, an own generation), objects with "P" of another
    // type only, with a second type beside "T", with "Q" only, and without values.
    // `beforeFinish` sees the container still being written.
    void WriteShapes(MemoryFile& f, int count,
                     const std::function<void(CMContainer)>& beforeFinish = nullptr) {
        CMContainer c = NewContainer(f);
        CMObject grown = nullptr;
        for (int i = 0; i < count; ++i) {
            CMObject o = CMCreateObject(c);
            const std::string data(size_t(i % 9), char('a' + i % 26));
            switch (i % 6) {
            case 0:
            case 1:
                CMReleaseValue(PutValue(c, o, "P", "T", data + std::to_string(i)));
                break;
            case 2:
                CMReleaseValue(PutValue(c, o, "P", "Other", data + "o"));
                break;
            case 3: {
                CMValue v = PutValue(c, o, "P", "T", std::string(size_t(1 + i % 4), 'z'));
                CMSetValueGeneration(v, CMGeneration(7 + i));
                CMReleaseValue(v);
                CMReleaseValue(PutValue(c, o, "P", "Other", "beside"));
                break;
            }
            case 4:
                CMReleaseValue(PutValue(c, o, "Q", "T", data + "q"));
                break;
            default:
                if (!grown) {
                    grown = o;
                    CMRetainObject(grown);
                    CMReleaseValue(PutValue(c, o, "P", "T", "first piece of a long value "));
                }
                break;
            }
            CMDropObject(o);
        }
        if (grown) {
            // Written after the others: a second segment elsewhere in the file.
            CMValue v = CMUseValue(grown, CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
            CMWriteValueData(v, "and its second piece", CMGetValueSize(v), 20);
            CMReleaseValue(v);
            CMDropObject(grown);
        }
        if (beforeFinish) beforeFinish(c);
        CMFinishContainer(c);
        ASSERT_EQ(TakeErrors(), std::vector<CMErrorNbr>{});
    }
};

TEST_F(ContainerBulkRead, GivesWhatTheOneAtATimeCallsGiveForEveryShape) {
    // Being written (every value has its records), reopened (values pending until asked for),
    // and reopened with some values' records made first.
    MemoryFile f;
    WriteShapes(f, 300, [&](CMContainer c) {
        ExpectSameReads(c, "P", "T", "being written");
        ExpectSameReads(c, "P", "Other", "being written, the other type");
    });
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    ExpectSameReads(r, "P", "T", "reopened");
    ExpectSameReads(r, "P", "Other", "reopened, the other type");
    ExpectSameReads(r, "Q", "T", "reopened, the other property");
    ExpectSameReads(r, "P", "Absent", "a type no value has");
    CMFinishContainer(r);

    r = Open(f, kCMOpenForWrite);
    ASSERT_NE(r, nullptr);
    CMProperty p = CMDeclareProperty(r, "P");
    CMType t = CMDeclareType(r, "T");
    int i = 0;
    for (CMObject o = CMNextObjectHaving(r, nullptr, p); o; o = CMNextObjectHaving(r, o, p))
        if (i++ % 3 == 0) {
            // Records made; one value changed, one deleted, one held in use over the read.
            CMValue v = CMUseValue(o, p, t);
            if (!v) continue;
            if (i % 2) CMWriteValueData(v, "changed", 0, 7);
            CMReleaseValue(v);
        }
    CMObject held = CMNextObjectHaving(r, nullptr, p);
    CMValue heldValue = CMUseValue(held, p, t);
    ExpectSameReads(r, "P", "T", "reopened for writing, some records made and changed");
    CMReleaseValue(heldValue);
    CMDropObject(held);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerBulkRead, TheGoldenEmptyContainersOwnValuesReadAlike) {
    // The new empty container's one value of its own: its start label's bytes.
    MemoryFile f;
    CMFinishContainer(NewContainer(f));
    ASSERT_EQ(f.bytes.size(), 256u);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    ExpectSameReads(r, "VH:Label_At_Start", "VH:Label_At_Start_Type", "the golden container");
    CMProperty p = CMDeclareProperty(r, "VH:Label_At_Start");
    CMType t = CMDeclareType(r, "VH:Label_At_Start_Type");
    unsigned char label[32];
    CMSize size = 0;
    CMObject at = nullptr;
    EXPECT_EQ(CMReadValuesHaving(r, &at, p, t, label, 32, nullptr, &size, 10), 1u);
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(size, 32u);
    EXPECT_TRUE(std::equal(label, label + 32, f.bytes.begin()));
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerBulkRead, DynamicTypesAndUpdateLayersReadThroughTheirRoutines) {
    MemoryFile doc;
    {
        CMContainer c = NewContainer(doc);
        for (int i = 0; i < 40; ++i) {
            CMObject o = CMCreateObject(c);
            CMReleaseValue(PutValue(c, o, "P", kShoutType, "value " + std::to_string(i)));
            CMReleaseValue(PutValue(c, o, "P", "T", "plain " + std::to_string(i)));
            CMDropObject(o);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    // Read plain first (the type then known plain), then with its handler installed.
    CMContainer r = Open(doc);
    ASSERT_NE(r, nullptr);
    ExpectSameReads(r, "P", kShoutType, "no handler");
    CMInstallMetaHandler(session, kShoutType, ShoutMeta);
    ExpectSameReads(r, "P", kShoutType, "the handler installed");
    {
        CMProperty p = CMDeclareProperty(r, "P");
        CMType t = CMDeclareType(r, kShoutType);
        char bytes[64];
        CMSize size = 0;
        CMObject at = nullptr;
        ASSERT_EQ(CMReadValuesHaving(r, &at, p, t, bytes, 64, nullptr, &size, 1), 1u);
        EXPECT_EQ(std::string(bytes, 8), "VALUE 0!");
        EXPECT_EQ(size, 8u);
        CMDropObject(at);
    }
    ExpectSameReads(r, "P", "T", "the plain type beside");
    CMFinishContainer(r);
    CMInstallMetaHandler(session, kShoutType, nullptr);

    // An update layer over the file, one value changed and one object removed in it.
    RegisterTarget("doc", &doc);
    MemoryFile layer;
    CMContainer u = CMOpenNewContainer(session, &layer, kMemoryType, kCMUpdateTarget, 0, 0x0101,
                                       const_cast<char*>("doc"));
    ASSERT_NE(u, nullptr) << ::testing::PrintToString(TakeErrors());
    CMProperty p = CMDeclareProperty(u, "P");
    CMType t = CMDeclareType(u, "T");
    CMObject first = CMNextObjectHaving(u, nullptr, p);
    CMObject second = CMNextObjectHaving(u, first, p);
    CMValue v = CMUseValue(first, p, t);
    CMWriteValueData(v, "layered", 0, 7);
    CMReleaseValue(v);
    CMDropObject(first);
    CMRemoveObject(second);
    ExpectSameReads(u, "P", "T", "an update layer being written");
    CMFinishContainer(u);
    ASSERT_TRUE(TakeErrors().empty());
    CMContainer l = Open(layer);
    ASSERT_NE(l, nullptr) << ::testing::PrintToString(TakeErrors());
    ExpectSameReads(l, "P", "T", "the update layer reopened");
    CMFinishContainer(l);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerBulkRead, TheWalksHandleAndItsErrorsAreTheOneAtATimeCalls) {
    MemoryFile f;
    WriteShapes(f, 30);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMProperty p = CMDeclareProperty(r, "P");
    CMType t = CMDeclareType(r, "T");
    CMObjID ids[4];
    CMObject at = nullptr;
    // A full call leaves the last object read in use: dropped once by hand, it is still live.
    ASSERT_EQ(CMReadValuesHaving(r, &at, p, t, nullptr, 0, ids, nullptr, 4), 4u);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(CMObjectID(at), ids[3]);
    CMObject kept = at;
    CMRetainObject(kept);
    // No values asked for: nothing read and nothing changed.
    EXPECT_EQ(CMReadValuesHaving(r, &at, p, t, nullptr, 0, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(at, kept);
    // The next call goes on after it and drops it.
    CMObjID next[1];
    ASSERT_EQ(CMReadValuesHaving(r, &at, p, t, nullptr, 0, next, nullptr, 1), 1u);
    EXPECT_GT(next[0], ids[3]);
    CMDropObject(at);
    CMDropObject(kept);
    EXPECT_TRUE(TakeErrors().empty());

    // A released handle, a property that is a type and a type that is a property are refused
    // as the one-at-a-time calls refuse them, and the handle is left as it was.
    at = kept; // no use left on it
    EXPECT_EQ(CMReadValuesHaving(r, &at, p, t, nullptr, 0, nullptr, nullptr, 4), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrObjectReleased});
    EXPECT_EQ(at, kept);
    at = nullptr;
    EXPECT_EQ(CMReadValuesHaving(r, &at, t, t, nullptr, 0, nullptr, nullptr, 4), 0u);
    EXPECT_EQ(CMNextObjectHaving(r, nullptr, t), nullptr);
    EXPECT_EQ(TakeErrors(), (std::vector<CMErrorNbr>{kCMErrWrongKind, kCMErrWrongKind}));
    EXPECT_EQ(CMReadValuesHaving(r, &at, p, p, nullptr, 0, nullptr, nullptr, 4), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrWrongKind});
    // Null arguments answer nothing, silently.
    EXPECT_EQ(CMReadValuesHaving(r, nullptr, p, t, nullptr, 0, nullptr, nullptr, 4), 0u);
    EXPECT_EQ(CMReadValuesHaving(r, &at, nullptr, t, nullptr, 0, nullptr, nullptr, 4), 0u);
    EXPECT_EQ(CMReadValuesHaving(nullptr, &at, p, t, nullptr, 0, nullptr, nullptr, 4), 0u);
    EXPECT_TRUE(TakeErrors().empty());

    // A handle of another container.
    MemoryFile g;
    WriteShapes(g, 12);
    CMContainer other = Open(g);
    CMObject foreign = CMNextObjectHaving(other, nullptr, CMDeclareProperty(other, "P"));
    ASSERT_NE(foreign, nullptr);
    at = foreign;
    EXPECT_EQ(CMReadValuesHaving(r, &at, p, t, nullptr, 0, nullptr, nullptr, 4), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrTwoContainers});
    CMDropObject(foreign);
    CMFinishContainer(other);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// A view that reads fewer bytes than its size promises is a short read: the value is not
// counted and its slot holds no bytes left from before; one that throws leaves nothing in use,
// so the container's edits are still written.
TEST_F(ContainerBulkRead, AShortOrThrowingViewLeavesNoStaleBytesAndNothingInUse) {
    MemoryFile f;
    {
        CMContainer c = NewContainer(f);
        for (const char* type : {kHalfType, kThrowType}) {
            CMObject o = CMCreateObject(c);
            CMReleaseValue(PutValue(c, o, "P", type, "twelve bytes"));
            CMDropObject(o);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    CMInstallMetaHandler(session, kHalfType, HalfMeta);
    CMInstallMetaHandler(session, kThrowType, ThrowMeta);
    CMContainer r = Open(f, kCMOpenForWrite);
    ASSERT_NE(r, nullptr);
    CMProperty p = CMDeclareProperty(r, "P");
    std::string bytes(2 * 16, kUnread);
    CMSize sizes[2] = {99, 99};
    CMObject at = nullptr;
    EXPECT_EQ(CMReadValuesHaving(r, &at, p, CMDeclareType(r, kHalfType), bytes.data(), 16, nullptr,
                                 sizes, 2),
              0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrShortRead});
    EXPECT_EQ(bytes.substr(0, 16), std::string("twelve b") + std::string(8, '\0'));
    EXPECT_EQ(sizes[0], 99u); // not told as read
    EXPECT_EQ(at, nullptr);

    // An edit, then a read whose view throws: the finish writes the edit.
    CMObject added = CMCreateObject(r);
    CMReleaseValue(PutValue(r, added, "Q", "T", "kept"));
    const CMObjID addedID = CMObjectID(added);
    CMDropObject(added);
    EXPECT_THROW(CMReadValuesHaving(r, &at, p, CMDeclareType(r, kThrowType), bytes.data(), 16,
                                    nullptr, sizes, 2),
                 std::runtime_error);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
    CMInstallMetaHandler(session, kHalfType, nullptr);
    CMInstallMetaHandler(session, kThrowType, nullptr);
    r = Open(f);
    ASSERT_NE(r, nullptr);
    CMObject again = CMObjectWithID(r, addedID);
    ASSERT_NE(again, nullptr);
    CMValue kept = CMUseValue(again, CMDeclareProperty(r, "Q"), CMDeclareType(r, "T"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(CMGetValueSize(kept), 4u);
    CMReleaseValue(kept);
    CMDropObject(again);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// A file cut short after the open: a value whose bytes are gone is a short read, in bulk as
// one at a time.
TEST_F(ContainerBulkRead, BytesGoneFromTheFileAreAShortReadAsOneAtATime) {
    MemoryFile f;
    {
        CMContainer c = NewContainer(f);
        for (int i = 0; i < 3; ++i) {
            CMObject o = CMCreateObject(c);
            CMReleaseValue(PutValue(c, o, "P", "T", std::string(40000, char('a' + i))));
            CMDropObject(o);
        }
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
    }
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    f.bytes.resize(60000); // the second value's end and the third value are gone
    CMProperty p = CMDeclareProperty(r, "P");
    CMType t = CMDeclareType(r, "T");
    std::string bytes(3 * 40000, '\0');
    CMObject at = nullptr;
    EXPECT_EQ(CMReadValuesHaving(r, &at, p, t, bytes.data(), 40000, nullptr, nullptr, 3), 0u);
    const std::vector<CMErrorNbr> bulk = TakeErrors();
    EXPECT_EQ(bulk, std::vector<CMErrorNbr>{kCMErrShortRead});
    OneByOne(r, p, t, 40000);
    EXPECT_EQ(TakeErrors(), (std::vector<CMErrorNbr>{kCMErrShortRead, kCMErrShortRead}));
    CMFinishContainer(r);
    TakeErrors();
}

} // namespace
} // namespace cmtest
