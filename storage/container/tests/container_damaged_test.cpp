// Damaged files: every one fails with the library's error, none crashes, hangs or allocates
// without bound.
#include "storage/container/tests/cm_toc_builder.h"
#include "testing/test_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace cmtest {
namespace {

using DamagedContainers = ContainerTest;

// "Pname\0Tname\0" at 0: a property 0x10001 and a type 0x10002, and an object 0x10000 with a
// 5-byte value at 12.
const Bytes kNames = Text(std::string("Pname\0Tname\0hello", 17));
const std::vector<TocEntry> kDefinitions = {
    {1, {0x10001, 24, 21}}, {5, {0, 6}}, {1, {0x10002, 23, 21}}, {5, {6, 6}}};

std::vector<TocEntry> With(std::vector<TocEntry> extra) {
    std::vector<TocEntry> all = {{1, {0x10000, 0x10001, 0x10002}}, {5, {12, 5}}};
    all.insert(all.end(), extra.begin(), extra.end());
    all.insert(all.end(), kDefinitions.begin(), kDefinitions.end());
    return all;
}

TEST_F(DamagedContainers, HandMadeFileReads) {
    MemoryFile f;
    f.bytes = BuildFile(kNames, With({}));
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(GetValue(c, CMObjectWithID(c, 0x10000), "Pname", "Tname"), "hello");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// A table of one buffer of 400 KB (a label may name buffers of up to 64 MB): every value reads,
// and damage at its end, or buffers smaller than its entries need, fail as in a small one.
TEST_F(DamagedContainers, ATableOfOneLargeBufferReadsWholeAndItsDamageIsReported) {
    constexpr uint32_t kObjects = 20000; // 18 bytes of entries each: 360 KB
    std::vector<TocEntry> objects;
    for (uint32_t i = 0; i < kObjects; ++i) {
        objects.push_back({1, {0x10003 + i, 0x10001, 0x10002}});
        objects.push_back({13, {i * 2654435761u}}); // a 4-byte immediate
    }
    const uint32_t seed = 0x10003 + kObjects;
    MemoryFile f;
    f.bytes = BuildFile(kNames, With(objects), seed, 400);
    CMContainer c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    for (uint32_t i = 0; i < kObjects; i += 997) {
        const uint32_t n = i * 2654435761u;
        const std::string want = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        EXPECT_EQ(GetValue(c, CMObjectWithID(c, 0x10003 + i), "Pname", "Tname"), want) << i;
    }
    EXPECT_EQ(GetValue(c, CMObjectWithID(c, 0x10000), "Pname", "Tname"), "hello");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());

    std::vector<TocEntry> damaged = objects;
    damaged.push_back({200, {}});
    struct Case {
        const char* what;
        Bytes file;
        CMErrorNbr error;
    } cases[] = {
        {"a bad code at the end", BuildFile(kNames, With(damaged), seed, 400), kCMErrBadTocCode},
        {"buffers of 1 KB", BuildFile(kNames, With(objects), seed, 400), kCMErrTocCrossesBuffer},
    };
    Bytes& small = cases[1].file; // the label's buffer size, in KB
    small[small.size() - 14] = 0;
    small[small.size() - 13] = 1;
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryFile bad;
        bad.bytes = k.file;
        EXPECT_EQ(Open(bad), nullptr);
        const std::vector<CMErrorNbr> errors = TakeErrors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), k.error);
    }
}

