// The bitmap reader base with a reader whose rows are given bytes: crop fractions, what Dispose
// keeps, skills, a process without memory, failures while a representation is made; and TIFF
// representations of grey, palette, RGB and CMYK rows converted band by band, checked by the
// outside TIFF tools and read back with Pillow.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/Picture/writers/tiff_writer_stage.h"
#include "extensions/tests/Picture/conv_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bitmap_reader_test {

using namespace conv_fixture;

// Drives a rows reader whose size, pixel type and bytes the tests set directly, so each expected
// result can be worked out from those fields. The first tests bind the reader kept by this
// fixture, ask it for a conversion process and look at the state left behind by success or
// failure. The TIFF tests build their own reader for each table entry, chain the entry's stages in
// front of a TIFF writer and compare the resulting bytes or pixels. A process comes back to the
// caller, who deletes it, while readers, colour maps and exceptions are counted and get Release.
class BitmapReaderTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        reader = new TTestRowsReader;
    }
    void TearDown() override {
        // The pointer is null if SetUp stopped before making the reader. Lifting the limit next
        // keeps a test that ended early from leaving the base teardown and later tests short of
        // memory.
        if (reader) reader->Release();
        SetAllocationLimitForTesting(UINT64_MAX);
        KernelTest::TearDown();
    }
    // Binds the reader to a small item and gives it an 8-bit grey header.
    void Bind(uint16_t width = 4, uint16_t height = 3) {
        // The item gives the reader a source, and that is what makes Dispose keep the header
        // rather than reset it.
        RItem item;
        item.New(4, 0);
        reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
        reader->width = width;
        reader->height = height;
        reader->type = TPixelType{0, 0, 8, 8};
        reader->rowBytes = width;
        // With the defaults this is 4 * 3 = 12 bytes of 0x40. The size_t cast comes before the
        // product, so two large 16-bit sides cannot overflow an int.
        reader->rows.assign(size_t(width) * height, 0x40);
    }
    TTestRowsReader* reader = nullptr;
};

// No crop, the exact whole crop and one reaching past it on all sides must give the same process.
// The result is in fractions from 0 to 0x10000, not in the coordinates passed in.
TEST_F(BitmapReaderTest, AWholeCropGivesWholeFractionsWithoutAskingThePictureSize) {
    Bind();
    const TRect whole(0, 0, 0x7FFF0000, 0x7FFF0000);
    const TRect larger(-10, -10, 0x7FFF8000, 0x7FFF8000);
    // The cast gives the list one element type; a bare nullptr beside TRect pointers would not let
    // the loop deduce it.
    for (const TRect* crop : {static_cast<const TRect*>(nullptr), &whole, &larger}) {
        // Without contents a crop that needed the picture's size would fail.
        TConvProcess* p = reader->CreateConvProcess(nullptr, crop, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Flags(), 0u);
        EXPECT_EQ(p->CropRect(), TRect(0, 0, 0x10000, 0x10000));
        EXPECT_EQ(p->SourceWidth(), 4);
        EXPECT_EQ(p->SourceHeight(), 3);
        delete p;
    }
    // The left edge starts inside the whole area, so this crop cannot take the shortcut and has to
    // ask for the picture's size, which fails here.
    const TRect part(0x10000, 0, 0x7FFF0000, 0x7FFF0000);
    EXPECT_ERROR_STATUS(reader->CreateConvProcess(nullptr, &part, 0), kStatusConvBadRequest);
}

TEST_F(BitmapReaderTest, DisposeKeepsTheHeaderWhileTheSourceIsOpen) {
    Bind(5, 2);
    // Raising the level to evaluated first makes the drop to header level visible after Dispose.
    reader->ReadHeader(kBitmapReadEvaluated);
    ASSERT_EQ(reader->ReadLevel(), kBitmapReadEvaluated);
    reader->Dispose();
    EXPECT_EQ(reader->ReadLevel(), kBitmapReadHeader);
    EXPECT_EQ(reader->Width(), 5);
    EXPECT_EQ(reader->Height(), 2);
    EXPECT_EQ(reader->PixelType(), (TPixelType{0, 0, 8, 8}));
    // Without a source everything goes back to its construction value.
    auto* unbound = new TTestRowsReader;
    unbound->width = 5;
    unbound->height = 2;
    unbound->type = TPixelType{0, 0, 8, 8};
    unbound->ReadHeader(kBitmapReadEvaluated);
    unbound->Dispose();
    EXPECT_EQ(unbound->ReadLevel(), kBitmapReadNothing);
    EXPECT_EQ(unbound->Width(), 0);
    EXPECT_EQ(unbound->Compression(), kBitmapNoCompression);
    EXPECT_TRUE(unbound->PixelType().IsEmpty());
    // TearDown releases only the fixture's reader, so this one is released here.
    unbound->Release();
}

