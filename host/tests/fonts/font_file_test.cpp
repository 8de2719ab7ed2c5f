// Font files: sfnt tables by tag against what fontTools reads, the face's own data in a
// collection, damaged files, and Type 1 fonts as .pfb segments.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/fonts/font_file.h"
#include "host/fonts/sfnt_directory.h"
#include "host/fonts/type1_segments.h"
#include "host/tests/font_test_support.h"

using namespace HostFonts;

namespace {

// The folder constants end in a slash because the tests append a face name and an extension
// straight onto them. The collection is the one file here opened at indexes other than 0.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string kType1Folder = "/usr/share/fonts/type1/urw-base35/";
const std::string kPfbFolder = "/usr/share/fonts/X11/Type1/";

// Reads a big-endian number, the byte order of sfnt files: 5F 0F 3C F5 gives 0x5F0F3CF5. The casts
// come before the shifts because a plain byte is promoted to a signed int, where 0x80 or more
// shifted by 24 would run into the sign bit. Nothing checks the length, so the caller must have
// four bytes at p.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The reverse of Read32: the shifts run 24, 16, 8, 0, so 0x00010000 is stored as 00 01 00 00. It
// overwrites four bytes in place and never grows the buffer.
void Write32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The process id keeps test processes that run at the same time from writing over each other's
// file. Within one process the name stays the same, so successive cases reuse it.
std::string TemporaryFontName() {
    return "/tmp/vorlano-font-facts-" + std::to_string(::getpid());
}

// ----- tables against fontTools -----

struct TTableCase {
    std::string file;
    // The face's number within a collection, counted from 0; a single font has face 0 only.
    uint32_t index;
};

class FontTablesTest : public ::testing::TestWithParam<TTableCase> {};

// Runs once for each file and face below. fontTools supplies the expected tables, so the reader is
// checked against an independent parser rather than against numbers copied into the test.
TEST_P(FontTablesTest, TablesAreTheBytesFontToolsReads) {
    const TTableCase& wanted = GetParam();
    FontTest::TFontFacts facts;
    ASSERT_TRUE(
        FontTest::ReadFontFacts(wanted.file, wanted.index, "A", TemporaryFontName(), &facts))
        << "python3-fonttools is needed (tools/setup installs it)";
    TFontStatus status = TFontStatus::kOk;
    const auto file = TFontFile::Open(wanted.file, wanted.index, &status);
    ASSERT_TRUE(file) << FontStatusText(status);
    // Without this an empty answer from fontTools would let the loop below pass without comparing
    // a single table.
    ASSERT_FALSE(facts.tables.empty());
    for (const auto& [tag, bytes] : facts.tables) {
        TFontBytes table;
        ASSERT_TRUE(file->Table(tag, &table)) << std::hex << tag;
        // Must stop the test on a mismatch: the memcmp that follows reads bytes.size() bytes from
        // both sides and would run past a shorter table.
        ASSERT_EQ(table.size, bytes.size()) << std::hex << tag;
        EXPECT_EQ(std::memcmp(table.data, bytes.data(), bytes.size()), 0) << std::hex << tag;
    }
    // The directory lists exactly those tables; an absent tag answers missing.
    const TFontBytes directory = file->Directory();
    ASSERT_GE(directory.size, kOffsetTableBytes);
    // An offset table is 12 bytes and a table record 16, so a face with 10 tables has a directory
    // of 12 + 160 = 172 bytes. Equality here, together with the loop above, rules out extra
    // entries as well as missing ones.
    EXPECT_EQ(directory.size, kOffsetTableBytes + kTableRecordBytes * facts.tables.size());
    TFontBytes none;
    EXPECT_FALSE(file->Table(FontTag('Z', 'Z', 'Z', 'Z'), &none));
    EXPECT_EQ(none.data, nullptr);

    // The format is the face's own version, 'true' for 00 01 00 00, never the collection's tag.
    uint32_t version = 0;
    for (const auto& line : facts.lines) {
        // fontTools' version is written in hexadecimal, hence base 16. If no line starts with
        // "format", version stays 0 and the comparisons below fail.
        if (line[0] == "format") version = static_cast<uint32_t>(std::stoul(line[1], nullptr, 16));
    }
    // Only the TrueType version number is translated, to the tag 'true'; other versions are
    // expected back unchanged.
    EXPECT_EQ(file->FormatTag(), version == kSfntVersionTrueType ? kTagTrue : version);
    TFontBytes face;
    ASSERT_EQ(file->FaceData(&face), TFontStatus::kOk);
    // The face's data begins at its own offset table, whose first four bytes are the version. For
    // a face in a collection this shows that the pointer has moved past the collection header.
    EXPECT_EQ(Read32(face.data), version);
    EXPECT_EQ(face.data, directory.data);
    // The data runs on to the end of the file, not to the end of the face's last table. Pointers
    // are compared, so the face must be a view into the file's bytes and not a copy.
    EXPECT_EQ(face.data + face.size, file->WholeFile().data + file->WholeFile().size);
}

INSTANTIATE_TEST_SUITE_P(
    Debian, FontTablesTest,
    ::testing::Values(TTableCase{kDejaVu, 0},
                      TTableCase{"/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
                                 0},
                      TTableCase{"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0},
                      TTableCase{kNotoCollection, 0}, TTableCase{kNotoCollection, 3},
                      TTableCase{kNotoCollection, 9}));

// The inner block ends the life of the file handle before the table is read. What is under test is
// that TFontBytes stays readable on its own, so callers may keep a table and drop the file.
TEST(FontFileTest, TablesOutliveTheirFile) {
    TFontStatus status = TFontStatus::kOk;
    TFontBytes head;
    {
        const auto file = TFontFile::Open(kDejaVu, 0, &status);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Table(FontTag('h', 'e', 'a', 'd'), &head));
    }
    // 54 bytes is the fixed length of a head table. Checking it first also makes the four bytes
    // read at offset 12 certain to lie inside the table.
    ASSERT_EQ(head.size, 54u);
    EXPECT_EQ(Read32(head.data + 12), 0x5F0F3CF5u); // the head table's magic number, still mapped
}

// ----- damaged files -----

// A single font and a collection of it, with the collection's table offsets moved along.
std::vector<uint8_t> Probe() {
    return FontTest::ReadFile(FontTest::DataFolder() + "/VorlanoProbe.ttf");
}

// The first `keep` bytes.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    // The vector is taken by value, so the caller's bytes stay whole. A `keep` at or beyond the
    // size leaves the data as it is.
    if (keep < bytes.size()) bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(keep), bytes.end());
    return bytes;
}

