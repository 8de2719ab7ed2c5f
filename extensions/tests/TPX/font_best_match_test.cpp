// The best-match search among offered fonts and the table of replacement characters.
#include "core/services/atom_tables.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "graphics/typography/font_handler.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/font_best_match.h"
#include "extensions/TPX/font_record_info.h"
#include "extensions/TPX/replacement_characters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

using namespace TPX;

namespace {

// A font with style bits and a style name.
class XTestFont final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontAccess>> {
public:
    // The style is an atom, not text, and 0 stands for a font without a style name. The
    // constructor only stores the two values.
    XTestFont(int32_t bits, uint32_t style) : styleBits(bits), styleAtom(style) {}
    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return styleAtom; }
    uint32_t FullNameAtom() override { return 0; }
    uint32_t PostScriptNameAtom() override { return 0; }
    // Answers only for the style tag, with the same atom as TypeFaceAtom. Each other tag gets 0,
    // so bits and style name are all that can tell two test fonts apart.
    uint32_t NameAtom(uint32_t tag, int32_t) override { return tag == kNameStyle ? styleAtom : 0; }
    // The bits come back both as the result and in the first word of out. The second word is set
    // to 0, and out may be null when only the result is wanted.
    int32_t GetStyleBits(int32_t out[2]) override {
        if (out) out[0] = styleBits, out[1] = 0;
        return styleBits;
    }

private:
    int32_t styleBits;
    uint32_t styleAtom;
};

// Keeps one reference to each font that Font makes until TearDown, so a test can compare raw
// pointers with Best() throughout its body.
class FontBestMatchTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        atoms = new Sorvex::XStringAtoms;
    }
    // Undoes SetUp in reverse: the fonts and the atom table are released while the kernel fixture
    // is still up, and the base class goes last.
    void TearDown() override {
        for (XTestFont* f : fonts)
            f->Release();
        atoms->Release();
        KernelTest::TearDown();
    }
    uint32_t Atom(const char16_t* text) {
        const CStr s(text);
        return atoms->Atomize(&s);
    }
    // The fixture owns the result, so callers must not release it. A null style gives atom 0. The
    // vector may grow while earlier results are in use, because it moves only the pointers, not
    // the fonts.
    XTestFont* Font(int32_t bits, const char16_t* style) {
        fonts.push_back(new XTestFont(bits, style ? Atom(style) : 0));
        return fonts.back();
    }

    Sorvex::XStringAtoms* atoms = nullptr;
    std::vector<XTestFont*> fonts;
};

TEST_F(FontBestMatchTest, FewerUnwantedBitsWin) {
    // The first word holds the bits wanted, the second those not wanted; here that is every bit
    // but bold. Font 0x03 has 0x02 among the unwanted bits, font 0x01 has none.
    const int32_t bits[2] = {kStyleBitBold, ~kStyleBitBold};
    TFontBestMatch match(0, bits, atoms);
    XTestFont* boldItalic = Font(0x03, nullptr);
    XTestFont* bold = Font(0x01, nullptr);
    match.Offer(boldItalic);
    // The first font offered is held even though it has an unwanted bit, since there is nothing
    // better yet.
    EXPECT_EQ(match.Best(), boldItalic);
    match.Offer(bold);
    EXPECT_EQ(match.Best(), bold);
    // A worse one offered later does not displace it.
    match.Offer(Font(0x03, nullptr));
    EXPECT_EQ(match.Best(), bold);
}

