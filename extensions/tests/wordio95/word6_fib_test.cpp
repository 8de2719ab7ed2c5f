// The Word 6/95 header: recognition, the import's set-up and its checks in their order, the way
// the text is located, reading and writing all 682 bytes, and the export's defaults and layout
// pass, with the written bytes read again by Python's struct module and python3-olefile.
#include "extensions/tests/wordio95/word6_test_support.h"
#include "extensions/wordio95/word6_export.h"
#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_reader.h"

#include "core/kernel/stream_status.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/compound_files/compound_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace Word6;
using TestChild::TTempFolder;
using word6_test::Bytes;
using word6_test::FibOf;
using word6_test::GoodFib;
using word6_test::Over;
using word6_test::StreamOf;

class Word6FibTest : public KernelTest {};

// Four bytes are all the stream holds, so recognition may rely on nothing beyond the magic and the
// version. The version limit is 99, with 98 turned away. 0xFFFF is recognised, which means the
// version is compared as unsigned here; the import's checks take the same bits as -1 and reject
// them.
TEST_F(Word6FibTest, RecognitionReadsTheMagicAndTheVersion) {
    struct TCase {
        uint16_t ident;
        uint16_t nFib;
        bool recognised;
    } const cases[] = {
        {0xA5DC, 98, false},  {0xA5DC, 99, true},   {0xA5DC, 103, true},
        {0xA697, 103, false}, {0xA5EC, 193, false}, {0xA5DC, 0xFFFF, true},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes(4);
        word6_test::Put16(bytes, 0, c.ident);
        word6_test::Put16(bytes, 2, c.nFib);
        EXPECT_EQ(RecognizeWord6Stream(*Over(bytes).Get()), c.recognised)
            << std::hex << c.ident << " " << std::dec << c.nFib;
    }
    // The magic and the low byte of version 99 are right but the high byte is absent. The answer
    // has to be a plain false, not an error from reading past the end.
    const std::vector<uint8_t> shorter = {0xDC, 0xA5, 99};
    EXPECT_FALSE(RecognizeWord6Stream(*Over(shorter).Get()));
}

TEST_F(Word6FibTest, RecognitionOfFilesNeedsTheDocumentStream) {
    TTempFolder folder;
    const std::vector<uint8_t> header = StreamOf(GoodFib());
    // Builds a compound file whose single stream has the given name and holds a good header. The
    // checks inside are EXPECT because googletest's ASSERT macros return without a value, which a
    // lambda returning a path can't do.
    auto make = [&](const std::string& name, const std::u16string& stream) {
        const std::string path = folder.path + "/" + name;
        std::shared_ptr<HostCompound::TStorage> root;
        std::shared_ptr<HostCompound::TStream> out;
        EXPECT_EQ(HostCompound::CreateFile(path, &root), HostCompound::TResult::kOk);
        EXPECT_EQ(root->CreateStream(stream, &out), HostCompound::TResult::kOk);
        EXPECT_EQ(out->Write(0, header.data(), header.size()), HostCompound::TResult::kOk);
        out.reset();
        EXPECT_EQ(root->Finish(), HostCompound::TResult::kOk);
        return path;
    };
    EXPECT_TRUE(RecognizeWord6File(make("good.doc", u"WordDocument")));
    // The same good header under another stream name isn't enough: the name decides as well as the
    // bytes.
    EXPECT_FALSE(RecognizeWord6File(make("other.doc", u"Contents")));
    const std::string plain = folder.path + "/plain.doc";
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file before recognition opens it.
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    EXPECT_FALSE(RecognizeWord6File(plain));
    // A path that doesn't exist gives false as well, so a caller may ask about it without catching
    // an error.
    EXPECT_FALSE(RecognizeWord6File(folder.path + "/missing.doc"));
}

