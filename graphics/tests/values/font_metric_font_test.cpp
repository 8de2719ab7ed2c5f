// Metric tables and the installed font, over a small font of the test's own: tables made from
// the font, their check against it, their adaptation to a character mapping, and the tables
// that the older stored layout converts to.
#include "graphics/values/font_metric_kinds.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/script_services.h"
#include "core/tests/exception_expect.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// Deleter for tables held in a unique_ptr. Tables are reference counted, so it gives back one
// reference and does not delete; taking the base type lets it serve the derived tables too.
struct TMetricFontReleaser {
    void operator()(TFMTable* t) const {
        if (t) t->Release();
    }
};
// Owns the one reference that a creating call hands out. A pointer taken with get is borrowed and
// must not be released.
template <class T>
using TFontTableRef = std::unique_ptr<T, TMetricFontReleaser>;

// Shows the characters U+0020..U+00FF at U+F020..U+F0FF, as a symbol font does.
class XTestSymbolMapper final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IUCS2Mapper>> {
public:
    bool MapCharacters(char16_t* c, int32_t n) override {
        bool changed = false;
        for (int32_t i = 0; i < n; ++i)
            if (c[i] >= 0x20 && c[i] <= 0xFF) {
                // U+0041 becomes U+F041; characters outside the range stay. The result tells
                // whether anything moved, which decides if a table needs adapting at all.
                c[i] = char16_t(0xF000 | c[i]);
                changed = true;
            }
        return changed;
    }
};

// Glyph = character for what the font has; advances per em set by the test.
class XTestMetricFont final
    : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontAccess, TPX::IFontMetricSource>> {
public:
    XTestMetricFont() {
        // Widths rise by 1/256 em per character from 0.25 em at the space, so 'A' is 0.25 + 33/256
        // em. All stay below the 0.75 em of the missing glyph, which therefore sets the precision
        // of a width table.
        for (char16_t c = 0x20; c < 0x7F; ++c)
            advances[c] = 0.25f + float(c - 0x20) / 256.0f;
        advances[0] = 0.75f; // the missing-glyph shape
        for (char16_t c = 0x100; c < 0x103; ++c)
            advances[c] = 0.5f;
        // The amounts are exact at 12 fraction bits: -288, -512 and -300 units of 1/4096 em.
        pairs = {{u'A', u'V', -0.0703125f}, {u'T', u'o', -0.125f}, {u'V', u'A', -0.0732421875f}};
    }

    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return 0; }
    uint32_t FullNameAtom() override { return 0; }
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t, int32_t) override { return 0; }

    bool VerticalMeasures(Fixed size, Fixed out[TPX::kVerticalMeasureCount]) override {
        // The size stays in 16.16 units through the products. At 12 points they give 9, 3, 1.5 and
        // 13.5 points.
        const double em = double(size);
        out[TPX::kVerticalAscent] = Fixed(em * 0.75);
        out[TPX::kVerticalDescent] = Fixed(em * 0.25);
        out[TPX::kVerticalLeading] = Fixed(em * 0.125);
        out[TPX::kVerticalLineHeight] = Fixed(em * 1.125);
        return true;
    }
    // A character the font lacks gets glyph 0, whose advance is the missing-glyph width.
    void GlyphsOf(const char16_t* c, int32_t n, uint32_t* glyphs) override {
        for (int32_t i = 0; i < n; ++i)
            glyphs[i] = advances.count(c[i]) && c[i] ? c[i] : 0;
    }
    bool AdvancePerEm(uint32_t glyph, float* advance) override {
        auto it = advances.find(char16_t(glyph));
        if (it == advances.end()) return false;
        *advance = it->second;
        return true;
    }
    // The no-break space is the one character with a substitute, the plain space. The count is
    // returned even when there is no room to write it.
    int32_t Substitutes(char16_t c, char16_t* out, int32_t room) override {
        if (c != 0xA0) return 0;
        if (room > 0) out[0] = u' ';
        return 1;
    }
    bool HasKernPairs() override { return kerns; }
    // Returns the full number of pairs and copies only what fits, so a caller can ask for the
    // count first and then fetch the pairs.
    int32_t KernPairs(TPX::TFontCharPair* out, int32_t room) override {
        for (int32_t i = 0; i < room && i < int32_t(pairs.size()); ++i)
            out[i] = pairs[size_t(i)];
        return int32_t(pairs.size());
    }
    bool ScalesLinearly(Fixed) override { return linear; }
    IVLUnknown* AcquireSymbolMapping(int32_t, const TGUID& iid) override {
        if (!symbol) return nullptr;
        // The new mapper starts with one reference. AcquireInterface takes another for the caller,
        // and Release gives up the first, so the caller ends up as the only owner.
        auto* m = new XTestSymbolMapper;
        IVLUnknown* answer = m->AcquireInterface(iid);
        m->Release();
        return answer;
    }

    // Keyed by glyph, which equals the character here; key 0 is the missing glyph.
    std::map<char16_t, float> advances;
    std::vector<TPX::TFontCharPair> pairs;
    bool kerns = true;
    bool linear = true;
    bool symbol = false;
};

