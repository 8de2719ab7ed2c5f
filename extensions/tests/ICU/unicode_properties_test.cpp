// The Unicode service object and its character properties, checked against the Unicode
// Character Database that the library speaks.
#include "extensions/tests/ICU/unicode_service_fixture.h"

#include "core/tests/exception_expect.h"

#include <cstdio>
#include <map>

namespace {

constexpr int32_t kLastCodePoint = 0x10FFFF;

// The two category letters go into one number with the first in the high byte: "Lu" is 0x4C * 256
// + 0x75 = 0x4C75. The string must have at least two letters.
uint16_t Packed(const std::string& category) {
    return static_cast<uint16_t>(category[0] * 256 + category[1]);
}

// Four digits are the minimum, not a fixed width: 0x41 gives "0041" and 0x1F600 gives "1F600", the
// form that the library's ideograph names end in.
std::string Hex(int32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(c));
    return text;
}

// The name the library gives the code points of a range line, empty where it gives none.
std::string RangeName(const std::string& label, int32_t c) {
    // The label is searched and not compared whole, so the ideograph extensions match too. U+4E00
    // becomes "CJK UNIFIED IDEOGRAPH-4E00".
    if (label.find("CJK Ideograph") != std::string::npos) return "CJK UNIFIED IDEOGRAPH-" + Hex(c);
    if (label.find("Tangut Ideograph") != std::string::npos) return "TANGUT IDEOGRAPH-" + Hex(c);
    return {};
}

} // namespace

TEST(UnicodeService, EveryCharacterOfTheDatabaseHasItsNameAndCategory) {
    auto service = UnicodeInterface<Sorvex::IUnicodeService>();
    ASSERT_TRUE(service);
    std::vector<bool> assigned(kLastCodePoint + 1);
    const auto lines = ReadDataFile("UnicodeData.txt");
    // Without this check a short or empty data file would let the loops pass with little or
    // nothing compared.
    ASSERT_GT(lines.size(), 30000u);
    // One string is reused for the whole run. CharacterName fills the string it is given and
    // returns that same object, which is checked for each character.
    TempRef<CStr> name(CStr::Create(nullptr, 0, kStrEncodingUTF16));
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& f = lines[i];
        const int32_t first = static_cast<int32_t>(std::stoul(f[0], nullptr, 16));
        int32_t last = first;
        // A large range takes two lines, one for its first and one for its last code point. The
        // second is consumed here with ++i, so the outer loop does not take it for a character of
        // its own. Hangul syllables, for example, run from AC00 to D7A3.
        if (f[1].find(", First>") != std::string::npos)
            last = static_cast<int32_t>(std::stoul(lines[++i][0], nullptr, 16));
        for (int32_t c = first; c <= last; ++c) {
            assigned[static_cast<size_t>(c)] = true;
            ASSERT_EQ(service->GeneralCategory(c), Packed(f[2])) << Hex(c);
            ASSERT_EQ(service->CharacterName(c, name.Get()), name.Get());
            // A real name must match exactly. Labels in angle brackets are not names: ideograph
            // ranges are compared with the built name, Hangul syllables by their prefix, and the
            // rest, such as controls, by category alone.
            if (f[1][0] != '<') {
                ASSERT_EQ(name->ToUTF8(), f[1]) << Hex(c);
            } else if (first != last && !RangeName(f[1], c).empty()) {
                ASSERT_EQ(name->ToUTF8(), RangeName(f[1], c)) << Hex(c);
            } else if (f[1].find("Hangul Syllable") != std::string::npos) {
                ASSERT_EQ(name->ToUTF8().rfind("HANGUL SYLLABLE ", 0), 0u) << Hex(c);
            }
        }
    }
    for (int32_t c = 0; c <= kLastCodePoint; ++c)
        if (!assigned[static_cast<size_t>(c)]) {
            // A code point that no line covers must give 0 and not a packed category, so callers
            // can test for "unassigned" with a plain comparison to zero.
            ASSERT_EQ(service->GeneralCategory(c), 0) << Hex(c);
        }
}

