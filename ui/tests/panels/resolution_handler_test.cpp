// The screen-resolution settings of a panel: made only for a control, starting from the screen
// and from the resolution the program was given, choosing the system's, 72, 96 or a custom
// pair that is remembered, and handing every change to the panel's target.
#include "ui/panels/resolution_handler.h"

#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "host/window/screens.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/dispatch/queue.h"
#include "ui/views/controls/controls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixed keeps 16 bits of fraction, so 120 becomes 120 × 65536 = 7864320. The tests use it for
// sizes in points as well as for resolutions.
constexpr Fixed Dpi(int32_t dpi) {
    return static_cast<Fixed>(dpi) << 16;
}

// A program with its preferences in a folder of the test's own, one screen of 1600 × 900 at
// 120 dpi, and its posts left queued.
class ResolutionHandlerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig = old != nullptr;
        // The text is copied before setenv runs, since changing the environment may invalidate the
        // pointer from getenv. hadConfig keeps a variable that was unset apart from one that was
        // set but empty.
        if (old) savedConfig = old;
        // This has to stand before LoadPreferences, so that the program takes its preferences from
        // the temporary folder and not from those of the person running the test.
        setenv("XDG_CONFIG_HOME", (temp.path + "/config").c_str(), 1);
        THostScreen screen;
        screen.bounds = {0, 0, 1600, 900};
        screen.work = screen.bounds;
        screen.dpi = 120;
        // The screen list is global. It is set before a handler is made, because the handler
        // starts from the screen's resolution, and TearDown empties it again.
        SetHostScreens({screen});
        app = new CApplication;
        app->MakeDispatchers();
        app->LoadPreferences();
        control = new CControl;
    }
    void TearDown() override {
        // A test may end without a handler, hence the check. The handler goes before the control
        // it was bound to and the program it posts to.
        if (handler) handler->Release();
        control->Release();
        app->Release();
        SetHostScreens({});
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        KernelTest::TearDown();
    }
    // Builds the handler the way a dialog does, from a message with the class tag and the control
    // as its parameter. It answers null when the object is refused; otherwise the caller owns the
    // result, and storing it in handler leaves the release to TearDown.
    CResolutionHandler* Make(CObject* boundTo) {
        TMessage make(kCResolutionHandlerClassTag, nullptr);
        TValue bound(kTypeObjectPtr, reinterpret_cast<uintptr_t>(boundTo));
        make.SetElement(kParamResolutionControl, &bound, true);
        return static_cast<CResolutionHandler*>(gConstructorList->Construct(&make));
    }
    // The settings posted so far: the property each names and its value.
    std::vector<std::pair<uint32_t, Fixed>> Posted() {
        // Walks the main queue without dispatching it and keeps the set-data messages addressed to
        // the program. The flush at the end drops everything queued, so each call reports what was
        // posted since the one before.
        std::vector<std::pair<uint32_t, Fixed>> posted;
        CMsgQueue* queue = app->MsgDispatcher()->MainQueue();
        for (const TMsgQueueElement* e = queue->First(); e;
             e = reinterpret_cast<const TMsgQueueElement*>(e->link.next)) {
            if (e->message->MessageTag() != kMsgSetData || e->receiver != app) continue;
            TValue* property = e->message->LookupParameter(kElemDirectObject);
            TValue* value = e->message->LookupParameter(kElemSetDataValue);
            // A missing property is noted as 0 and a missing value as -1, so an incomplete post
            // shows up as a failed comparison. Both lookups hand over references, which are
            // released below.
            posted.emplace_back(property && TToken::IsToken(property)
                                    ? static_cast<TToken*>(property)->Property()
                                    : 0,
                                value ? value->GetFixed() : -1);
            if (property) property->Release();
            if (value) value->Release();
        }
        app->MsgDispatcher()->FlushQueue();
        return posted;
    }
    int32_t Set(uint32_t tag, const TValue& value) {
        return handler->SetProperty(tag, &value, nullptr);
    }
    TValue Get(uint32_t tag) {
        TValue out;
        EXPECT_EQ(handler->GetProperty(tag, &out, nullptr, false), 0);
        return out;
    }

    TestChild::TTempFolder temp;
    std::string savedConfig;
    bool hadConfig = false;
    CApplication* app = nullptr;
    CControl* control = nullptr;
    CResolutionHandler* handler = nullptr;
};

TEST_F(ResolutionHandlerTest, OnlyAControlGetsOne) {
    // A plain object is refused with null; the test still owns the object and releases it.
    auto* plain = new CObject;
    EXPECT_EQ(Make(plain), nullptr);
    plain->Release();
    handler = Make(control);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->IsA(kCResolutionHandlerClassTag));
}

TEST_F(ResolutionHandlerTest, TheScreenStandsUntilTheUserChooses) {
    handler = Make(control);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(Get(kPropResolutionH).GetFixed(), Dpi(120));
    EXPECT_EQ(Get(kPropResolutionV).GetFixed(), Dpi(120));
    EXPECT_EQ(Get(kPropResolutionChoice).payload, kResolutionSystem);
    // 1600 pixels at 120 dpi are 960 points.
    EXPECT_EQ(Get(kPropScreenWidthPoints).GetFixed(), Dpi(960));
    // 900 pixels at 120 dpi: 900 × 72 / 120 = 540 points.
    EXPECT_EQ(Get(kPropScreenHeightPoints).GetFixed(), Dpi(540));
    EXPECT_EQ(Get(kPropResolutionCommand).GetInt32(), 0);
    // Making the handler and reading its properties must not post a setting.
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ResolutionHandlerTest, AResolutionTheProgramWasGivenCountsAsTheUsers) {
    const TValue given(kTypeFixed, static_cast<uint32_t>(Dpi(144)));
    // Only the horizontal resolution is given, and before the handler is made. The vertical one
    // therefore still comes from the screen, and 144 by 120 fits none of the fixed choices, which
    // makes the choice custom.
    ASSERT_GE(app->SetPropertyPreference(kPrefScreenResolutionH, &given), 0);
    handler = Make(control);
    EXPECT_EQ(Get(kPropResolutionH).GetFixed(), Dpi(144));
    EXPECT_EQ(Get(kPropResolutionV).GetFixed(), Dpi(120));
    EXPECT_TRUE(handler->SetByUser());
    EXPECT_EQ(Get(kPropResolutionChoice).payload, kResolutionCustom);
}

