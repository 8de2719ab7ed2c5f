// The sfnt table readers over installed fonts (DejaVu and Liberation), against FreeType and
// fontTools: glyph count and units per em, every mapping of the chosen character map, the glyph
// names, advances and side bearings, the shown names, the OS/2 fields and the kerning pairs.
#include "core/services/atom_tables.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/cmap.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/name_table.h"
#include "extensions/TPX/sfnt/os2_table.h"
#include "extensions/TPX/sfnt/outlines_handler_base.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "testing/test_paths.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace TPX;

namespace {

// The parameter of each test run; SetUp skips a font that is not installed.
const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
};
constexpr const char* kPython = "/usr/bin/python3";

// What fontTools reads of a font (sfnt_dump.py).
struct TFontToolsDump {
    // Stays false when Python is missing, the script fails or no glyph count was read. The other
    // fields mean something only when it is true.
    bool read = false;
    int glyphs = 0;
    int upem = 0;
    std::map<int, std::pair<int, int>> hmtx;
    std::map<uint32_t, int> cmap;
    std::map<int, std::string> names;
    std::map<std::string, long long> os2;
    std::map<std::string, long long> hhea;
    // Left glyph, right glyph and kerning value in font units.
    std::vector<std::tuple<int, int, int>> kern;
    // The raw bytes of a 'kern' table in Apple form. It can hold zero bytes, so it is used by its
    // size and not as a C string.
    std::string appleKern;
};

// Turns two hex digits into one byte: "4142" gives "AB". A single digit left at the end is
// ignored. Hex lets names with spaces and binary tables pass through the word-by-word parsing
// below.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Runs the script as a child process, collects its whole output, then parses it as a kind word
// followed by that kind's fields. Failures are not reported as errors: the dump comes back with
// read false, and the tests leave out the fontTools comparison.
TFontToolsDump DumpWithFontTools(const std::string& font) {
    TFontToolsDump dump;
    if (!std::filesystem::exists(kPython)) return dump;
    // The quotes keep a path with spaces as one argument. The error stream is dropped so that a
    // missing fontTools module does not fill the test log with its traceback.
    const std::string command = std::string(kPython) + " '" +
                                TestSourcePath("extensions/tests/TPX/sfnt/sfnt_dump.py") + "' '" +
                                font + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return dump;
    std::string text;
    char buffer[65536];
    // Reads in blocks until the pipe ends. append takes the byte count because the buffer has no
    // terminator.
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    // A nonzero exit discards everything read so far, so output cut short by a failing script is
    // not compared as if it were complete.
    if (pclose(pipe) != 0) return dump;
    std::istringstream lines(text);
    std::string kind;
    // The order of the kinds does not matter, as each goes to its own container. Extraction skips
    // line breaks like other white space, so each branch must read exactly the fields its kind
    // carries, or the next kind word would be misread.
    while (lines >> kind) {
        if (kind == "glyphs") {
            lines >> dump.glyphs;
        } else if (kind == "upem") {
            lines >> dump.upem;
        } else if (kind == "hmtx") {
            int g, a, l;
            lines >> g >> a >> l;
            dump.hmtx[g] = {a, l};
        } else if (kind == "cmap") {
            uint32_t c;
            int g;
            lines >> c >> g;
            dump.cmap[c] = g;
        } else if (kind == "name") {
            int id;
            std::string hex;
            lines >> id >> hex;
            dump.names[id] = FromHex(hex);
        } else if (kind == "os2" || kind == "hhea") {
            std::string field;
            long long value;
            lines >> field >> value;
            (kind == "os2" ? dump.os2 : dump.hhea)[field] = value;
        } else if (kind == "applekern") {
            std::string hex;
            lines >> hex;
            dump.appleKern = FromHex(hex);
        } else if (kind == "kern") {
            int l, r, v;
            lines >> l >> r >> v;
            dump.kern.emplace_back(l, r, v);
        }
    }
    // A run that ended well but printed no glyph count is treated as no dump.
    dump.read = dump.glyphs > 0;
    return dump;
}