// The count is the big-endian 16-bit number at bytes 4 and 5 of the offset table: 03 E8 is 1000.
// `at` is where that offset table starts, and the data must reach at least six bytes beyond it.
uint16_t TableCount(const std::vector<uint8_t>& font, size_t at = 0) {
    return static_cast<uint16_t>(font[at + 4] << 8 | font[at + 5]);
}

std::vector<uint8_t> Collection(const std::vector<uint8_t>& font) {
    // Tag, version, face count and one face offset, four bytes each. The single face therefore
    // starts at byte 16, which is also the value stored as its offset.
    constexpr uint32_t kHeader = 16;
    std::vector<uint8_t> bytes(kHeader + font.size());
    Write32(&bytes[0], kTagCollection);
    Write32(&bytes[4], 0x00010000);
    Write32(&bytes[8], 1);
    Write32(&bytes[12], kHeader);
    std::copy(font.begin(), font.end(), bytes.begin() + kHeader);
    for (uint16_t i = 0; i < TableCount(font); ++i) {
        // A record holds tag, checksum, offset and length, so the offset is 8 bytes in: for the
        // first table at 16 + 12 + 8 = 36. Table offsets count from the start of the file and not
        // of the face, so a table recorded at 300 must now say 316.
        uint8_t* offset = &bytes[kHeader + kOffsetTableBytes + kTableRecordBytes * i + 8];
        Write32(offset, Read32(offset) + kHeader);
    }
    return bytes;
}

struct TDamage {
    const char* what;
    // A plain function pointer, which lambdas without captures convert to and which Probe itself
    // also fits. The bytes are made when the case runs, so the probe file is not read while static
    // data is being set up.
    std::vector<uint8_t> (*make)();
    uint32_t index;
    TFontStatus expected;
};

