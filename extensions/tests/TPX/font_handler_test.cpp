// The font handler and font metric interfaces: their identifiers and slot orders, and their
// contracts on a small handler over the table access of a font made here (glyph count and
// units per em from its 'maxp' and 'head', a mapping of three letters).
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/tests/TPX/interface_slots.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/replacement_characters.h"
#include "extensions/TPX/win_tt_table_access.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace TPX;

namespace {

using TPXTest::SlotOf;

// ---- identifiers and slots ----

TEST(FontHandlerInterfaces, IdentifiersAreTheFontFormatsOwn) {
    const struct {
        const char* text;
        const TGUID& id;
    } table[] = {
        {"{AAA9152A-C822-11D7-8321-000A958A2DE0}", IID_IFontHandler},
        {"{29E0BE7A-198C-11D7-8924-000A27E132D0}", IID_ITPXTrueTypeFont},
        {"{0B340667-79DA-11D9-B250-000A95A27B30}", IID_IFontMetric},
        {"{A590F3BE-20C5-11D8-A75F-000A958A2DE0}", IID_IGlyphNames},
        {"{A84917C6-737B-11D9-A198-000A95A27B30}", IID_IGlyphData},
        {"{AC88A5A0-EDCE-11D7-B615-000A958A2DE0}", IID_IUnicodeMapping},
        {"{84642A84-1100-11D8-9667-000A958A2DE0}", IID_IInverseUnicodeMapping},
        {"{320EFD53-198C-11D7-A08D-000A27E132D0}", IID_ITPXCMap},
        {"{37AE7886-104C-11D8-BBA0-000A958A2DE0}", IID_ICMapsIterator},
        {"{C46E719C-110B-11D8-8B18-000A958A2DE0}", IID_I1ByteCMapIterator},
        {"{F76C882E-1374-11D8-A575-000A958A2DE0}", IID_I2ByteCMapIterator},
        {"{3B5822D6-198C-11D7-9925-000A27E132D0}", IID_ITPXTTMetric},
        {"{55EE32A4-C978-11D7-8EC5-000A958A2DE0}", IID_ITTPost},
        {"{94D6F408-1C2A-11D7-A5D3-000A27E132D0}", IID_ITPXTTNames},
        {"{429F88F8-EF5D-11D7-9B2F-000A958A2DE0}", IID_ITTOS2Table},
        {"{B0C2C8B8-85EB-11D7-8606-000393A14038}", IID_ITPXTTGlyphOutline},
        {"{CA8623DC-B467-4191-B3DB-722847F50B0F}", IID_IUnicodeToUnicode},
        {"{67239134-1984-11D7-A25F-000A27E132D0}", IID_ITTTableDataAccess},
        {"{70B5F47D-1984-11D7-B866-000A27E132D0}", IID_ITTTableData},
    };
    for (const auto& row : table)
        EXPECT_TRUE(TPXTest::ParseGuid(row.text) == row.id) << row.text;
    EXPECT_EQ(sizeof(TFontKind), 8u);
    EXPECT_EQ(sizeof(TGlyphBounds), 16u);
}

TEST(FontHandlerInterfaces, SlotsFollowIVLUnknownsThreeInOrder) {
    const std::vector<size_t> handler = {SlotOf(&IFontHandler::Prepare),
                                         SlotOf(&IFontHandler::AcquireStyledHandler),
                                         SlotOf(&IFontHandler::GetFontKind),
                                         SlotOf(&IFontHandler::GetGlyphCount),
                                         SlotOf(&IFontHandler::GetMacStyle),
                                         SlotOf(&IFontHandler::AcquireTableAccess),
                                         SlotOf(&IFontHandler::AcquireUnicodeMapping),
                                         SlotOf(&IFontHandler::AcquireGlyphNames),
                                         SlotOf(&IFontHandler::AcquireGlyphData),
                                         SlotOf(&IFontHandler::GetName),
                                         SlotOf(&IFontHandler::GetPostScriptName),
                                         SlotOf(&IFontHandler::GetUnitsPerEm),
                                         SlotOf(&IFontHandler::AcquireFontMetric),
                                         SlotOf(&IFontHandler::AcquireKerning),
                                         SlotOf(&IFontHandler::CreatePSFont)};
    for (size_t i = 0; i < handler.size(); ++i)
        EXPECT_EQ(handler[i], 3 + i) << i;
    EXPECT_EQ(SlotOf(&ITPXTrueTypeFont::GetFontRevision), 3u);
    EXPECT_EQ(SlotOf(&ITPXTrueTypeFont::GetName), 8u);
    EXPECT_EQ(SlotOf(&ITPXTrueTypeFont::AcquireTable), 13u);
    EXPECT_EQ(SlotOf(&ITTOutlinesHandler::DetachFontHandler), 3u);
    EXPECT_EQ(SlotOf(&ITTOutlinesHandler::GetFontRevision), 9u);
    EXPECT_EQ(SlotOf(&ITTOutlinesHandler::GetFontDirectionHint), 13u);
    EXPECT_EQ(SlotOf(&ITTOutlinesHandler::AcquireFontMetric), 16u);
    EXPECT_EQ(SlotOf(&ITTOutlinesHandler::AcquireTable), 18u);
    EXPECT_EQ(SlotOf(&IFontMetric::IsVertical), 3u);
    EXPECT_EQ(SlotOf(&IFontMetric::GetAdvance), 7u);
    EXPECT_EQ(SlotOf(&IFontMetric::GetLastLongMetric), 10u);
    EXPECT_EQ(SlotOf(&IGlyphNames::GetGlyphByName), 4u);
    EXPECT_EQ(SlotOf(&IGlyphData::DecodeGlyph), 3u);
    EXPECT_EQ(SlotOf(&IUnicodeMapping::NarrowCodePoint), 3u);
    EXPECT_EQ(SlotOf(&IUnicodeMapping::MapCharacters), 4u);
    EXPECT_EQ(SlotOf(&IUnicodeMapping::AcquireInverseMapping), 6u);
    EXPECT_EQ(SlotOf(&IInverseUnicodeMapping::GetCharacters), 4u);
    EXPECT_EQ(SlotOf(&ITPXCMap::GetPlatformID), 3u);
    EXPECT_EQ(SlotOf(&ITPXCMap::TranslateCode), 10u);
    EXPECT_EQ(SlotOf(&ITPXCMap::MapCodes), 11u);
    EXPECT_EQ(SlotOf(&ITPXCMap::AcquireIterator), 12u);
    EXPECT_EQ(SlotOf(&ICMapsIterator::Reset), 5u);
    EXPECT_EQ(SlotOf(&I1ByteCMapIterator::Reset), 4u);
    EXPECT_EQ(SlotOf(&I2ByteCMapIterator::Next), 3u);
    EXPECT_EQ(SlotOf(&ITPXTTGlyphOutline::GetGlyphData), 3u);
    EXPECT_EQ(SlotOf(&ITTTableDataAccess::GetFontFormat), 3u);
    EXPECT_EQ(SlotOf(&ITTTableDataAccess::HasTables), 6u);
    EXPECT_EQ(SlotOf(&ITTTableData::GetData), 4u);
}

// ---- a small handler ----

void Put16(std::string& out, uint32_t v) {
    out += char(v >> 8);
    out += char(v);
}

// An sfnt with 'head' (units per em 2048) and 'maxp' (5 glyphs).
std::vector<uint8_t> SmallFont() {
    std::string head(54, '\0'), maxp(6, '\0');
    head[18] = char(2048 >> 8), head[19] = char(2048 & 0xFF);
    head[44] = 0, head[45] = 0x3; // macStyle bold and italic
    maxp[2] = 0x50, maxp[5] = 5;  // version 0.5, 5 glyphs
    std::string out;
    Put16(out, 1), Put16(out, 0), Put16(out, 2), Put16(out, 0), Put16(out, 0), Put16(out, 0);
    const uint32_t headAt = 12 + 32, maxpAt = headAt + 56;
    for (const auto& [tag, at, length] :
         {std::tuple{"head", headAt, 54u}, std::tuple{"maxp", maxpAt, 6u}}) {
        out += tag;
        out += std::string(4, '\0');
        Put16(out, at >> 16), Put16(out, at & 0xFFFF);
        Put16(out, length >> 16), Put16(out, length & 0xFFFF);
    }
    out += head + std::string(2, '\0') + maxp + std::string(2, '\0');
    return std::vector<uint8_t>(out.begin(), out.end());
}

uint16_t Big16(ITTTableData* table, size_t at) {
    int32_t length = 0;
    const uint8_t* d = table->GetData(&length);
    return at + 2 <= size_t(length) ? uint16_t(d[at] << 8 | d[at + 1]) : 0;
}

// 'A', 'B' and 'D' are glyphs 1 to 3.
class TLetters final : public TCodeLookup {
public:
    uint16_t GlyphOf(uint32_t code) const override {
        switch (code) {
        case 'A':
            return 1;
        case 'B':
            return 2;
        case 'D':
            return 3;
        default:
            return 0;
        }
    }
};

// A handler that reads what it can of the table access and maps three letters.
class XSmallHandler final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IFontHandler, IUnicodeMapping, IFontMetric>> {
public:
    explicit XSmallHandler(ITTTableDataAccess* t) : tables(t) { tables->AddRef(); }
    ~XSmallHandler() override { tables->Release(); }

