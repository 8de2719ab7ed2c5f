// Font instances over the service's typefaces: made-up styles and their names, substitutes
// shared per collection, equivalence by the names a document asked for, use counts, finding a
// font again when it arrives, and Windows font handles.
#include "core/collections/collection_interfaces.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_family_instance.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/style_match.h"
#include "extensions/TPX/hierachical_fonts_list_provider.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/tests/TPX/stored_font_names.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_type_face.h"
#include "host/files/program_folder.h"
#include "host/graphics/graphics_text.h"
#include "extensions/tests/TPX/font_service_fixture.h"
#include "host/tests/font_test_support.h"
#include "host/window/window_fonts.h"
#include "runtime/extensions/domain.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace FontInstanceTests {

using namespace TPX;
namespace fs = std::filesystem;

namespace {

// The temporary string lives only until the call returns; what callers keep is the number. Atomize
// enters a text the table does not hold yet, so this helper must not be used on a name that a test
// expects to stay unknown. Lookup is the call for that.
uint32_t AtomOf(const char* text) {
    return AcquireStringAtoms()->Atomize(TempRef<CStr>(CStr::Create(text)).Get());
}

// Whether the list information answers each key true.
void ExpectListInfo(IVLUnknown* info, std::initializer_list<const char*> keys) {
    // A fatal assertion leaves only this helper, not the test that called it. A null info
    // therefore marks the test as failed, the keys are skipped, and the caller carries on with its
    // next statement.
    ASSERT_TRUE(info);
    TempRef<Sorvex::IDictionary> dictionary(info, Sorvex::IID_IDictionary);
    TempRef<Sorvex::INameAtoms> names;
    // The dictionary's keys are atoms from the program's name table, which is reached through
    // INameAtoms. The font names in this file come from AcquireStringAtoms instead, so an atom
    // made by AtomOf must not be used as a key here.
    names.Attach(
        static_cast<Sorvex::INameAtoms*>(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
    ASSERT_TRUE(names);
    // The default passed is false, so a key that is absent fails in the same way as one stored as
    // false. The key is streamed into the message to tell which of several failed.
    for (const char* key : keys)
        EXPECT_TRUE(dictionary->GetBoolean(names->Atomize(key), false)) << key;
}

} // namespace

// The service over DejaVu, with the program's and the module's resources.
class FontInstanceTest : public FontTest::TFontServiceTest {
protected:
    // Walks the service's typefaces and compares the whole full name, so "DejaVu Sans" does not
    // match "DejaVu Sans Bold". The pointer comes back without an added reference. A missing font
    // records a failure without ending the test, and the null that follows has to be caught by the
    // caller before it is used.
    XWinTypeFace* Face(const std::string& fullName) {
        for (XWinTypeFace* face : service->TypeFaces())
            if (FontTest::AtomText(face->FullNameAtom()) == fullName) return face;
        ADD_FAILURE() << fullName << " is not installed";
        return nullptr;
    }

    // A document instance attached to `collection` (null: the default collection).
    TempRef<XWinDocFontInstance> Attached(XWinTypeFace* face, int32_t bits, int32_t level,
                                          IFontLookupInfo* description,
                                          IVLUnknown* collection = nullptr) {
        // The new instance is only a candidate. AttachToCollection may answer an instance the
        // collection already holds, as the substitute test shows, and then the candidate is
        // released when `made` goes out of scope. Callers must therefore work with the returned
        // object, whose reference `attached` takes over.
        TempRef<XWinDocFontInstance> made(
            new XWinDocFontInstance(service.Get(), face, bits, level, description));
        TempRef<XWinDocFontInstance> attached;
        attached.Attach(XWinDocFontInstance::AttachToCollection(made.Get(), collection));
        return attached;
    }
};

TEST_F(FontInstanceTest, StylesTheFaceLacksAreMadeUpAndNamed) {
    XWinTypeFace* book = Face("DejaVu Sans");
    XWinTypeFace* bold = Face("DejaVu Sans Bold");
    ASSERT_TRUE(book && bold);
    // What is made up is the part of the request that the face does not have. The third row asks
    // for italic, shadow and underline and gets 0x12, which is italic (2) with shadow (0x10):
    // underline is neither counted nor named. The bold face asked for bold gets 0, because it has
    // that style itself.
    const struct {
        XWinTypeFace* face;
        int32_t asked;
        int32_t synthesized;
        const char* typeFaceName;
    } rows[] = {
        {book, kFontStyleBold, 1, "Book Bold"},
        {book, kFontStyleBold | kFontStyleItalic, 3, "Book Bold Italic"},
        {book, kFontStyleItalic | kFontStyleShadow | kFontStyleUnderline, 0x12,
         "Book Italic Shadow"},
        {bold, kFontStyleBold, 0, "Bold"},
        {book, 0, 0, "Book"},
    };
    for (const auto& r : rows) {
        // The instance is used straight from its constructor, without a collection, so the made-up
        // styles and the name must already be settled when construction ends.
        TempRef<XWinDocFontInstance> instance(
            new XWinDocFontInstance(service.Get(), r.face, r.asked, 0, nullptr));
        EXPECT_EQ(instance->GetSyntheticStyles(), r.synthesized) << r.typeFaceName;
        // Both elements start at -1, a value no row expects, so an element that the call leaves
        // unwritten shows up as a failure.
        int32_t bits[2] = {-1, -1};
        // The bits are read after the call that fills them.
        const int32_t answer = static_cast<IFontAccess*>(instance.Get())->GetStyleBits(bits);
        // The first element holds the face's own bits, the second the made-up ones, and the return
        // value joins the two. For the book face asked for bold italic that is 0 | 3 = 3.
        EXPECT_EQ(answer, bits[0] | r.synthesized);
        EXPECT_EQ(bits[1], r.synthesized);
        // The qualified name calls the version in XWinFontInstance directly, without virtual
        // dispatch, so an override in the document class would not be what is tested. The made-up
        // styles are appended to the face's own style name: "Book" with bold and italic becomes
        // "Book Bold Italic".
        EXPECT_EQ(FontTest::AtomText(instance->XWinFontInstance::TypeFaceAtom()), r.typeFaceName);
    }
}

TEST_F(FontInstanceTest, SubstitutesForOneMissingFontAreSharedPerCollection) {
    XWinTypeFace* standIn = Face("DejaVu Sans");
    ASSERT_TRUE(standIn);
    // The first two descriptions agree on the full name and differ in that only the second has a
    // style name, so sharing cannot depend on equal descriptions. The third keeps the family but
    // changes the full name, which must be enough to separate it.
    TempRef<FontTest::XStoredFontNames> first(
        new FontTest::XStoredFontNames({{kNameFull, "Missing Sans"}, {kNameFamily, "Missing"}}));
    TempRef<FontTest::XStoredFontNames> second(new FontTest::XStoredFontNames(
        {{kNameFull, "Missing Sans"}, {kNameFamily, "Missing"}, {kNameStyle, "Regular"}}));
    TempRef<FontTest::XStoredFontNames> other(
        new FontTest::XStoredFontNames({{kNameFull, "Missing Serif"}, {kNameFamily, "Missing"}}));
    TempRef<IVLUnknown> documentA;
    documentA.Attach(service->CreateFontInstanceCollection(IID_IFontInstanceCollection));
    TempRef<IVLUnknown> documentB;
    documentB.Attach(service->CreateFontInstanceCollection(IID_IFontInstanceCollection));

    // Level 30 makes these substitutes, where level 0 is an exact match. a1 is new to document A.
    // a2 asks for the same full name there and gets a1 back. b1 uses the same description as a2
    // but lives in document B, and a3 differs by full name, so both are objects of their own.
    auto a1 = Attached(standIn, 0, 30, first.Get(), documentA.Get());
    auto a2 = Attached(standIn, 0, 30, second.Get(), documentA.Get());
    auto b1 = Attached(standIn, 0, 30, second.Get(), documentB.Get());
    auto a3 = Attached(standIn, 0, 30, other.Get(), documentA.Get());
    EXPECT_EQ(a1.Get(), a2.Get());
    EXPECT_NE(a1.Get(), b1.Get());
    EXPECT_NE(a1.Get(), a3.Get());
    // The substitute answers with the name the document asked for, although the face behind it is
    // "DejaVu Sans".
    EXPECT_EQ(FontTest::AtomText(static_cast<IFontAccess*>(a1.Get())->FullNameAtom()),
              "Missing Sans");
    // A substitute answers no names of the face that stands in, and shows the substitute icon.
    EXPECT_EQ(static_cast<IFontAccess*>(a1.Get())->NameAtom(kNameUniqueIdentifier, 0), 0u);
    TResSpec icon;
    static_cast<IFontAccess*>(a1.Get())->GetIcon(&icon);
    EXPECT_EQ(icon.id, kIconSubstitute);
    EXPECT_EQ(a1->Collection(), a2->Collection());
}

TEST_F(FontInstanceTest, SubstitutesAreEquivalentByTheNamesTheyAskedFor) {
    XWinTypeFace* standIn = Face("DejaVu Sans");
    ASSERT_TRUE(standIn);
    using TNames = std::map<uint32_t, std::string>;
    // The rows follow the order in which names decide. In the third, equal full names settle the
    // matter although the styles X and Y differ. In the row pairing legacy family L with family F
    // and legacy L, one side has no family, so the legacy names are compared instead and F plays
    // no part.
    const struct {
        TNames a, b;
        bool equivalent;
    } rows[] = {
        // Full or PostScript names that differ part them, whatever else agrees.
        {{{kNameFull, "A"}, {kNameFamily, "F"}}, {{kNameFull, "B"}, {kNameFamily, "F"}}, false},
        {{{kNamePostScript, "A-1"}, {kNameUniqueIdentifier, "u"}},
         {{kNamePostScript, "A-2"}, {kNameUniqueIdentifier, "u"}},
         false},
        // Equal full names, PostScript names or unique identifiers join them.
        {{{kNameFull, "A"}, {kNameStyle, "X"}}, {{kNameFull, "A"}, {kNameStyle, "Y"}}, true},
        {{{kNamePostScript, "A-1"}}, {{kNamePostScript, "A-1"}, {kNameFamily, "G"}}, true},
        {{{kNameUniqueIdentifier, "u"}, {kNameFamily, "F"}},
         {{kNameUniqueIdentifier, "u"}, {kNameFamily, "G"}},
         true},
        // One full name missing: the families and styles decide.
        {{{kNameFull, "A"}, {kNameFamily, "F"}, {kNameStyle, "S"}},
         {{kNameFamily, "F"}, {kNameStyle, "S"}},
         true},
        {{{kNameFamily, "F"}, {kNameStyle, "S"}}, {{kNameFamily, "G"}, {kNameStyle, "S"}}, false},
        {{{kNameFamily, "F"}, {kNameStyle, "S"}}, {{kNameFamily, "F"}, {kNameStyle, "T"}}, false},
        {{{kNameFamily, "F"}, {kNameStyle, "S"}}, {{kNameFamily, "F"}}, false},
        // Both styles missing agree; a missing family falls back on the legacy family.
        {{{kNameFamily, "F"}}, {{kNameFamily, "F"}}, true},
        {{{kNameLegacyFamily, "L"}}, {{kNameFamily, "F"}, {kNameLegacyFamily, "L"}}, true},
        {{{kNameLegacyFamily, "L"}}, {{kNameFamily, "F"}, {kNameLegacyFamily, "M"}}, false},
        {{}, {}, true},
    };
    // Rows are counted from 0 in table order, which is how a failure message leads back to its
    // entry: row 5 is the one where one full name is missing, row 12 the one where both
    // descriptions are empty.
    int row = 0;
    for (const auto& r : rows) {
        TempRef<FontTest::XStoredFontNames> da(new FontTest::XStoredFontNames(r.a));
        TempRef<FontTest::XStoredFontNames> db(new FontTest::XStoredFontNames(r.b));
        // Both instances stand on the same face, at the same level and without made-up styles.
        // That leaves the descriptions as the only thing that can tell them apart.
        TempRef<XWinDocFontInstance> a(
            new XWinDocFontInstance(service.Get(), standIn, 0, 30, da.Get()));
        TempRef<XWinDocFontInstance> b(
            new XWinDocFontInstance(service.Get(), standIn, 0, 30, db.Get()));
        EXPECT_EQ(static_cast<IFontAccess*>(a.Get())->IsEquivalent(
                      static_cast<IFontAccess*>(static_cast<XWinFontInstance*>(b.Get()))),
                  r.equivalent)
            << "row " << row;
        // An instance must be equivalent to itself under each description in the table, including
        // the last one, which gives it no names to compare.
        EXPECT_TRUE(static_cast<IFontAccess*>(a.Get())->IsEquivalent(
            static_cast<IFontAccess*>(static_cast<XWinFontInstance*>(a.Get()))));
        ++row;
    }
    // Exact matches of one typeface are equivalent whatever their names; another level, other
    // made-up styles or another typeface are not.
    TempRef<FontTest::XStoredFontNames> named(
        new FontTest::XStoredFontNames({{kNameFull, "Elsewhere"}}));
    // Each of these varies one thing against `exact`: exactNamed adds a description, boldMade adds
    // a made-up style, and substitute has the same description as exactNamed but level 30. The
    // comparisons below can then be read as the effect of that one change.
    TempRef<XWinDocFontInstance> exact(
        new XWinDocFontInstance(service.Get(), standIn, 0, 0, nullptr));
    TempRef<XWinDocFontInstance> exactNamed(
        new XWinDocFontInstance(service.Get(), standIn, 0, 0, named.Get()));
    TempRef<XWinDocFontInstance> boldMade(
        new XWinDocFontInstance(service.Get(), standIn, kFontStyleBold, 0, nullptr));
    TempRef<XWinDocFontInstance> substitute(
        new XWinDocFontInstance(service.Get(), standIn, 0, 30, named.Get()));
    auto* e = static_cast<IFontAccess*>(exact.Get());
    auto as = [](XWinDocFontInstance* i) {
        return static_cast<IFontAccess*>(static_cast<XWinFontInstance*>(i));
    };
    // The description "Elsewhere" is ignored at level 0, where both sides stand exactly on one
    // face. The same description at level 30 no longer matches, because the levels differ.
    EXPECT_TRUE(e->IsEquivalent(as(exactNamed.Get())));
    EXPECT_FALSE(e->IsEquivalent(as(boldMade.Get())));
    EXPECT_FALSE(e->IsEquivalent(as(substitute.Get())));
    EXPECT_FALSE(e->IsEquivalent(static_cast<IFontAccess*>(Face("DejaVu Sans Bold"))));
    // Against the typeface itself: only with nothing made up.
    EXPECT_TRUE(e->IsEquivalent(static_cast<IFontAccess*>(standIn)));
    EXPECT_FALSE(as(boldMade.Get())->IsEquivalent(static_cast<IFontAccess*>(standIn)));
}

TEST_F(FontInstanceTest, UseCountsCrossingZeroTellTheFamilyOnceEachWay) {
    auto instance = Attached(Face("DejaVu Sans"), 0, 0, nullptr);
    ASSERT_TRUE(instance && instance->FamilyInstance());
    XFontFamilyInstance* family = instance->FamilyInstance();
    // The family is told only when the count leaves or reaches zero. Going 0, 1, 2, 1, 0 gives two
    // changes: one at the first use, one at the last release. A further release at zero stays at 0
    // and reports nothing, and the next use is the third change.
    const struct {
        bool used;
        int32_t count;
        int32_t changes;
        int32_t usedMembers;
    } steps[] = {
        {true, 1, 1, 1},  {true, 2, 1, 1},  {false, 1, 1, 1},
        {false, 0, 2, 0}, {false, 0, 2, 0}, {true, 1, 3, 1},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(instance->SetUsed(s.used), s.count);
        EXPECT_EQ(family->UseChanges(), s.changes);
        // The family counts members in use, not uses: it stays at 1 while the instance's own count
        // is 2.
        EXPECT_EQ(family->UsedCount(), s.usedMembers);
        EXPECT_EQ(instance->IsUsed(), s.count > 0);
    }
}

// A used font that is given another typeface: its family marks the new typeface as used and
// the former one no more, its observers and the all-fonts list's typefaces hear of it; given
// a face of another family, the font moves to that family.
TEST_F(FontInstanceTest, AUsedFontGivenAnotherFaceMovesItsMarkAndItsFamily) {
    // The kinds of notification share one counter, because the test asks only whether something
    // was heard. Which call arrives, and how many times, is left open.
    class XCounter final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListObserver>> {
    public:
        bool IsZombie() override { return false; }
        void InsertBefore(int32_t) override { ++heard; }
        void DeleteAt(int32_t) override { ++heard; }
        void Exchange(int32_t, int32_t) override { ++heard; }
        void AllChanged() override { ++heard; }
        void ChangeAt(int32_t, uint32_t) override { ++heard; }
        int32_t heard = 0;
    };
    XWinTypeFace* book = Face("DejaVu Sans");
    XWinTypeFace* bold = Face("DejaVu Sans Bold");
    XWinTypeFace* serif = Face("DejaVu Serif");
    ASSERT_TRUE(book && bold && serif);
    TempRef<IVLUnknown> document;
    document.Attach(service->CreateFontInstanceCollection(IID_IFontInstanceCollection));
    // The raw pointer reaches Count and the all-fonts list, which the interface held in `document`
    // is not asked for. It is not wrapped in a reference of its own, so `document` has to stay in
    // scope while it is used.
    XFontInstanceCollection* collection = service->OwnCollectionOf(document.Get());
    // Stored by its full name alone, the font answers its face's family and typeface.
    TempRef<FontTest::XStoredFontNames> named(
        new FontTest::XStoredFontNames({{kNameFull, "Vorlano Chosen"}}));
    auto instance = Attached(book, 0, 0, named.Get(), document.Get());
    ASSERT_TRUE(instance && instance->FamilyInstance());
    // The font must be in use before its face changes. An unused one would leave no mark on the
    // family, and there would be nothing to move from one typeface to the other.
    instance->SetUsed(true);
    XFontFamilyInstance* family = instance->FamilyInstance();
    // The family marks typefaces by the atom of their style name, so these two atoms are the keys
    // for asking which member is marked before and after the change.
    const uint32_t bookAtom = static_cast<IFontAccess*>(book)->TypeFaceAtom();
    const uint32_t boldAtom = static_cast<IFontAccess*>(bold)->TypeFaceAtom();
    ASSERT_TRUE(family->IsTypeFaceUsed(bookAtom));

    // The all-fonts list's typefaces of the family, as the font panel holds them.
    TempRef<Sorvex::IHierachicalListProvider> all;
    all.Attach(static_cast<Sorvex::IHierachicalListProvider*>(
        collection->AcquireAllFontsList(Sorvex::IID_IHierachicalListProvider)));
    ASSERT_TRUE(all);
    int32_t at = -1;
    // A sublist is acquired by position, so the family's place in the list has to be found first.
    // The search stops at the first element whose family atom matches, and an element that does
    // not answer IFontFamily is passed over.
    for (int32_t i = 0; i < all->Count() && at < 0; ++i) {
        TValue element;
        all->GetAt(i, &element);
        TempRef<IFontFamily> f(
            static_cast<IFontFamily*>(element.AcquireInterface(IID_IFontFamily)));
        if (f && f->FamilyAtom() == family->FamilyAtom()) at = i;
    }
    ASSERT_GE(at, 0);
    TempRef<Sorvex::IListProvider> faces;
    faces.Attach(
        static_cast<Sorvex::IListProvider*>(all->AcquireSubList(at, Sorvex::IID_IListProvider)));
    ASSERT_TRUE(faces);
    // The counters are added after the font was marked as used and after the lists were fetched.
    // What they count therefore comes from the SetTypeFace call below and not from the
    // preparation.
    TempRef<XCounter> familyHeard(new XCounter);
    TempRef<XCounter> facesHeard(new XCounter);
    family->AddObserver(familyHeard.Get());
    faces->AddObserver(facesHeard.Get());

    // Bold belongs to the same family as book, so `family` is still the instance's family after
    // this call. One member loses its mark and another gains it, which is why the used count stays
    // at 1.
    instance->SetTypeFace(static_cast<IFontAccess*>(bold), 0);
    EXPECT_TRUE(family->IsTypeFaceUsed(boldAtom));
    EXPECT_FALSE(family->IsTypeFaceUsed(bookAtom));
    EXPECT_GT(familyHeard->heard, 0);
    EXPECT_GT(facesHeard->heard, 0);
    EXPECT_EQ(family->UsedCount(), 1);
    // Both observers are taken off before the font leaves the family. From here on the test no
    // longer uses `family` and asks the instance for its family again.
    family->RemoveObserver(familyHeard.Get());
    faces->RemoveObserver(facesHeard.Get());

    // Another family's face: the used list shows that family in place of the former one.
    instance->SetTypeFace(static_cast<IFontAccess*>(serif), 0);
    ASSERT_TRUE(instance->FamilyInstance());
    EXPECT_EQ(FontTest::AtomText(instance->FamilyInstance()->FamilyAtom()), "DejaVu Serif");
    // The collection counts families that have a font in use. A count of 1 shows that the move
    // dropped DejaVu Sans as well as adding DejaVu Serif; had the former family stayed, the count
    // would be 2.
    ASSERT_EQ(collection->Count(), 1);
    TValue first;
    collection->GetAt(0, &first);
    TempRef<IFontFamily> shown(static_cast<IFontFamily*>(first.AcquireInterface(IID_IFontFamily)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(FontTest::AtomText(shown->FamilyAtom()), "DejaVu Serif");
    // The single use set near the start has followed the font through both changes of face, so one
    // release is enough to empty the used list.
    instance->SetUsed(false);
    EXPECT_EQ(collection->Count(), 0);
}

TEST_F(FontInstanceTest, AMissingFontIsFoundAgainWhenItArrives) {
    // Watching starts before the new file is copied in, so that CheckFontChanges further down has
    // a change to find.
    ASSERT_TRUE(service->StartWatching());
    XWinTypeFace* standIn = Face("DejaVu Sans");
    // The description holds a family name and nothing else. This shows that a family name alone is
    // enough to recognise the font once it is installed.
    TempRef<FontTest::XStoredFontNames> probe(
        new FontTest::XStoredFontNames({{kNameFamily, "Vorlano Probe"}}));
    auto waiting = Attached(standIn, 0, 30, probe.Get());
    // Made without a description, a substitute has no names to look for.
    auto nameless = Attached(standIn, 0, 30, nullptr);
    ASSERT_TRUE(waiting && nameless);
    EXPECT_TRUE(nameless->HasNoNames());
    EXPECT_EQ(static_cast<IFontAccess*>(nameless.Get())->FullNameAtom(), 0u);
    // With the font still absent the lookup finds nothing better. It must answer false and leave
    // the generation at 0, since the generation counts real changes of face.
    EXPECT_FALSE(waiting->Relookup());
    EXPECT_EQ(waiting->GetGeneration(), 0);

    fs::copy_file(FontTest::DataFolder() + "/VorlanoProbe.ttf", fontsFolder + "/VorlanoProbe.ttf");
    ASSERT_TRUE(service->CheckFontChanges(10000));
    // The rescan looked the instances up again.
    EXPECT_EQ(FontTest::AtomText(waiting->TypeFace()->FamilyAtom()), "Vorlano Probe");
    // The level drops from 30 to 0: the instance is now an exact match and no longer a substitute.
    // It is the same object, so those who hold it see the new face without asking the collection
    // again, and the generation tells them that something changed.
    EXPECT_EQ(waiting->MatchLevel(), 0);
    EXPECT_EQ(waiting->GetGeneration(), 1);
    EXPECT_EQ(waiting->FamilyInstance()->FaceChanges(), 1);
    EXPECT_FALSE(waiting->Relookup()); // nothing changes a second time
    EXPECT_EQ(waiting->GetGeneration(), 1);
    EXPECT_FALSE(nameless->Relookup());
    EXPECT_EQ(nameless->TypeFace(), standIn);
    service->StopWatching();
}

TEST_F(FontInstanceTest, WindowsFontHandlesAndRefusals) {
    XWinTypeFace* book = Face("DejaVu Sans");
    ASSERT_TRUE(book);
    TempRef<XWinDocFontInstance> instance(
        new XWinDocFontInstance(service.Get(), book, 0, 0, nullptr));
    // The height is the size rounded to the nearest whole number, halves going up, and then
    // negated, as GDI takes a negative lfHeight for the character height rather than the cell
    // height. So 11.4 gives -11, 11.5 gives -12 and 30.5 gives -31. A size of 0.4 rounds to 0. The
    // first pair fixes the element type for the others.
    for (const auto& [size, height] :
         {std::pair{11.4f, -11}, {11.5f, -12}, {12.f, -12}, {0.4f, 0}, {30.5f, -31}}) {
        // Bold is asked for in this call while the instance itself has no made-up styles, so the
        // weight checked below comes from the argument. The holder is returned with a reference
        // that each round has to give back.
        THFontHolder* holder = instance->CreateHFont(size, kFontStyleBold, 0);
        ASSERT_NE(holder, nullptr);
        LOGFONTW font{};
        // GetObjectW answers the number of bytes it wrote and 0 on failure, so this check must
        // come before the fields of `font` are believed.
        ASSERT_GT(GetObjectW(holder->Handle(), int32_t(sizeof font), &font), 0);
        EXPECT_EQ(font.lfHeight, height) << size;
        EXPECT_EQ(font.lfWeight, kBoldLogicalWeight);
        holder->Release();
    }
    // A face without a font handler makes no instance.
    HostFonts::TFaceRecord record;
    record.file = folder + "/none.pfb";
    record.fullName = "None";
    record.enumeration.faceName = "None";
    TempRef<XWinTypeFace> type1(CreateTypeFace(1, record, service.Get(), kTypeFaceType1));
    // The refusal comes out of the constructor as an error, so no half-made instance is left
    // behind. The two checks that follow expect the same status for a null typeface and for a null
    // icon target.
    EXPECT_ERROR_STATUS(XWinDocFontInstance(service.Get(), type1.Get(), 0, 0, nullptr),
                        kStatusFontNoObject);
    EXPECT_ERROR_STATUS(instance->SetTypeFace(nullptr, 0), kStatusFontNoObject);
    TResSpec* none = nullptr;
    EXPECT_ERROR_STATUS(static_cast<IFontAccess*>(instance.Get())->GetIcon(none),
                        kStatusFontNoObject);
    // An instance outside collections answers none, and looks up its own description.
    EXPECT_EQ(instance->AcquireCollection(IID_IFontInstanceCollection), nullptr);
    TempRef<IVLUnknown> info;
    info.Attach(instance->AcquireInterface(IID_IFontLookupInfo));
    ASSERT_TRUE(info);
    // The instance was made without a description, so these answers come from its face: a full
    // name and style bits are there, a legacy font number is not.
    EXPECT_TRUE(instance->Has(kNameFull));
    EXPECT_TRUE(instance->Has(kFontStyleBitsTag));
    EXPECT_FALSE(instance->Has(kNameLegacyFontNumber));
    TempRef<CStr> full;
    full.Attach(instance->GetName(kNameFull));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ToUTF8(), "DejaVu Sans");
}

TEST_F(FontInstanceTest, ACharacterTheFontLacksIsShownByACoveringFace) {
    auto instance = Attached(Face("DejaVu Sans"), kFontStyleBold, 0, nullptr);
    const char16_t hebrew = u'\u05D0';
    // The level starts at -1, so the comparison with kCharacterFallbackLevel also proves that the
    // call wrote to it.
    int16_t level = -1;
    TempRef<IVLUnknown> found;
    found.Attach(instance->AcquireInstanceForCharacter(&hebrew, 0, IID_IFontInstance, &level));
    ASSERT_TRUE(found);
    EXPECT_EQ(level, kCharacterFallbackLevel);
    TempRef<IVLUnknown> again;
    // Asking twice for the same character must give the same object. A caller that goes through a
    // long text character by character then does not collect a new instance for each one.
    again.Attach(instance->AcquireInstanceForCharacter(&hebrew, 0, IID_IFontInstance, &level));
    EXPECT_EQ(found.Get(), again.Get());
    // A character of a block no face claims (the specials) finds nothing.
    const char16_t special = u'\uFFF9';
    TempRef<IVLUnknown> none;
    // An unsupported character is answered with null and not with an error, so callers have to
    // test the result before they draw with it.
    none.Attach(instance->AcquireInstanceForCharacter(&special, 0, IID_IFontInstance, &level));
    EXPECT_FALSE(none);
}

// The typography service over the module's resources as the build made them, which sorts
// the families' members by style; all put back.
class FontInstanceStyleOrderTest : public FontInstanceTest {
protected:
    // The order matters. The base fixture comes first, then the domain and the resource folder are
    // pointed at the built resources, then the string atoms are kept, and only then is the
    // typography service created, so that it starts with these in place.
    void SetUp() override {
        FontInstanceTest::SetUp();
        const std::string built = TestBuildPath("program/Resources");
        ownDomains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        fixtureDomain = gOwnDomain;
        gOwnDomain = ownDomains->Add("TPX", built);
        CDomain::SetResourceFolder(built);
        // The style names are atoms of the program's string table, as in the program.
        KeepStringAtoms(AcquireStringAtoms());
        typography.Attach(new XTPXServiceImpl);
    }
    // Undoes SetUp from the end: the typography service goes first, while the domain and atoms set
    // up for it still stand. gOwnDomain is put back before ownDomains is destroyed, so the global
    // does not keep the pointer that Add returned.
    void TearDown() override {
        typography.Attach(nullptr);
        XPSStandardEncoding::DestroyInstance();
        KeepGlyphNameService(nullptr);
        KeepStringAtoms(nullptr);
        gOwnDomain = fixtureDomain;
        ownDomains.reset();
        FontInstanceTest::TearDown();
    }
    std::unique_ptr<TTestDomainList> ownDomains;
    // The value of gOwnDomain as the base fixture left it. TearDown must restore it before the
    // base fixture's own TearDown runs.
    CDomain* fixtureDomain = nullptr;
    TempRef<XTPXServiceImpl> typography;
};

// In style order a name without an order word (DejaVu Sans's "ExtraLight") sorts before
// "Book"; a match that asks for no style name still gives the family's plain face, the one a
// user means by the family (a replacement by the family, the font menus).
TEST_F(FontInstanceStyleOrderTest, ANamelessMatchGivesTheFamilysPlainFaceNotTheFirstInOrder) {
    TempRef<IFontFamily> dejaVu(static_cast<IFontFamily*>(
        static_cast<IFontAccess*>(Face("DejaVu Sans"))->AcquireFamily(IID_IFontFamily)));
    ASSERT_TRUE(dejaVu);
    // This checks the premise of the test. Unless ExtraLight really stands first, a match that
    // simply took the first member could not be told from one that looks for the plain face.
    EXPECT_EQ(FontTest::AtomText(dejaVu->TypeFaceAtomAt(0)), "ExtraLight");
    // The -1 in a row stands for a request without bits and is turned into a null pointer in the
    // call. That differs from 0, which asks for a face with no styles. Both must lead to the plain
    // face, and "C059 Roman" shows that the plain face need not be called Book.
    for (const auto& [face, bits, expected] : {std::tuple{"DejaVu Sans", -1, "DejaVu Sans"},
                                               {"DejaVu Sans", 0, "DejaVu Sans"},
                                               {"DejaVu Sans", kFontStyleBold, "DejaVu Sans Bold"},
                                               {"C059 Roman", -1, "C059 Roman"}}) {
        XWinTypeFace* member = Face(face);
        ASSERT_TRUE(member);
        TempRef<IFontFamily> family(static_cast<IFontFamily*>(
            static_cast<IFontAccess*>(member)->AcquireFamily(IID_IFontFamily)));
        ASSERT_TRUE(family);
        TempRef<IFontAccess> found(static_cast<IFontAccess*>(
            family->AcquireMatchingInstance(0, bits < 0 ? nullptr : &bits, 0, IID_IFontAccess)));
        ASSERT_TRUE(found) << face << " " << bits;
        EXPECT_EQ(FontTest::AtomText(found->FullNameAtom()), expected) << face << " " << bits;
    }
}

TEST_F(FontInstanceTest, InstalledFamiliesGroupTheirFacesInStyleSlots) {
    XWinTypeFace* book = Face("DejaVu Sans");
    ASSERT_TRUE(book);
    TempRef<IFontFamily> family(
        static_cast<IFontFamily*>(static_cast<IFontAccess*>(book)->AcquireFamily(IID_IFontFamily)));
    ASSERT_TRUE(family);
    EXPECT_EQ(FontTest::AtomText(family->FamilyAtom()), "DejaVu Sans");
    // The downcast relies on the installed families being XWinFontFamily objects. The comparison
    // on the next line confirms that it is the same object the service holds for this atom.
    auto* own = static_cast<XWinFontFamily*>(family.Get());
    EXPECT_EQ(service->FamilyOf(book->FamilyAtom()), own);
    ASSERT_GE(family->TypeFaceCount(), 4);
    // The name-less match: bold italic finds the bold oblique face, bold the bold one, none a
    // face without bits of its own.
    for (const auto& [bits, name] :
         {std::pair{3, "DejaVu Sans Bold Oblique"}, {1, "DejaVu Sans Bold"}, {0, ""}}) {
        TempRef<IFontAccess> found(static_cast<IFontAccess*>(
            family->AcquireMatchingInstance(0, &bits, 0, IID_IFontAccess)));
        ASSERT_TRUE(found) << bits;
        if (*name) {
            EXPECT_EQ(FontTest::AtomText(found->FullNameAtom()), name) << bits;
        }
        // The bits are checked in each round, also where the row leaves the name open. There it is
        // enough that the face found has no styles, whichever member it is.
        EXPECT_EQ(found->GetStyleBits(nullptr), bits);
    }
    // Its member list: one element per slot, titled by style name, with the face's icon.
    TempRef<Sorvex::IListProvider> members(
        static_cast<Sorvex::IListProvider*>(family->AcquireInterface(Sorvex::IID_IListProvider)));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->Count(), family->TypeFaceCount());
    TValue title;
    EXPECT_EQ(members->GetElementProperty(0, kListPropTitle, &title, nullptr),
              kStatusListPropertyAnswered);
    TValue icon;
    EXPECT_EQ(members->GetElementProperty(0, kListPropIcon, &icon, nullptr),
              kStatusListPropertyAnswered);
    // An unknown property is refused through the returned status, and the null target shows that
    // nothing has to be written then. A bad index is different: it raises an error, as the next
    // check expects.
    EXPECT_EQ(members->GetElementProperty(0, 0x6A16A, nullptr, nullptr), kStatusPropertyRefused);
    EXPECT_ERROR_STATUS(
        members->GetElementProperty(members->Count(), kListPropTitle, nullptr, nullptr),
        kStatusFontIndexRange);
    EXPECT_ERROR_STATUS(family->TypeFaceAtomAt(-1), kStatusFontIndexRange);
    TValue book0;
    book0.Set(static_cast<IVLUnknown*>(static_cast<IFontAccess*>(book)));
    // The answer 1 reports a match. The sink may be null when the caller wants to know only
    // whether the face is there and not at which position.
    EXPECT_EQ(members->Find(&book0, nullptr), 1);
    // The family index is in name order; an absent family has none.
    const auto& index = service->FamilyIndex();
    const int32_t at = service->IndexOfFamily(book->FamilyAtom());
    ASSERT_GE(at, 0);
    EXPECT_EQ(index[size_t(at)], own);
    // Strictly less also rules out two entries with the same name, so a family has one place in
    // the index.
    for (size_t i = 1; i < index.size(); ++i)
        EXPECT_LT(FontTest::AtomText(index[i - 1]->FamilyAtom()),
                  FontTest::AtomText(index[i]->FamilyAtom()));
    EXPECT_EQ(service->IndexOfFamily(AcquireStringAtoms()->Atomize(
                  TempRef<CStr>(CStr::Create("No Such Family")).Get())),
              -1);
}

TEST_F(FontInstanceTest, SlotsIconsAndTheLastFaceOfAFamily) {
    XWinTypeFace* trueType = Face("DejaVu Sans");
    // The OpenType face is picked by its icon and not by name, because the test needs only two
    // faces whose icons differ. Its family is also the one that is emptied at the end.
    XWinTypeFace* openType = nullptr;
    for (XWinTypeFace* face : service->TypeFaces())
        if (!openType && face->IconId() == kIconOpenType) openType = face;
    ASSERT_TRUE(trueType && openType);
    ASSERT_NE(trueType->IconId(), openType->IconId());
    const uint32_t atom = AcquireStringAtoms()->Atomize(TempRef<CStr>(CStr::Create("Mixed")).Get());
    // This family is built by hand and is not registered with the service, so adding and removing
    // faces here leaves the service's own families as they are.
    TempRef<XWinFontFamily> family(new XWinFontFamily(atom, nullptr));
    family->AddToFamily(trueType);
    TResSpec icon;
    family->GetIcon(&icon);
    EXPECT_EQ(icon.id, trueType->IconId());
    // Another face of the same style name joins the slot.
    TempRef<XWinTypeFace> twin(
        CreateTypeFace(trueType->RecordKey() + 1, trueType->Record(), nullptr));
    family->AddToFamily(twin.Get());
    EXPECT_EQ(family->TypeFaceCount(), 1);
    // TypeFaceCount counts slots and not faces: the twin brings the slot to two faces while the
    // family still shows one style name.
    EXPECT_EQ(family->Slot(0).size(), 2u);
    family->AddToFamily(openType);
    EXPECT_EQ(family->TypeFaceCount(), 2);
    family->GetIcon(&icon);
    // The icon follows the members. While they share one icon the family shows it, and once a
    // second kind joins it shows the mixed icon. Removing the OpenType face below brings the
    // TrueType icon back.
    EXPECT_EQ(icon.id, kIconMixedFamily);
    int32_t coverage[2] = {};
    family->GetStyleCoverage(coverage);
    // The first coverage element is the union of the members' style bits, so a style is covered as
    // soon as one member has it.
    EXPECT_EQ(coverage[0], trueType->GetStyleBits(nullptr) | openType->GetStyleBits(nullptr));
    // The return value tells whether the family is now empty. It is false here and for the twin,
    // whose slot still holds the first face, and true only when that last face goes.
    EXPECT_FALSE(family->RemoveFromFamily(openType));
    family->GetIcon(&icon);
    EXPECT_EQ(icon.id, trueType->IconId());
    EXPECT_FALSE(family->RemoveFromFamily(twin.Get()));
    EXPECT_TRUE(family->RemoveFromFamily(trueType));
    family->GetIcon(&icon);
    EXPECT_EQ(icon.id, trueType->IconId()); // the icon of a family without slots stays
    EXPECT_ERROR_STATUS(family->GetIcon(nullptr), kStatusFontNoObject);
    // The service drops a family whose last face goes.
    const uint32_t openFamily = openType->FamilyAtom();
    // The members are collected first because RemoveTypeFace changes the very list that is being
    // walked; removing inside that loop would disturb the iteration.
    std::vector<XWinTypeFace*> members;
    for (XWinTypeFace* face : service->TypeFaces())
        if (face->FamilyAtom() == openFamily) members.push_back(face);
    ASSERT_NE(service->FamilyOf(openFamily), nullptr);
    for (XWinTypeFace* face : members) {
        // The extra reference keeps the face valid after the service has let go of it, until the
        // comparison below is done.
        face->AddRef();
        service->RemoveTypeFace(face);
        // Comparing the two conditions checks both directions at once: the family must still exist
        // after each removal but the last, and must be gone after the last.
        EXPECT_EQ(service->FamilyOf(openFamily) == nullptr, face == members.back());
        face->Release();
    }
    EXPECT_EQ(service->IndexOfFamily(openFamily), -1);
}

TEST_F(FontInstanceTest, TheFamiliesListHasTheMembersOfLargerFamiliesAsSubLists) {
    TempRef<Sorvex::IHierachicalListProvider> list(static_cast<Sorvex::IHierachicalListProvider*>(
        service->AcquireFamiliesList(Sorvex::IID_IHierachicalListProvider)));
    ASSERT_TRUE(list);
    TempRef<IVLUnknown> same;
    same.Attach(service->AcquireFamiliesList(Sorvex::IID_IListProvider));
    // Asking for another interface must not build a second list. Both requests give one shared
    // object, so an expanded family looks the same to whoever holds it.
    EXPECT_EQ(same.Get(), static_cast<IVLUnknown*>(list.Get()));
    TempRef<IFontFamilyListProviderAccess> access(list.Get(), IID_IFontFamilyListProviderAccess);
    const auto& index = service->FamilyIndex();
    ASSERT_EQ(size_t(list->Count()), index.size());

    XWinTypeFace* book = Face("DejaVu Sans");
    const int32_t dejaVu = access->IndexOfFamily(book->FamilyAtom());
    ASSERT_GE(dejaVu, 0);
    EXPECT_EQ(access->FamilyAtomAt(dejaVu), book->FamilyAtom());
    // The states are 0 for a leaf, 1 for a collapsed family and 2 for an expanded one. A family
    // starts collapsed, and expanding and collapsing switches between 2 and 1.
    EXPECT_EQ(list->SubTreeState(dejaVu), 1);
    list->SetSubTreeExpanded(dejaVu, true);
    EXPECT_EQ(list->SubTreeState(dejaVu), 2);
    list->SetSubTreeExpanded(dejaVu, false);
    EXPECT_EQ(list->SubTreeState(dejaVu), 1);
    TempRef<IVLUnknown> members;
    members.Attach(list->AcquireSubList(dejaVu, Sorvex::IID_IListProvider));
    ASSERT_TRUE(members);
    EXPECT_EQ(static_cast<Sorvex::IListProvider*>(members.Get())->Count(),
              index[size_t(dejaVu)]->SlotCount());
    // A family of one slot is a leaf.
    int32_t leaf = -1;
    // The index and the list have equal counts, as asserted above, and share their order, so a
    // position found in one can be used in the other.
    for (size_t i = 0; i < index.size() && leaf < 0; ++i)
        if (index[i]->SlotCount() == 1) leaf = int32_t(i);
    ASSERT_GE(leaf, 0);
    EXPECT_EQ(list->SubTreeState(leaf), 0);
    // A leaf answers null when asked for its members. A caller should look at the state or test
    // the result before going deeper.
    EXPECT_EQ(list->AcquireSubList(leaf, Sorvex::IID_IListProvider), nullptr);

    for (const auto& [tag, status] : {std::pair{kListPropTitle, kStatusListPropertyAnswered},
                                      {kListPropIcon, kStatusListPropertyAnswered},
                                      {0x6A16Au, kStatusPropertyRefused}}) {
        TValue out;
        EXPECT_EQ(list->GetElementProperty(dejaVu, tag, &out, nullptr), status) << tag;
    }
    EXPECT_ERROR_STATUS(list->GetElementProperty(list->Count(), kListPropTitle, nullptr, nullptr),
                        kStatusFontIndexRange);
    EXPECT_ERROR_STATUS(list->SubTreeState(-1), kStatusFontIndexRange);
    EXPECT_ERROR_STATUS(access->FamilyAtomAt(list->Count()), kStatusFontIndexRange);
    EXPECT_EQ(access->IndexOfFamily(AcquireStringAtoms()->Atomize(
                  TempRef<CStr>(CStr::Create("No Such Family")).Get())),
              -1);
    // A face finds its family.
    struct XSink final : Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListIndexSink>> {
        // The position arrives through this callback and not as the return value of Find. The -1
        // stays in place if the callback is never made.
        void TakeIndex(int32_t i) override { found = i; }
        int32_t found = -1;
    };
    TempRef<XSink> sink(new XSink);
    TValue face;
    face.Set(static_cast<IVLUnknown*>(static_cast<IFontAccess*>(book)));
    EXPECT_EQ(list->Find(&face, sink.Get()), 1);
    EXPECT_EQ(sink->found, dejaVu);
}

TEST_F(FontInstanceTest, MembersAreFoundByStyleNameAndListedByIt) {
    XWinTypeFace* book = Face("DejaVu Sans");
    ASSERT_TRUE(book);
    XWinFontFamily* family = service->FamilyOf(book->FamilyAtom());
    ASSERT_TRUE(family);
    TValueList names;
    family->AppendTypeFaceNames(&names);
    ASSERT_EQ(names.Kind(), kKindList);
    ASSERT_EQ(names.ElementCount(), family->TypeFaceCount());
    for (int32_t i = 0; i < family->TypeFaceCount(); ++i) {
        // Elements of a value list are counted from 1 while the family's members are counted from
        // 0, hence i + 1. The names must come in the family's own member order.
        TempRef<TValue> element(names.NthElement(i + 1));
        ASSERT_TRUE(element);
        TempRef<CStr> text(element->AcquireStr());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ToUTF8(), FontTest::AtomText(family->TypeFaceAtomAt(i))) << i;
    }
    // By name: a member's style name finds it; a name never used finds none and makes no atom.
    TValue bold(TempRef<CStr>(CStr::Create("Bold")).Get(), kTypeCStr);
    TempRef<IFontAccess> found(
        static_cast<IFontAccess*>(family->AcquireTypeFaceByName(&bold, IID_IFontAccess)));
    ASSERT_TRUE(found);
    EXPECT_EQ(FontTest::AtomText(found->FullNameAtom()), "DejaVu Sans Bold");
    TempRef<CStr> unknown(CStr::Create("Vorlano Unseen Style"));
    TValue unseen(unknown.Get(), kTypeCStr);
    EXPECT_EQ(family->AcquireTypeFaceByName(&unseen, IID_IFontAccess), nullptr);
    // Lookup only searches, so 0 proves that the failed request above did not enter the name.
    // Using Atomize here would add the text and defeat the check. Names typed by users or read
    // from documents therefore do not fill the table by being asked for.
    EXPECT_EQ(AcquireStringAtoms()->Lookup(unknown.Get()), 0u);
    EXPECT_EQ(family->AcquireTypeFaceByName(nullptr, IID_IFontAccess), nullptr);
    // An empty family appends nothing and leaves the value as it was.
    TempRef<XWinFontFamily> empty(new XWinFontFamily(AtomOf("Vorlano Empty"), nullptr));
    // The value starts out empty so that a conversion to an empty list would be noticed; for a
    // family with members the same call does produce a list.
    TValue untouched(kTypeEmpty, 0);
    empty->AppendTypeFaceNames(&untouched);
    EXPECT_TRUE(untouched.IsEmpty());
}

// The style names of a family are its faces of its normal width: DejaVu Sans Condensed Oblique
// also calls itself "DejaVu Sans" in "Oblique", and must not stand for the family's oblique.
TEST_F(FontInstanceTest, AStyleNameChoosesTheFaceOfTheNormalWidth) {
    XWinTypeFace* book = Face("DejaVu Sans");
    ASSERT_TRUE(book);
    XWinFontFamily* family = service->FamilyOf(book->FamilyAtom());
    ASSERT_TRUE(family);
    // These are the four plain styles, and each is a name that a condensed face could also claim.
    // The test looks for "Condensed" in the full name, because the style name alone would not give
    // such a face away.
    for (const char* style : {"Book", "Oblique", "Bold", "Bold Oblique"}) {
        TValue name(TempRef<CStr>(CStr::Create(style)).Get(), kTypeCStr);
        TempRef<IFontAccess> found(
            static_cast<IFontAccess*>(family->AcquireTypeFaceByName(&name, IID_IFontAccess)));
        ASSERT_TRUE(found) << style;
        EXPECT_EQ(FontTest::AtomText(found->FullNameAtom()).find("Condensed"), std::string::npos)
            << style << ": " << FontTest::AtomText(found->FullNameAtom());
    }
    // Italic, by its bits, finds the same face.
    const int32_t italic = kStyleBitItalic;
    TempRef<IFontAccess> slanted(static_cast<IFontAccess*>(
        family->AcquireInstanceWithStyle(italic, nullptr, IID_IFontAccess)));
    ASSERT_TRUE(slanted);
    EXPECT_EQ(FontTest::AtomText(slanted->FullNameAtom()), "DejaVu Sans Oblique");
}

// Two members with the same style bits: the style name asked for decides, by the character
// positions it shares with each; the bits still come first.
TEST_F(FontInstanceTest, TheStyleNameBreaksTiesBetweenMembersOfEqualStyle) {
    XWinTypeFace* book = Face("DejaVu Sans");
    XWinTypeFace* light = nullptr;
    XWinTypeFace* boldFace = Face("DejaVu Sans Bold");
    // The walk does not stop at a hit, so the last face with "ExtraLight" in its full name is
    // used. The assertions that follow make sure it fits the test.
    for (XWinTypeFace* face : service->TypeFaces())
        if (FontTest::AtomText(face->FullNameAtom()).find("ExtraLight") != std::string::npos)
            light = face;
    ASSERT_TRUE(book && light && boldFace);
    // Two faces with equal bits and different style names are what makes a tie. If the installed
    // fonts did not meet this, the cases below would pass or fail for other reasons.
    ASSERT_EQ(book->GetStyleBits(nullptr), 0);
    ASSERT_EQ(light->GetStyleBits(nullptr), 0);
    ASSERT_NE(book->TypeFaceAtom(), light->TypeFaceAtom());
    TempRef<XWinFontFamily> family(new XWinFontFamily(AtomOf("Vorlano Ties"), nullptr));
    // The order of adding matters: book comes before light, and where bits and name decide nothing
    // the earlier member is kept.
    for (XWinTypeFace* face : {book, light, boldFace})
        family->AddToFamily(face);
    struct TCase {
        uint32_t style;
        int32_t bits;
        XWinTypeFace* best;
    };
    // Asked for "Bold" with bits 0, the name shares two positions with "Book" (B and o), none with
    // "ExtraLight" and all four with "Bold". The bold face still loses, since it has a bit that
    // was not wanted, and book wins over light. Asked for "ExtraLight" with bit 1, the bold face
    // wins although its name fits worst.
    const TCase cases[] = {
        {light->TypeFaceAtom(), 0, light}, // the later member shares more of the name
        {book->TypeFaceAtom(), 0, book},
        {0, 0, book},                         // no name: the first of the tie stays
        {light->TypeFaceAtom(), 1, boldFace}, // the bits come before the name
        {AtomOf("Bold"), 0, book},            // an unwanted bold loses to any name
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(BestInFamily(family.Get(), c.style, c.bits), c.best)
            << FontTest::AtomText(c.style) << " " << c.bits;
        // The public match must choose the same member as BestInFamily, which shows that both
        // follow one ranking.
        TempRef<IFontAccess> matched(static_cast<IFontAccess*>(
            family->AcquireMatchingInstance(c.style, &c.bits, 0, IID_IFontAccess)));
        EXPECT_EQ(matched.Get(), static_cast<IFontAccess*>(c.best))
            << FontTest::AtomText(c.style) << " " << c.bits;
    }
    // Without bits nothing is unwanted: the name alone decides.
    TempRef<IFontAccess> anyBits(static_cast<IFontAccess*>(
        family->AcquireMatchingInstance(boldFace->TypeFaceAtom(), nullptr, 0, IID_IFontAccess)));
    EXPECT_EQ(anyBits.Get(), static_cast<IFontAccess*>(boldFace));
    // The member closest to a reference's style, the reference offered first.
    TempRef<IFontAccess> styled(static_cast<IFontAccess*>(
        family->AcquireInstanceWithStyle(1, static_cast<IFontAccess*>(book), IID_IFontAccess)));
    // The book face is offered first but lacks the bold that was asked for, so being the reference
    // does not save it from a member that fits better.
    EXPECT_EQ(styled.Get(), static_cast<IFontAccess*>(boldFace));
    TempRef<XWinFontFamily> none(new XWinFontFamily(AtomOf("Vorlano None"), nullptr));
    EXPECT_EQ(BestInFamily(none.Get(), 0, 0), nullptr);
    EXPECT_EQ(BestInFamily(nullptr, 0, 0), nullptr);
    for (XWinTypeFace* face : {book, light, boldFace})
        family->RemoveFromFamily(face);
}

TEST_F(FontInstanceTest, TheListsDescribeThemselves) {
    XWinTypeFace* book = Face("DejaVu Sans");
    ASSERT_TRUE(book);
    TempRef<IVLUnknown> memberInfo;
    memberInfo.Attach(service->FamilyOf(book->FamilyAtom())->AcquireInfo());
    ExpectListInfo(memberInfo.Get(), {"has_Icons"});
    TempRef<Sorvex::IHierachicalListProvider> families(
        static_cast<Sorvex::IHierachicalListProvider*>(
            service->AcquireFamiliesList(Sorvex::IID_IHierachicalListProvider)));
    ASSERT_TRUE(families);
    TempRef<IVLUnknown> familiesInfo;
    familiesInfo.Attach(families->AcquireInfo());
    ExpectListInfo(familiesInfo.Get(),
                   {"is_Hierachical", "Hierachical_elements_are_performable", "has_Icons"});
    TempRef<Sorvex::IListProvider> faces(static_cast<Sorvex::IListProvider*>(
        service->AcquireTypeFacesList(Sorvex::IID_IListProvider)));
    ASSERT_TRUE(faces);
    // The flat list of typefaces has no description at all, so a caller must accept null here
    // where the two lists above give a dictionary.
    EXPECT_EQ(faces->AcquireInfo(), nullptr);
}

// While the service rebuilds its lists nobody hears of it; a family that comes meanwhile is
// quiet too, and the collections' family instances take and drop the installed family.
TEST_F(FontInstanceTest, RebuildsAreQuietAndCollectionsHearOfFamilies) {
    XWinTypeFace* serif = Face("DejaVu Serif");
    ASSERT_TRUE(serif);
    const uint32_t atom = serif->FamilyAtom();
    auto instance = Attached(serif, 0, 0, nullptr);
    ASSERT_TRUE(instance && instance->FamilyInstance());
    XFontFamilyInstance* familyInstance = instance->FamilyInstance();
    EXPECT_EQ(familyInstance->InstalledFamily(), service->FamilyOf(atom));
    TempRef<Sorvex::IHierachicalListProvider> families(
        static_cast<Sorvex::IHierachicalListProvider*>(
            service->AcquireFamiliesList(Sorvex::IID_IHierachicalListProvider)));
    TempRef<IFontFamilyListProviderAccess> access(families.Get(),
                                                  IID_IFontFamilyListProviderAccess);
    // The downcast is needed to read the suspension count, which the interface does not offer.
    auto* provider = static_cast<XHierachicalFontsListProvider*>(access.Get());

    service->SuspendNotifications();
    service->SuspendNotifications(); // suspensions nest
    // The service counts two suspensions, but its lists are suspended only once, at the first.
    // They must then be released only by the last resume.
    EXPECT_EQ(provider->Observers().SuspendCount(), 1);
    EXPECT_EQ(service->FamilyOf(atom)->Observers().SuspendCount(), 1);
    // The faces are gathered before the first removal, as the service's list changes with it. Each
    // gets a reference that the vector takes over, so it survives being removed and can be added
    // again.
    std::vector<TempRef<XWinTypeFace>> members;
    for (XWinTypeFace* face : service->TypeFaces())
        if (face->FamilyAtom() == atom) {
            face->AddRef();
            members.emplace_back(face);
        }
    for (auto& face : members)
        service->RemoveTypeFace(face.Get());
    EXPECT_EQ(service->FamilyOf(atom), nullptr);
    // The collection's family instance outlives the installed family. It has to let go of the
    // pointer at once, or it would keep the address of a family the service has dropped.
    EXPECT_EQ(familyInstance->InstalledFamily(), nullptr);
    for (auto& face : members)
        service->AddTypeFace(face.Get());
    // The family is asked for again, since the earlier one is gone. The new one was made during
    // the suspension, so it has to start suspended, or it alone would speak up in the middle of
    // the rebuild.
    XWinFontFamily* back = service->FamilyOf(atom);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Observers().SuspendCount(), 1);
    EXPECT_EQ(familyInstance->InstalledFamily(), back);
    service->ResumeNotifications();
    // One of two suspensions is still open, so the lists stay quiet. The next resume closes the
    // last one and frees them together with the family made meanwhile.
    EXPECT_EQ(provider->Observers().SuspendCount(), 1);
    service->ResumeNotifications();
    EXPECT_EQ(provider->Observers().SuspendCount(), 0);
    EXPECT_EQ(back->Observers().SuspendCount(), 0);
    service->ResumeNotifications(); // one too many changes nothing
    EXPECT_EQ(service->NotificationSuspensions(), 0);
}

