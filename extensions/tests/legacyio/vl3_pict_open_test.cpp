// Hand-made version-3 files with picture containers converted by the program's own application:
// a QuickDraw picture arrives in a picture component in its frame, from the container's own data
// or from the document's picture list; a bitmap picture stays empty and is reported, and a
// damaged header leaves the container unread.
#include "extensions/tests/legacyio/vl3_convert_fixture.h"

#include "components/component_list/component_list.h"
#include "extensions/legacyio/vl3_pict.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_frames.h"
#include "graphics/focus/pict_player.h"
#include "pictures/pict/pict_drawer.h"
#include "transfer/translator_registry/translator_registry.h"

#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// QuickDraw pictures are measured by the program's player, which the program installs at
// start-up.
class VL3PictOpenTest : public VL3ConvertTest {
protected:
    void SetUp() override {
        VL3ConvertTest::SetUp();
        before = gPICTPlayer;
        InstallPICTPlayer();
    }
    void TearDown() override {
        gPICTPlayer = before;
        VL3ConvertTest::TearDown();
    }
    TPICTPlayer before = nullptr;
};

constexpr uint32_t kPictComponentClass = 0x170C842;
constexpr uint32_t kPropPictTypeTag = 0x170C84A;
constexpr uint32_t kPropPictMemorySize = 0x7D26A;
// The picture's place in its container: the scale across and down, the offset from its corner.
constexpr uint32_t kPropPictScaleX = 0x7D20A;
constexpr uint32_t kPropPictScaleY = 0x7D21A;
constexpr uint32_t kPropPictLeft = 0x7D30A;
constexpr uint32_t kPropPictTop = 0x7D32A;

// A version-2 QuickDraw picture of 100 x 50 points: a red rectangle over its left half.
std::vector<uint8_t> SmallPicture() {
    TVL3Bytes b;
    b.I16(0).I16(0).I16(0).I16(50).I16(100);                  // size word, frame
    b.I16(0x0011).I16(0x02FF);                                // version 2
    b.I16(0x0C00).I16(-2).I16(0).I32(72 << 16).I32(72 << 16); // extended header
    b.I16(0).I16(0).I16(50).I16(100).I32(0);                  // source rectangle
    b.I16(0x0001).I16(10).I16(0).I16(0).I16(50).I16(100);     // clip region
    b.I16(0x001A).I16(0xFFFF).I16(0).I16(0);                  // red
    b.I16(0x0031).I16(0).I16(0).I16(50).I16(50);              // paint rectangle
    b.I16(0x00FF);
    return b.bytes;
}

// A picture container's header of 78 bytes in the current layout.
std::vector<uint8_t> PictHeader(uint8_t kind, int16_t listElement = 0, int32_t size = 78) {
    std::vector<uint8_t> h(size_t(size), 0);
    TVL3Bytes fields;
    fields.I16(0x8000 | size).I32(0);
    std::copy(fields.bytes.begin(), fields.bytes.end(), h.begin());
    auto put32 = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<uint8_t>(uint32_t(v) >> (24 - 8 * i));
    };
    put32(22, 0), put32(26, 0), put32(30, 50 << 16), put32(34, 100 << 16); // frame
    put32(38, 50 << 16), put32(42, 100 << 16);                             // size
    put32(54, 72 << 16), put32(58, 72 << 16);                              // resolution
    h[66] = static_cast<uint8_t>(uint16_t(listElement) >> 8);
    h[67] = static_cast<uint8_t>(listElement);
    h[68] = kind;
    return h;
}

// A QuickDraw picture's header that places the picture in its frame by the rectangle (top,
// left, bottom, right in points): its offset and its scale against the picture's 100 x 50.
std::vector<uint8_t> PlacedHeader(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    std::vector<uint8_t> h = PictHeader(kVL3PictQuickDraw);
    const int16_t sides[] = {top, left, bottom, right};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i)
            h[size_t(22 + 4 * k + i)] =
                static_cast<uint8_t>((uint32_t(sides[k]) << 16) >> (24 - 8 * i));
    return h;
}

