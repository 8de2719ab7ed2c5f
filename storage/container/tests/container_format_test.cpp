// The bytes of the file format: the new empty container, immediates, TOC buffers, versions.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_toc_builder.h"

#include <set>

namespace cmtest {
namespace {

// Builds a TOC from entries the way the format fixes them (numbers high byte first).
struct TocBuilder {
    Bytes b;
    void Code(uint8_t code, std::initializer_list<uint32_t> numbers) {
        b.push_back(code);
        for (uint32_t n : numbers)
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(n >> (24 - 8 * i)));
    }
};

Bytes Label(uint32_t tocOffset, uint32_t tocSize, uint16_t major = 2, uint16_t minor = 0,
            uint16_t flags = 0) {
    Bytes l = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
    l.push_back(uint8_t(flags >> 8));
    l.push_back(uint8_t(flags));
    l.push_back(0);
    l.push_back(1);
    l.push_back(uint8_t(major >> 8));
    l.push_back(uint8_t(major));
    l.push_back(uint8_t(minor >> 8));
    l.push_back(uint8_t(minor));
    l.resize(24);
    PutBe32(l, 16, tocOffset);
    PutBe32(l, 20, tocSize);
    return l;
}

// The file that a new container with nothing in it must be, built from the format's rules.
Bytes ExpectedEmptyContainer() {
    Bytes f(32, 0);
    const char p[] = "VH:Label_At_Start";
    const char t[] = "VH:Label_At_Start_Type";
    for (char c : p)
        f.push_back(static_cast<uint8_t>(c));
    for (char c : t)
        f.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(f.size(), 73u);
    f.insert(f.end(), {0xFF, 0xFF, 0xFF});
    TocBuilder toc;
    toc.Code(1, {1, 2, 19});
    toc.Code(4, {1});
    toc.Code(13, {0x10003});
    toc.Code(2, {3, 19});
    toc.Code(13, {0x10000});
    toc.Code(2, {4, 19});
    toc.Code(5, {76, 156});
    toc.Code(2, {5, 19});
    toc.Code(5, {0, 256});
    toc.Code(2, {6, 19});
    toc.Code(13, {0});
    toc.Code(1, {0x10000, 0x10001, 0x10002});
    toc.Code(5, {0, 32});
    toc.Code(1, {0x10001, 24, 21});
    toc.Code(5, {32, 18});
    toc.Code(1, {0x10002, 23, 21});
    toc.Code(5, {50, 23});
    toc.b.insert(toc.b.end(), {24, 0xFF, 0xFF});
    EXPECT_EQ(toc.b.size(), 156u);
    f.insert(f.end(), toc.b.begin(), toc.b.end());
    Bytes label = Label(76, 156);
    f.insert(f.end(), label.begin(), label.end());
    return f;
}

using ContainerFormat = ContainerTest;

TEST_F(ContainerFormat, NewEmptyContainerIsTheGoldenFile) {
    MemoryFile file;
    CMContainer c = NewContainer(file);
    ASSERT_NE(c, nullptr);
    CMFinishContainer(c);
    EXPECT_TRUE(TakeErrors().empty());
    ASSERT_EQ(file.bytes.size(), 256u);
    EXPECT_EQ(file.bytes, ExpectedEmptyContainer());
    EXPECT_EQ(file.openCount, 0);
}

TEST_F(ContainerFormat, CommittingTwiceLeavesTheSameFile) {
    MemoryFile file;
    CMContainer c = NewContainer(file, kCMRecycleSpace);
    CMObject o = CMCreateObject(c);
    PutValue(c, o, "P", "T", std::string(40, 'x'));
    CMCommitContainer(c, 0);
    Bytes first = file.bytes;
    CMCommitContainer(c, 0);
    EXPECT_EQ(file.bytes, first);
    CMCommitContainer(c, 0);
    EXPECT_EQ(file.bytes, first);
    CMFinishContainer(c);
    EXPECT_EQ(file.bytes, first);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerFormat, FourBytesAreImmediateFiveAreASegment) {
    MemoryFile file;
    CMContainer c = NewContainer(file);
    CMObject o1 = CMCreateObject(c);
    CMObject o2 = CMCreateObject(c);
    PutValue(c, o1, "P", "T", "abcd");
    PutValue(c, o2, "P", "T", "abcde");
    CMFinishContainer(c);
    auto toc = ParseFirstToc(file.bytes);
    const ParsedSegment* four = FindSegment(toc, 0x10003, 0x10005);
    const ParsedSegment* five = FindSegment(toc, 0x10004, 0x10005);
    ASSERT_NE(four, nullptr);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(four->code, 13);
    EXPECT_EQ(four->a, 0x61626364u); // "abcd", raw
    EXPECT_EQ(five->code, 5);
    EXPECT_EQ(five->b, 5u);

    CMContainer r = Open(file);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, 0x10003), "P", "T"), "abcd");
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, 0x10004), "P", "T"), "abcde");
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerFormat, LargeTocUsesSeveralBuffersAndRepeatsGenerations) {
    MemoryFile file;
    CMContainer c = NewContainer(file);
    const int kObjects = 300;
    std::vector<CMObjID> ids;
    for (int i = 0; i < kObjects; ++i) {
        CMObject o = CMCreateObject(c);
        ids.push_back(CMObjectID(o));
        PutValue(c, o, "Prop", "Type", "value" + std::to_string(i));
    }
    CMFinishContainer(c);
    const Bytes& f = file.bytes;
    size_t end = f.size() - 24;
    uint32_t off = Be32(f, end + 16), size = Be32(f, end + 20);
    EXPECT_EQ(off % 4, 0u);
    EXPECT_GT(size, 2048u);
    // Every buffer but the last is full or ends with 24 and filler; the first entry introduced by
    // code 1, 2 or 3 in each later buffer is followed by code 4.
    for (uint32_t b = off + 1024; b < off + size; b += 1024) {
        size_t pos = b - 1;
        while (f[pos] == 0xFF)
            --pos;
        // The byte before the filler is either end-of-buffer or the end of a full entry.
        uint8_t first = f[b];
        ASSERT_TRUE(first == 1 || first == 2 || first == 3 || first == 5 || first == 6)
            << int(first);
        if (first >= 1 && first <= 3) {
            size_t len = first == 1 ? 12 : first == 2 ? 8 : 4;
            EXPECT_EQ(f[b + 1 + len], 4) << "buffer at " << b;
        }
    }
    ParseFirstToc(f); // checks that no entry crosses a buffer
    CMContainer r = Open(file);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < kObjects; i += 37)
        EXPECT_EQ(GetValue(r, CMObjectWithID(r, ids[size_t(i)]), "Prop", "Type"),
                  "value" + std::to_string(i));
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// A table of several hundred kilobytes: values of every form the table gives (immediates, single
// segments, values in two pieces, a second property, a new generation) read back as written, and
// a bad code far into the table is reported as in a small one.
TEST_F(ContainerFormat, ALargeTableGivesEveryValueOfEveryFormAndItsDamage) {
    MemoryFile file;
    CMContainer c = NewContainer(file);
    const int kObjects = 30000;
    std::vector<CMObjID> ids;
    std::vector<std::string> first, second;
    CMValue pieces = nullptr;
    for (int i = 0; i < kObjects; ++i) {
        CMObject o = CMCreateObject(c);
        ids.push_back(CMObjectID(o));
        const std::string n = std::to_string(i);
        std::string a =
            i % 5 == 0 ? n.substr(0, 3) : "value " + n + std::string(size_t(i % 7), '+');
        std::string b;
        CMValue v = PutValue(c, o, "Prop", i % 11 == 0 ? "Other" : "Type", a);
        if (i % 13 == 0) CMSetValueGeneration(v, 3);
        if (pieces) {
            // The earlier value grows behind this one's bytes: a second segment.
            CMWriteValueData(pieces, "+tail", CMGetValueSize(pieces), 5);
            first[first.size() - 1] += "+tail";
            CMReleaseValue(pieces);
            pieces = nullptr;
        }
        if (i % 3 == 0) {
            b = "second " + n;
            CMReleaseValue(PutValue(c, o, "Second", "Type", b));
        }
        if (i % 17 == 0)
            pieces = v;
        else
            CMReleaseValue(v);
        first.push_back(a);
        second.push_back(b);
    }
    if (pieces) CMReleaseValue(pieces);
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());
    const size_t end = file.bytes.size() - 24;
    const uint32_t off = Be32(file.bytes, end + 16), size = Be32(file.bytes, end + 20);
    ASSERT_GT(size, 600u * 1024);

    CMContainer r = Open(file);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < kObjects; ++i) {
        CMObject o = CMObjectWithID(r, ids[size_t(i)]);
        const char* type = i % 11 == 0 ? "Other" : "Type";
        ASSERT_EQ(GetValue(r, o, "Prop", type), first[size_t(i)]) << i;
        CMValue v = CMUseValue(o, CMDeclareProperty(r, "Prop"), CMDeclareType(r, type));
        ASSERT_NE(v, nullptr) << i;
        CMGeneration generation = 0;
        CMGetValueInfo(v, nullptr, nullptr, nullptr, nullptr, &generation);
        CMReleaseValue(v);
        ASSERT_EQ(generation, i % 13 == 0 ? 3u : 1u) << i;
        if (i % 3 == 0) {
            ASSERT_EQ(GetValue(r, o, "Second", "Type"), second[size_t(i)]) << i;
        }
    }
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());

    // The first byte of a buffer is an entry's code.
    MemoryFile bad;
    bad.bytes = file.bytes;
    bad.bytes[off + 600 * 1024] = 200;
    EXPECT_EQ(Open(bad), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrBadTocCode});
}

