// The TIFF directory: its stored form in both byte orders, the queries and changes, the lookup
// cache, and bad files, each refused with its own error before anything large is allocated.
#include "pictures/tiff/tiff_directory.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include "core/kernel/storage_item.h"
#include "core/streams/temp_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using tiff_test::Bytes;
using tiff_test::Contents;
using tiff_test::FileBuilder;
using tiff_test::Over;
using tiff_test::ThrownBy;

// Builds directories with SetEntry or raw files with FileBuilder, passes them through memory
// streams and compares the bytes, the values read back or the error thrown. Writing takes SetSex,
// WriteHeader with the directory's offset, a move to that offset and then WriteDirectory; reading
// takes ReadHeader, whose result is the offset ReadDirectory needs. FillSample and ExpectedSample
// describe the same directory, once as calls and once as bytes, and must be changed together.
// Errors are checked by code and by the tag they name, 0 where no entry is to blame. Directories
// and streams are given up with Release.
constexpr uint16_t kWidthTag = 256;
constexpr uint16_t kBitsTag = 258;
constexpr uint16_t kDescriptionTag = 270;
constexpr uint16_t kXResolutionTag = 282;
constexpr uint16_t kSoftwareTag = 305;

// A directory holding one entry of each interesting kind.
void FillSample(CTIFFDirectory* d) {
    // The two bytes differ, so a value stored in the wrong byte order cannot pass for the right
    // one.
    const uint16_t width = 0x0102;
    const uint16_t bits[2] = {8, 16};
    const TIFFRational resolution{300, 1};
    // The tags are set out of order, 305 first, while the expected file lists them ascending, so
    // the directory has to sort them. ASCII counts include the ending zero: "ab" is 3.
    d->SetEntry(kSoftwareTag, kTIFFAscii, 3, "ab");
    d->SetEntry(kXResolutionTag, kTIFFRational, 1, &resolution);
    d->SetEntry(kWidthTag, kTIFFShort, 1, &width);
    d->SetEntry(kDescriptionTag, kTIFFAscii, 5, "abcd");
    d->SetEntry(kBitsTag, kTIFFShort, 2, bits);
}

// The expected file of FillSample: entries in tag order, the value area after the next
// offset, the odd ASCII value padded so that the rational starts on an even offset.
Bytes ExpectedSample(bool big) {
    FileBuilder f;
    f.big = big;
    f.Header(8);
    f.U16(5);
    // Two separate 16-bit values, not one 32-bit one: in big-endian order a single SHORT must sit
    // in the first two bytes of the field, where a 32-bit write would put it in the last two.
    auto shortField = [&](uint16_t a, uint16_t b) { // two SHORT values in the 4-byte field
        f.U16(a);
        f.U16(b);
    };
    f.U16(kWidthTag), f.U16(kTIFFShort), f.U32(1), shortField(0x0102, 0);
    f.U16(kBitsTag), f.U16(kTIFFShort), f.U32(2), shortField(8, 16);
    // The value area starts at 8 + 2 + 5 * 12 + 4 = 74. The text takes 5 bytes and ends at 79; one
    // byte of padding puts the rational at 80.
    f.Entry(kDescriptionTag, kTIFFAscii, 5, 74);
    f.Entry(kXResolutionTag, kTIFFRational, 1, 80);
    // Three bytes fit in the 4-byte field, so the value stands in the entry itself, filled up with
    // a zero, and has no offset.
    f.U16(kSoftwareTag), f.U16(kTIFFAscii), f.U32(3);
    for (uint8_t b : Bytes{'a', 'b', 0, 0})
        f.U8(b);
    f.U32(0);
    for (uint8_t b : Bytes{'a', 'b', 'c', 'd', 0, 0})
        f.U8(b);
    f.U32(300);
    f.U32(1);
    return f.bytes;
}

