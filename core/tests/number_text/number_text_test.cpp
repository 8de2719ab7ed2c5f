/*
 * Checks how text is read as numbers, percentages, dates, times and durations, and how the
 * settings record that steers this reading is filled from the locale, from fixed exchange
 * conventions or from an older, shorter layout. The fixture pins a German-like locale and a date
 * in 2001, so expected results do not depend on the machine. Two helpers stand for two levels of
 * reading: Scan returns raw lengths and numbers, while ToValue goes through TextToValue, which
 * chooses a value type by the flags and answers the bytes consumed, or -1. The thousands switch is
 * a static that building a settings record can change, so the fixture sets it again before a case
 * starts.
 */
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "host/kernel/clock.h"
#include "host/text/locale_settings.h"
#include "core/tests/application_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Expected dates are computed with the strict TDateStruct conversion instead of being written as
// day numbers, so the date cases check how text is split into day, month and year. The callers
// here pass real calendar dates only.
int32_t DayNumberOf(int y, int m, int d) {
    TDateStruct s;
    s.year = y;
    s.month = m;
    s.day = d;
    return s.GetDate(kGetDateStrict);
}

// A locale with day-month-year dates, comma decimals and the currency after the amount.
THostLocaleSettings GermanLike() {
    THostLocaleSettings s;
    // Order 1 has to arrive in the record as kDateDMY; SystemSettingsComeFromTheLocale checks this
    // mapping.
    s.dateOrder = 1;
    s.fullCentury = true;
    s.dateSeparator = u".";
    s.timeSeparator = u":";
    s.decimalSeparator = u",";
    s.thousandsSeparator = u".";
    s.listSeparator = u";";
    s.currencySymbol = u"\u20AC";
    // Position 3 is split in the record into currencyFirst 0 and the flag kCurrencyBlank, while
    // negativeCurrency 1 below becomes negativeMinus 1.
    s.currencyPosition = 3;
    s.negativeCurrency = 1;
    s.currencyDigits = 2;
    s.twelveHour = false;
    s.amDesignator = u"";
    s.pmDesignator = u"";
    s.metric = true;
    return s;
}

// Separators, currency symbol and currency digits stay at the defaults of THostLocaleSettings, so
// a test using this locale should check only what is assigned here. A fullCentury of false is
// expected to give two year digits, and the missing leading zeros give one digit for month, day
// and hour.
THostLocaleSettings UnitedStatesLike() {
    THostLocaleSettings s;
    s.dateOrder = 0;
    s.fullCentury = false;
    s.monthLeadingZero = false;
    s.dayLeadingZero = false;
    s.hourLeadingZero = false;
    s.twelveHour = true;
    s.currencyPosition = 0;
    s.negativeCurrency = 0;
    s.amDesignator = u"AM";
    s.pmDesignator = u"PM";
    s.metric = false;
    return s;
}

// Cases that pass no settings of their own read with the application's record, so the fixture has
// to control what that record is made from: the pinned locale and the static thousands switch.
// Both are in place before the record is renewed.
class NumberTextTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        THostLocaleSettings german = GermanLike();
        PinHostLocaleSettings(&german);
        TArithmetic::sUseThousendsSetting = true;
        // This must follow the pin and the switch above, because the record takes the locale's
        // separators; ApplicationSettingsReadTheLocalesNumbers depends on the comma decimals and
        // dotted dates it then holds.
        TArithmetic::GetNewApplScanInfo();
        // 2001-02-03 12:00 UTC: "this year" is 2001.
        PinHostClock(true, 981201600, 0);
    }
    void TearDown() override {
        // Clock and locale are unpinned before the record is renewed, so the German-like settings
        // do not stay behind in the application's record. The kernel goes down last, in the
        // reverse of SetUp. The thousands switch is left as the case set it; SetUp puts it back to
        // true.
        PinHostClock(false);
        PinHostLocaleSettings(nullptr);
        TArithmetic::GetNewApplScanInfo();
        KernelTest::TearDown();
    }
};

// Reads the record by byte position instead of by member name, so a moved or resized member shows
// up. The width may be at most 4, the size of v, and v starts at zero so that narrow fields leave
// the upper bytes clear. With little-endian bytes, offset 8 and width 2 read 2F 00 as 0x2F, which
// is '/'.
uint32_t FieldAt(const TScanValueInfo& info, int offset, int width) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    uint32_t v = 0;
    std::memcpy(&v, bytes + offset, static_cast<size_t>(width));
    return v;
}

// Pins the byte layout as well as the values: inserting a member would keep access by name working
// but shift the offsets listed here. Bytes outside the table, such as 46 to 49, are not checked.
TEST_F(NumberTextTest, SylkRecordHoldsTheExchangeConventionsAtTheirOffsets) {
    TScanValueInfo sylk(true);
    const struct {
        int offset, width;
        uint32_t value;
    } table[] = {
        {0, 1, 1},    {1, 1, 2},    {2, 1, 2},    {3, 1, 2},    {4, 1, 2},    {5, 1, 4},
        {6, 1, 1},    {7, 1, 0},    {8, 2, '/'},  {10, 2, ':'}, {12, 2, 'd'}, {14, 2, 'D'},
        {16, 2, 'h'}, {18, 2, 'H'}, {20, 2, 'm'}, {22, 2, 'M'}, {24, 2, 's'}, {26, 2, 'S'},
        {28, 2, '.'}, {30, 2, '-'}, {32, 2, '+'}, {34, 2, 'E'}, {36, 2, 'e'}, {38, 2, ','},
        {40, 2, ','}, {42, 2, '$'}, {44, 2, 0},   {50, 1, 1},   {51, 1, 1},   {52, 1, 1},
        {53, 1, 2},   {54, 1, 0},   {55, 1, 0},   {56, 2, ' '}, {58, 2, 'A'}, {60, 2, 'M'},
        {62, 2, 0},   {64, 2, ' '}, {66, 2, 'P'}, {72, 4, 0},   {80, 4, 0},   {88, 1, 0},
        {92, 4, 0},   {96, 4, 0},   {104, 4, 0},
    };
    for (auto f : table)
        EXPECT_EQ(FieldAt(sylk, f.offset, f.width), f.value) << "offset " << f.offset;
    // Two calls must answer the same pointer, so callers share one exchange record and should not
    // change it for their own use; the other tests build a TScanValueInfo(true) when they need to
    // alter a field.
    EXPECT_EQ(TArithmetic::SylkScanInfo(), TArithmetic::SylkScanInfo());
    EXPECT_EQ(FieldAt(*TArithmetic::SylkScanInfo(), 8, 2), '/');
}