// Screen or represent is enough for a yes, and adding PostScript to screen does not spoil it.
// PostScript alone, no skill at all and the bit 0x08 give a no.
TEST_F(BitmapReaderTest, SkillsAndTheMatchedOption) {
    struct Case {
        uint16_t skills;
        bool answer;
    };
    for (const Case c : {Case{0, false}, Case{kPictSkillPostScript, false}, Case{0x08, false},
                         Case{kPictSkillScreen, true}, Case{kPictSkillRepresent, true},
                         Case{kPictSkillScreen | kPictSkillPostScript, true}})
        EXPECT_EQ(reader->CheckSkills(c.skills, nullptr), c.answer) << c.skills;
    RItem item;
    item.New(4, 0);
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, kBitmapOptionMatched);
    EXPECT_TRUE(reader->IsColorMatched());
    EXPECT_TRUE(reader->IsBitmapReader());
}

TEST_F(BitmapReaderTest, NoMemoryForTheProcessAnswersNull) {
    Bind();
    // The header is brought in before the limit drops, so what runs short afterwards is the making
    // of the process.
    reader->ReadHeader(kBitmapReadHeader);
    SetAllocationLimitForTesting(16);
    TConvProcess* p = reader->CreateConvProcess(nullptr, nullptr, 0);
    // Memory is restored before the check, so that reporting a failure does not itself run under
    // the limit.
    SetAllocationLimitForTesting(UINT64_MAX);
    EXPECT_EQ(p, nullptr);
}

// A failure halfway must leave the notes as they were, the process without stages or stream and
// the output item empty, while the reader's own status still reaches the caller.
TEST_F(BitmapReaderTest, AFailingHeaderRestoresTheNotesDisposesTheProcessAndPassesOn) {
    Bind();
    reader->AddNotes(0x0018);
    TConvProcess* p = reader->CreateConvProcess(nullptr, nullptr, 0);
    ASSERT_NE(p, nullptr);
    p->AddConversion(new TTIFFWriterConvInfo(1, false));
    p->SetDestPixelType(TPixelType{0, 0, 8, 8});
    // Set only after the process exists, so the failure comes from CreateBitmapRep and not from
    // CreateConvProcess.
    reader->failHeader = true;
    RItem out;
    EXPECT_ERROR_STATUS(
        reader->CreateBitmapRep(*p, &out, nullptr, nullptr, nullptr, nullptr, nullptr),
        kStatusPictNoData);
    EXPECT_EQ(reader->Notes(), 0x0018);
    EXPECT_EQ(p->StageCount(), 0);
    EXPECT_EQ(p->DestStream(), nullptr);
    EXPECT_TRUE(out.IsEmpty());
    // The failed call empties the process but does not free it, so the caller still deletes it.
    delete p;
}

// ---- TIFF representations ----

struct TFixture {
    const char* name;
    TPixelType source;
    TPixelType destination;
    // Goes to the TIFF writer stage. The entries with 0 expect larger sample values to look
    // darker, as with the set bit that reads as black in the bilevel entry.
    int16_t photometricHint;
    // When true, MakeTIFF gives the process the map from TestMap.
    bool palette;
    // Adds the conversions that come before the writer; null when the source rows go to it
    // unchanged.
    std::function<void(TConvProcess&)> stages;
    // The RGB a reader of the file sees at (x, y), for fixtures checked by Pillow; empty when not.
    std::function<Bytes(const Bytes& rows, int32_t rowBytes, int x, int y)> rgb;
};