// Owns the font for one test. Declared first in a test, it is destroyed last, after the tables
// made from the font.
struct TFontHolder {
    XTestMetricFont* font = new XTestMetricFont;
    ~TFontHolder() { font->Release(); }
    // The font implements two interfaces, so the cast picks the one through which IVLUnknown is
    // reached.
    IVLUnknown* Unknown() { return static_cast<TPX::IFontAccess*>(font); }
};

constexpr Fixed kTwelvePoints = 12 << 16;

TEST(FontMetricFont, WidthTablesFromTheFontCheckAgainstIt) {
    TFontHolder f;
    TFontTableRef<TFMWidthTable> t(
        static_cast<TFMWidthTable*>(RStyle::CreateWidthTable(f.Unknown(), kTwelvePoints, 0)));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Flags(), kMetricFlagsFromFont);
    EXPECT_EQ(t->Size(), kTwelvePoints);
    // The widest, the missing-glyph shape at 0.75 em x 12 = 9 pt, needs 5 integer bits: 11.
    EXPECT_EQ(t->Precision(), 11);
    // 0.37890625 em x 12 points x 2048 gives 9312 units.
    EXPECT_EQ(t->Width('A'), int16_t((0.25 + 33.0 / 256) * 12 * 2048));
    EXPECT_EQ(t->Width(0x1F), 9 * 2048); // no glyph: the missing-glyph shape
    EXPECT_EQ(t->CheckAgainstFont(f.Unknown()), kMetricEqual);

    // Characters of the ranges: a glyph, a substitute's glyph, and none (skipped).
    t->InsertWidth(0x100, int16_t(0.5 * 12 * 2048));
    t->InsertWidth(0xA0, t->Width(' '));
    t->InsertWidth(0x3000, 1234);
    EXPECT_EQ(t->CheckAgainstFont(f.Unknown()), kMetricEqual);

    // The delta is added to the width stored for c, and the answer is what the check against the
    // font must then give. For 0x100 the 2 % limit is about 245 units, so 2000 is well beyond it.
    struct TCase {
        uint32_t c;
        int delta;
        int32_t answer;
    };
    const TCase cases[] = {
        {0x1F, 5000, kMetricClose},   // control characters never make it different
        {'A', 1, kMetricClose},       // one unit of 1/2048 pt
        {'A', 300, kMetricDifferent}, // above 2 % of 9312
        {0x100, 1, kMetricClose},     {0x100, 2000, kMetricDifferent},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.c);
        // Each case changes a fresh clone, so the deltas do not add up and the original stays
        // equal to the font.
        TFontTableRef<TFMWidthTable> copy(static_cast<TFMWidthTable*>(t->Clone()));
        // Characters below 0x80 are set as entries of the basic array; higher ones go into the
        // ranges.
        if (c.c < 0x80)
            copy->SetEntry(c.c, int16_t(copy->Width(c.c) + c.delta));
        else
            copy->InsertWidth(uint16_t(c.c), int16_t(copy->Width(c.c) + c.delta));
        EXPECT_EQ(copy->CheckAgainstFont(f.Unknown()), c.answer);
    }
    // Per em, and at a size whose widths all fit in 15 bits.
    TFontTableRef<TFMWidthTable> perEm(
        static_cast<TFMWidthTable*>(RStyle::CreateWidthTable(f.Unknown(), 0, 0)));
    // A size of 0 asks for widths per em, stored as size 1.0. The widest, 0.75 em, is 24576 at 15
    // fraction bits and still fits a signed 16-bit number.
    EXPECT_EQ(perEm->Size(), 0x10000);
    EXPECT_EQ(perEm->Precision(), 15);
    EXPECT_EQ(perEm->CheckAgainstFont(f.Unknown()), kMetricEqual);
    EXPECT_EQ(t->Compare(*perEm, 0), kMetricDifferent); // another size
}