TEST_F(ResolutionHandlerTest, ChoicesGoToTheTargetAndACustomPairIsRemembered) {
    handler = Make(control);
    using TPosts = std::vector<std::pair<uint32_t, Fixed>>;
    // 72 for both: the program is told.
    EXPECT_EQ(Set(kPropResolutionChoice, TValue(kTypeInt32, 72u)), kStatusFlagChanged);
    // The fixed choices answer as plain integers, here 72, while the system and custom choices are
    // enumeration values.
    EXPECT_EQ(Get(kPropResolutionChoice).GetInt32(), 72);
    EXPECT_EQ(Posted(),
              (TPosts{{kPrefScreenResolutionH, Dpi(72)}, {kPrefScreenResolutionV, Dpi(72)}}));
    // The same again changes nothing.
    EXPECT_EQ(Set(kPropResolutionChoice, TValue(kTypeInt32, 72u)), 0);
    EXPECT_TRUE(Posted().empty());
    // A pair of its own: custom, kept as the user's preference.
    EXPECT_EQ(Set(kPropResolutionH, TValue(kTypeFixed, static_cast<uint32_t>(Dpi(100)))),
              kStatusFlagChanged);
    // Only the horizontal value changed. The vertical one is still 72 from the choice before, and
    // the unequal pair of 100 and 72 counts as custom.
    EXPECT_EQ(Get(kPropResolutionChoice).payload, kResolutionCustom);
    EXPECT_EQ(Posted(),
              (TPosts{{kPrefScreenResolutionH, Dpi(100)}, {kPrefScreenResolutionV, Dpi(72)}}));
    TValue kept;
    ASSERT_EQ(app->UIPreferences()->GetProperty(kPrefCustomResolution, &kept, nullptr, false), 0);
    TPoint pair;
    ASSERT_TRUE(kept.payload);
    // The payload is the address of the stored point, so the pair is copied out of it, horizontal
    // value first.
    std::memcpy(&pair, reinterpret_cast<const void*>(kept.payload), sizeof pair);
    EXPECT_EQ(pair, TPoint(Dpi(100), Dpi(72)));
    // Back to the system: the program is told to use the screen's own (0).
    EXPECT_EQ(Set(kPropResolutionChoice, TValue(kTypeEnumeration, kResolutionSystem)),
              kStatusFlagChanged);
    // The handler answers the screen's 120, although the program is sent 0 for both directions.
    EXPECT_EQ(Get(kPropResolutionH).GetFixed(), Dpi(120));
    EXPECT_EQ(Posted(), (TPosts{{kPrefScreenResolutionH, 0}, {kPrefScreenResolutionV, 0}}));
    // The custom pair comes back by name; a size sets the resolution that gives it.
    EXPECT_EQ(Set(kPropResolutionChoice, TValue(kTypeEnumeration, kResolutionCustom)),
              kStatusFlagChanged);
    EXPECT_EQ(Get(kPropResolutionH).GetFixed(), Dpi(100));
    // Empties the queue, so the posts of the custom choice do not stay behind.
    Posted();
    EXPECT_EQ(Set(kPropScreenWidthPoints, TValue(kTypeFixed, static_cast<uint32_t>(Dpi(1200)))),
              kStatusFlagChanged);
    EXPECT_EQ(Get(kPropResolutionH).GetFixed(), Dpi(96)); // 1600 × 72 / 1200
    EXPECT_EQ(Set(kPropResolutionH, TValue(kTypeFixed, 0u)), kStatusBadParameter);
}

TEST_F(ResolutionHandlerTest, ACustomPairRemembersAcrossHandlersAndNoneIsRefused) {
    handler = Make(control);
    // No custom pair has been stored yet, so there is nothing to go back to and the choice is
    // refused.
    EXPECT_EQ(Set(kPropResolutionChoice, TValue(kTypeEnumeration, kResolutionCustom)),
              kStatusBadParameter);
    // Setting one direction stores a whole pair: 110 goes with the screen's 120 for the horizontal
    // one.
    EXPECT_EQ(Set(kPropResolutionV, TValue(kTypeFixed, static_cast<uint32_t>(Dpi(110)))),
              kStatusFlagChanged);
    handler->Release();
    // The first handler is gone but the program and its preferences are not, so the new handler
    // can find the pair there. TearDown releases this second one.
    handler = Make(control);
    EXPECT_EQ(Set(kPropResolutionChoice, TValue(kTypeEnumeration, kResolutionCustom)),
              kStatusFlagChanged);
    EXPECT_EQ(Get(kPropResolutionV).GetFixed(), Dpi(110));
    EXPECT_EQ(Get(kPropResolutionH).GetFixed(), Dpi(120));
}

} // namespace