// An odd width leaves the last byte of sub-byte rows partly used: 13 pixels take 2 bytes at 1 bit
// and 7 bytes at 4 bits. The odd height leaves a shorter last band when bands hold two rows.
constexpr uint16_t kWidth = 13;
constexpr uint16_t kHeight = 7;

// Fills the rows with a fixed pattern, so the expected pixels can be computed again without
// keeping the rows. The second term shifts the sequence every 8 bytes: byte 8 is 296 + 11 = 307,
// stored as 51.
Bytes PatternRows(int32_t rowBytes) {
    Bytes rows(size_t(rowBytes) * kHeight);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 37 + (i >> 3) * 11);
    return rows;
}

// Returns a map with one reference that the caller must release.
CCPColorMap* TestMap() {
    auto* map = new CCPColorMap(256);
    map->SetUp(kColorMapRamp);
    // Entries of distinct colours: red follows the index, green its complement, blue a third.
    std::vector<TSetColor> colours(256);
    // Multiplying by 257 spreads a byte over the full 16 bits, 255 becoming 65535, and the high
    // byte is again the original value. Index 100 gives red 100, green 155 and blue 300 % 256 =
    // 44.
    for (int i = 0; i < 256; ++i)
        colours[size_t(i)] = {uint16_t(i * 257), uint16_t((255 - i) * 257),
                              uint16_t((i * 3 % 256) * 257), 0};
    RColorSet set(kColorSpaceRGB, 256, colours.data());
    map->SetUp(kColorMapGivenSet, &set);
    return map;
}

