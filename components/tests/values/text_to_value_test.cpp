// Typed values: reading a text into a number, a percentage, the automatic word or nothing,
// and changing values of a type with text or values.
#include "components/values/scaled_value.h"
#include "components/values/text_to_value.h"
#include "components/tests/values/typed_value_fixture.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>

namespace {

using TextToValueTest = typed_value_fixture::TypedValueTest;
using typed_value_fixture::TTextValue;

// A kTypeDouble value keeps its number outside the payload, which is the address of the bytes, so
// they are copied out from there. Another type or a null payload gives 0, which looks like a real
// zero; check the type before trusting the result.
double DoubleOf(const TValue& v) {
    double d = 0;
    if (v.Type() == kTypeDouble && v.payload)
        std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
    return d;
}

TEST_F(TextToValueTest, TextsReadAsNumbersPercentagesWordsOrNothing) {
    // The number column holds what the parsed double must be: a percentage arrives as its fraction
    // (150% gives 1.5), while "12 pt" keeps 12 and leaves the unit to kind. Rows with read false
    // carry zeros that are not compared.
    struct Case {
        const char16_t* text;
        bool read;
        uint32_t type;
        double number;
        uint32_t kind;
    };
    const Case cases[] = {
        {u"12", true, kTypeDouble, 12, kText2ValuePlain},
        {u"  12  ", true, kTypeDouble, 12, kText2ValuePlain},
        {u"-1.5", true, kTypeDouble, -1.5, kText2ValuePlain},
        {u"12 pt", true, kTypeDouble, 12, kTypeRelativeMeasure},
        {u"12pt", true, kTypeDouble, 12, kTypeRelativeMeasure},
        {u"12 PT ", true, kTypeDouble, 12, kTypeRelativeMeasure},
        {u"150%", true, kTypeDouble, 1.5, kTypePercentage},
        {u"150 % ", true, kTypeDouble, 1.5, kTypePercentage},
        {u"Auto", true, kTypeAutomatic, 0, kTypeAutomatic},
        {u" auto ", true, kTypeAutomatic, 0, kTypeAutomatic},
        {u"", true, kTypeEmpty, 0, kText2ValuePlain},
        {u"   ", true, kTypeEmpty, 0, kText2ValuePlain},
        {u"none", true, kTypeEmpty, 0, kText2ValuePlain},
        // Bad units and words.
        {u"12 mm", false, 0, 0, 0},
        {u"12 pts", false, 0, 0, 0},
        {u"12 Auto", false, 0, 0, 0},
        {u"Auto 12", false, 0, 0, 0},
        {u"12%%", false, 0, 0, 0},
        {u"% 12", false, 0, 0, 0},
        {u"pt", false, 0, 0, 0},
        {u"twelve", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CStr(c.text).ToUTF8()));
        TTextValue text(c.text);
        TValue parsed;
        // Both start with values a successful row does not expect in status: it begins at 1, so
        // ParseInput has to write the 0 itself.
        uint32_t kind = 0xFFFF;
        int32_t status = 1;
        const bool read = TText2ValueReg::ParseInput(&text.value, nullptr, &parsed, &kind, &status);
        ASSERT_EQ(read, c.read);
        // After a refusal the status alone is checked; what parsed and kind hold then is left
        // open.
        if (!read) {
            EXPECT_EQ(status, kStatusUnreadableText);
            continue;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(parsed.Type(), c.type);
        EXPECT_EQ(kind, c.kind);
        if (c.type == kTypeDouble) {
            EXPECT_DOUBLE_EQ(DoubleOf(parsed), c.number);
        }
    }
}

TEST_F(TextToValueTest, ChangeFixedReadsTextAndValuesIntoTheType) {
    // The out column is 16.16 fixed point, number × 65536: 12 gives 0xC0000, 1.5 gives 0x18000,
    // and 150% gives the same 0x18000 because it is read as 1.5. The lowest number that fits is
    // -32768, exactly INT32_MIN, whereas 40000 lies above the top of just under 32768.
    constexpr uint32_t kPoints = 0x1495000;
    struct Case {
        const char16_t* text;
        uint32_t type;
        int32_t status; // < 0: any failure
        int32_t out;
    };
    const Case cases[] = {
        {u"12", kTypeFixed, kStatusValueChanged, 0xC0000},
        {u"1.5", kTypeFixed, kStatusValueChanged, 0x18000},
        {u"12 pt", kPoints, kStatusValueChanged, 0xC0000},
        {u"-3", kPoints, kStatusValueChanged, -0x30000},
        {u"150%", kTypePercentage, kStatusValueChanged, 0x18000},
        {u"0", kTypeFixed, 0, 0}, // equal to the fresh value: unchanged
        {u"12 mm", kPoints, kStatusUnreadableText, -1},
        {u"12 inch", kTypeFixed, kStatusUnreadableText, -1},
        {u"40000", kTypeFixed, kStatusPropertyRefused, -1}, // beyond 16.16
        {u"-32768", kTypeFixed, kStatusValueChanged, INT32_MIN},
        {u"", kTypeFixed, -1, -1}, // nothing is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CStr(c.text).ToUTF8()));
        TTextValue text(c.text);
        // Starting at -1 shows two rules at once: a refused text leaves out untouched, and the
        // text "0" writes 0 into it even though the status says unchanged.
        int32_t out = -1;
        const int32_t status = TText2ValueReg::ChangeFixed(&text.value, c.type, nullptr, &out);
        // A status of -1 in the table is the marker for any failure; the named statuses are
        // compared exactly.
        if (c.status < 0 && c.status == -1) {
            EXPECT_LT(status, 0);
        } else {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(out, c.out);
    }
    // Values go through as before: fixed and whole numbers into fixed.
    int32_t out = -1;
    // A fixed input passes with its payload as it is, while the whole number 3 is scaled to 3 ×
    // 65536 = 0x30000.
    TValue fixed(kTypeFixed, 0x18000);
    EXPECT_EQ(TText2ValueReg::ChangeFixed(&fixed, kTypeFixed, nullptr, &out), kStatusValueChanged);
    EXPECT_EQ(out, 0x18000);
    TValue whole(kTypeInt32, 3);
    EXPECT_EQ(TText2ValueReg::ChangeFixed(&whole, kTypeFixed, nullptr, &out), kStatusValueChanged);
    EXPECT_EQ(out, 0x30000);
    // Reset, because the calls before left 0x30000 here and the null input must be seen to write
    // nothing.
    out = -1;
    EXPECT_LT(TText2ValueReg::ChangeFixed(nullptr, kTypeFixed, nullptr, &out), 0);
    EXPECT_EQ(out, -1);
}

TEST_F(TextToValueTest, ChangeValueKeepsAnEqualDestinationAndRefusesUnreadableText) {
    // One destination runs through the next three changes, so their order matters: 12 over 12 is
    // no change, 13 replaces it, and the unreadable text must leave that 13 (0xD0000) standing.
    TValue destination(kTypeFixed, 0xC0000);
    TTextValue twelve(u"12");
    EXPECT_EQ(TText2ValueReg::ChangeValue(&twelve.value, &destination, 0, nullptr), 0);
    EXPECT_EQ(destination.payload, 0xC0000u);
    TTextValue thirteen(u"13 pt");
    EXPECT_EQ(TText2ValueReg::ChangeValue(&thirteen.value, &destination, 0, nullptr),
              kStatusValueChanged);
    EXPECT_EQ(destination.Type(), kTypeFixed) << "a text read as a number, never the text";
    EXPECT_EQ(destination.payload, 0xD0000u);
    TTextValue bad(u"13 furlongs");
    EXPECT_EQ(TText2ValueReg::ChangeValue(&bad.value, &destination, 0, nullptr),
              kStatusUnreadableText);
    EXPECT_EQ(destination.payload, 0xD0000u);
    // Text into a text destination is taken as it is.
    TTextValue word(u"pt");
    // The destination's type decides how text is taken: "pt" alone is unreadable as a number, yet
    // it is accepted here because the destination holds a text.
    TTextValue words(u"other");
    EXPECT_EQ(TText2ValueReg::ChangeValue(&word.value, &words.value, 0, nullptr),
              kStatusValueChanged);
    // The acquired reference belongs to the test and is given back by the Release below.
    CStr* now = words.value.AcquireStr();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->ToUTF16(), u"pt");
    now->Release();
}

// A converter registered later stands first in the chain and reads what follows a number.
bool HalfConverter(TText2ValuePB* pb) {
    // The word has a meaning just after a number, so a text without one is declined.
    if (!pb->isNumber) return false;
    // The scan moves a local copy, so a declined text leaves the block's position as it was.
    int32_t at = pb->position;
    while (at < pb->end && pb->text[at] == u' ')
        ++at;
    // Exactly four characters must remain before end. The length is compared first, which keeps
    // the string built from the text inside its bounds; "9 halfs" would be declined.
    if (pb->end - at != 4 || std::u16string(pb->text + at, 4) != u"half") return false;
    const double half = pb->number / 2;
    pb->result->DoSet(kTypeDouble, &half, static_cast<int16_t>(sizeof half), false);
    pb->resultKind = kText2ValuePlain;
    return true;
}

TEST_F(TextToValueTest, RegisteredConvertersReadWhatFollowsTheNumber) {
    // The chain head is static and outlives this test, so it is remembered before the test puts
    // its own converter in front.
    TText2ValueReg* const head = TText2ValueReg::sText2ValueReg;
    {
        TText2ValueReg half(&HalfConverter);
        EXPECT_EQ(TText2ValueReg::sText2ValueReg, &half);
        TTextValue text(u"9 half");
        int32_t out = 0;
        EXPECT_EQ(TText2ValueReg::ChangeFixed(&text.value, kTypeFixed, nullptr, &out),
                  kStatusValueChanged);
        // 9 / 2 = 4.5, and 4.5 × 65536 = 0x48000.
        EXPECT_EQ(out, 0x48000);
        // Put back while half is still alive, so the head does not name an object whose scope has
        // ended. The checks above are EXPECTs for this reason too: a failing ASSERT would return
        // before this line.
        TText2ValueReg::sText2ValueReg = head; // the test's registration goes with it
    }
    // The same text is unreadable again, which shows that the reading came from the converter and
    // that the chain is restored.
    TTextValue text(u"9 half");
    int32_t out = 0;
    EXPECT_EQ(TText2ValueReg::ChangeFixed(&text.value, kTypeFixed, nullptr, &out),
              kStatusUnreadableText);
}

} // namespace
