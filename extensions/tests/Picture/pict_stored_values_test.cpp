// The stored forms of a picture's values: the list of screen representations, the match data of
// a representation in its five variants and both byte orders, and the table of picture types.
#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_records.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Little- or big-endian fields written by hand.
struct TBytes {
    // This must stay the first member, because TBytes{highByteFirst, {...}} sets the members by
    // position: first the order, then the bytes already present.
    bool highByteFirst = false;
    Bytes bytes;
    TBytes& U16(uint16_t v) {
        if (highByteFirst) {
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        } else {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
        return *this;
    }
    TBytes& U32(uint32_t v) {
        // The byte order decides only the shift. For 0x01020304, high byte first shifts by 24, 16,
        // 8, 0 and gives 1, 2, 3, 4; low byte first shifts by 0, 8, 16, 24 and gives 4, 3, 2, 1.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (highByteFirst ? 8 * (3 - i) : 8 * i)));
        return *this;
    }
    TBytes& Raw(std::initializer_list<uint8_t> raw) {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
};

// The 32-byte record of a representation made for crop (1, 2, 3, 4) × 0x10000 at 640 × 480,
// depth class 2, colour mode 3, used at time 0x01020304, flags 3; optionally the colour.
TBytes Record(bool highByteFirst, bool withColor, uint16_t profileFlags = 0, bool flags = false) {
    // The sizes the tests count on come from here: 32 bytes for the plain record, 10 more for the
    // colour and 2 more for the leading profile flags. That makes 32, 34, 42 or 44 bytes.
    TBytes b{highByteFirst, {}};
    if (flags) b.U16(profileFlags);
    b.U32(0x10000).U32(0x20000).U32(0x30000).U32(0x40000);
    // The time of last use starts 24 bytes into the record, or 26 when the profile flags stand in
    // front. The closing 3 is the word that ExpectRecord compares with the two match flags.
    b.U16(640).U16(480).U16(2).U16(3).U32(0x01020304).U16(0).U16(3);
    // The first word is the kind of the colour and the other four are its components, so
    // components[2] reads back as 0x1234.
    if (withColor) b.U16(1).U16(0xFFFF).U16(0x8000).U16(0x1234).U16(0);
    return b;
}

// Checks what Record writes whatever its options. The colour and the profile values differ by
// variant, so the callers check those themselves.
void ExpectRecord(const TScreenRepMatch& m) {
    EXPECT_EQ(m.crop[0], 0x10000);
    EXPECT_EQ(m.crop[3], 0x40000);
    EXPECT_EQ(m.width, 640);
    EXPECT_EQ(m.height, 480);
    EXPECT_EQ(m.depthClass, 2);
    EXPECT_EQ(m.colorMode, 3);
    EXPECT_EQ(m.lastUse, 0x01020304u);
    EXPECT_EQ(m.flags, kMatchFlagColorized | kMatchFlagQuick);
}

// ---- the list ----

TEST(ScreenRepList, EightRepresentationsAreThirtyTwoBytesHighByteFirst) {
    // The fifth id has four different bytes and so shows the byte order, while 0xFFFFFFFF shows
    // that the top bit survives the round trip.
    const std::vector<uint32_t> ids = {1, 2, 0x100, 0x10000, 0x01020304, 0xFFFFFFFF, 77, 8};
    const Bytes bytes = WriteScreenRepList(ids);
    ASSERT_EQ(bytes.size(), 32u);
    // The fifth id begins at byte 4 × 4 = 16.
    EXPECT_EQ((Bytes(bytes.begin() + 16, bytes.begin() + 20)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ((Bytes(bytes.begin(), bytes.begin() + 4)), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(ReadScreenRepList(bytes), ids);
    // No bytes are a valid list of no representations, not an error.
    EXPECT_TRUE(ReadScreenRepList({}).empty());
}

TEST(ScreenRepList, ASizeThatIsNoMultipleOfFourIsRefused) {
    // 31 is a list of eight ids with its last byte missing. The whole value is refused, and the
    // seven complete ids in front are not returned.
    for (size_t size : {1u, 3u, 5u, 31u}) {
        const Bytes bytes(size, 0xAB);
        SCOPED_TRACE(size);
        EXPECT_ERROR_STATUS(ReadScreenRepList(bytes), kStatusBadCluster);
    }
}

// ---- match data ----

TEST(MatchData, TheTypeNameTellsTheVariant) {
    // The prefix rule takes a name that starts with "Varnholtia:ScreenRepMatchData" and goes on
    // for at least five characters, the length of ":LoHi". "Color:Lo" adds eight and gives variant
    // 2, whereas ":Lo" adds three and falls through to 1, the answer for names no rule knows.
    const std::pair<const char*, int> cases[] = {
        {"Varnholtia:ScreenRepMatchDataAddColor:LoHi", 5},
        {"Varnholtia:ScreenRepMatchDataAdd:LoHi", 4},
        {"Varnholtia:ScreenRepMatchDataColor:LoHi", 3},
        {"Varnholtia:ScreenRepMatchDataColor:HiLo", 3},
        {"Varnholtia:ScreenRepMatchData:LoHi", 2},
        {"Varnholtia:ScreenRepMatchData:HiLo", 2},
        // 4 and 5 go by their exact names: the other suffix falls to the prefix rule.
        {"Varnholtia:ScreenRepMatchDataAddColor:HiLo", 2},
        {"Varnholtia:ScreenRepMatchDataAdd:HiLo", 2},
        // The prefix needs five more characters.
        {"Varnholtia:ScreenRepMatchDataColor:Lo", 2},
        {"Varnholtia:ScreenRepMatchData:Lo", 1},
        {"Varnholtia:ScreenRepMatchData", 1},
        {"Sorvex:MatchData", 1},
        {"", 1},
    };
    for (auto [name, variant] : cases)
        EXPECT_EQ(MatchDataVariant(name), variant) << name;
}

TEST(MatchData, EachVariantReadsInBothByteOrders) {
    for (bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst ? ":HiLo" : ":LoHi");
        // The readers are told whether a value is in the machine's own order, not which order it
        // has. Equating native with low byte first holds on a low-byte-first machine.
        const bool native = !highByteFirst;
        // Variant 3 (and its name with the other suffix): the colour record.
        for (const char* name : {kTypeMatchData3, "Varnholtia:ScreenRepMatchDataColor:HiLo"}) {
            // Both names are read with bytes of either order, so it is the last argument that
            // decides the order and not the suffix of the name.
            const TScreenRepMatch m =
                ReadMatchData(name, Record(highByteFirst, true).bytes, native);
            ExpectRecord(m);
            EXPECT_EQ(m.color.kind, 1);
            EXPECT_EQ(m.color.components[0], 0xFFFF);
            EXPECT_EQ(m.color.components[2], 0x1234);
            EXPECT_TRUE(m.profiles.empty());
        }
        // Variant 2: no colour, the default one.
        const TScreenRepMatch two =
            ReadMatchData(kTypeMatchData2, Record(highByteFirst, false).bytes, native);
        ExpectRecord(two);
        // A variant without a colour must give exactly the default one, since TScreenRepMatch
        // values are compared as a whole elsewhere.
        EXPECT_EQ(two.color, TMatchColor{});
        // Variants 4 and 5: the profile flags first, and the profile bytes after the record.
        TBytes five = Record(highByteFirst, true, 3, true);
        // Variant 5 has no length field for the profile bytes: whatever follows the first 44 bytes
        // is taken as profiles, here three bytes of 47.
        five.Raw({9, 8, 7});
        const TScreenRepMatch m5 = ReadMatchData(kTypeMatchData5, five.bytes, native);
        ExpectRecord(m5);
        EXPECT_EQ(m5.profileFlags, 3);
        EXPECT_EQ(m5.color.kind, 1);
        EXPECT_EQ(m5.profiles, (Bytes{9, 8, 7}));
        const TScreenRepMatch m4 =
            ReadMatchData(kTypeMatchData4, Record(highByteFirst, false, 1, true).bytes, native);
        // The profile flags move every field two bytes on. If variant 4 were read with the layout
        // of variant 2, all these values would be wrong.
        ExpectRecord(m4);
        EXPECT_EQ(m4.profileFlags, 1);
        EXPECT_EQ(m4.color, TMatchColor{});
    }
}

TEST(MatchData, TheLegacyRecordIsReadLowByteFirstWithItsDepthFromThePixelType) {
    // The first and third rows both begin with 0x08, yet one gives class 0 and the other class 2.
    // The single bit per pixel in the last byte therefore outweighs the colour byte. Among the
    // deeper colour rows the second byte decides: 1 gives class 2 and 3 gives class 3.
    struct {
        std::initializer_list<uint8_t> pixelType;
        int16_t depth;
    } const cases[] = {
        {{0x08, 0, 1, 1}, 0},  // one bit: any depth
        {{0x00, 1, 8, 8}, 1},  // no colour
        {{0x08, 1, 8, 8}, 2},  // a palette
        {{0x08, 3, 8, 24}, 3}, // colour channels
    };
    for (const auto& c : cases) {
        TBytes b;
        // The legacy layout differs from the newer record: the crop starts at byte 2, width and
        // height are at 22 and 24, the pixel type at 26 and the last use at 30. The words 0xEEEE
        // and 0xDDDDDDDD fill places that no expectation below depends on.
        b.U16(0xEEEE).U32(0x10000).U32(0x20000).U32(0x30000).U32(0x40000).U32(0xDDDDDDDD);
        b.U16(640).U16(480).Raw(c.pixelType).U32(0x01020304);
        ASSERT_EQ(b.bytes.size(), 34u);
        // Whatever the item reports, the stream's own order holds.
        for (bool native : {true, false}) {
            const TScreenRepMatch m = ReadMatchData("Sorvex:Old", b.bytes, native);
            EXPECT_EQ(m.crop[1], 0x20000);
            EXPECT_EQ(m.width, 640);
            EXPECT_EQ(m.height, 480);
            EXPECT_EQ(m.lastUse, 0x01020304u);
            EXPECT_EQ(m.depthClass, c.depth);
            // The legacy record has no place for a colour mode, flags or a colour, so the reader
            // supplies these fixed values.
            EXPECT_EQ(m.colorMode, 1);
            EXPECT_EQ(m.flags, 0);
            EXPECT_EQ(m.color, TMatchColor{});
        }
    }
}

TEST(MatchData, AValueShorterThanItsVariantIsRefused) {
    // The sizes are the smallest each variant accepts: 44 = 2 + 32 + 10, 34 = 2 + 32, 42 = 32 +
    // 10, then the bare 32, and 34 for the legacy layout.
    const std::pair<const char*, size_t> cases[] = {
        {kTypeMatchData5, 44}, {kTypeMatchData4, 34}, {kTypeMatchData3, 42},
        {kTypeMatchData2, 32}, {"Sorvex:Old", 34},
    };
    for (const auto& c : cases) {
        const char* name = c.first;
        const size_t size = c.second;
        SCOPED_TRACE(name);
        const Bytes enough(size, 0);
        // ErrorStatusOf gives 0 when nothing is thrown. Zero bytes of the right length are
        // accepted, so it is the length that is tested here and not the contents.
        EXPECT_EQ(ErrorStatusOf([&] { ReadMatchData(name, enough, true); }), 0);
        const Bytes shorter(size - 1, 0);
        EXPECT_ERROR_STATUS(ReadMatchData(name, shorter, true), kStatusBadCluster);
        EXPECT_ERROR_STATUS(ReadMatchData(name, {}, false), kStatusBadCluster);
    }
}

TEST(MatchData, OnlyVariantsFiveAndThreeAreWrittenAndReadBack) {
    TScreenRepMatch m;
    // The negative crop and height show that signs survive being stored as unsigned words.
    m.crop[0] = -0x10000;
    m.width = 33;
    m.height = -2;
    m.depthClass = 3;
    m.lastUse = 0xA0B0C0D0;
    m.flags = kMatchFlagQuick;
    m.color = {1, {2, 3, 4, 5}};
    const char* name = nullptr;
    // The second argument chooses the variant, false for 3 and true for 5. The matching type name
    // comes back through the pointer and has to be stored with the bytes, because the reader picks
    // the layout by it.
    const Bytes three = WriteMatchData(m, false, &name);
    EXPECT_STREQ(name, kTypeMatchData3);
    ASSERT_EQ(three.size(), 42u);
    // This equality holds because the profile flags and profiles still have their defaults.
    // Variant 3 does not carry them, so setting them before this line would break the comparison.
    EXPECT_EQ(ReadMatchData(name, three, true), m);
    m.profileFlags = 2;
    m.profiles = {1, 2, 3, 4};
    const Bytes five = WriteMatchData(m, true, &name);
    EXPECT_STREQ(name, kTypeMatchData5);
    // 44 fixed bytes and the four profile bytes.
    ASSERT_EQ(five.size(), 48u);
    EXPECT_EQ(ReadMatchData(name, five, true), m);
    // The stored form is low byte first.
    EXPECT_EQ(five[0], 2);
    EXPECT_EQ(five[1], 0);
}

TEST(MatchData, TouchSetsTheTimeOfLastUseInPlace) {
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "foreign");
        TBytes b = Record(!native, true, 0, true);
        // The variant number tells where the time lies: byte 26 here, behind the profile flags,
        // and byte 24 for variant 2 below. Reading the value back shows that it was also written
        // in the value's own order.
        ASSERT_TRUE(TouchMatchData(b.bytes, 5, native, 0x11223344));
        EXPECT_EQ(ReadMatchData(kTypeMatchData5, b.bytes, native).lastUse, 0x11223344u);
        TBytes two = Record(!native, false);
        ASSERT_TRUE(TouchMatchData(two.bytes, 2, native, 0x55667788));
        EXPECT_EQ(ReadMatchData(kTypeMatchData2, two.bytes, native).lastUse, 0x55667788u);
    }
    Bytes legacy(34, 0);
    // The legacy form stays low byte first although the caller says the value is not native, just
    // as when it is read.
    ASSERT_TRUE(TouchMatchData(legacy, 1, false, 0x01020304));
    EXPECT_EQ((Bytes(legacy.begin() + 30, legacy.end())), (Bytes{4, 3, 2, 1}));
    // In variant 2 the time takes bytes 24 to 27, so 27 bytes are one too few. The call then
    // answers false and writes nothing, not even the part that would fit.
    Bytes tooShort(27, 0);
    EXPECT_FALSE(TouchMatchData(tooShort, 2, true, 1));
    EXPECT_EQ(tooShort, Bytes(27, 0));
}

// ---- picture types ----

// ---- clip path ----

// A path of two contours (three points, then none), written by hand in either order.
TBytes TwoContours(bool highByteFirst) {
    TBytes b{highByteFirst, {}};
    // The stored layout is a contour count, then for each contour a point count and its points as
    // x, y pairs. This one has 1 + 1 + 6 + 1 = 9 words, 36 bytes. 0xFFFF0000 is the y of the
    // second point and reads as -0x10000.
    b.U32(2).U32(3);
    for (uint32_t v : {0x10000u, 0x20000u, 0x30000u, 0xFFFF0000u, 0x50000u, 0x60000u})
        b.U32(v);
    b.U32(0);
    return b;
}

TEST(ClipPath, AStoredPathIsReadInEitherOrderAndWrittenLowByteFirst) {
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        const std::vector<uint32_t> words =
            ReadClipPathWords(TwoContours(highByteFirst).bytes, !highByteFirst);
        ASSERT_EQ(words.size(), 9u);
        // The path is a view of the words and not a copy, so the vector has to outlive every
        // pointer taken from it.
        const auto* path = reinterpret_cast<const TCubics*>(words.data());
        EXPECT_EQ(path->contourCount, 2);
        // A null argument asks for the first contour. Each later one is found from the contour
        // before it, whose point count tells how far to step.
        const TPolygon* first = path->NextContour(nullptr);
        EXPECT_EQ(first->count, 3);
        EXPECT_EQ(first->Points()[1].y, -0x10000);
        EXPECT_EQ(path->NextContour(first)->count, 0);
        // Whichever order was read, the words are in the machine's order by now, and the writer
        // gives the same low-byte-first bytes.
        EXPECT_EQ(WriteClipPath(*path), TwoContours(false).bytes);
    }
}

TEST(ClipPath, CountsThatDoNotFitTheBytesAreNoPath) {
    struct TCase {
        const char* what;
        Bytes bytes;
    };
    const Bytes whole = TwoContours(false).bytes;
    // Replaces one word and keeps the length at 36, so that a case fails by its count alone.
    // Offset 0 is the contour count and offset 4 the point count of the first contour.
    auto with = [&](size_t at, uint32_t v) {
        TBytes b{false, Bytes(whole.begin(), whole.begin() + ptrdiff_t(at))};
        b.U32(v);
        b.bytes.insert(b.bytes.end(), whole.begin() + ptrdiff_t(at + 4), whole.end());
        return b.bytes;
    };
    // Four points need 32 bytes from offset 8, up to 40, but there are only 36. 0x40000000 points
    // of 8 bytes make 2^33, which is 0 in 32 bits, so a size computed in 32 bits would seem to
    // fit. With three contours, the count of the third would start right at the end of the bytes.
    const TCase cases[] = {
        {"no bytes", {}},
        {"three bytes", {1, 0, 0}},
        {"no contour", with(0, 0)},
        {"a negative contour count", with(0, 0xFFFFFFFF)},
        {"more contours than bytes", with(0, 3)},
        {"a huge contour count", with(0, 0x7FFFFFFF)},
        {"a negative point count", with(4, 0x80000000)},
        {"points past the bytes", with(4, 4)},
        {"a point count that overflows", with(4, 0x40000000)},
        {"the last contour cut", Bytes(whole.begin(), whole.end() - 1)},
    };
    // An unusable path is answered with an empty vector, not with an error as match data are.
    for (const TCase& c : cases)
        EXPECT_TRUE(ReadClipPathWords(c.bytes, true).empty()) << c.what;
    // Bytes after a whole path are left alone.
    Bytes longer = whole;
    // Five bytes are not even whole words, so the length need not be a multiple of four as long as
    // the path itself is complete.
    longer.insert(longer.end(), {9, 9, 9, 9, 9});
    EXPECT_EQ(ReadClipPathWords(longer, true).size(), 9u);
}

// ---- legacy transfer curve ----

// `curves` curves of 2^e entries, each the identity ramp; entry `change` of the last curve (when
// not negative) gets the high byte `highByte`.
Bytes Curve(int32_t curves, int16_t e, int change = -1, uint8_t highByte = 0,
            bool highByteFirst = false) {
    // The header is 14 bytes: eight fillers that the outcome does not depend on, the curve count
    // at 8 and the exponent e at 12. The entries start at 14.
    TBytes b{highByteFirst, Bytes(8, 0xEE)};
    b.U32(uint32_t(curves)).U16(uint16_t(e));
    // An exponent outside 1 to 16 gives no entries, which avoids an invalid shift and leaves just
    // the header for the checker to refuse.
    const uint32_t n = e >= 1 && e <= 16 ? 1u << e : 0;
    for (int32_t c = 0; c < curves; ++c)
        for (uint32_t k = 0; k < n; ++k) {
            // The ramp ends exactly at 0xFFFF. With 256 entries the step is 65535 / 255 = 257, so
            // entry 1 is 0x0101; with 16 entries the step is 0x1111.
            uint16_t v = n > 1 ? uint16_t(uint64_t(k) * 0xFFFF / (n - 1)) : 0;
            // The low byte is kept. Entry 1 of 256 with the high byte 5 becomes 0x0501, and the
            // last of 16 with the high byte 0 becomes 0x00FF.
            if (c == curves - 1 && int(k) == change) v = uint16_t(highByte << 8 | (v & 0xFF));
            b.U16(v);
        }
    return b.bytes;
}

TEST(TransferCurve, TheIdentityIsFoundByTheHighBytesOfItsEntries) {
    using C = TTransferCurveCheck;
    struct TCase {
        const char* what;
        Bytes bytes;
        bool highByteFirst;
        C check;
    };
    Bytes lowBytesOff = Curve(1, 8);
    // In a low-byte-first curve the even offsets from 14 on are the low bytes, so the high bytes
    // of the ramp stay as they were.
    for (size_t at = 14; at < lowBytesOff.size(); at += 2)
        lowBytesOff[at] = 0x5A;
    const TCase cases[] = {
        {"256 entries", Curve(1, 8), false, C::kIdentity},
        {"256 entries, high byte first", Curve(1, 8, -1, 0, true), true, C::kIdentity},
        {"only the low bytes differ", lowBytesOff, false, C::kIdentity},
        {"two entries", Curve(3, 1), false, C::kIdentity},
        {"65536 entries", Curve(1, 16), false, C::kIdentity},
        {"no curves", Curve(0, 8), false, C::kIdentity},
        {"entry 1 of high byte 5", Curve(1, 8, 1, 5), false, C::kDiffers},
        {"the last entry of the third curve", Curve(3, 4, 15, 0), false, C::kDiffers},
        {"e of 0", Curve(1, 0), false, C::kUnreadable},
        {"e of 17", Curve(1, 17), false, C::kUnreadable},
        {"a negative e", Curve(1, -3), false, C::kUnreadable},
        {"a negative count", Curve(-1, 8), false, C::kUnreadable},
        {"more curves than bytes",
         [] {
             Bytes b = Curve(2, 8);
             // Two bytes are one entry, the smallest amount by which the second curve can fall
             // short.
             b.resize(b.size() - 2);
             return b;
         }(),
         false, C::kUnreadable},
        {"a huge count",
         [] {
             Bytes b = Curve(1, 8);
             // Byte 11 is the top byte of the count, which becomes 0x7F000001. The count has to be
             // held against the bytes present before any entry is looked at.
             b[11] = 0x7F;
             return b;
         }(),
         false, C::kUnreadable},
        {"a header cut short", Bytes(13, 0), false, C::kUnreadable},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CheckTransferCurve(c.bytes, !c.highByteFirst), c.check) << c.what;
}

TEST(PictTypes, LookupsFindTheirRowOrTheTerminatingOne) {
    EXPECT_STREQ(PictTypeByTag(kPictTypePNG).bentoName, "Varnholtia:PNG");
    EXPECT_EQ(PictTypeByTag(kPictTypePNG).readerClass, 0x1735042u);
    EXPECT_EQ(PictTypeByTag(kPictTypeJPEG).stringList, 6519);
    // EPS data read back always have the first row's type.
    EXPECT_EQ(PictTypeByName("Apple:OSType:Scrap:EPSF").type, kPictTypeEPSF);
    EXPECT_EQ(PictTypeByTag(kPictTypeEPSFOld).stringList, 6515);
    EXPECT_EQ(PictTypeByReader(0x172B042).type, kPictTypeWMF);
    EXPECT_EQ(PictTypeAt(0).type, kPictTypePICT);
    EXPECT_EQ(PictTypeAt(7).type, kPictTypePNG);
    // The lookups return references, so a failed search gives a row that can be read and never a
    // null. Callers recognise it by its type of 0. The table's rows are 0 to 7, so 8 and -1 are
    // just outside.
    for (const TPictTypeRow* row : {&PictTypeByTag(0x12345), &PictTypeByName("Varnholtia:GIF"),
                                    &PictTypeByReader(1), &PictTypeAt(8), &PictTypeAt(-1)}) {
        EXPECT_EQ(row->type, 0u);
        EXPECT_STREQ(row->bentoName, "");
    }
    // Loading replaces the old EMF type by the current one, while a type without a successor comes
    // back unchanged.
    EXPECT_EQ(PictTypeAfterLoad(kPictTypeEMFOld), kPictTypeEMF);
    EXPECT_EQ(PictTypeAfterLoad(kPictTypeTIFF), kPictTypeTIFF);
}

} // namespace