TEST(FontMetricFont, VerticalAndKerningTablesCheckAgainstTheFont) {
    TFontHolder f;
    TFontTableRef<TFMVerticalMetric> v(TFMVerticalMetric::FromFont(f.Unknown(), kTwelvePoints));
    EXPECT_EQ(v->Value(TPX::kVerticalAscent), 9 << 16);
    // 12 points x 1.125 is 13.5 points, which is 13 in the high word and one half, 0x8000, in the
    // low word.
    EXPECT_EQ(v->Value(TPX::kVerticalLineHeight), 13 << 16 | 0x8000);
    EXPECT_EQ(v->Flags(), kMetricFlagsFromFont);
    EXPECT_EQ(v->CheckAgainstFont(f.Unknown()), kMetricEqual);
    int32_t values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = v->Value(i);
    values[2] += 0x4000; // a quarter point of 13.5: within 2 %
    TFontTableRef<TFMVerticalMetric> close(new TFMVerticalMetric(kTwelvePoints, values, 0));
    EXPECT_EQ(close->CheckAgainstFont(f.Unknown()), kMetricClose);
    // The value is now 1.25 points off, far beyond the 0.27 points that 2 % of 13.5 allows.
    values[2] += 0x10000;
    TFontTableRef<TFMVerticalMetric> far(new TFMVerticalMetric(kTwelvePoints, values, 0));
    EXPECT_EQ(far->CheckAgainstFont(f.Unknown()), kMetricDifferent);

    TFontTableRef<TFMKernTable> k(static_cast<TFMKernTable*>(RStyle::CreateKernTable(f.Unknown())));
    EXPECT_EQ(k->Precision(), 12);
    ASSERT_EQ(k->Pairs().size(), 3u);
    // -0.0703125 em x 4096 is -288.
    EXPECT_EQ(k->Amount('A', 'V'), -288);
    EXPECT_EQ(k->Amount('V', 'A'), -300);
    EXPECT_EQ(k->CheckAgainstFont(f.Unknown()), kMetricEqual);
    // The font is changed here and the table stays as it was: T o goes from -512 to -510 units,
    // and the next step to -509 is one unit too many.
    f.font->pairs[1].amount += 2.0f / 4096; // within two units
    EXPECT_EQ(k->CheckAgainstFont(f.Unknown()), kMetricClose);
    f.font->pairs[1].amount += 1.0f / 4096;
    EXPECT_EQ(k->CheckAgainstFont(f.Unknown()), kMetricDifferent);
    // The font now has two pairs against three in the table, which makes them different whatever
    // the amounts are.
    f.font->pairs.pop_back(); // another count
    EXPECT_EQ(k->CheckAgainstFont(f.Unknown()), kMetricDifferent);
    // A font without a pair source fits only an empty table.
    f.font->kerns = false;
    EXPECT_EQ(k->CheckAgainstFont(f.Unknown()), kMetricDifferent);
    TFontTableRef<TFMKernTable> none(
        static_cast<TFMKernTable*>(RStyle::CreateKernTable(f.Unknown())));
    EXPECT_TRUE(none->Pairs().empty());
    EXPECT_EQ(none->CheckAgainstFont(f.Unknown()), kMetricEqual);
}

