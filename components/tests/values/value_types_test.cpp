// Percentages and measure values (typed input, comparisons, steps and texts), the texts of
// range errors, the value helpers of property answers, and the registered defaults.
#include "components/kernel/mivo_component.h"
#include "components/tests/values/typed_value_fixture.h"
#include "components/values/scaled_value.h"
#include "components/values/text_to_value.h"
#include "components/values/value_utilities.h"
#include "core/collections/default_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using ValueTypesTest = typed_value_fixture::TypedValueTest;
using TText = typed_value_fixture::TTextValue;

// The number is handed over by address and size, as a double does not lie in the payload itself.
TValue Double(double d) {
    return TValue(kTypeDouble, &d, static_cast<int16_t>(sizeof d), false);
}

// Uses EXPECT because ASSERT needs a function returning void. When the read fails, the test goes
// on with a default TMeasureValue, so later mismatches may only be consequences of that failure.
TMeasureValue Read(const TValue& v) {
    TMeasureValue m;
    EXPECT_TRUE(ReadMeasureValue(v, &m));
    return m;
}

constexpr uint32_t kTestLength = typed_value_fixture::kTestPoints;

// Asks the value's own type manager for its text. The block carries a send procedure and, as its
// data, the address of the local CStr; the manager calls the procedure, which inserts the text
// there. A percentage of 0x8000 thus comes back as "50%".
std::string TextOf(const TValue& v) {
    CStr text;
    TValueTextBlock block{&v, nullptr, 0, &InsertValueSendProc, reinterpret_cast<uintptr_t>(&text)};
    EXPECT_NE(v.Manager()(kOpText, &block), kManagerNotHandled);
    return text.ToUTF8();
}

// ---- percentages ----

TEST_F(ValueTypesTest, APercentageTakesFixedDoublesTypedPercentagesAndPlainNumbers) {
    struct Case {
        const TValue* input;
        int32_t status;
        int32_t fraction;
    };
    // The rows below hold pointers to these inputs, so the inputs must be declared first and live
    // as long as the table.
    const TValue half = Double(0.5);
    const TValue fixed50(kTypeFixed, static_cast<uintptr_t>(50 << 16));
    TText typed(u"50 %");
    TText plain(u"12");
    TText auto_(u"Auto");
    const Case cases[] = {
        // A value (kind of the destination: a plain number) is taken as percent.
        {&half, kStatusValueChanged, 328},           // 0.5 × 655.36
        {&fixed50, kStatusValueChanged, 0x8000},     // fixed 50 / 100
        {&typed.value, kStatusValueChanged, 0x8000}, // typed percentage: 0.5 × 65536
        {&plain.value, kStatusValueChanged, 7864},   // "12": 12 × 655.36
        {&auto_.value, static_cast<int32_t>(0x800B2828), 0},
    };
    for (const Case& c : cases) {
        // A fresh zero for each row, so that every accepted input is a real change.
        TValue percent(kTypePercentage, 0u);
        EXPECT_EQ(TText2ValueReg::ChangeValue(c.input, &percent, 0, nullptr), c.status);
        if (c.status >= 0) {
            EXPECT_EQ(static_cast<int32_t>(percent.payload), c.fraction);
            // The same input a second time must be recognised as equal after scaling and rounding,
            // not just as the same input.
            EXPECT_EQ(TText2ValueReg::ChangeValue(c.input, &percent, 0, nullptr), 0); // unchanged
        }
    }
    // From another value (conversion): a double becomes x × 65536 rounded.
    TempRef<TValue> converted(Double(0.25).Convert(kTypePercentage));
    // Conversion scales differently from a change: here 0.25 is a fraction and gives 0.25 × 65536
    // = 0x4000, whereas the change above took the double 0.5 as half a percent and gave 328.
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->Type(), kTypePercentage);
    EXPECT_EQ(static_cast<int32_t>(converted->payload), 0x4000);
    EXPECT_EQ(TTypeRegistrator::TypeKind(kTypePercentage), kKindMeasureNumber);
    EXPECT_EQ(TextOf(TValue(kTypePercentage, 0x8000u)), "50%");
}

// ---- measure values ----