// Constructing with false fills the record from the locale pinned at that moment, and the fields a
// locale does not supply keep the exchange values.
TEST_F(NumberTextTest, SystemSettingsComeFromTheLocale) {
    TScanValueInfo german(false);
    EXPECT_EQ(german.dateOrder, kDateDMY);
    EXPECT_EQ(german.yearDigits, 4);
    EXPECT_EQ(german.fullCentury, 1);
    EXPECT_EQ(german.dateSeparator, u'.');
    EXPECT_EQ(german.decimalSeparator, u',');
    EXPECT_EQ(german.thousandsSeparator, u'.');
    EXPECT_EQ(german.listSeparator, u';');
    // The symbol is stored as UTF-16 units closed by a zero unit, so the euro sign takes one unit
    // and index 1 ends the text.
    EXPECT_EQ(german.currencySymbol[0], 0x20AC);
    EXPECT_EQ(german.currencySymbol[1], 0);
    EXPECT_EQ(german.currencyFirst, 0);
    EXPECT_EQ(german.currencyFlags, kCurrencyBlank);
    EXPECT_EQ(german.negativeMinus, 1);
    EXPECT_EQ(german.twelveHour, 0);
    EXPECT_EQ(german.metric, 1);
    // Kept from the exchange conventions.
    EXPECT_EQ(german.hourLetter, u'h');
    EXPECT_EQ(german.exponentLetter, u'E');
    EXPECT_EQ(german.minusSign, u'-');

    THostLocaleSettings us = UnitedStatesLike();
    // The new pin affects records built from here on; the german record was filled when it was
    // constructed and does not follow.
    PinHostLocaleSettings(&us);
    TScanValueInfo american(false);
    EXPECT_EQ(american.dateOrder, kDateMDY);
    EXPECT_EQ(american.yearDigits, 2);
    EXPECT_EQ(american.monthDigits, 1);
    EXPECT_EQ(american.dayDigits, 1);
    EXPECT_EQ(american.hourDigits, 1);
    EXPECT_EQ(american.twelveHour, kTwelveHourClock);
    EXPECT_EQ(american.amDesignator[0], u'A');
    // "AM" occupies units 0 and 1, so unit 2 has to be the closing zero.
    EXPECT_EQ(american.amDesignator[2], 0);
    EXPECT_EQ(american.negativeMinus, 0);
    EXPECT_EQ(american.currencyFirst, 1);
    EXPECT_EQ(american.metric, 0);
}

// An application whose preferences say whether digits are grouped.
class TGroupingApplication : public TTestApplication {
public:
    // The value given here is only the first answer; the test changes grouping between records
    // while the application stays alive.
    explicit TGroupingApplication(int grouping) : grouping(grouping) {}
    // Answers a single property. For another property, or when grouping is negative, it returns
    // kStatusNoPreferences and leaves the value as it was, which is how the caller learns that its
    // current setting should stand.
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        if (property != kPrefUseThousands || grouping < 0) return kStatusNoPreferences;
        into->Set(kTypeBoolean, static_cast<uintptr_t>(grouping));
        return 0;
    }
    // 0 and 1 are handed out as a Boolean; a negative number stands for having no preference.
    int grouping;
};

// Building a record from the system settings has a side effect: a preference that is found is
// written to the static switch as well as to the record. SetUp left the switch true, so the first
// record must turn it off. The application is not passed to the record; that it exists is enough
// for it to be asked.
TEST_F(NumberTextTest, TheGroupingPreferenceDecidesTheThousandsSwitch) {
    TGroupingApplication application(0);
    TScanValueInfo info(false);
    EXPECT_EQ(info.useThousands, 0);
    EXPECT_FALSE(TArithmetic::sUseThousendsSetting);
    // The preference is read while a record is constructed, so a change needs a new record before
    // it can be seen.
    application.grouping = 1;
    TScanValueInfo grouped(false);
    EXPECT_EQ(grouped.useThousands, 1);
    EXPECT_TRUE(TArithmetic::sUseThousendsSetting);
    application.grouping = -1; // no preference: the switch stays
    // The previous record left the switch true. Setting it to false first means that a record
    // which wrote it without having a preference would have to write false to go unnoticed.
    TArithmetic::sUseThousendsSetting = false;
    TScanValueInfo unset(false);
    EXPECT_FALSE(TArithmetic::sUseThousendsSetting);
}

// The switch is consulted on each call of ApplScanInfo, so changing it needs no renewal of the
// record.
TEST_F(NumberTextTest, ApplicationSettingsFollowTheThousandsSwitch) {
    TArithmetic::sUseThousendsSetting = false;
    EXPECT_EQ(TArithmetic::ApplScanInfo()->useThousands, 0);
    TArithmetic::sUseThousendsSetting = true;
    EXPECT_EQ(TArithmetic::ApplScanInfo()->useThousands, 1);
    // Without a record of the caller's own, the flags decide: kScanSylk selects the exchange
    // record and no flag selects the application's. The pointers are compared, so a copy with
    // equal contents would not do.
    EXPECT_EQ(TArithmetic::ResolveScanInfo(nullptr, kScanSylk), TArithmetic::SylkScanInfo());
    EXPECT_EQ(TArithmetic::ResolveScanInfo(nullptr, 0), TArithmetic::ApplScanInfo());
}

TEST_F(NumberTextTest, OneApplicationRecordWhoseThousandsFlagAloneFollowsTheSwitch) {
    TArithmetic::sUseThousendsSetting = false;
    TScanValueInfo* first = TArithmetic::ApplScanInfo();
    ASSERT_NE(first, nullptr);
    TScanValueInfo before;
    // The whole record is saved as bytes while the switch is off, because the second call answers
    // the same object and would otherwise leave nothing to compare with.
    std::memcpy(&before, first, sizeof before);
    TArithmetic::sUseThousendsSetting = true;
    TScanValueInfo* second = TArithmetic::ApplScanInfo();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->useThousands, 1);
    // The one permitted difference is applied to the saved copy, after which all bytes must agree;
    // a second field that followed the switch would make the comparison fail.
    before.useThousands = 1;
    EXPECT_EQ(std::memcmp(&before, second, sizeof before), 0);
}

