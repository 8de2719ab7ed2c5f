// The font catalog over fontconfig's test configuration: the enumeration against fc-list, the
// enumeration fields, lookup with substitution, files added for the process, the menu font,
// and the change watch on the fonts folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/fonts/font_catalog.h"
#include "host/fonts/font_change_watch.h"
#include "host/fonts/font_file.h"
#include "host/registry/registry.h"
#include "host/tests/font_test_support.h"

using namespace HostFonts;

namespace {

class FontCatalogTest : public FontTest::TFontFolderTest {
protected:
    void SetUp() override {
        TFontFolderTest::SetUp();
        ASSERT_EQ(catalog.Load(), TFontStatus::kOk);
    }

    const TFaceRecord* Face(const TFaceMatch& match) const {
        return match.face >= 0 ? &catalog.Faces()[static_cast<size_t>(match.face)] : nullptr;
    }

    const TFaceRecord* FaceOfFile(const std::string& file, uint32_t index = 0) const {
        for (const TFaceRecord& face : catalog.Faces()) {
            if (face.file == file && face.index == index) return &face;
        }
        return nullptr;
    }

    std::string CopyProbe(const std::string& into) {
        const std::string path = into + "/VorlanoProbe.ttf";
        EXPECT_TRUE(FontTest::WriteFile(
            path, FontTest::ReadFile(FontTest::DataFolder() + "/VorlanoProbe.ttf")));
        return path;
    }

    TFontCatalog catalog;
};

std::string Line(const std::string& family, const std::string& style, const std::string& file,
                 uint32_t index) {
    return family + '\t' + style + '\t' + file + '\t' + std::to_string(index);
}

TEST_F(FontCatalogTest, EnumerationEqualsFcList) {
    std::string listed;
    ASSERT_TRUE(FontTest::RunProgram(
        {"fc-list", "--format=%{family[0]}\\t%{style[0]}\\t%{file}\\t%{index}\\t%{fontformat}\\n",
         ":scalable=true"},
        &listed));
    std::vector<std::string> expected;
    std::stringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
        const size_t format = line.rfind('\t');
        const std::string name = line.substr(format + 1);
        if (name == "TrueType" || name == "CFF" || name == "Type 1")
            expected.push_back(line.substr(0, format));
    }
    std::vector<std::string> ours;
    for (const TFaceRecord& face : catalog.Faces())
        ours.push_back(Line(face.family, face.style, face.file, face.index));
    std::vector<std::string> sortedOurs = ours;
    std::sort(expected.begin(), expected.end());
    std::sort(sortedOurs.begin(), sortedOurs.end());
    EXPECT_EQ(sortedOurs, expected);
    // All four packages are there, and the ten faces of each Noto CJK collection by index.
    for (const char* family :
         {"DejaVu Sans", "Liberation Serif", "Nimbus Sans", "Noto Sans CJK JP"}) {
        EXPECT_TRUE(std::any_of(catalog.Families().begin(), catalog.Families().end(),
                                [&](const TFontFamily& f) { return f.name == family; }))
            << family;
    }
    for (uint32_t index = 0; index < 10; ++index) {
        EXPECT_NE(FaceOfFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", index),
                  nullptr)
            << index;
    }

    // By family, then face, in the same order on every listing and in every catalog.
    size_t covered = 0;
    for (const TFontFamily& family : catalog.Families()) {
        EXPECT_EQ(family.first, covered);
        for (size_t i = family.first; i < family.first + family.count; ++i) {
            EXPECT_EQ(catalog.Faces()[i].family, family.name);
        }
        covered += family.count;
    }
    EXPECT_EQ(covered, catalog.Faces().size());
    TFontCatalog again;
    ASSERT_EQ(again.Load(), TFontStatus::kOk);
    ASSERT_EQ(catalog.Rescan(), TFontStatus::kOk);
    for (const TFontCatalog* other : {&again, &catalog}) {
        std::vector<std::string> otherLines;
        for (const TFaceRecord& face : other->Faces()) {
            otherLines.push_back(Line(face.family, face.style, face.file, face.index));
        }
        EXPECT_EQ(otherLines, ours);
    }
}

