/*
 * Checks what InitInstance leaves behind for the rest of the program: the floating-point mode, the
 * SIGFPE handler, the instance handles, the version record and three hooks. Handler, mode, handles
 * and hooks belong to the whole process, so the main test saves them first and puts them back;
 * each hook is checked through the value returned or read around its restoring. FillVersionRecord
 * is tested apart on fixed texts, and the main test also uses it to work out what the running
 * kernel should give.
 */
#include "desktop/startup/init_instance.h"

#include "host/kernel/float_unit.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "desktop/windows/alert_windows.h"
#include "desktop/services/module_file.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/entry/instance_setup.h"
#include "ui/views/windows/close_window_signal.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/utsname.h>

namespace {

TEST(InitInstance, IsWhatTheProgramEntryCalls) {
    EXPECT_EQ(gInitInstance, &InitInstance);
}

TEST(InitInstance, SetsTheFloatUnitTheVersionRecordAndTheInstances) {
    HINSTANCE const beforeInstance = gActInstance;
    HINSTANCE const beforePrevious = gPrevInstance;
    struct sigaction beforeSignal {};
    sigaction(SIGFPE, nullptr, &beforeSignal);
    std::fenv_t beforeUnit;
    std::fegetenv(&beforeUnit);

    // Setting null returns the earlier hook and leaves none in place, so whatever is found after
    // the call was put there by InitInstance.
    IAlertWindows* const beforeAlerts = SetAlertWindows(nullptr);
    const CCloseWindowSignal::TPumpHook beforePump = CCloseWindowSignal::SetPumpHook(nullptr);
    IReferenceListUses* const beforeUses = SetReferenceListUses(nullptr);

    // Disturbs the rounding on purpose, so that the later check of the mode rests on InitInstance
    // having set it.
    std::fesetround(FE_UPWARD);
    HINSTANCE const instance = ProgramInstanceHandle();
    EXPECT_TRUE(InitInstance(instance, nullptr, 1));
    // Cautions and alerts show as windows from now on.
    EXPECT_EQ(AlertWindows(), &WinAlertWindows());
    SetAlertWindows(beforeAlerts);
    // The main thread waits for a window closing by running it.
    EXPECT_NE(CCloseWindowSignal::SetPumpHook(beforePump), nullptr);
    // References to the module documents' lists hold uses of their entries.
    EXPECT_EQ(SetReferenceListUses(beforeUses), CCalcModule::ListUses());
    EXPECT_TRUE(FloatUnitInProgramMode());
    struct sigaction handler {};
    sigaction(SIGFPE, nullptr, &handler);
    // With this flag the handler takes the form with three arguments, which is told about the
    // fault and the state it happened in.
    EXPECT_TRUE(handler.sa_flags & SA_SIGINFO);
    EXPECT_EQ(gActInstance, instance);
    EXPECT_EQ(gPrevInstance, nullptr);
    const TOSVersionInfo& version = SystemVersion();
    EXPECT_EQ(version.dwOSVersionInfoSize, 148u);
    EXPECT_EQ(version.dwPlatformId, kVerPlatformNT);
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    TOSVersionInfo expected;
    FillVersionRecord(&expected, names.release, names.version);
    EXPECT_EQ(version.dwMajorVersion, expected.dwMajorVersion);
    EXPECT_GT(version.dwMajorVersion, 0u);
    EXPECT_EQ(&SystemVersion(), &version); // one record, filled once

    std::fesetenv(&beforeUnit);
    sigaction(SIGFPE, &beforeSignal, nullptr);
    gActInstance = beforeInstance;
    gPrevInstance = beforePrevious;
}

TEST(InitInstance, TheVersionRecordReadsTheKernelRelease) {
    struct Case {
        const char* release;
        uint32_t major, minor, build;
    };
    // Up to three numbers are read, parted by dots: "6.1.0-13-amd64" gives 6, 1 and 0, and the 13
    // is left out. A missing part counts as 0, so "4.19" has build 0.
    const Case cases[] = {
        {"6.1.0-13-amd64", 6, 1, 0},
        {"5.15.90.1-microsoft-standard", 5, 15, 90},
        {"4.19", 4, 19, 0},
        {"7", 7, 0, 0},
        {"99999999999.2.3", UINT32_MAX, 2, 3}, // too large: held at the top
        {"-rc1", 0, 0, 0},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TOSVersionInfo record;
        record.dwBuildNumber = 77; // refilled whole
        FillVersionRecord(&record, c.release, nullptr);
        const char* name = c.release ? c.release : "(null)";
        EXPECT_EQ(record.dwOSVersionInfoSize, sizeof(TOSVersionInfo)) << name;
        EXPECT_EQ(record.dwMajorVersion, c.major) << name;
        EXPECT_EQ(record.dwMinorVersion, c.minor) << name;
        EXPECT_EQ(record.dwBuildNumber, c.build) << name;
        EXPECT_STREQ(record.szCSDVersion, "") << name;
    }
    // A long version text is cut to fit and stays terminated.
    const std::string longText(300, 'v');
    TOSVersionInfo record;
    FillVersionRecord(&record, "6.1", longText.c_str());
    // The array's size includes the ending zero, so the longest text it can hold is one shorter.
    EXPECT_EQ(std::strlen(record.szCSDVersion), sizeof record.szCSDVersion - 1);
}

} // namespace
