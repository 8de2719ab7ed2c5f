// The font lists of a document's collection: the families it uses in name order with their
// typefaces (installed ones and its own, the used ones marked), all installed families with
// the used ones marked, and both in one list with a separator; and the changes each tells its
// observers as the document starts and stops using fonts.
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "extensions/TPX/both_fonts_list_provider.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_family_instance.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/font_list_in_use_wrappers.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "extensions/tests/TPX/font_service_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FontListsTests {

using namespace TPX;

namespace {

// Writes down every notice as a short text: "insert 2", "delete 0", "all", "change 3".
class XRecorder final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListObserver>> {
public:
    bool IsZombie() override { return false; }
    void InsertBefore(int32_t index) override {
        heard.push_back("insert " + std::to_string(index));
    }
    void DeleteAt(int32_t index) override { heard.push_back("delete " + std::to_string(index)); }
    void Exchange(int32_t a, int32_t b) override {
        heard.push_back("exchange " + std::to_string(a) + " " + std::to_string(b));
    }
    void AllChanged() override { heard.push_back("all"); }
    void ChangeAt(int32_t index, uint32_t) override {
        heard.push_back("change " + std::to_string(index));
    }
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(heard);
        return taken;
    }
    std::vector<std::string> heard;
};

// Lets go of the list it hears at the first notice, as a window closing on a change would.
class XLetGo final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListObserver>> {
public:
    bool IsZombie() override { return false; }
    void InsertBefore(int32_t) override { LetGo(); }
    void DeleteAt(int32_t) override { LetGo(); }
    void Exchange(int32_t, int32_t) override { LetGo(); }
    void AllChanged() override { LetGo(); }
    void ChangeAt(int32_t, uint32_t) override { LetGo(); }
    void LetGo() {
        if (!list) return;
        ++heard;
        Sorvex::IListProvider* gone = list;
        list = nullptr;
        gone->Release();
    }
    Sorvex::IListProvider* list = nullptr; // counted until the first notice
    int32_t heard = 0;
};

class XSink final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListIndexSink>> {
public:
    void TakeIndex(int32_t index) override { found.push_back(index); }
    std::vector<int32_t> found;
};

using Strings = std::vector<std::string>;

// The element's text and whether it is marked as used: "DejaVu Sans" or "*DejaVu Sans".
std::string Shown(Sorvex::IListProvider* list, int32_t index) {
    TValue answer;
    EXPECT_GE(list->GetElementProperty(index, kListPropTitle, &answer, nullptr), 0);
    bool used = false;
    const std::u16string text = FontListElementText(answer, &used);
    return (used ? "*" : "") + CStr(text.c_str()).ToUTF8();
}

Strings AllShown(Sorvex::IListProvider* list) {
    Strings shown;
    for (int32_t i = 0; i < list->Count(); ++i)
        shown.push_back(Shown(list, i));
    return shown;
}

int32_t IndexOf(Sorvex::IListProvider* list, const std::string& text) {
    for (int32_t i = 0; i < list->Count(); ++i) {
        const std::string shown = Shown(list, i);
        if (shown == text || shown == "*" + text) return i;
    }
    return -1;
}

} // namespace

// The service's collection of one document.
class FontListsTest : public FontTest::TFontServiceTest {
protected:
    void SetUp() override {
        FontTest::TFontServiceTest::SetUp();
        document.Attach(service->CreateFontInstanceCollection(IID_IFontInstanceCollection));
        collection = service->OwnCollectionOf(document.Get());
    }
    void TearDown() override {
        for (IFontInstance* font : uses)
            font->Release();
        uses.clear();
        document.Reset();
        FontTest::TFontServiceTest::TearDown();
    }

    // The document's font of that name (kept until the test ends).
    IFontInstance* Font(const std::string& name, int32_t styleBits = 0) {
        auto* font = static_cast<IFontInstance*>(
            collection->AcquireNamed(name, IID_IFontInstance, styleBits));
        EXPECT_TRUE(font) << name;
        if (font) uses.push_back(font);
        return font;
    }