Bytes WriteSample(bool big) {
    auto* d = new CTIFFDirectory();
    d->SetSex(big);
    FillSample(d);
    auto* s = new TTempStream();
    // The header only records where the directory will be. WriteDirectory starts at the stream's
    // position, so SetPos must name the same offset.
    d->WriteHeader(s, 8);
    s->SetPos(8);
    d->WriteDirectory(s);
    // The bytes must be taken before the stream is released.
    Bytes out = Contents(s);
    s->Release();
    d->Release();
    return out;
}

TEST(TIFFDirectory, WritesTheStoredFormInBothByteOrders) {
    for (bool big : {false, true}) {
        EXPECT_EQ(WriteSample(big), ExpectedSample(big)) << (big ? "MM" : "II");
    }
    // A SHORT of count 1 fills the first two bytes of its field in "MM".
    const Bytes mm = WriteSample(true);
    // The first entry starts at 10, after the header and the entry count; its tag, type and count
    // take 8 bytes, so its value field is bytes 18 to 21.
    EXPECT_EQ(Bytes(mm.begin() + 18, mm.begin() + 22), (Bytes{0x01, 0x02, 0, 0}));
}

TEST(TIFFDirectory, ReadsBackWhatItWroteInBothByteOrders) {
    for (bool big : {false, true}) {
        const Bytes file = WriteSample(big);
        TStream* s = Over(file);
        // The stream is set to the order opposite to the file's, so reading works only if the
        // directory applies the file's order itself, and the check on Swapped shows whether it put
        // the stream's own back.
        s->SetSex(!big); // the stream's own order comes back afterwards
        auto* d = new CTIFFDirectory();
        EXPECT_EQ(d->ReadHeader(s), 8);
        EXPECT_EQ(d->Sex(), big);
        // The result is the offset of the next directory; 0 means this is the last one.
        EXPECT_EQ(d->ReadDirectory(s, 8), 0);
        EXPECT_EQ(s->Swapped(), !big);
        EXPECT_EQ(d->EntryCount(), 5);
        EXPECT_EQ(d->GetUInt(kWidthTag), 0x0102u);
        uint32_t bits[4] = {};
        // Room for four, but the entry has two values, and the result counts those delivered, not
        // the room.
        EXPECT_EQ(d->GetUIntValues(kBitsTag, bits, 4), 2);
        EXPECT_EQ(bits[0], 8u);
        EXPECT_EQ(bits[1], 16u);
        char text[8] = {};
        EXPECT_EQ(d->GetEntryData(kDescriptionTag, text, 8), 5);
        EXPECT_STREQ(text, "abcd");
        // The buffer still holds "abcd"; the ending zero stored with "ab" is what cuts the text
        // off for the comparison.
        EXPECT_EQ(d->GetEntryData(kSoftwareTag, text, 8), 3);
        EXPECT_STREQ(text, "ab");
        TIFFRational r;
        d->GetRational(kXResolutionTag, &r);
        EXPECT_EQ(r.numerator, 300u);
        EXPECT_EQ(r.denominator, 1u);
        // Written again, the same bytes.
        auto* out = new TTempStream();
        // No SetSex here: the directory keeps the order it learnt from the header, and the output
        // matches the file only if it does.
        d->WriteHeader(out, 8);
        out->SetPos(8);
        d->WriteDirectory(out);
        EXPECT_EQ(Contents(out), file);
        out->Release();
        d->Release();
        s->Release();
    }
}