TEST(FontMetricFont, MissingFontsAndInterfacesThrow) {
    TFontTableRef<TFMWidthTable> w(new TFMWidthTable(kTwelvePoints, 12, 0));
    EXPECT_ERROR_STATUS(w->CheckAgainstFont(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(w->AdaptToFont(nullptr, 0), kStatusMissing);
    EXPECT_ERROR_STATUS(RStyle::CreateKernTable(nullptr), kStatusMissing);
    // An object that is no font: the missing-interface error.
    auto* notAFont = new XTestSymbolMapper;
    // The flag is tested after the catch block, so a call that throws nothing fails the test as
    // well.
    bool missing = false;
    try {
        w->CheckAgainstFont(notAFont);
    } catch (CException* e) {
        missing = e->IsA(kCMissingInterfaceClassTag);
        // The exception is thrown as a pointer to a counted object, so whoever catches it has to
        // release it.
        e->Release();
    }
    EXPECT_TRUE(missing);
    // Unlike the check against the font, this question answers false for an object that is no font
    // and does not throw.
    EXPECT_FALSE(RStyle::IsWidthTableLinear(notAFont, kTwelvePoints));
    notAFont->Release();
    TFontHolder f;
    EXPECT_TRUE(RStyle::IsWidthTableLinear(f.Unknown(), kTwelvePoints));
    f.font->linear = false;
    EXPECT_FALSE(RStyle::IsWidthTableLinear(f.Unknown(), kTwelvePoints));
}

TEST(FontMetricFont, AdaptingFollowsTheFontsCharacterMapping) {
    TFontHolder f;
    // At the precision of the font's own table, so that the widths move unchanged.
    TFontTableRef<TFMWidthTable> w(new TFMWidthTable(kTwelvePoints, 11, 0x02));
    w->SetEntry('A', 1111);
    w->InsertWidth(0xE9, 2222);
    TFontTableRef<TFMKernTable> k(
        TFMKernTable::FromPairs({{'A', 'V', -5}, {'T', 'o', -7}}, 12, 0x02));
    // Without a mapper there is nothing to do: no table, and both are marked adapted.
    EXPECT_EQ(w->AdaptToFont(f.Unknown(), TPX::kMapperCurrent), nullptr);
    // The adapted flag 0x10 joins the 0x02 that was there. Marking happens in the table itself,
    // although no new one is returned.
    EXPECT_EQ(w->Flags(), 0x12);
    EXPECT_EQ(k->AdaptToFont(f.Unknown(), TPX::kMapperCurrent), nullptr);
    EXPECT_EQ(k->Flags(), 0x12);

    TFontTableRef<TFMWidthTable> other(new TFMWidthTable(kTwelvePoints, 11, 0));
    // SetRelated takes a reference of its own, so the count is 2: one held here and one by w.
    w->SetRelated(other.get());
    EXPECT_EQ(other->RefCount(), 2);
    // Both tables already carry the adapted mark from the calls above and must still yield new
    // tables now that the font has a mapper.
    f.font->symbol = true;
    // Both selectors move the characters in the same way, but only the result for the current
    // mapper is marked as adapted.
    for (int32_t selector : {TPX::kMapperCurrent, TPX::kMapperVersion5}) {
        SCOPED_TRACE(selector);
        TFontTableRef<TFMWidthTable> a(
            static_cast<TFMWidthTable*>(w->AdaptToFont(f.Unknown(), selector)));
        ASSERT_TRUE(a);
        // The widths follow their characters: 'A' at 0x41 is now found at 0xF041, and 0xE9 at
        // 0xF0E9.
        EXPECT_EQ(a->Width(0xF041), 1111);
        EXPECT_EQ(a->Width(0xF0E9), 2222);
        // The characters that did not move keep the font's own widths.
        EXPECT_EQ(a->Width(0x1F), 9 * 2048);
        EXPECT_EQ(a->Flags(), selector == TPX::kMapperCurrent ? 0x12 : 0x02);
        // The generation is a 16-bit counter, so the sum is cast back to wrap in the same way.
        EXPECT_EQ(a->Generation(), uint16_t(w->Generation() + 1));
        EXPECT_EQ(a->Related(), other.get()); // shared with the adapted table
        TFontTableRef<TFMTable> copy(a->Clone());
        EXPECT_EQ(static_cast<TFMWidthTable*>(copy.get())->Related(), other.get());

        TFontTableRef<TFMKernTable> ak(
            static_cast<TFMKernTable*>(k->AdaptToFont(f.Unknown(), selector)));
        ASSERT_TRUE(ak);
        EXPECT_EQ(ak->Amount(0xF041, 0xF056), -5);
        EXPECT_EQ(ak->Amount(0xF054, 0xF06F), -7);
        // The pair moves and is not copied: nothing remains under the old characters, and an
        // unknown pair has amount 0.
        EXPECT_EQ(ak->Amount('A', 'V'), 0);
        EXPECT_EQ(ak->Generation(), uint16_t(k->Generation() + 1));
        EXPECT_EQ(ak->Flags(), selector == TPX::kMapperCurrent ? 0x12 : 0x02);
    }
    // The adapted tables and their clones died at the end of each pass, so w is the last one that
    // shares the related table.
    w.reset();
    EXPECT_EQ(other->RefCount(), 1); // the tables that shared it are gone
    // A mapper that changes none of the pairs' characters: no table, marked adapted.
    TFontTableRef<TFMKernTable> high(TFMKernTable::FromPairs({{0x400, 0x401, 3}}, 12, 0));
    // 0x400 and 0x401 lie outside the range the mapper moves, so it reports no change.
    EXPECT_EQ(high->AdaptToFont(f.Unknown(), TPX::kMapperCurrent), nullptr);
    EXPECT_EQ(high->Flags(), kMetricFlagAdapted);
}

// ---- the older stored layout ----

void AddTypedElement(TTaggedMallocAccess& block, uint32_t tag, uint32_t type, const void* data,
                     size_t size) {
    // An element is a four-byte type followed by its data. The same tag may be inserted more than
    // once, which the tests use to hold several older parts in one block.
    auto* p = static_cast<uint8_t*>(block.Insert(tag, uint32_t(4 + size), false));
    std::memcpy(p, &type, 4);
    // An element without data is just its type word, and then data is not touched.
    if (size) std::memcpy(p + 4, data, size);
}

std::vector<uint8_t> HeaderBytes(uint32_t kind, int32_t size, uint16_t encoding, uint8_t precision,
                                 uint8_t flags) {
    // Fields are copied to fixed offsets: kind at 0, size at 4, encoding at 8, precision at 10 and
    // flags at 11. Bytes not written stay 0.
    std::vector<uint8_t> b(kFMHeaderBytes);
    std::memcpy(b.data(), &kind, 4);
    std::memcpy(b.data() + 4, &size, 4);
    std::memcpy(b.data() + 8, &encoding, 2);
    b[10] = precision;
    b[11] = flags;
    return b;
}

// Stands for an encoding that the conversion does not know; parts that carry it must be passed
// over.
constexpr uint16_t kUnknownEncoding = 0x7777;

TEST(FontMetricFont, OlderVerticalMetricsConvertWithExactlyFourValues) {
    const int32_t values[4] = {9 << 16, 13 << 16, 3 << 16, 1 << 16};
    const TFMHeader header{kMetricVertical, kTwelvePoints, kEncodingWinLatin1, 0, 0x93};
    TTaggedMallocAccess block(0);
    block.SetTypedData(kMetricVertical, kMetricTypeOldVertical, values, sizeof values);
    TFontTableRef<TFMTable> t(RStyle::ConvertMetricFormat(header, &block));
    ASSERT_TRUE(t);
    // The conversion drops the top flag bit: 0x93 becomes 0x13.
    EXPECT_EQ(t->Flags(), 0x13);
    EXPECT_EQ(static_cast<TFMVerticalMetric*>(t.get())->Value(1), 13 << 16);
    TTaggedMallocAccess cut(0);
    // One byte less than four whole values, so nothing is converted, not even the first three.
    cut.SetTypedData(kMetricVertical, kMetricTypeOldVertical, values, sizeof values - 1);
    EXPECT_EQ(RStyle::ConvertMetricFormat(header, &cut), nullptr);
    TFMHeader sizeless = header;
    // A vertical metric needs a size, so 0 is refused although the block itself is the good one
    // from above.
    sizeless.size = 0;
    EXPECT_EQ(RStyle::ConvertMetricFormat(sizeless, &block), nullptr);
}

TEST(FontMetricFont, OlderWidthArraysConvertThroughTheirEncodings) {
    // The codes are turned into Unicode through the script services, so the test cannot go on
    // without them.
    ASSERT_TRUE(gScriptMngr);
    // Code i has width i at 10 fraction bits.
    std::vector<int16_t> first(256);
    for (int i = 0; i < 256; ++i)
        first[size_t(i)] = int16_t(i);
    TTaggedMallocAccess block(0);
    block.SetTypedData(kMetricWidths, kMetricTypeOldWidthArray, first.data(), 512);
    // An unknown encoding is skipped; a later array at 12 bits is shifted to 10 and fills only
    // what the first left absent.
    std::vector<uint8_t> unknown =
        HeaderBytes(kMetricWidths, kTwelvePoints, kUnknownEncoding, 10, 0);
    const int16_t lots[40] = {999, 999, 999, 999};
    unknown.insert(unknown.end(), reinterpret_cast<const uint8_t*>(lots),
                   reinterpret_cast<const uint8_t*>(lots) + sizeof lots);
    AddTypedElement(block, kMetricOldPart, kMetricTypeOldWidths, unknown.data(), unknown.size());
    std::vector<uint8_t> second =
        HeaderBytes(kMetricWidths, kTwelvePoints, kEncodingWinLatin1, 12, 0);
    // At 12 bits 4000 becomes 1000 at 10 bits. Seeing 1000 for a code of the first array would
    // mean that the later part had replaced it.
    std::vector<int16_t> wide(256, 4000);
    second.insert(second.end(), reinterpret_cast<const uint8_t*>(wide.data()),
                  reinterpret_cast<const uint8_t*>(wide.data()) + 512);
    AddTypedElement(block, kMetricOldPart, kMetricTypeOldWidths, second.data(), second.size());

    const TFMHeader header{kMetricWidths, kTwelvePoints, kEncodingWinLatin1, 10, 0x81};
    TFontTableRef<TFMWidthTable> t(
        static_cast<TFMWidthTable*>(RStyle::ConvertMetricFormat(header, &block)));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Precision(), 10);
    EXPECT_EQ(t->Flags(), 0x01);
    EXPECT_EQ(t->Width(5), 5);
    EXPECT_EQ(t->Width('A'), 'A');
    // The table is keyed by Unicode: code 0x80 had width 0x80, and that width is now found under
    // U+20AC.
    EXPECT_EQ(t->Width(0x20AC), 0x80); // the euro sign of Windows Latin-1
    EXPECT_EQ(t->Width(0xE9), 0xE9);
    EXPECT_EQ(t->Width(0x7F), 0x7F);
    // A Cyrillic letter has no code in this encoding, so its width is absent, which differs from a
    // width of 0.
    EXPECT_EQ(t->Width(0x0410), kMetricAbsent);
    // Stored and resolved, it stays the same table.
    TTaggedMallocAccess current(0);
    t->Store(&current);
    TFontTableRef<TFMTable> back(RStyle::ResolveMetric(&current));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Compare(*t, 1), kMetricEqual);

    // An array longer than the 256 codes of its encoding: the entries past them are no codes
    // (code 0x141 is not 'A'); a part of a precision above 16 is skipped.
    std::vector<int16_t> longer(300, 0);
    // Only entries 256 to 299 are 999. If codes were cut to a byte, 0x141 would become 0x41 and
    // give 'A' this width.
    for (size_t i = 256; i < longer.size(); ++i)
        longer[i] = 999;
    TTaggedMallocAccess overlong(0);
    overlong.SetTypedData(kMetricWidths, kMetricTypeOldWidthArray, longer.data(), 600);
    std::vector<uint8_t> fine =
        HeaderBytes(kMetricWidths, kTwelvePoints, kEncodingWinLatin1, 17, 0);
    fine.insert(fine.end(), reinterpret_cast<const uint8_t*>(wide.data()),
                reinterpret_cast<const uint8_t*>(wide.data()) + 512);
    AddTypedElement(overlong, kMetricOldPart, kMetricTypeOldWidths, fine.data(), fine.size());
    TFontTableRef<TFMWidthTable> capped(
        static_cast<TFMWidthTable*>(RStyle::ConvertMetricFormat(header, &overlong)));
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->Width('A'), 0);
    EXPECT_EQ(capped->Precision(), 10);
    EXPECT_EQ(capped->Width(0x20AC), 0);

    // Only arrays of unknown encodings, or a precision of 0: no table.
    TFMHeader unknownHeader = header;
    // The header names the encoding of the main array, so here the block holds no array that can
    // be read.
    unknownHeader.encoding = kUnknownEncoding;
    TTaggedMallocAccess lone(0);
    lone.SetTypedData(kMetricWidths, kMetricTypeOldWidthArray, first.data(), 512);
    EXPECT_EQ(RStyle::ConvertMetricFormat(unknownHeader, &lone), nullptr);
    TFMHeader coarse = header;
    // Precisions of 0 and 17 are both refused for the main array, where the same 17 in a later
    // part only skips that part.
    coarse.precision = 0;
    EXPECT_EQ(RStyle::ConvertMetricFormat(coarse, &lone), nullptr);
    TFMHeader wild = header;
    wild.precision = 17;
    EXPECT_EQ(RStyle::ConvertMetricFormat(wild, &lone), nullptr);
}