    void Prepare() override {}
    IVLUnknown* AcquireStyledHandler(int32_t styleBits, const TGUID& iid) override {
        return styleBits == 0 ? AcquireInterface(iid) : nullptr;
    }
    TFontKind* GetFontKind(TFontKind* out) override {
        const bool cff = tables->GetFontFormat() == TableTag("OTTO");
        out->format = cff ? kFontFormatOpenTypeCFF : kFontFormatTrueType;
        out->outlines = cff ? kOutlinesCubic : kOutlinesQuadratic;
        return out;
    }
    uint16_t GetGlyphCount() override { return Field("maxp", 4); }
    uint16_t GetMacStyle() override { return Field("head", 44); }
    IVLUnknown* AcquireTableAccess(const TGUID& iid) override {
        return tables->AcquireInterface(iid);
    }
    IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) override { return AcquireInterface(iid); }
    IVLUnknown* AcquireGlyphNames(const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireGlyphData(const TGUID&) override { return nullptr; }
    CStr* GetName(int32_t kind, int32_t, CStr* out) override {
        if (kind != kHandlerNameFull || !out) return nullptr;
        out->Set("Small", 5, kStrEncodingUTF8);
        return out;
    }
    uint32_t GetPostScriptName() override { return 0; }
    uint16_t GetUnitsPerEm() override { return Field("head", 18); }
    IVLUnknown* AcquireFontMetric(bool vertical, float, const TGUID& iid) override {
        return vertical ? nullptr : AcquireInterface(iid);
    }
    IVLUnknown* AcquireKerning(const TGUID&) override { return nullptr; }
    IVLUnknown* CreatePSFont(IVLUnknown*, uint32_t, IVLUnknown*, bool, const TGUID&) override {
        return nullptr;
    }

    uint16_t NarrowCodePoint(int32_t, int32_t codePoint) override { return uint16_t(codePoint); }
    uint16_t MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* glyphs,
                           uint16_t* positions, int16_t* missing) override {
        return MapCodesByRule(letters, chars, 2, count, glyphs, 1, positions, 1, missing);
    }
    void GetUnicodeRanges(uint32_t ranges[4]) override {
        ranges[0] = 1, ranges[1] = ranges[2] = ranges[3] = 0; // Basic Latin
    }
    IVLUnknown* AcquireInverseMapping(const TGUID&) override { return nullptr; }

