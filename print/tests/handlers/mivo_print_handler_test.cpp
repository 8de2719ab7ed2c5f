// The component print handler: the job title, print properties read through the dictionary,
// the filters and the print defaults, settings that cannot be set, a missing component, and the
// check before colour separations.
#include "print/handlers/mivo_print_handler.h"

#include "components/tests/named_component.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "components/styles/color_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "runtime/alerts/caution.h"
#include "runtime/hooks/application_files.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

namespace {

using namespace named_component;

// Drives CMivoPrHdl, the handler that prints one component, against a real document and a test
// component. Property reads are followed through their sources: answers the handler works out
// itself, the test's own filter group, the print dictionary and the registered defaults. A small
// iterator class records what the preflight walk passes to a printed piece. The last part runs on
// the application fixture with colour management and profiles written to disk, to see when
// separations are let through. Throughout, a status of 0 or more means success, and a handler that
// was attached to an actor is removed from it before its reference is released.
constexpr uint32_t kPrintCopies = 0x7F3E01A;
constexpr uint32_t kPrintHidden = 0x7F3E02A;
constexpr uint32_t kPrintFiltered = 0x7F3E03A;

// Registers the default in the list that the handler consults last: reading kPrintCopies gives 2
// until a value is set.
const TDefaultValue sCopiesDefault(kPrintCopies, kTypeInt16, 2, 0, &gPrintDefaults);

// The kind's filters: one property they answer as not to be set.
TPropDictFilterGroup gTestPrintFilters;
// Stands before the dictionary and the defaults when a property is read. kStatusPropertyRefused
// means "not mine" and lets the search go on, which is how kPrintCopies still reaches its default.
// The filter answers gets alone, so it never stores a value.
int32_t HiddenFilter(CPropertyDict*, int operation, uint32_t tag, TValue* value, const TValue*,
                     bool, uint32_t, uint32_t) {
    // A status above 0 rather than a failure; no value is given with it.
    if (tag == kPrintHidden && operation == kFilterGet) return 0x3C0A8;
    if (tag == kPrintFiltered && operation == kFilterGet) {
        // The caller may ask without a place for the value, so it is checked first.
        if (value) value->AddToList(kTypeInt16, 7u, true);
        return 0;
    }
    return kStatusPropertyRefused;
}
// Stands below the group and the function it refers to, as the statics of one source file are
// constructed from top to bottom.
TPropDictFilterReg sHiddenFilter(&HiddenFilter, 0, 0, &gTestPrintFilters);

class PrintHandlerTest : public DocumentFileTest {
protected:
    PrintHandlerTest() : DocumentFileTest("Offer.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        document->ChangeName(u"Offer");
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        // CreateComponent returns a list item, not the object, so the component is looked up
        // through the item's index.
        const RClusterItem item =
            list->CreateComponent(document, kNamedClassTag, 0, nullptr, nullptr, nullptr);
        component = static_cast<CMivoComponent*>(list->ComponentObjectAt(list->IndexOfItem(item)));
        list->SetComponentName(component->ComponentIndex(), CStr(u"Plan"));
        // The new handler's one reference belongs to the fixture. It is deliberately left
        // unattached; tests that need an actor call AddTo themselves.
        handler = new CMivoPrHdl(component, &gTestPrintFilters);
    }
    void TearDown() override {
        // A test may end with the handler still attached, so it leaves its actor first. It is also
        // released before the base class tears down, while the document and component it was made
        // for are still there.
        if (handler->Actor()) handler->Remove();
        handler->Release();
        DocumentFileTest::TearDown();
    }
    // Reads a property as text. A value that holds no string gives an empty result instead of a
    // null access, and the TempRef gives back the string that AcquireStr counted.
    std::string Text(uint32_t tag) {
        TValue out;
        EXPECT_GE(handler->GetProperty(tag, &out, nullptr, false), 0);
        TempRef<CStr> s(out.AcquireStr());
        return s ? s->ToUTF8() : std::string();
    }

