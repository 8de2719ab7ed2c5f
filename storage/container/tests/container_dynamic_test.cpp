// Dynamic values: types whose routines stand in for the value functions, layered over a stored
// value, the data packet of a new value, release chains and the errors of misbehaving handlers.
#include "storage/container/tests/cm_test_support.h"

namespace cmtest {
namespace {

constexpr const char kXorType[] = "Test:Xor";       // a view that XORs the stored bytes
constexpr const char kUpperType[] = "Test:Upper";   // a view that reads letters in upper case
constexpr const char kPacketType[] = "Test:Packet"; // stores its packet; no own operations

// What the handlers saw, reset by every test.
struct Seen {
    int releases = 0;
    std::vector<std::string> released; // "xor" or "upper", in order
    std::string packetFormat = "%c";
    std::vector<CMValueArg> scanned;
    CMCount scannedCount = 0;
    std::string scannedText, scannedBlock;
    bool useFails = false, useGivesNoOps = false, newFails = false;
    bool readRecurses = false, releaseBase = false, baseInRelease = false;
} gSeen;

// --- the XOR view: key from the packet's first byte (default 0x20) ---
constexpr unsigned char kDefaultKey = 0x20;

unsigned char KeyOf(CMValue v) {
    return static_cast<unsigned char>(reinterpret_cast<uintptr_t>(CMValueUserData(v)));
}

CMSize XorRead(CMValue v, void* buffer, CMSize offset, CMSize length) {
    if (gSeen.readRecurses) return CMReadValueData(v, buffer, offset, length);
    CMSize n = CMReadValueData(CMGetBaseValue(v), buffer, offset, length);
    auto* p = static_cast<unsigned char*>(buffer);
    for (CMSize i = 0; i < n; ++i)
        p[i] ^= KeyOf(v);
    return n;
}

CMSize XorWrite(CMValue v, const void* buffer, CMSize offset, CMSize length) {
    std::string copy(static_cast<const char*>(buffer), length);
    for (char& ch : copy)
        ch = char(ch ^ KeyOf(v));
    return CMWriteValueData(CMGetBaseValue(v), copy.data(), offset, length);
}

void Released(CMValue v) {
    ++gSeen.releases;
    // Only the XOR view keeps a user value (its key).
    gSeen.released.push_back(CMValueUserData(v) ? "xor" : "upper");
    if (gSeen.releaseBase) CMReleaseValue(CMGetBaseValue(v));
}

CMHandlerAddr XorOps(const char* op) {
    if (!std::strcmp(op, kCMReadValueDataOp)) return reinterpret_cast<CMHandlerAddr>(&XorRead);
    if (!std::strcmp(op, kCMWriteValueDataOp)) return reinterpret_cast<CMHandlerAddr>(&XorWrite);
    if (!std::strcmp(op, kCMReleaseValueOp)) return reinterpret_cast<CMHandlerAddr>(&Released);
    return nullptr;
}

CMBoolean UseXor(CMValue, CMType, CMMetaHandler* ops, CMRefCon* userData) {
    if (gSeen.useFails) return 0;
    *ops = gSeen.useGivesNoOps ? nullptr : &XorOps;
    *userData = reinterpret_cast<CMRefCon>(uintptr_t(kDefaultKey));
    return 1;
}

CMBoolean NewXor(CMValue, CMType type, CMDataPacket packet) {
    uint8_t flag = 0;
    CMScanDataPacket(type, packet, "%c", &flag);
    return !gSeen.newFails;
}

const char* XorFormat(CMType) {
    return "%c";
}

CMHandlerAddr XorMeta(const char* op) {
    if (!std::strcmp(op, kCMUseValueOp)) return reinterpret_cast<CMHandlerAddr>(&UseXor);
    if (!std::strcmp(op, kCMNewValueOp)) return reinterpret_cast<CMHandlerAddr>(&NewXor);
    if (!std::strcmp(op, kCMDefineMetaDataOp)) return reinterpret_cast<CMHandlerAddr>(&XorFormat);
    return nullptr;
}

// --- the upper-case view: reads through its base (whatever that is) and raises letters ---
CMSize UpperRead(CMValue v, void* buffer, CMSize offset, CMSize length) {
    CMSize n = CMReadValueData(CMGetBaseValue(v), buffer, offset, length);
    auto* p = static_cast<char*>(buffer);
    for (CMSize i = 0; i < n; ++i)
        if (p[i] >= 'a' && p[i] <= 'z') p[i] = char(p[i] - 'a' + 'A');
    return n;
}

CMHandlerAddr UpperOps(const char* op) {
    if (!std::strcmp(op, kCMReadValueDataOp)) return reinterpret_cast<CMHandlerAddr>(&UpperRead);
    if (!std::strcmp(op, kCMReleaseValueOp)) return reinterpret_cast<CMHandlerAddr>(&Released);
    return nullptr;
}

CMBoolean UseUpper(CMValue, CMType, CMMetaHandler* ops, CMRefCon*) {
    *ops = &UpperOps;
    return 1;
}

CMBoolean NewUpper(CMValue, CMType, CMDataPacket) {
    return 1;
}
const char* UpperFormat(CMType) {
    return "%d";
}

CMHandlerAddr UpperMeta(const char* op) {
    if (!std::strcmp(op, kCMUseValueOp)) return reinterpret_cast<CMHandlerAddr>(&UseUpper);
    if (!std::strcmp(op, kCMNewValueOp)) return reinterpret_cast<CMHandlerAddr>(&NewUpper);
    if (!std::strcmp(op, kCMDefineMetaDataOp)) return reinterpret_cast<CMHandlerAddr>(&UpperFormat);
    return nullptr;
}

// --- the packet type: scans its packet with the test's format and keeps what it found ---
CMBoolean NewPacket(CMValue base, CMType type, CMDataPacket packet) {
    uint8_t c = 0;
    int16_t d = 0;
    int32_t l = 0;
    uintptr_t p = 0;
    const char* s = nullptr;
    uint32_t blockLength = 0;
    const void* block = nullptr;
    gSeen.scannedCount =
        CMScanDataPacket(type, packet, "%c%d%ld%p%s%*s", &c, &d, &l, &p, &s, &blockLength, &block);
    gSeen.scanned.assign(4, CMValueArg{});
    gSeen.scanned[0].number = c;
    gSeen.scanned[1].number = d;
    gSeen.scanned[2].number = l;
    gSeen.scanned[3].pointer = p;
    gSeen.scannedText = s ? s : "";
    gSeen.scannedBlock = block ? std::string(static_cast<const char*>(block), blockLength) : "";
    CMWriteValueData(base, "packet", 0, 6);
    return 1;
}

CMHandlerAddr NoOps(const char*) {
    return nullptr;
}

CMBoolean UsePacket(CMValue, CMType, CMMetaHandler* ops, CMRefCon*) {
    *ops = &NoOps;
    return 1;
}

const char* PacketFormat(CMType) {
    return gSeen.packetFormat.c_str();
}

CMHandlerAddr PacketMeta(const char* op) {
    if (!std::strcmp(op, kCMUseValueOp)) return reinterpret_cast<CMHandlerAddr>(&UsePacket);
    if (!std::strcmp(op, kCMNewValueOp)) return reinterpret_cast<CMHandlerAddr>(&NewPacket);
    if (!std::strcmp(op, kCMDefineMetaDataOp))
        return reinterpret_cast<CMHandlerAddr>(&PacketFormat);
    return nullptr;
}

class ContainerDynamic : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        gSeen = Seen{};
        CMInstallMetaHandler(session, kXorType, &XorMeta);
        CMInstallMetaHandler(session, kUpperType, &UpperMeta);
        CMInstallMetaHandler(session, kPacketType, &PacketMeta);
    }
    // A new value of the type on a new object, with one argument for "%c" types.
    CMValue NewDynamic(CMContainer c, const char* type, CMObject* object = nullptr) {
        CMObject o = CMCreateObject(c);
        if (object) *object = o;
        CMValueArg arg{};
        arg.number = 1;
        CMValueArgs args{&arg, 1};
        return CMNewValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, type), &args);
    }
    std::string Read(CMValue v) {
        std::string s(CMGetValueSize(v), '\0');
        s.resize(CMReadValueData(v, s.data(), 0, CMSize(s.size())));
        return s;
    }
};

