// The program instance's set-up at start: the floating-point unit, the system's version record
// and the instance handles.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

// The system's version, kept once for the program's life. The size field marks it filled.
struct TOSVersionInfo {
    uint32_t dwOSVersionInfoSize = 0;
    uint32_t dwMajorVersion = 0;
    uint32_t dwMinorVersion = 0;
    uint32_t dwBuildNumber = 0;
    uint32_t dwPlatformId = 0;
    char szCSDVersion[128] = {};
};
static_assert(sizeof(TOSVersionInfo) == 148);

// The platform family the program counts the host as: the one with Unicode windows and threads.
constexpr uint32_t kVerPlatformNT = 2;

// The previous instance handed to the program: always null.
extern HINSTANCE gPrevInstance;

// The version record, filled by its first reader.
const TOSVersionInfo& SystemVersion();
// Fills a record from a kernel release text ("6.1.0-13-amd64": major, minor, build) and a
// version text (kept, cut to fit); numbers missing from the release stay 0.
void FillVersionRecord(TOSVersionInfo* record, const char* release, const char* version);

// The first call of the program entry: puts the floating-point unit into the program's mode
// with its signal handler, fills the version record and keeps both instance handles. Always
// true.
bool InitInstance(HINSTANCE instance, HINSTANCE previous, int32_t show);
