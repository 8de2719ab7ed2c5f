// The plain-text access: byte-order marks, line ends, chunks and the unit separator, over the
// Unicode service's conversion and normalisation.
#include "text/text_access/plain_text_access.h"
#include "text/tests/no_unicode_service.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/tests/unicode_data_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class PlainTextAccessTest : public KernelTest {
protected:
    // The access over the bytes in the named encoding.
    TempRef<XPlainTextAccess> Open(const std::vector<uint8_t>& bytes, const char* encoding) {
        data = bytes;
        stream.Attach(new TPtrStream(data.data(), static_cast<int32_t>(data.size())));
        TempRef<CStr> name(CStr::Create(encoding));
        return TempRef<XPlainTextAccess>(new XPlainTextAccess(stream.Get(), name.Get()));
    }
    // Every unit delivered, chunk by chunk.
    static std::u16string ReadAll(XPlainTextAccess* access,
                                  std::vector<int32_t>* chunks = nullptr) {
        std::u16string all;
        while (access->NextRun()) {
            char16_t buffer[256];
            int32_t before = static_cast<int32_t>(all.size());
            for (int32_t n; (n = access->GetCharacters(buffer, 256)) > 0;)
                all.append(buffer, static_cast<size_t>(n));
            if (chunks) chunks->push_back(static_cast<int32_t>(all.size()) - before);
        }
        return all;
    }
    static std::vector<uint8_t> Bytes(const std::u16string& text) {
        std::vector<uint8_t> b;
        for (char16_t u : text) {
            b.push_back(static_cast<uint8_t>(u));
            b.push_back(static_cast<uint8_t>(u >> 8));
        }
        return b;
    }

    std::vector<uint8_t> data;
    TempRef<TPtrStream> stream;
};

TEST_F(PlainTextAccessTest, EmptyTextHasNothingToRead) {
    for (const char* encoding : {"UTF-16", "UTF-8", "windows-1252"}) {
        TempRef<XPlainTextAccess> access = Open({}, encoding);
        EXPECT_EQ(access->Total(), 0) << encoding;
        EXPECT_FALSE(access->NextRun()) << encoding;
        EXPECT_EQ(access->RunLength(), 0);
    }
}

TEST_F(PlainTextAccessTest, OneByteLooksForNoMark) {
    // One byte of UTF-16 is no unit; one byte of UTF-8 is its character.
    EXPECT_EQ(Open({0xFF}, "UTF-16")->Total(), 0);
    TempRef<XPlainTextAccess> access = Open({'a'}, "UTF-8");
    EXPECT_EQ(ReadAll(access.Get()), u"a");
}

TEST_F(PlainTextAccessTest, UTF16MarksTellTheByteOrderAndAreDropped) {
    struct TCase {
        std::vector<uint8_t> bytes;
        std::u16string expected;
    } cases[] = {
        {{0xFE, 0xFF, 0x00, 'h', 0x00, 'i'}, u"hi"}, // high byte first: read swapped
        {{0xFF, 0xFE, 'h', 0x00, 'i', 0x00}, u"hi"}, // low byte first, as the machine
        {{'h', 0x00, 'i', 0x00}, u"hi"},             // no mark: the source's order
        {{0x00, 'h', 0x00, 'i'}, u"\u6800\u6900"},   // no mark, other order: as it stands
    };
    for (const TCase& c : cases) {
        TempRef<XPlainTextAccess> access = Open(c.bytes, "UTF-16");
        EXPECT_EQ(ReadAll(access.Get()), c.expected);
    }
}

TEST_F(PlainTextAccessTest, UTF8MarkIsDroppedOnlyForUTF8) {
    const std::vector<uint8_t> bytes = {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9};
    EXPECT_EQ(ReadAll(Open(bytes, "UTF-8").Get()), u"a\u00E9");
    EXPECT_EQ(ReadAll(Open(bytes, "windows-1252").Get()), u"\u00EF\u00BB\u00BFa\u00C3\u00A9");
}

