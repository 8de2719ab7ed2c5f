// JPEG of offscreen pictures: the pixels come back as written (alpha dropped), from the stream's
// position on; refusals and a failing stream are plain errors; the thumbnail's scale; and a
// saved document keeps the thumbnail its maker gives, a failing maker changing nothing.
#include "graphics/writers/jpeg_writer.h"
#include "graphics/tests/writers/test_pixels.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/graphics/image_codec.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"

namespace jpeg_writer_test {

using writer_test::TPixels;

// Reads from the given position to the end and leaves the stream there. The start must not lie
// past the end, as the negative difference would turn into a huge size.
std::vector<uint8_t> Bytes(TStream* stream, int32_t from) {
    std::vector<uint8_t> out(size_t(stream->EoF() - from));
    stream->SetPos(from);
    stream->Read(int32_t(out.size()), out.data());
    return out;
}

// The colour of a decoded pixel as 0xRRGGBB.
uint32_t Rgb(const HostGraphics::TBitmap& bitmap, uint32_t x, uint32_t y) {
    // Row() finds the start of the line, so padding between rows doesn't matter; 3 bytes then lead
    // to each next pixel.
    const uint8_t* p = bitmap.Row(y) + 3 * x; // 24bppRGB keeps B, G, R
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// Compares channel by channel and allows a difference of 12, since JPEG does not keep colours
// exactly. The channels become signed before they are subtracted, because an unsigned difference
// below zero would wrap to a huge value.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
}

using JPEGWriterTest = KernelTest;

TEST_F(JPEGWriterTest, ThePixelsComeBackFromTheStreamsPositionOnWithoutAlpha) {
    // Large blocks of one colour each, so that the codec's rounding stays small.
    const uint32_t colours[] = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF};
    // Four blocks, each 16 wide and 8 high, in the order of the colours above. The pixel at (28,
    // 4) has index 0 * 2 + 1 = 1, the half-transparent green.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.push_back(colours[(y / 8) * 2 + x / 16]);
    TPixels picture(32, 16, pixels);
    TempRef<TTempStream> stream(new TTempStream);
    const char prefix[] = "before";
    // Six bytes without the closing zero. The picture must start after them and leave them in
    // place.
    stream->Write(6, prefix);
    const int32_t written = Sorvex::WriteJPEG(stream.Get(), &picture, Sorvex::kDefaultJPEGQuality);
    // The result counts only the bytes of the picture, not those already in the stream.
    EXPECT_EQ(written, stream->EoF() - 6);
    const std::vector<uint8_t> jpeg = Bytes(stream.Get(), 6);
    ASSERT_GT(jpeg.size(), 4u);
    // Every JPEG stream begins with the bytes FF D8.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    std::unique_ptr<HostGraphics::TBitmap> bitmap;
    ASSERT_EQ(HostGraphics::DecodeJpeg(jpeg.data(), jpeg.size(), &bitmap),
              HostGraphics::TGraphicsStatus::kOk);
    ASSERT_EQ(bitmap->Width(), 32u);
    ASSERT_EQ(bitmap->Height(), 16u);
    // The points read lie inside the blocks, away from the edges where the codec may mix
    // neighbouring colours.
    EXPECT_TRUE(Near(Rgb(*bitmap, 4, 4), 0xFF0000));
    EXPECT_TRUE(Near(Rgb(*bitmap, 28, 4), 0x00FF00))
        << "the half-transparent pixel keeps its colour";
    EXPECT_TRUE(Near(Rgb(*bitmap, 4, 12), 0x0000FF)) << "the transparent pixel keeps its colour";
    EXPECT_TRUE(Near(Rgb(*bitmap, 28, 12), 0xFFFFFF));
}