TEST_F(ContainerDynamic, RoutinesStandInForTheValueFunctionsAndTheStoredBytesStayPlain) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = nullptr;
    CMValue v = NewDynamic(c, kXorType, &o);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(CMWriteValueData(v, "hello world", 0, 11), 11u);
    // No size routine: the stored value's size answers.
    EXPECT_EQ(CMGetValueSize(v), 11u);
    EXPECT_EQ(Read(v), "hello world");
    // A walk over the object's values tells the type as the value's own information does.
    CMType typed = nullptr;
    CMValue walked = CMNextValueWithType(o, CMDeclareProperty(c, "P"), nullptr, &typed);
    ASSERT_NE(walked, nullptr);
    CMType told = nullptr;
    CMGetValueInfo(walked, nullptr, nullptr, nullptr, &told, nullptr);
    EXPECT_EQ(typed, told);
    EXPECT_EQ(typed, CMDeclareType(c, kXorType));
    CMReleaseValue(walked); // the walk gave a use of the dynamic value
    // Using the value again gives the same dynamic value; it goes only at the last release.
    CMValue again = CMUseValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, kXorType));
    EXPECT_EQ(again, v);
    CMReleaseValue(again);
    EXPECT_EQ(gSeen.releases, 0);
    CMReleaseValue(v);
    EXPECT_EQ(gSeen.releases, 1);
    CMObjID id = CMObjectID(o);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());

    // Without the type's handler the stored bytes are the XORed ones; with it, plain again.
    CMInstallMetaHandler(session, kXorType, nullptr);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    std::string stored = GetValue(r, CMObjectWithID(r, id), "P", kXorType);
    EXPECT_EQ(stored, std::string("HELLO\0WORLD", 11));
    CMInstallMetaHandler(session, kXorType, &XorMeta);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, id), "P", kXorType), "hello world");
    EXPECT_EQ(gSeen.releases, 2);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerDynamic, AHandlerInstalledForATypeAlreadyUsedAsPlainTakesOverItsNextUse) {
    // In a container being written and in one only read (which keeps the last type it found
    // plain): a handler installed or removed later holds from the next use on.
    for (bool onlyRead : {false, true}) {
        SCOPED_TRACE(onlyRead ? "only read" : "written");
        MemoryFile f;
        CMContainer c = NewContainer(f);
        const char* kLateType = "Test:LateXor";
        CMObject o = CMCreateObject(c);
        CMValue v = CMNewValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, kLateType));
        ASSERT_NE(v, nullptr);
        CMWriteValueData(v, "HELLO", 0, 5);
        CMReleaseValue(v);
        if (onlyRead) {
            const CMObjID id = CMObjectID(o);
            CMFinishContainer(c);
            c = Open(f);
            ASSERT_NE(c, nullptr);
            o = CMObjectWithID(c, id);
        }
        EXPECT_EQ(GetValue(c, o, "P", kLateType), "HELLO"); // no handler yet: plain
        EXPECT_EQ(GetValue(c, o, "P", kLateType), "HELLO");
        CMInstallMetaHandler(session, kLateType, &XorMeta);
        EXPECT_EQ(GetValue(c, o, "P", kLateType), "hello");
        CMInstallMetaHandler(session, kLateType, nullptr);
        EXPECT_EQ(GetValue(c, o, "P", kLateType), "HELLO");
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

