// Operator tables of every resource kind: lookup by longest match, exact matches before
// alternates, the stream and string forms, and printing back by variant.
#include "calc/parser/scanner_operator_table.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace {

// Builds an 'FoSc' resource entry by entry.
class TResourceBuilder {
public:
    TResourceBuilder& Text8(int id, int variant, int kind, const std::string& text) {
        Head(id, variant, kind);
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    TResourceBuilder& Text16(int id, int variant, const std::u16string& text,
                             const std::u16string& alternates = {}) {
        Head(id, variant, alternates.empty() ? 2 : 3);
        bytes.push_back(static_cast<uint8_t>(text.size()));
        Units(text);
        Units(alternates);
        return *this;
    }
    TResourceBuilder& Setting(int id, int kind) {
        Head(id, 0, kind);
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(bytes.size() + 2);
        out[0] = static_cast<uint8_t>(count);
        std::copy(bytes.begin(), bytes.end(), out.begin() + 2);
        return out;
    }

private:
    void Head(int id, int variant, int kind) {
        ++count;
        bytes.push_back(static_cast<uint8_t>(id));
        bytes.push_back(static_cast<uint8_t>(variant));
        bytes.push_back(static_cast<uint8_t>(kind));
    }
    void Units(const std::u16string& s) {
        for (char16_t c : s) {
            uint8_t b[2];
            std::memcpy(b, &c, 2);
            bytes.insert(bytes.end(), b, b + 2);
        }
    }
    int count = 0;
    std::vector<uint8_t> bytes;
};

TScannerOperatorTable Table(const std::vector<uint8_t>& bytes) {
    return TScannerOperatorTable(bytes.data(), static_cast<int32_t>(bytes.size()));
}

struct TFound {
    int length;
    int id;
    int variant;
    bool operator==(const TFound&) const = default;
};

TFound Lookup(const TScannerOperatorTable& table, const std::u16string& text) {
    int id = -1, variant = -1;
    const int length =
        table.LookupOperator(text.data(), static_cast<int>(text.size()), &id, &variant);
    return {length, length ? id : -1, length ? variant : -1};
}

std::vector<uint8_t> EveryKind() {
    return TResourceBuilder()
        .Text8(40, 0, 0, "=")
        .Text8(44, 0, 0, ">=")
        .Text8(46, 0, 1, "and")
        .Text16(45, 1, u"\u2264")
        .Text16(41, 1, u"<>", u"!=")
        .Text8(33, 0, 0, "*")
        .Text16(33, 1, u"\u00D7")
        .Setting(18, 5)
        .Setting(19, 4)
        .Bytes();
}

TEST(ScannerOperatorTable, EveryKindIsReadAndTheLongestMatchWins) {
    const auto table = Table(EveryKind());
    EXPECT_EQ(table.EntryCount(), 9);
    EXPECT_EQ(table.LongestLength(), 3);
    struct TCase {
        std::u16string input;
        TFound found;
    };
    const TScanValueInfo* settings = TArithmetic::ApplScanInfo();
    const TCase cases[] = {
        {u">=1", {2, 44, 0}},
        {u"==", {1, 40, 0}},
        {u"and", {3, 46, 0}},
        {u"AND", {3, 46, 0x700}}, // every position matched by its case alternate
        {u"aNd", {3, 46, 0x200}},
        {u"an", {0, -1, -1}},
        {u"\u2264", {1, 45, 1}},
        {u"<>", {2, 41, 1}},
        {u"!>", {2, 41, 0x101}},
        {u"!=", {2, 41, 0x301}},
        {u"\u00D7", {1, 33, 1}},
        {std::u16string(1, static_cast<char16_t>(settings->listSeparator)), {1, 18, 0}},
        {std::u16string(1, static_cast<char16_t>(settings->decimalSeparator)), {1, 19, 0}},
        {u"", {0, -1, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(table, c.input), c.found) << std::string(c.input.begin(), c.input.end());
}

TEST(ScannerOperatorTable, AnExactMatchBeatsAnEqualAlternateInEitherOrder) {
    const auto alternateFirst =
        Table(TResourceBuilder().Text16(50, 0, u"ab", u"AB").Text8(51, 0, 0, "Ab").Bytes());
    const auto exactFirst =
        Table(TResourceBuilder().Text8(51, 0, 0, "Ab").Text16(50, 0, u"ab", u"AB").Bytes());
    EXPECT_EQ(Lookup(alternateFirst, u"Ab"), (TFound{2, 51, 0}));
    EXPECT_EQ(Lookup(exactFirst, u"Ab"), (TFound{2, 51, 0}));
    // Between two alternate matches the first one stays.
    const auto twoAlternates =
        Table(TResourceBuilder().Text16(52, 0, u"xy", u"XY").Text16(53, 0, u"xz", u"XY").Bytes());
    EXPECT_EQ(Lookup(twoAlternates, u"XY"), (TFound{2, 52, 0x300}));
    // Between equal texts too, wherever their first units fall in the table.
    const auto sameText = Table(
        TResourceBuilder().Text8(60, 0, 0, "*").Text16(61, 0, u"+").Text8(62, 0, 0, "*").Bytes());
    EXPECT_EQ(Lookup(sameText, u"**"), (TFound{1, 60, 0}));
    EXPECT_EQ(Lookup(sameText, u"+"), (TFound{1, 61, 0}));
    // An alternate that starts with another unit than its text is found by either.
    const auto otherStart =
        Table(TResourceBuilder().Text16(63, 0, u"ab", u"ba").Text8(64, 0, 0, "b").Bytes());
    EXPECT_EQ(Lookup(otherStart, u"bb"), (TFound{2, 63, 0x100}));
    EXPECT_EQ(Lookup(otherStart, u"bc"), (TFound{1, 64, 0}));
}

TEST(ScannerOperatorTable, StreamAndStringForms) {
    const auto table = Table(EveryKind());
    const std::u16string text = u"AnD>=";
    TempRef<TPtrStream> stream(new TPtrStream(static_cast<const void*>(text.data()),
                                              static_cast<int32_t>(text.size() * 2)));
    stream->SetEncoding(kEncodingUnicode);
    int id = 0, variant = 0;
    EXPECT_EQ(table.LookupOperator(stream.Get(), &id, &variant), 3);
    EXPECT_EQ(id, 46);
    EXPECT_EQ(stream->GetPos(), 6) << "behind the operator";
    EXPECT_EQ(table.LookupOperator(stream.Get(), &id, nullptr), 2);
    EXPECT_EQ(id, 44);
    EXPECT_EQ(table.LookupOperator(stream.Get(), &id, &variant), 0) << "at the end";
    EXPECT_EQ(stream->GetPos(), 10);

    stream->SetPos(0);
    EXPECT_FALSE(table.MatchesOperator(stream.Get(), 44));
    EXPECT_EQ(stream->GetPos(), 0) << "unmoved when it does not match";
    EXPECT_TRUE(table.MatchesOperator(stream.Get(), 46));
    EXPECT_EQ(stream->GetPos(), 6);

    CStr string(u"x<>y");
    EXPECT_EQ(table.LookupOperator(&string, 2, 4, &id, &variant), 2);
    EXPECT_EQ(id, 41);
    EXPECT_EQ(table.LookupOperator(&string, 2, 2, &id, &variant), 0) << "only up to `last`";
    EXPECT_EQ(table.LookupOperator(&string, 0, 4, &id, &variant), 0);
}

TEST(ScannerOperatorTable, TranslateBackPrintsTheVariantAsked) {
    const auto table = Table(EveryKind());
    CStr text;
    struct TCase {
        int id;
        int variant;
        std::u16string printed;
    };
    const TCase cases[] = {
        {33, 0, u"*"},   {33, 1, u"\u00D7"},  {33, 7, u"*"}, // no such variant: the first
        {46, 0, u"and"}, {46, 0x700, u"AND"}, {46, 0x500, u"AnD"}, {41, 0x101, u"!>"}, {99, 0, u""},
    };
    for (const auto& c : cases) {
        table.TranslateBack(c.id, c.variant, &text);
        EXPECT_EQ(text.ToUTF16(), c.printed) << c.id << "/" << c.variant;
    }
    text = u"a";
    table.TranslateBackAppend(40, 0, &text);
    EXPECT_EQ(text.ToUTF16(), u"a=");
}

int32_t StatusOfBuilding(const std::vector<uint8_t>& bytes) {
    return ErrorStatusOf(
        [&] { TScannerOperatorTable t(bytes.data(), static_cast<int32_t>(bytes.size())); });
}

TEST(ScannerOperatorTable, DamagedResourcesAreRefused) {
    const auto good = EveryKind();
    EXPECT_EQ(StatusOfBuilding(good), 0);
    // Every cut falls short of an entry the count announces.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(StatusOfBuilding({good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)}),
                  kStatusBadParameter)
            << cut;
    std::vector<uint8_t> tooLong(6 + 129, '=');
    const uint8_t head[6] = {1, 0, 40, 0, 0, 129};
    std::copy(head, head + 6, tooLong.begin());
    EXPECT_EQ(StatusOfBuilding(tooLong), kStatusBadParameter) << "operator texts are at most 128";
}

} // namespace
