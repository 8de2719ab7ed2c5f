/*
 * Checks how the start-up action binds its services, fills the table of user-interface text styles
 * from the font service and strips the fonts from those styles at shutdown. DoStartup is called
 * repeatedly: true reports progress, false that nothing new could be done yet. Fake services and
 * fonts record the calls made to them, so the tests can check requests and reference counts as
 * well as results. The service registry, the style table and the loom are program-wide, so the
 * fixture requires an empty table and no loom at the start and cleans up after each test. The last
 * two tests need none of this and build the style data directly on a fake font.
 */
#include "graphics/typography/tpx_service_startup.h"

#include "core/kernel/interface_impl.h"
#include "core/services/service_registry.h"
#include "graphics/tests/status_of.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/style.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A user-interface font that tells its size and style bits and counts the document fonts asked
// of it.
class TFakeUIFont final
    : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontAccess, TPX::IFontInstance,
                                                  TPX::ICommonUIFontInstance>> {
public:
    TFakeUIFont(double s, int32_t bits) : size(s), styleBits(bits) {}

    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return 0; }
    uint32_t FullNameAtom() override { return 0; }
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t, int32_t) override { return 0; }

    int32_t MatchLevel() override { return 0; }
    int32_t GetSyntheticStyles() override { return 0; }
    IVLUnknown* AcquireCollection(const TGUID&) override { return nullptr; }
    void SetTypeFace(IVLUnknown*, int32_t) override {}
    IVLUnknown* AcquireCopyInCollection(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireInstanceForCharacter(const char16_t*, int32_t, const TGUID&,
                                            int16_t*) override {
        return nullptr;
    }
    int32_t GetGeneration() override { return 0; }
    int32_t SetUsed(bool) override { return 0; }
    bool IsUsed() override { return true; }

    double GetSize() override { return size; }
    int32_t GetStyleBits() override { return styleBits; }
    // The qualified name runs the interface's own body; an unqualified call would come back here
    // without end.
    int32_t GetStyleBits(int32_t out[2]) override { return TPX::IFontAccess::GetStyleBits(out); }
    // Hands out this same object as the document font, so a test can recognise it by address and
    // see the reference in Count().
    IVLUnknown* AcquireDocumentInstance(const TGUID& iid) override {
        ++documentAsks;
        return AcquireInterface(iid);
    }

    int32_t Count() const { return refCount; }

    double size;
    int32_t styleBits;
    int documentAsks = 0;
};

// The font implements several interfaces, so the way to IVLUnknown is fixed here once. Pointers
// compared with Font() must come by the same way to be equal.
IVLUnknown* Unknown(TFakeUIFont* font) {
    return static_cast<TPX::IFontAccess*>(font);
}