// A long run of objects stored alike (one segment of the same property and type each), one of
// them in the middle stored otherwise: it reads as it would alone, its damage is reported as
// it would be alone, and the objects around it read as written.
TEST_F(DamagedContainers, AnObjectAmongManyStoredAlikeReadsAndFailsAsAlone) {
    constexpr uint32_t kObjects = 100, kOdd = 50, kFirst = 0x10003;
    struct Case {
        const char* what;
        std::vector<TocEntry> odd;        // the entries of object kFirst + kOdd
        std::optional<std::string> value; // its value, or none when the open fails
        CMErrorNbr error;
    } cases[] = {
        {"one segment like the others",
         {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {5, {12, 5}}},
         "hello",
         0},
        {"an immediate", {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {11, {0x41424300}}}, "AB", 0},
        {"an empty immediate", {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {9, {}}}, "", 0},
        {"an older writer's empty value",
         {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {5, {0xFFFFFFFF, 0}}},
         "",
         0},
        {"a generation of its own",
         {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {4, {3}}, {5, {13, 3}}},
         "ell",
         0},
        {"in two pieces",
         {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {6, {12, 2}}, {5, {15, 2}}},
         "helo",
         0},
        {"a segment past the end",
         {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {5, {12, 100000}}},
         std::nullopt,
         kCMErrBadSegment},
        {"a length that wraps past the end",
         {{1, {kFirst + kOdd, 0x10001, 0x10002}}, {5, {0, 0xFFFFFFF0}}},
         std::nullopt,
         kCMErrBadSegment},
        {"object 0",
         {{1, {0, 0x10001, 0x10002}}, {5, {12, 5}}},
         std::nullopt,
         kCMErrExpectedObject},
        {"the identifier before it again",
         {{1, {kFirst + kOdd - 1, 0x10001, 0x10002}}, {5, {12, 5}}},
         std::nullopt,
         kCMErrDupType},
        {"no segment",
         {{1, {kFirst + kOdd, 0x10001, 0x10002}}},
         std::nullopt,
         kCMErrUnexpectedCode},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<TocEntry> objects;
        for (uint32_t i = 0; i < kObjects; ++i) {
            if (i == kOdd) {
                objects.insert(objects.end(), k.odd.begin(), k.odd.end());
                continue;
            }
            objects.push_back({1, {kFirst + i, 0x10001, 0x10002}});
            objects.push_back({5, {12 + i % 3, 2}});
        }
        MemoryFile f;
        f.bytes = BuildFile(kNames, With(objects), kFirst + kObjects, 8);
        CMContainer c = Open(f);
        if (!k.value) {
            EXPECT_EQ(c, nullptr);
            const std::vector<CMErrorNbr> errors = TakeErrors();
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.front(), k.error);
            continue;
        }
        ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
        for (uint32_t i = 0; i < kObjects; ++i) {
            const std::string want = i == kOdd ? *k.value : std::string("hello").substr(i % 3, 2);
            EXPECT_EQ(GetValue(c, CMObjectWithID(c, kFirst + i), "Pname", "Tname"), want) << i;
        }
        CMFinishContainer(c);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// A run of objects stored alike whose table ends within an object's segment, at a buffer's
// end or at the table's own end: the object fails as it would alone, and nothing past the end
// is read.
TEST_F(DamagedContainers, ARunOfObjectsStoredAlikeCutWithinASegmentFailsAsAlone) {
    constexpr uint32_t kObjects = 60, kFirst = 0x10003;
    constexpr size_t kRunStart = 109; // object 1's entries and object 0x10000's
    struct Case {
        const char* what;
        bool immediates; // else offset and length
        uint32_t lead;   // immediates before the run's kind begins
        size_t cut;      // the bytes of the table before the cut, from its start
        bool bufferEnd;  // the cut is the end of a 1 KB buffer, else the table's end
        CMErrorNbr error;
    } cases[] = {
        {"a segment across a buffer's end", false, 1, 1024, true, kCMErrTocCrossesBuffer},
        {"an immediate across a buffer's end", true, 0, 1024, true, kCMErrTocCrossesBuffer},
        {"a table ending 1 byte into a segment", false, 0, 769 + 15, false, kCMErrTocShortRead},
        {"a table ending 7 bytes into a segment", false, 0, 769 + 21, false, kCMErrTocShortRead},
        {"a table ending within an immediate", true, 0, 649 + 16, false, kCMErrTocShortRead},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<TocEntry> objects;
        size_t pos = kRunStart;
        bool within = false; // the cut falls in an object's segment, after its first entry
        for (uint32_t i = 0; i < kObjects; ++i) {
            const bool immediate = k.immediates || i < k.lead;
            const size_t size = immediate ? 18 : 22;
            within = within || (pos + 14 < k.cut + 1 && k.cut < pos + size);
            objects.push_back({1, {kFirst + i, 0x10001, 0x10002}});
            if (immediate)
                objects.push_back({13, {0x41424344}});
            else
                objects.push_back({5, {12 + i % 3, 2}});
            pos += size;
        }
        ASSERT_TRUE(within) << "the case's cut lies in a segment";
        MemoryFile f;
        f.bytes = BuildFile(kNames, With(objects), kFirst + kObjects, 4);
        Bytes& b = f.bytes;
        const size_t label = b.size() - 24;
        if (k.bufferEnd) {
            b[label + 10] = 0; // the label's buffer size, in KB
            b[label + 11] = 1;
        } else {
            // The label and object 1 both give the table's size as the cut.
            const size_t toc = Be32(b, label + 16);
            PutBe32(b, label + 20, uint32_t(k.cut));
            PutBe32(b, toc + 51, uint32_t(k.cut));
        }
        if (CMContainer c = Open(f)) {
            ADD_FAILURE() << "opens";
            CMFinishContainer(c);
        }
        const std::vector<CMErrorNbr> errors = TakeErrors();
        EXPECT_EQ(errors.empty() ? 0 : errors.front(), k.error);
    }
}

// The same run read through handlers that take numbers low byte first: the table is theirs,
// so every object is read the general way, and each is found by its identifier with its value.
// The property and type read alike either way round, so that only the identifiers tell.
TEST_F(DamagedContainers, ARunOfObjectsStoredAlikeReadsThroughOtherByteOrderHandlers) {
    constexpr uint32_t kObjects = 40, kFirst = 0x30301, kProperty = 0x10100, kType = 0x20200;
    std::vector<TocEntry> entries = {{1, {0x10000, kProperty, kType}}, {5, {12, 5}}};
    for (uint32_t i = 0; i < kObjects; ++i) {
        entries.push_back({1, {kFirst + i, kProperty, kType}});
        entries.push_back({13, {0x41424344}});
    }
    entries.insert(entries.end(),
                   {{1, {kProperty, 24, 21}}, {5, {0, 6}}, {1, {kType, 23, 21}}, {5, {6, 6}}});
    MemoryFile f;
    f.bytes = BuildFile(kNames, entries, 0x40000, 4);
    // Every number of the table low byte first; an immediate's bytes stay as they are, but for
    // object 1's, which are numbers.
    Bytes& b = f.bytes;
    const size_t label = b.size() - 24, toc = Be32(b, label + 16);
    for (size_t pos = toc; pos < label;) {
        const uint8_t code = b[pos];
        if (code == 0xFF || code == 24) break;
        const size_t length = code == 1 ? 12 : (code == 2 || code == 5 || code == 6) ? 8 : 4;
        if (code != 13 || pos < toc + 87)
            for (size_t n = pos + 1; n < pos + 1 + length; n += 4)
                std::reverse(b.begin() + ptrdiff_t(n), b.begin() + ptrdiff_t(n + 4));
        pos += 1 + length;
    }
    CMContainer c = CMOpenContainer(session, &f, kMemoryLowFirstType, 0);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(GetValue(c, CMObjectWithID(c, 0x10000), "Pname", "Tname"), "hello");
    for (uint32_t i = 0; i < kObjects; ++i)
        EXPECT_EQ(GetValue(c, CMObjectWithID(c, kFirst + i), "Pname", "Tname"), "ABCD") << i;
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

struct DamageCase {
    const char* what;
    Bytes file;
    CMErrorNbr error;
};

std::vector<DamageCase> Cases() {
    std::vector<DamageCase> cases;
    Bytes good = BuildFile(kNames, With({}));
    auto add = [&](const char* what, Bytes file, CMErrorNbr error) {
        cases.push_back({what, std::move(file), error});
    };
    add("empty file", {}, kCMErrBadMagic);
    add("shorter than a label", Bytes(good.begin(), good.begin() + 20), kCMErrBadMagic);
    for (size_t cut : {good.size() / 2, good.size() - 1, good.size() - 24}) {
        add("truncated", Bytes(good.begin(), good.begin() + ptrdiff_t(cut)), kCMErrBadMagic);
    }
    Bytes magic = good;
    magic[magic.size() - 24] ^= 1;
    add("bad magic", magic, kCMErrBadMagic);
    Bytes tocOff = good;
    PutBe32(tocOff, tocOff.size() - 8, 0xFFFFFFF0u);
    add("TOC offset past the end", tocOff, kCMErrTocShortRead);
    Bytes tocSize = good;
    PutBe32(tocSize, tocSize.size() - 4, 0xFFFFFFF0u);
    add("TOC size past the end", tocSize, kCMErrTocShortRead);
    Bytes bufferSize = good;
    bufferSize[bufferSize.size() - 13] = 0;
    add("TOC buffer size 0", bufferSize, kCMErrTocCrossesBuffer);
    Bytes sizeMismatch = good;
    size_t toc = Be32(good, good.size() - 8);
    PutBe32(sizeMismatch, toc + 51, Be32(good, toc + 51) + 4); // object 1's TOC size value
    add("label and TOC disagree on the TOC size", sizeMismatch, kCMErrTocSizeMismatch);

    add("segment offset past the end",
        BuildFile(kNames, With({{2, {0x10001, 0x10003}},
                                {5, {0xFFFFFF00u, 4}},
                                {1, {0x10003, 23, 21}},
                                {5, {6, 6}}})),
        kCMErrBadSegment);
    add("segment length past the end",
        BuildFile(kNames, With({{3, {0x10004}}, {5, {12, 0x7FFFFFFF}}})), kCMErrBadSegment);
    add("segment wrapping 32 bits",
        BuildFile(kNames, With({{3, {0x10004}}, {5, {0xFFFFFFF0u, 0x20}}})), kCMErrBadSegment);
    Bytes code2First = good;
    code2First[toc] = 2;
    add("code 2 before any object", code2First, kCMErrExpectedObject);
    add("generation after a segment", BuildFile(kNames, With({{4, {2}}})), kCMErrUnexpectedCode);
    add("reserved code", BuildFile(kNames, With({{16, {0}}})), kCMErrUnexpectedCode);
    add("code 0", BuildFile(kNames, With({{0, {}}})), kCMErrBadTocCode);
    add("code 200", BuildFile(kNames, With({{200, {}}})), kCMErrBadTocCode);
    add("8-byte offsets", BuildFile(kNames, With({{3, {0x10004}}, {7, {0, 0, 1}}})),
        kCMErrLongOffset);
    add("value without a segment",
        BuildFile(kNames, With({{3, {0x10004}}, {3, {0x10005}}, {5, {12, 1}}})),
        kCMErrUnexpectedCode);
    add("continued value interrupted",
        BuildFile(kNames, With({{3, {0x10004}}, {6, {12, 1}}, {3, {0x10005}}, {5, {12, 1}}})),
        kCMErrBadContinuation);
    add("continued value at the end of the TOC",
        BuildFile(kNames, {{1, {0x10001, 24, 21}},
                           {5, {0, 6}},
                           {1, {0x10002, 23, 21}},
                           {5, {6, 6}},
                           {1, {0x10000, 0x10001, 0x10002}},
                           {6, {12, 5}}}),
        kCMErrTocShortRead);
    add("the same value twice",
        BuildFile(kNames, With({{1, {0x10000, 0x10001, 0x10002}}, {5, {12, 5}}})), kCMErrDupType);
    add("undefined type", BuildFile(kNames, With({{3, {0x10009}}, {5, {12, 5}}})),
        kCMErrUndefinedObjects);
    add("undefined reference-list object",
        BuildFile(kNames, With({{1, {0x10003, 0x10001, 0x10002}}, {15, {0x10050}}, {5, {12, 5}}})),
        kCMErrUndefinedObjects);
    add("property used as a type", BuildFile(kNames, With({{3, {0x10001}}, {5, {12, 5}}})),
        kCMErrKindRedefined);
    add("object 0", BuildFile(kNames, With({{1, {0, 0x10001, 0x10002}}, {5, {12, 5}}})),
        kCMErrExpectedObject);
    add("name without zero byte", BuildFile(kNames, {{1, {0x10001, 24, 21}}, {5, {12, 5}}}),
        kCMErrBadNameString);
    add("name of the wrong type", BuildFile(kNames, {{1, {0x10001, 24, 19}}, {5, {0, 6}}}),
        kCMErrWrongNameType);
    add("duplicate global name",
        BuildFile(kNames,
                  {{1, {0x10001, 24, 21}}, {5, {0, 6}}, {1, {0x10002, 24, 21}}, {5, {0, 6}}}),
        kCMErrDupGlobalName);
    // Object 1 damaged.
    Bytes noObject1 = BuildFile(kNames, With({}));
    size_t first = Be32(noObject1, noObject1.size() - 8);
    PutBe32(noObject1, first + 1, 0x20000); // the first code 1 names another object
    add("object 1 missing", noObject1, kCMErrNoTocObject);
    return cases;
}

TEST_F(DamagedContainers, EveryDamageIsReportedAndNothingLeaks) {
    uint64_t live = LiveAllocatedBytes();
    for (auto& k : Cases()) {
        for (CMContainerUseMode mode : {CMContainerUseMode(0), kCMRecycleSpace}) {
            MemoryFile f;
            f.bytes = k.file;
            Errors().Reset();
            CMContainer c = Open(f, mode);
            EXPECT_EQ(c, nullptr) << k.what;
            if (c) CMDiscardContainer(c);
            ASSERT_FALSE(Errors().numbers.empty()) << k.what;
            EXPECT_EQ(Errors().numbers.front(), k.error) << k.what;
            EXPECT_EQ(Errors().numbers.size(), 1u) << k.what;
            EXPECT_EQ(f.openCount, 0) << k.what;
            EXPECT_EQ(f.bytes, k.file) << k.what << ": a failed open wrote to the file";
            EXPECT_EQ(LiveAllocatedBytes(), live) << k.what;
        }
    }
}

// Every code byte where an entry starts, on its own after a complete value: fillers are
// skipped, an end-of-buffer code ends the TOC here (so the names behind it are never defined),
// 8-byte offsets and reserved codes are refused as such, codes outside the format are bad codes.
// The entry codes read the following bytes as their data: whatever they make of them, the open
// succeeds or reports one error, and nothing leaks.
TEST_F(DamagedContainers, EveryCodeByteIsAnsweredByItsRule) {
    uint64_t live = LiveAllocatedBytes();
    for (unsigned code = 0; code < 256; ++code) {
        std::optional<CMErrorNbr> expected;
        bool opens = false;
        if (code == 0xFF)
            opens = true;
        else if (code == 24)
            expected = kCMErrUndefinedObjects;
        else if (code == 7 || code == 8)
            expected = kCMErrLongOffset;
        else if (code >= 16 && code <= 23)
            expected = kCMErrUnexpectedCode;
        else if (code == 0 || code > 24)
            expected = kCMErrBadTocCode;
        MemoryFile f;
        f.bytes = BuildFile(kNames, With({{uint8_t(code), {}}}));
        Errors().Reset();
        CMContainer c = Open(f);
        const std::vector<CMErrorNbr> errors = TakeErrors();
        if (opens) {
            ASSERT_NE(c, nullptr) << code;
            EXPECT_EQ(GetValue(c, CMObjectWithID(c, 0x10000), "Pname", "Tname"), "hello");
        } else if (expected) {
            EXPECT_EQ(c, nullptr) << code;
            EXPECT_EQ(errors, std::vector<CMErrorNbr>{*expected}) << code;
        } else {
            EXPECT_LE(errors.size(), 1u) << code;
            EXPECT_EQ(c == nullptr, errors.size() == 1) << code;
        }
        if (c) CMFinishContainer(c);
        EXPECT_EQ(LiveAllocatedBytes(), live) << code;
    }
}

TEST_F(DamagedContainers, HugeSeedIsRefusedNotWrapped) {
    MemoryFile f;
    f.bytes = BuildFile(kNames, With({}), 0xFFFFFFFFu);
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr);
    CMObject last = CMCreateObject(c);
    EXPECT_EQ(CMObjectID(last), 0xFFFFFFFFu);
    EXPECT_EQ(CMCreateObject(c), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrTooManyObjects});
    CMDiscardContainer(c);
}