TEST_F(FontInstanceTest, StyledFontsAndGdiplusFontsCarryTheMadeUpStyles) {
    XWinTypeFace* book = Face("DejaVu Sans");
    ASSERT_TRUE(book);
    auto plain = Attached(book, 0, 0, nullptr);
    ASSERT_TRUE(plain);
    // The family's bold member, a real face; staying with the face makes bold up.
    TempRef<XWinDocFontInstance> asBold;
    {
        // With mode 0 the request may move to another member of the family. That member is bold by
        // itself, so nothing is made up and the synthetic styles are 0.
        TempRef<IFontAccess> styled(static_cast<IFontAccess*>(
            static_cast<IFontAccess*>(plain.Get())->AcquireStyledFont(1, 0, IID_IFontAccess)));
        ASSERT_TRUE(styled);
        EXPECT_EQ(FontTest::AtomText(styled->FullNameAtom()), "DejaVu Sans Bold");
        TempRef<IFontInstance> boldInstance(styled.Get(), IID_IFontInstance);
        EXPECT_EQ(boldInstance->GetSyntheticStyles(), 0);
    }
    TempRef<IFontAccess> madeUp(static_cast<IFontAccess*>(
        static_cast<IFontAccess*>(plain.Get())
            ->AcquireStyledFont(1, kStyledFontSameTypeFace, IID_IFontAccess)));
    ASSERT_TRUE(madeUp);
    TempRef<IFontInstance> madeUpInstance(madeUp.Get(), IID_IFontInstance);
    EXPECT_EQ(madeUpInstance->GetSyntheticStyles(), 1);
    TempRef<IVLUnknown> face;
    face.Attach(madeUp->AcquireTypeFace(IID_ITypeFace));
    // Same typeface means the very same object and not just an equal name. Only the instance
    // differs, and it carries the made-up bold.
    EXPECT_EQ(face.Get(), static_cast<IVLUnknown*>(static_cast<ITypeFace*>(book)));
    // GDI+ fonts: the made-up bold unless it is excluded.
    TempRef<Sorvex::Win::IWinFontRefAccess> ref(madeUp.Get(), IID_IWinFontRefAccess);
    auto bold = ref->CreateGdiplusFont(12, 0);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->Style() & HostGraphics::kFontStyleBold, HostGraphics::kFontStyleBold);
    // The second argument lists styles to leave out of the GDI+ font. Passing bold removes the
    // made-up bold from this font only; the instance goes on reporting it.
    auto regular = ref->CreateGdiplusFont(12, kFontStyleBold);
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->Style() & HostGraphics::kFontStyleBold, 0);
}

