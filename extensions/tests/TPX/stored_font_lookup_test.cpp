// The lookup of a stored font among the installed faces: by its unique identifier, its
// PostScript name and its full name, else its family's member of its style; and the document
// instance that a collection gives for the stored names.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_type_face.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "extensions/tests/TPX/font_service_fixture.h"
#include "extensions/tests/TPX/stored_font_names.h"
#include "graphics/typography/font_interfaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Looks up stored font names among the faces installed on the host, through the service's
// LookupTypeFace, a collection's FindInstance and a document instance's Relookup. Found turns a
// map of names into the stored form and gives back the PostScript name of the face, while Face
// fetches a face by that name for comparison. The tests on faces expect members of the DejaVu
// families, which must be installed, and use "Vorlano" names for fonts that must not be. The
// choice of a default family is tested apart from the service, on lists of names and a callback.
class StoredFontLookupTest : public FontTest::TFontServiceTest {
protected:
    // The PostScript name of the face the stored names find, "" for none, and the level.
    std::string Found(const std::map<uint32_t, std::string>& names, int32_t bits,
                      int32_t* level = nullptr) {
        TempRef<FontTest::XStoredFontNames> lookup(new FontTest::XStoredFontNames(names, bits));
        TPX::XWinTypeFace* face = service->LookupTypeFace(TPX::LookupNamesOf(lookup.Get()), level);
        // No face becomes an empty string, which a table of cases can compare like a name. The
        // face is not released here, nor by the callers of Face.
        return face ? FontTest::AtomText(face->PostScriptNameAtom()) : std::string();
    }
    TPX::XWinTypeFace* Face(const char* postScriptName) {
        TPX::TFontLookupNames names;
        const std::string text(postScriptName);
        // Each char is widened by itself, which is right for ASCII names only.
        names.postScriptName = std::u16string(text.begin(), text.end());
        return service->LookupTypeFace(names);
    }
};

TEST_F(StoredFontLookupTest, TheStoredNamesFindTheirFaceInTheirOrder) {
    TPX::XWinTypeFace* sansBold = Face("DejaVuSans-Bold");
    ASSERT_NE(sansBold, nullptr) << "fonts-dejavu-core is needed";
    // The identifier is read from the installed face because its text differs between releases of
    // a font, and the cases below must name the one present.
    const std::string unique =
        FontTest::AtomText(sansBold->NameAtom(TPX::kNameUniqueIdentifier, 0));
    // An empty identifier would leave the identifier cases with nothing to find.
    ASSERT_FALSE(unique.empty());
    using TNames = std::map<uint32_t, std::string>;
    struct TCase {
        const char* what;
        TNames names;
        int32_t bits;
        const char* face;
        int32_t level;
    };
    // An identifier yields when the full name beside it is installed and belongs to another face:
    // here it names DejaVu Sans Bold, but "DejaVu Serif" wins. A full name that finds nothing does
    // not contradict it. When a full or PostScript name misses, the family's member is taken, by
    // style name or by style bits, and the level falls to kMatchFamilyAndStyle. A family stored
    // without such a name counts as exact.
    const TCase cases[] = {
        {"PostScript name",
         {{TPX::kNamePostScript, "DejaVuSans-Bold"}},
         -1,
         "DejaVuSans-Bold",
         TPX::kMatchExact},
        {"unique identifier",
         {{TPX::kNameUniqueIdentifier, unique}},
         -1,
         "DejaVuSans-Bold",
         TPX::kMatchExact},
        {"an identifier taken beside a full name that names nothing",
         {{TPX::kNameUniqueIdentifier, unique}, {TPX::kNameFull, "Vorlano Unheard Of 7f3e"}},
         -1,
         "DejaVuSans-Bold",
         TPX::kMatchExact},
        {"an identifier installed under another full name is not taken",
         {{TPX::kNameUniqueIdentifier, unique}, {TPX::kNameFull, "DejaVu Serif"}},
         -1,
         "DejaVuSerif",
         TPX::kMatchExact},
        {"full name missed: the family's member of the style name",
         {{TPX::kNameFull, "Vorlano Missing Serif Italic"},
          {TPX::kNameFamily, "DejaVu Serif"},
          {TPX::kNameStyle, "Italic"}},
         -1,
         "DejaVuSerif-Italic",
         TPX::kMatchFamilyAndStyle},
        {"PostScript name missed: the family's member nearest the style bits",
         {{TPX::kNamePostScript, "VorlanoMissing-Bold"}, {TPX::kNameFamily, "DejaVu Serif"}},
         TPX::kFontStyleBold,
         "DejaVuSerif-Bold",
         TPX::kMatchFamilyAndStyle},
        {"the family alone, upright",
         {{TPX::kNameFamily, "DejaVu Serif"}},
         0,
         "DejaVuSerif",
         TPX::kMatchExact},
        {"a legacy family name",
         {{TPX::kNameLegacyFamily, "DejaVu Serif"}},
         0,
         "DejaVuSerif",
         TPX::kMatchExact},
        {"nothing installed", {{TPX::kNameFull, "Vorlano Missing Sans"}}, 0, "", 0},
    };
    for (const TCase& c : cases) {
        int32_t level = -1;
        EXPECT_EQ(Found(c.names, c.bits, &level), c.face) << c.what;
        // With no face expected the level is not compared, so the 0 in the last row has no
        // meaning.
        if (*c.face) {
            EXPECT_EQ(level, c.level) << c.what;
        }
    }
}