TEST(ScanValueInfo, SeparatorsAreMadeDistinct) {
    const struct {
        // The first row of fields holds the decimal, thousands and list separators as given, the
        // second what they must become. A clash is settled by moving a separator to a free
        // character: with "." for both decimal and thousands, thousands becomes "," if the list
        // uses ";", but a blank if the list already uses ",".
        char16_t d, t, l;
        char16_t ed, et, el;
    } table[] = {
        {u'.', u',', u';', u'.', u',', u';'}, // already distinct
        {u',', u'.', u',', u',', u'.', u';'}, // list equals decimal
        {u'.', u',', u',', u'.', u',', u';'}, // list equals thousands
        {u'.', u'.', u',', u'.', u' ', u','}, // thousands equals decimal, list ","
        {u'.', u'.', u';', u'.', u',', u';'},
        {u',', u',', u'.', u',', u' ', u'.'},
        {u',', u',', u';', u',', u'.', u';'},
        {u';', u',', u';', u'.', u',', u';'}, // decimal ";" moves away from the list
        {u'\'', u'\'', u'.', u'\'', u',', u'.'},
        {u'\'', u'\'', u';', u'\'', u'.', u';'},
    };
    for (auto c : table) {
        // MakeSeparatorsDistinct changes its arguments in place, so it gets copies and the row
        // keeps the input for the failure messages. Printing through char is enough because the
        // table holds only ASCII characters.
        uint16_t d = c.d, t = c.t, l = c.l;
        MakeSeparatorsDistinct(&d, &t, &l);
        EXPECT_EQ(d, c.ed) << "case " << char(c.d) << char(c.t) << char(c.l);
        EXPECT_EQ(t, c.et) << "case " << char(c.d) << char(c.t) << char(c.l);
        EXPECT_EQ(l, c.el) << "case " << char(c.d) << char(c.t) << char(c.l);
    }
}

TEST(ScanValueInfo, OldRecordsWidenAndStoredRecordsSwap) {
    TScanValueInfo sylk(true);
    // Two year digits make the widening show its rule for a field the old form lacks: fullCentury
    // must come out as 0.
    sylk.yearDigits = 2;
    TScanValueInfo wide;
    // The old form equals the first kScanValueInfoOldSize bytes of the present one, so a full
    // record can be passed as if it were old. What lies behind those bytes, such as metric and the
    // designators, has to be filled in by the function.
    ExpandOldScanValueInfo(reinterpret_cast<const uint8_t*>(&sylk), &wide);
    EXPECT_EQ(std::memcmp(&wide, &sylk, kScanValueInfoOldSize), 0);
    EXPECT_EQ(wide.fullCentury, 0);
    EXPECT_EQ(wide.metric, 1);
    // The designators start with a blank, as offsets 64 and 66 of the exchange table show, so the
    // letter sits at index 1.
    EXPECT_EQ(wide.pmDesignator[1], u'P');

    TScanValueInfo swapped = sylk;
    // Both fields get bytes that differ from each other, so that the order after swapping can be
    // seen: 01 02 03 04 must turn round as one four-byte unit and 05 06 as one two-byte unit.
    // Zeros would look the same either way.
    swapped.currencyFlags = 0x01020304;
    swapped.reserved2 = 0x0506;
    auto* bytes = reinterpret_cast<uint8_t*>(&swapped);
    SwapScanValueInfo(bytes, kScanValueInfoSize, kTypeScanValueInfo);
    EXPECT_EQ(swapped.dateSeparator, 0x2F00);
    EXPECT_EQ(swapped.hourDigits, 1); // bytes stay
    EXPECT_EQ(swapped.amDesignator[1], 0x4100);
    EXPECT_EQ(swapped.currencyFlags, 0x04030201u);
    EXPECT_EQ(swapped.reserved2, 0x0605);
    // Swapping twice must restore the record. The two fields given test bytes above are cleared
    // first, because sylk holds zero in them.
    SwapScanValueInfo(bytes, kScanValueInfoSize, kTypeScanValueInfo);
    swapped.currencyFlags = 0;
    swapped.reserved2 = 0;
    EXPECT_EQ(std::memcmp(&swapped, &sylk, kScanValueInfoSize), 0);
    // The old form swaps only its own 54 bytes; a short block is left alone.
    TScanValueInfo old = sylk;
    // The old length ends before the designators, which begin at offset 56, so the list separator
    // is swapped while amDesignator keeps its byte order.
    SwapScanValueInfo(reinterpret_cast<uint8_t*>(&old), kScanValueInfoOldSize,
                      kTypeScanValueInfoOld);
    EXPECT_EQ(old.listSeparator, 0x2C00);
    EXPECT_EQ(old.amDesignator[1], u'A');
    // Ten bytes are less than an old record. Had the swap been carried out, the list separator
    // would have gone back from 0x2C00 to 0x002C.
    SwapScanValueInfo(reinterpret_cast<uint8_t*>(&old), 10, kTypeScanValueInfoOld);
    EXPECT_EQ(old.listSeparator, 0x2C00);
}

TEST_F(NumberTextTest, RecordsAsValues) {
    TScanValueInfo sylk(true);
    sylk.yearDigits = 2;
    // Only the first kScanValueInfoOldSize bytes of the full record are handed over, which gives a
    // value in the old form.
    TValue old(kTypeScanValueInfoOld, &sylk, kScanValueInfoOldSize, false);
    // Convert answers a separate value that the test has to release. Type and size are asserted
    // before the payload is viewed as a record, since the cast below checks neither.
    TValue* wide = old.Convert(kTypeScanValueInfo);
    ASSERT_EQ(wide->Type(), kTypeScanValueInfo);
    ASSERT_EQ(wide->size, kScanValueInfoSize);
    // This points into the payload of wide, so it may be used only until the Release below.
    const auto* info = reinterpret_cast<const TScanValueInfo*>(wide->payload);
    EXPECT_EQ(info->dateSeparator, u'/');
    EXPECT_EQ(info->fullCentury, 0);
    EXPECT_EQ(info->metric, 1);
    EXPECT_EQ(info->amDesignator[1], u'A');
    wide->Release();

    TScanValueInfo record(true);
    TSwapBlock swap{reinterpret_cast<uint8_t*>(&record), 0, kTypeScanValueInfo, kScanValueInfoSize,
                    0};
    // The registered manager is called directly with a swap request. It must report the request as
    // handled and change the record in place, turning the decimal point from 0x002E into 0x2E00.
    EXPECT_EQ(TTypeRegistrator::LookupManager(kTypeScanValueInfo)(kOpSwapOne, &swap),
              kManagerHandled);
    EXPECT_EQ(record.decimalSeparator, 0x2E00);
    // Both forms share one manager, which therefore has to tell them apart by the type it is
    // given.
    EXPECT_EQ(TTypeRegistrator::LookupManager(kTypeScanValueInfoOld),
              TTypeRegistrator::LookupManager(kTypeScanValueInfo));
}