TEST(TIFFDirectory, ValuesOfEveryWidthSurviveBothByteOrders) {
    const uint8_t bytes3[3] = {1, 2, 3};
    const int16_t sshorts[3] = {-2, 300, -30000};
    const int32_t slongs[2] = {-7, 0x12345678};
    // The rational -1/3 as two 32-bit words, the first with the sign bit set.
    const uint32_t srational[2] = {uint32_t(-1), 3};
    const double doubles[2] = {1.5, -2.25e10};
    const float single = 3.25f;
    for (bool big : {false, true}) {
        auto* d = new CTIFFDirectory();
        d->SetSex(big);
        // Bytes need no swapping, shorts swap by 2, longs and rationals by 4 and doubles by 8. A
        // wrong width would show up in one of the two byte orders.
        d->SetEntry(300, kTIFFByte, 3, bytes3);
        d->SetEntry(301, kTIFFSShort, 3, sshorts);
        d->SetEntry(302, kTIFFSLong, 2, slongs);
        d->SetEntry(303, kTIFFSRational, 1, srational);
        d->SetEntry(304, kTIFFDouble, 2, doubles);
        d->SetEntry(305, kTIFFFloat, 1, &single);
        d->SetEntry(306, kTIFFSShort, 1, &sshorts[0]);
        auto* s = new TTempStream();
        d->WriteHeader(s, 8);
        s->SetPos(8);
        d->WriteDirectory(s);
        auto* back = new CTIFFDirectory();
        // ReadHeader is evaluated as an argument, so it runs before ReadDirectory, and the byte
        // order is known when the entries are read.
        back->ReadDirectory(s, back->ReadHeader(s));
        auto same = [&](uint16_t tag, const void* expected, size_t size) {
            // Four bytes more than expected, so an entry that came back too long would show in the
            // returned size instead of being cut to fit.
            std::vector<uint8_t> got(size + 4);
            EXPECT_EQ(back->GetEntryData(tag, got.data(), int32_t(got.size())), int32_t(size));
            EXPECT_EQ(std::memcmp(got.data(), expected, size), 0) << tag << (big ? " MM" : " II");
        };
        same(300, bytes3, 3);
        same(301, sshorts, 6);
        same(302, slongs, 8);
        same(303, srational, 8);
        same(304, doubles, 16);
        same(305, &single, 4);
        // A single signed short stored in the 4-byte field must come back with its sign, as -2 and
        // not 65534.
        EXPECT_EQ(back->GetInt(306), -2);
        back->Release();
        s->Release();
        d->Release();
    }
}

TEST(TIFFDirectory, LookupCacheFollowsInsertionsAndDeletions) {
    auto* d = new CTIFFDirectory();
    const uint32_t v = 5;
    for (uint16_t tag : {100, 200, 300})
        d->SetEntry(tag, kTIFFLong, 1, &v);
    const uint32_t w = 9;
    // Setting a tag that is already there replaces its value: 300 goes from 5 to 9. The different
    // value also tells it apart from its neighbours if a lookup lands on the wrong entry.
    d->SetEntry(300, kTIFFLong, 1, &w);
    EXPECT_EQ(d->GetUInt(300), 9u); // caches 300 at index 3
    d->SetEntry(50, kTIFFLong, 1, &v);
    EXPECT_EQ(d->GetUInt(300), 9u); // now at index 4
    d->DeleteEntry(100);
    EXPECT_EQ(d->GetUInt(300), 9u); // back at index 3
    d->DeleteEntry(300);            // the cached entry itself
    // An index left in the cache after the deletion would still claim to find the tag.
    EXPECT_FALSE(d->LookupEntry(300, nullptr, nullptr, nullptr));
    EXPECT_EQ(d->GetUInt(200), 5u);
    d->DeleteAll();
    EXPECT_FALSE(d->LookupEntry(200, nullptr, nullptr, nullptr));
    EXPECT_EQ(d->EntryCount(), 0);
    // The iterator steps in tag order and sets the cache as it goes.
    for (uint16_t tag : {7, 3, 5})
        d->SetEntry(tag, kTIFFLong, 1, &v);
    {
        // The iterator refers to the directory, so this block ends it before the directory is
        // released.
        TTIFFDirIterator it(d);
        std::vector<uint16_t> seen;
        uint16_t tag;
        while (it.PlusPlus(&tag, nullptr, nullptr, nullptr)) {
            seen.push_back(tag);
            // A lookup by tag in the middle of the walk must not disturb the iterator's place.
            EXPECT_EQ(d->GetUInt(tag), 5u);
        }
        // The tags were set as 7, 3, 5.
        EXPECT_EQ(seen, (std::vector<uint16_t>{3, 5, 7}));
    }
    d->Release();
}