    // A member, so the resources are there before SetUp makes the document and stay until after
    // TearDown.
    TEnglishProgramResources english;
    CMivoDocument* document = nullptr;
    CMivoComponent* component = nullptr;
    CMivoPrHdl* handler = nullptr;
};

TEST_F(PrintHandlerTest, TheJobTitleNamesTheDocumentAndTheComponent) {
    ASSERT_EQ(document->DisplayName(0), u"Offer");
    EXPECT_EQ(Text(kPropPrintJobTitle), "Plan"); // not attached: the component's name
    handler->AddTo(document);
    // Attached, the title becomes document name, colon, component name; before, there was no
    // document to name.
    EXPECT_EQ(Text(kPropPrintJobTitle), "Offer: Plan");
    // Without a name of its own a component is titled by its document alone, not "Offer: ".
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    const RClusterItem item =
        list->CreateComponent(document, kNamedClassTag, kCompUnnamed, nullptr, nullptr, nullptr);
    auto* unnamed = static_cast<CMivoComponent*>(list->ComponentObjectAt(list->IndexOfItem(item)));
    // A second handler on the same document. It is not the fixture's, so the test has to remove
    // and release it itself.
    auto* unnamedHandler = new CMivoPrHdl(unnamed, &gTestPrintFilters);
    unnamedHandler->AddTo(document);
    TValue title;
    EXPECT_GE(unnamedHandler->GetProperty(kPropPrintJobTitle, &title, nullptr, false), 0);
    TempRef<CStr> text(title.AcquireStr());
    EXPECT_EQ(text ? text->ToUTF8() : std::string(), "Offer");
    unnamedHandler->Remove();
    unnamedHandler->Release();
    TValue kind;
    ASSERT_GE(handler->GetProperty(kPropPrintedKind, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.GetTag(), 0x332007u);
}

TEST_F(PrintHandlerTest, ThePrintedDocumentIsTheHandlersElseThatOfTheActorItServes) {
    // A handler attached at run time stands in no document of its own: the page focus of a
    // print run and of a PDF export still needs the document's set-up.
    ASSERT_EQ(handler->Document(), nullptr);
    // The handler has neither a document nor an actor here, so the answer can come only through
    // its component.
    EXPECT_EQ(handler->PrintedDocument(), document) << "unattached, as an export makes it";
    const struct {
        const char* name;
        CActor* actor; // null: none
        CDocument* wanted;
    } cases[] = {
        {"attached to nothing", nullptr, nullptr},
        {"attached to a component", component, document},
        {"attached to the document itself", document, document},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRef<CPrintHandler> plain;
        // Attach takes over the reference from new without adding one, so the TempRef frees the
        // handler at the end of each round.
        plain.Attach(new CPrintHandler(nullptr));
        ASSERT_EQ(plain->Document(), nullptr);
        if (c.actor) plain->AddTo(c.actor);
        EXPECT_EQ(plain->PrintedDocument(), c.wanted);
        // Has to come before the TempRef lets go of the handler, as in TearDown.
        if (c.actor) plain->Remove();
    }
}

TEST_F(PrintHandlerTest, PropertiesComeFromTheFiltersAndThePrintDefaults) {
    TValue copies;
    ASSERT_EQ(handler->GetProperty(kPrintCopies, &copies, nullptr, false), 0);
    EXPECT_EQ(copies.GetInt16(), 2);
    TValue filtered;
    ASSERT_EQ(handler->GetProperty(kPrintFiltered, &filtered, nullptr, false), 0);
    EXPECT_EQ(filtered.GetInt16(), 7);
    // Asked for the dictionary's own entry, a property that only has a default is not handled.
    const TValue own(kTypeTag, kParamOwnEntryRead);
    TValue none;
    EXPECT_EQ(handler->GetDictProperty(nullptr, kPrintCopies, &none, &own, false),
              kStatusPropertyRefused);
    // Setting makes the dictionary, which then holds the value.
    const TValue five(kTypeInt16, 5u);
    // The value must be stored in the handler's own dictionary; the registered default is shared
    // and stays 2.
    EXPECT_GE(handler->SetProperty(kPrintCopies, &five, nullptr), 0);
    ASSERT_NE(handler->PrintDict(), nullptr);
    TValue stored;
    ASSERT_EQ(handler->GetProperty(kPrintCopies, &stored, &own, false), 0);
    EXPECT_EQ(stored.GetInt16(), 5);
}

TEST_F(PrintHandlerTest, APropertyAnsweredAsSecondAvailabilityCannotBeSet) {
    const TValue one(kTypeInt16, 1u);
    // The filter has no answer to a set operation. The refusal follows from what it answers to a
    // get, so SetProperty has to ask for the availability before it stores anything.
    EXPECT_EQ(handler->SetProperty(kPrintHidden, &one, nullptr), kStatusPropertyNotSettable);
}

// A piece of the printed component: its preflight iterator notes the step data it is given.
constexpr uint32_t kPreparedClassTag = ClassId(0x7F3E1);
// Serves as the printed piece: it answers the request for an iterator, and the iterator writes its
// notes back into the piece, where the test reads them after the walk.
class CPrepared : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgCreateTIterator, &Request); }
    TClass* Class() const override { return &sClass; }

    // Takes a single step. It holds a plain pointer to its piece, so the piece must outlive the
    // walk.
    struct TNotes : public TIterator {
        explicit TNotes(CPrepared* owner_) : owner(owner_) {}
        bool UPlusPlus(void* out) override {
            const auto* data = static_cast<TPrintTraversalData*>(out);
            owner->handlers.push_back(data->handler);
            owner->jobData.push_back(data->jobData);
            // False ends the walk, so one preflight leaves exactly one entry in each list.
            return false;
        }
        void Reset() override {}
        CPrepared* owner;
    };
    // Looks up the kind of iterator wanted and the place for the result. The TempRefs give back
    // both elements on every way out.
    static uintptr_t Request(CObject* self, TMessage* message) {
        TempRef<TValue> kind(message->LookupElement(kElemIteratorKind));
        TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
        // Other kinds of traversal, or a message without a place for the result, are left
        // unhandled. The status goes through uint32_t so that a negative one is not sign-extended
        // to 64 bits in the return value.
        if (!kind || kind->GetTag() != kPreflightTraversal || !out)
            return static_cast<uint32_t>(kStatusNotHandled);
        *reinterpret_cast<TIterator**>(out->payload) = new TNotes(static_cast<CPrepared*>(self));
        return 0;
    }
    std::vector<CMivoPrHdl*> handlers;
    std::vector<CObject*> jobData;
};
// Names CObject's class as the base and passes RegisterClass, which connects the iterator message
// with Request.
TClass CPrepared::sClass(kPreparedClassTag, kCObjectClassTag, 0, &CPrepared::RegisterClass);