TEST_F(JPEGWriterTest, RefusalsAndAFailingStreamAreErrors) {
    TPixels picture(40, 40, {0xFF336699, 0xFF996633, 0xFF000000});
    TempRef<TTempStream> stream(new TTempStream);
    EXPECT_ERROR_STATUS(Sorvex::WriteJPEG(nullptr, &picture, 90),
                        Sorvex::kStatusJPEGNothingToWrite);
    EXPECT_ERROR_STATUS(Sorvex::WriteJPEG(stream.Get(), nullptr, 90),
                        Sorvex::kStatusJPEGNothingToWrite);
    // A picture without width has no pixels to encode; the error comes from the codec, not from
    // the check for null arguments.
    TPixels empty(0, 5, {0});
    EXPECT_ERROR_STATUS(Sorvex::WriteJPEG(stream.Get(), &empty, 90),
                        Sorvex::kStatusJPEGCodecFailed);
    // JPEG stores each side in 16 bits, so 65535 is the limit and a width of 70000 can't be
    // written.
    TPixels huge(70000, 1, {0});
    EXPECT_ERROR_STATUS(Sorvex::WriteJPEG(stream.Get(), &huge, 90), Sorvex::kStatusJPEGCodecFailed);
    // None of the refusals above may leave a byte behind in the stream.
    EXPECT_EQ(stream->EoF(), 0);
    // A stream with room for only a part of the picture: its error, not a cut picture.
    std::vector<uint8_t> block(64);
    // 64 bytes are not even enough for the tables at the head of a JPEG, so the stream fails
    // whatever the pixels are.
    TempRef<TPtrStream> small(new TPtrStream(block.data(), int32_t(block.size()), true));
    EXPECT_NE(ErrorStatusOf([&] { Sorvex::WriteJPEG(small.Get(), &picture, 90); }), 0);
    // Qualities outside 0 to 100 are brought into it.
    EXPECT_GT(Sorvex::WriteJPEG(stream.Get(), &picture, 250), 0);
    EXPECT_GT(Sorvex::WriteJPEG(stream.Get(), &picture, -4), 0);
}

TEST(ThumbnailScale, TheSmallerAxisScaleFitsThePreviewIntoSixtyFourPixels) {
    struct {
        // Extents and scales are 16.16 fixed-point. The scale is the smaller of 64 / width and 64
        // / height, rounded down: 128 by 64 gives 0.5, or 0x8000, and 0.64 * 65536 = 41943.04
        // gives 0xA3D7. An axis of 0 is left out, so 32 by 0 gives 2, and with both at 0 the scale
        // is 1.
        int32_t width, height, scale;
    } cases[] = {
        {64 << 16, 64 << 16, 0x10000}, {128 << 16, 64 << 16, 0x8000}, {64 << 16, 256 << 16, 0x4000},
        {32 << 16, 0, 0x20000},        {0, 16 << 16, 0x40000},        {0, 0, 0x10000},
        {100 << 16, 50 << 16, 0xA3D7}, // 0.64
        {3 << 16, 1 << 16, 0x155555},  // 21.33
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.width << " x " << c.height);
        const int32_t scale = Sorvex::ThumbnailScale(c.width, c.height);
        EXPECT_EQ(scale, c.scale);
        // The product needs 64 bits: 256 << 16 times 0x4000 is already 2 to the power of 38.
        // Rounding the scale up instead of down could push a side past the limit.
        for (int32_t extent : {c.width, c.height})
            EXPECT_LE(int64_t{extent} * scale >> 16, int64_t{Sorvex::kThumbnailSide} << 16);
    }
}

