/*
 * Checks RColorSet, a counted handle to a colour set record, by building sets from arrays and from
 * Mac colour tables made in memory. MacTable writes the bytes, Read feeds them through a stream to
 * the set, and Entry takes single colours back out for comparison. The other tests follow the
 * reference count through copies, bounds on entry access, DIB tables and the key that ties a
 * colour to its set. A failed read has to leave the handle without a record.
 */
#include "graphics/values/colour_set.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/object.h"
#include "graphics/tests/status_of.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A Mac colour table in big-endian order: seed, flags, size, then (value, r, g, b) entries.
std::vector<uint8_t> MacTable(uint16_t flags, int16_t size,
                              const std::vector<std::vector<uint16_t>>& entries) {
    // The size word holds the last index and not the count, so a table of two entries passes size
    // 1.
    std::vector<uint8_t> bytes = {0, 0, 0, 1};
    auto put = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    };
    put(flags);
    // The cast keeps the bit pattern of a negative size: -1 is written as FF FF and reads back as
    // -1.
    put(static_cast<uint16_t>(size));
    for (const auto& e : entries)
        for (uint16_t v : e)
            put(v);
    return bytes;
}

// The byte order must be set before NewFromMacCTab, which takes its words from the stream in that
// order.
void Read(RColorSet& set, const std::vector<uint8_t>& bytes, bool bigEndian = true) {
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetSex(bigEndian);
    set.NewFromMacCTab(stream);
}

TSetColor Entry(const RColorSet& set, int32_t i) {
    TSetColor c;
    // EXPECT is used because ASSERT cannot leave a function that returns a value; on failure the
    // colour is still returned.
    EXPECT_EQ(set.GetColors(&c, 1, i), 1);
    return c;
}

TEST(ColourSetTest, ConstructorsBuildOnlyRGBSets) {
    const TSetColor entries[] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    RColorSet set(kColorSpaceRGB, 2, entries);
    EXPECT_EQ(set.UseCount(), 1);
    EXPECT_EQ(set.ColorSpace(), kColorSpaceRGB);
    EXPECT_EQ(set.ColorEntries(), 2);
    EXPECT_EQ(Entry(set, 1).green, 5);

    RColorSet none(2, 2, entries);
    EXPECT_EQ(none.Record(), nullptr);
    EXPECT_EQ(none.ColorEntries(), 0);
    none.SetColorSpace(1); // nothing to set
    EXPECT_EQ(none.ColorSpace(), 0);

    // The cast chooses between the TSetColor and TDirectColor constructors, which a bare nullptr
    // could not. A count of 0 is raised to 1.
    RColorSet atLeastOne(kColorSpaceRGB, 0, static_cast<const TSetColor*>(nullptr));
    EXPECT_EQ(atLeastOne.ColorEntries(), 1);

    const TDirectColor colours[] = {{kColorGrey, 0x4444}, {kColorDocument, 0}};
    RColorSet converted(kColorSpaceRGB, 2, colours);
    EXPECT_EQ(Entry(converted, 0).red, 0x4444);
    EXPECT_EQ(Entry(converted, 1).blue, 0xFFFF);
}

TEST(ColourSetTest, HandlesShareCountAndFree) {
    RColorSet a(kColorSpaceRGB, 1, static_cast<const TSetColor*>(nullptr));
    {
        RColorSet b(a);
        EXPECT_EQ(a.UseCount(), 2);
        RColorSet& same = b;
        b = same; // self-assignment keeps the record
        EXPECT_EQ(b.UseCount(), 2);
        RColorSet c;
        c = a.Record();
        EXPECT_EQ(a.UseCount(), 3);
        c.Free(); // not the last reference: the handle keeps pointing, holding none
        EXPECT_EQ(a.UseCount(), 2);
        EXPECT_EQ(c.Record(), a.Record());
        c.Detach(); // and must not be destroyed
    }
    EXPECT_EQ(a.UseCount(), 1);
    // Use adds a reference that no handle owns, so a later Free has to balance it. The count runs
    // 2, 3 with extra, 2 after Dispose, 1 after Free.
    a.Use();
    EXPECT_EQ(a.UseCount(), 2);
    RColorSet extra(a);
    extra.Dispose(); // drops one
    a.Free();        // drops the one Use added
    EXPECT_EQ(a.UseCount(), 1);
    a.Free(); // the last one: freed and cleared
    EXPECT_EQ(a.Record(), nullptr);
    EXPECT_EQ(a.UseCount(), 0);
}