// Results start at -9, which no row expects, so an output that the scan leaves unwritten is
// noticed. A scan that finds nothing must still write lengths of 0.
struct TScan {
    int intLength = -9;
    int intValue = -9;
    int numberLength = -9;
    double number = -9;
};

// The text is copied because the handle needs a writable pointer, and the copy lives until the
// results are returned. Bounds are given in UTF-16 units, not in bytes as TextToValue expects.
TScan Scan(const std::u16string& text, uint16_t flags, TScanValueInfo* info) {
    TScan r;
    std::u16string copy = text;
    ScanUniNumber(THandle(copy.data()), 0, static_cast<int>(copy.size()), info, flags, &r.intLength,
                  &r.intValue, &r.numberLength, &r.number);
    return r;
}

TEST_F(NumberTextTest, ScanUniNumberTable) {
    TScanValueInfo sylk(true);
    // The two records differ only in useThousands. With it set, "," separates groups of three
    // digits; without it, "," is read as a decimal point unless the strict flag forbids that.
    TScanValueInfo grouped(true);
    grouped.useThousands = 1;
    const uint16_t all = kScanSign | kScanDecimals | kScanExponent;
    // Each row expects two independent readings of the same text. For "-3e2" the integer reading
    // stops after "-3" with length 2, while the number reading takes all 4 units and gives -300.
    // Lengths include the sign.
    const struct {
        const char16_t* text;
        uint16_t flags;
        bool thousands;
        // The integer reading is limited to 32767 in size: "32768" gives length 0 there but still
        // reads as a number. With grouping, "123,456,789" falls back to its first group, 123.
        int intLength, intValue, numberLength;
        // An exponent that is incomplete or far too long is left out, so "1e99999" reads as 1 with
        // length 1, whereas "1e309" is a well-formed number that becomes infinite and gets length
        // 0. Digits past the fifteenth are rounded away: 123456789012345678 becomes
        // 123456789012346000.
        double number;
    } table[] = {
        {u"12", all, false, 2, 12, 2, 12},
        {u"007", all, false, 3, 7, 3, 7},
        {u"0", all, false, 1, 0, 1, 0},
        {u"-0", all, false, 2, 0, 2, -0.0},
        {u"1.5", all, false, 1, 1, 3, 1.5},
        {u"1,5", all, false, 1, 1, 3, 1.5}, // without grouping "," is a decimal point too
        {u"1,5", all | kScanStrictSylk, false, 1, 1, 1, 1},
        {u"-3e2", all, false, 2, -3, 4, -300},
        {u"+4E-2x", all, false, 2, 4, 5, 0.04},
        {u"1e99999", all, false, 1, 1, 1, 1},
        {u"1e", all, false, 1, 1, 1, 1},
        {u"1e+", all, false, 1, 1, 1, 1},
        {u"2e5", kScanSign | kScanDecimals, false, 1, 2, 1, 2},
        {u"-5", kScanDecimals, false, 0, 0, 0, 0},
        {u"32767", all, false, 5, 32767, 5, 32767},
        {u"32768", all, false, 0, 0, 5, 32768},
        {u"-32767", all, false, 6, -32767, 6, -32767},
        {u"1234567890", all, false, 0, 0, 10, 1234567890},
        {u".5", all, false, 0, 0, 2, 0.5},
        {u"-.", all, false, 0, 0, 0, 0},
        {u"", all, false, 0, 0, 0, 0},
        {u"12.", all, false, 2, 12, 3, 12},
        {u"\uFF11\uFF12", all, false, 2, 12, 2, 12}, // full-width digits
        {u"1e308", all, false, 1, 1, 5, 1e308},
        {u"1e309", all, false, 1, 1, 0, 0}, // infinite: no number
        {u"1e-400", all, false, 1, 1, 6, 0},
        {u"1,234", all, true, 5, 1234, 5, 1234},
        {u"12,345.5", all, true, 6, 12345, 8, 12345.5},
        {u"1,23", all, true, 1, 1, 0, 0},
        {u"12,3456", all, true, 2, 12, 0, 0},
        {u",5", all, true, 0, 0, 0, 0},
        {u"1,", all, true, 1, 1, 1, 1},
        {u"1,234", all | kScanSylk, true, 1, 1, 1, 1},
        {u"123,456,789", all, true, 3, 123, 11, 123456789},
        {u"0.000123", all, false, 1, 0, 8, 0.000123},
        {u"123456789012345678", all, false, 0, 0, 18, 123456789012346000.0},
    };
    for (auto c : table) {
        TScan r = Scan(c.text, c.flags, c.thousands ? &grouped : &sylk);
        // Narrowing unit by unit serves the failure message only; the full-width digits do not
        // survive it.
        std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(r.intLength, c.intLength) << name;
        EXPECT_EQ(r.intValue, c.intValue) << name;
        EXPECT_EQ(r.numberLength, c.numberLength) << name;
        // With length 0 the number has no defined content here, so it is compared only when
        // something was read.
        if (c.numberLength > 0) {
            EXPECT_EQ(r.number, c.number) << name;
            // Equality treats 0.0 and -0.0 as the same, so the sign kept by "-0" needs its own
            // check.
            EXPECT_EQ(std::signbit(r.number), std::signbit(c.number)) << name;
        }
    }
}

TEST_F(NumberTextTest, ScanUniNumberHonoursTheRange) {
    TScanValueInfo sylk(true);
    std::u16string text = u"xx-12.5yy";
    TScan r;
    // The two positions are a start and an end, the end excluded: 2 and 6 cover "-12." in units 2
    // to 5. Taken as a length, 6 would have let the 5 in.
    ScanUniNumber(THandle(text.data()), 2, 6, &sylk, kScanSign | kScanDecimals, &r.intLength,
                  &r.intValue, &r.numberLength, &r.number);
    EXPECT_EQ(r.intLength, 3);
    EXPECT_EQ(r.intValue, -12);
    EXPECT_EQ(r.numberLength, 4); // "-12." - the 5 lies outside the range
    EXPECT_EQ(r.number, -12);
    // An empty range must write length 0 over the 3 from the first call. The number outputs may be
    // null when only the integer reading is wanted.
    ScanUniNumber(THandle(text.data()), 2, 2, &sylk, kScanSign, &r.intLength, &r.intValue, nullptr,
                  nullptr);
    EXPECT_EQ(r.intLength, 0);
}