// A font service whose kind k has the size k + 0.25 pixels and, for odd kinds, bold; one kind
// may have no font.
class TFakeFontService final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontService>> {
public:
    void StartUp() override { ++starts; }
    IVLUnknown* CreateFontInstanceCollection(const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireDefaultCollection(const TGUID&) override { return nullptr; }
    double DefaultTextSize() override { return 10.0; }
    IVLUnknown* AcquireUIFontInstance(int32_t kind, const TGUID& iid) override {
        // Noted before the check below, so a kind without a font still appears among the requests.
        asked.push_back(kind);
        if (kind == kindWithoutFont) return nullptr;
        // Kind 3 gives size 3.25 with bits 1, kind 4 gives 4.25 with bits 0. The local reference
        // ends on return, and the caller keeps the one from AcquireInterface.
        TempRef<TFakeUIFont> font(new TFakeUIFont(kind + 0.25, kind % 2));
        return font->AcquireInterface(iid);
    }

    int starts = 0;
    // 0 lies outside the kinds 1 to 24 that the start-up asks for, so by default each of them has
    // a font.
    int32_t kindWithoutFont = 0;
    std::vector<int32_t> asked;
};

// A service that only exists, as the typography service does for the start-up.
class TPlainService final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {};

// The fake font's size as a 16.16 value, rounded to nearest: kind 3 gives 3.25 x 65536 = 212992.
// The added half rounds correctly only for sizes that are not negative, which holds for these
// kinds.
Fixed ExpectedSize(int32_t kind) {
    return static_cast<Fixed>((kind + 0.25) * 65536.0 + 0.5);
}

// The list is circular and its head is no action, so the walk ends on returning to the head. The
// null test covers a head that has not been linked yet.
bool InRing(Sorvex::TStartupAction* action, TDoubleLinked& head) {
    for (TDoubleLinked* p = head.next; p && p != &head; p = p->next)
        if (Sorvex::TStartupAction::Of(p) == action) return true;
    return false;
}

// Services registered in the program's registry, the user-interface styles emptied and a loom
// made on request; all put back afterwards.
class TPXServiceStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(gUITextStyleHandle, nullptr);
        // A style left behind by another test would pass for one filled here, so the table must be
        // empty first.
        for (int32_t i = 1; i <= kUITextStyleCount; ++i)
            ASSERT_EQ(gUITextStyleHandle(i)->Record(), nullptr) << "style " << i;
        ASSERT_EQ(gLoom, nullptr);
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TFakeFontService);
        typography.Attach(new TPlainService);
    }
    // Runs for each test, whatever it registered: the font service is also unregistered after the
    // test that never registered it.
    void TearDown() override {
        for (int32_t i = 1; i <= kUITextStyleCount; ++i)
            gUITextStyleHandle(i)->Dispose();
        if (loom) loom->Release();
        registry->UnregisterService(TPX::kTPXServiceId, typography.Get());
        registry->UnregisterService(TPX::kFontServiceId, fonts.Get());
    }

    void RegisterServices() {
        registry->RegisterService(TPX::kTPXServiceId, typography.Get());
        registry->RegisterService(TPX::kFontServiceId, fonts.Get());
    }
    // Call this before DoStartup when the styles are to be filled; without a loom the action only
    // binds its services.
    void MakeLoom() {
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release(); // the loom keeps its own
    }

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TFakeFontService> fonts;
    TempRef<TPlainService> typography;
    // Stays null unless MakeLoom ran; the fixture owns the reference and TearDown releases it.
    CLoom* loom = nullptr;
};

TEST_F(TPXServiceStartupTest, WaitsForTheTypographyServiceAndTheLoom) {
    registry->RegisterService(TPX::kFontServiceId, fonts.Get());
    TTPXServiceStartupAction action;
    EXPECT_FALSE(action.DoStartup()); // no typography service yet
    EXPECT_EQ(action.TypographyService(), nullptr);

    registry->RegisterService(TPX::kTPXServiceId, typography.Get());
    EXPECT_TRUE(action.DoStartup()); // binds the services: progress, though no loom yet
    EXPECT_EQ(action.TypographyService(), static_cast<IVLUnknown*>(typography.Get()));
    EXPECT_NE(action.KeyNames(), nullptr);
    EXPECT_FALSE(action.DoStartup()); // nothing new until the loom is there
    // The font service was registered from the beginning, yet starting it waits for the loom as
    // well.
    EXPECT_EQ(fonts->starts, 0);
    EXPECT_EQ(gUITextStyle(3), nullptr);
    EXPECT_TRUE(InRing(&action, Sorvex::TStartupAction::StartupList()));

    EXPECT_TRUE(action.DoShutdown(true)); // let go of the services
}