TEST_F(ContainerDynamic, ABaseTypeAttachedToATypeAlreadyUsedAsPlainTakesOverItsNextUse) {
    // A container being written keeps the last type it found plain: a base type attached to
    // that type later layers its values from the next use on, and detached, plain again.
    MemoryFile f;
    CMContainer c = NewContainer(f);
    const char* kLateType = "Test:LateBase";
    CMType late = CMDeclareType(c, kLateType);
    CMProperty p = CMDeclareProperty(c, "P");
    CMObject o = CMCreateObject(c);
    for (const char* bytes : {"HELLO", "WORLD"}) {
        CMObject made = bytes[0] == 'H' ? o : CMCreateObject(c);
        CMValue v = CMNewValue(made, p, late);
        ASSERT_NE(v, nullptr);
        CMWriteValueData(v, bytes, 0, 5);
        CMReleaseValue(v);
    }
    EXPECT_EQ(GetValue(c, o, "P", kLateType), "HELLO"); // no base type yet: plain
    EXPECT_EQ(CMAttachBaseType(late, CMDeclareType(c, kXorType)), 1u);
    EXPECT_EQ(GetValue(c, o, "P", kLateType), "hello");
    CMValueArg arg{};
    arg.number = 1;
    CMValueArgs args{&arg, 1};
    CMObject next = CMCreateObject(c);
    CMValue v = CMNewValue(next, p, late, &args);
    ASSERT_NE(v, nullptr);
    CMWriteValueData(v, "mixed", 0, 5);
    CMReleaseValue(v);
    EXPECT_EQ(CMDetachBaseType(late, nullptr), 0u);
    EXPECT_EQ(GetValue(c, next, "P", kLateType), "MIXED") << "written through the base type";
    EXPECT_EQ(GetValue(c, o, "P", kLateType), "HELLO");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerDynamic, BaseTypesAreLayeredInnermostFirstAndReleasedTopFirst) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMType upper = CMDeclareType(c, kUpperType);
    CMType xorType = CMDeclareType(c, kXorType);
    // Upper has Xor as its base type: Xor lies over the stored value, Upper over Xor.
    EXPECT_EQ(CMAttachBaseType(upper, xorType), 1u);
    CMObject o = CMCreateObject(c);
    CMValueArg args[2];
    args[0].number = 7;  // Xor's "%c"
    args[1].number = -2; // Upper's "%d"
    CMValueArgs block{args, 2};
    CMValue v = CMNewValue(o, CMDeclareProperty(c, "P"), upper, &block);
    ASSERT_NE(v, nullptr);
    // Upper has no write routine: the write goes to Xor's.
    CMWriteValueData(v, "mixed Case", 0, 10);
    EXPECT_EQ(Read(v), "MIXED CASE");
    CMReleaseValue(v);
    EXPECT_EQ(gSeen.released, (std::vector<std::string>{"upper", "xor"}));
    // The stored value is free again: it can be deleted.
    CMValue stored = CMUseValue(o, CMDeclareProperty(c, "P"), upper);
    ASSERT_NE(stored, nullptr);
    CMDeleteValue(stored);
    EXPECT_EQ(CMNumberOfValues(o, CMDeclareProperty(c, "P"), nullptr), 0u);
    EXPECT_EQ(gSeen.releases, 4);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerDynamic, TheDataPacketCarriesEveryKindOfArgument) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    gSeen.packetFormat = "x%c y%d%ld %p%s%*s";
    const char blockBytes[] = {'a', '\0', 'b'};
    CMValueArg args[6];
    args[0].number = 0x1FF; // a byte: only the low one goes in
    args[1].number = -300;
    args[2].number = 0x12345678;
    args[3].pointer = uintptr_t(&gSeen);
    args[4].text = "text";
    args[5].block = {3, blockBytes};
    CMValueArgs block{args, 6};
    CMObject o = CMCreateObject(c);
    CMValue v = CMNewValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, kPacketType), &block);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(gSeen.scannedCount, 6u);
    EXPECT_EQ(gSeen.scanned[0].number, 0xFF);
    EXPECT_EQ(gSeen.scanned[1].number, -300);
    EXPECT_EQ(gSeen.scanned[2].number, 0x12345678);
    EXPECT_EQ(gSeen.scanned[3].pointer, uintptr_t(&gSeen));
    EXPECT_EQ(gSeen.scannedText, "text");
    EXPECT_EQ(gSeen.scannedBlock, std::string(blockBytes, 3));
    // No routines of its own: every function goes to the stored value.
    EXPECT_EQ(Read(v), "packet");
    CMReleaseValue(v);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerDynamic, AShortPacketStopsTheScanWithoutReadingPastIt) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    // The packet holds a byte and a 16-bit number; the handler scans for six fields.
    gSeen.packetFormat = "%c%d";
    CMValueArg args[2];
    args[0].number = 5;
    args[1].number = 6;
    CMValueArgs block{args, 2};
    CMValue v = CMNewValue(CMCreateObject(c), CMDeclareProperty(c, "P"),
                           CMDeclareType(c, kPacketType), &block);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(gSeen.scannedCount, 2u);
    EXPECT_EQ(gSeen.scanned[1].number, 6);
    CMReleaseValue(v);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// Misbehaving handlers and misuse: each case must fail with its error and leave no value.
