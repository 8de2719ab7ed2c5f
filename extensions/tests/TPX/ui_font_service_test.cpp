// The font service's user-interface fonts, and the 24 user-interface text styles that the
// typography start-up fills from it.
#include "core/kernel/interface_impl.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/list_provider.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/tests/TPX/interface_slots.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "extensions/TPX/tt_table_access.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/tpx_service_startup.h"
#include "host/fonts/logical_dpi.h"
#include "host/window/window_fonts.h"
#include "host/tests/font_test_support.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "text/styles/ui_text_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <fstream>
#include <string>

namespace {

using TPXTest::SlotOf;

// The kinds of the faces and sizes at 96 dots per inch, with a 12-pixel menu font.
struct TKindRow {
    // The number handed to UIFontSpecOf and AcquireUIFontInstance; from 1 to kUITextStyleCount it
    // is also the number of the user-interface text style.
    int32_t kind;
    // Null where the kind names no face. The service test compares this pointer by address with
    // the kUIFace constants, so a row must use the constant itself and not a literal with the same
    // letters.
    const char* face;
    // Pixels at 96 dots per inch. The style test turns it into a Fixed by multiplying by 65536.
    double size;
    // The style bits the kind asks for; 1 is bold.
    int32_t bits;
};
// Rows 0, 25 and -1 lie outside the 24 styles and pin down the fallback: no face, 13 pixels, no
// style bits. Row 14 is the menu font, so its 12 follows the menu height passed in or found in the
// environment; change the two together.
constexpr TKindRow kRows[] = {
    {0, nullptr, 13, 0},
    {1, TPX::kUIFaceTahoma, 11, 0},
    {2, TPX::kUIFaceTahoma, 13, 0},
    {3, TPX::kUIFaceTahoma, 13, 0},
    {4, TPX::kUIFaceTahoma, 11, 0},
    {5, TPX::kUIFaceCourierNew, 13, 0},
    {6, TPX::kUIFaceCourierNew, 11, 0},
    {7, TPX::kUIFaceTovrek, 11, 0},
    {8, TPX::kUIFaceTovrek, 11, 0},
    {9, TPX::kUIFaceTahoma, 9, 1},
    {10, TPX::kUIFaceTahoma, 11, 0},
    {11, TPX::kUIFaceTahoma, 13, 0},
    {12, TPX::kUIFaceTahoma, 9, 0},
    {13, TPX::kUIFaceTahoma, 13, 0},
    {14, TPX::kUIFaceTahoma, 12, 0},
    {15, TPX::kUIFaceTahoma, 11, 0},
    {16, TPX::kUIFaceTahoma, 9, 0},
    {17, TPX::kUIFaceTahoma, 9, 1},
    {18, TPX::kUIFaceTahoma, 9, 0},
    {19, TPX::kUIFaceTahoma, 11, 0},
    {20, TPX::kUIFaceTahoma, 11, 0},
    {21, TPX::kUIFaceTahoma, 9, 0},
    {22, TPX::kUIFaceTahoma, 13, 0},
    {23, TPX::kUIFaceTahoma, 9, 0},
    {24, TPX::kUIFaceTovrek, 9, 0},
    {25, nullptr, 13, 0},
    {-1, nullptr, 13, 0},
};

// Asks for the bare specification, with no service and no installed fonts, so a failure here
// points at the table of kinds and not at the matching of faces.
TEST(UIFontSpecTest, KindsGiveTheirFacesAndSizes) {
    for (const TKindRow& row : kRows) {
        // Puts the kind into a failure's message; without it the rows would fail at the same
        // source line and could not be told apart.
        SCOPED_TRACE(row.kind);
        const TPX::TUIFontSpec spec = TPX::UIFontSpecOf(row.kind, 96, 12);
        if (row.face) {
            // Leaves the whole test at the first row without a face, so the later rows go
            // unchecked until that is mended.
            ASSERT_NE(spec.fullName, nullptr);
            EXPECT_STREQ(spec.fullName, row.face);
        } else {
            EXPECT_EQ(spec.fullName, nullptr);
        }
        EXPECT_DOUBLE_EQ(spec.size, row.size);
        EXPECT_EQ(spec.styleBits, row.bits);
    }
}

// Sizes are kept as pixels at 96 dots per inch, so a height measured on a denser screen must come
// back smaller.
TEST(UIFontSpecTest, TheScreenResolutionScalesTheMenuAndSmallFonts) {
    // At 120 dots per inch the two smallest kinds are 7.2 pixels at 96, which the screen shows
    // as 9 pixels; the menu font's height is scaled back to 96 the same way.
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(23, 120, 13).size, 7.2);
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(24, 120, 13).size * 120 / 96, 9);
    // A menu height of 15 pixels at 120 dots per inch is 15 * 96 / 120 = 12 at 96.
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(14, 120, 15).size, 12);
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(14, 96, -15).size, 15); // a height's sign is dropped
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(2, 120, 13).size, 13);  // fixed sizes stay
    EXPECT_DOUBLE_EQ(TPX::UIFontSpecOf(23, 0, 13).size, 9);    // no resolution: 96
}

// A service that only exists, as the typography service does for the start-up.
class TPlainService final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {};

// The test fonts' environment, the program's registry without the font service it made, and
// the resolution of 96 dots per inch; all put back afterwards.
class UIFontServiceTest : public FontTest::TFontFolderTest {
protected:
    // The base fixture goes first because it prepares the font environment that a service made
    // later will read. The service itself is not made here, so a test can still change that
    // environment or the resolution.
    void SetUp() override {
        FontTest::TFontFolderTest::SetUp();
        // The resolution is shared by the whole process, so it is set here and again in TearDown,
        // whatever a test has done to it.
        HostFonts::SetLogicalDpi(96);
        // Attach takes over the reference that the call returns and adds none of its own.
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
        // A font service left over from another test would answer in place of a fresh one, with
        // faces found under that test's environment.
        ASSERT_FALSE(registry->IsServiceRegistered(TPX::kFontServiceId));
    }
    // Runs even when an assertion stopped SetUp, so the registry may be null here. The fixture's
    // own reference goes first, then the registry's entry, and the font environment is taken down
    // last.
    void TearDown() override {
        service.Clear();
        if (registry) {
            // Unregistering takes the object as well as the identifier, so the registry is asked
            // for the object first.
            TempRef<IVLUnknown> made(registry->AcquireService(TPX::kFontServiceId, IID_IVLUnknown));
            if (made) registry->UnregisterService(TPX::kFontServiceId, made.Get());
        }
        HostFonts::SetLogicalDpi(96);
        FontTest::TFontFolderTest::TearDown();
    }