TEST(UnicodeService, BlocksAreTheRowsWhoseRangeHoldsTheCharacter) {
    auto service = UnicodeInterface<Sorvex::IUnicodeService>();
    ASSERT_TRUE(service);
    ASSERT_EQ(service->BlockCount(), 125);
    // Every row's range is a block of the database (which has added blocks since, and renamed
    // some, but moved none of these).
    std::map<std::pair<int32_t, int32_t>, std::string> blocks;
    for (const auto& f : ReadDataFile("Blocks.txt")) {
        // The first field has the form "0370..03FF", so the upper end starts two characters after
        // the dots are found.
        const size_t dots = f[0].find("..");
        blocks[{static_cast<int32_t>(std::stoul(f[0].substr(0, dots), nullptr, 16)),
                static_cast<int32_t>(std::stoul(f[0].substr(dots + 2), nullptr, 16))}] = f[1];
    }
    // Zero stands for "in no block", which is why rows are counted from 1.
    std::vector<int32_t> expected(kLastCodePoint + 1, 0);
    int32_t previousLast = -1;
    for (int32_t row = 1; row <= 125; ++row) {
        int32_t first = -1, last = -1, usedFirst = -1, usedLast = -1;
        service->BlockRange(row, &first, &last);
        service->BlockUsedRange(row, &usedFirst, &usedLast);
        EXPECT_TRUE(blocks.count({first, last})) << row;
        // A row must start after the end of the one before, so rows are in ascending order and
        // cannot overlap. Starting at -1 lets the first row begin at code point 0.
        EXPECT_GT(first, previousLast) << row;
        // The used range must lie inside the block: for row 8 below, 0374 to 03FB within 0370 to
        // 03FF.
        EXPECT_LE(first, usedFirst);
        EXPECT_LE(usedFirst, usedLast);
        EXPECT_LE(usedLast, last);
        previousLast = last;
        for (int32_t c = first; c <= last; ++c)
            expected[static_cast<size_t>(c)] = row;
    }
    // The lookup is compared at every code point, so a mistake at a block's edge or in a gap
    // between blocks is caught, not just one in the middle.
    for (int32_t c = 0; c <= kLastCodePoint; ++c)
        ASSERT_EQ(service->BlockOfCharacter(c), expected[static_cast<size_t>(c)]) << Hex(c);
    EXPECT_EQ(service->BlockOfCharacter(0x41), 1);
    EXPECT_EQ(service->BlockOfCharacter(0x20AC), 51);
    EXPECT_EQ(service->BlockOfCharacter(0x110000), 0);
    EXPECT_EQ(service->BlockOfCharacter(-1), 0);
}

TEST(UnicodeService, BlockRowsAndTheirRefusals) {
    auto service = UnicodeInterface<Sorvex::IUnicodeService>();
    ASSERT_TRUE(service);
    TempRef<CStr> last(service->BlockName(125, nullptr));
    EXPECT_EQ(last->ToUTF8(), "Supplementary Private Use Area-B");
    CStr into("old text");
    // A string passed in has its old text replaced and is itself returned, while null above makes
    // the call supply a string.
    EXPECT_EQ(service->BlockName(32, &into), &into);
    EXPECT_EQ(into.ToUTF8(), "Ethiopoic");
    int32_t first = 0, end = 0;
    service->BlockRange(8, &first, &end);
    EXPECT_EQ(first, 0x0370);
    EXPECT_EQ(end, 0x03FF);
    // Either output may be null, so a caller can ask for one end alone.
    service->BlockUsedRange(8, &first, nullptr);
    service->BlockUsedRange(8, nullptr, &end);
    EXPECT_EQ(first, 0x0374);
    EXPECT_EQ(end, 0x03FB);
    EXPECT_EQ(service->BlockClass(7), 0x02);
    EXPECT_EQ(service->BlockClass(125), 0x08);
    EXPECT_EQ(service->BlockRangeBit(14), 71);
    // A valid row can answer -1 here without an error, unlike a bad index, which is refused below.
    EXPECT_EQ(service->BlockRangeBit(10), -1);
    // Rows run from 1 to 125, so 0 and 126 are the nearest bad indexes on each side. The marker 7
    // shows that a refused call leaves its outputs as they were.
    for (int32_t index : {0, 126, -3}) {
        int32_t untouched = 7;
        EXPECT_ERROR_STATUS(TempRef<CStr>(service->BlockName(index, nullptr)), kStatusBadParameter);
        EXPECT_ERROR_STATUS(service->BlockRange(index, &untouched, &untouched),
                            kStatusBadParameter);
        EXPECT_ERROR_STATUS(service->BlockClass(index), kStatusBadParameter);
        EXPECT_ERROR_STATUS(service->BlockUsedRange(index, &untouched, nullptr),
                            kStatusBadParameter);
        EXPECT_ERROR_STATUS(service->BlockRangeBit(index), kStatusBadParameter);
        EXPECT_EQ(untouched, 7);
    }
}

