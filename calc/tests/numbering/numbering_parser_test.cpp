// Numbering formats: level records compiled with the program's own grammar tables, numbers,
// an empty format, spaces and rejected formats.
#include "calc/numbering/numbering_parser.h"
#include "calc/tests/grammar_harness.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Holds one compiled level, unpacked from the four bytes that Compile reads: a byte for the
// operation, a byte for the style and a 16-bit value. The defaulted comparison lets a test compare
// whole vectors of records at once.
struct TNumberingRecord {
    int operation;
    int style;
    int value;
    bool operator==(const TNumberingRecord&) const = default;
};

struct TCompiledFormat {
    int32_t count = 0;
    std::vector<TNumberingRecord> records;
};

class NumberingTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    }
    // Undoes SetUp in reverse order: the kept parser is freed while the domain list still exists,
    // and the kernel goes last.
    void TearDown() override {
        CCWIndexParser::FreeParser();
        domains.reset();
        KernelTest::TearDown();
    }

    // Compiles a format into a temporary stream and unpacks the bytes written there. The count the
    // compiler returns is kept apart from the records, so a test can hold one against the other. A
    // rejected format leaves through the exception, and no result is returned.
    static TCompiledFormat Compile(const char16_t* format) {
        CStr text;
        text = format;
        TempRef<TTempStream> code(new TTempStream);
        TCompiledFormat result;
        result.count = CCWIndexParser::CompileFormat(&text, code.Get());
        const int32_t length = code->EoF();
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        code->SetPos(0);
        // For an empty format the vector has no storage to read into, so the read is skipped.
        if (length > 0) code->Read(length, bytes.data());
        // The bound stops before a partial record; such a tail is reported by the check on the
        // remainder behind the loop.
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            int16_t value;
            std::memcpy(&value, bytes.data() + at + 2, 2);
            result.records.push_back({bytes[at], bytes[at + 1], value});
        }
        EXPECT_EQ(bytes.size() % 4, 0u);
        return result;
    }

    std::unique_ptr<TTestDomainList> domains;
};

struct TFormatCase {
    const char16_t* format;
    std::vector<TNumberingRecord> records;
};

TEST_F(NumberingTest, FormatsCompileToOneRecordPerLevel) {
    // The styles n, a, A, g, G, r and R compile to 1 through 7. The operation is 1 for a plain
    // level, 2 for one followed by "+", 3 for one with "=" and a number, and 4 for "<n>", whose
    // style is 0. So "R+.n" gives {2, 7, 0} and {1, 1, 0}.
    const std::vector<TFormatCase> cases = {
        {u"n", {{1, 1, 0}}},
        {u"n.a.A", {{1, 1, 0}, {1, 2, 0}, {1, 3, 0}}},
        {u"g-G:r R", {{1, 4, 0}, {1, 5, 0}, {1, 6, 0}, {1, 7, 0}}},
        {u"R+.n", {{2, 7, 0}, {1, 1, 0}}},
        {u"a=12", {{3, 2, 12}}},
        {u"<n>.n=0.A+", {{4, 0, 0}, {3, 1, 0}, {2, 3, 0}}},
        {u"(n)", {}}, // a parenthesis may not open a format
        {u"n(a)", {{1, 1, 0}, {1, 2, 0}}},
        {u"nn", {{1, 1, 0}, {1, 1, 0}}},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(CStr(c.format).ToUTF8());
        // An empty record list marks a format that must be rejected, so the empty format itself
        // cannot be a case here.
        if (c.records.empty()) {
            EXPECT_EQ(TextErrorOf([&] { Compile(c.format); }).code, kStatusParseSyntax);
            continue;
        }
        const TCompiledFormat compiled = Compile(c.format);
        EXPECT_EQ(compiled.records, c.records);
        EXPECT_EQ(compiled.count, static_cast<int32_t>(c.records.size()));
    }
}

TEST_F(NumberingTest, StartValuesStopAtTheLargest) {
    // Values up to 32000 come through unchanged and larger ones become 32000 without an error:
    // 31999 stays, while 32009 and 99999 both give 32000. Leading zeros add nothing, so "007" is
    // 7.
    const std::vector<std::pair<const char16_t*, int>> cases = {
        {u"n=99999", 32000}, {u"n=31990", 31990}, {u"n=31999", 31999},
        {u"n=32000", 32000}, {u"n=32009", 32000}, {u"n=007", 7},
    };
    for (const auto& [format, value] : cases) {
        SCOPED_TRACE(CStr(format).ToUTF8());
        const TCompiledFormat compiled = Compile(format);
        ASSERT_EQ(compiled.records.size(), 1u);
        EXPECT_EQ(compiled.records[0], (TNumberingRecord{3, 1, value}));
    }
}

TEST_F(NumberingTest, AnEmptyFormatIsNotParsed) {
    // No tables are needed for it: no parser is even made.
    domains.reset();
    const TCompiledFormat compiled = Compile(u"");
    EXPECT_EQ(compiled.count, 0);
    EXPECT_TRUE(compiled.records.empty());
}

TEST_F(NumberingTest, ASpaceIsATokenOfItsOwn) {
    // Between levels the grammar takes it as punctuation; inside a level it is refused.
    EXPECT_EQ(Compile(u"n a").records, (std::vector<TNumberingRecord>{{1, 1, 0}, {1, 2, 0}}));
    EXPECT_EQ(Compile(u"n ").records, (std::vector<TNumberingRecord>{{1, 1, 0}}));
    // A space may follow a level, but it can neither open a format nor stand between "=" and its
    // number.
    const TTextError before = TextErrorOf([] { Compile(u" n"); });
    EXPECT_EQ(before.code, kStatusParseSyntax);
    const TTextError inside = TextErrorOf([] { Compile(u"n= 1"); });
    EXPECT_EQ(inside.code, kStatusParseSyntax);
}

TEST_F(NumberingTest, RejectedFormatsThrowWithTheirPosition) {
    struct TReject {
        const char16_t* format;
        int32_t at; // the character where the parse stops
    };
    const std::vector<TReject> cases = {
        {u"n.x", 2}, {u"n=", 2}, {u"<n", 2}, {u"n+=1", 2}, {u"n5", 1}, {u"n.a=z", 4},
    };
    for (const TReject& c : cases) {
        SCOPED_TRACE(CStr(c.format).ToUTF8());
        const TTextError error = TextErrorOf([&] { Compile(c.format); });
        EXPECT_EQ(error.code, kStatusParseSyntax);
        // The range is the last symbol taken, in bytes of the 16-bit input: it ends where the
        // parse stops.
        EXPECT_EQ(error.end, c.at * 2);
        // The last symbol is one character here, hence two bytes long. In "n.a=z" the parse stops
        // at character 4, so the range is 6 to 8, which is the "=".
        EXPECT_EQ(error.start, (c.at - 1) * 2);
    }
    // The kept parser parses again after a rejection.
    EXPECT_EQ(Compile(u"A").records, (std::vector<TNumberingRecord>{{1, 3, 0}}));
}

} // namespace