// Decimal numbers of up to 15 significant digits read exactly as the C library reads them.
TEST_F(NumberTextTest, PlainDecimalsAgreeWithStrtod) {
    TScanValueInfo sylk(true);
    // A fixed seed repeats the same sequence on each run, so a failing text can be reproduced.
    std::mt19937_64 random(20240611);
    const uint16_t all = kScanSign | kScanDecimals | kScanExponent;
    for (int i = 0; i < 40000; ++i) {
        int digits = 1 + static_cast<int>(random() % 15);
        std::string text;
        if (random() % 2) text += '-';
        std::string mantissa;
        for (int d = 0; d < digits; ++d)
            mantissa += static_cast<char>('0' + random() % 10);
        // The point may fall before the first digit, giving texts like ".123", or after the last
        // one, in which case no point is written at all.
        int point = static_cast<int>(random() % (digits + 1));
        text += mantissa.substr(0, static_cast<size_t>(point));
        if (point < digits) {
            text += '.';
            text += mantissa.substr(static_cast<size_t>(point));
        }
        if (random() % 2) {
            text += 'e';
            // Exponents run from -300 to 299. Together with up to 15 digits they go beyond the
            // range of a double, which exercises the infinite case below.
            text += std::to_string(static_cast<int>(random() % 600) - 300);
        }
        std::u16string wide(text.begin(), text.end());
        TScan r = Scan(wide, all, &sylk);
        double expected = std::strtod(text.c_str(), nullptr);
        // Where strtod answers infinity, the scan answers that there is no number.
        if (std::isinf(expected)) {
            EXPECT_EQ(r.numberLength, 0) << text;
            continue;
        }
        // The whole text must be consumed; a correct number from a shorter prefix would otherwise
        // pass for some texts, such as those ending in zeros after the point.
        ASSERT_EQ(r.numberLength, static_cast<int>(text.size())) << text;
        ASSERT_EQ(r.number, expected) << text;
    }
    // Doubles printed with 15 digits read back as the C library reads the text.
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns taken as doubles spread over the whole exponent range, unlike
        // numbers drawn from an interval. Patterns that are infinite or not a number are skipped
        // below.
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        char text[40];
        // One digit before the point and 14 after it make the 15 significant digits up to which
        // exact agreement is expected.
        std::snprintf(text, sizeof text, "%.14e", v);
        std::u16string wide(text, text + std::strlen(text));
        TScan r = Scan(wide, all, &sylk);
        double expected = std::strtod(text, nullptr);
        // Subnormal results are left out of the comparison; zero and normal results must match
        // exactly.
        if (expected != 0 && std::fpclassify(expected) == FP_SUBNORMAL) continue;
        ASSERT_EQ(r.number, expected) << text;
    }
}

// Lengths go in and come back in bytes, so "12" is passed as 4 and a full reading answers 4. The
// handle is passed by address and the stream is null, which selects the handle as the source. When
// the text is refused the answer is -1 and out keeps its value.
int ToValue(const std::u16string& text, uint16_t flags, TScanValueInfo* info, TValue* out) {
    std::u16string copy = text;
    THandle handle(copy.data());
    return TArithmetic::TextToValue(&handle, nullptr, static_cast<int>(copy.size() * 2),
                                    kStrEncodingUTF16, info, flags, out);
}

// For these three types the payload is the address of a double, for others it can be the number
// itself, so the type is checked before the address is followed. A mismatch is recorded without
// ending the test, and -999 is a result that no case expects.
double DoubleOf(const TValue& v) {
    if (v.Type() != kTypeDouble && v.Type() != kTypeDateTime && v.Type() != kTypeDuration) {
        ADD_FAILURE() << "not a double: type " << std::hex << v.Type();
        return -999;
    }
    double d = 0;
    std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
    return d;
}

TEST_F(NumberTextTest, TextToValueNumbers) {
    TScanValueInfo sylk(true);
    TValue v;
    // A whole number that fits comes back as 16.16 fixed, the integer in the upper 16 bits: 12
    // becomes 12 << 16.
    EXPECT_EQ(ToValue(u"12", 0x307, &sylk, &v), 4);
    EXPECT_EQ(v.Type(), kTypeFixed);
    EXPECT_EQ(static_cast<int32_t>(v.payload), 12 << 16);

    // These flags carry 0x20 in addition, and the whole number comes back as a double instead of a
    // fixed value.
    EXPECT_EQ(ToValue(u"-12", 0x327, &sylk, &v), 6);
    EXPECT_EQ(v.Type(), kTypeDouble);
    EXPECT_EQ(DoubleOf(v), -12);

    EXPECT_EQ(ToValue(u"1.5", 0x307, &sylk, &v), 6);
    EXPECT_EQ(v.Type(), kTypeDouble);
    EXPECT_EQ(DoubleOf(v), 1.5);

    EXPECT_EQ(ToValue(u"-3e2", 7 | kScanWantReal, &sylk, &v), 8);
    EXPECT_EQ(DoubleOf(v), -300);

    EXPECT_EQ(ToValue(u"40000", 0x307, &sylk, &v), 10); // too large for the integer reading
    EXPECT_EQ(v.Type(), kTypeDouble);

    // Only what is wanted counts.
    TValue untouched(kTypeInt32, 77);
    EXPECT_EQ(ToValue(u"1.5", 0x107, &sylk, &untouched), -1);
    EXPECT_EQ(untouched.Type(), kTypeInt32);
    // The same text gave a fixed value with 0x307; without the 0x100 bit only the real reading
    // remains, so the result is a double.
    EXPECT_EQ(ToValue(u"12", 0x207, &sylk, &v), 4);
    EXPECT_EQ(v.Type(), kTypeDouble);

    // Prefixes, blanks and kept text.
    EXPECT_EQ(ToValue(u"1e99999", 0x307, &sylk, &untouched), -1);
    // The scan drops the oversized exponent and reads just "1". That leaves text over, which 0x307
    // refuses; with the 0x10 bit the prefix is accepted and the answer is its 2 bytes.
    EXPECT_EQ(ToValue(u"1e99999", 0x317, &sylk, &v), 2);
    EXPECT_EQ(ToValue(u"  7 ", 0x307, &sylk, &untouched), -1);
    // The 0x08 bit admits the blanks around the number, but the answer still counts only the
    // digit, 2 bytes, so it must not be used as the position where reading stopped.
    EXPECT_EQ(ToValue(u"  7 ", 0x30F, &sylk, &v), 2);
    EXPECT_EQ(static_cast<int32_t>(v.payload), 7 << 16);
    // With the 0x2000 bit, text that is no number is kept as a string and counts as fully
    // consumed.
    EXPECT_EQ(ToValue(u"abc", 0x2307, &sylk, &v), 6);
    ASSERT_EQ(v.Type(), kTypeCStr);
    // AcquireStr gives the test a reference of its own, which it returns with Release.
    CStr* s = v.AcquireStr();
    EXPECT_EQ(s->ToUTF8(), "abc");
    s->Release();
    EXPECT_EQ(ToValue(u"", 0x307, &sylk, &untouched), -1);
    EXPECT_EQ(untouched.Type(), kTypeInt32);
}