// The least that makes the outline base class concrete. The tests use it for what the base reads
// itself, such as glyph count, units per em and the 'head' fields; the overrides here give
// nothing.
class XOutlines final : public XglyfCFFOutlinesHandlerBase {
public:
    explicit XOutlines(ITTTableDataAccess* source) : XglyfCFFOutlinesHandlerBase(nullptr, source) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    void PrepareMetrics() override {}
    TFontKind* GetOutlineKind(TFontKind* out) override { return out; }
    IVLUnknown* AcquireGlyphNames(const TGUID&) override { return nullptr; }
    bool HasGlyphNames() override { return false; }
    IVLUnknown* AcquireFontMetric(bool, float, const TGUID&) override { return nullptr; }
    IVLUnknown* CreatePSFont(IVLUnknown*, uint32_t, IVLUnknown*, bool, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireTable(uint32_t, const TGUID&) override { return nullptr; }
};

// Opens the same font twice, once through the table access of the code under test and once through
// FreeType, so that each test can compare the two.
class SfntFontsTest : public KernelTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        path = GetParam();
        // A skip in SetUp leaves out the test body, but TearDown still runs. That is why TearDown
        // checks face and library for null.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
        access.Attach(OpenTableAccess(path, 0));
        // An ASSERT here returns from SetUp at once, since a face cannot be opened without the
        // library.
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
        outlines.Attach(new XOutlines(access.Get()));
    }
    // Runs in the reverse order of SetUp: the outlines go before the access they read from, the
    // face before the library that owns it, and the kernel last.
    void TearDown() override {
        outlines.Clear();
        access.Clear();
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
        KernelTest::TearDown();
    }
    // The chosen Unicode subtable and FreeType's charmap of the same record.
    TempRef<ITPXCMap> ChosenCMap(FT_CharMap* charmap) {
        // Held in a member and not in a local: the record found below points into the bytes of
        // this table, and the table has to outlive this function along with the map made from it.
        cmapTable.Attach(access->GetTable(TableTag("cmap")));
        const TCMapDirectory directory(Sfnt::BytesOf(cmapTable.Get()));
        const uint8_t* record = directory.ChooseUnicodeRecord();
        // An ASSERT cannot be used in a function that returns a value, so the null case is
        // recorded here and left by the return below.
        EXPECT_NE(record, nullptr);
        if (!record) return TempRef<ITPXCMap>();
        *charmap = nullptr;
        // A 'cmap' record begins with its platform and encoding, which is what the two are matched
        // on. Without a match *charmap stays null, and the caller asserts on that.
        for (int i = 0; i < face->num_charmaps; ++i)
            if (face->charmaps[i]->platform_id == Sfnt::U16(record) &&
                face->charmaps[i]->encoding_id == Sfnt::U16(record + 2))
                *charmap = face->charmaps[i];
        return TempRef<ITPXCMap>(static_cast<ITPXCMap*>(
            MakeCMap(record, outlines->GetGlyphCount(), cmapTable.Get(), nullptr, IID_ITPXCMap)));
    }
    // Looks up a single code. The width of the codes MapCodes reads through its pointer is given
    // by GetCodeSize, so the code must be passed as a 4-byte or a 2-byte value to suit the map.
    // Glyph 0 means not mapped.
    uint16_t Glyph(ITPXCMap* map, uint32_t code) {
        uint16_t glyph = 0;
        int16_t missing = 0;
        if (map->GetCodeSize() == 4) {
            map->MapCodes(&code, 1, &glyph, 1, nullptr, 1, &missing);
        } else {
            const uint16_t c = uint16_t(code);
            // Without this check a large code would be looked up by its low half: 0x10041 would
            // become 0x41 and give the glyph of 'A'.
            if (code > 0xFFFF) return 0;
            map->MapCodes(&c, 1, &glyph, 1, nullptr, 1, &missing);
        }
        return glyph;
    }

    std::string path;
    TempRef<XWinTTTableAccess> access;
    TempRef<XOutlines> outlines;
    TempRef<ITTTableData> cmapTable;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Compares the header fields with FreeType first and with fontTools last, so the larger part of