// A one-page file with one framed picture container holding the data block; items as given.
TVL3FileWriter PictureFile(const std::vector<uint8_t>& block,
                           const std::vector<TVL3TestItem>& items = {}) {
    TVL3FileWriter file;
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.SetSlots(2);
    file.SetItems(items);
    TVL3TestSlot page;
    page.link = 2;
    page.number = 1;
    file.SetSlot(1, page);
    TVL3TestSlot slot;
    slot.kind = 4;
    slot.flags = kVL3SlotHasData | kVL3SlotFramed;
    slot.lineWidth = 1;
    slot.top = 72, slot.left = 72, slot.bottom = 122, slot.right = 172;
    slot.number = 1;
    slot.page = 1;
    slot.data = file.AppendData(block);
    file.SetSlot(2, slot);
    return file;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<CObject*> Pictures(CMivoDocument* document) {
    std::vector<CObject*> found;
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) &&
            CObject::IsA(list->ComponentObjectAt(i), kPictComponentClass))
            found.push_back(list->ComponentObjectAt(i));
    return found;
}

int64_t Property(CObject* object, uint32_t tag) {
    TValue value;
    if (object->GetProperty(tag, &value, nullptr, false) < 0) return -1;
    return static_cast<int64_t>(value.payload);
}

// The picture's bytes, from the container's own data or from an item of the picture list,
// reach the picture module as a QuickDraw picture; a picture it does not take is reported.
TEST_F(VL3PictOpenTest, AQuickDrawPictureGoesToThePictureModule) {
    TLegacyModuleResources module;
    StartModules();
    // The unit record names the picture list at byte 18; the list's element names the item at
    // its byte 2.
    std::vector<uint8_t> unitRecord(26, 0);
    unitRecord[21] = 13; // the picture list: item 13
    const std::vector<uint8_t> element = TVL3Bytes().I16(0).I32(23).bytes;
    TVL3FileWriter listed =
        PictureFile(PictHeader(kVL3PictQuickDraw, 1), {{0x50635472, 0, unitRecord},
                                                       {0x5069634C, 0, VL3TestList(6, {element})},
                                                       {0x50696344, 0, SmallPicture()}});
    listed.Put32(kVL3HdrPictureItem, 3);
    TVL3FileWriter missing = listed;
    missing.Put32(kVL3HdrPictureItem, 0); // no picture list: the element names nothing
    const struct {
        const char* name;
        TVL3FileWriter file;
        bool read;
    } cases[] = {
        {"own data", PictureFile(Joined(PictHeader(kVL3PictQuickDraw), SmallPicture())), true},
        {"picture list", listed, true},
        {"an element of no list", missing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document = Convert(c.file);
        ASSERT_NE(document, nullptr);
        const std::vector<CObject*> pictures = Pictures(document);
        ASSERT_EQ(pictures.size(), c.read ? 1u : 0u);
        if (c.read && Property(pictures[0], kPropPictTypeTag) == int64_t(kVL3PictTypePICT)) {
            EXPECT_GT(Property(pictures[0], kPropPictMemorySize), 0);
            EXPECT_TRUE(app->alerts.empty());
        } else {
            // An empty picture or none is never passed over in silence.
            EXPECT_FALSE(app->alerts.empty());
        }
        document->CloseDocument();
    }
}

// The header's rectangle places the picture in its frame: its scale against the picture's size
// and its offset from the frame's corner.
TEST_F(VL3PictOpenTest, APictureTakesTheScaleAndPlaceOfItsHeader) {
    TLegacyModuleResources module;
    TPictureModule running(&module.domains);
    ASSERT_TRUE(running.Started());
    StartModules();
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        int64_t scale, left, top;
    } cases[] = {
        {"the frame filled", PictHeader(kVL3PictQuickDraw), 0x10000, 0, 0},
        {"half the size, moved in", PlacedHeader(10, 20, 35, 70), 0x8000, 20 << 16, 10 << 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document = Convert(PictureFile(Joined(c.header, SmallPicture())));
        ASSERT_NE(document, nullptr);
        const std::vector<CObject*> made = Pictures(document);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(Property(made[0], kPropPictTypeTag), int64_t(kVL3PictTypePICT));
        EXPECT_GT(Property(made[0], kPropPictMemorySize), 0);
        EXPECT_EQ(Property(made[0], kPropPictScaleX), c.scale);
        EXPECT_EQ(Property(made[0], kPropPictScaleY), c.scale);
        EXPECT_EQ(Property(made[0], kPropPictLeft), c.left);
        EXPECT_EQ(Property(made[0], kPropPictTop), c.top);
        EXPECT_TRUE(app->alerts.empty());
        document->CloseDocument();
    }
}

// A MacPaint bitmap's data: the prefix (four bytes not read, row bytes, bounds), then rows of
// 16 pixels, alternately black and white columns.
std::vector<uint8_t> MacPaintData(int16_t rows) {
    TVL3Bytes b;
    b.I32(0).I16(2).I16(0).I16(0).I16(rows).I16(16);
    for (int16_t y = 0; y < rows; ++y)
        b.U8(0xAA).U8(0xAA);
    return b.bytes;
}

// A pixel map header (80 bytes) of a pixel map of width x height with its packing.
std::vector<uint8_t> PixelMapHeader(int16_t rowBytes, int16_t width, int16_t height,
                                    int16_t packType, int16_t bits, int16_t mode) {
    std::vector<uint8_t> h(80, 0);
    auto put16 = [&](size_t at, int32_t v) {
        h[at] = static_cast<uint8_t>(v >> 8);
        h[at + 1] = static_cast<uint8_t>(v);
    };
    put16(4, rowBytes);
    put16(10, height);
    put16(12, width);
    put16(16, packType);
    put16(32, bits);
    put16(34, bits >= 16 ? 3 : 1);
    put16(36, bits >= 16 ? 8 : bits);
    put16(66, mode);
    return h;
}

TEST_F(VL3PictOpenTest, BitmapsAndPixelMapsBecomeTIFFPictures) {
    TLegacyModuleResources module;
    // The picture module's readers take the TIFF pictures.
    TPictureModule running(&module.domains);
    ASSERT_TRUE(running.Started());
    StartModules();
    // Two rows of 8 grey pixels packed (a run of white, then a run of black), and two rows of
    // 4 RGB pixels of 32 bits unpacked.
    std::vector<uint8_t> grey = PixelMapHeader(8, 8, 2, 0, 8, 0);
    grey.insert(grey.end(), {2, 0xF9, 0x00, 2, 0xF9, 0xFF});
    std::vector<uint8_t> rgb = PixelMapHeader(int16_t(0x8000 | 16), 4, 2, 1, 32, 2);
    for (int i = 0; i < 8; ++i)
        rgb.insert(rgb.end(), {0, 0xFF, uint8_t(i * 30), 0});
    // The RGB pixel map cropped to its left half (points at 72 dots per inch).
    std::vector<uint8_t> cropped = PictHeader(kVL3PictPixelMap);
    cropped[19] = 2, cropped[21] = 2; // bottom, right
    // A MacPaint bitmap painted in colour 3.
    std::vector<uint8_t> colored = PictHeader(kVL3PictMacPaint);
    colored[65] = 3;
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        bool converted;
    } cases[] = {
        {"a MacPaint bitmap", Joined(PictHeader(kVL3PictMacPaint), MacPaintData(8)), true},
        {"a cropped pixel map", Joined(cropped, rgb), true},
        {"a MacPaint bitmap in a colour", Joined(colored, MacPaintData(8)), true},
        {"a packed grey pixel map", Joined(PictHeader(kVL3PictPixelMap), grey), true},
        {"an RGB pixel map", Joined(PictHeader(kVL3PictPixelMap), rgb), true},
        {"a MacPaint bitmap cut short",
         Cut(Joined(PictHeader(kVL3PictMacPaint), MacPaintData(8)), 78 + 20), false},
        {"a MacPaint bitmap without bounds",
         Joined(PictHeader(kVL3PictMacPaint), std::vector<uint8_t>(40, 0)), false},
        {"a packed row running past its count",
         Joined(PictHeader(kVL3PictPixelMap),
                Joined(PixelMapHeader(8, 8, 1, 0, 8, 0), {6, 0x10, 1, 2})),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document = Convert(PictureFile(c.block));
        ASSERT_NE(document, nullptr) << "a bad picture does not stop the import";
        const std::vector<CObject*> made = Pictures(document);
        if (c.converted) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(Property(made[0], kPropPictTypeTag), int64_t(kVL3PictTypeTIFF));
            EXPECT_GT(Property(made[0], kPropPictMemorySize), 0);
            EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
        } else {
            EXPECT_TRUE(made.empty());
            EXPECT_FALSE(app->alerts.empty()) << "the container is reported";
        }
        document->CloseDocument();
    }
}