TEST_F(NumberTextTest, TextToValuePercent) {
    TScanValueInfo sylk(true);
    TValue v;
    // The number is divided by 100 and the answer covers the blank and the sign: four units, 8
    // bytes.
    EXPECT_EQ(ToValue(u"50 %", 0x4000 | 0x200 | 7, &sylk, &v), 8);
    EXPECT_EQ(v.Type(), kTypeDouble);
    EXPECT_EQ(DoubleOf(v), 0.5);
    EXPECT_EQ(ToValue(u"12.5%", 0x4000 | 0x300 | 7, &sylk, &v), 10);
    EXPECT_EQ(DoubleOf(v), 0.125);
    TValue untouched(kTypeInt32, 77);
    // A percentage is a real result, so with only the integer reading wanted it is refused even
    // for a whole number. A sign without digits is refused as well.
    EXPECT_EQ(ToValue(u"50%", 0x4000 | 0x100 | 7, &sylk, &untouched), -1);
    EXPECT_EQ(ToValue(u"%", 0x4000 | 0x200 | 7, &sylk, &untouched), -1);
}

TEST_F(NumberTextTest, TextToValueGroupedNumbers) {
    TScanValueInfo grouped(true);
    grouped.useThousands = 1;
    TValue v;
    // The separator counts in the answer, five units or 10 bytes, but does not affect the type:
    // 1234 still fits fixed.
    EXPECT_EQ(ToValue(u"1,234", 0x307, &grouped, &v), 10);
    EXPECT_EQ(v.Type(), kTypeFixed);
    EXPECT_EQ(static_cast<int32_t>(v.payload), 1234 << 16);
    EXPECT_EQ(ToValue(u"12,345.5", 0x307, &grouped, &v), 16);
    EXPECT_EQ(DoubleOf(v), 12345.5);
    TValue untouched(kTypeInt32, 77);
    // The scan can read the leading 1, but a prefix is not allowed here, so a group of the wrong
    // length refuses the whole text.
    EXPECT_EQ(ToValue(u"1,23", 0x307, &grouped, &untouched), -1);
    EXPECT_EQ(ToValue(u",5", 0x307, &grouped, &untouched), -1);
    EXPECT_EQ(untouched.Type(), kTypeInt32);
}

TEST_F(NumberTextTest, TextToValueDates) {
    TScanValueInfo dmy(true);
    const uint16_t flags = 0x0700 | 7;
    // Two-digit years are put into a century, 05 into 2005 and 26 into 1926, while four digits are
    // taken literally, so 0026 is the year 26. Three digits are no year. Days are checked against
    // the month, which admits 29/2 in 2000 but not 31/2.
    const struct {
        const char16_t* text;
        int32_t day; // 0: refused
    } table[] = {
        {u"31/12/1999", DayNumberOf(1999, 12, 31)},
        {u"1/2/05", DayNumberOf(2005, 2, 1)},
        {u"1/2/26", DayNumberOf(1926, 2, 1)},
        {u"1/2/0026", DayNumberOf(26, 2, 1)},
        {u"31/2/2000", 0},
        {u"29/2/2000", DayNumberOf(2000, 2, 29)},
        {u"1/2", DayNumberOf(2001, 2, 1)}, // this year
        {u"1/2/", DayNumberOf(2001, 2, 1)},
        {u"1/2/123", 0},
        {u"1/13/2000", 0},
        {u"0/1/2000", 0},
        {u"1/", 0},
    };
    for (auto c : table) {
        std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        TValue v(kTypeInt32, 77);
        int answer = ToValue(c.text, flags, &dmy, &v);
        // The starting value of type kTypeInt32 must still be there after a refusal.
        if (c.day == 0) {
            EXPECT_EQ(v.Type(), kTypeInt32) << name;
            continue;
        }
        // The whole text must be consumed, including the trailing separator of "1/2/", which makes
        // 8 bytes.
        EXPECT_EQ(answer, static_cast<int>(2 * std::char_traits<char16_t>::length(c.text))) << name;
        ASSERT_EQ(v.Type(), kTypeDateTime) << name;
        EXPECT_EQ(DoubleOf(v), c.day) << name;
    }
    // "This year" comes from a clock that does not wrap in 2040.
    PinHostClock(true, 2524608000, 0); // 2050-01-01
    TValue later;
    // The missing year is taken when the text is read: the same "1/2" fell in 2001 in the table
    // above.
    EXPECT_EQ(ToValue(u"1/2", flags, &dmy, &later), 6);
    EXPECT_EQ(DoubleOf(later), DayNumberOf(2050, 2, 1));
    // The year-month-day case further down again expects 2001 for a date without a year.
    PinHostClock(true, 981201600, 0);
    // A date with a time.
    TValue v;
    // A time after a date is read although these flags lack the 0x0800 bit used in the cases for
    // times alone. 18:00 adds 18/24, or 0.75, and the 16 units make 32 bytes.
    EXPECT_EQ(ToValue(u"31/12/1999 18:00", flags, &dmy, &v), 32);
    EXPECT_EQ(DoubleOf(v), DayNumberOf(1999, 12, 31) + 0.75);
    // Two groups are refused in strict reading and when the separator could be a decimal point.
    TValue untouched(kTypeInt32, 77);
    EXPECT_EQ(ToValue(u"1/2", flags | kScanStrictSylk, &dmy, &untouched), -1);
    TScanValueInfo dotted = dmy;
    dotted.dateSeparator = u'.';
    // Only the date reading is wanted here, so the refusal concerns the date itself; a third group
    // removes the doubt and the next text is accepted.
    EXPECT_EQ(ToValue(u"1.2", 0x0400 | 7, &dotted, &untouched), -1);
    EXPECT_EQ(ToValue(u"1.2.2003", 0x0400 | 7, &dotted, &v), 16);
    EXPECT_EQ(DoubleOf(v), DayNumberOf(2003, 2, 1));
    // Year-month-day orders read two groups as month and day.
    TScanValueInfo ymd = dmy;
    ymd.dateOrder = kDateYMD;
    EXPECT_EQ(ToValue(u"2003/2/1", flags, &ymd, &v), 16);
    EXPECT_EQ(DoubleOf(v), DayNumberOf(2003, 2, 1));
    // In this order "3/4" is the fourth of March; day-month-year would make it the third of April.
    // A trailing separator after two groups is refused here, although "1/2/" is accepted in
    // day-month-year order.
    EXPECT_EQ(ToValue(u"3/4", flags, &ymd, &v), 6);
    EXPECT_EQ(DoubleOf(v), DayNumberOf(2001, 3, 4));
    EXPECT_EQ(ToValue(u"3/4/", flags, &ymd, &untouched), -1);
}

