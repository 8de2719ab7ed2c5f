// The PICT reader: found by its class tag, measuring PICT data kept in a document and PICT files
// (whose 512-byte header is never read), and drawing them scaled into the picture's rectangle
// through the drawing focus's PICT shapes.
#include "core/kernel/constructor_list.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/readers/mac_pict_reader.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "graphics/focus/pict_player.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "pictures/pict/pict_drawer.h"
#include "pictures/tests/pict/pict_builder.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace mac_pict_reader_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;

// Fixed carries 16 fraction bits, so one point is 0x10000 and 40 * kPt is 0x280000.
constexpr Fixed kPt = 0x10000;

// A 40 x 20 point picture: a red rectangle over its left half.
Bytes RedLeftHalf() {
    // Rectangles go in as top, left, bottom, right, the QuickDraw order: {0, 0, 20, 40} is 20 high
    // and 40 wide. Opcode 0x31 is paintRect, which fills its rectangle with the colour set before
    // it.
    TPICTBuilder b(true, {0, 0, 20, 40});
    b.Clip(0, 0, 20, 40).Colour(0xFFFF, 0, 0).Op(0x31).Rect(0, 0, 20, 20);
    return b.End();
}

class MacPICTReaderTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/picts.vdoc");
        // The player in force is kept before InstallPICTPlayer replaces the global one; taken
        // afterwards, TearDown would put back the wrong one.
        before = gPICTPlayer;
        InstallPICTPlayer();
    }
    void TearDown() override {
        gPICTPlayer = before;
        // The document goes while the kernel still stands, in the reverse of the order in SetUp.
        doc.reset();
        KernelTest::TearDown();
    }
    // The reader that the PICT type names, as a picture makes it.
    CMacPICTReader* MakeReader() {
        TGenericFunction make = nullptr;
        EXPECT_TRUE(gConstructorList && gConstructorList->FindConstructor(
                                            PictTypeByTag(kPictTypePICT).readerClass, &make));
        // A failed EXPECT lets the helper run on, so a missing constructor has to end it here,
        // before the call through a null pointer.
        if (!make) return nullptr;
        // The list hands out constructors under a generic function type; the pointer must be cast
        // back to its real signature before it is called.
        CObject* made = reinterpret_cast<CObject* (*)(uintptr_t)>(make)(0);
        auto* reader = dynamic_cast<CMacPICTReader*>(made);
        EXPECT_NE(reader, nullptr);
        // An object of another class gives a null cast but still holds a reference, which is
        // dropped here as no caller will see it.
        if (!reader && made) made->Release();
        return reader;
    }
    // A reader bound to a value of the document holding the bytes.
    CMacPICTReader* Reader(const Bytes& bytes) {
        CMacPICTReader* reader = MakeReader();
        if (!reader) return nullptr;
        RItem object;
        object.New(doc->container, 0, 0);
        pict_test::PutValue(object, kPropPictData, PictTypeByTag(kPictTypePICT).bentoName, bytes);
        RItem value;
        EXPECT_TRUE(
            object.SubItem(&value, kPropPictData, PictTypeByTag(kPictTypePICT).bentoName, false));
        // The value is the first argument and a file the second; a reader gets one of them, and
        // the other is null.
        reader->Initialize(&value, nullptr, nullptr, nullptr, 0, 0);
        return reader;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    TPICTPlayer before = nullptr;
};

TEST_F(MacPICTReaderTest, PICTDataAreMeasuredAndDrawnScaledIntoTheRectangle) {
    CMacPICTReader* reader = Reader(RedLeftHalf());
    ASSERT_NE(reader, nullptr);
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    EXPECT_EQ(info.width, 40 * kPt);
    EXPECT_EQ(info.height, 20 * kPt);
    EXPECT_EQ(info.type, kPictTypePICT);
    EXPECT_EQ(info.flags, 0x0101);
    EXPECT_TRUE(reader->CheckSkills(kPictSkillRepresent, nullptr));
    TOffscreenFocus canvas(100, 100, 0xFFFFFFFF);
    // Drawn twice as large, at (10, 10).
    EXPECT_TRUE(reader->Draw(canvas.focus, nullptr, TRect(10 * kPt, 10 * kPt, 90 * kPt, 50 * kPt),
                             nullptr, 0, nullptr, nullptr));
    // The 40 x 20 frame lands on 80 x 40 points, a factor of 2, so the red half from x 0 to 20
    // covers x 10 to 50 and y 10 to 50. (30, 30) lies in it, (70, 30) in the unpainted right half,
    // and the last two points outside the rectangle.
    EXPECT_EQ(canvas.Pixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(canvas.Pixel(70, 30), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(30, 70), 0xFFFFFFFFu);
    reader->Release();
}

TEST_F(MacPICTReaderTest, APICTFilesHeaderIsNeverReadAsPictureData) {
    // A header that would read as a picture of another frame.
    Bytes file(kPICTFileHeaderBytes, 0x7F);
    const Bytes picture = RedLeftHalf();
    file.insert(file.end(), picture.begin(), picture.end());
    const std::string path = folder.path + "/red.pict";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // reader finds the whole file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    TFileSpec spec;
    spec.SetNativePath(path);
    CMacPICTReader* reader = MakeReader();
    ASSERT_NE(reader, nullptr);
    reader->Initialize(nullptr, &spec, nullptr, nullptr, 0, 0);
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    // Parsed from byte 0, the frame would be made of 0x7F7F words and could not measure 40 x 20.
    EXPECT_EQ(info.width, 40 * kPt);
    EXPECT_EQ(info.height, 20 * kPt);
    reader->Release();
}

TEST_F(MacPICTReaderTest, TheFontNamesOfThePicturesTextsAreAnswered) {
    TPICTBuilder b;
    // Opcode 0x0003 is TxFont in the PICT format, and the 16-bit 22 after it is the font number
    // that the text is set in.
    b.Clip(0, 0, 100, 100).Op(0x0003).I16(22).Text(10, 10, "x");
    CMacPICTReader* reader = Reader(b.End());
    ASSERT_NE(reader, nullptr);
    TValue names;
    EXPECT_EQ(reader->GetProperty(kPropPICTFontNames, &names, nullptr, false), 0);
    EXPECT_NE(names.typeId, kTypeEmpty);
    reader->Release();
    CMacPICTReader* plain = Reader(RedLeftHalf());
    ASSERT_NE(plain, nullptr);
    TValue none;
    // A picture without text also answers with status 0; the value left empty is what tells the
    // two cases apart.
    EXPECT_EQ(plain->GetProperty(kPropPICTFontNames, &none, nullptr, false), 0);
    EXPECT_EQ(none.typeId, kTypeEmpty);
    plain->Release();
}

} // namespace mac_pict_reader_test
