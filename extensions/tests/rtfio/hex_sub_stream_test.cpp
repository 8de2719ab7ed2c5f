// The hex picture stream over hand-written windows: pairs with gaps, rescans, and where the
// data ends.
#include "core/kernel/ptr_stream.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/rtfio/hex_sub_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

class HexSubStreamTest : public KernelTest {
protected:
    // A hex stream over the whole of text (or over [start, start + length)).
    CHexSubStream* Open(const std::string& text, int32_t start = 0, int32_t length = -1) {
        hex.reset();
        bytes = text;
        source = std::make_unique<TPtrStream>(bytes.data(), int32_t(bytes.size()));
        hex.reset(new CHexSubStream(source.get(), false, true, start,
                                    length < 0 ? int32_t(text.size()) : length));
        return hex.get();
    }
    std::string Read(int32_t count, int32_t position) {
        std::string out(size_t(count), '\0');
        out.resize(size_t(hex->BSRead(count, position, out.data())));
        return out;
    }
    void TearDown() override {
        hex.reset();
        source.reset();
        KernelTest::TearDown();
    }
    std::string bytes;
    std::unique_ptr<TPtrStream> source;
    std::unique_ptr<CHexSubStream> hex;
};

TEST_F(HexSubStreamTest, PairsWithGapsDecode) {
    const std::string text = "48 65\r\n6c6C 6f";
    Open(text);
    EXPECT_EQ(Read(16, 0), "Hello");
    EXPECT_EQ(Read(16, 5), "");
    EXPECT_EQ(hex->BSEoF(), int32_t(text.size())); // the end is the window's, in raw bytes
    EXPECT_TRUE(hex->Class()->IsA(kTSubStreamClassTag));
    EXPECT_EQ(hex->Class()->tag, kCHexSubStreamClassTag);
}

TEST_F(HexSubStreamTest, EarlierPositionRescansFromTheWindowStart) {
    const std::string text = "48 65\r\n6c6C 6f";
    Open(text);
    EXPECT_EQ(Read(5, 0), "Hello");
    EXPECT_EQ(Read(16, 2), "llo");
    EXPECT_EQ(Read(2, 1), "el");
    EXPECT_EQ(Read(16, 3), "lo"); // carries on where the last read ended
    EXPECT_EQ(Read(16, 9), "");   // beyond the data
    EXPECT_EQ(Read(0, 0), "");
}

struct TEndCase {
    const char* text;
    const char* bytes; // what the whole window gives
    int32_t laterAt;   // a later read there gives nothing
};

TEST_F(HexSubStreamTest, WhereTheDataEnds) {
    const TEndCase cases[] = {
        {"4865\t6c6c", "He", 2},  // a tab between pairs
        {"4865 zz6c6c", "He", 3}, // not a digit
        {"48656}", "He", 2},      // a lone digit before the group's close
        {"48 6 5", "H", 1},       // a gap inside a pair
        {"f\rFF", "", 0},         // a lone digit before a gap: the pair after it is not data
        {"4865f\r\n6c", "He", 2}, {"", "", 0}, {"  \r\n", "", 0},
    };
    for (const TEndCase& c : cases) {
        SCOPED_TRACE(c.text);
        Open(c.text);
        EXPECT_EQ(Read(64, 0), c.bytes);
        EXPECT_EQ(Read(64, int32_t(std::string(c.bytes).size())), "");
        EXPECT_EQ(Read(64, int32_t(std::string(c.bytes).size())), "") << "read again";
        EXPECT_EQ(Read(64, c.laterAt + 1), "");
    }
}

TEST_F(HexSubStreamTest, WindowInsideTheSourceAndCutAtItsEnd) {
    const std::string text = "{\\pict 4869}tail";
    Open(text, 7, 4);
    EXPECT_EQ(Read(8, 0), "Hi");
    Open(text, 7, 1000); // longer than the source: stops at the brace
    EXPECT_EQ(Read(8, 0), "Hi");
}

// A picture-sized payload read through the stream's own buffered reads, forward and after
// jumping back, gives the bytes the hex encodes.
TEST_F(HexSubStreamTest, BufferedReadsOfALargePayload) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(20000);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, i % 3 ? "%02x" : "%02X", bytes[i]);
        text += pair;
        if (i % 64 == 63) text += "\r\n";
    }
    Open(text);
    std::vector<uint8_t> out(bytes.size() + 10);
    EXPECT_EQ(hex->ReadMax(int32_t(out.size()), out.data()), int32_t(bytes.size()));
    out.resize(bytes.size());
    EXPECT_EQ(out, bytes);
    hex->SetPos(12345);
    uint8_t few[4] = {};
    EXPECT_EQ(hex->ReadMax(4, few), 4);
    EXPECT_EQ(std::vector<uint8_t>(few, few + 4),
              std::vector<uint8_t>(bytes.begin() + 12345, bytes.begin() + 12349));
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each picture group of an RTF file that LibreOffice wrote gives, read through a window from its
// format word to its close, the bytes binascii.unhexlify made of the same digits
// (tests/data/rtfio/make_pictures.py); those are the PNG and JPEG files the document was made
// with, byte for byte.
TEST_F(HexSubStreamTest, LibreOfficePicturesDecodeAsUnhexlifyDoes) {
    const std::string dir = VORLANO_RTFIO_DATA_DIR;
    const std::string rtf = FileBytes(dir + "/pictures.rtf");
    ASSERT_FALSE(rtf.empty());
    const struct {
        const char* word;
        const char* file;
    } pictures[] = {{"\\pngblip", "pictures-1.png"},
                    {"\\wmetafile8", "pictures-2.wmf"},
                    {"\\jpegblip", "pictures-3.jpg"},
                    {"\\wmetafile8", "pictures-4.wmf"}};
    size_t from = 0;
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.file);
        const std::string word = picture.word;
        const size_t at = rtf.find(word, from);
        ASSERT_NE(at, std::string::npos);
        const size_t start = at + word.size() + 1, end = rtf.find('}', start);
        from = end;
        Open(rtf, int32_t(start), int32_t(end - start));
        const std::string expected = FileBytes(dir + "/" + picture.file);
        ASSERT_FALSE(expected.empty());
        std::string decoded(expected.size() + 8, '\0');
        decoded.resize(size_t(hex->ReadMax(int32_t(decoded.size()), decoded.data())));
        EXPECT_EQ(decoded, expected);
    }
    EXPECT_EQ(FileBytes(dir + "/pictures-1.png").substr(1, 3), "PNG");
    EXPECT_EQ(FileBytes(dir + "/pictures-3.jpg").substr(0, 2), "\xFF\xD8");
}

} // namespace