TEST_F(StoredFontLookupTest, ACollectionGivesTheFaceThatTheStoredNamesFind) {
    TempRef<IVLUnknown> made(
        service->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
    // The cast goes first to the interface that was requested and from there to the class. Neither
    // step is checked at run time, so the requested identifier and the first cast must agree.
    auto* collection = static_cast<TPX::XFontInstanceCollection*>(
        static_cast<TPX::IFontInstanceCollection*>(made.Get()));
    // A full name that is not installed, of a family that is: the family's bold, not what
    // fontconfig would offer for the full name.
    TempRef<FontTest::XStoredFontNames> stored(
        new FontTest::XStoredFontNames({{TPX::kNameFull, "Vorlano Missing Serif Bold"},
                                        {TPX::kNameFamily, "DejaVu Serif"},
                                        {TPX::kNameStyle, "Bold"}},
                                       -1));
    TempRef<IVLUnknown> found(collection->FindInstance(stored.Get(), TPX::IID_IFontAccess));
    ASSERT_TRUE(found);
    auto* access = static_cast<TPX::IFontAccess*>(found.Get());
    // No PostScript name was stored, so this one comes from the face that was found, while the
    // full name and the family checked below are the stored ones.
    EXPECT_EQ(FontTest::AtomText(access->PostScriptNameAtom()), "DejaVuSerif-Bold");
    // It is no exact match: it keeps the stored names and is counted missing.
    TempRef<TPX::IFontInstance> instance(found.Get(), TPX::IID_IFontInstance);
    EXPECT_EQ(instance->MatchLevel(), TPX::kMatchFamilyAndStyle);
    EXPECT_GT(instance->MissingParts(), 0);
    EXPECT_EQ(FontTest::AtomText(access->FullNameAtom()), "Vorlano Missing Serif Bold");
    EXPECT_EQ(FontTest::AtomText(access->FamilyAtom()), "DejaVu Serif");
    // The same names find the same instance; the face's own names its exact instance.
    TempRef<IVLUnknown> same(collection->FindInstance(stored.Get(), TPX::IID_IFontAccess));
    // Both calls ask for the same interface, so equal pointers mean that the collection gave the
    // same instance again and did not make a second one.
    EXPECT_EQ(same.Get(), found.Get());
    TempRef<FontTest::XStoredFontNames> byName(
        new FontTest::XStoredFontNames({{TPX::kNamePostScript, "DejaVuSerif-Bold"}}, -1));
    TempRef<IVLUnknown> exact(collection->FindInstance(byName.Get(), TPX::IID_IFontInstance));
    ASSERT_TRUE(exact);
    // Both instances show DejaVuSerif-Bold, yet they must stay apart: one carries the stored names
    // of a missing font and the other is the installed font itself. Sharing one would lose the
    // difference in level.
    EXPECT_NE(exact.Get(), instance.Get());
    EXPECT_EQ(static_cast<TPX::IFontInstance*>(exact.Get())->MatchLevel(), TPX::kMatchExact);
    // Nothing installed fits: a stand-in for the name, as before.
    TempRef<FontTest::XStoredFontNames> missing(
        new FontTest::XStoredFontNames({{TPX::kNameFull, "Vorlano Missing Sans"}}, -1));
    TempRef<IVLUnknown> stand(collection->FindInstance(missing.Get(), TPX::IID_IFontInstance));
    ASSERT_TRUE(stand);
    // The collection still returns an instance when nothing fits, so the level, and not a null
    // result, tells the caller that the font is a substitute.
    EXPECT_EQ(static_cast<TPX::IFontInstance*>(stand.Get())->MatchLevel(), TPX::kMatchSubstitute);
}

// A stored font known only by names the host cannot match (a PostScript name, an identifier)
// stands in with the default family's member nearest to its style: the first preferred
// substitute family installed or matched by the host, kept under its stored names.
TEST(DefaultFamilyChoice, InstalledPreferredNamesComeBeforeAnyStandIn) {
    // The host's matching answers every name with some face, as fontconfig does.
    const auto standIn = [](const char* name) -> std::string {
        // Verdana is answered with a different family from the other names, so the result shows
        // for which preferred name the host was asked.
        return std::string(name) == "Verdana" ? "DejaVu Sans" : "Liberation Serif";
    };
    // An empty string is the answer of a host that offers no match.
    const auto noStandIn = [](const char*) { return std::string(); };
    // The expected value is an index into the installed list, or -1 when the list is empty.
    struct TCase {
        const char* what;
        std::vector<std::string> installed;
        bool hostMatches;
        int32_t chosen;
    };
    // The rows fix the order Verdana, Times New Roman, Arial. An installed preferred name beats a
    // host match: with Arial and DejaVu Sans the choice is 0, although the host would offer DejaVu
    // Sans for Verdana. With none of the three, the match for Verdana is taken at index 1, ahead
    // of Liberation Serif at 2. If the match is not installed or the host has none, the first
    // family is used.
    const TCase cases[] = {
        {"Times New Roman and Arial, no Verdana",
         {"Arial", "DejaVu Sans", "Times New Roman"},
         true,
         2},
        {"Arial only of the three", {"Arial", "DejaVu Sans"}, true, 0},
        {"Verdana, no Times New Roman or Arial", {"Courier", "DejaVu Sans", "Verdana"}, true, 2},
        {"Verdana before the others", {"Arial", "Times New Roman", "Verdana"}, true, 2},
        {"none: the stand-in for Verdana", {"Courier", "DejaVu Sans", "Liberation Serif"}, true, 1},
        {"none and no stand-in installed: the first", {"Courier", "Gentium"}, true, 0},
        {"none and no host matching: the first", {"Courier", "DejaVu Sans"}, false, 0},
        {"nothing installed", {}, true, -1},
    };
    for (const TCase& c : cases) {
        // The two lambdas have different types, so one is converted to std::function to give both
        // branches of the conditional a common type.
        const std::function<std::string(const char*)> host =
            c.hostMatches ? std::function<std::string(const char*)>(standIn) : noStandIn;
        EXPECT_EQ(TPX::ChooseDefaultFamily(c.installed, host), c.chosen) << c.what;
    }
}

TEST_F(StoredFontLookupTest, AFontKnownByNoNameTheHostMatchesTakesTheDefaultFamily) {
    TPX::XWinFontFamily* family = service->DefaultFamily();
    ASSERT_NE(family, nullptr);
    // The same pointer must come back, since the family is compared below with the one that the
    // collection picked by itself.
    EXPECT_EQ(service->DefaultFamily(), family) << "kept";
    TempRef<IVLUnknown> made(
        service->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
    auto* collection = static_cast<TPX::XFontInstanceCollection*>(
        static_cast<TPX::IFontInstanceCollection*>(made.Get()));
    // Only a PostScript name and the bold bit are stored. With no family to fall back on, the
    // lookup by names has nothing left to try, and the default family must serve.
    TempRef<FontTest::XStoredFontNames> stored(new FontTest::XStoredFontNames(
        {{TPX::kNamePostScript, "VorlanoMissing-Bold"}}, TPX::kFontStyleBold));
    TempRef<IVLUnknown> found(collection->FindInstance(stored.Get(), TPX::IID_IFontAccess));
    ASSERT_TRUE(found) << "before, no font at all";
    TempRef<TPX::IFontInstance> instance(found.Get(), TPX::IID_IFontInstance);
    EXPECT_EQ(instance->MatchLevel(), TPX::kMatchSubstitute);
    // It shows the family's face nearest to bold and keeps the stored name.
    auto* shown =
        dynamic_cast<TPX::XWinUIFontInstance*>(static_cast<TPX::IFontAccess*>(found.Get()));
    // The dynamic_cast gives null if the collection made an instance of another class, and the
    // checks below read the face through this pointer.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Face().family, FontTest::AtomText(family->FamilyAtom()));
    // The default family depends on what the host has installed, so the expected face is worked
    // out with BestInFamily from the same style bits and not written as a name.
    TPX::XWinTypeFace* nearest = TPX::BestInFamily(family, 0, TPX::kFontStyleBold);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(shown->Face().fullName, nearest->Record().fullName);
    EXPECT_EQ(FontTest::AtomText(static_cast<TPX::IFontAccess*>(found.Get())->FullNameAtom()),
              "VorlanoMissing-Bold");
}

TEST_F(StoredFontLookupTest, ADocumentFontLooksItselfUpAgainByAllItsStoredNames) {
    TPX::XWinTypeFace* sans = Face("DejaVuSans");
    TPX::XWinTypeFace* sansBold = Face("DejaVuSans-Bold");
    TPX::XWinTypeFace* serifBold = Face("DejaVuSerif-Bold");
    // The faces are compared by pointer below, and a null one would make a failed lookup look like
    // a match.
    ASSERT_TRUE(sans && sansBold && serifBold) << "fonts-dejavu-core is needed";
    const std::string unique =
        FontTest::AtomText(sansBold->NameAtom(TPX::kNameUniqueIdentifier, 0));
    using TNames = std::map<uint32_t, std::string>;
    struct TCase {
        const char* what;
        TNames names;
        int32_t bits;
        TPX::XWinTypeFace* face;
        int32_t level;
    };
    // The first row has an identifier and nothing else. In the second the full name misses, so the
    // family and the bold bit lead to DejaVuSerif-Bold, at the lower level.
    const TCase cases[] = {
        {"by its unique identifier", {{TPX::kNameUniqueIdentifier, unique}}, -1, sansBold, 0},
        {"its family's member of its style bits, not exactly",
         {{TPX::kNameFull, "Vorlano Missing Serif"}, {TPX::kNameFamily, "DejaVu Serif"}},
         TPX::kFontStyleBold,
         serifBold,
         TPX::kMatchFamilyAndStyle},
    };
    for (const TCase& c : cases) {
        TempRef<FontTest::XStoredFontNames> stored(new FontTest::XStoredFontNames(c.names, c.bits));
        // The instance starts on the regular sans face as a substitute. Neither row expects that
        // face, so a Relookup that changed nothing would fail the checks below.
        TempRef<TPX::XWinDocFontInstance> instance(new TPX::XWinDocFontInstance(
            service.Get(), sans, 0, TPX::kMatchSubstitute, stored.Get()));
        EXPECT_TRUE(instance->Relookup()) << c.what;
        // This relies on the service handing out the same face object for the same font, here and
        // in Face.
        EXPECT_EQ(instance->TypeFace(), c.face) << c.what;
        EXPECT_EQ(instance->MatchLevel(), c.level) << c.what;
    }
}

} // namespace