TEST_F(VL3PictOpenTest, PixelMapsDecodeToTheirPixels) {
    TLegacyModuleResources module;
    // 32-bit pixels in component planes (one packed row: red, green, blue planes of 2
    // pixels), 16-bit pixels of 5 bits a colour, a 2-bit grey map (index 0 white).
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        std::vector<uint8_t> data;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"planes",
         PixelMapHeader(int16_t(0x8000 | 8), 2, 1, 4, 32, 2),
         {7, 5, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50},
         {0xFF, 0x20, 0x40, 0x10, 0x30, 0x50}},
        {"16-bit",
         PixelMapHeader(int16_t(0x8000 | 4), 2, 1, 1, 16, 2),
         {0x7C, 0x00, 0x00, 0x1F},
         {0xFF, 0, 0, 0, 0, 0xFF}},
        {"grey", PixelMapHeader(1, 4, 1, 0, 2, 0), {0x1B}, {0xFF, 0xAA, 0x55, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVL3PixelMap map;
        ASSERT_TRUE(ReadVL3PixelMap(c.header.data(), 80, &map));
        TVL3Bitmap bitmap;
        ASSERT_TRUE(
            DecodeVL3PixelMap(map, false, c.data.data(), int32_t(c.data.size()), {}, &bitmap));
        EXPECT_EQ(bitmap.rows, c.pixels);
    }
    // Indexed pixels take the table's colours (an index past it is black); without a table
    // they are not converted.
    TVL3PixelMap indexed;
    const std::vector<uint8_t> header = PixelMapHeader(int16_t(0x8000 | 4), 3, 1, 1, 8, 3);
    ReadVL3PixelMap(header.data(), 80, &indexed);
    const uint8_t row[4] = {1, 0, 9, 0};
    const std::vector<TVL3Rgb> table{{255, 255, 255}, {255, 0, 0}};
    TVL3Bitmap bitmap;
    ASSERT_TRUE(DecodeVL3PixelMap(indexed, false, row, 4, table, &bitmap));
    EXPECT_EQ(bitmap.rows, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 0, 0, 0}));
    EXPECT_FALSE(DecodeVL3PixelMap(indexed, false, row, 4, {}, &bitmap)) << "no table";
    // The module's table: white first, black last.
    const std::vector<TVL3Rgb> own =
        ReadVL3Palette(ModuleResource(kResTypeVL3Palette, kVL3PixelMapPalette));
    ASSERT_EQ(own.size(), 256u);
    EXPECT_EQ(own.front().red + own.front().green + own.front().blue, 3 * 255);
    EXPECT_EQ(own.back().red + own.back().green + own.back().blue, 0);
}