    bool IsVertical() override { return false; }
    void GetVerticalMetrics(float* ascent, float* descent, float* lineGap) override {
        if (ascent) *ascent = 0.75f;
        if (descent) *descent = -0.25f;
        if (lineGap) *lineGap = 0;
    }
    float GetCaretSlope() override { return 0; }
    bool IsFixedPitch() override { return false; }
    float GetAdvance(uint16_t glyph) override { return glyph * 0.25f; }
    void GetHMetrics(uint16_t glyph, float* advance, float* left, float* right) override {
        TGlyphBounds b;
        GetGlyphBounds(glyph, &b);
        if (advance) *advance = GetAdvance(glyph);
        if (left) *left = b.left;
        if (right) *right = GetAdvance(glyph) - b.right;
    }
    void GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) override {
        if (out) *out = {0.0625f, -0.125f, glyph * 0.2f, 0.7f};
    }
    uint16_t GetLastLongMetric(float*) override { return 0; }

private:
    uint16_t Field(const char (&tag)[5], size_t at) {
        TempRef<ITTTableData> table;
        table.Attach(tables->GetTable(TableTag(tag)));
        return table ? Big16(table.Get(), at) : 0;
    }

    ITTTableDataAccess* tables;
    TLetters letters;
};

class FontHandlerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        access.Attach(TableAccessFromBytes(SmallFont(), 0));
        handler.Attach(new XSmallHandler(access.Get()));
    }
    void TearDown() override {
        handler.Clear();
        access.Clear();
        KernelTest::TearDown();
    }
    IFontHandler* Handler() { return static_cast<IFontHandler*>(handler.Get()); }
    IUnicodeMapping* Mapping() { return static_cast<IUnicodeMapping*>(handler.Get()); }

    TempRef<XWinTTTableAccess> access;
    TempRef<XSmallHandler> handler;
};