TEST_F(ValueTypesTest, AMeasureValueIsMadeChangedSteppedAndShown) {
    TValue measure;
    TValue none;
    // Promoting an empty value makes a fresh measure; the type in the block becomes the type of
    // its absolute part. The ASSERT below stops the test if that fails, as everything after it
    // works on this measure.
    TConvertBlock make{&none, &measure, kTestLength, nullptr, 0};
    ASSERT_EQ(TTypeRegistrator::LookupManager(kTypeMeasureValue)(kOpPromote, &make),
              kManagerHandled);
    TMeasureValue m = Read(measure);
    EXPECT_EQ(m.absolute, 0);
    EXPECT_EQ(m.absoluteType, kTestLength);
    EXPECT_EQ(m.relativeType, kTypeRelativeMeasure);
    EXPECT_EQ(m.relative, 0);
    EXPECT_EQ(m.choice, kMeasureAbsolute);
    // Just the low byte is compared, the part with the allowed modes.
    EXPECT_EQ(m.kind & 0xFF, kMeasureAllowsAll);

    struct Case {
        const char16_t* text;
        int32_t status;
        int16_t choice;
        int32_t amount; // the absolute amount or the fraction
    };
    const Case cases[] = {
        {u"12", kStatusValueChanged, kMeasureAbsolute, 12 << 16},
        {u"50 %", kStatusValueChanged, kMeasureRelative, 0x8000},
        {u"Auto", kStatusValueChanged, kMeasureAutomatic, 0},
        {u"twelve", kStatusUnreadableText, kMeasureAutomatic, 0},
    };
    // All rows change the same measure, so their order matters. Each accepted row must differ from
    // the state before it, and "twelve" expects the automatic choice that the row before left,
    // which shows that a refused text changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CStr(c.text).ToUTF8()));
        TText text(c.text);
        EXPECT_EQ(TText2ValueReg::ChangeValue(&text.value, &measure, 0, nullptr), c.status);
        m = Read(measure);
        EXPECT_EQ(m.choice, c.choice);
        // The amount is compared in the field that belongs to the choice; an automatic measure has
        // none to compare.
        if (c.choice == kMeasureAbsolute) {
            EXPECT_EQ(m.absolute, c.amount);
        }
        if (c.choice == kMeasureRelative) {
            EXPECT_EQ(m.relative, c.amount);
        }
    }
    EXPECT_EQ(TextOf(measure), "Auto");

    // Stepping a percentage moves it by an eighth of 100 %.
    TText half(u"50 %");
    // The rows above left the measure automatic, so it is set to a percentage before it is
    // stepped.
    ASSERT_EQ(TText2ValueReg::ChangeValue(&half.value, &measure, 0, nullptr), kStatusValueChanged);
    // A true boolean asks for one step up: 0x8000 + 0x2000 = 0xA000, and 0xA000 / 65536 = 0.625,
    // shown as "62.5%".
    const TValue up(kTypeBoolean, 1u);
    measure.ChangeBy(&up);
    EXPECT_EQ(Read(measure).relative, 0x8000 + kScaledPercentStep);
    EXPECT_EQ(TextOf(measure), "62.5%");
    // A measure compares with a fixed number by its effective amount.
    EXPECT_EQ(measure.Compare(TValue(kTypeFixed, 0u)) & 0x4, 0x4);
}

TEST_F(ValueTypesTest, AMeasureValueRefusesModesItDoesNotAllow) {
    struct Case {
        int16_t allowed;
        const char16_t* text;
        int32_t status;
    };
    // A plain number falls back to a percentage where absolute amounts are not allowed, so "12" is
    // accepted with relative allowed. With automatic alone, that fallback is refused too, which is
    // why the status speaks of percent and not of an absolute amount.
    const Case cases[] = {
        {kMeasureAllowsAbsolute, u"Auto", kStatusAutomaticNotAllowed},
        {kMeasureAllowsAbsolute, u"50%", kStatusPercentNotAllowed},
        {kMeasureAllowsRelative, u"12", kStatusValueChanged},
        {kMeasureAllowsAutomatic, u"12", kStatusPercentNotAllowed},
        {kMeasureAllowsRelative | kMeasureAllowsAutomatic, u"12", kStatusValueChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CStr(c.text).ToUTF8()));
        // Built anew for each row, so that no row sees the change of another.
        TMeasureValue m;
        m.absoluteType = kTestLength;
        m.relative = 0;
        m.kind = c.allowed;
        // Starts absolute where that is allowed and relative otherwise, also in the row that
        // allows automatic alone.
        m.choice = (c.allowed & kMeasureAllowsAbsolute) ? kMeasureAbsolute : kMeasureRelative;
        TValue measure(kTypeMeasureValue, &m, sizeof m, false);
        TText text(c.text);
        EXPECT_EQ(TText2ValueReg::ChangeValue(&text.value, &measure, 0, nullptr), c.status);
    }
    // An absolute amount is refused where only percentages are allowed.
    TMeasureValue relativeOnly;
    relativeOnly.kind = kMeasureAllowsRelative;
    relativeOnly.choice = kMeasureRelative;
    TValue measure(kTypeMeasureValue, &relativeOnly, sizeof relativeOnly, false);
    // This amount has a measure type, so it is refused as absolute; the fallback to a percentage
    // that the typed "12" gets does not apply to it.
    const TValue length(kTypeRelativeMeasure, 0x10000u);
    EXPECT_EQ(TText2ValueReg::ChangeValue(&length, &measure, 0, nullptr),
              kStatusAbsoluteNotAllowed);
    // A change record of a measure into another type.
    TValue other(kTypeFixed, 0u);
    // The record goes straight to the measure manager with a fixed destination. The refusal is
    // read from record.result; the manager's return value is not looked at.
    TValueChangeRecord record{kTypeFixed, &other, nullptr, 0, &length, 0, 0};
    TTypeRegistrator::LookupManager(kTypeMeasureValue)(kOpChangeValue, &record);
    EXPECT_EQ(record.result, kStatusNotAScaledValue);
}