    template <class T>
    TempRef<T> List(IVLUnknown* made) {
        TempRef<T> list;
        list.Attach(static_cast<T*>(made));
        return list;
    }
    TempRef<Sorvex::IHierachicalListProvider> UsedList() {
        return List<Sorvex::IHierachicalListProvider>(
            collection->AcquireUsedFontsList(Sorvex::IID_IHierachicalListProvider));
    }
    TempRef<Sorvex::IHierachicalListProvider> AllList() {
        return List<Sorvex::IHierachicalListProvider>(
            collection->AcquireAllFontsList(Sorvex::IID_IHierachicalListProvider));
    }
    TempRef<Sorvex::IHierachicalListProvider> BothList() {
        return List<Sorvex::IHierachicalListProvider>(
            collection->AcquireBothFontsList(Sorvex::IID_IHierachicalListProvider));
    }
    TempRef<XRecorder> Observe(Sorvex::IListProvider* list) {
        TempRef<XRecorder> recorder(new XRecorder);
        list->AddObserver(recorder.Get());
        return recorder;
    }

    TempRef<IVLUnknown> document;
    XFontInstanceCollection* collection = nullptr;
    std::vector<IFontInstance*> uses;
};

TEST_F(FontListsTest, TheUsedFamiliesFollowTheDocumentsUseInNameOrder) {
    auto used = UsedList();
    ASSERT_TRUE(used);
    auto heard = Observe(used.Get());
    IFontInstance* serif = Font("DejaVu Serif");
    IFontInstance* sans = Font("DejaVu Sans");
    ASSERT_TRUE(serif && sans);
    // A font that is only looked up is no font the document uses.
    EXPECT_EQ(used->Count(), 0);
    EXPECT_TRUE(heard->Take().empty());

    const struct {
        IFontInstance* font;
        bool use;
        Strings list;
        Strings notices;
    } steps[] = {
        {serif, true, {"DejaVu Serif"}, {"all"}},
        {sans, true, {"DejaVu Sans", "DejaVu Serif"}, {"all"}},
        {serif, true, {"DejaVu Sans", "DejaVu Serif"}, {}}, // a second use crosses nothing
        {serif, false, {"DejaVu Sans", "DejaVu Serif"}, {}},
        {serif, false, {"DejaVu Sans"}, {"delete 1"}},
        {serif, false, {"DejaVu Sans"}, {}}, // never below no use
        {sans, false, {}, {"delete 0"}},
    };
    for (const auto& s : steps) {
        s.font->SetUsed(s.use);
        EXPECT_EQ(AllShown(used.Get()), s.list);
        EXPECT_EQ(heard->Take(), s.notices);
    }
    used->RemoveObserver(heard.Get());
}

TEST_F(FontListsTest, UsedFamiliesAnswerAsAHierarchicalListOfTheirTypefaces) {
    auto used = UsedList();
    IFontInstance* bold = Font("DejaVu Sans", kFontStyleBold);
    ASSERT_TRUE(used && bold);
    bold->SetUsed(true);
    ASSERT_EQ(used->Count(), 1);
    // Every used family has its typefaces beneath it, closed until opened.
    EXPECT_EQ(used->SubTreeState(0), 1);
    used->SetSubTreeExpanded(0, true);
    EXPECT_EQ(used->SubTreeState(0), 2);
    auto faces = List<Sorvex::IListProvider>(used->AcquireSubList(0, Sorvex::IID_IListProvider));
    ASSERT_TRUE(faces);
    const Strings shown = AllShown(faces.Get());
    // The installed typefaces of the family, the bold one the document uses marked.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "*Bold"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Book"), shown.end());
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& s) { return s.front() == '*'; }),
              1);

    // Finding: the family by a font of it, the sink told the index; a value that is no font
    // finds nothing and tells no sink.
    TempRef<XSink> sink(new XSink);
    TValue font(static_cast<IVLUnknown*>(bold));
    EXPECT_EQ(used->Find(&font, sink.Get()), 1);
    EXPECT_EQ(sink->found, std::vector<int32_t>{0});
    TempRef<CStr> name(CStr::Create("DejaVu Sans"));
    TValue text(name.Get(), kTypeCStr);
    EXPECT_EQ(used->Find(&text, sink.Get()), 0);
    EXPECT_EQ(sink->found.size(), 1u);
    // The icon is answered also without a value to put it in; an unknown tag is refused.
    EXPECT_EQ(used->GetElementProperty(0, kListPropIcon, nullptr, nullptr),
              kStatusListPropertyAnswered);
    TValue none;
    EXPECT_EQ(used->GetElementProperty(0, 0x12345, &none, nullptr), kStatusPropertyRefused);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_ERROR_STATUS(used->GetAt(1, &none), kStatusFontIndexRange);
    EXPECT_ERROR_STATUS(used->GetAt(0, nullptr), kStatusFontNoObject);
}