class TIFFRepTest : public BitmapReaderTest {
protected:
    // The TIFF of the fixture's rows under the band budget.
    Bytes MakeTIFF(const TFixture& f, int32_t budget) {
        // Bits are rounded up to whole bytes, so 13 pixels of 4 bits are 52 bits and take 7 bytes.
        const int32_t rowBytes = (kWidth * f.source.bitsPerPixel + 7) / 8;
        RItem item;
        item.New(4, 0);
        auto* r = new TTestRowsReader;
        r->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
        r->width = kWidth;
        r->height = kHeight;
        r->type = f.source;
        r->rowBytes = rowBytes;
        r->rows = PatternRows(rowBytes);
        TConvProcess* p = r->CreateConvProcess(nullptr, nullptr, 0);
        EXPECT_NE(p, nullptr);
        p->SetBandBudget(budget);
        CCPColorMap* map = f.palette ? TestMap() : nullptr;
        if (map) {
            p->SetColorMap(map, nullptr);
            // Drops the reference from TestMap. The process must hold its own from here on, since
            // the map is needed later in CreateBitmapRep.
            map->Release();
        }
        // The entry's conversions go in first and the writer last, because the rows pass through
        // the stages in the order they were added.
        if (f.stages) f.stages(*p);
        p->AddConversion(new TTIFFWriterConvInfo(f.photometricHint, false));
        p->SetDestPixelType(f.destination);
        RItem out;
        uint32_t answer = 0;
        try {
            answer = r->CreateBitmapRep(*p, &out, nullptr, nullptr, nullptr, nullptr, nullptr);
        } catch (CException* e) {
            // The failure is recorded without leaving the function, so the process and reader
            // below are still freed. The answer stays 0, which makes the file type check fail as
            // well.
            ADD_FAILURE() << f.name << " threw";
            e->Release();
        }
        delete p;
        r->Release();
        EXPECT_EQ(answer, kFileTypeTIFF) << f.name;
        Bytes bytes;
        // An empty item gives an empty result, which callers have to check before reading bytes
        // from it.
        if (!out.IsEmpty()) {
            bytes.resize(size_t(out.Size()));
            out.Record()->Read(0, bytes.data(), int32_t(bytes.size()));
        }
        return bytes;
    }
    std::string Write(const Bytes& bytes, const std::string& name) {
        // The process id in the folder name keeps test programs running side by side from
        // overwriting each other's files.
        const auto folder = std::filesystem::temp_directory_path() /
                            ("vorlano_tiff_rep_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a tool opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The same folder is noted once per file. That does no harm, as remove_all on a folder
        // already gone just removes nothing.
        written.push_back(folder);
        return path;
    }
    void TearDown() override {
        for (const auto& f : written)
            std::filesystem::remove_all(f);
        BitmapReaderTest::TearDown();
    }
    std::vector<std::filesystem::path> written;
};

// The order matters: one test picks the 8-bit grey entry by its index 2, so new entries belong
// after it.
std::vector<TFixture> Fixtures() {
    const TPixelType grey8{0, 0, 8, 8};
    const TPixelType rgb8{kPixelColor, 0, 8, 24};
    const TPixelType cmyk8{kPixelColor, 0, 8, 32};
    const TPixelType palette8{kPixelIndexedColor, 0, 8, 8};
    const auto greyRGB = [](const Bytes& rows, int32_t rb, int x, int y) {
        const uint8_t v = rows[size_t(y * rb + x)];
        return Bytes{v, v, v};
    };
    return {
        {"bilevel", TPixelType{0, 0, 1, 1}, TPixelType{0, 0, 1, 1}, 0, false, nullptr,
         [](const Bytes& rows, int32_t rb, int x, int y) {
             // The leftmost pixel is the highest bit. Pixel 9 is in byte 1 at shift 7 - 1 = 6.
             const bool black = (rows[size_t(y * rb + x / 8)] >> (7 - x % 8)) & 1;
             const uint8_t v = black ? 0 : 255;
             return Bytes{v, v, v};
         }},
        {"grey 4 to 8", TPixelType{0, 0, 4, 4}, grey8, 1, false,
         [](TConvProcess& p) {
             p.AddConversion(new TChannelConvInfo(BlowupSingle4ToSingle8, 4, 1));
         },
         [](const Bytes& rows, int32_t rb, int x, int y) {
             const uint8_t b = rows[size_t(y * rb + x / 2)];
             // Even pixels are in the high half of the byte. Multiplying by 17 repeats the 4 bits,
             // so 0xA becomes 170, which is 0xAA, and 15 reaches the full 255.
             const uint8_t v = uint8_t(17 * ((x & 1) ? (b & 15) : (b >> 4)));
             return Bytes{v, v, v};
         }},
        {"grey 8", grey8, grey8, 1, false, nullptr, greyRGB},
        {"palette", palette8, palette8, 1, true, nullptr,
         [](const Bytes& rows, int32_t rb, int x, int y) {
             // Repeats the formula of TestMap in 8 bits; the two must change together.
             const int i = rows[size_t(y * rb + x)];
             return Bytes{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3 % 256)};
         }},
        {"palette to RGB", palette8, rgb8, 1, true,
         [](TConvProcess& p) { p.AddConversion(Color8ToDirectRGB8, 8); },
         [](const Bytes& rows, int32_t rb, int x, int y) {
             const int i = rows[size_t(y * rb + x)];
             return Bytes{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3 % 256)};
         }},
        {"RGB", rgb8, rgb8, 1, false, nullptr,
         [](const Bytes& rows, int32_t rb, int x, int y) {
             const uint8_t* p = rows.data() + y * rb + x * 3;
             return Bytes{p[0], p[1], p[2]};
         }},
        {"RGB to grey densities", rgb8, grey8, 0, false,
         [](TConvProcess& p) { p.AddConversion(DirectRGB8ToGray8, 24); },
         [](const Bytes& rows, int32_t rb, int x, int y) {
             // Densities in a white-is-zero file: the red channel again.
             const uint8_t v = rows[size_t(y * rb + x * 3)];
             return Bytes{v, v, v};
         }},
        {"CMYK", cmyk8, cmyk8, 1, false, nullptr, nullptr},
        {"CMYK to RGB", cmyk8, rgb8, 1, false,
         [](TConvProcess& p) { p.AddConversion(DirectCMYK8ToDirectRGB8, 32); },
         [](const Bytes& rows, int32_t rb, int x, int y) {
             const uint8_t* p = rows.data() + y * rb + x * 4;
             const auto ch = [&](int ink) {
                 // Black is added to each ink and the sum is held at full coverage. Ink 100 with
                 // black 50 gives 255 - 150 = 105, while ink 200 with black 100 passes 255 and
                 // gives 0.
                 return uint8_t(ink + p[3] >= 255 ? 0 : 255 - ink - p[3]);
             };
             return Bytes{ch(p[0]), ch(p[1]), ch(p[2])};
         }},
    };
}