// A handler that prints the prepared piece.
class CPieceHandler : public CMivoPrHdl {
public:
    CPieceHandler(CMivoComponent* component, CPrepared* piece_)
        : CMivoPrHdl(component, nullptr), piece(piece_) {}
    // Replaces the component as the thing printed, so the preflight walk starts at the test's
    // piece.
    void GetPrintedPiece(TToken* out) override { out->SetToken(piece, nullptr); }
    CPrepared* piece;
};

TEST_F(PrintHandlerTest, ThePreflightWalkHandsTheHandlerAndTheJobsDataToEachPiece) {
    // Declared before the handler, which holds it by plain pointer: locals are destroyed in
    // reverse order, so the piece goes last.
    TempRef<CPrepared> piece(new CPrepared);
    TempRef<CPieceHandler> printing(new CPieceHandler(component, piece.Get()));
    TempRef<CObject> job(new CObject(nullptr));
    TempRef<CObject> data(new CObject(nullptr));
    // Job and data are two distinct objects, so the check at the end can tell which of them
    // reaches the iterator as jobData: the second.
    printing->BeginUse(0, job.Get(), data.Get(), false, 0);
    printing->PreparePrint(0); // no preflight asked for
    EXPECT_TRUE(piece->handlers.empty());
    // The flag alone makes the difference; the call before, with 0, must leave the lists empty.
    printing->PreparePrint(kPreflightPrinting);
    printing->EndUse(0);
    ASSERT_EQ(piece->handlers.size(), 1u);
    EXPECT_EQ(piece->handlers[0], printing.Get());
    EXPECT_EQ(piece->jobData[0], data.Get());
}

TEST_F(PrintHandlerTest, TheColourListIsAskedOfTheDocumentsColourList) {
    CColorList* colours = document->ColorList();
    ASSERT_NE(colours, nullptr);
    TValue direct;
    // The list's own answer is the measure, whatever its status is, so the test does not depend on
    // the colours a new document has.
    const int32_t expected = colours->GetProperty(kPropPrintColourList, &direct, nullptr, false);
    TValue through;
    EXPECT_EQ(handler->GetProperty(kPropPrintColourList, &through, nullptr, false), expected);
    EXPECT_EQ(through.Type(), direct.Type());
    // A document without a colour list: not handled, and not taken from the print defaults.
    document->SetColorList(nullptr);
    EXPECT_EQ(handler->GetProperty(kPropPrintColourList, &through, nullptr, false),
              kStatusPropertyRefused);
    document->SetColorList(colours);
}

TEST_F(PrintHandlerTest, PrintingAsksTheDrawStylesWhetherColourIsUsed) {
    CDrawStyleList* styles = document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    // Asks anew at each call, so the three checks below see whether the answer follows the style
    // list as it changes.
    auto usesColours = [this] {
        TValue answer;
        EXPECT_EQ(handler->GetProperty(kPropPrintUsesColours, &answer, nullptr, false), 0);
        return answer.GetBoolean();
    };
    EXPECT_FALSE(usesColours()) << "a new document's standard styles are black and white";
    // A shape painted red.
    TTaggedMallocAccess entry(0);
    // Full red: each channel runs to 0xFFFF, and green and blue are 0.
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    entry.SetTypedData(kFillPropColor, kTypeDirectColor, &red, kColorRecordBytes);
    // The index returned is kept because the same element is deleted again below.
    const int32_t fill = styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, nullptr,
                                                 entry.Buffer(), entry.BufferSize());
    EXPECT_TRUE(usesColours());
    styles->DeleteAt(fill);
    EXPECT_FALSE(usesColours()) << "the red fill went with its last use";
}