TEST(TIFFDirectory, TypedQueriesRefuseWhatTheyCannotAnswer) {
    auto* d = new CTIFFDirectory();
    const uint16_t shorts[2] = {1, 2};
    const int16_t sshort = -4;
    const uint8_t text[6] = "hello";
    // Tag 1 has two values, 2 is signed, 3 is text and 4 is a single unsigned short; the cases
    // below ask each for something it cannot give.
    d->SetEntry(1, kTIFFShort, 2, shorts);
    d->SetEntry(2, kTIFFSShort, 1, &sshort);
    d->SetEntry(3, kTIFFAscii, 6, text);
    d->SetEntry(4, kTIFFShort, 1, shorts);
    struct Case {
        const char* call;
        std::function<void()> run;
        int32_t code;
        int tag;
    };
    // The cases capture these by reference, so they must be declared before the table and outlive
    // its calls.
    TIFFRational r;
    uint32_t values[2];
    // Where both count and type are wrong, the count is reported: GetRational on the 6-character
    // text and GetInt on the two unsigned shorts both give kTIFFBadCount. The type error needs an
    // entry whose count is right, such as tag 4.
    const Case cases[] = {
        {"GetUInt missing", [&] { d->GetUInt(9); }, kTIFFTagMissing, 9},
        {"GetUInt count 2", [&] { d->GetUInt(1); }, kTIFFBadCount, 1},
        {"GetUInt signed", [&] { d->GetUInt(2); }, kTIFFBadEntryType, 2},
        {"GetInt unsigned", [&] { d->GetInt(4); }, kTIFFBadEntryType, 4},
        {"GetInt count", [&] { d->GetInt(1); }, kTIFFBadCount, 1},
        {"GetRational short", [&] { d->GetRational(4, &r); }, kTIFFBadEntryType, 4},
        {"GetRational count", [&] { d->GetRational(3, &r); }, kTIFFBadCount, 3},
        {"GetUIntValues ascii", [&] { d->GetUIntValues(3, values, 2); }, kTIFFBadEntryType, 3},
        {"GetEntryData missing", [&] { d->GetEntryData(8, values, 2); }, kTIFFTagMissing, 8},
        {"read access missing", [&] { d->AcquireEntryReadAccess(8); }, kTIFFTagMissing, 8},
        {"negative count", [&] { d->SetEntry(5, kTIFFLong, -1, values); }, kTIFFBadCount, 5},
    };
    for (const Case& c : cases) {
        const tiff_test::Thrown t = ThrownBy(c.run);
        EXPECT_EQ(t.code, c.code) << c.call;
        EXPECT_EQ(t.tag, c.tag) << c.call;
    }
    EXPECT_EQ(d->GetInt(2), -4);
    // Into an item: as many values as there are, at most max; none leaves it empty.
    RItem item;
    EXPECT_EQ(d->GetUIntValues(1, &item, 8), 2);
    // The stored shorts are widened to 32 bits each, so two values take 8 bytes.
    EXPECT_EQ(item.Size(), 8);
    // The item still holds the values of the last call; a refused query must empty it, so that a
    // caller cannot take old values for new ones.
    EXPECT_EQ(ThrownBy([&] { d->GetUIntValues(3, &item, 2); }).code, kTIFFBadEntryType);
    EXPECT_TRUE(item.IsEmpty());
    EXPECT_EQ(d->GetUIntValues(1, &item, 0), 0);
    EXPECT_TRUE(item.IsEmpty());
    // An entry without values still gives a stream, an empty one.
    d->SetEntry(6, kTIFFLong, 0, nullptr);
    // EoF gives the stream's length, here 0. The caller gets a real stream to release and needs no
    // null check.
    TStream* none = d->AcquireEntryReadAccess(6);
    EXPECT_EQ(none->EoF(), 0);
    none->Release();
    TStream* s = d->AcquireEntryReadAccess(4);
    uint16_t one = 0;
    EXPECT_EQ(s->EoF(), 2);
    // The two raw bytes must already be in the program's own order, since they go straight into a
    // uint16_t and are compared with 1.
    s->Read(2, &one);
    EXPECT_EQ(one, 1);
    s->Release();
    d->Release();
}