TEST_F(TIFFRepTest, WithoutAContainerTheTIFFIsAMemoryItem) {
    const Bytes tiff = MakeTIFF(Fixtures()[2], 1 << 20);
    // An 8-byte TIFF header and 13 * 7 = 91 grey bytes are the least the file can hold. Stopping
    // here also protects the indexing below from an empty result.
    ASSERT_GE(tiff.size(), 8u + kWidth * kHeight);
    // Either byte order is accepted, with 42 read as a 16-bit number in that order.
    const bool little = tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42;
    EXPECT_TRUE(little || big);
}

// The band budget may change how the work is split but not a single byte of the file.
TEST_F(TIFFRepTest, BandsUnderASmallBudgetGiveTheBytesOfOneBand) {
    for (const TFixture& f : Fixtures()) {
        const Bytes oneBand = MakeTIFF(f, 1 << 20);
        // Without this, two failed runs would both be empty and compare as equal.
        ASSERT_FALSE(oneBand.empty()) << f.name;
        // Two rows a band of the widest row, and one row a band.
        for (int32_t budget : {2 * kWidth * 4, 1})
            EXPECT_EQ(MakeTIFF(f, budget), oneBand) << f.name << " budget " << budget;
    }
}

TEST_F(TIFFRepTest, OutsideToolsReadTheTIFFAndPillowSeesThePixels) {
    const std::string tiffinfo = TestChild::OutsideProgram("/usr/bin/tiffinfo", "tiffinfo");
    const std::string tiff2rgba = TestChild::OutsideProgram("/usr/bin/tiff2rgba", "tiff2rgba");
    const std::string python = TestChild::OutsideProgram("/usr/bin/python3", "python3");
    // Both TIFF tools are required. A missing Python only leaves out the pixel comparison further
    // down.
    if (tiffinfo.empty() || tiff2rgba.empty()) GTEST_SKIP() << "libtiff-tools are not installed";
    int index = 0;
    for (const TFixture& f : Fixtures()) {
        // The budget of 64 is far below a whole picture, so the tools are given files made in
        // several bands. The index keeps the file names apart.
        const std::string path = Write(MakeTIFF(f, 64), "rep" + std::to_string(index++) + ".tif");
        auto run = TestChild::RunOutsideTool({tiffinfo, path});
        EXPECT_EQ(run.exitCode, 0) << f.name << run.output;
        // Leaving off the first letter catches both "Error" and "error", which may be printed even
        // when the exit code is 0.
        EXPECT_EQ(run.output.find("rror"), std::string::npos) << f.name << run.output;
        // The numbers repeat kWidth and kHeight as text and have to follow them if they change.
        EXPECT_NE(run.output.find("Image Width: 13 Image Length: 7"), std::string::npos)
            << f.name << run.output;
        // Unlike tiffinfo, which lists the tags, this tool has to decode the pixels.
        run = TestChild::RunOutsideTool({tiff2rgba, path, path + ".rgba.tif"});
        EXPECT_EQ(run.exitCode, 0) << f.name << run.output;
        if (!f.rgb || python.empty()) continue;
        run = TestChild::RunOutsideTool(
            {python, "-c",
             "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
             "sys.stdout.write(im.tobytes().hex())\n",
             path});
        // The skip ends the whole test at the first entry that needs Pillow, so later entries do
        // not reach the tools either.
        if (run.exitCode != 0 && run.output.find("No module named") != std::string::npos)
            GTEST_SKIP() << "Pillow is not installed";
        ASSERT_EQ(run.exitCode, 0) << f.name << run.output;
        const int32_t rowBytes = (kWidth * f.source.bitsPerPixel + 7) / 8;
        const Bytes rows = PatternRows(rowBytes);
        // Built in the order of Pillow's bytes: row by row, then red, green and blue of each
        // pixel. Two digits a byte make 13 * 7 * 3 * 2 = 546 characters.
        std::string expected;
        char hex[3];
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (uint8_t b : f.rgb(rows, rowBytes, x, y)) {
                    std::snprintf(hex, sizeof hex, "%02x", b);
                    expected += hex;
                }
        EXPECT_EQ(run.output, expected) << f.name;
    }
}

} // namespace bitmap_reader_test