TEST_F(PrintHandlerTest, AHandlerNeedsAComponent) {
    int32_t status = 0;
    try {
        // The constructor throws, so no handler comes to exist and no destructor runs for it.
        CMivoPrHdl orphan(nullptr, nullptr);
    } catch (CException* e) {
        // Exceptions are thrown as counted pointers: the code is read first, then the catcher
        // releases the object. Had nothing been thrown, the status would stay 0 and the check
        // below would fail.
        status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, static_cast<int32_t>(0x80041018));
}

TEST_F(PrintHandlerTest, SeparationsWithoutACMYKProfileCautionAndChooseComposite) {
    TempRef<CApplication> app(new CApplication);
    app->LoadPreferences();
    // No printer profile is set up here. Besides the refusal, the call must write the composite
    // mode to the preferences, which therefore have to be loaded first.
    EXPECT_EQ(handler->PrepareForSeparation(nullptr, nullptr), kStatusNotCMYK);
    TValue mode;
    ASSERT_GE(app->GetPropertyPreference(kPrefSeparationMode, &mode), 0);
    EXPECT_EQ(mode.GetTag(), kSeparationComposite);
    app->ReleasePreferences();
}

// Every caution of the list reads whole: the sizes of the entries before the separations' one
// must match their texts.
TEST_F(PrintHandlerTest, EveryCautionOfTheStyleAndDocumentListReads) {
    // A throw is reported for its own number and the loop goes on, so one run names every entry
    // that fails.
    for (int32_t n = 1; n <= 14; ++n) {
        TCaution caution;
        EXPECT_NO_THROW(EXPECT_TRUE(caution.Load(3000, n, nullptr))) << n;
    }
    TCaution separations;
    ASSERT_TRUE(separations.Load(3000, 14, nullptr));
    EXPECT_NE(separations.Text().ToUTF8().find("CMYK"), std::string::npos);
}

// ---- with the product's application and colour management ----

namespace separations {

using namespace mivo_app_testing;

// A profile made with LittleCMS: a CMYK one (its data colour space is 'CMYK') or sRGB.
std::string ProfileFile(const std::string& folder, bool cmyk) {
    const std::string path = folder + (cmyk ? "/cmyk.icc" : "/rgb.icc");
    // An ink-limiting link is a quick way to a small valid profile whose header says CMYK; 300 is
    // the ink limit in percent.
    cmsHPROFILE profile =
        cmyk ? cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300) : cmsCreate_sRGBProfile();
    // EXPECT rather than ASSERT, as ASSERT needs a function that returns void.
    EXPECT_NE(profile, nullptr);
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
    return path;
}

using SeparationTest = MivoAppTest;

TEST_F(SeparationTest, ACMYKPrinterProfileLetsSeparationsThroughWithoutAQuestion) {
    app->LoadPreferences();
    TValue file;
    MakeFileValue(ProfileFile(temp.path, true), &file);
    ASSERT_GE(app->SetProperty(kPropPrinterProfile, &file, nullptr), 0);
    TAskedQuestions questions;
    app->SetCMStatus(kCMModeOn | kCMEnabled);
    // Makes sure that colour management really came on; without it there would be no profiles to
    // check below.
    ASSERT_TRUE(app->CMStatus() & kCMEnabled);
    // This component belongs to no document, so the profiles have to come from the application.
    TempRef<CNamedComponent> alone(new CNamedComponent(nullptr, 1));
    TempRef<CMivoPrHdl> handler(new CMivoPrHdl(alone.Get(), nullptr));
    TValue profiles;
    ASSERT_EQ(handler->GetProperty(kPropPrintProfiles, &profiles, nullptr, false), 0);
    EXPECT_EQ(handler->PrepareForSeparation(nullptr, nullptr), 0);
    TValue mode;
    app->GetPropertyPreference(kPrefSeparationMode, &mode);
    // The preference may never have been written; an empty value counts as 0, which also passes as
    // "not composite".
    EXPECT_NE(mode.IsEmpty() ? 0u : mode.GetTag(), kSeparationComposite);
    // An RGB printer profile is refused after the question.
    TValue rgb;
    MakeFileValue(ProfileFile(temp.path, false), &rgb);
    // Replaces the profile while colour management stays on; the next check must see the new one
    // and not a remembered answer.
    ASSERT_GE(app->SetProperty(kPropPrinterProfile, &rgb, nullptr), 0);
    EXPECT_EQ(handler->PrepareForSeparation(nullptr, nullptr), kStatusNotCMYK);
    // Without colour management there are no profiles to check.
    app->SetCMStatus(kCMModeOff);
    EXPECT_EQ(handler->GetProperty(kPropPrintProfiles, &profiles, nullptr, false),
              static_cast<int32_t>(0x8003B038));
}

} // namespace separations

} // namespace