TEST_F(DamagedContainers, SeedOnAnExistingObjectIsRefused) {
    MemoryFile f;
    f.bytes = BuildFile(kNames, With({}), 0x10000);
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CMCreateObject(c), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrIdInUse});
    CMDiscardContainer(c);
}

// A seed that names an object, the highest or one below it, is refused at the first new object
// wherever it lies; one in a gap below the highest, or above it, is taken and the next one
// meeting an object is refused then.
TEST_F(DamagedContainers, ASeedMeetingAnObjectIsRefusedWhereverItLies) {
    const std::vector<TocEntry> extra = {
        {1, {0x10003, 0x10001, 0x10002}}, {13, {7}}, {1, {0x10005, 0x10001, 0x10002}}, {13, {9}}};
    struct Case {
        uint32_t seed;
        std::vector<uint32_t> made; // the identifiers of the objects made first
        bool refused;               // whether the next new object is refused then
    };
    const Case cases[] = {
        {0x10000, {}, true},                  // the lowest object
        {0x10002, {}, true},                  // the type
        {0x10003, {}, true},                  // a plain object between others
        {0x10005, {}, true},                  // the highest
        {0x10004, {0x10004}, true},           // a gap below the highest: the next meets it
        {0x10006, {0x10006, 0x10007}, false}, // above them all: nothing to meet
    };
    for (const Case& k : cases) {
        MemoryFile f;
        f.bytes = BuildFile(kNames, With(extra), k.seed);
        CMContainer c = Open(f, kCMRecycleSpace);
        ASSERT_NE(c, nullptr) << std::hex << k.seed;
        for (uint32_t id : k.made)
            EXPECT_EQ(CMObjectID(CMCreateObject(c)), id) << std::hex << k.seed;
        if (k.refused) {
            EXPECT_EQ(CMCreateObject(c), nullptr) << std::hex << k.seed;
            EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrIdInUse}) << std::hex << k.seed;
        } else {
            EXPECT_TRUE(TakeErrors().empty()) << std::hex << k.seed;
        }
        // The objects read keep their values.
        EXPECT_EQ(GetValue(c, CMObjectWithID(c, 0x10000), "Pname", "Tname"), "hello");
        CMDiscardContainer(c);
    }
}