// A table of several megabytes, larger than the room its writer reserves (two entries an
// object) and written in many steps: every buffer's entries lie within it, and every value's
// entries name its bytes exactly once, in the order the objects were made.
TEST_F(ContainerFormat, ATableLargerThanItsReservedRoomNamesEveryValueOnce) {
    MemoryFile file;
    CMContainer c = NewContainer(file);
    const int kObjects = 60000;
    std::vector<CMObjID> ids;
    for (int i = 0; i < kObjects; ++i) {
        CMObject o = CMCreateObject(c);
        ids.push_back(CMObjectID(o));
        CMValue v = PutValue(c, o, "Prop", "Type", "value " + std::to_string(i));
        if (i % 7 == 0) CMSetValueGeneration(v, 2);
        CMReleaseValue(v);
        if (i % 5 == 0)
            CMReleaseValue(PutValue(c, o, "Second", "Type", "more " + std::to_string(i)));
    }
    CMFinishContainer(c);
    ASSERT_TRUE(TakeErrors().empty());
    const Bytes& f = file.bytes;
    const size_t label = f.size() - 24;
    ASSERT_GT(Be32(f, label + 20), 22u * kObjects);
    // The values of the objects made here, in the table's order (the names' objects lie between).
    const std::set<CMObjID> made(ids.begin(), ids.end());
    std::vector<ParsedSegment> toc;
    for (const ParsedSegment& s : ParseFirstToc(f))
        if (made.count(s.object)) toc.push_back(s);
    size_t at = 0;
    for (int i = 0; i < kObjects; ++i) {
        const std::string n = std::to_string(i);
        for (const std::string& expected : i % 5 == 0
                                               ? std::vector<std::string>{"value " + n, "more " + n}
                                               : std::vector<std::string>{"value " + n}) {
            ASSERT_LT(at, toc.size()) << i;
            const ParsedSegment& s = toc[at++];
            ASSERT_EQ(s.object, ids[size_t(i)]) << i;
            ASSERT_EQ(s.code, 5) << i;
            ASSERT_EQ(s.b, expected.size()) << i;
            ASSERT_LE(size_t(s.a) + s.b, f.size()) << i;
            ASSERT_EQ(std::string(f.begin() + s.a, f.begin() + s.a + s.b), expected) << i;
        }
    }
    CMContainer r = Open(file);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, ids.back()), "Prop", "Type"),
              "value " + std::to_string(kObjects - 1));
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerFormat, LabelVersions) {
    MemoryFile good;
    CMFinishContainer(NewContainer(good));
    struct Case {
        uint16_t major, minor;
        bool accepted;
    } cases[] = {{2, 0, true},  {2, 1, true},  {1, 5, true},      {0, 9, true},
                 {2, 2, false}, {3, 0, false}, {0xFFFF, 0, false}};
    for (const Case& k : cases) {
        MemoryFile f = good;
        size_t l = f.bytes.size() - 24;
        f.bytes[l + 12] = uint8_t(k.major >> 8);
        f.bytes[l + 13] = uint8_t(k.major);
        f.bytes[l + 14] = uint8_t(k.minor >> 8);
        f.bytes[l + 15] = uint8_t(k.minor);
        Errors().Reset();
        CMContainer c = Open(f);
        EXPECT_EQ(c != nullptr, k.accepted) << k.major << "." << k.minor;
        if (c) {
            CMFinishContainer(c);
        } else {
            EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrBadVersion});
        }
    }
}