TEST_F(Word6FibTest, SetUpAcceptsBothMagicNumbers) {
    for (uint16_t ident : {kWord6Ident, kWord6IdentWide}) {
        Word6Fib fib = GoodFib();
        fib.wIdent = ident;
        const std::vector<uint8_t> bytes = StreamOf(fib);
        TWord6HeaderHandler handler(Over(bytes).Get());
        // Asked before StartReading, so the constructor must already have read the magic number.
        // The rest of the header, such as ccpText below, is looked at only after StartReading.
        EXPECT_EQ(handler.WideText(), ident == kWord6IdentWide);
        handler.StartReading(nullptr);
        EXPECT_EQ(handler.Fib().ccpText, 10u);
    }
    Word6Fib other = GoodFib();
    other.wIdent = 0xA5EC;
    const std::vector<uint8_t> bytes = StreamOf(other);
    // A wrong magic number already fails in the constructor; StartReading is never reached.
    EXPECT_ERROR_STATUS(TWord6HeaderHandler(Over(bytes).Get()), kWord6ErrorNotWord6);
}

TEST_F(Word6FibTest, TheChecksRunInTheirOrder) {
    // Two of the cases break two rules at once and so fix the order: no text is reported before
    // encryption, and encryption before an old version. The others change one field to find the
    // edge of its check. fcMin and fcMac must both lie strictly below cbMac, so cbMac itself fails
    // and, for fcMac, cbMac - 1 passes. A status of 0 stands for no error.
    struct TCase {
        const char* what;
        void (*change)(Word6Fib&);
        int32_t status;
    } const cases[] = {
        {"no text", [](Word6Fib& f) { f.ccpText = 0; }, kWord6ErrorDamaged},
        {"no text, encrypted",
         [](Word6Fib& f) {
             f.ccpText = 0;
             f.flagsHigh = kFibHighEncrypted;
         },
         kWord6ErrorDamaged},
        {"encrypted", [](Word6Fib& f) { f.flagsHigh = kFibHighEncrypted; }, kWord6ErrorEncrypted},
        {"encrypted and old",
         [](Word6Fib& f) {
             f.flagsHigh = kFibHighEncrypted;
             f.nFib = 10;
         },
         kWord6ErrorEncrypted},
        {"nFib 62", [](Word6Fib& f) { f.nFib = 62; }, kWord6ErrorDamaged},
        {"nFib 0xFFFF, below 63 as signed", [](Word6Fib& f) { f.nFib = -1; }, kWord6ErrorDamaged},
        {"nFib 63", [](Word6Fib& f) { f.nFib = 63; }, 0},
        {"fcMin at cbMac", [](Word6Fib& f) { f.fcMin = f.cbMac; }, kWord6ErrorDamaged},
        {"fcMin past cbMac", [](Word6Fib& f) { f.fcMin = 0xFFFFFFFF; }, kWord6ErrorDamaged},
        {"fcMac at cbMac", [](Word6Fib& f) { f.fcMac = f.cbMac; }, kWord6ErrorDamaged},
        {"fcMac just below cbMac", [](Word6Fib& f) { f.fcMac = f.cbMac - 1; }, 0},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh good header, so a change made by one can't reach the next.
        Word6Fib fib = GoodFib();
        c.change(fib);
        const std::vector<uint8_t> bytes = StreamOf(fib);
        TWord6HeaderHandler handler(Over(bytes).Get());
        EXPECT_EQ(ErrorStatusOf([&] { handler.StartReading(nullptr); }), c.status) << c.what;
    }
}

TEST_F(Word6FibTest, AShortStreamEndsWithTheStreamsError) {
    std::vector<uint8_t> bytes = Bytes(GoodFib());
    // One byte short leaves 681 bytes. The constructor still succeeds, as the magic is there, and
    // StartReading must let the stream's own error through instead of turning it into
    // kWord6ErrorDamaged.
    bytes.resize(kWord6FibBytes - 1);
    TWord6HeaderHandler handler(Over(bytes).Get());
    EXPECT_ERROR_STATUS(handler.StartReading(nullptr), kStatusStreamPastEnd);
}