TEST_F(DamagedContainers, OverlappingSegmentsDoNotBreakTheFreeList) {
    MemoryFile f;
    f.bytes = BuildFile(kNames, With({{1, {0x10003, 0x10001, 0x10002}},
                                      {5, {10, 7}},
                                      {1, {0x10004, 0x10001, 0x10002}},
                                      {5, {0, 17}}}));
    CMContainer c = Open(f, kCMRecycleSpace);
    ASSERT_NE(c, nullptr);
    PutValue(c, CMCreateObject(c), "Pname", "Tname", std::string(300, 'x'));
    CMFinishContainer(c);
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, 0x10004), "Pname", "Tname"),
              std::string("Pname\0Tname\0hello", 17));
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(DamagedContainers, ReadingIsBoundedByTheFile) {
    // A reference list that claims a huge size cannot exist: its segment must lie in the file.
    MemoryFile f;
    f.bytes = BuildFile(kNames, With({{1, {0x10003, 31, 32}}, {5, {0, 0xFFFFFFF0u}}}));
    SetAllocationLimit(LiveAllocatedBytes() + (64u << 20));
    EXPECT_EQ(Open(f), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrBadSegment});
}

TEST_F(DamagedContainers, SegmentsRepeatingTheSameBytesCannotOutgrowTheFile) {
    // A reference list of segments that each lie in the file, together far larger than it.
    std::vector<TocEntry> list = {{1, {0x10003, 31, 32}}};
    for (int k = 0; k < 59; ++k)
        list.push_back({6, {0, 17}});
    list.push_back({5, {0, 17}});
    MemoryFile f;
    f.bytes = BuildFile(kNames, With(list));
    ASSERT_LT(f.bytes.size(), 60u * 17);
    SetAllocationLimit(LiveAllocatedBytes() + (64u << 20));
    EXPECT_EQ(Open(f), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrBadSegment});
}

TEST_F(DamagedContainers, EmptyValuesOfOlderWritersRead) {
    // No data at all, written as offset 0xFFFFFFFF and length 0.
    MemoryFile f;
    f.bytes = BuildFile(kNames, With({{1, {0x10003, 0x10001, 0x10002}}, {5, {0xFFFFFFFFu, 0}}}));
    CMContainer c = Open(f);
    ASSERT_NE(c, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(GetValue(c, CMObjectWithID(c, 0x10003), "Pname", "Tname"), "");
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
}

// Seed and regression inputs of the fuzz target go through the same entry here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(ContainerFuzzCorpus, CorpusFilesOpenWithoutCrashing) {
    std::filesystem::path dir = TestSourcePath("fuzz/corpus/container");
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        ASSERT_TRUE(in.good()) << entry.path();
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(b.data(), b.size());
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
} // namespace cmtest
