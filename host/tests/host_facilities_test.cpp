/*
 * Checks the small services the host layer answers: a wrapping millisecond counter, available
 * memory, the ANSI code page, and the input and beep state. Parsing and arithmetic are tested on
 * fixed values first, and then the live call is compared with the system or the environment. The
 * live parts touch state shared by the whole process, such as LC_ALL, the modifier keys and the
 * cursor count, so these tests put back what they change.
 */
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/kernel/available_memory.h"
#include "host/alerts/beep.h"
#include "host/text/code_page.h"
#include "host/input/cursor.h"
#include "host/input/double_click_time.h"
#include "host/input/keyboard_state.h"
#include "host/kernel/tick_count.h"

namespace {

TEST(TickCount, MonotonicInMilliseconds) {
    const uint32_t start = HostTickCount();
    uint32_t last = start;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t now = HostTickCount();
        // The difference is unsigned, so a step backwards by 1 would appear as 0xFFFFFFFF.
        // Anything under half the range counts as forward.
        EXPECT_LT(TicksElapsed(last, now), 0x80000000u) << "went backwards";
        last = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t elapsed = TicksElapsed(start, HostTickCount());
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 10000u);
}

TEST(TickCount, ElapsedIsRightAcrossTheWrap) {
    // 16 ticks lead up to the wrap and 16 follow it, which makes 0x20.
    EXPECT_EQ(TicksElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(TicksElapsed(5, 5), 0u);
    EXPECT_EQ(TicksElapsed(0xFFFFFFFFu, 1999), 2000u);
}

TEST(AvailableMemory, ParsesMemAvailable) {
    const char* meminfo = "MemTotal:       16303424 kB\n"
                          "MemFree:         1234567 kB\n"
                          "MemAvailable:    8123456 kB\n"
                          "Buffers:          120000 kB\n";
    // The kernel's kB is 1024 bytes. A missing line, digits or unit, and a number too large, all
    // give the unknown value and never a partial figure.
    EXPECT_EQ(ParseMemAvailable(meminfo), int64_t{8123456} * 1024);
    EXPECT_EQ(ParseMemAvailable("MemTotal: 5 kB\n"), kAvailableMemoryUnknown);
    EXPECT_EQ(ParseMemAvailable("MemAvailable: kB\n"), kAvailableMemoryUnknown);
    EXPECT_EQ(ParseMemAvailable("MemAvailable: 12"), kAvailableMemoryUnknown);
    EXPECT_EQ(ParseMemAvailable("MemAvailable: 99999999999999999999999 kB\n"),
              kAvailableMemoryUnknown);
    EXPECT_EQ(ParseMemAvailable(""), kAvailableMemoryUnknown);
}

TEST(AvailableMemory, ReadsTheSystemFigure) {
    std::ifstream in("/proc/meminfo");
    if (!in) GTEST_SKIP() << "no /proc/meminfo";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int64_t expected = ParseMemAvailable(text);
    const int64_t got = HostAvailableMemory();
    ASSERT_GT(got, 0);
    // The figure moves while other programs run; it must be the same order of magnitude.
    EXPECT_LT(std::llabs(got - expected), expected / 4 + (int64_t{64} << 20));
}

TEST(CodePage, FollowsTheLocale) {
    struct Case {
        const char* locale;
        uint16_t codePage;
    };
    // The language decides, not the charset after the dot; Chinese also needs the country, 936 for
    // CN and 950 for TW. "ruby" shows that a language must match whole and not by its first two
    // letters.
    const Case cases[] = {
        {"C", 1252},         {"POSIX", 1252},       {"en_US.UTF-8", 1252},
        {"de_DE", 1252},     {"ja_JP.UTF-8", 932},  {"zh_CN.GB18030", 936},
        {"zh_TW.Big5", 950}, {"ko_KR", 949},        {"ru_RU.UTF-8", 1251},
        {"pl_PL", 1250},     {"el_GR", 1253},       {"tr_TR", 1254},
        {"he_IL", 1255},     {"ar_EG", 1256},       {"lt_LT", 1257},
        {"th_TH", 874},      {"sr_RS@latin", 1251}, {"", 1252},
        {"z", 1252},         {"ruby", 1252},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageOfLocale(c.locale), c.codePage) << c.locale;
}

TEST(CodePage, ReadsTheEnvironment) {
    const char* saved = std::getenv("LC_ALL");
    // setenv may invalidate the pointer getenv gave, so the text is copied first. The pointer
    // afterwards only tells whether the variable was set at all.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(HostAnsiCodePage(), 932);
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(HostAnsiCodePage(), 1252);
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(HeadlessDefaults, KeysBeepCursorAndDoubleClick) {
    EXPECT_EQ(HostModifierKeys(), 0);
    SetHostModifierKeys(kModifierShift | kModifierControl);
    EXPECT_EQ(HostModifierKeys(), 0x12);
    SetHostModifierKeys(0);
    // Beeps are counted for the whole process, so only the increase is compared.
    const uint32_t beeps = HostBeepCount();
    HostBeep();
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(HostDoubleClickMilliseconds(), 500u);
    HostSetArrowCursor();
    // A change of 0 reads the count without moving it, and the +1 below undoes the -1.
    const int32_t shown = HostChangeCursorDisplayCount(0);
    EXPECT_EQ(HostChangeCursorDisplayCount(-1), shown - 1);
    EXPECT_EQ(HostChangeCursorDisplayCount(+1), shown);
}

} // namespace
