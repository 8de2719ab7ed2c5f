// The drawing group of a Word document: clusters, drawings and shapes, the picture store and
// the opening of pictures, on OfficeArt records written here.
#include "extensions/wordio97/word_drawing_group.h"

#include "extensions/tests/wordio97/word97_fixture.h"

#include "core/kernel/stream.h"

#include <gtest/gtest.h>

#include <tuple>
#include <zlib.h>

#include <vector>

namespace drawing_group_test {

using namespace Word97;
using TBytes = std::vector<uint8_t>;

using Word97Fixture::Bse;
using Word97Fixture::Cat;
using Word97Fixture::Group;
using Word97Fixture::Put16;
using Word97Fixture::Put32;
using Word97Fixture::Rec;
using Word97Fixture::Shape;

TEST(WordDrawingGroupTest, ShapesAreFoundThroughTheirClusterAndDrawing) {
    const TBytes shapes =
        Cat({Shape(1025, kShapeTypePictureFrame, 1, 0), Shape(1026, kShapeTypePictureFrame, 0, 0),
             Shape(1027, kShapeTypeTextBox, 0, 0x10000)});
    TWordDrawingGroup g;
    const TBytes bytes = Group({{1, 1027}}, shapes, Bse(kBlipPng, 100, 200));
    EXPECT_EQ(g.ReadDrawingGroup(bytes.data(), bytes.size()), bytes.size());
    ASSERT_EQ(g.Clusters().size(), 1u);
    ASSERT_EQ(g.Drawings().size(), 1u);
    EXPECT_EQ(g.Drawings()[0].shapes.size(), 3u);
    EXPECT_TRUE(g.IsPictureFrame(1025));
    EXPECT_FALSE(g.IsPictureFrame(1026)); // picture index 0
    EXPECT_TRUE(g.IsTextBox(1027));
    EXPECT_EQ(g.FindTextBoxId(1027), 0x10000u);
    EXPECT_EQ(g.FindShapeType(1026), kShapeTypePictureFrame);
    // Shape ids are split into blocks of 1024, one to a cluster. Ids 1025 to 1027 belong to the
    // first cluster, and 2049 would need a second one, which this group does not have.
    EXPECT_EQ(g.FindShapeType(1000), kShapeNotFound); // below 1024
    EXPECT_EQ(g.FindShapeType(2049), kShapeNotFound); // no such cluster
    uint32_t offset = 0, size = 0;
    uint8_t type = 0;
    // The lookup goes from the shape to its picture index, 1, and from there to the first entry of
    // the picture store. Shape 1026 has index 0, which stands for no picture, so the call fails
    // for it.
    ASSERT_TRUE(g.GetBlipInfo(1025, &offset, &size, &type));
    EXPECT_EQ(offset, 200u);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(type, kBlipPng);
    EXPECT_FALSE(g.GetBlipInfo(1026, &offset, &size, &type));

    // A cluster without a drawing finds nothing.
    TWordDrawingGroup orphan;
    // The shapes are the same as before, but the cluster names drawing 0, so the search stops
    // there even though the records are present.
    const TBytes none = Group({{0, 1027}}, shapes);
    orphan.ReadDrawingGroup(none.data(), none.size());
    EXPECT_EQ(orphan.FindShapeType(1025), kShapeNotFound);
}

TEST(WordDrawingGroupTest, ShortDggAndBrokenRecordsAreSkipped) {
    TBytes dgg;
    for (int i = 0; i < 5; ++i)
        Put32(dgg, 1); // 20 bytes: the head and no whole cluster
    TWordDrawingGroup g;
    TBytes bytes = Rec(0xF000, 0, Rec(0xF006, 0, dgg));
    g.ReadDrawingGroup(bytes.data(), bytes.size());
    EXPECT_TRUE(g.Clusters().empty());

    // A record claiming more than its container holds ends at the container.
    TBytes liar = Group({{1, 1025}}, Shape(1025, kShapeTypePictureFrame, 1, 0));
    // The buffer is also passed three bytes short, so the records run past its end. The count
    // returned has to be the size that was passed in, not the sum of the lengths claimed.
    liar[liar.size() - 10] = 0xFF;
    TWordDrawingGroup h;
    EXPECT_EQ(h.ReadDrawingGroup(liar.data(), liar.size() - 3), liar.size() - 3);
}

// A picture's record: header, one or two ids, the metafile or bitmap header, the data.
TBytes Blip(uint8_t type, uint16_t instance, const TBytes& data, bool compressed,
            uint32_t unpacked) {
    // The body starts with a 16-byte id. An instance one above the base value announces a second
    // id, as 0x6E1 does for PNG and 0x217 for WMF, and a reader that misses it would start the
    // data 16 bytes early.
    TBytes body(16, 0xAA);
    if ((instance ^ (type == kBlipPng ? 0x6E0 : 0x216)) == 1) body.insert(body.end(), 16, 0xBB);
    // Metafile types are numbered up to kBlipPict and have a 34-byte header: the unpacked size, 28
    // bytes left at zero, the compression byte (0 for deflate, 0xFE for none) and a filter byte.
    // Bitmaps have a single byte before their data.
    if (type <= kBlipPict) {
        Put32(body, unpacked);
        for (int i = 0; i < 7; ++i)
            Put32(body, 0);
        body.push_back(compressed ? 0 : 0xFE);
        body.push_back(0xFE);
    } else {
        body.push_back(0xFF);
    }
    body.insert(body.end(), data.begin(), data.end());
    return Rec(0xF018 + type, instance, body);
}

// Reads by explicit position until the stream returns nothing more. The 700-byte buffer is smaller
// than the 5000-byte metafile used below, so that one needs several reads at increasing offsets.
// The stream is not released here; that is left to the caller.
TBytes ReadAll(TStream* s) {
    TBytes out;
    uint8_t buffer[700];
    int32_t at = 0, got = 0;
    while ((got = s->BSRead(sizeof buffer, at, buffer)) > 0) {
        out.insert(out.end(), buffer, buffer + got);
        at += got;
    }
    return out;
}

TEST(WordDrawingGroupTest, PicturesOpenWithTheirIdsSkippedAndMetafilesInflated) {
    const TBytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    for (uint16_t instance : {uint16_t(0x6E0), uint16_t(0x6E1)}) {
        // A hundred bytes in front of the record make its offset nonzero, so an offset that was
        // ignored would show up as wrong data.
        TBytes word(100, 0);
        const TBytes blip = Blip(kBlipPng, instance, png, false, 0);
        word.insert(word.end(), blip.begin(), blip.end());
        TStream* s = TWordDrawingGroup::OpenBlipStream(word.data(), word.size(), 100,
                                                       uint32_t(blip.size()), kBlipPng);
        ASSERT_TRUE(s);
        EXPECT_EQ(ReadAll(s), png) << instance;
        s->Release();
    }
    // A DIB and a TIFF come as the data types of their translators; a picture past the
    // stream's end is not opened.
    const TBytes dib = Blip(kBlipDib, 0x7A8, png, false, 0);
    // The payload is the same short PNG byte sequence for both types. The data has to come back
    // unchanged, and the data type follows from the picture type passed in, not from the content.
    for (const auto& [type, instance, dataType] :
         {std::tuple{kBlipDib, uint16_t(0x7A8), kDataTypeDib},
          std::tuple{kBlipTiff, uint16_t(0x6E4), kDataTypeTiff}}) {
        const TBytes blip = Blip(type, instance, png, false, 0);
        TStream* s = TWordDrawingGroup::OpenBlipStream(blip.data(), blip.size(), 0,
                                                       uint32_t(blip.size()), type);
        ASSERT_TRUE(s);
        EXPECT_EQ(ReadAll(s), png);
        EXPECT_EQ(s->TextType(), dataType);
        s->Release();
    }
    // Starting at 4 with the full record size would end four bytes past the buffer, so no stream
    // is returned.
    EXPECT_FALSE(TWordDrawingGroup::OpenBlipStream(dib.data(), dib.size(), 4, uint32_t(dib.size()),
                                                   kBlipPng));

    // A compressed WMF arrives as zlib inflates it.
    TBytes wmf(5000);
    for (size_t i = 0; i < wmf.size(); ++i)
        wmf[i] = uint8_t(i * 7 % 13);
    // compressBound gives room for the worst case, and compress then stores the real length in
    // packedSize. The buffer is cut to that length before it is wrapped, or the record would carry
    // unused bytes after the zlib data.
    uLongf packedSize = compressBound(uLong(wmf.size()));
    TBytes packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, wmf.data(), uLong(wmf.size())), Z_OK);
    packed.resize(packedSize);
    const TBytes blip = Blip(kBlipWmf, 0x216, packed, true, uint32_t(wmf.size()));
    TStream* s = TWordDrawingGroup::OpenBlipStream(blip.data(), blip.size(), 0,
                                                   uint32_t(blip.size()), kBlipWmf);
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(s), wmf);
    s->Release();
}