TEST_F(FontListsTest, AFamilyThatIsNotInstalledListsOnlyTheDocumentsTypefaces) {
    auto used = UsedList();
    IFontInstance* missing = Font("Vorlano Nowhere Sans");
    ASSERT_TRUE(used && missing);
    missing->SetUsed(true);
    ASSERT_EQ(AllShown(used.Get()), Strings{"Vorlano Nowhere Sans"});
    auto faces = List<Sorvex::IListProvider>(used->AcquireSubList(0, Sorvex::IID_IListProvider));
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->Count(), 1);
    EXPECT_EQ(Shown(faces.Get(), 0).front(), '*');
    TempRef<IFontFamily> family(
        static_cast<IFontFamily*>(faces->AcquireInterface(IID_IFontFamily)));
    ASSERT_TRUE(family);
    TResSpec icon{};
    family->GetIcon(&icon);
    EXPECT_EQ(icon.id, kIconFamilyNotInstalled);
    // GetTypeFaceAtoms never writes more than it is given room for.
    uint32_t atoms[2] = {0, 0xFFFFFFFF};
    EXPECT_EQ(family->GetTypeFaceAtoms(atoms, 1), 1);
    EXPECT_EQ(atoms[1], 0xFFFFFFFF);
}

TEST_F(FontListsTest, TheAllFontsListMarksTheUsedFamiliesAndTellsOfTheirUse) {
    auto all = AllList();
    ASSERT_TRUE(all);
    // One wrapper while it lives.
    EXPECT_EQ(AllList().Get(), all.Get());
    auto heard = Observe(all.Get());
    const int32_t at = IndexOf(all.Get(), "DejaVu Serif");
    ASSERT_GE(at, 0);
    EXPECT_EQ(Shown(all.Get(), at), "DejaVu Serif");
    IFontInstance* serif = Font("DejaVu Serif");
    serif->SetUsed(true);
    EXPECT_EQ(Shown(all.Get(), at), "*DejaVu Serif");
    Strings notices = heard->Take();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "change " + std::to_string(at)),
              notices.end());
    // The other families stay as they are.
    for (int32_t i = 0; i < all->Count(); ++i)
        if (i != at) {
            EXPECT_NE(Shown(all.Get(), i).front(), '*') << i;
        }

    // The family's typefaces beneath it: one style wrapper while it lives, the used one marked.
    auto faces = List<Sorvex::IListProvider>(all->AcquireSubList(at, Sorvex::IID_IListProvider));
    ASSERT_TRUE(faces);
    auto again = List<Sorvex::IListProvider>(all->AcquireSubList(at, Sorvex::IID_IListProvider));
    EXPECT_EQ(again.Get(), faces.Get());
    EXPECT_EQ(Shown(faces.Get(), IndexOf(faces.Get(), "Book")), "*Book");
    auto facesHeard = Observe(faces.Get());
    IFontInstance* bold = Font("DejaVu Serif", kFontStyleBold);
    bold->SetUsed(true);
    const int32_t boldAt = IndexOf(faces.Get(), "Bold");
    EXPECT_EQ(Shown(faces.Get(), boldAt), "*Bold");
    EXPECT_EQ(facesHeard->Take(), Strings{"change " + std::to_string(boldAt)});
    // Still in use through the book face: the family's own element does not change.
    EXPECT_TRUE(heard->Take().empty());

    serif->SetUsed(false);
    bold->SetUsed(false);
    EXPECT_EQ(Shown(all.Get(), at), "DejaVu Serif");
    faces->RemoveObserver(facesHeard.Get());
    all->RemoveObserver(heard.Get());
}

