// Opening PNG and JPEG files as pictures: the picture module's translator entries that File >
// Open matches a file against, and the PNG import's conversion into a TIFF that the TIFF reader
// reads, with its errors for requests and data it cannot take.
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/jpeg_reader.h"
#include "extensions/Picture/readers/png_translator.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "extensions/tests/resource_file_bytes.h"
#include "pictures/tests/png/png_memory_writer.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace picture_file_open_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kResTypeTran = 0x5472616E; // 'Tran'
// The picture module's translator resources that open files.
constexpr int16_t kFileTranslatorResources[] = {6514, 6515, 6516, 6519, 6527, 3170};
// What File > Open asks of a translator: a file source, a new document.
constexpr uint16_t kMatchOpenFile = 0x4200;
// The expected values for the classId of registry entries: the JPEG tag has to come first for a
// JPEG file, and the TIFF tag may not turn up in the match of a picture file at all.
constexpr uint32_t kCJPEGReaderClassTag = 0x172E042;
constexpr uint32_t kCCPTIFFReaderClass = 0x1721042;

// SetUp fills a registry of its own from the resource file, Write puts a sample into the temporary
// folder, and OpenersOf runs the match on its path. The conversion test needs none of this and
// goes through TIFFReaderOfPNG.
class PictureFileOpenTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        for (const int16_t id : kFileTranslatorResources) {
            const Bytes bytes = ResourceFileBytes(VORLANO_PICTURE_RESOURCE_FILE, kResTypeTran, id);
            // A fatal failure in SetUp keeps the test body from running, so a missing resource is
            // reported by its id and not as a file that nothing opens.
            ASSERT_FALSE(bytes.empty()) << id;
            registry.AddResourceData(bytes.data(), int32_t(bytes.size()), std::to_string(id));
        }
        // The message after << is built only when the assertion fails, so front() is not called on
        // an empty error list.
        ASSERT_TRUE(registry.LoadErrors().empty()) << registry.LoadErrors().front();
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = folder.path + "/" + name;
        // The stream is a temporary: it is closed at the end of this statement, so the bytes are
        // on disk before the path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The classes of the entries that would open the file, in the order of the match.
    std::vector<uint32_t> OpenersOf(const std::string& path) {
        TFileSpec spec;
        spec.SetNativePath(path);
        TMatchParams params;
        params.flags = kMatchOpenFile;
        params.listMask = 0xFFFF;
        params.SetFile(spec);
        std::vector<uint32_t> classes;
        // No match and a missing list both give an empty result, which the caller reads as
        // "nothing opens the file".
        if (registry.Lookup(&params) < 1 || !params.matchList) return classes;
        for (const int32_t index : *params.matchList)
            if (index > 0) classes.push_back(registry.Header(index).classId);
        return classes;
    }

    TestChild::TTempFolder folder;
    CBaseTranslators registry;
};

Bytes SmallPNG() {
    png_memory::TPicture picture;
    // Width and height differ, so a conversion that swaps them does not pass the size test.
    picture.width = 12;
    picture.height = 5;
    return png_memory::Write(picture);
}

// The start of a JPEG file: the start-of-image marker and a JFIF segment.
const Bytes kJPEGStart = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                          0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9};

