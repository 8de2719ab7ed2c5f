/*
 * Covers the text form of a TGUID, read by assignment and written by ToString, together with the
 * ordering of GUIDs.
 */
#include "core/kernel/guid.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/kernel/interfaces.h"
#include "core/tests/exception_expect.h"

namespace {

TEST(GUID, TextRoundTrip) {
    TGUID g{};
    g = "{12F9E045-546C-11D6-806A-000A27E132D0}";
    EXPECT_EQ(g.data1, 0x12F9E045u);
    EXPECT_EQ(g.data2, 0x546C);
    EXPECT_EQ(g.data3, 0x11D6);
    EXPECT_EQ(g.data4[0], 0x80);
    EXPECT_EQ(g.data4[7], 0xD0);
    char text[kGUIDTextLength + 1];
    // Upper-case digits are accepted but lower case is written. The 38 characters are 32 digits,
    // four dashes and two braces; the buffer needs one more for the terminator.
    EXPECT_STREQ(g.ToString(text), "{12f9e045-546c-11d6-806a-000a27e132d0}");
    EXPECT_EQ(std::strlen(text), 38u);
    TGUID back{};
    back = text;
    EXPECT_TRUE(back == g);
    // Reading ends at the closing brace, so trailing text does no harm.
    back = "{00000000-0000-0000-c000-000000000046} and more";
    EXPECT_TRUE(back == IID_IVLUnknown);
}

TEST(GUID, MalformedTextThrowsAndKeepsTheGUID) {
    const char* bad[] = {
        "{12F9E045-546C-11D6-806A-000A27E132D0",  // no closing brace
        "12F9E045-546C-11D6-806A-000A27E132D0}",  // no opening brace
        "{12F9E045-546C-11D6-806A000A27E132D0}",  // a dash missing
        "{12F9E045-546C-11D6-806A-000A27E132DG}", // not a hex digit
        "{12F9E045-546C-11D6-806A-000A27E132D}",  // a digit short
        "{12F9E045 546C-11D6-806A-000A27E132D0}", "", nullptr,
    };
    for (const char* text : bad) {
        // Starting from a known GUID shows that a failed assignment leaves no partly written
        // fields.
        TGUID g = IID_IVLProperty;
        EXPECT_ERROR_STATUS(g = text, 0x8003B018u);
        EXPECT_TRUE(g == IID_IVLProperty) << (text ? text : "(null)");
    }
}

TEST(GUID, OrdersUnsignedFieldByField) {
    TGUID a{}, b{};
    a = "{00000001-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";
    b = "{80000000-0000-0000-0000-000000000000}";
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    a = "{00000001-0002-0003-0405-060708090A0B}";
    // The difference is 0x0A against 0xFA in one byte; compared as signed, 0xFA would be -6 and
    // the order would flip.
    b = "{00000001-0002-0003-0405-06070809FA0B}";
    EXPECT_TRUE(a < b);
    b = "{00000001-0002-8003-0405-060708090A0B}";
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a < a);
}

} // namespace