// DejaVu's condensed faces are also of the family "DejaVu Sans" (fontconfig's first family
// name) in the same weights and slants: the face of the family's normal width comes first, so
// that a listing of one face per family, weight and slant keeps it.
TEST_F(FontCatalogTest, AFamilysNormalWidthComesBeforeItsCondensedFaces) {
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/";
    const TFaceRecord* oblique = FaceOfFile(dejaVu + "DejaVuSans-Oblique.ttf");
    const TFaceRecord* condensed = FaceOfFile(dejaVu + "DejaVuSansCondensed-Oblique.ttf");
    ASSERT_TRUE(oblique && condensed);
    EXPECT_EQ(oblique->width, kWidthNormal);
    EXPECT_LT(condensed->width, kWidthNormal);
    ASSERT_EQ(condensed->family, oblique->family);
    ASSERT_EQ(condensed->slant, oblique->slant);
    EXPECT_LT(oblique, condensed);
    // Every face's first in its family, weight and slant is of the normal width when the
    // family has one there.
    const std::vector<TFaceRecord>& faces = catalog.Faces();
    for (size_t i = 1; i < faces.size(); ++i) {
        const TFaceRecord& a = faces[i - 1];
        const TFaceRecord& b = faces[i];
        if (a.family == b.family && a.weight == b.weight && a.slant == b.slant) {
            EXPECT_LE(std::abs(a.width - kWidthNormal), std::abs(b.width - kWidthNormal))
                << a.fullName << " before " << b.fullName;
        }
    }
}

TEST_F(FontCatalogTest, EnumerationFieldsComeFromFontconfigWithoutOpeningAFontFile) {
    struct TCase {
        std::string file;
        uint32_t index;
        uint32_t fontType;
        uint32_t faceFlags;
        uint8_t pitchAndFamily;
        const char* script;
        uint8_t charSet;
        int32_t weight;
        bool italic;
    };
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const std::string liberation = "/usr/share/fonts/truetype/liberation2/";
    const std::string urw = "/usr/share/fonts/type1/urw-base35/";
    const std::vector<TCase> cases = {
        {dejavu + "DejaVuSans.ttf", 0, kFontTypeTrueType, kFaceRegular, kPitchVariable, "Western",
         0, 400, false},
        {dejavu + "DejaVuSansMono.ttf", 0, kFontTypeTrueType, kFaceRegular,
         kFamilyModern | kPitchFixed, "Western", 0, 400, false},
        {dejavu + "DejaVuSerif-Bold.ttf", 0, kFontTypeTrueType, kFaceBold, kPitchVariable,
         "Western", 0, 700, false},
        {liberation + "LiberationSans-Italic.ttf", 0, kFontTypeTrueType, kFaceItalic,
         kPitchVariable, "Western", 0, 400, true},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, kFontTypeTrueType,
         kFaceRegular | kFacePostScriptOpenType, kPitchVariable, "Western", 0, 400, false},
        {urw + "NimbusSans-Regular.t1", 0, kFontTypeDevice, kFaceRegular | kFaceType1,
         kPitchVariable, "Western", 0, 400, false},
        {urw + "NimbusMonoPS-BoldItalic.t1", 0, kFontTypeDevice,
         kFaceBold | kFaceItalic | kFaceType1, kFamilyModern | kPitchFixed, "Western", 0, 700,
         true},
        {urw + "StandardSymbolsPS.t1", 0, kFontTypeDevice, kFaceRegular | kFaceType1,
         kPitchVariable, "Symbol", 2, 400, false},
        {urw + "D050000L.t1", 0, kFontTypeDevice, kFaceRegular | kFaceType1, kPitchVariable,
         "Symbol", 2, 400, false},
    };
    // Listing, listing again and listing in a new catalog read only fontconfig's cache.
    const uint64_t opened = TFontFile::OpenCount();
    TFontCatalog fresh;
    ASSERT_EQ(fresh.Load(), TFontStatus::kOk);
    ASSERT_EQ(catalog.Rescan(), TFontStatus::kOk);
    EXPECT_EQ(TFontFile::OpenCount(), opened);
    for (const TCase& c : cases) {
        const TFaceRecord* face = FaceOfFile(c.file, c.index);
        ASSERT_NE(face, nullptr) << c.file;
        const TEnumerationFields& e = face->enumeration;
        EXPECT_EQ(e.faceName, face->family) << c.file;
        EXPECT_EQ(e.fullName, face->fullName) << c.file;
        EXPECT_EQ(e.styleName, face->style) << c.file;
        EXPECT_EQ(e.fontType, c.fontType) << c.file;
        EXPECT_EQ(e.faceFlags, c.faceFlags) << c.file;
        EXPECT_EQ(e.pitchAndFamily, c.pitchAndFamily) << c.file;
        EXPECT_EQ(e.scriptName, c.script) << c.file;
        EXPECT_EQ(e.charSet, c.charSet) << c.file;
        EXPECT_EQ(e.weight, c.weight) << c.file;
        EXPECT_EQ(e.italic, c.italic) << c.file;
        // The measures are in no fontconfig pattern: unknown rather than read from the file.
        EXPECT_EQ(e.sizeEm, 0u) << c.file;
        EXPECT_EQ(e.cellHeight, 0u) << c.file;
        EXPECT_EQ(e.averageWidth, 0u) << c.file;
    }
}