const TDamage kDamages[] = {
    {"empty", [] { return std::vector<uint8_t>(); }, 0, TFontStatus::kTruncated},
    {"three bytes", [] { return Cut(Probe(), 3); }, 0, TFontStatus::kTruncated},
    {"cut in the offset table", [] { return Cut(Probe(), 11); }, 0, TFontStatus::kTruncated},
    {"cut in the table records",
     [] {
         auto f = Probe();
         // One byte short of the whole directory: with 10 tables that is 12 + 160 - 1 = 171 bytes.
         // The offset table is whole, so the reader has to check the records as well.
         return Cut(f, kOffsetTableBytes + kTableRecordBytes * TableCount(f) - 1);
     },
     0, TFontStatus::kTruncated},
    {"cut in the last table",
     [] {
         auto f = Probe();
         // The directory is whole here and only table data is missing, which is why the expected
         // status differs from that of a cut directory.
         return Cut(f, f.size() - 3);
     },
     0, TFontStatus::kOffsetPastEnd},
    {"offset past the end",
     [] {
         auto f = Probe();
         Write32(&f[kOffsetTableBytes + 8], 0xFFFFFFF0);
         return f;
     },
     0, TFontStatus::kOffsetPastEnd},
    {"length past the end",
     [] {
         auto f = Probe();
         Write32(&f[kOffsetTableBytes + 12], 0x7FFFFFFF);
         return f;
     },
     0, TFontStatus::kOffsetPastEnd},
    {"offset and length wrapping round",
     [] {
         auto f = Probe();
         // In 32 bits 0xFFFFFF00 + 0x200 wraps round to 0x100, a small number that an end-of-file
         // check could accept. The sum has to be made in a wider type or avoided by subtracting.
         Write32(&f[kOffsetTableBytes + 8], 0xFFFFFF00);
         Write32(&f[kOffsetTableBytes + 12], 0x200);
         return f;
     },
     0, TFontStatus::kOffsetPastEnd},
    {"huge table count",
     [] {
         auto f = Probe();
         // 65535 tables would also reach beyond the probe, so the expected status fixes the order
         // of the checks: the limit on the count comes before the comparison with the file's size.
         f[4] = 0xFF;
         f[5] = 0xFF;
         return f;
     },
     0, TFontStatus::kTooManyTables},
    {"table count beyond the data",
     [] {
         auto f = Probe();
         // 0x03E8 is 1000 tables, few enough to pass the limit on the count, but their directory
         // needs 12 + 16000 = 16012 bytes. The case relies on the probe being shorter than that.
         f[4] = 0x03;
         f[5] = 0xE8;
         return f;
     },
     0, TFontStatus::kTruncated},
    {"unknown version",
     [] {
         auto f = Probe();
         Write32(&f[0], 0x12345678);
         return f;
     },
     0, TFontStatus::kUnknownFormat},
    {"second face of a single font", Probe, 1, TFontStatus::kNoSuchFace},
    {"collection index out of range", [] { return Collection(Probe()); }, 1,
     TFontStatus::kNoSuchFace},
    {"collection index far out of range", [] { return Collection(Probe()); }, 0xFFFF,
     TFontStatus::kNoSuchFace},
    {"collection of no faces",
     [] {
         auto c = Collection(Probe());
         Write32(&c[8], 0);
         return c;
     },
     0, TFontStatus::kNoSuchFace},
    {"huge collection count",
     [] {
         auto c = Collection(Probe());
         // Four bytes for each of 0xFFFFFFFF faces no longer fits in 32 bits, so the count has to
         // be refused before it is multiplied.
         Write32(&c[8], 0xFFFFFFFF);
         return c;
     },
     0, TFontStatus::kTooManyTables},
    {"collection count beyond the data",
     [] {
         // 24 bytes hold the 12 bytes before the offsets and three offsets, while four faces need
         // 12 + 16 = 28. Face 0's own offset is present, yet the file is refused: the whole list
         // must fit, not just the entry asked for.
         auto c = Cut(Collection(Probe()), 24);
         Write32(&c[8], 4);
         return c;
     },
     0, TFontStatus::kTruncated},
    {"collection face past the end",
     [] {
         auto c = Collection(Probe());
         Write32(&c[12], 0x00FFFFFF);
         return c;
     },
     0, TFontStatus::kOffsetPastEnd},
    {"collection face of a wrong version",
     [] {
         auto c = Collection(Probe());
         // Offset 0 leads back to the collection's own tag. That is not a face version, so a
         // collection cannot be taken for a face of itself.
         Write32(&c[12], 0);
         return c;
     },
     0, TFontStatus::kUnknownFormat},
    {"collection table past the end",
     [] {
         auto c = Collection(Probe());
         Write32(&c[16 + kOffsetTableBytes + 12], 0x10000);
         return c;
     },
     0, TFontStatus::kOffsetPastEnd},
    {"no font at all",
     [] { return std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}; }, 0,
     TFontStatus::kUnknownFormat},
};