// Either sign is enough for a piece table: the complex flag, or a clx size above zero. The size is
// signed, so -1 without the flag means contiguous text, while with the flag even -5 is ignored and
// the answer stays true.
TEST_F(Word6FibTest, ThePieceTableOrTheContiguousText) {
    struct TCase {
        bool complex;
        int32_t lcbClx;
        bool pieces;
    } const cases[] = {
        {false, 1, true}, {false, 0, false}, {false, -1, false}, {true, 0, true}, {true, -5, true},
    };
    for (const TCase& c : cases) {
        Word6Fib fib = GoodFib();
        fib.flagsLow = c.complex ? kFibLowComplex : 0;
        fib.lcbClx = c.lcbClx;
        const std::vector<uint8_t> bytes = StreamOf(fib);
        TWord6HeaderHandler handler(Over(bytes).Get());
        handler.StartReading(nullptr);
        EXPECT_EQ(handler.TextHasPieces(), c.pieces) << c.complex << " " << c.lcbClx;
    }
}

// The header's fields as runs of a width, from the format's table.
struct TRun {
    // A run is count fields of width bytes each, one after another from offset.
    size_t offset, width, count;
};
// The runs must join without a gap, since Extreme leaves any byte outside them at zero. For
// example, 92 fields of 4 bytes from 0x018 end at 0x188, where the next run starts, and 70 fields
// of 4 from 0x192 end at 682, the header's size.
constexpr TRun kRuns[] = {{0x000, 2, 5},  {0x00A, 1, 2}, {0x00C, 2, 1},
                          {0x00E, 4, 1},  {0x012, 1, 2}, {0x014, 2, 2},
                          {0x018, 4, 92}, {0x188, 2, 5}, {0x192, 4, 70}};

// Headers of every field at one extreme: the byte patterns of the largest and smallest
// unsigned and signed values, each field written low byte first.
std::vector<uint8_t> Extreme(uint64_t value) {
    std::vector<uint8_t> bytes(kWord6FibBytes);
    for (const TRun& run : kRuns)
        for (size_t i = 0; i < run.count; ++i) {
            // The arguments 1 and 2 are selectors, not values to store; anything else is cut to
            // the field's width. For a field of 2 bytes, 1 gives 0x8000, stored as 00 80, 2 gives
            // 0x7FFF, and all ones gives 0xFFFF.
            const uint64_t v = value == 1 ? uint64_t{1} << (8 * run.width - 1) // signed least
                               : value == 2
                                   ? (uint64_t{1} << (8 * run.width - 1)) - 1 // signed most
                                   : value;
            for (size_t b = 0; b < run.width; ++b)
                bytes[run.offset + i * run.width + b] = uint8_t(v >> (8 * b));
        }
    return bytes;
}

TEST_F(Word6FibTest, ReadingAndWritingKeepsAllBytes) {
    std::vector<std::vector<uint8_t>> headers;
    // The multiplier 37 is odd, so i * 37 runs through all 256 byte values before it repeats. An
    // even one would repeat within 128 bytes and could hide a misplaced field.
    for (uint8_t seed : {0, 1, 77, 200}) {
        std::vector<uint8_t> bytes(kWord6FibBytes);
        // Each byte differs from every other of its 256-byte window, so that a field read or
        // written at the wrong place, or with its bytes turned round, changes the bytes.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 37 + seed + i / 256);
        headers.push_back(bytes);
    }
    headers.push_back(Extreme(0));
    headers.push_back(Extreme(~uint64_t{0}));
    headers.push_back(Extreme(1));
    headers.push_back(Extreme(2));
    for (const std::vector<uint8_t>& bytes : headers) {
        const Word6Fib fib = FibOf(bytes);
        TempRef<TVectorStream> out = word6_test::Growable();
        // The stream already has 1000 bytes in it, so the header must be written at the start
        // whatever was there before. Writing it at the end would leave the position at 1682
        // instead of 682.
        out->Write(1000, std::vector<uint8_t>(1000).data());
        EXPECT_EQ(fib.Write(*out.Get()), kWord6FibBytes);
        EXPECT_EQ(out->GetPos(), kWord6FibBytes);
        const std::vector<uint8_t> written = word6_test::Written(*out.Get());
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + kWord6FibBytes), bytes);
    }
    // Fields read at their offsets, in the stream's byte order.
    const Word6Fib patterned = FibOf(headers[0]);
    // With seed 0, byte 0x0C is 12 * 37 = 444, cut to 0xBC, and byte 0x0D is 481, cut to 0xE1, so
    // the field must read 0xE1BC. The round trip alone would not notice two fields swapped in both
    // Read and Write; these checks tie names to offsets.
    EXPECT_EQ(patterned.nFibBack, uint16_t(headers[0][0x0C] | headers[0][0x0D] << 8));
    // The top byte is widened to uint32_t before the shift, because a byte of 0x80 or more moved
    // up 24 places would not fit in a signed int.
    EXPECT_EQ(patterned.lKey, int32_t(headers[0][0x0E] | headers[0][0x0F] << 8 |
                                      headers[0][0x10] << 16 | uint32_t(headers[0][0x11]) << 24));
    EXPECT_EQ(patterned.envr, headers[0][0x12]);
    EXPECT_EQ(patterned.cpnBtePap, uint16_t(headers[0][0x190] | headers[0][0x191] << 8));
}