TEST_F(PictureFileOpenTest, PNGAndJPEGFilesFindTheirPictureTranslators) {
    struct TCase {
        const char* name;
        Bytes bytes;
        uint32_t opener; // 0: no picture translator opens it
    };
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    // The JPEG sample holds no image data, so these cases test the match only and not the reading
    // of a picture.
    const TCase cases[] = {
        {"photo.png", SmallPNG(), kCPngTranslatorClassTag},
        {"photo.PNG", SmallPNG(), kCPngTranslatorClassTag},
        {"photo.jpg", kJPEGStart, kCJPEGReaderClassTag},
        {"photo.jpeg", kJPEGStart, kCJPEGReaderClassTag},
        // The signature alone is enough for a file whose extension says nothing.
        {"png-without-extension", SmallPNG(), kCPngTranslatorClassTag},
        {"jpeg-without-extension", kJPEGStart, kCJPEGReaderClassTag},
        {"notes.txt", text, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> openers = OpenersOf(Write(c.name, c.bytes));
        // Other entries may still match the text file; only the PNG and JPEG translators must stay
        // out.
        if (c.opener == 0) {
            for (const uint32_t opener : openers) {
                EXPECT_NE(opener, kCPngTranslatorClassTag);
                EXPECT_NE(opener, kCJPEGReaderClassTag);
            }
            continue;
        }
        // Has to hold before front() is used below.
        ASSERT_FALSE(openers.empty());
        EXPECT_EQ(openers.front(), c.opener);
        // PNG import goes through a TIFF, but the file itself must not be offered to the TIFF
        // reader.
        EXPECT_EQ(std::count(openers.begin(), openers.end(), kCCPTIFFReaderClass), 0);
    }
}

// The TIFF that the PNG import makes of the bytes, read by a TIFF reader (one reference).
CCPTIFFReader* TIFFReaderOfPNG(const Bytes& png) {
    TempRef<TBufferStream> source(new TBufferStream(int32_t(png.size()), false));
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    if (!png.empty()) std::memcpy(source->Buffer(nullptr), png.data(), png.size());
    TempRef<TStream> tiff;
    tiff.Attach(CPngTranslator::ConvertToTIFF(nullptr, source.Get()));
    Bytes bytes(size_t(tiff->EoF()));
    // The stream may stand anywhere after the conversion, so it is rewound before the whole length
    // is read.
    tiff->SetPos(0);
    tiff->Read(int32_t(bytes.size()), bytes.data());
    auto* reader = new CCPTIFFReader;
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    return reader;
}

TEST_F(PictureFileOpenTest, APNGBecomesATIFFOfItsSize) {
    TempRef<CCPTIFFReader> reader(TIFFReaderOfPNG(SmallPNG()));
    TTempPictReader access(reader->AcquireAccess());
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    EXPECT_EQ(reader->Width(), 12);
    EXPECT_EQ(reader->Height(), 5);
}

TEST_F(PictureFileOpenTest, DataThatAreNoPNGAndRequestsWithoutASourceAreRefused) {
    Bytes damaged = SmallPNG();
    // Half the file still starts with the full eight-byte PNG signature, so the refusal has to
    // come from the missing data and not from the signature check.
    damaged.resize(damaged.size() / 2);
    for (const Bytes& bytes : {Bytes{}, Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'}, damaged}) {
        try {
            TempRef<CCPTIFFReader> reader(TIFFReaderOfPNG(bytes));
            // Reached only if nothing was thrown. It does not end the test, so the other inputs
            // still run.
            ADD_FAILURE() << "converted " << bytes.size() << " bytes";
        } catch (CException* e) {
            // The exception is caught by pointer, and whoever catches it has to release it.
            e->Release();
        }
    }
    TempRef<CPngTranslator> translator(new CPngTranslator);
    TValue result;
    // With no source flag the request is refused as such. The next call names a file source but
    // passes no file, which gives a different status.
    EXPECT_ERROR_STATUS(translator->Translate(nullptr, 0, 0, nullptr, nullptr, nullptr, 0, &result),
                        kStatusPictBadRequest);
    EXPECT_ERROR_STATUS(
        translator->Translate(nullptr, kMatchSourceFile, 0, nullptr, nullptr, nullptr, 0, &result),
        kStatusPictNoTarget);
    TFileSpec missing;
    missing.SetNativePath(folder.path + "/missing.png");
    // Any exception will do here: the flag records that one came, not which status it carried.
    bool refused = false;
    try {
        translator->Translate(nullptr, kMatchSourceFile, 0, &missing, nullptr, nullptr, 0, &result);
    } catch (CException* e) {
        refused = true;
        e->Release();
    }
    EXPECT_TRUE(refused) << "a missing file";
    // The transfer source without a transfer object gives the same status as the file source
    // without a file.
    EXPECT_ERROR_STATUS(translator->Translate(nullptr, kMatchSourceTransfer, 0, nullptr, nullptr,
                                              nullptr, 0, &result),
                        kStatusPictNoTarget);
}

} // namespace picture_file_open_test
