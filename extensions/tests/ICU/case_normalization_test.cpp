// Case mapping and normalisation of the Unicode service.
#include "extensions/tests/ICU/unicode_service_fixture.h"

#include "extensions/ICU/stream_char_iterator.h"

#include "core/kernel/ptr_stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "testing/test_paths.h"

#include <memory>

namespace {

// The units of a stream from its start.
std::u16string UnitsOfStream(TStream* s) {
    // The stream may stand at its end, as NormalizeStream leaves it. A caller that cares about the
    // position has to check it before calling this.
    s->SetPos(0);
    std::u16string units;
    // Two bytes make a unit, so an odd last byte is left unread.
    for (int32_t n = s->EoF() / 2; n > 0; --n) {
        uint16_t u = 0;
        *s >> u;
        units.push_back(static_cast<char16_t>(u));
    }
    return units;
}

// Writes unit by unit, surrogates included, and rewinds, so that the code under test starts
// reading at the first unit.
TempRef<TTempStream> StreamOfUnits(const std::u16string& units) {
    TempRef<TTempStream> s(new TTempStream());
    for (char16_t u : units)
        *s.Get() << static_cast<uint16_t>(u);
    s->SetPos(0);
    return s;
}

} // namespace

// The result may be longer than the source, so it cannot be written into a buffer of the source's
// length: sharp s is one unit and becomes the two units of SS, and the four units of the second
// text become five.
TEST(UnicodeCaseMapping, StringsGrowWhenTheirMappingNeedsMore) {
    auto cases = UnicodeInterface<Sorvex::IUnicodeCaseMapping>();
    ASSERT_TRUE(cases);
    TempRef<CStr> sharpS(NewUnits(u"\u00DF"));
    TempRef<CStr> upper(cases->ToUpper(sharpS.Get(), nullptr));
    EXPECT_EQ(UnitsOf(upper.Get()), u"SS");
    TempRef<CStr> four(NewUnits(u"ab\u00E9\u00DF"));
    TempRef<CStr> upperFour(cases->ToUpper(four.Get(), nullptr));
    EXPECT_EQ(UnitsOf(upperFour.Get()), u"AB\u00C9SS");
    TempRef<CStr> empty(NewUnits(u""));
    TempRef<CStr> lower(cases->ToLower(empty.Get(), nullptr));
    // An empty text gives an empty string, not a null pointer.
    EXPECT_TRUE(lower->IsEmpty());
    // The locale matters for some letters: Turkish maps i to the dotted capital U+0130. The calls
    // with a null locale use the default rules.
    CStr turkish("tr");
    TempRef<CStr> i(NewUnits(u"i"));
    TempRef<CStr> dotted(cases->ToUpper(i.Get(), &turkish));
    EXPECT_EQ(UnitsOf(dotted.Get()), u"\u0130");
    TempRef<CStr> words(NewUnits(u"hello wORLD"));
    TempRef<CStr> title(cases->ToTitle(words.Get(), nullptr, nullptr));
    EXPECT_EQ(UnitsOf(title.Get()), u"Hello World");
    TempRef<CStr> folded(cases->FoldCase(sharpS.Get(), 0));
    EXPECT_EQ(UnitsOf(folded.Get()), u"ss");
    // The single-character calls take whole code points, as U+10400 shows, and must answer with
    // one. The title case of U+01C6 is U+01C5, which differs from its upper case U+01C4. U+0130
    // folds to two code points under the full rules and so comes back unchanged.
    EXPECT_EQ(cases->ToUpperChar(0x3B1), 0x391);
    EXPECT_EQ(cases->ToLowerChar(0x10400), 0x10428);
    EXPECT_EQ(cases->ToTitleChar(0x1C6), 0x1C5);
    EXPECT_EQ(cases->FoldCaseChar(0x130, 0), 0x130);
}

TEST(UnicodeCaseMapping, InPlaceMappingKeepsTheLength) {
    // This interface works on a raw buffer of a given length, so a mapping that would need more
    // units cannot be applied.
    auto cases = UnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>();
    ASSERT_TRUE(cases);
    struct TCase {
        std::u16string text;
        bool upperFirst;
        std::u16string title;
    };
    // With upperFirst false the first word keeps its lower-case start, as when the buffer
    // continues a word begun earlier. The third text shows what starts a new word: tab, U+3000 and
    // U+E830 do, the no-break space does not, so its e stays small.
    for (const TCase& t :
         {TCase{u"hello wORLD", true, u"Hello World"}, TCase{u"hello wORLD", false, u"hello World"},
          TCase{u"a\tb\u3000c\uE830d\u00A0e", true, u"A\tB\u3000C\uE830D\u00A0e"},
          TCase{u"", true, u""}}) {
        // A copy, because the mapping overwrites the buffer and the row is const.
        std::u16string units = t.text;
        cases->TitleInPlace(units.data(), static_cast<int32_t>(units.size()), t.upperFirst);
        EXPECT_EQ(units, t.title);
    }
    // The pair of U+10428 stays as it is: each unit is mapped alone. ß has no one-unit upper
    // case and stays too.
    std::u16string units = u"\U00010428\u00DFx";
    cases->UpperInPlace(units.data(), static_cast<int32_t>(units.size()));
    EXPECT_EQ(units, u"\U00010428\u00DFX");
    // With length 0 the buffer stays untouched, although its last letter could be lowered; the
    // call after it, with the real length, lowers it.
    cases->LowerInPlace(units.data(), 0);
    EXPECT_EQ(units, u"\U00010428\u00DFX");
    cases->LowerInPlace(units.data(), static_cast<int32_t>(units.size()));
    EXPECT_EQ(units, u"\U00010428\u00DFx");
}

