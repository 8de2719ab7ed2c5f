// Sessions, handler packages, opening, closing and error reporting.
#include "storage/container/tests/cm_test_support.h"

#include <cstdio>
#include <unistd.h>

namespace cmtest {
namespace {

using ContainerSession = ContainerTest;

// Answers for the error reporter alone, so a session built on it can report that it has no
// allocators but cannot allocate.
CMHandlerAddr ReporterOnly(const char* op) {
    return SessionMetaHandler()(op) && !std::strcmp(op, kCMReportErrorOp) ? SessionMetaHandler()(op)
                                                                          : nullptr;
}

// The reverse of `ReporterOnly`: strcmp is non-zero for every operation but the reporter's, so
// only that one comes back null.
CMHandlerAddr NoReporter(const char* op) {
    return std::strcmp(op, kCMReportErrorOp) ? SessionMetaHandler()(op) : nullptr;
}

TEST_F(ContainerSession, SessionNeedsReporterAndAllocators) {
    Errors().Reset();
    EXPECT_EQ(CMCreateSession(&NoReporter, nullptr), nullptr);
    // With no reporter there is nobody to tell, so the null result is the only sign of failure.
    // The next call does have a reporter, and there the error arrives as well.
    EXPECT_TRUE(Errors().numbers.empty());
    EXPECT_EQ(CMCreateSession(&ReporterOnly, nullptr), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrNoAllocators});
}

TEST_F(ContainerSession, MetaHandlerTable) {
    EXPECT_EQ(CMLookupMetaHandler(session, kMemoryType), MemoryMetaHandler());
    EXPECT_EQ(CMLookupMetaHandler(session, "nothing"), nullptr);
    // Installing under a name already taken replaces the entry and returns the handler that stood
    // there before; the lookup that follows must see the new one.
    EXPECT_EQ(CMInstallMetaHandler(session, kMemoryType, PlainFileMetaHandler()),
              MemoryMetaHandler());
    EXPECT_EQ(CMLookupMetaHandler(session, kMemoryType), PlainFileMetaHandler());
    MemoryFile f;
    EXPECT_EQ(CMOpenNewContainer(session, &f, "unknown type", 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrNoMetaHandler});
    // A name registered with a null handler is told apart from a name never registered: each has
    // its own error number.
    CMInstallMetaHandler(session, "null", nullptr);
    EXPECT_EQ(CMOpenNewContainer(session, &f, "null", 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrNullMetaHandler});
}

// Passes every operation on to the memory handlers except two, for which it returns null.
CMHandlerAddr MissingSizeAndExtract(const char* op) {
    if (!std::strcmp(op, kCMSizeStreamOp) || !std::strcmp(op, kCMExtractDataOp)) return nullptr;
    return MemoryMetaHandler()(op);
}

TEST_F(ContainerSession, MissingHandlersFailOnceWithoutOpeningTheStream) {
    CMInstallMetaHandler(session, "partial", &MissingSizeAndExtract);
    MemoryFile f;
    // A complete container is written through the full handlers first, so the failing open below
    // can only be due to the two that "partial" lacks.
    CMFinishContainer(NewContainer(f));
    Errors().Reset();
    EXPECT_EQ(CMOpenContainer(session, &f, "partial", 0), nullptr);
    // Two handlers are missing, yet a single error is expected for the whole open.
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrMissingHandlers});
    EXPECT_EQ(f.openCount, 0);
}

TEST_F(ContainerSession, OpenFlagsAreChecked) {
    MemoryFile f;
    // The same pair of flags is refused by both ways of opening, but under different numbers:
    // kCMErrOpenFlags for an existing container, kCMErrAmbiguousUpdating for a new one.
    EXPECT_EQ(CMOpenContainer(session, &f, kMemoryType, kCMUpdateByAppend | kCMUpdateTarget),
              nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrOpenFlags});
    EXPECT_EQ(Errors().contexts.size(), 0u);
    EXPECT_EQ(CMOpenNewContainer(session, &f, kMemoryType, kCMUpdateByAppend | kCMUpdateTarget, 0,
                                 0, nullptr),
              nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrAmbiguousUpdating});
    EXPECT_EQ(f.openCount, 0);
}

TEST_F(ContainerSession, DestroyWithoutCloseReportsStillOpenAndWritesNothing) {
    MemoryFile f;
    CMContainer c = NewContainer(f);
    ASSERT_NE(c, nullptr);
    size_t before = f.bytes.size();
    // The stream reference has to be fetched while the container still exists; after the session
    // is destroyed `c` can no longer be asked for it.
    CMRefCon stream = CMContainerStreamReference(c);
    CMDestroySession(session, 0);
    session = nullptr;
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrStillOpen});
    EXPECT_EQ(f.bytes.size(), before); // no TOC, no label
    EXPECT_EQ(f.openCount, 1);         // the stream is left open
    // The test closes the stream itself, since destroying the session did not. The lookup returns
    // a generic handler address, which must be cast to the close handler's own signature before
    // the call.
    reinterpret_cast<CMCloseStreamHandler>(MemoryMetaHandler()(kCMCloseStreamOp))(stream);
}