// A document in a file of its own, saved with a thumbnail maker installed.
class DocumentThumbnailTest : public KernelTest {
protected:
    static TStream* MakePicture(CMivoDocument*, CObject*) {
        TPixels picture(64, 48, {0xFF2060A0});
        // Held by a plain pointer, since on success its reference passes to the caller.
        auto* stream = new TTempStream;
        try {
            Sorvex::WriteJPEG(stream, &picture, 80);
        } catch (...) {
            // If the writing throws, nobody else knows the stream, so it is released here before
            // the error goes on.
            stream->Release();
            throw;
        }
        ++made;
        return stream;
    }
    static TStream* FailToMake(CMivoDocument*, CObject*) {
        // Counted before the throw, so that a test can tell a maker that failed from one that was
        // never called.
        ++made;
        ThrowError(kStatusBadParameter);
    }
    // Saves a new document, answers its file's thumbnail (empty: none).
    std::vector<uint8_t> SaveWith(CMivoDocument::TThumbnailMaker maker) {
        const std::string path = folder.path + "/thumb.vtst";
        // One test saves several times under the same name, so the file of the save before is
        // removed first.
        std::remove(path.c_str());
        made = 0;
        // Installing a maker answers the one before it, and the scope puts that back however this
        // function ends. Otherwise a thrown error would leave the test's maker in place for later
        // tests.
        struct TMakerScope {
            CMivoDocument::TThumbnailMaker before;
            ~TMakerScope() { CMivoDocument::SetThumbnailMaker(before); }
        } scope{CMivoDocument::SetThumbnailMaker(maker)};
        TempRef<TStream> file;
        file.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "VTst");
        container->OpenNew(file.Get());
        CObject* placeholder = nullptr;
        // The cluster gets the address of the placeholder, and the document is made with the
        // pointer found there. SetClusterHead then puts the real document in its place.
        RClusterItem cluster(container, &placeholder, 0x6D042, 1);
        auto* document = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        // Gives back the reference from new. The document is still used below, so from here on it
        // is the cluster that keeps it alive.
        document->Release();
        container->SetRootItem(cluster.Item().Record());
        gClassList->FlattenCluster(&cluster);
        // Marks the document as changed, so that the save request has something to save.
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        const int32_t status = ErrorStatusOf([&] { document->HandleSave(&save); });
        // Expected for every maker, including the one that throws: its error must not come out of
        // the save.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(document->SavedDocuFormat(), kDocuFormatCurrent) << "saved all the same";
        std::vector<uint8_t> out;
        TempRef<TStream> thumbnail;
        // Without a stored thumbnail the stream is null and the answer stays empty.
        thumbnail.Attach(container->ReadThumbnail());
        if (thumbnail.Get()) out = Bytes(thumbnail.Get(), 0);
        // A reference of its own keeps the document valid while it closes; it is given back right
        // after.
        document->AddRef();
        document->CloseDocument();
        document->Release();
        // Empties the cluster item before the container it belongs to is closed and released.
        cluster = RClusterItem();
        container->Close();
        container->Release();
        return out;
    }
    TestChild::TTempFolder folder;
    // Static because the makers are plain functions without an object; each save sets it back to
    // 0.
    static inline int made = 0;
};

TEST_F(DocumentThumbnailTest, TheMakersPictureIsStoredAndAFailingMakerStopsNothing) {
    // The picture has to come back from the saved file at its full size of 64 by 48, which shows
    // that the maker's whole stream was stored.
    const std::vector<uint8_t> jpeg = SaveWith(&MakePicture);
    EXPECT_EQ(made, 1);
    std::unique_ptr<HostGraphics::TBitmap> bitmap;
    ASSERT_EQ(HostGraphics::DecodeJpeg(jpeg.data(), jpeg.size(), &bitmap),
              HostGraphics::TGraphicsStatus::kOk);
    EXPECT_EQ(bitmap->Width(), 64u);
    EXPECT_EQ(bitmap->Height(), 48u);
    EXPECT_TRUE(SaveWith(&FailToMake).empty());
    // The maker was called once and failed, so the empty thumbnail above is not just a maker that
    // was passed over.
    EXPECT_EQ(made, 1);
    // With no maker installed the document saves as usual, without a thumbnail.
    EXPECT_TRUE(SaveWith(nullptr).empty());
}

} // namespace jpeg_writer_test