struct RefusedCase {
    const char* name;
    std::function<void()> arrange;
    const char* type;
    CMErrorNbr error;
};

CMHandlerAddr NewOnlyMeta(const char* op) {
    return std::strcmp(op, kCMNewValueOp) ? nullptr : reinterpret_cast<CMHandlerAddr>(&NewXor);
}
CMHandlerAddr UseOnlyMeta(const char* op) {
    return std::strcmp(op, kCMUseValueOp) ? nullptr : reinterpret_cast<CMHandlerAddr>(&UseXor);
}
CMHandlerAddr NoMetaDataMeta(const char* op) {
    return std::strcmp(op, kCMDefineMetaDataOp) ? XorMeta(op) : nullptr;
}

TEST_F(ContainerDynamic, NewValuesAreRefusedWithTheHandlersErrors) {
    const RefusedCase cases[] = {
        {"use fails", [] { gSeen.useFails = true; }, kXorType, kCMErrNoDynamicMade},
        {"use gives no operations", [] { gSeen.useGivesNoOps = true; }, kXorType,
         kCMErrUseValueNoOps},
        {"new value refuses", [] { gSeen.newFails = true; }, kXorType, kCMErrNoDynamicMade},
        {"no new-value routine", [] {}, "Test:UseOnly", kCMErrNoNewValueHandler},
        {"no metadata routine", [] {}, "Test:NoMetaData", kCMErrNoMetaDataHandler},
        {"no use-value routine", [] {}, "Test:NewOnly", kCMErrNoValueOps},
        {"unknown conversion", [] { gSeen.packetFormat = "%c%q"; }, kPacketType, kCMErrBadMetaData},
        {"too few arguments", [] { gSeen.packetFormat = "%c%c"; }, kPacketType, kCMErrBadMetaData},
    };
    CMInstallMetaHandler(session, "Test:NewOnly", &NewOnlyMeta);
    CMInstallMetaHandler(session, "Test:UseOnly", &UseOnlyMeta);
    CMInstallMetaHandler(session, "Test:NoMetaData", &NoMetaDataMeta);
    for (const RefusedCase& k : cases) {
        SCOPED_TRACE(k.name);
        gSeen = Seen{};
        k.arrange();
        MemoryFile f;
        CMContainer c = NewContainer(f);
        CMObject o = nullptr;
        EXPECT_EQ(NewDynamic(c, k.type, &o), nullptr);
        EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{k.error});
        EXPECT_EQ(CMNumberOfProperties(o, nullptr), 0u);
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

TEST_F(ContainerDynamic, BaseValuesOnlyInsideRoutinesAndNoRecursion) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMValue v = NewDynamic(c, kXorType);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(CMGetBaseValue(v), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrBaseOutsideHandler});
    CMWriteValueData(v, "abc", 0, 3);
    // A read routine that reads its own value again is stopped there.
    gSeen.readRecurses = true;
    char buffer[3];
    EXPECT_EQ(CMReadValueData(v, buffer, 0, 3), 0u);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDynamicRecursion});
    gSeen.readRecurses = false;
    EXPECT_EQ(Read(v), "abc");
    // A release routine may not release its own base.
    gSeen.releaseBase = true;
    CMReleaseValue(v);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrReleasedBase});
    EXPECT_EQ(gSeen.releases, 1);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerDynamic, ValuesInUseKeepTheirObjectsAndProperties) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = nullptr;
    CMValue v = NewDynamic(c, kXorType, &o);
    ASSERT_NE(v, nullptr);
    CMRemoveObject(o);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrObjectHasDynamic});
    CMRemoveObjectProperty(o, CMDeclareProperty(c, "P"));
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrValueInUse});
    // Moving the dynamic value moves its stored value.
    CMObject other = CMCreateObject(c);
    CMProperty q = CMDeclareProperty(c, "Q");
    CMWriteValueData(v, "moved", 0, 5);
    CMMoveValue(v, other, q);
    EXPECT_EQ(CMNumberOfValues(other, q, nullptr), 1u);
    EXPECT_EQ(CMNumberOfProperties(o, nullptr), 0u);
    EXPECT_EQ(Read(v), "moved");
    CMReleaseValue(v);
    CMRemoveObject(o);
    EXPECT_TRUE(TakeErrors().empty());
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerDynamic, ClosingReleasesWhatIsStillInUse) {
    // Discarding releases every dynamic value first.
    {
        MemoryFile f;
        CMContainer c = NewContainer(f);
        ASSERT_NE(NewDynamic(c, kXorType), nullptr);
        CMDiscardContainer(c);
        EXPECT_EQ(gSeen.releases, 1);
        EXPECT_TRUE(TakeErrors().empty());
    }
    // Finishing with a dynamic value of a type of this container is error 46 and writes nothing;
    // the value is still released and the stream closed.
    gSeen = Seen{};
    MemoryFile f;
    CMContainer c = NewContainer(f);
    ASSERT_NE(NewDynamic(c, kXorType), nullptr);
    CMFinishContainer(c);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDynamicInUse});
    EXPECT_EQ(gSeen.releases, 1);
    EXPECT_EQ(f.openCount, 0);
    EXPECT_EQ(Open(f), nullptr);
    TakeErrors();
}

