/*
 * Checks the host's locale record and its clock, which are both state of the whole process. The
 * locale tests switch LC_ALL within a scope and have the record built anew on entry and exit; the
 * tests that pin a record or a time release it at their end, so that later tests see the real one
 * again.
 */
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "host/kernel/clock.h"
#include "host/text/locale_settings.h"

namespace {

// Runs with the given LC_ALL and puts the environment back afterwards.
class ScopedLocaleEnvironment {
public:
    // The old value is copied before setenv, which may make the pointer from getenv invalid. The
    // refresh comes last, as it has to see the new value.
    explicit ScopedLocaleEnvironment(const char* value) {
        const char* old = std::getenv("LC_ALL");
        hadOld = old != nullptr;
        if (hadOld) oldValue = old;
        setenv("LC_ALL", value, 1);
        RefreshHostLocaleSettings();
    }
    ~ScopedLocaleEnvironment() {
        if (hadOld)
            setenv("LC_ALL", oldValue.c_str(), 1);
        else
            unsetenv("LC_ALL");
        RefreshHostLocaleSettings();
    }

private:
    // Kept apart from oldValue because a variable that was unset must be unset again, not set to
    // an empty text.
    bool hadOld = false;
    std::string oldValue;
};

TEST(LocaleSettings, TheCLocaleReadsAsUsDates) {
    ScopedLocaleEnvironment c("C");
    const THostLocaleSettings& s = HostLocaleSettings();
    // 0 stands for month, day, year, in line with the MM/dd/yy format below.
    EXPECT_EQ(s.dateOrder, 0);
    EXPECT_FALSE(s.fullCentury);
    EXPECT_EQ(s.dateSeparator, u"/");
    EXPECT_EQ(s.timeSeparator, u":");
    EXPECT_FALSE(s.twelveHour);
    EXPECT_TRUE(s.hourLeadingZero);
    EXPECT_EQ(s.decimalSeparator, u".");
    EXPECT_EQ(s.thousandsSeparator, u","); // the C locale has none: the usual one
    EXPECT_EQ(s.listSeparator, u",");
    EXPECT_EQ(s.amDesignator, u"AM");
    EXPECT_EQ(s.pmDesignator, u"PM");
    EXPECT_EQ(s.monthNames[0], u"January");
    EXPECT_EQ(s.monthAbbrevs[11], u"Dec");
    EXPECT_EQ(s.dayNames[0], u"Sunday");
    EXPECT_EQ(s.dayAbbrevs[6], u"Sat");
    EXPECT_EQ(s.shortDateFormat, u"MM/dd/yy");
    EXPECT_EQ(s.timeFormat, u"HH:mm:ss");
}

TEST(LocaleSettings, AnUnknownLocaleFallsBackToTheCLocale) {
    ScopedLocaleEnvironment unknown("xx_NOWHERE.UTF-8");
    EXPECT_EQ(HostLocaleSettings().decimalSeparator, u".");
    EXPECT_EQ(HostLocaleSettings().monthNames[1], u"February");
}

TEST(LocaleSettings, APinnedRecordWins) {
    // Only two fields are changed, and they differ from what the C locale gives, so a pin without
    // effect would show.
    THostLocaleSettings pinned;
    pinned.decimalSeparator = u",";
    pinned.monthNames[0] = u"Januar";
    PinHostLocaleSettings(&pinned);
    EXPECT_EQ(HostLocaleSettings().decimalSeparator, u",");
    EXPECT_EQ(HostLocaleSettings().monthNames[0], u"Januar");
    // A null pointer releases the pin. This has to happen before pinned goes out of scope.
    PinHostLocaleSettings(nullptr);
    EXPECT_NE(HostLocaleSettings().monthNames[0], u"Januar");
}

TEST(Clock, SystemAndPinnedTime) {
    // Read first, so that it is a lower bound for the host clock; the 5 s above it leave room for
    // a slow machine.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t utc = HostUTCSeconds();
    EXPECT_GE(utc, before);
    EXPECT_LE(utc, before + 5);
    // The local clock differs from UTC by a zone offset of at most 26 hours.
    EXPECT_LE(std::llabs(HostLocalSeconds() - HostUTCSeconds()), 26 * 3600);
    // The offset is added to the pinned UTC time: 1000 - 3600 = -2600, so local seconds may be
    // negative.
    PinHostClock(true, 1000, -3600);
    EXPECT_EQ(HostUTCSeconds(), 1000);
    EXPECT_EQ(HostLocalSeconds(), -2600);
    PinHostClock(false);
    EXPECT_GE(HostUTCSeconds(), before);
}

} // namespace