namespace {

// ---- the records of the contents ----

TEST(PictRecords, TheCroppedSizeIsTheIntersectionWithTheCropExceptForEPS) {
    const TPoint size(IntToFixed(100), IntToFixed(80));
    const TRect crop(IntToFixed(10), IntToFixed(10), IntToFixed(50), IntToFixed(30));
    // The crop lies inside the picture, so the result is its own size: 50 - 10 = 40 wide and 30 -
    // 10 = 20 high.
    const TPoint cropped = PictCroppedSize(size, crop, kPictTypePNG);
    EXPECT_EQ(cropped.x, IntToFixed(40));
    EXPECT_EQ(cropped.y, IntToFixed(20));
    const TPoint eps = PictCroppedSize(size, crop, kPictTypeEPSF);
    EXPECT_EQ(eps.x, size.x);
    EXPECT_EQ(eps.y, size.y);
    // Not cropped: the full size; a crop beyond the picture: nothing.
    const TPoint whole = PictCroppedSize(size, kPictNotCropped, kPictTypeTIFF);
    EXPECT_EQ(whole.x, size.x);
    EXPECT_EQ(whole.y, size.y);
    const TPoint none = PictCroppedSize(
        size, TRect(IntToFixed(200), 0, IntToFixed(300), IntToFixed(10)), kPictTypeTIFF);
    // The crop starts at 200, to the right of the picture's edge at 100. The width is held at 0
    // instead of going negative.
    EXPECT_EQ(none.x, 0);
}

TEST(PictRecords, ColourSpacesNameTheirStrings) {
    // The codes 261, 517 and 773 are 5 plus 1, 2 and 3 times 256: the first shares the string of
    // 5, the other two share string 6. Code 0 gives -1 and the unlisted 7 gives 0, so a caller can
    // tell these two answers apart.
    const std::pair<int16_t, int32_t> cases[] = {{0, -1}, {50, 1},  {10, 2},  {1, 3},   {2, 4},
                                                 {5, 5},  {261, 5}, {517, 6}, {773, 6}, {7, 0}};
    for (auto [code, string] : cases)
        EXPECT_EQ(PictColorSpaceString(code), string) << code;
}

TEST(PictRecords, StoredScreeningMatchesTheDocumentsByItsShape) {
    TPSPrintProps doc;
    doc.screen = 0x10000;
    doc.frequency = 0x20000;
    doc.shape = 2;
    TPSPrintProps stored = doc;
    EXPECT_TRUE(PictPrintPropsMatch(stored, doc));
    stored.screen = 0x30000;
    EXPECT_FALSE(PictPrintPropsMatch(stored, doc));
    // Shape 1 ignores screen and frequency, never lower and upper.
    doc.shape = stored.shape = 1;
    // The stored screen is still 0x30000 from above against 0x10000 in the document, so this match
    // shows that shape 1 leaves it out.
    EXPECT_TRUE(PictPrintPropsMatch(stored, doc));
    stored.upper = 9000;
    EXPECT_FALSE(PictPrintPropsMatch(stored, doc));
    // Copying the document's values again removes the earlier differences, so only the shape can
    // cause the mismatch.
    stored = doc;
    stored.shape = 3;
    EXPECT_FALSE(PictPrintPropsMatch(stored, doc));
}

} // namespace