TEST_F(FontCatalogTest, NamesThatAreNotInstalledGetASubstitute) {
    struct TCase {
        const char* name;
        bool substitute;
        const char* family; // of the face found; null: any
        const char* style;
    };
    const TCase cases[] = {
        {"Tahoma", true, nullptr, nullptr},
        {"Courier New", true, "Liberation Mono", "Regular"},
        {"Arial", true, "Liberation Sans", "Regular"},
        {"DejaVu Sans", false, "DejaVu Sans", "Book"},
        {"dejavu serif", false, "DejaVu Serif", "Book"},
        {"DejaVu Sans Bold", false, "DejaVu Sans", "Bold"},              // a full name
        {"LiberationSerif-Italic", false, "Liberation Serif", "Italic"}, // a PostScript name
        {"Noto Sans CJK KR", false, "Noto Sans CJK KR", "Regular"},
    };
    for (const TCase& c : cases) {
        const TFaceMatch match = catalog.FindFace(c.name);
        const TFaceRecord* face = Face(match);
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(match.substitute, c.substitute) << c.name;
        if (c.family) {
            EXPECT_EQ(face->family, c.family) << c.name;
        }
        if (c.style) {
            EXPECT_EQ(face->style, c.style) << c.name;
        }
    }
    EXPECT_EQ(catalog.FindFace("").face, -1);
}

// A bold or italic text in a font that is not installed is shown in the stand-in family's face
// of that weight and slant, as fontconfig gives it; a family name that is also its regular
// face's full name finds the family's styled faces, and a full name keeps its own face.
TEST_F(FontCatalogTest, StyledNamesFindTheFaceOfTheirWeightAndSlant) {
    struct TCase {
        const char* name;
        bool bold;
        bool italic;
        bool substitute;
        const char* family;
        const char* style;
    };
    const TCase cases[] = {
        {"Times New Roman", false, false, true, "Liberation Serif", "Regular"},
        {"Times New Roman", true, false, true, "Liberation Serif", "Bold"},
        {"Times New Roman", false, true, true, "Liberation Serif", "Italic"},
        {"Times New Roman", true, true, true, "Liberation Serif", "Bold Italic"},
        {"Times", true, false, true, "Liberation Serif", "Bold"},
        {"Arial", true, false, true, "Liberation Sans", "Bold"},
        {"Helvetica", false, true, true, "Liberation Sans", "Italic"},
        {"Courier", true, true, true, "Liberation Mono", "Bold Italic"},
        {"Liberation Serif", true, false, false, "Liberation Serif", "Bold"},
        {"DejaVu Sans", true, true, false, "DejaVu Sans", "Bold Oblique"},
        {"DejaVu Sans Bold", false, true, false, "DejaVu Sans", "Bold"}, // a full name
        // No italic face in the family: its upright face, the slant left to whoever draws it.
        {"Noto Sans CJK KR", false, true, false, "Noto Sans CJK KR", "Regular"},
    };
    for (const TCase& c : cases) {
        const TFaceMatch match = catalog.FindFace(c.name, c.bold, c.italic);
        const TFaceRecord* face = Face(match);
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(match.substitute, c.substitute) << c.name << " " << c.bold << c.italic;
        EXPECT_EQ(face->family, c.family) << c.name << " " << c.bold << c.italic;
        EXPECT_EQ(face->style, c.style) << c.name << " " << c.bold << c.italic;
    }
}