// A little-endian file with one directory at 8 of the given entries (value fields as given).
Bytes HandMade(const std::vector<std::array<uint32_t, 4>>& entries, bool big = false) {
    FileBuilder f;
    f.big = big;
    f.Header(8);
    // The count comes from the list, so an empty list makes a directory of no entries, which the
    // error cases use.
    f.U16(uint16_t(entries.size()));
    for (const auto& e : entries)
        f.Entry(uint16_t(e[0]), uint16_t(e[1]), e[2], e[3]);
    f.U32(0);
    return f.bytes;
}

TEST(TIFFDirectory, ASecondEntryOfATagIsDroppedAndTagsAreSorted) {
    for (bool big : {false, true}) {
        Bytes file =
            HandMade({{300, kTIFFLong, 1, 7}, {256, kTIFFLong, 1, 1}, {300, kTIFFLong, 1, 8}}, big);
        TStream* s = Over(file);
        auto* d = new CTIFFDirectory();
        d->ReadDirectory(s, d->ReadHeader(s));
        EXPECT_EQ(d->EntryCount(), 2);
        // The first of the two entries in file order wins: 7 stays and 8 is dropped.
        EXPECT_EQ(d->GetUInt(300), 7u);
        TTIFFDirIterator* it = new TTIFFDirIterator(d);
        uint16_t tag = 0;
        EXPECT_TRUE(it->PlusPlus(&tag, nullptr, nullptr, nullptr));
        // Tag 256 comes second in the file and must still be first in the walk.
        EXPECT_EQ(tag, 256);
        delete it;
        d->Release();
        s->Release();
    }
}

TEST(TIFFDirectory, BadFilesGiveTheirOwnErrors) {
    struct Case {
        const char* what;
        Bytes file;
        int32_t code;
        int tag;
        bool directory; // the error comes from ReadDirectory, not ReadHeader
    };
    FileBuilder past;
    // The file is only its 8-byte header, pointing at offset 4000. Reading the header succeeds;
    // the error comes when the directory is looked for.
    past.Header(4000);
    const Bytes valid = HandMade({{256, kTIFFLong, 1, 1}});
    // The valid file is 8 + 2 + 12 + 4 = 26 bytes long. Its entry starts at 10, so 16 bytes end in
    // the middle of the entry's count.
    Bytes truncatedDirectory(valid.begin(), valid.begin() + 16);
    // These 22 bytes end right after the entry, without the next offset. That is accepted, as the
    // end of this test shows.
    Bytes noNextOffset(valid.begin(), valid.end() - 4);
    // The counts test the size arithmetic. 0x3FFFFFFF longs take 0xFFFFFFFC bytes, which as a
    // signed 32-bit number would be -4; 0x7FFFFFFF doubles need more than 32 bits. In the last
    // case two longs at 24 would end at 32, beyond the 26 bytes of the file.
    const Case cases[] = {
        {"empty", {}, kTIFFBadByteOrder, 0, false},
        {"one byte", {0x49}, kTIFFBadByteOrder, 0, false},
        {"wrong mark", {'I', 'M', 42, 0, 8, 0, 0, 0}, kTIFFBadByteOrder, 0, false},
        {"no magic", {'I', 'I', 42}, kTIFFBadMagic, 0, false},
        {"wrong magic", {'M', 'M', 0, 43, 0, 0, 0, 8}, kTIFFBadMagic, 0, false},
        {"no offset", {'I', 'I', 42, 0, 8, 0}, kTIFFBadValueOffset, 0, false},
        {"directory past the end", past.bytes, kTIFFBadValueOffset, 0, true},
        {"no entries", HandMade({}), kTIFFNoEntries, 0, true},
        {"truncated directory", truncatedDirectory, kTIFFBadCount, 0, true},
        {"negative count", HandMade({{256, kTIFFLong, 0x80000000u, 0}}), kTIFFBadCount, 256, true},
        {"huge count", HandMade({{273, kTIFFLong, 0x3FFFFFFFu, 8}}), kTIFFBadCount, 273, true},
        {"count beyond 32 bits", HandMade({{273, kTIFFDouble, 0x7FFFFFFFu, 8}}), kTIFFBadCount, 273,
         true},
        {"negative offset", HandMade({{273, kTIFFLong, 4, 0xFFFFFFF0u}}), kTIFFBadValueOffset, 273,
         true},
        {"offset past the end", HandMade({{273, kTIFFLong, 2, 24}}), kTIFFBadValueOffset, 273,
         true},
    };
    for (const Case& c : cases) {
        TStream* s = Over(c.file);
        auto* d = new CTIFFDirectory();
        const tiff_test::Thrown t = ThrownBy([&] {
            const int32_t offset = d->ReadHeader(s);
            // For the header cases the directory is never read, so their error can only have come
            // from ReadHeader.
            if (c.directory) d->ReadDirectory(s, offset);
        });
        EXPECT_EQ(t.code, c.code) << c.what;
        EXPECT_EQ(t.tag, c.tag) << c.what;
        d->Release();
        s->Release();
    }
    // A directory that ends with the file is the last one.
    TStream* s = Over(noNextOffset);
    auto* d = new CTIFFDirectory();
    EXPECT_EQ(d->ReadDirectory(s, d->ReadHeader(s)), 0);
    EXPECT_EQ(d->GetUInt(256), 1u);
    d->Release();
    s->Release();
}

