// The font data of typefaces: sfnt tables through the table access (over fonts compiled by ttx
// and over DejaVu), .pfb files read back as .pfa text (compared with t1utils), and the input
// filters of MiniPS over that text.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/minips_filters.h"
#include "extensions/TPX/minips_interpreter.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "host/fonts/font_file.h"
#include "host/tests/font_test_support.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace TPX;

namespace {

// Fonts of the system, not of the source tree. Tests that need one look for the file first and
// skip, or leave out that step, when it is absent.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Looks in three fixed folders and does not consult PATH, so a tool installed elsewhere counts as
// absent and its test is skipped.
bool HasProgram(const char* name) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((std::string(folder) + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Copies exactly the stated length, without the zero padding behind it, so results compare
// directly with expected contents. The table must not be null; tests assert that before calling.
std::vector<uint8_t> Bytes(ITTTableData* table) {
    int32_t length = -1;
    const uint8_t* data = table->GetData(&length);
    return std::vector<uint8_t>(data, data + length);
}

// Big-endian, as sfnt files store numbers. Bits above the low 16 are dropped by the casts.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// An sfnt of the version and tables (tag in file order to bytes), each table padded to 4 bytes;
// `claimedTables` above 0 writes that count in place of the real one.
std::vector<uint8_t> MakeSfnt(uint32_t version,
                              const std::vector<std::pair<std::string, std::string>>& tables,
                              uint32_t claimedTables = 0) {
    std::vector<uint8_t> out;
    Put32(out, version);
    Put16(out, claimedTables ? claimedTables : uint32_t(tables.size()));
    // searchRange, entrySelector and rangeShift stay 0, so these tests also rely on the access not
    // checking them.
    Put16(out, 0), Put16(out, 0), Put16(out, 0);
    // Table data starts after the 12-byte offset table and one 16-byte record per real table. A
    // raised claimedTables does not move it: the directory then claims records where table data or
    // the end of the file lies.
    size_t offset = 12 + 16 * tables.size();
    std::string data;
    for (const auto& [tag, bytes] : tables) {
        // The tag must have exactly four characters, because it goes in as it is and any other
        // length would shift the rest of the record.
        out.insert(out.end(), tag.begin(), tag.end());
        // The checksum field is 0 for each table, so fonts built here load only while checksums
        // are not verified.
        Put32(out, 0);
        Put32(out, uint32_t(offset + data.size()));
        // The record holds the real length. Padding added below moves later offsets but is not
        // counted here.
        Put32(out, uint32_t(bytes.size()));
        data += bytes;
        while (data.size() % 4)
            data += char(0xEE); // not zeros: the padding must be the access's
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Written big-endian by Put32, so 0x4F54544F lands in the file as the letters OTTO. TableTag uses
// the opposite byte order, so the two kinds of number must not be mixed.
constexpr uint32_t kVersionTrueType = 0x00010000;
constexpr uint32_t kVersionOtto = 0x4F54544F;

// The tables of a font file as fontTools reads them (its raw reader), by tag.
std::map<std::string, std::vector<uint8_t>> PythonTables(const std::string& font,
                                                         const std::string& folder) {
    // An empty map means that the facts could not be read; the caller takes that as a reason to
    // skip rather than to fail.
    FontTest::TFontFacts facts;
    std::map<std::string, std::vector<uint8_t>> out;
    if (!FontTest::ReadFontFacts(font, 0, "A", folder, &facts)) return out;
    for (const auto& [tag, bytes] : facts.tables) {
        // These tag numbers carry the first letter in the highest byte, so the name is unpacked
        // from the top down.
        const std::string name{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
        out[name] = bytes;
    }
    return out;
}

// Opens face 0 and raises the access's error status when the file cannot be opened. Callers pass
// the result to Attach.
XWinTTTableAccess* Open(const std::string& path) {
    return OpenTableAccess(path, 0);
}

// The tag needs four characters; the fifth element is the terminating NUL that a literal such as
// "head" would also have.
ITTTableData* TableOf(ITTTableDataAccess* access, const std::string& tag) {
    return access->GetTable(TableTag({tag[0], tag[1], tag[2], tag[3], 0}));
}

// The table tags of a directory read through the access, in file order.
std::vector<std::string> DirectoryTags(ITTTableDataAccess* access) {
    TempRef<ITTTableData> directory;
    directory.Attach(access->GetTableDirectory());
    std::vector<std::string> tags;
    if (!directory) return tags;
    const std::vector<uint8_t> d = Bytes(directory.Get());
    // The table count is the big-endian number in bytes 4 and 5 of the offset table. Records
    // follow from byte 12, 16 bytes each with the tag first, so the tag of record 1 is at bytes 28
    // to 31.
    const size_t count = size_t(d[4] << 8 | d[5]);
    for (size_t i = 0; i < count; ++i)
        tags.emplace_back(d.begin() + 12 + 16 * i, d.begin() + 16 + 16 * i);
    return tags;
}

class TypefaceFontDataTest : public KernelTest {};

// ---- table access ----

TEST_F(TypefaceFontDataTest, FormatTagOfTrueTypeAndCffFontsIsReadOnce) {
    // The version number 0x00010000 has no readable letters, yet the access reports it as the tag
    // "true"; OTTO is reported as stored. The read counter shows that the second answer comes from
    // memory.
    const struct {
        uint32_t version;
        const char* tag;
    } cases[] = {{kVersionTrueType, "true"}, {kVersionOtto, "OTTO"}};
    for (const auto& c : cases) {
        TempRef<XWinTTTableAccess> access;
        access.Attach(
            TableAccessFromBytes(MakeSfnt(c.version, {{"head", std::string(54, 'h')}}), 0));
        EXPECT_EQ(access->GetFontFormat(), TableTag({c.tag[0], c.tag[1], c.tag[2], c.tag[3], 0}));
        EXPECT_EQ(access->ReadCount(), 1);
        EXPECT_EQ(access->GetFontFormat(), TableTag({c.tag[0], c.tag[1], c.tag[2], c.tag[3], 0}));
        EXPECT_EQ(access->ReadCount(), 1) << "asked twice, read once";
    }
    // In the form GetFontData takes: the bytes in memory spell the tag.
    EXPECT_EQ(TableTag("true"), 0x65757274u);
    // The first letter sits in the lowest byte: O is 0x4F, S is 0x53, the slash is 0x2F and 2 is
    // 0x32, which gives 0x322F534F on reading them from last to first.
    EXPECT_EQ(TableTag("OS/2"), 0x322F534Fu);
}

TEST_F(TypefaceFontDataTest, ShortTablesArePaddedAndMissingOnesAreNull) {
    TempRef<XWinTTTableAccess> access;
    access.Attach(TableAccessFromBytes(
        MakeSfnt(kVersionTrueType, {{"five", "\x01\x02\x03\x04\x05"}, {"none", ""}}), 0));
    TempRef<ITTTableData> five;
    five.Attach(TableOf(access.Get(), "five"));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->GetTag(), TableTag("five"));
    int32_t length = 0;
    const uint8_t* data = five->GetData(&length);
    EXPECT_EQ(length, 5);
    // Reading 8 bytes of a 5-byte table is allowed because the access rounds its buffer up to a
    // multiple of 4. MakeSfnt filled the gap in the file with 0xEE, so zeros here cannot have been
    // copied from it.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    // The length pointer is optional, and a repeated call returns the same address, so callers may
    // keep the pointer while they hold the table.
    EXPECT_EQ(five->GetData(nullptr), data);
    // A table object answers only its own interfaces and outlives the access.
    EXPECT_EQ(five->AcquireInterface(IID_ITTTableDataAccess), nullptr);
    TempRef<IVLUnknown> same;
    same.Attach(five->AcquireInterface(IID_ITTTableData));
    EXPECT_EQ(same.Get(), static_cast<IVLUnknown*>(five.Get()));
    same.Clear();
    EXPECT_EQ(TableOf(access.Get(), "gone"), nullptr);
    const uint32_t both[] = {TableTag("five"), TableTag("none")};
    const uint32_t fiveOnly[] = {TableTag("five")};
    const uint32_t missing[] = {TableTag("five"), TableTag("gone")};
    EXPECT_FALSE(access->HasTables(both, 2)) << "a table of length 0 is no table";
    EXPECT_TRUE(access->HasTables(fiveOnly, 1));
    EXPECT_FALSE(access->HasTables(missing, 2));
    // An empty list asks for nothing and is therefore satisfied, even with a null pointer.
    EXPECT_TRUE(access->HasTables(nullptr, 0));
    EXPECT_EQ(access->AcquireInterface(IID_ITTTableData), nullptr);
    access.Clear();
    EXPECT_EQ(five->GetData(nullptr)[4], 5);
}

TEST_F(TypefaceFontDataTest, ADirectoryClaimingMoreTablesThanItHoldsIsMalformed) {
    // The font has 12 + 16 + 4 = 32 bytes, while five records alone would need 12 + 80 = 92.
    const std::vector<uint8_t> font = MakeSfnt(kVersionTrueType, {{"head", "1234"}}, 5);
    EXPECT_ERROR_STATUS(TableAccessFromBytes(font, 0), 0x8313A018);
    // Shorter than an offset table, or not a font at all.
    EXPECT_ERROR_STATUS(TableAccessFromBytes({0, 1, 0, 0, 0}, 0), 0x8313A018);
    // Long enough for an offset table, but the version reads 0x78787878 and the count 0x7878, and
    // that many records could not fit in 64 bytes.
    EXPECT_ERROR_STATUS(TableAccessFromBytes(std::vector<uint8_t>(64, 'x'), 0), 0x8313A018);
    // A file that is not there is a typeface that went away.
    EXPECT_ERROR_STATUS(OpenTableAccess("/nonexistent/font.ttf", 0), 0x8313A0A8);
}

TEST_F(TypefaceFontDataTest, TheDirectoryIsTheOffsetTableAndRecordsAsStored) {
    const std::vector<uint8_t> font =
        MakeSfnt(kVersionOtto, {{"CFF ", "cff"}, {"cmap", "cmap"}, {"head", "head"}});
    TempRef<XWinTTTableAccess> access;
    access.Attach(TableAccessFromBytes(font, 0));
    TempRef<ITTTableData> directory;
    directory.Attach(access->GetTableDirectory());
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->GetTag(), 0u);
    // 48 is three records of 16 bytes, so the comparison also covers the checksum and offset
    // fields, not only the tags.
    EXPECT_EQ(Bytes(directory.Get()), std::vector<uint8_t>(font.begin(), font.begin() + 12 + 48));
    EXPECT_EQ(DirectoryTags(access.Get()), (std::vector<std::string>{"CFF ", "cmap", "head"}));
}

TEST_F(TypefaceFontDataTest, TablesOfAFontCompiledByTtxAreWhatTtxWritesBack) {
    if (!HasProgram("ttx")) GTEST_SKIP() << "fonttools (ttx) is not installed";
    TestChild::TTempFolder folder;
    const std::string font = folder.path + "/probe.ttf";
    std::string out;
    ASSERT_TRUE(FontTest::RunProgram(
        {"ttx", "-q", "-o", font, TestSourcePath("extensions/tests/TPX/data/probe_tables.ttx")},
        &out));
    // Every table into a file of its own, and the font compiled again from those files.
    std::filesystem::create_directory(folder.path + "/split");
    ASSERT_TRUE(
        FontTest::RunProgram({"ttx", "-q", "-s", "-o", folder.path + "/split/p.ttx", font}, &out));
    const std::string again = folder.path + "/again.ttf";
    // The main file written by the split run refers to the per-table files beside it, so compiling
    // it takes in each of them.
    ASSERT_TRUE(
        FontTest::RunProgram({"ttx", "-q", "-o", again, folder.path + "/split/p.ttx"}, &out));
    TempRef<XWinTTTableAccess> access;
    access.Attach(Open(font));
    TempRef<XWinTTTableAccess> written;
    written.Attach(Open(again));
    EXPECT_EQ(access->GetFontFormat(), TableTag("true"));
    const std::vector<std::string> tags = DirectoryTags(access.Get());
    // The number is that of the tables in the compiled probe font; adding or removing a table in
    // the .ttx source means changing it here.
    ASSERT_EQ(tags.size(), 12u);
    EXPECT_EQ(DirectoryTags(written.Get()), tags);
    for (const std::string& tag : tags) {
        TempRef<ITTTableData> table, back;
        table.Attach(TableOf(access.Get(), tag));
        back.Attach(TableOf(written.Get(), tag));
        ASSERT_TRUE(table && back) << tag;
        std::vector<uint8_t> mine = Bytes(table.Get()), theirs = Bytes(back.Get());
        if (tag == "head") {
            // ttx sets the modification time, and with it the checksum, anew.
            ASSERT_EQ(mine.size(), 54u);
            ASSERT_EQ(theirs.size(), 54u);
            // In head, bytes 8 to 11 are checkSumAdjustment and 28 to 35 the modification time.
            // Both sides are zeroed there so that the remaining bytes can be compared exactly.
            for (size_t at : {8, 9, 10, 11, 28, 29, 30, 31, 32, 33, 34, 35})
                mine[at] = theirs[at] = 0;
        }
        EXPECT_EQ(mine, theirs) << tag;
    }
    TempRef<ITTTableData> five;
    five.Attach(TableOf(access.Get(), "ZFIV"));
    ASSERT_TRUE(five);
    EXPECT_EQ(Bytes(five.Get()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Index 5 is the first byte past the table's five, the start of the padding.
    EXPECT_EQ(five->GetData(nullptr)[5], 0);
    const uint32_t zero[] = {TableTag("head"), TableTag("ZERO")};
    EXPECT_FALSE(access->HasTables(zero, 2));
    EXPECT_EQ(TableOf(access.Get(), "GSUB"), nullptr);
}

TEST_F(TypefaceFontDataTest, DejaVuTablesAreTheBytesFontToolsReads) {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TestChild::TTempFolder folder;
    const auto expected = PythonTables(kDejaVuSans, folder.path + "/facts");
    if (expected.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
    TempRef<XWinTTTableAccess> access;
    access.Attach(Open(kDejaVuSans));
    EXPECT_EQ(access->GetFontFormat(), TableTag("true"));
    const std::vector<std::string> tags = DirectoryTags(access.Get());
    // Equal counts catch surplus directory entries, which the loop over the expected tags would
    // not notice.
    EXPECT_EQ(tags.size(), expected.size());
    for (const auto& [tag, bytes] : expected) {
        TempRef<ITTTableData> table;
        table.Attach(TableOf(access.Get(), tag));
        ASSERT_TRUE(table) << tag;
        EXPECT_EQ(Bytes(table.Get()), bytes) << tag;
        // Padding exists only behind a length that is not a multiple of 4; for other lengths,
        // index size() would lie past what is promised.
        if (bytes.size() % 4) {
            EXPECT_EQ(table->GetData(nullptr)[bytes.size()], 0) << tag;
        }
    }
    const uint32_t handler[] = {TableTag("cmap"), TableTag("glyf"), TableTag("head"),
                                TableTag("hhea"), TableTag("hmtx"), TableTag("loca"),
                                TableTag("maxp"), TableTag("name"), TableTag("post")};
    EXPECT_TRUE(access->HasTables(handler, 9));
}

TEST_F(TypefaceFontDataTest, ACollectionFaceStartsAtItsOwnOffsetTable) {
    // Two faces: the second has one table of its own.
    std::vector<uint8_t> first = MakeSfnt(kVersionTrueType, {{"aaaa", "1111"}});
    std::vector<uint8_t> second = MakeSfnt(kVersionOtto, {{"bbbb", "22"}});
    std::vector<uint8_t> file;
    // The header of a collection: the tag ttcf, version 1.0 and the number of faces. These 12
    // bytes and two 4-byte face offsets put the first face at 20.
    Put32(file, 0x74746366), Put32(file, 0x00010000), Put32(file, 2);
    // The first face takes 12 + 16 + 4 = 32 bytes, so the second starts at 52.
    const uint32_t firstAt = 20, secondAt = firstAt + uint32_t(first.size());
    Put32(file, firstAt), Put32(file, secondAt);
    // Table offsets count from the start of the file.
    auto shift = [](std::vector<uint8_t>& face, uint32_t by) {
        // Bytes 20 to 23 are the offset in the first record: 12 for the offset table, then 4 of
        // tag and 4 of checksum. It is 28 in both faces and becomes 48 and 80. Only this one
        // record is moved, so a face with more tables would need a loop.
        const uint32_t at = uint32_t(face[20] << 24 | face[21] << 16 | face[22] << 8 | face[23]);
        const uint32_t moved = at + by;
        face[20] = uint8_t(moved >> 24), face[21] = uint8_t(moved >> 16);
        face[22] = uint8_t(moved >> 8), face[23] = uint8_t(moved);
    };
    shift(first, firstAt);
    shift(second, secondAt);
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
    TempRef<XWinTTTableAccess> access;
    access.Attach(TableAccessFromBytes(file, 1));
    EXPECT_EQ(access->GetFontFormat(), TableTag("OTTO"));
    EXPECT_EQ(DirectoryTags(access.Get()), std::vector<std::string>{"bbbb"});
    TempRef<ITTTableData> b;
    b.Attach(TableOf(access.Get(), "bbbb"));
    ASSERT_TRUE(b);
    EXPECT_EQ(Bytes(b.Get()), (std::vector<uint8_t>{'2', '2'}));
    // The tables of the other face stay hidden although they are in the same file.
    EXPECT_EQ(TableOf(access.Get(), "aaaa"), nullptr);
    // Face indices count from 0, so 2 is one past the last face and gets the same status as a
    // malformed font.
    EXPECT_ERROR_STATUS(TableAccessFromBytes(file, 2), 0x8313A018);
}

// ---- .pfb as .pfa ----

std::string Segment(uint8_t type, const std::string& bytes) {
    // A .pfb segment header has six bytes: the marker 0x80, the type (1 for text, 2 for binary)
    // and the length, lowest byte first, unlike the numbers of an sfnt.
    std::string out{char(0x80), char(type)};
    const uint32_t n = uint32_t(bytes.size());
    out += {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    return out + bytes;
}
// Type 3 ends the font and has no length, so this header is two bytes long.
const std::string kEndMarker{char(0x80), char(3)};

// Capital digits, as the stream writes them; lower-case ones would make the exact comparisons
// fail.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes)
        out += {digits[b >> 4], digits[b & 15]};
    return out;
}

// The stream's text, read `step` bytes at a time through BSRead; the error code into *status
// (0 without one), what was read before it kept.
std::string ReadAll(CpfbStream* stream, int32_t step, int32_t* status = nullptr) {
    std::string out;
    // One byte more than a read can fill, so the buffer stays NUL-terminated and can be appended
    // as a C string after a failed read.
    std::vector<char> buffer(size_t(step) + 1, '\0');
    if (status) *status = 0;
    for (;;) {
        int32_t n = 0;
        // Cleared before each read. A failing read returns no count, so the first NUL is the only
        // sign of how much it delivered, and leftovers of the previous read would be taken for new
        // text.
        std::fill(buffer.begin(), buffer.end(), '\0');
        try {
            n = stream->BSRead(step, 0, buffer.data());
        } catch (CException* e) {
            // Only an error exception has a code to store. An exception of another class also ends
            // the loop, but leaves the status at 0.
            if (status && e->IsA(kCErrorExceptionClassTag))
                *status = static_cast<CErrorException*>(e)->ErrorCode();
            // Kernel exceptions are thrown as pointers, and the handler gives up the reference it
            // received.
            e->Release();
            // What the failed read delivered before its error (texts without NUL here).
            out += buffer.data();
            break;
        }
        out.append(buffer.data(), size_t(n));
        // A short read marks the end. When the text length is a multiple of the step, one more
        // read returning 0 is needed: six characters at step 3 come as 3, 3 and 0.
        if (n < step) break;
    }
    return out;
}

TEST_F(TypefaceFontDataTest, BinarySegmentsBecomeLinesOf160HexDigits) {
    std::string binary;
    for (int i = 0; i < 100; ++i)
        binary += char(i * 37 + 11);
    const std::string pfb = Segment(1, "%!FontType1\r\neexec\r") + Segment(2, binary) +
                            Segment(1, "0000\ncleartomark\n") + kEndMarker;
    // The 100 binary bytes give 200 digits: a full line of 160 for the first 80 bytes, then 40
    // more. The newline before "0000" is added by the stream when the text segment follows an
    // unfinished line.
    const std::string expected = "%!FontType1\r\neexec\r" + Hex(binary.substr(0, 80)) + "\n" +
                                 Hex(binary.substr(80)) + "\n0000\ncleartomark\n";
    ASSERT_EQ(Hex(binary.substr(0, 80)).size(), 160u);
    // Small steps split the two digits of a byte between reads, and 160 and 161 end just before
    // and just after the first newline within the hex digits, so position and column must survive
    // from call to call.
    for (int32_t step : {1, 2, 3, 7, 160, 161, 4096}) {
        TempRef<CpfbStream> stream;
        stream.Attach(new CpfbStream(reinterpret_cast<const uint8_t*>(pfb.data()), pfb.size()));
        int32_t status = -1;
        EXPECT_EQ(ReadAll(stream.Get(), step, &status), expected) << step;
        EXPECT_EQ(status, 0);
        // At the end it stays at the end.
        char more[4];
        EXPECT_EQ(stream->BSRead(4, 0, more), 0);
    }
    // Through the stream's own buffered reading too; the column goes on from one binary
    // segment into the next.
    const std::string twoBinaries = Segment(2, binary.substr(0, 50)) +
                                    Segment(2, binary.substr(50)) + Segment(1, "x") + kEndMarker;
    TempRef<CpfbStream> stream;
    stream.Attach(
        new CpfbStream(reinterpret_cast<const uint8_t*>(twoBinaries.data()), twoBinaries.size()));
    std::string text(400, '\0');
    text.resize(size_t(stream->ReadMax(int32_t(text.size()), text.data())));
    // The first segment gives 100 digits and the second completes the line with 60. A column
    // restarted at the segment border would put the newline elsewhere.
    EXPECT_EQ(text, Hex(binary.substr(0, 80)) + "\n" + Hex(binary.substr(80)) + "\nx");
    EXPECT_EQ(stream->Class()->tag, 0x313B042u);
    // The length of the text is not announced in advance, so readers must go by short reads and
    // not by BSEoF.
    EXPECT_EQ(stream->BSEoF(), kStreamNoLimit);
}

TEST_F(TypefaceFontDataTest, MalformedSegmentsFailAtTheirHeaderKeepingWhatWasDelivered) {
    // A segment is checked as a whole before any of its bytes go out. That is why a lone "abc"
    // segment delivers nothing: no two bytes follow it for the next marker and type.
    const struct {
        std::string pfb;
        std::string delivered;
    } cases[] = {
        // No end marker after the last segment: its own header fails.
        {Segment(1, "abc") + Segment(1, "def"), "abc"},
        {Segment(1, "abc"), ""},
        // Another byte where the marker should be, and a type outside 1 to 3.
        {Segment(1, "abc") + std::string{char(0x7F), char(1)} + Segment(1, "x") + kEndMarker,
         "abc"},
        {Segment(1, "abc") + std::string{char(0x80), char(4)} + Segment(1, "x") + kEndMarker,
         "abc"},
        {Segment(1, "abc") + std::string{char(0x80), char(0)} + kEndMarker, "abc"},
        // A length past the data, and a header cut short.
        {Segment(1, "abc") + Segment(2, "zz").substr(0, 7) + kEndMarker, "abc"},
        {Segment(1, "ab") + std::string{char(0x80), char(2), 1}, "ab"},
        // The segment must leave room for the next header's marker and type.
        {Segment(1, "ab") + std::string{char(0x80)}, ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // With step 1 the error comes in a read of its own; with 4096 it comes in the same read
        // that has already delivered text. Both must leave the same text and status.
        for (int32_t step : {1, 4096}) {
            TempRef<CpfbStream> stream;
            stream.Attach(
                new CpfbStream(reinterpret_cast<const uint8_t*>(c.pfb.data()), c.pfb.size()));
            int32_t status = 0;
            EXPECT_EQ(ReadAll(stream.Get(), step, &status), c.delivered) << step;
            EXPECT_EQ(uint32_t(status), 0x8313A098u) << c.delivered << " " << step;
            // Reading again fails again at the same header.
            char one;
            EXPECT_ERROR_STATUS(stream->BSRead(1, 0, &one), 0x8313A098);
        }
    }
    // What a big read delivered before the failing header stays in its buffer.
    const std::string pfb = Segment(1, "kept") + Segment(9, "");
    TempRef<CpfbStream> stream;
    stream.Attach(new CpfbStream(reinterpret_cast<const uint8_t*>(pfb.data()), pfb.size()));
    char buffer[64] = {};
    EXPECT_ERROR_STATUS(stream->BSRead(64, 0, buffer), 0x8313A098);
    EXPECT_EQ(std::string(buffer, 4), "kept");
}

TEST_F(TypefaceFontDataTest, APfbMadeByT1binaryReadsBackAsItsPfa) {
    if (!HasProgram("t1binary") || !HasProgram("t1ascii") || !HasProgram("t1disasm"))
        GTEST_SKIP() << "t1utils is not installed";
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TestChild::TTempFolder folder;
    const std::string pfa = folder.path + "/font.pfa", pfb = folder.path + "/font.pfb";
    std::string out;
    ASSERT_TRUE(FontTest::RunProgram({"t1ascii", kNimbusSans, pfa}, &out));
    ASSERT_TRUE(FontTest::RunProgram({"t1binary", pfa, pfb}, &out));
    const std::vector<uint8_t> bytes = FontTest::ReadFile(pfb);
    // Keeps an empty or truncated conversion from passing for a font.
    ASSERT_GT(bytes.size(), 1000u);
    TempRef<CpfbStream> stream;
    stream.Attach(new CpfbStream(bytes.data(), bytes.size()));
    const std::string text = ReadAll(stream.Get(), 65536);
    // The clear text up to eexec as it stands, then lines of at most 160 capital digits.
    const std::vector<uint8_t> plain = FontTest::ReadFile(pfa);
    const std::string pfaText(plain.begin(), plain.end());
    const size_t eexec = pfaText.find("eexec");
    ASSERT_NE(eexec, std::string::npos);
    EXPECT_EQ(text.substr(0, eexec), pfaText.substr(0, eexec));
    // The search starts behind the five letters of eexec, whose own "e" and "c" are no capitals
    // but would upset the lower-case search below if it began there.
    const size_t hexStart = text.find_first_of("0123456789ABCDEF", eexec + 5);
    const size_t firstLine = text.find('\n', hexStart);
    EXPECT_EQ(firstLine - hexStart, 160u);
    // The first lower-case a to f after the start of the hex text must be the "c" of cleartomark,
    // which proves that the digits before it are capitals.
    EXPECT_EQ(text.find_first_of("abcdef", hexStart), text.find("cleartomark"));
    // Decrypted, it is the font t1disasm gives of the .pfa.
    const std::string mine = folder.path + "/mine.pfa";
    // The hex text itself is not compared, because line lengths and digit case may differ between
    // writers. Disassembling both files compares the decrypted fonts instead.
    ASSERT_TRUE(FontTest::WriteFile(mine, std::vector<uint8_t>(text.begin(), text.end())));
    std::string theirs, ours;
    ASSERT_TRUE(FontTest::RunProgram({"t1disasm", pfa}, &theirs));
    ASSERT_TRUE(FontTest::RunProgram({"t1disasm", mine}, &ours));
    // Two empty outputs would be equal too, so the size is checked before the comparison counts
    // for anything.
    EXPECT_GT(theirs.size(), 10000u);
    EXPECT_EQ(ours, theirs);
}

TEST_F(TypefaceFontDataTest, AType1FaceOfTheFontLayerReadsAsText) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    HostFonts::TFontStatus status{};
    auto file = HostFonts::TFontFile::Open(kNimbusSans, 0, &status);
    ASSERT_TRUE(file);
    TempRef<CpfbStream> stream;
    stream.Attach(new CpfbStream(*file));
    file.reset(); // the stream keeps the bytes
    const std::string text = ReadAll(stream.Get(), 4096);
    EXPECT_EQ(text.rfind("%!PS-AdobeFont-1.0", 0), 0u);
    EXPECT_NE(text.find("cleartomark"), std::string::npos);
    // An sfnt face is no Type 1 font.
    if (std::filesystem::exists(kDejaVuSans)) {
        auto sfnt = HostFonts::TFontFile::Open(kDejaVuSans, 0, &status);
        ASSERT_TRUE(sfnt);
        // The refusal comes from the constructor, before anything is read.
        EXPECT_ERROR_STATUS(TempRef<CpfbStream>(new CpfbStream(*sfnt)), 0x8313A018);
    }
}

// ---- filters ----

// A TStream over a copy of the text.
class TFilterSource {
public:
    // The stream is given the address of the member's characters, not of the argument's, so the
    // source text passed in may be a temporary.
    explicit TFilterSource(std::string t) : text(std::move(t)) {
        stream.Attach(new TPtrStream(text.data(), static_cast<int32_t>(text.size())));
    }
    TStream* Get() const { return stream.Get(); }

private:
    // Declared before the stream, so it is constructed first and destroyed last; the stream points
    // into it for its whole life.
    std::string text;
    TempRef<TStream> stream;
};

// eexec encryption of the plaintext, with four lead bytes.
std::string EexecEncrypt(const std::string& plain) {
    // 55665 is the standard eexec starting key, and 52845 and 22719 below are the constants of the
    // Type 1 cipher. The 16-bit type does the required wrap-around.
    uint16_t r = 55665;
    std::string out;
    // Decryption discards the four lead bytes, so the result is four bytes longer than the
    // plaintext. The first one becomes 0x11 ^ 0xD9 = 0xC8, which is no hex digit, so the binary
    // form cannot be mistaken for hex text.
    for (unsigned char p : "\x11\x22\x33\x44" + plain) {
        const auto c = static_cast<uint8_t>(p ^ (r >> 8));
        // The next key depends on the encrypted byte, not the plain one, so the decrypting side
        // can follow it from its input alone.
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        out += char(c);
    }
    return out;
}

class MiniPSFilterTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        atoms.Attach(new Sorvex::XNameAtoms);
        context = std::make_unique<MiniPS::TContext>(atoms.Get());
    }
    void TearDown() override {
        // The context was given a plain pointer to the atoms, so it goes first, then the atoms,
        // and the kernel last: the reverse of SetUp.
        context.reset();
        atoms.Clear();
        KernelTest::TearDown();
    }
    // Pass the length of the plaintext, not of the section: the filter drops the lead bytes
    // itself, and in hex form the section is more than twice as long.
    std::string Decrypt(const std::string& section, size_t length) {
        TFilterSource in(section);
        TempRef<TMiniPSeexecInFilter> filter(new TMiniPSeexecInFilter(context.get(), in.Get()));
        std::string out(length, '\0');
        filter->Read(int32_t(length), out.data());
        return out;
    }
    int32_t PSErrorOf(const std::string& section) {
        TFilterSource in(section);
        try {
            // Constructed inside the try block, so an error counts whether it is raised on
            // construction or by the read after it. A result of 0 means that neither raised a
            // PSException.
            TempRef<TMiniPSeexecInFilter> filter(new TMiniPSeexecInFilter(context.get(), in.Get()));
            char some[64];
            filter->ReadMax(64, some);
        } catch (const MiniPS::PSException& e) {
            return e.Code();
        }
        return 0;
    }
    TempRef<Sorvex::XNameAtoms> atoms;
    std::unique_ptr<MiniPS::TContext> context;
};

TEST_F(MiniPSFilterTest, HexEexecWithBreaksBetweenPairsDecryptsAsItsBinaryForm) {
    const std::string plain = "dup /Private 8 dict dup begin /RD{string currentfile} def";
    const std::string cipher = EexecEncrypt(plain);
    const std::string hex = Hex(cipher);
    // The first eight digits stay together; breaks are allowed only after them, as the error cases
    // below show.
    std::string broken = hex.substr(0, 8);
    // Each later pair gets a line break before it and a space or tab behind it, the tab where i is
    // a multiple of 6, as at 12. No break falls inside a pair.
    for (size_t i = 8; i < hex.size(); i += 2)
        broken += "\r\n" + hex.substr(i, 2) + (i % 6 ? " " : "\t");
    EXPECT_EQ(Decrypt(cipher, plain.size()), plain);
    EXPECT_EQ(Decrypt(hex, plain.size()), plain);
    EXPECT_EQ(Decrypt(broken, plain.size()), plain);
    // Lower-case digits are digits too.
    std::string lower = broken;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Decrypt(lower, plain.size()), plain);
    // A break among the first eight digits, and a non-digit later on: error 19.
    for (size_t at : {4, 6, 7})
        EXPECT_EQ(PSErrorOf(hex.substr(0, at) + "\n" + hex.substr(at)), 19) << at;
    EXPECT_EQ(PSErrorOf(hex.substr(0, 12) + "G" + hex.substr(12)), 19);
    // Position 13 is in the middle of a pair, so the bad letter arrives after a break while the
    // second digit is still awaited.
    EXPECT_EQ(PSErrorOf(hex.substr(0, 13) + "\nZ" + hex.substr(13)), 19);
    EXPECT_EQ(TMiniPSeexecInFilter::sClass.tag, 0x3139042u);
}

TEST_F(MiniPSFilterTest, TheTextStringFilterEndsAtTheBalancingParenthesis) {
    // The sources start behind the opening parenthesis, so depth is already one. In "a(b)c)" the
    // inner pair is delivered and the last parenthesis ends the string without being delivered. An
    // escape with no special meaning, such as \q, loses only its backslash.
    const struct {
        const char* source;
        const char* delivered;
    } cases[] = {
        {"a(b)c) and more", "a(b)c"},
        {"\\(x) rest", "(x"},
        {"\\)\\\\\\n\\t\\b\\f\\r\\q)", ")\\\n\t\b\f\rq"},
        {"((()))) x", "((()))"},
        {") x", ""},
    };
    for (const auto& c : cases) {
        TFilterSource in(c.source);
        TempRef<TMiniPSTextStringFilter> filter(new TMiniPSTextStringFilter(in.Get()));
        char out[64];
        const int32_t n = filter->BSRead(64, 0, out);
        EXPECT_EQ(std::string(out, size_t(n)), c.delivered) << c.source;
        EXPECT_EQ(filter->BSRead(64, 0, out), 0) << "nothing after the end";
    }
    // An escaped parenthesis leaves the depth alone: a later ")" still ends the string.
    TFilterSource in("\\(x)y");
    TempRef<TMiniPSTextStringFilter> filter(new TMiniPSTextStringFilter(in.Get()));
    char two[2];
    EXPECT_EQ(filter->BSRead(2, 0, two), 2);
    EXPECT_EQ(std::string(two, 2), "(x");
    // The first read stopped at its two bytes with the closing parenthesis still unread; this one
    // consumes it and delivers nothing.
    EXPECT_EQ(filter->BSRead(2, 0, two), 0);
    // The filter must not read ahead: whoever continues on the source expects the byte right after
    // the closing parenthesis.
    EXPECT_EQ(in.Get()->ReadByte(), 'y');
    EXPECT_EQ(TMiniPSTextStringFilter::sClass.tag, 0x3138042u);
    EXPECT_EQ(TMiniPSHexInFilter::sClass.tag, 0x3138842u);
}

TEST_F(MiniPSFilterTest, TheHexFilterRefusesBadDigitsWith19) {
    const struct {
        const char* source;
        // When true, ">" ends the data, and a single digit left before it is completed with 0:
        // "4>" after "4142" gives 0x40, the "@". When false, ">" is a bad digit like any other.
        // White space is skipped, even inside a pair.
        bool stop;
        const char* delivered; // null: error 19
    } cases[] = {
        {"41 42\n43>", true, "ABC"}, {"4142 4>", true, "AB@"}, {">", true, ""},
        {"41x2", true, nullptr},     {"4>", false, nullptr},   {"41>", false, nullptr},
        {"4 1\t4 2", false, "AB"},
    };
    for (const auto& c : cases) {
        TFilterSource in(c.source);
        TempRef<TMiniPSHexInFilter> filter(new TMiniPSHexInFilter(in.Get(), c.stop));
        char out[16];
        int32_t code = 0;
        int32_t n = 0;
        try {
            // With a stop mark, one byte more than expected is requested, so the filter has to
            // meet ">" and return short. Without one, the exact count is requested, so the end of
            // the source is not touched. Error cases ask for 16 to be sure of reaching the bad
            // digit.
            n = filter->BSRead(
                c.delivered ? int32_t(std::strlen(c.delivered)) + (c.stop ? 1 : 0) : 16, 0, out);
        } catch (const MiniPS::PSException& e) {
            code = e.Code();
        }
        if (c.delivered) {
            EXPECT_EQ(code, 0) << c.source;
            EXPECT_EQ(std::string(out, size_t(n)), c.delivered) << c.source;
        } else {
            EXPECT_EQ(code, 19) << c.source;
        }
    }
}

} // namespace