TEST_F(ContainerSession, EndSessionOnceFinishesOpenContainers) {
    MemoryFile f;
    // The container is deliberately left unfinished and its pointer is not kept: ending the
    // session has to find and finish it.
    ASSERT_NE(NewContainer(f), nullptr);
    CMEndSessionOnce(session);
    EXPECT_EQ(f.bytes.size(), 256u);
    EXPECT_EQ(f.openCount, 0);
    Bytes written = f.bytes;
    CMEndSessionOnce(session); // a second call does nothing
    EXPECT_EQ(f.bytes, written);
    // Nothing is open any more, so unlike the destroy in the test above this one reports no error.
    CMDestroySession(session, 1);
    session = nullptr;
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(LiveAllocatedBytes(), liveAtStart);
}

TEST_F(ContainerSession, DiscardCutsBackToTheSizeAtOpen) {
    MemoryFile f;
    CMFinishContainer(NewContainer(f));
    Bytes original = f.bytes;
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr);
    // The 5,000 bytes reach the stream at once, as the size check below shows, so the discard
    // really has something to cut off.
    PutValue(c, CMCreateObject(c), "P", "T", std::string(5000, 'z'));
    EXPECT_GT(f.bytes.size(), original.size());
    CMDiscardContainer(c);
    // Comparing the bytes and not just the size also shows that nothing inside the original
    // container was left changed.
    EXPECT_EQ(f.bytes, original);
    EXPECT_EQ(f.openCount, 0);
}

TEST_F(ContainerSession, QueryAndAccessors) {
    MemoryFile f;
    CMContainer c = NewContainer(f, kCMRecycleSpace | kCMNoOverwrite, 0x0101);
    CMGeneration gen = 0;
    uint16_t kb = 0, mode = 0;
    CMContainerFlags flags = 0;
    char name[64];
    CMQueryContainer(c, &gen, &kb, &flags, name, &mode);
    EXPECT_EQ(gen, 1u);
    EXPECT_EQ(kb, 1);
    EXPECT_EQ(flags, 0x0101);
    EXPECT_STREQ(name, kMemoryType);
    EXPECT_EQ(mode, 0x1C);
    // The library only carries this value and hands it back, so any bit pattern will do; it points
    // at nothing.
    CMSetContainerErrorContext(c, reinterpret_cast<CMRefCon>(0x1234));
    EXPECT_EQ(CMContainerErrorContext(c), reinterpret_cast<CMRefCon>(0x1234));
    CMSetContainerSessionUserData(c, reinterpret_cast<CMRefCon>(7));
    EXPECT_EQ(CMContainerSessionUserData(c), reinterpret_cast<CMRefCon>(7));
    CMSetContainerSessionUserData(c, nullptr);
    EXPECT_EQ(CMContainerSession(c), session);
    // An error hands the context to the reporter and clears it.
    CMObject o = CMCreateObject(c);
    CMValue v = PutValue(c, o, "P", "T", "x");
    // The object already has a value of type "T" under "P", and declaring the same names again
    // yields the same property and type, so this is a duplicate and raises the error that carries
    // the context.
    CMNewValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, "T"));
    EXPECT_EQ(Errors().numbers, std::vector<CMErrorNbr>{kCMErrDupType});
    EXPECT_EQ(Errors().contexts.front(), reinterpret_cast<CMRefCon>(0x1234));
    EXPECT_EQ(CMContainerErrorContext(c), nullptr);
    (void)v;
    CMFinishContainer(c);

    CMContainer r = Open(f);
    CMQueryContainer(r, nullptr, nullptr, &flags, nullptr, &mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(flags, 0x0101);
    // Both results start at 1, so the zeros expected below prove that the call wrote them.
    CMSize total = 1;
    CMCount blocks = 1;
    CMFreeSpaceStatistics(r, &total, &blocks);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(blocks, 0u);
    EXPECT_EQ(CMContainerSizeAtOpen(r), CMSize(f.bytes.size()));
    CMFinishContainer(r);
}