TEST_F(FontListsTest, TheBothFontsListPutsTheUsedFamiliesBeforeASeparator) {
    auto both = BothList();
    auto all = AllList();
    ASSERT_TRUE(both && all);
    EXPECT_EQ(BothList().Get(), both.Get());
    // Nothing used: the separator, then every installed family.
    ASSERT_EQ(both->Count(), all->Count() + 1);
    TValue separator;
    EXPECT_TRUE(both->GetAt(0, &separator) && separator.IsEmpty());
    EXPECT_EQ(both->GetElementProperty(0, kListPropTitle, &separator, nullptr),
              kStatusPropertyRefused);
    EXPECT_EQ(both->SubTreeState(0), 0);
    EXPECT_EQ(both->AcquireSubList(0, Sorvex::IID_IListProvider), nullptr);
    EXPECT_ERROR_STATUS(both->GetAt(0, nullptr), kStatusFontNoObject);
    EXPECT_ERROR_STATUS(both->GetAt(both->Count(), &separator), kStatusFontIndexRange);
    EXPECT_EQ(Shown(both.Get(), 1), Shown(all.Get(), 0));

    auto heard = Observe(both.Get());
    IFontInstance* mono = Font("DejaVu Sans Mono");
    mono->SetUsed(true);
    Strings notices = heard->Take();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "all"), notices.end());
    ASSERT_EQ(both->Count(), all->Count() + 2);
    EXPECT_EQ(Shown(both.Get(), 0), "DejaVu Sans Mono"); // the used family
    const int32_t inAll = IndexOf(all.Get(), "DejaVu Sans Mono");
    EXPECT_EQ(Shown(both.Get(), 2 + inAll), "*DejaVu Sans Mono"); // marked among all
    // A change in the second part arrives shifted by the used families and the separator.
    EXPECT_NE(std::find(notices.begin(), notices.end(), "change " + std::to_string(2 + inAll)),
              notices.end());

    // Found in both parts, the sum of the two answers.
    TempRef<XSink> sink(new XSink);
    TValue font(static_cast<IVLUnknown*>(mono));
    EXPECT_EQ(both->Find(&font, sink.Get()), 2);
    EXPECT_EQ(sink->found, (std::vector<int32_t>{0, 2 + inAll}));
    EXPECT_EQ(both->Find(&font, nullptr), 2);

    mono->SetUsed(false);
    EXPECT_EQ(both->Count(), all->Count() + 1);
    both->RemoveObserver(heard.Get());
}

TEST_F(FontListsTest, SuspendingTheCollectionHoldsEveryListsNoticesUntilTheOutermostResume) {
    auto used = UsedList();
    auto all = AllList();
    auto both = BothList();
    const int32_t at = IndexOf(all.Get(), "DejaVu Sans");
    ASSERT_GE(at, 0);
    auto faces = List<Sorvex::IListProvider>(all->AcquireSubList(at, Sorvex::IID_IListProvider));
    ASSERT_TRUE(faces);
    auto usedHeard = Observe(used.Get());
    auto allHeard = Observe(all.Get());
    auto bothHeard = Observe(both.Get());
    auto facesHeard = Observe(faces.Get());
    IFontInstance* sans = Font("DejaVu Sans");

    collection->SuspendNotifications();
    collection->SuspendNotifications();
    sans->SetUsed(true);
    collection->ResumeNotifications();
    for (XRecorder* r : {usedHeard.Get(), allHeard.Get(), bothHeard.Get(), facesHeard.Get()})
        EXPECT_TRUE(r->heard.empty());
    collection->ResumeNotifications();
    EXPECT_FALSE(usedHeard->Take().empty());
    EXPECT_FALSE(allHeard->Take().empty());
    EXPECT_FALSE(bothHeard->Take().empty());
    EXPECT_FALSE(facesHeard->Take().empty());
    // A resume more than there were suspensions does nothing.
    collection->ResumeNotifications();
    EXPECT_EQ(AllShown(used.Get()), Strings{"DejaVu Sans"});

    used->RemoveObserver(usedHeard.Get());
    all->RemoveObserver(allHeard.Get());
    both->RemoveObserver(bothHeard.Get());
    faces->RemoveObserver(facesHeard.Get());
}