TEST(FontFileTest, DamagedFilesGiveAClearError) {
    ASSERT_GT(Probe().size(), 100u) << "the probe font of the test data is missing";
    // The bytes are exactly as long as each case makes them, so that the address sanitizer
    // reports any read past them.
    for (const TDamage& damage : kDamages) {
        // Starts as kOk, which no case expects, so a failure that leaves the status unset is
        // noticed.
        TFontStatus status = TFontStatus::kOk;
        const auto file = TFontFile::FromBytes(damage.make(), damage.index, &status);
        EXPECT_FALSE(file) << damage.what;
        EXPECT_EQ(status, damage.expected) << damage.what << ": " << FontStatusText(status);
    }
    // The undamaged probe and its collection open.
    for (const auto& bytes : {Probe(), Collection(Probe())}) {
        TFontStatus status = TFontStatus::kOk;
        const auto file = TFontFile::FromBytes(bytes, 0, &status);
        ASSERT_TRUE(file) << FontStatusText(status);
        TFontBytes head;
        EXPECT_TRUE(file->Table(FontTag('h', 'e', 'a', 'd'), &head));
        EXPECT_EQ(file->FormatTag(), kTagTrue);
    }
}

TEST(FontFileTest, FilesThatCannotBeOpened) {
    TFontStatus status = TFontStatus::kOk;
    EXPECT_FALSE(TFontFile::Open("/nonexistent/font.ttf", 0, &status));
    EXPECT_EQ(status, TFontStatus::kCannotOpen);
    // On Linux a folder can be opened for reading, so a successful open alone does not make it a
    // font file.
    EXPECT_FALSE(TFontFile::Open("/usr/share/fonts", 0, &status));
    EXPECT_EQ(status, TFontStatus::kCannotOpen);
    EXPECT_FALSE(TFontFile::Open(kNotoCollection, 10, &status)); // ten faces: 0 to 9
    EXPECT_EQ(status, TFontStatus::kNoSuchFace);
}

// ----- Type 1 fonts -----

struct TSegment {
    uint8_t type;
    std::vector<uint8_t> data;
};

// The segments of well-formed .pfb data ending with the end marker; fails the test otherwise.
std::vector<TSegment> Segments(const uint8_t* data, size_t size) {
    std::vector<TSegment> segments;
    size_t at = 0;
    for (;;) {
        // This function returns a value, so the ASSERT macros cannot be used in it. EXPECT records
        // the failure and the return beside it stops the walk before it reads on.
        EXPECT_LE(at + 2, size);
        if (at + 2 > size) return {};
        EXPECT_EQ(data[at], kPfbMarker);
        if (data[at + 1] == kPfbEnd) {
            EXPECT_EQ(at + 2, size) << "bytes after the end marker";
            return segments;
        }
        EXPECT_LE(at + kPfbHeaderBytes, size);
        // Segment lengths are little-endian, unlike the numbers in sfnt files: 34 12 00 00 is
        // 0x1234, or 4660 bytes. The top byte is cast so that its shift cannot reach a sign bit.
        const uint32_t length = data[at + 2] | data[at + 3] << 8 | data[at + 4] << 16 |
                                static_cast<uint32_t>(data[at + 5]) << 24;
        EXPECT_LE(at + kPfbHeaderBytes + length, size);
        if (at + kPfbHeaderBytes + length > size) return {};
        segments.push_back(
            {data[at + 1], std::vector<uint8_t>(data + at + 6, data + at + 6 + length)});
        at += kPfbHeaderBytes + length;
    }
}

// The .pfa form of .pfb segments: the encrypted section as lines of hexadecimal digits.
std::vector<uint8_t> PfaOf(const std::vector<TSegment>& segments) {
    static const char kDigits[] = "0123456789abcdef";
    std::vector<uint8_t> text;
    for (const TSegment& segment : segments) {
        if (segment.type == kPfbText) {
            text.insert(text.end(), segment.data.begin(), segment.data.end());
            continue;
        }
        for (size_t i = 0; i < segment.data.size(); ++i) {
            text.push_back(kDigits[segment.data[i] >> 4]);
            text.push_back(kDigits[segment.data[i] & 15]);
            // 32 bytes make a line of 64 digits, and the last line is ended even when short: 70
            // bytes give lines of 32, 32 and 6 bytes. The single condition keeps a section of
            // exactly 64 bytes from getting an empty line.
            if (i % 32 == 31 || i + 1 == segment.data.size()) text.push_back('\n');
        }
    }
    return text;
}