    // Makes the service on the first call and keeps it; later calls return the same object. The
    // pointer is borrowed from the member, so callers do not release it. A test that changes the
    // fonts' environment must do so before its first call.
    TPX::IFontService* Service() {
        if (!service)
            service.Attach(static_cast<TPX::IFontService*>(
                registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService)));
        return service.Get();
    }

    // The family that fontconfig itself matches for a name.
    static std::string MatchedFamily(const std::string& name) {
        // The expected family comes from the fc-match program and not from a name written here, so
        // the tests follow the fontconfig rules in force.
        std::string family;
        // A fatal assertion cannot stand in a function that returns a value, so a failed run is
        // recorded and an empty name goes back, which then fails the caller's comparison.
        EXPECT_TRUE(FontTest::RunProgram({"fc-match", "-f", "%{family[0]}", name}, &family));
        return family;
    }

    // Compares atoms by their text, since the number of an atom depends on what was interned
    // before it. An atom without text gives an empty string.
    static std::string TextOf(uint32_t atom) {
        TempRef<CStr> text(AcquireStringAtoms()->GetString(atom, nullptr));
        return text ? text->ToUTF8() : std::string();
    }

    // Declared before the service, so that it would be destroyed after it.
    TempRef<ISorvexServiceRegistry> registry;
    // Null until Service() is first called; TearDown clears it before the registry's entry is
    // removed.
    TempRef<TPX::IFontService> service;
};

// Runs the same rows through the whole service: each kind must give a font with the size and bits
// of its specification, on the face that fontconfig picks for the name.
TEST_F(UIFontServiceTest, TheServiceAnswersEveryKindWithItsFont) {
    ASSERT_NE(Service(), nullptr);
    // Starts the service explicitly; the next test leaves this out and relies on the service
    // starting itself.
    Service()->StartUp();
    EXPECT_DOUBLE_EQ(Service()->DefaultTextSize(), 10.0);
    const std::string tahoma = MatchedFamily(TPX::kUIFaceTahoma);
    const std::string courier = MatchedFamily(TPX::kUIFaceCourierNew);
    EXPECT_EQ(courier, "Liberation Mono"); // the metric-compatible family of the test fonts
    // The cast holds because the service registered under this identifier is an XWinFontService;
    // the catalog is reached through that class and not through IFontService.
    const auto& catalog = static_cast<TPX::XWinFontService*>(Service())->Catalog();
    // Must be fatal, as the rows without a face read the catalog's element 0.
    ASSERT_FALSE(catalog.Faces().empty());

    for (const TKindRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        // The service returns the interface that the identifier names behind a plain IVLUnknown
        // pointer, so the cast is right only while the two name the same interface.
        TempRef<TPX::ICommonUIFontInstance> font(static_cast<TPX::ICommonUIFontInstance*>(
            Service()->AcquireUIFontInstance(row.kind, TPX::IID_ICommonUIFontInstance)));
        ASSERT_TRUE(font);
        EXPECT_DOUBLE_EQ(font->GetSize(), row.size);
        EXPECT_EQ(font->GetStyleBits(), row.bits);
        const auto* instance = static_cast<TPX::XWinUIFontInstance*>(font.Get());
        // With no face name to match, the font falls back to the first face of the catalog. Rows
        // with the Tovrek face pass through these branches without a check of their family; their
        // size, bits and match level are still checked.
        if (!row.face) {
            EXPECT_EQ(instance->Face().fullName, catalog.Faces()[0].fullName);
        } else if (row.face == TPX::kUIFaceTahoma) {
            EXPECT_EQ(instance->Face().family, tahoma);
        } else if (row.face == TPX::kUIFaceCourierNew) {
            EXPECT_EQ(instance->Face().family, courier);
        }
        TempRef<TPX::IFontInstance> asInstance(font.Get(), TPX::IID_IFontInstance);
        // None of the faces is installed: each is stood in for.
        EXPECT_EQ(asInstance->MatchLevel(), TPX::kMatchSubstitute);
        // What has to be drawn artificially is what the kind asks for and the face lacks. For kind
        // 9, which asks for 1, a regular face with bits 0 leaves 1 to synthesize, while a bold
        // face with bits 1 leaves 0.
        EXPECT_EQ(asInstance->GetSyntheticStyles(),
                  row.bits & ~static_cast<int32_t>(instance->FaceStyleBits()));
    }
}

// Follows one font, kind 5, through the interfaces it offers: its names, its place outside any
// collection, its refusal of a typeface, and its document font.
TEST_F(UIFontServiceTest, AUserInterfaceFontAnswersForItsFace) {
    TempRef<IVLUnknown> font(Service()->AcquireUIFontInstance(5, TPX::IID_IFontInstance));
    ASSERT_TRUE(font); // the service starts itself when asked before its start-up
    TempRef<TPX::IFontAccess> access(font.Get(), TPX::IID_IFontAccess);
    EXPECT_EQ(TextOf(access->FamilyAtom()), "Liberation Mono");
    EXPECT_EQ(TextOf(access->FullNameAtom()), "Liberation Mono");
    EXPECT_EQ(TextOf(access->TypeFaceAtom()), "Regular");
    EXPECT_EQ(TextOf(access->PostScriptNameAtom()), "LiberationMono");
    // Atom 0 says that the font has no such name.
    EXPECT_EQ(access->NameAtom(TPX::kNameUniqueIdentifier, 0), 0u);
    // The general query and the dedicated method must agree on the atom itself, not just on its
    // text.
    EXPECT_EQ(access->NameAtom(TPX::kNameFull, 0), access->FullNameAtom());

    TempRef<TPX::IFontInstance> instance(font.Get(), TPX::IID_IFontInstance);
    // A user-interface font belongs to no collection; null is the normal answer here and not an
    // error.
    EXPECT_EQ(instance->AcquireCollection(IID_IVLUnknown), nullptr);
    EXPECT_TRUE(instance->IsUsed());
    // The plus sign turns each lambda into a plain function pointer. Two lambdas have two
    // different types, and the braced list could not be deduced from them.
    for (auto call :
         {+[](TPX::IFontInstance* i) { i->SetTypeFace(nullptr, 0); },
          +[](TPX::IFontInstance* i) { i->AcquireCopyInCollection(nullptr, IID_IVLUnknown); }}) {
        try {
            // The call must throw; reaching the next line is the failure.
            call(instance.Get());
            ADD_FAILURE() << "a user-interface font takes no typeface";
        } catch (CException* e) {
            // Exceptions are thrown as pointers to counted objects, so the catcher releases them.
            // The cast yields null for another class of exception, which the next check turns into
            // a failure and not a crash.
            auto* error = dynamic_cast<CErrorException*>(e);
            EXPECT_TRUE(error && error->ErrorCode() == kStatusBadParameter);
            e->Release();
        }
    }
    // Until the collections are there, the font stands for its document font.
    TempRef<TPX::ICommonUIFontInstance> common(font.Get(), TPX::IID_ICommonUIFontInstance);
    // Asks for the same interface as access above, so that equal pointers mean the same object.
    TempRef<IVLUnknown> document(common->AcquireDocumentInstance(TPX::IID_IFontAccess));
    EXPECT_EQ(document.Get(), static_cast<IVLUnknown*>(access.Get()));
}