TEST_F(PlainTextAccessTest, TextIsDeliveredComposed) {
    struct TCase {
        std::vector<uint8_t> bytes;
        const char* encoding;
        std::u16string expected;
    } cases[] = {
        {Bytes(u"e\u0301"), "UTF-16", u"\u00E9"},
        {{0xFE, 0xFF, 0x00, 'e', 0x03, 0x01}, "UTF-16", u"\u00E9"}, // the mark read swapped
        {{'e', 0xCC, 0x81}, "UTF-8", u"\u00E9"},
        {Bytes(u"\u212B"), "UTF-16", u"\u00C5"},       // a singleton: the Angstrom sign
        {Bytes(u"\u1100\u1161"), "UTF-16", u"\uAC00"}, // Hangul jamo
        {Bytes(u"\u0958"), "UTF-16", u"\u0915\u093C"}, // a composition that is left out
        // Composed already: the text comes as it is.
        {Bytes(u"caf\u00E9 \u65E5\u672C \uAC00 \u0416"), "UTF-16",
         u"caf\u00E9 \u65E5\u672C \uAC00 \u0416"},
        {{'a', 0xC3, 0xA9, '\n'}, "UTF-8", u"a\u00E9\r"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadAll(Open(c.bytes, c.encoding).Get()), c.expected) << c.encoding;
}

// The quick check lets a character pass the normaliser only where composition leaves it as it
// is: combining class 0 and a composition quick check of Yes in the character database.
TEST(StaysComposedTest, OnlyCharactersThatCompositionLeavesAloneStay) {
    std::vector<bool> unsafe(0x10000, false);
    const auto rows = UnicodeData();
    for (uint32_t c = 0; c < 0x10000; ++c)
        unsafe[c] = !rows[c].empty() && rows[c][3] != "0";
    std::string line;
    std::ifstream props(UnicodeDataFile("DerivedNormalizationProps.txt"));
    int quickChecks = 0;
    while (std::getline(props, line)) {
        line = line.substr(0, line.find('#'));
        if (line.find("NFC_QC") == std::string::npos) continue;
        const size_t dots = line.find("..");
        const uint32_t first = static_cast<uint32_t>(std::stoul(line, nullptr, 16));
        const uint32_t last =
            dots < line.find(';')
                ? static_cast<uint32_t>(std::stoul(line.substr(dots + 2), nullptr, 16))
                : first;
        for (uint32_t k = first; k <= last && k < 0x10000; ++k)
            unsafe[k] = true;
        ++quickChecks;
    }
    ASSERT_GT(quickChecks, 100);
    int staying = 0;
    for (uint32_t c = 0; c < 0x10000; ++c) {
        const bool stays = StaysComposed(static_cast<char16_t>(c));
        if (stays) ++staying;
        ASSERT_FALSE(stays && unsafe[c]) << std::hex << "U+" << c;
    }
    for (const char16_t c : {0xD800, 0xDFFF, 0xFFFF})
        EXPECT_FALSE(StaysComposed(c));
    // The check passes nearly all of the BMP's characters of class 0 without a quick check.
    EXPECT_GT(staying, 60000);
}

TEST_F(PlainTextAccessTest, LineEndsBecomeOneCR) {
    struct TCase {
        std::u16string text, expected;
    } cases[] = {
        {u"a\r\nb\nc\r", u"a\rb\rc\r"},
        {u"a\r\rb", u"a\r\rb"},
        {u"a\u2028b\u2029", u"a\rb\r"},
        {u"\tx\r\n", u"\tx\r"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadAll(Open(Bytes(c.text), "UTF-16").Get()), c.expected);
}

TEST_F(PlainTextAccessTest, CRLFAcrossTheChunkLimitStaysInOneChunk) {
    std::u16string text(kPlainTextChunkUnits - 1, u'x');
    text += u"\r\ny";
    TempRef<XPlainTextAccess> access = Open(Bytes(text), "UTF-16");
    EXPECT_EQ(access->Total(), kPlainTextChunkUnits + 2);
    std::vector<int32_t> chunks;
    const std::u16string all = ReadAll(access.Get(), &chunks);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], kPlainTextChunkUnits); // 8191 x and the CR, of 8193 units consumed
    EXPECT_EQ(all.substr(all.size() - 2), u"\ry");
    // Reset starts over.
    access->Reset();
    EXPECT_EQ(access->RunLength(), kPlainTextChunkUnits + 2);
    EXPECT_EQ(ReadAll(access.Get()), all);
}