TEST_F(ContainerDynamic, AStoredValueBecomesDynamicWhenUsedAndAFileInUseIsNotRewritten) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    CMObject o = CMCreateObject(c);
    gSeen.packetFormat = "";
    CMValue made = CMNewValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, kPacketType));
    ASSERT_NE(made, nullptr);
    CMWriteValueData(made, "stored", 0, 6);
    CMReleaseValue(made);
    CMObjID id = CMObjectID(o);
    CMFinishContainer(c);
    const Bytes written = f.bytes;
    CMContainer r = Open(f, kCMRecycleSpace);
    ASSERT_NE(r, nullptr);
    CMValue v =
        CMUseValue(CMObjectWithID(r, id), CMDeclareProperty(r, "P"), CMDeclareType(r, kPacketType));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Read(v), "stored");
    // Still in use at finish: error 46, and the file stays as it was.
    CMFinishContainer(r);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDynamicInUse});
    EXPECT_EQ(f.bytes, written);
    EXPECT_EQ(f.openCount, 0);
}

TEST_F(ContainerDynamic, AllocationFailuresFailCleanly) {
    // Steps no larger than the smallest record made on the way, so that none is skipped.
    for (uint64_t extra = 0; extra < 4096; extra += 16) {
        MemoryFile f;
        CMContainer c = NewContainer(f);
        ASSERT_NE(c, nullptr);
        CMObject o = CMCreateObject(c);
        CMProperty p = CMDeclareProperty(c, "P");
        CMType t = CMDeclareType(c, kPacketType);
        gSeen.packetFormat = "%s";
        CMValueArg arg;
        arg.text = "some text for the packet";
        CMValueArgs block{&arg, 1};
        SetAllocationLimit(LiveAllocatedBytes() + extra);
        CMValue v = CMNewValue(o, p, t, &block);
        SetAllocationLimit(0);
        if (v) CMReleaseValue(v);
        CMDiscardContainer(c);
        TakeErrors();
    }
}

} // namespace
} // namespace cmtest