// the test also runs where fontTools is missing.
TEST_P(SfntFontsTest, HeadMaxpAndHheaEqualFreeType) {
    EXPECT_EQ(outlines->GetGlyphCount(), face->num_glyphs);
    EXPECT_EQ(outlines->GetUnitsPerEm(), face->units_per_EM);
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(outlines->GetFontRevision(), head->Font_Revision);
    EXPECT_EQ(outlines->GetHeadFlags(), head->Flags);
    EXPECT_EQ(outlines->GetLowestRecPPEM(), head->Lowest_Rec_PPEM);
    EXPECT_EQ(outlines->GetFontDirectionHint(), head->Font_Direction);
    int16_t a, b, c, d;
    // The first output is compared with xMin and the last with yMax.
    outlines->GetFontBounds(&a, &b, &c, &d);
    EXPECT_EQ(a, head->xMin);
    EXPECT_EQ(d, head->yMax);
    const uint16_t style = head->Mac_Style;
    // Just bits 0 and 1, bold and italic, are compared; the other style bits are masked out on
    // both sides.
    EXPECT_EQ(outlines->GetMacStyle() & 0x0003, style & 0x0003);
    TempRef<XTTMetricTable> metrics(new XTTMetricTable(access.Get()));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    ASSERT_NE(hhea, nullptr);
    EXPECT_EQ(metrics->GetAscender(), hhea->Ascender);
    EXPECT_EQ(metrics->GetDescender(), hhea->Descender);
    EXPECT_EQ(metrics->GetLineGap(), hhea->Line_Gap);
    // The field is unsigned in the table, so our value is brought to uint16_t before it is
    // compared with FreeType's.
    EXPECT_EQ(uint16_t(metrics->GetAdvanceWidthMax()), hhea->advance_Width_Max);
    EXPECT_EQ(metrics->GetMinLeftSideBearing(), hhea->min_Left_Side_Bearing);
    EXPECT_EQ(metrics->GetMinRightSideBearing(), hhea->min_Right_Side_Bearing);
    EXPECT_EQ(metrics->GetXMaxExtent(), hhea->xMax_Extent);
    EXPECT_EQ(metrics->GetNumberOfHMetrics(), hhea->number_Of_HMetrics);
    const TFontToolsDump dump = DumpWithFontTools(path);
    // The skip ends the test here. Checks that failed above still make it fail.
    if (!dump.read) GTEST_SKIP() << "fontTools is not installed";
    EXPECT_EQ(outlines->GetGlyphCount(), dump.glyphs);
    EXPECT_EQ(outlines->GetUnitsPerEm(), dump.upem);
    EXPECT_EQ(metrics->GetAscender(), dump.hhea.at("ascent"));
    EXPECT_EQ(metrics->GetNumberOfHMetrics(), dump.hhea.at("numberOfHMetrics"));
}