TEST_F(FontHandlerTest, TheHandlerReadsItsFontThroughTheTableAccess) {
    EXPECT_EQ(Handler()->GetGlyphCount(), 5);
    EXPECT_EQ(Handler()->GetUnitsPerEm(), 2048);
    EXPECT_EQ(Handler()->GetMacStyle(), kStyleBitBold | kStyleBitItalic);
    TFontKind kind;
    EXPECT_EQ(Handler()->GetFontKind(&kind), &kind);
    EXPECT_EQ(kind.format, kFontFormatTrueType);
    EXPECT_EQ(kind.outlines, kOutlinesQuadratic);
    TempRef<IVLUnknown> tables;
    tables.Attach(Handler()->AcquireTableAccess(IID_ITTTableDataAccess));
    EXPECT_EQ(tables.Get(),
              static_cast<IVLUnknown*>(static_cast<ITTTableDataAccess*>(access.Get())));
}

TEST_F(FontHandlerTest, AStyledHandlerWithoutStyleBitsIsTheHandlerItself) {
    TempRef<IVLUnknown> probe;
    probe.Attach(Handler()->AcquireInterface(IID_IVLUnknown));
    const int32_t before = probe->AddRef() - 1;
    probe->Release();
    TempRef<IVLUnknown> same;
    same.Attach(Handler()->AcquireStyledHandler(0, IID_IFontHandler));
    EXPECT_EQ(same.Get(), static_cast<IVLUnknown*>(Handler()));
    EXPECT_EQ(probe->AddRef() - 1, before + 1) << "one more reference";
    probe->Release();
}