TEST(FontMetricFont, OlderKerningPairsConvertPairByPair) {
    // Mirrors a stored pair: two one-byte codes and a 16-bit amount, four bytes without padding,
    // so arrays of it can be copied into the block as they are.
    struct TOldPair {
        uint8_t first, second;
        int16_t value;
    };
    const TOldPair pairs[] = {{'V', 'A', -9}, {'A', 'V', -8}, {0x80, 'A', 5}, {'A', 'V', -1}};
    TTaggedMallocAccess block(0);
    block.SetTypedData(kMetricKerning, kMetricTypeOldPairArray, pairs, sizeof pairs);
    std::vector<uint8_t> part = HeaderBytes(kMetricKerning, 0x10000, kEncodingWinLatin1, 0, 0);
    const TOldPair more[] = {{'T', 'o', -3}};
    part.insert(part.end(), reinterpret_cast<const uint8_t*>(more),
                reinterpret_cast<const uint8_t*>(more) + sizeof more);
    // The part holds one pair of four bytes and this single byte, which must be ignored without
    // losing the pair.
    part.push_back(0x55); // a trailing part of no whole pair
    AddTypedElement(block, kMetricOldPart, kMetricTypeOldKerning, part.data(), part.size());
    std::vector<uint8_t> skipped = HeaderBytes(kMetricKerning, 0x10000, kUnknownEncoding, 0, 0);
    // Were this part read, X Y would have an amount of 1; the check for 0 below shows that it was
    // skipped.
    skipped.insert(skipped.end(), {'X', 'Y', 1, 0});
    AddTypedElement(block, kMetricOldPart, kMetricTypeOldKerning, skipped.data(), skipped.size());

    const TFMHeader header{kMetricKerning, 0x10000, kEncodingWinLatin1, 0, 0x42};
    TFontTableRef<TFMKernTable> t(
        static_cast<TFMKernTable*>(RStyle::ConvertMetricFormat(header, &block)));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Precision(), 0);
    EXPECT_EQ(t->Flags(), 0x02);
    // Six pairs go in; one is skipped with its encoding and one repeats A V, which leaves four.
    ASSERT_EQ(t->Pairs().size(), 4u); // the repeated A V keeps its first amount
    EXPECT_EQ(t->Amount('A', 'V'), -8);
    EXPECT_EQ(t->Amount('V', 'A'), -9);
    EXPECT_EQ(t->Amount(0x20AC, 'A'), 5);
    EXPECT_EQ(t->Amount('T', 'o'), -3);
    EXPECT_EQ(t->Amount('X', 'Y'), 0);
    // The pairs must be in strictly rising order, which also rules out duplicates.
    for (size_t i = 1; i < t->Pairs().size(); ++i)
        EXPECT_LT(t->Pairs()[i - 1], t->Pairs()[i]);
    TTaggedMallocAccess empty(0);
    // An empty block and a null block both give no table and raise no error.
    EXPECT_EQ(RStyle::ConvertMetricFormat(header, &empty), nullptr);
    EXPECT_EQ(RStyle::ConvertMetricFormat(header, nullptr), nullptr);
}

} // namespace