// Walks the whole code range of the chosen subtable, so codes without a glyph are compared too.
// fontTools then confirms the set of mappings, and the inverse mapping is checked against it.
TEST_P(SfntFontsTest, EveryMappingOfTheChosenCMapEqualsFreeType) {
    FT_CharMap charmap = nullptr;
    TempRef<ITPXCMap> map = ChosenCMap(&charmap);
    ASSERT_TRUE(map);
    ASSERT_NE(charmap, nullptr);
    // FreeType picks a charmap of its own when it opens a face. Both sides have to read the same
    // record, or the comparison would tell nothing.
    ASSERT_EQ(FT_Set_Charmap(face, charmap), 0);
    // A map with 4-byte codes is walked to the last Unicode code point, one with 2-byte codes to
    // the last value it can be asked for.
    const uint32_t last = map->GetCodeSize() == 4 ? 0x10FFFF : 0xFFFF;
    size_t mapped = 0, differing = 0;
    for (uint32_t code = 0; code <= last; ++code) {
        const uint16_t ours = Glyph(map.Get(), code);
        const FT_UInt theirs = FT_Get_Char_Index(face, code);
        if (theirs != 0) ++mapped;
        // The count goes up on a mismatch alone, as && stops before it otherwise. The first nine
        // mismatches are printed and the rest just counted, which keeps a broken map from flooding
        // the log.
        if (ours != theirs && ++differing < 10)
            ADD_FAILURE() << std::hex << "code " << code << ": " << ours << " != " << theirs;
    }
    // Keeps the test from passing when both sides map nothing: 0 equals 0 for each code, so
    // equality alone would not show it.
    EXPECT_GT(mapped, 200u);
    EXPECT_EQ(differing, 0u);
    const TFontToolsDump dump = DumpWithFontTools(path);
    if (!dump.read) GTEST_SKIP() << "fontTools is not installed";
    // fontTools chooses the same subtable; every one of its mappings is ours.
    EXPECT_EQ(dump.cmap.size(), mapped);
    // Together with the equal sizes this makes the two sets of mappings the same, not just one a
    // part of the other.
    for (const auto& [code, glyph] : dump.cmap)
        EXPECT_EQ(Glyph(map.Get(), code), glyph) << std::hex << code;
    // The inverse mapping gives back each character of a glyph.
    TempRef<IUnicodeMapping> mapping(
        static_cast<IUnicodeMapping*>(map->AcquireInterface(IID_IUnicodeMapping)));
    ASSERT_TRUE(mapping);
    TempRef<IInverseUnicodeMapping> inverse(static_cast<IInverseUnicodeMapping*>(
        mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
    for (const auto& [code, glyph] : dump.cmap) {
        if (code > 0xFFFF) continue;
        uint32_t chars[32];
        // Several characters can share a glyph, for instance a space and a no-break space. The
        // code is therefore searched for among the n characters returned instead of being compared
        // with the first.
        const int32_t n = inverse->GetCharacters(uint16_t(glyph), chars, 32);
        EXPECT_NE(std::find(chars, chars + n, code), chars + n) << std::hex << code;
    }
}

// Reads the 'post' names through a registry made for this test and compares them as text. Names
// that our clean-up would change are left out, since a difference is expected there.
TEST_P(SfntFontsTest, GlyphNamesEqualFreeTypeWhereTheyAreSafe) {
    std::unique_ptr<TTestDomainList> domains =
        std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
    CDomain* domain = domains->Add("TPX");
    // Made with new and released at the end of the test. The inner block ends the registry and the
    // post table before that, as both work with these atoms.
    auto* atoms = new Sorvex::XNameAtoms;
    {
        TGlyphNameRegistry registry(atoms);
        // The name list and the standard Macintosh names are set up before the post table is made,
        // which is given the same registry.
        registry.LoadNameList(domain);
        StandardMacGlyphNames(&registry, domain);
        TempRef<XTTPost> post(
            new XTTPost(nullptr, access.Get(), outlines->GetGlyphCount(), &registry));
        auto* table = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        ASSERT_NE(table, nullptr);
        // Both are compared as raw 32-bit values of the 16.16 version number: version 2.0 is
        // 0x00020000.
        EXPECT_EQ(uint32_t(post->GetVersion()), uint32_t(table->FormatType));
        EXPECT_EQ(post->IsFixedPitch(), table->isFixedPitch != 0);
        EXPECT_EQ(post->GetUnderlinePosition(), table->underlinePosition);
        size_t safe = 0;
        for (uint16_t g = 0; g < outlines->GetGlyphCount(); ++g) {
            char name[256] = {};
            ASSERT_EQ(FT_Get_Glyph_Name(face, g, name, sizeof name), 0);
            std::string ours;
            atoms->GetName(&ours, post->GetGlyphName(g));
            // A name that comes back unchanged from CleanGlyphName is one our reader should give
            // as it stands. The others are passed over here.
            if (CleanGlyphName(name, g) != name) continue;
            ++safe;
            EXPECT_EQ(ours, name) << g;
        }
        // Bounds what the filter above may leave out: of 1000 glyphs more than 900 must have been
        // compared, so the test cannot pass on a handful of names.
        EXPECT_GT(safe, size_t(outlines->GetGlyphCount()) * 9 / 10);
        // Done while the registry is still there, so that the standard names made with it are not
        // kept past its end.
        ForgetStandardMacGlyphNames();
    }
    atoms->Release();
}

// Covers glyphs past the number of metrics in 'hhea' as well, since the loop runs over the full
// glyph count. Such glyphs repeat the last advance and have just a side bearing of their own.
TEST_P(SfntFontsTest, AdvancesAndSideBearingsEqualFreeTypeAndFontTools) {
    TempRef<XTTMetricTable> metrics(new XTTMetricTable(access.Get()));
    const TFontToolsDump dump = DumpWithFontTools(path);
    for (uint16_t g = 0; g < outlines->GetGlyphCount(); ++g) {
        uint16_t advance = 0;
        int16_t lsb = 0;
        metrics->GetHMetrics(g, &advance, &lsb);
        FT_Fixed theirs = 0;
        // FT_LOAD_NO_SCALE gives the advance in font units, which is what the table holds. No
        // pixel size has been set on the face.
        ASSERT_EQ(FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &theirs), 0);
        EXPECT_EQ(advance, theirs) << g;
        // FreeType's call gives the advance alone, so the side bearing is checked against
        // fontTools. A glyph missing from the dump makes at() throw and the test fail.
        if (dump.read) {
            EXPECT_EQ(advance, dump.hmtx.at(g).first) << g;
            EXPECT_EQ(lsb, dump.hmtx.at(g).second) << g;
        }
    }
    // Comes after the loop, so the comparison with FreeType has been made in full before the test
    // is marked as skipped.
    if (!dump.read) GTEST_SKIP() << "fontTools is not installed";
}

// Builds the expected names from FreeType's raw records and compares them with what the name table
// chooses to show.
TEST_P(SfntFontsTest, ShownNamesEqualFreeType) {
    TempRef<XTTNameTable> names(new XTTNameTable(access.Get()));
    std::map<int, std::u16string> windows;
    for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face); ++i) {
        FT_SfntName name;
        ASSERT_EQ(FT_Get_Sfnt_Name(face, i, &name), 0);
        // Platform 3, encoding 1 and language 0x409 are the Windows names in Unicode and US
        // English.
        if (name.platform_id != 3 || name.encoding_id != 1 || name.language_id != 0x409) continue;
        std::u16string text;
        // The string is big-endian UTF-16 without a terminator, so the length decides where it
        // ends: bytes 0x00, 0x41 give 'A'. An odd last byte is ignored.
        for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
            text += char16_t(name.string[k] << 8 | name.string[k + 1]);
        windows[name.name_id] = text;
    }
    const TFontToolsDump dump = DumpWithFontTools(path);
    // Family, style, full name and PostScript name.
    for (uint16_t id : {1, 2, 4, 6}) {
        ASSERT_TRUE(windows.count(id)) << id;
        CStr out;
        ASSERT_NE(names->GetName(id, &out), nullptr) << id;
        // Name 6 is expected in the form MakePostScriptName gives it, the other names exactly as
        // the table holds them.
        EXPECT_EQ(out.ToUTF16(), id == 6 ? MakePostScriptName(windows[id]) : windows[id]) << id;
        if (dump.read) {
            EXPECT_EQ(out.ToUTF8(), dump.names.at(id)) << id;
        }
        CStr english;
        // Asks for language 0 and checks just that there is an answer, not its text.
        ASSERT_NE(names->GetNameForLanguage(id, 0, &english), nullptr) << id;
    }
}