TEST_F(TPXServiceStartupTest, WithoutTheFontServiceNothingIsFilled) {
    registry->RegisterService(TPX::kTPXServiceId, typography.Get());
    MakeLoom();
    TTPXServiceStartupAction action;
    // Binding the typography service counts as progress once. The missing font service is no
    // error: the second call finds nothing to do and the table stays empty.
    EXPECT_TRUE(action.DoStartup());
    EXPECT_FALSE(action.DoStartup());
    for (int32_t i = 1; i <= kUITextStyleCount; ++i)
        EXPECT_EQ(gUITextStyle(i), nullptr) << i;
    EXPECT_TRUE(action.DoShutdown(true));
}

TEST_F(TPXServiceStartupTest, FillsTheTwentyFourStylesFromTheFontService) {
    RegisterServices();
    MakeLoom();
    fonts->kindWithoutFont = 20;
    RStyle earlier; // a record that was there is replaced
    earlier.Init();
    *gUITextStyleHandle(5) = earlier.Record();

    TTPXServiceStartupAction action;
    // With both services and the loom present, a single call binds, starts the font service and
    // fills the table, then the action moves from the start-up list to the shutdown list.
    EXPECT_TRUE(action.DoStartup());
    EXPECT_EQ(fonts->starts, 1);
    std::vector<int32_t> kinds;
    for (int32_t i = 1; i <= 24; ++i)
        kinds.push_back(i);
    // One request per kind, in ascending order, including kind 20, which gets no font.
    EXPECT_EQ(fonts->asked, kinds);
    EXPECT_TRUE(InRing(&action, Sorvex::TStartupAction::ShutdownList()));
    EXPECT_FALSE(InRing(&action, Sorvex::TStartupAction::StartupList()));
    // Before the start-up both this variable and entry 5 held the record; only the variable is
    // left.
    EXPECT_EQ(earlier.UseCount(), 1); // the table let go of it

    for (int32_t i = 1; i <= kUITextStyleCount; ++i) {
        SCOPED_TRACE(i);
        RStyle style(gUITextStyle(i));
        // A kind without a font leaves its entry null; no other style takes its place.
        if (i == fonts->kindWithoutFont) {
            EXPECT_EQ(style.Record(), nullptr);
            continue;
        }
        ASSERT_NE(style.Record(), nullptr);
        EXPECT_EQ(style.Record(), gUITextStyleHandle(i)->Record());
        auto* data = dynamic_cast<Sorvex::TTextStyleDataUIStyle*>(style.Record()->textStyleData);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(style.GetSize(), ExpectedSize(i));
        EXPECT_EQ(style.GetStdStyles(), static_cast<uint32_t>(i % 2));
        EXPECT_NE(data->Font(), nullptr);
        // The hooks may not be installed in this program, so the metric is checked only when they
        // are.
        if (gCharStyleOps) {
            EXPECT_TRUE(style.IsResolutionDependentMetricAllowed());
        }
    }
    // Indices outside 1..24 answer style 3, 0 answers nothing.
    EXPECT_EQ(gUITextStyle(25), gUITextStyle(3));
    EXPECT_EQ(gUITextStyle(-1), gUITextStyle(3));
    EXPECT_EQ(gUITextStyle(0), nullptr);

    EXPECT_TRUE(action.DoShutdown(true)); // no application object: done at once
    EXPECT_EQ(action.TypographyService(), nullptr);
    EXPECT_FALSE(InRing(&action, Sorvex::TStartupAction::ShutdownList()));
    // The records stay in the table after shutdown and only their fonts are gone. The unchecked
    // cast relies on the loop above, which proved the type of entry 3.
    auto* data =
        static_cast<Sorvex::TTextStyleDataUIStyle*>(gUITextStyleHandle(3)->Record()->textStyleData);
    EXPECT_EQ(data->UIFont(), nullptr); // every text style dropped its fonts
    EXPECT_EQ(data->Font(), nullptr);
    EXPECT_EQ(data->GetSize(), 0);
}