// Typed text is outside data: whatever it holds it reads as a value or as unreadable.
TEST_F(ValueTypesTest, AnyTypedTextReadsAsAValueOrAsUnreadable) {
    // Must outlive the table below, which keeps the pointer from c_str().
    const std::u16string longDigits(5000, u'9');
    const char16_t lone[] = {u'1', 0xD800, u'%', 0};
    const char16_t* texts[] = {u"",         u"      ", longDigits.c_str(), lone, u"1e400",
                               u"-1e400 %", u"%",      u"\u00A0Auto\u3000"};
    for (const char16_t* t : texts) {
        TText text(t);
        for (uint32_t type : {kTypePercentage, kTypeFixed}) {
            TValue v(type, 0u);
            const int32_t status = TText2ValueReg::ChangeValue(&text.value, &v, 0, nullptr);
            EXPECT_TRUE(status >= 0 || status == kStatusUnreadableText ||
                        (status & 0x80000000) != 0);
        }
        // For a measure the status is ignored. What counts is that the destination is still a
        // measure afterwards, whatever the text was, and has not been replaced by the text.
        TValue measure;
        MakeMeasureValue(&measure, kTestLength);
        TText2ValueReg::ChangeValue(&text.value, &measure, 0, nullptr);
        EXPECT_EQ(measure.Type(), kTypeMeasureValue);
    }
}

// ---- range errors ----

// The texts by limits and binding are shown by the style list's tests; a measure limit shows in
// the unit its type formats it in.
TEST_F(ValueTypesTest, ARangeErrorShowsAMeasureLimitInItsUnit) {
    // The limits are 16.16 amounts of the test's own type, 2 and 100. The units in the message
    // come from that type's manager, which divides by 65536 and adds " pt".
    TValue low(kTestLength, static_cast<uintptr_t>(2 << 16));
    TValue high(kTestLength, static_cast<uintptr_t>(100 << 16));
    TempRef<CRangeException> e(new CRangeException(&low, false, &high, false, false, nullptr, 0));
    TempRef<CStr> text(e->ErrorText(nullptr, 0));
    EXPECT_EQ(text->ToUTF8(), "The value must lie between 2 pt and 100 pt.");
}

// ---- helpers of property answers ----

TEST_F(ValueTypesTest, ValuesGoIntoParametersOfTexts) {
    // An empty value replaces ^0 with nothing, so the spaces on both sides stay and two of them
    // remain in the result.
    CStr text("Size ^0 here");
    TValue empty;
    EXPECT_TRUE(VHReplaceStrParam(&text, &empty, 0, false));
    EXPECT_EQ(text.ToUTF8(), "Size  here");
    CStr withValue("Size ^0");
    const TValue twelve(kTypeInt32, 12u);
    VHReplaceStrParam(&withValue, &twelve, 0, false);
    EXPECT_EQ(withValue.ToUTF8(), "Size 12");
    // With the last argument true, a null value is shown as a placeholder text; the brackets come
    // from the pattern.
    CStr placeholder("[^0]");
    VHReplaceStrParam(&placeholder, nullptr, 0, true);
    EXPECT_EQ(placeholder.ToUTF8(), "[Untitled text]");

    // The procedure gets its target as an integer holding the CStr's address, the same way TextOf
    // passes it. An empty target takes the text whole, and one with ^0 has it put in that place.
    CStr into;
    InsertValueSendProc(reinterpret_cast<uintptr_t>(&into), CStr("12 pt"));
    EXPECT_EQ(into.ToUTF8(), "12 pt");
    CStr pattern("Width: ^0");
    InsertValueSendProc(reinterpret_cast<uintptr_t>(&pattern), CStr("12 pt"));
    EXPECT_EQ(pattern.ToUTF8(), "Width: 12 pt");
}