TEST_F(FontHandlerTest, MapCharactersStopsAtAnUnmappedPrintableCharacterOnlyWithoutACounter) {
    const struct {
        std::u16string text;
        bool counter;
        uint16_t result;
        int16_t missing;
        std::vector<uint16_t> glyphs; // of the handled characters
    } cases[] = {
        {u"ABCD", false, 2, -1, {1, 2}},
        {u"ABCD", true, 4, 1, {1, 2, 0, 3}},
        {u"A\tBD", false, 4, -1, {1, 0, 2, 3}}, // an unmapped tab never stops it
        {u"\x01\x1F", false, 2, -1, {0, 0}},
        {u" A", false, 0, -1, {}},
        {u"", true, 0, 0, {}},
        {u"CC\tC", true, 4, 4, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> glyphs(c.text.size() + 1, 0xFFFF), positions(c.text.size() + 1, 0);
        int16_t missing = -1;
        const uint16_t result = Mapping()->MapCharacters(
            reinterpret_cast<const uint16_t*>(c.text.data()), uint16_t(c.text.size()),
            glyphs.data(), positions.data(), c.counter ? &missing : nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(std::vector<uint16_t>(glyphs.begin(), glyphs.begin() + result), c.glyphs);
        for (uint16_t i = 0; i < result; ++i)
            EXPECT_EQ(positions[i], i + 1);
        EXPECT_EQ(glyphs[result], 0xFFFF) << "nothing past what was handled";
    }
    // Without positions, and codes of other sizes at other steps.
    const uint16_t abcd[] = {'A', 'B', 'C', 'D'};
    uint16_t glyphs[4];
    EXPECT_EQ(Mapping()->MapCharacters(abcd, 4, glyphs, nullptr, nullptr), 2);
    const uint8_t bytes[] = {'D', '\n', 'A'};
    uint16_t spread[6] = {};
    uint16_t where[9] = {};
    EXPECT_EQ(MapCodesByRule(TLetters{}, bytes, 1, 3, spread, 2, where, 3, nullptr), 3);
    EXPECT_EQ(spread[0], 3);
    EXPECT_EQ(spread[2], 0);
    EXPECT_EQ(spread[4], 1);
    EXPECT_EQ(where[6], 3);
}

TEST_F(FontHandlerTest, NamesMetricsAndMissingInterfaces) {
    TempRef<CStr> name;
    name.Attach(new CStr);
    EXPECT_EQ(Handler()->GetName(kHandlerNameFull, 0, name.Get()), name.Get());
    EXPECT_EQ(name->ToUTF8(), "Small");
    EXPECT_EQ(Handler()->GetName(5, 0, name.Get()), nullptr);
    EXPECT_EQ(Handler()->GetName(kHandlerNamePostScript, 0, name.Get()), nullptr);
    // Interfaces the handler lacks, and optional parts the font does not have, are null.
    EXPECT_EQ(Handler()->AcquireInterface(IID_ITPXTrueTypeFont), nullptr);
    EXPECT_EQ(Handler()->AcquireInterface(IID_IGlyphNames), nullptr);
    EXPECT_EQ(Handler()->AcquireKerning(IID_IVLUnknown), nullptr);
    EXPECT_EQ(Handler()->AcquireGlyphData(IID_IGlyphData), nullptr);
    TempRef<IVLUnknown> metricObject;
    metricObject.Attach(Handler()->AcquireFontMetric(false, 0, IID_IFontMetric));
    ASSERT_TRUE(metricObject);
    auto* metric = static_cast<IFontMetric*>(metricObject.Get());
    float advance = 0, left = 0, right = 0;
    metric->GetHMetrics(2, &advance, &left, &right);
    EXPECT_FLOAT_EQ(advance, 0.5f);
    EXPECT_FLOAT_EQ(left, 0.0625f);
    EXPECT_FLOAT_EQ(right, 0.5f - 0.4f);
    metric->GetGlyphBounds(2, nullptr); // nothing to write
    float ascent = 0;
    metric->GetVerticalMetrics(&ascent, nullptr, nullptr);
    EXPECT_FLOAT_EQ(ascent, 0.75f);
}

} // namespace
