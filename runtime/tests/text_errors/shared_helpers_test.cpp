#include "runtime/text_errors/shared_helpers.h"

#include "core/tests/exception_expect.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "runtime/text_errors/text_error_exception.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(SharedHelpers, RoundToDecimalsTakesHalvesAwayFromZero) {
    struct Case {
        int decimals;
        double x;
        double rounded;
    };
    const Case cases[] = {
        {0, 2.5, 3},        {0, -2.5, -3},    {0, 2.4999, 2}, {-2, 1250, 1300},
        {-2, -1249, -1200}, {1, -0.05, -0.1}, {3, 7, 7},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.decimals, c.x), c.rounded)
            << c.x << " at " << c.decimals;
    EXPECT_TRUE(std::isnan(RoundToDecimals(2, std::nan(""))));
}

TEST(SharedHelpers, KeyDownCharReadsOnlyKeyDowns) {
    TEventData e{};
    e.wParam = 'A';
    for (const uint32_t message : {kWMKeyDown, kWMSysKeyDown}) {
        e.message = message;
        EXPECT_EQ(KeyDownChar(e), u'A');
    }
    for (const uint32_t message : {kWMKeyUp, kWMChar, kWMSysKeyUp, kWMMouseMove}) {
        e.message = message;
        EXPECT_EQ(KeyDownChar(e), kNoKeyChar) << message;
    }
    e.message = kWMKeyDown;
    e.wParam = kVKShift; // gives no character
    EXPECT_EQ(KeyDownChar(e), kNoKeyChar);
    e.time = 123456;
    EXPECT_EQ(EventTime(e), 123456u);
}

TEST(SharedHelpers, ThrowTextErrorIfNamesThePosition) {
    ThrowTextErrorIf(false, 3); // nothing
    try {
        ThrowTextErrorIf(true, 17);
        FAIL() << "no exception";
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCTextErrorExceptionClassTag));
        auto* t = static_cast<CTextErrorException*>(e);
        EXPECT_EQ(static_cast<uint32_t>(t->ErrorCode()), 0x800A7818u);
        EXPECT_EQ(t->Start(), 17);
        EXPECT_EQ(t->End(), 17);
        e->Release();
    }
}

} // namespace