TEST(WordDrawingGroupTest, OpenedPicturesCarryTheirDataType) {
    const TBytes data(24, 0x5C);
    uLongf packedSize = compressBound(uLong(data.size()));
    TBytes packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, data.data(), uLong(data.size())), Z_OK);
    packed.resize(packedSize);
    struct TCase {
        uint8_t type;
        uint16_t instance;
        bool compressed;
        uint32_t dataType;
    };
    // Each metafile type appears both plain and compressed, and both forms must give the same data
    // type and bytes. The plain WMF row uses instance 0x217, so it also has the second id to skip.
    const TCase cases[] = {
        {kBlipEmf, 0x3D4, false, kDataTypeEmf},   {kBlipEmf, 0x3D4, true, kDataTypeEmf},
        {kBlipWmf, 0x217, false, kDataTypeWmf},   {kBlipWmf, 0x216, true, kDataTypeWmf},
        {kBlipPict, 0x542, false, kDataTypePict}, {kBlipPict, 0x542, true, kDataTypePict},
        {kBlipJpeg, 0x46A, false, kDataTypeJpeg}, {kBlipPng, 0x6E0, false, kDataTypePng},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << (c.compressed ? " compressed" : ""));
        // The compressed flag chooses the payload and the compression byte together, so the two
        // always agree. The unpacked size is 24 in either case, and the bitmap records do not
        // store it.
        const TBytes blip = Blip(c.type, c.instance, c.compressed ? packed : data, c.compressed,
                                 uint32_t(data.size()));
        TStream* s = TWordDrawingGroup::OpenBlipStream(blip.data(), blip.size(), 0,
                                                       uint32_t(blip.size()), c.type);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->TextType(), c.dataType);
        // Only Macintosh pictures are read high byte first.
        EXPECT_EQ(s->Swapped(), c.type == kBlipPict);
        EXPECT_EQ(ReadAll(s), data);
        s->Release();
    }
}

} // namespace drawing_group_test
