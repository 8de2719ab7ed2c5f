#include "components/styles/field_lengths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The texts a length field takes, in points, and those it refuses.
TEST(FieldLengths, TheTextsALengthFieldTakesAndRefuses) {
    const struct {
        const char16_t* text;
        bool ok;
        double points;
    } cases[] = {
        {u"12", true, 12},
        {u" 12.5 pt ", true, 12.5},
        {u"\t12\u00A0pt\t", true, 12},
        {u"12pt", true, 12},
        {u"1 in", true, 72},
        {u"25,4 mm", true, 72},
        {u"25.4mm", true, 72},
        {u"2 cm", true, 72 / 2.54 * 2},
        {u"-3 pt", true, -3},
        {u"+3", true, 3},
        {u".5", true, 0.5},
        {u"5.", true, 5},
        {u"0", true, 0},
        {u"", false, 0},
        {u"   ", false, 0},
        {u"pt", false, 0},
        {u"abc", false, 0},
        {u"1..2", false, 0},
        {u"1,2,3", false, 0},
        {u"1-2", false, 0},
        {u"--1", false, 0},
        {u"+-1", false, 0},
        {u"-", false, 0},
        {u"+", false, 0},
        {u"1e3", false, 0},
        {u"3 feet", false, 0},
        {u"3 PT", false, 0},
        {u"50 %", false, 0},
        {u"1 in 2", false, 0},
        {u"1 line", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        double points = -999;
        ASSERT_EQ(ParseFieldLength(c.text, &points), c.ok);
        if (c.ok) {
            EXPECT_NEAR(points, c.points, 1e-9);
        } else {
            EXPECT_EQ(points, -999) << "a refused text leaves the value";
        }
    }
}

// The number and the word after it, for the fields that take more than lengths (a scale, lines).
TEST(FieldLengths, ANumberAndItsWord) {
    TFieldNumber typed;
    ASSERT_TRUE(SplitFieldNumber(u" 50 % ", &typed));
    EXPECT_EQ(typed.number, 50);
    EXPECT_EQ(typed.unit, u"%");
    ASSERT_TRUE(SplitFieldNumber(u"1,5 lines", &typed));
    EXPECT_EQ(typed.number, 1.5);
    EXPECT_EQ(typed.unit, u"lines");
    EXPECT_FALSE(SplitFieldNumber(u"lines", &typed));
}

// What the fields show: two decimals at most, no trailing zeros, in points.
TEST(FieldLengths, TheTextsTheFieldsShow) {
    const struct {
        double value;
        const char16_t* number;
    } cases[] = {
        {0, u"0"},          {-0.001, u"0"},  {12, u"12"},   {12.5, u"12.5"},
        {12.346, u"12.35"}, {-3.1, u"-3.1"}, {100, u"100"}, {1.999, u"2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FieldNumberText(c.value), c.number) << c.value;
    }
    EXPECT_EQ(FieldLengthText(40.5), u"40.5 pt");
    // A shown length reads back as itself.
    double points = 0;
    ASSERT_TRUE(ParseFieldLength(FieldLengthText(72 / 2.54), &points));
    EXPECT_NEAR(points, 28.35, 1e-9);
}

} // namespace
