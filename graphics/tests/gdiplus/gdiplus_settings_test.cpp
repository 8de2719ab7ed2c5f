/*
 * Checks the settings that decide text quality and shape smoothing, first as an object installed
 * by hand and then through the start-up action that creates it. The installed settings are a
 * global that new focuses consult, so each test has to leave it empty for the next. The start-up
 * tests walk an action through its stages against an application with preferences in memory: the
 * graphics layer first, then the settings, and the reverse on shut-down.
 */
#include "graphics/gdiplus/gdiplus_settings.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/value.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/tests/status_of.h"
#include "runtime/application/application.h"

#include <gtest/gtest.h>

#include <map>

using namespace Sorvex::Win;

namespace {

// Installs a fresh settings object for one test and takes it away again.
struct TInstalledSettings {
    XGDIPlusSingleton* settings = new XGDIPlusSingleton();
    TInstalledSettings() { SetGDIPlusSettings(settings); }
    // The global is cleared before the reference goes, so it does not point at a released object
    // in between.
    ~TInstalledSettings() {
        SetGDIPlusSettings(nullptr);
        settings->Release();
    }
};

// The smoothing mode a new focus turns anti-aliasing on with.
int32_t NewFocusSmoothing() {
    // Builds a small throwaway focus because the preference shows only in the mode its graphics
    // ends up with. The mode is read before RestoreState, which undoes what SetAntialiasing
    // changed.
    HostGraphics::TGraphicsStatus status{};
    std::shared_ptr<HostGraphics::TBitmap> bitmap =
        HostGraphics::TBitmap::Create(4, 4, HostGraphics::kPixelFormat32bppARGB, &status);
    auto* focus = new XGDIPlusFocus(HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
    focus->SetAntialiasing(true);
    int32_t mode = focus->Graphics().native->SmoothingMode();
    focus->RestoreState();
    focus->Release();
    return mode;
}

int16_t Int16Property(XGDIPlusSingleton* s, uint32_t tag) {
    TValue v;
    EXPECT_EQ(s->GetProperty(tag, &v, nullptr, false), 0);
    return v.GetInt16();
}

} // namespace

TEST(GDIPlusSettings, DefaultsWithoutSettings) {
    // The defaults hold only while nothing is installed, so settings left over from another test
    // stop this one here.
    ASSERT_EQ(GDIPlusSettings(), nullptr);
    EXPECT_EQ(SmoothingPreference(), 4);
    EXPECT_EQ(TextRenderingPreference(), 4);
    EXPECT_EQ(NewFocusSmoothing(), 4);
}

TEST(GDIPlusSettings, TextQualityTakesOneFourFiveOnly) {
    TInstalledSettings installed;
    XGDIPlusSingleton* s = installed.settings;
    // The order matters: 4 is the starting value and setting it first would report no change.
    // Ending on 4 also gives the value expected after the refusals below.
    for (int16_t q : {1, 5, 4}) {
        TValue v(kTypeInt16, static_cast<uintptr_t>(q));
        EXPECT_EQ(s->SetProperty(kPropTextRenderingQuality, &v, nullptr), kStatusPropertyChanged);
        EXPECT_EQ(Int16Property(s, kPropTextRenderingQuality), q);
    }
    for (int16_t q : {2, 0, -1, 6}) {
        // Going through uint16_t keeps -1 as 0xFFFF instead of spreading its sign over the whole
        // word.
        TValue v(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(q)));
        EXPECT_EQ(StatusOf([&] { s->SetProperty(kPropTextRenderingQuality, &v, nullptr); }),
                  kStatusBadTextQuality)
            << q;
    }
    EXPECT_EQ(Int16Property(s, kPropTextRenderingQuality), 4);
    TValue same(kTypeInt16, 4);
    EXPECT_EQ(s->SetProperty(kPropTextRenderingQuality, &same, nullptr), 0);
}

// The second identical call returns 0, since nothing changes. The new focus is told to turn
// anti-aliasing on, yet its mode stays at none because the setting wins.
TEST(GDIPlusSettings, SmoothingOffReachesNewFocuses) {
    TInstalledSettings installed;
    TValue off(kTypeBoolean, 0);
    EXPECT_EQ(installed.settings->SetProperty(kPropShapeSmoothing, &off, nullptr),
              kStatusPropertyChanged);
    EXPECT_EQ(installed.settings->SetProperty(kPropShapeSmoothing, &off, nullptr), 0);
    TValue v;
    EXPECT_EQ(installed.settings->GetProperty(kPropShapeSmoothing, &v, nullptr, false), 0);
    EXPECT_FALSE(v.GetBoolean());
    EXPECT_EQ(NewFocusSmoothing(), HostGraphics::kSmoothingNone);
}

TEST(GDIPlusSettings, OtherTagsRefused) {
    TInstalledSettings installed;
    TValue v(kTypeInt16, 1);
    EXPECT_EQ(installed.settings->GetProperty(0x123, &v, nullptr, false), kStatusPropertyRefused);
    EXPECT_EQ(installed.settings->SetProperty(0x123, &v, nullptr), kStatusPropertyRefused);
    // The property interface is the settings object itself, handed out with a reference the caller
    // must release.
    IVLUnknown* p = installed.settings->AcquireInterface(IID_IVLProperty);
    ASSERT_EQ(p, static_cast<IVLUnknown*>(installed.settings));
    p->Release();
}