// Text whose font lacks a character is drawn from the face fontconfig finds for it: one that has
// the glyph, in the style nearest the text's.
TEST_F(FontCatalogTest, ACharacterFindsAFaceThatHasItsGlyph) {
    const struct {
        char32_t character;
        bool bold;
        const char* familyStart; // of the face found; null: none is found
        const char* style;
    } cases[] = {
        {U'\u65E5', false, "Noto Sans CJK", "Regular"}, // Japanese and Chinese
        {U'\uD55C', false, "Noto Sans CJK", "Regular"}, // Korean
        {U'\u65E5', true, "Noto Sans CJK", "Bold"},     {U'A', false, "", nullptr},
        {U'\U0010FFFD', false, nullptr, nullptr}, // private use: no installed face has it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.character));
        const TFaceMatch match = catalog.FindFaceForCharacter(c.character, c.bold, false);
        const TFaceRecord* face = Face(match);
        if (!c.familyStart) {
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->family.rfind(c.familyStart, 0), 0u) << face->family;
        if (c.style) {
            EXPECT_EQ(face->style, c.style);
        }
    }
    EXPECT_EQ(catalog.FindFaceForCharacter(0, false, false).face, -1);
}

TEST_F(FontCatalogTest, AddedFilesAreFoundByNameAndGoneAfterRemoval) {
    const std::string added = folder + "/added";
    ::mkdir(added.c_str(), 0700);
    const std::string path = CopyProbe(added);
    EXPECT_TRUE(catalog.FindFace("Vorlano Probe").substitute);
    const size_t before = catalog.Faces().size();

    ASSERT_EQ(catalog.AddFontFile(path), 1);
    EXPECT_EQ(catalog.Faces().size(), before + 1);
    TFaceMatch match = catalog.FindFace("Vorlano Probe");
    ASSERT_NE(Face(match), nullptr);
    EXPECT_FALSE(match.substitute);
    EXPECT_EQ(Face(match)->file, path);
    EXPECT_EQ(Face(match)->enumeration.faceName, "Vorlano Probe");
    EXPECT_EQ(catalog.AddFontFile(path), 0); // added already
    // Added files stay added over a rescan.
    ASSERT_EQ(catalog.Rescan(), TFontStatus::kOk);
    EXPECT_FALSE(catalog.FindFace("Vorlano Probe").substitute);

    EXPECT_TRUE(catalog.RemoveFontFile(path));
    EXPECT_EQ(catalog.Faces().size(), before);
    match = catalog.FindFace("Vorlano Probe");
    EXPECT_TRUE(match.substitute);
    EXPECT_NE(Face(match)->file, path);
    EXPECT_FALSE(catalog.RemoveFontFile(path));

    // Files that are no fonts add nothing.
    const std::string text = added + "/notes.ttf";
    ASSERT_TRUE(FontTest::WriteFile(text, {'n', 'o', ' ', 'f', 'o', 'n', 't'}));
    EXPECT_EQ(catalog.AddFontFile(text), 0);
    EXPECT_EQ(catalog.AddFontFile(added + "/missing.ttf"), 0);
    EXPECT_EQ(catalog.Faces().size(), before);
}