TEST(UnicodeNormalization, EveryLineOfTheTestFileComposes) {
    auto conversion = UnicodeInterface<Sorvex::IUnicodeConversion>();
    ASSERT_TRUE(conversion);
    const auto lines = ReadDataFile(TestBuildPath("extensions/tests/NormalizationTest.txt"));
    // Guards against an empty or cut file, with which the loop below would pass without testing
    // anything.
    ASSERT_GT(lines.size(), 10000u);
    for (const auto& f : lines) {
        // The first column is the source text and the second its composed form (NFC). Both the
        // string and the stream route have to arrive at that second column.
        const std::u16string source = UnitsOfCodePoints(f[0]);
        const std::u16string composed = UnitsOfCodePoints(f[1]);
        TempRef<CStr> text(NewUnits(source));
        TempRef<CStr> string(conversion->NormalizeString(text.Get(), kNormalizeCompose));
        ASSERT_EQ(UnitsOf(string.Get()), composed) << f[0];
        TempRef<TTempStream> in(StreamOfUnits(source));
        TempRef<TTempStream> out(conversion->NormalizeStream(in.Get(), kNormalizeCompose));
        // Must come before UnitsOfStream, which rewinds the stream.
        EXPECT_EQ(out->GetPos(), out->EoF()) << "positioned after its last unit";
        ASSERT_EQ(UnitsOfStream(out.Get()), composed) << f[0];
    }
}

TEST(UnicodeNormalization, EdgesOfStringsAndStreams) {
    auto conversion = UnicodeInterface<Sorvex::IUnicodeConversion>();
    ASSERT_TRUE(conversion);
    // Two units, e and the combining acute, become the single unit U+00E9: composing can shorten a
    // text.
    TempRef<CStr> accent(NewUnits(u"e\u0301"));
    TempRef<CStr> composed(conversion->NormalizeString(accent.Get(), kNormalizeCompose));
    EXPECT_EQ(UnitsOf(composed.Get()), u"\u00E9");
    TempRef<CStr> empty(NewUnits(u""));
    TempRef<CStr> none(conversion->NormalizeString(empty.Get(), kNormalizeCompose));
    EXPECT_TRUE(none->IsEmpty());
    // A character outside the basic plane takes two units, and both have to pass through the
    // stream in order.
    TempRef<TTempStream> pair(StreamOfUnits(u"\U00020000"));
    TempRef<TTempStream> out(conversion->NormalizeStream(pair.Get(), kNormalizeCompose));
    EXPECT_EQ(UnitsOfStream(out.Get()), u"\U00020000");
    EXPECT_ERROR_STATUS(TempRef<TTempStream>(conversion->NormalizeStream(nullptr, 4)),
                        kStatusBadParameter);
}

TEST(UnicodeNormalization, TheStreamIteratorGoesForwards) {
    // Little-endian units: a, then the pair D83D DE00, then half a unit. Seven bytes give 7 / 2 =
    // 3 units, so the z is not part of the text.
    const uint8_t bytes[7] = {'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'z'};
    TempRef<TPtrStream> stream(new TPtrStream(bytes, 7));
    Sorvex::CUCharStreamForwardIteraror it(stream.Get());
    EXPECT_EQ(it.endIndex(), 3);
    // An index beyond the end is cut to the end, where 0xFFFF stands for no character.
    EXPECT_EQ(it.setIndex(10), 0xFFFF);
    EXPECT_EQ(it.getIndex(), 3);
    EXPECT_FALSE(it.hasNext());
    EXPECT_EQ(it.setIndex(0), u'a');
    EXPECT_EQ(it.next32PostInc(), u'a');
    // Joins the pair into 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and moves the index by two,
    // from 1 to 3.
    EXPECT_EQ(it.next32PostInc(), 0x1F600);
    EXPECT_EQ(it.getIndex(), 3);
    // Stepping back by one code point crosses the whole pair, from 3 to 1. Reading by unit from
    // there gives just its first half, and moving back by more than there is stops at 0.
    EXPECT_EQ(it.move32(-1, icu::CharacterIterator::kCurrent), 1);
    EXPECT_EQ(it.nextPostInc(), 0xD83D);
    EXPECT_EQ(it.move(-5, icu::CharacterIterator::kCurrent), 0);
    std::unique_ptr<icu::CharacterIterator> copy(it.clone());
    EXPECT_EQ(copy->getIndex(), 0);
    // A lone high surrogate comes back alone.
    const uint8_t lone[4] = {0x3D, 0xD8, 'b', 0};
    TempRef<TPtrStream> loneStream(new TPtrStream(lone, 4));
    Sorvex::CUCharStreamForwardIteraror single(loneStream.Get());
    EXPECT_EQ(single.next32PostInc(), 0xD83D);
    // Looking for the second half of the pair must not use up the b: it is still the next
    // character.
    EXPECT_EQ(single.next32PostInc(), u'b');
    EXPECT_ERROR_STATUS(Sorvex::CUCharStreamForwardIteraror(nullptr), kStatusBadParameter);
}