TEST_F(NumberTextTest, ThreeOneDigitGroupsAreNoDate) {
    // "1-2-3" (or "1/2/3") has a year of one digit: no date in any order, whatever the
    // separator; with a prefix allowed, only its leading integer is read.
    for (const char16_t separator : {u'-', u'/'}) {
        const std::u16string text = std::u16string(u"1") + separator + u"2" + separator + u"3";
        // Six codes are tried, as many as there are ways to arrange day, month and year, so the
        // one-digit year cannot be accepted by falling into another place.
        for (uint8_t order = 0; order < 6; ++order) {
            TScanValueInfo info(true);
            info.dateSeparator = separator;
            info.dateOrder = order;
            SCOPED_TRACE(testing::Message()
                         << "order " << int(order) << " separator " << char(separator));
            TValue whole(kTypeInt32, 77);
            EXPECT_EQ(ToValue(text, 0x0700 | 7, &info, &whole), -1);
            EXPECT_EQ(whole.Type(), kTypeInt32);
            TValue prefix(kTypeInt32, 77);
            // The additional 0x10 bit permits a prefix. What remains is the integer 1, one unit or
            // 2 bytes, and not a date made of the first two groups.
            EXPECT_EQ(ToValue(text, 0x0710 | 7, &info, &prefix), 2);
            EXPECT_EQ(prefix.Type(), kTypeFixed);
            EXPECT_EQ(prefix.GetFixed(), 1 << 16);
        }
    }
}

TEST_F(NumberTextTest, TextToValueTimes) {
    TScanValueInfo sylk(true);
    const uint16_t flags = 0x0B00 | 7;
    // Times are fractions of a day: 9:05 is 545 minutes, and 545 / 1440 is the expected value.
    // With a designator the hour must be a 12-hour one, so 12:00 AM is 0 and 13:00 PM is refused.
    // Minutes need two digits.
    const struct {
        const char16_t* text;
        double value; // < 0: refused
    } table[] = {
        {u"9:05", (9 * 60 + 5) / 1440.0},
        {u"9:05:30", (9 * 3600 + 5 * 60 + 30) / 86400.0},
        {u"12:00 AM", 0},
        {u"12:00 PM", 0.5},
        {u"1:00 pm", 13 / 24.0},
        {u"13:00 PM", -1},
        {u"24:00", -1},
        {u"23:60", -1},
        {u"9:5", -1},
        {u"9", -1},
    };
    for (auto c : table) {
        std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        TValue v(kTypeInt32, 77);
        ToValue(c.text, flags, &sylk, &v);
        if (c.value < 0) {
            // These flags also want numbers, so a text such as "9" may still give a value; the
            // test asks only that it is not a time.
            EXPECT_NE(v.Type(), kTypeDateTime) << name;
            continue;
        }
        ASSERT_EQ(v.Type(), kTypeDateTime) << name;
        EXPECT_DOUBLE_EQ(DoubleOf(v), c.value) << name;
    }
    TValue untouched(kTypeInt32, 77);
    EXPECT_EQ(ToValue(u"9:05", flags | kScanStrictSylk, &sylk, &untouched), -1);
    // The alternative designators take 24-hour hours on their own side of noon.
    TScanValueInfo alt = sylk;
    // Both alternative designators are single letters here. Unlike "13:00 PM", "13:00n" is
    // accepted, but 11:00 does not belong to the second letter nor 12:00 to the first.
    alt.amDesignatorAlt[0] = u'v';
    alt.pmDesignatorAlt[0] = u'n';
    TValue v;
    EXPECT_EQ(ToValue(u"13:00n", flags, &alt, &v), 12);
    EXPECT_DOUBLE_EQ(DoubleOf(v), 13 / 24.0);
    EXPECT_EQ(ToValue(u"11:00n", flags, &alt, &untouched), -1);
    EXPECT_EQ(ToValue(u"12:00v", flags, &alt, &untouched), -1);
}

TEST_F(NumberTextTest, TextToValueDurations) {
    TScanValueInfo sylk(true);
    const uint16_t flags = 0x1000 | 7;
    TValue v;
    // Parts are added as fractions of a day: 1.5 hours / 24 is 0.0625.
    EXPECT_EQ(ToValue(u"1h 30m", flags, &sylk, &v), 12);
    EXPECT_EQ(v.Type(), kTypeDuration);
    EXPECT_EQ(DoubleOf(v), 0.0625);
    // The leading sign applies to the whole duration, -(1 + 0.5), and unit letters may be upper
    // case.
    EXPECT_EQ(ToValue(u"-1D 12H", flags, &sylk, &v), 14);
    EXPECT_EQ(DoubleOf(v), -1.5);
    // A part may have a fraction. The zero seconds are there because a single part, like "5h"
    // below, is not accepted as a duration.
    EXPECT_EQ(ToValue(u"1.5h 0s", flags, &sylk, &v), 14);
    EXPECT_EQ(DoubleOf(v), 0.0625);
    TValue untouched(kTypeInt32, 77);
    // The refused texts have units in rising order, a single part, a sign inside, a repeated unit,
    // a number without a unit, and a day count of 1e12.
    for (const char16_t* refused : {u"30m 1h", u"5h", u"1h -30m", u"1h 1h", u"1h30", u"1e12d 1h"})
        EXPECT_EQ(ToValue(refused, flags, &sylk, &untouched), -1)
            << std::string(refused, refused + std::char_traits<char16_t>::length(refused));
    EXPECT_EQ(untouched.Type(), kTypeInt32);
}