TEST(UnicodeService, CharacterQuestions) {
    auto service = UnicodeInterface<Sorvex::IUnicodeService>();
    ASSERT_TRUE(service);
    TempRef<CStr> a(service->CharacterName(0x41, nullptr));
    EXPECT_EQ(a->ToUTF8(), "LATIN CAPITAL LETTER A");
    CStr into("kept?");
    // A value above the last code point is no error: the given string is emptied, so its old text
    // cannot be mistaken for a name.
    EXPECT_EQ(service->CharacterName(0x110000, &into), &into);
    EXPECT_TRUE(into.IsEmpty());
    // The values are the two category letters packed as in Packed: 0x4C75 is "Lu", 0x4E64 is "Nd"
    // and 0x5A73 is "Zs".
    EXPECT_EQ(service->GeneralCategory(0x41), 0x4C75);
    EXPECT_EQ(service->GeneralCategory(0x30), 0x4E64);
    EXPECT_EQ(service->GeneralCategory(0x20), 0x5A73);
    EXPECT_EQ(service->GeneralCategory(0x378), 0);
    EXPECT_EQ(service->GeneralCategory(-5), 0);
    struct TCase {
        int32_t c;
        bool printable;
        bool white;
    };
    // The two answers are independent: a tab is white but not printable, U+3000 is both, and the
    // no-break space U+00A0 is printable but not white. Private use characters count as printable,
    // and U+E836 among them is white too.
    for (const TCase& t :
         {TCase{0xE000, true, false}, TCase{0xF8FF, true, false}, TCase{0x0007, false, false},
          TCase{0x0041, true, false}, TCase{0xE836, true, true}, TCase{0xE833, true, false},
          TCase{0x00A0, true, false}, TCase{0x3000, true, true}, TCase{0x0009, false, true},
          TCase{0x0000, false, true}, TCase{-1, false, false}, TCase{0x110000, false, false}}) {
        EXPECT_EQ(service->IsPrintable(t.c), t.printable) << Hex(t.c);
        EXPECT_EQ(service->IsWhiteSpace(t.c), t.white) << Hex(t.c);
    }
}

TEST(UnicodeService, AnswersItsInterfacesAndCountsOnce) {
    auto service = UnicodeInterface<Sorvex::IUnicodeService>();
    ASSERT_TRUE(service);
    EXPECT_EQ(service->AcquireInterface(IID_IUnicodeConverter), nullptr);
    IVLUnknown* unknown = service->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(unknown, static_cast<IVLUnknown*>(service.Get()));
    TempRef<Sorvex::IUnicodeCaseMapping> cases(static_cast<Sorvex::IUnicodeCaseMapping*>(
        unknown->AcquireInterface(IID_IUnicodeCaseMapping)));
    ASSERT_TRUE(cases);
    // The extra reference is taken through one interface and given back through another. The
    // returned counts differ by exactly one only if both work on the same counter.
    const int32_t count = cases->AddRef();
    EXPECT_EQ(service->Release(), count - 1) << "one count for all interfaces";
    // This gives back the reference acquired for IID_IVLUnknown, which no TempRef holds.
    unknown->Release();
    // The registry keeps the service it made.
    TempRef<Sorvex::IUnicodeService> again(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    EXPECT_EQ(again.Get(), service.Get());
}