TEST(UIStyleTextDataTest, TakesItsFontFromTheUserInterfaceFont) {
    TGUID missing{};
    EXPECT_EQ(StatusOf([] { Sorvex::TTextStyleDataUIStyle data(nullptr); }), kStatusMissing);
    TempRef<TPlainService> plain(new TPlainService);
    // The plain service lacks the user-interface font interface, so the constructor throws and
    // names that interface, while a null font above gives an error status instead.
    EXPECT_EQ(StatusOf([&] { Sorvex::TTextStyleDataUIStyle data(plain.Get()); }, &missing), -2);
    EXPECT_EQ(missing, TPX::IID_ICommonUIFontInstance);

    TempRef<TFakeUIFont> font(new TFakeUIFont(7.2, 1));
    {
        Sorvex::TTextStyleDataUIStyle data(Unknown(font.Get()));
        // One reference is the test's own, the other two belong to the style data.
        EXPECT_EQ(font->Count(), 3);       // the user-interface font and the font
        EXPECT_EQ(data.GetSize(), 471859); // 7.2 x 65536 = 471859.2, rounded
        EXPECT_EQ(data.GetStdStyles(), 1u);
        // Size and style bits come from the font, so the setters answer false and change nothing.
        EXPECT_FALSE(data.SetSize(9 * kFixedOne));
        EXPECT_FALSE(data.SetStdStyles(2));
        EXPECT_EQ(data.GetSize(), 471859);
        EXPECT_EQ(data.GetStdStyles(), 1u);

        // A copy is a normal style of the document font, size and bits.
        std::unique_ptr<Sorvex::TTextStyleData> copy(data.Clone());
        auto* normal = dynamic_cast<Sorvex::TTextStyleDataNormal*>(copy.get());
        ASSERT_NE(normal, nullptr);
        // Cloning asks the user-interface font for its document font exactly once.
        EXPECT_EQ(font->documentAsks, 1);
        EXPECT_EQ(normal->GetSize(), 471859);
        EXPECT_EQ(normal->GetStdStyles(), 1u);
        EXPECT_EQ(normal->Font(), Unknown(font.Get()));
        EXPECT_TRUE(normal->MustRederive());
        EXPECT_TRUE(normal->SetSize(9 * kFixedOne)); // and it can be changed

        // Another font replaces both references, or nothing when it is not a user-interface
        // font.
        TempRef<TFakeUIFont> other(new TFakeUIFont(11, 0));
        EXPECT_EQ(StatusOf([&] { data.SetFontInstance(plain.Get()); }), -2);
        // The old size shows that a refused font leaves the previous one in place, so the new font
        // must be accepted before the old references are dropped.
        EXPECT_EQ(data.GetSize(), 471859);
        data.SetFontInstance(Unknown(other.Get()));
        EXPECT_EQ(data.GetSize(), 11 * kFixedOne);
        EXPECT_EQ(other->Count(), 3);

        data.ReleaseFonts();
        // Both references go, from 3 to 1, and without a font size and bits read as 0.
        EXPECT_EQ(other->Count(), 1);
        EXPECT_EQ(data.GetSize(), 0);
        EXPECT_EQ(data.GetStdStyles(), 0u);
    }
    // The style data dropped this font when it took the other one; the copy held on to it until
    // the block ended.
    EXPECT_EQ(font->Count(), 1); // the copy and the style let go
}

// 1e12 x 65536 is far beyond 32 bits and is held at the largest Fixed value, while -3 becomes 0
// rather than a negative size.
TEST(UIStyleTextDataTest, SizesBeyondTheFixedRangeAreHeld) {
    TempRef<TFakeUIFont> huge(new TFakeUIFont(1e12, 0));
    Sorvex::TTextStyleDataUIStyle big(Unknown(huge.Get()));
    EXPECT_EQ(big.GetSize(), 0x7FFFFFFF);
    TempRef<TFakeUIFont> negative(new TFakeUIFont(-3, 0));
    Sorvex::TTextStyleDataUIStyle none(Unknown(negative.Get()));
    EXPECT_EQ(none.GetSize(), 0);
}

} // namespace