// Each name must exist both as .pfb and as .t1, since the test opens the pair and compares them.
const char* const kUrwFaces[] = {"NimbusSans-Regular", "StandardSymbolsPS", "Z003-MediumItalic",
                                 "C059-BdIta"};

TEST(Type1FontTest, UrwFacesComeOutAsWellFormedSegments) {
    for (const char* name : kUrwFaces) {
        TFontStatus status = TFontStatus::kOk;
        const auto pfb = TFontFile::Open(kPfbFolder + name + ".pfb", 0, &status);
        const auto t1 = TFontFile::Open(kType1Folder + name + ".t1", 0, &status);
        ASSERT_TRUE(pfb && t1) << name << ": " << FontStatusText(status);
        EXPECT_EQ(pfb->Kind(), TFontFileKind::kType1);
        EXPECT_EQ(t1->Kind(), TFontFileKind::kType1);
        TFontBytes fromPfb;
        TFontBytes fromT1;
        ASSERT_EQ(pfb->FaceData(&fromPfb), TFontStatus::kOk);
        ASSERT_EQ(t1->FaceData(&fromT1), TFontStatus::kOk);
        // A .pfb is handed out as it stands.
        EXPECT_EQ(fromPfb.data, pfb->WholeFile().data) << name;
        const auto segmentsOfPfb = Segments(fromPfb.data, fromPfb.size);
        const auto segmentsOfT1 = Segments(fromT1.data, fromT1.size);
        // Clear text through "eexec", the encrypted section, and the trailer.
        ASSERT_EQ(segmentsOfT1.size(), 3u) << name;
        EXPECT_EQ(segmentsOfT1[0].type, kPfbText);
        EXPECT_EQ(segmentsOfT1[1].type, kPfbBinary);
        EXPECT_EQ(segmentsOfT1[2].type, kPfbText);
        const std::string text(segmentsOfT1[0].data.begin(), segmentsOfT1[0].data.end());
        // rfind gives the position of the first letter of "eexec" and find_last_not_of that of its
        // last, four further on. The two agree only if nothing but line ends follows the word, so
        // the encrypted bytes start in the next segment.
        EXPECT_EQ(text.rfind("eexec"), text.find_last_not_of("\r\n") - 4) << name;
        const std::string trailer(segmentsOfT1[2].data.begin(), segmentsOfT1[2].data.end());
        // The first character that is neither a zero nor a line end must be the start of
        // "cleartomark", so nothing else stands among the zeros that Type 1 fonts put there.
        EXPECT_EQ(trailer.find_first_not_of("0\r\n"), trailer.find("cleartomark")) << name;
        EXPECT_EQ(std::count(trailer.begin(), trailer.end(), '0'), 512) << name;
        // The same font as Debian's .pfb (encrypted afresh): segments of the same lengths.
        ASSERT_EQ(segmentsOfPfb.size(), 3u) << name;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(segmentsOfPfb[i].type, segmentsOfT1[i].type) << name << ' ' << i;
            EXPECT_EQ(segmentsOfPfb[i].data.size(), segmentsOfT1[i].data.size())
                << name << ' ' << i;
        }

        // The .pfa form of the same segments wraps back into exactly them.
        std::vector<uint8_t> fromPfa;
        const std::vector<uint8_t> pfa = PfaOf(segmentsOfPfb);
        ASSERT_EQ(Type1Form(pfa.data(), pfa.size()), TType1Form::kPfa) << name;
        ASSERT_EQ(MakePfbSegments(pfa.data(), pfa.size(), &fromPfa), TFontStatus::kOk) << name;
        // Equality byte for byte means that the text must be split at the same places and the
        // digits turned back into the same bytes, with the same headers and end marker.
        EXPECT_EQ(fromPfa, std::vector<uint8_t>(fromPfb.data, fromPfb.data + fromPfb.size)) << name;
    }
}