TEST_F(VL3PictOpenTest, ABadHeaderIsNotRead) {
    TLegacyModuleResources module;
    StartModules();
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        size_t pictures;
    } cases[] = {
        {"a header of no known size", Joined(PictHeader(kVL3PictQuickDraw, 0, 80), SmallPicture()),
         0},
        {"a header cut short", Cut(PictHeader(kVL3PictQuickDraw), 30), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document = Convert(PictureFile(c.block));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(Pictures(document).size(), c.pictures);
        EXPECT_FALSE(app->alerts.empty()) << "the container is reported";
        document->CloseDocument();
    }
}

TEST(VL3PictHeader, TheFieldsAreReadByLayout) {
    TVL3PictHeader header;
    std::vector<uint8_t> bytes = PictHeader(kVL3PictEPS, -1, 90);
    bytes[78 + 3] = 12; // an embedded unit of 12 bytes
    ASSERT_TRUE(ReadVL3PictHeader(bytes.data(), int32_t(bytes.size()), &header));
    EXPECT_TRUE(header.current);
    EXPECT_EQ(header.kind, kVL3PictEPS);
    EXPECT_EQ(header.listElement, -1);
    EXPECT_EQ(header.embeddedLength, 12);
    EXPECT_EQ(header.width, 100 << 16);
    EXPECT_FALSE(ReadVL3PictHeader(bytes.data(), 60, &header)) << "too few bytes";
    bytes[0] = 0; // the older layout: no kind
    ASSERT_TRUE(ReadVL3PictHeader(bytes.data(), int32_t(bytes.size()), &header));
    EXPECT_EQ(header.kind, 0);
    // A pixel map at 144 dots per inch has its crop rectangle halved into points.
    TVL3PictHeader dense;
    dense.crop[0] = 10, dense.crop[1] = 20, dense.crop[2] = 30, dense.crop[3] = 40;
    dense.resolution[0] = dense.resolution[1] = 144 << 16;
    const TRect crop = VL3PictCrop(dense);
    EXPECT_EQ(crop.left, 10 << 16);
    EXPECT_EQ(crop.top, 5 << 16);
    EXPECT_EQ(crop.right, 20 << 16);
    EXPECT_EQ(crop.bottom, 15 << 16);
    dense.resolution[0] = 0;
    EXPECT_EQ(VL3PictCrop(dense).bottom, 30 << 16) << "no resolution: points as they are";
    for (uint8_t kind = 0; kind <= 8; ++kind) {
        const uint32_t expected[] = {0,       0x1716840, 0x51840,   0x51840, 0x51840,
                                     0x51840, 0x1718040, 0x1717040, 0};
        EXPECT_EQ(VL3PictFormatType(kind), expected[kind]) << int(kind);
    }
}