namespace {

TEST(FontMetricPresence, KerningTablesWithEqualPairSetsShareOnePresenceRecord) {
    // The ring is shared by the whole program, so the test compares against its size at the start
    // and not against a fixed number.
    const size_t before = TFMPresence::RingSize();
    TFontTableRef<TFMKernTable> a(TFMKernTable::FromPairs({{'A', 'V', -5}, {'T', 'o', -7}}, 12, 0));
    TFontTableRef<TFMKernTable> b(TFMKernTable::FromPairs({{'A', 'V', -9}, {'T', 'o', -1}}, 12, 0));
    TFontTableRef<TFMKernTable> c(
        TFMKernTable::FromPairs({{'L', 'T', -5}, {0x400, 0x401, 2}}, 12, 0));
    EXPECT_EQ(a->Presence(), nullptr); // built on the first lookup
    // The first lookup in each table builds its presence record or finds an equal one in the ring.
    // a and b differ only in amounts, so they end up with the same record.
    EXPECT_EQ(a->Amount('A', 'V'), -5);
    EXPECT_EQ(b->Amount('T', 'o'), -1);
    EXPECT_EQ(c->Amount(0x400, 0x401), 2);
    EXPECT_EQ(c->Amount('A', 'V'), 0);
    ASSERT_NE(a->Presence(), nullptr);
    EXPECT_EQ(a->Presence(), b->Presence()); // the same characters: one record
    EXPECT_NE(a->Presence(), c->Presence());
    // Three tables add two records: one for a and b, one for c.
    EXPECT_EQ(TFMPresence::RingSize(), before + 2);
    EXPECT_EQ(a->Presence()->refCount, 2);
    // A clone takes the record over with a reference of its own and needs no lookup first.
    TFontTableRef<TFMKernTable> copy(static_cast<TFMKernTable*>(a->Clone()));
    EXPECT_EQ(copy->Presence(), a->Presence());
    EXPECT_EQ(a->Presence()->refCount, 3);
    a.reset();
    b.reset();
    EXPECT_EQ(TFMPresence::RingSize(), before + 2); // the copy still holds it
    // This is the last holder of the shared record, which leaves the ring here; the record of c
    // goes with the next reset.
    copy.reset();
    c.reset();
    EXPECT_EQ(TFMPresence::RingSize(), before);
}

} // namespace