TEST_F(ValueTypesTest, AnAnswerCarriesItsPossibleValuesInOneRecord) {
    TValue answer;
    // The list starts with its element count, followed by one encoding, type and value for each
    // element: here the whole numbers 1 and 2.
    TValueList first(2, kEncode32, kTypeInt32, 1u, kEncode32, kTypeInt32, 2u);
    AddWithPossibleList(&answer, &first, kEncode32, kTypeInt32, 1u);
    TValueList second(1, kEncode32, kTypeInt32, 3u);
    AddWithPossibleList(&answer, &second, kEncode32, kTypeInt32, 3u);
    ASSERT_EQ(answer.Type(), kTypeRecord);
    // The static casts check nothing, so they rely on the ASSERT just above having proved that the
    // answer is a record.
    auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(&answer));
    TempRef<TValue> possible(record->LookupElement(kElemPossibleValues));
    ASSERT_TRUE(possible);
    // The second call added to the record of the first: 2 + 1 possible values here, and one
    // current value from each call below.
    EXPECT_EQ(TValueList::CountOf(possible.Get()), 3);
    TempRef<TValue> current(record->LookupElement(kElemCurrentValue));
    ASSERT_TRUE(current);
    EXPECT_EQ(TValueList::CountOf(current.Get()), 2);
    // Without a list the answer is the value alone; a null answer is left alone.
    TValue plain;
    AddWithPossibleList(&plain, nullptr, kEncode32, kTypeInt32, 7u);
    EXPECT_EQ(plain.GetInt32(), 7);
    // Nothing is left to compare here; the call just has to return.
    AddWithPossibleList(nullptr, &first, kEncode32, kTypeInt32, 7u);
}

// ---- defaults ----

// Groups are static registrations, as a module makes them.
TDefaultGroup gEmptyDefaults;
// The order of these definitions matters: statics of one source file are built from top to bottom,
// so the group exists before the defaults that name it, and the one with 2 is registered last.
TDefaultGroup gTestDefaults;
const TDefaultValue gFirstDefault(0x7F3D01A, kTypeInt16, 1, 0, &gTestDefaults);
const TDefaultValue gLaterDefault(0x7F3D01A, kTypeInt16, 2, 0, &gTestDefaults);

TEST_F(ValueTypesTest, DefaultGroupsAnswerTheirNewestRegistration) {
    TValue out;
    EXPECT_FALSE(gEmptyDefaults.GetDefault(0x7F3D01A, nullptr));
    EXPECT_FALSE(gEmptyDefaults.GetDefault(0x7F3D01A, &out));
    EXPECT_TRUE(gTestDefaults.GetDefault(0x7F3D01A, nullptr)); // only tells
    // Neither the failed lookup nor the one with a null target has written anything into out.
    EXPECT_TRUE(out.IsEmpty());
    ASSERT_TRUE(gTestDefaults.GetDefault(0x7F3D01A, &out));
    // Both registrations share one tag, and the later one, 2, hides the earlier 1.
    EXPECT_EQ(out.GetInt16(), 2);
    TValue iterations;
    ASSERT_TRUE(gDocumentDefaults.GetDefault(0x145A09A, &iterations));
    EXPECT_EQ(iterations.Type(), kTypeInt16);
    EXPECT_EQ(iterations.GetInt16(), 100);
    TValue change;
    ASSERT_TRUE(gDocumentDefaults.GetDefault(0x145A0BA, &change));
    EXPECT_EQ(change.Type(), kTypePercentage);
    // 655 is one percent as a 16.16 fraction: 0.01 × 65536 = 655.36, without its fraction.
    EXPECT_EQ(static_cast<int32_t>(change.payload), 655);
    TValue precision;
    ASSERT_TRUE(gDocumentDefaults.GetDefault(0x145A0AA, &precision));
    EXPECT_DOUBLE_EQ(precision.GetDouble(), 0.01);
    // Groups are separate: a tag registered in the test's group is not found in this one.
    EXPECT_FALSE(gPrintDefaults.GetDefault(0x7F3D01A, nullptr));
}

} // namespace