// A MacPaint bitmap of 100 x 50 pixels: a black ring on white.
std::vector<uint8_t> RingBitmap() {
    TVL3Bytes b;
    b.I32(0).I16(14).I16(0).I16(0).I16(50).I16(100);
    for (int y = 0; y < 50; ++y)
        for (int byte = 0; byte < 14; ++byte) {
            uint8_t bits = 0;
            for (int k = 0; k < 8; ++k) {
                const int x = byte * 8 + k, dx = x - 50, dy = (y - 25) * 2;
                const int d = dx * dx + dy * dy;
                if (x < 100 && d > 30 * 30 && d < 45 * 45) bits |= uint8_t(0x80 >> k);
            }
            b.U8(bits);
        }
    return b.bytes;
}

// With VORLANO_VL3_PICT_FIXTURES naming a folder, the picture files are written there to be
// opened in the program: picture.vl3 fills its frame, placed-picture.vl3 shows the picture at
// half its size, 20 points from the frame's left and 10 from its top, macpaint.vl3 shows a
// MacPaint bitmap of a ring.
TEST(VL3PictFixture, WritesThePictureFiles) {
    const char* folder = std::getenv("VORLANO_VL3_PICT_FIXTURES");
    if (!folder) GTEST_SKIP() << "no fixtures asked for";
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        std::vector<uint8_t> data;
    } files[] = {{"picture.vl3", PictHeader(kVL3PictQuickDraw), SmallPicture()},
                 {"placed-picture.vl3", PlacedHeader(10, 20, 35, 70), SmallPicture()},
                 {"macpaint.vl3", PictHeader(kVL3PictMacPaint), RingBitmap()}};
    for (const auto& f : files) {
        const TVL3FileWriter file = PictureFile(Joined(f.header, f.data));
        std::ofstream out(std::string(folder) + "/" + f.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.Bytes().data()),
                  std::streamsize(file.Bytes().size()));
        EXPECT_TRUE(out.good()) << f.name;
    }
}

} // namespace
