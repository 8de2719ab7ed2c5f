// The metafile readers: found by their class tags, measuring old and enhanced metafiles kept in
// a document, and drawing them scaled into the picture's rectangle through the drawing focus.
#include "core/kernel/constructor_list.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/readers/wmf_reader.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "graphics/focus/metafile_player.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "pictures/tests/wmf/wmf_builder.h"
#include "pictures/wmf/wmf_drawer.h"
#include "core/tests/child_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace wmf_reader_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;

constexpr Fixed kPt = 0x10000;

class WMFReaderTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/metafiles.vdoc");
        before = gMetaFilePlayer;
        InstallMetafilePlayer();
    }
    void TearDown() override {
        gMetaFilePlayer = before;
        doc.reset();
        KernelTest::TearDown();
    }
    // A reader of the picture type bound to a value of the document holding the bytes.
    CWMFReader* Reader(uint32_t type, const Bytes& bytes) {
        // The reader the picture's type names, as a picture makes it.
        TGenericFunction make = nullptr;
        EXPECT_TRUE(gConstructorList &&
                    gConstructorList->FindConstructor(PictTypeByTag(type).readerClass, &make));
        if (!make) return nullptr;
        CObject* made = reinterpret_cast<CObject* (*)(uintptr_t)>(make)(0);
        auto* reader = dynamic_cast<CWMFReader*>(made);
        EXPECT_NE(reader, nullptr);
        if (!reader) {
            if (made) made->Release();
            return nullptr;
        }
        RItem object;
        object.New(doc->container, 0, 0);
        pict_test::PutValue(object, kPropPictData, PictTypeByTag(type).bentoName, bytes);
        RItem value;
        EXPECT_TRUE(object.SubItem(&value, kPropPictData, PictTypeByTag(type).bentoName, false));
        reader->Initialize(&value, nullptr, nullptr, nullptr, 0, 0);
        return reader;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    TMetaFilePlayer before = nullptr;
};

TEST_F(WMFReaderTest, MetafilesAreMeasuredByTheirKind) {
    TOldMetafile placeable(true);
    placeable.End();
    TEnhancedMetafile enhanced({0, 0, 100, 100}, {0, 0, 2540, 1270});
    enhanced.End();
    const struct {
        uint32_t type;
        Bytes bytes;
        Fixed width, height;
    } cases[] = {{kPictTypeWMF, placeable.bytes, 72 * kPt, 36 * kPt},
                 {kPictTypeEMF, enhanced.bytes, 2540 * 1857, 1270 * 1857}};
    for (const auto& c : cases) {
        CWMFReader* reader = Reader(c.type, c.bytes);
        ASSERT_NE(reader, nullptr);
        TPictDescription info;
        reader->GetInfo(nullptr, &info);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.type, c.type);
        EXPECT_TRUE(reader->CheckSkills(kPictSkillRepresent, nullptr));
        reader->Release();
    }
}

TEST_F(WMFReaderTest, AMetafileIsDrawnScaledIntoThePicturesRectangle) {
    // 200 device units over a frame of 40 points (1411 hundredths of a millimetre): a red
    // rectangle over the left half.
    TEnhancedMetafile m({0, 0, 200, 200}, {0, 0, 1411, 1411});
    m.Record(39, {1, 0, 0x0000FF, 0}).Record(37, {1}).Record(37, {0x80000008});
    m.Record(43, {0, 0, 100, 200}).End();
    CWMFReader* reader = Reader(kPictTypeEMF, m.bytes);
    ASSERT_NE(reader, nullptr);
    TOffscreenFocus canvas(100, 100, 0xFFFFFFFF);
    // Drawn twice as large, at (10, 10).
    EXPECT_TRUE(reader->Draw(canvas.focus, nullptr, TRect(10 * kPt, 10 * kPt, 90 * kPt, 90 * kPt),
                             nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(canvas.Pixel(30, 50), 0xFFFF0000u);
    EXPECT_EQ(canvas.Pixel(70, 50), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(95, 95), 0xFFFFFFFFu);
    reader->Release();
}

} // namespace wmf_reader_test