TEST(ContainerErrors, MessagesAreFormattedWithInserts) {
    // The limit leaves out the terminating zero, hence 199 for a buffer of 200. The call with a
    // limit of 10 shows it: "Invalid ma" is ten characters, with the zero after them. A null
    // pointer ends the inserts.
    char buf[200];
    CMFormatErrorMessage(buf, 199, kCMErrBadMagic, "doc", "A", "B", nullptr);
    EXPECT_STREQ(buf,
                 "Invalid magic byte sequence in label for container \"doc\" - expected \"A\", "
                 "got \"B\"");
    CMFormatErrorMessage(buf, 199, 136, "x", nullptr);
    EXPECT_STREQ(buf, "Undefined error message for error #136");
    CMFormatErrorMessage(buf, 10, kCMErrBadMagic, "doc", nullptr);
    EXPECT_STREQ(buf, "Invalid ma");
    CMFormatErrorMessage(buf, 199, kCMErrBadVersion, "c", "2", "1", "3", "0", nullptr);
    EXPECT_STREQ(buf,
                 "Invalid version fields in label for container \"c\" - expected 2.1, got 3.0");
    // The digit after ^ picks the insert, counted from 0, so ^1 gives "one" and ^0 gives "zero" in
    // whatever order they appear. A ^ followed by anything else stays as it is. The text is edited
    // in place.
    char text[64] = "a ^1 b ^0 ^ c ^x";
    CMInsertIntoMessage(text, 63, "zero", "one", nullptr);
    EXPECT_STREQ(text, "a one b zero ^ c ^x");
    for (CMErrorNbr n = 0; n <= kCMLastErrorNumber; ++n)
        EXPECT_NE(CMErrorText(n), nullptr);
    EXPECT_EQ(CMErrorText(kCMLastErrorNumber + 1), nullptr);
}

TEST_F(ContainerSession, ReporterMayThrow) {
    // The program's reporter throws; the library must stay consistent and leak nothing.
    struct Thrown {};
    // Static because the reporter must be a lambda without captures to convert to a plain function
    // pointer. It is set to zero separately, since a static would keep its count if the test ran
    // again in the same process.
    static int calls;
    calls = 0;
    auto throwing = [](const char* op) -> CMHandlerAddr {
        if (!std::strcmp(op, kCMReportErrorOp))
            return reinterpret_cast<CMHandlerAddr>(+[](CMRefCon, CMErrorNbr, const void*) {
                ++calls;
                throw Thrown{};
            });
        return SessionMetaHandler()(op);
    };
    uint64_t liveBefore = LiveAllocatedBytes();
    CMSession s = CMCreateSession(+throwing, nullptr);
    CMInstallMetaHandler(s, kMemoryType, MemoryMetaHandler());
    MemoryFile bad;
    // A hundred equal bytes are no container, so the open fails after the stream was opened, and
    // the stream must be closed while the exception passes through.
    bad.bytes.assign(100, 0x11);
    EXPECT_THROW(CMOpenContainer(s, &bad, kMemoryType, 0), Thrown);
    EXPECT_EQ(bad.openCount, 0);
    MemoryFile f;
    CMContainer c = CMOpenNewContainer(s, &f, kMemoryType, 0, 0, 0, nullptr);
    CMObject o = CMCreateObject(c);
    CMProperty p = CMDeclareProperty(c, "P");
    CMType t = CMDeclareType(c, "T");
    CMValue v = CMNewValue(o, p, t);
    EXPECT_THROW(CMNewValue(o, p, t), Thrown);
    // One call for the bad container and one for the duplicate value.
    EXPECT_EQ(calls, 2);
    // A value left without data makes finishing report error 43; the stream is closed anyway.
    (void)v;
    EXPECT_THROW(CMFinishContainer(c), Thrown);
    EXPECT_EQ(f.openCount, 0);
    CMDestroySession(s, 1);
    // Neither the failed open nor the finish cut short by an exception may leave a block behind
    // once the session is gone.
    EXPECT_EQ(LiveAllocatedBytes(), liveBefore);
}

} // namespace
} // namespace cmtest

namespace cmtest {
namespace {

TEST_F(ContainerSession, PlainFileHandlersRoundTrip) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/vorlano_container_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/doc.ctr";
    CMContainer c =
        CMOpenNewContainer(session, path.data(), kPlainFileType, kCMRecycleSpace, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    PutValue(c, CMCreateObject(c), "P", "T", std::string(3000, 'p'));
    CMFinishContainer(c);
    CMContainer r = CMOpenContainer(session, path.data(), kPlainFileType, kCMRecycleSpace);
    ASSERT_NE(r, nullptr);
    // The object is found again by the ID it was given on creation, so this test depends on how a
    // new container numbers its objects.
    CMObject o = CMObjectWithID(r, 0x10003);
    EXPECT_EQ(GetValue(r, o, "P", "T"), std::string(3000, 'p'));
    CMValue v = CMUseValue(o, CMDeclareProperty(r, "P"), CMDeclareType(r, "T"));
    // Inserting at offset 10 moves the rest back without overwriting it: 10 old bytes, 3 new ones,
    // then the other 2,990, making 3,003 in all.
    CMInsertValueData(v, "abc", 10, 3);
    CMReleaseValue(v);
    CMFinishContainer(r);
    CMContainer again = CMOpenContainer(session, path.data(), kPlainFileType, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetValue(again, CMObjectWithID(again, 0x10003), "P", "T"),
              std::string(10, 'p') + "abc" + std::string(2990, 'p'));
    CMFinishContainer(again);
    EXPECT_TRUE(TakeErrors().empty());
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace
} // namespace cmtest