TEST_F(ContainerFormat, ReopenedContainerKeepsMajorVersionAndFlags) {
    MemoryFile file;
    CMFinishContainer(NewContainer(file, 0, 0x0100));
    size_t l = file.bytes.size() - 24;
    EXPECT_EQ(file.bytes[l + 8], 0x01);
    file.bytes[l + 13] = 1; // major version 1
    CMContainer c = Open(file, kCMRecycleSpace);
    ASSERT_NE(c, nullptr);
    CMObject o = CMCreateObject(c);
    PutValue(c, o, "P", "T", "hello world");
    CMFinishContainer(c);
    l = file.bytes.size() - 24;
    EXPECT_EQ(file.bytes[l + 13], 1);
    EXPECT_EQ(file.bytes[l + 8], 0x01);
    CMContainer r = Open(file);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetValue(r, CMObjectWithID(r, 0x10003), "P", "T"), "hello world");
    CMFinishContainer(r);
}

TEST_F(ContainerFormat, GlobalNamesAreWrittenInByteOrder) {
    MemoryFile file;
    CMContainer c = NewContainer(file, kCMOpenForWrite);
    CMObject o = CMCreateObject(c);
    PutValue(c, o, "b",
             "\xC3"
             "a",
             "1");
    PutValue(c, o, "ab", "a", "2");
    CMFinishContainer(c);
    std::string s(file.bytes.begin(), file.bytes.end());
    size_t a = s.find(std::string("a\0", 2), 73);
    size_t ab = s.find(std::string("ab\0", 3));
    size_t b = s.find(std::string("b\0", 2), 73);
    size_t high = s.find("\xC3"
                         "a");
    EXPECT_LT(a, ab);
    EXPECT_LT(ab, b);
    EXPECT_LT(b, high); // compared as unsigned bytes
}