TEST_F(FontBestMatchTest, WantedBitsThenStyleNameDecide) {
    // Neither font in the first block is italic, so they tie on unwanted bits and the wanted bold
    // bit must decide.
    const int32_t bits[2] = {kStyleBitBold, kStyleBitItalic};
    {
        TFontBestMatch match(0, bits, atoms);
        XTestFont* plain = Font(0, nullptr);
        XTestFont* bold = Font(kStyleBitBold, nullptr);
        match.Offer(plain);
        match.Offer(bold);
        EXPECT_EQ(match.Best(), bold);
    }
    struct TCase {
        const char16_t* first;
        const char16_t* second;
        // False also covers a tie, where the font offered first has to stay.
        bool secondWins;
    };
    const TCase cases[] = {
        {u"Semibold", u"Bold", true}, // "Semi" shares 0 positions with "Bold", "Bold" 4
        {u"Bold", u"Bolt", false},
        {u"Demi", u"Bold Condensed", true}, // shorter length counts: 0 against 4
        {u"Bold", u"Bold", false},          // a tie: the first stays
        {u"Bxld", u"Bold", true},
    };
    for (const TCase& c : cases) {
        // A new match for each case, so that no best font carries over. Both fonts have the same
        // bits, which leaves the name: against "Bold", "Bolt" agrees in 3 positions and "Bold" in
        // 4.
        TFontBestMatch match(Atom(u"Bold"), bits, atoms);
        XTestFont* first = Font(kStyleBitBold, c.first);
        XTestFont* second = Font(kStyleBitBold, c.second);
        match.Offer(first);
        match.Offer(second);
        EXPECT_EQ(match.Best(), c.secondWins ? second : first) << CStr(c.second).ToUTF8();
    }
}

TEST_F(FontBestMatchTest, SeedGivesTheStyleNameAndRestartForgets) {
    // With no bit wanted or unwanted, the style name alone ranks the fonts.
    const int32_t bits[2] = {0, 0};
    XTestFont* seed = Font(0, u"Oblique");
    // No style atom is passed here: the seed supplies the name to look for and is itself the first
    // best font, matching "Oblique" in all 7 positions.
    TFontBestMatch match(bits, seed, atoms);
    EXPECT_EQ(match.Best(), seed);
    XTestFont* oblique = Font(0, u"Obl");
    match.Offer(oblique); // 3 positions against 7: the seed stays
    EXPECT_EQ(match.Best(), seed);
    match.Restart(nullptr);
    EXPECT_EQ(match.Best(), nullptr);
    // The font refused a moment ago is now taken, because the seed no longer competes.
    match.Offer(oblique);
    EXPECT_EQ(match.Best(), oblique);
    TFontBestMatch valued(0, bits, 7, seed, atoms);
    EXPECT_EQ(valued.Value(), 7);
    EXPECT_EQ(valued.Best(), seed);
}

// Lays the words out in the machine's own byte order, two bytes each, by growing the vector and
// copying into its last two bytes.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.resize(bytes.size() + 2);
        std::memcpy(bytes.data() + bytes.size() - 2, &w, 2);
    }
    return bytes;
}

TEST(ReplacementCharactersTest, GroupsMapRunsOfCharacters) {
    // The first word counts the groups; each group is a first character, a run length and that
    // many replacements. Group one maps 0x2018 and 0x2019 to 0x0027, then group two maps 0x2019
    // again, to 0x0060.
    const std::vector<uint8_t> bytes = Words({2, 0x2018, 2, 0x0027, 0x0027, 0x2019, 1, 0x0060});
    TempRef<XReplacementCharacters> table;
    table.Attach(new XReplacementCharacters(std::span<const uint8_t>(bytes)));
    EXPECT_EQ(table->GetReplacement(0x2018), 0x0027);
    EXPECT_EQ(table->GetReplacement(0x2019), 0x0060); // the later entry wins
    EXPECT_EQ(table->GetReplacement(0x201A), kNoReplacement);
    // Characters beyond 16 bits and negative ones must answer that there is no replacement, just
    // like a character absent from the table.
    EXPECT_EQ(table->GetReplacement(0x10000), kNoReplacement);
    EXPECT_EQ(table->GetReplacement(-1), kNoReplacement);
    EXPECT_EQ(table->Reserved(5), 0);
}