// Collects our value and FreeType's for each field in one map, which is walked once against
// FreeType and then used again for the fontTools values.
TEST_P(SfntFontsTest, OS2FieldsEqualFreeTypeAndFontTools) {
    TempRef<ITTTableData> table(access->GetTable(TableTag("OS/2")));
    ASSERT_TRUE(table);
    TempRef<XTTOS2Table> os2(new XTTOS2Table(table.Get()));
    auto* ft = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(ft, nullptr);
    int16_t x, y, sx, sy, px, py, ox, oy;
    os2->GetSubscriptSize(&x, &y);
    os2->GetSubscriptOffset(&sx, &sy);
    os2->GetSuperscriptSize(&px, &py);
    os2->GetSuperscriptOffset(&ox, &oy);
    uint8_t panose[10];
    os2->GetPanose(panose);
    // pages starts at zero because a version 0 table has no code page fields. Both sides then
    // compare as 0, and hasPages is checked on its own.
    uint32_t ranges[4], pages[2] = {};
    os2->GetUnicodeRange(ranges);
    const bool hasPages = os2->GetCodePageRange(pages);
    // Packs the four characters with the first one highest, as a big-endian read would: "ABCD"
    // gives 0x41424344.
    const uint32_t vendor = uint32_t(ft->achVendID[0]) << 24 | uint32_t(ft->achVendID[1]) << 16 |
                            uint32_t(ft->achVendID[2]) << 8 | ft->achVendID[3];
    // Our value comes first, FreeType's second, both widened to long long so that signed and
    // unsigned fields fit one type. The keys have to match the field names in the dump. Tables
    // before version 2 lack the last five fields, and the expected defaults are 0, except 32 for
    // the break character and -1 for the maximum context.
    const std::map<std::string, std::pair<long long, long long>> fields = {
        {"version", {os2->GetVersion(), ft->version}},
        {"xAvgCharWidth", {os2->GetAvgCharWidth(), ft->xAvgCharWidth}},
        {"usWeightClass", {os2->GetWeightClass(), ft->usWeightClass}},
        {"usWidthClass", {os2->GetWidthClass(), ft->usWidthClass}},
        {"fsType", {os2->GetFsType(), ft->fsType}},
        {"ySubscriptXSize", {x, ft->ySubscriptXSize}},
        {"ySubscriptYSize", {y, ft->ySubscriptYSize}},
        {"ySubscriptXOffset", {sx, ft->ySubscriptXOffset}},
        {"ySubscriptYOffset", {sy, ft->ySubscriptYOffset}},
        {"ySuperscriptXSize", {px, ft->ySuperscriptXSize}},
        {"ySuperscriptYSize", {py, ft->ySuperscriptYSize}},
        {"ySuperscriptXOffset", {ox, ft->ySuperscriptXOffset}},
        {"ySuperscriptYOffset", {oy, ft->ySuperscriptYOffset}},
        {"yStrikeoutSize", {os2->GetStrikeoutSize(), ft->yStrikeoutSize}},
        {"yStrikeoutPosition", {os2->GetStrikeoutPosition(), ft->yStrikeoutPosition}},
        {"sFamilyClass", {os2->GetFamilyClass(), ft->sFamilyClass}},
        {"ulUnicodeRange1", {ranges[0], (long long)ft->ulUnicodeRange1}},
        {"ulUnicodeRange2", {ranges[1], (long long)ft->ulUnicodeRange2}},
        {"ulUnicodeRange3", {ranges[2], (long long)ft->ulUnicodeRange3}},
        {"ulUnicodeRange4", {ranges[3], (long long)ft->ulUnicodeRange4}},
        {"fsSelection", {os2->GetFsSelection(), ft->fsSelection}},
        {"usFirstCharIndex", {os2->GetFirstCharIndex(), ft->usFirstCharIndex}},
        {"usLastCharIndex", {os2->GetLastCharIndex(), ft->usLastCharIndex}},
        {"sTypoAscender", {os2->GetTypoAscender(), ft->sTypoAscender}},
        {"sTypoDescender", {os2->GetTypoDescender(), ft->sTypoDescender}},
        {"sTypoLineGap", {os2->GetTypoLineGap(), ft->sTypoLineGap}},
        {"usWinAscent", {os2->GetWinAscent(), ft->usWinAscent}},
        {"usWinDescent", {os2->GetWinDescent(), ft->usWinDescent}},
        {"ulCodePageRange1", {pages[0], (long long)ft->ulCodePageRange1}},
        {"ulCodePageRange2", {pages[1], (long long)ft->ulCodePageRange2}},
        {"sxHeight", {os2->GetXHeight(), ft->version >= 2 ? ft->sxHeight : 0}},
        {"sCapHeight", {os2->GetCapHeight(), ft->version >= 2 ? ft->sCapHeight : 0}},
        {"usDefaultChar", {os2->GetDefaultChar(), ft->version >= 2 ? ft->usDefaultChar : 0}},
        {"usBreakChar", {os2->GetBreakChar(), ft->version >= 2 ? ft->usBreakChar : 32}},
        {"usMaxContext", {os2->GetMaxContext(), ft->version >= 2 ? ft->usMaxContext : -1}},
    };
    // The code page ranges came with version 1 of the table.
    EXPECT_TRUE(hasPages == (ft->version >= 1));
    for (const auto& [field, values] : fields)
        EXPECT_EQ(values.first, values.second) << field;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(panose[i], ft->panose[i]) << i;
    EXPECT_EQ(os2->GetVendorID(), vendor);
    const TFontToolsDump dump = DumpWithFontTools(path);
    if (!dump.read) GTEST_SKIP() << "fontTools is not installed";
    // at() throws on a name that is not in the map, so a field added to the script needs an entry
    // above as well.
    for (const auto& [field, value] : dump.os2)
        EXPECT_EQ(fields.at(field).first, value) << field;
}