// A character style asks the instance of its font for the face its bold and italic want: the
// family's member for them, the same typeface with them made up (mode 8), or nothing when the
// instance shows them already.
TEST_F(FontInstanceTest, TheFaceForAStyleIsTheFamilysMemberForIt) {
    XWinTypeFace* book = Face("DejaVu Sans");
    ASSERT_TRUE(book);
    auto plain = Attached(book, 0, 0, nullptr);
    ASSERT_TRUE(plain);
    IFontInstance* instance = static_cast<IFontInstance*>(plain.Get());
    // Only bold and italic choose a face. Underline is ignored: added to bold italic it still
    // gives the bold oblique member, and alone it gives nothing. Mode 4 moves to a member of the
    // family that has the style, so nothing is made up, while mode 8 stays on "DejaVu Sans" and
    // makes bold up.
    const struct {
        uint32_t bits;
        int32_t mode;
        const char* fullName; // null: no other face
        int32_t synthesized;
    } rows[] = {
        {kFontStyleBold, 4, "DejaVu Sans Bold", 0},
        {kFontStyleItalic, 4, "", 0}, // an oblique member (the family ranks a condensed one first)
        {kFontStyleBold | kFontStyleItalic | kFontStyleUnderline, 4, "DejaVu Sans Bold Oblique", 0},
        {kFontStyleBold, 8, "DejaVu Sans", kFontStyleBold},
        {0, 4, nullptr, 0},
        {kFontStyleUnderline, 4, nullptr, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bits);
        TempRef<IVLUnknown> face;
        face.Attach(instance->AcquireFaceForStyle(r.bits, r.mode, IID_IFontInstance));
        if (!r.fullName) {
            EXPECT_FALSE(face);
            continue;
        }
        ASSERT_TRUE(face);
        auto* found = static_cast<IFontInstance*>(face.Get());
        TempRef<IFontAccess> access(face.Get(), IID_IFontAccess);
        if (*r.fullName) {
            EXPECT_EQ(FontTest::AtomText(access->FullNameAtom()), r.fullName);
        }
        EXPECT_EQ(found->GetSyntheticStyles(), r.synthesized);
        // What the face has and what is made up must together give the bold and italic asked for.
        // In mode 8 that is 0 | 1 = 1, for the bold oblique member 3 | 0 = 3. The mask 3 drops
        // underline from the request.
        EXPECT_EQ((found->OwnStyleBits() | uint32_t(r.synthesized)) & 3u, r.bits & 3u);
        // That face shows the style itself: asked again, it has no other.
        TempRef<IVLUnknown> again;
        // This makes the request settle after one step: a caller that applies the answer and asks
        // again is not sent on to yet another face.
        again.Attach(found->AcquireFaceForStyle(r.bits, r.mode, IID_IFontInstance));
        EXPECT_FALSE(again);
    }
}

} // namespace FontInstanceTests