TEST(ReplacementCharactersTest, ShortOrOddResourcesAreReadToTheirEnd) {
    struct TCase {
        std::vector<uint8_t> bytes;
        // The entries really read, not the number the words claim: a run said to be 30000 long
        // with two words left gives 2.
        size_t count;
    };
    const TCase cases[] = {
        {{}, 0},
        {Words({5}), 0},
        {Words({1, 0x41, 30000, 0x61, 0x62}), 2},
        {Words({1, 0x41, 0xFFFF, 0x61}), 0}, // a negative count
        {Words({-1 & 0xFFFF, 0x41, 1, 0x61}), 0},
        {Words({1, 0xFFFF, 3, 1, 2, 3}), 3}, // the run wraps to 0 and 1
    };
    for (const TCase& c : cases) {
        XReplacementCharacters table{std::span<const uint8_t>(c.bytes)};
        EXPECT_EQ(table.Count(), c.count);
    }
}

// A document's font record read as a font description: names as strings, the style bits only
// as a code word, numbers converted, and what does not convert answers false.
TEST_F(FontBestMatchTest, FontRecordsAnswerAsFontDescriptions) {
    TRecord record(0);
    TValue bits;
    // Stored as a code word, while the font number below is a 16-bit integer. The getters are told
    // apart by these types.
    bits.Set(kTypeCodeWord, 0x3);
    record.SetElement(kFontStyleBitsTag, &bits, true);
    TValue number;
    number.Set(kTypeInt16, uintptr_t(12));
    record.SetElement(kNameLegacyFontNumber, &number, true);
    TValue name;
    TempRef<CStr> text(CStr::Create("Liberation Sans"));
    name.Set(text.Get(), kCStrClassTag);
    record.SetElement(kNameFull, &name, true);
    TempRef<XFontRecordToFontInfo> info;
    // The record is declared earlier in the test, so it outlives this reader of it.
    info.Attach(new XFontRecordToFontInfo(&record));
    EXPECT_TRUE(info->Has(kNameFull));
    EXPECT_FALSE(info->Has(kNameFamily));
    int32_t word = 0;
    EXPECT_TRUE(info->GetLong(kFontStyleBitsTag, &word));
    EXPECT_EQ(word, 3);
    EXPECT_FALSE(info->GetLong(kNameLegacyFontNumber, &word)) << "only a code word";
    int16_t shortValue = 0;
    EXPECT_TRUE(info->GetShort(kNameLegacyFontNumber, &shortValue));
    EXPECT_EQ(shortValue, 12);
    int32_t integer = 0;
    // The same 16-bit element also answers as a wider integer, unlike with GetLong above.
    EXPECT_TRUE(info->GetInteger(kNameLegacyFontNumber, &integer));
    EXPECT_EQ(integer, 12);
    EXPECT_FALSE(info->GetInteger(kNameFamily, &integer));
    // An element that does not convert answers false, not a conversion failure.
    // An element that does not convert answers false, not a conversion failure.
    EXPECT_FALSE(info->GetShort(kFontStyleBitsTag, &shortValue)) << "a code word is no number";
    EXPECT_FALSE(info->GetInteger(kNameFull, &integer)) << "a name is no number";
    TempRef<CStr> full;
    // GetName hands over a reference, which Attach takes without adding another. For a missing
    // name it returns null, so there is nothing to release.
    full.Attach(info->GetName(kNameFull));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ToUTF8(), "Liberation Sans");
    EXPECT_EQ(info->GetName(kNameStyle), nullptr);
    TValue copy;
    EXPECT_TRUE(info->GetValue(kNameLegacyFontNumber, &copy));
    EXPECT_EQ(copy.GetInt16(), 12);
    // A value that is no record has no elements.
    TValue plain;
    plain.Set(kTypeInt32, 5);
    TempRef<XFontRecordToFontInfo> none;
    // Building the reader on a plain number is allowed; its queries then answer as if each element
    // were missing.
    none.Attach(new XFontRecordToFontInfo(&plain));
    EXPECT_FALSE(none->Has(kNameFull));
    EXPECT_EQ(none->GetName(kNameFull), nullptr);
}

} // namespace