TEST(ColourSetTest, SetAndGetStayWithinTheEntries) {
    RColorSet set;
    set.New(kColorSpaceRGB, 3);
    const TSetColor source[] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}};
    // Of three entries, 1 and 2 are written from source[0] and source[1]; source[2] is dropped and
    // entry 0 keeps its zero.
    set.SetColors(source, 3, 1); // only two fit from entry 1
    TSetColor out[3] = {};
    EXPECT_EQ(set.GetColors(out, 3, 0), 3);
    EXPECT_EQ(out[0].red, 0);
    EXPECT_EQ(out[1].red, 1);
    EXPECT_EQ(out[2].red, 2);
    EXPECT_EQ(set.GetColors(out, 3, 3), 0);
    EXPECT_EQ(set.GetColors(out, 3, 4), 0);
    EXPECT_EQ(set.GetColors(out, 3, -1), 0);
    EXPECT_EQ(set.GetColors(nullptr, 3, 0), 0);
    set.SetColors(source, 3, 9); // outside: nothing
    EXPECT_EQ(RColorSet().GetColors(out, 1, 0), 0);
}

TEST(ColourSetTest, DIBTablesTakeTheHighBytes) {
    const TSetColor entries[] = {{0x1234, 0x5678, 0x9ABC, 0}, {0xFFFF, 0, 0x80FF, 0}};
    RColorSet set(kColorSpaceRGB, 2, entries);
    TRGBQuad table[3] = {};
    // Low bytes are cut off and not rounded: 0x9ABC gives 0x9A and 0x80FF gives 0x80.
    EXPECT_TRUE(set.Record()->CreateDIBColorTable(table, 3, nullptr));
    EXPECT_EQ(table[0].red, 0x12);
    EXPECT_EQ(table[0].green, 0x56);
    EXPECT_EQ(table[0].blue, 0x9A);
    EXPECT_EQ(table[1].blue, 0x80);
    EXPECT_EQ(table[2].red, 0); // beyond the set: untouched
    EXPECT_FALSE(set.Record()->CreateDIBColorTable(table, 0, nullptr));
}

TEST(ColourSetTest, DeviceTablesReadInIndexOrder) {
    RColorSet set;
    // With flag 0x8000 the value field is ignored: the entry marked 9 lands at index 0, and the
    // set has two entries and not ten.
    Read(set, MacTable(0x8000, 1, {{9, 0x1111, 0x2222, 0x3333}, {0, 0x4444, 0x5555, 0x6666}}));
    ASSERT_EQ(set.ColorEntries(), 2);
    EXPECT_EQ(Entry(set, 0).red, 0x1111);
    EXPECT_EQ(Entry(set, 1).blue, 0x6666);
}

TEST(ColourSetTest, IndexedTablesPlaceEntriesByValueInEitherByteOrder) {
    const auto table = MacTable(0, 2, {{3, 0x0303, 0, 0}, {0, 0x0000, 0, 0}, {1, 0x0101, 0, 0}});
    RColorSet set;
    Read(set, table);
    ASSERT_EQ(set.ColorEntries(), 4); // the largest value is 3
    EXPECT_EQ(Entry(set, 3).red, 0x0303);
    EXPECT_EQ(Entry(set, 1).red, 0x0101);
    EXPECT_EQ(Entry(set, 2).red, 0); // no entry names 2

    std::vector<uint8_t> little(table);
    // The swap starts after the four seed bytes, so the seed reads as another number here, and the
    // set must come out the same.
    for (size_t i = 4; i + 1 < little.size(); i += 2)
        std::swap(little[i], little[i + 1]);
    RColorSet same;
    Read(same, little, false);
    ASSERT_EQ(same.ColorEntries(), 4);
    EXPECT_EQ(Entry(same, 3).red, 0x0303);
}

