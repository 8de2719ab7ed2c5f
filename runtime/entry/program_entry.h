// The program's entry: everything the executable's main does lives in the main library. It
// makes the program a single instance, brings the framework up in a fixed order with the
// start-up actions between the steps, lets the application start, run and quit, and tears
// everything down in the reverse order.
#pragma once

#include <cstdint>

class CException;
class CThread;

// Exit codes: a normal run (also a hand-over to the running instance, and a command line that
// only asks, --help or --version), a command line with an option the program does not know, a
// failed platform set-up, a failed start-up (which the system reports as 255).
constexpr int kExitNormal = 0;
constexpr int kExitUsageError = 2;
constexpr int kExitInstanceSetupFailed = 255;
constexpr int kExitStartupFailed = -1;

int VorlanoMain(int argc, char** argv);

// The framework's bring-up before the loom exists, and its tear-down after the application
// object is deleted.
void InitializeApplication();
void ShutDownServices();

// A new thread object for the calling (main) thread, not yet in a loom.
CThread* CreateMainThreadObject();

// The step of the program entry that runs now (1 to 24; 0 outside the entry), so that a
// start-up action can tell where it is offered.
int32_t CurrentStartupStep();

// The text that reports an exception escaping a start-up step ("InitEnvironment" or
// "gApplication->StartUp"), after the kind of the exception.
void FormatStartupFailure(CException* exception, const char* where, char* text, int32_t size);