// What follows a CR at the chunk's limit is read into the same chunk: a run of CRs up to the
// unit after it, which a LF ends and anything else joins.
TEST_F(PlainTextAccessTest, UnitsAfterACRAtTheLimitJoinItsChunk) {
    const std::u16string before(kPlainTextChunkUnits - 1, u'x');
    struct TCase {
        std::u16string tail;
        std::u16string firstChunkEnd; // after the x
        int32_t consumed;             // units of the first chunk
        std::u16string rest;
    } cases[] = {
        {u"\r\r\r\ny", u"\r\r\r", kPlainTextChunkUnits + 3, u"y"},
        {u"\rz!", u"\rz", kPlainTextChunkUnits + 1, u"!"},
        {u"\r\n", u"\r", kPlainTextChunkUnits + 1, u""},
        {u"\r", u"\r", kPlainTextChunkUnits, u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tail of " << c.tail.size());
        TempRef<XPlainTextAccess> access = Open(Bytes(before + c.tail), "UTF-16");
        ASSERT_TRUE(access->NextRun());
        std::vector<char16_t> buffer(kPlainTextChunkUnits + 8);
        const int32_t n = access->GetCharacters(buffer.data(), static_cast<int32_t>(buffer.size()));
        EXPECT_EQ(std::u16string(buffer.data() + before.size(), buffer.data() + n),
                  c.firstChunkEnd);
        EXPECT_EQ(access->RunLength(), access->Total()); // the first chunk starts at 0
        ASSERT_EQ(access->NextRun(), !c.rest.empty());
        if (c.rest.empty()) continue;
        EXPECT_EQ(access->Total() - access->RunLength(), c.consumed);
        const int32_t m = access->GetCharacters(buffer.data(), static_cast<int32_t>(buffer.size()));
        EXPECT_EQ(std::u16string(buffer.data(), buffer.data() + m), c.rest);
    }
}

TEST_F(PlainTextAccessTest, UnitSeparatorIsSkippedUnlessKept) {
    TempRef<XPlainTextAccess> access = Open(Bytes(u"a\u001Fb"), "UTF-16");
    ASSERT_TRUE(access->NextRun());
    char16_t buffer[4] = {};
    EXPECT_EQ(access->GetCharacters(buffer, 4), 2);
    EXPECT_EQ(std::u16string(buffer, 2), u"ab");
    access->Reset();
    access->SetSoftHyphens(true);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(access->GetCharacters(buffer, 4), 3);
    EXPECT_EQ(buffer[1], 0x1F);
    EXPECT_EQ(access->GetCharacters(nullptr, 4), 0);
}

TEST_F(PlainTextAccessTest, AnswersOfAPlainTextAccess) {
    TempRef<XPlainTextAccess> access = Open(Bytes(u"abc"), "UTF-16");
    EXPECT_EQ(access->AcquireRangeIterator(IID_ISorvexTextAccess, IID_ISorvexTextRangeIterator),
              nullptr);
    EXPECT_FALSE(access->RunHasRanges());
    EXPECT_EQ(access->RunLanguage(), 0);
    EXPECT_EQ(access->SourceEncoding(), 0x8000);
    EXPECT_EQ(access->ProgressUnitsRemaining(), 3);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(access->RunLength(), 3); // counted from the chunk's start
    EXPECT_FALSE(access->NextRun());
    EXPECT_EQ(access->ProgressUnitsRemaining(), 0);
    TempRef<IVLUnknown> other(access->AcquireInterface(IID_ISorvexTextAccess));
    EXPECT_EQ(static_cast<void*>(other.Get()), static_cast<ISorvexTextAccess*>(access.Get()));
}

TEST_F(PlainTextAccessTest, MissingSourceOrNameIsRefused) {
    TempRef<CStr> name(CStr::Create("UTF-8"));
    uint8_t byte = 'a';
    TempRef<TPtrStream> s(new TPtrStream(&byte, 1));
    EXPECT_ERROR_STATUS(new XPlainTextAccess(nullptr, name.Get()), kStatusBadParameter);
    EXPECT_ERROR_STATUS(new XPlainTextAccess(s.Get(), nullptr), kStatusBadParameter);
}

TEST_F(PlainTextAccessTest, WithoutTheUnicodeServiceNothingIsOpened) {
    const std::vector<uint8_t> bytes = Bytes(u"abc");
    TNoUnicodeService none;
    for (const char* encoding : {"UTF-16", "UTF-8"})
        EXPECT_EQ(static_cast<uint32_t>(ErrorStatusOf([&] { Open(bytes, encoding); })),
                  static_cast<uint32_t>(kStatusMissing))
            << encoding;
}

} // namespace