// Applies kerning to two glyphs at a time and reads the value back from the first advance. Each
// pair is checked against both fontTools and FreeType.
TEST_P(SfntFontsTest, KernPairsEqualFreeTypeUnscaled) {
    TempRef<ITTTableData> table(access->GetTable(TableTag("kern")));
    if (!table) GTEST_SKIP() << "no 'kern' table";
    // With the factor 1.0 the values stay in font units, to match FT_KERNING_UNSCALED below.
    TempRef<XTTKerning> kerning(MakeKerning(table.Get(), 1.0, nullptr));
    ASSERT_TRUE(kerning->HasKerning(0, 0));
    const TFontToolsDump dump = DumpWithFontTools(path);
    if (!dump.read) GTEST_SKIP() << "fontTools is not installed";
    // An empty list would let the loop below pass without checking a single pair.
    ASSERT_FALSE(dump.kern.empty());
    EXPECT_EQ(size_t(kerning->GetKernPairCount()), dump.kern.size());
    for (const auto& [left, right, value] : dump.kern) {
        // Fresh records for each pair, with zero advances, so that the first advance afterwards is
        // the kerning of this pair alone.
        GlyphRecord records[2] = {{uint16_t(left), 1, 0, 0, 0}, {uint16_t(right), 2, 0, 0, 0}};
        kerning->ApplyKerning(records, 2, 0, 0, 0);
        FT_Vector theirs = {};
        ASSERT_EQ(FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &theirs), 0);
        EXPECT_EQ(records[0].advance, float(value)) << left << " " << right;
        EXPECT_EQ(records[0].advance, float(theirs.x)) << left << " " << right;
        EXPECT_EQ(records[0].yOffset, 0);
    }
}