TEST(Type1FontTest, MalformedSegmentsGiveAClearError) {
    const std::vector<uint8_t> font =
        FontTest::ReadFile(kPfbFolder + std::string(kUrwFaces[0]) + ".pfb");
    ASSERT_GT(font.size(), 100u);
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        TFontStatus expected;
    };
    std::vector<TCase> cases;
    // Gives a copy with one byte replaced, so the cases do not build on each other's damage.
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = font;
        bytes[at] = value;
        return bytes;
    };
    // The length of the first segment, little-endian at bytes 2 to 5. Its data follows the 6-byte
    // header, so the second segment's marker is at 6 + first and its type one byte later.
    const uint32_t first =
        font[2] | font[3] << 8 | font[4] << 16 | static_cast<uint32_t>(font[5]) << 24;
    cases.push_back({"second marker missing", changed(6 + first, 0x00), TFontStatus::kBadType1});
    cases.push_back({"segment type 4", changed(6 + first + 1, 4), TFontStatus::kBadType1});
    // Byte 5 is the top byte of the first length, which becomes at least 0x7F000000, about two
    // thousand million bytes.
    cases.push_back({"length past the end", changed(5, 0x7F), TFontStatus::kOffsetPastEnd});
    // Leaves the second header's marker, type and one byte of its length. An unfinished header
    // counts as truncated, while the next case has a whole header whose length reaches past the
    // end.
    cases.push_back({"cut in a header",
                     std::vector<uint8_t>(font.begin(), font.begin() + 6 + first + 3),
                     TFontStatus::kTruncated});
    cases.push_back({"cut in a segment",
                     std::vector<uint8_t>(font.begin(), font.begin() + 6 + first + 100),
                     TFontStatus::kOffsetPastEnd});
    for (const TCase& c : cases) {
        std::vector<uint8_t> out;
        // Each case goes through the converter directly and then through TFontFile, and both must
        // report the same status. A failed conversion must leave nothing half-written in `out`.
        EXPECT_EQ(MakePfbSegments(c.bytes.data(), c.bytes.size(), &out), c.expected) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        TFontStatus status = TFontStatus::kOk;
        EXPECT_FALSE(TFontFile::FromBytes(c.bytes, 0, &status)) << c.what;
        EXPECT_EQ(status, c.expected) << c.what;
    }
    // Segments that stop without the end marker, or run on after it, come out complete and
    // ending with it.
    for (const size_t keep : {font.size() - 2, font.size()}) {
        // The end marker is two bytes, so the shorter length removes just that and leaves the last
        // segment whole.
        std::vector<uint8_t> bytes(font.begin(), font.begin() + static_cast<ptrdiff_t>(keep));
        if (keep == font.size()) bytes.insert(bytes.end(), {'j', 'u', 'n', 'k'});
        TFontStatus status = TFontStatus::kOk;
        const auto file = TFontFile::FromBytes(bytes, 0, &status);
        ASSERT_TRUE(file) << FontStatusText(status);
        TFontBytes data;
        ASSERT_EQ(file->FaceData(&data), TFontStatus::kOk);
        EXPECT_EQ(std::vector<uint8_t>(data.data, data.data + data.size), font);
    }
    // Plain text with "eexec" but nothing encrypted after it, and a .pfa with a bad digit.
    const std::string empty = "%!PS-AdobeFont-1.0: Empty\ncurrentfile eexec\n";
    std::vector<uint8_t> out;
    EXPECT_EQ(MakePfbSegments(reinterpret_cast<const uint8_t*>(empty.data()), empty.size(), &out),
              TFontStatus::kBadType1);
    // Twelve characters, an even number, so only the 'x' can be the reason for the refusal.
    const std::string badDigit = "%!PS-AdobeFont-1.0: Bad\ncurrentfile eexec\nABCDEF0123x5\n";
    EXPECT_EQ(
        MakePfbSegments(reinterpret_cast<const uint8_t*>(badDigit.data()), badDigit.size(), &out),
        TFontStatus::kBadType1);
    // Eleven digits are five bytes and a half; the half must not be dropped or filled up without a
    // word.
    const std::string oddDigits = "%!PS-AdobeFont-1.0: Odd\ncurrentfile eexec\nABCDEF01234\n";
    EXPECT_EQ(
        MakePfbSegments(reinterpret_cast<const uint8_t*>(oddDigits.data()), oddDigits.size(), &out),
        TFontStatus::kBadType1);
    // The PostScript header alone does not make a Type 1 font: with no "eexec" there is no
    // encrypted section to find.
    const std::string noEexec = "%!PS-AdobeFont-1.0: None\n/FontName /None def\n";
    EXPECT_EQ(Type1Form(reinterpret_cast<const uint8_t*>(noEexec.data()), noEexec.size()),
              TType1Form::kNone);
}

} // namespace
