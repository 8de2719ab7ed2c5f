// A small program that the hand-over and crash tests start as real processes.
//   instance_helper serve <ready file>   first instance: takes the instance lock, serves the
//                                        channel, prints each command line it is handed
//                                        ("activate: <line>") until one arrives or 10 s pass
//   instance_helper start <args...>      a start as the program does it: hands its command line
//                                        over when another instance runs ("handed over") or
//                                        says "first instance"
//   instance_helper crash                installs the crash handler and faults
// In the offering mode the answer to the question comes from VORLANO_TEST_CRASH_ANSWER
// ("yes" or anything else), and the question asked is written to <TMPDIR>/asked.txt.
#include "runtime/crash_handler.h"
#include "runtime/dde_server.h"
#include "core/strings/str.h"
#include "platform/host/crash_report.h"
#include "platform/host/file_access.h"
#include "platform/host/instance_channel.h"
#include "runtime/application.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/mman.h>

namespace {

constexpr char kLockName[] = "Vorlano:en";

class THelperApplication : public CApplication {
public:
    bool PerformCommandLine(const std::u16string& commandLine) override {
        CStr line(commandLine.c_str());
        std::printf("activate: %s\n", line.ToUTF8().c_str());
        std::fflush(stdout);
        received = true;
        return true;
    }
    bool received = false;
};

bool AskFromEnvironment(const std::string& title, const std::string& text) {
    // The crashed process let go of the instance lock before asking.
    HostInstance::TInstanceLock lock(kLockName);
    std::ofstream(HostFile::TemporaryFolder() + "/asked.txt")
        << title << "\n"
        << text << "\n"
        << (lock.Acquire() ? "lock free" : "lock held");
    const char* answer = std::getenv("VORLANO_TEST_CRASH_ANSWER");
    return answer && std::strcmp(answer, "yes") == 0;
}

int Serve(const char* readyFile) {
    HostInstance::TInstanceLock lock(kLockName);
    if (!lock.Acquire()) return 3;
    auto* application = new THelperApplication;
    TDDEServer::StartServer();
    if (!TDDEServer::Running() || !TDDEServer::Running()->instance) return 4;
    std::ofstream(readyFile) << "ready\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!application->received && std::chrono::steady_clock::now() < end)
        TDDEServer::Running()->Serve(100);
    TDDEServer::StopServer();
    const bool received = application->received;
    application->Release();
    return received ? 0 : 5;
}

int Start() {
    HostInstance::TInstanceLock lock(kLockName);
    if (!lock.Acquire()) {
        SendCommandLineToRunningInstance();
        std::printf("handed over\n");
        return 0;
    }
    std::printf("first instance\n");
    return 0;
}

int Crash() {
    HostInstance::TInstanceLock lock(kLockName);
    if (!lock.Acquire()) return 3;
    TCrashHandler handler;
    if (!handler.Installed()) return 6;
    HostCrash::CloseOnCrash(lock.Descriptor());
    // A page that may not be touched: the fault has a known address.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::printf("page %p\n", page);
    std::fflush(stdout);
    *static_cast<volatile int*>(page) = 1;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (TCrashHandler::RunOffer(argc, argv, AskFromEnvironment)) return 0;
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0) return Serve(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "start") == 0) return Start();
    if (argc == 2 && std::strcmp(argv[1], "crash") == 0) return Crash();
    return 2;
}