TEST(ColourSetTest, LargeTablesKeepAtMost256Entries) {
    std::vector<std::vector<uint16_t>> entries;
    for (uint16_t i = 0; i < 300; ++i)
        entries.push_back({i, i, 0, 0});
    RColorSet device;
    Read(device, MacTable(0x8000, 299, entries));
    EXPECT_EQ(device.ColorEntries(), 256);
    EXPECT_EQ(Entry(device, 255).red, 255);

    RColorSet indexed;
    // Values 255 to 299 all go to entry 255 in turn, so the last one written, 299, stays.
    Read(indexed, MacTable(0, 299, entries));
    EXPECT_EQ(indexed.ColorEntries(), 256);
    EXPECT_EQ(Entry(indexed, 255).red, 299); // values above the limit land in the last entry
    EXPECT_EQ(Entry(indexed, 254).red, 254);

    RColorSet negative;
    // The value is read as signed, and -4 is raised to entry 0. Read as 65532 it would land in
    // entry 255 and make a set of 256.
    Read(negative, MacTable(0, 0, {{static_cast<uint16_t>(-4), 7, 0, 0}}));
    EXPECT_EQ(negative.ColorEntries(), 1);
    EXPECT_EQ(Entry(negative, 0).red, 7);
}

TEST(ColourSetTest, DamagedTablesFailClearlyAndKeepNoRecord) {
    struct {
        std::vector<uint8_t> bytes;
        int32_t status;
    } cases[] = {
        {{0, 0, 0}, kStatusStreamPastEnd},
        {MacTable(0, 1, {{0, 1, 2, 3}}), kStatusStreamPastEnd},           // one entry short
        {MacTable(0x8000, 0x7FFF, {{0, 1, 2, 3}}), kStatusStreamPastEnd}, // claims 32768
        {MacTable(0, -1, {}), kStatusBadParameter},                       // negative size
        {MacTable(0x8000, -300, {{0, 1, 2, 3}}), kStatusBadParameter},
    };
    for (const auto& c : cases) {
        // The set starts with a record, so the null check below proves that a failed read also
        // lets go of the old one.
        RColorSet set(kColorSpaceRGB, 1, static_cast<const TSetColor*>(nullptr));
        EXPECT_EQ(StatusOf([&] { Read(set, c.bytes); }), c.status);
        EXPECT_EQ(set.Record(), nullptr);
    }
}

TEST(ColourSetTest, KindElevenColoursNameTheirSetByKey) {
    RColorSet set(kColorSpaceRGB, 1, static_cast<const TSetColor*>(nullptr));
    TColor colour;
    SetColorSetOf(&colour, set.Record());
    EXPECT_EQ(colour.kind, kColorFromSet);
    EXPECT_EQ(ColorSetOf(colour), set.Record());
    TColor again;
    SetColorSetOf(&again, set.Record());
    EXPECT_EQ(again.components[3], colour.components[3]);
    TColorSetData* record = set.Record();
    set.Dispose(); // freed: the key names nothing any more
    EXPECT_EQ(ColorSetOf(colour), nullptr);
    (void)record;
    EXPECT_EQ(ColorSetOf(TDirectColor(kColorGrey, 1)), nullptr);
    // No set was given this key, so the lookup must answer null and not some other record.
    TDirectColor unknown(kColorFromSet, 0, 0, 0x7FFF, 0xFFFF);
    EXPECT_EQ(ColorSetOf(unknown), nullptr);
}

} // namespace