// Parts of the worked example: 100 characters, section properties of 20 bytes, one page of
// each kind of properties, a style sheet of 300 bytes and a font table of 120.
TWord6ExportParts WorkedExample() {
    TWord6ExportParts parts;
    parts.text.assign(100, 'a');
    parts.sectionProperties.assign(20, 0x11);
    parts.chpxPages.assign(kWord6PageBytes, 0x22);
    parts.papxPages.assign(kWord6PageBytes, 0x33);
    parts.styleSheet.assign(300, 0x44);
    parts.sectionTable.assign(20, 0x55);
    parts.chpxBinTable.assign(10, 0x66);
    parts.papxBinTable.assign(10, 0x77);
    parts.fontTable.assign(120, 0x88);
    return parts;
}

// What every exported header holds.
void ExpectExportInvariants(const Word6Fib& fib, const std::vector<uint8_t>& stream) {
    EXPECT_EQ(fib.wIdent, kWord6Ident);
    EXPECT_EQ(fib.nFib, 103);
    EXPECT_EQ(fib.nProduct, 0);
    EXPECT_EQ(fib.lid, 0x409);
    EXPECT_EQ(fib.fcMin, 0x300u);
    EXPECT_EQ(fib.flagsLow, 0);
    EXPECT_EQ(fib.flagsHigh, 0);
    EXPECT_EQ(fib.ccpFtn, 0u);
    // From 0x192 to the end stand the 70 four-byte fields of the last run, none of which the
    // export fills.
    for (size_t at = 0x192; at < size_t(kWord6FibBytes); ++at)
        ASSERT_EQ(stream[at], 0) << at;
    EXPECT_LE(fib.cbMac, stream.size());
    // cbMac is where the content ends, while the stream is padded on to a whole page, so the two
    // may differ.
    EXPECT_EQ(stream.size() % kWord6PageBytes, 0u);
    // The 86 bytes between the header's end at 682 and the text at 768 must be zero.
    for (size_t at = kWord6FibBytes; at < fib.fcMin; ++at)
        ASSERT_EQ(stream[at], 0) << at;
}

TEST_F(Word6FibTest, ANewExportHeaderHasTheDefaultsAndItsFirstPage) {
    const Word6ExportFib header;
    EXPECT_EQ(header.sectionCount, 1u);
    EXPECT_EQ(header.chpxFirstPageFc, 1024u);
    // Without text, fcMac equals fcMin. 768 is not a multiple of 512, so the first page of
    // properties starts at the next one, 1024.
    EXPECT_EQ(header.fib.fcMac, 0x300u);
    EXPECT_EQ(header.fib.lcbPlcfsed, 20);
    const std::vector<uint8_t> bytes = Bytes(header.fib);
    EXPECT_EQ(FibOf(bytes).wIdent, kWord6Ident);
    for (size_t at = 0x192; at < size_t(kWord6FibBytes); ++at)
        EXPECT_EQ(bytes[at], 0);
}

