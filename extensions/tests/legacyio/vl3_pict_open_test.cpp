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

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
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

// The picture module started with its own resources (and so its readers), for as long as the
// holder lives.
class TPictureModule {
public:
    explicit TPictureModule(TTestDomainList* domains) {
        library =
            dlopen(TestBuildPath("program/Extensions/Picture.vlx").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (library) start = reinterpret_cast<TEntry>(dlsym(library, "__QuibExtInit"));
        if (!start) return;
        start(domains->Add("Picture", TestBuildPath("program/Resources")));
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
    }
    ~TPictureModule() {
        if (start) start(nullptr);
        if (library) dlclose(library);
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
    }
    bool Started() const { return start != nullptr; }

private:
    using TEntry = CDomain* (*)(CDomain*);
    void* library = nullptr;
    TEntry start = nullptr;
};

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

TEST_F(VL3PictOpenTest, ABitmapStaysEmptyAndABadHeaderIsNotRead) {
    TLegacyModuleResources module;
    StartModules();
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        size_t pictures;
    } cases[] = {
        {"a MacPaint bitmap", Joined(PictHeader(kVL3PictMacPaint), std::vector<uint8_t>(40, 0)), 1},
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
    for (uint8_t kind = 0; kind <= 8; ++kind) {
        const uint32_t expected[] = {0,       0x1716840, 0x51840,   0x51840, 0x51840,
                                     0x51840, 0x1718040, 0x1717040, 0};
        EXPECT_EQ(VL3PictFormatType(kind), expected[kind]) << int(kind);
    }
}

// With VORLANO_VL3_PICT_FIXTURES naming a folder, the picture files are written there to be
// opened in the program: picture.vl3 fills its frame, placed-picture.vl3 shows the picture at
// half its size, 20 points from the frame's left and 10 from its top.
TEST(VL3PictFixture, WritesThePictureFiles) {
    const char* folder = std::getenv("VORLANO_VL3_PICT_FIXTURES");
    if (!folder) GTEST_SKIP() << "no fixtures asked for";
    const struct {
        const char* name;
        std::vector<uint8_t> header;
    } files[] = {{"picture.vl3", PictHeader(kVL3PictQuickDraw)},
                 {"placed-picture.vl3", PlacedHeader(10, 20, 35, 70)}};
    for (const auto& f : files) {
        const TVL3FileWriter file = PictureFile(Joined(f.header, SmallPicture()));
        std::ofstream out(std::string(folder) + "/" + f.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.Bytes().data()),
                  std::streamsize(file.Bytes().size()));
        EXPECT_TRUE(out.good()) << f.name;
    }
}

} // namespace