TEST_F(FontCatalogTest, MenuFontIsSansSerifUnlessASettingNamesAnother) {
    TMenuFont menu = catalog.MenuFont();
    EXPECT_EQ(menu.family, "sans-serif");
    EXPECT_EQ(menu.pixels, 12);
    ASSERT_NE(Face(menu.match), nullptr);
    EXPECT_EQ(Face(menu.match)->family, "DejaVu Sans");

    ASSERT_TRUE(HostRegistry::SetValue(kMenuFontSetting, "DejaVu Serif:pixelsize=15"));
    menu = catalog.MenuFont();
    EXPECT_EQ(menu.family, "DejaVu Serif");
    EXPECT_EQ(menu.pixels, 15);
    EXPECT_FALSE(menu.match.substitute);
    ASSERT_NE(Face(menu.match), nullptr);
    EXPECT_EQ(Face(menu.match)->family, "DejaVu Serif");

    // Points at the logical resolution, 96 dots per inch when headless: 9 points are 12 pixels.
    menu = catalog.MenuFontOf("Liberation Sans-9");
    EXPECT_EQ(menu.family, "Liberation Sans");
    EXPECT_EQ(menu.pixels, 12);
    // A size out of reason keeps the default size.
    EXPECT_EQ(catalog.MenuFontOf("DejaVu Sans:pixelsize=100000").pixels, 12);
}

TEST_F(FontCatalogTest, FontCopiedIntoTheWatchedFolderGivesOneNoticeAndIsListed) {
    const std::vector<std::string> folders = catalog.FontFolders();
    ASSERT_NE(std::find(folders.begin(), folders.end(), fontsFolder), folders.end());
    TFontChangeWatch watch;
    constexpr int32_t kSettle = 100;
    ASSERT_TRUE(watch.Start(folders, kSettle));
    EXPECT_GE(watch.Handle(), 0);
    EXPECT_FALSE(watch.WaitForNotice(3 * kSettle)); // nothing changed yet

    const std::string path = CopyProbe(fontsFolder);
    EXPECT_TRUE(watch.WaitForNotice(10000));
    EXPECT_FALSE(watch.WaitForNotice(5 * kSettle)); // one notice for the whole copy
    ASSERT_EQ(catalog.Rescan(), TFontStatus::kOk);
    TFaceMatch match = catalog.FindFace("Vorlano Probe");
    ASSERT_NE(Face(match), nullptr);
    EXPECT_FALSE(match.substitute);
    EXPECT_EQ(Face(match)->file, path);

    // A folder made inside is watched too; removing the fonts gives a notice again.
    const std::string inner = fontsFolder + "/more";
    ASSERT_EQ(::mkdir(inner.c_str(), 0700), 0);
    EXPECT_TRUE(watch.WaitForNotice(10000));
    const std::string innerPath = CopyProbe(inner);
    EXPECT_TRUE(watch.WaitForNotice(10000));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::unlink(innerPath.c_str()), 0);
    EXPECT_TRUE(watch.WaitForNotice(10000));
    ASSERT_EQ(catalog.Rescan(), TFontStatus::kOk);
    EXPECT_TRUE(catalog.FindFace("Vorlano Probe").substitute);

    watch.Stop();
    EXPECT_EQ(watch.Handle(), -1);
    EXPECT_FALSE(watch.TakeNotice());
    EXPECT_FALSE(watch.Start({}));
}

TEST_F(FontCatalogTest, AFontFolderMadeAfterTheWatchStartedIsWatchedToo) {
    // Two levels are missing when the watch starts; they are made later, one after the other.
    const std::string later = folder + "/later";
    const std::string fonts = later + "/fonts";
    TFontChangeWatch watch;
    constexpr int32_t kSettle = 100;
    ASSERT_TRUE(watch.Start({fonts}, kSettle));
    EXPECT_FALSE(watch.WaitForNotice(3 * kSettle));
    // Files and other folders made beside the missing one are no change of fonts.
    std::ofstream(folder + "/screen.png") << "x";
    ASSERT_EQ(::mkdir((folder + "/other").c_str(), 0700), 0);
    EXPECT_FALSE(watch.WaitForNotice(3 * kSettle));
    ASSERT_EQ(::mkdir(later.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(fonts.c_str(), 0700), 0);
    watch.WaitForNotice(10000); // the folders' own making may give one
    const std::string path = CopyProbe(fonts);
    EXPECT_TRUE(watch.WaitForNotice(10000)) << "a font copied into the new folder";
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_TRUE(watch.WaitForNotice(10000));
    watch.Stop();
}

} // namespace