namespace {

// An application with preferences in memory: a dictionary to show that they exist, and the
// stored values by tag.
class TPreferencesApplication : public CApplication {
public:
    ~TPreferencesApplication() override {
        if (dict) dict->Release();
    }
    // Ignores the argument and creates nothing: the answer is null until MakePreferences has run,
    // which lets a test hold the settings back.
    CObjectDict* PreferencesDict(bool) override { return dict; }
    int32_t GetPropertyPreference(uint32_t tag, TValue* into) override {
        auto at = stored.find(tag);
        // A tag that was not stored gives a failure status and leaves the value untouched, so the
        // caller falls back on its default.
        if (at == stored.end()) return kStatusNoPreferences;
        into->Set(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(at->second)));
        return 0;
    }
    int32_t SetPropertyPreference(uint32_t tag, const TValue* value) override {
        stored[tag] = value->GetInt16();
        return 0;
    }
    void MakePreferences() { dict = new CObjectDict; }

    CObjectDict* dict = nullptr;
    std::map<uint32_t, int16_t> stored;
};

// A start-up action of its own, off the program's lists.
struct TAction : XGDIPlusSingleton::TMyStartupAction {
    TAction() { RemoveFromList(); }
};

} // namespace

// DoStartup returns true for a call that got a stage done and false while it must wait, so it is
// called again after each change in the application. DoShutdown follows the same pattern in
// reverse.
TEST(GDIPlusStartup, TheLayerStartsFirstAndTheSettingsWaitForPreferences) {
    TAction action;
    EXPECT_TRUE(action.DoStartup()); // the layer starts without an application
    EXPECT_NE(action.Token(), 0u);
    EXPECT_FALSE(action.DoStartup());
    auto* app = new TPreferencesApplication;
    EXPECT_FALSE(action.DoStartup()); // no preferences yet
    EXPECT_EQ(action.Settings(), nullptr);
    EXPECT_EQ(GDIPlusSettings(), nullptr);

    app->MakePreferences();
    app->stored[kPropTextRenderingQuality] = 5;
    app->stored[kPropShapeSmoothing] = 2; // below 4: no smoothing
    EXPECT_TRUE(action.DoStartup());
    XGDIPlusSingleton* settings = action.Settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(GDIPlusSettings(), settings);
    EXPECT_TRUE(action.IsLinked()); // now on the shut-down list
    EXPECT_EQ(settings->TextRenderingQuality(), 5);
    EXPECT_EQ(SmoothingPreference(), HostGraphics::kSmoothingNone);
    for (uint32_t tag : {kPropTextRenderingQuality, kPropTextRenderingChoices, kPropShapeSmoothing})
        EXPECT_EQ(app->PropertyProvider(tag), settings) << std::hex << tag;

    // A new value is stored as the application's preference.
    TValue four(kTypeInt16, 4);
    // Goes through the provider the application has on record, not the settings pointer, to show
    // that the registration works from end to end.
    EXPECT_EQ(app->PropertyProvider(kPropTextRenderingQuality)
                  ->SetProperty(kPropTextRenderingQuality, &four, nullptr),
              kStatusPropertyChanged);
    EXPECT_EQ(app->stored[kPropTextRenderingQuality], 4);

    // Shut-down lets the settings go at once and the layer only after the application.
    EXPECT_TRUE(action.DoShutdown(false));
    EXPECT_EQ(action.Settings(), nullptr);
    EXPECT_EQ(GDIPlusSettings(), nullptr);
    EXPECT_EQ(app->PropertyProvider(kPropTextRenderingQuality), nullptr);
    EXPECT_NE(action.Token(), 0u);
    // The application still exists, so the layer must stay up and the call reports that it is not
    // finished. Once the application is released, the same call succeeds and clears the token.
    EXPECT_FALSE(action.DoShutdown(true));
    app->Release();
    EXPECT_TRUE(action.DoShutdown(true));
    EXPECT_EQ(action.Token(), 0u);
    EXPECT_FALSE(action.IsLinked());
}

// A stored 3 is not among the accepted 1, 4 and 5, so text quality falls back to 4. No smoothing
// value is stored at all, and that gives 4 too.
TEST(GDIPlusStartup, UnreadableStoredQualityGivesTheDefault) {
    auto* app = new TPreferencesApplication;
    app->MakePreferences();
    app->stored[kPropTextRenderingQuality] = 3;
    TAction action;
    // With the application and its preferences already there, one call starts the layer and
    // creates the settings as well.
    EXPECT_TRUE(action.DoStartup());
    EXPECT_EQ(action.Settings()->TextRenderingQuality(), 4);
    EXPECT_EQ(action.Settings()->SmoothingMode(), 4);
    action.DoShutdown(false);
    app->Release();
}