// The both-fonts list finds its separator from the used list as it is: also while the
// collection's notices wait, and when it is made after a notice was queued and hears that
// notice on the resume.
TEST_F(FontListsTest, TheBothFontsListsSeparatorFollowsTheUsedListUnderSuspension) {
    auto all = AllList();
    IFontInstance* sans = Font("DejaVu Sans");
    IFontInstance* serif = Font("DejaVu Serif");
    sans->SetUsed(true);
    serif->SetUsed(true);
    // Each row reads the list at a moment of the suspension.
    auto expectSeparatorAfterUsed = [&](Sorvex::IHierachicalListProvider* both, int32_t used,
                                        const char* when) {
        EXPECT_EQ(both->Count(), all->Count() + used + 1) << when;
        EXPECT_EQ(static_cast<XBothFontsListProvider*>(both)->SeparatorIndex(), used) << when;
        TValue separator;
        ASSERT_TRUE(both->GetAt(used, &separator)) << when;
        EXPECT_TRUE(separator.IsEmpty()) << when;
        for (int32_t i = 0; i < both->Count(); ++i)
            if (i != used) {
                EXPECT_FALSE(Shown(both, i).empty()) << when << " " << i;
            }
    };
    {
        // Made before: read while the change waits.
        auto both = BothList();
        collection->SuspendNotifications();
        serif->SetUsed(false);
        expectSeparatorAfterUsed(both.Get(), 1, "suspended");
        collection->ResumeNotifications();
        expectSeparatorAfterUsed(both.Get(), 1, "resumed");
    }
    {
        // Made after a queued delete, which it hears on the resume.
        collection->SuspendNotifications();
        sans->SetUsed(false);
        auto both = BothList();
        auto heard = Observe(both.Get());
        expectSeparatorAfterUsed(both.Get(), 0, "made suspended");
        collection->ResumeNotifications();
        expectSeparatorAfterUsed(both.Get(), 0, "made suspended, resumed");
        both->RemoveObserver(heard.Get());
    }
}

// A family's list held after its collection went answers no typefaces and tells its
// observers so: the collection's own fonts went with it.
TEST_F(FontListsTest, AFamilysListHeldPastItsCollectionListsNothing) {
    IFontInstance* sans = Font("DejaVu Sans", kFontStyleBold);
    sans->SetUsed(true);
    TempRef<Sorvex::IListProvider> faces;
    {
        auto used = UsedList();
        ASSERT_EQ(used->Count(), 1);
        faces.Attach(static_cast<Sorvex::IListProvider*>(
            used->AcquireSubList(0, Sorvex::IID_IListProvider)));
    }
    ASSERT_TRUE(faces);
    ASSERT_GT(faces->Count(), 0);
    EXPECT_NE(IndexOf(faces.Get(), "Bold"), -1);
    auto heard = Observe(faces.Get());
    // The test's own hold on the font goes first, so that the collection holds it alone.
    uses.clear();
    sans->Release();
    document.Reset();
    EXPECT_FALSE(heard->Take().empty());
    EXPECT_EQ(faces->Count(), 0);
    TValue none;
    EXPECT_ERROR_STATUS(faces->GetAt(0, &none), kStatusFontIndexRange);
    TempRef<IFontFamily> family(
        static_cast<IFontFamily*>(faces->AcquireInterface(IID_IFontFamily)));
    ASSERT_TRUE(family);
    EXPECT_EQ(family->GetTypeFaceAtoms(nullptr, 0), 0);
    faces->RemoveObserver(heard.Get());
}