TEST_F(NumberTextTest, TextToValueFromStreamsAndEightBitText) {
    TScanValueInfo sylk(true);
    TValue v;
    // Latin-1 text: the answer counts bytes.
    char latin[] = "  42  ";
    THandle handle(latin);
    // One byte per character makes the answer 2 for "42", where UTF-16 text would give 4. The
    // blanks are skipped and again not counted.
    EXPECT_EQ(TArithmetic::TextToValue(&handle, nullptr, 6, 0, &sylk, 0x30F, &v), 2);
    EXPECT_EQ(static_cast<int32_t>(v.payload), 42 << 16);
    // UTF-8 text whose value follows a two-byte character: the answer is in bytes.
    const char utf8[] = "1.5\xC2\xB5";
    THandle u8(const_cast<char*>(utf8));
    // The micro sign takes two of the 5 bytes. It stays unread because the flags permit a prefix,
    // and the answer is the 3 bytes of "1.5".
    EXPECT_EQ(TArithmetic::TextToValue(&u8, nullptr, 5, kStrEncodingUTF8, &sylk, 0x317, &v), 3);
    // A stream: the bytes at its position are read and the position is restored.
    char bytes[] = "xx-2.25yy";
    // The size leaves out the closing zero of the array, so the stream ends with "yy".
    TPtrStream stream(bytes, sizeof bytes - 1, false);
    stream.SetPos(2);
    // Five bytes from position 2 are exactly "-2.25"; the letters behind it are not part of the
    // request, so no prefix flag is needed.
    EXPECT_EQ(TArithmetic::TextToValue(nullptr, &stream, 5, kStrEncoding8Bit, &sylk, 0x307, &v), 5);
    EXPECT_EQ(DoubleOf(v), -2.25);
    EXPECT_EQ(stream.GetPos(), 2);
    // A stream shorter than asked reads what there is.
    stream.SetPos(7);
    TValue untouched(kTypeInt32, 77);
    // Position 7 is where "yy" begins, so two bytes are found instead of 300. They hold no number,
    // and the position must be restored after this failure too.
    EXPECT_EQ(TArithmetic::TextToValue(nullptr, &stream, 300, 0, &sylk, 0x307, &untouched), -1);
    EXPECT_EQ(stream.GetPos(), 7);
    // A call with neither handle nor stream, and one with a negative length, are refused with -1
    // like unreadable text.
    EXPECT_EQ(TArithmetic::TextToValue(nullptr, nullptr, 3, 0, &sylk, 0x307, &untouched), -1);
    EXPECT_EQ(TArithmetic::TextToValue(&handle, nullptr, -1, 0, &sylk, 0x307, &untouched), -1);
}

TEST_F(NumberTextTest, ApplicationSettingsReadTheLocalesNumbers) {
    // Null settings select the application's record that SetUp renewed with grouping on. The dot
    // then separates groups and the comma decimals, so the seven units of "1.234,5" give 1234.5
    // and 14 bytes.
    TValue v;
    // The German-like locale: comma decimals, dot grouping, dotted dates.
    EXPECT_EQ(ToValue(u"1.234,5", 0x307, nullptr, &v), 14);
    EXPECT_EQ(DoubleOf(v), 1234.5);
    EXPECT_EQ(ToValue(u"3.4.2001", 0x0707, nullptr, &v), 16);
    EXPECT_EQ(DoubleOf(v), DayNumberOf(2001, 4, 3));
    // With the exchange flag, a date the exchange settings cannot read is tried with the
    // application's.
    EXPECT_EQ(ToValue(u"3.4.2001", 0x0747, nullptr, &v), 16);
    // The exchange date separator is "/", so this date can only come from the second attempt.
    EXPECT_EQ(v.Type(), kTypeDateTime);
    EXPECT_EQ(DoubleOf(v), DayNumberOf(2001, 4, 3));
}

TEST_F(NumberTextTest, StringsToNumbers) {
    TValue v;
    CStr* text = new CStr("2.5");
    TValue str(text, kCStrClassTag);
    // The test gives up its own reference once the value holds the string, leaving the value to
    // keep it alive.
    text->Release();
    CStrToNumber(&str, &v, TArithmetic::SylkScanInfo());
    EXPECT_EQ(v.Type(), kTypeDouble);
    EXPECT_EQ(DoubleOf(v), 2.5);
    CStr* bad = new CStr("two");
    TValue badStr(bad, kCStrClassTag);
    bad->Release();
    CStrToNumber(&badStr, &v, TArithmetic::SylkScanInfo());
    // CStrToNumber has no result to report failure with: text that is no number gives a fixed 0,
    // which replaces the 2.5 that v held before.
    EXPECT_EQ(v.Type(), kTypeFixed);
    EXPECT_EQ(v.payload, 0u);
}

TEST_F(NumberTextTest, DigitsAndEmptiness) {
    EXPECT_EQ(TArithmetic::UnicodeToDigit(u'0'), 0);
    EXPECT_EQ(TArithmetic::UnicodeToDigit(u'9'), 9);
    // Full-width digits count as digits. The character directly after them does not, and neither
    // does 0x0660, although Unicode classes it as a decimal digit.
    EXPECT_EQ(TArithmetic::UnicodeToDigit(0xFF10), 0);
    EXPECT_EQ(TArithmetic::UnicodeToDigit(0xFF19), 9);
    EXPECT_EQ(TArithmetic::UnicodeToDigit(0xFF1A), -1);
    EXPECT_EQ(TArithmetic::UnicodeToDigit(u'a'), -1);
    EXPECT_EQ(TArithmetic::UnicodeToDigit(0x0660), -1);

    TValue empty;
    EXPECT_TRUE(TArithmetic::IsEmpty(&empty));
    TValue emptyText(kTypeUnicodeText, nullptr, 0, false);
    EXPECT_TRUE(TArithmetic::IsEmpty(&emptyText));
    CStr* s = new CStr("");
    TValue emptyStr(s, kCStrClassTag);
    s->Release();
    EXPECT_TRUE(TArithmetic::IsEmpty(&emptyStr));
    // Emptiness concerns missing content, not the number: a fixed 0 is a value, while text or a
    // string of length 0 is empty.
    TValue zero(kTypeFixed, uintptr_t{0});
    EXPECT_FALSE(TArithmetic::IsEmpty(&zero));
}

} // namespace