TEST(TIFFDirectory, EntriesReadBeforeAnErrorStayAndBlocksStayWithinTheFile) {
    // Many entries pointing at the same bytes would together need far more memory than the
    // file holds: the reading stops once the blocks would exceed the file's length.
    FileBuilder f;
    f.Header(8);
    const int n = 40;
    f.U16(n);
    // Header, entry count, 40 entries and next offset: 8 + 2 + 480 + 4 = 494. With the 200 shared
    // bytes the file is 694 long.
    const uint32_t area = 8 + 2 + 12 * n + 4;
    for (int i = 0; i < n; ++i)
        f.Entry(uint16_t(1000 + i), kTIFFByte, 200, area);
    f.U32(0);
    f.bytes.resize(area + 200, 0xAB);
    TStream* s = Over(f.bytes);
    auto* d = new CTIFFDirectory();
    const tiff_test::Thrown t = ThrownBy([&] { d->ReadDirectory(s, d->ReadHeader(s)); });
    EXPECT_EQ(t.code, kTIFFBadCount);
    const int32_t kept = d->EntryCount();
    EXPECT_GT(kept, 0);
    // Three blocks make 600 bytes and fit in 694; a fourth would make 800. Entries read up to the
    // limit are kept.
    EXPECT_LE(int64_t{kept} * 200, int64_t(f.bytes.size()));
    // The error names the first entry that was not kept, whose index equals the number kept.
    EXPECT_EQ(t.tag, 1000 + kept);
    uint8_t first = 0;
    // Asking for 1 byte of a 200-byte value is allowed and gives just that byte.
    EXPECT_EQ(d->GetEntryData(1000, &first, 1), 1);
    EXPECT_EQ(first, 0xAB);
    d->Release();
    s->Release();
}

TEST(TIFFDirectory, RationalFromFixedPoint) {
    TIFFRational r;
    // Assigning an integer takes it as 16.16 fixed point. Without a fraction it becomes the whole
    // number over 1.
    r = 72 << 16;
    EXPECT_EQ(r.numerator, 72u);
    EXPECT_EQ(r.denominator, 1u);
    r = (72 << 16) | 0x8000;
    // 72.5 has a fraction, so the fixed-point number stays as it is over 65536: 4751360 / 65536.
    // Nothing is rounded or reduced to 145 / 2.
    EXPECT_EQ(r.numerator, uint32_t((72 << 16) | 0x8000));
    EXPECT_EQ(r.denominator, 0x10000u);
}

} // namespace
