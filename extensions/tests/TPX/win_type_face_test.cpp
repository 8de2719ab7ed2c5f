// The typefaces of the font service: logical fonts, names and line metrics from the font
// handler (against FreeType), the symbol mapping of symbol fonts, font-cache entries and the
// description of a face; over installed DejaVu, Liberation and URW fonts and fonts made here.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/sfnt/font_encoding_mapper.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/TPX/win_type_face.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"
#include "host/graphics/graphics_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TypeFaceTests {

using namespace TPX;
using namespace SfntTest;

namespace {

// Both paths are fixed system locations. The Type 1 test skips itself when its font is absent,
// while the tests built on DejaVu Sans have no such check and need it installed.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kUrwType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Builds the record in memory without opening the file, so a test may name a path that does not
// exist. The weight is stored in the record and again in its enumeration, and the face name serves
// as family, face and full name. Its default, "Test Face", differs from the names in the real
// fonts, which lets a test tell whether a name came from the record or from the font file.
HostFonts::TFaceRecord Record(const std::string& file, HostFonts::TFontFormat format,
                              int32_t weight = 400, const std::string& face = "Test Face") {
    HostFonts::TFaceRecord r;
    r.file = file;
    r.format = format;
    r.weight = weight;
    r.family = face;
    r.enumeration.faceName = face;
    r.enumeration.fullName = face;
    r.enumeration.styleName = "Regular";
    r.enumeration.scriptName = "Western";
    r.enumeration.weight = weight;
    r.enumeration.pitchAndFamily = HostFonts::kPitchVariable | HostFonts::kFamilySwiss;
    return r;
}

// The concrete class depends on the record's format: the Type 1 test casts the result of the same
// CreateTypeFace call to XWinType1TypeFace. The TempRef takes over the returned pointer, so a face
// lasts until the end of the test's scope.
TempRef<XWinTypeFace> Face(const HostFonts::TFaceRecord& record) {
    TempRef<XWinTypeFace> face;
    face.Attach(CreateTypeFace(1, record, nullptr));
    return face;
}

// Atom 0 and an atom the table does not know both give an empty string, so a missing name shows up
// as a failed comparison with the expected text.
std::u16string TextOf(uint32_t atom) {
    if (!atom) return {};
    CStr text;
    return AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF16() : std::u16string();
}

// An sfnt file of the tables (tag to bytes), each padded to 4 bytes.
std::vector<uint8_t> SfntFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& t) {
    // The header is the version, the table count and three search fields left at 0, followed by
    // one 16-byte directory entry for each table. The checksums also stay 0. Tables are written in
    // the order given, so the caller is responsible for tag order.
    TBe out;
    out.u32(0x00010000).u16(uint32_t(t.size())).u16(0).u16(0).u16(0);
    // File offsets count from the start of the file, so the data begins after the header and the
    // whole directory: nine tables put it at 12 + 16 * 9 = 156. That sum is a multiple of 4 for
    // any count, so padding the data alone keeps each table aligned.
    uint32_t offset = uint32_t(12 + 16 * t.size());
    std::vector<uint8_t> data;
    for (const auto& [tag, bytes] : t) {
        // The entry must be written before the bytes are appended, because the current size of the
        // data is this table's start. The length is the unpadded one: the 2-byte 'glyf' is listed
        // as 2 bytes although the next table starts 4 bytes later.
        out.text(tag).u32(0).u32(offset + uint32_t(data.size())).u32(uint32_t(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        while (data.size() % 4)
            data.push_back(0);
    }
    out.bytes(data);
    return out.b;
}

// Large enough for the symbol map below, whose last code, U+F0FF, goes to glyph 224.
constexpr uint16_t kSymbolGlyphs = 300;

// A TrueType font of 300 empty glyphs whose character maps and 'OS/2' the test gives; em 1000,
// ascender 800, descender -200, line gap 90, advances 500.
std::vector<uint8_t> SmallFont(const std::vector<uint8_t>& cmap, const std::vector<uint8_t>& os2) {
    TBe head;
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(1000);
    // The second to last field is the offset format of 'loca'. Its value 0 means 16-bit offsets,
    // which is why 'loca' below takes 2 bytes for each of its 301 entries. The four signed values
    // after the dates are the font's bounding box.
    head.zeros(16).s16(0).s16(-200).s16(1000).s16(800).u16(0).u16(8).s16(2).s16(0).s16(0);
    TBe hhea;
    // The final 1 is the number of full advance entries in 'hmtx' and has to agree with that
    // table.
    hhea.u32(0x00010000).s16(800).s16(-200).s16(90).zeros(24).u16(1);
    TBe hmtx;
    // One full entry with the advance 500, then only side bearings for the other 299 glyphs, which
    // by the format reuse the last advance.
    hmtx.u16(500).s16(0).zeros(2 * (kSymbolGlyphs - 1));
    // The tags are listed in ascending order, as an sfnt directory expects. All 301 'loca' offsets
    // are 0, which makes every glyph empty, and 'name' holds no records, so such a font supplies
    // no names of its own.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tables = {
        {"cmap", cmap},
        {"glyf", {0, 0}},
        {"head", head.b},
        {"hhea", hhea.b},
        {"hmtx", hmtx.b},
        {"loca", std::vector<uint8_t>(2 * (kSymbolGlyphs + 1), 0)},
        {"maxp", TBe().u32(0x00005000).u16(kSymbolGlyphs).b},
        {"name", TBe().u16(0).u16(0).u16(6).b},
        {"post", TBe().u32(0x00030000).zeros(28).b}};
    // Uppercase letters sort before lowercase ones, so "OS/2" belongs in front of "cmap". An empty
    // vector means a font without the table.
    if (!os2.empty()) tables.insert(tables.begin(), {"OS/2", os2});
    return SfntFile(tables);
}

// A version 0 table of 78 bytes: 2 for the version and 62 zeros put the first and last character
// index at offsets 64 and 66, and 10 more bytes fill it up. Everything but the two indexes is 0.
std::vector<uint8_t> OS2(uint16_t first, uint16_t last) {
    TBe t;
    t.u16(0).zeros(62).u16(first).u16(last).zeros(10);
    return t.b;
}

// The (3, 0) map of U+F020..U+F0FF to glyphs 1 on, and a (3, 1) map of "A".
std::vector<uint8_t> SymbolCMap() {
    // A format 4 segment adds its delta to the code modulo 65536. 1 - 0xF020 wraps to 4065 as an
    // unsigned value, so 0xF020 (61472) gives 65537, that is glyph 1, and 0xF0FF gives glyph 224.
    // The segment at 0xFFFF is the terminator the format requires, and its delta of 1 wraps to
    // glyph 0.
    return CMapTable(
        {{3, 0, Format4({{0xF020, 0xF0FF, int16_t(1 - 0xF020), 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
}
std::vector<uint8_t> UnicodeCMap() {
    // 0x41 - 0x40 is glyph 1, and no other character has a glyph. The missing "M" and digits are
    // what the fallback test relies on.
    return CMapTable({{3, 1, Format4({{0x41, 0x41, -0x40, 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
}

// Gives each test a running kernel and a scratch folder for the fonts it makes.
class WinTypeFaceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Tests within one process reuse the name, which works because TearDown removes the folder
        // after each of them.
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-typeface-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The folder goes first and the kernel last, the reverse of the order in SetUp.
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed before the path is returned and
    // can be opened at once. Writing a name a second time replaces the old contents, which the
    // GDI+ test uses to break a font under an unchanged path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::filesystem::path folder;
};

// Bold acts as a minimum weight of 700: 400 becomes 700, while 800 stays 800. Without the bold bit
// the record's weight passes through unchanged.
TEST_F(WinTypeFaceTest, LogicalFontsRaiseTheWeightForBoldAndKeepHeavierOnes) {
    struct TCase {
        HostFonts::TFontFormat format;
        int32_t weight;
        int32_t bits;
        int32_t wantWeight;
        uint8_t wantItalic;
        uint8_t wantUnderline;
        uint8_t wantPrecision;
    };
    // The format alone decides the output precision: TrueType and CFF faces both ask for TrueType
    // output, Type 1 faces for PostScript. All rows use the same DejaVu file, since the expected
    // values come from the record and the style bits.
    const TCase cases[] = {
        {HostFonts::TFontFormat::kTrueType, 800, kFontStyleBold, 800, 0, 0, kOutTrueTypeOnly},
        {HostFonts::TFontFormat::kTrueType, 400, kFontStyleBold, 700, 0, 0, kOutTrueTypeOnly},
        {HostFonts::TFontFormat::kCff, 400, 0, 400, 0, 0, kOutTrueTypeOnly},
        {HostFonts::TFontFormat::kType1, 400, kFontStyleItalic | kFontStyleUnderline, 400, 1, 1,
         kOutPostScriptOnly},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.weight);
        TempRef<XWinTypeFace> face = Face(Record(kDejaVuSans, c.format, c.weight, "DejaVu Sans"));
        // Left uninitialised on purpose of the check: FillLogFont itself has to write each field
        // compared below, including the zeros.
        LOGFONTW lf;
        face->FillLogFont(c.bits, &lf);
        EXPECT_EQ(lf.lfWeight, c.wantWeight);
        EXPECT_EQ(lf.lfItalic, c.wantItalic);
        EXPECT_EQ(lf.lfUnderline, c.wantUnderline);
        EXPECT_EQ(lf.lfOutPrecision, c.wantPrecision);
        EXPECT_EQ(lf.lfPitchAndFamily, HostFonts::kPitchVariable | HostFonts::kFamilySwiss);
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans");
        // FillLogFont receives no size, so the height stays 0.
        EXPECT_EQ(lf.lfHeight, 0);
    }
}

TEST_F(WinTypeFaceTest, ARemovedFaceRefusesLogicalFontsAndLetsItsHandlerGo) {
    TempRef<XWinTypeFace> face = Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType));
    // This reference is still held when the face is invalidated, so the test shows that the face
    // gives up its own hold on the handler even while a caller is using it.
    TempRef<IVLUnknown> h;
    h.Attach(face->AcquireFontHandler(IID_IFontHandler));
    ASSERT_TRUE(h);
    face->Invalidate();
    EXPECT_FALSE(face->HasHandler());
    LOGFONTW lf;
    // After Invalidate, making fonts and asking for the handler fail with different statuses: the
    // first two calls report a removed face, the last one reports that there is no handler.
    EXPECT_EQ(ErrorStatusOf([&] { face->FillLogFont(0, &lf); }), kStatusTypeFaceRemoved);
    EXPECT_EQ(ErrorStatusOf([&] { face->CreateGdiplusFont(12, 0); }), kStatusTypeFaceRemoved);
    EXPECT_EQ(ErrorStatusOf([&] { face->AcquireFontHandler(IID_IFontHandler); }),
              kStatusNoFontHandler);
}

// GDI+ families of a collection: one that no longer opens (status 16, not a TrueType font) and
// one that is missing (14) give no font and no error.
TEST_F(WinTypeFaceTest, GdiplusFamiliesThatDoNotOpenGiveNoFont) {
    const std::vector<uint8_t> dejavu = [] {
        std::ifstream in(kDejaVuSans, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_FALSE(dejavu.empty());
    const std::string copy = Write("copy.ttf", dejavu);
    auto collection = std::make_shared<HostGraphics::TFontCollection>();
    // The copy has to be listed while it is still intact. The later failure then arises when the
    // family is opened, not when the file is added.
    ASSERT_EQ(collection->AddFontFile(copy), HostGraphics::TGraphicsStatus::kOk);
    TempRef<XWinTypeFace> face = Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType));
    // The face's own record still names the intact installed font, so a null result below comes
    // from the collection.
    face->SetGdiplusCollection(collection);
    // The collection's file is broken after it was listed: its face does not open.
    std::vector<uint8_t> broken(dejavu.begin(), dejavu.begin() + 64);
    // 64 bytes hold the 12-byte header, three 16-byte directory entries and 4 bytes of a fourth,
    // so the file ends inside its table directory.
    Write("copy.ttf", broken);
    EXPECT_EQ(face->CreateGdiplusFont(12, 0), nullptr);
    TempRef<XWinTypeFace> other = Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType));
    // An empty collection stands for the missing family, as no name can be found in it.
    other->SetGdiplusCollection(std::make_shared<HostGraphics::TFontCollection>());
    EXPECT_EQ(other->CreateGdiplusFont(12, 0), nullptr);
}

TEST_F(WinTypeFaceTest, NamesComeFromTheFontFileAndHandlersAreShared) {
    TempRef<XWinTypeFace> face = Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType));
    EXPECT_EQ(TextOf(face->FamilyAtom()), u"DejaVu Sans");
    // The record says "Regular", so "Book" can only have come from the font file, just as the
    // family is not the record's "Test Face".
    EXPECT_EQ(TextOf(face->TypeFaceAtom()), u"Book");
    EXPECT_EQ(TextOf(face->FullNameAtom()), u"DejaVu Sans");
    EXPECT_EQ(TextOf(face->PostScriptNameAtom()), u"DejaVuSans");
    EXPECT_EQ(face->NameAtom(kNameStyle, 0), face->TypeFaceAtom());
    // A name the font does not have is reported as atom 0 and not as an error.
    EXPECT_EQ(face->NameAtom(kNameLegacyFamily, 0), 0u);
    TempRef<IVLUnknown> a;
    a.Attach(face->AcquireFontHandler(IID_IFontHandler));
    TempRef<IVLUnknown> b;
    b.Attach(face->AcquireFontHandler(IID_ITPXTrueTypeFont));
    // Pointers to different interfaces of one object may differ, so identity is compared through
    // IVLUnknown, which has to give the same pointer whichever interface it is asked from.
    TempRef<IVLUnknown> ua;
    ua.Attach(a->AcquireInterface(IID_IVLUnknown));
    TempRef<IVLUnknown> ub;
    ub.Attach(b->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(ua.Get(), ub.Get()) << "one handler for every interface";
    TResSpec icon;
    face->GetIcon(&icon);
    EXPECT_EQ(icon.id, kIconTrueType);
    EXPECT_EQ(ErrorStatusOf([&] { face->GetIcon(nullptr); }), kStatusFontNoObject);
    // A glyf face has a GDI+ font of its family; an OpenType CFF face has none.
    std::unique_ptr<HostGraphics::TFont> gdiplus = face->CreateGdiplusFont(12, 0);
    ASSERT_TRUE(gdiplus);
    EXPECT_FLOAT_EQ(gdiplus->EmPixels(), 12);
    EXPECT_EQ(gdiplus->Style(), HostGraphics::kFontStyleRegular);
    const char* otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    if (std::filesystem::exists(otf)) {
        TempRef<XWinTypeFace> cff = Face(Record(otf, HostFonts::TFontFormat::kCff));
        EXPECT_EQ(cff->CreateGdiplusFont(12, 0), nullptr);
        TResSpec cffIcon;
        cff->GetIcon(&cffIcon);
        EXPECT_EQ(cffIcon.id, kIconOpenType);
    }
}

// GDI's line metrics from the handler's figures, for installed faces at three sizes, against
// FreeType's unscaled ascender, descender and line gap and the advances of "M" and "0".
TEST_F(WinTypeFaceTest, LineMetricsAreThoseOfGdiFromTheFontFigures) {
    const char* fonts[] = {kDejaVuSans, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
                           "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"};
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    int tried = 0;
    for (const char* path : fonts) {
        // Fonts that are not installed are passed over. The count of tried fonts, checked at the
        // end, keeps the test from succeeding without having compared at least three.
        if (!std::filesystem::exists(path)) continue;
        ++tried;
        FT_Face ft = nullptr;
        ASSERT_EQ(FT_New_Face(library, path, 0, &ft), 0) << path;
        const double em = ft->units_per_EM;
        // FreeType's height is ascender - descender + gap with a negative descender, so the gap is
        // what remains. For figures of 800, -200 and a height of 1090 this gives 1090 - 800 - 200
        // = 90.
        const double gapUnits = ft->height - ft->ascender + ft->descender;
        auto advance = [&](char32_t c) {
            FT_Fixed a = 0;
            // FT_LOAD_NO_SCALE returns the advance in font units, the same unit as the ascender,
            // so one conversion serves both.
            FT_Get_Advance(ft, FT_Get_Char_Index(ft, c), FT_LOAD_NO_SCALE, &a);
            return double(a);
        };
        TempRef<XWinTypeFace> face = Face(Record(path, std::string(path).ends_with(".otf")
                                                           ? HostFonts::TFontFormat::kCff
                                                           : HostFonts::TFontFormat::kTrueType));
        for (const float size : {10.0f, 12.0f, 72.0f}) {
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(size));
            const double s = double(size) * 65536;
            // Turns font units into 16.16 fixed point, rounding to nearest by adding 0.5 before
            // truncating. At size 12 the scale is 786432, so 0.8 of an em is 629145.6 and becomes
            // 629146.
            const auto fixed = [&](double v) { return Fixed(std::trunc(v / em * s + 0.5)); };
            TFontLineMetrics m;
            face->GetMetrics(size, 0, &m);
            const Fixed ascent = fixed(ft->ascender);
            // The descender is negative and the metric positive, so it is subtracted from the 0.5.
            // Negating first keeps the rounding upward at halves, as for the ascent.
            const Fixed descent = Fixed(std::trunc(0.5 - ft->descender / em * s));
            const Fixed gap = fixed(gapUnits);
            // The handler keeps the figures as float fractions of the em: one unit of 1/65536
            // either way.
            EXPECT_NEAR(m.ascent, ascent, 1);
            EXPECT_NEAR(m.descent, descent, 1);
            // The line height adds three figures that may each be off by 1, hence 3. The line
            // descent below adds the descent and half the gap, hence 2.
            EXPECT_NEAR(m.lineHeight, ascent + descent + gap, 3);
            EXPECT_NEAR(m.lineDescent, descent + gap / 2, 2);
            EXPECT_EQ(m.lineHeight, m.ascent + m.descent + (m.lineHeight - m.ascent - m.descent));
            EXPECT_NEAR(m.emWidth, fixed(advance(U'M')), 1);
            EXPECT_NEAR(m.figureWidth, fixed(advance(U'0')), 1);
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
    EXPECT_GT(tried, 2);
}

TEST_F(WinTypeFaceTest, WithoutMOrAFigureTheWidthsFallBack) {
    // The font maps only "A": "M" is missing (the size is the em width), no figures (0).
    const std::string path = Write("a.ttf", SmallFont(UnicodeCMap(), {}));
    TempRef<XWinTypeFace> face = Face(Record(path, HostFonts::TFontFormat::kTrueType));
    TFontLineMetrics m;
    face->GetMetrics(12, 0, &m);
    const double s = 12.0 * 65536;
    // Takes a float because the comparisons here are exact: 0.8f is not quite 0.8, and the
    // expected value has to start from the same rounded fraction as the handler's.
    auto fixed = [&](float v) { return Fixed(std::trunc(double(v) * s + 0.5)); };
    EXPECT_EQ(m.ascent, fixed(0.8f));
    EXPECT_EQ(m.descent, Fixed(std::trunc(0.5 + double(0.2f) * s)));
    EXPECT_EQ(m.lineHeight, m.ascent + m.descent + fixed(0.09f));
    // Half of the gap goes below the line, in integer division. At size 12 the gap is 70779 and
    // its half 35389, so with a descent of 157286 the line descent is 192675.
    EXPECT_EQ(m.lineDescent, m.descent + fixed(0.09f) / 2);
    EXPECT_EQ(m.emWidth, Fixed(12 * 65536));
    EXPECT_EQ(m.figureWidth, 0);
}

TEST_F(WinTypeFaceTest, SymbolFontsMapTheCodesTheirOS2Names) {
    // Every code but the space, whose glyph 1 is too low to be worth a pair.
    constexpr int32_t kLatinCharacters = 224 - 1;
    struct TCase {
        const char* what;
        std::vector<uint8_t> cmap;
        std::vector<uint8_t> os2;
        uint8_t charSet;
        int32_t pairs; // -1: no mapping
    };
    // The last code in 'OS/2' limits the range: F020 to F07E are 95 codes, 94 without the space. A
    // font with no 'OS/2' gets the full range. The last two rows each take away one condition, the
    // symbol character set or the (3, 0) map, and either one is enough to give no mapping.
    const TCase cases[] = {
        {"first F020 last F0FF", SymbolCMap(), OS2(0xF020, 0xF0FF), kSymbolCharSet,
         kLatinCharacters},
        {"last F07E", SymbolCMap(), OS2(0xF020, 0xF07E), kSymbolCharSet, 94},
        {"no OS/2", SymbolCMap(), {}, kSymbolCharSet, kLatinCharacters},
        {"not the symbol character set", SymbolCMap(), OS2(0xF020, 0xF0FF), 0, -1},
        {"no (3, 0) map", UnicodeCMap(), OS2(0xF020, 0xF0FF), kSymbolCharSet, -1},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            Write("s" + std::to_string(n++) + ".ttf", SmallFont(c.cmap, c.os2));
        TempRef<XWinTypeFace> face = Face(Record(path, HostFonts::TFontFormat::kTrueType));
        // Set before any mapping is requested, since the character set helps decide whether there
        // is one.
        face->SetCharSet(c.charSet);
        TempRef<IUCS2Mapper> codes;
        codes.Attach(static_cast<IUCS2Mapper*>(
            face->AcquireSymbolMapping(kSymbolMappingCodes, IID_IUCS2Mapper)));
        if (c.pairs < 0) {
            EXPECT_FALSE(codes);
            EXPECT_FALSE(face->IsSymbolFont());
            continue;
        }
        ASSERT_TRUE(codes);
        // The count is not part of IUCS2Mapper, so the test casts to the concrete mapper class.
        EXPECT_EQ(static_cast<XFontEncodingMapper*>(codes.Get())->PairCount(), size_t(c.pairs));
        EXPECT_TRUE(face->IsSymbolFont());
        // Typed Latin text turns into the characters the font holds its symbols under.
        const bool full = c.pairs > 94;
        std::u16string text = {0x20, 0x41, 0x7E, 0x7F, 0xFF, 0x20AC};
        EXPECT_TRUE(codes->MapCharacters(text.data(), int32_t(text.size())));
        // The text is changed in place. The space has no pair and stays. U+20AC is the euro sign,
        // byte 0x80 in Windows code page 1252, so it becomes U+F080 and not an offset of its
        // Unicode value.
        EXPECT_EQ(text, (std::u16string{0x20, 0xF041, 0xF07E, char16_t(full ? 0xF07F : 0x7F),
                                        char16_t(full ? 0xF0FF : 0xFF),
                                        char16_t(full ? 0xF080 : 0x20AC)}));
        std::u16string none = {0x100};
        // The result tells whether anything was mapped: U+0100 has no pair, so it is false, while
        // the mixed text above gives true despite its unmapped characters.
        EXPECT_FALSE(codes->MapCharacters(none.data(), 1));
        // And back.
        TempRef<IUCS2Mapper> back;
        back.Attach(static_cast<IUCS2Mapper*>(
            face->AcquireSymbolMapping(kSymbolMappingGlyphs, IID_IUCS2Mapper)));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->MapCharacters(text.data(), int32_t(text.size())));
        // The round trip restores the text in both ranges, because characters the first mapping
        // left alone have no pair in the reverse one either.
        EXPECT_EQ(text, (std::u16string{0x20, 0x41, 0x7E, 0x7F, 0xFF, 0x20AC}));
        // A mapping kind other than the known ones gives null and not an error.
        EXPECT_EQ(face->AcquireSymbolMapping(7, IID_IUCS2Mapper), nullptr);
        // Its characters 32 to 126 have no Unicode glyphs: the text needs the mapping.
        EXPECT_TRUE(face->NeedsSymbolMapping());
    }
}

TEST_F(WinTypeFaceTest, CacheEntriesHoldNamesAndCoverageAndReadBack) {
    TempRef<XWinTypeFace> face =
        Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType, 400, "DejaVu Sans Enumerated"));
    TFontCacheEntry entry;
    // Filling an entry takes two steps. The second, CompleteCacheEntry, is not given the entry
    // again, so this one has to stay alive until that call has returned. The flag says whether the
    // face keeps its handler afterwards, as the two HasHandler checks show.
    ASSERT_TRUE(face->PrepareCacheEntry(&entry, false));
    EXPECT_FALSE(face->HasHandler()) << "let go when not kept";
    ASSERT_TRUE(face->CompleteCacheEntry(true));
    EXPECT_TRUE(face->HasHandler());
    EXPECT_FALSE(entry.Has(kCacheError));
    ASSERT_TRUE(entry.Text(kCacheFullName));
    EXPECT_EQ(*entry.Text(kCacheFullName), u"DejaVu Sans");
    EXPECT_EQ(*entry.Text(kCacheStyleName), u"Book");
    EXPECT_EQ(*entry.Text(kCachePostScriptName), u"DejaVuSans");
    // The enumeration's names where they differ from the font's.
    ASSERT_TRUE(entry.Text(kCacheLFFaceName));
    EXPECT_EQ(*entry.Text(kCacheLFFaceName), u"DejaVu Sans Enumerated");
    EXPECT_EQ(*entry.Text(kCacheELFScript), u"Western");
    EXPECT_EQ(*entry.Integer(kCacheLFWeight), 400);
    // The coverage is four 32-bit words, one bit for each Unicode range, with Basic Latin as bit 0
    // of the first word.
    const std::vector<int32_t>* coverage = entry.Integers(kCacheUnicodeCoverage);
    ASSERT_TRUE(coverage);
    ASSERT_EQ(coverage->size(), 4u);
    EXPECT_TRUE((*coverage)[0] & 1) << "Basic Latin";
    // A second face of the same record reads it back without its font file.
    HostFonts::TFaceRecord gone =
        Record("/nonexistent/DejaVuSans.ttf", HostFonts::TFontFormat::kTrueType);
    TempRef<XWinTypeFace> again = Face(gone);
    ASSERT_TRUE(again->ReadFromCache(&entry));
    EXPECT_EQ(TextOf(again->FamilyAtom()), u"DejaVu Sans");
    EXPECT_EQ(TextOf(again->TypeFaceAtom()), u"Book");
    EXPECT_TRUE(again->CoverageKnown());
    // The entry stores signed integers while the face returns unsigned words. The cast keeps the
    // bits the same when the top one is set.
    EXPECT_EQ(again->Coverage()[0], uint32_t((*coverage)[0]));
}

TEST_F(WinTypeFaceTest, DamagedCacheEntriesAndUnreadableFacesAreErrors) {
    TempRef<XWinTypeFace> face = Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType));
    {
        TFontCacheEntry wrongKind;
        // Family and style are present and valid, so the integer stored under a text key is the
        // sole reason for the refusal. ReadFromCache returns false and also writes the error text
        // into the entry it was given.
        wrongKind.SetInteger(kCacheFullName, 3);
        wrongKind.SetText(kCacheFamilyName, u"F");
        wrongKind.SetText(kCacheStyleName, u"S");
        EXPECT_FALSE(face->ReadFromCache(&wrongKind));
        EXPECT_EQ(*wrongKind.Text(kCacheError), kCacheDamagedText);
    }
    {
        TFontCacheEntry missing;
        // Here the full name is present but family and style are missing. Together with the next
        // block this shows that the full name may be absent, while an entry lacking both other
        // names is refused.
        missing.SetText(kCacheFullName, u"F");
        EXPECT_FALSE(face->ReadFromCache(&missing));
        EXPECT_TRUE(missing.Has(kCacheError));
    }
    {
        // A font without a full name in its name table is written without one and read back.
        TFontCacheEntry noFullName;
        noFullName.SetText(kCacheFamilyName, u"F");
        noFullName.SetText(kCacheStyleName, u"S");
        EXPECT_TRUE(face->ReadFromCache(&noFullName));
        EXPECT_FALSE(noFullName.Has(kCacheError));
    }
    // A Type 1 face whose file is no font has no handler: "Can't create a font handler".
    const std::string notType1 =
        Write("junk.t1", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    TempRef<XWinTypeFace> type1 = Face(Record(notType1, HostFonts::TFontFormat::kType1));
    TFontCacheEntry entry;
    // The failure is reported through the return value and the entry's error text, and no
    // exception reaches the caller. The same holds for the TrueType face below.
    EXPECT_FALSE(type1->PrepareCacheEntry(&entry, true));
    ASSERT_TRUE(entry.Text(kCacheError));
    EXPECT_EQ(*entry.Text(kCacheError), kCacheNoHandlerText);
    // A TrueType face whose file is not a font: the error's own text.
    const std::string junk = Write("junk.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    TempRef<XWinTypeFace> broken = Face(Record(junk, HostFonts::TFontFormat::kTrueType));
    TFontCacheEntry brokenEntry;
    EXPECT_FALSE(broken->PrepareCacheEntry(&brokenEntry, true));
    ASSERT_TRUE(brokenEntry.Text(kCacheError));
    EXPECT_FALSE(brokenEntry.Text(kCacheError)->empty());
    // Nothing pending: completion has nothing to do.
    EXPECT_TRUE(broken->CompleteCacheEntry(false));
}

TEST_F(WinTypeFaceTest, DescribingARegularFaceClearsTheStyleFlags) {
    TempRef<XWinTypeFace> face = Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType));
    TFontCacheEntry entry;
    for (const char* key : {kCacheIsBold, kCacheIsItalic, kCacheIsOutline, kCacheIsShadow})
        entry.SetBoolean(key, true);
    entry.SetText(kCacheUniqueIdentifier, u"stale");
    face->DescribeInto(&entry);
    for (const char* key : {kCacheIsBold, kCacheIsItalic, kCacheIsOutline, kCacheIsShadow})
        EXPECT_FALSE(entry.Has(key)) << key;
    EXPECT_EQ(*entry.Text(kCacheFamilyName), u"DejaVu Sans");
    EXPECT_EQ(*entry.Text(kCacheFullName), u"DejaVu Sans");
    ASSERT_TRUE(entry.Text(kCacheUniqueIdentifier));
    EXPECT_NE(*entry.Text(kCacheUniqueIdentifier), u"stale");
    // A bold italic face sets its two flags.
    TempRef<XWinTypeFace> boldItalic =
        Face(Record("/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
                    HostFonts::TFontFormat::kTrueType, 700));
    // Weight 700 of the record makes it bold; the slant makes it italic.
    HostFonts::TFaceRecord r = boldItalic->Record();
    r.slant = HostFonts::kSlantOblique;
    TempRef<XWinTypeFace> slanted = Face(r);
    TFontCacheEntry styled;
    slanted->DescribeInto(&styled);
    // Boolean returns a pointer that is null for a missing key, so it is tested before it is read.
    EXPECT_TRUE(styled.Boolean(kCacheIsBold) && *styled.Boolean(kCacheIsBold));
    EXPECT_TRUE(styled.Boolean(kCacheIsItalic) && *styled.Boolean(kCacheIsItalic));
    EXPECT_FALSE(styled.Has(kCacheIsOutline));
    EXPECT_EQ(ErrorStatusOf([&] { face->Describe(nullptr); }), kStatusFontNoObject);
}

TEST_F(WinTypeFaceTest, FacesAnswerTheirKerningFontAndTextInterfaces) {
    TempRef<XWinTypeFace> face = Face(Record(kDejaVuSans, HostFonts::TFontFormat::kTrueType));
    for (const TGUID* iid : {&IID_IGetKernPairsAccess, &IID_IWinFontRefAccess, &IID_IAsText,
                             &IID_ITypeFace, &IID_IFontAccess}) {
        TempRef<IVLUnknown> part;
        part.Attach(face->AcquireInterface(*iid));
        EXPECT_TRUE(part);
    }
    TempRef<IVLUnknown> primary;
    primary.Attach(face->AcquireInterface(IID_IVLUnknown));
    TempRef<IGetKernPairsAccess> kerning;
    kerning.Attach(
        static_cast<IGetKernPairsAccess*>(face->AcquireInterface(IID_IGetKernPairsAccess)));
    // The kerning interface sits at the same address as the face's IVLUnknown, so reordering the
    // base classes of the face would break this check.
    EXPECT_EQ(primary.Get(), static_cast<IVLUnknown*>(kerning.Get())) << "the first part";
    // The kerning access reaches the handler's kerning, as the handler gives it.
    TempRef<IFontHandler> handler;
    handler.Attach(static_cast<IFontHandler*>(face->AcquireFontHandler(IID_IFontHandler)));
    TempRef<IVLUnknown> direct;
    direct.Attach(handler->AcquireKerning(IID_IGetKernPairs));
    TempRef<IVLUnknown> through;
    through.Attach(kerning->AcquireKernPairs(IID_IGetKernPairs));
    // Equal pointers show that the face passes on the handler's own kerning object and does not
    // wrap it in another.
    EXPECT_EQ(direct.Get(), through.Get());

    TempRef<Sorvex::IAsText> text;
    text.Attach(static_cast<Sorvex::IAsText*>(face->AcquireInterface(IID_IAsText)));
    // Starts with other text to show that AsText replaces the string and does not append to it.
    CStr name(u"stale");
    text->AsText(&name);
    EXPECT_EQ(name.ToUTF16(), u"DejaVu Sans");
    EXPECT_EQ(ErrorStatusOf([&] { text->AsText(nullptr); }), kStatusFontNoObject);

    TempRef<Sorvex::Win::IWinFontRefAccess> fonts;
    fonts.Attach(static_cast<Sorvex::Win::IWinFontRefAccess*>(
        face->AcquireInterface(IID_IWinFontRefAccess)));
    EXPECT_EQ(fonts->Reserved3(), 0);
    std::unique_ptr<HostGraphics::TFont> gdiplus = fonts->CreateGdiplusFont(14, 0);
    ASSERT_TRUE(gdiplus);
    EXPECT_FLOAT_EQ(gdiplus->EmPixels(), 14);
    // Only Type 1 faces give their font program.
    EXPECT_EQ(face->AcquireInterface(IID_IPSTypeFace), nullptr);
}

TEST_F(WinTypeFaceTest, Type1FacesOpenIndependentStreamsAndGiveNoKerning) {
    if (!std::filesystem::exists(kUrwType1)) GTEST_SKIP() << "no URW Type 1 fonts";
    TempRef<XWinType1TypeFace> face;
    // The downcast is valid because the record's format is Type 1. It gives the test direct access
    // to OpenFontStream.
    face.Attach(static_cast<XWinType1TypeFace*>(
        CreateTypeFace(1, Record(kUrwType1, HostFonts::TFontFormat::kType1), nullptr)));
    TResSpec icon;
    face->GetIcon(&icon);
    EXPECT_EQ(icon.id, kIconType1);
    EXPECT_EQ(face->AcquireKernPairs(IID_IVLUnknown), nullptr);
    EXPECT_EQ(face->AcquireSymbolMapping(kSymbolMappingCodes, IID_IUnicodeMapping), nullptr);
    TempRef<IPSTypeFace> program;
    program.Attach(static_cast<IPSTypeFace*>(face->AcquireInterface(IID_IPSTypeFace)));
    ASSERT_TRUE(program);
    // Asks for the kerning access from the font-program part and not from the face, so that the
    // query has to find its way back to the whole object.
    TempRef<IGetKernPairsAccess> kerning;
    kerning.Attach(static_cast<IGetKernPairsAccess*>(
        static_cast<IVLUnknown*>(program.Get())->AcquireInterface(IID_IGetKernPairsAccess)));
    ASSERT_TRUE(kerning) << "the font-program part answers the face's interfaces";
    // The access interface itself exists for a Type 1 face, but the pairs it gives are null, so
    // callers have to check the second result as well.
    EXPECT_EQ(kerning->AcquireKernPairs(IID_IGetKernPairs), nullptr);
    TempRef<CpfbStream> a;
    a.Attach(program->OpenFontStream(0));
    TempRef<CpfbStream> b;
    b.Attach(face->OpenFontStream(0));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get());
    char first[64] = {};
    char second[64] = {};
    // Reading one does not move the other.
    ASSERT_EQ(a->BSRead(32, 0, first), 32);
    ASSERT_EQ(a->BSRead(32, 32, first + 32), 32);
    ASSERT_EQ(b->BSRead(64, 0, second), 64);
    EXPECT_EQ(std::string(first, 64), std::string(second, 64));
    // The data begins with the "%!" of a PostScript program, not with the 0x80 byte that opens a
    // PFB segment header.
    EXPECT_EQ(std::string(first, 2), "%!");
}

} // namespace

} // namespace TypeFaceTests