// The family counts the uses of its own members only: a use told by a font that is no
// member, or told twice, changes nothing.
TEST_F(FontListsTest, AFamilyCountsOnlyItsMembersUses) {
    IFontInstance* sans = Font("DejaVu Sans");
    IFontInstance* serif = Font("DejaVu Serif");
    sans->SetUsed(true);
    XFontFamilyInstance* family = collection->FindFamilyInstance(
        static_cast<IFontAccess*>(static_cast<XWinUIFontInstance*>(sans))->FamilyAtom());
    ASSERT_TRUE(family);
    ASSERT_EQ(family->UsedCount(), 1);
    auto* stranger = static_cast<IFontAccess*>(static_cast<XWinUIFontInstance*>(serif));
    family->FontInstanceUseChanged(stranger, false);
    EXPECT_EQ(family->UsedCount(), 1);
    EXPECT_TRUE(family->InUse());
    family->FontInstanceUseChanged(stranger, true);
    EXPECT_EQ(family->UsedCount(), 1);
    sans->SetUsed(false);
    EXPECT_EQ(family->UsedCount(), 0);
    EXPECT_FALSE(family->InUse());
    EXPECT_EQ(UsedList()->Count(), 0);
}

// A family asked for before the document has a font of it lists nothing; its first font,
// used or not, makes it list the typefaces, and its observers hear of it.
TEST_F(FontListsTest, AFamilysFirstFontTellsThatItNowListsTypefaces) {
    auto family = List<Sorvex::IListProvider>(
        collection->AcquireFamily("DejaVu Sans", Sorvex::IID_IListProvider));
    ASSERT_TRUE(family);
    EXPECT_EQ(family->Count(), 0);
    auto heard = Observe(family.Get());
    ASSERT_TRUE(Font("DejaVu Sans"));
    EXPECT_GT(family->Count(), 0);
    EXPECT_EQ(heard->Take(), Strings{"all"});
    family->RemoveObserver(heard.Get());
}

TEST_F(FontListsTest, ListsOutliveTheirCollectionsFontsAndTheFontsTheirLists) {
    auto both = BothList();
    IFontInstance* sans = Font("DejaVu Sans");
    sans->SetUsed(true);
    EXPECT_EQ(Shown(both.Get(), 0), "DejaVu Sans");
    // The document lets go of its collection while a font is still in use; the list still
    // holds the collection, which goes with the list.
    document.Reset();
    sans->SetUsed(false);
    both.Reset();
    // A font whose collection went counts no more uses.
    EXPECT_EQ(sans->SetUsed(true), 0);
}

TEST_F(FontListsTest, AListLetGoWhileItTellsOfAChangeFinishesTellingSafely) {
    // Each list's only holder lets go of it at its first notice.
    for (int which = 0; which < 3; ++which) {
        TempRef<XLetGo> holder(new XLetGo);
        IVLUnknown* made = which == 0 ? collection->AcquireAllFontsList(Sorvex::IID_IListProvider)
                           : which == 1
                               ? collection->AcquireBothFontsList(Sorvex::IID_IListProvider)
                               : nullptr;
        if (which == 2) {
            // A family's typefaces beneath the all-fonts list.
            auto all = AllList();
            const int32_t at = IndexOf(all.Get(), "DejaVu Serif");
            made = all->AcquireSubList(at, Sorvex::IID_IListProvider);
        }
        ASSERT_TRUE(made) << which;
        holder->list = static_cast<Sorvex::IListProvider*>(made);
        holder->list->AddObserver(holder.Get());
        IFontInstance* font = Font(which == 2 ? "DejaVu Serif" : "DejaVu Sans Mono");
        font->SetUsed(true);
        EXPECT_EQ(holder->heard, 1) << which;
        font->SetUsed(false);
    }
    EXPECT_EQ(UsedList()->Count(), 0);
}

TEST_F(FontListsTest, AnElementsTextReadsAsTextOrAsMarkedRecord) {
    TempRef<CStr> name(CStr::Create("Nimbus Roman"));
    TValue text(name.Get(), kTypeCStr);
    for (bool inUse : {false, true}) {
        TValue out;
        AppendFontListText(&out, text, inUse);
        bool marked = !inUse;
        EXPECT_EQ(CStr(FontListElementText(out, &marked).c_str()).ToUTF8(), "Nimbus Roman");
        EXPECT_EQ(marked, inUse);
    }
    TValue empty;
    bool marked = true;
    EXPECT_TRUE(FontListElementText(empty, &marked).empty());
    EXPECT_FALSE(marked);
}

} // namespace FontListsTests
