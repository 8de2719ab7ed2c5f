// The separation choices as the print settings keep them: written and read back, and damaged
// forms refused whole.
#include "print/loops/sep_choices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TPlateSetting Plate(const char16_t* name, bool printed, double frequency = 0, double angle = 0) {
    TPlateSetting plate;
    plate.name = name;
    plate.printed = printed;
    plate.frequency = frequency;
    plate.angle = angle;
    return plate;
}

TEST(SepChoicesTest, ChoicesComeBackAsTheyWereWritten) {
    TSepChoices cases[3];
    cases[0].plates = {Plate(u"Magenta", false)};
    cases[1].processOnly = true;
    cases[1].screenSet = u"Fine\tscreens";
    cases[1].plates = {Plate(u"Cyan", true, 60, 15), Plate(u"Pantone\\Orange\n2", false, 133, -45)};
    cases[2].blackAndSpotsOnly = true;
    for (const TSepChoices& c : cases) {
        TSepChoices read;
        ASSERT_TRUE(ReadSepChoices(WriteSepChoices(c), &read));
        EXPECT_EQ(read.processOnly, c.processOnly);
        EXPECT_EQ(read.blackAndSpotsOnly, c.blackAndSpotsOnly);
        EXPECT_EQ(read.screenSet, c.screenSet);
        ASSERT_EQ(read.plates.size(), c.plates.size());
        for (size_t i = 0; i < c.plates.size(); ++i) {
            EXPECT_EQ(read.plates[i].name, c.plates[i].name);
            EXPECT_EQ(read.plates[i].printed, c.plates[i].printed);
            EXPECT_DOUBLE_EQ(read.plates[i].frequency, c.plates[i].frequency);
            EXPECT_DOUBLE_EQ(read.plates[i].angle, c.plates[i].angle);
        }
    }
}

TEST(SepChoicesTest, DamagedFormsAreRefusedAndNothingIsTaken) {
    const char16_t* damaged[] = {
        u"",                            // nothing
        u"2\n0\t0\t",                   // another version
        u"1",                           // no choices line
        u"1\n0\t2\t",                   // a flag that is none
        u"1\n0\t0",                     // a field missing
        u"1\n0\t0\t\nCyan\t1\t60",      // a plate's field missing
        u"1\n0\t0\t\n\t1\t0\t0",        // a plate without a name
        u"1\n0\t0\t\nCyan\t1\t6e1\t0",  // not a plain number
        u"1\n0\t0\t\nCyan\\x\t1\t0\t0", // an escape that is none
        u"1\n0\t0\t\nCyan\t1\t0\t0\\",  // an escape at the end
    };
    for (const char16_t* form : damaged) {
        SCOPED_TRACE(std::string(form, form + std::char_traits<char16_t>::length(form)));
        TSepChoices read;
        read.screenSet = u"kept";
        EXPECT_FALSE(ReadSepChoices(form, &read));
        EXPECT_EQ(read.screenSet, u"kept");
    }
    // Too many plates, or too long a form.
    std::u16string many = u"1\n0\t0\t";
    for (size_t i = 0; i <= kMostStoredPlates; ++i)
        many += u"\nP\t0\t0\t0";
    TSepChoices read;
    EXPECT_FALSE(ReadSepChoices(many, &read));
    EXPECT_FALSE(ReadSepChoices(u"1\n0\t0\t" + std::u16string(kLongestStoredChoices, u'a'), &read));
}

TEST(SepChoicesTest, AScreenOutsideWhatAPlateMayHaveIsDropped) {
    const struct {
        const char16_t* form;
        bool screen;
    } cases[] = {
        {u"1\n0\t0\t\nCyan\t1\t60\t15", true},   {u"1\n0\t0\t\nCyan\t1\t1000\t-360", true},
        {u"1\n0\t0\t\nCyan\t1\t0.5\t15", false}, {u"1\n0\t0\t\nCyan\t1\t1001\t15", false},
        {u"1\n0\t0\t\nCyan\t1\t60\t361", false},
    };
    for (const auto& c : cases) {
        TSepChoices read;
        ASSERT_TRUE(ReadSepChoices(c.form, &read));
        ASSERT_EQ(read.plates.size(), 1u);
        EXPECT_EQ(read.plates[0].HasScreen(), c.screen);
        EXPECT_EQ(read.plates[0].angle != 0, c.screen);
    }
    // Both boxes set: only the process plates print.
    TSepChoices both;
    ASSERT_TRUE(ReadSepChoices(u"1\n1\t1\t", &both));
    EXPECT_TRUE(both.processOnly);
    EXPECT_FALSE(both.blackAndSpotsOnly);
}

} // namespace