// The library converts the numbers of a container whose handlers are its own high-byte-first
// routines itself; a package with routines of its own gets a call for each number. Both write
// the same bytes (values of every immediate length and in segments, generations, references, a
// container reopened and changed), and each reads what the other wrote.
TEST_F(ContainerFormat, NumbersConvertedByTheLibraryOrThroughTheHandlersAreTheSameBytes) {
    struct Written {
        MemoryFile file;
        std::vector<CMObjID> ids;
    };
    auto write = [&](const char* type) {
        Written w;
        CMContainer c = CMOpenNewContainer(session, &w.file, type, kCMRecycleSpace, 0, 0, nullptr);
        EXPECT_NE(c, nullptr);
        if (!c) return w;
        for (int i = 0; i < 40; ++i) {
            CMObject o = CMCreateObject(c);
            w.ids.push_back(CMObjectID(o));
            CMValue v =
                PutValue(c, o, "P", i % 3 ? "T" : "U",
                         std::string(size_t(i < 8 ? i + 1 : 5 + 7 * i), char('a' + i % 26)));
            if (i % 4 == 1) CMSetValueGeneration(v, CMGeneration(3 + i));
            if (i % 5 == 2) {
                CMValue r = PutValue(c, o, "R", "T", "refs");
                CMReference key = {0, 0, 0, uint8_t(i)};
                CMBindReference(r, o, key);
                CMReleaseValue(r);
            }
            CMReleaseValue(v);
            CMDropObject(o);
        }
        CMFinishContainer(c);
        c = CMOpenContainer(session, &w.file, type, kCMRecycleSpace);
        EXPECT_NE(c, nullptr);
        if (!c) return w;
        for (size_t i = 0; i < w.ids.size(); i += 3) {
            CMObject o = CMObjectWithID(c, w.ids[i]);
            if (i % 2) {
                CMRemoveObject(o);
                continue;
            }
            CMValue v = CMUseValue(o, CMDeclareProperty(c, "P"), CMDeclareType(c, "U"));
            if (v) {
                CMWriteValueData(v, "changed", 0, 7);
                CMReleaseValue(v);
            }
            CMDropObject(o);
        }
        CMFinishContainer(c);
        return w;
    };
    const Written library = write(kMemoryType);
    const Written own = write(kMemoryOwnNumbersType);
    {
        auto errors = TakeErrors();
        ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
    ASSERT_EQ(library.ids, own.ids);
    EXPECT_EQ(library.file.bytes, own.file.bytes);
    auto contents = [&](const MemoryFile& f, const char* type) {
        MemoryFile copy = f;
        std::vector<std::string> out;
        CMContainer c = CMOpenContainer(session, &copy, type, 0);
        EXPECT_NE(c, nullptr);
        if (!c) return out;
        for (size_t at = 0; at < library.ids.size(); ++at) {
            CMObject o = CMObjectWithID(c, library.ids[at]);
            if (!o) {
                out.push_back("<gone>");
                continue;
            }
            std::string s;
            for (const char* property : {"P", "R"})
                for (const char* t : {"T", "U"}) {
                    CMValue v = CMUseValue(o, CMDeclareProperty(c, property), CMDeclareType(c, t));
                    if (!v) continue;
                    std::string data(CMGetValueSize(v), '\0');
                    CMReadValueData(v, data.data(), 0, CMSize(data.size()));
                    CMGeneration g = 0;
                    CMGetValueInfo(v, nullptr, nullptr, nullptr, nullptr, &g);
                    s += std::string(property) + t + ":" + data + "@" + std::to_string(g);
                    if (property[0] == 'R') {
                        CMReference key = {0, 0, 0, uint8_t(at)};
                        CMObject referenced = CMReferencedObject(v, key);
                        s += referenced == o ? " refers to itself" : " refers elsewhere";
                        if (referenced) CMDropObject(referenced);
                    }
                    s += ";";
                    CMReleaseValue(v);
                }
            out.push_back(s);
            CMDropObject(o);
        }
        CMFinishContainer(c);
        return out;
    };
    const std::vector<std::string> read = contents(library.file, kMemoryType);
    EXPECT_EQ(read.size(), library.ids.size());
    EXPECT_EQ(read[2], "PT:ccc@1;RT:refs@1 refers to itself;");
    EXPECT_EQ(read[6], "PU:changed@1;");
    EXPECT_EQ(read[3], "<gone>");
    EXPECT_EQ(read[7], "PT:hhhhhhhh@1;RT:refs@1 refers to itself;");
    EXPECT_EQ(contents(own.file, kMemoryType), read);
    EXPECT_EQ(contents(library.file, kMemoryOwnNumbersType), read);
    EXPECT_EQ(contents(own.file, kMemoryOwnNumbersType), read);
    auto errors = TakeErrors();
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

// A table of plain objects (one value each, immediate of one to four bytes or a segment), with
// a few of another form among them (a second property, another generation, a value in pieces),
// long enough that the objects' entries meet every buffer's end at each of their sizes: the
// table the library's own byte order writes in one step for each plain object is the one the
// stream's handlers write entry by entry, and both read back as written.
TEST_F(ContainerFormat, PlainObjectsAcrossTheBuffersGiveTheTableEntryByEntry) {
    auto write = [&](const char* type, MemoryFile* file, std::vector<CMObjID>* ids) {
        CMContainer c = CMOpenNewContainer(session, file, type, kCMRecycleSpace, 0, 0, nullptr);
        ASSERT_NE(c, nullptr);
        CMValue pieces = nullptr;
        for (int i = 0; i < 700; ++i) {
            CMObject o = CMCreateObject(c);
            ids->push_back(CMObjectID(o));
            CMValue v =
                PutValue(c, o, "P", "T", std::string(size_t(1 + i % 6), char('a' + i % 26)));
            if (i % 97 == 5) CMSetValueGeneration(v, 4);
            if (i % 89 == 7) CMReleaseValue(PutValue(c, o, "Q", "T", "second"));
            if (pieces) {
                CMWriteValueData(pieces, "+tail", CMGetValueSize(pieces), 5);
                CMReleaseValue(pieces);
                pieces = nullptr;
            }
            if (i % 101 == 11)
                pieces = v;
            else
                CMReleaseValue(v);
            CMDropObject(o);
        }
        if (pieces) CMReleaseValue(pieces);
        CMFinishContainer(c);
    };
    MemoryFile library, own;
    std::vector<CMObjID> libraryIds, ownIds;
    write(kMemoryType, &library, &libraryIds);
    write(kMemoryOwnNumbersType, &own, &ownIds);
    ASSERT_TRUE(TakeErrors().empty());
    ASSERT_EQ(libraryIds, ownIds);
    EXPECT_EQ(library.bytes, own.bytes);
    const auto toc = ParseFirstToc(library.bytes); // no entry crosses a buffer
    EXPECT_GT(toc.size(), 700u);
    // Some buffers end where an object's two entries would not fit (the end code, then filler).
    int ended = 0;
    const size_t end = library.bytes.size() - 24;
    const uint32_t off = Be32(library.bytes, end + 16), size = Be32(library.bytes, end + 20);
    for (uint32_t b = off + 1024; b < off + size; b += 1024) {
        size_t pos = b - 1;
        while (library.bytes[pos] == 0xFF)
            --pos;
        ended += library.bytes[pos] == 24;
    }
    EXPECT_GT(ended, 0);

    CMContainer r = Open(library);
    ASSERT_NE(r, nullptr);
    for (size_t i = 0; i < libraryIds.size(); ++i) {
        std::string want(1 + i % 6, char('a' + i % 26));
        if (i % 101 == 11) want += "+tail";
        ASSERT_EQ(GetValue(r, CMObjectWithID(r, libraryIds[i]), "P", "T"), want) << i;
        if (i % 89 == 7) {
            EXPECT_EQ(GetValue(r, CMObjectWithID(r, libraryIds[i]), "Q", "T"), "second");
        }
    }
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

// Plain objects whose entries meet a buffer's end in every way (the first entry past it; the first
// entry inside and the segment past it; the object behind that, whose generation the new buffer
// no longer names), with values of every immediate length (none to four bytes) and segments,
// some of another generation: written from their records, and again from what a reopen kept of
// them (unread, one object added), the table the library's own byte order writes in runs is the one
// the stream's handlers write entry by entry, and both read back as written.
TEST_F(ContainerFormat, PlainObjectsMeetingABufferEndGiveTheTableEntryByEntry) {
    constexpr int kObjects = 1500;
    auto data = [](int i) { return std::string(size_t(i % 7), char('a' + i % 26)); };
    for (const CMSize bufferKB : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(bufferKB) + " KB buffers");
        std::vector<CMObjID> ids;
        auto write = [&](const char* type, MemoryFile* file) {
            ids.clear();
            CMContainer c = CMOpenNewContainer(session, file, type, kCMRecycleSpace, 0, 0, nullptr);
            ASSERT_NE(c, nullptr);
            c->tocBufferSize = bufferKB * kCMTocBufferSize;
            for (int i = 0; i < kObjects; ++i) {
                CMObject o = CMCreateObject(c);
                ids.push_back(CMObjectID(o));
                // An empty value is kept as an empty immediate once it held a byte.
                CMValue v = PutValue(c, o, "P", "T", i % 7 ? data(i) : "x");
                if (i % 7 == 0) CMDeleteValueData(v, 0, 1);
                if (i % 37 == 3) CMSetValueGeneration(v, 2);
                CMReleaseValue(v);
                CMDropObject(o);
            }
            CMFinishContainer(c);
        };
        auto reopenAndFinish = [&](const char* type, MemoryFile* file) {
            CMContainer c = CMOpenContainer(session, file, type, kCMRecycleSpace);
            ASSERT_NE(c, nullptr);
            CMObject o = CMCreateObject(c);
            CMReleaseValue(PutValue(c, o, "P", "T", "added"));
            CMDropObject(o);
            CMFinishContainer(c);
        };
        MemoryFile library, own;
        write(kMemoryType, &library);
        write(kMemoryOwnNumbersType, &own);
        ASSERT_TRUE(TakeErrors().empty());
        EXPECT_EQ(library.bytes, own.bytes);
        const Bytes first = library.bytes;
        reopenAndFinish(kMemoryType, &library);
        reopenAndFinish(kMemoryOwnNumbersType, &own);
        ASSERT_TRUE(TakeErrors().empty());
        EXPECT_EQ(library.bytes, own.bytes);
        EXPECT_NE(library.bytes, first); // the table written again

        CMContainer r = Open(library);
        ASSERT_NE(r, nullptr);
        CMProperty p = CMDeclareProperty(r, "P");
        CMType t = CMDeclareType(r, "T");
        for (int i = 0; i < kObjects; ++i) {
            CMObject o = CMObjectWithID(r, ids[size_t(i)]);
            ASSERT_NE(o, nullptr) << i;
            EXPECT_EQ(GetValue(r, o, "P", "T"), data(i)) << i;
            CMValue v = CMUseValue(o, p, t);
            CMGeneration generation = 0;
            CMGetValueInfo(v, nullptr, nullptr, nullptr, nullptr, &generation);
            EXPECT_EQ(generation, i % 37 == 3 ? 2u : 1u) << i;
            CMReleaseValue(v);
            CMDropObject(o);
        }
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// Objects of two values, every other one's first of another generation, in a table that a reopen
// lets grow past the room made for it: wherever the room's end falls among the entries, the
// generation entry behind an object's first entry is given room of its own (without it, the
// entry was placed past the bytes' end and the table lost).
TEST_F(ContainerFormat, AGenerationEntryAtTheRoomsEndGrowsTheTable) {
    auto two = [&](CMContainer c, int i) {
        CMObject o = CMCreateObject(c);
        CMValue v = PutValue(c, o, "P", "T", std::string(12, char('a' + i % 26)));
        if (i % 2) CMSetValueGeneration(v, 2);
        CMReleaseValue(v);
        CMReleaseValue(PutValue(c, o, "Q", "T", std::string(9, 'q')));
        CMDropObject(o);
    };
    for (int k = 0; k <= 200; ++k) {
        SCOPED_TRACE(std::to_string(k) + " objects first");
        MemoryFile file;
        CMContainer c =
            CMOpenNewContainer(session, &file, kMemoryType, kCMRecycleSpace, 0, 0, nullptr);
        ASSERT_NE(c, nullptr);
        for (int i = 0; i < k; ++i) {
            CMObject o = CMCreateObject(c);
            CMReleaseValue(PutValue(c, o, "P", "T", "ab"));
            CMDropObject(o);
        }
        for (int i = 0; i < 150; ++i)
            two(c, i);
        CMFinishContainer(c);
        c = CMOpenContainer(session, &file, kMemoryType, kCMRecycleSpace);
        ASSERT_NE(c, nullptr);
        for (int i = 0; i < 40; ++i)
            two(c, i);
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty());
        CMContainer r = Open(file);
        ASSERT_NE(r, nullptr);
        CMFinishContainer(r);
        ASSERT_TRUE(TakeErrors().empty());
    }
}

// A table far longer than the bytes' first growth step and than the room made for it (every
// third object with a second value, which the room does not count on), with objects removed
// among the rest, in buffers of 1 KB (whose ends meet the growth steps) and of 3, 5 and 7 KB
// (whose ends do not, and where the growth steps fall inside a pair of entries at several
// offsets, so that a run stopping short of the room a pair needs shows): the plain objects written
// in runs, each ending where the bytes must grow, an object of another form comes or a buffer ends,
// give the table that the stream's handlers write entry by entry, and it reads back.
TEST_F(ContainerFormat, ALongTableWrittenInRunsIsTheOneWrittenEntryByEntry) {
    constexpr int kObjects = 8000;
    for (const CMSize bufferKB : {1u, 3u, 5u, 7u}) {
        SCOPED_TRACE(std::to_string(bufferKB) + " KB buffers");
        auto write = [&](const char* type, MemoryFile* file) {
            CMContainer c = CMOpenNewContainer(session, file, type, kCMRecycleSpace, 0, 0, nullptr);
            ASSERT_NE(c, nullptr);
            c->tocBufferSize = bufferKB * kCMTocBufferSize;
            for (int i = 0; i < kObjects; ++i) {
                CMObject o = CMCreateObject(c);
                CMReleaseValue(
                    PutValue(c, o, "P", "T", std::string(size_t(1 + i % 7), char('a' + i % 26))));
                if (i % 3 == 0) CMReleaseValue(PutValue(c, o, "Q", "T", "second"));
                if (i % 500 == 250)
                    CMRemoveObject(o);
                else
                    CMDropObject(o);
            }
            CMFinishContainer(c);
        };
        MemoryFile library, own;
        write(kMemoryType, &library);
        write(kMemoryOwnNumbersType, &own);
        ASSERT_TRUE(TakeErrors().empty());
        EXPECT_EQ(library.bytes, own.bytes);
        const size_t end = library.bytes.size() - 24;
        EXPECT_GT(Be32(library.bytes, end + 20), 3u * 64 * 1024); // the table's size

        CMContainer r = Open(library);
        ASSERT_NE(r, nullptr);
        CMProperty p = CMDeclareProperty(r, "P");
        CMType t = CMDeclareType(r, "T");
        int read = 0;
        for (CMObject o = CMNextObjectHaving(r, nullptr, p); o; o = CMNextObjectHaving(r, o, p)) {
            CMValue v = CMUseValue(o, p, t);
            EXPECT_GE(CMGetValueSize(v), 1u);
            CMReleaseValue(v);
            ++read;
        }
        EXPECT_EQ(read, kObjects - kObjects / 500);
        CMFinishContainer(r);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

} // namespace
} // namespace cmtest