// Uses a table that fontTools converted from the font's own pairs. The pair list of the classic
// form serves as the expected result, so both readers are held to the same values.
TEST_P(SfntFontsTest, AppleFormWrittenByFontToolsKernsAsTheClassicForm) {
    TempRef<ITTTableData> classic(access->GetTable(TableTag("kern")));
    if (!classic) GTEST_SKIP() << "no 'kern' table";
    const TFontToolsDump dump = DumpWithFontTools(path);
    if (!dump.read) GTEST_SKIP() << "fontTools is not installed";
    ASSERT_FALSE(dump.appleKern.empty());
    // Copied to unsigned bytes by position, so zero bytes inside the table are kept.
    const std::vector<uint8_t> bytes(dump.appleKern.begin(), dump.appleKern.end());
    TempRef<ITTTableData> table(
        XWinTTTableData::Create(TableTag("kern"), bytes.data(), uint32_t(bytes.size())));
    TempRef<XTTKerning> apple(MakeKerning(table.Get(), 1.0, nullptr));
    // Shows that MakeKerning chose the Apple reader from the bytes of the table. The values alone
    // would not tell which reader gave them.
    ASSERT_NE(dynamic_cast<XTPXAATKerning*>(apple.Get()), nullptr);
    EXPECT_EQ(size_t(apple->GetKernPairCount()), dump.kern.size());
    for (const auto& [left, right, value] : dump.kern) {
        GlyphRecord records[2] = {{uint16_t(left), 1, 0, 0, 0}, {uint16_t(right), 2, 0, 0, 0}};
        apple->ApplyKerning(records, 2, 0, 0, 0);
        EXPECT_EQ(records[0].advance, float(value)) << left << " " << right;
    }
}

// Runs each test above once for each path in kFonts.
INSTANTIATE_TEST_SUITE_P(InstalledFonts, SfntFontsTest, ::testing::ValuesIn(kFonts));

} // namespace