TEST_F(Word6FibTest, TheWorkedExampleIsLaidOutOnPages) {
    TempRef<TVectorStream> stream = word6_test::Growable();
    const Word6ExportFib header = WriteWord6DocumentStream(*stream.Get(), WorkedExample());
    const std::vector<uint8_t> bytes = word6_test::Written(*stream.Get());
    const Word6Fib& fib = header.fib;
    // The text ends at 768 + 100 = 868. The section properties follow and end before 1024, the
    // next page boundary. The two property pages take 1024 to 2047, and from 2048 on the parts
    // follow each other unpadded: 2048 + 300 = 2348, + 20 = 2368, + 10 = 2378, + 10 = 2388, + 120
    // = 2508, + 84 = 2592, which is cbMac. Rounded up to pages of 512 this makes 3072.
    EXPECT_EQ(fib.fcMac, 868u);
    EXPECT_EQ(header.chpxFirstPageFc, 1024u);
    EXPECT_EQ(header.papxFirstPageFc, 1536u);
    EXPECT_EQ(fib.fcStshf, 2048u);
    EXPECT_EQ(fib.fcStshfOrig, 2048u);
    EXPECT_EQ(fib.lcbStshf, 300);
    // fcPlcffndRef has the same offset as the section table after it, as fcPrDrvr has the same as
    // fcDop below.
    EXPECT_EQ(fib.fcPlcffndRef, 2348u);
    EXPECT_EQ(fib.fcPlcfsed, 2348u);
    EXPECT_EQ(fib.lcbPlcfsed, 20);
    EXPECT_EQ(fib.fcPlcfbteChpx, 2368u);
    EXPECT_EQ(fib.lcbPlcfbteChpx, 10);
    EXPECT_EQ(fib.fcPlcfbtePapx, 2378u);
    EXPECT_EQ(fib.lcbPlcfbtePapx, 10);
    EXPECT_EQ(fib.fcSttbfffn, 2388u);
    EXPECT_EQ(fib.lcbSttbfffn, 120);
    EXPECT_EQ(fib.fcPrDrvr, 2508u);
    EXPECT_EQ(fib.fcDop, 2508u);
    EXPECT_EQ(fib.lcbDop, 84);
    EXPECT_EQ(fib.cbMac, 2592u);
    EXPECT_EQ(fib.ccpText, 100u);
    EXPECT_EQ(fib.cpnBteChp, 1);
    EXPECT_EQ(fib.cpnBtePap, 1);
    // This must stop the test when it fails, because the fixed indexes below would otherwise read
    // past the end of a shorter vector.
    ASSERT_EQ(bytes.size(), 3072u);
    ExpectExportInvariants(fib, bytes);
    // Each part stands where the header says; the header read back is the one written.
    EXPECT_EQ(bytes[0x300], 'a');
    EXPECT_EQ(bytes[869], 0x11);
    EXPECT_EQ(bytes[1024], 0x22);
    EXPECT_EQ(bytes[1536], 0x33);
    EXPECT_EQ(bytes[2048], 0x44);
    EXPECT_EQ(bytes[2388], 0x88);
    EXPECT_EQ(bytes[2508], 0x22); // the default document properties
    EXPECT_EQ(Bytes(FibOf(bytes)), Bytes(fib));
}

TEST_F(Word6FibTest, AnEmptyDocumentKeepsTheInvariants) {
    TempRef<TVectorStream> stream = word6_test::Growable();
    const Word6ExportFib header = WriteWord6DocumentStream(*stream.Get(), TWord6ExportParts{});
    const std::vector<uint8_t> bytes = word6_test::Written(*stream.Get());
    ExpectExportInvariants(header.fib, bytes);
    EXPECT_EQ(header.chpxFirstPageFc, 1024u);
}