// The handle is made once per font and shared by reference count, and its height follows the
// screen's resolution and not the 96 dots per inch that sizes are kept in.
TEST_F(UIFontServiceTest, AUserInterfaceFontSharesOneWindowsFontHandle) {
    HostFonts::SetLogicalDpi(120);
    TempRef<IVLUnknown> font(Service()->AcquireUIFontInstance(24, TPX::IID_IFontInstance));
    ASSERT_TRUE(font);
    TempRef<TPX::IWinUIFontInstanceAccess> access(font.Get(), TPX::IID_IWinUIFontInstanceAccess);
    // Each call hands out a reference that its caller must release, even though both get the same
    // holder.
    TPX::THFontHolder* first = access->AcquireHFont(0);
    TPX::THFontHolder* second = access->AcquireHFont(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // One reference for the font, one for each caller.
    EXPECT_EQ(first->AddRef(), 4);
    // Gives back the reference that the count above added: 4 falls to 3 again.
    first->Release();
    TempRef<TPX::ICommonUIFontInstance> common(font.Get(), TPX::IID_ICommonUIFontInstance);
    LOGFONTW logFont{};
    // GetObjectW returns the number of bytes copied, 0 on failure, in which case the height below
    // would mean nothing.
    ASSERT_GT(GetObjectW(first->Handle(), int32_t(sizeof logFont), &logFont), 0);
    // A negative lfHeight asks Windows for a character height, without the internal leading. Kind
    // 24 has size 7.2 here, so 120 * 7.2 / 96 is 9, and the height is -9.
    EXPECT_EQ(logFont.lfHeight, -int32_t(std::floor(120 * common->GetSize() / 96 + 0.5)));
    first->Release();
    second->Release();
    HostFonts::SetLogicalDpi(96);
}

// A configuration that lists no font folder leaves the catalog empty, so neither the named face
// nor a substitute can be found.
TEST_F(UIFontServiceTest, WithoutAnyFontThereIsNoUserInterfaceFont) {
    const std::string empty = folder + "/empty.conf";
    std::ofstream(empty) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", empty.c_str(), 1); // the fixture puts it back
    // The first use of the service in this test, after the variable is set; made earlier, it could
    // have found the test fonts.
    Service()->StartUp();
    // Null and no exception, even for a kind that names a face.
    EXPECT_EQ(Service()->AcquireUIFontInstance(3, TPX::IID_IFontInstance), nullptr);
}

// The typography start-up with the least font service: a stand-in typography service and a
// loom; the user-interface styles emptied afterwards.
class UITextStylesFromServiceTest : public UIFontServiceTest {
protected:
    // Checks that no earlier test left styles or a loom behind before it makes its own, as both
    // are globals shared by the process.
    void SetUp() override {
        UIFontServiceTest::SetUp();
        // The styles are numbered from 1, so the loop includes kUITextStyleCount and leaves
        // element 0 alone.
        for (int32_t i = 1; i <= kUITextStyleCount; ++i)
            ASSERT_EQ(gUITextStyles[i].Record(), nullptr);
        ASSERT_EQ(gLoom, nullptr);
        // Kept in a member because TearDown needs the same object to unregister it.
        typography.Attach(new TPlainService);
        registry->RegisterService(TPX::kTPXServiceId, typography.Get());
        // The thread is created with a reference that belongs to this function, released below
        // once the loom has taken its own.
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release(); // the loom keeps its own
    }
    // Undoes SetUp from the outside in. The styles go first because they hold fonts of the
    // service, then the background work and the loom, then the typography entry; the base class
    // comes last, since it removes the font service that the steps before still use.
    void TearDown() override {
        for (int32_t i = 1; i <= kUITextStyleCount; ++i)
            gUITextStyles[i].Dispose();
        // The service's background threads end before the loom goes, as at the program's end.
        if (Service()) static_cast<TPX::XWinFontService*>(Service())->WaitForBackgroundWork();
        // Null when an assertion stopped SetUp before the loom was made.
        if (loom) {
            // The threads are ended while the loom still exists, before its reference is given up.
            loom->KillThreads();
            loom->Release();
        }
        // Takes the object registered in SetUp along with its identifier.
        if (registry) registry->UnregisterService(TPX::kTPXServiceId, typography.Get());
        UIFontServiceTest::TearDown();
    }

    TempRef<TPlainService> typography;
    // A plain pointer that owns one reference; TearDown releases it.
    CLoom* loom = nullptr;
};

// Checks the path from the font service through the start-up action into the global styles, and
// from there into a style drafted from one of them.
TEST_F(UITextStylesFromServiceTest, TheTwentyFourStylesComeFromTheLeastService) {
    EXPECT_EQ(UITextStyle(3), nullptr); // empty until the start-up
    TTPXServiceStartupAction action;
    // Fills the styles; the checks below depend on it, so a failure ends the test.
    ASSERT_TRUE(action.DoStartup());
    for (const TKindRow& row : kRows) {
        // Leaves out rows 0, 25 and -1, which have no style of their own; their answers are
        // checked after the loop.
        if (row.kind < 1 || row.kind > kUITextStyleCount) continue;
        SCOPED_TRACE(row.kind);
        RStyle style(UITextStyle(row.kind));
        ASSERT_NE(style.Record(), nullptr);
        // Fixed has 16 fraction bits, so 11 pixels are 11 * 65536 = 720896. Adding a half before
        // the floor rounds to the nearest value.
        EXPECT_EQ(style.GetSize(), static_cast<Fixed>(std::floor(row.size * 65536 + 0.5)));
        EXPECT_EQ(style.GetStdStyles(), static_cast<uint32_t>(row.bits));
        EXPECT_TRUE(style.IsResolutionDependentMetricAllowed());
        // The style's font is the user-interface font of its kind.
        TempRef<TPX::ICommonUIFontInstance> font(static_cast<TPX::ICommonUIFontInstance*>(
            style.AcquireFontInstance(TPX::IID_ICommonUIFontInstance)));
        ASSERT_TRUE(font);
        EXPECT_DOUBLE_EQ(font->GetSize(), row.size);
    }
    // Number 0 stands for no style, while numbers outside the range, above or below, fall back to
    // style 3. The font service differs here: for 25 and -1 it gives a font of 13 pixels with no
    // named face.
    EXPECT_EQ(UITextStyle(0), nullptr);
    EXPECT_EQ(UITextStyle(25), UITextStyle(3));
    EXPECT_EQ(UITextStyle(-1), UITextStyle(3));

    // A style drafted from user-interface style 9 takes its font, size and bold.
    RStyle draft;
    // Style 9 is one of the two bold ones, so the draft shows that the bits come along with the
    // font and the size.
    draft.SetDraftStyle(9, 0, true, true, true, false);
    EXPECT_EQ(draft.GetSize(), 9 * kFixedOne);
    EXPECT_EQ(draft.GetStdStyles(), 1u);
    TempRef<TPX::ICommonUIFontInstance> drafted(static_cast<TPX::ICommonUIFontInstance*>(
        draft.AcquireFontInstance(TPX::IID_ICommonUIFontInstance)));
    ASSERT_TRUE(drafted);
    EXPECT_EQ(drafted->GetStyleBits(), 1);

    // The font and the draft are let go before the shutdown, so that neither still holds a font of
    // the service while it runs.
    drafted.Clear();
    draft.Dispose();
    EXPECT_TRUE(action.DoShutdown(true));
}

// ---- the service's interfaces ----

TEST(FontServiceInterfaces, IdentifiersAreTheServicesOwn) {
    // Each identifier is written out as text and compared with its constant. Other modules find
    // these interfaces by value, so a changed digit would not stop the build but would make their
    // queries fail.
    const struct {
        const char* text;
        // A reference, so the row looks at the constant itself.
        const TGUID& id;
    } table[] = {
        {"{DAEE82F9-DF85-11D7-8A25-000A958A2DE0}", TPX::kFontServiceId},
        {"{60148757-6C28-4ED5-A7DF-4DB58CE150BD}", TPX::IID_IFontService},
        {"{1B736B22-49F6-11D9-BF75-000A95A27B30}", TPX::IID_IFontServiceForInstanceCollection},
        {"{E7371C6E-DF85-11D7-8E58-000A958A2DE0}", TPX::IID_IFontFamily},
        {"{ED05D83E-DF85-11D7-A42F-000A958A2DE0}", TPX::IID_ITypeFace},
        {"{86DB882B-0E00-11D8-A193-000A958A2DE0}", TPX::IID_IFontAccess},
        {"{F33F2896-DF85-11D7-8798-000A958A2DE0}", TPX::IID_IFontInstance},
        {"{360D215E-FA51-11D7-8977-000A958A2DE0}", TPX::IID_ICommonUIFontInstance},
        {"{36B62CF6-1F63-11D8-A8D9-000A958A2DE0}", TPX::IID_IFontLookupInfo},
        {"{7B42C7F8-49CD-11D9-985C-000A95A27B30}", TPX::IID_IFontFamilyListProviderAccess},
        {"{2E4B1D8A-F81E-11D8-9C51-000A95A27B30}", TPX::IID_IGetKernPairsAccess},
        {"{45C70734-4400-4348-BFB5-0CB33968C15D}", TPX::IID_IWinFontRefAccess},
        {"{C4363950-EA59-493E-936C-116171CEF2E1}", TPX::IID_IWinFontInstanceAccess},
        {"{514A5DA6-CBB0-4ED3-B509-46CD09CBFA07}", TPX::IID_IWinUIFontInstanceAccess},
        {"{8EAB8648-530F-11D8-A9AF-000A958A2DE0}", TPX::IID_IAsText},
        {"{7EB7C833-845F-11D7-8825-000393B0893C}", TPX::IID_IWindowProc},
    };
    // A mismatch does not end the loop, and the text in the message tells which row it was.
    for (const auto& row : table)
        EXPECT_TRUE(TPXTest::ParseGuid(row.text) == row.id) << row.text;
    // These are compared with literal numbers on purpose: a test against the constants' own names
    // would pass whatever their values were.
    EXPECT_EQ(TPX::kNameLegacyFontNumber, 0xA7077u);
    EXPECT_EQ(TPX::kFontStyleBitsTag, 0x7A09Au);
    EXPECT_EQ(TPX::kFontStylesSynthesizable, 0x1B);
    // Callers hand GetMetrics the address of such a structure, so both sides must agree on its
    // size.
    EXPECT_EQ(sizeof(TPX::TFontLineMetrics), 24u);
}

// Calls through an interface go by position in its method table, so the order of declaration is
// part of the contract. Moving a method or inserting one between others shifts those after it and
// fails here.
TEST(FontServiceInterfaces, SlotsAreInTheServicesOrder) {
    using namespace TPX;
    // The slots stand in the order the methods are expected to have. GetStyleBits is overloaded,
    // so its row needs a cast to choose the form with the pointer. A method added after the last
    // one listed is not noticed here.
    const struct {
        std::vector<size_t> slots;
        const char* name;
    } interfaces[] = {
        {{SlotOf(&IFontService::StartUp), SlotOf(&IFontService::CreateFontInstanceCollection),
          SlotOf(&IFontService::AcquireDefaultCollection), SlotOf(&IFontService::DefaultTextSize),
          SlotOf(&IFontService::AcquireUIFontInstance)},
         "IFontService"},
        {{SlotOf(&IFontServiceForInstanceCollection::AddCollection),
          SlotOf(&IFontServiceForInstanceCollection::RemoveCollection),
          SlotOf(&IFontServiceForInstanceCollection::AcquireFontInstanceForLookup),
          SlotOf(&IFontServiceForInstanceCollection::AcquireFontInstanceForValue),
          SlotOf(&IFontServiceForInstanceCollection::AcquireFontInstanceByName),
          SlotOf(&IFontServiceForInstanceCollection::AcquireFontInstanceForRecord),
          SlotOf(&IFontServiceForInstanceCollection::AcquireDefaultFontInstance)},
         "IFontServiceForInstanceCollection"},
        {{SlotOf(&IFontAccess::FamilyAtom), SlotOf(&IFontAccess::TypeFaceAtom),
          SlotOf(&IFontAccess::FullNameAtom), SlotOf(&IFontAccess::PostScriptNameAtom),
          SlotOf(&IFontAccess::NameAtom), SlotOf(&IFontAccess::GetIcon),
          SlotOf(static_cast<int32_t (IFontAccess::*)(int32_t*)>(&IFontAccess::GetStyleBits)),
          SlotOf(&IFontAccess::GetMetrics), SlotOf(&IFontAccess::AcquireFamily),
          SlotOf(&IFontAccess::AcquireTypeFace), SlotOf(&IFontAccess::Describe),
          SlotOf(&IFontAccess::IsEquivalent), SlotOf(&IFontAccess::AcquireInstance),
          SlotOf(&IFontAccess::AcquireInstanceWithStyles), SlotOf(&IFontAccess::AcquireStyledFont),
          SlotOf(&IFontAccess::AcquireFontHandler), SlotOf(&IFontAccess::IsSymbolFont),
          SlotOf(&IFontAccess::AcquireSymbolMapping), SlotOf(&IFontAccess::NeedsSymbolMapping)},
         "IFontAccess"},
        {{SlotOf(&IFontInstance::MatchLevel), SlotOf(&IFontInstance::GetSyntheticStyles),
          SlotOf(&IFontInstance::AcquireCollection), SlotOf(&IFontInstance::SetTypeFace),
          SlotOf(&IFontInstance::AcquireCopyInCollection),
          SlotOf(&IFontInstance::AcquireInstanceForCharacter),
          SlotOf(&IFontInstance::GetGeneration), SlotOf(&IFontInstance::SetUsed),
          SlotOf(&IFontInstance::IsUsed)},
         "IFontInstance"},
        {{SlotOf(&ICommonUIFontInstance::GetSize), SlotOf(&ICommonUIFontInstance::GetStyleBits),
          SlotOf(&ICommonUIFontInstance::AcquireDocumentInstance)},
         "ICommonUIFontInstance"},
        {{SlotOf(&IFontLookupInfo::Has), SlotOf(&IFontLookupInfo::GetValue),
          SlotOf(&IFontLookupInfo::GetShort), SlotOf(&IFontLookupInfo::GetInteger),
          SlotOf(&IFontLookupInfo::GetLong), SlotOf(&IFontLookupInfo::GetName)},
         "IFontLookupInfo"},
        {{SlotOf(&IFontFamily::FamilyAtom), SlotOf(&IFontFamily::NameAtom),
          SlotOf(&IFontFamily::GetTypeFaceAtoms), SlotOf(&IFontFamily::GetIcon),
          SlotOf(&IFontFamily::AcquireMatchingInstance), SlotOf(&IFontFamily::GetStyleCoverage),
          SlotOf(&IFontFamily::TypeFaceCount), SlotOf(&IFontFamily::TypeFaceAtomAt),
          SlotOf(&IFontFamily::AcquireTypeFaceAt), SlotOf(&IFontFamily::AppendTypeFaceNames),
          SlotOf(&IFontFamily::AsValue), SlotOf(&IFontFamily::AcquireTypeFaceByName),
          SlotOf(&IFontFamily::AcquireTypeFaceByAtom)},
         "IFontFamily"},
        {{SlotOf(&ITypeFace::AcquireTableDataAccess)}, "ITypeFace"},
        {{SlotOf(&IFontFamilyListProviderAccess::FamilyAtomAt),
          SlotOf(&IFontFamilyListProviderAccess::IndexOfFamily)},
         "IFontFamilyListProviderAccess"},
    };
    // An interface's own methods begin at slot 3, after the three that the base interface takes.
    // For IFontService, StartUp is thus 3 and AcquireUIFontInstance, the fifth, is 7.
    for (const auto& i : interfaces)
        for (size_t k = 0; k < i.slots.size(); ++k)
            EXPECT_EQ(i.slots[k], 3 + k) << i.name << " " << k;
}

// The collection side of the service, over the test fonts.
class FontServiceLookupTest : public UIFontServiceTest {
protected:
    // Asks the same service object for its second interface, on first use, and keeps it. Like
    // Service(), it lends the pointer without a reference.
    TPX::IFontServiceForInstanceCollection* Lookups() {
        if (!lookups)
            lookups.Attach(static_cast<TPX::IFontServiceForInstanceCollection*>(
                Service()->AcquireInterface(TPX::IID_IFontServiceForInstanceCollection)));
        return lookups.Get();
    }
    // This is another reference to the service, so it goes before the base class unregisters the
    // service.
    void TearDown() override {
        lookups.Clear();
        UIFontServiceTest::TearDown();
    }
    // How closely the font matches what was asked for. The callers check the font for null first.
    static int32_t LevelOf(IVLUnknown* font) {
        TempRef<TPX::IFontInstance> instance(font, TPX::IID_IFontInstance);
        return instance->MatchLevel();
    }
    static std::string FullNameOf(IVLUnknown* font) {
        TempRef<TPX::IFontAccess> access(font, TPX::IID_IFontAccess);
        return TextOf(access->FullNameAtom());
    }
    // Looks a face up by its full name. The result carries a reference, so callers put it into a
    // TempRef; without a collection the service uses its default.
    IVLUnknown* ByName(const char* name, int32_t flags, IVLUnknown* collection = nullptr) {
        TempRef<CStr> text(CStr::Create(name));
        return Lookups()->AcquireFontInstanceByName(text.Get(), TPX::kNameFull, 0, flags,
                                                    TPX::IID_IFontAccess, collection);
    }

    // Null until Lookups() is first called.
    TempRef<TPX::IFontServiceForInstanceCollection> lookups;
};

// The font lists as properties: the families (two tags) as a two-level list, the typefaces
// flat; a parameter or another tag is refused. A service made while an application runs
// answers them through it, until the service goes.
TEST_F(FontServiceLookupTest, TheFontListsAreThePropertiesOfTheServiceAndOfTheApplication) {
    // Also makes the service, before any application exists in this test; a check further down
    // depends on that order.
    TempRef<IVLProperty> property(Service(), IID_IVLProperty);
    struct TCase {
        uint32_t tag;
        TGUID iid;
    } const cases[] = {{TPX::kPropInstalledFamilies, Sorvex::IID_IHierachicalListProvider},
                       {TPX::kPropInstalledFamiliesAgain, Sorvex::IID_IHierachicalListProvider},
                       {TPX::kPropInstalledTypeFaces, Sorvex::IID_IListProvider}};
    // Lives outside the loop so that the list of the first families tag can be compared with the
    // list of the second.
    TempRef<IVLUnknown> families;
    for (const TCase& c : cases) {
        TValue value;
        EXPECT_EQ(property->GetProperty(c.tag, &value, nullptr, false), kStatusPropertyAdded);
        TempRef<IVLUnknown> list;
        // The value keeps its own reference; this one is the test's and is released at the end of
        // each turn.
        list.Attach(value.AcquireInterface(c.iid));
        ASSERT_TRUE(list) << std::hex << c.tag;
        const auto* service = static_cast<TPX::XWinFontService*>(Service());
        const int32_t count =
            static_cast<Sorvex::IListProvider*>(static_cast<Sorvex::IListProvider*>(list.Get()))
                ->Count();
        if (c.tag == TPX::kPropInstalledTypeFaces) {
            // The flat list has one entry for each typeface the service knows.
            EXPECT_EQ(count, int32_t(service->TypeFaces().size()));
        } else if (!families) {
            // Taken on the first turn, as the families tag heads the table; the second families
            // tag must then give the same object and not an equal copy.
            families = list;
            EXPECT_GT(count, 0);
        } else {
            EXPECT_EQ(list.Get(), families.Get()) << "the living list";
        }
    }
    TValue none;
    // The third argument is the parameter. These properties take none, so a value there is refused
    // even with a tag the service knows.
    EXPECT_EQ(property->GetProperty(TPX::kPropInstalledFamilies, &none, &none, false),
              kStatusPropertyRefused);
    EXPECT_EQ(property->GetProperty(0x22F04B, &none, nullptr, false), kStatusPropertyRefused);

    // Saved here and put back once the application of the block below is gone, so that later tests
    // find the global as it was.
    CApplication* const before = gApplication;
    {
        TempRef<CApplication> application(new CApplication);
        EXPECT_EQ(
            TPX::AcquireApplicationFontList(TPX::kPropInstalledFamilies, Sorvex::IID_IListProvider),
            nullptr)
            << "the registry's service was made before the application";
        TempRef<TPX::XWinFontService> made;
        // Made directly and not through the registry, while the application exists; that is what
        // lets the application answer for it.
        made.Attach(new TPX::XWinFontService);
        {
            IVLProperty* answering = application->PropertyProvider(TPX::kPropInstalledTypeFaces);
            // Fatal, because the pointer is used right below.
            ASSERT_NE(answering, nullptr);
            // The list holds the service while it lives.
            TValue value;
            EXPECT_EQ(answering->GetProperty(TPX::kPropInstalledTypeFaces, &value, nullptr, false),
                      kStatusPropertyAdded);
        }
        // Drops the last reference. The inner block had to end first: its value holds the list,
        // and the list holds the service.
        made.Clear();
        // The application must forget a service that is gone; otherwise it would hand out a
        // pointer to a destroyed object.
        EXPECT_EQ(application->PropertyProvider(TPX::kPropInstalledTypeFaces), nullptr);
    }
    gApplication = before;
}

TEST_F(FontServiceLookupTest, ANameNeverSeenGivesTheSubstituteUnlessSubstitutesAreRefused) {
    ASSERT_TRUE(Lookups());
    // Used nowhere else in these tests. Atoms outlive a single test, so a name that another one
    // had looked up would already have an atom.
    const char* never = "Vorlano Never Seen Face 7Q";
    {
        TempRef<CStr> text(CStr::Create(never));
        EXPECT_EQ(AcquireStringAtoms()->Lookup(text.Get()), 0u) << "no atom of the name yet";
    }
    // Comes after the atom check, which has to see the table before any lookup of the name.
    TempRef<IVLUnknown> substitute(ByName(never, 0));
    ASSERT_TRUE(substitute);
    EXPECT_EQ(LevelOf(substitute.Get()), TPX::kMatchSubstitute);
    // With the flag, a missing face gives null and no exception.
    EXPECT_EQ(ByName(never, TPX::kLookupNoSubstitute), nullptr);
    // An installed face is found at level 0 with or without the flag, the same object again.
    TempRef<IVLUnknown> dejaVu(ByName("DejaVu Sans", TPX::kLookupNoSubstitute));
    ASSERT_TRUE(dejaVu);
    EXPECT_EQ(LevelOf(dejaVu.Get()), TPX::kMatchExact);
    EXPECT_EQ(FullNameOf(dejaVu.Get()), "DejaVu Sans");
    TempRef<IVLUnknown> again(ByName("DejaVu Sans", 0));
    EXPECT_EQ(again.Get(), dejaVu.Get());
    // Another collection has instances of its own.
    TempRef<IVLUnknown> other(Service()->CreateFontInstanceCollection(IID_IVLUnknown));
    ASSERT_TRUE(other);
    TempRef<IVLUnknown> inOther(ByName("DejaVu Sans", 0, other.Get()));
    ASSERT_TRUE(inOther);
    // The same face, but a different object for each collection.
    EXPECT_NE(inOther.Get(), dejaVu.Get());
    // A null name, and an object that is no collection of the service.
    EXPECT_ERROR_STATUS(Lookups()->AcquireFontInstanceByName(nullptr, TPX::kNameFull, 0, 0,
                                                             TPX::IID_IFontAccess, nullptr),
                        0x80041018);
    // A font is a valid object but no collection, so it is refused with the same status as the
    // null name.
    EXPECT_ERROR_STATUS(ByName("DejaVu Sans", 0, dejaVu.Get()), 0x80041018);
}

TEST_F(FontServiceLookupTest, LogicalFontRecordsNameTheirFace) {
    // A LOGFONTW and an ENUMLOGFONTEXA (the full name after the face name).
    std::vector<uint8_t> wide(92, 0);
    // Sixteen characters of two bytes each, the width that LOGFONTW uses.
    const std::u16string face = u"DejaVu Sans Mono";
    // The face name starts at byte 28, after five 4-byte numbers and eight single bytes. These 32
    // bytes leave the rest of the field zero, which ends the name; 28 + 64 gives the 92 bytes of
    // the record.
    std::memcpy(wide.data() + 28, face.data(), face.size() * 2);
    TempRef<IVLUnknown> mono(Lookups()->AcquireFontInstanceForRecord(
        wide.data(), TPX::kRecordLogFontW, 0, TPX::IID_IFontAccess, nullptr));
    ASSERT_TRUE(mono);
    EXPECT_EQ(FullNameOf(mono.Get()), "DejaVu Sans Mono");
    // The narrow record's parts: 60 bytes of LOGFONTA (28 and a 32-byte face name), a full name of
    // 64, and a style and a script name of 32 each.
    std::vector<uint8_t> narrow(60 + 64 + 32 + 32, 0);
    std::memcpy(narrow.data() + 28, "DejaVu Sans", 11);
    // The full name lies at byte 60. It names the bold face while the face name says just "DejaVu
    // Sans", so the result shows that the full name decides.
    std::memcpy(narrow.data() + 60, "DejaVu Sans Bold", 16);
    TempRef<IVLUnknown> bold(Lookups()->AcquireFontInstanceForRecord(
        narrow.data(), TPX::kRecordEnumLogFontExA, 0, TPX::IID_IFontAccess, nullptr));
    ASSERT_TRUE(bold);
    EXPECT_EQ(FullNameOf(bold.Get()), "DejaVu Sans Bold");
    // A face name no typeface has: the face that agrees in the rest (here the style bits of a
    // regular face) stands in weakly, also where substitutes are refused.
    std::memcpy(narrow.data() + 28, "Vorlano Nowhere", 15);
    // The same bytes are now read as a plain LOGFONTA, which ends at byte 60, so the bold full
    // name still lying behind it plays no part.
    TempRef<IVLUnknown> weak(Lookups()->AcquireFontInstanceForRecord(
        narrow.data(), TPX::kRecordLogFontA, TPX::kLookupNoSubstitute, TPX::IID_IFontAccess,
        nullptr));
    ASSERT_TRUE(weak);
    EXPECT_EQ(LevelOf(weak.Get()), TPX::kMatchWeak);
    // Bold by its weight: of the family's faces the bold one agrees in its style bits too.
    std::memcpy(narrow.data() + 28, "DejaVu Sans\0\0\0\0", 15);
    // The copy above writes four zeros after the 11 letters, to wipe the tail of the 15-letter
    // name that stood there.
    const int32_t boldWeight = 700;
    // The weight is the fifth 4-byte number of the record, at byte 16.
    std::memcpy(narrow.data() + 16, &boldWeight, sizeof boldWeight);
    TempRef<IVLUnknown> byWeight(Lookups()->AcquireFontInstanceForRecord(
        narrow.data(), TPX::kRecordLogFontA, 0, TPX::IID_IFontAccess, nullptr));
    ASSERT_TRUE(byWeight);
    EXPECT_EQ(FullNameOf(byWeight.Get()), "DejaVu Sans Bold");
    EXPECT_EQ(LevelOf(byWeight.Get()), TPX::kMatchExact);
    // Values that name no kind of record are refused with a status of their own, though the record
    // itself is a good one.
    for (int32_t kind : {0, 5})
        EXPECT_ERROR_STATUS(Lookups()->AcquireFontInstanceForRecord(wide.data(), kind, 0,
                                                                    TPX::IID_IFontAccess, nullptr),
                            0x8003B018);
}

// Covers the lookups that start from no name at all, from a description object, and from a value.
TEST_F(FontServiceLookupTest, TheDefaultFontAndLookupsThroughADescription) {
    TempRef<IVLUnknown> first(Lookups()->AcquireDefaultFontInstance(TPX::IID_IFontAccess, nullptr));
    ASSERT_TRUE(first);
    EXPECT_EQ(LevelOf(first.Get()), TPX::kMatchExact);
    // The test fonts have neither default document font: the first installed face serves.
    const auto& catalog = static_cast<TPX::XWinFontService*>(Service())->Catalog();
    EXPECT_EQ(FullNameOf(first.Get()), catalog.Faces()[0].fullName);
    // A source without IFontLookupInfo is a missing interface; no source is refused.
    bool missing = false;
    // Written out by hand because the class of the exception is checked here and not a status. If
    // nothing is thrown, the flag stays false and the check after the block fails.
    try {
        Lookups()->AcquireFontInstanceForLookup(first.Get(), 0, TPX::IID_IFontAccess, nullptr);
    } catch (CException* e) {
        missing = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missing);
    EXPECT_ERROR_STATUS(
        Lookups()->AcquireFontInstanceForLookup(nullptr, 0, TPX::IID_IFontAccess, nullptr),
        0x80041018);
    TempRef<CStr> name(CStr::Create("Liberation Serif"));
    // The value's type tells the service to read it as a font name.
    TValue value(name.Get(), kTypeCStr);
    TempRef<IVLUnknown> serif(Lookups()->AcquireFontInstanceForValue(
        &value, 0, nullptr, 0, TPX::IID_IFontAccess, nullptr));
    ASSERT_TRUE(serif);
    EXPECT_EQ(FullNameOf(serif.Get()), "Liberation Serif");
    // Registering a collection twice and removing it; null is refused.
    Lookups()->AddCollection(serif.Get());
    // A second registration of the same object is accepted, and one removal follows. The object
    // here is a font: these calls take any object, while a lookup refuses one that is no
    // collection.
    Lookups()->AddCollection(serif.Get());
    Lookups()->RemoveCollection(serif.Get());
    EXPECT_ERROR_STATUS(Lookups()->AddCollection(nullptr), 0x80041018);
}

TEST_F(FontServiceLookupTest, FamiliesAndFontAccessAnswerTheNewSlots) {
    TempRef<IVLUnknown> sans(ByName("Liberation Sans", 0));
    ASSERT_TRUE(sans);
    TempRef<TPX::IFontAccess> access(sans.Get(), TPX::IID_IFontAccess);
    TempRef<IVLUnknown> familyObject(access->AcquireFamily(TPX::IID_IFontFamily));
    ASSERT_TRUE(familyObject);
    auto* family = static_cast<TPX::IFontFamily*>(familyObject.Get());
    EXPECT_EQ(TextOf(family->FamilyAtom()), "Liberation Sans");
    EXPECT_EQ(family->NameAtom(), family->FamilyAtom());
    const int32_t count = family->TypeFaceCount();
    // Fatal, because the buffer and the calls below count on four faces.
    ASSERT_EQ(count, 4);
    std::vector<uint32_t> atoms(4);
    // The second argument is the room in the buffer; the method writes no more than that and
    // returns how many it wrote.
    EXPECT_EQ(family->GetTypeFaceAtoms(atoms.data(), 2), 2);
    EXPECT_EQ(family->GetTypeFaceAtoms(atoms.data(), 4), 4);
    std::vector<std::string> styles;
    for (int32_t i = 0; i < count; ++i)
        styles.push_back(TextOf(family->TypeFaceAtomAt(i)));
    // Sorted because the order of a family's typefaces is not what is being checked.
    std::sort(styles.begin(), styles.end());
    EXPECT_EQ(styles, (std::vector<std::string>{"Bold", "Bold Italic", "Italic", "Regular"}));
    // Index 4 is one past the last of the four faces. Both ends of the range are refused with the
    // same status.
    EXPECT_ERROR_STATUS(family->TypeFaceAtomAt(4), 0x800CE018);
    EXPECT_ERROR_STATUS(family->AcquireTypeFaceAt(-1, IID_IVLUnknown), 0x800CE018);
    // By style name: the face of that name, before the style bits.
    const int32_t italic = 0x2;
    // Finds the atom of "Bold" through its text, since neither its number nor its place in the
    // family is fixed.
    const uint32_t boldAtom = atoms[size_t(
        std::find_if(atoms.begin(), atoms.end(), [&](uint32_t a) { return TextOf(a) == "Bold"; }) -
        atoms.begin())];
    // The name asks for bold and the bits for italic; they disagree on purpose, so the result
    // shows which one wins.
    TempRef<IVLUnknown> byName(
        family->AcquireMatchingInstance(boldAtom, &italic, 0, TPX::IID_IFontAccess));
    EXPECT_EQ(FullNameOf(byName.Get()), "Liberation Sans Bold");
    // Atom 0 gives no style name, which leaves the bits to decide.
    TempRef<IVLUnknown> byBits(
        family->AcquireMatchingInstance(0, &italic, 0, TPX::IID_IFontAccess));
    EXPECT_EQ(FullNameOf(byBits.Get()), "Liberation Sans Italic");
    TValue asValue;
    family->AsValue(&asValue);
    EXPECT_EQ(asValue.Type(), kTypeInterface);
    EXPECT_ERROR_STATUS(family->AsValue(nullptr), 0x80041018);

    // Style bits, styled fonts, handler and description of a font access.
    TempRef<IVLUnknown> boldFace(access->AcquireStyledFont(0x1, 0, TPX::IID_IFontAccess));
    ASSERT_TRUE(boldFace);
    EXPECT_EQ(FullNameOf(boldFace.Get()), "Liberation Sans Bold");
    TempRef<IVLUnknown> same(
        access->AcquireStyledFont(0x1, TPX::kStyledFontSameTypeFace, TPX::IID_IFontAccess));
    // With this flag the font keeps its typeface although bold is asked for, so the very same
    // object comes back.
    EXPECT_EQ(same.Get(), sans.Get());
    TempRef<TPX::IFontAccess> boldAccess(boldFace.Get(), TPX::IID_IFontAccess);
    // Starts at -1, so that a 0 found afterwards is known to have been written.
    int32_t bits[2] = {-1, -1};
    EXPECT_EQ(boldAccess->GetStyleBits(bits), 0x1);
    EXPECT_EQ(bits[0], 0x1);
    EXPECT_EQ(bits[1], 0);
    // The pointer may be null; the bits are still returned.
    EXPECT_EQ(boldAccess->GetStyleBits(nullptr), 0x1);
    // The font's handler reads its face's file (the PostScript output downloads it).
    TempRef<IVLUnknown> handlerObject(access->AcquireFontHandler(TPX::IID_IFontHandler));
    ASSERT_TRUE(handlerObject);
    auto* handler = static_cast<TPX::IFontHandler*>(handlerObject.Get());
    EXPECT_GT(handler->GetGlyphCount(), 100);
    EXPECT_EQ(handler->GetUnitsPerEm(), 2048);
    EXPECT_ERROR_STATUS(access->Describe(nullptr), 0x80041018);
    EXPECT_ERROR_STATUS(access->GetIcon(nullptr), 0x80041018);
    EXPECT_FALSE(access->NeedsSymbolMapping());
    TempRef<IVLUnknown> face(access->AcquireTypeFace(TPX::IID_IFontAccess));
    // The font object is also its own typeface, so asking for the typeface leads back to it.
    EXPECT_EQ(face.Get(), sans.Get());
}

// Goes from the font to its typeface and on to the tables of its file, then compares the metrics
// computed for a size with the design values of the face.
TEST_F(FontServiceLookupTest, AFontsTypeFaceGivesItsTablesAndLineMetrics) {
    TempRef<IVLUnknown> sans(ByName("DejaVu Sans", TPX::kLookupNoSubstitute));
    ASSERT_TRUE(sans);
    TempRef<TPX::IFontAccess> access(sans.Get(), TPX::IID_IFontAccess);
    TempRef<IVLUnknown> faceObject(access->AcquireTypeFace(TPX::IID_ITypeFace));
    ASSERT_TRUE(faceObject);
    TempRef<IVLUnknown> tablesObject(static_cast<TPX::ITypeFace*>(faceObject.Get())
                                         ->AcquireTableDataAccess(TPX::IID_ITTTableDataAccess));
    ASSERT_TRUE(tablesObject);
    auto* tables = static_cast<TPX::ITTTableDataAccess*>(tablesObject.Get());
    EXPECT_EQ(tables->GetFontFormat(), TPX::TableTag("true"));
    TempRef<TPX::ITTTableData> head;
    head.Attach(tables->GetTable(TPX::TableTag("head")));
    ASSERT_TRUE(head);
    const uint8_t* h = head->GetData(nullptr);
    // The two bytes at offset 18 of the "head" table are the units per em, high byte first: 8 and
    // 0 give 8 * 256 = 2048.
    EXPECT_EQ(h[18] << 8 | h[19], 2048);

    // DejaVu Sans: 2048 units, Windows ascent 1901 and descent 483, no line gap, "M" 1767 and
    // "0" 1303 units wide.
    TPX::TFontLineMetrics m;
    access->GetMetrics(20, 0, &m);
    // Pixels per design unit at size 20, about 0.00977. The ascent is then 1901 * px, about 18.56,
    // the descent about 4.72, and the line height about 23.28.
    const double px = 20.0 / 2048;
    EXPECT_NEAR(m.ascent / 65536.0, 1901 * px, 1e-3);
    EXPECT_NEAR(m.descent / 65536.0, 483 * px, 1e-3);
    EXPECT_NEAR(m.lineHeight / 65536.0, (1901 + 483) * px, 1e-3);
    EXPECT_EQ(m.lineDescent, m.descent);
    // One design unit at this size is exactly 640 in Fixed (20 * 65536 / 2048), so the widths can
    // be compared for equality: 1767 * 640 = 1130880, and 1303 * 640 = 833920.
    EXPECT_EQ(m.emWidth, Fixed(std::lround(1767 * px * 65536)));
    EXPECT_EQ(m.figureWidth, Fixed(std::lround(1303 * px * 65536)));
    EXPECT_ERROR_STATUS(access->GetMetrics(20, 0, nullptr), 0x80041018);

    // A Type 1 face has no sfnt tables.
    const auto& catalog = static_cast<TPX::XWinFontService*>(Service())->Catalog();
    // Looks for the first Type 1 face, checks it and stops. Where the fonts include none, the loop
    // ends without checking anything.
    for (const HostFonts::TFaceRecord& face : catalog.Faces()) {
        if (!face.file.ends_with(".t1")) continue;
        TempRef<IVLUnknown> type1(ByName(face.fullName.c_str(), TPX::kLookupNoSubstitute));
        ASSERT_TRUE(type1) << face.fullName;
        TempRef<TPX::ITypeFace> typeFace(type1.Get(), TPX::IID_ITypeFace);
        // Null and no exception: a caller that wants tables must be ready for a typeface without
        // them.
        EXPECT_EQ(typeFace->AcquireTableDataAccess(TPX::IID_ITTTableDataAccess), nullptr);
        break;
    }
}

} // namespace
