// The state an import holds while it builds a document comes back on every way out: the import
// flag and the preference 0x15E502A as they were, whether the build ends, fails or is cancelled.
#include "extensions/legacyio/vl3_import_state.h"

#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// An application whose preferences are a small table; a store can be refused.
class TPreferenceApplication : public CApplication {
public:
    // A property missing from the table fails and leaves the caller's value untouched, which is
    // how a test plays an application without the preference.
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        const auto found = values.find(property);
        if (found == values.end()) return kStatusNoPreferences;
        into->Set(kTypeBoolean, found->second ? 1 : 0);
        return 0;
    }
    // The attempt is counted before it can be refused, so stores also includes refused calls.
    int32_t SetPropertyPreference(uint32_t property, const TValue* value) override {
        ++stores;
        if (refuseStores) return kStatusNoPreferences;
        values[property] = value->GetBoolean();
        return 0;
    }
    // Keeps "never stored" apart from "stored as false", and looks up with find because operator[]
    // would insert the entry being asked about.
    std::optional<bool> Value(uint32_t property) const {
        const auto found = values.find(property);
        return found == values.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    std::map<uint32_t, bool> values;
    bool refuseStores = false;
    int stores = 0;
};

class VL3ImportStateTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        savedFlag = gImportInProg;
        // The import flag is global, so each test starts from false and TearDown puts back the
        // value found here.
        gImportInProg = false;
        app = new TPreferenceApplication;
    }
    void TearDown() override {
        // Gives up the reference taken in SetUp before the base fixture is torn down.
        app->Release();
        gImportInProg = savedFlag;
        KernelTest::TearDown();
    }
    TPreferenceApplication* app = nullptr;
    bool savedFlag = false;
};

enum class TWayOut { kEnd, kFailure, kCancel };

TEST_F(VL3ImportStateTest, ThePreferenceAndTheImportFlagComeBackOnEveryWayOut) {
    for (const bool before : {false, true}) {
        for (const TWayOut way : {TWayOut::kEnd, TWayOut::kFailure, TWayOut::kCancel}) {
            app->values[kPrefVL3ImportBuilding] = before;
            bool seenInside = false;
            try {
                // Declared inside the try block so that unwinding destroys it before the handler
                // runs; the checks after the block therefore see the restored state on all three
                // ways out.
                TVL3ImportStateHold hold;
                EXPECT_TRUE(gImportInProg);
                hold.TakePreference(app);
                // Holds even when the preference was already true: it reports that a store was
                // made, not that the value differs.
                EXPECT_TRUE(hold.PreferenceChanged());
                // Only recorded here and checked after the block, since two of the three ways out
                // leave by throwing.
                seenInside = app->Value(kPrefVL3ImportBuilding).value_or(false);
                if (way == TWayOut::kFailure) ThrowError(static_cast<int32_t>(0x81A45008));
                if (way == TWayOut::kCancel) Cancel();
            } catch (CException* e) {
                e->Release();
            }
            EXPECT_TRUE(seenInside) << "the preference is true while the document is built";
            EXPECT_EQ(app->Value(kPrefVL3ImportBuilding), before)
                << "before " << before << ", way out " << int(way);
            EXPECT_FALSE(gImportInProg);
        }
    }
}

TEST_F(VL3ImportStateTest, AnApplicationWithoutThePreferenceIsLeftAlone) {
    {
        TVL3ImportStateHold hold;
        hold.TakePreference(app);
        EXPECT_FALSE(hold.PreferenceChanged());
        hold.TakePreference(nullptr);
        EXPECT_FALSE(hold.PreferenceChanged());
    }
    // Zero stores covers the destructor too: with nothing taken, nothing is written back.
    EXPECT_EQ(app->stores, 0);
    EXPECT_FALSE(app->Value(kPrefVL3ImportBuilding).has_value());
    EXPECT_FALSE(gImportInProg);
}

TEST_F(VL3ImportStateTest, RestoringEarlyIsDoneOnceAndAnOuterImportKeepsItsFlag) {
    app->values[kPrefVL3ImportBuilding] = false;
    gImportInProg = true; // an import already under way
    {
        TVL3ImportStateHold hold;
        hold.TakePreference(app);
        // Puts back false. The test then stores true, so a second restore by the destructor would
        // show up as false after the block.
        hold.Restore();
        EXPECT_EQ(app->Value(kPrefVL3ImportBuilding), false);
        app->values[kPrefVL3ImportBuilding] = true; // changed by someone after the import
    }
    EXPECT_EQ(app->Value(kPrefVL3ImportBuilding), true)
        << "the end of the hold restores nothing twice";
    // The hold found the flag already true, so it must leave it true; clearing it would end the
    // outer import's state early.
    EXPECT_TRUE(gImportInProg);
    gImportInProg = false;
}

TEST_F(VL3ImportStateTest, ARefusedStoreChangesNothing) {
    app->values[kPrefVL3ImportBuilding] = false;
    app->refuseStores = true;
    {
        TVL3ImportStateHold hold;
        hold.TakePreference(app);
        EXPECT_FALSE(hold.PreferenceChanged());
    }
    // The single attempt is the refused one in TakePreference. A hold that tried to restore after
    // that failure would bring the count to 2.
    EXPECT_EQ(app->stores, 1);
    EXPECT_EQ(app->Value(kPrefVL3ImportBuilding), false);
}

} // namespace