// Reads the file's "WordDocument" stream with olefile and prints its length and the fields at
// the offsets of the format's table, each as name=value.
constexpr const char* kFieldPrinter = R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
data = ole.openstream('WordDocument').read()
print('length=%d' % len(data))
fields = [('wIdent', 0x000, '<H'), ('nFib', 0x002, '<h'), ('lid', 0x006, '<h'),
          ('flags', 0x00A, '<H'), ('fcMin', 0x018, '<I'), ('fcMac', 0x01C, '<I'),
          ('cbMac', 0x020, '<I'), ('ccpText', 0x034, '<I'), ('ccpFtn', 0x038, '<I'),
          ('fcStshfOrig', 0x058, '<I'), ('fcStshf', 0x060, '<I'), ('lcbStshf', 0x064, '<i'),
          ('fcPlcffndRef', 0x068, '<I'), ('fcPlcfsed', 0x088, '<I'), ('lcbPlcfsed', 0x08C, '<i'),
          ('fcPlcfbteChpx', 0x0B8, '<I'), ('lcbPlcfbteChpx', 0x0BC, '<i'),
          ('fcPlcfbtePapx', 0x0C0, '<I'), ('lcbPlcfbtePapx', 0x0C4, '<i'),
          ('fcSttbfffn', 0x0D0, '<I'), ('lcbSttbfffn', 0x0D4, '<i'), ('fcPrDrvr', 0x130, '<I'),
          ('fcDop', 0x150, '<I'), ('lcbDop', 0x154, '<i'), ('cpnBteChp', 0x18E, '<H'),
          ('cpnBtePap', 0x190, '<H')]
for name, offset, form in fields:
    print('%s=%d' % (name, struct.unpack_from(form, data, offset)[0]))
print('tail=%d' % sum(data[0x192:0x2AA]))
dop = data[2508:2508 + 84]
print('dop=%s' % dop[:5].hex() + dop[0x0A:0x0C].hex())
)";

TEST_F(Word6FibTest, OtherReadersFindTheWorkedExample) {
    TTempFolder folder;
    const std::string path = folder.path + "/example.doc";
    WriteWord6File(path, WorkedExample());
    std::string output;
    ASSERT_TRUE(word6_test::RunPython(kFieldPrinter, {path}, &output));
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    // Splits at the first '=' and passes over lines without one.
    for (std::string line; std::getline(lines, line);)
        if (size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    // The numbers are decimal: 42460 is 0xA5DC, 1033 is 0x409 and 768 is 0x300. Only dop is
    // hexadecimal, five bytes from its start followed by the two at 0x0A. Comparing whole maps
    // also catches a name that is missing or extra.
    const std::map<std::string, std::string> expected = {
        {"length", "3072"},
        {"wIdent", "42460"},
        {"nFib", "103"},
        {"lid", "1033"},
        {"flags", "0"},
        {"fcMin", "768"},
        {"fcMac", "868"},
        {"cbMac", "2592"},
        {"ccpText", "100"},
        {"ccpFtn", "0"},
        {"fcStshfOrig", "2048"},
        {"fcStshf", "2048"},
        {"lcbStshf", "300"},
        {"fcPlcffndRef", "2348"},
        {"fcPlcfsed", "2348"},
        {"lcbPlcfsed", "20"},
        {"fcPlcfbteChpx", "2368"},
        {"lcbPlcfbteChpx", "10"},
        {"fcPlcfbtePapx", "2378"},
        {"lcbPlcfbtePapx", "10"},
        {"fcSttbfffn", "2388"},
        {"lcbSttbfffn", "120"},
        {"fcPrDrvr", "2508"},
        {"fcDop", "2508"},
        {"lcbDop", "84"},
        {"cpnBteChp", "1"},
        {"cpnBtePap", "1"},
        {"tail", "0"},
        {"dop", "2200040001d002"},
    };
    EXPECT_EQ(values, expected) << output;

    // Our own reader takes the file as the import would.
    std::shared_ptr<HostCompound::TStorage> root;
    // An ASSERT, since root is dereferenced below.
    ASSERT_EQ(HostCompound::OpenFile(path, &root), HostCompound::TResult::kOk);
    EXPECT_TRUE(RecognizeWord6File(path));
    TempRef<TStream> stream(OpenWord6DocumentStream(*root));
    TWord6HeaderHandler handler(stream.Get());
    EXPECT_FALSE(handler.WideText());
    Word6Fib fib;
    // The handler's constructor has already read from this stream, so the position goes back to
    // the header's first byte before the whole header is read.
    stream->SetPos(0);
    fib.Read(*stream.Get());
    EXPECT_EQ(fib.cbMac, 2592u);
    EXPECT_NO_THROW(CheckWord6Fib(fib));
    EXPECT_FALSE(Word6TextHasPieces(fib));
}

} // namespace
